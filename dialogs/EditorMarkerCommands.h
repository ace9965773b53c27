// The editor's marker commands: the marker and marker-group rows' create, copy, edit, remove,
// bind and unbind, with the create-marker and edit-marker dialogs they share, the preview the
// create dialog shows and the model's marker the edit dialog works on.
#pragma once

#include "dialogs/CapturedTarget.h"
#include "dialogs/CreateMarkerDialog.h"
#include "editor/MotifTextInfoSteps.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtNullable.h"

class KagBody;
class MotifMarkerGroupItem;
class MotifMarkerItem;
class MotifTextInfoWidget;
class ProbSpecModel;
class TempMarker;

class EditorMarkerCommands {
public:
    explicit EditorMarkerCommands(MotifTextInfoWidget& editor);
    ~EditorMarkerCommands();
    EditorMarkerCommands(const EditorMarkerCommands&) = delete;
    EditorMarkerCommands& operator=(const EditorMarkerCommands&) = delete;

    // ---- The rows' commands ----
    void xyzCreate(MotifMarkerGroupItem* row);
    void edit(MotifMarkerItem* row);
    void selectMarker(MotifMarkerItem* row);
    void copy(TempMarker* marker);
    void copyToSelectedBodyLocal(MotifMarkerItem* row);
    void copyToSelectedBodyGlobal(MotifMarkerItem* row);
    void remove(MotifMarkerItem* row);
    void removeMarkers(const KtDArray<TempMarker*>& markers);
    void bindToSelectedBody(MotifMarkerItem* row);
    void unbind(MotifMarkerItem* row);
    void editScaleWeight(MotifMarkerItem* row);

    // ---- What the editor tells the commands ----
    // Another model is about to be attached: the create dialog drops its preview and the
    // edit dialog closes, both working on markers and bodies of the old one.
    void modelLeaving();
    // The model the dialogs fill their lists from (not owned; null lets it go).
    void setModel(ProbSpecModel* model);
    // The marker edited in the model is about to leave it: the edit-marker dialog closes.
    void markerLeaving(TempMarker* marker);
    // The dialog's OK half (mode CreateMode adds copies of the dialog's marker, EditMode
    // puts it back): through the editor's steps, with the notices passed on to the callback.
    // The copy the model took, or null when it took none (the message is then on the default
    // list).
    TempMarker* storeFromDialog(MarkerDialogOperations* dialog, MotifCreateMarkerDialog::Mode mode);

    // ---- The two dialogs, for the 3D view's tests and the program's ----
    MotifCreateMarkerDialog& createMarkerDialog() { return _createMarkerDialog; }
    MotifCreateMarkerDialog& editMarkerDialog() { return _editMarkerDialog; }

private:
    // The marker notifications of the marker steps, passed on while a target is set.
    class MarkerNotices : public MarkerNotifications {
    public:
        explicit MarkerNotices(MotifTextInfoWidget& editor) : _editor(editor) {}
        void setCurrentMarker(TempMarker* marker) override;
        void markerChanged(TempMarker* marker) override;

    private:
        MotifTextInfoWidget& _editor;
    };

    // Creates the marker dialog's widgets on first use with the handlers of its mode.
    void _prepareMarkerDialog(MotifCreateMarkerDialog& dialog, const char* name);
    // Shows the create-marker dialog on a new marker, which becomes its preview; a preview
    // still open is dropped first, as on Cancel.
    void _showCreateDialog(TempMarker* preview, const KtNullable<float>& weight,
                           const char* titleStart);
    // Cancels the create-marker dialog when it shows a preview.
    void _dropCreatePreview();
    // Whether the body is in the problem definition, after offering to add it; the verb ends
    // the question ("copied", "bound").
    bool _ensureInProbDef(KagBody* body, const char* verb);
    void _copyTo(TempMarker* source, KagBody* target, bool keepWorldPosition);
    // Takes the marker out of the model and the scene, after the row commands' rules.
    void _removeWithPartners(TempMarker* marker);
    static void _createAccepted(MotifCreateMarkerDialog* dialog, void* commands);
    static void _createCancelled(MotifCreateMarkerDialog* dialog, void* commands);
    static void _previewReplaced(MotifCreateMarkerDialog* dialog, void* commands);
    void _finishEdit(MotifCreateMarkerDialog* dialog, bool accepted);
    static void _editAccepted(MotifCreateMarkerDialog* dialog, void* commands);
    static void _editCancelled(MotifCreateMarkerDialog* dialog, void* commands);
    static void _markerMoved(MotifCreateMarkerDialog* dialog, void* commands);

    MotifTextInfoWidget& _editor;
    MotifCreateMarkerDialog _editMarkerDialog;   // "EditMarkerDialog", edit mode
    MotifCreateMarkerDialog _createMarkerDialog; // "CreateMarkerDialog", create mode
    MarkerNotices _notices;

    // The create-marker dialog's preview, which the commands own while the dialog is up;
    // freed with them when the dialog is still open then.
    struct PreviewHolder {
        MotifCreateMarkerDialog* dialog = nullptr;
        TempMarker* preview = nullptr;
        ~PreviewHolder() {
            if (dialog && preview)
                dialog->deleteMarker();
        }
    };
    PreviewHolder _createPreview;
    // The model's marker the edit-marker dialog works on; it stays in the model meanwhile.
    CapturedTarget<TempMarker*> _editTarget;
    TempMarker* _editedMarker = nullptr;
};
