// Posing a model at a motion frame and asking for posed geometry: a limb moved by its body map
// flexes its vertices back towards its parent by their weights, one vertex or a range or every
// body; the nearest flexed vertex; the nearest surface point of polygons and strips with its
// triangle, barycentric weights and plane value; and the surface point those give back.
#include <gtest/gtest.h>

#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "scene/KagAnim.h"
#include "scene/KagBodyClosestPoint.h"
#include "scene/KagVertex.h"

#include "AnimTestSupport.h"
#include "BodyTestSupport.h"

using namespace motiontest;
using scenetest::addPolygon;
using scenetest::addStrip;
using scenetest::addVertex;
using scenetest::expectPoint;

namespace {

KagVertex* flexing(KagVertex* v, float weight) {
    v->addEffect(new KagVertexFlexEffect(weight));
    return v;
}

// Body 1 under the root and the limb, body 2, under body 1. At frame 3 the limb's map moves it
// by (31, 32, 0) and body 1's map by (0, 0, 31). The limb's triangle has a vertex that follows
// body 1 fully, one that follows it half way, and one without effects.
class AnimPosing : public ::testing::Test {
protected:
    void SetUp() override {
        upperVertex = flexing(addVertex(*bodies.add(1, 0), 5, 5, 5), 1.0f);
        bodies[1]->rebuildEffectVertices();
        KagBody& limb = *bodies.add(2, 1, animtest::translation(0, 10, 0));
        full = flexing(addVertex(limb, 0, 0, 0), 1.0f);
        half = flexing(addVertex(limb, 1, 0, 0), 0.5f);
        rigid = addVertex(limb, 0, 1, 0);
        addPolygon(limb, {full, half, rigid});
        limb.rebuildEffectVertices();
        mapping.addBodyMap(mapOf(1, {{kTransZ, 1}}));
        mapping.addBodyMap(mapOf(2, {{kTransX, 1}, {kTransY, 2}}));
        anim.setModel(&bodies.model);
        anim.setMapping(&mapping);
        anim.setMotion(&motion);
        frame = motion.frame(3);
        ASSERT_NE(nullptr, frame);
    }
    KagBody* limb() { return bodies[2]; }

    animtest::Bodies bodies;
    KaGraphicMapping mapping;
    KaMotion motion = animtest::motionOf({3}, 2); // values 31 and 32
    KagAnim anim;
    const KaFrame* frame = nullptr;
    KagVertex* upperVertex = nullptr;
    KagVertex *full = nullptr, *half = nullptr, *rigid = nullptr;
};

// Posed, the limb's map moves the limb by t; a vertex of weight w is moved by -w t in the limb's
// space, so that it stays with the parent as far as its weight says.
const KtPoint kFullPosed(-31, -32, 0);
const KtPoint kHalfPosed(1 - 15.5f, -16, 0);

TEST_F(AnimPosing, FlexingABodyMovesItsVerticesBackByTheirWeights) {
    anim.flexBodyVertices(limb(), frame);
    expectPoint(kFullPosed, *full, "weight 1");
    expectPoint(kHalfPosed, *half, "weight 0.5");
    expectPoint(KtPoint(0, 1, 0), *rigid, "no effects");
    expectPoint(KtPoint(5, 5, 5), *upperVertex, "another body is not flexed");
    // The body transforms are posed on the way.
    EXPECT_FLOAT_EQ(31.0f, limb()->worldTransform.m[12]);
    // Without a frame: the rest pose.
    anim.flexBodyVertices(limb(), nullptr);
    expectPoint(KtPoint(0, 0, 0), *full, "rest");
    expectPoint(KtPoint(1, 0, 0), *half, "rest");
    // A range flexes those effect vertices alone.
    anim.flexBodyVertices(limb(), frame, 1, 1);
    expectPoint(KtPoint(0, 0, 0), *full, "outside the range");
    expectPoint(kHalfPosed, *half, "in the range");
}

TEST_F(AnimPosing, FlexingAllBodiesPosesEachWithItsOwnMap) {
    anim.flexAllBodies(frame);
    expectPoint(kFullPosed, *full, "limb");
    expectPoint(kHalfPosed, *half, "limb");
    expectPoint(KtPoint(5, 5, 5 - 31), *upperVertex, "body 1 by its own map");
    anim.flexAllBodies(nullptr);
    expectPoint(KtPoint(0, 0, 0), *full, "rest");
    expectPoint(KtPoint(5, 5, 5), *upperVertex, "rest");
}

TEST_F(AnimPosing, NearestFlexVertexIsTheNearestPosedEffectVertex) {
    // The rigid vertex is nearest to the origin but carries no effect.
    EXPECT_EQ(half, anim.nearestFlexVertex(KtPoint(0, 1, 0), limb(), frame));
    EXPECT_EQ(full, anim.nearestFlexVertex(KtPoint(-30, -30, 0), limb(), frame));
    // At rest the full vertex sits at the origin.
    EXPECT_EQ(full, anim.nearestFlexVertex(KtPoint(0.1f, 0, 0), limb(), nullptr));
    // Equally near: the first effect vertex.
    EXPECT_EQ(full, anim.nearestFlexVertex(KtPoint(0.5f, 0, 0), limb(), nullptr));
    KagBody* bare = bodies.add(3, 0);
    addVertex(*bare, 0, 0, 0);
    EXPECT_EQ(nullptr, anim.nearestFlexVertex(KtPoint(), bare, frame));
    EXPECT_EQ(nullptr, anim.nearestFlexVertex(KtPoint(), nullptr, frame));
}

TEST_F(AnimPosing, FlexedVertexPositionFlexesThatVertexAlone) {
    KtPoint out(9, 9, 9);
    EXPECT_TRUE(anim.flexedVertexPosition(out, frame, limb(), 1));
    expectPoint(kHalfPosed, out);
    expectPoint(KtPoint(0, 0, 0), *full, "the other vertex stays");
    out = KtPoint(9, 9, 9);
    EXPECT_FALSE(anim.flexedVertexPosition(out, frame, limb(), 2)) << "two effect vertices";
    EXPECT_FALSE(anim.flexedVertexPosition(out, frame, limb(), -1));
    expectPoint(KtPoint(9, 9, 9), out, "left as it was");
}

TEST_F(AnimPosing, ClosestSurfacePointOfThePosedTriangleAndBack) {
    const KtPoint centroid = (kFullPosed + kHalfPosed + KtPoint(0, 1, 0)) * (1.0f / 3.0f);
    KagBodyTriangle triangle;
    KtPoint bary;
    float plane = 0;
    const KtPoint got = anim.closestSurfacePoint(triangle, bary, plane,
                                                 centroid + KtPoint(0, 0, 5), limb(), frame);
    expectPoint(centroid, got);
    EXPECT_EQ(full, triangle.vertices[0]);
    EXPECT_EQ(half, triangle.vertices[1]);
    EXPECT_EQ(rigid, triangle.vertices[2]);
    expectPoint(KtPoint(1, 1, 1) * (1.0f / 3.0f), bary, "barycentric weights");
    EXPECT_NEAR(5.0f, plane, 1e-4) << "above the counter-clockwise face";
    KtPoint back;
    anim.surfacePoint(back, limb(), frame, triangle, bary);
    expectPoint(centroid, back);
    // Without a frame the vertices are used as they stand: still posed.
    anim.surfacePoint(back, limb(), nullptr, triangle, KtPoint(1, 0, 0));
    expectPoint(kFullPosed, back);
    // At rest (posed without a frame first) the same weights give the rest triangle's point.
    anim.flexBodyVertices(limb(), nullptr);
    anim.surfacePoint(back, limb(), nullptr, triangle, KtPoint(0, 0.5f, 0.5f));
    expectPoint(KtPoint(0.5f, 0.5f, 0), back);
}

// The faces of strips and polygons, their winding, ties and degenerate faces.
TEST(BodyClosestPoint, StripTrianglesPolygonFansTiesAndEmptyBodies) {
    KagBody body;
    KagVertex* v[4] = {addVertex(body, 0, 0, 0), addVertex(body, 1, 0, 0),
                       addVertex(body, 0, 1, 0), addVertex(body, 1, 1, 0)};
    addStrip(body, {v[0], v[1], v[2], v[3]});
    KagBodyTriangle t;
    float plane = 0;
    // Above the second strip triangle, wound (2, 1, 3) so that it faces as the first.
    expectPoint(KtPoint(0.8f, 0.8f, 0), KagBodyClosestPoint(body, KtPoint(0.8f, 0.8f, 1), t, plane));
    EXPECT_EQ(v[2], t.vertices[0]);
    EXPECT_EQ(v[1], t.vertices[1]);
    EXPECT_EQ(v[3], t.vertices[2]);
    EXPECT_NEAR(1.0f, plane, 1e-5);
    // A polygon over the same square comes later: a tie keeps the strip's triangle.
    addPolygon(body, {v[0], v[1], v[3], v[2]});
    KagBodyClosestPoint(body, KtPoint(0.2f, 0.1f, 1), t, plane);
    EXPECT_EQ(v[0], t.vertices[0]);
    EXPECT_EQ(v[1], t.vertices[1]);
    EXPECT_EQ(v[2], t.vertices[2]);
    // A strictly nearer polygon wins, and names the triangle of its fan holding the point.
    KagVertex* q[4] = {addVertex(body, 0, 0, 0.5f), addVertex(body, 1, 0, 0.5f),
                       addVertex(body, 1, 1, 0.5f), addVertex(body, 0, 1, 0.5f)};
    addPolygon(body, {q[0], q[1], q[2], q[3]});
    expectPoint(KtPoint(0.2f, 0.9f, 0.5f), KagBodyClosestPoint(body, KtPoint(0.2f, 0.9f, 1), t, plane));
    EXPECT_EQ(q[0], t.vertices[0]);
    EXPECT_EQ(q[2], t.vertices[1]);
    EXPECT_EQ(q[3], t.vertices[2]);
    EXPECT_NEAR(0.5f, plane, 1e-5);

    // Faces without area, and bodies without faces: the origin and a null triangle.
    KagBody flat;
    addPolygon(flat, {addVertex(flat, 0, 0, 0), addVertex(flat, 1, 0, 0), addVertex(flat, 2, 0, 0)});
    KagBody empty;
    for (KagBody* b : {&flat, &empty}) {
        plane = 7;
        expectPoint(KtPoint(), KagBodyClosestPoint(*b, KtPoint(3, 3, 3), t, plane));
        EXPECT_TRUE(t.isNull());
        EXPECT_EQ(0.0f, plane);
    }
    int faces = 0;
    for (KagBodyTriangleIterator it(empty); it.next();)
        ++faces;
    EXPECT_EQ(0, faces);
    for (KagBodyTriangleIterator it(body); it.next();)
        ++faces;
    EXPECT_EQ(4, faces) << "two strip triangles and two polygons";
}

TEST_F(AnimPosing, AFacelessBodyGivesTheOriginAndZeroWeights) {
    KagBody* bare = bodies.add(3, 0);
    KagBodyTriangle triangle;
    KtPoint bary(1, 1, 1);
    float plane = 3;
    expectPoint(KtPoint(), anim.closestSurfacePoint(triangle, bary, plane, KtPoint(1, 2, 3), bare,
                                                    frame));
    EXPECT_TRUE(triangle.isNull());
    expectPoint(KtPoint(), bary);
    EXPECT_EQ(0.0f, plane);
    KtPoint out(4, 4, 4);
    anim.surfacePoint(out, bare, frame, triangle, KtPoint(1, 0, 0));
    expectPoint(KtPoint(), out);
}

} // namespace
