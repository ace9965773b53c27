// Lines of a fixed-column file formatted into a buffer that goes to the stream in blocks of
// about 32 KiB, so that memory stays bounded and the stream sees few large writes. Numbers
// come out as the stream's default formatting gives them (right-aligned in their width,
// blank-filled), floats through to_chars in the bytes of "%.*f".
#pragma once

#include <charconv>
#include <cstring>
#include <ostream>
#include <string>

class KhLineBuffer {
public:
    explicit KhLineBuffer(std::ostream& os) : _os(os) { _out.reserve(kBlock + 1024); }
    ~KhLineBuffer() { flush(); }
    KhLineBuffer(const KhLineBuffer&) = delete;
    KhLineBuffer& operator=(const KhLineBuffer&) = delete;

    // Text up to its zero byte.
    void text(const char* s) { _out += s; }
    void put(char c) { _out += c; }
    void blanks(int n) {
        if (n > 0)
            _out.append(size_t(n), ' ');
    }
    // As `os.width(width); os << value`.
    void integer(long value, int width = 0) {
        char digits[24];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
        padded(digits, r.ptr, width);
    }
    // As `os << value` under std::ios::fixed and the precision, in the width.
    void fixed(float value, int precision, int width = 0) {
        char digits[400]; // the widest finite float in fixed notation fits
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, double(value),
                                                     std::chars_format::fixed, precision);
        padded(digits, r.ptr, width);
    }
    // Ends a line; a full block goes to the stream.
    void endLine() {
        _out += '\n';
        if (_out.size() >= kBlock)
            flush();
    }
    void flush() {
        if (!_out.empty()) {
            _os.write(_out.data(), std::streamsize(_out.size()));
            _out.clear();
        }
    }

private:
    static const size_t kBlock = size_t(1) << 15;

    std::ostream& _os;
    std::string _out;

    void padded(const char* first, const char* last, int width) {
        blanks(width - int(last - first));
        _out.append(first, last);
    }
};
