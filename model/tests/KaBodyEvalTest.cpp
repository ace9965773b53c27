// Body evaluation: local poses, per-axis values, the rest and posed placements along a body
// chain, relative poses and the mapping of points and rotations to and from the world.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/KaBody.h"
#include "model/KaBodyEval.h"
#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"

namespace {

using namespace motiontest;

// Row-vector turns: p * R.
KtPoint turnZ(const KtPoint& p, float a) {
    // Written out by hand, so the expected points do not depend on the matrix code under test. A
    // positive angle takes X toward Y: (1, 0, 0) turned by 0.5 gives about (0.878, 0.479, 0).
    return KtPoint(p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a),
                   p.z);
}
KtPoint turnX(const KtPoint& p, float a) {
    // A positive angle takes Y toward Z, the same sense as turnZ has for X and Y.
    return KtPoint(p.x, p.y * std::cos(a) - p.z * std::sin(a),
                   p.y * std::sin(a) + p.z * std::cos(a));
}
KtPoint shift(const KtPoint& p, float x, float y, float z) {
    return KtPoint(p.x + x, p.y + y, p.z + z);
}
KtPoint place(const KtPoint& p, const KtCoordSystem& cs) {
    // Works on a copy because *= changes the point in place, and the tests use p again for the
    // expected value.
    KtPoint out = p;
    out *= cs;
    return out;
}
void expectNear(const KtPoint& got, const KtPoint& want, const char* label) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << label;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << label;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << label;
}

// Root 0 (placed far away, never used) <- 1 <- 2 <- 3. Body 1 maps tx (id 1) then rz (id 2);
// body 2 maps rx (id 3); body 3 lies beyond the mapping's index. The frame holds a fifth value,
// id 5, that no body map uses: it is NaN so any read of it shows in the result.
struct Chain {
    // Only parent pointers are set, no child lists, since the evaluation goes up the chain. The
    // pointers aim at members of this object, so a copied Chain would still point into the first
    // one.
    Chain() {
        root.setId(0);
        root.placement.setTranslation(KtPoint(100, 100, 100));
        upper.setId(1);
        upper.placement.setTranslation(KtPoint(1, 0, 0));
        upper.setParent(&root);
        fore.setId(2);
        fore.placement.setTranslation(KtPoint(0, 2, 0));
        fore.setParent(&upper);
        // The last body carries id 7 while the maps are for ids 1 and 2, which puts it past the
        // end of the mapping's index.
        hand.setId(7);
        hand.placement.setTranslation(KtPoint(0, 0, 3));
        hand.setParent(&fore);
        mapping.addBodyMap(mapOf(1, {{kTransX, 1}, {kRotZ, 2}}));
        mapping.addBodyMap(mapOf(2, {{kRotX, 3}}));
        // The frame is sized first so that the five indices exist. Ids count from 1 and setValueAt
        // from 0, so id 1 reads the 0.5 at index 0, id 2 the 0.3 and id 3 the 0.7.
        frame.setNumSysVars(5);
        frame.setValueAt(0, 0.5f);
        frame.setValueAt(1, 0.3f);
        frame.setValueAt(2, 0.7f);
        frame.setValueAt(3, 0.0f);
        frame.setValueAt(4, std::numeric_limits<float>::quiet_NaN());
    }
    KaBodyObj root, upper, fore, hand;
    KaGraphicMapping mapping;
    KaFrame frame;
};

TEST(KaBodyEvalTest, LocalPoseAppliesTheTransformsInListOrder) {
    Chain c;
    KtCoordSystem pose;
    KaEvalBodyMap(pose, c.frame, KaReadOnlyBodyMapWrapper(c.mapping.bodyMap(1)));
    // The last transform moves a point first: turn about Z, then shift along X.
    const KtPoint p(1, 2, 3);
    // The numbers tell the two orders apart: turning (1, 2, 3) first and then shifting gives about
    // (0.864, 2.206, 3), while shifting first would give a y of about 2.354.
    expectNear(place(p, pose), shift(turnZ(p, 0.3f), 0.5f, 0, 0), "tx then rz");

    KaUnlockedBodyMap empty;
    // pose still holds the result from above, so the identity here also shows that the evaluation
    // starts afresh instead of multiplying onto its output argument.
    KaEvalBodyMap(pose, c.frame, KaReadOnlyBodyMapWrapper(&empty));
    EXPECT_TRUE(pose == KtIdentityCoordSystem);
}

TEST(KaBodyEvalTest, PosedPlacementFollowsTheChainWithoutTheRoot) {
    Chain c;
    // The point climbs one body at a time: (0.25, -1, 2) becomes (0.25, -1, 5) in fore, is then
    // turned about X and shifted for upper, and so on. The root's (100, 100, 100) is left out, so
    // adding it by mistake would miss by a hundred.
    const KtPoint p(0.25f, -1, 2);
    // Each level: the body map's pose, then the model coordinate system.
    const KtPoint inFore = shift(p, 0, 0, 3);                                      // hand: no map
    const KtPoint inUpper = shift(turnX(inFore, 0.7f), 0, 2, 0);                   // fore
    const KtPoint world = shift(shift(turnZ(inUpper, 0.3f), 0.5f, 0, 0), 1, 0, 0); // upper
    struct Case {
        const char* label;
        const KaGenericBody* body;
        KtPoint want;
    } cases[] = {
        {"body beyond the index keeps its ancestors' maps", &c.hand, world},
        {"middle of the chain", &c.fore,
         shift(shift(turnZ(shift(turnX(p, 0.7f), 0, 2, 0), 0.3f), 0.5f, 0, 0), 1, 0, 0)},
        {"root is the identity", &c.root, p},
        {"no body", nullptr, p},
    };
    for (const auto& k : cases) {
        KtCoordSystem cs;
        KaBodyGlobalCoordSystem(cs, k.body, c.mapping, c.frame);
        expectNear(place(p, cs), k.want, k.label);
        // The matrix elements are checked as well as the placed point, since a point shows only
        // the elements that act on it.
        for (float e : cs.m)
            EXPECT_TRUE(std::isfinite(e)) << k.label;
    }
}

TEST(KaBodyEvalTest, RelativePoseByMode) {
    KaUnlockedBodyMap map = mapOf(1, {{kTransX, 1}, {kTransY, 2}, {kRotZ, 3}});
    KaReadOnlyBodyMapWrapper w(&map);
    KaFrame a(1, 3), b(2, 3);
    // The frames differ by (1.5, -2, 0) in translation and by 0.9 - 0.4 = 0.5 in the angle about
    // Z.
    a.setValueAt(0, 2);
    a.setValueAt(1, 1);
    a.setValueAt(2, 0.9f);
    b.setValueAt(0, 0.5f);
    b.setValueAt(1, 3);
    b.setValueAt(2, 0.4f);

    KtMatrix3 rot;
    KtPoint t;
    // A frame compared with itself has to give no motion in any of the three modes, and the
    // rotation is compared exactly.
    for (int mode : {0, 1, 2}) {
        KaBodyMapRelativePose(rot, t, w, a, a, mode);
        EXPECT_TRUE(rot == KtIdentityMatrix3) << "mode " << mode;
        expectNear(t, KtPoint(), "same frame");
    }
    // Rotations about one axis: both products turn by the angle difference.
    const KtPoint x(1, 0, 0);
    // Turns about the same axis commute, so modes 0 and 1 must agree here whichever way round they
    // multiply the two rotations.
    for (int mode : {0, 1}) {
        KaBodyMapRelativePose(rot, t, w, a, b, mode);
        KtPoint turned;
        KtRotatePoint(turned, x, rot);
        expectNear(turned, turnZ(x, 0.5f), "rotation difference");
        expectNear(t, KtPoint(1.5f, -2, 0), "plain translation difference");
    }
    // Mode 2 expresses the shift in the turned axes of frame b: (1.5, -2, 0) turned by -0.4 is
    // about (0.603, -2.426, 0).
    KaBodyMapRelativePose(rot, t, w, a, b, 2);
    expectNear(t, turnZ(KtPoint(1.5f, -2, 0), -0.4f), "translation turned back by frame b");
}

TEST(KaBodyEvalTest, PerAxisValuesTakeTheLastDrivenTransformOfEachAxis) {
    // Values 1..6 hold 0.1 .. 0.6; a combination reads 0.5 + 2 * value of id 6.
    const KaFrame frame = frameOf({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    struct Case {
        const char* label;
        // Pairs of degree of freedom and variable id, where id 0 leaves the transform undriven. In
        // {kRotY, 4}, {kRotY, 0} the second entry is later but undriven, so the angle stays at
        // 0.4.
        std::vector<std::pair<int, int>> dofIds;
        bool withComb;
        KtPoint angles, translations;
    } cases[] = {
        {"empty map", {}, false, KtPoint(), KtPoint()},
        {"one of each axis",
         {{kTransX, 1}, {kTransY, 2}, {kTransZ, 3}, {kRotX, 4}, {kRotY, 5}, {kRotZ, 6}},
         false,
         KtPoint(0.4f, 0.5f, 0.6f),
         KtPoint(0.1f, 0.2f, 0.3f)},
        {"later rotation about X wins",
         {{kRotX, 1}, {kRotZ, 2}, {kRotX, 3}},
         false,
         KtPoint(0.3f, 0, 0.2f),
         KtPoint()},
        {"undriven transforms never overwrite",
         {{kRotY, 4}, {kRotY, 0}, {kTransZ, 2}, {kTransZ, 0}},
         false,
         KtPoint(0, 0.4f, 0),
         KtPoint(0, 0, 0.2f)},
        {"a combination counts as driven", {{kRotZ, 1}}, true, KtPoint(0, 0, 1.7f), KtPoint()},
    };
    for (const auto& k : cases) {
        KaUnlockedBodyMap map = mapOf(1, k.dofIds);
        // The combination is appended after the listed transforms, so it is the later one about Z
        // and wins over id 1: 0.5 + 2 * 0.6 = 1.7 instead of 0.1.
        if (k.withComb)
            map.addCombTransform(kRotZ, intsOf({6}), floatsOf({2}), 0.5f);
        // The outputs start at 9 so that an axis without a driven transform passes only if the
        // function really writes 0 to it.
        KtPoint angles(9, 9, 9), translations(9, 9, 9);
        KaBodyMapRotationAngles(angles, frame, KaReadOnlyBodyMapWrapper(&map));
        KaBodyMapTranslationValues(frame, KaReadOnlyBodyMapWrapper(&map), translations);
        expectNear(angles, k.angles, k.label);
        expectNear(translations, k.translations, k.label);
    }
}

TEST(KaBodyEvalTest, ScaleFactorsAreStoredAsFactorMinusOne) {
    KaUnlockedBodyMap map;
    KaFrame frame = frameOf({0.5f, 0.0f, 7.0f});
    KtPoint factors;
    // Without factor variables every axis has factor 1, whatever the frame holds.
    KaBodyMapScale(frame, KaReadOnlyBodyMapWrapper(&map), factors);
    expectNear(factors, KtPoint(1, 1, 1), "no factor variables");

    // Axis 0 reads id 1 and axis 2 reads id 2; axis 1 has no variable and keeps factor 1. The
    // stored 0.5 gives 1 + 0.5 = 1.5 and the stored 0 gives 1.
    map.setFactorSysVar(0, 1);
    map.setFactorSysVar(2, 2);
    KaBodyMapScale(frame, KaReadOnlyBodyMapWrapper(&map), factors);
    expectNear(factors, KtPoint(1.5f, 1, 1), "stored 0.5 and 0");

    // Writing takes 1 off again: 2 is stored as 1 and 0.25 as -0.75. The 3 for the Y axis has no
    // variable to go to and is dropped.
    KaBodyMapSetScale(frame, KaWritableBodyMapWrapper(&map), KtPoint(2, 3, 0.25f));
    EXPECT_FLOAT_EQ(frame.value(0), 1.0f);
    EXPECT_FLOAT_EQ(frame.value(1), -0.75f);
    EXPECT_FLOAT_EQ(frame.value(2), 7.0f) << "a value without factor axis stays";

    // These two work by variable id without a body map: id 3 holds 7 and reads as 8, and writing
    // 0.5 stores -0.5.
    float f = 0;
    KaBodyMapScaleValue(frame, 3, f);
    EXPECT_FLOAT_EQ(f, 8.0f);
    KaBodyMapSetScaleValue(frame, 3, 0.5f);
    EXPECT_FLOAT_EQ(frame.value(2), -0.5f);
}

// Every per-axis reader and writer on a frame shorter than the body map needs: ids beyond the
// frame read as 0 (factor 1) and are never written. ASan reports any access past the values.
TEST(KaBodyEvalTest, FrameShorterThanTheBodyMapIsNeverAccessedPastItsValues) {
    // The frame below has two values, so ids 40 to 43 lie beyond it. Real and missing ids are
    // mixed within one map, and even within one combination, so the readers must decide for each
    // id separately.
    KaUnlockedBodyMap map = mapOf(1, {{kTransX, 1}, {kTransY, 40}, {kRotZ, 41}, {kRotX, 2}});
    map.addCombTransform(kRotY, intsOf({2, 42}), floatsOf({1, 1}), 0);
    map.setFactorSysVar(0, 43);
    map.setFactorSysVar(1, 2);
    KaFrame frame = frameOf({0.25f, 0.5f});
    KaReadOnlyBodyMapWrapper w(&map);

    KtPoint angles, translations, factors;
    KaBodyMapRotationAngles(angles, frame, w);
    KaBodyMapTranslationValues(frame, w, translations);
    KaBodyMapScale(frame, w, factors);
    // The combination about Y adds 1 * 0.5 for id 2 and 0 for the missing id 42, which gives 0.5;
    // the rotation about Z has only the missing id 41 and gives 0.
    expectNear(angles, KtPoint(0.5f, 0.5f, 0), "angles");
    expectNear(translations, KtPoint(0.25f, 0, 0), "translations");
    expectNear(factors, KtPoint(1, 1.5f, 1), "factors");

    // Of the three factors only the 2 for axis 1 has a place in the frame, stored as 1 at index 1.
    // Axis 0 points to the missing id 43 and axis 2 has no variable.
    KaBodyMapSetScale(frame, KaWritableBodyMapWrapper(&map), KtPoint(4, 2, 9));
    KaBodyMapSetScaleValue(frame, 43, 4);
    // Id 0 names no variable; taken as an index it would be one before the first value.
    KaBodyMapSetScaleValue(frame, 0, 4);
    float f = 0;
    KaBodyMapScaleValue(frame, 43, f);
    EXPECT_FLOAT_EQ(f, 1.0f);
    // The writers must not lengthen the frame to make room for a missing id. The check is fatal
    // because the values below are read by index.
    ASSERT_EQ(frame.numSysVars(), 2);
    EXPECT_FLOAT_EQ(frame.value(0), 0.25f);
    EXPECT_FLOAT_EQ(frame.value(1), 1.0f);

    KtCoordSystem pose;
    // The whole pose is evaluated from the same short frame, so the transforms have to cope with
    // the missing ids too, not just the readers for single axes.
    KaEvalBodyMap(pose, frame, w);
    EXPECT_TRUE(pose.isValid());
}

TEST(KaBodyEvalTest, BodyRotationSkipsTranslationsAndUndrivenRotations) {
    KaUnlockedBodyMap map = mapOf(1, {{kTransX, 1}, {kRotZ, 2}, {kRotX, 0}, {kRotX, 3}});
    const KaFrame frame = frameOf({5, 0.3f, 0.7f});
    KtMatrix3 r;
    // The map holds a shift by 5 and an undriven turn about X; if either had a part in the
    // rotation, the turned point would miss its expected place.
    KaBodyRotation(r, frame, map);
    const KtPoint p(1, 2, 3);
    KtPoint got;
    KtRotatePoint(got, p, r);
    // As the local pose: the last rotation turns a point first.
    expectNear(got, turnZ(turnX(p, 0.7f), 0.3f), "rz then rx");

    KtMatrix3 rotation;
    KtPoint origin;
    KaBodyMapLocalPose(rotation, origin, frame, KaReadOnlyBodyMapWrapper(&map));
    EXPECT_TRUE(rotation.isClose(r));
    // The shift stands first in the list and so acts last on a point: the turns leave the origin
    // where it is, then it moves by 5. With the shift after the turns the origin would be turned
    // as well.
    expectNear(origin, KtPoint(5, 0, 0), "origin of the local pose");
}

TEST(KaBodyEvalTest, TransformListsStartFromTheGivenOrTheIdentity) {
    Chain c;
    KtCoordSystem start;
    start.setTranslation(KtPoint(0, 0, 4));
    KtCoordSystem applied = start;
    // KaApplyTransforms multiplies onto what is already in its output, so applied must be set
    // beforehand; KaEvalTransforms below begins at the identity.
    KaApplyTransforms(applied, c.frame, c.mapping.bodyMap(1));
    KtCoordSystem fromIdentity, byId, viaWrapper;
    KaEvalTransforms(fromIdentity, c.frame, c.mapping.bodyMap(1));
    KaEvalBodyMapById(byId, c.frame, c.mapping, &c.upper);
    KaEvalBodyMap(viaWrapper, c.frame, KaReadOnlyBodyMapWrapper(c.mapping.bodyMap(1)));
    const KtPoint p(1, 2, 3);
    // Applied to a start, the transforms act in the start's local frame: the start moves last.
    expectNear(place(p, applied), shift(place(p, fromIdentity), 0, 0, 4), "applied to a start");
    EXPECT_TRUE(byId == fromIdentity);
    EXPECT_TRUE(viaWrapper == fromIdentity);

    // A null transform list has to be accepted.
    KaApplyTransforms(applied, c.frame, nullptr);
    // byId still holds the pose of upper, so the identity shows that the output is reset even when
    // no map is found for the body.
    KaEvalBodyMapById(byId, c.frame, c.mapping, &c.hand);
    EXPECT_TRUE(byId == KtIdentityCoordSystem) << "id beyond the mapping's index";
    KaEvalBodyMapById(byId, c.frame, c.mapping, &c.root);
    EXPECT_TRUE(byId == KtIdentityCoordSystem) << "body without map";
}

TEST(KaBodyEvalTest, RestPlacementsMultiplyTheModelCoordinateSystemsWithoutTheRoot) {
    Chain c;
    // The turn acts in front of fore's own shift, which therefore stays (0, 2, 0).
    c.fore.placement.preRotateZ(0.5f);
    const KtPoint p(0.25f, -1, 2);
    // The shifts of fore and upper merge into (1, 2, 0) because upper's placement has no turn
    // between them. The frame and the mapping play no part in a rest placement.
    const KtPoint want = shift(turnZ(shift(p, 0, 0, 3), 0.5f), 1, 2, 0);
    struct Case {
        const char* label;
        const KaGenericBody* body;
        KtPoint want;
    } cases[] = {
        {"end of the chain", &c.hand, want},
        {"root", &c.root, p},
        {"no body", nullptr, p},
    };
    for (const auto& k : cases) {
        KtCoordSystem rest, normalised;
        KaBodyRestCoordSystem(rest, k.body);
        // These placements consist of turns and shifts only, so both functions must place the
        // point alike.
        KaBodyRestPoseCoordSystem(normalised, k.body);
        expectNear(place(p, rest), k.want, k.label);
        expectNear(place(p, normalised), k.want, k.label);
        KtPoint viaPoint, back;
        KaBodyRestPointToWorld(viaPoint, k.body, p);
        expectNear(viaPoint, k.want, k.label);
        // The computed world point goes back in, not the expected one, so this checks the two
        // functions as inverses of each other.
        KaBodyRestPointFromWorld(back, k.body, viaPoint);
        expectNear(back, p, k.label);
    }
}

TEST(KaBodyEvalTest, PoseWithScaleScalesEachBodyInFrontOfItsMap) {
    Chain c;
    c.fore.setScale(2);
    c.upper.setScale(0.5f);
    const KtPoint p(0.25f, -1, 2);
    auto scale = [](const KtPoint& q, float s) { return KtPoint(q.x * s, q.y * s, q.z * s); };
    // A body's scale acts on all that comes up from below it, including its child's shift: (0.25,
    // -1, 5) becomes (0.5, -2, 10) before fore's turn, while fore's own shift of 2 is scaled only
    // by upper's 0.5.
    const KtPoint inUpper = shift(turnX(scale(shift(p, 0, 0, 3), 2), 0.7f), 0, 2, 0);
    const KtPoint world = shift(shift(turnZ(scale(inUpper, 0.5f), 0.3f), 0.5f, 0, 0), 1, 0, 0);
    KtCoordSystem cs;
    KaBodyPoseCoordSystem(cs, c.frame, c.mapping, &c.hand);
    expectNear(place(p, cs), world, "scaled chain");
    // The scale belongs in the matrix part; the homogeneous element has to stay exactly 1.
    EXPECT_EQ(cs.m[15], 1.0f);
}

TEST(KaBodyEvalTest, PointsAndRotationsRoundTripThroughTheWorld) {
    Chain c;
    // A turn about Y between the maps' turns about X and Z makes the rotations along the chain
    // differ in axis, so a product taken in the wrong order does not pass unnoticed.
    c.fore.placement.preRotateY(-0.8f);
    const KtPoint p(0.25f, -1, 2);
    // One body without a map of its own and one with a map, so the chain is entered in both ways.
    const KaGenericBody* bodies[] = {&c.hand, &c.fore};
    for (const KaGenericBody* body : bodies) {
        KtCoordSystem placed;
        KaBodyGlobalCoordSystem(placed, body, c.mapping, c.frame);
        KtPoint world, back;
        KaBodyPointToWorld(world, c.frame, c.mapping, body, p);
        expectNear(world, place(p, placed), "point to the world");
        KaBodyPointFromWorld(back, c.frame, c.mapping, body, world);
        expectNear(back, p, "point back from the world");

        // A rotation given in the world, brought into the body's frame, times the body's
        // rotation gives the world rotation again.
        KtMatrix3 worldRotation, local, again, r;
        worldRotation.preRotateX(0.4f);
        worldRotation.preRotateZ(-1.1f);
        KaBodyRotationToLocal(local, c.frame, c.mapping, body, worldRotation);
        placed.getRotation(r);
        // local * r must equal worldRotation, so the function has to multiply by the inverse of
        // the body's rotation on the right-hand side.
        KtMatrix3Multiply(again, local, r);
        EXPECT_TRUE(again.isClose(worldRotation));
        KaBodyRestRotationToLocal(local, body, worldRotation);
        // placed held the posed placement until here. The rest check needs the placement without
        // the maps, so it is computed anew before r is taken from it.
        KaBodyRestCoordSystem(placed, body);
        placed.getRotation(r);
        KtMatrix3Multiply(again, local, r);
        EXPECT_TRUE(again.isClose(worldRotation));
    }
}

} // namespace
