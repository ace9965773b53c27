// The scale definition records: measured-constant numbers, copy and equality, emptiness,
// measured validation, real-marker weights, mapping helpers and the default pose.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "probdata/KhMeasuredData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/tests/KhPDDTestUtil.h"

namespace {

// Checks the value records of a scaling definition by building small ones in memory and comparing
// exact results and message texts. Numbers come first, since limits, mappings and weights are
// built from them; later tests put them into whole definitions that are validated, copied,
// compared and queried. Failed checks do not throw but leave texts in a message list shared
// between tests, so a test takes the texts after the calls it is judging. Measured constants are
// passed in separately from the definition, which refers to them by id.
typedef KhScaleDefData::ScaleFloat SF;
typedef std::vector<std::string> Texts;

// Ids count from 1 in the order given: with {5, 7.5}, id 1 is 5 and id 2 is 7.5. Id 0 in a number
// means that it refers to no constant.
KhMeasuredData measured(std::initializer_list<float> values) {
    KhMeasuredData m;
    for (float v : values)
        m.append(v);
    return m;
}

// Clears the shared message list on both sides of a test, so that texts left by earlier code
// cannot enter a comparison and none are passed on to later tests.
class ScaleDefDataTest : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(ScaleDefDataTest, NumbersEvaluateAndInvert) {
    // The three arguments of a number are value, offset and measured id. With an id and a non-zero
    // value the result is constant / value - 1, so 5 / 2 - 1 = 1.5 in the last case; with a zero
    // value it is constant + offset, so 5 + 0.25 = 5.25.
    KhMeasuredData m = measured({5.0f, 7.5f});
    struct Case {
        SF number;
        float value;
        float constantPart;
    } cases[] = {
        {SF(4, 9, 0), 4.0f, 4.0f},       // plain: the offset is not used
        {SF(0, 0, 2), 7.5f, 0.0f},       // the constant itself
        {SF(0, 0.25f, 1), 5.25f, 0.25f}, // plus an offset
        {SF(2.5f, 0, 2), 2.0f, 0.0f},    // 7.5 / 2.5 - 1
        {SF(2, 0.25f, 1), 1.5f, 0.0f},   // a scale factor wins over the offset
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.number.evaluate(&m), c.value);
        EXPECT_EQ(c.number.constantPart(), c.constantPart);
        SF n = c.number;
        // Setting works backwards from the wanted result and keeps the measured id, so the number
        // still follows its constant afterwards.
        n.setValue(&m, 3.0f);
        EXPECT_FLOAT_EQ(n.evaluate(&m), 3.0f);
        EXPECT_EQ(n.measuredId, c.number.measuredId);
    }
    // Solving 7.5 / value - 1 = 3 gives value = 7.5 / 4 = 1.875. The offset plays no part in this
    // form and must come through untouched.
    SF factor(2.5f, 0.75f, 2);
    factor.setValue(&m, 3.0f);
    EXPECT_FLOAT_EQ(factor.value, 1.875f);
    EXPECT_EQ(factor.offset, 0.75f);
    // A number without a measured id needs no measured data, so null is accepted here.
    EXPECT_EQ(SF(4).evaluate(nullptr), 4.0f);
}

TEST_F(ScaleDefDataTest, MeasuredReferencesAreChecked) {
    KhMeasuredData two = measured({1, 2});
    EXPECT_TRUE(SF(1).checkMeasured(nullptr));
    EXPECT_TRUE(SF(1, 0, 2).checkMeasured(&two));
    EXPECT_FALSE(SF(1, 0, 3).checkMeasured(&two));
    EXPECT_FALSE(SF(1, 0, 1).checkMeasured(nullptr));
    // The later message comes first: the check against null data runs last, yet its text heads the
    // list.
    EXPECT_EQ(takeMessages(),
              Texts({"No measured data has been specified, but the scaling definition references "
                     "measured constants.",
                     "Invalid measured id 3.  There are only 2 measured constants in the measured "
                     "data."}));
}

// The offset decides the form: a non-zero one prints as a sum, otherwise the value follows the id,
// even when it is 0 as in "[m4 0]".
TEST_F(ScaleDefDataTest, ShortPrintedForm) {
    struct Case {
        SF number;
        const char* text;
    } cases[] = {
        {SF(1.5f), "1.5"},
        {SF(0, 0.5f, 2), "[m2 + 0.5]"},
        {SF(1.5f, 0, 3), "[m3 1.5]"},
        {SF(0, 0, 4), "[m4 0]"},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        c.number.printOn(os);
        EXPECT_EQ(os.str(), c.text);
    }
    // Numbers are written with the format flags and precision of the target stream, so 0.5 becomes
    // 0.50 here.
    std::ostringstream fixed;
    fixed.setf(std::ios::fixed);
    fixed.precision(2);
    fixed << SF(0, 0.5f, 2);
    EXPECT_EQ(fixed.str(), "[m2 + 0.50]");
}

TEST_F(ScaleDefDataTest, ValidateMeasuredStopsAtTheFirstProblem) {
    KhMeasuredData m = measured({1, 2});
    KhScaleDefData def;
    // Lower is constant 2, which is 2, and upper is a plain 2. Equal limits are valid; only a
    // lower limit above the upper one is refused.
    KhScaleDefData::LimitOverride_t equal;
    equal.sysVarId = 4;
    equal.lower = SF(0, 0, 2);
    equal.upper = SF(2);
    def.limitOverrides.append(equal);
    KhScaleDefData::ScaleVar reversed; // lower above upper: only its references count
    reversed.name = "v";
    reversed.lower = SF(5);
    reversed.upper = SF(1);
    def.scalingVars.append(reversed);
    def.validateMeasured(&m);
    EXPECT_EQ(takeMessages(), Texts());

    KhScaleDefData::BodyParams_t body;
    body.scalings[1].code = -2;
    body.scalings[1].constant = SF(1);
    // Id 9 lies beyond the two constants, and it sits in a term of a combination, so validation
    // has to go down into the terms to find it.
    body.scalings[1].appendTerm(1, SF(1, 0, 9));
    def.bodyScalings.append(body);
    def.validateMeasured(&m);
    EXPECT_EQ(takeMessages(), Texts({"Invalid measured id 9.  There are only 2 measured constants "
                                     "in the measured data."}));

    // Lower is now 2 + 0.5 = 2.5, above the upper limit of 2. The bad id 9 is still in the body
    // scaling, but limit overrides are checked earlier and the first problem ends the validation,
    // so one message is expected.
    def.limitOverrides[0].lower = SF(0, 0.5f, 2);
    def.validateMeasured(&m);
    EXPECT_EQ(takeMessages(), Texts({"Invalid limits for variable 4."}));
}

// Markers 1 to realCount start with the default weight and overrides then replace it. Marker 7
// lies outside that range and still gets an entry from its override.
TEST_F(ScaleDefDataTest, RealWeightsCoverTheRealsAndEveryOverride) {
    KhScaleDefData def;
    def.realCount = 3;
    def.defaultRealWeight = 1;
    def.addRealWeightOverride(2, 0.5f);
    KhScaleDefData::RealWeightOverride_t outside;
    outside.markerId = 7;
    outside.weight = 4;
    def.realWeightOverrides.append(outside);
    std::map<int, float> expected = {{1, 1}, {2, 0.5f}, {3, 1}, {7, 4}};
    EXPECT_EQ(def.realWeights(), expected);
}

// Without temps both predicates hold. With five reals the first temp has to be 6; the gap between
// 7 and 9 breaks only the consecutive numbering, while lowering realCount to 4 moves the expected
// start to 5.
TEST_F(ScaleDefDataTest, TempNumberingPredicates) {
    KhScaleDefData def;
    def.realCount = 5;
    EXPECT_TRUE(def.tempsStartAfterReals());
    EXPECT_TRUE(def.tempIdsConsecutive());
    KhScaleDefData::TempData_t t;
    for (int id : {6, 7, 9}) {
        t.id = id;
        def.temps.append(t);
    }
    EXPECT_TRUE(def.tempsStartAfterReals());
    EXPECT_FALSE(def.tempIdsConsecutive());
    def.realCount = 4;
    EXPECT_FALSE(def.tempsStartAfterReals());
}

// A definition with something in every member.
KhScaleDefData fullDefinition() {
    KhScaleDefData def;
    def.realCount = 4;
    def.defaultRealWeight = 1;
    def.addRealWeightOverride(1, 2);
    KhScaleDefData::ArtificialWeightOverride_t a;
    a.markerId = 5;
    a.otherMarkerId = 6;
    def.artificialWeightOverrides.append(a);
    def.limitOverrides.append(KhScaleDefData::LimitOverride_t());
    def.addGuideOverride(KhScaleDefData::SysVarGuideOverride());
    KhScaleDefData::ScaleVar v;
    v.name = "v";
    def.scalingVars.append(v);
    KhScaleDefData::BodyParams_t b;
    b.bodyName = "thigh";
    b.scalings[0].code = -2;
    b.scalings[0].appendTerm(1, SF(2));
    def.bodyScalings.append(b);
    def.temps.append(KhScaleDefData::TempData_t());
    def.globalConstraints.append(KhScaleDefData::GlobalConst_t());
    def.positionConstraints.append(KhScaleDefData::PositionConst_t());
    auto* pose = new KhScaleDefData::Pose_t;
    pose->name = "T";
    pose->positionConstraints.append(KhScaleDefData::PositionConst_t());
    def.poses.append(pose);
    // Poses are held by pointer and an entry may be null, so copying and comparing have to cope
    // with one.
    def.poses.append(nullptr);
    return def;
}

TEST_F(ScaleDefDataTest, CopiesAreDeepAndEqual) {
    KhScaleDefData def = fullDefinition();
    KhScaleDefData copy;
    copy = def;
    EXPECT_TRUE(copy == def);
    ASSERT_EQ(copy.poses.count(), 2);
    EXPECT_EQ(copy.poses[1], nullptr);
    EXPECT_NE(copy.poses[0], def.poses[0]);
    // The alias makes the next assignment one from the object to itself. An operator that
    // discarded its own poses before copying would lose its source here.
    auto& same = copy;
    copy = same; // self-assignment changes nothing
    EXPECT_TRUE(copy == def);
    // A change through the copy's pose pointer must not reach the original, which a copy of the
    // bare pointers would allow.
    copy.poses[0]->name = "U";
    EXPECT_EQ(def.poses[0]->name, "T");
    EXPECT_FALSE(copy == def);
}

// Each change makes an otherwise equal copy unequal.
TEST_F(ScaleDefDataTest, EqualityLooksAtEveryMember) {
    const KhScaleDefData base = fullDefinition();
    void (*changes[])(KhScaleDefData&) = {
        [](KhScaleDefData& d) { d.realWeightOverrides[0].weight = 3; },
        [](KhScaleDefData& d) { d.artificialWeightOverrides[0].otherMarkerId = 7; },
        [](KhScaleDefData& d) { d.limitOverrides[0].upper.measuredId = 1; },
        [](KhScaleDefData& d) { d.guideOverrides[0].weight = 1; },
        [](KhScaleDefData& d) { d.scalingVars[0].description = "d"; },
        [](KhScaleDefData& d) { d.bodyScalings[0].thirdAxis.z = 1; },
        [](KhScaleDefData& d) {
            // Terms are stored through a base type, so the cast is needed to reach the factor. It
            // is valid because appendTerm made this term in fullDefinition.
            static_cast<KhScaleDefData::MappingTerm*>(d.bodyScalings[0].scalings[0].terms[0])
                ->factor.offset = 1;
        },
        [](KhScaleDefData& d) { d.temps[0].relativeBodyName = "x"; },
        [](KhScaleDefData& d) { d.globalConstraints[0].global.y = 1; },
        [](KhScaleDefData& d) { d.positionConstraints[0].baseRotation(0, 1) = 0.5f; },
        [](KhScaleDefData& d) { d.positionConstraints[0].transformOrder[0] = 2; },
        [](KhScaleDefData& d) { d.poses[0]->positionConstraints[0].weight = 2; },
        [](KhScaleDefData& d) { d.poses[1] = new KhScaleDefData::Pose_t; },
        [](KhScaleDefData& d) { d.realCount = 5; },
        [](KhScaleDefData& d) { d.defaultRealWeight = std::numeric_limits<float>::quiet_NaN(); },
    };
    for (size_t i = 0; i < sizeof changes / sizeof changes[0]; ++i) {
        SCOPED_TRACE(i);
        // Starting again from base keeps the changes apart; otherwise an earlier difference would
        // hide a member that the comparison leaves out.
        KhScaleDefData changed = base;
        changes[i](changed);
        EXPECT_FALSE(changed == base);
    }
    // Constants of non-negative codes do not take part.
    KhScaleDefData same = base;
    same.positionConstraints[0].mappings[0].constant = SF(9);
    EXPECT_TRUE(same == base);
}

TEST_F(ScaleDefDataTest, EmptinessCountsGuideOverridesAndPositionConstraints) {
    KhScaleDefData def;
    EXPECT_TRUE(def.isEmpty());
    def.addGuideOverride(KhScaleDefData::SysVarGuideOverride());
    EXPECT_FALSE(def.isEmpty());
    KhScaleDefData positions;
    positions.positionConstraints.append(KhScaleDefData::PositionConst_t());
    EXPECT_FALSE(positions.isEmpty());
    KhScaleDefData weight;
    // NaN compares unequal to every number, itself included, so it counts as a weight that has
    // been set.
    weight.defaultRealWeight = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(weight.isEmpty());
}

TEST_F(ScaleDefDataTest, DisplayNames) {
    KhScaleDefData::ScaleVar v;
    v.name = "len";
    EXPECT_EQ(v.displayName(), "Scale Var len");
    // An empty description differs from one never set: it is shown as it is, and the fallback
    // built from the name is not used.
    v.description = "";
    EXPECT_EQ(v.displayName(), "");
    v.description = "Leg length";
    EXPECT_EQ(v.displayName(), "Leg length");
}

// Variable numbers above the dropped one move down by one to close the gap, and lower ones stay.
TEST_F(ScaleDefDataTest, DroppingAVariableRenumbersReferencesAboveIt) {
    KhScaleDefData::Mapping single;
    single.code = 3;
    single.dropVar(2);
    EXPECT_EQ(single.code, 2);
    single.dropVar(2); // a reference to the dropped variable stays
    EXPECT_EQ(single.code, 2);

    KhScaleDefData::Mapping combination;
    // A negative code marks a combination, whose variables stand in its terms. The code is not a
    // variable number, so usesVar(3) is false and dropVar leaves -3 alone; of the terms, 1 stays
    // and 4 becomes 3.
    combination.code = -3;
    combination.appendTerm(1, SF(1));
    combination.appendTerm(4, SF(1));
    EXPECT_TRUE(combination.usesVar(4));
    EXPECT_FALSE(combination.usesVar(3));
    combination.dropVar(2);
    EXPECT_EQ(combination.code, -3);
    EXPECT_EQ(static_cast<KhScaleDefData::MappingTerm*>(combination.terms[0])->sysVar, 1);
    EXPECT_EQ(static_cast<KhScaleDefData::MappingTerm*>(combination.terms[1])->sysVar, 3);
}

TEST_F(ScaleDefDataTest, ADefinitionWithoutPosesHasTheDefaultPose) {
    KhScaleDefData def;
    ASSERT_EQ(def.effectivePoses().count(), 1);
    const KhScaleDefData::Pose_t* pose = def.effectivePoses()[0];
    // The pointer is compared, not the content: the default pose is one shared object, not a fresh
    // one for each definition.
    EXPECT_EQ(pose, &KhScaleDefData::defaultPose());
    EXPECT_EQ(pose->name, "Default");
    EXPECT_EQ(pose->limitOverrides.count(), 0);
    def.poses.append(new KhScaleDefData::Pose_t);
    // Once the definition has a pose of its own, its own list is returned by reference, without
    // the default pose added.
    EXPECT_EQ(&def.effectivePoses(), &def.poses);
}

} // namespace
