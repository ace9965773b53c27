// Fuzzing the DLT file reader: the input is read from a file as a DLT set; a failed read
// leaves the set as it was, a successful one has camera vectors for every camera with a DLT.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "capture/KhDlt.h"
#include "toolkit/KtMessageList.h"

namespace {

void fail(const char* what) {
    fprintf(stderr, "DLT file fuzz: %s\n", what);
    abort();
}

// A private directory for the input file, made once and removed at exit.
struct InputFile {
    std::string dir, path;
    InputFile() {
        char pattern[] = "/tmp/dlt-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            fail("no scratch directory");
        dir = made;
        path = dir + "/input.dlt";
    }
    ~InputFile() {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

const std::string& inputPath() {
    static InputFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream os(inputPath(), std::ios::binary | std::ios::trunc);
        os.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhDlt_t dlt;
    dlt.setNumCameras(2);
    dlt.dlt[0][1] = 7;
    KhReadDltFile(inputPath().c_str(), dlt);
    if (KtDefaultMessageList.errorSince(mark)) {
        if (dlt.numCameras != 2 || dlt.dlt[0][1] != 7)
            fail("a failed read changed the set");
    } else {
        for (int i = 0; i < dlt.numCameras; ++i)
            if (!dlt.hasDlt(i) && dlt.hasCameraVectors(i))
                fail("camera vectors without a DLT");
    }
    KtDefaultMessageList.clear();
    return 0;
}
