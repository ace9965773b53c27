// A recording stand-in for the editor widget: one object per menu-callbacks interface of the
// editor's rows, each writing every call (interface, operation, argument, value) into one
// shared log, and answering the queries from settable fields.
#pragma once

#include <string>
#include <vector>

#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifConstraintItems.h"
#include "editor/motif/MotifPoseItems.h"
#include "editor/motif/MotifScalingItems.h"
#include "editor/motif/MotifSysVarItems.h"

namespace rowtest {

// One entry of the shared log. A row calls its menu-callbacks interface, the fake behind it hands
// the operation to FakeBase::rec, and rec appends an entry whose call joins the interface name, a
// dot and the operation. For setScalingVariable(row, 2) on the axis fake that gives
// "BodyParamAxis.setScalingVariable", the row's address and 2.
struct RecordedCall {
    std::string call;          // "<interface>.<operation>"
    // Holds an address without its type. The base parts of one object can lie at different
    // addresses, so compare it with a pointer of the type the callback takes. It is null for
    // operations that pass no single object, such as unselect and removeMarkers.
    const void* arg = nullptr; // the row, body or marker passed
    // A bool arrives as 1 or 0, so setHidden(b, false) leaves the same 0 as an operation that
    // passes no number; call tells the two apart.
    int value = 0;             // a Boolean or number passed besides
};

// Keeps the calls in the order they were made, also across interfaces, because the fakes of one
// RecordingMenuCallbacks write to the same log.
struct CallLog {
    std::vector<RecordedCall> calls;
    // Useful between two steps of a test, so that last() and empty() speak of the second step
    // alone. It leaves the fakes' own fields as they are, MarkerFake::removed among them.
    void clear() { calls.clear(); }
    bool empty() const { return calls.empty(); }
    // Needs at least one recorded call, since back() on an empty vector is undefined. The
    // reference holds only until the next recorded call or clear().
    const RecordedCall& last() const { return calls.back(); }
};

// Where to write and under which name. As a plain base beside the interface, it lets one array of
// FakeBase pointers reach fakes whose interface types are unrelated.
struct FakeBase {
    // Null until the RecordingMenuCallbacks constructor sets it. rec writes through it without a
    // check, so a fake built on its own needs a log before its first callback.
    CallLog* log = nullptr;
    // Not owned. The constructor below assigns string literals, which live as long as the program.
    const char* interface = "";
    void rec(const char* operation, const void* arg, int value = 0) {
        // The std::string has to come first, because two plain character pointers cannot be joined
        // with +.
        log->calls.push_back({std::string(interface) + "." + operation, arg, value});
    }
};

template <class I, class Item> struct AddFake : FakeBase, I {
    void add(Item* row) override { rec("add", row); }
};
template <class I, class Item> struct EditFake : FakeBase, I {
    void edit(Item* row) override { rec("edit", row); }
};
template <class I, class Item> struct EditRemoveFake : FakeBase, I {
    void edit(Item* row) override { rec("edit", row); }
    void remove(Item* row) override { rec("remove", row); }
};
template <class I, class Item> struct RemoveFake : FakeBase, I {
    void remove(Item* row) override { rec("remove", row); }
};
// Serves the transform rows of position constraints, both in the scale definition and in a pose;
// the interface name in the log tells which of the two was called.
template <class I, class Item> struct TransformFake : FakeBase, I {
    void edit(Item* row) override { rec("edit", row); }
    void convertToLinearCombination(Item* row) override { rec("convertToLinearCombination", row); }
    void remove(Item* row) override { rec("remove", row); }
};
// Takes no Item parameter, because the interfaces it serves share one row type,
// MotifScaleCoefItem, for body scalings, position constraints and pose position constraints. With
// the row type the same, only the interface name in the log shows which owner's callback ran.
template <class I> struct CoefFake : FakeBase, I {
    void editCoefficient(MotifScaleCoefItem* row) override { rec("editCoefficient", row); }
    void removeCoefficient(MotifScaleCoefItem* row) override { rec("removeCoefficient", row); }
};
template <class I> struct ConstFake : FakeBase, I {
    void editConstant(MotifScaleConstItem* row) override { rec("editConstant", row); }
};
// The position constraint versions of the linear combination callbacks, with longer operation
// names than those of ScaleLinCombFake although the row type is the same.
template <class I> struct LinCombFake : FakeBase, I {
    void appendLinCombTerm(MotifScaleLinCombItem* row) override { rec("appendLinCombTerm", row); }
    void convertLinCombToSimple(MotifScaleLinCombItem* row) override {
        rec("convertLinCombToSimple", row);
    }
    void removeLinComb(MotifScaleLinCombItem* row) override { rec("removeLinComb", row); }
};

// Cannot use LinCombFake, since this interface names its operations appendTerm, convertToSimple
// and remove. A test therefore expects "ScaleLinComb.appendTerm" here but
// "PosConstLinComb.appendLinCombTerm" for a position constraint.
struct ScaleLinCombFake : FakeBase, MotifScaleLinCombItemMenuCallbacks {
    void appendTerm(MotifScaleLinCombItem* row) override { rec("appendTerm", row); }
    void convertToSimple(MotifScaleLinCombItem* row) override { rec("convertToSimple", row); }
    void remove(MotifScaleLinCombItem* row) override { rec("remove", row); }
};

// Commands are logged and queries are not, so the log shows only what a menu entry did and not
// what the row asked while building its menu.
struct BodyFake : FakeBase, MotifBodyItemMenuCallbacks {
    // The answers to the three queries, set by the test before the row asks. The commands do not
    // change them: after setHidden(b, true) isHidden still returns the old value until the test
    // sets hidden itself.
    bool hidden = false, axesShown = false, selectedBody = false;
    void select(MotifBodyItem* row) override { rec("select", row); }
    // Has no argument to record, so the entry carries a null address.
    void unselect() override { rec("unselect", nullptr); }
    void deleteFromProbDef(KagBody* b) override { rec("deleteFromProbDef", b); }
    void addToProbDef(KagBody* b) override { rec("addToProbDef", b); }
    void setHidden(KagBody* b, bool on) override { rec("setHidden", b, on); }
    bool isHidden(KagBody*) override { return hidden; }
    bool isAxesShown(KagBody*) override { return axesShown; }
    bool hasSelectedBody() override { return selectedBody; }
    void editType(KagBody* b) override { rec("editType", b); }
    void rename(KagBody* b) override { rec("rename", b); }
    void renameDescendants(KagBody* b) override { rec("renameDescendants", b); }
    void hideToRoot(KagBody* b) override { rec("hideToRoot", b); }
    void hideWithDescendants(KagBody* b) override { rec("hideWithDescendants", b); }
    void setAxesShown(KagBody* b, bool on) override { rec("setAxesShown", b, on); }
};

struct MarkerGroupFake : FakeBase, MotifMarkerGroupItemMenuCallbacks {
    void xyzCreate(MotifMarkerGroupItem* row) override { rec("xyzCreate", row); }
    // Answers with a constant and, like the other queries, leaves no entry in the log.
    int newMarkerType() override { return 0; }
};

// Records both ways of removing: remove logs one row, while removeMarkers logs a count and keeps
// the markers in a list of its own.
struct MarkerFake : FakeBase, MotifMarkerItemMenuCallbacks {
    bool selectedBody = false;
    void edit(MotifMarkerItem* row) override { rec("edit", row); }
    void selectMarker(MotifMarkerItem* row) override { rec("selectMarker", row); }
    bool hasSelectedBody() override { return selectedBody; }
    void copy(TempMarker* m) override { rec("copy", m); }
    void copyToSelectedBodyLocal(MotifMarkerItem* row) override { rec("copyToSelectedBodyLocal", row); }
    void copyToSelectedBodyGlobal(MotifMarkerItem* row) override {
        rec("copyToSelectedBodyGlobal", row);
    }
    void remove(MotifMarkerItem* row) override { rec("remove", row); }
    // Needed because a log entry has room for one address only. The pointers are not owned, and
    // neither remove nor clearing the log touches the list.
    std::vector<TempMarker*> removed; // the markers of the last removeMarkers call
    void removeMarkers(const KtDArray<TempMarker*>& markers) override {
        // Without this the markers of an earlier call would stay in front of the new ones.
        removed.clear();
        for (int i = 0; i < markers.count(); ++i)
            removed.push_back(markers[i]);
        // The count goes into value: a call with three markers logs "Marker.removeMarkers" with a
        // null address and 3. An empty array is logged too, with 0.
        rec("removeMarkers", nullptr, markers.count());
    }
    void bindToSelectedBody(MotifMarkerItem* row) override { rec("bindToSelectedBody", row); }
    void unbind(MotifMarkerItem* row) override { rec("unbind", row); }
    void editScaleWeight(MotifMarkerItem* row) override { rec("editScaleWeight", row); }
};

struct TFFake : FakeBase, MotifTFItemMenuCallbacks {
    void edit(MotifTFItem* row) override { rec("edit", row); }
    void convertToLinearCombination(MotifTFItem* row) override { rec("convertToLinearCombination", row); }
};
struct TFLinCombFake : FakeBase, MotifTFLinCombItemMenuCallbacks {
    void appendTerm(MotifTFLinCombItem* row) override { rec("appendTerm", row); }
};
struct TFCombSingleFake : FakeBase, MotifTFCombSingleItemMenuCallbacks {
    void edit(MotifTFCombSingleItem* row) override { rec("edit", row); }
    void removeTerm(MotifTFCombSingleItem* row) override { rec("removeTerm", row); }
};

struct SVFake : FakeBase, MotifSVItemMenuCallbacks {
    // Comes without a row, so the entry says that the selection changed but not where.
    void selectionChanged() override { rec("selectionChanged", nullptr); }
    void rename(MotifSVItem* row) override { rec("rename", row); }
    void editLimits(MotifSVItem* row) override { rec("editLimits", row); }
    void editScalingLimits(MotifSVItem* row) override { rec("editScalingLimits", row); }
    void remove(MotifSVItem* row) override { rec("remove", row); }
    // Returned by selectedBody() as it stands, and null until a test assigns it. The fake neither
    // owns the body nor logs the question.
    KagBody* body = nullptr; // the editor's selected body
    KagBody* selectedBody() override { return body; }
};

struct MarkerWeightGroupFake : FakeBase, MotifMarkerWeightOverrideGroupItemMenuCallbacks {
    void add(MotifMarkerWeightOverrideGroupItem* row) override { rec("add", row); }
    void editDefaultWeight(MotifMarkerWeightOverrideGroupItem* row) override {
        rec("editDefaultWeight", row);
    }
};
struct MarkerWeightFake : FakeBase, MotifMarkerWeightOverrideItemMenuCallbacks {
    void edit(MotifMarkerWeightOverrideItem* row) override { rec("edit", row); }
    void remove(MotifMarkerWeightOverrideItem* row) override { rec("remove", row); }
    void selectMarker(MotifMarkerWeightOverrideItem* row) override { rec("selectMarker", row); }
};
struct BodyParamFake : FakeBase, MotifBodyParamItemMenuCallbacks {
    void remove(MotifBodyParamItem* row) override { rec("remove", row); }
    void matchSelectedBodyScalingAxes(MotifBodyParamItem* row) override {
        rec("matchSelectedBodyScalingAxes", row);
    }
};
// The only one of the fakes here that records a number with a row: the chosen n lands in value, so
// a choice of 0 looks like no number and is recognised by the operation name.
struct AxisFake : FakeBase, MotifBodyParamAxisItemMenuCallbacks {
    void setAxis(MotifBodyParamAxisItem* row) override { rec("setAxis", row); }
    void setScalingVariable(MotifBodyParamAxisItem* row, int n) override {
        rec("setScalingVariable", row, n);
    }
    void convertToLinearCombination(MotifBodyParamAxisItem* row) override {
        rec("convertToLinearCombination", row);
    }
};
// Shares the operation names setAxis with AxisFake and appendTerm with ScaleLinCombFake; the
// interface prefix keeps the entries apart.
struct AxisLinCombFake : FakeBase, BodyParamAxisLinCombItemMenuCallbacks {
    void setAxis(MotifBodyParamAxisLinCombItem* row) override { rec("setAxis", row); }
    void appendTerm(MotifBodyParamAxisLinCombItem* row) override { rec("appendTerm", row); }
    void convertToSimple(MotifBodyParamAxisLinCombItem* row) override { rec("convertToSimple", row); }
};

// All 54 interfaces, each logging under its own name.
struct RecordingMenuCallbacks {
    // One log for the whole set, so a test can check the order of calls made through different
    // interfaces, or that none was made at all.
    CallLog log;

    BodyFake body;
    MarkerGroupFake markerGroup;
    MarkerFake marker;
    EditFake<MotifMappingGroupItemMenuCallbacks, MotifMappingGroupItem> mappingGroup;
    TFFake tf;
    TFLinCombFake tfLinComb;
    TFCombSingleFake tfCombSingle;
    EditFake<MotifTFConstItemMenuCallbacks, MotifTFConstItem> tfConst;
    SVFake sv;
    // Member names and logged names can differ. This one logs as "SVLimitOverrideGroup" and the
    // next as "SVLimitOverride", so take the text to expect from the names array in the
    // constructor.
    AddFake<MotifSVLimitOverrideGroupItemMenuCallbacks, MotifSVLimitOverrideGroupItem> limitGroup;
    EditRemoveFake<MotifSVLimitOverrideItemMenuCallbacks, MotifSVLimitOverrideItem> limit;
    AddFake<MotifPoseLimitAdjsGroupItemMenuCallbacks, MotifPoseLimitAdjsGroupItem> poseLimitGroup;
    EditRemoveFake<MotifPoseLimitAdjsItemMenuCallbacks, MotifPoseLimitAdjsItem> poseLimit;
    AddFake<MotifScaleVarGroupItemMenuCallbacks, MotifScaleVarGroupItem> scaleVarGroup;
    EditRemoveFake<MotifScaleVarItemMenuCallbacks, MotifScaleVarItem> scaleVar;
    MarkerWeightGroupFake markerWeightGroup;
    MarkerWeightFake markerWeight;
    AddFake<MotifBodyParamGroupItemMenuCallbacks, MotifBodyParamGroupItem> bodyParamGroup;
    BodyParamFake bodyParam;
    AxisFake axis;
    AxisLinCombFake axisLinComb;
    // Interfaces with plain edit and remove use the general templates even for coefficient rows;
    // those with editCoefficient and removeCoefficient need CoefFake.
    EditRemoveFake<MotifScaleCoefItemMenuCallbacks, MotifScaleCoefItem> scaleCoef;
    EditFake<MotifScaleConstItemMenuCallbacks, MotifScaleConstItem> scaleConst;
    CoefFake<MotifBodyParamCoefItemMenuCallbacks> bodyParamCoef;
    ConstFake<MotifBodyParamConstItemMenuCallbacks> bodyParamConst;
    CoefFake<MotifPosConstCoefItemMenuCallbacks> posConstCoef;
    ConstFake<MotifPosConstConstItemMenuCallbacks> posConstConst;
    // Logs as "PosePosConstLinCoef", and the constant after it as "PosePosConstLinConst",
    // following the interface names.
    CoefFake<MotifPosePosConstLinCoefItemMenuCallbacks> posePosConstCoef;
    ConstFake<MotifPosePosConstLinConstItemMenuCallbacks> posePosConstConst;
    AddFake<MotifGlobalConstGroupItemMenuCallbacks, MotifGlobalConstGroupItem> globalConstGroup;
    EditRemoveFake<MotifGlobalConstItemMenuCallbacks, MotifGlobalConstItem> globalConst;
    AddFake<MotifPosConstGroupItemMenuCallbacks, MotifPosConstGroupItem> posConstGroup;
    RemoveFake<MotifPosConstItemMenuCallbacks, MotifPosConstItem> posConst;
    EditFake<MotifPosConstLocalItemMenuCallbacks, MotifPosConstLocalItem> posConstLocal;
    EditFake<MotifPosConstWeightItemMenuCallbacks, MotifPosConstWeightItem> posConstWeight;
    EditFake<MotifPosConstBaseTItemMenuCallbacks, MotifPosConstBaseTItem> posConstBaseT;
    EditFake<MotifPosConstBaseRItemMenuCallbacks, MotifPosConstBaseRItem> posConstBaseR;
    EditFake<MotifPosConstMapGroupItemMenuCallbacks, MotifPosConstMapGroupItem> posConstMapGroup;
    TransformFake<MotifPosConstTFItemMenuCallbacks, MotifPosConstTFItem> posConstTF;
    ScaleLinCombFake scaleLinComb;
    LinCombFake<MotifPosConstLinCombItemMenuCallbacks> posConstLinComb;
    LinCombFake<MotifPosePosConstLinCombItemMenuCallbacks> posePosConstLinComb;
    AddFake<MotifPosesGroupItemMenuCallbacks, MotifPosesGroupItem> posesGroup;
    EditRemoveFake<MotifPoseItemMenuCallbacks, MotifPoseItem> pose;
    AddFake<MotifPoseGlobalConstGroupItemMenuCallbacks, MotifPoseGlobalConstGroupItem> poseGlobalConstGroup;
    EditRemoveFake<MotifPoseGlobalConstItemMenuCallbacks, MotifPoseGlobalConstItem> poseGlobalConst;
    AddFake<MotifPosePosConstGroupItemMenuCallbacks, MotifPosePosConstGroupItem> posePosConstGroup;
    RemoveFake<MotifPosePosConstItemMenuCallbacks, MotifPosePosConstItem> posePosConst;
    EditFake<MotifPosePosConstLocalItemMenuCallbacks, MotifPosePosConstLocalItem> posePosConstLocal;
    EditFake<MotifPosePosConstWeightItemMenuCallbacks, MotifPosePosConstWeightItem> posePosConstWeight;
    EditFake<MotifPosePosConstBaseTItemMenuCallbacks, MotifPosePosConstBaseTItem> posePosConstBaseT;
    EditFake<MotifPosePosConstBaseRItemMenuCallbacks, MotifPosePosConstBaseRItem> posePosConstBaseR;
    EditFake<MotifPosePosConstMapGroupItemMenuCallbacks, MotifPosePosConstMapGroupItem>
        posePosConstMapGroup;
    TransformFake<MotifPosePosConstTFItemMenuCallbacks, MotifPosePosConstTFItem> posePosConstTF;

    RecordingMenuCallbacks() {
        // Gathers the fakes through their common base so that one loop can wire them. A fake left
        // out would keep a null log and fail at its first recorded call.
        FakeBase* all[] = {&body, &markerGroup, &marker, &mappingGroup, &tf, &tfLinComb,
                           &tfCombSingle, &tfConst, &sv, &limitGroup, &limit, &poseLimitGroup,
                           &poseLimit, &scaleVarGroup, &scaleVar, &markerWeightGroup,
                           &markerWeight, &bodyParamGroup, &bodyParam, &axis, &axisLinComb,
                           &scaleCoef, &scaleConst, &bodyParamCoef, &bodyParamConst,
                           &posConstCoef, &posConstConst, &posePosConstCoef, &posePosConstConst,
                           &globalConstGroup, &globalConst, &posConstGroup, &posConst,
                           &posConstLocal, &posConstWeight, &posConstBaseT, &posConstBaseR,
                           &posConstMapGroup, &posConstTF, &scaleLinComb,
                           &posConstLinComb, &posePosConstLinComb, &posesGroup, &pose,
                           &poseGlobalConstGroup, &poseGlobalConst, &posePosConstGroup,
                           &posePosConst, &posePosConstLocal, &posePosConstWeight,
                           &posePosConstBaseT, &posePosConstBaseR, &posePosConstMapGroup,
                           &posePosConstTF};
        // Paired with the array above by position alone: names[9] belongs to all[9], limitGroup. A
        // new fake must go to the same place in both lists, or the entries after it are logged
        // under a neighbour's name.
        const char* names[] = {"Body", "MarkerGroup", "Marker", "MappingGroup", "TF", "TFLinComb",
                               "TFCombSingle", "TFConst", "SV", "SVLimitOverrideGroup",
                               "SVLimitOverride", "PoseLimitAdjsGroup", "PoseLimitAdjs",
                               "ScaleVarGroup", "ScaleVar", "MarkerWeightOverrideGroup",
                               "MarkerWeightOverride", "BodyParamGroup", "BodyParam",
                               "BodyParamAxis", "BodyParamAxisLinComb", "ScaleCoef",
                               "ScaleConst", "BodyParamCoef", "BodyParamConst", "PosConstCoef",
                               "PosConstConst", "PosePosConstLinCoef", "PosePosConstLinConst",
                               "GlobalConstGroup", "GlobalConst", "PosConstGroup", "PosConst",
                               "PosConstLocal", "PosConstWeight", "PosConstBaseT",
                               "PosConstBaseR", "PosConstMapGroup", "PosConstTF", "ScaleLinComb",
                               "PosConstLinComb", "PosePosConstLinComb", "PosesGroup", "Pose",
                               "PoseGlobalConstGroup", "PoseGlobalConst", "PosePosConstGroup",
                               "PosePosConst", "PosePosConstLocal", "PosePosConstWeight",
                               "PosePosConstBaseT", "PosePosConstBaseR", "PosePosConstMapGroup",
                               "PosePosConstTF"};
        // Stops the build when the list of fakes grows or shrinks without the number being changed
        // too. It counts the first array; the names have to be kept in step by hand.
        static_assert(sizeof all / sizeof all[0] == 54, "one fake per interface");
        for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) {
            // Points into this very object, so the fakes belong to its log and the object has to
            // outlive the rows that call them.
            all[i]->log = &log;
            all[i]->interface = names[i];
        }
    }
};

} // namespace rowtest
