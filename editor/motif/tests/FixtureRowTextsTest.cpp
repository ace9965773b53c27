// Row texts of a problem specification loaded from the committed fixture files and integrated
// into a model, as the editor shows it after File > Open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/tests/CommittedFixture.h"
#include "editor/AppOptions.h"
#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifScalingItems.h"
#include "editor/motif/MotifSysVarItems.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "probdata/KhProbSpec.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "RowRecords.h"

using testsupport::str;
using namespace rowtest;

namespace {

// Checks the exact texts of list rows against a small problem loaded from fixture files. SetUp
// loads the files into a set and integrates that into the model; the records point to the model,
// and each test makes rows from the records and compares their texts and children. Expected
// columns are padded to widths asked from the model where they depend on its longest names, so
// those comparisons follow the fixture's data.
class FixtureRows : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is global; clearing it first means the check below sees only messages from this
        // load.
        KtDefaultMessageList.clear();
        const KhProbSpec spec = editortest::committedSmallSpec();
        ProbSpecFileSet loaded;
        loaded.loadFiles(spec);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-loaded model. The joined messages say what went wrong.
        ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
        model.integrate(loaded, AppOptions());
        KtDefaultMessageList.clear();
    }
    // Skips empty body slots and returns the first match, or null when no body has the name, which
    // the caller has to check.
    KagBody* bodyNamed(const char* name) {
        for (int i = 0; i < model.sceneModel()->bodies.count(); ++i)
            if (model.sceneModel()->body(i) && model.sceneModel()->body(i)->name() == name)
                return model.sceneModel()->body(i);
        return nullptr;
    }

    // Must stay ahead of records, which is initialised with this member's address and is destroyed
    // before it.
    ProbSpecModel model;
    Records records{&model};
};

TEST_F(FixtureRows, BodyMarkerAndMappingRowsOfTheLoadedModel) {
    KagBody* thigh = bodyNamed("Thigh");
    ASSERT_NE(thigh, nullptr);
    Owned<MotifBodyItem> row(
        records.bodyRow(thigh));
    // Two widths are needed, one for each name column; the first column gets two more characters
    // than its longest name.
    const int longest = model.longestBodyName(false);
    const int longestMember = model.longestBodyName(true);
    EXPECT_EQ(str(row->text()), pad("Thigh", size_t(longest + 2)) + ":  " +
                                    pad("Thigh", size_t(longestMember)) + "  (" +
                                    std::to_string(thigh->id()) + ")");
    // Fatal, because the lines below use both children: the markers first, then the mapping.
    ASSERT_EQ(row->childCount(), 2);
    // The trailing blanks belong to the text: the type fills 6 columns and the id 9, so "<2>" is
    // followed by six blanks.
    EXPECT_EQ(childTexts(row->childAt(0)), (std::vector<std::string>{"Real  <2>      ",
                                                                 "Temp  <4>      "}));
    EXPECT_EQ(str(row->childAt(1)->text()), "Mapping: 1");
    // The variable id is right-aligned in three columns, which puts two blanks before the 5.
    EXPECT_EQ(childTexts(row->childAt(1)), std::vector<std::string>{"rx: [  5 \"Thigh rx\"] "});
}

TEST_F(FixtureRows, SystemVariableAndScalingRowsOfTheLoadedModel) {
    MotifSVItem limited(5, &records.sv);
    const int w = model.longestSysVarDescription();
    // Pins the width to a number, so that the padding below, 10 plus 2 for the quotation marks, is
    // known to fit this fixture.
    EXPECT_EQ(w, 10); // "Shin twist"
    // A limit that is not set shows as -inf, while the upper one shows its number. The quoted name
    // is 10 characters and gets two blanks to fill its 12.
    EXPECT_EQ(str(limited.text()), std::string("  5   ") + " " + pad("\"Thigh rx\"", 12) + "  " +
                                       pad("-inf    1.50 ", 13) + "  " + "        0.50" + "  ");
    Owned<MotifScaleVarGroupItem> vars(records.scaleVarGroup.newRow(&records.scaleVar));
    // With neither limit set the row shows both infinities, each padded to 15 columns.
    EXPECT_EQ(childTexts(vars.row), std::vector<std::string>{"thighLength Lower: " + pad("-inf", 15) +
                                                        " Upper: " + pad("+inf", 15)});
    // The group's row makes its whole subtree at once, so it is handed the records for all the
    // levels below it.
    Owned<MotifBodyParamGroupItem> scalings(
        records.bodyParamGroup.newRow(&records.axis, &records.axisLinComb, &records.bodyParam,
                                      &records.coef, &records.coefConst));
    ASSERT_EQ(scalings->childCount(), 1);
    EXPECT_EQ(str(scalings->childAt(0)->text()), "Thigh");
    // Only the third axis has a scaling variable; the other two rows end after the axis.
    EXPECT_EQ(childTexts(scalings->childAt(0)),
              (std::vector<std::string>{"1st Axis: [1 0 0]", "2nd Axis: [0 1 0]",
                                        "3rd Axis: [0 0 1] Scaling Variable: thighLength"}));
}

} // namespace
