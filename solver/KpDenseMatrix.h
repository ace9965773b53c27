// Dense matrix services of the solver: Gauss-Jordan inversion of a square matrix held as row
// pointers (without pivoting or with full pivoting), the least-squares fit of a camera's eleven
// DLT parameters to image and world correspondences, and the solver's out-of-memory exits.
#pragma once

#include "KpVector.h"

#include <cstddef>
#include <cstdlib>

// Write "Out of memory - couldn't allocate another <n> bytes" (or "... couldn't reallocate ...")
// to the standard error stream and end the program through its fatal path (abort), so that the
// crash handler can still salvage unsaved work.
[[noreturn]] void KpExitOutOfMemory(size_t byteCount);
[[noreturn]] void KpExitOutOfMemoryRealloc(size_t byteCount);

// Inverts the matrix of order n given as n row pointers (only the first n entries of each row
// take part). The matrix is overwritten and its row pointers may be exchanged. The inverse is
// newly allocated with malloc, the array and each row; free it with KpFreeRows. Pivots are not
// checked: a zero pivot gives non-finite entries.
double** KpInvertNoPivot(double** rows, int n);
double** KpInvertFullPivot(double** rows, int n);

// Frees rows allocated by the inversions (each row, then the array); null is ignored.
void KpFreeRows(double** rows, int n);

// Fits L1 .. L11 (constant terms scaled by 10, image centre 256, image y downwards) to n image
// points and n world points by linear least squares. Returns a malloc'd array of 11 doubles that
// the caller frees, or null when there are fewer than six correspondences or the points are too
// degenerate for a finite fit.
double* KpFitDltPoints(int n, const double* imageX, const double* imageY,
                       const KpPosVector* const* world);

// The same over any image-point record with x and y doubles (the globs are such records).
template <class ImagePoint>
double* KpFitDlt(int n, const ImagePoint* const* image, const KpPosVector* const* world) {
    if (n <= 0)
        return KpFitDltPoints(0, nullptr, nullptr, world);
    double* xs = static_cast<double*>(std::malloc(sizeof(double) * 2 * size_t(n)));
    if (!xs)
        KpExitOutOfMemory(sizeof(double) * 2 * size_t(n));
    double* ys = xs + n;
    for (int i = 0; i < n; ++i) {
        xs[i] = image[i]->x;
        ys[i] = image[i]->y;
    }
    double* result = KpFitDltPoints(n, xs, ys, world);
    std::free(xs);
    return result;
}
