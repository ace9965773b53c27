// The characters an input stream's buffer holds, taken straight from its get area: the common
// core of the readers' stream cursors. The buffer is asked for more only when the characters
// held are used up, exactly when the stream's own sgetc would ask, so that a buffer that stops
// at a fault (a zero byte in a text file) reports it at the same moment; a buffer without a get
// area is read one character at a time. The stream's state is taken when the holder is made,
// and the state and the position go back to the stream by release() or the destructor; the
// stream itself must not be used in between.
#pragma once

#include <istream>
#include <streambuf>
#include <string>

// The characters of a number gathered one at a time: the first 64 in place, a longer number
// (as rare as it is) in a string.
class KhNumberText {
public:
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
    const char* first() const { return _n <= sizeof _text ? _text : _long.data(); }
    const char* last() const { return first() + _n; }

private:
    char _text[64];
    std::string _long;
    size_t _n = 0;
};

class KhHeldBuffer {
public:
    typedef std::char_traits<char> Traits;

    explicit KhHeldBuffer(std::istream& is);
    ~KhHeldBuffer() { release(); }
    KhHeldBuffer(const KhHeldBuffer&) = delete;
    KhHeldBuffer& operator=(const KhHeldBuffer&) = delete;

    // Hands the state back to the stream (only ever adding bits, as the stream's own calls
    // do) and the position; later calls fail.
    void release();

protected:
    std::istream* _is;
    std::streambuf* _buf;
    // The characters the buffer holds from the position on; the buffer's own read position is
    // brought up to _cur when more are asked for and on release.
    const char* _cur;
    const char* _end;
    std::ios::iostate _state;
    // A buffer without a get area delivers one character at a time: it is held in _single.
    bool _holdsSingle;
    char _single;

    // The buffer's sgetc, and its snextc for a position known to hold a character.
    int _peek() { return _cur != _end ? Traits::to_int_type(*_cur) : _fill(); }
    int _next() {
        ++_cur;
        return _peek();
    }
    // Moves the buffer to the position and asks it for more; EOF at the end.
    int _fill();
    // Takes the characters passed over from the buffer itself.
    void _sync();
    // Gathers a number from the next character on as a stream's extraction takes it: a sign,
    // digits with, for a real, at most one point and an exponent (after at least one digit)
    // with its own sign, up to the first character that cannot go on; the end of the input
    // sets eofbit. True when an exponent was taken.
    bool _gatherNumber(KhNumberText& text, bool real);
};
