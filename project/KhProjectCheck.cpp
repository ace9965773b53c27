// Whether a project reads back as it is written: the problems of values at each place of the
// written file, found before anything is written.
#include "project/KhProject.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "math/KtColor.h"
#include "math/KtFCurve.h"
#include "math/KtFCurveFile.h"
#include "project/KhProjectEntries.h"
#include "project/KhScanner.h"
#include "toolkit/KtEnvPath.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagValueRule.h"
#include "toolkit/KtTagWriter.h"
#include "toolkit/KtTextValidator.h"

namespace khentry {

// Whether a value on a line of the top level reads back unchanged: the project's own line
// scanner takes the rest of the line after the colon, trimmed of white space at both ends.
const char* topLineProblem(const KtStr& value) {
    if (value.isNull())
        return nullptr;
    const char* text = value.chars();
    size_t length = size_t(value.length());
    if (std::memchr(text, '\0', length))
        return "holds a zero byte";
    if (std::memchr(text, '\n', length))
        return "holds a line break";
    if (length > 0 && (isBlank(text[0]) || isBlank(text[length - 1])))
        return "begins or ends with white space";
    return nullptr;
}

// Whether text written as a block's body ("TAG {", the text, a line feed when it does not end
// with one, and "}" or "*END*") reads back unchanged through the collecting of section bodies:
// a line beginning with "*END*", or a line "}" where no "{" line is open, ends the body there.
// A body that is always closed with "}" must also close every "{" line it opens.
const char* blockBodyProblem(const KtStr& text, bool closedByBrace) {
    std::string_view rest(text.isNull() ? "" : text.chars(), size_t(text.length()));
    if (rest.find('\0') != std::string_view::npos)
        return "holds a zero byte";
    int depth = 0;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.substr(0, 5) == "*END*")
            return "holds a line that begins with \"*END*\"";
        std::string_view t = trimView(line);
        if (t == "}") {
            if (depth == 0)
                return "holds a line \"}\" that ends the block early";
            --depth;
        } else {
            if (opensBlock(t))
                ++depth;
        }
    }
    if (closedByBrace && depth != 0)
        return "holds an opening brace that is not closed";
    return nullptr;
}

// Whether a value written as "TAG: value" inside a section body reads back unchanged: the
// section's reader reads the body with the tagged format's reader once it is collected, and
// collecting counts a line holding a '{' before any '#' as opening a nested block.
const char* sectionLineProblem(const KtStr& value) {
    if (const char* why = KtTagValueProblem(value, KtTagValuePlace::LineInBlock))
        return why;
    std::string_view v(value.chars(), size_t(value.length()));
    if (opensBlock(v))
        return "holds an opening brace";
    return nullptr;
}

// Checks the values of KhProject::write before anything is written, each at the place it is
} // namespace khentry
