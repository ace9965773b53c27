// Markers and the bone chain set-up: the build of markers from problem data, their report,
// activation with the variables their bones need, levels, folding and teardown.
#include <sstream>

#include <gtest/gtest.h>

#include "SolverFixtures.h"
#include "solver/KpBone.h"
#include "solver/KpChain.h"
#include "solver/KpKernels.h"
#include "solver/KpMarker.h"
#include "solver/KpMarkerUpdate.h"
#include "solver/KpSysVarDesc.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// Holds the bones, markers and variables that one test builds, and releases them even when an
// assertion ends the test early.
struct Built {
    KpBone* root = nullptr;
    KpMarkerTable table;
    KpMarkerCounts counts;
    KpSysVarDesc desc;
    ~Built() {
        if (root) {
            // The tear-down has to come before the bones are freed, because it puts folded bones
            // back and needs them alive. It may run on a chain that was never set up, or one that
            // the test has already torn down.
            KpChainTearDown(root, desc);
            KpFreeBoneTree(root);
        }
        table.clear();
    }
    // The steps depend on each other: markers need the bones, positions need the markers, and the
    // chain set-up needs the variables. The root is stored before the later steps can fail, so a
    // failed build is still freed by the destructor. Passing false for setUp keeps the chain
    // unfolded for tests that look at it first.
    bool build(SmallProblem& p, bool setUp = true) {
        KtMessageList list;
        root = KpBuildModel(p.probDef, p.bodyDef, &list);
        if (!root)
            return false;
        KpChainRelink(root);
        if (!KpBuildMarkers(p.probDef, root, counts, table))
            return false;
        KpSetMarkerPositions(p.bodyDef, table);
        desc.setUp(p.probDef, p.limits);
        if (setUp)
            KpChainSetUp(root, desc);
        return true;
    }
};

// The two real markers take ids 1 and 2, the fixed one 3 and the artificial pair 4 and 5, so one
// pair entry adds two to the counts.
TEST(KpBuildMarkersTest, CountsKindsAndPairsPartners) {
    SmallProblem p(1);
    p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}});
    p.body("B", "A", 0, 1, 0);
    p.real("A", 1, 0, 0);
    p.real("B", 0, 1, 0, 3.0f);
    KhPDDFixMarker fix;
    fix.id = 3;
    fix.weight = 2;
    fix.body = KtStr("B");
    p.probDef.fixMarkers.append(new KhPDDFixMarker(fix));
    KhPDDArtificialMarker pair;
    pair.id = 4;
    pair.secondId = 5;
    pair.weight = 0.5f;
    pair.body = KtStr("A");
    pair.secondBody = KtStr("B");
    p.probDef.artificialMarkers.append(new KhPDDArtificialMarker(pair));
    Built b;
    ASSERT_TRUE(b.build(p, false));
    EXPECT_EQ(b.counts.real, 2);
    EXPECT_EQ(b.counts.globalDirection, 0);
    EXPECT_EQ(b.counts.fix, 1);
    EXPECT_EQ(b.counts.doubles, 0);
    EXPECT_EQ(b.counts.artificial, 2);
    EXPECT_EQ(b.counts.total, 5);
    ASSERT_EQ(b.table.count, 5);
    // The index operator counts from 0 while ids count from 1, so entries 3 and 4 are the markers
    // with ids 4 and 5.
    EXPECT_EQ(b.table[3]->partner, b.table[4]);
    EXPECT_EQ(b.table[4]->partner, b.table[3]);
    EXPECT_EQ(b.table[4]->weight, 0.5);
    EXPECT_EQ(b.table[2]->type, KpMarker::kFixed);
    EXPECT_EQ(b.table[1]->localPosition.y, 1.0);
}

TEST(KpBuildMarkersTest, AMarkerOnAnUnknownBodyEmptiesTheTable) {
    SmallProblem p(0);
    p.body("A", "ReferenceSystemZero", 0, 0, 0);
    for (int i = 0; i < 3; ++i)
        p.real("A", 0, 0, 0);
    KtMessageList list;
    // The bones are built while all markers are still on a known body. The bad marker is added
    // afterwards, so the failure can only come from building the markers.
    KpBone* root = KpBuildModel(p.probDef, p.bodyDef, &list);
    ASSERT_NE(root, nullptr);
    p.real("X", 0, 0, 0);
    KpMarkerTable table;
    KpMarkerCounts counts;
    // The mark limits the check below to messages that were added after this point.
    KtMessageMark mark = KtDefaultMessageList.mark();
    EXPECT_FALSE(KpBuildMarkers(p.probDef, root, counts, table));
    EXPECT_TRUE(KtDefaultMessageList.errorSince(mark));
    EXPECT_EQ(newestText(), "Couldn't find body 'X' for marker 4.");
    // The three good markers are not kept either: a failed build leaves no partly filled table.
    EXPECT_EQ(table.entries, nullptr);
    takeMessages();
    KpFreeBoneTree(root);
}

TEST(KpMarkerTest, ReportLists) {
    KpBone pelvis("Pelvis", "ReferenceSystemZero", KpTransform(), nullptr, 1);
    KpMarker* m = new KpMarker(3, KpMarker::kReal, {0.5, 0, -1}, &pelvis);
    std::ostringstream os;
    m->printOn(os);
    EXPECT_EQ(os.str(), "Marker Id = 3\nMarker Type = Real\nLocal Coordinates = 0.5  0  -1\n"
                        "Attached to Pelvis\nWeight = 1\n");
}

// Sends a point to world coordinates and back on a bone that both twists and stretches. Only the
// round trip is checked, so the test shows that the two functions are inverse to each other, not
// where the world point should lie.
TEST(KpMarkerTest, WorldToLocalUndoesTwistAndStretch) {
    KpBone bone("Arm", "ReferenceSystemZero", KpTransform(), nullptr, 1);
    bone.type = KpBone::kTwist | KpBone::kStretch;
    bone.rotationVar = 1;
    bone.stretchVar = 2;
    bone.foreArmLength = 0.25;
    bone.stretchLength = 0.4;
    bone.axisDirection = {1, 0, 0};
    // The bone's variable numbers count from 1, so rotationVar 1 reads values[0] and stretchVar 2
    // reads values[1].
    KpDoubleVector values(2);
    values[0] = 0.7;
    values[1] = 0.05;
    KpMatrix3 r;
    r.setFromRotationVector({0.2, -0.4, 0.1});
    KpTransform t(r, {1, 2, 3});
    KpPosVector p{0.2, 0.1, -0.05}, world, back;
    KpBoneLocalToWorld(world, t, bone, values, p);
    KpBoneWorldToLocal(back, t, bone, values, world);
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
    EXPECT_NEAR(back.z, p.z, 1e-12);
}

// The bone in the middle has a constant instead of a variable, so the set-up can fold it into its
// child and take it out of the chain; the tear-down must undo this.
TEST(KpChainTest, LevelsListAndFoldingOfAFixedBone) {
    SmallProblem p(2);
    p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}});
    p.body("Fixed", "A", 0, 1, 0, {{3, -50}});
    p.body("C", "Fixed", 0, 0, 2, {{6, 2}});
    p.real("A", 1, 0, 0);
    p.real("C", 0, 1, 0);
    Built b;
    ASSERT_TRUE(b.build(p, false));
    KpBone* a = KpBone::find(b.root, "A");
    KpBone* fixed = KpBone::find(b.root, "Fixed");
    KpBone* c = KpBone::find(b.root, "C");
    EXPECT_EQ(b.root->nextInList, a);
    EXPECT_EQ(c->level, 3);
    // This is a copy, because the set-up changes the child's own base transform.
    KpTransform before = c->baseTransform;

    KpChainSetUp(b.root, b.desc);
    EXPECT_EQ(fixed->inChain, 0);
    EXPECT_EQ(c->parent, a);
    EXPECT_EQ(c->level, 2);
    // The root counts too: the root, A and C remain.
    EXPECT_EQ(KpChainCount(b.root), 3);
    // The child's base is its old base followed by the folded bone's fixed transform.
    EXPECT_DOUBLE_EQ(c->baseTransform.translation.y, 1.0);
    // C's own offset of 2 along Z is joined by the constant 0.5 that the folded bone's entry of
    // -50 stands for.
    EXPECT_DOUBLE_EQ(c->baseTransform.translation.z, 2.5);
    // Each variable lists the bones it moves.
    ASSERT_NE(b.desc.boneList(1), nullptr);
    EXPECT_EQ(b.desc.boneList(1)->bone, c); // the bone that comes last in the list first
    EXPECT_EQ(b.desc.boneList(1)->next->bone, a);

    KpChainTearDown(b.root, b.desc);
    EXPECT_EQ(fixed->inChain, 1);
    EXPECT_EQ(c->parent, fixed);
    EXPECT_EQ(c->baseTransform.translation.z, before.translation.z);
    EXPECT_EQ(c->level, 3);
}

// Variable 1 moves all three bodies, while variables 2 and 3 each serve one. Switching off a
// marker may only switch off variables that no other active marker needs.
TEST(KpChainTest, ActiveCountsAndMarkerActivationSwitchVariables) {
    SmallProblem p(3);
    p.body("P", "ReferenceSystemZero", 0, 0, 0, {{1, 1}});
    p.body("C", "P", 0, 1, 0, {{4, 2}});
    p.body("D", "P", 1, 0, 0, {{5, 3}});
    p.real("P", 1, 0, 0);
    int onC = p.real("C", 0, 1, 0);
    int onD = p.real("D", 0, 0, 1);
    Built b;
    ASSERT_TRUE(b.build(p));
    KpBone* bp = KpBone::find(b.root, "P");
    EXPECT_EQ(bp->activeCount, 3);
    EXPECT_EQ(b.desc.activeCount, 3);

    b.table.byId(onD)->deactivate(b.desc);
    EXPECT_FALSE(b.desc.isActive(3)); // only D used it
    EXPECT_TRUE(b.desc.isActive(1));
    // The count of P falls although the marker was on D, so it covers what hangs below the bone as
    // well.
    EXPECT_EQ(bp->activeCount, 2);
    b.table.byId(onC)->deactivate(b.desc);
    EXPECT_FALSE(b.desc.isActive(2));
    EXPECT_TRUE(b.desc.isActive(1)); // P still has its own marker
    b.table.byId(onD)->activate(b.desc);
    EXPECT_TRUE(b.desc.isActive(3));
    EXPECT_TRUE(b.desc.isActive(1));
}

TEST(KpMarkerUpdateTest, PriorWeightDampsTheMeanDelta) {
    SmallProblem p(0);
    p.body("A", "ReferenceSystemZero", 0, 0, 0);
    int id = p.real("A", 1, 0, 0);
    Built b;
    ASSERT_TRUE(b.build(p));
    KpMarker* m = b.table.byId(id);
    m->deltaSum = {4, 0, 0};
    m->deltaWeight = 1;
    // The sum is divided by its own weight plus the prior weight: 4 / (1 + 3) = 1, so x goes from
    // 1 to 2. Without the prior weight the marker would have moved by 4.
    KpApplyMarkerDeltas(b.root, 0, 3.0);
    EXPECT_DOUBLE_EQ(m->localPosition.x, 2.0); // moved by (1, 0, 0)
    EXPECT_EQ(m->deltaWeight, 0.0);
    // The sums are already cleared at this point, so going back relies on the position kept from
    // before the move.
    KpRevertMarkerDeltas(b.root);
    EXPECT_DOUBLE_EQ(m->localPosition.x, 1.0);

    m->deltaSum = {0, 2, 0};
    // Here both weights are zero, so a division would be undefined; the printed delta shows that
    // the sum is used as it is.
    m->deltaWeight = 0;
    testing::internal::CaptureStdout();
    KpApplyMarkerDeltas(b.root, 1, 0.0); // no weight at all: the raw sum
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Marker deltas\n0  2  0  1\n");
}

} // namespace

namespace {

// Each folded bone has its own child, and both children end up under P. The tear-down must give
// each child back its own parent and base.
TEST(KpChainTest, TwoFoldedChildrenOfOneParentUnfoldInReverseOrder) {
    SmallProblem p(2);
    p.body("P", "ReferenceSystemZero", 0, 0, 0, {{1, 1}});
    p.body("F1", "P", 0, 1, 0, {{6, -30}});
    p.body("F2", "P", 1, 0, 0, {{4, -20}});
    p.body("C1", "F1", 0, 0, 1, {{2, 2}});
    p.body("C2", "F2", 0, 0, 2);
    p.real("P", 0, 0, 0);
    p.real("C1", 1, 0, 0);
    p.real("C2", 0, 1, 0);
    Built b;
    ASSERT_TRUE(b.build(p, false));
    KpBone* c1 = KpBone::find(b.root, "C1");
    KpBone* c2 = KpBone::find(b.root, "C2");
    KpTransform base1 = c1->baseTransform, base2 = c2->baseTransform;
    KpChainSetUp(b.root, b.desc);
    EXPECT_EQ(KpBone::find(b.root, "F1")->inChain, 0);
    EXPECT_EQ(KpBone::find(b.root, "F2")->inChain, 0);
    EXPECT_EQ(c1->parent, KpBone::find(b.root, "P"));
    // C2 was given no rotation of its own, so the flag comes from the fixed rotation of the folded
    // F2.
    EXPECT_EQ(c2->baseTransform.rotated, 1);

    std::ostringstream chain;
    KpChainPrint(b.root, chain);
    // The folded bones are missing from the list. C1 and C2 name P as their parent, and their last
    // number is 2, one less than their level before folding.
    EXPECT_EQ(chain.str(), "4\nReferenceSystemZero  ReferenceSystemZero  0  0\n"
                           "P  ReferenceSystemZero  1  1\nC1  P  2  2\nC2  P  3  2");
    KpChainTearDown(b.root, b.desc);
    for (int i = 0; i < 9; ++i) {
        // The comparison is exact on purpose: multiplying by an inverse rotation could leave
        // rounding errors, so the original base has to come back unchanged.
        EXPECT_EQ(c1->baseTransform.rotation.m[i], base1.rotation.m[i]);
        EXPECT_EQ(c2->baseTransform.rotation.m[i], base2.rotation.m[i]);
    }
    EXPECT_EQ(c2->baseTransform.translation.z, base2.translation.z);
    // The parent's name is restored as well as the pointer, so a later search for parents by name
    // finds F2 again.
    EXPECT_STREQ(c2->parentName.get(), "F2");
    EXPECT_EQ(c2->level, 3);
    EXPECT_EQ(KpChainAllParentsFound(b.root), 1);
}

TEST(KpChainTest, PosingTheChainAgreesWithTheErrorKernel) {
    SmallProblem p(3);
    p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}, {6, 2}});
    p.body("B", "A", 0, 1, 0, {{4, 3}});
    p.real("B", 1, 0, 0);
    Built b;
    ASSERT_TRUE(b.build(p));
    KpDoubleVector v(3);
    v[0] = 0.5, v[1] = 2.0, v[2] = -0.7;
    KpMeanSquareError(b.root, v, b.desc, nullptr, 0, 0);
    KpBone* bone = KpBone::find(b.root, "B");
    // The pose is copied because the next calls overwrite the bone's world transform.
    KpTransform posed = bone->worldTransform;
    // Going to the rest pose first wipes out the kernel's result, so the match below can only come
    // from KpChainPose. With all variables at rest, only B's offset of 1 along Y remains.
    KpChainRestPose(b.root);
    EXPECT_DOUBLE_EQ(bone->worldTransform.translation.y, 1.0);
    KpChainPose(b.root, v);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(bone->worldTransform.rotation.m[i], posed.rotation.m[i], 1e-12);
    EXPECT_NEAR(bone->worldTransform.translation.x, posed.translation.x, 1e-12);
    EXPECT_EQ(KpBoneHasVariableTransform(bone), 1);
    EXPECT_EQ(KpChainFindById(b.root, bone->graphicsId), bone);
    // A position past the end gives the last bone, not null.
    EXPECT_EQ(KpChainNth(b.root, 99), KpChainLast(b.root));
}

} // namespace
