// Body search parameters files: the four lines in file order, read failures per entry, the
// collection per body and saving that never loses the previous file.
#include "probdata/KhBodySearchData.h"

#include <cmath>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PdFilesTestSupport.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

namespace {

// Reads and writes report to the default message list, which outlives a test, so it is emptied on
// both sides of each one: a message left over would upset the next test's comparison of the whole
// list.
class BodySearchDataTest : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    ScratchDir dir;
};

KhBodySearchData record(float e3, float e2, float e1, float e4) {
    KhBodySearchData d;
    d.entry3 = e3;
    d.entry2 = e2;
    d.entry1 = e1;
    d.entry4 = e4;
    return d;
}

// Compares exactly, with no tolerance. Since -0 equals 0 here, a test that cares about the sign of
// a zero has to check it separately.
bool same(const KhBodySearchData& a, const KhBodySearchData& b) {
    return a.entry1 == b.entry1 && a.entry2 == b.entry2 && a.entry3 == b.entry3 &&
           a.entry4 == b.entry4;
}

TEST_F(BodySearchDataTest, MembersAreWrittenInFileOrderAndReadBack) {
    KhBodySearchData d = record(1, 2, 3, 4);
    std::string path = dir.file("a.sch");
    ASSERT_TRUE(d.writeFile(path.c_str()));
    // Comparing with a stored file fixes the layout as well as the order; a round trip alone would
    // still pass if writer and reader swapped the same two lines.
    EXPECT_EQ(readWhole(testData("sample.sch")), readWhole(path));

    KhBodySearchData back;
    back.readFile(testData("sample.sch").c_str());
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_TRUE(same(d, back));
}

TEST_F(BodySearchDataTest, NumbersAreReadInAnyNotationWithTextAfterThem) {
    // The empty lines before the first and the last but one number are passed over as white space,
    // so they don't count as entries. The first number, 10, ends up in entry1, the third argument
    // of record.
    KtISStream is("\n 1e1 ten\n  -2.5\t# minus\n\n3\n+4E-1 rest of line\n");
    KhBodySearchData d;
    d.read(is);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_TRUE(same(record(3, -2.5f, 10, 0.4f), d));
}

TEST_F(BodySearchDataTest, ALastLineWithoutLineFeedIsRead) {
    // The input ends while the rest of the last line is being skipped; that must not turn the
    // fourth entry, already read, into a failure.
    const char* texts[] = {"1\n2\n3\n4", "1\n2\n3\n4 and text"};
    for (const char* text : texts) {
        std::string path = dir.file("short.sch");
        writeWhole(path, text);
        KhBodySearchData d;
        d.readFile(path.c_str());
        EXPECT_EQ(std::vector<std::string>(), takeInOrder()) << text;
        EXPECT_TRUE(same(record(3, 2, 1, 4), d)) << text;
    }
}

TEST_F(BodySearchDataTest, AFailingEntryIsNamedAndLaterEntriesKeepTheirValues) {
    struct Case {
        const char* text;
        int failing; // 1 to 4
    };
    // In the last row the 3 ends with the input and still counts as read, so entry 4 is the one
    // that fails.
    const Case cases[] = {
        {"", 1},          {"word\n2\n3\n4\n", 1},  {"1\nx2\n3\n4\n", 2},
        {"1\n2\n3\n", 4}, {"1\n2\nthree\n4\n", 3}, {"1\n2\n3", 4},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("bad.sch");
        writeWhole(path, c.text);
        // Negative values can't come from these files, so each member shows whether it was read or
        // left alone.
        KhBodySearchData d = record(-3, -2, -1, -4);
        d.readFile(path.c_str());
        // The first two messages come from reading the stream, the last one from readFile, which
        // adds the path.
        std::vector<std::string> expected = {
            "Error reading file.", "Unable to read entry #" + std::to_string(c.failing) + ".",
            "Unable to read \"" + path + "\"."};
        EXPECT_EQ(expected, takeInOrder()) << c.text;
        const float kept[] = {-1, -2, -3, -4};
        for (int i = 0; i < 4; ++i) {
            const float got[] = {d.entry1, d.entry2, d.entry3, d.entry4};
            // With failing 3, the first two members must hold 1 and 2 from the file, and the other
            // two their earlier -3 and -4.
            EXPECT_EQ(i < c.failing - 1 ? float(i + 1) : kept[i], got[i]) << c.text << i;
        }
    }
}

// After each number at most 80 more characters of its line are skipped, the line feed after
// them included; numbers take exactly what a stream extraction takes.
TEST_F(BodySearchDataTest, TheRestOfALineIsSkippedUpToEightyCharacters) {
    struct Case {
        std::string text;
        int failing;   // 0: all four read
        float read[4]; // in file order, when all four were read
    };
    const std::string eighty(80, 'x');
    // In the first row the 80 characters and the line feed are all skipped. One x more leaves an x
    // in front of the next number, so entry 2 fails; a blank after the 1 counts towards the 80
    // just the same. A carriage return is skipped as part of the rest of its line. 1e400 is too
    // large and fails, while -1e-400 is too small and reads as a negative zero.
    const Case cases[] = {
        {"1" + eighty + "\n2\n3\n4\n", 0, {1, 2, 3, 4}},
        {"1" + eighty + "x\n2\n3\n4\n", 2, {}},
        {"1 " + eighty + "\n2\n3\n4\n", 2, {}},
        {"1\r\n2\r\n3\r\n4\r\n", 0, {1, 2, 3, 4}},
        {"1\n2\n3\n4" + eighty, 0, {1, 2, 3, 4}},
        {"1 2 3 4\n5\n6\n7\n", 0, {1, 5, 6, 7}},
        {"1e\n2\n3\n4\n", 1, {}},
        {"1\n2e+\n3\n4\n", 2, {}},
        {"1\n2\n1e400\n4\n", 3, {}},
        {"1\n2\n3\n-1e-400\n", 0, {1, 2, 3, -0.0f}},
        {"1\n.5\n5.\n-.5e1\n", 0, {1, 0.5f, 5, -5}},
        {"1\n2\n3\n+\n", 4, {}},
    };
    for (const Case& c : cases) {
        KtISStream is(c.text.c_str());
        KhBodySearchData d;
        d.read(is);
        std::vector<std::string> expected;
        if (c.failing != 0)
            expected = {"Error reading file.",
                        "Unable to read entry #" + std::to_string(c.failing) + "."};
        EXPECT_EQ(expected, takeInOrder()) << c.text;
        // The rows that fail give no values, so there is nothing to compare.
        if (c.failing != 0)
            continue;
        EXPECT_TRUE(same(record(c.read[2], c.read[1], c.read[0], c.read[3]), d)) << c.text;
        // same() takes -0 and 0 as equal; only this line checks the sign in the -1e-400 row.
        EXPECT_EQ(std::signbit(c.read[3]), std::signbit(d.entry4)) << c.text;
    }
}

TEST_F(BodySearchDataTest, ValuesAreWrittenWithSixDecimals) {
    KtOSStream os;
    // 0.0000004 has no digit left within six decimals and is written as zero. The two leading
    // blanks are fixed, not padding to a width.
    record(0.0000004f, -1.25f, 123456.5f, 2).write(os);
    EXPECT_STREQ("  123456.500000\n  -1.250000\n  0.000000\n  2.000000\n", os.text());
}

// Takes a given number of characters, then fails every write.
class ShortSink : public std::streambuf {
public:
    // No put area is ever set, so each character arrives through overflow and room counts single
    // characters.
    explicit ShortSink(size_t room) : _room(room) {}

protected:
    int_type overflow(int_type c) override {
        // Returning eof makes the ostream set its badbit, which is how the writer learns of the
        // failure.
        if (_room == 0)
            return traits_type::eof();
        --_room;
        return traits_type::not_eof(c);
    }

private:
    size_t _room;
};

// Each line is written and flushed before the next: a stream that fails names the entry
// after the one it failed on.
TEST_F(BodySearchDataTest, AFailingStreamNamesTheEntryAfterTheLineItFailedOn) {
    struct Case {
        size_t room;
        int named; // 0: no message
    };
    // Each line, such as "  1.000000\n", takes 11 characters. With room for 10 the first line feed
    // fails and entry 2 is named; with 11 the first line fits and the second fails, which names
    // entry 3. With 33 the fourth line fails, and there is no later entry to name.
    const Case cases[] = {{0, 2}, {10, 2}, {11, 3}, {12, 3}, {22, 4}, {33, 0}, {44, 0}};
    for (const Case& c : cases) {
        ShortSink sink(c.room);
        std::ostream os(&sink);
        record(3, 2, 1, 4).write(os);
        std::vector<std::string> expected;
        if (c.named != 0)
            expected = {"Error while writing.",
                        "Unable to write entry #" + std::to_string(c.named) + "."};
        EXPECT_EQ(expected, takeInOrder()) << c.room;
    }
}

TEST_F(BodySearchDataTest, AValueThatWouldNotReadBackIsRefusedBeforeWriting) {
    std::string path = dir.file("kept.sch");
    // This text is no valid parameters file, so finding it unchanged shows that nothing was
    // written over it.
    writeWhole(path, "previous");
    EXPECT_FALSE(record(1, NAN, 3, 4).writeFile(path.c_str()));
    EXPECT_TRUE(newestIsError());
    EXPECT_EQ("previous", readWhole(path));
}

TEST_F(BodySearchDataTest, AFailedSaveKeepsThePreviousFileAndReportsIt) {
    std::string path = dir.file("kept.sch.gz");
    ASSERT_TRUE(record(1, 2, 3, 4).writeFile(path.c_str()));
    std::string before = readWhole(path);
    {
        // The object lives only in this block, so the file is read back after it is gone.
        FailingGzip gzip;
        EXPECT_FALSE(record(5, 6, 7, 8).writeFile(path.c_str()));
    }
    EXPECT_EQ("Unable to save \"" + path + "\".", takeMessages()[0]);
    EXPECT_EQ(before, readWhole(path));
    KhBodySearchData back;
    back.readFile(path.c_str());
    EXPECT_TRUE(same(record(1, 2, 3, 4), back));
}

TEST_F(BodySearchDataTest, ReadFilesCollectsPerBodyAndReportsOnTheListGiven) {
    std::string good = dir.file("good.sch");
    ASSERT_TRUE(record(1, 2, 3, 4).writeFile(good.c_str()));
    std::string other = dir.file("other.sch");
    ASSERT_TRUE(record(5, 6, 7, 8).writeFile(other.c_str()));

    KtDArray<KhBodySearchParamsPaths::Entry> paths;
    paths.append({KtStr("Pelvis"), KtStr(good.c_str())});
    paths.append({KtStr("Arm"), KtStr(other.c_str())});
    KtDArray<KhBodySearchData::Entry> out;
    KtMessageList list;
    KhBodySearchData::readFiles(out, paths, &list);
    EXPECT_FALSE(list.hasMessages());
    ASSERT_EQ(2, out.count());
    EXPECT_EQ(KtStr("Pelvis"), out[0].name);
    EXPECT_TRUE(same(record(1, 2, 3, 4), out[0].data));
    EXPECT_EQ(KtStr("Arm"), out[1].name);
    EXPECT_TRUE(same(record(5, 6, 7, 8), out[1].data));

    // A failing file leaves the collection as it was; its messages are on the list given.
    paths.append({KtStr("Leg"), KtStr(dir.file("missing.sch").c_str())});
    // The missing file comes after two that read well, so this also checks that entries read
    // before the failure don't reach the collection.
    KtDArray<KhBodySearchData::Entry> kept;
    kept.append({KtStr("Old"), record(9, 9, 9, 9)});
    KhBodySearchData::readFiles(kept, paths, &list);
    EXPECT_TRUE(newestIsError(list));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    ASSERT_EQ(1, kept.count());
    EXPECT_EQ(KtStr("Old"), kept[0].name);

    // The collection is replaced, not added to: out held two entries, and an empty list of paths
    // leaves none.
    KhBodySearchData::readFiles(out, KtDArray<KhBodySearchParamsPaths::Entry>(), &list);
    EXPECT_EQ(0, out.count());
}

} // namespace
