// Hostile input for the motion readers: a named pipe, a device or a directory given as the
// file is refused at once, the previous motion kept, each read under a deadline.
#include <gtest/gtest.h>

#include <string>

#include "motion/KaMotion.h"
#include "motion/KaMotionFile.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/HostileInputSupport.h"

namespace {

using testsupport::HostileInputCase;
using testsupport::HostileRead;

HostileRead loadMotion(const std::string& path) {
    KaMotion m;
    HostileRead r;
    r.succeeded = m.load(path.c_str(), 0.0f);
    return r;
}

HostileRead loadPrediction(const std::string& path) {
    KaMotion m;
    HostileRead r;
    r.succeeded = m.loadPrediction(path.c_str());
    return r;
}

HostileRead readHeader(const std::string& path) {
    float version = 0;
    int form = 0;
    HostileRead r;
    r.succeeded = KaReadMotionFileHeader(path.c_str(), &version, &form);
    return r;
}

HostileRead readCounts(const std::string& path) {
    int frames = 0, sysVars = 0;
    HostileRead r;
    r.succeeded = KaReadMotionFileCounts(path.c_str(), &frames, &sysVars);
    return r;
}

HostileRead listFrameIds(const std::string& path) {
    KtDArray<int> ids;
    HostileRead r;
    r.succeeded = KaMotionFileFrameIds(path.c_str(), ids);
    return r;
}

const std::string motionHead = "Kyn System Variable File\nv1.00\n1\n2\n Results for frame 1\n";

using MotionHostileInput = testsupport::HostileInputTest;

TEST_P(MotionHostileInput, IsRefusedAtOnce) {
    expectRefused();
}

using testsupport::directoryNamed;
using testsupport::fileWith;
using testsupport::gzipFile;
using testsupport::namedPipe;
using testsupport::zeroDevice;

const char* const notRegular = testsupport::kNotRegular;

INSTANTIATE_TEST_SUITE_P(
    Cases, MotionHostileInput,
    ::testing::Values(
        HostileInputCase{"MotionFromPipe", namedPipe("m.mot"), loadMotion, {notRegular}},
        HostileInputCase{"MotionFromDevice", zeroDevice("m.mot"), loadMotion, {notRegular}},
        HostileInputCase{"MotionFromDirectory", directoryNamed("m.mot"), loadMotion, {}},
        HostileInputCase{"PredictionFromPipe", namedPipe("p.mot"), loadPrediction, {notRegular}},
        HostileInputCase{"HeaderFromPipe", namedPipe("m.mot"), readHeader, {notRegular}},
        HostileInputCase{"CountsFromDevice", zeroDevice("m.mot"), readCounts, {notRegular}},
        HostileInputCase{"FrameIdsFromPipe", namedPipe("m.mot"), listFrameIds, {notRegular}},
        // A zero byte would drop the rest of a tag line, or cut a prediction line short.
        HostileInputCase{
            "TagLineWithZeroByte",
            fileWith("z.mot", motionHead + std::string(":ta\0ke \"3\"\n", 11) +
                                  "    0         1  \n    1.5       2  \n"),
            loadMotion,
            {"The tag line of frame 1 holds a zero byte.", "Unable to read file '@'."}},
        HostileInputCase{"PredictionWithZeroByte",
                         fileWith("z.mot", std::string("Kyn System Variable Prediction File\n"
                                                       "v1.00\n Results for frame 1\n"
                                                       "    Value      #   Description\n"
                                                       "    1 1\0\n",
                                                       103)),
                         loadPrediction,
                         {"Line 5 of \"@\" holds a zero byte."}},
        // A tag line of 17 MiB stops at the 16 MiB cap instead of being taken whole.
        HostileInputCase{"TagLineBeyondTheCap",
                         gzipFile("l.mot.gz", motionHead + ":", std::string(1 << 20, 'a'), 17,
                                  "\n    0         1  \n    1.5       2  \n"),
                         loadMotion,
                         {"Unable to read file '@'."}}),
    testsupport::hostileInputName);

} // namespace
