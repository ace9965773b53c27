// Double-precision 3x3 and 4x4 matrices.
#include "math/KtDMatrix.h"

#include <cmath>

#include "math/KtMatrixOps.h"

// Carries out double-precision arithmetic on 3x3 and 4x4 matrices; float points are widened on
// entry and rounded back on return. Transposes, products, determinants, cofactors, comparisons and
// printing go to the KtMatrixOps templates, which take the raw element arrays, while sums and
// scalings are loops over the flat array. The compound operators pass *this as both output and
// operand, so the helpers they call have to work in place. The inverse and the adjugate follow one
// path: transpose into a local, then take signed minors from it.
const KtDMatrix3 KtIdentityDMatrix3;
const KtDCoordSystem KtIdentityDCoordSystem;

void KtDMatrix3::setScaledIdentity(double v) {
    for (double& e : m) {
        e = 0.0;
    }
    m[0] = m[4] = m[8] = v;
}

// The off-diagonal elements are left alone, so the result is a scaled identity just when they are
// already 0; setScaledIdentity clears them first.
void KtDMatrix3::setDiagonal(double v) {
    m[0] = m[4] = m[8] = v;
}

void KtDMatrix3::setTransposed(const KtDMatrix3& src) {
    KtMatrixOps::transpose<double, 3>(m, src.m);
}

KtDMatrix3& KtDMatrix3::operator+=(const KtDMatrix3& other) {
    KtDMatrix3Add(*this, *this, other);
    return *this;
}

KtDMatrix3& KtDMatrix3::operator*=(double s) {
    KtDMatrix3Scale(*this, *this, s);
    return *this;
}

bool KtDMatrix3::operator==(const KtDMatrix3& other) const {
    return KtMatrixOps::equal<double, 3>(m, other.m);
}

bool KtDMatrix3::isValid() const {
    return !KtMatrixOps::hasNaN<double, 3>(m);
}

void KtDCoordSystem::setScaledIdentity(double v) {
    for (double& e : m) {
        e = 0.0;
    }
    m[0] = m[5] = m[10] = m[15] = v;
}

void KtDCoordSystem::setDiagonal(double v) {
    m[0] = m[5] = m[10] = m[15] = v;
}

void KtDCoordSystem::setTransposed(const KtDCoordSystem& src) {
    KtMatrixOps::transpose<double, 4>(m, src.m);
}

KtDCoordSystem& KtDCoordSystem::operator*=(double s) {
    KtDCoordSystemScale(*this, *this, s);
    return *this;
}

void KtDCoordSystem::getRotation(KtDMatrix3& r) const {
    KtMatrixOps::getBlock3(r.m, m);
}

void KtDCoordSystem::setRotation(const KtDMatrix3& r) {
    KtMatrixOps::setBlock3(m, r.m);
}

// Element i, j of the inverse is the cofactor of src at j, i divided by the determinant, and that
// cofactor is the one at i, j of the transpose. For diag(2, 1, 1, 1) the determinant is 2, so
// element 0 becomes 1 / 2 and element 5 becomes 2 / 2 = 1.
void KtDCoordSystem::setInverse(const KtDCoordSystem& src) {
    // The determinant and the transpose are taken before the first write to m; with src being this
    // matrix, the loop would otherwise read elements it has already replaced.
    const double det = src.determinant();
    KtDCoordSystem transposed;
    transposed.setTransposed(src);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[4 * i + j] = KtMatrixOps::cofactor4(transposed.m, i, j) / det;
        }
    }
}

// The steps of setInverse without the division, so a determinant of 0 needs no special case. The
// old matrix times the new one is the determinant times the identity.
void KtDCoordSystem::adjugate() {
    KtDCoordSystem transposed;
    transposed.setTransposed(*this);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[4 * i + j] = KtMatrixOps::cofactor4(transposed.m, i, j);
        }
    }
}

double KtDCoordSystem::determinant() const {
    return KtMatrixOps::determinant4(m);
}

double KtDCoordSystem::cofactor(int i, int j) const {
    return KtMatrixOps::cofactor4(m, i, j);
}

bool KtDCoordSystem::operator==(const KtDCoordSystem& other) const {
    return KtMatrixOps::equal<double, 4>(m, other.m);
}

bool KtDCoordSystem::isValid() const {
    return !KtMatrixOps::hasNaN<double, 4>(m);
}

void KtDCoordSystemMultiply(KtDCoordSystem& out, const KtDCoordSystem& a, const KtDCoordSystem& b) {
    KtMatrixOps::multiply<double, 4>(out.m, a.m, b.m);
}

void KtDMatrix3Multiply(KtDMatrix3& out, const KtDMatrix3& a, const KtDMatrix3& b) {
    KtMatrixOps::multiply<double, 3>(out.m, a.m, b.m);
}

// The result is built completely before it is assigned, so out may be p. Each component is rounded
// to float once, after its sum.
void KtDRotatePoint(KtPoint& out, const KtPoint& p, const KtDMatrix3& m) {
    const double x = p.x, y = p.y, z = p.z;
    const double* e = m.m;
    out = KtPoint(float(x * e[0] + y * e[3] + z * e[6]), float(x * e[1] + y * e[4] + z * e[7]),
                  float(x * e[2] + y * e[5] + z * e[8]));
}

// Takes dot products with the rows instead of the columns. For a pure rotation, whose transpose is
// its inverse, this undoes KtDRotatePoint up to rounding.
void KtDRotatePointTransposed(KtPoint& out, const KtDMatrix3& m, const KtPoint& p) {
    const double x = p.x, y = p.y, z = p.z;
    const double* e = m.m;
    out = KtPoint(float(e[0] * x + e[1] * y + e[2] * z), float(e[3] * x + e[4] * y + e[5] * z),
                  float(e[6] * x + e[7] * y + e[8] * z));
}

void KtDTransformPoint(KtPoint& out, const KtPoint& p, const KtDCoordSystem& m) {
    const double x = p.x, y = p.y, z = p.z;
    const double* e = m.m;
    // w is 1 when the last column is 0, 0, 0, 1. A w of 0 is not tested for and gives components
    // that are not finite.
    const double w = x * e[3] + y * e[7] + z * e[11] + e[15];
    out = KtPoint(float((x * e[0] + y * e[4] + z * e[8] + e[12]) / w),
                  float((x * e[1] + y * e[5] + z * e[9] + e[13]) / w),
                  float((x * e[2] + y * e[6] + z * e[10] + e[14]) / w));
}

void KtDTransformPointColumn(KtPoint& out, const KtDCoordSystem& m, const KtPoint& p) {
    const double x = p.x, y = p.y, z = p.z;
    const double* e = m.m;
    // Here w comes from row 3, the translation row. With an identity rotation and translation (5,
    // 0, 0), the point (1, 0, 0) gives w = 5 + 1 = 6 and x = 1 / 6.
    const double w = e[12] * x + e[13] * y + e[14] * z + e[15];
    out = KtPoint(float((e[0] * x + e[1] * y + e[2] * z + e[3]) / w),
                  float((e[4] * x + e[5] * y + e[6] * z + e[7]) / w),
                  float((e[8] * x + e[9] * y + e[10] * z + e[11]) / w));
}

void KtDTransformHomogen(double out[4], const double v[4], const KtDCoordSystem& m) {
    KtMatrixOps::transformRow4(out, v, m.m);
}

void KtDTransformHomogenColumn(double out[4], const KtDCoordSystem& m, const double v[4]) {
    KtMatrixOps::transformColumn4(out, m.m, v);
}

void KtDMatrix3Add(KtDMatrix3& out, const KtDMatrix3& a, const KtDMatrix3& b) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = a.m[k] + b.m[k];
    }
}

void KtDMatrix3Subtract(KtDMatrix3& out, const KtDMatrix3& a, const KtDMatrix3& b) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = a.m[k] - b.m[k];
    }
}

// Adds s to all nine elements, not just the diagonal: the identity plus 1 has 2 on the diagonal
// and 1 elsewhere.
void KtDMatrix3AddScalar(KtDMatrix3& out, const KtDMatrix3& m, double s) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = m.m[k] + s;
    }
}

void KtDMatrix3SubtractScalar(KtDMatrix3& out, const KtDMatrix3& m, double s) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = m.m[k] - s;
    }
}

void KtDMatrix3Scale(KtDMatrix3& out, const KtDMatrix3& m, double s) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = m.m[k] * s;
    }
}

void KtDCoordSystemAdd(KtDCoordSystem& out, const KtDCoordSystem& a, const KtDCoordSystem& b) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = a.m[k] + b.m[k];
    }
}

void KtDCoordSystemSubtract(KtDCoordSystem& out, const KtDCoordSystem& a, const KtDCoordSystem& b) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = a.m[k] - b.m[k];
    }
}

void KtDCoordSystemAddScalar(KtDCoordSystem& out, const KtDCoordSystem& m, double s) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = m.m[k] + s;
    }
}

// Scales m[15] too, so a nonzero s leaves the result of KtDTransformPoint as it was: with the
// identity scaled by 2, the point (1, 0, 0) has x = 2 and w = 2, which is 1 again.
void KtDCoordSystemScale(KtDCoordSystem& out, const KtDCoordSystem& m, double s) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = m.m[k] * s;
    }
}

std::ostream& operator<<(std::ostream& stream, const KtDMatrix3& m) {
    KtMatrixOps::printAligned<double, 3>(stream, m.m);
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KtDCoordSystem& m) {
    KtMatrixOps::printAligned<double, 4>(stream, m.m);
    return stream;
}

// asin covers -pi/2 to pi/2; for a negative cosine the angle is mirrored about pi/2, so results
// run up to 3*pi/2. For s = 0.5 and c = -0.87, asin gives 0.524 and the result is 2.618.
double KtDAngleFromSine(double s, double c) {
    // A sine computed from rounded elements can come out just beyond 1, for which asin would
    // return not-a-number.
    const double clamped = s > 1.0 ? 1.0 : (s < -1.0 ? -1.0 : s);
    const double a = std::asin(clamped);
    return c < 0.0 ? 3.141592653589793 - a : a;
}
