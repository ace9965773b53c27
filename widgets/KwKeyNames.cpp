/*
 * Translates between X keysyms, the key names Xt translations use and the names shown to the user.
 * Every lookup scans one constant table from the top and falls back to letters, which have no
 * rows, so the order of the rows decides between equal names. The two functions at the end put
 * modifier words in front of such a name, giving either an Xt accelerator translation or the text
 * of a short-cut. Nothing here changes after start-up, and a result of type KtStr is built anew
 * for each call.
 */
#include "widgets/KwKeyNames.h"

#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Row order matters because the first match wins in both directions: XK_ISO_Left_Tab is shown as
// "Tab", yet reading "Tab" back gives XK_Tab. Display names also go into the short-cut file, so a
// renamed one no longer matches text saved earlier. Digits have rows here because the letter
// fallback does not cover them.
const KwKeyName keyTable[] = {
    // Keypad.
    {XK_KP_Begin, "KP_Begin", "Keypad Begin"},
    {XK_KP_End, "KP_End", "Keypad End"},
    {XK_KP_Home, "KP_Home", "Keypad Home"},
    {XK_KP_Enter, "KP_Enter", "Keypad Enter"},
    {XK_KP_Add, "KP_Add", "Keypad +"},
    {XK_KP_Subtract, "KP_Subtract", "Keypad -"},
    {XK_KP_Multiply, "KP_Multiply", "Keypad *"},
    {XK_KP_Divide, "KP_Divide", "Keypad /"},
    {XK_KP_Left, "KP_Left", "Keypad Left"},
    {XK_KP_Right, "KP_Right", "Keypad Right"},
    {XK_KP_Up, "KP_Up", "Keypad Up"},
    {XK_KP_Down, "KP_Down", "Keypad Down"},
    {XK_KP_Prior, "KP_Page_Up", "Keypad Page Up"},
    {XK_KP_Next, "KP_Page_Down", "Keypad Page Down"},
    {XK_KP_Insert, "KP_Insert", "Keypad Insert"},
    {XK_KP_Delete, "KP_Delete", "Keypad Delete"},
    {XK_KP_Decimal, "KP_Decimal", "Keypad ."},
    {XK_KP_0, "KP_0", "Keypad 0"},
    {XK_KP_1, "KP_1", "Keypad 1"},
    {XK_KP_2, "KP_2", "Keypad 2"},
    {XK_KP_3, "KP_3", "Keypad 3"},
    {XK_KP_4, "KP_4", "Keypad 4"},
    {XK_KP_5, "KP_5", "Keypad 5"},
    {XK_KP_6, "KP_6", "Keypad 6"},
    {XK_KP_7, "KP_7", "Keypad 7"},
    {XK_KP_8, "KP_8", "Keypad 8"},
    {XK_KP_9, "KP_9", "Keypad 9"},
    // Named keys.
    {XK_space, "space", "Space"},
    {XK_Caps_Lock, "Caps_Lock", "Caps Lock"},
    {XK_BackSpace, "BackSpace", "Backspace"},
    {XK_Page_Up, "Page_Up", "Page Up"},
    {XK_Page_Down, "Page_Down", "Page Down"},
    {XK_Num_Lock, "Num_Lock", "Num Lock"},
    {XK_Scroll_Lock, "Scroll_Lock", "Scroll Lock"},
    // Punctuation, each shown as its own character.
    {XK_equal, "equal", "="},
    {XK_plus, "plus", "+"},
    {XK_comma, "comma", ","},
    {XK_period, "period", "."},
    {XK_slash, "slash", "/"},
    {XK_question, "question", "?"},
    {XK_minus, "minus", "-"},
    {XK_semicolon, "semicolon", ";"},
    {XK_colon, "colon", ":"},
    {XK_less, "less", "<"},
    {XK_greater, "greater", ">"},
    {XK_asciitilde, "asciitilde", "~"},
    {XK_bar, "bar", "|"},
    {XK_braceleft, "braceleft", "{"},
    {XK_braceright, "braceright", "}"},
    {XK_bracketleft, "bracketleft", "["},
    {XK_bracketright, "bracketright", "]"},
    {XK_backslash, "backslash", "\\"},
    {XK_apostrophe, "apostrophe", "'"},
    {XK_grave, "grave", "`"},
    {XK_exclam, "exclam", "!"},
    {XK_ampersand, "ampersand", "&"},
    {XK_numbersign, "numbersign", "#"},
    {XK_dollar, "dollar", "$"},
    {XK_percent, "percent", "%"},
    {XK_at, "at", "@"},
    {XK_asciicircum, "asciicircum", "^"},
    {XK_asterisk, "asterisk", "*"},
    {XK_parenleft, "parenleft", "("},
    {XK_parenright, "parenright", ")"},
    {XK_underscore, "underscore", "_"},
    {XK_quotedbl, "quotedbl", "\""},
    // Modifier keys.
    {XK_Shift_L, "Shift_L", "Left Shift"},
    {XK_Shift_R, "Shift_R", "Right Shift"},
    {XK_Control_L, "Control_L", "Left Control"},
    {XK_Control_R, "Control_R", "Right Control"},
    {XK_Meta_L, "Meta_L", "Left Meta"},
    {XK_Meta_R, "Meta_R", "Right Meta"},
    {XK_Alt_L, "Alt_L", "Left Alt"},
    {XK_Alt_R, "Alt_R", "Right Alt"},
    // Keys shown by their event names; ISO_Left_Tab after Tab, so that "Tab" finds Tab.
    {XK_Left, "Left", nullptr},
    {XK_Right, "Right", nullptr},
    {XK_Up, "Up", nullptr},
    {XK_Down, "Down", nullptr},
    {XK_Tab, "Tab", nullptr},
    {XK_ISO_Left_Tab, "ISO_Left_Tab", "Tab"},
    {XK_Return, "Return", nullptr},
    {XK_Escape, "Escape", nullptr},
    {XK_Home, "Home", nullptr},
    {XK_Delete, "Delete", nullptr},
    {XK_End, "End", nullptr},
    {XK_Insert, "Insert", nullptr},
    {XK_Menu, "Menu", nullptr},
    {XK_F1, "F1", nullptr},
    {XK_F2, "F2", nullptr},
    {XK_F3, "F3", nullptr},
    {XK_F4, "F4", nullptr},
    {XK_F5, "F5", nullptr},
    {XK_F6, "F6", nullptr},
    {XK_F7, "F7", nullptr},
    {XK_F8, "F8", nullptr},
    {XK_F9, "F9", nullptr},
    {XK_F10, "F10", nullptr},
    {XK_F11, "F11", nullptr},
    {XK_F12, "F12", nullptr},
    {XK_0, "0", nullptr},
    {XK_1, "1", nullptr},
    {XK_2, "2", nullptr},
    {XK_3, "3", nullptr},
    {XK_4, "4", nullptr},
    {XK_5, "5", nullptr},
    {XK_6, "6", nullptr},
    {XK_7, "7", nullptr},
    {XK_8, "8", nullptr},
    {XK_9, "9", nullptr},
    {XK_Print, "Print", nullptr},
    {XK_Pause, "Pause", nullptr},
    {XK_Execute, "Execute", nullptr},
    {XK_Break, "Break", nullptr},
    {XK_Super_L, "Super_L", "Left Super"},
    {XK_Super_R, "Super_R", "Right Super"},
};

// Taken from the array itself, so added rows are counted without further change.
const int keyTableSize = int(sizeof keyTable / sizeof keyTable[0]);

const KwKeyName* rowOfKeysym(KeySym keysym) {
    for (const KwKeyName& row : keyTable)
        if (row.keysym == keysym)
            return &row;
    // Null tells the callers to try the letter fallback next.
    return nullptr;
}

bool isLetter(KeySym keysym) {
    // Latin letter keysyms equal their ASCII codes, which lets letterKeysym() pass a plain
    // character through this same test.
    return (keysym >= XK_a && keysym <= XK_z) || (keysym >= XK_A && keysym <= XK_Z);
}

// The Hyper keys count as modifiers although the table has no row for them, so where modifiers are
// allowed KwKeyDisplayName() names XK_Hyper_L by its digits, "ffed".
bool isModifierKey(KeySym keysym) {
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
        return true;
    default:
        return false;
    }
}

// Call only after isLetter() has agreed: the keysym is cut down to one char, which would garble a
// larger value.
KtStr letterName(KeySym keysym) {
    char text[2] = {char(KwUpperKeysym(keysym)), '\0'};
    return KtStr(text);
}

// A one-character name that is a letter: its code.
bool letterKeysym(const char* name, KeySym* keysym) {
    // The cast to unsigned char keeps characters above 127 from turning negative and then into
    // huge keysyms.
    if (name[0] && !name[1] && isLetter(KeySym(static_cast<unsigned char>(name[0])))) {
        *keysym = static_cast<unsigned char>(name[0]);
        return true;
    }
    return false;
}

// "Shift", "Ctrl" and "Alt" as present, in this order, each followed by the separator.
void appendModifierWords(KtStr& text, int modifiers, const char* separator) {
    // The order of these entries fixes the order of the words. Bits without an entry are ignored,
    // so modifiers 5 with "+" gives "Shift+Ctrl+", trailing separator included.
    static const struct {
        int bit;
        const char* word;
    } words[] = {{KwShiftModifier, "Shift"}, {KwControlModifier, "Ctrl"}, {KwAltModifier, "Alt"}};
    for (const auto& w : words)
        if (modifiers & w.bit) {
            text += w.word;
            text += separator;
        }
}

} // namespace

const KwKeyName* KwKeyTable() {
    return keyTable;
}

int KwKeyTableSize() {
    return keyTableSize;
}

KtStr KwKeyDisplayName(KeySym keysym, bool modifierKeysAllowed) {
    // Checked before the table, which has rows for most modifier keys and would otherwise name
    // them.
    if (!modifierKeysAllowed && isModifierKey(keysym)) {
        fputs("Unexpected modifier.\n", stderr);
        abort();
    }
    if (const KwKeyName* row = rowOfKeysym(keysym))
        return KtStr(row->displayName ? row->displayName : row->eventName);
    if (isLetter(keysym))
        return letterName(keysym);
    fprintf(stderr, "unhandled keysym 0x%lx\n", static_cast<unsigned long>(keysym));
    // Two hexadecimal digits for each byte and the terminator, so the largest value fits.
    char digits[2 * sizeof(unsigned long) + 1];
    snprintf(digits, sizeof digits, "%lx", static_cast<unsigned long>(keysym));
    return KtStr(digits);
}

KtStr KwKeyEventName(KeySym keysym) {
    if (const KwKeyName* row = rowOfKeysym(keysym))
        return KtStr(row->eventName);
    if (isLetter(keysym))
        return letterName(keysym);
    // The null string, not an empty one, is what KwAcceleratorTranslation() tests for to detect a
    // key without a name.
    return KtStr();
}

// A null or unknown name leaves *keysym untouched. Case is kept for letters, so "a" gives XK_a,
// but KwKeyEventName() turns both cases into "A"; going from XK_a to its name and back therefore
// ends at XK_A.
bool KwKeysymFromEventName(const char* name, KeySym* keysym) {
    if (!name)
        return false;
    for (const KwKeyName& row : keyTable)
        if (std::strcmp(row.eventName, name) == 0) {
            *keysym = row.keysym;
            return true;
        }
    return letterKeysym(name, keysym);
}

bool KwKeysymFromDisplayName(const char* name, KeySym* keysym) {
    if (!name)
        return false;
    // Compares what KwKeyDisplayName() would show for the row, so rows without a display name are
    // found by their event name. The hexadecimal digits given for unknown keysyms are not read
    // back.
    for (const KwKeyName& row : keyTable)
        if (std::strcmp(row.displayName ? row.displayName : row.eventName, name) == 0) {
            *keysym = row.keysym;
            return true;
        }
    return letterKeysym(name, keysym);
}

KeySym KwUpperKeysym(KeySym keysym) {
    // For example XK_c, 0x63, becomes 0x63 - 0x61 + 0x41 = 0x43, XK_C.
    return keysym >= XK_a && keysym <= XK_z ? keysym - XK_a + XK_A : keysym;
}

// With modifiers 4 and XK_KP_Add the text grows from "Ctrl " to "Ctrl" and then to
// "Ctrl<Key>KP_Add".
KtStr KwAcceleratorTranslation(int modifiers, KeySym keysym) {
    KtStr eventName = KwKeyEventName(keysym);
    if (eventName.isNull()) {
        fputs("Unable to convert keysym to detail.\n", stderr);
        abort();
    }
    KtStr text("");
    appendModifierWords(text, modifiers, " ");
    // Xt takes a missing modifier list as "any modifiers", so "None" is needed to bind the key
    // pressed alone.
    if (text.length() == 0)
        text = "None";
    else
        text.setLength(text.length() - 1); // the blank after the last word
    text += "<Key>";
    text += eventName;
    return text;
}

// Modifiers 9 with XK_a give "Shift+Alt+A". The separator after the last word stays, since the key
// name follows it.
KtStr KwShortCutText(int modifiers, KeySym keysym) {
    KtStr text("");
    appendModifierWords(text, modifiers, "+");
    // Passing true lets a modifier key be the key itself, as in "Shift+Left Control", instead of
    // stopping the program.
    text += KwKeyDisplayName(keysym, true);
    return text;
}
