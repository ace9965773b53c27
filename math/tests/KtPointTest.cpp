// Tests of the point types' arithmetic, line helpers and number printing.
#include "math/KtPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace {

KtPoint unit(const KtPoint& a) {
    // The argument must not have zero length, as its reciprocal is taken.
    return a * (1.0f / a.length());
}

// One row a pair of points and a factor with what every operation gives; the values are exact
// in single precision except where a row says otherwise.
struct ArithmeticCase {
    const char* name;
    KtPoint a, b;
    float factor;
    KtPoint sum, difference, scaled, cross;
    float dot;
};

// The comparison is exact, with no tolerance, but 0 and -0 count as equal. The zeros row needs
// that, since -2 * 0 is -0.
void expectSame(const KtPoint& got, const KtPoint& want, const char* what, const char* name) {
    EXPECT_EQ(got.x, want.x) << what << " x, " << name;
    EXPECT_EQ(got.y, want.y) << what << " y, " << name;
    EXPECT_EQ(got.z, want.z) << what << " z, " << name;
}

TEST(KtPointTest, ArithmeticWorksComponentwiseInSinglePrecision) {
    // clang-format off
    const ArithmeticCase cases[] = {
        // name             a               b            factor  a + b           a - b
        //                  a * factor      a x b        a . b
        {"axes",            {1, 0, 0},      {0, 1, 0},   2,      {1, 1, 0},      {1, -1, 0},
                            {2, 0, 0},      {0, 0, 1},   0},
        {"axes reversed",   {0, 1, 0},      {1, 0, 0},   -1,     {1, 1, 0},      {-1, 1, 0},
                            {0, -1, 0},     {0, 0, -1},  0},
        {"general",         {1, 2, 3},      {4, -5, 6},  0.5f,   {5, -3, 9},     {-3, 7, -3},
                            {0.5f, 1, 1.5f}, {27, 6, -13}, 12},
        {"zeros",           {-2, 7, 0.25f}, {0, 0, 0},   0,      {-2, 7, 0.25f}, {-2, 7, 0.25f},
                            {0, 0, 0},      {0, 0, 0},   0},
        // Near 1e8 floats lie 8 apart: each partial sum of the dot product rounds back to 1e8,
        // where a sum in double precision would give 100000008.
        {"rounding",        {1e8f, 4, 4},   {1, 1, 1},   3,      {1e8f, 5, 5},   {1e8f, 3, 3},
                            {3e8f, 12, 12}, {0, -1e8f, 1e8f}, 1e8f},
    };
    // clang-format on
    for (const ArithmeticCase& c : cases) {
        expectSame(c.a + c.b, c.sum, "sum", c.name);
        expectSame(c.a - c.b, c.difference, "difference", c.name);
        expectSame(c.a * c.factor, c.scaled, "scaled", c.name);
        // In the general row the cross product is (2*6 + 3*5, 3*4 - 1*6, -1*5 - 2*4) = (27, 6,
        // -13). In the rounding row 4 - 1e8 lies midway between two floats and rounds to -1e8.
        expectSame(KtCrossProduct(c.a, c.b), c.cross, "cross", c.name);
        EXPECT_EQ(c.a.dot(c.b), c.dot) << c.name;
        EXPECT_EQ(c.b.dot(c.a), c.dot) << c.name;
        KtPoint p = c.a;
        // The operator must return p itself rather than a copy, which the address comparison
        // checks.
        KtPoint& same = (p += c.b);
        EXPECT_EQ(&same, &p) << c.name;
        expectSame(p, c.sum, "+=", c.name);
        // The += above changed p, so it is reset before -= is tried.
        p = c.a;
        expectSame(p -= c.b, c.difference, "-=", c.name);
    }
}

TEST(KtPointTest, LengthIsEuclidean) {
    // 9 + 16 + 144 = 169, whose root is 13. The next check also relies on a default point being
    // the origin.
    EXPECT_FLOAT_EQ(KtPoint(3, 4, 12).length(), 13.0f);
    EXPECT_FLOAT_EQ(KtPoint().length(), 0.0f);
}

TEST(KtPointTest, ClosestParamsOfSkewLines) {
    // Starting from 7, a value neither result has, makes an output that was never written fail.
    float t1 = 7, t2 = 7;
    // The points are (t1, 0, 0) and (0, 1, 1 + t2), with squared distance t1^2 + 1 + (1 + t2)^2.
    // That is smallest at t1 = 0 and t2 = -1.
    KtLineClosestParams(KtPoint(0, 0, 0), KtPoint(1, 0, 0), KtPoint(0, 1, 1), KtPoint(0, 0, 1), t1,
                        t2);
    EXPECT_FLOAT_EQ(t1, 0.0f);
    EXPECT_FLOAT_EQ(t2, -1.0f);
}

TEST(KtPointTest, ClosestPointsJoinPerpendicularToBothLines) {
    // The segment between the closest points is perpendicular to both
    // directions, whatever their lengths.
    std::mt19937 rng(11);
    // The fixed seed makes a failing case repeatable.
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    for (int n = 0; n < 200; ++n) {
        const KtPoint p1(u(rng), u(rng), u(rng)), d1(u(rng), u(rng), u(rng));
        const KtPoint p2(u(rng), u(rng), u(rng)), d2(u(rng), u(rng), u(rng));
        const KtPoint cr(d1.y * d2.z - d1.z * d2.y, d1.z * d2.x - d1.x * d2.z,
                         d1.x * d2.y - d1.y * d2.x);
        // The cross product's length is |d1| |d2| times the sine of the angle between the lines,
        // so pairs less than 30 degrees from parallel are skipped.
        if (cr.length() < 0.5f * d1.length() * d2.length()) {
            continue; // too close to parallel for a float comparison
        }
        float t1, t2;
        KtLineClosestParams(p1, d1, p2, d2, t1, t2);
        // The directions are not normalized, so t1 and t2 count in multiples of each direction's
        // own length.
        const KtPoint c1 = p1 + d1 * t1;
        const KtPoint c2 = p2 + d2 * t2;
        const KtPoint gap(c2.x - c1.x, c2.y - c1.y, c2.z - c1.z);
        // The dot product grows with both lengths, so the tolerance does too. The added 1 keeps it
        // from vanishing when the lines nearly meet.
        EXPECT_NEAR(gap.dot(d1), 0.0f, 1e-3f * d1.length() * (1 + gap.length()));
        EXPECT_NEAR(gap.dot(d2), 0.0f, 1e-3f * d2.length() * (1 + gap.length()));
    }
}

TEST(KtPointTest, NearestPointOfTwoCrossingLines) {
    // The lines are x = 1 and y = 1 in the plane z = 0, given by unit directions and one point
    // each. They cross at (1, 1, 0).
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
    // Both overloads get the same numbers, so their results are expected to match exactly.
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
            // The added term is -3, -1, 1 and 3 for the four lines, which puts each z component in
            // its own band, such as -4 to -2 for the first, and spreads the directions before they
            // are normalized.
            dirs[i] = unit(KtPoint(u(rng), u(rng), u(rng) + 2.0f * (i - 1.5f)));
            // Each line is given by some other point on it.
            pts[i] = centre + dirs[i] * (3 * u(rng));
        }
        // All four lines pass through centre, so its distance to each is zero and no other point
        // can do better.
        KtPoint out;
        KtNearestPointToLines(out, dirs, pts, 4);
        EXPECT_NEAR(out.x, centre.x, 2e-3f);
        EXPECT_NEAR(out.y, centre.y, 2e-3f);
        EXPECT_NEAR(out.z, centre.z, 2e-3f);
    }
}

TEST(KtPointTest, AxisNames) {
    // Only 0 and 1 select x and y; any other number here, including -1, gives the z name.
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
    // The precision and the plus sign are settings the writers do not share, so a format left
    // behind by one of them would show in the later output.
    out.precision(3);
    out.setf(std::ios_base::showpos);
    const std::ios_base::fmtflags flags = out.flags();

    KtWriteFloat(out, 0.1f);
    out << '|';
    KtWriteFloatFixed(out, 2, 1.0f / 3.0f);
    out << '|';
    KtWriteDoubleFixed(out, 4, 2.5);
    out << '|' << 1.23456;
    // The plus sign survives in every number, while the digits follow each writer: nine
    // significant, then two and four decimals. The final 1.23 is the stream's own precision of 3
    // back in force.
    EXPECT_EQ(out.str(), "+0.100000001|+0.33|+2.5000|+1.23");
    EXPECT_EQ(out.precision(), 3);
    EXPECT_EQ(out.flags(), flags);

    // A stream already in fixed notation gets general notation from KtWriteFloat.
    std::ostringstream fixedOut;
    // Had fixed notation stayed on, so small a number would have lost most of its digits to
    // leading zeros.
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
    // The default range covers every unsigned value, so the bit patterns include negative, very
    // small and very large floats.
    std::uniform_int_distribution<unsigned> bits;
    for (int n = 0; n < 2000; ++n) {
        const unsigned b = bits(rng);
        float value;
        static_assert(sizeof value == sizeof b, "32-bit float");
        std::memcpy(&value, &b, sizeof value);
        // Infinities and NaN are left out because their text does not read back as a number
        // through a stream.
        if (!std::isfinite(value)) {
            continue;
        }
        std::ostringstream out;
        KtWriteFloat(out, value);
        std::istringstream in(out.str());
        // Reading into a double keeps the smallest floats within the normal range. Nine
        // significant digits are enough to pick out one float, so the cast returns the original
        // value.
        double read = 0;
        in >> read;
        EXPECT_EQ(static_cast<float>(read), value) << out.str();
    }
}

} // namespace

TEST(KtPointTest, EqualityIsExactComponentByComponent) {
    const KtPoint p(1.0f, -2.0f, 0.5f);
    EXPECT_TRUE(p == KtPoint(1.0f, -2.0f, 0.5f));
    EXPECT_FALSE(p != KtPoint(1.0f, -2.0f, 0.5f));
    // nextafter gives the closest float above 1, so even the smallest possible difference makes
    // the points unequal.
    EXPECT_FALSE(p == KtPoint(std::nextafter(1.0f, 2.0f), -2.0f, 0.5f));
    EXPECT_FALSE(p == KtPoint(1.0f, -2.0f, -0.5f));
    EXPECT_FALSE(p == KtPoint(1.0f, 2.0f, 0.5f));
    // Zero and negative zero differ in their bits but compare equal, so equality cannot be a
    // comparison of raw memory.
    EXPECT_TRUE(KtPoint(0.0f, 0.0f, 0.0f) == KtPoint(-0.0f, 0.0f, 0.0f));
    const float nan = std::nanf("");
    // NaN is unequal to itself, so a point holding one does not equal even a point built from the
    // same values.
    EXPECT_FALSE(KtPoint(nan, 0, 0) == KtPoint(nan, 0, 0));
}
