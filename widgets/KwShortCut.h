// The process-wide table of named keyboard short-cuts: each function name has an optional key
// with modifiers, a default key and the widgets (menu entries, buttons, toggles) that carry
// it. The table installs each key as an accelerator on its widgets and shows it in their
// "acceleratorText", takes keys off while an editable text field needs them for typing,
// invokes a function by name, tells clients when a function's key changes, and is saved to
// and loaded from the short-cut file (KwShortCutFile.h).
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtArray.h"
#include "toolkit/KtFunctionPtr.h"
#include "toolkit/KtStr.h"
#include "widgets/KwKeyNames.h"

// The value of one short-cut, the form in which short-cuts are exported, merged and read.
struct KwShortCut {
    KtStr functionName;
    KeySym defaultKey = 0;
    bool defaultNone = true; // no default key
    KeySym key = 0;
    bool none = true; // no current key
    int defaultModifiers = 0;
    int modifiers = 0; // KwShiftModifier | KwControlModifier | KwAltModifier
    bool builtIn = false; // registered by the application itself

    bool operator==(const KwShortCut& other) const;
    bool operator!=(const KwShortCut& other) const { return !(*this == other); }
};

// A short-cut with the widgets that carry it and, at the same positions, whether the key is
// installed as the widget's accelerator (otherwise only its "acceleratorText" shows it).
struct KwWidgetShortCut : KwShortCut {
    KtDArray<Widget> widgets;
    KtDArray<bool> install;
};

typedef KtFunctionPtr<void()> KwShortCutCallback;

// Registration. Both refuse an existing name (a line on the standard error stream).
void KwAddShortCutFunction(const char* name);
void KwAddExtraShortCutFunction(const char* name); // not built in
// A built-in function whose default and current key are the keysym with the modifiers.
void KwAddShortCut(const char* name, KeySym keysym, int modifiers);
void KwRemoveShortCutFunction(const char* name);      // built-in functions only
void KwRemoveExtraShortCutFunction(const char* name); // not built-in functions only
bool KwShortCutExists(const char* name);

// The current key; both call the function's change callbacks and leave the widgets alone.
void KwSetShortCutKey(const char* name, KeySym keysym, int modifiers);
void KwClearShortCutKey(const char* name);

void KwAttachShortCutWidget(const char* name, Widget widget, bool install);
// Activates the function through its first widget that shows, is sensitive and, when a shell
// is given, lies in that shell; false when none does.
bool KwInvokeShortCut(const char* name, Widget manager = nullptr);
// The first function that carries the widget; false when none does.
bool KwShortCutOfWidget(Widget widget, KtStr* name);
// The display text of the first function with a key that carries the widget.
bool KwShortCutTextOfWidget(Widget widget, KtStr* text);

void KwGetShortCuts(KtDArray<KwShortCut>& list);
void KwSetShortCuts(const KtDArray<KwShortCut>& list);

void KwRefreshShortCuts();
void KwRefreshShortCutsAt(const KtDArray<int>& indices);
void KwRefreshPlainShortCuts();
void KwRemoveShortCutAccelerators();
void KwResetShortCuts();
void KwPurgeShortCuts();
KtDArray<bool> KwShortCutDisabledStates();

void KwAddShortCutAlias(const char* oldName, const char* newName);
void KwAddShortCutCallback(const char* name, const KwShortCutCallback& callback);
void KwRemoveShortCutCallback(const char* name, const KwShortCutCallback& callback);

// The disable switches (no refresh).
void KwDisableModifiedShortCuts(bool alt, bool control, bool shift);
void KwDisablePlainShortCuts(bool on);
void KwSetIntegerFieldFocus(bool on);
void KwSetFloatFieldFocus(bool on);
void KwSetTimecodeFieldFocus(bool on);

// Field types of KwWatchTextFieldFocus.
enum { KwGeneralTextField = 0, KwIntegerTextField = 1, KwFloatTextField = 2, KwTimecodeTextField = 3 };
void KwWatchTextFieldFocus(Widget textWidget, int type);

void KwSetShortCutDebug(bool on);
bool KwShortCutDebugIsOn();
// With the debug flag on, logs "short cuts: " and the text (formatted into 1024 bytes).
void KwShortCutDebug(const char* format, ...) KT_PRINTF_FORMAT(1, 2);

bool KwIsShortCutKey(KeySym keysym);
// The function name alone without key, else the name cut or padded to 52 columns followed by
// the display text.
KtStr KwShortCutListText(const KwShortCut& shortCut);

// The table itself, for the short-cut file.
KtDArray<KwWidgetShortCut>& KwShortCutTable();
// The new name of an old function name, or the null string.
KtStr KwShortCutAliasOf(const KtStr& oldName);
