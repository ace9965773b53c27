/*
 * Appends text pieces to one growing string, each call returning the builder so that calls chain.
 * Cutting and padding end up in the char-pointer form of padded, which RowPadded reaches too.
 * Printf-style pieces pass through a fixed buffer first.
 */
#include "editor/RowTextFormat.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

RowTextFormat& RowTextFormat::add(const char* text) {
    if (text && *text)
        _text += text;
    return *this;
}

RowTextFormat& RowTextFormat::padded(const char* text, int width) {
    if (width <= 0)
        return *this;
    // At most width characters are read: at width 5, "ab" gives 2 characters and 3 blanks,
    // "abcdefg" its first 5.
    const int length = text ? int(strnlen(text, size_t(width))) : 0;
    if (length > 0)
        _text += KtStr(text, length, KtStr::knownLength);
    return blanks(width - length);
}

RowTextFormat& RowTextFormat::padded(const KtStr& text, int width) {
    return padded(text.chars(), width);
}

RowTextFormat& RowTextFormat::format(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, so 1500 is cut to 1023; a negative result adds
    // nothing.
    if (n > 0)
        _text += KtStr(buffer, n < int(sizeof buffer) ? n : int(sizeof buffer) - 1, KtStr::knownLength);
    return *this;
}

KtStr RowFormat(const char* format, ...) {
    KtCNumericScope numbers;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n <= 0)
        return KtStr("");
    return KtStr(buffer, n < int(sizeof buffer) ? n : int(sizeof buffer) - 1, KtStr::knownLength);
}

KtStr RowPadded(const KtStr& text, int width) {
    RowTextFormat out;
    out.padded(text, width);
    return out.text();
}
