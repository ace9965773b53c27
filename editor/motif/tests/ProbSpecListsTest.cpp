// The two list bases with small derived lists of plain rows: the table's scroll and selection
// after a rebuild, the tree's expansion copied by position with scroll and saved selection
// kept, pop-ups and activation only with the selections that allow them, and the body-row
// helpers.
#include "ListTestSupport.h"

#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifProbSpecLists.h"

namespace {

// A row that notes its pop-ups, activations and selections in counters of its list.
struct Counters {
    // The counts live outside the rows because a rebuild replaces the rows, and totals have to
    // carry on across it.
    int popups = 0, activations = 0, selections = 0;
    std::vector<std::string> popped;
};

class PlainRow : public MotifProbSpecItem {
public:
    // The leaf flag is set explicitly and does not follow from the number of children. The
    // counters are borrowed and must outlive the row.
    PlainRow(const std::string& text, Counters* counters, bool leaf)
        : _text(text), _counters(counters) {
        setLeaf(leaf);
    }
    KtStr text() const override { return KtStr(_text.c_str()); }
    void popup(XEvent*) override {
        ++_counters->popups;
        _counters->popped.push_back(_text);
    }
    void activate() override { ++_counters->activations; }
    void select() override { ++_counters->selections; }

private:
    std::string _text;
    Counters* _counters;
};

// A table list of `rows` rows "row <i>" that saves no selection.
class CountedTableList : public MotifProbSpecHList {
public:
    int rows = 0;
    Counters counters;
    int listMenus = 0;
    int selectionCallbacks = 0;

    // A call without any selection would count as a list menu. A sum of zero pop-ups and list
    // menus therefore shows that this method was not called at all.
    void _showPopup(XButtonEvent*) override {
        if (_table.selectedRowCount() == 1)
            firstSelectedItem()->popup(nullptr);
        else
            ++listMenus;
    }
    // Reads the row count at the time of the rebuild, so a test sets it first and then rebuilds.
    KtList<MotifProbSpecItem*> _buildItems() override {
        KtList<MotifProbSpecItem*> out;
        for (int i = 0; i < rows; ++i)
            out.append(new PlainRow("row " + std::to_string(i), &counters, true));
        return out;
    }
    void _updateHeading() override {}
    // Leaves the holder empty, so the selection after a rebuild comes from the base's own handling
    // by index.
    void _saveSelection(KtUniquePtr<SavedSelection>&) override {}
};

// A tree list of groups "g<i>" with `children` leaves each; restores a saved row by text.
class GroupTreeList : public MotifProbSpecHList2 {
public:
    int groups = 3;
    int children = 2;
    Counters counters;
    bool saveByText = false;
    int restores = 0;

    KtList<MotifProbSpecItem*> _buildItems() override {
        KtList<MotifProbSpecItem*> out;
        for (int g = 0; g < groups; ++g) {
            PlainRow* group = new PlainRow("g" + std::to_string(g), &counters, false);
            for (int c = 0; c < children; ++c)
                group->appendChild(new PlainRow("g" + std::to_string(g) + "." + std::to_string(c),
                                                &counters, true));
            out.append(group);
        }
        // Has to run while the root still holds the old rows, since their open flags are the
        // source. Groups are matched by position, so the new g1 takes the flag of the old second
        // group.
        copyExpansion(_root.children(), out);
        return out;
    }
    void _saveSelection(KtUniquePtr<SavedSelection>& holder) override {
        if (!saveByText || !selectedItem())
            return;
        // Keeps the text and not the row pointer, because the selected row is replaced before
        // restore runs.
        struct ByText : SavedSelection {
            GroupTreeList* list;
            std::string text;
            void restore() override {
                ++list->restores;
                for (KwHListItem* row : list->_tree.rowItems())
                    if (text == row->text().chars())
                        list->_tree.selectItem(row, false);
            }
        };
        ByText* saved = new ByText;
        saved->list = this;
        saved->text = selectedItem()->text().chars();
        // The holder takes over the saved selection, so it is not deleted here.
        holder = saved;
    }
};

// The untyped argument must be the CountedTableList that was registered with the callback, as
// SetUp does.
void countSelection(KuTableBase*, void* list) {
    ++static_cast<CountedTableList*>(list)->selectionCallbacks;
}

class TableRebuild : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        // The base SetUp can return with no shell, and its return does not leave this function.
        // Without the check the list would be created on a null parent.
        if (!shell)
            return;
        list.table().setSelectionMode(3);
        list.table().setSelectionCallback(countSelection, &list);
        list.create(shell, "table", KwArgList());
        list.manage();
        list.setModel(&model);
        popUp();
    }
    void rebuildWith(int rows) {
        list.rows = rows;
        list.rebuild();
        kwtest::waitIdle();
    }
    // TearDown destroys the shell before the fixture's members go, so this list is destructed
    // after its widgets.
    CountedTableList list;
};

TEST_F(TableRebuild, KeepsTheFirstVisibleRowAndReselectsTheIndexWithNotification) {
    rebuildWith(100);
    const int visible = list.table().visibleRowCount();
    // More than 5 visible rows let the last rebuild fit all 5 and keep row 45 in view with row 40
    // on top. Fewer than 60 let row 40 reach the top, since only rows 40 to 99 follow it.
    ASSERT_GT(visible, 5);
    ASSERT_LT(visible, 60);
    list.table().scrollToRow(40);
    list.table().selectRow(45, false);
    kwtest::waitIdle();
    ASSERT_EQ(list.table().topRow(), 40);
    // Forgets the notifications of the setup, so that the count below comes from the rebuild
    // alone.
    list.selectionCallbacks = 0;
    rebuildWith(100);
    EXPECT_EQ(list.table().topRow(), 40);
    EXPECT_EQ(list.table().selectedRows(), std::vector<int>{45});
    EXPECT_GE(list.selectionCallbacks, 1);
    EXPECT_EQ(list.table().cellText(45, 0), KtStr("row 45"));
    // Fewer rows than the old first visible row, more than fit: the end is shown, and the
    // selected index is past the end, so nothing is selected.
    rebuildWith(38);
    EXPECT_TRUE(KxGridRowIsVisible(list.table().grid(), 37));
    EXPECT_FALSE(list.hasSelection());
    // All rows fit: row 0 at the top.
    rebuildWith(5);
    EXPECT_EQ(list.table().topRow(), 0);
    EXPECT_EQ(list.allItems().count(), 5);
}

TEST_F(TableRebuild, SetModelEmptiesTheListUntilTheNextRebuild) {
    rebuildWith(4);
    // Even the same model empties the list. The row count of the fake is still 4, so the next
    // rebuild brings back 4 rows.
    list.setModel(&model);
    EXPECT_EQ(list.table().rowCount(), 0);
    list.rebuild();
    EXPECT_EQ(list.table().rowCount(), 4);
    list.clear();
    EXPECT_EQ(list.table().rowCount(), 0);
}

TEST_F(TableRebuild, ButtonThreeNeedsASelectionAndActivationTheFirstSelectedRow) {
    rebuildWith(6);
    Widget grid = list.table().grid();
    // No menus are passed since these rows raise none; the counters tell what happened.
    pressMenuAt(grid, 2, {});
    EXPECT_EQ(list.counters.popups + list.listMenus, 0);
    clickRow(grid, 2);
    pressMenuAt(grid, 2, {});
    EXPECT_EQ(list.counters.popped, std::vector<std::string>{"row 2"});
    // Control adds row 4 to the selected row 2, so the next press meets two selected rows and asks
    // for the list menu.
    clickRow(grid, 4, 1, ControlMask);
    pressMenuAt(grid, 4, {});
    EXPECT_EQ(list.listMenus, 1);
    // A button-1 press is no pop-up.
    clickRow(grid, 5, 1, ControlMask);
    EXPECT_EQ(list.counters.popups, 1);
    // Double click activates the first selected row; without a selection nothing happens.
    list.table().deselectAll(false);
    // Lets the multi-click time run out, so the clicks below are not joined to the earlier ones.
    kwtest::runFor(400);
    int x = 0, y = 0;
    ASSERT_TRUE(rowPoint(grid, 1, &x, &y));
    // Clicks directly and not through clickRow, which waits for idle after each click and could
    // pull the two clicks apart.
    kwtest::clickAt(grid, x, y);
    kwtest::clickAt(grid, x, y);
    kwtest::waitIdle();
    EXPECT_EQ(list.counters.activations, 1);
}

class TreeRebuild : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        if (!shell)
            return;
        list.tree().selectionPolicy = 2;
        list.create(shell, "tree", KwArgList());
        list.manage();
        list.setModel(&model);
        list.rebuild();
        popUp();
    }
    // Looks the row up on each call, because a pointer kept from before a rebuild would refer to a
    // replaced row.
    KwHListItem* top(int i) { return list.root().childAt(i); }
    GroupTreeList list;
};

TEST_F(TreeRebuild, ExpansionIsCopiedByPositionAndLeavesKeepTheirState) {
    list.tree().expandItem(top(1));
    EXPECT_TRUE(top(1)->isExpanded());
    list.groups = 4;
    list.rebuild();
    EXPECT_FALSE(top(0)->isExpanded());
    EXPECT_TRUE(top(1)->isExpanded());
    EXPECT_FALSE(top(2)->isExpanded());
    // Four groups of one row and two leaves make 12. With only g1 open, the count evidently
    // includes the leaves of closed groups.
    EXPECT_EQ(list.tree().rowCount(), 4 * 3);
    // An expanded flag on a leaf is not copied.
    top(0)->childAt(0)->setExpanded(true);
    KtList<KwHListItem*> before;
    before.append(top(0)->childAt(0));
    KtList<MotifProbSpecItem*> after;
    // Not a leaf, so it could take the flag. That it stays closed is due to the source being a
    // leaf.
    PlainRow fresh("x", &list.counters, false);
    after.append(&fresh);
    MotifProbSpecHList2::copyExpansion(before, after);
    EXPECT_FALSE(fresh.isExpanded());
}

TEST_F(TreeRebuild, ScrollAndSavedSelectionAreKept) {
    list.groups = 40;
    list.rebuild();
    for (KwHListItem* group : list.root().childVector())
        list.tree().expandItem(group);
    list.tree().scrollToRow(30);
    kwtest::waitIdle();
    // The top row is read back and not assumed to be 30, so the test depends only on the rebuild
    // keeping it.
    const int topRow = list.tree().topRow();
    ASSERT_GT(topRow, 0);
    list.saveByText = true;
    list.tree().selectItem(top(12)->childAt(1), false);
    list.rebuild();
    kwtest::waitIdle();
    EXPECT_EQ(list.restores, 1);
    EXPECT_EQ(list.tree().topRow(), topRow);
    ASSERT_NE(list.selectedItem(), nullptr);
    EXPECT_EQ(std::string(list.selectedItem()->text().chars()), "g12.1");
    // Matching text alone would not show that the selection moved to a row of the rebuilt tree;
    // comparing with the current child does.
    EXPECT_EQ(list.selectedItem(), top(12)->childAt(1));
}

TEST_F(TreeRebuild, PopupOnTheRowUnderThePointerOnlyWithASelection) {
    Widget grid = list.tree().tree();
    pressMenuAt(grid, list.tree().rowOf(top(2)), {});
    EXPECT_TRUE(list.counters.popped.empty());
    list.tree().selectItem(top(0), false);
    ASSERT_TRUE(list.hasSelection());
    int x = 0, y = 0;
    const int row = list.tree().rowOf(top(1));
    ASSERT_TRUE(rowPoint(grid, row, &x, &y));
    // Makes sure the point really lies on g1, so that a wrong pop-up below cannot be blamed on the
    // coordinates.
    ASSERT_EQ(list.tree().itemAt(x, y), top(1));
    pressMenuAt(grid, row, {}); // g1, not the selected g0
    EXPECT_EQ(list.counters.popped, std::vector<std::string>{"g1"});
}

TEST_F(TreeRebuild, ActivationNeedsExactlyOneSelectedRow) {
    // The callbacks are called directly with only the reason filled in, so no click changes the
    // selection under test.
    KxGridCallbackStruct cbs{};
    cbs.reason = KxCR_ACTIVATE;
    list.tree().selectItem(top(0), false);
    XtCallCallbacks(list.tree().tree(), KxNactivateCallback, &cbs);
    EXPECT_EQ(list.counters.activations, 1);
    KtDArray<KwHListItem*> two;
    two.append(top(0));
    two.append(top(2));
    list.tree().selectItems(two, false);
    ASSERT_EQ(list.tree().selectedRowCount(), 2);
    XtCallCallbacks(list.tree().tree(), KxNactivateCallback, &cbs);
    // Still 1 from the first call: with two rows selected, the second call activates neither.
    EXPECT_EQ(list.counters.activations, 1);
}

TEST(BodyRows, AsBodyRowAndIsBodyRowOfCompareBodyIds) {
    ProbSpecModel model;
    listtest::loadSmallProblem(model);
    MotifBodyItemShared bodies;
    KagBody* thigh = listtest::bodyNamed(model, "Thigh");
    KagBody* shin = listtest::bodyNamed(model, "Shin");
    // Lives on the stack, after the shared data it points to, so it is destroyed first.
    MotifBodyItem row(thigh, &bodies);
    Counters counters;
    PlainRow plain("p", &counters, true);
    EXPECT_EQ(AsBodyRow(&row), &row);
    EXPECT_EQ(AsBodyRow(&plain), nullptr);
    EXPECT_TRUE(IsBodyRowOf(&row, thigh));
    // A body row of another body is refused by its id, whereas the plain row below is refused
    // because it is no body row.
    EXPECT_FALSE(IsBodyRowOf(&row, shin));
    EXPECT_FALSE(IsBodyRowOf(&plain, thigh));
}

} // namespace
