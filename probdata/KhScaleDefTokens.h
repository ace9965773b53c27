// The token rules shared by the scale definition and measured data files (blanks, "#"
// comments, integers, reals, words, quoted strings, measured-constant numbers) and their
// common two-line header.
#pragma once

#include <cstdint>
#include <cstring>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "math/KtPoint.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhStreamCursor.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"

// Pushes a text composed from file contents, unformatted, as an error or a warning.
void KhScaleReport(bool error, const std::string& text);
inline void KhScaleError(const std::string& text) {
    KhScaleReport(true, text);
}
inline void KhScaleWarning(const std::string& text) {
    KhScaleReport(false, text);
}

// Reads the two header lines: the first must begin with `magic` (at most 80 characters), the
// second is one character and a version whose whole-number part is 1. False, with an error on
// the list, when the header is not accepted.
bool KhReadScaleFileHeader(std::istream& in, const char* magic, KtMessageList* list);

// Whether the file at `path` opens and begins with the header of `magic`; a file that does not
// open gets an error on the default list, a header that does not match only false.
bool KhIsScaleFile(const char* path, const char* magic);

// What a read is after, as its failure message names it: a fixed text, or a text composed only
// when the read fails (a callable giving a std::string, which must outlive the call).
class KhScaleLabel {
public:
    KhScaleLabel(const char* text) : _text(text) {}
    KhScaleLabel(const std::string& text) : _text(text.c_str()) {}
    template <class F, class = decltype(std::string(std::declval<const F&>()()))>
    KhScaleLabel(const F& compose)
        : _context(&compose),
          _compose([](const void* c) { return std::string((*static_cast<const F*>(c))()); }) {}

    std::string text() const { return _compose ? _compose(_context) : std::string(_text); }

private:
    const char* _text = nullptr;
    const void* _context = nullptr;
    std::string (*_compose)(const void*) = nullptr;
};

// Token reading over one section's text in memory. Every read first
// skips blanks, comments and line ends; a read that fails pushes "Error reading <what>." (or its
// own message) and gives false.
class KhScaleTokens {
public:
    typedef KhScaleDefData::ScaleFloat ScaleFloat;
    // Where "*" may stand for an unbounded number, and for which side.
    enum Star { kNoStar, kLowerStar, kUpperStar };

    // Over the text [begin, end), which is not copied and must outlive the tokens.
    KhScaleTokens(const char* begin, const char* end) : _p(begin), _end(end) {}
    // Over a zero-terminated text up to its zero byte; a null text is empty.
    explicit KhScaleTokens(const char* text)
        : _p(text ? text : ""), _end(_p + std::char_traits<char>::length(_p)) {}

    // Skips blanks, comments and line ends; false at the end of the text.
    bool atToken() {
        // Standing at a printable character other than '#' is standing at a token. So is
        // standing at a single blank before one: the common gap between tokens on a line.
        if (_p != _end) {
            if (_isTokenStart(*_p))
                return true;
            if (*_p == ' ' && _end - _p > 1 && _isTokenStart(_p[1])) {
                ++_p;
                return true;
            }
        }
        return _skipGap();
    }
    // Skips blanks and a comment on the current line; the next character (or EOF).
    int skipBlanksOnLine();
    // Consumes up to and including the next line end, or to the end of the text.
    void skipRestOfLine() {
        if (_p != _end && *_p == '\n')
            ++_p; // the common case: the line ends right here
        else
            _skipLine();
    }
    // The characters not read yet.
    size_t left() const { return size_t(_end - _p); }
    // The next character after skipping to a token, or EOF.
    int peekToken() { return atToken() ? _peek() : std::char_traits<char>::eof(); }

    // The common forms of each read are taken here; anything else, and every failure, by the
    // reads of the same name ending in "Rest", from the same place.
    bool readInt(int& value, const KhScaleLabel& what) {
        if (atToken() && _shortInt(value))
            return true;
        return _readIntRest(value, what);
    }
    bool readReal(float& value, const KhScaleLabel& what) {
        if (atToken() && _shortReal(value))
            return true;
        return _readRealRest(value, what);
    }
    bool readPoint(KtPoint& point, const KhScaleLabel& what) {
        KtPoint p;
        if (!readReal(p.x, what) || !readReal(p.y, what) || !readReal(p.z, what))
            return false;
        point = p;
        return true;
    }
    // A quoted string or a word. A quoted string cut by a line end or the end of the text
    // reports "Hit end of line in string reading <what>" and yields a null string.
    bool readString(KtStr& text, const KhScaleLabel& what);
    // The same without making a string: the characters stay valid until the next read.
    bool readStringView(std::string_view& text, const KhScaleLabel& what) {
        if (atToken() && *_p != '"') {
            const char* first = _p;
            _p = _wordEnd(_p, _end);
            text = std::string_view(first, size_t(_p - first));
            return true;
        }
        return _readStringViewRest(text, what);
    }
    // A plain real, a bracketed measured-constant form, or (where allowed) "*". A failed
    // number reads as {0, 0, 0}.
    bool readNumber(ScaleFloat& number, const KhScaleLabel& what, Star star = kNoStar) {
        if (atToken()) {
            float v;
            if (*_p == '[') {
                if (_shortMeasured(number))
                    return true;
            } else if (*_p != '*' && _shortReal(v)) {
                number = ScaleFloat(v);
                return true;
            }
        }
        return _readNumberRest(number, what, star);
    }

    // Where the reads stand, and a return to a place of the same text they passed before: a
    // reader that tries a common layout with the takes below goes back to where it began when
    // anything differs, and reads the same characters again with the reads above.
    const char* position() const { return _p; }
    void rewind(const char* p) { _p = p; }

    // The common forms of readReal, readNumber and readStringView alone, giving what those
    // give for them: false, with nothing pushed, for any other text (the gap before it may be
    // taken).
    bool takeReal(float& value) { return atToken() && _shortReal(value); }
    bool takeNumber(ScaleFloat& number) {
        if (!atToken())
            return false;
        if (*_p == '[')
            return _shortMeasured(number);
        float v;
        if (*_p == '*' || !_shortReal(v))
            return false;
        number = ScaleFloat(v);
        return true;
    }
    // A word: not a quoted string.
    bool takeWord(std::string_view& text) {
        if (!atToken() || *_p == '"')
            return false;
        const char* first = _p;
        _p = _wordEnd(_p, _end);
        text = std::string_view(first, size_t(_p - first));
        return true;
    }
    // A word, or a quoted string closed on its line.
    bool takeString(std::string_view& text) {
        if (!atToken())
            return false;
        return *_p == '"' ? _takeQuoted(text) : takeWord(text);
    }

    // At a token that is a word of a sign and at most nine digits with a value not above zero
    // (a mapping's code), its value, the word taken; false, with nothing taken, at any other
    // token.
    bool takeCode(int& value) {
        const bool negative = *_p == '-';
        const char* const digits = _p + negative;
        int v = 0;
        const char* const c = _nineDigits(digits, v);
        if (!c || c == digits || (v != 0 && !negative) ||
            (c != _end && !_isSpace(static_cast<unsigned char>(*c))))
            return false;
        value = -v;
        _p = c;
        return true;
    }

    // A word and a whole number as `>>` takes them from a stream: white space skipped (a '#'
    // is no comment here), nothing pushed on failure.
    bool extractWord(std::string& word);
    bool extractInt(int& value);

private:
    bool _fail(const KhScaleLabel& what);
    bool _skipGap();
    bool _skipToToken();
    void _skipLine();
    // The next character, and the next character taken, as a stream's peek() and get() give.
    int _peek() const {
        return _p != _end ? static_cast<unsigned char>(*_p) : std::char_traits<char>::eof();
    }
    int _get() {
        return _p != _end ? static_cast<unsigned char>(*_p++) : std::char_traits<char>::eof();
    }
    bool _takeQuoted(std::string_view& text);
    bool _readIntRest(int& value, const KhScaleLabel& what);
    bool _readRealRest(float& value, const KhScaleLabel& what);
    bool _readStringViewRest(std::string_view& text, const KhScaleLabel& what);
    bool _readNumberRest(ScaleFloat& number, const KhScaleLabel& what, Star star);
    bool _memoryInt(int& value);
    bool _memoryReal(double& value);

    // The digits from `c` when there are at most nine of them: their value in v and the first
    // character after them; null when a tenth digit follows.
    const char* _nineDigits(const char* c, int& v) const {
        const char* const digits = c;
        for (; c != _end && unsigned(*c - '0') < 10u; ++c) {
            if (c - digits == 9)
                return nullptr;
            v = v * 10 + int(*c - '0');
        }
        return c;
    }

    // The common short int: an optional '-' and at most 9 digits, not followed by a digit.
    // False, with nothing taken, for any other text; _memoryInt takes the rest.
    bool _shortInt(int& value) {
        const bool negative = *_p == '-';
        const char* const digits = _p + negative;
        int v = 0;
        const char* const c = _nineDigits(digits, v);
        if (!c || c == digits)
            return false;
        value = negative ? -v : v;
        _p = c;
        return true;
    }

    // The common short real: an optional '-', at most 15 digits in all with at most one point
    // among them, not followed by a point or an exponent. The digits are exact in a double, so
    // their quotient by a power of ten is the correctly rounded value _memoryReal would give.
    // False, with nothing taken, for any other text. Called at a token.
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    bool
    _shortReal(float& value) {
        const char* c = _p;
        const bool negative = *c == '-';
        c += negative;
        unsigned long long digits = 0;
        size_t decimals = 0;
        const char* const whole = c;
        for (; c != _end && unsigned(*c - '0') < 10u; ++c)
            digits = digits * 10 + unsigned(*c - '0');
        const size_t wholeDigits = size_t(c - whole);
        if (wholeDigits - 1 >= 15) // none, or more than 15
            return false;
        if (c != _end && *c == '.') {
            const char* const fraction = ++c;
            for (; c != _end && unsigned(*c - '0') < 10u; ++c)
                digits = digits * 10 + unsigned(*c - '0');
            decimals = size_t(c - fraction);
            if (wholeDigits + decimals > 15)
                return false;
        }
        if (c != _end && (*c == '.' || (*c | 0x20) == 'e'))
            return false;
        _finishShortReal(value, negative, digits, decimals);
        _p = c;
        return true;
    }
    // At a '[': the common measured-constant forms "[m<id> <factor>]" and "[m<id> + <offset>]"
    // with a short id above zero and short reals, as _readNumberRest reads them; false, with
    // nothing taken, for anything else, which _readNumberRest reads (and reports) from the
    // same place.
    bool _shortMeasured(ScaleFloat& number) {
        const char* const start = _p;
        ScaleFloat result;
        ++_p;
        bool ok = _p != _end && *_p == 'm';
        if (ok) {
            ++_p;
            ok = _p != _end && _shortInt(result.measuredId) && result.measuredId > 0 && atToken();
        }
        if (ok && *_p == '+') {
            ++_p;
            ok = atToken() && _shortReal(result.offset);
        } else if (ok) {
            ok = _shortReal(result.value);
        }
        if (ok && atToken() && *_p == ']') {
            ++_p;
            number = result;
            return true;
        }
        _p = start;
        return false;
    }
    static void _finishShortReal(float& value, bool negative, unsigned long long digits,
                                 size_t decimals) {
        const double v = decimals ? double(digits) / kShortPowers[decimals] : double(digits);
        value = float(negative ? -v : v);
    }
    static bool _isTokenStart(char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u > ' ' && u < 0x80 && u != '#';
    }
    static const double kShortPowers[16];

    // The end of a word: the first white space character at or after p, or end. Eight
    // characters at a time flag those below '!' or above 0x7f (the lowest flag is exact, as a
    // borrow only comes from a byte below '!'), and each flagged one is judged exactly.
    static const char* _wordEnd(const char* p, const char* end) {
        for (;;) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            const uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
            for (; end - p >= 8; p += 8) {
                uint64_t word;
                std::memcpy(&word, p, 8);
                const uint64_t maybe = (((word - ones * '!') & ~word) | word) & high;
                if (maybe) {
                    p += __builtin_ctzll(maybe) >> 3;
                    break;
                }
            }
#endif
            if (p == end)
                return p;
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c > ' ' && c < 0x80) {
                ++p;
                continue;
            }
            if (_isSpace(c))
                return p;
            ++p;
        }
    }
    // White space as std::isspace gives it, without a library call for the characters every
    // locale agrees on.
    static bool _isSpace(unsigned char c) {
        return c < 0x80 ? c == ' ' || (c >= '\t' && c <= '\r') : _isSpaceBeyondAscii(c);
    }
    static bool _isSpaceBeyondAscii(unsigned char c);

    const char* _p = nullptr;
    const char* _end = nullptr;
};

// Whether the whole text is a decimal integer (optional sign) that fits an int.
bool KhParseWholeInt(const KtStr& text, int* value);
bool KhParseWholeInt(std::string_view text, int* value);

// The stream reads of KhScaleTokens for a reader that takes the rest of a stream as tokens (the
// measured data file), straight from the stream's buffer through a KhStreamCursor: the same
// characters taken, the same messages, the same stream state. The buffer is asked for more only
// where the stream would be, so a fault it reports (a zero byte, a failed filter) comes at the
// same point among the reader's messages. The stream must not be used while the tokens live.
class KhScaleStreamTokens {
public:
    explicit KhScaleStreamTokens(std::istream& in) : _in(in) { _cursor.emplace(in); }

    // As KhScaleTokens::atToken, readInt and readReal.
    bool atToken();
    bool readInt(int& value, const char* what);
    bool readReal(float& value, const char* what);

private:
    bool _fail(const char* what);

    std::istream& _in;
    std::optional<KhStreamCursor> _cursor;
};
