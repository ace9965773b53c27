// The scale manager on the scaled synthetic subject: set-up checks with their messages, the
// structure of the combined problem (names, variable layout, constraints, temps, overrides),
// the mapping edits, scaled and unscaled points, the solve that recovers pose and scale, the
// scaled bodies, and the marker error report.
#include "solver/KhapScaleManager.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "model/KaGraphicScaling.h"
#include "motion/KaMotion.h"
#include "solver/KpBone.h"
#include "solver/KpSearch.h"
#include "solver/testsupport/KpScaledSubject.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

using solvertest::Point3;
using solvertest::ScaledSubject;

// The inputs of one set-up, copied from the subject so that a case can change them.
struct Inputs {
    // Search parameters are not copied here; setUp takes them straight from the subject, so a case
    // that needs other parameters cannot change them through this struct.
    KhScaleDefData scaleDef;
    KhProbDefData probDef;
    KhBodyDefData bodyDef;
    KhSysVarLimits limits;
    KtDArray<int> poses;
    // The pose list starts with the single index 0. The copied scaling definition has no poses,
    // and index 0 then selects one default pose whose names start with "Default/". Once a case
    // appends poses, index 0 means the first of those instead.
    explicit Inputs(const ScaledSubject& s)
        : scaleDef(s.scaleDef), probDef(s.body.probDef), bodyDef(s.body.bodyDef),
          limits(s.body.limits) {
        poses.append(0);
    }
};

// The false argument asks for marker bodies on scaled bodies; passing true keeps the marker
// positions as given, which one test below does by calling the manager directly.
void setUp(KhapScaleManager& m, const ScaledSubject& s, const Inputs& in) {
    m.setUp(in.scaleDef, nullptr, in.probDef, in.bodyDef, in.limits, s.body.search, false,
            in.poses);
}

// Built on the first call and kept until the process ends, so the tests share one subject. It is
// handed out as const; a test that needs different data changes its own Inputs copy.
const ScaledSubject& subject() {
    static const ScaledSubject* s = new ScaledSubject;
    return *s;
}

// The same body is written to both body fields. The id has to continue the real marker numbers
// without a gap: with 48 real markers the first temp is 49, the next 50. Weight goes into the
// combined problem's temp weight.
KhScaleDefData::TempData_t temp(int id, const char* body, float weight) {
    KhScaleDefData::TempData_t t;
    t.id = id;
    t.x = KhScaleDefData::ScaleFloat(0.01f);
    t.y = KhScaleDefData::ScaleFloat(0.2f);
    t.z = KhScaleDefData::ScaleFloat(0.05f);
    t.bodyName = KtStr(body);
    t.relativeBodyName = KtStr(body);
    t.weight = weight;
    return t;
}

// A parent of "GLOBAL" ties the constraint to the root instead of to a body of the pose. The local
// y of 0.1 is the value the graphic scaling test later expects to see stretched.
KhScaleDefData::PositionConst_t positionConstraint(const char* body, const char* parent,
                                                   float weight) {
    KhScaleDefData::PositionConst_t c;
    c.bodyName = KtStr(body);
    c.parentName = KtStr(parent);
    c.weight = weight;
    c.localPosition = KtPoint(0, 0.1f, 0);
    c.baseTranslation = KtPoint(0, 1.7f, 0);
    return c;
}

// In a pose this adds three variables to that pose's block and two artificial pairs of weight 10,
// which is why it moves the ids of whatever follows.
KhScaleDefData::GlobalConst_t globalConstraint(const char* body) {
    KhScaleDefData::GlobalConst_t c;
    c.bodyName = KtStr(body);
    c.local = KtPoint(0, 1, 0);
    c.global = KtPoint(0, 1, 0);
    return c;
}

// ---- Set-up checks ----

struct RefusalCase {
    // Used as the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    // Runs on a fresh copy of inputs that are known to set up, so the refusal can come only from
    // what this function changes.
    std::function<void(Inputs&)> change;
    // Compared with the whole text of the newest message, line breaks included, not searched for
    // as a part of it.
    const char* message;
};

class ScaleSetUpRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// One manager is set up twice, first with good inputs and then with a changed copy. A refused
// set-up must leave the earlier problem in place, so the test remembers the data and state
// pointers and compares them afterwards.
TEST_P(ScaleSetUpRefusalTest, ReportsItsMessageAndKeepsTheEarlierProblem) {
    const ScaledSubject& s = subject();
    KhapScaleManager m;
    Inputs good(s);
    KtMessageMark first = KtDefaultMessageList.mark();
    setUp(m, s, good);
    // Without a first problem that stands, the pointer comparison below would compare two nulls
    // and prove nothing.
    ASSERT_FALSE(KtDefaultMessageList.errorSince(first)) << newestText();
    const KhapScaleManager_ScalingData* before = m.data();
    const KhapSolverState* state = m.state();

    Inputs bad(s);
    GetParam().change(bad);
    KtMessageMark mark = KtDefaultMessageList.mark();
    setUp(m, s, bad);
    // This stops the test when nothing was reported; the newest text would then belong to some
    // earlier message.
    ASSERT_TRUE(KtDefaultMessageList.errorSince(mark));
    EXPECT_EQ(newestText(), GetParam().message);
    // Comparing addresses is stricter than comparing contents: a problem that was rebuilt with
    // equal values would fail here.
    EXPECT_EQ(m.data(), before);
    EXPECT_EQ(m.state(), state);

    // The earlier problem still solves.
    KpDoubleVector x(m.state()->variables.count);
    // A manager without a problem returns NaN from solveValues, so a finite result shows that the
    // kept problem is still usable, not merely still allocated.
    EXPECT_TRUE(std::isfinite(m.solveValues(x, true)));
}

const RefusalCase kRefusals[] = {
    {"LimitsBeyondTheProblem", [](Inputs& in) { in.limits.addLimit(KhSysVarLimit(44)); },
     "There are more variables (44) in the limits file than in the problem definition (43)."},
    {"GlobalRealMarker",
     [](Inputs& in) { in.probDef.realMarkers[2]->body = KtStr(KhReferenceSystemZero); },
     "Marker 3 is global, but global markers are not supported for scaling."},
    {"GlobalArtificialMarker",
     [](Inputs& in) {
         // The pair takes numbers 49 and 50, directly after the 48 real markers, and its first
         // half sits on an ordinary body. Only the second half is on the root, so the message has
         // to name 50.
         KhPDDArtificialMarker a;
         a.id = 49;
         a.secondId = 50;
         a.body = KtStr("Pelvis");
         a.secondBody = KtStr(KhReferenceSystemZero);
         a.weight = 1;
         in.probDef.addArtificialMarker(a);
         in.bodyDef.addArtificialPair(KhBDMarker(49, 0, 0, 0), KhBDMarker(50, 0, 0, 0));
         // Real marker 1 is made global as well, yet the expected newest message is the one for
         // marker 50. The case therefore also fixes which of the two faults is the last one
         // reported.
         in.probDef.realMarkers[0]->body = KtStr(KhReferenceSystemZero);
     },
     "Marker 50 is global, but global markers are not supported for scaling."},
    {"ArtificialOverrideWithoutItsPair",
     [](Inputs& in) {
         // The subject has no artificial pairs, so an override for any pair has nothing to refer
         // to.
         in.scaleDef.artificialWeightOverrides.append({1, 2, 3.0f});
     },
     "The artificial pair (1,2) was not in the problem definition."},
    {"RealCountBeyondTheMarkers", [](Inputs& in) { in.scaleDef.realCount = 49; },
     "A scale real count of 49 was specified, but there are only 48 real markers in the "
     "problem definition."},
    {"TempNumberedAsARealMarker", [](Inputs& in) { in.scaleDef.temps.append(temp(48, "Head", 1)); },
     "The TEMPS section of the scaling definition defines temp 48 where temp 49 should be "
     "(hint: Check scale real count)."},
    {"TempAfterAGap",
     [](Inputs& in) {
         // Temp 49 is numbered correctly and must pass; the gap opens at the second temp, where 50
         // was due. This shows that the expected number advances with each temp.
         in.scaleDef.temps.append(temp(49, "Head", 1));
         in.scaleDef.temps.append(temp(51, "Head", 1));
     },
     "The TEMPS section of the scaling definition defines temp 51 where temp 50 should be "
     "(hint: Check scale real count)."},
    {"LimitOverrideBeyondTheVariables",
     [](Inputs& in) {
         // The range is that of the problem definition's 43 variables. The scaling variables that
         // the combined problem adds behind them do not widen it.
         KhScaleDefData::LimitOverride_t o;
         o.sysVarId = 50;
         in.scaleDef.limitOverrides.append(o);
     },
     "A scaling limit is specified for variable 50, but there are only 43 variables in the "
     "problem definition."},
    {"PoseGuideOverrideBeyondTheVariables",
     [](Inputs& in) {
         // The appended pose becomes pose 0 and is thus the one the default pose list selects. Its
         // guide override is checked against the same range, and reported in the same words, as a
         // limit override.
         KhScaleDefData::Pose_t* p = solvertest::newPose("Walk");
         p->guideOverrides.append({60, 0.0f, 1.0f});
         in.scaleDef.poses.append(p);
     },
     "A scaling limit is specified for variable 60, but there are only 43 variables in the "
     "problem definition."},
    // The body definition's markers are sorted by id when they are renumbered, so marker 99 goes
    // to the end and the third place holds marker 4.
    {"MarkerIdsOutOfStep", [](Inputs& in) { in.bodyDef.realMarkers[2]->id = 99; },
     "The real markers in the PROBDEF file and BODYDEF file\ndo not match.  3: 3 versus 4."},
    {"PoseOutsideThePoseList", [](Inputs& in) { in.poses[0] = 1; },
     "Pose 1 is not a pose of the scaling definition."},
};

// The generator turns each table row into a test of its own and names it after the row, so a
// failure names the refused input.
INSTANTIATE_TEST_SUITE_P(Cases, ScaleSetUpRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A real count of 99 is above the 48 markers, so the very first set-up is refused and there is no
// earlier problem to fall back on. Solving must then report and return NaN rather than touch
// missing data.
TEST(ScaleSetUpTest, AFirstFailedSetUpLeavesNoProblem) {
    const ScaledSubject& s = subject();
    KhapScaleManager m;
    Inputs bad(s);
    bad.scaleDef.realCount = 99;
    setUp(m, s, bad);
    EXPECT_FALSE(m.hasScalingData());
    // The length is arbitrary because there is no problem to size the vector by.
    KpDoubleVector x(3);
    // Capturing has to begin before the call, since the notice goes straight to standard error and
    // not to the message list.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(std::isnan(m.solveValues(x, true)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No scaling data\n");
}

// ---- Structure of the combined problem ----

const KhPDDBodyMap* bodyMap(const KhapScaleManager& m, const char* name) {
    // Names are the combined ones with their pose prefix. The result is null when no such body
    // exists, and the tests use that to show that a body was not created.
    return m.problemDefinition()->findBodyMap(name);
}

// The subject has 43 pose variables, 5 scaling variables and 48 real markers; the expected counts
// and ids below follow from these three numbers.
TEST(ScaleProblemTest, OneDefaultPoseNamesEverythingWithItsPrefix) {
    const ScaledSubject& s = subject();
    KhapScaleManager m;
    Inputs in(s);
    KtMessageMark mark = KtDefaultMessageList.mark();
    setUp(m, s, in);
    ASSERT_FALSE(KtDefaultMessageList.errorSince(mark)) << newestText();
    const KhProbDefData& pd = *m.problemDefinition();
    const KhapScaleManager_ScalingData& d = *m.data();

    // Variables: the pose block, then the scaling variables.
    ASSERT_EQ(pd.sysVars.count(), 43 + 5);
    EXPECT_EQ(std::string(pd.sysVars[0]->description.chars()),
              "Default/" + std::string(s.body.probDef.sysVars[0]->description.chars()));
    EXPECT_EQ(std::string(pd.sysVars[43]->description.chars()), "Scale variable 1");
    // Variable ids count from 1 while the arrays count from 0: the first scaling variable is at
    // index 43 and has id 44, the fifth is at index 47 with id 48.
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(d.scaleVarSysVarIds[k - 1], 43 + k);
    EXPECT_EQ(d.poseData[0].variableCount, 43);

    // Scale bodies between a scaled body and its children; marker bodies for the markers of
    // scaled bodies only; the root is never prefixed.
    ASSERT_NE(bodyMap(m, "Default/Pelvis"), nullptr);
    EXPECT_EQ(bodyMap(m, "Default/Pelvis")->parent, KhReferenceSystemZero);
    ASSERT_NE(bodyMap(m, "Default/Chestscale"), nullptr);
    // Spine is scaled, so its child Chest no longer hangs from it directly. The inserted body
    // carries the offset between them, and the chain becomes Spine, Chestscale, Chest.
    EXPECT_EQ(bodyMap(m, "Default/Chestscale")->parent, "Default/Spine");
    EXPECT_EQ(bodyMap(m, "Default/Chest")->parent, "Default/Chestscale");
    EXPECT_EQ(bodyMap(m, "Default/Spinescale"), nullptr); // Pelvis is not scaled
    EXPECT_EQ(bodyMap(m, "Default/marker1"), nullptr);    // a Pelvis marker
    ASSERT_NE(bodyMap(m, "Default/marker4"), nullptr);    // the first Spine marker
    EXPECT_EQ(bodyMap(m, "Default/marker4")->parent, "Default/Spine");
    EXPECT_EQ(pd.realMarkers[3]->body, "Default/marker4");
    // The marker's position moves into the base translation of its own body, and the marker itself
    // then sits at that body's origin. Both halves must change together; otherwise the offset
    // would be lost or counted twice.
    EXPECT_EQ(m.bodyDefinition()->findBody("Default/marker4")->base.translation().x,
              s.body.bodyDef.realMarkers[3]->x);
    EXPECT_EQ(m.bodyDefinition()->realMarkers[3]->x, 0.0f);

    // The scale body's translation follows the trunk scale: a term on its y mapping.
    const KhPDDBodyMap* scale = bodyMap(m, "Default/Chestscale");
    // A code of -2 is a constant with one variable term, here the scaling variable that stretches
    // the offset. Code 0 on the x mapping means that nothing moves the body in that direction.
    EXPECT_EQ(scale->mappings[1].code, -2);
    EXPECT_EQ(scale->mappings[0].code, 0);

    // Weights: 48 real markers of weight 1, nothing else; the gradient tolerance is unscaled.
    EXPECT_FLOAT_EQ(d.markerWeight, 48.0f);
    EXPECT_FLOAT_EQ(d.tempWeight, 0.0f);
    // The tolerance is multiplied by the real markers' share of the total weight. Here that is 48
    // / 48, so the value comes through as given.
    EXPECT_FLOAT_EQ(m.state()->params.gradientTolerance, s.body.search.entry3);

    // Scaling-variable limits are the scaling variables' own.
    EXPECT_FLOAT_EQ(m.state()->variables.lower[43], -0.4f);
    // Indices 43 and 47 are the first and the last of the five scaling variables, so both ends of
    // the block are checked.
    EXPECT_FLOAT_EQ(m.state()->variables.upper[47], 0.4f);
}

// Two poses with different contents are combined, so every offset of the second pose depends on
// what the first one used. Stand has only what both poses share; Reach adds a position constraint,
// a global constraint and a limit override.
TEST(ScaleProblemTest, PosesConstraintsTempsAndOverridesRenumberAsTheyShould) {
    const ScaledSubject& s = subject();
    KhapScaleManager m;
    Inputs in(s);
    in.scaleDef.temps.append(temp(49, "Head", 2.0f));
    in.scaleDef.positionConstraints.append(positionConstraint("Head", "GLOBAL", 1.5f));
    in.scaleDef.positionConstraints.append(positionConstraint("LHand", "Chest", 0.5f));
    KhScaleDefData::Pose_t* a = solvertest::newPose("Stand");
    KhScaleDefData::Pose_t* b = solvertest::newPose("Reach");
    b->positionConstraints.append(positionConstraint("RHand", "GLOBAL", 3.0f));
    b->globalConstraints.append(globalConstraint("Pelvis"));
    KhScaleDefData::LimitOverride_t o;
    // The override uses the pose's own numbering. In the combined problem variable 1 of Reach
    // becomes 43 + 1 = 44.
    o.sysVarId = 1;
    o.lower = KhScaleDefData::ScaleFloat(-0.25f);
    // An unbounded value switches that side of the limit off, rather than setting a very large
    // limit.
    o.upper = KhScaleDefData::ScaleFloat(KhScaleDefData::kUnbounded);
    b->limitOverrides.append(o);
    in.scaleDef.poses.append(a);
    in.scaleDef.poses.append(b);
    // The list starts out holding pose 0, so it is emptied first; appending to it directly would
    // select Stand twice.
    in.poses.resize(0);
    in.poses.append(0);
    in.poses.append(1);
    KtMessageMark mark = KtDefaultMessageList.mark();
    setUp(m, s, in);
    ASSERT_FALSE(KtDefaultMessageList.errorSince(mark)) << newestText();
    const KhProbDefData& pd = *m.problemDefinition();
    const KhapScaleManager_ScalingData& d = *m.data();

    // Pose blocks: Stand has 43 variables, Reach 43 + 3; the scaling variables follow both.
    ASSERT_EQ(d.poseData.size(), 2u);
    EXPECT_EQ(d.poseData[0].firstVariable, 0);
    EXPECT_EQ(d.poseData[0].variableCount, 43);
    EXPECT_EQ(d.poseData[1].firstVariable, 43);
    EXPECT_EQ(d.poseData[1].variableCount, 46);
    // The two blocks take 43 + 46 = 89 variables, so the first scaling variable has id 90 and the
    // total with all five is 94.
    EXPECT_EQ(d.scaleVarSysVarIds[0], 90);
    ASSERT_EQ(pd.sysVars.count(), 94);
    EXPECT_EQ(std::string(pd.sysVars[43 + 43]->description.chars()),
              "Reach/GlobalConstraint1 X Translation");
    EXPECT_EQ(std::string(pd.sysVars[89]->description.chars()), "Scale variable 1");
    EXPECT_EQ(pd.sysVars[89]->id, 90);
    const KhPDDBodyMap* g = bodyMap(m, "Reach/GlobalConstraint1");
    ASSERT_NE(g, nullptr);
    // The three variables of the global constraint follow Reach's ordinary 43: 43 + 43 + 1 = 87 up
    // to 89.
    EXPECT_EQ(g->mappings[0].code, 87);
    EXPECT_EQ(g->mappings[2].code, 89);
    // The scale body's terms name the scaling variables at their combined ids in both poses.
    for (const char* name : {"Stand/Chestscale", "Reach/Chestscale"}) {
        const KhPDDBodyMap* c = bodyMap(m, name);
        ASSERT_NE(c, nullptr) << name;
        ASSERT_EQ(c->mappings[1].terms.count(), 1) << name;
        KtDLListReadCursor cur(c->mappings[1].terms);
        // Both poses must name the same variable. This is what makes the poses share one set of
        // scales instead of solving for one each.
        EXPECT_EQ(static_cast<const KhVarMappingTerm*>(cur.data())->sysVar, 90) << name;
    }

    // Position constraints: global list first, then the pose's, numbered on; "GLOBAL" hangs
    // from the root.
    ASSERT_NE(bodyMap(m, "Reach/PointConstraint3Parent"), nullptr);
    // Stand has only the two shared constraints, so number 3 exists in Reach alone.
    EXPECT_EQ(bodyMap(m, "Stand/PointConstraint3Parent"), nullptr);
    EXPECT_EQ(bodyMap(m, "Stand/PointConstraint1Parent")->parent, KhReferenceSystemZero);
    EXPECT_EQ(bodyMap(m, "Stand/PointConstraint2Parent")->parent, "Stand/Chest");
    EXPECT_EQ(bodyMap(m, "Stand/PointConstraint2Child")->parent, "Stand/LHand");

    // Markers: 49 real (48 + the temp) per pose, then the pairs, pose after pose.
    EXPECT_EQ(pd.realMarkers.count(), 98);
    // A marker's combined id is its number within the pose plus this offset: marker 1 of Reach is
    // 50.
    EXPECT_EQ(d.poseData[1].realMarkerOffset, 49);
    // The temp sits on the scaled head, so it gets a marker body of its own there.
    EXPECT_EQ(pd.realMarkers[48]->body, "Stand/marker49");
    EXPECT_EQ(bodyMap(m, "Stand/marker49")->parent, "Stand/Head");
    // The 98 real markers come first, so pairs start at 99. Stand's two constraints use 99 to 102,
    // and Reach starts at 103.
    EXPECT_EQ(d.poseData[0].firstPairMarker, 99);
    // This number counts within one pose, where pairs follow the 48 markers and the temp. It is
    // not a combined id.
    EXPECT_EQ(d.poseData[0].firstPairId, 50);
    EXPECT_EQ(d.poseData[1].firstPairMarker, 103);
    // Stand has one pair for each of its two constraints. Reach has these two, one for its own
    // position constraint and two for the global constraint, which makes five.
    EXPECT_EQ(pd.artificialMarkers.count(), 2 + 5);

    // Weights: temps 2, constraints 1.5 + 0.5 per pose, 3 and two pairs of 10 in Reach.
    EXPECT_FLOAT_EQ(d.markerWeight, 48.0f);
    EXPECT_FLOAT_EQ(d.tempWeight, 2.0f);
    // Constraint weights add up over the poses, giving 27. The marker and temp weights expected
    // above are those of a single pose, although both poses carry the markers and the temp.
    EXPECT_FLOAT_EQ(d.constraintWeight, 2.0f + 2.0f + 3.0f + 20.0f);
    // The real markers hold 48 of a total weight of 77, and the tolerance shrinks by that share.
    EXPECT_FLOAT_EQ(static_cast<float>(m.state()->params.gradientTolerance),
                    s.body.search.entry3 * 48.0f / (48.0f + 2.0f + 27.0f));

    // The pose override changes only Reach's block: its lower limit on, the upper off.
    const KhSysVarLimit* stand = m.data()->scalingProblem.limits.findLimit(1);
    const KhSysVarLimit* reach = m.data()->scalingProblem.limits.findLimit(44);
    ASSERT_NE(reach, nullptr);
    EXPECT_TRUE(reach->hasLower());
    EXPECT_FALSE(reach->hasUpper());
    EXPECT_FLOAT_EQ(reach->lower, -0.25f);
    // Stand may have no limit at all on variable 1 or one of the subject's own; what matters is
    // that Reach's value did not leak into it.
    EXPECT_TRUE(stand == nullptr || !(stand->lower == -0.25f && stand->hasLower()));

    // Results: the scale real markers and the temp, then the first pose's pairs.
    KtDArray<KpMarker*> markers, pairs;
    m.getResults(markers, pairs);
    EXPECT_EQ(markers.count(), 49);
    EXPECT_EQ(pairs.count(), 0); // the subject has no artificial pairs of its own
    KtDArray<KpMarker*> temps;
    m.tempMarkers(temps);
    ASSERT_EQ(temps.count(), 1);
    EXPECT_EQ(temps[0]->id, 49);

    // The constraint pairs of a pose; a pose that is not selected leaves the outputs.
    KpMarker* child = nullptr;
    KpMarker* parent = nullptr;
    // The first number is the constraint's index and the second the pose. Constraint 0 of Reach's
    // own list comes after the two shared ones, so it is the third pair from 103: parent 107,
    // child 108.
    KhapConstraintMarkers(m, 0, 1, child, parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(parent->id, 103 + 4);
    EXPECT_EQ(child->id, 103 + 5);
    // An address that is neither null nor a marker. It is only compared, never followed, and it
    // tells an output that was left alone from one that was set to null.
    KpMarker* untouched = reinterpret_cast<KpMarker*>(&m);
    child = parent = untouched;
    KhapConstraintMarkers(m, 0, 5, child, parent);
    EXPECT_EQ(child, untouched);
    // Pose -1 means the shared list, answered with the first pose's markers. Its constraint 1 is
    // the second pair from 99, so the parent is 101.
    KhapConstraintMarkers(m, 1, -1, child, parent);
    EXPECT_EQ(parent->id, 101);
}

// Several edge cases share one set-up: no real markers, kept marker positions, an opened lower
// limit and a body that is scaled twice. They touch different parts of the result and so do not
// disturb each other.
TEST(ScaleProblemTest, AxesOverridesAndTheUnweightedProblem) {
    const ScaledSubject& s = subject();
    KhapScaleManager m;
    Inputs in(s);
    // A count of zero is accepted and leaves the markers out of the problem altogether.
    in.scaleDef.realCount = 0;
    KhScaleDefData::LimitOverride_t o;
    o.sysVarId = 4; // a pelvis rotation, limited in the limits file
    o.lower = KhScaleDefData::ScaleFloat(-KhScaleDefData::kUnbounded);
    o.upper = KhScaleDefData::ScaleFloat(1.0f);
    in.scaleDef.limitOverrides.append(o);
    // A second scaling of the head: the later one applies.
    KhScaleDefData::BodyParams_t first = in.scaleDef.bodyScalings[0];
    first.bodyName = KtStr("Head");
    in.scaleDef.bodyScalings.append(first);
    KhScaleDefData::BodyParams_t later = first;
    // The two Head entries differ in two directions, so the codes read at the end of the test tell
    // which of them was used.
    later.scalings[1].code = 0;
    later.scalings[2].code = 3;
    in.scaleDef.bodyScalings.append(later);
    KtMessageMark mark = KtDefaultMessageList.mark();
    m.setUp(in.scaleDef, nullptr, in.probDef, in.bodyDef, in.limits, s.body.search, true, in.poses);
    ASSERT_FALSE(KtDefaultMessageList.errorSince(mark)) << newestText();
    const KhapScaleManager_ScalingData& d = *m.data();

    // No real markers, no weight: the gradient tolerance stays as given.
    EXPECT_EQ(m.problemDefinition()->realMarkers.count(), 0);
    EXPECT_FLOAT_EQ(d.markerWeight, 0.0f);
    // With no weight at all the markers' share would be 0 / 0, so this case must bypass the
    // scaling of the tolerance.
    EXPECT_FLOAT_EQ(m.state()->params.gradientTolerance, s.body.search.entry3);
    // Kept marker positions: no marker bodies and no scaled marker records.
    EXPECT_TRUE(d.scaledMarkers.empty());
    EXPECT_EQ(bodyMap(m, "Default/marker4"), nullptr);
    // The open lower bound switches the file's lower limit off.
    const KhSysVarLimit* l = d.scalingProblem.limits.findLimit(4);
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->hasLower());
    EXPECT_TRUE(l->hasUpper());
    EXPECT_FLOAT_EQ(l->upper, 1.0f);

    // Axes: an own scaling below a scaled parent holds, children inherit the nearest one.
    auto code = [&](const char* body, int direction) {
        const ScalingAxisData* a = KhapFindAxis(body, d.axes);
        // The value -99 stands for a body with no scaling on itself or above it. It cannot be
        // confused with code 0, which means a scaling that leaves this direction alone.
        return a && a->bodyScaling ? a->bodyScaling->scalings[direction].code : -99;
    };
    EXPECT_EQ(code("Pelvis", 1), -99);
    EXPECT_EQ(code("Chest", 1), 1);
    EXPECT_EQ(code("LClavicle", 1), 1);
    EXPECT_EQ(code("LUpperArm", 0), 4);
    // The forearm reports the upper arm's code: the nearest scaled ancestor decides, not the chest
    // further up the chain.
    EXPECT_EQ(code("LForeArm", 0), 4);
    EXPECT_EQ(code("LShin", 1), 2);
    EXPECT_EQ(code("Head", 1), 0);
    EXPECT_EQ(code("Head", 2), 3);
}

// ---- Mapping edits ----

struct MappingCase {
    const char* name;
    int code;     // the mapping before: 0 empty, 3 one variable, -1 constant 2
    bool addTerm; // the term (7, 0.5), else the constant 1.5
    // Code -1 is a constant alone, and each term lowers it by one: -2 has one term and -3 has two.
    int resultCode;
    float constant;
    // The order matters, because the comparison is element by element: terms already present come
    // before the added one.
    std::vector<std::pair<int, float>> terms;
};

class MappingEditTest : public ::testing::TestWithParam<MappingCase> {};

// Each row starts from one mapping and applies one edit. The walk over the term list at the end
// checks that the list agrees with the code, since the two have to change together.
TEST_P(MappingEditTest, GivesTheCombination) {
    const MappingCase& c = GetParam();
    KhPDDBodyMap b;
    b.mappings[2].code = c.code;
    if (c.code == -1)
        b.mappings[2].constant = 2;
    if (c.addTerm)
        KhapAddMappingTerm(b, 2, 7, 0.5f);
    else
        KhapAddMappingConstant(b, 2, 1.5f);
    const KhBasicVarMapping<float>& m = b.mappings[2];
    EXPECT_EQ(m.code, c.resultCode);
    EXPECT_FLOAT_EQ(m.constant, c.constant);
    std::vector<std::pair<int, float>> terms;
    for (KtDLListReadCursor cur(m.terms); !cur.atEnd(); cur.next()) {
        const auto* t = static_cast<const KhVarMappingTerm*>(cur.data());
        terms.push_back({t->sysVar, t->factor});
    }
    EXPECT_EQ(terms, c.terms);
}

// A plain variable cannot hold a constant or a second term, so it is first turned into the term
// (3, 1.0) and then extended. A constant already there is kept: 2 + 1.5 gives 3.5, and adding a
// term to it leaves 2.
const MappingCase kMappingCases[] = {
    {"ConstantOnEmpty", 0, false, -1, 1.5f, {}},
    {"ConstantOnVariable", 3, false, -2, 1.5f, {{3, 1.0f}}},
    {"ConstantOnConstant", -1, false, -1, 3.5f, {}},
    {"TermOnEmpty", 0, true, -2, 0.0f, {{7, 0.5f}}},
    {"TermOnVariable", 3, true, -3, 0.0f, {{3, 1.0f}, {7, 0.5f}}},
    {"TermOnConstant", -1, true, -2, 2.0f, {{7, 0.5f}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MappingEditTest, ::testing::ValuesIn(kMappingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MappingShiftTest, LowAndHighIdsMoveByTheirShifts) {
    KhPDDBodyMap b;
    b.mappings[0].code = 2;
    b.mappings[1].code = 9;
    b.mappings[2].code = -3;
    b.mappings[2].appendTerm(4, 1.0f);
    b.mappings[2].appendTerm(6, 2.0f);
    // The last argument separates the two groups: 2 and 4 move by 10, while 9 and 6 move by 100.
    // The negative code is a kind and not an id, so it is the ids inside its terms that move.
    KhapShiftMappingVariables(b, 10, 100, 5);
    EXPECT_EQ(b.mappings[0].code, 12);
    EXPECT_EQ(b.mappings[1].code, 109);
    EXPECT_EQ(b.mappings[2].sysVars()[0], 14);
    EXPECT_EQ(b.mappings[2].sysVars()[1], 106);
    // Zero means empty. Shifting it would turn an unused mapping into a reference to variable 10.
    EXPECT_EQ(b.mappings[3].code, 0);
}

// ---- Scaled model queries ----

TEST(ScaleQueryTest, ScaleAndUnscaleAreInverseAndClampTheFactor) {
    const ScaledSubject& s = subject();
    KhapScaleManager m;
    Inputs in(s);
    // An oblique body scaling with a constant-plus-term scale on its third direction.
    KhScaleDefData::BodyParams_t p;
    p.bodyName = KtStr("Head");
    // The first two axes are the x and y axes turned by 45 degrees. They have unit length and are
    // at right angles, so scaling along them can be undone with the transposed rotation.
    const float r = 1.0f / std::sqrt(2.0f);
    p.firstAxis = KtPoint(r, r, 0);
    p.secondAxis = KtPoint(-r, r, 0);
    p.thirdAxis = KtPoint(0, 0, 1);
    // The second direction is left at code 0, so its factor stays 1.
    p.scalings[0].code = 1;
    p.scalings[2].code = -2;
    p.scalings[2].constant = KhScaleDefData::ScaleFloat(0.1f);
    p.scalings[2].appendTerm(2, KhScaleDefData::ScaleFloat(0.5f));
    in.scaleDef.bodyScalings.append(p);
    setUp(m, s, in);
    ASSERT_TRUE(m.hasScalingData());
    const KhapScaleManager_ScalingData& d = *m.data();
    const ScalingAxisData* head = KhapFindAxis("Head", d.axes);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(KhapFindAxis(KhReferenceSystemZero, d.axes), nullptr);
    EXPECT_EQ(KhapFindAxis("Nowhere", d.axes), nullptr);

    // The fixed seed makes a failing trial repeatable.
    std::mt19937 random(5);
    // A scaling value s gives a factor of 1 + s, so the drawn range keeps the plain factors
    // between 0.65 and 1.35 and well away from the lower bound on the factor, where unscaling
    // would no longer be the inverse.
    std::uniform_real_distribution<float> u(-0.35f, 0.35f), q(-1.0f, 1.0f);
    KpDoubleVector x(m.state()->variables.count);
    for (int trial = 0; trial < 200; ++trial) {
        for (int k = 0; k < 5; ++k)
            x[d.scaleVarSysVarIds[k] - 1] = u(random);
        KtPoint point(q(random), q(random), q(random));
        // The three bodies cover oblique axes, a scaling along y and no scaling at all.
        for (const char* body : {"Head", "LShin", "Pelvis"}) {
            const ScalingAxisData* axis = KhapFindAxis(body, d.axes);
            KtPoint scaled = KhapScalePoint(d, *axis, x, point), back;
            KhapUnscalePoint(m, back, scaled, body, x);
            EXPECT_NEAR(back.x, point.x, 1e-5f) << body;
            EXPECT_NEAR(back.y, point.y, 1e-5f) << body;
            EXPECT_NEAR(back.z, point.z, 1e-5f) << body;
        }
    }
    // The third term: 0.1 + 0.5 * s2; a term of code 0 is 0 whatever x holds.
    x[d.scaleVarSysVarIds[1] - 1] = 0.2;
    // 0.1 + 0.5 * 0.2 = 0.2.
    EXPECT_FLOAT_EQ(KhapEvaluateScaleTerm(d, p.scalings[2], x), 0.2f);
    EXPECT_FLOAT_EQ(KhapEvaluateScaleTerm(d, p.scalings[1], x), 0.0f);

    // A factor of 0 (m = -1, beyond the limits) divides by the bound, not by zero.
    x[d.scaleVarSysVarIds[0] - 1] = -1.0;
    KtPoint back;
    // The point lies along the first scaled axis, so the whole of it is divided by the factor that
    // has become zero.
    KhapUnscalePoint(m, back, KtPoint(r, r, 0), "Head", x);
    EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y));
    // The limits keep the factor of every plain scaling variable above the bound, even when
    // the scaling variable's own limit is open.
    KhapScaleManager open;
    Inputs wide(s);
    wide.scaleDef.scalingVars[0].lower = KhScaleDefData::ScaleFloat(-KhScaleDefData::kUnbounded);
    setUp(open, s, wide);
    ASSERT_TRUE(open.hasScalingData());
    int id = open.data()->scaleVarSysVarIds[0];
    // The lower limit was opened in the inputs, yet the variable ends up with both limits: the
    // manager puts in a floor of its own.
    EXPECT_EQ(open.state()->variables.limitKind[id - 1], KpSysVarDesc::kBothLimits);
    // The factor is 1 + s, so s at kMinScaleFactor - 1 gives exactly the smallest factor allowed.
    EXPECT_FLOAT_EQ(open.state()->variables.lower[id - 1],
                    KhapScaleManager::kMinScaleFactor - 1.0f);

    // A body without a scaling of its own or of an ancestor: identity and factors 1.
    KtMatrix3 rotation;
    float f[3];
    // The body is looked up in the unscaled definition, where names have no pose prefix.
    KhapBodyScaleFactors(m, rotation, f, d.unscaledProbDef.findBodyMap("Pelvis"), x);
    EXPECT_EQ(rotation, KtMatrix3());
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[2], 1.0f);
    // A marker's body and combined id.
    int combined = 0;
    KtStr name;
    KhapMarkerBody(m, combined, name, 5);
    EXPECT_EQ(combined, 5);
    // The answer is the original body without a prefix, although in the combined problem the
    // marker sits on a marker body of its own.
    EXPECT_EQ(name, "Spine");
}

// All four variables start out pinned, and then three of them lose one condition each. Only the
// first may remain.
TEST(ScaleQueryTest, PinnedVariablesAreThoseTwoEqualHardLimitsHold) {
    KpSysVarDesc v(4);
    for (int i = 0; i < 4; ++i) {
        v.limitKind[i] = KpSysVarDesc::kBothLimits;
        v.lower[i] = v.upper[i] = 0.5;
        // A weight of -1 marks a hard limit; a positive weight makes it a soft one that the solve
        // may overstep.
        v.lowerWeight[i] = v.upperWeight[i] = -1;
    }
    v.upper[1] = 0.6;      // not equal
    v.lowerWeight[2] = 10; // soft
    v.limitKind[3] = KpSysVarDesc::kUpperOnly; // one limit
    KtDArray<int> pinned = KhapPinnedVariables(v);
    ASSERT_EQ(pinned.count(), 1);
    // The result holds ids counted from 1, so the variable at index 0 is reported as 1.
    EXPECT_EQ(pinned[0], 1);
}

// ---- Solve and scaled bodies ----

void measure(KhapScaleManager& m, const std::vector<Point3>& targets) {
    KtDArray<KpMarker*> markers, pairs;
    m.getResults(markers, pairs);
    // Targets are matched to markers by position alone, so the counts must agree before the loop
    // indexes both. A failed assertion here leaves only this helper and not the calling test.
    ASSERT_EQ(markers.count(), static_cast<int>(targets.size()));
    for (int i = 0; i < markers.count(); ++i) {
        // The three ray arrays are given the same length so that they stay in step. Their contents
        // are not filled in, because the target is written directly.
        markers[i]->rays.resize(2);
        markers[i]->rayWeights.resize(2);
        markers[i]->rayPoints.resize(2);
        markers[i]->target = {targets[i].x, targets[i].y, targets[i].z};
    }
}

// The targets are computed from a known pose and known scales, so an exact solution exists and its
// error is zero. The tests can therefore compare the solved variables with the truth and not just
// look at the remaining error.
class ScaleSolveTest : public ::testing::Test {
protected:
    const ScaledSubject& s = subject();
    KhapScaleManager m;
    std::vector<double> truth;
    // One value per scaling variable, each meaning a factor of 1 + s: 0.12 lengthens by 12 percent
    // and -0.08 shortens by 8. All lie within the limits of 0.4 either way.
    const std::vector<float> scale = {0.12f, -0.08f, 0.1f, 0.06f, -0.1f};

    // The order is fixed: the targets are computed through the manager, so it must be set up
    // first, and the markers can be given targets only once these exist.
    void SetUp() override {
        setUp(m, s, Inputs(s));
        ASSERT_TRUE(m.hasScalingData());
        std::mt19937 random(11);
        truth = s.pose(random, 0.4);
        std::vector<Point3> targets = s.targets(m, truth, scale);
        ASSERT_EQ(targets.size(), 48u);
        measure(m, targets);
    }

    void expectRecovered(const KpDoubleVector& x, double tolerance) {
        // The variables listed here are left out of the comparison. The list holds ids counted
        // from 1, hence the i + 1 in the search.
        std::vector<int> hidden = s.body.twistAndStretchVars();
        for (int i = 0; i < 43; ++i)
            if (std::find(hidden.begin(), hidden.end(), i + 1) == hidden.end()) {
                EXPECT_NEAR(x[i], truth[i], tolerance) << "variable " << i + 1;
            }
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(x[m.data()->scaleVarSysVarIds[k] - 1], scale[k], tolerance)
                << "scaling variable " << k + 1;
    }
};

TEST_F(ScaleSolveTest, AContinueSolveRecoversPoseAndScale) {
    KpDoubleVector x(m.state()->variables.count);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> d(-0.05, 0.05);
    // The pose starts within 0.05 of the truth. The scales are not copied from it, so the solve
    // has to find them.
    for (int i = 0; i < 43; ++i)
        x[i] = truth[i] + d(random);
    // The true argument continues from the values in x, so they must be filled in beforehand.
    double e = m.solveValues(x, true);
    EXPECT_LT(e, 1e-9);
    expectRecovered(x, 1e-3);
}

TEST_F(ScaleSolveTest, AFreshSolveFromZeroRecoversPoseAndScale) {
    KpDoubleVector x(m.state()->variables.count);
    // With false the solve chooses its own start; nothing about the true pose is passed in.
    double e = m.solveValues(x, false);
    EXPECT_LT(e, 1e-9);
    expectRecovered(x, 1e-3);
}

// A solve takes one frame id for each selected pose, so these one-pose tests pass a single id.
KtArray<int> frameIds(std::initializer_list<int> ids) {
    KtArray<int> out;
    out.resize(static_cast<int>(ids.size()));
    int i = 0;
    for (int id : ids)
        out[i++] = id;
    return out;
}

TEST_F(ScaleSolveTest, ASolveIntoAnEmptyMotionInsertsTheFrameAndARepeatSolveContinues) {
    KaMotion motion;
    KaFrame scaling;
    // Frame 12 does not exist yet. The solve has to create it with the pose's 43 variables and put
    // the five scales into the separate scaling frame.
    m.solve(motion, scaling, frameIds({12}));
    ASSERT_EQ(motion.numFrames(), 1);
    const KaFrame* f = motion.frame(12);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->numSysVars(), 43);
    ASSERT_EQ(scaling.numSysVars(), 5);
    std::vector<int> hidden = s.body.twistAndStretchVars();
    for (int i = 0; i < 43; ++i)
        if (std::find(hidden.begin(), hidden.end(), i + 1) == hidden.end()) {
            EXPECT_NEAR(f->value(i), truth[i], 1e-3) << "variable " << i + 1;
        }
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(scaling.value(k), scale[k], 1e-3) << "scaling variable " << k + 1;

    // Drag the first marker: the repeat solve starts from frame 12 and follows it.
    KtDArray<KpMarker*> markers, pairs;
    m.getResults(markers, pairs);
    // The returned markers are the manager's own and not copies, so moving a target here changes
    // what the next solve aims at.
    markers[0]->target.x += 0.01;
    // A copy by value, because the next solve overwrites the frame in place.
    KaFrame before = *motion.frame(12);
    m.solve(motion, scaling, frameIds({12}));
    EXPECT_EQ(motion.numFrames(), 1);
    EXPECT_NE(*motion.frame(12), before);
    KpDoubleVector x(m.state()->variables.count);
    // Rebuilds the full variable vector from the two frames that were written back, so the check
    // covers the stored result and not the solver's internal one.
    KhapFillValues(*m.data(), x, &motion, frameIds({12}), &scaling);
    // Needed for its side effect too: evaluating the tree refreshes the predicted marker positions
    // read below.
    double e = KpMeanSquareError(m.state()->root, x, m.state()->variables, nullptr, 0, 0);
    EXPECT_LT(e, 1e-5);
    // The target moved by 0.01, so a smaller distance means that the pose followed it.
    EXPECT_LT(std::abs(m.state()->markers[0]->predicted.x - markers[0]->target.x), 0.01);
}

TEST_F(ScaleSolveTest, APoseFrameIdOfZeroWritesNothingBack) {
    KaMotion motion;
    KaFrame existing(3, 43);
    motion.insertFrame(existing);
    KaFrame scaling;
    m.solve(motion, scaling, frameIds({0}));
    EXPECT_EQ(motion.numFrames(), 1);
    EXPECT_EQ(*motion.frame(3), existing);
    // The scales are still delivered. A zero id holds back the pose only.
    EXPECT_EQ(scaling.numSysVars(), 5);
}

TEST_F(ScaleSolveTest, ValuesThatAreNotFiniteNeverReachTheMotionOrTheScalingFrame) {
    KtDArray<KpMarker*> markers, pairs;
    m.getResults(markers, pairs);
    // A single NaN target is enough to spoil the error sum and with it every value derived from
    // it.
    markers[4]->target.y = std::nan("");
    KaMotion motion;
    KaFrame pose(7, 43);
    for (int i = 0; i < 43; ++i)
        pose.setValueAt(i, static_cast<float>(truth[i]));
    motion.insertFrame(pose);
    KaFrame scaling(0, 5);
    // A recognisable value, so that an overwritten scaling frame shows up below.
    scaling.setValueAt(0, 0.25f);
    KtMessageMark mark = KtDefaultMessageList.mark();
    m.solve(motion, scaling, frameIds({7}));
    EXPECT_TRUE(KtDefaultMessageList.errorSince(mark));
    EXPECT_EQ(*motion.frame(7), pose);
    EXPECT_EQ(scaling.value(0), 0.25f);
}

TEST_F(ScaleSolveTest, AVariablePinnedByEqualHardLimitsKeepsItsValue) {
    KhapScaleManager pinned;
    Inputs in(s);
    KhScaleDefData::LimitOverride_t o;
    o.sysVarId = 2;
    // Equal lower and upper limits leave the variable no room, which takes it out of the search.
    o.lower = o.upper = KhScaleDefData::ScaleFloat(0.9f);
    in.scaleDef.limitOverrides.append(o);
    setUp(pinned, s, in);
    ASSERT_TRUE(pinned.hasScalingData());
    KtDArray<int> ids = KhapPinnedVariables(pinned.state()->variables);
    ASSERT_EQ(ids.count(), 1);
    EXPECT_EQ(ids[0], 2);
    // The targets still come from the true pose, which need not agree with the pinned value. For
    // that reason the error is only required to be finite, not small.
    measure(pinned, s.targets(pinned, truth, scale));
    KpDoubleVector x(pinned.state()->variables.count);
    for (int i = 0; i < 43; ++i)
        x[i] = truth[i];
    EXPECT_TRUE(std::isfinite(pinned.solveValues(x, true)));
    // The comparison is exact and goes through float, because the limit was given as a float: 0.9
    // written as a double is a slightly different number.
    EXPECT_EQ(x[1], static_cast<double>(0.9f));
}

TEST_F(ScaleSolveTest, WorldPointsOfTheScaledModelGoBackToUnscaledLocalPositions) {
    KaFrame pose(1, 43), scaling(0, 5);
    for (int i = 0; i < 43; ++i)
        pose.setValueAt(i, static_cast<float>(truth[i]));
    for (int k = 0; k < 5; ++k)
        scaling.setValueAt(k, scale[k]);
    // Positions every body for this pose and these scales. The predicted markers and the
    // conversion to world coordinates below read that state, so this has to come first.
    KhapEvaluateFrame(m, pose, &scaling);
    const KhBodyDefData& bd = s.body.bodyDef;
    // Marker 1 sits on the unscaled pelvis; marker 4 on the scaled spine, 8 on the chest.
    const KpPosVector& p1 = m.state()->markers.byId(1)->predicted;
    // On an unscaled body the marker's position in the definition is already its position in the
    // model, so converting it must land on the prediction.
    KtPoint w1 = KhapLocalToWorld(m, "Pelvis", bd.realMarkers[0]->position());
    EXPECT_NEAR(w1.x, p1.x, 1e-5);
    EXPECT_NEAR(w1.y, p1.y, 1e-5);
    EXPECT_NEAR(w1.z, p1.z, 1e-5);
    for (int id : {4, 8}) {
        const KpPosVector& p = m.state()->markers.byId(id)->predicted;
        KtPoint local;
        // The predicted positions contain the stretching. The call has to take out both the body's
        // placement and its scale to return to the numbers in the body definition.
        KhapMarkerUnscaledLocalPosition(
            m, local, id,
            KtPoint(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)),
            pose, &scaling);
        EXPECT_NEAR(local.x, bd.realMarkers[id - 1]->x, 1e-5) << id;
        EXPECT_NEAR(local.y, bd.realMarkers[id - 1]->y, 1e-5) << id;
        EXPECT_NEAR(local.z, bd.realMarkers[id - 1]->z, 1e-5) << id;
    }
    // Into the world and back into the body.
    KhapBodyVector v;
    v.bodyName = KtStr("Chest");
    KtPoint world = KhapRotateIntoWorld(m, pose, &scaling, "Chest", KtPoint(0.3f, -0.2f, 0.1f));
    v.in[0] = world.x;
    v.in[1] = world.y;
    v.in[2] = world.z;
    // Reads the vector from v.in and leaves the result in v.out. Only directions are turned, so no
    // translation or scale enters and the original vector comes back.
    KhapRotateIntoBody(m, pose, &scaling, v);
    EXPECT_NEAR(v.out[0], 0.3f, 1e-6);
    EXPECT_NEAR(v.out[1], -0.2f, 1e-6);
    EXPECT_NEAR(v.out[2], 0.1f, 1e-6);
    // This scaling definition has no temp 49, so the call reports false.
    EXPECT_FALSE(KhapTempUnscaledLocalPosition(m, world, 49, world, pose, &scaling));
    // The targets were made from the same pose and scales. What remains is rounding from storing
    // the frames as floats.
    EXPECT_NEAR(KhapEvaluateAt(m, KhapValuesFromFrame(m, pose, &scaling)), 0.0, 1e-9);
}

TEST_F(ScaleSolveTest, AGraphicScalingMovesTempsAndConstraintsAndBack) {
    KaGraphicScaling graphic;
    KhBodyDefData scaled;
    m.computeBodyScalings(scale.data(), 5, graphic, scaled);
    // A separate copy receives the temp and the constraint. The manager was set up without them,
    // so the calls below must work from the definition passed to them.
    KhScaleDefData def = s.scaleDef;
    def.temps.append(temp(49, "Head", 1));
    def.positionConstraints.append(positionConstraint("LThigh", "GLOBAL", 1));
    KtMessageList list;
    EXPECT_TRUE(KhapCheckGraphicScaling(m, def, graphic, &list));

    // Changes the definition in place: temp y becomes 0.2 * 1.12 = 0.224, and the constraint's
    // local y becomes 0.1 * 0.92 = 0.092.
    KhapApplyGraphicScaling(m, graphic, def);
    // The head scales along y by 1 + s1; the thigh along y by 1 + s2.
    EXPECT_NEAR(def.temps[0].y.evaluate(nullptr), 0.2f * (1 + scale[0]), 1e-6);
    EXPECT_NEAR(def.temps[0].x.evaluate(nullptr), 0.01f, 1e-6);
    EXPECT_NEAR(def.positionConstraints[0].localPosition.y, 0.1f * (1 + scale[1]), 1e-6);
    // Undoes the scaling for this one temp by its id. The constraint stays scaled.
    ASSERT_TRUE(KhapUnapplyGraphicScalingToTemp(m, graphic, def, 49));
    EXPECT_NEAR(def.temps[0].y.evaluate(nullptr), 0.2f, 1e-6);
    // No temp has number 50, so there is nothing to undo and the result is false.
    EXPECT_FALSE(KhapUnapplyGraphicScalingToTemp(m, graphic, def, 50));

    // A body name from a file is quoted as it stands, never taken as a format.
    def.temps[0].relativeBodyName = KtStr("%s%n");
    EXPECT_FALSE(KhapCheckGraphicScaling(m, def, graphic, &list));
    EXPECT_EQ(newestText(list),
              "The scaling definition refers to body %s%n, which is not in the probdef.\n");
    def.temps[0].relativeBodyName = KtStr("Head");
    // A graphic scaling without entries must fail the check, because the definition's bodies would
    // have no factors to apply.
    KaGraphicScaling empty;
    EXPECT_FALSE(KhapCheckGraphicScaling(m, def, empty, &list));
    EXPECT_EQ(newestText(list),
              "The problem definition refers to body Head which is not in the scaling.\n");
}

TEST_F(ScaleSolveTest, TheScaledBodiesFollowTheRecoveredFactors) {
    KpDoubleVector x(m.state()->variables.count);
    for (int i = 0; i < 43; ++i)
        x[i] = truth[i];
    m.solveValues(x, true);
    std::vector<float> found(5);
    // The scales are gathered in order and narrowed to float, the form computeBodyScalings takes;
    // their combined ids no longer matter to it.
    for (int k = 0; k < 5; ++k)
        found[k] = static_cast<float>(x[m.data()->scaleVarSysVarIds[k] - 1]);

    KaGraphicScaling graphic;
    KhBodyDefData scaled;
    m.computeBodyScalings(found.data(), 5, graphic, scaled);
    const KhProbDefData& pd = s.body.probDef;
    struct Expect {
        const char* body;
        // Counts from 1, so the value used is found[variable - 1].
        int variable; // 0 for none
        int direction;
    };
    for (const Expect& e : {Expect{"Pelvis", 0, 0}, Expect{"LThigh", 2, 1}, Expect{"LShin", 2, 1},
                            Expect{"Head", 1, 1}, Expect{"RUpperArm", 5, 0}}) {
        // Graphic scalings are keyed by the body's graphics id and not by its name.
        int id = pd.findBodyMap(e.body)->graphicsId;
        ASSERT_TRUE(graphic.hasBodyScaling(id)) << e.body;
        const KaBodyScaling& b = *graphic.bodyScaling(id);
        float expected[3] = {1, 1, 1};
        // Only the one direction is stretched; the other two must stay exactly 1.
        if (e.variable)
            expected[e.direction] = 1 + found[e.variable - 1];
        EXPECT_FLOAT_EQ(b.scale.x, expected[0]) << e.body;
        EXPECT_FLOAT_EQ(b.scale.y, expected[1]) << e.body;
        EXPECT_FLOAT_EQ(b.scale.z, expected[2]) << e.body;
        // The correction has to equal the base translation of the scaled body definition, so that
        // the drawn model and the solved one place the body alike.
        KtPoint t = scaled.findBody(e.body)->base.translation();
        EXPECT_EQ(b.otoCorrection.x, t.x) << e.body;
        EXPECT_EQ(b.otoCorrection.y, t.y) << e.body;
    }
    // The shin hangs from the scaled thigh; a thigh marker stretches along the thigh.
    EXPECT_NEAR(scaled.findBody("LShin")->base.translation().y, -0.42f * (1 + found[1]), 1e-6);
    // Zero doubles as "not found yet". This works because the marker at index 0 is on the pelvis
    // and can never be the one searched for.
    int thighMarker = 0;
    for (int i = 0; i < pd.realMarkers.count() && !thighMarker; ++i)
        if (pd.realMarkers[i]->body == "LThigh")
            thighMarker = i;
    EXPECT_NEAR(scaled.realMarkers[thighMarker]->y,
                s.body.bodyDef.realMarkers[thighMarker]->y * (1 + found[1]), 1e-6);
    EXPECT_EQ(scaled.realMarkers[thighMarker]->x, s.body.bodyDef.realMarkers[thighMarker]->x);

    // A body scaling added twice is refused with its message; the first stays.
    KtMessageMark mark = KtDefaultMessageList.mark();
    // The same graphic object is passed again and already holds these bodies, which provokes the
    // refusal.
    m.computeBodyScalings(found.data(), 5, graphic, scaled);
    EXPECT_TRUE(KtDefaultMessageList.errorSince(mark));

    // Values that are not finite numbers are not written into the bodies.
    KaGraphicScaling untouched;
    KhBodyDefData kept = scaled;
    // One NaN among the five values must be enough to refuse the whole set, so neither output may
    // change even for bodies that use the other four.
    found[0] = std::nanf("");
    m.computeBodyScalings(found.data(), 5, untouched, kept);
    EXPECT_TRUE(KtDefaultMessageList.errorSince(mark));
    EXPECT_EQ(kept, scaled);
    EXPECT_EQ(untouched.slotCount(), 0);
}

TEST_F(ScaleSolveTest, TheMarkerErrorReportListsWeightedMarkers) {
    KpDoubleVector x(m.state()->variables.count);
    for (int i = 0; i < 43; ++i)
        x[i] = truth[i];
    for (int k = 0; k < 5; ++k)
        x[m.data()->scaleVarSysVarIds[k] - 1] = scale[k];
    // The report prints predicted positions, and this evaluation is what fills them in.
    KpMeanSquareError(m.state()->root, x, m.state()->variables, nullptr, 0, 0);
    // Index 1 is marker 2. The report must skip it, going from marker 1 straight to marker 3.
    m.state()->markers[1]->weight = 0;
    testing::internal::CaptureStderr();
    m.printMarkerErrors();
    std::string out = testing::internal::GetCapturedStderr();
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Real Marker errors (predicted & actual):");
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("1: ", 0), 0u) << line;
    // Two tabs divide the line into three columns.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
    std::getline(lines, line);
    EXPECT_EQ(line, "  attached to Default/Pelvis");
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("3: ", 0), 0u) << "marker 2 has weight 0: " << line;
    EXPECT_NE(out.find("\nArtificial Marker errors (predicted1 & predicted2):\n"),
              std::string::npos);
    // The heading is 51 characters and its line break one more, 52 in all. As the subject has no
    // artificial pairs, nothing may follow it.
    EXPECT_EQ(out.substr(out.size() - 52), "Artificial Marker errors (predicted1 & predicted2):\n");
}

} // namespace
