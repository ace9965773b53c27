// Shadow volumes for one light: lit flags and silhouettes of small meshes for point and
// directional lights, the near-plane test, the light-move tolerance, deforming faces, the eye
// position of eye-fixed and placed lights, and the stencil counts both shadow modes leave.
#include "scene/KagShadowPass.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gl/KgExtensions.h"
#include "gl/KgGL.h"
#include "gl/KgGLConfig.h"
#include "model/KaLight.h"
#include "scene/KagBody.h"
#include "scene/KagBodyShadow.h"
#include "scene/KagMaterial.h"
#include "scene/KagSceneLights.h"
#include "scene/KagVertex.h"

#include "BodyTestSupport.h"
#include "SceneGLTest.h"

using namespace scenetest;

namespace {

// Bodies with their transforms under the current modelview, walked as a scene walks its
// casting bodies.
class Casters : public KagShadowCasters {
public:
    struct Entry {
        KagBody* body;
        KtCoordSystem transform;
    };
    const KtCoordSystem& shadowPlacement() const override { return placement; }
    void forEachShadowBody(KagShadowPass& pass, Visit visit) override {
        for (Entry& e : bodies) {
            if (!e.body->shadowVolume)
                continue;
            const uint16_t depth = KgPushMatrix();
            KgMultMatrix(e.transform.m);
            pass.culling = culling;
            visit(pass, *e.body->shadowVolume);
            KgPopMatrix(depth);
        }
    }
    void drawBodiesOnly() override {
        if (drawBodies)
            drawBodies();
    }
    void (*drawBodies)() = nullptr;
    KtCoordSystem placement;
    std::vector<Entry> bodies;
    bool culling = false;
};

// A view configuration whose computed frustum is the given one.
KgGLConfig frustum(float l, float r, float b, float t, float n, float f) {
    KgGLConfig view;
    view.left = l;
    view.right = r;
    view.bottom = b;
    view.top = t;
    view.closest = n;
    view.farthest = f;
    return view;
}

// The frustum of every test view: +-1 at the near plane 1.
const KgGLConfig kView = frustum(-1, 1, -1, 1, 1, 100);

std::unique_ptr<KagBody> cube(float x0, float y0, float z0, float x1, float y1, float z1) {
    auto b = std::make_unique<KagBody>();
    addBox(*b, x0, y0, z0, x1, y1, z1);
    b->createShadowVolume();
    return b;
}

int litFaces(const KagBodyShadowData& d) {
    int n = 0;
    for (const auto& f : d.faces)
        n += f->lit;
    return n;
}

int silhouetteEdges(const KagBodyShadowData& d) {
    int n = 0;
    for (const auto& f : d.faces)
        for (const KagShadowEdge& e : f->edges)
            n += e.silhouette;
    return n;
}

KaLight pointOrDirectional(float x, float y, float z, float w, bool eyeFixed = true) {
    KaLight l;
    l.on = true;
    l.shadow = true;
    l.eyeFixed = eyeFixed;
    l.addAttr(KaLightPosAttr(x, y, z, w));
    l.addAttr(KaLightDiffuseAttr(1, 1, 1));
    return l;
}

class KagShadowPassTest : public SceneGLTest {
protected:
    void SetUp() override {
        SceneGLTest::SetUp();
        KgMatrixMode(0);
        KgLoadIdentity();
        pass.scene = &casters;
        pass.setFrustum(kView);
    }
    void prepareOne(KagBody& body, const KaLight& light) {
        casters.bodies = {{&body, KtCoordSystem()}};
        pass.prepare(light);
    }
    Casters casters;
    KagShadowPass pass;
};

TEST_F(KagShadowPassTest, LitFacesAndSilhouettesOfAUnitCube) {
    struct Case {
        const char* name;
        float x, y, z, w;
        int lit;
        int silhouettes; // counted on both faces of each silhouette edge
    } cases[] = {
        // A surface edge-on to a directional light counts as facing it.
        {"directional light from above", 0, 0, 1, 0, 5, 8},
        {"directional light from below", 0, 0, -1, 0, 5, 8},
        {"directional light along a diagonal", 1, 1, 1, 0, 3, 12},
        {"point light above the top face", 0.5f, 0.5f, 5, 1, 1, 8},
        {"point light off the top corner", 5, 5, 5, 1, 3, 12},
    };
    // Each case on a fresh cube and, in turn, on one cube whose light moves from case to case.
    auto moving = cube(0, 0, 0, 1, 1, 1);
    for (const Case& c : cases)
        for (bool fresh : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fresh ? ", fresh cube" : ", light moved"));
            auto body = fresh ? cube(0, 0, 0, 1, 1, 1) : nullptr;
            KagBody& b = fresh ? *body : *moving;
            prepareOne(b, pointOrDirectional(c.x, c.y, c.z, c.w));
            const KagBodyShadowData& d = *b.shadowVolume;
            EXPECT_EQ(c.lit, litFaces(d));
            EXPECT_EQ(c.silhouettes, silhouetteEdges(d));
            for (const auto& f : d.faces)
                for (const KagShadowEdge& e : f->edges)
                    EXPECT_EQ(e.silhouette, e.neighbour->lit != f->lit);
            EXPECT_EQ(c.x, d.lightPosition.x);
            EXPECT_EQ(c.w, d.lightPosition.w);
        }
}

TEST_F(KagShadowPassTest, OpenPolygonKeepsEveryEdgeASilhouetteAndNeedsDepthFail) {
    KagBody b;
    addPolygon(b, {addVertex(b, 0, 0, -5), addVertex(b, 1, 0, -5), addVertex(b, 0, 1, -5)});
    b.createShadowVolume();
    prepareOne(b, pointOrDirectional(0, 0, 1, 0));
    const KagBodyShadowData& d = *b.shadowVolume;
    EXPECT_EQ(1, litFaces(d));
    EXPECT_EQ(3, silhouetteEdges(d));
    EXPECT_TRUE(d.meshes[0]->depthFailNeeded);
}

TEST_F(KagShadowPassTest, NearPlaneTestTellsWhenTheVolumeMayReachTheEye) {
    // The eye sits at the origin looking down -z; the near rectangle spans +-1 at z = -1.
    struct Case {
        const char* name;
        float box[6];
        float light[4];
        bool reachesNearPlane;
    } cases[] = {
        {"point light beyond a cube in front of the eye",
         {-1, -1, -12, 1, 1, -10},
         {0, 0, -30, 1},
         true},
        {"point light between the eye and the cube",
         {-1, -1, -12, 1, 1, -10},
         {0, 0, -5, 1},
         false},
        {"directional light from beyond the cube", {-1, -1, -12, 1, 1, -10}, {0, 0, -1, 0}, true},
        {"directional light from the eye's side", {-1, -1, -12, 1, 1, -10}, {0, 0, 1, 0}, false},
        {"cube off to the side with the light beyond it",
         {40, -1, -12, 42, 1, -10},
         {41, 0, -30, 1},
         false},
        {"volume slanting from a cube at the side across the eye",
         {4, -1, -12, 6, 1, -10},
         {10, 0, -20, 1},
         true},
        {"volume slanting past the eye", {4, -1, -12, 6, 1, -10}, {5, 0, -20, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = cube(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);
        prepareOne(*body, pointOrDirectional(c.light[0], c.light[1], c.light[2], c.light[3]));
        EXPECT_EQ(c.reachesNearPlane, body->shadowVolume->meshes[0]->depthFailNeeded);
    }
}

TEST_F(KagShadowPassTest, LitFlagsFollowTheLightOnlyWhenItMovesAtLeastTheTolerance) {
    auto body = cube(0, 0, 0, 1, 1, 1);
    prepareOne(*body, pointOrDirectional(0.5f, 0.5f, 5, 1));
    KagBodyShadowData& d = *body->shadowVolume;
    ASSERT_EQ(1, litFaces(d));
    // A flag flipped behind the pass's back shows whether it was computed again.
    for (auto& f : d.faces)
        f->lit = true;
    pass.prepare(pointOrDirectional(0.5f, 0.5f, 5.0009f, 1));
    EXPECT_EQ(6, litFaces(d));
    EXPECT_EQ(5.0f, d.lightPosition.z);
    pass.prepare(pointOrDirectional(0.5f, 0.5f, 5.0011f, 1));
    EXPECT_EQ(1, litFaces(d));
    EXPECT_FLOAT_EQ(5.0011f, d.lightPosition.z);
}

TEST_F(KagShadowPassTest, DeformingFacesAreTestedEveryTime) {
    KagBody b;
    KagVertex* v[3] = {addVertex(b, 0, 0, 0), addVertex(b, 1, 0, 0), addVertex(b, 0, 1, 0)};
    v[2]->addEffect(new KagVertexFlexEffect(0.5f));
    addPolygon(b, {v[0], v[1], v[2]});
    b.createShadowVolume();
    const KaLight light = pointOrDirectional(0, 0, 1, 0);
    prepareOne(b, light);
    KagBodyShadowData& d = *b.shadowVolume;
    ASSERT_EQ(nullptr, d.faces[0]->storedNormal);
    EXPECT_TRUE(d.faces[0]->lit);
    // The vertex deforms so that the face turns away; the light stays where it was.
    v[2]->setPosition(KtPoint(2, -1, 0));
    pass.prepare(light);
    EXPECT_FALSE(d.faces[0]->lit);
    for (const KagShadowEdge& e : d.faces[0]->edges)
        EXPECT_TRUE(e.silhouette);
}

TEST_F(KagShadowPassTest, EyeFixedLightsIgnoreThePlacementOthersFollowIt) {
    auto body = cube(0, 0, 0, 1, 1, 1);
    casters.placement.setTranslation(KtPoint(10, 0, 0));
    KtCoordSystem bodyAt;
    bodyAt.setTranslation(KtPoint(0, 0, -5));
    struct Case {
        const char* name;
        bool eyeFixed;
        KtPoint inBody;
    } cases[] = {
        // The body's offset and the view's cancel: the body sees the light as the eye does.
        {"eye-fixed", true, KtPoint(1, 2, 3)},
        {"placed", false, KtPoint(11, 2, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        body->shadowVolume->lightPosition.set(0, 0, 0, -1);
        casters.bodies = {{body.get(), bodyAt}};
        KgLoadIdentity();
        KgTranslate(0, 0, 5);
        pass.prepare(pointOrDirectional(1, 2, 3, 1, c.eyeFixed));
        KgLoadIdentity();
        const KaLightPosAttr& got = body->shadowVolume->lightPosition;
        expectPoint(c.inBody, KtPoint(got.x, got.y, got.z));
        EXPECT_EQ(1.0f, got.w);
        EXPECT_EQ(nullptr, pass.lightPosition);
    }
}

// A stencil picture: a wall at z = -30 facing the eye, a cube in front of it and the shadow of
// the cube counted into the stencil buffer by the sequence of one shadow mode.
class KagShadowStencilTest : public KagShadowPassTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        KagShadowPassTest::SetUp();
        if (HasFatalFailure())
            return;
        if (KgStencilBits() < 8)
            GTEST_SKIP() << "the GL visual has no 8-bit stencil buffer";
        // A perspective view with the far plane at infinity, as shadowed frames use.
        projectionDepth = KagPushInfiniteFarProjection(kView);
        pushed = true;
        KgLoadIdentity();
    }
    void TearDown() override {
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        KgDepthMask(true);
        KgColorMask(true, true, true, true);
        if (pushed) {
            KgMatrixMode(1);
            KgPopMatrix(projectionDepth);
            KgMatrixMode(0);
        }
        KagShadowPassTest::TearDown();
    }
    uint16_t projectionDepth = 0;
    bool pushed = false;
    static void quad(float x0, float y0, float x1, float y1, float z) {
        KgBeginPolygon();
        glVertex3f(x0, y0, z);
        glVertex3f(x1, y0, z);
        glVertex3f(x1, y1, z);
        glVertex3f(x0, y1, z);
        KgEnd();
    }
    // Depth of the wall, the cube and a small card, then the light's stencil sequence.
    std::vector<uint8_t> shadowCounts(KagBody& caster, const KaLight& light, bool card) {
        return shadowCounts(std::vector<KagBody*>{&caster}, light, card);
    }
    // The same with every caster's faces in the depth buffer and its volume counted.
    std::vector<uint8_t> shadowCounts(const std::vector<KagBody*>& bodies, const KaLight& light,
                                      bool card) {
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        KgDepthFunc(1);
        white();
        quad(-100, -100, 100, 100, -30);
        if (card)
            quad(-1, -1, 1, 1, -8);
        casters.bodies.clear();
        for (KagBody* caster : bodies) {
            for (const auto& f : caster->shadowVolume->faces) {
                KgBeginPolygon();
                for (const KagVertex* v : f->vertices)
                    glVertex3f(v->x, v->y, v->z);
                KgEnd();
            }
            casters.bodies.push_back({caster, KtCoordSystem()});
        }
        pass.prepare(light);
        KgColorMask(false, false, false, false);
        KgDepthMask(false);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, ~0u);
        glStencilMask(~0u);
        glEnable(GL_CULL_FACE);
        pass.stencilSequence(GetParam());
        std::vector<uint8_t> s(size_t(kSize * kSize));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.data());
        return s;
    }
    static uint32_t rgb(int x, int y) { return gltest::readPixel(x, y) & 0xFFFFFF; }
    static uint8_t at(const std::vector<uint8_t>& s, int x, int y) {
        return s[size_t(y * kSize + x)];
    }
};

TEST_P(KagShadowStencilTest, ShadowOnTheWallBesideTheCubeAndNowhereElse) {
    auto body = cube(-3, -3, -21, 3, 3, -15);
    // Light from the right and the front: the shadow falls left of the cube on the wall, at
    // x from -18 to -6, which the view shows from column 13 to 25.
    const std::vector<uint8_t> s = shadowCounts(*body, pointOrDirectional(1, 0, 1, 0), false);
    EXPECT_FALSE(body->shadowVolume->meshes[0]->depthFailNeeded);
    EXPECT_NE(0, at(s, 18, 32)) << "inside the shadow";
    EXPECT_NE(0, at(s, 23, 30)) << "inside the shadow";
    EXPECT_EQ(0, at(s, 8, 32)) << "wall left of the shadow";
    EXPECT_EQ(0, at(s, 50, 32)) << "wall right of the cube";
    EXPECT_EQ(0, at(s, 18, 10)) << "wall below the shadow";
    EXPECT_EQ(0, at(s, 18, 54)) << "wall above the shadow";
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_P(KagShadowStencilTest, EyeInsideTheVolumeCountsByDepthFail) {
    // The light is far behind the cube: its volume runs toward the eye and through the card.
    auto body = cube(-3, -3, -21, 3, 3, -15);
    const std::vector<uint8_t> s = shadowCounts(*body, pointOrDirectional(0, 0, -1, 0), true);
    EXPECT_TRUE(body->shadowVolume->meshes[0]->depthFailNeeded);
    EXPECT_NE(0, at(s, 32, 32)) << "the card in the cube's shadow";
    EXPECT_EQ(0, at(s, 4, 32)) << "wall outside the volume";
    EXPECT_EQ(0, at(s, 32, 60)) << "wall outside the volume";
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// The light stays where it is while the body's vertices move (as an edit moves them): the
// next frame's volume follows the vertices, not the last frame's.
TEST_P(KagShadowStencilTest, VolumeFollowsVerticesMovedUnderAStillLight) {
    auto body = cube(-3, -3, -21, 3, 3, -15);
    const KaLight light = pointOrDirectional(1, 0, 1, 0);
    const std::vector<uint8_t> before = shadowCounts(*body, light, false);
    EXPECT_NE(0, at(before, 18, 32)) << "inside the shadow";
    EXPECT_EQ(0, at(before, 18, 43)) << "wall above the shadow";
    // Ten units up: the shadow on the wall moves from y -3..3 to 7..13.
    for (const auto& f : body->shadowVolume->faces)
        for (KagVertex* v : f->vertices)
            if (v->y < 5)
                v->setPosition(KtPoint(v->x, v->y + 10, v->z));
    const std::vector<uint8_t> after = shadowCounts(*body, light, false);
    EXPECT_EQ(0, at(after, 18, 32)) << "where the shadow was";
    EXPECT_NE(0, at(after, 18, 43)) << "where the shadow is now";
}

// Point lights: the sides are quads out to each edge's points at infinity and the far cap
// closes the volume. A light between the eye and the cube throws a ring around the cube's
// outline on the wall (x and y within 10.5 there, the cube hiding the inner 6); a light behind
// the wall throws the shadow forward through the card to the eye.
TEST_P(KagShadowStencilTest, PointLightVolumesCountWhereTheirShadowsFall) {
    struct Probe {
        int x, y;
        bool shadowed;
    };
    const struct {
        const char* name;
        float lightZ;
        bool card, depthFail;
        std::vector<Probe> probes;
    } cases[] = {
        {"light in front of the cube", -9, false, false,
         {{41, 32, true}, {22, 32, true}, {32, 41, true}, {41, 41, true}, {32, 32, false},
          {46, 32, false}, {32, 18, false}, {5, 5, false}}},
        {"light behind the wall", -40, true, true,
         {{32, 32, true}, {4, 32, false}, {32, 60, false}, {60, 4, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = cube(-3, -3, -21, 3, 3, -15);
        const std::vector<uint8_t> s =
            shadowCounts(*body, pointOrDirectional(0, 0, c.lightZ, 1), c.card);
        EXPECT_EQ(c.depthFail, body->shadowVolume->meshes[0]->depthFailNeeded);
        for (const Probe& p : c.probes)
            EXPECT_EQ(p.shadowed, at(s, p.x, p.y) != 0) << "at " << p.x << ", " << p.y;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

// A torus of triangles about the z axis at depth z: its volume has many silhouette edges, a
// hole, and faces that overlap themselves in the view.
std::unique_ptr<KagBody> torus(float z) {
    constexpr int around = 16, tube = 8;
    auto b = std::make_unique<KagBody>();
    std::vector<KagVertex*> v;
    for (int a = 0; a < around; ++a)
        for (int t = 0; t < tube; ++t) {
            const float u = 6.2831853f * float(a) / around, w = 6.2831853f * float(t) / tube;
            const float r = 2.5f + std::cos(w);
            v.push_back(addVertex(*b, r * std::cos(u), r * std::sin(u), z + std::sin(w)));
        }
    auto at = [&](int a, int t) { return v[size_t((a % around) * tube + t % tube)]; };
    for (int a = 0; a < around; ++a)
        for (int t = 0; t < tube; ++t) {
            addPolygon(*b, {at(a, t), at(a + 1, t), at(a + 1, t + 1)});
            addPolygon(*b, {at(a, t), at(a + 1, t + 1), at(a, t + 1)});
        }
    b->createShadowVolume();
    return b;
}

// Counting both faces of a volume in one draw leaves the stencil buffer the draws of one face
// at a time leave, pixel for pixel, for either group of meshes, open and closed casters,
// overlapping volumes whose counts go below 0 before they are clamped, culled lit faces, and
// point and directional lights.
TEST_P(KagShadowStencilTest, BothFacesInOneDrawCountAsOneFaceADraw) {
    if (!KgHasSeparateStencil())
        GTEST_SKIP() << "the context sets no stencil operations per face";
    using Bodies = std::vector<std::unique_ptr<KagBody>>;
    auto oneCube = [] {
        Bodies b;
        b.push_back(cube(-3, -3, -21, 3, 3, -15));
        return b;
    };
    const struct {
        const char* name;
        Bodies (*make)();
        KaLight light;
        bool card, culling;
    } cases[] = {
        {"cube lit from the right and the front", oneCube, pointOrDirectional(1, 0, 1, 0), false,
         false},
        {"cube lit from behind, the eye in its volume", oneCube, pointOrDirectional(0, 0, -1, 0),
         true, false},
        {"point light in front of the cube", oneCube, pointOrDirectional(0, 0, -9, 1), false,
         false},
        {"point light behind the wall", oneCube, pointOrDirectional(0, 0, -40, 1), true, false},
        {"two cubes whose volumes overlap",
         [] {
             Bodies b;
             b.push_back(cube(-3, -3, -21, 3, 3, -15));
             b.push_back(cube(2, -1, -13, 4, 1, -11));
             return b;
         },
         pointOrDirectional(1, 0.2f, 1, 0), false, false},
        {"open triangle",
         [] {
             Bodies b;
             b.push_back(std::make_unique<KagBody>());
             KagBody& t = *b.back();
             addPolygon(t, {addVertex(t, -2, -2, -10), addVertex(t, 3, -1, -10),
                            addVertex(t, 0, 3, -10)});
             t.createShadowVolume();
             return b;
         },
         pointOrDirectional(0.3f, 0.2f, 1, 0), false, false},
        {"torus under a directional light",
         [] {
             Bodies b;
             b.push_back(torus(-18));
             return b;
         },
         pointOrDirectional(0.5f, 0.4f, 1, 0), false, false},
        {"torus with its lit faces culled under a point light",
         [] {
             Bodies b;
             b.push_back(torus(-18));
             return b;
         },
         pointOrDirectional(2, 3, 0, 1), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bodies bodies = c.make();
        std::vector<KagBody*> casting;
        for (const auto& b : bodies)
            casting.push_back(b.get());
        casters.culling = c.culling;
        pass.twoSidedStencil = false;
        const std::vector<uint8_t> oneFace = shadowCounts(casting, c.light, c.card);
        pass.twoSidedStencil = true;
        const std::vector<uint8_t> bothFaces = shadowCounts(casting, c.light, c.card);
        casters.culling = false;
        int shadowed = 0, differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                shadowed += at(oneFace, x, y) != 0;
                if (at(oneFace, x, y) != at(bothFaces, x, y) && differing++ == 0)
                    firstX = x, firstY = y;
            }
        EXPECT_GT(shadowed, 20) << "the case casts a shadow";
        ASSERT_EQ(0, differing) << "first at " << firstX << ", " << firstY << ": "
                                << int(at(oneFace, firstX, firstY)) << " against "
                                << int(at(bothFaces, firstX, firstY));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

TEST_F(KagShadowStencilTest, ShownVolumesAndEdgesAreDrawnInColourOverTheView) {
    auto body = cube(-3, -3, -21, 3, 3, -15);
    KaLight light = pointOrDirectional(1, 0, 1, 0);
    light.showsVolumes = true;
    casters.bodies = {{body.get(), KtCoordSystem()}};
    pass.prepare(light);
    EXPECT_TRUE(pass.showVolumes);
    for (bool volumes : {true, false}) {
        SCOPED_TRACE(volumes ? "volumes" : "edges");
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        KgColorMask(false, false, false, false); // as the stencil passes leave it
        pass.showVolumes = volumes;
        pass.showEdges = !volumes;
        pass.sides = true;
        pass.depthPassGroup = true;
        pass.drawVolumes();
        pass.sides = pass.showEdges = false;
        KgColorMask(true, true, true, true);
        // The sides run left from the cube to infinity.
        const uint32_t side = rgb(16, 32);
        if (volumes) {
            EXPECT_GT(side & 0xFF, 0u) << "faint white";
            EXPECT_LT(side & 0xFF, 0xFFu);
        } else {
            EXPECT_EQ(0u, side) << "sides leave no colour";
            int magenta = 0;
            for (int x = 0; x < kSize; ++x)
                for (int y = 0; y < kSize; ++y)
                    magenta += rgb(x, y) == 0xFF00FFu;
            EXPECT_GT(magenta, 10) << "silhouette edges in magenta";
        }
        uint32_t mask = 1, value = 1;
        KgGetColorOverride(mask, value);
        EXPECT_EQ(0u, mask) << "the colour override is restored";
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

// A grey unlit floor at y = -5 under a cube lit from straight above by one casting light.
TEST_P(KagShadowStencilTest, CastingLightDarkensTheFloorUnderTheCubeOnlyInTheDarkeningMode) {
    static std::unique_ptr<KagBody> body;
    body = cube(-3, -3, -33, 3, 3, -27);
    auto floor = [] {
        KagSetColor(0x808080, 255);
        KgBeginPolygon();
        glVertex3f(-50, -5, -5);
        glVertex3f(50, -5, -5);
        glVertex3f(50, -5, -80);
        glVertex3f(-50, -5, -80);
        KgEnd();
    };
    casters.drawBodies = [] {
        for (const auto& f : body->shadowVolume->faces) {
            glNormal3f(f->storedNormal->x, f->storedNormal->y, f->storedNormal->z);
            KgBeginPolygon();
            for (const KagVertex* v : f->vertices)
                glVertex3f(v->x, v->y, v->z);
            KgEnd();
        }
    };
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    KgDepthFunc(1);
    glDisable(GL_CULL_FACE);
    floor();
    KagSetColor(0xFFFFFF, 255);
    casters.drawBodies();

    KagSceneLights lights(8);
    lights.setLight(new KagLight(pointOrDirectional(0, 1, 0, 0, true)), 0);
    casters.bodies = {{body.get(), KtCoordSystem()}};
    KagShadowSettings settings;
    settings.mode = GetParam();
    pass.renderLights(lights, kView, settings);

    const bool darkens = GetParam() == 2;
    EXPECT_NEAR(darkens ? 64 : 128, int(rgb(32, 26) & 0xFF), 2) << "the floor under the cube";
    for (auto [x, y] : {std::pair<int, int>{5, 26}, {60, 26}, {32, 15}, {32, 22}})
        EXPECT_EQ(0x808080u, rgb(x, y)) << "open floor at " << x << ", " << y;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    GLboolean writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_EQ(GL_TRUE, writes);
    EXPECT_TRUE(KgIsLightEnabled(0)) << "a light that is on is on again";
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    KgDisableLight(0);
    glDisable(GL_LIGHTING);
    body.reset();
}

INSTANTIATE_TEST_SUITE_P(Modes, KagShadowStencilTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 2 ? std::string("DarkenedVolumes")
                                                    : std::string("AdditiveLighting");
                         });

TEST_F(KagShadowPassTest, ShadowedFramesProjectWithTheFarPlaneAtInfinity) {
    const KgGLConfig view = frustum(-2, 1, -0.5f, 1.5f, 4, 50);
    const int before = KgGetStackDepth(1);
    const uint16_t depth = KagPushInfiniteFarProjection(view);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(GL_MODELVIEW, mode);
    double m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    const double want[16] = {8.0 / 3,  0,   0,       0,  0, 4, 0,           0,
                             -1.0 / 3, 0.5, -0.9998, -1, 0, 0, -1.9998 * 4, 0};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(want[k], m[k], 1e-6) << "element " << k;
    EXPECT_EQ(before + 1, KgGetStackDepth(1));
    KgMatrixMode(1);
    KgPopMatrix(depth);
    KgMatrixMode(0);
    EXPECT_EQ(before, KgGetStackDepth(1));

    pass.setFrustum(view);
    EXPECT_EQ(-2.0f, pass.left);
    EXPECT_EQ(1.5f, pass.top);
    EXPECT_EQ(4.0f, pass.nearZ);
    EXPECT_EQ(50.0f, pass.farZ);
}

TEST_F(KagShadowPassTest, DarkeningCoversExactlyTheCountedPixels) {
    if (KgStencilBits() < 8)
        GTEST_SKIP() << "the GL visual has no 8-bit stencil buffer";
    glClearColor(1, 1, 1, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    // Counts in the square [10, 30) x [20, 40), colour left white.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    KgColorMask(false, false, false, false);
    white();
    KgBeginPolygon();
    glVertex2f(10, 20);
    glVertex2f(30, 20);
    glVertex2f(30, 40);
    glVertex2f(10, 40);
    KgEnd();
    KgColorMask(true, true, true, true);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    const int modelview = KgGetStackDepth(0), projection = KgGetStackDepth(1);

    KagDarkenShadowedPixels(0.5f);

    const uint32_t inside = gltest::readPixel(20, 30) & 0xFFFFFF;
    EXPECT_NEAR(128, int(inside & 0xFF), 1);
    EXPECT_EQ(inside & 0xFF, (inside >> 16) & 0xFF) << "black darkens all channels alike";
    for (auto [x, y] : {std::pair<int, int>{9, 30}, {30, 30}, {20, 19}, {20, 40}, {60, 60}})
        EXPECT_EQ(0xFFFFFFu, gltest::readPixel(x, y) & 0xFFFFFF) << x << ", " << y;
    GLint writeMask = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &writeMask);
    EXPECT_EQ(~0u, GLuint(writeMask) | 0xFFFFFF00u);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(modelview, KgGetStackDepth(0));
    EXPECT_EQ(projection, KgGetStackDepth(1));
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    KgBlendFunc(1, 0);
    KgDepthMask(true);

    // A view without pixels: nothing to darken and no GL error.
    glViewport(0, 0, 0, 0);
    KagDarkenShadowedPixels(0.5f);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    KgViewport(0, kSize - 1, 0, kSize - 1);
}

} // namespace

// A light GL takes as the same light casts the same shadow, whatever the size or sign of its
// w or the size of its coordinates: a w other than 1 moved the volume's apex (or turned it
// around), and coordinates near the float range made the rasteriser drop the volume.
TEST_P(KagShadowStencilTest, EquivalentLightsCastTheSameShadow) {
    const struct {
        const char* name;
        KaLight light, same;
    } cases[] = {
        {"point inside the cube with w 2", pointOrDirectional(0, 0, -36, 2),
         pointOrDirectional(0, 0, -18, 1)},
        {"point inside the cube with w -1", pointOrDirectional(0, 0, 18, -1),
         pointOrDirectional(0, 0, -18, 1)},
        {"point in front of the cube with w 0.5", pointOrDirectional(0, 0, -4.5f, 0.5f),
         pointOrDirectional(0, 0, -9, 1)},
        {"point near the largest float", pointOrDirectional(3e38f, 0, 3e38f, 1),
         pointOrDirectional(1, 0, 1, 0)},
        {"point with a tiny w", pointOrDirectional(1, 0, 1, 1e-30f),
         pointOrDirectional(1, 0, 1, 0)},
        {"direction near the largest float", pointOrDirectional(3e38f, 0, 3e38f, 0),
         pointOrDirectional(1, 0, 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = cube(-3, -3, -21, 3, 3, -15);
        const std::vector<uint8_t> expected = shadowCounts(*body, c.same, false);
        const std::vector<uint8_t> got = shadowCounts(*body, c.light, false);
        int shadowed = 0, differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                shadowed += at(expected, x, y) != 0;
                if ((at(expected, x, y) != 0) != (at(got, x, y) != 0) && differing++ == 0)
                    firstX = x, firstY = y;
            }
        EXPECT_GT(shadowed, 20) << "the case casts a shadow";
        EXPECT_EQ(0, differing) << "first at " << firstX << ", " << firstY;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

// A light inside a closed body lights nothing beyond it; a light at the eye throws the
// shadow straight behind the body, where the body itself hides it; a light without a place
// or direction casts nothing.
TEST_P(KagShadowStencilTest, LightsAtTheEyeInsideABodyOrNowhere) {
    struct Probe {
        int x, y;
        bool shadowed;
    };
    const struct {
        const char* name;
        KaLight light;
        std::vector<Probe> probes;
        bool noShadowAnywhere;
    } cases[] = {
        {"inside the cube",
         pointOrDirectional(0, 0, -18, 1),
         {{32, 32, true}, {4, 4, true}, {60, 60, true}, {8, 32, true}, {32, 58, true}},
         false},
        {"at the eye",
         pointOrDirectional(0, 0, 0, 1),
         {{32, 32, false}, {8, 32, false}, {50, 32, false}, {32, 5, false}, {32, 60, false}},
         false},
        {"not a number", pointOrDirectional(NAN, 0, 1, 1), {}, true},
        {"infinite", pointOrDirectional(INFINITY, 0, 1, 0), {}, true},
        {"no direction", pointOrDirectional(0, 0, 0, 0), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = cube(-3, -3, -21, 3, 3, -15);
        const std::vector<uint8_t> s = shadowCounts(*body, c.light, false);
        for (const Probe& p : c.probes)
            EXPECT_EQ(p.shadowed, at(s, p.x, p.y) != 0) << "at " << p.x << ", " << p.y;
        if (c.noShadowAnywhere) {
            int shadowed = 0;
            for (uint8_t count : s)
                shadowed += count != 0;
            EXPECT_EQ(0, shadowed);
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}
