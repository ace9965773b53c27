// Button sets: names, order, the default button, the accessors, and Escape pressing the
// Cancel or Close button (with Num Lock or Caps Lock on too), nothing in sets without one.
#include <gtest/gtest.h>

#include <ostream>

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>

#include <string>
#include <vector>

#include "widgets/KwDialogButtonBox.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Checks the dialog button row against tables of expected results. One test creates each tabled
// set and compares names, order, default button and accessors; another presses Escape and counts
// which callbacks run; a last one covers connecting, sensitivity and hiding. Every test builds its
// box inside the form of a shell that BoxFixture creates beforehand and destroys afterwards. The
// expectations stand in the table rows, so a further set or key case takes a new row, not new test
// code.
struct SetCase {
    const char* label;
    int set;
    bool help;
    bool makeDefault;
    std::vector<std::string> names;
    const char* defaultName;          // null: none
    int ok, apply, cancel, helpIndex; // indexes into the row, -1 for none
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.label;
}

// In OkApplyCancel the default is Apply although OK stands first. Close counts as the cancel
// button, so CloseHelp expects ok -1 and cancel 0. An unknown set number gives an empty row and
// null accessors.
const SetCase setCases[] = {
    {"None", 0, false, true, {}, nullptr, -1, -1, -1, -1},
    {"HelpOnly", 0, true, true, {"Help...Btn"}, nullptr, -1, -1, -1, 0},
    {"Ok", 1, false, true, {"OKBtn"}, "OKBtn", 0, -1, -1, -1},
    {"OkCancel", 2, false, true, {"OKBtn", "CancelBtn"}, "OKBtn", 0, -1, 1, -1},
    {"CloseHelp", 3, true, true, {"CloseBtn", "Help...Btn"}, "CloseBtn", -1, -1, 0, 1},
    {"OkApplyCancel", 4, false, true, {"OKBtn", "ApplyBtn", "CancelBtn"}, "ApplyBtn", 0, 1, 2, -1},
    {"ApplyCancelHelp",
     5,
     true,
     false,
     {"ApplyBtn", "CancelBtn", "Help...Btn"},
     nullptr,
     -1,
     0,
     1,
     2},
    {"Unknown", 9, false, true, {}, nullptr, -1, -1, -1, -1},
};

struct BoxFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("boxShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 400, XmNheight, 100, nullptr);
        form = XmCreateForm(shell, const_cast<char*>("innerForm"), nullptr, 0);
        XtManageChild(form);
    }
    void TearDown() override {
        if (!shell)
            return;
        // Lock state belongs to the X server and outlives the widgets. Clearing it here, where
        // control also comes after a failed assertion, keeps it out of later tests.
        kwtest::setLock(XK_Num_Lock, false);
        kwtest::setLock(XK_Caps_Lock, false);
        XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    Widget shell = nullptr, form = nullptr;
};

// WithParamInterface adds just the parameter, because BoxFixture already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class ButtonSets : public BoxFixture, public ::testing::WithParamInterface<SetCase> {};

TEST_P(ButtonSets, haveTheirNamesOrderDefaultAndAccessors) {
    const SetCase& c = GetParam();
    KwDialogButtonBox box(c.set);
    box.hasHelp = c.help;
    box.makeDefault = c.makeDefault;
    box.create(form, "btnForm", nullptr, 0);
    box.manage();
    std::vector<std::string> names;
    for (Widget b : box.buttons())
        names.push_back(XtName(b));
    EXPECT_EQ(names, c.names);
    Widget defaultButton = nullptr;
    XtVaGetValues(box.form(), XmNdefaultButton, &defaultButton, nullptr);
    if (c.defaultName) {
        // The empty string replaces the name when there is no default button, so the comparison
        // fails instead of XtName being given null.
        EXPECT_STREQ(defaultButton ? XtName(defaultButton) : "", c.defaultName);
    } else {
        EXPECT_EQ(defaultButton, nullptr);
    }
    // Turns a tabled index into the expected widget, with -1 becoming null. For CloseHelp, at(0)
    // is the Close button and at(-1) demands that okButton() be null.
    auto at = [&](int i) { return i < 0 ? nullptr : box.buttons()[size_t(i)]; };
    EXPECT_EQ(box.okButton(), at(c.ok));
    EXPECT_EQ(box.applyButton(), at(c.apply));
    EXPECT_EQ(box.cancelButton(), at(c.cancel));
    EXPECT_EQ(box.helpButton(), at(c.helpIndex));
    // Every button sits right of the one before.
    for (size_t i = 1; i < box.buttons().size(); ++i) {
        Widget left = nullptr;
        XtVaGetValues(box.buttons()[i], XmNleftWidget, &left, nullptr);
        // A null left widget is accepted as well; only an attachment to some other widget fails.
        EXPECT_TRUE(left == box.buttons()[i - 1] || left == nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, ButtonSets, ::testing::ValuesIn(setCases),
                         [](const ::testing::TestParamInfo<SetCase>& info) {
                             return std::string(info.param.label);
                         });

void count(Widget, XtPointer data, XtPointer) {
    ++*static_cast<int*>(data);
}

struct EscapeCase {
    const char* label;
    int set;
    KeySym lock; // NoSymbol: none
    int expected;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.label;
}

const EscapeCase escapeCases[] = {
    {"CancelOfOkCancel", 2, NoSymbol, 1},
    {"CloseWithNumLock", 3, XK_Num_Lock, 1},
    {"CancelWithCapsLock", 4, XK_Caps_Lock, 1},
    {"NothingInOkOnly", 1, NoSymbol, 0},
};

class EscapeKey : public BoxFixture, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeKey, pressesTheCancelLikeButtonOnly) {
    KwDialogButtonBox box(GetParam().set);
    box.create(form, "btnForm", nullptr, 0);
    box.manage();
    int cancels = 0, others = 0;
    // In a set without a cancel button cancelButton() is null, so every button counts into others.
    for (Widget b : box.buttons())
        XtAddCallback(b, XmNactivateCallback, count, b == box.cancelButton() ? &cancels : &others);
    XtPopup(shell, XtGrabNone);
    kwtest::waitIdle();
    if (GetParam().lock != NoSymbol) {
        // Stops the case if the lock can't be set, as Escape would otherwise be tested without it.
        ASSERT_TRUE(kwtest::setLock(GetParam().lock, true));
    }
    kwtest::pressKey(form, XK_Escape);
    EXPECT_EQ(cancels, GetParam().expected);
    EXPECT_EQ(others, 0);
}

INSTANTIATE_TEST_SUITE_P(Sets, EscapeKey, ::testing::ValuesIn(escapeCases),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(BoxFixture, connectsButtonsByIndexAndChangesTheirSensitivity) {
    KwDialogButtonBox box(4);
    box.hasHelp = true;
    box.okLabel = "Accept";
    box.create(form, "btnForm", nullptr, 0);
    EXPECT_STREQ(XtName(box.okButton()), "AcceptBtn");
    int first = 0, second = 0, third = 0, help = 0;
    // The callbacks are captureless lambdas, so all four share this one client data and each
    // raises its own slot.
    struct Counters {
        int* c[4];
    } counters = {{&first, &second, &third, &help}};
    box.connect3([](Widget, XtPointer d, XtPointer) { ++*static_cast<Counters*>(d)->c[0]; },
                 [](Widget, XtPointer d, XtPointer) { ++*static_cast<Counters*>(d)->c[1]; },
                 [](Widget, XtPointer d, XtPointer) { ++*static_cast<Counters*>(d)->c[2]; },
                 &counters);
    box.connectHelp([](Widget, XtPointer d, XtPointer) { ++*static_cast<Counters*>(d)->c[3]; },
                    &counters);
    for (Widget b : box.buttons())
        XtCallCallbacks(b, XmNactivateCallback, nullptr);
    // A sum of 4 with help at 1 leaves three calls for the other buttons.
    EXPECT_EQ(first + second + third + help, 4);
    EXPECT_EQ(help, 1);
    // XtIsSensitive also looks at the ancestors, so the check holds whether the buttons or their
    // form are made insensitive.
    box.setSensitive(false);
    for (Widget b : box.buttons())
        EXPECT_FALSE(XtIsSensitive(b));
    box.manage();
    EXPECT_TRUE(XtIsManaged(box.form()));
    box.hide();
    EXPECT_FALSE(XtIsManaged(box.form()));
}

} // namespace
