// The grid tree list: rows in pre-order with their levels for both base levels, the row
// items against the tree's rows after appends, inserts and removals, item updates that set
// nothing when nothing changed, expander clicks with and without modifiers and the expand
// keys (real input), selection with one notification, revealing, scrolling, lookups by
// position, the aborts, and a list deleted before its widgets; the title buttons with pattern
// selection, button kinds and default buttons, the move control, the child area, the
// selection path, and middle-button drags with their drop targets and XOR feedback.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <X11/keysym.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "KwBellWatch.h"
#include "KwGridDrain.h"
#include "toolkit/testsupport/FailedWindowPicture.h"
#include "widgets/KwHList2.h"
#include "widgets/KwXUtil.h"
#include "widgets/grid/KxGrid.h"
#include "widgets/grid/KxGridP.h"
#include "widgets/testsupport/KwWrappedCalls.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {
// Hands out a reference to a function-local static, so the wrapper can raise the count and SetUp
// can set it back to zero through the same call.
int& treeAddCalls() {
    static int calls = 0;
    return calls;
}
} // namespace

// The string is the C++ mangled name and spells out the parameter types: widget, row definitions,
// int, int. A changed signature of KxTreeAddRows therefore changes the name, here and in
// KW_WRAPPER_OF below, along with the typed parameter list.
KW_REAL(realTreeAddRows, "_Z13KxTreeAddRowsP10_WidgetRecP19KxTreeRowDefinitionii", void,
        (Widget w, KxTreeRowDefinition* rows, int count, int position), (w, rows, count, position))
void wrapTreeAddRows(Widget w, KxTreeRowDefinition* rows, int count, int position)
    KW_WRAPPER_OF("_Z13KxTreeAddRowsP10_WidgetRecP19KxTreeRowDefinitionii");
// Counts the call, then passes the arguments on untouched, so the tree gets its rows as usual and
// a test can tell one bulk insertion from one call per row.
void wrapTreeAddRows(Widget w, KxTreeRowDefinition* rows, int count, int position) {
    ++treeAddCalls();
    realTreeAddRows(w, rows, count, position);
}

// The drop feedback's drawing, counted on its way to the server when it uses the watched GC.
namespace {
// The GC whose drawing is counted. Null means that nothing is watched; DragFixture sets it once
// the list is shown and clears it in TearDown.
GC& watchedGC() {
    static GC gc = nullptr;
    return gc;
}
// Rectangles drawn with the watched GC. Erasing an XOR rectangle is a second drawing of it, so one
// shown and erased again counts two.
int& feedbackRectangles() {
    static int calls = 0;
    return calls;
}
int& feedbackLines() {
    static int calls = 0;
    return calls;
}
} // namespace

// Xlib functions have C linkage, so the plain function name serves here where the tree call above
// needs a mangled one.
KW_REAL(realDrawRectangle, "XDrawRectangle", int,
        (Display* d, Drawable w, GC gc, int x, int y, unsigned width, unsigned height),
        (d, w, gc, x, y, width, height))
KW_REAL(realDrawLine, "XDrawLine", int,
        (Display* d, Drawable w, GC gc, int x1, int y1, int x2, int y2), (d, w, gc, x1, y1, x2, y2))
int wrapDrawRectangle(Display* d, Drawable w, GC gc, int x, int y, unsigned width, unsigned height)
    KW_WRAPPER_OF("XDrawRectangle");
int wrapDrawRectangle(Display* d, Drawable w, GC gc, int x, int y, unsigned width,
                      unsigned height) {
    // The null test matters while nothing is watched: a null gc would otherwise equal the null
    // watched GC and be counted.
    if (gc && gc == watchedGC())
        ++feedbackRectangles();
    return realDrawRectangle(d, w, gc, x, y, width, height);
}
int wrapDrawLine(Display* d, Drawable w, GC gc, int x1, int y1, int x2, int y2)
    KW_WRAPPER_OF("XDrawLine");
int wrapDrawLine(Display* d, Drawable w, GC gc, int x1, int y1, int x2, int y2) {
    // Lines drawn with other GCs, such as those of widget borders, pass through uncounted.
    if (gc && gc == watchedGC())
        ++feedbackLines();
    return realDrawLine(d, w, gc, x1, y1, x2, y2);
}

namespace {

// The smallest item the list can show: a name and the flags of the base class. A new item is a
// collapsed item and, unless told otherwise, a leaf, so a test has to open whatever it wants open.
class Item : public KwHListItem {
public:
    explicit Item(const std::string& name, bool leaf = true) : _name(name) {
        setLeaf(leaf);
        setExpanded(false);
    }
    KtStr text() const override { return KtStr(_name.c_str()); }
    // Gives no copy, so these tests cannot use an operation that needs a cloned item.
    KwHListItem* clone() const override { return nullptr; }
    // Changes the item alone. The row keeps its own text in the grid model, which is why the tests
    // call updateItem after a rename.
    void rename(const std::string& name) { _name = name; }

private:
    std::string _name;
};

// Adds a child item to the parent, the parent becoming a non-leaf.
Item* child(KwHListItem* parent, const std::string& name) {
    // The item is a plain heap object. It is freed through deleteChildren of an ancestor, or by
    // the test itself once it has been taken out of the tree.
    Item* item = new Item(name);
    // Making the parent a non-leaf does not open it: an item built here stays collapsed until
    // setExpanded(true).
    parent->setLeaf(false);
    // Links the items directly and tells no list. A list that already shows the parent needs
    // setRoot afterwards to give the new item a row.
    parent->appendChild(item);
    return item;
}

// Counts callbacks without a global: the test passes the address of its Count as the callback
// data, and hit, being static, fits a plain function pointer.
struct Count {
    int calls = 0;
    static void hit(KwHList2*, void* data) { ++static_cast<Count*>(data)->calls; }
};

// Holds the popup shell and the item tree. A test builds the items, sets the options of a list,
// then calls show; TearDown destroys the widgets before the items they display.
struct TreeListFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("treeShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 300, XmNheight, 400, nullptr);
        // The counter is shared by the whole process, so it starts at zero for each test.
        treeAddCalls() = 0;
    }
    void TearDown() override {
        // The shell is null when SetUp ended before creating it; there is nothing to take down
        // then.
        if (!shell)
            return;
        // The picture has to be taken before the shell is destroyed, and only a realized shell has
        // a window to take it from.
        if (HasFailure() && XtIsRealized(shell))
            testsupport::saveFailedTestWindow(XtWindow(shell), "widget-test-failures");
        // A failed ASSERT leaves a test midway, possibly between a press and its release, so the
        // button is let go here before the widgets disappear.
        kwtest::releaseButton();
        // XtDestroyWidget may put off part of its work, so the event loop runs until idle before
        // the items are deleted. The root item is a member and only its children need deleting.
        XtDestroyWidget(shell);
        kwtest::waitIdle();
        root.deleteChildren();
    }
    // root: a (b (c, d), e), f — b collapsed, a expanded.
    void buildTree() {
        // In pre-order the rows are a 0, b 1, c 2, d 3, e 4, f 5, and many tests use these numbers
        // directly. The six pointers are overwritten, so a test that builds the tree again first
        // deletes the old children of root.
        a = child(&root, "a");
        b = child(a, "b");
        c = child(b, "c");
        d = child(b, "d");
        e = child(a, "e");
        f = child(&root, "f");
        a->setExpanded(true);
    }
    void show(KwHList2& list) {
        // With no margins the tree fills the form. Margins and the other options are set before
        // create, which builds the widgets from them.
        list.leftMargin = list.rightMargin = list.topMargin = list.bottomMargin = 0;
        list.create(shell, KtStr("tree"), KwArgList());
        list.setRoot(&root);
        list.manage();
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
        // After this the grid has no redraw pending, so a test may take drawCount or the idle
        // field as its starting point. Buttons, titles and other options have to be given to the
        // list before show.
        drainGrid(list.tree());
    }
    // Reads the widget's private part, so the tests see the rows as the grid holds them and not as
    // the list reports them.
    static KxGridModel& model(KwHList2& list) { return *kxGridPart(list.tree()).model; }
    // Row texts and levels as "text:level" from the tree, and the row items' texts.
    static std::vector<std::string> treeRows(KwHList2& list) {
        std::vector<std::string> out;
        KxGridModel& m = model(list);
        // The loop runs over hidden rows too: children of a collapsed item are in the model and
        // appear in the result.
        for (int r = 0; r < m.rowCount(KxCONTENT); ++r)
            out.push_back(m.cell(KxCONTENT, r, 0)->text + ":" +
                          std::to_string(m.row(KxCONTENT, r)->level));
        return out;
    }
    // Works out the levels from the parent links alone, so comparing the result with treeRows
    // checks the list's items against the grid's rows by two separate routes.
    static std::vector<std::string> itemRows(KwHList2& list) {
        std::vector<std::string> out;
        for (KwHListItem* item : list.rowItems()) {
            int level = 0;
            // Counts the steps from the item up to the displayed root. For c the steps are c, b,
            // a, which gives 3 with base level 1 and 2 with base level 0. The null test ends the
            // loop if the displayed root is not among the ancestors.
            for (KwHListItem* p = item; p && p != list.displayedRoot(); p = p->parent())
                ++level;
            out.push_back(std::string(item->text().charsOrEmpty()) + ":" +
                          std::to_string(list.baseLevel == 0 ? level - 1 : level));
        }
        return out;
    }
    // Clicks with real pointer input. A failed ASSERT in here leaves this helper only; the test
    // that called it goes on.
    void clickExpander(KwHList2& list, KwHListItem* item, unsigned int modifiers = 0) {
        const int row = list.rowOf(item);
        XRectangle rect;
        ASSERT_EQ(KxGridRowColumnToXY(list.tree(), KxCONTENT, row, KxCONTENT, 0, True, &rect), 0);
        // The centre of the expander depends on the row's level, so it is computed from the model
        // and the left edge of the cell instead of a fixed offset.
        const int x = kxgrid::expanderCenter(model(list), row, rect.x);
        kwtest::clickAt(list.tree(), x, rect.y + rect.height / 2, 1, modifiers);
        kwtest::waitIdle();
    }

    Widget shell = nullptr;
    // Invisible parent of the top-level items. It gets no row of its own, whichever base level is
    // used.
    KwHList2_RootItem root;
    Item *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr, *f = nullptr;
};

TEST_F(TreeListFixture, setRootGivesEveryDescendantARowInPreOrderForBothBaseLevels) {
    for (int base : {1, 0}) {
        SCOPED_TRACE("base level " + std::to_string(base));
        // On the second pass the tree of the first is still there, and building again without this
        // would leave twelve items under root.
        root.deleteChildren();
        buildTree();
        KwHList2 list;
        list.baseLevel = (unsigned char)base;
        show(list);
        const std::vector<std::string> expected =
            base == 1 ? std::vector<std::string>{"a:1", "b:2", "c:3", "d:3", "e:2", "f:1"}
                      : std::vector<std::string>{"a:0", "b:1", "c:2", "d:2", "e:1", "f:0"};
        EXPECT_EQ(treeRows(list), expected);
        EXPECT_EQ(itemRows(list), expected);
        KxGridModel& m = model(list);
        // Row 0 is a, open with children; row 1 is b, closed with children; row 2 is c, a leaf.
        EXPECT_TRUE(m.row(KxCONTENT, 0)->expands);
        EXPECT_TRUE(m.row(KxCONTENT, 0)->isExpanded);
        EXPECT_TRUE(m.row(KxCONTENT, 1)->expands);
        EXPECT_FALSE(m.row(KxCONTENT, 1)->isExpanded);
        EXPECT_FALSE(m.row(KxCONTENT, 2)->expands); // a leaf has no expander
        // The children of the collapsed item are rows, hidden by the tree.
        EXPECT_FALSE(list.rowIsVisible(c));
        EXPECT_TRUE(list.rowIsVisible(e));
        // The list object ends with this pass but its widgets stay in the shell. Unmanaging the
        // form makes room for the form of the next list.
        XtUnmanageChild(list.form());
    }
    // SetUp zeroed the counter and there were two passes, so each setRoot inserted its six rows
    // with a single call.
    EXPECT_EQ(treeAddCalls(), 2); // one insertion per rebuild
}

TEST_F(TreeListFixture, rowItemsMirrorTheRowsAfterAppendsInsertsAndRemovals) {
    KwHList2 list;
    // The list is created but not shown: the rows live in the model, so they can be checked
    // without a window on the screen.
    list.create(shell, KtStr("tree"), KwArgList());
    list.setRoot(&root);
    // Appending to the displayed root without children places the rows at row 0.
    Item* first = new Item("first");
    list.appendItem(&root, first);
    EXPECT_EQ(treeRows(list), (std::vector<std::string>{"first:1"}));
    // The item is deleted directly, without the list taking part, so setRoot has to follow before
    // the rows are read again.
    root.deleteChildren();
    buildTree();
    list.setRoot(&root);
    // The steps run in order on one list, and the rows a step expects include the effects of those
    // before it. Adding or moving a step changes the expected rows of the later ones.
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> rows;
    };
    Item* g = nullptr;
    std::vector<KwHListItem*> removedChildren;
    const std::vector<Step> steps = {
        {"append after the last grandchild's rows",
         [&] {
             // The item gets its child before it joins the list, so a single append has to bring
             // two rows. The last descendant of b is d at row 3; g therefore lands at row 4, h at
             // row 5, and e moves from 4 to 6.
             g = new Item("g");
             child(g, "h");
             list.appendItem(b, g);
         },
         {"a:1", "b:2", "c:3", "d:3", "g:3", "h:4", "e:2", "f:1"}},
        {"append to an item whose last child has children",
         [&] { list.appendItem(a, new Item("i")); },
         {"a:1", "b:2", "c:3", "d:3", "g:3", "h:4", "e:2", "i:2", "f:1"}},
        {"insert displacing a child",
         [&] { list.insertItem(a, 1, new Item("j")); },
         {"a:1", "b:2", "c:3", "d:3", "g:3", "h:4", "j:2", "e:2", "i:2", "f:1"}},
        {"insert at the end appends",
         [&] { list.insertItem(nullptr, 2, new Item("k")); },
         {"a:1", "b:2", "c:3", "d:3", "g:3", "h:4", "j:2", "e:2", "i:2", "f:1", "k:1"}},
        {"prepend",
         [&] { list.prependItem(nullptr, new Item("l")); },
         {"l:1", "a:1", "b:2", "c:3", "d:3", "g:3", "h:4", "j:2", "e:2", "i:2", "f:1", "k:1"}},
        {"remove an item with descendants",
         [&] {
             // Removing takes out the rows of b and everything below it but frees nothing, so the
             // test deletes the descendants and then b itself. The order matters: the list has to
             // let go of the items while they still exist.
             list.removeChild(a, b);
             b->deleteChildren();
             delete b;
         },
         {"l:1", "a:1", "j:2", "e:2", "i:2", "f:1", "k:1"}},
        {"remove all children",
         [&] {
             // Copies the pointers first, since after the removal a no longer leads to its
             // children. At this step they are j, e and i.
             removedChildren = a->childVector();
             list.removeAllChildren(a);
         },
         {"l:1", "a:1", "f:1", "k:1"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_EQ(treeRows(list), step.rows);
        EXPECT_EQ(itemRows(list), step.rows);
    }
    // Checked while the removed children are still allocated.
    EXPECT_TRUE(list.checkParentLinks());
    // These items are no longer under root, so the cleanup in TearDown would not reach them.
    for (KwHListItem* removed : removedChildren)
        delete removed; // the list deletes no item it was given
}

TEST_F(TreeListFixture, updateItemSetsNothingWhenTheRowAgrees) {
    buildTree();
    KwHList2 list;
    show(list);
    Widget tree = list.tree();
    // The baseline is sound because show returns with no redraw pending.
    const unsigned long draws = kxGridPart(tree).drawCount;
    list.updateItem(e);
    // This has to be read before drainGrid, which would run a waiting redraw and reset the field.
    // Zero means that no work procedure was queued.
    EXPECT_EQ(kxGridPart(tree).idle, XtWorkProcId(0)); // no redraw asked for
    drainGrid(tree);
    EXPECT_EQ(kxGridPart(tree).drawCount, draws);
    e->rename("renamed");
    // An item can be a non-leaf without having children. The expander follows the leaf flag, so e
    // gets one although nothing is below it.
    e->setLeaf(false);
    list.updateItem(e);
    // Row 4 is e: a, b, c and d come before it, c and d hidden but still counted.
    EXPECT_EQ(model(list).cell(KxCONTENT, 4, 0)->text, "renamed");
    EXPECT_TRUE(model(list).row(KxCONTENT, 4)->expands);
}

// Column 0 is as wide as its widest row needs (hidden rows too), never narrower than at
// creation; a rebuild starts over from that width; appended, inserted and renamed rows widen
// it; rows wider than the view bring up the horizontal scroll bar.
TEST_F(TreeListFixture, columnZeroFollowsItsRowsAndScrollsSidewaysPastTheView) {
    buildTree();
    KwHList2 list;
    show(list);
    Widget tree = list.tree();
    // The reference is taken once and used across several setRoot calls, so the test relies on the
    // list keeping the same model object.
    KxGridModel& m = model(list);
    Widget hsb = nullptr;
    XtVaGetValues(tree, KxNhorizontalScrollBar, &hsb, nullptr);
    ASSERT_NE(hsb, nullptr);
    // Read when the short rows are already in, and used as the width to which a rebuild has to
    // return.
    const int base = m.column(0)->width;
    // Returns an empty string when all rows fit, otherwise a sentence about the first that does
    // not, so a failed comparison prints which row was cut off.
    auto fitsEveryRow = [&] {
        for (int r = 0; r < m.rowCount(KxCONTENT); ++r) {
            const KxGridCell& cell = *m.cell(KxCONTENT, r, 0);
            // The text itself and the indentation of its level, at least.
            const int text = XTextWidth(kxGridPart(tree).font, cell.text.data(),
                                        int(cell.text.size()));
            // Two bounds are checked: one measured here from the font and the indentation, and one
            // from the grid's own content width. The first would still catch a row cut off if the
            // grid's own calculation came out too small.
            if (m.column(0)->width < text + m.row(KxCONTENT, r)->level * kxgrid::treeIndent ||
                m.column(0)->width < KxGridCellContentWidth(tree, KxCONTENT, r, 0))
                return "row " + std::to_string(r) + " (" + cell.text + ") is cut off";
        }
        return std::string();
    };
    // Drains first, so that a redraw still pending has run before the scroll bar's state is read.
    auto scrollBarShown = [&] {
        drainGrid(tree);
        return bool(XtIsManaged(hsb));
    };
    EXPECT_EQ(fitsEveryRow(), "");
    EXPECT_FALSE(scrollBarShown()) << "short rows need no sideways scrolling";

    // Sixty wide letters are meant to exceed the 300 pixels of the shell, which brings up the
    // horizontal scroll bar.
    const std::string wide(60, 'W');
    struct Step {
        const char* what;
        std::function<void()> run;
        bool widerThanAtCreation;
    };
    const std::vector<Step> steps = {
        {"a long row hidden under a collapsed item",
         [&] {
             // The item goes in behind the list's back and gets its row from setRoot. It sits
             // below b, which is collapsed, so the row is hidden and still has to count for the
             // width.
             child(c, wide);
             list.setRoot(&root);
         },
         true},
        {"a rebuild without it starts over",
         [&] {
             // Deletes the wide item and replaces a to f. The lambdas read these members when they
             // run, so the next step appends to the new d and not to the deleted one.
             root.deleteChildren();
             buildTree();
             list.setRoot(&root);
         },
         false},
        {"an appended deep row", [&] { list.appendItem(d, new Item("appended " + wide)); }, true},
        {"a rebuild of short rows again",
         [&] {
             root.deleteChildren();
             buildTree();
             list.setRoot(&root);
         },
         false},
        {"an inserted row", [&] { list.insertItem(a, 0, new Item("inserted " + wide)); }, true},
        {"a rebuild of short rows once more",
         [&] {
             root.deleteChildren();
             buildTree();
             list.setRoot(&root);
         },
         false},
        {"a renamed row",
         [&] {
             // The name alone leaves the row unchanged; updateItem brings the text over and has to
             // widen the column.
             e->rename("renamed " + wide);
             list.updateItem(e);
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_EQ(fitsEveryRow(), "");
        // Wide and short steps alternate, so each widening starts from the base width and cannot
        // pass on the strength of an earlier wide row.
        if (step.widerThanAtCreation) {
            EXPECT_GT(m.column(0)->width, base);
            EXPECT_TRUE(scrollBarShown());
        } else {
            EXPECT_EQ(m.column(0)->width, base);
            EXPECT_FALSE(scrollBarShown());
        }
    }
}

// Expander presses: plain sets the flag; Control expands every collapsed descendant but leaves
// an expanded child's subtree; Control+Alt expands the children one level; the keyboard sets
// the flag too.
TEST_F(TreeListFixture, expanderPressesAndKeysExpandAsTheModifiersSay) {
    buildTree();
    a->setExpanded(false);
    // The tree is now a (b (c (c1 (c2)), d (d1)), e), f with everything closed, deep enough to
    // tell one level from all levels.
    Item* c1 = child(c, "c1");
    child(c1, "c2");
    d->setLeaf(false);
    child(d, "d1");
    KwHList2 list;
    int notices = 0;
    // A lambda without captures converts to the plain function pointer the list takes, so the
    // counter travels as callback data.
    list.expandNotification = [](KwHList2*, KwHListItem*, void* data) {
        ++*static_cast<int*>(data);
    };
    list.expandNotificationData = &notices;
    show(list);
    clickExpander(list, a);
    EXPECT_TRUE(a->isExpanded());
    // A plain click opens the one item; b below it stays closed.
    EXPECT_FALSE(b->isExpanded());
    // Control on b: c, c1 and d expand.
    c->setExpanded(false);
    clickExpander(list, b, ControlMask);
    EXPECT_TRUE(b->isExpanded());
    EXPECT_TRUE(c->isExpanded());
    EXPECT_TRUE(c1->isExpanded());
    EXPECT_TRUE(d->isExpanded());
    // Collapse a with Control+Alt: its children collapse one level.
    clickExpander(list, a, ControlMask | Mod1Mask);
    // The earlier plain click left a open, so this press closes it. Its child b closes along with
    // it, while c, two levels down, keeps its flag.
    EXPECT_FALSE(a->isExpanded());
    EXPECT_FALSE(b->isExpanded());
    EXPECT_TRUE(c->isExpanded());
    // Three expander presses gave two notices. The count is taken before the key press below,
    // which is therefore not part of it.
    EXPECT_EQ(notices, 2);
    // The expand key on the focus row sets the item's flag, so a rebuild keeps it.
    list.selectItem(a, false);
    // The press before closed a, so the keypad plus key has something to open.
    kwtest::pressKey(list.tree(), XK_KP_Add);
    kwtest::waitIdle();
    EXPECT_TRUE(a->isExpanded());
    // The rows are made again from the items. If the key had opened the row alone, a would come
    // back closed.
    list.rebuild();
    EXPECT_TRUE(model(list).row(KxCONTENT, 0)->isExpanded);
}

// expandAll opens the item and every collapsed descendant, rows and items alike, passes over
// the subtree of a descendant that is open already, and redraws the tree once.
TEST_F(TreeListFixture, expandAllOpensCollapsedDescendantsInTheTreeAndRedrawsOnce) {
    buildTree();
    a->setExpanded(false);
    // The items are a (b (c (c1 (c2)), d), e) and f (g (h (i))). The first tree is closed
    // throughout; the second has an open item in the middle.
    Item* c1 = child(c, "c1");
    child(c1, "c2");
    Item* g = child(f, "g");
    Item* h = child(g, "h");
    child(h, "i");
    g->setExpanded(true); // open, with h closed below it
    KwHList2 list;
    show(list);
    KxGridModel& m = model(list);
    const unsigned long drawsBefore = kxGridPart(list.tree()).drawCount;
    // Both calls come before the event loop runs again, so their changes share one redraw, which
    // the last line checks.
    list.expandAll(a);
    list.expandAll(f);
    // The leaves d and e are in the set as well: their flag is set although they have nothing to
    // show.
    for (Item* item : {a, b, c, c1, d, e, f})
        EXPECT_TRUE(item->isExpanded()) << item->text().charsOrEmpty();
    // Opening f stops at g, which was open already, so h below it keeps its closed state.
    EXPECT_FALSE(h->isExpanded());
    // Compares flag by flag, so a row opened without its item, or an item without its row, is
    // found wherever it sits.
    for (KwHListItem* item : list.rowItems()) {
        SCOPED_TRACE(item->text().charsOrEmpty());
        EXPECT_EQ(bool(m.row(KxCONTENT, list.rowOf(item))->isExpanded), item->isExpanded());
    }
    EXPECT_TRUE(list.rowIsVisible(c1));
    EXPECT_TRUE(list.rowIsVisible(h));
    // This is i: f and g are open, but its parent h is not.
    EXPECT_FALSE(list.rowIsVisible(h->childAt(0)));
    drainGrid(list.tree());
    EXPECT_EQ(kxGridPart(list.tree()).drawCount, drawsBefore + 1);
}

TEST_F(TreeListFixture, selectItemNotifiesOncePerListEvenFromAnotherListsCallback) {
    buildTree();
    KwHList2 first, second;
    Count firstCount, secondCount;
    // The callback of the first list selects an item in the second, so one notification runs
    // inside another. The test checks that neither list takes the other's for its own.
    struct Chain {
        KwHList2* other;
        KwHListItem* item;
        Count* count;
        static void hit(KwHList2*, void* data) {
            Chain* chain = static_cast<Chain*>(data);
            ++chain->count->calls;
            // The nested selection asks for notification too, which is how the second count
            // reaches one.
            chain->other->selectItem(chain->item, true);
        }
    } chain{&second, nullptr, &firstCount};
    KwHList2_RootItem secondRoot;
    Item* s = child(&secondRoot, "s");
    chain.item = s;
    first.setSelectionCallback(Chain::hit, &chain);
    second.setSelectionCallback(Count::hit, &secondCount);
    show(first);
    // The second list is created but not managed: a selection and its callback work without the
    // list being on the screen.
    second.create(shell, KtStr("second"), KwArgList());
    second.setRoot(&secondRoot);
    first.selectItem(e, true);
    EXPECT_EQ(firstCount.calls, 1);
    EXPECT_EQ(secondCount.calls, 1);
    EXPECT_EQ(first.selectedItem(), e);
    EXPECT_TRUE(first.isItemSelected(e));
    // Selecting the selected item again still tells once.
    first.selectItem(e, true);
    EXPECT_EQ(firstCount.calls, 2);
    // With false as the second argument the selection changes silently, so the count stays at two.
    first.selectItem(a, false);
    EXPECT_EQ(firstCount.calls, 2);
    // TearDown clears the fixture's root only, so the child of this local root is deleted here.
    secondRoot.deleteChildren();
}

TEST_F(TreeListFixture, revealScrollAndPositionLookups) {
    for (int i = 0; i < 100; ++i)
        child(&root, "top " + std::to_string(i));
    // The parent is row 30, counting from 0, so this item is row 31 and the tree has 101 rows. The
    // parent is collapsed and the item starts out hidden.
    Item* hidden = child(root.childAt(30), "hidden");
    KwHList2 list;
    // Fewer visible rows than there are items, so there is something to scroll.
    list.visibleRows = 8;
    show(list);
    EXPECT_FALSE(list.rowIsVisible(hidden));
    // Opens the ancestors first, since a hidden row cannot be scrolled to; offset 0 then puts the
    // item on the top line.
    list.scrollToItem(hidden, 0);
    drainGrid(list.tree());
    EXPECT_TRUE(root.childAt(30)->isExpanded());
    EXPECT_EQ(list.topRow(), list.rowOf(hidden));
    EXPECT_EQ(list.topItem(), hidden);
    // Revealing an item with every ancestor expanded changes nothing, even off screen.
    list.revealItem(root.childAt(0));
    EXPECT_EQ(list.topRow(), list.rowOf(hidden));
    list.scrollToRow(0);
    drainGrid(list.tree());
    EXPECT_EQ(list.topRow(), 0);
    XRectangle rect;
    // After scrolling back to row 0, row 2 is on the screen and has a rectangle to click into.
    // With nothing open above it, it shows the third top-level item.
    ASSERT_EQ(KxGridRowColumnToXY(list.tree(), KxCONTENT, 2, KxCONTENT, 0, True, &rect), 0);
    EXPECT_EQ(list.itemAt(rect.x + 30, rect.y + rect.height / 2), root.childAt(2));
    EXPECT_EQ(list.itemAt(-5, -5), nullptr);
    EXPECT_EQ(list.itemAtRow(-1), nullptr);
    // Past the last of the 101 rows. A row out of range gives null in the lookup, unlike
    // scrollToRow, which aborts.
    EXPECT_EQ(list.itemAtRow(1000), nullptr);
}

TEST_F(TreeListFixture, programmingErrorsAbortWithTheirMessage) {
    buildTree();
    struct Case {
        const char* message;
        std::function<void(KwHList2&, KwHListItem*)> run;
    };
    const std::vector<Case> cases = {
        {"cannot find closure.\n", [](KwHList2& l, KwHListItem* x) { l.selectItem(x, true); }},
        {"cannot find closure.\n", [](KwHList2& l, KwHListItem* x) { l.updateItem(x); }},
        {"cannot find item for position.\n", [](KwHList2& l, KwHListItem*) { l.scrollToRow(99); }},
        {"Invalid selection policy.\n", [](KwHList2& l, KwHListItem*) { l.setSelectionPolicy(3); }},
    };
    // Inside this loop c is the case and hides the fixture's item of the same name.
    for (const Case& c : cases) {
        // The call ends in an abort, so it runs in a child process and the test reads how that
        // ended. The list there has no widgets and no items, which makes the stray item unknown to
        // it and row 99 out of range.
        kwtest::ChildOutcome outcome = kwtest::runInChild([&] {
            KwHList2 list;
            Item stray("stray");
            c.run(list, &stray);
        });
        EXPECT_TRUE(outcome.aborted) << c.message;
        // The whole error output has to equal the message, so further output would fail the test
        // too.
        EXPECT_EQ(outcome.err, c.message);
    }
}

// A list deleted while its tree lives on leaves nothing that calls it.
TEST_F(TreeListFixture, listDeletedBeforeItsWidgetsIsNotCalled) {
    buildTree();
    // On the heap, so it can be deleted while its widgets are still in the shell.
    KwHList2* list = new KwHList2;
    Count count;
    list->setSelectionCallback(Count::hit, &count);
    show(*list);
    Widget tree = list->tree();
    XRectangle rect;
    // The rectangle and the tree widget are fetched beforehand, because the list cannot be asked
    // once it is deleted.
    ASSERT_EQ(KxGridRowColumnToXY(tree, KxCONTENT, 0, KxCONTENT, 0, True, &rect), 0);
    delete list;
    // The widgets are still there and receive the click. A callback left registered would now
    // reach the deleted list, or at least raise the count.
    kwtest::clickAt(tree, rect.x + 30, rect.y + rect.height / 2);
    kwtest::waitIdle();
    EXPECT_EQ(count.calls, 0);
}

TEST_F(TreeListFixture, patternSelectionStepsWrapsAndSelectsAllInTheMultiplePolicy) {
    buildTree();
    KwHList2 list;
    Count count;
    list.setSelectionCallback(Count::hit, &count);
    show(list);
    // Matches of "*[ce]*" in pre-order: c, e; c sits under the collapsed b.
    list.selectByPattern(KtStr("*[CE]*"), nullptr);
    // The pattern has capitals and the names do not, so the match ignores case inside brackets as
    // well.
    EXPECT_EQ(list.selectedItem(), c);
    EXPECT_TRUE(b->isExpanded()); // revealed
    // The search goes on from the selected item: after c comes e, and after e it runs past f and
    // starts again from the top, back to c.
    list.selectByPattern(KtStr("*[ce]*"), nullptr);
    EXPECT_EQ(list.selectedItem(), e);
    list.selectByPattern(KtStr("*[ce]*"), nullptr);
    EXPECT_EQ(list.selectedItem(), c); // wraps
    EXPECT_EQ(count.calls, 3);
    // No match deselects all and rings the bell.
    kwtest::BellWatch bells(kwtest::display());
    ASSERT_TRUE(bells.ok());
    // Throws away bells rung earlier, so the next take counts only the one under test.
    bells.take();
    list.selectByPattern(KtStr("zzz"), nullptr);
    // Makes sure the server has handled the bell request before the count is read.
    XSync(kwtest::display(), False);
    EXPECT_FALSE(list.hasSelection());
    EXPECT_EQ(bells.take(), 1);
    // Deselecting is a change of selection too and is told once.
    EXPECT_EQ(count.calls, 4);
    XtUnmanageChild(list.form());

    // A second list over the same items. Policy 2 selects every match at once instead of stepping
    // from one to the next.
    KwHList2 multiple;
    multiple.setSelectionPolicy(2);
    multiple.create(shell, KtStr("multiple"), KwArgList());
    multiple.setRoot(&root);
    multiple.selectByPattern(KtStr("*"), nullptr);
    EXPECT_EQ(multiple.selectedRowCount(), 6);
    // The new match replaces the six rows selected before; it is not added to them.
    multiple.selectByPattern(KtStr("[bd]"), nullptr);
    KtArray<KwHListItem*> picked = multiple.selectedItems();
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked[0], b);
    EXPECT_EQ(picked[1], d);
}

TEST_F(TreeListFixture, invalidPatternIsReportedInAMessageBox) {
    buildTree();
    KwHList2 list;
    show(list);
    std::string message;
    // Set up before the call, because selectByPattern does not return until the message box has
    // been answered.
    kwtest::answerMessageBox("errorMessageBox", &message);
    // Limits how long the modal box may last, so a box that is not answered fails the test instead
    // of hanging it.
    kwtest::ModalDeadline deadline;
    // The bracket is not closed, which makes the pattern invalid.
    list.selectByPattern(KtStr("[abc"), list.tree());
    EXPECT_FALSE(deadline.expired());
    EXPECT_EQ(message, "Invalid pattern.");
    EXPECT_FALSE(list.hasSelection());
}

TEST_F(TreeListFixture, selectionPathMarksTheSelectedItemsAndTheirAncestors) {
    buildTree();
    KwHList2 list;
    // Set before show creates the list. The policy is the multiple one, so that two paths can be
    // marked together.
    list.selectionPathWanted = true;
    list.setSelectionPolicy(2);
    show(list);
    // Taken from f before anything is selected, so it is the background of an unmarked row.
    const Pixel normal = model(list).cell(KxCONTENT, 5, 0)->background;
    const Pixel gray = KwStringToPixel(list.form(), "dark gray");
    // If the two colours were the same, the marks read below would mean nothing.
    ASSERT_NE(normal, gray);
    // Gives one character per row, x for a marked one, so a whole state fits in a string: with c
    // selected, rows 0 to 2 are marked and the result is "xxx...".
    auto marked = [&] {
        std::string out;
        for (int r = 0; r < list.rowCount(); ++r)
            out += model(list).cell(KxCONTENT, r, 0)->background == gray ? 'x' : '.';
        return out;
    };
    list.selectItem(c, true);
    EXPECT_EQ(marked(), "xxx..."); // a, b, c
    list.selectItem(f, true);
    EXPECT_EQ(marked(), "xxx..x");
    // With c gone neither a nor b has a selected descendant left, so the whole path clears, while
    // f keeps its mark.
    list.deselectItem(c, true);
    EXPECT_EQ(marked(), ".....x");
    EXPECT_TRUE(f->isPathHighlighted());
    EXPECT_FALSE(a->isPathHighlighted());
    list.deselectAll(true);
    EXPECT_EQ(marked(), "......");
}

// A double click activates a single selected leaf only; a press on the selected row again is
// a reselection.
TEST_F(TreeListFixture, doubleClickActivatesASelectedLeafOnly) {
    buildTree();
    KwHList2 list;
    Count activations, reselections;
    list.leafActivate = Count::hit;
    list.leafActivateData = &activations;
    // The reselect callback takes a third argument, so Count::hit does not fit and a lambda does
    // the counting.
    list.setReselectCallback(
        [](KwHList2*, void* data, void*) { ++static_cast<Count*>(data)->calls; }, &reselections);
    show(list);
    auto doubleClick = [&](KwHListItem* item) {
        XRectangle rect;
        ASSERT_EQ(KxGridRowColumnToXY(list.tree(), KxCONTENT, list.rowOf(item), KxCONTENT, 0, True,
                                      &rect),
                  0);
        // Ten pixels inside the right edge of the cell, away from the expander on the left, so the
        // click selects and does not open or close the item.
        const int x = rect.x + rect.width - 10, y = rect.y + rect.height / 2;
        kwtest::clickAt(list.tree(), x, y);
        kwtest::clickAt(list.tree(), x, y);
        kwtest::waitIdle();
        // Without the wait the next click could join this pair and be taken for part of the same
        // multiple click.
        kwtest::runFor(600); // past the double-click time
    };
    doubleClick(e);
    EXPECT_EQ(activations.calls, 1);
    // Item a is selected by the clicks but has children, so the count stays at one.
    doubleClick(a);
    EXPECT_EQ(activations.calls, 1);
    XRectangle rect;
    ASSERT_EQ(KxGridRowColumnToXY(list.tree(), KxCONTENT, 0, KxCONTENT, 0, True, &rect), 0);
    kwtest::clickAt(list.tree(), rect.x + rect.width - 10, rect.y + rect.height / 2);
    kwtest::waitIdle();
    // The double clicks above also pressed a row that was just selected, so the exact number is
    // left open and at least one is required.
    EXPECT_GE(reselections.calls, 1);
}

// Records button presses and activations, in order, with the list they came from.
struct Press {
    std::vector<std::string>* log;
    std::string name;
    KwHList2* list;
    static void hit(KwHList2* list, void* data) {
        Press* press = static_cast<Press*>(data);
        // A callback from the wrong list still enters the log, but under a changed name, so
        // comparing the log shows the mix-up.
        press->log->push_back(list == press->list ? press->name : press->name + " (other list)");
    }
};

// XtIsSensitive takes the ancestors into account: a button inside an insensitive form counts as
// insensitive whatever its own setting.
bool sensitive(Widget w) {
    return XtIsSensitive(w) != False;
}

TEST_F(TreeListFixture, titleButtonsUnselectAndSelectThroughThePatternDialog) {
    buildTree();
    KwHList2 list;
    list.title = "Items";
    list.titleButtonsWanted = list.patternButtonWanted = list.unselectButtonWanted = true;
    Count count;
    list.setSelectionCallback(Count::hit, &count);
    show(list);
    Widget controls = list.titleButtonForm();
    ASSERT_EQ(controls, kwtest::find(list.form(), "titleForm.selUnselForm"));
    Widget u = kwtest::find(controls, "unselectBtn"), s = kwtest::find(controls, "patternBtn");
    ASSERT_TRUE(u && s);
    EXPECT_EQ(kwtest::labelText(u), "U");
    EXPECT_EQ(kwtest::labelText(s), "S");
    Widget right = nullptr;
    // The attachments give the order from left to right: title label, S, U. The label ends at the
    // form that holds both buttons.
    XtVaGetValues(s, XmNrightWidget, &right, nullptr);
    EXPECT_EQ(right, u);
    XtVaGetValues(list.titleLabel(), XmNrightWidget, &right, nullptr);
    EXPECT_EQ(right, controls);

    kwtest::click(s);
    kwtest::waitIdle();
    KwPatternDialog& dialog = list.patternDialog();
    ASSERT_TRUE(dialog.isShown());
    // A Motif dialog sits in a shell of its own, so the widget it was created for is the
    // grandparent of the dialog widget.
    EXPECT_EQ(XtParent(XtParent(dialog.dialogWidget())), controls);
    // The Motif call takes a non-const char pointer, hence the cast; the text field keeps its own
    // copy.
    XmTextFieldSetString(dialog.patternText(), const_cast<char*>("E"));
    kwtest::click(kwtest::find(dialog.dialogWidget(), "applyBtn"));
    kwtest::waitIdle();
    ASSERT_TRUE(list.hasSelection());
    EXPECT_EQ(list.selectedItem(), e); // matching ignores case
    EXPECT_EQ(count.calls, 1);

    // An invalid pattern is reported over the dialog and leaves the selection.
    std::string message;
    XmTextFieldSetString(dialog.patternText(), const_cast<char*>("[a"));
    kwtest::movePointerInto(kwtest::find(dialog.dialogWidget(), "applyBtn"));
    kwtest::answerMessageBox("errorMessageBox", &message);
    {
        // The inner scope ends the deadline as soon as apply has returned, so the clicks further
        // down do not run under it.
        kwtest::ModalDeadline deadline;
        dialog.apply();
    }
    EXPECT_EQ(message, "Invalid pattern.");
    EXPECT_EQ(list.selectedItem(), e);
    dialog.hide();
    kwtest::waitIdle();

    kwtest::click(u);
    EXPECT_FALSE(list.hasSelection());
    EXPECT_EQ(count.calls, 2);
    kwtest::click(u); // nothing selected: nothing to tell
    EXPECT_EQ(count.calls, 2);
}

// Kind 0 never changes, kind 1 follows the selection, kind 2 the test (insensitive without
// one); a break starts a new row under the button made last; a spacer is never mapped; a
// double click presses the sensitive default buttons before the leaf-activate callback.
TEST_F(TreeListFixture, buttonKindsFollowTheSelectionAndDefaultsComeBeforeLeafActivation) {
    buildTree();
    KwHList2 list;
    std::vector<std::string> log;
    Press always{&log, "always", &list}, needs{&log, "needs", &list}, rule{&log, "rule", &list},
        leaf{&log, "leaf", &list};
    // Static, so the lambda given as the rule can read it without a capture. It is assigned again
    // on the next line because a static keeps its value if the test runs a second time.
    static bool ruleAnswer = false;
    ruleAnswer = false;
    // The widgets are numbered in the order of the calls, spacer included: Always 0, Needs 1,
    // spacer 2, Rule 3, Untested 4. The last argument makes a default button, here Needs and Rule.
    list.addButton(KtStr("Always"), Press::hit, &always, KwHList2Button::alwaysSensitive, false);
    list.addButton(KtStr("Needs"), Press::hit, &needs, KwHList2Button::needsSelection, true);
    list.newButtonRow();
    list.addSpacer();
    list.addRuleButton(
        KtStr("Rule"), Press::hit, [](KwHList2*, void*) { return ruleAnswer; }, &rule, true);
    list.addButton(KtStr("Untested"), Press::hit, &rule, KwHList2Button::tested, false);
    list.leafActivate = Press::hit;
    list.leafActivateData = &leaf;
    show(list);
    Widget form = list.buttonForm();
    ASSERT_EQ(form, kwtest::find(list.form(), "innerForm.btnForm"));
    Widget b0 = kwtest::find(form, "button0"), b1 = kwtest::find(form, "button1"),
           b2 = kwtest::find(form, "button2"), b3 = kwtest::find(form, "button3"),
           b4 = kwtest::find(form, "button4");
    ASSERT_TRUE(b0 && b1 && b2 && b3 && b4);
    EXPECT_EQ(kwtest::labelText(b2), "X");
    // Starts as True, so a query that sets nothing makes the check below fail.
    Boolean mapped = True;
    XtVaGetValues(b2, XmNmappedWhenManaged, &mapped, nullptr);
    EXPECT_FALSE(mapped);
    Widget above = nullptr;
    unsigned char attachment = 0;
    // A button of the first row hangs from the form itself; the row after the break hangs from a
    // button.
    XtVaGetValues(b1, XmNtopAttachment, &attachment, nullptr);
    EXPECT_EQ(attachment, XmATTACH_FORM);
    XtVaGetValues(b3, XmNtopWidget, &above, nullptr);
    EXPECT_EQ(above, b1); // the second row sits under the button made last
    Widget bottom = nullptr;
    // The tree ends where the button form begins, so a taller button form takes its room from the
    // tree.
    XtVaGetValues(list.tree(), XmNbottomWidget, &bottom, nullptr);
    EXPECT_EQ(bottom, form);

    struct State {
        const char* when;
        bool always, needs, rule, untested;
    };
    auto expect = [&](const State& state) {
        SCOPED_TRACE(state.when);
        EXPECT_EQ(sensitive(b0), state.always);
        EXPECT_EQ(sensitive(b1), state.needs);
        EXPECT_EQ(sensitive(b3), state.rule);
        EXPECT_EQ(sensitive(b4), state.untested);
    };
    expect({"nothing selected", true, false, false, false});
    // Changing the answer alters no button by itself; the rule is asked again when the click
    // changes the selection.
    ruleAnswer = true;
    XRectangle rect;
    ASSERT_EQ(KxGridRowColumnToXY(list.tree(), KxCONTENT, list.rowOf(e), KxCONTENT, 0, True, &rect),
              0);
    const int x = rect.x + rect.width - 10, y = rect.y + rect.height / 2;
    kwtest::clickAt(list.tree(), x, y);
    expect({"a row clicked", true, true, true, false});
    kwtest::click(b0);
    EXPECT_EQ(log, std::vector<std::string>{"always"});
    log.clear();
    kwtest::runFor(600); // past the double-click time
    kwtest::clickAt(list.tree(), x, y);
    kwtest::clickAt(list.tree(), x, y);
    kwtest::waitIdle();
    // The log shows the order as well: the default buttons as they were added, then the leaf
    // callback. Always and Untested are no default buttons and stay out.
    EXPECT_EQ(log, (std::vector<std::string>{"needs", "rule", "leaf"}));
    // An insensitive default button is not pressed.
    ruleAnswer = false;
    // The selection has not changed, so the list has to be told to ask the rule again.
    list.refreshButtons();
    expect({"rule refuses", true, true, false, false});
    log.clear();
    kwtest::runFor(600); // past the double-click time
    kwtest::clickAt(list.tree(), x, y);
    kwtest::clickAt(list.tree(), x, y);
    kwtest::waitIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"needs", "leaf"}));
    // With nothing selected, Needs goes insensitive again, and Rule still refuses by its own
    // answer.
    list.deselectAll(true);
    expect({"deselected", true, false, false, false});
}

struct MoveFixture : TreeListFixture {
    // The tree's rows as their texts, in row order.
    std::string rows(KwHList2& list) {
        std::string out;
        for (KwHListItem* item : list.rowItems())
            out += item->text().charsOrEmpty();
        return out;
    }
    // Direction 0 is up and belongs to the inc button; 1 is down and belongs to the dec button.
    // The move callback gets the same numbers.
    static void pressArrow(KwHList2& list, int direction) {
        kwtest::click(direction == 0 ? list.moveControl().incButton()
                                     : list.moveControl().decButton());
        kwtest::waitIdle();
    }
    std::vector<int> moves;
    // The fixture passes itself as callback data, so this static function can reach the moves of
    // the running test.
    static void recordMove(KwHList2*, void* data, int direction) {
        static_cast<MoveFixture*>(data)->moves.push_back(direction);
    }
};

TEST_F(MoveFixture, arrowsSwapTheSelectedItemWithItsNeighbourAndRefuseAtTheEnds) {
    buildTree();
    b->setExpanded(true);
    child(a, "g"); // a third child of a, which stays in place
    KwHList2 list;
    // Only the move callback is given. With no may-move test, state query or move action, the list
    // does the swap itself.
    list.setMoveButtons(KtStr("Move"), recordMove, this, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
    show(list);
    Widget control = list.moveControl().form();
    ASSERT_EQ(control, kwtest::find(list.buttonForm(), "moveButton"));
    EXPECT_FALSE(sensitive(control)); // nothing selected
    list.moveSelectedItem(1);         // nor moves anything
    EXPECT_EQ(rows(list), "abcdegf");
    EXPECT_TRUE(moves.empty());

    // The steps build on each other: rows is the order after the step, and moves is the total
    // number of moves so far, which a refused move leaves as it was.
    struct Step {
        const char* what;
        KwHListItem* select;
        int direction;
        const char* rows;
        size_t moves;
    };
    const std::vector<Step> steps = {
        {"the last child does not move down", d, 1, "abcdegf", 0},
        {"the first child does not move up", a, 0, "abcdegf", 0},
        {"a nested leaf moves up", d, 0, "abdcegf", 1},
        {"a subtree moves down past its sibling", b, 1, "aebdcgf", 2},
        {"a top-level item moves up", f, 0, "faebdcg", 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Selecting with notification also refreshes the move control, which was insensitive while
        // nothing was selected.
        list.selectItem(step.select, true);
        EXPECT_TRUE(sensitive(control));
        pressArrow(list, step.direction);
        // A subtree moves as a block. From "abdcegf", moving b down past e carries d and c along
        // and gives "aebdcgf".
        EXPECT_EQ(rows(list), step.rows);
        EXPECT_EQ(moves.size(), step.moves);
        EXPECT_TRUE(list.checkParentLinks());
        // An ASSERT, so selectedItem is asked only if there is a selection.
        ASSERT_TRUE(list.hasSelection());
        EXPECT_EQ(list.selectedItem(), step.select); // selected again
    }
    // Three of the five presses moved something. The two refused at the ends did not reach the
    // callback.
    EXPECT_EQ(moves, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(treeRows(list),
              (std::vector<std::string>{"f:1", "a:1", "e:2", "b:2", "d:3", "c:3", "g:2"}));
    list.deselectAll(true);
    EXPECT_FALSE(sensitive(control)); // refreshed after every selection change
}

TEST_F(MoveFixture, theMayMoveTestTheMoveActionAndTheMoveStateQuery) {
    buildTree();
    KwHList2 list;
    static bool allowed = false;
    static int state = 0;
    static int actions = 0;
    allowed = false;
    actions = 0;
    // Each function is followed by its own data pointer: the move callback with the fixture, then
    // the may-move test, the state query and the move action with null.
    list.setMoveButtons(
        KtStr("Move"), recordMove, this, [](KwHList2*, void*, int) { return allowed; }, nullptr,
        [](KwHList2*, void*) { return state; }, nullptr, [](KwHList2*, void*, int) { ++actions; },
        nullptr);
    show(list);
    KwMoveButton& control = list.moveControl();
    // Gives the state answer and what it allows: 0 up only, 1 down only, 2 both, 3 neither.
    struct Case {
        int answer;
        bool control, up, down;
    };
    // 7 is no answer the query knows: it changes nothing, so the case before it stays.
    const std::vector<Case> cases = {
        {0, true, true, false}, {1, true, false, true}, {3, false, false, true},
        {2, true, true, true},  {7, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("move state " + std::to_string(c.answer));
        // Set before the selection below, because the query is asked while that selection is being
        // made.
        state = c.answer;
        list.selectItem(c.answer % 2 ? e : f, true); // a selection change refreshes it
        EXPECT_EQ(sensitive(control.form()), c.control);
        // Sensitivity is inherited, so inside an insensitive control both arrows would read as
        // insensitive. They are checked only when the control itself is active.
        if (c.control) {
            EXPECT_EQ(sensitive(control.incButton()), c.up);
            EXPECT_EQ(sensitive(control.decButton()), c.down);
        }
    }
    // Both arrows are still active from the last cases, and e has b before it, so the press gets
    // as far as the may-move test.
    list.selectItem(e, true);
    pressArrow(list, 0);
    EXPECT_EQ(actions, 0) << "refused by the may-move test";
    EXPECT_TRUE(moves.empty());
    allowed = true;
    pressArrow(list, 0);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(moves, std::vector<int>{0});
    // The move was reported, yet e is still after b: with an action given, reordering the items is
    // left to that action.
    EXPECT_EQ(rows(list), "abcdef") << "the move action replaces the swap";
}

TEST_F(TreeListFixture, childAreaSitsBetweenTheTreeAndTheButtonRow) {
    for (bool withButtons : {true, false}) {
        SCOPED_TRACE(withButtons ? "with a button row" : "without a button row");
        KwHList2 list;
        list.childAreaWanted = true;
        if (withButtons)
            list.addButton(KtStr("B"), nullptr, nullptr, 0, false);
        show(list);
        Widget area = list.childArea();
        ASSERT_EQ(area, kwtest::find(list.form(), "innerForm.childArea"));
        Widget below = nullptr, above = nullptr;
        int offset = 0, treeOffset = 0;
        unsigned char attachment = 0;
        XtVaGetValues(area, XmNbottomWidget, &below, XmNbottomOffset, &offset, XmNbottomAttachment,
                      &attachment, nullptr);
        XtVaGetValues(list.tree(), XmNbottomWidget, &above, XmNbottomOffset, &treeOffset, nullptr);
        // From top to bottom the tree ends at the child area, and the child area ends at the
        // button form or, without buttons, at the edge of the surrounding form.
        EXPECT_EQ(above, area);
        EXPECT_EQ(treeOffset, list.childAreaSpacing);
        if (withButtons) {
            EXPECT_EQ(below, list.buttonForm());
            EXPECT_EQ(offset, list.rowSpacing);
        } else {
            EXPECT_EQ(attachment, XmATTACH_FORM);
        }
        // Takes the widgets of this pass out of the shell, and waitIdle lets the destruction
        // finish, so the next list starts in an empty shell.
        XtDestroyWidget(list.form());
        kwtest::waitIdle();
    }
}

// Records the arguments of the last drop and how many there were. The callback moves nothing, so
// the tree is the same for the next case.
struct Drop {
    KwHList2* list = nullptr;
    KwHListItem* dragged = nullptr;
    KwHListItem* parent = nullptr;
    int index = -1;
    int calls = 0;
    static void hit(KwHList2* list, KwHListItem* dragged, KwHListItem* parent, int index,
                    void* data) {
        Drop* drop = static_cast<Drop*>(data);
        drop->list = list;
        drop->dragged = dragged;
        drop->parent = parent;
        drop->index = index;
        ++drop->calls;
    }
};

// A list of a (b (c, d), e), f with a and b expanded, every row shown, dropping into `drop`.
struct DragFixture : TreeListFixture {
    // Shows nothing yet: a test first sets its own callbacks and then calls showList.
    void SetUp() override {
        TreeListFixture::SetUp();
        // An early return in the base SetUp comes back here, so the missing shell has to be
        // noticed again before the list is used.
        if (!shell)
            return;
        buildTree();
        b->setExpanded(true);
        list.drop = Drop::hit;
        list.dropData = &dropped;
        feedbackRectangles() = feedbackLines() = 0;
    }
    void TearDown() override {
        // The watched GC is a static that outlives the test, so it is cleared before the widgets
        // go and later drawing is not counted by mistake.
        watchedGC() = nullptr;
        TreeListFixture::TearDown();
    }
    void showList() {
        show(list);
        // The GC is asked for after show, when the tree has been realized and drawn.
        watchedGC() = list.feedbackGC();
    }
    XRectangle rowRect(int row) {
        XRectangle rect{0, 0, 0, 0};
        // EXPECT, because an ASSERT cannot be used in a function that returns a value. On failure
        // the rectangle stays empty.
        EXPECT_EQ(KxGridRowColumnToXY(list.tree(), KxCONTENT, row, KxCONTENT, 0, True, &rect), 0);
        return rect;
    }
    enum Where { top, middle, bottom, belowRows };
    // A point of the row: its top edge, its middle, its bottom edge; or below every row.
    std::pair<int, int> at(int row, Where where) {
        // A negative row stands for the last one, from which belowRows measures its 20 pixels
        // downwards.
        XRectangle rect = rowRect(row < 0 ? list.rowCount() - 1 : row);
        const int x = rect.x + rect.width - 10;
        switch (where) {
        case top:
            return {x, rect.y};
        case bottom:
            // The last pixel line that still belongs to the row: with y 40 and height 20 this is
            // 59, while 60 would be the next row.
            return {x, rect.y + rect.height - 1};
        case belowRows:
            return {x, rect.y + rect.height + 20};
        default:
            return {x, rect.y + rect.height / 2};
        }
    }
    // Runs the work procedures (the grid's redraw and the feedback's) until both are done.
    void settle() {
        drainGrid(list.tree());
        XtAppContext context = kwtest::context();
        // The feedback is settled when what is drawn equals what is wanted, in kind and in row.
        // Fifty rounds are the limit, so feedback that stays behind fails the test's own check and
        // does not hang it.
        for (int i = 0; i < 50 && (list.wantedFeedback() != list.drawnFeedback() ||
                                   list.wantedFeedbackRow() != list.drawnFeedbackRow());
             ++i) {
            // Gives XtAppProcessEvent something to return for; with no event and no work procedure
            // it would block.
            XtIntervalId tick = XtAppAddTimeOut(
                context, 5, [](XtPointer, XtIntervalId*) {}, nullptr);
            XtAppProcessEvent(context, XtIMAll);
            XtRemoveTimeOut(tick);
        }
        XSync(kwtest::display(), False);
    }
    // Presses button 2 and leaves it down. The matching release is releaseAt, and TearDown lets go
    // of a button left held.
    void pressOn(KwHListItem* item, unsigned int modifiers = 0) {
        auto [x, y] = at(list.rowOf(item), middle);
        kwtest::pressButtonAt(list.tree(), x, y, 2, modifiers);
        settle();
    }
    void releaseAt(std::pair<int, int> point) {
        kwtest::releaseButtonAt(list.tree(), point.first, point.second, 2);
        settle();
    }
    // Reads back one pixel of the tree's window, which has to be on the screen for XGetImage. A
    // failed read gives all bits set.
    unsigned long pixel(int x, int y) {
        XImage* image =
            XGetImage(kwtest::display(), XtWindow(list.tree()), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return ~0ul;
        const unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return value;
    }

    // Belongs to the fixture, so unlike the lists local to other tests it still exists when
    // TearDown destroys its widgets and deletes the items.
    KwHList2 list;
    Drop dropped;
};

TEST_F(DragFixture, dropTargetsByPointerPosition) {
    showList();
    struct Case {
        const char* what;
        int row;
        Where where;
        KwHListItem* parent; // null: no target
        int index;
        int feedback;
    };
    // A top edge means the place after the previous row's branch: at e the row above is d, but the
    // sibling before e is the open b, so the drop goes to the end of b, index 2. Indexes count f
    // where it still is: below f, the last row, the target is root at 2 although root has two
    // children, f included.
    const std::vector<Case> cases = {
        {"top edge of the first row", 0, top, nullptr, 0, 0},
        {"top edge of the second row", 1, top, nullptr, 0, 0},
        {"top edge of a first child", 2, top, nullptr, 0, 0},
        {"top edge after a leaf sibling", 3, top, b, 1, KwHList2::dropBefore},
        {"top edge after an expanded sibling's last descendant", 4, top, b, 2,
         KwHList2::dropBefore},
        {"top edge after an expanded top-level item", 5, top, a, 2, KwHList2::dropBefore},
        {"bottom edge of a leaf", 2, bottom, b, 1, KwHList2::dropAfter},
        {"bottom edge of an expanded item with children", 1, bottom, nullptr, 0, 0},
        {"bottom edge of the last row", 5, bottom, &root, 2, KwHList2::dropAfter},
        {"middle of a leaf", 2, middle, nullptr, 0, 0},
        {"middle of an item with children", 1, middle, b, 0, KwHList2::dropInto},
        {"below every row", -1, belowRows, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dropped = Drop();
        pressOn(f);
        // The press alone selects f and makes it the dragged item, before the pointer has moved.
        EXPECT_EQ(list.dragState(), 2);
        EXPECT_EQ(list.dragItem(), f);
        EXPECT_EQ(list.selectedItem(), f);
        const std::pair<int, int> point = at(c.row, c.where);
        kwtest::movePointerTo(list.tree(), point.first, point.second);
        settle();
        EXPECT_EQ(list.drawnFeedback(), c.feedback);
        // Without feedback there is no row to compare, and the table's row is merely where the
        // pointer went.
        if (c.feedback) {
            EXPECT_EQ(list.drawnFeedbackRow(), c.row);
        }
        releaseAt(point);
        if (c.parent) {
            EXPECT_EQ(dropped.calls, 1);
            EXPECT_EQ(dropped.list, &list);
            EXPECT_EQ(dropped.dragged, f);
            EXPECT_EQ(dropped.parent, c.parent);
            EXPECT_EQ(dropped.index, c.index);
        } else {
            EXPECT_EQ(dropped.calls, 0);
        }
        // After the release nothing of the drag may remain, whether or not there was a target, or
        // the next case would start from it.
        EXPECT_EQ(list.drawnFeedback(), 0);
        EXPECT_EQ(list.wantedFeedbackRow(), -1);
        EXPECT_EQ(list.dragItem(), nullptr);
        EXPECT_EQ(list.dragState(), -1);
    }
}

// The drag-start callback can cancel a drag, the drop permission refuse a target, and a press
// with Control held starts none.
TEST_F(DragFixture, refusedDragsAndTargetsDropNothing) {
    static bool startAllowed = false;
    startAllowed = false;
    list.dragStart = [](KwHList2*, KwHListItem*, void*) { return startAllowed; };
    // The data is b, so this permission refuses b as a parent and accepts any other.
    list.dropPermission = [](KwHList2*, KwHListItem*, KwHListItem* parent, int, void* data) {
        return parent != static_cast<KwHListItem*>(data);
    };
    list.dropPermissionData = b;
    showList();
    struct Case {
        const char* what;
        bool start;
        unsigned int modifiers;
        int row;
        Where where;
        int drops;
    };
    const std::vector<Case> cases = {
        {"refused by the drag-start callback", false, 0, 5, bottom, 0},
        {"Control held", true, ControlMask, 5, bottom, 0},
        {"a parent the permission refuses", true, 0, 1, middle, 0},
        {"a parent the permission allows", true, 0, 5, bottom, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dropped = Drop();
        startAllowed = c.start;
        pressOn(f, c.modifiers);
        // The drag starts only if the callback agrees and no modifier is held. A refused target
        // leaves the drag running, so the third case still has its item.
        EXPECT_EQ(list.dragItem(), c.start && !c.modifiers ? f : nullptr);
        const std::pair<int, int> point = at(c.row, c.where);
        kwtest::movePointerTo(list.tree(), point.first, point.second);
        settle();
        // Feedback appears exactly when a release would drop, so a refused parent shows none.
        EXPECT_EQ(list.drawnFeedback() != 0, c.drops == 1);
        releaseAt(point);
        EXPECT_EQ(dropped.calls, c.drops);
    }
}

// The feedback is drawn with XOR on the tree's window, read back while dragging and gone
// after the release; a burst of motions is drawn once when idle.
TEST_F(DragFixture, xorFeedbackShowsWhileDraggingAndEachMotionBurstDrawsOnce) {
    showList();
    Pixel foreground = 0, background = 0;
    XtVaGetValues(list.form(), XmNforeground, &foreground, XmNbackground, &background, nullptr);
    // The feedback flips the bits in which the two colours differ; equal colours would leave the
    // pixels as they were.
    ASSERT_NE(foreground, background);
    Dimension shadow = 0;
    XtVaGetValues(list.tree(), XmNshadowThickness, &shadow, nullptr);
    pressOn(f);
    const XRectangle into = rowRect(1), before = rowRect(4);
    // One pixel inside the shadow, where the left side of the rectangle runs, at half the height
    // of the row.
    const int edgeX = shadow + 1, edgeY = into.y + into.height / 2;
    const int lineX = into.x + into.width / 2;
    // Read while the drag is on but no target is marked, so the values include the selection and
    // are what XOR has to bring back.
    const unsigned long edgePlain = pixel(edgeX, edgeY), linePlain = pixel(lineX, before.y);

    // Five motions inside b's row, handled without an idle moment between them.
    for (int i = 0; i < 5; ++i)
        kwtest::movePointerTo(list.tree(), into.x + into.width - 40 + 5 * i, edgeY);
    // The motions record the wanted feedback, and a work procedure draws it later, so five motions
    // cost one drawing.
    EXPECT_EQ(feedbackRectangles(), 0) << "nothing is drawn before the toolkit is idle";
    settle();
    EXPECT_EQ(feedbackRectangles(), 1);
    EXPECT_EQ(list.drawnFeedback(), KwHList2::dropInto);
    EXPECT_EQ(pixel(edgeX, edgeY), edgePlain ^ (foreground ^ background));

    // Five motions on e's top edge: the rectangle is erased at once, the line drawn once.
    for (int i = 0; i < 5; ++i)
        kwtest::movePointerTo(list.tree(), before.x + before.width - 40 + 5 * i, before.y);
    // The second rectangle is the erasing one: drawing the same shape again with XOR restores the
    // pixels. It happens while the motion is handled, so the old mark is gone before the new one
    // is due.
    EXPECT_EQ(feedbackRectangles(), 2);
    EXPECT_EQ(pixel(edgeX, edgeY), edgePlain);
    settle();
    EXPECT_EQ(feedbackLines(), 3); // the line and its two ticks
    EXPECT_EQ(list.drawnFeedback(), KwHList2::dropBefore);
    EXPECT_EQ(pixel(lineX, before.y), linePlain ^ (foreground ^ background));

    releaseAt({before.x + before.width - 20, before.y});
    // Three lines to draw and the same three to erase make six, and the pixels are back at their
    // plain values.
    EXPECT_EQ(feedbackLines(), 6); // erased
    EXPECT_EQ(pixel(lineX, before.y), linePlain);
    EXPECT_EQ(pixel(edgeX, edgeY), edgePlain);
    EXPECT_EQ(dropped.calls, 1);
}

TEST_F(DragFixture, topEdgeOfTheSecondRowGivesNoTargetEvenAfterASibling) {
    showList();
    // Shows the inside of b alone: c is row 0 and d row 1. In the full tree the top edge of d gave
    // a target, b at 1; here the same edge belongs to the second row and gives none.
    list.setRoot(b); // rows c, d: d's previous sibling is c
    settle();
    struct Case {
        const char* what;
        Where where;
        int drops;
    };
    for (const Case& edge : {Case{"top edge", top, 0}, Case{"bottom edge", bottom, 1}}) {
        SCOPED_TRACE(edge.what);
        dropped = Drop();
        pressOn(c);
        const std::pair<int, int> point = at(1, edge.where);
        kwtest::movePointerTo(list.tree(), point.first, point.second);
        releaseAt(point);
        EXPECT_EQ(dropped.calls, edge.drops);
    }
    // The record is that of the second pass, since each pass starts with a fresh one: the bottom
    // edge of d, the place after b's two children.
    EXPECT_EQ(dropped.parent, b);
    EXPECT_EQ(dropped.index, 2);
    // Goes back to the fixture's root, because TearDown deletes b while this list still exists.
    list.setRoot(&root);
}

// A list deleted in the middle of a drag leaves no work procedure or handler behind, nor do
// its buttons call it afterwards.
TEST_F(DragFixture, listDeletedWhileDraggingLeavesNothingBehind) {
    // A separate list, since the fixture's own cannot be deleted early. It is set up by hand with
    // the steps of show, under a name by which its widgets can be found later.
    KwHList2* doomed = new KwHList2;
    doomed->drop = Drop::hit;
    doomed->dropData = &dropped;
    doomed->titleButtonsWanted = doomed->unselectButtonWanted = doomed->patternButtonWanted = true;
    std::vector<std::string> log;
    Press press{&log, "pressed", doomed};
    doomed->addButton(KtStr("Press"), Press::hit, &press, KwHList2Button::alwaysSensitive, false);
    doomed->leftMargin = doomed->rightMargin = doomed->topMargin = doomed->bottomMargin = 0;
    doomed->create(shell, KtStr("doomed"), KwArgList());
    doomed->setRoot(&root);
    doomed->manage();
    XtPopup(shell, XtGrabNone);
    kwtest::waitIdle();
    Widget tree = doomed->tree();
    drainGrid(tree);
    XRectangle rect;
    // Row 1 is b, so the drag begins on an item with children.
    ASSERT_EQ(KxGridRowColumnToXY(tree, KxCONTENT, 1, KxCONTENT, 0, True, &rect), 0);
    const int x = rect.x + rect.width - 10, y = rect.y + rect.height / 2;
    kwtest::pressButtonAt(tree, x, y, 2);
    kwtest::movePointerTo(tree, x - 5, y); // the feedback's work procedure is pending
    delete doomed;
    drainGrid(tree);
    // The release ends the drag on the tree widget, which is still there. A handler left on it
    // would drop into the record and raise the count.
    kwtest::releaseButtonAt(tree, x - 5, y, 2);
    drainGrid(tree);
    EXPECT_EQ(dropped.calls, 0);
    // The buttons are looked up by name from the shell, as the list that knew them is gone.
    for (const char* name : {"doomed*button0", "doomed*unselectBtn", "doomed*patternBtn"}) {
        Widget button = kwtest::find(shell, name);
        ASSERT_NE(button, nullptr) << name;
        kwtest::click(button);
    }
    EXPECT_TRUE(log.empty());
    // The pattern button was clicked as well, and without its list it opens no dialog.
    EXPECT_EQ(kwtest::findShown("patternDialog"), nullptr);
}

} // namespace
