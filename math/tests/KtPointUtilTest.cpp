// Tests of the point helpers: in-place transforms, comparison, printing,
// extents, cross product, normals, perpendiculars, centroids and smoothing.
#include "math/KtPointUtil.h"

#include "math/KtCoordSystem.h"
#include "math/KtRotation.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>

namespace {

using mathtest::expectPointNear;

// The element type is fixed to KtPoint so that nested braces such as {{0, 0, 0}, {4, 0, 0}} can
// build the points; a template could not deduce the type from them.
KtArray<KtPoint> pointArray(std::initializer_list<KtPoint> points) {
    return mathtest::arrayOf(points);
}

TEST(KtPointTransform, InPlaceRotationsUseRowAndColumnConventions) {
    // Rows are the images of the axes: X goes to Y, Y to -X (a quarter turn about Z).
    const KtMatrix3 m(0, 1, 0, -1, 0, 0, 0, 0, 1);
    KtPoint p(1, 2, 3);
    // The point multiplies from the left as a row: 1 * (0, 1, 0) + 2 * (-1, 0, 0) + 3 * (0, 0, 1)
    // = (-2, 1, 3). The old x must survive until y is formed, since a y taken from the new x would
    // be -2 instead of 1.
    p *= m;
    expectPointNear(KtPoint(-2, 1, 3), p, 0);
    KtPoint q(1, 2, 3);
    // Here the point is a column, so each component is a matrix row times the point: (2, -1, 3).
    // For a rotation this is the opposite turn, which lets one matrix serve both directions.
    q.leftMultiply(m);
    expectPointNear(KtPoint(2, -1, 3), q, 0);
    // Turning by M and back by its transpose restores the point.
    p.leftMultiply(m);
    expectPointNear(KtPoint(1, 2, 3), p, 0);
}

TEST(KtPointTransform, InPlaceCoordSystemTransformsDivideByW) {
    // The expected values need a default-constructed system to be the identity, as the test sets
    // just the translation and w. Elements 12 to 14 hold the translation for row vectors: x = (1 +
    // 10) / 2 = 5.5.
    KtCoordSystem cs;
    cs.m[12] = 10;
    cs.m[13] = 20;
    cs.m[14] = 30;
    cs.m[15] = 2;
    KtPoint p(1, 2, 3);
    p *= cs;
    expectPointNear(KtPoint(5.5f, 11, 16.5f), p, 1e-6f);

    // In the column form the translation sits at the end of each row, at elements 3, 7 and 11: x =
    // (1 + 4) / 2 = 2.5. Mixing up the two layouts would leave the translation out and feed it
    // into w.
    KtCoordSystem col;
    col.m[3] = 4;
    col.m[7] = 6;
    col.m[11] = 8;
    col.m[15] = 2;
    KtPoint q(1, 2, 3);
    q.transformColumn(col);
    expectPointNear(KtPoint(2.5f, 4, 5.5f), q, 1e-6f);
}

TEST(KtPointsEqual, ComparesEachComponentWithinTolerance) {
    // The cases bracket the tolerance between 0.00009 and 0.0002 without naming the exact limit,
    // where float rounding would decide. Each unequal case moves a single component, so a
    // comparison that skipped one axis would be caught.
    struct Case {
        KtPoint a, b;
        bool equal;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, true},        {{1, 2, 3}, {1.00009f, 1.99991f, 3.00009f}, true},
        {{1, 2, 3}, {1.0002f, 2, 3}, false}, {{1, 2, 3}, {1, 2.0002f, 3}, false},
        {{1, 2, 3}, {1, 2, 2.9998f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.equal, KtPointsEqual(c.a, c.b)) << c.a << " vs " << c.b;
        // Swapping the operands checks that the result does not depend on their order.
        EXPECT_EQ(c.equal, KtPointsEqual(c.b, c.a));
    }
}

TEST(KtPointPrint, WritesBracketsAndTwoBlanksBetweenComponents) {
    std::ostringstream out;
    out << KtPoint(1, -2.5f, 0.125f);
    EXPECT_EQ("[ 1  -2.5  0.125 ]", out.str());
    // The components follow the format flags and precision of the caller's stream, so the printer
    // must not force its own.
    std::ostringstream fixed;
    fixed.setf(std::ios::fixed);
    fixed.precision(2);
    fixed << KtPoint(1, 2, 3);
    EXPECT_EQ("[ 1.00  2.00  3.00 ]", fixed.str());
}

TEST(KtPointArrayExtent, EmptyArrayLeavesInitialExtremes) {
    // These start uninitialised on purpose: the function has to write all six even when there are
    // no points.
    float x0, x1, y0, y1, z0, z1;
    // With no points each minimum stays above its maximum. A caller can recognise the empty box by
    // that, and merging it with another box by min and max gives the other box unchanged.
    KtPointArrayExtent(KtArray<KtPoint>(), x0, x1, y0, y1, z0, z1);
    EXPECT_EQ(FLT_MAX, x0);
    EXPECT_EQ(-FLT_MAX, x1);
    EXPECT_EQ(FLT_MAX, y0);
    EXPECT_EQ(-FLT_MAX, y1);
    EXPECT_EQ(FLT_MAX, z0);
    EXPECT_EQ(-FLT_MAX, z1);
}

TEST(KtPointArrayExtent, MatchesComponentwiseMinimaAndMaxima) {
    mathtest::Random rnd(11);
    for (int trial = 0; trial < 200; ++trial) {
        // The sizes run from 1 to 17. A single point matters because it must set both the minimum
        // and the maximum of each axis.
        const int n = 1 + trial % 17;
        KtArray<KtPoint> points;
        points.resize(n);
        // Minimum and maximum alternate, so axis k uses entries 2k and 2k + 1, in the order of the
        // function's output arguments.
        float ref[6] = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
        for (int i = 0; i < n; ++i) {
            points[i] = rnd.point(100);
            const float c[3] = {points[i].x, points[i].y, points[i].z};
            for (int k = 0; k < 3; ++k) {
                ref[2 * k] = std::min(ref[2 * k], c[k]);
                ref[2 * k + 1] = std::max(ref[2 * k + 1], c[k]);
            }
        }
        float got[6];
        KtPointArrayExtent(points, got[0], got[1], got[2], got[3], got[4], got[5]);
        // Exact equality is right here, since an extent is one of the input values and involves no
        // arithmetic.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(ref[k], got[k]) << "trial " << trial << " bound " << k;
    }
}

TEST(KtCrossProduct, IsOrthogonalWithLagrangeLength) {
    mathtest::Random rnd(5);
    for (int trial = 0; trial < 500; ++trial) {
        const KtPoint a = rnd.point(10), b = rnd.point(10);
        const KtPoint c = KtCrossProduct(a, b);
        // The products are summed in double so that the rounding of the reference stays far below
        // the float error of the function.
        const double ab = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
        const double aa = double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z;
        const double bb = double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z;
        const double cc = double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z;
        EXPECT_NEAR(0.0, double(c.x) * a.x + double(c.y) * a.y + double(c.z) * a.z, 1e-3);
        EXPECT_NEAR(0.0, double(c.x) * b.x + double(c.y) * b.y + double(c.z) * b.z, 1e-3);
        // This is |a x b|^2 = |a|^2 |b|^2 - (a.b)^2. The tolerance grows with the size of the
        // products, and the added 1 keeps it usable for short vectors. The three checks also hold
        // for -c, which is why the handedness is tested separately below.
        EXPECT_NEAR(aa * bb - ab * ab, cc, 1e-3 * (1 + aa * bb));
    }
    // Right-handed: X x Y = Z.
    expectPointNear(KtPoint(0, 0, 1), KtCrossProduct(KtPoint(1, 0, 0), KtPoint(0, 1, 0)), 0);
}

TEST(KtTriangleNormal, UnitNormalOnCounterClockwiseSide) {
    expectPointNear(KtPoint(0, 0, 1),
                    KtTriangleNormal(KtPoint(0, 0, 0), KtPoint(1, 0, 0), KtPoint(0, 1, 0)), 0);
    // The same triangle listed in the opposite order gives the opposite normal, so the corner
    // order carries the side.
    expectPointNear(KtPoint(0, 0, -1),
                    KtTriangleNormal(KtPoint(0, 1, 0), KtPoint(1, 0, 0), KtPoint(0, 0, 0)), 0);
    // Coincident corners here and collinear ones below both give a zero cross product. The result
    // must then be the zero vector, as dividing by the length would yield NaN.
    expectPointNear(KtPoint(0, 0, 0),
                    KtTriangleNormal(KtPoint(2, 2, 2), KtPoint(2, 2, 2), KtPoint(2, 2, 2)), 0);
    expectPointNear(KtPoint(0, 0, 0),
                    KtTriangleNormal(KtPoint(0, 0, 0), KtPoint(1, 1, 1), KtPoint(2, 2, 2)), 0);

    // A triangle counter-clockwise in the XY plane, turned into a random
    // orientation: its normal is the turned Z axis.
    mathtest::Random rnd(7);
    for (int trial = 0; trial < 200; ++trial) {
        KtMatrix3 r;
        KtEulerToMatrix3(r, rnd.point(mathtest::kPi), mathtest::kOrders[trial % 6]);
        // The ranges put a at the lower left, b at the lower right and c above them. The corners
        // therefore run counter-clockwise in each draw and the triangle cannot degenerate.
        KtPoint a(rnd.uniform(-2, -1), rnd.uniform(-2, -1), 0);
        KtPoint b(rnd.uniform(1, 2), rnd.uniform(-2, -1), 0);
        KtPoint c(rnd.uniform(-1, 1), rnd.uniform(1, 2), 0);
        KtPoint z(0, 0, 1);
        a *= r;
        b *= r;
        c *= r;
        z *= r;
        expectPointNear(z, KtTriangleNormal(a, b, c), 1e-4f);
    }
}

TEST(KtPerpendicular, CrossesWithTheAxisAwayFromTheLargestComponent) {
    // A largest x is crossed with Z, a largest y with X and a largest z with Y. For (-3, 1, 2)
    // that gives v x Z = (y, -x, 0) = (1, 3, 0). The result is not normalised, so its length
    // follows that of v.
    struct Case {
        KtPoint v, expected;
    } cases[] = {
        {{1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, -1}},
        {{0, 0, 1}, {-1, 0, 0}}, {{-3, 1, 2}, {1, 3, 0}}, // x dominant: v x Z
        {{1, 1, 1}, {1, -1, 0}},                          // ties go to the first axis
        {{0, 2, 2}, {0, 2, -2}},                          // y ties z: v x X
    };
    for (const Case& c : cases)
        expectPointNear(c.expected, KtPerpendicular(c.v), 0);

    mathtest::Random rnd(3);
    for (int trial = 0; trial < 300; ++trial) {
        // For a unit vector the component along the chosen axis has a square of at most 1/2,
        // because the largest component is at least as big. The length of w is therefore at least
        // about 0.707, clear of the 0.5 bound.
        const KtPoint v = rnd.unitVector();
        const KtPoint w = KtPerpendicular(v);
        EXPECT_NEAR(0.0f, v.x * w.x + v.y * w.y + v.z * w.z, 1e-6f);
        // Crossing with the axis of the largest component keeps it well away from zero.
        EXPECT_GT(w.length(), 0.5f);
    }
}

TEST(KtWeightedCentroid, WeighsEachPoint) {
    const KtArray<KtPoint> points = pointArray({{0, 0, 0}, {4, 0, 0}, {0, 8, 2}});
    KtArray<float> weights;
    weights.resize(3);
    weights[0] = 1;
    weights[1] = 3;
    weights[2] = 0;
    // The weighted sum is divided by the sum of the weights, not by the number of points: 3 * 4 /
    // (1 + 3) = 3. The third point has weight 0 and must not pull the result.
    expectPointNear(KtPoint(3, 0, 0), KtWeightedCentroid(points, weights), 1e-6f);
    weights[2] = 4;
    expectPointNear(KtPoint(1.5f, 4, 1), KtWeightedCentroid(points, weights), 1e-6f);
}

TEST(KtWeightedCentroid, ZeroWeightSumGivesOriginInsteadOfNaN) {
    const KtArray<KtPoint> points = pointArray({{1, 2, 3}, {4, 5, 6}});
    KtArray<float> weights;
    weights.resize(2);
    weights[0] = 1;
    weights[1] = -1;
    // The weighted sum is (-3, -3, -3) while the weights cancel to 0, so a plain division would be
    // infinite.
    expectPointNear(KtPoint(0, 0, 0), KtWeightedCentroid(points, weights), 0);
    expectPointNear(KtPoint(0, 0, 0), KtWeightedCentroid(KtArray<KtPoint>(), KtArray<float>()), 0);
}

TEST(KtSmoothPolyline, ShortListsAndEvenlySpacedLinesStay) {
    // The kernel reaches two points to each side, so lists of up to four points have no point that
    // can be smoothed. The points lie on a bent line, where an unwanted change would show.
    for (int n = 0; n <= 4; ++n) {
        KtArray<KtPoint> points;
        points.resize(n);
        for (int i = 0; i < n; ++i)
            points[i] = KtPoint(float(i * i), float(3 - i), float(i % 2));
        const KtArray<KtPoint> before(points);
        KtSmoothPolyline(points);
        for (int i = 0; i < n; ++i)
            expectPointNear(before[i], points[i], 0);
    }
    KtArray<KtPoint> line;
    // The kernel weights add up to 8 / 8 and are symmetric, so points evenly spaced on a line
    // reproduce themselves up to rounding.
    line.resize(9);
    for (int i = 0; i < 9; ++i)
        line[i] = KtPoint(1 + 2.0f * i, -1.0f * i, 0.5f * i);
    const KtArray<KtPoint> before(line);
    KtSmoothPolyline(line);
    for (int i = 0; i < 9; ++i)
        expectPointNear(before[i], line[i], 1e-5f);
}

TEST(KtSmoothPolyline, UsesTheOriginalPointsForEveryNewPoint) {
    // A spike at index 2: with the kernel (-1, 4, 2, 4, -1) / 8 the spike
    // becomes 2 and its neighbour at index 3 becomes 4 (computed from the
    // original spike, not from its smoothed value).
    KtArray<KtPoint> points =
        pointArray({{0, 0, 0}, {1, 0, 0}, {2, 8, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
    KtSmoothPolyline(points);
    // The x values stay because they are evenly spaced, and the two points at each end are not
    // smoothed. An in-place pass that read the new value 2 at index 2 would give 4 * 2 / 8 = 1 at
    // index 3 instead of 4.
    const KtPoint expected[] = {{0, 0, 0}, {1, 0, 0}, {2, 2, 0}, {3, 4, 0}, {4, 0, 0}, {5, 0, 0}};
    for (int i = 0; i < 6; ++i)
        expectPointNear(expected[i], points[i], 1e-6f);

    // Random polylines against the kernel written out in double precision.
    mathtest::Random rnd(17);
    for (int trial = 0; trial < 100; ++trial) {
        // Lengths run from 5 to 14. At 5 only index 2 has two neighbours on both sides.
        const int n = 5 + trial % 10;
        KtArray<KtPoint> p;
        p.resize(n);
        for (int i = 0; i < n; ++i)
            p[i] = rnd.point(10);
        const KtArray<KtPoint> orig(p);
        KtSmoothPolyline(p);
        for (int k = 0; k < n; ++k) {
            KtPoint ref = orig[k];
            if (k >= 2 && k <= n - 3) {
                // The member pointer lets one formula serve x, y and z.
                auto kernel = [&](float KtPoint::*c) {
                    return float((-double(orig[k - 2].*c) + 4.0 * (orig[k - 1].*c) +
                                  2.0 * (orig[k].*c) + 4.0 * (orig[k + 1].*c) -
                                  double(orig[k + 2].*c)) /
                                 8.0);
                };
                ref = KtPoint(kernel(&KtPoint::x), kernel(&KtPoint::y), kernel(&KtPoint::z));
            }
            expectPointNear(ref, p[k], 1e-5f);
        }
    }
}

} // namespace
