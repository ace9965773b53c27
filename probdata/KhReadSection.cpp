// The section count, and the cancel poll of the long data-file reads.
#include "probdata/KhReadSection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "toolkit/KtMessageList.h"

bool KhCheckCount(bool read, int count, const char* readFailure, const char* negative) {
    if (!read) {
        KtReportErrorStr(KtStr(readFailure));
        return false;
    }
    if (count >= 0)
        return true;
    std::string text(negative);
    size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(count));
    KtReportErrorStr(KtStr(text.c_str()));
    return false;
}

bool KhReadCount(std::istream& is, int* count, const char* readFailure, const char* negative) {
    const bool read = bool(is >> *count);
    return KhCheckCount(read, *count, readFailure, negative);
}

bool KhPollCancel(long stored, KtMessageList* list, KhCancelCadence cadence) {
    if (stored < cadence.first || (stored - cadence.first) % cadence.step != 0)
        return false;
    if (!KtCheckCanceled())
        return false;
    KtWarning(KtListOrDefault(list), "Read aborted.");
    return true;
}

bool KhBeyondDoubles(const char* first, const char* last) {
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

namespace {

typedef std::char_traits<char> Traits;

// The characters of one number at the stream's position, as an extraction gathers them: a
// sign, then (for a real) digits with at most one point and an exponent after at least one
// digit, with its own sign. The text is kept in a small buffer, a longer one in a string.
class NumberText {
public:
    // False, with the stream's state set as the extraction sets it, when the input ended
    // before any character after the white space.
    bool gather(std::istream& is, bool real) {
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
        bool mantissa = false, point = false, exponent = false;
        if (c == '+' || c == '-') {
            add(char(c));
            c = buf->snextc();
        }
        while (c != Traits::eof()) {
            if (c >= '0' && c <= '9') {
                add(char(c));
                mantissa = true;
            } else if (real && c == '.' && !point && !exponent) {
                add('.');
                point = true;
            } else if (real && (c == 'e' || c == 'E') && !exponent && mantissa) {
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
        return true;
    }

    const char* first() const { return _n <= sizeof _text ? _text : _long.data(); }
    const char* last() const { return first() + _n; }
    // Where from_chars starts: after a leading '+', which it does not take.
    const char* digits() const { return _n > 0 && *first() == '+' ? first() + 1 : first(); }

private:
    void add(char ch) {
        if (_n < sizeof _text) {
            _text[_n] = ch;
        } else {
            if (_long.empty())
                _long.assign(_text, _n);
            _long += ch;
        }
        ++_n;
    }

    char _text[64];
    std::string _long; // a number longer than the buffer, as rare as it is
    size_t _n = 0;
};

} // namespace

// Takes one double from the stream as `is >> value` takes it, straight from the stream's
// buffer: white space is skipped, then a sign, digits with at most one point and an exponent
// (after at least one digit) with its own sign are gathered up to the first character that
// cannot go on; what was gathered must be a whole number. A value beyond double range fails.
// The stream's state is set as the extraction sets it (end of file when the text ended).
bool KhExtractDouble(std::istream& is, double* value) {
    NumberText text;
    if (!text.gather(is, true))
        return false;
    double v = 0;
    std::from_chars_result r = std::from_chars(text.digits(), text.last(), v);
    bool whole =
        r.ptr == text.last() && (r.ec == std::errc() || r.ec == std::errc::result_out_of_range);
    if (whole && r.ec != std::errc()) {
        // Too large is refused; too small is the zero of its sign that a float would hold.
        whole = !KhBeyondDoubles(text.first(), text.last());
        v = *text.first() == '-' ? -0.0 : 0.0;
    }
    if (!whole) {
        is.setstate(std::ios::failbit);
        return false;
    }
    *value = v;
    return true;
}

namespace {

// "00" to "99", two characters each.
const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the n digits of `value` (below 10^n; leading zeros included) that end at `end`; in
// 32-bit arithmetic when the value fits, which divides faster.
template <class Unsigned> inline void putDigits(char* end, Unsigned value, int n) {
    for (; n >= 2; n -= 2) {
        const unsigned pair = unsigned(value % 100);
        value /= 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * pair, 2);
    }
    if (n == 1)
        *--end = char('0' + value);
}

// The count of decimal digits of `value`, at least one.
inline int digitCount(unsigned long long value) {
    int n = 1;
    for (; value >= 10000; value /= 10000)
        n += 4;
    if (value >= 10)
        ++n;
    if (value >= 100)
        ++n;
    if (value >= 1000)
        ++n;
    return n;
}

// The whole units and the units of the last decimal below one; constant divisors, which the
// compiler turns into multiplications.
inline void splitUnits(unsigned long long units, int decimals, unsigned long long* whole,
                       unsigned long long* fraction) {
    switch (decimals) {
#define KH_SPLIT(D, SCALE)                                                                         \
    case D:                                                                                        \
        *whole = units / SCALE##ULL;                                                               \
        *fraction = units % SCALE##ULL;                                                            \
        return;
        KH_SPLIT(1, 10)
        KH_SPLIT(2, 100)
        KH_SPLIT(3, 1000)
        KH_SPLIT(4, 10000)
        KH_SPLIT(5, 100000)
        KH_SPLIT(6, 1000000)
        KH_SPLIT(7, 10000000)
        KH_SPLIT(8, 100000000)
        KH_SPLIT(9, 1000000000)
#undef KH_SPLIT
    default:
        *whole = units;
        *fraction = 0;
        return;
    }
}

} // namespace

// Values up to 2^64 are turned into an integer count of units of the last decimal with 128-bit
// arithmetic and printed from that, straight to `out` when the count is below 2^64; larger
// ones and what is not finite go through to_chars, which gives the same text more slowly.
char* KhFormatFixed(char* out, double value, int decimals, int width) {
    char text[kKhFixedTextSize];
    char* end = nullptr;
    // value = mantissa * 2^shift exactly, mantissa below 2^53, read off the bits.
    unsigned long long bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = int(bits >> 52) & 0x7ff;
    unsigned long long mantissa = bits & ((1ULL << 52) - 1);
    int shift = -1074;
    if (biased != 0) {
        mantissa |= 1ULL << 52;
        shift = biased - 1075;
    }
    if (biased != 0x7ff && shift <= 11 && decimals >= 0 && decimals <= 9) {
        static const unsigned long long kScales[] = {
            1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
        typedef unsigned __int128 Wide;
        Wide units = Wide(mantissa) * kScales[decimals]; // below 2^83
        if (shift >= 0) {
            units <<= shift; // below 2^127, as the value is below 2^64
        } else if (shift > -120) {
            const Wide rest = units & ((Wide(1) << -shift) - 1);
            const Wide half = Wide(1) << (-shift - 1);
            units >>= -shift;
            if (rest > half || (rest == half && (units & 1) != 0))
                ++units;
        } else {
            units = 0; // far below half a unit
        }
        const bool negative = std::signbit(value);
        if (units >> 64 == 0) {
            unsigned long long whole = 0, fraction = 0;
            splitUnits(static_cast<unsigned long long>(units), decimals, &whole, &fraction);
            const int wholeDigits = digitCount(whole);
            const int length = int(negative) + wholeDigits + (decimals > 0 ? decimals + 1 : 0);
            char* p = out;
            if (width > length) {
                std::memset(p, ' ', size_t(width - length));
                p += width - length;
            }
            if (negative)
                *p++ = '-';
            p += wholeDigits;
            if (whole >> 32 == 0)
                putDigits(p, unsigned(whole), wholeDigits);
            else
                putDigits(p, whole, wholeDigits);
            if (decimals > 0) {
                *p++ = '.';
                p += decimals;
                putDigits(p, unsigned(fraction), decimals); // below 10^9
            }
            return p;
        }
        // The digits, last first, in 128-bit arithmetic.
        char digits[48];
        char* d = digits + sizeof digits;
        int count = 0;
        while (units >> 64 != 0) {
            *--d = char('0' + int(units % 10));
            units /= 10;
            ++count;
        }
        unsigned long long low = static_cast<unsigned long long>(units);
        do {
            *--d = char('0' + int(low % 10));
            low /= 10;
            ++count;
        } while (low != 0 || count <= decimals);
        char* p = text;
        if (negative)
            *p++ = '-';
        const int whole = count - decimals;
        std::memcpy(p, d, size_t(whole));
        p += whole;
        if (decimals > 0) {
            *p++ = '.';
            std::memcpy(p, d + whole, size_t(decimals));
            p += decimals;
        }
        end = p;
    } else {
        end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    }
    const int length = int(end - text);
    const int pad = width > length ? width - length : 0;
    std::memset(out, ' ', size_t(pad));
    std::memcpy(out + pad, text, size_t(length));
    return out + pad + length;
}

void KhSkipSpace(std::istream& is) {
    if (!is.good()) {
        is.setstate(std::ios::failbit);
        return;
    }
    std::streambuf* buf = is.rdbuf();
    int c = buf->sgetc();
    while (c != Traits::eof() && (c == ' ' || (c >= '\t' && c <= '\r')))
        c = buf->snextc();
    if (c == Traits::eof())
        is.setstate(std::ios::eofbit);
}

void KhIgnoreLine(std::istream& is, int n) {
    if (!is.good()) {
        is.setstate(std::ios::failbit);
        return;
    }
    std::streambuf* buf = is.rdbuf();
    int c = buf->sgetc();
    for (int i = 0; i < n && c != Traits::eof() && c != '\n'; ++i)
        c = buf->snextc();
    if (c == Traits::eof())
        is.setstate(std::ios::eofbit);
    else if (c == '\n')
        buf->sbumpc();
}

bool KhExtractFloat(std::istream& is, float* value) {
    NumberText text;
    if (!text.gather(is, true))
        return false;
    float v = 0;
    std::from_chars_result r = std::from_chars(text.digits(), text.last(), v);
    bool whole =
        r.ptr == text.last() && (r.ec == std::errc() || r.ec == std::errc::result_out_of_range);
    if (whole && r.ec != std::errc()) {
        // Too large is refused; too small is the zero of its sign.
        whole = !KhBeyondDoubles(text.first(), text.last());
        v = *text.first() == '-' ? -0.0f : 0.0f;
    }
    if (!whole) {
        is.setstate(std::ios::failbit);
        return false;
    }
    *value = v;
    return true;
}

bool KhExtractInt(std::istream& is, int* value) {
    NumberText text;
    if (!text.gather(is, false))
        return false;
    int v = 0;
    std::from_chars_result r = std::from_chars(text.digits(), text.last(), v);
    if (r.ptr != text.last() || r.ec != std::errc() || text.digits() == text.last()) {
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
        if (KhBeyondDoubles(text.data(), text.data() + text.size()))
            return false;
        v = *first == '-' ? -0.0 : 0.0;
    }
    *value = v;
    return true;
}
