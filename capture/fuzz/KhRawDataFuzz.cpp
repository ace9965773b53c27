// Fuzzing the whole-file raw data reader in both forms: a read either fails and leaves empty
// raw data, or succeeds with a frame array whose last entry is a frame; what it read writes
// out, reads back equal and writes again byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "capture/KhRawData.h"
#include "toolkit/KtMessageList.h"

namespace {

const int kRoundTripFrames = 1 << 20;

void fail(const char* what) {
    fprintf(stderr, "raw data fuzz: %s\n", what);
    abort();
}

void check(const std::string& bytes, int form) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    std::istringstream is(bytes);
    KhRawData d;
    if (form == 0)
        d.read(is);
    else
        d.read(is, form);
    if (KtDefaultMessageList.errorSince(mark)) {
        if (d.frames.count() != 0 || d.frameCount != 0 || d.cameraCount != 0)
            fail("a failed read left data");
        return;
    }
    const int n = d.frames.count();
    if (n > KhRDMaxFrameNumber || (n > 0 && !d.frames[n - 1]))
        fail("frame array not cut to the highest frame");
    // Frames are held at the index of their number, so a few frames with numbers in the
    // millions make an array of millions of entries; walking it again and again under the
    // fuzzer's instrumentation takes seconds per input without finding anything new. Such
    // reads are checked as far as the array's end; smaller ones go through the round trip.
    if (n > kRoundTripFrames)
        return;
    for (int i = 0; i < n; ++i)
        if (d.frames[i] &&
            (d.frames[i]->number != i + 1 || d.frames[i]->cameraCount() != d.cameraCount))
            fail("frame stored out of place");
    const int writeForm = form == 0 ? d.form : form;
    std::ostringstream first;
    if (!d.write(first, writeForm))
        return; // more than the binary form holds
    std::istringstream again(first.str());
    KhRawData back;
    back.read(again, writeForm);
    if (KtDefaultMessageList.errorSince(mark))
        fail("written data does not read back");
    // Binary data is exact in 1/128 units; text is rounded to 4 decimals on writing.
    if (writeForm == KhRDBinaryForm && !(back == d))
        fail("binary data read back different");
    std::ostringstream second;
    back.write(second, writeForm);
    if (second.str() != first.str())
        fail("written data does not write again the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int form : {0, int(KhRDTextForm), int(KhRDBinaryForm)}) {
        check(bytes, form);
        KtDefaultMessageList.clear();
    }
    return 0;
}
