/*
 * Finds poses again from keys taken off rows, and fills and shows a reusable number dialog. A key
 * holds a position and a name rather than a pointer, and both pose checks end in findPose, so one
 * rule decides whether a row is still current.
 */
#include "dialogs/ScalingCommandSupport.h"

#include "editor/motif/MotifPoseItems.h"
#include "editor/ProbSpecModel.h"

bool SysVarHasScaleLimitOverrideFn::operator()(const ProbSpecModel& model, int sysVarId) const {
    return model.hasLimitOverride(sysVarId);
}

namespace scalingcommands {

KhScaleDefData::Pose_t* findPose(const KhScaleDefData& scaleDef, const PoseKey& key) {
    if (key.position < 0 || key.position >= scaleDef.poses.count())
        return nullptr;
    KhScaleDefData::Pose_t* pose = scaleDef.poses[key.position];
    // The name is compared too, because after a removal or insertion another pose can stand at the
    // same position.
    if (!pose || pose->name != key.name)
        return nullptr;
    return pose;
}

bool ModelHoldsPose(const ProbSpecModel& model, const PoseKey& key) {
    return findPose(model.scaleDef(), key) != nullptr;
}

bool livePoseOfRow(const ProbSpecModel* model, const KwHListItem* row, PoseKey& key) {
    if (!model || !row)
        return false;
    key = PoseKeyOfRow(row);
    return ModelHoldsPose(*model, key);
}

void showNumberDialog(KwSingleValueDialog<float>& dialog, Widget parent, const char* title,
                      float value, NumberKind kind,
                      KwSingleValueDialog<float>::Callback okHandler, void* userData) {
    if (!dialog.dialogWidget()) {
        dialog.setColumns(10);
        dialog.setModality(0);
        dialog.create(parent, "floatDialog");
    }
    // The dialog is reused, so the minimum of an earlier weight has to go; otherwise a constant of
    // -2 would be refused.
    dialog.clearBounds();
    if (kind == NumberKind::Weight)
        dialog.setMinimum(0.0f);
    dialog.setTitle(title);
    dialog.setOkCallback(okHandler);
    dialog.setUserData(userData);
    dialog.setValue(value);
    dialog.show();
}

} // namespace scalingcommands
