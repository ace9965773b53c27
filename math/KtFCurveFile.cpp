// The curve file, its TANGENTS blocks, and the conversion between file keys and KtFCurve.
#include "math/KtFCurveFile.h"

#include "toolkit/KtCompStream.h"
#include "toolkit/KtDataFileHeader.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagWriter.h"

#include <cstdlib>
#include <ostream>

// Converts curve records to and from a tagged text format, and moves keys between those records
// and KtFCurve. Writing emits the header, the name, the KEY blocks and the extra entries; reading
// checks the header and then takes entries until the stream ends. Nested blocks arrive as text and
// are parsed through a stream of their own. One templated tangent parser serves both slope kinds
// and hands what it finds to a small store object, which decides what a shared or one-sided entry
// means.
const char* const KT_FCURVE_FILE_MAGIC = "Tovak Foundry FCurve File";

namespace {

// Floats as an output stream with default flags writes them (six significant digits).
KtStr floatText(float value) {
    // Digits beyond the sixth are lost: 1.2345678 is written as 1.23457. A key written and read
    // back can therefore differ under operator==, which compares floats exactly.
    KtOSStream os;
    os << value;
    return KtStr(os.text());
}

bool tangentTypeOf(const KtStr& text, int& type) {
    // These words match the ones KtWriteTangent prints, so a new type needs an entry in both
    // places. An unknown word leaves type as it was, so callers must test the result before using
    // it.
    static const struct {
        const char* name;
        int type;
    } names[] = {{"spline", KT_TANGENT_SPLINE},
                 {"flat", KT_TANGENT_FLAT},
                 {"fixed", KT_TANGENT_FIXED},
                 {"linear", KT_TANGENT_LINEAR}};
    for (const auto& n : names) {
        if (text == n.name) {
            type = n.type;
            return true;
        }
    }
    return false;
}

bool readSlope(KtStr& text, float& slope, KtMessageList* list) {
    return text.readFloat(&slope, list);
}
bool readSlope(KtStr& text, KtPoint& slope, KtMessageList* list) {
    return text.readPoint(slope, list);
}

// Stores v on the one side named (1 in, 2 out): the tangents are then no longer unified.
template <class R, class V> void storeOnOneSide(R& record, int side, V& in, V& out, const V& v) {
    // Side 3 has no effect here, so the stores handle it before calling. The side not named keeps
    // its earlier value: a block with just an IN part leaves the out side as it came in.
    if (side == 1) {
        record.unified = false;
        in = v;
    } else if (side == 2) {
        record.unified = false;
        out = v;
    }
}

// Reads the tags of a tangent block for one side (1 in, 2 out, 3 both) to its end. TYPE and
// VALUE go to store.type(side, type) and store.slope(side, slope); a block for both sides
// reads its IN and OUT blocks again for their own side.
template <class S, class Store>
bool readTangentBlock(std::istream& is, int side, KtMessageList* list, Store& store) {
    if (side == 0)
        abort(); // programming error
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(is, &tag, &value, &simple, list))
            return false;
        if (is.eof())
            return true;
        if (tag == "TYPE") {
            int type;
            if (!tangentTypeOf(value, type)) {
                KtError(list, "Unexpected value of %s for %s.", value.chars(), tag.chars());
                return false;
            }
            store.type(side, type);
        } else if (tag == "VALUE") {
            S slope;
            if (!readSlope(value, slope, list)) {
                KtError(list, "Unable to read value for %s.", tag.chars());
                return false;
            }
            store.slope(side, slope);
        } else if (side == 3 && !simple && (tag == "IN" || tag == "OUT")) {
            // The block's text becomes a stream of its own, whose end marks the end of IN or OUT.
            // The recursion goes one level deep, since it passes side 1 or 2 and this branch needs
            // side 3. Tags that match no branch are skipped without a message.
            KtISStream block(value.chars());
            if (!readTangentBlock<S>(block, tag == "IN" ? 1 : 2, list, store)) {
                KtError(list, "Unable to read %s section.", tag.chars());
                return false;
            }
        }
    }
}

void writeSlope(std::ostream& os, float slope) {
    os << slope;
}
void writeSlope(std::ostream& os, const KtPoint& slope) {
    os << slope.x << " " << slope.y << " " << slope.z;
}

void writeKey(KtTagWriter& w, const KtFCurveFileKey& key) {
    w.beginBlock(KtStr("KEY"));
    w.writeValue(KtStr("TIME"), floatText(key.time).chars());
    w.writeValue(KtStr("VALUE"), floatText(key.value).chars());
    w.beginBlock(KtStr("TANGENTS"));
    // For a unified key only the in side is written; reading the block back with side 3 copies
    // that entry to both sides.
    if (key.unified) {
        w.writeTangent(key.inType, key.inSlope);
    } else {
        w.beginBlock(KtStr("IN"));
        w.writeTangent(key.inType, key.inSlope);
        w.endBlock();
        w.beginBlock(KtStr("OUT"));
        w.writeTangent(key.outType, key.outSlope);
        w.endBlock();
    }
    w.endBlock();
    w.endBlock();
}

// Reads one KEY block's text; false (with the messages on the default list) when it is bad.
bool readKey(const KtStr& text, KtFCurveFileKey& key) {
    KtMessageList& list = KtDefaultMessageList;
    KtISStream is(text.chars());
    // TIME and VALUE may come in either order but must both appear, and a repeated one replaces
    // the earlier number. TANGENTS is optional: without it the key keeps its defaults of unified,
    // spline and slope 0.
    bool haveTime = false, haveValue = false, failed = false;
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(is, &tag, &value, &simple, &list)) {
            failed = true;
            break;
        }
        if (is.eof())
            break;
        if (tag == "TIME" || tag == "VALUE") {
            float number;
            if (!value.readFloat(&number, &list)) {
                KtReportError("Unable to read value for %s.", tag.chars());
                failed = true;
                break;
            }
            if (tag == "TIME") {
                key.time = number;
                haveTime = true;
            } else {
                key.value = number;
                haveValue = true;
            }
        } else if (tag == "TANGENTS" && !simple) {
            KtISStream block(value.chars());
            if (!KtReadFCurveTangents(block, key, 3)) {
                KtReportError("Unable to read %s section.", tag.chars());
                failed = true;
                break;
            }
        }
    }
    // Testing failed first keeps a missing-entry message from following a parse error that cut the
    // loop short. With both entries missing, only TIME is reported.
    if (!failed && !haveTime) {
        KtReportError("No TIME specified.");
        failed = true;
    } else if (!failed && !haveValue) {
        KtReportError("No VALUE specified.");
        failed = true;
    }
    return !failed;
}

} // namespace

bool KtFCurveFileData::operator==(const KtFCurveFileData& other) const {
    if (_keys.size() != other._keys.size())
        return false;
    for (size_t i = 0; i < _keys.size(); ++i) {
        const KtFCurveFileKey& a = _keys[i];
        const KtFCurveFileKey& b = other._keys[i];
        if (a.time != b.time || a.value != b.value || a.unified != b.unified ||
            a.inType != b.inType || a.outType != b.outType)
            return false;
        // The types are known to be equal here, so checking a's type covers both keys. Other
        // slopes are left out because only a fixed side takes its slope from the record.
        if (a.inType == KT_TANGENT_FIXED && a.inSlope != b.inSlope)
            return false;
        if (a.outType == KT_TANGENT_FIXED && a.outSlope != b.outSlope)
            return false;
    }
    return _extra == other._extra;
}

const KtTagNode* KtFCurveFileData::findTag(const KtStr& path) const {
    const KtTagNode* node = _extra.find(path);
    if (!node || (node->value().isNull() && node->children().empty()))
        return nullptr;
    return node;
}

void KtWriteFCurveFileHeader(std::ostream& os) {
    KtWriteDataFileHeader(os, KT_FCURVE_FILE_MAGIC, KT_FCURVE_FILE_VERSION);
}

void KtWriteFCurveData(const KtFCurveFileData& data, std::ostream& os, int level) {
    KtStr base("");
    base.appendChars(2 * level, ' ');
    // Level 2 indents by four blanks. The order is fixed as name, keys, extra entries, so an extra
    // entry that stood between two keys when read is written after the last key.
    KtTagWriter w(os, base);
    if (!data.name().isNull())
        w.writeValue(KtStr("NAME"), data.name().chars());
    for (const KtFCurveFileKey& key : data.keys()) {
        writeKey(w, key);
        if (os.fail())
            return;
    }
    data.extra().write(os, &base);
}

void KtWriteFCurveFile(const KtFCurveFileData& data, std::ostream& os) {
    KtWriteFCurveFileHeader(os);
    if (os.fail()) {
        KtReportError("Unable to write header.");
        return;
    }
    KtWriteFCurveData(data, os, 0);
    if (os.fail())
        KtReportError("Unable to write fcurve data.");
}

bool KtSaveFCurveFile(const KtFCurveFileData& data, const char* path) {
    if (!KtCheckWritableDefault(path))
        return false;
    return KtSaveFile(path, &KtDefaultMessageList,
                      {"Unable to create \"%s\".", "Unable to save \"%s\"."},
                      [&data](std::ostream& os) {
                          KtWriteFCurveFile(data, os);
                          return true;
                      });
}

bool KtCheckFCurveFileHeader(std::istream& is, KtMessageList* list) {
    KtMessageList* target = KtListOrDefault(list);
    // The list may already hold errors from earlier work, so the mark is taken before the header
    // is read and only errors added after it count.
    const KtMessageMark mark = target->mark();
    KtReadDataFileHeader(is, KtStr(KT_FCURVE_FILE_MAGIC), target, KT_FCURVE_FILE_VERSION);
    return !target->errorSince(mark);
}

bool KtIsFCurveFile(const char* path, KtMessageList* list) {
    KtCompIFStream is;
    KtMessageList quiet; // a file that cannot be opened is simply not a curve file
    is.open(path, &quiet);
    if (is.fail())
        return false;
    return KtCheckFCurveFileHeader(is, list);
}

bool KtReadFCurveFile(KtFCurveFileData& data, std::istream& is) {
    if (!KtCheckFCurveFileHeader(is, &KtDefaultMessageList))
        return false;
    return KtReadFCurveFileBody(data, is);
}

bool KtReadFCurveFileBody(KtFCurveFileData& data, std::istream& is) {
    KtMessageList& list = KtDefaultMessageList;
    // Everything is gathered in these locals and moved into data only after the last entry has
    // been read, so an early return leaves the caller's record untouched.
    KtStr name;
    std::vector<KtFCurveFileKey> keys;
    KtTagNode extra;
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(is, &tag, &value, &simple, &list))
            return false;
        if (is.eof())
            break;
        // The form decides as well as the name: a NAME block or a one-line KEY goes to the extra
        // entries instead.
        if (tag == "NAME" && simple) {
            name = value;
        } else if (tag == "KEY" && !simple) {
            KtFCurveFileKey key;
            if (!readKey(value, key)) {
                KtReportError("Unable to read KEY section.");
                return false;
            }
            keys.push_back(key);
        } else if (simple) {
            if (tag.isNull() || tag.length() == 0) {
                KtReportError("Expecting tag name before ':' character.");
                return false;
            }
            extra.setValue(tag, value);
        } else {
            // Success of the append and the nested read is judged by messages alone, so the mark
            // has to be taken before both.
            const KtMessageMark mark = list.mark();
            KtTagNode* child = extra.append(tag);
            KtISStream block(value.chars());
            if (child)
                child->read(block);
            if (list.errorSince(mark)) {
                KtReportErrorStr(KtStr("Unable to read value for ") + tag + ".");
                return false;
            }
        }
    }
    data._name = name;
    data._keys.swap(keys);
    data._extra = extra;
    return true;
}

bool KtLoadFCurveFile(KtFCurveFileData& data, const char* path) {
    if (!KtCheckReadableDefault(path))
        return false;
    KtCompIFStream is;
    is.open(path, &KtDefaultMessageList);
    if (is.fail()) {
        KtReportError("Unable to open \"%s\".", path);
        return false;
    }
    if (!KtReadFCurveFile(data, is)) {
        KtReportError("Unable to read \"%s\".", path);
        return false;
    }
    return true;
}

bool KtReadFCurveTangents(std::istream& is, KtFCurveFileKey& key, int side) {
    // A block for both sides sets both.
    struct Store {
        KtFCurveFileKey& key;
        void type(int side, int type) {
            // A shared entry leaves unified alone, so the key must arrive with it true, as a new
            // one does. Order matters: TYPE: flat followed by an IN block with TYPE: linear gives
            // linear in and flat out, while the reverse order gives flat on both sides with
            // unified still false.
            if (side == 3)
                key.inType = key.outType = type;
            else
                storeOnOneSide(key, side, key.inType, key.outType, type);
        }
        void slope(int side, float slope) {
            if (side == 3)
                key.inSlope = key.outSlope = slope;
            else
                storeOnOneSide(key, side, key.inSlope, key.outSlope, slope);
        }
    } store{key};
    return readTangentBlock<float>(is, side, &KtDefaultMessageList, store);
}

template <class S>
void KtWriteTangent(std::ostream& os, int type, const S& slope, const KtStr& indent) {
    // Codes other than the four tangent types (0 among them) write nothing.
    switch (type) {
    case KT_TANGENT_SPLINE:
        os << indent << "TYPE: spline\n";
        break;
    case KT_TANGENT_FLAT:
        os << indent << "TYPE: flat\n";
        break;
    case KT_TANGENT_LINEAR:
        os << indent << "TYPE: linear\n";
        break;
    // This is the one type with a slope line; for the others slope is not looked at. Slope 0.5
    // gives the lines TYPE: fixed and VALUE: 0.5.
    case KT_TANGENT_FIXED:
        os << indent << "TYPE: fixed\n" << indent << "VALUE: ";
        writeSlope(os, slope);
        os << "\n";
        break;
    default:
        break;
    }
}

template <class S>
void KtWriteTangents(std::ostream& os, const KtTangentWriteRecord<S>& t, KtStr& indent) {
    // The caller's string is lengthened and cut back in place, so each added pair of blanks needs
    // its matching setLength. From an indent of four, TANGENTS stands at four, IN and OUT at six
    // and their TYPE lines at eight.
    os << indent << "TANGENTS {\n";
    indent += "  ";
    if (t.unified) {
        KtWriteTangent(os, t.inType, t.inSlope, indent);
    } else {
        os << indent << "IN {\n";
        indent += "  ";
        KtWriteTangent(os, t.inType, t.inSlope, indent);
        indent.setLength(indent.length() - 2);
        os << indent << "}\n" << indent << "OUT {\n";
        indent += "  ";
        KtWriteTangent(os, t.outType, t.outSlope, indent);
        indent.setLength(indent.length() - 2);
        os << indent << "}\n";
    }
    indent.setLength(indent.length() - 2);
    os << indent << "}\n";
}

template <class S>
bool KtReadTangents(std::istream& is, KtTangentReadRecord<S>& t, int side, KtMessageList* list) {
    // A block for both sides sets the shared type and slope.
    struct Store {
        KtTangentReadRecord<S>& t;
        void type(int side, int type) {
            // A shared TYPE marks the record unified even after an earlier IN or OUT block, and a
            // later one-sided entry clears the flag again. A shared VALUE does not touch it.
            if (side == 3) {
                t.type = type;
                t.unified = true;
            } else {
                storeOnOneSide(t, side, t.inType, t.outType, type);
            }
        }
        void slope(int side, const S& slope) {
            if (side == 3)
                t.slope = slope;
            else
                storeOnOneSide(t, side, t.inSlope, t.outSlope, slope);
        }
    } store{t};
    // The record type sets no initial values, and fields the block does not mention are not
    // written, so the caller must preset whatever it reads afterwards.
    return readTangentBlock<S>(is, side, list, store);
}

// The templates are defined in this source file, so other code can link only against the slope
// types listed here. A further type also needs its own readSlope and writeSlope.
template void KtWriteTangent<float>(std::ostream&, int, const float&, const KtStr&);
template void KtWriteTangent<KtPoint>(std::ostream&, int, const KtPoint&, const KtStr&);
template void KtWriteTangents<float>(std::ostream&, const KtTangentWriteRecord<float>&, KtStr&);
template void KtWriteTangents<KtPoint>(std::ostream&, const KtTangentWriteRecord<KtPoint>&, KtStr&);
template bool KtReadTangents<float>(std::istream&, KtTangentReadRecord<float>&, int,
                                    KtMessageList*);
template bool KtReadTangents<KtPoint>(std::istream&, KtTangentReadRecord<KtPoint>&, int,
                                      KtMessageList*);

// ---------------------------------------------------------------------------------------------
// Conversion between KtFCurve and file keys.

void KtFCurve::toFileData(KtFCurveFileData& data) const {
    std::vector<KtFCurveFileKey> keys;
    const int n = keyCount();
    for (int i = 0; i < n; ++i) {
        KtFCurveFileKey k;
        k.time = keyTime(i); // computes the slopes when the curve is dirty
        k.value = keyValue(i);
        const int inType = KtTangentTypeFromFCurve(tangentType(i, KT_SIDE_IN));
        const int outType = KtTangentTypeFromFCurve(tangentType(i, KT_SIDE_OUT));
        if (writesUnified(i)) {
            k.unified = true;
            k.inType = k.outType = inType;
            k.inSlope = k.outSlope = slope(i, KT_SIDE_IN);
        } else if (tangentFlag(i)) {
            // A unified end key whose outer side follows the end rule: the inner side is kept.
            const int side = i == 0 ? KT_SIDE_OUT : KT_SIDE_IN;
            // Key 0 has its neighbour on the out side, so that side is kept; a later key keeps its
            // in side. The chosen type and slope fill both fields, as in any unified record.
            k.unified = true;
            k.inType = k.outType = side == KT_SIDE_OUT ? outType : inType;
            k.inSlope = k.outSlope = slope(i, side);
        } else {
            k.unified = false;
            k.inType = inType;
            k.outType = outType;
            k.inSlope = slope(i, KT_SIDE_IN);
            k.outSlope = slope(i, KT_SIDE_OUT);
        }
        keys.push_back(k);
    }
    data.setKeys(keys);
}

void KtFCurve::setFromFileKeys(const std::vector<KtFCurveFileKey>& keys) {
    clear();
    for (const KtFCurveFileKey& k : keys) {
        // The key enters as a spline and gets its stored types below. The index comes from setKey,
        // not from a counter, so the following calls reach this key wherever the curve placed it.
        const int i = setKey(KT_TANGENT_SPLINE, k.time, k.value);
        setTangentFlag(i, k.unified);
        if (k.unified) {
            const int type = KtTangentTypeToFCurve(k.inType);
            setTangentType(i, KT_SIDE_BOTH, type);
            if (type == KT_TANGENT_FIXED)
                setSlope(i, KT_SIDE_BOTH, k.inSlope);
        } else {
            const int inType = KtTangentTypeToFCurve(k.inType);
            setTangentType(i, KT_SIDE_IN, inType);
            if (inType == KT_TANGENT_FIXED)
                setSlope(i, KT_SIDE_IN, k.inSlope);
            const int outType = KtTangentTypeToFCurve(k.outType);
            setTangentType(i, KT_SIDE_OUT, outType);
            if (outType == KT_TANGENT_FIXED)
                setSlope(i, KT_SIDE_OUT, k.outSlope);
        }
    }
}

void KtFCurve::write(std::ostream& os) const {
    // The record gets no name and no extra entries, so the output is the KEY blocks without a
    // header. KtReadFCurveFileBody takes that form, whereas KtReadFCurveFile checks for a header
    // first.
    KtFCurveFileData data;
    toFileData(data);
    KtWriteFCurveData(data, os, 0);
}
