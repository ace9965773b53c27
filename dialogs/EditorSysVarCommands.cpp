// The commands of the "SysVar" tab's rows: rename, the limits dialog with its preview in the
// 3D view, the scaling-limits window (shared with the "Scaling" tab) and removal.
#include "dialogs/MotifTextInfoWidget.h"

#include "dialogs/RemoveSysVarUtil.h"
#include "editor/motif/MotifPoseItems.h"
#include "editor/ProbSpecModel.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwXUtil.h"

namespace {

// "<base>" followed by " \"<description>\"" of the variable.
KtStr titleWithDescription(const char* base, const KtStr& description) {
    KtStr title(base);
    title.appendFormat(" \"%s\"", description.charsOrEmpty());
    return title;
}

} // namespace

// ---- The row client ----

void MotifTextInfoWidget::SVItemMenuClient::selectionChanged() {
    _editor->_sysVarSelected();
}

void MotifTextInfoWidget::SVItemMenuClient::rename(MotifSVItem* row) {
    _editor->_renameSysVar(row);
}

void MotifTextInfoWidget::SVItemMenuClient::editLimits(MotifSVItem* row) {
    _editor->_editSysVarLimits(row);
}

void MotifTextInfoWidget::SVItemMenuClient::editScalingLimits(MotifSVItem* row) {
    _editor->_editSysVarScalingLimits(row);
}

void MotifTextInfoWidget::SVItemMenuClient::remove(MotifSVItem* row) {
    _editor->_removeSysVar(row);
}

void MotifTextInfoWidget::_sysVarSelected() {
    followSysVarSelection();
    refreshScaleLimitsWindow();
}

// ---- Rename ----

bool MotifTextInfoWidget::_holdsSysVarTarget(const ProbSpecModel& model,
                                             const SysVarTarget& target) {
    // The id alone could name another variable once the ids were closed up or moved.
    return model.isSysVarValid(target.id) &&
           model.sysVarDescription(target.id) == target.description;
}

void MotifTextInfoWidget::_renameSysVar(MotifSVItem* row) {
    if (!model || !row || !model->isSysVarValid(row->id()) || !widget())
        return;
    if (!_renameDialog.dialogWidget())
        _renameDialog.create(widget(), "searchAndReplaceDialog");
    // The dialog is shared with the body rows: its OK handler is set every time.
    _renameDialog.setOkCallback(_renameSysVarConfirmed);
    _renameDialog.setUserData(this);
    const KtStr& description = model->sysVarDescription(row->id());
    captureTarget(_renameTarget, SysVarTarget{row->id(), description}, _holdsSysVarTarget);
    _renameDialog.setSearchText(description.charsOrEmpty());
    _renameDialog.setReplaceText(description.charsOrEmpty());
    _renameDialog.setSearchEnabled(false);
    _renameDialog.show();
}

void MotifTextInfoWidget::_renameSysVarConfirmed(ReplaceDialog* dialog, void* editor) {
    MotifTextInfoWidget* self = static_cast<MotifTextInfoWidget*>(editor);
    dialog->hide();
    const KtStr text = dialog->replaceText();
    if (self->actOnTarget(self->_renameTarget, [&](const SysVarTarget& target) {
            self->model->setSysVarDescription(target.id, text);
        }))
        self->markAllListsDirty();
}

// ---- The limits dialog ----

void MotifTextInfoWidget::_createLimitsDialog() {
    if (_limitsDialog.dialogWidget())
        return;
    _limitsDialog.setOkCallback(_limitsOk);
    _limitsDialog.setApplyCallback(_limitsApply);
    _limitsDialog.setCancelCallback(_limitsCancel);
    _limitsDialog.setPreviewCallback(_limitsPreview);
    _limitsDialog.setUserData(this);
    _limitsDialog.create(widget(), "editLimitsDialog");
}

void MotifTextInfoWidget::_loadLimitsDialog(const KtDArray<int>& ids) {
    KtDArray<SysVar*> vars;
    for (int i = 0; i < ids.count(); ++i)
        if (model && model->isSysVarValid(ids[i]))
            vars.append(&model->sysVars[ids[i]]);
    _limitsDialog.setSysVars(vars);
    KtStr title("Edit Limits");
    KtDArray<int> selected = _sysVarList.selectedSysVarIds();
    if (model && selected.count() == 1 && model->isSysVarValid(selected[0]))
        title = titleWithDescription("Edit Limits", model->sysVarDescription(selected[0]));
    _limitsDialog.setTitle(title.chars());
}

void MotifTextInfoWidget::_editSysVarLimits(MotifSVItem* row) {
    if (!model || !widget())
        return;
    KtDArray<int> ids;
    if (row)
        ids.append(row->id());
    else
        ids = _sysVarList.selectedSysVarIds();
    _createLimitsDialog();
    if (callback)
        callback->resetMotion(model->sysVars.highestId());
    _loadLimitsDialog(ids);
    _limitsDialog.show();
}

void MotifTextInfoWidget::followSysVarSelection() {
    if (!_limitsDialog.isShown())
        return;
    _loadLimitsDialog(_sysVarList.selectedSysVarIds());
}

int MotifTextInfoWidget::_applyLimits() {
    if (model) {
        const KtArray<SysVar>& copies = _limitsDialog.sysVars();
        for (int i = 0; i < copies.count(); ++i)
            if (model->isSysVarValid(copies[i].id))
                model->sysVars[copies[i].id] = copies[i];
    }
    if (callback)
        callback->clearMotion();
    markAllListsDirty();
    return 1;
}

void MotifTextInfoWidget::_limitsOk(MotifEditLimitsDialog* dialog, void* editor) {
    dialog->hide();
    static_cast<MotifTextInfoWidget*>(editor)->_applyLimits();
}

int MotifTextInfoWidget::_limitsApply(MotifEditLimitsDialog*, void* editor) {
    return static_cast<MotifTextInfoWidget*>(editor)->_applyLimits();
}

void MotifTextInfoWidget::_limitsCancel(MotifEditLimitsDialog* dialog, void* editor) {
    dialog->hide();
    MotifTextInfoWidget* self = static_cast<MotifTextInfoWidget*>(editor);
    if (self->callback)
        self->callback->clearMotion();
}

void MotifTextInfoWidget::_limitsPreview(EditLimitsDialog*, void* editor, const KtDArray<int>& ids,
                                         float value) {
    MotifTextInfoWidget* self = static_cast<MotifTextInfoWidget*>(editor);
    if (self->callback)
        self->callback->setSysVarValues(ids, value);
}

// ---- The scaling-limits window ----

void MotifTextInfoWidget::createScaleLimitsWindow() {
    if (_scaleLimitsWindow.dialogWidget() || !widget())
        return;
    _scaleLimitsWindow.setOkCallback(_scaleLimitsOk);
    _scaleLimitsWindow.setApplyCallback(_scaleLimitsApply);
    _scaleLimitsWindow.setCancelCallback(_scaleLimitsCancel);
    _scaleLimitsWindow.setPreviewCallback(_scaleLimitsPreview);
    _scaleLimitsWindow.setUserData(this);
    _scaleLimitsWindow.create(widget(), "EditScaleLimitsDialog");
}

void MotifTextInfoWidget::_loadScaleLimitsWindow(const KhScaleDefData::LimitOverride_t* limits,
                                                 const KhScaleDefData::SysVarGuideOverride* guide,
                                                 int sysVarId) {
    const float unbounded = KhScaleDefData::kUnbounded;
    KhScaleDefData::LimitOverride_t limitRecord;
    if (limits) {
        limitRecord = *limits;
    } else {
        limitRecord.sysVarId = sysVarId;
        limitRecord.lower = KhScaleDefData::ScaleFloat(-unbounded);
        limitRecord.upper = KhScaleDefData::ScaleFloat(unbounded);
    }
    KhScaleDefData::SysVarGuideOverride guideRecord;
    guideRecord.sysVarId = sysVarId;
    if (guide)
        guideRecord = *guide;
    _scaleLimitsWindow.setLimits(limitRecord);
    _scaleLimitsWindow.setGuide(guideRecord);
    _scaleLimitsWindow.setLimitsOverride(limits != nullptr);
    _scaleLimitsWindow.setGuideOverride(guide != nullptr);
    _scaleLimitsWindow.setTitle(
        titleWithDescription("System Var Limits", model->sysVarDescription(sysVarId)).chars());
}

void MotifTextInfoWidget::loadScaleLimitsWindow(int sysVarId) {
    if (!model || !model->isSysVarValid(sysVarId)) {
        clearScaleLimitsWindow();
        return;
    }
    _loadScaleLimitsWindow(model->findLimitOverride(sysVarId),
                           model->findGuideOverride(sysVarId, ProbSpecModel::globalScope),
                           sysVarId);
}

void MotifTextInfoWidget::loadScaleLimitsWindow(int sysVarId, int pose) {
    if (!model || !model->isSysVarValid(sysVarId)) {
        clearScaleLimitsWindow();
        return;
    }
    _loadScaleLimitsWindow(model->findPoseLimitOverride(sysVarId, pose),
                           model->findGuideOverride(sysVarId, pose), sysVarId);
}

void MotifTextInfoWidget::clearScaleLimitsWindow() {
    KhScaleDefData::LimitOverride_t none;
    none.sysVarId = -1;
    _scaleLimitsWindow.setLimits(none);
    _scaleLimitsWindow.setGuide(KhScaleDefData::SysVarGuideOverride());
    _scaleLimitsWindow.setLimitsOverride(false);
    _scaleLimitsWindow.setGuideOverride(false);
    _scaleLimitsWindow.setTitle("System Var Limits");
}

// The pose by its row's position among the pose rows, while it still has the row's name: of
// two poses a file gives one name, the row's own is meant.
int MotifTextInfoWidget::poseIndexOfRow(MotifPoseLimitAdjsItem* row) const {
    if (!model || !row || !row->parent() ||
        !dynamic_cast<MotifPoseItem*>(row->parent()->parent()))
        return -1;
    const PoseKey key = PoseKeyOfRow(row);
    return scalingcommands::ModelHoldsPose(*model, key) ? key.position : -1;
}

MotifProbSpecItem* MotifTextInfoWidget::_scaleLimitsRow() {
    if (_visibleTab == kScaling)
        return _scalingList.selectedItem();
    if (_visibleTab == kSysVar)
        return _sysVarList.selectedItem();
    return nullptr;
}

void MotifTextInfoWidget::refreshScaleLimitsWindow() {
    if (!_scaleLimitsWindow.isShown())
        return;
    MotifProbSpecItem* row = _scaleLimitsRow();
    if (MotifSVLimitOverrideItem* limit = dynamic_cast<MotifSVLimitOverrideItem*>(row)) {
        loadScaleLimitsWindow(limit->id());
    } else if (MotifSVItem* sysVar = dynamic_cast<MotifSVItem*>(row)) {
        loadScaleLimitsWindow(sysVar->id());
    } else if (MotifPoseLimitAdjsItem* adjustment = dynamic_cast<MotifPoseLimitAdjsItem*>(row)) {
        const int pose = poseIndexOfRow(adjustment);
        if (pose >= 0)
            loadScaleLimitsWindow(adjustment->id(), pose);
    } else {
        clearScaleLimitsWindow();
    }
}

void MotifTextInfoWidget::_editSysVarScalingLimits(MotifSVItem* row) {
    if (!model || !row || !widget())
        return;
    createScaleLimitsWindow();
    if (callback)
        callback->resetMotion(model->sysVars.highestId());
    loadScaleLimitsWindow(row->id());
    _scaleLimitsWindow.show();
}

void MotifTextInfoWidget::_storeScaleLimitOverride() {
    const KhScaleDefData::SysVarGuideOverride& guide = _scaleLimitsWindow.guide();
    if (model->isSysVarValid(_scaleLimitsWindow.limits().sysVarId))
        model->setSysVarLimitOverride(_scaleLimitsWindow.limits(),
                                      _scaleLimitsWindow.isLimitsOverride(), guide.value,
                                      guide.weight, _scaleLimitsWindow.isGuideOverride());
    markAllListsDirty();
}

int MotifTextInfoWidget::_applyScaleLimits() {
    if (!model)
        return 1;
    if (_visibleTab != kScaling && _visibleTab != kSysVar) {
        markAllListsDirty();
        return 1;
    }
    MotifProbSpecItem* row = _scaleLimitsRow();
    if (!row)
        return 1;
    if (_visibleTab == kScaling) {
        if (MotifPoseLimitAdjsItem* adjustment = dynamic_cast<MotifPoseLimitAdjsItem*>(row)) {
            const int pose = poseIndexOfRow(adjustment);
            if (pose >= 0 && model->isSysVarValid(_scaleLimitsWindow.limits().sysVarId)) {
                const KhScaleDefData::SysVarGuideOverride& guide = _scaleLimitsWindow.guide();
                model->setPoseLimitOverride(pose, _scaleLimitsWindow.limits(),
                                            _scaleLimitsWindow.isLimitsOverride(), guide.value,
                                            guide.weight, _scaleLimitsWindow.isGuideOverride());
                markAllListsDirty();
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
    markAllListsDirty();
    return 1;
}

void MotifTextInfoWidget::_scaleLimitsOk(MotifEditScaleLimitsDialog* dialog, void* editor) {
    MotifTextInfoWidget* self = static_cast<MotifTextInfoWidget*>(editor);
    dialog->hide();
    KwUpdateDisplay(self->widget());
    self->_applyScaleLimits();
    if (self->callback)
        self->callback->clearMotion();
}

int MotifTextInfoWidget::_scaleLimitsApply(MotifEditScaleLimitsDialog*, void* editor) {
    return static_cast<MotifTextInfoWidget*>(editor)->_applyScaleLimits();
}

void MotifTextInfoWidget::_scaleLimitsCancel(MotifEditScaleLimitsDialog* dialog, void* editor) {
    MotifTextInfoWidget* self = static_cast<MotifTextInfoWidget*>(editor);
    dialog->hide();
    KwUpdateDisplay(self->widget());
    if (self->callback)
        self->callback->clearMotion();
}

void MotifTextInfoWidget::_scaleLimitsPreview(MotifEditScaleLimitsDialog*, void* editor,
                                              int sysVarId, float value) {
    MotifTextInfoWidget* self = static_cast<MotifTextInfoWidget*>(editor);
    if (!self->callback)
        return;
    KtDArray<int> ids;
    ids.append(sysVarId);
    self->callback->setSysVarValues(ids, value);
}

// ---- Removal ----

void MotifTextInfoWidget::_removeSysVar(MotifSVItem* row) {
    if (!model || !row)
        return;
    class MotifDelegate : public RemoveSysVarUtil::Delegate {
    public:
        explicit MotifDelegate(MotifTextInfoWidget* editor) : _editor(editor) {}
        void listsChanged() override {
            // The ids were closed up: nothing may go on naming a variable by its old id.
            _editor->closeSysVarIdDialogs();
            _editor->_sysVarList.selectItems(KtDArray<MotifProbSpecItem*>());
            if (_editor->callback)
                _editor->callback->mappingChanged();
            _editor->markAllListsDirty();
        }
        bool ask(const char* question) override {
            return KwAskYesNo(_editor->widget(), question) == 1;
        }
        bool sceneHasMotion() override {
            const ProbSpecModel* m = _editor->model;
            return m && m->previewMotion() != nullptr;
        }

    private:
        MotifTextInfoWidget* _editor;
    };
    MotifDelegate delegate(this);
    RemoveSysVarUtil::remove(*model, row->id(), delegate);
}
