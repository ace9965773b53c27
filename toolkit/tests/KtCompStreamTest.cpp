// Compressed and plain file streams against the real filter programs, and the safe save.
#include "toolkit/KtCompStream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <grp.h>
#include <pwd.h>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

using namespace testsupport;

namespace {

// Binary-safe data larger than the streams' buffers, with every byte value.
std::string sampleData() {
    // The factor 7 is odd, so the low byte runs through all 256 values, while i / 13 keeps
    // shifting the pattern. For example, i = 37 gives 259 + 2 = 261, which the mask turns into 5.
    // The closing text has no line feed, so a stream that added one would fail the comparison.
    std::string data;
    for (int i = 0; i < 200000; ++i)
        data += char((i * 7 + i / 13) & 0xff);
    data += "\nlast line without a line feed";
    return data;
}

// Returns false when the open fails and otherwise what close() returns. The write itself is not
// checked here, because a filter's failure may show only once its input has ended.
bool writeThrough(const std::string& path, const std::string& data, KtMessageList* list) {
    KtCompOFStream os;
    os.open(path.c_str(), list);
    if (os.fail())
        return false;
    os.write(data.data(), std::streamsize(data.size()));
    return os.close();
}

// Returns whatever could be read, so a caller that cares about damaged data has to look at the
// list as well. The marker text keeps a failed open apart from an empty file. The stream is
// destroyed on return, which lets callers look for leftover processes straight afterwards.
std::string readThrough(const std::string& path, KtMessageList* list, bool* compressed = nullptr) {
    KtCompIFStream is;
    is.open(path.c_str(), list);
    if (compressed)
        *compressed = is.isCompressed();
    if (is.fail())
        return "<open failed>";
    // Inserting an empty buffer sets the failbit of ss, but str() still gives the empty string, so
    // empty files need no special case.
    std::stringstream ss;
    ss << is.rdbuf();
    return ss.str();
}

// A directory is listed in no particular order, so names are sorted before they are compared with
// a list of several.
std::vector<std::string> sortedNames(const std::string& dir) {
    std::vector<std::string> names = listNames(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// With WNOHANG, waitpid returns 0 while a child still runs and the child's id when it has ended
// but was not yet waited for. Only -1 with ECHILD means that no child exists, so both a running
// and an unreaped filter make this false.
bool noChildrenLeft() {
    int status;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// gtest builds a new fixture object for each test, so messages do not carry over between tests.
// Within one test the list keeps collecting until clear() is called, which is why tests that loop
// over bad input clear it first.
class CompStreamTest : public ::testing::Test {
protected:
    ScratchDir dir;
    KtMessageList list;
};

struct Format {
    const char* suffix;
    std::vector<std::string> check; // a command that accepts the file, the path appended
};

// gtest finds this function by argument-dependent lookup when it prints a parameter, so it has to
// stay in the namespace of Format.
void PrintTo(const Format& f, std::ostream* os) {
    *os << f.suffix;
}

class CompressedRoundTrip : public CompStreamTest, public ::testing::WithParamInterface<Format> {};

TEST_P(CompressedRoundTrip, WritesARealCompressedFileThatReadsBackByteForByte) {
    const Format& format = GetParam();
    std::string path = dir.file(std::string("data") + format.suffix);
    std::string data = sampleData();
    ASSERT_TRUE(writeThrough(path, data, &list)) << messages(list);
    EXPECT_FALSE(list.hasMessages()) << messages(list);

    // The filter program itself accepts the file.
    std::vector<std::string> check = format.check;
    // The finished command is, for example, "gzip -t <path>", which checks the file, or "compress
    // -d -c <path>", which unpacks to standard output and leaves the file in place.
    check.push_back(path);
    EXPECT_EQ(0, runTool(check));
    // The round trip alone would also succeed if both streams passed the bytes through unchanged;
    // this shows that the stored bytes differ from the data.
    EXPECT_NE(data, readFile(path));

    // Starts as the opposite of the expected value, so the check below cannot pass unless the
    // stream really reported a compressed file.
    bool compressed = false;
    EXPECT_EQ(data, readThrough(path, &list, &compressed));
    EXPECT_TRUE(compressed);
    EXPECT_FALSE(list.hasMessages()) << messages(list);
    // Nothing but the file itself is left in the directory, and no filter process behind.
    EXPECT_EQ(std::vector<std::string>{std::string("data") + format.suffix}, listNames(dir.path()));
    EXPECT_TRUE(noChildrenLeft());
}

TEST_P(CompressedRoundTrip, EmptyContentRoundTrips) {
    std::string path = dir.file(std::string("empty") + GetParam().suffix);
    ASSERT_TRUE(writeThrough(path, "", &list)) << messages(list);
    EXPECT_EQ("", readThrough(path, &list));
    EXPECT_FALSE(list.hasMessages()) << messages(list);
}

INSTANTIATE_TEST_SUITE_P(Formats, CompressedRoundTrip,
                         ::testing::Values(Format{".gz", {"gzip", "-t"}},
                                           Format{".Z", {"compress", "-d", "-c"}}),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             // Test names in gtest may not contain a dot, so the leading one is
                             // skipped: ".gz" becomes "gz".
                             return std::string(info.param.suffix + 1);
                         });

TEST_F(CompStreamTest, JpegRoundTripThroughCjpegAndDjpeg) {
    // A uniform 16x8 colour image survives the lossy compression almost exactly.
    std::string pnm = "P6\n16 8\n255\n";
    // 128 pixels of three bytes follow a header of 12 bytes, so the whole image is 396 bytes long.
    for (int i = 0; i < 16 * 8; ++i)
        pnm += std::string("\x50\xa0\x30", 3);
    std::string path = dir.file("image.jpeg");
    ASSERT_TRUE(writeThrough(path, pnm, &list)) << messages(list);
    std::string jpeg = readFile(path);
    ASSERT_GE(jpeg.size(), 2u);
    // A JPEG file starts with the bytes FF D8. Both sides are plain char here, so the comparison
    // holds whether char is signed or not.
    EXPECT_EQ('\xff', jpeg[0]);
    EXPECT_EQ('\xd8', jpeg[1]);

    std::string back = readThrough(path, &list);
    EXPECT_FALSE(list.hasMessages()) << messages(list);
    ASSERT_EQ(pnm.size(), back.size());
    EXPECT_EQ("P6\n16 8\n255\n", back.substr(0, 12));
    // The header must match exactly, but pixels may differ by up to 4. The casts matter where char
    // is signed: 0x7f and 0x80 differ by 1 as unsigned values but by 255 as signed ones.
    for (size_t i = 12; i < back.size(); ++i)
        EXPECT_NEAR((unsigned char)pnm[i], (unsigned char)back[i], 4) << "byte " << i;
}

TEST_F(CompStreamTest, ReadingANameFindsItsCompressedVariant) {
    struct Case {
        std::vector<std::string> present; // files made with the content of their own name
        std::string expected;             // what reading "m" gives
        bool compressed;
    };
    // The cases fix the order of the search: the exact name wins over a compressed one, and .gz
    // comes before .Z when both are there.
    const Case cases[] = {
        {{"m.gz"}, "m.gz", true},
        {{"m.Z"}, "m.Z", true},
        {{"m.gz", "m.Z"}, "m.gz", true},
        {{"m", "m.gz"}, "m", false},
    };
    for (const Case& c : cases) {
        ScratchDir d;
        // Each file holds its own name, so the text read back tells which of the files was opened.
        for (const std::string& name : c.present) {
            std::string path = d.file(name);
            if (name == "m")
                writeFile(path, name);
            else
                ASSERT_TRUE(writeThrough(path, name, &list)) << messages(list);
        }
        bool compressed = false;
        EXPECT_EQ(c.expected, readThrough(d.file("m"), &list, &compressed)) << c.expected;
        EXPECT_EQ(c.compressed, compressed) << c.expected;
        EXPECT_FALSE(list.hasMessages()) << messages(list);
    }
}

TEST_F(CompStreamTest, MissingCompressedNameHasNoFallbackToThePlainName) {
    writeFile(dir.file("m"), "plain");
    KtCompIFStream is;
    is.open(dir.file("m.gz").c_str(), &list);
    EXPECT_TRUE(is.fail());
    // The messages are read from first() onwards: the general one naming the file comes first and
    // the reason follows it.
    ASSERT_TRUE(list.first());
    EXPECT_EQ("Unable to open \"" + dir.file("m.gz") + "\".", list.first()->text().chars());
    ASSERT_TRUE(list.first()->next());
    EXPECT_STREQ("File does not exist.", list.first()->next()->text().chars());
}

TEST_F(CompStreamTest, NamesWithBlanksShellCharactersOrALeadingDashArePassedSafely) {
    // A shell would run the touch commands in the first name and create pwned or pwned2. The other
    // two names look like options and would change what a filter does if they were taken as such.
    const char* names[] = {"a b;$(touch pwned)`touch pwned2`'\".gz", "-c.gz", "--help.Z"};
    ScratchDir work;
    // The working directory belongs to the whole process. The checks inside the loop are EXPECTs,
    // so a failure there still reaches the chdir at the end; an ASSERT would return early and
    // leave later tests in the scratch directory.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(work.path().c_str()));
    for (const char* name : names) {
        // Relative names, so that a leading '-' reaches the filter as it stands.
        EXPECT_TRUE(writeThrough(name, name, &list)) << name << ": " << messages(list);
        EXPECT_EQ(name, readThrough(name, &list)) << name;
        EXPECT_FALSE(list.hasMessages()) << messages(list);
    }
    EXPECT_FALSE(exists("pwned"));
    EXPECT_FALSE(exists("pwned2"));
    // Three names must give exactly three files: no leftovers of the saves and nothing made by a
    // command hidden in a name.
    EXPECT_EQ(3u, listNames(work.path()).size());
    ASSERT_EQ(0, chdir(cwd));
}

TEST_F(CompStreamTest, MissingFilterProgramIsReportedForReadingAndWriting) {
    std::string gz = dir.file("x.gz");
    // This save needs the real gzip, so it has to come before PATH is pointed at the empty
    // directory.
    ASSERT_TRUE(writeThrough(gz, "old", &list));
    ScratchDir emptyBin;
    EnvGuard path("PATH", emptyBin.path().c_str());

    KtCompIFStream is;
    is.open(gz.c_str(), &list);
    EXPECT_TRUE(is.fail());
    ASSERT_TRUE(lastIsError(list));
    EXPECT_EQ("Cannot find command 'gunzip' to uncompress\n'" + gz +
                  "'.\nThis command needs to be in your path.",
              list.first()->text().chars());

    list.clear();
    KtCompOFStream os;
    os.open(gz.c_str(), &list);
    EXPECT_TRUE(os.fail());
    ASSERT_TRUE(lastIsError(list));
    EXPECT_EQ("Cannot find command 'gzip' to compress\n'" + gz +
                  "'.\nThis command needs to be in your path.",
              list.first()->text().chars());
    // gunzip must be found again for the last read. Getting "old" back shows that the save that
    // could not start its filter did not touch the existing file.
    EnvGuard restore("PATH", "/usr/bin:/bin");
    EXPECT_EQ("old", readThrough(gz, &list));
}

TEST_F(CompStreamTest, CorruptCompressedFilesGiveAnErrorAtTheEndOfTheData) {
    std::string good = dir.file("good.gz");
    ASSERT_TRUE(writeThrough(good, sampleData(), &list));
    std::string compressed = readFile(good);
    struct Case {
        const char* name;
        std::string content;
    };
    // A gzip file ends with a checksum and the data length, four bytes each. Overwriting just
    // those eight bytes leaves the compressed data intact, so in badcrc.gz the damage can be
    // noticed only after all the data has been unpacked.
    const Case cases[] = {
        {"garbage.gz", "this is not gzip data\n"},
        {"truncated.gz", compressed.substr(0, compressed.size() / 2)},
        {"badcrc.gz", compressed.substr(0, compressed.size() - 8) + std::string(8, '\x01')},
        {"garbage.Z", "this is not compressed either\n"},
        {"garbage.jpeg", "no image here"},
    };
    for (const Case& c : cases) {
        list.clear();
        writeFile(dir.file(c.name), c.content);
        auto start = std::chrono::steady_clock::now();
        // The returned text is ignored, because a filter may deliver part of the data before it
        // notices the damage. What counts is that the list holds an error by the time the stream
        // is gone.
        readThrough(dir.file(c.name), &list);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        ASSERT_TRUE(lastIsError(list)) << c.name;
        EXPECT_NE(std::string::npos, std::string(list.first()->text().chars())
                                         .find("Unable to decompress \"" + dir.file(c.name) + "\""))
            << messages(list);
        EXPECT_TRUE(noChildrenLeft());
    }
}

TEST_F(CompStreamTest, ClosingBeforeTheEndStopsTheFilterWithoutAReport) {
    std::string path = dir.file("big.gz");
    // 4 MiB of output is far more than a pipe holds, so the filter still has data to write when
    // the reader stops after ten bytes.
    std::string data(4 << 20, 'x');
    ASSERT_TRUE(writeThrough(path, data, &list));
    {
        // The inner scope destroys the stream before the list and the child processes are looked
        // at. Ending the filter early must not count as a failed read.
        KtCompIFStream is;
        is.open(path.c_str(), &list);
        char buffer[10];
        is.read(buffer, sizeof buffer);
        EXPECT_EQ(std::string(10, 'x'), std::string(buffer, 10));
    }
    EXPECT_FALSE(list.hasMessages()) << messages(list);
    EXPECT_TRUE(noChildrenLeft());
}

TEST_F(CompStreamTest, StreamsOpenAtTheSameTimeDoNotHoldEachOthersPipes) {
    // A second filter that inherited the first one's pipe would keep the first from ever
    // seeing the end of its input, and closing the first would hang.
    KtCompOFStream first, second;
    first.open(dir.file("one.gz").c_str(), &list);
    second.open(dir.file("two.gz").c_str(), &list);
    first << "first";
    second << "second";
    // The order of closing matters: the first stream is closed while the second filter still runs.
    // The other way round, the second filter would already have ended and given up any inherited
    // pipe, and the test would show nothing.
    EXPECT_TRUE(first.close()) << messages(list);
    EXPECT_EQ("first", readThrough(dir.file("one.gz"), &list));
    EXPECT_TRUE(second.close()) << messages(list);
    EXPECT_EQ("second", readThrough(dir.file("two.gz"), &list));
}

TEST_F(CompStreamTest, PlainReadOpensTheFileDirectly) {
    writeFile(dir.file("plain.txt"), "abc");
    // Starts as true so that the check below proves the stream reported false.
    bool compressed = true;
    EXPECT_EQ("abc", readThrough(dir.file("plain.txt"), &list, &compressed));
    EXPECT_FALSE(compressed);
}

// ---- Saving ----

TEST_F(CompStreamTest, TheTargetIsReplacedOnlyWhenTheStreamIsClosed) {
    const char* names[] = {"f.txt", "f.gz"};
    for (const char* name : names) {
        ScratchDir d;
        std::string path = d.file(name);
        ASSERT_TRUE(writeThrough(path, "old", &list));
        // The raw bytes are kept, not the unpacked text, so that for f.gz the compressed file
        // itself is compared.
        std::string before = readFile(path);
        KtCompOFStream os;
        os.open(path.c_str(), &list);
        os << "new content";
        // Flushing pushes the data out of the stream's buffer, yet the target must still hold the
        // old bytes: the new content gathers in a second file until close().
        os.flush();
        EXPECT_EQ(before, readFile(path)) << name;
        EXPECT_EQ(2u, listNames(d.path()).size()) << name; // the target and the new file
        EXPECT_TRUE(os.close()) << messages(list);
        EXPECT_EQ("new content", readThrough(path, &list)) << name;
        EXPECT_EQ(std::vector<std::string>{name}, listNames(d.path()));
    }
}

TEST_F(CompStreamTest, DestroyingAnOpenStreamSavesTheFile) {
    {
        // The scope ends before the file is read, so the destructor does the saving. It can return
        // nothing, which leaves the list given to open() as the place where a failure would show.
        KtCompOFStream os;
        os.open(dir.file("d.gz").c_str(), &list);
        os << "saved";
    }
    EXPECT_EQ("saved", readThrough(dir.file("d.gz"), &list));
    EXPECT_FALSE(list.hasMessages()) << messages(list);
}

TEST_F(CompStreamTest, ClosingThroughTheStdInterfaceStillSavesTheFile) {
    // Writers that take a std::ofstream& may close it themselves.
    const char* names[] = {"s.txt", "s.gz"};
    for (const char* name : names) {
        std::string path = dir.file(name);
        {
            KtCompOFStream os;
            os.open(path.c_str(), &list);
            // close() and is_open() are not virtual in std::ofstream, so calls through this
            // reference run the standard versions and not those of KtCompOFStream. The file must
            // still be complete under its own name once the scope has ended.
            std::ofstream& plain = os;
            plain << "through the base";
            EXPECT_TRUE(plain.is_open()) << name;
            plain.close();
            EXPECT_FALSE(plain.fail()) << name;
        }
        EXPECT_EQ("through the base", readThrough(path, &list)) << name;
        EXPECT_FALSE(list.hasMessages()) << messages(list);
    }
}

TEST_F(CompStreamTest, AFailingFilterLeavesThePreviousFileAndReportsTheError) {
    std::string path = dir.file("kept.gz");
    ASSERT_TRUE(writeThrough(path, "previous", &list));
    std::string before = readFile(path);

    // A gzip that reads its input, complains and fails.
    ScratchDir bin;
    // PATH is set to the scratch directory alone, so the stream starts this script under the name
    // gzip.
    writeScript(bin.file("gzip"), "cat >/dev/null\necho 'gzip: disk trouble' >&2\nexit 1\n");
    EnvGuard pathVar("PATH", bin.path().c_str());
    KtCompOFStream os;
    os.open(path.c_str(), &list);
    ASSERT_FALSE(os.fail()) << messages(list);
    os << "replacement";
    // Opening succeeds because the program exists and starts. Its exit status is known only after
    // its input has ended, so close() is the call that has to report the failure.
    EXPECT_FALSE(os.close());
    EXPECT_TRUE(os.fail());

    EXPECT_EQ(before, readFile(path));
    // The unfinished new file must be gone too; the old one is alone in the directory.
    EXPECT_EQ(std::vector<std::string>{"kept.gz"}, listNames(dir.path()));
    ASSERT_TRUE(lastIsError(list));
    std::string all = messages(list);
    // The report must name three things: the file that was not saved, the filter's exit status,
    // and what the filter wrote to its standard error.
    EXPECT_NE(std::string::npos, all.find("Unable to save \"" + path + "\""));
    EXPECT_NE(std::string::npos, all.find("gzip ended with exit status 1")) << all;
    EXPECT_NE(std::string::npos, all.find("gzip: disk trouble")) << all;
}

TEST_F(CompStreamTest, AFilterThatDiesEarlyDoesNotKillTheWriter) {
    // Without protection the writer would die of SIGPIPE when the filter stops reading.
    ScratchDir bin;
    writeScript(bin.file("gzip"), "exit 3\n");
    EnvGuard pathVar("PATH", bin.path().c_str());
    KtCompOFStream os;
    os.open(dir.file("x.gz").c_str(), &list);
    // Up to eight chunks of 1 MiB exceed what the pipe can take in, so the writes are bound to
    // meet the closed end. The loop stops at the first failed write.
    std::string chunk(1 << 20, 'y');
    for (int i = 0; i < 8 && os.good(); ++i)
        os.write(chunk.data(), std::streamsize(chunk.size()));
    EXPECT_FALSE(os.close());
    EXPECT_FALSE(exists(dir.file("x.gz")));
    EXPECT_TRUE(listNames(dir.path()).empty());
    EXPECT_NE(std::string::npos, messages(list).find("gzip ended with exit status 3"));
}

// Run in a child process: a file size limit makes the writes fail, as a full disk would.
void saveUnderAFileSizeLimit(const std::string& dirPath, const std::string& path) {
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit fails with EFBIG instead, and the stream can report it.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    // The limit of 4096 bytes is well below the 100000 bytes written later, so the save cannot
    // complete.
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    KtMessageList seen;
    KtCompOFStream os;
    os.open(path.c_str(), &seen);
    std::string chunk(100000, 'z');
    os << chunk;
    bool saved = os.close();
    bool reported = lastIsError(seen);
    bool kept = readFile(path) == "previous" && listNames(dirPath).size() == 1;
    // _exit leaves the child without running exit handlers or static destructors, which belong to
    // the parent's test run. Status 0 stands for all three conditions holding.
    _exit(!saved && reported && kept ? 0 : 1);
}

TEST_F(CompStreamTest, AFailedPlainWriteLeavesThePreviousFile) {
    std::string path = dir.file("plain.txt");
    writeFile(path, "previous");
    // EXPECT_EXIT runs the call in a child process, so the file size limit and the signal setting
    // end with it and do not reach the other tests.
    EXPECT_EXIT(saveUnderAFileSizeLimit(dir.path(), path), ::testing::ExitedWithCode(0), "");
}

TEST_F(CompStreamTest, AnUnwritableDirectoryFailsTheOpenAndKeepsTheFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    std::string sub = dir.file("ro");
    mkdir(sub.c_str(), 0755);
    std::string path = sub + "/f.txt";
    writeFile(path, "previous");
    // The file itself stays writable; it is the directory that no longer accepts new entries. A
    // save that first writes a new file beside the target therefore has to fail at the open.
    chmod(sub.c_str(), 0555);
    KtCompOFStream os;
    os.open(path.c_str(), &list);
    EXPECT_TRUE(os.fail());
    EXPECT_TRUE(lastIsError(list));
    EXPECT_EQ("previous", readFile(path));
}

TEST_F(CompStreamTest, ASaveKeepsPermissionsAndLinks) {
    std::string real = dir.file("real.txt");
    writeFile(real, "old");
    chmod(real.c_str(), 0640);
    std::string link = dir.file("link.txt");
    ASSERT_EQ(0, symlink(real.c_str(), link.c_str()));
    ASSERT_TRUE(writeThrough(link, "new", &list)) << messages(list);
    struct stat st;
    // lstat looks at the link itself, whereas stat further down follows it. A save that put its
    // new file in place of the link would fail here and leave real.txt with the old text.
    ASSERT_EQ(0, lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ("new", readFile(real));
    ASSERT_EQ(0, stat(real.c_str(), &st));
    // The mask drops the file type but keeps the set-id and sticky bits, so an added special bit
    // would be noticed as well.
    EXPECT_EQ(0640u, st.st_mode & 07777);
}

TEST_F(CompStreamTest, AppendModeKeepsThePreviousContents) {
    std::string path = dir.file("log.txt");
    writeFile(path, "one\n");
    KtCompOFStream os;
    os.open(path.c_str(), &list, std::ios::app);
    os << "two\n";
    ASSERT_TRUE(os.close()) << messages(list);
    EXPECT_EQ("one\ntwo\n", readFile(path));
}

TEST_F(CompStreamTest, UnwritableTargetsFailWithTheCheckMessages) {
    KtCompOFStream os;
    // The directory "missing" does not exist, so no file can be made there, and this must come out
    // at open() before any data is written.
    std::string path = dir.file("missing/f.gz");
    os.open(path.c_str(), &list);
    EXPECT_TRUE(os.fail());
    ASSERT_TRUE(lastIsError(list));
    EXPECT_EQ("File \"" + path + "\" is unwritable.", list.first()->text().chars());
    // close() on a stream that never opened returns false, so a caller that checks only the result
    // of close() still learns of the failure.
    EXPECT_FALSE(os.close());
}

TEST_F(CompStreamTest, CheckReadableCompressedLooksAtTheVariantThatWouldBeRead) {
    // There is a c.gz but no plain c, so the check of "c" can succeed only by way of the
    // compressed variant.
    ASSERT_TRUE(writeThrough(dir.file("c.gz"), "x", &list));
    EXPECT_TRUE(KtCheckReadableCompressed(dir.file("c").c_str(), &list));
    EXPECT_FALSE(list.hasMessages());
    EXPECT_FALSE(KtCheckReadableCompressed(dir.file("none").c_str(), &list));
    EXPECT_TRUE(lastIsError(list));
}

TEST_F(CompStreamTest, ReadingStopsEarlyButFinishChecksTheRestOfTheData) {
    // A reader that takes only what it wants still learns of a corrupt end of the file.
    std::string good = dir.file("good.gz");
    ASSERT_TRUE(writeThrough(good, "wanted\nrest\n", &list));
    std::string garbage = dir.file("trailing.gz");
    // The garbage follows a complete gzip file, so both lines unpack correctly and the first
    // getline succeeds in all three cases. The damage comes to light only when finish() goes on to
    // the end.
    writeFile(garbage, readFile(good) + "trailing garbage that is not gzip data");
    struct Case {
        std::string path;
        bool clean;
    };
    writeFile(dir.file("plain.txt"), "wanted\nrest\n");
    const Case cases[] = {{good, true}, {garbage, false}, {dir.file("plain.txt"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        list.clear();
        KtCompIFStream is;
        is.open(c.path.c_str(), &list);
        std::string line;
        ASSERT_TRUE(bool(std::getline(is, line)));
        EXPECT_EQ("wanted", line);
        EXPECT_EQ(c.clean, is.finish());
        EXPECT_EQ(!c.clean, lastIsError(list)) << messages(list);
        EXPECT_EQ(c.clean, is.finish()) << "a second call gives the same answer";
    }
    EXPECT_TRUE(noChildrenLeft());
}

// ---- Special files ----

TEST_F(CompStreamTest, NamedPipesAndDevicesAreRefusedWithoutBlocking) {
    // Nothing ever writes to these pipes: an open that waited for a writer would hang, which
    // the alarm turns into a failure.
    ASSERT_EQ(0, mkfifo(dir.file("pipe").c_str(), 0600));
    ASSERT_EQ(0, mkfifo(dir.file("pipe.gz").c_str(), 0600));
    ASSERT_EQ(0, symlink(dir.file("pipe").c_str(), dir.file("link").c_str()));
    // The default action of SIGALRM ends the process, so a blocked open cannot hold up the run for
    // longer than 20 seconds.
    alarm(20);
    for (const char* name : {"pipe", "pipe.gz", "link"}) {
        SCOPED_TRACE(name);
        list.clear();
        KtCompIFStream is;
        is.open(dir.file(name).c_str(), &list);
        EXPECT_TRUE(is.fail());
        ASSERT_TRUE(lastIsError(list));
        EXPECT_EQ("Unable to read \"" + dir.file(name) + "\".", str(list.first()->text()));

        list.clear();
        KtCompOFStream os;
        os.open(dir.file(name).c_str(), &list);
        EXPECT_TRUE(os.fail());
        ASSERT_TRUE(lastIsError(list));
        EXPECT_EQ("Unable to save \"" + dir.file(name) + "\"; the file was left as it was.",
                  str(list.first()->text()));
        EXPECT_NE(std::string::npos, messages(list).find("is not a regular file."))
            << messages(list);
        EXPECT_FALSE(os.close());
    }
    // A device is no regular file either; a save that renamed a new file over /dev/null would take
    // the device away from the whole system.
    list.clear();
    KtCompOFStream device;
    device.open("/dev/null", &list);
    EXPECT_TRUE(device.fail());
    EXPECT_TRUE(lastIsError(list));
    // Cancels the pending alarm, which would otherwise go off during a later test.
    alarm(0);
    struct stat st;
    ASSERT_EQ(0, stat(dir.file("pipe").c_str(), &st));
    // The pipe must still be a pipe: a save that replaced it by a regular file would pass a check
    // of the names alone.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ((std::vector<std::string>{"link", "pipe", "pipe.gz"}), sortedNames(dir.path()));
}

// ---- Saves meeting limits ----

// Run in a child process that has the default action for SIGXFSZ: a save beyond the file-size
// limit reports the reason and keeps the old file instead of ending the process.
void saveBeyondTheFileSizeLimit(const std::string& dirPath, const std::string& path) {
    // Signal dispositions are inherited through fork, so an ignored SIGXFSZ in the parent would
    // hide the very case tested here. The default action is therefore set explicitly.
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    KtMessageList seen;
    KtCompOFStream os;
    os.open(path.c_str(), &seen);
    // Data that does not compress, so that the compressed file is large too.
    std::string chunk(1 << 20, '\0');
    unsigned state = 12345;
    for (char& c : chunk) {
        // The unsigned product wraps at 32 bits by definition. The top byte is taken because the
        // low bits of such a generator repeat after a few steps; the first step gives 3554416254
        // and so the byte 211.
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    os << chunk;
    bool saved = os.close();
    std::string all = messages(seen);
    bool plain = path.find(".gz") == std::string::npos;
    // The system's text for EFBIG is demanded for the plain file alone, where the stream itself
    // does the writing. For the .gz file it is enough that the save fails with the general report.
    bool named = !plain || all.find(strerror(EFBIG)) != std::string::npos;
    bool reported =
        lastIsError(seen) && all.find("the file was left as it was") != std::string::npos;
    bool kept = readFile(path) == "previous" && listNames(dirPath).size() == 1;
    if (!(!saved && named && reported && kept))
        fprintf(stderr, "saved %d named %d reported %d kept %d: %s\n", saved, named, reported, kept,
                all.c_str());
    _exit(!saved && named && reported && kept ? 0 : 1);
}

TEST_F(CompStreamTest, ASaveBeyondTheFileSizeLimitIsReportedAndKeepsTheOldFile) {
    for (const char* name : {"plain.txt", "packed.gz"}) {
        SCOPED_TRACE(name);
        ScratchDir d;
        std::string path = d.file(name);
        // The old content is written as it stands even for packed.gz. It is never unpacked, only
        // compared byte for byte afterwards.
        writeFile(path, "previous");
        EXPECT_EXIT(saveBeyondTheFileSizeLimit(d.path(), path), ::testing::ExitedWithCode(0), "");
    }
}

// ---- What a save keeps ----

TEST_F(CompStreamTest, ASaveThroughADanglingLinkCreatesTheFileWhereTheLinkPoints) {
    mkdir(dir.file("sub").c_str(), 0755);
    struct Case {
        const char* link;
        std::string target; // as the link holds it
        std::string made;   // the file the save makes
    };
    // A relative target counts from the directory of the link, so "sub/b.gz" means the sub
    // directory made above, whatever the working directory is. In the third case two links follow
    // each other: chained.txt leads to absolute2.txt and that to sub/c.txt.
    const Case cases[] = {
        {"absolute.txt", dir.file("sub/a.txt"), dir.file("sub/a.txt")},
        {"relative.gz", "sub/b.gz", dir.file("sub/b.gz")},
        {"chained.txt", "absolute2.txt", dir.file("sub/c.txt")},
    };
    ASSERT_EQ(0, symlink(dir.file("sub/c.txt").c_str(), dir.file("absolute2.txt").c_str()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        std::string link = dir.file(c.link);
        ASSERT_EQ(0, symlink(c.target.c_str(), link.c_str()));
        ASSERT_TRUE(writeThrough(link, "through the link", &list)) << messages(list);
        struct stat st;
        ASSERT_EQ(0, lstat(link.c_str(), &st));
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // lstat is used here as well, so that another link at this place would not pass for the
        // file.
        ASSERT_EQ(0, lstat(c.made.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ("through the link", readThrough(link, &list));
    }
}

TEST_F(CompStreamTest, ALoopOfLinksIsRefusedAndNothingIsReplaced) {
    ASSERT_EQ(0, symlink(dir.file("b").c_str(), dir.file("a").c_str()));
    ASSERT_EQ(0, symlink(dir.file("a").c_str(), dir.file("b").c_str()));
    KtCompOFStream os;
    os.open(dir.file("a").c_str(), &list);
    EXPECT_TRUE(os.fail());
    EXPECT_NE(std::string::npos, messages(list).find(strerror(ELOOP))) << messages(list);
    EXPECT_FALSE(os.close());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), sortedNames(dir.path()));
    char text[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length; a
    // failure, -1, gives an empty string and a failed comparison.
    ssize_t n = readlink(dir.file("a").c_str(), text, sizeof text);
    EXPECT_EQ(dir.file("b"), std::string(text, n > 0 ? size_t(n) : 0));
}

TEST_F(CompStreamTest, ASaveKeepsOwnerAndGroupWhereItMayAndNeverMovesASetIdBit) {
    if (geteuid() != 0)
        GTEST_SKIP() << "setting another owner needs the superuser";
    // The superuser keeps another user's owner and group and the set-id bits with them.
    std::string path = dir.file("owned.txt");
    writeFile(path, "old");
    ASSERT_EQ(0, chown(path.c_str(), 4242, 4343));
    // The mode is set after the owner because a change of owner may clear the set-id bits. 06750
    // is set-user-id and set-group-id on top of 0750.
    ASSERT_EQ(0, chmod(path.c_str(), 06750));
    ASSERT_TRUE(writeThrough(path, "new", &list)) << messages(list);
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(4242u, st.st_uid);
    EXPECT_EQ(4343u, st.st_gid);
    EXPECT_EQ(06750u, st.st_mode & 07777);

    // A user who may not give the file away saves it as their own, without the set-id bits.
    std::string shared = dir.file("shared");
    mkdir(shared.c_str(), 0777);
    // The umask narrows the mode given to mkdir, so chmod sets it exactly. The other user needs
    // write permission here to make a new file and rename it over the old one.
    chmod(shared.c_str(), 0777);
    chmod(dir.path().c_str(), 0755);
    std::string other = shared + "/setid.txt";
    writeFile(other, "old");
    ASSERT_EQ(0, chmod(other.c_str(), 06777));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first: once setuid has given up the superuser's rights, setgid
        // would be refused. The change happens in a forked child because it cannot be undone, and
        // status 2 keeps a failed setup apart from a failed save.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        KtMessageList seen;
        _exit(writeThrough(other, "by another user", &seen) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    ASSERT_EQ(0, stat(other.c_str(), &st));
    EXPECT_EQ("by another user", readFile(other));
    EXPECT_EQ(65534u, st.st_uid);
    EXPECT_EQ(0u, st.st_mode & (S_ISUID | S_ISGID));
    EXPECT_EQ(0777u, st.st_mode & 0777);
}

TEST_F(CompStreamTest, TextReadsEndAtAZeroByteWithTheFileAndLine) {
    // The zero byte lies beyond the first buffer, so that the line count spans buffers.
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "line\n";
    std::string data = lines + "before" + std::string(1, '\0') + "after\n";
    for (const char* name : {"text.txt", "text.gz"}) {
        SCOPED_TRACE(name);
        list.clear();
        std::string path = dir.file(name);
        ASSERT_TRUE(writeThrough(path, data, &list)) << messages(list);
        KtCompIFStream is;
        // The request is made before open() here, so it covers the file from its first byte.
        is.refuseZeroBytes();
        is.open(path.c_str(), &list);
        std::stringstream ss;
        ss << is.rdbuf();
        EXPECT_EQ(lines + "before", ss.str());
        ASSERT_TRUE(lastIsError(list));
        EXPECT_EQ("Line 20001 of \"" + path + "\" holds a zero byte.", str(list.first()->text()));
        EXPECT_FALSE(is.finish());
        is.close();
        EXPECT_TRUE(noChildrenLeft());

        // Without the request the bytes are read as they are.
        list.clear();
        EXPECT_EQ(data, readThrough(path, &list));
        EXPECT_FALSE(list.hasMessages()) << messages(list);
    }
}

TEST_F(CompStreamTest, ZeroBytesRefusedFromHereAreCountedFromTheFilesFirstLine) {
    // A binary-looking header (its zero byte is read as it is), then text. The text's zero byte
    // lies once in the buffered data and once beyond the first buffer.
    const std::string header = std::string("head\0er\n", 8);
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "line\n";
    struct Case {
        const char* name;
        std::string text; // after the header
        std::string kept; // what is read after the header
        const char* line;
    };
    for (const Case& c : {Case{"buffered.txt", std::string("a\nb\0c\n", 6), "a\nb", "3"},
                          Case{"beyond.gz", lines + std::string("b\0c\n", 4), lines + "b", "20002"},
                          Case{"clean.txt", "a\nb\n", "a\nb\n", nullptr}}) {
        SCOPED_TRACE(c.name);
        list.clear();
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(writeThrough(path, header + c.text, &list)) << messages(list);
        KtCompIFStream is;
        is.open(path.c_str(), &list);
        std::string first;
        ASSERT_TRUE(std::getline(is, first));
        EXPECT_EQ(header.substr(0, 7), first);
        // Reading the header has already drawn later bytes into the buffer, so the refusal must
        // also cover data that was buffered before this call, while the header's own zero byte
        // stays accepted.
        is.refuseZeroBytesFromHere();
        std::stringstream ss;
        ss << is.rdbuf();
        EXPECT_EQ(c.kept, ss.str());
        if (c.line) {
            ASSERT_TRUE(lastIsError(list));
            EXPECT_EQ(std::string("Line ") + c.line + " of \"" + path + "\" holds a zero byte.",
                      str(list.first()->text()));
            EXPECT_FALSE(is.finish());
        } else {
            EXPECT_FALSE(list.hasMessages()) << messages(list);
            EXPECT_TRUE(is.finish());
        }
        is.close();
        EXPECT_TRUE(noChildrenLeft());
    }
}

} // namespace

TEST_F(CompStreamTest, APlainFileIsPositionedLikeAFileStreamButAFilterIsNot) {
    const std::string plain = dir.file("seek.txt");
    ASSERT_TRUE(writeFile(plain, "0123456789abcdef"));
    KtCompIFStream in;
    in.open(plain.c_str(), &list);
    ASSERT_TRUE(in.is_open());
    std::string all;
    // The text has no line feed, so getline runs to the end of the file and leaves the stream in
    // the end-of-file state.
    std::getline(in, all);
    EXPECT_EQ("0123456789abcdef", all);
    // Back from the end, relative to the end, and forward again from a known place.
    in.clear();
    in.seekg(4);
    EXPECT_EQ(4, static_cast<long>(in.tellg()));
    EXPECT_EQ('4', in.get());
    // The file has 16 bytes, so two before the end is offset 14, the letter e.
    in.seekg(-2, std::ios::end);
    EXPECT_EQ('e', in.get());
    in.seekg(10, std::ios::beg);
    in.seekg(-1, std::ios::cur);
    EXPECT_EQ('9', in.get());
    EXPECT_TRUE(in.good());

    const std::string packed = dir.file("seek.txt.gz");
    {
        KtCompOFStream out;
        out.open(packed.c_str(), &list);
        out << "0123456789";
        ASSERT_TRUE(out.close());
    }
    KtCompIFStream filtered;
    filtered.open(packed.c_str(), &list);
    ASSERT_TRUE(filtered.is_open());
    // A filter's output comes through a pipe and has no positions to go back to. The refusal shows
    // in the stream's state alone; no message is added to the list.
    filtered.seekg(4);
    EXPECT_TRUE(filtered.fail());
    EXPECT_EQ("", takeJoinedMessages(list));
}
