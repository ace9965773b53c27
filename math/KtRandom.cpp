// Uniform and Gaussian draws from the standard library generator.
#include "math/KtRandom.h"

#include <cmath>
#include <cstdlib>

namespace {

const double kTwoToMinus31 = 1.0 / 2147483648.0;

// A uniform draw 0 <= r < 1 (rand() gives 0 .. 2^31 - 1).
double draw() {
    return std::rand() * kTwoToMinus31;
}

} // namespace

void KtSeedRandom(int seed) {
    std::srand(static_cast<unsigned>(seed));
}

float KtRandomLerp(int k, float lo, float hi) {
    const double r = k * kTwoToMinus31;
    return static_cast<float>(double(lo) * (1.0 - r) + double(hi) * r);
}

float KtRandomFloat(float lo, float hi) {
    // Float rounding can reach hi; draw again then. An empty range has no
    // other value to give, so it gives lo rather than drawing for ever.
    if (lo == hi) {
        return lo;
    }
    float v;
    do {
        v = KtRandomLerp(std::rand(), lo, hi);
    } while (v == hi);
    return v;
}

int KtRandomInt(int lo, int hi) {
    const float flo = static_cast<float>(lo), fhi = static_cast<float>(hi);
    if (flo == fhi) {
        return lo;
    }
    float v;
    do {
        v = KtRandomLerp(std::rand(), flo, fhi);
    } while (v == fhi);
    return static_cast<int>(std::floor(v));
}

float KtRandomGaussian() {
    float u1, u2;
    do {
        do {
            u1 = static_cast<float>(draw());
        } while (u1 == 1.0f);
        do {
            u2 = static_cast<float>(draw());
        } while (u2 == 1.0f);
    } while (!(u1 > 0.0f) || !(u2 > 0.0f));
    const float angle = static_cast<float>(u2 * 6.283185307179586);
    return std::cos(angle) * std::sqrt(-2.0f * std::log(u1));
}
