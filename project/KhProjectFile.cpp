// The project file: the header check, the top-level line scanner with its dispatch by entry
// type, the value entries and NOTES, the record sections, the background and additional-camera
// sections, the curve sections, the image-region sections, and the writer.
#include "project/KhProject.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>

#include "math/KtColor.h"
#include "math/KtFCurve.h"
#include "math/KtFCurveFile.h"
#include "project/KhScanner.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtDataFileHeader.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtEnvPath.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagValueRule.h"
#include "toolkit/KtTagWriter.h"
#include "toolkit/KtTextValidator.h"

namespace {

const char projectMagic[] = "Kyn Project File";

// Camera numbers and ranges from a file are bounded so that nothing is sized from them.
const int maxCameraNumber = 10000;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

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
    return KtStr(s.data(), int(s.size()));
}

// The path with the data directory abbreviated to "$" + its variable name.
KtStr writtenPath(const KtStr& path) {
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
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendFloat(std::string& out, double v) {
    char buf[64];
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
    appendStr(out, KhProject::entryLabel(type));
    appendStr(out, value);
    out += '\n';
}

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
        if (key.hasTangents) {
            KtTangentWriteRecord<T> t;
            t.unified = key.tangents.shared;
            t.inType = key.tangents.inType;
            t.outType = key.tangents.outType;
            t.inSlope = key.tangents.inSlope;
            t.outSlope = key.tangents.outSlope;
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
    explicit CurveLines(const char* text) : _p(text), _end(text + strlen(text)) {}
    bool atEnd() const { return _p >= _end; }
    // The next line, trimmed; false at the end or for an empty line.
    bool next(std::string_view& line) {
        if (_p >= _end)
            return false;
        const char* nl = static_cast<const char*>(memchr(_p, '\n', size_t(_end - _p)));
        const char* stop = nl ? nl : _end;
        line = trimView(std::string_view(_p, size_t(stop - _p)));
        _p = nl ? nl + 1 : _end;
        return !line.empty();
    }
    // The value of a "TAG: value" line with exactly this tag.
    bool value(const char* tag, std::string_view& out) {
        std::string_view line;
        if (!next(line))
            return false;
        size_t n = strlen(tag);
        if (line.size() <= n || line.compare(0, n, tag) != 0 || line[n] != ':')
            return false;
        out = trimView(line.substr(n + 1));
        return !out.empty() && out.back() != '\\';
    }

private:
    const char* _p;
    const char* _end;
};

bool plainInt(std::string_view v, int& out) {
    auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc() && r.ptr == v.data() + v.size() && out > 0;
}

bool plainFloat(std::string_view& v, float& out) {
    double d;
    auto r = std::from_chars(v.data(), v.data() + v.size(), d);
    if (r.ec != std::errc() || !std::isfinite(d))
        return false;
    out = float(d);
    v.remove_prefix(size_t(r.ptr - v.data()));
    return true;
}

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
        if (!lines.next(line) || line != "}")
            return false;
        read.push_back(key);
    }
    int base = keys.count();
    keys.resize(base + int(read.size()));
    for (size_t i = 0; i < read.size(); ++i)
        keys[base + int(i)] = read[i];
    return true;
}

template <class T>
bool plainMarkerCurve(const char* text, int& markerId, KtDArray<KhProject::FCurveKey<T>>& keys) {
    CurveLines lines(text);
    std::string_view v;
    return lines.value("MARKER_ID", v) && plainInt(v, markerId) && plainKeys(lines, keys);
}

bool plainSysVarCurve(const char* text, KhProject::SysVarPropertyFCurve& curve) {
    CurveLines lines(text);
    std::string_view v;
    if (!lines.value("SYS_VAR_DESCRIPTION", v) || v.size() < 2 || v.front() != '"' ||
        v.back() != '"')
        return false;
    std::string_view inner = v.substr(1, v.size() - 2);
    if (inner.find_first_of("\"\\") != std::string_view::npos)
        return false;
    curve.description = toStr(inner);
    return plainKeys(lines, curve.keys);
}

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
    scanner.checkEnd(&KtDefaultMessageList);
    scanner.leave();
    return true;
}

bool readFloatKeyValue(KhScanner& scanner, float& v) {
    KhOptional<float> f = KhProject::readFloatValue(scanner, "VALUE");
    v = f.value;
    return f.isSet;
}

// The loop over the KEY sections of the scanner's current level.
template <class T, class ReadValue>
bool readKeys(KhScanner& scanner, KtDArray<KhProject::FCurveKey<T>>& keys, ReadValue readValue) {
    KtMessageMark start = KtDefaultMessageList.mark();
    int n = scanner.count("KEY");
    for (int i = 0; i < n; ++i) {
        scanner.enter("KEY", i);
        scanner.expectSection();
        KhProject::FCurveKey<T> key;
        KhOptional<int> frame = KhProject::readPositiveIntValue(scanner, "FRAME_ID");
        if (!frame.isSet) {
            scanner.leave();
            return false;
        }
        key.frameId = frame.value;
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
            KtISStream body(v->text.isNull() ? "" : v->text.chars());
            KtReadTangents(body, r, 3, &KtDefaultMessageList);
            scanner.leave();
            if (KtDefaultMessageList.anyErrorSince(m)) {
                scanner.leave();
                return false;
            }
            convertTangents(key, r);
        }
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

namespace {

// Whether a section body closes with "}": every line the reader takes for an opening line
// ("{" before any "#") has its own closing line.
bool bracesBalance(const KtStr& text) {
    int depth = 0;
    std::string_view rest(text.isNull() ? "" : text.chars(), size_t(text.length()));
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view t = trimView(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (t == "}") {
            --depth;
        } else {
            size_t brace = t.find('{');
            size_t hash = t.find('#');
            if (brace != std::string_view::npos && (hash == std::string_view::npos || brace < hash))
                ++depth;
        }
    }
    return depth == 0;
}

// The rest of the stream in one string, read in blocks.
std::string restOf(std::istream& in) {
    std::string text;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        text.append(block, size_t(in.gcount()));
    return text;
}

} // namespace

KtStr KhFormatFloat(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return KtStr(buf, int(r.ptr - buf));
}

// ---------------------------------------------------------------------------------------------
// Values read through the scanner.

KhOptional<int> KhProject::readPositiveIntValue(KhScanner& scanner, const KtStr& tag) {
    KhOptional<int> result;
    KtMessageMark m = KtDefaultMessageList.mark();
    if (!scanner.enter(tag, &KtDefaultMessageList))
        return result;
    if (KtDefaultMessageList.errorSince(m) || !scanner.getValue(&KtDefaultMessageList)) {
        scanner.leave();
        return result;
    }
    int v = 0;
    if (!scanner.text().readInt(&v, &KtDefaultMessageList)) {
        KtReportErrorStr("Error reading " + scanner.path() + ".");
    } else if (v <= 0) {
        KtReportErrorStr("Invalid value for " + scanner.path() + ".");
    } else {
        result.set(v);
        scanner.checkEnd(&KtDefaultMessageList);
    }
    scanner.leave();
    return result;
}

KhOptional<float> KhProject::readFloatValue(KhScanner& scanner, const KtStr& tag) {
    KhOptional<float> result;
    KtMessageMark m = KtDefaultMessageList.mark();
    if (!scanner.enter(tag, &KtDefaultMessageList))
        return result;
    if (KtDefaultMessageList.errorSince(m) || !scanner.getValue(&KtDefaultMessageList)) {
        scanner.leave();
        return result;
    }
    float v = 0;
    if (!scanner.text().readFloat(&v, &KtDefaultMessageList)) {
        KtReportErrorStr("Error reading " + scanner.path() + ".");
    } else {
        result.set(v);
        scanner.checkEnd(&KtDefaultMessageList);
    }
    scanner.leave();
    return result;
}

KtStr KhProject::readQuotedValue(KhScanner& scanner, const KtStr& tag) {
    KtMessageMark m = KtDefaultMessageList.mark();
    if (!scanner.enter(tag, &KtDefaultMessageList))
        return KtStr();
    if (KtDefaultMessageList.errorSince(m) || !scanner.getValue(&KtDefaultMessageList)) {
        scanner.leave();
        return KtStr();
    }
    KtStr text;
    if (!scanner.text().readQuoted(&text, &KtDefaultMessageList)) {
        KtReportErrorStr("Error reading " + scanner.path() + ".");
        text = KtStr();
    } else {
        scanner.checkEnd(&KtDefaultMessageList);
    }
    scanner.leave();
    return text;
}

// ---------------------------------------------------------------------------------------------
// Curve sections.

bool KhProject::readMarkerLocalCurve(std::istream& body, MarkerPropertyFCurve<KtPoint>& curve) {
    KhScanner scanner(body);
    KhOptional<int> id = readPositiveIntValue(scanner, "MARKER_ID");
    if (!id.isSet)
        return false;
    curve.markerId = id.value;
    curve.keys.resize(0);
    return readKeys<KtPoint>(scanner, curve.keys, readPointValue);
}

bool KhProject::readFloatKeys(KhScanner& scanner, FloatKeyList& keys) {
    return readKeys<float>(scanner, keys, readFloatKeyValue);
}

void KhProject::writeFloatKeys(KtTagWriter& writer, const FloatKeyList& keys) {
    std::string out;
    writeKeys(out, keys, writer.indentation());
    writer.stream() << out;
}

namespace {

void appendSysVarCurves(std::string& out, const char* tag,
                        const KhProject::SysVarCurveList& curves) {
    if (curves.count() == 0)
        return;
    if (strcmp(tag, "GUIDE_WEIGHT_FCURVE") == 0)
        out += "GUIDE_WEIGHT_SCALE: linear\n";
    for (int i = 0; i < curves.count(); ++i) {
        out += tag;
        out += " {\n  SYS_VAR_DESCRIPTION: ";
        out += quoted(curves[i].description);
        out += '\n';
        writeKeys(out, curves[i].keys, KtStr("  "));
        out += "}\n";
    }
}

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

void KhProject::writeSysVarCurves(std::ostream& out, const KtStr& tag,
                                  const SysVarCurveList& curves) {
    std::string text;
    appendSysVarCurves(text, tag.chars(), curves);
    out << text;
}

void KhProject::_readSysVarCurve(int type, const char* text) {
    SysVarPropertyFCurve curve;
    bool valid = plainSysVarCurve(text, curve);
    KtMessageMark m = KtDefaultMessageList.mark();
    if (!valid) {
        curve = SysVarPropertyFCurve();
        KtISStream body(text);
        KhScanner scanner(body);
        curve.description = readQuotedValue(scanner, "SYS_VAR_DESCRIPTION");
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
    int index = type == LOWER_LIMIT_FCURVE          ? 0
                : type == UPPER_LIMIT_FCURVE        ? 1
                : type == GUIDE_VALUE_FCURVE        ? 2
                : type == GUIDE_WEIGHT_FCURVE       ? 3
                : type == LOWER_LIMIT_WEIGHT_FCURVE ? 4
                                                    : 5;
    lists[index]->append(curve);
}

// ---------------------------------------------------------------------------------------------
// Image regions.

void KhProject::readImageRegions(ImageRegionMap& regions, std::istream& body,
                                 KtMessageList* messages) {
    KtMessageMark m = messages->mark();
    KtMessageMark dm = KtDefaultMessageList.mark();
    KhImageRegion region;
    KtDArray<int> cameras;
    bool stop = false;
    while (!stop) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(body, &tag, &value, &simple, &KtDefaultMessageList) || tag.isNull())
            break;
        if (tag == "CAMERAS") {
            KtDArray<int> list;
            KtStr rest = value;
            for (;;) {
                rest.skipComments(true);
                if (rest.isNull() || rest.length() == 0)
                    break;
                int n = 0;
                if (!rest.readInt(&n, messages))
                    break;
                int last = n;
                if (rest.length() > 0 && rest.chars()[0] == '-') {
                    rest.remove(0, 1);
                    if (!rest.readInt(&last, messages))
                        break;
                    if (last < n) {
                        KtError(messages, "Bad range.");
                        break;
                    }
                }
                if (n < 0 || last > maxCameraNumber ||
                    list.count() + (long long)(last - n) + 1 > maxCameraNumber + 1) {
                    KtError(messages, "Camera numbers must lie between 0 and %d.", maxCameraNumber);
                    break;
                }
                for (int c = n; c <= last; ++c)
                    list.append(c);
            }
            cameras = list;
            if (KtDefaultMessageList.anyErrorSince(dm) || messages->anyErrorSince(m))
                stop = true;
        } else if (tag == "LEFT_EDGE_X" || tag == "RIGHT_EDGE_X" || tag == "TOP_EDGE_Y" ||
                   tag == "BOTTOM_EDGE_Y") {
            float v;
            if (!value.toFloat(&v)) {
                KtAddError(messages, "Invalid value for " + tag + ".");
                continue;
            }
            if (tag == "LEFT_EDGE_X")
                region.left = v;
            else if (tag == "RIGHT_EDGE_X")
                region.right = v;
            else if (tag == "TOP_EDGE_Y")
                region.top = v;
            else
                region.bottom = v;
        } else {
            KtAddWarning(messages, "Unknown tag " + tag + ".");
        }
    }
    if (messages->anyErrorSince(m) || KtDefaultMessageList.anyErrorSince(dm))
        return;
    for (int i = 0; i < cameras.count(); ++i)
        regions[cameras[i]] = region;
}

void KhProject::writeImageRegions(std::ostream& out, const KtStr& tag,
                                  const ImageRegionMap& regions, const KtStr& indentation) {
    std::map<KhImageRegion, std::vector<int>> groups;
    for (const auto& entry : regions)
        groups[entry.second].push_back(entry.first);
    std::string text;
    for (const auto& group : groups) {
        appendStr(text, indentation);
        appendStr(text, tag);
        text += " {\n";
        appendStr(text, indentation);
        text += "  CAMERAS:";
        const std::vector<int>& list = group.second;
        for (size_t i = 0; i < list.size();) {
            size_t j = i;
            while (j + 1 < list.size() && list[j + 1] == list[j] + 1)
                ++j;
            text += ' ';
            appendInt(text, list[i]);
            if (j > i) {
                text += '-';
                appendInt(text, list[j]);
            }
            i = j + 1;
        }
        text += '\n';
        const KhImageRegion& r = group.first;
        const std::pair<const char*, float> edges[] = {{"LEFT_EDGE_X", r.left},
                                                       {"RIGHT_EDGE_X", r.right},
                                                       {"TOP_EDGE_Y", r.top},
                                                       {"BOTTOM_EDGE_Y", r.bottom}};
        for (const auto& e : edges) {
            appendStr(text, indentation);
            text += "  ";
            text += e.first;
            text += ": ";
            appendFloat(text, e.second);
            text += '\n';
        }
        appendStr(text, indentation);
        text += "}\n";
    }
    out << text;
}

// ---------------------------------------------------------------------------------------------
// Background settings and additional cameras.

void KhProject::writeBackgroundSettings(std::ostream& out, const BackgroundSettings& s,
                                        const KtStr& indent) {
    std::string text;
    const char* in = indent.isNull() ? "" : indent.chars();
    std::string v;
    if (s.frameOffset != 0) {
        appendInt(v, s.frameOffset);
        tagLine(text, in, "FRAME_OFFSET", v);
    }
    if (s.zoomFactor.isSet)
        tagLine(text, in, "ZOOM_FACTOR", KhFormatFloat(s.zoomFactor.value).chars());
    if (s.overscan.isSet)
        tagLine(text, in, "OVERSCAN", KhFormatFloat(s.overscan.value).chars());
    tagLine(text, in, "TIME_SCALING",
            (KhFormatFloat(s.timeScaling[0]) + "/" + KhFormatFloat(s.timeScaling[1])).chars());
    if (s.xOffset.isSet) {
        v.clear();
        appendInt(v, s.xOffset.value);
        tagLine(text, in, "X_OFFSET", v);
    }
    if (s.yOffset.isSet) {
        v.clear();
        appendInt(v, s.yOffset.value);
        tagLine(text, in, "Y_OFFSET", v);
    }
    if (s.rotation == 1)
        tagLine(text, in, "ROTATION", "-90");
    else if (s.rotation == 2)
        tagLine(text, in, "ROTATION", "90");
    else if (s.rotation == 3)
        tagLine(text, in, "ROTATION", "180");
    tagLine(text, in, "CYCLE", s.cycle ? "yes" : "no");
    if (!s.enabled)
        tagLine(text, in, "ENABLED", "no");
    if (!s.isFilmPlate)
        tagLine(text, in, "IS_FILM_PLATE", "no");
    out << text;
}

void KhProject::readBackgroundSetting(BackgroundSettings& s, const KtStr& tag, const KtStr& value,
                                      bool& handled) {
    handled = true;
    auto invalid = [&] { KtReportErrorStr("Invalid value for " + tag + "."); };
    int i;
    float f;
    bool b;
    if (tag == "FRAME_OFFSET") {
        if (value.toInt(&i))
            s.frameOffset = i;
        else
            invalid();
    } else if (tag == "ZOOM_FACTOR" || tag == "OVERSCAN") {
        if (value.toFloat(&f))
            (tag == "ZOOM_FACTOR" ? s.zoomFactor : s.overscan).set(f);
        else
            invalid();
    } else if (tag == "TIME_SCALING") {
        int slash;
        if (!value.findChar('/', &slash) || slash <= 0 || slash + 1 >= value.length()) {
            invalid();
            return;
        }
        if (!value.left(slash).toFloat(&f)) {
            invalid();
            return;
        }
        s.timeScaling[0] = f;
        if (!value.dropLeft(slash + 1).toFloat(&f)) {
            invalid();
            return;
        }
        s.timeScaling[1] = f;
    } else if (tag == "X_OFFSET" || tag == "Y_OFFSET") {
        if (value.toInt(&i))
            (tag == "X_OFFSET" ? s.xOffset : s.yOffset).set(i);
        else
            invalid();
    } else if (tag == "ROTATION") {
        if (value.toInt(&i))
            s.rotation = i == 90 ? 2 : i == 180 ? 3 : i == -90 ? 1 : 0;
        else
            invalid();
    } else if (tag == "CYCLE" || tag == "ENABLED" || tag == "IS_FILM_PLATE") {
        if (!value.toBool(&b))
            invalid();
        else if (tag == "CYCLE")
            s.cycle = b;
        else if (tag == "ENABLED")
            s.enabled = b;
        else
            s.isFilmPlate = b;
    } else {
        handled = false;
    }
}

namespace {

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

} // namespace

void KhProject::readAdditionalCamera(AdditionalCamera& camera, std::istream& body,
                                     KtAbstractEnv& env) {
    camera = AdditionalCamera();
    KtMessageMark m = KtDefaultMessageList.mark();
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(body, &tag, &value, &simple, &KtDefaultMessageList) || tag.isNull())
            break;
        if (tag == "RUNO_CAM" && !simple) {
            forEachTag(value.chars(), [&](const KtStr& t, const KtStr& v, bool) {
                float f;
                if (t == "RCAM") {
                    camera.cameraFile = expandedInProcess(v.chars());
                } else if (t == "FPS" || t == "BASE_FPS") {
                    if (v.toFloat(&f))
                        (t == "FPS" ? camera.fps : camera.baseFps) = f;
                    else
                        KtReportWarningStr("Invalid value for " + t + ".");
                } else if (t == "POSE_ROT_ORDER") {
                    KtRotationOrder order;
                    if (KtParseRotationOrder(order, v))
                        camera.poseRotOrder.set(order);
                    else
                        KtReportWarning("Unknown POSE_ROT_ORDER.");
                } else if (t == "INTERP_MODE") {
                    if (v == "constant") {
                        camera.interpMode = 1;
                    } else {
                        if (v != "smooth")
                            KtReportWarning("Unknown INTERP_MODE");
                        camera.interpMode = 2;
                    }
                }
                return true;
            });
        } else if (tag == "BACKGROUND_MOVIE" && !simple) {
            forEachTag(value.chars(), [&](const KtStr& t, const KtStr& v, bool) {
                if (t == "MOVIE") {
                    camera.movie = expandedThrough(v.chars(), env);
                } else {
                    bool handled;
                    readBackgroundSetting(camera.settings, t, v, handled);
                }
                return true;
            });
        } else if ((tag == "BACKGROUND_IMAGES" || tag == "BACKGROUND_IMAGE") && !simple) {
            bool sequence = tag == "BACKGROUND_IMAGES";
            camera.single = !sequence;
            bool stepRead = false;
            forEachTag(value.chars(), [&](const KtStr& t, const KtStr& v, bool) {
                int i;
                if (sequence && t == "DIR") {
                    camera.dir = expandedInProcess(v.chars());
                } else if (sequence && t == "TEMPLATE") {
                    camera.nameTemplate = v;
                } else if (sequence && (t == "START" || t == "END" || t == "STEP")) {
                    if (!v.toInt(&i)) {
                        KtReportWarningStr("Invalid value for " + t + ".");
                    } else if (t == "START") {
                        camera.start = i;
                    } else if (t == "END") {
                        camera.end = i;
                    } else {
                        camera.step = i;
                        stepRead = true;
                    }
                } else if (!sequence && t == "IMAGE") {
                    camera.image = expandedInProcess(v.chars());
                } else {
                    KtMessageMark sm = KtDefaultMessageList.mark();
                    bool handled;
                    readBackgroundSetting(camera.settings, t, v, handled);
                    if (!handled)
                        std::cerr << "tag: " << t << "\n";
                    else if (KtDefaultMessageList.errorSince(sm))
                        return false;
                }
                return true;
            });
            if (sequence && !stepRead)
                camera.step = 1;
        } else if (tag == "FRAME_OFFSET") {
            int i;
            if (value.toInt(&i))
                camera.frameOffset = i;
            else
                KtReportWarning("Invalid value for FRAME_OFFSET.");
        } else if (tag == "MOTION") {
            camera.motion = expandedInProcess(value.chars());
        }
    }
    (void)m;
}

// ---------------------------------------------------------------------------------------------
// Record sections.

void KhProject::_readColorOverrides(const char* text, std::ostream& warnings) {
    KtDArray<IdPointColorOverride> list;
    KtMessageMark m = KtDefaultMessageList.mark();
    forEachTag(text, [&](const KtStr& tag, const KtStr& value, bool simple) {
        if (simple)
            return true;
        bool root = tag == "ROOT";
        int kind = tag == "SELECTED_BODY" ? 0 : tag == "SELECTED_BODY_DESCENDANTS" ? 1 : -1;
        if (!root && kind < 0)
            return true;
        KtMessageMark sm = KtDefaultMessageList.mark();
        IdPointColorOverride o;
        bool haveName = false, haveColor = false;
        forEachTag(value.chars(), [&](const KtStr& t, const KtStr& v, bool) {
            if (t == "COLOR") {
                KtStr rest = v;
                int color;
                if (!rest.readColor(&color)) {
                    KtReportError("Unable to read value for COLOR.");
                    return false;
                }
                o.color = KtSwapRedBlue(color);
                haveColor = true;
            } else if (root && t == "NAME") {
                o.name = v;
                haveName = true;
            } else if (!root) {
                warnings << "Unknown tag " << t << ".\n";
            }
            return true;
        });
        if (!KtDefaultMessageList.anyErrorSince(sm)) {
            if (root && !haveName)
                KtReportError("No NAME specified.");
            else if (!haveColor)
                KtReportError("No COLOR specified.");
            else {
                if (!root)
                    o.kind.set(kind);
                list.append(o);
            }
        }
        if (KtDefaultMessageList.anyErrorSince(sm)) {
            KtReportErrorStr("Unable to read " + tag + " section.");
            return false;
        }
        return true;
    });
    if (KtDefaultMessageList.anyErrorSince(m)) {
        KtReportErrorStr("Unable to read " + entryName(IDENTIFIED_POINT_COLOR_OVERRIDES) +
                         " section.");
        return;
    }
    if (!KhArraysEqual(colorOverrides, list)) {
        colorOverrides = list;
        noteChange("Identified Point Color Overrides");
    }
}

namespace {

// A required value read as its first token (blank, tab, line feed or carriage return).
KtStr readTokenValue(KhScanner& scanner, const char* tag) {
    KtMessageMark m = KtDefaultMessageList.mark();
    if (!scanner.enter(tag, &KtDefaultMessageList))
        return KtStr();
    if (KtDefaultMessageList.errorSince(m) || !scanner.getValue(&KtDefaultMessageList)) {
        scanner.leave();
        return KtStr();
    }
    KtStr token;
    if (!scanner.text().readToken(&token, " \t\n\r", &KtDefaultMessageList))
        token = KtStr();
    else
        scanner.checkEnd(&KtDefaultMessageList);
    scanner.leave();
    return token;
}

// A required value taken whole.
KtStr readWholeValue(KhScanner& scanner, const char* tag) {
    KtMessageMark m = KtDefaultMessageList.mark();
    if (!scanner.enter(tag, &KtDefaultMessageList))
        return KtStr();
    KtStr text;
    if (!KtDefaultMessageList.errorSince(m) && scanner.getValue(&KtDefaultMessageList))
        text = scanner.text();
    scanner.leave();
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The reader.

bool KhProject::checkHeader(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) {
        KtReportError("Not a project file.");
        return false;
    }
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
    if (major != 3 || minor > 0) {
        KtReportError("Incompatible project file.");
        return false;
    }
    return true;
}

void KhProject::addUserValue(const KtStr& tag, const KtStr& value) {
    if (value.isNull() || value.length() == 0)
        return;
    // Built aside and appended whole, so that a tag ending in digits is never taken for an
    // occurrence number.
    KtTagNode holder;
    holder.setValue("V", value);
    KtTagNode node = holder.children()[0];
    node.setTag(tag);
    *userValues.append("V") = node;
}

void KhProject::readEntry(int type, const char* text, KtAbstractEnv& env, std::ostream& warnings,
                          ReaderFlags& flags) {
    KtStr value(text);
    auto pathEnv = [&](KtStr& member, const char* note) {
        _setText(member, expandedThrough(text, env), note);
    };
    auto pathProcess = [&](KtStr& member, const char* note) {
        _setText(member, expandedInProcess(text), note);
    };
    auto toInt = [&] { return int(strtol(text, nullptr, 10)); };
    switch (type) {
    case PROBLEM_DEF:
        pathEnv(problemDef, "Problem Definition File");
        break;
    case CALIBRATION:
        pathEnv(calibration, "Calibration File");
        break;
    case BODY_DEF:
        pathEnv(bodyDef, "Body Definition File");
        break;
    case LIMITS:
        pathEnv(limits, "Limits File");
        break;
    case SEARCH_PARAMS:
        pathEnv(searchParams, "Search Parameters File");
        break;
    case GFX_SCALING:
        pathEnv(gfxScaling, "Graphic Scaling File");
        break;
    case PATTERN:
        pathEnv(pattern, "Pattern File");
        break;
    case RAW_DATA:
        setRawData(expandedThrough(text, env));
        break;
    case GLOB_IDS:
        setGlobIds(expandedThrough(text, env));
        break;
    case GFX_MODEL:
        _setText(gfxModel, KtStripCompressionSuffix(expandedThrough(text, env).chars()),
                 "Graphics Model File");
        break;
    case MOTION:
        setMotion(expandedThrough(text, env));
        break;
    case PROBLEM_SPEC:
        pathProcess(problemSpec, "Problem Specification File");
        break;
    case MEASURED_INSTRUMENT:
        pathProcess(measuredInstrument, "Measured Instrument File");
        break;
    case ACQUISITION_HOST:
        pathProcess(acquisitionHost, "Acquisition Host");
        break;
    case POINT_POSITIONS:
        setPointPositions(expandedInProcess(text));
        break;
    case IMAGES_DIR:
        setImagesDir(expandedInProcess(text));
        break;
    case THREEDDATA:
        pathProcess(threeDData, "3D Data File");
        break;
    case EST_POSITION:
        pathProcess(estPosition, "Estimated Position");
        break;
    case GFX_MAPPING:
        pathProcess(gfxMapping, "Graphic Mapping File");
        break;
    case MEASURED:
        pathProcess(measured, "Measured File");
        break;
    case SCALE_DEF:
        pathProcess(scaleDef, "Scale Definition File");
        break;
    case UNSCALED_BODY_DEF:
        pathProcess(unscaledBodyDef, "Unscaled Body Definition File");
        break;
    case OCCLUSION_MAP:
        setOcclusionMap(expandedInProcess(text));
        break;
    case SCANS_DIR:
        setScansDir(expandedInProcess(text));
        break;
    case RAW_DATA_MASK:
        setRawDataMask(expandedInProcess(text));
        break;
    case DEVICE_DATA:
        setDeviceData(expandedInProcess(text));
        break;
    case PROBLEM_TYPE:
        pathProcess(problemType, "Problem Type");
        problemDef = KtStr();
        break;
    case FIRST_FRAME_TC:
        _setText(firstFrameTc, value, "First Frame Timecode");
        break;
    case NUM_CAMERAS:
        _setInt(numCameras, toInt(), "Number of Cameras");
        break;
    case FRAMES_PER_SEC:
        _setInt(framesPerSec, toInt(), "Frames Per Second");
        break;
    case MIN_VISIBILITY:
        _setInt(minVisibility, toInt(), "Min Visibility");
        break;
    case MIN_KEEP_VISIBILITY:
        _setInt(minKeepVisibility, toInt(), "Min Keep Visibility");
        break;
    case MAX_POINT_ERROR:
        _setFloat(maxPointError, float(strtod(text, nullptr)), "Max Point Error");
        break;
    case FLOOR_Y:
        _setFloat(floorY, float(strtod(text, nullptr)), "Floor Y");
        break;
    case IMAGE_DISPLAY_GAMMA: {
        double g = strtod(text, nullptr);
        if (!(g > 0))
            KtReportErrorStr("Invalid value for " + entryName(IMAGE_DISPLAY_GAMMA) + ".");
        else
            _setFloat(imageDisplayGamma, float(g), "Image Display Gamma");
        break;
    }
    case MARKER_RADIUS:
    case IMPULSE: {
        float f;
        if (!value.toFloat(&f))
            KtReportErrorStr("Invalid value for " + entryName(type) + ".");
        else if (type == MARKER_RADIUS)
            markerRadius.set(f);
        else
            impulse.set(f);
        break;
    }
    case THRESHOLDS: {
        KtDArray<short> values;
        const char* p = text;
        const char* end = text + strlen(text);
        for (;;) {
            while (p < end && isBlank(*p))
                ++p;
            if (p == end)
                break;
            const char* q = p;
            if (*q == '+')
                ++q;
            short v;
            auto r = std::from_chars(q, end, v);
            if (r.ec != std::errc() || (r.ptr < end && !isBlank(*r.ptr)))
                break;
            values.append(v);
            p = r.ptr;
        }
        thresholds = values;
        break;
    }
    case NOTES:
        _setText(notes, value, "Notes");
        break;
    case TEMPORARY_FILE:
        temporaryFiles.append(expandedThrough(text, env));
        break;
    case PROJECT_IS_TEMPORARY:
        flags.temporary = true;
        break;
    case GUIDE_WEIGHT_SCALE:
        if (value == "linear") {
            flags.linearGuideWeights = true;
        } else if (value != "quadratic") {
            KtReportWarningStr("Unknown value for GUIDE_WEIGHT_SCALE: " + value);
            flags.linearGuideWeights = true;
        }
        break;
    case POSE: {
        PoseFrame pose;
        bool haveFrame = false, haveName = false, invalidFrame = false;
        KtMessageMark m = KtDefaultMessageList.mark();
        forEachTag(text, [&](const KtStr& t, const KtStr& v, bool) {
            if (t == "NAME") {
                pose.name = v;
                haveName = true;
            } else if (t == "FRAME") {
                int f;
                if (!v.toInt(&f) || f <= 0) {
                    KtReportError("Invalid FRAME");
                    invalidFrame = true;
                    return false;
                }
                pose.frame = f;
                haveFrame = true;
            }
            return true;
        });
        if (!invalidFrame && !KtDefaultMessageList.anyErrorSince(m)) {
            if (!haveFrame)
                KtReportError("No FRAME specified.");
            else if (!haveName)
                KtReportError("No NAME specified.");
        }
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + entryName(POSE) + " section.");
        else
            poses.append(pose);
        break;
    }
    case IMU_MAP: {
        IMUMap map;
        KtMessageMark m = KtDefaultMessageList.mark();
        forEachTag(text, [&](const KtStr& t, const KtStr& v, bool simple) {
            float f;
            if (simple && t == "IMU_NAME")
                map.imuName = v;
            else if (simple && t == "BODY_NAME")
                map.bodyName = v;
            else if (simple && t == "IMU_CALIBRATION")
                map.calibration = expandedThrough(v.chars(), env);
            else if (simple && t == "ORIENT_WEIGHT") {
                if (v.toFloat(&f))
                    map.orientWeight = f;
            } else if (simple && t == "POS_WEIGHT") {
                if (v.toFloat(&f))
                    map.posWeight = f;
            } else
                warnings << "Unknown tag " << t << " in IMU_MAP section.\n";
            return !KtDefaultMessageList.anyErrorSince(m);
        });
        imuMaps.append(map);
        break;
    }
    case IDENTIFIED_POINT_COLOR_OVERRIDES:
        _readColorOverrides(text, warnings);
        break;
    case BODY_SEARCH_PARAMS: {
        KtISStream body(text);
        KhScanner scanner(body);
        KtMessageMark m = KtDefaultMessageList.mark();
        KhBodySearchParamsPaths::Entry entry;
        entry.bodyName = readWholeValue(scanner, "BODY_NAME");
        bool ok = !entry.bodyName.isNull();
        if (ok && !KtValidateBodyName(entry.bodyName, &KtDefaultMessageList)) {
            KtReportError("Invalid value specified for BODY_NAME.");
            ok = false;
        }
        if (ok) {
            KtStr path = readWholeValue(scanner, "SEARCH_PARAMS");
            ok = !path.isNull();
            if (ok)
                entry.searchParams = expandedThrough(path.chars(), env);
        }
        if (!ok || KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + entryName(BODY_SEARCH_PARAMS) + " section.");
        else
            addBodySearchParams(entry);
        break;
    }
    case FRAME_RANGE: {
        KtISStream body(text);
        KhScanner scanner(body);
        KtMessageMark m = KtDefaultMessageList.mark();
        FrameRange range;
        KhOptional<int> start = readPositiveIntValue(scanner, "START");
        KhOptional<int> end;
        if (start.isSet)
            end = readPositiveIntValue(scanner, "END");
        if (end.isSet)
            range.name = readQuotedValue(scanner, "NAME");
        if (!range.name.isNull()) {
            int n = scanner.count("BODY_NAME_SUFFIX");
            for (int i = 0; i < n; ++i) {
                scanner.enter("BODY_NAME_SUFFIX", i);
                KtStr suffix;
                bool ok = scanner.getValue(&KtDefaultMessageList);
                if (ok && !scanner.text().readQuoted(&suffix, &KtDefaultMessageList)) {
                    KtReportError("Error reading BODY_NAME_SUFFIX.");
                    ok = false;
                }
                if (ok)
                    scanner.checkEnd(&KtDefaultMessageList);
                scanner.leave();
                if (!ok)
                    break;
                range.bodyNameSuffixes.append(suffix);
            }
        }
        range.start = start.value;
        range.end = end.value;
        if (KtDefaultMessageList.anyErrorSince(m) || range.name.isNull())
            KtReportErrorStr("Unable to read " + entryName(FRAME_RANGE) + " section.");
        else
            frameRanges.append(range);
        break;
    }
    case DEVICE: {
        KtISStream body(text);
        KhScanner scanner(body);
        KtMessageMark m = KtDefaultMessageList.mark();
        Device device;
        device.address = readTokenValue(scanner, "ADDRESS");
        if (!device.address.isNull() && !KtDefaultMessageList.anyErrorSince(m)) {
            device.problemType = readTokenValue(scanner, "PROBLEM_TYPE");
            if (!device.problemType.isNull() && !KtDefaultMessageList.anyErrorSince(m))
                devices.append(device);
        }
        break;
    }
    case SCALING_VAR: {
        KtISStream body(text);
        KhScanner scanner(body);
        KtMessageMark m = KtDefaultMessageList.mark();
        ScalingVar var;
        var.description = readQuotedValue(scanner, "DESCRIPTION");
        KhOptional<float> v;
        if (!var.description.isNull())
            v = readFloatValue(scanner, "VALUE");
        var.value = v.value;
        if (!v.isSet || KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + entryName(SCALING_VAR) + " section.");
        else
            scalingVars.append(var);
        break;
    }
    case BACKGROUND_MOVIE: {
        BackgroundMovie movie;
        KtMessageMark m = KtDefaultMessageList.mark();
        forEachTag(text, [&](const KtStr& t, const KtStr& v, bool) {
            if (t == "MOVIE") {
                movie.movie = expandedInProcess(v.chars());
            } else {
                bool handled;
                readBackgroundSetting(movie.settings, t, v, handled);
            }
            return !KtDefaultMessageList.anyErrorSince(m);
        });
        if (movie.movie.isNull() && !KtDefaultMessageList.anyErrorSince(m))
            KtReportError("No MOVIE specified.");
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + entryName(BACKGROUND_MOVIE) + " section.");
        else
            setBackgroundMovie(movie);
        break;
    }
    case ADDITIONAL_CAMERA: {
        KtISStream body(text);
        KtMessageMark m = KtDefaultMessageList.mark();
        AdditionalCamera camera;
        readAdditionalCamera(camera, body, env);
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + entryName(ADDITIONAL_CAMERA) + " section.");
        else
            additionalCameras.append(camera);
        break;
    }
    case ACQUIRED_IMAGE_GLOB_COORDS: {
        KtISStream body(text);
        KtMessageMark m = KtDefaultMessageList.mark();
        readImageRegions(imageRegions, body, &KtDefaultMessageList);
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + entryName(ACQUIRED_IMAGE_GLOB_COORDS) +
                             " section.");
        break;
    }
    case MARKER_LOCAL_FCURVE: {
        KtISStream body(text);
        KtMessageMark m = KtDefaultMessageList.mark();
        MarkerPropertyFCurve<KtPoint> curve;
        if (plainMarkerCurve(text, curve.markerId, curve.keys)) {
            if (curve.keys.count() > 0)
                markerLocalCurves.append(curve);
            break;
        }
        curve.keys.resize(0);
        bool valid = readMarkerLocalCurve(body, curve);
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + entryName(type) + " section.");
        else if (valid && curve.keys.count() > 0)
            markerLocalCurves.append(curve);
        break;
    }
    case MARKER_WEIGHT_FCURVE: {
        {
            MarkerPropertyFCurve<float> plain;
            if (plainMarkerCurve(text, plain.markerId, plain.keys)) {
                if (plain.keys.count() > 0)
                    markerWeightCurves.append(plain);
                break;
            }
        }
        KtISStream body(text);
        KhScanner scanner(body);
        KtMessageMark m = KtDefaultMessageList.mark();
        MarkerPropertyFCurve<float> curve;
        KhOptional<int> id = readPositiveIntValue(scanner, "MARKER_ID");
        bool valid = id.isSet && readFloatKeys(scanner, curve.keys);
        curve.markerId = id.value;
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + entryName(type) + " section.");
        else if (valid && curve.keys.count() > 0)
            markerWeightCurves.append(curve);
        break;
    }
    case LOWER_LIMIT_FCURVE:
    case UPPER_LIMIT_FCURVE:
    case GUIDE_VALUE_FCURVE:
    case GUIDE_WEIGHT_FCURVE:
    case LOWER_LIMIT_WEIGHT_FCURVE:
    case UPPER_LIMIT_WEIGHT_FCURVE:
        _readSysVarCurve(type, text);
        break;
    default: {
        KtStr name = entryName(type);
        std::cerr << "Unhandled set entry '" << (name.isNull() ? "" : name.chars()) << "'\n";
    }
    }
}

bool KhProject::_readEntries(const std::string& text, KtAbstractEnv& env, std::ostream& warnings,
                             ReaderFlags& flags) {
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
            if (line.substr(0, 5) == "*END*")
                break;
            std::string_view t = trimView(line);
            if (t == "}") {
                if (depth == 0)
                    break;
                --depth;
            } else {
                size_t brace = t.find('{');
                size_t hash = t.find('#');
                if (brace != std::string_view::npos &&
                    (hash == std::string_view::npos || brace < hash))
                    ++depth;
            }
        }
        body = KtStr(start, int(line.data() - start));
        return true;
    };

    bool failed = false;
    std::string_view line;
    while (!failed && nextLine(line)) {
        std::string_view t = trimView(line);
        if (t.empty() || t[0] == '#')
            continue;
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
        KtStr identifier = toStr(t.substr(0, n));
        std::string_view rest = trimView(t.substr(n));
        const EntryTypeLookupRec_t* row = lookupEntry(identifier);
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
    if (!flags.linearGuideWeights)
        for (int i = 0; i < guideWeightCurves.count(); ++i)
            for (int k = 0; k < guideWeightCurves[i].keys.count(); ++k) {
                float& v = guideWeightCurves[i].keys[k].value;
                if (v != 0)
                    v = v * v;
            }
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

} // namespace

bool KhProject::readFile(const char* path, KtAbstractEnv& env) {
    // A named pipe, a device or a directory is refused before it is opened: reading one could
    // block for ever.
    if (!KtCheckReadable(path, &KtDefaultMessageList)) {
        KtReportError("Unable to open file '%s'.", path);
        return false;
    }
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            KtReportError("Unable to open file '%s'.", path);
            return false;
        }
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
        fileName = KtAbsolutePath(path);
        ReaderFlags flags;
        if (!_readEntries(text, env, std::cerr, flags))
            return false;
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

bool KhProject::isProjectFile(const char* path) {
    if (!KtCheckReadable(path, &KtDefaultMessageList)) {
        KtReportError("Unable to open file '%s'.", path);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        KtReportError("Unable to open file '%s'.", path);
        return false;
    }
    return checkHeader(in);
}

// ---------------------------------------------------------------------------------------------
// The writer.

namespace {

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
            size_t brace = t.find('{');
            size_t hash = t.find('#');
            if (brace != std::string_view::npos && (hash == std::string_view::npos || brace < hash))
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
    size_t brace = v.find('{');
    size_t hash = v.find('#');
    if (brace != std::string_view::npos && (hash == std::string_view::npos || brace < hash))
        return "holds an opening brace";
    return nullptr;
}

// Checks the values of KhProject::write before anything is written, each at the place it is
// written; the first value that would not read back unchanged is reported, once.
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
        if (s.zoomFactor.isSet)
            finite((tag + ".ZOOM_FACTOR").chars(), s.zoomFactor.value);
        if (s.overscan.isSet)
            finite((tag + ".OVERSCAN").chars(), s.overscan.value);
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

} // namespace

// Whether every value reads back unchanged from what write() would write; the first that does
// not is reported on the default message list.
bool KhProject::checkWritable() const {
    WriteCheck check;
    struct PathEntry {
        int type;
        const KtStr* value;
    };
    const PathEntry paths[] = {{PROBLEM_SPEC, &problemSpec},
                               {PROBLEM_TYPE, &problemType},
                               {PROBLEM_DEF, &problemDef},
                               {MEASURED_INSTRUMENT, &measuredInstrument},
                               {CALIBRATION, &calibration},
                               {ACQUISITION_HOST, &acquisitionHost},
                               {FIRST_FRAME_TC, &firstFrameTc},
                               {MEASURED, &measured},
                               {SCALE_DEF, &scaleDef},
                               {UNSCALED_BODY_DEF, &unscaledBodyDef},
                               {RAW_DATA, &rawData},
                               {RAW_DATA_MASK, &rawDataMask},
                               {POINT_POSITIONS, &pointPositions},
                               {DEVICE_DATA, &deviceData},
                               {IMAGES_DIR, &imagesDirectory},
                               {SCANS_DIR, &scansDir},
                               {GLOB_IDS, &globIds},
                               {THREEDDATA, &threeDData},
                               {BODY_DEF, &bodyDef},
                               {LIMITS, &limits},
                               {SEARCH_PARAMS, &searchParams},
                               {EST_POSITION, &estPosition},
                               {GFX_MODEL, &gfxModel},
                               {GFX_MAPPING, &gfxMapping},
                               {GFX_SCALING, &gfxScaling},
                               {PATTERN, &pattern},
                               {MOTION, &motion},
                               {OCCLUSION_MAP, &occlusionMap}};
    for (const PathEntry& p : paths)
        check.topPath(entryName(p.type).chars(), *p.value);
    for (int i = 0; i < bodySearchParams.count(); ++i) {
        const KtStr name =
            bodySearchParams[i].bodyName.isNull() ? KtStr("") : bodySearchParams[i].bodyName;
        check.inSection("BODY_SEARCH_PARAMS.BODY_NAME", name);
        // The reader accepts only a body name that KtValidateBodyName accepts.
        if (!name.isVisibleName())
            check.report("BODY_SEARCH_PARAMS.BODY_NAME", name, "has invalid characters");
        check.inSection("BODY_SEARCH_PARAMS.SEARCH_PARAMS",
                        writtenPath(bodySearchParams[i].searchParams));
    }
    if (!notes.isNull())
        check.blockBody("NOTES", notes);
    for (int i = 0; i < poses.count(); ++i) {
        check.inSection("POSE.NAME", poses[i].name);
        check.positive("POSE.FRAME", poses[i].frame);
    }
    if (!backgroundMovie.movie.isNull()) {
        check.inSectionPath("BACKGROUND_MOVIE.MOVIE", backgroundMovie.movie);
        check.settings("BACKGROUND_MOVIE", backgroundMovie.settings);
    }
    if (markerRadius.isSet)
        check.finite("MARKER_RADIUS", markerRadius.value);
    if (impulse.isSet)
        check.finite("IMPULSE", impulse.value);
    if (imageDisplayGamma != 2.0f && !(imageDisplayGamma > 0))
        check.report("IMAGE_DISPLAY_GAMMA", KhFormatFloat(imageDisplayGamma),
                     "is not greater than 0");
    for (const auto& entry : imageRegions) {
        const KhImageRegion& r = entry.second;
        check.finite("ACQUIRED_IMAGE_GLOB_COORDS.LEFT_EDGE_X", r.left);
        check.finite("ACQUIRED_IMAGE_GLOB_COORDS.RIGHT_EDGE_X", r.right);
        check.finite("ACQUIRED_IMAGE_GLOB_COORDS.TOP_EDGE_Y", r.top);
        check.finite("ACQUIRED_IMAGE_GLOB_COORDS.BOTTOM_EDGE_Y", r.bottom);
    }
    for (int i = 0; i < colorOverrides.count(); ++i) {
        const IdPointColorOverride& o = colorOverrides[i];
        if (!(o.kind.isSet && (o.kind.value == 0 || o.kind.value == 1)))
            check.inSection("IDENTIFIED_POINT_COLOR_OVERRIDES.ROOT.NAME", o.name);
    }
    for (int i = 0; i < additionalCameras.count(); ++i) {
        const AdditionalCamera& c = additionalCameras[i];
        if (!c.cameraFile.isNull()) {
            check.inSectionPath("ADDITIONAL_CAMERA.RUNO_CAM.RCAM", c.cameraFile);
            check.finite("ADDITIONAL_CAMERA.RUNO_CAM.FPS", c.fps);
            check.finite("ADDITIONAL_CAMERA.RUNO_CAM.BASE_FPS", c.baseFps);
        }
        check.inSectionPath("ADDITIONAL_CAMERA.MOTION", c.motion);
        if (!c.movie.isNull()) {
            check.inSectionPath("ADDITIONAL_CAMERA.BACKGROUND_MOVIE.MOVIE", c.movie);
            check.settings("ADDITIONAL_CAMERA.BACKGROUND_MOVIE", c.settings);
        }
        if (c.single && !c.image.isNull()) {
            check.inSectionPath("ADDITIONAL_CAMERA.BACKGROUND_IMAGE.IMAGE", c.image);
            check.settings("ADDITIONAL_CAMERA.BACKGROUND_IMAGE", c.settings);
        } else if (!c.single) {
            check.inSection("ADDITIONAL_CAMERA.BACKGROUND_IMAGES.DIR", writtenPath(c.dir));
            check.inSection("ADDITIONAL_CAMERA.BACKGROUND_IMAGES.TEMPLATE", c.nameTemplate);
            check.settings("ADDITIONAL_CAMERA.BACKGROUND_IMAGES", c.settings);
        }
    }
    for (int i = 0; i < frameRanges.count(); ++i) {
        check.positive("FRAME_RANGE.START", frameRanges[i].start);
        check.positive("FRAME_RANGE.END", frameRanges[i].end);
        check.quotedText("FRAME_RANGE.NAME", frameRanges[i].name);
        for (int k = 0; k < frameRanges[i].bodyNameSuffixes.count(); ++k)
            check.quotedText("FRAME_RANGE.BODY_NAME_SUFFIX", frameRanges[i].bodyNameSuffixes[k]);
    }
    for (int i = 0; i < markerLocalCurves.count(); ++i) {
        check.positive("MARKER_LOCAL_FCURVE.MARKER_ID", markerLocalCurves[i].markerId);
        check.keys("MARKER_LOCAL_FCURVE", markerLocalCurves[i].keys);
    }
    for (int i = 0; i < markerWeightCurves.count(); ++i) {
        check.positive("MARKER_WEIGHT_FCURVE.MARKER_ID", markerWeightCurves[i].markerId);
        check.keys("MARKER_WEIGHT_FCURVE", markerWeightCurves[i].keys);
    }
    const std::pair<const char*, const SysVarCurveList*> sysVarCurves[] = {
        {"LOWER_LIMIT_FCURVE", &lowerLimitCurves},
        {"UPPER_LIMIT_FCURVE", &upperLimitCurves},
        {"LOWER_LIMIT_WEIGHT_FCURVE", &lowerLimitWeightCurves},
        {"UPPER_LIMIT_WEIGHT_FCURVE", &upperLimitWeightCurves},
        {"GUIDE_VALUE_FCURVE", &guideValueCurves},
        {"GUIDE_WEIGHT_FCURVE", &guideWeightCurves}};
    for (const auto& group : sysVarCurves)
        for (int i = 0; i < group.second->count(); ++i) {
            const SysVarPropertyFCurve& curve = (*group.second)[i];
            check.quotedText((KtStr(group.first) + ".SYS_VAR_DESCRIPTION").chars(),
                             curve.description);
            check.keys(group.first, curve.keys);
        }
    for (int i = 0; i < imuMaps.count(); ++i) {
        check.inSection("IMU_MAP.IMU_NAME", imuMaps[i].imuName);
        check.inSection("IMU_MAP.BODY_NAME", imuMaps[i].bodyName);
        check.inSectionPath("IMU_MAP.IMU_CALIBRATION", imuMaps[i].calibration);
        check.finite("IMU_MAP.ORIENT_WEIGHT", imuMaps[i].orientWeight);
        check.finite("IMU_MAP.POS_WEIGHT", imuMaps[i].posWeight);
    }
    for (int i = 0; i < devices.count(); ++i) {
        check.token("DEVICE.ADDRESS", devices[i].address);
        check.token("DEVICE.PROBLEM_TYPE", devices[i].problemType);
    }
    for (int i = 0; i < scalingVars.count(); ++i) {
        check.quotedText("SCALING_VAR.DESCRIPTION", scalingVars[i].description);
        check.finite("SCALING_VAR.VALUE", scalingVars[i].value);
    }
    for (int i = 0; i < temporaryFiles.count(); ++i)
        check.topPath("TEMPORARY_FILE", temporaryFiles[i]);
    for (const KtTagNode& child : userValues.children()) {
        check.userTag(child.tag());
        const KtStr& value = child.value();
        if (value.isNull()) {
            // A block of nested values reads back as the text of its lines.
            std::ostringstream body;
            KtTagWriter writer(body, "  ");
            child.writeChildren(writer);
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
    if (!checkWritable())
        return false;
    {
        std::ostringstream header;
        KtWriteDataFileHeader(header, projectMagic, 3.0f);
        os << header.str();
    }
    std::string out;
    auto path = [&](int type, const KtStr& value) {
        if (!value.isNull())
            valueLine(out, type, writtenPath(value));
    };
    path(PROBLEM_SPEC, problemSpec);
    path(PROBLEM_TYPE, problemType);
    path(PROBLEM_DEF, problemDef);
    path(MEASURED_INSTRUMENT, measuredInstrument);
    path(CALIBRATION, calibration);
    path(ACQUISITION_HOST, acquisitionHost);
    if (thresholds.count() > 0) {
        appendStr(out, entryLabel(THRESHOLDS));
        for (int i = 0; i < thresholds.count(); ++i) {
            appendInt(out, thresholds[i]);
            out += ' ';
        }
        out += '\n';
    }
    auto intLine = [&](int type, int v) {
        appendStr(out, entryLabel(type));
        appendInt(out, v);
        out += '\n';
    };
    auto floatLine = [&](int type, float v) {
        appendStr(out, entryLabel(type));
        appendFloat(out, v);
        out += '\n';
    };
    if (numCameras != -1)
        intLine(NUM_CAMERAS, numCameras);
    if (framesPerSec != -1)
        intLine(FRAMES_PER_SEC, framesPerSec);
    path(FIRST_FRAME_TC, firstFrameTc);
    path(MEASURED, measured);
    path(SCALE_DEF, scaleDef);
    path(UNSCALED_BODY_DEF, unscaledBodyDef);
    path(RAW_DATA, rawData);
    path(RAW_DATA_MASK, rawDataMask);
    path(POINT_POSITIONS, pointPositions);
    path(DEVICE_DATA, deviceData);
    path(IMAGES_DIR, imagesDirectory);
    path(SCANS_DIR, scansDir);
    path(GLOB_IDS, globIds);
    path(THREEDDATA, threeDData);
    path(BODY_DEF, bodyDef);
    path(LIMITS, limits);
    path(SEARCH_PARAMS, searchParams);
    path(EST_POSITION, estPosition);
    path(GFX_MODEL, gfxModel);
    path(GFX_MAPPING, gfxMapping);
    path(GFX_SCALING, gfxScaling);
    path(PATTERN, pattern);
    path(MOTION, motion);
    path(OCCLUSION_MAP, occlusionMap);
    for (int i = 0; i < bodySearchParams.count(); ++i) {
        out += "BODY_SEARCH_PARAMS {\n  BODY_NAME: ";
        appendStr(out, bodySearchParams[i].bodyName);
        out += "\n  SEARCH_PARAMS: ";
        appendStr(out, writtenPath(bodySearchParams[i].searchParams));
        out += "\n}\n";
    }
    auto block = [&](const KtStr& tag, const KtStr& text) {
        appendStr(out, tag);
        out += " {\n";
        appendStr(out, text);
        if (text.length() == 0 || text.chars()[text.length() - 1] != '\n')
            out += '\n';
        // A body whose braces do not balance was ended by "*END*" and is closed so again.
        out += bracesBalance(text) ? "}\n" : "*END*\n";
    };
    if (!notes.isNull())
        block("NOTES", notes);
    for (int i = 0; i < poses.count(); ++i) {
        out += "POSE {\n  NAME: ";
        appendStr(out, poses[i].name);
        out += "\n  FRAME: ";
        appendInt(out, poses[i].frame);
        out += "\n}\n";
    }
    auto flush = [&] {
        os << out;
        out.clear();
    };
    if (!backgroundMovie.movie.isNull()) {
        out += "BACKGROUND_MOVIE {\n";
        tagLine(out, "  ", "MOVIE", writtenPath(backgroundMovie.movie).chars());
        flush();
        writeBackgroundSettings(os, backgroundMovie.settings, "  ");
        out += "}\n";
    }
    if (maxPointError != 0.4f)
        floatLine(MAX_POINT_ERROR, maxPointError);
    if (markerRadius.isSet)
        floatLine(MARKER_RADIUS, markerRadius.value);
    if (impulse.isSet)
        floatLine(IMPULSE, impulse.value);
    if (imageDisplayGamma != 2.0f)
        floatLine(IMAGE_DISPLAY_GAMMA, imageDisplayGamma);
    if (minVisibility != 2)
        intLine(MIN_VISIBILITY, minVisibility);
    if (minKeepVisibility != 1)
        intLine(MIN_KEEP_VISIBILITY, minKeepVisibility);
    if (floorY != 0.0f)
        floatLine(FLOOR_Y, floorY);
    flush();
    writeImageRegions(os, "ACQUIRED_IMAGE_GLOB_COORDS", imageRegions, "");
    if (colorOverrides.count() > 0) {
        out += "IDENTIFIED_POINT_COLOR_OVERRIDES {\n";
        for (int i = 0; i < colorOverrides.count(); ++i) {
            const IdPointColorOverride& o = colorOverrides[i];
            KtStr color = KtColorToHex(KtSwapRedBlue(o.color));
            if (o.kind.isSet && o.kind.value == 0) {
                out += "  SELECTED_BODY {\n";
            } else if (o.kind.isSet && o.kind.value == 1) {
                out += "  SELECTED_BODY_DESCENDANTS {\n";
            } else {
                out += "  ROOT {\n";
                tagLine(out, "    ", "NAME", o.name.isNull() ? "" : o.name.chars());
            }
            tagLine(out, "    ", "COLOR", color.chars());
            out += "  }\n";
        }
        out += "}\n";
    }
    for (int i = 0; i < additionalCameras.count(); ++i) {
        const AdditionalCamera& c = additionalCameras[i];
        out += "ADDITIONAL_CAMERA {\n";
        std::string v;
        if (c.frameOffset != 0) {
            appendInt(v, c.frameOffset);
            tagLine(out, "  ", "FRAME_OFFSET", v);
        }
        if (!c.cameraFile.isNull()) {
            out += "  RUNO_CAM {\n";
            tagLine(out, "    ", "RCAM", writtenPath(c.cameraFile).chars());
            if (c.fps != 0)
                tagLine(out, "    ", "FPS", KhFormatFloat(c.fps).chars());
            if (c.baseFps != 0)
                tagLine(out, "    ", "BASE_FPS", KhFormatFloat(c.baseFps).chars());
            if (c.poseRotOrder.isSet)
                tagLine(out, "    ", "POSE_ROT_ORDER",
                        KtRotationOrderName(c.poseRotOrder.value).chars());
            if (c.interpMode == 1)
                tagLine(out, "    ", "INTERP_MODE", "constant");
            else if (c.interpMode == 2)
                tagLine(out, "    ", "INTERP_MODE", "smooth");
            out += "  }\n";
        }
        if (!c.motion.isNull())
            tagLine(out, "  ", "MOTION", writtenPath(c.motion).chars());
        if (!c.movie.isNull()) {
            out += "  BACKGROUND_MOVIE {\n";
            tagLine(out, "    ", "MOVIE", writtenPath(c.movie).chars());
            flush();
            writeBackgroundSettings(os, c.settings, "    ");
            out += "  }\n";
        }
        if (c.single && !c.image.isNull()) {
            out += "  BACKGROUND_IMAGE {\n";
            tagLine(out, "    ", "IMAGE", writtenPath(c.image).chars());
            flush();
            writeBackgroundSettings(os, c.settings, "    ");
            out += "  }\n";
        } else if (!c.single) {
            out += "  BACKGROUND_IMAGES {\n";
            tagLine(out, "    ", "DIR", writtenPath(c.dir).chars());
            tagLine(out, "    ", "TEMPLATE", c.nameTemplate.isNull() ? "" : c.nameTemplate.chars());
            v.clear();
            appendInt(v, c.start);
            tagLine(out, "    ", "START", v);
            v.clear();
            appendInt(v, c.end);
            tagLine(out, "    ", "END", v);
            if (c.step != 1) {
                v.clear();
                appendInt(v, c.step);
                tagLine(out, "    ", "STEP", v);
            }
            flush();
            writeBackgroundSettings(os, c.settings, "    ");
            out += "  }\n";
        }
        out += "}\n";
    }
    for (int i = 0; i < frameRanges.count(); ++i) {
        const FrameRange& r = frameRanges[i];
        std::string v;
        out += "FRAME_RANGE {\n";
        appendInt(v, r.start);
        tagLine(out, "  ", "START", v);
        v.clear();
        appendInt(v, r.end);
        tagLine(out, "  ", "END", v);
        tagLine(out, "  ", "NAME", quoted(r.name));
        for (int k = 0; k < r.bodyNameSuffixes.count(); ++k)
            tagLine(out, "  ", "BODY_NAME_SUFFIX", quoted(r.bodyNameSuffixes[k]));
        out += "}\n";
    }
    appendMarkerCurves(out, "MARKER_LOCAL_FCURVE", markerLocalCurves);
    appendMarkerCurves(out, "MARKER_WEIGHT_FCURVE", markerWeightCurves);
    appendSysVarCurves(out, "LOWER_LIMIT_FCURVE", lowerLimitCurves);
    appendSysVarCurves(out, "UPPER_LIMIT_FCURVE", upperLimitCurves);
    appendSysVarCurves(out, "LOWER_LIMIT_WEIGHT_FCURVE", lowerLimitWeightCurves);
    appendSysVarCurves(out, "UPPER_LIMIT_WEIGHT_FCURVE", upperLimitWeightCurves);
    appendSysVarCurves(out, "GUIDE_VALUE_FCURVE", guideValueCurves);
    appendSysVarCurves(out, "GUIDE_WEIGHT_FCURVE", guideWeightCurves);
    for (int i = 0; i < imuMaps.count(); ++i) {
        const IMUMap& m = imuMaps[i];
        out += "IMU_MAP {\n";
        tagLine(out, "  ", "IMU_NAME", m.imuName.isNull() ? "" : m.imuName.chars());
        tagLine(out, "  ", "BODY_NAME", m.bodyName.isNull() ? "" : m.bodyName.chars());
        if (!m.calibration.isNull())
            tagLine(out, "  ", "IMU_CALIBRATION", writtenPath(m.calibration).chars());
        tagLine(out, "  ", "ORIENT_WEIGHT", KhFormatFloat(m.orientWeight).chars());
        tagLine(out, "  ", "POS_WEIGHT", KhFormatFloat(m.posWeight).chars());
        out += "}\n";
    }
    for (int i = 0; i < devices.count(); ++i) {
        out += "DEVICE {\n";
        tagLine(out, "  ", "ADDRESS",
                devices[i].address.isNull() ? "" : devices[i].address.chars());
        tagLine(out, "  ", "PROBLEM_TYPE",
                devices[i].problemType.isNull() ? "" : devices[i].problemType.chars());
        out += "}\n";
    }
    for (int i = 0; i < scalingVars.count(); ++i) {
        out += "SCALING_VAR {\n";
        tagLine(out, "  ", "DESCRIPTION", quoted(scalingVars[i].description));
        tagLine(out, "  ", "VALUE", KhFormatFloat(scalingVars[i].value).chars());
        out += "}\n";
    }
    for (int i = 0; i < temporaryFiles.count(); ++i)
        path(TEMPORARY_FILE, temporaryFiles[i]);
    flush();
    KtTagWriter writer(os, "");
    for (const KtTagNode& child : userValues.children()) {
        if (!child.value().isNull() && child.value().findChar('\n')) {
            block(child.tag(), child.value());
            flush();
        } else {
            child.writeNode(writer);
        }
    }
    return true;
}

bool KhProject::saveAs(const char* path, bool temporary) {
    if (!KtCheckWritableDefault(path))
        return false;
    KtMessageMark m = KtDefaultMessageList.mark();
    KtCompOFStream out;
    out.open(path, &KtDefaultMessageList);
    if (!out.is_open() || !out) {
        KtReportError("Unable to create %s.", path);
        return false;
    }
    if (!write(out))
        // A refused project leaves the file as it was: close() renames only a good stream.
        out.setstate(std::ios::failbit);
    else if (temporary)
        out << "PROJECT_IS_TEMPORARY: yes\n";
    if (!out.close() || KtDefaultMessageList.anyErrorSince(m)) {
        KtReportError("Unable to write %s.", path);
        return false;
    }
    return true;
}

bool KhProject::save() {
    if (fileName.isNull()) {
        KtReportError("The project has no file name to save it under.");
        return false;
    }
    if (!saveAs(fileName.chars(), false))
        return false;
    recordFileTime(fileName.chars());
    changes = KtStr();
    return true;
}

bool KhProject::saveTemporary(const char* path) {
    return saveAs(path, true);
}
