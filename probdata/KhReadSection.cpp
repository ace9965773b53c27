// The section count, and the cancel poll of the long data-file reads.
#include "probdata/KhReadSection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "toolkit/KtMessageList.h"

bool KhReadCount(std::istream& is, int* count, const char* readFailure, const char* negative) {
    if (!(is >> *count)) {
        KtReportErrorStr(KtStr(readFailure));
        return false;
    }
    if (*count >= 0)
        return true;
    std::string text(negative);
    size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(*count));
    KtReportErrorStr(KtStr(text.c_str()));
    return false;
}

bool KhPollCancel(long stored, KtMessageList* list, KhCancelCadence cadence) {
    if (stored < cadence.first || (stored - cadence.first) % cadence.step != 0)
        return false;
    if (!KtCheckCanceled())
        return false;
    KtWarning(KtListOrDefault(list), "Read aborted.");
    return true;
}

// Whether a gathered number (sign, digits, point, exponent) that no double holds is too large
// rather than too small: its decimal magnitude is positive.
namespace {

bool beyondDoubles(const char* first, const char* last) {
    long long magnitude = 0;
    bool nonZero = false, fraction = false;
    const char* p = first;
    for (; p != last && *p != 'e'; ++p) {
        if (*p == '.')
            fraction = true;
        else if (*p < '0' || *p > '9')
            continue;
        else if (nonZero)
            magnitude += fraction ? 0 : 1;
        else if (*p != '0')
            nonZero = true, magnitude = fraction ? magnitude : 1;
        else if (fraction)
            --magnitude;
    }
    long long exponent = 0;
    bool negative = false;
    if (p != last)
        ++p;
    if (p != last && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    for (; p != last; ++p)
        exponent = std::min(exponent * 10 + (*p - '0'), 1000000000LL);
    return magnitude + (negative ? -exponent : exponent) > 0;
}

} // namespace

// Takes one double from the stream as `is >> value` takes it, straight from the stream's
// buffer: white space is skipped, then a sign, digits with at most one point and an exponent
// (after at least one digit) with its own sign are gathered up to the first character that
// cannot go on; what was gathered must be a whole number. A value beyond double range fails.
// The stream's state is set as the extraction sets it (end of file when the text ended).
bool KhExtractDouble(std::istream& is, double* value) {
    typedef std::char_traits<char> Traits;
    if (!is.good()) {
        is.setstate(std::ios::failbit);
        return false;
    }
    std::streambuf* buf = is.rdbuf();
    int c = buf->sgetc();
    while (c != Traits::eof() && (c == ' ' || (c >= '\t' && c <= '\r')))
        c = buf->snextc();
    if (c == Traits::eof()) {
        is.setstate(std::ios::eofbit | std::ios::failbit);
        return false;
    }
    char text[64];
    std::string longText; // a number longer than the buffer, as rare as it is
    size_t n = 0;
    auto add = [&](char ch) {
        if (n < sizeof text)
            text[n] = ch;
        else {
            if (longText.empty())
                longText.assign(text, n);
            longText += ch;
        }
        ++n;
    };
    bool mantissa = false, point = false, exponent = false;
    if (c == '+' || c == '-') {
        add(char(c));
        c = buf->snextc();
    }
    while (c != Traits::eof()) {
        if (c >= '0' && c <= '9') {
            add(char(c));
            mantissa = true;
        } else if (c == '.' && !point && !exponent) {
            add('.');
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            add('e');
            exponent = true;
            c = buf->snextc();
            if (c == '+' || c == '-')
                add(char(c));
            else
                continue;
        } else {
            break;
        }
        c = buf->snextc();
    }
    if (c == Traits::eof())
        is.setstate(std::ios::eofbit);
    const char* first = n <= sizeof text ? text : longText.data();
    const char* last = first + n;
    const char* digits = first != last && *first == '+' ? first + 1 : first;
    double v = 0;
    std::from_chars_result r = std::from_chars(digits, last, v);
    bool whole = r.ptr == last && (r.ec == std::errc() || r.ec == std::errc::result_out_of_range);
    if (whole && r.ec != std::errc()) {
        // Too large is refused; too small is the zero of its sign that a float would hold.
        whole = !beyondDoubles(first, last);
        v = *first == '-' ? -0.0 : 0.0;
    }
    if (!whole) {
        is.setstate(std::ios::failbit);
        return false;
    }
    *value = v;
    return true;
}

namespace {

// A number without exponent whose digits fit 2^53 and which has at most 22 decimals: a double
// quotient of two exact doubles, which IEEE arithmetic rounds correctly, as from_chars does.
bool exactDecimal(const char* first, const char* last, double* value) {
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool negative = *first == '-';
    if (*first == '+' || *first == '-')
        ++first;
    unsigned long long mantissa = 0;
    int decimals = -1; // digits after the point, once there is one
    bool digits = false;
    for (const char* c = first; c != last; ++c) {
        if (*c == '.') {
            decimals = 0;
            continue;
        }
        if (mantissa > (1ULL << 53) / 10)
            return false;
        mantissa = mantissa * 10 + unsigned(*c - '0');
        digits = true;
        if (decimals >= 0 && ++decimals > 22)
            return false;
    }
    if (!digits || mantissa > (1ULL << 53))
        return false;
    double v = double(mantissa) / powers[decimals < 0 ? 0 : decimals];
    *value = negative ? -v : v;
    return true;
}

} // namespace

bool KhExtractDouble(const char** p, const char* end, double* value) {
    const char* c = *p;
    while (c != end && (*c == ' ' || (*c >= '\t' && *c <= '\r')))
        ++c;
    const char* first = c;
    bool mantissa = false, point = false, exponent = false;
    if (c != end && (*c == '+' || *c == '-'))
        ++c;
    while (c != end) {
        if (*c >= '0' && *c <= '9') {
            mantissa = true;
        } else if (*c == '.' && !point && !exponent) {
            point = true;
        } else if ((*c == 'e' || *c == 'E') && !exponent && mantissa) {
            exponent = true;
            if (c + 1 != end && (c[1] == '+' || c[1] == '-'))
                ++c;
        } else {
            break;
        }
        ++c;
    }
    *p = c;
    const char* last = c;
    if (first == last)
        return false;
    if (!exponent && exactDecimal(first, last, value))
        return true;
    const char* digits = *first == '+' ? first + 1 : first;
    double v = 0;
    std::from_chars_result r = std::from_chars(digits, last, v);
    if (r.ptr != last || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        return false;
    if (r.ec != std::errc()) {
        // Too large is refused; too small is the zero of its sign that a float would hold.
        std::string text(first, last);
        std::replace(text.begin(), text.end(), 'E', 'e');
        if (beyondDoubles(text.data(), text.data() + text.size()))
            return false;
        v = *first == '-' ? -0.0 : 0.0;
    }
    *value = v;
    return true;
}
