// Double-precision twins of KtMatrix3 and KtCoordSystem, for computations that
// need the extra precision (camera calibration inverts 4x4 matrices).
#ifndef MATH_KTDMATRIX_H
#define MATH_KTDMATRIX_H

#include "math/KtPoint.h"

#include <ostream>

// Nine doubles row by row, with the conventions of KtMatrix3 (row vectors,
// p' = p * M). A default-constructed matrix is the identity.
struct KtDMatrix3 {
    double m[9];

    constexpr KtDMatrix3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

    double& operator()(int row, int column) { return m[3 * row + column]; }
    double operator()(int row, int column) const { return m[3 * row + column]; }

    void setScaledIdentity(double v);
    void setDiagonal(double v);
    void setTransposed(const KtDMatrix3& src);
    void transpose() { setTransposed(*this); }
    KtDMatrix3& operator+=(const KtDMatrix3& other);
    KtDMatrix3& operator*=(double s);

    bool operator==(const KtDMatrix3& other) const;
    bool operator!=(const KtDMatrix3& other) const { return !(*this == other); }
    bool isValid() const;
};

// Sixteen doubles row by row, with the conventions of KtCoordSystem (rows 0-2
// the axes, row 3 the translation, row vectors). Default: the identity.
struct KtDCoordSystem {
    double m[16];

    constexpr KtDCoordSystem() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    double& operator()(int row, int column) { return m[4 * row + column]; }
    double operator()(int row, int column) const { return m[4 * row + column]; }

    void setScaledIdentity(double v);
    void setDiagonal(double v);
    void setTransposed(const KtDCoordSystem& src);
    void transpose() { setTransposed(*this); }
    KtDCoordSystem& operator*=(double s);

    void getRotation(KtDMatrix3& r) const;
    void setRotation(const KtDMatrix3& r);
    void getRotationMatrix(KtDMatrix3& r) const { getRotation(r); }
    void setRotationMatrix(const KtDMatrix3& r) { setRotation(r); }

    // Full 4x4 inverse by cofactors; src may be this matrix. A singular src
    // gives elements that are not finite.
    void setInverse(const KtDCoordSystem& src);
    void invert() { setInverse(*this); }
    // Replaces the matrix by its adjugate (the transposed cofactor matrix).
    void adjugate();
    double determinant() const;
    // The signed minor (-1)^(i+j) * det of the 3x3 left without row i, column j.
    double cofactor(int i, int j) const;

    bool operator==(const KtDCoordSystem& other) const;
    bool operator!=(const KtDCoordSystem& other) const { return !(*this == other); }
    bool isValid() const;
};

// The process-wide identities, constant from static initialisation on.
extern const KtDMatrix3 KtIdentityDMatrix3;
extern const KtDCoordSystem KtIdentityDCoordSystem;

// Products through a temporary: out may be an operand.
void KtDCoordSystemMultiply(KtDCoordSystem& out, const KtDCoordSystem& a, const KtDCoordSystem& b);
void KtDMatrix3Multiply(KtDMatrix3& out, const KtDMatrix3& a, const KtDMatrix3& b);
// Float points, computed in double: out = p * M, out = M * p (column).
void KtDRotatePoint(KtPoint& out, const KtPoint& p, const KtDMatrix3& m);
void KtDRotatePointTransposed(KtPoint& out, const KtDMatrix3& m, const KtPoint& p);
// With the division by w, as KtTransformPoint and KtTransformPointColumn.
void KtDTransformPoint(KtPoint& out, const KtPoint& p, const KtDCoordSystem& m);
void KtDTransformPointColumn(KtPoint& out, const KtDCoordSystem& m, const KtPoint& p);
// Four doubles as a row vector times M, or M times a column; no division.
void KtDTransformHomogen(double out[4], const double v[4], const KtDCoordSystem& m);
void KtDTransformHomogenColumn(double out[4], const KtDCoordSystem& m, const double v[4]);

// Element-wise helpers; the output may be an operand.
void KtDMatrix3Add(KtDMatrix3& out, const KtDMatrix3& a, const KtDMatrix3& b);
void KtDMatrix3Subtract(KtDMatrix3& out, const KtDMatrix3& a, const KtDMatrix3& b);
void KtDMatrix3AddScalar(KtDMatrix3& out, const KtDMatrix3& m, double s);
void KtDMatrix3SubtractScalar(KtDMatrix3& out, const KtDMatrix3& m, double s);
void KtDMatrix3Scale(KtDMatrix3& out, const KtDMatrix3& m, double s);
void KtDCoordSystemAdd(KtDCoordSystem& out, const KtDCoordSystem& a, const KtDCoordSystem& b);
void KtDCoordSystemSubtract(KtDCoordSystem& out, const KtDCoordSystem& a, const KtDCoordSystem& b);
void KtDCoordSystemAddScalar(KtDCoordSystem& out, const KtDCoordSystem& m, double s);
void KtDCoordSystemScale(KtDCoordSystem& out, const KtDCoordSystem& m, double s);

// The column layout of the float matrices: "[" newline, each row "[" and every
// element right-aligned in width 14 followed by two blanks, "]"; rows joined
// by a newline and a blank; a newline and "]"; flushed.
std::ostream& operator<<(std::ostream& stream, const KtDMatrix3& m);
std::ostream& operator<<(std::ostream& stream, const KtDCoordSystem& m);

// The angle whose sine is s (clamped to -1 .. 1) on the side given by the
// sign of its cosine c.
double KtDAngleFromSine(double s, double c);

#endif
