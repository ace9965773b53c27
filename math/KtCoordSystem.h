// KtCoordSystem, the 4x4 single-precision transform: a body's frame in its
// parent, a placement, a camera or view transform.
#ifndef MATH_KTCOORDSYSTEM_H
#define MATH_KTCOORDSYSTEM_H

#include "math/KtPoint.h"
#include "math/KtRotation.h"

#include <ostream>

// Sixteen floats m[0..15] row by row (element k is row k / 4, column k % 4).
// Rows 0, 1, 2 are the local X, Y and Z axes in the parent frame (their
// lengths are the scale factors), row 3 (m[12..14]) is the local origin, and
// the last column is 0, 0, 0, 1 for an affine transform. Points are row
// vectors, p' = (x, y, z, 1) * M divided by w, so the 16 floats in this order
// are the column-major matrix OpenGL expects and are handed to it unchanged.
//
// pre... operations form T * M: the new step acts first, in the local frame
// (it moves or turns the object along its own axes). post... operations form
// M * T: the new step acts after M, in the parent frame. Angles in radians.
// A default-constructed coordinate system is the identity.
struct KtCoordSystem {
    float m[16];

    constexpr KtCoordSystem() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    float& operator()(int row, int column) { return m[4 * row + column]; }
    float operator()(int row, int column) const { return m[4 * row + column]; }

    // Diagonal v, the other twelve elements 0.
    void setScaledIdentity(float v);
    // m0 = m5 = m10 = m15 = v; the other elements keep their values.
    void setDiagonal(float v);
    // Rotation part from r, translation from t, last column 0, 0, 0, 1.
    void set(const KtMatrix3& r, const KtPoint& t);
    // The upper-left 3x3 part to or from a KtMatrix3; setRotation leaves the
    // translation and the last column as they are.
    void getRotation(KtMatrix3& r) const;
    void setRotation(const KtMatrix3& r);
    void getRotationMatrix(KtMatrix3& r) const { getRotation(r); }
    void setRotationMatrix(const KtMatrix3& r) { setRotation(r); }
    KtPoint translation() const { return KtPoint(m[12], m[13], m[14]); }
    void getTranslation(KtPoint& t) const { t = translation(); }
    void setTranslation(const KtPoint& t);
    // The rotation about Z by angle, no translation.
    void setRotationZ(float angle);
    // Makes the axis rows unit vectors and returns the lengths divided by;
    // the translation and the last column are unchanged.
    KtPoint axisLengths();

    KtCoordSystem& operator*=(float s);
    // This matrix becomes the transpose of src (src may be this matrix).
    void setTransposed(const KtCoordSystem& src);
    void transpose() { setTransposed(*this); }

    // Local-frame steps, M := T * M.
    void preTranslateX(float d);
    void preTranslateY(float d);
    void preTranslateZ(float d);
    void preTranslate(float tx, float ty, float tz);
    void preTranslate(const KtPoint& t) { preTranslate(t.x, t.y, t.z); }
    void preScale(float sx, float sy, float sz);
    void preScale(const KtPoint& s) { preScale(s.x, s.y, s.z); }
    void preRotateX(float angle);
    void preRotateY(float angle);
    void preRotateZ(float angle);
    // About a unit axis (not normalised here).
    void preRotate(const KtPoint& axis, float angle);
    // Upper-left 3x3 := r * (upper-left 3x3).
    void preRotate(const KtMatrix3& r);

    // Parent-frame steps, M := M * T.
    void postTranslateX(float d);
    void postTranslateY(float d);
    void postTranslateZ(float d);
    void postTranslate(float tx, float ty, float tz);
    void postTranslate(const KtPoint& t) { postTranslate(t.x, t.y, t.z); }
    void postScale(float sx, float sy, float sz);
    void postScale(const KtPoint& s) { postScale(s.x, s.y, s.z); }
    void postRotateX(float angle);
    void postRotateY(float angle);
    void postRotateZ(float angle);
    void postRotate(const KtPoint& axis, float angle);
    void postRotate(const KtMatrix3& r);
    // Affine product with other (which may be this matrix); the last column
    // is left as it is.
    void postMultiplyAffine(const KtCoordSystem& other);
    // M := T(-p) * M * T(p), so that M acts about the point p.
    void aboutPoint(const KtPoint& p);

    // Inverses. None of them tests for a singular matrix: the results are
    // then not finite. Every source may be this matrix.
    void setInverse(const KtCoordSystem& src);
    void invert();
    void adjugate();
    float determinant() const;
    // The signed minor (-1)^(i+j) * det of the 3x3 left without row i, column j.
    float cofactor(int i, int j) const;
    // Inverse of a rotation plus translation.
    void setRigidInverse(const KtCoordSystem& src);
    void invertRigid() { setRigidInverse(*this); }
    // Inverse of a transform whose axis rows are orthogonal but scaled.
    void setOrthogonalInverse(const KtCoordSystem& src);
    void invertOrthogonal() { setOrthogonalInverse(*this); }
    // Inverse of any affine transform.
    void setAffineInverse(const KtCoordSystem& src);

    bool operator==(const KtCoordSystem& other) const;
    bool operator!=(const KtCoordSystem& other) const { return !(*this == other); }
    // True unless some element differs by more than 0.0001.
    bool isClose(const KtCoordSystem& other) const;
    // No element is not-a-number (infinities pass).
    bool isValid() const;
    // isValid and a last column of exactly 0, 0, 0, 1.
    bool isAffine() const;
    // The normalised axis rows are pairwise orthogonal within 0.0001.
    bool isOrthogonal() const;
    // Exact last column 0, 0, 0, 1 and axis rows of length 1 within 0.0001.
    bool hasUnitAxes() const;
    // The Euler angles by axis of the rotation part in the given axis order.
    void toEuler(float angles[3], const int order[3]) const;
    // Re-orthonormalises the rotation part (KtRotationUtil.cpp).
    void orthonormalize();

    // "[" newline, per row "  [ " and every element followed by a blank, "]"
    // newline; then a newline and "]".
    std::ostream& printOn(std::ostream& stream) const;
};

// The process-wide identity, constant from static initialisation on.
extern const KtCoordSystem KtIdentityCoordSystem;

// out = a * b through a temporary; out may be a or b.
void KtCoordSystemMultiply(KtCoordSystem& out, const KtCoordSystem& a, const KtCoordSystem& b);
// out = a * b written straight into out, which must differ from a and b.
void KtMatrix4Multiply(KtCoordSystem& out, const KtCoordSystem& a, const KtCoordSystem& b);
// m = m * b.
void KtMatrix4PostMultiply(KtCoordSystem& m, const KtCoordSystem& b);
// out = p * M with the division by w; out may be p. Inline: it is in the
// inner loop of every posing and drawing pass.
inline void KtTransformPoint(KtPoint& out, const KtPoint& p, const KtCoordSystem& m) {
    const float* e = m.m;
    const float x = p.x, y = p.y, z = p.z;
    const float w = x * e[3] + y * e[7] + z * e[11] + e[15];
    out.x = (x * e[0] + y * e[4] + z * e[8] + e[12]) / w;
    out.y = (x * e[1] + y * e[5] + z * e[9] + e[13]) / w;
    out.z = (x * e[2] + y * e[6] + z * e[10] + e[14]) / w;
}

// out = M * p, p a column vector (p through the transpose); out may be p.
inline void KtTransformPointColumn(KtPoint& out, const KtCoordSystem& m, const KtPoint& p) {
    const float* e = m.m;
    const float x = p.x, y = p.y, z = p.z;
    const float w = e[12] * x + e[13] * y + e[14] * z + e[15];
    out.x = (e[0] * x + e[1] * y + e[2] * z + e[3]) / w;
    out.y = (e[4] * x + e[5] * y + e[6] * z + e[7]) / w;
    out.z = (e[8] * x + e[9] * y + e[10] * z + e[11]) / w;
}
// The 4-vector v as a row vector times M, no division; out may be v.
void KtTransformHomogen(float out[4], const float v[4], const KtCoordSystem& m);
// M times the column 4-vector v; out may be v.
void KtTransformHomogenColumn(float out[4], const KtCoordSystem& m, const float v[4]);

// Element-wise helpers over all 16 elements; the output may be an operand.
void KtCoordSystemAdd(KtCoordSystem& out, const KtCoordSystem& a, const KtCoordSystem& b);
void KtCoordSystemSubtract(KtCoordSystem& out, const KtCoordSystem& a, const KtCoordSystem& b);
void KtCoordSystemAddScalar(KtCoordSystem& out, const KtCoordSystem& m, float s);

// Rows in a column layout: "[" newline, each row "[" and every element
// right-aligned in width 14 followed by two blanks, "]"; rows joined by a
// newline and a blank; a newline and "]"; then the stream is flushed.
std::ostream& operator<<(std::ostream& stream, const KtCoordSystem& m);

#endif
