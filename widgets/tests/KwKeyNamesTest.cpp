// The key table relates keysyms, event names and display names in its fixed order; letters
// and unknown keys follow their own rules; every accelerator translation parses back through
// the accelerator parser to the same key and modifiers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <ostream>
#include <string>
#include <vector>

#include "widgets/KwAccelerator.h"
#include "widgets/KwKeyNames.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Turns a null string into the marker "<null>", so that an expectation can tell a null result from
// an empty one, and so that the comparison is made on contents rather than on pointers.
std::string text(const KtStr& s) {
    return s.isNull() ? "<null>" : s.chars();
}

// The order is part of what is checked because the name lookups take the first matching row: "Tab"
// stands before "ISO_Left_Tab", so looking up the display name "Tab" gives XK_Tab. A row that is
// added or moved needs the same change here and in the row count.
TEST(KeyTable, holdsItsRowsInTheirOrder) {
    const char* const expected =
        "KP_Begin KP_End KP_Home KP_Enter KP_Add KP_Subtract KP_Multiply KP_Divide KP_Left "
        "KP_Right KP_Up KP_Down KP_Page_Up KP_Page_Down KP_Insert KP_Delete KP_Decimal KP_0 KP_1 "
        "KP_2 KP_3 KP_4 KP_5 KP_6 KP_7 KP_8 KP_9 space Caps_Lock BackSpace Page_Up Page_Down "
        "Num_Lock Scroll_Lock equal plus comma period slash question minus semicolon colon less "
        "greater asciitilde bar braceleft braceright bracketleft bracketright backslash "
        "apostrophe grave exclam ampersand numbersign dollar percent at asciicircum asterisk "
        "parenleft parenright underscore quotedbl Shift_L Shift_R Control_L Control_R Meta_L "
        "Meta_R Alt_L Alt_R Left Right Up Down Tab ISO_Left_Tab Return Escape Home Delete End "
        "Insert Menu F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 0 1 2 3 4 5 6 7 8 9 Print Pause "
        "Execute Break Super_L Super_R";
    ASSERT_EQ(KwKeyTableSize(), 115);
    std::string names;
    // The names are joined with one space between them and none at the ends, the form in which the
    // expected text is written.
    for (int i = 0; i < KwKeyTableSize(); ++i)
        names += std::string(i ? " " : "") + KwKeyTable()[i].eventName;
    EXPECT_EQ(names, expected);
}

// XStringToKeysym gives NoSymbol for a name that Xlib does not know, so a misspelt event name
// shows up here as a mismatch with the row's keysym.
TEST(KeyTable, eachRowHoldsTheKeysymOfItsEventName) {
    for (int i = 0; i < KwKeyTableSize(); ++i) {
        const KwKeyName& row = KwKeyTable()[i];
        EXPECT_EQ(row.keysym, XStringToKeysym(row.eventName)) << row.eventName;
    }
    // The two page keys of the keypad carry the keysyms of their older names.
    EXPECT_EQ(KwKeyTable()[12].keysym, KeySym(XK_KP_Prior));
    // The indexes 12 and 13 count from zero and point at KP_Page_Up and KP_Page_Down, so rows put
    // in before them shift these two checks.
    EXPECT_EQ(KwKeyTable()[13].keysym, KeySym(XK_KP_Next));
}

struct NameCase {
    const char* label;
    KeySym keysym;
    const char* displayName;
    const char* eventName; // null: none
};

// GoogleTest finds this by its name and argument types. Without it a failing case would be printed
// as raw bytes, pointers included, which can differ from run to run.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

// A lower-case letter is named by its upper-case form in both names. ISO_Left_Tab shares the
// display name "Tab" with the plain Tab key but keeps its own event name, so a display name does
// not lead back to a single keysym.
const NameCase nameCases[] = {
    {"KeypadPlus", XK_KP_Add, "Keypad +", "KP_Add"},
    {"KeypadPageUp", XK_KP_Prior, "Keypad Page Up", "KP_Page_Up"},
    {"Plus", XK_plus, "+", "plus"},
    {"Backslash", XK_backslash, "\\", "backslash"},
    {"DoubleQuote", XK_quotedbl, "\"", "quotedbl"},
    {"FunctionKey", XK_F1, "F1", "F1"},
    {"Digit", XK_7, "7", "7"},
    {"LeftTabShowsAsTab", XK_ISO_Left_Tab, "Tab", "ISO_Left_Tab"},
    {"LowerCaseLetter", XK_s, "S", "S"},
    {"UpperCaseLetter", XK_Q, "Q", "Q"},
    {"ModifierKeyAllowed", XK_Shift_L, "Left Shift", "Shift_L"},
    {"Super", XK_Super_R, "Right Super", "Super_R"},
};

class KeyNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeyNames, giveTheNamesOfTheFirstRowOrOfTheLetter) {
    // The true passed to KwKeyDisplayName lets modifier keys through. With false, the Shift_L case
    // would end the program, as the death test below shows.
    const NameCase& c = GetParam();
    // Keysyms without a name are reported on stderr, so the empty capture proves that each key was
    // found and not named by its digits.
    testing::internal::CaptureStderr();
    EXPECT_EQ(text(KwKeyDisplayName(c.keysym, true)), c.displayName);
    EXPECT_EQ(text(KwKeyEventName(c.keysym)), c.eventName ? c.eventName : "<null>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// GoogleTest accepts only letters, digits and underscores in the name of a case and wants each one
// unique within the suite, which is why the labels have no spaces.
INSTANTIATE_TEST_SUITE_P(Keys, KeyNames, ::testing::ValuesIn(nameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.label);
                         });

// The returned text is the bare hexadecimal number, while the report puts 0x before it. The event
// name has no such fallback and is null, also for Hyper_L, which X defines but the table does not
// hold.
TEST(KeyNames, nameAnUnknownKeysymByItsDigitsWithAReport) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(text(KwKeyDisplayName(0x100abcd, false)), "100abcd");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unhandled keysym 0x100abcd\n");
    EXPECT_TRUE(KwKeyEventName(0x100abcd).isNull());
    EXPECT_TRUE(KwKeyEventName(XK_Hyper_L).isNull());
}

// The keysym is compared only when found is true, so the 0 in the cases that fail is a filler and
// no expected result.
struct LookupCase {
    const char* label;
    const char* name;
    bool byDisplayName;
    bool found;
    KeySym keysym;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.label;
}

// Letters are found by their own character code and keep their case: "s" gives XK_s, although the
// event name made from XK_s is "S". The two kinds of name are not mixed, and a mere beginning of a
// name such as "Keypad" does not match.
const LookupCase lookupCases[] = {
    {"EventNameOfKeypadPlus", "KP_Add", false, true, XK_KP_Add},
    {"EventNameOfKeypadPageDown", "KP_Page_Down", false, true, XK_KP_Next},
    {"EventNameLowerLetterKeepsItsCode", "s", false, true, XK_s},
    {"EventNameDigit", "0", false, true, XK_0},
    {"EventNameOfTwoLetters", "ss", false, false, 0},
    {"EventNameEmpty", "", false, false, 0},
    {"EventNameIsNotADisplayName", "Keypad +", false, false, 0},
    {"DisplayNameOfKeypadPlus", "Keypad +", true, true, XK_KP_Add},
    {"DisplayNamePlus", "+", true, true, XK_plus},
    {"DisplayNameTabFindsTabFirst", "Tab", true, true, XK_Tab},
    {"DisplayNameLowerLetterKeepsItsCode", "e", true, true, XK_e},
    {"DisplayNameUpperLetter", "E", true, true, XK_E},
    {"DisplayNameOfRowWithoutOne", "Left", true, true, XK_Left},
    {"DisplayNameBackslash", "\\", true, true, XK_backslash},
    {"DisplayNameModifierKey", "Right Alt", true, true, XK_Alt_R},
    {"DisplayNameIsNotAnEventName", "KP_Add", true, false, 0},
    {"DisplayNameOfNoKey", "Keypad", true, false, 0},
    {"DisplayNameNonLetter", "\xe9", true, false, 0},
};

class KeyLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(KeyLookup, findsTheKeysymOfTheFirstMatchingRow) {
    const LookupCase& c = GetParam();
    // Starts with a value that no case expects, so a lookup that returns true without storing a
    // keysym fails the comparison.
    KeySym keysym = 12345;
    bool found = c.byDisplayName ? KwKeysymFromDisplayName(c.name, &keysym)
                                 : KwKeysymFromEventName(c.name, &keysym);
    EXPECT_EQ(found, c.found);
    if (c.found) {
        EXPECT_EQ(keysym, c.keysym);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, KeyLookup, ::testing::ValuesIn(lookupCases),
                         [](const ::testing::TestParamInfo<LookupCase>& info) {
                             return std::string(info.param.label);
                         });

// Only a to z change. XK_agrave stays as it is although X has an upper-case keysym for it. The
// parse-back test below takes its expected keys from this function.
TEST(UpperKeysym, changesOnlyLowerCaseLetters) {
    EXPECT_EQ(KwUpperKeysym(XK_a), KeySym(XK_A));
    EXPECT_EQ(KwUpperKeysym(XK_z), KeySym(XK_Z));
    EXPECT_EQ(KwUpperKeysym(XK_Q), KeySym(XK_Q));
    EXPECT_EQ(KwUpperKeysym(XK_7), KeySym(XK_7));
    EXPECT_EQ(KwUpperKeysym(XK_agrave), KeySym(XK_agrave));
    EXPECT_EQ(KwUpperKeysym(XK_KP_Add), KeySym(XK_KP_Add));
}

struct TextCase {
    const char* label;
    int modifiers;
    KeySym keysym;
    const char* translation;
    const char* shown;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

// In a translation the modifiers are separated by spaces and "<Key>" follows, with "None" when
// there are none. The shown text joins its parts with "+" and leaves "None" out. The order is
// Shift, Ctrl, Alt, whatever the order in which the bits were combined.
const TextCase textCases[] = {
    {"ControlLetter", KwControlModifier, XK_s, "Ctrl<Key>S", "Ctrl+S"},
    {"ShiftAltFunctionKey", KwShiftModifier | KwAltModifier, XK_F1, "Shift Alt<Key>F1",
     "Shift+Alt+F1"},
    {"PlainFunctionKey", 0, XK_F1, "None<Key>F1", "F1"},
    {"AllModifiersInTheirOrder", KwAltModifier | KwControlModifier | KwShiftModifier, XK_KP_Add,
     "Shift Ctrl Alt<Key>KP_Add", "Shift+Ctrl+Alt+Keypad +"},
    {"OtherBitsIgnored", KwControlModifier | 2 | 16, XK_period, "Ctrl<Key>period", "Ctrl+."},
    {"ModifierKeyShownWithoutStopping", KwControlModifier, XK_Shift_L, "Ctrl<Key>Shift_L",
     "Ctrl+Left Shift"},
};

class ShortCutTexts : public ::testing::TestWithParam<TextCase> {};

// The Shift_L case also shows that KwShortCutText accepts a modifier key as the main key and does
// not stop the program.
TEST_P(ShortCutTexts, nameTheModifiersInTheirOrderAndTheKey) {
    const TextCase& c = GetParam();
    EXPECT_EQ(text(KwAcceleratorTranslation(c.modifiers, c.keysym)), c.translation);
    EXPECT_EQ(text(KwShortCutText(c.modifiers, c.keysym)), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Keys, ShortCutTexts, ::testing::ValuesIn(textCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             return std::string(info.param.label);
                         });

// Every translation made of a key of the table or a letter, with every modifier mask, is read
// back by the accelerator parser as the upper-cased key with the same modifier bits.
TEST(AcceleratorTranslation, parsesBackToTheSameKeyAndModifiers) {
    // The table has no rows for letters, so both cases are added by hand. That makes 115 + 52 =
    // 167 keys, each tried with eight modifier sets.
    std::vector<KeySym> keys;
    for (int i = 0; i < KwKeyTableSize(); ++i)
        keys.push_back(KwKeyTable()[i].keysym);
    for (KeySym k = XK_a; k <= XK_z; ++k)
        keys.push_back(k);
    for (KeySym k = XK_A; k <= XK_Z; ++k)
        keys.push_back(k);
    const int masks[] = {KwShiftModifier, KwControlModifier, KwAltModifier};
    for (KeySym key : keys)
        for (int subset = 0; subset < 8; ++subset) {
            int modifiers = 0;
            // Each bit of subset switches one mask on. For example subset 5, binary 101, takes
            // masks 0 and 2, which gives Shift and Alt.
            for (int b = 0; b < 3; ++b)
                if (subset & (1 << b))
                    modifiers |= masks[b];
            KtStr translation = KwAcceleratorTranslation(modifiers, key);
            KeySym parsed = 0;
            unsigned int parsedModifiers = 0;
            // Asserted, because after a failed parse the two outputs would say nothing.
            ASSERT_TRUE(KwParseAccelerator(translation, &parsed, &parsedModifiers))
                << translation.chars();
            // The translation of a letter holds its upper-case form, so XK_s comes back as XK_S
            // and has to be compared with the upper-cased key.
            EXPECT_EQ(parsed, KwUpperKeysym(key)) << translation.chars();
            EXPECT_EQ(parsedModifiers, unsigned(modifiers)) << translation.chars();
        }
}

// The call runs in a child process because it aborts. Hyper_L has no event name, yet it is stopped
// as a modifier before it could be reported as an unhandled keysym.
TEST(KeyNamesDeathTest, aModifierKeyWhereNoneIsAllowedStopsTheProgram) {
    for (KeySym modifierKey : {KeySym(XK_Shift_L), KeySym(XK_Alt_R), KeySym(XK_Hyper_L)}) {
        kwtest::ChildOutcome child =
            kwtest::runInChild([modifierKey] { KwKeyDisplayName(modifierKey, false); });
        EXPECT_TRUE(child.aborted) << modifierKey;
        EXPECT_EQ(child.err, "Unexpected modifier.\n");
    }
}

// A key without an event name cannot be written as a translation, so the call aborts instead of
// returning null. The exact stderr text also shows that no "unhandled keysym" line comes first.
TEST(KeyNamesDeathTest, aTranslationOfAKeyWithoutEventNameStopsTheProgram) {
    kwtest::ChildOutcome child = kwtest::runInChild([] { KwAcceleratorTranslation(4, 0x100abcd); });
    EXPECT_TRUE(child.aborted);
    EXPECT_EQ(child.err, "Unable to convert keysym to detail.\n");
}

} // namespace
