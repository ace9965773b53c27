// Numeric helpers for fitting smooth curves through sampled values: the slopes of the cubic
// Hermite curve of least bending energy through given knot values, a general L*D*L^T
// factorisation of a symmetric band matrix with its check, and a straight-line fit with a
// tolerance test. All routines work in place on caller-owned arrays of row pointers.
#pragma once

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
