// Tests of the vertex pool: shared and unshared positions, strip corners and the switch.
#include "model/KaVertexPool.h"
#include "model/KaFlexPolygon.h"
#include "model/KaPolygon.h"
#include "model/KaTMesh.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

KaPolygon triangle(KtPoint a, KtPoint b, KtPoint c) {
    KaPolygon p;
    KtDArray<KaVertex> v;
    KaAppendVertex(v, KaVertex(a));
    KaAppendVertex(v, KaVertex(b));
    KaAppendVertex(v, KaVertex(c));
    p.setVertices(v);
    return p;
}

KaTMesh strip(std::vector<int> flags) {
    KaTMesh m;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        KaAppendVertex(m.vertices, KaVertex(float(i), 0, 0));
        m.swapFlags.append(flags[i]);
    }
    return m;
}

std::vector<int> registeredXs(const KaVertexPool& pool) {
    std::vector<int> xs;
    for (int i = 0; i < pool.count(); ++i)
        xs.push_back(int(pool.vertex(i).x));
    return xs;
}

} // namespace

TEST(VertexPool, SharedEdgeWithAndWithoutSharing) {
    KaPolygon a = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    KaPolygon b = triangle({1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    struct Case {
        bool share;
        int count;
    };
    for (Case c : {Case{true, 4}, Case{false, 6}}) {
        KaVertexPoolShareScope scope(c.share);
        KaVertexPool pool;
        pool.addPolygon(a);
        pool.addPolygon(b);
        EXPECT_EQ(pool.count(), c.count);
        EXPECT_EQ(pool.indexOf(KaVertex(0, 1, 0)), 2) << "the first registration's index";
        EXPECT_EQ(pool.indexOf(KaVertex(5, 5, 5)), -1);
    }
    EXPECT_TRUE(KaVertexPool::sharePositions()) << "the scope turns sharing on again";
}

TEST(VertexPool, KeepsTheFirstVerticesEffects) {
    KaVertex first(1, 2, 3), second(1, 2, 3);
    first.addEffect(new KaVertexFlexEffect(0.25f));
    second.addEffect(new KaVertexFlexEffect(0.75f));
    second.addEffect(new KaVertexFlex2Effect(0.1f, 4));
    KaVertexPool pool;
    EXPECT_EQ(pool.addVertex(first), 0);
    EXPECT_EQ(pool.addVertex(second), 0);
    ASSERT_EQ(pool.count(), 1);
    ASSERT_EQ(pool.vertex(0).effects().count(), 1);
    EXPECT_EQ(static_cast<const KaVertexFlexEffect*>(pool.vertex(0).effects()[0])->weight, 0.25f);
    EXPECT_EQ(KaVertexPool().indexOf(first), -1);
}

TEST(VertexPool, StripCornersFollowTheSwapFlags) {
    struct Case {
        const char* name;
        std::vector<int> flags;
        std::vector<int> corners;
    };
    for (const Case& c : {Case{"swapAtTwo", {0, 0, 1, 0, 0}, {0, 1, 2, 0, 2, 3, 3, 2, 4}},
                          Case{"plain", {0, 0, 0, 0, 0}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
                          Case{"tooShort", {0, 0}, {}}}) {
        SCOPED_TRACE(c.name);
        KaVertexPoolShareScope scope(false);
        KaVertexPool pool;
        pool.addTMesh(strip(c.flags));
        EXPECT_EQ(registeredXs(pool), c.corners);
    }
    KaVertexPool shared;
    KaTexturedTMesh textured;
    static_cast<KaTMesh&>(textured) = strip({0, 0, 1, 0, 0});
    shared.addTexturedTMesh(textured);
    EXPECT_EQ(registeredXs(shared), (std::vector<int>{0, 1, 2, 3, 4}));
}

// With sharing on, a strip that comes back to a position keeps its first index, a position that
// is not a number is registered once for every triangle that has it as a corner, and a strip of
// fewer than three vertices registers nothing.
TEST(VertexPool, SharedStripCornersInStripOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<int> xs;
        std::vector<int> flags;
        int notANumberAt; // the vertex whose y is not a number; -1 for none
        std::vector<int> registered;
    };
    for (const Case& c :
         {Case{"returnsToTheStart", {0, 1, 2, 0, 3}, {0, 0, 0, 0, 0}, -1, {0, 1, 2, 3}},
          Case{"swapsAndReturns", {5, 6, 7, 6, 8, 5}, {0, 0, 1, 0, 1, 0}, -1, {5, 6, 7, 8}},
          Case{"notANumberInThreeTriangles", {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, 2,
               {0, 1, 2, 2, 3, 2, 4}},
          Case{"tooShort", {0, 1}, {0, 0}, -1, {}}}) {
        SCOPED_TRACE(c.name);
        KaTMesh m;
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            const float y = int(i) == c.notANumberAt ? nan : 0.0f;
            KaAppendVertex(m.vertices, KaVertex(float(c.xs[i]), y, 0));
            m.swapFlags.append(c.flags[i]);
        }
        KaVertexPool pool;
        pool.addTMesh(m);
        EXPECT_EQ(registeredXs(pool), c.registered);
    }
}

TEST(VertexPool, BodyListsInOrderAndManyVertices) {
    KaBody body;
    KaPolygon p = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    KaLine line;
    KtDArray<KaVertex> v;
    for (int i = 0; i < 3000; ++i)
        KaAppendVertex(v, KaVertex(float(i), 7, 0));
    line.setVertices(v);
    KaFlexPolygon flexible;
    flexible.vertices.resize(3);
    flexible.vertices[0].setPosition(KtPoint(9, 9, 9));
    body.appendPolygon(&p);
    body.appendLine(&line);
    body.appendFlexiblePolygon(&flexible);
    KaVertexPool pool(body);
    EXPECT_EQ(pool.count(), 3003);
    EXPECT_EQ(pool.indexOf(KaVertex(2999, 7, 0)), 3002);
    EXPECT_EQ(pool.indexOf(KaVertex(9, 9, 9)), -1) << "flexible polygons are not registered";
}

// The indices a body's pool keeps from registration are what a look-up of the same vertex
// answers once the pool is complete: shared and unshared positions, -0 beside 0, positions that
// are not numbers (never found), and positions first met in a later list.
TEST(VertexPool, KeptIndicesEqualLookUpsAfterRegistration) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    KaPolygon a = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    KaPolygon b = triangle({1, 0, 0}, {nan, 1, 0}, {-0.0f, 1, 0});
    KaPolygon c = triangle({0, 1, 0}, {nan, 1, 0}, {1, 0, -0.0f});
    KaPolygon d = triangle({4, 4, 4}, {4, 4, 4}, {0, 0, 0});
    KaLine line;
    KtDArray<KaVertex> v;
    KaAppendVertex(v, KaVertex(4, 4, 4));
    KaAppendVertex(v, KaVertex(8, 8, 8));
    line.setVertices(v);
    for (bool share : {true, false}) {
        SCOPED_TRACE(share ? "sharing" : "not sharing");
        KaVertexPoolShareScope scope(share);
        KaBody body;
        for (KaPolygon* p : {&a, &b, &c, &d})
            body.appendPolygon(p);
        body.appendLine(&line);
        KaVertexPool pool(body);
        ASSERT_TRUE(pool.hasPolygonCorners(4));
        EXPECT_FALSE(pool.hasPolygonCorners(3));
        for (int k = 0; k < 4; ++k) {
            const KaPolygon& p = *body.polygons[k];
            ASSERT_EQ(pool.polygonCornerCount(k), p.vertices().count());
            for (int i = 0; i < p.vertices().count(); ++i)
                EXPECT_EQ(pool.polygonCornerIndices(k)[i], pool.indexOf(p.vertices()[i]))
                    << "polygon " << k << " corner " << i;
        }
        for (int i = 0; i < pool.count(); ++i)
            EXPECT_EQ(pool.indexOfVertex(i), pool.indexOf(pool.vertex(i))) << "vertex " << i;
        EXPECT_EQ(pool.polygonCornerIndices(1)[1], -1) << "a position that is not a number";
        EXPECT_EQ(pool.polygonCornerIndices(2)[2], 1) << "-0 is 0";
    }
}

TEST(VertexPool, AddedVerticesKeepTheirLookUp) {
    KaVertexPool pool;
    EXPECT_FALSE(pool.hasPolygonCorners(0)) << "a pool not made from a body keeps no corners";
    pool.addPolygon(triangle({0, 0, 0}, {1, 0, 0}, {0, 0, 0}));
    ASSERT_EQ(pool.count(), 2);
    EXPECT_EQ(pool.indexOfVertex(0), 0);
    EXPECT_EQ(pool.indexOfVertex(1), 1);
}
