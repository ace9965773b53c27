// The vector, point and vector-constraint dialogs: their widgets by name, the fields filled in
// "%g" form, each pre-OK check with its messages in order (the dialog staying open with what
// was typed), the point stored only on an accepted OK, a zero direction refused when the point
// is a direction, and Return in a field pressing OK.
#include "DialogTestSupport.h"

#include <string>

#include "dialogs/VectorDialogs.h"

namespace {

// Counts the client's OK callbacks; the callback hides the dialog as the owners' do.
template <class D> void countOks(D& d, int* oks) {
    // The button set and the modality are set before create(), an order each caller here keeps.
    // The dialog type is a template parameter because the callback receives a pointer to its own
    // dialog class.
    d.setButtons(2);
    d.setModality(0);
    d.setUserData(oks);
    d.setOkCallback([](D* dialog, void* data) {
        ++*static_cast<int*>(data);
        dialog->hide();
    });
}

// Shared by the tests of all three dialogs. The counter lives in the fixture, so it outlasts the
// dialogs, which are locals of the test bodies and hold a pointer to it.
struct DialogFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    void TearDown() override {
        // TearDown also runs when SetUp ended the test early, so the wait is made only if there is
        // an application to wait for. Messages are cleared after it, so that those raised by the
        // last events go too.
        if (kwtest::testApp())
            kwtest::waitIdle();
        KtDefaultMessageList.clear();
    }
    template <class D> void showUp(D& d) {
        d.show();
        kwtest::waitIdle();
    }
    // The vector dialog as its owner builds and fills it.
    void fillVector(VectorDialog& d, const char* name, const KtPoint& v) {
        // The order is the owner's: callbacks first, then the widgets, then the values that fill
        // them.
        countOks(d, &oks);
        d.create(kwtest::topLevel(), name);
        d.setVector(v);
    }
    // The vector-constraint dialog as its owner builds and fills it.
    void fillConstraint(EditGlobalConstDialog& d, const KtPoint& local, const KtPoint& global,
                        float weight) {
        countOks(d, &oks);
        d.create(kwtest::topLevel(), "editGlobalConstDialog");
        d.setLocal(local);
        d.setGlobal(global);
        d.setWeight(weight);
    }
    // gtest builds a new fixture for every test, so the count starts at 0; a test that uses two
    // dialogs resets it itself.
    int oks = 0;
};

// ---- VectorDialog ----

TEST_F(DialogFixture, theVectorDialogShowsItsVectorAndReadsItBack) {
    VectorDialog d;
    // Set before create(), which builds the pad widget looked up below.
    d.setPadWidth(10);
    countOks(d, &oks);
    d.create(kwtest::topLevel(), "posConstLocalDialog");
    Widget content = d.contentForm();
    EXPECT_EQ(XtNameToWidget(content, "vecForm.xForm.xTextField"), d.xField());
    EXPECT_EQ(XtNameToWidget(content, "vecForm.zForm.zTextField"), d.zField());
    EXPECT_TRUE(XtNameToWidget(content, "vecForm.lxPad"));
    // All three numbers fit the six digits of "%g", so reading the texts back gives exactly the
    // same floats and the comparison needs no tolerance.
    d.setVector(KtPoint(1, 2.5f, -3e-7f));
    EXPECT_EQ(dialogtest::fieldText(d.xField()), "1");
    EXPECT_EQ(dialogtest::fieldText(d.yField()), "2.5");
    EXPECT_EQ(dialogtest::fieldText(d.zField()), "-3e-07");
    EXPECT_EQ(d.vector(), KtPoint(1, 2.5f, -3e-7f));
    showUp(d);
    dialogtest::press(d.okButton());
    EXPECT_EQ(oks, 1);
}

TEST_F(DialogFixture, theVectorDialogRefusesAnEmptyFieldByItsNameAndStaysOpen) {
    VectorDialog d;
    fillVector(d, "posConstBaseTDialog", KtPoint(4, 5, 6));
    showUp(d);
    dialogtest::setFieldText(d.yField(), "");
    dialogtest::setFieldText(d.zField(), "also bad");
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    dialogtest::press(d.okButton());
    // The fields are parsed in the order X, Y, Z and the check stops at the first failure, so the
    // bad Z is not reported.
    EXPECT_EQ(boxes.joined(), "No value entered for Y.");
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(d.isShown());
    // vector() reads the fields as they stand, and one that cannot be parsed makes the whole
    // result the zero point; it does not fall back on the 4, 5, 6 set before.
    EXPECT_EQ(d.vector(), KtPoint());
    EXPECT_EQ(dialogtest::fieldText(d.zField()), "also bad");
}

// ---- PointEditDialog ----

TEST_F(DialogFixture, thePointDialogLaysItsFieldsOutInOneLineAndShowsTheStoredPoint) {
    PointEditDialog d;
    // Two buttons are the default here, without a call to setButtons().
    EXPECT_EQ(d.buttonSet(), 2);
    d.setPoint(KtPoint(1, 2.5f, -3)); // before the widgets exist
    d.create(kwtest::topLevel(), "pointEditDialog");
    Widget content = d.contentForm();
    const char* const labels[] = {"x_label", "y_label", "z_label"};
    const char* const texts[] = {"X:", "Y:", "Z:"};
    const char* const fields[] = {"x_text", "y_text", "z_text"};
    Widget before = nullptr;
    for (int i = 0; i < 3; ++i) {
        Widget label = XtNameToWidget(content, labels[i]);
        Widget field = XtNameToWidget(content, fields[i]);
        // Stops before the attachments are queried, since XtVaGetValues on a null widget would
        // crash.
        ASSERT_TRUE(label && field) << fields[i];
        EXPECT_EQ(kwtest::labelText(label), texts[i]);
        Widget leftOfLabel = nullptr, leftOfField = nullptr;
        Dimension width = 0;
        XtVaGetValues(label, XmNleftWidget, &leftOfLabel, nullptr);
        XtVaGetValues(field, XmNleftWidget, &leftOfField, XmNwidth, &width, nullptr);
        // The row is a chain: each label hangs on the field before it and each field on its own
        // label. For X there is no field before, so the expected left widget is null.
        EXPECT_EQ(leftOfLabel, before);
        EXPECT_EQ(leftOfField, label);
        EXPECT_EQ(width, 90);
        before = field;
    }
    EXPECT_EQ(dialogtest::fieldText(d.xField()), "1");
    EXPECT_EQ(dialogtest::fieldText(d.yField()), "2.5");
    EXPECT_EQ(dialogtest::fieldText(d.zField()), "-3");
    // A negative zero must show as "0", although "%g" alone would print "-0".
    d.setPoint(KtPoint(0, -0.0f, 1e10f));
    EXPECT_EQ(dialogtest::fieldText(d.yField()), "0");
    EXPECT_EQ(dialogtest::fieldText(d.zField()), "1e+10");
}

// The coordinates are kept as texts because they are typed into the fields, which lets a case hold
// input that is no number.
struct PointCase {
    const char* label;
    bool zeroRefused;
    const char* x;
    const char* y;
    const char* z;
    const char* message; // null: accepted
};

void PrintTo(const PointCase& c, std::ostream* os) {
    *os << c.label;
}

class PointOk : public DialogFixture, public ::testing::WithParamInterface<PointCase> {};

TEST_P(PointOk, storesThePointOnlyWhenOkAcceptsIt) {
    const PointCase& c = GetParam();
    PointEditDialog d;
    countOks(d, &oks);
    d.setZeroRefused(c.zeroRefused);
    d.create(kwtest::topLevel(), "pointEditDialog");
    // The point that a refused OK must leave in place.
    d.setPoint(KtPoint(1, 0, 0));
    showUp(d);
    dialogtest::setFieldText(d.xField(), c.x);
    dialogtest::setFieldText(d.yField(), c.y);
    dialogtest::setFieldText(d.zField(), c.z);
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    dialogtest::press(d.okButton());
    if (!c.message) {
        EXPECT_TRUE(boxes.texts().empty()) << boxes.joined();
        EXPECT_EQ(oks, 1);
        // Only accepted cases get here; std::stof would throw on texts such as "one" or "".
        EXPECT_EQ(d.point(), KtPoint(std::stof(c.x), std::stof(c.y), std::stof(c.z)));
        return;
    }
    EXPECT_EQ(boxes.joined(), c.message);
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(d.isShown());
    // point() gives the stored point, unlike vector() of the vector dialog, which reads the
    // fields. The field itself keeps the typed text so that it can be corrected.
    EXPECT_EQ(d.point(), KtPoint(1, 0, 0));
    EXPECT_EQ(dialogtest::fieldText(d.xField()), c.x);
}

// The fields are parsed before the zero test, so 0, 0, "zero" complains about Z and not about the
// direction. For a direction, -0 and even 1e-30 count as zero. "inf" is refused as invalid input,
// although the C library would read it as a number.
const PointCase pointCases[] = {
    {"Direction", true, "0", "-2", "0.5", nullptr},
    {"ZeroDirectionRefused", true, "0", "-0", "0",
     "The X, Y and Z direction components cannot all be zero."},
    {"ZeroPointAllowed", false, "0", "0", "0", nullptr},
    {"TinyDirection", true, "1e-30", "0", "0",
     "The X, Y and Z direction components cannot all be zero."},
    {"EmptyY", true, "1", "", "0", "No value entered for Y Axis."},
    {"InvalidXBeforeZ", false, "one", "0", "nan", "Invalid input for X Axis."},
    {"InfiniteZ", true, "1", "0", "inf", "Invalid input for Z Axis."},
    {"ZeroDirectionWithBadField", true, "0", "0", "zero", "Invalid input for Z Axis."},
};

INSTANTIATE_TEST_SUITE_P(Fields, PointOk, ::testing::ValuesIn(pointCases),
                         [](const ::testing::TestParamInfo<PointCase>& info) {
                             return std::string(info.param.label);
                         });

// ---- EditGlobalConstDialog ----

TEST_F(DialogFixture, theVectorConstraintDialogBuildsTwoFramesAndAWeightRow) {
    EditGlobalConstDialog d;
    countOks(d, &oks);
    d.create(kwtest::topLevel(), "editGlobalConstDialog");
    Widget content = d.contentForm();
    Widget local = XtNameToWidget(content, "localFrame");
    Widget global = XtNameToWidget(content, "globalFrame");
    ASSERT_TRUE(local && global);
    EXPECT_EQ(kwtest::labelText(XtNameToWidget(local, "localTitleLabel")), "Local");
    EXPECT_EQ(kwtest::labelText(XtNameToWidget(global, "globalTitleLabel")), "Global");
    // Indexes 0 to 2 stand for X, Y and Z in both frames.
    EXPECT_EQ(XtNameToWidget(local, "localForm.xForm.xTextField"), d.localField(0));
    EXPECT_EQ(XtNameToWidget(global, "globalForm.zForm.zTextField"), d.globalField(2));
    Widget box = XtNameToWidget(content, "weightSB");
    ASSERT_TRUE(box);
    Widget aboveBox = nullptr;
    XtVaGetValues(box, XmNtopWidget, &aboveBox, nullptr);
    // The weight row is attached below the global frame, so it moves with that frame's lower edge.
    EXPECT_EQ(aboveBox, global);
    EXPECT_EQ(XtNameToWidget(box, "weightForm.weightTextField"), d.weightField());
    EXPECT_EQ(kwtest::labelText(XtNameToWidget(box, "weightForm.weightLabel")), "Weight:");

    d.setLocal(KtPoint(0, 0, 1));
    d.setGlobal(KtPoint(0.5f, -1, 0));
    d.setWeight(2.5f);
    EXPECT_EQ(dialogtest::fieldText(d.globalField(0)), "0.5");
    EXPECT_EQ(dialogtest::fieldText(d.weightField()), "2.5");
    EXPECT_EQ(d.local(), KtPoint(0, 0, 1));
    EXPECT_EQ(d.global(), KtPoint(0.5f, -1, 0));
    EXPECT_FLOAT_EQ(d.weight(), 2.5f);
    dialogtest::setFieldText(d.weightField(), "heavy");
    dialogtest::setFieldText(d.localField(1), "");
    // Each getter depends on its own fields: the empty Y makes the local vector zero as a whole,
    // and the unreadable weight reads as 0.
    EXPECT_EQ(d.local(), KtPoint());
    EXPECT_EQ(d.weight(), 0.0f);
}

// The vectors go in through the setters as numbers, while the weight is typed, so only the weight
// can be unreadable in these cases.
struct ConstCase {
    const char* label;
    KtPoint local;
    KtPoint global;
    const char* weight;
    const char* message; // null: accepted
};

void PrintTo(const ConstCase& c, std::ostream* os) {
    *os << c.label;
}

class VectorConstraintOk : public DialogFixture,
                           public ::testing::WithParamInterface<ConstCase> {};

TEST_P(VectorConstraintOk, refusesZeroVectorsBeforeAWeightThatIsNotPositive) {
    const ConstCase& c = GetParam();
    EditGlobalConstDialog d;
    countOks(d, &oks);
    d.create(kwtest::topLevel(), "editGlobalConstDialog");
    d.setLocal(c.local);
    d.setGlobal(c.global);
    showUp(d);
    dialogtest::setFieldText(d.weightField(), c.weight);
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    dialogtest::press(d.okButton());
    if (!c.message) {
        EXPECT_TRUE(boxes.texts().empty()) << boxes.joined();
        EXPECT_EQ(oks, 1);
        return;
    }
    EXPECT_EQ(boxes.joined(), c.message);
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(d.isShown());
    EXPECT_EQ(dialogtest::fieldText(d.weightField()), c.weight);
}

// The checks run in three steps: the numbers are read, then both vectors are tested for zero
// length, then the weight for being above 0. So "w" is reported ahead of two zero vectors, and a
// zero local vector ahead of a zero weight.
const ConstCase constCases[] = {
    {"Accepted", KtPoint(0, 0, 2), KtPoint(1, 0, 0), "0.5", nullptr},
    {"ZeroLocal", KtPoint(), KtPoint(1, 0, 0), "1", "The vectors must not have zero length."},
    {"ZeroGlobal", KtPoint(0, 1, 0), KtPoint(), "1", "The vectors must not have zero length."},
    {"ZeroWeight", KtPoint(0, 1, 0), KtPoint(1, 0, 0), "0", "The weight must be positive."},
    {"NegativeWeight", KtPoint(0, 1, 0), KtPoint(1, 0, 0), "-1", "The weight must be positive."},
    {"ZeroLocalAndZeroWeight", KtPoint(), KtPoint(1, 0, 0), "0",
     "The vectors must not have zero length."},
    {"ZeroVectorsButUnreadableWeight", KtPoint(), KtPoint(), "w", "Invalid input for Weight."},
};

INSTANTIATE_TEST_SUITE_P(Checks, VectorConstraintOk, ::testing::ValuesIn(constCases),
                         [](const ::testing::TestParamInfo<ConstCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(DialogFixture, theVectorConstraintDialogParsesLocalThenGlobalThenWeight) {
    EditGlobalConstDialog d;
    fillConstraint(d, KtPoint(1, 0, 0), KtPoint(1, 0, 0), 1);
    showUp(d);
    dialogtest::setFieldText(d.weightField(), "");
    dialogtest::setFieldText(d.globalField(1), "inf");
    dialogtest::setFieldText(d.localField(2), "z");
    // One answerer stays in place for all three presses and collects their messages in order,
    // joined by " | ".
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    dialogtest::press(d.okButton());
    // Each repair clears the failure just reported, so the next press gets as far as the next bad
    // field: local Z, then global Y, then the weight. The weight stays empty, so no OK ever goes
    // through.
    dialogtest::setFieldText(d.localField(2), "0");
    dialogtest::press(d.okButton());
    dialogtest::setFieldText(d.globalField(1), "0");
    dialogtest::press(d.okButton());
    EXPECT_EQ(boxes.joined(), "Invalid input for Local Z. | Invalid input for Global Y. | "
                              "No value entered for Weight.");
    EXPECT_EQ(oks, 0);
}

// ---- Return in the fields ----

TEST_F(DialogFixture, returnInAnyFieldOfTheVectorAndConstraintDialogsPressesOk) {
    {
        VectorDialog d;
        fillVector(d, "posConstBaseRDialog", KtPoint(1, 2, 3));
        for (Widget field : {d.xField(), d.yField(), d.zField()}) {
            // The callback hid the dialog after the Return before, so it is shown again for each
            // field.
            showUp(d);
            dialogtest::activate(field);
        }
        EXPECT_EQ(oks, 3);
    }
    // The second dialog counts into the same member, so it starts again from 0.
    oks = 0;
    {
        EditGlobalConstDialog d;
        // The vectors are not zero and the weight is positive, so each Return is accepted and the
        // count must equal the seven fields.
        fillConstraint(d, KtPoint(1, 2, 3), KtPoint(0, 0, 1), 1);
        for (Widget field : {d.localField(0), d.localField(1), d.localField(2), d.globalField(0),
                             d.globalField(1), d.globalField(2), d.weightField()}) {
            showUp(d);
            dialogtest::activate(field);
        }
        EXPECT_EQ(oks, 7);
    }
}

TEST_F(DialogFixture, returnInAVectorFieldWithABadNumberKeepsTheDialogOpen) {
    VectorDialog d;
    fillVector(d, "posConstLocalDialog", KtPoint(1, 2, 3));
    showUp(d);
    // Beyond the largest float, about 3.4e38, so the number is well formed but out of range and
    // gets a message of its own.
    dialogtest::setFieldText(d.xField(), "1e39");
    kwtest::ModalDeadline deadline;
    dialogtest::BoxAnswerer boxes;
    dialogtest::activate(d.xField());
    // The next line indexes the first text, so the test must stop here if there is none.
    ASSERT_EQ(boxes.texts().size(), 1u) << boxes.joined();
    // A prefix check: rfind from position 0 can only match at the start. The rest of the message
    // is left open.
    EXPECT_EQ(boxes.texts()[0].rfind("The value of X must be less than or equal to", 0), 0u);
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(d.isShown());
}

TEST_F(DialogFixture, theReturnKeyTypedInTheWeightFieldAcceptsTheConstraint) {
    EditGlobalConstDialog d;
    fillConstraint(d, KtPoint(1, 0, 0), KtPoint(0, 1, 0), 1);
    showUp(d);
    // Here a real key event is sent, and it goes to whichever widget has the focus. So the shell
    // is focused first, then the weight field, and the events are worked off before the key is
    // typed.
    kwtest::focusShell(d.shell());
    XmProcessTraversal(d.weightField(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    kwtest::typeKey(XK_Return);
    kwtest::waitIdle();
    EXPECT_EQ(oks, 1);
    EXPECT_FALSE(d.isShown());
}

} // namespace
