// The section count, the number readers on streams and in memory, and the fixed-number text.
#include "probdata/KhReadSection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <streambuf>
#include <string>
#include <type_traits>

#include "probdata/KhExactDecimal.h"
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

inline bool isWhite(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The first character in [p, end) that is no white space, or end; sixteen at a time where the
// processor has the instructions for it.
const char* firstNonWhite(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i controls = _mm_set1_epi8('\r' - '\t');
    while (end - p >= 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A blank, or one of '\t' to '\r': its distance from '\t', taken unsigned, is at
        // most that of '\r'.
        const __m128i distance = _mm_sub_epi8(chars, tab);
        const __m128i white =
            _mm_or_si128(_mm_cmpeq_epi8(chars, blank),
                         _mm_cmpeq_epi8(_mm_min_epu8(distance, controls), distance));
        const unsigned other = ~unsigned(_mm_movemask_epi8(white)) & 0xffffu;
        if (other != 0)
            return p + __builtin_ctz(other);
        p += 16;
    }
#endif
    while (p != end && isWhite(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// The end of the number that starts at `p`, as an extraction gathers it (a sign, then digits,
// for a real with at most one point and an exponent after at least one digit, with its own
// sign), when a character that cannot go on follows it before `end`; null when the number
// may go on beyond `end`, which only the buffer can tell.
const char* numberEnd(const char* p, const char* end, bool real, bool* exponent) {
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    const char* const digits = p;
    while (p != end && unsigned(*p - '0') < 10)
        ++p;
    if (!real)
        return p != end ? p : nullptr;
    bool mantissa = p != digits;
    if (p != end && *p == '.') {
        ++p;
        const char* const fraction = p;
        while (p != end && unsigned(*p - '0') < 10)
            ++p;
        mantissa = mantissa || p != fraction;
    }
    if (p != end && (*p == 'e' || *p == 'E') && mantissa) {
        *exponent = true;
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        while (p != end && unsigned(*p - '0') < 10)
            ++p;
    }
    return p != end ? p : nullptr;
}

#if defined(__SSE2__)
// The count of decimal digits at the front of the sixteen characters at `p`.
inline int leadingDigits(const char* p) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i distance = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(distance, _mm_set1_epi8(9)), distance);
    return __builtin_ctz(~unsigned(_mm_movemask_epi8(digit)) | 0x10000u);
}

// The value of the n decimal digits at `p` (at most eight; eight characters are read): the
// characters after them are shifted out, and pairs, fours and eights of digits are joined
// by multiplications.
inline unsigned long long digitsValue(const char* p, int n) {
    if (n == 0)
        return 0;
    unsigned long long eight;
    std::memcpy(&eight, p, 8);
    // The first character is the lowest byte; a borrow from a byte after the digits only
    // reaches bytes that are shifted out.
    eight -= 0x3030303030303030ULL;
    eight <<= 8 * (8 - n);
    eight = eight * 10 + (eight >> 8);
    eight = (((eight & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
             (((eight >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
            32;
    return eight;
}
#endif

const unsigned long long kPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};

// A number without exponent whose digits and power of ten are exact in T (for a double digits up
// to 2^53 and at most 22 decimals, for a float up to 2^24 and at most 10): the quotient of the
// two, which IEEE arithmetic rounds correctly, as from_chars does.
template <class T> bool exactDecimal(const char* first, const char* last, T* value) {
    typedef KhExactDecimals<T> Exact;
    const bool negative = *first == '-';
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
        if (mantissa > Exact::kMaxDigits / 10)
            return false;
        mantissa = mantissa * 10 + unsigned(*c - '0');
        digits = true;
        if (decimals >= 0 && ++decimals > Exact::kMaxDecimals)
            return false;
    }
    return digits && KhExactDecimal(mantissa, decimals < 0 ? 0 : decimals, negative, value);
}

// Converts the text of a real number as the stream's conversion does, with from_chars: the
// whole text must be a number, a value too large fails, one too small is the zero of its sign.
template <class T> bool convertReal(const char* first, const char* last, bool exponent, T* value) {
    if (first == last)
        return false;
    if (!exponent && exactDecimal(first, last, value))
        return true;
    const char* digits = *first == '+' ? first + 1 : first;
    T v = 0;
    std::from_chars_result r = std::from_chars(digits, last, v);
    if (r.ptr != last || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        return false;
    if (r.ec != std::errc()) {
        std::string text(first, last);
        std::replace(text.begin(), text.end(), 'E', 'e');
        if (KhBeyondDoubles(text.data(), text.data() + text.size()))
            return false;
        v = *first == '-' ? -T(0) : T(0);
    }
    *value = v;
    return true;
}

// Converts the text of an int as the stream's conversion does: a sign and at least one digit,
// within the range of an int.
bool convertInt(const char* first, const char* last, int* value) {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (p != last && (*p == '+' || *p == '-'))
        ++p;
    if (p == last)
        return false;
    if (last - p <= 9) {
        // No int of nine digits overflows.
        int v = 0;
        for (; p != last; ++p)
            v = v * 10 + (*p - '0');
        *value = negative ? -v : v;
        return true;
    }
    int v = 0;
    std::from_chars_result r = std::from_chars(*first == '+' ? first + 1 : first, last, v);
    if (r.ptr != last || r.ec != std::errc())
        return false;
    *value = v;
    return true;
}

} // namespace

bool KhConvertReal(const char* first, const char* last, bool exponent, double* value) {
    return convertReal(first, last, exponent, value);
}

bool KhConvertReal(const char* first, const char* last, bool exponent, float* value) {
    return convertReal(first, last, exponent, value);
}

// Takes one double from the stream as `is >> value` takes it, straight from the stream's
// buffer: white space is skipped, then a sign, digits with at most one point and an exponent
// (after at least one digit) with its own sign are gathered up to the first character that
// cannot go on; what was gathered must be a whole number. A value beyond double range fails.
// The stream's state is set as the extraction sets it (end of file when the text ended).
bool KhExtractDouble(std::istream& is, double* value) {
    return KhStreamNumbers(is).extract(value);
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

bool KhFixedWritesAsZero(double value, int decimals) {
    char text[kKhFixedTextSize];
    const char* end = KhFormatFixed(text, value, decimals);
    for (const char* c = text; c != end; ++c)
        if (*c >= '1' && *c <= '9')
            return false;
    return true;
}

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
    KhStreamNumbers(is).skipSpace();
}

void KhIgnoreLine(std::istream& is, int n) {
    KhStreamNumbers(is).ignoreLine(n);
}

bool KhExtractFloat(std::istream& is, float* value) {
    return KhStreamNumbers(is).extract(value);
}

bool KhExtractInt(std::istream& is, int* value) {
    return KhStreamNumbers(is).extract(value);
}

int KhStreamNumbers::_skipSomeWhite() {
    for (;;) {
        const char* p = firstNonWhite(_cur, _end);
        _cur = p;
        if (p != _end)
            return Traits::to_int_type(*p);
        if (_fill() == Traits::eof())
            return Traits::eof();
    }
}

// White space is skipped, then a sign, digits and (for a real) at most one point and an
// exponent after at least one digit, with its own sign, are taken up to the first character
// that cannot go on, as an extraction gathers them, and converted as the stream converts them;
// the value is stored only when the text converts. Fail when no number can start or its text
// does not convert, end of file when the input ended.
template <class T> bool KhStreamNumbers::_extract(T* value) {
    constexpr bool real = !std::is_same<T, int>::value;
    if (_state != std::ios::goodbit) {
        _state |= std::ios::failbit;
        return false;
    }
    if (_skipWhite() == Traits::eof()) {
        _state |= std::ios::eofbit | std::ios::failbit;
        return false;
    }
    // Most numbers are a few digits, maybe with a point, that end among the characters the
    // buffer holds: their value is taken as they are scanned, exactly when it can be. At most
    // 19 digits are scanned, which a 64-bit mantissa holds.
    const char* p = _cur;
    const char* const end = _end;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    unsigned long long mantissa = 0;
    int count = 0, decimals = 0;
#if defined(__SSE2__)
    // With room for two runs of sixteen, each run of at most eight digits is counted and
    // converted at once.
    if (end - p >= 34) {
        const int whole = leadingDigits(p);
        if (whole > 8)
            return _extractInGeneral(value);
        mantissa = digitsValue(p, whole);
        p += whole;
        count = whole;
        if (real && *p == '.') {
            ++p;
            decimals = leadingDigits(p);
            if (decimals > 8)
                return _extractInGeneral(value);
            mantissa = mantissa * kPowersOfTen[decimals] + digitsValue(p, decimals);
            p += decimals;
            count += decimals;
        }
    } else
#endif
    {
        const char* const digits = p;
        const char* bound = end - p > 19 ? p + 19 : end;
        for (; p != bound && unsigned(*p - '0') < 10; ++p)
            mantissa = mantissa * 10 + unsigned(*p - '0');
        count = int(p - digits);
        if (real && p != end && *p == '.') {
            const char* const fraction = ++p;
            bound = end - p > 19 - count ? p + (19 - count) : end;
            for (; p != bound && unsigned(*p - '0') < 10; ++p)
                mantissa = mantissa * 10 + unsigned(*p - '0');
            decimals = int(p - fraction);
            count += decimals;
        }
    }
    if (p == end || count == 0 || unsigned(*p - '0') < 10 ||
        (real && (*p == '.' || *p == 'e' || *p == 'E')))
        return _extractInGeneral(value);
    if constexpr (std::is_same<T, int>::value) {
        if (count > 9) // no int of nine digits overflows
            return _extractInGeneral(value);
        *value = negative ? -int(mantissa) : int(mantissa);
    } else if (!KhExactDecimal(mantissa, decimals, negative, value)) {
        return _extractInGeneral(value);
    }
    _cur = p;
    return true;
}

// From the first character of the number on.
template <class T> [[gnu::noinline]] bool KhStreamNumbers::_extractInGeneral(T* value) {
    constexpr bool real = !std::is_same<T, int>::value;
    const char* const first = _cur;
    const char* const end = _end;
    auto convert = [value](const char* from, const char* to, bool exponent) {
        if constexpr (std::is_same<T, int>::value)
            return convertInt(from, to, value);
        else
            return convertReal(from, to, exponent, value);
    };
    // Other numbers that end among those characters are converted where they stand.
    bool exponent = false;
    if (const char* last = numberEnd(first, end, real, &exponent)) {
        _cur = last;
        if (convert(first, last, exponent))
            return true;
        _state |= std::ios::failbit;
        return false;
    }
    // The rest are gathered a character at a time.
    KhNumberText text;
    exponent = _gatherNumber(text, real);
    if (convert(text.first(), text.last(), exponent))
        return true;
    _state |= std::ios::failbit;
    return false;
}

void KhStreamNumbers::ignoreLine(int n) {
    if (_state != std::ios::goodbit) {
        _state |= std::ios::failbit;
        return;
    }
    int c = _peek();
    for (int i = 0; i < n && c != Traits::eof() && c != '\n';) {
        // The characters held are searched at once, as far as the count goes.
        const char* p = _cur;
        const size_t room = std::min(size_t(_end - p), size_t(n - i));
        const char* feed =
            room > 1 ? static_cast<const char*>(std::memchr(p, '\n', room)) : nullptr;
        if (feed) {
            _cur = feed;
            i += int(feed - p);
            c = '\n';
        } else if (room > 1) {
            _cur = p + room - 1;
            i += int(room) - 1;
            c = _next();
            ++i;
        } else {
            c = _next();
            ++i;
        }
    }
    if (c == Traits::eof())
        _state |= std::ios::eofbit;
    else if (c == '\n')
        ++_cur; // taken, nothing more asked for
}

bool KhStreamNumbers::extract(int* value) {
    return _extract(value);
}

bool KhStreamNumbers::extract(float* value) {
    return _extract(value);
}

bool KhStreamNumbers::extract(double* value) {
    return _extract(value);
}

bool KhShortDecimal(const char* first, const char* last, double* value) {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (p != last && (*p == '-' || *p == '+'))
        ++p;
    const char* const digits = p;
    unsigned long long mantissa = 0;
    for (; p != last && unsigned(*p - '0') < 10 && p - digits < 19; ++p)
        mantissa = mantissa * 10 + unsigned(*p - '0');
    int count = int(p - digits), decimals = 0;
    if (p != last && *p == '.') {
        const char* const fraction = ++p;
        for (; p != last && unsigned(*p - '0') < 10 && count + (p - fraction) < 19; ++p)
            mantissa = mantissa * 10 + unsigned(*p - '0');
        decimals = int(p - fraction);
        count += decimals;
    }
    return p == last && count != 0 && KhExactDecimal(mantissa, decimals, negative, value);
}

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
    return KhConvertReal(first, c, exponent, value);
}
