// The main window's saving commands, the save questions before New and Open, and the exit.
#include "app/MotifMainWindow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "dialogs/EditingHelpers.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwXUtil.h"

namespace {

const char* const kProbSpecChangedQuestion =
    "The problem specification has changed.  Do you want to save it?";

// True while a close request of the window manager is being handled: a second request that
// arrives while the first one's questions are up is ignored.
bool closeRequestActive = false;

// Adds the summary of a step by its newest message: an error after an error, a warning after
// a warning; nothing when the step added no message.
void addSummary(const KtMessageMark& mark, const char* error, const char* warning) {
    if (!KtDefaultMessageList.hasMessagesSince(mark))
        return;
    if (KtDefaultMessageList.lastIsWarning())
        KtDefaultMessageList.addWarning(warning);
    else
        KtDefaultMessageList.addError(error);
}

// The texts of the four members the Save Component commands write, in the order problem
// definition, body definition, scaling definition, limits.
struct MemberTexts {
    const char* generationError;
    const char* generationWarning;
    const char* notSaved; // printed on standard error after a failed generation
    const char* writeError;
    const char* writeWarning;
    const char* saveAsTitle;
};

const MemberTexts kMemberTexts[4] = {
    {"Error while generating the Problem Definition file.",
     "Warning while generating the Problem Definition file.", "PROBDEF file not saved!\n",
     "Error while trying to write the Problem Definition file.",
     "Warning while trying to write the Problem Definition file.", "Save Problem Definition"},
    {"Error while generating the Body Definition file.",
     "Warning while generating the Body Definition file.", "BODYDEF file not saved!\n",
     "Error while trying to write the Body Definition file.",
     "Warning while trying to write the Body Definition file.", "Save Body Definition"},
    {"Error while generating the Scaling Definition file.",
     "Warning while generating the Scaling Definition file.",
     "Scaling Definition file not saved!\n",
     "Error while trying to write the Scaling Definition file.",
     "Warning while trying to write the Scaling Definition file.", "Save Scaling Definition"},
    {"Error while generating the Limits file to be saved.",
     "Warning while generating the Limits file to be saved.", "LIMITS file not saved!\n",
     "Error while trying to write the Limits file.",
     "Warning while trying to write the Limits file.", "Save Limits"},
};

enum Member { kProbDefMember, kBodyDefMember, kScaleDefMember, kLimitsMember };

// The descriptor entry and the file-dialog record of a member.
KtFileTimestamp& entryOf(KhProbSpec& spec, int member) {
    switch (member) {
    case kProbDefMember: return spec.probDef;
    case kBodyDefMember: return spec.unscaledBodyDef;
    case kScaleDefMember: return spec.scaleDef;
    default: return spec.limits;
    }
}

int recordOf(int member) {
    switch (member) {
    case kProbDefMember: return FileChooserDefaults::kProbDef;
    case kBodyDefMember: return FileChooserDefaults::kBodyDef;
    case kScaleDefMember: return FileChooserDefaults::kScaleDef;
    default: return FileChooserDefaults::kLimits;
    }
}

bool hasPath(const KtStr& path) { return !path.isNull() && path.length() > 0; }

} // namespace

bool MotifMainWindow::_showSince(const KtMessageMark& mark) {
    const bool error = KtDefaultMessageList.errorSince(mark);
    KwReportGlobalMessages(_topForm);
    return error;
}

// ---- The ".psp" ----

KwFSDialog& MotifMainWindow::saveAsDialog() {
    if (_saveAsDialog.notCreated()) {
        _saveAsDialog.setTitle("Save Problem Specification As");
        _saveAsDialog.setFilter("*");
        _saveAsDialog.create(_topForm, "saveAsDialog");
        _saveAsDialog.setDirectory(KtProbSpecDir(), false, false);
    }
    return _saveAsDialog;
}

bool MotifMainWindow::createCompanionDirectory(Widget parent, const KtStr& path) {
    KtStr base, companion;
    ProbSpecBaseAndCompanion(path, &base, &companion);
    // Without a parent the message stays on the default list.
    auto show = [parent] {
        if (parent) {
            KwShowGlobalMessages(parent);
            KtDefaultMessageList.clear();
        }
    };
    if (KtIsDirectory(companion.chars(), true)) {
        if (!(path == _pspPath)) {
            KtDefaultMessageList.warning("Directory \"%s\" already exists.", companion.chars());
            show();
        }
        return true;
    }
    if (KtMakeDirectories(companion.chars()))
        return true;
    KtDefaultMessageList.error("Unable to create directory \"%s\".", companion.chars());
    show();
    return false;
}

bool MotifMainWindow::writeProbSpecFile(Widget parent, const KtStr& path,
                                        const KhProbSpec& descriptor, bool ask) {
    if (!hasPath(path))
        return false;
    if (KtFileExists(path.chars())) {
        if (ask && parent && KwAskYesNo(parent, "Overwrite existing file?") != 1)
            return false;
        const bool writable = KtFileWritable(path.chars());
        if (!writable || KtIsDirectory(path.chars(), true)) {
            const KtStr text = writable ? KtStr("You cannot overwrite a directory.")
                                        : KtStr("You do not have access to overwrite '") + path + "'.";
            if (parent)
                KwReportError(parent, text.chars());
            else
                KtDefaultMessageList.addError(text);
            return false;
        }
    }
    // A companion directory this step makes goes again when the file is not written, so that
    // a refused target (a pipe, a device, a full disk) leaves nothing behind.
    KtStr base, companion;
    ProbSpecBaseAndCompanion(path, &base, &companion);
    const KtStr companionName = companion.left(companion.length() - 1); // without the "/"
    struct stat companionStat;
    const bool companionExisted = lstat(companionName.chars(), &companionStat) == 0;
    createCompanionDirectory(parent, path);
    const KtMessageMark mark = KtDefaultMessageList.mark();
    descriptor.writeFile(path.chars(), &KtDefaultMessageList);
    const bool failed = KtDefaultMessageList.errorSince(mark);
    if (failed && !companionExisted)
        rmdir(companionName.chars());
    if (parent)
        KwReportGlobalMessages(parent);
    if (failed)
        return false;
    _saved = descriptor;
    return true;
}

int MotifMainWindow::runSaveAsDialog() {
    KwFSDialog& dialog = saveAsDialog();
    // File > New... shares the dialog with its own title and filter.
    dialog.setTitle("Save Problem Specification As");
    dialog.setFilter("*");
    if (!hasPath(_pspPath)) {
        dialog.rescan();
    } else {
        const KtStr directory = KtDirName(_pspPath.chars());
        dialog.setDirectory(directory.isNull() ? KtProbSpecDir() : directory, false, false);
        dialog.setFileName(_pspPath, false);
    }
    int result = 0;
    while (result == 0) {
        switch (dialog.runModal()) {
        case KwResultOk:
            if (writeProbSpecFile(dialog.widget(), dialog.selectedPath(), _current, true))
                result = 1;
            break;
        case KwResultCancel:
        case KwResultWaiting: // the dialog went away: nothing is left to answer
            result = 2;
            break;
        default:
            break;
        }
    }
    dialog.close();
    KwUpdateDisplay(_topForm);
    return result;
}

bool MotifMainWindow::_saveAsSteps() {
    KwUpdateDisplay(_topForm);
    if (runSaveAsDialog() != 1)
        return false;
    _pspPath = _saveAsDialog.selectedPath();
    setTitle(KtBaseName(_pspPath.chars()));
    return true;
}

void MotifMainWindow::saveAs() { _saveAsSteps(); }

bool MotifMainWindow::_offerToSave() {
    if (_model->hasData()) {
        _componentFileDialog.setOkValidator(SaveFileCheck, nullptr);
        if (!SaveProbSpecFiles(_topForm, _model, &_current, &_chooserDefaults,
                               &_componentFileDialog, true, &_memberBaseline))
            return false;
    }
    if (_current == _saved)
        return true;
    switch (KwAskYesNoCancel(_topForm, kProbSpecChangedQuestion)) {
    case 1:
        // A Save As that wrote nothing leaves the changes unsaved: the command stops as on
        // Cancel instead of dropping them.
        return _saveAsSteps();
    case 0:
        return true;
    default:
        return false;
    }
}

bool MotifMainWindow::confirmDiscard() { return _offerToSave(); }

void MotifMainWindow::saveAllChanges() {
    KwUpdateDisplay(_topForm);
    if (!_model->hasData())
        return;
    _componentFileDialog.setOkValidator(SaveFileCheck, nullptr);
    SaveProbSpecFiles(_topForm, _model, &_current, &_chooserDefaults, &_componentFileDialog, false,
                      &_memberBaseline);
    if (_pspPath.isNull())
        return;
    if (_current != _saved) {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        _current.writeFile(_pspPath.chars(), &KtDefaultMessageList);
        if (!_showSince(mark))
            _saved = _current;
    }
    updateMenuSensitivity();
}

// ---- Save Component ----

bool MotifMainWindow::_checksPass(bool duplicateNames) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    if (duplicateNames) {
        checkDuplicateBodyNames();
        if (_showSince(mark))
            return false;
        mark = KtDefaultMessageList.mark();
    }
    validateForSave(_model->markers(), *_model, _model->sceneModel());
    return !_showSince(mark);
}

void MotifMainWindow::_saveComponent(int member) {
    KwUpdateDisplay(_topForm);
    const MemberTexts& texts = kMemberTexts[member];
    const KtStr path = entryOf(_current, member).path;
    if (!hasPath(path))
        return;
    if (member != kLimitsMember && !_checksPass(member != kProbDefMember))
        return;

    KtMessageMark mark = KtDefaultMessageList.mark();
    std::unique_ptr<KhProbDefData> probDef;
    std::unique_ptr<KhBodyDefData> bodyDef;
    std::unique_ptr<KhScaleDefData> scaleDef;
    std::unique_ptr<KhSysVarLimits> limits;
    bool failed = false;
    if (member == kLimitsMember) {
        limits.reset(_model->sysVars.limitsList());
    } else {
        probDef.reset(_model->buildProblemDefinition(KtDefaultMessageList));
        if (member != kProbDefMember) {
            // The problem definition's own messages come first; an error there stops the
            // member that is built from it.
            failed = _showSince(mark);
            mark = KtDefaultMessageList.mark();
            if (!failed && member == kBodyDefMember)
                bodyDef.reset(_model->buildBodyDefinition(*probDef, KtDefaultMessageList));
            else if (!failed)
                scaleDef = std::make_unique<KhScaleDefData>(_model->scaleDef());
        }
    }
    addSummary(mark, texts.generationError, texts.generationWarning);
    if (_showSince(mark) || failed) {
        std::fputs(texts.notSaved, stderr);
        return;
    }

    mark = KtDefaultMessageList.mark();
    switch (member) {
    case kProbDefMember: probDef->writeFile(path.chars()); break;
    case kBodyDefMember: bodyDef->writeFile(path.chars(), probDef.get()); break;
    case kScaleDefMember: scaleDef->writeFile(path.chars(), *probDef); break;
    default: limits->writeFile(path.chars()); break;
    }
    const bool written = !KtDefaultMessageList.errorSince(mark);
    addSummary(mark, texts.writeError, texts.writeWarning);
    _showSince(mark);
    // The file now holds what the model generated: a later Save All Changes takes it as the
    // editor's own, not another program's.
    if (written) {
        ProbSpecFileSet generated;
        switch (member) {
        case kProbDefMember: generated.probDef = *probDef; break;
        case kBodyDefMember: generated.bodyDef = *bodyDef; break;
        case kScaleDefMember: generated.scaleDef = *scaleDef; break;
        default: generated.limits = *limits; break;
        }
        _memberBaseline.recordWritten(member, generated, path.chars());
    }
}

void MotifMainWindow::saveProbDef() { _saveComponent(kProbDefMember); }
void MotifMainWindow::saveBodyDef() { _saveComponent(kBodyDefMember); }
void MotifMainWindow::saveScaleDef() { _saveComponent(kScaleDefMember); }
void MotifMainWindow::saveLimits() { _saveComponent(kLimitsMember); }

// ---- Save Component As ----

void MotifMainWindow::_saveComponentAs(int member) {
    KwUpdateDisplay(_topForm);
    if (member != kLimitsMember) {
        updateMenuSensitivity();
        KwUpdateDisplay(_topForm);
        if (!_checksPass(true))
            return;
    }
    _componentFileDialog.setTitle(kMemberTexts[member].saveAsTitle);
    _componentFileDialog.setOkValidator(SaveFileCheck, nullptr);
    KuFSDialogSettings& record = _chooserDefaults.record(recordOf(member));
    if (_componentFileDialog.runModalWithSettings(record) != KwResultOk || !hasPath(record.path))
        return;
    const KtStr path = record.path;
    switch (member) {
    case kProbDefMember: writeProbDefTo(path); break;
    case kBodyDefMember: writeBodyDefTo(path); break;
    case kScaleDefMember: writeScaleDefTo(path); break;
    default: writeLimitsTo(path); break;
    }
}

void MotifMainWindow::saveProbDefAs() { _saveComponentAs(kProbDefMember); }
void MotifMainWindow::saveBodyDefAs() { _saveComponentAs(kBodyDefMember); }
void MotifMainWindow::saveScaleDefAs() { _saveComponentAs(kScaleDefMember); }
void MotifMainWindow::saveLimitsAs() { _saveComponentAs(kLimitsMember); }

void MotifMainWindow::writeProbDefTo(const KtStr& path) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    std::unique_ptr<KhProbDefData> probDef(_model->buildProblemDefinition(KtDefaultMessageList));
    if (KtDefaultMessageList.errorSince(mark)) {
        KtDefaultMessageList.error("Error while generating %s.", "a Problem Definition file");
        _showSince(mark);
        return;
    }
    if (KtDefaultMessageList.hasMessagesSince(mark)) {
        KtDefaultMessageList.addWarning("Warning while generating a Problem Definition File.");
        _showSince(mark);
    }
    mark = KtDefaultMessageList.mark();
    probDef->writeFile(path.chars());
    if (_showSince(mark))
        return;
    _current.probDef = KtFileTimestamp(path, 0);
    updateMenuSensitivity();
}

// The body and scaling definitions are built and checked before anything is written, so that
// a failed generation never replaces a good file. `build` makes the member against the problem
// definition and returns the function that writes it.
namespace {

template <class Build>
bool writeBuiltMember(const ProbSpecModel& model, const KtStr& path, const char* error,
                      const char* warning, Widget parent, Build build) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    std::unique_ptr<KhProbDefData> probDef(model.buildProblemDefinition(KtDefaultMessageList));
    std::function<void(const char*)> write;
    if (!KtDefaultMessageList.errorSince(mark))
        write = build(*probDef);
    const auto stopOnError = [&] {
        if (!KtDefaultMessageList.errorSince(mark))
            return false;
        KtDefaultMessageList.addError(error);
        KwReportGlobalMessages(parent);
        return true;
    };
    if (stopOnError())
        return false;
    if (KtDefaultMessageList.hasMessagesSince(mark)) {
        KtDefaultMessageList.addWarning(warning);
        KwReportGlobalMessages(parent);
    }
    mark = KtDefaultMessageList.mark();
    write(path.chars());
    if (stopOnError())
        return false;
    KwReportGlobalMessages(parent);
    return true;
}

} // namespace

void MotifMainWindow::writeBodyDefTo(const KtStr& path) {
    const ProbSpecModel& model = *_model;
    if (!writeBuiltMember(model, path, "Error while trying to output an Unscaled Body Definition file.",
                          "Warning while trying to output an Unscaled Body Definition file.",
                          _topForm, [&](const KhProbDefData& probDef) {
                              std::shared_ptr<KhBodyDefData> bodyDef(
                                  model.buildBodyDefinition(probDef, KtDefaultMessageList));
                              return [bodyDef, &probDef](const char* to) {
                                  bodyDef->writeFile(to, &probDef);
                              };
                          }))
        return;
    _current.unscaledBodyDef = KtFileTimestamp(path, 0);
    updateMenuSensitivity();
}

void MotifMainWindow::writeScaleDefTo(const KtStr& path) {
    const ProbSpecModel& model = *_model;
    if (!writeBuiltMember(model, path, "Error while trying to output a Scaling Definition file.",
                          "Warning while trying to output a Scaling Definition file.", _topForm,
                          [&](const KhProbDefData& probDef) {
                              auto scaleDef = std::make_shared<KhScaleDefData>(model.scaleDef());
                              return [scaleDef, &probDef](const char* to) {
                                  scaleDef->writeFile(to, probDef);
                              };
                          }))
        return;
    _current.scaleDef = KtFileTimestamp(path, 0);
    updateMenuSensitivity();
}

void MotifMainWindow::writeLimitsTo(const KtStr& path) {
    KwUpdateDisplay(_topForm);
    KtMessageMark mark = KtDefaultMessageList.mark();
    checkSysVarLimits(_model->sysVars);
    if (KtDefaultMessageList.hasMessagesSince(mark) && KtDefaultMessageList.lastIsWarning()) {
        KtDefaultMessageList.addWarning("There are invalid System Variable limits.");
        _showSince(mark);
    }
    mark = KtDefaultMessageList.mark();
    std::unique_ptr<KhSysVarLimits> limits(_model->sysVars.limitsList());
    limits->writeFile(path.chars());
    if (_showSince(mark))
        return;
    _current.limits = KtFileTimestamp(path, 0);
    updateMenuSensitivity();
}

// ---- Search parameters ----

void MotifMainWindow::saveSearchParametersAs() {
    KwUpdateDisplay(_topForm);
    if (_searchParametersDialog.notCreated()) {
        _searchParametersDialog.setTitle("Save Search Parameters");
        _searchParametersDialog.setUserData(this);
        _searchParametersDialog.setOkCallback(_writeSearchParametersOk);
        _searchParametersDialog.setCancelCallback(_closeSearchParametersDialog);
        _searchParametersDialog.create(_topForm, "saveSearchParametersFileDialog");
    }
    _searchParametersDialog.applySettings(
        _chooserDefaults.record(FileChooserDefaults::kSearchParameters));
    _searchParametersDialog.refresh();
    _searchParametersDialog.show();
    _searchParametersDialog.prepareSelection();
}

void MotifMainWindow::_writeSearchParametersOk(KwFSDialog* dialog, void* self) {
    static_cast<MotifMainWindow*>(self)->writeSearchParameters(dialog);
}

void MotifMainWindow::_closeSearchParametersDialog(KwFSDialog* dialog, void*) { dialog->close(); }

void MotifMainWindow::writeSearchParameters(KwFSDialog* dialog) {
    KwUpdateDisplay(_topForm);
    const KtStr path = dialog->selectedPath();
    if (!hasPath(path))
        return;
    if (!SaveFileCheck(dialog, nullptr))
        return;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    _model->searchData.writeFile(path.chars());
    if (_showSince(mark))
        return;
    dialog->close();
    _current.searchParameters = KtFileTimestamp(path, 0);
    updateMenuSensitivity();
}

// ---- Exit ----

void MotifMainWindow::_exitSteps() {
    KwUpdateDisplay(_topForm);
    if (_model->hasData() && !_offerToSave())
        return;
    if (KwAskYesNo(_topForm, "Exit - Are you sure?") != 1)
        return;
    _threeDView.detachProblemSpec(_model);
    if (_exitAction)
        _exitAction(this, _exitArgument);
}

void MotifMainWindow::exitCommand() { _exitSteps(); }

void MotifMainWindow::_closeWindowRequest(Widget, XtPointer clientData, XtPointer) {
    // While member files load, the read's cancel hook dispatches this request too: the model
    // must not go away under the running read.
    if (closeRequestActive || static_cast<MotifMainWindow*>(clientData)->isLoading())
        return;
    closeRequestActive = true;
    static_cast<MotifMainWindow*>(clientData)->_exitSteps();
    // The steps came back: the exit did not happen.
    closeRequestActive = false;
}
