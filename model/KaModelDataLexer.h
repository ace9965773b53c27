// Reading and writing the text of a version-2 model definition: the two-line header, the
// lexer that walks a section's text held in memory by advancing a text position, and the
// point reader over a stream.
//
// A text position is a char* into zero-terminated text with '\n' line ends, passed by address.
// A lexer function advances it only on success (unless said otherwise) and returns whether it
// succeeded; failures are pushed on the list given. Blanks are ' ' only.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "math/KtPoint.h"
#include "toolkit/KtStr.h"

class KtMessageList;

// The magic text that begins the first line of a model definition, and its one version.
extern const char* const KaModelDataMagic;
constexpr float KaModelDataVersion = 2.0f;

// Reads the magic line and the version line; accepts exactly version 2.00. Stores the version
// through the pointer when it is not null. The stream stands after the version number.
bool KaReadModelDataHeader(std::istream& in, float* version, KtMessageList* list);
// Opens the file (through its filter program when compressed) and reads its header; a filter's
// output is then read to its end so that the program can finish.
bool KaCheckModelDataFile(const char* path, float* version, KtMessageList* list);
// The magic line and "v2.00".
void KaWriteModelDataHeader(std::ostream& out);

// Always true; moves past a run of ' '.
bool KaMDSkipBlanks(char** pos);
// Blanks, an optional '#' comment, then a line end (moved past) or the text's end (stayed on).
// Anything else fails, with "Invalid character ('c') trailing '}'." when list is not null.
bool KaMDEndLine(char** pos, KtMessageList* list);
// Blanks, '{' and a line end; the position ends after the line end.
bool KaMDOpenBlock(char** pos);

// The keyword of length n, exactly, not followed by an identifier character; nothing is
// skipped before it.
bool KaMDMatchKeyword(char** pos, const char* keyword, int n);
template <std::size_t N> bool KaMDMatchKeyword(char** pos, const char (&keyword)[N]) {
    return KaMDMatchKeyword(pos, keyword, int(N - 1));
}
// The keyword, then blanks, '{' and a line end.
bool KaMDMatchBlock(char** pos, const char* keyword, int n);
template <std::size_t N> bool KaMDMatchBlock(char** pos, const char (&keyword)[N]) {
    return KaMDMatchBlock(pos, keyword, int(N - 1));
}
// True when the keyword and a directly following ':' are there; the name after them is then
// read with the keyword as its key (a failure is on the list, the result is still true).
bool KaMDReadNameEntry(const char* keyword, int n, KtStr* name, char** pos, KtMessageList* list);
template <std::size_t N>
bool KaMDReadNameEntry(const char (&keyword)[N], KtStr* name, char** pos, KtMessageList* list) {
    return KaMDReadNameEntry(keyword, int(N - 1), name, pos, list);
}

// A name up to the line end; trailing blanks and tabs are allowed, inner ones are not. The
// position is left on the line end.
bool KaMDReadName(char** pos, KtStr* name, KtMessageList* list);
// KaMDReadName, plus "Invalid value for <key>." on failure.
bool KaMDReadKeyName(char** pos, KtStr* name, const char* key, KtMessageList* list);
// A float after blanks; "Invalid float value." and 0 when there is none.
float KaMDReadFloat(char** pos, KtMessageList* list);
// Three floats x, y, z; (0, 0, 0) after the first failure.
KtPoint KaMDReadPoint(char** pos, KtMessageList* list);
// A 1-based index of at most 9 digits after blanks; "Invalid vertex index value." and 0 when
// there is none (the position is then not moved).
int KaMDReadVertexIndex(char** pos, KtMessageList* list);
// True when 1 <= index <= count; otherwise an error naming the element kind.
bool KaMDCheckVertexIndex(int index, int count, const char* kind, KtMessageList* list);
// The text of a block from the position (after its opener line) up to its matching '}'; the
// position moves after the block. On failure the result is null and the position stays.
bool KaMDReadBlockText(KtStr* result, char** pos, KtStr tag, KtMessageList* list);
// The position after one unrecognized entry (a simple value or a block).
char* KaMDSkipEntry(char* pos, KtMessageList* list);
// Three numbers read with >>; false without a message when the stream ended after the first.
bool KaMDStreamReadPoint(std::istream& in, KtPoint& point);

// The quick conversion KaMDReadFloat uses for plain decimal numbers ([-]digits[.digits]
// [e[+-]digits]); false, without a message, for every other form, which strtof then reads.
bool KaMDQuickFloat(const char* text, float* value, const char** end);
