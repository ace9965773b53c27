// Labels of body transforms and of combination terms, for system and scaling variables.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "editor/ProbSpecModel.h"
#include "editor/TransformLabels.h"
#include "model/KaTransform.h"
#include "toolkit/testsupport/MessageTestSupport.h"

using testsupport::str;

namespace {

// A row of the table: make returns a new transform for the test to delete, and scaling chooses
// whether its variable number is looked up among the scaling variables or the system variables.
struct LabelCase {
    const char* name;
    std::function<KaUnlockedTransform*()> make;
    bool scaling;
    const char* label;
};

// Failures name the case, not its bytes.
void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.name;
}

class TransformLabel : public ::testing::TestWithParam<LabelCase> {
protected:
    void SetUp() override {
        model.sysVars.ensure(3);
        model.sysVars[3].description = "Knee flexion";
        // Entry 12 exists but is given no description, which is what tells it from 7, a number
        // that labels as new.
        model.sysVars.ensure(12);
        KhScaleDefData::ScaleVar a;
        a.name = "len";
        a.description = "Leg length";
        KhScaleDefData::ScaleVar b;
        b.name = "w";
        // The append order gives the numbers: "len" becomes scaling variable 1 and "w" becomes 2,
        // so 3 is past the end.
        model.scaleDef().scalingVars.append(a);
        model.scaleDef().scalingVars.append(b);
    }
    ProbSpecModel model;
};

TEST_P(TransformLabel, NamesTheTransformAndItsVariable) {
    std::unique_ptr<KaUnlockedTransform> t(GetParam().make());
    EXPECT_EQ(str(FormatTransformLabel(t.get(), &model, GetParam().scaling)), GetParam().label);
}

const KtArray<int> noIds;
const KtArray<float> noCoefficients;

// The first constructor argument is the axis, 0 to 2 for x to z, and the second of the plain
// transforms is the variable's number. A system variable's number is padded to three characters,
// and a combination shows neither number nor value.
const LabelCase labelCases[] = {
    {"RotationOfAVariableInUse", [] { return new KaRotation(0, 3); }, false,
     "rx: [  3 \"Knee flexion\"] "},
    {"VariableNotInUseIsNew", [] { return new KaRotation(0, 7); }, false, "rx: [ New ] "},
    {"VariableBeyondTheTableIsNew", [] { return new KaTranslation(2, 99); }, false,
     "tz: [ New ] "},
    {"NullDescriptionIsEmptyInQuotes", [] { return new KaTranslation(1, 12); }, false,
     "ty: [ 12 \"\"] "},
    {"CombinationTranslationOnY",
     [] { return new KaCombTranslation(1, noCoefficients, noIds, 0.5f); }, false,
     "YT: Combination"},
    {"CombinationRotationOnZ", [] { return new KaCombRotation(2, noCoefficients, noIds, 0); },
     true, "ZR: Combination"},
    {"ScalingVariableWithDescription", [] { return new KaTranslation(0, 1); }, true,
     "tx: [len \"Leg length\"] "},
    {"ScalingVariableWithoutDescription", [] { return new KaTranslation(0, 2); }, true,
     "tx: [w ] "},
    {"ScalingVariableBeyondTheCountIsNew", [] { return new KaTranslation(0, 3); }, true,
     "tx: [ New ] "},
};

INSTANTIATE_TEST_SUITE_P(Cases, TransformLabel, ::testing::ValuesIn(labelCases),
                         [](const ::testing::TestParamInfo<LabelCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TermLabel, PercentagePaddedThenNameAndDecoration) {
    // 0.5 becomes "50%", filled with blanks to six characters, so that the brackets line up. The
    // flag puts the description in parentheses when true and in quotes when false.
    EXPECT_EQ(str(FormatCombinationTermLabel("len", "Leg length", true, 0.5f)),
              "50%    [ len (Leg length) ]");
    EXPECT_EQ(str(FormatCombinationTermLabel("New", nullptr, true, 1.0f)), "100%   [ New ]");
    EXPECT_EQ(str(FormatCombinationTermLabel("x", "d", false, -0.125f)), "-12.5% [ x \"d\" ]");
    // A percentage wider than six is kept whole.
    EXPECT_EQ(str(FormatCombinationTermLabel("x", nullptr, true, 123.456f)), "12345.6% [ x ]");
    // A null description still prints its quotes here, while the general form above leaves the
    // decoration out.
    EXPECT_EQ(str(FormatSysVarTermLabel(3, "Knee", 0.5f)), "50%    [   3 \"Knee\" ]");
    EXPECT_EQ(str(FormatSysVarTermLabel(7, nullptr, 2.0f)), "200%   [   7 \"\" ]");
}

} // namespace
