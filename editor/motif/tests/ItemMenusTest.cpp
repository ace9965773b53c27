// The shared pop-up menus of the row kinds under a real Motif program: names, labels, order and
// toggle resources; each entry's command reaching the recording stand-in with the right
// argument; nothing without an interface or a current row; the sensitivity and toggle states
// set as a menu is raised; the scaling-variable pane rebuilt on every raise; the icons made in
// the menu's colours; and, once per menu family, a real button-3 press that posts the menu and
// activates an entry.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Xlib.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "widgets/KwIconPixmaps.h"
#include "widgets/testsupport/KwTestApp.h"

#include "RecordingMenuCallbacks.h"
#include "RowFixtures.h"

using namespace rowtest;

namespace {

// Creates record menus on a live display, makes a row current, then fires entries by callback or
// by pointer events and checks the calls left in the log. wireMade does the wiring and hides the
// concrete types behind MenuCase, so that the tables can hold one function per row kind; the
// layout and button-press suites run those functions. MenuFixture supplies the popup shell that
// parents the menus, and its raise method drives popup for the tests of sensitivity, toggles and
// the variable pane. The shell has to be set up before a menu is created, since create takes the
// form.
typedef std::vector<std::string> Names;

// "name:label" of each child of a menu pane, in order ("sep" for separators); a cascade shows
// its button.
Names entriesOf(Widget pane) {
    Names out;
    // XmNchildren hands back the pane's own array, not a copy: it must not be freed and is good
    // only until the children change.
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pane, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i) {
        // XtDestroyWidget only marks a widget when called during event handling and frees it
        // later, so a pane that was just rebuilt can still list its old buttons. Unmanaged
        // children take no room in the menu and are skipped as well.
        if (children[i]->core.being_destroyed || !XtIsManaged(children[i]))
            continue;
        std::string name = XtName(children[i]);
        // Separators are known by the name "sep" and have no label to read; other entries come out
        // like "addBtn:Add...".
        if (name != "sep")
            name += ":" + kwtest::labelText(children[i]);
        out.push_back(name);
    }
    return out;
}

// An entry of the menu, or of one of its panes (a pane lives in a menu shell of its own).
Widget entryOf(Widget menu, Widget shell, const char* name) {
    // The menu is searched first, so a name used in another menu under the same shell can't win.
    // An entry such as copyToSelectedLocalBtn is found only by the second search, because its pane
    // is not a descendant of the menu.
    Widget w = kwtest::find(menu, name);
    return w ? w : kwtest::find(shell, name);
}

// Runs the activate callbacks directly, without an event. That works even on an insensitive entry,
// so the tests of commands don't depend on the sensitivity code.
void push(Widget entry) {
    // A failed ASSERT leaves only this helper; the caller goes on and has to notice by itself, for
    // example through the size of the log.
    ASSERT_NE(entry, nullptr);
    XtCallCallbacks(entry, XmNactivateCallback, nullptr);
}

// A missing entry counts as insensitive. XtIsSensitive also takes the ancestors into account, so
// an entry in a greyed menu reads as insensitive too.
bool sensitive(Widget menu, const char* name) {
    Widget w = kwtest::find(menu, name);
    return w && XtIsSensitive(w);
}

// A wired record: its menu under the form, its interface the stand-in's, a row of its kind
// current (when one is made), everything kept alive together.
struct MenuCase {
    // Owns the record and the row. The row pointer and clearInterface are good only as long as
    // this is held.
    std::shared_ptr<void> keep;
    Widget menu = nullptr;
    const void* row = nullptr;
    const void* body = nullptr;
    const void* marker = nullptr;
    // Nulls the record's callbacks. A closure is needed because the concrete record type is known
    // only inside wireMade.
    std::function<void()> clearInterface;
};

// The row is made by the factory, given the record.
template <class Record, class Row, class Callbacks, class Make>
MenuCase wireMade(Widget parent, RowModel& fixture, Callbacks* callbacks, Make make) {
    // The member order makes the row die before the record it points to.
    struct Kept {
        Record record;
        std::unique_ptr<Row> row;
    };
    auto kept = std::make_shared<Kept>();
    kept->record.model = &fixture.model;
    kept->record.callbacks = callbacks;
    kept->record.create(parent);
    kept->row.reset(make(&kept->record));
    // Assigned directly: going through setCurrent would make a system-variable row call
    // selectionChanged before the test has begun.
    kept->record.current = kept->row.get();
    MenuCase c;
    c.menu = kept->record.menu;
    c.row = kept->row.get();
    // A raw pointer is enough, since keep in the same MenuCase owns the object.
    Kept* raw = kept.get();
    c.clearInterface = [raw] { raw->record.callbacks = nullptr; };
    c.keep = kept;
    return c;
}

// The row is made from the arguments and the record, last.
template <class Record, class Row, class Callbacks, class... A>
MenuCase wire(Widget parent, RowModel& fixture, Callbacks* callbacks, A... args) {
    // Copies the arguments into the maker. They were taken by value, so an array such as noAngles
    // has become a plain pointer and must have static storage.
    return wireMade<Record, Row>(parent, fixture, callbacks,
                                 [=](Record* record) { return new Row(args..., record); });
}

// Describes a push that makes exactly one call. The toggles and the buttons of the
// scaling-variable pane are absent from these lists, because their calls also carry a value; tests
// of their own check them.
struct Entry {
    const char* name;  // widget name searched below the menu
    const char* call;  // the logged call
    char arg;          // 'r' the row, 'b' the body, 'm' the marker, '-' nothing
};

struct LayoutCase {
    const char* name;
    std::function<MenuCase(Widget, RowModel&, RecordingMenuCallbacks&)> wire;
    // Compared as a whole, so a missing, extra or moved entry fails. Only the menu's own children
    // count: a cascade appears as its button, and the entries in its pane are left out.
    Names layout;
    std::vector<Entry> entries;
};

// Failures name the case, not its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// Called while layoutCases is being initialized; the closures keep finished copies of the term.
KhScaleDefData::MappingTerm aTerm() {
    KhScaleDefData::MappingTerm t;
    t.sysVar = 1;
    t.factor = SF(0.5f);
    return t;
}
const float noAngles[3] = {0, 0, 0};

// These shared lists are copied into layoutCases when that table is initialized. Objects in one
// file are initialized from top to bottom, so they have to stay above it.
const Names editOnly{"editBtn:Edit..."};
const Names editRemove{"editBtn:Edit...", "removeBtn:Remove"};
const Names addOnly{"addBtn:Add..."};
const Names transformLayout{"editBtn:Edit...",
                            "convertToLinearBtn:Convert To Linear Combination",
                            "removeBtn:Remove"};

// Chooses the fake by member pointer, because the table is built before any RecordingMenuCallbacks
// exists. Given &R::tf, the returned function wires the record to calls.tf of the test that runs
// it.
template <class Record, class Row, class Callbacks, class... A>
std::function<MenuCase(Widget, RowModel&, RecordingMenuCallbacks&)>
wiring(Callbacks RecordingMenuCallbacks::*fake, A... args) {
    return [=](Widget parent, RowModel& fixture, RecordingMenuCallbacks& calls) {
        return wire<Record, Row>(parent, fixture, &(calls.*fake), args...);
    };
}

// The rows of the cases that need the fixture's objects.
MenuCase bodyCase(Widget parent, RowModel& f, RecordingMenuCallbacks& calls) {
    // Body 1 exists only once a test has its fixture, so this can't be a wiring entry, whose
    // arguments are fixed when the table is built.
    MenuCase c = wire<MotifBodyItemShared, MotifBodyItem>(parent, f, &calls.body, f.body(1));
    // Seven of the nine commands listed for this menu pass the body, and are checked against this
    // pointer.
    c.body = f.body(1);
    return c;
}
MenuCase markerCase(Widget parent, RowModel& f, RecordingMenuCallbacks& calls) {
    MenuCase c = wire<MotifMarkerItemShared, MotifMarkerItem>(parent, f, &calls.marker, f.real);
    // Only copy passes the marker itself; the menu's other commands pass the row.
    c.marker = f.real;
    return c;
}

typedef RecordingMenuCallbacks R;

// Record classes used in several contexts, such as MotifScaleCoefItemShared, appear once for each
// interface: the menu stays the same while the logged name changes. Widget names can differ from
// what an entry does: the editBtn of PosesGroup reads "Add..." and must log PosesGroup.add, and
// the reservedBtn of Combination must log TFLinComb.appendTerm. A new row kind needs one case
// here, with its layout in display order and one entry for each plain command.
const LayoutCase layoutCases[] = {
    {"Body", bodyCase,
     {"selectBtn:Select", "clearSelectedBtn:Unselect",
      "deleteFromProbDefBtn:Delete From Problem Definition",
      "addToProbDefBtn:Add To Problem Definition", "editTypeBtn:Edit Type...", "renameBtn:Rename...",
      "renameDescendantsBtn:Rename Descendants...", "sep", "hideToRootBtn:Hide To Root",
      "hideWithDescendantsBtn:Hide With Descendants", "hideTogl:Hidden",
      "showAxesTogl:Display Axes"},
     {{"selectBtn", "Body.select", 'r'},
      {"clearSelectedBtn", "Body.unselect", '-'},
      {"deleteFromProbDefBtn", "Body.deleteFromProbDef", 'b'},
      {"addToProbDefBtn", "Body.addToProbDef", 'b'},
      {"editTypeBtn", "Body.editType", 'b'},
      {"renameBtn", "Body.rename", 'b'},
      {"renameDescendantsBtn", "Body.renameDescendants", 'b'},
      {"hideToRootBtn", "Body.hideToRoot", 'b'},
      {"hideWithDescendantsBtn", "Body.hideWithDescendants", 'b'}}},
    {"MarkerGroup",
     [](Widget p, RowModel& f, R& calls) {
         return wire<MotifMarkerGroupItemShared, MotifMarkerGroupItem>(p, f, &calls.markerGroup,
                                                                       f.body(1));
     },
     {"xYZCreateBtn:XYZ Create..."},
     {{"xYZCreateBtn", "MarkerGroup.xyzCreate", 'r'}}},
    {"Marker", markerCase,
     {"editBtn:Edit...", "copyBtn:Copy", "copyToSelectedBtn_cascade:Copy To Selected Body",
      "removeBtn:Remove", "bindBtn:Bind to Selected Body", "unbindBtn:Unbind",
      "editScaleWeightBtn:Edit Scale Weight..."},
     {{"editBtn", "Marker.edit", 'r'},
      {"copyBtn", "Marker.copy", 'm'},
      {"copyToSelectedLocalBtn", "Marker.copyToSelectedBodyLocal", 'r'},
      {"copyToSelectedGlobalBtn", "Marker.copyToSelectedBodyGlobal", 'r'},
      {"removeBtn", "Marker.remove", 'r'},
      {"bindBtn", "Marker.bindToSelectedBody", 'r'},
      {"unbindBtn", "Marker.unbind", 'r'},
      {"editScaleWeightBtn", "Marker.editScaleWeight", 'r'}}},
    {"MappingGroup",
     wiring<MotifMappingGroupItemShared, MotifMappingItem>(&R::mappingGroup, (KagBody*)nullptr,
                                                           (KaUnlockedBodyMap*)nullptr),
     editOnly, {{"editBtn", "MappingGroup.edit", 'r'}}},
    {"Transform",
     wiring<MotifTFItemShared, MotifTFItemGroup>(&R::tf, (KagBody*)nullptr,
                                                 (KaUnlockedTransform*)nullptr),
     {"editBtn:Edit...", "convertBtn:Convert to Linear Combination"},
     {{"editBtn", "TF.edit", 'r'}, {"convertBtn", "TF.convertToLinearCombination", 'r'}}},
    {"Combination",
     wiring<MotifTFLinCombItemShared, MotifTFLinCombItem>(&R::tfLinComb, (KagBody*)nullptr,
                                                          (KaUnlockedTransform*)nullptr),
     {"reservedBtn:Append Term..."}, {{"reservedBtn", "TFLinComb.appendTerm", 'r'}}},
    {"Term",
     wiring<MotifTFCombSingleItemShared, MotifTFCombSingleItem>(
         &R::tfCombSingle, (KagBody*)nullptr, (KaUnlockedTransform*)nullptr, 0),
     {"editBtn:Edit...", "removeBtn:Remove Term"},
     {{"editBtn", "TFCombSingle.edit", 'r'}, {"removeBtn", "TFCombSingle.removeTerm", 'r'}}},
    {"Offset",
     [](Widget p, RowModel& f, R& calls) {
         // This constructor takes the record third, ahead of the value, so wire, which passes it
         // last, can't build the row.
         return wireMade<MotifTFConstItemShared, MotifTFConstItem>(
             p, f, &calls.tfConst, [&](MotifTFConstItemShared* record) {
                 return new MotifTFConstItem(f.body(2), nullptr, record, 0.5f);
             });
     },
     editOnly, {{"editBtn", "TFConst.edit", 'r'}}},
    {"SystemVariable", wiring<MotifSVItemShared, MotifSVItem>(&R::sv, 1),
     {"renameBtn:Rename (Search & Replace)...", "editLimitsBtn:Edit Limits...",
      "editScalingLimitsBtn:Edit Scaling Limits...", "removeBtn:Remove"},
     {{"renameBtn", "SV.rename", 'r'},
      {"editLimitsBtn", "SV.editLimits", 'r'},
      {"editScalingLimitsBtn", "SV.editScalingLimits", 'r'},
      {"removeBtn", "SV.remove", 'r'}}},
    {"LimitGroup",
     wiring<MotifSVLimitOverrideGroupItemShared, MotifSVLimitOverrideGroupItem>(&R::limitGroup),
     addOnly, {{"addBtn", "SVLimitOverrideGroup.add", 'r'}}},
    {"Limit", wiring<MotifSVLimitOverrideItemShared, MotifSVLimitOverrideItem>(&R::limit, 1),
     editRemove,
     {{"editBtn", "SVLimitOverride.edit", 'r'}, {"removeBtn", "SVLimitOverride.remove", 'r'}}},
    {"PoseLimitGroup",
     wiring<MotifPoseLimitAdjsGroupItemShared, MotifPoseLimitAdjsGroupItem>(&R::poseLimitGroup),
     addOnly, {{"addBtn", "PoseLimitAdjsGroup.add", 'r'}}},
    {"PoseLimit",
     wiring<MotifPoseLimitAdjsItemShared, MotifPoseLimitAdjsItem>(
         &R::poseLimit, 1, (const KhScaleDefData::LimitOverride_t*)nullptr,
         (const KhScaleDefData::SysVarGuideOverride*)nullptr),
     editRemove,
     {{"editBtn", "PoseLimitAdjs.edit", 'r'}, {"removeBtn", "PoseLimitAdjs.remove", 'r'}}},
    {"ScalingVariableGroup",
     wiring<MotifScaleVarGroupItemShared, MotifScaleVarGroupItem>(&R::scaleVarGroup), addOnly,
     {{"addBtn", "ScaleVarGroup.add", 'r'}}},
    {"ScalingVariable", wiring<MotifScaleVarItemShared, MotifScaleVarItem>(&R::scaleVar, 1),
     editRemove, {{"editBtn", "ScaleVar.edit", 'r'}, {"removeBtn", "ScaleVar.remove", 'r'}}},
    {"WeightGroup",
     wiring<MotifMarkerWeightOverrideGroupItemShared, MotifMarkerWeightOverrideGroupItem>(
         &R::markerWeightGroup),
     {"addBtn:Add...", "editBtn:Edit Default Weight..."},
     {{"addBtn", "MarkerWeightOverrideGroup.add", 'r'},
      {"editBtn", "MarkerWeightOverrideGroup.editDefaultWeight", 'r'}}},
    {"Weight",
     wiring<MotifMarkerWeightOverrideItemShared, MotifMarkerWeightOverrideItem>(&R::markerWeight, 1),
     editRemove,
     {{"editBtn", "MarkerWeightOverride.edit", 'r'},
      {"removeBtn", "MarkerWeightOverride.remove", 'r'}}},
    {"BodyScalingGroup",
     wiring<MotifBodyParamGroupItemShared, MotifBodyParamGroupItem>(&R::bodyParamGroup), addOnly,
     {{"addBtn", "BodyParamGroup.add", 'r'}}},
    {"BodyScaling",
     wiring<MotifBodyParamItemShared, MotifBodyParamItem>(&R::bodyParam,
                                                          KhScaleDefData::BodyParams_t()),
     {"removeBtn:Remove", "matchBtn:Match Selected Body Scaling Axes"},
     {{"removeBtn", "BodyParam.remove", 'r'},
      {"matchBtn", "BodyParam.matchSelectedBodyScalingAxes", 'r'}}},
    {"Axis",
     wiring<MotifBodyParamAxisItemShared, MotifBodyParamAxisItem>(&R::axis, 0, KtPoint(1, 0, 0),
                                                                  scaleMapping(1)),
     {"setAxisBtn:Set Axis...", "setScaleVarBtn_cascade:Set Scaling Variable",
      "convertToLinearBtn:Convert To Linear Combination"},
     {{"setAxisBtn", "BodyParamAxis.setAxis", 'r'},
      {"convertToLinearBtn", "BodyParamAxis.convertToLinearCombination", 'r'}}},
    {"CombinationAxis",
     wiring<MotifBodyParamAxisLinCombItemShared, MotifBodyParamAxisLinCombItem>(
         &R::axisLinComb, 2, KtPoint(0, 0, 1), scaleMapping(-1)),
     {"setAxisBtn:Set Axis...", "appendTermBtn:Append Term...",
      "convertToSimpleBtn:Convert To Simple"},
     {{"setAxisBtn", "BodyParamAxisLinComb.setAxis", 'r'},
      {"appendTermBtn", "BodyParamAxisLinComb.appendTerm", 'r'},
      {"convertToSimpleBtn", "BodyParamAxisLinComb.convertToSimple", 'r'}}},
    {"BodyScalingTerm",
     wiring<MotifScaleCoefItemShared, MotifScaleCoefItem>(&R::bodyParamCoef, aTerm()), editRemove,
     {{"editBtn", "BodyParamCoef.editCoefficient", 'r'},
      {"removeBtn", "BodyParamCoef.removeCoefficient", 'r'}}},
    {"ConstraintTerm",
     wiring<MotifScaleCoefItemShared, MotifScaleCoefItem>(&R::posConstCoef, aTerm()), editRemove,
     {{"editBtn", "PosConstCoef.editCoefficient", 'r'},
      {"removeBtn", "PosConstCoef.removeCoefficient", 'r'}}},
    {"PoseConstraintTerm",
     wiring<MotifScaleCoefItemShared, MotifScaleCoefItem>(&R::posePosConstCoef, aTerm()),
     editRemove,
     {{"editBtn", "PosePosConstLinCoef.editCoefficient", 'r'},
      {"removeBtn", "PosePosConstLinCoef.removeCoefficient", 'r'}}},
    {"TermOfTheBaseInterface",
     wiring<MotifScaleCoefItemShared, MotifScaleCoefItem>(&R::scaleCoef, aTerm()), editRemove,
     {{"editBtn", "ScaleCoef.edit", 'r'}, {"removeBtn", "ScaleCoef.remove", 'r'}}},
    {"BodyScalingConstant",
     wiring<MotifScaleConstItemShared, MotifScaleConstItem>(&R::bodyParamConst, SF(1)), editOnly,
     {{"editBtn", "BodyParamConst.editConstant", 'r'}}},
    {"ConstraintConstant",
     wiring<MotifScaleConstItemShared, MotifScaleConstItem>(&R::posConstConst, SF(1)), editOnly,
     {{"editBtn", "PosConstConst.editConstant", 'r'}}},
    {"PoseConstraintConstant",
     wiring<MotifScaleConstItemShared, MotifScaleConstItem>(&R::posePosConstConst, SF(1)),
     editOnly, {{"editBtn", "PosePosConstLinConst.editConstant", 'r'}}},
    {"ConstantOfTheBaseInterface",
     wiring<MotifScaleConstItemShared, MotifScaleConstItem>(&R::scaleConst, SF(1)), editOnly,
     {{"editBtn", "ScaleConst.edit", 'r'}}},
    {"VectorGroup",
     wiring<MotifGlobalConstGroupItemShared, MotifGlobalConstGroupItem>(&R::globalConstGroup),
     addOnly, {{"addBtn", "GlobalConstGroup.add", 'r'}}},
    {"Vector",
     wiring<MotifGlobalConstItemShared, MotifGlobalConstItem>(&R::globalConst,
                                                              KhScaleDefData::GlobalConst_t()),
     editRemove, {{"editBtn", "GlobalConst.edit", 'r'}, {"removeBtn", "GlobalConst.remove", 'r'}}},
    {"PositionGroup",
     wiring<MotifPosConstGroupItemShared, MotifPosConstGroupItem>(&R::posConstGroup), addOnly,
     {{"addBtn", "PosConstGroup.add", 'r'}}},
    {"Position",
     wiring<MotifPosConstItemShared, MotifPosConstItem>(&R::posConst,
                                                        KhScaleDefData::PositionConst_t()),
     {"removeBtn:Remove"}, {{"removeBtn", "PosConst.remove", 'r'}}},
    {"PositionLocal",
     wiring<MotifPosConstLocalItemShared, MotifPosConstLocalItem>(&R::posConstLocal, KtPoint()),
     editOnly, {{"editBtn", "PosConstLocal.edit", 'r'}}},
    {"PositionWeight",
     [](Widget p, RowModel& f, R& calls) {
         return wireMade<MotifPosConstWeightItemShared, MotifPosConstWeightItem>(
             p, f, &calls.posConstWeight,
             [](MotifPosConstWeightItemShared* record) { return new MotifPosConstWeightItem(record, 1.0f); });
     },
     editOnly, {{"editBtn", "PosConstWeight.edit", 'r'}}},
    {"PositionBaseTranslation",
     wiring<MotifPosConstBaseTItemShared, MotifPosConstBaseTItem>(&R::posConstBaseT, KtPoint()),
     editOnly, {{"editBtn", "PosConstBaseT.edit", 'r'}}},
    {"PositionBaseRotation",
     wiring<MotifPosConstBaseRItemShared, MotifPosConstBaseRItem>(&R::posConstBaseR, noAngles),
     editOnly, {{"editBtn", "PosConstBaseR.edit", 'r'}}},
    {"PositionMapping",
     wiring<MotifPosConstMapGroupItemShared, MotifPosConstMapGroupItem>(
         &R::posConstMapGroup, KhScaleDefData::PositionConst_t()),
     editOnly, {{"editBtn", "PosConstMapGroup.edit", 'r'}}},
    {"PositionTransform",
     wiring<MotifPosConstTFItemShared, MotifPosConstTFItem>(&R::posConstTF, 3, scaleMapping(1)),
     transformLayout,
     {{"editBtn", "PosConstTF.edit", 'r'},
      {"convertToLinearBtn", "PosConstTF.convertToLinearCombination", 'r'},
      {"removeBtn", "PosConstTF.remove", 'r'}}},
    {"PositionCombination",
     wiring<MotifScaleLinCombItemShared, MotifScaleLinCombItem>(&R::posConstLinComb, 0,
                                                                scaleMapping(-1)),
     {"appendTermBtn:Append Term...", "convertToSimpleBtn:Convert To Simple", "removeBtn:Remove"},
     {{"appendTermBtn", "PosConstLinComb.appendLinCombTerm", 'r'},
      {"convertToSimpleBtn", "PosConstLinComb.convertLinCombToSimple", 'r'},
      {"removeBtn", "PosConstLinComb.removeLinComb", 'r'}}},
    {"PosePositionCombination",
     wiring<MotifScaleLinCombItemShared, MotifScaleLinCombItem>(&R::posePosConstLinComb, 0,
                                                                scaleMapping(-1)),
     {"appendTermBtn:Append Term...", "convertToSimpleBtn:Convert To Simple", "removeBtn:Remove"},
     {{"appendTermBtn", "PosePosConstLinComb.appendLinCombTerm", 'r'},
      {"convertToSimpleBtn", "PosePosConstLinComb.convertLinCombToSimple", 'r'},
      {"removeBtn", "PosePosConstLinComb.removeLinComb", 'r'}}},
    {"CombinationOfTheBaseInterface",
     wiring<MotifScaleLinCombItemShared, MotifScaleLinCombItem>(&R::scaleLinComb, 0,
                                                                scaleMapping(-1)),
     {"appendTermBtn:Append Term...", "convertToSimpleBtn:Convert To Simple", "removeBtn:Remove"},
     {{"appendTermBtn", "ScaleLinComb.appendTerm", 'r'},
      {"convertToSimpleBtn", "ScaleLinComb.convertToSimple", 'r'},
      {"removeBtn", "ScaleLinComb.remove", 'r'}}},
    {"PosesGroup", wiring<MotifPosesGroupItemShared, MotifPosesGroupItem>(&R::posesGroup),
     {"editBtn:Add..."}, {{"editBtn", "PosesGroup.add", 'r'}}},
    {"Pose", wiring<MotifPoseItemShared, MotifPoseItem>(&R::pose, KhScaleDefData::Pose_t()),
     editRemove, {{"editBtn", "Pose.edit", 'r'}, {"removeBtn", "Pose.remove", 'r'}}},
    {"PoseVectorGroup",
     wiring<MotifPoseGlobalConstGroupItemShared, MotifPoseGlobalConstGroupItem>(
         &R::poseGlobalConstGroup),
     addOnly, {{"addBtn", "PoseGlobalConstGroup.add", 'r'}}},
    {"PoseVector",
     wiring<MotifPoseGlobalConstItemShared, MotifPoseGlobalConstItem>(
         &R::poseGlobalConst, KhScaleDefData::GlobalConst_t()),
     editRemove,
     {{"editBtn", "PoseGlobalConst.edit", 'r'}, {"removeBtn", "PoseGlobalConst.remove", 'r'}}},
    {"PosePositionGroup",
     wiring<MotifPosePosConstGroupItemShared, MotifPosePosConstGroupItem>(&R::posePosConstGroup),
     addOnly, {{"addBtn", "PosePosConstGroup.add", 'r'}}},
    {"PosePosition",
     wiring<MotifPosePosConstItemShared, MotifPosePosConstItem>(&R::posePosConst,
                                                                KhScaleDefData::PositionConst_t()),
     {"removeBtn:Remove"}, {{"removeBtn", "PosePosConst.remove", 'r'}}},
    {"PosePositionLocal",
     wiring<MotifPosePosConstLocalItemShared, MotifPosePosConstLocalItem>(&R::posePosConstLocal,
                                                                          KtPoint()),
     editOnly, {{"editBtn", "PosePosConstLocal.edit", 'r'}}},
    {"PosePositionBaseTranslation",
     wiring<MotifPosePosConstBaseTItemShared, MotifPosePosConstBaseTItem>(&R::posePosConstBaseT,
                                                                          KtPoint()),
     editOnly, {{"editBtn", "PosePosConstBaseT.edit", 'r'}}},
    {"PosePositionBaseRotation",
     wiring<MotifPosePosConstBaseRItemShared, MotifPosePosConstBaseRItem>(&R::posePosConstBaseR,
                                                                          noAngles),
     editOnly, {{"editBtn", "PosePosConstBaseR.edit", 'r'}}},
    {"PosePositionMapping",
     wiring<MotifPosePosConstMapGroupItemShared, MotifPosePosConstMapGroupItem>(
         &R::posePosConstMapGroup, KhScaleDefData::PositionConst_t()),
     editOnly, {{"editBtn", "PosePosConstMapGroup.edit", 'r'}}},
    {"PosePositionTransform",
     wiring<MotifPosePosConstTFItemShared, MotifPosePosConstTFItem>(&R::posePosConstTF, 3,
                                                                    scaleMapping(1)),
     transformLayout,
     {{"editBtn", "PosePosConstTF.edit", 'r'},
      {"convertToLinearBtn", "PosePosConstTF.convertToLinearCombination", 'r'},
      {"removeBtn", "PosePosConstTF.remove", 'r'}}},
};

// Set-up and teardown are plain methods, so that a suite can run its display check first and still
// inherit from the gtest class it needs. The object is made anew for each test, which keeps
// changes to the model or the fake from reaching the next one.
class MenuFixture {
public:
    void setUpShell() {
        shell = XtVaCreatePopupShell("rowShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 300, XmNheight, 200, nullptr);
        // The cast is needed because the Motif function takes a non-const name. The form is
        // managed only after it has its child, so that its layout is worked out with the label in
        // place.
        form = XmCreateForm(shell, const_cast<char*>("listForm"), nullptr, 0);
        // With XmNrecomputeSize off, the label keeps 200 by 100 and doesn't shrink to its text,
        // which leaves room to press on.
        target = XtVaCreateManagedWidget("rowTarget", xmLabelWidgetClass, form, XmNwidth, 200,
                                         XmNheight, 100, XmNrecomputeSize, False, nullptr);
        XtManageChild(form);
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    void tearDownShell() {
        if (!shell)
            return;
        XtDestroyWidget(shell);
        // Xt may put off the final phase of a destroy; waiting here finishes it before the next
        // test builds its shell.
        kwtest::waitIdle();
    }
    // Raises the row's menu as the list would, from a button press at the target, then takes
    // the menu down again.
    void raise(MotifProbSpecItem& row, Widget menu) {
        XEvent press;
        std::memset(&press, 0, sizeof press);
        press.type = ButtonPress;
        press.xbutton.button = 3;
        // Root coordinates, as a pop-up menu is placed relative to the screen and not to the
        // widget.
        press.xbutton.x_root = 20;
        press.xbutton.y_root = 20;
        row.popup(&press);
        kwtest::waitIdle();
        // Takes the menu down so that the next raise starts from an unposted one and not from a
        // menu still up. A null menu is allowed.
        if (menu && XtIsManaged(menu))
            XtUnmanageChild(menu);
        kwtest::waitIdle();
    }

    Widget shell = nullptr, form = nullptr, target = nullptr;
    RowModel fixture;
    RecordingMenuCallbacks calls;
};

class ItemMenu : public ::testing::TestWithParam<LayoutCase>, public MenuFixture {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        setUpShell();
    }
    void TearDown() override { tearDownShell(); }
};

TEST_P(ItemMenu, EntriesInOrderAndEachCommandReachesItsInterface) {
    const LayoutCase& c = GetParam();
    MenuCase wired = c.wire(form, fixture, calls);
    ASSERT_NE(wired.menu, nullptr);
    EXPECT_STREQ(XtName(wired.menu), "popupMenu");
    // Must be an unsigned char: XtVaGetValues stores just the bytes of the resource's own type at
    // the given address.
    unsigned char type = 0;
    XtVaGetValues(wired.menu, XmNrowColumnType, &type, nullptr);
    EXPECT_EQ(type, XmMENU_POPUP);
    EXPECT_EQ(entriesOf(wired.menu), c.layout);
    for (const Entry& e : c.entries) {
        // Emptied for each entry, so that a size of 1 shows that this push made one call and no
        // more.
        calls.log.clear();
        push(entryOf(wired.menu, shell, e.name));
        // Also ends the test when push found no entry, since the log is then empty and last() has
        // nothing to return.
        ASSERT_EQ(calls.log.calls.size(), 1u) << e.name;
        EXPECT_EQ(calls.log.last().call, e.call);
        // '-' expects a null argument: clearSelectedBtn, for example, must log Body.unselect
        // without any object.
        const void* expected = e.arg == 'r'   ? wired.row
                               : e.arg == 'b' ? wired.body
                               : e.arg == 'm' ? wired.marker
                                              : nullptr;
        EXPECT_EQ(calls.log.last().arg, expected) << e.name;
    }
    // Without an interface every entry does nothing; the menu still shows.
    wired.clearInterface();
    // Drops the call left by the last entry above, which would fail the final check.
    calls.log.clear();
    // The callbacks pointer went away after the menu was created, so the commands must look at it
    // when they run, not when the menu is made.
    for (const Entry& e : c.entries)
        push(entryOf(wired.menu, shell, e.name));
    EXPECT_TRUE(calls.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ItemMenu, ::testing::ValuesIn(layoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

// For the tests without a case table; a parameterized fixture would run them once per case.
class ItemMenus : public ::testing::Test, public MenuFixture {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        setUpShell();
    }
    void TearDown() override { tearDownShell(); }
};

TEST_F(ItemMenus, CommandsWithoutACurrentRowDoNothing) {
    MotifSVLimitOverrideItemShared limits;
    limits.callbacks = &calls.limit;
    limits.create(form);
    push(kwtest::find(limits.menu, "editBtn"));
    push(kwtest::find(limits.menu, "removeBtn"));
    MotifBodyItemShared bodies;
    bodies.callbacks = &calls.body;
    bodies.create(form);
    // clearSelectedBtn belongs here although its command passes no row: without a current row it
    // has to stay silent as well.
    for (const char* name : {"selectBtn", "clearSelectedBtn", "renameBtn", "hideToRootBtn"})
        push(kwtest::find(bodies.menu, name));
    // The last True asks for the value-changed callbacks, as a click would cause; without it the
    // command would not be tried.
    XmToggleButtonSetState(kwtest::find(bodies.menu, "hideTogl"), True, True);
    MotifMarkerItemShared markers;
    markers.callbacks = &calls.marker;
    markers.create(form);
    // This command passes the marker, which has to come from the current row, so the missing row
    // must be noticed first.
    push(kwtest::find(markers.menu, "copyBtn"));
    EXPECT_TRUE(calls.log.empty());
}

TEST_F(ItemMenus, BodyTogglesPassTheirNewState) {
    MotifBodyItemShared bodies;
    bodies.model = &fixture.model;
    bodies.callbacks = &calls.body;
    bodies.create(form);
    MotifBodyItem row(fixture.body(2), &bodies);
    // Assigned without raising the menu, so nothing has set the toggles from the interface's
    // states.
    bodies.current = &row;
    Widget hidden = kwtest::find(bodies.menu, "hideTogl");
    Widget axes = kwtest::find(bodies.menu, "showAxesTogl");
    for (Widget toggle : {hidden, axes}) {
        Boolean visibleWhenOff = False;
        Dimension indicator = 0;
        XtVaGetValues(toggle, XmNvisibleWhenOff, &visibleWhenOff, XmNindicatorSize, &indicator,
                      nullptr);
        // The box is drawn when off too, so the entry can be seen to be a toggle.
        EXPECT_TRUE(visibleWhenOff);
        EXPECT_EQ(indicator, 12);
    }
    XmToggleButtonSetState(hidden, True, True);
    XmToggleButtonSetState(axes, True, True);
    // Off again, since the call has to carry the new state in both directions: 1, then 0.
    XmToggleButtonSetState(axes, False, True);
    ASSERT_EQ(calls.log.calls.size(), 3u);
    EXPECT_EQ(calls.log.calls[0].call, "Body.setHidden");
    EXPECT_EQ(calls.log.calls[0].arg, fixture.body(2));
    EXPECT_EQ(calls.log.calls[0].value, 1);
    EXPECT_EQ(calls.log.calls[1].call, "Body.setAxesShown");
    EXPECT_EQ(calls.log.calls[1].value, 1);
    EXPECT_EQ(calls.log.calls[2].value, 0);
}

// ---- Sensitivity as a menu is raised ----

struct BodySensitivityCase {
    const char* name;
    int bodyId;
    bool selectedBody;
    bool withInterface;
    // select, unselect, delete, add, editType, rename, renameDescendants, hideToRoot, hideWith
    const char* expected; // one '1' or '0' per entry above
};

// Failures name the case, not its bytes.
void PrintTo(const BodySensitivityCase& c, std::ostream* os) {
    *os << c.name;
}

class BodySensitivity : public ::testing::TestWithParam<BodySensitivityCase>, public MenuFixture {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        setUpShell();
    }
    void TearDown() override { tearDownShell(); }
};

TEST_P(BodySensitivity, FollowsTheBodyAndTheSelection) {
    const BodySensitivityCase& c = GetParam();
    MotifBodyItemShared bodies;
    bodies.model = &fixture.model;
    bodies.callbacks = c.withInterface ? &calls.body : nullptr;
    bodies.create(form);
    calls.body.selectedBody = c.selectedBody;
    // The two states differ, so that a toggle reading the other's state would fail.
    calls.body.hidden = true;
    calls.body.axesShown = false;
    MotifBodyItem row(fixture.body(c.bodyId), &bodies);
    raise(row, bodies.menu);
    EXPECT_EQ(bodies.current, &row);
    const char* names[] = {"selectBtn",   "clearSelectedBtn", "deleteFromProbDefBtn",
                           "addToProbDefBtn", "editTypeBtn",  "renameBtn",
                           "renameDescendantsBtn", "hideToRootBtn", "hideWithDescendantsBtn"};
    std::string got;
    for (const char* name : names)
        got += sensitive(bodies.menu, name) ? '1' : '0';
    EXPECT_EQ(got, c.expected);
    // The toggles show the interface's states, set without calling it.
    EXPECT_EQ(XmToggleButtonGetState(kwtest::find(bodies.menu, "hideTogl")),
              c.withInterface ? True : False);
    // False in both cases: the interface says so, and without one the toggle must be off.
    EXPECT_EQ(XmToggleButtonGetState(kwtest::find(bodies.menu, "showAxesTogl")), False);
    EXPECT_TRUE(calls.log.empty());
}

// In "101011111" for body 1, unselect is off because no body is selected, and add is off because
// the body is already in the problem definition. The root allows only renaming its descendants,
// plus unselect when a body is selected. Body 4 has no children, so the seventh digit is 0. The
// last two cases differ only in the interface: without one nothing can report a selected body, so
// unselect goes from 1 to 0.
const BodySensitivityCase bodySensitivityCases[] = {
    {"Root", 0, false, true, "000000100"},
    {"RootWithASelectedBody", 0, true, true, "010000100"},
    {"MemberWithChildren", 1, false, true, "101011111"},
    {"MemberWithoutChildren", 4, true, true, "111011011"},
    {"OutsideTheProblemDefinition", 3, true, true, "110100011"},
    {"WithoutAnInterface", 3, true, false, "100100011"},
};

INSTANTIATE_TEST_SUITE_P(Bodies, BodySensitivity, ::testing::ValuesIn(bodySensitivityCases),
                         [](const ::testing::TestParamInfo<BodySensitivityCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ItemMenus, MarkerSensitivityByKindBindingAndSelection) {
    MotifMarkerItemShared markers;
    markers.model = &fixture.model;
    markers.callbacks = &calls.marker;
    markers.create(form);
    // The pane is made in a shell of its own, so it is looked up from the outer shell and not from
    // the menu.
    EXPECT_EQ(kwtest::find(shell, "copyToSelectedBtn_pulldown"), markers.copyToSelectedPane);
    EXPECT_EQ(entriesOf(markers.copyToSelectedPane),
              (Names{"copyToSelectedLocalBtn:Using Local Coordinates",
                     "copyToSelectedGlobalBtn:Using Global Coordinates"}));
    struct Case {
        TempMarker* marker;
        bool selectedBody;
        // pane, its cascade entry (greyed with it, not looking live), bind, unbind,
        // editScaleWeight
        const char* expected;
    } cases[] = {
        {fixture.real, true, "11111"},
        {fixture.real, false, "00011"},
        {fixture.dbl, true, "11110"},
        {fixture.art, true, "11100"}, // global: nothing to unbind
        {fixture.temp, false, "00010"},
    };
    // Read "11110" for dbl as pane, cascade, bind and unbind live and scale weight off. The two
    // real cases differ only in the selected body, which switches the first three digits together.
    for (const Case& c : cases) {
        calls.marker.selectedBody = c.selectedBody;
        // The record and menu are shared by all cases, so each raise must set both the enabled and
        // the disabled entries; a state left over from the case before would show.
        MotifMarkerItemGroup row(c.marker, &markers);
        raise(row, markers.menu);
        std::string got;
        // Checked apart from the cascade button: they are separate widgets, and greying one
        // doesn't grey the other.
        got += XtIsSensitive(markers.copyToSelectedPane) ? '1' : '0';
        for (const char* name :
             {"copyToSelectedBtn_cascade", "bindBtn", "unbindBtn", "editScaleWeightBtn"})
            got += sensitive(markers.menu, name) ? '1' : '0';
        EXPECT_EQ(got, c.expected) << c.marker->typeCode();
        EXPECT_EQ(markers.current, &row);
    }
    EXPECT_TRUE(calls.log.empty());
}

TEST_F(ItemMenus, RaisingASystemVariableRowTellsTheInterface) {
    MotifSVItemShared record;
    record.model = &fixture.model;
    record.callbacks = &calls.sv;
    record.create(form);
    MotifSVItem row(2, &record);
    // Raising makes the row current, and for this kind that alone sends the notice.
    raise(row, record.menu);
    EXPECT_EQ(record.current, &row);
    ASSERT_EQ(calls.log.calls.size(), 1u);
    EXPECT_EQ(calls.log.last().call, "SV.selectionChanged");
}

TEST_F(ItemMenus, ScalingVariablePaneIsRebuiltOnEveryRaise) {
    MotifBodyParamAxisItemShared record;
    record.model = &fixture.model;
    record.callbacks = &calls.axis;
    record.create(form);
    Widget pane = kwtest::find(shell, "setScaleVarBtn_pulldown");
    ASSERT_EQ(pane, record.scaleVarPane);
    MotifBodyParamAxisItem simple(0, KtPoint(1, 0, 0), scaleMapping(0), &record);
    // Raised twice in a row: if the pane were filled without being emptied, the four names would
    // come out as eight.
    raise(simple, record.menu);
    raise(simple, record.menu);
    // The number in a button's name is the variable it sets, with 0 for none. The text in quotes
    // is there for the first variable and missing for the second.
    const Names expected{"button0:None", "sep", "button1:length \"Leg length\"", "button2:w"};
    EXPECT_EQ(entriesOf(pane), expected);
    EXPECT_FALSE(XtIsSensitive(record.convertButton)); // code 0
    EXPECT_TRUE(XtIsSensitive(pane));

    MotifBodyParamAxisItem scaled(1, KtPoint(0, 1, 0), scaleMapping(2), &record);
    // Shrinks the model's list between raises, so a pane kept from before would still offer
    // button2. The row's own code, 2, now lies past the end; the convert entry stays live because
    // the code isn't 0.
    fixture.model.scaleDef().scalingVars.resize(1);
    raise(scaled, record.menu);
    EXPECT_EQ(entriesOf(pane), (Names{"button0:None", "sep", "button1:length \"Leg length\""}));
    EXPECT_TRUE(XtIsSensitive(record.convertButton));
    push(kwtest::find(pane, "button1"));
    push(kwtest::find(pane, "button0"));
    ASSERT_EQ(calls.log.calls.size(), 2u);
    EXPECT_EQ(calls.log.calls[0].call, "BodyParamAxis.setScalingVariable");
    EXPECT_EQ(calls.log.calls[0].arg, &scaled);
    EXPECT_EQ(calls.log.calls[0].value, 1);
    EXPECT_EQ(calls.log.calls[1].value, 0);

    // Without a model the pane and the conversion are insensitive.
    record.model = nullptr;
    raise(scaled, record.menu);
    EXPECT_FALSE(XtIsSensitive(pane));
    EXPECT_FALSE(XtIsSensitive(record.convertButton));
}

// ---- Icons ----

struct Rgb {
    unsigned r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb pixelAt(Display* d, Widget w, Pixmap pixmap, int x, int y) {
    // Fetches a single pixel; x and y must lie inside the pixmap, or the server answers with a
    // BadMatch error.
    XImage* image = XGetImage(d, pixmap, x, y, 1, 1, AllPlanes, ZPixmap);
    XColor color;
    color.pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    Colormap colormap = 0;
    XtVaGetValues(w, XmNcolormap, &colormap, nullptr);
    // A pixel value has a colour only through a colormap, so the widget's own one is asked.
    XQueryColor(d, colormap, &color);
    // XColor channels have 16 bits; the shift keeps the high byte, so 0xD1D1 becomes 0xD1.
    return {unsigned(color.red >> 8), unsigned(color.green >> 8), unsigned(color.blue >> 8)};
}

TEST_F(ItemMenus, IconsAreMadeOnFirstUseInTheMenusColours) {
    MotifBodyItemShared bodies;
    bodies.model = &fixture.model;
    bodies.create(form);
    MotifMarkerItemShared markers;
    markers.create(form);
    MotifMarkerGroupItemShared groups;
    groups.create(form);
    MotifBodyItem body(fixture.body(1), &bodies);
    MotifMarkerItem marker(fixture.real, &markers);
    MotifMarkerGroupItem group(fixture.body(1), &groups);
    // A row without a record, and so without a menu to take colours from.
    MotifBodyItem unwired(fixture.body(1), nullptr);

    // Asked first, on a wired row: this call makes the icon, and the unwired row below then gets
    // the finished one.
    const Pixmap box = body.pixmap();
    ASSERT_NE(box, Pixmap(XmUNSPECIFIED_PIXMAP));
    EXPECT_EQ(body.pixmap(), box); // made once
    EXPECT_EQ(unwired.pixmap(), box);
    const Pixmap nothing = marker.pixmap();
    ASSERT_NE(nothing, Pixmap(XmUNSPECIFIED_PIXMAP));
    EXPECT_NE(nothing, box);
    EXPECT_EQ(group.pixmap(), Pixmap(XmUNSPECIFIED_PIXMAP));

    Display* d = kwtest::display();
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(d, box, &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(width, 12u);
    EXPECT_EQ(height, 12u);
    // Markers get a pixmap of one pixel instead of none, so their rows do have an icon set.
    XGetGeometry(d, nothing, &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(width, 1u);
    EXPECT_EQ(height, 1u);

    Pixel background = 0;
    XtVaGetValues(bodies.menu, XmNbackground, &background, nullptr);
    XColor back;
    back.pixel = background;
    Colormap colormap = 0;
    XtVaGetValues(bodies.menu, XmNcolormap, &colormap, nullptr);
    XQueryColor(d, colormap, &back);
    const Rgb menuBackground{unsigned(back.red >> 8), unsigned(back.green >> 8),
                             unsigned(back.blue >> 8)};
    // x comes first: column 1 of row 2. Exact equality needs a visual with eight bits per channel,
    // where these colours are stored without rounding.
    EXPECT_EQ(pixelAt(d, bodies.menu, box, 1, 2), (Rgb{0xFF, 0xD1, 0x38})); // "o"
    EXPECT_EQ(pixelAt(d, bodies.menu, box, 2, 0), (Rgb{0x7A, 0x72, 0x1D})); // "."
    EXPECT_EQ(pixelAt(d, bodies.menu, box, 0, 2), (Rgb{0, 0, 0}));          // "X"
    EXPECT_EQ(pixelAt(d, bodies.menu, box, 0, 0), menuBackground);         // "none"
}

// ---- A real button-3 press per menu family ----

struct PressCase {
    const char* name;
    std::function<MenuCase(Widget, RowModel&, RecordingMenuCallbacks&)> wire;
    // Must be a direct entry of the menu: it is looked up below the menu and reached by a single
    // pointer move.
    const char* entry;
    const char* call;
};

// Failures name the case, not its bytes.
void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.name;
}

// MenuCase keeps the address of the concrete row, so the cast is right only while the
// MotifProbSpecItem part starts at that same address.
MotifProbSpecItem* rowOf(const MenuCase& c) {
    return static_cast<MotifProbSpecItem*>(const_cast<void*>(c.row));
}

class ButtonThree : public ::testing::TestWithParam<PressCase>, public MenuFixture {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        setUpShell();
    }
    void TearDown() override { tearDownShell(); }
    // Static, to fit Xt's event-handler type. The row was registered as a MotifProbSpecItem
    // pointer, so the cast back from XtPointer names the same type.
    static void pressed(Widget, XtPointer row, XEvent* event, Boolean*) {
        if (event->type == ButtonPress && event->xbutton.button == 3)
            static_cast<MotifProbSpecItem*>(row)->popup(event);
    }
};

TEST_P(ButtonThree, PostsTheMenuAndAnEntryActivates) {
    const PressCase& c = GetParam();
    MenuCase wired = c.wire(form, fixture, calls);
    MotifProbSpecItem* row = rowOf(wired);
    // The list's widget is the menus' parent, which holds the button-3 grab.
    XtAddEventHandler(form, ButtonPressMask, False, pressed, row);
    kwtest::ModalDeadline deadline(8000);
    // A button event goes to the window under the pointer, so the pointer has to be there before
    // the press.
    kwtest::movePointerInto(target);
    kwtest::pressButton(target, 3);
    kwtest::waitIdle();
    ASSERT_TRUE(XtIsManaged(wired.menu));
    calls.log.clear(); // raising may tell the interface first
    Widget entry = kwtest::find(wired.menu, c.entry);
    ASSERT_NE(entry, nullptr);
    Dimension w = 0, h = 0;
    XtVaGetValues(entry, XmNwidth, &w, XmNheight, &h, nullptr);
    // Half the width and height is the middle of the entry. The button is still down, so this is a
    // drag, and the release activates the entry under the pointer.
    kwtest::movePointerTo(entry, w / 2, h / 2);
    kwtest::releaseButton(3);
    kwtest::waitIdle();
    // Xt finds the handler by procedure and client data, so the arguments repeat those of the add.
    // The row goes away with wired when the test ends, while the form lives on until TearDown.
    XtRemoveEventHandler(form, ButtonPressMask, False, pressed, row);
    ASSERT_EQ(calls.log.calls.size(), 1u);
    EXPECT_EQ(calls.log.last().call, c.call);
    EXPECT_FALSE(XtIsManaged(wired.menu));
}

// One case for each family. The chosen entry must be sensitive after the raise, because a real
// release on a greyed entry does nothing, unlike push. Unbind fits: the real marker has it enabled
// with or without a selected body.
const PressCase pressCases[] = {
    {"BodyAndMarker", markerCase, "unbindBtn", "Marker.unbind"},
    {"MappingAndTransform",
     wiring<MotifTFItemShared, MotifTFItem>(&R::tf, (KagBody*)nullptr, (KaUnlockedTransform*)nullptr),
     "convertBtn", "TF.convertToLinearCombination"},
    {"SystemVariableAndLimits", wiring<MotifSVItemShared, MotifSVItem>(&R::sv, 1), "removeBtn",
     "SV.remove"},
    {"ScalingVariablesAndWeights",
     wiring<MotifScaleVarItemShared, MotifScaleVarItem>(&R::scaleVar, 1), "removeBtn",
     "ScaleVar.remove"},
    {"BodyScalings",
     wiring<MotifBodyParamAxisItemShared, MotifBodyParamAxisItem>(&R::axis, 0, KtPoint(1, 0, 0),
                                                                  scaleMapping(1)),
     "setAxisBtn", "BodyParamAxis.setAxis"},
    {"Constraints",
     wiring<MotifPosConstTFItemShared, MotifPosConstTFItem>(&R::posConstTF, 3, scaleMapping(1)),
     "removeBtn", "PosConstTF.remove"},
    {"Poses", wiring<MotifPoseItemShared, MotifPoseItem>(&R::pose, KhScaleDefData::Pose_t()),
     "editBtn", "Pose.edit"},
};

INSTANTIATE_TEST_SUITE_P(Families, ButtonThree, ::testing::ValuesIn(pressCases),
                         [](const ::testing::TestParamInfo<PressCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
