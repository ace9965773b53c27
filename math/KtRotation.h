// KtMatrix3, the 3x3 rotation and scale matrix, its algebra, and the
// conversions between Euler angles in a given axis order and rotation matrices.
#ifndef MATH_KTROTATION_H
#define MATH_KTROTATION_H

#include "math/KtPoint.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

#include <ostream>

// Nine floats m[0..8] row by row (element 3*r + c is row r, column c). Points
// are row vectors, p' = p * M, so for a rotation rows 0, 1 and 2 are the
// rotated X, Y and Z axes. A default-constructed matrix is the identity.
struct KtMatrix3 {
    float m[9];

    constexpr KtMatrix3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    constexpr KtMatrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6,
                        float m7, float m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8} {}

    float& operator()(int row, int column) { return m[3 * row + column]; }
    float operator()(int row, int column) const { return m[3 * row + column]; }

    // Diagonal v, the other six elements 0.
    void setScaledIdentity(float v);
    // Diagonal v; the other elements keep their values.
    void setDiagonal(float v);
    // This matrix becomes the transpose of src (src may be this matrix).
    void setTransposed(const KtMatrix3& src);
    void transpose() { setTransposed(*this); }

    KtMatrix3& operator+=(const KtMatrix3& other);
    KtMatrix3& operator*=(float s);

    float determinant() const;
    // Adjugate of src divided by its determinant; src may be this matrix. A
    // singular src gives elements that are not finite.
    void setInverse(const KtMatrix3& src);
    // Inverse of a matrix whose rows are orthogonal but of any length; src
    // may be this matrix.
    void setOrthogonalInverse(const KtMatrix3& src);
    void invertOrthogonal() { setOrthogonalInverse(*this); }

    // M := R_axis(angle) * M: the turn acts first, about the local axis.
    void preRotateX(float angle);
    void preRotateY(float angle);
    void preRotateZ(float angle);
    // M := M * R_axis(angle): the turn acts after M, about the parent axis.
    void postRotateX(float angle);
    void postRotateY(float angle);
    void postRotateZ(float angle);
    // Column 0 times sx, column 1 times sy, column 2 times sz.
    void postScale(float sx, float sy, float sz);

    bool operator==(const KtMatrix3& other) const;
    bool operator!=(const KtMatrix3& other) const { return !(*this == other); }
    // True unless some element differs by more than 0.0001.
    bool isClose(const KtMatrix3& other) const;
    // No element is not-a-number.
    bool isValid() const;
    bool isRightHanded() const { return determinant() > 0.0f; }
    // The normalised rows are pairwise orthogonal within 0.0001.
    bool isOrthogonal() const;
    // Every row has a length within 0.0001 of 1.
    bool hasUnitAxes() const;

    // The angles by axis (X, Y, Z) of this rotation in the axis order given as
    // three axis numbers (1 = X, 2 = Y, 3 = Z); see KtMatrix3ToEuler.
    void toEuler(float angles[3], const int order[3]) const;

    // Re-orthonormalisation, restriction to one axis and scaling along a
    // direction (KtRotationUtil.cpp).
    void orthonormalize();
    void orthonormalizeByAveraging();
    void restrictToAxis(int axis);
    void scaleAlong(const KtPoint& n);

    // "[" newline, per row "  [ " and every element followed by a blank, "]"
    // newline; then a newline and "]".
    std::ostream& printOn(std::ostream& stream) const;
};

// The process-wide identity, constant from static initialisation on.
extern const KtMatrix3 KtIdentityMatrix3;

// out = a * b; out may be a or b.
void KtMatrix3Multiply(KtMatrix3& out, const KtMatrix3& a, const KtMatrix3& b);
// out = p * M (row vector); out may be p.
inline void KtRotatePoint(KtPoint& out, const KtPoint& p, const KtMatrix3& m) {
    const float* e = m.m;
    const float x = p.x, y = p.y, z = p.z;
    out.x = x * e[0] + y * e[3] + z * e[6];
    out.y = x * e[1] + y * e[4] + z * e[7];
    out.z = x * e[2] + y * e[5] + z * e[8];
}

// out = M * p (column vector), which undoes an orthonormal rotation; out may be p.
inline void KtRotatePointTransposed(KtPoint& out, const KtMatrix3& m, const KtPoint& p) {
    const float* e = m.m;
    const float x = p.x, y = p.y, z = p.z;
    out.x = e[0] * x + e[1] * y + e[2] * z;
    out.y = e[3] * x + e[4] * y + e[5] * z;
    out.z = e[6] * x + e[7] * y + e[8] * z;
}

// Element-wise helpers; the output may be an operand.
void KtMatrix3Add(KtMatrix3& out, const KtMatrix3& a, const KtMatrix3& b);
void KtMatrix3Subtract(KtMatrix3& out, const KtMatrix3& a, const KtMatrix3& b);
void KtMatrix3Scale(KtMatrix3& out, const KtMatrix3& m, float s);
void KtMatrix3AddScalar(KtMatrix3& out, const KtMatrix3& m, float s);
void KtMatrix3SubtractScalar(KtMatrix3& out, const KtMatrix3& m, float s);

// Rows in a column layout: "[" newline, each row "[" and every element
// right-aligned in width 14 followed by two blanks, "]"; rows joined by a
// newline and a blank; a newline and "]"; then the stream is flushed.
std::ostream& operator<<(std::ostream& stream, const KtMatrix3& m);

// Euler angles to a rotation. The angles are indexed by axis (X, Y, Z); the
// order holds three axis numbers (o1, o2, o3), 1 = X, 2 = Y, 3 = Z, a
// permutation or a repeated form such as 1, 2, 1. The result is
// R = R(o3) * R(o2) * R(o1): read in the moving frame the object turns about
// o1 first, then about its new o2 axis, then about its new o3 axis.
void KtEulerToMatrix3(KtMatrix3& out, const float angles[3], const int order[3]);
void KtEulerToMatrix3(KtMatrix3& out, const KtPoint& angles, const int order[3]);
// Array forms: the first three elements of each array are read.
void KtEulerToMatrix3(KtMatrix3& out, const KtPoint& angles, const KtArray<int>& order);
void KtEulerToMatrix3(KtMatrix3& out, const KtArray<float>& angles, const KtArray<int>& order);

// The angles by axis of a rotation for the given axis order; converting them
// back with KtEulerToMatrix3 gives the rotation again. All angles lie in
// -pi .. pi; with three different axes the middle one lies in -pi/2 .. pi/2.
// Near gimbal lock the first and last angles share their combined angle.
void KtMatrix3ToEuler(float angles[3], const int order[3], const KtMatrix3& m);

// The six named rotation orders, stored as an int. Their texts and axis
// numbers: 0 "xyz" (1, 2, 3), 1 "yzx" (2, 3, 1), 2 "zxy" (3, 1, 2),
// 3 "xzy" (1, 3, 2), 4 "yxz" (2, 1, 3), 5 "zyx" (3, 2, 1).
enum KtRotationOrder {
    KtRotationOrderXYZ = 0,
    KtRotationOrderYZX = 1,
    KtRotationOrderZXY = 2,
    KtRotationOrderXZY = 3,
    KtRotationOrderYXZ = 4,
    KtRotationOrderZYX = 5
};

// A new array (the caller deletes it) of the three axis numbers of an order;
// a value outside 0 .. 5 gives the axes of "zyx".
KtArray<int>* KtRotationOrderAxes(KtRotationOrder order);
// The order of the first three axis numbers; any triple that is not one of
// the first five orders gives 5 ("zyx").
KtRotationOrder KtRotationOrderFromAxes(const KtArray<int>& axes);
// The text of an order; a null string for a value outside 0 .. 5.
KtStr KtRotationOrderName(KtRotationOrder order);
// Reads one of the six texts, ignoring case. On a match stores the order and
// gives true; otherwise gives false and leaves out unchanged.
bool KtParseRotationOrder(KtRotationOrder& out, const KtStr& text);

#endif
