// The "Marker" tab of the problem-specification editor: one fixed-width row per marker of the
// edited model, in the model's marker order, under the heading "Type", "ID", "Weight",
// "Scaling Weight", "Body". Several rows can be selected; the list menu's "Remove" removes all
// selected markers in one call of the editor. No selection is saved: a rebuild selects again
// the row at the index of the first row selected before.
#pragma once

#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifProbSpecLists.h"

class TempMarker;

class MotifMarkerGroupList : public MotifProbSpecHList {
public:
    MotifMarkerGroupList();
    ~MotifMarkerGroupList() override = default;

    // The editor's interface of the rows, before create.
    void setCallbacks(MotifMarkerItemMenuCallbacks* callbacks) { _shared.callbacks = callbacks; }
    void create(Widget parent, const char* name, const KwArgList& args);
    void setModel(ProbSpecModel* model) override;
    // Selects, without notification, the first row that shows the marker, and scrolls it into
    // view when asked; nothing when no row shows it.
    void selectMarker(TempMarker* marker, bool show);

    void _showPopup(XButtonEvent* event) override;
    KtList<MotifProbSpecItem*> _buildItems() override;
    void _updateHeading() override {}
    void _saveSelection(KtUniquePtr<SavedSelection>&) override {}
    void _forgetCurrentRows() override { _shared.clearCurrent(); }

    // The list menu's "Remove": the selected rows' markers, in row order, in one call.
    void removeSelected();

    MotifMarkerItemShared& shared() { return _shared; }
    Widget listMenu() const { return _listMenu; }

private:
    static void _selectionChanged(KuTableBase*, void* list);
    static void _removePressed(Widget, XtPointer list, XtPointer);

    MotifMarkerItemShared _shared;
    Widget _listMenu;
};

// The heading line of the marker rows.
KtStr FormatMarkerListHeading();
