// The commands of the "SysVar" tab's rows on the editor harness: rename through the replace
// dialog on the variable it was opened for, the limits dialog on one or several variables with
// its title, its preview, Apply, OK and Cancel and its following of the selection, removal with
// the question its uses call for, and the scaling-limits window loaded, followed and applied.
#include "EditorTestSupport.h"
#include "DialogTestSupport.h"

#include <Xm/Xm.h>
#include <Xm/MessageB.h>
#include <Xm/ToggleB.h>

#include "dialogs/EditorSysVarCommands.h"
#include "dialogs/RemoveSysVarUtil.h"
#include "editor/motif/MotifSysVarItems.h"
#include "editor/motif/testsupport/SysVarRows.h"
#include "editor/ProbSpecModel.h"
#include "editor/TypeOneInfo.h"
#include "scene/KagModel.h"

using namespace editortestsupport;

namespace {

typedef MotifTextInfoWidget Editor;

// Records the previews with their ids and values besides the other notifications.
struct PreviewCallback : RecordingCallback {
    std::vector<dialogtest::Preview> previews;
    void setSysVarValues(const KtDArray<int>& ids, float value) override {
        dialogtest::Preview p;
        for (int i = 0; i < ids.count(); ++i)
            p.ids.push_back(ids[i]);
        p.value = value;
        previews.push_back(p);
        add("setSysVarValues");
    }
    bool saw(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

class SysVarCommands : public LoadedEditor {
protected:
    void beforeLoad() override { editor().setCallback(&callback); }
    void SetUp() override {
        LoadedEditor::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(harness->clickTab("SysVar"));
        ASSERT_GE(model().sysVars.count(), 3) << "the small problem has a few variables";
    }
    void TearDown() override {
        kwtest::unmanageDialogs(harness->shell());
        LoadedEditor::TearDown();
    }

    Editor& editor() { return harness->editor(); }
    ProbSpecModel& model() { return harness->model(); }
    MotifSVItemMenuCallbacks& client() { return *editor().sysVarList().shared().callbacks; }

    MotifSVItem* row(int id) { return editortest::sysVarRow(editor().sysVarList(), id); }
    // Selects exactly the variables' rows and tells the editor, as the list does.
    void select(const std::vector<int>& ids) {
        KtDArray<MotifProbSpecItem*> items;
        for (int id : ids)
            items.append(row(id));
        editor().sysVarList().selectItems(items);
        editor().sysVarList().shared().notifySelectionChanged();
    }
    std::vector<int> copyIds() {
        std::vector<int> ids;
        const KtArray<SysVar>& copies = editor().sysVarLimitsDialog().sysVars();
        for (int i = 0; i < copies.count(); ++i)
            ids.push_back(copies[i].id);
        return ids;
    }
    std::string desc(int id) { return model().sysVarDescription(id).charsOrEmpty(); }

    PreviewCallback callback;
};

// ---- Rename ----

TEST_F(SysVarCommands, RenameShowsTheDescriptionAndStoresTheTypedTextAsIs) {
    select({2});
    client().rename(row(2));
    ReplaceDialog& dialog = editor().sysVarRenameDialog();
    ASSERT_TRUE(dialog.isShown());
    EXPECT_STREQ(XtName(dialog.dialogWidget()), "searchAndReplaceDialog");
    EXPECT_EQ(dialogtest::fieldText(dialog.searchField()), desc(2));
    EXPECT_EQ(dialogtest::fieldText(dialog.replaceField()), desc(2));
    EXPECT_FALSE(XtIsSensitive(dialog.searchField()));
    const std::string typed = "Knee 100% \"flex\"";
    dialogtest::setFieldText(dialog.replaceField(), typed);
    dialogtest::press(dialog.okButton());
    EXPECT_FALSE(dialog.isShown());
    EXPECT_EQ(desc(2), typed);
}

// A name the problem definition file could not give back as typed is refused in the dialog,
// which stays up with the text; the variable keeps its name.
TEST_F(SysVarCommands, RenameRefusesANameTheFileWouldNotGiveBack) {
    struct Case {
        const char* typed;
        const char* error;
    } cases[] = {
        {"  Knee", "The system variable name cannot be saved: it begins or ends with a blank."},
        {"\tKnee", "The system variable name cannot be saved: it begins or ends with a blank."},
        {"Kn\nee", "The system variable name cannot be saved: it holds a line break."},
        {"", nullptr},
    };
    std::string longName(76, 'k');
    const std::string before = desc(2);
    for (const Case& c : cases) {
        select({2});
        client().rename(row(2));
        ReplaceDialog& dialog = editor().sysVarRenameDialog();
        dialogtest::setFieldText(dialog.replaceField(), c.typed);
        std::string error;
        if (c.error) {
            kwtest::ModalDeadline deadline;
            kwtest::answerMessageBox("errorMessageBox", &error);
            dialog.okPressed();
            kwtest::runFor(100);
            EXPECT_EQ(error, c.error) << c.typed;
            EXPECT_TRUE(dialog.isShown()) << c.typed;
            EXPECT_EQ(desc(2), before) << c.typed;
            dialog.hide();
            continue;
        }
        dialog.okPressed();
        EXPECT_FALSE(dialog.isShown()) << "an empty name reads back empty";
        EXPECT_EQ(desc(2), c.typed);
    }
    select({3});
    client().rename(row(3));
    const std::string third = desc(3);
    dialogtest::setFieldText(editor().sysVarRenameDialog().replaceField(), longName);
    std::string error;
    kwtest::ModalDeadline deadline;
    kwtest::answerMessageBox("errorMessageBox", &error);
    editor().sysVarRenameDialog().okPressed();
    kwtest::runFor(100);
    EXPECT_EQ(error, "The system variable name cannot be saved: it is longer than 75 characters.");
    EXPECT_EQ(desc(3), third);
    editor().sysVarRenameDialog().hide();
}

// The dialog acts on the variable it was opened for; a variable that is no longer what the
// dialog showed (its id now names another one) is left alone.
TEST_F(SysVarCommands, RenameActsOnTheVariableItWasOpenedFor) {
    const std::string other = desc(3);
    select({2});
    client().rename(row(2));
    select({3}); // the user selects another row while the dialog is up
    dialogtest::setFieldText(editor().sysVarRenameDialog().replaceField(), "renamed");
    dialogtest::press(editor().sysVarRenameDialog().okButton());
    EXPECT_EQ(desc(2), "renamed");
    EXPECT_EQ(desc(3), other);

    const std::string third = desc(3);
    client().rename(row(2));
    KtDArray<int> gone;
    gone.append(1);
    model().deleteSysVars(gone); // 2 becomes 1, 3 becomes 2
    editor().markAllListsDirty();
    dialogtest::setFieldText(editor().sysVarRenameDialog().replaceField(), "again");
    dialogtest::press(editor().sysVarRenameDialog().okButton());
    EXPECT_EQ(desc(1), "renamed");
    EXPECT_EQ(desc(2), third);
}

// The replace dialog is shared with the body rows' Rename: OK renames what the command that
// filled it last was opened for, and the other command's target keeps its name.
TEST_F(SysVarCommands, TheRenameDialogSharedWithTheBodyRowsRenamesForTheCommandThatFilledItLast) {
    KagBody* chest = model().sceneModel()->body(3);
    ASSERT_NE(chest, nullptr);
    auto bodyName = [&] { return std::string(model().probDefBodyName(chest).charsOrEmpty()); };
    const std::string chestBefore = bodyName();
    const std::string variableBefore = desc(2);
    ASSERT_NE(chestBefore, "Torso");
    ReplaceDialog& dialog = editor().sysVarRenameDialog();

    client().rename(row(2));
    editor().rename(chest);
    dialogtest::setFieldText(dialog.replaceField(), "Torso");
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(bodyName(), "Torso");
    EXPECT_EQ(desc(2), variableBefore);

    editor().rename(chest);
    client().rename(row(2));
    EXPECT_FALSE(XtIsSensitive(dialog.searchField()));
    dialogtest::setFieldText(dialog.replaceField(), "Hip Yaw");
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(desc(2), "Hip Yaw");
    EXPECT_EQ(bodyName(), "Torso");
}

// ---- The limits dialog ----

struct LimitsCase {
    const char* name;
    std::vector<int> selected; // the SysVar selection
    int rowId;                 // the row whose menu is used; 0 for the list menu
    std::vector<int> copies;
    bool titled; // the title names the single selected variable
};

void PrintTo(const LimitsCase& c, std::ostream* os) {
    *os << c.name;
}

class LimitsDialogOpens : public SysVarCommands,
                          public ::testing::WithParamInterface<LimitsCase> {};

TEST_P(LimitsDialogOpens, OnTheChosenVariablesWithItsTitle) {
    const LimitsCase& c = GetParam();
    select(c.selected);
    client().editLimits(c.rowId ? row(c.rowId) : nullptr);
    MotifEditLimitsDialog& dialog = editor().sysVarLimitsDialog();
    ASSERT_TRUE(dialog.isShown());
    EXPECT_STREQ(XtName(dialog.dialogWidget()), "editLimitsDialog");
    EXPECT_EQ(copyIds(), c.copies);
    const std::string title = c.titled ? "Edit Limits \"" + desc(c.selected[0]) + "\"" : "Edit Limits";
    EXPECT_EQ(std::string(dialog.title().chars()), title);
    EXPECT_TRUE(callback.saw("resetMotion " + std::to_string(model().sysVars.highestId())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LimitsDialogOpens,
    ::testing::Values(LimitsCase{"OneSelectedRow", {2}, 2, {2}, true},
                      LimitsCase{"ThreeSelectedRowsFromTheListMenu", {1, 2, 3}, 0, {1, 2, 3}, false},
                      LimitsCase{"ARowOtherThanTheSelection", {1, 3}, 2, {2}, false},
                      LimitsCase{"NothingSelected", {}, 0, {}, false}),
    [](const ::testing::TestParamInfo<LimitsCase>& info) { return std::string(info.param.name); });

// The list menu shows while several rows are selected: its "Edit Limits..." opens the dialog
// on every selected variable, untitled, even after a single row had been current.
TEST_F(SysVarCommands, TheListMenusEditLimitsOpensTheDialogOnTheSelectedVariables) {
    MotifSysVarGroupList& list = editor().sysVarList();
    list.table().selectRows({1}, true);
    ASSERT_NE(list.shared().current, nullptr);
    list.table().selectRows({0, 1, 2}, true);
    ASSERT_EQ(list.shared().current, nullptr) << "no current row while three are selected";
    const KtDArray<int> selected = list.selectedSysVarIds();
    ASSERT_EQ(selected.count(), 3);
    Widget entry = kwtest::find(list.listMenu(), "editLimitsBtn");
    ASSERT_NE(entry, nullptr);
    XtCallCallbacks(entry, XmNactivateCallback, nullptr);
    MotifEditLimitsDialog& dialog = editor().sysVarLimitsDialog();
    ASSERT_TRUE(dialog.isShown());
    EXPECT_EQ(copyIds(), (std::vector<int>{selected[0], selected[1], selected[2]}));
    EXPECT_EQ(std::string(dialog.title().chars()), "Edit Limits");
}

// A description is shown as it is, whatever it holds.
TEST_F(SysVarCommands, TitlesShowDescriptionsWithPercentSignsAndOfGreatLengthAsTheyAre) {
    const std::string odd = "%s %n %% " + std::string(600, 'x');
    model().setSysVarDescription(2, odd.c_str());
    editor().markAllListsDirty();
    select({2});
    client().editLimits(row(2));
    EXPECT_EQ(std::string(editor().sysVarLimitsDialog().title().chars()), "Edit Limits \"" + odd + "\"");
    client().editScalingLimits(row(2));
    EXPECT_EQ(std::string(editor().scaleLimitsWindow().title().chars()),
              "System Var Limits \"" + odd + "\"");
}

// Limits read from a file with the lower limit above the upper one: OK is refused with the
// dialog's message, the dialog stays open and the model keeps its values.
TEST_F(SysVarCommands, LimitsFromAFileThatDisagreeAreRefusedAtOk) {
    SysVar& v = model().sysVars[3];
    v.setUpperEnabled(true);
    v.setLowerEnabled(true);
    v.upper = 1.0f;
    v.lower = 2.0f;
    select({3});
    client().editLimits(row(3));
    MotifEditLimitsDialog& dialog = editor().sysVarLimitsDialog();
    dialogtest::BoxAnswerer boxes;
    kwtest::ModalDeadline deadline(8000);
    dialogtest::press(dialog.okButton());
    kwtest::runFor(100);
    EXPECT_EQ(boxes.joined(), "The upper limit must be higher than the lower limit.");
    EXPECT_TRUE(dialog.isShown());
    EXPECT_EQ(model().sysVars[3].lower, 2.0f);
    EXPECT_EQ(model().sysVars[3].upper, 1.0f);
    EXPECT_FALSE(callback.saw("clearMotion"));
}

// A limit weight that the limits file's 4 decimals would write as 0 is refused at OK and at
// Apply, in the words of the file's writer; the dialog stays up and the model keeps its
// weights. The smallest weight the decimals keep and 0 itself are taken.
TEST_F(SysVarCommands, LimitWeightsTheFileWouldWriteAsZeroAreRefused) {
    const char* const nearZero =
        "it is nearer to 0 than the 4 decimals the file keeps, which would write it as 0.";
    struct Case {
        bool upper;
        float weight;
        bool apply;
        bool taken;
    } cases[] = {
        {true, 0.00004f, false, false}, {false, 0.00004f, false, false},
        {true, 1e-20f, true, false},    {true, 0.0001f, false, true},
        {false, 0.0001f, true, true},   {true, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.upper ? "upper " : "lower ") + std::to_string(c.weight) +
                     (c.apply ? " Apply" : " OK"));
        SysVar& v = model().sysVars[3];
        v.setUpperEnabled(true);
        v.setLowerEnabled(true);
        v.upper = 1.0f;
        v.lower = -1.0f;
        v.upperWeightGiven = c.upper;
        v.lowerWeightGiven = !c.upper;
        (c.upper ? v.upperWeight : v.lowerWeight) = c.weight;
        select({3});
        client().editLimits(row(3));
        MotifEditLimitsDialog& dialog = editor().sysVarLimitsDialog();
        // The weight reaches the model from the copies only: it is set there first.
        model().sysVars[3].upperWeight = model().sysVars[3].lowerWeight = 0.5f;
        dialogtest::BoxAnswerer boxes;
        kwtest::ModalDeadline deadline(8000);
        dialogtest::press(c.apply ? dialog.applyButton() : dialog.okButton());
        kwtest::runFor(100);
        const float stored = c.upper ? model().sysVars[3].upperWeight : model().sysVars[3].lowerWeight;
        if (c.taken) {
            EXPECT_EQ(boxes.joined(), "");
            EXPECT_EQ(stored, c.weight);
            EXPECT_EQ(dialog.isShown(), c.apply);
        } else {
            EXPECT_EQ(boxes.joined(), std::string("The ") + (c.upper ? "upper" : "lower") +
                                          " limit weight of system variable 3 cannot be saved: " +
                                          nearZero);
            EXPECT_TRUE(dialog.isShown());
            EXPECT_EQ(stored, 0.5f);
        }
        if (dialog.isShown())
            dialog.hide();
    }
}

TEST_F(SysVarCommands, LimitsPreviewGoesToTheSceneWithTheCopiesIds) {
    select({1, 3});
    client().editLimits(nullptr);
    MotifEditLimitsDialog& dialog = editor().sysVarLimitsDialog();
    dialog.preview(0.25f);
    dialog.preview(0);
    ASSERT_EQ(callback.previews.size(), 2u);
    EXPECT_EQ(callback.previews[0], (dialogtest::Preview{{1, 3}, 0.25f}));
    EXPECT_EQ(callback.previews[1], (dialogtest::Preview{{1, 3}, 0.0f}));
}

// Apply writes the copies and keeps the dialog; OK hides it and writes; Cancel writes nothing.
// Each ends the preview.
TEST_F(SysVarCommands, LimitsReachTheModelOnlyThroughApplyOrOk) {
    MotifEditLimitsDialog& dialog = editor().sysVarLimitsDialog();
    const float before = model().sysVars[2].guideValue;
    struct Step {
        const char* button;
        float guide;
        bool stays;
        bool stored;
    };
    const Step steps[] = {{"Cancel", before + 7, false, false},
                          {"Apply", before + 1, true, true},
                          {"OK", before + 2, false, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        select({2});
        client().editLimits(row(2));
        const float expected = s.stored ? s.guide : model().sysVars[2].guideValue;
        dialog.sysVars()[0].guideValue = s.guide;
        dialog.frames().guide.refresh();
        callback.calls.clear();
        const std::string b = s.button;
        dialogtest::press(b == "OK" ? dialog.okButton()
                                    : b == "Apply" ? dialog.applyButton() : dialog.cancelButton());
        EXPECT_EQ(dialog.isShown(), s.stays);
        EXPECT_FLOAT_EQ(model().sysVars[2].guideValue, expected);
        EXPECT_TRUE(callback.saw("clearMotion"));
        if (s.stays)
            dialog.hide();
    }
}

// Variables that disagree on which limits they have keep them through showing the dialog on
// all of them and applying it untouched.
TEST_F(SysVarCommands, ApplyingSeveralVariablesUntouchedKeepsEachOnesLimitsOnOrOff) {
    SysVar& upperOnly = model().sysVars[1];
    upperOnly.setUpperEnabled(true);
    upperOnly.setLowerEnabled(false);
    upperOnly.upper = 0.5f;
    SysVar& both = model().sysVars[2];
    both.setUpperEnabled(true);
    both.setLowerEnabled(true);
    both.upper = 1.0f;
    both.lower = -1.0f;
    SysVar& none = model().sysVars[3];
    none.setUpperEnabled(false);
    none.setLowerEnabled(false);
    select({1, 2, 3});
    client().editLimits(nullptr);
    ASSERT_EQ(copyIds(), (std::vector<int>{1, 2, 3}));
    dialogtest::press(editor().sysVarLimitsDialog().applyButton());
    EXPECT_TRUE(model().sysVars[1].hasUpper());
    EXPECT_FALSE(model().sysVars[1].hasLower());
    EXPECT_EQ(model().sysVars[1].upper, 0.5f);
    EXPECT_TRUE(model().sysVars[2].hasUpper());
    EXPECT_TRUE(model().sysVars[2].hasLower());
    EXPECT_EQ(model().sysVars[2].lower, -1.0f);
    EXPECT_FALSE(model().sysVars[3].hasUpper());
    EXPECT_FALSE(model().sysVars[3].hasLower());
}

// While shown, the dialog follows the selection (the unapplied edit goes); hidden, it does not.
TEST_F(SysVarCommands, LimitsDialogFollowsTheSelection) {
    MotifEditLimitsDialog& dialog = editor().sysVarLimitsDialog();
    select({1});
    client().editLimits(row(1));
    dialog.sysVars()[0].guideValue = 1234.0f;
    select({3});
    EXPECT_EQ(copyIds(), std::vector<int>{3});
    EXPECT_EQ(std::string(dialog.title().chars()), "Edit Limits \"" + desc(3) + "\"");
    select({1});
    EXPECT_EQ(copyIds(), std::vector<int>{1});
    EXPECT_NE(dialog.sysVars()[0].guideValue, 1234.0f) << "the unapplied edit is discarded";
    select({1, 2});
    EXPECT_EQ(copyIds(), (std::vector<int>{1, 2}));
    EXPECT_EQ(std::string(dialog.title().chars()), "Edit Limits");

    // A refresh reloads from the selection too.
    model().sysVars[2].guideValue = 42.0f;
    editor().markAllListsDirty();
    ASSERT_EQ(dialog.sysVars().count(), 2);
    EXPECT_EQ(dialog.sysVars()[1].guideValue, 42.0f);

    dialogtest::press(dialog.cancelButton());
    select({3});
    EXPECT_EQ(copyIds(), (std::vector<int>{1, 2})) << "a hidden dialog keeps its copies";
}

// Both windows stay open beside the lists they follow: neither holds the application's input.
TEST_F(SysVarCommands, TheLimitsDialogAndTheScalingLimitsWindowAreModeless) {
    select({1});
    client().editLimits(row(1));
    client().editScalingLimits(row(1));
    for (Widget dialog : {editor().sysVarLimitsDialog().dialogWidget(),
                          editor().scaleLimitsWindow().dialogWidget()}) {
        ASSERT_NE(dialog, nullptr);
        unsigned char style = 0xff;
        XtVaGetValues(dialog, XmNdialogStyle, &style, nullptr);
        EXPECT_EQ(style, XmDIALOG_MODELESS) << XtName(dialog);
    }
    select({3});
    EXPECT_EQ(copyIds(), std::vector<int>{3});
    EXPECT_EQ(editor().scaleLimitsWindow().limits().sysVarId, 3);
}

// ---- Removal ----

TEST(RemoveSysVarQuestion, FollowsTheUseCounts) {
    struct Case {
        int typeOne, transforms;
        const char* starts; // null: no question
    };
    const char* multiple = "This system variable is mapped to multiple body transformations.";
    const char* typeOne = "This system variable is associated with at least one type one body.";
    const Case cases[] = {{0, 0, nullptr}, {0, 1, nullptr}, {0, 2, multiple}, {0, 5, multiple},
                          {1, 0, typeOne}, {2, 0, typeOne}, {1, 1, typeOne}, {1, 3, typeOne}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.typeOne) + " type-one, " + std::to_string(c.transforms) +
                     " transforms");
        const char* q = RemoveSysVarUtil::question(c.typeOne, c.transforms);
        if (!c.starts) {
            EXPECT_EQ(q, nullptr);
            continue;
        }
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(std::string(q).rfind(c.starts, 0), 0u) << q;
        // With both kinds of use the question speaks of both.
        const bool both = c.typeOne >= 1 && c.transforms >= 1;
        EXPECT_EQ(std::string(q).find("also mappped to multiple") != std::string::npos, both) << q;
    }
}

class RemoveSysVar : public SysVarCommands {
protected:
    // The typical problem has variables of every kind of use.
    void SetUp() override {
        SysVarCommands::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        std::string why;
        ASSERT_TRUE(harness->load(writeProblem(dir, editortest::FixtureSize::Typical), &why)) << why;
        ASSERT_TRUE(harness->clickTab("Hierarchy"));
        ASSERT_TRUE(harness->clickTab("SysVar"));
    }
    // A variable whose transform count is the wanted one (2 meaning two or more).
    int variableUsedBy(int transforms) {
        for (int id = 1; id <= model().sysVars.highestId(); ++id) {
            if (!model().isSysVarValid(id) || model().typeOneUseCount(id) != 0)
                continue;
            const int m = model().sysVarUseCount(id);
            if (transforms >= 2 ? m >= 2 : m == transforms)
                return id;
        }
        return 0;
    }
    // Makes a body that is not of type one a type-one body on the variable.
    void tieTypeOneBody(int id) {
        KagModel* scene = model().sceneModel();
        for (int b = 1; b < scene->bodies.count(); ++b) {
            KagBody* body = scene->body(b);
            if (body && model().isBodyInProbDef(body) && !model().hasTypeOneInfo(body)) {
                model().setTypeOneInfo(body, id, KtPoint(0, 0, 1), 1.0f);
                return;
            }
        }
        ADD_FAILURE() << "no body left to make type one";
    }
    // Runs "Remove" on the row, answering a question with Yes or No; the question's text, or
    // "" when none came.
    std::string removeAnswering(int id, bool yes) {
        std::string asked;
        kwtest::ShownWatch watch("questionMessageBox", [&asked, yes](Widget box) {
            asked = kwtest::messageBoxText(box);
            dialogtest::press(XmMessageBoxGetChild(box, yes ? XmDIALOG_OK_BUTTON
                                                             : XmDIALOG_CANCEL_BUTTON));
        });
        kwtest::ModalDeadline deadline;
        editor().markAllListsDirty();
        client().remove(row(id));
        kwtest::runFor(100);
        return asked;
    }
};

struct RemoveCase {
    const char* name;
    int typeOne, transforms;
    bool asks;
};

void PrintTo(const RemoveCase& c, std::ostream* os) {
    *os << c.name;
}

class RemoveSysVarByUse : public RemoveSysVar, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveSysVarByUse, AsksTheQuestionOfItsUsesAndDeletesOnYesOnly) {
    const RemoveCase& c = GetParam();
    const int id = variableUsedBy(c.transforms);
    ASSERT_NE(id, 0) << "the typical problem has a variable with that many transforms";
    for (int i = 0; i < c.typeOne; ++i)
        tieTypeOneBody(id);
    ASSERT_EQ(model().typeOneUseCount(id), c.typeOne);
    const char* expected = RemoveSysVarUtil::question(c.typeOne, model().sysVarUseCount(id));
    ASSERT_EQ(expected != nullptr, c.asks);
    const int count = model().sysVars.count();
    const int highest = model().sysVars.highestId();
    const std::string next = model().isSysVarValid(id + 1) ? desc(id + 1) : "";

    if (c.asks) {
        EXPECT_EQ(removeAnswering(id, false), expected);
        EXPECT_EQ(model().sysVars.count(), count) << "No changes nothing";
        EXPECT_EQ(model().typeOneUseCount(id), c.typeOne);
    }
    callback.calls.clear();
    EXPECT_EQ(removeAnswering(id, true), expected ? expected : "");
    EXPECT_EQ(model().sysVars.count(), count - 1);
    EXPECT_EQ(model().sysVars.highestId(), highest - 1) << "the ids are closed up";
    if (!next.empty()) {
        EXPECT_EQ(desc(id), next);
    }
    EXPECT_TRUE(callback.saw("mappingChanged"));
    EXPECT_EQ(editor().sysVarList().selectedSysVarIds().count(), 0)
        << "no other variable inherits the removed one's selection";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveSysVarByUse,
    ::testing::Values(RemoveCase{"Unused", 0, 0, false},
                      RemoveCase{"OneTransform", 0, 1, false},
                      RemoveCase{"SeveralTransforms", 0, 2, true},
                      RemoveCase{"TypeOneOnly", 1, 0, true},
                      RemoveCase{"TypeOneAndOneTransform", 1, 1, true}),
    [](const ::testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

// ---- The scaling-limits window ----

class ScaleLimitsWindow : public SysVarCommands {
protected:
    MotifEditScaleLimitsDialog& window() { return editor().scaleLimitsWindow(); }
};

TEST_F(ScaleLimitsWindow, LoadsTheOverridesOrTheUnboundedLimitsWithTheSwitchesOff) {
    const int id = 2;
    KhScaleDefData::LimitOverride_t none;
    none.sysVarId = id;
    model().setSysVarLimitOverride(none, false, 0, 0, false);
    select({id});
    client().editScalingLimits(row(id));
    ASSERT_TRUE(window().isShown());
    EXPECT_STREQ(XtName(window().dialogWidget()), "EditScaleLimitsDialog");
    EXPECT_EQ(std::string(window().title().chars()), "System Var Limits \"" + desc(id) + "\"");
    EXPECT_EQ(window().limits().sysVarId, id);
    EXPECT_EQ(window().limits().lower.value, -3.4028235e38f);
    EXPECT_EQ(window().limits().upper.value, 3.4028235e38f);
    EXPECT_FALSE(window().isLimitsOverride());
    EXPECT_FALSE(window().isGuideOverride());
    EXPECT_TRUE(callback.saw("resetMotion " + std::to_string(model().sysVars.highestId())));

    KhScaleDefData::LimitOverride_t o;
    o.sysVarId = id;
    o.lower = KhScaleDefData::ScaleFloat(-0.5f);
    o.upper = KhScaleDefData::ScaleFloat(0.75f);
    model().setSysVarLimitOverride(o, true, 0.1f, 2.0f, true);
    editor().markAllListsDirty(); // the shown window refreshes
    EXPECT_TRUE(window().isLimitsOverride());
    EXPECT_TRUE(window().isGuideOverride());
    EXPECT_EQ(window().limits().upper.value, 0.75f);
    EXPECT_EQ(window().guide().value, 0.1f);
    EXPECT_EQ(window().guide().weight, 2.0f);

    window().preview(0.3f);
    ASSERT_FALSE(callback.previews.empty());
    EXPECT_EQ(callback.previews.back(), (dialogtest::Preview{{id}, 0.3f}));
}

// OK on the SysVar tab stores the window's records for the selected variable.
TEST_F(ScaleLimitsWindow, OkStoresTheOverridesOfTheSelectedVariable) {
    const int id = 3;
    select({id});
    client().editScalingLimits(row(id));
    window().setLimitsOverride(true);
    XmToggleButtonSetState(window().upperRow().toggle(), True, True);
    XmToggleButtonSetState(window().lowerRow().toggle(), True, True);
    dialogtest::setFieldText(window().upperRow().valueField(), "1.5");
    dialogtest::setFieldText(window().lowerRow().valueField(), "-1.25");
    window().setGuideOverride(true);
    dialogtest::setFieldText(window().guideRow().valueField(), "0.5");
    dialogtest::setFieldText(window().guideRow().weightField(), "3");
    callback.calls.clear();
    dialogtest::press(window().okButton());
    EXPECT_FALSE(window().isShown());
    ASSERT_TRUE(model().hasLimitOverride(id));
    EXPECT_EQ(model().findLimitOverride(id)->upper.value, 1.5f);
    EXPECT_EQ(model().findLimitOverride(id)->lower.value, -1.25f);
    const KhScaleDefData::SysVarGuideOverride* guide =
        model().findGuideOverride(id, ProbSpecModel::globalScope);
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->value, 0.5f);
    EXPECT_EQ(guide->weight, 3.0f);
    EXPECT_TRUE(callback.saw("clearMotion"));

    // Opened again with both switches turned off, OK removes both overrides.
    client().editScalingLimits(row(id));
    window().setLimitsOverride(false);
    window().setGuideOverride(false);
    dialogtest::press(window().okButton());
    EXPECT_FALSE(model().hasLimitOverride(id));
    EXPECT_EQ(model().findGuideOverride(id, ProbSpecModel::globalScope), nullptr);
}

// On a tab other than "Scaling" and "SysVar" the window is emptied, its switches insensitive,
// and OK stores nothing.
TEST_F(ScaleLimitsWindow, AnotherTabEmptiesTheWindowAndOkThereStoresNothing) {
    const int id = 2;
    select({id});
    client().editScalingLimits(row(id));
    window().setLimitsOverride(true);
    // The window may cover the tabs: the tab is chosen as a click on it would.
    editor().tabBox().selectTab("Marker", true);
    EXPECT_EQ(editor().visibleTab(), Editor::kMarker);
    EXPECT_EQ(window().limits().sysVarId, -1);
    EXPECT_EQ(std::string(window().title().chars()), "System Var Limits");
    EXPECT_FALSE(XtIsSensitive(window().limitsToggle()));
    EXPECT_FALSE(XtIsSensitive(window().guideRow().titleToggle()));
    const bool had = model().hasLimitOverride(id);
    dialogtest::press(window().okButton());
    EXPECT_EQ(model().hasLimitOverride(id), had);

    // Back on "SysVar" with the row still selected, the window loads it again.
    editor().tabBox().selectTab("SysVar", true);
    client().editScalingLimits(row(id));
    editor().tabBox().selectTab("Marker", true);
    EXPECT_EQ(window().limits().sysVarId, -1);
    editor().tabBox().selectTab("SysVar", true);
    EXPECT_EQ(window().limits().sysVarId, id);
    EXPECT_TRUE(XtIsSensitive(window().limitsToggle()));
    select({});
    EXPECT_EQ(window().limits().sysVarId, -1) << "no single row: the empty state";
}

// A pose's limit adjustment row on the "Scaling" tab: the window loads the pose's override and
// OK stores it for that pose only.
TEST_F(ScaleLimitsWindow, APoseLimitAdjustmentRowLoadsAndStoresThePosesOverride) {
    std::string why;
    ASSERT_TRUE(harness->load(writeProblem(dir, editortest::FixtureSize::Typical), &why)) << why;
    editor().tabBox().selectTab("SysVar", true);
    const int id = 33; // the typical problem adjusts it in the pose "Stand" to 0 .. 0.1
    ASSERT_TRUE(model().scaleDef().hasPose("Stand"));
    int stand = -1;
    for (int i = 0; i < model().scaleDef().poses.count(); ++i)
        if (model().scaleDef().poses[i] && model().scaleDef().poses[i]->name == "Stand")
            stand = i;
    ASSERT_GE(stand, 0);
    ASSERT_NE(model().findPoseLimitOverride(id, stand), nullptr);
    const float globalUpper = model().findLimitOverride(id)->upper.value;

    select({id});
    client().editScalingLimits(row(id));
    editor().tabBox().selectTab("Scaling", true);
    EXPECT_EQ(window().limits().sysVarId, -1) << "nothing selected on the Scaling tab";
    editor().scalingList().selectPoseLimitOverride("Stand", id);
    editor().refreshScaleLimitsWindow();
    EXPECT_EQ(window().limits().sysVarId, id);
    EXPECT_TRUE(window().isLimitsOverride());
    EXPECT_EQ(window().limits().upper.value, 0.1f);

    dialogtest::setFieldText(window().upperRow().valueField(), "0.2");
    dialogtest::press(window().okButton());
    ASSERT_NE(model().findPoseLimitOverride(id, stand), nullptr);
    EXPECT_EQ(model().findPoseLimitOverride(id, stand)->upper.value, 0.2f);
    EXPECT_EQ(model().findLimitOverride(id)->upper.value, globalUpper) << "the global one stays";
}

} // namespace
