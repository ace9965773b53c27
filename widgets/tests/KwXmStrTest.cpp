// Compound strings, widget names made from labels, widget paths, the vararg list and the
// keysym of a key event.
#include <gtest/gtest.h>

#include <ostream>

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>

#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "widgets/KwAccelerator.h"
#include "widgets/KwXmStr.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// A label and the widget name expected for it. The name also goes into the generated test's name,
// so it may hold only letters, digits and underscores.
struct NameCase {
    const char* label;
    const char* name;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

// The edge cases carry the rules. Only the first character is lowered, so "OK" gives "oK" and
// leading blanks leave "LeadingBlanks" with its capital. A dash is dropped and raises the next
// letter, while a tab or newline is dropped without raising it.
const NameCase nameCases[] = {
    {"Show Details", "showDetails"},
    {"Allow partial matches", "allowPartialMatches"},
    {"Re-read", "reRead"},
    {"OK", "oK"},
    {"Help...", "help"},
    {"...", ""},
    {"", ""},
    {"Selected Body", "selectedBody"},
    {"  leading  blanks", "LeadingBlanks"},
    {"Tab\tand\nbreak", "tabandbreak"},
    {"No To All", "noToAll"},
    {"x2 y3", "x2Y3"},
};

class LabelToWidgetName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LabelToWidgetName, makesTheCamelCaseName) {
    EXPECT_STREQ(KwLabelToWidgetName(GetParam().label).chars(), GetParam().name);
    EXPECT_STREQ(KwLabelToWidgetName(KtStr(GetParam().label)).chars(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelToWidgetName, ::testing::ValuesIn(nameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             // GoogleTest needs unique, non-empty names. The index provides both
                             // for "..." and "", which expect an empty name and become "case5_"
                             // and "case6_".
                             std::string n = "case" + std::to_string(info.index) + "_";
                             for (const char* p = info.param.name; *p; ++p)
                                 n += *p;
                             return n;
                         });

TEST(KwXmStr, keepsLinesEmptyLinesAndOwnsCopies) {
    VANDRA_REQUIRE_XT_APP();
    KwXmStr empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_TRUE(empty.toKtStr().isNull());
    // The cast selects the C-string constructor; a bare nullptr has no character type to choose an
    // overload by.
    EXPECT_TRUE(KwXmStr(static_cast<const char*>(nullptr)).isNull());

    KwXmStr text("one\n\nthree");
    EXPECT_STREQ(text.toKtStr().chars(), "one\n\nthree");
    KwXmStr copy(text);
    // The copy is made before this change, so a copy that shared its string with the source would
    // now read "changed".
    text.assign("changed");
    EXPECT_STREQ(copy.toKtStr().chars(), "one\n\nthree");
    copy = text;
    EXPECT_STREQ(copy.toKtStr().chars(), "changed");
    // Built from the string that `text` still holds. Clearing `text` afterwards shows that
    // `fromString` kept a string of its own.
    KwXmStr fromString(text.xmString());
    text.clear();
    EXPECT_TRUE(text.isNull());
    EXPECT_STREQ(fromString.toKtStr().chars(), "changed");
}

TEST(KwWidgetPath, joinsNamesBelowTheAncestorOrUpToTheRoot) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("pathForm"), nullptr, 0);
    Widget inner = XmCreateForm(form, const_cast<char*>("inner"), nullptr, 0);
    Widget button = XmCreatePushButton(inner, const_cast<char*>("okBtn"), nullptr, 0);
    // The ancestor's own name is left out of the path.
    EXPECT_STREQ(KwWidgetPath(button, form).chars(), "inner.okBtn");
    EXPECT_STREQ(KwWidgetPath(button, button).chars(), "");
    Widget unrelated = XmCreateForm(kwtest::topLevel(), const_cast<char*>("other"), nullptr, 0);
    // `unrelated` is not above the button, so the walk never meets it and runs to the root, taking
    // in the shell's name.
    EXPECT_STREQ(KwWidgetPath(button, unrelated).chars(), "vandraTest.pathForm.inner.okBtn");
    // Xt destroys children with their parent, so this also removes `inner` and `button`.
    XtDestroyWidget(form);
    XtDestroyWidget(unrelated);
}

TEST(KwVaArgList, collectsPairsAndAppendsItself) {
    KwVaArgList list;
    list.init();
    list.add("a", 1);
    list.add("b", 2);
    // Source and target are the same list. The pairs a, b must become a, b, a, b, so the append
    // has to stop at the two pairs present at the start rather than follow the growing count.
    list.appendList(list);
    ASSERT_EQ(list.count(), 4);
    EXPECT_STREQ(list.args()[2].name, "a");
    EXPECT_EQ(list.args()[3].value, 2);
    Arg more[1];
    XtSetArg(more[0], const_cast<char*>("c"), 3);
    list.appendArgs(more, 1);
    EXPECT_EQ(list.count(), 5);
    // A cleared list is still valid and can be counted. destroy() is what ends its use, by setting
    // `magic` to zero.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    list.destroy();
    EXPECT_EQ(list.magic, 0u);
}

TEST(KwVaArgListDeathTest, aWrongMagicPrintsOnTheStandardOutputAndAborts) {
    EXPECT_EXIT(
        {
            KwVaArgList list;
            list.init();
            list.destroy();
            list.add("a", 1);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    // EXPECT_EXIT matches only the standard error stream, hence its empty pattern. The message
    // goes to standard output, so a second child run captures that and compares it exactly.
    kwtest::ChildOutcome child = kwtest::runInChild([] {
        KwVaArgList list;
        list.magic = 7;
        list.count();
    });
    EXPECT_TRUE(child.aborted);
    EXPECT_EQ(child.out, "ArgList has invalid magic number\n");
}


// The keysym of a key event follows the modifiers held, as the user typed it: Shift and Caps
// Lock give the capital, Shift a digit's symbol, Num Lock the keypad's digit; Control keeps the
// key's own symbol.
struct KeyCase {
    const char* label;
    KeySym key;                 // the key pressed, found by its first symbol
    unsigned int state;         // modifier bits; kNumLock stands for Num Lock's modifier
    KeySym expected;
};

// X puts no modifier or button in bit 31 of an event's state, so this marker cannot clash with a
// real one. It must be replaced before the event is used.
constexpr unsigned int kNumLock = 1u << 31;

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.label;
}

const KeyCase keyCases[] = {
    {"Letter", XK_a, 0, XK_a},
    {"ShiftedLetter", XK_a, ShiftMask, XK_A},
    {"CapsLockedLetter", XK_a, LockMask, XK_A},
    {"ControlLetter", XK_s, ControlMask, XK_s},
    {"ShiftedDigit", XK_1, ShiftMask, XK_exclam},
    {"FunctionKey", XK_F10, 0, XK_F10},
    {"PageDown", XK_Next, 0, XK_Next},
    {"KeypadWithoutNumLock", XK_KP_End, 0, XK_KP_End},
    {"KeypadWithNumLock", XK_KP_End, kNumLock, XK_KP_1},
};

class KeyEventToKeysym : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyEventToKeysym, followsTheModifiersHeld) {
    VANDRA_REQUIRE_XT_APP();
    Display* d = kwtest::display();
    const KeyCase& c = GetParam();
    XKeyEvent event{};
    event.type = KeyPress;
    event.display = d;
    event.window = XtWindow(kwtest::topLevel());
    event.keycode = XKeysymToKeycode(d, c.key);
    if (event.keycode == 0)
        GTEST_SKIP() << "the server's keymap has no such key";
    // The marker is stripped first and the server's own mask is added below. With Num Lock on
    // Mod2, for example, a state of kNumLock becomes 0x10.
    event.state = c.state & ~kNumLock;
    if (c.state & kNumLock) {
        XModifierKeymap* map = XGetModifierMapping(d);
        // Which modifier carries Num Lock depends on the server's keymap, so it is looked up. The
        // map is freed before the skip, which returns from the test.
        const unsigned int numLock = KwModifierMaskOfKeysym(d, XK_Num_Lock, map);
        XFreeModifiermap(map);
        if (!numLock)
            GTEST_SKIP() << "Num Lock is on no modifier of the server";
        event.state |= numLock;
    }
    EXPECT_EQ(KwKeyEventToKeysym(&event), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyEventToKeysym, ::testing::ValuesIn(keyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(KwKeyEventToKeysym, aKeyWithoutSymbolsGivesNoSymbol) {
    VANDRA_REQUIRE_XT_APP();
    Display* d = kwtest::display();
    int first = 0, last = 0;
    XDisplayKeycodes(d, &first, &last);
    int perCode = 0;
    // One row of `perCode` symbols per key, starting with the row of `first`. With first 8 and
    // perCode 7, key 10 starts at index 14.
    KeySym* map = XGetKeyboardMapping(d, KeyCode(first), last - first + 1, &perCode);
    int unbound = 0;
    // Zero can mean "none found" because X keycodes start at 8. The loop stops at the first key
    // whose whole row is NoSymbol.
    for (int code = first; code <= last && !unbound; ++code) {
        bool any = false;
        for (int i = 0; i < perCode; ++i)
            any = any || map[(code - first) * perCode + i] != NoSymbol;
        if (!any)
            unbound = code;
    }
    XFree(map);
    if (!unbound)
        GTEST_SKIP() << "every key of the server has a symbol";
    XKeyEvent event{};
    event.type = KeyPress;
    event.display = d;
    event.keycode = unsigned(unbound);
    EXPECT_EQ(KwKeyEventToKeysym(&event), KeySym(NoSymbol));
}

} // namespace
