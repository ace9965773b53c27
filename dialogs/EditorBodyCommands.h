// The commands of the body rows ("Hierarchy" and "Body" tabs): adding a body to the problem
// definition and deleting it with what hangs on it, editing its type, renaming it and its
// descendants, hiding it and showing its axes. The editor widget forwards the body rows' menu
// callbacks here; this class keeps the state of those commands between a dialog's showing
// and its OK.
#pragma once

#include "dialogs/CapturedTarget.h"
#include "dialogs/MotifBodyTypeEditDialog.h"
#include "toolkit/KtArray.h"

class KagBody;
class MotifTextInfoWidget;
class ProbSpecModel;
class TempMarker;

class EditorBodyCommands {
public:
    explicit EditorBodyCommands(MotifTextInfoWidget& editor);
    EditorBodyCommands(const EditorBodyCommands&) = delete;
    EditorBodyCommands& operator=(const EditorBodyCommands&) = delete;

    void addToProbDef(KagBody* body);
    // Asks before it takes the body's markers and degrees of freedom along.
    void deleteFromProbDef(KagBody* body);
    void editType(KagBody* body);
    // Both open the editor's rename dialog (shared with the system-variable rename) on the
    // body's problem-definition name.
    void rename(KagBody* body);
    void renameDescendants(KagBody* body);
    void setHidden(KagBody* body, bool hidden);
    void hideToRoot(KagBody* body);
    void hideWithDescendants(KagBody* body);
    void setAxesShown(KagBody* body, bool shown);

    // A new model: the type dialog works on bodies of the attached one.
    void setModel(ProbSpecModel* model);
    // Before system variables are renumbered: the type dialog, which shows driven variables,
    // closes.
    void closeTypeDialog();

    MotifBodyTypeEditDialog& bodyTypeDialog() { return _bodyTypeDialog; }

private:
    // Rename and Rename Descendants at OK.
    void _renameOk();
    void _renameDescendantsOk();
    // Takes the listed markers out of the model, each with the partners that go with it, and
    // destroys every one of them once.
    void _removeMarkerList(const KtDArray<TempMarker*>& markers);

    MotifTextInfoWidget& _editor;
    MotifBodyTypeEditDialog _bodyTypeDialog; // "bodyTypeEditDialog"
    // The body the rename dialog was opened on.
    CapturedTarget<KagBody*> _renameTarget;
};
