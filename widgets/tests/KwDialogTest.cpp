// The dialog framework: each button's result in a modal run, the pre-OK veto, a second
// press, window close, the window-manager hints, the frame layout, modeless defaults, nested
// runs, and a dialog destroyed while it runs.
#include <gtest/gtest.h>

#include <ostream>

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MwmUtil.h>
#include <Xm/PushB.h>

#include <string>

#include "widgets/KwDialog.h"
#include "widgets/KwStyle.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Counts each hook it overrides, so a test can tell which path a press took. The onHelp() and
// onApply() overrides count and then call the base, so the framework's default behaviour stays
// part of what is tested.
class TestDialog : public KwDialog<TestDialog> {
public:
    void createContents(Widget form) override {
        content = XmCreateLabel(form, const_cast<char*>("content"), nullptr, 0);
        XtManageChild(content);
        ++contentsBuilt;
    }
    // Nonzero lets OK go ahead and 0 vetoes it. The count rises in both cases, so it gives the
    // number of OK presses that got as far as the veto.
    int preOk() override {
        ++preOkCalls;
        return allowOk;
    }
    void onHelp() override {
        ++helpCalls;
        KwDialog<TestDialog>::onHelp();
    }
    int onApply() override {
        ++applyCalls;
        return KwDialog<TestDialog>::onApply();
    }
    Widget content = nullptr;
    int contentsBuilt = 0, preOkCalls = 0, helpCalls = 0, applyCalls = 0;
    int allowOk = 1;
};

struct DialogFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    // GoogleTest calls TearDown() even when SetUp() skipped or failed, so the application is
    // checked before its events are run. The compact setting is global and has to go back to 0,
    // since the layout test ends its loop with it at 1.
    void TearDown() override {
        KwSetCompactLayout(0);
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
    // Runs the activate callbacks directly, without an X event. It therefore works on a button
    // that is not on screen, and the callbacks have finished when it returns.
    void press(Widget button) { XtCallCallbacks(button, XmNactivateCallback, nullptr); }
};

// One row of the button table: set goes to setButtons(), help to setHelpButton(), and result is
// what runModal() must return.
struct ButtonCase {
    const char* label;
    int set;
    bool help;
    const char* button; // widget name, or "close" for the window manager's close
    int result;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.label;
}

// The codes are 1 for OK, 2 for Cancel, Close and the window manager's close, 3 for Apply and 4
// for Help. The button strings are compared whole with XtName(), so "Help...Btn" needs its dots.
const ButtonCase buttonCases[] = {
    {"OkOfOkCancel", 2, false, "OKBtn", 1},
    {"CancelOfOkCancel", 2, false, "CancelBtn", 2},
    {"Close", 3, false, "CloseBtn", 2},
    {"ApplyOfThree", 4, false, "ApplyBtn", 3},
    {"CancelOfThree", 4, false, "CancelBtn", 2},
    {"Help", 1, true, "Help...Btn", 4},
    {"ApplyOfApplyCancel", 5, false, "ApplyBtn", 3},
    {"WindowClose", 2, false, "close", 2},
};

class ModalButtons : public DialogFixture, public ::testing::WithParamInterface<ButtonCase> {};

// The handler has to be registered before runModal(), which does not return until a result has
// arrived. The handler then acts from inside the run.
TEST_P(ModalButtons, endTheRunWithTheirCode) {
    const ButtonCase& c = GetParam();
    TestDialog dialog;
    dialog.setButtons(c.set);
    dialog.setHelpButton(c.help);
    dialog.setTitle("Test");
    dialog.create(kwtest::topLevel(), "testDialog");
    EXPECT_EQ(dialog.contentsBuilt, 1);
    std::string name = c.button;
    kwtest::ModalDeadline deadline;
    kwtest::whenShown("testDialog", [&dialog, name](Widget) {
        if (name == "close") {
            kwtest::closeWindow(dialog.shell());
            return;
        }
        // A button that the chosen set lacks is a null widget and is passed over. If no name
        // matched, nothing would be clicked and the run would get no result from here.
        for (Widget b :
             {dialog.okButton(), dialog.applyButton(), dialog.cancelButton(), dialog.helpButton()})
            if (b && name == XtName(b))
                kwtest::click(b);
    });
    EXPECT_EQ(dialog.runModal(), c.result);
    // Only code 1 counts as accepted; for Apply (3) and Help (4) accepted() must be false as well.
    EXPECT_EQ(dialog.accepted(), c.result == 1);
    // The run takes the result with it: afterwards the dialog is idle again, and the code is known
    // just from the return value of runModal().
    EXPECT_EQ(dialog.resultCode(), KwResultIdle);
    EXPECT_EQ(dialog.helpCalls, c.result == 4 ? 1 : 0);
    EXPECT_EQ(dialog.applyCalls, 0); // the on-handlers do not run in a modal run
    // runModal() leaves hiding to its caller, unlike runModalAndHide().
    dialog.hide();
}

INSTANTIATE_TEST_SUITE_P(Buttons, ModalButtons, ::testing::ValuesIn(buttonCases),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) {
                             // GoogleTest needs these suffixes to be unique and made of letters,
                             // digits and underscores, so a new label in the table has to keep to
                             // that.
                             return std::string(info.param.label);
                         });

// The first press is vetoed and the run goes on; the second, made from a later timer, is let
// through. Hence two preOk() calls for a single result.
TEST_F(DialogFixture, aVetoingPreOkKeepsTheRunWaiting) {
    TestDialog dialog;
    dialog.setButtons(2);
    dialog.allowOk = 0;
    dialog.create(kwtest::topLevel(), "vetoDialog");
    kwtest::ModalDeadline deadline;
    kwtest::whenShown("vetoDialog", [&](Widget) {
        press(dialog.okButton());
        // A vetoed press must leave the state at waiting, or the loop would take it for a result
        // and end.
        EXPECT_EQ(dialog.resultCode(), KwResultWaiting);
        dialog.allowOk = 1;
        // The timer fires after this handler has returned, so the second press shows that the same
        // run still takes input after a veto.
        kwtest::after(20, [&] { press(dialog.okButton()); });
    });
    EXPECT_EQ(dialog.runModal(), 1);
    EXPECT_EQ(dialog.preOkCalls, 2);
    EXPECT_TRUE(dialog.accepted());
    dialog.hide();
}

// Both presses come from one handler, so the modal loop cannot collect the first result in
// between. OK came first and wins: the run returns 1, not the 2 of Cancel.
TEST_F(DialogFixture, aSecondPressBeforeTheResultIsCollectedIsIgnored) {
    TestDialog dialog;
    dialog.setButtons(2);
    dialog.create(kwtest::topLevel(), "twiceDialog");
    kwtest::ModalDeadline deadline;
    std::string err;
    kwtest::whenShown("twiceDialog", [&](Widget) {
        // The capture spans both presses and is compared whole, so it also shows that the first
        // press prints nothing.
        testing::internal::CaptureStderr();
        press(dialog.okButton());
        press(dialog.cancelButton());
        err = testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(dialog.runModal(), 1);
    EXPECT_EQ(err, "Ignoring second click\n");
    dialog.hide();
}

// The same button is pressed before and after show(). The callback count goes from 0 to 1, so it
// is being shown that makes the press count, not the callback or the button set.
TEST_F(DialogFixture, pressesOnAHiddenDialogAreIgnored) {
    TestDialog dialog;
    dialog.setButtons(2);
    dialog.setModality(0);
    int oks = 0;
    dialog.setOkCallback([](TestDialog*, void* d) { ++*static_cast<int*>(d); });
    dialog.setUserData(&oks);
    dialog.create(kwtest::topLevel(), "hiddenDialog");
    press(dialog.okButton());
    EXPECT_EQ(oks, 0);
    dialog.show();
    press(dialog.okButton());
    EXPECT_EQ(oks, 1);
    EXPECT_TRUE(dialog.accepted());
}

// Takes one modeless dialog through three OK presses and a window close. The steps build on each
// other: allowOk and the apply callback keep their values from one step to the next.
TEST_F(DialogFixture, modelessDefaultsApplyThenHideAndWindowCloseHides) {
    TestDialog dialog;
    dialog.setButtons(4);
    dialog.setModality(0);
    dialog.create(kwtest::topLevel(), "modelessDialog");
    dialog.show();
    kwtest::waitIdle();
    EXPECT_TRUE(dialog.isShown());
    press(dialog.okButton()); // no client callbacks: apply, then the Cancel path hides
    EXPECT_EQ(dialog.applyCalls, 1);
    EXPECT_FALSE(dialog.isShown());

    dialog.show();
    kwtest::waitIdle();
    dialog.allowOk = 0;
    press(dialog.okButton()); // a veto keeps a modeless dialog open
    EXPECT_TRUE(dialog.isShown());
    // allowOk is still 0 here, so the window close hides the dialog although OK would be vetoed:
    // the veto guards OK and not closing.
    kwtest::closeWindow(dialog.shell());
    kwtest::waitIdle();
    EXPECT_FALSE(dialog.isShown());

    int applied = 0;
    // Returning 0 refuses the apply. The counter tells this apart from a veto, where the callback
    // would not have been reached.
    dialog.setApplyCallback([](TestDialog*, void* d) {
        ++*static_cast<int*>(d);
        return 0;
    });
    dialog.setUserData(&applied);
    dialog.show();
    kwtest::waitIdle();
    dialog.allowOk = 1;
    press(dialog.okButton()); // apply refused: stays open
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(dialog.isShown());
}

struct HintCase {
    const char* label;
    bool resizable;
    int functions;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const HintCase& c, std::ostream* os) {
    *os << c.label;
}

// As bit masks, -2 is ~1 and clears MWM_FUNC_ALL, while -20 is ~19 and clears 1 + 2 + 16, so
// MWM_FUNC_RESIZE and MWM_FUNC_MAXIMIZE go too. MWM_FUNC_ALL has to be clear in both, because when
// set it turns the other bits into a list of functions to remove.
const HintCase hintCases[] = {{"Resizable", true, -2}, {"Fixed", false, -20}};

class WindowManagerHints : public DialogFixture, public ::testing::WithParamInterface<HintCase> {};

TEST_P(WindowManagerHints, followTheResizableSetting) {
    TestDialog dialog;
    dialog.setResizable(GetParam().resizable);
    dialog.create(kwtest::topLevel(), "hintDialog");
    // XtVaGetValues() writes as many bytes as the resource has, so these types must match: int for
    // the functions, unsigned char for the delete response.
    int functions = 0;
    unsigned char response = 0;
    XtVaGetValues(dialog.shell(), XmNmwmFunctions, &functions, XmNdeleteResponse, &response,
                  nullptr);
    EXPECT_EQ(functions, GetParam().functions);
    // XmDO_NOTHING keeps Motif from unmapping or destroying the shell itself, which leaves a
    // window close to the dialog's own handling.
    EXPECT_EQ(response, XmDO_NOTHING);
}

INSTANTIATE_TEST_SUITE_P(Hints, WindowManagerHints, ::testing::ValuesIn(hintCases),
                         [](const ::testing::TestParamInfo<HintCase>& info) {
                             return std::string(info.param.label);
                         });

// Fits int resources such as the form offsets. A Dimension or Position is shorter and would fill
// just part of value.
int intResource(Widget w, const char* name) {
    int value = 0;
    XtVaGetValues(w, name, &value, nullptr);
    return value;
}

// Both dialogs are built once per setting, after it is set. The gap above the buttons goes from 10
// to 5 and the margins of the inner form from 15 to 5.
TEST_F(DialogFixture, theFramesAreLaidOutByTheLayoutSettings) {
    for (int compact : {0, 1}) {
        KwSetCompactLayout(compact);
        TestDialog helpOnly;
        helpOnly.setHelpButton(true);
        helpOnly.create(kwtest::topLevel(), "helpOnlyDialog");
        ASSERT_NE(helpOnly.helpButton(), nullptr);
        EXPECT_EQ(helpOnly.okButton(), nullptr);
        Widget child = helpOnly.contentForm();
        EXPECT_STREQ(XtName(child), "childArea");
        Widget bottom = nullptr;
        XtVaGetValues(child, XmNbottomWidget, &bottom, nullptr);
        EXPECT_EQ(bottom, helpOnly.buttonBoxWidget());
        EXPECT_EQ(intResource(child, XmNbottomOffset), compact ? 5 : 10);
        Widget inner = XtParent(child);
        EXPECT_STREQ(XtName(inner), "innerForm");
        EXPECT_EQ(intResource(inner, XmNleftOffset), compact ? 5 : 15);

        TestDialog withMenu;
        withMenu.setMenuBar();
        withMenu.create(kwtest::topLevel(), "menuDialog");
        ASSERT_NE(withMenu.menuBar(), nullptr);
        // With a menu bar the inner form hangs below it, so its top attachment names the menu bar
        // and its top offset is measured from there.
        Widget innerForm = XtParent(withMenu.contentForm());
        Widget top = nullptr;
        XtVaGetValues(innerForm, XmNtopWidget, &top, nullptr);
        EXPECT_EQ(top, withMenu.menuBar());
        EXPECT_EQ(intResource(innerForm, XmNtopOffset), compact ? 5 : 15);
        EXPECT_EQ(intResource(innerForm, XmNbottomOffset), compact ? 5 : 15);
    }
}

// The inner run is started from the outer dialog's shown handler, so the two runs nest on the
// stack and the inner one must end first. Results are 1 for the inner OK and then 2 for the outer
// Cancel.
TEST_F(DialogFixture, anOuterWindowCloseIsIgnoredWhileAnInnerModalRunWaits) {
    TestDialog outer, inner;
    outer.setButtons(2);
    inner.setButtons(2);
    outer.create(kwtest::topLevel(), "outerDialog");
    kwtest::ModalDeadline deadline;
    int innerResult = -1;
    kwtest::whenShown("outerDialog", [&](Widget) {
        // Created on the outer dialog's widget, which is what makes it a sub-dialog that
        // hasOpenModalSubDialog() reports.
        inner.create(outer.dialogWidget(), "innerDialog");
        kwtest::whenShown("innerDialog", [&](Widget) {
            EXPECT_TRUE(outer.hasOpenModalSubDialog());
            kwtest::closeWindow(outer.shell());
            kwtest::waitIdle();
            EXPECT_EQ(outer.resultCode(), KwResultWaiting);
            kwtest::click(inner.okButton());
        });
        innerResult = inner.runModalAndHide();
        // Scheduled once the inner run is over, so the click reaches the outer dialog when nothing
        // blocks it any more.
        kwtest::after(10, [&] { kwtest::click(outer.cancelButton()); });
    });
    EXPECT_EQ(outer.runModal(), 2);
    EXPECT_EQ(innerResult, 1);
    EXPECT_FALSE(outer.hasOpenSubDialog());
    outer.hide();
}

// The widget tree goes while runModal() is on the stack, but the C++ object stays until the
// delete. The run must return 0 and dialogWidget() must be null, so that the object holds no
// pointer to a dead widget.
TEST_F(DialogFixture, aDialogDestroyedWhileItRunsEndsTheRunWithZero) {
    TestDialog* dialog = new TestDialog;
    dialog->setButtons(2);
    dialog->create(kwtest::topLevel(), "doomedDialog");
    kwtest::ModalDeadline deadline;
    kwtest::whenShown("doomedDialog",
                      [dialog](Widget) { XtDestroyWidget(XtParent(dialog->dialogWidget())); });
    EXPECT_EQ(dialog->runModal(), 0);
    EXPECT_EQ(dialog->dialogWidget(), nullptr);
    delete dialog;
}

// Unmanaging the owner ends the run with 0, which a caller can tell from the 2 of Cancel.
TEST_F(DialogFixture, aHiddenOwnerEndsTheRunWithZero) {
    Widget owner = XmCreateForm(kwtest::topLevel(), const_cast<char*>("ownerForm"), nullptr, 0);
    XtManageChild(owner);
    TestDialog dialog;
    dialog.setButtons(1);
    dialog.create(owner, "ownedDialog");
    kwtest::ModalDeadline deadline;
    kwtest::whenShown("ownedDialog", [owner](Widget) { XtUnmanageChild(owner); });
    EXPECT_EQ(dialog.runModal(), 0);
    EXPECT_FALSE(dialog.accepted());
    dialog.hide();
    XtManageChild(owner);
    // The dialog object lives to the end of the test, so its destructor runs after its owner
    // widget has been destroyed.
    XtDestroyWidget(owner);
}

// The shell is named after the dialog with "Shell" added, yet whenShown() waits for the dialog's
// own name.
TEST_F(DialogFixture, theTopLevelVariantPopsItsShellUpAndDown) {
    TestDialog dialog;
    dialog.setButtons(3);
    dialog.setTopLevel("Icon", true);
    dialog.setTitle("Top");
    dialog.create(kwtest::topLevel(), "topDialog");
    ASSERT_NE(dialog.shell(), nullptr);
    EXPECT_STREQ(XtName(dialog.shell()), "topDialogShell");
    EXPECT_FALSE(dialog.isShown());
    char* geometry = nullptr;
    XtVaGetValues(dialog.shell(), XmNgeometry, &geometry, nullptr);
    ASSERT_NE(geometry, nullptr);
    // An X geometry string that starts with '+' gives a position without a size.
    EXPECT_EQ(geometry[0], '+');
    kwtest::ModalDeadline deadline;
    kwtest::whenShown("topDialog", [&](Widget) { kwtest::closeWindow(dialog.shell()); });
    EXPECT_EQ(dialog.runModalAndHide(), 2);
    EXPECT_FALSE(dialog.isShown());
    int x = 0, y = 0, w = 0, h = 0;
    // The geometry can still be asked for after the dialog has been hidden.
    EXPECT_TRUE(dialog.windowGeometry(&x, &y, &w, &h));
    EXPECT_GT(w, 0);
}

TEST_F(DialogFixture, aConnectedWidgetActsAsTheCancelButton) {
    struct WithQuit : KwDialog<WithQuit> {
        void createContents(Widget form) override {
            quit = XmCreatePushButton(form, const_cast<char*>("quitBtn"), nullptr, 0);
            XtManageChild(quit);
            // connectCancel() gives a button from the contents the Cancel role: clicking it ends
            // the run with 2, without being part of the button set.
            connectCancel(quit);
        }
        Widget quit = nullptr;
    } dialog;
    dialog.setButtons(1);
    dialog.create(kwtest::topLevel(), "quitDialog");
    kwtest::ModalDeadline deadline;
    kwtest::whenShown("quitDialog", [&](Widget) { kwtest::click(dialog.quit); });
    EXPECT_EQ(dialog.runModalAndHide(), 2);
    EXPECT_FALSE(dialog.isShown());
}

// The dialog is created but not shown, and the connected member still runs: the rule that ignores
// presses on a hidden dialog does not cover callbacks made with connect().
TEST_F(DialogFixture, memberCallbacksSeeTheCurrentCall) {
    struct Member : KwDialog<Member> {
        void createContents(Widget form) override {
            button = XmCreatePushButton(form, const_cast<char*>("memberBtn"), nullptr, 0);
            XtManageChild(button);
            connect(button, XmNactivateCallback, &Member::pressed, this);
        }
        void pressed(XtPointer clientData, XtPointer) {
            // currentWidget() holds just for the length of the call, so the widget is copied here;
            // after the callback it is null again.
            seenWidget = currentWidget();
            seenData = clientData;
        }
        Widget button = nullptr;
        Widget seenWidget = nullptr;
        XtPointer seenData = nullptr;
    } dialog;
    dialog.create(kwtest::topLevel(), "memberDialog");
    XtCallCallbacks(dialog.button, XmNactivateCallback, nullptr);
    EXPECT_EQ(dialog.seenWidget, dialog.button);
    EXPECT_EQ(dialog.seenData, &dialog);
    EXPECT_EQ(dialog.currentWidget(), nullptr);
}

} // namespace
