// A character cursor over an input stream's buffer for the fixed-column readers. It takes
// characters, lines and numbers exactly as the stream's own get, peek, ignore, getline and
// operator>> take them (the same characters consumed, the same values stored, the same
// eof/fail bits), but straight from the characters the stream buffer holds, without a sentry
// or a locale look-up per call; numbers are converted with from_chars, short decimals exactly
// from their digits, eight characters at a time, to the same value. The buffer is asked for
// more only when the characters it holds are used up, as the stream would ask, so a buffer
// that stops at a fault (a zero byte in a text file) reports it at the same moment. The
// stream's state is taken when the cursor is made, and the state and the position are handed
// back by release() or the destructor; the stream itself must not be used in between.
//
// The classic "C" locale's white space and number syntax are assumed, as every data file
// stream of the program has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <streambuf>
#include <string>
#include <type_traits>

#include "probdata/KhExactDecimal.h"
#include "probdata/KhHeldBuffer.h"

class KhStreamCursor : public KhHeldBuffer {
public:
    static constexpr long kNoLimit = std::numeric_limits<long>::max();

    explicit KhStreamCursor(std::istream& is);

    bool good() const { return _state == std::ios::goodbit; }
    bool eof() const { return (_state & std::ios::eofbit) != 0; }
    bool fail() const { return (_state & (std::ios::failbit | std::ios::badbit)) != 0; }
    explicit operator bool() const { return !fail(); }
    bool operator!() const { return fail(); }

    // The characters held from the position on, for a reader that takes a layout of its own at
    // once: none unless the cursor is good. advance(n) takes n of them. Numbers skip the white
    // space before them only when skipsWhite().
    const char* held(size_t* count) const {
        *count = good() ? size_t(_end - _cur) : 0;
        return _cur;
    }
    void advance(size_t n) { _cur += n; }
    bool skipsWhite() const { return _skipWhite; }

    // As istream::peek and istream::get.
    int peek() {
        if (!good()) {
            _state |= std::ios::failbit;
            return Traits::eof();
        }
        int c = _peek();
        if (c == Traits::eof())
            _state |= std::ios::eofbit;
        return c;
    }
    int get() {
        if (!good()) {
            _state |= std::ios::failbit;
            return Traits::eof();
        }
        int c = _peek();
        if (c == Traits::eof())
            _state |= std::ios::eofbit | std::ios::failbit;
        else
            ++_cur;
        return c;
    }

    // As istream::ignore(n) and istream::ignore(n, delim); kNoLimit stands for the stream's
    // "no limit".
    void ignore(long n) {
        // Most often the characters skipped are held.
        if (_state == std::ios::goodbit && n >= 0 && n <= _end - _cur) {
            _cur += n;
            return;
        }
        _ignore(n);
    }
    void ignore(long n, char delim) {
        // Most often the delimiter comes next, as a line feed after the last number of a line.
        if (_state == std::ios::goodbit && n > 0 && _cur != _end && *_cur == delim) {
            ++_cur;
            return;
        }
        _ignoreDelim(n, delim);
    }
    // The rest of the line, its line feed included.
    void skipLine() { ignore(kNoLimit, '\n'); }

    // As up to `max` pairs of peek and get: takes at most max characters into s, a line feed
    // among them ending the field (taken, not stored), the end of the input setting eofbit.
    // The count of characters stored (no zero byte is added). A short field whose characters
    // are all held is taken at once; it may then overwrite all max characters of s, past the
    // ones it stores.
    long getField(char* s, long max) {
        if (_state == std::ios::goodbit && max >= 8 && max <= kShortField && _end - _cur >= max) {
            const long at = _lineFeedAmong(_cur, max);
            std::memcpy(s, _cur, size_t(max));
            _cur += at < max ? at + 1 : max;
            return at;
        }
        return _getField(s, max);
    }

    // As pairs of peek and get that stop at the first `a` or `b`, which is left unread: the
    // characters taken are appended to `out`, the end of the input setting eofbit.
    void takeUntil(std::string& out, char a, char b);

    // As istream::getline(s, n): at most n - 1 characters and a terminating zero byte.
    void getline(char* s, long n);

    // As operator>> of the stream.
    KhStreamCursor& operator>>(int& value) {
        if (!_takeShortInt(&value))
            _extractInt(&value);
        return *this;
    }
    KhStreamCursor& operator>>(long& value);
    KhStreamCursor& operator>>(float& value) {
        if (!_takeShortReal(&value))
            _extractFloat(&value);
        return *this;
    }
    KhStreamCursor& operator>>(double& value) {
        if (!_takeShortReal(&value))
            _extractDouble(&value);
        return *this;
    }

private:
    bool _skipWhite;

    void _ignore(long n);
    void _ignoreDelim(long n, char delim);
    long _getField(char* s, long max);

    // The longest field getField takes at once.
    static constexpr long kShortField = 32;

    // Eight characters as one number, the first in the lowest byte.
    static uint64_t _loadEight(const char* p) {
        uint64_t chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        return chunk;
    }

    // The count of bytes at the start of a chunk that are zero (8 when all are). The top bit of
    // each byte that is not zero is found without carries between bytes.
    static int _leadingZeroBytes(uint64_t chunk) {
        const uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        const uint64_t flags = (((chunk & kLow7) + kLow7) | chunk) & ~kLow7;
        return flags ? __builtin_ctzll(flags) >> 3 : 8;
    }

    // The place of the first line feed among the n (8 to kShortField) characters at p, or n:
    // eight at a time, the last eight ending at the n-th. The lowest byte flagged as zero is
    // exact (a borrow only runs upward from a zero byte).
    static long _lineFeedAmong(const char* p, long n) {
        for (long i = 0; i < n; i += 8) {
            const long at = i + 8 <= n ? i : n - 8;
            const uint64_t chunk = _loadEight(p + at) ^ 0x0A0A0A0A0A0A0A0AULL;
            const uint64_t zeros = (chunk - 0x0101010101010101ULL) & ~chunk & 0x8080808080808080ULL;
            if (zeros)
                return at + (__builtin_ctzll(zeros) >> 3);
        }
        return n;
    }

    // The count of blanks at the start of a chunk.
    static int _leadingBlanks(uint64_t chunk) {
        return _leadingZeroBytes(chunk ^ 0x2020202020202020ULL);
    }

    // Past up to 8 blanks and, when a line feed follows them, past it and up to 8 blanks after
    // it: the white space before a number at the start of a line. Reads at most 17 characters.
    static const char* _skipShortWhite(const char* p) {
        p += _leadingBlanks(_loadEight(p));
        if (*p == '\n') {
            ++p;
            p += _leadingBlanks(_loadEight(p));
        }
        return p;
    }

    // A chunk less '0' in every byte: the digits at its start become their values.
    static uint64_t _digitValues(uint64_t chunk) { return chunk - 0x3030303030303030ULL; }

    // The count of digits at the start of a chunk from their values (8 when all are). A digit
    // byte holds 0 to 9, which stays below 0x80 with 0x76 added; every other byte has its top bit
    // set either way. A borrow or a carry between bytes only starts at a byte that is no digit and
    // reaches the bytes after it.
    static int _leadingDigits(uint64_t values) {
        const uint64_t flags = (values | (values + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
        return flags ? __builtin_ctzll(flags) >> 3 : 8;
    }

    // The number the first n (1 to 8) digit values of a chunk spell: they are moved to the top
    // bytes, so that the bytes below them read as leading zeros, and combined in pairs, fours and
    // eights.
    static uint32_t _digitsValue(uint64_t values, int n) {
        uint64_t v = values << (64 - 8 * n);
        v = (v * 2561) >> 8;
        v = ((v & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
        return uint32_t(((v & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32);
    }

    // The sentry of operator>>: false, with the state set, when no number can start.
    bool _startNumber();
    bool _extractLong(long* value);
    // The common int at once, inlined where the readers call it: up to 8 blanks (and a line
    // feed and up to 8 blanks after it), an optional sign and 1 to 7 digits, with room for all that
    // and the character after the digits among the held characters. False, with nothing taken, for
    // anything else, which goes the general way (_extractInt) from the same position.
    static constexpr long kShortIntRoom = 26;
    bool _takeShortInt(int* value);
    void _extractInt(int* value);
    // A number of digits with at most one point and no exponent that ends before the held
    // characters do, its digits within the type's exact integers and its power of ten exact in
    // the type: taken and converted exactly (one correctly rounded division of two exact
    // values, as from_chars rounds). False, with nothing taken, for any other text, which goes
    // the general way.
    template <class T> bool _takePlainReal(T* value);
    // The same, the blanks before it included, for the common short decimal, read eight
    // characters at a time: up to 8 blanks before it (and a line feed and up to 8 blanks after
    // it), fewer than 8 digits before the point
    // and after it, and room for all that among the held characters, so that no check of
    // their end is needed. False, with nothing taken, also when the cursor is not good or
    // does not skip white space.
    // A float takes this way only when its digits spell a value below 2^24, which a float
    // holds exactly, so that its one division rounds as from_chars rounds the text; a double
    // is not rounded to a float, which could round twice.
    static constexpr long kShortRoom = 37;
    template <class T> bool _takeShortReal(T* value);
    // The general way: gathers the characters and converts them with from_chars.
    template <class T> void _readReal(T* value);
    // operator>>(double&) and operator>>(float&) past the short decimal.
    void _extractDouble(double* value);
    void _extractFloat(float* value);
};

inline bool KhStreamCursor::_takeShortInt(int* value) {
    const char* p = _cur;
    if (_state != std::ios::goodbit || !_skipWhite || _end - p < kShortIntRoom)
        return false;
    // Other white space or a ninth blank leaves no digit to start with.
    p = _skipShortWhite(p);
    const bool negative = *p == '-';
    p += negative || *p == '+';
    const uint64_t values = _digitValues(_loadEight(p));
    const int n = _leadingDigits(values);
    if (n == 0 || n == 8)
        return false;
    const int result = int(_digitsValue(values, n));
    *value = negative ? -result : result;
    _cur = p + n;
    return true;
}

template <class T> inline bool KhStreamCursor::_takeShortReal(T* value) {
    static constexpr uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const char* p = _cur;
    if (_state != std::ios::goodbit || !_skipWhite || _end - p < kShortRoom)
        return false;
    // Blanks, then a sign; any other white space, a second sign or a ninth blank leaves no
    // digit and no point to start with, and the number goes the general way.
    p = _skipShortWhite(p);
    const bool negative = *p == '-';
    p += negative || *p == '+';
    const uint64_t whole = _digitValues(_loadEight(p));
    const int wholeDigits = _leadingDigits(whole);
    if (wholeDigits == 8)
        return false;
    p += wholeDigits;
    uint64_t digits = 0;
    int decimals = 0;
    if (*p == '.') {
        const uint64_t fraction = _digitValues(_loadEight(++p));
        decimals = _leadingDigits(fraction);
        const int count = wholeDigits + decimals;
        if (decimals == 8 || count == 0)
            return false;
        p += decimals;
        if (count <= 8) {
            // The digits of both sides in one chunk, the point left out.
            const uint64_t wholeMask = (uint64_t(1) << (8 * wholeDigits)) - 1;
            digits = _digitsValue((whole & wholeMask) | (fraction << (8 * wholeDigits)), count);
        } else {
            digits = uint64_t(_digitsValue(whole, wholeDigits)) * kScales[decimals] +
                     _digitsValue(fraction, decimals);
        }
    } else if (wholeDigits > 0) {
        digits = _digitsValue(whole, wholeDigits);
    } else {
        return false;
    }
    if (*p == '.' || (*p | 0x20) == 'e')
        return false;
    if (!KhExactDecimal(digits, decimals, negative, value))
        return false;
    _cur = p;
    return true;
}

// KhReadCount (probdata/KhReadSection.h) through a cursor: the same count, the same messages.
bool KhReadCount(KhStreamCursor& is, int* count, const char* readFailure, const char* negative);
