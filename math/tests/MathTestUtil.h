// Helpers shared by the math tests: fixed-seed random values, references computed without the
// code under test, and comparisons of points and matrices.
#ifndef MATH_TESTS_MATHTESTUTIL_H
#define MATH_TESTS_MATHTESTUTIL_H

#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "toolkit/KtArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>

namespace mathtest {

const float kPi = 3.14159265358979f;

// The six axis orders by their rotation-order value.
const int kOrders[6][3] = {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, {1, 3, 2}, {2, 1, 3}, {3, 2, 1}};

class Random {
public:
    explicit Random(unsigned seed) : rng_(seed) {}
    float uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng_);
    }
    KtPoint point(float range) {
        return KtPoint(uniform(-range, range), uniform(-range, range), uniform(-range, range));
    }
    KtPoint unitVector() {
        KtPoint p;
        do {
            p = point(1.0f);
        } while (p.length() < 0.1f);
        const float l = p.length();
        return KtPoint(p.x / l, p.y / l, p.z / l);
    }

private:
    std::mt19937 rng_;
};

// Turns a point (a row vector) about the fixed axis (1 = X, 2 = Y, 3 = Z) by
// the right-handed angle, written out from the geometry.
inline KtPoint turnAbout(int axis, float angle, const KtPoint& p) {
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    switch (axis) {
    case 1:
        return KtPoint(p.x, float(c * p.y - s * p.z), float(s * p.y + c * p.z));
    case 2:
        return KtPoint(float(c * p.x + s * p.z), p.y, float(-s * p.x + c * p.z));
    default:
        return KtPoint(float(c * p.x - s * p.y), float(s * p.x + c * p.y), p.z);
    }
}

inline void expectPointNear(const KtPoint& expected, const KtPoint& actual, float tol) {
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

inline void expectMatrixNear(const KtMatrix3& a, const KtMatrix3& b, float tol) {
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(a.m[k], b.m[k], tol) << "element " << k;
    }
}

// An array holding the given items in order.
template <class T> KtArray<T> arrayOf(std::initializer_list<T> items) {
    KtArray<T> a;
    a.resize(int(items.size()));
    int i = 0;
    for (const T& item : items)
        a[i++] = item;
    return a;
}

} // namespace mathtest

#endif
