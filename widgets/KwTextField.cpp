/*
 * Reads and writes Motif's two text widgets through one set of helpers. A table of function
 * pointers selects the XmTextField or the XmText calls, and the string and number functions hand
 * the matching table on. Reading turns the widget's string into a KtStr and frees the Motif
 * buffer; the number readers then pass that text to a MotifValidator placed on the widget's
 * parent. Writing compares first and leaves an unchanged widget alone. Hexadecimal input has its
 * own parser and range check, and two hooks add selection on Tab and activation on focus loss.
 */
#include "widgets/KwTextField.h"

#include <X11/keysym.h>
#include <Xm/Text.h>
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

namespace {

// The calls of one kind of text widget, so that fields and areas share their logic.
struct TextCalls {
    // Returns a buffer that the caller has to release with XtFree, as the selection call below
    // does.
    char* (*get)(Widget);
    void (*set)(Widget, char*);
    XmTextPosition (*last)(Widget);
    void (*setInsertion)(Widget, XmTextPosition);
    char* (*selection)(Widget);
    void (*clearSelection)(Widget, Time);
};

// The entries must follow the order of the struct's fields. The get and selection calls have the
// same type, so swapping them would still compile and make a read return the selection.
const TextCalls fieldCalls = {XmTextFieldGetString,       XmTextFieldSetString,
                              XmTextFieldGetLastPosition, XmTextFieldSetInsertionPosition,
                              XmTextFieldGetSelection,    XmTextFieldClearSelection};
const TextCalls areaCalls = {XmTextGetString,       XmTextSetString,
                             XmTextGetLastPosition, XmTextSetInsertionPosition,
                             XmTextGetSelection,    XmTextClearSelection};

// The buffer is released after the KtStr has been built from it; a null buffer becomes empty text,
// and XtFree accepts null.
KtStr getText(const TextCalls& calls, Widget widget, bool trimmed) {
    char* raw = calls.get(widget);
    KtStr text(raw ? raw : "");
    XtFree(raw);
    if (trimmed)
        text.trimTrailing();
    return text;
}

// Setting a Motif text runs its value-changed callbacks and moves the cursor, so an equal text
// returns early. The comparison uses the untrimmed content: with "12 " shown, setting "12" still
// replaces it. A null text counts as empty.
void setText(const TextCalls& calls, Widget widget, const char* text) {
    if (!text)
        text = "";
    char* shown = calls.get(widget);
    const bool same = shown && std::strcmp(shown, text) == 0;
    XtFree(shown);
    if (same)
        return;
    calls.set(widget, const_cast<char*>(text));
    // The last position is read after the set, so it is the end of the new text and not of the old
    // one.
    calls.setInsertion(widget, calls.last(widget));
}

// Without a selection Motif returns null, and the KtStr then stays default constructed instead of
// being set to "".
KtStr selectedText(const TextCalls& calls, Widget widget) {
    char* raw = calls.selection(widget);
    KtStr text;
    if (raw)
        text = raw;
    XtFree(raw);
    return text;
}

KtStr intText(int value) {
    KtStr text;
    text.format("%d", value);
    return text;
}

// The text comes in separately from the widget, so the caller decides on trimming and which kind
// of widget is read; the widget serves here to find the parent for the error box.
bool readInt(const KtStr& text, Widget widget, const char* name, int* value, int minimum,
             int maximum) {
    MotifValidator validator(name, XtParent(widget));
    return validator.validateInt(text, value, minimum, maximum);
}

bool readFloat(const KtStr& text, Widget widget, const char* name, float* value, float minimum,
               float maximum) {
    MotifValidator validator(name, XtParent(widget));
    return validator.validateFloat(text, value, minimum, maximum);
}

// The X server orders selection changes by time stamp, so callers that have no event at hand use
// the time of the last event Xt processed.
Time lastTime(Widget widget) {
    return XtLastTimestampProcessed(XtDisplay(widget));
}

} // namespace

KtStr KwTextFieldGetString(Widget field) {
    return getText(fieldCalls, field, true);
}

KtStr KwTextFieldGetStringUntrimmed(Widget field) {
    return getText(fieldCalls, field, false);
}

void KwTextFieldSetString(Widget field, const char* text) {
    setText(fieldCalls, field, text);
}

void KwTextFieldSetInt(Widget field, int value) {
    // The temporary KtStr lives until the whole call is over, so the pointer from chars() holds
    // while the widget is set.
    KwTextFieldSetString(field, intText(value).chars());
}

void KwTextFieldSetFloat(Widget field, const char* format, float value) {
    const KtStr text = KtFormatFloat(format, value);
    KwTextFieldSetString(field, text.chars());
}

bool KwTextFieldGetInt(Widget field, const char* name, int* value, int minimum, int maximum) {
    return readInt(KwTextFieldGetString(field), field, name, value, minimum, maximum);
}

bool KwTextFieldGetFloat(Widget field, const char* name, float* value, float minimum,
                         float maximum) {
    return readFloat(KwTextFieldGetString(field), field, name, value, minimum, maximum);
}

void KwTextFieldSelectAll(Widget field) {
    XmTextFieldSetSelection(field, 0, XmTextFieldGetLastPosition(field), lastTime(field));
}

KtStr KwTextFieldGetSelection(Widget field) {
    return selectedText(fieldCalls, field);
}

void KwTextFieldClearSelection(Widget field) {
    fieldCalls.clearSelection(field, lastTime(field));
}

KtStr KwTextGetString(Widget text) {
    return getText(areaCalls, text, false);
}

KtStr KwTextGetStringTrimmed(Widget text) {
    return getText(areaCalls, text, true);
}

void KwTextSetString(Widget text, const char* string) {
    setText(areaCalls, text, string);
}

void KwTextSetInt(Widget text, int value) {
    KwTextSetString(text, intText(value).chars());
}

void KwTextSetFloat(Widget text, const char* format, float value) {
    KwTextSetString(text, KtFormatFloat(format, value).chars());
}

bool KwTextGetInt(Widget text, const char* name, int* value, int minimum, int maximum) {
    // KwTextGetString keeps trailing white space, so the trimmed variant is read here: a newline
    // typed after the number does not reach the validator.
    return readInt(KwTextGetStringTrimmed(text), text, name, value, minimum, maximum);
}

bool KwTextGetFloat(Widget text, const char* name, float* value, float minimum, float maximum) {
    return readFloat(KwTextGetStringTrimmed(text), text, name, value, minimum, maximum);
}

KtStr KwTextGetSelection(Widget text) {
    return selectedText(areaCalls, text);
}

void KwTextClearSelection(Widget text) {
    areaCalls.clearSelection(text, lastTime(text));
}

void KwSetShown(Widget widget, bool shown) {
    XtVaSetValues(widget, XmNmappedWhenManaged, Boolean(shown), nullptr);
    XtSetSensitive(widget, shown);
}

namespace {

// The selection is claimed with the time of the key event itself, which is more exact than the
// last processed time used elsewhere.
void selectAllOnTabRelease(Widget field, XtPointer, XEvent* event, Boolean*) {
    if (event->type != KeyRelease)
        return;
    // Index 0 gives Tab for Shift+Tab too.
    if (XLookupKeysym(&event->xkey, 0) == XK_Tab)
        XmTextFieldSetSelection(field, 0, XmTextFieldGetLastPosition(field), event->xkey.time);
}

// An activate callback that looks at the reason sees XmCR_LOSING_FOCUS here, not XmCR_ACTIVATE.
void activateOnFocusLoss(Widget text, XtPointer, XtPointer callData) {
    XtCallCallbacks(text, XmNactivateCallback, callData);
}

} // namespace

void KwSelectAllOnTab(Widget field) {
    XtAddEventHandler(field, KeyReleaseMask, False, selectAllOnTabRelease, nullptr);
}

void KwActivateOnFocusLoss(Widget text) {
    XtAddCallback(text, XmNlosingFocusCallback, activateOnFocusLoss, nullptr);
}

// Leading white space, a sign and an 0x prefix are accepted by strtoll: "-1F" gives -31. "12G"
// stops at the G and fails, and so does a trailing blank, which is why field text is trimmed
// first. "FFFFFFFF" is 4294967295, above INT_MAX, and fails too.
bool KwParseHexInt(const char* text, int* value) {
    if (!text || !*text)
        return false;
    // A successful strtoll leaves errno as it was, so an old ERANGE would otherwise reject a good
    // number.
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
    // Without a name the checks still run and the result is the same, but no error box appears.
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
        // An int cannot fall outside INT_MIN to INT_MAX, so at least one bound is real here and
        // the three cases suffice. With bounds 0 and 255, the input "100" is 256 and the message
        // gives the range 0 - ff.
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
