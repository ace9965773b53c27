// KtPoint and KtPoint2D, the coordinate types of the math layer, with the arithmetic of points
// (sum, difference, scaling, dot and cross product, length), the line helpers that work on
// points and directions and the number-printing helpers.
#ifndef MATH_KTPOINT_H
#define MATH_KTPOINT_H

#include "toolkit/KtArray.h"

#include <cmath>
#include <ostream>

struct KtMatrix3;
struct KtCoordSystem;

// Three floats used as a position, a direction, three scale factors or three
// Euler angles (about X, Y and Z, in radians). Points are row vectors: a
// transform M maps p to p * M. A default-constructed point is the origin.
struct KtPoint {
    float x, y, z;

    constexpr KtPoint() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr KtPoint(float px, float py, float pz) : x(px), y(py), z(pz) {}

    float length() const { return std::sqrt(x * x + y * y + z * z); }

    // Componentwise sum and difference, scaling by a factor and the dot product, in single
    // precision.
    KtPoint operator+(const KtPoint& o) const { return KtPoint(x + o.x, y + o.y, z + o.z); }
    KtPoint operator-(const KtPoint& o) const { return KtPoint(x - o.x, y - o.y, z - o.z); }
    KtPoint operator*(float f) const { return KtPoint(x * f, y * f, z * f); }
    KtPoint& operator+=(const KtPoint& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    KtPoint& operator-=(const KtPoint& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    float dot(const KtPoint& o) const { return x * o.x + y * o.y + z * o.z; }
    // Exact equality, component by component.
    bool operator==(const KtPoint& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const KtPoint& o) const { return !(*this == o); }

    // In-place transforms (KtPointUtil.cpp): p = p * M; p = M * p as a column;
    // p = p * M with the division by w; p = M * p as a column with the division.
    KtPoint& operator*=(const KtMatrix3& m);
    KtPoint& leftMultiply(const KtMatrix3& m);
    KtPoint& operator*=(const KtCoordSystem& m);
    KtPoint& transformColumn(const KtCoordSystem& m);
};

// a x b.
inline KtPoint KtCrossProduct(const KtPoint& a, const KtPoint& b) {
    return KtPoint(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Two floats: a point of a polygon projected onto a coordinate plane.
struct KtPoint2D {
    float x, y;

    constexpr KtPoint2D() : x(0.0f), y(0.0f) {}
    constexpr KtPoint2D(float px, float py) : x(px), y(py) {}
};

// Parameters t1, t2 of the points of closest approach p1 + t1*d1 and
// p2 + t2*d2 of two lines, in units of the given directions. The directions
// must not be parallel (the results are then not finite).
void KtLineClosestParams(const KtPoint& p1, const KtPoint& d1, const KtPoint& p2, const KtPoint& d2,
                         float& t1, float& t2);

// The point with the least sum of squared distances to n lines; line i runs
// through points[i] along the unit direction directions[i]. With no lines or
// only parallel ones the result is not finite.
void KtNearestPointToLines(KtPoint& out, const KtPoint* directions, const KtPoint* points, int n);
// The same over the first n elements of two arrays.
void KtNearestPointToLines(KtPoint& out, const KtArray<KtPoint>& directions,
                           const KtArray<KtPoint>& points, int n);

// Writes "XAxis" for 0, "YAxis" for 1 and "ZAxis" for any other index.
std::ostream& KtWriteAxisName(std::ostream& stream, int axis);

// Writes a float with 9 significant digits (general notation), enough for it
// to read back unchanged; the stream's precision and flags are restored.
std::ostream& KtWriteFloat(std::ostream& stream, float value);

// Write a number in fixed notation with the given decimals; the stream's
// precision and flags are restored.
std::ostream& KtWriteFloatFixed(std::ostream& stream, int decimals, float value);
std::ostream& KtWriteDoubleFixed(std::ostream& stream, int decimals, double value);

#endif
