// The token rules shared by the scale definition and measured data files (blanks, "#"
// comments, integers, reals, words, quoted strings, measured-constant numbers) and their
// common two-line header.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "math/KtPoint.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhStreamCursor.h"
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

// What a read is after, as its failure message names it: a fixed text, or a text composed only
// when the read fails (a callable giving a std::string, which must outlive the call).
class KhScaleLabel {
public:
    KhScaleLabel(const char* text) : _text(text) {}
    KhScaleLabel(const std::string& text) : _text(text.c_str()) {}
    template <class F, class = decltype(std::string(std::declval<const F&>()()))>
    KhScaleLabel(const F& compose)
        : _context(&compose),
          _compose([](const void* c) { return std::string((*static_cast<const F*>(c))()); }) {}

    std::string text() const { return _compose ? _compose(_context) : std::string(_text); }

private:
    const char* _text = nullptr;
    const void* _context = nullptr;
    std::string (*_compose)(const void*) = nullptr;
};

// Token reading over one section's text in memory. Every read first
// skips blanks, comments and line ends; a read that fails pushes "Error reading <what>." (or its
// own message) and gives false.
class KhScaleTokens {
public:
    typedef KhScaleDefData::ScaleFloat ScaleFloat;
    // Where "*" may stand for an unbounded number, and for which side.
    enum Star { kNoStar, kLowerStar, kUpperStar };

    // Over the text [begin, end), which is not copied and must outlive the tokens.
    KhScaleTokens(const char* begin, const char* end) : _p(begin), _end(end) {}
    // Over a zero-terminated text up to its zero byte; a null text is empty.
    explicit KhScaleTokens(const char* text)
        : _p(text ? text : ""), _end(_p + std::char_traits<char>::length(_p)) {}

    // Skips blanks, comments and line ends; false at the end of the text.
    bool atToken() {
        // Standing at a printable character other than '#' is standing at a token.
        // So is standing at a single blank before one: the common gap between tokens.
        if (_p != _end) {
            const unsigned char c = static_cast<unsigned char>(*_p);
            if (c > ' ' && c < 0x80 && c != '#')
                return true;
            if (c == ' ' && _end - _p > 1) {
                const unsigned char next = static_cast<unsigned char>(_p[1]);
                if (next > ' ' && next < 0x80 && next != '#') {
                    ++_p;
                    return true;
                }
            }
        }
        return _skipToToken();
    }
    // Skips blanks and a comment on the current line; the next character (or EOF).
    int skipBlanksOnLine();
    // Consumes up to and including the next line end, or to the end of the text.
    void skipRestOfLine() {
        if (_p != _end && *_p == '\n')
            ++_p; // the common case: the line ends right here
        else
            _skipLine();
    }
    // The next character after skipping to a token, or EOF.
    int peekToken() { return atToken() ? _peek() : std::char_traits<char>::eof(); }

    bool readInt(int& value, const KhScaleLabel& what);
    bool readReal(float& value, const KhScaleLabel& what);
    bool readPoint(KtPoint& point, const KhScaleLabel& what);
    // A quoted string or a word. A quoted string cut by a line end or the end of the text
    // reports "Hit end of line in string reading <what>" and yields a null string.
    bool readString(KtStr& text, const KhScaleLabel& what);
    // The same without making a string: the characters stay valid until the next read.
    bool readStringView(std::string_view& text, const KhScaleLabel& what);
    // A plain real, a bracketed measured-constant form, or (where allowed) "*". A failed
    // number reads as {0, 0, 0}.
    bool readNumber(ScaleFloat& number, const KhScaleLabel& what, Star star = kNoStar);

    // A word and a whole number as `>>` takes them from a stream: white space skipped (a '#'
    // is no comment here), nothing pushed on failure.
    bool extractWord(std::string& word);
    bool extractInt(int& value);

private:
    bool _fail(const KhScaleLabel& what);
    bool _skipToToken();
    void _skipLine();
    // The next character, and the next character taken, as a stream's peek() and get() give.
    int _peek() const {
        return _p != _end ? static_cast<unsigned char>(*_p) : std::char_traits<char>::eof();
    }
    int _get() {
        return _p != _end ? static_cast<unsigned char>(*_p++) : std::char_traits<char>::eof();
    }
    bool _memoryInt(int& value);
    bool _memoryReal(double& value);
    bool _shortReal(float& value);

    const char* _p = nullptr;
    const char* _end = nullptr;
};

// Whether the whole text is a decimal integer (optional sign) that fits an int.
bool KhParseWholeInt(const KtStr& text, int* value);
bool KhParseWholeInt(std::string_view text, int* value);

// The stream reads of KhScaleTokens for a reader that takes the rest of a stream as tokens (the
// measured data file), straight from the stream's buffer through a KhStreamCursor: the same
// characters taken, the same messages, the same stream state. The buffer is asked for more only
// where the stream would be, so a fault it reports (a zero byte, a failed filter) comes at the
// same point among the reader's messages. The stream must not be used while the tokens live.
class KhScaleStreamTokens {
public:
    explicit KhScaleStreamTokens(std::istream& in) : _in(in) { _cursor.emplace(in); }

    // As KhScaleTokens::atToken, readInt and readReal.
    bool atToken();
    bool readInt(int& value, const char* what);
    bool readReal(float& value, const char* what);

private:
    bool _fail(const char* what);

    std::istream& _in;
    std::optional<KhStreamCursor> _cursor;
};
