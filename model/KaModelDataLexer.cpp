// The header of a model definition and the text-position lexer of its sections.
#include "model/KaModelDataLexer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <system_error>

#include "model/KaMDNumbers.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"

// Checks or writes the two-line header on a stream, and lexes section text held in memory by
// moving a character pointer through it. The matchers work on a local pointer and store it back
// only once the whole pattern fits, so a caller can try one keyword after another at the same
// position. Larger matchers are built from smaller ones: a block match is a keyword match followed
// by an opener match, which itself ends with the line-end check. Number readers return a plain
// value even on failure, so their callers learn of an error from the message list.
const char* const KaModelDataMagic = "Kyn Graphic Model File";

namespace {

// Plain ASCII ranges, independent of the locale; a '-' or a byte above 127 ends an identifier.
bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Header.

bool KaReadModelDataHeader(std::istream& in, float* version, KtMessageList* list) {
    list = KtListOrDefault(list);
    char line[80];
    // A first line longer than 79 characters does not fit and sets the fail bit, as an empty file
    // does, so both end in the read error below.
    in.getline(line, sizeof line);
    if (in.fail()) {
        KtError(list, "Unable to read from file.");
        return false;
    }
    // Only the beginning of the line is compared, so text after the magic is accepted.
    if (std::strncmp(line, KaModelDataMagic, std::strlen(KaModelDataMagic)) != 0) {
        KtError(list, "Invalid datafile type.");
        return false;
    }
    char v = 0;
    // Reading with >> skips white space, so blank lines before the version do no harm.
    if (!(in >> v)) {
        KtError(list, "Unable to read version identifier.");
        return false;
    }
    if (v != 'v') {
        KtError(list, "Version identifier not found.");
        return false;
    }
    double number = 0;
    if (!(in >> number)) {
        KtError(list, "Unable to read datafile version number.");
        return false;
    }
    // The two tests together leave exactly 2.0: 2.01 fails the first, 1.99 has floor 1 and fails
    // the second. Writing the first as a negated <= also refuses a NaN.
    if (!(number <= double(KaModelDataVersion)) || std::floor(number) != 2.0) {
        KtError(list, "Unsupported datafile version %.2f. Application supports version %.2f.",
                number, double(KaModelDataVersion));
        return false;
    }
    if (version)
        *version = float(number);
    return true;
}

bool KaCheckModelDataFile(const char* path, float* version, KtMessageList* list) {
    list = KtListOrDefault(list);
    KtCompIFStream in;
    in.open(path, list);
    if (in.fail())
        return false;
    bool ok = KaReadModelDataHeader(in, version, list);
    if (in.isCompressed()) {
        // Let the filter program deliver the rest of its output, so that it can finish.
        in.clear();
        char chunk[1024];
        // The last read is usually short and sets the fail bit although it delivered bytes; gcount
        // lets the loop go on once more, and the next read then delivers nothing and ends it.
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        }
    }
    return ok;
}

void KaWriteModelDataHeader(std::ostream& out) {
    out << KaModelDataMagic << "\nv2.00\n";
}

// Lexer.

bool KaMDSkipBlanks(char** pos) {
    while (**pos == ' ')
        ++*pos;
    return true;
}

bool KaMDEndLine(char** pos, KtMessageList* list) {
    char* p = *pos;
    while (*p == ' ')
        ++p;
    // The comment is skipped up to its line end, not past it, so the tests below treat a commented
    // line like a bare one.
    if (*p == '#')
        while (*p != '\n' && *p != '\0')
            ++p;
    if (*p == '\n') {
        *pos = p + 1;
        return true;
    }
    // The position stays on the terminating zero, so a later lexer call still sees the end and
    // does not run beyond the text.
    if (*p == '\0') {
        *pos = p;
        return true;
    }
    if (list) {
        // The character comes from the file: the message is pushed as plain text.
        KtStr text("Invalid character ('");
        text += KtStr(p, 1);
        text += "') trailing '}'.";
        KtAddError(list, text);
    }
    return false;
}

bool KaMDOpenBlock(char** pos) {
    char* p = *pos;
    while (*p == ' ')
        ++p;
    if (*p != '{')
        return false;
    ++p;
    // The null list keeps a mismatch silent, because "no block here" is an ordinary answer while
    // entries are being tried; KaMDSkipEntry reports its own error when nothing fits.
    if (!KaMDEndLine(&p, nullptr))
        return false;
    *pos = p;
    return true;
}

// Testing the character after the keyword keeps a short keyword from matching the start of a
// longer one: "BODY" does not match "BODY_2".
bool KaMDMatchKeyword(char** pos, const char* keyword, int n) {
    // strncmp stops at the text's terminating zero, so a short text is never read past.
    if (std::strncmp(*pos, keyword, size_t(n)) != 0 || isIdentifierChar((*pos)[n]))
        return false;
    *pos += n;
    return true;
}

bool KaMDMatchBlock(char** pos, const char* keyword, int n) {
    char* p = *pos;
    if (!KaMDMatchKeyword(&p, keyword, n) || !KaMDOpenBlock(&p))
        return false;
    *pos = p;
    return true;
}

// True means only that the entry was recognized. After a bad name the position stands at the start
// of the value, so the caller has to look at the list before going on.
bool KaMDReadNameEntry(const char* keyword, int n, KtStr* name, char** pos, KtMessageList* list) {
    char* p = *pos;
    if (!KaMDMatchKeyword(&p, keyword, n) || *p != ':')
        return false;
    ++p;
    KaMDSkipBlanks(&p);
    KtStr key(keyword, n);
    // The line end is consumed only after a good name; at the end of the text the position stays
    // on the zero.
    if (KaMDReadKeyName(&p, name, key.chars(), list) && *p == '\n')
        ++p;
    *pos = p;
    return true;
}

bool KaMDReadName(char** pos, KtStr* name, KtMessageList* list) {
    const char* start = *pos;
    const char* p = start;
    const char* end = nullptr; // the end of the name's characters
    while (*p != '\n' && *p != '\0') {
        // A run of blanks is looked through first: when it reaches the line end, the name ends
        // where the run began; when anything else follows, the blank lies inside the name.
        if (*p == ' ' || *p == '\t') {
            const char* q = p;
            while (*q == ' ' || *q == '\t')
                ++q;
            if (*q != '\n' && *q != '\0') {
                KtError(KtListOrDefault(list), "Names cannot contain spaces.");
                return false;
            }
            end = p;
            p = q;
            break;
        }
        ++p;
    }
    if (!end) {
        end = p;
        // A backslash right before the line end would continue the value on the next line, as
        // KaMDSkipEntry reads it, and a name may not do that.
        if (*p == '\n' && p > start && p[-1] == '\\') {
            KtError(KtListOrDefault(list), "Names cannot contain spaces.");
            return false;
        }
    }
    int n = int(end - start);
    // The null test comes first so that no characters are taken from a null name. A name that is
    // already equal is left alone instead of being built again.
    if (name->isNull() || name->length() != n || std::strncmp(name->chars(), start, size_t(n)) != 0)
        *name = KtStr(start, n);
    *pos = const_cast<char*>(p);
    return true;
}

bool KaMDReadKeyName(char** pos, KtStr* name, const char* key, KtMessageList* list) {
    if (KaMDReadName(pos, name, list))
        return true;
    // This comes on top of the message KaMDReadName pushed, so the list holds both the reason and
    // the key.
    KtAddError(KtListOrDefault(list), KtStr("Invalid value for ") + key + ".");
    return false;
}

bool KaMDQuickFloat(const char* text, float* value, const char** end) {
    const char* p = text;
    if (*p == '-')
        ++p;
    // Only plain decimal numbers: a digit or a decimal point first, and no hexadecimal prefix
    // (which the quick conversion would read as a zero).
    if (!(isDigit(*p) || (*p == '.' && isDigit(p[1]))))
        return false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return false;
    // The number ends at the first character that cannot belong to it.
    const char* last = p;
    // The scan starts on a digit or '.', so last[-1] is looked at only after at least one step. A
    // sign counts only after an exponent letter: "1e5-3" ends before the '-'.
    while (isDigit(*last) || *last == '.' || *last == 'e' || *last == 'E' ||
           ((*last == '+' || *last == '-') && (last[-1] == 'e' || last[-1] == 'E')))
        ++last;
    float v = 0;
    // from_chars needs an explicit end and ignores the locale. It may stop before last: for
    // "1.2.3" the scan covers everything, but the number ends after "1.2", which is why r.ptr is
    // returned.
    std::from_chars_result r = std::from_chars(text, last, v, std::chars_format::general);
    // A value out of float range is left to strtof: "1e50" becomes an infinity there and is
    // refused by KaMDReadFloat, while "1e-50" comes back as a finite tiny value or zero and is
    // accepted.
    if (r.ec != std::errc())
        return false;
    *value = v;
    *end = r.ptr;
    return true;
}

float KaMDReadFloat(char** pos, KtMessageList* list) {
    KaMDSkipBlanks(pos);
    char* p = *pos;
    // Shortcut for a lone 0 or 1. The separator must be seen, since "0.5" and "10" start the same
    // way; it is left for the next call.
    if ((p[0] == '0' || p[0] == '1') && (p[1] == ' ' || p[1] == '\n')) {
        *pos = p + 1;
        return p[0] == '0' ? 0.0f : 1.0f;
    }
    float value = 0;
    const char* end = nullptr;
    if (KaMDQuickFloat(p, &value, &end)) {
        *pos = const_cast<char*>(end);
        return value;
    }
    char* strtofEnd = p;
    // Takes the forms the quick conversion declines, such as "+1" or hexadecimal. strtof also
    // skips line ends, so a number may stand on the following line.
    value = std::strtof(p, &strtofEnd);
    // Infinities (a number beyond float range, or "inf") and NaN are no coordinates, and no
    // writer could save them so that they read back.
    if (strtofEnd == p || !std::isfinite(value)) {
        KtError(KtListOrDefault(list), "Invalid float value.");
        return 0.0f;
    }
    *pos = strtofEnd;
    return value;
}

KtPoint KaMDReadPoint(char** pos, KtMessageList* list) {
    list = KtListOrDefault(list);
    // 0 is a valid coordinate as well as the failure value, so only an error since the mark tells
    // them apart.
    KtMessageMark mark = list->mark();
    float c[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = KaMDReadFloat(pos, list);
        if (list->errorSince(mark))
            return KtPoint(0, 0, 0);
    }
    return KtPoint(c[0], c[1], c[2]);
}

int KaMDReadVertexIndex(char** pos, KtMessageList* list) {
    const char* p = *pos;
    while (*p == ' ')
        ++p;
    if (*p >= '1' && *p <= '9') {
        int value = 0;
        int digits = 0;
        // Up to ten digits are counted but only nine are added up, so the value stays at or below
        // 999999999 and cannot overflow an int. The tenth digit merely makes the length test fail:
        // "1234567890" is refused. A leading 0 or a sign was already refused above.
        while (isDigit(p[digits]) && digits < 10) {
            if (digits < 9)
                value = value * 10 + (p[digits] - '0');
            ++digits;
        }
        if (digits <= 9) {
            *pos = const_cast<char*>(p + digits);
            return value;
        }
    }
    KtError(KtListOrDefault(list), "Invalid vertex index value.");
    return 0;
}

bool KaMDCheckVertexIndex(int index, int count, const char* kind, KtMessageList* list) {
    if (index <= 0) {
        KtError(KtListOrDefault(list), "A %s references a vertex using an invalid index (%d).",
                kind, index);
        return false;
    }
    if (index > count) {
        KtError(KtListOrDefault(list), "A %s references a vertex (%d) that does not exist.", kind,
                index);
        return false;
    }
    return true;
}

bool KaMDReadBlockText(KtStr* result, char** pos, KtStr tag, KtMessageList* list) {
    list = KtListOrDefault(list);
    KtMessageMark mark = list->mark();
    KtBlockEnd block = KtScanBlock(*pos, tag, list);
    // Success is judged by the list, and block is used only when the scan pushed no error.
    if (list->errorSince(mark)) {
        *result = KtStr();
        return false;
    }
    *result = KtStr(*pos, int(block.end - *pos));
    *pos = const_cast<char*>(block.next);
    return true;
}

char* KaMDSkipEntry(char* pos, KtMessageList* list) {
    list = KtListOrDefault(list);
    char* p = pos;
    while (isIdentifierChar(*p))
        ++p;
    KtStr identifier(pos, int(p - pos));
    if (*p == ':') {
        ++p;
        KaMDSkipBlanks(&p);
        char* valueStart = p;
        for (;; ++p) {
            if (*p == '\0')
                return p;
            // A backslash before the line end carries the value on, so "a\" followed by a line "b"
            // is skipped as one entry. The comparison with valueStart keeps an empty value from
            // looking at the character before it.
            if (*p == '\n' && !(p != valueStart && p[-1] == '\\'))
                return p + 1;
        }
    }
    char* afterOpener = p;
    if (KaMDOpenBlock(&afterOpener)) {
        KtMessageMark mark = list->mark();
        KtBlockEnd block = KtScanBlock(afterOpener, identifier, list);
        // With no matching end found, skipping resumes inside the block, after its opener line.
        if (list->errorSince(mark))
            return afterOpener;
        return const_cast<char*>(block.next);
    }
    // Neither a value nor a block. When the entry does not even start with an identifier
    // character, the returned position equals pos, so a caller looping over entries must stop on
    // the error.
    KtReportTagSyntaxError(identifier, list);
    return p;
}

bool KaMDStreamReadPoint(std::istream& in, KtPoint& point) {
    double x = 0, y = 0, z = 0;
    in >> x;
    // Tested before fail, so the normal end of a point list gives no message. A number that runs
    // right up to the end of the stream also counts as the end here.
    if (in.eof())
        return false;
    // Coordinates are stored as floats: one beyond float range would become an infinity.
    if (in.fail() || !KaMDFitsFloat(x)) {
        KtReportError("Error reading X coordinate.");
        return false;
    }
    if (!(in >> y) || !KaMDFitsFloat(y)) {
        KtReportError("Error reading Y coordinate.");
        return false;
    }
    // Here only a failed read counts, so a Z that ends the stream is accepted. The point is
    // assigned after all three values passed and otherwise keeps its old value.
    if (!(in >> z) || !KaMDFitsFloat(z)) {
        KtReportError("Error reading Z coordinate.");
        return false;
    }
    point = KtPoint(float(x), float(y), float(z));
    return true;
}
