// The frame-by-frame raw data reader and its frame index.
#include "capture/KhRDReader.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <istream>
#include <limits>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

#include "capture/KhInputFile.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtSystem.h"

namespace {

int formOf(bool binary) {
    return binary ? KhRDBinaryForm : KhRDTextForm;
}

} // namespace

KhRDReader::KhRDReader(std::istream& is) : stream(&is) {
    _open();
}

KhRDReader::KhRDReader(const char* path) {
    const char* plain = path;
    {
        KhInputFile file;
        if (!file.open(path)) {
            KtReportError("Unable to open raw data file \"%s\".", path);
            return;
        }
        if (file.isCompressed()) {
            if (!_copyToPrivateFile(file, path))
                return;
            plain = _privateFile.c_str();
        }
    }
    auto owned = std::make_unique<KtCompIFStream>();
    owned->open(plain, &_openMessages);
    if (!owned->is_open() || owned->fail()) {
        KtReportError("Unable to open raw data file \"%s\".", path);
        return;
    }
    ownedStream = std::move(owned);
    stream = ownedStream.get();
    _open();
}

KhRDReader::~KhRDReader() {
    ownedStream.reset(); // closed before its private copy goes
    if (!_privateFile.empty())
        std::remove(_privateFile.c_str());
    if (!_privateDir.empty())
        rmdir(_privateDir.c_str());
}

// The decompressed data goes to a file in a directory of its own (mode 0700).
bool KhRDReader::_copyToPrivateFile(KhInputFile& compressed, const char* path) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    std::string pattern = std::string(KtTempDir().chars()) + "/vandra-raw-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    bool ok = mkdtemp(name.data()) != nullptr;
    if (ok) {
        _privateDir = name.data();
        _privateFile = _privateDir + "/frames.raw";
        const int fd = ::open(_privateFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ok = fd >= 0;
        if (fd >= 0) {
            std::vector<char> buffer(1 << 16);
            std::streambuf* in = compressed.stream().rdbuf();
            for (;;) {
                const std::streamsize got =
                    in->sgetn(buffer.data(), std::streamsize(buffer.size()));
                if (got <= 0)
                    break;
                for (std::streamsize done = 0; ok && done < got;) {
                    const ssize_t n = ::write(fd, buffer.data() + done, size_t(got - done));
                    ok = n > 0;
                    done += ok ? n : 0;
                }
                if (!ok || got < std::streamsize(buffer.size()))
                    break;
            }
            ok = (::close(fd) == 0) && ok;
        }
    }
    compressed.finish();
    if (!ok || KtDefaultMessageList.errorSince(mark)) {
        KtReportError("Unable to open raw data file \"%s\".", path);
        return false;
    }
    return true;
}

void KhRDReader::_open() {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    binary = KhRDIsBinary(*stream);
    if (binary && !KhRDCheckMagic(*stream)) {
        KtReportError("File is not a a Kyn Raw Data file.");
        return;
    }
    KhRDReadHeader(*stream, formOf(binary), frameCount, cameraCount);
    if (KtDefaultMessageList.errorSince(mark))
        KtReportError("Unable to read raw data statistics.");
}

bool KhRDReader::_haveStream() {
    if (stream)
        return true;
    KtReportError("No raw data file is open.");
    return false;
}

void KhRDReader::readFrameHeader(KhRDFrame& frame) {
    if (!_haveStream())
        return;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    frame.readHeader(*stream, formOf(binary));
    if (KtDefaultMessageList.errorSince(mark))
        return;
    currentFrame = frame.number;
    timecode = frame.timecode;
    noTimecode = frame.noTimecode;
}

int KhRDReader::readNextFrameNumber(int* packedTimecode) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhRDFrame scratch;
    readFrameHeader(scratch);
    if (packedTimecode)
        *packedTimecode = scratch.noTimecode ? -1 : scratch.timecode;
    if (KtDefaultMessageList.errorSince(mark))
        return 0;
    return scratch.number;
}

void KhRDReader::readFrameBody(KhRDFrame& frame) {
    if (!_haveStream())
        return;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    frame.number = currentFrame;
    frame.timecode = noTimecode ? 0 : timecode;
    frame.noTimecode = noTimecode;
    frame.setCameraCount(cameraCount);
    const bool ok = frame.readCameras(*stream, formOf(binary));
    if (!ok || stream->fail() || KtDefaultMessageList.errorSince(mark)) {
        KtReportError("Unable to read frame %d", currentFrame);
        return;
    }
    ++framesRead;
}

bool KhRDReader::readNextFrame(KhRDFrame& frame) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    readFrameHeader(frame);
    if (!KtDefaultMessageList.errorSince(mark))
        readFrameBody(frame);
    return KtDefaultMessageList.errorSince(mark);
}

void KhRDReader::skipFrameBody() {
    if (!_haveStream() || binary)
        return;
    std::istream& is = *stream;
    for (int c = 0; c < cameraCount; ++c) {
        int globs;
        if (!(is >> globs)) {
            KtReportError("Unable to read number of globs.");
            KtReportError("Unable to read camera data.");
            return;
        }
        is.ignore(80, '\n');
        for (int g = 0; g < globs; ++g) {
            is.ignore(80, '\n');
            if (is.fail()) {
                KtReportError("Unable to read glob data.");
                KtReportError("Unable to read camera data.");
                return;
            }
        }
    }
}

// The frames are checked as reading them would check them, but parsed only as far as that
// takes and read in large pieces; each header's position is the pass's start plus its offset.
void KhRDReader::buildIndex() {
    if (!_haveStream())
        return;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    // One position per frame number, the last record of a number winning: records that all
    // carry the same number take no more room than one.
    std::vector<long long> positions;
    long long first = 0;
    const long long base = static_cast<long long>(stream->tellg());
    const int passed = KhRDScanFrames(
        *stream, formOf(binary), cameraCount, frameCount - framesRead,
        [&](const KhRDFrame& header, long long offset) {
            currentFrame = header.number;
            timecode = header.timecode;
            noTimecode = header.noTimecode;
            const int number = header.number;
            const long long start = base < 0 ? -1 : base + offset;
            if (number < 1 || number > KhRDMaxFrameNumber || start <= 0) {
                KtReportError("Invalid frame number.");
                return false;
            }
            if (size_t(number) > positions.size())
                positions.resize(size_t(number), 0);
            positions[size_t(number) - 1] = start;
            if (first == 0)
                first = start;
            return true;
        });
    if (KtDefaultMessageList.errorSince(mark)) {
        // The pass read ahead of the damage: reading on from there could start inside a frame.
        framesRead += passed;
        stream->setstate(std::ios::failbit);
        return;
    }
    framesRead = 0;
    if (first != 0) {
        stream->clear();
        stream->seekg(std::streampos(std::streamoff(first)));
    }
    index.resize(int(positions.size()));
    for (size_t i = 0; i < positions.size(); ++i)
        index[int(i)] = positions[i];
}

bool KhRDReader::readFrame(int n, KhRDFrame& frame) {
    if (!_haveStream())
        return false;
    if (n < 1 || n > index.count()) {
        KtReportError("Frame %d does not exist.", n);
        return false;
    }
    if (index[n - 1] == 0)
        return false;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    stream->clear();
    stream->seekg(std::streampos(std::streamoff(index[n - 1])));
    currentFrame = n;
    framesRead = n - 1;
    readNextFrameNumber();
    if (!KtDefaultMessageList.errorSince(mark))
        readFrameBody(frame);
    return !KtDefaultMessageList.errorSince(mark);
}

void KhRDReadFrameByNumber(std::istream& is, int n, KhRDFrame& frame) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhRDReader reader(is);
    while (reader.framesRead < reader.frameCount) {
        const int m = reader.readNextFrameNumber();
        if (KtDefaultMessageList.errorSince(mark))
            return;
        reader.readFrameBody(frame);
        if (KtDefaultMessageList.errorSince(mark) || m == n)
            return;
        if (m > n) {
            KtReportError("Frame %d does not exist.", n);
            return;
        }
    }
}

void KhRDReadFrameByNumber(const char* path, int n, KhRDFrame& frame) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhInputFile file;
    if (!file.open(path)) {
        KtReportError("Unable to open raw data file \"%s\".", path);
        return;
    }
    KhRDReadFrameByNumber(file.stream(), n, frame);
    file.finish();
    if (KtDefaultMessageList.errorSince(mark))
        KtReportError("Unable to read raw data file \"%s\".", path);
}
