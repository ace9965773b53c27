// Reading and writing Motif text fields (XmTextField) and text areas (XmText): the text with
// trailing blanks trimmed, setting a text only when it changes, formatted numbers, numbers
// checked against a range with the user told why a value cannot be used, selections, and
// small focus behaviours (select all on Tab, commit on focus loss, shown or not in place).
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtStr.h"
#include "toolkit/KtTextValidator.h"

// A validator for a field: its messages go to an error box on the field's parent.
class MotifValidator : public KtTextValidator {
public:
    MotifValidator(const char* displayName, Widget parent)
        : KtTextValidator(displayName), _parent(parent) {}
    void report(const KtStr& message) override;

private:
    Widget _parent;
};

// The field's text with trailing white space removed.
KtStr KwTextFieldGetString(Widget field);
// The field's text as typed, white space at either end kept: for texts searched for and put
// in as they are, where a blank is part of the text.
KtStr KwTextFieldGetStringUntrimmed(Widget field);
// Sets the text only when it differs from the one shown; then the insertion point goes behind
// the last character.
void KwTextFieldSetString(Widget field, const char* text);
// "%d" of the value through KwTextFieldSetString.
void KwTextFieldSetInt(Widget field, int value);
// The value formatted (format null: "%g"; never "-0").
void KwTextFieldSetFloat(Widget field, const char* format, float value);
// The text as an int within [minimum, maximum]; with a display name a failure is shown. The
// value is written only on success.
bool KwTextFieldGetInt(Widget field, const char* name, int* value, int minimum, int maximum);
// The text as a float within [minimum, maximum]; with a display name a failure is shown. The
// value is written only on success.
bool KwTextFieldGetFloat(Widget field, const char* name, float* value, float minimum,
                         float maximum);
// The text as a hexadecimal integer (an 0x prefix allowed) within [minimum, maximum]; INT_MIN
// and INT_MAX mean no bound. A number that does not fit an int is invalid input.
bool KwTextFieldGetHex(Widget field, const char* name, int* value, int minimum, int maximum);
// The hexadecimal reading of KwTextFieldGetHex without a field: false for empty, partial or
// too wide numbers.
bool KwParseHexInt(const char* text, int* value);

// Selection of a text field: all of it, the selected text (null without a selection), none.
void KwTextFieldSelectAll(Widget field);
KtStr KwTextFieldGetSelection(Widget field);
void KwTextFieldClearSelection(Widget field);

// The text-area twins of the field functions.
KtStr KwTextGetString(Widget text); // not trimmed
KtStr KwTextGetStringTrimmed(Widget text);
void KwTextSetString(Widget text, const char* string);
void KwTextSetInt(Widget text, int value);
void KwTextSetFloat(Widget text, const char* format, float value);
bool KwTextGetInt(Widget text, const char* name, int* value, int minimum, int maximum);
bool KwTextGetFloat(Widget text, const char* name, float* value, float minimum, float maximum);
KtStr KwTextGetSelection(Widget text);
void KwTextClearSelection(Widget text);

// Shown or not without leaving the layout: "mappedWhenManaged" and the sensitivity follow the
// flag, so a hidden widget keeps its place but is not drawn and takes no input.
void KwSetShown(Widget widget, bool shown);
// Selects the whole text when a Tab key is released in the field (it was just entered with the
// keyboard).
void KwSelectAllOnTab(Widget field);
// Leaving the text widget calls its activate callbacks with the focus-loss call data, so that
// moving the focus commits the text as Return does.
void KwActivateOnFocusLoss(Widget text);
