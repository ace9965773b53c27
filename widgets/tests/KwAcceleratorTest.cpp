// Short-cut and accelerator texts convert and parse as tabulated; accelerated buttons and
// toggles answer real keys, also with the lock keys on; grabs are shared and released;
// menu-bar entries are left to Motif; the accelerator log writes only while debugging.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <X11/keysym.h>
#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>

#include <string>

#include "toolkit/KtLog.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwAccelerator.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// One text with the translation it must give. A null accelerator marks a text that must be refused
// with a report, which an empty string could not tell apart from an empty result.
struct ShortcutCase {
    const char* label;
    const char* shortcut;
    const char* accelerator; // null: refused
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const ShortcutCase& c, std::ostream* os) {
    *os << c.label;
}

// Modifiers joined by plus signs become words in front of <Key>, and the last part becomes the key
// name. Space turns into lower-case space, the spelling X uses for that keysym. A hyphen does not
// separate, a trailing plus leaves no key, and F7 is refused although F10 is accepted.
const ShortcutCase shortcutCases[] = {
    {"CtrlShift", "Ctrl+Shift+S", "Ctrl Shift<Key>S"},
    {"Ctrl", "Ctrl+E", "Ctrl<Key>E"},
    {"OneCharacter", "x", "<Key>x"},
    {"FunctionKey", "F10", "<Key>F10"},
    {"Arrow", "Up", "<Key>Up"},
    {"Tab", "Tab", "<Key>Tab"},
    {"Space", "Space", "<Key>space"},
    {"Hyphen", "Ctrl-E", nullptr},
    {"EndsInPlus", "Ctrl+", nullptr},
    {"CtrlShiftEndsInPlus", "Ctrl+Shift+", nullptr},
    {"UnknownName", "F7", nullptr},
    {"Empty", "", nullptr},
};

class ShortcutToAccelerator : public ::testing::TestWithParam<ShortcutCase> {};

// The capture has to start before the conversion and is ended before the first expectation. A
// conversion that works must print nothing; a refused one gives a null string and names the text
// in its report.
TEST_P(ShortcutToAccelerator, convertsOrRefusesWithAReport) {
    testing::internal::CaptureStderr();
    KtStr result = KwShortcutToAccelerator(KtStr(GetParam().shortcut));
    std::string err = testing::internal::GetCapturedStderr();
    if (GetParam().accelerator) {
        EXPECT_STREQ(result.chars(), GetParam().accelerator);
        EXPECT_EQ(err, "");
    } else {
        EXPECT_TRUE(result.isNull());
        EXPECT_EQ(err, std::string("Unable to handle shortcut ") + GetParam().shortcut + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ShortcutToAccelerator, ::testing::ValuesIn(shortcutCases),
                         [](const ::testing::TestParamInfo<ShortcutCase>& info) {
                             // The label goes into the test's name, so it must be unique in the
                             // table and hold letters and digits only.
                             return std::string(info.param.label);
                         });

// Expected outputs of one parse. The keysym and modifiers are checked for refused texts too,
// because the parser writes them in both cases.
struct ParseCase {
    const char* label;
    const char* text;
    bool ok;
    KeySym keysym;
    unsigned int modifiers;
    const char* report;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.label;
}

// Single letters work as modifier names, Alt and Meta both give Mod1Mask, and None adds nothing.
// When only the key name fails, the modifiers read before it are still handed out, so
// Ctrl<Key>NoSuchKey gives ControlMask; without a <Key> part they are 0.
const ParseCase parseCases[] = {
    {"CtrlShift", "Ctrl Shift<Key>S", true, XK_S, ShiftMask | ControlMask, ""},
    {"Escape", "<Key>Esc", true, XK_Escape, 0, ""},
    {"ShortTokens", "c s<Key>a", true, XK_a, ControlMask | ShiftMask, ""},
    {"AltAndNone", " Alt None <Key>F10", true, XK_F10, Mod1Mask, ""},
    {"Meta", "Meta<Key>space", true, XK_space, Mod1Mask, ""},
    {"UnknownKey", "Ctrl<Key>NoSuchKey", false, NoSymbol, ControlMask,
     "Unknown keysym string: NoSuchKey\n"},
    {"NoKeyName", "Ctrl<Key>", false, NoSymbol, ControlMask, "Unknown keysym string: \n"},
    {"NoAngle", "Ctrl S", false, NoSymbol, 0, "Accelerator without a key: Ctrl S\n"},
};

class ParseAccelerator : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAccelerator, givesTheKeysymAndModifiers) {
    // The outputs start at values no case expects, so a parser that returned early without writing
    // them would be noticed.
    KeySym keysym = 1;
    unsigned int modifiers = 99;
    testing::internal::CaptureStderr();
    bool ok = KwParseAccelerator(KtStr(GetParam().text), &keysym, &modifiers);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().report);
    EXPECT_EQ(ok, GetParam().ok);
    EXPECT_EQ(keysym, GetParam().keysym);
    EXPECT_EQ(modifiers, GetParam().modifiers);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseAccelerator, ::testing::ValuesIn(parseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             return std::string(info.param.label);
                         });

// The log goes to a scratch file while the test runs; debugging is off again afterwards.
class ScratchLog {
public:
    // The current log file is remembered before the scratch file takes its place, so the
    // destructor can put it back.
    ScratchLog() : _previous(KtLogFile()), _path(_dir.file("accel.log")) {
        KtSetLogFile(KtStr(_path.c_str()));
    }
    // Debugging and the log file are global settings, so both are put back for the tests that
    // follow. This happens before the members are destroyed, so logging no longer points at the
    // scratch file when its directory object goes.
    ~ScratchLog() {
        KwSetAcceleratorDebug(0);
        KtSetLogFile(_previous);
    }
    std::string text() const { return testsupport::readFile(_path); }
    // Tells a log that was never written from one that is empty: while debugging is off the file
    // must not even be created.
    bool exists() const { return access(_path.c_str(), F_OK) == 0; }

private:
    // Members are initialised in the order declared here, and _path is built from _dir, so _dir
    // has to stay ahead of it.
    testsupport::ScratchDir _dir;
    KtStr _previous;
    std::string _path;
};

// One log line: the time stamp in parentheses, then the entry.
const char* const kStamp = "\\([0-9/]+ [0-9:]+\\) ";

TEST(KwAcceleratorLog, writesOnlyWhileDebuggingAndTakesArgumentsAsText) {
    ScratchLog log;
    EXPECT_EQ(KwAcceleratorDebug(), 0);
    KwAcceleratorLog("grab %d", 1);
    EXPECT_FALSE(log.exists());

    KwSetAcceleratorDebug(1);
    EXPECT_EQ(KwAcceleratorDebug(), 1);
    KwAcceleratorLog("grab %d on %s", 8, "mainShell");
    // The argument must come out exactly as given. If the finished message were used as a format a
    // second time, its %s and %d would ask for arguments that do not exist.
    KwAcceleratorLog("%s", "100%s of %d"); // an argument's conversions are text
    // MatchesRegex compares the whole text, so this also shows that the two calls wrote two lines
    // and nothing else.
    EXPECT_THAT(log.text(), ::testing::MatchesRegex(std::string(kStamp) +
                                                    "accel: grab 8 on mainShell\n" + kStamp +
                                                    "accel: 100%s of %d\n"));

    KwSetAcceleratorDebug(0);
    const std::string before = log.text();
    KwAcceleratorLog("grab %d", 2);
    EXPECT_EQ(log.text(), before);
}

TEST(KwAcceleratorLog, aLongMessageIsCutToOneLine) {
    ScratchLog log;
    KwSetAcceleratorDebug(1);
    KwAcceleratorLog("%s", std::string(3000, 'k').c_str());
    const std::string text = log.text();
    const size_t start = text.find("accel: k");
    // Stops the test here, since the subtraction below makes no sense without a found position.
    ASSERT_NE(start, std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    // What remains after taking off everything before the entry, the prefix of seven characters
    // and the newline is the number of k characters that survived the cut. The bounds accept 901
    // to 1023 of the 3000.
    const size_t keys = text.size() - 1 - start - std::string("accel: ").size();
    EXPECT_GT(keys, 900u);
    EXPECT_LT(keys, 1024u);
}

// A shell with two push buttons and a toggle, each with a counter of its callbacks. The tests send
// keys with the pointer over one widget and read from the counters which widget answered.
struct AcceleratorFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("accelShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 200, XmNheight, 100, nullptr);
        form = XmCreateForm(shell, const_cast<char*>("accelForm"), nullptr, 0);
        save = XmCreatePushButton(form, const_cast<char*>("saveBtn"), nullptr, 0);
        other = XmCreatePushButton(form, const_cast<char*>("otherBtn"), nullptr, 0);
        toggle = XmCreateToggleButton(form, const_cast<char*>("showTogl"), nullptr, 0);
        // Places the widgets beside and below each other. Without attachments the form would lay
        // them on top of one another, and a key aimed at one could arrive at another.
        XtVaSetValues(other, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, save, nullptr);
        XtVaSetValues(toggle, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, save, nullptr);
        for (Widget w : {save, other, toggle})
            XtManageChild(w);
        XtManageChild(form);
        XtAddCallback(save, XmNactivateCallback, count, &saves);
        XtAddCallback(other, XmNactivateCallback, count, &others);
        XtAddCallback(toggle, XmNvalueChangedCallback, count, &toggles);
        // The shell must be on the screen before keys are sent to its widgets, so the pending
        // events are worked off here.
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early, and then there is no shell to destroy.
        if (!shell)
            return;
        // The lock state belongs to the X server and not to the shell, so it would carry over into
        // the next test.
        kwtest::setLock(XK_Num_Lock, false);
        kwtest::setLock(XK_Caps_Lock, false);
        XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    // The client data is the address of a counter in the fixture, which stays valid because
    // TearDown destroys the widgets before the fixture goes away.
    static void count(Widget, XtPointer data, XtPointer) { ++*static_cast<int*>(data); }
    Widget shell = nullptr, form = nullptr, save = nullptr, other = nullptr, toggle = nullptr;
    int saves = 0, others = 0, toggles = 0;
};

TEST_F(AcceleratorFixture, aButtonAnswersItsKeyAlsoWithTheLockKeysOn) {
    // The text ends in a capital S, yet the key sent below is a plain s with Control: the letter's
    // case does not ask for Shift.
    KwAddAccelerator(save, KwShortcutToAccelerator("Ctrl+S"));
    EXPECT_EQ(KwAcceleratorEntryCount(shell), 1);
    // The count stays at one for one key, although the same key must also answer with Num Lock and
    // Caps Lock on, which X reports as additional modifier bits.
    EXPECT_EQ(KwAcceleratorGrabCount(shell), 1);
    kwtest::pressKey(other, XK_s, ControlMask); // the pointer is over another button
    EXPECT_EQ(saves, 1);
    // The same key without Control must not count.
    kwtest::pressKey(other, XK_s);
    EXPECT_EQ(saves, 1);
    ASSERT_TRUE(kwtest::setLock(XK_Num_Lock, true));
    kwtest::pressKey(other, XK_s, ControlMask);
    EXPECT_EQ(saves, 2);
    ASSERT_TRUE(kwtest::setLock(XK_Caps_Lock, true));
    kwtest::pressKey(other, XK_s, ControlMask);
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(others, 0);
}

TEST_F(AcceleratorFixture, aToggleFlipsAndAnInsensitiveButtonSwallowsTheKey) {
    KwAddAccelerator(toggle, KtStr("<Key>F9"));
    kwtest::pressKey(save, XK_F9);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(XmToggleButtonGetState(toggle));
    kwtest::pressKey(save, XK_F9);
    EXPECT_FALSE(XmToggleButtonGetState(toggle));
    // An insensitive toggle keeps its accelerator but does not act on it: the third press leaves
    // the count at 2 and the state off.
    XtSetSensitive(toggle, False);
    kwtest::pressKey(save, XK_F9);
    EXPECT_EQ(toggles, 2);
    EXPECT_FALSE(XmToggleButtonGetState(toggle));
}

TEST_F(AcceleratorFixture, twoWidgetsShareOneGrabUntilBothAreGone) {
    KwAddAccelerator(save, KtStr("Ctrl<Key>E"));
    KwAddAccelerator(other, KtStr("Ctrl<Key>E"));
    EXPECT_EQ(KwAcceleratorEntryCount(shell), 2);
    EXPECT_EQ(KwAcceleratorGrabCount(shell), 1);
    kwtest::pressKey(toggle, XK_e, ControlMask);
    EXPECT_EQ(saves, 1); // only the first matching entry answers
    EXPECT_EQ(others, 0);
    // The grab is shared, so it must outlive the first widget's removal; otherwise the second
    // entry would stop answering.
    KwRemoveAccelerator(save);
    EXPECT_EQ(KwAcceleratorGrabCount(shell), 1);
    kwtest::pressKey(toggle, XK_e, ControlMask);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(others, 1);
    // Destroying the widget is enough, with no call to remove its accelerator. As this was the
    // last entry, the grab and the shell's manager go with it.
    XtDestroyWidget(other);
    kwtest::waitIdle();
    EXPECT_FALSE(KwHasAcceleratorManager(shell));
    EXPECT_EQ(KwAcceleratorGrabCount(shell), 0);
}

TEST_F(AcceleratorFixture, anEmptyTextRemovesAndABadTextInstallsNothing) {
    KwAddAccelerator(save, KtStr("<Key>F8"));
    EXPECT_TRUE(KwHasAcceleratorManager(shell));
    // An empty text takes the widget's entry away, and the manager disappears with its last entry.
    KwAddAccelerator(save, KtStr(""));
    EXPECT_FALSE(KwHasAcceleratorManager(shell));
    // Both bad texts are reported on stderr. The capture only keeps those reports out of the test
    // output; the parse cases above check their wording.
    testing::internal::CaptureStderr();
    KwAddAccelerator(save, KtStr("<Key>NotAKey"));
    KwAddAccelerator(save, KtStr("no key part"));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(KwHasAcceleratorManager(shell));
    kwtest::pressKey(save, XK_F8);
    EXPECT_EQ(saves, 0);
}

// Motif itself serves the accelerators of menu entries through XmNaccelerator. The entry is
// therefore counted, so that it can be removed later, but no grab is added to compete with Motif's
// handling.
TEST_F(AcceleratorFixture, aMenuBarEntryGetsTheResourceAndNoGrabOfItsOwn) {
    Widget bar = XmCreateMenuBar(form, const_cast<char*>("bar"), nullptr, 0);
    Widget pulldown = XmCreatePulldownMenu(bar, const_cast<char*>("filePulldown"), nullptr, 0);
    Widget entry = XmCreatePushButtonGadget(pulldown, const_cast<char*>("openBtn"), nullptr, 0);
    XtManageChild(entry);
    KwAddAccelerator(entry, KtStr("Ctrl<Key>O"));
    EXPECT_EQ(KwAcceleratorEntryCount(shell), 1);
    EXPECT_EQ(KwAcceleratorGrabCount(shell), 0);
    char* accelerator = nullptr;
    XtVaGetValues(entry, XmNaccelerator, &accelerator, nullptr);
    EXPECT_STREQ(accelerator, "Ctrl<Key>O");
    XtFree(accelerator); // Motif hands out a copy
    KwRemoveAccelerator(entry);
    // The variable still holds the freed pointer from before, and this call overwrites it. Null
    // shows that the removal cleared the resource as well as the entry.
    XtVaGetValues(entry, XmNaccelerator, &accelerator, nullptr);
    EXPECT_EQ(accelerator, nullptr);
}

// Removing an accelerator from a widget whose shell has none is logged, by the widget's name,
// only while debugging.
TEST_F(AcceleratorFixture, removingWhatWasNeverInstalledIsLoggedWhileDebugging) {
    ScratchLog log;
    KwRemoveAccelerator(save);
    EXPECT_FALSE(log.exists());
    KwSetAcceleratorDebug(1);
    KwRemoveAccelerator(save);
    EXPECT_THAT(log.text(), ::testing::MatchesRegex(std::string(kStamp) +
                                                    "accel: Unable to remove accelerator from "
                                                    "saveBtn\\.\n"));
    // With an accelerator on the shell the removal is an ordinary one.
    KwAddAccelerator(other, KtStr("<Key>F11"));
    // Taken after the accelerator is installed, so the comparison covers only what the removal
    // itself would write.
    const std::string before = log.text();
    KwRemoveAccelerator(other);
    EXPECT_EQ(log.text(), before);
}

TEST_F(AcceleratorFixture, aFilterCanDeclareAnAcceleratorInactive) {
    KwAddAccelerator(save, KtStr("<Key>F12"));
    // Static, so the lambda can read it without a capture; a lambda that captures would not
    // convert to the plain function pointer the filter takes.
    static bool allow = false;
    KwSetAcceleratorFilter([](Widget, KeySym keysym, unsigned int, unsigned int,
                              void*) { return allow || keysym != XK_F12; },
                           nullptr);
    kwtest::pressKey(other, XK_F12);
    EXPECT_EQ(saves, 0);
    // The accelerator is not installed again, so the second press shows that the filter is asked
    // at each key press and not once at installation.
    allow = true;
    kwtest::pressKey(other, XK_F12);
    EXPECT_EQ(saves, 1);
    // The filter is set without naming a shell, so destroying this one would not take it away for
    // later tests.
    KwSetAcceleratorFilter(nullptr, nullptr);
}

} // namespace
