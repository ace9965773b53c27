// The table view over the grid widget: stored rows against the grid's rows under random
// edits, row removal in runs from the end and swaps as one reordering (through the wrapped
// grid calls), headings and sorting by real heading clicks, column widths, toggle cells by
// real clicks, selection by mode and by the calls, scrolling, the button row's move control
// and default action, and a table destroyed from inside its own callback.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>
#include <chrono>

#include <algorithm>
#include <ostream>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "widgets/KwTable.h"
#include "widgets/KwConstruct.h"
#include "widgets/grid/KxGrid.h"
#include "widgets/grid/KxGridP.h"
#include "toolkit/testsupport/FailedWindowPicture.h"
#include "KwGridDrain.h"
#include "widgets/testsupport/KwWrappedCalls.h"
#include "widgets/testsupport/KwTestApp.h"

// The grid calls whose count matters, recorded on their way to the grid (KwWrappedCalls.h).
namespace {
// One recorded call in a form that fits three grid functions. A delete or reorder fills position
// and count with rows; a "strings" call puts the row in position and the column in count. The
// positions are filled by a reorder alone, the data by a "strings" call alone.
struct GridCall {
    std::string name;
    int position;
    int count;
    std::vector<int> positions;
    std::string data;
};
// The wrappers are free functions with no data pointer of their own, so the list is shared by all
// tests in the program. SetUp empties it, and a test clears it again when it wants to count from a
// certain point.
std::vector<GridCall>& gridCalls() {
    static std::vector<GridCall> calls;
    return calls;
}
} // namespace

// The quoted names are mangled C++ names, which contain the parameter types. If the signature of
// one of these grid functions changes, its name changes with it and has to be adjusted here and at
// the matching wrapper.
KW_REAL(realDeleteRows, "_Z16KxGridDeleteRowsP10_WidgetRechii", void,
        (Widget w, unsigned char type, int position, int count), (w, type, position, count))
KW_REAL(realReorderRows, "_Z17KxGridReorderRowsP10_WidgetRecPiii", void,
        (Widget w, int* positions, int position, int count), (w, positions, position, count))
KW_REAL(realSetStringsPos, "_Z19KxGridSetStringsPosP10_WidgetRechihiPKc", void,
        (Widget w, unsigned char rowType, int row, unsigned char columnType, int column,
         const char* data),
        (w, rowType, row, columnType, column, data))

void wrapDeleteRows(Widget w, unsigned char type, int position, int count)
    KW_WRAPPER_OF("_Z16KxGridDeleteRowsP10_WidgetRechii");
// Records the call and passes it on unchanged, so the grid still does the work. The tests can
// therefore check both the calls made and the state the grid ends up in.
void wrapDeleteRows(Widget w, unsigned char type, int position, int count) {
    gridCalls().push_back({"delete", position, count, {}, {}});
    realDeleteRows(w, type, position, count);
}
void wrapReorderRows(Widget w, int* positions, int position, int count)
    KW_WRAPPER_OF("_Z17KxGridReorderRowsP10_WidgetRecPiii");
void wrapReorderRows(Widget w, int* positions, int position, int count) {
    // The positions are copied into the record because the array belongs to the caller and may be
    // gone by the time a test looks at it.
    gridCalls().push_back(
        {"reorder", position, count, std::vector<int>(positions, positions + count), {}});
    realReorderRows(w, positions, position, count);
}
void wrapSetStringsPos(Widget w, unsigned char rowType, int row, unsigned char columnType,
                       int column, const char* data)
    KW_WRAPPER_OF("_Z19KxGridSetStringsPosP10_WidgetRechihiPKc");
void wrapSetStringsPos(Widget w, unsigned char rowType, int row, unsigned char columnType,
                       int column, const char* data) {
    // A std::string cannot be built from a null pointer, so null data is recorded as an empty
    // text. The grid still receives the original pointer.
    gridCalls().push_back({"strings", row, column, {}, data ? data : ""});
    realSetStringsPos(w, rowType, row, columnType, column, data);
}

namespace {

// Turns a number into a distinct pointer that identifies a row; tag(2) is 0x3002. It points at
// nothing and must be compared, never followed.
void* tag(int i) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(0x3000 + i));
}

// An Xt warning handler receives the message and nothing else, so the captured texts have to go
// into a list it can reach without a fixture pointer.
std::vector<std::string>& warnings() {
    static std::vector<std::string> list;
    return list;
}
void captureWarning(String message) {
    warnings().push_back(message ? message : "");
}

// Counts what a table reports. A test passes the address of one object as callback data, and the
// static functions cast it back, so the object has to outlive the table's last callback.
struct Notices {
    int selections = 0;
    std::vector<std::pair<int, int>> sorts;
    std::vector<std::pair<int, int>> cellChanges;
    int activations = 0;
    int defaultPresses = 0;
    static void selection(KuTableBase*, void* data) { ++static_cast<Notices*>(data)->selections; }
    static void sort(void* data, int column, int direction) {
        static_cast<Notices*>(data)->sorts.emplace_back(column, direction);
    }
    static void cellChanged(KwTable*, int row, int column, void* data) {
        static_cast<Notices*>(data)->cellChanges.emplace_back(row, column);
    }
    static void activated(KwTable*, void* data, KuListBtnsClient<KwTable>*, KwListBtns<KwTable>*) {
        ++static_cast<Notices*>(data)->activations;
    }
    static void pressed(KwTable*, void* data, void*) {
        ++static_cast<Notices*>(data)->defaultPresses;
    }
};

struct TableFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        // Each test gets its own popup shell of a known size, which makes row visibility and the
        // need for scroll bars depend on the test's data and not on an earlier test.
        shell = XtVaCreatePopupShell("tableShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 360, XmNheight, 300, nullptr);
        // The handler is set for the whole application context, not for this shell. The former one
        // is kept so that TearDown can put it back for other tests.
        formerHandler = XtAppSetWarningHandler(kwtest::context(), captureWarning);
        warnings().clear();
        gridCalls().clear();
    }
    void TearDown() override {
        if (!shell)
            return;
        // The picture needs a window, and a shell has one only after it was realized. A test that
        // failed before show() has none to save.
        if (HasFailure() && XtIsRealized(shell))
            testsupport::saveFailedTestWindow(XtWindow(shell), "widget-test-failures");
        // A test that stopped at a failed assertion may have left the button down, and the pointer
        // state belongs to the display that later tests use.
        kwtest::releaseButton();
        XtDestroyWidget(shell);
        kwtest::waitIdle();
        // Restored last, after the shell is destroyed and the events have settled, so that
        // warnings raised by the destruction still go to this fixture's list.
        XtAppSetWarningHandler(kwtest::context(), formerHandler);
    }
    // Creates the table in the shell, gives the form its size, then manages and pops it up. Rows
    // and settings given to the table before this call take effect here. After the wait the grid
    // has a window and a layout, which clicks and scrolling need.
    void show(KwTable& table) {
        table.create(shell, "table", KwArgList());
        XtVaSetValues(table.form(), XmNwidth, 360, XmNheight, 300, nullptr);
        table.manage();
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    // Text and closure both carry the original row number: row 4 has "r4 c0" and tag(4). After
    // moves or removals a test can therefore tell which row ended up where. The table gets as many
    // texts per row as the columns argument says, which may be fewer than its columns.
    static void fill(KwTable& table, int count, int columns = 1) {
        for (int i = 0; i < count; ++i) {
            std::vector<KtStr> texts;
            for (int j = 0; j < columns; ++j) {
                KtStr text;
                text.format("r%d c%d", i, j);
                texts.push_back(text);
            }
            table.addRow(texts, tag(i));
        }
    }
    // Reaches past the table into the grid widget's private part, so that tests compare what the
    // grid holds and not what the table remembers.
    static KxGridModel& model(KwTable& table) { return *kxGridPart(table.grid()).model; }
    // A missing cell gives a text that no test expects, so the comparison fails with a readable
    // message and no null pointer is followed.
    static std::string gridText(KwTable& table, int row, int column) {
        KxGridCell* c = model(table).cell(KxCONTENT, row, column);
        return c ? c->text : std::string("<no cell>");
    }
    // Clicks the middle of a cell.
    static void clickCell(KwTable& table, unsigned char rowType, int row, int column,
                          unsigned int modifiers = 0) {
        XRectangle rect;
        // A failed assertion leaves this helper and not the test that called it, so the click is
        // skipped and the test goes on, already marked as failed.
        ASSERT_EQ(KxGridRowColumnToXY(table.grid(), rowType, row, KxCONTENT, column, True, &rect),
                  0);
        // The target is the middle of the rectangle the grid reports: a cell at x = 10 with a
        // width of 40 is clicked at x = 30.
        kwtest::clickAt(table.grid(), rect.x + rect.width / 2, rect.y + rect.height / 2, 1,
                        modifiers);
        kwtest::waitIdle();
    }
    std::vector<int> selected(KwTable& table) { return table.selectedRows(); }

    Widget shell = nullptr;
    XtErrorHandler formerHandler = nullptr;
};

TEST_F(TableFixture, rowsAddedBeforeCreationAppearInOrderUnderTheHeadings) {
    KwTable table;
    table.setColumnCount(2);
    table.setColumnTitles({KtStr("Name"), KtStr("Value")});
    fill(table, 3, 2);
    // Rows added before creation are kept but not yet counted. The count becomes 3 when show()
    // creates the grid.
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_TRUE(table.notCreated());
    EXPECT_EQ(table.columnCount(), 2);
    show(table);
    ASSERT_EQ(table.rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(gridText(table, r, c), "r" + std::to_string(r) + " c" + std::to_string(c));
    KxGridModel& m = model(table);
    ASSERT_EQ(m.rowCount(KxHEADING), 1);
    EXPECT_EQ(m.cell(KxHEADING, 0, 0)->text, "Name");
    EXPECT_EQ(m.cell(KxHEADING, 0, 1)->text, "Value");
    // A separating line on the left of every heading but the first.
    EXPECT_EQ(m.cell(KxHEADING, 0, 0)->borderType[KxLEFT], KxBORDER_NONE);
    EXPECT_EQ(m.cell(KxHEADING, 0, 1)->borderType[KxLEFT], KxBORDER_LINE);
    // Reading the front of an empty list would be undefined, but googletest evaluates the streamed
    // message only when the check fails, and then the list holds at least one entry. The same
    // pattern ends many of the tests below.
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

// Random edits through the table against a plain model of rows; after each the stored rows,
// the grid's rows and the model agree cell by cell.
TEST_F(TableFixture, storedRowsAndGridRowsCorrespondUnderRandomEdits) {
    struct Row {
        std::vector<std::string> texts; // "" = no text
        bool toggle = false;
        void* closure;
    };
    KwTable table;
    table.setColumnCount(3);
    table.setToggleColumn(2);
    table.setSelectionMode(3);
    show(table);
    std::vector<Row> expect;
    // The seed is fixed, so a failing step number means the same edits when the test is run again.
    std::mt19937 random(41);
    // The number goes up with each new row and is not reused, so closures stay unique through the
    // whole run. The removal by closure at the end of the chain relies on that to take exactly one
    // row.
    int next = 0;
    auto newRow = [&]() {
        Row row;
        row.closure = tag(next);
        row.texts = {"a" + std::to_string(next), "b" + std::to_string(next), ""};
        ++next;
        return row;
    };
    // Builds the table's own kind of row from a model row. The third cell is a toggle and gets a
    // state but no text, which matches the empty third text in the model.
    auto stored = [](const Row& row) {
        KuTableRow out;
        out.closure = row.closure;
        out.cells.resize(3);
        out.cells[0].setText(KtStr(row.texts[0].c_str()));
        out.cells[1].setText(KtStr(row.texts[1].c_str()));
        out.cells[2].setToggle(row.toggle);
        return out;
    };
    for (int step = 0; step < 300; ++step) {
        const int n = int(expect.size());
        const int op = int(random() % 9);
        std::string what;
        // While there are fewer than three rows, a row is added whatever was drawn. This keeps n
        // above zero for the random() % n in the other branches, and gives the swaps and
        // reorderings something to move.
        if (op == 0 || n < 3) {
            Row row = newRow();
            table.addRow({KtStr(row.texts[0].c_str()), KtStr(row.texts[1].c_str())},
                         row.closure);
            expect.push_back(row);
            what = "addRow";
        } else if (op == 1) {
            std::vector<KuTableRow> more;
            for (int k = 0; k < 3; ++k) {
                Row row = newRow();
                row.toggle = k == 1;
                more.push_back(stored(row));
                expect.push_back(row);
            }
            table.appendRows(more);
            what = "appendRows";
        } else if (op == 2 && random() % 8 == 0) {
            std::vector<KuTableRow> all;
            std::vector<Row> replacement;
            for (int k = 0; k < 4; ++k) {
                replacement.push_back(newRow());
                all.push_back(stored(replacement.back()));
            }
            table.setRows(all);
            expect = replacement;
            what = "setRows";
        } else if (op == 3) {
            const int r = int(random() % n), c = int(random() % 2);
            const std::string text = "t" + std::to_string(step);
            table.setCellText(r, c, KtStr(text.c_str()));
            expect[size_t(r)].texts[size_t(c)] = text;
            what = "setCellText";
        } else if (op == 4) {
            const int r = int(random() % n);
            const bool state = random() % 2 == 0;
            table.setCellToggle(r, 2, state);
            expect[size_t(r)].toggle = state;
            what = "setCellToggle";
        } else if (op == 5) {
            // Repeats and rows outside the table are dropped.
            std::vector<int> indices = {int(random() % n), int(random() % n), n + 3, -1};
            indices.push_back(indices[0]);
            // The model needs the clean list worked out by hand: sorted, without repeats, and
            // erased from the back so that the smaller indices stay right. For the draws 4 and 1
            // the list is {1, 4}, and row 4 goes before row 1. The table itself gets the untidy
            // list.
            std::vector<int> doomed = {indices[0], indices[1]};
            std::sort(doomed.begin(), doomed.end());
            doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
            for (size_t k = doomed.size(); k-- > 0;)
                expect.erase(expect.begin() + doomed[k]);
            table.removeRows(indices);
            what = "removeRows";
        } else if (op == 6) {
            const int a = int(random() % n), b = int(random() % n);
            table.swapRows(a, b);
            std::swap(expect[size_t(a)], expect[size_t(b)]);
            what = "swapRows";
        } else if (op == 7) {
            // Entry k names the old row that moves to place k. With {2, 0, 1} the old third row
            // comes first. The model is rebuilt by the same reading, so a table that took the list
            // the other way round would soon disagree.
            std::vector<int> order(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k)
                order[size_t(k)] = k;
            std::shuffle(order.begin(), order.end(), random);
            ASSERT_TRUE(table.reorderRows(order));
            std::vector<Row> reordered;
            for (int k : order)
                reordered.push_back(expect[size_t(k)]);
            expect = reordered;
            what = "reorderRows";
        } else {
            const int r = int(random() % n);
            // The second closure is far beyond any number this run can reach, so it belongs to no
            // row and must be passed over.
            table.removeClosures({expect[size_t(r)].closure, tag(100000)});
            expect.erase(expect.begin() + r);
            what = "removeClosures";
        }
        SCOPED_TRACE("step " + std::to_string(step) + " " + what);
        // The sizes are asserted before the cells, as the loop below uses the model's size to
        // index the table's lists.
        ASSERT_EQ(table.rowCount(), int(expect.size()));
        ASSERT_EQ(int(table.storedRows().size()), int(expect.size()));
        for (int r = 0; r < int(expect.size()); ++r) {
            const Row& row = expect[size_t(r)];
            ASSERT_EQ(table.allClosures()[size_t(r)], row.closure);
            for (int c = 0; c < 2; ++c) {
                ASSERT_EQ(std::string(table.cellText(r, c).charsOrEmpty()), row.texts[size_t(c)]);
                ASSERT_EQ(gridText(table, r, c), row.texts[size_t(c)]);
            }
            // The third cell must still be a toggle cell after each kind of edit, including rows
            // that came in through a batch or were moved.
            ASSERT_EQ(model(table).cell(KxCONTENT, r, 2)->type, KxTOGGLE_CELL);
            ASSERT_EQ(model(table).cell(KxCONTENT, r, 2)->toggleSet, row.toggle);
            ASSERT_EQ(table.cell(r, 2).toggle, row.toggle);
        }
    }
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

TEST_F(TableFixture, removeRowsDeletesRunsFromTheEndAndRestoresTheFrozenState) {
    KwTable table;
    fill(table, 8);
    show(table);
    Widget grid = table.grid();
    // Lets the grid finish its pending work, so that the draw count read next is a steady base for
    // the comparisons below.
    drainGrid(grid);
    const unsigned long drawsBefore = kxGridPart(grid).drawCount;
    // The list is sorted and rid of its repeat, which leaves 2, 3 and 5, and these form two runs:
    // row 5 alone and rows 2 to 3. The later run goes first, because deleting rows 2 and 3 first
    // would shift row 5 to another position.
    table.removeRows({5, 2, 3, 5});
    ASSERT_EQ(gridCalls().size(), 2u);
    EXPECT_EQ(gridCalls()[0].name, "delete");
    EXPECT_EQ(gridCalls()[0].position, 5);
    EXPECT_EQ(gridCalls()[0].count, 1);
    EXPECT_EQ(gridCalls()[1].position, 2);
    EXPECT_EQ(gridCalls()[1].count, 2);
    EXPECT_EQ(table.allClosures(), (std::vector<void*>{tag(0), tag(1), tag(4), tag(6), tag(7)}));
    Boolean frozen = True;
    XtVaGetValues(grid, KxNlayoutFrozen, &frozen, nullptr);
    EXPECT_FALSE(frozen);
    EXPECT_EQ(kxGridPart(grid).drawCount, drawsBefore); // not at once
    // Two deletions lead to a single draw, and not before the pending work is run. The check
    // before this line shows that nothing was drawn during the call itself.
    drainGrid(grid);
    EXPECT_EQ(kxGridPart(grid).drawCount, drawsBefore + 1);

    // Inside a caller's frozen section the grid stays frozen; nothing outside the rows calls
    // the grid at all.
    gridCalls().clear();
    // The call returns the state that was in force before. It was false, which shows again that
    // removeRows had left the grid unfrozen.
    const bool former = table.setLayoutFrozen(true);
    EXPECT_FALSE(former);
    table.removeRows({0});
    table.removeRows({});
    table.removeRows({-1, 99});
    XtVaGetValues(grid, KxNlayoutFrozen, &frozen, nullptr);
    EXPECT_TRUE(frozen);
    // Of the three removals just the one for row 0 reaches the grid. The empty list and the two
    // rows outside the table end before any grid call.
    EXPECT_EQ(gridCalls().size(), 1u);
    table.setLayoutFrozen(false);
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

TEST_F(TableFixture, swapPassesOneReorderingAndExchangesTheStoredRows) {
    KwTable table;
    fill(table, 6);
    show(table);
    // Swapping a row with itself must not reach the grid at all, not even as a reordering that
    // changes nothing.
    table.swapRows(3, 3);
    EXPECT_TRUE(gridCalls().empty());
    table.swapRows(4, 1);
    ASSERT_EQ(gridCalls().size(), 1u);
    EXPECT_EQ(gridCalls()[0].name, "reorder");
    EXPECT_EQ(gridCalls()[0].position, 1);
    // The reordering covers the span from the smaller to the larger row, here 1 to 4, whichever
    // was given first. The list names the old row for each place in it: 4 and 1 change ends, 2 and
    // 3 stay where they are.
    EXPECT_EQ(gridCalls()[0].positions, (std::vector<int>{4, 2, 3, 1}));
    EXPECT_EQ(table.allClosures(),
              (std::vector<void*>{tag(0), tag(4), tag(2), tag(3), tag(1), tag(5)}));
    EXPECT_EQ(gridText(table, 1, 0), "r4 c0");
    EXPECT_EQ(gridText(table, 4, 0), "r1 c0");
}

TEST_F(TableFixture, rowStringsSkipCellsWithoutTextAndRowsOutsideTheTable) {
    KwTable table;
    table.setColumnCount(3);
    show(table);
    table.addRow({KtStr("one"), KtStr(), KtStr("two")}, tag(1));
    EXPECT_EQ(table.rowTexts(), (std::vector<KtStr>{KtStr("one two")}));
    gridCalls().clear();
    table.setRowStrings(0);
    ASSERT_EQ(gridCalls().size(), 1u);
    // The middle cell has no text, but its place between the two breaks is kept; otherwise "two"
    // would land in the second column. The row text checked above treats the gap differently and
    // joins the texts with one blank.
    EXPECT_EQ(gridCalls()[0].data, "one||two");
    EXPECT_EQ(gridCalls()[0].position, 0);
    gridCalls().clear();
    table.setRowStrings(5);
    table.setRowsStrings({-1, 7});
    EXPECT_TRUE(gridCalls().empty());
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

// Rows given in one batch reach the grid's cells as the texts a later edit of a shown row
// writes, also texts with the grid's field break '|', a line break or nothing; a cell edited
// after the batch still becomes a text cell.
TEST_F(TableFixture, batchRowsShowTheTextsThatEditsOfShownRowsShow) {
    // The grid's string calls split their data at '|', so a text containing that character could
    // spill into the next cell if a batch were passed on without care. The other entries cover a
    // line break and an empty text.
    const std::vector<std::string> texts = {"plain", "a|b|", "two\nlines", "", "|"};
    KwTable table;
    table.setColumnCount(2);
    show(table);
    auto batch = [&](int first) {
        std::vector<KuTableRow> rows;
        for (size_t i = 0; i < texts.size(); ++i) {
            KuTableRow row;
            row.closure = tag(first + int(i));
            row.cells.resize(2);
            row.cells[0].setText(KtStr(texts[i].c_str()));
            row.cells[1].setText(KtStr("x"));
            rows.push_back(row);
        }
        return rows;
    };
    // The same texts go in by both batch calls, the second time with closures from tag(10) on, so
    // that closures stay distinct across the ten rows.
    table.setRows(batch(0));
    table.appendRows(batch(10));
    const int n = int(texts.size());
    ASSERT_EQ(table.rowCount(), 2 * n);
    // The same texts written one by one into the second column of shown rows.
    for (int r = 0; r < 2 * n; ++r)
        table.setCellText(r, 1, KtStr(texts[size_t(r % n)].c_str()));
    for (int r = 0; r < 2 * n; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const std::string& text = texts[size_t(r % n)];
        // For a text with a line break, the test leaves open what the grid stores and requires
        // just that both ways of writing agree. Texts without one must arrive unchanged.
        if (text.find('\n') == std::string::npos) {
            EXPECT_EQ(gridText(table, r, 0), text);
        }
        EXPECT_EQ(gridText(table, r, 0), gridText(table, r, 1));
        EXPECT_EQ(model(table).cell(KxCONTENT, r, 1)->type, KxSTRING_CELL);
    }
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

// Real clicks on the headings: the sort callback and the indicator on the sort column.
TEST_F(TableFixture, headingClicksSortASortableTableOnly) {
    for (bool sortable : {true, false}) {
        SCOPED_TRACE(sortable ? "sortable" : "not sortable");
        KwTable table;
        Notices notices;
        table.setColumnCount(5);
        table.setColumnTitles({KtStr("a"), KtStr("b"), KtStr("c"), KtStr("d"), KtStr("e")});
        table.setColumnWidths({4, 4, 4, 4, 4});
        table.setSortable(sortable);
        table.setSortCallback(Notices::sort, &notices);
        fill(table, 3, 5);
        show(table);
        // Three clicks on one heading give the directions 0, 1 and 0, so a repeated click turns
        // the order round. A click on another heading starts there with 0 again.
        for (int column : {2, 2, 2, 4})
            clickCell(table, KxHEADING, 0, column);
        KxGridModel& m = model(table);
        if (sortable) {
            EXPECT_EQ(notices.sorts,
                      (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}, {2, 0}, {4, 0}}));
            EXPECT_EQ(table.sortColumn(), 4);
            EXPECT_EQ(m.column(4)->sortType, KxSORT_ASCENDING);
        } else {
            EXPECT_TRUE(notices.sorts.empty());
            EXPECT_EQ(table.sortColumn(), -1);
            EXPECT_EQ(table.sortDirection(), 0);
            for (int c = 0; c < 5; ++c)
                EXPECT_EQ(m.column(c)->sortType, KxSORT_NONE) << c;
        }
        // Takes this pass's form out of the shell before the next pass manages its own form there.
        XtUnmanageChild(table.form());
    }
}

TEST_F(TableFixture, descendingSortShowsTheDescendingIndicator) {
    KwTable table;
    table.setColumnCount(3);
    table.setColumnTitles({KtStr("a"), KtStr("b")});
    show(table);
    // The second argument is the direction: 1 shows as descending, and 0 stands for ascending, as
    // the heading clicks above show.
    table.setSort(1, 1);
    EXPECT_EQ(model(table).column(1)->sortType, KxSORT_DESCENDING);
    // Neither -1 nor 7 names one of the three columns. Both must be taken without a warning from
    // the grid, which the captured list shows.
    table.setSort(-1, 0);
    table.setSort(7, 0);
    // Titles for fewer columns than the grid has, and a sort column beyond them, give no
    // warning.
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

TEST_F(TableFixture, columnWidthsFollowFixedAutomaticAndNegativeEntries) {
    struct Case {
        const char* name;
        std::vector<int> widths;
        // Expected width in characters (-1: left alone), besides the cell margins, and
        // resizability per column.
        std::vector<int> chars;
        std::vector<bool> resizable;
    };
    // A positive entry fixes the width in characters. A negative one fits the column to its text
    // but keeps the user from resizing it, and 0 or a missing entry fits it and allows resizing.
    // So {6, -1, 0} gives 6 characters, then 8 for "abcdefgh". Entries beyond the third column,
    // such as the two nines, have no effect.
    const std::vector<Case> cases = {
        {"fixed, negative and automatic", {6, -1, 0}, {6, 8, -1}, {false, false, true}},
        {"shorter list counts as automatic", {2}, {2, 8, -1}, {false, true, true}},
        {"longer list", {0, 0, 5, 9, 9}, {3, 8, 5}, {true, true, false}},
        {"empty list", {}, {3, 8, -1}, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KwTable table;
        table.setColumnCount(3);
        table.setColumnWidths(c.widths);
        // The row has texts for two of the three columns. The third has nothing to be fitted to,
        // which is why its expected width is marked -1 where the entry is automatic.
        table.addRow({KtStr("abc"), KtStr("abcdefgh")}, tag(1));
        show(table);
        const int charWidth = KwFontAverageWidth(table.grid());
        ASSERT_GT(charWidth, 0);
        KxGridModel& m = model(table);
        const int untouched = m.column(2)->width;
        for (int j = 0; j < 3; ++j) {
            if (c.chars[size_t(j)] < 0) {
                EXPECT_EQ(m.column(j)->width, untouched) << j;
                continue;
            }
            const KxGridCell& d = m.column(j)->defaults;
            // The width in pixels is the characters times the average character width, plus the
            // left and right margins. With 7 pixels per character and margins of 2 and 3, six
            // characters need 6 * 7 + 5 = 47.
            EXPECT_EQ(m.column(j)->width,
                      c.chars[size_t(j)] * charWidth + d.margin[KxLEFT] + d.margin[KxRIGHT])
                << j;
            EXPECT_EQ(m.column(j)->resizable, c.resizable[size_t(j)]) << j;
        }
        EXPECT_TRUE(warnings().empty()) << warnings().front();
        XtUnmanageChild(table.form());
    }
}

// Automatic columns keep up with their rows: rows replaced, added one by one or in bulk, a cell
// changed and a longer title each leave every cell of such a column showing whole, and rows
// wider than the table bring up its horizontal scroll bar; a fixed column keeps its width.
TEST_F(TableFixture, automaticColumnsGrowWithTheirRowsAndFixedOnesStay) {
    KwTable table;
    table.setColumnCount(2);
    table.setColumnWidths({0, 5});
    table.setColumnTitles({KtStr("Type"), KtStr("Body")});
    show(table);
    Widget hsb = nullptr;
    XtVaGetValues(table.grid(), KxNhorizontalScrollBar, &hsb, nullptr);
    ASSERT_NE(hsb, nullptr);
    KxGridModel& m = model(table);
    const int fixed = m.column(1)->width;
    // Looks through the headings and rows of the first column and describes the first cell whose
    // text and margins need more than the column's width. An empty result means that all of them
    // fit, so a failed comparison names the cell that is cut off.
    auto cutOff = [&] {
        XFontStruct* font = kxGridPart(table.grid()).font;
        for (unsigned char type : {KxHEADING, KxCONTENT})
            for (int r = 0; r < m.rowCount(type); ++r) {
                const KxGridCell& cell = *m.cell(type, r, 0);
                const int text = XTextWidth(font, cell.text.data(), int(cell.text.size()));
                if (m.column(0)->width < text + cell.margin[KxLEFT] + cell.margin[KxRIGHT])
                    return "row " + std::to_string(r) + " (" + cell.text + ")";
            }
        return std::string();
    };
    const std::string wide(70, 'M');
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // The steps run in this order and build on one another. Each brings a longer text than the one
    // before, from a short name up to four copies of the wide text, because the loop demands that
    // the first column grows at every step.
    const std::vector<Step> steps = {
        {"rows replaced",
         [&] {
             std::vector<KuTableRow> rows(2);
             rows[0].cells.resize(2);
             rows[0].cells[0].setText(KtStr("Artificial <53>"));
             rows[1].cells.resize(2);
             rows[1].cells[0].setText(KtStr("Real <1>"));
             table.setRows(rows);
         }},
        {"a row added", [&] { table.addRow({KtStr(("Added " + wide).c_str())}, tag(7)); }},
        {"rows appended",
         [&] {
             std::vector<KuTableRow> rows(1);
             rows[0].cells.resize(1);
             rows[0].cells[0].setText(KtStr(("Appended " + wide + wide).c_str()));
             table.appendRows(rows);
         }},
        {"a cell changed",
         [&] { table.setCellText(0, 0, KtStr(("Changed " + wide + wide + wide).c_str())); }},
        {"a longer title",
         [&] {
             table.setColumnTitles({KtStr(("Title " + wide + wide + wide + wide).c_str()),
                                    KtStr("Body")});
         }},
    };
    int former = m.column(0)->width;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_EQ(cutOff(), "");
        EXPECT_GT(m.column(0)->width, former);
        former = m.column(0)->width;
        // The second column was given a fixed width of 5, so it must stay as it was even when its
        // title or its neighbour changes.
        EXPECT_EQ(m.column(1)->width, fixed);
    }
    // The scroll bar is managed or unmanaged by the grid's pending layout work, so that work is
    // run before the bar is checked, here and again after the rows are gone.
    drainGrid(table.grid());
    EXPECT_TRUE(XtIsManaged(hsb)) << "rows wider than the table scroll sideways";
    // Replacing the rows fits the column to the new rows and the title again.
    table.setColumnTitles({KtStr("Type"), KtStr("Body")});
    // The long title is replaced first, since an automatic column is fitted to its title too. With
    // the rows removed as well, just the short title is left to fit.
    table.setRows({});
    EXPECT_LT(m.column(0)->width, former);
    EXPECT_EQ(cutOff(), "");
    drainGrid(table.grid());
    EXPECT_FALSE(XtIsManaged(hsb));
}

// A real click on a toggle cell stores the grid's new state and reports the change.
TEST_F(TableFixture, toggleCellsStoreTheGridStateAndReportTheChange) {
    KwTable table;
    Notices notices;
    table.setColumnCount(2);
    table.setToggleColumn(1);
    table.setColumnWidths({8, 4});
    table.setCellChangedCallback(Notices::cellChanged, &notices);
    fill(table, 3, 1);
    show(table);
    // Puts the cell into a known state, so that the click has to turn it on. The call itself
    // reports no change: the list checked below holds the click's entry alone.
    table.setCellToggle(1, 1, false);
    clickCell(table, KxCONTENT, 1, 1);
    EXPECT_TRUE(model(table).cell(KxCONTENT, 1, 1)->toggleSet);
    EXPECT_TRUE(table.cell(1, 1).toggle);
    EXPECT_FALSE(table.cell(1, 1).noToggle);
    EXPECT_EQ(notices.cellChanges, (std::vector<std::pair<int, int>>{{1, 1}}));
    // A change reported for a plain column calls the callback and stores nothing.
    table.cellValueChanged(2, 0);
    EXPECT_EQ(notices.cellChanges.back(), std::make_pair(2, 0));
    EXPECT_EQ(std::string(table.cellText(2, 0).charsOrEmpty()), "r2 c0");
    EXPECT_TRUE(table.cell(2, 0).noToggle);
}

// One selection mode with the grid policy it must lead to and the number of callbacks one click
// must cause.
struct ModeCase {
    const char* name;
    int mode;
    unsigned char policy;
    int callbacksPerClick;
};

// Googletest finds this function through the type of its argument, so it has to stay in the same
// namespace as ModeCase. Without it, failures would print the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name << " (mode " << c.mode << ")";
}

struct SelectionModes : TableFixture, ::testing::WithParamInterface<ModeCase> {};

// One selection callback per click in every mode that selects.
TEST_P(SelectionModes, clickSelectsAsTheModeSaysWithOneCallback) {
    const ModeCase& c = GetParam();
    KwTable table;
    Notices notices;
    table.setColumnCount(2);
    table.setColumnWidths({10, 10});
    table.setSelectionMode(c.mode);
    table.setSelectionCallback(Notices::selection, &notices);
    fill(table, 5, 2);
    show(table);
    EXPECT_EQ(kxGridPart(table.grid()).selectionPolicy, c.policy);
    clickCell(table, KxCONTENT, 1, 0);
    // Two quick clicks might count as a double click. The pause makes the second one a click of
    // its own, so that two callbacks can be expected.
    kwtest::runFor(600); // past the double-click time
    clickCell(table, KxCONTENT, 3, 1);
    EXPECT_EQ(notices.selections, 2 * c.callbacksPerClick);
    // After clicks on rows 1 and 3, the multiple mode keeps both and the single and browse modes
    // keep the last. The cell mode selects cells, so its row list stays empty although it does
    // call back.
    if (c.policy == KxSELECT_MULTIPLE_ROW)
        EXPECT_EQ(table.selectedRows(), (std::vector<int>{1, 3}));
    else if (c.policy == KxSELECT_NONE || c.policy == KxSELECT_CELL)
        EXPECT_TRUE(table.selectedRows().empty());
    else
        EXPECT_EQ(table.selectedRows(), (std::vector<int>{3}));
}

// The last entry uses a number outside 0 to 4, which must act like mode 1. The names become part
// of the test names, so they have to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, SelectionModes,
    ::testing::Values(ModeCase{"none", 0, KxSELECT_NONE, 0},
                      ModeCase{"single", 1, KxSELECT_SINGLE_ROW, 1},
                      ModeCase{"browse", 2, KxSELECT_BROWSE_ROW, 1},
                      ModeCase{"multiple", 3, KxSELECT_MULTIPLE_ROW, 1},
                      ModeCase{"cells", 4, KxSELECT_CELL, 1},
                      ModeCase{"unknownActsAsSingle", 7, KxSELECT_SINGLE_ROW, 1}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(TableFixture, selectionCallsCleanTheirRowsAndNotifyOnlyWhenAsked) {
    KwTable table;
    Notices notices;
    table.setSelectionMode(3);
    table.setSelectionCallback(Notices::selection, &notices);
    fill(table, 6);
    show(table);
    table.selectRow(0, false);
    // The new list replaces the selection and does not add to it, so row 0 is gone afterwards. Two
    // rows are selected, but there is one notification for the call.
    table.selectRows({1, 3}, true);
    EXPECT_EQ(table.selectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(notices.selections, 1);
    // Of six rows, 9 and -1 do not exist and 4 is given twice, so one row remains. The count stays
    // as it was because the call did not ask for a notification.
    table.selectRows({9, -1, 4, 4}, false);
    EXPECT_EQ(table.selectedRows(), (std::vector<int>{4}));
    EXPECT_EQ(notices.selections, 1);
    table.selectClosures({tag(2), tag(77), tag(5)}, true);
    EXPECT_EQ(table.selectedClosures(), (std::vector<void*>{tag(2), tag(5)}));
    EXPECT_EQ(notices.selections, 2);
    // A closure no row holds deselects nothing.
    table.deselectClosure(tag(77));
    EXPECT_EQ(table.selectedRowCount(), 2);
    table.deselectClosure(tag(2));
    EXPECT_EQ(table.selectedRows(), (std::vector<int>{5}));
    // An empty list deselects all, notifying as asked.
    table.selectRows({}, true);
    // The call with an empty list cleared the last selected row and raised the count to 3. The
    // silent selection and deselection that follow leave it there.
    EXPECT_FALSE(table.hasSelection());
    EXPECT_EQ(notices.selections, 3);
    table.selectRow(2, false);
    table.deselectAll(false);
    EXPECT_EQ(notices.selections, 3);
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

// The visible row count is the number of rows the grid calls visible, at the top, scrolled
// into the middle and at the end, and for a table shorter than its view.
TEST_F(TableFixture, visibleRowCountCountsTheRowsTheGridShows) {
    for (int rows : {40, 3}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        KwTable table;
        // Set before the table is created, as a wish for its height. The test does not rely on the
        // view really showing ten rows, and compares with the grid's own answer.
        table.visibleRows = 10;
        fill(table, rows);
        show(table);
        // Asks the grid about each row in turn, which gives a count that does not depend on how
        // the table works out its own.
        auto counted = [&] {
            int n = 0;
            for (int r = 0; r < table.rowCount(); ++r)
                n += KxGridRowIsVisible(table.grid(), r) ? 1 : 0;
            return n;
        };
        EXPECT_EQ(table.visibleRowCount(), counted());
        if (rows == 3) {
            EXPECT_EQ(table.visibleRowCount(), 3);
        }
        table.scrollToRow(rows / 2);
        kwtest::waitIdle();
        EXPECT_EQ(table.visibleRowCount(), counted());
        table.scrollToEnd();
        kwtest::waitIdle();
        EXPECT_EQ(table.visibleRowCount(), counted());
        EXPECT_GT(table.visibleRowCount(), 0);
        // The form is destroyed while the table object is still in scope, so the next pass finds
        // the shell empty and the object has to cope with losing its widgets.
        XtDestroyWidget(table.form());
        kwtest::waitIdle();
    }
}

TEST_F(TableFixture, scrollingFollowsTopRowAndVisibleRows) {
    KwTable table;
    table.visibleRows = 10;
    fill(table, 40);
    show(table);
    const int visible = table.visibleRowCount();
    ASSERT_GT(visible, 2);
    // Row 2 is already in view, since more than two rows are visible from the top. Scrolling it to
    // the bottom would need a top row below 0, so the view stays at 0.
    table.scrollToBottomRow(2);
    EXPECT_EQ(table.topRow(), 0);
    table.scrollToRow(15);
    kwtest::waitIdle();
    EXPECT_EQ(table.topRow(), 15);
    // The end row is one past the last one shown: with ten visible rows from 15 on it is 25.
    EXPECT_EQ(table.endRow(), 15 + table.visibleRowCount());
    table.scrollToEnd();
    kwtest::waitIdle();
    EXPECT_TRUE(KxGridRowIsVisible(table.grid(), 39));
    // At the end, the last row sits at the bottom of the view. With 40 rows and ten of them
    // visible, the top row is 30.
    EXPECT_EQ(table.topRow(), 40 - table.visibleRowCount());
    // The view is at the end of the table at this point, so row 3 is out of sight and
    // showSelection() really has to scroll back.
    table.selectRow(3, false);
    table.showSelection();
    kwtest::waitIdle();
    EXPECT_TRUE(KxGridRowIsVisible(table.grid(), 3));
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

TEST_F(TableFixture, moveControlMovesTheSelectedRowAndNothingWithoutOne) {
    KwTable table;
    table.setMoveControl(KtStr("Move"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
    fill(table, 4);
    show(table);
    ASSERT_TRUE(table.buttons().hasMoveButton());
    // Nothing is selected yet, so there is no row to move and the order must stay as it was.
    table.buttons().moveDown();
    EXPECT_EQ(table.allClosures(), (std::vector<void*>{tag(0), tag(1), tag(2), tag(3)}));
    table.selectRow(1, false);
    // The selection goes along with its row from 1 to 2. This is what lets the next click move the
    // same row again.
    table.buttons().moveDown();
    EXPECT_EQ(table.allClosures(), (std::vector<void*>{tag(0), tag(2), tag(1), tag(3)}));
    EXPECT_EQ(table.selectedRows(), (std::vector<int>{2}));
    // The real button moves the row up, so one click undoes the move made by the call above and
    // both the order and the selected row return.
    kwtest::click(table.buttons().moveControl.incButton());
    kwtest::waitIdle();
    EXPECT_EQ(table.allClosures(), (std::vector<void*>{tag(0), tag(1), tag(2), tag(3)}));
    EXPECT_EQ(table.selectedRows(), (std::vector<int>{1}));
}

// A double click presses the default buttons, then runs the activation callback.
TEST_F(TableFixture, doubleClickRunsDefaultButtonsThenTheActivationCallback) {
    KwTable table;
    Notices notices;
    table.addButton(KtStr("Open"), Notices::pressed, &notices, true, true);
    table.setActivateCallback(Notices::activated, &notices);
    table.setTitle(KtStr("Rows"));
    fill(table, 3);
    show(table);
    // The title is changed after creation, so the label that is already on the screen has to take
    // the new text.
    table.setTitle(KtStr("Renamed"));
    EXPECT_EQ(kwtest::labelText(table.title.titleLabel), "Renamed");
    XRectangle rect;
    ASSERT_EQ(KxGridRowColumnToXY(table.grid(), KxCONTENT, 1, KxCONTENT, 0, True, &rect), 0);
    // The two clicks follow each other without a wait, so that the grid takes them as one double
    // click. Each counter must then stand at 1, not at 2.
    kwtest::clickAt(table.grid(), rect.x + 5, rect.y + rect.height / 2);
    kwtest::clickAt(table.grid(), rect.x + 5, rect.y + rect.height / 2);
    kwtest::waitIdle();
    EXPECT_EQ(notices.defaultPresses, 1);
    EXPECT_EQ(notices.activations, 1);
}

// The client may delete the table from its selection callback; nothing calls it afterwards.
TEST_F(TableFixture, tableDeletedFromItsOwnCallbackIsNotCalledAgain) {
    // Holds the table by pointer so that the callback can delete it. The callback runs while the
    // table is still handling the click, so the code that called it must not touch the table after
    // it returns.
    struct Owner {
        KwTable* table = nullptr;
        static void selected(KuTableBase*, void* data) {
            Owner* owner = static_cast<Owner*>(data);
            delete owner->table;
            owner->table = nullptr;
        }
    } owner;
    owner.table = new KwTable;
    owner.table->setSelectionMode(3);
    owner.table->setSelectionCallback(Owner::selected, &owner);
    owner.table->itemBubblesWanted = true;
    fill(*owner.table, 3);
    show(*owner.table);
    // The grid is fetched before the click, because the table that knows it is gone afterwards.
    // After the click this pointer must not be used, as the widget goes with the table.
    Widget grid = owner.table->grid();
    XRectangle rect;
    ASSERT_EQ(KxGridRowColumnToXY(grid, KxCONTENT, 1, KxCONTENT, 0, True, &rect), 0);
    kwtest::clickAt(grid, rect.x + 5, rect.y + rect.height / 2);
    kwtest::waitIdle();
    EXPECT_EQ(owner.table, nullptr);
    // Deleting the table has also taken its widgets out of the shell, so the grid can no longer be
    // found by name.
    EXPECT_EQ(kwtest::find(shell, "gridWidget"), nullptr);

    // Deleting after the shell went is as safe.
    KwTable* late = new KwTable;
    Widget holder = XtVaCreateManagedWidget("holder", xmFormWidgetClass, shell, nullptr);
    late->create(holder, "late", KwArgList());
    // Destroying the parent takes the table's widgets with it, while the object lives on. It must
    // notice this, as notCreated() shows, so that its destructor does not go to the widgets again.
    XtDestroyWidget(holder);
    kwtest::waitIdle();
    EXPECT_TRUE(late->notCreated());
    delete late;
}

} // namespace
