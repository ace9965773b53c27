// Message and question boxes answered by real clicks on Motif's own buttons, by the window
// manager's close and not at all; boxes that answer only for themselves; the message dialog's
// texts with details off and on; and what reporting leaves on the list.
#include <gtest/gtest.h>

#include <ostream>

#include <X11/keysym.h>
#include <X11/Shell.h>
#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <functional>
#include <string>

#include "widgets/KwMessageBox.h"
#include "widgets/KwXmStr.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// The first three stand for Motif's OK, Cancel and Help children in that order, whatever labels
// they carry. Unanswered hides the box without any button.
enum Answer { First, Second, Third, Extra, Close, Unanswered };

// Answers the box named `name` once it shows.
void answer(const char* name, Answer how) {
    // Has to be called before the box is asked for, since the asking call blocks until it is
    // answered. The lambda copies `how` because answer() has returned by the time it runs.
    kwtest::whenShown(name, [how](Widget box) {
        switch (how) {
        case First:
            kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
            break;
        case Second:
            kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
            break;
        case Third:
            kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
            break;
        case Extra:
            kwtest::click(kwtest::find(box, "noToAllBtn"));
            break;
        case Close:
            // The window manager's close goes to the dialog shell, which is the parent of the
            // message box.
            kwtest::closeWindow(XtParent(box));
            break;
        case Unanswered:
            // Unmanaging takes the box off the screen without a button callback, so the waiting
            // call has to notice that it is gone.
            XtUnmanageChild(box);
            break;
        }
    });
}

// The result is 1 for the first button, 0 for the second, 2 for the third and 3 for the extra one,
// whatever the number of buttons.
struct QuestionCase {
    const char* label;
    int kind; // 2, 3 or 4 buttons
    Answer how;
    int result;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const QuestionCase& c, std::ostream* os) {
    *os << c.label;
}

// Closing counts as the most cautious answer: 0 with two buttons, 2 where there is a Cancel. A
// hidden box gives 2 there as well, but -1 with two buttons, so callers can tell it from a "No".
const QuestionCase questionCases[] = {
    {"TwoFirst", 2, First, 1},
    {"TwoSecond", 2, Second, 0},
    {"TwoClose", 2, Close, 0},
    {"TwoUnanswered", 2, Unanswered, -1},
    {"ThreeFirst", 3, First, 1},
    {"ThreeSecond", 3, Second, 0},
    {"ThreeThird", 3, Third, 2},
    {"ThreeClose", 3, Close, 2},
    {"ThreeUnansweredIsCancel", 3, Unanswered, 2},
    {"FourFirst", 4, First, 1},
    {"FourSecond", 4, Second, 0},
    {"FourThird", 4, Third, 2},
    {"FourNoToAll", 4, Extra, 3},
    {"FourClose", 4, Close, 2},
    {"FourUnansweredIsCancel", 4, Unanswered, 2},
};

class Questions : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(Questions, returnTheCodeOfTheirAnswer) {
    VANDRA_REQUIRE_XT_APP();
    kwtest::ModalDeadline deadline;
    answer("questionMessageBox", GetParam().how);
    Widget top = kwtest::topLevel();
    // No answer has the code -99, so a result that was not assigned cannot pass.
    int result = -99;
    switch (GetParam().kind) {
    case 2:
        result = KwAskYesNo(top, "Overwrite the file?");
        break;
    case 3:
        result = KwAskYesNoCancel(top, "Save the changes?");
        break;
    default:
        result = KwAskYesNoToAllNoCancel(top, "Save this file?");
    }
    EXPECT_EQ(result, GetParam().result);
    // Pending events are worked off first, so that the search below sees the settled state of the
    // screen.
    kwtest::waitIdle();
    EXPECT_EQ(kwtest::findShown("questionMessageBox"), nullptr); // destroyed before returning
}

INSTANTIATE_TEST_SUITE_P(Answers, Questions, ::testing::ValuesIn(questionCases),
                         [](const ::testing::TestParamInfo<QuestionCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(QuestionBoxes, theButtonsCarryTheLabelsAndTheMessageIsWrapped) {
    VANDRA_REQUIRE_XT_APP();
    kwtest::ModalDeadline deadline;
    std::string okLabel, message;
    kwtest::whenShown("questionMessageBox", [&](Widget box) {
        XmString s = nullptr;
        // Motif returns a copy of a compound string resource, so both strings read here have to be
        // freed.
        XtVaGetValues(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON), XmNlabelString, &s, nullptr);
        okLabel = KwXmStr(s).toKtStr().chars();
        XmStringFree(s);
        XtVaGetValues(box, XmNmessageString, &s, nullptr);
        message = KwXmStr(s).toKtStr().chars();
        XmStringFree(s);
        kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    });
    // Wrapped at 9 characters: "one two" has 7 and stays, adding " three" would make 13, and
    // "three four" would make 10, so "three" and "four" get lines of their own. The Cancel child
    // pressed here is the "Drop" button, hence 0.
    EXPECT_EQ(KwAskQuestion(kwtest::topLevel(), "one two three four", "Keep", "Drop", 9), 0);
    EXPECT_EQ(okLabel, "Keep");
    EXPECT_EQ(message, "one two\nthree\nfour");
}

TEST(QuestionBoxes, theToggleStartsFromTheIntAndItsStateIsWrittenBack) {
    VANDRA_REQUIRE_XT_APP();
    kwtest::ModalDeadline deadline;
    kwtest::whenShown("questionMessageBox", [](Widget box) {
        Widget toggle = kwtest::find(box, "toggleBtn");
        ASSERT_NE(toggle, nullptr);
        // The int was 1, so the toggle must come up set. The click then turns it off, which is the
        // 0 expected afterwards.
        EXPECT_TRUE(XmToggleButtonGetState(toggle));
        kwtest::click(toggle);
        // The Help child is the third button, "Cancel", with the code 2. The toggle's state is
        // written back even for this answer.
        kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
    });
    int state = 1;
    EXPECT_EQ(KwAskQuestion3WithToggle(kwtest::topLevel(), "Apply to all?", "Remember", &state,
                                       "Yes", "No", "Cancel"),
              2);
    EXPECT_EQ(state, 0);
}

TEST(QuestionBoxes, aTwoButtonQuestionWithAToggleWritesItsStateBack) {
    VANDRA_REQUIRE_XT_APP();
    kwtest::ModalDeadline deadline;
    kwtest::whenShown("questionMessageBox", [](Widget box) {
        Widget toggle = kwtest::find(box, "toggleBtn");
        ASSERT_NE(toggle, nullptr);
        EXPECT_FALSE(XmToggleButtonGetState(toggle));
        EXPECT_NE(kwtest::find(box, "toggleSB"), nullptr);
        kwtest::click(toggle);
        // No button is pressed at all: the close answers 0 like the second button, and the
        // toggle's new state still reaches the int, which goes from 0 to 1.
        kwtest::closeWindow(XtParent(box));
    });
    int state = 0;
    EXPECT_EQ(KwAskQuestionWithToggle(kwtest::topLevel(), "Delete?", "Also the files", &state,
                                      "Delete", "Keep"),
              0);
    EXPECT_EQ(state, 1);
}

// Nests two modal runs. The inner question is asked from within the outer one's event loop, and
// each call must return the answer given to its own box.
TEST(QuestionBoxes, aBoxOpenedFromATimeOutAnswersOnlyItself) {
    VANDRA_REQUIRE_XT_APP();
    // Both boxes have to be shown and answered within this one deadline, so it is set explicitly
    // here.
    kwtest::ModalDeadline deadline(8000);
    int inner = -99;
    kwtest::whenShown("questionMessageBox", [&inner](Widget outerBox) {
        // While the outer box waits, a time-out opens a second one.
        kwtest::after(10, [&inner, outerBox] {
            // Both boxes have the same name and the outer one is still on screen, so outerBox is
            // passed along to let the watch tell the new box from it.
            kwtest::whenShown(
                "questionMessageBox",
                [](Widget box) {
                    kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
                },
                4000, outerBox);
            // Blocks inside the time-out until the inner box is answered with its second button,
            // which gives 0. The outer box gets its click on the next line only after that.
            inner = KwAskYesNoCancel(kwtest::topLevel(), "Inner question");
            kwtest::click(XmMessageBoxGetChild(outerBox, XmDIALOG_OK_BUTTON));
        });
    });
    // The outer call returns 1 for its OK button, although the inner box was answered with 0 while
    // it waited.
    EXPECT_EQ(KwAskYesNo(kwtest::topLevel(), "Outer question"), 1);
    EXPECT_EQ(inner, 0);
}

// `flag` is the value before the call and `after` the one expected behind it. `after` is compared
// only in the cases that show a toggle.
struct WarningCase {
    const char* label;
    int flag; // -1: no flag pointer
    bool untick;
    bool shows;
    bool toggle;
    int after;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const WarningCase& c, std::ostream* os) {
    *os << c.label;
}

// A false flag suppresses the warning altogether. Without a flag there is nothing to remember, so
// the box comes without a toggle. A true flag shows the toggle set, and unticking it stores false.
const WarningCase warningCases[] = {
    {"FalseFlagShowsNothing", 0, false, false, false, 0},
    {"NoFlagNoToggle", -1, false, true, false, -1},
    {"TrueFlagToggleSet", 1, false, true, true, 1},
    {"UntickingStoresFalse", 1, true, true, true, 0},
};

class Warnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, showTheirToggleAsTheFlagSays) {
    VANDRA_REQUIRE_XT_APP();
    const WarningCase& c = GetParam();
    // For -1 this variable is false but plays no part, as a null pointer is passed in its place.
    bool flag = c.flag == 1;
    bool shown = false, hadToggle = false, wasSet = false;
    kwtest::ModalDeadline deadline;
    // A box would come within the call; the watch ends with the case.
    kwtest::ShownWatch answer(
        "warningMessageBox",
        [&](Widget box) {
            shown = true;
            Widget toggle = kwtest::find(box, "showAgainToggle");
            hadToggle = toggle != nullptr;
            // The toggle is read and clicked before OK, because OK ends the box and with it the
            // chance to change the flag.
            if (toggle) {
                wasSet = XmToggleButtonGetState(toggle);
                if (c.untick)
                    kwtest::click(toggle);
            }
            kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
        });
    KwReportWarning(kwtest::topLevel(), "Careful.", c.flag < 0 ? nullptr : &flag);
    EXPECT_EQ(shown, c.shows);
    EXPECT_EQ(hadToggle, c.toggle);
    if (c.toggle) {
        // The toggle has to come up set in both cases that show it. `wasSet` was taken before the
        // unticking click.
        EXPECT_TRUE(wasSet);
        EXPECT_EQ(flag, c.after == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, Warnings, ::testing::ValuesIn(warningCases),
                         [](const ::testing::TestParamInfo<WarningCase>& info) {
                             return std::string(info.param.label);
                         });

// `name` serves twice: it is the widget to wait for, and it decides in the test which of the two
// functions is called.
struct OneButtonCase {
    const char* label;
    const char* name;
    Answer how;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const OneButtonCase& c, std::ostream* os) {
    *os << c.label;
}

// Each of the two kinds is closed by its button and in one other way. Neither call returns an
// answer, so the test looks only at whether the box is gone.
const OneButtonCase oneButtonCases[] = {
    {"ErrorByButton", "errorMessageBox", First},
    {"ErrorByClose", "errorMessageBox", Close},
    {"InfoByButton", "infoMessageBox", First},
    {"InfoUnmanaged", "infoMessageBox", Unanswered},
};

class OneButtonBoxes : public ::testing::TestWithParam<OneButtonCase> {};

TEST_P(OneButtonBoxes, closeOnTheirButtonTheWindowCloseOrWhenHidden) {
    VANDRA_REQUIRE_XT_APP();
    kwtest::ModalDeadline deadline;
    answer(GetParam().name, GetParam().how);
    if (std::string(GetParam().name) == "errorMessageBox")
        KwReportError(kwtest::topLevel(), "It failed.");
    else
        KwShowInfo(kwtest::topLevel(), "Done.", "Fine", 50);
    // The call has returned already. What remains is to let pending events run before checking
    // that no such box is left on screen.
    kwtest::waitIdle();
    EXPECT_EQ(kwtest::findShown(GetParam().name), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Boxes, OneButtonBoxes, ::testing::ValuesIn(oneButtonCases),
                         [](const ::testing::TestParamInfo<OneButtonCase>& info) {
                             return std::string(info.param.label);
                         });

// The message dialog's text for a list built from the oldest message on.
// A box asked over a widget that takes no input (a field greyed while its dialog holds
// nothing to edit) still answers its buttons: it must not inherit the insensitivity and
// leave a modal box nobody can close by its buttons.
TEST(BoxesOverAnInsensitiveWidget, answerTheirButtons) {
    VANDRA_REQUIRE_XT_APP();
    Widget shell = XtCreatePopupShell("insensitiveOwner", topLevelShellWidgetClass,
                                      kwtest::topLevel(), nullptr, 0);
    Widget form = XmCreateForm(shell, const_cast<char*>("ownerForm"), nullptr, 0);
    Widget field = XmCreateText(form, const_cast<char*>("greyedField"), nullptr, 0);
    XtManageChild(field);
    XtManageChild(form);
    XtRealizeWidget(shell);
    // Xt passes insensitivity down from an ancestor, so greying the form makes the field inside it
    // insensitive without touching the field itself.
    XtSetSensitive(form, False);
    // `ask` puts calls with different return types behind one signature. The error report has no
    // answer, so its lambda returns 1 itself.
    struct Case {
        const char* name;
        std::function<int()> ask;
        int result;
    };
    const Case cases[] = {
        {"errorMessageBox", [&] { KwReportError(field, "It failed."); return 1; }, 1},
        {"questionMessageBox", [&] { return int(KwAskYesNo(field, "Go on?")); }, 1},
        {"questionMessageBox", [&] { return int(KwAskYesNoCancel(field, "Save it?")); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that time spent on one box does not count against the next.
        kwtest::ModalDeadline deadline;
        bool okSensitive = false;
        kwtest::whenShown(c.name, [&](Widget box) {
            Widget ok = XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON);
            // Read before the click, while the box is still up. XtIsSensitive also takes the
            // ancestors into account, so an inherited insensitivity would show here.
            okSensitive = XtIsSensitive(ok);
            kwtest::click(ok);
        });
        EXPECT_EQ(c.ask(), c.result);
        EXPECT_TRUE(okSensitive);
        // The box must have ended by the click on OK and not because the deadline ran out.
        EXPECT_FALSE(deadline.expired());
        kwtest::waitIdle();
        EXPECT_EQ(kwtest::findShown(c.name), nullptr);
    }
    XtDestroyWidget(shell);
}

// The two detail texts are those with the details toggle off and on. They are equal where the
// dialog offers no toggle.
struct ComposeCase {
    const char* label;
    std::vector<std::pair<bool, const char*>> oldestFirst; // (is warning, text)
    bool toggleShown;
    const char* detailsOff;
    const char* detailsOn;
    const char* title;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const ComposeCase& c, std::ostream* os) {
    *os << c.label;
}

// The newest message sets the title and the form. Under a warning all texts follow newest first,
// one to a line, with no toggle. Under an error the older ones are hidden, and the toggle adds
// them after a blank line, indented by two spaces.
const ComposeCase composeCases[] = {
    {"OneError", {{false, "Only error."}}, false, "Only error.", "Only error.", "Error"},
    {"WarningShowsAll",
     {{false, "Old error."}, {true, "New warning."}},
     false,
     "New warning.\nOld error.",
     "New warning.\nOld error.",
     "Warning"},
    {"ErrorDetailsIndented",
     {{false, "Oldest."}, {true, "Middle."}, {false, "Newest."}},
     true,
     "Newest.",
     "Newest.\n\n  Middle.\n  Oldest.",
     "Error"},
};

class MessageDialogText : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(MessageDialogText, composesTheNewestAndTheOlderMessages) {
    VANDRA_REQUIRE_XT_APP();
    KtMessageList list;
    // Messages go in from the oldest on and list.first() is the newest, so "Oldest.", "Middle.",
    // "Newest." are shown in reverse.
    for (const auto& m : GetParam().oldestFirst) {
        if (m.first)
            list.addWarning(m.second);
        else
            list.addError(m.second);
    }
    KwExceptionDialog dialog;
    dialog.create(kwtest::topLevel());
    dialog.setMessages(list.first());
    kwtest::waitIdle();
    EXPECT_STREQ(dialog.text().chars(), GetParam().detailsOff);
    EXPECT_EQ(XtIsManaged(dialog.detailsToggle()), GetParam().toggleShown);
    EXPECT_STREQ(dialog.title().chars(), GetParam().title);
    // Clicks the toggle on and off again, so that the text must return to its short form as well
    // as grow.
    if (GetParam().toggleShown) {
        kwtest::click(dialog.detailsToggle());
        EXPECT_STREQ(dialog.text().chars(), GetParam().detailsOn);
        kwtest::click(dialog.detailsToggle());
        EXPECT_STREQ(dialog.text().chars(), GetParam().detailsOff);
    }
    // The argument decides here and not the toggle, which is off or not shown at this point, yet
    // the full text is expected.
    EXPECT_STREQ(dialog.composeText(true).chars(), GetParam().detailsOn);
    dialog.hide();
}

INSTANTIATE_TEST_SUITE_P(Lists, MessageDialogText, ::testing::ValuesIn(composeCases),
                         [](const ::testing::TestParamInfo<ComposeCase>& info) {
                             return std::string(info.param.label);
                         });

struct ReportFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    // The default message list is shared by the whole process. Clearing it here keeps messages of
    // a failed test out of the next one.
    void TearDown() override { KtDefaultMessageList.clear(); }
    // Closes the message dialog once it shows, with Escape, after `during` ran.
    void closeDialog(std::function<void()> during = nullptr) {
        // Takes `during` by copy, because closeDialog() returns before the dialog exists. The call
        // that shows the dialog comes afterwards and blocks.
        kwtest::whenShown("exceptionDialog", [during](Widget dialog) {
            // The default nullptr makes an empty std::function, and calling that would throw.
            if (during)
                during();
            kwtest::pressKey(dialog, XK_Escape);
        });
    }
};

TEST_F(ReportFixture, showingLeavesTheListAndWhatWasPushedMeanwhile) {
    KtMessageList list;
    list.addError("first");
    list.addWarning("second");
    kwtest::ModalDeadline deadline;
    // Pushes a message between the dialog's appearance and its closing, when its contents are
    // already fixed.
    closeDialog([&list] { list.addError("pushed while open"); });
    KwShowMessages(kwtest::topLevel(), &list);
    ASSERT_TRUE(list.hasMessages());
    // Showing removes nothing: the late message stands first, followed by "second", with "first"
    // still behind it in the list.
    EXPECT_STREQ(list.first()->text().chars(), "pushed while open");
    ASSERT_TRUE(list.first()->hasNext());
    EXPECT_STREQ(list.first()->next()->text().chars(), "second");
}

TEST_F(ReportFixture, reportingEmptiesTheListOfWhatItShowedAndAnswersErrorOrNot) {
    KtMessageList list;
    // An empty list answers false without a dialog, so no closing is arranged before this call.
    EXPECT_FALSE(KwReportMessages(&list, kwtest::topLevel()));
    list.addWarning("old warning");
    list.addError("new error");
    kwtest::ModalDeadline deadline;
    closeDialog([&list] { list.addWarning("late"); });
    // True because the newest message shown is an error, although a warning lies below it.
    EXPECT_TRUE(KwReportMessages(&list, kwtest::topLevel()));
    ASSERT_TRUE(list.hasMessages());
    EXPECT_STREQ(list.first()->text().chars(), "late");
    // The two messages that were shown are gone, while the one pushed during the dialog stays for
    // a later report.
    EXPECT_FALSE(list.first()->hasNext());

    list.clear();
    list.addError("old error");
    list.addWarning("newest warning");
    closeDialog();
    // The newest message decides the answer: an older error beneath a warning still gives false.
    // Both are removed all the same.
    EXPECT_FALSE(KwReportMessages(&list, kwtest::topLevel()));
    EXPECT_FALSE(list.hasMessages());
}

TEST_F(ReportFixture, theSummaryIsPushedLiterallyOnlyAboveAnError) {
    // With nothing to report the answer is false, and the summary must not become a message of its
    // own.
    EXPECT_FALSE(
        KwReportGlobalMessagesWithSummary(kwtest::topLevel(), "Load of %s failed.", "a.psp"));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());

    KtReportWarningStr("only a warning");
    kwtest::ModalDeadline deadline;
    std::string shown;
    kwtest::whenShown("exceptionDialog", [&shown](Widget dialog) {
        Widget text = kwtest::find(dialog, "text");
        // XmTextGetString returns allocated text, which is copied into the string and then freed
        // with XtFree.
        char* s = XmTextGetString(text);
        shown = s;
        XtFree(s);
        kwtest::pressKey(dialog, XK_Escape);
    });
    EXPECT_FALSE(KwReportGlobalMessagesWithSummary(kwtest::topLevel(), "Load failed."));
    // The top message is a warning, so no summary is put above it and the dialog shows the warning
    // text alone.
    EXPECT_EQ(shown, "only a warning");

    KtReportErrorStr("disk full");
    kwtest::whenShown("exceptionDialog", [&shown](Widget dialog) {
        Widget text = kwtest::find(dialog, "text");
        char* s = XmTextGetString(text);
        shown = s;
        XtFree(s);
        kwtest::click(kwtest::find(dialog, "CloseBtn"));
    });
    EXPECT_TRUE(
        KwReportGlobalMessagesWithSummary(kwtest::topLevel(), "Saved %d%% of %s", 50, "x%sy"));
    // The summary is now the newest error, and with details off it is all that shows, so "disk
    // full" does not appear. Formatting runs once: %d gives 50, %% gives a percent sign, and the
    // %s inside the argument "x%sy" stays as it is.
    EXPECT_EQ(shown, "Saved 50% of x%sy");
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

} // namespace
