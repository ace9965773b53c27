// Tests of point-array and polygon geometry, checked against plain arithmetic
// on fixed cases and on many random inputs from fixed seeds.
#include "math/KtGeometry.h"

#include "math/KtPointUtil.h"
#include "math/KtRotation.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

using mathtest::expectPointNear;
using mathtest::kPi;

// Lets a test pass a braced list of points straight to a function that takes a KtArray. poly2D
// does the same for 2D points.
KtArray<KtPoint> poly(std::initializer_list<KtPoint> points) {
    return mathtest::arrayOf(points);
}

KtArray<KtPoint2D> poly2D(std::initializer_list<KtPoint2D> points) {
    return mathtest::arrayOf(points);
}

// The products are taken in double so that the reference values built on this add little rounding
// of their own. The tolerances in the tests then mostly cover the float work of the tested
// functions.
double dot(const KtPoint& a, const KtPoint& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

KtPoint sub(const KtPoint& a, const KtPoint& b) {
    return KtPoint(a.x - b.x, a.y - b.y, a.z - b.z);
}

double dist(const KtPoint& a, const KtPoint& b) {
    return std::sqrt(dot(sub(a, b), sub(a, b)));
}

// Three random angles are combined in one fixed axis order, the first entry of kOrders. The tests
// that call this need some arbitrary orientation, not coverage of the orders.
KtMatrix3 randomRotation(mathtest::Random& rnd) {
    KtMatrix3 r;
    KtEulerToMatrix3(r, rnd.point(kPi), mathtest::kOrders[0]);
    return r;
}

// A star-shaped polygon around the origin in the XY plane, counter-clockwise,
// with radii in [rmin, 1].
std::vector<KtPoint> randomStar(mathtest::Random& rnd, int n, float rmin) {
    std::vector<KtPoint> v(n);
    for (int i = 0; i < n; ++i) {
        // Vertex i stays within its own sector of 2 * pi / n, between 10% and 90% of the way
        // through it, so angles grow strictly with i and neighbours are at least 0.2 sector apart.
        // For n = 4 a sector is 90 degrees and the gap between neighbours lies between 18 and 162
        // degrees.
        const float a = 2 * kPi * (i + rnd.uniform(0.1f, 0.9f)) / n;
        const float r = rnd.uniform(rmin, 1.0f);
        v[i] = KtPoint(r * std::cos(a), r * std::sin(a), 0);
    }
    return v;
}

// Signed area of a polygon in the XY plane (shoelace, double precision).
double shoelace(const std::vector<KtPoint>& v) {
    // Sums the cross products of neighbouring vertices; the modulo closes the outline from the
    // last vertex to the first. The triangle (0,0), (1,0), (0,1) sums to 1 and gives 0.5, and the
    // reverse order gives -0.5. z is ignored, and an empty vector gives 0 because the loop, and
    // with it the modulo by zero, is never entered.
    double s = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const KtPoint& a = v[i];
        const KtPoint& b = v[(i + 1) % v.size()];
        s += double(a.x) * b.y - double(b.x) * a.y;
    }
    return s / 2;
}

KtArray<KtPoint> toArray(const std::vector<KtPoint>& v) {
    KtArray<KtPoint> a;
    a.resize(int(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a[int(i)] = v[i];
    return a;
}

// ---------------------------------------------------------------- normals

TEST(KtPolygonNormal, FollowsTheWindingOrder) {
    // The tolerance of 0 asks for exact components. The second outline is the first one walked
    // backwards, which must flip the sign.
    expectPointNear(KtPoint(0, 0, 1), KtPolygonNormal(poly({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})), 0);
    expectPointNear(KtPoint(0, 0, -1), KtPolygonNormal(poly({{0, 1, 0}, {1, 0, 0}, {0, 0, 0}})), 0);
    // One or two points span no plane. The result is then the zero vector rather than a unit
    // vector, so a caller that divides by its length or uses it as an axis has to expect that.
    expectPointNear(KtPoint(0, 0, 0), KtPolygonNormal(poly({{0, 0, 0}, {1, 0, 0}})), 0);
    expectPointNear(KtPoint(0, 0, 0), KtPolygonNormal(poly({{3, 3, 3}})), 0);
    // A concave outline: the turn of the whole outline counts, not of one corner.
    expectPointNear(KtPoint(0, 0, 1),
                    KtPolygonNormal(poly({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}})),
                    1e-6f);
}

TEST(KtPolygonNormal, IsTheTurnedAxisForTurnedPolygons) {
    mathtest::Random rnd(21);
    for (int trial = 0; trial < 200; ++trial) {
        const KtMatrix3 r = randomRotation(rnd);
        const KtPoint shift = rnd.point(50);
        // Outlines have 3 to 14 vertices, and the lower radius limit of 0.3 lets them have inward
        // corners. The normal therefore has to come from the outline as a whole.
        std::vector<KtPoint> v = randomStar(rnd, 3 + trial % 12, 0.3f);
        for (KtPoint& p : v) {
            p *= r;
            p = KtPoint(p.x + shift.x, p.y + shift.y, p.z + shift.z);
        }
        // The flat star has +Z as its normal, so after the turn the expected normal is +Z put
        // through the same matrix. The shift is left out here because moving a polygon must not
        // change its normal.
        KtPoint z(0, 0, 1);
        z *= r;
        expectPointNear(z, KtPolygonNormal(toArray(v)), 2e-3f);
    }
}

// ------------------------------------------------------- point in polygon

TEST(KtPointInPolygon2D, EvenOddRuleWithLeftAndBottomEdgesInside) {
    // Points on the left and bottom edges count as inside, points on the right and top edges as
    // outside. Two squares that share an edge therefore never both claim a point on it.
    const KtArray<KtPoint2D> square = poly2D({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // A "U": the notch between x = 1 and x = 2 above y = 1 is outside.
    const KtArray<KtPoint2D> u =
        poly2D({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
    // Inside means an odd number of outline crossings on the way out. Going right from (1.5, 2) in
    // the U, the sides at x = 2 and x = 3 are crossed, two in all, so it is outside. From (0.5, 2)
    // the sides at x = 1, 2 and 3 give three crossings, so it is inside.
    struct Case {
        const KtArray<KtPoint2D>* polygon;
        float x, y;
        bool inside;
    } cases[] = {
        {&square, 0.5f, 0.5f, true},   {&square, 0.0f, 0.5f, true},  {&square, 1.0f, 0.5f, false},
        {&square, 0.5f, 0.0f, true},   {&square, 0.5f, 1.0f, false}, {&square, 1.5f, 0.5f, false},
        {&square, -0.1f, 0.5f, false}, {&u, 1.5f, 2.0f, false},      {&u, 0.5f, 2.0f, true},
        {&u, 2.5f, 2.0f, true},        {&u, 1.5f, 0.5f, true},       {&u, 4.0f, 2.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, KtPointInPolygon2D(*c.polygon, c.x, c.y)) << c.x << ", " << c.y;
    // A polygon without vertices contains no point, and the call must cope with an empty array.
    EXPECT_FALSE(KtPointInPolygon2D(KtArray<KtPoint2D>(), 0, 0));
}

// The reference uses a different method from crossing counts: a point is inside a convex
// counter-clockwise polygon exactly when it lies to the left of every edge. Points on a circle at
// growing angles guarantee both the convexity and the winding this relies on.
TEST(KtPointInPolygon2D, AgreesWithHalfPlaneTestsOnConvexPolygons) {
    mathtest::Random rnd(8);
    for (int trial = 0; trial < 100; ++trial) {
        // A convex polygon: points on a circle at sorted angles.
        const int n = 3 + trial % 8;
        KtArray<KtPoint2D> polygon;
        polygon.resize(n);
        for (int i = 0; i < n; ++i) {
            const float a = 2 * kPi * (i + rnd.uniform(0.1f, 0.9f)) / n;
            polygon[i] = KtPoint2D(std::cos(a), std::sin(a));
        }
        for (int k = 0; k < 50; ++k) {
            const float x = rnd.uniform(-1.1f, 1.1f), y = rnd.uniform(-1.1f, 1.1f);
            bool inside = true;
            double nearest = 1e30;
            for (int i = 0; i < n; ++i) {
                const KtPoint2D& a = polygon[i];
                const KtPoint2D& b = polygon[(i + 1) % n];
                const double ex = b.x - a.x, ey = b.y - a.y;
                // Cross product of the edge with the vector from its start to the point, divided
                // by the edge length. This is the signed distance from the edge's line, positive
                // on the left. For the edge (0,0) to (2,0) and the point (1,3) it is 2 * 3 / 2 =
                // 3.
                const double side = (ex * (y - a.y) - ey * (x - a.x)) / std::hypot(ex, ey);
                inside = inside && side > 0;
                nearest = std::min(nearest, std::fabs(side));
            }
            // Near an edge, rounding alone may decide the answer, and the two methods may round
            // differently. The distance is measured to the whole line of an edge, so a few points
            // that are far from the polygon but close to such a line are skipped too.
            if (nearest < 1e-4)
                continue; // too close to an edge to call
            EXPECT_EQ(inside, KtPointInPolygon2D(polygon, x, y)) << x << ", " << y;
        }
    }
}

// -------------------------------------------------------- bounds and boxes

TEST(KtPointArrayBounds, StartsFromTheFirstPoint) {
    // The six outputs are ordered min x, max x, min y, max y, min z, max z. With a single point
    // each pair must hold the same value. The y of -2 shows why the search has to start from a
    // point: a maximum started at 0 would stay 0.
    float b[6];
    KtPointArrayBounds(b[0], b[1], b[2], b[3], b[4], b[5], poly({{1, -2, 3}}));
    const float single[6] = {1, 1, -2, -2, 3, 3};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(single[k], b[k]);

    mathtest::Random rnd(4);
    for (int trial = 0; trial < 100; ++trial) {
        KtArray<KtPoint> points;
        points.resize(1 + trial % 20);
        // The reference starts from reversed extremes, so the first point replaces all six values.
        // The comparison below can be exact because bounds are copies of input coordinates, with
        // no arithmetic on them.
        float ref[6] = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
        for (int i = 0; i < points.count(); ++i) {
            points[i] = rnd.point(1000);
            const float c[3] = {points[i].x, points[i].y, points[i].z};
            for (int k = 0; k < 3; ++k) {
                ref[2 * k] = std::min(ref[2 * k], c[k]);
                ref[2 * k + 1] = std::max(ref[2 * k + 1], c[k]);
            }
        }
        KtPointArrayBounds(b[0], b[1], b[2], b[3], b[4], b[5], points);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(ref[k], b[k]);
    }
}

TEST(KtBoxCorners, XFastestThenYThenZWithoutResizing) {
    KtArray<KtPoint> corners;
    // The array is larger than the eight corners and filled with a marker, to show that the
    // function writes into existing slots and neither grows nor shrinks the array. A caller has to
    // provide at least eight slots beforehand.
    corners.resize(10, KtPoint(9, 9, 9));
    KtBoxCorners(corners, 0, 0, 0, 1, 2, 3);
    // The bits of the index choose the coordinates: bit 0 picks max x, bit 1 max y, bit 2 max z.
    // Index 5 is binary 101, which gives (1, 0, 3).
    const KtPoint expected[8] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0},
                                 {0, 0, 3}, {1, 0, 3}, {0, 2, 3}, {1, 2, 3}};
    ASSERT_EQ(10, corners.count());
    for (int k = 0; k < 8; ++k)
        expectPointNear(expected[k], corners[k], 0);
    expectPointNear(KtPoint(9, 9, 9), corners[8], 0);
}

TEST(KtTriangleHasArea, FalseForCollinearOrCoincidentPoints) {
    struct Case {
        KtPoint a, b, c;
        bool area;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, false},
        {{1, 2, 3}, {1, 2, 3}, {4, 5, 6}, false},       {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, false},
        {{0, 0, 0}, {1, 0, 0}, {0.5f, 1e-3f, 0}, true},
    };
    // The fourth point (7, 7, 7) lies off the lines of the collinear cases. It checks that just
    // the first three entries are looked at; if it took part, those cases would appear to have
    // area.
    for (const Case& c : cases)
        EXPECT_EQ(c.area, KtTriangleHasArea(poly({c.a, c.b, c.c, {7, 7, 7}})));
}

// ---------------------------------------------------------- nearest points

TEST(KtClosestPointOnSegment, ClampsToTheEndPoints) {
    // The projection of p along the segment is clamped to the range 0 to 1. For p.x = -3 it is -6
    // / 4 = -1.5 and becomes 0, the start; for p.x = 7 it is 14 / 4 = 3.5 and becomes 1, the end.
    // These values are exact in float, hence the tolerance of 0.
    const KtPoint a(0, 0, 0), b(2, 0, 0);
    struct Case {
        KtPoint p, expected;
    } cases[] = {
        {{1, 5, 0}, {1, 0, 0}},
        {{-3, 1, 1}, {0, 0, 0}},
        {{7, -1, 2}, {2, 0, 0}},
        {{2, 3, 0}, {2, 0, 0}},
    };
    for (const Case& c : cases)
        expectPointNear(c.expected, KtClosestPointOnSegment(a, b, c.p), 0);
    // A zero-length segment gives its start for any p.
    mathtest::Random rnd(2);
    for (int i = 0; i < 10; ++i)
        expectPointNear(KtPoint(1, 2, 3),
                        KtClosestPointOnSegment(KtPoint(1, 2, 3), KtPoint(1, 2, 3), rnd.point(5)),
                        0);

    // The 2D variant follows the same rules. On the segment from (0,0) to (0,4), the point (3,1)
    // projects to 0.25 of the length, giving (0,1), while (3,9) projects to 2.25 and is clamped to
    // the end. A zero-length segment returns its start without dividing by its length.
    const KtPoint2D c =
        KtClosestPointOnSegment2D(KtPoint2D(0, 0), KtPoint2D(0, 4), KtPoint2D(3, 1));
    EXPECT_EQ(0, c.x);
    EXPECT_EQ(1, c.y);
    const KtPoint2D d =
        KtClosestPointOnSegment2D(KtPoint2D(0, 0), KtPoint2D(0, 4), KtPoint2D(3, 9));
    EXPECT_EQ(4, d.y);
    const KtPoint2D e =
        KtClosestPointOnSegment2D(KtPoint2D(1, 1), KtPoint2D(1, 1), KtPoint2D(3, 9));
    EXPECT_EQ(1, e.x);
    EXPECT_EQ(1, e.y);
}

// Compares the result with 51 evenly spaced points along the segment, both ends included. None may
// be closer to p than the returned point, apart from 1e-4 for float rounding.
TEST(KtClosestPointOnSegment, NoSampledSegmentPointIsNearer) {
    mathtest::Random rnd(12);
    for (int trial = 0; trial < 300; ++trial) {
        const KtPoint a = rnd.point(5), b = rnd.point(5), p = rnd.point(8);
        const KtPoint c = KtClosestPointOnSegment(a, b, p);
        const double best = dist(c, p);
        for (int k = 0; k <= 50; ++k) {
            const float s = k / 50.0f;
            const KtPoint q(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z));
            EXPECT_LE(best, dist(q, p) + 1e-4);
        }
    }
}

TEST(KtNearestPointOnPolygon, ProjectsInsideAndFallsBackToEdges) {
    // The polygon is split as a fan from vertex 0 into (0, 1, 2) and (0, 2, 3), which meet along
    // the diagonal x = y. The point (0.5, 1.5) lies above that diagonal and so belongs to the
    // second triangle, while (1.5, 0.5) belongs to the first.
    const KtArray<KtPoint> square = poly({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    float signedDistance = 0;
    int tri[3] = {-1, -1, -1};
    // Above the second fan triangle (0, 2, 3).
    expectPointNear(KtPoint(0.5f, 1.5f, 0),
                    KtNearestPointOnPolygon(square, KtPoint(0.5f, 1.5f, 3), &signedDistance, tri),
                    1e-6f);
    EXPECT_FLOAT_EQ(3, signedDistance);
    EXPECT_EQ(0, tri[0]);
    EXPECT_EQ(2, tri[1]);
    EXPECT_EQ(3, tri[2]);
    // Below the first fan triangle (0, 1, 2): negative along the normal +Z.
    expectPointNear(KtPoint(1.5f, 0.5f, 0),
                    KtNearestPointOnPolygon(square, KtPoint(1.5f, 0.5f, -2), &signedDistance, tri),
                    1e-6f);
    EXPECT_FLOAT_EQ(-2, signedDistance);
    EXPECT_EQ(1, tri[1]);
    EXPECT_EQ(2, tri[2]);
    // Outside the outline: the nearest edge point; signed distance is along the normal only.
    expectPointNear(KtPoint(2, 1, 0),
                    KtNearestPointOnPolygon(square, KtPoint(5, 1, 1), &signedDistance), 1e-6f);
    // The vector from the result (2, 1, 0) to the point (5, 1, 1) is (3, 0, 1). Its component
    // along +Z is 1, although the true distance is the square root of 10. Callers must not take
    // this output for the distance once the point is beside the polygon.
    EXPECT_FLOAT_EQ(1, signedDistance);
    // Outside past a corner: the corner.
    expectPointNear(KtPoint(2, 2, 0), KtNearestPointOnPolygon(square, KtPoint(4, 5, 0)), 1e-6f);
}

TEST(KtNearestPointOnPolygon, SkipsFanTrianglesWithoutArea) {
    // The fan triangle (0, 1, 2) is collinear and must be ignored.
    const KtArray<KtPoint> polygon = poly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    // The signed distance is passed as null here and the index array is omitted in some calls
    // above: both outputs are optional.
    int tri[3] = {-1, -1, -1};
    expectPointNear(KtPoint(1.5f, 0.5f, 0),
                    KtNearestPointOnPolygon(polygon, KtPoint(1.5f, 0.5f, 1), nullptr, tri), 1e-6f);
    EXPECT_EQ(2, tri[1]);
    EXPECT_EQ(3, tri[2]);

    // No fan triangle has area: the first vertex, outputs untouched.
    const KtArray<KtPoint> line = poly({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    // 42 and -7 are markers. A caller that may pass a polygon without area has to initialise these
    // outputs itself, since nothing in the return value tells this case apart from a real hit on
    // the first vertex.
    float signedDistance = 42;
    tri[0] = -7;
    expectPointNear(KtPoint(1, 1, 1),
                    KtNearestPointOnPolygon(line, KtPoint(0, 5, 0), &signedDistance, tri), 0);
    EXPECT_EQ(42, signedDistance);
    EXPECT_EQ(-7, tri[0]);
}

// The nearest point of a planar convex polygon written out directly: the
// projection when it lies inside, otherwise the nearest point over the edges.
KtPoint nearestOnConvex(const std::vector<KtPoint>& v, const KtPoint& normal, const KtPoint& p) {
    // h is the height of p above the plane through v[0], which requires normal to have unit
    // length. Taking h times the normal away from p gives its projection q.
    const double h = dot(sub(p, v[0]), normal);
    const KtPoint q(float(p.x - h * normal.x), float(p.y - h * normal.y),
                    float(p.z - h * normal.z));
    bool inside = true;
    for (size_t i = 0; i < v.size(); ++i) {
        const KtPoint e = sub(v[(i + 1) % v.size()], v[i]);
        // The cross product of the edge with the vector to q points along the normal when q lies
        // to the left of the edge. This holds only if the vertices run counter-clockwise as seen
        // from the tip of the normal. A point exactly on an edge counts as inside.
        inside = inside && dot(KtCrossProduct(e, sub(q, v[i])), normal) >= 0;
    }
    if (inside)
        return q;
    KtPoint best = v[0];
    for (size_t i = 0; i < v.size(); ++i) {
        const KtPoint a = v[i], b = v[(i + 1) % v.size()];
        const KtPoint ab = sub(b, a);
        // p can be used here in place of its projection q: the two differ only along the normal,
        // which is perpendicular to ab and adds nothing to the dot product. The edge must have a
        // length, so neighbouring vertices have to be distinct.
        double t = dot(sub(p, a), ab) / dot(ab, ab);
        t = std::max(0.0, std::min(1.0, t));
        const KtPoint c(float(a.x + t * ab.x), float(a.y + t * ab.y), float(a.z + t * ab.z));
        if (dist(c, p) < dist(best, p))
            best = c;
    }
    return best;
}

TEST(KtNearestPointOnPolygon, MatchesDirectComputationOnConvexPolygons) {
    mathtest::Random rnd(31);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 3 + trial % 7;
        std::vector<KtPoint> v(n);
        // The vertices sit on a circle of radius 2 at growing angles, which makes the polygon
        // convex and counter-clockwise and keeps neighbours apart. nearestOnConvex depends on all
        // three.
        for (int i = 0; i < n; ++i) {
            const float a = 2 * kPi * (i + rnd.uniform(0.1f, 0.9f)) / n;
            v[i] = KtPoint(2 * std::cos(a), 2 * std::sin(a), 0);
        }
        const KtMatrix3 r = randomRotation(rnd);
        for (KtPoint& p : v)
            p *= r;
        // The normal is turned with the same matrix as the vertices, so the winding still runs
        // counter-clockwise around it.
        KtPoint normal(0, 0, 1);
        normal *= r;
        const KtPoint p = rnd.point(4);
        float signedDistance;
        const KtPoint got = KtNearestPointOnPolygon(toArray(v), p, &signedDistance);
        const KtPoint ref = nearestOnConvex(v, normal, p);
        // The distance gets a tighter tolerance than the position. Near the closest point, a small
        // slide along an edge hardly changes the distance, so a slightly shifted point can still
        // be an equally good answer.
        EXPECT_NEAR(dist(ref, p), dist(got, p), 1e-4) << "trial " << trial;
        expectPointNear(ref, got, 2e-3f);
        // Holds for points above the polygon and beside it alike: the sideways part of p - got is
        // perpendicular to the normal and drops out.
        EXPECT_NEAR(dot(sub(p, got), normal), signedDistance, 1e-3);
    }
}

// ---------------------------------------------------------- barycentric

TEST(KtTriangleBarycentric, VertexAndCentroid) {
    // The x, y and z of w are the weights of v0, v1 and v2 in that order. The point (1/3, 2/3, 1)
    // is the sum of the three vertices divided by 3, so its weights are equal.
    const KtPoint v0(1, 0, 0), v1(0, 2, 0), v2(0, 0, 3);
    KtPoint w;
    KtTriangleBarycentric(w, v0, v0, v1, v2);
    expectPointNear(KtPoint(1, 0, 0), w, 1e-6f);
    KtTriangleBarycentric(w, v2, v0, v1, v2);
    expectPointNear(KtPoint(0, 0, 1), w, 1e-6f);
    KtTriangleBarycentric(w, KtPoint(1 / 3.0f, 2 / 3.0f, 1), v0, v1, v2);
    expectPointNear(KtPoint(1 / 3.0f, 1 / 3.0f, 1 / 3.0f), w, 1e-6f);
}

TEST(KtTriangleBarycentric, WeightsRebuildThePointInAnyOrientation) {
    // Random orientations exercise all three choices of the dropped coordinate.
    mathtest::Random rnd(13);
    for (int trial = 0; trial < 500; ++trial) {
        const KtPoint v0 = rnd.point(5), v1 = rnd.point(5), v2 = rnd.point(5);
        // The cross product's length is twice the triangle's area. The weights are quotients over
        // the area, so thin or tiny triangles would magnify rounding beyond the tolerance.
        if (KtCrossProduct(sub(v1, v0), sub(v2, v0)).length() < 1.0f)
            continue;
        // Two weights are drawn from -0.5 to 1.5 and the third makes the sum 1, so many points lie
        // outside the triangle. Their negative weights must come back as they are, without
        // clamping.
        const float l0 = rnd.uniform(-0.5f, 1.5f), l1 = rnd.uniform(-0.5f, 1.5f);
        const float l2 = 1 - l0 - l1;
        const KtPoint p(l0 * v0.x + l1 * v1.x + l2 * v2.x, l0 * v0.y + l1 * v1.y + l2 * v2.y,
                        l0 * v0.z + l1 * v1.z + l2 * v2.z);
        KtPoint w;
        KtTriangleBarycentric(w, p, v0, v1, v2);
        expectPointNear(KtPoint(l0, l1, l2), w, 2e-3f);
    }
}

// ---------------------------------------------------------- intersections

TEST(KtRayPlaneIntersect, ParallelRayLeavesTUnset) {
    // 123 is a marker that shows t is not written when the ray runs parallel to the plane.
    float t = 123;
    EXPECT_FALSE(KtRayPlaneIntersect(t, KtPoint(0, 0, 1), KtPoint(1, 1, 0), KtPoint(0, 0, 0),
                                     KtPoint(0, 0, 1)));
    EXPECT_EQ(123, t);
    // t is dot(q - o, n) / dot(d, n), here (1 - 5) * 3 / (-2 * 3) = 2. Neither the direction nor
    // the normal has to be of unit length: the normal's length cancels out, and t counts in
    // lengths of d.
    EXPECT_TRUE(KtRayPlaneIntersect(t, KtPoint(0, 0, 5), KtPoint(0, 0, -2), KtPoint(7, 7, 1),
                                    KtPoint(0, 0, 3)));
    EXPECT_FLOAT_EQ(2, t);
    // Behind the origin is still a hit, with negative t.
    EXPECT_TRUE(KtRayPlaneIntersect(t, KtPoint(0, 0, 5), KtPoint(0, 0, 1), KtPoint(0, 0, 1),
                                    KtPoint(0, 0, 1)));
    EXPECT_FLOAT_EQ(-4, t);
}

TEST(KtRayPlaneIntersect, HitLiesOnThePlaneAndTheLine) {
    mathtest::Random rnd(14);
    for (int trial = 0; trial < 300; ++trial) {
        const KtPoint o = rnd.point(10), d = rnd.unitVector(), q = rnd.point(10);
        const KtPoint n = rnd.unitVector();
        // dot(d, n) is the divisor of t. Close to zero it makes t, and the rounding error in the
        // hit point, too large for the fixed tolerances.
        if (std::fabs(dot(d, n)) < 0.1)
            continue;
        float t = 0;
        ASSERT_TRUE(KtRayPlaneIntersect(t, o, d, q, n));
        const KtPoint hit(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
        EXPECT_NEAR(0.0, dot(sub(hit, q), n), 1e-3);

        KtPoint s;
        // The end point lies 3 units along the ray, while the hit may be further away or behind
        // the origin. The segment function is still expected to return the same point, so it
        // treats its two points as a whole line and does not clamp to them.
        const KtPoint b(o.x + 3 * d.x, o.y + 3 * d.y, o.z + 3 * d.z);
        KtSegmentPlaneIntersect(s, o, b, q, n);
        EXPECT_NEAR(0.0, dot(sub(s, q), n), 1e-3);
        expectPointNear(hit, s, 2e-3f);
    }
}

TEST(KtRayCylinderIntersect, Cases) {
    const KtPoint z(0, 0, 1);
    // t is measured in lengths of d. In the front hit the wall is at z = -1, 4 units from the
    // origin at z = -5; with d = (0, 0, 2) the same path gives t = 2. From inside the cylinder,
    // the crossing behind the origin is dropped and the far wall counts.
    struct Case {
        const char* what;
        KtPoint o, d, a, b;
        float r;
        bool hit;
        float t;
    } cases[] = {
        {"front hit", {0, 0, -5}, z, {0, -1, 0}, {0, 1, 0}, 1, true, 4},
        {"hit point beyond the axis ends", {0, 0, -5}, z, {0, 1, 0}, {0, 3, 0}, 1, false, 0},
        {"axis reversed", {0, 0, -5}, z, {0, 1, 0}, {0, -1, 0}, 1, true, 4},
        {"t of exactly 2 is a hit", {0, 0, -3}, z, {0, -1, 0}, {0, 1, 0}, 1, true, 2},
        {"origin inside: the far wall", {0, 0, 0}, z, {0, -1, 0}, {0, 1, 0}, 1, true, 1},
        {"cylinder behind the ray", {0, 0, 5}, z, {0, -1, 0}, {0, 1, 0}, 1, false, 0},
        {"grazing ray misses", {1, 0, -5}, z, {0, -1, 0}, {0, 1, 0}, 1, false, 0},
        {"passes beside", {3, 0, -5}, z, {0, -1, 0}, {0, 1, 0}, 1, false, 0},
        {"parallel to the axis", {0.5f, -5, 0}, {0, 1, 0}, {0, -1, 0}, {0, 1, 0}, 1, false, 0},
        {"on the end circle does not count", {0, 1, -5}, z, {0, -1, 0}, {0, 1, 0}, 1, false, 0},
        {"direction not unit: t in its units",
         {0, 0, -5},
         {0, 0, 2},
         {0, -1, 0},
         {0, 1, 0},
         1,
         true,
         2},
        {"slanted cylinder", {0, 0, -5}, z, {-1, -1, 0}, {1, 1, 0}, 0.5f, true, 4.5f},
    };
    for (const Case& c : cases) {
        float t = -99;
        EXPECT_EQ(c.hit, KtRayCylinderIntersect(t, c.o, c.d, c.a, c.b, c.r)) << c.what;
        // t is compared for hits only. The 0 in the rows that miss is a filler and says nothing
        // about what the function leaves in t.
        if (c.hit) {
            EXPECT_NEAR(c.t, t, 1e-5f) << c.what;
        }
    }
}

TEST(KtRayCylinderIntersect, HitsLieOnTheWallBetweenTheEnds) {
    mathtest::Random rnd(15);
    int hits = 0;
    for (int trial = 0; trial < 1000; ++trial) {
        const KtPoint a = rnd.point(3), b = rnd.point(3);
        const float r = rnd.uniform(0.2f, 2.0f);
        // Aim at a point near the axis so that most rays hit.
        const KtPoint o = rnd.point(8);
        const float s = rnd.uniform(-0.2f, 1.2f);
        const KtPoint aim = rnd.point(r);
        const KtPoint target(a.x + s * (b.x - a.x) + aim.x, a.y + s * (b.y - a.y) + aim.y,
                             a.z + s * (b.z - a.z) + aim.z);
        const KtPoint toward = sub(target, o);
        const float len = toward.length();
        const KtPoint d(toward.x / len, toward.y / len, toward.z / len);
        float t = 0;
        if (!KtRayCylinderIntersect(t, o, d, a, b, r))
            continue;
        ++hits;
        EXPECT_GT(t, 0);
        const KtPoint hit(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
        const KtPoint axis = sub(b, a);
        const double axisLength = std::sqrt(dot(axis, axis));
        // h is the position of the hit along the axis, and radial below is its distance from the
        // axis line. For an axis of (0, 2, 0) and a hit at (1, 1, 0) from a, h is 2 / 2 = 1 and
        // radial is also 2 / 2 = 1.
        const double h = dot(sub(hit, a), axis) / axisLength;
        EXPECT_GT(h, -1e-3);
        EXPECT_LT(h, axisLength + 1e-3);
        const double radial = KtCrossProduct(sub(hit, a), axis).length() / axisLength;
        EXPECT_NEAR(r, radial, 2e-3);
    }
    // Misses are skipped above, so without this count the test would pass even if the function
    // never reported a hit.
    EXPECT_GT(hits, 500);
}

// ---------------------------------------------------------- triangulation

// Checks a triangulation's shape: n - 2 triangles of three distinct indices.
void expectWellFormed(const KtDArray<KtArray<int>>& tris, int n) {
    // A failed ASSERT leaves this helper but not the test that called it. The count of n - 2 is
    // required of degenerate outlines too, so callers can rely on it even when
    // KtTriangulatePolygon returns false.
    ASSERT_EQ(n - 2, tris.count());
    for (int k = 0; k < tris.count(); ++k) {
        ASSERT_EQ(3, tris[k].count());
        for (int j = 0; j < 3; ++j) {
            EXPECT_GE(tris[k][j], 0);
            EXPECT_LT(tris[k][j], n);
        }
        EXPECT_NE(tris[k][0], tris[k][1]);
        EXPECT_NE(tris[k][1], tris[k][2]);
        EXPECT_NE(tris[k][0], tris[k][2]);
    }
}

TEST(KtTriangulatePolygon, ConvexQuadSplitsAlongTheShorterDiagonal) {
    // Diagonal 0-2 has length 5, diagonal 1-3 length 2.
    const KtArray<KtPoint> quad = poly({{-2.5f, 0, 0}, {0, -1, 0}, {2.5f, 0, 0}, {0, 1, 0}});
    KtDArray<KtArray<int>> tris;
    EXPECT_TRUE(KtTriangulatePolygon(quad, tris));
    expectWellFormed(tris, 4);
    // The first triangle cuts off the corner at 0 or 2, joining 1 and 3.
    for (int k = 0; k < 2; ++k) {
        // Both triangles must contain 1 and 3, which means that the diagonal 1-3 is their shared
        // side. The order of the triangles and of the indices within them is left open.
        bool has1 = false, has3 = false;
        for (int j = 0; j < 3; ++j) {
            has1 = has1 || tris[k][j] == 1;
            has3 = has3 || tris[k][j] == 3;
        }
        EXPECT_TRUE(has1 && has3) << "triangle " << k;
    }
}

TEST(KtTriangulatePolygon, TrianglesTurnWithThePolygonAndCoverItsArea) {
    mathtest::Random rnd(41);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 3 + trial % 20;
        // The flat outline is kept next to the turned copy. Triangulation returns indices, and
        // these are valid for both, so areas and turns can be checked in the XY plane.
        const std::vector<KtPoint> flat = randomStar(rnd, n, 0.2f);
        const double area = shoelace(flat);
        // Triangulate the polygon turned and moved into a random place.
        const KtMatrix3 r = randomRotation(rnd);
        const KtPoint shift = rnd.point(20);
        std::vector<KtPoint> v = flat;
        for (KtPoint& p : v) {
            p *= r;
            p = KtPoint(p.x + shift.x, p.y + shift.y, p.z + shift.z);
        }
        KtDArray<KtArray<int>> tris;
        EXPECT_TRUE(KtTriangulatePolygon(toArray(v), tris)) << "trial " << trial;
        expectWellFormed(tris, n);
        double sum = 0;
        for (int k = 0; k < tris.count(); ++k) {
            std::vector<KtPoint> t = {flat[tris[k][0]], flat[tris[k][1]], flat[tris[k][2]]};
            const double a = shoelace(t);
            // Positive up to rounding of the turned coordinates.
            EXPECT_GT(a, -1e-3) << "trial " << trial << " triangle " << k;
            sum += a;
        }
        // When no triangle turns backwards, one that overlaps another or is left out shows up as a
        // sum that differs from the outline's area.
        EXPECT_NEAR(area, sum, 1e-4 * (1 + area)) << "trial " << trial;
    }
}

// The result tells whether every triangle was cut at a proper convex corner; the list is filled
// either way. In the bow tie the terms of the signed area are 0, -1, 1 and 0, so the lobes cancel
// and the outline has no overall turning direction to follow.
TEST(KtTriangulatePolygon, EndsOnDegenerateOutlines) {
    struct Case {
        const char* what;
        std::vector<KtPoint> points;
        bool clean; // every triangle is a convex corner
    } cases[] = {
        {"all points on one line",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1.5f, 0, 0}},
         false},
        {"three collinear points", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, false},
        {"all points equal", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, false},
        {"zero area, back and forth", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {2, 0, 0}}, false},
        {"bow tie with equal lobes", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, false},
        {"figure eight", {{0, 0, 0}, {2, 2, 0}, {4, 0, 0}, {4, 2, 0}, {2, 0, 0}, {0, 2, 0}}, false},
        {"square with a repeated vertex",
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         false},
        {"outline touching itself at a vertex",
         {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}},
         true},
    };
    for (const Case& c : cases) {
        // Adds the case name to failures, including those raised inside expectWellFormed, which
        // prints no case of its own.
        SCOPED_TRACE(c.what);
        KtDArray<KtArray<int>> tris;
        EXPECT_EQ(c.clean, KtTriangulatePolygon(toArray(c.points), tris));
        expectWellFormed(tris, int(c.points.size()));
    }
}

TEST(KtTriangulatePolygon, RandomDegenerateInputEnds) {
    // Points drawn from a tiny set, so repeats, lines and crossings abound.
    mathtest::Random rnd(43);
    for (int trial = 0; trial < 500; ++trial) {
        const int n = 3 + trial % 10;
        std::vector<KtPoint> v(n);
        for (KtPoint& p : v)
            p = KtPoint(float(int(rnd.uniform(0, 3))), float(int(rnd.uniform(0, 2))),
                        trial % 3 == 0 ? float(int(rnd.uniform(0, 2))) : 0.0f);
        KtDArray<KtArray<int>> tris;
        // The return value is ignored because either answer is possible for such input. What
        // matters is that the call ends and still yields n - 2 well-formed triangles. Every third
        // trial also varies z, so the points need not even share a plane.
        KtTriangulatePolygon(toArray(v), tris);
        expectWellFormed(tris, n);
    }
}

TEST(KtTriangulatePolygon, FewerThanThreeVerticesGiveNothing) {
    KtDArray<KtArray<int>> tris;
    // Leftover entries from earlier use must be removed, even when there is nothing to
    // triangulate.
    tris.resize(4);
    EXPECT_FALSE(KtTriangulatePolygon(poly({{0, 0, 0}, {1, 0, 0}}), tris));
    EXPECT_EQ(0, tris.count());
}

// ---------------------------------------------------------------- clipping

TEST(KtClipPolygonToHalfPlane, KeepsTheInsideAndInterpolatesZ) {
    // Unit square with z rising along x.
    const KtArray<KtPoint> square = poly({{0, 0, 0}, {1, 0, 2}, {1, 1, 2}, {0, 1, 0}});
    // The fields of the half-plane are the axis (0 for x, 1 for y), the position of the line on
    // it, and whether the side below the line is kept. Cutting the edge from (0,0,0) to (1,0,2) at
    // x = 0.25 gives z = 0.25 * 2 = 0.5.
    KtArray<KtPoint> out;
    KtClipPolygonToHalfPlane(out, square, KtClipHalfPlane{0, 0.25f, true});
    const KtPoint left[] = {{0, 0, 0}, {0.25f, 0, 0.5f}, {0.25f, 1, 0.5f}, {0, 1, 0}};
    ASSERT_EQ(4, out.count());
    for (int i = 0; i < 4; ++i)
        expectPointNear(left[i], out[i], 1e-6f);

    // The last vertex is outside: the first point written is where the
    // outline comes back in.
    KtClipPolygonToHalfPlane(out, square, KtClipHalfPlane{0, 0.25f, false});
    const KtPoint right[] = {{0.25f, 0, 0.5f}, {1, 0, 2}, {1, 1, 2}, {0.25f, 1, 0.5f}};
    ASSERT_EQ(4, out.count());
    for (int i = 0; i < 4; ++i)
        expectPointNear(right[i], out[i], 1e-6f);

    KtClipPolygonToHalfPlane(out, square, KtClipHalfPlane{1, 0.5f, false});
    // The last vertex is inside: the walk starts at the edge that leaves.
    const KtPoint top[] = {{0, 0.5f, 0}, {1, 0.5f, 2}, {1, 1, 2}, {0, 1, 0}};
    ASSERT_EQ(4, out.count());
    for (int i = 0; i < 4; ++i)
        expectPointNear(top[i], out[i], 1e-6f);
}

TEST(KtClipPolygonToHalfPlane, WhollyInsideOutsideOnTheLineAndAliased) {
    const KtArray<KtPoint> tri = poly({{0, 0, 1}, {2, 0, 1}, {0, 2, 1}});
    KtArray<KtPoint> out;
    KtClipPolygonToHalfPlane(out, tri, KtClipHalfPlane{0, 5, true});
    ASSERT_EQ(3, out.count());
    for (int i = 0; i < 3; ++i)
        expectPointNear(tri[i], out[i], 0);
    KtClipPolygonToHalfPlane(out, tri, KtClipHalfPlane{1, 3, false});
    EXPECT_EQ(0, out.count());
    // Points on the line are inside: clipping at y >= 0 keeps everything.
    KtClipPolygonToHalfPlane(out, tri, KtClipHalfPlane{1, 0, false});
    EXPECT_EQ(3, out.count());
    // Only the touching vertex is inside.
    KtClipPolygonToHalfPlane(out, tri, KtClipHalfPlane{1, 2, false});
    // The exact count is left open: the two edges that meet at this vertex may each contribute a
    // crossing point at the same place.
    ASSERT_GE(out.count(), 1);
    for (int i = 0; i < out.count(); ++i)
        expectPointNear(KtPoint(0, 2, 1), out[i], 1e-6f);

    // Input and output are the same array, so vertices that are still to be read must not be lost
    // to points already written. Cutting at x = 1 replaces (2, 0) by (1, 0) and (1, 1), which
    // makes the result longer than the input.
    KtArray<KtPoint> inPlace = tri;
    KtClipPolygonToHalfPlane(inPlace, inPlace, KtClipHalfPlane{0, 1, true});
    const KtPoint expected[] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 2, 1}};
    ASSERT_EQ(4, inPlace.count());
    for (int i = 0; i < 4; ++i)
        expectPointNear(expected[i], inPlace[i], 1e-6f);
}

// The same points in the same cyclic order, starting anywhere.
void expectSameCycle(const std::vector<KtPoint>& expected, const KtArray<KtPoint>& actual) {
    ASSERT_EQ(int(expected.size()), actual.count());
    const int n = actual.count();
    // Looks for the first expected point and compares onwards from there, wrapping at the end. The
    // direction of the cycle has to match as well. The first expected point should occur just
    // once, since the search stops at its first match.
    int start = -1;
    for (int i = 0; i < n && start < 0; ++i)
        if (KtPointsEqual(expected[0], actual[i]))
            start = i;
    ASSERT_GE(start, 0) << "first expected point missing: " << expected[0];
    for (int k = 0; k < n; ++k)
        EXPECT_TRUE(KtPointsEqual(expected[k], actual[(start + k) % n]))
            << "expected " << expected[k] << ", got " << actual[(start + k) % n];
}

TEST(KtClipPolygonToRect, Cases) {
    KtArray<KtPoint> out;
    // The rectangle is given as min x, max x, min y, max y, unlike the box arrays of the 2D tests
    // further down, which hold both minimums first.
    KtClipPolygonToRect(out, poly({{-1, -1, 0}, {2, -1, 0}, {2, 2, 0}, {-1, 2, 0}}), 0, 1, 0, 1);
    ASSERT_EQ(4, out.count());
    float b[6];
    KtPointArrayBounds(b[0], b[1], b[2], b[3], b[4], b[5], out);
    EXPECT_EQ(0, b[0]);
    EXPECT_EQ(1, b[1]);
    EXPECT_EQ(0, b[2]);
    EXPECT_EQ(1, b[3]);

    KtClipPolygonToRect(out, poly({{3, 0, 0}, {4, 0, 0}, {3, 1, 0}}), 0, 1, 0, 1);
    EXPECT_EQ(0, out.count());

    // Not wholly on one side, yet outside the rectangle: empty as well.
    KtClipPolygonToRect(out, poly({{-2, 0.5f, 0}, {0.5f, 3, 0}, {-2, 3, 0}}), 0, 1, 0, 1);
    // The slanted edge follows y = x + 2.5, so at x = 0 the polygon already begins at y = 2.5,
    // above the rectangle's top at 1. Clipping against one side alone would not remove it.
    EXPECT_EQ(0, out.count());

    // An empty input leaves the output as it was.
    out.resize(2);
    KtClipPolygonToRect(out, KtArray<KtPoint>(), 0, 1, 0, 1);
    // This differs from a polygon that is clipped away, where the output is emptied. A caller that
    // reuses its output array cannot read a leftover count as the result of an empty input.
    EXPECT_EQ(2, out.count());

    // In place.
    KtArray<KtPoint> inPlace = poly({{-1, 0.5f, 0}, {3, 0.5f, 4}, {3, 0.7f, 4}});
    // Along the lower edge z = x + 1, so the cuts at x = 0 and x = 1 get z = 1 and z = 2. The long
    // upper edge rises 0.2 over 4 units, which gives y = 0.55 and 0.6 at the same cuts. The start
    // point depends on the order of the cuts, hence the cyclic comparison.
    KtClipPolygonToRect(inPlace, inPlace, 0, 1, 0, 1);
    expectSameCycle({{0, 0.5f, 1}, {1, 0.5f, 2}, {1, 0.6f, 2}, {0, 0.55f, 1}}, inPlace);
}

TEST(KtClipPolygonToRect, RectangleOverlapHasTheIntersectionArea) {
    mathtest::Random rnd(51);
    for (int trial = 0; trial < 300; ++trial) {
        float ax0 = rnd.uniform(-5, 5), ax1 = rnd.uniform(-5, 5);
        float ay0 = rnd.uniform(-5, 5), ay1 = rnd.uniform(-5, 5);
        if (ax0 > ax1)
            std::swap(ax0, ax1);
        if (ay0 > ay1)
            std::swap(ay0, ay1);
        float bx0 = rnd.uniform(-5, 5), bx1 = rnd.uniform(-5, 5);
        float by0 = rnd.uniform(-5, 5), by1 = rnd.uniform(-5, 5);
        if (bx0 > bx1)
            std::swap(bx0, bx1);
        if (by0 > by1)
            std::swap(by0, by1);
        KtArray<KtPoint> out;
        KtClipPolygonToRect(out, poly({{ax0, ay0, 1}, {ax1, ay0, 1}, {ax1, ay1, 1}, {ax0, ay1, 1}}),
                            bx0, bx1, by0, by1);
        // The overlap on one axis runs from the larger minimum to the smaller maximum, and is 0 if
        // they are the wrong way round. For the ranges 0 to 3 and 2 to 5 it is 3 - 2 = 1.
        const double w = std::max(0.0, double(std::min(ax1, bx1)) - std::max(ax0, bx0));
        const double h = std::max(0.0, double(std::min(ay1, by1)) - std::max(ay0, by0));
        std::vector<KtPoint> v(out.items(), out.items() + out.count());
        EXPECT_NEAR(w * h, std::fabs(shoelace(v)), 1e-3) << "trial " << trial;
        for (const KtPoint& p : v) {
            EXPECT_GE(p.x, bx0 - 1e-5f);
            EXPECT_LE(p.x, bx1 + 1e-5f);
            EXPECT_GE(p.y, by0 - 1e-5f);
            EXPECT_LE(p.y, by1 + 1e-5f);
            // Exact on purpose: a cut between two points at the same height must return that very
            // height.
            EXPECT_EQ(1, p.z);
        }
    }
}

// ------------------------------------------------------------ 2D tests

TEST(KtBoxes2D, OverlapAndContainment) {
    // Boxes are stored as min x, min y, max x, max y. All four sides belong to the box, so boxes
    // that touch at an edge or a corner overlap. This differs from KtPointInPolygon2D, which
    // leaves out the right and top edges.
    const float unit[4] = {0, 0, 1, 1};
    struct Case {
        float box[4];
        bool overlap;
    } cases[] = {
        {{0.5f, 0.5f, 2, 2}, true},       {{1, 0, 2, 1}, true},        {{1, 1, 2, 2}, true},
        {{1.01f, 0, 2, 1}, false},        {{0, -2, 1, -0.01f}, false}, {{-1, -1, 3, 3}, true},
        {{0.2f, 0.2f, 0.3f, 0.3f}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.overlap, KtBoxesOverlap2D(unit, c.box));
        EXPECT_EQ(c.overlap, KtBoxesOverlap2D(c.box, unit));
    }
    EXPECT_TRUE(KtPointInBox2D(0, 0, unit));
    EXPECT_TRUE(KtPointInBox2D(1, 1, unit));
    EXPECT_TRUE(KtPointInBox2D(0.5f, 1, unit));
    EXPECT_FALSE(KtPointInBox2D(1.001f, 0.5f, unit));
    EXPECT_FALSE(KtPointInBox2D(0.5f, -0.001f, unit));
}

TEST(KtSegmentsIntersect2D, Cases) {
    struct Case {
        // The answer to be given for segments on one common line. The first two rows use the same
        // pair, with a gap from x = 1 to x = 2, and the flag alone decides the result. Parallel
        // segments on different lines miss even when it is true.
        bool collinear;
        float s[8];
        bool hit;
    } cases[] = {
        {false, {0, 0, 1, 0, 2, 0, 3, 0}, false}, // collinear, apart
        {true, {0, 0, 1, 0, 2, 0, 3, 0}, true},
        {true, {0, 0, 1, 0, 0, 1, 1, 1}, false}, // parallel, not collinear
        {false, {0, 0, 1, 1, 0, 1, 1, 0}, true}, // crossing
        {false, {0, 0, 1, 1, 1, 1, 2, 0}, true}, // touching at an end point
        {false, {0, 0, 2, 0, 1, 0, 1, 1}, true}, // T junction
        {false, {0, 0, 2, 0, 1, 0.1f, 1, 1}, false},
        {false, {0, 0, 1, 1, 2, 0, 3, -1}, false}, // lines cross outside both
    };
    // A hit needs the crossing to lie on both segments. In the last row the lines meet at (1, 1),
    // which ends the first segment but comes before the second one starts at (2, 0).
    for (const Case& c : cases) {
        const float* s = c.s;
        EXPECT_EQ(c.hit, KtSegmentsIntersect2D(c.collinear, s[0], s[1], s[2], s[3], s[4], s[5],
                                               s[6], s[7]))
            << s[0] << "," << s[1] << " " << s[2] << "," << s[3] << " vs " << s[4] << "," << s[5]
            << " " << s[6] << "," << s[7];
    }
}

TEST(KtSegmentIntersectsBox2D, Cases) {
    // Testing the end points is not enough: the segment from (-1, 1.5) to (1.5, -1) has both ends
    // outside, yet passes through (0, 0.5) and (0.5, 0). Lying on the line of an edge is not
    // enough for a hit either, as the row from (2, 0) to (3, 0) shows.
    const float box[4] = {0, 0, 1, 1};
    struct Case {
        float s[4];
        bool hit;
    } cases[] = {
        {{0.5f, 0.5f, 5, 5}, true},       // one end inside
        {{0.2f, 0.2f, 0.8f, 0.8f}, true}, // wholly inside
        {{-1, 0.5f, 2, 0.5f}, true},      // crosses, no end inside
        {{0.5f, -1, 0.5f, 2}, true},
        {{-1, 1.5f, 1.5f, -1}, true}, // cuts a corner
        {{2, 0, 3, 0}, false},        // along the bottom edge's line, past the corner
        {{-1, 3, 3, 2}, false},
        {{-2, 0, -1, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hit, KtSegmentIntersectsBox2D(c.s[0], c.s[1], c.s[2], c.s[3], box))
            << c.s[0] << "," << c.s[1] << " " << c.s[2] << "," << c.s[3];
}

} // namespace
