/*
 * Reads characters straight from a stream buffer's get area through two pointers, leaving the
 * stream itself behind until it is needed. The constructor takes over the area and the stream's
 * state, and _fill fetches more when the range runs out. _sync moves the buffer past what was
 * consumed, and release does so a last time before handing the state back.
 */
#include "probdata/KhHeldBuffer.h"

#include <cstddef>
#include <limits>

namespace {

// The get area of any stream buffer, reached through the members a derived class may name.
struct GetArea : std::streambuf {
    static char* current(std::streambuf* b) { return (b->*&GetArea::gptr)(); }
    static char* end(std::streambuf* b) { return (b->*&GetArea::egptr)(); }
    // gbump takes an int, so a longer distance is covered in steps of at most the largest int.
    static void advance(std::streambuf* b, size_t n) {
        const size_t most = size_t(std::numeric_limits<int>::max());
        for (; n > most; n -= most)
            (b->*&GetArea::gbump)(int(most));
        if (n > 0)
            (b->*&GetArea::gbump)(int(n));
    }
};

} // namespace

KhHeldBuffer::KhHeldBuffer(std::istream& is)
    : _is(&is), _buf(is.rdbuf()), _cur(nullptr), _end(nullptr), _state(is.rdstate()),
      _holdsSingle(false), _single(0) {
    if (!_buf) {
        _state |= std::ios::badbit;
        return;
    }
    _cur = GetArea::current(_buf);
    _end = GetArea::end(_buf);
    if (!_cur || _cur > _end)
        _cur = _end = nullptr;
}

void KhHeldBuffer::release() {
    if (!_is)
        return;
    if (_buf)
        _sync();
    if (_state != _is->rdstate())
        _is->setstate(_state);
    _is = nullptr;
    _buf = nullptr;
    // With the stream let go, the state reads as failed from here on.
    _state |= std::ios::failbit;
}

int KhHeldBuffer::_fill() {
    if (!_buf)
        return Traits::eof();
    _sync();
    const int c = _buf->sgetc();
    if (c == Traits::eof())
        return c;
    _cur = GetArea::current(_buf);
    _end = GetArea::end(_buf);
    // A buffer may return a character without exposing it in its get area; a one-character range
    // over _single then stands in.
    if (!_cur || _cur >= _end || Traits::to_int_type(*_cur) != c) {
        _single = Traits::to_char_type(c);
        _cur = &_single;
        _end = &_single + 1;
        _holdsSingle = true;
    }
    return c;
}

void KhHeldBuffer::_sync() {
    if (_holdsSingle) {
        // sgetc did not consume the character, so it is taken from the buffer only if the range
        // was used up.
        if (_cur == _end)
            _buf->sbumpc();
        _holdsSingle = false;
    } else if (_cur) {
        const char* at = GetArea::current(_buf);
        if (at && _cur > at)
            GetArea::advance(_buf, size_t(_cur - at));
    }
    _cur = _end = nullptr;
}

bool KhHeldBuffer::_gatherNumber(KhNumberText& text, bool real) {
    int c = _peek();
    bool mantissa = false, point = false, exponent = false;
    if (c == '+' || c == '-') {
        text.add(char(c));
        c = _next();
    }
    while (c != Traits::eof()) {
        if (c >= '0' && c <= '9') {
            text.add(char(c));
            mantissa = true;
        } else if (real && c == '.' && !point && !exponent) {
            text.add('.');
            point = true;
        } else if (real && (c == 'e' || c == 'E') && !exponent && mantissa) {
            text.add('e');
            exponent = true;
            // In "1e5" the 5 goes back to the loop unconsumed; in "1e+5" the sign is added here
            // and then stepped over.
            c = _next();
            if (c == '+' || c == '-')
                text.add(char(c));
            else
                continue;
        } else {
            break;
        }
        c = _next();
    }
    if (c == Traits::eof())
        _state |= std::ios::eofbit;
    return exponent;
}
