// Rectangle hit queries on known geometry under a known perspective camera: faces cut at the near
// plane, culling and the depth limits, lines and vertices by their own rules, bounding geometry
// of the box draw style and of bones, deforming bodies without the box pre-test, ghosted bodies,
// the animations the walk reaches or skips, viewports without pixels, and a comparison of the
// reported faces with what the same faces draw.
#include "scene/KagHitQuery.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "motion/KaMotion.h"
#include "scene/KagBone.h"
#include "scene/KagLine.h"
#include "scene/KagScene.h"
#include "scene/KagSceneView.h"

#include "AnimTestSupport.h"
#include "BodyTestSupport.h"
#include "SceneGLTest.h"
#include "TestScenes.h"

using animtest::Bodies;
using animtest::translation;
using namespace scenetest;

namespace {

using TestScene = scenetest::QuietScene;

// A face hit with a copy of its visible part.
struct FaceHit {
    KagScene::HitFaceData_t data;
    std::vector<KtPoint> visible;
};

// What one query reported.
struct Hits {
    std::vector<FaceHit> faces;
    std::vector<KagScene::HitVertexData_t> vertices;
};

void onFace(KagScene::HitFaceData_t& hit, void* data) {
    FaceHit h{hit, {}};
    if (hit.visible)
        for (int i = 0; i < hit.visible->count(); ++i)
            h.visible.push_back((*hit.visible)[i]);
    h.data.visible = nullptr;
    static_cast<Hits*>(data)->faces.push_back(h);
}

void onVertex(KagScene::HitVertexData_t& hit, void* data) {
    static_cast<Hits*>(data)->vertices.push_back(hit);
}

// A quad at depth z (eye coordinates), counter-clockwise as seen from the eye unless reversed.
KagPolygon* quadAt(KagBody& body, float x0, float y0, float x1, float y1, float z,
                   bool reversed = false) {
    KagVertex* a = addVertex(body, x0, y0, z);
    KagVertex* b = addVertex(body, x1, y0, z);
    KagVertex* c = addVertex(body, x1, y1, z);
    KagVertex* d = addVertex(body, x0, y1, z);
    return reversed ? addPolygon(body, {d, c, b, a}) : addPolygon(body, {a, b, c, d});
}

// The pixel whose centre shows the eye point (x, y, z) in the fixture's view.
int pixelOf(float ndc) {
    return int(std::floor((ndc + 1.0f) * kSize * 0.5f));
}

class KagHitQueryTest : public SceneGLTest {
protected:
    void SetUp() override {
        SceneGLTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // The eye at the origin looking down -z; near plane at 1, far plane at 10, and the
        // planes x = ±1, y = ±1 at depth 1.
        KgMatrixMode(1);
        KgLoadIdentity();
        KgFrustum(-1, 1, -1, 1, 1, 10);
        KgMatrixMode(0);
        KgLoadIdentity();
        bodies.add(1, 0);
        anim.setModel(&bodies.model);
        scene.addSubAnimation(&anim);
    }
    void TearDown() override {
        scene.removeSubAnimation(&anim);
        gltest::usePixelView(kSize);
        SceneGLTest::TearDown();
    }
    // Rebuilds the records after the model changed.
    void rebind() {
        anim.setModel(nullptr);
        anim.setModel(&bodies.model);
    }
    Hits query(int x1, int y1, int x2, int y2, bool includeGhosts = false, int vx0 = 0,
               int vx1 = kSize - 1, int vy0 = 0, int vy1 = kSize - 1) {
        Hits hits;
        SceneView view(&scene);
        scene.hitQuery(vx0, vx1, vy0, vy1, x1, y1, x2, y2, includeGhosts, onFace, onVertex, &hits,
                       view);
        return hits;
    }
    Hits wholeView() { return query(0, 0, kSize - 1, kSize - 1); }
    Hits centre() { return query(31, 31, 32, 32); }

    TestScene scene;
    Bodies bodies;
    KagAnim anim;
};

TEST_F(KagHitQueryTest, AFaceCrossingTheNearPlaneReportsOnlyItsVisiblePart) {
    // A strip of floor below the eye from in front of the near plane to depth 3.
    KagBody& b = *bodies[1];
    KagVertex* v[4] = {addVertex(b, -0.25f, -0.5f, -0.25f), addVertex(b, 0.25f, -0.5f, -0.25f),
                       addVertex(b, 0.25f, -0.5f, -3), addVertex(b, -0.25f, -0.5f, -3)};
    addPolygon(b, {v[0], v[1], v[2], v[3]});
    const Hits hits = wholeView();
    ASSERT_EQ(1u, hits.faces.size());
    const FaceHit& h = hits.faces[0];
    EXPECT_EQ(&anim, h.data.anim);
    EXPECT_EQ(&b, h.data.body);
    EXPECT_EQ(b.elements[0], h.data.element);
    EXPECT_EQ(0, h.data.elementIndex);
    // At the near plane the strip shows from x = -0.25 to 0.25 at y = -0.5; at depth 3 a third of
    // that.
    const float far = 11.0f / 9.0f - 20.0f / 27.0f;
    const KtPoint want[4] = {KtPoint(-0.25f, -0.5f, -1), KtPoint(0.25f, -0.5f, -1),
                             KtPoint(0.25f / 3, -0.5f / 3, far),
                             KtPoint(-0.25f / 3, -0.5f / 3, far)};
    ASSERT_EQ(4u, h.visible.size());
    for (const KtPoint& w : want) {
        bool found = false;
        for (const KtPoint& p : h.visible)
            found = found || ((p - w).length() < 1e-4f);
        EXPECT_TRUE(found) << w.x << " " << w.y << " " << w.z;
    }
    // The point lies on the visible part of the face, in body coordinates.
    EXPECT_NEAR(-0.5f, h.data.point.y, 1e-4);
    EXPECT_LE(h.data.point.z, -1.0f + 1e-4f);
    EXPECT_GE(h.data.point.z, -3.0f - 1e-4f);
    EXPECT_GT(h.data.depth, -1.0f);
    EXPECT_LT(h.data.depth, far);
    expectPoint(static_cast<KagPolygon*>(b.elements[0])->facetNormal, h.data.normal);
}

TEST_F(KagHitQueryTest, CullingDropsFacesTurnedAway) {
    struct Case {
        const char* name;
        bool reversed, culling;
        size_t hits;
    } cases[] = {
        {"front face, no culling", false, false, 1},
        {"front face, culling", false, true, 1},
        {"back face, no culling", true, false, 1},
        {"back face, culling", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bodies model;
        quadAt(*model.add(1, 0), -1, -1, 1, 1, -5, c.reversed);
        anim.setModel(&model.model);
        anim.setBackfaceRemoval(c.culling, false);
        EXPECT_EQ(c.hits, centre().faces.size());
    }
    // Culling needs a face: two points left make none.
    Bodies model;
    KagBody& b = *model.add(1, 0);
    addBox(b, -1, -1, -6, 1, 1, -4); // passes the box test
    addPolygon(b, {addVertex(b, -1, 0, -5), addVertex(b, 1, 0, -5)});
    anim.setModel(&model.model);
    anim.setBackfaceRemoval(false, false);
    std::set<int> reported;
    for (const FaceHit& h : query(0, 31, kSize - 1, 32).faces)
        reported.insert(h.data.elementIndex);
    EXPECT_EQ(1u, reported.count(6)) << "a two-point polygon shows without culling";
    anim.setBackfaceRemoval(true, false);
    reported.clear();
    for (const FaceHit& h : query(0, 31, kSize - 1, 32).faces)
        reported.insert(h.data.elementIndex);
    EXPECT_EQ(0u, reported.count(6));
    anim.setModel(&bodies.model);
}

TEST_F(KagHitQueryTest, FacesAtTheFarPlaneOrWhollyBeforeTheNearPlaneAreDropped) {
    struct Case {
        const char* name;
        float z[4];
        size_t hits;
    } cases[] = {
        {"inside the view volume", {-5, -5, -5, -5}, 1},
        {"just before the far plane", {-9.5f, -9.5f, -9.5f, -9.5f}, 1},
        {"one corner at the far plane", {-5, -5, -5, -10}, 0},
        {"one corner beyond the far plane", {-5, -12, -5, -5}, 0},
        {"wholly before the near plane", {-0.5f, -0.5f, -0.5f, -0.5f}, 0},
        {"behind the eye", {2, 2, 2, 2}, 0},
        {"two corners before the near plane", {-0.5f, -0.5f, -3, -3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bodies model;
        KagBody& b = *model.add(1, 0);
        // Corners at x, y = ±0.1 of their depth: the face always covers the centre pixels.
        const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        KagVertex* v[4];
        for (int k = 0; k < 4; ++k) {
            const float s = 0.1f * std::fabs(c.z[k]);
            v[k] = addVertex(b, xy[k][0] * s, xy[k][1] * s, c.z[k]);
        }
        addPolygon(b, {v[0], v[1], v[2], v[3]});
        anim.setModel(&model.model);
        const Hits hits = wholeView();
        EXPECT_EQ(c.hits, hits.faces.size());
        for (const FaceHit& h : hits.faces)
            for (const KtPoint& p : h.visible) {
                EXPECT_GE(p.z, -1.0f - 1e-4f);
                EXPECT_LT(p.z, 1.0f);
            }
    }
    anim.setModel(&bodies.model);
}

TEST_F(KagHitQueryTest, LineSegmentsAreCutAtTheNearPlaneAndToTheRectangle) {
    KagBody& b = *bodies[1];
    addBox(b, -2, -2, -6, 2, 2, -4);
    // Segment 0 crosses the near plane, segment 1 reaches beyond the far plane.
    auto* line = new KagLine();
    KtDArray<KagVertex*> points;
    points.append(addVertex(b, 0, 0, -0.5f));
    points.append(addVertex(b, 0.5f, 0, -2));
    points.append(addVertex(b, 0.5f, 0, -20));
    line->setVertices(points);
    addElement(b, line);
    // Across the view at depth 5.
    auto* across = new KagLine();
    KtDArray<KagVertex*> ends;
    ends.append(addVertex(b, -4, 0.05f, -5));
    ends.append(addVertex(b, 4, 0.05f, -5));
    across->setVertices(ends);
    addElement(b, across);

    std::vector<FaceHit> lines;
    for (const FaceHit& h : wholeView().faces)
        if (h.data.elementIndex >= 6)
            lines.push_back(h);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(6, lines[0].data.elementIndex);
    EXPECT_EQ(line, lines[0].data.element);
    expectPoint(KtPoint(0, 0, 0), lines[0].data.normal, "lines have no normal");
    ASSERT_EQ(2u, lines[0].visible.size());
    EXPECT_NEAR(-1.0f, lines[0].visible[0].z, 1e-4) << "the near end is cut at the near plane";
    EXPECT_NEAR(0.25f, lines[0].visible[1].x, 1e-4);

    // A rectangle in the middle: the crossing line shows exactly across it.
    const float ndcMin = (20 + 0.5f) / 32 - 1, ndcMax = (40 + 0.5f) / 32 - 1;
    std::vector<FaceHit> middle;
    for (const FaceHit& h : query(20, 20, 40, 40).faces)
        if (h.data.element == across)
            middle.push_back(h);
    ASSERT_EQ(1u, middle.size());
    ASSERT_EQ(2u, middle[0].visible.size());
    EXPECT_NEAR(ndcMin, std::min(middle[0].visible[0].x, middle[0].visible[1].x), 1e-4);
    EXPECT_NEAR(ndcMax, std::max(middle[0].visible[0].x, middle[0].visible[1].x), 1e-4);
    EXPECT_NEAR(0.01f, middle[0].visible[0].y, 1e-4);
    EXPECT_NEAR(0.05f, middle[0].data.point.y, 1e-4) << "the midpoint in body coordinates";
    EXPECT_NEAR(-5.0f, middle[0].data.point.z, 1e-3);
}

TEST_F(KagHitQueryTest, VerticesInsideTheRectangleInListOrderWithoutDepthTest) {
    KagBody& b = *bodies[1];
    quadAt(b, -1, -1, 1, 1, -5); // vertices 0 to 3, outside the centre
    KagVertex* centreFar = addVertex(b, 0, 0, -5);
    addVertex(b, 4, 4, -5);                            // off the centre
    addVertex(b, 0, 0, 5);                             // behind the eye
    KagVertex* beforeNear = addVertex(b, 0, 0, -0.5f); // nearer than the near plane
    const Hits hits = query(30, 30, 33, 33);
    ASSERT_EQ(2u, hits.vertices.size());
    EXPECT_EQ(centreFar, hits.vertices[0].vertex);
    EXPECT_EQ(beforeNear, hits.vertices[1].vertex);
    EXPECT_EQ(&anim, hits.vertices[0].anim);
    EXPECT_EQ(&b, hits.vertices[0].body);
    EXPECT_NEAR(11.0f / 9.0f - 4.0f / 9.0f, hits.vertices[0].depth, 1e-4);
    EXPECT_LT(hits.vertices[1].depth, -1.0f);
    EXPECT_EQ(1u, hits.faces.size());
}

TEST_F(KagHitQueryTest, BoundingBoxStyleAndBonesReportBoundingGeometry) {
    addBox(*bodies[1], -1, -1, -6, 1, 1, -4);
    const Hits elementFaces = wholeView();
    ASSERT_EQ(6u, elementFaces.faces.size());
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(int(i), elementFaces.faces[i].data.elementIndex);

    anim.setDrawStyle(2, false);
    const Hits boxFaces = wholeView();
    ASSERT_EQ(6u, boxFaces.faces.size()) << "no culling of box faces";
    std::set<std::vector<float>> normals;
    for (const FaceHit& h : boxFaces.faces) {
        EXPECT_EQ(nullptr, h.data.element);
        EXPECT_EQ(-1, h.data.elementIndex);
        EXPECT_TRUE(h.visible.empty()) << "bounding geometry passes no visible part";
        EXPECT_GT(h.data.depth, -1.0f);
        EXPECT_LT(h.data.depth, 1.0f);
        // The point is a corner of the box's visible part, in body coordinates.
        EXPECT_NEAR(1.0f, std::max(std::fabs(h.data.point.x), std::fabs(h.data.point.y)), 1e-4);
        normals.insert({h.data.normal.x, h.data.normal.y, h.data.normal.z});
    }
    EXPECT_EQ(6u, normals.size());
    const Hits centreFaces = centre();
    ASSERT_EQ(2u, centreFaces.faces.size()) << "front and back of the box";
    EXPECT_NE(centreFaces.faces[0].data.normal.z, centreFaces.faces[1].data.normal.z);
    anim.setDrawStyle(0, false);

    // Bones: every face of the bone's prism that shows, element faces not while the skin is
    // hidden.
    bodies[1]->addBone(KagBone(KtPoint(0, 0, -4), KtPoint(0, 0, -6)));
    anim.skinShown = false;
    anim.bonesShown = true;
    const Hits bones = wholeView();
    ASSERT_EQ(size_t(bodies[1]->bones[0].polygons.count()), bones.faces.size());
    for (size_t i = 0; i < bones.faces.size(); ++i) {
        EXPECT_EQ(nullptr, bones.faces[i].data.element);
        expectPoint(bodies[1]->bones[0].polygons[int(i)]->facetNormal, bones.faces[i].data.normal);
    }
    anim.skinShown = true;
    EXPECT_EQ(6u + bones.faces.size(), wholeView().faces.size());
}

TEST_F(KagHitQueryTest, DeformingBodiesSkipTheBoxPreTest) {
    struct Case {
        const char* name;
        bool deforming;
        int style;
        size_t hits;
    } cases[] = {
        {"stale box, not deforming", false, 0, 0},
        {"stale box, deforming", true, 0, 1},
        {"stale box, deforming, box style", true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bodies model;
        KagBody& b = *model.add(1, 0);
        quadAt(b, -1, -1, 1, 1, -5);
        // A box left from before the vertices moved: far off to the side.
        b.boundsMinX = 100, b.boundsMaxX = 101;
        b.boundsMinY = b.boundsMinZ = -1, b.boundsMaxY = b.boundsMaxZ = 1;
        b.boundsValid = true;
        b.deformsShape = c.deforming;
        anim.setModel(&model.model);
        anim.setDrawStyle(c.style, false);
        EXPECT_EQ(c.hits, centre().faces.size());
    }
    anim.setDrawStyle(0, false);
    anim.setModel(&bodies.model);
}

TEST_F(KagHitQueryTest, GhostedBodiesAreSkippedWhileTheirChildrenAreTested) {
    quadAt(*bodies[1], -2, -1, -1, 1, -5);
    quadAt(*bodies.add(2, 1), 1, -1, 2, 1, -5);
    rebind();
    anim.ghostBody(1);
    struct Case {
        const char* name;
        bool include, shown;
        std::set<int> bodies;
    } cases[] = {
        {"ghosts left out", false, true, {2}},
        {"ghosts asked for but not shown", true, false, {2}},
        {"ghosts asked for and shown", true, true, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.mShowGhosts = c.shown;
        std::set<int> got;
        for (const FaceHit& h : query(0, 0, kSize - 1, kSize - 1, c.include).faces)
            got.insert(h.data.body->id());
        EXPECT_EQ(c.bodies, got);
    }
    scene.mShowGhosts = false;
}

TEST_F(KagHitQueryTest, TheWalkPosesBodiesAndReachesSubAnimations) {
    // Body 1 moved right by 1 and doubled; the sub-animation hangs on it.
    bodies[1]->localTransform = translation(1, 0, 0);
    bodies[1]->setScale(2.0f);
    Bodies subModel;
    quadAt(*subModel.add(1, 0), -0.25f, -0.25f, 0.25f, 0.25f, -2.5f); // at depth 5 once doubled
    KagAnim attached, world;
    attached.setModel(&subModel.model);
    anim.addSubAnimation(1, &attached);
    // x = 1 at depth 5 shows at x = 0.2.
    const int px = pixelOf(0.2f);
    Hits hits = query(px - 1, 31, px + 1, 32);
    ASSERT_EQ(1u, hits.faces.size());
    EXPECT_EQ(&attached, hits.faces[0].data.anim);
    EXPECT_EQ(subModel[1], hits.faces[0].data.body);
    EXPECT_NEAR(-2.5f, hits.faces[0].data.point.z, 1e-3) << "the point in the sub body's space";
    EXPECT_TRUE(centre().faces.empty());

    // A world sub-animation is placed by its own placement under its parent's.
    Bodies worldModel;
    quadAt(*worldModel.add(1, 0), -0.5f, -0.5f, 0.5f, 0.5f, 0);
    world.setModel(&worldModel.model);
    world.setPlacement(translation(0, 0, -5));
    anim.addSubAnimation(&world);
    hits = centre();
    ASSERT_EQ(1u, hits.faces.size());
    EXPECT_EQ(&world, hits.faces[0].data.anim);

    // Hidden: nothing of the tree; not pickable: its own bodies and so only what hangs on
    // them and beside them.
    anim.hidden = true;
    EXPECT_TRUE(wholeView().faces.empty()) << "hidden";
    anim.hidden = false;
    anim.pickable = false;
    std::set<KagAnim*> reached;
    quadAt(*bodies[1], -0.5f, 1, 0.5f, 1.5f, -2.5f);
    for (const FaceHit& h : wholeView().faces)
        reached.insert(h.data.anim);
    EXPECT_EQ((std::set<KagAnim*>{&attached, &world}), reached) << "not pickable";
    anim.pickable = true;
    reached.clear();
    for (const FaceHit& h : wholeView().faces)
        reached.insert(h.data.anim);
    EXPECT_EQ((std::set<KagAnim*>{&anim, &attached, &world}), reached);

    anim.removeSubAnimation(&world);
    anim.removeBodySubAnimation(1, &attached);
}

TEST_F(KagHitQueryTest, BodiesArePosedByTheirMapAtTheCurrentFrame) {
    quadAt(*bodies[1], -0.25f, -0.25f, 0.25f, 0.25f, -5);
    KaGraphicMapping mapping;
    mapping.addBodyMap(motiontest::mapOf(1, {{motiontest::kTransX, 1}}));
    KaMotion motion = animtest::smallMotionOf({2, 4}, 1, 0.5f); // x 1 at frame 2, 2 at frame 4
    anim.setMapping(&mapping);
    anim.setMotion(&motion);
    struct Case {
        const char* name;
        int frame;
        float ndcX; // where the quad's centre shows
    } cases[] = {{"frame 2", 2, 0.2f}, {"frame 4", 4, 0.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        anim.setFrame(c.frame);
        const int px = pixelOf(c.ndcX);
        EXPECT_TRUE(centre().faces.empty());
        const Hits hits = query(px, 31, px + 1, 32);
        ASSERT_EQ(1u, hits.faces.size());
        EXPECT_NEAR(0.0f, hits.faces[0].data.point.y, 1e-3) << "the point in body coordinates";
        EXPECT_NEAR(-5.0f, hits.faces[0].data.point.z, 1e-3);
        EXPECT_LT(std::fabs(hits.faces[0].data.point.x), 0.25f);
    }
    anim.setMotion(nullptr);
    anim.setMapping(nullptr);
}

TEST_F(KagHitQueryTest, AnimationsWithoutTheCurrentMotionFrameReportNothing) {
    quadAt(*bodies[1], -1, -1, 1, 1, -5);
    KaMotion motion = animtest::motionOf({5});
    anim.setMotion(&motion);
    anim.setFrame(3);
    EXPECT_TRUE(centre().faces.empty());
    anim.setFrame(5);
    EXPECT_EQ(1u, centre().faces.size());
    anim.setMotion(nullptr);
}

TEST_F(KagHitQueryTest, ViewportsWithoutPixelsAndRectanglesOfAnyCorners) {
    quadAt(*bodies[1], -1, -1, 1, 1, -5);
    struct Case {
        const char* name;
        int x1, y1, x2, y2, vx0, vx1, vy0, vy1;
        size_t hits;
    } cases[] = {
        {"corners in order", 28, 28, 35, 35, 0, 63, 0, 63, 1},
        {"corners swapped", 35, 35, 28, 28, 0, 63, 0, 63, 1},
        {"one pixel", 31, 31, 31, 31, 0, 63, 0, 63, 1},
        {"beyond the viewport", -500, -500, 900, 900, 0, 63, 0, 63, 1},
        {"beside the face", 0, 0, 10, 10, 0, 63, 0, 63, 0},
        {"viewport without width", 0, 0, 63, 63, 0, -1, 0, 63, 0},
        {"viewport without height", 0, 0, 63, 63, 0, 63, 7, 6, 0},
        {"inverted viewport", 0, 0, 63, 63, 63, 0, 0, 63, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hits,
                  query(c.x1, c.y1, c.x2, c.y2, false, c.vx0, c.vx1, c.vy0, c.vy1).faces.size());
    }
    // Callbacks may be missing; a view without a scene finds nothing.
    SceneView view(&scene);
    scene.hitQuery(0, 63, 0, 63, 0, 0, 63, 63, false, nullptr, nullptr, nullptr, view);
    Hits hits;
    SceneView none(nullptr);
    scene.hitQuery(0, 63, 0, 63, 0, 0, 63, 63, false, onFace, onVertex, &hits, none);
    EXPECT_TRUE(hits.faces.empty());
}

// Faces in their own flat colours, never overlapping on screen, at random depths: every face
// the query reports for a rectangle shrunk by a pixel shows in the rectangle, and every colour
// seen in the rectangle belongs to a face reported for it grown by a pixel.
TEST_F(KagHitQueryTest, ReportedFacesMatchTheColoursDrawn) {
    std::mt19937 random(48);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // A 6 x 6 grid of cells in normalised device coordinates, one face in each, spread over three
    // bodies; meshes and polygons alike.
    Bodies model;
    KagBody* owners[3] = {model.add(1, 0), model.add(2, 1), model.add(3, 0)};
    std::map<const Kag_BodyElement*, uint32_t> colourOf;
    std::vector<std::pair<const KagBody*, const Kag_BodyElement*>> faces;
    const int cells = 6;
    for (int cy = 0; cy < cells; ++cy)
        for (int cx = 0; cx < cells; ++cx) {
            const float cell = 2.0f / cells;
            const float x0 = -1 + cell * (float(cx) + 0.1f + 0.3f * unit(random));
            const float x1 = -1 + cell * (float(cx) + 0.6f + 0.3f * unit(random));
            const float y0 = -1 + cell * (float(cy) + 0.1f + 0.3f * unit(random));
            const float y1 = -1 + cell * (float(cy) + 0.6f + 0.3f * unit(random));
            const float depth = 1.5f + 8.0f * unit(random);
            KagBody& b = *owners[(cx + cy) % 3];
            KagVertex* v[4] = {addVertex(b, x0 * depth, y0 * depth, -depth),
                               addVertex(b, x1 * depth, y0 * depth, -depth),
                               addVertex(b, x0 * depth, y1 * depth, -depth),
                               addVertex(b, x1 * depth, y1 * depth, -depth)};
            Kag_BodyElement* e =
                (cx + cy) % 2 ? static_cast<Kag_BodyElement*>(addStrip(b, {v[0], v[1], v[2], v[3]}))
                              : addPolygon(b, {v[0], v[1], v[3], v[2]});
            colourOf[e] = uint32_t(0x10 + 4 * faces.size());
            faces.push_back({&b, e});
        }
    anim.setModel(&model.model);

    // Draw every face in its colour: red channel = the face's number.
    clear();
    for (const auto& [body, e] : faces) {
        int n = 0;
        KagVertex* const* v = e->vertexList(n);
        glColor3ub(GLubyte(colourOf[e]), 0, 0);
        glBegin(e->elementType() == Kag_BodyElement::TMeshType ? GL_TRIANGLE_STRIP : GL_POLYGON);
        for (int i = 0; i < n; ++i)
            glVertex3f(v[i]->x, v[i]->y, v[i]->z);
        glEnd();
    }
    const std::vector<uint8_t> image = pixels();
    auto reported = [&](int x0, int y0, int x1, int y1) {
        std::set<uint32_t> out;
        for (const FaceHit& h : query(x0, y0, x1, y1).faces)
            out.insert(colourOf[h.data.element]);
        return out;
    };
    std::uniform_int_distribution<int> coordinate(0, kSize - 1);
    for (int round = 0; round < 60; ++round) {
        int x0 = coordinate(random), x1 = coordinate(random);
        int y0 = coordinate(random), y1 = coordinate(random);
        if (x0 > x1)
            std::swap(x0, x1);
        if (y0 > y1)
            std::swap(y0, y1);
        SCOPED_TRACE("rectangle " + std::to_string(x0) + "," + std::to_string(y0) + " to " +
                     std::to_string(x1) + "," + std::to_string(y1));
        std::set<uint32_t> seen;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (const uint8_t red = image[size_t(y * kSize + x) * 4])
                    seen.insert(red);
        const std::set<uint32_t> grown = reported(x0 - 1, y0 - 1, x1 + 1, y1 + 1);
        for (uint32_t c : seen) {
            EXPECT_EQ(1u, grown.count(c)) << "face " << c << " drawn but not reported";
        }
        if (x1 - x0 >= 2 && y1 - y0 >= 2) {
            for (uint32_t c : reported(x0 + 1, y0 + 1, x1 - 1, y1 - 1)) {
                EXPECT_EQ(1u, seen.count(c)) << "face " << c << " reported but not drawn";
            }
        }
    }
    anim.setModel(&bodies.model);
}

} // namespace
