/*
 * Builds the tree of pose rows from the scale definition and finds the way back from a row to its
 * pose. Construction runs downwards: the poses group makes a row per pose, and NewPoseRow hangs
 * the limit, vector and position groups under it, with PoseRowSet producing the position
 * constraint rows. The lookups run upwards through parent() and recognise rows by dynamic_cast, so
 * they depend on exactly that nesting. A PoseKey outlives the rows: it is taken from one tree and
 * can be resolved in a rebuilt one.
 */
#include "editor/motif/MotifPoseItems.h"

#include "editor/ProbSpecModel.h"

namespace {

typedef MotifPosConstRowSet<MotifPosePosConstItem, MotifPosePosConstLocalItem,
                            MotifPosePosConstWeightItem, MotifPosePosConstBaseTItem,
                            MotifPosePosConstBaseRItem, MotifPosePosConstMapGroupItem,
                            MotifPosePosConstTFItem>
    PoseRowSet;

// The set is filled by position, so this order must follow PoseRowSet's. Only the ten records for
// position constraint rows go in; the limit and vector records and the position group's own record
// are used directly by NewPoseRow.
PoseRowSet rowSetOf(const MotifPoseRowRecords& r) {
    return PoseRowSet{r.positions,  r.locals,     r.weights,      r.translations, r.rotations,
                      r.mappings,   r.transforms, r.combinations, r.terms,        r.constants};
}

// The pose row above a pose limit row, or null.
const MotifPoseItem* poseRowOf(const KwHListItem* row) {
    if (!row || !dynamic_cast<const MotifPoseLimitAdjsGroupItem*>(row->parent()))
        return nullptr;
    // The group may stand without a parent; dynamic_cast of a null pointer then gives null, which
    // callers take as "no pose".
    return dynamic_cast<const MotifPoseItem*>(row->parent()->parent());
}

} // namespace

void MotifPosesGroupItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("editBtn", "Add...", &MotifPosesGroupItemMenuCallbacks::add);
}

MotifPosesGroupItem* MotifPosesGroupItemShared::newRow(MotifPoseItemShared* poses,
                                                       const MotifPoseRowRecords& below) {
    MotifPosesGroupItem* group = new MotifPosesGroupItem(this);
    if (!model)
        return group;
    // Null entries of the pose list get no row.
    for (auto p = model->posesBegin(); p != model->posesEnd(); ++p)
        if (*p)
            group->appendChild(NewPoseRow(poses, p.index, **p, below));
    return group;
}

MotifPoseGlobalConstGroupItem* MotifPoseGlobalConstGroupItemShared::newRow(
    const KhScaleDefData::Pose_t& pose, MotifPoseGlobalConstItemShared* items) {
    MotifPoseGlobalConstGroupItem* group = new MotifPoseGlobalConstGroupItem(this);
    for (int i = 0; i < pose.globalConstraints.count(); ++i)
        group->appendChild(new MotifPoseGlobalConstItem(pose.globalConstraints[i], items));
    return group;
}

MotifPosePosConstGroupItem* MotifPosePosConstGroupItemShared::newRow(
    const KhScaleDefData::Pose_t& pose, MotifPosePosConstItemShared* constraints,
    MotifPosePosConstLocalItemShared* locals, MotifPosePosConstWeightItemShared* weights,
    MotifPosePosConstBaseTItemShared* translations, MotifPosePosConstBaseRItemShared* rotations,
    MotifPosePosConstMapGroupItemShared* mappings, MotifPosePosConstTFItemShared* transforms,
    MotifScaleLinCombItemShared* combinations, MotifScaleCoefItemShared* terms,
    MotifScaleConstItemShared* constants) {
    MotifPosePosConstGroupItem* group = new MotifPosePosConstGroupItem(this);
    // The same set as rowSetOf makes, from separate arguments instead of a MotifPoseRowRecords.
    const PoseRowSet set{constraints, locals,     weights,      translations, rotations,
                         mappings,    transforms, combinations, terms,        constants};
    for (int i = 0; i < pose.positionConstraints.count(); ++i)
        group->appendChild(set.newRow(pose.positionConstraints[i]));
    return group;
}

MotifPoseItem::MotifPoseItem(const KhScaleDefData::Pose_t& pose, MotifPoseItemShared* shared)
    : MotifSharedItem(shared, false, true), _pose(pose) {}

KtStr MotifPoseItem::text() const {
    // A null name is turned into an empty string for display only; pose().name stays null, and
    // PoseRowOfKey compares that stored name.
    return _pose.name.isNull() ? KtStr("") : _pose.name;
}

void MotifPoseItem::activate() {
    _activateWith(&MotifPoseItemMenuCallbacks::edit);
}

MotifPoseItem* NewPoseRow(MotifPoseItemShared* poses, int poseIndex,
                          const KhScaleDefData::Pose_t& pose, const MotifPoseRowRecords& below) {
    MotifPoseItem* row = new MotifPoseItem(pose, poses);
    // A pose row gets its three groups in the order limits, vectors, positions, whatever records
    // are given. Without limitGroups or vectorGroups the group is still added, but empty and with
    // no record behind it.
    if (below.limitGroups)
        row->appendChild(below.limitGroups->newRow(poseIndex, pose, below.limits));
    else
        row->appendChild(new MotifPoseLimitAdjsGroupItem(nullptr));
    if (below.vectorGroups)
        row->appendChild(below.vectorGroups->newRow(pose, below.vectors));
    else
        row->appendChild(new MotifPoseGlobalConstGroupItem(nullptr));
    // Built here rather than through positionGroups->newRow, so the constraint rows appear even
    // when that record is null.
    MotifPosePosConstGroupItem* positions = new MotifPosePosConstGroupItem(below.positionGroups);
    const PoseRowSet set = rowSetOf(below);
    for (int i = 0; i < pose.positionConstraints.count(); ++i)
        positions->appendChild(set.newRow(pose.positionConstraints[i]));
    row->appendChild(positions);
    return row;
}

MotifPosePosConstItem* NewPosePosConstRow(const MotifPoseRowRecords& records,
                                          const KhScaleDefData::PositionConst_t& constraint) {
    return rowSetOf(records).newRow(constraint);
}

MotifPosePosConstMapGroupItem* NewPosePosConstMapRow(const MotifPoseRowRecords& records,
                                                     const KhScaleDefData::PositionConst_t& constraint) {
    // Makes just the mapping part of a constraint's rows, with the same records as a full build,
    // and leaves it to the caller to place it in the tree.
    return rowSetOf(records).newMappingRow(constraint);
}

int PoseIndexOfLimitAdjsRow(const KwHListItem* row, bool* found) {
    const MotifPoseItem* pose = poseRowOf(row);
    if (found)
        *found = pose != nullptr;
    // The result 0 means either the first pose or no pose; only found tells them apart, and it may
    // be null when the caller does not care.
    return pose ? pose->indexInParent() : 0;
}

KtStr PoseNameOfLimitAdjsRow(const KwHListItem* row) {
    const MotifPoseItem* pose = poseRowOf(row);
    return pose ? pose->pose().name : KtStr();
}

PoseKey PoseKeyOfRow(const KwHListItem* row) {
    PoseKey key;
    const MotifPoseItem* poseRow = nullptr;
    // The search starts at the row itself, so a pose row yields its own key. The step to the
    // parent still runs after a hit, which is why poseRow and not row is used below.
    for (; row && !poseRow; row = row->parent())
        poseRow = dynamic_cast<const MotifPoseItem*>(row);
    if (!poseRow || !poseRow->parent())
        return key;
    // Pose rows are the only children of the poses group, in the pose list's order.
    int position = 0;
    for (KwHListItem* sibling : poseRow->parent()->childVector()) {
        if (sibling == poseRow) {
            key.position = position;
            key.name = poseRow->pose().name;
            return key;
        }
        // Counts only pose rows before the wanted one: the third pose row gets position 2.
        if (dynamic_cast<MotifPoseItem*>(sibling))
            ++position;
    }
    return key;
}

MotifPoseItem* PoseRowOfKey(KwHListItem* posesGroup, const PoseKey& key) {
    if (!posesGroup || key.position < 0)
        return nullptr;
    int position = 0;
    for (KwHListItem* child : posesGroup->childVector()) {
        MotifPoseItem* poseRow = dynamic_cast<MotifPoseItem*>(child);
        if (!poseRow)
            continue;
        // The name is checked only at the key's position, with no search elsewhere. With poses A,
        // B, C and the key 1, "B", removing A puts C at position 1, so the result is null and not
        // the wrong pose.
        if (position++ == key.position)
            return poseRow->pose().name == key.name ? poseRow : nullptr;
    }
    return nullptr;
}
