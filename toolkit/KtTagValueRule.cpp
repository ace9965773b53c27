// The read-back rule of the tagged text format, kept beside the reader's own rules.
#include "toolkit/KtTagValueRule.h"

#include <cstring>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whether a '{' in [begin, end) opens a nested block inside a block: one followed by blanks and
// a comment always does; one followed by blanks only does when the text ends its line.
bool opensBlock(const char* begin, const char* end, bool endsLine) {
    for (const char* p = begin; p != end; ++p) {
        if (*p != '{')
            continue;
        const char* q = p + 1;
        while (q != end && isBlank(*q))
            ++q;
        if (q == end ? endsLine : *q == '#')
            return true;
    }
    return false;
}

// The rules of one line of text that a tagged line's value or a block line carries.
const char* lineProblem(const char* begin, const char* end, KtTagValuePlace place) {
    bool inBlock = place != KtTagValuePlace::SimpleLine;
    bool endsLine = place != KtTagValuePlace::WithinBlockLine;
    if (inBlock && opensBlock(begin, end, endsLine))
        return "holds an opening brace at the end of the line";
    if (place == KtTagValuePlace::SimpleLine || place == KtTagValuePlace::LineInBlock) {
        if (begin != end && (isWhite(*begin) || isWhite(end[-1])))
            return "begins or ends with white space";
    }
    if (endsLine && begin != end && end[-1] == '\\')
        return "ends in a backslash";
    return nullptr;
}

} // namespace

const char* KtTagValueProblem(const KtStr& value, KtTagValuePlace place) {
    if (value.isNull())
        return nullptr;
    const char* text = value.chars();
    size_t length = size_t(value.length());
    const char* end = text + length;
    if (std::memchr(text, '\0', length))
        return "holds a zero byte";
    if (place != KtTagValuePlace::BlockText) {
        if (std::memchr(text, '\n', length) || std::memchr(text, '\r', length))
            return "holds a line break";
        return lineProblem(text, end, place);
    }
    if (std::memchr(text, '\r', length))
        return "holds a carriage return";
    if (text != end && end[-1] != '\n')
        return "does not end with a line break";
    // A line after one that ends in a backslash continues it and is taken as it stands.
    bool continued = false;
    for (const char* line = text; line != end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (!continued && line != lineEnd) {
            if (isBlank(*line))
                return "begins a line with white space";
            if (*line == '}' || *line == '#')
                return "begins a line with '}' or '#'";
            if (opensBlock(line, lineEnd, true))
                return "holds an opening brace at the end of the line";
        }
        continued = line != lineEnd && lineEnd[-1] == '\\';
        line = lineEnd + 1;
    }
    if (continued)
        return "ends in a backslash";
    return nullptr;
}
