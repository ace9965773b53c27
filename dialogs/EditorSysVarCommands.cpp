// The commands of the "SysVar" tab's rows: rename, the limits dialog with its preview in the
// 3D view, the scaling-limits window (shared with the "Scaling" tab) and removal.
#include "dialogs/EditorSysVarCommands.h"

#include "dialogs/MotifTextInfoWidget.h"
#include "dialogs/RemoveSysVarUtil.h"
#include "dialogs/ScalingCommandSupport.h"
#include "editor/ProbSpecModel.h"
#include "editor/motif/MotifPoseItems.h"
#include "editor/motif/ReplaceDialog.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwXUtil.h"

namespace {

// "<base>" followed by " \"<description>\"" of the variable.
KtStr titleWithDescription(const char* base, const KtStr& description) {
    // The description goes between quotes after the base, so base Edit Limits and description Knee
    // give: Edit Limits "Knee".
    KtStr title(base);
    title.appendFormat(" \"%s\"", description.charsOrEmpty());
    return title;
}

// The dialogs call static handlers and hand back the untyped pointer they were given, so that
// pointer must have been registered as an EditorSysVarCommands*. The cast checks nothing at run
// time.
EditorSysVarCommands* commandsOf(void* commands) {
    return static_cast<EditorSysVarCommands*>(commands);
}

} // namespace

// ---- The editor's forwards ----

void MotifTextInfoWidget::followSysVarSelection() {
    _sysVarCommands->followSelection();
}
void MotifTextInfoWidget::refreshScaleLimitsWindow() {
    _sysVarCommands->refreshScaleLimitsWindow();
}
MotifEditLimitsDialog& MotifTextInfoWidget::sysVarLimitsDialog() {
    return _sysVarCommands->limitsDialog();
}
MotifEditScaleLimitsDialog& MotifTextInfoWidget::scaleLimitsWindow() {
    return _sysVarCommands->scaleLimitsWindow();
}

// ---- The rows ----

EditorSysVarCommands::EditorSysVarCommands(MotifTextInfoWidget& editor) : _editor(editor) {}

// Both followers return at once while their own window is hidden, so this may be called on each
// selection change whatever is open.
void EditorSysVarCommands::selectionChanged() {
    followSelection();
    refreshScaleLimitsWindow();
}

KagBody* EditorSysVarCommands::selectedBody() {
    return _editor.selectedBody();
}

// ---- Rename ----

bool EditorSysVarCommands::_holdsSysVarTarget(const ProbSpecModel& model,
                                              const SysVarTarget& target) {
    // The id alone could name another variable once the ids were closed up or moved.
    return model.isSysVarValid(target.id) &&
           model.sysVarDescription(target.id) == target.description;
}

// Only opens the dialog; the model changes in _renameConfirmed. The search field shows the current
// name and is disabled, so just the new name can be typed.
void EditorSysVarCommands::rename(MotifSVItem* row) {
    ProbSpecModel* model = _editor.model;
    if (!model || !row || !model->isSysVarValid(row->id()) || !_editor.widget())
        return;
    ReplaceDialog& dialog = _editor.openRenameDialog(_renameConfirmed, this);
    const KtStr& description = model->sysVarDescription(row->id());
    // Id and description are captured together with the check _holdsSysVarTarget, so OK works on
    // the variable this row named when the dialog opened, not on whatever is selected by then.
    _editor.captureTarget(_renameTarget, SysVarTarget{row->id(), description}, _holdsSysVarTarget);
    dialog.setSearchText(description.charsOrEmpty());
    dialog.setReplaceText(description.charsOrEmpty());
    dialog.setSearchEnabled(false);
    dialog.show();
}

void EditorSysVarCommands::_renameConfirmed(ReplaceDialog* dialog, void* commands) {
    EditorSysVarCommands* self = commandsOf(commands);
    const KtStr text = dialog->replaceText();
    // Refused while typed, in the words the problem definition writer would refuse it in at
    // Save All Changes; the dialog stays up with the text.
    if (const char* why = KhSysVarDescriptionProblem(text)) {
        // The reason is spliced in after "it " and before a full stop, so it has to read as the
        // rest of that sentence.
        KwReportError(dialog->dialogWidget(),
                      (KtStr("The system variable name cannot be saved: it ") + why + ".").chars());
        return;
    }
    dialog->hide();
    // The lists are marked dirty only when actOnTarget reports that the change went through.
    if (self->_editor.actOnTarget(self->_renameTarget, [&](const SysVarTarget& target) {
            self->_editor.model->setSysVarDescription(target.id, text);
        }))
        self->_editor.markAllListsDirty();
}

// ---- The limits dialog ----

void EditorSysVarCommands::_createLimitsDialog() {
    // The dialog's widget doubles as the flag for "already created": callbacks and user data are
    // set once and stay for later openings.
    if (_limitsDialog.dialogWidget())
        return;
    _limitsDialog.setOkCallback(_limitsOk);
    _limitsDialog.setApplyCallback(_limitsApply);
    _limitsDialog.setCancelCallback(_limitsCancel);
    _limitsDialog.setPreviewCallback(_limitsPreview);
    // Each limits callback receives this pointer as its commands argument, which commandsOf casts
    // back.
    _limitsDialog.setUserData(this);
    // Modeless: while it is shown it follows the rows selected in the SysVar list.
    _limitsDialog.setModality(0);
    _limitsDialog.create(_editor.widget(), "editLimitsDialog");
}

// Gives the dialog pointers to the model's own variables and sets the title. Used both when the
// dialog opens and when it follows the selection.
void EditorSysVarCommands::_loadLimitsDialog(const KtDArray<int>& ids) {
    ProbSpecModel* model = _editor.model;
    KtDArray<SysVar*> vars;
    // Ids the model does not hold are skipped, so the dialog may get fewer variables than ids, or
    // an empty array. With ids 3 and 9 where only 3 is valid, it gets one.
    for (int i = 0; i < ids.count(); ++i)
        if (model && model->isSysVarValid(ids[i]))
            vars.append(&model->sysVars[ids[i]]);
    _limitsDialog.setSysVars(vars);
    KtStr title("Edit Limits");
    // The title goes by the list's selection rather than by the ids passed in. It names a variable
    // only when exactly one valid one is selected; with none or several it stays plain.
    KtDArray<int> selected = _editor.sysVarList().selectedSysVarIds();
    if (model && selected.count() == 1 && model->isSysVarValid(selected[0]))
        title = titleWithDescription("Edit Limits", model->sysVarDescription(selected[0]));
    _limitsDialog.setTitle(title.chars());
}

// With a row, only that row's variable is loaded; a null row means everything selected in the
// SysVar list.
void EditorSysVarCommands::editLimits(MotifSVItem* row) {
    ProbSpecModel* model = _editor.model;
    if (!model || !_editor.widget())
        return;
    KtDArray<int> ids;
    if (row)
        ids.append(row->id());
    else
        ids = _editor.sysVarList().selectedSysVarIds();
    _createLimitsDialog();
    // resetMotion comes before loading and showing. Its counterpart clearMotion follows on Cancel
    // and on an accepted OK or Apply, so every handler has to cope with a null callback too.
    if (_editor.callback)
        _editor.callback->resetMotion(model->sysVars.highestId());
    _loadLimitsDialog(ids);
    _limitsDialog.show();
}

// Keeps the shown dialog on the current selection by loading it anew; an empty selection loads an
// empty set.
void EditorSysVarCommands::followSelection() {
    if (!_limitsDialog.isShown())
        return;
    _loadLimitsDialog(_editor.sysVarList().selectedSysVarIds());
}

// Works in two passes: all the copies are checked before one is written, so a refusal leaves the
// model as it was. If the third of three copies has a refused weight, the first two are not stored
// either. Returns 0 on refusal and 1 otherwise; _limitsOk hides the dialog only on 1.
int EditorSysVarCommands::_applyLimits() {
    if (ProbSpecModel* model = _editor.model) {
        const KtArray<SysVar>& copies = _limitsDialog.sysVars();
        // Refused while the dialog is up, in the words of the limits file writer: a weight
        // that the file would give back as 0.
        for (int i = 0; i < copies.count(); ++i) {
            const SysVar& v = copies[i];
            const char* why = nullptr;
            const char* which = "lower";
            // A weight is checked only if its limit exists and a weight was given for it; other
            // weights cannot block the change.
            if (v.hasLower() && v.lowerWeightGiven)
                why = KhSysVarLimitWeightProblem(v.lowerWeight);
            // The upper weight is looked at only when the lower one passed, so the message names
            // one side. The word in which matters only while why is set.
            if (!why && v.hasUpper() && v.upperWeightGiven) {
                why = KhSysVarLimitWeightProblem(v.upperWeight);
                which = "upper";
            }
            // Stops at the first refused weight. For a bad upper weight of variable 7 the text
            // begins "The upper limit weight of system variable 7 cannot be saved".
            if (why) {
                KtStr text;
                text.format("The %s limit weight of system variable %d cannot be saved: it %s.",
                            which, v.id, why);
                KwReportError(_limitsDialog.dialogWidget(), text.chars());
                return 0;
            }
        }
        for (int i = 0; i < copies.count(); ++i)
            if (model->isSysVarValid(copies[i].id))
                model->sysVars[copies[i].id] = copies[i];
    }
    // Also reached without a model: the preview is cleared and 1 is returned, so OK can still
    // close the dialog. A refusal returned earlier and leaves the preview alone.
    if (_editor.callback)
        _editor.callback->clearMotion();
    _editor.markAllListsDirty();
    return 1;
}

void EditorSysVarCommands::_limitsOk(MotifEditLimitsDialog* dialog, void* commands) {
    // A refused weight keeps the dialog up with what was typed.
    if (commandsOf(commands)->_applyLimits())
        dialog->hide();
}

int EditorSysVarCommands::_limitsApply(MotifEditLimitsDialog*, void* commands) {
    return commandsOf(commands)->_applyLimits();
}

// This handler writes nothing to the model; only the preview motion has to be ended.
void EditorSysVarCommands::_limitsCancel(MotifEditLimitsDialog* dialog, void* commands) {
    dialog->hide();
    EditorSysVarCommands* self = commandsOf(commands);
    if (self->_editor.callback)
        self->_editor.callback->clearMotion();
}

// One value is sent for all the ids, so variables previewed together take the same value.
void EditorSysVarCommands::_limitsPreview(EditLimitsDialog*, void* commands,
                                          const KtDArray<int>& ids, float value) {
    EditorSysVarCommands* self = commandsOf(commands);
    if (self->_editor.callback)
        self->_editor.callback->setSysVarValues(ids, value);
}

// ---- The scaling-limits window ----

void EditorSysVarCommands::createScaleLimitsWindow() {
    // Does nothing if the window already exists, or while the editor has no widget to serve as its
    // parent.
    if (_scaleLimitsWindow.dialogWidget() || !_editor.widget())
        return;
    _scaleLimitsWindow.setOkCallback(_scaleLimitsOk);
    _scaleLimitsWindow.setApplyCallback(_scaleLimitsApply);
    _scaleLimitsWindow.setCancelCallback(_scaleLimitsCancel);
    _scaleLimitsWindow.setPreviewCallback(_scaleLimitsPreview);
    _scaleLimitsWindow.setUserData(this);
    // Modeless: while it is shown it follows the single row selected in the visible Scaling or
    // SysVar list.
    _scaleLimitsWindow.setModality(0);
    _scaleLimitsWindow.create(_editor.widget(), "EditScaleLimitsDialog");
}

// A null limits or guide means that the scope has no such override. The caller must have checked
// the model and the id, as the title reads the variable's description without a further test.
void EditorSysVarCommands::_loadScaleLimitsWindow(const KhScaleDefData::LimitOverride_t* limits,
                                                  const KhScaleDefData::SysVarGuideOverride* guide,
                                                  int sysVarId) {
    const float unbounded = KhScaleDefData::kUnbounded;
    KhScaleDefData::LimitOverride_t limitRecord;
    if (limits) {
        limitRecord = *limits;
    } else {
        // Without an override the window shows an open range, from minus to plus kUnbounded, under
        // the right variable id.
        limitRecord.sysVarId = sysVarId;
        limitRecord.lower = KhScaleDefData::ScaleFloat(-unbounded);
        limitRecord.upper = KhScaleDefData::ScaleFloat(unbounded);
    }
    KhScaleDefData::SysVarGuideOverride guideRecord;
    // The id is set first so that a default guide record still names the variable; an existing
    // override then replaces the whole record.
    guideRecord.sysVarId = sysVarId;
    if (guide)
        guideRecord = *guide;
    _scaleLimitsWindow.setLimits(limitRecord);
    _scaleLimitsWindow.setGuide(guideRecord);
    // These two flags tell a real override from the filled-in defaults above, which the records
    // alone do not show.
    _scaleLimitsWindow.setLimitsOverride(limits != nullptr);
    _scaleLimitsWindow.setGuideOverride(guide != nullptr);
    _scaleLimitsWindow.setTitle(
        titleWithDescription("System Var Limits", _editor.model->sysVarDescription(sysVarId))
            .chars());
}

// Loads the global limits and guide. An id the model does not hold empties the window instead of
// leaving another variable's values in it.
void EditorSysVarCommands::loadScaleLimitsWindow(int sysVarId) {
    ProbSpecModel* model = _editor.model;
    if (!model || !model->isSysVarValid(sysVarId)) {
        clearScaleLimitsWindow();
        return;
    }
    _loadScaleLimitsWindow(model->findLimitOverride(sysVarId),
                           model->findGuideOverride(sysVarId, ProbSpecModel::globalScope),
                           sysVarId);
}

// The same for one pose, where pose is the position that also serves as the scope of the guide
// lookup.
void EditorSysVarCommands::loadScaleLimitsWindow(int sysVarId, int pose) {
    ProbSpecModel* model = _editor.model;
    if (!model || !model->isSysVarValid(sysVarId)) {
        clearScaleLimitsWindow();
        return;
    }
    _loadScaleLimitsWindow(model->findPoseLimitOverride(sysVarId, pose),
                           model->findGuideOverride(sysVarId, pose), sysVarId);
}

void EditorSysVarCommands::clearScaleLimitsWindow() {
    KhScaleDefData::LimitOverride_t none;
    // The id -1 stands for "no variable loaded". Both paths that store from this window test the
    // record's id with isSysVarValid before they write.
    none.sysVarId = -1;
    _scaleLimitsWindow.setLimits(none);
    _scaleLimitsWindow.setGuide(KhScaleDefData::SysVarGuideOverride());
    _scaleLimitsWindow.setLimitsOverride(false);
    _scaleLimitsWindow.setGuideOverride(false);
    _scaleLimitsWindow.setTitle("System Var Limits");
}

// A null pose means the global limits. The model must be set, as editScalingLimits makes sure
// before calling. The window is created before it is loaded and shown.
void EditorSysVarCommands::openScaleLimitsWindow(int sysVarId, const PoseKey* pose) {
    createScaleLimitsWindow();
    if (_editor.callback)
        _editor.callback->resetMotion(_editor.model->sysVars.highestId());
    if (pose)
        loadScaleLimitsWindow(sysVarId, pose->position);
    else
        loadScaleLimitsWindow(sysVarId);
    _scaleLimitsWindow.show();
}

// The pose by its row's position among the pose rows, while it still has the row's name: of
// two poses a file gives one name, the row's own is meant.
int EditorSysVarCommands::poseIndexOfRow(MotifPoseLimitAdjsItem* row) const {
    const ProbSpecModel* model = _editor.model;
    // The expected nesting is pose row, group row, adjustment row, so the pose is the grandparent.
    // An adjustment placed elsewhere gives -1, as do a missing model or row.
    if (!model || !row || !row->parent() || !dynamic_cast<MotifPoseItem*>(row->parent()->parent()))
        return -1;
    PoseKey key;
    return scalingcommands::livePoseOfRow(model, row, key) ? key.position : -1;
}

// Gives the row that decides which scope the window shows and stores to. On other tabs, or with no
// selected item, there is none.
MotifProbSpecItem* EditorSysVarCommands::_scaleLimitsRow() {
    if (_editor.visibleTab() == MotifTextInfoWidget::kScaling)
        return _editor.scalingList().selectedItem();
    if (_editor.visibleTab() == MotifTextInfoWidget::kSysVar)
        return _editor.sysVarList().selectedItem();
    return nullptr;
}

void EditorSysVarCommands::refreshScaleLimitsWindow() {
    if (!_scaleLimitsWindow.isShown())
        return;
    MotifProbSpecItem* row = _scaleLimitsRow();
    // The row's type picks the scope: a limit override or a variable row loads global values, a
    // pose adjustment those of its pose. A null row fails all the casts and ends in the clearing
    // branch.
    if (MotifSVLimitOverrideItem* limit = dynamic_cast<MotifSVLimitOverrideItem*>(row)) {
        loadScaleLimitsWindow(limit->id());
    } else if (MotifSVItem* sysVar = dynamic_cast<MotifSVItem*>(row)) {
        loadScaleLimitsWindow(sysVar->id());
    } else if (MotifPoseLimitAdjsItem* adjustment = dynamic_cast<MotifPoseLimitAdjsItem*>(row)) {
        // A negative position means the row's pose was not found; the window then keeps what it
        // shows.
        const int pose = poseIndexOfRow(adjustment);
        if (pose >= 0)
            loadScaleLimitsWindow(adjustment->id(), pose);
    } else {
        clearScaleLimitsWindow();
    }
}

void EditorSysVarCommands::editScalingLimits(MotifSVItem* row) {
    if (!_editor.model || !row || !_editor.widget())
        return;
    openScaleLimitsWindow(row->id(), nullptr);
}

// Stores to the global scope, under the variable id held by the window rather than the row's. The
// two override flags go along with the values. Callers must have checked the model.
void EditorSysVarCommands::_storeScaleLimitOverride() {
    ProbSpecModel* model = _editor.model;
    const KhScaleDefData::SysVarGuideOverride& guide = _scaleLimitsWindow.guide();
    if (model->isSysVarValid(_scaleLimitsWindow.limits().sysVarId))
        model->setSysVarLimitOverride(_scaleLimitsWindow.limits(),
                                      _scaleLimitsWindow.isLimitsOverride(), guide.value,
                                      guide.weight, _scaleLimitsWindow.isGuideOverride());
    _editor.markAllListsDirty();
}

// The selected row chooses the scope, while the variable comes from the window's record. With
// variable 5 loaded and an adjustment of pose 2 selected, the limits of 5 go to pose 2. Every path
// returns 1, so nothing is refused here as in _applyLimits.
int EditorSysVarCommands::_applyScaleLimits() {
    ProbSpecModel* model = _editor.model;
    if (!model)
        return 1;
    const int tab = _editor.visibleTab();
    // On the other tabs there is no row to name a scope, so nothing is stored.
    if (tab != MotifTextInfoWidget::kScaling && tab != MotifTextInfoWidget::kSysVar) {
        _editor.markAllListsDirty();
        return 1;
    }
    MotifProbSpecItem* row = _scaleLimitsRow();
    if (!row)
        return 1;
    if (tab == MotifTextInfoWidget::kScaling) {
        // Tested first because only this row kind stores to a pose; the pose is looked up again
        // now, since the poses may have changed after the window was loaded.
        if (MotifPoseLimitAdjsItem* adjustment = dynamic_cast<MotifPoseLimitAdjsItem*>(row)) {
            const int pose = poseIndexOfRow(adjustment);
            if (pose >= 0 && model->isSysVarValid(_scaleLimitsWindow.limits().sysVarId)) {
                const KhScaleDefData::SysVarGuideOverride& guide = _scaleLimitsWindow.guide();
                model->setPoseLimitOverride(pose, _scaleLimitsWindow.limits(),
                                            _scaleLimitsWindow.isLimitsOverride(), guide.value,
                                            guide.weight, _scaleLimitsWindow.isGuideOverride());
                _editor.markAllListsDirty();
            }
            return 1;
        }
        if (dynamic_cast<MotifSVLimitOverrideItem*>(row)) {
            _storeScaleLimitOverride();
            return 1;
        }
    } else if (dynamic_cast<MotifSVItem*>(row)) {
        _storeScaleLimitOverride();
        return 1;
    }
    // Reached with a selected row of another kind, such as a group: the window's values are not
    // stored.
    _editor.markAllListsDirty();
    return 1;
}

// The window can be hidden before the values are applied, because _applyScaleLimits has no refusal
// that would need it to stay up. Its values are still read from the hidden window.
void EditorSysVarCommands::_scaleLimitsOk(MotifEditScaleLimitsDialog* dialog, void* commands) {
    EditorSysVarCommands* self = commandsOf(commands);
    dialog->hide();
    KwUpdateDisplay(self->_editor.widget());
    self->_applyScaleLimits();
    if (self->_editor.callback)
        self->_editor.callback->clearMotion();
}

// Unlike OK, this leaves the preview motion running, since the window stays open.
int EditorSysVarCommands::_scaleLimitsApply(MotifEditScaleLimitsDialog*, void* commands) {
    return commandsOf(commands)->_applyScaleLimits();
}

void EditorSysVarCommands::_scaleLimitsCancel(MotifEditScaleLimitsDialog* dialog, void* commands) {
    EditorSysVarCommands* self = commandsOf(commands);
    dialog->hide();
    KwUpdateDisplay(self->_editor.widget());
    if (self->_editor.callback)
        self->_editor.callback->clearMotion();
}

void EditorSysVarCommands::_scaleLimitsPreview(MotifEditScaleLimitsDialog*, void* commands,
                                               int sysVarId, float value) {
    EditorSysVarCommands* self = commandsOf(commands);
    if (!self->_editor.callback)
        return;
    // The callback takes a list of ids, so the window's single variable is wrapped in one.
    KtDArray<int> ids;
    ids.append(sysVarId);
    self->_editor.callback->setSysVarValues(ids, value);
}

// ---- Removal ----

void EditorSysVarCommands::remove(MotifSVItem* row) {
    if (!_editor.model || !row)
        return;
    // RemoveSysVarUtil carries out the removal; this delegate supplies the editor's side: its
    // questions, whether a motion is being previewed, and the clean-up once the ids have moved.
    class MotifDelegate : public RemoveSysVarUtil::Delegate {
    public:
        explicit MotifDelegate(MotifTextInfoWidget& editor) : _editor(editor) {}
        void listsChanged() override {
            // The ids were closed up: nothing may go on naming a variable by its old id.
            _editor.closeSysVarIdDialogs();
            // The selection is emptied before the lists are marked dirty, so that no selected row
            // stands for an id that now means another variable.
            _editor.sysVarList().selectItems(KtDArray<MotifProbSpecItem*>());
            if (_editor.callback)
                _editor.callback->mappingChanged();
            _editor.markAllListsDirty();
        }
        bool ask(const char* question) override {
            // Only an explicit Yes counts as consent; any other answer is a no.
            return KwAskYesNo(_editor.widget(), question) == KwAnswerYes;
        }
        bool sceneHasMotion() override {
            const ProbSpecModel* m = _editor.model;
            return m && m->previewMotion() != nullptr;
        }

    private:
        MotifTextInfoWidget& _editor;
    };
    // The delegate lives on this stack frame, so it can serve only for the duration of the call.
    MotifDelegate delegate(_editor);
    RemoveSysVarUtil::remove(*_editor.model, row->id(), delegate);
}
