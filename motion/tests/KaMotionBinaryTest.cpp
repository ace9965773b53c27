// The system-variable binary file: record layouts, round trips and damaged input.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "math/KtTimecode.h"
#include "motion/KaMotion.h"
#include "motion/KaMotionFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// Assembles files byte by byte and compares them with what a motion writes, or feeds them to the
// reader and checks the frames and messages that result. After the text header comes a block with
// the frame and variable counts, then a block with a timecode flag, the record size and the motion
// tags, each led by its length, and then frame records of one fixed size. writeBinary and
// readBinary handle the header first, since the body continues on the same stream. Read errors
// collect in a global message list, which the fixture empties after each test.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s += char(b);
    return s;
}

// Most significant byte first. Masking with 255 drops the sign bits that shifting a negative
// number brings in, so float bit patterns such as 0xc0000000 for -2.0 can be passed as int.
std::string be(int v) {
    return bytes({(v >> 24) & 255, (v >> 16) & 255, (v >> 8) & 255, v & 255});
}

const char kHead[] = "Kyn System Variable File Binary\nv1.00\n";

// Messages go to a list of its own, so a complaint while writing fails here and cannot be mistaken
// for a read error.
std::string writeBinary(const KaMotion& motion) {
    std::ostringstream out;
    KtMessageList list;
    KaWriteMotionHeader(out, 2, &list);
    motion.writeBinaryBody(out, &list);
    EXPECT_FALSE(list.hasMessages());
    return out.str();
}

// A rejected header returns false before the body is touched. The skip value goes to the body
// reader; the default 0 is used to read every frame.
bool readBinary(const std::string& data, KaMotion& motion, float skip = 0.0f) {
    std::istringstream in(data);
    int form = 0;
    if (!KaReadMotionHeader(in, nullptr, &form))
        return false;
    EXPECT_EQ(form, 2);
    return motion.readBinaryBody(in, skip);
}

class KaMotionBinaryFile : public ::testing::Test {
protected:
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(KaMotionBinaryFile, recordLayouts) {
    // Two values, no timecode, no tags: R = 15.
    KaMotion plain(2, 0);
    KaFrame f(3, 2);
    f.setValueAt(0, 1.0f);
    f.setValueAt(1, -2.0f);
    plain.appendFrame(f);
    // The 15 bytes are 4 for the id, 8 for two floats, 2 for the length of the tag area and 1 for
    // the area itself, which holds a tag count of 0.
    const std::string records = be(3) + be(0x3f800000) + be(int(0xc0000000)) + bytes({0, 1, 0});
    EXPECT_EQ(writeBinary(plain),
              kHead + be(8) + be(1) + be(2) + be(6) + bytes({0}) + be(15) + bytes({0}) + records);

    // One frame with timecode: T = 1, R = 21; the frame without has zeros at the end.
    KaMotion timed(2, 0);
    KaFrame g(4, 2);
    g.setMasterTimecode(KtPackTimecode(1, 2, 3, 4, 30));
    timed.appendFrame(f);
    timed.appendFrame(g);
    const std::string out = writeBinary(timed);
    // Both records are 21 bytes, so the last 42 bytes leave out the header and blocks.
    const std::string body = out.substr(out.size() - 42);
    // A frame without timecode spends one flag byte where the other spends six, and is padded with
    // five zeros at the end: 4 + 1 + 8 + 3 + 5 = 21.
    EXPECT_EQ(body.substr(0, 21), be(3) + bytes({0}) + be(0x3f800000) + be(int(0xc0000000)) +
                                      bytes({0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(body.substr(21),
              be(4) + bytes({1, 1, 2, 3, 4, 30}) + be(0) + be(0) + bytes({0, 1, 0}));

    // A single tag a = b, no values: R = 12.
    KaMotion tagged(0, 0);
    KaFrame t(5, 0);
    KaSetTag(t.tags(), KtStr("a"), KtStr("b"));
    tagged.appendFrame(t);
    const std::string tout = writeBinary(tagged);
    // The area length 5 covers the count 1 and the two strings with their closing zeros; one more
    // zero byte completes the 12.
    EXPECT_EQ(tout.substr(tout.size() - 12), be(5) + bytes({0, 5, 1, 'a', 0, 'b', 0, 0}));
}

TEST_F(KaMotionBinaryFile, roundTripIsEqualAndByteExact) {
    KaMotion motion(3, 0);
    // The ids have gaps, and 10000000 is still exact as a float, so the value made from it can be
    // compared for equality.
    for (int id : {1, 2, 7, 10000000}) {
        KaFrame f(id, 3);
        f.setValueAt(0, 1.0f / float(id));
        f.setValueAt(1, -1e30f);
        f.setValueAt(2, float(id));
        // One frame without timecode among others that have it makes the file mix flagged and
        // padded records.
        if (id != 7)
            f.setMasterTimecode(KtPackTimecode(10, 59, 58, id % 30, 30));
        if (id == 2) {
            KaSetTag(f.tags(), KtStr("take"), KtStr("3"));
            KaSetTag(f.tags(), KtStr("$$tc_cam"), KtStr("01:00:00:12.5000"));
        }
        motion.appendFrame(f);
    }
    motion.setTag(KtStr("FRAME_RATE"), KtStr("60"));
    const std::string data = writeBinary(motion);
    KaMotion back;
    ASSERT_TRUE(readBinary(data, back)) << testsupport::messages();
    EXPECT_EQ(back.form(), 2);
    ASSERT_EQ(back.numFrames(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.frameAt(i)->id(), motion.frameAt(i)->id());
        EXPECT_EQ(back.frameAt(i)->hasMasterTimecode(), motion.frameAt(i)->hasMasterTimecode());
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(back.frameAt(i)->value(v), motion.frameAt(i)->value(v));
        EXPECT_TRUE(KaTagsEqual(back.frameAt(i)->tags(), motion.frameAt(i)->tags()));
    }
    EXPECT_EQ(back.tags(), motion.tags());
    // Writing the result again catches differences in layout or padding that the field comparisons
    // cannot see.
    EXPECT_EQ(writeBinary(back), data);

    // Thinning keeps positions 0 and 2.
    KaMotion thin;
    ASSERT_TRUE(readBinary(data, thin, 0.5f)) << testsupport::messages();
    ASSERT_EQ(thin.numFrames(), 2);
    EXPECT_EQ(thin.frameAt(1)->id(), 7);
}

TEST_F(KaMotionBinaryFile, lenientTagAreas) {
    // Block-2 text without its zero byte: no motion tags, no message.
    const std::string record = be(1) + bytes({0, 1, 0});
    KaMotion a;
    // The block length 8 counts the flag, the four bytes of record size and the three characters,
    // leaving no room for a closing zero.
    ASSERT_TRUE(
        readBinary(kHead + be(8) + be(1) + be(0) + be(8) + bytes({0}) + be(7) + "a:b" + record, a));
    EXPECT_TRUE(a.tags().empty());
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    // A tag area announced longer than the record: the frame has no tags.
    KaMotion b;
    // The area claims 9 bytes, but an 8-byte record has only 2 left after the id and the length.
    ASSERT_TRUE(readBinary(kHead + be(8) + be(1) + be(0) + be(6) + bytes({0}) + be(8) + bytes({0}) +
                               be(1) + bytes({0, 9, 1, 'x'}),
                           b));
    ASSERT_EQ(b.numFrames(), 1);
    EXPECT_TRUE(b.frameAt(0)->tags() == nullptr);
}

TEST_F(KaMotionBinaryFile, damagedFilesGiveTheirMessages) {
    // One frame with no values, so the smallest complete record is 7 bytes: id, tag area length
    // and a tag count of 0.
    const std::string counts = be(8) + be(1) + be(0);
    // Builds the second block with empty tag text: one flag byte, four for the record size and the
    // closing zero make its length 6.
    auto info = [](int flag, int record) {
        return be(6) + bytes({flag}) + be(record) + bytes({0});
    };
    struct Case {
        const char* name;
        // Everything that follows the text header; some cases stop early, so the stream ends where
        // the reader expects more.
        std::string body;
        // Newest message first: the step that failed, then the cause reported before it.
        std::vector<std::string> newest;
    } cases[] = {
        {"noCounts", "", {"Unable to read stats.", "Unexpected end of file."}},
        {"shortCounts",
         be(2) + bytes({0, 0}),
         {"Unable to read stats.", "Unable to read number of frames."}},
        {"countsWithoutVars",
         be(4) + be(1),
         {"Unable to read stats.", "Unable to read number of system variables."}},
        {"emptyInfo",
         counts + be(0),
         {"Unable to read extra stats.", "Unable to read existence of timecode."}},
        {"shortInfo",
         counts + be(2) + bytes({0, 0}),
         {"Unable to read extra stats.", "Unable to read frame size."}},
        {"truncatedTimecode",
         counts + info(1, 7) + be(1) + bytes({1, 1, 2}),
         {"Unable to read first frame.", "Unable to read timecode (second)."}},
        {"timecodeFieldsTooLarge",
         counts + info(1, 13) + be(1) + bytes({1, 255, 0, 0, 0, 30, 0, 1, 0}),
         {"Unable to read first frame.", "Invalid timecode in frame 1."}},
        {"frameIdZero",
         counts + info(0, 7) + be(0) + bytes({0, 1, 0}),
         {"Unable to read first frame.", "Invalid frame id 0."}},
        {"zeroTagArea",
         counts + info(0, 7) + be(1) + bytes({0, 0, 0}),
         {"Unable to read first frame.", "Unable to read the number of tag values."}},
        {"unterminatedTag",
         counts + info(0, 8) + be(1) + bytes({0, 2, 1, 'a'}),
         {"Unable to read first frame.", "Unable to read the tag."}},
        {"truncatedRecord",
         counts + info(0, 7) + be(1) + bytes({0}),
         {"Unable to read first frame.", "Error reading 7 bytes."}},
        {"recordTooSmall",
         be(8) + be(1) + be(4) + info(0, 6),
         {"Unable to read extra stats.", "Invalid frame size 6."}},
        {"hugeBlockLength",
         be(0x7fffffff),
         {"Unable to read stats.", "Error reading 2147483647 bytes."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaMotion motion;
        EXPECT_FALSE(readBinary(kHead + c.body, motion));
        // A failed read must leave no frames behind, even when the counts announced one.
        EXPECT_EQ(motion.numFrames(), 0);
        std::vector<std::string> got = testsupport::takeMessages();
        // Older messages may follow the expected ones, but fewer must stop the test before the
        // loop indexes past the end.
        ASSERT_GE(got.size(), c.newest.size());
        for (size_t i = 0; i < c.newest.size(); ++i)
            EXPECT_EQ(got[i], c.newest[i]);
    }
}

TEST_F(KaMotionBinaryFile, frameIdOfARecord) {
    std::istringstream in(be(42) + bytes({0, 1, 0}) + bytes({0, 0}));
    EXPECT_EQ(KaReadFrameId(in, 7), 42);
    // A record size of 2 cannot hold the four id bytes. The failure value 0 cannot be confused
    // with a real frame, since the reader rejects id 0.
    EXPECT_EQ(KaReadFrameId(in, 2), 0);
    EXPECT_EQ(testsupport::newestText(), "Unable to read frame id.");
}

} // namespace
