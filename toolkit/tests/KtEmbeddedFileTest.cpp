/*
 * Exercises the line decoder, the table decoder, the extractor and the whole-file read and write
 * calls of the embedded-file code. StoredTable encodes known bytes into the null-terminated line
 * array that the decoder and extractor take, so expected content can be computed instead of kept
 * by hand. The extraction tests run inside a scratch folder, because the names in the tables are
 * relative and files are created under the working directory. They also share the process-wide
 * KtDefaultMessageList, which is emptied before and after each of them. Buffers filled by the
 * decoding and reading calls are freed here with delete[].
 */
#include "toolkit/KtEmbeddedFile.h"

#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// A stored line table in the form the program keeps: "begin", lines of up to 45 bytes, "end".
struct StoredTable {
    std::vector<std::string> text;
    // Pointers into the strings of text, so they are good only while this object lives and text is
    // unchanged. A copied StoredTable would still point into the strings of its source.
    std::vector<const char*> lines;

    StoredTable(const std::string& name, const std::string& bytes) {
        text.push_back("begin 644 " + name);
        // Six-bit values become printable characters by adding 32, so a length of 45 is written as
        // "M". Zero would become a space and is written as a backquote instead.
        auto enc = [](int v) { return static_cast<char>(v == 0 ? '`' : v + 32); };
        for (size_t at = 0; at < bytes.size(); at += 45) {
            const std::string chunk = bytes.substr(at, 45);
            std::string line(1, enc(static_cast<int>(chunk.size())));
            for (size_t i = 0; i < chunk.size(); i += 3) {
                unsigned char b[3] = {0, 0, 0};
                // The last group of a line may hold fewer than three bytes. The rest stay zero and
                // four characters are still written; the length character tells the decoder how
                // many bytes count.
                for (size_t k = 0; k < 3 && i + k < chunk.size(); ++k)
                    b[k] = static_cast<unsigned char>(chunk[i + k]);
                line += enc(b[0] >> 2);
                line += enc(((b[0] & 3) << 4) | (b[1] >> 4));
                line += enc(((b[1] & 15) << 2) | (b[2] >> 6));
                line += enc(b[2] & 63);
            }
            text.push_back(line);
        }
        text.push_back("`");
        text.push_back("end");
        // Pointers are taken only once text has stopped growing, since a push_back that
        // reallocates would leave earlier ones dangling.
        for (const std::string& t : text)
            lines.push_back(t.c_str());
        lines.push_back(nullptr);
    }
    KtEmbeddedLines table() const { return lines.data(); }
};

// Gives 3, 10, 17 and so on. As 7 is odd, any 256 bytes in a row hold every byte value; the first
// zero comes at index 219, so sizes of 300 and more catch code that stops at a zero byte.
std::string allBytes(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>((i * 7 + 3) & 0xff);
    return s;
}

TEST(KtUudecodeTest, DecodesLines) {
    // In "#0V%T" the "#" means 3 bytes, and the other four characters stand for 16, 54, 5 and 52,
    // which pack into "Cat". The 45-byte case gives its length explicitly because it begins with a
    // zero byte.
    struct Case {
        const char* line;
        std::string bytes;
    } cases[] = {
        {"#0V%T", "Cat"},
        {".2&5L;&\\L('=O<FQD(0H`", "Hello, world!\n"},
        {"M``$\"`P0%!@<(\"0H+#`T.#Q`1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL",
         std::string("\0\1\2\3\4\5\6\7\10\11\12\13\14\15\16\17\20\21\22\23\24\25\26\27\30\31"
                     "\32\33\34\35\36\37 !\"#$%&'()*+,",
                     45)},
        {"`", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        unsigned char out[64];
        const int n = KtUudecodeLine(c.line, out);
        // Has to stop the test on a mismatch, as n is the length used to build the string below.
        ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << c.line;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes) << c.line;
    }
}

TEST(KtUudecodeTest, ShortLineReadsNothingBeyondItsEnd) {
    unsigned char out[64];
    // The result is the count that the length character claims, even when the characters are
    // missing; those decode as zeros.
    EXPECT_EQ(KtUudecodeLine("M", out), 45);
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(KtUudecodeLine("#0V%", out), 3);
    // Two bytes need only the first three characters after the length, so "C" and "a" are whole.
    // The third byte lacks its low six bits and is not compared.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "Ca");
}

TEST(KtDecodeEmbeddedTest, DecodesWholeTablesAndNamesTheFile) {
    // Sizes around the 45-byte line: no data line at all, one short, one full, a second line of a
    // single byte, two full ones, and 22 full lines followed by 10 bytes.
    for (size_t size : {0, 1, 44, 45, 46, 90, 1000}) {
        const std::string bytes = allBytes(size);
        StoredTable stored("data/blob.bin", bytes);
        KtStr name;
        KtByteBuffer block;
        const KtStr returned = KtDecodeEmbedded(name, block, stored.table());
        EXPECT_EQ(name, "data/blob.bin");
        EXPECT_EQ(returned, "data/blob.bin");
        EXPECT_EQ(std::string(block.start, block.end), bytes) << size;
        delete[] block.start;
    }
}

class KtExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratchDir.path().empty());
        scratch = scratchDir.path();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldCwd = cwd;
        ASSERT_EQ(chdir(scratch.c_str()), 0);
        KtDefaultMessageList.clear();
    }
    void TearDown() override {
        KtDefaultMessageList.clear();
        // The working directory must be left before the scratch folder is removed.
        ASSERT_EQ(chdir(oldCwd.c_str()), 0);
        ASSERT_TRUE(scratchDir.remove());
    }
    testsupport::ScratchDir scratchDir;
    std::string scratch;
    std::string oldCwd;
};

TEST_F(KtExtractTest, WritesTheFileAndCreatesItsFolders) {
    const std::string bytes = allBytes(300);
    StoredTable stored("share/fonts/a.bin", bytes);
    EXPECT_TRUE(KtExtractEmbeddedFile(stored.table(), true));
    EXPECT_EQ(readFile("share/fonts/a.bin"), bytes);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(KtExtractTest, ExistingFileIsLeftAlone) {
    writeFile("a.txt", "mine");
    StoredTable stored("a.txt", "stored");
    EXPECT_FALSE(KtExtractEmbeddedFile(stored.table(), true));
    EXPECT_EQ(readFile("a.txt"), "mine");
    // The decompressed target counts too.
    StoredTable gz("a.txt.gz", "whatever");
    // Stripping ".gz" gives a.txt, which already exists, so the call refuses and must not leave
    // the compressed file behind either.
    EXPECT_FALSE(KtExtractEmbeddedFile(gz.table(), true));
    EXPECT_NE(access("a.txt.gz", F_OK), 0);
}

TEST_F(KtExtractTest, FolderProblemsAreReported) {
    writeFile("block", "x");
    StoredTable inTheWay("block/a.txt", "x");
    EXPECT_FALSE(KtExtractEmbeddedFile(inTheWay.table(), true));
    EXPECT_EQ(testsupport::messageTexts().front(), "File block is in the way.");

    // Root may write regardless of the permission bits, so this part would not fail as expected
    // there.
    if (getuid() != 0) {
        ASSERT_EQ(mkdir("locked", 0500), 0);
        StoredTable locked("locked/a.txt", "x");
        EXPECT_FALSE(KtExtractEmbeddedFile(locked.table(), true));
        // The earlier message is still on the list, so front() has to be the newest one.
        EXPECT_EQ(testsupport::messageTexts().front(),
                  "Insufficient privileges to write to locked.");
    }
}

TEST_F(KtExtractTest, GzippedFileIsDecompressedWhenAsked) {
    writeFile("plain", "compressed text\n");
    // Needs the gzip program. The archive is read into memory and deleted, so what is extracted
    // later can come only from the table.
    ASSERT_EQ(system("gzip -c plain > packed.gz && rm plain"), 0);
    const std::string packed = readFile("packed.gz");
    ASSERT_EQ(unlink("packed.gz"), 0);

    StoredTable stored("sub/notes.txt.gz", packed);
    EXPECT_TRUE(KtExtractEmbeddedFile(stored.table(), true));
    EXPECT_EQ(readFile("sub/notes.txt"), "compressed text\n");
    EXPECT_NE(access("sub/notes.txt.gz", F_OK), 0);
    struct stat st;
    ASSERT_EQ(stat("sub/notes.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0444, 0444u);

    // With false as the second argument the archive is stored byte for byte under its full name.
    StoredTable kept("kept.txt.gz", packed);
    EXPECT_TRUE(KtExtractEmbeddedFile(kept.table(), false));
    EXPECT_EQ(readFile("kept.txt.gz"), packed);
    EXPECT_NE(access("kept.txt", F_OK), 0);
}

// gunzip failing on damaged data is a failure, not a success with a missing file.
TEST_F(KtExtractTest, DamagedGzipDataIsReported) {
    StoredTable stored("bad.txt.gz", "this is not gzip data");
    EXPECT_FALSE(KtExtractEmbeddedFile(stored.table(), true));
    EXPECT_EQ(testsupport::messageTexts().front(), "Unable to decompress bad.txt.gz.");
}

TEST_F(KtExtractTest, WholeFileBytesRoundTrip) {
    const std::string bytes = allBytes(5000);
    KtByteBuffer out;
    // This buffer borrows the string's memory and must not be deleted, unlike the one filled by
    // KtReadFileBytes.
    out.start = const_cast<char*>(bytes.data());
    out.end = out.start + bytes.size();
    ASSERT_TRUE(KtWriteFileBytes(out, "blob"));
    KtByteBuffer in;
    ASSERT_TRUE(KtReadFileBytes(in, "blob"));
    EXPECT_EQ(std::string(in.start, in.end), bytes);
    delete[] in.start;

    writeFile("empty", "");
    KtByteBuffer none;
    ASSERT_TRUE(KtReadFileBytes(none, "empty"));
    EXPECT_EQ(none.end, none.start);
    delete[] none.start;
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(KtExtractTest, WholeFileFailuresAreReported) {
    KtByteBuffer in;
    EXPECT_FALSE(KtReadFileBytes(in, "missing"));
    // A failed read leaves start null, so there is nothing to free.
    EXPECT_EQ(in.start, nullptr);
    EXPECT_TRUE(KtDefaultMessageList.hasMessages());
    KtDefaultMessageList.clear();
    ASSERT_EQ(mkdir("dir", 0700), 0);
    EXPECT_FALSE(KtReadFileBytes(in, "dir"));
    EXPECT_EQ(in.start, nullptr);
    KtDefaultMessageList.clear();
    KtByteBuffer out;
    EXPECT_FALSE(KtWriteFileBytes(out, "nofolder/x"));
    EXPECT_TRUE(KtDefaultMessageList.hasMessages());
}

} // namespace
