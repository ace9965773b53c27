// The table state through a recording fake table (no grid): heading-click sorting, toggle
// cells, titles and sort shown when the grid exists, and row reordering.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "widgets/KuTableBase.h"
#include "widgets/testsupport/KuTableBaseStub.h"

namespace {

// Records what the base asks of the table; rows are plain ints.
struct RecordingTable : kwtest::KuTableBaseStub {
    bool created = false;
    std::vector<std::pair<int, int>> swaps;
    // The rows as they stand after the swaps so far. It may stay empty in tests that need no row
    // contents.
    std::vector<int> rows;
    int columnsAdded = 0;
    // One log for several kinds of call, so that a test can compare their order as well as their
    // number.
    std::vector<std::string> calls;
    bool gridToggle = true;
    std::vector<std::pair<int, int>> stored;

    bool notCreated() override { return !created; }
    void swapRows(int a, int b) override {
        swaps.emplace_back(a, b);
        // Every swap is recorded, but contents move only if the test has filled the rows; indexing
        // an empty vector would be undefined.
        if (!rows.empty())
            std::swap(rows[size_t(a)], rows[size_t(b)]);
    }
    void addColumns() override { ++columnsAdded; }
    void setStoredToggle(int row, int column, bool state) override {
        stored.emplace_back(row, column);
        calls.push_back("store " + std::to_string(state));
    }
    bool cellToggleState(int, int) override { return gridToggle; }
    void notifyCellChanged(int row, int column) override {
        calls.push_back("changed " + std::to_string(row) + "," + std::to_string(column));
    }
    void showColumnTitles(const std::vector<KtStr>& titles) override {
        calls.push_back("titles " + std::to_string(titles.size()));
    }
    void showSortIndicator(int column, int direction) override {
        calls.push_back("sort " + std::to_string(column) + "," + std::to_string(direction));
    }
    // The other row and selection operations do nothing (the stub).
    int rowCount() override { return int(rows.size()); }
};

struct SortNotice {
    std::vector<std::pair<int, int>> seen;
    // Static, so that it fits a plain function pointer; the object comes back through the data
    // pointer and must outlive the table's use of the callback.
    static void record(void* data, int column, int direction) {
        static_cast<SortNotice*>(data)->seen.emplace_back(column, direction);
    }
};

TEST(KuTableBase, headingClicksSortAscendingThenFlip) {
    RecordingTable table;
    SortNotice notice;
    table.setSortCallback(SortNotice::record, &notice);
    table.setSortable(true);
    table.headingClicked(2);
    table.headingClicked(2);
    table.headingClicked(2);
    table.headingClicked(0);
    // Direction 0 is ascending and 1 descending. A new column starts at 0 and the same column
    // flips, so three clicks on column 2 give 0, 1, 0, and column 0 then starts at 0 again.
    EXPECT_EQ(notice.seen, (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}, {2, 0}, {0, 0}}));
    EXPECT_EQ(table.sortColumn(), 0);
    EXPECT_EQ(table.sortDirection(), 0);
    EXPECT_TRUE(table.swaps.empty()); // a click does not reorder rows
}

TEST(KuTableBase, headingClicksChangeNothingWhenSortingIsOff) {
    RecordingTable table;
    SortNotice notice;
    table.setSortCallback(SortNotice::record, &notice);
    // Sorting is off until it is switched on, so the click is dropped before it reaches the state,
    // the callback or the indicator.
    table.headingClicked(1);
    EXPECT_TRUE(notice.seen.empty());
    EXPECT_EQ(table.sortColumn(), -1);
    EXPECT_TRUE(table.calls.empty());
}

TEST(KuTableBase, toggleColumnsFollowTheColumnCount) {
    RecordingTable table;
    EXPECT_EQ(table.columnCount(), 1);
    EXPECT_FALSE(table.isToggleColumn(0));
    table.setToggleColumn(0);
    table.setColumnCount(3);
    EXPECT_TRUE(table.isToggleColumn(0));
    EXPECT_FALSE(table.isToggleColumn(1));
    EXPECT_FALSE(table.isToggleColumn(2));
    table.setToggleColumn(2);
    // Shrinking to one column discards the flag of column 2, so growing again must not bring the
    // old value back.
    table.setColumnCount(1);
    table.setColumnCount(3); // the dropped flags come back false
    EXPECT_FALSE(table.isToggleColumn(2));
    // Without a grid only the count is kept. Growing asks the table for new columns once the grid
    // exists.
    EXPECT_EQ(table.columnsAdded, 0);
    table.created = true;
    table.setColumnCount(4);
    EXPECT_EQ(table.columnsAdded, 1);
    table.setToggleColumn(9); // outside: ignored
    EXPECT_FALSE(table.isToggleColumn(9));
}

TEST(KuTableBase, cellChangesStoreToggleStatesAndAlwaysNotify) {
    RecordingTable table;
    table.setColumnCount(2);
    table.setToggleColumn(1);
    table.gridToggle = false;
    table.cellValueChanged(4, 1);
    table.cellValueChanged(5, 0);
    // The state is stored before the client is told, so a client that reads it in the notice sees
    // the new value. Column 0 is no toggle column and is only reported.
    EXPECT_EQ(table.calls, (std::vector<std::string>{"store 0", "changed 4,1", "changed 5,0"}));
    EXPECT_EQ(table.stored, (std::vector<std::pair<int, int>>{{4, 1}}));
}

TEST(KuTableBase, titlesAndSortAreShownOnceTheGridExists) {
    RecordingTable table;
    table.setColumnTitles({KtStr("Name"), KtStr("Value")});
    table.setSort(1, 1);
    EXPECT_TRUE(table.calls.empty());
    EXPECT_EQ(table.columnTitles().size(), 2u);
    table.created = true;
    table.applyColumnTitles();
    table.applySort();
    // Once the grid exists, setting a sort shows it directly, without applySort. Column -1 stands
    // for no sort column.
    table.setSort(-1, 0);
    table.setColumnTitles({});
    table.applyColumnTitles(); // no titles: nothing
    EXPECT_EQ(table.calls, (std::vector<std::string>{"titles 2", "sort 1,1", "sort -1,0"}));
    SortNotice notice;
    table.setSortCallback(SortNotice::record, &notice);
    table.setSortAndNotify(3, 1);
    table.notifySort(0, 0);
    EXPECT_EQ(notice.seen, (std::vector<std::pair<int, int>>{{3, 1}, {0, 0}}));
}

TEST(KuTableBase, selectionNoticesReachTheClientOnceOneIsSet) {
    RecordingTable table;
    table.notifySelection(); // no callback yet: nothing happens
    struct Seen {
        std::vector<KuTableBase*> tables;
    } seen;
    // A lambda without captures converts to the function pointer needed here, so the record is
    // passed as the data pointer.
    table.setSelectionCallback(
        [](KuTableBase* t, void* data) { static_cast<Seen*>(data)->tables.push_back(t); }, &seen);
    table.notifySelection();
    table.notifySelection();
    EXPECT_EQ(seen.tables, (std::vector<KuTableBase*>{&table, &table}));
    EXPECT_TRUE(table.calls.empty());
}

struct ReorderCase {
    const char* label;
    // The value at position i is the old row that ends up there.
    std::vector<int> order;
    std::vector<std::pair<int, int>> swaps;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const ReorderCase& c, std::ostream* os) {
    *os << c.label;
}

// For {2, 0, 1} the rows start as 0 1 2. Swapping 0 and 2 gives 2 1 0, then swapping 1 and 2 gives
// 2 0 1. After each swap the lower position is final.
const ReorderCase reorderCases[] = {
    {"Rotation", {2, 0, 1}, {{0, 2}, {1, 2}}},
    {"Identity", {0, 1, 2, 3}, {}},
    {"Reverse", {3, 2, 1, 0}, {{0, 3}, {1, 2}}},
    {"Empty", {}, {}},
};

class ReorderRows : public ::testing::TestWithParam<ReorderCase> {};

TEST_P(ReorderRows, swapsEachRowIntoItsPlaceOnce) {
    RecordingTable table;
    const std::vector<int>& order = GetParam().order;
    table.rows.resize(order.size());
    // Each row starts out holding its own number, so the rows equal the order exactly when every
    // row has reached its place.
    std::iota(table.rows.begin(), table.rows.end(), 0);
    EXPECT_TRUE(table.reorderRows(order));
    EXPECT_EQ(table.swaps, GetParam().swaps);
    EXPECT_EQ(table.rows, order);
}

INSTANTIATE_TEST_SUITE_P(Orders, ReorderRows, ::testing::ValuesIn(reorderCases),
                         [](const ::testing::TestParamInfo<ReorderCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(KuTableBase, randomOrdersEndInPlaceWithFewerSwapsThanRows) {
    // The fixed seed makes a failing trial repeatable with the same standard library.
    std::mt19937 random(7);
    for (int trial = 0; trial < 50; ++trial) {
        int n = 1 + int(random() % 200);
        std::vector<int> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        RecordingTable table;
        table.rows.resize(size_t(n));
        std::iota(table.rows.begin(), table.rows.end(), 0);
        ASSERT_TRUE(table.reorderRows(order));
        ASSERT_EQ(table.rows, order) << "trial " << trial;
        // Each swap puts at least one row in its final place and the last one puts two, so n rows
        // need at most n - 1 swaps, and a single row none.
        EXPECT_LE(int(table.swaps.size()), n - 1);
    }
}

TEST(KuTableBase, anOrderThatIsNoPermutationMovesNothing) {
    // One order repeats a row, one names row 3 although it has three entries, and one has a
    // negative row. They must be refused before the first swap, or the table would be left half
    // reordered.
    for (const std::vector<int>& order :
         {std::vector<int>{0, 0, 1}, std::vector<int>{0, 3, 1}, std::vector<int>{-1, 0}}) {
        RecordingTable table;
        EXPECT_FALSE(table.reorderRows(order));
        EXPECT_TRUE(table.swaps.empty());
    }
}

struct FakeButtons : KuListBtnsBase {
    bool has = false;
    int refreshes = 0;
    bool hasMoveButton() override { return has; }
    void refreshMoveButton() override { ++refreshes; }
};

TEST(KuListBtnsBase, updatesTheMoveArrowsOnlyWhenTheRowHasThem) {
    FakeButtons buttons;
    // The fake starts without a move button, so the update must stop at that question and not
    // touch the arrows.
    buttons.updateButtons();
    EXPECT_EQ(buttons.refreshes, 0);
    buttons.has = true;
    buttons.updateButtons();
    EXPECT_EQ(buttons.refreshes, 1);
}

} // namespace
