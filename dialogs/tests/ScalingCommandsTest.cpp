// Tests of the "Scaling" tab's commands on scaling variables, limit and weight overrides and
// poses: each command's dialog, its checks and messages, the change in the scale definition,
// the rows rebuilt with the Scaling list's selection, targets captured when the dialog opened,
// and the scaling axes that follow the selection.
#include "EditorTestSupport.h"

#include "DialogTestSupport.h"

#include <Xm/List.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <sstream>

#include "dialogs/EditorSysVarCommands.h"
#include "dialogs/ScalingCommandSupport.h"
#include "dialogs/testsupport/RowSearch.h"
#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifConstraintItems.h"
#include "editor/motif/MotifPoseItems.h"
#include "editor/motif/MotifScalingItems.h"
#include "editor/motif/MotifSysVarItems.h"
#include "scene/KagModel.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

using namespace editortestsupport;

namespace {

// Limits and combination constants are held in this wrapper; its value member is the plain float,
// which the tests compare with FLT_MAX.
typedef KhScaleDefData::ScaleFloat ScaleFloat;

// Keeps the last scaling axes the editor sent.
struct AxesCallback : RecordingCallback {
    // Null after a call means that the display of axes was removed.
    KtNullable<ScalingAxes> lastAxes;
    // Counts the calls as well, because a repeated call with the same axes would leave lastAxes
    // looking unchanged.
    int axesCalls = 0;
    void showScalingAxes(const KtNullable<ScalingAxes>& axes) override {
        lastAxes = axes;
        ++axesCalls;
    }
};

// The list of a list dialog.
Widget firstList(Widget dialog) {
    // The leading asterisk is a loose binding: the list is found at any depth below the dialog.
    // The result is null when there is none.
    return XtNameToWidget(dialog, "*scrolledList");
}

// The texts of a list dialog's rows.
std::vector<std::string> listTexts(Widget dialog) {
    std::vector<std::string> texts;
    Widget list = firstList(dialog);
    XmStringTable items = nullptr;
    int n = 0;
    // XmNitems hands out the list's own table rather than a copy, so it is neither freed here nor
    // kept; the texts are copied out at once.
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &n, nullptr);
    for (int i = 0; i < n; ++i)
        texts.push_back(KwXmStringText(items[i]).charsOrEmpty());
    return texts;
}

// Every test gets a new harness with the typical fixture loaded and the Scaling tab in front.
// Changes to the scale definition rebuild the rows, so tests look a row up again after a change
// rather than keep its pointer.
class ScalingTab : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        harness.reset(new editorharness::EditorHarness(900, 600));
        // Set before the problem is loaded, so that calls made during loading already reach the
        // recorder.
        editor().setCallback(&callback);
        std::string why;
        ASSERT_TRUE(harness->load(writeProblem(dir, editortest::FixtureSize::Typical), &why))
            << why;
        ASSERT_TRUE(harness->clickTab("Scaling"));
        ASSERT_EQ(editor().visibleTab(), MotifTextInfoWidget::kScaling);
    }
    void TearDown() override {
        kwtest::unmanageDialogs(kwtest::topLevel());
        // Members are destroyed in reverse order, callback before harness. Resetting here ends the
        // editor while the callback it points to still exists.
        harness.reset();
    }

    MotifTextInfoWidget& editor() { return harness->editor(); }
    ProbSpecModel& model() { return harness->model(); }
    KhScaleDefData& scaleDef() { return model().scaleDef(); }
    MotifScalingGroupList& list() { return editor().scalingList(); }

    // The first row of the kind that passes the test, depth first in display order.
    template <class Row> Row* row(std::function<bool(Row*)> test = nullptr) {
        // Gives null when no row matches. Without a test, the first row of the kind is taken.
        return editorharness::findRow<Row>(&list().root(), test);
    }
    // Where two poses share a name this finds the first one; tests with such poses go through the
    // group's children by position instead.
    MotifPoseItem* poseRow(const char* name) {
        return row<MotifPoseItem>([name](MotifPoseItem* r) { return r->pose().name == name; });
    }
    MotifScaleVarItem* scaleVarRow(int id) {
        return row<MotifScaleVarItem>([id](MotifScaleVarItem* r) { return r->index() == id; });
    }
    // Null stands both for no selection and for a selected row of another kind.
    template <class Row> Row* selected() { return dynamic_cast<Row*>(list().selectedItem()); }
    void select(KwHListItem* item) {
        // A fatal assertion in a helper ends the helper, not the test that called it, so the code
        // after a failed select() still runs.
        ASSERT_NE(item, nullptr);
        list().tree().selectItem(item, true);
        kwtest::waitIdle();
    }

    // The shown dialog of the name; the test fails when none shows.
    Widget shown(const char* name) {
        // Dialogs come up through the event loop, so pending events are handled before the search.
        kwtest::waitIdle();
        Widget w = kwtest::findShown(name);
        // An ASSERT cannot be used in a function that returns a value. The failure is recorded and
        // null returned, and most callers then stop with an ASSERT of their own.
        EXPECT_NE(w, nullptr) << name << " is not shown";
        return w;
    }
    void type(Widget dialog, const char* field, const char* text) {
        Widget w = kwtest::find(dialog, field);
        ASSERT_NE(w, nullptr) << field;
        // Replaces the whole content of the field directly, without key events, so no focus is
        // needed.
        KwTextFieldSetString(w, text);
    }
    // Presses the dialog's OK button under a deadline, answering the error boxes and message
    // dialogs that show meanwhile; their texts, joined.
    std::string pressOk(Widget dialog) {
        // Set up before the press, since a box may come up while the button's callback is still
        // running.
        dialogtest::BoxAnswerer boxes;
        kwtest::ModalDeadline deadline;
        Widget ok = kwtest::find(dialog, "OKBtn");
        EXPECT_NE(ok, nullptr);
        // A missing button has already been reported; skipping the call avoids passing null to Xt.
        if (ok)
            XtCallCallbacks(ok, XmNactivateCallback, nullptr);
        // Events keep running for a while, so that boxes shown after the callback returned are
        // answered and their texts collected too.
        kwtest::runFor(150);
        return boxes.joined();
    }
    // Presses a button under a deadline, answering the boxes it raises; their texts.
    std::string pressButton(Widget button) {
        // Works like pressOk() but takes the button itself, for example Apply. The caller has to
        // make sure it is not null.
        dialogtest::BoxAnswerer boxes;
        kwtest::ModalDeadline deadline;
        XtCallCallbacks(button, XmNactivateCallback, nullptr);
        kwtest::runFor(150);
        return boxes.joined();
    }
    // Selects rows of a list dialog by position (from 1).
    void pick(Widget dialog, const std::vector<int>& positions) {
        Widget list = firstList(dialog);
        ASSERT_NE(list, nullptr);
        // The resource is an unsigned char and XtVaGetValues writes through the pointer by the
        // resource's size, so the variable has to have just this type.
        unsigned char policy = 0;
        XtVaGetValues(list, XmNselectionPolicy, &policy, nullptr);
        EXPECT_EQ(policy, XmEXTENDED_SELECT) << "several rows can be chosen";
        // Multiple selection only while the test picks, so that each pick adds to the others.
        XmListDeselectAllItems(list);
        XtVaSetValues(list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
        // Positions must not repeat: under XmMULTIPLE_SELECT a second XmListSelectPos on the same
        // row takes the selection off again. False keeps the list's selection callbacks from being
        // called.
        for (int p : positions)
            XmListSelectPos(list, p, False);
        XtVaSetValues(list, XmNselectionPolicy, policy, nullptr);
    }
    // Runs the command, answering its one question with the button ("OK" is "Yes").
    void answering(const char* button, std::function<void()> command) {
        // The deadline lies outside the inner block, so it covers both the command and the wait
        // for idle after it.
        kwtest::ModalDeadline deadline;
        {
            // The watch has to exist before the command starts, because the command raises the
            // question itself. The lambda gets the box that showed and clicks the named button in
            // it.
            kwtest::ShownWatch watch("questionMessageBox", [button](Widget box) {
                kwtest::click(kwtest::find(box, button));
            });
            command();
        }
        // After the watch: while it polls, the event loop is never idle.
        kwtest::waitIdle();
    }
    // Runs the command and answers the error box it shows; its text.
    std::string errorBoxOf(std::function<void()> command) {
        // For commands that refuse at once with an error box. A command that asks a yes-or-no
        // question goes through answering() instead.
        dialogtest::BoxAnswerer boxes;
        kwtest::ModalDeadline deadline;
        command();
        kwtest::runFor(150);
        return boxes.joined();
    }
    // The variables in use without any global override.
    std::vector<int> freeSysVars() {
        std::vector<int> ids;
        // Numbers start at 1 and elementCount() is the exclusive end. Numbers not in use are
        // skipped by isSysVarValid(), so the result is ascending but may have gaps.
        for (int id = 1; id < model().sysVars.elementCount(); ++id)
            if (model().isSysVarValid(id) && !model().hasLimitOverride(id) &&
                !model().hasGuideOverride(id))
                ids.push_back(id);
        return ids;
    }
    // Tests compare this before and after a command to see whether the Scaling rows were rebuilt.
    int rebuilds() { return editor().rebuildCount(MotifTextInfoWidget::kScaling); }

    // Declared first and so destroyed last: the directory with the problem's files outlives the
    // harness that loaded them.
    testsupport::ScratchDir dir;
    std::unique_ptr<editorharness::EditorHarness> harness;
    AxesCallback callback;
};

// ---- Scaling variables ----

struct NameCase {
    // Becomes the last part of the test's name, so it has to be unique and free of blanks and
    // punctuation.
    const char* label;
    bool edit;         // edit variable 1 instead of adding one
    const char* typed; // the name typed
    // False means that a box names the clash, the dialog stays up and the number of variables does
    // not change.
    bool accepted;
};

// The fixture has a variable "Width". Adding compares names exactly, so "Width" is refused and
// "width" is taken; editing variable 1 to "Width" is taken because Edit does not compare.
const NameCase kNameCases[] = {
    {"AddNewName", false, "Reach", true},
    {"AddExistingNameRefused", false, "Width", false},
    {"AddNameDifferingInCaseOnly", false, "width", true},
    {"EditToAnotherVariablesName", true, "Width", true},
};

// ScalingTab already derives from testing::Test, so WithParamInterface is added here rather than
// TestWithParam, which would bring in a second Test base.
class ScalingVariableNames : public ScalingTab, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ScalingVariableNames, AddRefusesAnExactDuplicateEditDoesNotCheck) {
    const NameCase& c = GetParam();
    // Taken before the command, as the checks below are relative to it.
    const int count = model().scaleVarCount();
    if (c.edit)
        editor().edit(scaleVarRow(1));
    else
        editor().add(row<MotifScaleVarGroupItem>());
    Widget dialog = shown("editScaleVarDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(kwtest::labelText(kwtest::find(dialog, "nameLabel")), "Name:");
    type(dialog, "nameText", c.typed);
    const std::string boxes = pressOk(dialog);
    if (!c.accepted) {
        EXPECT_EQ(boxes, "An existing scaling variable already has this name.");
        EXPECT_TRUE(XtIsManaged(dialog)) << "the dialog stays open with its input";
        EXPECT_EQ(model().scaleVarCount(), count);
        return;
    }
    EXPECT_EQ(boxes, "");
    EXPECT_FALSE(XtIsManaged(dialog));
    // A new variable goes to the end: with 3 variables it becomes number 4. An edited one keeps
    // number 1.
    const int id = c.edit ? 1 : count + 1;
    ASSERT_EQ(model().scaleVarCount(), c.edit ? count : count + 1);
    EXPECT_EQ(std::string(model().scaleVarName(id).charsOrEmpty()), c.typed);
    ASSERT_NE(scaleVarRow(id), nullptr) << "the rows are rebuilt";
    if (!c.edit) {
        // Having no bound is stored as the extreme float values, not as a flag.
        EXPECT_EQ(model().scaleVar(id).lower.value, -FLT_MAX) << "a new variable is unbounded";
        EXPECT_EQ(model().scaleVar(id).upper.value, FLT_MAX);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScalingVariableNames, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             // The label replaces the running index that GoogleTest would
                             // otherwise put into the name.
                             return std::string(info.param.label);
                         });

// Four variables A to D; a body-scaling axis on D, a combination term on C in another axis.
class ScalingVariableRemoval : public ScalingTab {
protected:
    void SetUp() override {
        ScalingTab::SetUp();
        // An ASSERT in the base SetUp() returns from that function alone, and a skip does the
        // same. Without this check the code below would run without a loaded problem.
        if (HasFatalFailure() || IsSkipped())
            return;
        KhScaleDefData& s = scaleDef();
        // The four new variables replace those of the fixture. Mappings refer to variables by
        // number, so the old references would now point at A to D and count as uses; they are
        // cleared next.
        s.scalingVars.resize(0);
        for (const char* name : {"A", "B", "C", "D"}) {
            KhScaleDefData::ScaleVar v;
            v.name = KtStr(name);
            s.scalingVars.append(v);
        }
        // A default-made mapping refers to no variable and is copied over each existing one.
        KhScaleDefData::Mapping none;
        for (int i = 0; i < s.bodyScalings.count(); ++i)
            for (KhScaleDefData::Mapping& m : s.bodyScalings[i].scalings)
                m = none;
        // Position constraints occur both in the scale definition and in each pose, and their
        // mappings refer to variables as well, so both places are cleared with this.
        auto clear = [&none](KtDArray<KhScaleDefData::PositionConst_t>& constraints) {
            for (int i = 0; i < constraints.count(); ++i)
                for (int k = 0; k < constraints[i].mappings.count(); ++k)
                    constraints[i].mappings[k] = none;
        };
        clear(s.positionConstraints);
        for (int p = 0; p < s.poses.count(); ++p)
            clear(s.poses[p]->positionConstraints);
        ASSERT_GE(s.bodyScalings.count(), 2);
        // A positive code is a variable's number: 4 is D.
        s.bodyScalings[0].scalings[1].code = 4;
        KhScaleDefData::Mapping combination;
        // Code -2 makes the mapping a combination: the constant 1.0 plus 0.5 times variable 3,
        // which is C.
        combination.code = -2;
        combination.constant = ScaleFloat(1.0f);
        combination.appendTerm(3, ScaleFloat(0.5f));
        s.bodyScalings[1].scalings[2] = combination;
        // The definition was changed directly, past the editor's commands, so the rows have to be
        // rebuilt to match it.
        editor().markAllListsDirty();
    }
    // The names joined in number order. With names of one letter, a single string such as "ACD"
    // shows both which variables are left and their numbers.
    std::string names() {
        std::string out;
        for (int id = 1; id <= model().scaleVarCount(); ++id)
            out += model().scaleVarName(id).charsOrEmpty();
        return out;
    }
};

TEST_F(ScalingVariableRemoval, RenumbersEveryLaterReference) {
    // Removing B (2) moves C from 3 to 2 and D from 4 to 3. The axis and the combination term have
    // to change their numbers along with them.
    answering("OK", [&] { editor().remove(scaleVarRow(2)); });
    EXPECT_EQ(names(), "ACD");
    EXPECT_EQ(scaleDef().bodyScalings[0].scalings[1].code, 3) << "the axis on D follows it";
    // A new cursor stands on the first term, the one on C. Its data is untyped and has to be cast
    // to the term type.
    KtDLListReadCursor term(scaleDef().bodyScalings[1].scalings[2].terms);
    EXPECT_EQ(static_cast<const KhScaleDefData::Mapping::Term*>(term.data())->sysVar, 2)
        << "the term on C follows it";
    // Three variables are left, so a row with number 4 would be a leftover from before the
    // removal.
    EXPECT_EQ(row<MotifScaleVarItem>([](MotifScaleVarItem* r) { return r->index() == 4; }),
              nullptr);
}

TEST_F(ScalingVariableRemoval, NoLeavesEverythingAndRebuildsNothing) {
    const int before = rebuilds();
    // "Cancel" is the question's No button. The rebuild count shows that declining does not even
    // refresh the rows.
    answering("Cancel", [&] { editor().remove(scaleVarRow(2)); });
    EXPECT_EQ(names(), "ABCD");
    EXPECT_EQ(rebuilds(), before);
}

// Each case puts one reference to B in a different place, so a failing case tells which place the
// search for uses leaves out.
struct UseCase {
    const char* label;
    std::function<void(KhScaleDefData&)> use; // makes variable 2 ("B") used
};

// Builds on the cleared definition, where B has no reference; the one added by the case is
// therefore the sole reason for refusing.
class UsedScalingVariable : public ScalingVariableRemoval,
                            public ::testing::WithParamInterface<UseCase> {};

TEST_P(UsedScalingVariable, IsRefusedWithItsName) {
    GetParam().use(scaleDef());
    editor().markAllListsDirty();
    // The refusal comes as an error box and not as the yes-or-no question, hence errorBoxOf() and
    // not answering().
    const std::string text = errorBoxOf([&] { editor().remove(scaleVarRow(2)); });
    EXPECT_EQ(text, "Scaling var \"B\" is being used and cannot be removed.");
    EXPECT_EQ(names(), "ABCD");
}

const UseCase kUseCases[] = {
    {"BodyScalingAxis", [](KhScaleDefData& s) { s.bodyScalings[2].scalings[0].code = 2; }},
    {"CombinationTerm",
     [](KhScaleDefData& s) { s.bodyScalings[1].scalings[2].appendTerm(2, ScaleFloat(1.0f)); }},
    {"OnlyAPosePositionConstraint",
     [](KhScaleDefData& s) {
         // Takes the first pose that has a position constraint. The mappings outside the poses
         // stay free of B, so the variable is found only if the poses are searched too.
         for (int p = 0; p < s.poses.count(); ++p)
             if (s.poses[p]->positionConstraints.count() > 0) {
                 s.poses[p]->positionConstraints[0].mappings[0].code = 2;
                 return;
             }
         // FAIL returns from this lambda alone; the test goes on but is already marked as failed.
         FAIL() << "no pose has a position constraint";
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, UsedScalingVariable, ::testing::ValuesIn(kUseCases),
                         [](const ::testing::TestParamInfo<UseCase>& info) {
                             return std::string(info.param.label);
                         });

// The edit goes to the variable captured when the dialog opened, not to the row selected at
// OK; a variable removed meanwhile takes nothing.
TEST_F(ScalingTab, EditScalingVariableActsOnTheVariableItOpenedFor) {
    const int count = model().scaleVarCount();
    ASSERT_GE(count, 3);
    const KtStr third = model().scaleVarName(3);
    editor().edit(scaleVarRow(2));
    Widget dialog = shown("editScaleVarDialog");
    // Moves the selection to variable 3 while the dialog is open for variable 2. An OK that went
    // by the selection would rename the wrong one.
    select(scaleVarRow(3));
    type(dialog, "nameText", "Renamed");
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_EQ(std::string(model().scaleVarName(2).charsOrEmpty()), "Renamed");
    EXPECT_EQ(model().scaleVarName(3), third);

    // The last variable is opened so that cutting the array by one removes exactly this one and
    // leaves the other numbers as they are.
    editor().edit(scaleVarRow(count));
    dialog = shown("editScaleVarDialog");
    scaleDef().scalingVars.resize(count - 1);
    editor().markAllListsDirty();
    type(dialog, "nameText", "Gone");
    // The captured number now lies beyond the end of the array. OK closes without a message and
    // stores the name nowhere.
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_EQ(model().scaleVarCount(), count - 1);
    for (int id = 1; id < count; ++id)
        EXPECT_NE(std::string(model().scaleVarName(id).charsOrEmpty()), "Gone");
}

// ---- Limit overrides ----

TEST_F(ScalingTab, AddLimitOverrideListsVariablesWithoutOneAndStartsThemAtZero) {
    const std::vector<int> free = freeSysVars();
    // At least three free variables are asked for, so that the fixture is known to offer a real
    // choice.
    ASSERT_GE(free.size(), 3u);
    // A variable with only a guide override is listed and keeps its guide.
    const int guided = free[0];
    KhScaleDefData::SysVarGuideOverride guide;
    guide.sysVarId = guided;
    guide.value = 0.25f;
    guide.weight = 3.0f;
    // The scope names whose override is meant: globalScope for the one outside the poses, or a
    // pose's position for an override inside that pose.
    model().setGuideOverrideEnabled(guided, true, ProbSpecModel::globalScope);
    model().setGuideOverride(guide, ProbSpecModel::globalScope);
    editor().markAllListsDirty();

    editor().add(row<MotifSVLimitOverrideGroupItem>());
    Widget dialog = shown("addSVLimitOverrideDialog");
    ASSERT_NE(dialog, nullptr);
    const std::vector<std::string> texts = listTexts(dialog);
    char line[200];
    // This is the row format of the list: the number right-aligned in three columns, then the
    // description in quotes, so variable 7 starts with two blanks.
    snprintf(line, sizeof line, "%3d \"%s\"", guided,
             model().sysVarDescription(guided).charsOrEmpty());
    const auto at = std::find(texts.begin(), texts.end(), std::string(line));
    ASSERT_NE(at, texts.end()) << line;
    for (int id = 1; id < model().sysVars.elementCount(); ++id)
        if (model().hasLimitOverride(id)) {
            // The prefix runs up to the opening quote, so it matches a whole number: the one for
            // 12 does not match the row of 120.
            snprintf(line, sizeof line, "%3d \"", id);
            for (const std::string& t : texts)
                EXPECT_NE(t.compare(0, strlen(line), line), 0) << t;
        }

    // Nothing is chosen yet, so OK asks for a choice and the dialog stays open.
    EXPECT_EQ(pressOk(dialog), "Select a System Variable.");
    EXPECT_TRUE(XtIsManaged(dialog));

    // The vector counts from 0 and Motif list positions from 1: the third text, at index 2, is
    // position 3.
    const int position = int(at - texts.begin()) + 1;
    pick(dialog, {position});
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_FALSE(XtIsManaged(dialog));
    const KhScaleDefData::LimitOverride_t* added = model().findLimitOverride(guided);
    ASSERT_NE(added, nullptr);
    // A new override starts at 0 and 0, not at the unbounded values that stand for having no
    // override.
    EXPECT_EQ(added->lower, ScaleFloat(0.0f));
    EXPECT_EQ(added->upper, ScaleFloat(0.0f));
    ASSERT_NE(model().findGuideOverride(guided, ProbSpecModel::globalScope), nullptr);
    // The weight of 3 set above shows that adding a limit override did not reset the guide
    // override of the same variable.
    EXPECT_EQ(model().findGuideOverride(guided, ProbSpecModel::globalScope)->weight, 3.0f);
    MotifSVLimitOverrideItem* now = selected<MotifSVLimitOverrideItem>();
    ASSERT_NE(now, nullptr) << "one new override: its row is selected";
    EXPECT_EQ(now->id(), guided);
}

TEST_F(ScalingTab, AddingSeveralLimitOverridesExpandsTheGroup) {
    // With nothing selected beforehand, the null selection expected below shows that the command
    // did not select any of the new rows.
    list().tree().deselectAll(false);
    editor().add(row<MotifSVLimitOverrideGroupItem>());
    Widget dialog = shown("addSVLimitOverrideDialog");
    ASSERT_NE(dialog, nullptr);
    const int before = int(scaleDef().limitOverrides.count());
    // The first three rows offered, whichever variables they are. Three new overrides have no
    // single row to select, so the group is opened instead.
    pick(dialog, {1, 2, 3});
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_EQ(scaleDef().limitOverrides.count(), before + 3);
    EXPECT_EQ(list().selectedItem(), nullptr);
    MotifSVLimitOverrideGroupItem* group = row<MotifSVLimitOverrideGroupItem>();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isExpanded());
}

TEST_F(ScalingTab, RemovingALimitOverrideRowRemovesTheGuideOverrideToo) {
    const std::vector<int> free = freeSysVars();
    ASSERT_FALSE(free.empty());
    const int id = free[0];
    // Gives the variable a guide override and no limit override. One row stands for both kinds, so
    // the row exists although there is no limit.
    model().setGuideOverrideEnabled(id, true, ProbSpecModel::globalScope);
    editor().markAllListsDirty();
    MotifSVLimitOverrideItem* guideOnly =
        row<MotifSVLimitOverrideItem>([id](MotifSVLimitOverrideItem* r) { return r->id() == id; });
    ASSERT_NE(guideOnly, nullptr) << "a guide override alone has a row";
    // Called directly rather than through answering(): this command removes the row's overrides
    // without asking.
    editor().remove(guideOnly);
    EXPECT_FALSE(model().hasGuideOverride(id));
    EXPECT_FALSE(model().hasLimitOverride(id));
    EXPECT_EQ(row<MotifSVLimitOverrideItem>([id](MotifSVLimitOverrideItem* r) { return r->id() == id; }),
              nullptr);
}

TEST_F(ScalingTab, EditLimitOverrideShowsUnboundedLimitsOnlyWithoutAnOverride) {
    const std::vector<int> free = freeSysVars();
    ASSERT_FALSE(free.empty());
    const int id = free[0];
    model().setGuideOverrideEnabled(id, true, ProbSpecModel::globalScope);
    editor().markAllListsDirty();
    // Forgets what was recorded so far, so that the front entry below is the first call the edit
    // command makes.
    callback.calls.clear();
    editor().edit(
        row<MotifSVLimitOverrideItem>([id](MotifSVLimitOverrideItem* r) { return r->id() == id; }));
    MotifEditScaleLimitsDialog& window = editor().scaleLimitsWindow();
    ASSERT_TRUE(window.isShown());
    EXPECT_EQ(callback.calls.front(), "resetMotion " + std::to_string(model().sysVars.highestId()));
    EXPECT_EQ(window.limits().sysVarId, id);
    // Without a limit override the window shows the full float range, and its two flags tell which
    // kinds of override exist.
    EXPECT_EQ(window.limits().lower.value, -FLT_MAX);
    EXPECT_EQ(window.limits().upper.value, FLT_MAX);
    EXPECT_FALSE(window.isLimitsOverride());
    EXPECT_TRUE(window.isGuideOverride());

    // Enabling creates the override at 0 and 0. The row is then looked up anew and edited again,
    // which reloads the window that is already shown.
    model().setLimitOverrideEnabled(id, true);
    editor().markAllListsDirty();
    editor().edit(
        row<MotifSVLimitOverrideItem>([id](MotifSVLimitOverrideItem* r) { return r->id() == id; }));
    EXPECT_EQ(window.limits().lower, ScaleFloat(0.0f)) << "a new override starts at 0";
    EXPECT_EQ(window.limits().upper, ScaleFloat(0.0f));
    EXPECT_TRUE(window.isLimitsOverride());

    // While it is shown the window follows the Scaling list's selection.
    select(row<MotifScaleVarItem>());
    // A scaling variable's row has no system variable, so the window goes to -1 instead of keeping
    // the last one.
    EXPECT_EQ(window.limits().sysVarId, -1);
}

// ---- Weights ----

// Each row shows "Real <id>" in exactly 12 columns (cut or padded) and then the body's name in
// full; a global marker shows the 12 columns alone.
TEST_F(ScalingTab, AddWeightOverrideListsRealMarkersWithoutOneAndUsesTheDefaultAtOk) {
    // Built in the order of the model's markers with the same condition as the dialog, so that row
    // i of the list belongs to offered[i].
    std::vector<TempMarker*> offered;
    bool otherKinds = false;
    for (KtDLListReadCursor c(model().markers()); !c.atEnd(); c.next()) {
        // The cursor points at the list's slot, which itself holds a pointer, hence the cast to a
        // pointer to pointer and the extra dereference.
        TempMarker* m = *static_cast<TempMarker* const*>(c.data());
        if (m->typeCode() != kRealMarker)
            otherKinds = true;
        else if (!model().hasRealWeightOverride(m->scaleId()))
            offered.push_back(m);
    }
    ASSERT_TRUE(otherKinds) << "the fixture has markers of the other kinds, which are not listed";
    // Four rows are compared in full and the loop below takes the rest from index 4, so at least
    // five are needed for it to check anything.
    ASSERT_GE(offered.size(), 5u);
    // The fixture's first real markers: three on the pelvis, then the spine's.
    ASSERT_EQ(offered[0]->body, offered[2]->body);
    ASSERT_NE(offered[0]->body, nullptr);
    // Markers 0 and 2 share this body, so the long name appears in rows 1 and 3 of the list.
    offered[0]->body->setName(KtStr("PelvisWithALongName"));
    SetMarkerFirstFieldId(*offered[0], 1234567); // "Real <1234567>" is cut to 12
    offered[1]->body = nullptr;                  // a global marker
    const int firstIds[] = {MarkerFirstFieldIdOf(*offered[2]), MarkerFirstFieldIdOf(*offered[3])};
    // The ids 3 and 4 are written into the expected texts below, so they are confirmed first.
    ASSERT_EQ(firstIds[0], 3);
    ASSERT_EQ(firstIds[1], 4);

    editor().add(row<MotifMarkerWeightOverrideGroupItem>());
    Widget dialog = shown("markerDialog");
    ASSERT_NE(dialog, nullptr);
    std::vector<std::string> texts = listTexts(dialog);
    // Equal sizes also show that no marker of another kind, and none that already has an override,
    // got into the list.
    ASSERT_EQ(texts.size(), offered.size());
    // The rest are the offered markers in list order, each with its body's name from column 13.
    for (size_t i = 4; i < texts.size(); ++i) {
        // The shown id is the marker's first field id, while overrides are stored under its scale
        // id; the two are kept apart here.
        const std::string id = "Real <" + std::to_string(MarkerFirstFieldIdOf(*offered[i])) + ">";
        EXPECT_EQ(texts[i].compare(0, id.size(), id), 0) << texts[i];
        EXPECT_EQ(texts[i].substr(12), offered[i]->body->name().charsOrEmpty()) << texts[i];
    }
    // The remaining rows have been checked, so the vector is cut to the four with special content.
    // "Real <1234567>" has 14 characters and loses its last two, while "Real <2>" has 8 and gets
    // four blanks.
    texts.resize(4);
    EXPECT_EQ(texts, (std::vector<std::string>{"Real <123456PelvisWithALongName",
                                               "Real <2>    ",
                                               "Real <3>    PelvisWithALongName",
                                               "Real <4>    Spine"}));
    // The weight overrides are looked up by these scale ids, in the order of the list's rows.
    std::vector<int> ids;
    for (TempMarker* m : offered)
        ids.push_back(m->scaleId());

    EXPECT_EQ(pressOk(dialog), "Select a marker to add.");
    EXPECT_TRUE(XtIsManaged(dialog));

    pick(dialog, {1, 2});
    // The new default of 4.5 has to be the weight that both overrides get, which shows that it is
    // read at OK and not when the dialog opens.
    model().setDefaultRealWeight(4.5f); // after the list was filled
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_EQ(model().realWeightOverride(ids[0]), KtNullable<float>(4.5f));
    EXPECT_EQ(model().realWeightOverride(ids[1]), KtNullable<float>(4.5f));
}

struct WeightCase {
    const char* label;
    bool defaultWeight; // the group's "Edit Default Weight..." instead of the row's "Edit..."
    const char* typed;
    const char* box;    // the refusal, or "" when taken
    // The value expected afterwards. For a refused entry it is the one from before: 0.5 for the
    // override, 1 for the default weight.
    float stored;
};

// Zero is taken as the lowest weight and anything below it is refused. The "*" asks for some
// message without fixing its text.
const WeightCase kWeightCases[] = {
    {"OverrideTaken", false, "2.5", "", 2.5f},
    {"OverrideZeroTaken", false, "0", "", 0.0f},
    {"OverrideNegativeRefused", false, "-1", "The minimum valid value for Value is 0.", 0.5f},
    {"OverrideNotANumberRefused", false, "nan", "*", 0.5f},
    {"DefaultTaken", true, "3", "", 3.0f},
    {"DefaultNegativeRefused", true, "-0.5", "The minimum valid value for Value is 0.", 1.0f},
};

class WeightEdits : public ScalingTab, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(WeightEdits, NumberDialogRefusesNegativeWeights) {
    const WeightCase& c = GetParam();
    // The fixture's one override: marker 5 at 0.5; the default weight is 1.
    ASSERT_EQ(model().realWeightOverride(5), KtNullable<float>(0.5f));
    // Both starting values are checked first, since the refused cases expect to find them
    // unchanged.
    ASSERT_EQ(model().defaultRealWeight(), 1.0f);
    if (c.defaultWeight)
        editor().editDefaultWeight(row<MotifMarkerWeightOverrideGroupItem>());
    else
        editor().edit(row<MotifMarkerWeightOverrideItem>(
            [](MotifMarkerWeightOverrideItem* r) { return r->scaleId() == 5; }));
    Widget dialog = shown("floatDialog");
    ASSERT_NE(dialog, nullptr);
    type(dialog, "valueText", c.typed);
    const std::string boxes = pressOk(dialog);
    // For "*" it is enough that a message came up; the other cases compare the whole text.
    if (std::string(c.box) == "*") {
        EXPECT_NE(boxes, "");
    } else {
        EXPECT_EQ(boxes, c.box);
    }
    // The dialog stays up exactly when a message is expected, and "*" counts as one because it is
    // not empty.
    EXPECT_EQ(XtIsManaged(dialog), *c.box != 0);
    // The fixture's override for marker 5 exists in each override case, so its value can be read
    // without checking for null.
    const float now = c.defaultWeight ? model().defaultRealWeight() : model().realWeightOverride(5).value;
    EXPECT_EQ(now, c.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, WeightEdits, ::testing::ValuesIn(kWeightCases),
                         [](const ::testing::TestParamInfo<WeightCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(ScalingTab, WeightOverrideRowsRemoveAfterYesAndSelectTheirMarker) {
    // Searches again on each call, because a removal rebuilds the rows and a kept pointer could be
    // stale.
    auto overrideRow = [&] {
        return row<MotifMarkerWeightOverrideItem>(
            [](MotifMarkerWeightOverrideItem* r) { return r->scaleId() == 5; });
    };
    callback.calls.clear();
    editor().selectMarker(overrideRow());
    // Comparing the whole list shows that selecting the marker sends this one call and nothing
    // else.
    ASSERT_EQ(callback.calls, std::vector<std::string>{"setCurrentMarker"});
    EXPECT_EQ(callback.current, model().findMarkerById(5));

    // First No, which has to leave the override in place, then Yes on the same row, which has to
    // remove both the override and its row.
    answering("Cancel", [&] { editor().remove(overrideRow()); });
    EXPECT_TRUE(model().hasRealWeightOverride(5));
    answering("OK", [&] { editor().remove(overrideRow()); });
    EXPECT_FALSE(model().hasRealWeightOverride(5));
    EXPECT_EQ(overrideRow(), nullptr);
}

// A weight override removed while its dialog was open is not brought back by OK.
TEST_F(ScalingTab, EditWeightOfAnOverrideRemovedMeanwhileChangesNothing) {
    editor().edit(row<MotifMarkerWeightOverrideItem>(
        [](MotifMarkerWeightOverrideItem* r) { return r->scaleId() == 5; }));
    Widget dialog = shown("floatDialog");
    // Removed straight from the definition while the dialog still has marker 5 as its target. OK
    // then closes without a message and does not add the override anew.
    model().scaleDef().removeRealWeightOverride(5);
    type(dialog, "valueText", "7");
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_FALSE(model().hasRealWeightOverride(5));
}

// "Edit Scale Weight..." of a Real marker row edits the marker's override, adding it when
// there is none; the dialog shows the weight that applies.
TEST_F(ScalingTab, EditScaleWeightOfARealMarkerAddsOrChangesItsOverride) {
    TempMarker* overridden = model().findMarkerById(5);
    TempMarker* plain = nullptr;
    // Stops at the first Real marker without an override; the condition on plain ends the loop.
    for (KtDLListReadCursor c(model().markers()); !c.atEnd() && !plain; c.next()) {
        TempMarker* m = *static_cast<TempMarker* const*>(c.data());
        if (m->typeCode() == kRealMarker && !model().hasRealWeightOverride(m->scaleId()))
            plain = m;
    }
    ASSERT_NE(overridden, nullptr);
    ASSERT_NE(plain, nullptr);
    // Of the cases below, one adds an override and the others concern an existing one, so the
    // count has to grow by exactly 1.
    const int overrides = model().realWeightOverrideCount();

    struct Case {
        TempMarker* marker;
        const char* shown;
        const char* typed;
        const char* box;
        KtNullable<float> stored;
    };
    // The cases run in order on one model. The refused -3 leaves 0.5, which the second case
    // therefore still shows; the plain marker shows the default weight 1 that applies to it.
    const Case cases[] = {
        {overridden, "0.5", "-3", "The minimum valid value for Value is 0.", KtNullable<float>(0.5f)},
        {overridden, "0.5", "1.25", "", KtNullable<float>(1.25f)},
        {plain, "1", "2", "", KtNullable<float>(2.0f)},
    };
    for (const Case& c : cases) {
        // Through the marker row's "Edit Scale Weight...".
        MotifMarkerItemShared shared;
        // The row is made by hand for the marker instead of being searched in a list. It uses
        // shared, which is declared before it and so outlives it.
        MotifMarkerItem row(c.marker, &shared);
        editor().editScaleWeight(&row);
        Widget dialog = shown("floatDialog");
        ASSERT_NE(dialog, nullptr);
        Widget field = kwtest::find(dialog, "valueText");
        EXPECT_EQ(std::string(KwTextFieldGetString(field).charsOrEmpty()), c.shown);
        type(dialog, "valueText", c.typed);
        EXPECT_EQ(pressOk(dialog), c.box);
        EXPECT_EQ(model().realWeightOverride(c.marker->scaleId()), c.stored) << c.typed;
        // A refused number leaves the dialog up. It is closed here so that the next round sees the
        // dialog its own command opened.
        kwtest::unmanageDialogs(kwtest::topLevel());
    }
    EXPECT_EQ(model().realWeightOverrideCount(), overrides + 1);
}

// The number dialog is shared with the constraint commands: OK stores the number for the
// command that filled it last, and what the other command had opened it for keeps its value.
TEST_F(ScalingTab, TheNumberDialogSharedWithTheConstraintsStoresForTheCommandThatFilledItLast) {
    // The weight is the constraint's second child row. The cast gives null if the constraint is
    // missing or its children come in another order.
    auto constraintWeight = [&] {
        MotifPosConstItem* constraint = row<MotifPosConstItem>();
        return constraint ? dynamic_cast<MotifPosConstWeightItem*>(constraint->childAt(1))
                          : nullptr;
    };
    auto storedWeight = [&] { return scaleDef().positionConstraints[0].weight; };
    ASSERT_NE(constraintWeight(), nullptr) << "the fixture has a position constraint";
    const float constraintBefore = storedWeight();
    const float defaultBefore = model().defaultRealWeight();
    // The numbers typed below must differ from the values at the start, or an unchanged value
    // could not be told from a stored one.
    ASSERT_NE(constraintBefore, 6.0f);
    ASSERT_NE(defaultBefore, 4.0f);

    editor().edit(constraintWeight());
    // Fills the same dialog a second time without an OK in between. The typed 4 has to go to the
    // default weight and not to the constraint that opened the dialog first.
    editor().editDefaultWeight(row<MotifMarkerWeightOverrideGroupItem>());
    Widget dialog = shown("floatDialog");
    ASSERT_NE(dialog, nullptr);
    type(dialog, "valueText", "4");
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_EQ(model().defaultRealWeight(), 4.0f);
    EXPECT_EQ(storedWeight(), constraintBefore);

    // The same in the opposite order, so that neither command wins merely by its kind. The 4
    // stored above has to survive the 6.
    editor().editDefaultWeight(row<MotifMarkerWeightOverrideGroupItem>());
    editor().edit(constraintWeight());
    type(shown("floatDialog"), "valueText", "6");
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_EQ(storedWeight(), 6.0f);
    EXPECT_EQ(model().defaultRealWeight(), 4.0f);
}

// Weights keep the minimum 0; constants take any number.
TEST_F(ScalingTab, NumberDialogBoundsFollowTheKindOfNumber) {
    // The callback's state, passed as its untyped data. It holds the typed dialog as well, since
    // the callback is handed just the base class, through which the test does not read the value.
    struct Run {
        float value = 0;
        int calls = 0;
        KwSingleValueDialog<float>* dialog = nullptr;
    } run;
    KwSingleValueDialog<float> dialog;
    run.dialog = &dialog;
    // A lambda without captures, so it converts to a plain function pointer; what it needs comes
    // through data.
    auto ok = [](KwSingleValueDialogBase* d, void* data) {
        Run* r = static_cast<Run*>(data);
        d->hide();
        r->dialog->getValue(&r->value, true);
        ++r->calls;
    };
    // The same dialog is used first for a constant and then for a weight, so the minimum has to be
    // set when the dialog is shown and not once for good.
    for (scalingcommands::NumberKind kind :
         {scalingcommands::NumberKind::Constant, scalingcommands::NumberKind::Weight}) {
        const bool weight = kind == scalingcommands::NumberKind::Weight;
        scalingcommands::showNumberDialog(dialog, editor().widget(), "Edit", 1.0f, kind, ok, &run);
        EXPECT_EQ(KwTextFieldGetString(dialog.valueText()), KtStr("1"));
        type(dialog.dialogWidget(), "valueText", "-2.5");
        run.calls = 0;
        const std::string boxes = pressOk(dialog.dialogWidget());
        EXPECT_EQ(boxes, weight ? "The minimum valid value for Value is 0." : "");
        // A refused number never reaches the callback: -2.5 is stored for the constant and leaves
        // calls at 0 for the weight.
        EXPECT_EQ(run.calls, weight ? 0 : 1);
        if (!weight) {
            EXPECT_EQ(run.value, -2.5f);
        }
        // The refused weight leaves the dialog open, as OK did not reach the callback that hides
        // it.
        dialog.hide();
    }
}

// ---- Poses ----

std::vector<std::string> poseNames(const KhScaleDefData& s) {
    // Gives the names in the order of the poses, and so each pose's number too, since the number
    // is its position.
    std::vector<std::string> names;
    for (int i = 0; i < s.poses.count(); ++i)
        names.push_back(s.poses[i]->name.charsOrEmpty());
    return names;
}

TEST_F(ScalingTab, AddPoseAppendsAUniquelyNamedPoseAndSelectsIt) {
    editor().add(row<MotifPosesGroupItem>());
    Widget dialog = shown("poseNameDialog");
    ASSERT_NE(dialog, nullptr);
    // The fixture already has the poses "Stand" and "Sit". The name is refused while the dialog is
    // open, so the next one can be typed into the same dialog.
    type(dialog, "valueText", "Sit");
    EXPECT_EQ(pressOk(dialog), "Another pose already has that name.");
    EXPECT_TRUE(XtIsManaged(dialog));
    type(dialog, "valueText", "Crouch");
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_FALSE(XtIsManaged(dialog));
    EXPECT_EQ(poseNames(scaleDef()), (std::vector<std::string>{"Stand", "Sit", "Crouch"}));
    MotifPoseItem* now = selected<MotifPoseItem>();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->pose().name, "Crouch");
    EXPECT_TRUE(now->isExpanded());

    // The field keeps the last name: OK at once names an existing pose.
    editor().add(row<MotifPosesGroupItem>());
    dialog = shown("poseNameDialog");
    // The field still holds "Crouch" from the last time, and that pose now exists.
    EXPECT_EQ(pressOk(dialog), "Another pose already has that name.");

    // One pose may have the empty name.
    type(dialog, "valueText", "");
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_EQ(poseNames(scaleDef()), (std::vector<std::string>{"Stand", "Sit", "Crouch", ""}));
    // The empty name is compared like any other: the first pose may take it, a second one is
    // refused.
    editor().add(row<MotifPosesGroupItem>());
    dialog = shown("poseNameDialog");
    EXPECT_EQ(pressOk(dialog), "Another pose already has that name.");
}

TEST_F(ScalingTab, RenamePoseKeepsItsContentsAndItsOwnNameChangesNothing) {
    // A copy of the pose itself and not of its pointer, so the rename below does not reach it.
    const KhScaleDefData::Pose_t before = *scaleDef().poses[0];
    const int rebuilt = rebuilds();
    editor().edit(poseRow("Stand"));
    Widget dialog = shown("poseNameDialog");
    EXPECT_EQ(std::string(KwTextFieldGetString(kwtest::find(dialog, "valueText")).charsOrEmpty()),
              "Stand");
    // The unchanged name is not taken for a clash with the pose's own entry, and the dialog closes
    // normally.
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_FALSE(XtIsManaged(dialog));
    EXPECT_EQ(rebuilds(), rebuilt) << "its own name: nothing refreshed";

    editor().edit(poseRow("Stand"));
    dialog = shown("poseNameDialog");
    type(dialog, "valueText", "Sit");
    EXPECT_EQ(pressOk(dialog), "Another pose already has that name.");
    type(dialog, "valueText", "Upright");
    EXPECT_EQ(pressOk(dialog), "");
    EXPECT_EQ(poseNames(scaleDef()), (std::vector<std::string>{"Upright", "Sit"}));
    // Differs from the copy in the name alone, so comparing whole poses shows that the rest of the
    // contents did not change.
    KhScaleDefData::Pose_t expected = before;
    expected.name = KtStr("Upright");
    EXPECT_TRUE(*scaleDef().poses[0] == expected) << "limits and constraints kept";
    EXPECT_NE(poseRow("Upright"), nullptr);
}

TEST_F(ScalingTab, RemovePoseGoesByPositionSoThatARepeatedNameRemovesTheRowsPose) {
    // A file may hold two poses of one name.
    KhScaleDefData::Pose_t* twin = new KhScaleDefData::Pose_t(*scaleDef().poses[1]);
    // The copy gets an override for variable 1 in place of its own, which tells it apart from the
    // first "Sit" once the names are equal.
    KhScaleDefData::LimitOverride_t mark;
    mark.sysVarId = 1;
    twin->limitOverrides.resize(0);
    twin->limitOverrides.append(mark);
    scaleDef().poses.append(twin);
    editor().markAllListsDirty();
    // The rows are taken in display order, because a search by name would find the first "Sit" and
    // not the copy.
    std::vector<MotifPoseItem*> rows;
    for (KwHListItem* r : row<MotifPosesGroupItem>()->childVector())
        rows.push_back(dynamic_cast<MotifPoseItem*>(r));
    ASSERT_EQ(rows.size(), 3u);

    answering("Cancel", [&] { editor().remove(rows[2]); });
    EXPECT_EQ(scaleDef().poses.count(), 3);
    // The same row pointer can be used again: the declined removal before it left all three poses
    // in place.
    answering("OK", [&] { editor().remove(rows[2]); });
    ASSERT_EQ(poseNames(scaleDef()), (std::vector<std::string>{"Stand", "Sit"}));
    EXPECT_NE(scaleDef().poses[1]->limitOverrides[0].sysVarId, 1) << "the first Sit is kept";

    // Removing the first makes the old second pose number 0.
    answering("OK", [&] { editor().remove(poseRow("Stand")); });
    ASSERT_EQ(poseNames(scaleDef()), std::vector<std::string>{"Sit"});
    ASSERT_NE(poseRow("Sit"), nullptr);
    // The row's key has to follow the move: "Sit" was at position 1 and is now at 0. An old key
    // would lead later commands to the wrong pose.
    EXPECT_EQ(PoseKeyOfRow(poseRow("Sit")).position, 0);
}

struct PoseRemovalCase {
    const char* label;
    const char* removed;
    std::vector<std::string> left; // the poses afterwards, in order
};

// Lets GoogleTest print the label for the parameter in its output instead of the bytes of the
// struct.
void PrintTo(const PoseRemovalCase& c, std::ostream* os) {
    *os << c.label;
}

class PoseRemoval : public ScalingTab, public ::testing::WithParamInterface<PoseRemovalCase> {};

// A pose's number is its position: removing one moves each later pose down one place and keeps
// their order, in the scale definition and in the rows.
TEST_P(PoseRemoval, LaterPosesMoveDownInTheirOrder) {
    const PoseRemovalCase& c = GetParam();
    // Four poses, so that a middle one has more than one pose after it.
    for (const char* name : {"Crouch", "Kneel"}) {
        // Copies "Sit" and then renames the copy through the last position, so each new pose has
        // contents as well as a name.
        scaleDef().poses.append(new KhScaleDefData::Pose_t(*scaleDef().poses[1]));
        scaleDef().poses[scaleDef().poses.count() - 1]->name = KtStr(name);
    }
    editor().markAllListsDirty();
    ASSERT_EQ(poseNames(scaleDef()),
              (std::vector<std::string>{"Stand", "Sit", "Crouch", "Kneel"}));

    answering("OK", [&] { editor().remove(poseRow(c.removed)); });
    EXPECT_EQ(poseNames(scaleDef()), c.left);
    std::vector<std::string> rowNames;
    // The children of the group are expected to be pose rows throughout; the result of the cast is
    // used without a check.
    for (KwHListItem* r : row<MotifPosesGroupItem>()->childVector())
        rowNames.push_back(dynamic_cast<MotifPoseItem*>(r)->pose().name.charsOrEmpty());
    EXPECT_EQ(rowNames, c.left);
    for (size_t i = 0; i < c.left.size(); ++i) {
        ASSERT_NE(poseRow(c.left[i].c_str()), nullptr) << c.left[i];
        // The position in each row's key has to equal its place in the list. After removing "Sit",
        // "Crouch" goes from 2 to 1 and "Kneel" from 3 to 2.
        EXPECT_EQ(PoseKeyOfRow(poseRow(c.left[i].c_str())).position, int(i)) << c.left[i];
    }
}

// Covers both ends and both middle places: removing the last pose moves nothing, removing the
// first moves the other three.
INSTANTIATE_TEST_SUITE_P(
    OfFour, PoseRemoval,
    ::testing::Values(PoseRemovalCase{"TheFirst", "Stand", {"Sit", "Crouch", "Kneel"}},
                      PoseRemovalCase{"TheSecond", "Sit", {"Stand", "Crouch", "Kneel"}},
                      PoseRemovalCase{"TheThird", "Crouch", {"Stand", "Sit", "Kneel"}},
                      PoseRemovalCase{"TheLast", "Kneel", {"Stand", "Sit", "Crouch"}}),
    [](const ::testing::TestParamInfo<PoseRemovalCase>& info) {
        return std::string(info.param.label);
    });

// A pose name typed into Add Pose or Edit Pose either reads back exactly from the written scale
// definition or is refused while typed, with the dialog kept up with its text.
struct TypedPoseNameCase {
    const char* label;
    const char* name;
    // The full text of the expected box, compared exactly.
    const char* message; // empty: taken
};

void PrintTo(const TypedPoseNameCase& c, std::ostream* os) {
    *os << c.label;
}

class TypedPoseName : public ScalingTab, public ::testing::WithParamInterface<TypedPoseNameCase> {
protected:
    // The pose names of the scale definition as written and read back.
    std::vector<std::string> savedPoseNames() {
        // Writing and reading the scale definition both take a problem definition, so one is built
        // from the model as it stands and used for both.
        std::unique_ptr<KhProbDefData> probDef(
            model().buildProblemDefinition(KtDefaultMessageList));
        EXPECT_NE(probDef, nullptr);
        // The failure is already recorded. An empty result makes the caller's comparison fail too,
        // rather than dereferencing null here.
        if (!probDef)
            return {};
        std::stringstream file;
        EXPECT_TRUE(scaleDef().write(file, *probDef)) << testsupport::messages();
        // Read into a new definition, so that the names can come from nowhere but the written
        // text.
        KhScaleDefData back;
        std::istringstream in(file.str());
        EXPECT_TRUE(back.read(in, *probDef, false)) << testsupport::messages() << file.str();
        return poseNames(back);
    }
    // Shared by Add and Edit, which differ just in the names expected once the name is taken. A
    // refused name must leave the definition as it was and the typed text in the field.
    void expectOutcome(Widget dialog, std::vector<std::string> taken) {
        const TypedPoseNameCase& c = GetParam();
        const std::vector<std::string> before = poseNames(scaleDef());
        type(dialog, "valueText", c.name);
        EXPECT_EQ(pressOk(dialog), c.message);
        if (*c.message) {
            EXPECT_TRUE(XtIsManaged(dialog)) << "kept up";
            EXPECT_EQ(
                std::string(KwTextFieldGetString(kwtest::find(dialog, "valueText")).charsOrEmpty()),
                c.name);
            EXPECT_EQ(poseNames(scaleDef()), before);
            // The refused dialog is still up, and the test closes it itself.
            XtUnmanageChild(dialog);
            return;
        }
        EXPECT_FALSE(XtIsManaged(dialog));
        EXPECT_EQ(poseNames(scaleDef()), taken);
        // Comparing with the names read back from the written text catches a name that the dialog
        // takes but the file format changes.
        EXPECT_EQ(savedPoseNames(), taken);
    }
};

TEST_P(TypedPoseName, AddPose) {
    editor().add(row<MotifPosesGroupItem>());
    Widget dialog = shown("poseNameDialog");
    ASSERT_NE(dialog, nullptr);
    // A new pose goes after the two of the fixture.
    expectOutcome(dialog, {"Stand", "Sit", GetParam().name});
}

TEST_P(TypedPoseName, EditPose) {
    editor().edit(poseRow("Stand"));
    Widget dialog = shown("poseNameDialog");
    ASSERT_NE(dialog, nullptr);
    // A renamed pose keeps its place, so the new name comes first.
    expectOutcome(dialog, {GetParam().name, "Sit"});
}

// The position of the brace decides: "a { b" is taken and "Stand {" refused. "Stand { # x" is
// refused too, since the brace ends the line once the comment is left out. A "#" or a closing
// brace alone is no obstacle, as "arms  up #2 }" shows.
const TypedPoseNameCase typedPoseNames[] = {
    {"Plain", "Upright", ""},
    {"InnerBlanksAndPunctuation", "arms  up #2 }", ""},
    {"BraceInside", "a { b", ""},
    {"QuotesAndUtf8", "\"r\xc3\xa9st\"", ""},
    {"LongName", "a pose name of more than forty characters, kept whole", ""},
    {"LeadingBlank", " Stand up",
     "The pose name cannot be saved: it begins or ends with white space."},
    {"LineBreak", "Stand\nup", "The pose name cannot be saved: it holds a line break."},
    {"OpensABlock", "Stand {",
     "The pose name cannot be saved: it holds an opening brace at the end of the line."},
    {"OpensABlockBeforeAComment", "Stand { # x",
     "The pose name cannot be saved: it holds an opening brace at the end of the line."},
    {"EndsInABackslash", "Stand\\", "The pose name cannot be saved: it ends in a backslash."},
};

INSTANTIATE_TEST_SUITE_P(Names, TypedPoseName, ::testing::ValuesIn(typedPoseNames),
                         [](const ::testing::TestParamInfo<TypedPoseNameCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(ScalingTab, PoseLimitAdjustmentsStartAtZeroAndRemoveTheirGuide) {
    MotifPoseItem* sit = poseRow("Sit");
    ASSERT_NE(sit, nullptr);
    MotifPoseLimitAdjsGroupItem* group = nullptr;
    // The cast sets group to null for each child of another kind and the loop ends at the first
    // match, so group is null afterwards if there was none.
    for (KwHListItem* r : sit->childVector())
        if ((group = dynamic_cast<MotifPoseLimitAdjsGroupItem*>(r)))
            break;
    ASSERT_NE(group, nullptr);
    const std::vector<int> free = freeSysVars();
    ASSERT_FALSE(free.empty());
    editor().add(group);
    Widget dialog = shown("addSVLimitOverrideDialog");
    ASSERT_NE(dialog, nullptr);
    const std::vector<std::string> texts = listTexts(dialog);
    char wanted[200];
    snprintf(wanted, sizeof wanted, "%3d \"%s\"", free[0],
             model().sysVarDescription(free[0]).charsOrEmpty());
    const auto at = std::find(texts.begin(), texts.end(), std::string(wanted));
    ASSERT_NE(at, texts.end());
    pick(dialog, {int(at - texts.begin()) + 1});
    EXPECT_EQ(pressOk(dialog), "");
    // The second argument is the pose's position: 1 is "Sit". The same number serves as the scope
    // of its guide override below.
    KhScaleDefData::LimitOverride_t* added = model().findPoseLimitOverride(free[0], 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->lower, ScaleFloat(0.0f));
    EXPECT_EQ(added->upper, ScaleFloat(0.0f));
    EXPECT_EQ(model().findGuideOverride(free[0], 1), nullptr) << "no guide override is added";
    // The count of 1 is the fixture's own adjustment in "Stand"; the new one must not show up
    // there.
    EXPECT_EQ(scaleDef().poses[0]->limitOverrides.count(), 1) << "the other pose is untouched";
    EXPECT_FALSE(model().hasLimitOverride(free[0])) << "the global list is untouched";
    MotifPoseLimitAdjsItem* now = selected<MotifPoseLimitAdjsItem>();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->id(), free[0]);

    // The window loads the pose's adjustment.
    MotifPoseLimitAdjsItemMenuCallbacks* client = list().records().poseLimit.callbacks;
    client->edit(now);
    EXPECT_TRUE(editor().scaleLimitsWindow().isShown());
    EXPECT_EQ(editor().scaleLimitsWindow().limits().sysVarId, free[0]);
    EXPECT_TRUE(editor().scaleLimitsWindow().isLimitsOverride());
    EXPECT_FALSE(editor().scaleLimitsWindow().isGuideOverride());

    // Adds a guide override in the pose's scope, so that the removal below has two things to take
    // away.
    model().setGuideOverrideEnabled(free[0], true, 1);
    editor().markAllListsDirty();
    // The selected row is fetched again after the refresh, which keeps the selection but may have
    // replaced the row. This removal asks no question.
    client->remove(selected<MotifPoseLimitAdjsItem>());
    EXPECT_FALSE(model().poseHasLimitOverride(free[0], 1));
    EXPECT_EQ(model().findGuideOverride(free[0], 1), nullptr);
}

// Of two poses of one name, the scaling-limits window is loaded from and applied to the row's
// own pose.
TEST_F(ScalingTab, TheScalingLimitsWindowKeepsToTheRowsPoseOfTwoWithOneName) {
    KhScaleDefData::Pose_t* twin = new KhScaleDefData::Pose_t(*scaleDef().poses[1]);
    ASSERT_EQ(twin->limitOverrides.count(), 1);
    const int id = twin->limitOverrides[0].sysVarId;
    // Gives the copy a lower limit of its own. The window then shows which of the two poses it was
    // loaded from.
    twin->limitOverrides[0].lower = ScaleFloat(-0.75f);
    scaleDef().poses.append(twin);
    editor().markAllListsDirty();
    std::vector<MotifPoseItem*> poses;
    for (KwHListItem* r : row<MotifPosesGroupItem>()->childVector())
        poses.push_back(dynamic_cast<MotifPoseItem*>(r));
    ASSERT_EQ(poses.size(), 3u);
    MotifPoseLimitAdjsItem* adjustment = row<MotifPoseLimitAdjsItem>(
        [&](MotifPoseLimitAdjsItem* r) { return r->parent()->parent() == poses[2]; });
    ASSERT_NE(adjustment, nullptr);
    select(adjustment);
    list().records().poseLimit.callbacks->edit(adjustment);
    MotifEditScaleLimitsDialog& window = editor().scaleLimitsWindow();
    EXPECT_EQ(window.limits().lower, ScaleFloat(-0.75f));
    select(adjustment); // a selection change reloads the window from the row's pose
    EXPECT_EQ(window.limits().lower, ScaleFloat(-0.75f));

    // Works on a copy of what the window shows and changes the upper limit alone, so the lower one
    // goes back as loaded.
    KhScaleDefData::LimitOverride_t changed = window.limits();
    changed.upper = ScaleFloat(0.25f);
    window.setLimits(changed);
    Widget apply = kwtest::find(window.dialogWidget(), "ApplyBtn");
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(pressButton(apply), "");
    // The copy was appended as the third pose, so its position is 2; the first "Sit" is at 1 and
    // must not receive the new limit.
    EXPECT_EQ(model().findPoseLimitOverride(id, 2)->upper, ScaleFloat(0.25f));
    EXPECT_NE(model().findPoseLimitOverride(id, 1)->upper, ScaleFloat(0.25f)) << "the first Sit";
}

// ---- Scaling axes in the 3D view ----

TEST_F(ScalingTab, SelectedBodyScalingOrAxisShowsItsAxes) {
    // Until axes show, refreshes tell the 3D view nothing.
    editor().markAllListsDirty();
    // The refresh above found nothing selected that has axes and nothing on display, so there was
    // no call to make.
    EXPECT_EQ(callback.axesCalls, 0);
    MotifBodyParamItem* scaling = row<MotifBodyParamItem>();
    ASSERT_NE(scaling, nullptr);
    // The row knows the body by name, while the display is given its id, so the body is looked up
    // for the comparison.
    KagBody* body = model().sceneModel()->findBody(scaling->scaling().bodyName.charsOrEmpty());
    ASSERT_NE(body, nullptr);
    select(scaling);
    ASSERT_FALSE(callback.lastAxes.isNull);
    EXPECT_EQ(callback.lastAxes.value.bodyId, body->id());
    EXPECT_EQ(callback.lastAxes.value.axes[0], scaling->scaling().firstAxis);
    EXPECT_EQ(callback.lastAxes.value.axes[2], scaling->scaling().thirdAxis);
    // For the row of the whole body scaling no single axis is marked; that happens when one of its
    // axis rows is selected.
    EXPECT_TRUE(callback.lastAxes.value.selectedAxis.isNull);

    MotifBodyParamAxisItemBase* second = nullptr;
    for (KwHListItem* r : scaling->childVector())
        if (auto* a = dynamic_cast<MotifBodyParamAxisItemBase*>(r))
            if (a->axis() == 1)
                second = a;
    ASSERT_NE(second, nullptr);
    select(second);
    ASSERT_FALSE(callback.lastAxes.isNull);
    EXPECT_EQ(callback.lastAxes.value.selectedAxis, KtNullable<int>(1));

    // A refresh keeps the axis row selected and the display.
    editor().markAllListsDirty();
    EXPECT_FALSE(callback.lastAxes.isNull);

    select(row<MotifScaleVarItem>());
    // A scaling variable has no axes, so selecting its row has to send a null that clears the
    // display.
    EXPECT_TRUE(callback.lastAxes.isNull);

    select(row<MotifBodyParamItem>());
    ASSERT_FALSE(callback.lastAxes.isNull);
    ASSERT_TRUE(harness->clickTab("Body"));
    EXPECT_TRUE(callback.lastAxes.isNull) << "another tab removes the display";
    // Taken after the display was removed. A refresh on another tab must not send the removal
    // again, and the null in lastAxes alone would not show that.
    const int calls = callback.axesCalls;
    editor().markAllListsDirty();
    EXPECT_EQ(callback.axesCalls, calls) << "removed once";
}

} // namespace
