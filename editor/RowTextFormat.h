// RowTextFormat: the small text builder the editor's row texts share. Numbers are written in
// the "C" numeric locale whatever the process locale (Xt may set a decimal-comma one), and
// strings are appended whole, so that long names and descriptions are never cut by a format
// buffer.
#pragma once

#include "toolkit/KtStr.h"
#include "toolkit/KtTextValidator.h"

class RowTextFormat {
public:
    RowTextFormat() : _text("") {}
    RowTextFormat(const RowTextFormat&) = delete;
    RowTextFormat& operator=(const RowTextFormat&) = delete;

    // Plain text; a null string adds nothing.
    RowTextFormat& add(const char* text);
    RowTextFormat& add(const KtStr& text) { return add(text.charsOrEmpty()); }
    RowTextFormat& add(char c) {
        _text.appendChars(1, c);
        return *this;
    }
    // The text cut, or padded with blanks on the right, to the width.
    RowTextFormat& padded(const KtStr& text, int width);
    RowTextFormat& padded(const char* text, int width);
    // The text whole, padded with blanks on the right to at least the width ("%-*s").
    RowTextFormat& leftAligned(const KtStr& text, int width) {
        add(text);
        return blanks(width - text.length());
    }
    // A short printf-style piece (numbers and their decorations, at most 1023 characters).
    RowTextFormat& format(const char* format, ...) KT_PRINTF_FORMAT(2, 3);
    RowTextFormat& blanks(int count) {
        if (count > 0)
            _text.appendChars(count, ' ');
        return *this;
    }
    int length() const { return _text.length(); }
    const KtStr& text() const { return _text; }

private:
    KtCNumericScope _numbers;
    KtStr _text;
};

// A printf-style text in the "C" numeric locale (at most 1023 characters).
KtStr RowFormat(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
// The text cut or padded with blanks on the right to the width (a null string reads as empty).
KtStr RowPadded(const KtStr& text, int width);
