// The measured data file reader.
#include <gtest/gtest.h>

#include "probdata/KhMeasuredData.h"
#include "probdata/tests/KhScaleDefTestUtil.h"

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

} // namespace
