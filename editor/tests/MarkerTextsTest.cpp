/*
 * These tests pin down the texts shown for a marker: type name, bracketed id, weights, body name
 * and the fixed-width row that joins them. The fixture builds a model with one weight override,
 * plus a real and a temporary marker for the tests to change. gtest makes a new fixture for each
 * test, so such changes do not carry over. Rows are compared as whole strings, so a shifted column
 * fails as surely as a wrong value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "toolkit/testsupport/LocaleTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "EditorTestSupport.h"

using namespace editortest;
using testsupport::str;

namespace {

// A model with a root, "Pelvis" (id 1, problem-definition name "PelvisPD") and a real-weight
// override of 1.5 for Scale ID 4.
class MarkerTexts : public ::testing::Test {
protected:
    // The scene model goes in first, because the names and real.body are set through bodies taken
    // from it. The override is keyed by Scale ID 4, which the real marker gets below; its First
    // Field ID 12 plays no part in finding the weight.
    void SetUp() override {
        model.adoptSceneModel(makeScene({{0, -1, "ReferenceSystemZero", KtCoordSystem()},
                                         {1, 0, "Pelvis", KtCoordSystem()}}));
        model.setProbDefBodyName(model.rootBody(), "ReferenceSystemZero");
        model.setProbDefBodyName(pelvis(), "Pelvis");
        model.addRealWeightOverride({4, 1.5f});
        real.setFirstFieldId(12);
        real.setScaleId(4);
        real.body = pelvis();
        temp.setScaleId(3);
        temp.weight = 2.5f;
    }
    KagBody* pelvis() { return model.sceneModel()->body(1); }

    ProbSpecModel model;
    RealMarker real;
    TempMarker temp;
};

// The widths are type 6, id 9, own weight 6, two blanks, scaling weight 14, two blanks, so the
// body name starts at offset 39. A temporary marker leaves the own-weight column blank and shows
// its 2.50 in the scaling column.
TEST_F(MarkerTexts, RowsOfTheWorkedExample) {
    EXPECT_EQ(str(FormatMarkerRow(real, model)),
              std::string("Real  ") + "<12>     " + "  2.00" + "  " + "          1.50" + "  " +
                  "(Pelvis)");
    EXPECT_EQ(str(FormatMarkerRow(temp, model)),
              std::string("Temp  ") + "<3>      " + "      " + "  " + "          2.50" + "  " +
                  "(Global)");
}

// The literals are split between the question marks because those two followed by a closing angle
// bracket form a trigraph, which some language modes replace by a brace.
TEST_F(MarkerTexts, RowColumnsAtTheirEdges) {
    struct Case {
        const char* name;
        std::function<void(TempMarker&)> edit;
        std::function<TempMarker*()> make;
        const char* row;
    };
    // The id text <-1234567> has ten characters and its column nine, so the closing bracket is cut
    // off. 0.125 lies exactly between two results and comes out as 0.12.
    const Case cases[] = {
        {"RealWithoutOverride", [](TempMarker& m) { m.setScaleId(5); },
         [] { return new RealMarker; },
         "Real  <?" "?>       2.00                  (Global)"},
        {"LongWeightPushesTheColumns", [](TempMarker& m) { m.weight = 100.0f; },
         [] { return new DoubleMarker; },
         "Dbl   <?" "?>     100.00                  (Global)"},
        {"LongIdIsCut",
         [](TempMarker& m) { SetMarkerFirstFieldId(m, -1234567); },
         [] { return new ArtificialMarker; },
         "Artfl <-1234567  2.00                  (Global)"},
        {"TemporaryWithScaleIdZero", [](TempMarker& m) { m.weight = 0.125f; },
         [] { return new TempMarker; },
         "Temp  <?" "?>                       0.12  (Global)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The factories return raw pointers from new; the unique_ptr frees each marker at the end
        // of its round.
        std::unique_ptr<TempMarker> m(c.make());
        c.edit(*m);
        EXPECT_EQ(str(FormatMarkerRow(*m, model)), c.row);
    }
    // A marker on the root body is global in the row.
    temp.body = model.rootBody();
    EXPECT_EQ(str(FormatMarkerRow(temp, model)).substr(39), "(Global)");
    // The body column shows the problem-definition name.
    model.setProbDefBodyName(pelvis(), "Hips");
    EXPECT_EQ(str(FormatMarkerRow(real, model)).substr(39), "(Hips)");
}

TEST_F(MarkerTexts, TypeNamesAndIds) {
    EXPECT_EQ(str(MarkerTypeName(0)), "Real");
    EXPECT_EQ(str(MarkerTypeName(1)), "Dbl");
    EXPECT_EQ(str(MarkerTypeName(2)), "Artfl");
    EXPECT_EQ(str(MarkerTypeName(3)), "Temp");
    EXPECT_TRUE(MarkerTypeName(4).isNull());
    EXPECT_TRUE(MarkerTypeName(-1).isNull());
    // Real markers show the First Field ID and temporary ones the Scale ID. At zero the number
    // gives way to question marks, even though the real marker still has Scale ID 4.
    EXPECT_EQ(str(FormatFirstFieldId(real)), "<12>");
    EXPECT_EQ(str(FormatFirstFieldId(temp)), "<3>");
    temp.setScaleId(0);
    real.setFirstFieldId(0);
    EXPECT_EQ(str(FormatFirstFieldId(temp)), "<?" "?>");
    EXPECT_EQ(str(FormatFirstFieldId(real)), "<?" "?>");
    EXPECT_EQ(str(FormatMarkerTypeColumn(real)), "Real  <?" "?>     ");
    EXPECT_EQ(FormatMarkerTypeColumn(real).length(), 15);
}

TEST_F(MarkerTexts, OptionalFirstFieldIdAndScalingWeight) {
    EXPECT_EQ(MarkerFirstFieldId(real), KtNullable<int>(12));
    EXPECT_TRUE(MarkerFirstFieldId(temp).isNull);
    DoubleMarker dbl;
    EXPECT_TRUE(MarkerFirstFieldId(dbl).isNull); // First Field ID 0
    // Real markers take their override by Scale ID, temporary markers their own weight.
    EXPECT_EQ(MarkerWeight(real, model), KtNullable<float>(1.5f));
    EXPECT_EQ(MarkerWeight(temp, model), KtNullable<float>(2.5f));
    EXPECT_TRUE(MarkerWeight(dbl, model).isNull);
    ArtificialMarker artificial;
    // Scale ID 4 has an override, yet the artificial marker gets no weight: overrides count for
    // real markers only.
    artificial.setScaleId(4);
    EXPECT_TRUE(MarkerWeight(artificial, model).isNull);
    real.setScaleId(5);
    EXPECT_TRUE(MarkerWeight(real, model).isNull);
}

TEST(FormatWeight, TwoDecimalsInFixedNotation) {
    EXPECT_EQ(str(FormatWeight(2.0f)), "2.00");
    EXPECT_EQ(str(FormatWeight(1.005f)), "1.00"); // the float just below 1.005
    EXPECT_EQ(str(FormatWeight(-0.5f)), "-0.50");
    EXPECT_EQ(str(FormatWeight(123456.0f)), "123456.00");
}

TEST_F(MarkerTexts, NumbersIgnoreADecimalCommaLocale) {
    // The reference values are taken before the locale object exists, so they come from the normal
    // number format.
    const std::string row = str(FormatMarkerRow(real, model));
    const std::string weight = str(FormatWeight(2.25f));
    const float rounded = RoundFloatAsText(1.23456789f);
    testsupport::DecimalCommaNumbers comma;
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale: " << comma.why();
    EXPECT_EQ(str(FormatMarkerRow(real, model)), row);
    EXPECT_EQ(str(FormatWeight(2.25f)), weight);
    EXPECT_EQ(RoundFloatAsText(1.23456789f), rounded);
    // Six significant digits remain: 1.23456789 becomes 1.23457.
    EXPECT_EQ(RoundFloatAsText(1.23456789f), 1.23457f);
}

} // namespace
