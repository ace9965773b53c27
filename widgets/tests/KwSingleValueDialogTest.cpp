// The single-value dialog on real widgets: the field's width limits typed input, Return
// presses OK, Apply or nothing by the button set, the typed value access for int, float and
// string, and the float dialog's bounds that keep it open with an error box before any OK
// handler runs.
#include "widgets/testsupport/KwTestApp.h"

#include <X11/keysym.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>

#include <ostream>
#include <string>

#include "widgets/KwSingleValueDialog.h"

namespace {

// Drives KwSingleValueDialog for int, float and KtStr through live Motif widgets. A test creates
// the dialog under the test's top-level widget before it touches the field or the buttons, then
// shows it and waits for idle so that pending events are handled before anything is read back.
// Input comes either as synthesized keys, which need the focus that focusField gives, or as text
// put straight into the field. Outcomes are read from the field, from getValue and resultCode, or
// from counters that the callbacks reach through the user data pointer. Where an error box is
// expected, its answer is arranged before the step that waits on it.
struct SingleValueFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    void TearDown() override {
        // gtest calls TearDown even after SetUp has skipped or failed, so there may be no
        // application to wait for.
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
    static std::string shown(Widget field) {
        char* raw = XmTextFieldGetString(field);
        // XmTextFieldGetString hands over an allocated copy that the caller must release, so the
        // text is copied into the string before XtFree.
        std::string s = raw;
        XtFree(raw);
        return s;
    }
    // A real click on the button; the error box it brings up is answered and its text kept.
    // The box is awaited only once the press is down, so that no poll keeps the harness from
    // finding the event queue idle before the box can show.
    static void clickAnswering(Widget button, std::string* message) {
        kwtest::pressButton(button);
        if (message)
            kwtest::answerMessageBox("errorMessageBox", message);
        // A Motif push button runs its activate callback on release, so the answer is in place by
        // the time OK is processed. With a null message no answer is arranged, and this is a plain
        // click.
        kwtest::releaseButton();
        kwtest::waitIdle();
    }
    // Shows the dialog with the keyboard focus in its field, as a window manager would.
    static void focusField(KwSingleValueDialogBase& dialog) {
        kwtest::focusShell(dialog.shell());
        // The shell gets the focus first; this call then picks the field as the widget inside the
        // shell that receives the keys.
        XmProcessTraversal(dialog.valueText(), XmTRAVERSE_CURRENT);
        kwtest::waitIdle();
    }
};

TEST_F(SingleValueFixture, theColumnsLimitTypedInputAndTheInformationTextShowsAboveTheField) {
    KwSingleValueDialog<int> dialog;
    dialog.setColumns(5);
    dialog.setInfoText("How many frames?");
    dialog.setValueLabel("Frames");
    dialog.create(kwtest::topLevel(), "framesDialog");
    dialog.show();
    kwtest::waitIdle();
    // Fatal on purpose, because the next line reads the label's text through this widget.
    ASSERT_NE(nullptr, dialog.infoLabel());
    EXPECT_EQ("How many frames?", kwtest::labelText(dialog.infoLabel()));
    // The label was set without a colon, and the dialog adds it: "Frames" is shown as "Frames:".
    EXPECT_EQ("Frames:", kwtest::labelText(kwtest::find(dialog.dialogWidget(), "valueLabel")));
    // With no title set the dialog's title is a single blank, not a null or empty string.
    EXPECT_STREQ(" ", dialog.title().chars());
    EXPECT_NE(nullptr, dialog.okButton());
    EXPECT_NE(nullptr, dialog.cancelButton());

    focusField(dialog);
    kwtest::typeText("1234567");
    // Five columns accept five characters, so the keys 6 and 7 of "1234567" are refused and the
    // text before them stays.
    EXPECT_EQ("12345", shown(dialog.valueText()));
    dialog.hide();
}

struct ReturnCase {
    const char* label;
    int buttonSet;
    int result; // of the modal run; 0: Return does nothing and Close ends the run
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.label;
}

// Each row pairs a button set with the result the modal run must return after Return is typed. Set
// 4 has an Apply button and gives 3 where the sets with a plain OK give 1.
const ReturnCase returnCases[] = {
    {"OkOnlyPressesOk", 1, 1},
    {"OkCancelPressesOk", 2, 1},
    {"OkApplyCancelPressesApply", 4, 3},
    {"CloseDoesNothing", 3, 0},
};

class ReturnInTheField : public SingleValueFixture,
                         public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnInTheField, pressesTheButtonOfTheSet) {
    const ReturnCase& c = GetParam();
    KwSingleValueDialog<float> dialog;
    dialog.setButtons(c.buttonSet);
    dialog.create(kwtest::topLevel(), "returnDialog");
    kwtest::ModalDeadline deadline;
    bool stillShown = false;
    // runModalAndHide does not return until the dialog is answered, so the input has to come from
    // a callback registered before the run starts.
    kwtest::whenShown("returnDialog", [&](Widget) {
        dialog.setValue(1.5f);
        focusField(dialog);
        kwtest::typeKey(XK_Return);
        if (c.result == 0) {
            // Sampled inside the run, since afterwards the dialog is hidden and the result is no
            // longer the waiting one.
            stillShown = dialog.isShown() && dialog.resultCode() == KwResultWaiting;
            kwtest::click(dialog.cancelButton());
        }
    });
    const int result = dialog.runModalAndHide();
    // In the Close case Return must change nothing, and the click on the cancel button then ends
    // the run with 2. The other rows return their own value, for example 3 for Apply.
    EXPECT_EQ(c.result == 0 ? 2 : c.result, result);
    if (c.result == 0) {
        EXPECT_TRUE(stillShown);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, ReturnInTheField, ::testing::ValuesIn(returnCases),
                         [](const ::testing::TestParamInfo<ReturnCase>& info) {
                             // The label becomes part of the test name, so it must be unique in
                             // the table and use only characters gtest accepts there.
                             return std::string(info.param.label);
                         });

TEST_F(SingleValueFixture, typedValuesAreWrittenAndReadForIntFloatAndString) {
    KwSingleValueDialog<int> ints;
    ints.setValueLabel("Count");
    ints.create(kwtest::topLevel(), "intDialog");
    ints.show(); // a box over a hidden dialog would end at once
    kwtest::waitIdle();
    ints.setValue(-42);
    EXPECT_EQ("-42", shown(ints.valueText()));
    int i = 0;
    EXPECT_TRUE(ints.getValue(&i, true));
    EXPECT_EQ(-42, i);
    // A number followed by other characters is refused as a whole: "4x" is not read as 4, and the
    // failed call leaves i at -42.
    XmTextFieldSetString(ints.valueText(), const_cast<char*>("4x"));
    EXPECT_FALSE(ints.getValue(&i, false)); // silent
    EXPECT_EQ(-42, i);
    {
        kwtest::ModalDeadline deadline;
        std::string message;
        // Arranged before the call, because getValue with true brings up the box and comes back
        // only once it is answered.
        kwtest::answerMessageBox("errorMessageBox", &message);
        EXPECT_FALSE(ints.getValue(&i, true));
        // The message uses the label as it was set, without the colon shown beside the field.
        EXPECT_EQ("Invalid input for Count.", message);
    }

    KwSingleValueDialog<float> floats;
    floats.create(kwtest::topLevel(), "floatDialog");
    // This dialog is never shown: writing and reading a valid value needs only the created field,
    // and no box comes up.
    floats.setValue(2.5f);
    EXPECT_EQ("2.5", shown(floats.valueText()));
    float f = 0;
    EXPECT_TRUE(floats.getValue(&f, true));
    EXPECT_EQ(2.5f, f);
    // Negative zero is written without its sign.
    floats.setValue(-0.0f);
    EXPECT_EQ("0", shown(floats.valueText()));

    KwSingleValueDialog<KtStr> strings;
    strings.create(kwtest::topLevel(), "stringDialog");
    strings.setValue(KtStr("  pose one  "));
    KtStr text;
    EXPECT_TRUE(strings.getValue(&text));
    EXPECT_STREQ("  pose one", text.chars()); // only trailing white space goes
    strings.setValue(KtStr());
    EXPECT_EQ("", shown(strings.valueText()));
    strings.setValue(KtStr(""));
    EXPECT_EQ("", shown(strings.valueText()));
    strings.setValue(KtStr("x"));
    strings.clearValue();
    EXPECT_EQ("", shown(strings.valueText()));
}

TEST_F(SingleValueFixture, withoutClientCallbacksOkAppliesAndHidesAndCancelHides) {
    KwSingleValueDialog<int> dialog;
    dialog.create(kwtest::topLevel(), "plainDialog");
    // The same dialog serves both rounds, so the Cancel round also proves that accepted() does not
    // keep the true left by the OK round.
    for (bool ok : {true, false}) {
        dialog.show();
        kwtest::waitIdle();
        dialog.setValue(3);
        kwtest::click(ok ? dialog.okButton() : dialog.cancelButton());
        EXPECT_FALSE(dialog.isShown()) << (ok ? "OK" : "Cancel");
        EXPECT_EQ(ok, dialog.accepted());
    }
    int applied = 0;
    // The callback is a lambda without captures, so the counter has to reach it through the user
    // data set below.
    dialog.setApplyCallback([](KwSingleValueDialogBase*, void* data) {
        ++*static_cast<int*>(data);
        return 0; // refused: the dialog stays up
    });
    dialog.setUserData(&applied);
    dialog.show();
    kwtest::waitIdle();
    kwtest::click(dialog.okButton());
    // OK goes through the apply callback exactly once, and its return of 0 overrides the hiding
    // seen above without a callback.
    EXPECT_EQ(1, applied);
    EXPECT_TRUE(dialog.isShown());
    dialog.hide();
}

TEST_F(SingleValueFixture, showingSelectsAllOfATextThatIsNotEmpty) {
    KwSingleValueDialog<float> dialog;
    dialog.create(kwtest::topLevel(), "selectDialog");
    // The value is set before the dialog is shown, since showing is what selects the text.
    dialog.setValue(12.5f);
    dialog.show();
    kwtest::waitIdle();
    char* selected = XmTextFieldGetSelection(dialog.valueText());
    // XmTextFieldGetSelection returns null when nothing is selected, which must stop the test
    // before the comparison.
    ASSERT_NE(nullptr, selected);
    EXPECT_STREQ("12.5", selected);
    XtFree(selected);
    dialog.hide();
}

struct BoundsCase {
    const char* label;
    const char* typed;
    const char* message; // null: accepted
};

void PrintTo(const BoundsCase& c, std::ostream* os) {
    *os << c.label;
}

// The first four rows each reach a different message. The minimum itself is valid, so "0" passes
// with a lower bound of 0, while 12.5 lies above 10.5. A comma is not taken as a decimal point.
const BoundsCase boundsCases[] = {
    {"Below", "-0.5", "The minimum valid value for Weight is 0."},
    {"Above", "12.5", "The maximum valid value for Weight is 10.5."},
    {"Unreadable", "1,5", "Invalid input for Weight."},
    {"Empty", "", "No value entered for Weight."},
    {"AtTheMinimum", "0", nullptr},
    {"Inside", "7.25", nullptr},
};

class Bounds : public SingleValueFixture, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(Bounds, keepTheDialogOpenWithItsBoxBeforeAnyOkHandler) {
    const BoundsCase& c = GetParam();
    KwSingleValueDialog<float> dialog;
    dialog.setValueLabel("Weight");
    dialog.setColumns(10);
    dialog.setMinimum(0);
    dialog.setMaximum(10.5f);
    int oks = 0;
    dialog.setOkCallback([](KwSingleValueDialogBase*, void* data) { ++*static_cast<int*>(data); });
    dialog.setUserData(&oks);
    dialog.create(kwtest::topLevel(), "weightDialog");
    dialog.show();
    kwtest::waitIdle();
    // Sets the text directly instead of typing it, so the check under test is the one made when OK
    // is pressed.
    XmTextFieldSetString(dialog.valueText(), const_cast<char*>(c.typed));
    kwtest::ModalDeadline deadline;
    std::string message;
    // For an accepted value the message pointer is null, so no box is waited for.
    clickAnswering(dialog.okButton(), c.message ? &message : nullptr);
    if (c.message) {
        EXPECT_EQ(c.message, message);
        // The refusal comes before the client's handler, so the counter must not have moved.
        EXPECT_EQ(0, oks);
        EXPECT_TRUE(dialog.isShown());
    } else {
        EXPECT_EQ(1, oks);
    }
    dialog.hide();

    // Without bounds any readable number reaches the handler.
    dialog.clearBounds();
    dialog.show();
    kwtest::waitIdle();
    XmTextFieldSetString(dialog.valueText(), const_cast<char*>("-1000"));
    kwtest::click(dialog.okButton());
    // The count runs on from the first click: a refused row goes from 0 to 1 here, an accepted one
    // from 1 to 2.
    EXPECT_EQ(c.message ? 1 : 2, oks);
    dialog.hide();
}

INSTANTIATE_TEST_SUITE_P(Values, Bounds, ::testing::ValuesIn(boundsCases),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(SingleValueFixture, aModalRunWithBoundsEndsOnlyWithAnAcceptedValue) {
    KwSingleValueDialog<float> dialog;
    dialog.setValueLabel("Radius");
    dialog.setMinimum(1);
    dialog.create(kwtest::topLevel(), "radiusDialog");
    kwtest::ModalDeadline deadline;
    std::string message;
    kwtest::whenShown("radiusDialog", [&](Widget) {
        dialog.setValue(0.5f);
        clickAnswering(dialog.okButton(), &message);
        // After the refusal of 0.5 against the minimum of 1 the run must still be waiting; only
        // the second OK, with 2, may end it.
        EXPECT_EQ(KwResultWaiting, dialog.resultCode());
        dialog.setValue(2);
        kwtest::click(dialog.okButton());
    });
    EXPECT_EQ(1, dialog.runModalAndHide());
    EXPECT_EQ("The minimum valid value for Radius is 1.", message);
    float value = 0;
    // The field keeps its value after the run has hidden the dialog, so the caller can read it
    // then. Passing false keeps the read from raising a box.
    EXPECT_TRUE(dialog.getValue(&value, false));
    EXPECT_EQ(2.0f, value);
}

} // namespace
