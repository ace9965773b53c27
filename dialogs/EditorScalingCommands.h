// The commands of the "Scaling" tab's scaling variables, limit overrides (global and of the
// poses), marker weights and poses, and the body-scaling axes that follow the Scaling list's
// selection into the 3D view. The editor widget forwards these rows' commands here and holds
// the family; the number dialog stays the widget's, shared with the constraint commands, and
// the scaling-limits window belongs to the system-variable commands.
#pragma once

#include "dialogs/CapturedTarget.h"
#include "dialogs/MotifEditScaleVarDialog.h"
#include "editor/motif/MotifPoseItems.h"
#include "editor/motif/MotifSysVarItems.h"
#include "toolkit/KtStr.h"
#include "widgets/KwListDialog.h"
#include "widgets/KwStrDialog.h"

class KuStrDialog;
class KwSingleValueDialogBase;
class MotifMarkerWeightOverrideGroupItem;
class MotifMarkerWeightOverrideItem;
class MotifPoseItem;
class MotifPosesGroupItem;
class MotifScaleVarGroupItem;
class MotifScaleVarItem;
class MotifTextInfoWidget;
class ProbSpecModel;
class SysVarHasOverrideFn;
class TempMarker;

// Every command either changes the scale definition at once (after a question where one is
// asked) or fills a member dialog and returns; the dialog's OK handler makes the change on what
// the command captured.
class EditorScalingCommands final : public MotifPoseLimitAdjsItemMenuCallbacks {
public:
    // The editor is not owned; it outlives this family.
    explicit EditorScalingCommands(MotifTextInfoWidget& editor);
    EditorScalingCommands(const EditorScalingCommands&) = delete;
    EditorScalingCommands& operator=(const EditorScalingCommands&) = delete;

    // ---- Scaling variables ----
    void add(MotifScaleVarGroupItem* row);
    void edit(MotifScaleVarItem* row);
    void remove(MotifScaleVarItem* row);
    // ---- Limit overrides, global and of a pose ----
    void add(MotifSVLimitOverrideGroupItem* row);
    void edit(MotifSVLimitOverrideItem* row);
    void remove(MotifSVLimitOverrideItem* row);
    void add(MotifPoseLimitAdjsGroupItem* row);
    void edit(MotifPoseLimitAdjsItem* row) override;
    void remove(MotifPoseLimitAdjsItem* row) override;
    // ---- Marker weights ----
    void add(MotifMarkerWeightOverrideGroupItem* row);
    void editDefaultWeight(MotifMarkerWeightOverrideGroupItem* row);
    void edit(MotifMarkerWeightOverrideItem* row);
    void remove(MotifMarkerWeightOverrideItem* row);
    void selectMarker(MotifMarkerWeightOverrideItem* row);
    // The Real marker row's "Edit Scale Weight...": the number dialog "Edit Weight" for the
    // marker's weight override (the default weight when it has none); OK stores the weight,
    // adding the override when there is none.
    void editMarkerScaleWeight(TempMarker* marker);
    // ---- Poses ----
    void add(MotifPosesGroupItem* row);
    void edit(MotifPoseItem* row);
    void remove(MotifPoseItem* row);

    // Shows the selected body scaling's axes in the 3D view, or none (see the .cpp).
    void showSelectedScalingAxes();

private:
    // A scaling variable as a command captured it: its id and its name at that moment.
    struct ScaleVarKey {
        int id = 0;
        KtStr name;
    };
    static bool _modelHoldsScaleVar(const ProbSpecModel& model, const ScaleVarKey& key);
    static bool _modelHoldsWeightOverride(const ProbSpecModel& model, const int& markerId);
    // Fills and shows the add-limit-override list with the variables in use the predicate
    // refuses.
    void _fillLimitOverrideList(const char* title, const SysVarHasOverrideFn& has,
                                KwListDialog::Callback okHandler);
    static void _addScaleVarOk(MotifEditScaleVarDialog* dialog, void* commands);
    static void _editScaleVarOk(MotifEditScaleVarDialog* dialog, void* commands);
    static void _addLimitOverridesOk(KwListDialog* dialog, void* commands);
    static void _addPoseLimitOverridesOk(KwListDialog* dialog, void* commands);
    static void _addWeightOverridesOk(KwListDialog* dialog, void* commands);
    static void _defaultWeightOk(KwSingleValueDialogBase* dialog, void* commands);
    static void _weightOverrideOk(KwSingleValueDialogBase* dialog, void* commands);
    static void _markerWeightOk(KwSingleValueDialogBase* dialog, void* commands);
    static void _addPoseOk(KuStrDialog* dialog, void* commands);
    static void _renamePoseOk(KuStrDialog* dialog, void* commands);

    MotifTextInfoWidget& _editor;
    // Their widgets are made on first use and kept.
    MotifEditScaleVarDialog _scaleVarDialog; // "editScaleVarDialog"
    KwListDialog _limitOverrideChooser;      // "addSVLimitOverrideDialog"
    KwListDialog _markerChooser;             // "markerDialog"
    KwStrDialog _poseNameDialog;             // "poseNameDialog"

    bool _scalingAxesShown = false; // whether the last axes sent to the 3D view were some
    CapturedTarget<ScaleVarKey> _editedScaleVar;
    CapturedTarget<int> _editedWeightOverride; // by marker id
    CapturedTarget<TempMarker*> _weightedMarker;
    CapturedTarget<PoseKey> _renamedPose;
    CapturedTarget<PoseKey> _poseOfNewLimits;
};
