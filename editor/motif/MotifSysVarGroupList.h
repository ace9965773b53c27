// The "SysVar" tab of the problem-specification editor: one fixed-width row per system
// variable under a heading, a filter on the variables that drive the selected body (or it and
// its descendants), "Move" arrows that move the selected variables in the id order, and the
// list menu's search and replace over descriptions, limit editing and removal. The selection
// survives rebuilds by variable id.
#pragma once

#include "editor/motif/MotifProbSpecLists.h"
#include "editor/motif/MotifSysVarItems.h"
#include "editor/motif/ReplaceDialog.h"
#include "widgets/KwComboBox2.h"

class MotifSysVarGroupList : public MotifProbSpecHList {
public:
    typedef void (*ChangeCallback)(MotifSysVarGroupList* list, void* clientData);

    MotifSysVarGroupList();
    ~MotifSysVarGroupList() override;

    // The editor's interface of the rows and its change callback (run after Move and
    // Remove), both before create.
    void setCallbacks(MotifSVItemMenuCallbacks* callbacks) { _shared.callbacks = callbacks; }
    void setChangeCallback(ChangeCallback callback, void* clientData) {
        _changeCallback = callback;
        _changeData = clientData;
    }

    void create(Widget parent, const char* name, const KwArgList& args);
    void setModel(ProbSpecModel* model) override;
    KtDArray<MotifSVItem*> selectedSysVarItems();
    KtDArray<int> selectedSysVarIds();

    void _showPopup(XButtonEvent* event) override;
    KtList<MotifProbSpecItem*> _buildItems() override;
    void _updateHeading() override;
    void _saveSelection(KtUniquePtr<SavedSelection>& holder) override;
    void _forgetCurrentRows() override { _shared.clearCurrent(); }

    // The list menu's commands and the move arrows' functions, also for the editor's tests.
    void searchAndReplace();
    void removeSelected();
    // 0 only up, 1 only down, 2 both, 3 neither.
    int moveState();
    // 0 up, anything else down.
    void move(int direction);

    MotifSVItemShared& shared() { return _shared; }
    Widget listMenu() const { return _listMenu; }
    Widget outerForm() const { return _outerForm; }
    ReplaceDialog& replaceDialog() { return _replaceDialog; }
    KwComboBox2& filterComboBox() { return _filter; }

private:
    int _nameWidth() const;
    int _filterValue() const;
    void _rename(ReplaceDialog* dialog);
    void _changed();

    static void _selectionChanged(KuTableBase* table, void* list);
    static int _moveState(KwTable*, void* list);
    static void _move(KwTable*, void* list, int direction);
    static void _filterChosen(KwComboBox2*, void* list);
    static void _renamePressed(Widget, XtPointer list, XtPointer);
    static void _editLimitsPressed(Widget, XtPointer list, XtPointer);
    static void _removePressed(Widget, XtPointer list, XtPointer);
    static void _confirmed(ReplaceDialog* dialog, void* list);

    MotifSVItemShared _shared;
    ChangeCallback _changeCallback;
    void* _changeData;
    Widget _listMenu;
    ReplaceDialog _replaceDialog;
    KwComboBox2 _filter;
    Widget _outerForm;
};
