// The "Scaling" tab's commands in the program: the selected body scaling's axes drawn in the
// 3D view and cleared by another row or tab, and edits made through the row menus that reach
// the scale definition as File > Save Component writes it and specprobe reads it back.
#include "app/tests/SaveTestSupport.h"

#include <Xm/List.h>
#include <Xm/MessageB.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/MainWindowSeams.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "dialogs/testsupport/RowSearch.h"
#include "editor/motif/MotifPoseItems.h"
#include "editor/motif/MotifScalingItems.h"
#include "editor/motif/MotifSysVarItems.h"
#include "editor/ProbSpecModel.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "view3d/ScalingAxesDrawable.h"
#include "view3d/testsupport/ThreeDViewHarness.h"
#include "widgets/KwTextField.h"

namespace {

// Runs a whole main window on a loaded sample and drives it from within the same process. SetUp
// leaves the Scaling tab in front; the helpers then find a row by its type, select it or fire its
// menu entry's callback, and fill in the dialog that comes up. One test judges the result by
// counting axis colours in pictures of the view. The other compares the text a separate program
// prints before the edits and after the save, so an edit counts only once it has reached the disk.
// Its edits build on each other, so their order matters.
class ScalingInVandra : public apptest::GuiTest {
protected:
    void SetUp() override {
        apptest::GuiTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before a window is built.
        if (IsSkipped())
            return;
        main = std::make_unique<apptest::MainWindowShell>();
        psp = apptest::loadSample(*main, workspace);
        ASSERT_FALSE(psp.empty());
        ASSERT_TRUE(clickTab("Scaling"));
    }
    void TearDown() override {
        // TearDown runs after a skipped or failed SetUp too, when there may be no window.
        if (main)
            kwtest::unmanageDialogs(main->shell);
        // Left to the fixture's destructor, the window would outlive the base TearDown.
        main.reset();
        apptest::GuiTest::TearDown();
    }

    MotifTextInfoWidget& editor() {
        // The cast to a reference throws std::bad_cast if the window has another kind of editor.
        return dynamic_cast<TabbedMainWindowEditor&>(main->window->editor()).widget();
    }
    ProbSpecModel& model() { return *main->window->model(); }
    MotifScalingGroupList& list() { return editor().scalingList(); }

    // Clicks the tab's label, as a user switches tabs.
    bool clickTab(const char* label) {
        Widget tab = editor().tabBox().labelWidget(label);
        if (!tab)
            return false;
        kwtest::click(tab);
        kgwtest::pump(100);
        // Reads the visible tab back, so false means either that no such label exists or that the
        // click did not switch to it.
        return std::string(MotifTextInfoWidget::kTabLabels[editor().visibleTab()]) == label;
    }

    // With no test given, the row type alone decides, which suits group rows and cases where the
    // particular row does not matter.
    template <class Row> Row* row(std::function<bool(Row*)> test = nullptr) {
        return editorharness::findRow<Row>(&list().root(), test);
    }
    void select(KwHListItem* item) {
        ASSERT_NE(item, nullptr);
        list().tree().selectItem(item, true);
        kgwtest::pump(50);
    }

    // Runs a row's menu entry as its activation does, after checking its label.
    template <class Record, class Row>
    void menu(Record& record, Row* r, const char* entry, const char* label) {
        // A failed ASSERT leaves only this helper and the calling test goes on, so the helpers
        // that take a widget check it for null again.
        ASSERT_NE(r, nullptr) << entry;
        Widget button = kwtest::find(record.menu, entry);
        ASSERT_NE(button, nullptr) << entry;
        EXPECT_EQ(apptest::labelOf(button), label);
        // The activation below passes no call data, so the row it is meant for has to be set
        // first.
        record.current = r;
        XtCallCallbacks(button, XmNactivateCallback, nullptr);
        kgwtest::pump(50);
    }
    // The shown dialog of the widget name, with its title checked.
    Widget dialog(const char* name, const char* title) {
        kgwtest::pump(50);
        // The dialogs live below the main window's own shell.
        Widget w = apptest::shownBelow(main->shell, name);
        EXPECT_NE(w, nullptr) << name << " is not shown";
        if (w) {
            char* t = nullptr;
            // The title belongs to the dialog's shell, the parent of the widget found. The string
            // stays the shell's own and is not freed.
            XtVaGetValues(XtParent(w), XmNtitle, &t, nullptr);
            EXPECT_EQ(std::string(t ? t : ""), title) << name;
        }
        return w;
    }
    void type(Widget w, const char* field, const char* text) {
        ASSERT_NE(w, nullptr);
        Widget f = kwtest::find(w, field);
        ASSERT_NE(f, nullptr) << field;
        KwTextFieldSetString(f, text);
    }
    void ok(Widget w) {
        ASSERT_NE(w, nullptr);
        XtCallCallbacks(kwtest::find(w, "OKBtn"), XmNactivateCallback, nullptr);
        kgwtest::pump(50);
        // A dialog that refuses its input stays managed, so this also shows that the typed values
        // were accepted.
        EXPECT_FALSE(XtIsManaged(w)) << XtName(w) << " stays open";
    }
    // Runs the command, answering the question it asks "Yes"; the question's text.
    std::string yesTo(std::function<void()> command) {
        // Set up before the command runs, because the question comes up inside the command and has
        // to be answered there.
        apptest::BoxAnswer yes(main->shell, "questionMessageBox", XmDIALOG_OK_BUTTON);
        kwtest::ModalDeadline deadline;
        command();
        kgwtest::pump(50);
        return yes.text();
    }

    // The scale-definition lines specprobe gives for the .psp.
    std::vector<std::string> scalingLines() {
        // The probe reads the files on disk, so edits not yet saved do not show in its lines.
        const testsupport::ProgramRun run = apptest::specprobeInfo(psp);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> lines;
        std::istringstream in(run.out);
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, 8, "scaling_") == 0 || line.compare(0, 4, "body_scaling") == 0)
                lines.push_back(line);
        return lines;
    }

    std::unique_ptr<apptest::MainWindowShell> main;
    std::string psp;
};

TEST_F(ScalingInVandra, TheSelectedBodyScalingsAxesShowInTheView) {
    MotifThreeDView& view = main->window->threeDView();
    view.show();
    // The pictures below need a GL context, which exists only some time after the window is shown.
    ASSERT_TRUE(kgwtest::runUntil([&view] { return view.scene().mainWindow.isGLInitialized(); },
                                  5000));
    kgwtest::pump(100);
    using view3dtest::ScenePicture;
    const uint32_t* colours = ScalingAxesDrawable::kAxisColours;

    MotifBodyParamItem* scaling = row<MotifBodyParamItem>(
        [](MotifBodyParamItem* r) { return r->scaling().bodyName == "Spine"; });
    select(scaling);
    ScenePicture all(view);
    ASSERT_TRUE(all.ok());
    // The third axis points at the eye: the first two show.
    EXPECT_EQ(view.scalingAxesDrawable().shownBodyId,
              model().sceneModel()->findBody("Spine")->id());
    for (int axis = 0; axis < 2; ++axis)
        EXPECT_GT(all.count(colours[axis], 2), 0) << "axis " << axis;
    // The body's own row is selected and not one of its axes, so nothing is highlighted yet.
    EXPECT_EQ(all.count(ScalingAxesDrawable::kSelectedColour, 2), 0);

    MotifBodyParamAxisItemBase* first = nullptr;
    // The body row may have children of other kinds; the cast passes over them.
    for (KwHListItem* r : scaling->childVector())
        if (auto* a = dynamic_cast<MotifBodyParamAxisItemBase*>(r))
            if (a->axis() == 0)
                first = a;
    select(first);
    ScenePicture one(view);
    EXPECT_GT(one.count(ScalingAxesDrawable::kSelectedColour, 2), 0);
    // The highlight replaces the axis's own colour and is not drawn in addition to it, while the
    // second axis keeps its colour.
    EXPECT_EQ(one.count(colours[0], 2), 0) << "the selected axis in its own colour";
    EXPECT_GT(one.count(colours[1], 2), 0);

    // A scale variable belongs to no body, so selecting one must clear the axes, the highlight
    // included.
    select(row<MotifScaleVarItem>());
    ScenePicture none(view);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(none.count(colours[axis], 2), 0);
    EXPECT_EQ(none.count(ScalingAxesDrawable::kSelectedColour, 2), 0);

    select(scaling = row<MotifBodyParamItem>(
               [](MotifBodyParamItem* r) { return r->scaling().bodyName == "Spine"; }));
    // Proves the axes are back before the tab changes; without this the zero counts below would
    // hold even if the switch removed nothing.
    EXPECT_GT(ScenePicture(view).count(colours[1], 2), 0);
    ASSERT_TRUE(clickTab("Marker"));
    ScenePicture otherTab(view);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(otherTab.count(colours[axis], 2), 0) << "another tab removes them";
}

// Edits through the row menus change exactly those lines of the written scale definition.
TEST_F(ScalingInVandra, WrittenScaleDefinitionHoldsExactlyTheEdits) {
    // Taken before any edit is saved, as the save overwrites the file these lines come from.
    const std::vector<std::string> before = scalingLines();
    ASSERT_FALSE(before.empty());
    MotifScalingGroupList::Records& r = list().records();

    // The unused variable s7 goes, then "Reach" takes its number.
    EXPECT_EQ(yesTo([&] {
                  menu(r.scaleVar,
                       row<MotifScaleVarItem>([](MotifScaleVarItem* v) { return v->index() == 7; }),
                       "removeBtn", "Remove");
              }),
              "Remove scaling var \"Free\"?");
    menu(r.scaleVarGroup, row<MotifScaleVarGroupItem>(), "addBtn", "Add...");
    Widget d = dialog("editScaleVarDialog", "Add Scaling Variable");
    type(d, "nameText", "Reach");
    ok(d);

    menu(r.weight, row<MotifMarkerWeightOverrideItem>(), "editBtn", "Edit...");
    d = dialog("floatDialog", "Edit Weight");
    type(d, "valueText", "0.75");
    ok(d);
    menu(r.weightGroup, row<MotifMarkerWeightOverrideGroupItem>(), "editBtn",
         "Edit Default Weight...");
    // The same dialog name serves the single weight and the default one, so the title tells which
    // of them is open.
    d = dialog("floatDialog", "Edit Default Weight");
    type(d, "valueText", "2");
    ok(d);

    // v32's global override goes; the first listed variable gets one at 0.
    menu(r.limit, row<MotifSVLimitOverrideItem>([](MotifSVLimitOverrideItem* o) { return o->id() == 32; }),
         "removeBtn", "Remove");
    menu(r.limitGroup, row<MotifSVLimitOverrideGroupItem>(), "addBtn", "Add...");
    d = dialog("addSVLimitOverrideDialog", "Add System Variable Limit Override");
    ASSERT_NE(d, nullptr);
    Widget listWidget = XtNameToWidget(d, "*scrolledList");
    ASSERT_NE(listWidget, nullptr);
    // Motif list positions start at 1. False skips the selection callback, so the dialog has to
    // read the selection itself when OK is pressed.
    XmListSelectPos(listWidget, 1, False);
    int firstFree = 0;
    // Finds the id the dialog should list first: the lowest valid one without an override, so if
    // v1 has one and v2 is valid without, the result is 2. It must run before OK, which gives that
    // variable its override and would move the search on to the next.
    for (int id = 1; id < model().sysVars.elementCount() && !firstFree; ++id)
        if (model().isSysVarValid(id) && !model().hasLimitOverride(id))
            firstFree = id;
    ok(d);

    // The entry's widget is named editBtn although its label reads "Add...", so the label check
    // matters here.
    menu(r.posesGroup, row<MotifPosesGroupItem>(), "editBtn", "Add...");
    d = dialog("poseNameDialog", "Add Pose");
    type(d, "valueText", "Crouch");
    ok(d);
    // Renaming the pose must carry its own limit override along: the v32 lower limit of 1.2 moves
    // from Sit to Kneel, untouched by the removal of v32's global override above.
    menu(r.pose, row<MotifPoseItem>([](MotifPoseItem* p) { return p->pose().name == "Sit"; }),
         "editBtn", "Edit...");
    d = dialog("poseNameDialog", "Edit Pose");
    type(d, "valueText", "Kneel");
    ok(d);

    // File > Save Component > Scaling Definition writes the member file, asking nothing and
    // touching no other file; specprobe reads it back.
    EXPECT_EQ(apptest::filesWrittenBy(*main, apptest::kSaveScaleDef, workspace.dir.path()),
              std::vector<std::string>{"sample.sdf"});
    const std::vector<std::string> after = scalingLines();

    // Starts with all the old lines; each new line cancels one equal old one. What stays in gone
    // was removed, and what finds no partner is new. Line order plays no part, but duplicates
    // count: a line present twice before and once after leaves one in gone.
    std::multiset<std::string> gone(before.begin(), before.end()), came;
    for (const std::string& line : after) {
        auto at = gone.find(line);
        // Erasing by iterator drops a single copy, where erasing by value would drop all equal
        // lines.
        if (at != gone.end())
            gone.erase(at);
        else
            came.insert(line);
    }
    const std::string v = "v" + std::to_string(firstFree);
    // A changed line shows up on both sides, old here and new below: the marker weight leaves as
    // 0.5 and comes back as 0.75. An edit with a side effect on another line would add an entry
    // and fail the comparison.
    EXPECT_EQ(gone, (std::multiset<std::string>{
                        "scaling_var s7 name=Free",
                        "scaling_params scale_real_count=48 default_real_weight=1",
                        "scaling_real_weight_override marker_id=5 weight=0.5",
                        "scaling_sys_var_limit_override sys_var=v32 lower_limit=-1.5 upper_limit=2",
                        "scaling_pose Sit",
                        "scaling_sys_var_limit_override pose=Sit sys_var=v32 lower_limit=1.2",
                    }));
    // One line more than went, since the pose Crouch replaces nothing. The default weight shares
    // its line with the count of 48, which must stay the same.
    EXPECT_EQ(came, (std::multiset<std::string>{
                        "scaling_var s7 name=Reach",
                        "scaling_params scale_real_count=48 default_real_weight=2",
                        "scaling_real_weight_override marker_id=5 weight=0.75",
                        "scaling_sys_var_limit_override sys_var=" + v + " lower_limit=0 upper_limit=0",
                        "scaling_pose Kneel",
                        "scaling_sys_var_limit_override pose=Kneel sys_var=v32 lower_limit=1.2",
                        "scaling_pose Crouch",
                    }));
}

} // namespace
