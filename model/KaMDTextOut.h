// Output helpers of the model definition writers: a line buffer that formats numbers with
// std::to_chars (floats as printf "%g" with six significant digits, the stream's default; a
// float that is not finite is refused on the default message list) and hands whole chunks to
// the stream, and the list walkers the section code shares.
#pragma once

#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>

#include "toolkit/KtList.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"

class KaMDTextOut {
public:
    explicit KaMDTextOut(std::ostream& out) : _out(out) {}
    ~KaMDTextOut() { flush(); }
    KaMDTextOut(const KaMDTextOut&) = delete;
    KaMDTextOut& operator=(const KaMDTextOut&) = delete;

    KaMDTextOut& text(const char* s) { return chars(s, std::strlen(s)); }
    KaMDTextOut& text(const KtStr& s) {
        return s.isNull() ? *this : chars(s.chars(), size_t(s.length()));
    }
    KaMDTextOut& chars(const char* s, size_t n) {
        if (n > sizeof _buffer - _used) {
            flush();
            if (n > sizeof _buffer) {
                _out.write(s, std::streamsize(n));
                return *this;
            }
        }
        std::memcpy(_buffer + _used, s, n);
        _used += n;
        return *this;
    }
    KaMDTextOut& ch(char c) {
        if (_used == sizeof _buffer)
            flush();
        _buffer[_used++] = c;
        return *this;
    }
    // A value that is not finite is refused with an error (the readers refuse "inf" and
    // "nan"), and nothing is written for it.
    KaMDTextOut& num(float v) {
        if (!std::isfinite(v)) {
            KtReportError("A value that is not a finite number cannot be written.");
            return *this;
        }
        room(32);
        std::to_chars_result r = std::to_chars(_buffer + _used, _buffer + sizeof _buffer, double(v),
                                               std::chars_format::general, 6);
        _used = size_t(r.ptr - _buffer);
        return *this;
    }
    KaMDTextOut& num(long long v) {
        room(24);
        std::to_chars_result r = std::to_chars(_buffer + _used, _buffer + sizeof _buffer, v);
        _used = size_t(r.ptr - _buffer);
        return *this;
    }
    KaMDTextOut& num(int v) { return num((long long)v); }
    // Three floats separated by single blanks.
    KaMDTextOut& point(float x, float y, float z) { return num(x).ch(' ').num(y).ch(' ').num(z); }
    // Hands the buffered text to the stream; true when the stream is still good.
    bool flush() {
        if (_used) {
            _out.write(_buffer, std::streamsize(_used));
            _used = 0;
        }
        return bool(_out);
    }
    bool good() { return flush(); }

private:
    void room(size_t n) {
        if (sizeof _buffer - _used < n)
            flush();
    }

    std::ostream& _out;
    char _buffer[16384];
    size_t _used = 0;
};

// A path as written: a leading data-directory path becomes "$" + its variable's name.
KtStr KaMDAbbreviatedPath(const KtStr& path);

// Whether "TAG: value" (or, with asLine, the value on a line of its own) reads back as the
// value through the tag reader and the section lexer: the tag reader's rule for a line in a
// block (KtTagValueProblem); a line of its own must also be non-empty and read back as block
// text, so it must not start with '}' or '#'. A null value is not writable.
bool KaMDValueReadsBack(const KtStr& value, bool asLine = false);
// The path as written (abbreviated), when it reads back as one value and its "$NAME" references
// expand back to the path; otherwise an error naming it and a null result.
KtStr KaMDWritablePath(const KtStr& path, const char* what);
// KaMDValueReadsBack, else the error "<what> \"value\" cannot be written as one value.".
bool KaMDCheckWritable(const KtStr& value, const char* what, bool asLine = false);

// The rest of the stream as one text, for the stream forms of the text-position readers.
inline std::string KaMDStreamText(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class T, class F> void KaForEachListed(const KtList<T*>& list, F f) {
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next())
        f(**static_cast<T* const*>(cursor.data()));
}
