// Lines of a fixed-column file formatted into a buffer that goes to the stream in blocks of
// about 32 KiB, so that memory stays bounded and the stream sees few large writes. Numbers
// come out as the stream's default formatting gives them (right-aligned in their width,
// blank-filled), floats in the bytes of "%.*f" (KhFormatFixed, to_chars beyond 9 decimals).
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <ostream>

#include "probdata/KhReadSection.h"

class KhLineBuffer {
public:
    explicit KhLineBuffer(std::ostream& os) : _os(os), _pos(_buf) {}
    ~KhLineBuffer() { flush(); }
    KhLineBuffer(const KhLineBuffer&) = delete;
    KhLineBuffer& operator=(const KhLineBuffer&) = delete;

    // Text up to its zero byte, or n bytes.
    void text(const char* s) { text(s, strlen(s)); }
    void text(const char* s, size_t n) {
        if (n > size_t(_buf + kSize - _pos)) {
            flush();
            if (n > kSize) {
                _os.write(s, std::streamsize(n));
                return;
            }
        }
        memcpy(_pos, s, n);
        _pos += n;
    }
    void put(char c) {
        if (_pos == _buf + kSize)
            flush();
        *_pos++ = c;
    }
    void blanks(int n) {
        // A short run is one copy of fixed size (the bytes beyond the run are overwritten by
        // what follows or never written out).
        if (n > 0 && n <= kShort && room() >= size_t(kShort)) {
            memcpy(_pos, kBlankRun, kShort);
            _pos += n;
            return;
        }
        while (n > 0) {
            if (_pos == _buf + kSize)
                flush();
            const int step = std::min(n, int(_buf + kSize - _pos));
            memset(_pos, ' ', size_t(step));
            _pos += step;
            n -= step;
        }
    }
    // As `os.width(width); os << value`.
    void integer(long value, int width = 0) {
        char digits[kDigits] = {};
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
        const int n = int(r.ptr - digits);
        // The padding and the digits in copies of fixed size when there is room for them.
        if (width <= kShort && room() >= size_t(kShort + kDigits)) {
            const int pad = width > n ? width - n : 0;
            if (pad > 0)
                memcpy(_pos, kBlankRun, kShort);
            memcpy(_pos + pad, digits, kDigits);
            _pos += pad + n;
            return;
        }
        padded(digits, r.ptr, width);
    }
    // As `os << value` under std::ios::fixed and the precision, in the width.
    void fixed(float value, int precision, int width = 0) {
        if (precision >= 0 && precision <= 9 && width <= kKhFixedTextSize) {
            if (size_t(_buf + kSize - _pos) < size_t(kKhFixedTextSize))
                flush();
            _pos = KhFormatFixed(_pos, double(value), precision, width);
            return;
        }
        char digits[400]; // the widest finite float in fixed notation fits
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, double(value),
                                                     std::chars_format::fixed, precision);
        padded(digits, r.ptr, width);
    }
    // As `os << std::left << std::setw(width) << value` under std::ios::fixed.
    void fixedLeft(float value, int precision, int width) {
        if (precision >= 0 && precision <= 9 && room() >= size_t(kKhFixedTextSize + kShort)) {
            char* const first = _pos;
            _pos = KhFormatFixed(_pos, double(value), precision);
            blanks(width - int(_pos - first));
            return;
        }
        if (precision >= 0 && precision <= 9) {
            char digits[kKhFixedTextSize];
            const char* end = KhFormatFixed(digits, double(value), precision);
            text(digits, size_t(end - digits));
            blanks(width - int(end - digits));
            return;
        }
        char digits[400];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, double(value),
                                                     std::chars_format::fixed, precision);
        text(digits, size_t(r.ptr - digits));
        blanks(width - int(r.ptr - digits));
    }
    // As `os << value` in the default (general) notation with the precision, in the width.
    void general(double value, int precision, int width = 0) {
        char digits[64];
        const std::to_chars_result r =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general,
                          precision > 0 ? precision : 1);
        padded(digits, r.ptr, width);
    }
    // Ends a line; a full block goes to the stream.
    void endLine() {
        put('\n');
        if (_pos - _buf >= std::ptrdiff_t(kBlock))
            flush();
    }
    void flush() {
        if (_pos != _buf) {
            _os.write(_buf, std::streamsize(_pos - _buf));
            _pos = _buf;
        }
    }

private:
    static const size_t kBlock = size_t(1) << 15;
    static const size_t kSize = kBlock + 1024;
    // Runs of blanks up to this length and the digits of a long are copied in one fixed-size
    // step.
    static constexpr int kShort = 32;
    static constexpr int kDigits = 24;
    static constexpr const char* kBlankRun = "                                ";

    size_t room() const { return size_t(_buf + kSize - _pos); }

    std::ostream& _os;
    char _buf[kSize];
    char* _pos;

    void padded(const char* first, const char* last, int width) {
        blanks(width - int(last - first));
        text(first, size_t(last - first));
    }
};
