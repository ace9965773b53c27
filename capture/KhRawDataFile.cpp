// The raw data file in its two forms. The reading steps are written once over a character
// source: the whole-file reader runs them over the file held in memory, the frame-by-frame
// reader over the stream's buffer. Writers format into a buffer and hand it to the stream in
// large pieces.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capture/KhInputFile.h"
#include "capture/KhRDSource.h"
#include "capture/KhRawData.h"
#include "math/KtTimecode.h"
#include "toolkit/KtCancelPoll.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"

namespace {

// The binary form is recognised by this text: KhRDIsBinary looks at its first letter alone,
// checkMagic at the line, and KhRawData::write puts it at the head of the file. Changing it makes
// existing binary files unreadable.
const char kMagic[] = "Kyn Raw Data File Binary";

// Narrows [a, b) from both ends and cuts once. A string of nothing but space ends with a equal to
// b and becomes empty. The casts keep bytes above 127 from reaching isSpace as negative numbers.
void trim(std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && khrd::isSpace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && khrd::isSpace(static_cast<unsigned char>(s[b - 1])))
        --b;
    s = s.substr(a, b - a);
}

// Builds the value by shifts, so the result does not depend on the byte order of the machine. The
// bytes are widened to unsigned first because shifting a high byte left by 24 could overflow a
// signed int. FF FF FF FF gives -1.
int32_t int32At(const unsigned char* b) {
    const uint32_t u =
        uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// A little-endian unsigned 16-bit value; a short read reports why and gives 0.
template <class S> bool readU16(S& s, unsigned& value) {
    unsigned char b[2];
    if (!s.readBytes(b, 2)) {
        KtReportError(s.hitEnd() ? "Hit end of file." : "Error reading file.");
        value = 0;
        return false;
    }
    value = unsigned(b[0]) | unsigned(b[1]) << 8;
    return true;
}

// Must leave the source exactly at the size byte of the binary file header, since readFileHeader
// carries on from there.
template <class S> bool checkMagic(S& s) {
    std::string line;
    if (!khrd::getLimited(s, line, 29)) {
        KtReportError("Invalid datafile header id.");
        return false;
    }
    trim(line);
    if (line.size() > std::strlen(kMagic) || std::strncmp(kMagic, line.c_str(), line.size())) {
        KtReportError("Invalid datafile header id.");
        return false;
    }
    khrd::ignore(s, 80);
    s.bump();
    double version;
    if (!khrd::readDouble(s, version)) {
        KtReportError("Unable to read datafile version number.");
        return false;
    }
    // Only the whole part counts: 1.00 and 1.50 are accepted, 2.00 is refused.
    const float v = float(version);
    if (std::floor(v) != 1.0f) {
        KtReportError("Unsupported datafile version %.2f.  Application uses version %.2f.",
                      double(v), 1.0);
        // The number itself was read without trouble, so the source has to be marked as failed by
        // hand.
        s.setFailed();
        return false;
    }
    // The writer ends the version with a single newline, and the header's size byte follows
    // directly. Without this step the newline, value 10, would be taken for the size.
    s.bump();
    return true;
}

// Returns nothing: a failure shows only in the message list, and the caller's counts are then left
// as they were. The text form holds cameras, then frames; the binary form holds a size byte, a
// 16-bit camera count and a 32-bit frame count.
template <class S> void readFileHeader(S& s, int form, int& frameCount, int& cameraCount) {
    if (form != KhRDBinaryForm) {
        int cameras, frames;
        // A number that parses but is out of range leaves the source in good state, hence the
        // explicit setFailed.
        if (!khrd::readInt(s, cameras) || cameras < 0 || cameras > KhRDMaxCameras) {
            s.setFailed();
            KtReportError("Unable to read number of cameras.");
            return;
        }
        if (!khrd::readInt(s, frames)) {
            KtReportError("Unable to read number of frames.");
            return;
        }
        cameraCount = cameras;
        frameCount = frames;
        return;
    }
    unsigned char size;
    if (!s.readBytes(&size, 1)) {
        KtReportError("Unable to read header information.");
        return;
    }
    // Two bytes of camera count and four of frame count are needed. A longer header is accepted,
    // and its extra bytes are read and ignored.
    if (size < 6) {
        KtReportError("Invalid header size.");
        return;
    }
    // 255 is the largest value of the size byte, so no size can overrun the array.
    unsigned char header[255];
    if (!s.readBytes(header, size)) {
        KtReportError("Unable to read header information.");
        return;
    }
    cameraCount = int(header[0]) | int(header[1]) << 8;
    frameCount = int32At(header + 2);
}

// Fills in number, timecode and noTimecode but not the cameras. Errors go to the message list and
// callers must look there. An unusable timecode is only a warning: the frame is kept, with
// noTimecode set.
template <class S> void readFrameHeader(S& s, int form, KhRDFrame& frame) {
    if (form != KhRDBinaryForm) {
        int number;
        if (!khrd::readInt(s, number)) {
            KtReportError("Unable to read frame number.");
            return;
        }
        frame.number = number;
        std::string text;
        // Whatever is left of the line after the number is the timecode. An empty rest is normal
        // and means the frame has none.
        if (!khrd::readLine(s, text, KtMaxTagLineLength)) {
            KtReportError("Unable to read timecode.");
            return;
        }
        trim(text);
        frame.noTimecode = true;
        frame.timecode = 0;
        if (text.empty())
            return;
        int packed = 0;
        if (KtParseTimecode(text.c_str(), packed, false)) {
            frame.timecode = packed;
            frame.noTimecode = false;
        } else {
            KtReportWarning("Unable to convert \"%s\" to timecode.", text.c_str());
        }
        return;
    }
    unsigned char size;
    unsigned char block[255];
    // The whole block is consumed before its size is judged, so a longer block than is understood
    // still leaves the source at the first camera.
    if (!s.readBytes(&size, 1) || !s.readBytes(block, size) || size < 4) {
        KtReportError("Unable to read frame number.");
        return;
    }
    frame.number = int32At(block);
    frame.noTimecode = true;
    frame.timecode = 0;
    // Byte 4 tells how many timecode bytes follow the frame number. A block of four bytes, or a
    // zero here, means no timecode. With one, the writer's block is 9 bytes: 4 for the number, 1
    // for this count, 4 for the fields.
    if (size <= 4 || block[4] == 0)
        return;
    // Fields that do not pack back into the same hours, minutes, seconds and frames are
    // refused with the count error.
    if (block[4] < 4 || size < 9 || block[5] > 23 || block[6] > 59 || block[7] > 59 ||
        block[8] > KT_TIMECODE_MAX_RATE - 1) {
        KtReportWarning("Invalid timecode for frame %d", frame.number);
        return;
    }
    frame.timecode = KtPackTimecode(block[5], block[6], block[7], block[8], 0);
    frame.noTimecode = false;
}

// The text form gives pixels, x and y; glob is assigned only once all three have been read. The
// binary form stores coordinates alone, in steps of 1/128.
template <class S> bool readGlob(S& s, int form, KhRDGlob& glob) {
    if (form != KhRDBinaryForm) {
        int pixels;
        double x, y;
        if (!khrd::readInt(s, pixels)) {
            KtReportError("Unable to read number of pixels.");
            return false;
        }
        // Values beyond the float range would be stored as infinities, which no writer can
        // save: they are read errors.
        if (!khrd::readDouble(s, x) || !(std::fabs(x) <= FLT_MAX)) {
            s.setFailed();
            KtReportError("Error reading value for x.");
            return false;
        }
        if (!khrd::readDouble(s, y) || !(std::fabs(y) <= FLT_MAX)) {
            s.setFailed();
            KtReportError("Error reading value for y.");
            return false;
        }
        glob.pixelCount = pixels;
        glob.x = float(x);
        glob.y = float(y);
        return true;
    }
    unsigned x, y;
    if (!readU16(s, x)) {
        KtReportError("Cannot read X coordinate.");
        return false;
    }
    if (!readU16(s, y)) {
        KtReportError("Cannot read Y coordinate.");
        return false;
    }
    // The binary form has no pixel count, so 1 stands in for it and the count of a glob saved that
    // way is lost.
    glob.pixelCount = 1;
    // Stored 320 gives 2.5; the largest stored value, 65535, gives 511.9921875.
    glob.x = float(x) / 128.0f;
    glob.y = float(y) / 128.0f;
    return true;
}

// Globs are collected in a scratch array that grows geometrically, so that a glob count read
// from a damaged file never sizes an allocation by itself.
template <class S>
bool readCamera(S& s, int form, KhRDCamera& camera, std::vector<KhRDGlob>& scratch) {
    scratch.clear();
    int count;
    if (form != KhRDBinaryForm) {
        if (!khrd::readInt(s, count) || count < 0) {
            s.setFailed();
            KtReportError("Error reading number of globs for camera.");
            camera.clearGlobs();
            return false;
        }
    } else {
        unsigned n;
        if (!readU16(s, n)) {
            KtReportError("File read error.");
            camera.clearGlobs();
            return false;
        }
        count = int(n);
        {
            // When the source holds the whole camera, it is decoded in place.
            if (const unsigned char* p = s.take(size_t(count) * 4)) {
                camera.globs.resize(0);
                camera.globs.allocate(count);
                KhRDGlob* globs = camera.globs.items();
                for (int i = 0; i < count; ++i, p += 4) {
                    globs[i].pixelCount = 1;
                    globs[i].x = float(unsigned(p[0]) | unsigned(p[1]) << 8) / 128.0f;
                    globs[i].y = float(unsigned(p[2]) | unsigned(p[3]) << 8) / 128.0f;
                }
                return true;
            }
        }
    }
    // The reservation stops at 4096 globs. A text file claiming two billion globs therefore costs
    // little here, and the loop fails as soon as the data runs out.
    scratch.reserve(size_t(std::min(count, 4096)));
    for (int i = 0; i < count; ++i) {
        KhRDGlob glob;
        if (!readGlob(s, form, glob)) {
            camera.clearGlobs();
            if (form != KhRDBinaryForm)
                KtReportError("Unable to read data for glob.");
            else
                KtReportError("Unable to read glob %d", i + 1);
            return false;
        }
        scratch.push_back(glob);
    }
    camera.globs.resize(0);
    camera.globs.allocate(count);
    // An empty scratch array may have a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (count > 0)
        std::memcpy(static_cast<void*>(camera.globs.items()), scratch.data(),
                    sizeof(KhRDGlob) * size_t(count));
    return true;
}

// The messages of a frame whose camera k could not be read (or checked).
void reportCameraFailure(int form, int k) {
    if (form != KhRDBinaryForm) {
        KtReportError("Cannot read data for camera.");
        if (k == 1)
            KtReportError("An error occurred reading the first camera.");
        else
            KtReportError("The last successfully read camera was %d.", k - 1);
    } else {
        KtReportError("Cannot read camera %d", k);
    }
}

template <class S>
bool readCameras(S& s, int form, KhRDFrame& frame, std::vector<KhRDGlob>& scratch) {
    for (int k = 1; k <= frame.cameraCount(); ++k) {
        // The pointer is held here until the camera is complete, so an exception from an
        // allocation does not leak it.
        auto camera = std::make_unique<KhRDCamera>(k);
        if (!readCamera(s, form, *camera, scratch)) {
            camera.reset();
            frame.clearCameras();
            reportCameraFailure(form, k);
            return false;
        }
        delete frame.cameras[k - 1];
        frame.cameras[k - 1] = camera.release();
    }
    return true;
}

// The checks and messages of readGlob, readCamera and readCameras, keeping nothing: for passes
// that only need to know where the frames are and that they would read.
template <class S> bool checkGlob(S& s, int form) {
    if (form != KhRDBinaryForm) {
        if (!khrd::checkInt(s)) {
            KtReportError("Unable to read number of pixels.");
            return false;
        }
        if (!khrd::checkFloat(s)) {
            s.setFailed();
            KtReportError("Error reading value for x.");
            return false;
        }
        if (!khrd::checkFloat(s)) {
            s.setFailed();
            KtReportError("Error reading value for y.");
            return false;
        }
        return true;
    }
    KhRDGlob glob;
    return readGlob(s, form, glob);
}

template <class S> bool checkCamera(S& s, int form) {
    int count;
    if (form != KhRDBinaryForm) {
        if (!khrd::readInt(s, count) || count < 0) {
            s.setFailed();
            KtReportError("Error reading number of globs for camera.");
            return false;
        }
    } else {
        unsigned n;
        if (!readU16(s, n)) {
            KtReportError("File read error.");
            return false;
        }
        count = int(n);
        // Every 16-bit pair is a valid coordinate, so a binary camera that is wholly present needs
        // no look at its globs.
        if (s.take(size_t(count) * 4))
            return true;
    }
    for (int i = 0; i < count; ++i) {
        if (!checkGlob(s, form)) {
            if (form != KhRDBinaryForm)
                KtReportError("Unable to read data for glob.");
            else
                KtReportError("Unable to read glob %d", i + 1);
            return false;
        }
    }
    return true;
}

template <class S> bool checkCameras(S& s, int form, int cameraCount) {
    for (int k = 1; k <= cameraCount; ++k) {
        if (!checkCamera(s, form)) {
            reportCameraFailure(form, k);
            return false;
        }
    }
    return true;
}

// max is the highest frame number stored so far. Stored numbers start at 1, so 0 means that no
// frame has been stored.
void reportLastFrame(int max) {
    if (max != 0)
        KtReportError("The last successfully read frame was %d.", max);
    else
        KtReportError("An error occurred while reading the first frame.");
}

// Reads magic (binary only), file header and then each frame's header and cameras. Frames are
// placed by their number, not by their order in the file. On any failure, or a cancel, data is
// left empty.
template <class S> void readWhole(S& s, int form, KhRawData& data) {
    // Several steps return nothing, so errors are found by asking whether the list has gained one
    // since this mark. Errors from before the call do not count.
    const KtMessageMark mark = KtDefaultMessageList.mark();
    const bool binary = form == KhRDBinaryForm;
    data.clear();
    if (binary && !checkMagic(s)) {
        KtReportError("File is not a Kyn Raw Data File.");
        data.clear();
        return;
    }
    int frameCount = 0, cameraCount = 0;
    readFileHeader(s, form, frameCount, cameraCount);
    if (KtDefaultMessageList.errorSince(mark)) {
        data.clear();
        return;
    }
    data.cameraCount = cameraCount;
    // Holds the number of frames in the file, which can differ from frames.count(). Frames 1, 2
    // and 5 give a frameCount of 3 and an array of 5 entries, those for 3 and 4 being null.
    data.frameCount = frameCount;
    data.frames.resize(500);
    int max = 0;
    std::vector<KhRDGlob> scratch;
    auto fail = [&]() { data.clear(); };
    for (int i = 0; i < frameCount; ++i) {
        auto frame = std::make_unique<KhRDFrame>();
        readFrameHeader(s, form, *frame);
        if (KtDefaultMessageList.errorSince(mark)) {
            KtReportError("Unable to read frame header.");
            reportLastFrame(max);
            return fail();
        }
        frame->setCameraCount(cameraCount);
        if (!readCameras(s, form, *frame, scratch) || s.failed()) {
            KtReportError("Unable to read frame data.");
            if (!binary)
                reportLastFrame(max);
            return fail();
        }
        // A cancel takes the same way out as an error but adds no message here, so the caller sees
        // empty data without an error from this step.
        if (KtPollCancelQuietly(i + 1, KtEveryNthRecord(50)))
            return fail();
        const int number = frame->number;
        // Must come before the array is touched: number - 1 is the index, and the upper limit
        // bounds how far the array can grow.
        if (number < 1 || number > KhRDMaxFrameNumber) {
            KtReportError("Invalid frame number.");
            return fail();
        }
        if (data.frames.count() < number) {
            // Steps of 500 entries, at least doubling, so a long take costs few copies.
            int size = std::max(data.frames.count() * 2, (number + 499) / 500 * 500);
            data.frames.resize(std::min(size, KhRDMaxFrameNumber));
        }
        // Relies on entries added by resize being null. The frame is still held by the local
        // pointer, so refusing a duplicate frees the new one.
        if (data.frames[number - 1]) {
            KtReportError("Duplicate frame number.");
            if (!binary)
                reportLastFrame(max);
            return fail();
        }
        data.frames[number - 1] = frame.release();
        max = std::max(max, number);
    }
    // Drops the spare entries, so that the array ends at the highest frame number.
    data.frames.resize(max);
}

// Output in a buffer handed to the stream in pieces of about a megabyte.
class Writer {
public:
    explicit Writer(std::ostream& os) : _os(os) { _buf.reserve(1 << 20); }
    // The last piece reaches the stream only here. Code that wants to test the stream for errors
    // must let the Writer go out of scope, or flush it, first.
    ~Writer() { flush(); }
    void flush() {
        if (!_buf.empty())
            _os.write(_buf.data(), std::streamsize(_buf.size()));
        _buf.clear();
    }
    // Meant to be called between frames, so the buffer may pass a megabyte by up to one frame.
    void maybeFlush() {
        if (_buf.size() >= (1 << 20))
            flush();
    }
    void put(char c) { _buf.push_back(c); }
    void put(const char* s, size_t n) { _buf.append(s, n); }
    void put(const char* s) { _buf.append(s); }
    void putInt(long long v) {
        char t[24];
        auto r = std::to_chars(t, t + sizeof t, v);
        _buf.append(t, size_t(r.ptr - t));
    }
    // Fixed notation with 4 decimals, left-justified in 8 columns.
    void putFixed4(float value) {
        // Large enough for any float: the greatest has 39 digits before the point, to which come a
        // sign, the point and 4 decimals.
        char t[64];
        auto r = std::to_chars(t, t + sizeof t, double(value), std::chars_format::fixed, 4);
        size_t n = r.ec == std::errc() ? size_t(r.ptr - t) : 0;
        _buf.append(t, n);
        // 1.5 becomes "1.5000" and two spaces. Longer values are not cut: 12345.5 takes 10
        // characters and gets no padding.
        if (n < 8)
            _buf.append(8 - n, ' ');
    }
    void putByte(unsigned v) { _buf.push_back(char(v & 0xff)); }
    // n more bytes at the end, for the caller to fill.
    unsigned char* extend(size_t n) {
        const size_t old = _buf.size();
        _buf.resize(old + n);
        return reinterpret_cast<unsigned char*>(&_buf[old]);
    }
    void putU16(unsigned v) {
        putByte(v);
        putByte(v >> 8);
    }
    void putI32(int32_t v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        putByte(u);
        putByte(u >> 8);
        putByte(u >> 16);
        putByte(u >> 24);
    }

private:
    std::ostream& _os;
    std::string _buf;
};

// 1/128 image units, rounded, clamped to the 16 bits of the field (not-a-number gives 0).
unsigned encodeCoordinate(float v) {
    const float scaled = 128.0f * v;
    // The half is added in double because in float the sum could itself round up to the next whole
    // number.
    const double d = double(scaled) + 0.5;
    if (!(d >= 0.0))
        return 0;
    // Tested before the conversion, since converting a double too large for unsigned is undefined.
    if (d >= 65535.0)
        return 65535;
    return unsigned(d);
}

void writeGlob(Writer& w, const KhRDGlob& g, int form) {
    if (form == KhRDBinaryForm) {
        w.putU16(encodeCoordinate(g.x));
        w.putU16(encodeCoordinate(g.y));
        return;
    }
    w.putInt(g.pixelCount);
    w.put(' ');
    w.putFixed4(g.x);
    w.put(' ');
    w.putFixed4(g.y);
}

// A null camera is written as one without globs. In the text form each glob starts with a newline
// and none follows the last; writeFrameCameras supplies it.
void writeCamera(Writer& w, const KhRDCamera* camera, int form) {
    const int count = camera ? camera->globs.count() : 0;
    if (form == KhRDBinaryForm) {
        // Only 16 bits are stored, so the count must already be within KhRDMaxGlobsBinary.
        // KhRawData::write makes sure of that through fitsBinary.
        w.putU16(unsigned(count));
        unsigned char* p = w.extend(size_t(count) * 4);
        for (int i = 0; i < count; ++i, p += 4) {
            const unsigned x = encodeCoordinate(camera->globs[i].x);
            const unsigned y = encodeCoordinate(camera->globs[i].y);
            p[0] = static_cast<unsigned char>(x & 0xff);
            p[1] = static_cast<unsigned char>(x >> 8);
            p[2] = static_cast<unsigned char>(y & 0xff);
            p[3] = static_cast<unsigned char>(y >> 8);
        }
        return;
    }
    w.putInt(count);
    for (int i = 0; i < count; ++i) {
        w.put('\n');
        writeGlob(w, camera->globs[i], form);
    }
}

void writeFrameHeader(Writer& w, const KhRDFrame& frame, int form) {
    // Filled in only when the frame has a timecode; both uses below are under the same condition.
    KtTimecode tc;
    if (!frame.noTimecode)
        KtUnpackTimecode(frame.timecode, tc);
    if (form == KhRDBinaryForm) {
        if (frame.noTimecode) {
            w.putByte(4);
            w.putI32(frame.number);
        } else {
            // Nine bytes follow: four of frame number, the timecode count of 4, then hour, minute,
            // second and frame.
            w.putByte(9);
            w.putI32(frame.number);
            w.putByte(4);
            w.putByte(unsigned(tc.hour));
            w.putByte(unsigned(tc.minute));
            w.putByte(unsigned(tc.second));
            w.putByte(unsigned(tc.frame));
        }
        return;
    }
    w.putInt(frame.number);
    if (!frame.noTimecode) {
        char t[64];
        int n = std::snprintf(t, sizeof t, " %02d:%02d:%02d:%02d", tc.hour, tc.minute, tc.second,
                              tc.frame);
        w.put(t, size_t(std::max(n, 0)));
    }
    w.put('\n');
}

// Writes exactly cameraCount cameras whatever the frame holds, because the reader expects the file
// header's number in every frame. Missing cameras are written as empty and surplus ones are left
// out.
void writeFrameCameras(Writer& w, const KhRDFrame& frame, int form, int cameraCount) {
    for (int c = 0; c < cameraCount; ++c) {
        const KhRDCamera* camera = c < frame.cameraCount() ? frame.cameras[c] : nullptr;
        if (form != KhRDBinaryForm && c > 0)
            w.put('\n');
        writeCamera(w, camera, form);
    }
    if (form != KhRDBinaryForm && cameraCount > 0)
        w.put('\n');
}

// Whether the data fits the binary form's 16-bit counts; reports the first that does not.
bool fitsBinary(const KhRawData& data) {
    if (data.cameraCount > KhRDMaxCameras || data.cameraCount < 0) {
        KtReportError("Cannot save %d cameras in a binary raw data file; it holds at most %d.",
                      data.cameraCount, KhRDMaxCameras);
        return false;
    }
    for (int i = 0; i < data.frames.count(); ++i) {
        const KhRDFrame* frame = data.frames[i];
        if (!frame)
            continue;
        // Cameras beyond the data's count are not written, so their size does not matter.
        const int cameras = std::min(frame->cameraCount(), data.cameraCount);
        for (int c = 0; c < cameras; ++c) {
            const KhRDCamera* camera = frame->cameras[c];
            if (camera && camera->globs.count() > KhRDMaxGlobsBinary) {
                KtReportError("Cannot save %d globs of camera %d in frame %d in a binary raw "
                              "data file; it holds at most %d.",
                              camera->globs.count(), c + 1, frame->number, KhRDMaxGlobsBinary);
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool KhRDGlob::read(std::istream& is, int form) {
    khrd::StreamSource s(is);
    return readGlob(s, form, *this);
}

void KhRDGlob::write(std::ostream& os, int form) const {
    Writer w(os);
    writeGlob(w, *this, form);
}

bool KhRDCamera::read(std::istream& is, int form) {
    khrd::StreamSource s(is);
    std::vector<KhRDGlob> scratch;
    return readCamera(s, form, *this, scratch);
}

void KhRDCamera::write(std::ostream& os, int form) const {
    Writer w(os);
    writeCamera(w, this, form);
}

void KhRDFrame::readHeader(std::istream& is, int form) {
    khrd::StreamSource s(is);
    readFrameHeader(s, form, *this);
}

bool KhRDFrame::readCameras(std::istream& is, int form) {
    khrd::StreamSource s(is);
    std::vector<KhRDGlob> scratch;
    // The qualifier is needed: inside the class the plain name finds this member and not the
    // function template above.
    return ::readCameras(s, form, *this, scratch);
}

void KhRDFrame::writeHeader(std::ostream& os, int form) const {
    Writer w(os);
    writeFrameHeader(w, *this, form);
}

void KhRDFrame::writeCameras(std::ostream& os, int form, int cameraCount) const {
    Writer w(os);
    writeFrameCameras(w, *this, form, cameraCount);
}

// Looks at the first character without consuming it, records the form found and reads in that
// form.
void KhRawData::read(std::istream& is) {
    const bool binary = KhRDIsBinary(is);
    form = binary ? KhRDBinaryForm : KhRDTextForm;
    read(is, form);
}

// Any form other than binary is read as text. On an error the data is cleared and the stream's
// failbit set, so either the stream or the message list tells the caller.
void KhRawData::read(std::istream& is, int fileForm) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    khrd::ChunkedSource s(is);
    try {
        readWhole(s, fileForm == KhRDBinaryForm ? KhRDBinaryForm : KhRDTextForm, *this);
    } catch (const std::bad_alloc&) {
        // Clearing comes first, to give memory back before the message is made.
        clear();
        KtReportError("Insufficient memory.");
    }
    s.drain();
    // A compressed file's filter reports a damaged file when its data ends.
    if (KtDefaultMessageList.errorSince(mark)) {
        clear();
        is.setstate(std::ios::failbit);
    }
}

void KhRawData::read(const char* path) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    try {
        KhInputFile file;
        if (!file.open(path)) {
            clear();
            KtReportError("Unable to open raw data file \"%s\".", path);
        } else {
            read(file.stream());
            // Finishing the file can add errors of its own, so the list is asked once more and
            // data that had read well may still be cleared.
            file.finish();
            if (KtDefaultMessageList.errorSince(mark))
                clear();
        }
    } catch (const std::bad_alloc&) {
        clear();
        KtReportError("Insufficient memory.");
    }
    if (KtDefaultMessageList.errorSince(mark))
        KtReportError("Unable to read raw data file \"%s\".", path);
}

bool KhRawData::write(std::ostream& os, int fileForm) const {
    if (fileForm != KhRDTextForm && fileForm != KhRDBinaryForm)
        return true;
    const bool binary = fileForm == KhRDBinaryForm;
    // Checked before the first byte is written, so data that does not fit leaves no partial
    // output.
    if (binary && !fitsBinary(*this)) {
        os.setstate(std::ios::failbit);
        return false;
    }
    // The header must hold the number of frames really written, because the reader loops exactly
    // that many times. Null entries are skipped, so frames.count() would be too high for a take
    // with gaps.
    int emitted = 0;
    for (int i = 0; i < frames.count(); ++i)
        if (frames[i])
            ++emitted;
    const int cameras = std::max(cameraCount, 0);
    {
        // The inner block ends the Writer's life, and so flushes it, before the stream is tested
        // in the return statement.
        Writer w(os);
        if (binary) {
            w.put(kMagic);
            w.put("\nv1.00\n");
            w.putByte(6);
            w.putU16(unsigned(cameras));
            w.putI32(emitted);
        } else {
            w.putInt(cameras);
            w.put('\n');
            w.putInt(emitted);
            w.put('\n');
        }
        for (int i = 0; i < frames.count(); ++i) {
            const KhRDFrame* frame = frames[i];
            if (!frame)
                continue;
            writeFrameHeader(w, *frame, fileForm);
            writeFrameCameras(w, *frame, fileForm, cameras);
            w.maybeFlush();
        }
    }
    return bool(os);
}

bool KhRawData::save(const char* path) const {
    if (!KtCheckWritable(path, &KtDefaultMessageList))
        return false;
    return KtSaveFile(path, &KtDefaultMessageList,
                      {"Unable to open \"%s\".", "Unable to write raw data file \"%s\"."},
                      [&](std::ostream& os) { return write(os); }, KtSaveWithStreamNotes);
}

// Goes to the stream buffer directly, so nothing is consumed and an empty file does not set the
// stream's end flag. A text file starts with a camera count and so cannot begin with this letter.
// An empty or failed stream counts as not binary.
bool KhRDIsBinary(std::istream& is) {
    std::streambuf* buf = is.rdbuf();
    if (!buf || is.fail())
        return false;
    const int c = buf->sgetc();
    if (c == std::char_traits<char>::eof())
        return false;
    return char(c) == kMagic[0];
}

// False can also mean that the file could not be opened; the message list tells the two apart.
bool KhRDIsBinaryFile(const char* path) {
    if (!KtCheckReadable(path, &KtDefaultMessageList))
        return false;
    KhInputFile file;
    if (!file.open(path)) {
        KtReportError("Unable to open raw data file \"%s\".", path);
        return false;
    }
    return KhRDIsBinary(file.stream());
}

bool KhRDCheckMagic(std::istream& is) {
    khrd::StreamSource s(is);
    return checkMagic(s);
}

// Returns how many frames passed whole. atFrame is called after the header but before the cameras
// are checked, so it may have been given one frame more than the result counts. It stops the scan
// by returning false, and that frame is not counted.
int KhRDScanFrames(std::istream& is, int form, int cameraCount, int count,
                   const std::function<bool(const KhRDFrame&, long long)>& atFrame) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    khrd::ChunkedSource s(is);
    // One frame serves for all headers, so atFrame must copy what it wants to keep.
    KhRDFrame header;
    int passed = 0;
    for (; passed < count; ++passed) {
        // Taken before the header is read, so that a reader sent to this position finds the
        // frame's header first.
        const long long offset = s.consumed();
        readFrameHeader(s, form, header);
        if (KtDefaultMessageList.errorSince(mark) || !atFrame(header, offset))
            break;
        // A fresh mark keeps errors reported by atFrame from being blamed on this frame's cameras;
        // the header check of the next round still sees them.
        const KtMessageMark body = KtDefaultMessageList.mark();
        if (!checkCameras(s, form, std::max(cameraCount, 0)) || s.failed() ||
            KtDefaultMessageList.errorSince(body)) {
            KtReportError("Unable to read frame %d", header.number);
            break;
        }
    }
    return passed;
}

// For a binary file the stream must already be past the magic and version. Failure shows only in
// the message list and leaves both counts unchanged.
void KhRDReadHeader(std::istream& is, int form, int& frameCount, int& cameraCount) {
    khrd::StreamSource s(is);
    readFileHeader(s, form, frameCount, cameraCount);
}
