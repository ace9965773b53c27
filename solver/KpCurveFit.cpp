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
int gRows = 0;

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
    freeRows(gStiffness, 2 * gRows);
    freeRows(gSlopeFactor, gRows);
    freeRows(gCoupling, gRows);
    gRows = 0;
}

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
    for (int r = 0; r < 2 * n; ++r)
        for (int j = 0; j < 4; ++j)
            K[r][j] = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double h = times[i + 1] - times[i];
        const double e[4][4] = {{12 / (h * h * h), 6 / (h * h), -12 / (h * h * h), 6 / (h * h)},
                                {6 / (h * h), 4 / h, -6 / (h * h), 2 / h},
                                {-12 / (h * h * h), -6 / (h * h), 12 / (h * h * h), -6 / (h * h)},
                                {6 / (h * h), 2 / h, -6 / (h * h), 4 / h}};
        const int base = 2 * i;
        for (int a = 0; a < 4; ++a)
            for (int b = a; b < 4; ++b)
                K[base + a][b - a] += e[a][b];
    }
    // Slope block (tridiagonal) and the negated slope-value coupling.
    for (int i = 0; i < n; ++i) {
        const int s = 2 * i + 1;
        gCoupling[i][0] = i > 0 ? -K[2 * i - 2][3] : 0.0;
        gCoupling[i][1] = -K[2 * i][1];
        gCoupling[i][2] = i + 1 < n ? -K[s][1] : 0.0;
    }
    double** F = gSlopeFactor;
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
    for (int r = 0; r < n; ++r) {
        const int k0 = r - w + 1 > 0 ? r - w + 1 : 0;
        double d = A[r][0];
        for (int k = k0; k < r; ++k)
            d -= F[k][0] * L(r, k) * L(r, k);
        const int end = r + w < n ? r + w : n;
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
    if (!(largest <= tolerance && smallest >= -tolerance))
        return 0;
    for (int i = 0; i < n; ++i) {
        flags[i] = 0;
        fitted[i] = *slope * times[i] + *intercept;
        slopes[i] = *slope;
    }
    return 1;
}
