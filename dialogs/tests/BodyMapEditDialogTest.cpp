// The body-map dialog on copies: adding transforms with their new variables, removing them
// and the new variables they leave unused, OK committing and Cancel leaving the model alone;
// the rows by table in both modes with the shared-use suffix, the buttons per row kind,
// convert, move (transforms without a row kept in place), the type-one warning, the term,
// constant and variable sub-dialogs acting on the transform they were opened on; scaling mode
// naming and renumbering the new scaling variables; and maps a hand-edited file can give.
#include "DialogTestSupport.h"

#include <Xm/List.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/MotifBodyMapEditDialog.h"
#include "editor/ProbSpecModel.h"
#include "editor/SysVarRenumbering.h"
#include "editor/tests/BodyMapTestSupport.h"
#include "editor/tests/EditorTestSupport.h"
#include "model/KaGraphicMapping.h"
#include "scene/KagModel.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

using editortest::comb;
using editortest::describe;
using editortest::scaleMapping;
using testsupport::str;
typedef MotifBodyMapEditDialog Dialog;
typedef KhScaleDefData::ScaleFloat SF;


// A position constraint on the body with the mappings by code, the order 1 to 6.
KhScaleDefData::PositionConst_t constraint(const char* body,
                                           std::vector<std::pair<int, KhScaleDefData::Mapping>> m) {
    KhScaleDefData::PositionConst_t c;
    c.bodyName = body;
    c.parentName = "GLOBAL";
    // Kinds count from 1 (1 to 3 translations x, y, z; 4 to 6 rotations x, y, z) while the slots
    // count from 0, so {2, m} lands in mappings[1], the y translation. A kind outside 1 to 6 would
    // index outside the six slots; slots not listed keep their default.
    for (const auto& entry : m)
        c.mappings[entry.first - 1] = entry.second;
    return c;
}

// Bodies 1 Hips, 2 Hand (below Hips), 3 Head. Hips: tx 1, ry 2, rz 5, ctz [3*0.5 6*1]+0.1;
// Hand: tx 5, rx 3. Variables 1 to 6 (4 used by nothing); Head is of type one on variable 2.
// Scaling: variables len (Leg length), w, arm; constraints on Head (tx 1) and on a body
// the scene does not have (ty 3).
struct BodyMapFixture : ::testing::Test {
    // Declared before the dialog so that it is destroyed after it: the dialog is handed a pointer
    // to this model in open().
    ProbSpecModel model;
    Dialog dialog;
    int oks = 0;
    int cancels = 0;

    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        model.adoptSceneModel(editortest::makeScene({{0, -1, "Root", KtCoordSystem()},
                                                     {1, 0, "Hips", KtCoordSystem()},
                                                     {2, 1, "Hand", KtCoordSystem()},
                                                     {3, 0, "Head", KtCoordSystem()}}));
        KaGraphicMapping* mapping = new KaGraphicMapping;
        // The maps of Hips and Hand share variables 3 and 5, which gives the "also used by"
        // suffixes. Head gets no map here, so the dialog can also be opened on a body without one.
        mapping->addBodyMap(hipsMap());
        mapping->addBodyMap(editortest::bodyMap(2, {{1, 5}, {4, 3}}));
        model.setMapping(mapping);
        const char* descriptions[] = {"", "Hips tx", "Hips ry", "Hand rx", "Old", "Shared",
                                      "Comb b"};
        // Ids start at 1; the empty string at index 0 only keeps descriptions[id] in step with the
        // id.
        for (int id = 1; id <= 6; ++id) {
            model.sysVars.ensure(id);
            model.sysVars[id].description = descriptions[id];
        }
        // Variable 2 also drives Hips ry and no other map uses it. The warning test needs exactly
        // that: a type-one variable whose removal from Hips is not covered by shared use.
        model.setTypeOneInfo(body(3), new TypeOneInfo(2, KtPoint(1, 0, 0), 1.0f));
        KhScaleDefData& def = model.scaleDef();
        const char* names[] = {"len", "w", "arm"};
        for (const char* name : names) {
            KhScaleDefData::ScaleVar v;
            v.name = name;
            def.scalingVars.append(v);
        }
        def.scalingVars[0].description = "Leg length";
        // Scaling ids are positions in scalingVars plus one, so 1 is "len". This constraint is
        // what makes "Head tx" show up as another user of "len" in scaling mode.
        def.positionConstraints.append(constraint("Head", {{1, scaleMapping(1)}}));
        def.positionConstraints.append(constraint("Nobody", {{2, scaleMapping(3)}}));
    }
    void TearDown() override {
        // A test may end with the dialog closed by OK or Cancel, or without having created it at
        // all, so both are checked before hiding.
        if (dialog.dialogWidget() && dialog.isShown())
            dialog.hide();
        // The message list is shared by the whole program, so what one test leaves there would
        // still be present in the next.
        KtDefaultMessageList.clear();
    }

    static KaUnlockedBodyMap hipsMap() {
        return editortest::bodyMap(1, {{1, 1}, {5, 2}, {6, 5}, comb(3, {{3, 0.5f}, {6, 1.0f}}, 0.1f)});
    }
    KagBody* body(int id) { return model.sceneModel()->body(id); }

    // Creates the dialog in the mode and opens it on the map as an owner does.
    void open(const KaUnlockedBodyMap& map, bool scaling = false, const char* reference = nullptr) {
        // The dialog is created once per test and reused by later calls. The mode, the callbacks
        // and the widget name are therefore fixed by the first open; a different scaling argument
        // on a second call has no effect.
        if (!dialog.dialogWidget()) {
            dialog.scalingMode = scaling;
            dialog.setModality(0);
            dialog.setUserData(this);
            // OK only counts and hides, leaving the map in the dialog, so a test can still read
            // dialog.bodyMap() afterwards. Cancel also clears the map. Both get the fixture
            // through the user data, since a lambda without captures is needed for a plain
            // callback.
            dialog.setOkCallback([](Dialog* d, void* data) {
                ++static_cast<BodyMapFixture*>(data)->oks;
                d->hide();
            });
            dialog.setCancelCallback([](Dialog* d, void* data) {
                ++static_cast<BodyMapFixture*>(data)->cancels;
                d->hide();
                d->clearBodyMap();
            });
            dialog.create(kwtest::topLevel(), scaling ? "posConstMapEditDialog" : "bodyMapEditDialog");
        }
        // Model and map are handed over on every open, not just the first, so the dialog takes new
        // copies from the model and edits of an earlier, cancelled session do not carry over.
        dialog.setModel(&model);
        dialog.setBodyMap(map);
        if (reference)
            dialog.referenceName = reference;
        dialog.show();
        kwtest::waitIdle();
    }

    // Every row's own text, indented two blanks a level, in list order (expanded or not).
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        // Two levels are enough: the top rows are transforms, and only combinations have children,
        // their terms first and the offset last.
        KwHListItem* root = dialog.list().ownRoot();
        for (int i = 0; i < root->childCount(); ++i) {
            KwHListItem* row = root->childAt(i);
            out.push_back(str(row->text()));
            for (int k = 0; k < row->childCount(); ++k)
                out.push_back("  " + str(row->childAt(k)->text()));
        }
        return out;
    }
    // Indexes count items in the tree, not lines on the screen, so a collapsed combination does
    // not shift them. In hipsMap() row(3, 2) is the offset of the combination, after its two
    // terms. After a removal the following rows move up one index.
    KwHListItem* row(int top, int child = -1) {
        KwHListItem* r = dialog.list().ownRoot()->childAt(top);
        return child < 0 ? r : r->childAt(child);
    }
    void select(KwHListItem* item) {
        // Terms and offsets sit below a combination that may be collapsed, so it is opened before
        // one of them is selected. Top rows have the list's own root as parent and need no
        // expanding.
        if (!item->parent()->isExpanded() && item->parent() != dialog.list().ownRoot())
            dialog.list().expand(item->parent());
        dialog.list().selectClosure(item, true);
    }
    // Without the second argument describe() leaves out undriven transforms, so the expected
    // strings list only what the user added or kept. With true they appear with a 0, as in "ty0".
    std::string edited() { return describe(dialog.editedBodyMap()); }
    std::string modelMap(int id) { return describe(*model.mapping()->bodyMap(id)); }
    bool sensitive(Widget w) { return XtIsSensitive(w); }
};

TEST_F(BodyMapFixture, showsOneRowPerDrivenTransformWithTermsOffsetsAndSharedUse) {
    open(hipsMap());
    // The suffix of a term belongs to the whole combination. Hand rx uses variable 3 but not 6,
    // yet both term rows name it. A plain row such as rz on 5 lists the users of its one variable.
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "tx: [  1 \"Hips tx\"] ",
                          "ry: [  2 \"Hips ry\"] ",
                          "rz: [  5 \"Shared\"]  (also used by: Hand tx)",
                          "TZ: Combination",
                          "  50%    [   3 \"Hand rx\" ] (also used by: Hand rx)",
                          "  100%   [   6 \"Comb b\" ] (also used by: Hand rx)",
                          "  Offset: 0.1",
                      }));
    EXPECT_EQ(edited(), "tx1 ry2 rz5 ctz[3*0.5 6*1]+0.1");
    // The completed map comes back whole.
    EXPECT_EQ(describe(dialog.bodyMap(), true), "tx1 ty0 ry2 rx0 rz5 ctz[3*0.5 6*1]+0.1");
    // The four driven transforms plus ty and rx, which are filled in undriven next to their own
    // group: ty after tx, and rx after ry.
    EXPECT_EQ(dialog.bodyMap().count(), 6);
}

TEST_F(BodyMapFixture, buildsItsListButtonsAndAddButtons) {
    open(hipsMap());
    Widget content = dialog.contentForm();
    EXPECT_NE(kwtest::find(content, "transButtonForm"), nullptr);
    EXPECT_EQ(XtParent(dialog.translationButton(0)), kwtest::find(content, "transButtonForm"));
    EXPECT_EQ(XtParent(dialog.rotationButton(2)), kwtest::find(content, "rotButtonForm"));
    EXPECT_STREQ(XtName(dialog.rotationButton(1)), "yButton");
    EXPECT_EQ(kwtest::labelText(dialog.rotationButton(1)), "Y");
    EXPECT_EQ(kwtest::labelText(kwtest::find(content, "translationsLabel")), "Add Translations:");
    EXPECT_EQ(kwtest::labelText(dialog.removeButton()), "Remove");
    EXPECT_EQ(kwtest::labelText(dialog.convertButton()), "Convert To Lin. Comb.");
    EXPECT_EQ(kwtest::labelText(dialog.editButton()), "Edit...");
    // The first and last buttons of the row are compared, so a button sized only to its own label
    // would be noticed.
    Dimension a = 0, b = 0;
    XtVaGetValues(dialog.translationButton(0), XmNwidth, &a, nullptr);
    XtVaGetValues(dialog.translationButton(2), XmNwidth, &b, nullptr);
    EXPECT_EQ(a, b);
}

struct SensitivityCase {
    const char* name;
    int top, child;
    bool remove, convert, edit, move;
};

// GoogleTest finds this by the argument's type and prints the case name in a failure instead of
// the raw bytes of the struct. It has to stay in the namespace of SensitivityCase for that.
void PrintTo(const SensitivityCase& c, std::ostream* os) {
    *os << c.name;
}

class ButtonsFollowTheRow : public BodyMapFixture,
                            public ::testing::WithParamInterface<SensitivityCase> {};

// The state depends on the kind of the selected row alone. A combination can be removed or moved
// as a whole but has nothing to edit itself; its terms and offset are edited one by one and cannot
// be moved. The offset cannot be removed either, as it belongs to the combination.
TEST_P(ButtonsFollowTheRow, byItsKind) {
    const SensitivityCase& c = GetParam();
    open(hipsMap());
    select(row(c.top, c.child));
    EXPECT_EQ(sensitive(dialog.removeButton()), c.remove);
    EXPECT_EQ(sensitive(dialog.convertButton()), c.convert);
    EXPECT_EQ(sensitive(dialog.editButton()), c.edit);
    EXPECT_EQ(sensitive(dialog.list().buttons.moveControl.form()), c.move);
}

// The indexes are those of hipsMap(): row 1 is ry, row 3 the combination, with children 0 and 1 as
// terms and 2 as offset. Adding a transform or a term to that map shifts them.
const SensitivityCase sensitivityCases[] = {
    {"Standard", 1, -1, true, true, true, true},
    {"Combination", 3, -1, true, false, false, true},
    {"Term", 3, 0, true, false, true, false},
    {"Offset", 3, 2, false, false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, ButtonsFollowTheRow, ::testing::ValuesIn(sensitivityCases),
                         [](const ::testing::TestParamInfo<SensitivityCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters and digits only; a blank in it would be rejected by
                             // GoogleTest.
                             return std::string(info.param.name);
                         });

TEST_F(BodyMapFixture, nothingSelectedMakesEveryButtonInsensitive) {
    open(hipsMap());
    EXPECT_FALSE(sensitive(dialog.removeButton()));
    EXPECT_FALSE(sensitive(dialog.convertButton()));
    EXPECT_FALSE(sensitive(dialog.editButton()));
}

TEST_F(BodyMapFixture, addingMakesOneNewVariableAndNothingForAKindAlreadyThere) {
    open(hipsMap());
    // The first press appends rx on a new variable, id 7, one past the model's highest. The second
    // finds rx present and does nothing, so the highest id stays 7 below instead of becoming 8.
    dialogtest::press(dialog.rotationButton(0));
    dialogtest::press(dialog.rotationButton(0));
    dialogtest::press(dialog.translationButton(0)); // Hips has tx
    EXPECT_EQ(edited(), "tx1 ry2 rz5 ctz[3*0.5 6*1]+0.1 rx7");
    const SysVarList& vars = dialog.sysVarCopy();
    EXPECT_EQ(vars.highestId(), 7);
    EXPECT_STREQ(vars[7].description.chars(), "Hips rotation x");
    // The committed flag separates variables made in this session from those of the model. It
    // decides the row text, "New" instead of id and description, and goes together with which
    // variables are dropped once unused.
    EXPECT_FALSE(vars[7].committed);
    EXPECT_TRUE(vars[6].committed);
    EXPECT_EQ(rows().back(), "rx: [ New ] ");
    // The mapping copy knows it already, the model does not.
    EXPECT_EQ(describe(*dialog.mappingCopy().bodyMap(1)), "tx1 ry2 rz5 ctz[3*0.5 6*1]+0.1 rx7");
    EXPECT_EQ(modelMap(1), "tx1 ry2 rz5 ctz[3*0.5 6*1]+0.1");
    EXPECT_FALSE(model.isSysVarValid(7));
}

TEST_F(BodyMapFixture, removingANewTransformDropsItsVariableButAModelVariableStays) {
    open(hipsMap());
    dialogtest::press(dialog.rotationButton(0));
    // New transforms are appended, so rx is the fifth row, after the four of hipsMap().
    select(row(4));
    dialogtest::press(dialog.removeButton());
    EXPECT_FALSE(dialog.sysVarCopy().isValid(7));
    select(row(0)); // tx 1: only Hips used it
    dialogtest::press(dialog.removeButton());
    EXPECT_EQ(edited(), "ry2 rz5 ctz[3*0.5 6*1]+0.1");
    EXPECT_TRUE(dialog.sysVarCopy().isValid(1));
    EXPECT_TRUE(dialog.sysVarCopy().isValid(4)); // used by nothing before, still there
    // The freed id is taken by the next new variable.
    dialogtest::press(dialog.translationButton(1));
    EXPECT_EQ(edited(), "ry2 rz5 ctz[3*0.5 6*1]+0.1 ty7");
}

// Removing rx frees 7 while ty keeps 8, so OK hands the model a gap. Outside scaling mode the
// dialog leaves it there; closing it is a separate call made by the owner.
TEST_F(BodyMapFixture, okCommitsTheCopiesAndTheOwnerClosesTheGaps) {
    open(hipsMap());
    dialogtest::press(dialog.rotationButton(0));    // rx on 7
    dialogtest::press(dialog.translationButton(1)); // ty on 8
    select(row(4));
    dialogtest::press(dialog.removeButton());
    select(row(0));
    dialogtest::press(dialog.removeButton());
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(modelMap(1), "ry2 rz5 ctz[3*0.5 6*1]+0.1 ty8");
    // The map is completed on commit too: ry, rz, the combination and ty, plus tx and rx undriven.
    EXPECT_EQ(model.mapping()->bodyMap(1)->count(), 6);
    EXPECT_EQ(modelMap(2), "tx5 rx3");
    EXPECT_FALSE(model.isSysVarValid(7));
    ASSERT_TRUE(model.isSysVarValid(8));
    // On commit the new variable becomes one of the model's, so a later session keeps it even if
    // nothing uses it.
    EXPECT_TRUE(model.sysVars[8].committed);
    EXPECT_STREQ(model.sysVarDescription(8).chars(), "Hips translation y");
    EXPECT_TRUE(model.isSysVarValid(1)); // no longer used, still the model's
    // This follows the highest id, not the number of valid variables: 1 to 6 and 8 are seven, but
    // the value is 8.
    EXPECT_EQ(model.mapping()->numSysVars, 8);
    // The owner's step after OK closes the gap the removed new variable left.
    KtDArray<TypeOneInfo*> records;
    // Only the gap at 7 is closed, so ty goes from 8 to 7. Variables 1 and 4 are used by nothing
    // but still hold their ids, which is why ry stays on 2 and rz on 5.
    RenumberSysVars(records, model.mapping(), model.sysVars, model.scaleDef());
    EXPECT_EQ(modelMap(1), "ry2 rz5 ctz[3*0.5 6*1]+0.1 ty7");
    EXPECT_STREQ(model.sysVarDescription(7).chars(), "Hips translation y");
    dialog.clearBodyMap();
    EXPECT_EQ(dialog.editedBodyMap().bodyId(), -1);
    EXPECT_TRUE(rows().empty());
}

TEST_F(BodyMapFixture, cancelLeavesTheModelUntouchedAndTheNextOpenStartsAfresh) {
    // These are full copies taken before the dialog opens; a reference would follow any change and
    // make the comparison below meaningless.
    const KaGraphicMapping before = *model.mapping();
    const SysVarList varsBefore = model.sysVars;
    open(hipsMap());
    dialogtest::press(dialog.rotationButton(0));
    select(row(0));
    dialogtest::press(dialog.removeButton());
    dialogtest::press(dialog.cancelButton());
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(*model.mapping() == before);
    EXPECT_EQ(model.sysVars.highestId(), varsBefore.highestId());
    EXPECT_FALSE(model.isSysVarValid(7));
    open(*model.mapping()->bodyMap(2));
    EXPECT_EQ(edited(), "tx5 rx3");
    EXPECT_FALSE(dialog.sysVarCopy().isValid(7));
}

// The transform keeps its place and its value: tx on variable 1 becomes one term of weight 1 with
// offset 0. The new term carries no suffix, so the plain tx it came from is not counted as another
// user.
TEST_F(BodyMapFixture, convertGivesACombinationOfTheVariableWithoutListingItsOldSelf) {
    open(hipsMap());
    select(row(0));
    dialogtest::press(dialog.convertButton());
    EXPECT_EQ(edited(), "ctx[1*1]+0 ry2 rz5 ctz[3*0.5 6*1]+0.1");
    const std::vector<std::string> all = rows();
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 4),
              (std::vector<std::string>{"TX: Combination", "  100%   [   1 \"Hips tx\" ]",
                                        "  Offset: 0", "ry: [  2 \"Hips ry\"] "}));
}

TEST_F(BodyMapFixture, moveReordersTheMapAndKeepsTransformsWithoutARowInPlace) {
    // The second translation along X has no row of its own.
    KaUnlockedBodyMap map;
    map.setBodyId(1);
    map.addTransform(1, 1);
    map.addTransform(6, 5);
    map.addTransform(1, 4);
    map.addTransform(5, 2);
    open(map);
    // The map has four transforms but three rows, tx, rz and ry; the second tx, on variable 4, is
    // the hidden one.
    ASSERT_EQ(rows().size(), 3u);
    select(row(2));
    // Moving exchanges the transforms of two neighbouring rows and skips those without a row. Here
    // ry and rz trade slots 3 and 1, while tx4 stays in slot 2.
    dialog.list().buttons.moveUp();
    EXPECT_EQ(describe(dialog.editedBodyMap()), "tx1 ry2 tx4 rz5");
    select(row(0));
    // The selection follows the moved row, so the second call goes on with tx1: first past ry2,
    // giving "ry2 tx1 tx4 rz5", then past rz5 over the hidden tx4.
    dialog.list().buttons.moveDown();
    dialog.list().buttons.moveDown();
    EXPECT_EQ(describe(dialog.editedBodyMap()), "ry2 rz5 tx4 tx1");
    EXPECT_EQ(dialog.editedBodyMap().count(), 4);
}

TEST_F(BodyMapFixture, termAndOffsetRowsDoNotMove) {
    open(hipsMap());
    select(row(3, 1));
    dialog.list().buttons.moveUp();
    EXPECT_EQ(edited(), "tx1 ry2 rz5 ctz[3*0.5 6*1]+0.1");
}

TEST_F(BodyMapFixture, removingTheLastTermsLeavesTheConstant) {
    open(hipsMap());
    select(row(3, 0));
    dialogtest::press(dialog.removeButton());
    // The same index again: once the term on 3 is gone, the term on 6 is child 0. The combination
    // stays even without terms, since its constant still counts.
    select(row(3, 0));
    dialogtest::press(dialog.removeButton());
    EXPECT_EQ(edited(), "tx1 ry2 rz5 ctz[]+0.1");
    EXPECT_EQ(rows().back(), "  Offset: 0.1");
    // Variable 6 was the model's: it stays in the copy.
    EXPECT_TRUE(dialog.sysVarCopy().isValid(6));
}

// The warning is about a type-one body losing the last transform on its variable. It only informs:
// the transform is removed once the box has been answered.
TEST_F(BodyMapFixture, removingATransformOfATypeOneVariableWarnsOnlyWithoutSharedUse) {
    open(hipsMap());
    std::string warning;
    kwtest::ModalDeadline deadline;
    // Set up before the press, so that the answer is already waiting when the box comes up during
    // it.
    kwtest::answerMessageBox("warningMessageBox", &warning);
    select(row(1));
    dialogtest::press(dialog.removeButton());
    EXPECT_EQ(warning, "There is a type one body associated with this transformation.");
    EXPECT_EQ(edited(), "tx1 rz5 ctz[3*0.5 6*1]+0.1");
    // Variable 5 is shared with Hand: no warning even when a type-one body names it.
    model.setTypeOneInfo(body(2), new TypeOneInfo(5, KtPoint(1, 0, 0), 1.0f));
    // Opening again brings back the full map, ry included, as the removal above was made on copies
    // and not committed with OK.
    open(hipsMap());
    warning.clear();
    select(row(2));
    dialogtest::press(dialog.removeButton());
    // Gives a late box time to appear; without it the empty string could be seen merely because it
    // was read too soon.
    kwtest::runFor(200);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(edited(), "tx1 ry2 ctz[3*0.5 6*1]+0.1");
}

TEST_F(BodyMapFixture, aRotationConstantIsShownInDegreesAndStoredInRadians) {
    // The second combination has no terms, so its offset is child 0 of row 1, while that of the
    // first is child 1, after its term.
    open(editortest::bodyMap(1, {comb(6, {{1, 1.0f}}, 0.5f), comb(2, {}, 0.5f)}));
    select(row(0, 1));
    dialogtest::press(dialog.editButton());
    ConstantEditDialog& constant = dialog.constantDialog();
    ASSERT_TRUE(constant.isShown());
    // 0.5 radians times 180 / pi is 28.6479 degrees. The way back turns the typed 90 into 1.5708.
    EXPECT_EQ(dialogtest::fieldText(constant.constantField()), "28.6479");
    dialogtest::setFieldText(constant.constantField(), "90");
    dialogtest::press(constant.okButton());
    EXPECT_FALSE(constant.isShown());
    EXPECT_NEAR(dialog.editedBodyMap()[0]->sysVarComb()->constant(), 1.5708f, 1e-5);
    // A translation's constant as stored.
    select(row(1, 0));
    dialogtest::press(dialog.editButton());
    EXPECT_EQ(dialogtest::fieldText(constant.constantField()), "0.5");
    dialogtest::setFieldText(constant.constantField(), "-2");
    // Enter in the field takes the value just as the OK button does.
    dialogtest::activate(constant.constantField());
    EXPECT_EQ(dialog.editedBodyMap()[1]->sysVarComb()->constant(), -2.0f);
    EXPECT_EQ(rows().back(), "  Offset: -2");
}

// The offset is judged as the file holds it: a rotation's degrees as radians, a translation's
// as typed, whichever was edited before.
TEST_F(BodyMapFixture, anOffsetTheFileWouldWriteAsZeroIsRefusedInItsStoredUnit) {
    // The same digits give different results by unit: 0.00002 degrees is about 3.5e-7 radians and
    // refused, while 0.00002 for a translation is kept. 0.0001 degrees is about 1.7e-6 radians and
    // passes. The cases switch between the two rows so that a unit left over from the previous
    // edit would show.
    struct Case {
        int row; // 0: the rotation, 1: the translation
        const char* typed;
        bool taken;
    } cases[] = {
        {0, "0.00002", false}, {1, "0.00002", true}, {0, "0.0001", true},
        {1, "1e-7", false},    {0, "-0.00002", false}, {1, "0.000001", true},
    };
    open(editortest::bodyMap(1, {comb(6, {{1, 1.0f}}, 0.5f), comb(2, {}, 0.5f)}));
    ConstantEditDialog& constant = dialog.constantDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.row == 0 ? " degrees" : " as is"));
        select(c.row == 0 ? row(0, 1) : row(1, 0));
        dialogtest::press(dialog.editButton());
        ASSERT_TRUE(constant.isShown());
        // Read anew for each case, because an accepted value stays in the map and is the starting
        // point of the next case on that row.
        const float before = dialog.editedBodyMap()[c.row]->sysVarComb()->constant();
        dialogtest::setFieldText(constant.constantField(), c.typed);
        std::string shown;
        {
            // The helpers live only for the press. What the boxes said is copied out before the
            // block ends, as it goes away with the answerer.
            kwtest::ModalDeadline deadline;
            dialogtest::BoxAnswerer boxes;
            dialogtest::press(constant.okButton());
            shown = boxes.joined();
        }
        const float after = dialog.editedBodyMap()[c.row]->sysVarComb()->constant();
        if (c.taken) {
            EXPECT_EQ(shown, "");
            EXPECT_FALSE(constant.isShown());
            EXPECT_NE(after, before);
        } else {
            EXPECT_NE(shown.find("The offset cannot be saved"), std::string::npos) << shown;
            EXPECT_TRUE(constant.isShown());
            EXPECT_EQ(after, before);
            // A refusal leaves the dialog open on the same offset, so it has to be closed before
            // the next case opens it on another row.
            dialogtest::press(constant.cancelButton());
        }
    }
}

TEST_F(BodyMapFixture, anUnreadableConstantOrPercentageIsRefusedAndNothingStored) {
    open(hipsMap());
    select(row(3, 2));
    dialogtest::press(dialog.editButton());
    ConstantEditDialog& constant = dialog.constantDialog();
    // A well-formed number, but beyond the range of a float, which ends near 3.4e38; it has to be
    // refused rather than stored as infinity.
    dialogtest::setFieldText(constant.constantField(), "1e40");
    {
        kwtest::ModalDeadline deadline;
        dialogtest::BoxAnswerer boxes;
        dialogtest::press(constant.okButton());
        EXPECT_NE(boxes.joined().find("Offset"), std::string::npos) << boxes.joined();
    }
    EXPECT_TRUE(constant.isShown());
    dialogtest::press(constant.cancelButton());
    EXPECT_FALSE(constant.isShown());
    select(row(3, 0));
    dialogtest::press(dialog.editButton());
    MotifCombinationEditDialog& term = dialog.termDialog();
    dialogtest::setFieldText(term.percentageField(), "half");
    {
        kwtest::ModalDeadline deadline;
        dialogtest::BoxAnswerer boxes;
        dialogtest::press(term.okButton());
        // The text is compared in full, so it also shows that exactly one box came up.
        EXPECT_EQ(boxes.joined(), "Invalid input for Percentage.");
    }
    dialogtest::press(term.cancelButton());
    EXPECT_EQ(edited(), "tx1 ry2 rz5 ctz[3*0.5 6*1]+0.1");
}

// The dialog remembers the term from the moment it is opened, not the list's current selection.
// The percentage is the weight times 100: weight 1 shows as 100, and 25 is stored as 0.25.
TEST_F(BodyMapFixture, theTermDialogEditsTheTermItWasOpenedOn) {
    open(hipsMap());
    select(row(3, 1));
    dialogtest::press(dialog.editButton());
    MotifCombinationEditDialog& term = dialog.termDialog();
    ASSERT_TRUE(term.isShown());
    EXPECT_EQ(term.selectedId(), 6);
    EXPECT_EQ(dialogtest::fieldText(term.percentageField()), "100");
    // Another row selected meanwhile does not redirect the edit.
    select(row(0));
    dialogtest::setFieldText(term.percentageField(), "25");
    term.select(4);
    dialogtest::press(term.okButton());
    EXPECT_EQ(edited(), "tx1 ry2 rz5 ctz[3*0.5 4*0.25]+0.1");
}

// Converting carries the new variable over into the term, crx[7*1]+0. Pointing that term at
// variable 4 leaves 7 unused, and as it is not one of the model's it is dropped from the copy.
TEST_F(BodyMapFixture, aTermMovedOffANewVariableTakesThatVariableAway) {
    open(hipsMap());
    dialogtest::press(dialog.rotationButton(0)); // rx on new variable 7
    select(row(4));
    dialogtest::press(dialog.convertButton());
    EXPECT_EQ(rows().back(), "  Offset: 0");
    select(row(4, 0));
    dialogtest::press(dialog.editButton());
    MotifCombinationEditDialog& term = dialog.termDialog();
    EXPECT_EQ(term.selectedId(), 7);
    term.select(4);
    dialogtest::press(term.okButton());
    EXPECT_EQ(edited(), "tx1 ry2 rz5 ctz[3*0.5 6*1]+0.1 crx[4*1]+0");
    EXPECT_FALSE(dialog.sysVarCopy().isValid(7));
}

TEST_F(BodyMapFixture, theChooserSetsTheVariableOfTheTransformItWasOpenedOn) {
    open(hipsMap());
    dialogtest::press(dialog.rotationButton(0)); // rx on new variable 7
    select(row(4));
    dialogtest::press(dialog.editButton());
    StdSysVarChooserDialog& chooser = dialog.variableChooser();
    ASSERT_TRUE(chooser.isShown());
    EXPECT_EQ(chooser.selectedId(), 7);
    // The selection moves to ry on purpose. If the chooser went by the selection, ry would end up
    // on 4 and rx would keep 7.
    select(row(1));
    chooser.select(4);
    dialogtest::press(chooser.okButton());
    EXPECT_FALSE(chooser.isShown());
    EXPECT_EQ(edited(), "tx1 ry2 rz5 ctz[3*0.5 6*1]+0.1 rx4");
    // The new variable no longer used is gone; the label shows the model's variable.
    EXPECT_FALSE(dialog.sysVarCopy().isValid(7));
    EXPECT_EQ(rows().back(), "rx: [  4 \"Old\"] ");
}

TEST_F(BodyMapFixture, aSubDialogOpenedOnAMapThatIsReplacedChangesNothing) {
    open(hipsMap());
    select(row(3, 2));
    dialogtest::press(dialog.editButton());
    ASSERT_TRUE(dialog.constantDialog().isShown());
    dialog.clearBodyMap();
    EXPECT_FALSE(dialog.constantDialog().isShown());
    // Shown again by hand to press OK on a dialog whose transform no longer exists. Clearing the
    // map must have cut the link, or the press would write into a map that is gone.
    dialog.constantDialog().show();
    dialogtest::press(dialog.constantDialog().okButton());
    EXPECT_TRUE(rows().empty());
}

// The default action depends on the row: a combination, which has no edit of its own, is opened to
// show its terms, while a plain row brings up the variable chooser.
TEST_F(BodyMapFixture, doubleClickEditsAndOpensACombination) {
    open(hipsMap());
    select(row(3));
    dialog.list().buttons.defaultAction();
    EXPECT_TRUE(row(3)->isExpanded());
    select(row(0));
    dialog.list().buttons.defaultAction();
    EXPECT_TRUE(dialog.variableChooser().isShown());
    dialog.variableChooser().hide();
}

TEST_F(BodyMapFixture, aRealDoubleClickOnARowEditsIt) {
    open(hipsMap());
    Widget listWidget = dialog.list().listWidget();
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    // Motif list positions count from 1, so position 2 is row(1), the ry row. No combination
    // stands before it, so it does not matter whether any is expanded.
    ASSERT_TRUE(XmListPosToBounds(listWidget, 2, &x, &y, &w, &h));
    // Two clicks on the same spot without a pause, so that the list takes them as one double
    // click.
    kwtest::clickAt(listWidget, x + 5, y + h / 2);
    kwtest::clickAt(listWidget, x + 5, y + h / 2);
    kwtest::waitIdle();
    EXPECT_EQ(dialog.selectedRow(), row(1));
    EXPECT_TRUE(dialog.variableChooser().isShown());
    EXPECT_EQ(dialog.variableChooser().selectedId(), 2);
    dialog.variableChooser().hide();
}

TEST_F(BodyMapFixture, mapsWithOddContentsShowAndCommitWithoutHarm) {
    // A combination without terms, an id beyond the table, a negative id, and a repeated axis.
    KaUnlockedBodyMap map;
    map.setBodyId(1);
    map.addCombTransform(4, KtDArray<int>(), KtDArray<float>(), 0.0f);
    map.addTransform(2, 99);
    map.addTransform(3, -3);
    map.addTransform(5, 2);
    map.addTransform(5, 1);
    open(map);
    // Ids without a variable, 99 and -3, are shown as "New" instead of being looked up. The second
    // ry has no row, as each kind gets one only.
    EXPECT_EQ(rows(), (std::vector<std::string>{"RX: Combination", "  Offset: 0", "ty: [ New ] ",
                                                "tz: [ New ] ", "ry: [  2 \"Hips ry\"] "}));
    dialogtest::press(dialog.translationButton(2)); // tz exists, even undriven by a bad id
    select(row(1));
    dialogtest::press(dialog.removeButton());
    dialogtest::press(dialog.okButton());
    EXPECT_EQ(oks, 1);
    // The removed ty comes back undriven when the map is completed. tz keeps its -3 and the
    // repeated ry stays behind the first, so what the user did not touch is written back as it
    // was.
    EXPECT_EQ(describe(*model.mapping()->bodyMap(1), true), "tx0 ty0 crx[]+0 tz-3 rz0 ry2 ry1");
}

TEST_F(BodyMapFixture, aModelWithoutAMappingGetsOneOnOk) {
    // The mapping is freed here and the pointer cleared before the dialog opens, so the dialog
    // meets a null mapping and not a dangling one.
    delete model.mapping();
    model.setMapping(nullptr);
    open(editortest::bodyMap(3, {}));
    EXPECT_TRUE(rows().empty());
    dialogtest::press(dialog.translationButton(0));
    EXPECT_EQ(rows(), std::vector<std::string>{"tx: [ New ] "});
    dialogtest::press(dialog.okButton());
    ASSERT_NE(model.mapping(), nullptr);
    // The id continues from the six variables of the model, which exist without a mapping, so the
    // first new one is 7 and not 1.
    EXPECT_EQ(describe(*model.mapping()->bodyMap(3)), "tx7");
    EXPECT_STREQ(model.sysVarDescription(7).chars(), "Head translation x");
}

// ---- Scaling mode ----

TEST_F(BodyMapFixture, scalingRowsNameScalingVariablesAndOtherConstraintsShareUse) {
    // In this mode the ids refer to the three scaling variables. Id 4 in the second term is past
    // the last one, so it reads "New" and does not extend the copy, whose highest id stays 3.
    open(editortest::bodyMap(2, {{1, 1}, {2, 2}, comb(6, {{1, 0.5f}, {4, 2.0f}}, 0.0f)}), true,
         "Hips");
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "tx: [len \"Leg length\"]  (also used by: Head tx)",
                          "ty: [w ] ",
                          "RZ: Combination",
                          "  50%    [ len (Leg length) ] (also used by: Head tx)",
                          "  200%   [ New ] (also used by: Head tx)",
                          "  Offset: 0",
                      }));
    // The constraint on a body the scene lacks has no map; the others have theirs.
    EXPECT_EQ(dialog.mappingCopy().numBodyMaps(), 1);
    EXPECT_EQ(dialog.sysVarCopy().highestId(), 3);
    EXPECT_STREQ(dialog.sysVarCopy()[1].name.chars(), "len");
}

TEST_F(BodyMapFixture, scalingModeNamesTheNewScalingVariableAfterBodyReferenceAndKind) {
    open(editortest::bodyMap(2, {}), true, "Hips");
    dialogtest::press(dialog.translationButton(0));
    // Until OK a new scaling variable is named by its id only. The final name, built from body,
    // reference and kind, is given on commit, and the description used while editing is dropped
    // then.
    EXPECT_STREQ(dialog.sysVarCopy()[4].name.chars(), "4");
    EXPECT_STREQ(dialog.sysVarCopy()[4].description.chars(), "Hand translation x");
    dialogtest::press(dialog.okButton());
    ASSERT_EQ(model.scaleVarCount(), 4);
    EXPECT_STREQ(model.scaleVarName(4).chars(), "Hand_to_Hips_tx");
    EXPECT_TRUE(model.scaleVarDescription(4).isNull());
    // The largest float in both directions, so the new variable starts out without a practical
    // limit.
    EXPECT_EQ(model.scaleVar(4).lower.value, -3.4028235e38f);
    EXPECT_EQ(model.scaleVar(4).upper.value, 3.4028235e38f);
    EXPECT_EQ(describe(dialog.bodyMap()), "tx4");
    dialog.clearBodyMap();

    // The name taken: the next one gets "_2", then "_3".
    open(editortest::bodyMap(2, {}), true, "Hips");
    dialogtest::press(dialog.translationButton(0));
    dialogtest::press(dialog.okButton());
    EXPECT_STREQ(model.scaleVarName(5).chars(), "Hand_to_Hips_tx_2");
    // Opened straight after OK, without clearing the map first; the names of variables 4 and 5 are
    // in the model by now, so both are skipped.
    open(editortest::bodyMap(2, {}), true, "Hips");
    dialogtest::press(dialog.translationButton(0));
    dialogtest::press(dialog.okButton());
    EXPECT_STREQ(model.scaleVarName(6).chars(), "Hand_to_Hips_tx_3");
}

// Unlike the ordinary mode, the dialog closes the gap itself on OK: with 4 removed, ty moves from
// 5 to 4, and the map it returns already uses the new number.
TEST_F(BodyMapFixture, scalingModeRenumbersAfterAnEarlierNewVariableWasRemoved) {
    open(editortest::bodyMap(2, {}), true, "Hips");
    dialogtest::press(dialog.translationButton(0)); // 4
    dialogtest::press(dialog.translationButton(1)); // 5
    EXPECT_EQ(edited(), "tx4 ty5");
    select(row(0));
    dialogtest::press(dialog.removeButton());
    EXPECT_FALSE(dialog.sysVarCopy().isValid(4));
    dialogtest::press(dialog.okButton());
    ASSERT_EQ(model.scaleVarCount(), 4);
    EXPECT_STREQ(model.scaleVarName(4).chars(), "Hand_to_Hips_ty");
    EXPECT_EQ(describe(dialog.bodyMap()), "ty4");
}

TEST_F(BodyMapFixture, scalingModeRenumbersCombinationTermsToo) {
    open(editortest::bodyMap(2, {}), true, "Hips");
    dialogtest::press(dialog.translationButton(0)); // 4
    dialogtest::press(dialog.rotationButton(2));    // 5
    select(row(1));
    dialogtest::press(dialog.convertButton());
    select(row(0));
    dialogtest::press(dialog.removeButton());
    dialogtest::press(dialog.okButton());
    ASSERT_EQ(model.scaleVarCount(), 4);
    // The kind in the name is the one at the time of OK: the variable was made for a plain rz, but
    // after the conversion its name ends in "crz".
    EXPECT_STREQ(model.scaleVarName(4).chars(), "Hand_to_Hips_crz");
    EXPECT_EQ(describe(dialog.bodyMap()), "crz[4*1]+0");
    // The constraint's form of the result.
    KtArray<int> order;
    // Both arrays are sized beforehand, one slot for each of the six kinds. The z rotation is kind
    // 6 and so found at index 5.
    order.resize(6);
    KtArray<KhScaleDefData::Mapping> mappings;
    mappings.resize(6);
    BodyMapToVarMappings(order, mappings, dialog.bodyMap());
    EXPECT_EQ(mappings[5].code, -2);
}

} // namespace
