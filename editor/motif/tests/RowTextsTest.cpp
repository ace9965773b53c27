// The row texts of every row kind, read from one small problem specification built through the
// model's operations: padding and cutting to the measured widths, empty descriptions,
// unbounded limits, measured constants, single-precision degree conversions, and the rows of
// variables, markers and scaling variables that the model no longer has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/MarkerTexts.h"
#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifConstraintItems.h"
#include "editor/motif/MotifPoseItems.h"
#include "editor/SysVarRowText.h"
#include "toolkit/testsupport/LocaleTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "RowFixtures.h"
#include "RowRecords.h"

using testsupport::str;
using namespace rowtest;

namespace {

class RowTexts : public ::testing::Test {
protected:
    // The order of these three members matters: the model reference is bound to the fixture, and
    // the records take the address of that model. Each test gets a new object of this class, so
    // changes to the model do not reach the next test.
    RowModel fixture;
    ProbSpecModel& model = fixture.model;
    Records records{&model};
};

// ---- Shared texts ----

TEST(ScaleNumberText, MeasuredBoundedAndUnbounded) {
    // The flag tells which side of a range the number stands for. In these cases it matters for
    // unbounded values: the negative one reads "-inf" as a lower limit, the positive one "+inf" as
    // an upper limit.
    struct Case {
        SF number;
        bool upper;
        std::string text;
    } cases[] = {
        {SF(1.5f, 0, 3), false, "[m3 1.5]"},
        {SF(-KhScaleDefData::kUnbounded), false, "-inf"},
        {SF(KhScaleDefData::kUnbounded), true, "+inf"},
        {SF(0.25f), false, " 0.25"},
        {SF(-123.456f), true, "-123.46"},
        // The other side's unbounded value is an ordinary number.
        {SF(KhScaleDefData::kUnbounded), false, str(RowFormat("%5.2f", double(KhScaleDefData::kUnbounded)))},
        {SF(2, 0.5f, 1), true, "[m1 2]"},
    };
    // The expected text is also the failure message, which tells the cases apart.
    for (const Case& c : cases)
        EXPECT_EQ(str(FormatScaleFloat(c.number, c.upper)), c.text) << c.text;
}

// Variable numbers count from 1, so number 1 is scalingVars[0] and number 3 is past the two
// variables of the fixture.
TEST_F(RowTexts, ScalingVariableNameColumnsShareOneWidth) {
    // Names padded to 6 ("length"), descriptions to 10 ("Leg length").
    EXPECT_EQ(str(FormatScaleVarColumn(model, 1)), "length (Leg length)");
    // The 3 stands for the blank and the two parentheses around a description. A variable without
    // one gets blanks in their place, 6 + 3 + 10 = 19 characters, as long as "length (Leg
    // length)".
    EXPECT_EQ(str(FormatScaleVarColumn(model, 2)), "w     " + std::string(3 + 10, ' '));
    // A number beyond the variables (removed before a rebuild) is the blank column.
    EXPECT_EQ(str(FormatScaleVarColumn(model, 3)), std::string(6 + 3 + 10, ' '));
    // This was the only description, so the longest is now empty and the whole description part
    // disappears, parentheses included. Names are still padded to the 6 characters of "length".
    model.scaleDef().scalingVars[0].description = KtStr();
    EXPECT_EQ(str(FormatScaleVarColumn(model, 1)), "length");
    EXPECT_EQ(str(FormatScaleVarColumn(model, 2)), "w     ");
}

// ---- Bodies and markers ----

TEST_F(RowTexts, BodyRowsPadBothNamesToTheLongest) {
    // The longest name of either kind is the root's "ReferenceSystemZero" (19).
    const std::string blank19(19, ' ');
    // Of these three bodies only the pelvis has a second name. The colon appears with it; the
    // other two rows have a blank instead of the colon and 19 blanks for the name, so the numbers
    // in parentheses stay aligned.
    Owned<MotifBodyItem> root(records.bodyRow(fixture.body(0)));
    Owned<MotifBodyItem> pelvis(records.bodyRow(fixture.body(1)));
    Owned<MotifBodyItem> outside(records.bodyRow(fixture.body(3)));
    EXPECT_EQ(textOf(root.row), pad("ReferenceSystemZero", 21) + "   " + blank19 + "  (0)");
    EXPECT_EQ(textOf(pelvis.row), pad("Pelvis", 21) + ":  " + pad("Hips", 19) + "  (1)");
    EXPECT_EQ(textOf(outside.row), pad("RightThigh", 21) + "   " + blank19 + "  (3)");
}

TEST_F(RowTexts, MarkerRowsShowTheirColumns) {
    // The marker group is the first child of a body row, hence childAt(0) throughout this test.
    Owned<MotifBodyItem> root(records.bodyRow(fixture.body(0)));
    Owned<MotifBodyItem> pelvis(records.bodyRow(fixture.body(1)));
    Owned<MotifBodyItem> shin(records.bodyRow(fixture.body(4)));
    // The root groups the temporary marker on the root and the global artificial marker, in
    // the model's marker order.
    EXPECT_EQ(childTexts(root->childAt(0)), (std::vector<std::string>{"Temp  <4>      ",
                                                                       "Artfl <9>      "}));
    EXPECT_EQ(textOf(root->childAt(0)), "Markers: 2");
    EXPECT_EQ(childTexts(pelvis->childAt(0)), std::vector<std::string>{"Real  <7>      "});
    // A body without markers still has its group row, with a count of 0.
    EXPECT_EQ(textOf(shin->childAt(0)), "Markers: 0");
    // A flat marker row stands alone on the stack, so it needs no Owned; its text has to be the
    // very one the shared formatter gives.
    MotifMarkerItemGroup flat(fixture.real, &records.marker);
    EXPECT_EQ(textOf(&flat), str(FormatMarkerRow(*fixture.real, model)));
}

// ---- Mappings and transforms ----

TEST_F(RowTexts, MappingAndTransformRows) {
    // The count in the title equals the number of child rows. Variable numbers are right-aligned
    // to three characters inside the brackets.
    Owned<MotifMappingGroupItem> pelvis(
        records.mapping.newRow(fixture.body(1), &records.tf, &records.linComb, &records.term,
                               &records.constant));
    EXPECT_EQ(textOf(pelvis.row), "Mapping: 2");
    EXPECT_EQ(childTexts(pelvis.row), (std::vector<std::string>{"tx: [  1 \"Pelvis tx\"] ",
                                                                 "rx: [  2 \"Pelvis rx\"] "}));

    Owned<MotifMappingGroupItem> thigh(records.mapping.newRow(
        fixture.body(2), &records.tf, &records.linComb, &records.term, &records.constant));
    // Two combinations and the translation of id -1; the "Mapping" list counts ids above 0.
    EXPECT_EQ(textOf(thigh.row), "Mapping: 3");
    EXPECT_EQ(childTexts(thigh.row),
              (std::vector<std::string>{"YR: Combination", "XT: Combination", "ty: [ New ] "}));
    // Factors are shown as percentages, so -2 reads "-200%". The constant follows the terms; for a
    // rotation it is kept in radians and shown in degrees.
    EXPECT_EQ(childTexts(thigh->childAt(0)),
              (std::vector<std::string>{"50%    [   3 \"Thigh ry\" ]",
                                        "-200%  [   1 \"Pelvis tx\" ]",
                                        "Offset: " + str(RowFormat("%g", double(0.25f * 57.295776f))) +
                                            " Degrees"}));
    // Pins the computed expectation above to a literal: 0.25 times 57.295776 is about 14.32394,
    // which %g shortens to six digits.
    EXPECT_EQ(str(RowFormat("%g", double(0.25f * 57.295776f))), "14.3239");
    // A combination without terms still has its constant, shown unconverted for a translation.
    EXPECT_EQ(childTexts(thigh->childAt(1)), std::vector<std::string>{"Offset: 1.5"});

    // The row of the "Mapping" list names its body and says 2 where the row above says 3, because
    // the new translation with id -1 is not counted.
    Owned<MotifMappingGroupItem> listRow(records.mapping.newMappingRow(
        fixture.body(2), &records.tf, &records.linComb, &records.term, &records.constant));
    EXPECT_EQ(textOf(listRow.row), "LeftThigh Mapping: 2");

    // Flat rows put the body's name in front of the transform. They use the short name, "Hips" or
    // "LThigh", while the "Mapping" list above uses "LeftThigh" for body 2.
    KaUnlockedTransform* tx = model.unlockedBodyMap(fixture.body(1))->simpleTranslationX();
    MotifTFItemGroup flat(fixture.body(1), tx, &records.tf);
    EXPECT_EQ(textOf(&flat), "Hips tx: [  1 \"Pelvis tx\"] ");
    MotifTFLinCombItemGroup flatComb(fixture.body(2), model.unlockedBodyMap(fixture.body(2))->find(3, 1),
                                     &records.linComb);
    EXPECT_EQ(textOf(&flatComb), "LThigh YR: Combination");
}

TEST_F(RowTexts, ConstantRowKeepsTheOffsetItWasBuiltWith) {
    KaUnlockedTransform* ry = model.unlockedBodyMap(fixture.body(2))->find(3, 1);
    // The row is given 0.5 although the model holds 0.25, which shows that its text comes from the
    // constructor's argument: 0.5 radians are 28.6479 degrees.
    MotifTFConstItem row(fixture.body(2), ry, &records.constant, 0.5f);
    EXPECT_EQ(textOf(&row), "Offset: 28.6479 Degrees");
    // The setter writes radians straight into the model's combination but leaves the row's text as
    // it was. Showing the new value, 57.2958 degrees, takes a new row.
    row.setOffset(1.0f);
    EXPECT_EQ(ry->sysVarComb()->constant(), 1.0f);
    EXPECT_EQ(textOf(&row), "Offset: 28.6479 Degrees");
    EXPECT_TRUE(row.isRotation());
    EXPECT_FALSE(row.isTranslation());
}

TEST_F(RowTexts, TermRowsEditTheirTermOfTheModel) {
    KaUnlockedTransform* ry = model.unlockedBodyMap(fixture.body(2))->find(3, 1);
    // Term indices count from 0, so this is the second term, the one shown as "-200%" in the
    // mapping test.
    MotifTFCombSingleItem second(fixture.body(2), ry, 1, &records.term);
    EXPECT_EQ(second.sysVarId(), 1);
    EXPECT_EQ(second.factor(), -2.0f);
    // Both setters write through to the combination in the model. The checks that follow also read
    // term 0, which must keep its variable 3.
    second.setFactor(0.75f);
    second.setSysVarId(5);
    EXPECT_EQ(ry->sysVarComb()->termId(1), 5);
    EXPECT_EQ(ry->sysVarComb()->termCoefficient(1), 0.75f);
    EXPECT_EQ(ry->sysVarComb()->termId(0), 3);
    // Unlike the constant row, a term row shows the edited values at once. Variable 5 has an empty
    // description, so the quotes stay empty.
    EXPECT_EQ(textOf(&second), "75%    [   5 \"\" ]");
    // A term index the combination no longer has reads as nothing and writes nothing.
    MotifTFCombSingleItem gone(fixture.body(2), ry, 7, &records.term);
    gone.setFactor(3);
    EXPECT_EQ(gone.factor(), 0.0f);
    // Writing through index 7 must not add terms to the combination either.
    EXPECT_EQ(ry->sysVarComb()->numTerms(), 2);
}

// ---- System variables and limit overrides ----

TEST_F(RowTexts, SystemVariableRowIsTheListLine) {
    // The number is left-aligned in four characters after two blanks. The unbounded upper limit at
    // the end is left blank here, whereas the limit override rows write "+inf".
    MotifSVItem row(1, &records.sv);
    // Width 9 ("Pelvis tx"); the global override's lower limit -1, upper unbounded.
    EXPECT_EQ(textOf(&row), std::string("  1   ") + " " + "\"Pelvis tx\"" + "  " +
                                "-5.00   5.00W" + "  " + "        0.50" + "  " + "-1.00" + std::string(8, ' '));
    // A number past the variables still gives a row. The test compares just the number column.
    MotifSVItem beyond(40, &records.sv);
    EXPECT_EQ(textOf(&beyond).substr(0, 6), "  40  ");
}

TEST_F(RowTexts, LimitOverrideRowsOfEveryVariableInUse) {
    // The group takes its overrides from the model behind its record; the pose group further down
    // is handed its pose instead.
    Owned<MotifSVLimitOverrideGroupItem> global(records.limitGroup.newRow(&records.limit));
    EXPECT_EQ(textOf(global.row), "System Variable Limit Overrides");
    // The text of a row with neither limit: both fields keep their 15 characters but are blank. It
    // starts with the blank that separates it from the name column.
    const std::string noLimit = " Lower: " + std::string(15, ' ') + " Upper: " + std::string(15, ' ');
    // Id 4 is not in use and gets no row although the scale definition overrides it.
    EXPECT_EQ(childTexts(global.row),
              (std::vector<std::string>{"1   \"Pelvis tx\" Lower: " + pad("-1.00", 15) +
                                            " Upper: " + pad("+inf", 15),
                                        "3   \"Thigh ry\"  " + noLimit.substr(1)}));

    Owned<MotifPoseLimitAdjsGroupItem> pose(
        records.poseLimitGroup.newRow(0, *model.scaleDef().poses[0], &records.poseLimit));
    // Id 5, the highest, has only a guide override and an empty description: no name column.
    EXPECT_EQ(childTexts(pose.row),
              (std::vector<std::string>{"3   \"Thigh ry\"  Lower: " + pad("-inf", 15) +
                                            " Upper: " + pad(" 0.75", 15),
                                        "5   " + noLimit}));
    // The pose rows keep their copies.
    model.scaleDef().poses[0]->limitOverrides[0].upper = SF(9);
    EXPECT_EQ(textOf(pose->childAt(0)).find(" 0.75") != std::string::npos, true);
    // With neither an override nor a second record the formatter gives an empty text.
    EXPECT_EQ(str(FormatLimitOverrideRow(nullptr, nullptr, model)), "");
}

// ---- Scaling variables and marker weights ----

TEST_F(RowTexts, ScalingVariableAndWeightRows) {
    // The second variable has no description, so 3 + 10 = 13 blanks stand in for it, and both its
    // limits are unbounded. A measured limit is padded to the same 15 characters as a plain one.
    Owned<MotifScaleVarGroupItem> vars(records.scaleVarGroup.newRow(&records.scaleVar));
    EXPECT_EQ(textOf(vars.row), "Scaling Variables");
    EXPECT_EQ(childTexts(vars.row),
              (std::vector<std::string>{
                  "length (Leg length) Lower: " + pad(" 0.25", 15) + " Upper: " + pad("[m2 3]", 15),
                  "w     " + std::string(13, ' ') + " Lower: " + pad("-inf", 15) + " Upper: " +
                      pad("+inf", 15)}));

    // An override refers to a marker by its id, here 3, which is not the number in angle brackets:
    // the same marker is listed as "<9>".
    model.addRealWeightOverride({3, 0.75f});  // the global artificial marker's id
    model.addRealWeightOverride({50, 4.0f}); // no marker has it
    Owned<MotifMarkerWeightOverrideGroupItem> weights(records.weightGroup.newRow(&records.weight));
    EXPECT_EQ(textOf(weights.row), "Marker Weight Overrides:   (Default: 2.5)");
    // The override that the fixture already holds comes first, then the two added ones in the
    // order they were added. The columns are 15 characters for the marker and 22 for the body,
    // each followed by a blank, so an id without a marker leaves 39 blanks before the weight. The
    // artificial marker has a blank body column.
    EXPECT_EQ(childTexts(weights.row),
              (std::vector<std::string>{"Real  <7>       " + pad("Pelvis", 22) + " 1.5",
                                        "Artfl <9>       " + std::string(22, ' ') + " 0.75",
                                        std::string(15 + 1 + 22 + 1, ' ') + "4"}));
}

TEST_F(RowTexts, NoScalingVariablesGiveAnEmptyGroup) {
    // Emptied before the group is built, since the rows are made from the model at that moment.
    // The group row itself is still created.
    model.scaleDef().scalingVars.resize(0);
    Owned<MotifScaleVarGroupItem> vars(records.scaleVarGroup.newRow(&records.scaleVar));
    EXPECT_EQ(vars->childCount(), 0);
}

// ---- Body scalings ----

TEST_F(RowTexts, BodyScalingAxesTermsAndConstants) {
    Owned<MotifBodyParamGroupItem> group(records.bodyParamGroup.newRow(
        &records.axis, &records.axisLinComb, &records.bodyParam, &records.coef, &records.coefConst));
    EXPECT_EQ(textOf(group.row), "Body Scaling Parameters");
    // Fatal on purpose, because the next lines use the first child.
    ASSERT_EQ(group->childCount(), 1);
    KwHListItem* scaling = group->childAt(0);
    EXPECT_EQ(textOf(scaling), "LThigh");
    // The three axes cover the three forms: one scaling variable, no scaling at all, and a linear
    // combination, whose terms become child rows.
    EXPECT_EQ(childTexts(scaling),
              (std::vector<std::string>{"1st Axis: [1 0 0] Scaling Variable: length (Leg length)",
                                        "2nd Axis: [0 1 0]",
                                        "3rd Axis: [0 0 1] Linear Combination"}));
    // The terms keep their order and the constant comes last.
    EXPECT_EQ(childTexts(scaling->childAt(2)),
              (std::vector<std::string>{"50% Scaling Variable: length (Leg length)",
                                        "measured file", "Constant: 0.5"}));

    // This term belongs to no combination of the model. Its row needs the model just to look up
    // the variable's name.
    KhScaleDefData::MappingTerm term;
    term.sysVar = 2;
    term.factor = SF(0.1f);
    MotifScaleCoefItem noDescription(term, &records.coef);
    // The factor times 100 in double precision.
    EXPECT_EQ(textOf(&noDescription), str(RowFormat("%g", double(0.1f) * 100.0)) +
                                          "% Scaling Variable: w");
    // An unknown variable leaves the name empty, but the percentage is still shown: 0.1 gives
    // "10%".
    term.sysVar = 9; // removed before the rebuild
    MotifScaleCoefItem gone(term, &records.coef);
    EXPECT_EQ(textOf(&gone), "10% Scaling Variable: ");
    // A measured constant is padded to 15 characters, so seven blanks follow "[m2 1.5]"; the plain
    // constant 0.5 above has no padding.
    MotifScaleConstItem measured(SF(1.5f, 0, 2), &records.coefConst);
    EXPECT_EQ(textOf(&measured), "Constant: " + pad("[m2 1.5]", 15));
    // Axis indices count from 0, so 1 is the "2nd Axis". Variable 9 does not exist: the label
    // stays and the name is empty.
    MotifBodyParamAxisItem beyond(1, KtPoint(0, 0.5f, 0), scaleMapping(9), &records.axis);
    EXPECT_EQ(textOf(&beyond), "2nd Axis: [0 0.5 0] Scaling Variable: ");
    // Index 3 is past the last axis and gives an empty string, not a null pointer.
    EXPECT_STREQ(BodyParamAxisLabel(3), "");
}

// ---- Constraints ----

TEST_F(RowTexts, VectorConstraintRowsShowUnitDirectionsAndWeight) {
    // Each of the two vector columns is padded to 30 characters, its "Local:" or "Global:" label
    // included, and the body name to 19.
    Owned<MotifGlobalConstGroupItem> group(records.vectorGroup.newRow(&records.vector));
    EXPECT_EQ(textOf(group.row), "Vector Constraints");
    EXPECT_EQ(childTexts(group.row),
              std::vector<std::string>{pad("Hips", 19) + "  " +
                                       pad("Local:  0.000  0.000  1.000", 30) + "  " +
                                       pad("Global:  1.000  0.000  0.000", 30) + "  Weight: 6"});
    // The local vector keeps its default length of 0, so scaling it to length 1 divides zero by
    // zero. The row has to show the resulting nan and must not fail.
    KhScaleDefData::GlobalConst_t zero;
    zero.bodyName = "Hips";
    zero.global = KtPoint(0, 1, 0);
    MotifGlobalConstItem row(zero, &records.vector);
    const std::string text = textOf(&row);
    // Searches for "nan" instead of comparing the whole row, because C libraries may print a sign
    // in front of it.
    EXPECT_NE(text.find("nan"), std::string::npos) << text;
    EXPECT_NE(text.find("Weight: 0"), std::string::npos) << text;
}

TEST_F(RowTexts, PositionConstraintRowsFollowTheTransformOrder) {
    // The rotation is changed in the model first, since the rows built further down read it from
    // there.
    KhScaleDefData::PositionConst_t& c = model.scaleDef().positionConstraints[0];
    KtMatrix3 turn;
    // 0.5235988 radians are 30 degrees, set as the third angle.
    const float angles[3] = {0.0f, 0.0f, 0.5235988f};
    const int order[3] = {3, 2, 1};
    KtEulerToMatrix3(turn, angles, order);
    c.baseRotation = turn;
    Owned<MotifPosConstGroupItem> group(records.positions());
    EXPECT_EQ(textOf(group.row), "Position Constraints");
    KwHListItem* row = group->childAt(0);
    EXPECT_EQ(textOf(row), "LShin constrained to Hips");
    const std::vector<std::string> children = childTexts(row);
    // Fatal, because the checks that follow index all five children.
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[0], "Local: 1 2 3");
    EXPECT_EQ(children[1], "Weight: 0.5");
    EXPECT_EQ(children[2], "Base Trans: 0.5 0 -1");
    // The angles are recovered from a matrix, so rounding may alter the others slightly; the test
    // looks for the label and the 30 degrees and does not compare the full text.
    EXPECT_EQ(children[3].substr(0, 10), "Base Rot: ");
    EXPECT_NE(children[3].find(" 30"), std::string::npos) << children[3];
    EXPECT_EQ(children[4], "Mapping relative to Hips");
    // Transform 4 (rotation about X) comes first, then transform 1 (translation along X).
    EXPECT_EQ(childTexts(row->childAt(4)),
              (std::vector<std::string>{"RX: Combination", "TX: [ w ]"}));
    // A transform driven by one variable shows it in its own row, as "TX: [ w ]" does; a
    // combination puts its terms and constant into child rows.
    EXPECT_EQ(childTexts(row->childAt(4)->childAt(0)),
              (std::vector<std::string>{"25% Scaling Variable: length (Leg length)", "Constant: 1"}));
}

TEST_F(RowTexts, TransformTypesByCodeAndIndex) {
    // The codes list the rotations first, from 0 for RX to 5 for TZ. Codes on either side of that
    // range give an empty text.
    const char* names[] = {"RX", "RY", "RZ", "TX", "TY", "TZ"};
    for (int code = 0; code < 6; ++code)
        EXPECT_EQ(str(FormatTransformType(code)), names[code]);
    EXPECT_EQ(str(FormatTransformType(-1)), "");
    EXPECT_EQ(str(FormatTransformType(6)), "");
    // Indices list the translations first: index 0 is code 3, TX, and index 3 is code 0, RX. This
    // matches the position constraint above, whose transform 4, counted from 1, is the rotation
    // about X.
    const int types[] = {3, 4, 5, 0, 1, 2};
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(TransformTypeFromIndex(index), types[index]);
}

// ---- Poses ----

TEST_F(RowTexts, PoseRowsAndTheirTwins) {
    // The bundle holds pointers into the fixture's records, which outlive the rows built here.
    MotifPoseRowRecords below = records.poseRecords();
    Owned<MotifPosesGroupItem> poses(records.posesGroup.newRow(&records.pose, below));
    EXPECT_EQ(textOf(poses.row), "Poses");
    EXPECT_EQ(childTexts(poses.row), (std::vector<std::string>{"Standing", "Empty"}));
    KwHListItem* standing = poses->childAt(0);
    EXPECT_EQ(childTexts(standing),
              (std::vector<std::string>{"System Variable Limit Overrides", "Vector Constraints",
                                        "Position Constraints"}));
    // Child 2 is the "Position Constraints" group, and its first child is the constraint.
    KwHListItem* position = standing->childAt(2)->childAt(0);
    EXPECT_EQ(textOf(position), "LShin constrained to Hips");
    // The heading below a pose is plain "Mapping", where the ordinary constraint says "Mapping
    // relative to Hips"; the transform rows under it read the same.
    EXPECT_EQ(textOf(position->childAt(4)), "Mapping");
    EXPECT_EQ(childTexts(position->childAt(4)),
              (std::vector<std::string>{"RX: Combination", "TX: [ w ]"}));
    // The vector row below the pose must match the ordinary one. The temporary Owned lives until
    // the comparison is done, and textOf returns a copy, so the text is read before the row is
    // deleted.
    EXPECT_EQ(textOf(standing->childAt(1)->childAt(0)),
              textOf(Owned<MotifGlobalConstGroupItem>(records.vectorGroup.newRow(&records.vector))
                         ->childAt(0)));
}

TEST_F(RowTexts, NullNamesLongIdsAndEmptyVectorsGiveTextsNotCrashes) {
    // The structures in this test are default-constructed, so their names were never set; such a
    // name has to read as an empty text while the fixed words around it stay.
    KhScaleDefData::BodyParams_t unnamed;
    MotifBodyParamItem scaling(unnamed, &records.bodyParam);
    EXPECT_EQ(textOf(&scaling), "");
    KhScaleDefData::Pose_t pose;
    MotifPoseItem poseRow(pose, &records.pose);
    EXPECT_EQ(textOf(&poseRow), "");
    KhScaleDefData::PositionConst_t position;
    MotifPosConstItem positionRow(position, &records.pos);
    EXPECT_EQ(textOf(&positionRow), " constrained to ");
    MotifPosConstMapGroupItem mappingRow(position, &records.mapGroup);
    EXPECT_EQ(textOf(&mappingRow), "Mapping relative to ");
    KhScaleDefData::GlobalConst_t vector; // both vectors of length 0, no name
    MotifGlobalConstItem vectorRow(vector, &records.vector);
    EXPECT_NE(textOf(&vectorRow).find("nan"), std::string::npos);
    KhScaleDefData::LimitOverride_t limit;
    // A nine-digit number is wider than its column and pushes the rest to the right instead of
    // being cut. The measured lower limit fills its 15 characters exactly.
    limit.sysVarId = 123456789;
    limit.lower = SF(1, 0, 2147483647);
    EXPECT_EQ(str(FormatLimitOverrideRow(&limit, nullptr, model)),
              "123456789  Lower: [m2147483647 1] Upper:  0.00          ");
    // The text must grow with the name: a fixed-size buffer would cut 3000 characters short.
    const std::string longName(3000, 'n');
    model.scaleDef().scalingVars[1].name = longName.c_str();
    EXPECT_EQ(str(FormatScaleVarColumn(model, 2)).substr(0, 3000), longName);
    // A negative number is printed like any other, and looking it up must not read outside the
    // variables.
    MotifSVItem row(-3, &records.sv);
    EXPECT_EQ(textOf(&row).substr(0, 6), "  -3  ");
}

TEST_F(RowTexts, TextsUseAPointUnderADecimalCommaLocale) {
    // With this locale active, the C library's number formatting writes 0,25 for 0.25. The rows
    // below cover a limit, the default weight and a converted angle.
    testsupport::DecimalCommaNumbers comma;
    if (!comma.active())
        GTEST_SKIP() << comma.why();
    Owned<MotifScaleVarGroupItem> vars(records.scaleVarGroup.newRow(&records.scaleVar));
    EXPECT_NE(textOf(vars->childAt(0)).find(" 0.25"), std::string::npos);
    Owned<MotifMarkerWeightOverrideGroupItem> weights(records.weightGroup.newRow(&records.weight));
    EXPECT_EQ(textOf(weights.row), "Marker Weight Overrides:   (Default: 2.5)");
    KaUnlockedTransform* ry = model.unlockedBodyMap(fixture.body(2))->find(3, 1);
    MotifTFConstItem offset(fixture.body(2), ry, &records.constant, 0.5f);
    EXPECT_EQ(textOf(&offset), "Offset: 28.6479 Degrees");
}

} // namespace
