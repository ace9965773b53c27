// What the commands of the "Scaling" tab share: finding a row's record again in the scale
// definition (by equality with the row's copy, or by the pose's position and name), walking
// from a selected row to the rows above it, and the one number dialog of weights and
// constants. Weights cannot be negative; constants can.
#pragma once

#include <X11/Intrinsic.h>

#include "editor/motif/MotifPoseItems.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"
#include "widgets/KwHList.h"
#include "widgets/KwSingleValueDialog.h"

class ProbSpecModel;

// Whether a system variable already has the override a list of candidates leaves out.
class SysVarHasOverrideFn {
public:
    virtual ~SysVarHasOverrideFn() = default;
    virtual bool operator()(const ProbSpecModel& model, int sysVarId) const = 0;
};

// A global limit override exists for the variable.
class SysVarHasScaleLimitOverrideFn : public SysVarHasOverrideFn {
public:
    bool operator()(const ProbSpecModel& model, int sysVarId) const override;
};

namespace scalingcommands {

// The position of the first record equal to the copy, or -1. A record holding a NaN never
// equals its copy, so a row showing one finds nothing and its command changes nothing.
template <class T> int indexOfEqual(const KtDArray<T>& records, const T& copy) {
    for (int i = 0; i < records.count(); ++i)
        if (records[i] == copy)
            return i;
    return -1;
}

// The row itself when it is of the kind, else its nearest ancestor of the kind; null when
// there is none.
template <class Row> Row* rowOrAncestor(KwHListItem* row) {
    for (; row; row = row->parent())
        if (Row* found = dynamic_cast<Row*>(row))
            return found;
    return nullptr;
}

// The commands capture a pose as its rows name it (PoseKey, PoseKeyOfRow).
// The pose the key names: the one at the key's position while it still has the key's name.
KhScaleDefData::Pose_t* findPose(const KhScaleDefData& scaleDef, const PoseKey& key);
// For CapturedTarget: the model still has that pose at that position.
bool ModelHoldsPose(const ProbSpecModel& model, const PoseKey& key);
// The key of the pose a row stands in (the row's own or its nearest pose row's), while the
// model still holds that pose; false without a model or row, or once the pose has gone or
// been renamed since the row was built.
bool livePoseOfRow(const ProbSpecModel* model, const KwHListItem* row, PoseKey& key);

// The bounds of the number dialog.
enum class NumberKind {
    Weight,  // 0 or more
    Constant // any number
};

// Fills and shows the editor's number dialog (made on first use under the parent as
// "floatDialog", a field 10 characters wide and long): the title, the value in "%g", the
// bounds of the kind, the OK handler with its user data. Numbers the bounds refuse, and
// unreadable ones, never reach the handler.
void showNumberDialog(KwSingleValueDialog<float>& dialog, Widget parent, const char* title,
                      float value, NumberKind kind,
                      KwSingleValueDialog<float>::Callback okHandler, void* userData);

} // namespace scalingcommands
