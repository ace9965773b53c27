// The file commands' loading: File > Open... and the ".psp" named on the command line,
// File > New... and File > Edit..., the graphic-mapping import and export and the default
// system variables.
#include "app/MainWindowFileCommands.h"

#include <Xm/Xm.h>

#include <cstring>
#include <memory>

#include "app/GraphicMappingLoader.h"
#include "app/MotifMainWindow.h"
#include "app/ProbSpecComponentChooser.h"
#include "dialogs/EditingHelpers.h"
#include "editor/AppOptions.h"
#include "editor/motif/HListDialog.h"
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
#include "widgets/KwWorkingDialog.h"
#include "widgets/KwXUtil.h"

MainWindowFileCommands::MainWindowFileCommands(MotifMainWindow& window) : _window(window) {
    _exportMappingSettings.filter = "*";
    _exportMappingSettings.historyKey = "default";
    _defaultSysVars.directory = "";
    _defaultSysVars.filter = "*";
    _defaultSysVars.historyKey = "default";
}

MainWindowFileCommands::~MainWindowFileCommands() = default;

ProbSpecComponentChooser& MainWindowFileCommands::editChooser() {
    if (!_editChooser)
        _editChooser = std::make_unique<ProbSpecComponentChooser>();
    return *_editChooser;
}

ProbSpecComponentChooser& MainWindowFileCommands::newChooser() {
    if (!_newChooser)
        _newChooser = std::make_unique<ProbSpecComponentChooser>();
    return *_newChooser;
}

void MainWindowFileCommands::_setLoading(bool loading) {
    _loading = loading;
    // The menus, the editor and the 3D view take no input while the read runs; the working
    // dialog, made under the top form, stays usable.
    if (_window._menuBar)
        XtSetSensitive(_window._menuBar, !loading);
    if (_window._topForm)
        if (Widget inner = XtNameToWidget(_window._topForm, "innerForm"))
            XtSetSensitive(inner, !loading);
}

// ---- File > Edit... ----

void MainWindowFileCommands::editProbSpecCommand() {
    if (_loading)
        return;
    editProbSpec(nullptr);
    if (_window._editor->hasSelectedBody())
        _window._editor->clearSelectedBody();
    if (_window._threeDView.hasSceneSelection())
        _window._threeDView.clearBodySelection();
}

bool MainWindowFileCommands::editProbSpec(const KhProbSpec* descriptor) {
    if (_loading)
        return false;
    // The changed members and the ".psp" are offered for saving first; Cancel, or a Save As
    // that did not happen after Yes, stops the command.
    if (_window._model->hasData() && !confirmDiscard())
        return false;

    KwUpdateDisplay(_window._topForm);
    ProbSpecComponentChooser& chooser = editChooser();
    if (chooser.notCreated()) {
        chooser.create(_window._topForm, "editProbSpecDialog");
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
            KwUpdateDisplay(_window._topForm);
            KhProbSpec chosen = chooser.spec();
            // The chooser names members only; the free entries of the ".psp" stay with it.
            chosen.userValues = start.userValues;
            chosen.updateFileTimes();
            if (_window._model->hasData() && chosen == _current) {
                // The members the model holds, none changed on disk since they were read:
                // the model stays as it is, and nothing is read or rebuilt.
                setComponentDialogFiles(_current);
                result = true;
            } else {
                // The members the model holds go into the set; the load reads only the ones
                // chosen anew or changed on disk.
                const KtMessageMark mark = KtDefaultMessageList.mark();
                _fileSet.reset(_window._model->toFileSet());
                if (KtDefaultMessageList.errorSince(mark))
                    KtDefaultMessageList.addError(
                        "Error while preparing to edit the Problem Specification.");
                KwReportGlobalMessages(_window._topForm);
                const KhProbSpec previous = _current;
                if (loadWithWorkingDialog(_window._topForm, chosen, previous) &&
                    !KwReportGlobalMessages(_window._topForm)) {
                    _current = chosen;
                    _current.updateFileTimes();
                    setComponentDialogFiles(_current);
                    result = true;
                }
            }
        }
        _fileSet.reset();
        _window.updateMenuSensitivity();
        _window._redrawIfShown();
        if (result)
            break;
    }
    _fileSet.reset();
    return result;
}

bool MainWindowFileCommands::loadWithWorkingDialog(Widget parent, const KhProbSpec& next,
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
    KwUpdateDisplay(_window._topForm);
    _workingDialog = &dialog;

    const bool loaded = loadSelectedFiles(next, previous);
    if (!loaded) {
        KwProcessPendingEvents(_window._context);
        // A cancelled load reports nothing.
        if (_loadResult == KwResultCancel)
            KtDefaultMessageList.clear();
    }
    dialog.hide();
    KwProcessPendingEvents(_window._context);
    _loadResult = KwResultWaiting;
    _workingDialog = nullptr;
    return loaded;
}

bool MainWindowFileCommands::loadSelectedFiles(const KhProbSpec& next, const KhProbSpec& previous) {
    // The readers poll the hook; it pumps events so that the working dialog's Cancel is heard.
    // Until the read ends, every menu command returns at once and the window takes no input.
    struct LoadScope {
        MainWindowFileCommands* window;
        KtCancelHookFunc hook;
        void* hookData;
        explicit LoadScope(MainWindowFileCommands* w) : window(w), hook(KtCancelHook), hookData(KtCancelHookData) {
            KtCancelHook = isLoadCancelled;
            KtCancelHookData = w;
            w->_setLoading(true);
            KwUpdateDisplay(w->_window._topForm);
            KwSetCursor(w->_window._topForm, 150);
        }
        ~LoadScope() {
            KtCancelHook = hook;
            KtCancelHookData = hookData;
            window->_setLoading(false);
            KwResetCursor(window->_window._topForm);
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

bool MainWindowFileCommands::readMemberFiles(const KhProbSpec& previous, const KhProbSpec& next,
                                      ProbSpecFileSet& set) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    loadMemberFiles(previous, next, set);
    if (KtDefaultMessageList.errorSince(mark)) {
        KtDefaultMessageList.addError("Error while trying to load the selected files.");
        // A read cancelled from the working dialog reports nothing.
        if (_loadResult != KwResultCancel)
            _window._showMessages();
        return false;
    }
    if (KtDefaultMessageList.hasMessagesSince(mark) && KtDefaultMessageList.lastIsWarning()) {
        KtDefaultMessageList.addWarning("Warning while trying to load the selected files.");
        _window._showMessages();
    }
    set.pruneLimitsIfFilesChanged(previous);
    return true;
}

bool MainWindowFileCommands::isLoadCancelled(void* data) {
    auto* self = static_cast<MainWindowFileCommands*>(data);
    KwProcessPendingEvents(self->_window._context);
    return self->_loadResult == KwResultCancel;
}

void MainWindowFileCommands::requestLoadCancel(KwWorkingDialog*, void* data) {
    static_cast<MainWindowFileCommands*>(data)->_loadResult = KwResultCancel;
}

// ---- File > New... ----

void MainWindowFileCommands::newProbSpec() {
    if (_loading)
        return;
    if (_window._model->hasData() && !confirmDiscard())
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
        KwUpdateDisplay(_window._topForm);
        return;
    }
    dialog.close();
    KwUpdateDisplay(_window._topForm);
    newChooser().setPspPath(chosen);
    chooseNewComponents();
}

bool MainWindowFileCommands::checkProbSpecExtension(Widget parent, const KtStr& path) {
    KtStr directory, stem, extension;
    KtSplitPath(path.charsOrEmpty(), &directory, &stem, &extension);
    if (extension.isNull() || extension != "psp")
        return refuse(parent, "Problem specifications must have an extension of \".psp\".");
    return true;
}

void MainWindowFileCommands::chooseNewComponents() {
    KwUpdateDisplay(_window._topForm);
    ProbSpecComponentChooser& chooser = newChooser();
    if (chooser.notCreated()) {
        chooser.create(_window._topForm, "newProbSpecDialog");
        chooser.setTitle("New Problem Specification");
    }
    chooser.clear();
    for (;;) {
        const int answer = chooser.runModal();
        if (answer != KwResultOk || loadNewComponents(chooser))
            break;
    }
    _window.updateFileMenuSensitivity();
    if (_window._menus.editMenu)
        XtSetSensitive(_window._menus.editMenu, _window._hasContent());
    _window._threeDView.updateControls();
    _window._redrawIfShown();
}

bool MainWindowFileCommands::loadNewComponents(ProbSpecComponentChooser& chooser) {
    KwUpdateDisplay(_window._topForm);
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
    _window.setTitle(KtBaseName(_pspPath.chars()));
    setDefaultFileNames(_pspPath);
    setComponentDialogFiles(next);
    _window.updateMenuSensitivity();
    _window._redrawIfShown();
    return true;
}

// ---- Import and export ----

bool MainWindowFileCommands::runImportMappingDialog(KwFSDialog& dialog, KaGraphicMapping** mapping) {
    auto read = std::make_unique<KaGraphicMapping>();
    if (!loadGraphicMappingFile(dialog, *read, _window._topForm))
        return false;
    delete *mapping;
    *mapping = read.release();
    return true;
}

void MainWindowFileCommands::importGraphicMapping() {
    if (_loading)
        return;
    KwUpdateDisplay(_window._topForm);
    if (_importMappingDialog.notCreated()) {
        _importMappingDialog.setTitle("Import Mapping");
        const KtStr dof = KtDofDir();
        _importMappingDialog.setDirectory(dof, false, true);
        _importMappingDialog.setFilter("*");
        _importMappingDialog.create(_window._topForm, "mappingFileDialog");
    }
    KaGraphicMapping* mapping = nullptr;
    if (!runImportMappingDialog(_importMappingDialog, &mapping))
        return;
    std::unique_ptr<KaGraphicMapping> owned(mapping);
    importGraphicMappingFrom(*owned);
}

void MainWindowFileCommands::importGraphicMappingFrom(const KaGraphicMapping& mapping) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    // The import only ever adds bodies to the problem definition.
    const auto memberCount = [this] {
        const std::unique_ptr<KtList<KagBody*>> members(_window._model->probDefBodies());
        return members ? members->count() : 0;
    };
    const int membersBefore = memberCount();
    _window._threeDView.detachProblemSpec(_window._model.get());
    _window._model->importGraphicMapping(mapping, AppOptions::instance(), KtDefaultMessageList);
    _window._threeDView.attachProblemSpec(_window._model.get());
    if (KtDefaultMessageList.errorSince(mark))
        KtDefaultMessageList.addError("Error while trying to import the Graphic Mapping file.");
    _window._showMessages();
    _window._editor->mappingChanged(memberCount() != membersBefore);
    _window._redrawIfShown();
}

void MainWindowFileCommands::exportGraphicMapping() {
    if (_loading)
        return;
    KwUpdateDisplay(_window._topForm);
    if (_exportMappingDialog.notCreated()) {
        _exportMappingDialog.setTitle("Export Graphic Mapping");
        _exportMappingDialog.setUserData(this);
        _exportMappingDialog.setOkCallback([](KwFSDialog* dialog, void* self) {
            static_cast<MainWindowFileCommands*>(self)->writeExportedMapping(*dialog);
        });
        _exportMappingDialog.setCancelCallback([](KwFSDialog* dialog, void*) { dialog->close(); });
        _exportMappingDialog.create(_window._topForm, "exportMappingFileDialog");
    }
    _exportMappingDialog.setDirectory(_exportMappingSettings.directory, false, true);
    _exportMappingDialog.setFileName(_exportMappingSettings.path, false);
    _exportMappingDialog.setFilter(_exportMappingSettings.filter);
    _window.updateMenuSensitivity();
    KwUpdateDisplay(_window._topForm);

    bool all = true, none = true;
    if (KagModel* scene = _window._model->sceneModel()) {
        for (int i = 1; i < scene->bodies.count(); ++i) {
            const KagBody* body = scene->body(i);
            const bool in = body && _window._model->isBodyInProbDef(body);
            all = all && in;
            none = none && !in;
        }
    }
    if (all == none) {
        const KwAnswer answer = KwAskQuestion3(
            _window._topForm,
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

void MainWindowFileCommands::writeExportedMapping(KwFSDialog& dialog) {
    KwUpdateDisplay(_window._topForm);
    const KtStr path = dialog.selectedPath();
    if (!SaveFileCheck(&dialog, nullptr))
        return;
    if (!targetIsFree(dialog.dialogWidget(), path, _current, nullptr, false))
        return;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    std::unique_ptr<KaGraphicMapping> mapping(_window._model->exportMapping(_exportAll));
    if (mapping)
        mapping->writeFile(path.chars());
    const bool failed = KtDefaultMessageList.errorSince(mark);
    _window._showMessages();
    // After a failed write the dialog stays up for another name.
    if (failed)
        return;
    dialog.close();
    _window.updateMenuSensitivity();
}

void MainWindowFileCommands::exportDefaultSysVars() {
    if (_loading)
        return;
    KwUpdateDisplay(_window._topForm);
    _componentFileDialog.setTitle("Save Default System Variable file");
    _componentFileDialog.setUserData(nullptr);
    _componentTarget = nullptr;
    // The file is written by the dialog's OK, after the target checks: a failed write leaves
    // the dialog up for another name, as a refused target does.
    _componentFileDialog.setOkValidator(
        [](KwFSDialog* dialog, void* self) {
            if (!_componentTargetCheck(dialog, self))
                return false;
            auto* commands = static_cast<MainWindowFileCommands*>(self);
            return commands->_writeDefaultSysVars(dialog->selectedPath(), dialog->dialogWidget());
        },
        this);
    _componentFileDialog.runModalWithSettings(_defaultSysVars);
    _componentFileDialog.setOkValidator(_componentTargetCheck, this);
}

bool MainWindowFileCommands::writeDefaultSysVars(KuFSDialogSettings& settings) {
    return _writeDefaultSysVars(settings.path, _window._topForm);
}

bool MainWindowFileCommands::_writeDefaultSysVars(const KtStr& path, Widget messageParent) {
    KwUpdateDisplay(_window._topForm);
    KaMotion motion;
    motion.insertFrame(KaFrame(1, _window._model->sysVars.highestId()));
    const KtMessageMark mark = KtDefaultMessageList.mark();
    motion.save(path.chars(), &KtDefaultMessageList);
    const bool written = !KtDefaultMessageList.errorSince(mark);
    KwReportGlobalMessages(messageParent);
    return written;
}


// ---- Loading ----

void MainWindowFileCommands::loadMemberFiles(const KhProbSpec& previous, const KhProbSpec& next,
                                      ProbSpecFileSet& set) {
    set.probSpec = previous;
    const StrTree warnings = set.loadFiles(next);
    if (warnings.children().count() == 0)
        return;
    MotifStrTreeItem root(warnings);
    HListDialog dialog;
    dialog.setButtons(1);
    dialog.create(_window._topForm, "warningDialog");
    dialog.setTitle("Warnings");
    dialog.setTree(&root);
}

bool MainWindowFileCommands::showLoadErrors(ProbSpecFileSet& set) {
    const StrTree errors = set.checkErrors();
    if (errors.isEmpty() || errors.children().count() == 0)
        return true;
    MotifStrTreeItem root(errors);
    HListDialog dialog;
    dialog.setButtons(2);
    dialog.create(_window._topForm, "ErrorsDialog");
    dialog.setTitle("Errors");
    XBell(XtDisplay(_window._topForm), 100);
    // No answer (the dialog went away) counts as OK; Cancel and a window close stop.
    return dialog.setTree(&root) != KwResultCancel;
}

int MainWindowFileCommands::integrateProbSpec(ProbSpecFileSet& set, const KhProbSpec& descriptor) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    // The set is dropped after the load and integrated in two steps. The first, with a scene
    // of the bodies and materials alone, reports every error while the problem open is still
    // there: a failed load keeps it. The second builds the whole scene once that problem has
    // gone, so that its memory serves the build instead of adding to the load's peak.
    auto checked = std::make_unique<ProbSpecModel>();
    checked->integrateHoldingGeometry(set, AppOptions::instance());
    const bool checkErred = KtDefaultMessageList.anyErrorSince(mark);
    if (KtDefaultMessageList.hasMessagesSince(mark) && KtDefaultMessageList.lastIsWarning())
        _window._showMessages();
    else if (KtDefaultMessageList.errorSince(mark)) {
        KtDefaultMessageList.addError("Unable to integrate the Problem Specification data.");
        _window._showMessages();
        return 1;
    }
    _window._threeDView.detachProblemSpec(_window._model.get());
    // An empty problem stands in while the scene is built: nothing keeps pointers into the one
    // that went.
    auto standIn = std::make_unique<ProbSpecModel>();
    _window._editor->setModel(standIn.get());
    _window._pairDialog->setModel(standIn.get());
    _window._model = std::move(standIn);
    auto model = std::make_unique<ProbSpecModel>();
    // The second step repeats the first one's messages, which were shown; an error it would
    // report alone is shown once the problem is in place.
    const KtMessageList shown = KtDefaultMessageList;
    const KtMessageMark repeated = KtDefaultMessageList.mark();
    model->integrateHeldGeometry(*checked, set, AppOptions::instance());
    checked.reset();
    const bool newError = !checkErred && KtDefaultMessageList.anyErrorSince(repeated);
    if (!newError)
        KtDefaultMessageList = shown;
    _current = descriptor;
    _current.updateFileTimes();
    _memberBaseline.record(*model, _current);
    _window._model = std::move(model);
    _window._editor->setModel(_window._model.get());
    _window._camerasDialog->setNumberOfCameras(_window._model->numCameras);
    _window._pairDialog->setModel(_window._model.get());
    _window._threeDView.attachProblemSpec(_window._model.get());
    _window._editor->markAllListsDirty();
    _window._threeDView.updateControls();
    if (newError)
        _window._showMessages();
    return 0;
}

int MainWindowFileCommands::loadProbSpec(const KtStr& path) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    KhProbSpec next;
    next.readFile(path.chars(), &KtDefaultMessageList);
    if (KtDefaultMessageList.errorSince(mark)) {
        KtDefaultMessageList.error("Error while reading problem specification file \"%s\"", path.charsOrEmpty());
        _window.updateMenuSensitivity();
        return 0;
    }
    _window._showMessages();

    int result = 0;
    _fileSet = std::make_unique<ProbSpecFileSet>();
    const KhProbSpec empty;
    mark = KtDefaultMessageList.mark();
    loadMemberFiles(empty, next, *_fileSet);
    if (KtDefaultMessageList.errorSince(mark)) {
        KtDefaultMessageList.addError("Error while trying to load the problem specification files.");
        _window._showMessages();
    } else {
        if (KtDefaultMessageList.hasMessagesSince(mark) && KtDefaultMessageList.lastIsWarning()) {
            KtDefaultMessageList.addWarning("Warning while trying to load the problem specification files.");
            _window._showMessages();
        }
        _fileSet->pruneLimitsIfFilesChanged(empty);
        if (!showLoadErrors(*_fileSet)) {
            result = 255;
        } else if (integrateProbSpec(*_fileSet, next) == 0) {
            _pspPath = KtAbsolutePath(path.chars());
            _saved = _current;
            _window.setTitle(KtBaseName(_pspPath.chars()));
            setDefaultFileNames(_pspPath);
            setComponentDialogFiles(_fileSet->probSpec);
            result = 1;
        }
    }
    _window.updateMenuSensitivity();
    _fileSet.reset();
    return result;
}

void ProbSpecBaseAndCompanion(const KtStr& pspPath, KtStr* base, KtStr* companion) {
    const KtStr name = KtBaseName(pspPath.chars());
    const char* chars = name.chars();
    const char* dot = chars ? strrchr(chars, '.') : nullptr;
    *base = dot ? name.left(int(dot - chars)) : name;
    *companion = KtDirName(pspPath.chars()) + "/" + *base + "/";
}

void MainWindowFileCommands::setDefaultFileNames(const KtStr& pspPath) {
    KtStr base, companion;
    ProbSpecBaseAndCompanion(pspPath, &base, &companion);
    const auto setDefault = [&](KuFSDialogSettings& r, const char* extension) {
        r.directory = companion;
        r.filter = companion + "*" + extension;
        r.path = companion + base + extension;
    };
    setDefault(_chooserDefaults.searchParameters, ".sch");
    for (const MemberFile& member : MemberFiles())
        setDefault(_chooserDefaults.record(member.kind), member.extension);
    const KtStr dof = KtDofDir();
    _exportMappingSettings.directory = dof;
    _exportMappingSettings.path = dof + base + ".dof";
    _exportMappingSettings.filter = "*.dof";
    _defaultSysVars.directory = KtMotionDir();
    _defaultSysVars.path = _defaultSysVars.directory;
}

void MainWindowFileCommands::setComponentDialogFiles(const KhProbSpec& descriptor) {
    const auto setFile = [](KuFSDialogSettings& r, const KtFileTimestamp& entry) {
        if (entry.path.isNull())
            return;
        r.directory = KtDirName(entry.path.chars());
        r.path = entry.path;
    };
    setFile(_chooserDefaults.searchParameters, descriptor.searchParameters);
    for (const MemberFile& member : MemberFiles())
        setFile(_chooserDefaults.record(member.kind), descriptor.*member.entry);
}

void MainWindowFileCommands::openProbSpec() {
    KwUpdateDisplay(_window._topForm);
    if (!confirmDiscard())
        return;
    if (_openDialog.notCreated()) {
        _openDialog.setTitle("Load Problem Specification");
        _openDialog.create(_window._topForm, "probSpecDialog");
        _openDialog.setFilter("*.psp");
        const KtStr dir = KtProbSpecDir();
        _openDialog.setDirectory(dir, false, false);
        _openDialog.setFileName(dir, false);
        // File dialogs made from now on take history mode 2.
        KuFSDialogBase::defaultHistoryMode = 2;
    }
    KhProbSpec chosen;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    if (!_openDialog.run(chosen, _pspPath)) {
        _window._showMessages();
        return;
    }
    const KtStr chosenPath = _openDialog.selectedPath();
    // An error the dialog itself pushed (checking the chosen file's members) sends the user
    // to the member-file repair below; older messages on the list do not.
    const bool failed = KtDefaultMessageList.errorSince(mark);
    _window._showMessages();
    if (!failed) {
        chosen.updateFileTimes();
        const int result = loadProbSpec(chosenPath);
        if (result == 1) {
            KtDefaultMessageList.clear();
            if (_window._editor->hasSelectedBody())
                _window._editor->clearSelectedBody();
            if (_window._threeDView.hasSceneSelection())
                _window._threeDView.clearBodySelection();
            _window._redrawIfShown();
            return;
        }
        if (result == 255)
            return;
    }
    // The member files did not pass: the user corrects them in the Edit chooser, which starts
    // in the chosen file's directories.
    _window._showMessages();
    const KtStr previousPath = _pspPath;
    _pspPath = chosenPath;
    if (editProbSpec(&chosen)) {
        _window.setTitle(KtBaseName(_pspPath.chars()));
        setDefaultFileNames(_pspPath);
        setComponentDialogFiles(_current);
    } else {
        // The .psp loaded before stays, and with it the path it is saved to: a later save
        // must not write its descriptor over the file that failed to load.
        _pspPath = previousPath;
    }
    _fileSet.reset();
}
