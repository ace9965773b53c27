// Helpers shared by the math tests: fixed-seed random values and references
// computed without the code under test.
#ifndef MATH_TESTS_MATHTESTUTIL_H
#define MATH_TESTS_MATHTESTUTIL_H

#include "math/KtPoint.h"

#include <cmath>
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

} // namespace mathtest

#endif
