// Reading and writing Motif text fields: the text with trailing blanks trimmed, setting a text
// only when it changes, formatted floats, and floats and hexadecimal integers checked against a
// range with the user told why a value cannot be used.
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
// Sets the text only when it differs from the one shown; then the insertion point goes behind
// the last character.
void KwTextFieldSetString(Widget field, const char* text);
// The value formatted (format null: "%g"; never "-0").
void KwTextFieldSetFloat(Widget field, const char* format, float value);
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
