// Tree items and the indented tree list: row texts from tables of trees, expansion by the
// default action with its permissions, both descendant-expansion settings, additions and
// removals under expanded and collapsed parents, moves, and row refresh after random edits.
#include <gtest/gtest.h>

#include <Xm/List.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "widgets/KwHList.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Counts the Item objects alive. The constructor adds one and the destructor takes one away, so
// items made by clone() count too. TearDown expects 0 after each test, which means a test that
// takes an item out of the tree must delete it itself or the test fails.
int liveItems = 0;

class Item : public KwHListItem {
public:
    explicit Item(std::string name) : name(std::move(name)) { ++liveItems; }
    ~Item() override { --liveItems; }
    KtStr text() const override { return KtStr(name.c_str()); }
    // Copies the name and the leaf flag only. The expanded flag and the children are not set here,
    // so whoever needs them on the copy must add them.
    KwHListItem* clone() const override {
        Item* copy = new Item(name);
        copy->setLeaf(isLeaf());
        return copy;
    }
    std::string name;
};

// A tree written as nested records: "+name" expanded, "name" collapsed, ".name" leaf.
struct Shape {
    std::string name;
    std::vector<Shape> children;
};

// Builds the item and, by recursion, everything below it. The result has no parent yet: the caller
// must append it to a tree, whose clean-up then covers it.
Item* build(const Shape& shape) {
    // Only the first character is read as a marker, so a shape is expanded or a leaf but not both.
    // "+a" gives an expanded item "a", ".x" a leaf "x", and "b" a collapsed item that keeps its
    // whole name.
    std::string name = shape.name;
    bool expanded = !name.empty() && name[0] == '+';
    bool leaf = !name.empty() && name[0] == '.';
    Item* item = new Item(expanded || leaf ? name.substr(1) : name);
    item->setExpanded(expanded);
    item->setLeaf(leaf);
    for (const Shape& child : shape.children)
        item->appendChild(build(child));
    return item;
}

// Searches depth first and returns the first match, so names should be unique within a test. The
// root itself is not compared. The casts need every item below the root to be an Item. Gives null
// when nothing matches.
Item* named(KwHListItem* root, const std::string& name) {
    for (KwHListItem* child : root->childVector()) {
        if (static_cast<Item*>(child)->name == name)
            return static_cast<Item*>(child);
        if (Item* found = named(child, name))
            return found;
    }
    return nullptr;
}

// Owns the shell, the root and the list separately. The list is only lent the root, so tests can
// edit the tree directly or through the list and then compare the two.
struct TreeFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("treeShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 300, XmNheight, 400, nullptr);
        root = std::make_unique<KwHList_RootItem>();
    }
    void TearDown() override {
        // SetUp can end before the shell exists, and GoogleTest still calls TearDown; there is
        // then no root to clear either.
        if (!shell)
            return;
        // The list goes while the root it shows and its shell still exist. The items are then
        // deleted by hand, because the members are destroyed only after TearDown, too late for the
        // count below.
        list.reset();
        root->deleteChildren();
        XtDestroyWidget(shell);
        kwtest::waitIdle();
        EXPECT_EQ(liveItems, 0);
    }
    KwHList& make() {
        list = std::make_unique<KwHList>();
        return createWidgets();
    }
    // Kept apart from make() so that a test can set up the list between its construction and the
    // creation of its widgets, as the move test does with its buttons.
    KwHList& createWidgets() {
        list->create(shell, "treeList");
        list->setManaged(true);
        XtPopup(shell, XtGrabNone);
        return *list;
    }
    // Adds to what the root already holds. A test that wants a fresh tree calls
    // root->deleteChildren() first.
    void show(const std::vector<Shape>& top) {
        for (const Shape& s : top)
            root->appendChild(build(s));
        if (!list)
            make();
        // The items were appended to the root without the list's knowledge, so the root is handed
        // over each time, even when it is the same pointer as before.
        list->setRoot(root.get());
        kwtest::waitIdle();
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        KtDArray<KtStr> texts = list->itemTexts();
        for (int i = 0; i < texts.count(); ++i)
            out.push_back(texts[i].chars());
        return out;
    }
    // The rows and closures a full rebuild gives: the visible items in pre-order.
    void expected(KwHListItem* item, std::vector<std::string>* texts, std::vector<void*>* items) {
        // The starting item gets no row of its own. Below a collapsed child nothing is visited, so
        // an expanded item under a collapsed one adds no rows.
        for (KwHListItem* child : item->childVector()) {
            texts->push_back(list->rowText(child).chars());
            items->push_back(child);
            if (child->isExpanded())
                expected(child, texts, items);
        }
    }
    // The texts come from the list's own rowText(), so this checks which items have rows and in
    // what order, not how indent and marker look; the literal rows in the tests do that. The
    // closures tell apart items with equal texts. A failed ASSERT leaves this helper only, not the
    // calling test.
    void expectRowsMatchTree() {
        std::vector<std::string> texts;
        std::vector<void*> items;
        expected(list->root(), &texts, &items);
        ASSERT_EQ(rows(), texts);
        KtArray<void*> closures = list->closures();
        ASSERT_EQ(std::vector<void*>(closures.items(), closures.items() + closures.count()), items);
    }
    // Positions count from 1, as in Motif's list: select({1}) takes the first row.
    void select(std::vector<int> positions) {
        KtArray<int> a;
        a.resize(int(positions.size()));
        for (size_t i = 0; i < positions.size(); ++i)
            a[int(i)] = positions[i];
        list->selectPositions(a, false);
    }
    std::vector<int> selected() {
        KtDArray<int> p = list->selectedPositions();
        return std::vector<int>(p.items(), p.items() + p.count());
    }
    Widget shell = nullptr;
    std::unique_ptr<KwHList_RootItem> root;
    std::unique_ptr<KwHList> list;
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct RowCase {
    const char* name;
    std::vector<Shape> tree;
    std::vector<std::string> rows;
};

// TreeFixture derives from plain Test, so the parameter comes in through WithParamInterface.
class RowTexts : public TreeFixture, public ::testing::WithParamInterface<RowCase> {};

// Each level indents by two columns, and the marker with its blank takes two more. A leaf has
// blanks for its marker, so "d" at depth three has 6 + 2 = 8 spaces before it. The marker follows
// the leaf flag and not the number of children: "b" in the first case has none and still shows
// "+".
TEST_P(RowTexts, showTheVisibleItemsInPreOrderWithIndentAndMarker) {
    show(GetParam().tree);
    EXPECT_EQ(rows(), GetParam().rows);
    expectRowsMatchTree();
    EXPECT_TRUE(list->checkParentLinks());
}

INSTANTIATE_TEST_SUITE_P(
    Trees, RowTexts,
    ::testing::Values(
        RowCase{"collapsedTopLevel", {{"a", {{".x", {}}}}, {"b", {}}}, {"+ a", "+ b"}},
        RowCase{"expandedWithLeafChild",
                {{"+a", {{".x", {}}, {"y", {{".z", {}}}}}}},
                {"- a", "    x", "  + y"}},
        RowCase{"nestedExpansionInPreOrder",
                {{"+a", {{"+b", {{"+c", {{".d", {}}}}}}, {"+e", {{".f", {}}}}}}, {".g", {}}},
                {"- a", "  - b", "    - c", "        d", "  - e", "      f", "  g"}},
        RowCase{"empty", {}, {}}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// The user data must point to an int, which counts the questions; the 0 returned forbids the
// action.
int refuse(KwHList*, void* asked) {
    ++*static_cast<int*>(asked);
    return 0;
}
int allow(KwHList*, void* asked) {
    ++*static_cast<int*>(asked);
    return 1;
}
void leafActivated(KwHList*, void* count) {
    ++*static_cast<int*>(count);
}

// Rows wider than the list show through a horizontal scroll bar, which goes again when the
// wide rows do; the list keeps the width its window gives it.
TEST_F(TreeFixture, rowsWiderThanTheListScrollSideways) {
    show({{"+a", {{".short", {}}}}});
    Widget hsb = list->horizontalScrollBar();
    ASSERT_NE(hsb, nullptr);
    Widget view = XtParent(hsb);
    auto widthOf = [](Widget w) {
        Dimension d = 0;
        XtVaGetValues(w, XmNwidth, &d, nullptr);
        return d;
    };
    const Dimension width = widthOf(view);
    EXPECT_FALSE(XtIsManaged(hsb));
    // The old items go before show(), which would otherwise add the wide row to the short one.
    root->deleteChildren();
    // The dot marks a leaf and is cut off, leaving 120 letters. Even at 3 pixels each they need
    // 360, more than the shell's 300.
    show({{"+a", {{"." + std::string(120, 'W'), {}}}}});
    EXPECT_TRUE(XtIsManaged(hsb)) << "a row wider than the list";
    EXPECT_EQ(widthOf(view), width);
    root->deleteChildren();
    show({{"+a", {{".short", {}}}}});
    EXPECT_FALSE(XtIsManaged(hsb));
}

// One item goes through refused and granted expansion, then refused and granted collapse. The row
// texts show the outcome, and the counters show that the permission was asked even when the answer
// was no.
TEST_F(TreeFixture, theDefaultActionExpandsAndCollapsesWithPermission) {
    make();
    int expandAsked = 0, collapseAsked = 0, leaves = 0;
    list->expandPermission = refuse;
    list->expandPermissionUserData = &expandAsked;
    show({{"a", {{".x", {}}, {".y", {}}}}, {".b", {}}});
    select({1});
    list->defaultAction();
    EXPECT_EQ(expandAsked, 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"+ a", "  b"}));
    list->expandPermission = allow;
    list->defaultAction();
    EXPECT_EQ(rows(), (std::vector<std::string>{"- a", "    x", "    y", "  b"}));
    EXPECT_EQ(selected(), std::vector<int>{1}) << "the selection stays on the item";
    list->collapsePermission = refuse;
    list->collapsePermissionUserData = &collapseAsked;
    list->defaultAction();
    EXPECT_EQ(collapseAsked, 1);
    EXPECT_EQ(rows().size(), 4u);
    list->collapsePermission = allow;
    list->defaultAction();
    EXPECT_EQ(rows(), (std::vector<std::string>{"+ a", "  b"}));
    // A leaf without a callback: nothing; with one: the callback.
    select({2});
    list->defaultAction();
    list->leafActivateCallback = leafActivated;
    list->leafActivateUserData = &leaves;
    list->defaultAction();
    EXPECT_EQ(leaves, 1);
    // Two rows selected: nothing at all.
    list->setSelectionPolicy(2);
    // Row 1 could expand and row 2 has a callback, so acting on either one would change the row
    // count or the counter.
    select({1, 2});
    list->defaultAction();
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(TreeFixture, collapsingKeepsOrClearsTheDescendantsExpansion) {
    for (int keep : {1, 0}) {
        SCOPED_TRACE(keep);
        // The list must go before the items it shows are deleted, and a new one starts each pass
        // with no state from the last.
        list.reset();
        root->deleteChildren();
        make();
        list->keepDescendantExpansion = keep;
        show({{"+a", {{"+b", {{".c", {}}}}}}});
        ASSERT_EQ(rows(), (std::vector<std::string>{"- a", "  - b", "      c"}));
        Item* a = named(root.get(), "a");
        list->collapse(a);
        EXPECT_EQ(rows(), std::vector<std::string>{"+ a"});
        list->expand(a);
        // Collapsing "a" gives one row in both passes; the difference shows only when it opens
        // again. With 1, "b" is still expanded and "c" returns with it. With 0, "b" was collapsed
        // too and comes back as "+ b".
        if (keep)
            EXPECT_EQ(rows(), (std::vector<std::string>{"- a", "  - b", "      c"}));
        else
            EXPECT_EQ(rows(), (std::vector<std::string>{"- a", "  + b"}));
        expectRowsMatchTree();
    }
}

TEST_F(TreeFixture, additionsShowRowsOnlyUnderVisibleParents) {
    show({{"+open", {{".x", {}}}}, {"shut", {{".y", {}}}}});
    Item* open = named(root.get(), "open");
    Item* shut = named(root.get(), "shut");
    // The children of "open" go from x to x, appended; then prepended, x, appended; then
    // prepended, inserted, x, appended. The same calls on "shut" change the tree but add no rows.
    list->appendChild(open, new Item("appended"));
    list->prependChild(open, new Item("prepended"));
    list->insertChild(open, 1, new Item("inserted"));
    list->appendChild(shut, new Item("hidden"));
    list->prependChild(shut, new Item("hidden too"));
    list->insertChild(shut, 1, new Item("hidden three"));
    // A null parent stands for the displayed root. The index counts siblings and not rows: 1 puts
    // "top" after "open" and all four rows below it.
    list->insertChild(nullptr, 1, new Item("top"));
    Item* grown = build({"+grown", {{".g1", {}}}});
    list->addItem(grown);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"- open", "  + prepended", "  + inserted", "    x",
                                        "  + appended", "+ top", "+ shut", "- grown", "    g1"}));
    expectRowsMatchTree();
    // The children added while "shut" was collapsed get their rows now. They are the original one
    // and three additions, hence the count of 4.
    list->expand(shut);
    expectRowsMatchTree();
    EXPECT_EQ(shut->childCount(), 4);
    EXPECT_TRUE(list->checkParentLinks());
}

// The row of "t" belongs after "r", the last visible row below its sibling "q", and not straight
// after "q". That makes it row 4, in front of "s".
TEST_F(TreeFixture, appendingBelowAnExpandedLastChildGoesAfterItsRows) {
    show({{"+p", {{"+q", {{".r", {}}}}}}, {".s", {}}});
    list->appendChild(named(root.get(), "p"), new Item("t"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"- p", "  - q", "      r", "  + t", "  s"}));
}

TEST_F(TreeFixture, removalsTakeTheRowsOfVisibleDescendantsAndANestedItemLeavesItsParent) {
    show({{"+a", {{"+b", {{".c", {}}}}, {".d", {}}}}, {".e", {}}});
    Item* b = named(root.get(), "b");
    Item* a = named(root.get(), "a");
    list->removeItem(b); // a child of a, not of the displayed root
    EXPECT_EQ(a->childCount(), 1) << "removed from its own parent";
    EXPECT_EQ(rows(), (std::vector<std::string>{"- a", "    d", "  e"}));
    expectRowsMatchTree();
    // A removed item belongs to the caller and still has its children, so "c" must be deleted
    // along with "b" for the live count to reach 0.
    b->deleteChildren();
    delete b;
    Item* e = named(root.get(), "e");
    list->removeChild(nullptr, e);
    delete e; // removed, not deleted by the list
    EXPECT_EQ(rows(), (std::vector<std::string>{"- a", "    d"}));
    // Looked up before the removal, since afterwards the tree no longer leads to it and it could
    // not be deleted.
    Item* d = named(root.get(), "d");
    list->removeAllChildren(a);
    delete d;
    // "a" keeps its "-" although it has no children left: removing them does not collapse it.
    EXPECT_EQ(rows(), std::vector<std::string>{"- a"});
}

struct MoveLog {
    int asked = 0, moved = 0;
};
int mayMoveCounted(KwHList*, void* log, int) {
    ++static_cast<MoveLog*>(log)->asked;
    return 1;
}

TEST_F(TreeFixture, movesAreRefusedAtTheEndsWithoutAskingAndKeepSiblingsSelected) {
    list = std::make_unique<KwHList>();
    MoveLog log;
    // Set before createWidgets(), while the list has no widgets yet.
    list->setMoveButtons("Move", nullptr, nullptr, mayMoveCounted, &log, nullptr, nullptr, nullptr,
                         nullptr);
    list->setSelectionPolicy(2);
    createWidgets();
    show({{".a", {}}, {".b", {}}, {".c", {}}, {".d", {}}});
    select({1});
    // Direction 0 is up and 1 is down. The first row cannot go up nor the last down, and the
    // counter still at 0 shows that position alone decides this, before the permission callback is
    // asked.
    EXPECT_FALSE(list->mayMoveSelection(0));
    select({4});
    EXPECT_FALSE(list->mayMoveSelection(1));
    EXPECT_EQ(log.asked, 0);
    list->buttons.moveUp(); // the last is selected: it may go up
    EXPECT_EQ(log.asked, 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"  a", "  b", "  d", "  c"}));
    EXPECT_EQ(selected(), std::vector<int>{3});
    // Rows 1 and 2 are "a" and "b". They move down as a block past "d", keep their order and stay
    // selected at 2 and 3.
    select({1, 2});
    list->buttons.moveDown();
    EXPECT_EQ(rows(), (std::vector<std::string>{"  d", "  a", "  b", "  c"}));
    EXPECT_EQ(selected(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(list->checkParentLinks());
}

TEST_F(TreeFixture, refreshRowsAfterRandomEditsEqualsARebuildAndKeepsSelectedPositions) {
    make();
    list->setSelectionPolicy(2);
    // The fixed seed and the use of raw values with % give the same edits on each run, so a
    // failing step can be repeated.
    std::mt19937 random(140);
    show({{"+t0", {{".l0", {}}}}, {"t1", {}}});
    int serial = 0;
    for (int step = 0; step < 150; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Every item of the tree, the displayed root first.
        std::vector<KwHListItem*> all{root.get()};
        // Goes by index because the vector grows inside the loop, which would invalidate the
        // iterators of a range-for. The items come out level by level.
        for (size_t i = 0; i < all.size(); ++i)
            for (KwHListItem* child : all[i]->childVector())
                all.push_back(child);
        KwHListItem* target = all[random() % all.size()];
        switch (random() % 5) {
        case 0:
        case 1: {
            Item* item = new Item("n" + std::to_string(serial++));
            item->setExpanded(random() % 2 == 0);
            // The + 1 makes the end a possible position and keeps the divisor above zero for an
            // item without children.
            target->insertChild(item, int(random() % unsigned(target->childCount() + 1)));
            break;
        }
        case 2:
            if (target != root.get()) {
                // This edits the tree behind the list. Until refreshRows() runs, the list still
                // has rows for the deleted items, so the refresh has to cope with rows whose items
                // are gone.
                target->parent()->removeChild(target);
                target->deleteChildren();
                delete target;
            }
            break;
        case 3:
            // The displayed root may be toggled too. That changes no expected rows, since
            // expected() does not look at the flag of the item it starts from.
            target->setExpanded(!target->isExpanded());
            break;
        default:
            if (target != root.get())
                static_cast<Item*>(target)->name += "'";
            break;
        }
        // Taken before the refresh, so the positions chosen are those of the old rows.
        const int count = list->itemCount();
        std::vector<int> chosen;
        for (int p = 1; p <= count; ++p)
            if (random() % 4 == 0)
                chosen.push_back(p);
        select(chosen);
        list->refreshRows();
        expectRowsMatchTree();
        // The selection is kept by position and not by item. With 2 and 5 chosen and only 4 rows
        // after the refresh, just 2 stays selected.
        std::vector<int> kept;
        for (int p : chosen)
            if (p <= list->itemCount())
                kept.push_back(p);
        ASSERT_EQ(selected(), kept);
    }
}

TEST_F(TreeFixture, itemsCountIndexCloneAndAssign) {
    Item* a = build({"+a", {{"b", {{".c", {}}}}, {".d", {}}}});
    root->appendChild(a);
    EXPECT_EQ(a->countDescendants(), 3);
    EXPECT_EQ(named(a, "d")->indexInParent(), 1);
    Item loose("loose");
    EXPECT_EQ(loose.indexInParent(), -1);
    EXPECT_EQ(loose.tag(), KwHListItem::recordTag);
    EXPECT_TRUE(a->isAncestorOf(named(a, "c")));
    EXPECT_FALSE(named(a, "c")->isAncestorOf(a));
    EXPECT_EQ(loose.pixmap(), Pixmap(XmUNSPECIFIED_PIXMAP));
    Item copy("copy");
    // Assignment brings the expanded flag, the parent pointer and children of the copy's own,
    // which is why they are deleted separately at the end. The root does not list the copy as its
    // child.
    copy = *a;
    EXPECT_EQ(copy.childCount(), 2);
    EXPECT_TRUE(copy.isExpanded());
    EXPECT_EQ(copy.parent(), root.get());
    KtArray<KwHListItem*> siblings;
    siblings.resize(2);
    siblings[0] = a->childAt(0);
    siblings[1] = a->childAt(1);
    EXPECT_TRUE(KwHListItem::allSameParent(siblings));
    // The pair is now "b", whose parent is "a", and "a" itself, whose parent is the root.
    siblings[1] = a;
    EXPECT_FALSE(KwHListItem::allSameParent(siblings));
    // The children are now b, d, b. One removeChild() takes out both entries of "b" and leaves 1
    // child, so the second call finds nothing and returns false.
    a->appendChild(siblings[0]); // twice in the list
    EXPECT_TRUE(a->removeChild(siblings[0]));
    EXPECT_EQ(a->childCount(), 1);
    EXPECT_FALSE(a->removeChild(siblings[0]));
    siblings[0]->deleteChildren();
    delete siblings[0];
    copy.deleteChildren();
    EXPECT_EQ(copy.childCount(), 0);
}

// Values just past or outside the accepted ones must end the program. The lists here have no
// widgets, so the check cannot depend on them.
TEST(KwHListErrors, invalidPolicyAndMoveTypeReportAndAbort) {
    struct Case {
        const char* what;
        std::function<void()> body;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"policy", [] { KwHList().setSelectionPolicy(4); }, "Invalid selection policy.\n"},
        {"move", [] { KwHList().moveSelection(2); }, "Invalid move type.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The abort would end the whole test run, so each body runs in a child process, whose
        // error output must be the message and nothing else.
        kwtest::ChildOutcome outcome = kwtest::runInChild(c.body);
        EXPECT_TRUE(outcome.aborted);
        EXPECT_EQ(outcome.err, c.message);
    }
}

} // namespace
