// The camera calibration file: its reader over the tagged text format and its writer.
#include "capture/KhCalibrationFileData.h"

#include <cfloat>
#include <cmath>
#include <iostream>
#include <new>
#include <ostream>

#include "capture/KhInputFile.h"
#include "capture/KhRDSource.h"
#include "math/KtPoint.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtDataFileHeader.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagValueRule.h"

// Reads and writes camera calibrations as nested blocks of tags and values, one CAMERA block per
// camera. read checks the header and then takes one entry at a time; each CAMERA entry appends a
// slot, and _readCamera parses the block's text through a stream of its own, as happens again for
// the blocks inside it. Errors travel through the message list, where a mark set on entry shows
// whether one was added since. The dlt, cameras and frames arrays must keep one slot per camera,
// and numCameras is brought into line with them when read ends.
const KtStr KhCalibrationFileMagic("Kyn Camera Calibration File");

namespace {

// Goes into the header on writing and to the header reader on reading, so both sides depend on
// this one number.
const float kVersion = 1.0f;

// The tag and value of the next entry; false on a syntax error (reported) and, with *end set,
// at the end of the input.
bool nextTag(std::istream& is, KtStr& tag, KtStr& value, bool& end, KtMessageList* list) {
    // Both strings are cleared first, so nothing from the previous entry remains. A tag that is
    // still null after a successful read marks the end of the input.
    tag = KtStr();
    value = KtStr();
    if (!KtReadTag(is, &tag, &value, nullptr, list))
        return false;
    end = tag.isNull();
    return true;
}

// Eleven numbers separated by white space; anything after them is ignored.
bool readElevenValues(const KtStr& text, float* out) {
    const char* begin = text.isNull() ? "" : text.chars();
    khrd::MemorySource s(begin, begin + text.length());
    for (int k = 0; k < 11; ++k) {
        double v;
        // The comparison with FLT_MAX is done in double and negated, so it turns away NaN,
        // infinities and numbers too large for a float, such as 1e39, before the conversion.
        if (!khrd::readDouble(s, v) || !(std::fabs(v) <= FLT_MAX))
            return false;
        out[k] = float(v);
    }
    return true;
}

// A null value is refused before any conversion, so a tag without a value counts as invalid.
bool finiteValue(const KtStr& text, float* out) {
    return !text.isNull() && text.toFloat(out, false);
}

// A value entry: indentation, tag, ": " and the value in the stream's default notation.
void writeValue(std::ostream& os, const char* indent, const char* tag, float value) {
    os << indent << tag << ": " << value << '\n';
}

// The values go out in the order L1 to L11, which is the order readElevenValues expects. The line
// breaks are layout only, since any white space separates values.
void writeDlt(std::ostream& os, const char* indent, const char* valueIndent, const float* v) {
    os << indent << "DLT {\n";
    for (int k = 0; k < 11; ++k) {
        os << valueIndent;
        KtWriteFloat(os, v[k]);
        os << '\n';
    }
    os << indent << "}\n";
}

// Ties a tag to a member of KhLensDistortion. The reader and the writer walk the same table, so a
// coefficient added there is handled by both, and the order of the rows is the order of writing.
struct DistortionKey {
    const char* tag;
    float KhLensDistortion::*field;
};
const DistortionKey kDistortionKeys[] = {
    {"RADIAL1", &KhLensDistortion::k1},     {"RADIAL2", &KhLensDistortion::k2},
    {"RADIAL3", &KhLensDistortion::k3},     {"TANGENTIAL1", &KhLensDistortion::p1},
    {"TANGENTIAL2", &KhLensDistortion::p2}, {"CENTER_X", &KhLensDistortion::cx},
    {"CENTER_Y", &KhLensDistortion::cy},    {"SCALE_X", &KhLensDistortion::sx},
    {"SCALE_Y", &KhLensDistortion::sy},
};

// Coefficients that the block does not mention keep the value lens already has, and a repeated tag
// overwrites the earlier one.
void readDistortion(const KtStr& body, KhLensDistortion& lens, KtMessageList* list) {
    const KtMessageMark mark = list->mark();
    // A null body becomes an empty stream, so an empty block ends at the first nextTag.
    KtISStream is(body.isNull() ? "" : body.chars());
    for (;;) {
        KtStr tag, value;
        bool end = false;
        if (!nextTag(is, tag, value, end, list) || end)
            return;
        const DistortionKey* key = nullptr;
        for (const DistortionKey& k : kDistortionKeys)
            if (tag == k.tag)
                key = &k;
        if (!key) {
            // An unknown keyword adds nothing to the message list, so the check below does not
            // stop and the remaining entries are still read.
            std::cerr << "Unknown keyword " << tag << std::endl;
        } else if (!finiteValue(value, &(lens.*(key->field)))) {
            KtError(list, "Invalid %s value.", tag.chars());
        }
        if (list->errorSince(mark))
            return;
    }
}

// Whether a name written as a NAME value reads back unchanged: the tag reader's rule for a
// line in a block (KtTagValueProblem), and printable text only.
bool nameReadsBack(const KtStr& name) {
    if (KtTagValueProblem(name, KtTagValuePlace::LineInBlock))
        return false;
    // A null name is acceptable because write then leaves out the NAME line.
    if (name.isNull())
        return true;
    const int n = name.length();
    const char* t = name.chars();
    // Control characters and DEL are refused. The cast keeps bytes from 0x80 up, as in UTF-8 text,
    // from turning negative where char is signed and being taken for control characters.
    for (int k = 0; k < n; ++k)
        if (static_cast<unsigned char>(t[k]) < 0x20 || t[k] == 0x7f)
            return false;
    return true;
}

// Writes all four edges even if only one differs from the default, using the tags that
// KhImageRegion::read knows.
std::ostream& writeRegion(std::ostream& os, const KhImageRegion& r) {
    os << "  IMAGE_REGION {\n";
    writeValue(os, "    ", "LEFT_EDGE_X", r.left);
    writeValue(os, "    ", "RIGHT_EDGE_X", r.right);
    writeValue(os, "    ", "TOP_EDGE_Y", r.top);
    writeValue(os, "    ", "BOTTOM_EDGE_Y", r.bottom);
    return os << "  }\n";
}

} // namespace

// Edges that are not mentioned keep their present value. An unknown keyword gives a warning, while
// a bad number is reported as an error and ends the reading.
void KhImageRegion::read(std::istream& is, KtMessageList* list) {
    const KtMessageMark mark = list->mark();
    for (;;) {
        KtStr tag, value;
        bool end = false;
        if (!nextTag(is, tag, value, end, list) || end)
            return;
        float* edge = nullptr;
        if (tag == "LEFT_EDGE_X")
            edge = &left;
        else if (tag == "RIGHT_EDGE_X")
            edge = &right;
        else if (tag == "TOP_EDGE_Y")
            edge = &top;
        else if (tag == "BOTTOM_EDGE_Y")
            edge = &bottom;
        if (!edge)
            KtWarning(list, "Unknown keyword %s.", tag.chars());
        else if (!finiteValue(value, edge))
            KtError(list, "Invalid %s value.", tag.chars());
        if (list->errorSince(mark))
            return;
    }
}

void KhCalibrationFileData::setNumCameras(int n) {
    if (n < 0)
        n = 0;
    // The old size comes from the array, not from numCameras, because only slots that did not
    // exist before may be zeroed. Existing cameras keep their DLT.
    const int old = cameras.count();
    numCameras = n;
    for (int k = 0; k < 11; ++k) {
        dlt[k].resize(n);
        for (int i = old; i < n; ++i)
            dlt[k][i] = 0.0f;
    }
    cameras.resize(n);
    frames.resize(n);
}

// Adds one slot to each per-camera array and leaves numCameras alone; read sets that when it
// returns.
void KhCalibrationFileData::_appendCamera() {
    for (int k = 0; k < 11; ++k)
        dlt[k].append(0.0f);
    cameras.append(KhCameraExtraParameters());
    frames.append(KtDArray<KtDArray<float>>());
}

// Copies only where both sides have a camera, so arrays of different length are accepted and
// surplus cameras keep their values.
void KhCalibrationFileData::setDlt(const KtDArray<float> (&values)[11]) {
    for (int k = 0; k < 11; ++k)
        for (int i = 0; i < numCameras && i < values[k].count(); ++i)
            dlt[k][i] = values[k][i];
}

// If fewer than eleven values are given, the remaining parameters stay as they were.
void KhCalibrationFileData::setCameraDlt(int i, const KtDArray<float>& values) {
    for (int k = 0; k < 11 && k < values.count(); ++k)
        dlt[k][i] = values[k];
}

bool KhCalibrationFileData::anyFrames() const {
    for (int i = 0; i < frames.count(); ++i)
        if (frames[i].count() > 0)
            return true;
    return false;
}

// Eleven zeros stand for a camera without calibration, the same rule
// KhCalibrationData::fromFileData applies when it sets the calibrated flag.
bool KhCalibrationFileData::hasCalibration(int i) const {
    if (hasFrames(i))
        return true;
    for (int k = 0; k < 11; ++k)
        if (dlt[k][i] != 0.0f)
            return true;
    return false;
}

void KhCalibrationFileData::cameraDlt(int i, KtDArray<float>& out) const {
    if (out.count() != 11)
        out.resize(11);
    for (int k = 0; k < 11; ++k)
        out[k] = dlt[k][i];
}

// Without frames the single DLT serves for every n.
void KhCalibrationFileData::cameraDltAtFrame(KtDArray<float>& out, int i, int n) const {
    if (!hasFrames(i)) {
        cameraDlt(i, out);
        return;
    }
    const int count = frames[i].count();
    if (n < 1)
        n = 1;
    // n is clamped to the stored frames: with 5 frames, 9 gives index 4, 3 gives index 2, and 0,
    // raised to 1 above, gives index 0.
    out = frames[i][n > count ? count - 1 : n - 1];
}

KhCalibrationFileData::Camera KhCalibrationFileData::camera(int i) const {
    Camera c;
    cameraDlt(i, c.dlt);
    c.k = cameras[i].k;
    c.distortion = cameras[i].distortion;
    c.region = cameras[i].region;
    c.name = cameras[i].name;
    c.frames = frames[i];
    return c;
}

// Counterpart of camera(): a record taken there can be stored in another slot. The slot must
// already exist, since no array grows here.
void KhCalibrationFileData::setCamera(int i, const Camera& c) {
    setCameraDlt(i, c.dlt);
    cameras[i].k = c.k;
    cameras[i].distortion = c.distortion;
    cameras[i].region = c.region;
    cameras[i].name = c.name;
    frames[i] = c.frames;
}

// Removes the DLT, the distortion and the frames; the region and name stay.
void KhCalibrationFileData::resetCamera(int i) {
    for (int k = 0; k < 11; ++k)
        dlt[k][i] = 0.0f;
    cameras[i].distortion = KhLensDistortion();
    frames[i].resize(0);
}

void KhCalibrationFileData::write(std::ostream& os) const {
    // All names are checked before the first byte goes out, so a name that would not read back
    // stops the writing before even the header. The failbit tells the caller, as write returns
    // nothing.
    for (int i = 0; i < numCameras && i < cameras.count(); ++i)
        if (!nameReadsBack(cameras[i].name)) {
            KtReportError("The name of camera %d cannot be written to a calibration file.", i + 1);
            os.setstate(std::ios::failbit);
            return;
        }
    // The header is written even when there are no cameras, so the output is still recognisable as
    // a calibration file.
    KtWriteDataFileHeader(os, KhCalibrationFileMagic.chars(), kVersion);
    if (numCameras < 1)
        return;
    const KhLensDistortion defaults;
    for (int i = 0; i < numCameras && i < cameras.count(); ++i) {
        const KhCameraExtraParameters& c = cameras[i];
        os << "CAMERA {\n";
        if (!c.name.isNull())
            os << "  NAME: " << c.name << '\n';
        // The single DLT is written only for a camera without frames. When there are frames, their
        // sets replace it in the file.
        if (frames[i].count() == 0) {
            float v[11];
            for (int k = 0; k < 11; ++k)
                v[k] = dlt[k][i];
            writeDlt(os, "  ", "    ", v);
        }
        for (int f = 0; f < frames[i].count(); ++f) {
            // Starts from zeros, so a stored set with fewer than eleven values is filled up and
            // the reader still finds eleven.
            float v[11] = {0};
            for (int k = 0; k < 11 && k < frames[i][f].count(); ++k)
                v[k] = frames[i][f][k];
            os << "  FRAME {\n    FRAME_ID: " << f + 1 << '\n';
            writeDlt(os, "    ", "      ", v);
            os << "  }\n";
        }
        // Either K or DISTORTION is written, never both, because read refuses a camera with both.
        // A camera in memory may well hold both, as KhCalibrationData::setK fills in the two
        // together.
        if (c.k != 0.0f) {
            writeValue(os, "  ", "K", c.k);
        } else if (c.hasDistortion()) {
            os << "  DISTORTION {\n";
            // Only coefficients that differ from a default lens are written. Reading starts from a
            // newly appended camera, so the omitted ones come back as defaults.
            for (const DistortionKey& key : kDistortionKeys)
                if (c.distortion.*(key.field) != defaults.*(key.field))
                    writeValue(os, "    ", key.tag, c.distortion.*(key.field));
            os << "  }\n";
        }
        if (c.region != KhImageRegion())
            writeRegion(os, c.region);
        os << "}\n";
    }
}

bool KhCalibrationFileData::writeFile(const char* path) const {
    if (!KtCheckWritable(path, &KtDefaultMessageList))
        return false;
    return KtSaveFile(
        path, &KtDefaultMessageList,
        {"Cannot write calibration data file '%s'.", "Unable to write calibration file '%s'."},
        [&](std::ostream& os) {
            write(os);
            return true;
        },
        KtSaveWithStreamNotes);
}

void KhCalibrationFileData::read(std::istream& is) {
    KtMessageList* list = &KtDefaultMessageList;
    const KtMessageMark mark = list->mark();
    // Looks at the first character without consuming it, before anything is cleared. Input that
    // does not start with the K of the header text, or is empty, leaves the present data
    // untouched.
    if (is.peek() != KhCalibrationFileMagic.chars()[0]) {
        KtReportError("Invalid calibration file header.");
        return;
    }
    // The count held on entry is the number of cameras the file must contain, with 0 accepting any
    // number. It is saved before the arrays are emptied.
    const int expected = numCameras;
    for (int k = 0; k < 11; ++k)
        dlt[k].resize(0);
    cameras.resize(0);
    frames.resize(0);
    // Whatever happens, the per-camera arrays and the count agree afterwards.
    struct CountKeeper {
        KhCalibrationFileData& data;
        int expected;
        bool done = false;
        // Runs on each way out, including an exception. If reading stops inside the third CAMERA
        // block, three slots exist and numCameras becomes 3. On success the count is already set,
        // and done prevents a second assignment.
        ~CountKeeper() {
            if (!done)
                data.numCameras = data.cameras.count();
        }
    } keeper{*this, expected};

    KtReadDataFileHeader(is, KhCalibrationFileMagic, list, kVersion);
    if (list->errorSince(mark))
        return;
    for (;;) {
        KtStr tag, value;
        bool end = false;
        if (!nextTag(is, tag, value, end, list))
            return;
        if (end) {
            const int read = cameras.count();
            // With 4 cameras expected and 3 in the file, this test fails and the mismatch is
            // reported. The cameras read so far stay in the arrays.
            if (expected == 0 || expected == read) {
                numCameras = read;
                keeper.done = true;
                return;
            }
            KtReportError("The calibration file contains %d cameras, but %d cameras were "
                          "expected.",
                          read, expected);
            return;
        }
        if (tag != "CAMERA") {
            KtReportError("Invalid keyword \"%s\".", tag.chars());
            return;
        }
        // The slot is appended before its block is parsed, because _readCamera writes straight
        // into the arrays at index i.
        _appendCamera();
        const int i = cameras.count() - 1;
        _readCamera(value, i, list);
        if (list->errorSince(mark))
            return;
        // The two are alternative descriptions of one lens. The test has to be made on the values
        // as read, before KhCalibrationData::resetDistortionFromK derives a distortion from k.
        if (cameras[i].k != 0.0f && cameras[i].hasDistortion()) {
            KtReportError("A camera cannot have both K and DISTORTION values\n");
            return;
        }
    }
}

// Parses the text of one CAMERA block. Entries may come in any order, and what is not mentioned
// keeps the defaults of the new slot. The reference c stays valid because the cameras array does
// not grow during the call.
void KhCalibrationFileData::_readCamera(const KtStr& body, int i, KtMessageList* list) {
    const KtMessageMark mark = list->mark();
    const int n = i + 1;
    KtISStream is(body.isNull() ? "" : body.chars());
    KhCameraExtraParameters& c = cameras[i];
    for (;;) {
        KtStr tag, value;
        bool end = false;
        if (!nextTag(is, tag, value, end, list) || end)
            return;
        if (tag == "DLT") {
            float v[11];
            if (!readElevenValues(value, v)) {
                KtError(list, "Error reading DLT parameters in camera %d.", n);
                return;
            }
            // The values are parsed into a local array first, so a damaged list does not leave a
            // half-filled DLT behind.
            for (int k = 0; k < 11; ++k)
                dlt[k][i] = v[k];
        } else if (tag == "NAME") {
            c.name = value;
        } else if (tag == "K") {
            float k;
            if (!finiteValue(value, &k)) {
                KtError(list, "Invalid K value in camera %d.", n);
                return;
            }
            c.k = k;
        } else if (tag == "DISTORTION") {
            readDistortion(value, c.distortion, list);
            // The inner reader reports the exact problem; this adds the number of the camera,
            // which the inner reader does not know.
            if (list->errorSince(mark)) {
                KtError(list, "Error reading DISTORTION parameters in camera %d.", n);
                return;
            }
        } else if (tag == "IMAGE_REGION") {
            KtISStream region(value.isNull() ? "" : value.chars());
            c.region.read(region, list);
            if (list->errorSince(mark)) {
                KtError(list, "Error reading IMAGE_REGION parameters in camera %d.", n);
                return;
            }
        } else if (tag == "FRAME") {
            if (!_readFrame(value, i, list)) {
                KtError(list, "Error reading FRAME parameters in camera %d.", n);
                return;
            }
        } else {
            KtWarning(list, "Unknown keyword \"%s\" in camera %d.", tag.chars(), n);
            return;
        }
    }
}

// Collects FRAME_ID and DLT in either order, each exactly once, and touches the frames of camera i
// only after all checks have passed.
bool KhCalibrationFileData::_readFrame(const KtStr& body, int i, KtMessageList* list) {
    KtISStream is(body.isNull() ? "" : body.chars());
    int id = 0;
    bool haveId = false, haveDlt = false;
    KtDArray<float> values;
    values.resize(11);
    for (;;) {
        KtStr tag, value;
        bool end = false;
        if (!nextTag(is, tag, value, end, list))
            return false;
        if (end)
            break;
        if (tag == "FRAME_ID") {
            if (haveId) {
                KtError(list, "FRAME_ID specified multiple times.");
                return false;
            }
            KtStr text = value.isNull() ? KtStr("") : value;
            if (!text.readInt(&id, list)) {
                KtError(list, "Error reading FRAME_ID.");
                return false;
            }
            // The id later becomes the size of the frame list, so it is bounded here before it is
            // used for anything.
            if (id < 1 || id > KhCalibrationMaxFrameId) {
                KtError(list, "Invalid value for FRAME_ID.");
                return false;
            }
            haveId = true;
        } else if (tag == "DLT") {
            if (haveDlt) {
                KtError(list, "DLT specified multiple times.");
                return false;
            }
            if (!readElevenValues(value, values.items())) {
                KtError(list, "Error reading DLT parameters in camera %d.", i + 1);
                return false;
            }
            haveDlt = true;
        } else {
            KtError(list, "Unknown keyword %s.", tag.chars());
            return false;
        }
    }
    if (!haveId) {
        KtError(list, "No FRAME_ID specified.");
        return false;
    }
    if (!haveDlt) {
        KtError(list, "No DLT specified.");
        return false;
    }
    KtDArray<KtDArray<float>>& list_ = frames[i];
    // Ids must rise within a camera but may leave gaps. After frame 3, another 3 or a 2 is
    // refused, while 4 or 7 is accepted.
    if (id <= list_.count()) {
        KtError(list, "Camera frames must be in order.");
        return false;
    }
    // Skipped frames are filled with copies: the frames of all cameras together stay within
    // the bound, so that a short file cannot ask for unbounded memory.
    long long total = 0;
    for (int c = 0; c < frames.count(); ++c)
        total += frames[c].count();
    // Only the growth counts: a camera with 2 frames that reads id 6 adds 4 to the total of all
    // cameras. The sum is a long long, so it cannot overflow before the comparison.
    if (total + (id - list_.count()) > KhCalibrationMaxFrameId) {
        KtError(list, "Invalid value for FRAME_ID.");
        return false;
    }
    // Skipped frames repeat the last frame, or this one when there is none yet.
    const KtDArray<float> fill = list_.count() > 0 ? list_[list_.count() - 1] : values;
    // fill above is a copy, not a reference, because the resize below may move the frame it was
    // taken from.
    const int old = list_.count();
    list_.resize(id);
    // With 2 frames and id 6, indices 2 to 4 get a copy of frame 2 and index 5 gets the new
    // values. If the first id is 3, indices 0 and 1 repeat the new values.
    for (int f = old; f < id - 1; ++f)
        list_[f] = fill;
    list_[id - 1] = values;
    return true;
}

// The copy also carries the present camera count, so a file with another number of cameras is
// refused unless this object has none.
void KhCalibrationFileData::readFile(const char* path) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhInputFile file;
    file.refuseZeroBytes();
    if (!file.open(path)) {
        KtReportError("Cannot open calibration data file '%s'.", path);
        return;
    }
    // Read into a copy, so that a failed read leaves this data as it was.
    KhCalibrationFileData copy(*this);
    try {
        copy.read(file.stream());
    } catch (const std::bad_alloc&) {
        // Running out of memory is turned into an error on the list, so the check below treats it
        // like any other failed read.
        KtReportError("Insufficient memory.");
    }
    // The file is finished before the check, so that an error added at this point also keeps the
    // copy from being taken over.
    file.finish();
    if (KtDefaultMessageList.errorSince(mark)) {
        KtReportError("Unable to read calibration file '%s'.", path);
        return;
    }
    *this = copy;
}
