// Text-field number validation, float formatting and body-name checks.
#include "toolkit/KtTextValidator.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "toolkit/KtMessageList.h"

namespace {

// One "C" locale object for the process; it lives until exit.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

} // namespace

KtCNumericScope::KtCNumericScope() : _previous(locale_t(0)) {
    if (cLocale())
        _previous = uselocale(cLocale());
}

KtCNumericScope::~KtCNumericScope() {
    if (_previous)
        uselocale(_previous);
}

void KtTextValidator::_report(const KtStr& message) {
    if (name)
        report(message);
}

KtStr KtTextValidator::noValueMessage() const {
    return KtStr("No value entered for ") + (name ? name : "") + ".";
}

KtStr KtTextValidator::invalidInputMessage() const {
    return KtStr("Invalid input for ") + (name ? name : "") + ".";
}

KtStr KtTextValidator::rangeMessage(float minimum, float maximum) const {
    KtCNumericScope numbers;
    KtStr message;
    message.format("The valid range for %s is %.3f - %.3f.", name ? name : "", double(minimum),
                   double(maximum));
    return message;
}

KtStr KtTextValidator::minimumMessage(float minimum) const {
    KtCNumericScope numbers;
    KtStr message;
    message.format("The value of %s must be greater than or equal to %.3f.", name ? name : "",
                   double(minimum));
    return message;
}

KtStr KtTextValidator::maximumMessage(float maximum) const {
    KtCNumericScope numbers;
    KtStr message;
    message.format("The value of %s must be less than or equal to %.3f.", name ? name : "",
                   double(maximum));
    return message;
}

bool KtTextValidator::validateFloat(const KtStr& text, float* value, float minimum, float maximum) {
    if (text.length() == 0) {
        if (name)
            _report(noValueMessage());
        return false;
    }
    double number;
    bool readable;
    {
        KtCNumericScope numbers;
        readable = text.toDouble(&number, false);
    }
    if (!readable) {
        if (name)
            _report(invalidInputMessage());
        return false;
    }
    // A finite double beyond the float range becomes an infinite float (and so out of
    // range) without an undefined conversion.
    float narrowed =
        std::fabs(number) > double(FLT_MAX) ? (number > 0 ? INFINITY : -INFINITY) : float(number);
    if (narrowed < minimum || narrowed > maximum) {
        if (name) {
            // With neither bound real only a number beyond the float range gets here; it is
            // told the bound on the side it passed.
            const bool belowMinimum =
                minimum != -FLT_MAX || (maximum == FLT_MAX && narrowed < minimum);
            if (minimum == -FLT_MAX || maximum == FLT_MAX)
                _report(belowMinimum ? minimumMessage(minimum) : maximumMessage(maximum));
            else
                _report(rangeMessage(minimum, maximum));
        }
        return false;
    }
    *value = narrowed;
    return true;
}

bool KtTextValidator::validateInt(const KtStr& text, int* value, int minimum, int maximum) {
    if (text.length() == 0) {
        if (name)
            _report(noValueMessage());
        return false;
    }
    // Read as a long so that a number beyond the int range is out of range rather than
    // wrapped into it.
    long number;
    if (!text.toLong(&number)) {
        if (name)
            _report(invalidInputMessage());
        return false;
    }
    if (number < minimum || number > maximum) {
        if (name) {
            KtStr message;
            if (minimum == INT_MIN || maximum == INT_MAX) {
                // With neither bound given only a number beyond the int range gets here; it
                // is told the bound on the side it passed.
                if (minimum != INT_MIN || (maximum == INT_MAX && number < minimum))
                    message.format("The value of %s must be greater than or equal to %d.", name,
                                   minimum);
                else
                    message.format("The value of %s must be less than or equal to %d.", name,
                                   maximum);
            } else {
                message.format("The valid range for %s is %d - %d.", name, minimum, maximum);
            }
            _report(message);
        }
        return false;
    }
    *value = int(number);
    return true;
}

KtStr KtFormatFloat(const char* format, float value) {
    const char* fmt = format ? format : "%g";
    KtCNumericScope numbers;
    KtStr text;
    text.format(fmt, double(value));
    double back;
    if (text.toDouble(&back, false)) {
        // Formatting again from the number read back gives the same text, except that a
        // text reading as zero ("-0", "-0.00") is formatted from positive zero.
        text.format(fmt, back == 0 ? 0.0 : back);
    }
    return text;
}

bool KtFloatDiffersAtFormat(const char* format, float value, float reference) {
    float shown = NAN;
    TextValidator silent;
    silent.validateFloat(KtFormatFloat(format, reference), &shown, -FLT_MAX, FLT_MAX);
    return value != shown;
}

bool KtTextDiffersFromFloat(const KtStr& text, const char* format, float value) {
    float number = 0;
    TextValidator silent;
    silent.validateFloat(text, &number, -FLT_MAX, FLT_MAX);
    return KtFloatDiffersAtFormat(format, number, value);
}

bool KtStr::isVisibleName() const {
    const char* s = chars();
    for (int i = 0; i < length(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Letters, digits and punctuation: the visible ASCII characters, whatever the
        // locale says about other bytes.
        bool visible = c > ' ' && c < 0x7f;
        if (!visible)
            return false;
    }
    return true;
}

bool KtValidateBodyName(const KtStr& name, KtMessageList* list) {
    if (name.isVisibleName())
        return true;
    KtListOrDefault(list)->error("Body name \"%s\" has invalid characters.", name.chars());
    return false;
}

bool KtValidateBodyNameSuffix(const KtStr& suffix, KtMessageList* list) {
    if (suffix.isVisibleName())
        return true;
    KtStr message = KtStr("Body name suffix \"") + suffix + "\" has invalid characters.";
    KtListOrDefault(list)->addError(message);
    return false;
}
