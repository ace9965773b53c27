// The tagged text reader, the in-memory block scanner and the token readers of KtStr.
#include "toolkit/KtReadTag.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <streambuf>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/KtMessageList.h"

// ---------------------------------------------------------------------------------------------
// KtTextChunkList

KtTextChunkList::KtTextChunkList()
    : _writePos(nullptr), _lastEnd(nullptr), _first(nullptr), _last(nullptr) {
    _grow();
}

KtTextChunkList::~KtTextChunkList() {
    Chunk* chunk = _first;
    while (chunk) {
        Chunk* next = chunk->next;
        delete chunk;
        chunk = next;
    }
}

bool KtTextChunkList::_grow() {
    Chunk* chunk = new (std::nothrow) Chunk;
    if (!chunk)
        return false;
    chunk->next = nullptr;
    if (_last)
        _last->next = chunk;
    else
        _first = chunk;
    _last = chunk;
    _writePos = chunk->text;
    _lastEnd = chunk->text + chunkSize;
    return true;
}

bool KtTextChunkList::append(char c) {
    if (_writePos == _lastEnd && !_grow())
        return false;
    *_writePos++ = c;
    return true;
}

bool KtTextChunkList::append(const char* text, size_t count) {
    while (count > 0) {
        if (_writePos == _lastEnd && !_grow())
            return false;
        size_t room = static_cast<size_t>(_lastEnd - _writePos);
        size_t n = count < room ? count : room;
        memcpy(_writePos, text, n);
        _writePos += n;
        text += n;
        count -= n;
    }
    return true;
}

size_t KtTextChunkList::length() const {
    if (!_last)
        return 0;
    size_t full = 0;
    for (const Chunk* chunk = _first; chunk != _last; chunk = chunk->next)
        ++full;
    return full * chunkSize + static_cast<size_t>(_writePos - _last->text);
}

void KtTextChunkList::copyTo(char* out) const {
    for (const Chunk* chunk = _first; chunk; chunk = chunk->next) {
        if (chunk == _last) {
            memcpy(out, chunk->text, static_cast<size_t>(_writePos - chunk->text));
            return;
        }
        memcpy(out, chunk->text, chunkSize);
        out += chunkSize;
    }
}

KtStr KtTextChunkList::toStr() const {
    KtStr result("");
    size_t n = length();
    if (n == 0)
        return result;
    // resize makes a private record of exactly n characters, which is then overwritten.
    result.resize(static_cast<int>(n));
    copyTo(const_cast<char*>(result.chars()));
    return result;
}

// ---------------------------------------------------------------------------------------------
// Block rules, shared by the stream reader (which copies the inner text) and the in-memory
// scanner (which only finds the end).

namespace {

// Characters that end a run of ordinary text inside a block line.
inline bool isBlockSpecial(char c) {
    return c == '\n' || c == '\r' || c == '{' || c == '\\' || c == '\0';
}

// The first character of [p, end) that ends a run of ordinary block text, or end; sixteen
// characters at a time where the processor has the instructions for it.
inline const char* findBlockSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i returns = _mm_set1_epi8('\r');
    const __m128i braces = _mm_set1_epi8('{');
    const __m128i backslashes = _mm_set1_epi8('\\');
    const __m128i zeros = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chars, lineFeeds), _mm_cmpeq_epi8(chars, returns)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chars, braces),
                                      _mm_cmpeq_epi8(chars, backslashes)),
                         _mm_cmpeq_epi8(chars, zeros)));
        const unsigned bits = unsigned(_mm_movemask_epi8(hits));
        if (bits != 0)
            return p + __builtin_ctz(bits);
        p += 16;
    }
#endif
    while (p != end && !isBlockSpecial(*p))
        ++p;
    return p;
}

// The get area of a stream buffer. The member pointers are named through this class, which
// is how a protected member of the base may be reached from outside it.
struct GetArea : std::streambuf {
    static const char* begin(std::streambuf* buf) { return (buf->*&GetArea::gptr)(); }
    static const char* end(std::streambuf* buf) { return (buf->*&GetArea::egptr)(); }
    static void consume(std::streambuf* buf, size_t n) { (buf->*&GetArea::gbump)(int(n)); }
};

// The stream's characters for the block scan, read in line pieces: through istream::get into
// an 80-byte buffer, each piece ending before a line feed or after every 79th character of its
// line, a line feed being a piece of its own. While the stream is good, untied and throws
// nothing, the characters its buffer already holds are taken straight from the get area in
// runs instead, and istream::get reads only the rest of a piece the get area does not hold.
// Either way the scan leaves the stream at the same place and in the same state: failed at the
// end of the input, and after an offending character with the rest of that character's piece
// read.
class StreamSource {
public:
    explicit StreamSource(std::istream& is)
        : _is(is), _area(nullptr), _cur(_buf), _end(_buf), _column(0), _atEnd(false) {}
    ~StreamSource() { _releaseArea(); }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    int peek() {
        if (_cur == _end && !_fill())
            return EOF;
        return static_cast<unsigned char>(*_cur);
    }
    void advance() {
        _column = *_cur == '\n' ? 0 : _column + 1;
        ++_cur;
    }
    // The run of ordinary characters at the current position within what is buffered.
    size_t ordinaryRun(const char** start) {
        if (_cur == _end && !_fill())
            return 0;
        *start = _cur;
        return static_cast<size_t>(findBlockSpecial(_cur, _end) - _cur);
    }
    void skip(size_t n) {
        _cur += n;
        _column += n;
    }
    void markClose() {}

    // The scan ends with an error at the character just peeked: the stream reads on to the
    // end of that character's piece, as the line reader had.
    void stopAfterPiece() {
        if (!_area)
            return; // that piece came through istream::get whole
        const size_t room = pieceLength - _column % pieceLength;
        _releaseArea();
        _is.get(_buf, std::streamsize(room + 1), '\n');
        _cur = _end = _buf;
    }

private:
    static constexpr size_t pieceLength = 79;
    // The most taken from a get area at once, so that its consumption fits gbump's int.
    static constexpr size_t maxAreaRun = size_t(1) << 30;

    std::istream& _is;
    std::streambuf* _area; // the buffer whose get area [_cur, _end) lies on, or null
    char _buf[pieceLength + 1];
    const char* _cur;
    const char* _end;
    size_t _column; // characters since the last line feed
    bool _atEnd;

    // Consumes from the get area what the scan has taken of it.
    void _releaseArea() {
        if (!_area)
            return;
        GetArea::consume(_area, size_t(_cur - GetArea::begin(_area)));
        _area = nullptr;
        _cur = _end = _buf;
    }

    bool _fill() {
        _releaseArea();
        if (_atEnd)
            return false;
        std::streambuf* buf = _is.rdbuf();
        if (_is.rdstate() == std::ios_base::goodbit && !_is.tie() &&
            _is.exceptions() == std::ios_base::goodbit && buf) {
            const char* begin = GetArea::begin(buf);
            const size_t available = size_t(GetArea::end(buf) - begin);
            if (available > 0) {
                _area = buf;
                _cur = begin;
                _end = begin + std::min(available, maxAreaRun);
                return true;
            }
        }
        // The rest of the current piece, through the stream.
        const size_t room = pieceLength - _column % pieceLength;
        _is.get(_buf, std::streamsize(room + 1), '\n');
        std::streamsize n = _is.gcount();
        if (n > 0) {
            _cur = _buf;
            _end = _buf + n;
            return true;
        }
        // Nothing before the next line feed: the empty get marked the stream failed.
        if (_is.bad()) {
            _atEnd = true;
            return false;
        }
        _is.clear();
        int c = _is.get();
        if (c == EOF) {
            _atEnd = true;
            return false;
        }
        _buf[0] = static_cast<char>(c);
        _cur = _buf;
        _end = _buf + 1;
        return true;
    }
};

// Zero-terminated text in memory.
class MemorySource {
public:
    explicit MemorySource(const char* text) : _p(text), _close(text) {}

    int peek() const { return *_p ? static_cast<unsigned char>(*_p) : EOF; }
    void advance() { ++_p; }
    size_t ordinaryRun(const char** start) const {
        *start = _p;
        return strcspn(_p, "\n\r{\\");
    }
    void skip(size_t n) { _p += n; }
    void markClose() { _close = _p; }
    void stopAfterPiece() {}

    const char* position() const { return _p; }
    const char* closePosition() const { return _close; }

private:
    const char* _p;
    const char* _close;
};

// Collects the inner text; remembers when the buffer could not grow.
class CopySink {
public:
    explicit CopySink(KtTextChunkList& text) : _text(text), _failed(false) {}
    void put(char c) {
        if (!_failed && !_text.append(c))
            _failed = true;
    }
    void put(const char* s, size_t n) {
        if (!_failed && !_text.append(s, n))
            _failed = true;
    }
    bool failed() const { return _failed; }

private:
    KtTextChunkList& _text;
    bool _failed;
};

class DiscardSink {
public:
    void put(char) {}
    void put(const char*, size_t) {}
    bool failed() const { return false; }
};

template <class Source> void skipBlanks(Source& in) {
    while (in.peek() == ' ' || in.peek() == '\t')
        in.advance();
}

template <class Source> void skipCarriageReturns(Source& in) {
    while (in.peek() == '\r')
        in.advance();
}

// Copies up to the line feed that ends the current line (not included). A backslash directly
// before a line break continues over it: the backslash, the line feed and the next line are
// copied too. Carriage returns are never copied.
template <class Source, class Sink> void copyContinuedLine(Source& in, Sink& out) {
    for (;;) {
        int c = in.peek();
        if (c == EOF || c == '\n')
            return;
        in.advance();
        if (c == '\r' || c == '\0')
            continue;
        out.put(static_cast<char>(c));
        if (c == '\\') {
            skipCarriageReturns(in);
            if (in.peek() == '\n') {
                in.advance();
                out.put('\n');
            }
        }
    }
}

bool reportUnclosed(const KtStr& tag, KtMessageList* list) {
    KtReportUnclosedBlock(tag, list);
    return false;
}

template <class Source>
bool reportTrailingCharacter(Source& in, int c, const KtStr& tag, KtMessageList* list) {
    in.stopAfterPiece();
    KtError(list, "Invalid character ('%c') trailing '%c' for '%s'.", c, '}',
            KtQuoteForMessage(tag.charsOrEmpty()).chars());
    return false;
}

// Reads a block's inner text from its first line up to and including the closing line.
// Returns false after pushing an error.
template <class Source, class Sink>
bool scanBlockText(Source& in, Sink& out, const KtStr& tag, KtMessageList* list) {
    int depth = 1;
    for (;;) {
        if (out.failed()) {
            KtError(list, "Insufficient memory.");
            return false;
        }
        // Start of a line: the indentation is not copied.
        skipBlanks(in);
        int c = in.peek();
        if (c == EOF)
            return reportUnclosed(tag, list);

        if (c == '}') {
            if (depth == 1)
                in.markClose();
            in.advance();
            skipBlanks(in);
            if (in.peek() == '#') {
                while (in.peek() != '\n' && in.peek() != EOF)
                    in.advance();
            }
            c = in.peek();
            if (c != '\n' && c != '\r' && c != EOF)
                return reportTrailingCharacter(in, c, tag, list);
            skipCarriageReturns(in);
            c = in.peek();
            if (c != '\n' && c != EOF)
                return reportTrailingCharacter(in, c, tag, list);
            if (c == '\n')
                in.advance();
            if (--depth == 0)
                return true;
            out.put('}');
            if (c == EOF)
                return reportUnclosed(tag, list);
            out.put('\n');
            continue;
        }

        if (c == '#') {
            // A comment line becomes an empty line; a backslash does not continue it.
            while (in.peek() != '\n' && in.peek() != EOF)
                in.advance();
            if (in.peek() == EOF)
                return reportUnclosed(tag, list);
            in.advance();
            out.put('\n');
            continue;
        }

        // Any other line is copied as it stands, watching for '{' at its end and for a
        // backslash before its line break.
        for (;;) {
            const char* run;
            size_t n;
            while ((n = in.ordinaryRun(&run)) > 0) {
                out.put(run, n);
                in.skip(n);
            }
            c = in.peek();
            if (c == EOF)
                return reportUnclosed(tag, list);
            in.advance();
            if (c == '\n') {
                out.put('\n');
                break;
            }
            if (c == '\r' || c == '\0')
                continue;
            out.put(static_cast<char>(c));
            if (c == '{') {
                while (in.peek() == ' ' || in.peek() == '\t') {
                    out.put(static_cast<char>(in.peek()));
                    in.advance();
                }
                if (in.peek() == '#')
                    copyContinuedLine(in, out);
                skipCarriageReturns(in);
                if (in.peek() == '\n' || in.peek() == EOF)
                    ++depth;
            } else if (c == '\\') {
                skipCarriageReturns(in);
                if (in.peek() == '\n') {
                    // The next line continues this one's value: copied without looking at it.
                    in.advance();
                    out.put('\n');
                    copyContinuedLine(in, out);
                }
            }
        }
    }
}

// The common case of readCappedLine: the line feed within the first piece in the stream's
// buffer, so that getline would neither refill the buffer nor change the stream's state. The
// line is taken where it stands and true given; else nothing is read and false given.
inline bool takeBufferedLine(std::istream& is, size_t cap, const char** data, size_t* size) {
    std::streambuf* buf = is.rdbuf();
    if (is.rdstate() != std::ios_base::goodbit || is.tie() || !buf)
        return false;
    const char* begin = GetArea::begin(buf);
    const size_t available = size_t(GetArea::end(buf) - begin);
    if (available == 0)
        return false;
    const void* lineFeed = memchr(begin, '\n', std::min(available, size_t(256)));
    if (!lineFeed)
        return false;
    const size_t taken = size_t(static_cast<const char*>(lineFeed) - begin);
    size_t n = taken;
    if (n > 0 && begin[n - 1] == '\r')
        --n;
    if (n > cap)
        return false;
    GetArea::consume(buf, taken + 1);
    *data = begin;
    *size = n;
    return true;
}

// What the line that starts at `begin` holds, within [begin, limit): its line feed, and the
// first ':' and the first zero byte before it; each null when there is none.
struct LineMarks {
    const char* lineFeed;
    const char* colon;
    const char* zero;
};

// The marks, found in one pass, sixteen characters at a time where the processor has the
// instructions for it.
inline LineMarks findLineMarks(const char* begin, const char* limit) {
    LineMarks marks{nullptr, nullptr, nullptr};
#if defined(__SSE2__)
    const char* p = begin;
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i colons = _mm_set1_epi8(':');
    const __m128i zeros = _mm_setzero_si128();
    while (limit - p >= 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned lineFeed = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, lineFeeds)));
        unsigned colon = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, colons)));
        unsigned zero = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, zeros)));
        if (lineFeed != 0) {
            // Only what stands before the line feed counts.
            const unsigned before = (lineFeed & (0u - lineFeed)) - 1;
            colon &= before;
            zero &= before;
        }
        if (colon != 0 && !marks.colon)
            marks.colon = p + __builtin_ctz(colon);
        if (zero != 0 && !marks.zero)
            marks.zero = p + __builtin_ctz(zero);
        if (lineFeed != 0) {
            marks.lineFeed = p + __builtin_ctz(lineFeed);
            return marks;
        }
        p += 16;
    }
    for (; p != limit; ++p) {
        const char c = *p;
        if (c == '\n') {
            marks.lineFeed = p;
            break;
        }
        if (c == ':' && !marks.colon)
            marks.colon = p;
        else if (c == '\0' && !marks.zero)
            marks.zero = p;
    }
#else
    if (begin == limit)
        return marks; // also a stream buffer without a get area
    marks.lineFeed = static_cast<const char*>(memchr(begin, '\n', size_t(limit - begin)));
    if (marks.lineFeed) {
        const size_t n = size_t(marks.lineFeed - begin);
        marks.colon = static_cast<const char*>(memchr(begin, ':', n));
        marks.zero = static_cast<const char*>(memchr(begin, '\0', n));
    }
#endif
    return marks;
}

// The marks of the next line among the first 256 characters of the stream's buffer, when the
// stream is good and untied: the buffer, where its characters begin and the marks; false when
// the buffer cannot be read directly.
inline bool markBufferedLine(std::istream& is, std::streambuf** buf, const char** begin,
                             LineMarks* marks) {
    *buf = is.rdbuf();
    if (is.rdstate() != std::ios_base::goodbit || is.tie() || !*buf)
        return false;
    *begin = GetArea::begin(*buf);
    const size_t available = size_t(GetArea::end(*buf) - *begin);
    *marks = findLineMarks(*begin, *begin + std::min(available, size_t(256)));
    return true;
}

// takeBufferedLine for the first line of an entry, which also gives where the line's first
// ':' and first zero byte stand (each null when there is none).
inline bool takeBufferedEntryLine(std::istream& is, const char** data, size_t* size,
                                  const char** colon, const char** zero) {
    std::streambuf* buf = nullptr;
    const char* begin = nullptr;
    LineMarks marks{};
    if (!markBufferedLine(is, &buf, &begin, &marks) || !marks.lineFeed)
        return false;
    const size_t taken = size_t(marks.lineFeed - begin);
    size_t n = taken;
    if (n > 0 && begin[n - 1] == '\r')
        --n;
    GetArea::consume(buf, taken + 1);
    *data = begin;
    *size = n;
    *colon = marks.colon;
    *zero = marks.zero;
    return true;
}

// KtStr::readLine that stops once the line has more than `cap` characters: then *tooLong is
// set and the rest of the line stays unread. False, with no line, at the end of input.
// The line is taken in pieces of at most 255 characters, a carriage return that ends a piece
// dropped; after a full piece a carriage return or a line feed ends the line. The pieces come
// through getline, which scans the stream's buffer in runs, and are taken as get(piece, 256)
// takes them: a line feed getline consumed stands for the one that follows the piece. Zero
// bytes are kept, as readLine keeps them, for the callers to judge. The line is left in
// *data and *size: on `chunk` (256 bytes) for a line of one piece, on `text` for a longer
// one, or on the stream's own buffer when the whole line of one piece and its line feed are
// there already (then nothing of the stream changes but its position).
bool readCappedLine(std::istream& is, char* chunk, std::string& text, size_t cap, bool* tooLong,
                    const char** data, size_t* size) {
    *tooLong = false;
    if (takeBufferedLine(is, cap, data, size))
        return true;
    size_t firstLength = 0;
    bool joined = false;
    bool first = true;
    for (;;) {
        if (!first && !joined) {
            text.assign(chunk, firstLength);
            joined = true;
        }
        is.getline(chunk, 256, '\n');
        std::streamsize got = is.gcount();
        if (first && got == 0 && is.eof()) {
            *data = nullptr;
            *size = 0;
            return false;
        }
        // Stopped at neither the end nor a full piece: the line feed was taken.
        const bool lineFeedTaken = got > 0 && !is.fail() && !is.eof();
        if (lineFeedTaken)
            --got;
        if (is.fail() || is.bad()) {
            // A full piece (or nothing at all at the end): what was stored stands.
            const bool bad = is.bad();
            is.clear();
            if (bad)
                got = 0;
        }
        if (got > 0 && chunk[got - 1] == '\r')
            --got;
        if (first)
            firstLength = size_t(got);
        else
            text.append(chunk, size_t(got));
        first = false;
        if ((joined ? text.size() : firstLength) > cap) {
            *tooLong = true;
            if (lineFeedTaken)
                is.unget();
            break;
        }
        if (lineFeedTaken)
            break;
        int next = is.peek();
        if (next == '\n' || next == '\r') {
            is.get();
            break;
        }
        if (next == EOF) {
            is.clear();
            break;
        }
    }
    *data = joined ? text.data() : chunk;
    *size = joined ? text.size() : firstLength;
    return true;
}

// The string of n bytes at p, zero bytes included.
KtStr strOfBytes(const char* p, size_t n) {
    if (n == 0)
        return KtStr("");
    if (!memchr(p, '\0', n))
        return KtStr(p, static_cast<int>(n));
    KtStr result("");
    result.resize(static_cast<int>(n));
    memcpy(const_cast<char*>(result.chars()), p, n);
    return result;
}

// White space as KtStr's trims take it; a zero byte is not white space and stops a trim.
inline bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline void trimView(const char** begin, const char** end) {
    const char* b = *begin;
    const char* e = *end;
    while (b != e && isTrimmed(*b))
        ++b;
    while (e != b && isTrimmed(e[-1]))
        --e;
    *begin = b;
    *end = e;
}

// Puts the simple entry of one line into *entry: the tag is the text of [begin, end) before
// the ':', the value the text after it, each trimmed; `zeroInValue` says whether the value
// holds a zero byte (the tag never does).
inline void setOneLineEntry(KtTagView* entry, const char* begin, const char* colon, const char* end,
                            bool zeroInValue) {
    const char* tagBegin = begin;
    const char* tagEnd = colon;
    trimView(&tagBegin, &tagEnd);
    const char* valueBegin = colon + 1;
    const char* valueEnd = end;
    // The first zero byte lies after the ':' and stops the value's trims.
    trimView(&valueBegin, &valueEnd);
    entry->tag = tagBegin;
    entry->tagLength = size_t(tagEnd - tagBegin);
    entry->value = valueBegin;
    entry->valueLength = size_t(valueEnd - valueBegin);
    entry->valueHoldsZeroByte = zeroInValue;
    entry->kind = KtTagView::Simple;
}

// The common entry, read without the general reader: a whole line in the stream's buffer
// (takeBufferedEntryLine's case) that is neither blank nor a comment, holds a ':' before any
// zero byte and does not end in a backslash. When the next line is one, it is read as
// readEntry reads it and true given; else nothing is read.
inline bool takeOneLineEntry(std::istream& is, KtTagView* entry) {
    std::streambuf* buf = nullptr;
    const char* begin = nullptr;
    LineMarks marks{};
    if (!markBufferedLine(is, &buf, &begin, &marks) || !marks.lineFeed || !marks.colon ||
        (marks.zero && marks.zero < marks.colon))
        return false;
    const char* end = marks.lineFeed;
    if (end[-1] == '\r')
        --end;
    // White space holds no ':': the text starts before the ':'.
    const char* text = begin;
    while (isTrimmed(*text))
        ++text;
    if (*text == '#' || (end[-1] == '\\' && end != marks.colon + 1))
        return false;
    GetArea::consume(buf, size_t(marks.lineFeed - begin) + 1);
    setOneLineEntry(entry, text, marks.colon, end, marks.zero != nullptr);
    return true;
}

// The message quotes at most the first 40 characters of `line`, up to a zero byte.
void reportLongLine(const char* line, size_t length, KtMessageList* list) {
    KtStr text;
    text.format("Line longer than %zu characters: '", KtMaxTagLineLength);
    text += KtQuoteForMessage(KtStr(line, static_cast<int>(std::min(length, size_t(40)))), 40);
    text += "...'.";
    KtAddError(list, text);
}

// A block entry, or a line that is neither kind; `line` is its line, leading white space
// dropped.
bool readBlockOrFail(std::istream& is, const KtStr& line, KtStr* tag, KtStr* value,
                     KtMessageList* list) {
    int pos;
    if (line.findChar('{', &pos)) {
        KtStr blockTag = line.left(pos);
        blockTag.trimLeading().trimTrailing();
        *tag = blockTag;
        KtStr rest = line.dropLeft(pos + 1);
        rest.trimLeading().trimTrailing();
        rest.skipComments(true, true);
        if (rest.length() > 0) {
            KtError(list, "Invalid characters trailing '{' for '%s'.",
                    KtQuoteForMessage(blockTag).chars());
            return false;
        }
        KtTextChunkList text;
        bool failed = false;
        {
            // The source hands back to the stream what it took from the buffer when it ends.
            StreamSource in(is);
            CopySink out(text);
            if (!scanBlockText(in, out, blockTag, list))
                return false;
            failed = out.failed();
        }
        if (failed) {
            KtError(list, "Insufficient memory.");
            return false;
        }
        *value = text.toStr();
        // A closing line at the very end of the input counts as read, as a last line
        // without a line feed does for readLine.
        if (!is.bad())
            is.clear();
        return true;
    }
    KtReportTagSyntaxError(line, list);
    return false;
}

// Reads the next entry into *entry. A simple entry is parsed as views on the line read; the
// tag and the ':' searched for end at the line's first zero byte, as they would in the line as
// a C string, so the tag never holds one. A block's tag and text go to *blockTag and
// *blockValue (the tag before the text is read). *lineRead becomes true once a line was taken.
bool readEntry(std::istream& is, KtTagView* entry, KtStr* blockTag, KtStr* blockValue,
               bool* lineRead, KtMessageList* list) {
    entry->kind = KtTagView::End;
    for (;;) {
        bool tooLong = false;
        const char* data;
        size_t size;
        // The line's first ':' and zero byte, when the line came from the stream's buffer.
        const char* colon = nullptr;
        const char* zero = nullptr;
        const bool marked = takeBufferedEntryLine(is, &data, &size, &colon, &zero);
        if (!marked) {
            const bool got = readCappedLine(is, entry->piece, entry->pieces, KtMaxTagLineLength,
                                            &tooLong, &data, &size);
            if (tooLong) {
                reportLongLine(data, size, list);
                return false;
            }
            if (!got)
                return true;
        }
        const char* begin = data;
        const char* end = begin + size;
        while (begin != end && isTrimmed(*begin))
            ++begin;
        *lineRead = true;
        if (begin == end || *begin == '#')
            continue;

        // Leading white space holds neither a ':' nor a zero byte: the marks of the whole line
        // are those of the text from `begin`.
        if (!marked) {
            zero = static_cast<const char*>(memchr(begin, '\0', size_t(end - begin)));
            colon =
                static_cast<const char*>(memchr(begin, ':', size_t((zero ? zero : end) - begin)));
        } else if (colon && zero && zero < colon) {
            colon = nullptr;
        }
        const char* const textEnd = zero ? zero : end;
        if (!colon) {
            if (!readBlockOrFail(is, strOfBytes(begin, size_t(end - begin)), blockTag, blockValue,
                                 list))
                return false;
            entry->kind = KtTagView::Block;
            return true;
        }

        if (colon + 1 == end || end[-1] != '\\') {
            setOneLineEntry(entry, begin, colon, end, textEnd != end);
            return true;
        }
        const char* tagBegin = begin;
        const char* tagEnd = colon;
        trimView(&tagBegin, &tagEnd);
        const char* valueBegin = colon + 1;
        const char* valueEnd = end;
        // A trailing backslash continues the value on the next line, joined by a line
        // feed; the value as a whole stays within the cap. The next lines may take the
        // buffers of this one: its tag and its text for the message are kept apart.
        std::string& joined = entry->joined;
        joined.assign(valueBegin, valueEnd);
        entry->tagText.assign(tagBegin, tagEnd);
        bool firstKept = false;
        while (!joined.empty() && joined.back() == '\\') {
            joined.back() = '\n';
            if (!firstKept) {
                entry->firstLine.assign(begin, end);
                firstKept = true;
            }
            const size_t room = KtMaxTagLineLength - joined.size();
            if (!readCappedLine(is, entry->piece, entry->pieces, room, &tooLong, &data, &size))
                break;
            if (tooLong) {
                reportLongLine(entry->firstLine.data(), entry->firstLine.size(), list);
                return false;
            }
            joined.append(data, size);
        }
        tagBegin = entry->tagText.data();
        tagEnd = tagBegin + entry->tagText.size();
        valueBegin = joined.data();
        valueEnd = valueBegin + joined.size();
        trimView(&valueBegin, &valueEnd);
        entry->valueHoldsZeroByte =
            memchr(valueBegin, '\0', size_t(valueEnd - valueBegin)) != nullptr;
        entry->tag = tagBegin;
        entry->tagLength = size_t(tagEnd - tagBegin);
        entry->value = valueBegin;
        entry->valueLength = size_t(valueEnd - valueBegin);
        entry->kind = KtTagView::Simple;
        return true;
    }
}

bool readTag(std::istream& is, KtStr* tag, KtStr* value, bool* isSimpleValue, KtMessageList* list) {
    KtTagView entry;
    bool lineRead = false;
    const bool ok =
        takeOneLineEntry(is, &entry) || readEntry(is, &entry, tag, value, &lineRead, list);
    if (lineRead && isSimpleValue)
        *isSimpleValue = false;
    if (!ok)
        return false;
    if (entry.kind == KtTagView::Simple) {
        *tag = KtStr(entry.tag, static_cast<int>(entry.tagLength));
        // A value without a zero byte is copied in one step.
        *value = entry.valueHoldsZeroByte || entry.valueLength == 0
                     ? strOfBytes(entry.value, entry.valueLength)
                     : KtStr(entry.value, static_cast<int>(entry.valueLength));
        if (isSimpleValue)
            *isSimpleValue = true;
    }
    return true;
}

} // namespace

void KtReportTagSyntaxError(const KtStr& line, KtMessageList* list) {
    KtStr text("No ':' or '{' following tag '");
    text += KtQuoteForMessage(line.charsOrEmpty());
    text += "'.";
    KtAddError(list, text);
}

void KtReportUnclosedBlock(const KtStr& tag, KtMessageList* list) {
    KtStr text("Hit end of file without reading '}' for tag ");
    text += KtQuoteForMessage(tag.charsOrEmpty());
    KtAddError(list, text);
}

bool KtReadTagView(std::istream& is, KtTagView* entry, KtMessageList* list) {
    try {
        bool lineRead = false;
        if (!entry->blockTag.isNull())
            entry->blockTag = KtStr();
        if (!entry->blockValue.isNull())
            entry->blockValue = KtStr();
        if (takeOneLineEntry(is, entry))
            return true;
        return readEntry(is, entry, &entry->blockTag, &entry->blockValue, &lineRead, list);
    } catch (const std::bad_alloc&) {
        KtError(list, "Insufficient memory.");
        return false;
    }
}

bool KtReadTag(std::istream& is, KtStr* tag, KtStr* value, bool* isSimpleValue,
               KtMessageList* list) {
    // Memory running out while a long entry is collected is an error of this read, never an
    // abort of the program.
    try {
        return readTag(is, tag, value, isSimpleValue, list);
    } catch (const std::bad_alloc&) {
        KtError(list, "Insufficient memory.");
        return false;
    }
}

KtBlockEnd KtScanBlock(const char* text, const KtStr& tag, KtMessageList* list) {
    MemorySource in(text);
    DiscardSink out;
    KtBlockEnd result;
    if (scanBlockText(in, out, tag, list)) {
        result.end = in.closePosition();
        result.next = in.position();
    } else {
        result.end = result.next = in.position();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Token readers of KtStr: each reads from the front of the string and removes what it read.

namespace {

bool isIdentifierStart(char c) {
    return isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdentifierChar(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

KtStr& trimFront(KtStr& s, bool keepLineBreaks = false) {
    return s.isNull() ? s : s.trimLeading(keepLineBreaks);
}

} // namespace

int KtStr::identifierLength() const {
    if (length() == 0 || !isIdentifierStart(chars()[0]))
        return 0;
    const char* s = chars();
    int n = 1;
    while (isIdentifierChar(s[n]))
        ++n;
    return n;
}

KtStr KtStr::readIdentifier(KtMessageList* list) {
    trimFront(*this);
    if (length() == 0) {
        KtError(list, "Expecting identifier.");
        return KtStr();
    }
    int n = identifierLength();
    if (n == 0) {
        KtError(list, "Invalid identifier.");
        return KtStr();
    }
    KtStr result(chars(), n);
    remove(0, n);
    return result;
}

bool KtStr::readLong(long* value, KtMessageList* list) {
    trimFront(*this);
    const char* start = charsOrEmpty();
    char* end = nullptr;
    *value = strtol(start, &end, 10);
    if (end == start) {
        KtError(list, "Invalid integer value.");
        return false;
    }
    remove(0, static_cast<int>(end - start));
    return true;
}

bool KtStr::readLong(long* value) {
    return readLong(value, &KtDefaultMessageList);
}

bool KtStr::readInt(int* value, KtMessageList* list) {
    long v;
    if (!readLong(&v, list))
        return false;
    *value = static_cast<int>(v);
    return true;
}

bool KtStr::readInt(int* value) {
    return readInt(value, &KtDefaultMessageList);
}

namespace {

// strtoul with base 0, so "0x" reads hexadecimal and a leading 0 octal. The value is stored
// even on failure.
bool readUnsignedValue(KtStr& s, unsigned long* value, KtMessageList* list) {
    trimFront(s);
    const char* start = s.charsOrEmpty();
    char* end = nullptr;
    *value = strtoul(start, &end, 0);
    if (end == start) {
        KtError(list, "Invalid integer value.");
        return false;
    }
    s.remove(0, static_cast<int>(end - start));
    return true;
}

} // namespace

bool KtStr::readUnsigned(unsigned long* value) {
    return readUnsignedValue(*this, value, &KtDefaultMessageList);
}

bool KtStr::readUnsigned(int* value, KtMessageList* list) {
    unsigned long v;
    if (!readUnsignedValue(*this, &v, list))
        return false;
    *value = static_cast<int>(v);
    return true;
}

bool KtStr::readUnsigned(unsigned long* value, KtMessageList* list) {
    unsigned long v;
    if (!readUnsignedValue(*this, &v, list))
        return false;
    *value = v;
    return true;
}

bool KtStr::readBool(bool* value, KtMessageList* list) {
    trimFront(*this);
    const char* s = charsOrEmpty();
    int n = 0;
    while (isalnum(static_cast<unsigned char>(s[n])))
        ++n;
    bool b;
    if (!KtStr(s, n).toBool(&b)) {
        KtError(list, "Invalid boolean value.");
        return false;
    }
    *value = b;
    remove(0, n);
    return true;
}

bool KtStr::readDouble(double* value, bool report, KtMessageList* list) {
    trimFront(*this);
    if (length() == 0) {
        if (report)
            KtError(list, "No value given.");
        return false;
    }
    const char* start = charsOrEmpty();
    char* end = nullptr;
    *value = strtod(start, &end);
    if (end == start || !std::isfinite(*value)) {
        if (report)
            KtError(list, "Invalid floating point value.");
        return false;
    }
    remove(0, static_cast<int>(end - start));
    return true;
}

bool KtStr::readDouble(double* value, bool report) {
    return readDouble(value, report, &KtDefaultMessageList);
}

bool KtStr::readFloat(float* value, KtMessageList* list) {
    double v;
    if (!readDouble(&v, true, list))
        return false;
    *value = static_cast<float>(v);
    return true;
}

bool KtStr::readFloat(float* value) {
    return readFloat(value, &KtDefaultMessageList);
}

bool KtStr::readToken(KtStr* out, const char* delims, KtMessageList* list) {
    const char* s = charsOrEmpty();
    size_t start = strspn(s, delims);
    if (s[start] == '\0') {
        KtError(list, "Expecting token.");
        *out = "";
        return false;
    }
    size_t n = strcspn(s + start, delims);
    *out = KtStr(s + start, static_cast<int>(n));
    if (s[start + n] == '\0')
        *this = KtStr();
    else
        remove(0, static_cast<int>(start + n + 1));
    return true;
}

bool KtStr::readUntil(char c, KtStr* out) {
    int pos;
    if (isNull() || !findChar(c, &pos)) {
        KtReportError("'%c' expected.", c);
        return false;
    }
    *out = KtStr(chars(), pos);
    remove(0, pos);
    return true;
}

bool KtStr::expect(const char* text, KtMessageList* list) {
    trimFront(*this);
    if (std::strncmp(charsOrEmpty(), text, strlen(text)) != 0) {
        KtError(list, "'%s' expected.", text);
        return false;
    }
    remove(0, static_cast<int>(strlen(text)));
    return true;
}

bool KtStr::readDelimited(char quote, KtStr* out, KtMessageList* list) {
    char quoteText[2] = {quote, '\0'};
    if (!expect(quoteText, list))
        return false;
    const char* s = chars();
    int i = 0;
    for (;;) {
        if (s[i] == '\0') {
            KtError(list, "No closing '%c' found.", quote);
            return false;
        }
        if (s[i] == quote)
            break;
        // A backslash protects the character after it (unless the text ends there).
        if (s[i] == '\\' && s[i + 1] != '\0')
            ++i;
        ++i;
    }
    KtStr quoted(s, i);
    remove(0, i);
    char escapedQuote[3] = {'\\', quote, '\0'};
    quoted.replaceAll(escapedQuote, quoteText);
    quoted.replaceAll("\\\\", "\\");
    *out = quoted;
    return expect(quoteText, list);
}

bool KtStr::readQuoted(KtStr* out, KtMessageList* list) {
    return readDelimited('"', out, list);
}

bool KtStr::readSingleQuoted(KtStr* out) {
    return readDelimited('\'', out, &KtDefaultMessageList);
}

KtStr& KtStr::dropLine() {
    int pos;
    if (!isNull() && findChar('\n', &pos))
        remove(0, pos + 1);
    else
        *this = "";
    return *this;
}

KtStr& KtStr::skipComments(bool skipCommentLines, bool keepLineBreaks) {
    trimFront(*this, keepLineBreaks);
    if (skipCommentLines) {
        while (length() > 0 && chars()[0] == '#') {
            dropLine();
            trimFront(*this, keepLineBreaks);
        }
    }
    return *this;
}

KtStr& KtStr::skipComments(bool skipCommentLines) {
    return skipComments(skipCommentLines, false);
}

bool KtStr::isOption() const {
    if (isNull() || length() == 0 || chars()[0] != '-')
        return false;
    float unused;
    return !toFloat(&unused, true);
}

bool KtGetLineCapped(std::istream& is, std::string& line, size_t max) {
    line.clear();
    std::istream::sentry ok(is, true);
    if (!ok)
        return false;
    std::streambuf* buf = is.rdbuf();
    using Traits = std::char_traits<char>;
    for (;;) {
        const int c = buf->sbumpc();
        if (c == Traits::eof()) {
            is.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
            return !line.empty();
        }
        if (c == '\n')
            return true;
        if (line.size() >= max) {
            buf->sungetc();
            is.setstate(std::ios::failbit);
            return false;
        }
        line.push_back(char(c));
    }
}
