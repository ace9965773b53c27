// The body-scaling and constraint commands in vandra: the sample loaded into the main window,
// the commands chosen from the row menus of the "Scaling" tab, their dialogs answered, and the
// scale definition saved with File > Save Component and read back holding exactly the edits.
#include "app/tests/SaveTestSupport.h"

#include <Xm/Xm.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/MainWindowSeams.h"
#include "dialogs/EditorConstraintCommands.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "dialogs/tests/ScalingListRows.h"
#include "editor/ProbSpecModel.h"
#include "math/KtRotation.h"
#include "probdata/KhProbDefData.h"

namespace {

// Drives the constraint commands through the row menus and compares the scale definition in memory
// with the .sdf read back after saving and, in two tests, with what specprobe prints. A test finds
// a row, passes it to choose, answers the dialog through expectShown and pressOk, and checks sd()
// before it saves, so a wrong edit can be told from a wrong save. savedInfo has to follow
// savedAndReadBack, because specprobe reads the files on disk. SetUp gives each test its own main
// window with the sample loaded and the Scaling tab in front.
class ConstraintCommandsTest : public apptest::GuiTest {
protected:
    void SetUp() override {
        apptest::GuiTest::SetUp();
        // The base SetUp may skip the test, but a skip only returns from that function, so without
        // this check the window would still be built.
        if (IsSkipped())
            return;
        main = std::make_unique<apptest::MainWindowShell>();
        psp = apptest::loadSample(*main, workspace);
        // An empty path means the sample did not load, and the tests rely on its rows and bodies.
        ASSERT_NE(psp, "");
        ASSERT_TRUE(editor().tabBox().widget());
        editor().tabBox().selectTab(MotifTextInfoWidget::kTabLabels[MotifTextInfoWidget::kScaling], true);
        kwtest::waitIdle();
        ASSERT_EQ(editor().visibleTab(), MotifTextInfoWidget::kScaling);
    }
    void TearDown() override {
        // The window goes before the base class tears down what it set up, not later with the
        // fixture's members.
        main.reset();
        apptest::GuiTest::TearDown();
    }

    MotifTextInfoWidget& editor() {
        // The cast is unchecked, so it holds only while the main window's editor is a
        // TabbedMainWindowEditor.
        return static_cast<TabbedMainWindowEditor&>(main->window->editor()).widget();
    }
    ProbSpecModel& model() { return *main->window->model(); }
    KhScaleDefData& sd() { return model().scaleDef(); }

    template <class Row> Row* row(std::function<bool(Row*)> test = nullptr) {
        return scalingrows::find<Row>(editor().scalingList(), test);
    }

    // Raises the row's menu as a right click does and chooses the entry of that widget name.
    template <class Row> void choose(Row* row, const char* entry) {
        // Callers pass the result of a dynamic_cast, so a child row of another kind arrives here
        // as null and fails by name instead of crashing. A failed ASSERT leaves only this helper;
        // the calling test goes on.
        ASSERT_NE(row, nullptr);
        XEvent event{};
        event.xbutton.type = ButtonPress;
        event.xbutton.display = kwtest::display();
        event.xbutton.button = 3;
        event.xbutton.x_root = event.xbutton.y_root = 100;
        row->popup(&event);
        // The menu is read after popup(), and the entry is then looked up by widget name, not by
        // its label.
        Widget menu = row->shared()->menu;
        ASSERT_NE(menu, nullptr);
        Widget button = XtNameToWidget(menu, entry);
        ASSERT_NE(button, nullptr) << entry;
        // The menu is taken down before the entry's callback runs, so it is not still up when the
        // command raises its dialog. The callback gets null call data.
        XtUnmanageChild(menu);
        XtCallCallbacks(button, XmNactivateCallback, nullptr);
        kwtest::waitIdle();
    }

    // Checks the widget name as well as the title, which shows that the command opened the
    // intended dialog and not another with a similar title.
    void expectShown(KwDialogBase& dialog, const char* name, const char* title) {
        ASSERT_TRUE(dialog.isShown()) << name;
        EXPECT_STREQ(XtName(dialog.dialogWidget()), name);
        EXPECT_EQ(std::string(dialog.title().charsOrEmpty()), title);
    }
    // A box that OK raises unexpectedly fails the test instead of waiting for an answer.
    void pressOk(KwDialogBase& dialog) {
        // The deadline has to exist before the press, since a modal box would keep control inside
        // the OK callback.
        kwtest::ModalDeadline deadline(8000);
        dialogtest::press(dialog.okButton());
        kwtest::waitIdle();
        EXPECT_FALSE(dialog.isShown());
    }

    // File > Save Component > Scaling Definition, which must ask nothing and touch no other
    // file; then the member file read back against the problem definition.
    std::unique_ptr<KhScaleDefData> savedAndReadBack() {
        // Returns null only when no problem definition can be built, so callers assert on the
        // result. Checks here are EXPECT because gtest's ASSERT needs a function returning void;
        // after a failed read the object still comes back, with the failure recorded.
        const std::string dir = workspace.dir.path();
        // The whole list is compared, so a rewritten .psp or any other extra file in the workspace
        // fails as surely as a missing sample.sdf.
        EXPECT_EQ(apptest::filesWrittenBy(*main, apptest::kSaveScaleDef, dir),
                  std::vector<std::string>{"sample.sdf"});
        KtMessageList messages;
        // Reading a scale definition takes a problem definition, which is built here from the
        // model being edited. The unique_ptr owns it and keeps it alive through the read.
        std::unique_ptr<KhProbDefData> probDef(model().buildProblemDefinition(messages));
        EXPECT_TRUE(probDef);
        if (!probDef)
            return nullptr;
        const KtStr path = main->window->files().currentDescriptor().scaleDef.path;
        EXPECT_EQ(std::string(path.charsOrEmpty()), dir + "/sample.sdf");
        std::unique_ptr<KhScaleDefData> back(new KhScaleDefData);
        EXPECT_TRUE(back->readFile(*probDef, path.chars(), false));
        return back;
    }

    // What specprobe reads from the ".psp" after the last save.
    std::string savedInfo() {
        const testsupport::ProgramRun run = apptest::specprobeInfo(psp);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    std::unique_ptr<apptest::MainWindowShell> main;
    std::string psp;
};

TEST_F(ConstraintCommandsTest, menuEditsOfConstraintsAndAxesAreSavedExactly) {
    // Taken ahead of the first command; the expected state is this value plus the four edits, so a
    // change anywhere else in the definition also fails.
    const KhScaleDefData before = sd();

    // The head's base rotation, typed in degrees.
    choose(dynamic_cast<MotifPosConstBaseRItem*>(row<MotifPosConstItem>()->childAt(3)), "editBtn");
    VectorDialog& rotation = editor().posConstVectorDialog(2);
    expectShown(rotation, "posConstBaseRDialog", "Edit Base Rotation");
    dialogtest::setFieldText(rotation.xField(), "90");
    dialogtest::setFieldText(rotation.yField(), "0");
    dialogtest::setFieldText(rotation.zField(), "0");
    pressOk(rotation);

    // The Stand pose's position constraint gets a local point.
    choose(dynamic_cast<MotifPosePosConstLocalItem*>(row<MotifPosePosConstItem>()->childAt(0)),
           "editBtn");
    VectorDialog& local = editor().posConstVectorDialog(0);
    expectShown(local, "posConstLocalDialog", "Edit Local");
    // Only y is typed; x and z keep what the dialog loaded from the constraint. -0.125 is exact in
    // binary, so it can be compared without a tolerance after the round trip through text.
    dialogtest::setFieldText(local.yField(), "-0.125");
    pressOk(local);

    // LThigh's second axis becomes a combination.
    choose(row<MotifBodyParamAxisItem>([](MotifBodyParamAxisItem* r) {
               auto* scaling = dynamic_cast<MotifBodyParamItem*>(r->parent());
               return scaling && scaling->scaling().bodyName == "LThigh" && r->axis() == 1;
           }),
           "convertToLinearBtn");

    // The global vector constraint's weight.
    choose(row<MotifGlobalConstItem>(), "editBtn");
    EditGlobalConstDialog& vector = editor().vectorConstraintDialog();
    expectShown(vector, "editGlobalConstDialog", "Edit Vector Constraint");
    dialogtest::setFieldText(vector.weightField(), "4");
    pressOk(vector);

    KhScaleDefData expected = before;
    KhScaleDefData::PositionConst_t& head = expected.positionConstraints[0];
    // The dialog takes degrees and the matrix is built from radians: 90 * 0.017453292 gives about
    // 1.5708, the rx that specprobe prints for the head below.
    const float angles[3] = {90 * 0.017453292f, 0, 0};
    const int order[3] = {3, 2, 1};
    KtEulerToMatrix3(head.baseRotation, angles, order);
    expected.poses[0]->positionConstraints[0].localPosition.y = -0.125f;
    KhScaleDefData::Mapping& thigh = expected.findBodyScaling(KtStr("LThigh"))->scalings[1];
    // The term has to take the old variable code before the next line overwrites it with -2. The
    // result is one term with coefficient 1, so the axis still has the same value as before.
    thigh.appendTerm(thigh.code, KhScaleDefData::ScaleFloat(1.0f));
    thigh.code = -2;
    // The weight is carried by the length of the two vectors. Weight 4 leaves both with length 2
    // along y, and 2 * 2 = 4; specprobe prints them as unit directions (0 1 0) with weight=4.
    expected.globalConstraints[0].local = KtPoint(0, 2, 0);
    expected.globalConstraints[0].global = KtPoint(0, 2, 0);
    // Exact comparison in memory, before anything is written, so a failure here belongs to the
    // commands and not to the file format.
    EXPECT_TRUE(sd() == expected);

    std::unique_ptr<KhScaleDefData> back = savedAndReadBack();
    ASSERT_TRUE(back);
    // The file keeps a base rotation as three angles, which give the matrix back to within
    // the angles' digits; everything else reads back exactly.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(back->positionConstraints[0].baseRotation.m[i], head.baseRotation.m[i], 1e-5f)
            << i;
    // With the rotation already checked to 1e-5, the matrix in memory replaces the one read back,
    // so the rest can be compared exactly with a single ==.
    back->positionConstraints[0].baseRotation = sd().positionConstraints[0].baseRotation;
    EXPECT_TRUE(*back == sd()) << "the saved file holds exactly the edits";

    // specprobe shows LThigh's combination of one full term as its variable; the read-back
    // above holds it as a combination.
    const std::string info = savedInfo();
    // Each entry is a full constraint line, so the values that were not edited, such as the head's
    // weight=2 and its transforms, are checked along with the new ones.
    const char* const lines[] = {
        "scaling_position_constraint body=Head parent_body=Chest weight=2 local=(0 0.1 0) "
        "base_transform=(ty=0.3 rx=1.5708) transforms=(ty=s1 rx=0.1+-1*s1)",
        "scaling_position_constraint pose=Stand body=Pelvis weight=1 local=(0 -0.125 0) "
        "base_transform=(ty=0.95)",
        "scaling_vector_constraint body=Spine local_direction=(0 1 0) global_direction=(0 1 0) "
        "weight=4",
    };
    for (const char* line : lines)
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
}

TEST_F(ConstraintCommandsTest, aConstraintsMappingIsEditedInTheBodyMapDialogInScalingMode) {
    // Variables are numbered from 1, so the count before the edit plus one is the number of the
    // variable the dialog should create.
    const int variables = model().scaleVarCount();
    choose(dynamic_cast<MotifPosConstMapGroupItem*>(row<MotifPosConstItem>()->childAt(4)), "editBtn");
    MotifBodyMapEditDialog& dialog = editor().posConstMapDialog();
    expectShown(dialog, "posConstMapEditDialog", "Head Position Constraint Mapping");
    EXPECT_TRUE(dialog.scalingMode);
    EXPECT_EQ(std::string(dialog.referenceName.charsOrEmpty()), "Chest");
    // Button 0 is the x translation, which gives the new variable its _tx ending. The variable is
    // looked for only after OK.
    dialogtest::press(dialog.translationButton(0));
    pressOk(dialog);

    ASSERT_EQ(model().scaleVarCount(), variables + 1);
    EXPECT_EQ(std::string(model().scaleVarName(variables + 1).chars()), "Head_to_Chest_tx");
    const KhScaleDefData::PositionConst_t& head = sd().positionConstraints[0];
    // All mappings are searched for the new variable's number, so the test does not depend on
    // where the transform is placed in the list.
    bool driven = false;
    for (int i = 0; i < head.mappings.count(); ++i)
        driven = driven || head.mappings[i].code == variables + 1;
    EXPECT_TRUE(driven) << "a transform of the head follows the new variable";
    // The edit belongs to the definition's own constraint list; the pose's list must keep its
    // single entry.
    EXPECT_EQ(sd().poses[0]->positionConstraints.count(), 1);

    std::unique_ptr<KhScaleDefData> back = savedAndReadBack();
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == sd());

    const std::string info = savedInfo();
    // The s8 ties this check to a sample with seven scaling variables; adding one to the sample
    // changes the number here and in the tx check below.
    EXPECT_NE(info.find("scaling_var s8 name=Head_to_Chest_tx"), std::string::npos) << info;
    // The space after Head keeps a longer body name from matching, and a pose's constraint cannot
    // match because its line has pose= before body=.
    const size_t at = info.find("scaling_position_constraint body=Head ");
    ASSERT_NE(at, std::string::npos) << info;
    // Cuts out this one line, so a tx=s8 printed elsewhere cannot satisfy the check. If it is the
    // last line with no newline, find gives npos and substr stops at the end of the text.
    const std::string line = info.substr(at, info.find('\n', at) - at);
    EXPECT_NE(line.find("tx=s8"), std::string::npos) << line;
}

// Poses and the definition itself keep separate lists of the same constraint types. The test adds
// a position constraint to the pose and a vector constraint to the definition, and each time
// checks that the other owner's list keeps its length.
TEST_F(ConstraintCommandsTest, poseConstraintCommandsNeverTouchTheGlobalListsAndTheReverse) {
    const KhScaleDefData before = sd();
    choose(row<MotifPosePosConstGroupItem>(), "addBtn");
    BodyPairDialog& pair = editor().bodyPairDialog();
    expectShown(pair, "addGlobalConstScalingDialog", "Add Position Constraint");
    pair.leftList().selectText(KtStr("Head"), false);
    pair.rightList().selectText(KtStr("GLOBAL"), false);
    pressOk(pair);
    // One constraint comes from the sample and one from the dialog.
    ASSERT_EQ(sd().poses[0]->positionConstraints.count(), 2);
    EXPECT_EQ(sd().positionConstraints.count(), before.positionConstraints.count());

    choose(row<MotifGlobalConstGroupItem>(), "addBtn");
    KwListDialog& bodies = editor().scalingBodyChooser();
    expectShown(bodies, "pdBodiesDialog", "Add Vector Constraint");
    bodies.list()->selectText(KtStr("Chest"), false);
    pressOk(bodies);
    EXPECT_EQ(sd().globalConstraints.count(), before.globalConstraints.count() + 1);
    // Compared with the count from before both commands, so a vector constraint added to the pose
    // by either of them would show.
    EXPECT_EQ(sd().poses[0]->globalConstraints.count(), before.poses[0]->globalConstraints.count());

    std::unique_ptr<KhScaleDefData> back = savedAndReadBack();
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == sd());
    // The new constraint is appended, so it is at index 1, and its GLOBAL parent has to survive
    // the file as a name.
    EXPECT_EQ(std::string(back->poses[0]->positionConstraints[1].parentName.chars()), "GLOBAL");
}

} // namespace
