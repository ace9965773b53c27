// Gauss-Jordan inversion on row pointers, the DLT fit and the out-of-memory exits.
#include "KpDenseMatrix.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

void KpExitOutOfMemory(size_t byteCount) {
    std::fprintf(stderr, "Out of memory - couldn't allocate another %zu bytes\n", byteCount);
    // The stream is flushed by hand because abort need not flush it, and the message could be
    // lost.
    std::fflush(stderr);
    std::abort();
}

void KpExitOutOfMemoryRealloc(size_t byteCount) {
    std::fprintf(stderr, "Out of memory - couldn't reallocate %zu bytes\n", byteCount);
    std::fflush(stderr);
    std::abort();
}

namespace {

void* allocateOrExit(size_t bytes) {
    // malloc may answer a request for 0 bytes with null, which would pass for a failure here;
    // asking for 1 byte keeps null meaning out of memory.
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (!p)
        KpExitOutOfMemory(bytes);
    return p;
}

// n rows of n doubles holding the identity.
double** newIdentity(int n) {
    double** rows = static_cast<double**>(allocateOrExit(sizeof(double*) * size_t(n)));
    for (int i = 0; i < n; ++i) {
        rows[i] = static_cast<double*>(allocateOrExit(sizeof(double) * size_t(n)));
        for (int j = 0; j < n; ++j)
            rows[i][j] = i == j ? 1.0 : 0.0;
    }
    return rows;
}

// Normalises row k by its pivot at column position k and eliminates that column from every
// other row; col maps column positions to matrix columns.
void eliminate(double** a, double** inv, int n, int k, const int* col) {
    // Worked on rows (2, 1) and (4, 5): step 0 has pivot 2 and leaves 0.5 in row 0 and 5 - 4 * 0.5
    // = 3 in row 1; step 1 divides by 3, and inv ends as (5/6, -1/6) and (-2/3, 1/3).
    double pivot = a[k][col[k]];
    for (int j = 0; j < n; ++j)
        inv[k][j] /= pivot;
    // Later steps do not read columns at positions up to k, so those keep stale values and a does
    // not end as the identity.
    for (int j = k + 1; j < n; ++j)
        a[k][col[j]] /= pivot;
    for (int l = 0; l < n; ++l) {
        if (l == k)
            continue;
        double f = a[l][col[k]];
        if (f == 0.0)
            continue;
        for (int j = 0; j < n; ++j)
            inv[l][j] -= f * inv[k][j];
        for (int j = k + 1; j < n; ++j)
            a[l][col[j]] -= f * a[k][col[j]];
    }
}

} // namespace

void KpFreeRows(double** rows, int n) {
    if (!rows)
        return;
    for (int i = 0; i < n; ++i)
        std::free(rows[i]);
    std::free(rows);
}

double** KpInvertNoPivot(double** a, int n) {
    double** inv = newIdentity(n);
    int* col = static_cast<int*>(allocateOrExit(sizeof(int) * size_t(n)));
    for (int i = 0; i < n; ++i)
        col[i] = i;
    for (int k = 0; k < n; ++k)
        eliminate(a, inv, n, k, col);
    std::free(col);
    return inv;
}

double** KpInvertFullPivot(double** a, int n) {
    double** inv = newIdentity(n);
    int* perm = static_cast<int*>(allocateOrExit(sizeof(int) * size_t(n)));
    for (int i = 0; i < n; ++i)
        perm[i] = i;
    for (int k = 0; k < n; ++k) {
        int bestRow = k, bestPos = k;
        // Any magnitude, even 0, beats -1, so a block of zeros still yields a pivot position; a
        // tie keeps the first entry found.
        double best = -1.0;
        for (int i = k; i < n; ++i)
            for (int j = k; j < n; ++j) {
                double m = std::fabs(a[i][perm[j]]);
                if (m > best) {
                    best = m;
                    bestRow = i;
                    bestPos = j;
                }
            }
        // Rows are exchanged in both matrices to keep them in step, while a column exchange
        // touches only perm.
        std::swap(a[bestRow], a[k]);
        std::swap(inv[bestRow], inv[k]);
        std::swap(perm[bestPos], perm[k]);
        eliminate(a, inv, n, k, perm);
    }
    // The eliminations reduced the column-permuted matrix to the identity: row m of their
    // product belongs at row perm(m) of the inverse.
    double** result = static_cast<double**>(allocateOrExit(sizeof(double*) * size_t(n)));
    // For rows (0, 3) and (2, 0) the first pivot is 3 and perm becomes (1, 0); inv row 0, (1/3,
    // 0), becomes row 1 of the result and (0, 1/2) becomes row 0.
    for (int m = 0; m < n; ++m)
        result[perm[m]] = inv[m];
    std::free(inv);
    std::free(perm);
    return result;
}

double* KpFitDltPoints(int n, const double* imageX, const double* imageY,
                       const KpPosVector* const* world) {
    // Eleven unknowns, two equations per correspondence.
    if (n < 6)
        return nullptr;
    // Columns 0 to 10 gather the normal matrix and column 11 its right-hand side, so the 2n
    // equations need not be stored.
    double normal[11][12] = {};
    double r[12];
    for (int i = 0; i < n; ++i) {
        const KpPosVector& p = *world[i];
        // The signs make the right-hand side -e positive to the right and upwards: imageX 300
        // gives c = -44 and r[11] = 44.
        double c = 256.0 - imageX[i];
        double d = imageY[i] - 256.0;
        for (int pass = 0; pass < 2; ++pass) {
            double e = pass == 0 ? c : d;
            for (int j = 0; j < 8; ++j)
                r[j] = 0.0;
            int base = pass == 0 ? 0 : 4;
            r[base] = p.x;
            r[base + 1] = p.y;
            r[base + 2] = p.z;
            r[base + 3] = 10.0;
            r[8] = e * p.x;
            r[9] = e * p.y;
            r[10] = e * p.z;
            r[11] = -e;
            for (int j = 0; j < 11; ++j) {
                if (r[j] == 0.0)
                    continue;
                for (int k = 0; k < 12; ++k)
                    normal[j][k] += r[j] * r[k];
            }
        }
    }
    double** rows = static_cast<double**>(allocateOrExit(sizeof(double*) * 11));
    for (int j = 0; j < 11; ++j) {
        rows[j] = static_cast<double*>(allocateOrExit(sizeof(double) * 12));
        for (int k = 0; k < 12; ++k)
            rows[j][k] = normal[j][k];
    }
    // With independent columns the normal matrix is symmetric positive definite, so in exact
    // arithmetic its pivots are positive without a search.
    double** inv = KpInvertNoPivot(rows, 11);
    KpFreeRows(rows, 11);
    double* l = static_cast<double*>(allocateOrExit(sizeof(double) * 11));
    bool finite = true;
    for (int j = 0; j < 11; ++j) {
        double s = 0.0;
        for (int k = 0; k < 11; ++k)
            s += inv[j][k] * normal[k][11];
        l[j] = s;
        // A zero pivot surfaces here as infinity or NaN, and one such parameter rejects the whole
        // fit.
        finite = finite && std::isfinite(s);
    }
    KpFreeRows(inv, 11);
    if (!finite) {
        std::free(l);
        return nullptr;
    }
    return l;
}
