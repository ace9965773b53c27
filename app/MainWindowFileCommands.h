// MainWindowFileCommands: the main window's File menu (New, Open, Edit, Save As, Save All
// Changes, Save Component, Save Component As, Import, Export and Exit) with the state those
// commands keep: the loaded and saved descriptors and the ".psp" path, the member files as the
// model last had them in step, the file dialogs and their settings, and the load in progress.
// The window owns it and forwards its menu callbacks here; the window keeps its widgets, the
// editor, the 3D view and the model, which a load replaces through the window.
#pragma once

#include <X11/Intrinsic.h>

#include <memory>

#include "app/KhwProbSpecOpenDialog.h"
#include "editor/MemberFiles.h"
#include "editor/motif/ProbSpecSaver.h"
#include "probdata/KhProbSpec.h"
#include "toolkit/KtList.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"
#include "widgets/KuFSDialogBase.h"
#include "widgets/KwFSDialog.h"

class KagModel;
class KaGraphicMapping;
class KhPDDFixMarker;
class KwWorkingDialog;
class MotifMainWindow;
class ProbSpecComponentChooser;
class ProbSpecFileSet;
class ProbSpecModel;
class SysVarList;
class TempMarker;

class MainWindowFileCommands {
public:
    explicit MainWindowFileCommands(MotifMainWindow& window);
    ~MainWindowFileCommands();
    MainWindowFileCommands(const MainWindowFileCommands&) = delete;
    MainWindowFileCommands& operator=(const MainWindowFileCommands&) = delete;

    // ---- Loading ----
    // 1 loaded, 0 failed, 255 stopped in the "Errors" dialog.
    int loadProbSpec(const KtStr& path);
    void loadMemberFiles(const KhProbSpec& previous, const KhProbSpec& next, ProbSpecFileSet& set);
    bool showLoadErrors(ProbSpecFileSet& set);
    int integrateProbSpec(ProbSpecFileSet& set, const KhProbSpec& descriptor);
    void setDefaultFileNames(const KtStr& pspPath);
    void setComponentDialogFiles(const KhProbSpec& descriptor);
    void openProbSpec();

    // ---- Saving and exit ----
    // Before New and Open: offers to save what changed; false when the user cancelled.
    bool confirmDiscard();
    void saveAllChanges();
    void saveAs();
    void saveProbDef();
    void saveBodyDef();
    void saveScaleDef();
    void saveLimits();
    void saveProbDefAs();
    void saveBodyDefAs();
    void saveScaleDefAs();
    void saveLimitsAs();
    void saveSearchParametersAs();
    // File > Exit: offers to save what changed, asks "Exit - Are you sure?", lets the 3D view
    // release the model and calls the window's exit action.
    void exitCommand();
    // The window manager's close request: File > Exit, unless a load runs, an earlier
    // request's questions are still up or a modal dialog waits for its answer.
    void closeRequest();
    // The ".psp" file dialog until a file was written (KwResultOk) or the user cancelled
    // (KwResultCancel).
    int runSaveAsDialog();
    // Writes the descriptor to the path after the overwrite, access and directory checks
    // (message boxes under the parent, or the default list when it is null); true when written.
    bool writeProbSpecFile(Widget parent, const KtStr& path, const KhProbSpec& descriptor,
                           bool ask);
    // Whether the path may take a file written by a command: false, with an error box under
    // the parent (or on the default list when it is null), when it names the open ".psp"
    // (unless `pspAllowed`) or a file the descriptor names other than its `own` entry (none
    // when null), so that no command writes one of the problem's files over another.
    bool targetIsFree(Widget parent, const KtStr& path, const KhProbSpec& descriptor,
                      KtFileTimestamp KhProbSpec::*own, bool pspAllowed);
    // Makes the companion directory of the ".psp" path when missing; false when it cannot be
    // made.
    bool createCompanionDirectory(Widget parent, const KtStr& path);
    // Writing a member built from the model to the chosen path, which then becomes the
    // member's path in the current descriptor.
    void writeProbDefTo(const KtStr& path);
    void writeBodyDefTo(const KtStr& path);
    void writeScaleDefTo(const KtStr& path);
    void writeLimitsTo(const KtStr& path);
    void writeMemberTo(MemberKind member, const KtStr& path);
    // The OK callback of the search-parameters file dialog.
    void writeSearchParameters(KwFSDialog* dialog);
    // The ".psp" file dialog shared by Save As and File > New..., created on first use.
    KwFSDialog& saveAsDialog();
    KwFSDialog& componentFileDialog() { return _componentFileDialog; }
    KwFSDialog& searchParametersDialog() { return _searchParametersDialog; }

    // ---- Checks before saving (messages on the default list) ----
    // The marker and body checks, each run only while the ones before it passed.
    static void validateForSave(const KtList<TempMarker*>& markers, const ProbSpecModel& names,
                                const KagModel* scene);
    static void checkFirstFieldIdsSet(const KtList<TempMarker*>& markers);
    static void checkMarkersBound(const KtList<TempMarker*>& markers);
    // The ids of the kept fix markers (when given) count as present.
    static void checkFirstFieldIdsContiguous(const KtList<TempMarker*>& markers,
                                             const KtDArray<KhPDDFixMarker*>* kept = nullptr);
    static void checkMarkerBodies(const KtList<TempMarker*>& markers, const ProbSpecModel& names,
                                  const KagModel* scene);
    // Body names used more than once in the problem definition of the window's model.
    void checkDuplicateBodyNames();
    static void checkDuplicateBodyNames(const ProbSpecModel& model);
    static void checkSysVarLimits(const SysVarList& table);

    // ---- New, Edit, import and export ----
    void newProbSpec();
    // File > Edit...: editProbSpec with no descriptor, then the selections are cleared.
    void editProbSpecCommand();
    // True when a new member list was loaded and adopted.
    bool editProbSpec(const KhProbSpec* descriptor);
    void importGraphicMapping();
    // The import once the mapping is read: the model takes it (the bodies it maps join the
    // problem definition, its variables are made), the 3D view and the lists follow.
    void importGraphicMappingFrom(const KaGraphicMapping& mapping);
    void exportGraphicMapping();
    void exportDefaultSysVars();

    // The steps of File > Edit... and File > New...
    bool loadWithWorkingDialog(Widget parent, const KhProbSpec& next, const KhProbSpec& previous);
    bool loadSelectedFiles(const KhProbSpec& next, const KhProbSpec& previous);
    // Reads the member files into the set with the summary of the read's messages, and drops
    // the limits when the files they belong to changed; false after an error.
    bool readMemberFiles(const KhProbSpec& previous, const KhProbSpec& next, ProbSpecFileSet& set);
    // The cancel hook while member files load: pumps the top form's events, true once the
    // working dialog's Cancel was pressed.
    static bool isLoadCancelled(void* self);
    static void requestLoadCancel(KwWorkingDialog* dialog, void* self);
    // False, with "Problem specifications must have an extension of ".psp"." reported as
    // refuse() does, for a path whose extension is not ".psp".
    bool checkProbSpecExtension(Widget parent, const KtStr& path);
    // A refusal: shown in a box over the parent, or without one put on the default list for
    // the caller to show; false.
    static bool refuse(Widget parent, const char* text);
    void chooseNewComponents();
    bool loadNewComponents(ProbSpecComponentChooser& chooser);
    // While member files load under the cancel hook, menu commands return at once.
    bool isLoading() const { return _loading; }

    // The steps of the import and the exports.
    // Runs the dialog until a mapping file was read (true, the mapping handed out in *mapping,
    // one handed out before deleted) or the user cancelled (false).
    bool runImportMappingDialog(KwFSDialog& dialog, KaGraphicMapping** mapping);
    void writeExportedMapping(KwFSDialog& dialog);
    // Writes the default system-variables motion to the settings' path; false on an error.
    bool writeDefaultSysVars(KuFSDialogSettings& settings);

    // The two choosers, made on first use.
    ProbSpecComponentChooser& editChooser();
    ProbSpecComponentChooser& newChooser();
    KwFSDialog& importMappingDialog() { return _importMappingDialog; }
    KwFSDialog& exportMappingDialog() { return _exportMappingDialog; }
    bool exportAllBodies() const { return _exportAll; }

    // ---- State, for the window and the tests ----
    KhwProbSpecOpenDialog& openDialog() { return _openDialog; }
    const KhProbSpec& currentDescriptor() const { return _current; }
    const KhProbSpec& savedDescriptor() const { return _saved; }
    const KtStr& pspPath() const { return _pspPath; }
    const FileChooserDefaults& fileChooserDefaults() const { return _chooserDefaults; }
    const KuFSDialogSettings& exportMappingSettings() const { return _exportMappingSettings; }
    const KuFSDialogSettings& defaultSysVarsSettings() const { return _defaultSysVars; }

private:
    // The save questions before the loaded .psp is given up: the changed members, then the
    // ".psp"; false when the user cancelled or a chosen save did not happen.
    bool _offerToSave();
    // File > Save As... and the adoption of the written path as the window's ".psp"; false
    // when nothing was written.
    bool _saveAsSteps();
    // The steps of File > Exit; returns only when the exit was cancelled (or no exit action
    // is set).
    void _exitSteps();
    // The four Save Component commands and the three checked Save Component As commands.
    void _saveComponent(MemberKind member);
    void _saveComponentAs(MemberKind member);
    // The checks before writing the member on its own, when it has any (the duplicate names
    // first when asked), their messages shown after each; false when one ended with an error.
    bool _memberChecksPass(const MemberFile& member, bool duplicateNames);
    // Shows the default list; true when a message added since the mark is the newest and an
    // error.
    bool _showSince(const KtMessageMark& mark);
    // The component file dialog's check of Save Component As and of the exports: the usual
    // target checks, then targetIsFree for the entry in _componentTarget.
    static bool _componentTargetCheck(KwFSDialog* dialog, void* self);
    // The check of the file dialog the save questions before New, Open and Exit bring up:
    // the usual target checks, then the open ".psp" is refused (the saver refuses the
    // descriptor's other files itself).
    static bool _promptedTargetCheck(KwFSDialog* dialog, void* self);
    static void _writeSearchParametersOk(KwFSDialog* dialog, void* self);
    // The default system-variables motion written to the path, its messages shown over the
    // parent; false on an error.
    bool _writeDefaultSysVars(const KtStr& path, Widget messageParent);
    static void _closeSearchParametersDialog(KwFSDialog* dialog, void* self);
    void _setLoading(bool loading);

    MotifMainWindow& _window;
    KwFSDialog _componentFileDialog{KtStr("KhProbSpecData")};
    // The descriptor entry the component file dialog now chooses a file for (null for an
    // export, which may replace none of the problem's files).
    KtFileTimestamp KhProbSpec::*_componentTarget = nullptr;
    FileChooserDefaults _chooserDefaults;
    // The member files as the model last had them in step (at the load, after each save).
    MemberBaseline _memberBaseline;
    KhwProbSpecOpenDialog _openDialog;
    KuFSDialogSettings _exportMappingSettings;
    KuFSDialogSettings _defaultSysVars;
    KtStr _pspPath;
    KhProbSpec _current, _saved;
    std::unique_ptr<ProbSpecFileSet> _fileSet; // during a load
    KwFSDialog _saveAsDialog{KtStr("ProblemSpec")};
    KwFSDialog _searchParametersDialog{KtStr("KhProbSpecData")};
    std::unique_ptr<ProbSpecComponentChooser> _editChooser, _newChooser;
    KwWorkingDialog* _workingDialog = nullptr; // not owned; during loadWithWorkingDialog
    int _loadResult = KwResultWaiting;         // KwResultCancel once Cancel was pressed
    bool _loading = false;
    KwFSDialog _importMappingDialog;
    KwFSDialog _exportMappingDialog;
    bool _exportAll = true;
};

// The ".psp" file name without its last extension, and its companion directory (the ".psp"
// directory, "/", the base and "/").
void ProbSpecBaseAndCompanion(const KtStr& pspPath, KtStr* base, KtStr* companion);
