// The curve sections of the project file: marker and system-variable property curves, their
// keys with tangents, read straight off the text when laid out as the writer lays them out and
// through the section scanner otherwise, and written back.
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

using namespace khentry;

namespace {

// Overloads for point and float let writeKeys stay one template. The separator is a plain space
// because plainValue for points accepts nothing else between components; a tab there would send
// the curve to the scanner.
void floatValue(std::string& out, const KtPoint& p) {
    appendFloat(out, p.x);
    out += ' ';
    appendFloat(out, p.y);
    out += ' ';
    appendFloat(out, p.z);
}
void floatValue(std::string& out, float v) {
    appendFloat(out, v);
}

// Appends one KEY block per key, with the tags two spaces deeper than the braces. With an indent
// of two spaces, frame 12 gives "  KEY {", "    FRAME_ID: 12", the VALUE line and "  }". FRAME_ID
// has to come before VALUE, since plainKeys reads them in that order.
template <class T>
void writeKeys(std::string& out, const KtDArray<KhProject::FCurveKey<T>>& keys,
               const KtStr& indent) {
    KtStr inner = indent + "  ";
    for (int i = 0; i < keys.count(); ++i) {
        const KhProject::FCurveKey<T>& key = keys[i];
        appendStr(out, indent);
        out += "KEY {\n";
        appendStr(out, inner);
        out += "FRAME_ID: ";
        appendInt(out, key.frameId);
        out += '\n';
        appendStr(out, inner);
        out += "VALUE: ";
        floatValue(out, key.value);
        out += '\n';
        // A key without tangents gets no TANGENTS text at all, which keeps it in the layout
        // plainKeys accepts. One key with tangents is enough to make the whole curve go through
        // the scanner when read back.
        if (key.hasTangents) {
            KtTangentWriteRecord<T> t;
            t.unified = key.tangents.shared;
            t.inType = key.tangents.inType;
            t.outType = key.tangents.outType;
            t.inSlope = key.tangents.inSlope;
            t.outSlope = key.tangents.outSlope;
            // KtWriteTangents writes to a stream, so its text is gathered here and then joined to
            // the string being built.
            std::ostringstream os;
            KtStr level = inner;
            KtWriteTangents(os, t, level);
            out += os.str();
        }
        appendStr(out, indent);
        out += "}\n";
    }
}

template <class T>
void convertTangents(KhProject::FCurveKey<T>& key, const KtTangentReadRecord<T>& r) {
    key.hasTangents = true;
    if (r.unified) {
        key.tangents.shared = true;
        key.tangents.inType = key.tangents.outType = KtTangentTypeFromFCurve(r.type);
        key.tangents.inSlope = key.tangents.outSlope = r.slope;
    } else {
        key.tangents.shared = false;
        key.tangents.inType = KtTangentTypeFromFCurve(r.inType);
        key.tangents.outType = KtTangentTypeFromFCurve(r.outType);
        key.tangents.inSlope = r.inSlope;
        key.tangents.outSlope = r.outSlope;
    }
}

// Curve bodies laid out as the writer lays them out (one tag a line, MARKER_ID or the
// description first, then KEY blocks of FRAME_ID and VALUE, no comments, no tangents) are read
// straight off the text. Anything else, including every input that would give a message,
// goes to the scanner, so both ways store the same keys.
class CurveLines {
public:
    // Keeps pointers into the text without copying it. The text must end with a zero byte and
    // outlive this object and every view handed out by next and value.
    explicit CurveLines(const char* text) : _p(text), _end(text + strlen(text)) {}
    bool atEnd() const { return _p >= _end; }
    // The next line, trimmed; false at the end or for an empty line.
    bool next(std::string_view& line) {
        if (_p >= _end)
            return false;
        // The last line may lack a line feed; it then runs up to the end of the text.
        const char* nl = static_cast<const char*>(memchr(_p, '\n', size_t(_end - _p)));
        const char* stop = nl ? nl : _end;
        line = trimView(std::string_view(_p, size_t(stop - _p)));
        // The position moves on even when the line is empty and false is returned, so a failed
        // call can't be retried. Callers give up on the fast path instead, which means a blank
        // line between keys leads to the scanner.
        _p = nl ? nl + 1 : _end;
        return !line.empty();
    }
    // The value of a "TAG: value" line with exactly this tag.
    bool value(const char* tag, std::string_view& out) {
        std::string_view line;
        if (!next(line))
            return false;
        size_t n = strlen(tag);
        // The length test comes first so that line[n] is a valid index. For "FRAME_ID: 12" n is 8
        // and line[8] is the colon; "FRAME_ID : 12" has a space there and is refused.
        if (line.size() <= n || line.compare(0, n, tag) != 0 || line[n] != ':')
            return false;
        out = trimView(line.substr(n + 1));
        // An empty value, or one whose last character is a backslash, is left for the scanner to
        // interpret.
        return !out.empty() && out.back() != '\\';
    }

private:
    const char* _p;
    const char* _end;
};

// Accepts a number above zero that fills the whole text. "12a", "+5" and a number too large for
// int are refused. After a refusal out may still have changed, as "-3" stores -3 before returning
// false, so callers must not use it then.
bool plainInt(std::string_view v, int& out) {
    auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc() && r.ptr == v.data() + v.size() && out > 0;
}

// Reads one number from the front of v and removes it, leaving the rest for the caller. On failure
// both v and out keep their values.
bool plainFloat(std::string_view& v, float& out) {
    double d;
    auto r = std::from_chars(v.data(), v.data() + v.size(), d);
    // from_chars also accepts "inf" and "nan", so the finite test is what turns those away.
    if (r.ec != std::errc() || !std::isfinite(d))
        return false;
    out = float(d);
    v.remove_prefix(size_t(r.ptr - v.data()));
    return true;
}

// v is a copy here, so the caller's view is not shortened. Anything left after the number makes
// the value fail.
bool plainValue(std::string_view v, float& out) {
    return plainFloat(v, out) && v.empty();
}

bool plainValue(std::string_view v, KtPoint& out) {
    float* parts[3] = {&out.x, &out.y, &out.z};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (v.empty() || v[0] != ' ')
                return false;
            while (!v.empty() && v[0] == ' ')
                v.remove_prefix(1);
        }
        if (!plainFloat(v, *parts[i]))
            return false;
    }
    return v.empty();
}

// Reads KEY blocks up to the end of the text. Keys are added to the list only after the last block
// has been accepted, so a failure leaves the list as it was. Text that ends before any KEY block
// is a success with no keys added.
template <class T> bool plainKeys(CurveLines& lines, KtDArray<KhProject::FCurveKey<T>>& keys) {
    std::string_view line, v;
    std::vector<KhProject::FCurveKey<T>> read; // grown geometrically, copied once at the end
    while (!lines.atEnd()) {
        if (!lines.next(line) || line != "KEY {")
            return false;
        KhProject::FCurveKey<T> key;
        if (!lines.value("FRAME_ID", v) || !plainInt(v, key.frameId))
            return false;
        if (!lines.value("VALUE", v) || !plainValue(v, key.value))
            return false;
        // The closing brace must follow VALUE directly, so a TANGENTS block or any further tag
        // ends the fast path here.
        if (!lines.next(line) || line != "}")
            return false;
        read.push_back(key);
    }
    // New keys go after those already in the list, so a caller that wants a fresh list must pass
    // an empty one.
    int base = keys.count();
    keys.resize(base + int(read.size()));
    for (size_t i = 0; i < read.size(); ++i)
        keys[base + int(i)] = read[i];
    return true;
}

// The calls share one CurveLines and run left to right, each going on where the last stopped. When
// this returns false, markerId may already be set although no keys were added.
template <class T>
bool plainMarkerCurve(const char* text, int& markerId, KtDArray<KhProject::FCurveKey<T>>& keys) {
    CurveLines lines(text);
    std::string_view v;
    return lines.value("MARKER_ID", v) && plainInt(v, markerId) && plainKeys(lines, keys);
}

// On false the description may already be filled in, so the caller has to reset the curve before
// reading it another way.
bool plainSysVarCurve(const char* text, KhProject::SysVarPropertyFCurve& curve) {
    CurveLines lines(text);
    std::string_view v;
    // The size test keeps a lone quote from counting as both the opening and the closing one, and
    // makes the removal of two characters below valid.
    if (!lines.value("SYS_VAR_DESCRIPTION", v) || v.size() < 2 || v.front() != '"' ||
        v.back() != '"')
        return false;
    std::string_view inner = v.substr(1, v.size() - 2);
    // A quote or backslash inside the text may need unescaping, which is not done here, so such
    // descriptions go to the scanner.
    if (inner.find_first_of("\"\\") != std::string_view::npos)
        return false;
    curve.description = toStr(inner);
    return plainKeys(lines, curve.keys);
}

// Reads a point from the scanner's VALUE entry, component by component. Once the value has been
// fetched or has failed to be, each way out calls leave, so that the caller is back at its own KEY
// level.
bool readPointValue(KhScanner& scanner, KtPoint& p) {
    KtMessageMark m = KtDefaultMessageList.mark();
    if (!scanner.enter("VALUE", &KtDefaultMessageList) || KtDefaultMessageList.errorSince(m))
        return false;
    if (!scanner.getValue(&KtDefaultMessageList)) {
        scanner.leave();
        return false;
    }
    float* parts[3] = {&p.x, &p.y, &p.z};
    const char* names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        if (!scanner.text().readFloat(parts[i], &KtDefaultMessageList)) {
            KtReportError("Unable to read %s value.", names[i]);
            KtReportErrorStr("Error reading " + scanner.path() + ".");
            scanner.leave();
            return false;
        }
    }
    // Whatever this reports does not change the return value. readKeys notices an error through
    // the mark it took at its start.
    scanner.checkEnd(&KtDefaultMessageList);
    scanner.leave();
    return true;
}

// Has the same shape as readPointValue so that readKeys can take either. A value that can't be
// read stores 0 and returns false.
bool readFloatKeyValue(KhScanner& scanner, float& v) {
    std::optional<float> f = KhProject::readFloatValue(scanner, "VALUE");
    v = f.value_or(0.0f);
    return f.has_value();
}

// The loop over the KEY sections of the scanner's current level.
template <class T, class ReadValue>
bool readKeys(KhScanner& scanner, KtDArray<KhProject::FCurveKey<T>>& keys, ReadValue readValue) {
    // Taken once for the whole loop, so an error reported in any key stops the reading at that
    // key. Keys appended before it stay in the list, and callers must go by the return value
    // before using them.
    KtMessageMark start = KtDefaultMessageList.mark();
    int n = scanner.count("KEY");
    for (int i = 0; i < n; ++i) {
        scanner.enter("KEY", i);
        scanner.expectSection();
        KhProject::FCurveKey<T> key;
        std::optional<int> frame = KhProject::readPositiveIntValue(scanner, "FRAME_ID");
        // Each early return from here on must first leave the KEY section, or the scanner would
        // stay one level too deep for its caller.
        if (!frame.has_value()) {
            scanner.leave();
            return false;
        }
        key.frameId = *frame;
        if (!readValue(scanner, key.value)) {
            scanner.leave();
            return false;
        }
        if (scanner.has("TANGENTS")) {
            KtMessageMark m = KtDefaultMessageList.mark();
            if (!scanner.enter("TANGENTS", &KtDefaultMessageList)) {
                scanner.leave();
                return false;
            }
            KtTangentReadRecord<T> r{};
            KhScanner::Value* v = scanner.innermost();
            // The tangent block is parsed from its collected text by the tangent reader, not entry
            // by entry through the scanner. A null text is read as an empty body.
            KtISStream body(v->text.isNull() ? "" : v->text.chars());
            KtReadTangents(body, r, 3, &KtDefaultMessageList);
            // Leaves TANGENTS before looking at the errors, so that both outcomes continue at KEY
            // level; the leave in the error branch is the one for KEY. The text of v is used
            // before this point.
            scanner.leave();
            if (KtDefaultMessageList.anyErrorSince(m)) {
                scanner.leave();
                return false;
            }
            convertTangents(key, r);
        }
        // Catches errors that were reported by a step which still returned success, before the key
        // is stored.
        if (KtDefaultMessageList.anyErrorSince(start)) {
            scanner.leave();
            return false;
        }
        scanner.warnUnknown();
        scanner.leave();
        keys.append(key);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Curve sections.

bool KhProject::readMarkerLocalCurve(std::istream& body, MarkerPropertyFCurve<KtPoint>& curve) {
    // The curve is left untouched when MARKER_ID can't be read. After that its old keys are
    // dropped, because readKeys appends.
    KhScanner scanner(body);
    std::optional<int> id = readPositiveIntValue(scanner, "MARKER_ID");
    if (!id.has_value())
        return false;
    curve.markerId = *id;
    curve.keys.resize(0);
    return readKeys<KtPoint>(scanner, curve.keys, readPointValue);
}

// Appends to keys without clearing them, and on failure the keys read so far remain.
bool KhProject::readFloatKeys(KhScanner& scanner, FloatKeyList& keys) {
    return readKeys<float>(scanner, keys, readFloatKeyValue);
}

// Takes the indentation from the writer but sends the finished blocks straight to its stream, so
// they line up with the tags around them.
void KhProject::writeFloatKeys(KtTagWriter& writer, const FloatKeyList& keys) {
    std::string out;
    writeKeys(out, keys, writer.indentation());
    writer.stream() << out;
}

namespace {

void appendSysVarCurves(std::string& out, const char* tag,
                        const KhProject::SysVarCurveList& curves) {
    // An empty list writes nothing, not even the weight scale line below.
    if (curves.count() == 0)
        return;
    // Written once ahead of all the guide weight blocks, at the top level and not inside a curve.
    if (strcmp(tag, "GUIDE_WEIGHT_FCURVE") == 0)
        out += "GUIDE_WEIGHT_SCALE: linear\n";
    for (int i = 0; i < curves.count(); ++i) {
        out += tag;
        out += " {\n  SYS_VAR_DESCRIPTION: ";
        out += quoted(curves[i].description);
        out += '\n';
        // The curve's own tags are indented by two spaces, so KEY stands beside
        // SYS_VAR_DESCRIPTION and the tags of a key are indented by four.
        writeKeys(out, curves[i].keys, KtStr("  "));
        out += "}\n";
    }
}

// Writes MARKER_ID first and the keys after it, the order plainMarkerCurve expects. The value type
// of T selects the floatValue overload used for each key.
template <class T>
void appendMarkerCurves(std::string& out, const char* tag,
                        const KtDArray<KhProject::MarkerPropertyFCurve<T>>& curves) {
    for (int i = 0; i < curves.count(); ++i) {
        out += tag;
        out += " {\n  MARKER_ID: ";
        appendInt(out, curves[i].markerId);
        out += '\n';
        writeKeys(out, curves[i].keys, KtStr("  "));
        out += "}\n";
    }
}

} // namespace

// Builds the same text as the write handler of sysVarCurve, then sends it to the stream in one
// piece.
void KhProject::writeSysVarCurves(std::ostream& out, const KtStr& tag,
                                  const SysVarCurveList& curves) {
    std::string text;
    appendSysVarCurves(text, tag.chars(), curves);
    out << text;
}

// Tries the direct reading first and falls back to the scanner. The curve joins the project only
// if no error was reported, it was read in full and it has at least one key.
void KhProject::_readSysVarCurve(int type, const char* text) {
    SysVarPropertyFCurve curve;
    bool valid = plainSysVarCurve(text, curve);
    KtMessageMark m = KtDefaultMessageList.mark();
    if (!valid) {
        // Drops a description the direct reading may have stored before it gave up.
        curve = SysVarPropertyFCurve();
        KtISStream body(text);
        KhScanner scanner(body);
        curve.description = readQuotedValue(scanner, "SYS_VAR_DESCRIPTION");
        // A null description stops the reading before the keys are looked at.
        valid = !curve.description.isNull() && readFloatKeys(scanner, curve.keys);
    }
    if (KtDefaultMessageList.anyErrorSince(m)) {
        KtReportErrorStr("Unable to read " + entryName(type) + " section.");
        return;
    }
    if (!valid || curve.keys.count() == 0)
        return;
    SysVarCurveList* lists[] = {&lowerLimitCurves,       &upperLimitCurves,
                                &guideValueCurves,       &guideWeightCurves,
                                &lowerLimitWeightCurves, &upperLimitWeightCurves};
    // The numbers are positions in the array above, so the two must be changed together. A type
    // not named here lands in upperLimitWeightCurves, as it does in sysVarCurves and in the
    // clearing handler below.
    int index = type == LOWER_LIMIT_FCURVE          ? 0
                : type == UPPER_LIMIT_FCURVE        ? 1
                : type == GUIDE_VALUE_FCURVE        ? 2
                : type == GUIDE_WEIGHT_FCURVE       ? 3
                : type == LOWER_LIMIT_WEIGHT_FCURVE ? 4
                                                    : 5;
    lists[index]->append(curve);
}

// ---------------------------------------------------------------------------------------------
// The rows of the curve sections.

namespace {

// The curve list of a system-variable curve entry.
KhProject::SysVarCurveList KhProject::*sysVarCurves(int type) {
    // Returns a pointer to member, so the caller can apply it to a const project, as the check and
    // write handlers do with p.*.
    switch (type) {
    case KhProject::LOWER_LIMIT_FCURVE:
        return &KhProject::lowerLimitCurves;
    case KhProject::UPPER_LIMIT_FCURVE:
        return &KhProject::upperLimitCurves;
    case KhProject::GUIDE_VALUE_FCURVE:
        return &KhProject::guideValueCurves;
    case KhProject::GUIDE_WEIGHT_FCURVE:
        return &KhProject::guideWeightCurves;
    case KhProject::LOWER_LIMIT_WEIGHT_FCURVE:
        return &KhProject::lowerLimitWeightCurves;
    default:
        return &KhProject::upperLimitWeightCurves;
    }
}

} // namespace

// The four functions read a section, clear the list, check the values before writing and write the
// list, in that order. Each section read adds one curve, so repeated sections build up the list.
const KhEntryHandlers KhProjectEntries::markerLocalCurve = {
    [](KhProject& p, int type, const char* text, KhEntryRead&) {
        KtISStream body(text);
        KtMessageMark m = KtDefaultMessageList.mark();
        KhProject::MarkerPropertyFCurve<KtPoint> curve;
        if (plainMarkerCurve(text, curve.markerId, curve.keys)) {
            // A curve without keys is dropped without a message. The return still follows, since
            // the text was understood and the scanner need not see it.
            if (curve.keys.count() > 0)
                p.markerLocalCurves.append(curve);
            return;
        }
        curve.keys.resize(0);
        bool valid = KhProject::readMarkerLocalCurve(body, curve);
        // A reported error outweighs a curve that was otherwise read, and adds a message naming
        // the section.
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + KhProject::entryName(type) + " section.");
        else if (valid && curve.keys.count() > 0)
            p.markerLocalCurves.append(curve);
    },
    [](KhProject& p, int) {
        p.setMarkerLocalCurves(KtDArray<KhProject::MarkerPropertyFCurve<KtPoint>>());
    },
    [](const KhProject& p, int, WriteCheck& check) {
        for (int i = 0; i < p.markerLocalCurves.count(); ++i) {
            // Marker ids must be above zero because both ways of reading refuse anything else.
            check.positive("MARKER_LOCAL_FCURVE.MARKER_ID", p.markerLocalCurves[i].markerId);
            check.keys("MARKER_LOCAL_FCURVE", p.markerLocalCurves[i].keys);
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        appendMarkerCurves(out.text, "MARKER_LOCAL_FCURVE", p.markerLocalCurves);
    }};

const KhEntryHandlers KhProjectEntries::markerWeightCurve = {
    [](KhProject& p, int type, const char* text, KhEntryRead&) {
        {
            // The direct reading has its own curve in its own scope, so nothing it half filled
            // reaches the scanner's curve below.
            KhProject::MarkerPropertyFCurve<float> plain;
            if (plainMarkerCurve(text, plain.markerId, plain.keys)) {
                if (plain.keys.count() > 0)
                    p.markerWeightCurves.append(plain);
                return;
            }
        }
        KtISStream body(text);
        KhScanner scanner(body);
        KtMessageMark m = KtDefaultMessageList.mark();
        KhProject::MarkerPropertyFCurve<float> curve;
        std::optional<int> id = KhProject::readPositiveIntValue(scanner, "MARKER_ID");
        bool valid = id.has_value() && KhProject::readFloatKeys(scanner, curve.keys);
        // The 0 stands in for a missing id but is not stored in the project, because valid is
        // false in that case.
        curve.markerId = id.value_or(0);
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + KhProject::entryName(type) + " section.");
        else if (valid && curve.keys.count() > 0)
            p.markerWeightCurves.append(curve);
    },
    [](KhProject& p, int) {
        p.setMarkerWeightCurves(KtDArray<KhProject::MarkerPropertyFCurve<float>>());
    },
    [](const KhProject& p, int, WriteCheck& check) {
        for (int i = 0; i < p.markerWeightCurves.count(); ++i) {
            check.positive("MARKER_WEIGHT_FCURVE.MARKER_ID", p.markerWeightCurves[i].markerId);
            check.keys("MARKER_WEIGHT_FCURVE", p.markerWeightCurves[i].keys);
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        appendMarkerCurves(out.text, "MARKER_WEIGHT_FCURVE", p.markerWeightCurves);
    }};

// The six system-variable curve entries; the guide weight curves also write the weight scale.
const KhEntryHandlers KhProjectEntries::sysVarCurve = {
    [](KhProject& p, int type, const char* text, KhEntryRead&) { p._readSysVarCurve(type, text); },
    [](KhProject& p, int type) {
        // Through the setters, which note the change.
        const KhProject::SysVarCurveList none;
        switch (type) {
        case KhProject::LOWER_LIMIT_FCURVE:
            p.setLowerLimitCurves(none);
            break;
        case KhProject::UPPER_LIMIT_FCURVE:
            p.setUpperLimitCurves(none);
            break;
        case KhProject::GUIDE_VALUE_FCURVE:
            p.setGuideValueCurves(none);
            break;
        case KhProject::GUIDE_WEIGHT_FCURVE:
            p.setGuideWeightCurves(none);
            break;
        case KhProject::LOWER_LIMIT_WEIGHT_FCURVE:
            p.setLowerLimitWeightCurves(none);
            break;
        default:
            p.setUpperLimitWeightCurves(none);
            break;
        }
    },
    [](const KhProject& p, int type, WriteCheck& check) {
        const KtStr tag = KhProject::entryName(type);
        const KhProject::SysVarCurveList& curves = p.*sysVarCurves(type);
        for (int i = 0; i < curves.count(); ++i) {
            // The joined name is a temporary that lives until the call returns.
            check.quotedText((tag + ".SYS_VAR_DESCRIPTION").chars(), curves[i].description);
            check.keys(tag, curves[i].keys);
        }
    },
    [](const KhProject& p, int type, KhEntryOut& out) {
        // The weight scale line depends on the name passed here, as appendSysVarCurves compares it
        // with "GUIDE_WEIGHT_FCURVE".
        appendSysVarCurves(out.text, KhProject::entryName(type).chars(), p.*sysVarCurves(type));
    }};
