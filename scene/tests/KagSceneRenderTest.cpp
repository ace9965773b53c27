// A whole frame: the order of the passes and hooks for each setting, the overlay under the
// translucent pass's state, the outline pass leaving wireframe and flat shading as it found
// them, fog around the contents only, and GL left as it was found.
#include "scene/KagSceneRender.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "gl/KgGLConfig.h"
#include "scene/KagMaterial.h"
#include "scene/KagPickContext.h"
#include "scene/KagScene.h"

#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

#include "AnimTestSupport.h"
#include "BodyTestSupport.h"
#include "SceneGLTest.h"
#include "TestScenes.h"

namespace {

using TestScene = scenetest::PassScene;

// What the frame did, one letter a hook or pass.
std::string events;
// The answers the recording table gives when the frame asks which passes it needs. They are global
// because the lambdas in the table capture nothing, so a test has to reset them.
bool depthOnly = false, early = false, showThrough = false, ghosted = false;
bool fogInContents = false, fogAfter = false;
bool overlayBlends = false, overlayWritesDepth = true;
GLint overlayBlendDst = 0;
// Stays -1 until an outline pass has run, which tells a pass that was not drawn from one drawn
// without wireframe.
int wireframeInOutline = -1;

void record(KagScene&, int which) {
    // The hook number is the index into the string, so the letters must stay in the order of the
    // hook values. Capitals are hooks; the passes and the overlay use small letters.
    events += "BCcOSTHGE"[which];
    if (which == KagAfterContents)
        fogAfter = glIsEnabled(GL_FOG);
}

// Replaces the drawing with letters, so a frame can be checked as a string. The contents come by
// twice when outlined: with the observer as 'n', where fog is sampled, and without it as 'w',
// where wireframe is sampled. No expected order holds a 'b', so a call of drawBodiesOnly would
// fail the test.
KagFramePasses recordingPasses() {
    KagFramePasses p;
    p.hook = record;
    p.usesDepthOnly = [](KagScene&) { return depthOnly; };
    p.usesEarlyPass = [](KagScene&) { return early; };
    p.drawEarlyPass = [](KagScene&, bool translucent) { events += translucent ? 'f' : 'e'; };
    p.drawDepthPass = [](KagScene&) { events += 'd'; };
    p.drawContents = [](KagScene& s, bool withObserver) {
        events += withObserver ? 'n' : 'w';
        if (withObserver)
            fogInContents = glIsEnabled(GL_FOG);
        else
            wireframeInOutline = s.displayOptions.wireframe;
    };
    p.drawBodiesOnly = [](KagScene&) { events += 'b'; };
    p.drawTranslucent = [](KagScene&) { events += 't'; };
    p.hasShowThrough = [](KagScene&) { return showThrough; };
    p.drawShowThrough = [](KagScene&) { events += 's'; };
    p.anyGhosted = [](KagScene&) { return ghosted; };
    p.drawGhosts = [](KagScene&) { events += 'g'; };
    return p;
}

void overlayCallback(KagScene*, void*) {
    events += 'o';
    overlayBlends = glIsEnabled(GL_BLEND);
    GLboolean writes = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    overlayWritesDepth = writes;
    glGetIntegerv(GL_BLEND_DST, &overlayBlendDst);
}

long postRender(KagScene*, void* data) {
    return *static_cast<long*>(data);
}

class KagSceneRenderTest : public scenetest::SceneGLTest {
protected:
    void SetUp() override {
        SceneGLTest::SetUp();
        KagCurrentFramePasses() = recordingPasses();
        events.clear();
        depthOnly = early = showThrough = ghosted = false;
        scene.mFloor.hidden = true;
        view.left = view.bottom = -1;
        view.right = view.top = 1;
        view.closest = 1;
        view.farthest = 100;
    }
    void TearDown() override {
        // The table is global, so the recording one would otherwise stay in place for later tests,
        // which would then draw nothing.
        KagCurrentFramePasses() = KagFramePasses();
        SceneGLTest::TearDown();
    }
    TestScene scene;
    KgGLConfig view;
};

TEST_F(KagSceneRenderTest, PassesAndHooksRunInFrameOrderForEachSetting) {
    // A plain frame reads: begin, before contents, contents, after contents, the outline and
    // shadow hooks, translucent pass, overlay, then the remaining hooks. A hook comes even when
    // its pass does not run, as the 'O' without a 'w' shows. Early animations draw opaque, then
    // translucent, then the depth pass, before 'C'. Show-through draws twice, and ghosts need both
    // the setting and a ghosted body.
    struct Case {
        const char* name;
        void (*set)(KagScene&);
        const char* order;
    } cases[] = {
        {"plain frame", [](KagScene&) {}, "BCncOStoTHGE"},
        {"outline pass", [](KagScene& s) { s.mOutlinePass = 1; }, "BCncwOStoTHGE"},
        {"fog", [](KagScene& s) { s.mFogOn = true; }, "BCncOStoTHGE"},
        {"additive translucency", [](KagScene& s) { s.mTranslucentBlend = 2; }, "BCncOStoTHGE"},
        {"depth-only animations", [](KagScene&) { depthOnly = true; }, "BdCncOStoTHGE"},
        {"early animations", [](KagScene&) { depthOnly = early = true; }, "BefdCncOStoTHGE"},
        {"show-through", [](KagScene&) { showThrough = true; }, "BCncOStoTssHGE"},
        {"ghosts shown", [](KagScene& s) { s.mShowGhosts = ghosted = true; }, "BCncOStoTHgGE"},
        {"ghosts shown, none ghosted", [](KagScene& s) { s.mShowGhosts = true; }, "BCncOStoTHGE"},
        {"ghosted, not shown", [](KagScene&) { ghosted = true; }, "BCncOStoTHGE"},
        {"shadows drawn under an extra light", [](KagScene& s) { s.setShadowMode(1); },
         "BCncOStoTHGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case drops the settings of the one before; the flags are global and
        // are reset by hand.
        TestScene s;
        s.mFloor.hidden = true;
        events.clear();
        depthOnly = early = showThrough = ghosted = false;
        c.set(s);
        s.drawFrame(view, overlayCallback, nullptr);
        EXPECT_EQ(c.order, events);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

TEST_F(KagSceneRenderTest, FrameLeavesGLAsItFoundIt) {
    KagSceneLights lights(8);
    scene.setLights(&lights);
    scene.mFloor.hidden = false;
    scene.mAxes.hidden = false;
    scene.mFogOn = true;
    scene.mOutlinePass = 1;
    GLint attribs = 0, projection = 0, modelview = 0;
    // The stack depths are compared with those after the frame, so a push without its pop shows up
    // even when GL reports no error.
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attribs);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
    // Stands for registrations left over from an earlier pick; the frame has to start the count
    // again at 0.
    KagPickContext::instance().registeredCount = 7;
    long result = 42;
    scene.mPostRender = postRender;
    scene.mPostRenderData = &result;
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        scene.setShadowMode(mode);
        EXPECT_EQ(42, scene.drawFrame(view, overlayCallback, nullptr));
        EXPECT_EQ(0, KagPickContext::instance().registeredCount);
        for (int i = 0; i < 8; ++i)
            EXPECT_FALSE(KgIsLightEnabled(i)) << "light " << i;
        EXPECT_EQ(nullptr, KagCurrentMaterial());
        GLint now = 0;
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &now);
        EXPECT_EQ(attribs, now);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &now);
        EXPECT_EQ(projection, now);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &now);
        EXPECT_EQ(modelview, now);
        EXPECT_TRUE(fogInContents);
        EXPECT_FALSE(fogAfter);
        EXPECT_FALSE(scene.displayOptions.wireframe);
        // Wireframe was on while the outline was drawn, so the value found off above was put back
        // and not merely left alone.
        EXPECT_EQ(1, wireframeInOutline);
        EXPECT_EQ(0, scene.flatShading);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    scene.setShadowMode(0);
    // The lights are a local and the scene is a fixture member that outlives them, so the scene
    // goes back to the default set.
    scene.setLights(&KagDefaultSceneLights());
}

TEST_F(KagSceneRenderTest, OverlayRunsUnderTheTranslucentBlend) {
    struct Case {
        int blend;
        GLint destination;
        bool writesDepth;
    } cases[] = {{1, GL_ONE_MINUS_SRC_ALPHA, false}, {2, GL_ONE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        scene.mTranslucentBlend = c.blend;
        events.clear();
        scene.drawFrame(view, overlayCallback, nullptr);
        // The overlay must have run in this frame, or the checks below would read values left by
        // the previous case.
        EXPECT_EQ(1u, std::count(events.begin(), events.end(), 'o'));
        EXPECT_TRUE(overlayBlends);
        EXPECT_EQ(c.destination, overlayBlendDst);
        EXPECT_EQ(c.writesDepth, overlayWritesDepth);
    }
}

TEST_F(KagSceneRenderTest, ShadowedFrameBuildsDataForCastersBoundAfterShadowsWentOn) {
    KagModel model;
    auto* root = new KagBody();
    auto* body = new KagBody();
    body->setId(1);
    body->setParentId(0);
    body->setParent(root);
    root->children.append(body);
    model.bodies.resize(2);
    model.bodies[0] = root;
    model.bodies[1] = body;
    scenetest::addBox(*body, 0, 0, -20, 1, 1, -19);
    // Shadows go on while the scene is still empty, and the animation is then linked by hand and
    // given its model. No shadow data exists at that point, so the volume found after the frame
    // must have been built by drawFrame.
    scene.setShadowMode(2);
    KagAnim anim;
    anim.parent = &scene;
    scene.subAnimations.push_back(&anim);
    anim.setModel(&model);
    ASSERT_EQ(nullptr, body->shadowVolume);
    scene.drawFrame(view, nullptr, nullptr);
    EXPECT_NE(nullptr, body->shadowVolume);
    scene.setShadowMode(0);
    // Turning shadows off also releases what the frame had built for the body.
    EXPECT_EQ(nullptr, body->shadowVolume);
    // The animation is a local that was linked by hand, so the scene must drop its pointer before
    // the test ends.
    scene.subAnimations.clear();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

double contentsProjection[16];

TEST_F(KagSceneRenderTest, OnlyShadowedPerspectiveFramesDrawUnderTheInfiniteFarPlane) {
    KagCurrentFramePasses().drawContents = [](KagScene&, bool withObserver) {
        if (withObserver)
            glGetDoublev(GL_PROJECTION_MATRIX, contentsProjection);
    };
    // An off-centre frustum, so that the terms differ from one another. With near 4 they are 2 * 4
    // / 3 = 8/3 across and 2 * 4 / 2 = 4 up, with offsets of -1 / 3 and 1 / 2.
    view.left = -2;
    view.right = 1;
    view.bottom = -0.5f;
    view.top = 1.5f;
    // A true infinite far plane would have the depth terms -1 and -2 * 4. Here they are -0.9998
    // and -1.9998 * 4, which still takes the near plane to (3.9992 - 7.9992) / 4 = -1 but a point
    // at infinity to 0.9998, just inside the clip range instead of on its edge.
    view.closest = 4;
    // The frustum's perspective with the far plane at infinity, column by column.
    const double infinite[16] = {8.0 / 3,  0,   0,       0,  0, 4, 0,           0,
                                 -1.0 / 3, 0.5, -0.9998, -1, 0, 0, -1.9998 * 4, 0};
    double caller[16];
    glGetDoublev(GL_PROJECTION_MATRIX, caller);
    struct Case {
        const char* name;
        int mode;
        bool orthographic, infiniteFar;
    } cases[] = {
        {"no shadows", 0, false, false},
        {"additive shadows", 1, false, true},
        {"darkened shadows", 2, false, true},
        {"darkened shadows in an orthographic view", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene s;
        s.mFloor.hidden = true;
        s.orthographic = c.orthographic;
        s.setShadowMode(c.mode);
        s.drawFrame(view, nullptr, nullptr);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(c.infiniteFar ? infinite[k] : caller[k], contentsProjection[k], 1e-6)
                << "element " << k;
        double after[16];
        glGetDoublev(GL_PROJECTION_MATRIX, after);
        // Compared exactly, without a tolerance: the caller must get the same matrix back, not one
        // that is nearly equal.
        EXPECT_EQ(std::vector<double>(caller, caller + 16), std::vector<double>(after, after + 16))
            << "the caller's projection is back after the frame";
        s.setShadowMode(0);
    }
}

TEST_F(KagSceneRenderTest, HiddenSceneDrawsNothingButStillAnswers) {
    scene.hidden = true;
    long result = 5;
    scene.mPostRender = postRender;
    scene.mPostRenderData = &result;
    EXPECT_EQ(5, scene.drawFrame(view, overlayCallback, nullptr));
    // Not even the begin hook came, yet drawFrame still returned the post-render result.
    EXPECT_EQ("", events);
}

} // namespace

namespace {

// Frame hooks and animation hooks as letters, in the order they came.
struct FrameObserver : KagRenderObserver {
    void beginFrame(KgGLConfig&, void (*)(KagScene*, void*), void*) override { log += 'B'; }
    void beforeContents() override { log += 'C'; }
    void afterContents() override { log += 'c'; }
    void afterOutline() override { log += 'O'; }
    void afterShadows() override { log += 'S'; }
    void afterTranslucent() override { log += 'T'; }
    void afterShowThrough() override { log += 'H'; }
    void afterGhosts() override { log += 'G'; }
    void endFrame() override { log += 'E'; }
    // The brackets nest as the animation tree does: a single animation added to the scene gives
    // [[]], between the hooks before and after the contents.
    void beginAnimation(KagAnim*) override { log += '['; }
    void endAnimation(KagAnim*) override { log += ']'; }
    std::string log;
};

} // namespace

TEST_F(KagSceneRenderTest, MadeTableDrawsTheTreeAndTellsTheObserver) {
    KagCurrentFramePasses() = KagFramePasses();
    // A white box from (10, 10) to (20, 20), unlit, in an animation of the scene.
    animtest::Bodies bodies;
    scenetest::addBox(*bodies.add(1, 0), 10, 10, -1, 20, 20, 1);
    bodies[1]->partitionElements();
    KagAnim anim;
    anim.setModel(&bodies.model);
    KagDisplayOptions o = anim.displayOptions;
    o.useMaterial = false;
    o.colour = 0x00ffffff;
    anim.setDisplayOptions(o, false);
    scene.addSubAnimation(&anim);
    FrameObserver observer;
    scene.mObserver = &observer;
    KgGLConfig pixels; // the fixture's own orthographic projection stays: no shadows

    clear();
    scene.drawFrame(pixels, nullptr, nullptr);
    EXPECT_EQ(1u, litPixels().count({15, 15}));
    EXPECT_EQ(0u, litPixels().count({40, 40}));
    EXPECT_EQ("BC[[]]cOSTHGE", observer.log);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    anim.hidden = true;
    clear();
    scene.drawFrame(pixels, nullptr, nullptr);
    EXPECT_TRUE(litPixels().empty());
    // The observer is a local, so the scene lets go of it before it is destroyed.
    scene.mObserver = nullptr;
    scene.removeSubAnimation(&anim);
}

TEST_F(KagSceneRenderTest, ShadowWalkPosesEachBodyByItsMotionAtTheCurrentFrame) {
    animtest::Bodies bodies;
    scenetest::addBox(*bodies.add(1, 0), 0, 0, 0, 1, 1, 1);
    bodies[1]->partitionElements();
    KaGraphicMapping mapping;
    mapping.addBodyMap(motiontest::mapOf(1, {{motiontest::kTransX, 1}}));
    KaMotion motion = animtest::motionOf({1, 2}, 1); // frame f moves x by f * 10 + 1
    KagAnim anim;
    anim.setModel(&bodies.model);
    anim.setMapping(&mapping);
    anim.setMotion(&motion);
    scene.addSubAnimation(&anim);
    scene.setShadowMode(2);
    // A static local can be used in the visitor below without a capture. Its contents outlast a
    // pass of the loop, hence the clear before each walk.
    static std::vector<float> shifts;
    const auto visit = [](KagShadowPass&, KagBodyShadowData&) {
        float m[16];
        KgGetModelviewMatrix(m);
        shifts.push_back(m[12]);
    };
    // The frames run backwards, 2 before 1. By frame * 10 + 1 the shifts are 21 and 11, so a pose
    // that added to the previous one or ignored setFrame would not match.
    for (const auto& [frame, shift] : {std::pair{2, 21.0f}, std::pair{1, 11.0f}}) {
        SCOPED_TRACE(frame);
        anim.setFrame(frame);
        shifts.clear();
        // Starting from the identity leaves the body's own motion as the x translation the visitor
        // reads in m[12]. The depth returned by the push goes to KgPopMatrix, which puts the
        // caller's matrix back.
        const uint16_t depth = KgPushMatrix();
        KgLoadIdentity();
        scene.forEachShadowBody(scene.mShadowPass, visit);
        KgPopMatrix(depth);
        // The root body first, unmoved, then the mapped body.
        ASSERT_EQ(2u, shifts.size());
        EXPECT_FLOAT_EQ(0.0f, shifts[0]);
        EXPECT_FLOAT_EQ(shift, shifts[1]);
    }
    scene.setShadowMode(0);
    scene.removeSubAnimation(&anim);
    anim.setMotion(nullptr);
    anim.setMapping(nullptr);
}
