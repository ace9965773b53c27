// The "SysVar" tab's commands in vandra, on the sample problem with the 3D view up: rename
// through the replace dialog, "Edit Limits..." on one and several rows with its title and its
// preview in the 3D view (focus and wheel by XTest), Apply and OK, the dialog following the
// selection, "Remove" with the question its uses call for, the scaling-limits window loaded,
// refreshed by the visible tab and applied, and every change read back from the files that
// File > Save All Changes wrote.
#include "app/tests/SaveTestSupport.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstring>

#include "app/MainWindowSeams.h"
#include "dialogs/EditorSysVarCommands.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "dialogs/RemoveSysVarUtil.h"
#include "editor/AppOptions.h"
#include "editor/motif/MotifSysVarItems.h"
#include "editor/motif/testsupport/SysVarRows.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "view3d/testsupport/ThreeDViewHarness.h"

namespace {

std::string fieldText(Widget field) {
    char* s = XmTextFieldGetString(field);
    std::string text = s ? s : "";
    XtFree(s);
    return text;
}

void setFieldText(Widget field, const std::string& text) {
    XmTextFieldSetString(field, const_cast<char*>(text.c_str()));
}

void press(Widget button) {
    XtCallCallbacks(button, XmNactivateCallback, nullptr);
    kgwtest::pump(30);
}

using apptest::BoxAnswer;
using apptest::isUp;
using apptest::shownBelow;

class SysVarCommandsTest : public apptest::GuiTest {
protected:
    void SetUp() override {
        apptest::GuiTest::SetUp();
        if (IsSkipped())
            return;
        main = std::make_unique<apptest::MainWindowShell>();
        psp = apptest::loadSample(*main, workspace);
        ASSERT_FALSE(psp.empty());
        auto* tabbed = dynamic_cast<TabbedMainWindowEditor*>(&main->window->editor());
        ASSERT_NE(tabbed, nullptr);
        editor = &tabbed->widget();
        Widget button = XtNameToWidget(main->window->topForm(), "innerForm.buttonForm.sceneDialogBtn");
        ASSERT_NE(button, nullptr);
        press(button);
        kgwtest::pump(300);
        ASSERT_TRUE(main->window->threeDView().isWindowShown());
        showTab("SysVar");
    }
    void TearDown() override {
        if (main)
            kwtest::unmanageDialogs(main->shell);
        main.reset();
        apptest::GuiTest::TearDown();
    }

    ProbSpecModel& model() { return *main->window->model(); }
    std::string desc(int id) { return model().sysVarDescription(id).charsOrEmpty(); }

    // Chooses the tab as a click on its label does.
    void showTab(const char* label) {
        editor->tabBox().selectTab(label, true);
        kgwtest::pump(30);
    }
    MotifSVItem* row(int id) { return editortest::sysVarRow(editor->sysVarList(), id); }
    // Selects exactly these variables' rows as the user's clicks do, with notification.
    void select(const std::vector<int>& ids) {
        std::vector<int> rows;
        for (int id : ids)
            rows.push_back(editor->sysVarList().table().rowOfClosure(row(id)));
        editor->sysVarList().table().selectRows(rows, true);
        kgwtest::pump(30);
    }
    // The command of a row's menu entry, run on the current (single selected) row.
    void runRowCommand(void (MotifSVItemMenuCallbacks::*command)(MotifSVItem*)) {
        editor->sysVarList().shared().run(command);
        kgwtest::pump(50);
    }
    // The 3D view drawn now; the pixels that differ from the other picture.
    long differingPixels(const view3dtest::ScenePicture& a, const view3dtest::ScenePicture& b) {
        long n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (!view3dtest::closeColour(a.at(x, y), b.at(x, y), 8))
                    ++n;
        return n;
    }
    std::unique_ptr<view3dtest::ScenePicture> picture() {
        kgwtest::pump(50);
        auto p = std::make_unique<view3dtest::ScenePicture>(main->window->threeDView());
        EXPECT_TRUE(p->ok());
        return p;
    }

    std::unique_ptr<apptest::MainWindowShell> main;
    MotifTextInfoWidget* editor = nullptr;
    std::string psp;
};

// ---- Rename ----

TEST_F(SysVarCommandsTest, RenameGoesThroughTheReplaceDialog) {
    select({4});
    runRowCommand(&MotifSVItemMenuCallbacks::rename);
    ReplaceDialog& dialog = editor->sysVarRenameDialog();
    ASSERT_TRUE(dialog.isShown());
    EXPECT_EQ(fieldText(dialog.searchField()), "Pelvis RZ");
    EXPECT_FALSE(XtIsSensitive(dialog.searchField()));
    setFieldText(dialog.replaceField(), "Pelvis Yaw");
    press(dialog.okButton());
    EXPECT_FALSE(dialog.isShown());
    EXPECT_EQ(desc(4), "Pelvis Yaw");
    ASSERT_NE(row(4), nullptr);
    EXPECT_NE(std::string(row(4)->text().charsOrEmpty()).find("Pelvis Yaw"), std::string::npos)
        << "the list was rebuilt";
}

// ---- The limits dialog ----

TEST_F(SysVarCommandsTest, EditLimitsOnOneAndOnSeveralRowsFollowingTheSelection) {
    MotifEditLimitsDialog& dialog = editor->sysVarLimitsDialog();
    select({4});
    runRowCommand(&MotifSVItemMenuCallbacks::editLimits);
    ASSERT_TRUE(dialog.isShown());
    EXPECT_EQ(std::string(dialog.title().chars()), "Edit Limits \"Pelvis RZ\"");
    ASSERT_EQ(dialog.sysVars().count(), 1);
    EXPECT_EQ(dialog.sysVars()[0].id, 4);
    EXPECT_EQ(fieldText(dialog.frames().upper.valueField()), "3.14159");

    select({4, 5, 6}); // the shown dialog follows
    EXPECT_EQ(std::string(dialog.title().chars()), "Edit Limits");
    ASSERT_EQ(dialog.sysVars().count(), 3);
    EXPECT_EQ(dialog.sysVars()[2].id, 6);

    select({7});
    EXPECT_EQ(std::string(dialog.title().chars()), "Edit Limits \"Spine RZ\"");
    EXPECT_EQ(fieldText(dialog.frames().upper.valueField()), "0.8");
    press(dialog.cancelButton());
    EXPECT_FALSE(dialog.isShown());
}

// While a value field has the focus, or its wheel turns, the 3D view shows the pose at the
// value; the pose goes when the focus leaves, and Apply and OK drop it with the values stored.
// With "applyMotionAlways" off, as the preview motion is the view's own.
TEST_F(SysVarCommandsTest, ThePreviewShowsInTheSceneWhileAFieldHasTheFocusOrAWheelTurns) {
    struct OptionGuard {
        AppOptions saved = AppOptions::instance();
        ~OptionGuard() { AppOptions::instance() = saved; }
    } guard;
    AppOptions::instance().applyMotionAlways = false;
    // The whole body in view, nothing but the body drawn.
    MotifThreeDView& view = main->window->threeDView();
    view.scene().mAxes.hidden = true;
    view.scene().mFloor.hidden = true;
    KtDArray<KtPoint> points;
    for (TempMarker* m : view3dtest::markersOf(model()))
        points.append(m->worldPosition());
    view.scene().nearClip = 0.01f;
    view.scene().framePoints(points, true);

    MotifEditLimitsDialog& dialog = editor->sysVarLimitsDialog();
    select({4}); // the pelvis yaw turns the whole body
    runRowCommand(&MotifSVItemMenuCallbacks::editLimits);
    ASSERT_TRUE(dialog.isShown());
    kgwtest::pump(200);
    auto rest = picture(); // every variable at 0
    const KaMotion* preview = view.firstAnim()->motion();
    ASSERT_NE(preview, nullptr) << "the dialog gave the view a motion of its own";

    kwtest::click(dialog.frames().upper.valueField());
    kgwtest::pump(100);
    auto focused = picture();
    EXPECT_GT(differingPixels(*rest, *focused), 200) << "the pose at the upper limit shows";

    // The guide of the variable is 0: its field previews the pose at rest.
    kwtest::click(dialog.frames().guide.valueField());
    kgwtest::pump(100);
    EXPECT_LT(differingPixels(*rest, *picture()), 20) << "the preview went with the focus";

    // A drag on the upper wheel turns it and previews the value it shows.
    Widget area = dialog.frames().upper.wheel().drawingArea();
    Display* d = kwtest::display();
    kwtest::movePointerTo(area, 40, 8);
    kwtest::waitIdle();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    kwtest::waitIdle();
    kwtest::movePointerTo(area, 80, 8);
    kwtest::waitIdle();
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    kwtest::waitIdle();
    const std::string turned = fieldText(dialog.frames().upper.valueField());
    EXPECT_NE(turned, "3.14159");
    auto turnedPose = picture();
    EXPECT_GT(differingPixels(*rest, *turnedPose), 200);

    // OK ends the preview and drops the preview motion; the values are stored.
    setFieldText(dialog.frames().lower.valueField(), "-1.5");
    press(dialog.okButton());
    EXPECT_FALSE(dialog.isShown());
    EXPECT_FLOAT_EQ(model().sysVars[4].upper, std::stof(turned)) << "the wheel's value";
    EXPECT_FLOAT_EQ(model().sysVars[4].lower, -1.5f);
    EXPECT_NE(view.firstAnim()->motion(), preview);
    EXPECT_GT(differingPixels(*turnedPose, *picture()), 200) << "the previewed pose went";

    // Apply stores the values and drops the preview motion too, the dialog staying up.
    runRowCommand(&MotifSVItemMenuCallbacks::editLimits);
    preview = view.firstAnim()->motion();
    kwtest::click(dialog.frames().upper.valueField());
    kgwtest::pump(100);
    EXPECT_GT(differingPixels(*rest, *picture()), 200);
    setFieldText(dialog.frames().upper.valueField(), "2");
    press(dialog.applyButton());
    EXPECT_TRUE(dialog.isShown());
    EXPECT_FLOAT_EQ(model().sysVars[4].upper, 2.0f);
    EXPECT_NE(view.firstAnim()->motion(), preview);
}

// A refused check keeps the dialog open and the model as it was.
TEST_F(SysVarCommandsTest, ALowerLimitAboveTheUpperOneIsRefused) {
    MotifEditLimitsDialog& dialog = editor->sysVarLimitsDialog();
    select({7});
    runRowCommand(&MotifSVItemMenuCallbacks::editLimits);
    setFieldText(dialog.frames().lower.valueField(), "2");
    BoxAnswer answer(main->shell, "errorMessageBox", XmDIALOG_OK_BUTTON);
    kwtest::ModalDeadline deadline(8000);
    press(dialog.okButton());
    EXPECT_EQ(answer.text(), "The upper limit must be higher than the lower limit.");
    EXPECT_TRUE(dialog.isShown());
    EXPECT_FLOAT_EQ(model().sysVars[7].lower, -0.8f);
}

// ---- Removal ----

struct RemoveCase {
    const char* name;
    int typeOne;    // type-one bodies tied to the variable in the sample
    int transforms; // 0, 1, or 2 for two or more
};

void PrintTo(const RemoveCase& c, std::ostream* os) {
    *os << c.name;
}

class RemoveTest : public SysVarCommandsTest, public ::testing::WithParamInterface<RemoveCase> {
protected:
    int variableUsedAs(const RemoveCase& c) {
        for (int id = 1; id <= model().sysVars.highestId(); ++id) {
            if (!model().isSysVarValid(id) || model().typeOneUseCount(id) != c.typeOne)
                continue;
            const int m = model().sysVarUseCount(id);
            if (c.transforms >= 2 ? m >= 2 : m == c.transforms)
                return id;
        }
        return 0;
    }
};

TEST_P(RemoveTest, AsksTheQuestionItsUsesCallForAndClosesTheIds) {
    const int id = variableUsedAs(GetParam());
    ASSERT_NE(id, 0) << "the sample has such a variable";
    const char* expected =
        RemoveSysVarUtil::question(model().typeOneUseCount(id), model().sysVarUseCount(id));
    const int count = model().sysVars.count();
    const std::string next = desc(id + 1);
    select({id});
    BoxAnswer answer(main->shell, "questionMessageBox", XmDIALOG_OK_BUTTON);
    {
        kwtest::ModalDeadline deadline(8000);
        runRowCommand(&MotifSVItemMenuCallbacks::remove);
        kgwtest::pump(200);
    }
    EXPECT_EQ(answer.text(), expected ? expected : "");
    EXPECT_EQ(model().sysVars.count(), count - 1);
    EXPECT_EQ(desc(id), next) << "the next variable took the id";
    ASSERT_NE(row(id), nullptr);
    EXPECT_NE(std::string(row(id)->text().charsOrEmpty()).find(next), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveTest,
    ::testing::Values(RemoveCase{"Unused", 0, 0}, RemoveCase{"OneTransform", 0, 1},
                      RemoveCase{"SeveralTransforms", 0, 2}, RemoveCase{"TypeOneBody", 1, 0}),
    [](const ::testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

// ---- The scaling-limits window ----

TEST_F(SysVarCommandsTest, TheScalingLimitsWindowLoadsRefreshesByTabAndApplies) {
    MotifEditScaleLimitsDialog& window = editor->scaleLimitsWindow();
    select({32}); // the sample overrides -1.5 to 2
    runRowCommand(&MotifSVItemMenuCallbacks::editScalingLimits);
    ASSERT_TRUE(window.isShown());
    EXPECT_EQ(std::string(window.title().chars()), "System Var Limits \"" + desc(32) + "\"");
    EXPECT_TRUE(window.isLimitsOverride());
    EXPECT_EQ(window.limits().lower.value, -1.5f);
    EXPECT_EQ(window.limits().upper.value, 2.0f);

    showTab("Marker");
    EXPECT_EQ(window.limits().sysVarId, -1);
    EXPECT_FALSE(XtIsSensitive(window.limitsToggle()));
    showTab("SysVar");
    EXPECT_EQ(window.limits().sysVarId, 32);

    select({33});
    EXPECT_EQ(window.limits().sysVarId, 33);
    EXPECT_TRUE(window.upperRow().isMeasured()) << "the measured upper limit of the sample";

    select({32});
    setFieldText(window.upperRow().valueField(), "2.5");
    window.setGuideOverride(true);
    setFieldText(window.guideRow().valueField(), "0.25");
    setFieldText(window.guideRow().weightField(), "4");
    press(window.okButton());
    EXPECT_FALSE(window.isShown());
    ASSERT_TRUE(model().hasLimitOverride(32));
    EXPECT_EQ(model().findLimitOverride(32)->upper.value, 2.5f);
    ASSERT_NE(model().findGuideOverride(32, ProbSpecModel::globalScope), nullptr);
    EXPECT_EQ(model().findGuideOverride(32, ProbSpecModel::globalScope)->weight, 4.0f);
}

// ---- The saved files ----

#ifdef VANDRA_SPECPROBE
TEST_F(SysVarCommandsTest, EveryChangeShowsInTheSavedFiles) {
    // Rename v4, give v5 an upper limit of 1 with weight 2, override v7's scaling limits.
    select({4});
    runRowCommand(&MotifSVItemMenuCallbacks::rename);
    setFieldText(editor->sysVarRenameDialog().replaceField(), "Pelvis Yaw");
    press(editor->sysVarRenameDialog().okButton());

    MotifEditLimitsDialog& limits = editor->sysVarLimitsDialog();
    select({5});
    runRowCommand(&MotifSVItemMenuCallbacks::editLimits);
    XmToggleButtonSetState(limits.frames().upper.weightToggle(), True, True);
    setFieldText(limits.frames().upper.valueField(), "1");
    setFieldText(limits.frames().upper.weightField(), "2");
    press(limits.okButton());

    MotifEditScaleLimitsDialog& window = editor->scaleLimitsWindow();
    select({7});
    runRowCommand(&MotifSVItemMenuCallbacks::editScalingLimits);
    window.setLimitsOverride(true);
    XmToggleButtonSetState(window.upperRow().toggle(), True, True);
    XmToggleButtonSetState(window.lowerRow().toggle(), True, True);
    setFieldText(window.upperRow().valueField(), "0.5");
    setFieldText(window.lowerRow().valueField(), "-0.25");
    press(window.okButton());
    ASSERT_TRUE(model().hasLimitOverride(7));

    // Remove the unused v34: v35 takes its id.
    ASSERT_EQ(model().sysVarUseCount(34) + model().typeOneUseCount(34), 0);
    const std::string moved = desc(35);
    select({34});
    runRowCommand(&MotifSVItemMenuCallbacks::remove);
    ASSERT_EQ(desc(34), moved);

    // File > Save All Changes writes the changed members over the copies the .psp names; it
    // asks nothing and reports nothing.
    EXPECT_EQ(apptest::filesWrittenBy(*main, apptest::kSaveAllChanges, workspace.dir.path()),
              (std::vector<std::string>{"sample.lmt", "sample.pdf", "sample.sdf"}));
    const testsupport::ProgramRun run = apptest::specprobeInfo(psp);
    ASSERT_EQ(run.status, 0) << run.err;
    const char* lines[] = {
        "sys_var v4 description=\"Pelvis Yaw\"",
        "sys_var v5 description=\"Pelvis RY\" lower_limit=-3.14159 upper_limit=1 upper_limit_weight=2",
        "scaling_sys_var_limit_override sys_var=v7 lower_limit=-0.25 upper_limit=0.5",
    };
    for (const char* line : lines)
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    EXPECT_NE(run.out.find("sys_var v34 description=\"" + moved + "\""), std::string::npos)
        << run.out;
}
#endif

} // namespace
