// Real pointer and key input through XTest: selection by policy, reselection, activation,
// toggles, heading clicks, the pop-up button, the wheel, column resizing, focus movement and
// tree expansion, with the call data and order of the callbacks; client handlers for buttons 2
// and 3 and motion; destruction from a callback of a click.
#include "GridTestSupport.h"

#include <X11/keysym.h>
#include <Xm/XmP.h>

namespace {

using namespace gridtest;

// Tests name cells by row and column; the helpers turn these into widget coordinates at the time
// of the click, so scrolling or resizing beforehand does no harm.
class KxGridInput : public GridFixture {
protected:
    // Auto-selection is off because the tests count on an empty selection at the start: several
    // expect no selected row at their end even in browse policy.
    Widget grid(unsigned char policy, int rows = 6, int columns = 2) {
        Widget w = make(false, {arg(KxNcolumns, columns), arg(KxNselectionPolicy, policy),
                                arg(KxNautoSelect, False), arg(KxNheadingRows, 1)});
        KxGridAddRows(w, KxCONTENT, -1, rows);
        realize(w);
        return w;
    }

    // The centre of a cell in widget coordinates.
    XPoint centre(Widget w, unsigned char type, int row, int column) {
        XRectangle r = {0, 0, 0, 0};
        // An EXPECT, since ASSERT macros cannot be used in a function that returns a value. On
        // failure the test goes on with whatever the rectangle holds, zeros at the start.
        EXPECT_EQ(KxGridRowColumnToXY(w, type, row, KxCONTENT, column, True, &r), 0);
        return {short(r.x + r.width / 2), short(r.y + r.height / 2)};
    }

    void clickCell(Widget w, int row, int column = 0, unsigned button = 1) {
        XPoint p = centre(w, KxCONTENT, row, column);
        click(w, p.x, p.y, button);
        waitIdle(w);
    }

    // Gives the grid the keyboard focus, the pointer inside it.
    void focus(Widget w) {
        movePointer(w, 5, 5);
        // The X server refuses the focus for a window that is not viewable, so the grid must be
        // realized first. The shell gets the server's focus, then Motif's traversal passes it to
        // the grid within the shell.
        XSetInputFocus(XtDisplay(w), XtWindow(shell), RevertToParent, CurrentTime);
        XmProcessTraversal(w, XmTRAVERSE_CURRENT);
        pump(50);
    }

    std::vector<int> selected(Widget w) {
        // Sized from the count first, so the array has room for each selected row; with nothing
        // selected the result is an empty vector, which the cases compare with {}.
        std::vector<int> rows(size_t(KxGridGetSelectedRowCount(w)));
        KxGridGetSelectedRows(w, rows.data(), int(rows.size()));
        return rows;
    }
};

// Pauses beyond the multi-click time so that the next click is a single one.
void apart() {
    pump(200);
}

TEST_F(KxGridInput, Button1SelectsByPolicyWithCallbacksInOrder) {
    // A trace entry reads callback, reason, then row after the @. In the single policy, clicks on
    // 1, 2, 2 select row 1, then deselect 1 and select 2 with one change report for the pair, then
    // only reselect 2. In the multiple policy, the second click on row 1 turns it off, leaving row
    // 3. Cell selection has reasons of its own and leaves the count of selected rows at zero.
    struct Case {
        const char* name;
        unsigned char policy;
        std::vector<int> clicks;
        const char* trace;
        std::vector<int> selected;
    } cases[] = {
        {"Single",
         KxSELECT_SINGLE_ROW,
         {1, 2, 2},
         "select:925@1 rowSelectionChanged:960@1 deselect:928@1 select:925@2 "
         "rowSelectionChanged:960@2 rowReselected:961@2",
         {2}},
        {"Browse",
         KxSELECT_BROWSE_ROW,
         {3, 3},
         "select:925@3 rowSelectionChanged:960@3 rowReselected:961@3",
         {3}},
        {"Multiple",
         KxSELECT_MULTIPLE_ROW,
         {1, 3, 1},
         "select:925@1 rowSelectionChanged:960@1 select:925@3 rowSelectionChanged:960@3 "
         "deselect:928@1 rowSelectionChanged:960@1",
         {3}},
        {"None", KxSELECT_NONE, {1, 2}, "", {}},
        {"Cell", KxSELECT_CELL, {1, 2}, "select:923@1 deselect:926@1 select:923@2", {}},
    };
    for (const Case& c : cases) {
        Widget w = grid(c.policy);
        recordAll(w);
        for (int row : c.clicks) {
            clickCell(w, row, 1);
            // Without the pause, the second click on the same row would count as a double click
            // and activate the row instead of reselecting it.
            apart();
        }
        EXPECT_EQ(trace(), c.trace) << c.name;
        for (const Recorded& r : recorded()) {
            // The callbacks come with the press, not the release.
            EXPECT_EQ(r.eventType, ButtonPress) << c.name;
            EXPECT_EQ(r.column, 1) << c.name;
        }
        EXPECT_EQ(selected(w), c.selected) << c.name;
        int row, column;
        KxGridGetFocus(w, &row, &column);
        // The focus follows the last click whatever the policy, even where nothing can be
        // selected.
        EXPECT_EQ(row, c.clicks.back()) << c.name;
        XtDestroyWidget(w);
        pump(20);
    }
}

TEST_F(KxGridInput, DoubleClickAndReturnActivate) {
    Widget w = grid(KxSELECT_BROWSE_ROW);
    recordAll(w);
    XPoint p = centre(w, KxCONTENT, 2, 0);
    movePointer(w, p.x, p.y);
    // Sent back to back, with no pause, to fall within the multi-click time. The first press
    // selects the row; the second gives activate and no rowReselected.
    for (int i = 0; i < 2; i++) {
        press(w, 1, true);
        press(w, 1, false);
    }
    pump(50);
    EXPECT_EQ(trace(), "select:925@2 rowSelectionChanged:960@2 activate:10@2");
    recorded().clear();
    // Called after the record is cleared, so the trace below also shows that taking the keyboard
    // focus reports nothing. Return acts on row 2, where the click left the focus cell.
    focus(w);
    key(w, XK_Return);
    EXPECT_EQ(trace(), "activate:10@2");
    ASSERT_FALSE(recorded().empty());
    EXPECT_EQ(recorded().back().eventType, KeyPress);
}

TEST_F(KxGridInput, TogglesFlipByClickAndSpace) {
    Widget w = grid(KxSELECT_BROWSE_ROW);
    // No row is given, so the setting covers the column's content cells and not just one.
    XtVaSetValues(w, KxNcolumn, 1, KxNcellType, KxTOGGLE_CELL, nullptr);
    recordAll(w);
    clickCell(w, 3, 1);
    Boolean set = False;
    XtVaGetValues(w, KxNrow, 3, KxNcolumn, 1, KxNcellToggleSet, &set, nullptr);
    EXPECT_TRUE(set);
    apart();
    // Space flips the focus cell, which is still row 3, column 1 from the click.
    focus(w);
    key(w, XK_space);
    XtVaGetValues(w, KxNrow, 3, KxNcolumn, 1, KxNcellToggleSet, &set, nullptr);
    EXPECT_FALSE(set);
    // The trace holds no select entry: in a toggle cell a click or space flips the state in place
    // of selecting the row, even in browse policy.
    EXPECT_EQ(trace(), "valueChanged:2@3 valueChanged:2@3");
}

TEST_F(KxGridInput, HeadingClicksReportTheirColumn) {
    Widget w = grid(KxSELECT_BROWSE_ROW, 4, 3);
    recordAll(w);
    XPoint p = centre(w, KxHEADING, 0, 2);
    click(w, p.x, p.y);
    ASSERT_EQ(recorded().size(), 1u);
    // A heading reports a cell selection although the policy selects rows; the row type tells it
    // apart from a content cell.
    EXPECT_EQ(recorded()[0].reason, KxCR_SELECT_CELL);
    EXPECT_EQ(recorded()[0].rowType, KxHEADING);
    EXPECT_EQ(recorded()[0].column, 2);
    EXPECT_EQ(KxGridGetSelectedRowCount(w), 0);
}

int clientEvents[3]; // button 2 presses, button 3 presses, motions

// Leaves the continue flag untouched, so event handlers that come after this one still get the
// event.
void clientHandler(Widget, XtPointer, XEvent* event, Boolean*) {
    if (event->type == ButtonPress && event->xbutton.button == 2)
        clientEvents[0]++;
    if (event->type == ButtonPress && event->xbutton.button == 3)
        clientEvents[1]++;
    if (event->type == MotionNotify)
        clientEvents[2]++;
}

TEST_F(KxGridInput, Button3PopsUpAndClientHandlersSeeButtonsAndMotion) {
    Widget w = grid(KxSELECT_BROWSE_ROW);
    // The counters are global and would otherwise carry over from an earlier run of the test.
    std::fill(std::begin(clientEvents), std::end(clientEvents), 0);
    XtAddEventHandler(w, ButtonPressMask | PointerMotionMask | Button2MotionMask, False,
                      clientHandler, nullptr);
    recordAll(w);
    clickCell(w, 4, 0, 3);
    // Exactly one record: button 3 gives the pop-up callback without selecting the row under it.
    ASSERT_EQ(recorded().size(), 1u) << trace();
    EXPECT_EQ(recorded()[0].reason, KxCR_POPUP);
    EXPECT_EQ(recorded()[0].row, 4);
    EXPECT_EQ(recorded()[0].eventType, ButtonPress);
    XPoint p = centre(w, KxCONTENT, 1, 0);
    movePointer(w, p.x, p.y);
    press(w, 2, true);
    movePointer(w, p.x + 10, p.y + 3);
    press(w, 2, false);
    pump(50);
    EXPECT_EQ(clientEvents[0], 1);
    EXPECT_EQ(clientEvents[1], 1);
    EXPECT_GT(clientEvents[2], 0);
    EXPECT_EQ(KxGridGetSelectedRowCount(w), 0); // button 2 selects nothing
}

TEST_F(KxGridInput, TheWheelScrollsAndDraggingAHeadingBorderResizes) {
    Widget w = make(false, {arg(KxNcolumns, 2), arg(KxNheadingRows, 1), arg(KxNvisibleRows, 5),
                            arg(KxNallowColumnResize, True), arg(KxNminColumnWidth, 20)});
    KxGridAddRows(w, KxCONTENT, -1, 30);
    realize(w);
    XPoint p = centre(w, KxCONTENT, 1, 0);
    // X delivers the wheel as buttons: 5 scrolls down, 4 up. One step moves three rows, so the top
    // row goes from 0 to 3 and back.
    click(w, p.x, p.y, 5);
    waitIdle(w);
    int top = 0;
    XtVaGetValues(w, KxNscrollRow, &top, nullptr);
    EXPECT_EQ(top, 3);
    click(w, p.x, p.y, 4);
    waitIdle(w);
    XtVaGetValues(w, KxNscrollRow, &top, nullptr);
    EXPECT_EQ(top, 0);
    Dimension width = 0;
    XtVaGetValues(w, KxNcolumn, 0, KxNcolumnWidth, &width, nullptr);
    XRectangle h;
    ASSERT_EQ(KxGridRowColumnToXY(w, KxHEADING, 0, KxCONTENT, 0, True, &h), 0);
    int edge = h.x + h.width, y = h.y + h.height / 2;
    movePointer(w, edge, y);
    press(w, 1, true);
    // Two steps to 30 pixels in all. The width must grow by 30, not 15 + 30 = 45, so each motion
    // counts from the press and not from the motion before.
    movePointer(w, edge + 15, y);
    movePointer(w, edge + 30, y);
    press(w, 1, false);
    waitIdle(w);
    Dimension after = 0;
    XtVaGetValues(w, KxNcolumn, 0, KxNcolumnWidth, &after, nullptr);
    EXPECT_EQ(after, width + 30);
    // The border now lies 30 pixels further right, so the next drag has to start there.
    movePointer(w, edge + 30, y);
    press(w, 1, true);
    movePointer(w, edge - 300, y);
    press(w, 1, false);
    waitIdle(w);
    XtVaGetValues(w, KxNcolumn, 0, KxNcolumnWidth, &after, nullptr);
    EXPECT_EQ(after, 20); // the minimum column width
    // A column that is not resizable keeps its width.
    XtVaSetValues(w, KxNcolumn, 0, KxNcolumnResizable, False, nullptr);
    // The column shrank to 20, which moved its border; the old edge would miss it.
    ASSERT_EQ(KxGridRowColumnToXY(w, KxHEADING, 0, KxCONTENT, 0, True, &h), 0);
    edge = h.x + h.width;
    movePointer(w, edge, y);
    press(w, 1, true);
    movePointer(w, edge + 40, y);
    press(w, 1, false);
    waitIdle(w);
    XtVaGetValues(w, KxNcolumn, 0, KxNcolumnWidth, &after, nullptr);
    EXPECT_EQ(after, 20);
}

TEST_F(KxGridInput, KeysMoveTheFocusAndBrowseSelectsAlong) {
    // The steps build on one another, starting from row 0. With 20 rows End reaches 19, and with 5
    // visible rows a page down from 0 lands on 5.
    struct Case {
        KeySym key;
        int focus;
    } browse[] = {{XK_Down, 1}, {XK_Down, 2}, {XK_Up, 1},   {XK_End, 19},
                  {XK_Home, 0}, {XK_Next, 5}, {XK_Prior, 0}};
    Widget w = make(false, {arg(KxNcolumns, 2), arg(KxNvisibleRows, 5), arg(KxNautoSelect, False)});
    KxGridAddRows(w, KxCONTENT, -1, 20);
    realize(w);
    ASSERT_EQ(KxGridSetFocus(w, 0, 0), 0);
    focus(w);
    recordAll(w);
    for (const Case& c : browse) {
        recorded().clear();
        key(w, c.key);
        waitIdle(w);
        int row = -1, column = -1;
        KxGridGetFocus(w, &row, &column);
        EXPECT_EQ(row, c.focus) << XKeysymToString(c.key);
        EXPECT_EQ(selected(w), std::vector<int>{c.focus}) << XKeysymToString(c.key);
        EXPECT_TRUE(KxGridRowIsVisible(w, row)) << XKeysymToString(c.key);
        ASSERT_FALSE(recorded().empty()) << XKeysymToString(c.key);
        // The change report comes last, after any deselect and select of the same key.
        EXPECT_EQ(recorded().back().list, KxNrowSelectionChangedCallback);
        EXPECT_EQ(recorded().back().eventType, KeyPress);
    }
    // In single policy the keys move the focus only; space selects.
    XtVaSetValues(w, KxNselectionPolicy, KxSELECT_SINGLE_ROW, nullptr);
    // Row 0 is still selected and focused from the last browse step. Two Downs take the focus to
    // row 2 in silence; space then swaps the selection from 0 to 2.
    recorded().clear();
    key(w, XK_Down);
    key(w, XK_Down);
    EXPECT_EQ(trace(), "");
    key(w, XK_space);
    EXPECT_EQ(trace(), "deselect:928@0 select:925@2 rowSelectionChanged:960@2");
    key(w, XK_Right);
    int row, column;
    KxGridGetFocus(w, &row, &column);
    EXPECT_EQ(column, 1);
}

Boolean expandedSeen = False;

// Reads the row's state from inside the callback, which shows that the row has already changed
// when its expand or collapse callback runs.
void readExpanded(Widget w, XtPointer, XtPointer data) {
    auto* cbs = static_cast<KxGridCallbackStruct*>(data);
    XtVaGetValues(w, KxNrow, cbs->row, KxNrowIsExpanded, &expandedSeen, nullptr);
}

class KxTreeInput : public KxGridInput {
protected:
    Widget tree() {
        Widget w = make(true, {arg(KxNautoSelect, False)});
        XmString s = XmStringCreateLocalized(const_cast<char*>("node"));
        // Row 0 starts collapsed and hides row 1, its only child; row 2 is a sibling. Whether row
        // 1 is visible therefore tells whether row 0 is expanded.
        KxTreeRowDefinition rows[] = {
            {1, True, False, XmUNSPECIFIED_PIXMAP, XmUNSPECIFIED_PIXMAP, s},
            {2, False, False, XmUNSPECIFIED_PIXMAP, XmUNSPECIFIED_PIXMAP, s},
            {1, False, False, XmUNSPECIFIED_PIXMAP, XmUNSPECIFIED_PIXMAP, s},
        };
        KxTreeAddRows(w, rows, 3, 0);
        XmStringFree(s);
        realize(w);
        return w;
    }
};

TEST_F(KxTreeInput, ExpanderClicksAndKeysExpandAndCollapseWithTheirEvents) {
    Widget w = tree();
    recordAll(w);
    XtAddCallback(w, KxNexpandCallback, readExpanded, nullptr);
    XtAddCallback(w, KxNcollapseCallback, readExpanded, nullptr);
    XRectangle r;
    ASSERT_EQ(KxGridRowColumnToXY(w, KxCONTENT, 0, KxCONTENT, 0, True, &r), 0);
    // Asks the widget's own layout function for the box's centre, so the click still hits it if
    // the indentation changes.
    int cx = kxgrid::expanderCenter(*kxGridPart(w).model, 0, r.x);
    click(w, cx, r.y + r.height / 2);
    waitIdle(w);
    EXPECT_EQ(trace(), "expand:951@0");
    EXPECT_TRUE(expandedSeen);
    EXPECT_EQ(recorded()[0].eventType, ButtonPress);
    EXPECT_TRUE(KxGridRowIsVisible(w, 1));
    EXPECT_EQ(KxGridGetSelectedRowCount(w), 0); // the expander selects nothing
    apart();
    // The click above left row 0 expanded, so the first key must collapse it, and each later one
    // starts from the state before it. The last plus finds the row already expanded and reports
    // nothing.
    struct Case {
        KeySym key;
        const char* trace;
        bool expanded;
    } keys[] = {{XK_Left, "collapse:950@0", false},
                {XK_Right, "expand:951@0", true},
                {XK_KP_Subtract, "collapse:950@0", false},
                {XK_KP_Add, "expand:951@0", true},
                {XK_KP_Add, "", true}};
    // The keys act on the focus row, so it is set outright rather than left to the expander click.
    ASSERT_EQ(KxGridSetFocus(w, 0, 0), 0);
    focus(w);
    for (const Case& k : keys) {
        recorded().clear();
        key(w, k.key);
        waitIdle(w);
        EXPECT_EQ(trace(), k.trace) << XKeysymToString(k.key);
        if (!recorded().empty()) {
            EXPECT_EQ(recorded()[0].eventType, KeyPress);
            EXPECT_EQ(expandedSeen, k.expanded) << XKeysymToString(k.key);
        }
        EXPECT_EQ(KxGridRowIsVisible(w, 1), k.expanded) << XKeysymToString(k.key);
    }
}

void destroyOnSelect(Widget w, XtPointer, XtPointer) {
    // Destroying the shell takes the grid with it. During event dispatch Xt only marks the widgets
    // and frees them once the dispatch is over, so the code that called this callback still has a
    // valid widget on return.
    XtDestroyWidget(XtParent(w));
}

TEST_F(KxGridInput, DestroyedFromTheCallbackOfAClick) {
    Widget w = grid(KxSELECT_SINGLE_ROW);
    // Recording is added before the destroying callback; Xt runs a list in the order of adding, so
    // the select is noted before the shell goes.
    recordAll(w);
    XtAddCallback(w, KxNselectCallback, destroyOnSelect, nullptr);
    XPoint p = centre(w, KxCONTENT, 2, 0);
    click(w, p.x, p.y);
    pump(50);
    shell = nullptr; // went with the grid
    // The select callback ran; the change callback after it did not.
    ASSERT_FALSE(recorded().empty());
    EXPECT_EQ(recorded().back().list, KxNselectCallback);
}

} // namespace
