/*
 * Shows a table of text, pixmap and toggle cells in a grid widget, framed by an optional title
 * area, child area and button row. The table's content lives in `rows`, which can be filled before
 * any widget exists; create() builds the form and copies the stored columns, titles and rows into
 * the grid. After that, edits change the stored rows and the grid together, so row numbers must
 * stay the same in both. User actions come back through the static grid callbacks, which refresh
 * the buttons and inform the client. The title, button and bubble helpers reach the table through
 * small client objects that translate their 1-based positions into the 0-based rows used here.
 */
#include "widgets/KwTable.h"

#include <Xm/Form.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "toolkit/KtSystem.h"
#include "widgets/KwConstruct.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"
#include "widgets/grid/KxGrid.h"
#include "widgets/grid/KxGridP.h"

// The three client objects get the table's address here and are handed to the title, button and
// bubble helpers. They are plain owned pointers, deleted by the destructor. Selection mode 2 is
// browse-row, see selectionPolicyOf(). With narrow scroll bars the gaps below the grid shrink from
// 10 to 5.
KwTable::KwTable()
    : _titleClient(new TitleClient(this)), _btnsClient(new BtnsClient(this)),
      _bubbleClient(new ItemBubbleClient(this)), _form(nullptr), title(_titleClient),
      _buttons(_btnsClient), bubbles(_bubbleClient), _grid(nullptr), _childArea(nullptr),
      childAreaWanted(false), selectionMode(2), visibleRows(0),
      buttonRowOffset(KwGetNarrowScrollBars() ? 5 : 10),
      childAreaOffset(KwGetNarrowScrollBars() ? 5 : 10), itemBubblesWanted(false),
      _cellChanged(nullptr), _cellChangedData(nullptr) {}

// Takes the widgets down before the clients, because the button helper works through its client
// and has to be reset while that still exists. If the form was already destroyed from outside,
// _form is null and the widget part is skipped.
KwTable::~KwTable() {
    if (_form) {
        // The callbacks carry this object's address as client data. Xt can put off the real
        // destruction until the current event has been dispatched, when this object is gone, so
        // they are taken off before XtDestroyWidget().
        XtRemoveCallback(_form, XmNdestroyCallback, _formDestroyed, this);
        _removeGridCallbacks();
        XtDestroyWidget(_form);
        _form = nullptr;
        _grid = nullptr;
    }
    _buttons.reset();
    delete _btnsClient;
    delete _titleClient;
    delete _bubbleClient;
}

// XtRemoveCallback() matches both procedure and client data, so these four lines must mirror the
// XtAddCallback() calls in create(). A grid callback added there needs its counterpart here.
void KwTable::_removeGridCallbacks() {
    if (!_grid)
        return;
    XtRemoveCallback(_grid, KxNrowSelectionChangedCallback, _rowSelectionChanged, this);
    XtRemoveCallback(_grid, KxNselectCallback, _select, this);
    XtRemoveCallback(_grid, KxNactivateCallback, _activate, this);
    XtRemoveCallback(_grid, KxNvalueChangedCallback, _valueChanged, this);
}

// Runs when the form is destroyed by something other than this class, for example along with its
// parent. Clearing the pointers makes the methods that test _grid or _form fall back to their
// no-widget behaviour; the stored rows stay as they are.
void KwTable::_formDestroyed(Widget, XtPointer clientData, XtPointer) {
    KwTable* self = static_cast<KwTable*>(clientData);
    self->_buttons.reset();
    self->_form = nullptr;
    self->_grid = nullptr;
    self->_childArea = nullptr;
}

// Maps the table's selection mode to the grid's policy; a number outside 0 to 4 gives single-row
// selection. Modes 3 (multiple rows) and 4 (cells) are also tested by number in selectRows(),
// _select() and the title client, so renumbering affects those too.
unsigned char KwTable::selectionPolicyOf(int mode) {
    switch (mode) {
    case 0:
        return KxSELECT_NONE;
    case 1:
        return KxSELECT_SINGLE_ROW;
    case 2:
        return KxSELECT_BROWSE_ROW;
    case 3:
        return KxSELECT_MULTIPLE_ROW;
    case 4:
        return KxSELECT_CELL;
    default:
        return KxSELECT_SINGLE_ROW;
    }
}

// Stores the text and updates the label if there is one. create() builds the title area only when
// the text is non-null or a control form is wanted, so a table that needs the title area for its
// text alone must get that text before create().
void KwTable::setTitle(const KtStr& text) {
    title.titleText = text;
    if (title.titleLabel) {
        KwXmStr label(text.charsOrEmpty());
        XtVaSetValues(title.titleLabel, XmNlabelString, label.xmString(), nullptr);
    }
}

KwListButton<KwTable>* KwTable::addButton(const KtStr& label,
                                          KwListButton<KwTable>::Activate activate,
                                          void* userData, bool needsSelection, bool isDefault) {
    return _buttons.addButton(label, activate, userData, needsSelection, isDefault);
}

KwListButton<KwTable>* KwTable::addButton(const KtStr& label,
                                          KwListButton<KwTable>::Activate activate,
                                          KwListButton<KwTable>::SensitivityTest test,
                                          void* userData, bool isDefault) {
    return _buttons.addButton(label, activate, test, userData, isDefault);
}

void KwTable::setMoveControl(const KtStr& label, KwListBtns<KwTable>::MoveCallback afterMove,
                             void* afterMoveData, KwListBtns<KwTable>::MayMoveTest mayMove,
                             void* mayMoveData, KwListBtns<KwTable>::MoveStateQuery moveState,
                             void* moveStateData, KwListBtns<KwTable>::MoveCallback move,
                             void* moveData) {
    _buttons.setMoveControl(label, afterMove, afterMoveData, mayMove, mayMoveData, moveState,
                            moveStateData, move, moveData);
}

// Builds the widgets once; a second call while the form exists does nothing. The order matters:
// the title, buttons and child area come before the grid because the grid is attached to them, and
// the columns come before the titles and rows that go into them.
void KwTable::create(Widget parent, const char* name, const KwArgList& callerArgs) {
    if (_form)
        return;
    // The form is created from a copy, so the caller's argument list can stay const.
    KwArgList formArgs(callerArgs);
    _form = XmCreateForm(parent, const_cast<char*>(name), formArgs.args(),
                         Cardinal(formArgs.count()));
    XtAddCallback(_form, XmNdestroyCallback, _formDestroyed, this);

    Widget titleForm = (!title.titleText.isNull() || title.controlFormWanted)
                           ? title.createAtTop(_form)
                           : nullptr;
    Widget buttonForm = _buttons.createAtBottom(_form);
    _childArea = childAreaWanted ? KwCreateChildArea(_form, buttonForm, buttonRowOffset) : nullptr;

    // The grid takes the space the other parts leave. Its top hangs on the title form or else the
    // outer form; its bottom hangs on the child area, else on the button row, else on the outer
    // form. The child area wins because it lies between the grid and the buttons.
    KwArgList gridArgs;
    if (titleForm)
        gridArgs.attachWidgetNoOffset("T", titleForm);
    else
        gridArgs.attachForm("T");
    if (_childArea)
        gridArgs.attachWidget("B", _childArea, childAreaOffset);
    else if (buttonForm)
        gridArgs.attachWidget("B", buttonForm, buttonRowOffset);
    else
        gridArgs.attachForm("B");
    gridArgs.attachForm("LR");
    // Zero or less leaves the number of visible rows to the grid's own default.
    if (visibleRows > 0)
        gridArgs.add(KxNvisibleRows, visibleRows);
    // The grid takes its colours from the resources set for Motif lists, where there are any, so
    // that it matches real list widgets in the same window.
    if (KwHasResource(parent, "XmList.background"))
        gridArgs.add(XmNbackground, XtArgVal(KwGetPixelResource(parent, "XmList.background")));
    if (KwHasResource(parent, "XmList.foreground"))
        gridArgs.add(XmNforeground, XtArgVal(KwGetPixelResource(parent, "XmList.foreground")));
    gridArgs.add(XmNshadowThickness, KwGetShadowThickness());
    gridArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    gridArgs.add(KxNallowColumnResize, True);
    gridArgs.add(KxNautoSelect, False);
    gridArgs.add(KxNminColumnWidth, 1);
    gridArgs.add(KxNselectionPolicy, selectionPolicyOf(selectionMode));
    _grid = KxCreateGrid(_form, "gridWidget", gridArgs.args(), Cardinal(gridArgs.count()));
    XtManageChild(_grid);

    // The scroll bars follow the parent's background, not the list colour given to the grid. The
    // widget holding each bar is coloured too, or its surface would show a different shade around
    // the bar.
    Pixel background = 0;
    XtVaGetValues(parent, XmNbackground, &background, nullptr);
    Widget bars[2] = {nullptr, nullptr};
    XtVaGetValues(_grid, KxNverticalScrollBar, &bars[0], KxNhorizontalScrollBar, &bars[1],
                  nullptr);
    for (Widget bar : bars) {
        if (!bar)
            continue;
        XtVaSetValues(bar, XmNbackground, background, XmNshadowThickness,
                      KwGetShadowThickness(), XmNhighlightThickness, KwGetHighlightThickness(),
                      nullptr);
        if (XtParent(bar))
            XtVaSetValues(XtParent(bar), XmNbackground, background, nullptr);
    }
    // These pair with _removeGridCallbacks(); the client data must be the same pointer in both
    // places.
    XtAddCallback(_grid, KxNrowSelectionChangedCallback, _rowSelectionChanged, this);
    XtAddCallback(_grid, KxNselectCallback, _select, this);
    XtAddCallback(_grid, KxNactivateCallback, _activate, this);
    XtAddCallback(_grid, KxNvalueChangedCallback, _valueChanged, this);
    if (itemBubblesWanted)
        bubbles.create();

    addColumns();
    applyColumnTitles();
    // The rows are in the grid before the widths are taken, so that they measure the rows.
    showAllRows();
    // Uses the headings, the stored texts and the cells just put into the grid, so it has to come
    // after both applyColumnTitles() and showAllRows().
    autosizeColumns(false);
    XtVaSetValues(_grid, KxNhorizontalSizePolicy, 2, nullptr);
    applySort();
}

// The buttons are refreshed before the form appears, so that their state fits the present
// selection from the start. Does nothing before create().
void KwTable::manage() {
    if (!_form)
        return;
    _buttons.update();
    XtManageChild(_form);
}

void KwTable::unmanage() {
    if (_form)
        XtUnmanageChild(_form);
}

// ---- The table interface over the grid ----

int KwTable::rowCount() {
    return _grid ? KxGridGetRowCount(_grid) : 0;
}

// Changes the stored cell first and then the grid's. Without a grid the new text is just kept, and
// create() shows it later. A position for which cellSlot() gives no cell is ignored.
void KwTable::setCellText(int row, int column, const KtStr& text) {
    KuTableCell* c = cellSlot(row, column);
    if (!c)
        return;
    c->setText(text);
    showTextCell(row, column, *c);
    // A column without a positive fixed width grows to fit the new text but does not shrink for a
    // shorter one. The width is measured after the text is in the grid, since the grid measures
    // its own cell. The cap of 65535 keeps the value within Xt's 16-bit Dimension.
    if (_grid && column >= 0 && column < KxGridGetColumnCount(_grid)) {
        const int fixed = column < int(fixedWidths.size()) ? fixedWidths[size_t(column)] : 0;
        const int wanted = KxGridCellContentWidth(_grid, KxCONTENT, row, column);
        if (fixed <= 0 && wanted > columnWidth(column))
            XtVaSetValues(_grid, KxNcolumn, column, KxNcolumnWidth,
                          Dimension(std::min(wanted, 65535)), nullptr);
    }
}

void KwTable::setCellToggle(int row, int column, bool state) {
    KuTableCell* c = cellSlot(row, column);
    if (!c)
        return;
    c->setToggle(state);
    if (_grid && row < rowCount() && column < KxGridGetColumnCount(_grid))
        XtVaSetValues(_grid, KxNrowType, KxCONTENT, KxNrow, row, KxNcolumn, column,
                      KxNcellToggleSet, state ? True : False, nullptr);
}

// Gives removeRows() a sorted list without repeats or rows outside the table. With six rows, {5,
// 2, 2, 99} becomes {2, 5}.
std::vector<int> KwTable::_cleanRows(const std::vector<int>& in) const {
    std::vector<int> out;
    for (int r : in)
        if (_rowInRange(r))
            out.push_back(r);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Deletes whole runs of neighbouring rows from the grid and from `rows`, then refreshes the
// buttons, as the selection may have gone with them. The list may be unsorted and hold repeats; if
// nothing valid is left, nothing happens.
void KwTable::removeRows(const std::vector<int>& indices) {
    const std::vector<int> clean = _cleanRows(indices);
    if (clean.empty())
        return;
    const std::vector<std::pair<int, int>> runs = KtCollapseRanges(clean);
    const bool wasFrozen = setLayoutFrozen(true);
    // Runs are taken from the end backwards so that the earlier row numbers stay valid. For rows
    // 2, 3 and 7 the runs are (2,3) and (7,7): row 7 goes first, then two rows from 2. Going
    // forwards, the old row 7 would have moved to 5 by the time its turn came.
    for (size_t i = runs.size(); i-- > 0;) {
        const int first = runs[i].first, last = runs[i].second;
        if (_grid)
            KxGridDeleteRows(_grid, KxCONTENT, first, last - first + 1);
        rows.erase(rows.begin() + first, rows.begin() + last + 1);
    }
    // Restores the state found on entry, so a caller who had frozen the layout around several
    // changes keeps it frozen.
    if (_grid)
        XtVaSetValues(_grid, KxNlayoutFrozen, wasFrozen ? True : False, nullptr);
    _buttons.update();
}

// Asks for the count first to size the buffer, then has the grid fill it. If the grid reports a
// failure the result is empty, so that callers don't take the zero-filled entries for row 0.
std::vector<int> KwTable::selectedRows() {
    std::vector<int> out;
    if (!_grid)
        return out;
    const int count = KxGridGetSelectedRowCount(_grid);
    if (count <= 0)
        return out;
    out.resize(size_t(count));
    if (KxGridGetSelectedRows(_grid, out.data(), count) != 0)
        out.clear();
    return out;
}

// Exchanges two rows in the grid and in `rows`. Equal or invalid row numbers leave both untouched.
void KwTable::swapRows(int a, int b) {
    if (a == b || !_rowInRange(a) || !_rowInRange(b))
        return;
    const int lo = std::min(a, b), hi = std::max(a, b);
    // The grid is given a new order for the whole span between the two rows, with just the ends
    // exchanged. For rows 2 and 5 the list {2, 3, 4, 5} becomes {5, 3, 4, 2}, applied from row 2
    // over four rows.
    std::vector<int> positions(size_t(hi - lo + 1));
    for (int i = 0; i < int(positions.size()); ++i)
        positions[size_t(i)] = lo + i;
    positions.front() = hi;
    positions.back() = lo;
    if (_grid)
        KxGridReorderRows(_grid, positions.data(), lo, hi - lo + 1);
    std::swap(rows[size_t(a)], rows[size_t(b)]);
}

int KwTable::selectedRowCount() {
    return _grid ? KxGridGetSelectedRowCount(_grid) : 0;
}

bool KwTable::hasSelection() {
    return selectedRowCount() > 0;
}

// Selects one row and moves the keyboard focus to it. Unlike selectRows(), an invalid row leaves
// the present selection alone instead of clearing it.
void KwTable::selectRow(int row, bool notify) {
    if (!_grid || !_rowInRange(row))
        return;
    // The focus is read before selecting, so that the column the user was in is kept. If there was
    // no usable column, the focus goes to column 0.
    int focusRow = -1, focusColumn = -1;
    KxGridGetFocus(_grid, &focusRow, &focusColumn);
    selectRows({row}, notify);
    if (focusColumn < 0 || focusColumn >= KxGridGetColumnCount(_grid))
        focusColumn = 0;
    if (KxGridGetColumnCount(_grid) > 0)
        KxGridSetFocus(_grid, row, focusColumn);
}

void KwTable::deselectAll(bool notify) {
    if (!_grid)
        return;
    // The grid is not asked to notify: its own report would reach the selection callback a
    // second time.
    KxGridDeselectAllRows(_grid, False);
    // selectionChanged() refreshes the buttons itself, so both branches leave them up to date;
    // only the first informs the client.
    if (notify)
        selectionChanged();
    else
        _buttons.update();
}

// Brings the last selected row into view first and the first one after it. When both don't fit at
// once, the first selected row is the one that ends up visible.
void KwTable::showSelection() {
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return;
    KxGridMakeRowVisible(_grid, selected.back());
    KxGridMakeRowVisible(_grid, selected.front());
}

void KwTable::freezeLayout() {
    if (_grid)
        XtVaSetValues(_grid, KxNlayoutFrozen, True, nullptr);
}

void KwTable::thawLayout() {
    if (_grid)
        XtVaSetValues(_grid, KxNlayoutFrozen, False, nullptr);
}

// Position -1 adds at the end. showRowCells() relies on this when it takes the old row count as
// the new row's number.
void KwTable::appendGridRow() {
    if (_grid)
        KxGridAddRows(_grid, KxCONTENT, -1, 1);
}

// Adds the columns the grid lacks and removes none.
void KwTable::addColumns() {
    if (!_grid)
        return;
    const int have = KxGridGetColumnCount(_grid);
    // The base class must be named here. This class's own columnCount() answers with the grid's
    // count once there is a grid, so the difference would always be 0 and no column would be
    // added.
    const int want = KuTableBase::columnCount();
    if (want > have)
        KxGridAddColumns(_grid, KxCONTENT, 0, want - have);
}

// Reads the state from the grid's cell, not from the stored one. A row or column the grid doesn't
// know counts as off.
bool KwTable::cellToggleState(int row, int column) {
    if (!_grid)
        return false;
    KxGridRow rowPtr = KxGridGetRow(_grid, KxCONTENT, row);
    KxGridColumn columnPtr = KxGridGetColumn(_grid, KxCONTENT, column);
    if (!rowPtr || !columnPtr)
        return false;
    Boolean set = False;
    XtVaGetValues(_grid, KxNrowPtr, rowPtr, KxNcolumnPtr, columnPtr, KxNcellToggleSet, &set,
                  nullptr);
    return set != False;
}

void KwTable::notifyCellChanged(int row, int column) {
    if (_cellChanged)
        _cellChanged(this, row, column, _cellChangedData);
}

void KwTable::deleteAllRows() {
    if (_grid)
        KxGridDeleteAllRows(_grid, KxCONTENT);
}

// Writes the titles into the grid's heading row in the parent's colours, so that the headings look
// like part of the window and not like list content.
void KwTable::showColumnTitles(const std::vector<KtStr>& titles) {
    if (!_grid)
        return;
    Widget parent = XtParent(_form);
    Pixel background = 0, foreground = 0, shadow = 0;
    XtVaGetValues(parent, XmNbackground, &background, XmNforeground, &foreground, nullptr);
    int headingRows = 0;
    XtVaGetValues(_grid, KxNheadingRows, &headingRows, nullptr);
    // The heading row is added on the first call only; later calls reuse row 0, or the headings
    // would pile up.
    if (headingRows == 0)
        KxGridAddRows(_grid, KxHEADING, 0, 1);
    XtVaGetValues(_grid, XmNbottomShadowColor, &shadow, nullptr);
    // Titles beyond the grid's columns have no cell to go to.
    const int count = std::min(int(titles.size()), KxGridGetColumnCount(_grid));
    for (int i = 0; i < count; ++i) {
        KwXmStr text(titles[size_t(i)].charsOrEmpty());
        // A line in the shadow colour on the left of each heading but the first separates the
        // columns.
        XtVaSetValues(_grid, KxNrowType, KxHEADING, KxNrow, 0, KxNcolumn, i, KxNcellString,
                      text.xmString(), KxNcellType, KxSTRING_CELL, KxNcellAlignment,
                      KxALIGNMENT_LEFT, KxNcellTopBorderType, KxBORDER_NONE,
                      KxNcellBottomBorderType, KxBORDER_NONE, KxNcellLeftBorderType,
                      i == 0 ? KxBORDER_NONE : KxBORDER_LINE, KxNcellLeftBorderColor, shadow,
                      KxNcellRightBorderType, KxBORDER_NONE, KxNcellBackground, background,
                      KxNcellForeground, foreground, nullptr);
    }
    // First row -1 with count 0 is the request to measure the headings instead of content rows.
    _growColumns(-1, 0);
}

// A negative column means unsorted and resets the sort mark through column 0. Direction 1 is
// descending; other values show as ascending.
void KwTable::showSortIndicator(int column, int direction) {
    if (!_grid || KxGridGetColumnCount(_grid) == 0)
        return;
    if (column < 0) {
        XtVaSetValues(_grid, KxNcolumn, 0, KxNcolumnSortType, KxSORT_NONE, nullptr);
        return;
    }
    if (column >= KxGridGetColumnCount(_grid))
        return;
    XtVaSetValues(_grid, KxNcolumn, column, KxNcolumnSortType,
                  direction == 1 ? KxSORT_DESCENDING : KxSORT_ASCENDING, nullptr);
}

namespace {

// Whether (row, column) is a content cell of the grid.
bool gridHasCell(Widget grid, int row, int column) {
    // The null test comes first, which lets the show functions below be called before create()
    // without touching the grid.
    return grid && row >= 0 && row < KxGridGetRowCount(grid) && column >= 0 &&
           column < KxGridGetColumnCount(grid);
}

} // namespace

void KwTable::showToggleCell(int row, int column, bool state) {
    if (!gridHasCell(_grid, row, column))
        return;
    // Type and state are set in one call, so a cell that showed something else until now changes
    // over completely.
    XtVaSetValues(_grid, KxNrow, row, KxNrowType, KxCONTENT, KxNcolumn, column, KxNcellType,
                  KxTOGGLE_CELL, KxNcellToggleSet, state ? True : False, nullptr);
}

void KwTable::showPixmapCell(int row, int column, const KuTableCell& cell) {
    if (!gridHasCell(_grid, row, column))
        return;
    XtVaSetValues(_grid, KxNrow, row, KxNrowType, KxCONTENT, KxNcolumn, column, KxNcellType,
                  KxPIXMAP_CELL, KxNcellPixmap, cell.pixmap, nullptr);
}

void KwTable::showTextCell(int row, int column, const KuTableCell& cell) {
    if (!gridHasCell(_grid, row, column))
        return;
    // A fresh row's cells are text cells already: its text goes straight into the grid's cell,
    // without a resource call (and the grid's geometry request) per cell. Adding the row has
    // scheduled the grid's layout and redraw. A line break takes the compound string's way,
    // which turns it into a separator that the cell's text leaves out.
    const char* chars = cell.text.charsOrEmpty();
    // The shortcut applies only while showRowsFrom() or showRowCells() is filling the rows it has
    // just added. Elsewhere the cell may hold a pixmap or toggle, and its type has to be set along
    // with the text.
    if (row >= _freshRowsFrom && !std::strchr(chars, '\n')) {
        kxGridPart(_grid).model->cell(KxCONTENT, row, column)->text = chars;
        return;
    }
    KwXmStr text(chars);
    XtVaSetValues(_grid, KxNrow, row, KxNrowType, KxCONTENT, KxNcolumn, column, KxNcellType,
                  KxSTRING_CELL, KxNcellString, text.xmString(), nullptr);
}

// ---- Rows ----

void KwTable::addRow(const std::vector<KtStr>& texts, void* closure) {
    KuTableRow row;
    row.closure = closure;
    row.cells.resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        row.cells[i].setText(texts[i]);
    rows.push_back(row);
    if (_grid) {
        freezeLayout();
        showRowCells(rows.back().cells);
        _growColumns(rowCount() - 1, 1);
        thawLayout();
    }
    _buttons.update();
}

void KwTable::addRow(const KtStr& text, void* closure) {
    addRow(std::vector<KtStr>{text}, closure);
}

// Adds many rows in one step. Only the new rows are measured, so the cost of widening the columns
// doesn't grow with the rows already there.
void KwTable::appendRows(const std::vector<KuTableRow>& more) {
    const size_t first = rows.size();
    rows.insert(rows.end(), more.begin(), more.end());
    if (_grid) {
        XtVaSetValues(_grid, KxNlayoutFrozen, True, nullptr);
        // Taken before showRowsFrom() adds anything, this is the grid number of the first new row.
        // If `more` is empty the count below is 0 and no column changes.
        const int firstRow = rowCount();
        showRowsFrom(first);
        _growColumns(firstRow, rowCount() - firstRow);
        XtVaSetValues(_grid, KxNlayoutFrozen, False, nullptr);
    }
    _buttons.update();
}

// Replaces the whole content. With a grid, the old rows go, the new ones are shown and the widths
// are worked out afresh, so columns can also become narrower, which _growColumns() doesn't do.
void KwTable::setRows(const std::vector<KuTableRow>& replacement) {
    rows = replacement;
    if (_grid) {
        const bool wasFrozen = setLayoutFrozen(true);
        KxGridDeleteAllRows(_grid, KxCONTENT);
        showAllRows();
        autosizeColumns(false);
        setLayoutFrozen(wasFrozen);
        _buttons.update();
    }
}

void KwTable::removeRow(int row) {
    if (!_rowInRange(row))
        return;
    if (_grid)
        KxGridDeleteRows(_grid, KxCONTENT, row, 1);
    rows.erase(rows.begin() + row);
}

// Searches from the top and returns the first match, or -1. The closure-based methods rest on
// this, so where rows share a closure, null included, they act on the first of them.
int KwTable::rowOfClosure(void* closure) const {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].closure == closure)
            return int(i);
    return -1;
}

// Closures without a row are skipped. Repeats do no harm, because removeRows() drops duplicate row
// numbers.
void KwTable::removeClosures(const std::vector<void*>& closures) {
    std::vector<int> indices;
    for (void* closure : closures) {
        const int row = rowOfClosure(closure);
        if (row >= 0)
            indices.push_back(row);
    }
    removeRows(indices);
}

// Makes the given rows the selection. If none of them is valid the selection is cleared, so an
// empty list is a way to deselect. Without a grid nothing is selected.
void KwTable::selectRows(const std::vector<int>& wanted, bool notify) {
    // Rows outside the table and repeats are dropped; the order stays, so that in the
    // single-row modes the last row given is the one left selected.
    std::vector<int> clean;
    std::set<int> seen;
    for (int r : wanted)
        if (_rowInRange(r) && seen.insert(r).second)
            clean.push_back(r);
    if (clean.empty()) {
        deselectAll(notify);
        return;
    }
    if (!_grid)
        return;
    // In multiple mode the grid adds each row to the selection, so the former one is cleared
    // first. This is done silently, and the client hears at most once, at the end.
    if (selectionMode == 3)
        deselectAll(false);
    for (int r : clean)
        KxGridSelectRow(_grid, r, False);
    if (notify)
        selectionChanged();
    else
        _buttons.update();
}

void KwTable::selectClosures(const std::vector<void*>& closures, bool notify) {
    std::vector<int> indices;
    for (void* closure : closures) {
        const int row = rowOfClosure(closure);
        if (row >= 0)
            indices.push_back(row);
    }
    selectRows(indices, notify);
}

void KwTable::deselectClosure(void* closure) {
    const int row = rowOfClosure(closure);
    if (row >= 0 && _grid)
        KxGridDeselectRow(_grid, row, False);
}

// The row check guards the lookup in `rows`, since the row numbers come from the grid.
std::vector<void*> KwTable::selectedClosures() {
    std::vector<void*> out;
    for (int r : selectedRows())
        if (_rowInRange(r))
            out.push_back(rows[size_t(r)].closure);
    return out;
}

std::vector<void*> KwTable::allClosures() const {
    std::vector<void*> out;
    out.reserve(rows.size());
    for (const KuTableRow& row : rows)
        out.push_back(row.closure);
    return out;
}

// Ignores a closure that has no row.
void KwTable::setCellTextOfClosure(void* closure, int column, const KtStr& text) {
    const int row = rowOfClosure(closure);
    if (row >= 0)
        setCellText(row, column, text);
}

void KwTable::setCellPixmap(int row, int column, unsigned long pixmap) {
    KuTableCell* c = cellSlot(row, column);
    if (!c)
        return;
    c->setPixmap(pixmap);
    showPixmapCell(row, column, *c);
}

void KwTable::setCellPixmapOfClosure(void* closure, int column, unsigned long pixmap) {
    const int row = rowOfClosure(closure);
    if (row >= 0)
        setCellPixmap(row, column, pixmap);
}

// Turns a null text into an empty one, so columnTexts() has an entry for each row even where a
// cell was never filled.
KtStr KwTable::cellText(int row, int column) const {
    const KuTableCell& c = cell(row, column);
    return c.text.isNull() ? KtStr("") : c.text;
}

std::vector<KtStr> KwTable::columnTexts(int column) const {
    std::vector<KtStr> out;
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back(cellText(int(i), column));
    return out;
}

// Joins each row's texts with single spaces for the title area's item list. Null cells are left
// out: "a", null, "b" gives "a b". An empty but non-null text still takes part, so "a", "", "b"
// gives "a  b" with two spaces.
std::vector<KtStr> KwTable::rowTexts() const {
    std::vector<KtStr> out;
    for (const KuTableRow& row : rows) {
        KtStr text("");
        for (const KuTableCell& c : row.cells) {
            if (c.text.isNull())
                continue;
            if (text.length() > 0)
                text += " ";
            text += c.text;
        }
        out.push_back(text);
    }
    return out;
}

// Sends a stored row's texts to the grid as one string with "|" between the fields, starting at
// column 0.
void KwTable::setRowStrings(int row) {
    if (!_rowInRange(row) || !_grid)
        return;
    const KuTableRow& stored = rows[size_t(row)];
    const int target = rowOfClosure(stored.closure);
    if (target < 0)
        return;
    KtStr data("");
    const int columns = KxGridGetColumnCount(_grid);
    // Fields beyond the grid's columns have no cell to go to.
    for (int j = 0; j < int(stored.cells.size()) && j < columns; ++j) {
        // The separator is written even when the cell is null, so later fields keep their column:
        // "a", null, "c" becomes "a||c".
        if (j > 0)
            data += "|";
        if (!stored.cells[size_t(j)].text.isNull())
            data += stored.cells[size_t(j)].text;
    }
    KxGridSetStringsPos(_grid, KxCONTENT, target, KxCONTENT, 0, data.charsOrEmpty());
    _growColumns(target, 1);
}

// Freezes the layout around the whole batch and then puts back the state found on entry.
void KwTable::setRowsStrings(const std::vector<int>& indices) {
    const bool wasFrozen = setLayoutFrozen(true);
    for (int r : indices)
        setRowStrings(r);
    if (_grid)
        XtVaSetValues(_grid, KxNlayoutFrozen, wasFrozen ? True : False, nullptr);
}

// ---- Columns and scrolling ----

void KwTable::setColumnWidths(const std::vector<int>& widths) {
    fixedWidths = widths;
    if (_form && XtIsManaged(_form))
        autosizeColumns(false);
}

// Once the grid exists its own count is the answer; until then the base class works it out from
// the stored data.
int KwTable::columnCount() {
    return _grid ? KxGridGetColumnCount(_grid) : KuTableBase::columnCount();
}

int KwTable::visibleRowCount() {
    if (!_grid)
        return visibleRows;
    // The visible rows are the shown rows that fit from the scroll position on; counting them
    // row by row asked the grid to fit the view once per row.
    const KxGridModel& model = *kxGridPart(_grid).model;
    return model.rowsFittingFrom(model.scrollPosition());
}

int KwTable::topRow() {
    int row = 0;
    if (_grid)
        XtVaGetValues(_grid, KxNscrollRow, &row, nullptr);
    return row;
}

// Puts the row at the scroll position and moves the focus to its first cell, so the focus follows
// the view.
void KwTable::scrollToRow(int row) {
    if (!_grid || !_rowInRange(row))
        return;
    XtVaSetValues(_grid, KxNscrollRow, row, nullptr);
    if (KxGridGetColumnCount(_grid) > 0)
        KxGridSetFocus(_grid, row, 0);
}

// Works out which row must be on top for this one to be the last in view. With 10 visible rows,
// row 19 gives 19 + 1 - 10 = 10, so rows 10 to 19 show. Near the start the result would be
// negative and is held at 0.
void KwTable::scrollToBottomRow(int row) {
    scrollToRow(std::max(0, row + 1 - visibleRowCount()));
}

void KwTable::makeRowVisible(int row) {
    if (_grid && _rowInRange(row))
        KxGridMakeRowVisible(_grid, row);
}

int KwTable::rowHeight(int row) {
    if (!_grid || !_rowInRange(row))
        return 0;
    return kxGridPart(_grid).model->rowHeight(KxCONTENT, row);
}

// The height left for content inside a cell: the row's height less the cell's top and bottom
// margins, or 0 for a position outside the grid.
int KwTable::cellContentHeight(int row, int column) {
    if (!gridHasCell(_grid, row, column))
        return 0;
    Dimension top = 0, bottom = 0;
    XtVaGetValues(_grid, KxNrow, row, KxNcolumn, column, KxNcellMarginTop, &top,
                  KxNcellMarginBottom, &bottom, nullptr);
    return rowHeight(row) - top - bottom;
}

int KwTable::columnWidth(int column) {
    if (!_grid || column < 0 || column >= KxGridGetColumnCount(_grid))
        return 0;
    Dimension width = 0;
    XtVaGetValues(_grid, KxNcolumn, column, KxNcolumnWidth, &width, nullptr);
    return width;
}

// Left and right margins together, in pixels. Used when a width in characters is turned into a
// column width; 0 if the grid or column isn't there.
int KwTable::_cellMargins(int column) const {
    const KxGridColumnRec* c = _grid ? kxGridPart(_grid).model->column(column) : nullptr;
    return c ? c->defaults.margin[KxLEFT] + c->defaults.margin[KxRIGHT] : 0;
}

// Widens columns to fit the given content rows, or the headings when `first` is negative and
// `count` is 0. It measures just those rows and never narrows a column, which makes it cheap after
// small changes. Columns with a positive fixed width are passed over.
void KwTable::_growColumns(int first, int count) {
    if (!_grid)
        return;
    const int columns = KxGridGetColumnCount(_grid);
    for (int j = 0; j < columns; ++j) {
        if (j < int(fixedWidths.size()) && fixedWidths[size_t(j)] > 0)
            continue;
        int wanted = 0;
        if (count == 0 && first < 0)
            wanted = KxGridCellContentWidth(_grid, KxHEADING, 0, j);
        for (int r = first; r >= 0 && r < first + count; ++r)
            wanted = std::max(wanted, KxGridCellContentWidth(_grid, KxCONTENT, r, j));
        // Setting the width only when it has to grow also spares the grid a resource call for
        // columns that already fit.
        if (wanted > columnWidth(j))
            XtVaSetValues(_grid, KxNcolumn, j, KxNcolumnWidth,
                          Dimension(std::min(wanted, 65535)), nullptr);
    }
}

// Sets the widths from all stored rows and the headings, either for each column or for the last
// one only. A column with neither a fixed width nor any text keeps the width it has.
void KwTable::autosizeColumns(bool lastOnly) {
    if (!_grid)
        return;
    const std::vector<KtStr>& headings = columnTitles();
    if (rows.empty() && headings.empty() && fixedWidths.empty())
        return;
    const int columns = KxGridGetColumnCount(_grid);
    std::vector<int> longest(size_t(std::max(columns, 0)), 0);
    for (int j = 0; j < columns; ++j) {
        if (j < int(headings.size()) && !headings[size_t(j)].isNull())
            longest[size_t(j)] = headings[size_t(j)].length();
        for (const KuTableRow& row : rows)
            if (j < int(row.cells.size()) && !row.cells[size_t(j)].text.isNull())
                longest[size_t(j)] =
                    std::max(longest[size_t(j)], row.cells[size_t(j)].text.length());
    }
    // A width in characters leaves room for the cell margins on both sides, so that as many
    // characters show whole. An automatic column is also as wide as its widest cell draws in
    // the grid's font, which a font whose characters differ in width needs.
    const int charWidth = KwFontAverageWidth(_grid);
    // For the last column only, the loop starts at columns - 1. In a grid without columns that is
    // -1, which the j >= 0 test catches.
    for (int j = lastOnly ? columns - 1 : 0; j >= 0 && j < columns; ++j) {
        const int fixed = j < int(fixedWidths.size()) ? fixedWidths[size_t(j)] : 0;
        const int margins = _cellMargins(j);
        if (fixed > 0) {
            // A fixed width of 10 with an average character of 7 pixels and margins of 10 gives 10
            // * 7 + 10 = 80 pixels. The user can't resize such a column.
            XtVaSetValues(_grid, KxNcolumn, j, KxNcolumnWidth,
                          Dimension(std::min(fixed * charWidth + margins, 65535)),
                          KxNcolumnResizable, False, nullptr);
        } else if (longest[size_t(j)] > 0) {
            // If the longest text has 9 characters, the same numbers give 9 * 7 + 10 = 73. Should
            // the grid measure its widest cell at 81, the column gets 81. A fixed width of 0
            // leaves the column resizable, while a negative one sizes it automatically but locks
            // it.
            const int width = std::max(longest[size_t(j)] * charWidth + margins,
                                       KxGridColumnContentWidth(_grid, j));
            XtVaSetValues(_grid, KxNcolumn, j, KxNcolumnWidth,
                          Dimension(std::min(width, 65535)), KxNcolumnResizable,
                          fixed == 0 ? True : False, nullptr);
        }
    }
}

// Sets the column defaults for alignment, borders and margins before any row is added, so that the
// new cells start from them and need no such calls of their own.
void KwTable::showAllRows() {
    if (!_grid)
        return;
    const int columns = KxGridGetColumnCount(_grid);
    if (columns > 0)
        XtVaSetValues(_grid, KxNcellDefaults, True, KxNcolumnRangeStart, 0, KxNcolumnRangeEnd,
                      columns - 1, KxNcellAlignment, KxALIGNMENT_LEFT, KxNcellTopBorderType,
                      KxBORDER_NONE, KxNcellBottomBorderType, KxBORDER_NONE,
                      KxNcellLeftBorderType, KxBORDER_NONE, KxNcellRightBorderType,
                      KxBORDER_NONE, KxNcellMarginBottom, 0, KxNcellMarginTop, 0, nullptr);
    showRowsFrom(0);
}

// Adds the stored rows from `first` on at the grid's end and fills them. Callers must have put
// them into `rows` already.
void KwTable::showRowsFrom(size_t first) {
    if (!_grid || first >= rows.size())
        return;
    // One grid call adds them all: the grid updates its view and size once, not per row.
    const int firstRow = rowCount();
    KxGridAddRows(_grid, KxCONTENT, -1, int(rows.size() - first));
    // Turns on the direct text path in showTextCell() for the rows just added. It must not be set
    // earlier, as the rows have to exist in the grid first.
    _freshRowsFrom = firstRow;
    for (size_t i = first; i < rows.size(); ++i)
        showCellsOfRow(firstRow + int(i - first), rows[i].cells);
    // Back to the largest int, a number no row reaches, which turns the direct path off for later
    // edits.
    _freshRowsFrom = std::numeric_limits<int>::max();
}

void KwTable::showRowCells(const std::vector<KuTableCell>& cells) {
    if (!_grid)
        return;
    // The count before adding is the number the new row will get.
    const int r = rowCount();
    appendGridRow();
    _freshRowsFrom = r;
    showCellsOfRow(r, cells);
    _freshRowsFrom = std::numeric_limits<int>::max();
}

void KwTable::showCellsOfRow(int r, const std::vector<KuTableCell>& cells) {
    // A toggle column shows a toggle in every row, also in rows stored with fewer cells.
    const int columns = KxGridGetColumnCount(_grid);
    static const KuTableCell empty;
    // Runs over the stored cells or the grid's columns, whichever are more. Extra cells do no
    // harm, because the show functions ignore positions outside the grid. A missing cell is
    // skipped unless its column is a toggle column.
    for (int j = 0; j < std::max(int(cells.size()), columns); ++j) {
        const KuTableCell& c = j < int(cells.size()) ? cells[size_t(j)] : empty;
        if (isToggleColumn(j))
            showToggleCell(r, j, c.toggle);
        else if (j >= int(cells.size()))
            continue;
        else if (c.noPixmap)
            showTextCell(r, j, c);
        else
            showPixmapCell(r, j, c);
    }
}

// Freezes or thaws the layout and, when freezing, returns the former state. Callers pass that
// value back afterwards, so that nested use thaws only at the outermost level. When thawing, or
// without a grid, the answer is false.
bool KwTable::setLayoutFrozen(bool frozen) {
    if (!_grid)
        return false;
    Boolean former = False;
    if (frozen)
        XtVaGetValues(_grid, KxNlayoutFrozen, &former, nullptr);
    XtVaSetValues(_grid, KxNlayoutFrozen, frozen ? True : False, nullptr);
    return former != False;
}

// The one way a change of selection is announced, whether by the user or by a method called with
// notify. The buttons are updated first, so the client's callback finds them already matching the
// new selection.
void KwTable::selectionChanged() {
    if (!_buttons.isUnbuilt())
        _buttons.update();
    notifySelection();
}

// ---- Grid callbacks ----

void KwTable::_rowSelectionChanged(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwTable*>(clientData)->selectionChanged();
}

void KwTable::_select(Widget, XtPointer clientData, XtPointer callData) {
    KwTable* self = static_cast<KwTable*>(clientData);
    const KxGridCallbackStruct* cbs = static_cast<const KxGridCallbackStruct*>(callData);
    // Without call data neither the reason nor the cell is known, so the event is dropped with a
    // message.
    if (!cbs) {
        std::fputs("No callback data\n", stderr);
        return;
    }
    // A row selection reaches the client through "rowSelectionChangedCallback" only, in
    // every mode, so that one click gives one selection callback.
    if (cbs->reason == KxCR_SELECT_CELL && cbs->rowType == KxHEADING) {
        // The click is handled first; the indicator is then drawn from the sort column and
        // direction that this leaves behind.
        self->headingClicked(cbs->column);
        self->showSortIndicator(self->sortColumn(), self->sortDirection());
    } else if (cbs->reason == KxCR_SELECT_CELL && self->selectionMode == 4) {
        // Cell selection reports no row change; the chosen cell is the selection.
        self->selectionChanged();
    }
}

// Activating a row, as by a double click, runs the default button's action.
void KwTable::_activate(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwTable*>(clientData)->_buttons.defaultAction();
}

void KwTable::_valueChanged(Widget, XtPointer clientData, XtPointer callData) {
    const KxGridCallbackStruct* cbs = static_cast<const KxGridCallbackStruct*>(callData);
    if (!cbs)
        return;
    static_cast<KwTable*>(clientData)->cellValueChanged(cbs->row, cbs->column);
}

// ---- Clients: 1-based positions to 0-based rows ----

bool KwTable::TitleClient::isMultiSelect() {
    return view()->selectionMode == 3;
}

bool KwTable::TitleClient::hasSelection() {
    return view()->hasSelection();
}

// The first selected row as a 1-based position, with 0 for no selection.
int KwTable::TitleClient::selectedPosition() {
    const std::vector<int> selected = view()->selectedRows();
    return selected.empty() ? 0 : selected.front() + 1;
}

// Position 0 becomes row -1, which selectRow() ignores, so the present selection stays.
void KwTable::TitleClient::selectPosition(int position, bool notify) {
    view()->selectRow(position - 1, notify);
}

// Positions that don't match a row are dropped by selectRows(). If none is left, the selection is
// cleared.
void KwTable::TitleClient::selectPositions(const KtArray<int>& positions, bool notify) {
    std::vector<int> indices;
    for (int i = 0; i < positions.count(); ++i)
        indices.push_back(positions[i] - 1);
    view()->selectRows(indices, notify);
}

void KwTable::TitleClient::deselectAll(bool notify) {
    view()->deselectAll(notify);
}

void KwTable::TitleClient::showSelection() {
    const std::vector<int> selected = view()->selectedRows();
    if (!selected.empty())
        view()->scrollToRow(selected.front());
}

// The texts and closures() both follow the order of `rows`, so the same index means the same row
// in either list.
KtDArray<KtStr> KwTable::TitleClient::itemTexts() {
    KtDArray<KtStr> out;
    for (const KtStr& text : view()->rowTexts())
        out.append(text);
    return out;
}

KtArray<void*> KwTable::TitleClient::closures() {
    const std::vector<void*> all = view()->allClosures();
    KtArray<void*> out;
    out.resize(int(all.size()));
    for (int i = 0; i < out.count(); ++i)
        out[i] = all[size_t(i)];
    return out;
}

bool KwTable::BtnsClient::hasSelection() {
    return view()->hasSelection();
}

// Converts the selected rows to 1-based positions; rows 0 and 4 become 1 and 5.
KtArray<int> KwTable::BtnsClient::selectedPositions() {
    const std::vector<int> selected = view()->selectedRows();
    KtArray<int> out;
    out.resize(int(selected.size()));
    for (int i = 0; i < out.count(); ++i)
        out[i] = selected[size_t(i)] + 1;
    return out;
}

int KwTable::BtnsClient::topPosition() {
    return view()->topRow() + 1;
}

int KwTable::BtnsClient::bottomPosition() {
    return view()->endRow();
}

// Positions are 1-based, so 1 and 2 swap rows 0 and 1. swapRows() keeps the stored rows in step
// with the grid.
void KwTable::BtnsClient::swapItems(int a, int b) {
    view()->swapRows(a - 1, b - 1);
}

void KwTable::BtnsClient::selectPosition(int position, bool notify) {
    view()->selectRow(position - 1, notify);
}

void KwTable::BtnsClient::setTopPosition(int position) {
    view()->scrollToRow(position - 1);
}

// The 1-based position of the row that should be last in view; scrollToBottomRow() finds the
// matching top row.
void KwTable::BtnsClient::setBottomPosition(int position) {
    view()->scrollToBottomRow(position - 1);
}

int KwTable::BtnsClient::itemCount() {
    return view()->rowCount();
}

// Finds the content cell under a point and gives its 1-based position. Over a heading, outside the
// cells or without a grid it returns false and leaves both results at 0.
bool KwTable::ItemBubbleClient::cellAt(int* row, int* column, int x, int y) {
    *row = 0;
    *column = 0;
    Widget grid = _table->grid();
    if (!grid)
        return false;
    unsigned char rowType = 0, columnType = 0;
    int r = -1, c = -1;
    if (KxGridXYToRowColumn(grid, x, y, &rowType, &r, &columnType, &c) != 0 ||
        rowType != KxCONTENT || columnType != KxCONTENT)
        return false;
    *row = r + 1;
    *column = c + 1;
    return true;
}

int KwTable::ItemBubbleClient::rowCount() {
    return _table->rowCount();
}

int KwTable::ItemBubbleClient::columnCount() {
    return _table->columnCount();
}

// Takes positions as cellAt() returns them, so 1, 1 is the stored cell at row 0, column 0.
KtStr KwTable::ItemBubbleClient::cellText(int row, int column) {
    return _table->cellText(row - 1, column - 1);
}

Widget KwTable::ItemBubbleClient::widget() {
    return _table->grid();
}
