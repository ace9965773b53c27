// Tests of cutting polygons by a plane: kept parts, shared vertices and
// crossings, cut segments and the chaining of the cap outline.
#include "math/KtPlaneCutter.h"

#include "math/KtGeometry.h"
#include "math/KtPointUtil.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::vector<KtPoint> positions(const KtPlaneCutter& cutter, const std::vector<int>& indices) {
    std::vector<KtPoint> out;
    for (int i : indices)
        out.push_back(cutter.vertices()[i].position);
    return out;
}

void expectPoints(const std::vector<KtPoint>& expected, const std::vector<KtPoint>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(KtPointsEqual(expected[i], actual[i]))
            << "point " << i << ": expected " << expected[i] << ", got " << actual[i];
}

const std::vector<KtPoint> kUnitSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

TEST(KtPlaneCutter, KeepsThePositiveHalfOfASquare) {
    KtPlaneCutter cutter(KtPoint(0.5f, 0, 0), KtPoint(1, 0, 0));
    cutter.cutPolygon(kUnitSquare, 77);
    ASSERT_EQ(1u, cutter.keptPolygons().size());
    EXPECT_EQ(77u, cutter.keptPolygons()[0].tag);
    expectPoints({{0.5f, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 1, 0}},
                 positions(cutter, cutter.keptPolygons()[0].vertices));
    ASSERT_EQ(1u, cutter.cutSegments().size());
    // The outline enters the kept side at the bottom edge and leaves it at the top.
    EXPECT_TRUE(KtPointsEqual(KtPoint(0.5f, 0, 0),
                              cutter.vertices()[cutter.cutSegments()[0].entry].position));
    EXPECT_TRUE(KtPointsEqual(KtPoint(0.5f, 1, 0),
                              cutter.vertices()[cutter.cutSegments()[0].exit].position));
}

TEST(KtPlaneCutter, WhollyKeptDroppedAndInPlanePolygons) {
    KtPlaneCutter cutter(KtPoint(0, 0, 0), KtPoint(0, 0, 2));
    const std::vector<KtPoint> above = {{0, 0, 1}, {1, 0, 1}, {1, 1, 2}};
    const std::vector<KtPoint> below = {{0, 0, -1}, {1, 0, -1}, {1, 1, -2}};
    const std::vector<KtPoint> inPlane = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    cutter.cutPolygon(above, 1);
    cutter.cutPolygon(below, 2);
    cutter.cutPolygon(inPlane, 3);
    ASSERT_EQ(1u, cutter.keptPolygons().size());
    EXPECT_EQ(1u, cutter.keptPolygons()[0].tag);
    expectPoints(above, positions(cutter, cutter.keptPolygons()[0].vertices));
    EXPECT_TRUE(cutter.cutSegments().empty());
    // Points on the plane count as not positive.
    EXPECT_FALSE(cutter.vertices()[cutter.addVertex(KtPoint(5, 5, 0))].positive);
    EXPECT_TRUE(cutter.vertices()[cutter.addVertex(KtPoint(5, 5, 1e-6f))].positive);
}

TEST(KtPlaneCutter, SharesVerticesAndEdgeCrossings) {
    KtPlaneCutter cutter(KtPoint(0, 0.5f, 0), KtPoint(0, 1, 0));
    // Two squares side by side, sharing the edge x = 1 that the plane crosses,
    // one wound each way.
    cutter.cutPolygon(kUnitSquare, 1);
    const std::vector<KtPoint> right = {{1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}};
    cutter.cutPolygon(right, 2);
    // 6 distinct corners and 3 crossings (x = 0, 1, 2): the shared edge is cut once.
    EXPECT_EQ(9u, cutter.vertices().size());
    const int a =
        cutter.edgeVertex(cutter.addVertex(KtPoint(1, 0, 0)), cutter.addVertex(KtPoint(1, 1, 0)));
    const int b =
        cutter.edgeVertex(cutter.addVertex(KtPoint(1, 1, 0)), cutter.addVertex(KtPoint(1, 0, 0)));
    EXPECT_EQ(a, b);
    EXPECT_EQ(9u, cutter.vertices().size());
    EXPECT_TRUE(KtPointsEqual(KtPoint(1, 0.5f, 0), cutter.vertices()[a].position));
    ASSERT_EQ(2u, cutter.keptPolygons().size());
    int uses = 0;
    for (const auto& kept : cutter.keptPolygons())
        for (int i : kept.vertices)
            uses += i == a;
    EXPECT_EQ(2, uses);
    // Equal coordinates give the same vertex.
    EXPECT_EQ(cutter.addVertex(KtPoint(2, 1, 0)), cutter.addVertex(KtPoint(2, 1, 0)));
}

TEST(KtPlaneCutter, VertexOnThePlaneIsItsOwnCrossing) {
    KtPlaneCutter cutter(KtPoint(0, 0, 0), KtPoint(1, 0, 0));
    // A diamond whose bottom and top tips lie on the plane x = 0.
    const std::vector<KtPoint> diamond = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    cutter.cutPolygon(diamond, 5);
    EXPECT_EQ(4u, cutter.vertices().size()); // no new crossing vertex was needed
    ASSERT_EQ(1u, cutter.keptPolygons().size());
    expectPoints({{0, -1, 0}, {1, 0, 0}, {0, 1, 0}},
                 positions(cutter, cutter.keptPolygons()[0].vertices));
}

std::vector<std::vector<KtPoint>> unitCubeFaces() {
    // Counter-clockwise seen from outside.
    return {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, // z = 0
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, // z = 1
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, // y = 0
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, // y = 1
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, // x = 0
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, // x = 1
    };
}

TEST(KtPlaneCutter, CubeCutGivesFivePiecesAndAClosingCap) {
    KtPlaneCutter cutter(KtPoint(0.5f, 0, 0), KtPoint(1, 0, 0));
    const auto faces = unitCubeFaces();
    for (size_t f = 0; f < faces.size(); ++f)
        cutter.cutPolygon(faces[f], f);
    EXPECT_EQ(5u, cutter.keptPolygons().size());
    EXPECT_EQ(4u, cutter.cutSegments().size());

    std::vector<int> cap;
    cutter.capOutline(cap);
    ASSERT_EQ(4u, cap.size());
    EXPECT_EQ(4u, std::set<int>(cap.begin(), cap.end()).size());
    // The cap starts at segment 0's entry and faces away from the kept part,
    // closing the solid with outward normals.
    EXPECT_EQ(cutter.cutSegments()[0].entry, cap[0]);
    KtArray<KtPoint> capPolygon;
    capPolygon.resize(4);
    for (int i = 0; i < 4; ++i) {
        capPolygon[i] = cutter.vertices()[cap[i]].position;
        EXPECT_EQ(0.5f, capPolygon[i].x);
    }
    EXPECT_TRUE(KtPointsEqual(KtPoint(-1, 0, 0), KtPolygonNormal(capPolygon)));

    std::vector<std::vector<KtPoint>> polygons;
    std::vector<std::uint64_t> tags = {99};
    cutter.results(polygons, 1000, tags);
    ASSERT_EQ(6u, polygons.size());
    const std::vector<std::uint64_t> expectedTags = {0, 1, 2, 3, 5, 1000};
    EXPECT_EQ(expectedTags, tags);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(KtPointsEqual(capPolygon[i], polygons[5][i]));

    // The same in the system's own arrays.
    KtDArray<KtArray<KtPoint>> arrays;
    KtDArray<std::uint64_t> arrayTags;
    arrayTags.append(42);
    cutter.results(arrays, 1000, arrayTags);
    ASSERT_EQ(6, arrays.count());
    ASSERT_EQ(6, arrayTags.count());
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(expectedTags[p], arrayTags[p]);
        ASSERT_EQ(int(polygons[p].size()), arrays[p].count());
        for (int i = 0; i < arrays[p].count(); ++i)
            EXPECT_TRUE(KtPointsEqual(polygons[p][i], arrays[p][i]));
    }
}

// A triangle whose only cut segment runs from entry a to exit b in the plane
// z = 0 (kept side z > 0): the apex above a, the other corners below.
std::vector<KtPoint> segmentTriangle(const KtPoint& a, const KtPoint& b) {
    return {{a.x, a.y, -1}, {a.x, a.y, 1}, {2 * b.x - a.x, 2 * b.y - a.y, -1}};
}

std::vector<int> capFor(const std::vector<std::pair<KtPoint, KtPoint>>& segments,
                        KtPlaneCutter& cutter) {
    for (size_t i = 0; i < segments.size(); ++i)
        cutter.cutPolygon(segmentTriangle(segments[i].first, segments[i].second), i);
    std::vector<int> cap = {-5};
    cutter.capOutline(cap);
    return cap;
}

TEST(KtPlaneCutter, CapChainsSegmentsAndMergesClosedLoops) {
    const KtPoint A(0, 0, 0), B(1, 0, 0), C(0, 1, 0), D(1, 1, 0);
    KtPlaneCutter check(KtPoint(0, 0, 0), KtPoint(0, 0, 1));
    check.cutPolygon(segmentTriangle(A, B), 0);
    ASSERT_EQ(1u, check.cutSegments().size());
    EXPECT_TRUE(KtPointsEqual(A, check.vertices()[check.cutSegments()[0].entry].position));
    EXPECT_TRUE(KtPointsEqual(B, check.vertices()[check.cutSegments()[0].exit].position));

    struct Case {
        const char* what;
        std::vector<std::pair<KtPoint, KtPoint>> segments;
        std::vector<KtPoint> cap;
    } cases[] = {
        {"segments out of order", {{A, B}, {C, A}, {B, D}, {D, C}}, {A, B, D, C}},
        // A-B-A closes first; C-A then links into it and the loops merge.
        {"closed loop merged into a later one", {{A, B}, {B, A}, {C, A}, {A, C}}, {A, B, A, C}},
        {"open chain", {{A, B}, {B, C}}, {}},
        {"exit that starts no segment", {{A, B}, {B, C}, {C, D}}, {}},
        // Two separate loops: the cap is the loop of segment 0.
        {"two loops", {{A, B}, {B, A}, {C, D}, {D, C}}, {A, B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KtPlaneCutter cutter(KtPoint(0, 0, 0), KtPoint(0, 0, 1));
        const std::vector<int> cap = capFor(c.segments, cutter);
        expectPoints(c.cap, positions(cutter, cap));
    }

    // No segments: the output is emptied.
    KtPlaneCutter none(KtPoint(0, 0, 0), KtPoint(0, 0, 1));
    std::vector<int> cap = {1, 2};
    none.capOutline(cap);
    EXPECT_TRUE(cap.empty());
}

TEST(KtPlaneCutter, OpenSurfaceGetsNoCapInResults) {
    KtPlaneCutter cutter(KtPoint(0.5f, 0, 0), KtPoint(1, 0, 0));
    auto faces = unitCubeFaces();
    faces.erase(faces.begin() + 1); // drop the top: the cut outline is open
    for (size_t f = 0; f < faces.size(); ++f)
        cutter.cutPolygon(faces[f], f);
    std::vector<std::vector<KtPoint>> polygons;
    std::vector<std::uint64_t> tags;
    cutter.results(polygons, 1000, tags);
    EXPECT_EQ(4u, polygons.size());
    EXPECT_EQ(4u, tags.size());
    for (std::uint64_t tag : tags)
        EXPECT_NE(1000u, tag);
}

TEST(KtPlaneCutter, RandomClosedMeshesGiveClosedCapsOnThePlane) {
    // Cutting a convex prism through its side faces by random planes: every
    // kept point is on the kept side, and the cap lies in the plane.
    mathtest::Random rnd(61);
    for (int trial = 0; trial < 100; ++trial) {
        const int n = 3 + trial % 8;
        std::vector<KtPoint> bottom(n), top(n);
        for (int i = 0; i < n; ++i) {
            const float a = 2 * mathtest::kPi * (i + rnd.uniform(0.1f, 0.9f)) / n;
            bottom[i] = KtPoint(std::cos(a), std::sin(a), -1);
            top[i] = KtPoint(std::cos(a), std::sin(a), 1);
        }
        std::vector<std::vector<KtPoint>> faces;
        faces.push_back(std::vector<KtPoint>(bottom.rbegin(), bottom.rend()));
        faces.push_back(top);
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            faces.push_back({bottom[i], bottom[j], top[j], top[i]});
        }
        const KtPoint q(rnd.uniform(-0.3f, 0.3f), rnd.uniform(-0.3f, 0.3f),
                        rnd.uniform(-0.3f, 0.3f));
        const KtPoint normal(rnd.uniform(-0.5f, 0.5f), rnd.uniform(-0.5f, 0.5f), 1);
        KtPlaneCutter cutter(q, normal);
        for (size_t f = 0; f < faces.size(); ++f)
            cutter.cutPolygon(faces[f], f);
        for (const auto& kept : cutter.keptPolygons()) {
            for (int v : kept.vertices) {
                const KtPoint& p = cutter.vertices()[v].position;
                EXPECT_GT((p.x - q.x) * normal.x + (p.y - q.y) * normal.y + (p.z - q.z) * normal.z,
                          -1e-5f);
            }
        }
        std::vector<int> cap;
        cutter.capOutline(cap);
        EXPECT_EQ(size_t(n), cap.size()) << "trial " << trial;
        for (int v : cap) {
            const KtPoint& p = cutter.vertices()[v].position;
            EXPECT_NEAR(0.0f,
                        (p.x - q.x) * normal.x + (p.y - q.y) * normal.y + (p.z - q.z) * normal.z,
                        1e-5f);
        }
    }
}

} // namespace
