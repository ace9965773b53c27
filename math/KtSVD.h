// KtFloatMatrix, a general row-major float matrix, and KtSVD, its singular
// value decomposition with rank and pseudo-inverse.
#ifndef MATH_KTSVD_H
#define MATH_KTSVD_H

#include "toolkit/KtArray.h"
#include "toolkit/KtMessageList.h"

// Element (i, j) is elements[i * columns + j].
struct KtFloatMatrix {
    KtDArray<float> elements;
    int rows;
    int columns;

    KtFloatMatrix() : rows(0), columns(0) {}
    // A rows x columns matrix of zeros.
    KtFloatMatrix(int rowCount, int columnCount);

    float& at(int i, int j) { return elements[i * columns + j]; }
    float at(int i, int j) const { return elements[i * columns + j]; }
};

// A = U * diag(s) * transpose(V) in single precision (Golub-Kahan-Reinsch:
// Householder bidiagonalisation, then implicit-shift QR sweeps). U is m x nu
// with nu = min(m, n) for the thin decomposition, else m; V is n x n; the
// first min(m, n) of the min(m + 1, n) singular values are meaningful, in
// decreasing order and never negative.
class KtSVD {
public:
    // The QR sweeps allowed for each singular value before the decomposition
    // is given up.
    static const int defaultMaxIterations = 75;

    // Decomposes a. A matrix with elements that are not finite, or one whose
    // element count does not match its size, is refused, and sweeps that do
    // not converge within maxIterations per singular value are given up: an
    // error goes to messages (the default list when null), isValid() is false,
    // and the singular values, U and V are all zero.
    KtSVD(const KtFloatMatrix& a, bool thin, bool wantU, bool wantV,
          KtMessageList* messages = nullptr, int maxIterations = defaultMaxIterations);

    bool isValid() const { return _valid; }
    const KtFloatMatrix& u() const { return _u; }
    const KtFloatMatrix& v() const { return _v; }
    const KtDArray<float>& singularValues() const { return _s; }
    int rows() const { return _m; }
    int columns() const { return _n; }
    int nu() const { return _nu; }
    bool isThin() const { return _thin; }

    // The number of singular values above max(m, n) * s[0] * FLT_EPSILON, and
    // that tolerance.
    int rank(float& tolerance) const;
    int rank() const;
    // A new n x m matrix (the caller deletes it), V * diag(1/s) * transpose(U).
    // With useTolerance, singular values below the rank tolerance count as zero
    // (one equal to it is still inverted, though rank() leaves it out); without,
    // only those that are exactly zero.
    KtFloatMatrix* pseudoInverse(bool useTolerance) const;

private:
    KtFloatMatrix _u;
    KtFloatMatrix _v;
    KtDArray<float> _s;
    int _m;
    int _n;
    int _nu;
    bool _thin;
    bool _valid;

    bool _decompose(const KtFloatMatrix& a, bool wantU, bool wantV, int maxIterations);
    void _clear();
};

#endif
