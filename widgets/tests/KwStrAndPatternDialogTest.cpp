// The string and pattern dialogs on real widgets: Return in the string field calls the OK
// callback and the dialog stays up, the interface operations, the information text used once;
// the pattern by table, Apply and Return calling the apply callback, and the focus in the
// pattern field when the dialog shows.
#include "widgets/testsupport/KwTestApp.h"

#include <X11/keysym.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <ostream>
#include <string>

#include "widgets/KwPatternDialog.h"
#include "widgets/KwStrDialog.h"

namespace {

// Drives KwStrDialog and KwPatternDialog through live Motif widgets. Their settings are mostly
// public fields that a test fills in before create, which builds the widgets from them; after that
// the tests type, click and read back the text, the pattern or widget resources. Callbacks get the
// dialog and an untyped data pointer, here aimed at a local Seen struct that counts calls and
// keeps what the dialog reported. Keys reach a dialog only after its shell has been given the
// focus.
struct EntryDialogFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    void TearDown() override {
        // TearDown also runs when SetUp has skipped, and then there may be no application.
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
};

TEST_F(EntryDialogFixture, returnInTheStringFieldCallsTheOkCallbackAndTheDialogStaysUp) {
    KwStrDialog dialog;
    dialog.infoText = "Name of the new pose";
    dialog.valueLabel = "Name:";
    dialog.columns = 12;
    // The width and its unset flag are set as a pair; the 12 is read back from the field's
    // XmNcolumns below.
    dialog.columnsUnset = false;
    struct Seen {
        int calls = 0;
        std::string text;
        KuStrDialog* dialog = nullptr;
    } seen;
    // The callback sees only the KuStrDialog interface and must cast the data pointer back to the
    // type stored in okData.
    dialog.okCallback = [](KuStrDialog* d, void* data) {
        Seen* s = static_cast<Seen*>(data);
        ++s->calls;
        s->text = d->getString().chars();
        s->dialog = d;
    };
    dialog.okData = &seen;
    // The same object through its interface: calls on client test what code that knows only
    // KuStrDialog can do.
    KuStrDialog& client = dialog;
    EXPECT_TRUE(client.notCreated());
    dialog.create(kwtest::topLevel(), "poseNameDialog");
    EXPECT_FALSE(client.notCreated());
    EXPECT_TRUE(dialog.infoText.isNull()); // used once
    EXPECT_EQ("Name of the new pose",
              kwtest::labelText(kwtest::find(dialog.dialogWidget(), "infoLabel")));
    EXPECT_EQ("Name:", kwtest::labelText(kwtest::find(dialog.dialogWidget(), "valueLabel")));
    // XtVaGetValues writes a value of the resource's own size through the pointer, so the variable
    // must be a short here and an unsigned char for the dialog style.
    short columns = 0;
    XtVaGetValues(dialog.valueText(), XmNcolumns, &columns, nullptr);
    EXPECT_EQ(12, columns);
    unsigned char style = 0;
    XtVaGetValues(dialog.dialogWidget(), XmNdialogStyle, &style, nullptr);
    EXPECT_EQ(XmDIALOG_FULL_APPLICATION_MODAL, style);

    client.setTitle("Add Pose");
    client.setString("stand  ");
    client.setShown(true);
    client.selectText();
    kwtest::waitIdle();
    EXPECT_TRUE(client.isShown());
    EXPECT_EQ(dialog.dialogWidget(), client.widget());
    char* selected = XmTextFieldGetSelection(dialog.valueText());
    ASSERT_NE(nullptr, selected);
    // The field itself keeps the trailing blanks; they go only when getString reads the text, as
    // the callback shows further down.
    EXPECT_STREQ("stand  ", selected);
    XtFree(selected);

    kwtest::focusShell(dialog.shell());
    XmProcessTraversal(dialog.valueText(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    // Return must reach the OK callback without hiding the dialog, so closing is left to the
    // client, which does it with setShown(false) at the end.
    kwtest::typeKey(XK_Return);
    EXPECT_EQ(1, seen.calls);
    EXPECT_EQ("stand", seen.text); // trailing blanks trimmed
    EXPECT_EQ(&client, seen.dialog);
    EXPECT_TRUE(client.isShown());

    kwtest::click(dialog.okButton()); // the OK button does the same
    EXPECT_EQ(2, seen.calls);
    EXPECT_TRUE(client.isShown());
    client.setLabel("New name:");
    EXPECT_EQ("New name:", kwtest::labelText(kwtest::find(dialog.dialogWidget(), "valueLabel")));
    client.setShown(false);
    EXPECT_FALSE(client.isShown());
}

TEST_F(EntryDialogFixture, theStringDialogsCancelHidesAndItsLengthLimitsTheField) {
    KwStrDialog dialog;
    dialog.maxLength = 3;
    dialog.maxLengthUnset = false;
    dialog.create(kwtest::topLevel(), "shortDialog");
    dialog.show();
    kwtest::waitIdle();
    kwtest::focusShell(dialog.shell());
    XmProcessTraversal(dialog.valueText(), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    kwtest::typeText("abcdef");
    // Typing stops at three characters: of "abcdef" the field keeps "abc".
    EXPECT_STREQ("abc", dialog.getString().chars());
    kwtest::click(dialog.cancelButton());
    EXPECT_FALSE(dialog.isShown());
}

// One row of the pattern table: the field's text, the state of the partial match toggle and the
// pattern both must give.
struct PatternCase {
    const char* label;
    const char* text;
    bool partial;
    const char* pattern;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.label;
}

// Trailing blanks go first, then a partial match puts a star on each side, so "abc" becomes
// "*abc*". Text that is empty after trimming gives a single "*" in both modes, never "**".
const PatternCase patternCases[] = {
    {"PartialWrapsInStars", "abc", true, "*abc*"},
    {"WholeIsTheText", "abc", false, "abc"},
    {"TrailingBlanksGo", "ab*  ", false, "ab*"},
    {"EmptyPartial", "", true, "*"},
    {"EmptyWhole", "", false, "*"},
    {"BlanksOnlyPartial", "   ", true, "*"},
    {"BlanksOnlyWhole", "   ", false, "*"},
};

class Patterns : public EntryDialogFixture, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(Patterns, followTheTextAndThePartialMatchToggle) {
    const PatternCase& c = GetParam();
    KwPatternDialog dialog;
    // pattern() must work without widgets and then matches everything.
    EXPECT_STREQ("*", dialog.pattern().chars()); // before creation
    dialog.create(kwtest::topLevel(), "patternDialog");
    // Partial matching is on in a new dialog.
    EXPECT_TRUE(XmToggleButtonGetState(dialog.matchSubstringsToggle()));
    XmTextFieldSetString(dialog.patternText(), const_cast<char*>(c.text));
    // The last argument, False, keeps the toggle's value-changed callbacks from running, so the
    // pattern has to follow the toggle's state without being notified.
    XmToggleButtonSetState(dialog.matchSubstringsToggle(), c.partial, False);
    EXPECT_STREQ(c.pattern, dialog.pattern().chars());
}

INSTANTIATE_TEST_SUITE_P(Texts, Patterns, ::testing::ValuesIn(patternCases),
                         [](const ::testing::TestParamInfo<PatternCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(EntryDialogFixture, applyAndReturnCallTheApplyCallbackAndShowingFocusesTheField) {
    KwPatternDialog dialog;
    dialog.wantChildArea = true;
    struct Seen {
        int calls = 0;
        std::string pattern;
    } seen;
    // Without a callback apply() returns 0; once one is set it passes on the callback's result,
    // the 7 checked below.
    EXPECT_EQ(0, dialog.apply()); // no callback
    dialog.applyCallback = [](KwPatternDialog* d, void* data) {
        Seen* s = static_cast<Seen*>(data);
        ++s->calls;
        s->pattern = d->pattern().chars();
        return 7;
    };
    dialog.setUserData(&seen);
    dialog.setModality(0);
    dialog.create(kwtest::topLevel(), "selectDialog");
    EXPECT_STREQ("Select By Pattern", dialog.title().chars());
    EXPECT_NE(nullptr, dialog.cancelButton());
    // This dialog has no OK button; its cancel button serves as Close.
    EXPECT_EQ(nullptr, dialog.okButton());
    EXPECT_NE(nullptr, dialog.childArea());
    EXPECT_EQ("Pattern:", kwtest::labelText(kwtest::find(dialog.dialogWidget(), "patternLabel")));
    dialog.show();
    kwtest::waitIdle();
    // XmGetFocusWidget reports which widget holds the focus within the dialog's hierarchy. Showing
    // alone must have put it in the field, as no traversal call was made.
    EXPECT_EQ(dialog.patternText(), XmGetFocusWidget(dialog.patternText()));

    kwtest::focusShell(dialog.shell());
    kwtest::typeText("leg");
    kwtest::typeKey(XK_Return);
    EXPECT_EQ(1, seen.calls);
    // The toggle was left in its initial state, so the typed "leg" arrives wrapped in stars.
    EXPECT_EQ("*leg*", seen.pattern);
    kwtest::click(kwtest::find(dialog.dialogWidget(), "applyBtn"));
    EXPECT_EQ(2, seen.calls);
    EXPECT_EQ(7, dialog.apply());
    EXPECT_TRUE(dialog.isShown());
    kwtest::click(dialog.cancelButton()); // Close hides
    EXPECT_FALSE(dialog.isShown());

    KwPatternDialog unlabelled;
    unlabelled.noPatternLabel = true;
    unlabelled.create(kwtest::topLevel(), "unlabelledDialog");
    EXPECT_EQ(nullptr, kwtest::find(unlabelled.dialogWidget(), "patternLabel"));
    unsigned char left = 0;
    XtVaGetValues(unlabelled.patternText(), XmNleftAttachment, &left, nullptr);
    // With no label to its left, the field must attach to the form's own edge.
    EXPECT_EQ(XmATTACH_FORM, left);
}

} // namespace
