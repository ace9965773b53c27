/*
 * Runs the two list widgets of the editor, a flat table and an expandable tree, whose rows are
 * objects built from the model by _buildItems(). A rebuild follows one cycle in both: save the
 * selection, build the new rows while the old ones still exist, delete the old, clear the menu
 * records' current rows, install the new rows, then bring back scroll position and selection. The
 * lists own their rows and delete them. Mouse presses and activations arrive through static Xt
 * callbacks, which find the list in their client data and pass the request on to a row.
 */
#include "editor/motif/MotifProbSpecLists.h"

#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include "editor/motif/MotifBodyItems.h"
#include "scene/KagBody.h"
#include "widgets/KwIconPixmaps.h"
#include "widgets/grid/KxGrid.h"

namespace {

// The two row icons exist from program start-up on; their pixmaps are made on first use.
const bool rowIconsReady = (MotifBoxIcon(), MotifNothingIcon(), true);

// Pairs rows by position, not by identity, and stops at the shorter list: with 5 old and 3 new
// rows only the first 3 are compared. A collapsed old row ends the descent, so expanded rows
// hidden beneath it are not carried over.
void copyExpansionOf(const std::vector<KwHListItem*>& oldRows,
                     const std::vector<KwHListItem*>& newRows) {
    for (size_t i = 0; i < oldRows.size() && i < newRows.size(); ++i) {
        KwHListItem* before = oldRows[i];
        if (before->isLeaf() || !before->isExpanded())
            continue;
        newRows[i]->setExpanded(true);
        copyExpansionOf(before->childVector(), newRows[i]->childVector());
    }
}

} // namespace

// ---- The table list ----

MotifProbSpecHList::MotifProbSpecHList() : _model(nullptr) {
    (void)rowIconsReady;
    _table.visibleRows = 30;
}

MotifProbSpecHList::~MotifProbSpecHList() {
    // Xt finds a handler by procedure and client data together, so this pair must match the one
    // registered in create(). Without a form nothing was registered.
    if (_table.form())
        XtRemoveEventHandler(_table.grid(), ButtonPressMask, False, _pressed, this);
    for (void* closure : _table.allClosures())
        delete static_cast<MotifProbSpecItem*>(closure);
}

void MotifProbSpecHList::_deleteRows() {
    // The closures are the only way to reach the rows, so they are collected before the table is
    // emptied. The rows are deleted last, when the table no longer lists them.
    std::vector<void*> old = _table.allClosures();
    _table.removeAllRows();
    for (void* closure : old)
        delete static_cast<MotifProbSpecItem*>(closure);
}

// Leaves the list empty; rows of the new model appear with the next rebuild().
void MotifProbSpecHList::setModel(ProbSpecModel* model) {
    _deleteRows();
    _forgetCurrentRows();
    _model = model;
}

void MotifProbSpecHList::clear() {
    _deleteRows();
    _forgetCurrentRows();
}

void MotifProbSpecHList::rebuild() {
    // Scroll position and selection are read first, because replacing the rows below loses them.
    const int firstVisible = _table.topRow();
    const int visible = _table.visibleRowCount();
    const int selectedCount = _table.selectedRowCount();

    KtUniquePtr<SavedSelection> saved;
    _saveSelection(saved);
    int firstSelected = -1;
    if (selectedCount > 0) {
        std::vector<int> rows = _table.selectedRows();
        if (!rows.empty())
            firstSelected = rows.front();
    }

    // Runs before _deleteRows(), so the builder can still consult the rows on display.
    KtList<MotifProbSpecItem*> items = _buildItems();

    _deleteRows();
    // The menu records may still point at a row just deleted; a command run now would use it.
    _forgetCurrentRows();
    // All rows in one batch: the grid lays them out once.
    std::vector<KuTableRow> rows;
    rows.reserve(size_t(items.count()));
    for (MotifProbSpecItem* item : MotifListElements(items)) {
        KuTableRow row;
        // The closure is stored from a MotifProbSpecItem pointer, so each cast back from void*
        // must name that same type, not a derived row class.
        row.closure = item;
        row.cells.resize(1);
        row.cells[0].setText(item->text());
        rows.push_back(std::move(row));
    }
    _table.setRows(rows);
    _updateHeading();

    const int n = int(rows.size());
    // Scrolling matters only when the rows do not all fit. With 30 visible and 35 rows, an old top
    // row of 10 is restored, while one of 40 goes to the end. If everything fits, the list starts
    // at row 0.
    if (visible < n) {
        if (firstVisible > n)
            _table.scrollToEnd();
        else
            _table.scrollToRow(firstVisible);
    } else if (n > 0) {
        _table.scrollToRow(0);
    }

    // A saved selection takes precedence. Otherwise the first selected position is selected again,
    // whatever row now stands there, provided the list is still long enough.
    if (saved) {
        saved->restore();
        if (_table.hasSelection())
            _table.showSelection();
    } else if (selectedCount > 0 && firstSelected >= 0 && firstSelected <= n - 1) {
        _table.selectRow(firstSelected, true);
    }
}

void MotifProbSpecHList::_pressed(Widget widget, XtPointer list, XEvent* event, Boolean*) {
    static_cast<MotifProbSpecHList*>(list)->_buttonPress(widget, event);
}

void MotifProbSpecHList::_buttonPress(Widget, XEvent* event) {
    // The third button opens a menu only when something is already selected.
    if (event->type == ButtonPress && event->xbutton.button == Button3 && _table.hasSelection())
        _showPopup(&event->xbutton);
}

void MotifProbSpecHList::_showRowOrListMenu(XButtonEvent* event, Widget listMenu) {
    // One selected row shows its own menu; several selected rows share the list's menu, if there
    // is one.
    if (_table.selectedRowCount() == 1) {
        if (MotifProbSpecItem* row = selectedItem())
            row->popup(reinterpret_cast<XEvent*>(event));
        return;
    }
    if (!listMenu)
        return;
    XmMenuPosition(listMenu, event);
    XtManageChild(listMenu);
}

void MotifProbSpecHList::_activated(KwTable* table, void* list, KuListBtnsClient<KwTable>*,
                                    KwListBtns<KwTable>*) {
    if (!table->hasSelection())
        return;
    static_cast<MotifProbSpecHList*>(list)->firstSelectedItem()->activate();
}

void MotifProbSpecHList::create(Widget parent, const char* name, const KwArgList& args) {
    _table.setActivateCallback(_activated, this);
    _table.create(parent, name, args);
    // The grid exists only after the table is created, so the handler is added last.
    XtAddEventHandler(_table.grid(), ButtonPressMask, False, _pressed, this);
}

void MotifProbSpecHList::manage() {
    if (_table.form() && !XtIsManaged(_table.form()))
        _table.manage();
}

void MotifProbSpecHList::unmanage() {
    if (_table.form() && XtIsManaged(_table.form()))
        _table.unmanage();
}

bool MotifProbSpecHList::hasSelection() {
    return _table.hasSelection();
}

MotifProbSpecItem* MotifProbSpecHList::selectedItem() {
    std::vector<void*> selected = _table.selectedClosures();
    return selected.size() == 1 ? static_cast<MotifProbSpecItem*>(selected[0]) : nullptr;
}

// Unlike selectedItem(), accepts a multiple selection and takes its first row.
MotifProbSpecItem* MotifProbSpecHList::firstSelectedItem() {
    std::vector<void*> selected = _table.selectedClosures();
    return selected.empty() ? nullptr : static_cast<MotifProbSpecItem*>(selected[0]);
}

KtDArray<MotifProbSpecItem*> MotifProbSpecHList::selectedItems() {
    KtDArray<MotifProbSpecItem*> out;
    for (void* closure : _table.selectedClosures())
        out.append(static_cast<MotifProbSpecItem*>(closure));
    return out;
}

KtDArray<MotifProbSpecItem*> MotifProbSpecHList::allItems() {
    KtDArray<MotifProbSpecItem*> out;
    for (void* closure : _table.allClosures())
        out.append(static_cast<MotifProbSpecItem*>(closure));
    return out;
}

void MotifProbSpecHList::selectItems(const KtDArray<MotifProbSpecItem*>& items) {
    std::vector<void*> closures;
    for (int i = 0; i < items.count(); ++i)
        closures.push_back(items[i]);
    // Rows are matched by pointer, so the items must be rows now in the table, not ones kept from
    // before a rebuild.
    _table.selectClosures(closures, false);
}

// ---- The tree list ----

MotifProbSpecHList2::MotifProbSpecHList2() : _model(nullptr) {
    _tree.visibleRows = 30;
    _tree.leftMargin = _tree.rightMargin = _tree.topMargin = _tree.bottomMargin = 0;
    _tree.styleShadow = true;
}

MotifProbSpecHList2::~MotifProbSpecHList2() {
    if (_tree.tree()) {
        // Both callbacks hold this list as client data, so they are removed before its rows and
        // members go.
        XtRemoveCallback(_tree.tree(), KxNpopupCallback, _popup, this);
        XtRemoveCallback(_tree.tree(), KxNactivateCallback, _activated, this);
    }
    _root.deleteChildren();
    _tree.resetRoot();
}

void MotifProbSpecHList2::setModel(ProbSpecModel* model) {
    clear();
    _model = model;
}

void MotifProbSpecHList2::clear() {
    _root.deleteChildren();
    _forgetCurrentRows();
    // The tree is handed the emptied root again so that it drops the deleted rows.
    _tree.setRoot(&_root);
}

void MotifProbSpecHList2::rebuild() {
    KtUniquePtr<SavedSelection> saved;
    _saveSelection(saved);
    KtList<MotifProbSpecItem*> items = _buildItems();

    // Stays -1 when the tree had no rows, which leaves a first fill unscrolled.
    int firstVisible = -1;
    if (_tree.rowCount() > 0) {
        firstVisible = _tree.topRow();
        _root.deleteChildren();
    }
    _forgetCurrentRows();
    for (MotifProbSpecItem* item : MotifListElements(items))
        _root.appendChild(item);
    _tree.setRoot(&_root);
    // Fewer rows than before (a smaller or an empty model): the last row stands in.
    const int rows = _tree.rowCount();
    // With an old top row of 40 and 25 rows now, this scrolls to row 24.
    if (firstVisible >= 0 && rows > 0)
        _tree.scrollToRow(firstVisible < rows ? firstVisible : rows - 1);
    if (saved)
        saved->restore();
}

void MotifProbSpecHList2::copyExpansion(const KtList<KwHListItem*>& oldRows,
                                        const KtList<MotifProbSpecItem*>& newRows) {
    // A vector of derived pointers does not convert to one of base pointers, so the new rows are
    // copied over. The old rows must still be alive here, as they are during _buildItems().
    std::vector<KwHListItem*> fresh;
    for (MotifProbSpecItem* row : MotifListElements(newRows))
        fresh.push_back(row);
    copyExpansionOf(MotifListElements(oldRows), fresh);
}

void MotifProbSpecHList2::create(Widget parent, const char* name, const KwArgList& args) {
    _tree.create(parent, name, args);
    _tree.setRoot(&_root);
    XtAddCallback(_tree.tree(), KxNpopupCallback, _popup, this);
    XtAddCallback(_tree.tree(), KxNactivateCallback, _activated, this);
}

void MotifProbSpecHList2::_popup(Widget, XtPointer list, XtPointer callData) {
    MotifProbSpecHList2* self = static_cast<MotifProbSpecHList2*>(list);
    const KxGridCallbackStruct* cbs = static_cast<const KxGridCallbackStruct*>(callData);
    if (!cbs || !cbs->event || cbs->event->type != ButtonPress || !self->_tree.hasSelection())
        return;
    // The menu belongs to the row under the pointer, which need not be the selected one. A press
    // where there is no row does nothing.
    KwHListItem* row = self->_tree.itemAt(cbs->event->xbutton.x, cbs->event->xbutton.y);
    if (row)
        static_cast<MotifProbSpecItem*>(row)->popup(cbs->event);
}

void MotifProbSpecHList2::_activated(Widget, XtPointer list, XtPointer) {
    MotifProbSpecHList2* self = static_cast<MotifProbSpecHList2*>(list);
    // With several rows selected selectedItem() is null and activation does nothing, whereas the
    // table activates its first selected row.
    if (MotifProbSpecItem* row = self->selectedItem())
        row->activate();
}

void MotifProbSpecHList2::manage() {
    if (_tree.form() && !XtIsManaged(_tree.form()))
        _tree.manage();
}

void MotifProbSpecHList2::unmanage() {
    if (_tree.form() && XtIsManaged(_tree.form()))
        _tree.unmanage();
}

bool MotifProbSpecHList2::hasSelection() {
    return _tree.hasSelection();
}

MotifProbSpecItem* MotifProbSpecHList2::selectedItem() {
    if (_tree.selectedRowCount() != 1)
        return nullptr;
    return static_cast<MotifProbSpecItem*>(_tree.selectedItem());
}

// ---- Body rows ----

MotifProbSpecItem* AsBodyRow(MotifProbSpecItem* row) {
    return row && row->isBody() ? row : nullptr;
}

bool IsBodyRowOf(MotifProbSpecItem* row, const KagBody* body) {
    if (!AsBodyRow(row) || !body)
        return false;
    // The cast relies on isBody() being nonzero only for rows derived from MotifBodyItem. Bodies
    // are compared by id, so two distinct objects with the same id count as the same body.
    const KagBody* shown = static_cast<MotifBodyItem*>(row)->body();
    return shown && shown->id() == body->id();
}
