// Whole frames drawn through drawFrame with the scene's own passes, read back in pixels: lit
// colours under eye-fixed and placed lights as the placement turns, ghosted bodies drawn
// translucent only while ghosts are shown, every material with its own alpha again afterwards,
// and a cube's shadow on the floor by shadow mode and view.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <tuple>
#include <vector>

#include "gl/KgGL.h"
#include "gl/KgGLConfig.h"
#include "model/KaLightAttr.h"
#include "model/KaMatAttr.h"
#include "scene/KagBody.h"
#include "scene/KagBodyShadow.h"
#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"
#include "scene/KagScene.h"
#include "scene/KagSceneRender.h"

#include "AnimTestSupport.h"
#include "BodyTestSupport.h"
#include "SceneGLTest.h"
#include "TestScenes.h"

using namespace scenetest;

namespace {

using TestScene = scenetest::PassScene;

struct Rgb {
    int r, g, b;
};

Rgb rgbAt(int x, int y) {
    const uint32_t p = gltest::readPixel(x, y);
    return {int(p & 0xff), int((p >> 8) & 0xff), int((p >> 16) & 0xff)};
}

std::string show(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

// A material of one colour of the given kind (the others black) and an alpha of its own when
// below 1.
KagMaterial* material(bool emissive, float r, float g, float b, float alpha = 1) {
    auto* m = new KagMaterial();
    m->setAttr(KaMatAmbientAttr(0, 0, 0));
    m->setAttr(KaMatSpecularAttr(0, 0, 0));
    m->setAttr(KaMatEmissionAttr(emissive ? r : 0, emissive ? g : 0, emissive ? b : 0));
    m->setAttr(KaMatDiffuseAttr(emissive ? 0 : r, emissive ? 0 : g, emissive ? 0 : b));
    if (alpha < 1)
        m->setAlpha(alpha);
    return m;
}

// A directional light of one diffuse colour and nothing else.
KagLight* colourLight(float x, float y, float z, float r, float g, float b, bool eyeFixed) {
    auto* l = new KagLight();
    l->on = true;
    l->eyeFixed = eyeFixed;
    l->addAttr(KaLightAmbientAttr(0, 0, 0));
    l->addAttr(KaLightSpecularAttr(0, 0, 0));
    l->addAttr(KaLightDiffuseAttr(r, g, b));
    l->addAttr(KaLightPosAttr(x, y, z, 0));
    return l;
}

// A sphere of radius 20 about the origin, of quads wound outward, without its polar caps.
void addSphere(KagBody& body, KagMaterial* m) {
    constexpr int kRings = 16, kAround = 32;
    constexpr float kPi = 3.14159265f;
    auto at = [](int ring, int around) {
        const float lat = -kPi * 0.45f + 0.9f * kPi * float(ring) / kRings;
        const float lon = 2 * kPi * float(around) / kAround;
        return KtPoint(20 * std::cos(lat) * std::cos(lon), 20 * std::sin(lat),
                       20 * std::cos(lat) * std::sin(lon));
    };
    for (int ring = 0; ring < kRings; ++ring)
        for (int a = 0; a < kAround; ++a) {
            const KtPoint q[4] = {at(ring, a), at(ring + 1, a), at(ring + 1, a + 1),
                                  at(ring, a + 1)};
            KagVertex* v[4];
            for (int k = 0; k < 4; ++k) {
                KtPoint n = q[k] * (1.0f / 20);
                v[k] = addVertex(body, q[k].x, q[k].y, q[k].z, n);
            }
            addPolygon(body, {v[0], v[1], v[2], v[3]})->material = m;
        }
}

// A square of the material from (x, y) to (x + 10, y + 10) facing the eye.
void addSquare(KagBody& body, KagMaterial* m, float x, float y) {
    addPolygon(body, {addVertex(body, x, y, 0), addVertex(body, x + 10, y, 0),
                      addVertex(body, x + 10, y + 10, 0), addVertex(body, x, y + 10, 0)})
        ->material = m;
}

class KagSceneFrameTest : public SceneGLTest {
protected:
    void SetUp() override {
        SceneGLTest::SetUp();
        KagCurrentFramePasses() = KagFramePasses();
        scene.mFloor.hidden = true;
    }
    void TearDown() override {
        scene.setLights(&KagDefaultSceneLights());
        glDisable(GL_DEPTH_TEST);
        SceneGLTest::TearDown();
    }
    // A frame from a cleared view; the modelview puts the scene's origin at the view's centre
    // unless the test views it in perspective.
    void frame(bool perspective = false) {
        clear();
        glClear(GL_STENCIL_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        KgLoadIdentity();
        if (!perspective)
            KgTranslate(32, 32, 0);
        scene.drawFrame(view, nullptr, nullptr);
        KgLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    // A white shadow-casting light placed at (1, 1, 0) in slot 0 of the lights, which the scene
    // takes, and the scene seen from 40 units above through a perspective view; the light.
    KagLight* shadowLightAndViewFromAbove(KagSceneLights& lights) {
        KagLight* light = colourLight(1, 1, 0, 1, 1, 1, false);
        light->shadow = true;
        lights.setLight(light, 0);
        scene.setLights(&lights);
        KtCoordSystem fromAbove;
        fromAbove.preRotateX(1.5707963f);
        fromAbove.setTranslation(KtPoint(0, 0, -40));
        scene.setPlacement(fromAbove);
        view.left = view.bottom = -1;
        view.right = view.top = 1;
        view.closest = 1;
        view.farthest = 100;
        KgMatrixMode(1);
        KgLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 100);
        KgMatrixMode(0);
        return light;
    }
    TestScene scene;
    KgGLConfig view; // the fixture's orthographic projection stays: no shadows
};

TEST_F(KagSceneFrameTest, EyeFixedLightsFollowTheEyeAndPlacedLightsThePlacement) {
    animtest::Bodies bodies;
    KagMaterial* white = material(false, 1, 1, 1);
    bodies.model.materials.append(white); // the model owns it
    addSphere(*bodies.add(1, 0), white);
    bodies[1]->partitionElements();
    KagAnim anim;
    anim.setModel(&bodies.model);
    scene.addSubAnimation(&anim);
    scene.contextReady();
    // Red from the eye's right, green from the scene's +x.
    KagSceneLights lights(8);
    lights.setLight(colourLight(1, 0, 0, 1, 0, 0, true), 0);
    lights.setLight(colourLight(1, 0, 0, 0, 1, 0, false), 1);
    scene.setLights(&lights);

    struct Case {
        const char* name;
        float turn; // of the placement about the view axis
        // Which lights reach the sphere's right and left side.
        bool rightRed, rightGreen, leftRed, leftGreen;
    } cases[] = {
        {"placement unturned: both from the right", 0, true, true, false, false},
        {"placement turned half round: the placed light from the left", 3.14159265f, true,
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.setPlacement(animtest::placed(c.turn, 0, 0, 0));
        frame();
        // Points of the sphere whose normals lean 0.7 to either side.
        const Rgb right = rgbAt(32 + 14, 32), left = rgbAt(32 - 14, 32);
        for (auto [got, red, green] :
             {std::tuple{right, c.rightRed, c.rightGreen}, {left, c.leftRed, c.leftGreen}}) {
            SCOPED_TRACE(show(got));
            EXPECT_EQ(red, got.r > 100);
            EXPECT_EQ(green, got.g > 100);
            if (!red) {
                EXPECT_LT(got.r, 20);
            }
            if (!green) {
                EXPECT_LT(got.g, 20);
            }
            if (red && green) {
                EXPECT_NEAR(got.r, got.g, 20) << "yellow: red and green alike";
            }
            EXPECT_LT(got.b, 20) << "no light is blue";
        }
        EXPECT_TRUE(KgIsLightEnabled(0) == false && KgIsLightEnabled(1) == false);
    }
    scene.contextLost();
    scene.removeSubAnimation(&anim);
}

TEST_F(KagSceneFrameTest, GhostsAreTranslucentOnlyWhileShownAndMaterialsKeepTheirOwnAlpha) {
    animtest::Bodies bodies;
    KagMaterial* red = material(true, 1, 0, 0);
    KagMaterial* green = material(true, 0, 1, 0, 0.5f); // translucent of its own
    bodies.model.materials.append(red);
    bodies.model.materials.append(green);
    addSquare(*bodies.add(1, 0), red, -20, -5);  // ghosted
    addSquare(*bodies.add(2, 0), green, 10, -5); // never ghosted
    for (int id : {1, 2})
        bodies[id]->partitionElements();
    bodies.model.refreshTranslucency();
    KagAnim anim;
    anim.setModel(&bodies.model);
    scene.addSubAnimation(&anim);
    scene.contextReady();
    ASSERT_GE(red->displayList, 1);
    scene.ghostBodyOf(&anim, 1);
    const int redAt = 32 - 15, greenAt = 32 + 15;

    struct Case {
        const char* name;
        bool showGhosts, ghosted;
        int red; // of the first square, about
    } cases[] = {
        {"ghosts hidden", false, true, 0},
        {"ghosts shown", true, true, 89},
        {"shown again, nothing ghosted", true, false, 255},
        {"ghosted again, ghosts hidden", false, true, 0},
        {"ghosts shown after a hidden frame", true, true, 89},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.mShowGhosts = c.showGhosts;
        if (c.ghosted)
            scene.ghostBodyOf(&anim, 1);
        else
            scene.unghostBodyOf(&anim, 1);
        frame();
        EXPECT_NEAR(c.red, rgbAt(redAt, 32).r, 6);
        EXPECT_NEAR(128, rgbAt(greenAt, 32).g, 6) << "the translucent square at its own alpha";
        EXPECT_TRUE(red->opaque);
        EXPECT_FALSE(green->opaque);
        EXPECT_FLOAT_EQ(0.5f, green->alpha);
        EXPECT_GE(red->displayList, 1) << "compiled again with its own alpha";
    }
    scene.contextLost();
    scene.removeSubAnimation(&anim);
}

// Seen from above: the floor 40 units in front of the eye, a cube standing 5 to 10 units over
// it, and one placed light casting shadows from above and the scene's +x, so that the shadow
// falls on the floor beside the cube towards -x.
TEST_F(KagSceneFrameTest, CubeShadowsTheFloorOnlyInTheDarkeningModeOfAPerspectiveView) {
    if (KgStencilBits() < 8)
        GTEST_SKIP() << "the GL visual has no 8-bit stencil buffer";
    animtest::Bodies bodies;
    KagMaterial* white = material(false, 1, 1, 1);
    bodies.model.materials.append(white);
    addBox(*bodies.add(1, 0), -3, 5, -3, 3, 10, 3);
    for (int e = 0; e < bodies[1]->elementCount; ++e)
        static_cast<KagPolygon*>(bodies[1]->elements[e])->material = white;
    bodies[1]->partitionElements();
    KagAnim anim;
    anim.setModel(&bodies.model);
    scene.addSubAnimation(&anim);
    scene.contextReady();
    scene.mFloor.hidden = false;
    scene.mFloor.drawGrid = false;
    KagSceneLights lights(8);
    shadowLightAndViewFromAbove(lights);

    const uint32_t grey = scene.mFloor.surfaceColor;
    struct Case {
        const char* name;
        int mode;
        bool orthographic;
        int shadowed; // red of the floor in the cube's shadow, about
    } cases[] = {
        {"no shadows", 0, false, int(grey & 0xff)},
        {"additive lighting leaves the unlit floor", 1, false, int(grey & 0xff)},
        {"darkened volumes", 2, false, int(grey & 0xff) / 2},
        {"an orthographic view shadows nothing", 2, true, int(grey & 0xff)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.orthographic = c.orthographic;
        scene.setShadowMode(c.mode);
        frame(true);
        EXPECT_NEAR(c.shadowed, rgbAt(25, 32).r, 3) << "the floor in the shadow";
        for (auto [x, y] : {std::pair<int, int>{10, 32}, {54, 32}, {25, 50}, {25, 14}})
            EXPECT_EQ(grey, gltest::readPixel(x, y) & 0xffffff) << "open floor at " << x << ", "
                                                                << y;
        EXPECT_NE(grey, gltest::readPixel(32, 32) & 0xffffff) << "the cube over the floor";
    }
    scene.setShadowMode(0);
    scene.orthographic = false;
    scene.contextLost();
    scene.removeSubAnimation(&anim);
}

// Seen from above as in the test before: a casting cube over a slab, the light from the side, so
// that the cube's volume runs off the slab and on towards where it meets at infinity.
class KagSceneBodiesRectTest : public KagSceneFrameTest {
protected:
    void SetUp() override {
        KagSceneFrameTest::SetUp();
        if (KgStencilBits() < 8)
            GTEST_SKIP() << "the GL visual has no 8-bit stencil buffer";
        white = material(false, 1, 1, 1);
        bodies.model.materials.append(white);
        addBox(*bodies.add(1, 0), -3, 5, -3, 3, 10, 3);
        addBox(*bodies.add(2, 0), -8, 0, -8, 8, 2, 8);
        for (int id = 1; id <= 2; ++id) {
            // Lit as their tops are, so that the slab shows where the cube shadows it.
            for (int i = 0; i < bodies[id]->vertices.count(); ++i)
                bodies[id]->vertices[i]->normal = KtPoint(0, 1, 0);
            for (int e = 0; e < bodies[id]->elementCount; ++e)
                static_cast<KagPolygon*>(bodies[id]->elements[e])->material = white;
            bodies[id]->partitionElements();
        }
        anim.setModel(&bodies.model);
        scene.addSubAnimation(&anim);
        scene.contextReady();
        light = shadowLightAndViewFromAbove(lights);
    }
    void TearDown() override {
        scene.setShadowMode(0);
        scene.mShadowPass.countInBodiesRect = true;
        scene.contextLost();
        scene.removeSubAnimation(&anim);
        KagSceneFrameTest::TearDown();
    }
    std::vector<uint8_t> shadowedFrame(int mode, bool countInBodiesRect) {
        scene.setShadowMode(mode);
        scene.mShadowPass.countInBodiesRect = countInBodiesRect;
        frame(true);
        return gltest::readPixels(0, 0, kSize, kSize);
    }
    animtest::Bodies bodies;
    KagMaterial* white = nullptr;
    KagAnim anim;
    KagSceneLights lights{8};
    KagLight* light = nullptr; // owned by the lights
};

TEST_F(KagSceneBodiesRectTest, AddedLightCountedInsideTheBodiesRectangleLeavesEveryPixel) {
    KgLoadIdentity();
    int rect[4];
    ASSERT_TRUE(scene.bodiesWindowRect(rect));
    EXPECT_LT(rect[2] * rect[3], kSize * kSize / 2) << "the bodies cover a part of the view";
    const std::vector<uint8_t> unshadowed = shadowedFrame(0, true);
    for (bool volumesShown : {false, true}) {
        SCOPED_TRACE(volumesShown ? "volumes shown in colour" : "volumes counted only");
        light->showsVolumes = volumesShown;
        const std::vector<uint8_t> everywhere = shadowedFrame(1, false);
        const std::vector<uint8_t> inside = shadowedFrame(1, true);
        int shadowed = 0;
        for (size_t i = 0; i < unshadowed.size(); i += 4)
            shadowed += unshadowed[i] != everywhere[i];
        EXPECT_GT(shadowed, 10) << "the cube shadows the slab";
        int differing = 0;
        for (size_t i = 0; i < inside.size(); ++i)
            differing += inside[i] != everywhere[i];
        EXPECT_EQ(0, differing);
    }
    light->showsVolumes = false;
}

// Every pixel the bodies-only pass draws (its depth written) lies in the rectangle, as the
// animation shows them; what may reach past the vertices gives no rectangle.
TEST_F(KagSceneBodiesRectTest, RectangleHoldsEveryPixelTheBodiesDrawOrIsRefused) {
    struct Case {
        const char* name;
        void (*set)(KagAnim&, animtest::Bodies&, bool on);
        bool bounded;
    } cases[] = {
        {"plain", [](KagAnim&, animtest::Bodies&, bool) {}, true},
        {"wireframe", [](KagAnim& a, animtest::Bodies&, bool on) { a.displayOptions.wireframe = on; },
         true},
        {"a body scaled up", [](KagAnim&, animtest::Bodies& b, bool on) { b[2]->setScale(on ? 1.5f : 1); },
         true},
        {"axes shown", [](KagAnim& a, animtest::Bodies&, bool on) { a.setBodyAxesShown(2, on); },
         false},
        {"bones shown", [](KagAnim& a, animtest::Bodies&, bool on) { a.bonesShown = on; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(anim, bodies, true);
        KgLoadIdentity();
        int rect[4] = {0, 0, 0, 0};
        EXPECT_EQ(c.bounded, scene.bodiesWindowRect(rect));
        if (c.bounded) {
            clear();
            glEnable(GL_DEPTH_TEST);
            scene.drawBodiesOnly();
            glDisable(GL_DEPTH_TEST);
            std::vector<float> depth(size_t(kSize * kSize));
            glReadPixels(0, 0, kSize, kSize, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
            int drawn = 0, outside = 0;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    if (depth[size_t(y * kSize + x)] >= 1)
                        continue;
                    ++drawn;
                    outside += x < rect[0] || y < rect[1] || x >= rect[0] + rect[2] ||
                               y >= rect[1] + rect[3];
                }
            EXPECT_GT(drawn, 50);
            EXPECT_EQ(0, outside) << "rectangle " << rect[0] << ", " << rect[1] << ", " << rect[2]
                                  << " x " << rect[3];
        }
        c.set(anim, bodies, false);
    }
    // A line may be drawn wider than the rectangle's margin.
    KagBody* wire = bodies.add(3, 0);
    auto* line = new KagLine();
    KtDArray<KagVertex*> ends;
    ends.append(addVertex(*wire, -8, 3, 0));
    ends.append(addVertex(*wire, 8, 3, 0));
    line->setVertices(ends);
    line->lineWidth = 9;
    addElement(*wire, line);
    {
        int rect[4];
        EXPECT_FALSE(scene.bodiesWindowRect(rect)) << "a wide line";
    }
    // A pass table of someone else's draws what the walk cannot know.
    KagCurrentFramePasses().drawBodiesOnly = [](KagScene&) {};
    int rect[4];
    EXPECT_FALSE(scene.bodiesWindowRect(rect));
    KagCurrentFramePasses() = KagFramePasses();
}

// Bodies without geometry, a face over one repeated vertex (no normal), a two-corner polygon,
// an open polygon and a closed sheet of no volume, drawn with shadows from a casting light, in
// the view and in an empty viewport, and an empty tree: nothing but frames without GL errors.
TEST_F(KagSceneFrameTest, DegenerateBodiesEmptyViewportsAndAnEmptyTreeDrawCleanFrames) {
    animtest::Bodies bodies;
    bodies.add(1, 0); // no geometry
    KagBody& odd = *bodies.add(2, 0);
    KagVertex* same = addVertex(odd, 1, 1, -5);
    addPolygon(odd, {same, same, same});
    addPolygon(odd, {addVertex(odd, 0, 0, -5), addVertex(odd, 2, 0, -5)});
    addPolygon(odd, {addVertex(odd, 0, 0, -6), addVertex(odd, 3, 0, -6), addVertex(odd, 0, 3, -6)});
    KagVertex* sheet[3] = {addVertex(odd, 5, 5, -7), addVertex(odd, 8, 5, -7),
                           addVertex(odd, 5, 8, -7)};
    addPolygon(odd, {sheet[0], sheet[1], sheet[2]});
    addPolygon(odd, {sheet[0], sheet[2], sheet[1]});
    odd.partitionElements();
    KagAnim anim;
    anim.setModel(&bodies.model);
    KagSceneLights lights(8);
    KagLight* casting = colourLight(0, 1, 1, 1, 1, 1, true);
    casting->shadow = true;
    casting->showsVolumes = true;
    lights.setLight(casting, 0);
    scene.setLights(&lights);
    scene.mFloor.hidden = false;
    view.left = view.bottom = -1;
    view.right = view.top = 1;
    view.closest = 1;
    view.farthest = 100;
    for (bool emptyTree : {false, true})
        for (int mode : {1, 2})
            for (bool emptyViewport : {false, true}) {
                SCOPED_TRACE(std::string(emptyTree ? "empty tree" : "degenerate bodies") +
                             ", mode " + std::to_string(mode) +
                             (emptyViewport ? ", empty viewport" : ""));
                if (!emptyTree && anim.parent != &scene)
                    scene.addSubAnimation(&anim);
                if (emptyTree && anim.parent == &scene)
                    scene.removeSubAnimation(&anim);
                scene.setShadowMode(mode);
                if (emptyViewport)
                    glViewport(0, 0, 0, 0);
                const int modelview = KgGetStackDepth(0), projection = KgGetStackDepth(1);
                frame();
                if (!emptyTree) {
                    ASSERT_NE(nullptr, odd.shadowVolume);
                    EXPECT_EQ(4u, odd.shadowVolume->meshes.size());
                }
                EXPECT_EQ(modelview, KgGetStackDepth(0));
                EXPECT_EQ(projection, KgGetStackDepth(1));
                KgViewport(0, kSize - 1, 0, kSize - 1);
                scene.setShadowMode(0);
            }
    EXPECT_EQ(nullptr, odd.shadowVolume);
}

} // namespace
