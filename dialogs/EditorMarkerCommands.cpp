// The commands of the marker and marker-group rows: creating a marker through the create-marker
// dialog (its marker is a preview shown in the 3D view until OK adds a copy), copying, editing
// in the edit-marker dialog, removing with the partners the kinds take along, binding and
// unbinding.
#include "dialogs/EditorMarkerCommands.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "dialogs/MotifTextInfoWidget.h"
#include "editor/AppOptions.h"
#include "editor/MarkerMaking.h"
#include "editor/MarkerNumbering.h"
#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwMessageBox.h"

namespace {

// The create-marker dialog as the editor's marker steps see it.
class DialogOperations : public MarkerDialogOperations {
public:
    explicit DialogOperations(MotifCreateMarkerDialog& dialog) : _dialog(dialog) {}
    void setMarker(TempMarker* marker, const KtNullable<float>& weight) override {
        _dialog.setMarker(marker, weight);
    }
    TempMarker* marker(KtNullable<float>* weight) override {
        // The dialog's getter needs an object to fill, so the weight goes into a local first. That
        // lets a caller pass null when it wants only the marker.
        KtNullable<float> held;
        TempMarker* m = _dialog.marker(held);
        if (weight)
            *weight = held;
        return m;
    }
    void deleteMarker() override { _dialog.deleteMarker(); }

private:
    // Held by reference: the adapter must not outlive the dialog. _createAccepted makes one on the
    // stack for a single store step.
    MotifCreateMarkerDialog& _dialog;
};

// Deletes a marker that is in neither the model nor the scene, with an artificial marker's
// partner when that is not the model's.
void deletePreview(TempMarker* marker, const ProbSpecModel* model) {
    // Takes ownership at once, so the marker is destroyed on every way out; a null marker is
    // accepted and does nothing.
    const std::unique_ptr<TempMarker> preview(marker);
    if (!preview || !preview->isArtificial())
        return;
    TempMarker* partner = MarkerPairOf(*preview);
    // A partner the model holds is left alone, since the model still uses it. With no model, a
    // partner found is destroyed too. Locals go in reverse order, so the partner is destroyed
    // before the preview that names it.
    const std::unique_ptr<TempMarker> ownPartner(
        partner && !(model && ModelHoldsMarker(*model, partner)) ? partner : nullptr);
}

// The Double markers of the model that double a Real marker.
std::vector<TempMarker*> doublesOf(const ProbSpecModel& model, const TempMarker* real) {
    std::vector<TempMarker*> doubles;
    // Any other kind gives an empty list, so callers can loop over the result without testing the
    // kind themselves.
    if (real->typeCode() != kRealMarker)
        return doubles;
    // The link is looked up from the Double's side, so all markers of the model are scanned and
    // more than one Double of the same Real marker is found.
    ForEachMarker(model.markers(), [&](TempMarker* m) {
        if (m->typeCode() == kDoubleMarker && MarkerPairOf(*m) == real)
            doubles.push_back(m);
    });
    return doubles;
}

// "<start> (<problem-definition name of the body>)" or "<start> (Global)".
KtStr markerTitle(const char* start, const TempMarker& marker, const ProbSpecModel& model) {
    // A marker without a body is a global one and has no body name to look up.
    const KtStr place = marker.body ? model.probDefBodyName(marker.body) : KtStr("Global");
    return KtStr(start) + " (" + place + ")";
}

} // namespace

// Both dialogs are of one class and differ by mode. No widget is made here: _prepareMarkerDialog
// does that on first use and picks the callbacks by the mode given here.
EditorMarkerCommands::EditorMarkerCommands(MotifTextInfoWidget& editor)
    : _editor(editor), _editMarkerDialog(MotifCreateMarkerDialog::EditMode),
      _createMarkerDialog(MotifCreateMarkerDialog::CreateMode), _notices(editor) {}

EditorMarkerCommands::~EditorMarkerCommands() = default;

// ---- The editor's forwards ----

void MotifTextInfoWidget::xyzCreate(MotifMarkerGroupItem* row) { _markerCommands->xyzCreate(row); }
// These forwards pass their argument on unchanged and test nothing, so null rows and markers that
// have left the model are handled in the command methods. They need _markerCommands to be set.
void MotifTextInfoWidget::edit(MotifMarkerItem* row) { _markerCommands->edit(row); }
void MotifTextInfoWidget::selectMarker(MotifMarkerItem* row) { _markerCommands->selectMarker(row); }
void MotifTextInfoWidget::copy(TempMarker* marker) { _markerCommands->copy(marker); }
void MotifTextInfoWidget::copyToSelectedBodyLocal(MotifMarkerItem* row) {
    _markerCommands->copyToSelectedBodyLocal(row);
}
void MotifTextInfoWidget::copyToSelectedBodyGlobal(MotifMarkerItem* row) {
    _markerCommands->copyToSelectedBodyGlobal(row);
}
void MotifTextInfoWidget::remove(MotifMarkerItem* row) { _markerCommands->remove(row); }
void MotifTextInfoWidget::removeMarkers(const KtDArray<TempMarker*>& markers) {
    _markerCommands->removeMarkers(markers);
}
void MotifTextInfoWidget::bindToSelectedBody(MotifMarkerItem* row) {
    _markerCommands->bindToSelectedBody(row);
}
void MotifTextInfoWidget::unbind(MotifMarkerItem* row) { _markerCommands->unbind(row); }
void MotifTextInfoWidget::editScaleWeight(MotifMarkerItem* row) {
    _markerCommands->editScaleWeight(row);
}
MotifCreateMarkerDialog& MotifTextInfoWidget::createMarkerDialog() {
    return _markerCommands->createMarkerDialog();
}
MotifCreateMarkerDialog& MotifTextInfoWidget::editMarkerDialog() {
    return _markerCommands->editMarkerDialog();
}

// ---- What the editor tells the commands ----

void EditorMarkerCommands::modelLeaving() {
    // An open creation is cancelled, which also tells the view and destroys the preview. The edit
    // dialog is then closed without re-inserting its marker. Both must happen while the old model
    // is still set.
    _dropCreatePreview();
    markerLeaving(_editedMarker);
}

void EditorMarkerCommands::setModel(ProbSpecModel* model) {
    // Both dialogs are told, whichever is open; _prepareMarkerDialog passes the model again when
    // it first makes a dialog's widget.
    _editMarkerDialog.setModel(model);
    _createMarkerDialog.setModel(model);
}

TempMarker* EditorMarkerCommands::storeFromDialog(MarkerDialogOperations* dialog,
                                                  MotifCreateMarkerDialog::Mode mode) {
    // The dialog mode becomes the matching step kind, and _notices relays what happens to the
    // editor's callback. A null result means no marker was stored, which _createAccepted must
    // handle.
    return _editor.steps().applyMarkerDialog(
        dialog, &_notices,
        mode == MotifCreateMarkerDialog::EditMode ? kEditFromDialog : kCreateFromDialog,
        _editor.model);
}

void EditorMarkerCommands::MarkerNotices::setCurrentMarker(TempMarker* marker) {
    if (_editor.callback)
        _editor.callback->setCurrentMarker(marker);
}

void EditorMarkerCommands::MarkerNotices::markerChanged(TempMarker* marker) {
    if (_editor.callback)
        _editor.callback->markerChanged(marker);
}

// ---- The dialogs ----

void EditorMarkerCommands::_prepareMarkerDialog(MotifCreateMarkerDialog& dialog,
                                               const char* name) {
    // An existing widget means the setup below has been done, so each command can call this before
    // showing its dialog.
    if (dialog.dialogWidget())
        return;
    dialog.setModality(0);
    // The callbacks are static functions and get this pointer back as their second argument, which
    // they cast to reach the commands object.
    dialog.setUserData(this);
    dialog.setPositionChangedCallback(_markerMoved);
    // Only creation listens for a type change, because there the dialog swaps its preview for
    // another object and _createPreview has to follow. An edited marker belongs to the model and
    // has no such handler.
    if (dialog.mode() == MotifCreateMarkerDialog::CreateMode) {
        dialog.setOkCallback(_createAccepted);
        dialog.setCancelCallback(_createCancelled);
        dialog.setTypeChangedCallback(_previewReplaced);
    } else {
        dialog.setOkCallback(_editAccepted);
        dialog.setCancelCallback(_editCancelled);
    }
    dialog.create(_editor.widget(), name);
    dialog.setModel(_editor.model);
}

void EditorMarkerCommands::_markerMoved(MotifCreateMarkerDialog*, void* commands) {
    EditorMarkerCommands* self = static_cast<EditorMarkerCommands*>(commands);
    // Only the view is refreshed while a position is being entered. For an edited marker the
    // scaling definition follows later, when _finishEdit re-inserts it.
    if (self->_editor.callback)
        self->_editor.callback->redraw();
}

void EditorMarkerCommands::_dropCreatePreview() {
    // Runs the Cancel handler directly, so a preview dropped by a new command gets the same
    // notices and deletion as one the user cancels. With no preview pending it does nothing, so it
    // can be called at any time.
    if (_createPreview.preview)
        _createCancelled(&_createMarkerDialog, this);
}

void EditorMarkerCommands::_showCreateDialog(TempMarker* preview, const KtNullable<float>& weight,
                                            const char* titleStart) {
    // Must come before _createPreview is overwritten below. There is one create dialog and one
    // preview at a time, and an earlier preview would otherwise stay in the view.
    _dropCreatePreview();
    _prepareMarkerDialog(_createMarkerDialog, "CreateMarkerDialog");
    // The title needs a model and a preview; both callers have checked these before coming here.
    _createMarkerDialog.setTitle(markerTitle(titleStart, *preview, *_editor.model).chars());
    // From here the preview is pending: it is not in the model, and it ends through OK, Cancel, a
    // type change or _dropCreatePreview.
    _createPreview.dialog = &_createMarkerDialog;
    _createPreview.preview = preview;
    if (_editor.callback) {
        // The view hears of the marker before it is asked to make it the current one.
        _editor.callback->markerChanged(preview);
        _editor.callback->setCurrentMarker(preview);
    }
    _createMarkerDialog.setMarker(preview, weight);
    _createMarkerDialog.show();
}

// ---- Create ----

void EditorMarkerCommands::xyzCreate(MotifMarkerGroupItem* row) {
    KagBody* body = row ? row->body() : nullptr;
    // The body is checked against the model as well as for null, since the row's body must still
    // be one the model holds.
    if (!_editor.model || !body || !ModelHoldsBody(*_editor.model, body))
        return;
    // Body id 0 stands for the global frame here, and creation on it is refused with a message.
    if (body->id() == 0) {
        KwReportError(_editor.widget(), "You cannot create a global marker.");
        return;
    }
    NewMarkerPlace place;
    place.body = body;
    std::unique_ptr<TempMarker> marker =
        MakeNewMarker(*_editor.model, _editor.newMarkerType(), place);
    // A failed creation leaves its reasons in the global message list, which is shown; no dialog
    // opens.
    if (!marker) {
        KwReportGlobalMessages(_editor.widget());
        return;
    }
    // Ownership passes to the create dialog, whose deleteMarker ends the preview later. The empty
    // weight means that a new marker starts with no weight override.
    _showCreateDialog(marker.release(), KtNullable<float>(), "Create Marker");
}

void EditorMarkerCommands::_createAccepted(MotifCreateMarkerDialog* dialog, void* commands) {
    EditorMarkerCommands* self = static_cast<EditorMarkerCommands*>(commands);
    dialog->hide();
    KtNullable<float> weight;
    TempMarker* preview = dialog->marker(weight);
    // Cleared before anything else runs, so that a later _dropCreatePreview finds nothing pending
    // and does not cancel the same marker a second time.
    self->_createPreview.preview = nullptr;
    // The preview leaves the view before its copy is stored; otherwise both would be shown at the
    // same place.
    if (self->_editor.callback && preview)
        self->_editor.callback->markerRemoved(preview);
    ProbSpecModel* model = self->_editor.model;
    if (!preview || !model) {
        // The dialog still owns the preview, so each way out of this handler has to end with
        // deleteMarker.
        dialog->deleteMarker();
        return;
    }
    DialogOperations operations(*dialog);
    TempMarker* copy =
        self->storeFromDialog(&operations, MotifCreateMarkerDialog::CreateMode);
    if (!copy) {
        // No id is left for the partner: the pair is not made at all.
        if (self->_editor.callback)
            self->_editor.callback->setCurrentMarker(nullptr);
        dialog->deleteMarker();
        KwReportGlobalMessages(self->_editor.widget());
        return;
    }
    // The list selects the stored copy, a separate object, so deleting the preview afterwards does
    // not affect the selection.
    self->_editor.selectInList(copy, true);
    dialog->deleteMarker();
}

// Also called directly by _dropCreatePreview, so it must not rely on a button having been pressed.
void EditorMarkerCommands::_createCancelled(MotifCreateMarkerDialog* dialog, void* commands) {
    EditorMarkerCommands* self = static_cast<EditorMarkerCommands*>(commands);
    dialog->hide();
    KtNullable<float> weight;
    TempMarker* preview = dialog->marker(weight);
    self->_createPreview.preview = nullptr;
    if (self->_editor.callback && preview) {
        // The view is told while the pointer is still valid; deleteMarker comes last for that
        // reason.
        self->_editor.callback->markerRemoved(preview);
        self->_editor.callback->setCurrentMarker(nullptr);
    }
    dialog->deleteMarker();
}

void EditorMarkerCommands::_previewReplaced(MotifCreateMarkerDialog* dialog, void* commands) {
    EditorMarkerCommands* self = static_cast<EditorMarkerCommands*>(commands);
    KtNullable<float> weight;
    TempMarker* fresh = dialog->marker(weight);
    // The previous preview is the one the editor handed in, whatever the scene's current
    // marker is by now.
    TempMarker* previous = self->_createPreview.preview;
    self->_createPreview.preview = fresh;
    // If the dialog kept the same object, there is nothing to replace, and deleting it would
    // destroy the marker the dialog still shows.
    if (previous && previous != fresh) {
        if (self->_editor.callback) {
            self->_editor.callback->markerRemoved(previous);
            self->_editor.callback->setCurrentMarker(nullptr);
        }
        // Deleted only after the view has let go of it. The dialog already holds the new marker,
        // so the old one is this handler's to destroy, with its partner if the model does not hold
        // that.
        deletePreview(previous, self->_editor.model);
    }
    if (self->_editor.callback && fresh) {
        self->_editor.callback->markerChanged(fresh);
        self->_editor.callback->setCurrentMarker(fresh);
    }
}

// ---- Copy ----

bool EditorMarkerCommands::_ensureInProbDef(KagBody* body, const char* verb) {
    // Returns true when the body is in the problem definition at the end, either because it was
    // already or because the user agreed. The verb completes the question: "copied" from _copyTo,
    // "bound" from bindToSelectedBody.
    if (!_editor.model || !body)
        return false;
    if (_editor.model->isBodyInProbDef(body))
        return true;
    const KtStr question = KtStr("The body \"") + body->name() + "\" is not currently in the " +
                           "problem definition.  I must add the body to the problem " +
                           "definition before the marker can be " + verb + " to this body.\n" +
                           "Do you wish to add the body to the problem definition now?";
    // Any answer other than the first button counts as a refusal, and nothing has been changed by
    // then.
    if (KwAskQuestion(_editor.widget(), question.chars(), "OK", "Cancel", 50) != KwAnswerFirst)
        return false;
    _editor.model->addBodyToProbDef(body);
    _editor.markAllListsDirty();
    return true;
}

void EditorMarkerCommands::_copyTo(TempMarker* source, KagBody* target, bool keepWorldPosition) {
    if (!_editor.model || !source || !ModelHoldsMarker(*_editor.model, source))
        return;
    // A null target means a global copy, which needs no body in the problem definition and so
    // raises no question.
    if (target && !_ensureInProbDef(target, "copied"))
        return;
    // A Temp marker is copied as a Temp marker; every other kind, Artificial and Double included,
    // becomes a Real marker.
    std::unique_ptr<TempMarker> made(source->typeCode() == kTempMarker
                                         ? new TempMarker(*source)
                                         : new RealMarker(static_cast<const TempMarker&>(*source)));
    made->material = nullptr;
    // If numbering fails, the unique_ptr still owns the copy and destroys it on return, after the
    // reasons are shown.
    if (!NumberNewMarker(*_editor.model, *made)) {
        KwReportGlobalMessages(_editor.widget());
        return;
    }
    TempMarker* copy = made.release();
    // To stay at its place in the world, the copy is first rebound to no body and then to the
    // target. A global source has no body and needs only the second step. Otherwise setBody just
    // assigns the target.
    if (keepWorldPosition) {
        if (copy->body)
            copy->rebind(nullptr);
        copy->rebind(target);
    } else {
        copy->setBody(target);
    }
    // The weight is looked up by the source, because the copy is only a preview and not yet in the
    // model.
    _showCreateDialog(copy, MarkerWeight(*source, *_editor.model), "Copy Marker");
}

void EditorMarkerCommands::copy(TempMarker* marker) {
    // A global marker's copy stays global.
    if (marker)
        _copyTo(marker, marker->body, false);
}

void EditorMarkerCommands::copyToSelectedBodyLocal(MotifMarkerItem* row) {
    // Differs from the global variant only in the last argument: here the world position is not
    // preserved.
    if (row && _editor.selectedBody())
        _copyTo(row->marker(), _editor.selectedBody(), false);
}

void EditorMarkerCommands::copyToSelectedBodyGlobal(MotifMarkerItem* row) {
    if (row && _editor.selectedBody())
        _copyTo(row->marker(), _editor.selectedBody(), true);
}

// ---- Edit ----

void EditorMarkerCommands::edit(MotifMarkerItem* row) {
    TempMarker* marker = row ? row->marker() : nullptr;
    if (!_editor.model || !marker || !ModelHoldsMarker(*_editor.model, marker))
        return;
    _prepareMarkerDialog(_editMarkerDialog, "EditMarkerDialog");
    _editMarkerDialog.setTitle(markerTitle("Edit Marker", *marker, *_editor.model).chars());
    // The marker stays in the model while the dialog is open, so that a save meanwhile
    // writes it; the dialog checks its ids as if it were out.
    _editedMarker = marker;
    // The marker is captured together with the test that the model still holds it; _finishEdit
    // acts through this target. _editedMarker is kept beside it so that markerLeaving can
    // recognise the marker.
    _editor.captureTarget(_editTarget, marker, ModelHoldsMarker);
    _editMarkerDialog.setMarker(marker, MarkerWeight(*marker, *_editor.model));
    _editMarkerDialog.show();
    // Skipped when the marker is already current, which spares the view a repeated notice.
    if (_editor.callback && _editor.callback->currentMarker() != marker)
        _editor.callback->setCurrentMarker(marker);
}

void EditorMarkerCommands::markerLeaving(TempMarker* marker) {
    // Other markers may leave without disturbing an open edit. The null test matters too, as
    // modelLeaving passes _editedMarker even when no edit is open.
    if (!marker || marker != _editedMarker)
        return;
    _editMarkerDialog.hide();
    // Once the target is released, a late OK or Cancel has no marker to act on.
    _editTarget.release();
    _editedMarker = nullptr;
}

// OK has changed the marker in place: it leaves the numbering under the ids it had and comes
// back under the new ones. Cancel re-inserts it under the same ids, so that a position entered
// meanwhile reaches the scaling definition.
void EditorMarkerCommands::_finishEdit(MotifCreateMarkerDialog* dialog, bool accepted) {
    dialog->hide();
    // Cleared before the marker is re-inserted, so a markerLeaving call from here on no longer
    // matches and cannot release the target that is about to be used.
    _editedMarker = nullptr;
    KtNullable<float> weight;
    // Called only for the weight; the marker to act on comes from the captured target, not from
    // the dialog.
    dialog->marker(weight);
    _editor.actOnTarget(_editTarget, [&](TempMarker* const& marker) {
        // With the pairing option on, an accepted weight is copied to the other half of an
        // Artificial pair: set one to 0.5 and its partner becomes 0.5 as well. Cancel leaves the
        // partner alone.
        if (accepted && marker->isArtificial() && AppOptions::instance().artificialWeightsPaired)
            if (TempMarker* partner = MarkerPairOf(*marker))
                partner->weight = marker->weight;
        // After OK the marker already carries its new ids, so the dialog supplies the old ones. If
        // the scale id went from 7 to 9, the model is given 7 to find the old entry, and 9 is read
        // from the marker.
        if (accepted)
            _editor.model->reinsertMarker(marker, dialog->scaleIdBeforeOk(),
                                  dialog->firstFieldIdBeforeOk(), weight);
        else
            _editor.model->reinsertMarker(marker, marker->scaleId(), MarkerFirstFieldIdOf(*marker),
                                          weight);
        _editor.markAllListsDirty();
        _editor.selectInList(marker, false);
        if (!_editor.callback)
            return;
        // OK makes the marker current; Cancel only redraws and leaves the current marker as it is.
        if (accepted)
            _editor.callback->setCurrentMarker(marker);
        else
            _editor.callback->redraw();
    });
}

void EditorMarkerCommands::_editAccepted(MotifCreateMarkerDialog* dialog, void* commands) {
    static_cast<EditorMarkerCommands*>(commands)->_finishEdit(dialog, true);
}

void EditorMarkerCommands::_editCancelled(MotifCreateMarkerDialog* dialog, void* commands) {
    static_cast<EditorMarkerCommands*>(commands)->_finishEdit(dialog, false);
}

void EditorMarkerCommands::selectMarker(MotifMarkerItem* row) {
    TempMarker* marker = row ? row->marker() : nullptr;
    if (marker && _editor.callback && _editor.callback->currentMarker() != marker)
        _editor.callback->setCurrentMarker(marker);
}

// ---- Remove ----

void EditorMarkerCommands::_removeWithPartners(TempMarker* marker) {
    // The marker must be in the model; remove checks that first. Each branch takes markers out of
    // the model, owns them through a unique_ptr, tells the view, and destroys them at the end of
    // the block.
    switch (marker->typeCode()) {
    case kArtificialMarker: {
        // Read before the removal, because a marker that leaves the model loses its links.
        TempMarker* partner = MarkerPairOf(*marker);
        // The model gives each marker it lets go back to the caller.
        _editor.removeMarker(marker);
        const std::unique_ptr<TempMarker> taken(marker);
        if (_editor.callback) {
            _editor.callback->setCurrentMarker(nullptr);
            _editor.callback->markerRemoved(marker);
        }
        // The partner is removed only if the model holds it, as only then does the model hand it
        // back to be destroyed here.
        if (partner && ModelHoldsMarker(*_editor.model, partner)) {
            _editor.removeMarker(partner);
            const std::unique_ptr<TempMarker> takenPartner(partner);
            if (_editor.callback)
                _editor.callback->markerRemoved(partner);
        }
        return;
    }
    case kDoubleMarker:
    case kTempMarker: {
        // A Double goes alone: the Real marker it doubles stays.
        _editor.removeMarker(marker);
        const std::unique_ptr<TempMarker> taken(marker);
        if (_editor.callback) {
            _editor.callback->setCurrentMarker(nullptr);
            _editor.callback->markerRemoved(marker);
        }
        return;
    }
    default:
        break;
    }
    // Collected before the Real marker leaves, while the Doubles still name it.
    const std::vector<TempMarker*> doubles = doublesOf(*_editor.model, marker);
    // This is information with a single button, not a question: the removal goes on whatever the
    // user does.
    if (!doubles.empty())
        KwShowInfo(_editor.widget(),
                   "This Real marker has a Double marker associated with it.  Both markers will "
                   "be deleted.",
                   "OK", 50);
    _editor.removeMarker(marker);
    const std::unique_ptr<TempMarker> taken(marker);
    if (_editor.callback)
        _editor.callback->markerRemoved(marker);
    // The Doubles cannot stay without the Real marker they refer to, so each is removed and
    // destroyed in turn.
    for (TempMarker* d : doubles) {
        _editor.removeMarker(d);
        const std::unique_ptr<TempMarker> takenDouble(d);
        if (_editor.callback)
            _editor.callback->markerRemoved(d);
    }
}

void EditorMarkerCommands::remove(MotifMarkerItem* row) {
    TempMarker* marker = row ? row->marker() : nullptr;
    if (!_editor.model || !marker || !ModelHoldsMarker(*_editor.model, marker))
        return;
    _removeWithPartners(marker);
}

void EditorMarkerCommands::removeMarkers(const KtDArray<TempMarker*>& markers) {
    if (!_editor.model || markers.count() == 0)
        return;
    // Cleared once for the whole list, before any marker is destroyed, so the view's current
    // marker is not one of those.
    if (_editor.callback)
        _editor.callback->setCurrentMarker(nullptr);
    // Partners taken out with an earlier marker of the list, destroyed once at the latest
    // when the list is through.
    std::vector<std::unique_ptr<TempMarker>> partners;
    for (int i = 0; i < markers.count(); ++i) {
        TempMarker* marker = markers[i];
        // Catches a list that names both halves of a pair. For A and its partner B, removing A
        // parks B in partners; when the loop reaches B, it is found here, destroyed and skipped.
        auto named = std::find_if(
            partners.begin(), partners.end(),
            [marker](const std::unique_ptr<TempMarker>& p) { return p.get() == marker; });
        if (named != partners.end()) {
            partners.erase(named);
            continue;
        }
        // Named twice, or gone meanwhile: not the list's to destroy.
        if (!marker || !ModelHoldsMarker(*_editor.model, marker))
            continue;
        // Taken before the marker leaves: leaving clears the pointers that name it.
        TempMarker* partner = marker->isArtificial() ? MarkerPairOf(*marker) : nullptr;
        const std::vector<TempMarker*> doubles = doublesOf(*_editor.model, marker);
        // The model gives each marker it lets go back to the caller.
        _editor.removeMarker(marker);
        const std::unique_ptr<TempMarker> taken(marker);
        if (_editor.callback)
            _editor.callback->markerRemoved(marker);
        if (partner && ModelHoldsMarker(*_editor.model, partner)) {
            _editor.removeMarker(partner);
            // Parked instead of destroyed at once, since a later entry of the list may still name
            // it and must not point to a dead object.
            partners.emplace_back(partner);
            if (_editor.callback)
                _editor.callback->markerRemoved(partner);
        }
        // Doubles go with their Real marker as in a single removal, but without the message shown
        // there.
        for (TempMarker* d : doubles) {
            _editor.removeMarker(d);
            partners.emplace_back(d);
            if (_editor.callback)
                _editor.callback->markerRemoved(d);
        }
    }
}

// ---- Bind and unbind ----

void EditorMarkerCommands::bindToSelectedBody(MotifMarkerItem* row) {
    TempMarker* marker = row ? row->marker() : nullptr;
    KagBody* body = _editor.selectedBody();
    if (!_editor.model || !marker || !body || !ModelHoldsMarker(*_editor.model, marker))
        return;
    // Asked before the view or the marker is touched, so a refusal leaves everything as it was.
    if (!_ensureInProbDef(body, "bound"))
        return;
    // The view drops the marker while its body changes and gets it back through markerChanged
    // below.
    if (_editor.callback)
        _editor.callback->markerRemoved(marker);
    // A bound marker is first released from its old body; the model then binds it to the new one
    // and so knows of the change.
    if (marker->body)
        marker->rebind(nullptr);
    _editor.model->rebindMarker(marker, body);
    if (_editor.callback)
        _editor.callback->markerChanged(marker);
    _editor.markAllListsDirty();
}

void EditorMarkerCommands::unbind(MotifMarkerItem* row) {
    TempMarker* marker = row ? row->marker() : nullptr;
    if (!_editor.model || !marker || !ModelHoldsMarker(*_editor.model, marker))
        return;
    if (_editor.callback)
        _editor.callback->markerRemoved(marker);
    marker->rebind(nullptr);
    // Re-inserted under the same ids, so that a Temp marker's scaling-definition entry, which
    // the saved file is written from, names no body any more.
    _editor.model->reinsertMarker(marker, marker->scaleId(), MarkerFirstFieldIdOf(*marker),
                                  MarkerWeight(*marker, *_editor.model));
    // Sent after the re-insertion, so the view picks the marker up again in its final, unbound
    // state.
    if (_editor.callback)
        _editor.callback->markerChanged(marker);
    _editor.markAllListsDirty();
}

// The weight override of a Real marker, in the "Scaling" tab's weight dialog.
void EditorMarkerCommands::editScaleWeight(MotifMarkerItem* row) {
    if (row)
        _editor.editMarkerScaleWeight(row->marker());
}
