// The scene root: shared process-wide lights until a scene gets its own, shadow data built and
// freed with the shadow mode, frame stepping with and without motion frames, up-axis switches
// that keep the placement numbers, and the shadow walk through the tree's placements.
#include "scene/KagScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "gl/KgGL.h"
#include "scene/KagBodyShadow.h"

#include "AnimTestSupport.h"
#include "BodyTestSupport.h"
#include "SceneGLTest.h"
#include "TestScenes.h"

using namespace animtest;
using scenetest::addBox;

namespace {

using TestScene = scenetest::QuietScene;

// Puts a sub-animation under the scene as the tree of sub-animations does.
void adopt(KagScene& scene, KagAnim& anim) {
    // Sets both links of the tree by hand: the parent pointer and the entry in the parent's list.
    // Nothing undoes them, so a test that uses this empties the list before its local animations
    // go out of scope.
    anim.parent = &scene;
    scene.subAnimations.push_back(&anim);
}

// Copying would put the same sub-animations into two trees.
static_assert(!std::is_copy_constructible_v<KagScene> && !std::is_copy_assignable_v<KagScene>,
              "scenes are not copied");

TEST(KagScene, ScenesShareTheProcessLightsUntilGivenTheirOwn) {
    TestScene first;
    TestScene second;
    EXPECT_EQ(&KagDefaultSceneLights(), first.lights());
    EXPECT_EQ(first.lights(), second.lights());
    ASSERT_NE(nullptr, first.light(0)) << "the first scene gave the default light";
    EXPECT_TRUE(first.light(0)->eyeFixed);
    EXPECT_EQ(3, KagDefaultLightingModel().attrCount());

    // Slot 0 is taken by the default light, so a new one lands in a higher slot.
    const int slot = first.addLight(new KagLight());
    ASSERT_GT(slot, 0);
    EXPECT_EQ(first.light(slot), second.light(slot)) << "a light added through one is seen by both";
    // The lights belong to the process and not to this scene, so a light left here would show up
    // in every later test that uses them.
    first.deleteLight(slot);

    KagSceneLights own(2);
    // Only the second scene changes over. Its two slots start empty, and taking the set over fills
    // slot 0 with the default light, while the first scene keeps the shared set.
    second.setLights(&own);
    EXPECT_EQ(&own, second.lights());
    ASSERT_NE(nullptr, own[0]) << "an empty first slot gets the default light";
    EXPECT_EQ(1, own[0]->id);
    EXPECT_EQ(&KagDefaultSceneLights(), first.lights());
    EXPECT_EQ(KtStr("Scene"), first.name);
    EXPECT_TRUE(first.mAxes.hidden);
}

TEST(KagScene, ShadowModeBuildsAndFreesTheShadowData) {
    Bodies caster, skipped;
    addBox(*caster.add(1, 0), 0, 0, 0, 1, 1, 1);
    addBox(*skipped.add(1, 0), 0, 0, 0, 1, 1, 1);
    TestScene scene;
    KagAnim shown, depthOnly;
    shown.setModel(&caster.model);
    depthOnly.setModel(&skipped.model);
    depthOnly.depthOnly = true;
    adopt(scene, shown);
    adopt(scene, depthOnly);

    scene.setShadowMode(1);
    // The address is kept to tell later whether the data was kept or replaced. A box has six
    // faces, one entry each.
    const KagBodyShadowData* built = caster[1]->shadowVolume.get();
    ASSERT_NE(nullptr, built);
    EXPECT_EQ(6u, built->faces.size());
    EXPECT_EQ(nullptr, skipped[1]->shadowVolume) << "depth-only animations cast nothing";
    scene.setShadowMode(2);
    EXPECT_EQ(built, caster[1]->shadowVolume.get()) << "switching between shadowed modes keeps it";
    scene.setShadowMode(0);
    EXPECT_EQ(nullptr, caster[1]->shadowVolume);
    // The switch without a mode number picks mode 1, although mode 2 was the last shadowed mode in
    // use.
    scene.setShadows(true);
    EXPECT_EQ(1, scene.shadowMode());
    EXPECT_NE(nullptr, caster[1]->shadowVolume);
    scene.setShadows(false);
    EXPECT_EQ(nullptr, caster[1]->shadowVolume);
    scene.subAnimations.clear();
}

TEST(KagScene, FrameSteppingWithAndWithoutMotionFrames) {
    // The motion has frames 2, 5 and 9, and -1 means there is no frame to step to. By motion
    // frames, 5 lies between 2 and 9; by one, it lies between 4 and 6. Stepping by one does not
    // stop at the last motion frame: 9 goes on to 10.
    struct Case {
        const char* name;
        bool byMotion;
        int at, previous, next;
    } cases[] = {
        {"between motion frames", true, 5, 2, 9},     {"at the first motion frame", true, 2, -1, 5},
        {"at the last motion frame", true, 9, 5, -1}, {"by one", false, 5, 4, 6},
        {"by one past the last", false, 9, 8, 10},
    };
    KaMotion motion = motionOf({2, 5, 9});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bodies bodies;
        TestScene scene;
        KagAnim anim;
        anim.setModel(&bodies.model);
        anim.setMotion(&motion);
        adopt(scene, anim);
        scene.mStepByMotionFrames = c.byMotion;
        scene.setFrame(c.at);
        EXPECT_EQ(c.previous, scene.previousSceneFrame());
        EXPECT_EQ(c.next, scene.nextSceneFrame());
        scene.stepBackward();
        // Without a previous frame the step leaves the scene where it was, so -1 is never set as
        // the frame.
        EXPECT_EQ(c.previous == -1 ? c.at : c.previous, scene.currentFrame());
        // The backward step may have moved the scene, so the forward step starts from the case's
        // frame again.
        scene.setFrame(c.at);
        scene.stepForward();
        EXPECT_EQ(c.next == -1 ? c.at : c.next, scene.currentFrame());
        scene.gotoFirstFrame();
        EXPECT_TRUE(scene.isAtFirstFrame());
        scene.gotoLastFrame();
        // The last frame is that of the motion, 9, in both ways of stepping.
        EXPECT_EQ(9, scene.currentFrame());
        scene.subAnimations.clear();
    }
    TestScene empty;
    EXPECT_EQ(-1, empty.previousSceneFrame());
    EXPECT_EQ(-1, empty.nextSceneFrame());
}

TEST(KagScene, FramesOfSubAnimationsCountTheirOffsets) {
    TestScene scene;
    KagAnim outer, inner;
    adopt(scene, outer);
    inner.parent = &outer;
    outer.subAnimations.push_back(&inner);
    outer.setFrameOffset(3);
    inner.setFrameOffset(4);
    EXPECT_FALSE(scene.frameUnreachable(&inner, 1));
    // The inner offset gives -5 + 4 = -1, which is already too low. The outer offset of 3 would
    // lift it to 2, but that does not make the frame reachable.
    EXPECT_TRUE(scene.frameUnreachable(&inner, -5)) << "-5 + 4 is below 1";
    inner.setFrameOffset(-6);
    EXPECT_TRUE(scene.frameUnreachable(&inner, 2));
    // 7 - 6 = 1 is the lowest frame that still counts, and the outer offset then raises it to 4.
    // Frame 2 above fails, as 2 - 6 = -4.
    EXPECT_FALSE(scene.frameUnreachable(&inner, 7));
    scene.subAnimations.clear();
    outer.subAnimations.clear();
}

TEST(KagScene, UpAxisSwitchesKeepThePlacementNumbersAndAimTheLights) {
    TestScene scene;
    KagSceneLights own(2);
    // Switching the up axis rewrites the light's position. With a set of its own the scene does
    // that without turning the lights that other scenes share.
    scene.setLights(&own);
    scene.setPlacementAngles(0.3f, -0.4f, 0.2f);
    scene.setPlacementPosition(1, 2, 3);
    scene.setUpAxisZ();
    float a, b, c, x, y, z;
    scene.placementAngles(a, b, c);
    scene.placementPosition(x, y, z);
    EXPECT_NEAR(0.3f, a, 1e-5);
    EXPECT_NEAR(-0.4f, b, 1e-5);
    EXPECT_NEAR(0.2f, c, 1e-5);
    // The position must come back exactly, while the angles are allowed a small rounding error.
    EXPECT_EQ(std::vector<float>({1, 2, 3}), std::vector<float>({x, y, z}));
    EXPECT_EQ(1.0f, own[0]->positionAttr()->x) << "lights along X under Z up";
    scene.setUpAxisY();
    scene.placementAngles(a, b, c);
    EXPECT_NEAR(0.3f, a, 1e-5);
    EXPECT_NEAR(0.2f, c, 1e-5);
    EXPECT_EQ(1, scene.mFloor.upAxis);
    EXPECT_EQ(1.0f, own[0]->positionAttr()->z) << "lights along Z under Y up";
}

class KagSceneGL : public scenetest::SceneGLTest {};

TEST_F(KagSceneGL, ShadowWalkReachesBodiesThroughTheTreesPlacements) {
    Bodies bodies;
    KagBody* box = bodies.add(1, 0, translation(0, 0, 2));
    addBox(*box, 0, 0, 0, 1, 1, 1);
    TestScene scene;
    KagAnim anim;
    anim.setModel(&bodies.model);
    anim.setPlacement(translation(10, 0, 0));
    adopt(scene, anim);
    // The shadow data has to exist before the pass is prepared, because the light's position is
    // stored in it, one for each body.
    scene.setShadowMode(2);
    // With an identity modelview the eye sits at the scene's origin, so the eye-fixed light at (0,
    // 0, 0) is at the origin of the scene too.
    KgLoadIdentity();
    KagLight light;
    light.on = light.shadow = light.eyeFixed = true;
    light.addAttr(KaLightPosAttr(0, 0, 0, 1));
    scene.mShadowPass.prepare(light);
    const KaLightPosAttr& inBody = box->shadowVolume->lightPosition;
    // The animation moves the body by 10 along x and the body's own transform by 2 along z, so the
    // body's origin is at (10, 0, 2). Seen from there, the light at the origin is at (-10, 0, -2).
    EXPECT_NEAR(-10, inBody.x, 1e-5);
    EXPECT_NEAR(-2, inBody.z, 1e-5);
    scene.setShadowMode(0);
    scene.subAnimations.clear();
}

} // namespace

TEST(KagScene, SelectionKeepsPairsAndRecordsInStepAndChoosesTheLatestAsCurrent) {
    Bodies xb, yb;
    xb.add(1, 0);
    xb.add(2, 0);
    yb.add(1, 0);
    TestScene scene;
    KagAnim x, y;
    x.setModel(&xb.model);
    y.setModel(&yb.model);
    scene.addSubAnimation(&x);
    scene.addSubAnimation(&y);

    // Adding sets the pair and its record but makes nothing current; that waits for chooseCurrent.
    // This lets a caller add several bodies first and choose once.
    scene.addToSelection(&x, xb[1]);
    scene.addToSelection(&y, yb[1]);
    scene.addToSelection(&x, xb[2]);
    scene.addToSelection(&x, xb[1]); // already selected: no second pair
    EXPECT_EQ(3, scene.mSelection.count());
    EXPECT_EQ(nullptr, scene.currentAnim());

    scene.chooseCurrent();
    // The list is x1, y1, x2, so x2 is the latest. Had the repeated add moved x1 to the end, x1
    // would be current here.
    EXPECT_EQ(&x, scene.currentAnim());
    EXPECT_EQ(xb[2], scene.currentBody());
    EXPECT_TRUE(x.isCurrent(2));

    // Dropping the current pair makes the latest selected body left current.
    scene.removeFromSelection(&x, xb[2]);
    EXPECT_FALSE(x.isSelected(2));
    EXPECT_FALSE(x.isCurrent(2));
    EXPECT_EQ(&y, scene.currentAnim());
    EXPECT_EQ(yb[1], scene.currentBody());
    EXPECT_EQ(2, scene.mSelection.count());

    // A pair that is not in the list changes nothing.
    scene.removeFromSelection(&y, yb[0]);
    EXPECT_EQ(2, scene.mSelection.count());

    // Drops every pair of y at once. Its pair was the current one, so the choice falls back to x1,
    // the last pair left.
    scene.removeAnimationFromSelection(&y);
    EXPECT_FALSE(y.anySelected());
    EXPECT_EQ(&x, scene.currentAnim());
    EXPECT_EQ(xb[1], scene.currentBody());
    ASSERT_EQ(1, scene.mSelection.count());

    scene.clearSelection();
    EXPECT_FALSE(scene.hasSelection());
    EXPECT_FALSE(x.anySelected());
    EXPECT_FALSE(x.isCurrent(1));
    EXPECT_EQ(nullptr, scene.currentAnim());
    EXPECT_EQ(nullptr, scene.currentBody());
    scene.removeSubAnimation(&x);
    scene.removeSubAnimation(&y);
}

TEST(KagScene, AnimationLeavingTheTreeLeavesTheSelectionWithItsSubAnimations) {
    Bodies ab, sb, kb;
    ab.add(1, 0);
    sb.add(1, 0);
    kb.add(1, 0);
    TestScene scene;
    KagAnim a, sub, kept;
    a.setModel(&ab.model);
    sub.setModel(&sb.model);
    kept.setModel(&kb.model);
    scene.addSubAnimation(&a);
    scene.addSubAnimation(&kept);
    a.addSubAnimation(1, &sub);

    // The order matters: after the current animation leaves, its sub-animation would be the latest
    // pair. Only if that pair goes too does the first one, added here, become current.
    scene.addToSelection(&kept, kb[1]);
    scene.addToSelection(&sub, sb[1]);
    scene.addToSelection(&a, ab[1]);
    scene.chooseCurrent();
    ASSERT_EQ(&a, scene.currentAnim());

    scene.removeSubAnimation(&a);
    EXPECT_FALSE(a.anySelected());
    EXPECT_FALSE(sub.anySelected());
    ASSERT_EQ(1, scene.mSelection.count());
    EXPECT_EQ(&kept, scene.mSelection[0].anim);
    EXPECT_EQ(&kept, scene.currentAnim());
    EXPECT_EQ(kb[1], scene.currentBody());
    // Taking the animation out of the scene leaves its own sub-animation attached to body 1. It is
    // detached here, before the locals are destroyed in reverse order, which ends the
    // sub-animation before its parent.
    a.removeBodySubAnimation(1, &sub);
    scene.removeSubAnimation(&kept);
}
