/*
 * Builds the scaling tree's rows from the model and finds them again after an edit. Rows come from
 * the shared records, which also receive the model and hold the current row for menu commands.
 * Since a rebuild deletes the rows, a selection is saved as ids, names, axis numbers and
 * positions, then restored through the same select methods the editor can call. Finding is a
 * depth-first walk with a small predicate in which the first match wins; only a saved pose is
 * looked up by its key. On a selection change the row acts first, then the client is told.
 */
#include "editor/motif/MotifScalingGroupList.h"

#include <cstdio>
#include <functional>

#include "editor/ProbSpecModel.h"

namespace {

// The factories below capture their arguments by value, so a test does not depend on the caller's
// strings staying alive.
typedef std::function<bool(KwHListItem*)> RowTest;

// Depth-first, pre-order: each child, then its subtree, then the next child.
KwHListItem* findRow(KwHListItem* under, const RowTest& matches) {
    // A null start finds nothing, so the result of one search can be passed straight into the
    // next, as expandPoseLimitOverrides does.
    if (!under)
        return nullptr;
    // Only descendants are tested, not the starting row itself.
    for (KwHListItem* child : under->childVector()) {
        if (matches(child))
            return child;
        if (KwHListItem* found = findRow(child, matches))
            return found;
    }
    return nullptr;
}

template <class Row> RowTest isA() {
    return [](KwHListItem* row) { return dynamic_cast<Row*>(row) != nullptr; };
}

// Of several poses with this name the walk returns the one displayed first; PoseKey exists for
// telling them apart.
RowTest isPose(const KtStr& name) {
    return [name](KwHListItem* row) {
        MotifPoseItem* pose = dynamic_cast<MotifPoseItem*>(row);
        return pose && pose->pose().name == name;
    };
}

RowTest isBodyParams(const KtStr& name) {
    return [name](KwHListItem* row) {
        MotifBodyParamItem* scaling = dynamic_cast<MotifBodyParamItem*>(row);
        return scaling && scaling->scaling().bodyName == name;
    };
}

// NewBodyParamRow puts each axis row directly under its body scaling row, so the cast holds for
// those. Callers must still handle null.
MotifBodyParamItem* parentScaling(MotifBodyParamAxisItemBase* axisRow) {
    MotifBodyParamItem* parent = dynamic_cast<MotifBodyParamItem*>(axisRow->parent());
    if (!parent)
        std::fputs("Missing parent item for axis\n", stderr);
    return parent;
}

// An axis row does not know its body, so the name is read from its parent. Testing for the base
// class finds both simple and linear-combination rows, so a selected axis is found again after
// being converted from one to the other.
RowTest isAxis(const KtStr& bodyName, int axis) {
    return [bodyName, axis](KwHListItem* row) {
        MotifBodyParamAxisItemBase* axisRow = dynamic_cast<MotifBodyParamAxisItemBase*>(row);
        if (!axisRow)
            return false;
        MotifBodyParamItem* parent = parentScaling(axisRow);
        return parent && axisRow->axis() == axis && parent->scaling().bodyName == bodyName;
    };
}

// The row type is part of the test because a limit override of the model and one of a pose can
// carry the same system variable id.
template <class Row> RowTest withId(int id) {
    return [id](KwHListItem* row) {
        Row* typed = dynamic_cast<Row*>(row);
        return typed && typed->id() == id;
    };
}

// Holds the id and not the row, which is gone by the time restore runs. The list is not owned.
class SavedLimitOverrideItem : public SavedSelection {
public:
    SavedLimitOverrideItem(MotifScalingGroupList* list, int id) : _list(list), _id(id) {}
    void restore() override { _list->selectLimitOverride(_id); }

private:
    MotifScalingGroupList* _list;
    int _id;
};

// The pose is kept by position and name, so that of two poses a file gives one name the row's
// own pose is found again, and a pose gone meanwhile selects nothing.
class SavedPoseLimitOverrideItem : public SavedSelection {
public:
    SavedPoseLimitOverrideItem(MotifScalingGroupList* list, const PoseKey& pose, int id)
        : _list(list), _pose(pose), _id(id) {}
    void restore() override { _list->selectPoseLimitOverride(_pose, _id); }

private:
    MotifScalingGroupList* _list;
    PoseKey _pose;
    int _id;
};

// Restores without revealing, so the scroll position kept by the rebuild is not moved; the limit
// override restores do reveal their row.
class SavedBodyParamsItem : public SavedSelection {
public:
    SavedBodyParamsItem(MotifScalingGroupList* list, const KtStr& body) : _list(list), _body(body) {}
    void restore() override { _list->selectBodyParams(_body, false); }

private:
    MotifScalingGroupList* _list;
    KtStr _body;
};

class SavedBodyParamsAxisItem : public SavedSelection {
public:
    SavedBodyParamsAxisItem(MotifScalingGroupList* list, const KtStr& body, int axis)
        : _list(list), _body(body), _axis(axis) {}
    void restore() override { _list->selectBodyParamsAxis(_body, _axis); }

private:
    MotifScalingGroupList* _list;
    KtStr _body;
    int _axis;
};

} // namespace

MotifScalingGroupList::MotifScalingGroupList(Client* client) : _client(client) {}

void MotifScalingGroupList::create(Widget parent, const char* name, const KwArgList& args) {
    MotifProbSpecHList2::create(parent, name, args);
    // The callback gets this as a void pointer and casts it back to exactly this class, so the
    // registered pointer must have this type.
    _tree.setSelectionCallback(_selectionChanged, this);
    Widget grid = _tree.tree();
    _records.forEach([grid](auto& record) { record.create(grid); });
}

void MotifScalingGroupList::setModel(ProbSpecModel* model) {
    // The base goes first: the old rows are deleted before the records point at the new model, so
    // no old row can look up its index or id in the wrong model.
    MotifProbSpecHList2::setModel(model);
    _records.forEach([model](auto& record) { record.model = model; });
}

// Without this a menu command after a rebuild would reach a deleted row through its record's
// current pointer.
void MotifScalingGroupList::_forgetCurrentRows() {
    _records.forEach([](auto& record) { record.clearCurrent(); });
}

KtList<MotifProbSpecItem*> MotifScalingGroupList::_buildItems() {
    KtList<MotifProbSpecItem*> rows;
    if (!_model)
        return rows;
    Records& r = _records;
    // Pose rows get records of their own, even for kinds used elsewhere: terms, for instance, use
    // bodyParamCoef, posCoef or poseCoef depending on where they stand, so each place can have its
    // own callbacks.
    MotifPoseRowRecords below;
    below.limitGroups = &r.poseLimitGroup;
    below.limits = &r.poseLimit;
    below.vectorGroups = &r.poseVectorGroup;
    below.vectors = &r.poseVector;
    below.positionGroups = &r.posePosGroup;
    below.positions = &r.posePos;
    below.locals = &r.poseLocal;
    below.weights = &r.poseWeight;
    below.translations = &r.poseBaseT;
    below.rotations = &r.poseBaseR;
    below.mappings = &r.poseMapGroup;
    below.transforms = &r.poseTF;
    below.combinations = &r.poseLinComb;
    below.terms = &r.poseCoef;
    below.constants = &r.poseConst;
    // All seven groups are appended even when empty. Expansion is matched by position, so leaving
    // one out would hand its state to the next group.
    rows.append(r.scaleVarGroup.newRow(&r.scaleVar));
    rows.append(r.limitGroup.newRow(&r.limit));
    rows.append(r.weightGroup.newRow(&r.weight));
    rows.append(r.bodyParamGroup.newRow(&r.axis, &r.axisLinComb, &r.bodyParam, &r.bodyParamCoef,
                                        &r.bodyParamConst));
    rows.append(r.vectorGroup.newRow(&r.vector));
    rows.append(r.posGroup.newRow(&r.pos, &r.posLocal, &r.posWeight, &r.posBaseT, &r.posBaseR,
                                  &r.posMapGroup, &r.posTF, &r.posLinComb, &r.posCoef,
                                  &r.posConst));
    rows.append(r.posesGroup.newRow(&r.pose, below));
    // Needs the old rows still under the root, so it has to run before the rebuild removes them.
    copyExpansion(_root.children(), rows);
    return rows;
}

void MotifScalingGroupList::_saveSelection(KtUniquePtr<SavedSelection>& holder) {
    // Only a single selected row of one of the four kinds below is saved; otherwise the holder
    // stays as it was and nothing is selected again.
    if (_tree.selectedRowCount() != 1)
        return;
    KwHListItem* row = _tree.selectedItem();
    if (MotifSVLimitOverrideItem* limit = dynamic_cast<MotifSVLimitOverrideItem*>(row)) {
        holder = new SavedLimitOverrideItem(this, limit->id());
    } else if (MotifPoseLimitAdjsItem* poseLimit = dynamic_cast<MotifPoseLimitAdjsItem*>(row)) {
        const PoseKey pose = PoseKeyOfRow(poseLimit);
        // A pose row without a position or name could not be found again by its key, so nothing is
        // saved for it.
        if (pose.position >= 0 && !pose.name.isNull())
            holder = new SavedPoseLimitOverrideItem(this, pose, poseLimit->id());
    } else if (MotifBodyParamItem* scaling = dynamic_cast<MotifBodyParamItem*>(row)) {
        holder = new SavedBodyParamsItem(this, scaling->scaling().bodyName);
    } else if (MotifBodyParamAxisItemBase* axis = dynamic_cast<MotifBodyParamAxisItemBase*>(row)) {
        MotifBodyParamItem* parent = parentScaling(axis);
        if (!parent) {
            std::fputs("Axis item is not a child of a body param item\n", stderr);
            return;
        }
        holder = new SavedBodyParamsAxisItem(this, parent->scaling().bodyName, axis->axis());
    }
}

void MotifScalingGroupList::_select(KwHListItem* row, bool reveal) {
    _tree.selectItem(row, true);
    // Comes after the selection because it scrolls to whatever row is selected then.
    if (reveal)
        _tree.revealSelectedItem();
}

// An unknown name leaves the selection as it is, without a message.
void MotifScalingGroupList::selectPose(const KtStr& poseName) {
    if (KwHListItem* row = findRow(_tree.displayedRoot(), isPose(poseName)))
        _select(row, true);
}

void MotifScalingGroupList::selectPoseLimitOverride(const KtStr& poseName, int sysVarId) {
    _selectPoseLimitOverride(findRow(_tree.displayedRoot(), isPose(poseName)), poseName, sysVarId);
}

void MotifScalingGroupList::selectPoseLimitOverride(const PoseKey& pose, int sysVarId) {
    KwHListItem* poses = findRow(_tree.displayedRoot(), isA<MotifPosesGroupItem>());
    _selectPoseLimitOverride(PoseRowOfKey(poses, pose), pose.name, sysVarId);
}

// The name serves only the message; the row passed in decides which pose is searched.
void MotifScalingGroupList::_selectPoseLimitOverride(KwHListItem* pose, const KtStr& poseName,
                                                     int sysVarId) {
    if (!pose) {
        std::fprintf(stderr, "Couldn't find pose item: pose_name=%s\n", poseName.charsOrEmpty());
        return;
    }
    // The search stays inside this pose, since other poses may override the same variable. A
    // missing override is passed over silently.
    if (KwHListItem* row = findRow(pose, withId<MotifPoseLimitAdjsItem>(sysVarId)))
        _select(row, true);
}

void MotifScalingGroupList::expandPoseLimitOverrides(const KtStr& poseName) {
    KwHListItem* pose = findRow(_tree.displayedRoot(), isPose(poseName));
    if (KwHListItem* group = findRow(pose, isA<MotifPoseLimitAdjsGroupItem>()))
        _tree.expandItem(group);
}

void MotifScalingGroupList::expandLimitOverrides() {
    if (KwHListItem* group = findRow(_tree.displayedRoot(), isA<MotifSVLimitOverrideGroupItem>()))
        _tree.expandItem(group);
}

void MotifScalingGroupList::selectLimitOverride(int sysVarId) {
    if (KwHListItem* row =
            findRow(_tree.displayedRoot(), withId<MotifSVLimitOverrideItem>(sysVarId)))
        _select(row, true);
}

// The pose must already have its row, so after adding one the list has to be rebuilt before this
// call.
void MotifScalingGroupList::expandPose(const KtStr& poseName) {
    KwHListItem* pose = findRow(_tree.displayedRoot(), isPose(poseName));
    if (!pose) {
        std::fprintf(stderr, "Couldn't find pose: pose_name=%s\n", poseName.charsOrEmpty());
        return;
    }
    _tree.expandItem(pose);
}

void MotifScalingGroupList::expandBodyParams(const KtStr& bodyName) {
    if (KwHListItem* row = findRow(_tree.displayedRoot(), isBodyParams(bodyName)))
        _tree.expandItem(row);
}

void MotifScalingGroupList::expandBodyParamsGroup() {
    if (KwHListItem* group = findRow(_tree.displayedRoot(), isA<MotifBodyParamGroupItem>()))
        _tree.expandItem(group);
}

// Also reached from a restore, so a rebuild after the selected scaling was removed prints the
// message and selects nothing.
void MotifScalingGroupList::selectBodyParams(const KtStr& bodyName, bool reveal) {
    KwHListItem* row = findRow(_tree.displayedRoot(), isBodyParams(bodyName));
    if (!row) {
        std::fputs("Unable to find item to select\n", stderr);
        return;
    }
    _select(row, reveal);
}

void MotifScalingGroupList::selectBodyParamsAxis(const KtStr& bodyName, int axis) {
    KwHListItem* row = findRow(_tree.displayedRoot(), isAxis(bodyName, axis));
    if (!row) {
        std::fputs("Unable to find item to select\n", stderr);
        return;
    }
    _select(row, false);
}

// A null axis row gives null without the message; only a wrong parent is reported.
MotifBodyParamItem* MotifScalingGroupList::bodyParamOfAxis(MotifBodyParamAxisItemBase* axisRow) {
    return axisRow ? parentScaling(axisRow) : nullptr;
}

void MotifScalingGroupList::_selectionChanged(KwHList2*, void* list) {
    MotifScalingGroupList* self = static_cast<MotifScalingGroupList*>(list);
    // The cast relies on _buildItems putting only MotifProbSpecItem rows into the tree. An emptied
    // selection skips the row's select but is still reported to the client.
    if (self->_tree.hasSelection())
        if (MotifProbSpecItem* row = static_cast<MotifProbSpecItem*>(self->_tree.selectedItem()))
            row->select();
    if (self->_client)
        self->_client->selectionChanged();
}
