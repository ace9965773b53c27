// The system-variable text file: exact layout, round trips, header checks, frame errors and
// thinning.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "math/KtTimecode.h"
#include "motion/KaMotion.h"
#include "motion/KaMotionFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// Header and body are written by separate calls whose results are dropped here, so a test that
// cares about failures has to look at the list it passed.
std::string writeText(const KaMotion& motion, KtMessageList* list) {
    std::ostringstream out;
    KaWriteMotionHeader(out, 1, list);
    motion.writeTextBody(out, list);
    return out.str();
}

// Reads a whole text file; true on success. Messages stay on the default list.
bool readText(const std::string& text, KaMotion& motion, float skip = 0.0f) {
    // Both readers share one stream, so the header has to be read first: it leaves the stream at
    // the frame count, where the body begins. The form is not looked at, so a binary header would
    // still be followed by the text reader.
    std::istringstream in(text);
    int form = 0;
    if (!KaReadMotionHeader(in, nullptr, &form))
        return false;
    return motion.readTextBody(in, skip);
}

class KaMotionTextFile : public ::testing::Test {
protected:
    // Reading reports to the default list, so it is emptied after each test. The writers are given
    // lists of their own.
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(KaMotionTextFile, layoutIsByteExact) {
    KaMotion motion(2, 0);
    KaFrame f(1, 2);
    // Index 1 is system variable 2 in the file. The first value is left at 0 so that the layout
    // also shows how a zero is padded.
    f.setValueAt(1, 1.5f);
    motion.appendFrame(f);
    motion.setTag(KtStr("FRAME_RATE"), KtStr("30.000000"));
    KtMessageList list;
    // The two numbers after the version are the frame count and the variable count. A value fills
    // nine columns and its id three, which is where the blanks at the line ends come from.
    EXPECT_EQ(writeText(motion, &list), "Kyn System Variable File\nv1.00\n1\n2\n"
                                        " Results for frame 1   \n"
                                        "    Value      #   Description\n"
                                        "    0         1  \n"
                                        "    1.5       2  \n"
                                        "FRAME_RATE: 30.000000\n");
    // A timecode is added to the frame's own line. Tags take the place of the column heading on
    // the line below it, so a frame has the same number of lines with or without them.
    motion.frameAt(0)->setMasterTimecode(KtPackTimecode(1, 2, 3, 4, 0));
    KaSetTag(motion.frameAt(0)->tags(), KtStr("take"), KtStr("3"));
    const std::string text = writeText(motion, &list);
    EXPECT_NE(text.find(" Results for frame 1    01:02:03:04\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n:take \"3\"\n"), std::string::npos) << text;
    EXPECT_FALSE(list.hasMessages());
}

TEST_F(KaMotionTextFile, roundTripKeepsFramesTagsAndTimecodes) {
    KaMotion motion(3, 0);
    for (int id : {1, 2, 5, 12345}) {
        KaFrame f(id, 3);
        // The values are compared exactly after the round trip, although the file keeps eight
        // significant digits and some floats need nine. A value added here has to be one that
        // survives eight.
        f.setValueAt(0, 1.0f / float(id));
        f.setValueAt(1, -3.25e7f * float(id));
        f.setValueAt(2, 1.17549435e-38f);
        // Frame 5 stays without a timecode to cover that case. The remainder keeps the frame field
        // below 30: id 12345 gives 15.
        if (id != 5)
            f.setMasterTimecode(KtPackTimecode(1, 0, 0, id % 30, 0));
        if (id == 2) {
            // The blank inside the value shows that the quotes, and not the blanks, mark where a
            // tag value ends.
            KaSetTag(f.tags(), KtStr("note"), KtStr("two words"));
            KaSetTag(f.tags(), KtStr("take"), KtStr("3"));
        }
        motion.appendFrame(f);
    }
    motion.setTag(KtStr("FRAME_RATE"), KtStr("120"));
    motion.setTag(KtStr("SUBJECT"), KtStr("a b"));
    KtMessageList list;
    const std::string text = writeText(motion, &list);
    KaMotion back;
    ASSERT_TRUE(readText(text, back)) << testsupport::messages();
    ASSERT_EQ(back.numFrames(), 4);
    for (int i = 0; i < 4; ++i) {
        const KaFrame* a = motion.frameAt(i);
        const KaFrame* b = back.frameAt(i);
        EXPECT_EQ(a->id(), b->id());
        EXPECT_EQ(a->hasMasterTimecode(), b->hasMasterTimecode());
        // Multiplying by the flag turns both sides into 0 where a frame has no timecode, so
        // whatever number such a frame holds is not compared.
        EXPECT_EQ(a->masterTimecode() * a->hasMasterTimecode(),
                  b->masterTimecode() * b->hasMasterTimecode());
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(a->value(v), b->value(v)) << i << " " << v;
        EXPECT_TRUE(KaTagsEqual(a->tags(), b->tags())) << i;
    }
    EXPECT_EQ(back.tags(), motion.tags());
    // Writing the result again must give the same bytes, which also covers order and padding that
    // the comparisons above do not see.
    EXPECT_EQ(writeText(back, &list), text);
}

TEST_F(KaMotionTextFile, tagValueWithLineBreakIsRefusedBeforeWriting) {
    KaMotion motion(1, 0);
    KaFrame f(7, 1);
    // The tags of a frame share a single line of the file, so a line break inside a value would
    // push the rest of it into the lines meant for the values.
    KaSetTag(f.tags(), KtStr("note"), KtStr("two\nlines"));
    motion.appendFrame(f);
    KtMessageList list;
    std::ostringstream out;
    // The mark limits errorSince to messages added after this point, that is, by this one write.
    KtMessageMark m = list.mark();
    EXPECT_FALSE(motion.writeTextBody(out, &list));
    ASSERT_TRUE(list.errorSince(m));
    const std::string msg = testsupport::newestText(list);
    EXPECT_NE(msg.find("Frame 7"), std::string::npos) << msg;
    EXPECT_NE(msg.find("note"), std::string::npos) << msg;
    // The tags are checked before the first byte goes out, so a refusal leaves no partial body in
    // the stream.
    EXPECT_EQ(out.str(), "");
}

// The value reader refuses infinities and NaN (as stream extraction does), so the writer never
// writes one; the binary form, which stores the bits, keeps them.
TEST_F(KaMotionTextFile, valuesThatAreNotFiniteAreRefusedBeforeWriting) {
    const struct {
        const char* name;
        float value;
    } cases[] = {{"infinity", std::numeric_limits<float>::infinity()},
                 {"negativeInfinity", -std::numeric_limits<float>::infinity()},
                 {"notANumber", std::numeric_limits<float>::quiet_NaN()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KaMotion motion(2, 0);
        KaFrame f(7, 2);
        f.setValueAt(0, 1.5f);
        // A good value comes first, so the check has to go through all the values of the frame.
        // The message counts from 1 and therefore names index 1 as variable 2.
        f.setValueAt(1, c.value);
        motion.appendFrame(f);
        KtMessageList list;
        std::ostringstream out;
        EXPECT_FALSE(motion.writeTextBody(out, &list));
        EXPECT_EQ(testsupport::newestText(list),
                  "Frame 7: the value of system variable 2 is not a finite number.");
        EXPECT_EQ(out.str(), "");
        // write() goes by the form set on the motion, so the form has to change before the same
        // values can be stored in binary.
        motion.setForm(2);
        std::ostringstream binary;
        EXPECT_TRUE(motion.write(binary, &list));
    }
}

TEST_F(KaMotionTextFile, headerChecks) {
    // Just the major version decides: 1.99 is accepted and 2.00 is not. The header line has to
    // match as a whole, so one extra letter is refused, and empty input counts as a read error and
    // not as a wrong id.
    struct Case {
        const char* text;
        int form;          // 0: refused
        const char* error; // newest message when refused
    } cases[] = {
        {"Kyn System Variable File\nv1.00\n", 1, nullptr},
        {"Kyn System Variable File Binary\nv1.00\n", 2, nullptr},
        {"Kyn System Variable File\nv1.99\n", 1, nullptr},
        {"Kyn System Variable File\nv2.00\n", 0,
         "Unsupported datafile version 2.00.  Application uses version 1.00."},
        {"Kyn System Variable Files\nv1.00\n", 0, "Invalid datafile header id."},
        {"Kyn System Variable File\nvx\n", 0, "Unable to read datafile version number."},
        {"", 0, "Error reading file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        int form = 0;
        const bool ok = KaReadMotionHeader(in, nullptr, &form);
        EXPECT_EQ(ok, c.form != 0);
        if (ok)
            EXPECT_EQ(form, c.form);
        else
            EXPECT_EQ(testsupport::newestText(), c.error);
        // Cleared in every round, so the newest message in the next one cannot come from this
        // case.
        KtDefaultMessageList.clear();
    }
}

const char kHead[] = "Kyn System Variable File\nv1.00\n";

// The id text is put in unchanged, so a case can add a timecode or trailing blanks to it. The tag
// line stands where the column heading would be, and each value line reads "value id".
std::string frameText(const std::string& id, const std::string& tagLine,
                      const std::vector<std::string>& values) {
    std::string s = " Results for frame " + id + "\n" + tagLine + "\n";
    for (const std::string& v : values)
        s += v + "\n";
    return s;
}

TEST_F(KaMotionTextFile, badBodiesGiveTheirMessagesAndAnEmptyMotion) {
    const std::string hdr = "    Value      #   Description";
    // Each body starts with the frame count and the variable count. A failure in the first frame
    // gives its cause and then a summary, so the summary is the newest. A duplicate or misplaced
    // second frame is reported by its own message. In wrongValueId the third line carries id 4
    // where 3 is due, and the message names 2, the last id that was right.
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> newest; // the two newest messages, newest first
    } cases[] = {
        {"frameIdZero",
         "1\n1\n" + frameText("0", hdr, {"1 1"}),
         {"Unable to read first frame.", "Invalid frame id 0."}},
        {"frameIdTooLarge",
         "1\n1\n" + frameText("10000001", hdr, {"1 1"}),
         {"Unable to read first frame.", "Invalid frame id 10000001."}},
        {"badTimecode",
         "1\n1\n" + frameText("1 xx", hdr, {"1 1"}),
         {"Unable to read first frame.", "Unable to convert \"xx\" to timecode."}},
        {"duplicate",
         "2\n1\n" + frameText("2", hdr, {"1 1"}) + frameText("2", hdr, {"1 1"}),
         {"Duplicate frame #2 in file."}},
        {"outOfOrder",
         "2\n1\n" + frameText("3", hdr, {"1 1"}) + frameText("2", hdr, {"1 1"}),
         {"Frame 2 comes after frame 3."}},
        {"wrongValueId",
         "1\n3\n" + frameText("1", hdr, {"1 1", "2 2", "3 4"}),
         {"Unable to read first frame.",
          "Unable to the read system variable after system variable id 2."}},
        {"truncatedValues",
         "1\n2\n" + frameText("1", hdr, {"1 1"}),
         {"Unable to read first frame.",
          "Unable to the read system variable after system variable id 1."}},
        // Tags are taken as a C string: a zero byte would drop the rest of the line unseen.
        {"zeroByteInTagLine",
         "1\n1\n" + frameText("1", std::string(":ta\0ke \"3\"", 11), {"1 1"}),
         {"Unable to read first frame.", "The tag line of frame 1 holds a zero byte."}},
        {"negativeCount", "-1\n2\n", {"Invalid frame count"}},
        {"noCounts", "x\n", {"Unable to read number of frames."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaMotion motion;
        EXPECT_FALSE(readText(kHead + c.body, motion));
        // Frames read before the failure are dropped as well: in the duplicate case the first
        // frame 2 was read without error, yet the motion ends up empty.
        EXPECT_EQ(motion.numFrames(), 0);
        std::vector<std::string> got = testsupport::takeMessages();
        // Older messages may follow the expected ones, so the count is a lower bound. It has to
        // hold before got is indexed below.
        ASSERT_GE(got.size(), c.newest.size());
        for (size_t i = 0; i < c.newest.size(); ++i)
            EXPECT_EQ(got[i], c.newest[i]);
    }
}

TEST_F(KaMotionTextFile, plainTagsAndBlankTimecodeGiveABareFrame) {
    KaMotion motion;
    // Blanks after the id mean no timecode, whereas other text there, such as "xx", is an error. A
    // second line without the leading colon is passed over as a heading and yields no tags.
    ASSERT_TRUE(readText(
        std::string(kHead) + "1\n1\n" + frameText("4     ", "plain words", {"2.5 1"}), motion))
        << testsupport::messages();
    ASSERT_EQ(motion.numFrames(), 1);
    EXPECT_EQ(motion.frameAt(0)->id(), 4);
    EXPECT_FALSE(motion.frameAt(0)->hasMasterTimecode());
    EXPECT_TRUE(motion.frameAt(0)->tags() == nullptr);
    EXPECT_EQ(motion.frameAt(0)->value(0), 2.5f);
}

TEST_F(KaMotionTextFile, thinningKeepsTheRuleFrames) {
    KaMotion motion(1, 0);
    for (int id = 1; id <= 10; ++id) {
        KaFrame f(id, 1);
        motion.appendFrame(f);
    }
    KtMessageList list;
    const std::string text = writeText(motion, &list);
    // skip is the share of frames to leave out. 0.5 keeps every second frame and 2/3 every third,
    // so 1, 4, 7 and 10 remain of ten. Even at 1 the first frame stays, so the motion does not
    // come out empty.
    struct Case {
        float skip;
        std::vector<int> ids;
    } cases[] = {{0.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                 {0.5f, {1, 3, 5, 7, 9}},
                 {2.0f / 3.0f, {1, 4, 7, 10}},
                 {1.0f, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        KaMotion back;
        ASSERT_TRUE(readText(text, back, c.skip)) << testsupport::messages();
        std::vector<int> ids;
        for (int i = 0; i < back.numFrames(); ++i)
            ids.push_back(back.frameAt(i)->id());
        EXPECT_EQ(ids, c.ids);
    }
}

// The table grows as frames arrive: an untrusted count is never allocated ahead, and the end
// of the input ends the body with the frames read.
TEST_F(KaMotionTextFile, hugeFrameCountOnAShortBodyKeepsTheFramesPresent) {
    KaMotion motion;
    // Input that ends between two frames is a success, whatever count was declared. Input that
    // ends within a frame is an error, as the truncatedValues case shows.
    ASSERT_TRUE(readText(std::string(kHead) + "2000000000\n1\n" +
                             frameText("1", "    Value      #   Description", {"1 1"}),
                         motion))
        << testsupport::messages();
    EXPECT_EQ(motion.numFrames(), 1);
}

// The value lines keep printf's "%-9.8g" and "%-3d" digits and padding for every float: edge
// values and random bit patterns of every magnitude.
TEST(KaVarWrite, valueLinesMatchPrintfGeneralNotation) {
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.5f,
                                 -2.25f,
                                 0.1f,
                                 1e-5f,
                                 1e-4f,
                                 123456.78f,
                                 12345678.0f,
                                 123456789.0f,
                                 1e8f,
                                 99999999.5f,
                                 3.4028235e38f,
                                 1.17549435e-38f,
                                 1e-45f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    // The fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        // Random bits spread the values over all exponents, which random numbers from a range
        // would not do. They also produce infinities and NaNs, which the loop below treats apart.
        // memcpy moves the bits without converting the number.
        const uint32_t bits = uint32_t(rng());
        float v;
        memcpy(&v, &bits, 4);
        values.push_back(v);
    }
    int id = 1;
    for (float v : values) {
        std::ostringstream out;
        if (!std::isfinite(v)) {
            // The reader refuses "inf" and "nan", so such a value is refused, not written.
            KtMessageList list;
            // A refused value has to leave the stream untouched and put an error on the list. The
            // id is not advanced for it, since no line was written.
            EXPECT_FALSE(KaVar(v).write(out, id, &list)) << "bits of " << v;
            EXPECT_EQ(out.str(), "");
            EXPECT_TRUE(list.newestIsError());
            continue;
        }
        ASSERT_TRUE(KaVar(v).write(out, id, nullptr));
        char want[96];
        snprintf(want, sizeof want, "    %-9.8g %-3d\n", double(v), id);
        // An assertion and not an expectation, so that one formatting error ends the test and does
        // not report thousands of lines.
        ASSERT_EQ(out.str(), want) << "bits of " << v;
        // The ids run 1, 7, 49, 343, 2401 and on, so the three-column field is both padded and
        // exceeded. The modulus is a prime, so the id does not become 0, and the product stays
        // below 700021, well within an int.
        id = id * 7 % 100003;
    }
}

// Value lines are read with the acceptance of the stream's own extraction: the same lines pass,
// with the same value, and the same fail.
TEST(KaVarRead, acceptsWhatStreamExtractionAccepts) {
    // No expected result is listed, because the library's own extraction supplies it. "1.2.3 3"
    // fails since 1.2 is taken as the value and ".3" is no id. "1.5 3x" passes since the id ends
    // at the x, and "1.5 -3" fails because the id is not the one asked for.
    const char* const lines[] = {"    1.5       3  ",
                                 "+1.5 3",
                                 "-0.25 3 trailing text",
                                 "1e5 3",
                                 "1E+5 3",
                                 "2.5e-3 3",
                                 ".5 3",
                                 "5. 3",
                                 "1e-50 3",
                                 "1e39 3",
                                 "-1e39 3",
                                 "1e 3",
                                 "1.2.3 3",
                                 "- 3",
                                 ". 3",
                                 "e5 3",
                                 "0x10 3",
                                 "inf 3",
                                 "nan 3",
                                 "",
                                 "   ",
                                 "1.5",
                                 "1.5 +3",
                                 "1.5 -3",
                                 "1.5 x",
                                 "1.5 3x",
                                 "1.5 99999999999 3",
                                 "\n\n  7.25\n3",
                                 "0.1000000015 3",
                                 "340282346638528859811704183484516925440 3",
                                 "1.40129846e-45 3",
                                 "0000000000000000000000000000000000001.5 3"};
    for (const char* line : lines) {
        SCOPED_TRACE(std::string("'") + line + "'");
        // A value line ends in a line feed; the reader steps over it after the id.
        std::istringstream ours(std::string(line) + "\n"), theirs(line);
        // newestIsError() looks at the shared list, so an error from the line before would make a
        // good line count as refused.
        KtDefaultMessageList.clear();
        // None of the lines holds -7, so a read that reports success without storing a value shows
        // up in the comparison below.
        KaVar value(-7.0f);
        const bool read = value.read(ours, 3) && !testsupport::newestIsError();
        float f = 0;
        int id = 0;
        // Extraction alone accepts any id, so the test for 3 is added to match the id passed to
        // read().
        const bool extracted = bool(theirs >> f >> id) && id == 3;
        EXPECT_EQ(read, extracted);
        // Values are compared where both sides succeeded, since a failed extraction does not leave
        // a meaningful number in f.
        if (read && extracted) {
            EXPECT_EQ(value.value, f);
        }
    }
    // This test has no fixture to clear the list, so the errors of the last line are removed here.
    KtDefaultMessageList.clear();
}

} // namespace
