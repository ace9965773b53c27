// Tests of the point types' line helpers and number printing.
#include "math/KtPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace {

KtPoint add(const KtPoint& a, const KtPoint& b) {
    return KtPoint(a.x + b.x, a.y + b.y, a.z + b.z);
}
KtPoint scaled(const KtPoint& a, float s) {
    return KtPoint(a.x * s, a.y * s, a.z * s);
}
float dot(const KtPoint& a, const KtPoint& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

KtPoint unit(const KtPoint& a) {
    return scaled(a, 1.0f / a.length());
}

TEST(KtPointTest, LengthIsEuclidean) {
    EXPECT_FLOAT_EQ(KtPoint(3, 4, 12).length(), 13.0f);
    EXPECT_FLOAT_EQ(KtPoint().length(), 0.0f);
}

TEST(KtPointTest, ClosestParamsOfSkewLines) {
    float t1 = 7, t2 = 7;
    KtLineClosestParams(KtPoint(0, 0, 0), KtPoint(1, 0, 0), KtPoint(0, 1, 1), KtPoint(0, 0, 1), t1,
                        t2);
    EXPECT_FLOAT_EQ(t1, 0.0f);
    EXPECT_FLOAT_EQ(t2, -1.0f);
}

TEST(KtPointTest, ClosestPointsJoinPerpendicularToBothLines) {
    // The segment between the closest points is perpendicular to both
    // directions, whatever their lengths.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    for (int n = 0; n < 200; ++n) {
        const KtPoint p1(u(rng), u(rng), u(rng)), d1(u(rng), u(rng), u(rng));
        const KtPoint p2(u(rng), u(rng), u(rng)), d2(u(rng), u(rng), u(rng));
        const KtPoint cr(d1.y * d2.z - d1.z * d2.y, d1.z * d2.x - d1.x * d2.z,
                         d1.x * d2.y - d1.y * d2.x);
        if (cr.length() < 0.5f * d1.length() * d2.length()) {
            continue; // too close to parallel for a float comparison
        }
        float t1, t2;
        KtLineClosestParams(p1, d1, p2, d2, t1, t2);
        const KtPoint c1 = add(p1, scaled(d1, t1));
        const KtPoint c2 = add(p2, scaled(d2, t2));
        const KtPoint gap(c2.x - c1.x, c2.y - c1.y, c2.z - c1.z);
        EXPECT_NEAR(dot(gap, d1), 0.0f, 1e-3f * d1.length() * (1 + gap.length()));
        EXPECT_NEAR(dot(gap, d2), 0.0f, 1e-3f * d2.length() * (1 + gap.length()));
    }
}

TEST(KtPointTest, NearestPointOfTwoCrossingLines) {
    const KtPoint dirs[2] = {KtPoint(0, 1, 0), KtPoint(1, 0, 0)};
    const KtPoint pts[2] = {KtPoint(1, 0, 0), KtPoint(0, 1, 0)};
    KtPoint out;
    KtNearestPointToLines(out, dirs, pts, 2);
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.y, 1.0f, 1e-6f);
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);

    KtArray<KtPoint> dirArray, ptArray;
    dirArray.resize(2);
    ptArray.resize(2);
    for (int i = 0; i < 2; ++i) {
        dirArray[i] = dirs[i];
        ptArray[i] = pts[i];
    }
    KtPoint fromArrays;
    KtNearestPointToLines(fromArrays, dirArray, ptArray, 2);
    EXPECT_EQ(fromArrays.x, out.x);
    EXPECT_EQ(fromArrays.y, out.y);
}

TEST(KtPointTest, NearestPointOfLinesThroughOnePointIsThatPoint) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n = 0; n < 50; ++n) {
        const KtPoint centre(5 * u(rng), 5 * u(rng), 5 * u(rng));
        KtPoint dirs[4], pts[4];
        for (int i = 0; i < 4; ++i) {
            dirs[i] = unit(KtPoint(u(rng), u(rng), u(rng) + 2.0f * (i - 1.5f)));
            // Each line is given by some other point on it.
            pts[i] = add(centre, scaled(dirs[i], 3 * u(rng)));
        }
        KtPoint out;
        KtNearestPointToLines(out, dirs, pts, 4);
        EXPECT_NEAR(out.x, centre.x, 2e-3f);
        EXPECT_NEAR(out.y, centre.y, 2e-3f);
        EXPECT_NEAR(out.z, centre.z, 2e-3f);
    }
}

TEST(KtPointTest, AxisNames) {
    const struct {
        int axis;
        const char* name;
    } cases[] = {{0, "XAxis"}, {1, "YAxis"}, {2, "ZAxis"}, {3, "ZAxis"}, {-1, "ZAxis"}};
    for (const auto& c : cases) {
        std::ostringstream out;
        EXPECT_EQ(&KtWriteAxisName(out, c.axis), &out);
        EXPECT_EQ(out.str(), c.name) << c.axis;
    }
}

TEST(KtPointTest, NumberWritersSetTheirFormatAndRestoreTheStream) {
    std::ostringstream out;
    out.precision(3);
    out.setf(std::ios_base::showpos);
    const std::ios_base::fmtflags flags = out.flags();

    KtWriteFloat(out, 0.1f);
    out << '|';
    KtWriteFloatFixed(out, 2, 1.0f / 3.0f);
    out << '|';
    KtWriteDoubleFixed(out, 4, 2.5);
    out << '|' << 1.23456;
    EXPECT_EQ(out.str(), "+0.100000001|+0.33|+2.5000|+1.23");
    EXPECT_EQ(out.precision(), 3);
    EXPECT_EQ(out.flags(), flags);

    // A stream already in fixed notation gets general notation from KtWriteFloat.
    std::ostringstream fixedOut;
    fixedOut << std::fixed;
    KtWriteFloat(fixedOut, 1e-5f);
    EXPECT_EQ(fixedOut.str(), "9.99999975e-06");
    EXPECT_TRUE(fixedOut.flags() & std::ios_base::fixed);

    // So does a stream in scientific notation, with 9 significant digits.
    std::ostringstream scientificOut;
    scientificOut << std::scientific;
    KtWriteFloat(scientificOut, 0.1f);
    EXPECT_EQ(scientificOut.str(), "0.100000001");
    EXPECT_TRUE(scientificOut.flags() & std::ios_base::scientific);
}

TEST(KtPointTest, WrittenFloatsReadBackUnchanged) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<unsigned> bits;
    for (int n = 0; n < 2000; ++n) {
        const unsigned b = bits(rng);
        float value;
        static_assert(sizeof value == sizeof b, "32-bit float");
        std::memcpy(&value, &b, sizeof value);
        if (!std::isfinite(value)) {
            continue;
        }
        std::ostringstream out;
        KtWriteFloat(out, value);
        std::istringstream in(out.str());
        double read = 0;
        in >> read;
        EXPECT_EQ(static_cast<float>(read), value) << out.str();
    }
}

} // namespace
