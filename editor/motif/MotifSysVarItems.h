// The rows of the "SysVar" list, one per system variable, and the rows of limit overrides of the
// scale definition: the global group "System Variable Limit Overrides" of the "Scaling" list
// and the group of that name under each pose. A limit-override row stands for one variable
// with a limit override, a guide override or both.
#pragma once

#include "editor/motif/MotifProbSpecItem.h"

class KagBody;
class MotifSVItem;
class MotifSVLimitOverrideGroupItem;
class MotifSVLimitOverrideItem;
class MotifPoseLimitAdjsGroupItem;
class MotifPoseLimitAdjsItem;

// ---- Menu-callbacks interfaces ----
class MotifSVItemMenuCallbacks {
public:
    // The current system-variable row changed: open limit dialogs follow it.
    virtual void selectionChanged() = 0;
    virtual void rename(MotifSVItem* row) = 0;
    virtual void editLimits(MotifSVItem* row) = 0;
    virtual void editScalingLimits(MotifSVItem* row) = 0;
    virtual void remove(MotifSVItem* row) = 0;
    // The editor's selected body (not called by the rows).
    virtual KagBody* selectedBody() = 0;
};

class MotifSVLimitOverrideGroupItemMenuCallbacks {
public:
    virtual void add(MotifSVLimitOverrideGroupItem* row) = 0;
};

class MotifSVLimitOverrideItemMenuCallbacks {
public:
    virtual void edit(MotifSVLimitOverrideItem* row) = 0;
    virtual void remove(MotifSVLimitOverrideItem* row) = 0;
};

class MotifPoseLimitAdjsGroupItemMenuCallbacks {
public:
    virtual void add(MotifPoseLimitAdjsGroupItem* row) = 0;
};

class MotifPoseLimitAdjsItemMenuCallbacks {
public:
    virtual void edit(MotifPoseLimitAdjsItem* row) = 0;
    virtual void remove(MotifPoseLimitAdjsItem* row) = 0;
};

// ---- Shared menu records ----
class MotifSVItemShared : public MotifItemShared<MotifSVItem, MotifSVItemMenuCallbacks> {
public:
    // "renameBtn", "editLimitsBtn", "editScalingLimitsBtn", "removeBtn".
    void create(Widget parent);
    // The row becomes current and the interface hears of it (the list's selection changed).
    void setCurrent(MotifSVItem* row);
    void notifySelectionChanged() {
        if (callbacks)
            callbacks->selectionChanged();
    }
};

class MotifSVLimitOverrideItemShared
    : public MotifItemShared<MotifSVLimitOverrideItem, MotifSVLimitOverrideItemMenuCallbacks> {
public:
    // "editBtn" "Edit...", "removeBtn" "Remove".
    void create(Widget parent);
};

class MotifSVLimitOverrideGroupItemShared
    : public MotifItemShared<MotifSVLimitOverrideGroupItem,
                             MotifSVLimitOverrideGroupItemMenuCallbacks> {
public:
    // "addBtn" "Add...".
    void create(Widget parent);
    // The global group with one row per variable in use that has a global limit or guide
    // override, by increasing id.
    MotifSVLimitOverrideGroupItem* newRow(MotifSVLimitOverrideItemShared* items);
};

class MotifPoseLimitAdjsItemShared
    : public MotifItemShared<MotifPoseLimitAdjsItem, MotifPoseLimitAdjsItemMenuCallbacks> {
public:
    // "editBtn" "Edit...", "removeBtn" "Remove".
    void create(Widget parent);
};

class MotifPoseLimitAdjsGroupItemShared
    : public MotifItemShared<MotifPoseLimitAdjsGroupItem, MotifPoseLimitAdjsGroupItemMenuCallbacks> {
public:
    // "addBtn" "Add...".
    void create(Widget parent);
    // The pose's group with one row per variable in use that the pose overrides, holding
    // copies of the pose's overrides.
    MotifPoseLimitAdjsGroupItem* newRow(int poseIndex, const KhScaleDefData::Pose_t& pose,
                                        MotifPoseLimitAdjsItemShared* items);
};

// ---- Rows ----
class MotifSVItem : public MotifSharedItem<MotifSVItem, MotifSVItemShared> {
public:
    MotifSVItem(int id, MotifSVItemShared* shared);
    // The system-variable row with the variable's global scaling-limit override.
    KtStr text() const override;
    void activate() override;
    int id() const { return _id; }
    // Cleared for a variable in use that no transform and no type-one body reads ("X").
    void setUsedAsDegreeOfFreedom(bool used) { _usedAsDegreeOfFreedom = used ? 1 : 0; }

private:
    void _beforeMenuShows() override;
    int _id;
    unsigned char _usedAsDegreeOfFreedom; // 1 from construction
};

class MotifSVLimitOverrideGroupItem
    : public MotifSharedItem<MotifSVLimitOverrideGroupItem, MotifSVLimitOverrideGroupItemShared> {
public:
    explicit MotifSVLimitOverrideGroupItem(MotifSVLimitOverrideGroupItemShared* shared);
    KtStr text() const override;
    void activate() override;
};

class MotifSVLimitOverrideItem
    : public MotifSharedItem<MotifSVLimitOverrideItem, MotifSVLimitOverrideItemShared> {
public:
    MotifSVLimitOverrideItem(int id, MotifSVLimitOverrideItemShared* shared);
    // The global overrides of the variable, read from the model.
    KtStr text() const override;
    void activate() override;
    int id() const { return _id; }

private:
    int _id;
};

class MotifPoseLimitAdjsGroupItem
    : public MotifSharedItem<MotifPoseLimitAdjsGroupItem, MotifPoseLimitAdjsGroupItemShared> {
public:
    explicit MotifPoseLimitAdjsGroupItem(MotifPoseLimitAdjsGroupItemShared* shared);
    KtStr text() const override;
    void activate() override;
};

class MotifPoseLimitAdjsItem
    : public MotifSharedItem<MotifPoseLimitAdjsItem, MotifPoseLimitAdjsItemShared> {
public:
    // Copies of the overrides present (null: none of that kind).
    MotifPoseLimitAdjsItem(int id, const KhScaleDefData::LimitOverride_t* limit,
                           const KhScaleDefData::SysVarGuideOverride* guide,
                           MotifPoseLimitAdjsItemShared* shared);
    KtStr text() const override;
    void activate() override;
    int id() const { return _id; }
    const KhScaleDefData::LimitOverride_t* limitOverride() const {
        return _noLimit ? nullptr : &_limit;
    }
    const KhScaleDefData::SysVarGuideOverride* guideOverride() const {
        return _noGuide ? nullptr : &_guide;
    }

private:
    int _id;
    KhScaleDefData::LimitOverride_t _limit;
    bool _noLimit;
    KhScaleDefData::SysVarGuideOverride _guide;
    bool _noGuide;
};

// The text of a limit-override row: the id ("%-3i"), the quoted description padded to the
// longest description + 2 (nothing for an empty one), then " Lower: " and " Upper: " each
// with "%-15s" of the limit (blank without a limit override). Empty with neither override.
KtStr FormatLimitOverrideRow(const KhScaleDefData::LimitOverride_t* limit,
                             const KhScaleDefData::SysVarGuideOverride* guide,
                             const ProbSpecModel& model);
KtStr FormatLimitOverrideRow(const KhScaleDefData::LimitOverride_t* limit,
                             const KhScaleDefData::SysVarGuideOverride* guide,
                             const ProbSpecModel& model, const MotifRowWidths& widths);
