// What the readers of the sectioned data files share: the count that opens a section, the
// records collected while a section is read, and the number readers and fixed-number text of
// the data files.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <istream>
#include <memory>
#include <optional>
#include <vector>

#include "probdata/KhExactDecimal.h"
#include "probdata/KhHeldBuffer.h"
#include "probdata/KhStreamCursor.h"
#include "toolkit/KtArray.h"

class KtMessageList;

// Reads the count that opens a section. When it cannot be read pushes `readFailure` as an
// error; when it is negative pushes `negative` as an error, with "%d" in it standing for the
// count (put in as a number: the text is never used as a format). False in both cases.
bool KhReadCount(std::istream& is, int* count, const char* readFailure, const char* negative);
// The messages of KhReadCount for a count that was (or was not) read by another reader.
bool KhCheckCount(bool read, int count, const char* readFailure, const char* negative);

// Whether a gathered number (sign, digits, point, exponent with 'e') that no double holds is
// too large rather than too small: its decimal magnitude is positive.
bool KhBeyondDoubles(const char* first, const char* last);

// Takes one double from `is` exactly as `is >> *value` takes it (white space skipped, the
// same characters taken, the same stream state left), but straight from the stream's buffer
// and converted with from_chars. False, with the fail bit set, when no number is there or it
// lies beyond double range; *value is set only on success. A value too small for a double
// may come out as the zero of its sign where the stream gives the nearest subnormal: both
// are the same float.
bool KhExtractDouble(std::istream& is, double* value);

// The same for text in memory: takes one double from [*p, end) as the stream version takes it
// and moves *p past the characters taken (also when they do not make a number).
bool KhExtractDouble(const char** p, const char* end, double* value);

// The text [first, last) of a real number as the stream's conversion gives it, converted with
// from_chars (short decimals without exponent exactly from their digits): the whole text must be
// a number, a value too large fails, one too small is the zero of its sign. *value is set only
// on success.
bool KhConvertReal(const char* first, const char* last, bool exponent, double* value);
bool KhConvertReal(const char* first, const char* last, bool exponent, float* value);

// A decimal of digits with at most one point, no exponent, at most 19 digits that fit a
// double's exact integers and at most 22 of them after the point, which takes [first, last)
// whole: its value, exactly the double from_chars gives. False, with *value untouched, for
// any other text, which the caller converts the general way.
bool KhShortDecimal(const char* first, const char* last, double* value);

// Owns the records of a section read so far; the array takes them over at the end, releasing
// what it held before. Records are collected as they arrive, so memory follows what the file
// holds, never what its count claims; what is not taken over is deleted with the collection.
template <class T> class KhCollected {
public:
    // Room for the count a section claims, up to a bound, so that a long section does not
    // grow its collection step by step and a false count costs little.
    void reserveFor(int claimed) { _items.reserve(size_t(claimed < 65536 ? claimed : 65536)); }
    void add(std::unique_ptr<T> item) { _items.push_back(std::move(item)); }
    void add(T* item) { add(std::unique_ptr<T>(item)); }
    int count() const { return int(_items.size()); }
    void moveTo(KtDArray<T*>& array) {
        array.deleteAll();
        array.allocate(count());
        for (int i = 0; i < count(); ++i)
            array[i] = _items[size_t(i)].release();
        _items.clear();
    }

private:
    std::vector<std::unique_ptr<T>> _items;
};

// Writes `value` as "%*.*f" writes it (width `width`, `decimals` digits after the point, at
// most 9; right-aligned with spaces) at `out` and returns the end; no zero byte is added. The
// digits are those of printf, correctly rounded with ties to even, the sign included for a
// negative zero. `out` must hold kKhFixedTextSize characters, or `width` when that is more.
const int kKhFixedTextSize = 340;
char* KhFormatFixed(char* out, double value, int decimals, int width = 0);
// Whether that text of the value has no digit but zeros: a value too near to 0 for the
// decimals is written as 0 (or -0) and read back so.
bool KhFixedWritesAsZero(double value, int decimals);

// `is >> std::ws`, straight from the stream's buffer: white space skipped, the end-of-file bit
// set when the input ends; a stream that is not good only gets its fail bit.
void KhSkipSpace(std::istream& is);

// The rest of a line of at most n characters, straight from the stream's buffer: up to n
// characters are dropped, and a line feed among them or right after them too (unlike
// `is.ignore(n, '\n')`, the character after the n-th is looked at); the end of the input sets
// the end-of-file bit, and a stream that is not good only gets its fail bit.
void KhIgnoreLine(std::istream& is, int n);

// `is >> *value` for a float and for an int, as KhExtractDouble does it for a double: the same
// characters taken and the same stream state left, converted with from_chars. A float too
// large fails, one too small is the zero of its sign; an int beyond the range of an int fails.
// *value is set only on success.
bool KhExtractFloat(std::istream& is, float* value);
bool KhExtractInt(std::istream& is, int* value);

// The characters an input stream's buffer holds, for a reader that takes common records or
// text from them in place: the position and the state go back to the stream as with the other
// holders.
class KhHeldChars : public KhHeldBuffer {
public:
    explicit KhHeldChars(std::istream& is) : KhHeldBuffer(is) {}

    // The characters held from the position on, when the state is good and at least `room` of
    // them are held (null otherwise); heldEnd() is their end, and advance() steps past those
    // the reader took.
    const char* held(long room) const {
        return _state == std::ios::goodbit && _end - _cur >= room ? _cur : nullptr;
    }
    const char* heldEnd() const { return _end; }
    void advance(const char* to) { _cur = to; }
};

// Reads from an input stream's buffer as a run of the calls above reads (the same characters
// taken, the same values, the same state bits, the buffer asked for more at the same
// moments), but without setting each call up again: for readers that take many numbers in a
// row. The stream's state is taken when it is made; the state and the position go back to the
// stream by release() or the destructor, and the stream itself must not be used in between.
class KhStreamNumbers : public KhHeldChars {
public:
    explicit KhStreamNumbers(std::istream& is) : KhHeldChars(is) {}

    bool eof() const { return (_state & std::ios::eofbit) != 0; }
    bool fail() const { return (_state & (std::ios::failbit | std::ios::badbit)) != 0; }

    // As KhSkipSpace, KhIgnoreLine, KhExtractInt, KhExtractFloat and KhExtractDouble.
    void skipSpace() {
        if (_state != std::ios::goodbit)
            _state |= std::ios::failbit;
        else if (_skipWhite() == Traits::eof())
            _state |= std::ios::eofbit;
    }
    void ignoreLine(int n);
    bool extract(int* value);
    bool extract(float* value);
    bool extract(double* value);

private:
    // Skips white space as snextc does; the first other character, or EOF.
    int _skipWhite() {
        if (_cur != _end && !(*_cur == ' ' || unsigned(*_cur - '\t') <= unsigned('\r' - '\t')))
            return Traits::to_int_type(*_cur);
        return _skipSomeWhite();
    }
    int _skipSomeWhite();
    // Takes one number of the type and converts its text; false, with the fail bit, when it
    // does not. The number that does not end among the characters held, or whose value is
    // not taken as it is scanned, goes the general way.
    template <class T> bool _extract(T* value);
    template <class T> bool _extractInGeneral(T* value);
};

// White space and plain decimal numbers at the front of held characters, classified 64 at a
// time, for readers that take a common record (a few numbers on a line or two) in one step
// instead of one number after another. Every position comes from the masks of the whole
// window, so the numbers do not wait for each other. A plain number is an optional '-', at
// most 8 digits, and at most one point with at most 8 digits after it, at least one digit in
// all, ended by white space inside the window: such a number reads as a stream extraction
// reads it (a sign, digits, a point, and no exponent since white space follows). Anything
// else ends what the window takes; the reader reads it the general way from where the window
// stands.
class KhNumberWindow {
public:
    // The characters that must be readable from the window's start: the window and the eight
    // read for a run of digits that starts near its end.
    static constexpr long kRoom = 80;

    // A plain number: its digits, the point left out, as one integer, and the count of them
    // after the point.
    struct Number {
        unsigned long long digits;
        int decimals;
        bool negative;
        bool point;
    };

    // Classifies the first `width` (16, 32, 48 or 64) of the 64 characters at p, of which at
    // least kRoom are readable; the others are classified when a take needs them.
    explicit KhNumberWindow(const char* p, int width = 64) : _p(p) {
        while (_width < width)
            classifyMore();
    }

    // Where the window stands: past what it took.
    const char* position() const { return _p + _at; }

    // The next N (1 to 4) plain numbers, each after white space; false, with nothing taken,
    // unless all N are there. take(n, out) is the same for a count known only when it runs.
    template <int N> bool take(Number* out) {
        static_assert(N >= 1 && N <= 4, "a window takes 1 to 4 numbers at once");
        for (;;) {
            const int taken = tryTake<N>(out);
            if (taken >= 0 || _width == 64)
                return taken > 0;
            classifyMore();
        }
    }

private:
    // The characters classified so far: a run of number characters that reaches the last of
    // them may go on, and whatever lies beyond them is unknown.
    template <int N> int tryTake(Number* out) {
        if (_at >= _width - 1)
            return -1;
        const uint64_t inside = _width == 64 ? ~uint64_t(0) : (uint64_t(1) << _width) - 1;
        const uint64_t numberStarts = _number & ~(_number << 1);
        const uint64_t other = ~(_number | _white) & inside;
        const uint64_t ahead = ~uint64_t(0) << _at;
        uint64_t starts = numberStarts & ahead;
        uint64_t ends = _number & ~(_number >> 1) & (inside >> 1) & ahead;
        int from[N], pointAt[N], whole[N], decimals[N];
        bool negative[N], hasPoint[N];
        uint64_t bad = 0;
        int end = 0;
        for (int i = 0; i < N; ++i) {
            // The window stands on white space or at its start, so every run that ends ahead
            // of it also starts there.
            if (ends == 0)
                return -1;
            const int first = __builtin_ctzll(starts);
            end = __builtin_ctzll(ends);
            starts &= starts - 1;
            ends &= ends - 1;
            const uint64_t point = _point & ((uint64_t(2) << end) - (uint64_t(1) << first));
            bad |= point & (point - 1); // two points
            hasPoint[i] = point != 0;
            negative[i] = (_minus >> first) & 1;
            from[i] = first + int(negative[i]);
            // Past the number when it has no point.
            pointAt[i] = __builtin_ctzll(point | (uint64_t(2) << end));
            whole[i] = pointAt[i] - from[i];
            decimals[i] = end - pointAt[i] + int(point == 0);
            bad |= uint64_t(whole[i] > 8) | uint64_t(decimals[i] > 8) |
                   uint64_t(whole[i] + decimals[i] == 0);
        }
        // Nothing but white space and the numbers up to the character after the last one, which
        // is white space; a '-' only where a number starts.
        const uint64_t upTo = ahead & ((uint64_t(4) << end) - 1);
        bad |= (other | (_minus & ~numberStarts)) & upTo;
        if (bad != 0)
            return 0;
        static constexpr unsigned long long kScales[] = {1,      10,      100,      1000,     10000,
                                                         100000, 1000000, 10000000, 100000000};
        for (int i = 0; i < N; ++i) {
            const int count = whole[i] + decimals[i];
            if (count <= 8 && !(hasPoint[i] && whole[i] == 8)) {
                // All the digits in one word: the point is squeezed out, and the ninth
                // character takes the last place it leaves.
                uint64_t eight = loadEight(_p + from[i]);
                if (hasPoint[i]) {
                    const uint64_t before = (uint64_t(1) << (8 * whole[i])) - 1;
                    eight = (eight & before) | ((eight >> 8) & ~before) |
                            uint64_t(static_cast<unsigned char>(_p[from[i] + 8])) << 56;
                }
                out[i].digits = digitsOf(eight, count);
            } else {
                out[i].digits = digitsOf(loadEight(_p + from[i]), whole[i]) * kScales[decimals[i]] +
                                digitsOf(loadEight(_p + pointAt[i] + 1), decimals[i]);
            }
            out[i].decimals = decimals[i];
            out[i].negative = negative[i];
            out[i].point = hasPoint[i];
        }
        _at = end + 1;
        return 1;
    }

public:
    bool take(int n, Number* out) {
        switch (n) {
        case 1:
            return take<1>(out);
        case 2:
            return take<2>(out);
        case 3:
            return take<3>(out);
        case 4:
            return take<4>(out);
        default:
            return false;
        }
    }

    // The next number as `>> double`, `>> float` and `>> int` take it: false, with nothing
    // taken, also when its value is not exact from its digits (which the general way
    // converts).
    template <class T> bool next(T* value) {
        const int at = _at;
        Number n;
        if (!take<1>(&n) || !convert(n, value)) {
            _at = at;
            return false;
        }
        return true;
    }
    static bool convert(const Number& n, double* value) {
        return KhExactDecimal(n.digits, n.decimals, n.negative, value);
    }
    static bool convert(const Number& n, float* value) {
        return KhExactDecimal(n.digits, n.decimals, n.negative, value);
    }
    static bool convert(const Number& n, int* value) {
        if (n.point)
            return false;
        *value = n.negative ? -int(n.digits) : int(n.digits);
        return true;
    }

    // Past the rest of the line and its line feed, as `ignore(limit, '\n')` takes them for a
    // limit of 64 or more (or none): false, with nothing taken, when no line feed is in the
    // window.
    bool skipLine() {
        if (_at < 64 && _p[_at] == '\n') {
            ++_at;
            return true;
        }
        const char* feed = _at < 64 ? findFeed(_p + _at, _p + 64) : nullptr;
        if (!feed)
            return false;
        _at = int(feed - _p) + 1;
        return true;
    }

private:
    const char* _p;
    int _at = 0;
    int _width = 0; // the characters classified
    uint64_t _white = 0, _number = 0, _point = 0, _minus = 0;

    // Classifies the next sixteen characters.
    void classifyMore() {
        const char* p = _p + _width;
        uint64_t white = 0, number = 0, point = 0, minus = 0;
#if defined(__SSE2__)
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A digit, or one of '\t' to '\r': its distance from '0' or '\t', taken unsigned, is
        // at most that of '9' or '\r'.
        const __m128i fromZero = _mm_sub_epi8(c, _mm_set1_epi8('0'));
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero);
        const __m128i fromTab = _mm_sub_epi8(c, _mm_set1_epi8('\t'));
        const __m128i blank = _mm_or_si128(
            _mm_cmpeq_epi8(c, _mm_set1_epi8(' ')),
            _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8('\r' - '\t')), fromTab));
        const __m128i isPoint = _mm_cmpeq_epi8(c, _mm_set1_epi8('.'));
        const __m128i isMinus = _mm_cmpeq_epi8(c, _mm_set1_epi8('-'));
        white = unsigned(_mm_movemask_epi8(blank));
        number = unsigned(_mm_movemask_epi8(_mm_or_si128(digit, _mm_or_si128(isPoint, isMinus))));
        point = unsigned(_mm_movemask_epi8(isPoint));
        minus = unsigned(_mm_movemask_epi8(isMinus));
#else
        for (int i = 0; i < 16; ++i) {
            const char c = p[i];
            const uint64_t bit = uint64_t(1) << i;
            if (c == ' ' || (c >= '\t' && c <= '\r'))
                white |= bit;
            if ((c >= '0' && c <= '9') || c == '.' || c == '-')
                number |= bit;
            if (c == '.')
                point |= bit;
            if (c == '-')
                minus |= bit;
        }
#endif
        _white |= white << _width;
        _number |= number << _width;
        _point |= point << _width;
        _minus |= minus << _width;
        _width += 16;
    }

    // Eight characters as one word, the first in the lowest byte.
    static uint64_t loadEight(const char* p) {
        uint64_t eight = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(&eight, p, sizeof eight);
#else
        for (int i = 0; i < 8; ++i)
            eight |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
#endif
        return eight;
    }
    // The value of the n (0 to 8) decimal digits at the front of a word of characters. A
    // borrow from a byte after the digits only reaches bytes that are shifted out; no digit at
    // all leaves nothing.
    static unsigned long long digitsOf(uint64_t eight, int n) {
        eight -= 0x3030303030303030ULL;
        eight = (eight << ((8 * (8 - n)) & 63)) & (uint64_t(0) - uint64_t(n != 0));
        eight = eight * 10 + (eight >> 8);
        return (((eight & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
                (((eight >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
               32;
    }
    static const char* findFeed(const char* p, const char* end) {
        for (; p != end; ++p)
            if (*p == '\n')
                return p;
        return nullptr;
    }
};

// The first line feed in [p, end), or null; sixteen characters at a time where the processor
// has the instructions for it.
inline const char* KhFindLineFeed(const char* p, const char* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const unsigned feeds = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('\n'))));
        if (feeds != 0)
            return p + __builtin_ctz(feeds);
    }
#endif
    for (; p != end; ++p)
        if (*p == '\n')
            return p;
    return nullptr;
}

// The stream of a fixed-column reader: a KhStreamCursor for any step, and the characters the
// stream buffer holds for the common records that the reader takes from them at once. Only
// one of the two holds the stream buffer at a time; the other is made when a step needs it,
// which hands the position and the state over, so that every step reads as it would read
// through one cursor for the whole read.
class KhRecordStream {
public:
    explicit KhRecordStream(std::istream& is)
        : _is(is), _skipsWhite((is.flags() & std::ios::skipws) != 0) {}

    KhStreamCursor& cursor() {
        if (!_cursor) {
            _held.reset();
            _cursor.emplace(_is);
        }
        return *_cursor;
    }

    // The characters held from the position on, when the stream is good, numbers are read
    // after white space and at least `room` characters are held; null otherwise, and the step
    // goes through the cursor. *end, when asked for, is the end of the held characters.
    const char* held(long room, const char** end = nullptr) {
        if (!_skipsWhite)
            return nullptr;
        if (_cursor) {
            if (!_cursor->good())
                return nullptr;
            _cursor.reset();
        }
        if (!_held)
            _held.emplace(_is);
        if (end)
            *end = _held->heldEnd();
        return _held->held(room);
    }
    // Steps past the held characters a step took, up to `to`.
    void advance(const char* to) { _held->advance(to); }

    // Hands the position and the state back to the stream.
    void release() {
        _cursor.reset();
        _held.reset();
    }

private:
    std::istream& _is;
    bool _skipsWhite;
    std::optional<KhStreamCursor> _cursor;
    std::optional<KhHeldChars> _held;
};
