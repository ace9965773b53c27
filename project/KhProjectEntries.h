// The row table that drives the project file, and what the entry readers, writers and checks
// share. Every entry type has one row: its tags, the member it fills, how its text is read
// (path expansion, value kind), how it is reset, how it is checked before a save and written,
// and its place in the written file. Used only inside the project library.
#pragma once

#include <cctype>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "project/KhProject.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"

class KtAbstractEnv;
class KhScanner;

namespace khentry {

bool isBlank(char c);
std::string_view trimView(std::string_view s);
KtStr toStr(std::string_view s);
// The path with the data directory abbreviated to "$" + its variable name.
KtStr writtenPath(const KtStr& path);
KtStr expandedThrough(const char* text, KtAbstractEnv& env);
KtStr expandedInProcess(const char* text);
std::string quoted(const KtStr& text);
void appendInt(std::string& out, long long v);
void appendFloat(std::string& out, double v);
void appendStr(std::string& out, const KtStr& s);
// indent + tag + ": " + value + line feed.
void tagLine(std::string& out, const char* indent, const char* tag, std::string_view value);
// The entry's label (its written tag, a colon, blanks to the label width) + value + line feed.
void valueLine(std::string& out, int type, const KtStr& value);
// The block "TAG {", the text (with a line feed when it does not end with one) and "}", or
// "*END*" for a body whose braces do not balance (which was ended so when it was read).
void appendBlock(std::string& out, const KtStr& tag, const KtStr& text);
// Whether the reader takes a line of a section body (trimmed) for one that opens a nested block:
// it holds a '{' before any '#'.
bool opensBlock(std::string_view line);
// Whether a section body closes with "}": every line the reader takes for an opening line
// ("{" before any "#") has its own closing line.
bool bracesBalance(const KtStr& text);
// The rest of the stream in one string, read in blocks.
std::string restOf(std::istream& in);
// Enters the tagged value and reads it; false (with the scanner left again) when it is missing
// or unreadable. The caller leaves the value after a true answer.
bool enterValue(KhScanner& scanner, const KtStr& tag);
// A required value read as its first token (blank, tab, line feed or carriage return).
KtStr readTokenValue(KhScanner& scanner, const char* tag);
// A required value taken whole.
KtStr readWholeValue(KhScanner& scanner, const char* tag);

// The entries of a block, each handed to the visitor with its tag, value and kind; stops at
// a syntax error or when the visitor returns false.
template <class Visit> void forEachTag(const char* text, Visit visit) {
    KtISStream in(text ? text : "");
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(in, &tag, &value, &simple, &KtDefaultMessageList) || tag.isNull())
            return;
        if (!visit(tag, value, simple))
            return;
    }
}

// Whether a value on a line of the top level reads back unchanged: the project's own line
// scanner takes the rest of the line after the colon, trimmed of white space at both ends.
const char* topLineProblem(const KtStr& value);
// Whether text written as a block's body reads back unchanged through the collecting of
// section bodies. A body that is always closed with "}" must also close every "{" line.
const char* blockBodyProblem(const KtStr& text, bool closedByBrace);
// Whether a value written as "TAG: value" inside a section body reads back unchanged.
const char* sectionLineProblem(const KtStr& value);

class WriteCheck {
public:
    bool failed() const { return _failed; }

    // A "TAG: value" line at the top level.
    void topLine(const char* tag, const KtStr& value) {
        if (!_failed)
            report(tag, value, topLineProblem(value));
    }
    // A user value's line at the top level: KtTagNode writes a value ending in a backslash
    // with a blank after it, which the line scanner trims again; an empty value is dropped.
    void userLine(const char* tag, const KtStr& value) {
        if (!_failed && value.length() == 0)
            report(tag, value, "is empty");
        topLine(tag, value);
    }
    // The tag of a user value, which the reader takes as the line's identifier: letters,
    // digits and '_', not a digit first, and none of the project's own entries.
    void userTag(const KtStr& tag) {
        if (_failed)
            return;
        const char* why = nullptr;
        const char* t = tag.isNull() ? "" : tag.chars();
        bool identifier = isalpha((unsigned char)t[0]) || t[0] == '_';
        for (int i = 1; identifier && i < tag.length(); ++i)
            identifier = isalnum((unsigned char)t[i]) || t[i] == '_';
        if (!identifier)
            why = "is not an identifier";
        else if (KhProject::lookupEntry(tag))
            why = "names an entry of the project";
        if (why) {
            KtReportErrorStr("The user value tag \"" + KtStr(t, tag.length()) +
                             "\" cannot be written: it " + why + ".");
            _failed = true;
        }
    }
    // A path value line at the top level, as written.
    void topPath(const char* tag, const KtStr& path) {
        if (!_failed && !path.isNull())
            topLine(tag, writtenPath(path));
    }
    // A block of text taken whole by the project's own section collecting.
    void blockBody(const KtStr& tag, const KtStr& text, bool closedByBrace = false) {
        if (!_failed)
            report(tag.chars(), text, blockBodyProblem(text, closedByBrace));
    }
    // A "TAG: value" line inside a section body, which the section's reader reads with the
    // tagged format's reader once the body is collected.
    void inSection(const char* tag, const KtStr& value) {
        if (!_failed && !value.isNull())
            report(tag, value, sectionLineProblem(value));
    }
    void inSectionPath(const char* tag, const KtStr& path) {
        if (!path.isNull())
            inSection(tag, writtenPath(path));
    }
    // A value that the section's reader takes as its first token: one word.
    void token(const char* tag, const KtStr& value) {
        if (_failed)
            return;
        const KtStr text = value.isNull() ? KtStr("") : value;
        if (text.length() == 0)
            report(tag, text, "is empty");
        else if (std::strpbrk(text.chars(), " \t"))
            report(tag, text, "holds a blank or a tab");
        else
            inSection(tag, text);
    }
    // A value written in double quotes; the quoting stops at a zero byte.
    void quotedText(const char* tag, const KtStr& value) {
        if (_failed)
            return;
        const KtStr text = value.isNull() ? KtStr("") : value;
        if (std::memchr(text.chars(), '\0', size_t(text.length())))
            report(tag, text, "holds a zero byte");
        else
            report(tag, text, sectionLineProblem(KtStr(quoted(text).c_str())));
    }

    // Numbers that the section readers refuse, or replace, unless they are whole numbers
    // above 0 or finite.
    void positive(const char* tag, int value) {
        if (!_failed && value <= 0) {
            std::string text;
            appendInt(text, value);
            report(tag, KtStr(text.c_str()), "is not greater than 0");
        }
    }
    void finite(const char* tag, float value) {
        if (!_failed && !std::isfinite(value))
            report(tag, KhFormatFloat(value), "is not a finite number");
    }
    void finite(const char* tag, const KtPoint& p) {
        finite(tag, p.x);
        finite(tag, p.y);
        finite(tag, p.z);
    }
    template <class T> void keys(const KtStr& tag, const KtDArray<KhProject::FCurveKey<T>>& keys) {
        for (int i = 0; i < keys.count(); ++i) {
            positive((tag + ".KEY.FRAME_ID").chars(), keys[i].frameId);
            finite((tag + ".KEY.VALUE").chars(), keys[i].value);
            // Only a fixed tangent (type 2) writes its slope; a shared one writes the in side.
            const typename KhProject::FCurveKey<T>::Tangents& t = keys[i].tangents;
            if (keys[i].hasTangents && t.inType == 2)
                finite((tag + ".KEY.TANGENTS.VALUE").chars(), t.inSlope);
            if (keys[i].hasTangents && !t.shared && t.outType == 2)
                finite((tag + ".KEY.TANGENTS.VALUE").chars(), t.outSlope);
        }
    }
    void settings(const KtStr& tag, const KhProject::BackgroundSettings& s) {
        if (s.zoomFactor.has_value())
            finite((tag + ".ZOOM_FACTOR").chars(), *s.zoomFactor);
        if (s.overscan.has_value())
            finite((tag + ".OVERSCAN").chars(), *s.overscan);
        finite((tag + ".TIME_SCALING").chars(), s.timeScaling[0]);
        finite((tag + ".TIME_SCALING").chars(), s.timeScaling[1]);
    }

    // Reports the value when there is a problem and nothing was reported yet.
    void report(const char* tag, const KtStr& value, const char* why) {
        if (_failed || !why)
            return;
        KtReportErrorStr("The " + KtStr(tag) + " value \"" + value + "\" cannot be written: it " +
                         why + ".");
        _failed = true;
    }

private:
    bool _failed = false;
};

} // namespace khentry

// What an entry's reader gets besides its text.
struct KhEntryRead {
    KtAbstractEnv& env;
    std::ostream& warnings;
    KhProject::ReaderFlags& flags;
};

// The file being written: lines are gathered in `text` and passed on to `os` by flush(), which
// a writer that writes to the stream itself calls first.
struct KhEntryOut {
    std::ostream& os;
    std::string text;
    void flush() {
        os << text;
        text.clear();
    }
};

// How a row's entry is read, reset, checked and written.
enum class KhEntryKind {
    Path,  // a line holding a path or text; written when set, as the data directory abbreviates it
    Int,   // a line holding a whole number; written unless it is the reset value
    Float, // a line holding a number; written unless it is the reset value
    Own    // a value or section with a reader, reset, check and writer of its own
};

// Where "$NAME" in a path is looked up: nowhere (the text is kept as written), in the
// reader's environment or in the process environment.
enum class KhPathExpansion { Verbatim, Reader, Process };

// How a read path becomes the member: as it is, or without its compression suffix (with the
// change noted whenever the text differs, as the member's setter does, or only when the stored
// value changes).
enum class KhPathStore { Text, Stripped, TextWithoutSuffix };

// How a path is reset: to null, noting the change when it was set; or through its store.
enum class KhPathReset { ToNull, ThroughStore };

// The entry types with their own handling; `type` tells apart the rows that share handlers.
struct KhEntryHandlers {
    void (*read)(KhProject& p, int type, const char* text, KhEntryRead& in);
    void (*reset)(KhProject& p, int type);
    void (*check)(const KhProject& p, int type, khentry::WriteCheck& check); // may be null
    void (*write)(const KhProject& p, int type, KhEntryOut& out);            // may be null
};

struct KhEntryRow {
    EntryTypeLookupRec_t lookup;
    int filePlace; // the order of the written file; -1 for an entry not written on its own
    KhEntryKind kind;
    const char* note; // the change note of the member
    // Path rows.
    KtStr KhProject::*text;
    KhPathExpansion expansion;
    KhPathStore store;
    KhPathReset reset;
    KtStr KhProject::*cleared; // a member that reading or resetting this entry clears
    // Int and Float rows.
    int KhProject::*whole;
    float KhProject::*real;
    float initial; // the reset value, which is not written
    bool positive; // a value not above 0 is refused when read and when written
    // Own rows.
    const KhEntryHandlers* own;
};

// The whole table, in the reader's order; the row of a type; the rows in the written order.
const KtDArray<KhEntryRow>& KhEntryRows();
const KhEntryRow* KhEntryRowOf(int type);
const KtDArray<const KhEntryRow*>& KhEntryRowsInFileOrder();

// The handlers of the entries with their own handling, by concept (KhProjectRecords.cpp,
// KhProjectCameras.cpp, KhProjectCurves.cpp). A friend of KhProject, so that they set members
// through the setters that note the change.
struct KhProjectEntries {
    static const KhEntryHandlers thresholds, notes, temporaryFile, projectIsTemporary,
        guideWeightScale, markerRadius, impulse;
    static const KhEntryHandlers pose, imuMap, colorOverrides, bodySearchParams, frameRange, device,
        scalingVar;
    static const KhEntryHandlers backgroundMovie, additionalCamera, imageRegions;
    static const KhEntryHandlers markerLocalCurve, markerWeightCurve, sysVarCurve;
};
