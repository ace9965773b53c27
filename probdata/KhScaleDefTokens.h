// The token rules shared by the scale definition and measured data files (blanks, "#"
// comments, integers, reals, words, quoted strings, measured-constant numbers) and their
// common two-line header.
#pragma once

#include <istream>
#include <string>

#include "math/KtPoint.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"

// Pushes a text composed from file contents, unformatted, as an error or a warning.
void KhScaleReport(bool error, const std::string& text);
inline void KhScaleError(const std::string& text) {
    KhScaleReport(true, text);
}
inline void KhScaleWarning(const std::string& text) {
    KhScaleReport(false, text);
}

// Reads the two header lines: the first must begin with `magic` (at most 80 characters), the
// second is one character and a version whose whole-number part is 1. False, with an error on
// the list, when the header is not accepted.
bool KhReadScaleFileHeader(std::istream& in, const char* magic, KtMessageList* list);

// Whether the file at `path` opens and begins with the header of `magic`; a file that does not
// open gets an error on the default list, a header that does not match only false.
bool KhIsScaleFile(const char* path, const char* magic);

// Token reading over one section's text. Every read first skips blanks, comments and line
// ends; a read that fails pushes "Error reading <what>." (or its own message) and gives false.
class KhScaleTokens {
public:
    typedef KhScaleDefData::ScaleFloat ScaleFloat;
    // Where "*" may stand for an unbounded number, and for which side.
    enum Star { kNoStar, kLowerStar, kUpperStar };

    explicit KhScaleTokens(std::istream& in) : _in(in) {}

    std::istream& stream() { return _in; }
    // Skips blanks, comments and line ends; false at the end of the text.
    bool atToken();
    // Skips blanks and a comment on the current line; the next character (or EOF).
    int skipBlanksOnLine();
    // Consumes up to and including the next line end, or to the end of the text.
    void skipRestOfLine();
    // The next character after skipping to a token, or EOF.
    int peekToken() { return atToken() ? _peek() : std::char_traits<char>::eof(); }

    bool readInt(int& value, const std::string& what);
    bool readReal(float& value, const std::string& what);
    bool readPoint(KtPoint& point, const std::string& what);
    // A quoted string or a word. A quoted string cut by a line end or the end of the text
    // reports "Hit end of line in string reading <what>" and yields a null string.
    bool readString(KtStr& text, const std::string& what);
    // A plain real, a bracketed measured-constant form, or (where allowed) "*". A failed
    // number reads as {0, 0, 0}.
    bool readNumber(ScaleFloat& number, const std::string& what, Star star = kNoStar);

private:
    bool _fail(const std::string& what);
    // The next character, and the next character taken, as the stream's peek() and get() give.
    int _peek();
    int _get();

    std::istream& _in;
};

// Whether the whole text is a decimal integer (optional sign) that fits an int.
bool KhParseWholeInt(const KtStr& text, int* value);
