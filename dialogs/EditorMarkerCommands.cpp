// The commands of the marker and marker-group rows: creating a marker through the create-marker
// dialog (its marker is a preview shown in the 3D view until OK adds a copy), copying, editing
// in the edit-marker dialog, removing with the partners the kinds take along, binding and
// unbinding.
#include "dialogs/MotifTextInfoWidget.h"

#include <algorithm>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/MarkerNumbering.h"
#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwMessageBox.h"

namespace {

// Deletes a marker that is in neither the model nor the scene, with an artificial marker's
// partner when that is not the model's.
void deletePreview(TempMarker* marker, const ProbSpecModel* model) {
    if (!marker)
        return;
    if (marker->isArtificial()) {
        TempMarker* partner = MarkerPairOf(*marker);
        if (partner && !(model && ModelHoldsMarker(*model, partner)))
            delete partner;
    }
    delete marker;
}

// The Double markers of the model that double a Real marker.
std::vector<TempMarker*> doublesOf(const ProbSpecModel& model, const TempMarker* real) {
    std::vector<TempMarker*> doubles;
    if (real->typeCode() != 0)
        return doubles;
    ForEachMarker(model.markers(), [&](TempMarker* m) {
        if (m->typeCode() == 1 && MarkerPairOf(*m) == real)
            doubles.push_back(m);
    });
    return doubles;
}

// "<start> (<problem-definition name of the body>)" or "<start> (Global)".
KtStr markerTitle(const char* start, const TempMarker& marker, const ProbSpecModel& model) {
    const KtStr place = marker.body ? model.probDefBodyName(marker.body) : KtStr("Global");
    return KtStr(start) + " (" + place + ")";
}

} // namespace

// ---- The dialogs ----

void MotifTextInfoWidget::_prepareMarkerDialog(MotifCreateMarkerDialog& dialog,
                                               const char* name) {
    if (dialog.dialogWidget())
        return;
    dialog.setModality(0);
    dialog.setUserData(this);
    dialog.setPositionChangedCallback(_markerMoved);
    if (dialog.mode() == MotifCreateMarkerDialog::CreateMode) {
        dialog.setOkCallback(_createAccepted);
        dialog.setCancelCallback(_createCancelled);
        dialog.setTypeChangedCallback(_previewReplaced);
    } else {
        dialog.setOkCallback(_editAccepted);
        dialog.setCancelCallback(_editCancelled);
    }
    dialog.create(widget(), name);
    dialog.setModel(model);
}

void MotifTextInfoWidget::_markerMoved(MotifCreateMarkerDialog*, void* editor) {
    MotifTextInfoWidget* self = static_cast<MotifTextInfoWidget*>(editor);
    if (self->callback)
        self->callback->redraw();
}

void MotifTextInfoWidget::_dropCreatePreview() {
    if (_createPreview.preview)
        _createCancelled(&_createMarkerDialog, this);
}

void MotifTextInfoWidget::_showCreateDialog(TempMarker* preview, const KtNullable<float>& weight,
                                            const char* titleStart) {
    _dropCreatePreview();
    _prepareMarkerDialog(_createMarkerDialog, "CreateMarkerDialog");
    _createMarkerDialog.setTitle(markerTitle(titleStart, *preview, *model).chars());
    _createPreview.dialog = &_createMarkerDialog;
    _createPreview.preview = preview;
    if (callback) {
        callback->markerChanged(preview);
        callback->setCurrentMarker(preview);
    }
    _createMarkerDialog.setMarker(preview, weight);
    _createMarkerDialog.show();
}

// ---- Create ----

void MotifTextInfoWidget::xyzCreate(MotifMarkerGroupItem* row) {
    KagBody* body = row ? row->body() : nullptr;
    if (!model || !body || !ModelHoldsBody(*model, body))
        return;
    if (body->id() == 0) {
        KwReportError(widget(), "You cannot create a global marker.");
        return;
    }
    TempMarker* marker = NewMarkerOfType(newMarkerType());
    marker->setBody(body);
    if (!model->numberNewMarker(marker)) {
        KwReportGlobalMessages(widget());
        delete marker;
        return;
    }
    marker->setLocalPosition(KtPoint(0, 0, 0));
    _showCreateDialog(marker, KtNullable<float>(), "Create Marker");
}

void MotifTextInfoWidget::_createAccepted(MotifCreateMarkerDialog* dialog, void* editor) {
    MotifTextInfoWidget* self = static_cast<MotifTextInfoWidget*>(editor);
    dialog->hide();
    KtNullable<float> weight;
    TempMarker* preview = dialog->marker(weight);
    self->_createPreview.preview = nullptr;
    if (self->callback && preview)
        self->callback->markerRemoved(preview);
    ProbSpecModel* model = self->model;
    if (!preview || !model) {
        dialog->deleteMarker();
        return;
    }
    TempMarker* copy = CloneMarker(*preview);
    TempMarker* partner = preview->isArtificial() ? MarkerPairOf(*preview) : nullptr;
    self->addMarker(copy, weight);
    if (self->callback)
        self->callback->markerChanged(copy);
    if (partner) {
        TempMarker* partnerCopy = CloneMarker(*partner);
        SetMarkerPair(*copy, partnerCopy);
        SetMarkerPair(*partnerCopy, copy);
        const KtMessageMark mark = KtDefaultMessageList.mark();
        model->assignNewMarkerIds(partnerCopy);
        if (KtDefaultMessageList.errorSince(mark)) {
            // No id is left for the partner: the pair is not made at all.
            if (self->callback) {
                self->callback->markerRemoved(copy);
                self->callback->setCurrentMarker(nullptr);
            }
            self->removeMarker(copy);
            delete copy;
            delete partnerCopy;
            dialog->deleteMarker();
            KwReportGlobalMessages(self->widget());
            return;
        }
        self->addMarker(partnerCopy, weight);
        if (self->callback)
            self->callback->markerChanged(partnerCopy);
    }
    if (self->callback)
        self->callback->setCurrentMarker(copy);
    self->selectInList(copy, true);
    dialog->deleteMarker();
}

void MotifTextInfoWidget::_createCancelled(MotifCreateMarkerDialog* dialog, void* editor) {
    MotifTextInfoWidget* self = static_cast<MotifTextInfoWidget*>(editor);
    dialog->hide();
    KtNullable<float> weight;
    TempMarker* preview = dialog->marker(weight);
    self->_createPreview.preview = nullptr;
    if (self->callback && preview) {
        self->callback->markerRemoved(preview);
        self->callback->setCurrentMarker(nullptr);
    }
    dialog->deleteMarker();
}

void MotifTextInfoWidget::_previewReplaced(MotifCreateMarkerDialog* dialog, void* editor) {
    MotifTextInfoWidget* self = static_cast<MotifTextInfoWidget*>(editor);
    KtNullable<float> weight;
    TempMarker* fresh = dialog->marker(weight);
    // The previous preview is the one the editor handed in, whatever the scene's current
    // marker is by now.
    TempMarker* previous = self->_createPreview.preview;
    self->_createPreview.preview = fresh;
    if (previous && previous != fresh) {
        if (self->callback) {
            self->callback->markerRemoved(previous);
            self->callback->setCurrentMarker(nullptr);
        }
        deletePreview(previous, self->model);
    }
    if (self->callback && fresh) {
        self->callback->markerChanged(fresh);
        self->callback->setCurrentMarker(fresh);
    }
}

// ---- Copy ----

bool MotifTextInfoWidget::_ensureInProbDef(KagBody* body, const char* verb) {
    if (!model || !body)
        return false;
    if (model->isBodyInProbDef(body))
        return true;
    const KtStr question = KtStr("The body \"") + body->name() + "\" is not currently in the " +
                           "problem definition.  I must add the body to the problem " +
                           "definition before the marker can be " + verb + " to this body.\n" +
                           "Do you wish to add the body to the problem definition now?";
    if (KwAskQuestion(widget(), question.chars(), "OK", "Cancel", 50) != 1)
        return false;
    model->addBodyToProbDef(body);
    markAllListsDirty();
    return true;
}

void MotifTextInfoWidget::_copyTo(TempMarker* source, KagBody* target, bool keepWorldPosition) {
    if (!model || !source || !ModelHoldsMarker(*model, source))
        return;
    if (target && !_ensureInProbDef(target, "copied"))
        return;
    TempMarker* copy = source->typeCode() == 3
                           ? new TempMarker(*source)
                           : new RealMarker(static_cast<const TempMarker&>(*source));
    copy->material = nullptr;
    if (!model->numberNewMarker(copy)) {
        KwReportGlobalMessages(widget());
        delete copy;
        return;
    }
    if (keepWorldPosition) {
        if (copy->body)
            copy->rebind(nullptr);
        copy->rebind(target);
    } else {
        copy->setBody(target);
    }
    _showCreateDialog(copy, MarkerWeight(*source, *model), "Copy Marker");
}

void MotifTextInfoWidget::copy(TempMarker* marker) {
    // A global marker's copy stays global.
    if (marker)
        _copyTo(marker, marker->body, false);
}

void MotifTextInfoWidget::copyToSelectedBodyLocal(MotifMarkerItem* row) {
    if (row && _selectedBody)
        _copyTo(row->marker(), _selectedBody, false);
}

void MotifTextInfoWidget::copyToSelectedBodyGlobal(MotifMarkerItem* row) {
    if (row && _selectedBody)
        _copyTo(row->marker(), _selectedBody, true);
}

// ---- Edit ----

void MotifTextInfoWidget::edit(MotifMarkerItem* row) {
    TempMarker* marker = row ? row->marker() : nullptr;
    if (!model || !marker || !ModelHoldsMarker(*model, marker))
        return;
    _prepareMarkerDialog(_editMarkerDialog, "EditMarkerDialog");
    _editMarkerDialog.setTitle(markerTitle("Edit Marker", *marker, *model).chars());
    // The marker stays in the model while the dialog is open, so that a save meanwhile
    // writes it; the dialog checks its ids as if it were out.
    _editedMarker = marker;
    captureTarget(_editTarget, marker, ModelHoldsMarker);
    _editMarkerDialog.setMarker(marker, MarkerWeight(*marker, *model));
    _editMarkerDialog.show();
    if (callback && callback->currentMarker() != marker)
        callback->setCurrentMarker(marker);
}

void MotifTextInfoWidget::_markerLeaving(TempMarker* marker) {
    if (!marker || marker != _editedMarker)
        return;
    _editMarkerDialog.hide();
    _editTarget.release();
    _editedMarker = nullptr;
}

// OK has changed the marker in place: it leaves the numbering under the ids it had and comes
// back under the new ones. Cancel re-inserts it under the same ids, so that a position entered
// meanwhile reaches the scaling definition.
void MotifTextInfoWidget::_finishEdit(MotifCreateMarkerDialog* dialog, bool accepted) {
    dialog->hide();
    _editedMarker = nullptr;
    KtNullable<float> weight;
    dialog->marker(weight);
    actOnTarget(_editTarget, [&](TempMarker* const& marker) {
        if (accepted && marker->isArtificial() && AppOptions::instance().artificialWeightsPaired)
            if (TempMarker* partner = MarkerPairOf(*marker))
                partner->weight = marker->weight;
        if (accepted)
            model->reinsertMarker(marker, dialog->scaleIdBeforeOk(),
                                  dialog->firstFieldIdBeforeOk(), weight);
        else
            model->reinsertMarker(marker, marker->scaleId, MarkerFirstFieldIdOf(*marker),
                                  weight);
        markAllListsDirty();
        selectInList(marker, false);
        if (!callback)
            return;
        if (accepted)
            callback->setCurrentMarker(marker);
        else
            callback->redraw();
    });
}

void MotifTextInfoWidget::_editAccepted(MotifCreateMarkerDialog* dialog, void* editor) {
    static_cast<MotifTextInfoWidget*>(editor)->_finishEdit(dialog, true);
}

void MotifTextInfoWidget::_editCancelled(MotifCreateMarkerDialog* dialog, void* editor) {
    static_cast<MotifTextInfoWidget*>(editor)->_finishEdit(dialog, false);
}

void MotifTextInfoWidget::selectMarker(MotifMarkerItem* row) {
    TempMarker* marker = row ? row->marker() : nullptr;
    if (marker && callback && callback->currentMarker() != marker)
        callback->setCurrentMarker(marker);
}

// ---- Remove ----

void MotifTextInfoWidget::_removeWithPartners(TempMarker* marker) {
    switch (marker->typeCode()) {
    case 2: {
        TempMarker* partner = MarkerPairOf(*marker);
        removeMarker(marker);
        if (callback) {
            callback->setCurrentMarker(nullptr);
            callback->markerRemoved(marker);
        }
        if (partner && ModelHoldsMarker(*model, partner)) {
            removeMarker(partner);
            if (callback)
                callback->markerRemoved(partner);
            delete partner;
        }
        delete marker;
        return;
    }
    case 1:
    case 3:
        // A Double goes alone: the Real marker it doubles stays.
        removeMarker(marker);
        if (callback) {
            callback->setCurrentMarker(nullptr);
            callback->markerRemoved(marker);
        }
        delete marker;
        return;
    default:
        break;
    }
    const std::vector<TempMarker*> doubles = doublesOf(*model, marker);
    if (!doubles.empty())
        KwShowInfo(widget(),
                   "This Real marker has a Double marker associated with it.  Both markers will "
                   "be deleted.",
                   "OK", 50);
    removeMarker(marker);
    if (callback)
        callback->markerRemoved(marker);
    for (TempMarker* d : doubles) {
        removeMarker(d);
        if (callback)
            callback->markerRemoved(d);
        delete d;
    }
    delete marker;
}

void MotifTextInfoWidget::remove(MotifMarkerItem* row) {
    TempMarker* marker = row ? row->marker() : nullptr;
    if (!model || !marker || !ModelHoldsMarker(*model, marker))
        return;
    _removeWithPartners(marker);
}

void MotifTextInfoWidget::removeMarkers(const KtDArray<TempMarker*>& markers) {
    if (!model || markers.count() == 0)
        return;
    if (callback)
        callback->setCurrentMarker(nullptr);
    // Partners taken out with an earlier marker of the list, destroyed once at the latest
    // when the list is through.
    std::vector<TempMarker*> partners;
    for (int i = 0; i < markers.count(); ++i) {
        TempMarker* marker = markers[i];
        auto taken = std::find(partners.begin(), partners.end(), marker);
        if (taken != partners.end()) {
            partners.erase(taken);
            delete marker;
            continue;
        }
        // Named twice, or gone meanwhile: not the list's to destroy.
        if (!marker || !ModelHoldsMarker(*model, marker))
            continue;
        // Taken before the marker leaves: leaving clears the pointers that name it.
        TempMarker* partner = marker->isArtificial() ? MarkerPairOf(*marker) : nullptr;
        const std::vector<TempMarker*> doubles = doublesOf(*model, marker);
        removeMarker(marker);
        if (callback)
            callback->markerRemoved(marker);
        if (partner && ModelHoldsMarker(*model, partner)) {
            removeMarker(partner);
            if (callback)
                callback->markerRemoved(partner);
            partners.push_back(partner);
        }
        for (TempMarker* d : doubles) {
            removeMarker(d);
            if (callback)
                callback->markerRemoved(d);
            partners.push_back(d);
        }
        delete marker;
    }
    for (TempMarker* partner : partners)
        delete partner;
}

// ---- Bind and unbind ----

void MotifTextInfoWidget::bindToSelectedBody(MotifMarkerItem* row) {
    TempMarker* marker = row ? row->marker() : nullptr;
    KagBody* body = _selectedBody;
    if (!model || !marker || !body || !ModelHoldsMarker(*model, marker))
        return;
    if (!_ensureInProbDef(body, "bound"))
        return;
    if (callback)
        callback->markerRemoved(marker);
    if (marker->body)
        marker->rebind(nullptr);
    model->rebindMarker(marker, body);
    if (callback)
        callback->markerChanged(marker);
    markAllListsDirty();
}

void MotifTextInfoWidget::unbind(MotifMarkerItem* row) {
    TempMarker* marker = row ? row->marker() : nullptr;
    if (!model || !marker || !ModelHoldsMarker(*model, marker))
        return;
    if (callback)
        callback->markerRemoved(marker);
    marker->rebind(nullptr);
    // Re-inserted under the same ids, so that a Temp marker's scaling-definition entry, which
    // the saved file is written from, names no body any more.
    model->reinsertMarker(marker, marker->scaleId, MarkerFirstFieldIdOf(*marker),
                          MarkerWeight(*marker, *model));
    if (callback)
        callback->markerChanged(marker);
    markAllListsDirty();
}

// The weight override of a Real marker, in the "Scaling" tab's weight dialog.
void MotifTextInfoWidget::editScaleWeight(MotifMarkerItem* row) {
    if (row)
        editMarkerScaleWeight(row->marker());
}
