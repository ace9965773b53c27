// The report tree dialog on real widgets: a report shown fully expanded with its leaves
// marked, the result of each way of ending the run, the list let go of the caller's items
// afterwards, the list's layout in the dialog, and the rows built from a report tree.
#include "widgets/testsupport/KwTestApp.h"

#include <Xm/Form.h>
#include <Xm/List.h>

#include <sstream>
#include <string>
#include <vector>

#include "editor/motif/HListDialog.h"

namespace {

// "Errors" over two groups, one of them three levels deep, and a lone finding.
StrTree report() {
    // Built from the leaves up, so each branch is complete when it is added to its parent. Below
    // the root there are six nodes, the count the tests rely on.
    StrTree bodies("Duplicate body names");
    bodies.addChild(StrTree("arm"));
    bodies.addChild(StrTree("leg"));
    StrTree probDef("Problem Definition");
    probDef.addChild(bodies);
    probDef.addChild(StrTree("System variable 3 is not used"));
    StrTree root("Errors");
    root.addChild(probDef);
    root.addChild(StrTree("The limits file has no entries"));
    return root;
}

// Copies the texts into strings of its own, so the result can still be compared after the list is
// emptied or destroyed.
std::vector<std::string> rowsOf(KwHList& list) {
    std::vector<std::string> rows;
    KtDArray<KtStr> texts = list.itemTexts();
    for (int i = 0; i < texts.count(); ++i)
        rows.push_back(texts[i].charsOrEmpty());
    return rows;
}

struct HListDialogFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    // Googletest calls this even when SetUp ended early, hence the check that there is an
    // application. Waiting until it is idle keeps leftover events of one test's dialog from
    // reaching the next.
    void TearDown() override {
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
};

struct EndCase {
    const char* label;
    const char* how; // "OK", "Cancel" or "close"
    int result;
};

// Googletest finds this by argument lookup and prints the label instead of the struct's raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.label;
}

class HListDialogEnds : public HListDialogFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(HListDialogEnds, showTheWholeReportAndGiveTheButtonsCode) {
    const EndCase& c = GetParam();
    StrTree tree = report();
    // Declared outside the inner block so that it outlives the dialog; the checks at the end look
    // at it after the dialog is destroyed.
    MotifStrTreeItem root(tree);
    const int items = root.countDescendants();
    std::vector<std::string> shownRows;
    {
        HListDialog dialog;
        dialog.create(kwtest::topLevel(), "HListDialog");
        dialog.setTitle("Errors in the Current Files");
        // Guards against a run that nobody ends. The check on expired() below makes such a run a
        // failure even if its result happens to match.
        kwtest::ModalDeadline deadline;
        // Has to be registered before setTree, which returns only when the dialog has been ended.
        // The rows are read here because the list is empty again by the time setTree returns.
        kwtest::whenShown("HListDialog", [&](Widget) {
            shownRows = rowsOf(dialog.list());
            if (std::string(c.how) == "close")
                kwtest::closeWindow(dialog.shell());
            else
                kwtest::click(std::string(c.how) == "OK" ? dialog.okButton()
                                                         : dialog.cancelButton());
        });
        EXPECT_EQ(dialog.setTree(&root), c.result);
        EXPECT_FALSE(deadline.expired());
        EXPECT_EQ(dialog.title(), KtStr("Errors in the Current Files"));
        // The list holds nothing of the caller's tree any more.
        EXPECT_EQ(dialog.list().itemCount(), 0);
        // The list is back on its own root, which has no children, so it no longer refers to an
        // item of the caller's.
        EXPECT_EQ(dialog.list().root(), dialog.list().ownRoot());
        EXPECT_EQ(dialog.list().ownRoot()->childCount(), 0);
    }
    // The root's text is not a row; every level is open and the leaves carry the leaf mark.
    EXPECT_EQ(shownRows, (std::vector<std::string>{"- Problem Definition",
                                                   "  - Duplicate body names", "      arm",
                                                   "      leg", "    System variable 3 is not used",
                                                   "  The limits file has no entries"}));
    // Destroying the dialog left the caller's items whole.
    EXPECT_EQ(root.countDescendants(), items);
    // Taking the items into the list and out again must also leave every child pointing to its
    // right parent.
    EXPECT_TRUE(KwHListParentLinksHold(&root));
}

// Closing the window gives the same result as Cancel, so a caller cannot tell the two apart. The
// labels become part of the test names and so may hold only letters, digits and underscores, each
// label once.
const EndCase endCases[] = {
    {"OkButton", "OK", KwResultOk},
    {"CancelButton", "Cancel", KwResultCancel},
    {"WindowClose", "close", KwResultCancel},
};

INSTANTIATE_TEST_SUITE_P(Ends, HListDialogEnds, ::testing::ValuesIn(endCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(HListDialogFixture, aReportWithoutFindingsShowsAnEmptyList) {
    // A root without children gives no rows at all, since the root's own text is not shown as one.
    MotifStrTreeItem root{StrTree("Errors")};
    HListDialog dialog;
    dialog.create(kwtest::topLevel(), "emptyReportDialog");
    // Stays at -1 if the callback does not run, so a dialog that was not shown cannot pass for an
    // empty list.
    int rows = -1;
    kwtest::ModalDeadline deadline;
    kwtest::whenShown("emptyReportDialog", [&](Widget) {
        rows = dialog.list().itemCount();
        kwtest::click(dialog.okButton());
    });
    EXPECT_EQ(dialog.setTree(&root), KwResultOk);
    EXPECT_EQ(rows, 0);
}

// The dialog is created but not run; its widgets and their resources can be read straight after
// create.
TEST_F(HListDialogFixture, theListFillsTheContentFormWithoutOffsets) {
    HListDialog dialog;
    dialog.create(kwtest::topLevel(), "layoutDialog");
    Widget list = kwtest::find(dialog.contentForm(), "hList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(XtParent(list), dialog.contentForm());
    // Motif's attachment resources are of type unsigned char, and XtVaGetValues writes through the
    // address by the resource's size, so the type must match. The initial 0 is XmATTACH_NONE,
    // which makes a value that was not filled in fail the check.
    unsigned char sides[4] = {0, 0, 0, 0};
    XtVaGetValues(list, XmNleftAttachment, &sides[0], XmNrightAttachment, &sides[1],
                  XmNtopAttachment, &sides[2], XmNbottomAttachment, &sides[3], nullptr);
    for (unsigned char side : sides)
        EXPECT_EQ(side, XmATTACH_FORM);
    Widget inner = kwtest::find(list, "innerForm");
    ASSERT_NE(inner, nullptr);
    // Offsets are int resources. Starting at -1 means that a 0 below was really read from the
    // widget.
    int offsets[4] = {-1, -1, -1, -1};
    XtVaGetValues(inner, XmNleftOffset, &offsets[0], XmNrightOffset, &offsets[1], XmNtopOffset,
                  &offsets[2], XmNbottomOffset, &offsets[3], nullptr);
    for (int offset : offsets)
        EXPECT_EQ(offset, 0);
    EXPECT_TRUE(XtIsManaged(list));
}

// Needs neither the fixture nor a display, since the items are plain objects without widgets.
TEST(MotifStrTreeItem, buildsOneItemPerNodeExpandedWithLeavesMarked) {
    // The tree is a temporary that is gone after this statement, so the checks below also require
    // the items to stand on their own.
    MotifStrTreeItem root(report());
    EXPECT_EQ(root.countDescendants(), 6);
    EXPECT_TRUE(root.isExpanded());
    EXPECT_FALSE(root.isLeaf());
    KwHListItem* probDef = root.childAt(0);
    ASSERT_NE(probDef, nullptr);
    EXPECT_TRUE(probDef->isExpanded());
    EXPECT_FALSE(probDef->isLeaf());
    KwHListItem* arm = probDef->childAt(0)->childAt(0);
    EXPECT_TRUE(arm->isLeaf());
    EXPECT_TRUE(arm->isExpanded()) << "every item is open, leaves too";
    // Depth counts from 0 at the root: "Problem Definition" is 1, "Duplicate body names" 2 and
    // "arm" 3.
    EXPECT_EQ(static_cast<MotifStrTreeItem*>(arm)->depth(), 3);
    EXPECT_EQ(arm->text(), KtStr("arm"));
    EXPECT_TRUE(root.childAt(1)->isLeaf());
    EXPECT_EQ(root.clone(), nullptr);

    std::ostringstream out;
    // Unlike the list, the printout includes the root. It indents two blanks per level, so "arm"
    // at depth 3 gets six.
    root.printOn(out);
    EXPECT_EQ(out.str(), "Errors\n"
                         "  Problem Definition\n"
                         "    Duplicate body names\n"
                         "      arm\n"
                         "      leg\n"
                         "    System variable 3 is not used\n"
                         "  The limits file has no entries\n");
}

} // namespace
