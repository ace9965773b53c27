// Numeric helpers for fitting smooth curves through sampled values: the slopes of the cubic
// Hermite curve of least bending energy through given knot values, a general L*D*L^T
// factorisation of a symmetric band matrix with its check, the bandwidth-3 factor of the
// bending energy kept up to date as knot values are fixed and released, the gradient of the
// energy with respect to the values, a straight-line fit with a tolerance test, and the mapping
// of samples into and out of a normalised band. All routines work in place on caller-owned
// arrays of row pointers.
#pragma once

// The cubic Hermite weights at the relative position u (0 to 1) of an interval of length h.
struct KpHermiteWeights {
    double h00, h01, h10, h11;

    KpHermiteWeights(double h, double u);
    // The curve's value from the slope and value at the start and the value and slope at the end.
    double evaluate(double s0, double y0, double y1, double s1) const;
};

// Sizes the process-wide spline work arrays for n knots (any earlier arrays are released
// first) and frees them again; after the release every array pointer is null.
void KpSplineAllocate(int n);
void KpSplineRelease(int n);

// Slopes of the curve of least bending energy through the n knot values at the increasing
// times. Works in the spline work arrays, which must be allocated for at least n knots.
void KpNaturalSplineSlopes(int n, const double* times, const double* values, double* slopes);

// y = (L*D*L^T)^-1 * (T*x): factor rows hold (D(i), L(i+1, i)), matrix rows hold the
// tridiagonal T as (sub-diagonal, diagonal, super-diagonal).
void KpTridiagonalSolve(int n, double* const* factor, const double* x, double* y,
                        double* const* matrix);

// L*D*L^T of the symmetric band matrix of order n with bandwidth w: row r of the matrix holds
// entries (r, r) .. (r, r+w-1); row r of the factor receives D(r) and L(r+1, r) .. L(r+w-1, r).
// A pivot of magnitude 1e-12 or less (or not a number) gives D(r) = 0 and a zero column of L.
void KpBandedFactor(int n, int w, double* const* matrix, double* const* factor);

// Recomputes L*D*L^T from the factor and reports on the standard error stream every entry
// that differs from the matrix by more than 1e-10.
void KpBandedCheck(int n, int w, double* const* matrix, double* const* factor);

// Least-squares line through (times[i], samples[i]). When every residual lies within the
// tolerance, sets every flag to 0, every fitted value to the line and every slope to its slope,
// and returns 1; otherwise writes only the intercept and slope and returns 0.
int KpFitLine(int n, const double* times, const double* samples, int* flags, double* fitted,
              double* slopes, double tolerance, double* intercept, double* slope);

// Bandwidth-3 band storage: matrix row r holds (r, r) .. (r, r+3); factor row r holds D(r) and
// L(r+1, r), L(r+2, r), L(r+3, r). The degrees of freedom of knot k are its value (row 2k) and
// its slope (row 2k + 1).

// Rank-one update L*D*L^T + alpha*z*z^T of a factor of `rows` rows, z zero before row `first`:
// window = (1, z(first+1)/p, z(first+2)/p, z(first+3)/p) with p = z(first), and c = alpha*p^2.
// The sweep ends as soon as the window is exhausted.
void KpBand3Update(int rows, int first, double* const* factor, const double window[4], double c);
// Makes the value of knot `knot` of n fixed: its row and column become those of the identity.
void KpBand3FixKnot(int n, int knot, double* const* factor);
// Puts the value of a fixed knot back into the factor from the matrix; `fixed` (one flag per
// knot) tells which neighbouring knots stay fixed.
void KpBand3ReleaseKnot(int n, int knot, double* const* factor, double* const* matrix,
                        const int* fixed);
// Compares every stored entry of L*D*L^T with the matrix in which the rows and columns of fixed
// values are those of the identity, reporting each difference beyond 1e-9 on the standard error
// stream through KpCheckSmall.
void KpBand3Check(int rows, const int* fixed, double* const* factor, double* const* matrix);
void KpCheckSmall(int r, int j, double difference);

// g(i) = (Kyy*y + Kys*s)(i) - lambda*w(i) for every knot whose value is not fixed (the others
// are left alone). Kyy rows hold (diagonal, super-diagonal); Kys rows hold (sub-diagonal,
// diagonal, super-diagonal).
void KpValueGradient(int n, const int* fixed, double* g, const double* w, const double* values,
                     const double* slopes, double lambda, double* const* kyy, double* const* kys);
// The same for every knot; returns sum y(i)*(Kyy*y + Kys*s)(i) - lambda * sum y(i)^2.
double KpValueGradientAndQuotient(int n, double* g, const double* w, const double* values,
                                  const double* slopes, double lambda, double* const* kyy,
                                  double* const* kys);

// Residuals from the line mapped onto -1 .. 1 (half-range q, midpoint m of the residuals), with
// a target and a flag per sample: -1 for the top of the band (target u - ratio), +1 for the
// bottom (u + ratio), 0 inside (u * (1 - ratio)); ratio = tolerance / q. Residuals that all
// coincide map to 0 with ratio 0.
void KpNormaliseToBand(int n, const double* samples, int* flags, double* residuals, double* targets,
                       double* ratio, double tolerance, double intercept, double slope,
                       double* halfRange, double* midpoint, const double* times);
// The way back: each value becomes value*scale + time*slope + (intercept + midpoint), each
// slope slope*scale + the line's slope.
void KpDenormalise(int n, double* values, double* values2, double* slopes, const double* times,
                   double intercept, double scale, double midpoint, double slope);
