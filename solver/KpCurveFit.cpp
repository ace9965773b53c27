/*
 * Computes the slopes of a least-energy cubic curve, fits lines, factors band matrices and scales
 * samples into a band and back. KpSplineAllocate must run before KpNaturalSplineSlopes, which
 * overwrites the shared work arrays on each call, so two calls must not overlap. The other numeric
 * routines keep no state and work on the caller's arrays. For the band factor, KpBand3FixKnot and
 * KpBand3ReleaseKnot change one knot at a time and pass the effect on later rows to KpBand3Update,
 * which saves a full refactorisation. The line from KpFitLine can serve KpNormaliseToBand, whose
 * half-range and midpoint let KpDenormalise restore the original scale.
 */
#include "KpCurveFit.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace {

// The spline work arrays: the stiffness matrix in band storage (2n rows of four), the
// tridiagonal factor of its slope block (n rows of two) and the negated value-to-slope
// coupling (n rows of three).
double** gStiffness = nullptr;
double** gSlopeFactor = nullptr;
double** gCoupling = nullptr;
// Knot count the three arrays were made for. It is both the upper limit for KpNaturalSplineSlopes
// and the size used to free the rows, so it must change together with the arrays.
int gRows = 0;

// Each row is its own zero-filled block. Running out of memory ends the process, so callers do not
// test the result.
double** allocRows(int count, int width) {
    double** rows = static_cast<double**>(std::calloc(size_t(count), sizeof(double*)));
    if (!rows)
        std::abort();
    for (int i = 0; i < count; ++i) {
        rows[i] = static_cast<double*>(std::calloc(size_t(width), sizeof(double)));
        if (!rows[i])
            std::abort();
    }
    return rows;
}

// Takes the pointer by reference and nulls it, so a repeated release finds nothing to free.
void freeRows(double**& rows, int count) {
    if (!rows)
        return;
    for (int i = 0; i < count; ++i)
        std::free(rows[i]);
    std::free(rows);
    rows = nullptr;
}

} // namespace

void KpSplineAllocate(int n) {
    // Releasing first uses the old gRows; once the new count is stored, the old row counts would
    // be lost. An n of zero or less therefore just releases.
    KpSplineRelease(gRows);
    if (n <= 0)
        return;
    gStiffness = allocRows(2 * n, 4);
    gSlopeFactor = allocRows(n, 2);
    gCoupling = allocRows(n, 3);
    gRows = n;
}

void KpSplineRelease(int n) {
    // The arrays are freed by the size they were made with, so a smaller n cannot leak rows.
    (void)n;
    // The stiffness matrix has two rows per knot, value and slope, hence twice the count. gRows is
    // cleared only after all three arrays are freed.
    freeRows(gStiffness, 2 * gRows);
    freeRows(gSlopeFactor, gRows);
    freeRows(gCoupling, gRows);
    gRows = 0;
}

// Minimises the bending energy with the values held: the slope rows of the stiffness matrix give
// Kss * slopes = -Ksy * values, a tridiagonal system. Times must strictly increase, because each
// interval divides by its length. Example: times 0, 1 and values 0, 1 give slope diagonals 4, 4,
// off-diagonal 2 and right side 6, 6, so both slopes are 1.
void KpNaturalSplineSlopes(int n, const double* times, const double* values, double* slopes) {
    if (n <= 0)
        return;
    if (n == 1 || n > gRows) {
        // One knot has no curve; too small work arrays cannot hold the matrix.
        for (int i = 0; i < n; ++i)
            slopes[i] = 0.0;
        return;
    }
    double** K = gStiffness;
    // The element matrices are added up below, so whatever an earlier call left must be cleared
    // first.
    for (int r = 0; r < 2 * n; ++r)
        for (int j = 0; j < 4; ++j)
            K[r][j] = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double h = times[i + 1] - times[i];
        // Energy matrix of one interval in the order start value, start slope, end value, end
        // slope.
        const double e[4][4] = {{12 / (h * h * h), 6 / (h * h), -12 / (h * h * h), 6 / (h * h)},
                                {6 / (h * h), 4 / h, -6 / (h * h), 2 / h},
                                {-12 / (h * h * h), -6 / (h * h), 12 / (h * h * h), -6 / (h * h)},
                                {6 / (h * h), 2 / h, -6 / (h * h), 4 / h}};
        // Neighbouring intervals share a knot, so their blocks overlap in two rows and add up
        // there. Only the upper triangle is stored, with column b of row a at offset b - a.
        const int base = 2 * i;
        for (int a = 0; a < 4; ++a)
            for (int b = a; b < 4; ++b)
                K[base + a][b - a] += e[a][b];
    }
    // Slope block (tridiagonal) and the negated slope-value coupling.
    for (int i = 0; i < n; ++i) {
        const int s = 2 * i + 1;
        // Slope row 2i + 1 meets the previous value at column 2i - 2. That entry lies below the
        // diagonal, so it is read from the mirrored place, row 2i - 2 offset 3. End knots lack one
        // neighbour and get 0.
        gCoupling[i][0] = i > 0 ? -K[2 * i - 2][3] : 0.0;
        gCoupling[i][1] = -K[2 * i][1];
        gCoupling[i][2] = i + 1 < n ? -K[s][1] : 0.0;
    }
    double** F = gSlopeFactor;
    // L*D*L^T of the slope block alone. Offset 2 in a slope row is the next knot's slope. With
    // diagonals 4, 4 and off-diagonal 2, the multiplier is 0.5 and the second pivot 4 - 4 * 0.25 =
    // 3.
    F[0][0] = K[1][0];
    for (int i = 0; i + 1 < n; ++i) {
        const double off = K[2 * i + 1][2];
        F[i][1] = off / F[i][0];
        F[i + 1][0] = K[2 * i + 3][0] - F[i][0] * F[i][1] * F[i][1];
    }
    F[n - 1][1] = 0.0;
    KpTridiagonalSolve(n, F, values, slopes, gCoupling);
}

void KpTridiagonalSolve(int n, double* const* factor, const double* x, double* y,
                        double* const* matrix) {
    // Forms the right side in y, then solves there by forward substitution, division by D and back
    // substitution. x and y must be different arrays, since row i + 1 still reads x[i] after y[i]
    // is written. Every D must be nonzero.
    for (int i = 0; i < n; ++i) {
        double v = matrix[i][1] * x[i];
        if (i > 0)
            v += matrix[i][0] * x[i - 1];
        if (i + 1 < n)
            v += matrix[i][2] * x[i + 1];
        y[i] = v;
    }
    for (int i = 0; i + 1 < n; ++i)
        y[i + 1] -= factor[i][1] * y[i];
    for (int i = 0; i < n; ++i)
        y[i] /= factor[i][0];
    for (int i = n - 2; i >= 0; --i)
        y[i] -= factor[i][1] * y[i + 1];
}

void KpBandedFactor(int n, int w, double* const* A, double* const* F) {
    // F[k][j - k] is L(j, k) for j > k; F[k][0] is D(k).
    auto L = [&](int j, int k) { return F[k][j - k]; };
    // Row r needs only the factor columns of earlier rows, so rows must be done in ascending
    // order. k0 is the first column whose band still reaches row r.
    for (int r = 0; r < n; ++r) {
        const int k0 = r - w + 1 > 0 ? r - w + 1 : 0;
        double d = A[r][0];
        for (int k = k0; k < r; ++k)
            d -= F[k][0] * L(r, k) * L(r, k);
        const int end = r + w < n ? r + w : n;
        // Written as a negated comparison so that a NaN pivot is caught too. With D and the column
        // zero, this row contributes nothing to later ones.
        if (!(std::fabs(d) > 1e-12)) {
            F[r][0] = 0.0;
            for (int j = 1; j < w; ++j)
                F[r][j] = 0.0;
            continue;
        }
        F[r][0] = d;
        for (int j = r + 1; j < end; ++j) {
            const int kj = j - w + 1 > 0 ? j - w + 1 : 0;
            double v = A[r][j - r];
            for (int k = kj; k < r; ++k)
                v -= L(r, k) * F[k][0] * L(j, k);
            F[r][j - r] = v / d;
        }
        // Clears the slots that would lie past the last row. With n = 4, w = 4 and r = 2, end is
        // 4, so offsets 2 and 3 become 0.
        for (int j = end - r; j < w; ++j)
            F[r][j] = 0.0;
    }
}

void KpBandedCheck(int n, int w, double* const* A, double* const* F) {
    auto L = [&](int j, int k) { return F[k][j - k]; };
    for (int r = 0; r < n; ++r) {
        const int k0 = r - w + 1 > 0 ? r - w + 1 : 0;
        double d = F[r][0];
        for (int k = k0; k < r; ++k)
            d += L(r, k) * L(r, k) * F[k][0];
        if (std::fabs(d - A[r][0]) > 1e-10)
            std::cerr << "Diagonal evaluation error, row " << r << "\n" << std::flush;
        const int end = r + w < n ? r + w : n;
        for (int j = r + 1; j < end; ++j) {
            const int kj = j - w + 1 > 0 ? j - w + 1 : 0;
            double v = L(j, r) * F[r][0];
            for (int k = kj; k < r; ++k)
                v += L(r, k) * F[k][0] * L(j, k);
            if (std::fabs(v - A[r][j - r]) > 1e-10)
                std::cerr << "Off diagonal evaluation error, row " << r << ", column " << j << "\n"
                          << std::flush;
        }
    }
}

int KpFitLine(int n, const double* times, const double* samples, int* flags, double* fitted,
              double* slopes, double tolerance, double* intercept, double* slope) {
    double st = 0, stt = 0, sy = 0, sty = 0;
    for (int i = 0; i < n; ++i) {
        st += times[i];
        stt += times[i] * times[i];
        sy += samples[i];
        sty += times[i] * samples[i];
    }
    // Determinant of the normal equations, zero when all times coincide. Times 0, 1, 2 with
    // samples 1, 3, 5 give S = 15 - 9 = 6, intercept (45 - 39) / 6 = 1 and slope (39 - 27) / 6 =
    // 2.
    const double S = n * stt - st * st;
    if (n <= 0 || !(std::fabs(S) > 0.0)) {
        // No samples, or all at one time: there is no line to fit.
        *intercept = n > 0 ? sy / n : 0.0;
        *slope = 0.0;
        return 0;
    }
    *intercept = (stt * sy - st * sty) / S;
    *slope = (n * sty - st * sy) / S;
    double largest = 0.0, smallest = 0.0;
    for (int i = 0; i < n; ++i) {
        const double r = samples[i] - *intercept - *slope * times[i];
        if (r > largest)
            largest = r;
        if (r < smallest)
            smallest = r;
    }
    // The line stays in intercept and slope even when it misses the tolerance; flags, fitted
    // values and slopes are untouched then.
    if (!(largest <= tolerance && smallest >= -tolerance))
        return 0;
    for (int i = 0; i < n; ++i) {
        flags[i] = 0;
        fitted[i] = *slope * times[i] + *intercept;
        slopes[i] = *slope;
    }
    return 1;
}

// ---- Hermite weights ----

KpHermiteWeights::KpHermiteWeights(double h, double u) {
    // The value weights sum to 1, and the slope weights carry h because slopes are per unit of
    // time. For h = 2 and u = 0.5 the weights h00, h01, h10, h11 are 0.5, 0.5, 0.25 and -0.25.
    const double u2 = u * u, u3 = u2 * u;
    h00 = 1.0 - 3.0 * u2 + 2.0 * u3;
    h01 = 1.0 - h00;
    h10 = h * (u - 2.0 * u2 + u3);
    h11 = h * (u3 - u2);
}

double KpHermiteWeights::evaluate(double s0, double y0, double y1, double s1) const {
    return h00 * y0 + h01 * y1 + h10 * s0 + h11 * s1;
}

// ---- Bandwidth-3 factors ----

void KpBand3Update(int rows, int first, double* const* F, const double window[4], double c) {
    // Works on a copy because the window is shifted and rescaled at each row. Its leading entry is
    // 1 at the top of every pass, which lets the pivot change by exactly c.
    double w[4] = {window[0], window[1], window[2], window[3]};
    int b = first;
    while (b >= 0 && b < rows) {
        const int below = rows - 1 - b < 3 ? rows - 1 - b : 3; // multipliers the row has
        const double dOld = F[b][0];
        const double dNew = dOld + c;
        F[b][0] = dNew;
        if (below == 0)
            return;
        // Replaces column b and leaves the remainder, old multiplier minus window entry, shifted
        // one place down for the next row. Example: D = 2, c = 2, L = 0.5 and window entry 1 give
        // a new D of 4, a new L of (2 + 1) / 4 = 0.75 and a remainder of -0.5.
        for (int k = 1; k <= below; ++k) {
            const double lOld = F[b][k];
            F[b][k] = (w[k] * c + dOld * lOld) / dNew;
            w[k - 1] = lOld - w[k];
        }
        for (int k = below; k < 3; ++k)
            w[k] = 0.0; // beyond the last row
        // Weight of the remainder. In the same example it is 2 / 4 * 2 = 1, and scaling the
        // remainder -0.5 to 1 below turns it into 0.25.
        c = (dOld / dNew) * c;
        const double f = w[0], g = w[1], d = w[2];
        // Scales the first entry that is not negligible to 1 and moves its square into c. Rows
        // before that entry are skipped, since the update leaves them unchanged; with no such
        // entry the sweep is finished.
        if (std::fabs(f) >= 1e-13) {
            w[0] = 1.0;
            w[1] = g / f;
            w[2] = d / f;
            w[3] = 0.0;
            c = f * f * c;
            b += 1;
        } else if (std::fabs(g) >= 1e-13) {
            w[0] = 1.0;
            w[1] = d / g;
            w[2] = w[3] = 0.0;
            c = g * g * c;
            b += 2;
        } else if (std::fabs(d) >= 1e-13) {
            w[0] = 1.0;
            w[1] = w[2] = w[3] = 0.0;
            c = d * d * c;
            b += 3;
        } else {
            return;
        }
    }
}

namespace {

// Folds alpha * z * z^T, z = (L(r+1, r), L(r+2, r), L(r+3, r)) as far as the rows exist, into
// the rows below r; nothing when every entry is zero.
void foldColumn(int rows, int r, double* const* F, double alpha) {
    double z[3] = {0.0, 0.0, 0.0};
    for (int k = 1; k <= 3 && r + k < rows; ++k)
        z[k - 1] = F[r][k];
    // KpBand3Update wants a window starting with 1, so the update begins at the first nonzero
    // entry, and its square goes into the weight.
    for (int p = 0; p < 3; ++p) {
        if (z[p] == 0.0)
            continue;
        double window[4] = {1.0, 0.0, 0.0, 0.0};
        for (int q = p + 1; q < 3; ++q)
            window[q - p] = z[q] / z[p];
        KpBand3Update(rows, r + 1 + p, F, window, alpha * z[p] * z[p]);
        return;
    }
}

} // namespace

// Eliminating row r had subtracted D(r) times its column's outer product from the rows below. A
// fixed value is no longer eliminated, so that amount is added back. Fixing a knot twice changes
// nothing, because its column is already zero.
void KpBand3FixKnot(int n, int knot, double* const* F) {
    const int rows = 2 * n;
    const int r = 2 * knot;
    if (knot < 0 || knot >= n)
        return;
    if (knot > 0) {
        F[r - 2][2] = 0.0; // L(r, r-2)
        F[r - 1][1] = 0.0; // L(r, r-1)
    }
    // Only the knot's own slope row lies below, so a single pivot changes: D(r) = 4 and L = 0.5
    // add 1.
    if (knot == n - 1) {
        F[r + 1][0] += F[r][0] * F[r][1] * F[r][1];
        F[r][1] = 0.0;
    } else {
        foldColumn(rows, r, F, F[r][0]);
    }
    // Must come after the fold, which reads this column and pivot.
    F[r][0] = 1.0;
    F[r][1] = F[r][2] = F[r][3] = 0.0;
}

// Reverses KpBand3FixKnot: recomputes row and column r from the matrix and the earlier columns,
// then subtracts the column's outer product from the rows below. The knot must currently be fixed,
// or that product would be subtracted twice. Its own flag is not read, only those of its
// neighbours.
void KpBand3ReleaseKnot(int n, int knot, double* const* F, double* const* A, const int* fixed) {
    const int rows = 2 * n;
    const int r = 2 * knot;
    if (knot < 0 || knot >= n)
        return;
    // Turns rounding residue into an exact zero, which foldColumn tests for when it picks its
    // starting row.
    auto tiny = [](double v) { return std::fabs(v) < 1e-13 ? 0.0 : v; };
    if (knot == 0) {
        F[0][0] = A[0][0];
        F[0][1] = A[0][1] / F[0][0];
    } else {
        // A fixed neighbour keeps its zero coupling. Its row is then the identity's, so its terms
        // drop out of the sums below.
        if (!fixed[knot - 1])
            F[r - 2][2] = A[r - 2][2] / F[r - 2][0];
        const double lr2 = F[r - 2][2]; // L(r, r-2)
        // The order matters: L(r, r-1) uses L(r, r-2), the pivot uses both, and the entries below
        // are divided by the pivot.
        F[r - 1][1] = tiny((A[r - 1][1] - F[r - 2][0] * F[r - 2][1] * lr2) / F[r - 1][0]);
        const double lr1 = F[r - 1][1]; // L(r, r-1)
        F[r][0] = A[r][0] - F[r - 2][0] * lr2 * lr2 - F[r - 1][0] * lr1 * lr1;
        F[r][1] =
            tiny((A[r][1] - F[r - 2][0] * lr2 * F[r - 2][3] - F[r - 1][0] * lr1 * F[r - 1][2]) /
                 F[r][0]);
    }
    if (knot == n - 1) {
        F[r + 1][0] -= F[r][0] * F[r][1] * F[r][1];
        return;
    }
    if (!fixed[knot + 1])
        F[r][2] = A[r][2] / F[r][0];
    F[r][3] = A[r][3] / F[r][0];
    // The negative weight takes out what fixing the knot had added to the later rows.
    foldColumn(rows, r, F, -F[r][0]);
}

void KpCheckSmall(int r, int j, double difference) {
    if (std::fabs(difference) > 1e-9)
        std::cerr << "\nToo big " << difference << ' ' << r << ' ' << j << '\n' << std::flush;
}

void KpBand3Check(int rows, const int* fixed, double* const* F, double* const* A) {
    auto isFixedValue = [&](int row) { return row % 2 == 0 && fixed[row / 2] != 0; };
    // L(i, m) of the unit lower factor, 0 outside the band.
    auto L = [&](int i, int m) {
        if (i == m)
            return 1.0;
        if (m < 0 || i < m || i - m > 3)
            return 0.0;
        return F[m][i - m];
    };
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j <= 3 && r + j < rows; ++j) {
            const int c = r + j;
            double v = 0.0;
            // Column c reaches back at most three rows, so earlier terms of the product are zero.
            for (int m = c - 3 > 0 ? c - 3 : 0; m <= r; ++m)
                v += L(r, m) * F[m][0] * L(c, m);
            double want = A[r][j];
            if (isFixedValue(r) || isFixedValue(c))
                want = j == 0 ? 1.0 : 0.0;
            KpCheckSmall(r, j, v - want);
        }
}

// ---- Gradients with respect to the values ----

namespace {

// (Kyy * y + Kys * s)(i): Kyy rows hold (diagonal, super-diagonal), Kys rows hold
// (sub-diagonal, diagonal, super-diagonal).
double blockProduct(int n, int i, const double* y, const double* s, double* const* kyy,
                    double* const* kys) {
    // Kyy is symmetric and stores only its upper half, so entry (i, i-1) comes from row i - 1. Kys
    // is not symmetric and stores all three diagonals.
    double v = kyy[i][0] * y[i] + kys[i][1] * s[i];
    if (i > 0)
        v += kyy[i - 1][1] * y[i - 1] + kys[i][0] * s[i - 1];
    if (i + 1 < n)
        v += kyy[i][1] * y[i + 1] + kys[i][2] * s[i + 1];
    return v;
}

} // namespace

void KpValueGradient(int n, const int* fixed, double* g, const double* w, const double* values,
                     const double* slopes, double lambda, double* const* kyy, double* const* kys) {
    for (int i = 0; i < n; ++i)
        if (!fixed[i])
            g[i] = blockProduct(n, i, values, slopes, kyy, kys) - lambda * w[i];
}

double KpValueGradientAndQuotient(int n, double* g, const double* w, const double* values,
                                  const double* slopes, double lambda, double* const* kyy,
                                  double* const* kys) {
    double energy = 0.0, norm = 0.0;
    for (int i = 0; i < n; ++i) {
        const double k = blockProduct(n, i, values, slopes, kyy, kys);
        g[i] = k - lambda * w[i];
        energy += values[i] * k;
        norm += values[i] * values[i];
    }
    // The norm uses the values, not w, so the result equals the sum of values[i] * g[i] only where
    // w equals the values.
    return energy - lambda * norm;
}

// ---- Normalising into a band ----

void KpNormaliseToBand(int n, const double* samples, int* flags, double* residuals, double* targets,
                       double* ratio, double tolerance, double intercept, double slope,
                       double* halfRange, double* midpoint, const double* times) {
    double largest = 0.0, smallest = 0.0;
    for (int i = 0; i < n; ++i) {
        // Holds the raw residual for now. The second pass needs the range of all samples before it
        // can scale any of them.
        residuals[i] = samples[i] - intercept - times[i] * slope;
        // Starts from the first residual rather than 0, so a band lying wholly on one side of the
        // line is measured correctly.
        if (i == 0 || residuals[i] > largest)
            largest = residuals[i];
        if (i == 0 || residuals[i] < smallest)
            smallest = residuals[i];
    }
    const double q = (largest - smallest) / 2.0;
    const double m = (largest + smallest) / 2.0;
    *halfRange = q;
    *midpoint = m;
    // Samples that all lie at one residual have no band to span: they map to its middle.
    const bool flat = !(q > 0.0) || !std::isfinite(q);
    const double p = flat ? 0.0 : tolerance / q;
    *ratio = p;
    for (int i = 0; i < n; ++i) {
        const double u = flat ? 0.0 : (residuals[i] - m) / q;
        residuals[i] = u;
        // Residuals from -2 to 4 with tolerance 0.6 give q = 3, m = 1 and p = 0.2. Residual 4
        // becomes u = 1 with target 0.8, and -2 becomes -1 with target -0.8. The 0.999 limit lets
        // samples almost at the edge count as edge samples.
        if (u > 0.999) {
            targets[i] = u - p;
            flags[i] = -1;
        } else if (u < -0.999) {
            targets[i] = u + p;
            flags[i] = 1;
        } else {
            targets[i] = u * (1.0 - p);
            flags[i] = 0;
        }
    }
}

void KpDenormalise(int n, double* values, double* values2, double* slopes, const double* times,
                   double intercept, double scale, double midpoint, double slope) {
    for (int i = 0; i < n; ++i) {
        // With the half-range as scale this inverts the mapping: u = 1 from a residual of 4 gives
        // 1 * 3 + 1 = 4 above the line. Slopes take no midpoint, since a constant shift does not
        // alter them.
        values[i] = values[i] * scale + times[i] * slope + (intercept + midpoint);
        values2[i] = values2[i] * scale + times[i] * slope + (intercept + midpoint);
        slopes[i] = slopes[i] * scale + slope;
    }
}
