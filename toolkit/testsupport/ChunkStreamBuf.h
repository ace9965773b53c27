// A stream buffer that hands its text out `chunk` characters at a time, as a file or a
// decompressing stream does, so that lines and numbers cross from one get area to the next;
// with a chunk of 0 it has no get area at all and gives one character per call (underflow and
// uflow only).
#pragma once

#include <algorithm>
#include <streambuf>
#include <string>

namespace testsupport {

class ChunkStreamBuf : public std::streambuf {
public:
    ChunkStreamBuf(const std::string& text, size_t chunk) : _text(text), _chunk(chunk) {}

protected:
    // How many characters have been handed out, and the chunk size.
    size_t given() const { return _at; }
    size_t chunk() const { return _chunk; }

    int_type underflow() override {
        if (_chunk == 0)
            return _at < _text.size() ? traits_type::to_int_type(_text[_at]) : traits_type::eof();
        if (gptr() && gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (_at >= _text.size())
            return traits_type::eof();
        const size_t n = std::min(_chunk, _text.size() - _at);
        char* start = &_text[_at];
        setg(start, start, start + n);
        _at += n;
        return traits_type::to_int_type(*gptr());
    }
    int_type uflow() override {
        if (_chunk != 0)
            return std::streambuf::uflow();
        return _at < _text.size() ? traits_type::to_int_type(_text[_at++]) : traits_type::eof();
    }

private:
    std::string _text;
    size_t _chunk;
    size_t _at = 0;
};

} // namespace testsupport
