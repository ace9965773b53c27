// The main window's member-file commands (File > New..., File > Edit...), the graphic-mapping
// import and export, the default system variables, the Edit menu and the Help menu.
#include "app/MotifMainWindow.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "app/AppStartup.h"
#include "app/GraphicMappingLoader.h"
#include "app/ProbSpecComponentChooser.h"
#include "app/ReleaseNotes.h"
#include "dialogs/EditingHelpers.h"
#include "editor/AppOptions.h"
#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwScrolledTextDialog.h"
#include "widgets/KwWorkingDialog.h"
#include "widgets/KwXUtil.h"

namespace {

// The release notes dialog of the process, made on first use.
KwScrolledTextDialog* changesDialog = nullptr;

} // namespace

ProbSpecComponentChooser& MotifMainWindow::editChooser() {
    if (!_editChooser)
        _editChooser = std::make_unique<ProbSpecComponentChooser>();
    return *_editChooser;
}

ProbSpecComponentChooser& MotifMainWindow::newChooser() {
    if (!_newChooser)
        _newChooser = std::make_unique<ProbSpecComponentChooser>();
    return *_newChooser;
}

void MotifMainWindow::_setLoading(bool loading) {
    _loading = loading;
    // The menus, the editor and the 3D view take no input while the read runs; the working
    // dialog, made under the top form, stays usable.
    if (_menuBar)
        XtSetSensitive(_menuBar, !loading);
    if (_topForm)
        if (Widget inner = XtNameToWidget(_topForm, "innerForm"))
            XtSetSensitive(inner, !loading);
}

// ---- File > Edit... ----

void MotifMainWindow::editProbSpecCommand() {
    if (_loading)
        return;
    editProbSpec(nullptr);
    if (_editor->hasSelectedBody())
        _editor->clearSelectedBody();
    if (_threeDView.hasSceneSelection())
        _threeDView.clearBodySelection();
}

bool MotifMainWindow::editProbSpec(const KhProbSpec* descriptor) {
    if (_loading)
        return false;
    // The changed members and the ".psp" are offered for saving first; Cancel, or a Save As
    // that did not happen after Yes, stops the command.
    if (_model->hasData() && !confirmDiscard())
        return false;

    KwUpdateDisplay(_topForm);
    ProbSpecComponentChooser& chooser = editChooser();
    if (chooser.notCreated()) {
        chooser.create(_topForm, "editProbSpecDialog");
        chooser.setTitle("Edit Problem Specification");
    }
    const KhProbSpec start = descriptor ? *descriptor : _current;
    chooser.setSpec(start);
    chooser.setPspPath(_pspPath);
    _fileSet.reset();

    bool result = false;
    for (;;) {
        const int answer = chooser.runModal();
        if (answer == KwResultCancel || answer == KwResultWaiting) {
            // Cancel, or the chooser went away without an answer.
            break;
        }
        if (answer == KwResultOk) {
            KwUpdateDisplay(_topForm);
            KhProbSpec chosen = chooser.spec();
            // The chooser names members only; the free entries of the ".psp" stay with it.
            chosen.userValues = start.userValues;
            chosen.updateFileTimes();
            if (_model->hasData() && chosen == _current) {
                // The members the model holds, none changed on disk since they were read:
                // the model stays as it is, and nothing is read or rebuilt.
                setComponentDialogFiles(_current);
                result = true;
            } else {
                // The members the model holds go into the set; the load reads only the ones
                // chosen anew or changed on disk.
                const KtMessageMark mark = KtDefaultMessageList.mark();
                _fileSet.reset(_model->toFileSet());
                if (KtDefaultMessageList.errorSince(mark))
                    KtDefaultMessageList.addError(
                        "Error while preparing to edit the Problem Specification.");
                KwReportGlobalMessages(_topForm);
                const KhProbSpec previous = _current;
                if (loadWithWorkingDialog(_topForm, chosen, previous) &&
                    !KwReportGlobalMessages(_topForm)) {
                    _current = chosen;
                    _current.updateFileTimes();
                    setComponentDialogFiles(_current);
                    result = true;
                }
            }
        }
        _fileSet.reset();
        updateMenuSensitivity();
        _redrawIfShown();
        if (result)
            break;
    }
    _fileSet.reset();
    return result;
}

bool MotifMainWindow::loadWithWorkingDialog(Widget parent, const KhProbSpec& next,
                                            const KhProbSpec& previous) {
    KwWorkingDialog dialog;
    dialog.message = "Loading Problem Specification Files...";
    dialog.cancelCallback = requestLoadCancel;
    dialog.userData = this;
    _loadResult = KwResultWaiting;
    dialog.create(parent, "loadingProbSpecWorkingDialog");
    dialog.hideHelpButton();
    dialog.hideOkButton();
    dialog.showNow();
    KwUpdateDisplay(_topForm);
    _workingDialog = &dialog;

    const bool loaded = loadSelectedFiles(next, previous);
    if (!loaded) {
        KwProcessPendingEvents(_context);
        // A cancelled load reports nothing.
        if (_loadResult == KwResultCancel)
            KtDefaultMessageList.clear();
    }
    dialog.hide();
    KwProcessPendingEvents(_context);
    _loadResult = KwResultWaiting;
    _workingDialog = nullptr;
    return loaded;
}

bool MotifMainWindow::loadSelectedFiles(const KhProbSpec& next, const KhProbSpec& previous) {
    // The readers poll the hook; it pumps events so that the working dialog's Cancel is heard.
    // Until the read ends, every menu command returns at once and the window takes no input.
    struct LoadScope {
        MotifMainWindow* window;
        KtCancelHookFunc hook;
        void* hookData;
        explicit LoadScope(MotifMainWindow* w) : window(w), hook(KtCancelHook), hookData(KtCancelHookData) {
            KtCancelHook = isLoadCancelled;
            KtCancelHookData = w;
            w->_setLoading(true);
            KwUpdateDisplay(w->_topForm);
            KwSetCursor(w->_topForm, 150);
        }
        ~LoadScope() {
            KtCancelHook = hook;
            KtCancelHookData = hookData;
            window->_setLoading(false);
            KwResetCursor(window->_topForm);
        }
    };

    bool ok = false;
    {
        LoadScope scope(this);
        if (!_fileSet)
            _fileSet = std::make_unique<ProbSpecFileSet>();
        if (!readMemberFiles(previous, next, *_fileSet))
            return false;
    }
    // The checks and the new model run after the read, with the window usable again.
    ok = showLoadErrors(*_fileSet) && integrateProbSpec(*_fileSet, next) == 0;
    return ok;
}

bool MotifMainWindow::readMemberFiles(const KhProbSpec& previous, const KhProbSpec& next,
                                      ProbSpecFileSet& set) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    loadMemberFiles(previous, next, set);
    if (KtDefaultMessageList.errorSince(mark)) {
        KtDefaultMessageList.addError("Error while trying to load the selected files.");
        // A read cancelled from the working dialog reports nothing.
        if (_loadResult != KwResultCancel)
            _showMessages();
        return false;
    }
    if (KtDefaultMessageList.hasMessagesSince(mark) && KtDefaultMessageList.lastIsWarning()) {
        KtDefaultMessageList.addWarning("Warning while trying to load the selected files.");
        _showMessages();
    }
    set.pruneLimitsIfFilesChanged(previous);
    return true;
}

bool MotifMainWindow::isLoadCancelled(void* data) {
    auto* self = static_cast<MotifMainWindow*>(data);
    KwProcessPendingEvents(self->_context);
    return self->_loadResult == KwResultCancel;
}

void MotifMainWindow::requestLoadCancel(KwWorkingDialog*, void* data) {
    static_cast<MotifMainWindow*>(data)->_loadResult = KwResultCancel;
}

// ---- File > New... ----

void MotifMainWindow::newProbSpec() {
    if (_loading)
        return;
    if (_model->hasData() && !confirmDiscard())
        return;
    KwFSDialog& dialog = saveAsDialog();
    dialog.setDirectory(KtProbSpecDir(), false, false);
    dialog.setFilter("*.psp");
    dialog.setTitle("New Problem Specification");
    KtStr chosen;
    for (;;) {
        const int answer = dialog.runModal();
        if (answer == KwResultOk) {
            chosen = dialog.selectedPath();
            if (checkProbSpecExtension(dialog.widget(), chosen) &&
                createCompanionDirectory(dialog.widget(), chosen))
                break;
            continue;
        }
        // Cancel, or the dialog went away unanswered (running it again would not wait).
        dialog.close();
        KwUpdateDisplay(_topForm);
        return;
    }
    dialog.close();
    KwUpdateDisplay(_topForm);
    newChooser().setPspPath(chosen);
    chooseNewComponents();
}

bool MotifMainWindow::checkProbSpecExtension(Widget parent, const KtStr& path) {
    KtStr directory, stem, extension;
    KtSplitPath(path.charsOrEmpty(), &directory, &stem, &extension);
    if (extension.isNull() || extension != "psp") {
        KwReportError(parent, "Problem specifications must have an extension of \".psp\".");
        return false;
    }
    return true;
}

void MotifMainWindow::chooseNewComponents() {
    KwUpdateDisplay(_topForm);
    ProbSpecComponentChooser& chooser = newChooser();
    if (chooser.notCreated()) {
        chooser.create(_topForm, "newProbSpecDialog");
        chooser.setTitle("New Problem Specification");
    }
    chooser.clear();
    for (;;) {
        const int answer = chooser.runModal();
        if (answer != KwResultOk || loadNewComponents(chooser))
            break;
    }
    updateFileMenuSensitivity();
    if (_menus.editMenu)
        XtSetSensitive(_menus.editMenu, _hasContent());
    _threeDView.updateControls();
    _redrawIfShown();
}

bool MotifMainWindow::loadNewComponents(ProbSpecComponentChooser& chooser) {
    KwUpdateDisplay(_topForm);
    const KhProbSpec next = chooser.spec();
    const KhProbSpec empty;
    auto set = std::make_unique<ProbSpecFileSet>();
    if (!readMemberFiles(empty, next, *set))
        return false;
    if (!showLoadErrors(*set) || integrateProbSpec(*set, next) != 0)
        return false;
    set.reset();
    // Nothing of the new ".psp" is on disk yet: it counts as changed until it is written, even
    // when its members are those of the .psp loaded before.
    _saved = KhProbSpec();
    _pspPath = chooser.pspPath();
    setTitle(KtBaseName(_pspPath.chars()));
    setDefaultFileNames(_pspPath);
    setComponentDialogFiles(next);
    updateMenuSensitivity();
    _redrawIfShown();
    return true;
}

// ---- Import and export ----

bool MotifMainWindow::runImportMappingDialog(KwFSDialog& dialog, KaGraphicMapping** mapping) {
    auto read = std::make_unique<KaGraphicMapping>();
    if (!loadGraphicMappingFile(dialog, *read, _topForm))
        return false;
    delete *mapping;
    *mapping = read.release();
    return true;
}

void MotifMainWindow::importGraphicMapping() {
    if (_loading)
        return;
    KwUpdateDisplay(_topForm);
    if (_importMappingDialog.notCreated()) {
        _importMappingDialog.setTitle("Import Mapping");
        const KtStr dof = KtDofDir();
        _importMappingDialog.setDirectory(dof, false, true);
        _importMappingDialog.setFilter("*");
        _importMappingDialog.create(_topForm, "mappingFileDialog");
    }
    KaGraphicMapping* mapping = nullptr;
    if (!runImportMappingDialog(_importMappingDialog, &mapping))
        return;
    std::unique_ptr<KaGraphicMapping> owned(mapping);
    const KtMessageMark mark = KtDefaultMessageList.mark();
    _threeDView.detachProblemSpec(_model.get());
    _model->importGraphicMapping(*owned, AppOptions::instance(), KtDefaultMessageList);
    _threeDView.attachProblemSpec(_model.get());
    if (KtDefaultMessageList.errorSince(mark))
        KtDefaultMessageList.addError("Error while trying to import the Graphic Mapping file.");
    _showMessages();
    _editor->markAllListsDirty();
    _redrawIfShown();
}

void MotifMainWindow::exportGraphicMapping() {
    if (_loading)
        return;
    KwUpdateDisplay(_topForm);
    if (_exportMappingDialog.notCreated()) {
        _exportMappingDialog.setTitle("Export Graphic Mapping");
        _exportMappingDialog.setUserData(this);
        _exportMappingDialog.setOkCallback([](KwFSDialog* dialog, void* self) {
            static_cast<MotifMainWindow*>(self)->writeExportedMapping(*dialog);
        });
        _exportMappingDialog.setCancelCallback([](KwFSDialog* dialog, void*) { dialog->close(); });
        _exportMappingDialog.create(_topForm, "exportMappingFileDialog");
    }
    _exportMappingDialog.setDirectory(_exportMappingSettings.directory, false, true);
    _exportMappingDialog.setFileName(_exportMappingSettings.path, false);
    _exportMappingDialog.setFilter(_exportMappingSettings.filter);
    updateMenuSensitivity();
    KwUpdateDisplay(_topForm);

    bool all = true, none = true;
    if (KagModel* scene = _model->sceneModel()) {
        for (int i = 1; i < scene->bodies.count(); ++i) {
            const KagBody* body = scene->body(i);
            const bool in = body && _model->isBodyInProbDef(body);
            all = all && in;
            none = none && !in;
        }
    }
    if (all == none) {
        const KwAnswer answer = KwAskQuestion3(
            _topForm,
            "Do you wish to output ALL the bodies in the current Model, or just the bodies in "
            "the current PROBLEM DEFINITION?",
            "All", "Problem Definition", "Cancel", 50);
        if (answer == KwAnswerFirst)
            _exportAll = true;
        else if (answer == KwAnswerSecond)
            _exportAll = false;
        else
            return;
    }
    _exportMappingDialog.show();
}

void MotifMainWindow::writeExportedMapping(KwFSDialog& dialog) {
    KwUpdateDisplay(_topForm);
    const KtStr path = dialog.selectedPath();
    if (!SaveFileCheck(&dialog, nullptr))
        return;
    std::unique_ptr<KaGraphicMapping> mapping(_model->exportMapping(_exportAll));
    if (mapping)
        mapping->writeFile(path.chars());
    _showMessages();
    dialog.close();
    updateMenuSensitivity();
}

void MotifMainWindow::exportDefaultSysVars() {
    if (_loading)
        return;
    KwUpdateDisplay(_topForm);
    _componentFileDialog.setTitle("Save Default System Variable file");
    _componentFileDialog.setUserData(nullptr);
    _componentFileDialog.setOkValidator(SaveFileCheck, nullptr);
    if (_componentFileDialog.runModalWithSettings(_defaultSysVars) == KwResultOk)
        writeDefaultSysVars(_defaultSysVars);
}

void MotifMainWindow::writeDefaultSysVars(KuFSDialogSettings& settings) {
    KwUpdateDisplay(_topForm);
    KaMotion motion;
    motion.insertFrame(KaFrame(1, _model->sysVars.highestId()));
    motion.save(settings.path.chars(), &KtDefaultMessageList);
    _showMessages();
}

// ---- Edit menu ----

void MotifMainWindow::editCameras() {
    if (_loading)
        return;
    KwUpdateDisplay(_topForm);
    _camerasDialog->setNumberOfCameras(_model->numCameras);
    _camerasDialog->show();
}

void MotifMainWindow::clearMarkerIds(const KtList<TempMarker*>& markers) {
    ForEachMarker(markers, [](TempMarker* marker) {
        marker->scaleId = 0;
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
        scaleIds.take(m->scaleId);
        if (m->isFixed())
            firstFieldIds.take(MarkerFirstFieldIdOf(*m));
    });
    ForEachMarker(markers, [&](TempMarker* marker) {
        const int scaleId = scaleIds.smallestFree();
        scaleIds.release(marker->scaleId);
        scaleIds.take(scaleId);
        marker->scaleId = scaleId;
        if (marker->isFixed()) {
            const int firstFieldId = firstFieldIds.smallestFree();
            firstFieldIds.release(MarkerFirstFieldIdOf(*marker));
            firstFieldIds.take(firstFieldId);
            SetMarkerFirstFieldId(*marker, firstFieldId);
        }
    });
}

void MotifMainWindow::renumberMarkers() {
    if (_loading)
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
    if (_loading)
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
    if (_loading)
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
    if (_loading)
        return;
    KwUpdateDisplay(_topForm);
    showChanges(_topForm);
}
