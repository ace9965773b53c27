// The main window's Edit menu (cameras, renumbering of markers and system variables) and Help
// menu (the version and the release notes).
#include "app/MotifMainWindow.h"

#include <set>
#include <vector>

#include "app/AppStartup.h"
#include "app/ReleaseNotes.h"
#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwScrolledTextDialog.h"
#include "widgets/KwXUtil.h"

namespace {

// The release notes dialog of the process, made on first use.
KwScrolledTextDialog* changesDialog = nullptr;

} // namespace

// ---- Edit menu ----

void MotifMainWindow::editCameras() {
    if (isLoading())
        return;
    KwUpdateDisplay(_topForm);
    _camerasDialog->setNumberOfCameras(_model->numCameras);
    _camerasDialog->show();
}

void MotifMainWindow::clearMarkerIds(const KtList<TempMarker*>& markers) {
    ForEachMarker(markers, [](TempMarker* marker) {
        marker->setScaleId(0);
        if (marker->isFixed())
            SetMarkerFirstFieldId(*marker, 0);
    });
}

namespace {

// The marker ids 1 ... 999 in use, each with the number of markers holding it, and the
// smallest one no marker holds, kept up to date as markers take and give up ids.
class MarkerIdsInUse {
public:
    MarkerIdsInUse() : _holders(size_t(kHighestMarkerId) + 1, 0) {
        for (int id = 1; id <= kHighestMarkerId; ++id)
            _free.insert(_free.end(), id);
    }
    void take(int id) {
        if (id >= 1 && id <= kHighestMarkerId && _holders[size_t(id)]++ == 0)
            _free.erase(id);
    }
    void release(int id) {
        if (id >= 1 && id <= kHighestMarkerId && --_holders[size_t(id)] == 0)
            _free.insert(id);
    }
    // -1 when every id up to the ceiling is held.
    int smallestFree() const { return _free.empty() ? -1 : *_free.begin(); }

private:
    std::vector<int> _holders;
    std::set<int> _free;
};

} // namespace

void MotifMainWindow::assignMarkerIds(const KtList<TempMarker*>& markers) {
    // Each marker in list order takes the smallest id no marker holds, its own old one still
    // counted as held, and gives up the old one. The ids in use are counted once and followed
    // from marker to marker, so the list is walked twice whatever its length.
    MarkerIdsInUse scaleIds, firstFieldIds;
    ForEachMarker(markers, [&](const TempMarker* m) {
        scaleIds.take(m->scaleId());
        if (m->isFixed())
            firstFieldIds.take(MarkerFirstFieldIdOf(*m));
    });
    ForEachMarker(markers, [&](TempMarker* marker) {
        const int scaleId = scaleIds.smallestFree();
        scaleIds.release(marker->scaleId());
        scaleIds.take(scaleId);
        marker->setScaleId(scaleId);
        if (marker->isFixed()) {
            const int firstFieldId = firstFieldIds.smallestFree();
            firstFieldIds.release(MarkerFirstFieldIdOf(*marker));
            firstFieldIds.take(firstFieldId);
            SetMarkerFirstFieldId(*marker, firstFieldId);
        }
    });
}

void MotifMainWindow::renumberMarkers() {
    if (isLoading())
        return;
    KwUpdateDisplay(_topForm);
    _model->prepareMarkerRenumbering();
    clearMarkerIds(_model->markers());
    assignMarkerIds(_model->markers());
    // The fix markers kept from the loaded definitions follow the fixed markers, so that the
    // First Field IDs written stay contiguous.
    int fixed = 0;
    ForEachMarker(_model->markers(), [&fixed](TempMarker* marker) { fixed += marker->isFixed(); });
    _model->renumberKeptFixMarkers(fixed + 1);
    _model->applyMarkerRenumbering();
    // The rows and the view show the ids; neither may keep the old ones.
    _editor->markAllListsDirty();
    _threeDView.mappingChanged();
    _redrawIfShown();
}

void MotifMainWindow::renumberSysVars() {
    if (isLoading())
        return;
    KwUpdateDisplay(_topForm);
    // Open dialogs that hold variable ids would act on whichever variable takes the id next.
    _editor->closeSysVarIdDialogs();
    _model->renumberSysVars();
    if (_model->previewMotion() && _model->mapping())
        _model->previewMotion()->setNumSysVars(_model->mapping()->numSysVars);
    _editor->markAllListsDirty();
    _threeDView.mappingChanged();
    _redrawIfShown();
}

// ---- Help menu ----

void ShowVersionMessage(Widget parent) {
    KwShowInfo(parent, VandraVersionText().chars(), "OK", 80);
}

void MotifMainWindow::showVersionCommand() {
    if (isLoading())
        return;
    KwUpdateDisplay(_topForm);
    ShowVersionMessage(_topForm);
}

void MotifMainWindow::showChanges(Widget parent) {
    if (!changesDialog)
        changesDialog = new KwScrolledTextDialog;
    // Made again when the window it was made under has gone.
    if (!changesDialog->dialogWidget()) {
        changesDialog->setButtons(3);
        changesDialog->setTitle("Changes");
        changesDialog->setColumns(80);
        changesDialog->setRows(25);
        changesDialog->setEditable(false);
        changesDialog->setCursorPositionVisible(false);
        changesDialog->create(parent, "changesDialog");
        changesDialog->appendText(VandraReleaseNotes());
        changesDialog->setInsertionPosition(0);
    }
    changesDialog->show();
}

void MotifMainWindow::showChangesCommand() {
    if (isLoading())
        return;
    KwUpdateDisplay(_topForm);
    showChanges(_topForm);
}
