// Token reading of the scale definition and measured data files.
#include "probdata/KhScaleDefTokens.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "probdata/KhExactDecimal.h"
#include "probdata/KhReadSection.h"
#include "toolkit/KtCompStream.h"

namespace {

typedef std::char_traits<char> Traits;

// White space as std::isspace gives it, without a library call for the characters every
// locale agrees on.
inline bool isSpace(int c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80)
        return u == ' ' || (u >= '\t' && u <= '\r');
    return std::isspace(u) != 0;
}

inline bool isBlank(int c) {
    return c != '\n' && isSpace(c);
}

// Scans of eight characters at a time: each finds the first character of a kind, exactly, or
// stops short of the last eight characters, which the caller then looks at one by one.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const bool kWordScans = true;
#else
const bool kWordScans = false;
#endif
const uint64_t kOnes = 0x0101010101010101ULL;
const uint64_t kHighBits = 0x8080808080808080ULL;

inline uint64_t load8(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The high bit of each byte that is zero, exact for the lowest such byte (a borrow only ever
// flags bytes above a zero byte).
inline uint64_t zeroBytes(uint64_t word) {
    return (word - kOnes) & ~word & kHighBits;
}

// The high bit of each byte that is not zero, exactly for every byte (no carry crosses bytes).
inline uint64_t nonZeroBytes(uint64_t word) {
    const uint64_t low = kOnes * 0x7f;
    return (((word & low) + low) | word) & kHighBits;
}

// The first character at or after p that is neither a ' ' nor a line end.
inline const char* skipSpaceRun(const char* p, const char* end) {
    if (kWordScans) {
        for (; end - p >= 8; p += 8) {
            const uint64_t word = load8(p);
            const uint64_t other =
                nonZeroBytes(word ^ (kOnes * ' ')) & nonZeroBytes(word ^ (kOnes * '\n'));
            if (other)
                return p + (__builtin_ctzll(other) >> 3);
        }
    }
    while (p != end && (*p == ' ' || *p == '\n'))
        ++p;
    return p;
}

// The first '"' or line end at or after p, or end.
inline const char* quoteEnd(const char* p, const char* end) {
    if (kWordScans) {
        for (; end - p >= 8; p += 8) {
            const uint64_t word = load8(p);
            const uint64_t found =
                zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\n'));
            if (found)
                return p + (__builtin_ctzll(found) >> 3);
        }
    }
    while (p != end && *p != '"' && *p != '\n')
        ++p;
    return p;
}

// A double that rounds to a finite float: the float; otherwise false. Values just above the
// largest float that still round to it are accepted.
bool toFiniteFloat(double d, float* out) {
    const double limit = double(FLT_MAX) + std::ldexp(1.0, 103); // half a unit in the last place
    if (!std::isfinite(d) || std::fabs(d) >= limit)
        return false;
    if (std::fabs(d) > double(FLT_MAX))
        *out = d < 0 ? -FLT_MAX : FLT_MAX;
    else
        *out = static_cast<float>(d);
    return true;
}

} // namespace

void KhScaleReport(bool error, const std::string& text) {
    if (error)
        KtReportErrorStr(KtStr(text.c_str()));
    else
        KtReportWarningStr(KtStr(text.c_str()));
}

bool KhReadScaleFileHeader(std::istream& in, const char* magic, KtMessageList* list) {
    char line[81]; // 80 characters and the terminating zero
    in.getline(line, sizeof line);
    if (in.fail()) {
        list->error("Error reading file.");
        return false;
    }
    if (std::strncmp(line, magic, std::strlen(magic)) != 0) {
        list->error("Invalid datafile header id.");
        return false;
    }
    // The marker character ("v" as written) is skipped unread.
    in.get();
    double version = 0;
    in >> version;
    if (in.fail()) {
        list->error("Unable to read datafile version number.");
        return false;
    }
    if (std::floor(version) != 1.0) {
        list->error("Unsupported datafile version %.2f.  Application uses version %.2f.", version,
                    1.0);
        return false;
    }
    return true;
}

bool KhIsScaleFile(const char* path, const char* magic) {
    KtMessageList reasons;
    if (!KtCheckReadableCompressed(path, &reasons)) {
        KtReportError("Unable to open \"%s\".", path);
        return false;
    }
    KtCompIFStream in;
    in.open(path, &reasons);
    if (!in.is_open() || !in) {
        KtReportError("Couldn't open \"%s\".", path);
        return false;
    }
    return KhReadScaleFileHeader(in, magic, &reasons);
}

bool KhParseWholeInt(const KtStr& text, int* value) {
    return !text.isNull() &&
           KhParseWholeInt(std::string_view(text.chars(), size_t(text.length())), value);
}

bool KhParseWholeInt(std::string_view text, int* value) {
    if (text.empty())
        return false;
    size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = std::min(v * 10 + (text[i] - '0'), 1LL << 40);
    }
    if (text[0] == '-')
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    *value = int(v);
    return true;
}

// A short run of blanks and line ends before a token (the gap at a line's start) found eight
// characters at a time; anything else the way of _skipToToken.
bool KhScaleTokens::_skipGap() {
    if (kWordScans && _end - _p >= 8) {
        const uint64_t word = load8(_p);
        const uint64_t other =
            nonZeroBytes(word ^ (kOnes * ' ')) & nonZeroBytes(word ^ (kOnes * '\n'));
        if (other) {
            const char* p = _p + (__builtin_ctzll(other) >> 3);
            if (_isTokenStart(*p)) {
                _p = p;
                return true;
            }
        }
    }
    return _skipToToken();
}

bool KhScaleTokens::_skipToToken() {
    // Blanks and line ends between tokens without a call per character, comments by memchr.
    for (;;) {
        _p = skipSpaceRun(_p, _end);
        if (_p == _end)
            return false;
        if (isSpace(*_p)) {
            ++_p;
        } else if (*_p == '#') {
            const void* nl = std::memchr(_p, '\n', size_t(_end - _p));
            _p = nl ? static_cast<const char*>(nl) : _end;
        } else {
            return true;
        }
    }
}

int KhScaleTokens::skipBlanksOnLine() {
    int c;
    while ((c = _peek()) != Traits::eof() && isBlank(c))
        _get();
    if (c == '#') {
        while ((c = _peek()) != Traits::eof() && c != '\n')
            _get();
    }
    return c;
}

void KhScaleTokens::_skipLine() {
    const char* nl = static_cast<const char*>(std::memchr(_p, '\n', size_t(_end - _p)));
    _p = nl ? nl + 1 : _end;
}

bool KhScaleTokens::_fail(const KhScaleLabel& what) {
    KhScaleError("Error reading " + what.text() + ".");
    return false;
}

// A whole number as `>> int` takes it: a sign, then every digit; false when there is no digit
// or the number lies beyond int range, with what was taken consumed.
bool KhScaleTokens::_memoryInt(int& value) {
    const char* c = _p;
    bool negative = false;
    if (c != _end && (*c == '+' || *c == '-'))
        negative = *c++ == '-';
    const char* digits = c;
    long long v = 0;
    bool overflow = false;
    for (; c != _end && *c >= '0' && *c <= '9'; ++c) {
        v = v * 10 + (*c - '0');
        if (v > 1LL + INT_MAX) {
            overflow = true;
            v = 1LL + INT_MAX;
        }
    }
    _p = c;
    if (c == digits || overflow)
        return false;
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    value = int(v);
    return true;
}

// A real as `>> double` takes it: a sign, digits with one point, and an exponent only after a
// digit, with its own sign; what was taken must be a whole number. Short decimals are computed
// in one pass (an exact mantissa divided by an exact power of ten, which IEEE arithmetic rounds
// correctly, as from_chars does); anything else goes through from_chars. A value beyond double
// range fails; one too small is the zero of its sign.
bool KhScaleTokens::_memoryReal(double& value) {
    const unsigned long long exactLimit = KhExactDecimals<double>::kMaxDigits;
    const char* c = _p;
    const char* first = c;
    bool negative = false;
    if (c != _end && (*c == '+' || *c == '-'))
        negative = *c++ == '-';
    bool mantissa = false, point = false, exponent = false, exact = true;
    unsigned long long digits = 0;
    int decimals = 0;
    for (; c != _end; ++c) {
        const unsigned d = unsigned(static_cast<unsigned char>(*c)) - unsigned('0');
        if (d < 10) {
            mantissa = true;
            if (exponent)
                continue;
            if (digits > exactLimit / 10)
                exact = false;
            else
                digits = digits * 10 + d;
            decimals += point;
        } else if (*c == '.' && !point && !exponent) {
            point = true;
        } else if ((*c == 'e' || *c == 'E') && !exponent && mantissa) {
            exponent = true;
            if (c + 1 != _end && (c[1] == '+' || c[1] == '-'))
                ++c;
        } else {
            break;
        }
    }
    _p = c;
    if (!mantissa)
        return false;
    if (!exponent && exact && KhExactDecimal(digits, decimals, negative, &value))
        return true;
    return KhConvertReal(first, c, true, &value); // the exact way is tried already
}

bool KhScaleTokens::_readIntRest(int& value, const KhScaleLabel& what) {
    if (!atToken())
        return _fail(what);
    int v = 0;
    if (!_memoryInt(v))
        return _fail(what);
    value = v;
    return true;
}

const double KhScaleTokens::kShortPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool KhScaleTokens::_isSpaceBeyondAscii(unsigned char c) {
    return std::isspace(c) != 0;
}

bool KhScaleTokens::_readRealRest(float& value, const KhScaleLabel& what) {
    if (!atToken())
        return _fail(what);
    double d = 0;
    float f = 0;
    if (!_memoryReal(d) || !toFiniteFloat(d, &f))
        return _fail(what);
    value = f;
    return true;
}

bool KhScaleTokens::readString(KtStr& text, const KhScaleLabel& what) {
    if (!atToken())
        return _fail(what);
    std::string_view v;
    if (!readStringView(v, what)) {
        text = KtStr();
        return false;
    }
    text = KtStr(v.data(), int(v.size()));
    return true;
}

bool KhScaleTokens::_readStringViewRest(std::string_view& text, const KhScaleLabel& what) {
    if (!atToken())
        return _fail(what);
    if (*_p == '"') {
        const char* first = ++_p;
        _p = quoteEnd(_p, _end);
        if (_p == _end || *_p == '\n') {
            KhScaleError("Hit end of line in string reading " + what.text());
            return false;
        }
        text = std::string_view(first, size_t(_p - first));
        ++_p;
    } else {
        const char* first = _p;
        _p = _wordEnd(_p, _end);
        text = std::string_view(first, size_t(_p - first));
    }
    return true;
}

bool KhScaleTokens::_takeQuoted(std::string_view& text) {
    const char* const first = _p + 1;
    const char* const close = quoteEnd(first, _end);
    if (close == _end || *close != '"')
        return false;
    text = std::string_view(first, size_t(close - first));
    _p = close + 1;
    return true;
}

bool KhScaleTokens::extractWord(std::string& word) {
    while (_p != _end && isSpace(*_p))
        ++_p;
    const char* first = _p;
    while (_p != _end && !isSpace(*_p))
        ++_p;
    if (_p == first)
        return false;
    word.assign(first, _p);
    return true;
}

bool KhScaleTokens::extractInt(int& value) {
    while (_p != _end && isSpace(*_p))
        ++_p;
    return _memoryInt(value);
}

bool KhScaleTokens::_readNumberRest(ScaleFloat& number, const KhScaleLabel& what, Star star) {
    number = ScaleFloat();
    if (!atToken())
        return _fail(what);
    int c = _peek();
    if (c == '*') {
        _get();
        if (star == kNoStar) {
            KhScaleError("Cannot specify an infinite value for " + what.text() + ".");
            return false;
        }
        number.value =
            star == kLowerStar ? -KhScaleDefData::kUnbounded : KhScaleDefData::kUnbounded;
        return true;
    }
    if (c != '[') {
        float v = 0;
        if (!readReal(v, what))
            return false;
        number.value = v;
        return true;
    }
    _get();
    if (!atToken() || _peek() != 'm') {
        KtReportError("Invalid measured constant name.");
        return false;
    }
    _get();
    int id = 0;
    if (!readInt(id, "measured constant number"))
        return false;
    if (id <= 0) {
        KtReportError("Invalid measured constant %d.", id);
        return false;
    }
    ScaleFloat result;
    result.measuredId = id;
    if (atToken() && _peek() == '+') {
        _get();
        if (!readReal(result.offset, "measured constant offset"))
            return false;
    } else if (!readReal(result.value, "measured constant scale factor")) {
        return false;
    }
    if (!atToken() || _peek() != ']') {
        KtReportError("No ']' after measured constant specification.");
        return false;
    }
    _get();
    number = result;
    return true;
}

bool KhScaleStreamTokens::atToken() {
    KhStreamCursor& in = *_cursor;
    for (;;) {
        int c = in.peek();
        if (c == Traits::eof())
            return false;
        if (c == '#') {
            while ((c = in.peek()) != Traits::eof() && c != '\n')
                in.get();
        } else if (isSpace(c)) {
            in.get();
        } else {
            return true;
        }
    }
}

bool KhScaleStreamTokens::_fail(const char* what) {
    // As KhScaleTokens::_fail: later reads start from a usable stream, with its state handed
    // back and the fail bit cleared.
    _cursor.reset();
    _in.clear(_in.rdstate() & std::ios::eofbit);
    _cursor.emplace(_in);
    KhScaleError(std::string("Error reading ") + what + ".");
    return false;
}

bool KhScaleStreamTokens::readInt(int& value, const char* what) {
    if (!atToken())
        return _fail(what);
    int v = 0;
    if (!(*_cursor >> v))
        return _fail(what);
    value = v;
    return true;
}

bool KhScaleStreamTokens::readReal(float& value, const char* what) {
    if (!atToken())
        return _fail(what);
    double d = 0;
    float f = 0;
    if (!(*_cursor >> d) || !toFiniteFloat(d, &f))
        return _fail(what);
    value = f;
    return true;
}
