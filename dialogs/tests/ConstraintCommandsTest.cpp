// The body-scaling, vector-constraint and position-constraint commands of the editor's
// "Scaling" tab, run on the rows of the typical generated problem: the dialogs they fill, what
// OK stores in the scale definition, and that OK edits the record its dialog was opened on.
#include "dialogs/tests/EditorTestSupport.h"

#include <Xm/List.h>
#include <Xm/MessageB.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dialogs/EditorConstraintCommands.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "dialogs/tests/ScalingListRows.h"
#include "editor/motif/MotifScalingGroupList.h"
#include "math/KtRotation.h"
#include "widgets/tests/KwBoxAnswer.h"

namespace {

using editortestsupport::LoadedEditor;
using Mapping = KhScaleDefData::Mapping;
using Term = KhScaleDefData::MappingTerm;

// "code: constant + var*factor ..." of a mapping, factors and constant in "%g".
std::string describe(const Mapping& m) {
    // The longest text a "%d: %g" pair or one term can give is far below 64 characters, so one
    // buffer serves for the head and then for each term in turn.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d: %g", m.code, double(m.constant.value));
    std::string out = buffer;
    // Terms are written in list order, so the expected strings of the tests also pin the order in
    // which terms were appended.
    for (KtDLListReadCursor c(m.terms); !c.atEnd(); c.next()) {
        // The cursor's data is cast to a term without a check, which holds only while the list
        // carries nothing but MappingTerm records.
        const Term* t = static_cast<const Term*>(c.data());
        std::snprintf(buffer, sizeof buffer, " + %d*%g", t->sysVar, double(t->factor.value));
        out += buffer;
    }
    // A mapping with code -3, constant -0.25 and the terms 7 at 2 and 2 at 0.5 comes out as "-3:
    // -0.25 + 7*2 + 2*0.5".
    return out;
}

// "%g" keeps six significant digits, so rounding noise in the last bits of a float does not show:
// an angle of 90.00001 still reads "90". Tests that need closer agreement compare the numbers
// themselves.
std::string describe(const KtPoint& p) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%g %g %g", double(p.x), double(p.y), double(p.z));
    return buffer;
}

// Fixture with an editor that has the typical problem loaded and its Scaling tab open. Tests find
// a row of the list, hand it to an editor command, fill the dialog that opens, and compare the
// scale definition of the model. The row helpers look at the list, while sd(), storedHead() and
// stand() look at the data behind it.
class ConstraintCommands : public LoadedEditor {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        harness.reset(new editorharness::EditorHarness(800, 500));
        std::string why, findings;
        // A failed ASSERT in SetUp is fatal, and GoogleTest then skips the test body, so no test
        // runs on an editor without a problem.
        ASSERT_TRUE(harness->load(editortestsupport::writeProblem(dir, editortest::FixtureSize::Typical),
                                  &why, &findings))
            << why;
        ASSERT_TRUE(harness->clickTab("Scaling"));
        kwtest::waitIdle();
    }

    MotifTextInfoWidget& editor() { return harness->editor(); }
    KhScaleDefData& sd() { return harness->model().scaleDef(); }

    // The first row of the kind below the Scaling list's root that passes the test.
    template <class Row> Row* row(std::function<bool(Row*)> test = nullptr) {
        // Without a test an empty std::function is handed on, and the first row of the kind is
        // taken. The result can be null, so callers that go on to dereference it assert it first.
        return scalingrows::find<Row>(editor().scalingList(), test);
    }
    // Gives the child at the index as a Row, or null when the parent is null or the child is of
    // another class. The null is reported as a failure but does not stop the test, so nested calls
    // such as under(axis(...), 0) pass it along without dereferencing it.
    template <class Row> Row* under(KwHListItem* parent, int index) {
        Row* r = parent ? dynamic_cast<Row*>(parent->childAt(index)) : nullptr;
        EXPECT_NE(r, nullptr) << "child " << index;
        return r;
    }
    // The name is captured as a pointer and compared only during the lookup, so a string literal
    // or any text that outlives the call will do.
    MotifBodyParamItem* scaling(const char* body) {
        return row<MotifBodyParamItem>(
            [body](MotifBodyParamItem* r) { return r->scaling().bodyName == body; });
    }
    // The template argument also states which form the axis must have by now:
    // MotifBodyParamAxisItem for a simple mapping, MotifBodyParamAxisLinCombItem for a
    // combination. Asking for the wrong one fails in under().
    template <class Axis> Axis* axis(const char* body, int index) {
        return under<Axis>(scaling(body), index);
    }
    // The body must have a scaling, since the pointer found is dereferenced unchecked. The mapping
    // comes back by value, so it is a snapshot: call again after a command to see what was stored.
    Mapping axisMapping(const char* body, int index) {
        return sd().findBodyScaling(KtStr(body))->scalings[index];
    }
    // The first position constraint row is taken to show element 0 of the list, which is what
    // storedHead() returns. A fixture problem with another constraint in front would break this
    // pairing for both helpers.
    MotifPosConstItem* headConstraint() { return row<MotifPosConstItem>(); }
    KhScaleDefData::PositionConst_t& storedHead() { return sd().positionConstraints[0]; }
    MotifPosePosConstItem* standConstraint() { return row<MotifPosePosConstItem>(); }
    // As with the head, the first pose constraint row and pose 0 have to belong together. A
    // reference into the pose is returned, so it must not be kept across a removal of the pose.
    KhScaleDefData::Pose_t& stand() { return *sd().poses[0]; }

    // Runs the command while a box of that name is answered with the button; its message.
    std::string answering(const char* box, int button, const std::function<void()>& command) {
        // Stays empty when no box is answered, so comparing the result with the expected text, or
        // just with "", also shows that a box came up.
        std::string message;
        kwtest::ModalDeadline deadline(8000);
        // The answer has to be arranged before the command runs, because the command does not
        // return while its modal box is waiting.
        kwtest::answerBoxLater(box, button, &message);
        command();
        kwtest::waitIdle();
        // An expired deadline means that the command was stuck in a box nobody answered, for
        // example one of another name than expected.
        EXPECT_FALSE(deadline.expired());
        return message;
    }
    std::string yes(const std::function<void()>& command) {
        return answering("questionMessageBox", XmDIALOG_OK_BUTTON, command);
    }
    // Only a box named errorMessageBox is answered, so a command that asks a question instead of
    // refusing fails the test.
    std::string error(const std::function<void()>& command) {
        return answering("errorMessageBox", XmDIALOG_OK_BUTTON, command);
    }
    // A box that OK raises unexpectedly fails the test instead of waiting for an answer.
    void pressOk(KwDialogBase& dialog) {
        // Covers the plain case where OK raises no box. Whether the dialog closed is not checked
        // here; tests that depend on it look at isShown() afterwards. Where a box is expected, the
        // button is pressed inside error() instead.
        kwtest::ModalDeadline deadline(8000);
        dialogtest::press(dialog.okButton());
        kwtest::waitIdle();
    }
};

// ---- Body scalings ----

TEST_F(ConstraintCommands, axisMappingsConvertBothWaysAndTermsKeepTheCombinationCode) {
    // A code of 0 or above is a simple mapping on that variable, 0 being none. A negative code is
    // the complement of the number of terms: ~1 = -2 for one term, ~2 = -3 for two, ~0 = -1 for a
    // constant alone.
    ASSERT_EQ(describe(axisMapping("LThigh", 1)), "2: 0");
    struct Step {
        const char* name;
        std::function<void()> run;
        const char* after; // LThigh's second axis
    };
    // The steps form a chain: each starts from the mapping the step before has left, so they
    // cannot be reordered or run alone.
    const Step steps[] = {
        {"set variable 3", [&] { editor().setScalingVariable(axis<MotifBodyParamAxisItem>("LThigh", 1), 3); },
         "3: 0"},
        {"convert to linear",
         [&] { editor().convertToLinearCombination(axis<MotifBodyParamAxisItem>("LThigh", 1)); },
         "-2: 0 + 3*1"},
        {"append 50 % of variable 2",
         [&] {
             // A new term is offered as variable 1 at 100 percent. The field holds percent while
             // the mapping stores a plain factor, so the 50 typed below is stored as 0.5, and the
             // second term moves the code from -2 to -3.
             editor().appendTerm(axis<MotifBodyParamAxisLinCombItem>("LThigh", 1));
             ScalingCombinationEditDialog& d = editor().scalingTermDialog();
             EXPECT_EQ(d.title(), KtStr("Append Linear Combination Term"));
             EXPECT_EQ(d.selectedVariable(), 1);
             EXPECT_EQ(dialogtest::fieldText(d.percentageField()), "100");
             d.select(2);
             dialogtest::setFieldText(d.percentageField(), "50");
             pressOk(d);
         },
         "-3: 0 + 3*1 + 2*0.5"},
        {"edit the first term",
         [&] {
             // The term rows come first below a combination, in list order, so child 0 is the term
             // on variable 3. Editing replaces its variable and factor in place: 200 percent on
             // variable 7 becomes 7*2, still ahead of 2*0.5.
             editor().editCoefficient(under<MotifScaleCoefItem>(axis<MotifBodyParamAxisLinCombItem>("LThigh", 1), 0));
             ScalingCombinationEditDialog& d = editor().scalingTermDialog();
             EXPECT_EQ(d.title(), KtStr("Edit Linear Combination Term"));
             EXPECT_EQ(d.selectedVariable(), 3);
             d.select(7);
             dialogtest::setFieldText(d.percentageField(), "200");
             pressOk(d);
         },
         "-3: 0 + 7*2 + 2*0.5"},
        {"a negative constant",
         [&] {
             // The constant's row follows the terms, so with two terms it is child 2. Unlike a
             // factor it is typed as the plain value, not in percent, and may be negative.
             editor().editConstant(under<MotifScaleConstItem>(axis<MotifBodyParamAxisLinCombItem>("LThigh", 1), 2));
             EXPECT_EQ(editor().numberDialog().title(), KtStr("Edit Constant"));
             dialogtest::setFieldText(editor().numberDialog().valueText(), "-0.25");
             pressOk(editor().numberDialog());
         },
         "-3: -0.25 + 7*2 + 2*0.5"},
        {"remove the first term",
         [&] {
             // Dropping one of two terms takes the code from -3 back to -2 and leaves the constant
             // as it was.
             EXPECT_EQ(yes([&] {
                           editor().removeCoefficient(
                               under<MotifScaleCoefItem>(axis<MotifBodyParamAxisLinCombItem>("LThigh", 1), 0));
                       }),
                       "Remove linear combination coefficient?");
         },
         "-2: -0.25 + 2*0.5"},
        {"convert to simple",
         [&] {
             // The one term left is on variable 2 with a factor above 0, so the simple mapping
             // follows variable 2. Factor 0.5 and constant -0.25 are lost, which is why the
             // command asks first.
             EXPECT_EQ(yes([&] { editor().convertToSimple(axis<MotifBodyParamAxisLinCombItem>("LThigh", 1)); }),
                       "Convert linear combination to simple mapping?");
         },
         "2: 0"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_EQ(describe(axisMapping("LThigh", 1)), step.after);
    }
}

// A simple mapping holds just a variable, so the conversion has to choose one. Each case stores a
// combination on the first axis of RThigh and checks which variable is left.
TEST_F(ConstraintCommands, convertingToSimplePicksTheGreatestPlainFactorAboveZero) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, KhScaleDefData::ScaleFloat>> terms;
        int code;
    };
    using SF = KhScaleDefData::ScaleFloat;
    // In the second case variables 4 and 2 tie at 1.0 and the earlier term wins, so 4 stays. In
    // the third, 9.0 is a measured factor and is passed over in favour of 0.5 on variable 1. In
    // the last, 0 and -1 are both not above zero, which gives code 0.
    const Case cases[] = {
        {"greatest wins", {{1, SF(0.5f)}, {3, SF(2.0f)}, {2, SF(1.0f)}}, 3},
        {"first of equals", {{4, SF(1.0f)}, {2, SF(1.0f)}}, 4},
        {"measured factors do not count", {{1, SF(0.5f)}, {5, SF(9.0f, 0.0f, 1)}}, 1},
        {"none above zero", {{1, SF(0.0f)}, {2, SF(-1.0f)}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mapping m;
        for (const auto& t : c.terms)
            m.appendTerm(t.first, t.second);
        // The code must agree with the number of terms: three terms give ~3 = -4, two give -3. The
        // cast comes first so that the complement is taken of a signed int.
        m.code = ~int(c.terms.size());
        harness->model().setBodyScalingAxis(KtStr("RThigh"), 0, m);
        // The model was changed directly, not by an editor command, so the list has to be told.
        // Otherwise the row would still show the form the axis had before and the lookup of a
        // combination row would fail.
        editor().markAllListsDirty();
        yes([&] { editor().convertToSimple(axis<MotifBodyParamAxisLinCombItem>("RThigh", 0)); });
        EXPECT_EQ(describe(axisMapping("RThigh", 0)), std::to_string(c.code) + ": 0");
    }
}

// A term on no variable could not be written to the file.
TEST_F(ConstraintCommands, withoutScalingVariablesNoTermIsAppended) {
    sd().scalingVars.resize(0); // the mappings now name variables beyond the count
    editor().markAllListsDirty();
    // The conversion itself is still allowed: it keeps the variable the mapping already named, 2,
    // though the count is now 0.
    editor().convertToLinearCombination(axis<MotifBodyParamAxisItem>("LThigh", 1));
    ASSERT_EQ(describe(axisMapping("LThigh", 1)), "-2: 0 + 2*1");
    editor().appendTerm(axis<MotifBodyParamAxisLinCombItem>("LThigh", 1));
    ScalingCombinationEditDialog& d = editor().scalingTermDialog();
    // With no variable to offer, the dialog opens with nothing selected, which reads as 0. OK must
    // then refuse and leave both the dialog and the mapping as they were.
    EXPECT_EQ(d.selectedVariable(), 0);
    EXPECT_EQ(error([&] { dialogtest::press(d.okButton()); }), "Select a scaling variable.");
    EXPECT_TRUE(d.isShown());
    EXPECT_EQ(describe(axisMapping("LThigh", 1)), "-2: 0 + 2*1");
    // The refusal left the dialog open, so it is closed by Cancel before the test ends.
    dialogtest::press(d.cancelButton());
}

TEST_F(ConstraintCommands, measuredFactorsAndConstantsAreNotEdited) {
    // Spine's third axis is the measured constant alone.
    const std::string before = describe(axisMapping("Spine", 2));
    // An axis with a constant and no terms has the constant as child 0, not after any coefficient
    // rows.
    EXPECT_EQ(error([&] {
                  editor().editConstant(under<MotifScaleConstItem>(axis<MotifBodyParamAxisLinCombItem>("Spine", 2), 0));
              }),
              "Editing measured constants is not implemented.");
    // Builds a combination with a single measured factor from a copy of the first axis. The last
    // argument of the ScaleFloat, 2 here, is what makes the factor measured, and code -2 matches
    // the one term.
    Mapping m = axisMapping("Spine", 0);
    m.terms.clear();
    m.appendTerm(6, KhScaleDefData::ScaleFloat(1.5f, 0.0f, 2));
    m.code = -2;
    harness->model().setBodyScalingAxis(KtStr("Spine"), 0, m);
    editor().markAllListsDirty();
    EXPECT_EQ(error([&] {
                  editor().editCoefficient(under<MotifScaleCoefItem>(axis<MotifBodyParamAxisLinCombItem>("Spine", 0), 0));
              }),
              "Editing measured coefficient values is not implemented.");
    EXPECT_EQ(describe(axisMapping("Spine", 2)), before);
    // The refusal comes before a dialog is opened, so neither of the two that edit plain values
    // may be showing.
    EXPECT_FALSE(editor().scalingTermDialog().isShown());
    EXPECT_FALSE(editor().numberDialog().isShown());
}

TEST_F(ConstraintCommands, setAxisRefusesAZeroDirectionAndRebuildsTheFrameAroundANewOne) {
    editor().setAxis(axis<MotifBodyParamAxisItem>("LThigh", 1));
    PointEditDialog& d = editor().axisDirectionDialog();
    ASSERT_TRUE(d.isShown());
    EXPECT_EQ(d.title(), KtStr("Set Axis"));
    for (Widget f : {d.xField(), d.yField(), d.zField()})
        dialogtest::setFieldText(f, "0");
    // The wording is left open here: a text that is not empty is enough to show that the zero
    // direction was refused with a message.
    const std::string refusal = error([&] { dialogtest::press(d.okButton()); });
    EXPECT_NE(refusal, "");
    EXPECT_TRUE(d.isShown()) << "the dialog stays open with what was typed";
    EXPECT_EQ(describe(sd().findBodyScaling(KtStr("LThigh"))->secondAxis), "0 1 0");

    // The other two fields still hold the zeros typed before, so the direction is (2, 0, 0). It is
    // stored at unit length as (1, 0, 0).
    dialogtest::setFieldText(d.xField(), "2");
    pressOk(d);
    EXPECT_FALSE(d.isShown());
    const KhScaleDefData::BodyParams_t& s = *sd().findBodyScaling(KtStr("LThigh"));
    EXPECT_EQ(describe(s.secondAxis), "1 0 0");
    // The new second axis points elsewhere than the old one, so the first and third must be turned
    // with it. Zero dot products show that both are again perpendicular to it.
    EXPECT_NEAR(s.firstAxis.dot(s.secondAxis), 0.0f, 1e-6f);
    EXPECT_NEAR(s.thirdAxis.dot(s.secondAxis), 0.0f, 1e-6f);
}

TEST_F(ConstraintCommands, addingBodiesForScalingListsOnlyUnscaledBodiesAndAddsTheChosenOnes) {
    const int before = sd().bodyScalings.count();
    editor().add(row<MotifBodyParamGroupItem>());
    KwListDialog& d = editor().scalingBodyChooser();
    ASSERT_TRUE(d.isShown());
    EXPECT_EQ(d.title(), KtStr("Add Bodies for Scaling"));
    // The names offered are checked against the model, so a body that already has a scaling cannot
    // be added twice through this dialog.
    const KtDArray<KtStr> offered = d.list()->itemTexts();
    for (int i = 0; i < offered.count(); ++i)
        EXPECT_FALSE(harness->model().hasBodyScaling(offered[i])) << offered[i].chars();
    ASSERT_TRUE(d.list()->selectText(KtStr("Head"), false));
    pressOk(d);
    ASSERT_EQ(sd().bodyScalings.count(), before + 1);
    // New scalings go to the end of the array, so the old count is the index of the added one.
    const KhScaleDefData::BodyParams_t& added = sd().bodyScalings[before];
    EXPECT_EQ(added.bodyName, KtStr("Head"));
    EXPECT_EQ(describe(added.firstAxis) + " | " + describe(added.thirdAxis), "1 0 0 | 0 0 1");
    // After adding, the selection must be on a body row, so that the user can go on with the new
    // entry. Only the kind of the row is checked, not its body.
    MotifProbSpecItem* selected = editor().scalingList().selectedItem();
    ASSERT_NE(dynamic_cast<MotifBodyParamItem*>(selected), nullptr);

    EXPECT_EQ(yes([&] { editor().remove(scaling("Head")); }), "Remove scaling parameters for Head?");
    EXPECT_EQ(sd().bodyScalings.count(), before);
}

// ---- Vector constraints ----

// The body chooser is filled after it is made: it shows ten rows, every offered name whole,
// for the vector constraints and for the body scalings alike.
TEST_F(ConstraintCommands, theBodyChooserShowsTenRowsOfWholeNames) {
    // Both commands share one chooser, so each pass opens it with another content and hides it
    // before the next.
    for (bool scalings : {true, false}) {
        SCOPED_TRACE(scalings ? "body scalings" : "vector constraints");
        if (scalings)
            editor().add(row<MotifBodyParamGroupItem>());
        else
            editor().add(row<MotifGlobalConstGroupItem>());
        KwListDialog& d = editor().scalingBodyChooser();
        ASSERT_TRUE(d.isShown());
        kwtest::waitIdle();
        Widget list = d.list()->listWidget();
        int visible = 0;
        // XtVaGetValues writes through the address with the size of the resource's own type, so
        // the width has to be a Dimension and the visible item count an int.
        Dimension width = 0;
        XmRenderTable fonts = nullptr;
        XtVaGetValues(list, XmNvisibleItemCount, &visible, XmNwidth, &width, XmNrenderTable,
                      &fonts, nullptr);
        EXPECT_EQ(visible, 10);
        const KtDArray<KtStr> offered = d.list()->itemTexts();
        ASSERT_GT(offered.count(), 0);
        for (int i = 0; i < offered.count(); ++i) {
            XmString text = XmStringCreateLocalized(const_cast<char*>(offered[i].chars()));
            // The width of the widget also covers its shadows and margins, so a name must be
            // strictly narrower than it to be seen whole. The list's own render table is used, as
            // another font would give another width.
            EXPECT_LT(XmStringWidth(fonts, text), width) << offered[i].chars();
            XmStringFree(text);
        }
        d.hide();
    }
}


TEST_F(ConstraintCommands, vectorConstraintsShowUnitVectorsAndTheirWeightAndStoreBothBack) {
    // Stand's Pelvis constraint is (0, 0, 2) to (0, 0, 2): unit vectors and weight 4.
    editor().edit(row<MotifPoseGlobalConstItem>());
    EditGlobalConstDialog& d = editor().vectorConstraintDialog();
    ASSERT_TRUE(d.isShown());
    EXPECT_EQ(d.title(), KtStr("Edit Pose Vector Constraint"));
    EXPECT_EQ(describe(d.local()) + " | " + describe(d.global()), "0 0 1 | 0 0 1");
    EXPECT_FLOAT_EQ(d.weight(), 4.0f);
    // Changing (0, 0, 1) to (3, 0, 0) takes two fields. Weight 9 is stored as length 3 on both
    // vectors, its square root, which gives (0, 0, 3) and (3, 0, 0) below.
    dialogtest::setFieldText(d.globalField(0), "3");
    dialogtest::setFieldText(d.globalField(2), "0");
    dialogtest::setFieldText(d.weightField(), "9");
    pressOk(d);
    ASSERT_EQ(stand().globalConstraints.count(), 1);
    EXPECT_EQ(describe(stand().globalConstraints[0].local), "0 0 3");
    EXPECT_EQ(describe(stand().globalConstraints[0].global), "3 0 0");
    EXPECT_EQ(describe(sd().globalConstraints[0].local), "0 1 0") << "the global list is untouched";
}

TEST_F(ConstraintCommands, aZeroVectorIsShownAsItIsAndRefusedUntilItHasADirection) {
    // A zero vector has no unit vector, and dividing by its length would put NaN in the fields.
    // The dialog has to show the zeros as they are.
    sd().globalConstraints[0].local = KtPoint(0, 0, 0);
    editor().markAllListsDirty();
    editor().edit(row<MotifGlobalConstItem>());
    EditGlobalConstDialog& d = editor().vectorConstraintDialog();
    EXPECT_EQ(dialogtest::fieldText(d.localField(0)) + " " + dialogtest::fieldText(d.localField(1)),
              "0 0");
    EXPECT_NE(error([&] { dialogtest::press(d.okButton()); }), "");
    EXPECT_TRUE(d.isShown());
    EXPECT_EQ(describe(sd().globalConstraints[0].local), "0 0 0");
    dialogtest::setFieldText(d.localField(0), "1");
    // The weight sets the length of both stored vectors, so it is typed along with the new
    // direction. With weight 1 both are stored at length 1.
    dialogtest::setFieldText(d.weightField(), "1");
    pressOk(d);
    EXPECT_EQ(describe(sd().globalConstraints[0].local), "1 0 0");
    EXPECT_EQ(describe(sd().globalConstraints[0].global), "0 1 0");
}

TEST_F(ConstraintCommands, matchingAxesWithoutASelectedBodyOnlyTellsSo) {
    // The whole scale definition is copied, so a change to any body would show, not just one to
    // LThigh.
    const KhScaleDefData before = sd();
    // The message goes to stderr and not into a box, so the command is called without an answer
    // being arranged. The capture lasts until the text is fetched.
    testing::internal::CaptureStderr();
    editor().matchSelectedBodyScalingAxes(scaling("LThigh"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No body is selected\n");
    EXPECT_TRUE(sd() == before);
}

TEST_F(ConstraintCommands, vectorConstraintsAreAddedAndRemovedOnlyInTheirOwnList) {
    struct Case {
        const char* name;
        bool pose;
        const char* title;
    };
    const Case cases[] = {{"global", false, "Add Vector Constraint"},
                          {"pose", true, "Add Pose Vector Constraint"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are counted in each case, so an entry that lands in the wrong list shows up
        // as well as one that is missing.
        const int global = sd().globalConstraints.count(), inPose = stand().globalConstraints.count();
        if (c.pose)
            editor().add(row<MotifPoseGlobalConstGroupItem>());
        else
            editor().add(row<MotifGlobalConstGroupItem>());
        KwListDialog& d = editor().scalingBodyChooser();
        EXPECT_EQ(d.title(), KtStr(c.title));
        // The chooser opens without a selection, and OK refuses that with the dialog left open, so
        // the same dialog can then be used for the valid choice.
        EXPECT_EQ(error([&] { dialogtest::press(d.okButton()); }), "Select a body.");
        EXPECT_TRUE(d.isShown());
        ASSERT_TRUE(d.list()->selectText(KtStr("Head"), false));
        pressOk(d);
        EXPECT_EQ(sd().globalConstraints.count(), global + (c.pose ? 0 : 1));
        EXPECT_EQ(stand().globalConstraints.count(), inPose + (c.pose ? 1 : 0));
        // The added constraint sits at the old count of its list. This is a reference into the
        // array, so it must not be read after the removal below.
        const KhScaleDefData::GlobalConst_t& added =
            c.pose ? stand().globalConstraints[inPose] : sd().globalConstraints[global];
        EXPECT_EQ(added.bodyName, KtStr("Head"));
        EXPECT_EQ(describe(added.local) + " | " + describe(added.global), "0 1 0 | 0 1 0");

        std::string question = yes([&] {
            if (c.pose)
                editor().remove(row<MotifPoseGlobalConstItem>(
                    [](MotifPoseGlobalConstItem* r) { return r->constraint().bodyName == "Head"; }));
            else
                editor().remove(row<MotifGlobalConstItem>(
                    [](MotifGlobalConstItem* r) { return r->constraint().bodyName == "Head"; }));
        });
        EXPECT_EQ(question, "Remove vector constraint from Head?");
        EXPECT_EQ(sd().globalConstraints.count(), global);
        EXPECT_EQ(stand().globalConstraints.count(), inPose);
    }
}

// ---- Position constraints ----

TEST_F(ConstraintCommands, addingAPositionConstraintChecksThePairInOrder) {
    // Adds a constraint between two bodies, first running through the refusals on a single open
    // dialog.
    editor().add(row<MotifPosConstGroupItem>());
    BodyPairDialog& d = editor().bodyPairDialog();
    ASSERT_TRUE(d.isShown());
    EXPECT_EQ(d.title(), KtStr("Add Position Constraint"));
    // GLOBAL is offered only on the right: something can be constrained to it, but it is not a
    // body that can be constrained.
    EXPECT_FALSE(d.leftList().containsText(KtStr("GLOBAL")));
    EXPECT_TRUE(d.rightList().containsText(KtStr("GLOBAL")));
    struct Case {
        const char* left;
        const char* right;
        const char* refusal;
    };
    // With both sides empty the message is about the left list, which shows that the left is
    // checked first. The check for equal bodies needs both choices and so comes last.
    const Case cases[] = {{nullptr, nullptr, "Select a body."},
                          {nullptr, "Chest", "Select a body."},
                          {"Head", nullptr, "Select a Constrained To body."},
                          {"Head", "Head", "A body cannot be constrained to itself."}};
    const int before = sd().positionConstraints.count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        // The dialog stays open after each refusal and keeps its selections, so both lists are
        // cleared to stop one case from leaking into the next.
        d.leftList().deselectAll(false);
        d.rightList().deselectAll(false);
        if (c.left)
            d.leftList().selectText(KtStr(c.left), false);
        if (c.right)
            d.rightList().selectText(KtStr(c.right), false);
        EXPECT_EQ(error([&] { dialogtest::press(d.okButton()); }), c.refusal);
        EXPECT_TRUE(d.isShown());
    }
    EXPECT_EQ(sd().positionConstraints.count(), before);
    d.leftList().selectText(KtStr("Head"), false);
    d.rightList().deselectAll(false);
    d.rightList().selectText(KtStr("GLOBAL"), false);
    pressOk(d);
    ASSERT_EQ(sd().positionConstraints.count(), before + 1);
    const KhScaleDefData::PositionConst_t& added = sd().positionConstraints[before];
    EXPECT_EQ(added.bodyName, KtStr("Head"));
    EXPECT_EQ(added.parentName, KtStr("GLOBAL"));
    // The order is joined digit by digit into one string, so a wrong length and a wrong sequence
    // both fail the same comparison.
    std::string order;
    for (int i = 0; i < added.transformOrder.count(); ++i)
        order += std::to_string(added.transformOrder[i]);
    EXPECT_EQ(order, "123654");
    // No transform of a new constraint follows a variable yet, hence code 0 without terms or
    // constant.
    for (int i = 0; i < added.mappings.count(); ++i)
        EXPECT_EQ(describe(added.mappings[i]), "0: 0");
    EXPECT_EQ(added.weight, 1.0f);
    EXPECT_EQ(stand().positionConstraints.count(), 1) << "the pose is untouched";
}

TEST_F(ConstraintCommands, theBaseRotationIsEditedInDegreesInTheOrderZYX) {
    editor().edit(under<MotifPosConstBaseRItem>(headConstraint(), 3));
    // The argument picks the dialog: 0 is the local point, 1 the base translation and 2 the base
    // rotation.
    VectorDialog& d = editor().posConstVectorDialog(2);
    ASSERT_TRUE(d.isShown());
    EXPECT_EQ(d.title(), KtStr("Edit Base Rotation"));
    // The fixture turns the head 0.3 radians about Z.
    EXPECT_NEAR(d.vector().z, 0.3f * 57.295776f, 1e-3f);
    dialogtest::setFieldText(d.xField(), "90");
    dialogtest::setFieldText(d.yField(), "0");
    dialogtest::setFieldText(d.zField(), "0");
    pressOk(d);
    KtMatrix3 expected;
    // The fields are in degrees and the matrix function takes radians, so 90 is multiplied by pi /
    // 180, giving about 1.5708.
    const float angles[3] = {90 * 0.017453292f, 0, 0};
    const int order[3] = {3, 2, 1};
    KtEulerToMatrix3(expected, angles, order);
    const KtMatrix3& stored = storedHead().baseRotation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(stored(r, c), expected(r, c)) << r << c;
    // Reopened, the dialog shows the angles of the stored matrix.
    editor().edit(under<MotifPosConstBaseRItem>(headConstraint(), 3));
    EXPECT_EQ(describe(d.vector()), "90 0 0");
}

// The local point, base translation and base rotation dialogs leave ten pixels of blank room
// on each side of their fields.
TEST_F(ConstraintCommands, theThreeVectorDialogsOfAConstraintArePaddedByTen) {
    const char* const names[3] = {"posConstLocalDialog", "posConstBaseTDialog",
                                  "posConstBaseRDialog"};
    // The dialog numbers 0, 1 and 2 go with the child rows 0, 2 and 3 of the constraint, because
    // child 1 is the weight.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(names[which]);
        if (which == 0)
            editor().edit(under<MotifPosConstLocalItem>(headConstraint(), 0));
        else if (which == 1)
            editor().edit(under<MotifPosConstBaseTItem>(headConstraint(), 2));
        else
            editor().edit(under<MotifPosConstBaseRItem>(headConstraint(), 3));
        VectorDialog& d = editor().posConstVectorDialog(which);
        ASSERT_TRUE(d.isShown());
        EXPECT_STREQ(XtName(d.dialogWidget()), names[which]);
        EXPECT_EQ(d.padWidth(), 10);
        for (const char* pad : {"vecForm.lxPad", "vecForm.rxPad"}) {
            // The dotted name is a path: the pad is looked up inside vecForm, which is itself
            // below the dialog's content form.
            Widget w = XtNameToWidget(d.contentForm(), pad);
            ASSERT_NE(w, nullptr) << pad;
            Dimension width = 0;
            XtVaGetValues(w, XmNwidth, &width, nullptr);
            EXPECT_EQ(width, 10) << pad;
        }
        d.hide();
    }
}

TEST_F(ConstraintCommands, theVectorsAndTheWeightOfAConstraintGoBackIntoItsOwnList) {
    struct Case {
        const char* name;
        bool pose;
        int which; // 0 local, 1 base translation, 3 weight
    };
    // For each list at least one vector and the weight are edited, so a dialog that stores into
    // the wrong list is caught from both sides.
    const Case cases[] = {{"global local", false, 0},
                          {"global base translation", false, 1},
                          {"global weight", false, 3},
                          {"pose local", true, 0},
                          {"pose weight", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both constraints are copied before the edit. One copy becomes the expected result and
        // the other shows that its list was left alone.
        const KhScaleDefData::PositionConst_t globalBefore = storedHead();
        const KhScaleDefData::PositionConst_t poseBefore = stand().positionConstraints[0];
        KwHListItem* constraint = c.pose ? static_cast<KwHListItem*>(standConstraint())
                                         : static_cast<KwHListItem*>(headConstraint());
        // Translates the case number to the row below the constraint: local 0 to child 0, weight 3
        // to child 1, base translation 1 to child 2.
        KwHListItem* target = constraint->childAt(c.which == 3 ? 1 : c.which == 1 ? 2 : 0);
        if (c.which == 3) {
            if (c.pose)
                editor().edit(dynamic_cast<MotifPosePosConstWeightItem*>(target));
            else
                editor().edit(dynamic_cast<MotifPosConstWeightItem*>(target));
            KwSingleValueDialog<float>& d = editor().numberDialog();
            EXPECT_EQ(d.title(), KtStr("Edit Weight"));
            // The refused -1 leaves the dialog open, so the valid 0.5 can be typed into the same
            // field.
            dialogtest::setFieldText(d.valueText(), "-1");
            EXPECT_NE(error([&] { dialogtest::press(d.okButton()); }), "") << "weights are not negative";
            dialogtest::setFieldText(d.valueText(), "0.5");
            pressOk(d);
        } else {
            if (c.pose)
                editor().edit(dynamic_cast<MotifPosePosConstLocalItem*>(target));
            else if (c.which == 0)
                editor().edit(dynamic_cast<MotifPosConstLocalItem*>(target));
            else
                editor().edit(dynamic_cast<MotifPosConstBaseTItem*>(target));
            VectorDialog& d = editor().posConstVectorDialog(c.which);
            EXPECT_EQ(d.title(), KtStr(c.which == 0 ? "Edit Local" : "Edit Base Transform"));
            dialogtest::setFieldText(d.xField(), "-1.5");
            pressOk(d);
        }
        // Only the edited member is changed in the copy, and the whole records are then compared,
        // so an edit that disturbs another member fails too. Both -1.5 and 0.5 are exact as
        // floats, so plain equality works.
        KhScaleDefData::PositionConst_t expected = c.pose ? poseBefore : globalBefore;
        if (c.which == 3)
            expected.weight = 0.5f;
        else if (c.which == 0)
            expected.localPosition.x = -1.5f;
        else
            expected.baseTranslation.x = -1.5f;
        EXPECT_TRUE((c.pose ? stand().positionConstraints[0] : storedHead()) == expected);
        EXPECT_TRUE((c.pose ? storedHead() : stand().positionConstraints[0]) ==
                    (c.pose ? globalBefore : poseBefore))
            << "the other list is untouched";
    }
}

TEST_F(ConstraintCommands, transformMappingsOfAConstraintConvertAndClear) {
    // The head's transform 2 follows variable 1; its rotation about X is 0.1 - 1 x variable 1.
    MotifPosConstMapGroupItem* mapping = under<MotifPosConstMapGroupItem>(headConstraint(), 4);
    ASSERT_NE(mapping, nullptr);
    MotifPosConstTFItem* single = row<MotifPosConstTFItem>();
    ASSERT_NE(single, nullptr);
    const int singleType = single->typeCode();
    int index = -1;
    // Rows carry a type code while the stored mappings are in order of transform number. The loop
    // searches the numbers 1 to 6 for the code and turns the match into an index from 0: transform
    // 2 is mappings[1].
    for (int n = 1; n <= 6; ++n)
        if (TransformTypeOfNumber(n) == singleType)
            index = n - 1;
    ASSERT_GE(index, 0);
    EXPECT_EQ(describe(storedHead().mappings[index]), "1: 0");

    editor().edit(single);
    StdScaleVarChooserDialog& chooser = editor().scaleVarChooser();
    EXPECT_EQ(chooser.title(), KtStr("Edit Scaling Variable"));
    EXPECT_EQ(chooser.selectedId(), 1);
    chooser.select(5);
    pressOk(chooser);
    EXPECT_EQ(describe(storedHead().mappings[index]), "5: 0");

    editor().convertToLinearCombination(
        row<MotifPosConstTFItem>([&](MotifPosConstTFItem* r) { return r->typeCode() == singleType; }));
    EXPECT_EQ(describe(storedHead().mappings[index]), "-2: 0 + 5*1");

    // Looks the row up anew at each call, since the commands change the rows below the list. The
    // type code tells this combination from the head's other one, its rotation about X.
    auto combination = [&] {
        return row<MotifScaleLinCombItem>(
            [&](MotifScaleLinCombItem* r) { return r->typeCode() == singleType; });
    };
    editor().appendLinCombTerm(combination());
    editor().scalingTermDialog().select(2);
    dialogtest::setFieldText(editor().scalingTermDialog().percentageField(), "25");
    pressOk(editor().scalingTermDialog());
    EXPECT_EQ(describe(storedHead().mappings[index]), "-3: 0 + 5*1 + 2*0.25");

    editor().editConstant(under<MotifScaleConstItem>(combination(), 2));
    dialogtest::setFieldText(editor().numberDialog().valueText(), "-2");
    pressOk(editor().numberDialog());
    EXPECT_EQ(describe(storedHead().mappings[index]), "-3: -2 + 5*1 + 2*0.25");

    // Child 0 is removed twice because the second term moves up once the first is gone. For a
    // position constraint no question is asked, unlike for the terms of a body scaling.
    editor().removeCoefficient(under<MotifScaleCoefItem>(combination(), 0));
    editor().removeCoefficient(under<MotifScaleCoefItem>(combination(), 0));
    EXPECT_EQ(describe(storedHead().mappings[index]), "-1: -2") << "the constant alone";
    // Without terms there is no variable to choose from, so the conversion is refused instead of
    // quietly dropping the constant.
    EXPECT_EQ(error([&] { editor().convertLinCombToSimple(combination()); }),
              "There must be at least one linear combination term in order to convert this to a "
              "simple mapping.");

    // Removing the combination only clears the mapping to "0: 0". The entry in transformOrder is
    // kept, as checked next.
    editor().removeLinComb(combination());
    EXPECT_EQ(describe(storedHead().mappings[index]), "0: 0");
    std::string order;
    for (int i = 0; i < storedHead().transformOrder.count(); ++i)
        order += std::to_string(storedHead().transformOrder[i]);
    EXPECT_EQ(order, "123654") << "the transform stays in the order";
}

TEST_F(ConstraintCommands, theTermRowsOfAPoseConstraintEditThePoseOnly) {
    // Stand's Pelvis constraint gets its first transform on variable 2.
    stand().positionConstraints[0].mappings[0].code = 2;
    // The mapping was changed directly in the data, so the list must be rebuilt before the row of
    // the first transform can be found.
    editor().markAllListsDirty();
    const KhScaleDefData::PositionConst_t global = storedHead();
    const int type = TransformTypeOfNumber(1);
    editor().convertToLinearCombination(row<MotifPosePosConstTFItem>());
    const Mapping& m = stand().positionConstraints[0].mappings[0];
    EXPECT_EQ(describe(m), "-2: 0 + 2*1");
    auto combination = [&] {
        // Rows of this class are used for global and pose constraints alike, so the type code
        // alone could match the wrong one. The shared record pointer says which of the two kinds a
        // row belongs to.
        return row<MotifScaleLinCombItem>([&](MotifScaleLinCombItem* r) {
            return r->typeCode() == type && r->shared() == &editor().scalingList().records().poseLinComb;
        });
    };
    editor().editCoefficient(under<MotifScaleCoefItem>(combination(), 0));
    // Percentages may be negative: -40 is stored as the factor -0.4, which the conversion below
    // then cannot choose.
    dialogtest::setFieldText(editor().scalingTermDialog().percentageField(), "-40");
    pressOk(editor().scalingTermDialog());
    EXPECT_EQ(describe(stand().positionConstraints[0].mappings[0]), "-2: 0 + 2*-0.4");
    EXPECT_EQ(yes([&] { editor().convertLinCombToSimple(combination()); }),
              "Convert linear combination to a simple mapping?");
    EXPECT_EQ(describe(stand().positionConstraints[0].mappings[0]), "0: 0")
        << "no factor above 0 leaves no variable";
    EXPECT_TRUE(storedHead() == global) << "the global constraints are untouched";
}

// ---- OK on the record its dialog was opened on ----

TEST_F(ConstraintCommands, okChangesNothingWhenItsRecordChangedOrWentMeanwhile) {
    struct Case {
        const char* name;
        // The function gives a reference to the editor's own dialog. The lambdas below spell out
        // that return type, because a deduced one would drop the reference and try to copy the
        // dialog.
        std::function<KwDialogBase&()> open;
        std::function<void()> meanwhile;
    };
    // Each case types a valid value first, so if nothing is stored, the reason is the record and
    // not the input. Some change a member the dialog does not edit, which must stop the edit just
    // as well.
    const Case cases[] = {
        {"constraint changed before the weight's OK",
         [&]() -> KwDialogBase& {
             editor().edit(under<MotifPosConstWeightItem>(headConstraint(), 1));
             dialogtest::setFieldText(editor().numberDialog().valueText(), "7");
             return editor().numberDialog();
         },
         [&] { storedHead().localPosition.z = 4.0f; }},
        {"pose removed before the pose local's OK",
         [&]() -> KwDialogBase& {
             editor().edit(under<MotifPosePosConstLocalItem>(standConstraint(), 0));
             dialogtest::setFieldText(editor().posConstVectorDialog(0).xField(), "7");
             return editor().posConstVectorDialog(0);
         },
         [&] { sd().removePose(KtStr("Stand")); }},
        {"body scaling removed before Set Axis's OK",
         [&]() -> KwDialogBase& {
             editor().setAxis(axis<MotifBodyParamAxisItem>("LThigh", 1));
             dialogtest::setFieldText(editor().axisDirectionDialog().xField(), "1");
             return editor().axisDirectionDialog();
         },
         [&] { harness->model().removeBodyScaling(KtStr("LThigh")); }},
        {"vector constraint edited before its OK",
         [&]() -> KwDialogBase& {
             editor().edit(row<MotifGlobalConstItem>());
             dialogtest::setFieldText(editor().vectorConstraintDialog().weightField(), "7");
             return editor().vectorConstraintDialog();
         },
         [&] { sd().globalConstraints[0].local.x = 0.5f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        // The case before has changed or removed records, so every case starts from a newly loaded
        // problem.
        ASSERT_TRUE(harness->load(editortestsupport::writeProblem(dir, editortest::FixtureSize::Typical),
                                  &why))
            << why;
        ASSERT_TRUE(harness->clickTab("Scaling"));
        KwDialogBase& dialog = c.open();
        ASSERT_TRUE(dialog.isShown());
        c.meanwhile();
        // Taken after the change from outside, so the comparison expects that change to stay and
        // only the dialog's own edit to be missing.
        const KhScaleDefData expected = sd();
        // Another row selected by now must not take the edit either.
        editor().scalingList().tree().rebuild();
        // OK closes the dialog without raising a box, although nothing is stored.
        pressOk(dialog);
        EXPECT_FALSE(dialog.isShown());
        EXPECT_TRUE(sd() == expected);
    }
}

TEST_F(ConstraintCommands, okEditsTheRecordItsDialogWasOpenedOnWhateverRowIsSelectedThen) {
    editor().setAxis(axis<MotifBodyParamAxisItem>("LThigh", 1));
    // Moves the selection to the same axis of another body while the dialog is open. An OK that
    // went by the current selection would change RThigh instead.
    editor().scalingList().selectBodyParamsAxis(KtStr("RThigh"), 1);
    kwtest::waitIdle();
    PointEditDialog& d = editor().axisDirectionDialog();
    dialogtest::setFieldText(d.xField(), "1");
    dialogtest::setFieldText(d.yField(), "0");
    pressOk(d);
    // The typed X = 1 and Y = 0 reach LThigh, and RThigh keeps its own (0, 1, 0).
    EXPECT_EQ(describe(sd().findBodyScaling(KtStr("LThigh"))->secondAxis), "1 0 0");
    EXPECT_EQ(describe(sd().findBodyScaling(KtStr("RThigh"))->secondAxis), "0 1 0");
}

TEST_F(ConstraintCommands, aConstraintHoldingANanEditsNothing) {
    // NaN is unequal even to itself, so a record that holds one never equals the copy taken of it.
    // It therefore counts as changed on OK, even though nobody touched it.
    storedHead().localPosition.y = std::numeric_limits<float>::quiet_NaN();
    editor().markAllListsDirty();
    editor().edit(under<MotifPosConstWeightItem>(headConstraint(), 1));
    dialogtest::setFieldText(editor().numberDialog().valueText(), "3");
    pressOk(editor().numberDialog());
    // The typed 3 is dropped and the weight from the loaded problem stays.
    EXPECT_EQ(storedHead().weight, 2.0f);
    // Removing a transform is held back in the same way without any dialog: the head's first
    // transform row, which is mappings[1], still follows variable 1.
    editor().remove(under<MotifPosConstTFItem>(under<MotifPosConstMapGroupItem>(headConstraint(), 4), 0));
    EXPECT_EQ(describe(storedHead().mappings[1]), "1: 0");
}

} // namespace
