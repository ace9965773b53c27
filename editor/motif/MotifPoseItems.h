// The "Poses" group of the "Scaling" list: one row per pose of the scale definition and, under
// each, its system-variable limit overrides, its vector constraints and its position
// constraints. The constraint rows are twins of the global ones with classes of their own, so
// that their commands reach the pose operations of the editor.
#pragma once

#include "editor/motif/MotifConstraintItems.h"
#include "editor/motif/MotifSysVarItems.h"

class MotifPosesGroupItem;
class MotifPoseItem;
class MotifPoseGlobalConstGroupItem;
class MotifPoseGlobalConstItem;
class MotifPosePosConstGroupItem;
class MotifPosePosConstItem;
class MotifPosePosConstLocalItem;
class MotifPosePosConstWeightItem;
class MotifPosePosConstBaseTItem;
class MotifPosePosConstBaseRItem;
class MotifPosePosConstMapGroupItem;
class MotifPosePosConstTFItem;

// ---- Menu-callbacks interfaces ----
class MotifPosesGroupItemMenuCallbacks : public MotifAddCallbacks<MotifPosesGroupItem> {};
class MotifPoseItemMenuCallbacks : public MotifEditRemoveCallbacks<MotifPoseItem> {};
class MotifPoseGlobalConstGroupItemMenuCallbacks
    : public MotifAddCallbacks<MotifPoseGlobalConstGroupItem> {};
class MotifPoseGlobalConstItemMenuCallbacks
    : public MotifEditRemoveCallbacks<MotifPoseGlobalConstItem> {};
class MotifPosePosConstGroupItemMenuCallbacks
    : public MotifAddCallbacks<MotifPosePosConstGroupItem> {};
class MotifPosePosConstItemMenuCallbacks : public MotifRemoveCallbacks<MotifPosePosConstItem> {};
class MotifPosePosConstLocalItemMenuCallbacks
    : public MotifEditCallbacks<MotifPosePosConstLocalItem> {};
class MotifPosePosConstWeightItemMenuCallbacks
    : public MotifEditCallbacks<MotifPosePosConstWeightItem> {};
class MotifPosePosConstBaseTItemMenuCallbacks
    : public MotifEditCallbacks<MotifPosePosConstBaseTItem> {};
class MotifPosePosConstBaseRItemMenuCallbacks
    : public MotifEditCallbacks<MotifPosePosConstBaseRItem> {};
class MotifPosePosConstMapGroupItemMenuCallbacks
    : public MotifEditCallbacks<MotifPosePosConstMapGroupItem> {};
class MotifPosePosConstTFItemMenuCallbacks
    : public MotifTransformCallbacks<MotifPosePosConstTFItem> {};

// ---- Shared menu records ----
class MotifPoseGlobalConstItemShared
    : public MotifEditRemoveRecord<MotifPoseGlobalConstItem, MotifPoseGlobalConstItemMenuCallbacks> {};
class MotifPoseGlobalConstGroupItemShared
    : public MotifAddRecord<MotifPoseGlobalConstGroupItem, MotifPoseGlobalConstGroupItemMenuCallbacks> {
public:
    // "Vector Constraints" with one row per vector constraint of the pose.
    MotifPoseGlobalConstGroupItem* newRow(const KhScaleDefData::Pose_t& pose,
                                          MotifPoseGlobalConstItemShared* items);
};
class MotifPosePosConstItemShared
    : public MotifRemoveRecord<MotifPosePosConstItem, MotifPosePosConstItemMenuCallbacks> {};
class MotifPosePosConstLocalItemShared
    : public MotifEditRecord<MotifPosePosConstLocalItem, MotifPosePosConstLocalItemMenuCallbacks> {};
class MotifPosePosConstWeightItemShared
    : public MotifEditRecord<MotifPosePosConstWeightItem, MotifPosePosConstWeightItemMenuCallbacks> {};
class MotifPosePosConstBaseTItemShared
    : public MotifEditRecord<MotifPosePosConstBaseTItem, MotifPosePosConstBaseTItemMenuCallbacks> {};
class MotifPosePosConstBaseRItemShared
    : public MotifEditRecord<MotifPosePosConstBaseRItem, MotifPosePosConstBaseRItemMenuCallbacks> {};
class MotifPosePosConstMapGroupItemShared
    : public MotifEditRecord<MotifPosePosConstMapGroupItem,
                             MotifPosePosConstMapGroupItemMenuCallbacks> {};
class MotifPosePosConstTFItemShared
    : public MotifTransformRecord<MotifPosePosConstTFItem, MotifPosePosConstTFItemMenuCallbacks> {};
class MotifPosePosConstGroupItemShared
    : public MotifAddRecord<MotifPosePosConstGroupItem, MotifPosePosConstGroupItemMenuCallbacks> {
public:
    // "Position Constraints" with one row per position constraint of the pose.
    MotifPosePosConstGroupItem* newRow(const KhScaleDefData::Pose_t& pose,
                                       MotifPosePosConstItemShared* constraints,
                                       MotifPosePosConstLocalItemShared* locals,
                                       MotifPosePosConstWeightItemShared* weights,
                                       MotifPosePosConstBaseTItemShared* translations,
                                       MotifPosePosConstBaseRItemShared* rotations,
                                       MotifPosePosConstMapGroupItemShared* mappings,
                                       MotifPosePosConstTFItemShared* transforms,
                                       MotifScaleLinCombItemShared* combinations,
                                       MotifScaleCoefItemShared* terms,
                                       MotifScaleConstItemShared* constants);
};

class MotifPoseItemShared : public MotifEditRemoveRecord<MotifPoseItem, MotifPoseItemMenuCallbacks> {};

// The records of every kind below a pose row.
struct MotifPoseRowRecords {
    MotifPoseLimitAdjsGroupItemShared* limitGroups = nullptr;
    MotifPoseLimitAdjsItemShared* limits = nullptr;
    MotifPoseGlobalConstGroupItemShared* vectorGroups = nullptr;
    MotifPoseGlobalConstItemShared* vectors = nullptr;
    MotifPosePosConstGroupItemShared* positionGroups = nullptr;
    MotifPosePosConstItemShared* positions = nullptr;
    MotifPosePosConstLocalItemShared* locals = nullptr;
    MotifPosePosConstWeightItemShared* weights = nullptr;
    MotifPosePosConstBaseTItemShared* translations = nullptr;
    MotifPosePosConstBaseRItemShared* rotations = nullptr;
    MotifPosePosConstMapGroupItemShared* mappings = nullptr;
    MotifPosePosConstTFItemShared* transforms = nullptr;
    MotifScaleLinCombItemShared* combinations = nullptr;
    MotifScaleCoefItemShared* terms = nullptr;
    MotifScaleConstItemShared* constants = nullptr;
};

class MotifPosesGroupItemShared
    : public MotifItemShared<MotifPosesGroupItem, MotifPosesGroupItemMenuCallbacks> {
public:
    // One entry: "editBtn" labelled "Add...".
    void create(Widget parent);
    // "Poses" with one row per pose of the scale definition, in order.
    MotifPosesGroupItem* newRow(MotifPoseItemShared* poses, const MotifPoseRowRecords& below);
};

// ---- Rows ----
class MotifPosesGroupItem : public MotifAddGroupRow<MotifPosesGroupItem, MotifPosesGroupItemShared> {
public:
    static constexpr const char* kText = "Poses";
    using MotifAddGroupRow::MotifAddGroupRow;
};

class MotifPoseItem : public MotifSharedItem<MotifPoseItem, MotifPoseItemShared> {
public:
    MotifPoseItem(const KhScaleDefData::Pose_t& pose, MotifPoseItemShared* shared);
    // The pose's name.
    KtStr text() const override;
    void activate() override;
    const KhScaleDefData::Pose_t& pose() const { return _pose; }

private:
    KhScaleDefData::Pose_t _pose; // copy taken when the row was built
};

class MotifPoseGlobalConstGroupItem
    : public MotifAddGroupRow<MotifPoseGlobalConstGroupItem, MotifPoseGlobalConstGroupItemShared> {
public:
    static constexpr const char* kText = "Vector Constraints";
    using MotifAddGroupRow::MotifAddGroupRow;
};

class MotifPoseGlobalConstItem
    : public MotifVectorConstraintRow<MotifPoseGlobalConstItem, MotifPoseGlobalConstItemShared> {
public:
    using MotifVectorConstraintRow::MotifVectorConstraintRow;
};

class MotifPosePosConstGroupItem
    : public MotifAddGroupRow<MotifPosePosConstGroupItem, MotifPosePosConstGroupItemShared> {
public:
    static constexpr const char* kText = "Position Constraints";
    using MotifAddGroupRow::MotifAddGroupRow;
};

class MotifPosePosConstItem
    : public MotifPositionConstraintRow<MotifPosePosConstItem, MotifPosePosConstItemShared> {
public:
    using MotifPositionConstraintRow::MotifPositionConstraintRow;
};

class MotifPosePosConstLocalItem
    : public MotifConstraintVectorRow<MotifPosePosConstLocalItem, MotifPosePosConstLocalItemShared> {
public:
    static constexpr const char* kLabel = "Local:";
    using MotifConstraintVectorRow::MotifConstraintVectorRow;
};

class MotifPosePosConstWeightItem
    : public MotifConstraintWeightRow<MotifPosePosConstWeightItem, MotifPosePosConstWeightItemShared> {
public:
    using MotifConstraintWeightRow::MotifConstraintWeightRow;
};

class MotifPosePosConstBaseTItem
    : public MotifConstraintVectorRow<MotifPosePosConstBaseTItem, MotifPosePosConstBaseTItemShared> {
public:
    static constexpr const char* kLabel = "Base Trans:";
    using MotifConstraintVectorRow::MotifConstraintVectorRow;
};

class MotifPosePosConstBaseRItem
    : public MotifConstraintRotationRow<MotifPosePosConstBaseRItem, MotifPosePosConstBaseRItemShared> {
public:
    using MotifConstraintRotationRow::MotifConstraintRotationRow;
};

class MotifPosePosConstMapGroupItem
    : public MotifConstraintMappingGroupRow<MotifPosePosConstMapGroupItem,
                                            MotifPosePosConstMapGroupItemShared> {
public:
    using MotifConstraintMappingGroupRow::MotifConstraintMappingGroupRow;
    // "Mapping".
    KtStr text() const override { return KtStr("Mapping"); }
};

class MotifPosePosConstTFItem
    : public MotifConstraintTransformRow<MotifPosePosConstTFItem, MotifPosePosConstTFItemShared> {
public:
    using MotifConstraintTransformRow::MotifConstraintTransformRow;
};

// The pose row for pose index (from 0): its limit-override group, its vector constraints and
// its position constraints.
MotifPoseItem* NewPoseRow(MotifPoseItemShared* poses, int poseIndex,
                          const KhScaleDefData::Pose_t& pose, const MotifPoseRowRecords& below);
MotifPosePosConstItem* NewPosePosConstRow(const MotifPoseRowRecords& records,
                                          const KhScaleDefData::PositionConst_t& constraint);
MotifPosePosConstMapGroupItem* NewPosePosConstMapRow(const MotifPoseRowRecords& records,
                                                     const KhScaleDefData::PositionConst_t& constraint);

// The position of a pose limit row's pose among the poses: the row's parent must be a pose's
// limit-override group and its grandparent a pose row. Without them, 0 and found false.
int PoseIndexOfLimitAdjsRow(const KwHListItem* row, bool* found);
// The name of that pose; a null string without one.
KtStr PoseNameOfLimitAdjsRow(const KwHListItem* row);

// A pose as a row under it names it: the position of its row among the pose rows (which is its
// position in the scale definition's pose list) and its name at that moment. A file may give
// two poses one name, so the position tells them apart; the name tells that the pose at that
// position is still the same one.
struct PoseKey {
    int position = -1;
    KtStr name;
};

// The key of the pose row at or above the row; position -1 when there is none.
PoseKey PoseKeyOfRow(const KwHListItem* row);
// The pose row under the poses group row that the key names: the one at the key's position
// while it still has the key's name; null when there is none.
MotifPoseItem* PoseRowOfKey(KwHListItem* posesGroup, const PoseKey& key);
