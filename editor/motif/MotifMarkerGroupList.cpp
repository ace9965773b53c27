/*
 * Presents the model's markers as table rows under a fixed-width heading and hands the selected
 * ones to the editor in one call for removal. _buildItems turns the marker list into rows, which
 * share the record _shared with its menu, model and callbacks. Separately, the parent widget is
 * watched: when it is mapped, the selection is scrolled into view. That watch starts in create and
 * ends with the table's form or with the list itself, whichever goes first.
 */
#include "editor/motif/MotifMarkerGroupList.h"

#include <Xm/Xm.h>

#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "widgets/MotifMenu.h"

namespace {

KtStr fitted(const char* text, int width) {
    KtStr piece(text);
    piece.resize(width);
    return piece;
}

} // namespace

KtStr FormatMarkerListHeading() {
    KtStr line = fitted("Type", 6);
    line += fitted("ID", 9);
    // "Weight" and "Scaling Weight" fill their 6 and 14 characters exactly, so the two-character
    // pieces keep the columns apart; they start at 0, 6, 15, 23 and 39.
    line += fitted("Weight", 6);
    line += fitted("", 2);
    line += fitted("Scaling Weight", 14);
    line += fitted("", 2);
    line += "Body";
    return line;
}

MotifMarkerGroupList::MotifMarkerGroupList() : _listMenu(nullptr), _page(nullptr) {}

MotifMarkerGroupList::~MotifMarkerGroupList() {
    // With its form gone the page may be gone too; the form's destroy callback stopped the watch.
    if (_table.form()) {
        // The callback carries this list's address, so it must go before the list does; a form
        // destroyed later would otherwise call into a deleted object.
        XtRemoveCallback(_table.form(), XmNdestroyCallback, _formDestroyed, this);
        _stopWatchingPage();
    }
}

void MotifMarkerGroupList::create(Widget parent, const char* name, const KwArgList& args) {
    _table.setSelectionMode(3);
    _table.setColumnTitles({FormatMarkerListHeading()});
    MotifProbSpecHList::create(parent, name, args);
    _shared.create(_table.grid());
    _table.setSelectionCallback(_selectionChanged, this);
    _listMenu = KwCreatePopupMenu(_table.grid());
    MotifAddMenuButton(_listMenu, "removeBtn", "Remove", _removePressed, this);
    // A tab box shows a page by mapping it; the rows inside get no event of their own.
    _page = parent;
    XtAddEventHandler(_page, StructureNotifyMask, False, _pageMapped, this);
    XtAddCallback(_table.form(), XmNdestroyCallback, _formDestroyed, this);
}

void MotifMarkerGroupList::_stopWatchingPage() {
    // Xt finds the handler by the function and client data registered in create, so both must
    // match. The null _page set afterwards makes a second call do nothing.
    if (_page)
        XtRemoveEventHandler(_page, StructureNotifyMask, False, _pageMapped, this);
    _page = nullptr;
}

void MotifMarkerGroupList::_pageMapped(Widget, XtPointer list, XEvent* event, Boolean*) {
    MotifMarkerGroupList* self = static_cast<MotifMarkerGroupList*>(list);
    // StructureNotifyMask also delivers resizing and unmapping, which must not scroll the table.
    if (event->type == MapNotify && self->_table.form())
        self->_table.showSelection();
}

void MotifMarkerGroupList::_formDestroyed(Widget, XtPointer list, XtPointer) {
    // The page is destroyed after its children, so it is still there to be let go.
    static_cast<MotifMarkerGroupList*>(list)->_stopWatchingPage();
}

void MotifMarkerGroupList::setModel(ProbSpecModel* model) {
    MotifProbSpecHList::setModel(model);
    // _buildItems reads the base's _model, while the rows' shared record has its own pointer; both
    // must change together.
    _shared.model = model;
}

void MotifMarkerGroupList::selectMarker(TempMarker* marker, bool show) {
    KtDArray<MotifProbSpecItem*> rows = allItems();
    for (int i = 0; i < rows.count(); ++i) {
        // The cast relies on _buildItems creating nothing but marker rows.
        if (static_cast<MotifMarkerItem*>(rows[i])->marker() != marker)
            continue;
        _table.selectRow(i, false);
        if (show)
            _table.showSelection();
        return;
    }
}

void MotifMarkerGroupList::_showPopup(XButtonEvent* event) {
    _showRowOrListMenu(event, _listMenu);
}

KtList<MotifProbSpecItem*> MotifMarkerGroupList::_buildItems() {
    KtList<MotifProbSpecItem*> rows;
    if (!_model)
        return rows;
    for (KtDLListReadCursor cursor(_model->markers()); !cursor.atEnd(); cursor.next())
        rows.append(new MotifMarkerItemGroup(*static_cast<TempMarker* const*>(cursor.data()),
                                             &_shared));
    return rows;
}

void MotifMarkerGroupList::removeSelected() {
    KtDArray<MotifProbSpecItem*> rows = selectedItems();
    if (rows.count() == 0 || !_shared.callbacks)
        return;
    // Markers, not rows, are handed over, so the argument does not depend on rows that a rebuild
    // may replace.
    KtDArray<TempMarker*> markers;
    for (int i = 0; i < rows.count(); ++i)
        markers.append(static_cast<MotifMarkerItem*>(rows[i])->marker());
    _shared.callbacks->removeMarkers(markers);
}

void MotifMarkerGroupList::_selectionChanged(KuTableBase*, void* list) {
    MotifMarkerGroupList* self = static_cast<MotifMarkerGroupList*>(list);
    // A row's select() runs only while it is the sole selected row.
    if (self->_table.selectedRowCount() == 1)
        if (MotifProbSpecItem* row = self->selectedItem())
            row->select();
}

void MotifMarkerGroupList::_removePressed(Widget, XtPointer list, XtPointer) {
    static_cast<MotifMarkerGroupList*>(list)->removeSelected();
}
