// Raw 2D capture data: the globs (image blobs) every camera saw in every frame of a take, with
// the two forms of the raw data file (plain text, and little-endian binary with coordinates in
// 1/128 image units) and the steps that read and write one frame, shared with the frame reader.
#pragma once

#include <functional>
#include <iosfwd>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

// The file forms.
enum { KhRDTextForm = 1, KhRDBinaryForm = 2 };

// Bounds on counts taken from a file, so that a damaged file cannot make the reader allocate
// without limit: the binary form stores cameras and globs in 16 bits, and frame numbers beyond
// 2^24 (more than a day and a half at 120 frames a second) are taken as damage.
const int KhRDMaxCameras = 65535;
const int KhRDMaxGlobsBinary = 65535;
const int KhRDMaxFrameNumber = 1 << 24;

// One glob: its size in pixels and the image position of its centre.
struct KhRDGlob {
    int pixelCount = 0;
    float x = 0.0f;
    float y = 0.0f;

    // Reads or writes one glob in the given form; false (with messages on the default list)
    // when it cannot be read.
    bool read(std::istream& is, int form);
    void write(std::ostream& os, int form) const;
};

// The globs of one camera in one frame.
class KhRDCamera {
public:
    int number = 0; // 1-based
    KtDArray<KhRDGlob> globs;

    KhRDCamera() {}
    explicit KhRDCamera(int n) : number(n) {}
    KhRDCamera(const KhRDCamera& other);
    KhRDCamera& operator=(const KhRDCamera& other);
    // Same globs (pixel count, x, y); the camera numbers are not compared.
    bool operator==(const KhRDCamera& other) const;
    bool operator!=(const KhRDCamera& other) const { return !(*this == other); }

    void clearGlobs() { globs.resize(0); }
    void setGlobs(const KtList<KhRDGlob>& list);
    void setGlobs(const KtDArray<KhRDGlob>& array) { globs = array; }
    // Sorts the globs by ascending y (not stable).
    void sortGlobs();

    // Reads one camera's globs; false with messages when it cannot be read, the globs emptied.
    bool read(std::istream& is, int form);
    // Writes the glob count and the globs. The binary form holds at most 65535 globs: callers
    // check (KhRawData::write does).
    void write(std::ostream& os, int form) const;
};

// One captured frame; owns its cameras (camera n at index n - 1).
class KhRDFrame {
public:
    int number = 0; // 1-based
    int timecode = 0;
    bool noTimecode = true;
    KtDArray<KhRDCamera*> cameras;

    KhRDFrame() {}
    KhRDFrame(const KhRDFrame& other);
    KhRDFrame& operator=(const KhRDFrame& other);
    ~KhRDFrame() { clearCameras(); }
    // Same camera count, timecode state and cameras; the frame numbers are not compared.
    bool operator==(const KhRDFrame& other) const;
    bool operator!=(const KhRDFrame& other) const { return !(*this == other); }

    int cameraCount() const { return cameras.count(); }
    // Deletes cameras from index n on; new slots are null for the caller to fill.
    void setCameraCount(int n);
    void clearCameras() { cameras.deleteAll(); }
    int globCount() const;

    // Reads a frame header (number and timecode); errors on the default list.
    void readHeader(std::istream& is, int form);
    // Reads one camera per camera slot (the caller sets the camera count to the file's);
    // false when a camera cannot be read, all cameras then deleted.
    bool readCameras(std::istream& is, int form);
    void writeHeader(std::ostream& os, int form) const;
    // Writes cameraCount cameras (an empty camera for a missing slot or one beyond the frame's).
    void writeCameras(std::ostream& os, int form, int cameraCount) const;
    void writeCameras(std::ostream& os, int form) const { writeCameras(os, form, cameraCount()); }
};

// A whole take; owns its frames (frame n at index n - 1, null where no frame is stored).
class KhRawData {
public:
    KtDArray<KhRDFrame*> frames;
    int frameCount = 0;
    int cameraCount = 0;
    int form = KhRDTextForm;

    KhRawData() {}
    KhRawData(const KhRawData& other);
    KhRawData& operator=(const KhRawData& other);
    ~KhRawData() { frames.deleteAll(); }
    // Same frame array length and equal frames at every index.
    bool operator==(const KhRawData& other) const;
    bool operator!=(const KhRawData& other) const { return !(*this == other); }

    void clear();
    // Stores a copy at index number - 1 (replacing a frame stored there); counts the frame only
    // when its slot was empty.
    void addFrame(const KhRDFrame& frame);
    // Assigns the frame to the stored frame of the same number; false when none is stored.
    bool setFrame(const KhRDFrame& frame);
    // Appends the other's frames after this one's, numbered on; differing camera counts are
    // an error on the default list.
    void append(const KhRawData& other);
    // Gives every stored frame n more empty cameras.
    void addCameras(int n);
    // Numbers of stored frames; 0 where there is none.
    int firstFrameNumber() const;
    int previousFrameNumber(int f) const;
    int nextFrameNumber(int f) const;

    // Reads a whole file, detecting its form (which is then stored in form).
    void read(std::istream& is);
    // Reads a whole file in the given form (2 binary, anything else text); form is unchanged.
    void read(std::istream& is, int fileForm);
    // Reads a file, compressed or not; errors on the default list.
    void read(const char* path);
    // Writes the data in its own form or in the given one (1 text, 2 binary, else nothing).
    // False when the data cannot be stored in that form or the stream failed.
    bool write(std::ostream& os) const { return write(os, form); }
    bool write(std::ostream& os, int fileForm) const;
    // Saves in the data's own form through a temporary file beside the target; the old file
    // stays when anything fails. False with messages on the default list.
    bool save(const char* path) const;
};

// Whether the stream's next byte starts the binary form's magic line; the byte is put back.
bool KhRDIsBinary(std::istream& is);
bool KhRDIsBinaryFile(const char* path);
// Checks the binary form's magic and version lines.
bool KhRDCheckMagic(std::istream& is);
// Reads the file header into the frame count and the camera count.
void KhRDReadHeader(std::istream& is, int form, int& frameCount, int& cameraCount);
// Passes over up to count frames of cameraCount cameras from the stream's position, checking
// each as reading it would (with the same messages) but keeping none, and reading the stream in
// large pieces. After each frame header it calls atFrame with the header and the header's
// offset from the starting position; false from atFrame stops the pass. Gives the number of
// frames passed whole; the stream is left past the point reached.
int KhRDScanFrames(std::istream& is, int form, int cameraCount, int count,
                   const std::function<bool(const KhRDFrame& header, long long offset)>& atFrame);
