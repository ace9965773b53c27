// The character sources the capture readers parse from: text held in memory, the buffer of an
// open stream (the frame-by-frame readers, which seek), and a stream read in large pieces (the
// whole-file readers). All give the same token rules as the standard stream extraction (white
// space skipped, an optional sign, decimal digits), so that one set of reading steps behaves
// the same over any of them.
#pragma once

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string>

namespace khrd {

inline bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
inline bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// A file in memory walked by a cursor.
class MemorySource {
public:
    MemorySource(const char* begin, const char* end) : _p(begin), _end(end) {}

    bool failed() const { return _failed; }
    bool atEnd() const { return _p >= _end; }
    bool hitEnd() const { return _hitEnd; }
    void setFailed() { _failed = true; }
    size_t left() const { return size_t(_end - _p); }

    int peek() {
        if (_p < _end)
            return static_cast<unsigned char>(*_p);
        _hitEnd = true;
        return -1;
    }
    int bump() {
        if (_p < _end)
            return static_cast<unsigned char>(*_p++);
        _hitEnd = true;
        return -1;
    }
    // The next n bytes in place, or null (nothing taken) when fewer are left.
    const unsigned char* take(size_t n) {
        if (_failed || left() < n)
            return nullptr;
        const unsigned char* at = reinterpret_cast<const unsigned char*>(_p);
        _p += n;
        return at;
    }
    // Appends the characters up to the line break, which is consumed.
    // Appends the rest of the line until line holds max characters; false when the line was
    // cut there (the rest stays unread).
    bool appendLine(std::string& line, size_t max) {
        const size_t room = max > line.size() ? max - line.size() : 0;
        const size_t scan = std::min(left(), room + 1);
        const char* nl = static_cast<const char*>(std::memchr(_p, '\n', scan));
        const char* stop = nl ? nl : _p + scan;
        if (!nl && scan > room) {
            line.append(_p, room);
            _p += room;
            return false;
        }
        line.append(_p, size_t(stop - _p));
        _p = nl ? nl + 1 : _end;
        return true;
    }
    // n bytes; false (failed, at the end) when fewer are left.
    bool readBytes(unsigned char* out, int n) {
        if (_failed)
            return false;
        if (left() < size_t(n)) {
            _p = _end;
            _hitEnd = true;
            _failed = true;
            return false;
        }
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(_p[i]);
        _p += n;
        return true;
    }

private:
    const char* _p;
    const char* _end;
    bool _failed = false;
    bool _hitEnd = false;
};

// An open input stream, read through its buffer; the stream's state follows every read.
class StreamSource {
public:
    explicit StreamSource(std::istream& is) : _is(is), _buf(is.rdbuf()) {
        if (!_buf)
            _is.setstate(std::ios::badbit);
    }

    bool failed() const { return _is.fail(); }
    bool hitEnd() const { return _is.eof(); }
    void setFailed() { _is.setstate(std::ios::failbit); }

    int peek() {
        if (!_buf)
            return -1;
        int c = _buf->sgetc();
        if (c == std::char_traits<char>::eof()) {
            _is.setstate(std::ios::eofbit);
            return -1;
        }
        return static_cast<unsigned char>(c);
    }
    int bump() {
        if (!_buf)
            return -1;
        int c = _buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            _is.setstate(std::ios::eofbit);
            return -1;
        }
        return static_cast<unsigned char>(c);
    }
    bool appendLine(std::string& line, size_t max) {
        for (int c = peek(); c >= 0; c = peek()) {
            if (c == '\n') {
                bump();
                return true;
            }
            if (line.size() >= max)
                return false;
            line.push_back(char(bump()));
        }
        return true;
    }
    // Bytes in place are not offered by a stream; callers read them one by one.
    const unsigned char* take(size_t) { return nullptr; }
    bool readBytes(unsigned char* out, int n) {
        if (_is.fail() || !_buf)
            return false;
        std::streamsize got = _buf->sgetn(reinterpret_cast<char*>(out), n);
        if (got < n) {
            _is.setstate(std::ios::eofbit | std::ios::failbit);
            return false;
        }
        return true;
    }

private:
    std::istream& _is;
    std::streambuf* _buf;
};

// Collects a number token as stream extraction does: a sign, digits and, for a floating-point
// token, a fraction and an exponent. False when no number starts here.
template <class S> bool scanNumber(S& s, char* buf, int size, int& n, bool floating) {
    if (s.failed())
        return false;
    int c = s.peek();
    while (c >= 0 && isSpace(c)) {
        s.bump();
        c = s.peek();
    }
    n = 0;
    bool tooLong = false;
    auto take = [&](int ch) {
        s.bump();
        if (n < size - 1)
            buf[n++] = char(ch);
        else
            tooLong = true;
    };
    if (c == '+' || c == '-') {
        take(c);
        c = s.peek();
    }
    int digits = 0;
    while (c >= 0 && isDigit(c)) {
        take(c);
        ++digits;
        c = s.peek();
    }
    if (floating) {
        if (c == '.') {
            take(c);
            c = s.peek();
            while (c >= 0 && isDigit(c)) {
                take(c);
                ++digits;
                c = s.peek();
            }
        }
        if (digits > 0 && (c == 'e' || c == 'E')) {
            take(c);
            c = s.peek();
            if (c == '+' || c == '-') {
                take(c);
                c = s.peek();
            }
            int exponentDigits = 0;
            while (c >= 0 && isDigit(c)) {
                take(c);
                ++exponentDigits;
                c = s.peek();
            }
            if (exponentDigits == 0)
                digits = 0;
        }
    }
    if (digits == 0 || tooLong) {
        s.setFailed();
        return false;
    }
    buf[n] = '\0';
    return true;
}

// A number as the stream extraction of T takes it, from at most Size - 1 gathered characters.
template <class T, int Size, class S> bool readNumber(S& s, T& value, bool real) {
    char buf[Size];
    int n;
    if (!scanNumber(s, buf, sizeof buf, n, real))
        return false;
    const char* first = buf[0] == '+' ? buf + 1 : buf;
    T v = 0;
    auto r = std::from_chars(first, buf + n, v);
    if (r.ec != std::errc() || r.ptr != buf + n) {
        s.setFailed();
        return false;
    }
    value = v;
    return true;
}

// Whether the next token would be taken by readNumber as T, without storing it: a token that
// cannot be out of range (an int of at most nine digits; a real without exponent of at most 30
// characters, "[sign]digits[.digits]") is taken as it stands, any other one is converted. Real
// values beyond the float range are refused.
template <class S> bool checkInt(S& s) {
    char buf[48];
    int n;
    if (!scanNumber(s, buf, sizeof buf, n, false))
        return false;
    const int digits = n - (buf[0] == '+' || buf[0] == '-');
    if (digits <= 9)
        return true;
    const char* first = buf[0] == '+' ? buf + 1 : buf;
    int v = 0;
    auto r = std::from_chars(first, buf + n, v);
    if (r.ec != std::errc() || r.ptr != buf + n) {
        s.setFailed();
        return false;
    }
    return true;
}

template <class S> bool checkFloat(S& s) {
    char buf[400];
    int n;
    if (!scanNumber(s, buf, sizeof buf, n, true))
        return false;
    if (n <= 30) {
        int i = buf[0] == '+' || buf[0] == '-';
        const int intStart = i;
        while (i < n && isDigit(buf[i]))
            ++i;
        bool plain = i > intStart;
        if (plain && i < n) {
            const int fraction = ++i;
            plain = buf[fraction - 1] == '.';
            while (i < n && isDigit(buf[i]))
                ++i;
            plain = plain && i > fraction;
        }
        if (plain && i == n)
            return true;
    }
    const char* first = buf[0] == '+' ? buf + 1 : buf;
    double v = 0;
    auto r = std::from_chars(first, buf + n, v);
    if (r.ec != std::errc() || r.ptr != buf + n || !(std::fabs(v) <= double(FLT_MAX))) {
        s.setFailed();
        return false;
    }
    return true;
}

template <class S> bool readInt(S& s, int& value) {
    return readNumber<int, 48>(s, value, false);
}

template <class S> bool readDouble(S& s, double& value) {
    return readNumber<double, 400>(s, value, true);
}

// The rest of the line, its line break consumed; false (and failed) when nothing at all was
// left or the line holds more than max characters, which are never all taken into memory.
template <class S> bool readLine(S& s, std::string& line, size_t max) {
    line.clear();
    if (s.failed())
        return false;
    if (s.peek() < 0 || !s.appendLine(line, max)) {
        s.setFailed();
        return false;
    }
    return true;
}

// At most max characters of the line (the line break stays); false when none could be taken.
template <class S> bool getLimited(S& s, std::string& line, int max) {
    line.clear();
    if (s.failed())
        return false;
    int c = s.peek();
    while (c >= 0 && c != '\n' && int(line.size()) < max) {
        line.push_back(char(s.bump()));
        c = s.peek();
    }
    if (line.empty()) {
        s.setFailed();
        return false;
    }
    return true;
}

// Skips at most max characters, stopping after a line break.
template <class S> void ignore(S& s, long long max) {
    if (s.failed())
        return;
    for (long long i = 0; i < max; ++i) {
        int c = s.bump();
        if (c < 0 || c == '\n')
            return;
    }
}

// A stream read in large pieces through a buffer of its own: the whole-file readers walk it
// as they would walk the file in memory, without holding all of it. Bytes asked for in one
// piece (take) are made contiguous by moving the rest of the buffer to its front.
class ChunkedSource {
public:
    explicit ChunkedSource(std::istream& is, size_t chunk = 1 << 20)
        : _is(is), _buf(is.fail() ? nullptr : is.rdbuf()), _store(new char[chunk]),
          _capacity(chunk), _p(_store.get()), _end(_store.get()) {}

    bool failed() const { return _failed; }
    bool hitEnd() const { return _hitEnd; }
    void setFailed() { _failed = true; }

    int peek() {
        if (_p < _end || _fill())
            return static_cast<unsigned char>(*_p);
        _hitEnd = true;
        return -1;
    }
    int bump() {
        if (_p < _end || _fill())
            return static_cast<unsigned char>(*_p++);
        _hitEnd = true;
        return -1;
    }
    // The next n bytes in place, or null (nothing taken) when fewer are left.
    const unsigned char* take(size_t n) {
        if (_failed || !_ensure(n))
            return nullptr;
        const unsigned char* at = reinterpret_cast<const unsigned char*>(_p);
        _p += n;
        return at;
    }
    bool readBytes(unsigned char* out, int n) {
        if (_failed)
            return false;
        if (!_ensure(size_t(n))) {
            _p = _end;
            _hitEnd = true;
            _failed = true;
            return false;
        }
        std::memcpy(out, _p, size_t(n));
        _p += n;
        return true;
    }
    bool appendLine(std::string& line, size_t max) {
        for (;;) {
            if (_p == _end && !_fill())
                return true;
            const char* nl = static_cast<const char*>(std::memchr(_p, '\n', size_t(_end - _p)));
            const char* stop = nl ? nl : _end;
            const size_t room = max > line.size() ? max - line.size() : 0;
            if (size_t(stop - _p) > room) {
                line.append(_p, room);
                _p += room;
                return false;
            }
            line.append(_p, size_t(stop - _p));
            _p = const_cast<char*>(nl ? nl + 1 : _end);
            if (nl)
                return true;
        }
    }
    // The unread bytes in place, at least n of them unless the stream ends sooner; nothing is
    // taken (see skipTo).
    void window(size_t n, const char*& begin, const char*& end) {
        if (!_failed)
            _ensure(n);
        begin = _p;
        end = _end;
    }
    // Takes the bytes of the window up to the given point.
    void skipTo(const char* to) { _p = const_cast<char*>(to); }
    // Bytes taken from the stream so far and not left unread in the buffer.
    long long consumed() const { return _read - (_end - _p); }
    // Reads and drops the rest of the stream, so that a filter reports how it ended.
    void drain() {
        _p = _end;
        while (_fill())
            _p = _end;
        _is.setstate(std::ios::eofbit);
    }

private:
    // Moves the unread bytes to the front and reads more; false when nothing more came.
    bool _fill() {
        if (!_buf)
            return false;
        const size_t rest = _p < _end ? size_t(_end - _p) : 0;
        if (rest && _p != _store.get())
            std::memmove(_store.get(), _p, rest);
        _p = _store.get();
        _end = _p + rest;
        const std::streamsize got = _buf->sgetn(_end, std::streamsize(_capacity - rest));
        if (got <= 0)
            return false;
        _end += got;
        _read += got;
        return true;
    }
    bool _ensure(size_t n) {
        while (size_t(_end - _p) < n) {
            if (n > _capacity) {
                std::unique_ptr<char[]> grown(new char[n]);
                const size_t rest = size_t(_end - _p);
                std::memcpy(grown.get(), _p, rest);
                _store = std::move(grown);
                _capacity = n;
                _p = _store.get();
                _end = _p + rest;
            }
            if (!_fill())
                return false;
        }
        return true;
    }

    std::istream& _is;
    std::streambuf* _buf;
    std::unique_ptr<char[]> _store;
    size_t _capacity;
    char* _p;
    char* _end;
    long long _read = 0;
    bool _failed = false;
    bool _hitEnd = false;
};

// A number token of the usual shape checked in place: "[sign]digits" as an int of at most
// nine digits, or "[sign]digits[.digits]" of at most 30 characters as a real, followed by a
// byte that ends it. True (and taken) when the token is one of these; false, with nothing
// taken, for the generic check to decide.
inline bool quickPlainToken(ChunkedSource& s, bool floating) {
    if (s.failed())
        return false;
    const char *p, *end;
    s.window(64, p, end);
    while (p < end && isSpace(static_cast<unsigned char>(*p)))
        ++p;
    const char* start = p;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char* digits = p;
    while (p < end && isDigit(static_cast<unsigned char>(*p)))
        ++p;
    if (p == digits || p == end)
        return false;
    if (!floating) {
        if (p - digits > 9)
            return false;
        s.skipTo(p);
        return true;
    }
    if (*p == '.') {
        const char* fraction = ++p;
        while (p < end && isDigit(static_cast<unsigned char>(*p)))
            ++p;
        if (p == fraction || p == end)
            return false;
    }
    if (*p == 'e' || *p == 'E' || *p == '.' || p - start > 30)
        return false;
    s.skipTo(p);
    return true;
}

inline bool checkInt(ChunkedSource& s) {
    return quickPlainToken(s, false) || checkInt<ChunkedSource>(s);
}

inline bool checkFloat(ChunkedSource& s) {
    return quickPlainToken(s, true) || checkFloat<ChunkedSource>(s);
}

} // namespace khrd
