/*
 * Shows a tree of items in a grid and surrounds it with a title, button rows, pattern search and
 * drop feedback. Rows are made for whole subtrees, collapsed branches included, and _rowItems
 * holds the items in grid row order. Inserting or deleting rows therefore changes the grid and
 * _rowItems together and marks the row index stale. Calls that name an item find its row through
 * rowOf, while grid callbacks get from a row to its item through itemAtRow. Options, buttons and
 * drag callbacks are read in create, so they are set before it; manage then shows the form.
 */
#include "widgets/KwHList2.h"

#include <Xm/Form.h>
#include <Xm/LabelG.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "widgets/KwConstruct.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"
#include "widgets/grid/KxGrid.h"
#include "widgets/grid/KxGridP.h"

namespace {

// Ends the process when a caller breaks the list's contract, for example by naming an item that
// has no row. The message is flushed first because abort need not flush open streams.
[[noreturn]] void fail(const char* message) {
    std::fputs(message, stderr);
    std::fflush(stderr);
    std::abort();
}

// Each item and all its descendants in pre-order, with their levels.
void collect(KwHListItem* item, int level, std::vector<KwHListItem*>* items,
             std::vector<int>* levels) {
    items->push_back(item);
    levels->push_back(level);
    for (KwHListItem* child : item->childVector())
        collect(child, level + 1, items, levels);
}

// Unparses a Motif string into plain text so that updateItem can compare it with an item's text. A
// null string gives an empty result. XmStringUnparse returns memory that the caller must release
// with XtFree, so the text is copied before the release.
std::string textOf(XmString string) {
    if (!string)
        return std::string();
    char* text = static_cast<char*>(
        XmStringUnparse(string, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string out = text ? text : "";
    XtFree(text);
    return out;
}

} // namespace

KwHList2::KwHList2()
    : selectionPolicy(1), leftMargin(15), rightMargin(15), topMargin(10), bottomMargin(15),
      styleShadow(true), columns(-1), visibleRows(0), childAreaSpacing(10), baseLevel(1),
      _form(nullptr), _titleLabel(nullptr), _tree(nullptr), _displayedRoot(nullptr),
      _ownRoot(new KwHList2_RootItem), _selectionPending(false), _treeReported(false) {
    _displayedRoot = _ownRoot;
}

// The callbacks are cleared first so that nothing below can call out of a half-destroyed list.
// removeHandlers has to run while the object is still whole, because the widgets may outlive it
// and hold its address as client data. The own root's items are deleted with it; a root handed to
// setRoot is left to its owner.
KwHList2::~KwHList2() {
    selectionChanged = nullptr;
    reselect = nullptr;
    leafActivate = nullptr;
    expandNotification = nullptr;
    collapseNotification = nullptr;
    removeHandlers();
    if (_pendingWork)
        XtRemoveWorkProc(_pendingWork);
    _pendingWork = 0;
    if (_feedbackGC)
        XFreeGC(_display, _feedbackGC);
    _feedbackGC = nullptr;
    deleteButtons();
    _ownRoot->deleteChildren();
    delete _ownRoot;
}

// The list can hold a null entry, the place setMoveButtons reserves for the move control; deleting
// null does nothing, so it needs no test.
void KwHList2::deleteButtons() {
    KtDLListReadCursor cursor(_buttons);
    for (; !cursor.atEnd(); cursor.next())
        delete *static_cast<KwHList2Button* const*>(cursor.data());
    _buttons.clear();
}

// Detaches this object from widgets that still exist, then forgets them. The callbacks and masks
// must match the registrations in create and createTitleButtons exactly, since Xt removes a
// handler only when procedure and client data agree. With _form null there is nothing left to
// detach, as after _formDestroyed.
void KwHList2::removeHandlers() {
    if (!_form)
        return;
    XtRemoveCallback(_form, XmNdestroyCallback, _formDestroyed, this);
    if (_tree) {
        XtRemoveCallback(_tree, KxNrowSelectionChangedCallback, _rowSelectionChanged, this);
        XtRemoveCallback(_tree, KxNselectCallback, _selectOrDeselect, this);
        XtRemoveCallback(_tree, KxNdeselectCallback, _selectOrDeselect, this);
        XtRemoveCallback(_tree, KxNrowReselectedCallback, _reselected, this);
        XtRemoveCallback(_tree, KxNactivateCallback, _activated, this);
        XtRemoveCallback(_tree, KxNcollapseCallback, _expandOrCollapse, this);
        XtRemoveCallback(_tree, KxNexpandCallback, _expandOrCollapse, this);
        if (_dragHandlers)
            XtRemoveEventHandler(
                _tree, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask,
                False, _dragEvent, this);
    }
    if (_titleButtonForm) {
        if (Widget button = XtNameToWidget(_titleButtonForm, "unselectBtn"))
            XtRemoveCallback(button, XmNactivateCallback, _unselectPressed, this);
        if (Widget button = XtNameToWidget(_titleButtonForm, "patternBtn"))
            XtRemoveCallback(button, XmNactivateCallback, _patternPressed, this);
    }
    _form = nullptr;
    _tree = nullptr;
    _titleLabel = nullptr;
    _childArea = _titleButtonForm = _buttonForm = nullptr;
}

// Runs when Xt destroys the form, whether or not this object asked for it. The widget pointers are
// only cleared here, not used, and from then on methods that test _form or _tree leave the widgets
// alone. The item tree survives. The drag state is reset too, since no release event will come to
// end the drag.
void KwHList2::_formDestroyed(Widget, XtPointer clientData, XtPointer) {
    KwHList2* self = static_cast<KwHList2*>(clientData);
    self->_form = nullptr;
    self->_tree = nullptr;
    self->_titleLabel = nullptr;
    self->_childArea = self->_titleButtonForm = self->_buttonForm = nullptr;
    // Nothing is left to draw the feedback on.
    if (self->_pendingWork)
        XtRemoveWorkProc(self->_pendingWork);
    self->_pendingWork = 0;
    self->_drawnKind = self->_wantedKind = noFeedback;
    self->_drawnRow = self->_wantedRow = -1;
    self->_dragItem = nullptr;
    self->_dragState = -1;
}

// Builds title, button row and child area before the tree, because the tree's form attachments
// name those widgets. A second call while the form exists does nothing. The form itself stays
// unmanaged until manage.
void KwHList2::create(Widget parent, const KtStr& name, const KwArgList& callerArgs) {
    if (_form)
        return;
    KwArgList args(callerArgs);
    XtArgVal given = 0;
    // A shadow thickness given by the caller wins over the style's own.
    if (styleShadow && !args.find(XmNshadowThickness, &given))
        args.add(XmNshadowThickness, KwGetShadowThickness());
    _form = XmCreateForm(parent, const_cast<char*>(name.charsOrEmpty()), args.args(),
                         Cardinal(args.count()));
    XtAddCallback(_form, XmNdestroyCallback, _formDestroyed, this);

    KwArgList innerArgs;
    innerArgs.add(XmNresizePolicy, XmRESIZE_NONE);
    innerArgs.attachForm("LRTB");
    innerArgs.add(XmNleftOffset, int(leftMargin));
    innerArgs.add(XmNrightOffset, int(rightMargin));
    innerArgs.add(XmNtopOffset, int(topMargin));
    innerArgs.add(XmNbottomOffset, int(bottomMargin));
    Widget inner = XmCreateForm(_form, const_cast<char*>("innerForm"), innerArgs.args(),
                                Cardinal(innerArgs.count()));

    Widget titleForm = nullptr;
    if (!title.isNull() || titleButtonsWanted) {
        KwArgList titleArgs;
        titleArgs.attachForm("LRT");
        titleForm = XmCreateForm(inner, const_cast<char*>("titleForm"), titleArgs.args(),
                                 Cardinal(titleArgs.count()));
        if (titleButtonsWanted)
            createTitleButtons(titleForm);
        if (!title.isNull()) {
            KwArgList labelArgs;
            labelArgs.add(XmNlabelString, XtArgVal(labelArgs.xmString(title.charsOrEmpty())));
            labelArgs.add(XmNrecomputeSize, False);
            labelArgs.add(XmNalignment, XmALIGNMENT_BEGINNING);
            labelArgs.attachForm("LTB");
            if (_titleButtonForm)
                labelArgs.attachWidgetNoOffset("R", _titleButtonForm);
            else
                labelArgs.attachForm("R");
            _titleLabel = XmCreateLabelGadget(titleForm, const_cast<char*>("titleLabel"),
                                              labelArgs.args(), Cardinal(labelArgs.count()));
            XtManageChild(_titleLabel);
        }
        XtManageChild(titleForm);
    }
    // These are attached to the bottom of the inner form, and the tree later takes the space that
    // remains: it sits on the child area if there is one, else on the button row, else on the
    // form's edge.
    if (_buttons.count() > 0 || _move.moveControlWanted)
        createButtonRow(inner);
    if (childAreaWanted)
        _childArea = KwCreateChildArea(inner, _buttonForm, rowSpacing);

    KwArgList treeArgs;
    if (columns != -1) {
        treeArgs.add(KxNcolumns, columns);
        treeArgs.add(KxNvisibleColumns, columns);
    }
    if (!headings.isNull()) {
        treeArgs.add(KxNsimpleHeadings, XtArgVal(headings.charsOrEmpty()));
        treeArgs.add(KxNheadingRows, 1);
    }
    treeArgs.attachForm("LR");
    if (titleForm)
        treeArgs.attachWidget("T", titleForm, 5);
    else
        treeArgs.attachForm("T");
    if (_childArea)
        treeArgs.attachWidget("B", _childArea, childAreaSpacing);
    else if (_buttonForm)
        treeArgs.attachWidget("B", _buttonForm, rowSpacing);
    else
        treeArgs.attachForm("B");
    if (visibleRows > 0)
        treeArgs.add(KxNvisibleRows, visibleRows);
    // Indexed by selectionPolicy, so the value must lie in 0 to 2; setSelectionPolicy enforces
    // that. The grid gets the policy here and not again later.
    const unsigned char policies[3] = {KxSELECT_SINGLE_ROW, KxSELECT_BROWSE_ROW,
                                       KxSELECT_MULTIPLE_ROW};
    treeArgs.add(KxNselectionPolicy, policies[selectionPolicy]);
    treeArgs.add(KxNuseTextWidget, False);
    treeArgs.add(KxNautoSelect, False);
    treeArgs.add(XmNshadowThickness, KwGetShadowThickness());
    _tree = KxCreateTree(inner, name.charsOrEmpty(), treeArgs.args(), Cardinal(treeArgs.count()));
    XtManageChild(_tree);
    // The widths are taken while the grid has no content rows yet. They are the floor that
    // resetColumnWidths returns to before the columns are fitted to new rows.
    _baseColumnWidths.assign(size_t(std::max(0, KxGridGetColumnCount(_tree))), 0);
    for (size_t j = 0; j < _baseColumnWidths.size(); ++j) {
        Dimension width = 0;
        XtVaGetValues(_tree, KxNcolumn, int(j), KxNcolumnWidth, &width, nullptr);
        _baseColumnWidths[j] = width;
    }
    resetColumnWidths();

    Widget hsb = nullptr, vsb = nullptr;
    XtVaGetValues(_tree, KxNhorizontalScrollBar, &hsb, KxNverticalScrollBar, &vsb, nullptr);
    if (hsb) {
        XtVaSetValues(hsb, XmNshadowThickness, KwGetShadowThickness(), XmNhighlightThickness,
                      KwGetHighlightThickness(), nullptr);
        if (KwGetNarrowScrollBars())
            XtVaSetValues(hsb, XmNheight, 15, nullptr);
    }
    if (vsb) {
        XtVaSetValues(vsb, XmNshadowThickness, KwGetShadowThickness(), nullptr);
        if (KwGetNarrowScrollBars())
            XtVaSetValues(vsb, XmNwidth, 15, nullptr);
    }
    XtAddCallback(_tree, KxNrowSelectionChangedCallback, _rowSelectionChanged, this);
    XtAddCallback(_tree, KxNselectCallback, _selectOrDeselect, this);
    XtAddCallback(_tree, KxNdeselectCallback, _selectOrDeselect, this);
    XtAddCallback(_tree, KxNrowReselectedCallback, _reselected, this);
    XtAddCallback(_tree, KxNactivateCallback, _activated, this);
    XtAddCallback(_tree, KxNcollapseCallback, _expandOrCollapse, this);
    XtAddCallback(_tree, KxNexpandCallback, _expandOrCollapse, this);
    // Decided once, at creation: a drag callback set after create gets no events if none of the
    // three was set before. The flag also tells removeHandlers whether there is an event handler
    // to remove.
    _dragHandlers = dragStart || dropPermission || drop;
    if (_dragHandlers)
        XtAddEventHandler(_tree,
                          ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask,
                          False, _dragEvent, this);
    XtManageChild(inner);
    Pixel foreground = 0;
    XtVaGetValues(_form, XmNbackground, &_normalBackground, XmNforeground, &foreground, nullptr);
    // XOR with foreground ^ background turns the background into the foreground and back.
    XGCValues values;
    values.function = GXxor;
    values.plane_mask = AllPlanes;
    values.foreground = foreground ^ _normalBackground;
    values.background = _normalBackground;
    values.line_width = 1;
    // Lets lines drawn on the tree's window show across its child windows as well.
    values.subwindow_mode = IncludeInferiors;
    values.graphics_exposures = False;
    // Kept separately because the destructor frees the GC after removeHandlers has cleared _form,
    // when the display can no longer be asked from the widget.
    _display = XtDisplay(_form);
    // The form is not managed yet and may have no window, so the GC is made on the root window of
    // the same screen.
    _feedbackGC = XCreateGC(_display, RootWindowOfScreen(XtScreen(_form)),
                            GCFunction | GCPlaneMask | GCForeground | GCBackground | GCLineWidth |
                                GCSubwindowMode | GCGraphicsExposures,
                            &values);
}

// Brings button and arrow sensitivity up to date before the form appears, so that it does not show
// a state from before the latest changes.
void KwHList2::manage() {
    if (!_form)
        return;
    refreshButtons();
    refreshMoveControl();
    XtManageChild(_form);
}

void KwHList2::unmanage() {
    if (_form)
        XtUnmanageChild(_form);
}

// The label exists only if a title was set when create ran. Without it the text is merely stored,
// and is used if create comes later.
void KwHList2::setTitle(const KtStr& text) {
    title = text;
    if (_titleLabel) {
        KwXmStr label(text.charsOrEmpty());
        XtVaSetValues(_titleLabel, XmNlabelString, label.xmString(), nullptr);
    }
}

// 0 is single, 1 browse and 2 multiple; any other value ends the program. The value is also read
// later by selectByPattern, which selects every match under policy 2 and a single one otherwise.
void KwHList2::setSelectionPolicy(int policy) {
    if (policy < 0 || policy > 2)
        fail("Invalid selection policy.\n");
    selectionPolicy = policy;
}

// Lets a caller make many row changes before the grid lays itself out again in thawLayout. The
// freeze is a flag and not a count, so one thaw ends it however often it was set.
void KwHList2::freezeLayout() {
    if (_tree)
        XtVaSetValues(_tree, KxNlayoutFrozen, True, nullptr);
}

void KwHList2::thawLayout() {
    if (_tree)
        XtVaSetValues(_tree, KxNlayoutFrozen, False, nullptr);
}

// ---- Rows ----

int KwHList2::rowOf(const KwHListItem* item) const {
    // The index is rebuilt on the first lookup after the rows changed, so that a run of
    // lookups (expanding every item of a tree) costs one pass over the rows.
    if (_rowIndexStale) {
        _rowIndex.clear();
        _rowIndex.reserve(_rowItems.size());
        // emplace keeps an existing entry, so an item that stood in two rows would be found at the
        // first of them.
        for (size_t i = 0; i < _rowItems.size(); ++i)
            _rowIndex.emplace(_rowItems[i], int(i));
        _rowIndexStale = false;
    }
    const auto found = _rowIndex.find(item);
    return found == _rowIndex.end() ? -1 : found->second;
}

// For callers that cannot go on without a row: the result is 0 or more, or the program ends with
// the given message. Use rowOf where a missing item is an ordinary case.
int KwHList2::requiredRow(const KwHListItem* item, const char* message) const {
    const int row = rowOf(item);
    if (row < 0)
        fail(message);
    return row;
}

// Counts the steps up to the displayed root. A top-level item gives 1 and its child 2; with
// baseLevel 0 they give 0 and 1. The walk uses parent pointers, so an item must be attached to its
// parent before its level is asked.
int KwHList2::levelOf(const KwHListItem* item) const {
    int generations = 0;
    for (const KwHListItem* p = item; p && p != _displayedRoot; p = p->parent())
        ++generations;
    return baseLevel == 0 ? generations - 1 : generations;
}

// Adds the given siblings and everything below them as one block in pre-order, starting at the
// given row. Descendants of collapsed items get rows too, and the tree hides them by level and
// expansion state; this is why expanding later needs no new rows. Without a tree widget nothing is
// recorded.
void KwHList2::insertRows(const std::vector<KwHListItem*>& tops, int level, int position) {
    std::vector<KwHListItem*> items;
    std::vector<int> levels;
    for (KwHListItem* top : tops)
        collect(top, level, &items, &levels);
    if (items.empty() || !_tree)
        return;
    std::vector<KxTreeRowDefinition> records(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        KwHListItem* item = items[i];
        KxTreeRowDefinition& r = records[i];
        r.level = levels[i];
        r.expands = item->isLeaf() ? False : True;
        // A leaf is passed as not expanded even when its flag is set, so that the two fields of a
        // record never contradict each other.
        r.isExpanded = (!item->isLeaf() && item->isExpanded()) ? True : False;
        r.pixmap = item->pixmap();
        r.pixmask = item->pixmapMask();
        r.string = XmStringCreate(const_cast<char*>(item->text().charsOrEmpty()),
                                  const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
    }
    const int count = KxGridGetRowCount(_tree);
    // Clamped once and then used for the grid and for _rowItems alike; with different positions,
    // each later row would lead to the wrong item.
    position = std::min(std::max(position, 0), count);
    KxTreeAddRows(_tree, records.data(), int(records.size()), position);
    XtVaSetValues(_tree, KxNrowType, KxCONTENT, KxNcellLeftBorderType, KxBORDER_NONE,
                  KxNcellRightBorderType, KxBORDER_NONE, KxNcellTopBorderType, KxBORDER_NONE,
                  KxNcellBottomBorderType, KxBORDER_NONE, nullptr);
    for (KxTreeRowDefinition& r : records)
        XmStringFree(r.string);
    _rowItems.insert(_rowItems.begin() + position, items.begin(), items.end());
    _rowIndexStale = true;
    growColumns(position, int(items.size()));
    refreshButtons();
}

namespace {

// Dimension is a 16-bit unsigned type, so a larger width would wrap around: 65536 would become 0.
// The cap keeps it at the widest value that fits.
void setColumnWidth(Widget tree, int column, int width) {
    XtVaSetValues(tree, KxNcolumn, column, KxNcolumnWidth,
                  Dimension(std::min(width, 65535)), nullptr);
}

} // namespace

// Sets each column back to its width at creation, or to its widest heading if that is wider.
// Content rows are not measured here; insertRows does that afterwards through growColumns.
void KwHList2::resetColumnWidths() {
    if (!_tree)
        return;
    const int columns = std::min(KxGridGetColumnCount(_tree), int(_baseColumnWidths.size()));
    int headingRows = 0;
    XtVaGetValues(_tree, KxNheadingRows, &headingRows, nullptr);
    for (int j = 0; j < columns; ++j) {
        int width = _baseColumnWidths[size_t(j)];
        for (int r = 0; r < headingRows; ++r)
            width = std::max(width, KxGridCellContentWidth(_tree, KxHEADING, r, j));
        setColumnWidth(_tree, j, width);
    }
}

// Widens columns to fit the given rows and never narrows them. Only the new or changed rows are
// measured, so the cost follows the change and not the size of the list. After rows are removed,
// the columns keep their width until rebuild resets them.
void KwHList2::growColumns(int firstRow, int count) {
    if (!_tree || count <= 0)
        return;
    const int columns = KxGridGetColumnCount(_tree);
    for (int j = 0; j < columns; ++j) {
        Dimension current = 0;
        XtVaGetValues(_tree, KxNcolumn, j, KxNcolumnWidth, &current, nullptr);
        int wanted = current;
        for (int r = firstRow; r < firstRow + count; ++r)
            wanted = std::max(wanted, KxGridCellContentWidth(_tree, KxCONTENT, r, j));
        if (wanted > current)
            setColumnWidth(_tree, j, wanted);
    }
}

// Null shows the own root, which is empty after this call. Items that hung on the own root are
// released, not deleted, so the caller must still hold them if they are to be reused or freed.
void KwHList2::setRoot(KwHListItem* root) {
    _displayedRoot = root ? root : _ownRoot;
    // The own root lends its place without owning what it held.
    _ownRoot->childList().clear();
    if (_form)
        rebuild();
}

// Throws away the rows and makes them again from the items. Expansion comes back from the items'
// own flags, which is why those flags must follow what the user does in the grid; the selection is
// not restored here.
void KwHList2::rebuild() {
    if (!_tree)
        return;
    KxGridDeleteAllRows(_tree, KxCONTENT);
    _rowItems.clear();
    _rowIndexStale = true;
    resetColumnWidths();
    insertRows(_displayedRoot->childVector(), baseLevel, 0);
}

// Finds the row just after the parent's whole subtree by following last children down. With rows
// A, A1, A2, A2x, B at 0 to 4, appending to A goes through A2 to A2x at row 3 and gives 4, in
// front of B. Ask before the new child is attached: it would become the last child and has no row
// yet.
int KwHList2::appendPosition(KwHListItem* parent) const {
    if (parent->childCount() == 0)
        return parent == _displayedRoot ? 0 : requiredRow(parent, "cannot find closure\n") + 1;
    KwHListItem* last = parent;
    while (last->childCount() > 0)
        last = last->childAt(last->childCount() - 1);
    return requiredRow(last, "cannot find closure\n") + 1;
}

void KwHList2::appendItem(KwHListItem* parent, KwHListItem* item) {
    if (!parent)
        parent = _displayedRoot;
    // The position is taken before the item is attached and the level after it, because
    // appendPosition must not meet the new item and levelOf needs its parent link.
    const int position = _tree ? appendPosition(parent) : 0;
    parent->appendChild(item);
    if (_tree)
        insertRows({item}, levelOf(item), position);
}

// Adds the items in one insertRows call, so the index, the columns and the buttons are refreshed
// once instead of once per item as in addItems. One level serves for all, since they share a
// parent. An empty list changes nothing.
void KwHList2::appendItems(KwHListItem* parent, const KtList<KwHListItem*>& items) {
    if (!parent)
        parent = _displayedRoot;
    const int position = _tree ? appendPosition(parent) : 0;
    std::vector<KwHListItem*> tops;
    KtDLListReadCursor cursor(items);
    for (; !cursor.atEnd(); cursor.next()) {
        KwHListItem* item = *static_cast<KwHListItem* const*>(cursor.data());
        parent->appendChild(item);
        tops.push_back(item);
    }
    if (_tree && !tops.empty())
        insertRows(tops, levelOf(tops.front()), position);
}

void KwHList2::addItems(const KtList<KwHListItem*>& items) {
    KtDLListReadCursor cursor(items);
    for (; !cursor.atEnd(); cursor.next())
        addItem(*static_cast<KwHListItem* const*>(cursor.data()));
}

void KwHList2::addItems(const KtArray<KwHListItem*>& items) {
    for (int i = 0; i < items.count(); ++i)
        addItem(items[i]);
}

// An index below 0 or past the last child appends. Otherwise the new subtree takes over the row of
// the child it displaces, which moves down together with the rows after it.
void KwHList2::insertItem(KwHListItem* parent, int index, KwHListItem* item) {
    if (!parent)
        parent = _displayedRoot;
    if (index < 0 || index >= parent->childCount()) {
        appendItem(parent, item);
        return;
    }
    // Looked up before the insertion, since afterwards the child at this index is the new item,
    // which has no row.
    const int displaced = rowOf(parent->childAt(index));
    parent->insertChild(item, index);
    if (_tree)
        insertRows({item}, levelOf(item), displaced < 0 ? 0 : displaced);
}

// Detaches the item and deletes the rows of its whole subtree; the item objects stay alive. Since
// a subtree fills consecutive rows, the smallest and largest row found bound one block: rows 3, 4
// and 5 become a single deletion of 5 - 3 + 1 = 3 rows. A descendant without a row ends the
// program, so children must be added through the list once their parent is shown.
void KwHList2::removeChild(KwHListItem* parent, KwHListItem* item) {
    if (!parent || !item)
        return;
    parent->removeChild(item);
    if (!hasRow(item))
        return;
    std::vector<KwHListItem*> items;
    std::vector<int> levels;
    collect(item, 0, &items, &levels);
    int first = -1, last = -1;
    for (KwHListItem* each : items) {
        const int row = requiredRow(each, "HList getPosRange: unable to find closure\n");
        first = first < 0 ? row : std::min(first, row);
        last = std::max(last, row);
    }
    if (_tree)
        KxGridDeleteRows(_tree, KxCONTENT, first, last - first + 1);
    // Done even without a tree widget, so that removed items are not found by a later lookup.
    _rowItems.erase(_rowItems.begin() + first, _rowItems.begin() + last + 1);
    _rowIndexStale = true;
    refreshButtons();
}

void KwHList2::removeItems(const KtList<KwHListItem*>& items) {
    KtDLListReadCursor cursor(items);
    for (; !cursor.atEnd(); cursor.next())
        removeItem(*static_cast<KwHListItem* const*>(cursor.data()));
}

void KwHList2::removeItems(const KtArray<KwHListItem*>& items) {
    for (int i = 0; i < items.count(); ++i)
        removeItem(items[i]);
}

// Takes the first child each time, because the remaining ones move up after every removal.
void KwHList2::removeAllChildren(KwHListItem* parent) {
    while (parent && parent->childCount() > 0)
        removeChild(parent, parent->childAt(0));
}

// Call this after an item's text, pixmap, leaf or expansion state has changed. The item must have
// a row even if nothing turns out to be different.
void KwHList2::updateItem(KwHListItem* item) {
    const int row = requiredRow(item, "cannot find closure.\n");
    if (!_tree)
        return;
    KxGridRow rowPtr = KxGridGetRow(_tree, KxCONTENT, row);
    KxGridColumn columnPtr = KxGridGetColumn(_tree, KxCONTENT, 0);
    XmString string = nullptr;
    Boolean expands = False, expanded = False;
    Pixmap pixmap = 0;
    XtVaGetValues(_tree, KxNrowPtr, rowPtr, KxNcolumnPtr, columnPtr, KxNcellString, &string,
                  KxNrowExpands, &expands, KxNrowIsExpanded, &expanded, KxNcellPixmap, &pixmap,
                  nullptr);
    const std::string text = textOf(string);
    if (string)
        XmStringFree(string);
    const bool wantExpands = !item->isLeaf();
    // The cell is written only if something differs, which spares the redraw and the column
    // measurement. The expanded state counts only for items that can expand, so a leaf with a
    // stray expanded flag does not force a rewrite.
    if (text == item->text().charsOrEmpty() && bool(expands) == wantExpands &&
        (!wantExpands || bool(expanded) == item->isExpanded()) && pixmap == item->pixmap())
        return;
    KwXmStr newText(item->text().charsOrEmpty());
    XtVaSetValues(_tree, KxNrow, row, KxNcolumn, 0, KxNcellString, newText.xmString(),
                  KxNcellPixmap, item->pixmap(), KxNrowExpands, wantExpands ? True : False,
                  KxNrowIsExpanded, item->isExpanded() ? True : False, nullptr);
    growColumns(row, 1);
}

bool KwHList2::checkParentLinks() const {
    return KwHListParentLinksHold(_displayedRoot);
}

// ---- Expansion ----

void KwHList2::expandItem(KwHListItem* item) {
    // The row is looked up before the flag is tested, so an item unknown to the list ends the
    // program even when it is already expanded.
    const int row = requiredRow(item, "cannot find closure.\n");
    if (item->isExpanded())
        return;
    item->setExpanded(true);
    if (_tree)
        XtVaSetValues(_tree, KxNrow, row, KxNrowIsExpanded, True, nullptr);
}

void KwHList2::collapseItem(KwHListItem* item) {
    const int row = requiredRow(item, "cannot find closure.\n");
    if (!item->isExpanded())
        return;
    item->setExpanded(false);
    if (_tree)
        XtVaSetValues(_tree, KxNrow, row, KxNrowIsExpanded, False, nullptr);
}

// Sets the flags from the item downwards and collects the rows to be changed, parents before
// children. The first entry is therefore the row of the item first passed in, which expandAll uses
// for its closing resource call. The row numbers stay valid throughout, because expanding shows
// existing rows and adds none.
void KwHList2::flagExpanded(KwHListItem* item, std::vector<int>* rows) {
    if (item->isExpanded())
        return;
    rows->push_back(requiredRow(item, "cannot find closure.\n"));
    item->setExpanded(true);
    for (KwHListItem* child : item->childVector())
        flagExpanded(child, rows);
}

void KwHList2::expandAll(KwHListItem* item) {
    std::vector<int> rows;
    flagExpanded(item, &rows);
    if (!_tree || rows.empty())
        return;
    // The rows are set in the grid's model at once; one resource call on the first of them
    // then lets the grid update its view, size and drawing once instead of once per row.
    KxGridModel& model = *kxGridPart(_tree).model;
    KtMessageList msgs;
    for (size_t i = 1; i < rows.size(); ++i)
        model.setExpanded(rows[i], true, msgs);
    XtVaSetValues(_tree, KxNrow, rows.front(), KxNrowIsExpanded, True, nullptr);
}

void KwHList2::collapseAll(KwHListItem* item) {
    if (!item->isExpanded())
        return;
    collapseItem(item);
    for (KwHListItem* child : item->childVector())
        collapseAll(child);
}

// Handles expansion done by the user in the grid. A plain click affects one item, Control carries
// the change down through the subtrees, and Control with Mod1 runs the modified handler or,
// without one, changes just the direct children. The notification comes last, when those changes
// are done.
void KwHList2::_expandOrCollapse(Widget, XtPointer clientData, XtPointer callData) {
    KwHList2* self = static_cast<KwHList2*>(clientData);
    const KxGridCallbackStruct* cbs = static_cast<const KxGridCallbackStruct*>(callData);
    if (!cbs || (cbs->reason != KxCR_EXPAND_ROW && cbs->reason != KxCR_COLLAPSE_ROW))
        return;
    const bool expand = cbs->reason == KxCR_EXPAND_ROW;
    KwHListItem* item = self->itemAtRow(cbs->row);
    if (!item)
        fail(expand ? "HList expand: unable to find closure.\n"
                    : "HList collapse: unable to find closure.\n");
    // The tree has set the row already; the flag follows from the keyboard too, so that a
    // rebuild keeps what the user did.
    item->setExpanded(expand);
    // Only a mouse press carries modifiers that matter here; keyboard expansion or a call without
    // an event changes the one item.
    if (cbs->event && cbs->event->type == ButtonPress) {
        const unsigned int state = cbs->event->xbutton.state;
        if ((state & ControlMask) && (state & Mod1Mask)) {
            ItemCallback handler = expand ? self->modifiedExpand : self->modifiedCollapse;
            void* data = expand ? self->modifiedExpandData : self->modifiedCollapseData;
            if (handler) {
                handler(self, item, data);
            } else {
                for (KwHListItem* child : item->childVector())
                    expand ? self->expandItem(child) : self->collapseItem(child);
            }
        } else if (state & ControlMask) {
            // Starts at the children because the item's own flag was set above: expandAll and
            // collapseAll return at once for an item that is already in the wanted state.
            for (KwHListItem* child : item->childVector())
                expand ? self->expandAll(child) : self->collapseAll(child);
        }
    }
    ItemCallback notification = expand ? self->expandNotification : self->collapseNotification;
    if (notification)
        notification(self, item,
                     expand ? self->expandNotificationData : self->collapseNotificationData);
}

// ---- Selection ----

void KwHList2::selectRow(int row, bool notify) {
    _treeReported = false;
    KxGridSelectRow(_tree, row, notify ? True : False);
    if (notify && !_treeReported)
        selectionChangedHandling();
    _treeReported = false;
    KxGridSetFocus(_tree, row, 0);
}

bool KwHList2::selectItem(KwHListItem* item, bool notify) {
    const int row = requiredRow(item, "cannot find closure.\n");
    if (_tree)
        selectRow(row, notify);
    refreshSelectionPath();
    return true;
}

// Items without a row are skipped and make the result false, while the others are still selected.
// With notify each item is reported separately.
bool KwHList2::selectItems(const KtArray<KwHListItem*>& items, bool notify) {
    bool all = true;
    for (int i = 0; i < items.count(); ++i) {
        const int row = rowOf(items[i]);
        if (row < 0)
            all = false;
        else if (_tree)
            selectRow(row, notify);
    }
    refreshSelectionPath();
    return all;
}

bool KwHList2::selectItems(const KtList<KwHListItem*>& items, bool notify) {
    KtArray<KwHListItem*> array;
    array.resize(items.count());
    int i = 0;
    KtDLListReadCursor cursor(items);
    for (; !cursor.atEnd(); cursor.next(), ++i)
        array[i] = *static_cast<KwHListItem* const*>(cursor.data());
    return selectItems(array, notify);
}

// Passes the notify flag to the grid and, unlike selectRow, does not call the handling itself when
// the grid reports nothing.
void KwHList2::deselectItem(KwHListItem* item, bool notify) {
    const int row = requiredRow(item, "cannot find closure.\n");
    if (!_tree)
        return;
    KxGridDeselectRow(_tree, row, notify ? True : False);
    KxGridSetFocus(_tree, row, 0);
    refreshSelectionPath();
}

// Items without a row are ignored. The rows are gathered first so that the last one is known: only
// its deselection notifies, so observers hear of the change when it is complete.
void KwHList2::deselectItems(const KtArray<KwHListItem*>& items, bool notify) {
    if (!_tree)
        return;
    std::vector<int> rows;
    for (int i = 0; i < items.count(); ++i) {
        const int row = rowOf(items[i]);
        if (row >= 0)
            rows.push_back(row);
    }
    for (size_t i = 0; i < rows.size(); ++i)
        KxGridDeselectRow(_tree, rows[i], (notify && i + 1 == rows.size()) ? True : False);
    if (!rows.empty())
        KxGridSetFocus(_tree, rows.back(), 0);
    refreshSelectionPath();
}

void KwHList2::deselectAll(bool notify) {
    if (_tree)
        KxGridDeselectAllRows(_tree, notify ? True : False);
    refreshSelectionPath();
}

int KwHList2::selectedRowCount() {
    return _tree ? KxGridGetSelectedRowCount(_tree) : 0;
}

// The array is sized from the count the grid gives just before. An empty list is returned without
// a selection, without a tree, or when the grid call fails.
KtDArray<int> KwHList2::selectedRows() {
    KtDArray<int> out;
    const int count = selectedRowCount();
    if (count <= 0)
        return out;
    std::vector<int> rows(static_cast<size_t>(count));
    if (KxGridGetSelectedRows(_tree, rows.data(), count) != 0)
        return out;
    for (int r : rows)
        out.append(r);
    return out;
}

int KwHList2::firstSelectedRow() {
    KtDArray<int> rows = selectedRows();
    return rows.count() > 0 ? rows[0] : -1;
}

// Needs a selection and ends the program without one, so check hasSelection first. With several
// selected rows it gives the first one the grid lists.
KwHListItem* KwHList2::selectedItem() {
    KwHListItem* item = itemAtRow(firstSelectedRow());
    if (!item)
        fail("HList selectedItem: unable to find closure.\n");
    return item;
}

KtArray<KwHListItem*> KwHList2::selectedItems() {
    KtDArray<int> rows = selectedRows();
    KtArray<KwHListItem*> out;
    out.resize(rows.count());
    for (int i = 0; i < rows.count(); ++i)
        out[i] = itemAtRow(rows[i]);
    return out;
}

bool KwHList2::isItemSelected(KwHListItem* item) {
    const int row = requiredRow(item, "cannot find closure.\n");
    return _tree && KxGridRowIsSelected(_tree, row);
}

// Accepts any number and answers null outside the rows. Callers rely on this to pass on the -1 of
// firstSelectedRow unchecked.
KwHListItem* KwHList2::itemAtRow(int row) const {
    return row >= 0 && row < int(_rowItems.size()) ? _rowItems[size_t(row)] : nullptr;
}

// Takes coordinates in the tree's window. Headings and places without a content row give null.
KwHListItem* KwHList2::itemAt(int x, int y) {
    if (!_tree)
        return nullptr;
    unsigned char rowType = 0, columnType = 0;
    int row = -1, column = -1;
    if (KxGridXYToRowColumn(_tree, x, y, &rowType, &row, &columnType, &column) != 0 ||
        rowType != KxCONTENT)
        return nullptr;
    return itemAtRow(row);
}

int KwHList2::rowCount() {
    return _tree ? KxGridGetRowCount(_tree) : 0;
}

int KwHList2::visibleRowCount() {
    if (!_tree)
        return visibleRows;
    int count = 0;
    XtVaGetValues(_tree, KxNvisibleRows, &count, nullptr);
    return count;
}

// The common end of a selection change, reached from the grid's callback or, when that did not
// come, from the calling method. The controls are brought up to date before the user's callback
// runs, so it finds them matching the new selection.
void KwHList2::selectionChangedHandling() {
    refreshButtons();
    // The arrows follow the selection too, so that they cannot be pressed without one.
    refreshMoveControl();
    if (selectionChanged)
        selectionChanged(this, selectionChangedData);
}

// Marks that a row was really selected or deselected. _rowSelectionChanged acts only with this
// mark and clears it when done, so a report without such a change is ignored.
void KwHList2::_selectOrDeselect(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwHList2*>(clientData)->_selectionPending = true;
}

void KwHList2::_rowSelectionChanged(Widget, XtPointer clientData, XtPointer) {
    KwHList2* self = static_cast<KwHList2*>(clientData);
    if (!self->_selectionPending)
        return;
    self->_treeReported = true;
    self->refreshSelectionPath();
    self->selectionChangedHandling();
    self->_selectionPending = false;
}

void KwHList2::_reselected(Widget, XtPointer clientData, XtPointer callData) {
    KwHList2* self = static_cast<KwHList2*>(clientData);
    if (self->reselect)
        self->reselect(self, self->reselectData, callData);
}

void KwHList2::_activated(Widget, XtPointer clientData, XtPointer) {
    KwHList2* self = static_cast<KwHList2*>(clientData);
    // The default buttons are pressed first.
    KtDLListReadCursor cursor(self->_buttons);
    for (; !cursor.atEnd(); cursor.next()) {
        KwHList2Button* button = *static_cast<KwHList2Button* const*>(cursor.data());
        if (button && button->defaultButton && button->widget && XtIsSensitive(button->widget) &&
            button->activate)
            button->activate(self, button->userData);
    }
    // Checked after the buttons have run, so a selection changed by one of them is the one that
    // counts. The callback needs exactly one selected row, and its item must be a leaf.
    if (!self->leafActivate || self->selectedRowCount() != 1)
        return;
    KwHListItem* item = self->itemAtRow(self->firstSelectedRow());
    if (item && item->isLeaf())
        self->leafActivate(self, self->leafActivateData);
}

// ---- Scrolling ----

bool KwHList2::rowIsVisible(KwHListItem* item) {
    const int row = requiredRow(item, "cannot find closure.\n");
    return _tree && KxGridRowIsVisible(_tree, row);
}

// Expands the collapsed ancestors from the nearest one upwards, stopping below the displayed root,
// which has no row to expand. The item's own state is not touched.
void KwHList2::revealItem(KwHListItem* item) {
    if (rowIsVisible(item))
        return;
    for (KwHListItem* p = item->parent(); p && p != _displayedRoot; p = p->parent())
        if (!p->isExpanded())
            expandItem(p);
}

void KwHList2::revealSelectedItem() {
    if (hasSelection())
        revealItem(selectedItem());
}

// Brings the item's row to the top of the view, shifted by the offset: row 10 with an offset of -2
// scrolls to row 8 and leaves two rows above the item. Its ancestors are expanded first, since a
// hidden row could not be scrolled to. The keyboard focus follows.
void KwHList2::scrollToItem(KwHListItem* item, int offset) {
    const int row = requiredRow(item, "cannot find closure.\n");
    revealItem(item);
    if (!_tree)
        return;
    XtVaSetValues(_tree, KxNscrollRow, row + offset, nullptr);
    KxGridSetFocus(_tree, row, 0);
}

void KwHList2::scrollToRow(int row) {
    KwHListItem* item = itemAtRow(row);
    if (!item)
        fail("cannot find item for position.\n");
    scrollToItem(item, 0);
}

int KwHList2::topRow() {
    int row = 0;
    if (_tree)
        XtVaGetValues(_tree, KxNscrollRow, &row, nullptr);
    return row;
}

KwHListItem* KwHList2::topItem() {
    return itemAtRow(topRow());
}

// ---- Pattern selection and the selection path ----

void KwHList2::findItems(const KtStr& pattern, KtList<KwHListItem*>* found, bool isGlob) {
    // Pattern and texts are both turned to upper case, which makes the search ignore case: "ab*"
    // as a glob finds "Abc". The search walks the items and not the visible rows, so matches in
    // collapsed branches are found as well. An invalid pattern leaves the result list untouched.
    KtStr upper = pattern;
    upper.toUpper();
    if (!_matcher.setPattern(upper.charsOrEmpty(), isGlob, false))
        return;
    std::vector<KwHListItem*> items;
    std::vector<int> levels;
    for (KwHListItem* top : _displayedRoot->childVector())
        collect(top, 0, &items, &levels);
    for (KwHListItem* item : items) {
        KtStr text = item->text();
        text.toUpper();
        if (_matcher.matches(text.charsOrEmpty()))
            found->append(item);
    }
}

void KwHList2::deselectAllNotifying() {
    // One notification: the list's own handling only when the tree reported none.
    _treeReported = false;
    deselectAll(true);
    if (!_treeReported)
        selectionChangedHandling();
    _treeReported = false;
}

bool KwHList2::setPattern(const KtStr& pattern, bool isGlob) {
    return _matcher.setPattern(pattern.charsOrEmpty(), isGlob, false);
}

// Adapter for the pattern dialog, which hands back the list that createTitleButtons stored as its
// user data.
int KwHList2::selectByPattern(KwPatternDialog* dialog, void* list) {
    static_cast<KwHList2*>(list)->selectByPattern(dialog->pattern(), dialog->dialogWidget());
    return 1;
}

// The pattern is tried first so that an invalid one is reported instead of looking like a search
// without matches; findItems then sets it again in upper case. Without a match the bell rings, and
// the selection is dropped unless the policy is single.
void KwHList2::selectByPattern(const KtStr& pattern, Widget messageParent) {
    if (!setPattern(pattern, true)) {
        KwReportError(messageParent ? messageParent : _form, "Invalid pattern.");
        return;
    }
    KtList<KwHListItem*> found;
    findItems(pattern, &found, true);
    std::vector<KwHListItem*> matches;
    KtDLListReadCursor cursor(found);
    for (; !cursor.atEnd(); cursor.next())
        matches.push_back(*static_cast<KwHListItem* const*>(cursor.data()));
    if (matches.empty()) {
        if (hasSelection() && selectionPolicy != 0)
            deselectAllNotifying();
        if (_tree)
            XBell(XtDisplay(_tree), 100);
        return;
    }
    if (selectionPolicy == 2) {
        if (hasSelection())
            deselectAll(true);
        for (KwHListItem* item : matches)
            selectItem(item, true);
        revealSelectedItem();
        scrollToItem(matches.front(), 0);
        return;
    }
    KwHListItem* target = matches.front();
    if (hasSelection()) {
        // Repeating the same search steps through the matches. With matches at rows 3, 7 and 12, a
        // selection at 3 moves to 7. At 12 the loop finds nothing further and the target stays the
        // first match, so the search wraps to row 3; the same happens if the selected row is no
        // match.
        KwHListItem* current = itemAtRow(firstSelectedRow());
        for (size_t i = 0; i + 1 < matches.size(); ++i)
            if (matches[i] == current) {
                target = matches[i + 1];
                break;
            }
    }
    selectItem(target, true);
    revealSelectedItem();
    scrollToItem(target, 0);
}

// Restores the normal background of the highlighted items below the given one and clears their
// flags. An item without a row is passed over and keeps its flag, since there is no cell to
// repaint.
void KwHList2::clearSelectionPath(KwHListItem* item) {
    if (!selectionPathWanted || !_tree || !item)
        return;
    std::vector<KwHListItem*> items;
    std::vector<int> levels;
    for (KwHListItem* top : item->childVector())
        collect(top, 0, &items, &levels);
    for (KwHListItem* each : items) {
        if (!each->isPathHighlighted())
            continue;
        const int row = rowOf(each);
        if (row < 0)
            continue;
        XtVaSetValues(_tree, KxNrow, row, KxNcolumn, 0, KxNcellBackground, _normalBackground,
                      nullptr);
        each->setPathHighlighted(false);
    }
}

// Shades the selected items and all their ancestors below the displayed root. The old path is
// cleared first, because the walk below skips items whose flag is still set.
void KwHList2::refreshSelectionPath() {
    if (!selectionPathWanted || !_tree)
        return;
    clearSelectionPath(_displayedRoot);
    const Pixel pathColour = KwStringToPixel(_form, "dark gray");
    KtDArray<int> rows = selectedRows();
    for (int i = 0; i < rows.count(); ++i) {
        for (KwHListItem* item = itemAtRow(rows[i]); item && item != _displayedRoot;
             item = item->parent()) {
            // The flag lets branches share ancestors: with two selected children of one parent,
            // the parent is painted for the first and skipped for the second. Skipping goes on
            // with the next ancestor and does not end the walk.
            const int row = rowOf(item);
            if (item->isPathHighlighted() || row < 0)
                continue;
            XtVaSetValues(_tree, KxNrow, row, KxNcolumn, 0, KxNcellBackground, pathColour, nullptr);
            item->setPathHighlighted(true);
        }
    }
}

// ---- Title buttons and button rows ----

void KwHList2::createTitleButtons(Widget titleForm) {
    KwArgList formArgs;
    formArgs.attachForm("RTB");
    _titleButtonForm = XmCreateForm(titleForm, const_cast<char*>("selUnselForm"), formArgs.args(),
                                    Cardinal(formArgs.count()));
    Widget previous = nullptr;
    if (unselectButtonWanted) {
        Widget button = KwCreateTitleButton(_titleButtonForm, &previous, "U", "unselectBtn");
        XtAddCallback(button, XmNactivateCallback, _unselectPressed, this);
    }
    if (patternButtonWanted) {
        Widget button = KwCreateTitleButton(_titleButtonForm, &previous, "S", "patternBtn");
        XtAddCallback(button, XmNactivateCallback, _patternPressed, this);
        // selectByPattern casts this pointer back to the list, so it must be the KwHList2 itself.
        _patternDialog.setUserData(this);
        _patternDialog.applyCallback = selectByPattern;
        _patternDialog.setModality(0);
        _patternDialog.create(_titleButtonForm, "patternDialog");
    }
    XtManageChild(_titleButtonForm);
}

void KwHList2::_unselectPressed(Widget, XtPointer clientData, XtPointer) {
    KwHList2* self = static_cast<KwHList2*>(clientData);
    if (self->hasSelection())
        self->deselectAllNotifying();
}

void KwHList2::_patternPressed(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwHList2*>(clientData)->_patternDialog.show();
}

// The widget may outlive the button object, so its callbacks must not keep the object's address.
// If the widget went first, _destroyed has cleared the pointer and nothing is left to remove.
KwHList2Button::~KwHList2Button() {
    if (widget) {
        XtRemoveCallback(widget, XmNdestroyCallback, _destroyed, this);
        XtRemoveCallback(widget, XmNactivateCallback, _activated, this);
    }
}

void KwHList2Button::create(Widget form, const char* name, Widget above, int marginWidth,
                            int marginHeight, int topOffset) {
    widget =
        KwCreateRowButton(form, name, label, above, marginWidth, marginHeight, topOffset, spacer);
    XtAddCallback(widget, XmNdestroyCallback, _destroyed, this);
    XtAddCallback(widget, XmNactivateCallback, _activated, this);
}

void KwHList2Button::_activated(Widget, XtPointer clientData, XtPointer) {
    KwHList2Button* self = static_cast<KwHList2Button*>(clientData);
    if (self->activate)
        self->activate(self->owner, self->userData);
}

// The widget is gone but the object stays in the owner's button list. With the widget pointer
// cleared, refreshButtons and the default button handling pass over it, and the destructor does
// not touch the dead widget.
void KwHList2Button::_destroyed(Widget, XtPointer clientData, XtPointer) {
    KwHList2Button* self = static_cast<KwHList2Button*>(clientData);
    self->owner = nullptr;
    self->widget = nullptr;
    self->label = KtStr();
    self->activate = nullptr;
    self->sensitivityTest = nullptr;
    self->userData = nullptr;
    self->defaultButton = false;
}

KwHList2Button* KwHList2::addButton(const KtStr& label, KwHList2Button::Activate activate,
                                    void* userData, int kind, bool isDefault) {
    KwHList2Button* button =
        new KwHList2Button(this, label, activate, nullptr, userData, kind, isDefault);
    _buttons.append(button);
    return button;
}

// The button's sensitivity comes from the test, which refreshButtons runs after row and selection
// changes, so the test should be cheap. A null test leaves the button insensitive.
KwHList2Button* KwHList2::addRuleButton(const KtStr& label, KwHList2Button::Activate activate,
                                        KwHList2Button::SensitivityTest test, void* userData,
                                        bool isDefault) {
    KwHList2Button* button = new KwHList2Button(this, label, activate, test, userData,
                                                KwHList2Button::tested, isDefault);
    _buttons.append(button);
    return button;
}

// A spacer takes a place in the row like a button but has no action. Its kind keeps refreshButtons
// from ever changing it.
void KwHList2::addSpacer() {
    KwHList2Button* button =
        addButton(KtStr("X"), nullptr, nullptr, KwHList2Button::alwaysSensitive, false);
    button->spacer = true;
}

// Remembers how many entries precede the break. After two buttons it stores 2, and createButtonRow
// starts the new row at the entry with index 2, the third one.
void KwHList2::newButtonRow() {
    _rowBreaks.append(_buttons.count());
}

void KwHList2::setMoveButtons(const KtStr& label, MoveCallback afterMoveCallback,
                              void* afterMoveData, MayMoveTest mayMoveTest, void* mayMoveData,
                              MoveStateQuery moveStateQuery, void* moveStateData,
                              MoveCallback moveAction, void* moveActionData) {
    _move.setMoveSettings(label, afterMoveCallback, afterMoveData, mayMoveTest, mayMoveData,
                          moveStateQuery, moveStateData, moveAction, moveActionData);
    // The null entry holds the control's place among the buttons, so the order of the calls
    // decides where the arrows appear. It counts as an entry for newButtonRow too.
    _buttons.append(nullptr);
}

void KwHList2::createButtonRow(Widget inner) {
    KwArgList rowArgs;
    rowArgs.add(XmNresizePolicy, XmRESIZE_NONE);
    rowArgs.attachForm("LRB");
    _buttonForm = XmCreateForm(inner, const_cast<char*>("btnForm"), rowArgs.args(),
                               Cardinal(rowArgs.count()));
    int i = 0, nextBreak = 0;
    Widget above = nullptr, last = nullptr;
    KtDLListReadCursor cursor(_buttons);
    for (; !cursor.atEnd(); cursor.next(), ++i) {
        // A new row hangs below the last widget of the row before it, and a new layout group
        // begins so that its buttons are aligned among themselves.
        if (nextBreak < _rowBreaks.count() && _rowBreaks[nextBreak] == i) {
            _buttonLayout.startGroup();
            ++nextBreak;
            above = last;
        }
        KwHList2Button* button = *static_cast<KwHList2Button* const*>(cursor.data());
        if (!button) {
            buildMoveControl(above);
            last = _moveControl.form();
            continue;
        }
        KtStr name;
        name.format("button%d", i);
        button->create(_buttonForm, name.chars(), above, buttonMarginWidth, buttonMarginHeight,
                       buttonTopOffset);
        XtManageChild(button->widget);
        _buttonLayout.add(button->widget);
        last = button->widget;
    }
    // Without any entry there is no place reserved in the list, so the loop above built nothing;
    // the control then forms the row alone.
    if (_buttons.count() == 0 && _move.moveControlWanted)
        buildMoveControl(nullptr);
    // Aligning needs the complete set of widgets, so it follows the loop.
    _buttonLayout.align();
    XtManageChild(_buttonForm);
}

void KwHList2::buildMoveControl(Widget above) {
    _moveControl.createInRow(_buttonForm, above, buttonTopOffset, _move.moveLabel, _moveUp,
                             _moveDown, this);
    _buttonLayout.add(_moveControl.form());
}

// Recomputes sensitivity from the current selection and the buttons' own tests. A widget is set
// and redrawn only if its state differs, which avoids flicker, as this runs after each insertion
// or removal of rows. The move control's null entry is skipped; refreshMoveControl looks after it.
void KwHList2::refreshButtons() {
    KtDLListReadCursor cursor(_buttons);
    for (; !cursor.atEnd(); cursor.next()) {
        KwHList2Button* button = *static_cast<KwHList2Button* const*>(cursor.data());
        if (!button || !button->widget || button->kind == KwHList2Button::alwaysSensitive)
            continue;
        const bool sensitive =
            button->kind == KwHList2Button::needsSelection
                ? hasSelection()
                : button->sensitivityTest && button->sensitivityTest(this, button->userData);
        if (bool(XtIsSensitive(button->widget)) == sensitive)
            continue;
        XtSetSensitive(button->widget, sensitive ? True : False);
        KwRedrawWidget(button->widget);
    }
}

// A state query, if set, decides alone how the arrows look; otherwise they follow whether anything
// is selected. Nothing happens before the control has been built.
void KwHList2::refreshMoveControl() {
    if (!_moveControl.form())
        return;
    if (_move.moveState)
        _moveControl.showMoveState(_move.moveState(this, _move.moveStateUserData));
    else
        _moveControl.showSelectionState(hasSelection());
}

void KwHList2::_moveUp(void* clientData, XtPointer) {
    static_cast<KwHList2*>(clientData)->moveSelectedItem(0);
}

void KwHList2::_moveDown(void* clientData, XtPointer) {
    static_cast<KwHList2*>(clientData)->moveSelectedItem(1);
}

// Moves the first selected item one place among its siblings, up for direction 0 and down
// otherwise. At either end nothing happens. mayMove can refuse, and a move callback replaces the
// built-in exchange entirely, so it has to update the list itself.
void KwHList2::moveSelectedItem(int direction) {
    // Without a selected row there is nothing to move.
    if (!hasSelection()) {
        refreshMoveControl();
        return;
    }
    KwHListItem* item = selectedItem();
    KwHListItem* parent = item->parent();
    const int index = item->indexInParent();
    const int other = direction == 0 ? index - 1 : index + 1;
    if (!parent || other < 0 || other >= parent->childCount())
        return;
    if (_move.mayMove && !_move.mayMove(this, _move.mayMoveUserData, direction)) {
        refreshMoveControl();
        return;
    }
    if (_move.move) {
        _move.move(this, _move.moveUserData, direction);
    } else {
        // The selection is saved as items, because the rows are deleted and made anew. Moving b
        // down in a, b, c gives low 1 and high 2: both are removed, c goes in at 1 and b at 2, for
        // a, c, b. Inserting the lower place first matters, since the higher index is only reached
        // once that child is back. Reselecting stays silent.
        KtArray<KwHListItem*> selected = selectedItems();
        const int low = std::min(index, other), high = std::max(index, other);
        KwHListItem* lowItem = parent->childAt(low);
        KwHListItem* highItem = parent->childAt(high);
        removeChild(parent, lowItem);
        removeChild(parent, highItem);
        insertItem(parent, low, highItem);
        insertItem(parent, high, lowItem);
        selectItems(selected, false);
    }
    if (_move.afterMove)
        _move.afterMove(this, _move.afterMoveUserData, direction);
    refreshMoveControl();
}

// ---- Dragging and drop feedback ----

void KwHList2::_dragEvent(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    // Follows a drag with the second mouse button through press, motion and release. The press
    // fixes the dragged item, motion shows where it would go, and the release calls the drop
    // callback if the place is accepted.
    KwHList2* self = static_cast<KwHList2*>(clientData);
    if (!self->_tree)
        return;
    switch (event->type) {
    case ButtonPress: {
        const XButtonEvent& press = event->xbutton;
        // With Shift, Control or Mod1 held no drag begins.
        if (press.button != Button2 || (press.state & (ShiftMask | ControlMask | Mod1Mask)))
            return;
        self->_dragState = 2;
        KwHListItem* item = self->itemAt(press.x, press.y);
        if (!item)
            return;
        XmProcessTraversal(self->_tree, XmTRAVERSE_CURRENT);
        if (!self->isItemSelected(item))
            self->selectItem(item, true);
        self->_dragItem = item;
        // A refused start leaves no drag item. dropTarget then answers false, so the following
        // motion and release have no effect.
        if (self->dragStart && !self->dragStart(self, item, self->dragStartData))
            self->_dragItem = nullptr;
        break;
    }
    case MotionNotify:
        if (self->_dragState == 2 && (event->xmotion.state & Button2Mask))
            self->dropTargetAt(event->xmotion.x, event->xmotion.y);
        break;
    case ButtonRelease: {
        const XButtonEvent& release = event->xbutton;
        if (release.button != Button2)
            return;
        KwHListItem* parent = nullptr;
        int index = 0;
        // The target is computed afresh at the release point and not taken from the last motion,
        // which may have been elsewhere. The drop callback runs before endDrag clears the dragged
        // item.
        if (self->dropTarget(release.x, release.y, &parent, &index) && self->drop)
            self->drop(self, self->_dragItem, parent, index, self->dropData);
        self->endDrag();
        break;
    }
    default:
        break; // leaving the window changes nothing
    }
}

// Also withdraws the wanted feedback: the release has just asked for it again through dropTarget,
// and a work procedure still pending would otherwise draw it after the drag.
void KwHList2::endDrag() {
    eraseFeedback();
    _wantedKind = noFeedback;
    _wantedRow = -1;
    _dragItem = nullptr;
    _dragState = -1;
}

// Motion needs only the feedback that dropTarget requests; the place itself is discarded.
void KwHList2::dropTargetAt(int x, int y) {
    KwHListItem* parent = nullptr;
    int index = 0;
    dropTarget(x, y, &parent, &index);
}

bool KwHList2::permitsDrop(KwHListItem* parent, int index) {
    return !dropPermission || dropPermission(this, _dragItem, parent, index, dropPermissionData);
}

// Turns "behind this item" into a parent and a child index. An expanded item with children is
// refused, because the line under its row lies above its first child and not behind its subtree.
bool KwHList2::acceptsDropAfter(KwHListItem* item, KwHListItem** parent, int* index) {
    if (!item->isLeaf() && item->isExpanded() && item->childCount() > 0)
        return false;
    *parent = item->parent();
    *index = item->indexInParent() + 1;
    return permitsDrop(*parent, *index);
}

// Works out the parent and index for a drop at the point and requests the matching feedback. The
// old feedback is erased first, so a refused place shows none. The outputs mean something only if
// the result is true, since a refused permission can leave them filled.
bool KwHList2::dropTarget(int x, int y, KwHListItem** parent, int* index) {
    eraseFeedback();
    _wantedKind = noFeedback;
    _wantedRow = -1;
    if (!_dragItem || !_tree)
        return false;
    unsigned char rowType = 0, columnType = 0;
    int row = -1, column = -1;
    if (KxGridXYToRowColumn(_tree, x, y, &rowType, &row, &columnType, &column) != 0 ||
        rowType != KxCONTENT)
        return false;
    KwHListItem* item = itemAtRow(row);
    XRectangle rect;
    if (!item || KxGridRowColumnToXY(_tree, KxCONTENT, row, KxCONTENT, 0, True, &rect) != 0)
        return false;
    const int y0 = rect.y, h = rect.height;
    int kind = noFeedback;
    // The row is split into three zones. For a row at y 100 with height 20, 100 and 101 mean
    // before, 118 to 120 after, and 102 to 117 into the item.
    if (y >= y0 && y <= y0 + 1) {
        if (row < 2)
            return false;
        const int at = item->indexInParent();
        if (at <= 0)
            return false;
        // The top edge counts as behind the row shown just above, so the walk goes down the last
        // visible children of the previous sibling. With A expanded over leaves A1 and A2 and
        // followed by B, the top edge of B leads to A2 and gives parent A, index 2.
        KwHListItem* r = item->parent()->childAt(at - 1);
        while (!r->isLeaf() && r->isExpanded() && r->childCount() > 0)
            r = r->childAt(r->childCount() - 1);
        if (!acceptsDropAfter(r, parent, index))
            return false;
        kind = dropBefore;
    } else if (y >= y0 + h - 2 && y <= y0 + h) {
        if (!acceptsDropAfter(item, parent, index))
            return false;
        kind = dropAfter;
    } else {
        // The middle of a row makes the dragged item the first child, so a leaf cannot take it.
        if (item->isLeaf())
            return false;
        *parent = item;
        *index = 0;
        if (!permitsDrop(item, 0))
            return false;
        kind = dropInto;
    }
    wantFeedback(kind, row);
    return true;
}

// Only notes the latest wish and queues at most one work procedure. Xt runs it when no events are
// waiting, so a fast run of motion events costs one drawing at the last place.
void KwHList2::wantFeedback(int kind, int row) {
    _wantedKind = kind;
    _wantedRow = row;
    if (!_pendingWork && _tree)
        _pendingWork = XtAppAddWorkProc(XtWidgetToApplicationContext(_tree), _feedbackWork, this);
}

// Drawing in XOR a second time at the same place removes the lines, so the kind and row must be
// those that were really drawn. Forgetting them afterwards keeps a second call from drawing them
// again.
void KwHList2::eraseFeedback() {
    drawFeedback(_drawnKind, _drawnRow);
    _drawnKind = noFeedback;
    _drawnRow = -1;
}

// Draws or erases, depending on what is on the window already. It does nothing before the tree has
// a window or for a row the grid cannot place.
void KwHList2::drawFeedback(int kind, int row) {
    if (kind == noFeedback || !_tree || !XtWindow(_tree) || !_feedbackGC)
        return;
    XRectangle rect;
    if (KxGridRowColumnToXY(_tree, KxCONTENT, row, KxCONTENT, 0, True, &rect) != 0)
        return;
    Dimension shadow = 0, width = 0;
    XtVaGetValues(_tree, XmNshadowThickness, &shadow, XmNwidth, &width, nullptr);
    const int st = shadow, w = width, y0 = rect.y, h = rect.height;
    Window window = XtWindow(_tree);
    if (kind == dropInto) {
        // The sizes are held at 0 or more before the conversion, because a negative value would
        // become a huge unsigned one in a very narrow window.
        XDrawRectangle(_display, window, _feedbackGC, st + 1, y0,
                       unsigned(std::max(w - 3 * st - 1, 0)), unsigned(std::max(h - 1, 0)));
        return;
    }
    // The insertion mark is a line along the row's edge with an upright bar at each end. With
    // width 200, shadow 2 and a row at y 40 of height 20, right is 195; the line lies at 40 for
    // before or 60 for after, and the bars reach 10 pixels above and below it.
    const int y = kind == dropBefore ? y0 : y0 + h;
    const int right = w - 2 * st - 1;
    XDrawLine(_display, window, _feedbackGC, st + 2, y, right, y);
    XDrawLine(_display, window, _feedbackGC, st + 1, y - h / 2, st + 1, y + h / 2);
    XDrawLine(_display, window, _feedbackGC, right, y - h / 2, right, y + h / 2);
}

// Draws the old feedback again to erase it, then the wanted one, and does nothing if they agree.
// Returning True makes Xt drop the procedure, so _pendingWork is cleared first to let wantFeedback
// queue the next one.
Boolean KwHList2::_feedbackWork(XtPointer clientData) {
    KwHList2* self = static_cast<KwHList2*>(clientData);
    self->_pendingWork = 0;
    if (self->_wantedKind != self->_drawnKind || self->_wantedRow != self->_drawnRow) {
        self->drawFeedback(self->_drawnKind, self->_drawnRow);
        self->drawFeedback(self->_wantedKind, self->_wantedRow);
        self->_drawnKind = self->_wantedKind;
        self->_drawnRow = self->_wantedRow;
    }
    return True;
}
