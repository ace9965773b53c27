// Pointer and keyboard input of the grid and tree widgets: selection by policy, toggles,
// expanders, heading clicks, activation, the pop-up button, the wheel, column resizing and
// focus movement.
#include <Xm/XmP.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "widgets/grid/KxGridP.h"

namespace kxgrid {

namespace {

// Button 2 is left to the manager's own bindings.
const char translationText[] = "<Btn1Down>: KxGridButton1Down()\n"
                               "<Btn1Motion>: KxGridButton1Motion()\n"
                               "<Btn1Up>: KxGridButton1Up()\n"
                               "<Btn3Down>: KxGridPopup()\n"
                               "<Btn4Down>: KxGridScroll(-3)\n"
                               "<Btn5Down>: KxGridScroll(3)\n"
                               "<Key>osfUp: KxGridMove(Up)\n"
                               "<Key>osfDown: KxGridMove(Down)\n"
                               "<Key>osfLeft: KxGridMove(Left)\n"
                               "<Key>osfRight: KxGridMove(Right)\n"
                               "<Key>osfPageUp: KxGridMove(PageUp)\n"
                               "<Key>osfPageDown: KxGridMove(PageDown)\n"
                               "<Key>osfBeginLine: KxGridMove(Home)\n"
                               "<Key>osfEndLine: KxGridMove(End)\n"
                               "<Key>osfActivate: KxGridActivate()\n"
                               "<Key>osfSelect: KxGridSelect()\n"
                               "<Key>Up: KxGridMove(Up)\n"
                               "<Key>Down: KxGridMove(Down)\n"
                               "<Key>Left: KxGridMove(Left)\n"
                               "<Key>Right: KxGridMove(Right)\n"
                               "<Key>Prior: KxGridMove(PageUp)\n"
                               "<Key>Next: KxGridMove(PageDown)\n"
                               "<Key>Home: KxGridMove(Home)\n"
                               "<Key>End: KxGridMove(End)\n"
                               "<Key>KP_Enter: KxGridActivate()\n"
                               "<Key>Return: KxGridActivate()\n"
                               "<Key>space: KxGridSelect()\n"
                               "<Key>plus: KxGridExpand()\n"
                               "<Key>KP_Add: KxGridExpand()\n"
                               "<Key>minus: KxGridCollapse()\n"
                               "<Key>KP_Subtract: KxGridCollapse()\n";

// Stays null until the first parse; the parsed table is then shared by all grid and tree widgets.
XtTranslations translations = nullptr;

// Must be called only once the model exists; the action procedures test gp.model before they get
// here.
KxGridModel& modelOf(Widget w) {
    return *kxGridPart(w).model;
}

bool activate(Widget w, XEvent* event, int row, int column) {
    KxGridCallbackStruct cbs = {KxCR_ACTIVATE, event, KxCONTENT, row, KxCONTENT, column};
    return call(w, KxNactivateCallback, &cbs);
}

// The state changes before the callback runs, so a callback that reads the cell finds the new
// value. The cell must exist, as its pointer is used untested.
bool flipToggle(Widget w, XEvent* event, int row, int column) {
    KxGridCell* c = modelOf(w).cell(KxCONTENT, row, column);
    c->toggleSet = !c->toggleSet;
    scheduleRedraw(w);
    KxGridCallbackStruct cbs = {KxCR_VALUE_CHANGED, event, KxCONTENT, row, KxCONTENT, column};
    return call(w, KxNvalueChangedCallback, &cbs);
}

// Selects (row, column) as the policy says, moving the focus there first.
bool selectByPolicy(Widget w, XEvent* event, int row, int column) {
    KxGridModel& m = modelOf(w);
    KtMessageList msgs;
    // The focus moves under every policy, KxSELECT_NONE included, and also when the selection ends
    // up unchanged.
    m.setFocus(row, column, msgs);
    scheduleRedraw(w);
    std::vector<KxGridSelectionChange> changes;
    switch (m.selectionPolicy()) {
    case KxSELECT_NONE:
        return true;
    case KxSELECT_CELL: {
        // Read before setSelectedCell overwrites them, because the deselect callback has to name
        // the old cell. By then the model already holds the new one.
        int oldRow = m.selectedCellRow(), oldColumn = m.selectedCellColumn();
        if (oldRow == row && oldColumn == column)
            return true;
        m.setSelectedCell(row, column);
        // A negative row means no cell was selected, so there is nothing to report as deselected.
        // When call returns false for the deselection, the select callback is not sent.
        if (oldRow >= 0) {
            KxGridCallbackStruct cbs = {KxCR_DESELECT_CELL, event,    KxCONTENT, oldRow,
                                        KxCONTENT,          oldColumn};
            if (!call(w, KxNdeselectCallback, &cbs))
                return false;
        }
        KxGridCallbackStruct cbs = {KxCR_SELECT_CELL, event, KxCONTENT, row, KxCONTENT, column};
        return call(w, KxNselectCallback, &cbs);
    }
    // A click flips only this row. The model collects what changed, and the callbacks follow once
    // it is done.
    case KxSELECT_MULTIPLE_ROW:
        if (m.isSelected(row))
            m.deselectRow(row, &changes, msgs);
        else
            m.selectRow(row, &changes, msgs);
        return notifyChanges(w, changes, event, column);
    default:
        // Choosing the one row that is already selected changes nothing and is reported as a
        // reselection. If other rows are selected too, it goes through selectRow like a new
        // choice.
        if (m.isSelected(row) && m.selectedRowCount() == 1) {
            KxGridCallbackStruct cbs = {KxCR_ROW_RESELECTED, event, KxCONTENT, row,
                                        KxCONTENT,           column};
            return call(w, KxNrowReselectedCallback, &cbs);
        }
        m.selectRow(row, &changes, msgs);
        return notifyChanges(w, changes, event, column);
    }
}

// The column whose right border lies within two pixels of x in a heading row, -1 if none.
int resizeColumnAt(Widget w, int x, int y) {
    KxGridPart& gp = kxGridPart(w);
    const KxGridModel& m = *gp.model;
    XRectangle area = dataArea(w);
    if (!gp.allowColumnResize || y < area.y || y >= area.y + m.headingHeight())
        return -1;
    // Moves along the right borders in widget coordinates. With area.x 2, no offset and widths 50
    // and 30 the borders are at 52 and 82, so x from 50 to 54 finds column 0. Where borders lie
    // close together, the leftmost resizable column wins.
    int edge = area.x - m.horizontalOffset();
    for (int c = 0; c < m.columnCount(); c++) {
        edge += m.column(c)->width;
        if (std::abs(x - edge) <= 2 && m.column(c)->resizable)
            return c;
    }
    return -1;
}

} // namespace

void parseTranslations() {
    if (!translations)
        translations = XtParseTranslationTable(translationText);
}

void initInput(Widget w) {
    parseTranslations();
    // Overriding replaces bindings for the same events and keeps the widget's others, among them
    // those for button 2.
    XtOverrideTranslations(w, translations);
}

// The tests run from the most specific target to the most general: column border, heading, second
// click, expander, toggle, then plain selection. Each one that applies ends the handling, so a
// press has one meaning.
void actionButton1Down(Widget w, XEvent* event, String*, Cardinal*) {
    KxGridPart& gp = kxGridPart(w);
    if (!gp.model || event->type != ButtonPress)
        return;
    KxGridModel& m = *gp.model;
    const XButtonEvent& be = event->xbutton;
    // A click gives the grid the keyboard focus, as a list's click does.
    if (reinterpret_cast<KxGridWidget>(w)->manager.traversal_on)
        XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    // Tested before the cell lookup because the pixels around a border also belong to heading
    // cells; otherwise starting a drag would send the heading's select callback.
    int resize = resizeColumnAt(w, be.x, be.y);
    if (resize >= 0) {
        gp.resizeColumn = resize;
        gp.resizeStartX = be.x;
        gp.resizeStartWidth = m.column(resize)->width;
        return;
    }
    XRectangle area = dataArea(w);
    unsigned char type;
    int row, column;
    // The model counts from the data area's corner, so the area's origin is taken off first.
    if (!m.xyToRowColumn(be.x - area.x, be.y - area.y, &type, &row, &column))
        return;
    // A heading click is only reported, with KxHEADING as the row type; selection and focus stay
    // as they are.
    if (type == KxHEADING) {
        KxGridCallbackStruct cbs = {KxCR_SELECT_CELL, event, KxHEADING, row, KxCONTENT, column};
        call(w, KxNselectCallback, &cbs);
        return;
    }
    // A second press on the same row, in whatever column, within Xt's multi-click time activates
    // instead of selecting. With a limit of 200, presses at 1000 and 1150 count as a pair.
    // Resetting the row makes a third press start afresh.
    if (row == gp.lastClickRow &&
        be.time - gp.lastClickTime <= Time(XtGetMultiClickTime(XtDisplay(w)))) {
        gp.lastClickRow = -1;
        activate(w, event, row, column);
        return;
    }
    gp.lastClickRow = row;
    gp.lastClickTime = be.time;
    KxGridRowRec* rec = m.row(KxCONTENT, row);
    if (isTree(w) && column == 0 && rec->expands) {
        KxGridRect cell;
        if (m.rowColumnToXY(KxCONTENT, row, 0, false, &cell)) {
            int center = area.x + expanderCenter(m, row, cell.x);
            // Only x is compared, so the full row height responds, with two pixels of tolerance
            // beyond the box's half width on either side.
            if (std::abs(be.x - center) <= expanderSize / 2 + 2) {
                // Forgetting the click lets two quick presses on the box expand and collapse the
                // row rather than activate it.
                gp.lastClickRow = -1;
                userSetExpanded(w, row, !rec->isExpanded, event);
                return;
            }
        }
    }
    if (rec->cells[size_t(column)].type == KxTOGGLE_CELL) {
        KtMessageList msgs;
        m.setFocus(row, column, msgs);
        flipToggle(w, event, row, column);
        return;
    }
    selectByPolicy(w, event, row, column);
}

void actionButton1Motion(Widget w, XEvent* event, String*, Cardinal*) {
    KxGridPart& gp = kxGridPart(w);
    if (!gp.model || gp.resizeColumn < 0 || event->type != MotionNotify)
        return;
    // Measured from where the drag began, not from the last motion, so the border returns to the
    // pointer after a limit was hit. Start width 80, pressed at 200, now at 230, gives 110.
    int width = gp.resizeStartWidth + event->xmotion.x - gp.resizeStartX;
    // At least one pixel keeps the column from vanishing, and 65535 is the most the unsigned short
    // width can hold.
    width = std::clamp(width, std::max<int>(1, gp.minColumnWidth), 65535);
    KxGridColumnRec* col = gp.model->column(gp.resizeColumn);
    // The column is looked up at each motion and may no longer exist. An unchanged width, as at a
    // limit, costs no layout or redraw.
    if (col && col->width != width) {
        col->width = (unsigned short)width;
        updateView(w);
        scheduleRedraw(w);
    }
}

void actionButton1Up(Widget w, XEvent*, String*, Cardinal*) {
    // Ends the drag; motion events are ignored while this is -1.
    kxGridPart(w).resizeColumn = -1;
}

void actionPopup(Widget w, XEvent* event, String*, Cardinal*) {
    KxGridPart& gp = kxGridPart(w);
    if (!gp.model || event->type != ButtonPress)
        return;
    XRectangle area = dataArea(w);
    unsigned char type = KxCONTENT;
    int row = -1, column = -1;
    // A press outside the cells still reaches the callback, with -1 for row and column.
    if (!gp.model->xyToRowColumn(event->xbutton.x - area.x, event->xbutton.y - area.y, &type, &row,
                                 &column))
        row = column = -1;
    KxGridCallbackStruct cbs = {KxCR_POPUP, event, type, row, KxCONTENT, column};
    call(w, KxNpopupCallback, &cbs);
}

void actionScroll(Widget w, XEvent*, String* params, Cardinal* numParams) {
    KxGridPart& gp = kxGridPart(w);
    if (!gp.model || *numParams < 1)
        return;
    // The step comes from the translation table, negative for up. The sum is not limited here:
    // position 1 with a step of -3 passes -2 to the model.
    int step = std::atoi(params[0]);
    gp.model->setScrollPosition(gp.model->scrollPosition() + step);
    scheduleRedraw(w);
}

void actionMove(Widget w, XEvent* event, String* params, Cardinal* numParams) {
    KxGridPart& gp = kxGridPart(w);
    if (!gp.model || *numParams < 1 || gp.model->columnCount() == 0)
        return;
    KxGridModel& m = *gp.model;
    const char* dir = params[0];
    if (!std::strcmp(dir, "Left") || !std::strcmp(dir, "Right")) {
        bool right = !std::strcmp(dir, "Right");
        // In a tree these keys do not move between columns: Right expands the focus row and Left
        // collapses it.
        if (isTree(w)) {
            if (m.focusRow() >= 0)
                userSetExpanded(w, m.focusRow(), right, event);
            return;
        }
        if (m.focusRow() < 0)
            return;
        // At the first or last column the focus stays put instead of wrapping round.
        int c = std::clamp(m.focusColumn() + (right ? 1 : -1), 0, m.columnCount() - 1);
        KtMessageList msgs;
        m.setFocus(m.focusRow(), c, msgs);
        scheduleRedraw(w);
        return;
    }
    const std::vector<int>& shown = m.shownRows();
    if (shown.empty())
        return;
    int n = int(shown.size());
    // Movement counts in shown rows, so rows hidden under collapsed ones are stepped over. When
    // the focus row is not shown, k is negative and moves other than Home and End go to the top
    // visible row.
    int k = m.shownIndex(m.focusRow());
    // At least 1, so that paging still moves when not even one row fits.
    int page = std::max(1, m.rowsFittingFrom(m.scrollPosition()));
    int target;
    if (!std::strcmp(dir, "Home"))
        target = 0;
    else if (!std::strcmp(dir, "End"))
        target = n - 1;
    else if (k < 0)
        target = m.scrollPosition();
    else if (!std::strcmp(dir, "Up"))
        target = k - 1;
    else if (!std::strcmp(dir, "Down"))
        target = k + 1;
    else if (!std::strcmp(dir, "PageUp"))
        target = k - page;
    else
        target = k + page;
    // Targets may overshoot and are cut here: with 10 shown rows, k = 8 and a page of 5, 13
    // becomes 9, the last row.
    int row = shown[size_t(std::clamp(target, 0, n - 1))];
    int column = std::max(0, m.focusColumn());
    KtMessageList msgs;
    m.setFocus(row, column, msgs);
    m.makeRowVisible(row, msgs);
    scheduleRedraw(w);
    // Only the browse policy lets the selection follow the keys. A row that is already the sole
    // selection is left alone, so pressing Down at the end sends no callbacks.
    if (m.selectionPolicy() == KxSELECT_BROWSE_ROW &&
        !(m.isSelected(row) && m.selectedRowCount() == 1)) {
        std::vector<KxGridSelectionChange> changes;
        m.selectRow(row, &changes, msgs);
        notifyChanges(w, changes, event, column);
    }
}

void actionSelect(Widget w, XEvent* event, String*, Cardinal*) {
    KxGridPart& gp = kxGridPart(w);
    if (!gp.model)
        return;
    KxGridModel& m = *gp.model;
    int row = m.focusRow(), column = m.focusColumn();
    // Needed before the cell lookup, whose result is used untested.
    if (row < 0 || column < 0)
        return;
    if (m.cell(KxCONTENT, row, column)->type == KxTOGGLE_CELL)
        flipToggle(w, event, row, column);
    else
        selectByPolicy(w, event, row, column);
}

void actionActivate(Widget w, XEvent* event, String*, Cardinal*) {
    KxGridPart& gp = kxGridPart(w);
    if (!gp.model)
        return;
    // Without a focus cell the callback still runs, with the negative row and column passed on.
    activate(w, event, gp.model->focusRow(), gp.model->focusColumn());
}

void actionExpand(Widget w, XEvent* event, String*, Cardinal*) {
    KxGridPart& gp = kxGridPart(w);
    if (gp.model && isTree(w) && gp.model->focusRow() >= 0)
        userSetExpanded(w, gp.model->focusRow(), true, event);
}

void actionCollapse(Widget w, XEvent* event, String*, Cardinal*) {
    KxGridPart& gp = kxGridPart(w);
    if (gp.model && isTree(w) && gp.model->focusRow() >= 0)
        userSetExpanded(w, gp.model->focusRow(), false, event);
}

} // namespace kxgrid
