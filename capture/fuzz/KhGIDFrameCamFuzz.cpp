// Fuzzing the glob-id file readers: a whole-file read either fails with nothing kept or gives
// records sorted by frame and camera without duplicates, which write, read back and write
// again byte for byte; single-frame reads and the file statistics end on any input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "capture/KhGIDFrameCam.h"
#include "toolkit/KtMessageList.h"

namespace {

// Aborting is what makes the fuzzer record the input, so a broken rule must end here and not
// return.
void fail(const char* what) {
    fprintf(stderr, "glob-id fuzz: %s\n", what);
    abort();
}

// The array holds pointers, and clearAll releases the records behind them. Doing this in the
// destructor covers a failed read and a refused write alike.
struct Records {
    KhGIDRecords a;
    ~Records() { KhGIDFrameCam::clearAll(a); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        Records r;
        std::istringstream is(bytes);
        KhGIDFrameCam::readAll(is, r.a);
        if (KtDefaultMessageList.errorSince(mark)) {
            if (r.a.count() != 0)
                fail("a failed read kept records");
        } else {
            // Starting at 1 lets empty and single-record results through. Within one frame the
            // camera must rise strictly: frame 3 camera 2 twice fails, while frame 3 camera 2
            // followed by frame 4 camera 1 passes.
            for (int i = 1; i < r.a.count(); ++i) {
                const KhGIDFrameCam& p = *r.a[i - 1];
                const KhGIDFrameCam& q = *r.a[i];
                if (p.frame > q.frame || (p.frame == q.frame && p.camera >= q.camera))
                    fail("records out of order or duplicated");
            }
            std::ostringstream first;
            if (KhGIDFrameCam::writeAll(first, r.a)) {
                Records back;
                std::istringstream again(first.str());
                KhGIDFrameCam::readAll(again, back.a);
                // The mark still dates from before the first read, which left no error, so an
                // error found here was raised by the writing or by reading its text back.
                if (KtDefaultMessageList.errorSince(mark))
                    fail("written records do not read back");
                std::ostringstream second;
                KhGIDFrameCam::writeAll(second, back.a);
                if (first.str() != second.str())
                    fail("written records do not write again the same");
            }
        }
    }
    KtDefaultMessageList.clear();
    {
        Records r;
        std::istringstream is(bytes);
        // The last byte picks frame 0 to 7 (a byte of 10 asks for frame 2), so the number varies
        // with the input. The size test keeps an empty input from reading before the buffer.
        KhGIDFrameCam::readFrame(is, size > 0 ? data[size - 1] % 8 : 1, r.a);
        if (r.a.count() > 65535)
            fail("camera index beyond the bound");
    }
    KtDefaultMessageList.clear();
    {
        std::istringstream is(bytes);
        int frames = 0, cameras = 0;
        // The counts are not checked; the call only has to return.
        KhGIDFrameCam::fileStatistics(is, frames, cameras);
    }
    KtDefaultMessageList.clear();
    return 0;
}
