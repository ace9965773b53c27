// The scale definition editing operations: overrides, scaling variables, temps, constraints,
// poses and the renumbering after marker and variable changes.
#include <gtest/gtest.h>

#include <vector>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhMeasuredData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/tests/KhPDDTestUtil.h"

namespace {

// A ScaleFloat takes a value, an offset and a measured constant number, in that order. SF(0, 0.5f,
// 1) is measured constant 1 plus 0.5, and SF(-1) is the plain number -1.
typedef KhScaleDefData::ScaleFloat SF;
typedef std::vector<std::string> Texts;
typedef std::vector<int> Ids;

class ScaleDefEditTest : public ::testing::Test {
protected:
    // The message list outlives a single test, so it is emptied before and after each one. A
    // message left behind would otherwise turn up in the exact list that the next test compares.
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }

    KhScaleDefData def;

    // Appends straight to the list, without the renumbering of insertTemp. The ids stay as given,
    // which lets a test set up a gap such as {6, 8}.
    void addTemps(Ids ids) {
        for (int id : ids) {
            KhScaleDefData::TempData_t t;
            t.id = id;
            def.temps.append(t);
        }
    }
    Ids tempIds() const {
        Ids ids;
        for (int i = 0; i < def.temps.count(); ++i)
            ids.push_back(def.temps[i].id);
        return ids;
    }
    // Gives the ids in stored order and keeps repeats, so a comparison with {2, 3, 3, 5} checks
    // both the order and the two entries for marker 3.
    Ids realOverrideIds() const {
        Ids ids;
        for (int i = 0; i < def.realWeightOverrides.count(); ++i)
            ids.push_back(def.realWeightOverrides[i].markerId);
        return ids;
    }
    // Stores the pair without the duplicate test that addArtificialWeightOverride makes.
    void addArtificial(int a, int b, float w = 0.5f) {
        KhScaleDefData::ArtificialWeightOverride_t o;
        o.markerId = a;
        o.otherMarkerId = b;
        o.weight = w;
        def.artificialWeightOverrides.append(o);
    }
    // The list holds pointers, so a caller can go on filling the pose through the returned pointer
    // after it has joined the definition.
    KhScaleDefData::Pose_t* addPose(const char* name) {
        auto* pose = new KhScaleDefData::Pose_t;
        pose->name = name;
        def.poses.append(pose);
        return pose;
    }
};

KhScaleDefData::LimitOverride_t limit(int id, float lower = 0, float upper = 1) {
    KhScaleDefData::LimitOverride_t o;
    o.sysVarId = id;
    o.lower = SF(lower);
    o.upper = SF(upper);
    return o;
}

KhScaleDefData::SysVarGuideOverride guide(int id, float value) {
    KhScaleDefData::SysVarGuideOverride g;
    g.sysVarId = id;
    g.value = value;
    g.weight = 1;
    return g;
}

TEST_F(ScaleDefEditTest, RealWeightOverrides) {
    def.addRealWeightOverride(3, 0.5f);
    def.addRealWeightOverride(3, 2.0f);
    // takeMessages empties the list as it returns the texts, so a later call in the same test sees
    // only what came after this one.
    EXPECT_EQ(takeMessages(), Texts({"Duplicate entry."}));
    EXPECT_EQ(def.realWeightOverrides.count(), 1);
    def.setRealWeight(3, 4.0f);
    def.setRealWeight(9, 1.0f); // none: nothing happens
    ASSERT_TRUE(def.findRealWeightOverride(3));
    EXPECT_EQ(def.findRealWeightOverride(3)->weight, 4.0f);
    def.removeRealWeightOverride(3);
    EXPECT_FALSE(def.hasRealWeightOverride(3));
}

// The lookup compares an id with both members of a stored pair, while the duplicate test takes
// only the first id of the new entry. With (10, 11) stored, (11, 20) is refused because 11 is
// taken, yet (12, 10) goes in although 10 is taken too.
TEST_F(ScaleDefEditTest, ArtificialOverridesMatchEitherId) {
    addArtificial(10, 11);
    KhScaleDefData::ArtificialWeightOverride_t o = def.findArtificialWeightOverride(11);
    EXPECT_EQ(o.markerId, 10);
    // A failed lookup is told by an entry with both ids -1 and weight 0, so a caller must test the
    // ids and not look for a null pointer.
    o = def.findArtificialWeightOverride(4);
    EXPECT_TRUE(o.markerId == -1 && o.otherMarkerId == -1 && o.weight == 0);

    KhScaleDefData::ArtificialWeightOverride_t second;
    second.markerId = 11;
    second.otherMarkerId = 20;
    def.addArtificialWeightOverride(second);
    EXPECT_EQ(takeMessages(), Texts({"Duplicate entry."}));
    second.markerId = 12;
    second.otherMarkerId = 10; // only the first id is tested
    def.addArtificialWeightOverride(second);
    EXPECT_EQ(def.artificialWeightOverrides.count(), 2);
    // Marker 10 now occurs in two entries, (10, 11) and (12, 10). The change and the removal below
    // both act on the first match, which leaves (12, 10) in the list.
    def.setArtificialWeight(10, 3);
    EXPECT_EQ(def.artificialWeightOverrides[0].weight, 3.0f);
    def.removeArtificialWeightOverride(10);
    EXPECT_EQ(def.artificialWeightOverrides[0].markerId, 12);
}

TEST_F(ScaleDefEditTest, LimitOverridesDefinitionWideAndPerPose) {
    def.addLimitOverride(limit(7));
    def.setLimitOverride(limit(7, -1, 2));
    EXPECT_EQ(def.findLimitOverride(7)->lower, SF(-1));
    addPose("a");
    addPose("b")->limitOverrides.append(limit(7));
    def.poses[1]->limitOverrides.append(limit(7, 5, 6)); // a later duplicate is never seen
    EXPECT_TRUE(def.poseHasLimitOverride(7, 1));
    EXPECT_FALSE(def.poseHasLimitOverride(7, 0));
    // The last argument is the index of the pose. The first entry for variable 7 goes from 0..1 to
    // 3..4, and the second keeps its 5..6.
    def.setPoseLimitOverride(limit(7, 3, 4), 1);
    EXPECT_EQ(def.findPoseLimitOverride(7, 1)->upper, SF(4));
    EXPECT_EQ(def.poses[1]->limitOverrides[1].upper, SF(6));

    // Renaming differs from setting and removing: it reaches the definition's list and the pose's
    // list, and there the later duplicate as well.
    def.renameLimitOverrideSysVar(7, 8);
    EXPECT_FALSE(def.hasLimitOverride(7));
    EXPECT_EQ(def.poses[1]->limitOverrides[1].sysVarId, 8);

    EXPECT_TRUE(def.removeLimitOverridesOf(8));
    EXPECT_EQ(def.limitOverrides.count(), 0);
    EXPECT_EQ(def.poses[1]->limitOverrides.count(), 1); // each list loses only its first
    // Pose 1 still holds an entry for variable 8, but this call looks at the definition's own
    // list, which is empty by now.
    EXPECT_TRUE(def.removeLimitOverride(limit(8)) == false);
}

// The result tells whether an entry went from any list. One found in a pose is enough for true,
// and the second call finds none.
TEST_F(ScaleDefEditTest, RemovingAVariablesOverridesOnlyFromAPose) {
    addPose("a")->limitOverrides.append(limit(7));
    EXPECT_TRUE(def.removeLimitOverridesOf(7));
    EXPECT_EQ(def.poses[0]->limitOverrides.count(), 0);
    EXPECT_FALSE(def.removeLimitOverridesOf(7));
}

// Switching on creates an entry whose limits are both 0, and doing so again adds no second one.
// Switching off removes the entry together with its limits.
TEST_F(ScaleDefEditTest, SwitchingAPoseOverrideOnAndOff) {
    addPose("a");
    def.setPoseLimitOverrideEnabled(4, 0, true);
    ASSERT_EQ(def.poses[0]->limitOverrides.count(), 1);
    EXPECT_EQ(def.poses[0]->limitOverrides[0].lower, SF(0));
    EXPECT_EQ(def.poses[0]->limitOverrides[0].upper, SF(0));
    def.setPoseLimitOverrideEnabled(4, 0, true);
    EXPECT_EQ(def.poses[0]->limitOverrides.count(), 1);
    def.setPoseLimitOverrideEnabled(4, 0, false);
    EXPECT_EQ(def.poses[0]->limitOverrides.count(), 0);
}

// The order of adding 5, 2, 9 becomes 2, 5, 9 in the list. The later entry for variable 2 is
// dropped and does not overwrite the first, so the value stays 2 and not 99; changing a value
// takes setGuideOverride.
TEST_F(ScaleDefEditTest, GuideOverridesStaySortedWithOnePerVariable) {
    for (int id : {5, 2, 9})
        def.addGuideOverride(guide(id, float(id)));
    def.addGuideOverride(guide(2, 99));
    ASSERT_EQ(def.guideOverrides.count(), 3);
    EXPECT_EQ(def.guideOverrides[0].sysVarId, 2);
    EXPECT_EQ(def.guideOverrides[0].value, 2.0f);
    EXPECT_EQ(def.guideOverrides[1].sysVarId, 5);
    EXPECT_EQ(def.guideOverrides[2].sysVarId, 9);
    def.setGuideOverride(guide(5, 50));
    EXPECT_EQ(def.findGuideOverride(5)->value, 50.0f);
    def.removeGuideOverride(5);
    EXPECT_EQ(def.findGuideOverride(5), nullptr);
}

TEST_F(ScaleDefEditTest, PoseGuideOverridesAndTheirSelector) {
    EXPECT_EQ(def.findPoseGuideOverride(1, 0), nullptr); // the default pose holds none
    addPose("a");
    def.poses.append(nullptr);
    def.addPoseGuideOverride(guide(3, 1), 0);
    def.addPoseGuideOverride(guide(4, 1), 1); // a null slot selects the definition-wide list
    EXPECT_EQ(def.poses[0]->guideOverrides.count(), 1);
    EXPECT_EQ(def.guideOverrides.count(), 1);
    // The lookup does not follow the add here: for a null slot it gives null, although variable 4
    // has just gone into the definition-wide list.
    EXPECT_EQ(def.findPoseGuideOverride(4, 1), nullptr);
    def.setPoseGuideOverride(guide(3, 7), 0);
    EXPECT_EQ(def.findPoseGuideOverride(3, 0)->value, 7.0f);
    def.removePoseGuideOverride(3, 0);
    EXPECT_EQ(def.poses[0]->guideOverrides.count(), 0);
}

// Ids count from 1, and the highest valid one is the count plus one, which appends. An unnamed
// variable is named after its id at the time of inserting and keeps that name when it moves:
// putting "first" at 1 turns "1", "2" into "first", "1", "2".
TEST_F(ScaleDefEditTest, InsertingScalingVariables) {
    KhScaleDefData::ScaleVar v;
    def.insertScalingVar(0, v);
    EXPECT_EQ(takeMessages(), Texts({"The id must be greater than zero."}));
    def.insertScalingVar(1, v);
    def.insertScalingVar(2, v);
    v.name = "first";
    def.insertScalingVar(1, v);
    def.insertScalingVar(5, v);
    EXPECT_EQ(takeMessages(), Texts({"The highest valid id is 4."}));
    KhScaleDefData::ScaleVar unnamed;
    def.insertScalingVar(4, unnamed);
    ASSERT_EQ(def.scalingVarCount(), 4);
    EXPECT_EQ(def.scalingVars[0].name, "first");
    EXPECT_EQ(def.scalingVars[1].name, "1");
    EXPECT_EQ(def.scalingVars[2].name, "2");
    EXPECT_EQ(def.scalingVars[3].name, "4");
}

// References above the removed number drop by one, in body scalings and in the position
// constraints of the definition and of a pose. With variable 2 gone, 3 becomes 2.
TEST_F(ScaleDefEditTest, RemovingAScalingVariableRenumbersTheMappings) {
    KhScaleDefData::ScaleVar v;
    for (int n = 1; n <= 3; ++n)
        def.insertScalingVar(n, v);
    KhScaleDefData::BodyParams_t body;
    // A positive code is the number of the one variable that scales. A negative code counts parts,
    // so -2 further down means a constant and one term.
    body.scalings[0].code = 3;
    body.scalings[1].code = 2;
    def.addBodyScaling(body);
    KhScaleDefData::PositionConst_t c;
    c.mappings[5].code = -2;
    c.mappings[5].appendTerm(3, SF(1));
    addPose("a")->positionConstraints.append(c);
    def.positionConstraints.append(c);

    EXPECT_TRUE(def.usesScalingVar(2));
    EXPECT_TRUE(def.usesScalingVar(3));
    EXPECT_FALSE(def.usesScalingVar(1));
    def.removeScalingVar(2);
    EXPECT_EQ(def.scalingVarCount(), 2);
    EXPECT_EQ(def.scalingVars[1].name, "3");
    EXPECT_EQ(def.bodyScalings[0].scalings[0].code, 2);
    EXPECT_EQ(def.bodyScalings[0].scalings[1].code, 2); // the caller handles references to 2
    auto termVar = [](const KhScaleDefData::PositionConst_t& p) {
        return static_cast<KhScaleDefData::MappingTerm*>(p.mappings[5].terms[0])->sysVar;
    };
    EXPECT_EQ(termVar(def.positionConstraints[0]), 2);
    EXPECT_EQ(termVar(def.poses[0]->positionConstraints[0]), 2);
}

// Inserting at an id in use moves that temp and the later ones up: 6, 7, 8 becomes 6, 7, 8, 9 with
// the new temp at 7. Removing 7 moves them down again, and an unknown id such as 12 changes
// nothing.
TEST_F(ScaleDefEditTest, InsertingAndRemovingTemps) {
    addTemps({6, 7, 8});
    KhScaleDefData::TempData_t t;
    t.id = 7;
    t.weight = 3;
    def.insertTemp(t);
    EXPECT_EQ(tempIds(), Ids({6, 7, 8, 9}));
    EXPECT_EQ(def.findTemp(7)->weight, 3.0f);

    def.removeTemp(12);
    EXPECT_EQ(tempIds(), Ids({6, 7, 8, 9}));
    def.removeTemp(7);
    EXPECT_EQ(tempIds(), Ids({6, 7, 8}));
    EXPECT_EQ(def.findTemp(7)->weight, 0.0f);

    // With a gap after 6, inserting the free id 9 appends it, and the gap stays open.
    def.temps.resize(0);
    addTemps({6, 8});
    t.id = 9;
    def.insertTemp(t);
    EXPECT_EQ(tempIds(), Ids({6, 8, 9}));
    EXPECT_TRUE(def.hasTemp(9));
}

// With five reals, 3 is a real id: the count grows to 6 and the override for 3 moves to 4. An id
// of 9 lies past the reals, so count and real overrides stay. The temps and the artificial pair
// move up by one in both cases.
TEST_F(ScaleDefEditTest, InsertingARealMarkerMakesRoom) {
    struct Case {
        int n;
        int realCount;
    } cases[] = {{3, 6}, {9, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Both cases share one fixture, so the definition is reset to keep the first from leaking
        // into the second.
        def = KhScaleDefData();
        def.realCount = 5;
        addTemps({6, 7});
        def.addRealWeightOverride(3, 1);
        def.addRealWeightOverride(2, 1);
        addArtificial(8, 9);
        def.insertRealMarkerId(c.n);
        EXPECT_EQ(def.realCount, c.realCount);
        EXPECT_EQ(tempIds(), Ids({7, 8}));
        EXPECT_EQ(realOverrideIds(), c.n == 3 ? Ids({4, 2}) : Ids({3, 2}));
        EXPECT_EQ(def.artificialWeightOverrides[0].markerId, 9);
        EXPECT_EQ(def.artificialWeightOverrides[0].otherMarkerId, 10);
    }
}

TEST_F(ScaleDefEditTest, RemovingARealMarkerClosesTheGap) {
    def.realCount = 5;
    addTemps({6});
    // Appended directly, because addRealWeightOverride would refuse the second 3. Removing marker
    // 3 must drop both entries and bring 5 down to 4.
    for (int id : {2, 3, 3, 5})
        def.realWeightOverrides.append({id, 1.0f});
    addArtificial(8, 9);
    def.removeRealMarkerId(6); // not a real marker: nothing changes
    EXPECT_EQ(def.realCount, 5);
    EXPECT_EQ(realOverrideIds(), Ids({2, 3, 3, 5}));
    def.removeRealMarkerId(3);
    EXPECT_EQ(def.realCount, 4);
    EXPECT_EQ(realOverrideIds(), Ids({2, 4}));
    EXPECT_EQ(tempIds(), Ids({5}));
    EXPECT_EQ(def.artificialWeightOverrides[0].markerId, 7);
}

TEST_F(ScaleDefEditTest, GlobalConstraintsMatchOnEveryFloat) {
    KhScaleDefData::GlobalConst_t c;
    c.bodyName = "pelvis";
    c.local = KtPoint(0, 0, 1);
    c.global = KtPoint(0, 0, 1);
    def.globalConstraints.append(c);
    KhScaleDefData::GlobalConst_t other = c;
    // A difference of 0.001 in one coordinate is enough to miss, because entries are found by
    // their full contents and without a tolerance.
    other.global.x = 0.001f;
    KhScaleDefData::GlobalConst_t repl = c;
    repl.bodyName = "thigh";
    EXPECT_FALSE(def.replaceGlobalConstraint(other, repl));
    EXPECT_EQ(def.globalConstraints[0].bodyName, "pelvis");
    EXPECT_TRUE(def.replaceGlobalConstraint(c, repl));
    EXPECT_EQ(def.globalConstraints[0].bodyName, "thigh");
    def.removeGlobalConstraint(repl);
    EXPECT_EQ(def.globalConstraints.count(), 0);

    addPose("a");
    def.addPoseGlobalConstraint(c, 0);
    EXPECT_TRUE(def.replacePoseGlobalConstraint(c, repl, 0));
    // The pose now holds the replacement, so looking for the original finds nothing and gives
    // false.
    EXPECT_FALSE(def.removePoseGlobalConstraint(c, 0));
    EXPECT_TRUE(def.removePoseGlobalConstraint(repl, 0));
}

TEST_F(ScaleDefEditTest, PositionConstraintsReplaceEveryField) {
    KhScaleDefData::PositionConst_t c;
    c.bodyName = "thigh";
    c.mappings[0].code = -2;
    c.mappings[0].appendTerm(1, SF(2));
    def.positionConstraints.append(c);
    KhScaleDefData::PositionConst_t repl = c;
    repl.parentName = "pelvis";
    repl.transformOrder[0] = 4;
    repl.transformOrder[3] = 1;
    repl.mappings[0] = KhScaleDefData::Mapping();
    repl.baseRotation(0, 0) = -1;
    EXPECT_TRUE(def.replacePositionConstraint(c, repl));
    EXPECT_TRUE(def.positionConstraints[0] == repl);
    // The stored entry equals repl by now, so c no longer matches anything.
    EXPECT_FALSE(def.replacePositionConstraint(c, repl));
    def.removePositionConstraint(repl);
    EXPECT_EQ(def.positionConstraints.count(), 0);

    addPose("a");
    def.addPosePositionConstraint(c, 0);
    EXPECT_TRUE(def.replacePosePositionConstraint(c, repl, 0));
    EXPECT_TRUE(def.removePosePositionConstraint(repl, 0));
    EXPECT_FALSE(def.removePosePositionConstraint(repl, 0));
}

// A null slot stands between the two poses, and the lookup by name has to step over it to reach
// "b". Replacing keeps the place, index 2, and takes over the new name. Removing "a" closes the
// list up, which brings the null slot to index 0.
TEST_F(ScaleDefEditTest, PosesByName) {
    addPose("a");
    def.poses.append(nullptr);
    addPose("b");
    EXPECT_TRUE(def.hasPose("b"));
    KhScaleDefData::Pose_t replacement;
    replacement.name = "c";
    replacement.limitOverrides.append(limit(1));
    def.replacePose("b", replacement);
    EXPECT_FALSE(def.hasPose("b"));
    EXPECT_EQ(def.poses[2]->limitOverrides.count(), 1);
    def.removePose("a");
    ASSERT_EQ(def.poses.count(), 2);
    EXPECT_EQ(def.poses[0], nullptr);
    def.clearPoses();
    EXPECT_EQ(def.poses.count(), 0);
}

TEST_F(ScaleDefEditTest, BodyScalingsAndRenamingBodies) {
    KhScaleDefData::BodyParams_t body;
    body.bodyName = "thigh";
    body.scalings[0].code = -2;
    body.scalings[0].appendTerm(1, SF(1));
    def.addBodyScaling(body);
    EXPECT_EQ(def.findBodyScaling("thigh")->scalings[0].terms.count(), 1);
    KhScaleDefData::TempData_t t;
    t.bodyName = "shank";
    t.relativeBodyName = "thigh";
    def.addTemp(t);
    KhScaleDefData::GlobalConst_t g;
    g.bodyName = "thigh";
    def.globalConstraints.append(g);
    KhScaleDefData::PositionConst_t p;
    p.bodyName = "thigh";
    def.positionConstraints.append(p);

    def.renameBody("thigh", "femur");
    EXPECT_TRUE(def.findBodyScaling("femur"));
    EXPECT_EQ(def.temps[0].relativeBodyName, "femur");
    EXPECT_EQ(def.temps[0].bodyName, "shank");
    EXPECT_EQ(def.globalConstraints[0].bodyName, "femur");
    EXPECT_EQ(def.positionConstraints[0].bodyName, "thigh"); // position constraints keep theirs
    def.removeBodyScaling("femur");
    EXPECT_EQ(def.bodyScalings.count(), 0);
}

// Problem and body definitions for the temps: pelvis at the root, thigh one unit below it;
// real markers 1, 2, 3 and the artificial pair 4, 5.
struct TempsFixture {
    KhProbDefData probDef;
    KhBodyDefData bodyDef;

    TempsFixture() {
        PDDBuilder b;
        b.body("pelvis", "ReferenceSystemZero").body("thigh", "pelvis");
        b.real(1, "pelvis").real(2, "pelvis").real(3, "thigh");
        KhPDDArtificialMarker pair;
        pair.id = 4;
        pair.body = "pelvis";
        pair.secondId = 5;
        pair.secondBody = "thigh";
        b.def.addArtificialMarker(pair);
        probDef = b.def;
        // One local serves for both bodies. The offset is set after the pelvis has been added, so
        // only the thigh is moved by it.
        KhBDBody body;
        body.name = "pelvis";
        bodyDef.addBody(body);
        body.name = "thigh";
        body.base.setTranslation(KtPoint(0, -1, 0));
        bodyDef.addBody(body);
        for (int id = 1; id <= 3; ++id)
            bodyDef.addRealMarker(KhBDMarker(id, 0, 0, float(id)));
        bodyDef.addArtificialPair(KhBDMarker(4, 0, 0, 0), KhBDMarker(5, 0, 0, 0));
    }
    std::vector<int> realIds() const {
        std::vector<int> ids;
        for (int i = 0; i < probDef.realMarkers.count(); ++i)
            ids.push_back(probDef.realMarkers[i]->id);
        return ids;
    }
};

TEST_F(ScaleDefEditTest, TempsBecomeRealMarkersAfterTheReals) {
    TempsFixture f;
    KhMeasuredData measured;
    measured.append(2.0f);
    // Two reals make the temps 3 and 4. Marker 3 exists in both definitions already, so the count
    // grows by just one: the reals end as 1 to 4 and the artificial pair moves from 4, 5 to 5, 6.
    def.realCount = 2;
    KhScaleDefData::TempData_t t;
    t.id = 3;
    t.x = SF(1);
    t.bodyName = t.relativeBodyName = "pelvis";
    def.addTemp(t);
    t.id = 4;
    t.x = SF(0, 0.5f, 1); // measured constant 1 plus 0.5
    t.bodyName = "thigh";
    def.addTemp(t);

    def.makeTempsReal(f.probDef, f.bodyDef, &measured);
    EXPECT_EQ(takeMessages(), Texts());
    EXPECT_EQ(f.realIds(), Ids({1, 2, 3, 4}));
    EXPECT_EQ(f.probDef.realMarkers[3]->weight, 2.0f);
    EXPECT_EQ(f.probDef.realMarkers[3]->body, "thigh");
    EXPECT_EQ(f.probDef.artificialMarkers[0]->id, 5);
    EXPECT_EQ(f.probDef.artificialMarkers[0]->secondId, 6);
    ASSERT_EQ(f.bodyDef.realMarkers.count(), 4);
    // The second temp is given in the pelvis frame: the pelvis origin lies one unit above the
    // thigh's.
    const KhBDMarker* m = f.bodyDef.realMarkers[3];
    EXPECT_EQ(m->id, 4);
    // The measured constant 2.0 plus 0.5 gives 2.5. The bodies are offset along y alone, so the
    // change of frame leaves x as it is.
    EXPECT_FLOAT_EQ(m->x, 2.5f);
    EXPECT_FLOAT_EQ(m->y, 1.0f);
    EXPECT_EQ(def.temps.count(), 2); // the temps stay
}

// The temp needs measured constant 2, and no measured data is given. The problem definition
// already has marker 4 when the error comes, while the body definition still has three markers, so
// after a failure the two are no longer in step.
TEST_F(ScaleDefEditTest, MakingTempsRealStopsAtAnUnservedMeasuredReference) {
    TempsFixture f;
    def.realCount = 3;
    KhScaleDefData::TempData_t t;
    t.id = 4;
    t.y = SF(1, 0, 2);
    t.bodyName = t.relativeBodyName = "pelvis";
    def.addTemp(t);
    def.makeTempsReal(f.probDef, f.bodyDef, nullptr);
    EXPECT_TRUE(newestIsError());
    EXPECT_EQ(f.realIds(), Ids({1, 2, 3, 4}));
    EXPECT_EQ(f.bodyDef.realMarkers.count(), 3);
}

} // namespace
