// KtTagWriter: entry, block and value lines of the tagged text format.
#include "toolkit/KtTagWriter.h"

#include "toolkit/KtDirectories.h"

#include <cstdlib>
#include <cstring>
#include <ostream>

// Writes the tagged format straight to a borrowed stream, which must outlive the writer. Entry and
// block methods first put out the current indentation and the tag, then their own value text. The
// indentation string is the only nesting state, so each beginBlock needs a matching endBlock.
// Stream failures are not reported here; callers have to check the stream.
KtTagWriter::KtTagWriter(std::ostream& os, const KtStr& indentation)
    : _os(&os), _indent(indentation.isNull() ? KtStr("") : indentation) {}

void KtTagWriter::indent() {
    _indent += "  ";
}

void KtTagWriter::unindent() {
    // Indentation shorter than two characters becomes empty, so a surplus call cannot underflow.
    _indent = _indent.length() >= 2 ? _indent.dropLeft(2) : KtStr("");
}

void KtTagWriter::_writeTag(const KtStr& tag) {
    *_os << _indent.chars();
    // Once badbit is set, later output to this stream is dropped until its state is cleared.
    if (tag.isNull())
        _os->setstate(std::ios::badbit); // as writing a null C string does
    else
        *_os << tag.chars();
}

void KtTagWriter::writeValue(const KtStr& tag, const char* value) {
    _writeTag(tag);
    *_os << ": ";
    bool first = true;
    const char* p = value ? value : "";
    while (*p) {
        const char* lineEnd = strchr(p, '\n');
        const size_t n = lineEnd ? size_t(lineEnd - p) : strlen(p);
        // Empty lines vanish, and the joint is written before a line, not after it, so no
        // backslash trails: "a\n\nb\n" gives "a", backslash, line feed, "b". Continuation lines
        // get no indentation.
        if (n > 0) {
            if (!first)
                *_os << "\\\n";
            _os->write(p, std::streamsize(n));
            first = false;
        }
        p += n;
        if (*p == '\n')
            ++p;
    }
    *_os << "\n";
}

void KtTagWriter::writeQuotedText(std::ostream& os, const char* text) {
    os << '"';
    for (const char* p = text ? text : ""; *p; ++p) {
        // Only these two characters are escaped; a line feed goes out as it is.
        if (*p == '\\')
            os << "\\\\";
        else if (*p == '"')
            os << "\\\"";
        else
            os << *p;
    }
    os << '"';
}

void KtTagWriter::writeQuoted(const KtStr& tag, const char* text) {
    _writeTag(tag);
    *_os << ": ";
    writeQuotedText(*_os, text);
    *_os << "\n";
}

void KtTagWriter::writeHex(const KtStr& tag, unsigned long value, bool prefix) {
    _writeTag(tag);
    *_os << ": ";
    if (prefix)
        *_os << "0x";
    *_os << std::hex << value << "\n";
    *_os << std::dec;
}

void KtTagWriter::writePath(const KtStr& tag, const KtStr& path) {
    if (path.isNull()) {
        writeValue(tag, "");
        return;
    }
    bool done = false;
    const KtStr shown = path.abbreviatedEnvPath(KtStr(KtDataDirVarName()), &done);
    writeValue(tag, shown.isNull() ? path.chars() : shown.chars());
}

void KtTagWriter::writeLines(const KtStr& text) {
    if (text.isNull())
        return;
    const char* p = text.chars();
    while (*p) {
        const char* lineEnd = strchr(p, '\n');
        const size_t n = lineEnd ? size_t(lineEnd - p) : strlen(p);
        // Skips empty lines but keeps lines made of blanks.
        if (n > 0) {
            *_os << _indent.chars();
            _os->write(p, std::streamsize(n));
            *_os << "\n";
        }
        p += n;
        if (*p == '\n')
            ++p;
    }
}

void KtTagWriter::writeBlock(const KtStr& tag, const KtStr& text) {
    beginBlock(tag);
    writeLines(text);
    endBlock();
}

void KtTagWriter::beginBlock(const KtStr& tag) {
    _writeTag(tag);
    *_os << " {\n";
    indent();
}

void KtTagWriter::endBlock() {
    // Steps back before writing, so the brace lines up with the tag of its block.
    unindent();
    *_os << _indent.chars() << "}\n";
}

void KtTagWriter::writeTangent(int type, float slope) {
    switch (type) {
    case 0:
        abort(); // programming error: no tangent type
    case 1:
        writeValue(KtStr("TYPE"), "spline");
        break;
    case 3:
        writeValue(KtStr("TYPE"), "flat");
        break;
    case 4:
        writeValue(KtStr("TYPE"), "linear");
        break;
    // The one type that also writes the slope; the others ignore it.
    case 2:
        writeValue(KtStr("TYPE"), "fixed");
        _writeTag(KtStr("VALUE"));
        *_os << ": " << slope << "\n";
        break;
    // Any other type writes nothing.
    default:
        break;
    }
}
