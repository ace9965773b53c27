// Queries on system-variable files by path (header, counts, frame ids, one id) in both forms,
// plain and compressed, on damaged files, and the frame-table text writer.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "motion/KaMotion.h"
#include "motion/KaMotionFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// Frames 1, 2, 5 and 6 with two values; frame 1 carries a tag line far longer than 80
// characters, which an id reader stepping over it by a fixed width would lose track in.
KaMotion queryMotion(int form) {
    // Form 1 is text and form 2 is binary. Ids 3 and 4 are left out so that a query can fall into
    // a gap, and the first value repeats the frame's id, which makes written frames easy to tell
    // apart.
    KaMotion motion(2, 0);
    motion.setForm(form);
    for (int id : {1, 2, 5, 6}) {
        KaFrame f(id, 2);
        f.setValueAt(0, float(id));
        f.setValueAt(1, 0.5f);
        if (id == 1)
            KaSetTag(f.tags(), KtStr("note"), KtStr(std::string(120, 'x').c_str()));
        motion.appendFrame(f);
    }
    return motion;
}

// Copies the items into a standard vector, so that a failed comparison prints both lists.
std::vector<int> idsOf(const KtDArray<int>& ids) {
    return std::vector<int>(ids.items(), ids.items() + ids.count());
}

// The parameter is a pair of the form and a file name suffix. The suffix alone selects
// compression: the tests pass no other setting for it.
class KaMotionFileQueries : public ::testing::TestWithParam<std::tuple<int, const char*>> {
protected:
    // The default message list is shared by the whole program, so it is cleared on both sides of a
    // test to keep messages from leaking in or out.
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    testsupport::ScratchDir dir;
};

TEST_P(KaMotionFileQueries, answerFromTheFileAlone) {
    const int form = std::get<0>(GetParam());
    const std::string path = dir.file(std::string("m.kmo") + std::get<1>(GetParam()));
    // Saving reports to a list of its own. The default list then holds only what the queries say,
    // and the later check that it is empty concerns them alone.
    KtMessageList list;
    ASSERT_TRUE(queryMotion(form).save(path.c_str(), &list)) << testsupport::messages(list);

    float version = 0;
    int gotForm = 0;
    EXPECT_TRUE(KaReadMotionFileHeader(path.c_str(), &version, &gotForm));
    EXPECT_EQ(gotForm, form);
    EXPECT_FLOAT_EQ(version, 1.0f);

    int frames = 0, sysVars = 0;
    EXPECT_TRUE(KaReadMotionFileCounts(path.c_str(), &frames, &sysVars));
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(sysVars, 2);

    KtDArray<int> ids;
    EXPECT_TRUE(KaMotionFileFrameIds(path.c_str(), ids));
    EXPECT_EQ(idsOf(ids), (std::vector<int>{1, 2, 5, 6}));

    for (int id : {1, 2, 5, 6})
        EXPECT_TRUE(KaMotionFileHasFrame(path.c_str(), id)) << id;
    // The three absent ids miss in different ways: 0 lies before the first frame, 3 in the gap
    // between 2 and 5, and 7 after the last. Not finding an id is an answer and not an error, so
    // no message may appear.
    for (int id : {0, 3, 7})
        EXPECT_FALSE(KaMotionFileHasFrame(path.c_str(), id)) << id;
    EXPECT_EQ(testsupport::messages(), "");
    EXPECT_FALSE(KaIsPredictionFile(path.c_str()));
}

// Two forms times two suffixes give four runs. The lambda names them textPlain, textGzip,
// binaryPlain and binaryGzip, because a test name may not contain the dot of ".gz".
INSTANTIATE_TEST_SUITE_P(Forms, KaMotionFileQueries,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Values("", ".gz")),
                         [](const ::testing::TestParamInfo<std::tuple<int, const char*>>& info) {
                             return std::string(std::get<0>(info.param) == 1 ? "text" : "binary") +
                                    (std::string(std::get<1>(info.param)).empty() ? "Plain"
                                                                                  : "Gzip");
                         });

TEST(KaMotionFileQueriesDamaged, searchStopsAtALargerIdAndIdListsKeepZeros) {
    testsupport::ScratchDir dir;
    for (int form : {1, 2}) {
        SCOPED_TRACE(form);
        KtDefaultMessageList.clear();
        KtMessageList list;
        std::ostringstream full, three;
        queryMotion(form).write(full, &list);
        // Written only for its length: the binary form has no frame heading to search for, so the
        // size of a three-frame file tells where to cut the four-frame one.
        KaMotion shorter = queryMotion(form);
        shorter.deleteFrame(6, false);
        shorter.write(three, &list);
        // The four-frame counts before the bytes of frames 1, 2 and 5 only. The binary layouts
        // agree up to there: frame 1 holds the longest tag area in both motions.
        const std::string text = form == 1
                                     ? full.str().substr(0, full.str().find(" Results for frame 6"))
                                     : full.str().substr(0, three.str().size());
        const std::string path = dir.file("cut.kmo");
        ASSERT_TRUE(testsupport::writeWhole(path, text));

        // The search reads ids 1, 2 and 5 and stops at 5, since ids ascend and 3 can't follow. It
        // therefore never reaches the cut.
        EXPECT_FALSE(KaMotionFileHasFrame(path.c_str(), 3));
        EXPECT_TRUE(KaMotionFileHasFrame(path.c_str(), 5));
        EXPECT_EQ(testsupport::messages(), ""); // both answered before the missing frame
        // Frame 6 is larger than every id present and the header still promises a fourth frame, so
        // the search reads on into the missing part and reports an error instead of a plain no.
        EXPECT_FALSE(KaMotionFileHasFrame(path.c_str(), 6));
        EXPECT_TRUE(testsupport::newestIsError());
        KtDefaultMessageList.clear();

        KtDArray<int> ids;
        EXPECT_FALSE(KaMotionFileFrameIds(path.c_str(), ids));
        // The list has the length given in the header, 4, and is filled in as ids are read. The
        // slot of the unread frame stays 0, so after a failure a caller must not take every entry
        // for a frame id.
        EXPECT_EQ(idsOf(ids), (std::vector<int>{1, 2, 5, 0}));
        // Binary records: 4 (id) + 8 (values) + 3 + 127 (the longest tag area and its count).
        EXPECT_EQ(testsupport::newestText(),
                  form == 1 ? "Unable to read frame number." : "Error reading 142 bytes.");
    }
}

TEST(KaMotionFileQueriesDamaged, badFilesGiveTheirMessages) {
    testsupport::ScratchDir dir;
    const std::string missing = dir.file("none.kmo");
    const std::string other = dir.file("other.kmo");
    const std::string huge = dir.file("huge.kmo");
    // The first line begins like a valid header but continues with another word, so a comparison
    // of the beginning alone would accept it.
    ASSERT_TRUE(testsupport::writeWhole(other, "Kyn System Variable File extra\nv1.00\n"));
    // The header is valid and the frame count is absurd. The id list refuses the count before
    // making room for it, while the search for one id needs no such room and fails only when the
    // data runs out.
    ASSERT_TRUE(testsupport::writeWhole(
        huge, "Kyn System Variable File\nv1.00\n2000000000\n2\n Results for frame 1\n"));
    const std::string noOpen = "Unable to open file '" + missing + "'.";
    int frames = 0, sysVars = 0;
    KtDArray<int> ids;
    struct Case {
        const char* name;
        // The queries capture by reference and share the counters and the id list, so those must
        // stay in scope while the table is in use.
        std::function<bool()> query;
        // Newest message first. Only these leading entries are compared, so older and more
        // detailed messages may follow them.
        std::vector<std::string> newest;
    } cases[] = {
        {"headerOfMissingFile",
         [&] { return KaReadMotionFileHeader(missing.c_str(), nullptr, nullptr); },
         {noOpen}},
        {"countsOfMissingFile",
         [&] { return KaReadMotionFileCounts(missing.c_str(), &frames, &sysVars); },
         {noOpen}},
        {"idOfMissingFile", [&] { return KaMotionFileHasFrame(missing.c_str(), 1); }, {noOpen}},
        {"idListOfMissingFile",
         [&] { return KaMotionFileFrameIds(missing.c_str(), ids); },
         {noOpen}},
        {"predictionTestOfMissingFile",
         [&] { return KaIsPredictionFile(missing.c_str()); },
         {noOpen}},
        {"countsOfOtherFile",
         [&] { return KaReadMotionFileCounts(other.c_str(), &frames, &sysVars); },
         {"Unable to read file '" + other + "'.", "Not a valid Kyn System Variable File.",
          "Unable to validate datafile header.", "Invalid datafile header id."}},
        {"idOfOtherFile",
         [&] { return KaMotionFileHasFrame(other.c_str(), 1); },
         {"Invalid Kyn System Variable File.", "Unable to validate datafile header.",
          "Invalid datafile header id."}},
        {"idListOfImpossibleCount",
         [&] { return KaMotionFileFrameIds(huge.c_str(), ids); },
         {"Invalid number of frames (2000000000) in the motion."}},
        {"idOfImpossibleCount",
         [&] { return KaMotionFileHasFrame(huge.c_str(), 9); },
         {"File read error."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtDefaultMessageList.clear();
        EXPECT_FALSE(c.query());
        const std::vector<std::string> got = testsupport::takeMessages();
        // Must be an ASSERT: with fewer messages than expected the range built on the next line
        // would run past the end of the vector.
        ASSERT_GE(got.size(), c.newest.size());
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.newest.size()), c.newest);
        // No case may put anything into the shared list, not even the one with the huge count,
        // unlike the cut file above, whose list was already sized.
        EXPECT_EQ(ids.count(), 0);
    }
}

TEST(KaMotionFileQueriesDamaged, predictionFileIsRecognisedByItsHeader) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("p.kmo");
    // Here the frames follow the version line directly, with no lines for counts, so the answer
    // must come from the header text.
    ASSERT_TRUE(testsupport::writeWhole(
        path, "Kyn System Variable Prediction File\nv1.00\n Results for frame 1\nx\n1 1\n"));
    EXPECT_TRUE(KaIsPredictionFile(path.c_str()));
    EXPECT_EQ(testsupport::messages(), "");
}

TEST(KaWriteTextFrames, eachFrameIsFollowedByAnEmptyLine) {
    KaMotion motion = queryMotion(1);
    // Holds pointers to the motion's own frames, so the infinity stored further down is seen by
    // the second write without rebuilding the list.
    KtDArray<KaFrame*> frames;
    frames.append(motion.frameAt(1));
    frames.append(motion.frameAt(2));
    std::ostringstream out;
    EXPECT_TRUE(KaWriteTextFrames(out, frames));
    // Indexes 1 and 2 are the frames with ids 2 and 5, and their first values repeat those ids.
    // The variable numbers in the second column count from 1.
    EXPECT_EQ(out.str(), " Results for frame 2   \n    Value      #   Description\n"
                         "    2         1  \n    0.5       2  \n\n"
                         " Results for frame 5   \n    Value      #   Description\n"
                         "    5         1  \n    0.5       2  \n\n");

    // A value that is not finite would not read back: the frame's writing stops at it.
    motion.frameAt(2)->setValueAt(1, std::numeric_limits<float>::infinity());
    std::ostringstream refused;
    // The infinite value sits at index 1 of the second frame, hence variable 2 in the message. The
    // frame before it is valid, so one bad value is enough to fail the whole call.
    EXPECT_FALSE(KaWriteTextFrames(refused, frames));
    EXPECT_EQ(testsupport::messages(), "Unable to write system variable. | The value of system "
                                       "variable 2 is not a finite number.");
    // This test has no fixture to clear the shared list, so it removes its messages itself before
    // other tests look at it.
    KtDefaultMessageList.clear();
    EXPECT_EQ(refused.str().find("inf"), std::string::npos);
}

} // namespace
