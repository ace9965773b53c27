// KhRDReader: reads a raw data file one frame after the other into a caller's frame, and
// after one pass holds a frame index (where each frame starts) so that any frame is one seek
// away. KhRDReadFrameByNumber fetches one frame by reading forward from the start.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "capture/KhRawData.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtMessageList.h"

class KhInputFile;
class KtCompIFStream;

class KhRDReader {
public:
    std::istream* stream = nullptr;        // the stream read; null when no file opened
    std::unique_ptr<KtCompIFStream> ownedStream; // the stream the reader opened itself
    bool binary = false;
    int frameCount = 0;
    int timecode = 0;       // of the current frame
    bool noTimecode = true; // of the current frame
    int cameraCount = 0;
    int framesRead = 0;        // frames read completely since the start or the last jump
    int currentFrame = 0;      // number of the frame whose header was read last
    KtDArray<long long> index; // entry n - 1: where frame n starts; 0 for no such frame

    // Reads from a stream the caller keeps open (borrowed).
    explicit KhRDReader(std::istream& is);
    // Opens the file itself; a compressed file is first decompressed into a private
    // temporary directory, so that the index can seek in it. A file that cannot be opened is
    // reported and every later read fails with an error.
    explicit KhRDReader(const char* path);
    ~KhRDReader();
    KhRDReader(const KhRDReader&) = delete;
    KhRDReader& operator=(const KhRDReader&) = delete;

    bool isOpen() const { return stream != nullptr; }

    void readFrameHeader(KhRDFrame& frame);
    // The next frame's number, 0 on an error; the timecode, or -1 for none, through the
    // pointer.
    int readNextFrameNumber(int* packedTimecode = nullptr);
    void readFrameBody(KhRDFrame& frame);
    // Header and body; true when an error is pending afterwards.
    bool readNextFrame(KhRDFrame& frame);
    // Text form: skips the cameras of the current frame.
    void skipFrameBody();
    // One pass over the rest of the file recording where each frame starts; a failed pass
    // leaves the index as it was.
    void buildIndex();
    // Jumps to frame n through the index and reads it; true on success.
    bool readFrame(int n, KhRDFrame& frame);

private:
    void _open();
    bool _haveStream();
    bool _copyToPrivateFile(KhInputFile& compressed, const char* path);

    KtMessageList _openMessages; // what the owned stream reports; outlives it

    std::string _privateDir; // holds the decompressed copy; removed with the reader
    std::string _privateFile;
};

// Reads frames in order from the stream until frame n; a missing frame is reported.
void KhRDReadFrameByNumber(std::istream& is, int n, KhRDFrame& frame);
void KhRDReadFrameByNumber(const char* path, int n, KhRDFrame& frame);
