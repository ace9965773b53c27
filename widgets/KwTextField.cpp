#include "widgets/KwTextField.h"

#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "widgets/KwMessageBox.h"

void MotifValidator::report(const KtStr& message) {
    KwReportError(_parent, message.chars());
}

KtStr KwTextFieldGetString(Widget field) {
    char* raw = XmTextFieldGetString(field);
    KtStr text(raw ? raw : "");
    XtFree(raw);
    text.trimTrailing();
    return text;
}

void KwTextFieldSetString(Widget field, const char* text) {
    if (!text)
        text = "";
    char* shown = XmTextFieldGetString(field);
    const bool same = shown && std::strcmp(shown, text) == 0;
    XtFree(shown);
    if (same)
        return;
    XmTextFieldSetString(field, const_cast<char*>(text));
    XmTextFieldSetInsertionPosition(field, XmTextFieldGetLastPosition(field));
}

void KwTextFieldSetFloat(Widget field, const char* format, float value) {
    const KtStr text = KtFormatFloat(format, value);
    KwTextFieldSetString(field, text.chars());
}

bool KwTextFieldGetFloat(Widget field, const char* name, float* value, float minimum,
                         float maximum) {
    MotifValidator validator(name, XtParent(field));
    return validator.validateFloat(KwTextFieldGetString(field), value, minimum, maximum);
}

bool KwParseHexInt(const char* text, int* value) {
    if (!text || !*text)
        return false;
    errno = 0;
    char* end = nullptr;
    // Read at full width: a value that does not fit an int is not cut down to one that does.
    const long long wide = std::strtoll(text, &end, 16);
    if (end == text || *end || errno == ERANGE || wide < INT_MIN || wide > INT_MAX)
        return false;
    *value = int(wide);
    return true;
}

bool KwTextFieldGetHex(Widget field, const char* name, int* value, int minimum, int maximum) {
    const KtStr text = KwTextFieldGetString(field);
    MotifValidator validator(name, XtParent(field));
    auto report = [&](const KtStr& message) {
        if (name)
            validator.report(message);
    };
    if (text.length() == 0) {
        report(validator.noValueMessage());
        return false;
    }
    int parsed = 0;
    if (!KwParseHexInt(text.chars(), &parsed)) {
        report(validator.invalidInputMessage());
        return false;
    }
    if (parsed < minimum || parsed > maximum) {
        KtStr message;
        if (minimum != INT_MIN && maximum != INT_MAX)
            message.format("The valid range for %s is %x - %x.", name ? name : "",
                           unsigned(minimum), unsigned(maximum));
        else if (minimum == INT_MIN)
            message.format("The value of %s must be less than or equal to %x.", name ? name : "",
                           unsigned(maximum));
        else
            message.format("The value of %s must be greater than or equal to %x.", name ? name : "",
                           unsigned(minimum));
        report(message);
        return false;
    }
    *value = parsed;
    return true;
}
