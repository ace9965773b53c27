// The positional text file of an unscaled body data set: a marker section and the scaling
// sequence, every value found by its place; no header and no keywords.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "probdata/KhLineBuffer.h"
#include "probdata/KhReadSection.h"
#include "probdata/KhStreamCursor.h"
#include "probdata/KhUnscaledData.h"
#include "toolkit/KtCancelPoll.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtSaveFile.h"

namespace {

// Fills an exact-fit array in place: room for the count the file announces (at most kRoom
// elements, so that a count larger than the file holds costs little), doubled when the elements
// read go beyond it, and cut down to the elements appended when the filler goes out of scope,
// on every exit of the reader. Until then the array holds room beyond its elements: only the
// filler touches it.
template <class T> class ArrayFiller {
public:
    static_assert(std::is_trivially_copyable<T>::value, "the array is filled by copying bytes");
    static constexpr int kRoom = 1 << 16;

    ArrayFiller(KtDArray<T>& to, int expected) : _to(to), _filled(to.count()) {
        const int room = std::min(std::max(expected, 0), kRoom);
        if (room > 0)
            _to.reallocate(_filled + std::min(room, INT_MAX - _filled));
    }
    ~ArrayFiller() {
        if (_to.count() != _filled)
            _to.reallocate(_filled);
    }
    ArrayFiller(const ArrayFiller&) = delete;
    ArrayFiller& operator=(const ArrayFiller&) = delete;

    void append(const T& value) {
        if (_filled == _to.count()) {
            const int count = _to.count();
            _to.reallocate(count > INT_MAX / 2 ? INT_MAX : std::max(2 * count, 16));
        }
        new (&_to.items()[_filled]) T(value);
        ++_filled;
    }
    const T& last() const { return _to.items()[_filled - 1]; }

private:
    KtDArray<T>& _to;
    int _filled;
};

KtMessageList* defaultList() {
    return &KtDefaultMessageList;
}

bool streamFailed(const KhStreamCursor& is) {
    return is.fail();
}

// Skips the rest of the current line, its line break included (or up to the end of the input).
// Most lines end right after their last value: the line feed is then taken as the skip would
// take it, without the search. At the end of the input the look ahead has set the end-of-file
// state as the skip would; on a stream that is not good it has set the fail state as the skip
// would.
void skipLine(KhStreamCursor& is) {
    const int c = is.peek();
    if (c == '\n')
        is.get();
    else if (c != KhStreamCursor::Traits::eof())
        is.skipLine();
}

// Asks for a cancel at the records KtPollCancel asks at (its cadence), counted record by record
// from the first, without working the cadence out again for each record.
class CancelPoll {
public:
    // True when the read was canceled after `stored` records; stored goes up by one per call.
    bool operator()(long stored) {
        if (stored != _next)
            return false;
        _next += KtRecordCancelCadence.step;
        return KtPollCancel(stored);
    }

private:
    long _next = KtRecordCancelCadence.first;
};

// The narrowed value of a double; out-of-range values become infinities rather than
// undefined conversions.
float narrow(double value) {
    if (value > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

bool extractFloat(KhStreamCursor& is, float* out) {
    double value;
    if (!(is >> value))
        return false;
    *out = narrow(value);
    return true;
}

// A name line holds at most this many characters.
const int kNameLineSize = 80;

// The rest of the current line, at most 79 characters, into `line` as a C string (it ends at
// the first zero byte read). False when the line is longer or nothing is left to read.
bool readLine(KhStreamCursor& is, char (&line)[kNameLineSize]) {
    is.getline(line, sizeof line);
    return !streamFailed(is);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The line without the blanks at either end (those that KtStr's trimming removes), in one
// string.
KtStr trimmed(const char* line) {
    size_t first = 0, last = strlen(line);
    while (first < last && isBlank(line[first]))
        ++first;
    while (last > first && isBlank(line[last - 1]))
        --last;
    return KtStr(line + first, int(last - first));
}

// The rest of the current line, at most 79 characters, trimmed. False when the line is longer
// or nothing is left to read.
bool readNameLine(KhStreamCursor& is, KtStr* name) {
    char line[kNameLineSize];
    if (!readLine(is, line))
        return false;
    *name = trimmed(line);
    return true;
}

KtStr label(const char* text, const char* name, const char* tail = "'") {
    return KtStr(text) + name + tail;
}

KtStr label(const char* text, const KtStr& name, const char* tail = "'") {
    return KtStr(text) + name + tail;
}

// The lines of the file. Numbers are right-aligned in their width (the field grows for
// wider numbers); reals in the fixed notation have 4 decimals, left-aligned in 8 columns.
// The general notation uses the stream's precision until the first fixed value has been
// written and 4 from then on, as the precision of the stream those values set stays in force;
// the stream is left with that precision as well.
class Lines : public KhLineBuffer {
public:
    explicit Lines(std::ostream& os) : KhLineBuffer(os), _os(os), _precision(int(os.precision())) {}
    ~Lines() {
        flush();
        if (_fixedWritten)
            _os.precision(4);
    }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    void name(const KtStr& text) {
        if (!text.isNull())
            KhLineBuffer::text(text.chars(), size_t(text.length()));
    }
    // A value that follows another on its line: a number as wide as its field gets one blank
    // in front, so that it never runs into the value before it.
    void followingInt(int value, int width) {
        if (digitCount(value) >= width)
            put(' ');
        integer(value, width);
    }
    void fixed4(float value) {
        fixedLeft(value, 4, 8);
        _fixedWritten = true;
        _precision = 4;
    }
    // General notation in 9 columns.
    void general9(float value) { general(double(value), _precision, 9); }

private:
    std::ostream& _os;
    int _precision;
    bool _fixedWritten = false;

    // The characters of the value in decimal, its sign included.
    static int digitCount(int value) {
        unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
        int count = value < 0 ? 2 : 1;
        while (magnitude >= 10) {
            magnitude /= 10;
            ++count;
        }
        return count;
    }
};

// The marker as a temporary marker, or null. Most markers are plain markers, told apart by
// their exact class without the search of a cast.
const KhUDTempMarker* asTemp(const KhUDMarker* marker) {
    if (!marker || typeid(*marker) == typeid(KhUDMarker))
        return nullptr;
    return dynamic_cast<const KhUDTempMarker*>(marker);
}

// The object as the class its mode names; an object of another class (a bare base object)
// is written with the fields of a default object of that class, so the file still reads.
template <class T, class B> const T& as(const B& object) {
    static const T fallback;
    const T* typed = dynamic_cast<const T*>(&object);
    return typed ? *typed : fallback;
}

void writeFactor(Lines& os, const KhUDScaleFactor& factor) {
    os.text("     ");
    os.integer(factor.mode);
    os.endLine();
    switch (factor.mode) {
    case 1: {
        const auto& f = as<KhUDSFPrescribed>(factor);
        os.put(' ');
        os.fixed4(f.value);
        os.endLine();
        break;
    }
    case 2: {
        const auto& f = as<KhUDSFMeasured>(factor);
        os.integer(f.measuredFilePosition, 6);
        os.text("   ");
        os.fixed4(f.unscaledValue);
        os.endLine();
        break;
    }
    case 3: {
        const auto& f = as<KhUDSFCamera>(factor);
        auto marker = [&](int i) { return i < f.markers.count() ? f.markers[i] : 0; };
        if (f.markers.count() == 4) {
            os.integer(-marker(0), 6);
            os.followingInt(-marker(1), 6);
            os.endLine();
            os.integer(marker(2), 6);
            os.followingInt(marker(3), 6);
            os.endLine();
        } else {
            os.integer(marker(0), 6);
            os.followingInt(marker(1), 6);
            os.endLine();
        }
        break;
    }
    case 4:
        os.integer(as<KhUDSFSameBodyAxis>(factor).axis, 6);
        os.endLine();
        break;
    case 5: {
        const auto& f = as<KhUDSFBodyAxis>(factor);
        os.integer(f.otherAxis, 5);
        os.text("   ");
        os.name(f.otherBody);
        os.endLine();
        break;
    }
    case 6: {
        const auto& f = as<KhUDSFTwoWeightedBodies>(factor);
        os.integer(f.axis1, 5);
        os.text("   ");
        os.name(f.body1);
        os.endLine();
        os.general9(f.weight1);
        os.endLine();
        os.integer(f.axis2, 5);
        os.text("   ");
        os.name(f.body2);
        os.endLine();
        os.general9(f.weight2);
        os.endLine();
        break;
    }
    default:
        break;
    }
}

void writeBody(Lines& os, const KhUDScalingBody& body) {
    int orientMode = body.orientation ? body.orientation->mode : 0;
    int localsMode = body.locals ? body.locals->mode : 0;
    os.integer(body.number, 5);
    os.text("   ");
    os.name(body.name);
    os.endLine();
    os.text("     ");
    os.integer(orientMode);
    os.text("      ");
    os.integer(localsMode);
    os.endLine();
    os.integer(body.scaleType, 6);
    os.endLine();
    os.integer(body.children.count(), 6);
    os.endLine();
    for (int i = 0; i < body.children.count(); ++i) {
        os.integer(body.children[i], 6);
        os.endLine();
    }
    if (orientMode == 2 || orientMode == 3) {
        const auto& o = as<KhUDSOOriginToChild>(*body.orientation);
        os.put(' ');
        os.name(o.childBody);
        os.endLine();
        if (orientMode == 3) {
            const auto& d = as<KhUDSOOriginToChildDir>(o);
            os.fixed4(d.x);
            os.text("     ");
            os.fixed4(d.y);
            os.text("     ");
            os.fixed4(d.z);
            os.endLine();
        }
    } else if (orientMode == 4) {
        const auto& a = as<KhUDSOAxes>(*body.orientation);
        os.fixed4(a.axisX);
        os.text("     ");
        os.fixed4(a.axisY);
        os.text("     ");
        os.fixed4(a.axisZ);
        os.endLine();
        os.fixed4(a.planeX);
        os.text("     ");
        os.fixed4(a.planeY);
        os.text("     ");
        os.fixed4(a.planeZ);
        os.endLine();
    }
    if (orientMode != 0) {
        for (const KhUDScaleFactor* factor : {body.factorX, body.factorY, body.factorZ})
            if (factor)
                writeFactor(os, *factor);
    }
    switch (localsMode) {
    case 1:
    case 2:
    case 4: {
        const auto& l = as<KhUDLThreeOrMore>(*body.locals);
        os.integer(l.markers.count(), 6);
        os.endLine();
        for (int i = 0; i < l.markers.count(); ++i) {
            os.integer(l.markers[i], 6);
            os.endLine();
        }
        break;
    }
    case 5:
        os.integer(as<KhUDLRefOrient>(*body.locals).translationMarker, 6);
        os.endLine();
        break;
    case 6:
        os.put(' ');
        os.name(as<KhUDLChildZeroSysVar>(*body.locals).childBody);
        os.endLine();
        break;
    default:
        break;
    }
}

// ---- What the writer can lay out so that the reader takes it back ----

// A name line holds at most this many characters, the text in front of the name included.
const int kNameLineLimit = 79;

bool finite(float value) {
    return std::isfinite(value);
}

// A name stands at the end of a line after `prefix` characters written in front of it.
bool nameFits(const KtStr& name, int prefix, const char* what) {
    const char* text = name.chars() ? name.chars() : "";
    int length = int(strlen(text));
    if (strchr(text, '\n')) {
        KtReportError("The %s '%s' holds a line break and cannot be written.", what, text);
        return false;
    }
    if (prefix + length > kNameLineLimit) {
        KtReportError("The %s '%s' is longer than %d characters and cannot be written.", what, text,
                      kNameLineLimit - prefix);
        return false;
    }
    return true;
}

bool numbersFinite(std::initializer_list<float> values, const char* what) {
    for (float value : values) {
        if (!finite(value)) {
            KtReportError("A %s that is not finite cannot be written.", what);
            return false;
        }
    }
    return true;
}

bool factorWritable(const KhUDScaleFactor* factor, bool xAxis) {
    if (!factor) {
        KtReportError("A scale factor is missing and the body cannot be written.");
        return false;
    }
    if (factor->mode < 1 || factor->mode > 6 || (xAxis && factor->mode == 4)) {
        KtReportError("The scale factor mode %d cannot be written for this axis.", factor->mode);
        return false;
    }
    switch (factor->mode) {
    case 1:
        return numbersFinite({as<KhUDSFPrescribed>(*factor).value}, "scale factor value");
    case 2:
        return numbersFinite({as<KhUDSFMeasured>(*factor).unscaledValue}, "scale factor value");
    case 3: {
        // Four markers are told from two by a negative number among the first two written.
        const KtDArray<int>& m = as<KhUDSFCamera>(*factor).markers;
        bool four = m.count() == 4;
        int first = m.count() > 0 ? m[0] : 0, second = m.count() > 1 ? m[1] : 0;
        bool readsAsFour = four ? (first > 0 || second > 0) : (first < 0 || second < 0);
        if (four == readsAsFour && !(four && (first == INT_MIN || second == INT_MIN)))
            return true;
        KtReportError("The camera markers of a scale factor cannot be written so that they read "
                      "back.");
        return false;
    }
    case 5:
        return nameFits(as<KhUDSFBodyAxis>(*factor).otherBody, 3, "other body name");
    case 6: {
        const auto& f = as<KhUDSFTwoWeightedBodies>(*factor);
        return nameFits(f.body1, 3, "weighted body name") &&
               nameFits(f.body2, 3, "weighted body name") &&
               numbersFinite({f.weight1, f.weight2}, "body weighting factor");
    }
    default:
        return true;
    }
}

bool bodyWritable(const KhUDScalingBody& body) {
    if (!nameFits(body.name, 3, "body name"))
        return false;
    int orientMode = body.orientation ? body.orientation->mode : 0;
    int localsMode = body.locals ? body.locals->mode : 0;
    if (orientMode < 0 || orientMode > 4 || localsMode < 0 || localsMode > 6) {
        KtReportError("The modes of body '%s' cannot be written.",
                      body.name.chars() ? body.name.chars() : "");
        return false;
    }
    if (orientMode == 2 || orientMode == 3) {
        const auto& o = as<KhUDSOOriginToChild>(*body.orientation);
        if (!nameFits(o.childBody, 1, "child body name"))
            return false;
        const auto& d = as<KhUDSOOriginToChildDir>(o);
        if (orientMode == 3 && !numbersFinite({d.x, d.y, d.z}, "direction component"))
            return false;
    } else if (orientMode == 4) {
        const auto& a = as<KhUDSOAxes>(*body.orientation);
        if (!numbersFinite({a.axisX, a.axisY, a.axisZ, a.planeX, a.planeY, a.planeZ},
                           "axis component"))
            return false;
    }
    if (orientMode != 0 &&
        !(factorWritable(body.factorX, true) && factorWritable(body.factorY, false) &&
          factorWritable(body.factorZ, false)))
        return false;
    if (localsMode == 6 &&
        !nameFits(as<KhUDLChildZeroSysVar>(*body.locals).childBody, 1, "child body name"))
        return false;
    return true;
}

} // namespace

namespace {

// The labelled reads of KhUDReadInt and KhUDReadFloat; the label is made only on failure.
template <class Label> bool readInt(KhStreamCursor& is, int* out, Label label) {
    int value;
    is >> value;
    if (is.fail() || is.eof()) {
        KtReportErrorStr("Unable to read " + KtStr(label()));
        return false;
    }
    *out = value;
    return true;
}

template <class Label> bool readFloat(KhStreamCursor& is, float* out, Label label) {
    double value;
    is >> value;
    if (is.fail() || is.eof()) {
        KtReportErrorStr("Unable to read " + KtStr(label()));
        return false;
    }
    *out = narrow(value);
    return true;
}

bool readInt(KhStreamCursor& is, const char* label, int* out) {
    return readInt(is, out, [label] { return label; });
}

bool readFloat(KhStreamCursor& is, const char* label, float* out) {
    return readFloat(is, out, [label] { return label; });
}

} // namespace

bool KhUDReadInt(std::istream& is, const KtStr& label, int* out) {
    KhStreamCursor cursor(is);
    return readInt(cursor, out, [&label] { return label; });
}

bool KhUDReadFloat(std::istream& is, const KtStr& label, float* out) {
    KhStreamCursor cursor(is);
    return readFloat(cursor, out, [&label] { return label; });
}

namespace {

// The marker ids of a camera factor, held in one allocation.
void setCameraMarkers(KtDArray<int>& markers, std::initializer_list<int> ids) {
    markers.reallocate(int(ids.size()));
    std::copy(ids.begin(), ids.end(), markers.items());
}

} // namespace

bool KhUnscaledData::_newMessages() const {
    return KtDefaultMessageList.hasMessagesSince(_readMark);
}

// ---- Reading ----

void KhUnscaledData::read(std::istream& stream) {
    // Only messages pushed from here on decide whether the read failed; what the list held
    // before stays as it was.
    _readMark = KtDefaultMessageList.mark();
    KhStreamCursor is(stream);
    readMarkers(is);
    if (_newMessages()) {
        KtReportError("Error while reading the list of markers.");
        return;
    }
    readBodies(is);
    if (_newMessages())
        KtReportError("Error while reading the list of scaling bodies.");
}

void KhUnscaledData::readFile(const char* path) {
    if (!KtCheckReadable(path, defaultList()))
        return;
    // Read through the compressed stream, so a file saved as ".gz" or ".Z" reads back.
    KtCompIFStream in;
    in.refuseZeroBytes();
    in.open(path, defaultList());
    if (!in.is_open() || !in) {
        KtReportError("Unable to open Unscaled file '%s'.", path);
        return;
    }
    read(in);
    in.finish();
}

void KhUnscaledData::readMarkers(KhStreamCursor& is) {
    int count;
    if (!(is >> count)) {
        KtReportError("Couldn't read number of markers.");
        return;
    }
    skipLine(is);
    if (count < 0) {
        KtReportError("A negative integer was read for the number of markers.");
        return;
    }
    // The markers held are replaced only once the file has given their count.
    markers.deleteAll();
    ArrayFiller<KhUDMarker*> read(markers, count);
    CancelPoll canceled;
    for (int i = 0; i < count; ++i) {
        int id, firstFrame;
        if (!(is >> id)) {
            KtReportError("Couldn't read the scaling ID.");
            return;
        }
        if (!(is >> firstFrame)) {
            KtReportError("Couldn't read first frame ID.");
            return;
        }
        skipLine(is);
        if (firstFrame != 0) {
            read.append(new KhUDMarker(id, firstFrame));
        } else {
            std::unique_ptr<KhUDTempMarker> temp(new KhUDTempMarker(id));
            const char* axes[] = {"X", "Y", "Z"};
            float* coords[] = {&temp->x, &temp->y, &temp->z};
            for (int axis = 0; axis < 3; ++axis) {
                if (!extractFloat(is, coords[axis])) {
                    KtReportError("Couldn't read Temporary marker #%i %s coordinate.", id,
                                  axes[axis]);
                    return;
                }
            }
            if (!readNameLine(is, &temp->name)) {
                KtReportError("Last successfully read marker was #%i.", id);
                return;
            }
            read.append(temp.release());
        }
        if (canceled(i + 1))
            return;
    }
}

void KhUnscaledData::readBodies(KhStreamCursor& is) {
    CancelPoll canceled;
    for (int records = 1;; ++records) {
        KhUDScalingBody* body = readBody(is);
        if (body)
            bodies.append(body);
        if (_newMessages()) {
            KtReportError("Couldn't read body.");
            return;
        }
        if (is.eof())
            return;
        if (canceled(records))
            return;
    }
}

KhUDScalingBody* KhUnscaledData::readBody(KhStreamCursor& is) {
    int number;
    is >> number;
    if (is.fail() || is.eof()) {
        // The end of the input where a record would begin ends the sequence without a message.
        if (!is.eof())
            KtReportError("Unable to read body scaling number");
        return nullptr;
    }
    // Owned here until the whole record is read; every failure returns null and drops it.
    std::unique_ptr<KhUDScalingBody> body(new KhUDScalingBody);
    if (number > 0)
        body->number = number;

    // The name line as read, for the messages.
    char raw[kNameLineSize];
    if (!readLine(is, raw)) {
        KtReportError("Couldn't read body name for body #%d in the scaling sequence.",
                      body->number);
        return nullptr;
    }
    body->name = trimmed(raw);

    auto withNumber = [&]() -> KhUDScalingBody* {
        KtAppendToLastMessage(defaultList(), "\nThe scaling sequence number is %d", body->number);
        return nullptr;
    };
    int orientMode, localsMode, scaleType;
    if (!readInt(is, &orientMode,
                 [&] { return label("scaling orientation mode number for body '", raw); }))
        return withNumber();
    if (unsigned(orientMode) > 4) {
        KtReportError("Invalid scale orient mode read");
        return nullptr;
    }
    if (!readInt(is, &localsMode, [&] {
            return label("local coordinate determination mode number for body '", raw);
        }))
        return withNumber();
    if (unsigned(localsMode) > 6) {
        KtReportError("Invalid local coordinate determination mode read for body '%s'", raw);
        return withNumber();
    }
    skipLine(is);
    if (!readInt(is, &scaleType, [&] { return label("scale type number for body '", raw); }))
        return withNumber();
    body->scaleType = scaleType;
    skipLine(is);

    const KtStr& name = body->name;
    int childCount;
    if (!readInt(is, &childCount, [&] { return label("the number of children for body '", name); }))
        return nullptr;
    skipLine(is);
    if (childCount < 0) {
        KtReportError("A negative integer was read for the number of children for body '%s'",
                      name.charsOrEmpty());
        return nullptr;
    }
    {
        ArrayFiller<int> children(body->children, childCount);
        for (int i = 0; i < childCount; ++i) {
            int child;
            if (!readInt(is, &child, [&] {
                    KtStr childLabel;
                    childLabel.format("child #%d for body '%s'", i, name.charsOrEmpty());
                    return childLabel;
                }))
                return nullptr;
            children.append(child);
            skipLine(is);
        }
    }

    readScaleOrient(is, *body, orientMode);
    if (_newMessages())
        return nullptr;

    std::unique_ptr<KhUDLocals> locals;
    bool failed = false;
    switch (localsMode) {
    case 0:
        locals.reset(new KhUDLFromModels);
        break;
    case 3:
        locals.reset(new KhUDLZeroSysVar);
        break;
    case 5: {
        int marker;
        if (!(is >> marker)) {
            KtReportError("Couldn't read marker number.");
            failed = true;
            break;
        }
        skipLine(is);
        KhUDLRefOrient* ref = new KhUDLRefOrient;
        ref->translationMarker = marker;
        locals.reset(ref);
        break;
    }
    case 6: {
        KtStr child;
        if (!readNameLine(is, &child)) {
            KtReportError("Couldn't read child body name for body '%s'.", raw);
            failed = true;
            break;
        }
        locals.reset(new KhUDLChildZeroSysVar(child));
        break;
    }
    default: { // 1, 2, 4: a list of marker ids
        int n;
        if (!(is >> n)) {
            KtReportError("Couldn't read the number of markers.");
            failed = true;
            break;
        }
        skipLine(is);
        if (n < 0) {
            KtReportError("A negative integer was read for the number of markers for body '%s'",
                          raw);
            failed = true;
            break;
        }
        std::unique_ptr<KhUDLThreeOrMore> list;
        if (localsMode == 1)
            list.reset(new KhUDLThreeOrMore);
        else if (localsMode == 2)
            list.reset(new KhUDLTwoOrMorePlusBody);
        else
            list.reset(new KhUDLFiveDegrees);
        {
            ArrayFiller<int> ids(list->markers, n);
            for (int i = 0; i < n && !failed; ++i) {
                int id;
                if (!(is >> id)) {
                    if (i == 0)
                        KtReportError("Couldn't read the next marker number.");
                    else
                        KtReportError("Couldn't read the next marker number.\n"
                                      "The last successfully read marker number was %i.",
                                      ids.last());
                    failed = true;
                    break;
                }
                ids.append(id);
                skipLine(is);
            }
        }
        if (!failed)
            locals = std::move(list);
        break;
    }
    }
    if (failed) {
        KtReportError("Couldn't read Locals mode for body '%s'", raw);
        return nullptr;
    }
    body->setLocals(locals.release());
    return body.release();
}

void KhUnscaledData::readScaleOrient(KhStreamCursor& is, KhUDScalingBody& body, int mode) {
    const char* name = body.name.chars() ? body.name.chars() : "";
    switch (mode) {
    case 0:
        body.setOrientation(new KhUDSOUnscaled);
        return;
    case 1:
        body.setOrientation(new KhUDSOBodyLocalAxes);
        break;
    case 2:
    case 3: {
        KtStr child;
        if (!readNameLine(is, &child)) {
            KtReportError("Couldn't read child body name for body '%s'.", name);
            return;
        }
        if (mode == 2) {
            body.setOrientation(new KhUDSOOriginToChild(child));
            break;
        }
        std::unique_ptr<KhUDSOOriginToChildDir> dir(new KhUDSOOriginToChildDir(child));
        if (!readFloat(is, "X component", &dir->x) || !readFloat(is, "Y component", &dir->y) ||
            !readFloat(is, "Z component", &dir->z)) {
            KtReportError("Couldn't read scale orientation mode: %s, for body '%s'.",
                          "Origin To Child Dir", name);
            return;
        }
        skipLine(is);
        body.setOrientation(dir.release());
        break;
    }
    case 4: {
        std::unique_ptr<KhUDSOAxes> axes(new KhUDSOAxes);
        // Each component with the message that follows its failure.
        struct Component {
            const char* label;
            float* value;
            const char* failure;
        };
        const char* colon = "Couldn't read scale orientation mode: %s, for body '%s'.";
        const Component components[] = {
            {"X component", &axes->axisX, colon},
            {"Y component", &axes->axisY, colon},
            {"Z component", &axes->axisZ, colon},
            {"X component of XZ plane axis vector", &axes->planeX, colon},
            {"Y component of XZ plane axis vector", &axes->planeY,
             "Couldn't read scale orientation mode %s, for body '%s'."},
            {"Z component of XZ plane axis vector", &axes->planeZ,
             "Couldn't read scale orientation mode: %s,for body '%s'."},
        };
        for (int i = 0; i < 6; ++i) {
            if (!readFloat(is, components[i].label, components[i].value)) {
                KtStr text;
                text.format(components[i].failure, "Axes", name);
                KtReportErrorStr(text);
                return;
            }
            if (i == 2 || i == 5)
                skipLine(is);
        }
        body.setOrientation(axes.release());
        break;
    }
    default:
        return;
    }

    std::unique_ptr<KhUDScaleFactor> factors[3];
    const char* failures[3] = {"Couldn't read X axis Scale Factor",
                               "Couldn't read Y axis Scale Factor",
                               "Couldn't read Z axis Scale Factor"};
    for (int axis = 0; axis < 3; ++axis) {
        factors[axis].reset(readScaleFactor(is, axis == 0));
        if (_newMessages()) {
            KtReportError("%s", failures[axis]);
            body.setOrientation(nullptr);
            return;
        }
    }
    body.setFactorX(factors[0].release());
    body.setFactorY(factors[1].release());
    body.setFactorZ(factors[2].release());
}

KhUDScaleFactor* KhUnscaledData::readScaleFactor(KhStreamCursor& is, bool xAxis) {
    int mode;
    if (!readInt(is, "scale factor indicator number", &mode))
        return nullptr;
    if (mode < 1 || mode > 6) {
        KtReportError("Invalid scale factor indicator number.  Valid numbers are in the range "
                      "%d-%d.  The number read was %d",
                      1, 6, mode);
        return nullptr;
    }
    skipLine(is);

    // Owned here until the factor is read whole; a failure drops it.
    std::unique_ptr<KhUDScaleFactor> result;
    bool ok = true;
    switch (mode) {
    case 1: {
        KhUDSFPrescribed* f = new KhUDSFPrescribed;
        ok = readFloat(is, "prescribed measurement value", &f->value);
        result.reset(f);
        break;
    }
    case 2: {
        KhUDSFMeasured* f = new KhUDSFMeasured;
        ok = readInt(is, "measured file position", &f->measuredFilePosition) &&
             readFloat(is, "unscaled value", &f->unscaledValue);
        result.reset(f);
        break;
    }
    case 3: {
        KhUDSFCamera* f = new KhUDSFCamera;
        result.reset(f);
        int m1, m2, m3, m4;
        ok = readInt(is, "marker number one", &m1) && readInt(is, "marker number two", &m2);
        if (!ok)
            break;
        // A marker is stored negated; the smallest int has no negation.
        if (m1 == INT_MIN || m2 == INT_MIN) {
            KtReportError("Unable to read marker number %s", m1 == INT_MIN ? "one" : "two");
            ok = false;
            break;
        }
        skipLine(is);
        if (m1 < 0 || m2 < 0) {
            ok = readInt(is, "marker number three", &m3) && readInt(is, "marker number four", &m4);
            if (ok)
                setCameraMarkers(f->markers, {-m1, -m2, m3, m4});
        } else {
            // Its only line has been read to its end already.
            setCameraMarkers(f->markers, {m1, m2});
            return result.release();
        }
        break;
    }
    case 4: {
        KhUDSFSameBodyAxis* f = new KhUDSFSameBodyAxis;
        result.reset(f);
        if (xAxis) {
            KtReportError("Cannot copy the previous axis value into this axis");
            ok = false;
        } else if (!(is >> f->axis)) {
            KtReportError("Couldn't read axis number.");
            ok = false;
        }
        break;
    }
    case 5: {
        KhUDSFBodyAxis* f = new KhUDSFBodyAxis;
        result.reset(f);
        if (!(is >> f->otherAxis)) {
            KtReportError("Couldn't read other axis number.");
            ok = false;
        } else if (!readNameLine(is, &f->otherBody)) {
            KtReportError("Couldn't read other body name.");
            ok = false;
        }
        break;
    }
    case 6: {
        KhUDSFTwoWeightedBodies* f = new KhUDSFTwoWeightedBodies;
        result.reset(f);
        if (!(is >> f->axis1)) {
            KtReportError("Couldn't read the first body axis.");
            ok = false;
        } else if (!readNameLine(is, &f->body1)) {
            KtReportError("Couldn't read the first body name.");
            ok = false;
        } else if (!extractFloat(is, &f->weight1)) {
            KtReportError("Couldn't read the first body weighting factor.");
            ok = false;
        } else {
            skipLine(is);
            if (!(is >> f->axis2)) {
                KtReportError("Couldn't read the second body axis.");
                ok = false;
            } else if (!readNameLine(is, &f->body2)) {
                KtReportError("Couldn't read the second body name.");
                ok = false;
            } else if (!extractFloat(is, &f->weight2)) {
                KtReportError("Couldn't read the second body weighting factor.");
                ok = false;
            }
        }
        break;
    }
    }
    if (!ok) {
        KtStr modeName = KhUDScaleFactorName(mode);
        KtReportError("Couldn't read scale factor mode: %s", modeName.chars());
        return nullptr;
    }
    if (mode != 5)
        skipLine(is);
    return result.release();
}

// ---- Writing ----

bool KhUnscaledData::writable() const {
    for (int i = 0; i < markers.count(); ++i) {
        const KhUDTempMarker* temp = asTemp(markers[i]);
        if (!temp)
            continue;
        if (!numbersFinite({temp->x, temp->y, temp->z}, "marker coordinate"))
            return false;
        // The name line begins after z, with the blanks that pad z to its field.
        char z[400];
        const std::to_chars_result r =
            std::to_chars(z, z + sizeof z, double(temp->z), std::chars_format::fixed, 4);
        int padding = std::max(0, 8 - int(r.ptr - z));
        if (!nameFits(temp->name, padding + 1, "temporary marker name"))
            return false;
    }
    for (KtDLListReadCursor c(bodies); !c.atEnd(); c.next()) {
        const KhUDScalingBody* body = *static_cast<KhUDScalingBody* const*>(c.data());
        if (body && !bodyWritable(*body))
            return false;
    }
    return true;
}

bool KhUnscaledData::write(std::ostream& stream) const {
    if (!writable())
        return false;
    Lines os(stream);
    int count = 0;
    for (int i = 0; i < markers.count(); ++i)
        if (markers[i])
            ++count;
    os.integer(count, 5);
    os.endLine();
    for (int i = 0; i < markers.count(); ++i) {
        const KhUDMarker* marker = markers[i];
        if (!marker)
            continue;
        os.integer(marker->id, 5);
        os.followingInt(marker->firstFrame, 5);
        os.endLine();
        const KhUDTempMarker* temp = asTemp(marker);
        if (temp) {
            os.text("     ");
            os.fixed4(temp->x);
            os.text("     ");
            os.fixed4(temp->y);
            os.text("     ");
            os.fixed4(temp->z);
            os.put(' ');
            os.name(temp->name);
            os.endLine();
        }
    }
    for (KtDLListReadCursor c(bodies); !c.atEnd(); c.next()) {
        const KhUDScalingBody* body = *static_cast<KhUDScalingBody* const*>(c.data());
        if (body)
            writeBody(os, *body);
    }
    return true;
}

bool KhUnscaledData::writeFile(const char* path) const {
    if (!KtCheckWritable(path, defaultList()))
        return false;
    // A data set the file cannot hold is refused before the file is touched.
    if (!writable())
        return false;
    return KtSaveFile(path, defaultList(), {"Couldn't create file \"%s\".", nullptr},
                      [this](std::ostream& os) { return write(os); });
}
