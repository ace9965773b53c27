// KtTagWriter: writes entries and blocks of the tagged text format with two blanks of
// indentation per nesting level and backslash continuation of multi-line values.
#pragma once

#include "toolkit/KtStr.h"

#include <iosfwd>

struct KtPoint;

class KtTagWriter {
public:
    // Writes to os (not owned), starting at the given indentation text.
    explicit KtTagWriter(std::ostream& os, const KtStr& indentation = KtStr(""));

    std::ostream& stream() const { return *_os; }
    const KtStr& indentation() const { return _indent; }
    // Two blanks deeper, and back.
    void indent();
    void unindent();

    // Tag, ": ", the value's non-empty lines joined by a backslash and a line feed, "\n".
    void writeValue(const KtStr& tag, const char* value);
    void writePoint(const KtStr& tag, const KtPoint& point); // defined in the math layer
    void writeQuoted(const KtStr& tag, const char* text);
    // Only the quoted form: backslashes doubled, double quotes escaped, in double quotes.
    static void writeQuotedText(std::ostream& os, const char* text);
    void writeHex(const KtStr& tag, unsigned long value, bool prefix);
    // The path with the data directory abbreviated to "$" + its variable name.
    void writePath(const KtStr& tag, const KtStr& path);
    void writeTimecode(const KtStr& tag, int packed, bool withRate); // defined in the math layer
    // Every non-empty line of the text on a line of its own.
    void writeLines(const KtStr& text);
    // Tag, " {", the text's lines two blanks deeper, "}".
    void writeBlock(const KtStr& tag, const KtStr& text);
    // Tag, " {", and two blanks deeper; endBlock goes back and writes "}".
    void beginBlock(const KtStr& tag);
    void endBlock();
    // The tangent lines of a key side: "TYPE: spline", "TYPE: flat", "TYPE: linear", or
    // "TYPE: fixed" and "VALUE: " with the slope; type 0 is a programming error.
    void writeTangent(int type, float slope);

private:
    void _writeTag(const KtStr& tag);

    std::ostream* _os; // not owned
    KtStr _indent;     // two blanks per nesting level
};
