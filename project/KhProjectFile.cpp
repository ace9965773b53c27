// The project file: the header check, the top-level line scanner with its dispatch by entry
// type, the entries that the row table describes whole (paths, whole numbers and numbers), the
// writer and its check, and saving. The sections with handling of their own are in
// KhProjectRecords.cpp, KhProjectCameras.cpp and KhProjectCurves.cpp.
#include "project/KhProject.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>

#include "project/KhProjectEntries.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtDataFileHeader.h"
#include "toolkit/KtEnv.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtFileDescriptor.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtTagWriter.h"

using namespace khentry;

namespace {

// The text of the header's first line. checkHeader() compares it with the first line of an input
// and write() hands it to KtWriteDataFileHeader(), so a change here makes files written before it
// unreadable.
const char projectMagic[] = "Kyn Project File";

} // namespace

// ---------------------------------------------------------------------------------------------
// The reader.

bool KhProject::checkHeader(std::istream& in) {
    // Consumes exactly the first two lines, the magic text and the version, and leaves the stream
    // at the first entry. readStream() and readFile() both go on reading from there, and
    // readFile() counts on it when it numbers lines from 3.
    std::string line;
    if (!std::getline(in, line)) {
        KtReportError("Not a project file.");
        return false;
    }
    // Blanks are dropped only at the end of the line; a blank before the magic text still makes
    // the comparison fail.
    std::string_view first(line);
    while (!first.empty() && isBlank(first.back()))
        first.remove_suffix(1);
    if (first != projectMagic) {
        KtReportError("Not a project file.");
        return false;
    }
    std::string version;
    if (!std::getline(in, version) || version.empty() || version[0] != 'v') {
        KtReportError("KynProject file is corrupted.");
        return false;
    }
    size_t i = 1;
    auto skipBlanks = [&] {
        while (i < version.size() && (version[i] == ' ' || version[i] == '\t'))
            ++i;
    };
    // Reads a run of digits and tells whether there was at least one. The value stops growing once
    // it reaches 100000, so a very long number cannot overflow: of "12345678" it keeps 123456 but
    // still steps over all eight digits.
    auto digits = [&](long& value) {
        size_t start = i;
        value = 0;
        while (i < version.size() && version[i] >= '0' && version[i] <= '9') {
            if (value < 100000)
                value = value * 10 + (version[i] - '0');
            ++i;
        }
        return i > start;
    };
    long major = 0, minor = 0;
    skipBlanks();
    if (!digits(major) || i >= version.size() || version[i] != '.') {
        KtReportError("KynProject file is corrupted.");
        return false;
    }
    ++i;
    skipBlanks();
    if (!digits(minor)) {
        KtReportError("KynProject file is corrupted.");
        return false;
    }
    // Only major 3 with minor 0 passes. "v3.0", "v 3. 0" and "v3.00" are accepted, "v3.1" and
    // "v4.0" are not. What follows the minor number is not looked at, so "v3.0 x" passes too.
    if (major != 3 || minor > 0) {
        KtReportError("Incompatible project file.");
        return false;
    }
    return true;
}

// Adds a top-level entry that the project does not know. Null and empty values are dropped without
// a message, which is why the check before a save refuses an empty user value: it would be gone
// after the next read.
void KhProject::addUserValue(const KtStr& tag, const KtStr& value) {
    if (value.isNull() || value.length() == 0)
        return;
    // Built aside and appended whole, so that a tag ending in digits is never taken for an
    // occurrence number.
    KtTagNode holder;
    // The value is stored under the placeholder tag "V", the finished child is copied out, and
    // only the copy gets the real tag through setTag(), which takes the place of passing that tag
    // to setValue() or append().
    holder.setValue("V", value);
    KtTagNode node = holder.children()[0];
    node.setTag(tag);
    *userValues.append("V") = node;
}

void KhProject::readEntry(int type, const char* text, KtAbstractEnv& env, std::ostream& warnings,
                          ReaderFlags& flags) {
    // A type without a row is only noted on the standard error stream. Nothing goes on the message
    // list, so _readEntries(), which looks there for failures, carries on with the next entry.
    const KhEntryRow* row = KhEntryRowOf(type);
    if (!row) {
        KtStr name = entryName(type);
        std::cerr << "Unhandled set entry '" << (name.isNull() ? "" : name.chars()) << "'\n";
        return;
    }
    switch (row->kind) {
    case KhEntryKind::Path: {
        KtStr value = row->expansion == KhPathExpansion::Reader    ? expandedThrough(text, env)
                      : row->expansion == KhPathExpansion::Process ? expandedInProcess(text)
                                                                   : KtStr(text);
        _storePath(*row, value);
        if (row->cleared)
            this->*row->cleared = KtStr();
        break;
    }
    case KhEntryKind::Int:
        // strtol() gives 0 for text that does not start with a number, so such an entry reads as 0
        // and is not refused.
        _setInt(this->*row->whole, int(strtol(text, nullptr, 10)), row->note);
        break;
    case KhEntryKind::Float: {
        double v = strtod(text, nullptr);
        // Written as !(v > 0) so that a NaN is refused along with 0 and negative numbers. Text
        // that is no number gives 0 from strtod() and is refused here as well. The member then
        // keeps the value it had.
        if (row->positive && !(v > 0))
            KtReportErrorStr("Invalid value for " + entryName(type) + ".");
        else
            _setFloat(this->*row->real, float(v), row->note);
        break;
    }
    case KhEntryKind::Own: {
        KhEntryRead in{env, warnings, flags};
        row->own->read(*this, type, text, in);
        break;
    }
    }
}

// Reads all entries from text that no longer holds the header. Readers return nothing; failure is
// found by looking for new errors on the default message list after each entry. The first failing
// entry ends the read, and the entries before it stay applied.
bool KhProject::_readEntries(const std::string& text, KtAbstractEnv& env, std::ostream& warnings,
                             ReaderFlags& flags) {
    // Every entry type is reset first, so that an entry absent from the file ends at its reset
    // value and nothing survives from a project read earlier into the same object.
    const KtDArray<EntryTypeLookupRec_t>& rows = entryTypes();
    for (int i = 0; i < rows.count(); ++i)
        unsetEntry(rows[i].type);
    flags = ReaderFlags();

    // The entries are C strings from here on: a zero byte would cut a value short.
    if (text.find('\0') != std::string::npos) {
        KtReportError("The project file holds a zero byte; it is not a text file.");
        KtReportError("Unable to parse project entry.");
        return false;
    }
    const char* p = text.data();
    const char* end = p + text.size();
    // The next line without its line feed; false at the end of the input.
    auto nextLine = [&](std::string_view& line) {
        if (p >= end)
            return false;
        // The last line may lack its line feed; it then runs to the end of the text. The views
        // point into the text itself, which readBody() relies on when it measures a body by
        // pointer difference.
        const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        const char* stop = nl ? nl : end;
        line = std::string_view(p, size_t(stop - p));
        p = nl ? nl + 1 : end;
        return true;
    };
    // The lines of a section body up to its closing line, each with its line feed.
    auto readBody = [&](const KtStr& identifier, KtStr& body) {
        // The body is the text from here up to the start of its closing line.
        const char* start = p;
        int depth = 0;
        std::string_view line;
        for (;;) {
            if (!nextLine(line)) {
                KtReportErrorStr(
                    "Unexpected end of file encountered while reading value for identifier '" +
                    identifier + "'.");
                return false;
            }
            // "*END*" is looked for at the very start of the untrimmed line and closes the body at
            // any depth, whereas a "}" may be indented and closes it only at depth 0. With the
            // body lines "a {", "}", "}" the first brace brings the depth from 1 back to 0 and the
            // second ends the body.
            if (line.substr(0, 5) == "*END*")
                break;
            std::string_view t = trimView(line);
            if (t == "}") {
                if (depth == 0)
                    break;
                --depth;
            } else {
                if (opensBlock(t))
                    ++depth;
            }
        }
        // The last line fetched is the closing one, so the body stops just before it and keeps the
        // line feed of its own last line. An empty section gives an empty string.
        body = KtStr(start, int(line.data() - start));
        return true;
    };

    bool failed = false;
    std::string_view line;
    while (!failed && nextLine(line)) {
        std::string_view t = trimView(line);
        if (t.empty() || t[0] == '#')
            continue;
        // The mark limits the check at the end of the loop to errors of this entry; errors that
        // were on the list before do not fail the read.
        KtMessageMark m = KtDefaultMessageList.mark();
        auto identChar = [](char c) { return isalnum((unsigned char)c) || c == '_'; };
        if (!(isalpha((unsigned char)t[0]) || t[0] == '_')) {
            KtReportError("Invalid identifier.");
            failed = true;
            break;
        }
        size_t n = 1;
        while (n < t.size() && identChar(t[n]))
            ++n;
        // The identifier ends at the first character that is not a letter, digit or '_', so "NAME:
        // x", "NAME : x" and "NAME {" all give "NAME". The rest decides, together with the table
        // row, how the value is read.
        KtStr identifier = toStr(t.substr(0, n));
        std::string_view rest = trimView(t.substr(n));
        const EntryTypeLookupRec_t* row = lookupEntry(identifier);
        // A known entry must have the form its row demands: a section needs '{' and a line entry
        // needs ':'. An unknown identifier may take either form and becomes a user value. For a
        // section, text after the '{' on the opening line is not part of the body.
        if (row && row->isSection) {
            KtStr body;
            if (rest.empty() || rest[0] != '{') {
                KtReportError("Open curly brace missing after entry '%s'.", identifier.chars());
            } else if (readBody(identifier, body)) {
                readEntry(row->type, body.chars(), env, warnings, flags);
            }
        } else if (row) {
            if (rest.empty() || rest[0] != ':')
                KtReportError("Colon missing after entry '%s'.", identifier.chars());
            else
                readEntry(row->type, toStr(trimView(rest.substr(1))).chars(), env, warnings, flags);
        } else if (!rest.empty() && rest[0] == '{') {
            KtStr body;
            if (readBody(identifier, body))
                addUserValue(identifier, body);
        } else if (!rest.empty() && rest[0] == ':') {
            addUserValue(identifier, toStr(trimView(rest.substr(1))));
        } else {
            KtReportError("Missing ':' or '{' after tag.");
        }
        if (KtDefaultMessageList.anyErrorSince(m))
            failed = true;
    }
    if (failed) {
        KtReportError("Unable to parse project entry.");
        return false;
    }
    // Unless a reader set the flag, the stored guide weights are squared, so 0.5 becomes 0.25.
    // This waits until all entries are read, because the flag is only final then, wherever in the
    // file the entry that sets it stands.
    if (!flags.linearGuideWeights)
        for (int i = 0; i < guideWeightCurves.count(); ++i)
            for (int k = 0; k < guideWeightCurves[i].keys.count(); ++k) {
                float& v = guideWeightCurves[i].keys[k].value;
                if (v != 0)
                    v = v * v;
            }
    // Reading goes through setters that note changes. Clearing the notes last makes a freshly read
    // project count as unchanged.
    changes = KtStr();
    return true;
}

bool KhProject::readStream(std::istream& in, KtAbstractEnv& env, std::ostream& warnings) {
    if (!checkHeader(in))
        return false;
    std::string text = restOf(in);
    ReaderFlags flags;
    return _readEntries(text, env, warnings, flags);
}

bool KhProject::readStream(std::istream& in) {
    KtSystemEnv env;
    return readStream(in, env, std::cerr);
}

namespace {

// The rest of a project file in one string, read in blocks. A zero byte or a line longer than
// the tag reader's cap stops the read with its error; firstLine is the number of the first line
// read. False on such an error.
bool readCheckedRest(std::istream& in, const char* path, int firstLine, std::string& text) {
    char block[65536];
    int line = firstLine;
    size_t lineLength = 0;
    // The last block is usually short: read() then fails but gcount() is above 0, so the block is
    // still taken. The line number and length carry over from block to block, so a line split
    // between two blocks is measured whole.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        const size_t count = size_t(in.gcount());
        for (size_t i = 0; i < count; ++i) {
            if (block[i] == '\n') {
                ++line;
                lineLength = 0;
                continue;
            }
            if (block[i] == '\0') {
                KtReportError("Line %d of \"%s\" holds a zero byte.", line, path);
                return false;
            }
            // A line of exactly KtMaxTagLineLength characters passes; the line feed is not
            // counted.
            if (++lineLength > KtMaxTagLineLength) {
                KtReportError("Line %d of \"%s\" is longer than %zu characters.", line, path,
                              KtMaxTagLineLength);
                return false;
            }
        }
        text.append(block, count);
    }
    return true;
}

// Reads the whole file at path into the stream. A named pipe, a device or a directory is
// refused without being read (reading one could block for ever), its reason followed by the
// open failure; a file that is missing or cannot be read gives the open failure alone.
bool openProjectFile(const char* path, std::istringstream& in) {
    KtFileDescriptor file(KtOpenRegularFile(path, &KtDefaultMessageList));
    std::string bytes;
    // The whole file is held in memory before anything is parsed, so the descriptor is needed only
    // inside this function.
    if (!file.isOpen() || !KtReadAll(file.get(), &bytes)) {
        KtReportError("Unable to open file '%s'.", path);
        return false;
    }
    in.str(bytes);
    return true;
}

} // namespace

bool KhProject::readFile(const char* path, KtAbstractEnv& env) {
    try {
        std::istringstream in;
        if (!openProjectFile(path, in))
            return false;
        if (!recordFileTime(path))
            return false;
        if (!checkHeader(in)) {
            KtReportErrorStr("Error reading " + KtStr(path) + ".");
            return false;
        }
        std::string text;
        if (!readCheckedRest(in, path, 3, text)) {
            KtReportErrorStr("Error reading " + KtStr(path) + ".");
            return false;
        }
        // Assigned directly and not through setFileName(), so no change is noted for a name that
        // comes from reading.
        fileName = KtAbsolutePath(path);
        ReaderFlags flags;
        if (!_readEntries(text, env, std::cerr, flags))
            return false;
        // A project read from a temporary file keeps no file name, so save() refuses it until a
        // name is set and cannot write over the temporary file.
        if (flags.temporary)
            fileName = KtStr();
        return true;
    } catch (const std::bad_alloc&) {
        KtReportError("Insufficient memory.");
        return false;
    }
}

bool KhProject::readFile(const char* path) {
    KtSystemEnv env;
    return readFile(path, env);
}

// Looks at the header only; the entries may still fail to read. A false answer leaves its reason
// on the default message list.
bool KhProject::isProjectFile(const char* path) {
    std::istringstream in;
    if (!openProjectFile(path, in))
        return false;
    return checkHeader(in);
}

// ---------------------------------------------------------------------------------------------
// The writer.
// Whether every value reads back unchanged from what write() would write; the first that does
// not is reported on the default message list. The entries are checked in the written order.
bool KhProject::checkWritable() const {
    WriteCheck check;
    const KtDArray<const KhEntryRow*>& rows = KhEntryRowsInFileOrder();
    for (int i = 0; i < rows.count(); ++i) {
        const KhEntryRow& row = *rows[i];
        const int type = row.lookup.type;
        switch (row.kind) {
        case KhEntryKind::Path:
            check.topPath(entryName(type).chars(), this->*row.text);
            break;
        case KhEntryKind::Int:
            break;
        case KhEntryKind::Float: {
            const float v = this->*row.real;
            // The reset value is let through even when it is not above 0, because write() leaves
            // it out and the reader never sees it. A NaN is reported, since it compares unequal to
            // the reset value and is not above 0.
            if (row.positive && v != row.initial && !(v > 0))
                check.report(entryName(type).chars(), KhFormatFloat(v), "is not greater than 0");
            break;
        }
        case KhEntryKind::Own:
            if (row.own->check)
                row.own->check(*this, type, check);
            break;
        }
    }
    for (const KtTagNode& child : userValues.children()) {
        check.userTag(child.tag());
        const KtStr& value = child.value();
        if (value.isNull()) {
            // A block of nested values reads back as the text of its lines.
            std::ostringstream body;
            KtTagWriter writer(body, "  ");
            child.writeChildren(writer);
            // A node with neither a value nor nested lines is passed on as an empty value, which
            // userLine() reports; the reader would drop it.
            if (body.str().empty())
                check.userLine(child.tag().chars(), KtStr(""));
            else
                check.blockBody(child.tag(), KtStr(body.str().data(), int(body.str().size())),
                                true);
        } else if (value.findChar('\n'))
            check.blockBody(child.tag(), value);
        else
            check.userLine(child.tag().chars(), value);
    }
    return !check.failed();
}

bool KhProject::write(std::ostream& os) const {
    // The check runs before the first byte goes out, so a refused project leaves the stream
    // untouched.
    if (!checkWritable())
        return false;
    {
        std::ostringstream header;
        // The version given here has to be one that checkHeader() accepts.
        KtWriteDataFileHeader(header, projectMagic, 3.0f);
        os << header.str();
    }
    KhEntryOut out{os, std::string()};
    const KtDArray<const KhEntryRow*>& rows = KhEntryRowsInFileOrder();
    for (int i = 0; i < rows.count(); ++i) {
        const KhEntryRow& row = *rows[i];
        const int type = row.lookup.type;
        switch (row.kind) {
        case KhEntryKind::Path: {
            const KtStr& value = this->*row.text;
            if (!value.isNull())
                valueLine(out.text, type, writtenPath(value));
            break;
        }
        case KhEntryKind::Int:
            // A value equal to the reset value is left out, since the reader resets every entry
            // before it starts and so arrives at the same value.
            if (this->*row.whole != int(row.initial)) {
                appendStr(out.text, entryLabel(type));
                appendInt(out.text, this->*row.whole);
                out.text += '\n';
            }
            break;
        case KhEntryKind::Float:
            if (this->*row.real != row.initial) {
                appendStr(out.text, entryLabel(type));
                appendFloat(out.text, this->*row.real);
                out.text += '\n';
            }
            break;
        case KhEntryKind::Own:
            if (row.own->write)
                row.own->write(*this, type, out);
            break;
        }
    }
    // KtTagWriter writes to the stream directly, so the gathered lines must go out first or the
    // user values would land ahead of them. For the same reason each multi-line block below is
    // flushed before the next node is written.
    out.flush();
    KtTagWriter writer(os, "");
    for (const KtTagNode& child : userValues.children()) {
        if (!child.value().isNull() && child.value().findChar('\n')) {
            appendBlock(out.text, child.tag(), child.value());
            out.flush();
        } else {
            child.writeNode(writer);
        }
    }
    return true;
}

bool KhProject::saveAs(const char* path, bool temporary) {
    if (!KtCheckWritableDefault(path))
        return false;
    // A refused project (write() false) leaves the file as it was.
    return KtSaveFile(path, &KtDefaultMessageList, {"Unable to create %s.", "Unable to write %s."},
                      [&](std::ostream& out) {
                          if (!write(out))
                              return false;
                          // Written after the check and all entries, so it is the last line of the
                          // file and no part of the project's own state.
                          if (temporary)
                              out << "PROJECT_IS_TEMPORARY: yes\n";
                          return true;
                      });
}

bool KhProject::save() {
    if (fileName.isNull()) {
        KtReportError("The project has no file name to save it under.");
        return false;
    }
    if (!saveAs(fileName.chars(), false))
        return false;
    // The time is taken again because the save has just changed the file. It and the change notes
    // are touched only after a successful save, so a failed one leaves the project marked as
    // changed.
    recordFileTime(fileName.chars());
    changes = KtStr();
    return true;
}

// Leaves the file name, the recorded time and the change notes as they are; the project still
// counts as unsaved.
bool KhProject::saveTemporary(const char* path) {
    return saveAs(path, true);
}
