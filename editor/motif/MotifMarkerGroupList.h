// The "Marker" tab of the problem-specification editor: one fixed-width row per marker of the
// edited model, in the model's marker order, under the heading "Type", "ID", "Weight",
// "Scaling Weight", "Body". Several rows can be selected; the list menu's "Remove" removes all
// selected markers in one call of the editor. No selection is saved: a rebuild selects again
// the row at the index of the first row selected before. Each time the widget the list was
// created in is mapped (its tab page shown), the selected rows are scrolled into view: a row
// selected while the page was hidden, or on the way to being shown, is on screen when the page
// appears.
#pragma once

#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifProbSpecLists.h"

class TempMarker;

class MotifMarkerGroupList : public MotifProbSpecHList {
public:
    MotifMarkerGroupList();
    // Stops watching the page when the list's widgets still exist.
    ~MotifMarkerGroupList() override;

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
    static void _pageMapped(Widget, XtPointer list, XEvent* event, Boolean*);
    static void _formDestroyed(Widget, XtPointer list, XtPointer);
    void _stopWatchingPage();

    MotifMarkerItemShared _shared;
    Widget _listMenu;
    // The widget the list was created in, watched for being mapped; null when not watched.
    Widget _page;
};

// The heading line of the marker rows.
KtStr FormatMarkerListHeading();
