// Tests of the string streams, KtWriteDouble and KtByteBuffer.
#include "toolkit/KtStringStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
// Lets a failed allocation return null instead of ending in the sanitizer's own report, so the
// stream's out-of-memory path can be reached with a modest request.
extern "C" const char* __asan_default_options() {
    // The sanitizer runtime looks this function up by its C name. A single request above 64 MB
    // then returns null, which a steadily growing buffer soon reaches.
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}
#endif

namespace {

TEST(KtStringStreamTest, OutputTextAcrossGrowth) {
    // Writing one character at a time makes the buffer fill up at its own boundaries, and the
    // lengths step across 1024 one by one. The cycling alphabet makes a lost or repeated piece
    // show up as a shift in the text.
    struct Case {
        size_t length;
    } cases[] = {{0}, {1}, {1023}, {1024}, {1025}, {5000}, {300000}};
    for (const Case& c : cases) {
        std::string expected;
        for (size_t i = 0; i < c.length; ++i)
            expected += char('a' + i % 26);
        KtOSStream os;
        for (char ch : expected)
            os << ch;
        EXPECT_EQ(std::string(os.text()), expected) << c.length;
    }
}

TEST(KtStringStreamTest, LargeTextsAreWrittenWithoutCopyingOnEveryBlock) {
    // 32 MB in small pieces: growing by a fixed step would copy the whole text thousands of
    // times over.
    std::string piece(4000, 'p');
    piece += "\n";
    const int pieces = 8000;
    KtOSStream os;
    for (int i = 0; i < pieces; ++i)
        os << piece;
    const char* text = os.text();
    // The length must be 4001 * 8000 = 32008000, which also shows that no null byte got in between
    // the pieces. Only the last piece is then compared in full.
    ASSERT_EQ(std::strlen(text), piece.size() * pieces);
    EXPECT_EQ(std::string(text + piece.size() * (pieces - 1)), piece);
}

// text() must end the string for the caller without fixing that end: the next write has to
// continue where the last one stopped. A terminator left in the middle would cut the later
// comparisons short.
TEST(KtStringStreamTest, TextCanBeTakenAgainAfterMoreWrites) {
    KtOSStream os;
    os << "x = " << 12;
    EXPECT_STREQ(os.text(), "x = 12");
    os << ", y = " << 2.5;
    EXPECT_STREQ(os.text(), "x = 12, y = 2.5");
    std::string big(3000, 'z');
    os << big;
    EXPECT_EQ(std::string(os.text()), "x = 12, y = 2.5" + big);
    os << "!";
    EXPECT_EQ(std::string(os.text()), "x = 12, y = 2.5" + big + "!");
}

TEST(KtStringStreamTest, SetTextReplacesTheContents) {
    KtOSStream os;
    os << "old text";
    // setText also moves the write position to the end of the new text, so "er" is appended to
    // "new".
    os.rdbuf()->setText("new");
    os << "er";
    EXPECT_STREQ(os.text(), "newer");
    std::string longText(2500, 'L');
    os.rdbuf()->setText(longText.c_str());
    EXPECT_EQ(std::string(os.text()), longText);
    os << "+";
    EXPECT_EQ(std::string(os.text()), longText + "+");
}

TEST(KtStringStreamTest, InputReadsBorrowedText) {
    KtISStream empty("");
    char c;
    EXPECT_FALSE(empty.get(c));
    EXPECT_TRUE(empty.eof());

    KtISStream in("12 abc");
    int i = 0;
    std::string word;
    in >> i >> word;
    EXPECT_EQ(i, 12);
    EXPECT_EQ(word, "abc");
    EXPECT_FALSE(in >> word);

    KtISStream bad("x");
    EXPECT_FALSE(bad >> i);
}

// Neither stream supports positions, so both queries give -1 although nothing before them has
// failed.
TEST(KtStringStreamTest, PositionQueriesFail) {
    KtOSStream os;
    os << "abc";
    EXPECT_EQ(os.tellp(), std::streampos(-1));
    KtISStream in("abc");
    EXPECT_EQ(in.tellg(), std::streampos(-1));
}

TEST(KtStringStreamTest, WriteDoubleUsesSixteenDigits) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},   {2.0, "2"}, {1e20, "1e+20"}, {1.0 / 3.0, "0.3333333333333333"},
        {-0.5, "-0.5"},
    };
    for (const Case& c : cases) {
        KtOSStream os;
        // The stream's own precision must not affect KtWriteDouble; with two digits a third would
        // come out as 0.33. Sixteen digits still keep 0.1 short, while seventeen would print
        // 0.10000000000000001.
        os.precision(2);
        KtWriteDouble(os, c.value);
        EXPECT_STREQ(os.text(), c.text);
    }
}

TEST(KtStringStreamTest, ByteBufferGrowsToExactFit) {
    KtByteBuffer buf;
    char* pos = buf.start;
    const char* pieces[] = {"abc", "", "defgh"};
    for (const char* piece : pieces) {
        size_t n = std::strlen(piece);
        // grow() may move the storage, so it also updates pos; the code below goes on using pos
        // against the new end. For "defgh" no room is left after "abc", and the buffer grows by
        // exactly five.
        if (size_t(buf.end - pos) < n)
            buf.grow(pos, unsigned(n));
        EXPECT_EQ(size_t(buf.end - pos), n);
        std::memcpy(pos, piece, n);
        pos += n;
    }
    EXPECT_EQ(std::string(buf.start, pos), "abcdefgh");
    // The storage is released by the user of the buffer, as an array.
    delete[] buf.start;
}

// Makes further allocations fail: the sanitizer build caps allocation sizes (see above); a plain
// build limits the address space of the (forked) death-test child.
void limitMemory() {
#if !defined(__SANITIZE_ADDRESS__)
    rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    // Only the soft limit is lowered, to 512 MB; the hard limit is written back as it was read.
    limit.rlim_cur = 512L << 20;
    setrlimit(RLIMIT_AS, &limit);
#endif
}

TEST(KtStringStreamDeathTest, ExhaustedMemoryAbortsWithTheFixedText) {
    // The loop has no exit of its own, so the child can end only through the failing buffer.
    // Running in a child also keeps the memory limit away from the other tests.
    EXPECT_DEATH(
        {
            limitMemory();
            KtOSStream os;
            std::string chunk(1 << 20, 'm');
            for (;;)
                os << chunk;
        },
        "\nUnable to increase stream buffer size, aborting.\n");
}

} // namespace
