// The editor's seven lists on the sample problem and on the large generated problem: on every
// tab every row shows whole in its column (its text drawn in the list's font, with its tree
// indentation, against the column's width in pixels), the list scrolls sideways exactly when
// its rows are wider than its view, and a wider window shows more of the rows, never less.
#include "EditorTestSupport.h"

#include <Xm/Xm.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "widgets/grid/KxGrid.h"
#include "widgets/grid/KxGridP.h"

using namespace editortestsupport;

namespace {

typedef MotifTextInfoWidget Editor;

enum class Problem { Sample, Large };

// The grid of the tab's list.
Widget listGrid(Editor& editor, int tab) {
    switch (tab) {
    case Editor::kHierarchy: return editor.hierarchyList().tree().tree();
    case Editor::kBody: return editor.bodyList().tree().tree();
    case Editor::kMapping: return editor.mappingList().tree().tree();
    case Editor::kScaling: return editor.scalingList().tree().tree();
    case Editor::kMarker: return editor.markerList().table().grid();
    case Editor::kTransform: return editor.transformList().tree().tree();
    case Editor::kSysVar: return editor.sysVarList().table().grid();
    default: return nullptr;
    }
}

// The first rows (of all rows, shown or hidden under collapsed ones) that do not show whole
// in their column, as "row: text"; empty when every row fits.
std::vector<std::string> rowsCutOff(Widget grid) {
    const KxGridPart& gp = kxGridPart(grid);
    const KxGridModel& m = *gp.model;
    const bool tree = XtIsSubclass(grid, kxTreeWidgetClass);
    std::vector<std::string> out;
    for (unsigned char type : {KxHEADING, KxCONTENT})
        for (int r = 0; r < m.rowCount(type) && out.size() < 5; ++r)
            for (int c = 0; c < m.columnCount(); ++c) {
                const KxGridCell& cell = *m.cell(type, r, c);
                int needed = XTextWidth(gp.font, cell.text.data(), int(cell.text.size())) +
                             cell.margin[KxLEFT] + cell.margin[KxRIGHT];
                if (tree && type == KxCONTENT && c == 0)
                    needed += m.row(type, r)->level * kxgrid::treeIndent;
                needed = std::max(needed, KxGridCellContentWidth(grid, type, r, c));
                if (m.column(c)->width < needed)
                    out.push_back((type == KxHEADING ? "heading " : "row ") + std::to_string(r) +
                                  ": " + cell.text + " (" + std::to_string(needed) + " > " +
                                  std::to_string(m.column(c)->width) + ")");
            }
    return out;
}

std::string workingDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

// How much of the rows' width the view shows.
int shownWidth(Widget grid) {
    const KxGridModel& m = *kxGridPart(grid).model;
    return std::min(m.viewWidth(), m.totalColumnWidth());
}

class ListColumns : public ::testing::TestWithParam<Problem> {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        harness.reset(new editorharness::EditorHarness(narrow, 600));
        std::string psp = std::string(VANDRA_SOURCE_DIR) + "/examples/sample/sample.psp";
        if (GetParam() == Problem::Large) {
            editortest::FixtureProblem problem;
            editortest::buildFixture(editortest::FixtureSize::Large, problem);
            // The lists show the bodies, markers and variables; the bodies' meshes would only
            // slow the load down.
            problem.model.removeAllPolygonalElements();
            ASSERT_TRUE(editortest::writeFixture(problem, dir.path(), "large", dir.path() + "/"));
            psp = dir.path() + "/large.psp";
        }
        // The sample names its member files relative to the repository's root.
        ASSERT_EQ(chdir(GetParam() == Problem::Sample ? VANDRA_SOURCE_DIR : dir.path().c_str()),
                  0);
        std::string why;
        ASSERT_TRUE(harness->load(psp, &why)) << why;
    }
    void TearDown() override {
        harness.reset();
        if (chdir(former.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << former;
    }

    void resizeShell(int width) {
        XtVaSetValues(harness->shell(), XmNwidth, width, nullptr);
        editorharness::settle();
    }

    const int narrow = 420;
    const std::string former = workingDirectory();
    testsupport::ScratchDir dir;
    std::unique_ptr<editorharness::EditorHarness> harness;
};

TEST_P(ListColumns, EveryRowOfEveryTabShowsWholeAndAWiderWindowShowsMore) {
    Editor& editor = harness->editor();
    for (int tab = 0; tab < Editor::kTabCount; ++tab) {
        SCOPED_TRACE(Editor::kTabLabels[tab]);
        ASSERT_TRUE(harness->clickTab(Editor::kTabLabels[tab]));
        Widget grid = listGrid(editor, tab);
        ASSERT_NE(grid, nullptr);
        ASSERT_GT(KxGridGetRowCount(grid), 0);
        const std::vector<std::string> cut = rowsCutOff(grid);
        EXPECT_TRUE(cut.empty()) << cut.size() << " rows cut off, first: " << cut.front();

        const KxGridModel& m = *kxGridPart(grid).model;
        Widget hsb = nullptr;
        XtVaGetValues(grid, KxNhorizontalScrollBar, &hsb, nullptr);
        ASSERT_NE(hsb, nullptr);
        int formerShown = 0, formerView = 0, firstView = -1;
        const int total = m.totalColumnWidth();
        for (int width : {narrow, 700, 1100, 1600}) {
            SCOPED_TRACE("window width " + std::to_string(width));
            resizeShell(width);
            EXPECT_EQ(m.totalColumnWidth(), total) << "the columns keep their widths";
            EXPECT_EQ(bool(XtIsManaged(hsb)), total > m.viewWidth())
                << "a horizontal scroll bar exactly when the rows are wider than the view";
            EXPECT_GE(m.viewWidth(), formerView);
            EXPECT_GE(shownWidth(grid), formerShown);
            formerView = m.viewWidth();
            formerShown = shownWidth(grid);
            if (firstView < 0)
                firstView = formerView;
        }
        EXPECT_GT(formerView, firstView) << "the list widens with the window";
        resizeShell(narrow);
    }
}

std::string problemName(const ::testing::TestParamInfo<Problem>& info) {
    return info.param == Problem::Sample ? "Sample" : "LargeProblem";
}

INSTANTIATE_TEST_SUITE_P(Problems, ListColumns,
                         ::testing::Values(Problem::Sample, Problem::Large), problemName);

} // namespace
