// Key names of the keyboard short-cuts: one fixed table relates a key's X keysym, its event
// name (the keysym name used in Xt accelerator translations, "KP_Add") and the name shown to
// the user and written to the short-cut file ("Keypad +"); letters outside the table and the
// modifier words complete the accelerator translation and the display text of a short-cut.
#pragma once

#include <X11/X.h>

#include "toolkit/KtStr.h"

// The modifier bits of a short-cut: those of Shift, Control and Mod1 (Alt).
enum { KwShiftModifier = 1, KwControlModifier = 4, KwAltModifier = 8 };

// One row of the key table; a row without display name shows its event name.
struct KwKeyName {
    KeySym keysym;
    const char* eventName;
    const char* displayName; // null when the row has none
};

// The table in its fixed order (lookups take the first matching row).
const KwKeyName* KwKeyTable();
int KwKeyTableSize();

// The display name of the first row with the keysym (its event name when it has none); a
// letter outside the table gives the upper-case letter; any other keysym is reported on the
// standard error stream and named by its hexadecimal digits. With modifierKeysAllowed false a
// modifier key is a programming error that stops the program.
KtStr KwKeyDisplayName(KeySym keysym, bool modifierKeysAllowed);
// The event name of the first row with the keysym; a letter gives the upper-case letter; any
// other keysym gives the null string.
KtStr KwKeyEventName(KeySym keysym);
// The keysym of the first row with that event name (or, below, display name); a one-letter
// name gives that letter's code unchanged; false for any other name.
bool KwKeysymFromEventName(const char* name, KeySym* keysym);
bool KwKeysymFromDisplayName(const char* name, KeySym* keysym);
// a to z become A to Z; every other keysym stays.
KeySym KwUpperKeysym(KeySym keysym);
// "Shift Ctrl Alt<Key>name" with the modifiers present ("None<Key>name" without any); a key
// without event name is a programming error that stops the program.
KtStr KwAcceleratorTranslation(int modifiers, KeySym keysym);
// "Shift+Ctrl+Alt+name" with the modifiers present, the display name alone without any. A
// modifier key is shown by its display name too.
KtStr KwShortCutText(int modifiers, KeySym keysym);
