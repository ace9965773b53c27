// Rows of the "Scaling" list's scaling variables, marker weight overrides and body scalings:
// one row per scaling variable; the default real-marker weight with one row per real-marker
// weight override; one row per body scaling with a row per scaling axis and, for an axis
// scaled by a linear combination of scaling variables, a row per term and one for the
// constant. The term and constant rows also serve the mappings of position constraints.
#pragma once

#include "editor/motif/MotifProbSpecItem.h"
#include "math/KtPoint.h"

class MotifScaleVarGroupItem;
class MotifScaleVarItem;
class MotifMarkerWeightOverrideGroupItem;
class MotifMarkerWeightOverrideItem;
class MotifBodyParamGroupItem;
class MotifBodyParamItem;
class MotifBodyParamAxisItem;
class MotifBodyParamAxisLinCombItem;
class MotifScaleCoefItem;
class MotifScaleConstItem;

// ---- Menu-callbacks interfaces ----
class MotifScaleVarGroupItemMenuCallbacks {
public:
    virtual void add(MotifScaleVarGroupItem* row) = 0;
};

class MotifScaleVarItemMenuCallbacks {
public:
    virtual void edit(MotifScaleVarItem* row) = 0;
    virtual void remove(MotifScaleVarItem* row) = 0;
};

class MotifMarkerWeightOverrideGroupItemMenuCallbacks {
public:
    virtual void add(MotifMarkerWeightOverrideGroupItem* row) = 0;
    virtual void editDefaultWeight(MotifMarkerWeightOverrideGroupItem* row) = 0;
};

class MotifMarkerWeightOverrideItemMenuCallbacks {
public:
    virtual void edit(MotifMarkerWeightOverrideItem* row) = 0;
    virtual void remove(MotifMarkerWeightOverrideItem* row) = 0;
    // Makes the marker with the row's id the 3D view's current marker when it exists.
    virtual void selectMarker(MotifMarkerWeightOverrideItem* row) = 0;
};

class MotifBodyParamGroupItemMenuCallbacks {
public:
    virtual void add(MotifBodyParamGroupItem* row) = 0;
};

class MotifBodyParamItemMenuCallbacks {
public:
    virtual void remove(MotifBodyParamItem* row) = 0;
    virtual void matchSelectedBodyScalingAxes(MotifBodyParamItem* row) = 0;
};

class MotifBodyParamAxisItemMenuCallbacks {
public:
    virtual void setAxis(MotifBodyParamAxisItem* row) = 0;
    // The scaling variable by number; 0 for none.
    virtual void setScalingVariable(MotifBodyParamAxisItem* row, int scaleVar) = 0;
    virtual void convertToLinearCombination(MotifBodyParamAxisItem* row) = 0;
};

class BodyParamAxisLinCombItemMenuCallbacks {
public:
    virtual void setAxis(MotifBodyParamAxisLinCombItem* row) = 0;
    virtual void appendTerm(MotifBodyParamAxisLinCombItem* row) = 0;
    virtual void convertToSimple(MotifBodyParamAxisLinCombItem* row) = 0;
};

// The term and constant rows' interfaces are bases: each context that shows terms derives its
// own, whose edit and remove go to the context's own operations.
class MotifScaleCoefItemMenuCallbacks {
public:
    virtual void edit(MotifScaleCoefItem* row) = 0;
    virtual void remove(MotifScaleCoefItem* row) = 0;
};

class MotifScaleConstItemMenuCallbacks {
public:
    virtual void edit(MotifScaleConstItem* row) = 0;
};

// The term operations of one context.
template <class Context> class MotifContextCoefCallbacks : public MotifScaleCoefItemMenuCallbacks {
public:
    void edit(MotifScaleCoefItem* row) override { editCoefficient(row); }
    void remove(MotifScaleCoefItem* row) override { removeCoefficient(row); }
    virtual void editCoefficient(MotifScaleCoefItem* row) = 0;
    virtual void removeCoefficient(MotifScaleCoefItem* row) = 0;
};

template <class Context> class MotifContextConstCallbacks : public MotifScaleConstItemMenuCallbacks {
public:
    void edit(MotifScaleConstItem* row) override { editConstant(row); }
    virtual void editConstant(MotifScaleConstItem* row) = 0;
};

struct MotifBodyScalingContext;
struct MotifPositionConstraintContext;
struct MotifPosePositionConstraintContext;

class MotifBodyParamCoefItemMenuCallbacks
    : public MotifContextCoefCallbacks<MotifBodyScalingContext> {};
class MotifPosConstCoefItemMenuCallbacks
    : public MotifContextCoefCallbacks<MotifPositionConstraintContext> {};
class MotifPosePosConstLinCoefItemMenuCallbacks
    : public MotifContextCoefCallbacks<MotifPosePositionConstraintContext> {};
class MotifBodyParamConstItemMenuCallbacks
    : public MotifContextConstCallbacks<MotifBodyScalingContext> {};
class MotifPosConstConstItemMenuCallbacks
    : public MotifContextConstCallbacks<MotifPositionConstraintContext> {};
class MotifPosePosConstLinConstItemMenuCallbacks
    : public MotifContextConstCallbacks<MotifPosePositionConstraintContext> {};

// ---- Shared menu records ----
class MotifScaleVarItemShared
    : public MotifItemShared<MotifScaleVarItem, MotifScaleVarItemMenuCallbacks> {
public:
    // "editBtn" "Edit...", "removeBtn" "Remove".
    void create(Widget parent);
};

class MotifScaleVarGroupItemShared
    : public MotifItemShared<MotifScaleVarGroupItem, MotifScaleVarGroupItemMenuCallbacks> {
public:
    // "addBtn" "Add...".
    void create(Widget parent);
    // "Scaling Variables" with one row per scaling variable.
    MotifScaleVarGroupItem* newRow(MotifScaleVarItemShared* items);
};

class MotifMarkerWeightOverrideItemShared
    : public MotifItemShared<MotifMarkerWeightOverrideItem,
                             MotifMarkerWeightOverrideItemMenuCallbacks> {
public:
    // "editBtn" "Edit...", "removeBtn" "Remove".
    void create(Widget parent);
};

class MotifMarkerWeightOverrideGroupItemShared
    : public MotifItemShared<MotifMarkerWeightOverrideGroupItem,
                             MotifMarkerWeightOverrideGroupItemMenuCallbacks> {
public:
    // "addBtn" "Add...", "editBtn" "Edit Default Weight...".
    void create(Widget parent);
    // The group with one row per real-marker weight override, in the overrides' order.
    MotifMarkerWeightOverrideGroupItem* newRow(MotifMarkerWeightOverrideItemShared* items);
};

class MotifScaleCoefItemShared
    : public MotifItemShared<MotifScaleCoefItem, MotifScaleCoefItemMenuCallbacks> {
public:
    // "editBtn" "Edit...", "removeBtn" "Remove".
    void create(Widget parent);
};

class MotifScaleConstItemShared
    : public MotifItemShared<MotifScaleConstItem, MotifScaleConstItemMenuCallbacks> {
public:
    // "editBtn" "Edit...".
    void create(Widget parent);
};

// The two records of the axis rows share create, update (run as the menu is raised) and
// activate (the default command).
class MotifBodyParamAxisItemSharedBase : public MotifItemSharedBase {
public:
    virtual void create(Widget parent) = 0;
    virtual void update() = 0;
    virtual void activate() = 0;
    virtual void clearCurrent() = 0;
    void destroy() {}

    Widget menu = nullptr;
    ProbSpecModel* model = nullptr;
};

class MotifBodyParamAxisItemShared : public MotifBodyParamAxisItemSharedBase {
public:
    Widget scaleVarPane = nullptr;
    Widget convertButton = nullptr;
    MotifBodyParamAxisItem* current = nullptr;
    MotifBodyParamAxisItemMenuCallbacks* callbacks = nullptr;

    // "setAxisBtn" "Set Axis...", the cascade "setScaleVarBtn" "Set Scaling Variable",
    // "convertToLinearBtn" "Convert To Linear Combination".
    void create(Widget parent) override;
    // Rebuilds the scaling-variable pane ("None", a separator, one entry per variable) and
    // sets the sensitivity for the current row.
    void update() override;
    // "Set Axis..." on the current row.
    void activate() override;
    void clearCurrent() override {
        current = nullptr;
        _forgetWidths();
    }
    void setScalingVariable(int scaleVar);
    void convertToLinearCombination();

private:
    static void _pushed(Widget button, XtPointer record, XtPointer);
    static void _scaleVarChosen(Widget button, XtPointer record, XtPointer);
    Widget _setAxisButton = nullptr;
};

class MotifBodyParamAxisLinCombItemShared : public MotifBodyParamAxisItemSharedBase {
public:
    MotifBodyParamAxisLinCombItem* current = nullptr;
    BodyParamAxisLinCombItemMenuCallbacks* callbacks = nullptr;

    // "setAxisBtn" "Set Axis...", "appendTermBtn" "Append Term...", "convertToSimpleBtn"
    // "Convert To Simple".
    void create(Widget parent) override;
    void update() override {}
    void activate() override;
    void clearCurrent() override {
        current = nullptr;
        _forgetWidths();
    }
    void appendTerm();
    void convertToSimple();

private:
    static void _pushed(Widget button, XtPointer record, XtPointer);
    Widget _setAxisButton = nullptr;
    Widget _appendButton = nullptr;
    Widget _convertButton = nullptr;
};

class MotifBodyParamItemShared
    : public MotifItemShared<MotifBodyParamItem, MotifBodyParamItemMenuCallbacks> {
public:
    // "removeBtn" "Remove", "matchBtn" "Match Selected Body Scaling Axes".
    void create(Widget parent);
};

class MotifBodyParamGroupItemShared
    : public MotifItemShared<MotifBodyParamGroupItem, MotifBodyParamGroupItemMenuCallbacks> {
public:
    // "addBtn" "Add...".
    void create(Widget parent);
    // "Body Scaling Parameters" with every body scaling of the model, in order.
    MotifBodyParamGroupItem* newRow(MotifBodyParamAxisItemShared* axes,
                                    MotifBodyParamAxisLinCombItemShared* combinationAxes,
                                    MotifBodyParamItemShared* scalings,
                                    MotifScaleCoefItemShared* terms,
                                    MotifScaleConstItemShared* constants);
};

// ---- Rows ----
class MotifScaleVarGroupItem
    : public MotifSharedItem<MotifScaleVarGroupItem, MotifScaleVarGroupItemShared> {
public:
    explicit MotifScaleVarGroupItem(MotifScaleVarGroupItemShared* shared);
    KtStr text() const override;
    void activate() override;
};

class MotifScaleVarItem : public MotifSharedItem<MotifScaleVarItem, MotifScaleVarItemShared> {
public:
    MotifScaleVarItem(int index, MotifScaleVarItemShared* shared);
    // The name column, then " Lower: %-15s" and " Upper: %-15s" of the limits.
    KtStr text() const override;
    void activate() override;
    // The scaling-variable number, from 1.
    int index() const { return _index; }

private:
    int _index;
};

class MotifMarkerWeightOverrideGroupItem
    : public MotifSharedItem<MotifMarkerWeightOverrideGroupItem,
                             MotifMarkerWeightOverrideGroupItemShared> {
public:
    explicit MotifMarkerWeightOverrideGroupItem(MotifMarkerWeightOverrideGroupItemShared* shared);
    // "Marker Weight Overrides:   (Default: %g)" with the default real-marker weight.
    KtStr text() const override;
    // Edits the default weight.
    void activate() override;
};

class MotifMarkerWeightOverrideItem
    : public MotifSharedItem<MotifMarkerWeightOverrideItem, MotifMarkerWeightOverrideItemShared> {
public:
    MotifMarkerWeightOverrideItem(int scaleId, MotifMarkerWeightOverrideItemShared* shared);
    // The marker's type and ID columns, its body's name in 22 columns, the weight; blank
    // columns when no marker has the id.
    KtStr text() const override;
    void activate() override;
    // Always makes the marker the 3D view's current marker.
    void select() override;
    int scaleId() const { return _scaleId; }

private:
    int _scaleId;
};

class MotifBodyParamGroupItem
    : public MotifSharedItem<MotifBodyParamGroupItem, MotifBodyParamGroupItemShared> {
public:
    explicit MotifBodyParamGroupItem(MotifBodyParamGroupItemShared* shared);
    KtStr text() const override;
    void activate() override;
};

class MotifBodyParamItem : public MotifSharedItem<MotifBodyParamItem, MotifBodyParamItemShared> {
public:
    MotifBodyParamItem(const KhScaleDefData::BodyParams_t& scaling, MotifBodyParamItemShared* shared);
    // The body name.
    KtStr text() const override;
    // Only records the row as current.
    void activate() override;
    const KhScaleDefData::BodyParams_t& scaling() const { return _scaling; }

private:
    KhScaleDefData::BodyParams_t _scaling; // copy taken when the row was built
};

// A scaling axis of a body scaling: its index, a copy of its mapping and its direction.
class MotifBodyParamAxisItemBase : public MotifProbSpecItem {
public:
    int axis() const { return _axis; }
    const KhScaleDefData::Mapping& mapping() const { return _mapping; }
    const KtPoint& direction() const { return _direction; }
    MotifBodyParamAxisItemSharedBase* shared() const { return _shared; }
    Pixmap pixmap() const override;

protected:
    MotifBodyParamAxisItemBase(int axis, const KtPoint& direction,
                               const KhScaleDefData::Mapping& mapping,
                               MotifBodyParamAxisItemSharedBase* shared);
    // "1st Axis", "2nd Axis", "3rd Axis", then ": [%g %g %g]" with the direction.
    KtStr _labelAndDirection() const;

    int _axis;
    KhScaleDefData::Mapping _mapping;
    MotifBodyParamAxisItemSharedBase* _shared; // not owned
    KtPoint _direction;
};

class MotifBodyParamAxisItem : public MotifBodyParamAxisItemBase {
public:
    MotifBodyParamAxisItem(int axis, const KtPoint& direction,
                           const KhScaleDefData::Mapping& mapping,
                           MotifBodyParamAxisItemShared* shared);
    // The label and direction, then " Scaling Variable: " and the variable unless code 0.
    KtStr text() const override;
    void popup(XEvent* event) override;
    // "Set Axis...".
    void activate() override;

private:
    MotifBodyParamAxisItemShared* _record() const {
        return static_cast<MotifBodyParamAxisItemShared*>(_shared);
    }
};

class MotifBodyParamAxisLinCombItem : public MotifBodyParamAxisItemBase {
public:
    MotifBodyParamAxisLinCombItem(int axis, const KtPoint& direction,
                                  const KhScaleDefData::Mapping& mapping,
                                  MotifBodyParamAxisLinCombItemShared* shared);
    // The label and direction, then " Linear Combination".
    KtStr text() const override;
    void popup(XEvent* event) override;
    // "Append Term...".
    void activate() override;

private:
    MotifBodyParamAxisLinCombItemShared* _record() const {
        return static_cast<MotifBodyParamAxisLinCombItemShared*>(_shared);
    }
};

class MotifScaleCoefItem : public MotifSharedItem<MotifScaleCoefItem, MotifScaleCoefItemShared> {
public:
    MotifScaleCoefItem(const KhScaleDefData::MappingTerm& term, MotifScaleCoefItemShared* shared);
    // "measured file" for a measured factor; otherwise the percentage, " Scaling Variable: "
    // and the variable's name (and description in parentheses).
    KtStr text() const override;
    void activate() override;
    int scaleVar() const { return _scaleVar; }
    const KhScaleDefData::ScaleFloat& factor() const { return _factor; }

private:
    int _scaleVar;
    KhScaleDefData::ScaleFloat _factor;
};

class MotifScaleConstItem
    : public MotifSharedItem<MotifScaleConstItem, MotifScaleConstItemShared> {
public:
    MotifScaleConstItem(const KhScaleDefData::ScaleFloat& constant,
                        MotifScaleConstItemShared* shared);
    // "Constant: " and the value, or a measured constant in 15 columns.
    KtStr text() const override;
    void activate() override;
    const KhScaleDefData::ScaleFloat& constant() const { return _constant; }

private:
    KhScaleDefData::ScaleFloat _constant;
};

// "1st Axis", "2nd Axis", "3rd Axis"; empty for any other index.
const char* BodyParamAxisLabel(int axis);

// A body-scaling row with its three axis rows.
MotifBodyParamItem* NewBodyParamRow(MotifBodyParamAxisItemShared* axes,
                                    MotifBodyParamAxisLinCombItemShared* combinationAxes,
                                    MotifBodyParamItemShared* scalings,
                                    MotifScaleCoefItemShared* terms,
                                    MotifScaleConstItemShared* constants,
                                    const KhScaleDefData::BodyParams_t& scaling);
// A linear-combination axis row with a row per term, then the constant row.
MotifBodyParamAxisLinCombItem* NewAxisLinCombRow(MotifBodyParamAxisLinCombItemShared* combinationAxes,
                                                 int axis, const KhScaleDefData::BodyParams_t& scaling,
                                                 MotifScaleCoefItemShared* terms,
                                                 MotifScaleConstItemShared* constants);
// The term rows, then the constant row, of a linear-combination mapping under the row.
void AppendScaleTermRows(MotifProbSpecItem* row, const KhScaleDefData::Mapping& mapping,
                         MotifScaleCoefItemShared* terms, MotifScaleConstItemShared* constants);
