// The grid model without a display: rows, columns, strings, reordering, tree levels, shown
// rows, selection policies, focus and the view geometry, with the refusals of bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/grid/KxGridModel.h"

namespace {

// The texts of column `c` of the content rows, joined by blanks ("-" for an empty text).
std::string columnTexts(const KxGridModel& m, int c = 0) {
    std::string out;
    for (int r = 0; r < m.rowCount(KxCONTENT); r++) {
        const std::string& t = m.cell(KxCONTENT, r, c)->text;
        out += (r ? " " : "") + (t.empty() ? std::string("-") : t);
    }
    return out;
}

// A model with `n` content rows and `cols` columns; column 0 of row i holds "i".
void fill(KxGridModel& m, int n, int cols = 1) {
    // A failed ASSERT ends this helper, not the test that called it. Columns other than 0 keep
    // empty texts.
    KtMessageList msgs;
    ASSERT_TRUE(m.addColumns(-1, cols, msgs));
    ASSERT_TRUE(m.addRows(KxCONTENT, -1, n, msgs));
    for (int i = 0; i < n; i++)
        m.cell(KxCONTENT, i, 0)->text = std::to_string(i);
}

std::string joined(const std::vector<int>& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); i++)
        out += (i ? " " : "") + std::to_string(v[i]);
    return out;
}

// Adds tree rows with the given levels (all expanding rows expanded unless listed collapsed).
void addTree(KxGridModel& m, const std::vector<int>& levels,
             const std::vector<int>& collapsed = {}) {
    KtMessageList msgs;
    // A grid that already has columns keeps them, so tree rows can be added below the rows of
    // fill.
    if (m.columnCount() == 0) {
        ASSERT_TRUE(m.addColumns(-1, 1, msgs));
    }
    std::vector<KxGridModel::TreeRow> defs(levels.size());
    for (size_t i = 0; i < levels.size(); i++) {
        defs[i].level = levels[i];
        defs[i].expands = true;
        defs[i].isExpanded = true;
        // The text counts within levels, not within the grid: after fill(m, 4) the first tree row
        // is grid row 4 but reads "0". The indices in collapsed count the same way.
        defs[i].text = std::to_string(i);
    }
    for (int c : collapsed)
        defs[size_t(c)].isExpanded = false;
    ASSERT_TRUE(m.addTreeRows(defs.data(), int64_t(defs.size()), -1, msgs));
}

TEST(KxGridModelRows, AddAndDeleteKeepOrderAndCells) {
    KxGridModel m;
    fill(m, 5, 3);
    KtMessageList msgs;
    // Inserts before row 2, so the two empty rows become rows 2 and 3. The deletion below then
    // takes rows 1 to 3: the text "1" and both empty ones.
    EXPECT_TRUE(m.addRows(KxCONTENT, 2, 2, msgs));
    EXPECT_EQ(columnTexts(m), "0 1 - - 2 3 4");
    EXPECT_TRUE(m.deleteRows(KxCONTENT, 1, 3, msgs));
    EXPECT_EQ(columnTexts(m), "0 2 3 4");
    EXPECT_TRUE(m.addRows(KxHEADING, -1, 1, msgs));
    EXPECT_EQ(m.rowCount(KxHEADING), 1);
    EXPECT_EQ(m.rowCount(KxCONTENT), 4);
    // Goes in between columns 0 and 1, so the texts of column 0 have to stay where they are.
    EXPECT_TRUE(m.addColumns(1, 2, msgs));
    EXPECT_EQ(m.columnCount(), 5);
    EXPECT_EQ(columnTexts(m), "0 2 3 4");
    EXPECT_TRUE(m.deleteAllRows(KxCONTENT, msgs));
    EXPECT_EQ(m.rowCount(KxCONTENT), 0);
    EXPECT_EQ(m.rowCount(KxHEADING), 1);
    // The one list collects from all the calls above, so a warning from any of them shows here.
    EXPECT_FALSE(msgs.hasMessages());
    std::string why;
    EXPECT_TRUE(m.checkInvariants(&why)) << why;
}

TEST(KxGridModelRows, NewCellsTakeTheirColumnsDefaults) {
    KxGridModel m;
    KtMessageList msgs;
    // Defaults pass down in two steps, grid to column and column to cell. This value is set before
    // the columns exist and the alignment below before the rows exist, so the new cells have to
    // show both.
    m.gridCellDefaults().background = 7;
    ASSERT_TRUE(m.addColumns(-1, 2, msgs));
    m.column(1)->defaults.alignment = KxALIGNMENT_RIGHT;
    ASSERT_TRUE(m.addRows(KxCONTENT, -1, 2, msgs));
    EXPECT_EQ(m.cell(KxCONTENT, 1, 0)->background, 7u);
    // Column 0 keeps the left alignment, which shows that the columns do not share one set of
    // defaults.
    EXPECT_EQ(m.cell(KxCONTENT, 1, 0)->alignment, KxALIGNMENT_LEFT);
    EXPECT_EQ(m.cell(KxCONTENT, 1, 1)->alignment, KxALIGNMENT_RIGHT);
    for (int s = 0; s < 4; s++)
        EXPECT_EQ(m.cell(KxCONTENT, 0, 1)->borderType[s], KxBORDER_NONE);
}

struct BadCall {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    bool (*call)(KxGridModel&, KtMessageList&);
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const BadCall& c, std::ostream* os) {
    *os << c.name;
}

class KxGridModelRefusal : public ::testing::TestWithParam<BadCall> {};

// The grid has 7 content rows at levels 0 0 0 0 0 1 2, two columns and no heading row. The
// positions in badCalls are chosen for exactly this shape, so a change to the setup can turn a
// refused call into a valid one.
TEST_P(KxGridModelRefusal, WarnsAndChangesNothing) {
    KxGridModel m;
    fill(m, 4, 2);
    addTree(m, {0, 1, 2});
    // Stays empty until the call under test, so the warning found afterwards can come from nothing
    // else.
    KtMessageList msgs;
    std::string before = columnTexts(m) + "|" + columnTexts(m, 1);
    int rows = m.rowCount(KxCONTENT), cols = m.columnCount();
    EXPECT_FALSE(GetParam().call(m, msgs));
    EXPECT_TRUE(msgs.lastIsWarning());
    EXPECT_EQ(columnTexts(m) + "|" + columnTexts(m, 1), before);
    EXPECT_EQ(m.rowCount(KxCONTENT), rows);
    EXPECT_EQ(m.columnCount(), cols);
    std::string why;
    EXPECT_TRUE(m.checkInvariants(&why)) << why;
}

// Used for rows 1 to 3, whose new positions have to be 1, 2 and 3 once each; here 1 comes twice
// and 3 is missing.
const int notAPermutation[] = {1, 1, 2};
// For rows 1 to 3 the entry 4 lies outside. With start 4 the range is rows 4 to 6, and then 1 and
// 2 lie outside.
const int outsideRange[] = {1, 2, 4};
// Appended after the last row at level 2. The first row at level 1 would be accepted, the second
// is two levels deeper than it, and the test then checks that not even the first was added.
const KxGridModel::TreeRow jump[] = {{1, false, false, 2, 2, 0, 0, 0, "a"},
                                     {3, false, false, 2, 2, 0, 0, 0, "b"}};

// Some refusals depend on the row below: setLevel(5, 0) would leave row 6 at level 2 under a row
// at level 0. setLevel(5, 3) fails on the row above, at level 0. For the strings, "a|b" from
// column 1 would need a column 2, and the heading call has no heading row to fill.
const BadCall badCalls[] = {
    {"AddNegativeCount",
     [](KxGridModel& m, KtMessageList& l) { return m.addRows(KxCONTENT, -1, -1, l); }},
    {"AddHugeCount",
     [](KxGridModel& m, KtMessageList& l) {
         // Cut to 32 bits this count would be 0, which addRows accepts as adding nothing, so the
         // refusal shows that the full 64-bit value is tested.
         return m.addRows(KxCONTENT, -1, int64_t(1) << 40, l);
     }},
    {"AddBeyondEnd",
     [](KxGridModel& m, KtMessageList& l) { return m.addRows(KxCONTENT, 9, 1, l); }},
    {"AddUnknownType", [](KxGridModel& m, KtMessageList& l) { return m.addRows(9, -1, 1, l); }},
    {"DeletePastEnd",
     [](KxGridModel& m, KtMessageList& l) { return m.deleteRows(KxCONTENT, 4, 4, l); }},
    {"DeleteNegative",
     [](KxGridModel& m, KtMessageList& l) { return m.deleteRows(KxCONTENT, -1, 1, l); }},
    {"AddColumnsHuge",
     [](KxGridModel& m, KtMessageList& l) { return m.addColumns(-1, int64_t(1) << 33, l); }},
    {"DeleteColumnsPastEnd",
     [](KxGridModel& m, KtMessageList& l) { return m.deleteColumns(1, 2, l); }},
    {"ReorderNoPermutation",
     [](KxGridModel& m, KtMessageList& l) { return m.reorderRows(notAPermutation, 1, 3, l); }},
    {"ReorderOutsideRange",
     [](KxGridModel& m, KtMessageList& l) { return m.reorderRows(outsideRange, 1, 3, l); }},
    {"ReorderPastEnd",
     [](KxGridModel& m, KtMessageList& l) { return m.reorderRows(outsideRange, 4, 3, l); }},
    {"StringsSurplusFields",
     [](KxGridModel& m, KtMessageList& l) { return m.setStrings(KxCONTENT, 0, 1, "a|b", l); }},
    {"StringsNull",
     [](KxGridModel& m, KtMessageList& l) { return m.setStrings(KxCONTENT, 0, 0, nullptr, l); }},
    {"StringsRowMinusOne",
     [](KxGridModel& m, KtMessageList& l) { return m.setStrings(KxCONTENT, -1, 0, "a", l); }},
    {"StringsHeadingMissing",
     [](KxGridModel& m, KtMessageList& l) { return m.setStrings(KxHEADING, 0, 0, "a", l); }},
    {"TreeLevelJump",
     [](KxGridModel& m, KtMessageList& l) { return m.addTreeRows(jump, 2, -1, l); }},
    {"TreeNegativeLevel",
     [](KxGridModel& m, KtMessageList& l) {
         KxGridModel::TreeRow d;
         // Position 0 has no row above it and a level 0 row below it, so the negative level itself
         // has to be the reason for the refusal.
         d.level = -2;
         return m.addTreeRows(&d, 1, 0, l);
     }},
    {"TreeRowBelowWouldJump",
     [](KxGridModel& m, KtMessageList& l) {
         KxGridModel::TreeRow d;
         d.level = 0;
         // Level 0 is allowed after row 5, but old row 6 at level 2 would then follow a row at
         // level 0.
         return m.addTreeRows(&d, 1, 6, l);
     }},
    {"SetLevelBelowWouldJump",
     [](KxGridModel& m, KtMessageList& l) { return m.setLevel(5, 0, l); }},
    {"SetLevelJump", [](KxGridModel& m, KtMessageList& l) { return m.setLevel(5, 3, l); }},
    {"SelectRowMinusOne",
     [](KxGridModel& m, KtMessageList& l) { return m.selectRow(-1, nullptr, l); }},
    {"DeselectPastEnd",
     [](KxGridModel& m, KtMessageList& l) { return m.deselectRow(9, nullptr, l); }},
    {"FocusOutside", [](KxGridModel& m, KtMessageList& l) { return m.setFocus(0, 2, l); }},
    {"UnknownPolicy", [](KxGridModel& m, KtMessageList& l) { return m.setSelectionPolicy(0, l); }},
    {"UnknownSortType", [](KxGridModel& m, KtMessageList& l) { return m.setSortType(0, 3, l); }},
    {"ScrollRowPastEnd", [](KxGridModel& m, KtMessageList& l) { return m.setScrollRow(9, l); }},
};

INSTANTIATE_TEST_SUITE_P(BadInput, KxGridModelRefusal, ::testing::ValuesIn(badCalls),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReorderCase {
    const char* name;
    // Entry i is the new row number of row start + i. In SwapOneAndFour, 4 2 3 1 from row 1 sends
    // row 1 to 4 and row 4 to 1, giving "0 4 2 3 1 5". In RotateAll each row moves down by one and
    // row 5 comes to the top.
    std::vector<int> positions;
    int start;
    const char* after;
};

void PrintTo(const ReorderCase& c, std::ostream* os) {
    *os << c.name;
}

class KxGridModelReorder : public ::testing::TestWithParam<ReorderCase> {};

TEST_P(KxGridModelReorder, MovesEachRowToItsNewPosition) {
    KxGridModel m;
    fill(m, 6);
    KtMessageList msgs;
    ASSERT_TRUE(m.setFocus(1, 0, msgs));
    m.row(KxCONTENT, 1)->selected = true; // followed through the move below
    ASSERT_TRUE(m.reorderRows(GetParam().positions.data(), GetParam().start,
                              int64_t(GetParam().positions.size()), msgs));
    EXPECT_EQ(columnTexts(m), GetParam().after);
    // The focus has to go with the row and not stay at number 1, so it is checked through the text
    // of the focused row.
    EXPECT_EQ(m.cell(KxCONTENT, m.focusRow(), 0)->text, "1");
}

INSTANTIATE_TEST_SUITE_P(
    Permutations, KxGridModelReorder,
    ::testing::Values(ReorderCase{"SwapOneAndFour", {4, 2, 3, 1}, 1, "0 4 2 3 1 5"},
                      ReorderCase{"RotateAll", {1, 2, 3, 4, 5, 0}, 0, "5 0 1 2 3 4"},
                      ReorderCase{"Identity", {2, 3}, 2, "0 1 2 3 4 5"},
                      ReorderCase{"ReverseTail", {5, 4, 3}, 3, "0 1 2 5 4 3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KxGridModelStrings, FieldsFillCellsAndEmptyFieldsKeepThem) {
    struct Case {
        // Fields are split at the bar and fill cells from column onwards. "|" from column 1 is two
        // empty fields for columns 1 and 2, and the empty string is one empty field, so both leave
        // "0 1 2" as it was.
        const char* data;
        int column;
        const char* row; // the three cells after the call
    } cases[] = {
        {"a|b|c", 0, "a b c"}, {"x||z", 0, "x 1 z"}, {"|", 1, "0 1 2"},
        {"q", 2, "0 1 q"},     {"", 0, "0 1 2"},     {"a||", 0, "a 1 2"},
    };
    for (const Case& c : cases) {
        KxGridModel m;
        KtMessageList msgs;
        ASSERT_TRUE(m.addColumns(-1, 3, msgs));
        ASSERT_TRUE(m.addRows(KxCONTENT, -1, 1, msgs));
        for (int j = 0; j < 3; j++)
            m.cell(KxCONTENT, 0, j)->text = std::to_string(j);
        EXPECT_TRUE(m.setStrings(KxCONTENT, 0, c.column, c.data, msgs)) << c.data;
        std::string row = m.cell(KxCONTENT, 0, 0)->text + " " + m.cell(KxCONTENT, 0, 1)->text +
                          " " + m.cell(KxCONTENT, 0, 2)->text;
        EXPECT_EQ(row, c.row) << c.data;
    }
}

TEST(KxGridModelTree, ParentsSiblingsAndShownRowsFollowLevels) {
    struct Case {
        const char* name;
        // Levels need not start at 0: in CollapsedFirst the two rows at level 1 have no parent,
        // since no shallower row comes before them.
        std::vector<int> levels;
        std::vector<int> collapsed;
        const char* parents;
        const char* siblings; // rows with a next sibling
        // In Nested, collapsing row 1 hides row 2 and leaves its sibling, row 3, shown.
        // CollapsedLeafless collapses a row without children, which hides nothing. In
        // DeepCollapsedAncestor rows 1 to 3 are hidden by row 0 although they are expanded
        // themselves.
        const char* shown;
    } cases[] = {
        {"Flat", {0, 0, 0}, {}, "-1 -1 -1", "0 1", "0 1 2"},
        {"CollapsedFirst", {1, 2, 2, 1}, {0}, "-1 0 0 -1", "0 1", "0 3"},
        {"Nested", {0, 1, 2, 1, 0}, {1}, "-1 0 1 0 -1", "0 1", "0 1 3 4"},
        {"CollapsedLeafless", {0, 0, 1}, {0}, "-1 -1 1", "0", "0 1 2"},
        {"DeepCollapsedAncestor", {0, 1, 2, 3, 0}, {0}, "-1 0 1 2 -1", "0", "0 4"},
    };
    for (const Case& c : cases) {
        KxGridModel m;
        addTree(m, c.levels, c.collapsed);
        std::vector<int> parents, siblings;
        for (int r = 0; r < m.rowCount(KxCONTENT); r++) {
            parents.push_back(m.parentOf(r));
            if (m.hasNextSibling(r))
                siblings.push_back(r);
        }
        EXPECT_EQ(joined(parents), c.parents) << c.name;
        EXPECT_EQ(joined(siblings), c.siblings) << c.name;
        EXPECT_EQ(joined(m.shownRows()), c.shown) << c.name;
    }
}

TEST(KxGridModelTree, InsertedRowsAppendBeyondTheEndAndCollapseMovesTheFocusUp) {
    KxGridModel m;
    addTree(m, {1, 2, 3, 1});
    KtMessageList msgs;
    KxGridModel::TreeRow d;
    d.level = 1;
    d.text = "new";
    // The grid has four rows, so position 99 is past the end and the new row becomes row 4.
    ASSERT_TRUE(m.addTreeRows(&d, 1, 99, msgs));
    EXPECT_EQ(m.cell(KxCONTENT, 4, 0)->text, "new");
    // Row 2 is a grandchild of row 0. Collapsing row 0 hides row 1 as well, so the focus has to
    // climb two steps and not stop at its direct parent.
    ASSERT_TRUE(m.setFocus(2, 0, msgs));
    ASSERT_TRUE(m.setExpanded(0, false, msgs));
    EXPECT_EQ(m.focusRow(), 0);
    EXPECT_EQ(joined(m.shownRows()), "0 3 4");
    EXPECT_TRUE(m.setFocus(2, 0, msgs)); // a hidden row may take the focus
    // The flag of a hidden row can still be changed. The climb starts at row 2 and passes row 1,
    // because row 0 is still collapsed.
    ASSERT_TRUE(m.setExpanded(1, false, msgs));
    EXPECT_EQ(m.focusRow(), 0); // row 1 is hidden too
    std::string why;
    EXPECT_TRUE(m.checkInvariants(&why)) << why;
}

TEST(KxGridModelSelection, PoliciesDecideWhatASelectReplaces) {
    struct Case {
        unsigned char policy;
        std::vector<int> selects;
        const char* selected;
        // Deselected rows come before the newly selected one. Selecting the row that is already
        // selected reports nothing, which is why the browse case, ending in 3 and 3, has an empty
        // text.
        const char* lastChanges; // changes of the last select: row+ or row-
    } cases[] = {
        {KxSELECT_SINGLE_ROW, {1, 3}, "3", "1- 3+"},
        {KxSELECT_BROWSE_ROW, {1, 3, 3}, "3", ""},
        {KxSELECT_MULTIPLE_ROW, {1, 3}, "1 3", "3+"},
        {KxSELECT_CELL, {0, 2}, "2", "0- 2+"},
    };
    for (const Case& c : cases) {
        KxGridModel m;
        fill(m, 5);
        KtMessageList msgs;
        ASSERT_TRUE(m.setSelectionPolicy(c.policy, msgs));
        std::vector<KxGridSelectionChange> changes;
        for (int r : c.selects) {
            // Leaves just the changes of the last select in the vector for the comparison below.
            changes.clear();
            ASSERT_TRUE(m.selectRow(r, &changes, msgs));
        }
        EXPECT_EQ(joined(m.selectedRows()), c.selected) << int(c.policy);
        std::string text;
        for (const auto& ch : changes)
            text += (text.empty() ? "" : " ") + std::to_string(ch.row) + (ch.selected ? "+" : "-");
        EXPECT_EQ(text, c.lastChanges) << int(c.policy);
    }
    KxGridModel none;
    fill(none, 2);
    KtMessageList msgs;
    // Tested apart from the table because this policy makes selectRow itself fail, where the loop
    // asserts success.
    ASSERT_TRUE(none.setSelectionPolicy(KxSELECT_NONE, msgs));
    EXPECT_FALSE(none.selectRow(0, nullptr, msgs));
    EXPECT_EQ(none.selectedRowCount(), 0);
}

TEST(KxGridModelSelection, DeletingAndReorderingCarryTheSelection) {
    KxGridModel m;
    fill(m, 6);
    KtMessageList msgs;
    ASSERT_TRUE(m.setSelectionPolicy(KxSELECT_MULTIPLE_ROW, msgs));
    for (int r : {1, 2, 4})
        ASSERT_TRUE(m.selectRow(r, nullptr, msgs));
    // Removes a selected row, so its mark goes with it, and row 4 moves up to 3 with its own.
    ASSERT_TRUE(m.deleteRows(KxCONTENT, 2, 1, msgs));
    EXPECT_EQ(joined(m.selectedRows()), "1 3");
    // Rows 0 and 3 trade places and 1 and 2 stay, so the selected rows 1 and 3 become 1 and 0.
    const int swap[] = {3, 1, 2, 0};
    ASSERT_TRUE(m.reorderRows(swap, 0, 4, msgs));
    EXPECT_EQ(joined(m.selectedRows()), "0 1");
    EXPECT_EQ(m.selectedRowCount(), 2);
    std::vector<KxGridSelectionChange> changes;
    m.deselectAllRows(&changes);
    // One change for each row that was selected; the unselected rows are not reported.
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(m.selectedRowCount(), 0);
}

TEST(KxGridModelFocus, FollowsInsertionsAndDeletions) {
    struct Case {
        const char* name;
        bool insert;
        int position, count;
        // The focus starts at row 3. Two rows inserted at 1 push it to 5. Deleting rows 2 and 3
        // hands it to old row 4, which is now row 2. Deleting rows 3 to 5 leaves nothing at 3, so
        // the last row, 2, takes it, and an empty grid has -1.
        int focusAfter;
    } cases[] = {
        {"InsertBefore", true, 1, 2, 5},  {"InsertAfter", true, 4, 1, 3},
        {"DeleteBefore", false, 0, 2, 1}, {"DeleteFocused", false, 2, 2, 2},
        {"DeleteToEnd", false, 3, 3, 2},  {"DeleteAll", false, 0, 6, -1},
    };
    for (const Case& c : cases) {
        KxGridModel m;
        fill(m, 6);
        KtMessageList msgs;
        ASSERT_TRUE(m.setFocus(3, 0, msgs));
        if (c.insert)
            ASSERT_TRUE(m.addRows(KxCONTENT, c.position, c.count, msgs));
        else
            ASSERT_TRUE(m.deleteRows(KxCONTENT, c.position, c.count, msgs));
        EXPECT_EQ(m.focusRow(), c.focusAfter) << c.name;
        std::string why;
        EXPECT_TRUE(m.checkInvariants(&why)) << c.name << ": " << why;
    }
}

TEST(KxGridModelGeometry, ScrollRowVisibilityAndMakeVisibleAgree) {
    KxGridModel m;
    fill(m, 20, 2);
    KtMessageList msgs;
    // Has no height of its own set, so it takes the default of 10 and leaves 54 of the view's 64
    // for content.
    ASSERT_TRUE(m.addRows(KxHEADING, -1, 1, msgs));
    m.setDefaultRowHeight(10);
    m.setViewSize(100, 10 + 5 * 10 + 4); // heading, five whole rows and part of a sixth
    EXPECT_EQ(m.rowsFittingFrom(0), 5);
    // 20 rows less the 5 that fit: from row 15 the last page shows rows 15 to 19.
    EXPECT_EQ(m.maxScrollPosition(), 15);
    ASSERT_TRUE(m.setScrollRow(18, msgs));
    EXPECT_EQ(m.scrollRow(), 15); // the last page stays full
    EXPECT_TRUE(m.rowIsVisible(19));
    EXPECT_FALSE(m.rowIsVisible(14));
    // Row 3 lies above the view, so it becomes the top row.
    ASSERT_TRUE(m.makeRowVisible(3, msgs));
    EXPECT_EQ(m.scrollRow(), 3);
    // From row 3 the view holds rows 3 to 7. Row 9 lies below them, so the view moves just far
    // enough to make it the last whole row: 9 - 5 + 1 = 5.
    ASSERT_TRUE(m.makeRowVisible(9, msgs));
    EXPECT_EQ(m.scrollRow(), 5);
    EXPECT_TRUE(m.rowIsVisible(9));
    EXPECT_FALSE(m.rowIsVisible(10)); // only partly shown
    // Collapsing hides rows from the count of shown rows and from the scroll range.
    m.row(KxCONTENT, 0)->expands = true;
    m.row(KxCONTENT, 0)->isExpanded = false;
    // Makes all other rows children of the collapsed row 0.
    for (int r = 1; r < 20; r++)
        m.row(KxCONTENT, r)->level = 1;
    // Needed because the rows were changed directly; the model has to rebuild its list of shown
    // rows.
    m.structureChanged();
    EXPECT_EQ(m.shownRows().size(), 1u);
    // The scroll row was 5; with a single row shown the range shrinks to 0 and the position has to
    // follow.
    EXPECT_EQ(m.scrollRow(), 0);
    EXPECT_FALSE(m.rowIsVisible(9));
    // A hidden row cannot be scrolled into view, and the call does not expand its parent to do so.
    EXPECT_FALSE(m.makeRowVisible(9, msgs));
}

TEST(KxGridModelGeometry, HitTestsFindHeadingAndContentCells) {
    KxGridModel m;
    fill(m, 10, 3);
    KtMessageList msgs;
    ASSERT_TRUE(m.addRows(KxHEADING, -1, 1, msgs));
    m.setDefaultRowHeight(10);
    m.column(0)->width = 30;
    m.column(1)->width = 20;
    m.column(2)->width = 40;
    // The columns start at 0, 30 and 50, so the view cuts column 2 to its first 10 pixels. The
    // heading covers y 0 to 9 and content row 3 starts at 40, which leaves 5 of its pixels in
    // view.
    m.setViewSize(60, 45);
    struct Case {
        int x, y;
        bool hit;
        unsigned char type;
        // The points lie on the edges: 29,9 is the last pixel of the heading cell, 30,10 the first
        // of the next column and row, 59,44 the last of the view, and x = 60 is already outside.
        int row, column;
    } cases[] = {
        {0, 0, true, KxHEADING, 0, 0},   {29, 9, true, KxHEADING, 0, 0},
        {30, 10, true, KxCONTENT, 0, 1}, {59, 44, true, KxCONTENT, 3, 2},
        {60, 10, false, 0, 0, 0},        {-1, 10, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Values that no hit can return, so an output the call failed to write shows up as a
        // mismatch.
        unsigned char type = 99;
        int r = -9, col = -9;
        EXPECT_EQ(m.xyToRowColumn(c.x, c.y, &type, &r, &col), c.hit) << c.x << "," << c.y;
        if (c.hit) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(r, c.row);
            EXPECT_EQ(col, c.column);
        }
    }
    // The columns are 90 wide in a view of 60, so an offset of up to 30 keeps the view filled and
    // 25 is taken unchanged.
    m.setHorizontalOffset(25);
    EXPECT_EQ(m.horizontalOffset(), 25);
    KxGridRect rect;
    // With false the rectangle is not cut to the view: column 1 starts at 30 - 25 = 5. With true,
    // as below, column 0 runs from -25 to 5 and is cut to x 0 and width 5.
    ASSERT_TRUE(m.rowColumnToXY(KxCONTENT, 0, 1, false, &rect));
    EXPECT_EQ(rect.x, 5);
    EXPECT_EQ(rect.y, 10);
    ASSERT_TRUE(m.rowColumnToXY(KxCONTENT, 0, 0, true, &rect));
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.width, 5);
    m.setScrollPosition(3);
    EXPECT_FALSE(m.rowColumnToXY(KxCONTENT, 2, 0, false, &rect)); // scrolled out above
}

TEST(KxGridModelHandles, RowAndColumnHandlesFollowTheirRows) {
    KxGridModel m;
    fill(m, 4, 2);
    KtMessageList msgs;
    ASSERT_TRUE(m.addRows(KxHEADING, -1, 1, msgs));
    // Both pointers are kept across the deletion and the insertion below, so the records must not
    // change their address when other rows or columns come or go.
    KxGridRowRec* third = m.row(KxCONTENT, 2);
    KxGridColumnRec* second = m.column(1);
    ASSERT_TRUE(m.deleteRows(KxCONTENT, 0, 1, msgs));
    // Inserted in front, so the column held in second moves from 1 to 2, as the deletion of row 0
    // moves the held row from 2 to 1.
    ASSERT_TRUE(m.addColumns(0, 1, msgs));
    unsigned char type;
    int index;
    ASSERT_TRUE(m.findRow(third, &type, &index));
    EXPECT_EQ(type, KxCONTENT);
    EXPECT_EQ(index, 1);
    // Heading and content rows share one lookup, so the returned type is needed to tell which of
    // the two the index counts in.
    ASSERT_TRUE(m.findRow(m.row(KxHEADING, 0), &type, &index));
    EXPECT_EQ(type, KxHEADING);
    ASSERT_TRUE(m.findColumn(second, &index));
    EXPECT_EQ(index, 2);
    ASSERT_TRUE(m.deleteRows(KxCONTENT, 1, 1, msgs));
    EXPECT_FALSE(m.findRow(third, &type, &index)); // a deleted row is never read
}

TEST(KxGridModelSort, OneSortArrowAtATime) {
    KxGridModel m;
    fill(m, 1, 3);
    KtMessageList msgs;
    ASSERT_TRUE(m.setSortType(1, KxSORT_ASCENDING, msgs));
    // Setting an arrow on column 2 has to clear the one on column 1.
    ASSERT_TRUE(m.setSortType(2, KxSORT_DESCENDING, msgs));
    EXPECT_EQ(m.column(1)->sortType, KxSORT_NONE);
    EXPECT_EQ(m.column(2)->sortType, KxSORT_DESCENDING);
    // Column 0 has no arrow, so clearing it must not touch the one on column 2.
    ASSERT_TRUE(m.setSortType(0, KxSORT_NONE, msgs));
    EXPECT_EQ(m.column(2)->sortType, KxSORT_DESCENDING);
}

} // namespace
