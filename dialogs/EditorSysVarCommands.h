// The commands of the "SysVar" tab's rows (rename, the limits dialog with its preview in the 3D
// view, removal) and the scaling-limits window, which the "Scaling" tab's limit overrides open
// as well. The editor widget serves the rows through this family and holds it; the rename dialog
// stays the widget's, shared with the body rows.
#pragma once

#include "dialogs/CapturedTarget.h"
#include "dialogs/EditLimitsDialog.h"
#include "dialogs/MotifEditScaleLimitsDialog.h"
#include "editor/motif/MotifSysVarItems.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KagBody;
class MotifProbSpecItem;
class MotifTextInfoWidget;
class ProbSpecModel;
class ReplaceDialog;
struct PoseKey;

class EditorSysVarCommands final : public MotifSVItemMenuCallbacks {
public:
    // The editor is not owned; it outlives this family.
    explicit EditorSysVarCommands(MotifTextInfoWidget& editor);
    EditorSysVarCommands(const EditorSysVarCommands&) = delete;
    EditorSysVarCommands& operator=(const EditorSysVarCommands&) = delete;

    // ---- The rows of the SysVar list ----
    // The current row changed: the open limits dialog and scaling-limits window follow it.
    void selectionChanged() override;
    void rename(MotifSVItem* row) override;
    void editLimits(MotifSVItem* row) override;
    void editScalingLimits(MotifSVItem* row) override;
    void remove(MotifSVItem* row) override;
    // The editor's selected body, by which the SysVar list filters its rows.
    KagBody* selectedBody() override;

    // ---- The scaling-limits window ----
    // Made on first use with its handlers, loaded for a variable's global overrides or a
    // pose's (the unbounded limits with the switch off where there is no override), or emptied
    // (id -1, switches insensitive).
    void createScaleLimitsWindow();
    void loadScaleLimitsWindow(int sysVarId);
    void loadScaleLimitsWindow(int sysVarId, int pose);
    void clearScaleLimitsWindow();
    // Made if need be and shown for the variable's overrides, global or of the pose, with a
    // fresh preview motion in the 3D view.
    void openScaleLimitsWindow(int sysVarId, const PoseKey* pose);
    // While shown, the scaling-limits window follows the single selected row of the visible
    // "Scaling" or "SysVar" list, and the limits dialog the rows selected in the SysVar list
    // (unapplied edits are replaced).
    void refreshScaleLimitsWindow();
    void followSelection();
    // The index in the scale definition of the pose a limit-adjustment row belongs to; -1
    // when the model has no such pose.
    int poseIndexOfRow(MotifPoseLimitAdjsItem* row) const;

    MotifEditLimitsDialog& limitsDialog() { return _limitsDialog; }
    MotifEditScaleLimitsDialog& scaleLimitsWindow() { return _scaleLimitsWindow; }

private:
    // The variable a rename was opened for: its id and the description it had then.
    struct SysVarTarget {
        int id = 0;
        KtStr description;
    };
    static bool _holdsSysVarTarget(const ProbSpecModel& model, const SysVarTarget& target);
    void _createLimitsDialog();
    void _loadLimitsDialog(const KtDArray<int>& ids);
    int _applyLimits();
    void _loadScaleLimitsWindow(const KhScaleDefData::LimitOverride_t* limits,
                                const KhScaleDefData::SysVarGuideOverride* guide, int sysVarId);
    MotifProbSpecItem* _scaleLimitsRow();
    void _storeScaleLimitOverride();
    int _applyScaleLimits();
    static void _renameConfirmed(ReplaceDialog* dialog, void* commands);
    static void _limitsOk(MotifEditLimitsDialog* dialog, void* commands);
    static int _limitsApply(MotifEditLimitsDialog* dialog, void* commands);
    static void _limitsCancel(MotifEditLimitsDialog* dialog, void* commands);
    static void _limitsPreview(EditLimitsDialog* dialog, void* commands, const KtDArray<int>& ids,
                               float value);
    static void _scaleLimitsOk(MotifEditScaleLimitsDialog* dialog, void* commands);
    static int _scaleLimitsApply(MotifEditScaleLimitsDialog* dialog, void* commands);
    static void _scaleLimitsCancel(MotifEditScaleLimitsDialog* dialog, void* commands);
    static void _scaleLimitsPreview(MotifEditScaleLimitsDialog* dialog, void* commands,
                                    int sysVarId, float value);

    MotifTextInfoWidget& _editor;
    // Their widgets are made on first use and kept.
    MotifEditLimitsDialog _limitsDialog;           // "editLimitsDialog"
    MotifEditScaleLimitsDialog _scaleLimitsWindow; // "EditScaleLimitsDialog"
    CapturedTarget<SysVarTarget> _renameTarget;
};
