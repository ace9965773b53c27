// The text helpers that the project file's readers, writers and checks share: trimming, path
// expansion and abbreviation, number and quoted-text formatting, tagged lines, section bodies
// and the values the section scanner requires.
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
#include "toolkit/KtDirectories.h"
#include "toolkit/KtEnv.h"
#include "toolkit/KtEnvPath.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagValueRule.h"
#include "toolkit/KtTagWriter.h"
#include "toolkit/KtTextValidator.h"

namespace khentry {

// Compares with the six white-space characters directly, so the result does not depend on the
// current locale and a negative char needs no cast.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Returns a view into the caller's buffer, which must outlive it. In all-blank text a runs to the
// end, b > a is false at once, and the view is empty.
std::string_view trimView(std::string_view s) {
    size_t a = 0;
    while (a < s.size() && isBlank(s[a]))
        ++a;
    size_t b = s.size();
    while (b > a && isBlank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

KtStr toStr(std::string_view s) {
    // The length is passed explicitly because a string_view need not end in a null character.
    return KtStr(s.data(), int(s.size()));
}

// The path with the data directory abbreviated to "$" + its variable name.
KtStr writtenPath(const KtStr& path) {
    // A null path comes out as an empty string and never reaches the abbreviation step.
    if (path.isNull())
        return KtStr("");
    KtStr p = path;
    p.abbreviateEnvPath(KtDataDirVarName());
    return p;
}

KtStr expandedThrough(const char* text, KtAbstractEnv& env) {
    KtStr s(text);
    s.expandEnvPath(env);
    return s;
}

KtStr expandedInProcess(const char* text) {
    KtSystemEnv env;
    return expandedThrough(text, env);
}

std::string quoted(const KtStr& text) {
    std::ostringstream os;
    KtTagWriter::writeQuotedText(os, text.isNull() ? "" : text.chars());
    return os.str();
}

void appendInt(std::string& out, long long v) {
    // A 64-bit value takes at most 20 characters with its sign, so the conversion fits and r.ec
    // needs no test. to_chars writes no terminator; r.ptr marks the end.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendFloat(std::string& out, double v) {
    char buf[64];
    // Six significant digits, with a point as decimal separator in every locale: 0.5 gives "0.5"
    // and 1234567 gives "1.23457e+06", so digits beyond the sixth are lost.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

void appendStr(std::string& out, const KtStr& s) {
    if (!s.isNull())
        out.append(s.chars(), s.length());
}

// indent + tag + ": " + value + line feed.
void tagLine(std::string& out, const char* indent, const char* tag, std::string_view value) {
    out += indent;
    out += tag;
    out += ": ";
    out += value;
    out += '\n';
}

void valueLine(std::string& out, int type, const KtStr& value) {
    // Unlike tagLine, nothing is put between label and value, so any separator has to be part of
    // the label.
    appendStr(out, KhProject::entryLabel(type));
    appendStr(out, value);
    out += '\n';
}

// Whether a section body closes with "}": every line the reader takes for an opening line
// ("{" before any "#") has its own closing line.
bool bracesBalance(const KtStr& text) {
    int depth = 0;
    // Relies on length() being 0 for a null string, since the length is taken even when "" stands
    // in for the text.
    std::string_view rest(text.isNull() ? "" : text.chars(), size_t(text.length()));
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view t = trimView(rest.substr(0, nl));
        // A last line without a line feed gives npos: the substr above has then taken all that was
        // left, and emptying rest ends the loop.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        // Only a line that is exactly "}" after trimming closes a block; "} # end" does not. An
        // opening line adds one however many braces it holds. The body "a {", "b: 1", "}" goes 1,
        // 1, 0 and balances.
        if (t == "}") {
            --depth;
        } else {
            if (opensBlock(t))
                ++depth;
        }
    }
    return depth == 0;
}

// The rest of the stream in one string, read in blocks.
std::string restOf(std::istream& in) {
    std::string text;
    char block[65536];
    // A short last block makes read fail but still sets gcount, so the second test keeps the tail.
    // With 70000 bytes the loop appends 65536, then 4464, then stops at 0.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        text.append(block, size_t(in.gcount()));
    return text;
}

// "a { # note" opens a block, while "# a {" does not because the brace lies inside the comment.
bool opensBlock(std::string_view line) {
    size_t brace = line.find('{');
    size_t hash = line.find('#');
    return brace != std::string_view::npos && (hash == std::string_view::npos || brace < hash);
}

// Enters the tag and loads its text into scanner.text(). After true the caller owes one leave();
// after false the scanner stands where it was before the call.
bool enterValue(KhScanner& scanner, const KtStr& tag) {
    KtMessageMark m = KtDefaultMessageList.mark();
    if (!scanner.enter(tag, &KtDefaultMessageList))
        return false;
    // An error logged since the mark counts as failure even if enter returned true. The value is
    // already on the stack here, so it must be popped before returning.
    if (KtDefaultMessageList.errorSince(m) || !scanner.getValue(&KtDefaultMessageList)) {
        scanner.leave();
        return false;
    }
    return true;
}

// A required value read as its first token (blank, tab, line feed or carriage return).
KtStr readTokenValue(KhScanner& scanner, const char* tag) {
    if (!enterValue(scanner, tag))
        return KtStr();
    KtStr token;
    // The token is removed from scanner.text(), so checkEnd sees only what follows it. A failed
    // read is returned as a null string.
    if (!scanner.text().readToken(&token, " \t\n\r", &KtDefaultMessageList))
        token = KtStr();
    else
        scanner.checkEnd(&KtDefaultMessageList);
    // Must follow checkEnd, whose warning builds its path from the values still entered.
    scanner.leave();
    return token;
}

// A required value taken whole.
KtStr readWholeValue(KhScanner& scanner, const char* tag) {
    if (!enterValue(scanner, tag))
        return KtStr();
    // checkEnd is not called here: it would strip comments from the text and warn about the rest,
    // all of which belongs to the value.
    KtStr text = scanner.text();
    scanner.leave();
    return text;
}
void appendBlock(std::string& out, const KtStr& tag, const KtStr& text) {
    appendStr(out, tag);
    out += " {\n";
    appendStr(out, text);
    // Puts the closing mark on its own line. The length test comes first so that an empty body
    // never indexes position -1; such a body is written as one blank line.
    if (text.length() == 0 || text.chars()[text.length() - 1] != '\n')
        out += '\n';
    // A body with an unmatched opening line, such as "a {" alone, would take a final "}" as its
    // own, so "*END*" closes it instead.
    out += bracesBalance(text) ? "}\n" : "*END*\n";
}

} // namespace khentry

using namespace khentry;

// Uses the same format and precision as appendFloat; change both together to keep numbers alike.
KtStr KhFormatFloat(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return KtStr(buf, int(r.ptr - buf));
}

// ---------------------------------------------------------------------------------------------
// Values read through the scanner.

std::optional<int> KhProject::readPositiveIntValue(KhScanner& scanner, const KtStr& tag) {
    // Stays empty when the value is missing, repeated, a section, unreadable or not above zero.
    // Text left after a good number only warns, so "12 abc" still gives 12.
    std::optional<int> result;
    if (!enterValue(scanner, tag))
        return result;
    int v = 0;
    if (!scanner.text().readInt(&v, &KtDefaultMessageList)) {
        KtReportErrorStr("Error reading " + scanner.path() + ".");
    } else if (v <= 0) {
        // path() names the value from the scanner's stack, so the report has to come before
        // leave().
        KtReportErrorStr("Invalid value for " + scanner.path() + ".");
    } else {
        result = v;
        scanner.checkEnd(&KtDefaultMessageList);
    }
    scanner.leave();
    return result;
}

// Works like readPositiveIntValue but without a range test: zero and negative numbers are returned
// too.
std::optional<float> KhProject::readFloatValue(KhScanner& scanner, const KtStr& tag) {
    std::optional<float> result;
    if (!enterValue(scanner, tag))
        return result;
    float v = 0;
    if (!scanner.text().readFloat(&v, &KtDefaultMessageList)) {
        KtReportErrorStr("Error reading " + scanner.path() + ".");
    } else {
        result = v;
        scanner.checkEnd(&KtDefaultMessageList);
    }
    scanner.leave();
    return result;
}

KtStr KhProject::readQuotedValue(KhScanner& scanner, const KtStr& tag) {
    if (!enterValue(scanner, tag))
        return KtStr();
    KtStr text;
    if (!scanner.text().readQuoted(&text, &KtDefaultMessageList)) {
        KtReportErrorStr("Error reading " + scanner.path() + ".");
        // Drops anything a failed read may have stored, so that failure gives the same null string
        // as a value that could not be entered.
        text = KtStr();
    } else {
        scanner.checkEnd(&KtDefaultMessageList);
    }
    scanner.leave();
    return text;
}
