/*
 * Checks that animation curve records keep their content when written as text and read back, in
 * memory, on disk and by way of a live curve. The tests build a record from keys and tags, turn it
 * into text, and compare that text or the record read from it. Readers called without a list of
 * their own report to the process-wide KtDefaultMessageList, which is state shared by all tests,
 * so a test that provokes messages must take them before it ends. The last test works one level
 * lower, on the tangent blocks alone, with float and point slopes.
 */
#include "math/KtFCurveFile.h"

#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Taking the messages also has to empty the list: the table of bad files expects just its own
// messages for each entry. They come joined by " | ", the newest first.
std::string takeMessages() {
    return takeJoinedMessages(KtDefaultMessageList);
}

// Both lines matter to the reader, which refuses a different first line as well as version 2.00.
const char* const kHeader = "Tovak Foundry FCurve File\nv1.00\n";

std::string fileText(const KtFCurveFileData& data) {
    std::ostringstream os;
    KtWriteFCurveFile(data, os);
    return os.str();
}

// The stream lives only inside this call, while text is still alive, so passing a temporary string
// is fine. The result is the reader's own, and the reasons for a failure wait in the default
// message list.
bool readText(KtFCurveFileData& data, const std::string& text) {
    KtISStream is(text.c_str());
    return KtReadFCurveFile(data, is);
}

// The slopes may be left out because they carry meaning only on a side of type KT_TANGENT_FIXED.
// On other sides they are neither written nor compared.
KtFCurveFileKey key(float time, float value, bool unified, int inType, int outType,
                    float inSlope = 0, float outSlope = 0) {
    KtFCurveFileKey k;
    k.time = time;
    k.value = value;
    k.unified = unified;
    k.inType = inType;
    k.outType = outType;
    k.inSlope = inSlope;
    k.outSlope = outSlope;
    return k;
}

// Gives each test its own directory and removes it afterwards. The fixture shares its name with
// the helper class, which is why the member below is written with its namespace.
class ScratchDir : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so nothing is written to a path
    // built from an empty directory name.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    void TearDown() override {
        // Failing to remove the directory counts as a test failure. Clearing the default list
        // afterwards keeps leftover messages from reaching the next test.
        EXPECT_TRUE(scratch.remove());
        KtDefaultMessageList.clear();
    }
    std::string path(const char* name) const { return scratch.file(name); }
    testsupport::ScratchDir scratch;
    // Members are initialised in the order of their declaration, so scratch has to stay above dir,
    // whose initialiser calls it.
    const std::string dir = scratch.path();
};

TEST(KtFCurveFile, WritesTheDocumentedLayout) {
    KtFCurveFileData data;
    // An empty record still gets the two header lines and nothing else.
    EXPECT_EQ(fileText(data), kHeader);

    data.setName(KtStr("arm"));
    // The first key is split: its fixed in side writes the slope 0.5, while the 9 given for the
    // linear out side must not appear. The second key is unified and writes a single TYPE without
    // IN and OUT blocks.
    data.setKeys({key(1, 2, false, KT_TANGENT_FIXED, KT_TANGENT_LINEAR, 0.5f, 9),
                  key(2.5f, -1, true, KT_TANGENT_FLAT, KT_TANGENT_FLAT)});
    data.setTag(KtStr("COLOR"), KtStr("#ff0000"));
    // A dot in a tag name stands for nesting, so VIEW.ZOOM is written as a ZOOM entry inside a
    // VIEW block.
    data.setTag(KtStr("VIEW.ZOOM"), KtStr("2"));
    EXPECT_EQ(fileText(data), std::string(kHeader) + "NAME: arm\n"
                                                     "KEY {\n"
                                                     "  TIME: 1\n"
                                                     "  VALUE: 2\n"
                                                     "  TANGENTS {\n"
                                                     "    IN {\n"
                                                     "      TYPE: fixed\n"
                                                     "      VALUE: 0.5\n"
                                                     "    }\n"
                                                     "    OUT {\n"
                                                     "      TYPE: linear\n"
                                                     "    }\n"
                                                     "  }\n"
                                                     "}\n"
                                                     "KEY {\n"
                                                     "  TIME: 2.5\n"
                                                     "  VALUE: -1\n"
                                                     "  TANGENTS {\n"
                                                     "    TYPE: flat\n"
                                                     "  }\n"
                                                     "}\n"
                                                     "COLOR: #ff0000\n"
                                                     "VIEW {\n"
                                                     "  ZOOM: 2\n"
                                                     "}\n");

    // At a deeper level every line moves two blanks per level.
    std::ostringstream os;
    KtFCurveFileData one;
    one.setKeys({key(0, 0, true, KT_TANGENT_SPLINE, KT_TANGENT_SPLINE)});
    KtWriteFCurveData(one, os, 1);
    EXPECT_EQ(os.str(), "  KEY {\n    TIME: 0\n    VALUE: 0\n    TANGENTS {\n"
                        "      TYPE: spline\n    }\n  }\n");
}

TEST(KtFCurveFile, ReadsBackWhatItWrote) {
    KtFCurveFileData data;
    data.setName(KtStr("leg"));
    // The four keys cover unified and split tangents, with a fixed slope on both sides, on one
    // side and on none. All numbers are exact in binary and short in decimal, so the trip through
    // text cannot round them.
    data.setKeys({key(0, 1, true, KT_TANGENT_SPLINE, KT_TANGENT_SPLINE),
                  key(1, 3, true, KT_TANGENT_FIXED, KT_TANGENT_FIXED, -0.25f, -0.25f),
                  key(2, 2, false, KT_TANGENT_FLAT, KT_TANGENT_FIXED, 0, 4),
                  key(3.5f, 0.125f, false, KT_TANGENT_LINEAR, KT_TANGENT_SPLINE)});
    // A value containing a line feed must come back whole, although the format is otherwise made
    // of lines.
    data.setTag(KtStr("NOTE"), KtStr("first\nsecond"));
    data.setTag(KtStr("DISPLAY.RANGE.MIN"), KtStr("-1"));
    data.setTag(KtStr("DISPLAY.RANGE.MAX"), KtStr("1"));
    data.setTag(KtStr("DISPLAY.COLOR"), KtStr("0x00ff00"));

    const std::string text = fileText(data);
    KtFCurveFileData back;
    ASSERT_TRUE(readText(back, text)) << takeMessages();
    EXPECT_TRUE(back == data);
    EXPECT_STREQ(back.name().chars(), "leg");
    // Writing the read record again must give the same characters. This is stricter than the
    // equality above, which does not look at the name.
    EXPECT_EQ(fileText(back), text);
    ASSERT_TRUE(back.findTag(KtStr("DISPLAY.RANGE.MAX")) != nullptr);
    EXPECT_STREQ(back.findTag(KtStr("DISPLAY.RANGE.MAX"))->value().chars(), "1");
    EXPECT_TRUE(back.findTag(KtStr("MISSING")) == nullptr);
    EXPECT_EQ(takeMessages(), "");

    // Equality ignores the name and slopes of sides that are not fixed.
    KtFCurveFileData other = back;
    other.setName(KtStr("other"));
    std::vector<KtFCurveFileKey> keys = other.keys();
    // Key 0 is a spline, so its stored slope is ignored. Key 1 is fixed, so the same 42 there
    // makes the records differ.
    keys[0].inSlope = 42;
    other.setKeys(keys);
    EXPECT_TRUE(other == back);
    keys[1].inSlope = 42;
    other.setKeys(keys);
    EXPECT_TRUE(other != back);
    other = back;
    other.setTag(KtStr("NOTE"), KtStr("changed"));
    EXPECT_FALSE(other == back);
    other.clearKeys();
    EXPECT_TRUE(other.keys().empty());
}

TEST(KtFCurveFile, ReadsKeysWithDefaultsAndSplitSides) {
    KtFCurveFileData data;
    // The first key has no TANGENTS block and falls back to a unified spline with slope 0. The
    // second gives VALUE before TIME, which is allowed. Its separate IN and OUT blocks make it
    // split, and the empty OUT block leaves that side a spline.
    ASSERT_TRUE(readText(data, std::string(kHeader) + "KEY {\n  TIME: 1\n  VALUE: 2\n"
                                                      "  COMMENT: ignored\n}\n"
                                                      "KEY {\n  VALUE: 5\n  TIME: 3\n"
                                                      "  TANGENTS {\n    IN {\n"
                                                      "      TYPE: flat\n    }\n"
                                                      "    OUT {\n    }\n  }\n}\n"));
    ASSERT_EQ(data.keys().size(), 2u);
    const KtFCurveFileKey& plain = data.keys()[0];
    EXPECT_TRUE(plain.unified);
    EXPECT_EQ(plain.inType, KT_TANGENT_SPLINE);
    EXPECT_EQ(plain.outType, KT_TANGENT_SPLINE);
    EXPECT_EQ(plain.inSlope, 0.0f);
    const KtFCurveFileKey& split = data.keys()[1];
    EXPECT_EQ(split.time, 3.0f);
    EXPECT_EQ(split.value, 5.0f);
    EXPECT_FALSE(split.unified);
    EXPECT_EQ(split.inType, KT_TANGENT_FLAT);
    EXPECT_EQ(split.outType, KT_TANGENT_SPLINE);
    EXPECT_TRUE(data.name().isNull());
    EXPECT_TRUE(data.extra().children().empty()); // entries inside a KEY are not kept
    EXPECT_EQ(takeMessages(), "");
}

TEST(KtFCurveFile, BadFilesReportAndLeaveTheRecord) {
    // Each nested section adds its own message as the failure passes outward, so the expected text
    // runs from the outermost section to the root cause. The entry with "Spline" shows that type
    // names are case-sensitive.
    struct Case {
        const char* body;
        const char* messages; // newest first
    } cases[] = {
        {"KEY {\n  TIME: 1\n}\n", "Unable to read KEY section. | No VALUE specified."},
        {"KEY {\n  VALUE: 1\n}\n", "Unable to read KEY section. | No TIME specified."},
        {"KEY {\n  TIME: soon\n  VALUE: 1\n}\n",
         "Unable to read KEY section. | Unable to read value for TIME. | "
         "Invalid floating point value."},
        {"KEY {\n  TIME: 1\n  VALUE: 1\n  TANGENTS {\n    TYPE: Spline\n  }\n}\n",
         "Unable to read KEY section. | Unable to read TANGENTS section. | "
         "Unexpected value of Spline for TYPE."},
        {"KEY {\n  TIME: 1\n  VALUE: 1\n  TANGENTS {\n    OUT {\n      TYPE: fixed\n"
         "      VALUE: steep\n    }\n  }\n}\n",
         "Unable to read KEY section. | Unable to read TANGENTS section. | "
         "Unable to read OUT section. | Unable to read value for VALUE. | "
         "Invalid floating point value."},
        {": orphan\n", "Expecting tag name before ':' character."},
        {"EXTRA {\n  junk line\n}\n",
         "Unable to read value for EXTRA. | No ':' or '{' following tag 'junk line'."},
        {"KEY {\n  TIME: 1\n", "Hit end of file without reading '}' for tag KEY"},
        {"what is this\n", "No ':' or '{' following tag 'what is this'."},
    };
    for (const Case& c : cases) {
        // The record is filled first, so a reader that stored keys, tags or a cleared name before
        // finding the error would be noticed.
        KtFCurveFileData data;
        data.setName(KtStr("kept"));
        data.setKeys({key(7, 7, true, KT_TANGENT_FLAT, KT_TANGENT_FLAT)});
        data.setTag(KtStr("OLD"), KtStr("1"));
        const KtFCurveFileData before = data;
        EXPECT_FALSE(readText(data, std::string(kHeader) + c.body)) << c.body;
        EXPECT_EQ(takeMessages(), c.messages) << c.body;
        EXPECT_TRUE(data == before) << c.body;
        // Record equality ignores the name, so the name needs a check of its own.
        EXPECT_STREQ(data.name().chars(), "kept") << c.body;
    }

    KtFCurveFileData data;
    // First a wrong signature with a good version, then the right signature with a wrong version.
    // Either must be refused, with at least one message.
    EXPECT_FALSE(readText(data, "Some Other File\nv1.00\n"));
    EXPECT_NE(takeMessages(), "");
    EXPECT_FALSE(readText(data, "Tovak Foundry FCurve File\nv2.00\n"));
    EXPECT_NE(takeMessages(), "");
}

// A file cut after its last entry's line (no final line feed) loses nothing.
TEST(KtFCurveFile, TheLastEntryNeedsNoLineFeed) {
    KtFCurveFileData data;
    ASSERT_TRUE(readText(data, std::string(kHeader) + "NAME: a\nOTHER: b"));
    EXPECT_STREQ(data.name().chars(), "a");
    ASSERT_TRUE(data.findTag(KtStr("OTHER")) != nullptr);
    // Here the text ends directly at the closing brace, so the end of a block must be recognised
    // without a line feed after it.
    ASSERT_TRUE(readText(data, std::string(kHeader) + "KEY {\n  TIME: 1\n  VALUE: 2\n}"));
    EXPECT_EQ(data.keys().size(), 1u);
}

TEST(KtFCurveFile, CurveConvertsToFileKeysAndBack) {
    KtFCurve curve;
    // Type 0 means no end rule, so the first and last keys keep the slopes of their own types.
    curve.setDefaultTangentType(0);
    curve.setKey(KT_TANGENT_SPLINE, 0, 0);
    curve.setKey(KT_TANGENT_FIXED, 1, 2);
    curve.setSlope(1, KT_SIDE_BOTH, -1.5f);
    curve.setKey(KT_TANGENT_LINEAR, 2, 1);
    // This form of setKey takes the in type and the out type separately, before time and value,
    // and so makes a split key.
    curve.setKey(KT_TANGENT_SPLINE, KT_TANGENT_FLAT, 3, 4);
    curve.setKey(KT_TANGENT_FLAT, 4, 0);

    KtFCurveFileData data;
    curve.toFileData(data);
    ASSERT_EQ(data.keys().size(), 5u);
    EXPECT_TRUE(data.keys()[1].unified);
    EXPECT_EQ(data.keys()[1].inSlope, -1.5f);
    // A linear key is split even though both sides have the same type, because a linear tangent
    // clears the unified flag.
    EXPECT_FALSE(data.keys()[2].unified);
    EXPECT_EQ(data.keys()[2].inType, KT_TANGENT_LINEAR);

    const std::string text = fileText(data);
    KtFCurveFileData back;
    ASSERT_TRUE(readText(back, text)) << takeMessages();
    KtFCurve rebuilt;
    // setFromFileKeys is given only keys, so the end rule has to be set to match the original's
    // before the curves can compare equal.
    rebuilt.setDefaultTangentType(0);
    rebuilt.setFromFileKeys(back.keys());
    EXPECT_TRUE(rebuilt == curve);
    // The samples run past the keys at 0 and 4, so the extrapolation is compared too. The step
    // 0.125 is exact in float and the loop gathers no rounding error.
    for (float t = -1; t <= 5; t += 0.125f)
        EXPECT_NEAR(rebuilt.evaluate(t), curve.evaluate(t), 1e-5f) << t;

    // KtFCurve::write is the entries alone.
    std::ostringstream os;
    curve.write(os);
    // The record has no name or tags, so the header followed by the curve's own output must be the
    // entire text.
    EXPECT_EQ(std::string(kHeader) + os.str(), text);
}

TEST(KtFCurveFile, EndKeyFollowingTheEndRuleKeepsItsInnerSide) {
    KtFCurve curve; // end rule flat
    curve.setKey(KT_TANGENT_SPLINE, 0, 0);
    curve.setKey(KT_TANGENT_SPLINE, 1, 1);
    curve.setKey(KT_TANGENT_SPLINE, 2, 3);
    KtFCurveFileData data;
    curve.toFileData(data);
    const KtFCurveFileKey& first = data.keys()[0];
    EXPECT_TRUE(first.unified);
    EXPECT_EQ(first.inType, KT_TANGENT_SPLINE);
    // At an end key the outer side follows the flat end rule, so its slope says nothing about the
    // key's spline. The file key therefore takes the inner slope: the out side of the first key
    // and, below, the in side of the last.
    EXPECT_EQ(first.inSlope, curve.slope(0, KT_SIDE_OUT));
    const KtFCurveFileKey& last = data.keys()[2];
    EXPECT_EQ(last.inType, KT_TANGENT_SPLINE);
    EXPECT_EQ(last.inSlope, curve.slope(2, KT_SIDE_IN));
    // No end rule is set here because a new curve already starts with the same one as the
    // original.
    KtFCurve back;
    back.setFromFileKeys(data.keys());
    EXPECT_TRUE(back.identical(curve));
}

TEST_F(ScratchDir, SavesAndLoadsFiles) {
    KtFCurveFileData data;
    data.setName(KtStr("saved"));
    data.setKeys({key(0, 1, true, KT_TANGENT_SPLINE, KT_TANGENT_SPLINE),
                  key(2, 0.5f, false, KT_TANGENT_FIXED, KT_TANGENT_FLAT, 3, 0)});
    data.setTag(KtStr("UNITS"), KtStr("cm"));
    const std::string file = path("curve.fcv");
    ASSERT_TRUE(KtSaveFCurveFile(data, file.c_str())) << takeMessages();
    EXPECT_EQ(testsupport::readWhole(file), fileText(data));

    // The type check gets its own list, so what it reports stays out of the default list that
    // takeMessages reads.
    KtMessageList list;
    EXPECT_TRUE(KtIsFCurveFile(file.c_str(), &list));
    KtFCurveFileData back;
    ASSERT_TRUE(KtLoadFCurveFile(back, file.c_str())) << takeMessages();
    EXPECT_TRUE(back == data);
    EXPECT_STREQ(back.name().chars(), "saved");

    // Compressed by its name, through the filter programs.
    const std::string gz = path("curve.fcv.gz");
    // The .gz ending alone selects compression. The programs that pack and unpack must be
    // installed on the machine running the test.
    ASSERT_TRUE(KtSaveFCurveFile(data, gz.c_str())) << takeMessages();
    KtFCurveFileData unpacked;
    ASSERT_TRUE(KtLoadFCurveFile(unpacked, gz.c_str())) << takeMessages();
    EXPECT_TRUE(unpacked == data);
    EXPECT_EQ(takeMessages(), "");

    // Failures name the file and leave the record alone.
    const std::string missing = path("missing.fcv");
    EXPECT_FALSE(KtIsFCurveFile(missing.c_str(), &list));
    EXPECT_FALSE(KtLoadFCurveFile(back, missing.c_str()));
    EXPECT_NE(takeMessages(), "");
    const std::string other = path("other.txt");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(other) << "Not a curve\nv1.00\n";
    EXPECT_FALSE(KtIsFCurveFile(other.c_str(), &list));
    EXPECT_FALSE(KtLoadFCurveFile(back, other.c_str()));
    const std::string msgs = takeMessages();
    // Finding the text at position 0 means the messages start with it: the newest one names the
    // file, and the cause follows.
    EXPECT_EQ(msgs.rfind("Unable to read \"" + other + "\".", 0), 0u) << msgs;
    EXPECT_TRUE(back == data);
    // Saving does not create missing directories, so this path must fail with a message.
    EXPECT_FALSE(KtSaveFCurveFile(data, path("no/such/dir/x.fcv").c_str()));
    EXPECT_NE(takeMessages(), "");
}

TEST(KtProjectTangents, WriteAndReadBothSlopeKinds) {
    KtTangentWriteRecord<float> unified{true, KT_TANGENT_FIXED, KT_TANGENT_FIXED, 0.5f, 0.5f};
    std::ostringstream os;
    KtStr indent("    ");
    KtWriteTangents(os, unified, indent);
    // The indent is handed over by name and must come back as it was, since callers go on writing
    // at the same level.
    EXPECT_STREQ(indent.chars(), "    ");
    EXPECT_EQ(os.str(), "    TANGENTS {\n      TYPE: fixed\n      VALUE: 0.5\n    }\n");

    // A point slope is written as three numbers on one VALUE line. The out side is linear, so its
    // slope is left out.
    KtTangentWriteRecord<KtPoint> split{false, KT_TANGENT_FIXED, KT_TANGENT_LINEAR,
                                        KtPoint(1, 2, 3), KtPoint()};
    std::ostringstream ps;
    KtStr none("");
    KtWriteTangents(ps, split, none);
    EXPECT_EQ(ps.str(), "TANGENTS {\n  IN {\n    TYPE: fixed\n    VALUE: 1 2 3\n  }\n"
                        "  OUT {\n    TYPE: linear\n  }\n}\n");
    EXPECT_STREQ(none.chars(), "");

    // A side without a tangent type (0 or an unknown code) writes no lines and does not abort.
    KtTangentWriteRecord<float> typeless{false, 0, 9, 1.0f, 2.0f};
    std::ostringstream ts;
    KtWriteTangents(ts, typeless, none);
    EXPECT_EQ(ts.str(), "TANGENTS {\n  IN {\n  }\n  OUT {\n  }\n}\n");

    // Reading the inside of the blocks.
    KtMessageList list;
    KtTangentReadRecord<KtPoint> r{};
    // The reader starts inside the TANGENTS block, so the text has neither the TANGENTS line nor
    // its closing brace.
    KtISStream inner("IN {\n  TYPE: fixed\n  VALUE: 1 2 3\n}\nOUT {\n  TYPE: linear\n}\n");
    ASSERT_TRUE(KtReadTangents(inner, r, 3, &list));
    EXPECT_FALSE(r.unified);
    EXPECT_EQ(r.inType, KT_TANGENT_FIXED);
    EXPECT_EQ(r.outType, KT_TANGENT_LINEAR);
    EXPECT_EQ(r.inSlope.z, 3.0f);

    KtTangentReadRecord<float> f{};
    KtISStream shared("TYPE: flat\nVALUE: 2\n");
    ASSERT_TRUE(KtReadTangents(shared, f, 3, &list));
    EXPECT_TRUE(f.unified);
    // Without IN and OUT blocks the result lands in type and slope rather than in the fields of
    // the two sides. The VALUE is read even though the type is flat, so a caller has to look at
    // the type before using the slope.
    EXPECT_EQ(f.type, KT_TANGENT_FLAT);
    EXPECT_EQ(f.slope, 2.0f);
    EXPECT_EQ(takeJoinedMessages(list), "");

    KtISStream bad("TYPE: smooth\n");
    EXPECT_FALSE(KtReadTangents(bad, f, 3, &list));
    EXPECT_EQ(takeJoinedMessages(list), "Unexpected value of smooth for TYPE.");
    // Two numbers do not make a point. The error must pass through the VALUE and IN levels, each
    // adding its own message.
    KtISStream badPoint("IN {\n  VALUE: 1 2\n}\n");
    EXPECT_FALSE(KtReadTangents(badPoint, r, 3, &list));
    EXPECT_EQ(takeJoinedMessages(list),
              "Unable to read IN section. | Unable to read value for VALUE. | "
              "No value given.");
    // Drops anything left in the default list so that it cannot show up in a later test.
    takeMessages();
}

} // namespace
