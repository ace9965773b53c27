// Activation and selection of every row kind reach its interface with the row, follow the
// scene auto-select option, and do nothing without an interface or a record.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "editor/AppOptions.h"

#include "RecordingMenuCallbacks.h"
#include "RowFixtures.h"

using namespace rowtest;

namespace {

// Builds single rows over a shared fixture, activates, selects or raises them, and compares the
// names of the calls that reached the recording fake with an expected string. The activation table
// holds factories instead of rows, so that each parameterized run works on a fresh fixture, log
// and record. callsOf turns the log into text and checks the row argument in the same pass.
// Separate tests cover rows without a record, records without callbacks and a changing current
// row. This struct has to outlive the rows and records made from it, as they point into it.
struct Rows {
    RowModel fixture;
    RecordingMenuCallbacks fake;
};

// A row of one kind with its record wired to the fake; the record lives with the row.
struct Made {
    // shared_ptr<void> still runs the concrete record's destructor, so one struct serves record
    // kinds of unrelated types. It is declared before row and so destroyed after it, which keeps
    // the raw record pointer inside the row valid to the end.
    std::shared_ptr<void> record;
    std::unique_ptr<MotifProbSpecItem> row;
};

// The record goes last, after the forwarded arguments. A row class whose constructor takes it
// elsewhere can't be built here; ConstraintWeightEdits makes its Made by hand for that reason.
template <class Record, class Row, class Callbacks, class... A>
Made make(Rows& r, Callbacks* callbacks, A&&... args) {
    auto record = std::make_shared<Record>();
    record->model = &r.fixture.model;
    record->callbacks = callbacks;
    Made made;
    // The row gets only a bare pointer; the record outlives this function because made.record
    // takes a share of it below.
    made.row.reset(new Row(std::forward<A>(args)..., record.get()));
    made.record = record;
    return made;
}

struct ActivationCase {
    // Ends up in the generated test name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    std::function<Made(Rows&)> make;
    std::string call; // empty: activation calls nothing
};

// Failures name the case, not its bytes.
void PrintTo(const ActivationCase& c, std::ostream* os) {
    *os << c.name;
}

KhScaleDefData::MappingTerm aTerm() {
    KhScaleDefData::MappingTerm t;
    t.sysVar = 1;
    t.factor = SF(0.5f);
    return t;
}

const float noAngles[3] = {0, 0, 0};

// Names are joined by one space in the order logged, so "SV.selectionChanged SV.editLimits" pins
// the order of the two calls as well. With an empty string the log must stay empty.
const ActivationCase activationCases[] = {
    {"BodyDoesNothing",
     [](Rows& r) { return make<MotifBodyItemShared, MotifBodyItem>(r, &r.fake.body, r.fixture.body(1)); },
     ""},
    {"MarkerGroupDoesNothing",
     [](Rows& r) {
         return make<MotifMarkerGroupItemShared, MotifMarkerGroupItem>(r, &r.fake.markerGroup,
                                                                       r.fixture.body(1));
     },
     ""},
    {"MarkerEdits",
     [](Rows& r) {
         return make<MotifMarkerItemShared, MotifMarkerItem>(r, &r.fake.marker, r.fixture.real);
     },
     "Marker.edit"},
    {"FlatMarkerEdits",
     [](Rows& r) {
         return make<MotifMarkerItemShared, MotifMarkerItemGroup>(r, &r.fake.marker, r.fixture.art);
     },
     "Marker.edit"},
    {"MappingDoesNothing",
     [](Rows& r) {
         return make<MotifMappingGroupItemShared, MotifMappingGroupItem>(
             r, &r.fake.mappingGroup, r.fixture.body(1), nullptr);
     },
     ""},
    {"TransformEdits",
     [](Rows& r) {
         // make forwards nullptr as std::nullptr_t, which still converts to the pointer the
         // constructor wants; a literal 0 would arrive as an int and not compile.
         return make<MotifTFItemShared, MotifTFItem>(r, &r.fake.tf, r.fixture.body(1), nullptr);
     },
     "TF.edit"},
    {"CombinationDoesNothing",
     [](Rows& r) {
         return make<MotifTFLinCombItemShared, MotifTFLinCombItemGroup>(r, &r.fake.tfLinComb,
                                                                        r.fixture.body(1), nullptr);
     },
     ""},
    {"TermEdits",
     [](Rows& r) {
         return make<MotifTFCombSingleItemShared, MotifTFCombSingleItem>(
             r, &r.fake.tfCombSingle, r.fixture.body(1), nullptr, 0);
     },
     "TFCombSingle.edit"},
    {"SystemVariableTellsThenEditsLimits",
     [](Rows& r) { return make<MotifSVItemShared, MotifSVItem>(r, &r.fake.sv, 1); },
     "SV.selectionChanged SV.editLimits"},
    {"LimitGroupAdds",
     [](Rows& r) {
         return make<MotifSVLimitOverrideGroupItemShared, MotifSVLimitOverrideGroupItem>(
             r, &r.fake.limitGroup);
     },
     "SVLimitOverrideGroup.add"},
    {"LimitEdits",
     [](Rows& r) {
         return make<MotifSVLimitOverrideItemShared, MotifSVLimitOverrideItem>(r, &r.fake.limit, 1);
     },
     "SVLimitOverride.edit"},
    {"PoseLimitGroupAdds",
     [](Rows& r) {
         return make<MotifPoseLimitAdjsGroupItemShared, MotifPoseLimitAdjsGroupItem>(
             r, &r.fake.poseLimitGroup);
     },
     "PoseLimitAdjsGroup.add"},
    {"PoseLimitEdits",
     [](Rows& r) {
         return make<MotifPoseLimitAdjsItemShared, MotifPoseLimitAdjsItem>(
             r, &r.fake.poseLimit, 1, nullptr, nullptr);
     },
     "PoseLimitAdjs.edit"},
    {"ScalingVariableGroupAdds",
     [](Rows& r) {
         return make<MotifScaleVarGroupItemShared, MotifScaleVarGroupItem>(r, &r.fake.scaleVarGroup);
     },
     "ScaleVarGroup.add"},
    {"ScalingVariableEdits",
     [](Rows& r) { return make<MotifScaleVarItemShared, MotifScaleVarItem>(r, &r.fake.scaleVar, 1); },
     "ScaleVar.edit"},
    {"WeightGroupEditsTheDefaultWeight",
     [](Rows& r) {
         // Unlike the limit, pose-limit, scaling-variable and body-scaling groups, whose default
         // command adds a child, this one edits the default weight.
         return make<MotifMarkerWeightOverrideGroupItemShared, MotifMarkerWeightOverrideGroupItem>(
             r, &r.fake.markerWeightGroup);
     },
     "MarkerWeightOverrideGroup.editDefaultWeight"},
    {"WeightEdits",
     [](Rows& r) {
         return make<MotifMarkerWeightOverrideItemShared, MotifMarkerWeightOverrideItem>(
             r, &r.fake.markerWeight, 1);
     },
     "MarkerWeightOverride.edit"},
    {"BodyScalingGroupAdds",
     [](Rows& r) {
         return make<MotifBodyParamGroupItemShared, MotifBodyParamGroupItem>(r, &r.fake.bodyParamGroup);
     },
     "BodyParamGroup.add"},
    {"BodyScalingOnlyBecomesCurrent",
     [](Rows& r) {
         return make<MotifBodyParamItemShared, MotifBodyParamItem>(r, &r.fake.bodyParam,
                                                                   KhScaleDefData::BodyParams_t());
     },
     ""},
    {"SimpleAxisSetsTheAxis",
     [](Rows& r) {
         return make<MotifBodyParamAxisItemShared, MotifBodyParamAxisItem>(
             r, &r.fake.axis, 0, KtPoint(1, 0, 0), scaleMapping(1));
     },
     "BodyParamAxis.setAxis"},
    {"CombinationAxisAppendsATerm",
     [](Rows& r) {
         return make<MotifBodyParamAxisLinCombItemShared, MotifBodyParamAxisLinCombItem>(
             r, &r.fake.axisLinComb, 0, KtPoint(1, 0, 0), scaleMapping(-1));
     },
     "BodyParamAxisLinComb.appendTerm"},
    {"BodyScalingTermGoesToItsContext",
     [](Rows& r) {
         // One coefficient record class serves several contexts; the interface it is wired to
         // decides where the command goes, so the log must say BodyParamCoef.
         return make<MotifScaleCoefItemShared, MotifScaleCoefItem>(r, &r.fake.bodyParamCoef, aTerm());
     },
     "BodyParamCoef.editCoefficient"},
    {"PoseConstraintConstantGoesToItsContext",
     [](Rows& r) {
         return make<MotifScaleConstItemShared, MotifScaleConstItem>(r, &r.fake.posePosConstConst,
                                                                     SF(1));
     },
     "PosePosConstLinConst.editConstant"},
    {"VectorGroupAdds",
     [](Rows& r) {
         return make<MotifGlobalConstGroupItemShared, MotifGlobalConstGroupItem>(r, &r.fake.globalConstGroup);
     },
     "GlobalConstGroup.add"},
    {"VectorEdits",
     [](Rows& r) {
         return make<MotifGlobalConstItemShared, MotifGlobalConstItem>(
             r, &r.fake.globalConst, KhScaleDefData::GlobalConst_t());
     },
     "GlobalConst.edit"},
    {"PositionConstraintOnlyBecomesCurrent",
     [](Rows& r) {
         return make<MotifPosConstItemShared, MotifPosConstItem>(r, &r.fake.posConst,
                                                                 KhScaleDefData::PositionConst_t());
     },
     ""},
    {"BaseRotationEdits",
     [](Rows& r) {
         return make<MotifPosConstBaseRItemShared, MotifPosConstBaseRItem>(r, &r.fake.posConstBaseR,
                                                                           noAngles);
     },
     "PosConstBaseR.edit"},
    {"ConstraintWeightEdits",
     [](Rows& r) {
         // This constructor wants the record first, so make can't be used. The record's model
         // stays unset, and activation has to manage without it.
         auto record = std::make_shared<MotifPosConstWeightItemShared>();
         record->callbacks = &r.fake.posConstWeight;
         Made made;
         made.row.reset(new MotifPosConstWeightItem(record.get(), 1.0f));
         made.record = record;
         return made;
     },
     "PosConstWeight.edit"},
    {"ConstraintMappingEdits",
     [](Rows& r) {
         return make<MotifPosConstMapGroupItemShared, MotifPosConstMapGroupItem>(
             r, &r.fake.posConstMapGroup, KhScaleDefData::PositionConst_t());
     },
     "PosConstMapGroup.edit"},
    {"ConstraintTransformEdits",
     [](Rows& r) {
         return make<MotifPosConstTFItemShared, MotifPosConstTFItem>(r, &r.fake.posConstTF, 3,
                                                                     scaleMapping(1));
     },
     "PosConstTF.edit"},
    {"ConstraintCombinationAppendsThroughItsContext",
     [](Rows& r) {
         return make<MotifScaleLinCombItemShared, MotifScaleLinCombItem>(r, &r.fake.posConstLinComb,
                                                                         3, scaleMapping(-1));
     },
     "PosConstLinComb.appendLinCombTerm"},
    {"PosesGroupAdds",
     [](Rows& r) { return make<MotifPosesGroupItemShared, MotifPosesGroupItem>(r, &r.fake.posesGroup); },
     "PosesGroup.add"},
    {"PoseEdits",
     [](Rows& r) {
         return make<MotifPoseItemShared, MotifPoseItem>(r, &r.fake.pose, KhScaleDefData::Pose_t());
     },
     "Pose.edit"},
    {"PosePositionConstraintOnlyBecomesCurrent",
     [](Rows& r) {
         return make<MotifPosePosConstItemShared, MotifPosePosConstItem>(
             r, &r.fake.posePosConst, KhScaleDefData::PositionConst_t());
     },
     ""},
    {"PoseConstraintLocalEdits",
     [](Rows& r) {
         return make<MotifPosePosConstLocalItemShared, MotifPosePosConstLocalItem>(
             r, &r.fake.posePosConstLocal, KtPoint());
     },
     "PosePosConstLocal.edit"},
    {"PoseConstraintTransformEdits",
     [](Rows& r) {
         return make<MotifPosePosConstTFItemShared, MotifPosePosConstTFItem>(
             r, &r.fake.posePosConstTF, 0, scaleMapping(2));
     },
     "PosePosConstTF.edit"},
};

// Returns the logged names joined by spaces and sets *allWithRow to whether the commands carried
// the given row. An empty log yields an empty string and true, so a case that expects no call
// passes both checks.
std::string callsOf(const CallLog& log, const void* row, bool* allWithRow) {
    std::string out;
    *allWithRow = true;
    for (const RecordedCall& c : log.calls) {
        // Without the parentheses the name would belong to the second branch only; out would then
        // stay empty whatever was logged.
        out += (out.empty() ? "" : " ") + c.call;
        // The selection notice is exempt from the row check. The others are compared as untyped
        // addresses, which holds as long as a row and its MotifProbSpecItem base start at the same
        // address.
        if (c.call != "SV.selectionChanged" && c.arg != row)
            *allWithRow = false;
    }
    return out;
}

class Activation : public ::testing::TestWithParam<ActivationCase> {};

TEST_P(Activation, RunsTheDefaultCommandWithTheRow) {
    Rows rows;
    // rows is declared first and so destroyed last; the record in made points at its model and its
    // fake.
    Made made = GetParam().make(rows);
    made.row->activate();
    bool withRow = false;
    EXPECT_EQ(callsOf(rows.fake.log, made.row.get(), &withRow), GetParam().call);
    EXPECT_TRUE(withRow);
}

// Gives names such as Kinds/Activation.RunsTheDefaultCommandWithTheRow/MarkerEdits.
INSTANTIATE_TEST_SUITE_P(Kinds, Activation, ::testing::ValuesIn(activationCases),
                         [](const ::testing::TestParamInfo<ActivationCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ActivationWithout, AnInterfaceOrARecordDoesNothing) {
    Rows rows;
    // No record at all: there is nowhere to note a current row and no interface to ask, so both
    // calls must simply return.
    MotifTFItem orphan(rows.fixture.body(1), nullptr, nullptr);
    orphan.activate();
    orphan.select();
    // Here the record exists but its callbacks are null; the row still becomes current although no
    // command can be sent.
    MotifTFItemShared silent;
    MotifTFItem row(rows.fixture.body(1), nullptr, &silent);
    row.activate();
    EXPECT_EQ(silent.current, &row);
    MotifSVItemShared quiet;
    // Activating this kind normally makes two calls, the notice and the command, so both have to
    // check for the interface.
    MotifSVItem sv(1, &quiet);
    sv.activate();
    EXPECT_EQ(quiet.current, &sv);
    EXPECT_TRUE(rows.fake.log.empty());
}

TEST(PopupWithoutAMenu, RecordsTheRowAndShowsNothing) {
    Rows rows;
    MotifMarkerItemShared markers;
    markers.callbacks = &rows.fake.marker;
    // create was never run on this record, so it has no menu, and the event is null too.
    MotifMarkerItem row(rows.fixture.dbl, &markers);
    row.popup(nullptr);
    EXPECT_EQ(markers.current, &row);
    MotifBodyParamAxisItemShared axes;
    // Raising an axis row also refills its variable pane, which a record without a menu doesn't
    // have.
    MotifBodyParamAxisItem axis(0, KtPoint(1, 0, 0), scaleMapping(1), &axes);
    axis.popup(nullptr);
    EXPECT_EQ(axes.current, &axis);
    EXPECT_TRUE(rows.fake.log.empty());
}

TEST(ActivationCurrentRow, ActivatingAnotherRowReplacesTheCurrentRow) {
    Rows rows;
    MotifScaleVarItemShared record;
    record.callbacks = &rows.fake.scaleVar;
    // Both rows share one record, which has room for a single current row.
    MotifScaleVarItem first(1, &record), second(2, &record);
    first.activate();
    second.activate();
    EXPECT_EQ(record.current, &second);
    ASSERT_EQ(rows.fake.log.calls.size(), 2u);
    EXPECT_EQ(rows.fake.log.calls[1].arg, &second);
    EXPECT_EQ(second.index(), 2);
    // A rebuild clears it; a command then does nothing.
    record.clearCurrent();
    // run takes the command as a member pointer and sends it for the current row, so no menu is
    // needed to try it.
    record.run(&MotifScaleVarItemMenuCallbacks::remove);
    EXPECT_EQ(rows.fake.log.calls.size(), 2u);
}

// ---- Selection ----

struct SelectionCase {
    const char* name;
    bool autoSelect;
    int kind; // 0 body, 1 marker, 2 marker-weight override
    const char* call;
};

// Failures name the case, not its bytes.
void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

class Selection : public ::testing::TestWithParam<SelectionCase> {
protected:
    // The option sits in one process-wide object. Without this reset a case that turns it off
    // would change the tests that run after it.
    void TearDown() override { AppOptions::instance().autoSelectSceneBody = true; }
};

TEST_P(Selection, FollowsTheSceneAutoSelectOption) {
    const SelectionCase& c = GetParam();
    AppOptions::instance().autoSelectSceneBody = c.autoSelect;
    Rows rows;
    // The three records are declared before row, which holds a pointer to one of them and so must
    // be destroyed first.
    MotifBodyItemShared bodies;
    bodies.callbacks = &rows.fake.body;
    MotifMarkerItemShared markers;
    markers.callbacks = &rows.fake.marker;
    MotifMarkerWeightOverrideItemShared weights;
    weights.callbacks = &rows.fake.markerWeight;
    std::unique_ptr<MotifProbSpecItem> row;
    // 0 and 1 are tested for; any other kind builds the weight-override row.
    if (c.kind == 0)
        row.reset(new MotifBodyItem(rows.fixture.body(1), &bodies));
    else if (c.kind == 1)
        row.reset(new MotifMarkerItemGroup(rows.fixture.real, &markers));
    else
        row.reset(new MotifMarkerWeightOverrideItem(1, &weights));
    row->select();
    bool withRow = false;
    EXPECT_EQ(callsOf(rows.fake.log, row.get(), &withRow), c.call);
    EXPECT_TRUE(withRow);
    // The row is current whatever the option says.
    const void* current = c.kind == 0   ? static_cast<const void*>(bodies.current)
                          : c.kind == 1 ? static_cast<const void*>(markers.current)
                                        : static_cast<const void*>(weights.current);
    EXPECT_EQ(current, row.get());
}

// Body and marker come in pairs, option on and off. The weight override needs only the off case,
// since it must make its call even then.
const SelectionCase selectionCases[] = {
    {"BodyWithAutoSelect", true, 0, "Body.select"},
    {"BodyWithoutAutoSelect", false, 0, ""},
    {"MarkerWithAutoSelect", true, 1, "Marker.selectMarker"},
    {"MarkerWithoutAutoSelect", false, 1, ""},
    {"WeightOverrideAlways", false, 2, "MarkerWeightOverride.selectMarker"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Selection, ::testing::ValuesIn(selectionCases),
                         [](const ::testing::TestParamInfo<SelectionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SelectionOfOtherKinds, IsIgnored) {
    Rows rows;
    MotifTFItemShared record;
    record.callbacks = &rows.fake.tf;
    MotifTFItem row(rows.fixture.body(1), nullptr, &record);
    // Selecting a transform row doesn't even make it current, unlike the three kinds in the table.
    row.select();
    EXPECT_EQ(record.current, nullptr);
    MotifSVItemShared svRecord;
    svRecord.callbacks = &rows.fake.sv;
    MotifSVItem sv(2, &svRecord);
    // For this kind a change of the current row is itself a call, which is why activation logs the
    // notice ahead of editLimits.
    svRecord.setCurrent(&sv);
    EXPECT_EQ(svRecord.current, &sv);
    ASSERT_EQ(rows.fake.log.calls.size(), 1u);
    EXPECT_EQ(rows.fake.log.last().call, "SV.selectionChanged");
}

} // namespace
