// The two bases of the problem-specification editor's lists: a flat list drawn as a one-column
// table (MotifProbSpecHList) and a tree drawn by the grid tree list (MotifProbSpecHList2).
// Both hold the edited model without owning it, rebuild all their rows from it on request
// (new rows first, then the old ones go), keep the scroll position and, through a saved
// selection supplied by the derived list, the selection; they turn button 3 into the pop-up
// menu of a row or of the list and activation of a row into the row's default command.
// No row survives a rebuild: saved selections name model objects by id or name, and every
// shared menu record forgets its current row on each rebuild and on each new model.
#pragma once

#include <X11/Intrinsic.h>

#include <vector>

#include "editor/motif/MotifProbSpecItem.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtUniquePtr.h"
#include "widgets/KwArgList.h"
#include "widgets/KwHList2.h"
#include "widgets/KwTable.h"

class KagBody;
class ProbSpecModel;

// What a list saves before a rebuild to select the same model objects afterwards.
class SavedSelection {
public:
    // Re-selects, in the list that made it, what was selected when it was made.
    virtual void restore() = 0;
    virtual ~SavedSelection() = default;
};

// The elements of a list of row pointers, in order.
template <class T> std::vector<T> MotifListElements(const KtList<T>& list) {
    std::vector<T> out;
    out.reserve(size_t(list.count()));
    for (KtDLListReadCursor cursor(list); !cursor.atEnd(); cursor.next())
        out.push_back(*static_cast<const T*>(cursor.data()));
    return out;
}

class MotifProbSpecHList {
public:
    MotifProbSpecHList();
    // Deletes the rows' items; the table's widgets go with their parent.
    virtual ~MotifProbSpecHList();
    MotifProbSpecHList(const MotifProbSpecHList&) = delete;
    MotifProbSpecHList& operator=(const MotifProbSpecHList&) = delete;

    // All rows go and the model is stored; the list stays empty until the next rebuild.
    virtual void setModel(ProbSpecModel* model);
    // Replaces every row with rows built from the model, keeping scroll and selection.
    virtual void rebuild();
    // A button-3 press with at least one selected row shows the pop-up.
    virtual void _buttonPress(Widget widget, XEvent* event);
    virtual void _showPopup(XButtonEvent* event) = 0;
    // The new rows in display order, handed over to the list.
    virtual KtList<MotifProbSpecItem*> _buildItems() = 0;
    virtual void _updateHeading() = 0;
    // May put into the holder what restores the present selection after the rebuild.
    virtual void _saveSelection(KtUniquePtr<SavedSelection>& holder) = 0;
    // The shared menu records forget their current rows (the rows are about to go); called
    // by setModel and by every rebuild before the restore.
    virtual void _forgetCurrentRows() {}

    void create(Widget parent, const char* name, const KwArgList& args);
    void manage();
    void unmanage();
    bool hasSelection();
    // The item of the single selected row; null unless exactly one row is selected.
    MotifProbSpecItem* selectedItem();
    // Only while at least one row is selected.
    MotifProbSpecItem* firstSelectedItem();
    KtDArray<MotifProbSpecItem*> selectedItems();
    KtDArray<MotifProbSpecItem*> allItems();
    // Selects exactly the rows of these items, without notification.
    void selectItems(const KtDArray<MotifProbSpecItem*>& items);
    // Deletes every row, like setModel without changing the model.
    void clear();

    KwTable& table() { return _table; }
    ProbSpecModel* model() const { return _model; }

protected:
    // The single selected row's own menu, else the list's menu at the event.
    void _showRowOrListMenu(XButtonEvent* event, Widget listMenu);

    KwTable _table;
    ProbSpecModel* _model;

private:
    void _deleteRows();
    static void _pressed(Widget widget, XtPointer list, XEvent* event, Boolean*);
    static void _activated(KwTable*, void* list, KuListBtnsClient<KwTable>*, KwListBtns<KwTable>*);
};

class MotifProbSpecHList2 {
public:
    MotifProbSpecHList2();
    // Deletes the rows under the root; the tree's widgets go with their parent.
    virtual ~MotifProbSpecHList2();
    MotifProbSpecHList2(const MotifProbSpecHList2&) = delete;
    MotifProbSpecHList2& operator=(const MotifProbSpecHList2&) = delete;

    virtual void setModel(ProbSpecModel* model);
    virtual void rebuild();
    // The new top-level rows in display order, each with its children attached.
    virtual KtList<MotifProbSpecItem*> _buildItems() = 0;
    virtual void _saveSelection(KtUniquePtr<SavedSelection>& holder) = 0;
    // As MotifProbSpecHList::_forgetCurrentRows.
    virtual void _forgetCurrentRows() {}

    void create(Widget parent, const char* name, const KwArgList& args);
    void manage();
    void unmanage();
    bool hasSelection();
    MotifProbSpecItem* selectedItem();
    void clear();
    // Marks each new row expanded whose old row at the same position was an expanded group,
    // and goes on with their children; stops at the end of the shorter list.
    static void copyExpansion(const KtList<KwHListItem*>& oldRows,
                              const KtList<MotifProbSpecItem*>& newRows);

    KwHList2& tree() { return _tree; }
    KwHList2_RootItem& root() { return _root; }
    ProbSpecModel* model() const { return _model; }

protected:
    KwHList2 _tree;
    ProbSpecModel* _model;
    KwHList2_RootItem _root;

private:
    static void _popup(Widget, XtPointer list, XtPointer callData);
    static void _activated(Widget, XtPointer list, XtPointer);
};

// The row itself when it shows a body, else null.
MotifProbSpecItem* AsBodyRow(MotifProbSpecItem* row);
// True when the row shows a body with the id of the given body.
bool IsBodyRowOf(MotifProbSpecItem* row, const KagBody* body);
