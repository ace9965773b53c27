// Fuzzing the camera calibration file reader: after any read the per-camera arrays agree with
// the camera count; a file read without error writes, reads back and writes again byte for
// byte, and loads into a calibration whose camera vectors are computed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "capture/KhCalibrationData.h"
#include "capture/KhCalibrationFileData.h"
#include "toolkit/KtMessageList.h"

namespace {

void fail(const char* what) {
    fprintf(stderr, "calibration fuzz: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhCalibrationFileData d;
    {
        std::istringstream is(bytes);
        d.read(is);
    }
    if (d.cameras.count() != d.numCameras || d.dlt[10].count() != d.numCameras ||
        d.frames.count() != d.numCameras)
        fail("camera arrays and count disagree");
    if (!KtDefaultMessageList.errorSince(mark)) {
        std::ostringstream first;
        d.write(first);
        if (!first) {
            KtDefaultMessageList.clear();
            return 0; // a name that cannot be written, refused
        }
        KhCalibrationFileData back;
        std::istringstream again(first.str());
        back.read(again);
        if (KtDefaultMessageList.errorSince(mark))
            fail("written file does not read back");
        std::ostringstream second;
        back.write(second);
        if (first.str() != second.str())
            fail("written file does not write again the same");
        KhCalibrationData calibration(d);
        calibration.updateAllCameraVectors();
    }
    KtDefaultMessageList.clear();
    return 0;
}
