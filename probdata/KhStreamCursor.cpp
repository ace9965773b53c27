// The stream-buffer cursor: each operation follows the stream operation it stands for.
#include "probdata/KhStreamCursor.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "probdata/KhReadSection.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"

namespace {

bool isWhite(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The first `c` among the n characters at p, or null.
const char* find(const char* p, char c, size_t n) {
    return n > 0 ? static_cast<const char*>(memchr(p, c, n)) : nullptr;
}

// Converts gathered text as the stream's conversion does: the whole text must be a number;
// a value beyond the type's range fails and stores the largest value of its sign, a value
// too small for the type stores the zero of its sign (the result of the C conversion), and
// a text that is no number fails and stores zero.
template <class T> bool convertReal(const char* first, const char* last, T* value) {
    const char* digits = first != last && *first == '+' ? first + 1 : first;
    T v = 0;
    std::from_chars_result r = std::from_chars(digits, last, v);
    if (r.ptr != last || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
        *value = 0;
        return false;
    }
    const bool negative = *first == '-';
    if (r.ec != std::errc()) {
        if (KhBeyondDoubles(first, last)) {
            *value = negative ? -std::numeric_limits<T>::max() : std::numeric_limits<T>::max();
            return false;
        }
        v = negative ? -T(0) : T(0);
    }
    *value = v;
    return true;
}

} // namespace

KhStreamCursor::KhStreamCursor(std::istream& is)
    : KhHeldBuffer(is), _skipWhite((is.flags() & std::ios::skipws) != 0) {}

void KhStreamCursor::_ignore(long n) {
    if (!good()) {
        _state |= std::ios::failbit;
        return;
    }
    if (n <= 0)
        return;
    long count = 0;
    for (;;) {
        size_t take = size_t(_end - _cur);
        if (n != kNoLimit)
            take = std::min(take, size_t(n - count));
        _cur += take;
        count += long(take);
        if (n != kNoLimit && count >= n)
            return;
        if (_fill() == Traits::eof()) {
            _state |= std::ios::eofbit;
            return;
        }
    }
}

void KhStreamCursor::_ignoreDelim(long n, char delim) {
    if (!good()) {
        _state |= std::ios::failbit;
        return;
    }
    if (n <= 0)
        return;
    long count = 0;
    for (;;) {
        size_t take = size_t(_end - _cur);
        if (n != kNoLimit)
            take = std::min(take, size_t(n - count));
        const char* hit = find(_cur, delim, take);
        if (hit) {
            _cur = hit + 1;
            return;
        }
        _cur += take;
        count += long(take);
        if (n != kNoLimit && count >= n)
            return;
        if (_fill() == Traits::eof()) {
            _state |= std::ios::eofbit;
            return;
        }
    }
}

long KhStreamCursor::_getField(char* s, long max) {
    if (max <= 0)
        return 0;
    if (!good()) {
        _state |= std::ios::failbit;
        return 0;
    }
    long taken = 0;
    char* out = s;
    while (taken < max) {
        if (_cur == _end && _fill() == Traits::eof()) {
            _state |= std::ios::eofbit;
            break;
        }
        const size_t take = std::min(size_t(_end - _cur), size_t(max - taken));
        const char* hit = find(_cur, '\n', take);
        const size_t keep = hit ? size_t(hit - _cur) : take;
        if (keep > 0)
            memcpy(out, _cur, keep);
        out += keep;
        if (hit) {
            _cur = hit + 1;
            break;
        }
        _cur += take;
        taken += long(take);
    }
    return long(out - s);
}

namespace {

// The first `a` or `b` among the characters from p to end, or end: eight at a time where eight
// are left.
const char* findEither(const char* p, const char* end, char a, char b) {
    const uint64_t kOnes = 0x0101010101010101ULL;
    const uint64_t kTops = 0x8080808080808080ULL;
    const uint64_t spreadA = kOnes * uint8_t(a);
    const uint64_t spreadB = kOnes * uint8_t(b);
    for (; end - p >= 8; p += 8) {
        uint64_t chunk;
        memcpy(&chunk, p, sizeof chunk);
        const uint64_t x = chunk ^ spreadA;
        const uint64_t y = chunk ^ spreadB;
        // The zero bytes of x and y: in each the lowest one flagged is exact (a borrow only
        // runs upward from a zero byte), so the lowest of both is the first match.
        const uint64_t hits = ((x - kOnes) & ~x & kTops) | ((y - kOnes) & ~y & kTops);
        if (hits)
            return p + (__builtin_ctzll(hits) >> 3);
    }
    while (p != end && *p != a && *p != b)
        ++p;
    return p;
}

} // namespace

void KhStreamCursor::takeUntil(std::string& out, char a, char b) {
    if (!good()) {
        _state |= std::ios::failbit;
        return;
    }
    for (;;) {
        if (_cur == _end && _fill() == Traits::eof()) {
            _state |= std::ios::eofbit;
            return;
        }
        const char* stop = findEither(_cur, _end, a, b);
        out.append(_cur, size_t(stop - _cur));
        _cur = stop;
        if (stop != _end)
            return;
    }
}

void KhStreamCursor::getline(char* s, long n) {
    long count = 0;
    if (!good()) {
        _state |= std::ios::failbit;
    } else {
        for (;;) {
            const size_t room = n > 1 ? size_t(n - 1 - count) : 0;
            const size_t take = std::min(size_t(_end - _cur), room);
            const char* hit = find(_cur, '\n', take);
            const size_t keep = hit ? size_t(hit - _cur) : take;
            if (keep > 0)
                memcpy(s, _cur, keep);
            s += keep;
            count += long(keep);
            if (hit) {
                _cur = hit + 1;
                ++count;
                break;
            }
            _cur += take;
            const int c = _peek();
            if (c == Traits::eof()) {
                _state |= std::ios::eofbit;
                break;
            }
            if (count + 1 >= n) {
                // No room left: the line feed is taken when it comes next, else the line
                // is too long.
                if (c == '\n') {
                    ++_cur;
                    ++count;
                } else {
                    _state |= std::ios::failbit;
                }
                break;
            }
        }
    }
    if (n > 0)
        *s = '\0';
    if (count == 0)
        _state |= std::ios::failbit;
}

bool KhStreamCursor::_startNumber() {
    if (!good()) {
        _state |= std::ios::failbit;
        return false;
    }
    if (!_skipWhite)
        return true;
    for (;;) {
        const char* p = _cur;
        while (p != _end && isWhite(static_cast<unsigned char>(*p)))
            ++p;
        _cur = p;
        if (p != _end)
            return true;
        if (_fill() == Traits::eof()) {
            _state |= std::ios::eofbit | std::ios::failbit;
            return false;
        }
    }
}

// An optional sign and decimal digits; no digit fails with zero, a value beyond long fails
// with the limit of its sign.
bool KhStreamCursor::_extractLong(long* value) {
    int c = _peek();
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = _next();
    }
    const unsigned long max = static_cast<unsigned long>(std::numeric_limits<long>::max());
    const unsigned long limit = negative ? max + 1 : max;
    unsigned long result = 0;
    bool digits = false, overflow = false;
    for (;;) {
        const char* p = _cur;
        const char* const end = _end;
        for (; p != end && *p >= '0' && *p <= '9'; ++p) {
            const unsigned digit = unsigned(*p - '0');
            digits = true;
            // Below a tenth of the limit no digit can overflow.
            if (result < limit / 10)
                result = result * 10 + digit;
            else if (!overflow && result <= (limit - digit) / 10)
                result = result * 10 + digit;
            else
                overflow = true;
        }
        _cur = p;
        if (p != end) {
            c = Traits::to_int_type(*p);
            break;
        }
        c = _fill();
        if (c == Traits::eof())
            break;
    }
    if (c == Traits::eof())
        _state |= std::ios::eofbit;
    if (!digits) {
        *value = 0;
        _state |= std::ios::failbit;
        return false;
    }
    if (overflow) {
        *value = negative ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
        _state |= std::ios::failbit;
        return false;
    }
    *value = negative ? long(0UL - result) : long(result);
    return true;
}

KhStreamCursor& KhStreamCursor::operator>>(long& value) {
    if (_startNumber())
        _extractLong(&value);
    return *this;
}

void KhStreamCursor::_extractInt(int* value) {
    // White space, an optional sign and at most 9 digits followed by a character that ends
    // them, all among the held characters; anything else takes the general way from the same
    // position.
    if (good() && _skipWhite) {
        const char* p = _cur;
        while (p != _end && isWhite(static_cast<unsigned char>(*p)))
            ++p;
        const bool negative = p != _end && *p == '-';
        if (p != _end && (*p == '-' || *p == '+'))
            ++p;
        const char* const digits = p;
        int result = 0;
        while (p != _end && p - digits < 9 && *p >= '0' && *p <= '9')
            result = result * 10 + (*p++ - '0');
        if (p != digits && p != _end && !(*p >= '0' && *p <= '9')) {
            *value = negative ? -result : result;
            _cur = p;
            return;
        }
    }
    if (!_startNumber())
        return;
    long l = 0;
    _extractLong(&l);
    if (l < std::numeric_limits<int>::min()) {
        _state |= std::ios::failbit;
        *value = std::numeric_limits<int>::min();
    } else if (l > std::numeric_limits<int>::max()) {
        _state |= std::ios::failbit;
        *value = std::numeric_limits<int>::max();
    } else {
        *value = int(l);
    }
}

void KhStreamCursor::_extractFloat(float* value) {
    if (_startNumber() && !_takePlainReal(value))
        _readReal(value);
}

template <class T> bool KhStreamCursor::_takePlainReal(T* value) {
    const char* p = _cur;
    const char* const end = _end;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;
    // Digits beyond the eighteenth may wrap the sum: such a number goes the general way.
    unsigned long long digits = 0;
    const char* const first = p;
    for (; p != end && unsigned(*p - '0') < 10; ++p)
        digits = digits * 10 + unsigned(*p - '0');
    int count = int(p - first), decimals = 0;
    if (p != end && *p == '.') {
        const char* const fraction = ++p;
        for (; p != end && unsigned(*p - '0') < 10; ++p)
            digits = digits * 10 + unsigned(*p - '0');
        decimals = int(p - fraction);
        count += decimals;
    }
    if (p == end || count == 0 || count > 18 || *p == '.' || *p == 'e' || *p == 'E' ||
        !KhExactDecimal(digits, decimals, negative, value))
        return false;
    _cur = p;
    return true;
}

void KhStreamCursor::_extractDouble(double* value) {
    if (_startNumber() && !_takePlainReal(value))
        _readReal(value);
}

template <class T> void KhStreamCursor::_readReal(T* value) {
    KhNumberText text;
    _gatherNumber(text, true);
    if (!convertReal(text.first(), text.last(), value))
        _state |= std::ios::failbit;
}

bool KhReadCount(KhStreamCursor& is, int* count, const char* readFailure, const char* negative) {
    const bool read = bool(is >> *count);
    return KhCheckCount(read, *count, readFailure, negative);
}
