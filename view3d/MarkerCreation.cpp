// "XYZ Create..." of the view's "Marker" menu: a marker of the chosen kind on the selected body,
// shown in the scene as the current marker while the create-marker dialog is up. OK hands a
// clone to the owner through the marker-created callback; the dialog's own marker, the
// preview, never reaches the model.
#include "view3d/MotifThreeDView.h"

#include <memory>
#include <utility>

#include "editor/MarkerMaking.h"
#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwMessageBox.h"

namespace {

MotifThreeDView* viewOf(void* data) {
    return static_cast<MotifThreeDView*>(data);
}

// A clone of the marker; for an artificial marker with a partner a clone pair, each pointing at
// the other, the clone owning its partner's clone until the model takes both.
std::unique_ptr<TempMarker> cloneWithPartner(const TempMarker& marker) {
    std::unique_ptr<TempMarker> clone(CloneMarker(marker));
    if (!clone)
        return nullptr;
    clone->material = nullptr;
    if (marker.isArtificial()) {
        if (const TempMarker* partner = MarkerPairOf(marker)) {
            std::unique_ptr<TempMarker> partnerClone(CloneMarker(*partner));
            partnerClone->material = nullptr;
            SetMarkerPair(*partnerClone, clone.get());
            SetMarkerPair(*clone, partnerClone.release());
        }
    }
    return clone;
}

// Frees a marker that is not the model's, with the partner an artificial marker owns then.
void discardMarker(std::unique_ptr<TempMarker> marker) {
    const std::unique_ptr<TempMarker> partner(
        marker && marker->isArtificial() ? MarkerPairOf(*marker) : nullptr);
}

} // namespace

void MotifThreeDView::xyzCreateMarker() {
    // The menu item is sensitive only with a problem-definition body selected.
    KagBody* body = _scene.hasSelection() ? _scene.currentBody() : nullptr;
    if (!_model || !_form || !body || !_model->isBodyInProbDef(body))
        return;
    _cancelPreview();
    if (!_createDialog) {
        _createDialog = std::make_unique<MotifCreateMarkerDialog>(MotifCreateMarkerDialog::CreateMode);
        _createDialog->setModality(0);
        _createDialog->setTitle("Create Marker");
        _createDialog->setUserData(this);
        _createDialog->setOkCallback(onCreateDialogOk);
        _createDialog->setCancelCallback(onCreateDialogCancel);
        _createDialog->setPositionChangedCallback(
            [](MotifCreateMarkerDialog*, void* view) { viewOf(view)->redraw(); });
        _createDialog->setTypeChangedCallback(onCreateDialogTypeChanged);
        _createDialog->create(_form, "XYZCreateMarkerDialog");
    }
    _createDialog->setModel(_model);
    // A Temp marker's reference body is the selected body, as its body.
    NewMarkerPlace place;
    place.body = body;
    std::unique_ptr<TempMarker> made = MakeNewMarker(*_model, _markerCreationType, place);
    if (!made) {
        KwReportGlobalMessages(_form);
        return;
    }
    TempMarker* marker = made.release();
    _preview = marker;
    markerChanged(marker, false);
    setCurrentMarker(marker);
    _createDialog->setMarker(marker, KtNullable<float>());
    _createDialog->show();
}

void MotifThreeDView::_removePreview(TempMarker* preview) {
    if (!preview)
        return;
    removeMarkerDrawables(preview);
    if (preview == _currentMarker) {
        setCurrentMarker(nullptr);
        _iconBar.setRepositionOn(false);
        _iconBar.update();
    }
    _resolveTest();
}

void MotifThreeDView::_cancelPreview() {
    if (_preview && _createDialog)
        onCreateDialogCancel(_createDialog.get(), this);
}

void MotifThreeDView::onCreateDialogOk(MotifCreateMarkerDialog* dialog, void* data) {
    MotifThreeDView* view = viewOf(data);
    dialog->hide();
    KtNullable<float> weight;
    TempMarker* preview = dialog->marker(weight);
    view->_removePreview(preview);
    view->_preview = nullptr;
    if (preview) {
        std::unique_ptr<TempMarker> clone = cloneWithPartner(*preview);
        if (clone && view->_markerCreated.function) {
            // The callback's owner takes the clone.
            TempMarker* created = clone.release();
            view->_markerCreated.function(view, view->_markerCreated.data, created);
            if (view->_model)
                MarkPairedMarkers(const_cast<KtList<TempMarker*>&>(view->_model->markers()),
                                  created);
        } else {
            // Nobody takes it.
            discardMarker(std::move(clone));
        }
    }
    dialog->deleteMarker();
    if (view->_formRealized())
        view->redraw();
}

void MotifThreeDView::onCreateDialogCancel(MotifCreateMarkerDialog* dialog, void* data) {
    MotifThreeDView* view = viewOf(data);
    dialog->hide();
    KtNullable<float> weight;
    view->_removePreview(dialog->marker(weight));
    view->_preview = nullptr;
    view->setCurrentMarker(nullptr);
    dialog->deleteMarker();
    if (view->_formRealized())
        view->redraw();
}

void MotifThreeDView::onCreateDialogTypeChanged(MotifCreateMarkerDialog* dialog, void* data) {
    MotifThreeDView* view = viewOf(data);
    KtNullable<float> weight;
    TempMarker* fresh = dialog->marker(weight);
    // The dialog has let go of the previous preview: it is the view's to delete.
    TempMarker* previous = view->_preview;
    view->_preview = fresh;
    if (previous && previous != fresh) {
        view->_removePreview(previous);
        view->setCurrentMarker(nullptr);
        discardMarker(std::unique_ptr<TempMarker>(previous));
    }
    if (fresh) {
        view->markerChanged(fresh, false);
        view->setCurrentMarker(fresh);
    }
    if (view->_formRealized())
        view->redraw();
}
