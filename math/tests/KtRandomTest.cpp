// Tests of the random number helpers.
#include "math/KtRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(KtRandomTest, SameSeedRepeatsTheSequence) {
    // Each call seeds again before drawing. Mixing the three kinds of draw also shows that the
    // seed resets whatever state they carry between calls.
    auto sequence = [] {
        KtSeedRandom(1234);
        std::vector<float> values;
        for (int n = 0; n < 50; ++n) {
            values.push_back(KtRandomFloat(-2, 5));
            values.push_back(float(KtRandomInt(-10, 10)));
            values.push_back(KtRandomGaussian());
        }
        return values;
    };
    const std::vector<float> first = sequence();
    EXPECT_EQ(sequence(), first);
    KtSeedRandom(1235);
    EXPECT_NE(KtRandomFloat(-2, 5), first[0]);
}

TEST(KtRandomTest, LerpMapsTheDrawOntoTheRange) {
    // The draw is divided by 2^31: 1 << 30 is one half and maps 2..4 to 3, while 1 << 29 is a
    // quarter and maps -8..8 to -4. The largest draw reaches hi itself, so a caller that needs
    // values below hi must handle it.
    const struct {
        int k;
        float lo, hi, expected;
    } cases[] = {{0, 2, 4, 2},
                 {1 << 30, 2, 4, 3},
                 {2147483647, 0, 1, 1.0f}, // rounds up to hi in float
                 {1 << 29, -8, 8, -4}};
    for (const auto& c : cases) {
        EXPECT_EQ(KtRandomLerp(c.k, c.lo, c.hi), c.expected) << c.k;
    }
}

TEST(KtRandomTest, DrawsStayInsideTheirRanges) {
    KtSeedRandom(7);
    int low = 0, high = 0;
    for (int n = 0; n < 20000; ++n) {
        const float f = KtRandomFloat(0, 1);
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
        // The upper bound of the integer range is excluded, which leaves 3 as the one possible
        // value.
        EXPECT_EQ(KtRandomInt(3, 4), 3);
        const int i = KtRandomInt(-2, 3);
        EXPECT_GE(i, -2);
        EXPECT_LE(i, 2);
        low += (i == -2);
        high += (i == 2);
    }
    // Five values share 20000 draws, about 4000 each, so 3000 leaves ample room for chance while
    // catching an end that is rarely drawn.
    EXPECT_GT(low, 3000);
    EXPECT_GT(high, 3000);
}

TEST(KtRandomTest, EmptyRangesGiveTheirLowEndInsteadOfDrawingForEver) {
    EXPECT_EQ(KtRandomFloat(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(KtRandomInt(4, 4), 4);
    // Interpolating here would form infinity minus infinity, which is NaN, so equal bounds have to
    // be answered before any arithmetic.
    EXPECT_EQ(KtRandomFloat(INFINITY, INFINITY), INFINITY);
}

TEST(KtRandomTest, GaussianSamplesAreStandardNormal) {
    KtSeedRandom(99);
    const int n = 40000;
    double sum = 0, squares = 0;
    int beyondTwo = 0;
    for (int k = 0; k < n; ++k) {
        const float g = KtRandomGaussian();
        ASSERT_TRUE(std::isfinite(g));
        sum += g;
        squares += double(g) * g;
        beyondTwo += std::fabs(g) > 2.0f;
    }
    const double mean = sum / n;
    // The standard error of the mean is 1 / sqrt(40000) = 0.005, so the tolerance spans six of
    // them. The next check is the variance, and the last is the normal share beyond two deviations
    // on both sides.
    EXPECT_NEAR(mean, 0.0, 0.03);
    EXPECT_NEAR(squares / n - mean * mean, 1.0, 0.05);
    EXPECT_NEAR(double(beyondTwo) / n, 0.0455, 0.006);
}

} // namespace
