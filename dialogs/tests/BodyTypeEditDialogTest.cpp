// The body-type dialog: its refresh from the model, the proposal when "Type 1" is chosen (only
// along a single-child chain to a driven body, never over the user's choice or text), the
// pre-OK messages by table, values stored as typed, and "Type 0" removing the record.
#include "DialogTestSupport.h"

#include <Xm/ToggleB.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/MotifBodyTypeEditDialog.h"
#include "editor/ProbSpecModel.h"
#include "editor/tests/BodyMapTestSupport.h"
#include "editor/tests/EditorTestSupport.h"
#include "model/KaGraphicMapping.h"
#include "scene/KagModel.h"

namespace {

using editortest::translated;

// Bodies: 1 Pelvis with the only child 2 Spine (undriven) with the only child 3 Chest (rotation
// about Y on variable 2), 4 Arm with two children 5 and 6, 7 Twist (type one on variable 3).
struct BodyTypeFixture : ::testing::Test {
    // Declared before the dialog, which keeps a pointer to it, so that the dialog is destroyed
    // first.
    ProbSpecModel model;
    MotifBodyTypeEditDialog dialog;
    int oks = 0;

    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        model.adoptSceneModel(editortest::makeScene({{0, -1, "Root", KtCoordSystem()},
                                                     {1, 0, "Pelvis", KtCoordSystem()},
                                                     {2, 1, "Spine", translated(0, 1, 0)},
                                                     {3, 2, "Chest", translated(0, 2, 0)},
                                                     {4, 0, "Arm", KtCoordSystem()},
                                                     {5, 4, "Hand", translated(1, 0, 0)},
                                                     {6, 4, "Elbow", translated(1, 0, 0)},
                                                     {7, 0, "Twist", KtCoordSystem()}}));
        KaGraphicMapping* mapping = new KaGraphicMapping;
        // The codes are those of the body maps: 1 is translation along x, 5 rotation about y, 6
        // rotation about z. The Pelvis is itself driven, by variable 1, which must not be taken
        // for its descendant's rotation.
        mapping->addBodyMap(editortest::bodyMap(1, {{1, 1}}));
        mapping->addBodyMap(editortest::bodyMap(3, {{5, 2}}));
        mapping->addBodyMap(editortest::bodyMap(5, {{6, 4}}));
        model.setMapping(mapping);
        // Indexed by variable number. Slots 0 and 5 are null and are not read, since the loop
        // below skips 5; that leaves a gap in the numbers for the list test.
        const char* descriptions[] = {nullptr, "Pelvis tx", "Chest ry", "Twist var", "Hand rz",
                                      nullptr, "100% %s"};
        for (int id : {1, 2, 3, 4, 6}) {
            model.sysVars.ensure(id);
            model.sysVars[id].description = descriptions[id];
        }
        // Variable 3, direction (0, 0, 2) and length -1.25. The direction is deliberately not of
        // unit length, so a test can see whether it is shown unchanged.
        model.setTypeOneInfo(body(7), new TypeOneInfo(3, KtPoint(0, 0, 2), -1.25f));

        dialog.setModality(0);
        dialog.setUserData(&oks);
        dialog.setOkCallback([](MotifBodyTypeEditDialog* d, void* data) {
            ++*static_cast<int*>(data);
            d->hide();
        });
        dialog.create(kwtest::topLevel(), "bodyTypeEditDialog");
        dialog.setModel(&model);
    }
    void TearDown() override {
        // The widget is missing if SetUp ended before creating the dialog, hence the first check.
        if (dialog.dialogWidget() && dialog.isShown())
            dialog.hide();
        // The message list is shared by the whole program; emptying it keeps one test's messages
        // out of the next.
        KtDefaultMessageList.clear();
    }

    KagBody* body(int id) { return model.sceneModel()->body(id); }
    // Setting the body refreshes the dialog from the model, so a second call, even for the same
    // body while the dialog is shown, discards the typed text and the chosen variable.
    void open(int bodyId) {
        dialog.setBody(body(bodyId));
        dialog.show();
        kwtest::waitIdle();
    }
    // The last argument makes Motif call the toggle's callbacks, as a user's click would; without
    // it the state would change but the dialog would not react.
    void chooseTypeOne() { XmToggleButtonSetState(dialog.typeOneToggle(), True, True); }
    void chooseTypeZero() { XmToggleButtonSetState(dialog.typeZeroToggle(), True, True); }
    std::vector<std::string> fields() {
        return {dialogtest::fieldText(dialog.xField()), dialogtest::fieldText(dialog.yField()),
                dialogtest::fieldText(dialog.zField()), dialogtest::fieldText(dialog.lengthField())};
    }
    void typeFields(const std::vector<std::string>& texts) {
        Widget w[4] = {dialog.xField(), dialog.yField(), dialog.zField(), dialog.lengthField()};
        for (int i = 0; i < 4; ++i)
            dialogtest::setFieldText(w[i], texts[size_t(i)]);
    }
    // Returns 0 when no row is selected, which is free for that because the variables here start
    // at 1. The list carries each number in its closure pointer, so it goes through intptr_t both
    // here and in selectVar.
    int selectedVar() {
        if (!dialog.sysVarList().hasSelection())
            return 0;
        return int(reinterpret_cast<intptr_t>(dialog.sysVarList().selectedClosure()));
    }
    void selectVar(int id) {
        dialog.sysVarList().selectClosure(reinterpret_cast<void*>(intptr_t(id)), true);
    }
    bool set(Widget toggle) { return XmToggleButtonGetState(toggle); }
};

TEST_F(BodyTypeFixture, buildsItsWidgetsAndListsEveryVariableInUse) {
    Widget content = dialog.contentForm();
    // The widget names run against the labels: button_2 is "Type 0" and button_1 is "Type 1".
    EXPECT_EQ(XtNameToWidget(content, "radioBox.button_2"), dialog.typeZeroToggle());
    EXPECT_EQ(XtNameToWidget(content, "radioBox.button_1"), dialog.typeOneToggle());
    EXPECT_EQ(kwtest::labelText(dialog.typeZeroToggle()), "Type 0");
    EXPECT_EQ(kwtest::labelText(dialog.typeOneToggle()), "Type 1");
    for (const char* path : {"type1DataForm.vectorFrame.vectorForm.dirSB.dirForm.xText",
                             "type1DataForm.vectorFrame.vectorForm.lengthSB.lengthForm.lengthText",
                             "type1DataForm.sysVarFrame.sysVarForm.sysvarList"})
        EXPECT_NE(XtNameToWidget(content, path), nullptr) << path;
    EXPECT_EQ(kwtest::labelText(kwtest::find(content, "yLabel")), "Y Dir:");
    EXPECT_EQ(kwtest::labelText(kwtest::find(content, "vectorFrameTitle")), "Vector");
    open(1);
    const KtDArray<KtStr> texts = dialog.sysVarList().itemTexts();
    std::vector<std::string> rows;
    for (int i = 0; i < texts.count(); ++i)
        rows.push_back(texts[i].charsOrEmpty());
    // Variable 5 has no row, and the "%s" in the last description appears as it is, not treated as
    // a format.
    EXPECT_EQ(rows, (std::vector<std::string>{"  1  Pelvis tx", "  2  Chest ry", "  3  Twist var",
                                              "  4  Hand rz", "  6  100% %s"}));
    EXPECT_TRUE(set(dialog.typeZeroToggle()));
    EXPECT_FALSE(set(dialog.typeOneToggle()));
    EXPECT_FALSE(XtIsSensitive(dialog.typeOneForm()));
    EXPECT_EQ(selectedVar(), 0);
}

TEST_F(BodyTypeFixture, aTypeOneBodyShowsItsRecordAndARefreshClearsWhatWasTyped) {
    open(7);
    EXPECT_FALSE(set(dialog.typeZeroToggle()));
    EXPECT_TRUE(set(dialog.typeOneToggle()));
    EXPECT_TRUE(XtIsSensitive(dialog.typeOneForm()));
    EXPECT_EQ(fields(), (std::vector<std::string>{"0.000", "0.000", "2.000", "-1.250"}));
    EXPECT_EQ(selectedVar(), 3);
    // Body 4 has no record, so what body 7 showed must disappear although the dialog was not
    // closed in between.
    open(4);
    EXPECT_EQ(fields(), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_TRUE(set(dialog.typeZeroToggle()));
    EXPECT_FALSE(XtIsSensitive(dialog.typeOneForm()));
}

TEST_F(BodyTypeFixture, typeOneProposesTheDrivenDescendantsRotationAndOffset) {
    open(1);
    chooseTypeOne();
    EXPECT_FALSE(set(dialog.typeZeroToggle()));
    EXPECT_TRUE(XtIsSensitive(dialog.typeOneForm()));
    // The search goes from the Pelvis through the undriven Spine to the Chest, whose rotation uses
    // variable 2. That rotation is about Y, giving the direction (0, 1, 0), and the offsets 1 and
    // 2 along the chain add up to the length 3.
    EXPECT_EQ(selectedVar(), 2);
    EXPECT_EQ(fields(), (std::vector<std::string>{"0.000", "1.000", "0.000", "3.000"}));
    chooseTypeZero();
    EXPECT_FALSE(set(dialog.typeOneToggle()));
    EXPECT_FALSE(XtIsSensitive(dialog.typeOneForm()));
}

TEST_F(BodyTypeFixture, theProposalKeepsTheUsersVariableAndText) {
    open(1);
    selectVar(4);
    dialogtest::setFieldText(dialog.zField(), "  7");
    chooseTypeOne();
    EXPECT_EQ(selectedVar(), 4);
    // Text in a single field holds back the proposal for all four; otherwise the user's Z would be
    // mixed with a proposed direction.
    EXPECT_EQ(fields(), (std::vector<std::string>{"", "", "  7", ""}));
    // Blanks alone are no text: the proposal fills the fields but keeps the chosen variable.
    open(1);
    selectVar(6);
    typeFields({" ", "", "\t", ""});
    chooseTypeOne();
    EXPECT_EQ(selectedVar(), 6);
    EXPECT_EQ(fields(), (std::vector<std::string>{"0.000", "1.000", "0.000", "3.000"}));
}

// The Arm's child Hand is driven by variable 4, but with two children there is no single chain to
// follow, so nothing is proposed. Without a mapping no descendant counts as driven, and the Pelvis
// gets no proposal either.
TEST_F(BodyTypeFixture, noProposalAtAForkOrWithoutAMapping) {
    open(4);
    chooseTypeOne();
    EXPECT_EQ(selectedVar(), 0);
    EXPECT_EQ(fields(), (std::vector<std::string>{"", "", "", ""}));
    // Kept so that it can be put back at the end, leaving the model as SetUp made it.
    KaGraphicMapping* mapping = model.mapping();
    model.setMapping(nullptr);
    open(1);
    chooseTypeOne();
    EXPECT_EQ(selectedVar(), 0);
    model.setMapping(mapping);
}

struct RefusedCase {
    const char* name;
    int var; // 0: no row selected
    std::vector<std::string> fields;
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedOk : public BodyTypeFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedOk, showsItsMessageAndChangesNothing) {
    const RefusedCase& c = GetParam();
    open(1);
    chooseTypeOne();
    // Choosing type one has already proposed variable 2 for the Pelvis. The selection must go, or
    // the case without a variable would pass with the proposed one.
    dialog.sysVarList().deselectAll(false);
    if (c.var)
        selectVar(c.var);
    typeFields(c.fields);
    // Both helpers must exist before the press, since the message box appears and is answered
    // while the press is still being handled.
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(boxes.joined(), c.message);
    EXPECT_TRUE(dialog.isShown());
    EXPECT_EQ(oks, 0);
    EXPECT_FALSE(model.hasTypeOneInfo(body(1)));
    // A refusal leaves the typed text alone, so the user can correct the one bad field.
    EXPECT_EQ(fields(), c.fields);
}

// Each row has one fault and is otherwise acceptable. 1e39 exceeds the largest float, about
// 3.4e38, which the message spells out in full. "nan" is refused although C's number parsing
// accepts it, and "-0" counts as zero in the direction check.
const RefusedCase refusedCases[] = {
    {"NoVariable", 0, {"1", "0", "0", "1"}, "Select a System Variable."},
    {"UnreadableX", 2, {"east", "0", "0", "1"}, "Invalid input for X Dir."},
    {"EmptyZ", 2, {"1", "0", "", "1"}, "No value entered for Z Dir."},
    {"NotANumberLength", 2, {"1", "0", "0", "nan"}, "Invalid input for Length."},
    {"HugeY", 2, {"1", "1e39", "0", "1"},
     "The value of Y Dir must be less than or equal to "
     "340282346638528859811704183484516925440.000."},
    {"ZeroDirection", 2, {"0", "-0", "0.0", "4"},
     "The X, Y and Z direction components cannot all be zero."},
    {"ZeroLength", 2, {"0", "0", "1", "0"}, "The length cannot be zero."},
};

INSTANTIATE_TEST_SUITE_P(Table, RefusedOk, ::testing::ValuesIn(refusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BodyTypeFixture, okStoresTheValuesAsTypedAndReturnInAFieldPressesOk) {
    open(1);
    chooseTypeOne();
    selectVar(6);
    typeFields({"2", "0", "0", "-0.5"});
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 1);
    const TypeOneInfo* info = model.typeOneInfo(body(1));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->sysVarId, 6);
    // The direction (2, 0, 0) is stored without being scaled to unit length, and a negative length
    // is accepted: only zero is refused.
    EXPECT_EQ(info->direction.x, 2.0f);
    EXPECT_EQ(info->direction.y, 0.0f);
    EXPECT_EQ(info->length, -0.5f);

    open(7);
    typeFields({"0", "1e-30", "0", "3"});
    // Return in the length field takes the same path as the OK button, so the counter goes up to
    // 2.
    dialogtest::activate(dialog.lengthField());
    EXPECT_EQ(oks, 2);
    // 1e-30 is tiny but not zero, so the direction passes the zero check and keeps its value. It
    // would read 0.000 in the three-decimal form the fields use for a stored record.
    EXPECT_EQ(model.typeOneInfo(body(7))->direction.y, 1e-30f);
    EXPECT_EQ(model.typeOneInfo(body(7))->sysVarId, 3);
}

// Removing the record from body 7 also releases variable 3, whose description turns from "Twist
// var" into "Unused". For body 4, which has no record, OK still goes through, and variable 4 keeps
// its description because the Hand's body map uses it.
TEST_F(BodyTypeFixture, typeZeroRemovesTheRecordAndLeavesAnOrdinaryBodyAlone) {
    open(7);
    chooseTypeZero();
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 1);
    EXPECT_FALSE(model.hasTypeOneInfo(body(7)));
    // Nothing else used the variable.
    EXPECT_STREQ(model.sysVarDescription(3).chars(), "Unused");

    open(4);
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 2);
    EXPECT_FALSE(model.hasTypeOneInfo(body(4)));
    EXPECT_STREQ(model.sysVarDescription(4).chars(), "Hand rz");
}

} // namespace
