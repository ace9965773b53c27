// The indented tree list beside plain Motif list calls of the same rows, on a private X
// server: setRoot of 3,000 items four levels deep, all expanded, until idle, beside one
// XmListAddItems of the same row texts; refreshRows on 2,000 rows after 10 scattered edits,
// beside one XmListReplaceItemsPos of all items. The two ratios are printed at the end. Not
// a timed test: it is run by hand.
#include <benchmark/benchmark.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Form.h>
#include <Xm/List.h>

#include <string>
#include <vector>

#include "KwBenchApp.h"
#include "widgets/KwHList.h"
#include "widgets/KwXUtil.h"

namespace {

// Times two operations of an indented tree list against plain Motif list calls showing the same
// rows. openApp puts both widgets into one form and fills two item trees, and all of it stays
// reachable through the global app that the benchmarks share. Each timed loop body ends with
// flush, so that drawing counts on both sides and not just the queuing of requests. Assigning an
// Item's name tells the tree nothing; refreshRows has to follow.
class Item : public KwHListItem {
public:
    explicit Item(std::string name) : name(std::move(name)) {}
    KtStr text() const override { return KtStr(name.c_str()); }
    // Copies the name only; the expanded and leaf flags and the children are not carried over.
    KwHListItem* clone() const override { return new Item(name); }
    std::string name;
};

struct App {
    XtAppContext context = nullptr;
    Widget form = nullptr;
    KwHList* tree = nullptr;
    Widget plain = nullptr;
    KwHList_RootItem big;   // 3,000 items
    KwHList_RootItem small; // 2,000 items
    std::vector<Item*> smallItems;
};

App* app = nullptr;

void flush() {
    kwbench::flush(app->context, app->form);
}

// Four levels, all expanded: `top` items, ten children each, ten grandchildren each, and the
// rest spread one or two at a time below the grandchildren.
void buildTree(KwHListItem* root, int total, int top, std::vector<Item*>* all) {
    int made = 0;
    std::vector<Item*> third;
    auto add = [&](KwHListItem* parent, const std::string& name) {
        Item* item = new Item(name);
        item->setExpanded(true);
        parent->appendChild(item);
        all->push_back(item);
        ++made;
        return item;
    };
    for (int a = 0; a < top; ++a) {
        Item* first = add(root, "body " + std::to_string(a));
        for (int b = 0; b < 10; ++b) {
            Item* second = add(first, "segment " + std::to_string(b));
            for (int c = 0; c < 10; ++c)
                third.push_back(add(second, "marker " + std::to_string(c)));
        }
    }
    // With top = 10 the three upper levels take 10 + 100 + 1000 = 1110 items, so a total of 3000
    // leaves 1890 and one of 2000 leaves 890. A total below 1110 would not shorten the tree, as
    // the loop would simply not run.
    const int leaves = total - made;
    for (int i = 0; i < leaves; ++i) {
        // Round robin over the 1000 markers: with 1890 leaves the first 890 markers get two and
        // the rest one; with 890 leaves the last 110 get none. The modulo needs top to be at least
        // 1.
        Item* leaf = add(third[i % third.size()], "weight " + std::to_string(i));
        leaf->setLeaf(true);
    }
}

bool openApp(std::string* why) {
    app = new App;
    app->form = kwbench::openAppForm(&app->context, 500, 400, why);
    if (!app->form)
        return false;
    app->tree = new KwHList;
    app->tree->visibleItemCount = 20;
    KwArgList args;
    args.attachForm("LTB");
    args.add(XmNwidth, 240);
    app->tree->create(app->form, "tree", args);
    app->tree->setManaged(true);
    // The attachments take effect on the scrolled window that XmCreateScrolledList puts around the
    // list, since that is the form's child. The count passed below must match this array.
    Arg listArgs[] = {{const_cast<char*>(XmNvisibleItemCount), 20},
                      {const_cast<char*>(XmNrightAttachment), XmATTACH_FORM},
                      {const_cast<char*>(XmNtopAttachment), XmATTACH_FORM}};
    app->plain = XmCreateScrolledList(app->form, const_cast<char*>("plain"), listArgs, 3);
    XtManageChild(app->plain);
    std::vector<Item*> ignored;
    buildTree(&app->big, 3000, 10, &ignored);
    buildTree(&app->small, 2000, 10, &app->smallItems);
    XtRealizeWidget(XtParent(app->form));
    flush();
    return true;
}

// The row texts the tree shows for a root: pre-order, all expanded.
void rowTexts(KwHListItem* item, std::vector<std::string>* out) {
    // Descends without asking whether an item is expanded, which matches the display only because
    // buildTree expands every item. The root itself gives no row.
    for (KwHListItem* child : item->childVector()) {
        out->push_back(app->tree->rowText(child).chars());
        rowTexts(child, out);
    }
}

void BM_SetRoot(benchmark::State& state) {
    for (auto _ : state) {
        app->tree->setRoot(&app->big);
        flush();
    }
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_SetRoot)->Unit(benchmark::kMillisecond);

void BM_PlainAddItems(benchmark::State& state) {
    app->tree->setRoot(&app->big);
    std::vector<std::string> texts;
    rowTexts(&app->big, &texts);
    std::vector<const char*> chars;
    for (const std::string& t : texts)
        chars.push_back(t.c_str());
    for (auto _ : state) {
        // Emptied inside the timed loop, or every pass would add another 3,000 rows to a growing
        // list.
        XmListDeleteAllItems(app->plain);
        XmString* strings = KwMakeXmStringArray(chars.data(), int(chars.size()));
        XmListAddItems(app->plain, strings, int(chars.size()), 0);
        // The list keeps its own copies of the strings, so the array can go at once.
        KwFreeXmStringArray(strings, int(chars.size()));
        flush();
    }
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_PlainAddItems)->Unit(benchmark::kMillisecond);

void BM_RefreshRowsAfterTenEdits(benchmark::State& state) {
    app->tree->setRoot(&app->small);
    flush();
    long round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 10; ++k) {
            // Round 0 edits indices 0, 197, ... 1773 and round 1 edits 13, 210, ... 1786, so the
            // ten are distinct within a round. smallItems is in creation order with the leaves
            // from 1110 on, so each round touches both upper items and leaves.
            Item* item = app->smallItems[size_t((k * 197 + round * 13) % 2000)];
            item->name = "edited " + std::to_string(round) + " " + std::to_string(k);
        }
        ++round;
        app->tree->refreshRows();
        flush();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_RefreshRowsAfterTenEdits)->Unit(benchmark::kMillisecond);

void BM_PlainReplaceAll(benchmark::State& state) {
    std::vector<std::string> texts;
    rowTexts(&app->small, &texts);
    std::vector<const char*> chars;
    for (const std::string& t : texts)
        chars.push_back(t.c_str());
    XmListDeleteAllItems(app->plain);
    // Untimed fill: replacing from position 1 needs as many items already in the list.
    XmString* initial = KwMakeXmStringArray(chars.data(), int(chars.size()));
    XmListAddItems(app->plain, initial, int(chars.size()), 0);
    KwFreeXmStringArray(initial, int(chars.size()));
    for (auto _ : state) {
        XmString* strings = KwMakeXmStringArray(chars.data(), int(chars.size()));
        XmListReplaceItemsPos(app->plain, strings, int(chars.size()), 1);
        KwFreeXmStringArray(strings, int(chars.size()));
        flush();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_PlainReplaceAll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The names must match the functions registered with BENCHMARK, tree side first in each pair.
    return kwbench::runWithRatios(argc, argv, openApp,
                                  {{"BM_SetRoot", "BM_PlainAddItems"},
                                   {"BM_RefreshRowsAfterTenEdits", "BM_PlainReplaceAll"}});
}
