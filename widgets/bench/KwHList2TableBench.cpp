// The grid tree list and the table view beside the same grid calls made directly, on a private
// X server: setRoot of 3,000 items four levels deep, expandAll and selectByPattern of "*a*",
// until idle, beside one KxTreeAddRows of the same rows; KwTable::setRows of 2,000 rows of
// 6 columns and removeRows of 500 scattered rows, beside the grid's own row, string and
// delete calls. The two ratios are printed at the end. Not a timed test: it is run by hand.
#include <benchmark/benchmark.h>

#include <X11/Intrinsic.h>
#include <Xm/Form.h>

#include <chrono>
#include <string>
#include <vector>

#include "KwBenchApp.h"
#include "toolkit/KtSystem.h"
#include "widgets/KwHList2.h"
#include "widgets/KwTable.h"
#include "widgets/KwXmStr.h"
#include "widgets/grid/KxGrid.h"
#include "widgets/grid/KxGridP.h"

namespace {

// A tree row whose text is its name. clone returns null, so an item cannot be duplicated through
// the base class.
class Item : public KwHListItem {
public:
    explicit Item(std::string name) : name(std::move(name)) {}
    KtStr text() const override { return KtStr(name.c_str()); }
    KwHListItem* clone() const override { return nullptr; }
    std::string name;
};

// State shared by all the benchmarks, filled once by openApp before the first of them runs. items
// lists the nodes of big in creation order, parents before their children, so they can be reset
// without walking the tree.
struct App {
    XtAppContext context = nullptr;
    Widget form = nullptr;
    KwHList2* list = nullptr;
    Widget plainTree = nullptr;
    KwTable* table = nullptr;
    Widget plainGrid = nullptr;
    KwHList2_RootItem big; // 3,000 items
    std::vector<Item*> items;
    std::vector<KuTableRow> rows;
    std::vector<int> scattered; // 500 rows to remove, ascending
};

App* app = nullptr;

// Handles events and runs the work procedures until the grid has no redraw pending.
void untilIdle(Widget grid) {
    // Caps the wait at ten seconds: a grid that never settles ends the wait silently instead of
    // hanging the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        kwbench::flush(app->context, grid);
        if (kxGridPart(grid).idle == 0)
            return;
        // After the flush nothing may be pending, and XtAppProcessEvent would then block. The
        // one-millisecond timer guarantees that it returns, so the idle flag and the deadline are
        // checked again.
        XtIntervalId tick = XtAppAddTimeOut(
            app->context, 1, [](XtPointer, XtIntervalId*) {}, nullptr);
        XtAppProcessEvent(app->context, XtIMAll);
        // Needed when something other than the timer ended the wait; otherwise unused timers would
        // collect over the passes.
        XtRemoveTimeOut(tick);
    }
}

// Four levels: ten top items, ten children each, ten grandchildren each, and the rest as
// leaves spread below the grandchildren; every item collapsed.
void buildTree(KwHListItem* root, int total, std::vector<Item*>* all) {
    int made = 0;
    std::vector<Item*> third;
    auto add = [&](KwHListItem* parent, const std::string& name) {
        Item* item = new Item(name);
        // Items start as inner nodes; only the last loop of buildTree turns its own items into
        // leaves.
        item->setLeaf(false);
        parent->appendChild(item);
        all->push_back(item);
        ++made;
        return item;
    };
    for (int a = 0; a < 10; ++a) {
        Item* first = add(root, "body " + std::to_string(a));
        for (int b = 0; b < 10; ++b) {
            Item* second = add(first, "segment " + std::to_string(b));
            for (int c = 0; c < 10; ++c)
                third.push_back(add(second, "marker " + std::to_string(c)));
        }
    }
    // For a total of 3,000 the upper levels take 10 + 100 + 1,000 = 1,110 items, leaving 1,890
    // leaves. Dealt out in turn to the 1,000 third-level items, they give the first 890 two leaves
    // and the other 110 one. A total below 1,110 adds no leaves and still makes 1,110 items.
    const int leaves = total - made;
    for (int i = 0; i < leaves; ++i)
        add(third[i % third.size()], "weight " + std::to_string(i))->setLeaf(true);
}

// Places the four views in one form, each of the last three attached to the one made before it, so
// they must be created in this order. The shell is realized only after all are managed, and the
// first drawing of the tree list is waited for so that it is not timed.
bool openApp(std::string* why) {
    app = new App;
    app->form = kwbench::openAppForm(&app->context, 900, 500, why);
    if (!app->form)
        return false;
    buildTree(&app->big, 3000, &app->items);
    app->list = new KwHList2;
    app->list->visibleRows = 20;
    KwArgList listArgs;
    listArgs.attachForm("LTB");
    listArgs.add(XmNwidth, 220);
    app->list->create(app->form, KtStr("tree"), listArgs);
    app->list->manage();

    // Shows 20 rows like the tree list, so both trees have a similar amount to draw.
    Arg treeArgs[] = {{const_cast<char*>(KxNvisibleRows), 20},
                      {const_cast<char*>(XmNleftAttachment), XmATTACH_WIDGET},
                      {const_cast<char*>(XmNleftWidget), XtArgVal(app->list->form())},
                      {const_cast<char*>(XmNtopAttachment), XmATTACH_FORM},
                      {const_cast<char*>(XmNwidth), 200}};
    app->plainTree = KxCreateTree(app->form, "plainTree", treeArgs, 5);
    XtManageChild(app->plainTree);

    app->table = new KwTable;
    app->table->setColumnCount(6);
    KwArgList tableArgs;
    tableArgs.attachWidget("L", app->plainTree, 0);
    tableArgs.attachForm("T");
    tableArgs.add(XmNwidth, 240);
    app->table->create(app->form, "table", tableArgs);
    app->table->manage();

    Arg gridArgs[] = {{const_cast<char*>(KxNcolumns), 6},
                      {const_cast<char*>(KxNvisibleRows), 20},
                      {const_cast<char*>(XmNleftAttachment), XmATTACH_WIDGET},
                      {const_cast<char*>(XmNleftWidget), XtArgVal(app->table->form())},
                      {const_cast<char*>(XmNtopAttachment), XmATTACH_FORM},
                      {const_cast<char*>(XmNwidth), 200}};
    app->plainGrid = KxCreateGrid(app->form, "plainGrid", gridArgs, 6);
    XtManageChild(app->plainGrid);

    app->rows.resize(2000);
    for (int r = 0; r < 2000; ++r) {
        app->rows[size_t(r)].cells.resize(6);
        for (int c = 0; c < 6; ++c)
            app->rows[size_t(r)].cells[size_t(c)].setText(
                KtStr(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str()));
    }
    // 500 rows, in runs of one to three with gaps between them.
    for (int r = 1; int(app->scattered.size()) < 500; r += 4)
        for (int k = 0; k < 1 + r % 3 && int(app->scattered.size()) < 500; ++k)
            app->scattered.push_back(r + k);
    XtRealizeWidget(XtParent(app->form));
    untilIdle(app->list->tree());
    return true;
}

void BM_TreeListSetRootExpandSelect(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The previous pass left the items expanded. They are collapsed again with the clock
        // stopped, so that expandAll has the same work in each pass.
        for (Item* item : app->items)
            item->setExpanded(false);
        state.ResumeTiming();
        app->list->setRoot(&app->big);
        for (KwHListItem* top : app->big.childVector())
            app->list->expandAll(top);
        // Of the four name stems only "marker" contains an "a", so as a wildcard the pattern fits
        // the 1,000 third-level items.
        app->list->selectByPattern(KtStr("*a*"), nullptr);
        untilIdle(app->list->tree());
    }
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_TreeListSetRootExpandSelect)->Unit(benchmark::kMillisecond);

// The rows of every item, all expanded, at the levels the list gives them.
void appendDefinitions(KwHListItem* item, int level, std::vector<KxTreeRowDefinition>* out) {
    // Writes each child directly before its own descendants, so the flat list gives the hierarchy
    // through order and level alone. The item passed in first gets no row; its children start at
    // the given level.
    for (KwHListItem* child : item->childVector()) {
        KxTreeRowDefinition row;
        row.level = level;
        row.expands = child->isLeaf() ? False : True;
        row.isExpanded = child->isLeaf() ? False : True;
        row.pixmap = child->pixmap();
        row.pixmask = child->pixmapMask();
        // Allocates a string for each row, which the caller has to free. The temporary text lives
        // until the end of this statement, long enough for XmStringCreate to copy it.
        row.string = XmStringCreate(const_cast<char*>(child->text().charsOrEmpty()),
                                    const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
        out->push_back(row);
        appendDefinitions(child, level + 1, out);
    }
}

void BM_PlainTreeAddRows(benchmark::State& state) {
    std::vector<KxTreeRowDefinition> definitions;
    for (auto _ : state) {
        // Removes the rows of the previous pass; without this the tree would grow by 3,000 rows
        // each time.
        KxGridDeleteAllRows(app->plainTree, KxCONTENT);
        definitions.clear();
        appendDefinitions(&app->big, 1, &definitions);
        KxTreeAddRows(app->plainTree, definitions.data(), int(definitions.size()), 0);
        // Frees the strings from appendDefinitions before the next clear drops the only pointers
        // to them here. Making and freeing them is part of the measured time.
        for (KxTreeRowDefinition& row : definitions)
            XmStringFree(row.string);
        untilIdle(app->plainTree);
    }
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_PlainTreeAddRows)->Unit(benchmark::kMillisecond);

// Each pass loads 2,000 rows and removes 500 of them. The reported item rate counts the loaded
// rows only, as in the plain grid benchmark.
void BM_TableSetRowsRemoveRows(benchmark::State& state) {
    for (auto _ : state) {
        app->table->setRows(app->rows);
        app->table->removeRows(app->scattered);
        untilIdle(app->table->grid());
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_TableSetRowsRemoveRows)->Unit(benchmark::kMillisecond);

void BM_PlainGridRowsAndDeletes(benchmark::State& state) {
    // Turns the ascending row numbers into inclusive first and last pairs, once and outside the
    // timing: 1, 2, 5, 6, 7, 9 become (1,2), (5,7), (9,9). The 500 rows form 250 runs.
    const std::vector<std::pair<int, int>> runs = KtCollapseRanges(app->scattered);
    for (auto _ : state) {
        Widget grid = app->plainGrid;
        // The freeze spans the rebuild with its 2,000 x 6 = 12,000 separate cell settings. It has
        // to be lifted before untilIdle, so that the wait includes the resulting layout and
        // drawing.
        XtVaSetValues(grid, KxNlayoutFrozen, True, nullptr);
        KxGridDeleteAllRows(grid, KxCONTENT);
        KxGridAddRows(grid, KxCONTENT, 0, int(app->rows.size()));
        for (int r = 0; r < int(app->rows.size()); ++r)
            for (int c = 0; c < 6; ++c) {
                // Owns the compound string and must outlive the XtVaSetValues call, which is given
                // only the pointer.
                KwXmStr text(app->rows[size_t(r)].cells[size_t(c)].text.charsOrEmpty());
                XtVaSetValues(grid, KxNrow, r, KxNrowType, KxCONTENT, KxNcolumn, c, KxNcellType,
                              KxSTRING_CELL, KxNcellString, text.xmString(), nullptr);
            }
        // Goes from the last run to the first so that the remaining row numbers stay valid:
        // deleting rows 1 to 2 first would move 5 to 7 down to 3 to 5. Testing before the
        // decrement also keeps the unsigned index right when there are no runs.
        for (size_t i = runs.size(); i-- > 0;)
            KxGridDeleteRows(grid, KxCONTENT, runs[i].first, runs[i].second - runs[i].first + 1);
        XtVaSetValues(grid, KxNlayoutFrozen, False, nullptr);
        untilIdle(grid);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_PlainGridRowsAndDeletes)->Unit(benchmark::kMillisecond);

} // namespace

// Each pair is printed as first over second, so a ratio above one means the widget class took
// longer than the direct grid calls. The strings must match the registered function names.
int main(int argc, char** argv) {
    return kwbench::runWithRatios(argc, argv, openApp,
                                  {{"BM_TreeListSetRootExpandSelect", "BM_PlainTreeAddRows"},
                                   {"BM_TableSetRowsRemoveRows", "BM_PlainGridRowsAndDeletes"}});
}
