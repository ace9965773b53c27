// Editing the motions of an animation tree: world transforms applied to the top driven bodies
// (checked through the bodies' world transforms) and down the tree with placements and frame
// offsets, average root positions, alignment with an axis mask, pins, poses matched and
// changes in a body's frame by their definitions, and aligned snapshots spliced with a blend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "motion/KaMotionGroup.h"

using namespace animtest;
using namespace motiontest;

namespace {

// Map variables count from 1 and frame values from 0: variable 1 is value(0) and variable 10 is
// value(9). The maps of Rig use variables 1 to 10, so the last four of the 14 values, indices 10
// to 13, drive no body here.
const int kVars = 14;

// Root with two top driven bodies: 1 (six degrees of freedom, variables 1 to 6) with its driven
// child 2 (variable 7), and 3 beside it (three translations, variables 8 to 10). Frames hold
// small distinct values.
struct Rig {
    // The ids are frame ids, not positions: frame(id) looks a frame up by id and frameAt(i) by
    // position. A test passes ids such as 10 to 13 when the two must not be mixed up.
    explicit Rig(std::vector<int> ids = {1, 2, 3, 4, 5, 6}) {
        bodies.add(1, 0, placed(0.2f, 0, 1, 0));
        bodies.add(2, 1, translation(0, 2, 0));
        bodies.add(3, 0, placed(-0.4f, 3, 0, 0), 2.0f);
        mapping.addBodyMap(mapOf(1, {{kTransX, 1}, {kTransY, 2}, {kTransZ, 3}, {kRotZ, 4},
                                     {kRotY, 5}, {kRotX, 6}}));
        mapping.addBodyMap(mapOf(2, {{kRotZ, 7}}));
        mapping.addBodyMap(mapOf(3, {{kTransX, 8}, {kTransY, 9}, {kTransZ, 10}}));
        // Values grow with the frame id. Value 0 of frame 5 is 0.04 * 5 = 0.2, which
        // AlignSnapshotAlignsTheNodeAndKeepsTheTree relies on to rebuild an unedited frame.
        motion = smallMotionOf(ids, kVars, 0.04f);
        // The animation gets pointers to the rig's own model, mapping and motion. Code that writes
        // values straight into motion therefore edits what anim works on, and a copied Rig would
        // still point into the first one.
        anim.setModel(&bodies.model);
        anim.setMapping(&mapping);
        anim.setMotion(&motion);
        // The stored world transforms the world-space edits read: each body's placement
        // without its own map.
        for (int id : {1, 2, 3})
            KagAnim::bodyWorldTransformAt(bodies[id]->worldTransform, motion.frameAt(0),
                                          &mapping, bodies[id], false);
    }
    KagBody* body(int id) const { return bodies[id]; }
    // Takes the motion as an argument, so the same bodies can be measured under a saved copy and
    // under the edited motion. The last argument true includes the body's own map, unlike the
    // stored transforms set in the constructor.
    KtCoordSystem world(int bodyId, const KaMotion& m, int frameId) const {
        KtCoordSystem out;
        KagAnim::bodyWorldTransformAt(out, m.frame(frameId), &mapping, bodies[bodyId], true);
        return out;
    }
    // The transform from the body's variables at that frame, without its placement or its parents.
    // Edits of a root land in these variables, so their definitions can be checked here directly.
    KtCoordSystem mapAt(int bodyId, const KaMotion& m, int frameId) const {
        return mapTransformAt(mapping, bodyId, m, frameId);
    }

    // Members are destroyed in reverse order, so anim goes first, while the model, mapping and
    // motion it points to still exist. Keep it declared last.
    Bodies bodies;
    KaGraphicMapping mapping;
    KaMotion motion;
    KagAnim anim;
};

void expectValuesNear(const KaMotion& want, const KaMotion& got, float tolerance) {
    // A failed ASSERT leaves this helper but not the calling test. It has to come before the loop,
    // which reads a frame of want for each frame of got by position.
    ASSERT_EQ(want.numFrames(), got.numFrames());
    for (int i = 0; i < got.numFrames(); ++i)
        for (int v = 0; v < got.numSysVars(); ++v)
            EXPECT_NEAR(want.frameAt(i)->value(v), got.frameAt(i)->value(v), tolerance)
                << "frame " << got.frameAt(i)->id() << " var " << v;
}

KtPoint plus(const KtPoint& a, const KtPoint& b) { return KtPoint(a.x + b.x, a.y + b.y, a.z + b.z); }

} // namespace

TEST(KagAnimTreeMotion, TopDrivenBodiesEndWhereTheWorldTransformPutsThem) {
    // The transform both turns and moves, so a swapped multiplication order shows up in the
    // result. In these tests mul(a, b) applies a first and b after it.
    const KtCoordSystem t = placed(0.3f, 1, -2, 0.5f);
    for (bool fullyDrivenOnly : {false, true}) {
        // A new rig for each turn, because the edit changes the motion in place.
        Rig r;
        const KaMotion before = r.motion;
        if (fullyDrivenOnly)
            r.anim.applyToFullyDrivenRoots(t, 2, 4, true);
        else
            r.anim.applyToTopDrivenBodies(t, 2, 4, false);
        // Six frames exist, so this covers frames 1, 5 and 6: both ends of the range 2 to 4 are
        // included in the edit.
        expectOutsideUnchanged(before, r.motion, 2, 4);
        for (int f = 2; f <= 4; ++f) {
            const std::string what = "frame " + std::to_string(f);
            // World transforms are compared, not variables: the edit has to be written back as
            // three translations and three rotations, and the tolerance leaves room for that
            // conversion.
            expectNear(mul(r.world(1, before, f), t), r.world(1, r.motion, f), 3e-3f, what);
            // The child rides along; body 3 only translates, so it is not fully driven and
            // follows the translation of its origin alone.
            EXPECT_EQ(before.frame(f)->value(6), r.motion.frame(f)->value(6));
            // With the filter on, body 3 is left out because it has no rotation variables. Index 7
            // is variable 8, its x translation, which must stay bit for bit the same.
            if (fullyDrivenOnly) {
                EXPECT_EQ(before.frame(f)->value(7), r.motion.frame(f)->value(7)) << what;
            } else {
                const KtPoint moved = r.world(3, r.motion, f).translation();
                KtPoint want;
                // The whole transform, rotation included, acts on the origin of body 3. The body
                // cannot turn, so its position is compared and its orientation is not.
                KtTransformPoint(want, r.world(3, before, f).translation(), t);
                EXPECT_NEAR(want.x, moved.x, 3e-3f) << what;
                EXPECT_NEAR(want.y, moved.y, 3e-3f) << what;
            }
        }
    }
}

TEST(KagAnimTreeMotion, ApplyToTreeFollowsPlacementsAndOffsets) {
    Rig top, sub;
    top.anim.addSubAnimation(&sub.anim);
    // A frame f of the parent is frame f - 2 of the sub-animation. The offset is written to the
    // field directly after the add, and applyToTree has to read it when it is called.
    sub.anim.frameOffset = 2;
    {
        // Copies taken before the call, for both motions, since an identity applied to the tree
        // must leave both as they were. The values may differ by rounding, because they pass
        // through transforms and back.
        const KaMotion topBefore = top.motion, subBefore = sub.motion;
        top.anim.applyToTree(KtCoordSystem(), 1, 6);
        expectValuesNear(topBefore, top.motion, 1e-4f);
        expectValuesNear(subBefore, sub.motion, 1e-4f);
    }
    const KtCoordSystem placement = placed(0.5f, 4, 0, 0);
    sub.anim.setPlacement(placement);
    const KtCoordSystem t = placed(0.2f, 0, 1, 0);
    const KaMotion topBefore = top.motion, subBefore = sub.motion;
    // The range is in the frames of the top animation. With the offset of 2, frames 3 to 5 become
    // frames 1 to 3 of the sub-animation, and its frames 4 to 6 stay as they are.
    top.anim.applyToTree(t, 3, 5);
    expectOutsideUnchanged(topBefore, top.motion, 3, 5);
    expectOutsideUnchanged(subBefore, sub.motion, 1, 3);
    KtCoordSystem inverse;
    // The change expected below the placement is t followed by the inverse of the placement,
    // multiplied after the old world transform. There is no leading factor of the placement
    // itself, so keep this order when changing the call.
    inverse.setOrthogonalInverse(placement);
    for (int f = 1; f <= 3; ++f)
        expectNear(mul(sub.world(1, subBefore, f), mul(t, inverse)), sub.world(1, sub.motion, f),
                   3e-3f, "sub frame " + std::to_string(f));
}

TEST(KagAnimTreeMotion, AverageRootPositionIsTheMeanOfTheRootTranslations) {
    Rig r;
    // The mean is taken over the map translations of the two roots, so their placements do not
    // enter it. Body 2 hangs below body 1 and does not count either, which is why the divisor is
    // 2.
    const KtPoint p1 = r.mapAt(1, r.motion, 3).translation();
    const KtPoint p3 = r.mapAt(3, r.motion, 3).translation();
    const KtPoint got = r.anim.averageRootPosition(3);
    EXPECT_NEAR((p1.x + p3.x) / 2, got.x, 1e-6f);
    EXPECT_NEAR((p1.y + p3.y) / 2, got.y, 1e-6f);
    EXPECT_NEAR((p1.z + p3.z) / 2, got.z, 1e-6f);

    // About the average: the same as the transform made to act about that point.
    Rig a, b;
    const KtCoordSystem t = placed(0.25f, 0, 0, 0);
    // Frames 2 and 3 are edited about the average of frame 3, which is itself in the range. The
    // point has to be fixed before that frame changes, or the result would differ from the
    // hand-made transform below.
    a.anim.applyAboutAverage(t, 2, 3, 3);
    KtCoordSystem about;
    KagAnim::transformAboutPoint(about, t, got);
    // Rig a and rig b start from equal motions, and the average comes from r, a third equal one.
    // The motions are then compared with ==, so both ways must give the same values without a
    // tolerance.
    b.anim.applyToTopDrivenBodies(about, 2, 3, true);
    EXPECT_TRUE(a.motion == b.motion);
}

TEST(KagAnimTreeMotion, AlignOtherMotionMovesItAlongTheUnmaskedAxes) {
    struct Case {
        // Null selects all three axes. In a string, '0' leaves the axis at its position out and
        // another character selects it; axes past the end are left out, so "1" means x alone and
        // "X0Z" means x and z.
        const char* mask;
        bool x, y, z;
    };
    for (Case k : {Case{nullptr, true, true, true}, Case{"010", false, true, false},
                   Case{"1", true, false, false}, Case{"X0Z", true, false, true}}) {
        Rig r;
        // Frame 5 is put well away from the small values of the other frames, so that the shift is
        // large against the tolerance on each axis. The rotations of the frame are kept.
        r.motion.frame(5)->setValueAt(0, 2.0f);
        r.motion.frame(5)->setValueAt(1, -1.0f);
        r.motion.frame(5)->setValueAt(2, 0.5f);
        // The values were written straight into the motion, so the animation is told before it is
        // asked for positions.
        r.anim.motionChanged();
        // A motion with its own frames 1 to 3 that the animation does not hold. The call edits
        // this one and reads positions from its own.
        KaMotion other = motionOf({1, 2, 3}, kVars);
        const KaMotion own = r.motion, otherBefore = other;
        // Frame 2 of this motion is brought to frame 5's position: the other motion moves by
        // the difference of body 1's world positions.
        r.anim.alignOtherMotion(other, 1, 3, 2, 5, k.mask, r.body(1));
        EXPECT_TRUE(own == r.motion);
        // Value equality is not enough: the animation must also still hold the same motion object,
        // and its frame lookup must lead to that object's frames, as they would not if the other
        // motion had been left in place.
        EXPECT_EQ(&r.motion, r.anim.motion());
        EXPECT_EQ(r.motion.frame(5), r.anim.frameRecord(5));
        // Position at frame 5 minus position at frame 2, with the masked axes set to zero. For
        // "010" that leaves (0, a.y - b.y, 0), so x and z of the other motion have to stay put.
        const KtPoint d = [&] {
            const KtPoint a = r.world(1, own, 5).translation(), b = r.world(1, own, 2).translation();
            return KtPoint(k.x ? a.x - b.x : 0, k.y ? a.y - b.y : 0, k.z ? a.z - b.z : 0);
        }();
        for (int f = 1; f <= 3; ++f) {
            // The same shift is added in each frame, so the other motion keeps its own movement.
            // The mask counts in world axes, not in the turned axes of the body's placement.
            const KtPoint want = plus(r.world(1, otherBefore, f).translation(), d);
            const KtPoint got = r.world(1, other, f).translation();
            const std::string what = std::string(k.mask ? k.mask : "null") + " frame " +
                                     std::to_string(f);
            EXPECT_NEAR(want.x, got.x, 3e-3f) << what;
            EXPECT_NEAR(want.y, got.y, 3e-3f) << what;
            EXPECT_NEAR(want.z, got.z, 3e-3f) << what;
        }
    }
}

TEST(KagAnimTreeMotion, RootEditsFollowTheirDefinitions) {
    const KtCoordSystem t = placed(0.3f, 0.5f, 0, 0);
    // target and local belong to the pin, point to the edit about a point. local lies off the
    // origin of body 2, so a pin that ignored the body's rotation would miss the target.
    const KtPoint target(1, 2, 3), local(0.5f, 0, 0), point(1, 1, 0);
    struct Edit {
        const char* name;
        int first, last;
    };
    for (Edit e : {Edit{"pin", 2, 4}, Edit{"bodyFrame", 2, 4}, Edit{"matchPose", 2, 4},
                   Edit{"aboutPoint", 2, 4}, Edit{"aboutRoot", 2, 4}}) {
        // Frame 5 exists as a reference outside the edited frames 2 to 4. A new rig per edit keeps
        // one edit from feeding the next.
        Rig r({2, 3, 4, 5});
        const KaMotion before = r.motion;
        const std::string name = e.name;
        // Every edit goes to the driven root of body 2, which is body 1.
        if (name == "pin")
            r.anim.pinPoint(r.body(2), local, target, e.first, e.last);
        else if (name == "bodyFrame")
            r.anim.applyInBodyFrame(r.body(2), t, 5, e.first, e.last);
        else if (name == "matchPose")
            r.anim.matchBodyPose(r.body(1), 5, r.body(2), 2, e.first, e.last);
        else if (name == "aboutPoint")
            r.anim.applyAboutPoint(r.body(2), t, point, e.first, e.last);
        else
            r.anim.applyAboutRootPosition(r.body(2), t, e.first, e.last, 5);
        expectOutsideUnchanged(before, r.motion, e.first, e.last);
        for (int f = e.first; f <= e.last; ++f) {
            // The definition of each edit as one transform, computed from the motion before the
            // edit and multiplied after the map of body 1.
            KtCoordSystem change;
            // The pin is worked out frame by frame: where the local point is in this frame, and
            // the translation from there to the target. A single translation for the range would
            // hold the point in one frame and let it drift in the others.
            if (name == "pin") {
                KtPoint w;
                KtTransformPoint(w, local, r.world(2, before, f));
                change = translation(target.x - w.x, target.y - w.y, target.z - w.z);
            } else if (name == "bodyFrame") {
                // Into the frame body 2 has at frame 5, then t, then back out. The pose comes from
                // body 2, the body named in the call, although the result lands in the variables
                // of body 1.
                KtCoordSystem p = r.world(2, before, 5), inverse;
                inverse.setRigidInverse(p);
                change = mul(mul(inverse, t), p);
            } else if (name == "matchPose") {
                // The transform that takes body 2's pose at frame 2 to body 1's pose at frame 5,
                // used for the whole range. Frame 2 is itself edited, so its pose has to be read
                // before the first frame is written.
                KtCoordSystem inverse;
                inverse.setRigidInverse(r.world(2, before, 2));
                change = mul(inverse, r.world(1, before, 5));
            } else if (name == "aboutPoint") {
                KagAnim::transformAboutPoint(change, t, point);
            } else {
                // The centre is the map translation of the driven root, body 1, at frame 5. Body 2
                // was passed in, and neither its own position nor the average of the roots is
                // used.
                KagAnim::transformAboutPoint(change, t, r.mapAt(1, before, 5).translation());
            }
            // Compared in the map of body 1, where the edit is stored. Loop indices 7 to 9 below
            // are variables 8 to 10, the translations of body 3, which must be untouched exactly.
            expectNear(mul(r.mapAt(1, before, f), change), r.mapAt(1, r.motion, f), 3e-3f,
                       name + " frame " + std::to_string(f));
            // Body 3 is not the root edited.
            for (int v = 7; v < 10; ++v)
                EXPECT_EQ(before.frame(f)->value(v), r.motion.frame(f)->value(v));
        }
    }
}

TEST(KagAnimTreeMotion, PinEditsExactlyTheFramesOfItsRange) {
    // Ids 10 to 13 sit at positions 0 to 3, so code that took an id for a position would edit the
    // wrong frame or none. Frame 13 stays outside the first range to show where the edit stops.
    Rig r({10, 11, 12, 13});
    const KaMotion before = r.motion;
    r.anim.pinPoint(r.body(1), KtPoint(0, 0, 0), KtPoint(5, 5, 5), 10, 12);
    expectOutsideUnchanged(before, r.motion, 10, 12);
    for (int f : {10, 11, 12})
        EXPECT_FALSE(sameValues(before.frame(f), r.motion.frame(f))) << f;
    // A body outside every driven subtree, or none: nothing.
    KagBody* loose = r.bodies.add(4, 0);
    // Body 4 has no map and no driven parent, so there is no root to edit. The three calls name
    // ranges that include frame 13, which the first pin left alone; that frame is what shows that
    // they did nothing.
    r.anim.pinPoint(loose, KtPoint(0, 0, 0), KtPoint(5, 5, 5), 10, 13);
    r.anim.matchBodyPose(r.body(1), 10, nullptr, 10, 10, 13);
    r.anim.applyInBodyFrame(loose, KtCoordSystem(), 10, 10, 13);
    EXPECT_TRUE(sameValues(before.frame(13), r.motion.frame(13)));
}

TEST(KagAnimTreeMotion, AlignSnapshotAlignsTheNodeAndKeepsTheTree) {
    Rig r;
    KaMotionGroupRef node;
    // The snapshot is taken before the motion is edited. It must hold values of its own, since the
    // edit two lines down may not reach it.
    r.anim.saveMotions(node);
    // The jump is put only into the current motion, so the test can tell whether the shift is
    // measured there or in the snapshot, where frame 5 still has 0.2.
    r.motion.frame(5)->setValueAt(0, 3.0f);
    r.anim.motionChanged();
    const KaMotion current = r.motion;
    // The node (the motion before the edit) is shifted by body 1's move from frame 2 to 5 of
    // the current motion, over frames 1 to 3.
    r.anim.alignSnapshot(node, 1, 3, 2, 5, nullptr, &r.anim, r.body(1));
    // The alignment edits the snapshot and not the motion the animation plays.
    EXPECT_TRUE(current == r.motion);
    const KaMotion& aligned = *node->motion();
    KaMotion original = current;
    // Undoes the one edit to get the snapshot's contents back: value 0 of frame 5 returns to 0.04
    // * 5 = 0.2.
    original.frame(5)->setValueAt(0, 0.04f * 5);
    expectOutsideUnchanged(original, aligned, 1, 3);
    // Measured in the current motion, with its moved frame 5. The mask passed was null, so all
    // three components count.
    const KtPoint d(r.world(1, current, 5).translation().x - r.world(1, current, 2).translation().x,
                    r.world(1, current, 5).translation().y - r.world(1, current, 2).translation().y,
                    r.world(1, current, 5).translation().z - r.world(1, current, 2).translation().z);
    for (int f = 1; f <= 3; ++f) {
        const KtPoint want = plus(r.world(1, original, f).translation(), d);
        const KtPoint got = r.world(1, aligned, f).translation();
        EXPECT_NEAR(want.x, got.x, 3e-3f) << f;
        EXPECT_NEAR(want.y, got.y, 3e-3f) << f;
    }
}

TEST(KagAnimTreeMotion, SpliceWithBlendSavesTheBlendAndKeepsTheTree) {
    std::vector<int> ids;
    for (int i = 1; i <= 20; ++i)
        ids.push_back(i);
    // Two equal rigs: one does the splice in a single call, the other the separate steps.
    Rig r(ids), byHand(ids);
    const KaMotion before = r.motion;
    KaMotionGroupRef result;
    KtDArray<KagBlendReport> reports;
    // Frames 4 to 8 end the first part and frame 12 starts the second. The mask "101" aligns x and
    // z and leaves the height, y, as it was.
    ASSERT_TRUE(r.anim.spliceWithBlend(result, 4, 8, 12, "101", nullptr, nullptr, nullptr,
                                       &r.anim, r.body(1), &reports));
    // The result goes into the snapshot; the animation's own motion is unchanged afterwards.
    EXPECT_TRUE(before == r.motion);
    ASSERT_EQ(1, reports.count());
    EXPECT_EQ(4, reports[0].firstStart);
    EXPECT_EQ(8, reports[0].firstEnd);
    EXPECT_EQ(12, reports[0].secondStart);

    // The same by hand: align from frame 12 on to frame 4's position, then blend the jump.
    KaMotionGroupRef aligned;
    byHand.anim.saveMotions(aligned);
    // The second part runs from frame 12 to the last frame, 20, and is shifted by the move of body
    // 1 from frame 12 to frame 4. Only x and z are shifted, as the mask says.
    byHand.anim.alignSnapshot(aligned, 12, 20, 12, 4, "101", &byHand.anim, byHand.body(1));
    // blendWithin works on the motion the animation holds, so the aligned snapshot has to be
    // restored into it first.
    byHand.anim.restoreMotions(aligned);
    ASSERT_TRUE(byHand.anim.blendWithin(4, 8, 12, nullptr, nullptr, nullptr, nullptr));
    // Compared with ==: the splice must do the same steps in the same order as above, without a
    // tolerance.
    EXPECT_TRUE(byHand.motion == *result->motion());
}
