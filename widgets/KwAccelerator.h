// Keyboard accelerators: short-cut texts ("Ctrl+S") turned into accelerator texts
// ("Ctrl<Key>S"), accelerator texts parsed into a keysym and modifiers, and buttons and
// toggles that answer their key anywhere in their top-level window through passive key
// grabs on the shell, repeated for every state of the Num Lock, Scroll Lock and Caps Lock
// modifiers. Entries of menu-bar pulldowns are served by Motif's own accelerators.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtStr.h"

// The accelerator text of a short-cut text, or a null string (with a report on the standard
// error stream) when the text is not recognised.
KtStr KwShortcutToAccelerator(const KtStr& shortcut);
// Parses "[modifier ...]<Key>name": false (with a report) when the text has no key part or
// names no known key; the keysym is then 0.
bool KwParseAccelerator(const KtStr& text, KeySym* keysym, unsigned int* modifiers);
// Installs the accelerator (an empty text removes it). A text that does not parse, or a key
// the keyboard has no code for, is logged and installs nothing.
void KwAddAccelerator(Widget widget, const KtStr& text);
void KwRemoveAccelerator(Widget widget);
// The nearest ancestor (or the widget) that is a vendor shell, or null.
Widget topManager(Widget widget);

typedef bool (*KwAcceleratorFilter)(Widget widget, KeySym keysym, unsigned int modifiers,
                                    unsigned int mask, void* userData);
void KwSetAcceleratorFilter(KwAcceleratorFilter filter, void* userData);
// True when a key press matches a sensitive accelerator the filter declares inactive.
bool keyEventIsBlocked(XEvent* event);

void KwSetAcceleratorDebug(int flag);
int KwAcceleratorDebug();
void KwAcceleratorLog(const char* format, ...) KT_PRINTF_FORMAT(1, 2);

void KwGrabAcceleratorKey(Widget shell, KeyCode keycode, unsigned int modifiers, bool grab);
unsigned int KwModifierMaskOfKeysym(Display* display, KeySym keysym, XModifierKeymap* modifierMap);

// Introspection of a shell's accelerators: entries, distinct grabbed keys and whether the
// shell has a manager at all.
int KwAcceleratorEntryCount(Widget shell);
int KwAcceleratorGrabCount(Widget shell);
bool KwHasAcceleratorManager(Widget shell);
