// Conversion and range checking of numbers typed into text fields, with the messages the
// user sees; the float formatter for text fields; the body-name checks.
#pragma once

#include <locale.h>

#include "toolkit/KtStr.h"

class KtMessageList;

// While it lives, the calling thread writes and reads numbers in the "C" convention (a point
// before the decimals), whatever LC_NUMERIC the process has: Xt's language procedure may set
// a decimal-comma locale from LANG, and fields must still show and accept "1.5".
class KtCNumericScope {
public:
    KtCNumericScope();
    ~KtCNumericScope();
    KtCNumericScope(const KtCNumericScope&) = delete;
    KtCNumericScope& operator=(const KtCNumericScope&) = delete;

private:
    locale_t _previous;
};

// Converts a field's text and tests it against its range. A failure builds the message
// for the field and hands it to report; without a field name nothing is reported.
// A bound of the largest finite float (int) means no maximum, the lowest finite float
// (smallest int) no minimum.
class KtTextValidator {
public:
    explicit KtTextValidator(const char* fieldName) : name(fieldName) {}

    // Shows a message to the user.
    virtual void report(const KtStr& message) = 0;

    // True, and the value stored, when the whole text is a finite number that as a float
    // lies within minimum and maximum inclusive; otherwise false and the output untouched.
    bool validateFloat(const KtStr& text, float* value, float minimum, float maximum);
    bool validateInt(const KtStr& text, int* value, int minimum, int maximum);

    KtStr noValueMessage() const;
    KtStr invalidInputMessage() const;
    KtStr rangeMessage(float minimum, float maximum) const;
    KtStr minimumMessage(float minimum) const;
    KtStr maximumMessage(float maximum) const;

    // The field's name as messages show it (not owned); null for silent conversions.
    const char* name;

protected:
    ~KtTextValidator() = default;

private:
    void _report(const KtStr& message);
};

// A validator whose report does nothing, for silent conversions.
class TextValidator : public KtTextValidator {
public:
    explicit TextValidator(const char* fieldName = nullptr) : KtTextValidator(fieldName) {}
    void report(const KtStr&) override {}
};

// Formats a float for a text field (format null means "%g"); never shows a negative zero.
KtStr KtFormatFloat(const char* format, float value);
// Whether the value differs from the reference as the format displays it.
bool KtFloatDiffersAtFormat(const char* format, float value, float reference);
// Whether the number in a field's text (0 when it holds none) differs from the value as
// the format displays it.
bool KtTextDiffersFromFloat(const KtStr& text, const char* format, float value);

// Body names may hold only letters, digits and punctuation; failures are pushed onto the
// list (the default list when it is null).
bool KtValidateBodyName(const KtStr& name, KtMessageList* list);
bool KtValidateBodyNameSuffix(const KtStr& suffix, KtMessageList* list);
