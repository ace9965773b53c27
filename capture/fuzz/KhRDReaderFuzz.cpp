// Fuzzing the frame-by-frame raw data reader: sequential reads stop at the first error, the
// frame index and the jumps through it stay within the file, and reading by number ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "capture/KhRDReader.h"
#include "toolkit/KtMessageList.h"

namespace {

void fail(const char* what) {
    fprintf(stderr, "frame reader fuzz: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream is(bytes);
        KhRDReader reader(is);
        KhRDFrame frame;
        // The loop bound comes from the reader, not from the bytes present, so a stream that ends
        // early must stop the loop through a nonzero return from readNextFrame. With 10 bytes,
        // reaching n = 11 means 11 frames were read, which fails.
        for (int n = 0; n < reader.frameCount; ++n) {
            if (size_t(n) > size)
                fail("more frames read than bytes");
            if (reader.readNextFrame(frame))
                break;
        }
    }
    KtDefaultMessageList.clear();
    {
        std::istringstream is(bytes);
        KhRDReader reader(is);
        reader.buildIndex();
        if (reader.index.count() > KhRDMaxFrameNumber)
            fail("index beyond the frame bound");
        KhRDFrame frame;
        int jumps = 0;
        // The numbers run from 0 to one past the index, so both ends are tried from outside.
        // Entries of 0 are skipped without using up one of the 64 jumps, which bound the time
        // spent on a long index.
        for (int n = 0; n <= reader.index.count() + 1 && jumps < 64; ++n) {
            if (n > 0 && n <= reader.index.count() && reader.index[n - 1] == 0)
                continue;
            ++jumps;
            if (reader.readFrame(n, frame) && frame.number != n)
                fail("jump read another frame");
        }
    }
    KtDefaultMessageList.clear();
    {
        std::istringstream is(bytes);
        KhRDFrame frame;
        // The first byte gives a frame number from 0 to 255; an empty input has no byte to use and
        // asks for frame 1.
        KhRDReadFrameByNumber(is, size > 0 ? data[0] : 1, frame);
    }
    KtDefaultMessageList.clear();
    return 0;
}
