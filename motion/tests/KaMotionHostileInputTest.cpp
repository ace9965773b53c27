// Hostile input for the motion readers: a named pipe, a device or a directory given as the
// file is refused at once, a zero byte in a text motion is refused, and a failed load keeps the
// previous motion, each read under a deadline; a count beyond the data sizes nothing ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion/KaMotion.h"
#include "motion/KaMotionFile.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/AllocationWatchSupport.h"
#include "toolkit/testsupport/FileTestSupport.h"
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

// A failed load leaves the motion read before (one frame, id 7, two values) as it was.
HostileRead loadMotionOver(const std::string& path) {
    KaMotion m(2, 1);
    m.frameAt(0)->setId(7);
    m.frameAt(0)->setValueAt(1, 2.5f);
    const KaMotion before(m);
    HostileRead r;
    r.succeeded = m.load(path.c_str(), 0.0f);
    r.previousKept = m == before && m.frameAt(0)->id() == 7;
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

// The two texts joined by a zero byte.
std::string withZero(const std::string& before, const std::string& after) {
    return before + '\0' + after;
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
        HostileInputCase{"MotionFromPipe", namedPipe("m.mot"), loadMotionOver, {notRegular}},
        HostileInputCase{"MotionFromDevice", zeroDevice("m.mot"), loadMotion, {notRegular}},
        HostileInputCase{"MotionFromDirectory", directoryNamed("m.mot"), loadMotion, {}},
        HostileInputCase{"PredictionFromPipe", namedPipe("p.mot"), loadPrediction, {notRegular}},
        HostileInputCase{"HeaderFromPipe", namedPipe("m.mot"), readHeader, {notRegular}},
        HostileInputCase{"CountsFromDevice", zeroDevice("m.mot"), readCounts, {notRegular}},
        HostileInputCase{"FrameIdsFromPipe", namedPipe("m.mot"), listFrameIds, {notRegular}},
        // A text motion holds no zero byte: one would drop the rest of a tag line, or
        // change a frame's timecode, a value line or a motion tag without a word. A binary
        // motion's records hold zero bytes and read as they are.
        HostileInputCase{"TagLineWithZeroByte",
                         fileWith("z.mot", motionHead + std::string(":ta\0ke \"3\"\n", 11) +
                                               "    0         1  \n    1.5       2  \n"),
                         loadMotionOver,
                         {"Line 6 of \"@\" holds a zero byte.", "Unable to read file '@'."}},
        HostileInputCase{"TimecodeWithZeroByte",
                         fileWith("z.mot", withZero("Kyn System Variable File\nv1.00\n1\n1\n"
                                                    " Results for frame 1    01:00",
                                                    ":00:00\n    Value      #   Description\n"
                                                    "    0         1  \n")),
                         loadMotionOver,
                         {"Line 5 of \"@\" holds a zero byte.", "Unable to read file '@'."}},
        HostileInputCase{"ValueLineWithZeroByte",
                         fileWith("z.mot", motionHead + "    Value      #   Description\n" +
                                               withZero("    0         1  a", "b\n") +
                                               "    1.5       2  \n"),
                         loadMotionOver,
                         {"Line 7 of \"@\" holds a zero byte.", "Unable to read file '@'."}},
        HostileInputCase{"MotionTagWithZeroByte",
                         fileWith("z.mot", motionHead + "    Value      #   Description\n" +
                                               "    0         1  \n    1.5       2  \n" +
                                               withZero("FRAME_RATE: 3", "0\n")),
                         loadMotionOver,
                         {"Line 9 of \"@\" holds a zero byte.", "Unable to read file '@'."}},
        HostileInputCase{"BadFrameKeepsThePreviousMotion",
                         fileWith("b.mot", motionHead + "    Value      #   Description\n" +
                                               "    0         1  \n    1.5       3  \n"),
                         loadMotionOver,
                         {"Invalid id for system variable 2.", "Unable to read file '@'."}},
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
                         loadMotionOver,
                         {"Unable to read file '@'."}}),
    testsupport::hostileInputName);

// A frame line claiming ten million values and holding one: the frame grows with the values
// read, so reading stops at the missing second value without sizing the frame for the count.
TEST(MotionHostileCounts, AValueCountBeyondTheDataSizesNothingAhead) {
    if (!testsupport::canWatchAllocations())
        GTEST_SKIP() << "allocation sizes are watched only in the sanitizer build";
    testsupport::ScratchDir dir;
    const std::string path = dir.file("huge.mot");
    testsupport::writeWhole(path, "Kyn System Variable File\nv1.00\n1\n10000000\n"
                                  " Results for frame 1\n    Value      #   Description\n"
                                  "    0         1  \n");
    KaMotion m;
    bool loaded = true;
    const testsupport::WatchedAllocations seen =
        testsupport::watchAllocationsDuring([&] { loaded = m.load(path.c_str(), 0.0f); });
    EXPECT_LT(seen.largest, size_t(1) << 20);
    EXPECT_FALSE(loaded);
    const std::vector<std::string> texts = testsupport::takeMessages();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ("Unable to read file '" + path + "'.", texts.front());
}

} // namespace
