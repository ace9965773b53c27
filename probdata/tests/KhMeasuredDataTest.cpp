// The measured data file reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <streambuf>

#include "probdata/KhMeasuredData.h"
#include "probdata/tests/KhScaleDefTestUtil.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ChunkStreamBuf.h"

namespace {

typedef std::vector<std::string> Texts;

bool readMeasured(KhMeasuredData& data, const std::string& text) {
    KtISStream in(text.c_str());
    return data.read(in);
}

class MeasuredDataTest : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(MeasuredDataTest, ReadsTheCountAndTheConstants) {
    KhMeasuredData data;
    EXPECT_TRUE(data.readFile(testData("subject.msd").c_str()));
    EXPECT_EQ(takeMessages(), Texts());
    ASSERT_EQ(data.count(), 3);
    EXPECT_FLOAT_EQ(data[0], 1.82f);
    EXPECT_FLOAT_EQ(data[1], 0.95f);
    EXPECT_FLOAT_EQ(data[2], 0.71f);
}

TEST_F(MeasuredDataTest, MalformedFilesGetTheirMessages) {
    const std::string header = "Kyn Measured File\nv1.00\n";
    const std::string noData = "File does not contain measured data.";
    struct Case {
        const char* name;
        std::string text;
        Texts messages;
    } cases[] = {
        {"empty", "", {noData, "Error reading file."}},
        {"other magic",
         "Kyn Scale Definition File\nv1.00\n",
         {noData, "Invalid datafile header id."}},
        {"version 2",
         "Kyn Measured File\nv2.00\n3\n",
         {noData, "Unsupported datafile version 2.00.  Application uses version 1.00."}},
        {"no count", header + "# nothing\n", {"Error reading measured count."}},
        {"negative count", header + "-1\n", {"Invalid measured count -1."}},
        {"short", header + "3 1 2\n", {"Error reading measured entry."}},
        {"not a number", header + "2 1 x\n", {"Error reading measured entry."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KhMeasuredData data;
        EXPECT_FALSE(readMeasured(data, c.text));
        EXPECT_EQ(takeMessages(), c.messages);
    }
}

TEST_F(MeasuredDataTest, ShortFileKeepsTheValuesRead) {
    KhMeasuredData data;
    EXPECT_FALSE(readMeasured(data, "Kyn Measured File\nv1.00\n3 1.5 2.5\n"));
    ASSERT_GE(data.count(), 2);
    EXPECT_EQ(data[0], 1.5f);
    EXPECT_EQ(data[1], 2.5f);
}

TEST_F(MeasuredDataTest, AHugeCountDoesNotSizeTheArrayBeyondTheFile) {
    KhMeasuredData data;
    EXPECT_FALSE(readMeasured(data, "Kyn Measured File\nv1.00\n2000000000 1 2\n"));
    EXPECT_EQ(data.count(), 2);
}

TEST_F(MeasuredDataTest, CountsDecideTheStorage) {
    KhMeasuredData data;
    EXPECT_TRUE(readMeasured(data, "Kyn Measured File\nv1.00\n0\n"));
    EXPECT_EQ(data.count(), 0);
    EXPECT_EQ(data.items(), nullptr);

    ASSERT_TRUE(readMeasured(data, "Kyn Measured File\nv1.00\n4 1 2 3 4\n"));
    const float* storage = data.items();
    ASSERT_TRUE(readMeasured(data, "Kyn Measured File\nv1.00\n4 5 6 7 8 # more\n"));
    EXPECT_EQ(data.items(), storage);
    EXPECT_EQ(data[3], 8.0f);
}

TEST_F(MeasuredDataTest, FilesAreRecognisedAndMissingOnesReported) {
    ScratchDir dir;
    std::string missing = dir.file("none.msd");
    EXPECT_TRUE(KhMeasuredData::isMeasuredFile(testData("subject.msd").c_str()));
    EXPECT_FALSE(KhMeasuredData::isMeasuredFile(testData("full.sdf").c_str()));
    EXPECT_EQ(takeMessages(), Texts());
    EXPECT_FALSE(KhMeasuredData::isMeasuredFile(missing.c_str()));
    EXPECT_EQ(takeMessages(), Texts({"Unable to open \"" + missing + "\"."}));

    writeWhole(dir.file("bad.msd"), "Kyn Measured File\nv1.00\n2 1\n");
    KhMeasuredData data;
    EXPECT_FALSE(data.readFile(dir.file("bad.msd").c_str()));
    EXPECT_EQ(takeMessages(), Texts({"Unable to read \"" + dir.file("bad.msd") + "\".",
                                     "Error reading measured entry."}));
}

// Each entry is taken as a stream extraction of a double takes it, then rounded to a float:
// what the extraction refuses, or what no float holds, is no entry.
TEST_F(MeasuredDataTest, NumbersReadAsAStreamExtractionReadsThem) {
    const Texts refused = {"Error reading measured entry."};
    struct Case {
        const char* text; // the one entry
        float value;      // what it reads as, when it reads
        bool reads;
    } cases[] = {
        {"+2.5", 2.5f, true},
        {".5", 0.5f, true},
        {"5.", 5.0f, true},
        {"-.5e1", -5.0f, true},
        {"2.5e+1x", 25.0f, true},
        {"7,5", 7.0f, true},
        {"1e-3e4", 1e-3f, true},
        {"1.5.5", 1.5f, true},
        {"00012", 12.0f, true},
        {"0x10", 0.0f, true},
        {"4e-320", 0.0f, true},
        {"-1e-50", -0.0f, true},
        {"3.4e38", 3.4e38f, true},
        {"0.1", 0.1f, true},
        {"1.00000005960464477539", 1.0f, true},
        // Just above halfway between 1 and the next float: the double it rounds to first
        // lies halfway, which rounds to the even float.
        {"1.000000059604644775390625001", 1.0f, true},
        {"123456789012345678901234567890", 1.23456789e29f, true},
        {"1e", 0, false},
        {"1e+", 0, false},
        {"+", 0, false},
        {".", 0, false},
        {"-e5", 0, false},
        {"++1", 0, false},
        {"e5", 0, false},
        {"1.8e308", 0, false},
        {"-", 0, false},
        {"3.5e38", 0, false},
        {"inf", 0, false},
        {"nan", 0, false},
    };
    for (const Case& c : cases) {
        for (const char* end : {"\n", ""}) {
            SCOPED_TRACE(std::string(c.text) + (*end ? " and a line feed" : " at the end"));
            KhMeasuredData data;
            EXPECT_EQ(c.reads, readMeasured(data, std::string("Kyn Measured File\nv1.00\n1 ") +
                                                      c.text + end));
            EXPECT_EQ(takeMessages(), c.reads ? Texts() : refused);
            if (c.reads) {
                ASSERT_EQ(data.count(), 1);
                EXPECT_EQ(c.value, data[0]);
                EXPECT_EQ(std::signbit(c.value), std::signbit(data[0]));
            }
        }
    }
}

// The count is taken as a whole number, a sign and the digits; what follows them is the next
// token.
TEST_F(MeasuredDataTest, TheCountIsAWholeNumberAndWhatFollowsItTheNextToken) {
    struct Case {
        const char* text; // after the header
        std::vector<float> values;
        Texts messages;
    } cases[] = {
        {"+1 5", {5}, {}},
        {"01 5", {5}, {}},
        {"-0", {}, {}},
        {"1.5", {0.5f}, {}},
        {"2#no comment here\n1 2", {1, 2}, {}},
        {"2147483648 1", {}, {"Error reading measured count."}},
        {"-2147483649", {}, {"Error reading measured count."}},
        {"x", {}, {"Error reading measured count."}},
        {"- 1", {}, {"Error reading measured count."}},
        {"-5", {}, {"Invalid measured count -5."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KhMeasuredData data;
        readMeasured(data, std::string("Kyn Measured File\nv1.00\n") + c.text);
        EXPECT_EQ(takeMessages(), c.messages);
        ASSERT_EQ(data.count(), int(c.values.size()));
        for (int i = 0; i < data.count(); ++i)
            EXPECT_EQ(c.values[size_t(i)], data[i]);
    }
}

// Blanks, line ends of either kind, and comments from a '#' to the end of its line stand
// between the tokens, wherever they are.
TEST_F(MeasuredDataTest, BlanksLineEndsAndCommentsSeparateTheTokens) {
    KhMeasuredData data;
    EXPECT_TRUE(readMeasured(data, "Kyn Measured File\nv1.00\n# first\n\r\n 3 # three\n"
                                   "\t1.5\r\n#\n\v2.5\f# last\n-1#x\n# done"));
    EXPECT_EQ(takeMessages(), Texts());
    ASSERT_EQ(data.count(), 3);
    EXPECT_EQ(data[0], 1.5f);
    EXPECT_EQ(data[1], 2.5f);
    EXPECT_EQ(data[2], -1.0f);
}

// However the stream's buffer hands out its characters (all at once, a few at a time, or one
// per call without a get area), the same values, messages, stream state and position result.
TEST_F(MeasuredDataTest, ReadsTheSameThroughAnyBuffering) {
    const std::string header = "Kyn Measured File\nv1.00\n";
    const std::string texts[] = {
        header + "4 1.25 -2.5e1 # c\n 3.0 0.0625\n# end\n",
        header + "3 1.5 2.5 3.5",
        header + "3 1.5 x 3.5\n",
        header + "3 1.5 1e 3.5\n",
        header + "2 1.5 # no more\n",
        header + "2 123456789.123456789e-3 2.",
        header + "x",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        KhMeasuredData whole;
        std::istringstream in(text);
        const bool read = whole.read(in);
        const Texts messages = takeMessages();
        const std::ios::iostate state = in.rdstate();
        in.clear();
        const std::string rest((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        for (size_t chunk : {0, 1, 2, 3, 7}) {
            SCOPED_TRACE(chunk);
            testsupport::ChunkStreamBuf buf(text, chunk);
            std::istream chunked(&buf);
            KhMeasuredData data;
            EXPECT_EQ(read, data.read(chunked));
            EXPECT_EQ(takeMessages(), messages);
            EXPECT_EQ(chunked.rdstate(), state);
            chunked.clear();
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(chunked)),
                                  std::istreambuf_iterator<char>()),
                      rest);
            ASSERT_EQ(data.count(), whole.count());
            for (int i = 0; i < data.count(); ++i)
                EXPECT_EQ(data[i], whole[i]);
        }
    }
}

// A fault of the file stream (a zero byte, a broken compressed file) is reported when the
// reader reaches it: after the entries before it, before what its end of the data causes.
TEST_F(MeasuredDataTest, StreamFaultsComeWhereTheReadReachesThem) {
    ScratchDir dir;
    const int count = 20000; // well beyond one buffer of the file stream
    std::string text = "Kyn Measured File\nv1.00\n" + std::to_string(count) + "\n";
    std::vector<size_t> lineStarts;
    for (int i = 0; i < count; ++i) {
        lineStarts.push_back(text.size());
        text += "  " + std::to_string(i % 97) + ".125\n";
    }
    const std::string path = dir.file("big.msd");
    const std::string unable = "Unable to read \"" + path + "\".";
    const std::string zero = "Line 15004 of \"" + path + "\" holds a zero byte.";
    const std::string entry = "Error reading measured entry.";
    struct Case {
        const char* name;
        int badLine;  // the entry made "x", or -1
        int zeroLine; // the entry that begins with a zero byte, or -1
        Texts inOrder;
    } cases[] = {
        {"a zero byte", -1, 15000, {zero, entry, unable}},
        {"a bad entry before a zero byte", 100, 15000, {entry, zero, unable}},
        {"a bad entry after a zero byte", 16000, 15000, {zero, entry, unable}},
        {"a bad entry far from the end", 100, -1, {entry, unable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = text;
        if (c.badLine >= 0)
            bytes[lineStarts[size_t(c.badLine)] + 2] = 'x';
        if (c.zeroLine >= 0)
            bytes[lineStarts[size_t(c.zeroLine)] + 2] = '\0';
        writeWhole(path, bytes);
        KhMeasuredData data;
        EXPECT_FALSE(data.readFile(path.c_str()));
        EXPECT_EQ(testsupport::takeInOrder(), c.inOrder);
        const int before =
            std::min(c.badLine < 0 ? count : c.badLine, c.zeroLine < 0 ? count : c.zeroLine);
        ASSERT_EQ(data.count(), before);
        EXPECT_EQ(data[before - 1], float((before - 1) % 97) + 0.125f);
    }

    // The same data compressed, with its end cut off: the filter's failure is reported when
    // the reader takes the end of the data.
    const std::string gz = dir.file("big.msd.gz");
    {
        KtCompOFStream out;
        out.open(gz.c_str(), nullptr);
        out << text;
        ASSERT_TRUE(out.close());
    }
    KhMeasuredData data;
    EXPECT_TRUE(data.readFile(gz.c_str()));
    EXPECT_EQ(takeMessages(), Texts());
    EXPECT_EQ(data.count(), count);
    std::string packed = readWhole(gz);
    packed.resize(packed.size() - 4);
    writeWhole(gz, packed);
    EXPECT_FALSE(data.readFile(gz.c_str()));
    const Texts messages = testsupport::takeInOrder();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.back(), "Unable to read \"" + gz + "\".") << testsupport::messages();
}

} // namespace
