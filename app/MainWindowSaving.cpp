// The file commands' saving: Save As, Save All Changes, Save Component and Save Component
// As, the search parameters, the save questions before New and Open, and the exit.
#include "app/MainWindowFileCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/MotifMainWindow.h"
#include "dialogs/EditingHelpers.h"
#include "editor/MemberFiles.h"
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

bool hasPath(const KtStr& path) { return !path.isNull() && path.length() > 0; }

} // namespace

bool MainWindowFileCommands::refuse(Widget parent, const char* text) {
    if (parent)
        KwReportError(parent, text);
    else
        KtDefaultMessageList.addError(text);
    return false;
}

bool MainWindowFileCommands::targetIsFree(Widget parent, const KtStr& path,
                                          const KhProbSpec& descriptor,
                                          KtFileTimestamp KhProbSpec::*own, bool pspAllowed) {
    KtStr refusal;
    if (!pspAllowed && PathsNameOneFile(path, _pspPath)) {
        refusal.format("\"%s\" is the file of the open problem specification; choose another "
                       "file.",
                       path.chars());
    } else if (const char* taken = DescriptorFileAt(descriptor, path, own)) {
        refusal.format("\"%s\" is the %s file of the open problem specification; choose "
                       "another file.",
                       path.chars(), taken);
    }
    return refusal.isNull() || refuse(parent, refusal.chars());
}

bool MainWindowFileCommands::_promptedTargetCheck(KwFSDialog* dialog, void* data) {
    auto* self = static_cast<MainWindowFileCommands*>(data);
    if (!SaveFileCheck(dialog, nullptr))
        return false;
    return self->targetIsFree(dialog->dialogWidget(), dialog->selectedPath(), KhProbSpec(),
                              nullptr, false);
}

bool MainWindowFileCommands::_componentTargetCheck(KwFSDialog* dialog, void* data) {
    auto* self = static_cast<MainWindowFileCommands*>(data);
    if (!SaveFileCheck(dialog, nullptr))
        return false;
    return self->targetIsFree(dialog->dialogWidget(), dialog->selectedPath(), self->_current,
                              self->_componentTarget, false);
}

bool MainWindowFileCommands::_showSince(const KtMessageMark& mark) {
    const bool error = KtDefaultMessageList.errorSince(mark);
    KwReportGlobalMessages(_window._topForm);
    return error;
}

// ---- The ".psp" ----

KwFSDialog& MainWindowFileCommands::saveAsDialog() {
    if (_saveAsDialog.notCreated()) {
        _saveAsDialog.setTitle("Save Problem Specification As");
        _saveAsDialog.setFilter("*");
        _saveAsDialog.create(_window._topForm, "saveAsDialog");
        _saveAsDialog.setDirectory(KtProbSpecDir(), false, false);
    }
    return _saveAsDialog;
}

bool MainWindowFileCommands::createCompanionDirectory(Widget parent, const KtStr& path) {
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

bool MainWindowFileCommands::writeProbSpecFile(Widget parent, const KtStr& path,
                                        const KhProbSpec& descriptor, bool ask) {
    if (!hasPath(path))
        return false;
    if (KtFileExists(path.chars())) {
        if (ask && parent && KwAskYesNo(parent, "Overwrite existing file?") != KwAnswerYes)
            return false;
        const bool writable = KtFileWritable(path.chars());
        if (!writable || KtIsDirectory(path.chars(), true)) {
            const KtStr text = writable ? KtStr("You cannot overwrite a directory.")
                                        : KtStr("You do not have access to overwrite '") + path + "'.";
            return refuse(parent, text.chars());
        }
    }
    // The ".psp" never goes over a file it names; the open one is its own.
    if (!targetIsFree(parent, path, descriptor, nullptr, true))
        return false;
    // Without the extension the companion directory would take the file's own name, and the
    // file could not be written beside it.
    if (!checkProbSpecExtension(parent, path))
        return false;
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

int MainWindowFileCommands::runSaveAsDialog() {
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
    int result = KwResultWaiting;
    while (result == KwResultWaiting) {
        switch (dialog.runModal()) {
        case KwResultOk:
            if (writeProbSpecFile(dialog.widget(), dialog.selectedPath(), _current, true))
                result = KwResultOk;
            break;
        case KwResultCancel:
        case KwResultWaiting: // the dialog went away: nothing is left to answer
            result = KwResultCancel;
            break;
        default:
            break;
        }
    }
    dialog.close();
    KwUpdateDisplay(_window._topForm);
    return result;
}

bool MainWindowFileCommands::_saveAsSteps() {
    KwUpdateDisplay(_window._topForm);
    if (runSaveAsDialog() != KwResultOk)
        return false;
    _pspPath = _saveAsDialog.selectedPath();
    _window.setTitle(KtBaseName(_pspPath.chars()));
    return true;
}

void MainWindowFileCommands::saveAs() { _saveAsSteps(); }

bool MainWindowFileCommands::_offerToSave() {
    if (_window._model->hasData()) {
        // The saver itself refuses the descriptor's other files; the check keeps the .psp.
        _componentFileDialog.setOkValidator(_promptedTargetCheck, this);
        if (!SaveProbSpecFiles(_window._topForm, _window._model.get(), &_current, &_chooserDefaults,
                               &_componentFileDialog, true, &_memberBaseline))
            return false;
    }
    if (_current == _saved)
        return true;
    switch (KwAskYesNoCancel(_window._topForm, kProbSpecChangedQuestion)) {
    case KwAnswerYes:
        // A Save As that wrote nothing leaves the changes unsaved: the command stops as on
        // Cancel instead of dropping them.
        return _saveAsSteps();
    case KwAnswerNo:
        return true;
    default:
        return false;
    }
}

bool MainWindowFileCommands::confirmDiscard() { return _offerToSave(); }

void MainWindowFileCommands::saveAllChanges() {
    KwUpdateDisplay(_window._topForm);
    if (!_window._model->hasData())
        return;
    _componentFileDialog.setOkValidator(SaveFileCheck, nullptr);
    SaveProbSpecFiles(_window._topForm, _window._model.get(), &_current, &_chooserDefaults, &_componentFileDialog, false,
                      &_memberBaseline);
    if (_pspPath.isNull())
        return;
    if (_current != _saved) {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        _current.writeFile(_pspPath.chars(), &KtDefaultMessageList);
        if (!_showSince(mark))
            _saved = _current;
    }
    _window.updateMenuSensitivity();
}

// ---- Save Component ----

void MainWindowFileCommands::_saveComponent(MemberKind kind) {
    KwUpdateDisplay(_window._topForm);
    const MemberFile& member = MemberFileOf(kind);
    const MemberFile::Texts& texts = member.texts;
    const KtStr path = (_current.*member.entry).path;
    if (!hasPath(path))
        return;
    if (!_memberChecksPass(member, member.writtenAgainstProbDef))
        return;

    KtMessageMark mark = KtDefaultMessageList.mark();
    ProbSpecFileSet generated;
    bool failed = false;
    if (member.writtenAgainstProbDef) {
        // The problem definition's own messages come first; an error there stops the member
        // that is built from it.
        MemberFileOf(kProbDefMember).generate(*_window._model, generated, KtDefaultMessageList);
        failed = _showSince(mark);
        mark = KtDefaultMessageList.mark();
    }
    if (!failed)
        member.generate(*_window._model, generated, KtDefaultMessageList);
    addSummary(mark, texts.componentGenerationError, texts.componentGenerationWarning);
    if (_showSince(mark) || failed) {
        std::fputs(texts.componentNotSaved, stderr);
        return;
    }

    mark = KtDefaultMessageList.mark();
    member.write(generated, path.chars());
    const bool written = !KtDefaultMessageList.errorSince(mark);
    addSummary(mark, texts.componentWriteError, texts.componentWriteWarning);
    _showSince(mark);
    // The file now holds what the model generated: a later Save All Changes takes it as the
    // editor's own, not another program's.
    if (written)
        _memberBaseline.recordWritten(kind, generated, path.chars());
}

void MainWindowFileCommands::saveProbDef() { _saveComponent(kProbDefMember); }
void MainWindowFileCommands::saveBodyDef() { _saveComponent(kBodyDefMember); }
void MainWindowFileCommands::saveScaleDef() { _saveComponent(kScaleDefMember); }
void MainWindowFileCommands::saveLimits() { _saveComponent(kLimitsMember); }

// ---- Save Component As ----

void MainWindowFileCommands::_saveComponentAs(MemberKind kind) {
    KwUpdateDisplay(_window._topForm);
    const MemberFile& member = MemberFileOf(kind);
    if (member.checkedBeforeSave) {
        _window.updateMenuSensitivity();
        KwUpdateDisplay(_window._topForm);
        if (!_memberChecksPass(member, true))
            return;
    }
    _componentFileDialog.setTitle(member.texts.saveAsTitle);
    _componentTarget = member.entry;
    _componentFileDialog.setOkValidator(_componentTargetCheck, this);
    KuFSDialogSettings& record = _chooserDefaults.record(kind);
    if (_componentFileDialog.runModalWithSettings(record) != KwResultOk || !hasPath(record.path))
        return;
    const KtStr path = record.path;
    writeMemberTo(kind, path);
}

void MainWindowFileCommands::saveProbDefAs() { _saveComponentAs(kProbDefMember); }
void MainWindowFileCommands::saveBodyDefAs() { _saveComponentAs(kBodyDefMember); }
void MainWindowFileCommands::saveScaleDefAs() { _saveComponentAs(kScaleDefMember); }
void MainWindowFileCommands::saveLimitsAs() { _saveComponentAs(kLimitsMember); }

void MainWindowFileCommands::writeProbDefTo(const KtStr& path) { writeMemberTo(kProbDefMember, path); }
void MainWindowFileCommands::writeBodyDefTo(const KtStr& path) { writeMemberTo(kBodyDefMember, path); }
void MainWindowFileCommands::writeScaleDefTo(const KtStr& path) { writeMemberTo(kScaleDefMember, path); }
void MainWindowFileCommands::writeLimitsTo(const KtStr& path) { writeMemberTo(kLimitsMember, path); }

// The member is generated (after the problem definition when it is written against it) and
// its messages shown before anything is written, so that a failed generation never replaces a
// good file.
void MainWindowFileCommands::writeMemberTo(MemberKind kind, const KtStr& path) {
    const MemberFile& member = MemberFileOf(kind);
    const MemberFile::Texts& texts = member.texts;
    KtMessageMark mark = KtDefaultMessageList.mark();
    if (kind == kLimitsMember) {
        KwUpdateDisplay(_window._topForm);
        checkSysVarLimits(_window._model->sysVars);
        if (KtDefaultMessageList.hasMessagesSince(mark) && KtDefaultMessageList.lastIsWarning()) {
            KtDefaultMessageList.addWarning("There are invalid System Variable limits.");
            _showSince(mark);
        }
        mark = KtDefaultMessageList.mark();
    }
    ProbSpecFileSet generated;
    if (member.writtenAgainstProbDef)
        MemberFileOf(kProbDefMember).generate(*_window._model, generated, KtDefaultMessageList);
    if (!KtDefaultMessageList.errorSince(mark))
        member.generate(*_window._model, generated, KtDefaultMessageList);
    if (KtDefaultMessageList.errorSince(mark)) {
        if (texts.saveAsGenerationError)
            KtDefaultMessageList.addError(texts.saveAsGenerationError);
        _showSince(mark);
        return;
    }
    if (KtDefaultMessageList.hasMessagesSince(mark)) {
        if (texts.saveAsGenerationWarning)
            KtDefaultMessageList.addWarning(texts.saveAsGenerationWarning);
        _showSince(mark);
    }
    mark = KtDefaultMessageList.mark();
    member.write(generated, path.chars());
    if (KtDefaultMessageList.errorSince(mark)) {
        if (texts.saveAsWriteError)
            KtDefaultMessageList.addError(texts.saveAsWriteError);
        _showSince(mark);
        return;
    }
    _showSince(mark);
    _current.*member.entry = KtFileTimestamp(path, 0);
    _window.updateMenuSensitivity();
}

// ---- Search parameters ----

void MainWindowFileCommands::saveSearchParametersAs() {
    KwUpdateDisplay(_window._topForm);
    if (_searchParametersDialog.notCreated()) {
        _searchParametersDialog.setTitle("Save Search Parameters");
        _searchParametersDialog.setUserData(this);
        _searchParametersDialog.setOkCallback(_writeSearchParametersOk);
        _searchParametersDialog.setCancelCallback(_closeSearchParametersDialog);
        _searchParametersDialog.create(_window._topForm, "saveSearchParametersFileDialog");
    }
    _searchParametersDialog.applySettings(_chooserDefaults.searchParameters);
    _searchParametersDialog.refresh();
    _searchParametersDialog.show();
    _searchParametersDialog.prepareSelection();
}

void MainWindowFileCommands::_writeSearchParametersOk(KwFSDialog* dialog, void* self) {
    static_cast<MainWindowFileCommands*>(self)->writeSearchParameters(dialog);
}

void MainWindowFileCommands::_closeSearchParametersDialog(KwFSDialog* dialog, void*) { dialog->close(); }

void MainWindowFileCommands::writeSearchParameters(KwFSDialog* dialog) {
    KwUpdateDisplay(_window._topForm);
    const KtStr path = dialog->selectedPath();
    if (!hasPath(path))
        return;
    if (!SaveFileCheck(dialog, nullptr))
        return;
    if (!targetIsFree(dialog->dialogWidget(), path, _current, &KhProbSpec::searchParameters,
                      false))
        return;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    _window._model->searchData.writeFile(path.chars());
    if (_showSince(mark))
        return;
    dialog->close();
    _current.searchParameters = KtFileTimestamp(path, 0);
    _window.updateMenuSensitivity();
}

// ---- Exit ----

void MainWindowFileCommands::_exitSteps() {
    KwUpdateDisplay(_window._topForm);
    if (_window._model->hasData() && !_offerToSave())
        return;
    if (KwAskYesNo(_window._topForm, "Exit - Are you sure?") != KwAnswerYes)
        return;
    _window._threeDView.detachProblemSpec(_window._model.get());
    if (_window._exitAction)
        _window._exitAction(&_window, _window._exitArgument);
}

void MainWindowFileCommands::exitCommand() { _exitSteps(); }

void MainWindowFileCommands::closeRequest() {
    // While member files load, the read's cancel hook dispatches this request too: the model
    // must not go away under the running read. While a modal dialog waits for its answer (a
    // message, a question, a file dialog), the steps would run inside that wait, over the
    // messages and the state the dialog's command still holds: the dialog is answered first.
    if (closeRequestActive || _loading || KwModalDepth() > 0)
        return;
    closeRequestActive = true;
    _exitSteps();
    // The steps came back: the exit did not happen.
    closeRequestActive = false;
}
