// The commands of the "Scaling" tab's body-scaling, vector-constraint and position-constraint
// rows, global and per pose. The editor widget forwards those rows' menu callbacks here; this
// class owns their dialogs and, for each modeless one, the edit its OK makes and the record
// that edit is captured on.
#pragma once

#include <X11/Intrinsic.h>

#include <functional>

#include "dialogs/BodyPairDialog.h"
#include "dialogs/CapturedTarget.h"
#include "dialogs/MotifBodyMapEditDialog.h"
#include "dialogs/ScalingCombinationEditDialog.h"
#include "dialogs/ScalingCommandSupport.h"
#include "dialogs/VarChooserDialogs.h"
#include "dialogs/VectorDialogs.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/KtStr.h"
#include "widgets/KwListDialog.h"

class KwDialogBase;
class KwHListItem;
class MotifBodyParamAxisItem;
class MotifBodyParamAxisItemBase;
class MotifBodyParamAxisLinCombItem;
class MotifBodyParamGroupItem;
class MotifBodyParamItem;
class MotifGlobalConstGroupItem;
class MotifGlobalConstItem;
class MotifPosConstBaseRItem;
class MotifPosConstBaseTItem;
class MotifPosConstGroupItem;
class MotifPosConstItem;
class MotifPosConstLocalItem;
class MotifPosConstMapGroupItem;
class MotifPosConstTFItem;
class MotifPosConstWeightItem;
class MotifScaleCoefItem;
class MotifScaleConstItem;
class MotifScaleLinCombItem;
class MotifTextInfoWidget;
class ProbSpecModel;

class EditorConstraintCommands {
public:
    explicit EditorConstraintCommands(MotifTextInfoWidget& editor);
    EditorConstraintCommands(const EditorConstraintCommands&) = delete;
    EditorConstraintCommands& operator=(const EditorConstraintCommands&) = delete;

    // ---- Body scalings ----
    void add(MotifBodyParamGroupItem* row);
    void remove(MotifBodyParamItem* row);
    void matchSelectedBodyScalingAxes(MotifBodyParamItem* row);
    void setAxis(MotifBodyParamAxisItem* row);
    void setScalingVariable(MotifBodyParamAxisItem* row, int scaleVar);
    void convertToLinearCombination(MotifBodyParamAxisItem* row);
    void setAxis(MotifBodyParamAxisLinCombItem* row);
    void appendTerm(MotifBodyParamAxisLinCombItem* row);
    void convertToSimple(MotifBodyParamAxisLinCombItem* row);
    // ---- Terms, constants and combinations of every context (the row's record tells it) ----
    void editCoefficient(MotifScaleCoefItem* row);
    void removeCoefficient(MotifScaleCoefItem* row);
    void editConstant(MotifScaleConstItem* row);
    void appendLinCombTerm(MotifScaleLinCombItem* row);
    void convertLinCombToSimple(MotifScaleLinCombItem* row);
    void removeLinComb(MotifScaleLinCombItem* row);
    // ---- Vector constraints ----
    void add(MotifGlobalConstGroupItem* row);
    void edit(MotifGlobalConstItem* row);
    void remove(MotifGlobalConstItem* row);
    void add(MotifPoseGlobalConstGroupItem* row);
    void edit(MotifPoseGlobalConstItem* row);
    void remove(MotifPoseGlobalConstItem* row);
    // ---- Position constraints ----
    void add(MotifPosConstGroupItem* row);
    void remove(MotifPosConstItem* row);
    void edit(MotifPosConstLocalItem* row);
    void edit(MotifPosConstWeightItem* row);
    void edit(MotifPosConstBaseTItem* row);
    void edit(MotifPosConstBaseRItem* row);
    void edit(MotifPosConstMapGroupItem* row);
    void edit(MotifPosConstTFItem* row);
    void convertToLinearCombination(MotifPosConstTFItem* row);
    void remove(MotifPosConstTFItem* row);
    void add(MotifPosePosConstGroupItem* row);
    void remove(MotifPosePosConstItem* row);
    void edit(MotifPosePosConstLocalItem* row);
    void edit(MotifPosePosConstWeightItem* row);
    void edit(MotifPosePosConstBaseTItem* row);
    void edit(MotifPosePosConstBaseRItem* row);
    void edit(MotifPosePosConstMapGroupItem* row);
    void edit(MotifPosePosConstTFItem* row);
    void convertToLinearCombination(MotifPosePosConstTFItem* row);
    void remove(MotifPosePosConstTFItem* row);

    // The member dialogs of these commands, for tests.
    PointEditDialog& axisDirectionDialog() { return _pointDialog; }
    ScalingCombinationEditDialog& scalingTermDialog() { return _scalingTermDialog; }
    KwListDialog& scalingBodyChooser() { return _bodyChooser; }
    EditGlobalConstDialog& vectorConstraintDialog() { return _vectorConstraintDialog; }
    BodyPairDialog& bodyPairDialog() { return _bodyPairDialog; }
    // The three vectors of a position constraint, each edited in a dialog of its own.
    enum PositionVector : int { kLocalPosition = 0, kBaseTranslation = 1, kBaseRotation = 2 };
    // which: a PositionVector.
    VectorDialog& posConstVectorDialog(int which) {
        return which == kLocalPosition     ? _localDialog
               : which == kBaseTranslation ? _baseTranslationDialog
                                           : _baseRotationDialog;
    }
    MotifBodyMapEditDialog& posConstMapDialog() { return _posConstMapDialog; }
    StdScaleVarChooserDialog& scaleVarChooser() { return _scaleVarChooser; }

private:
    // What an OK handler of these commands edits, captured when its dialog was filled: a body
    // scaling by name (with an axis and a term position), or a vector or position constraint
    // by its copy (with a mapping and a term position), in the global lists or in the pose
    // at a position (whose name must still be the one it had).
    struct ScalingEditTarget {
        enum Kind { kNone, kBodyScaling, kVector, kPosition };
        Kind kind = kNone;
        PoseKey pose; // position -1: the lists for all poses
        KtStr bodyName;
        int axis = -1; // axis 0 to 2, or mapping 0 to 5 of a position constraint
        int term = -1;
        KhScaleDefData::GlobalConst_t vector;
        KhScaleDefData::PositionConst_t position;
    };
    // One modeless dialog's pending edit: its target and what OK does with it. A check that
    // fails keeps the dialog open; the edit itself runs only while the target is still there.
    struct PendingScalingEdit {
        EditorConstraintCommands* commands = nullptr;
        CapturedTarget<ScalingEditTarget> target;
        std::function<bool()> check;
        std::function<void(const ScalingEditTarget&)> apply;
    };
    template <class Dialog>
    void _armScalingEdit(Dialog& dialog, PendingScalingEdit& pending,
                         const ScalingEditTarget& target,
                         std::function<void(const ScalingEditTarget&)> apply,
                         std::function<bool()> check = nullptr);
    static void _runScalingEdit(KwDialogBase* dialog, void* pending);
    static bool _scalingTargetThere(const ProbSpecModel& model, const ScalingEditTarget& target);
    Widget _scalingParent();
    // The body scaling and axis of an axis row.
    bool _axisTargetOf(MotifBodyParamAxisItemBase* row, ScalingEditTarget& target);
    void _setBodyScalingAxis(MotifBodyParamAxisItemBase* row);
    // The body list of "Add Bodies for Scaling" and "Add Vector Constraint", made on first use.
    void _createBodyChooser(const char* name, int modality);
    // The vector and position constraints of a row's context.
    bool _vectorTargetOf(KwHListItem* row, const KhScaleDefData::GlobalConst_t& copy, bool inPose,
                         ScalingEditTarget& target);
    bool _positionTargetOf(KwHListItem* row, ScalingEditTarget& target);
    // The position constraint as stored: replaced whole by the changed copy.
    void _replacePosition(const ScalingEditTarget& target,
                          const KhScaleDefData::PositionConst_t& repl);
    void _addVectorConstraints(KwHListItem* groupRow, const char* title);
    void _removeVectorConstraint(KwHListItem* row, const KhScaleDefData::GlobalConst_t& copy,
                                 bool inPose);
    void _editVectorConstraint(KwHListItem* row, const KhScaleDefData::GlobalConst_t& copy,
                               bool inPose, const char* title);
    void _addPositionConstraint(KwHListItem* groupRow);
    void _removePositionConstraint(KwHListItem* row);
    void _editPositionVector(KwHListItem* row, PositionVector which);
    void _editPositionWeight(KwHListItem* row);
    void _editPositionMapping(KwHListItem* row);
    void _editPositionTransform(KwHListItem* row, int typeCode);
    void _convertPositionTransform(KwHListItem* row, int typeCode);
    void _clearPositionTransform(KwHListItem* row, int typeCode);
    // The term dialog filled with the scaling variables, one selected, the factor shown.
    void _showScalingTermDialog(const char* title, int variable, float factor);

    MotifTextInfoWidget& _editor;
    // Their widgets are made on first use and kept. The number dialog they use is the
    // editor's, shared with the scaling weights.
    KwListDialog _bodyChooser;                       // "pdBodiesDialog", "addPDBodiesDialog"
    PointEditDialog _pointDialog;                    // "pointEditDialog"
    ScalingCombinationEditDialog _scalingTermDialog; // "scaleVarCombinationEditDialog"
    EditGlobalConstDialog _vectorConstraintDialog;   // "editGlobalConstDialog"
    BodyPairDialog _bodyPairDialog;                  // "addGlobalConstScalingDialog"
    VectorDialog _localDialog;                       // "posConstLocalDialog"
    VectorDialog _baseTranslationDialog;             // "posConstBaseTDialog"
    VectorDialog _baseRotationDialog;                // "posConstBaseRDialog"
    MotifBodyMapEditDialog _posConstMapDialog;       // "posConstMapEditDialog"
    StdScaleVarChooserDialog _scaleVarChooser;       // "editScaleVarDialog"

    PendingScalingEdit _bodyChooserEdit, _pointEdit, _scalingTermEdit, _numberEdit,
        _vectorConstraintEdit, _bodyPairEdit, _localEdit, _baseTranslationEdit,
        _baseRotationEdit, _posConstMapEdit, _scaleVarChooserEdit;
};
