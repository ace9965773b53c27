// Compressed and plain file streams against the real filter programs, and the safe save.
#include "toolkit/KtCompStream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

using namespace testsupport;

namespace {

// Binary-safe data larger than the streams' buffers, with every byte value.
std::string sampleData() {
    std::string data;
    for (int i = 0; i < 200000; ++i)
        data += char((i * 7 + i / 13) & 0xff);
    data += "\nlast line without a line feed";
    return data;
}

bool writeThrough(const std::string& path, const std::string& data, KtMessageList* list) {
    KtCompOFStream os;
    os.open(path.c_str(), list);
    if (os.fail())
        return false;
    os.write(data.data(), std::streamsize(data.size()));
    return os.close();
}

std::string readThrough(const std::string& path, KtMessageList* list, bool* compressed = nullptr) {
    KtCompIFStream is;
    is.open(path.c_str(), list);
    if (compressed)
        *compressed = is.isCompressed();
    if (is.fail())
        return "<open failed>";
    std::stringstream ss;
    ss << is.rdbuf();
    return ss.str();
}

bool noChildrenLeft() {
    int status;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

class CompStreamTest : public ::testing::Test {
protected:
    ScratchDir dir;
    KtMessageList list;
};

struct Format {
    const char* suffix;
    std::vector<std::string> check; // a command that accepts the file, the path appended
};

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
    check.push_back(path);
    EXPECT_EQ(0, runTool(check));
    EXPECT_NE(data, readFile(path));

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
                             return std::string(info.param.suffix + 1);
                         });

TEST_F(CompStreamTest, JpegRoundTripThroughCjpegAndDjpeg) {
    // A uniform 16x8 colour image survives the lossy compression almost exactly.
    std::string pnm = "P6\n16 8\n255\n";
    for (int i = 0; i < 16 * 8; ++i)
        pnm += std::string("\x50\xa0\x30", 3);
    std::string path = dir.file("image.jpeg");
    ASSERT_TRUE(writeThrough(path, pnm, &list)) << messages(list);
    std::string jpeg = readFile(path);
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ('\xff', jpeg[0]);
    EXPECT_EQ('\xd8', jpeg[1]);

    std::string back = readThrough(path, &list);
    EXPECT_FALSE(list.hasMessages()) << messages(list);
    ASSERT_EQ(pnm.size(), back.size());
    EXPECT_EQ("P6\n16 8\n255\n", back.substr(0, 12));
    for (size_t i = 12; i < back.size(); ++i)
        EXPECT_NEAR((unsigned char)pnm[i], (unsigned char)back[i], 4) << "byte " << i;
}

TEST_F(CompStreamTest, ReadingANameFindsItsCompressedVariant) {
    struct Case {
        std::vector<std::string> present; // files made with the content of their own name
        std::string expected;             // what reading "m" gives
        bool compressed;
    };
    const Case cases[] = {
        {{"m.gz"}, "m.gz", true},
        {{"m.Z"}, "m.Z", true},
        {{"m.gz", "m.Z"}, "m.gz", true},
        {{"m", "m.gz"}, "m", false},
    };
    for (const Case& c : cases) {
        ScratchDir d;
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
    ASSERT_TRUE(list.first());
    EXPECT_EQ("Unable to open \"" + dir.file("m.gz") + "\".", list.first()->text().chars());
    ASSERT_TRUE(list.first()->next());
    EXPECT_STREQ("File does not exist.", list.first()->next()->text().chars());
}

TEST_F(CompStreamTest, NamesWithBlanksShellCharactersOrALeadingDashArePassedSafely) {
    const char* names[] = {"a b;$(touch pwned)`touch pwned2`'\".gz", "-c.gz", "--help.Z"};
    ScratchDir work;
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
    EXPECT_EQ(3u, listNames(work.path()).size());
    ASSERT_EQ(0, chdir(cwd));
}

TEST_F(CompStreamTest, MissingFilterProgramIsReportedForReadingAndWriting) {
    std::string gz = dir.file("x.gz");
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
    std::string data(4 << 20, 'x');
    ASSERT_TRUE(writeThrough(path, data, &list));
    {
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
    EXPECT_TRUE(first.close()) << messages(list);
    EXPECT_EQ("first", readThrough(dir.file("one.gz"), &list));
    EXPECT_TRUE(second.close()) << messages(list);
    EXPECT_EQ("second", readThrough(dir.file("two.gz"), &list));
}

TEST_F(CompStreamTest, PlainReadOpensTheFileDirectly) {
    writeFile(dir.file("plain.txt"), "abc");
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
        std::string before = readFile(path);
        KtCompOFStream os;
        os.open(path.c_str(), &list);
        os << "new content";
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
    writeScript(bin.file("gzip"), "cat >/dev/null\necho 'gzip: disk trouble' >&2\nexit 1\n");
    EnvGuard pathVar("PATH", bin.path().c_str());
    KtCompOFStream os;
    os.open(path.c_str(), &list);
    ASSERT_FALSE(os.fail()) << messages(list);
    os << "replacement";
    EXPECT_FALSE(os.close());
    EXPECT_TRUE(os.fail());

    EXPECT_EQ(before, readFile(path));
    EXPECT_EQ(std::vector<std::string>{"kept.gz"}, listNames(dir.path()));
    ASSERT_TRUE(lastIsError(list));
    std::string all = messages(list);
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
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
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
    _exit(!saved && reported && kept ? 0 : 1);
}

TEST_F(CompStreamTest, AFailedPlainWriteLeavesThePreviousFile) {
    std::string path = dir.file("plain.txt");
    writeFile(path, "previous");
    EXPECT_EXIT(saveUnderAFileSizeLimit(dir.path(), path), ::testing::ExitedWithCode(0), "");
}

TEST_F(CompStreamTest, AnUnwritableDirectoryFailsTheOpenAndKeepsTheFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    std::string sub = dir.file("ro");
    mkdir(sub.c_str(), 0755);
    std::string path = sub + "/f.txt";
    writeFile(path, "previous");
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
    ASSERT_EQ(0, lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ("new", readFile(real));
    ASSERT_EQ(0, stat(real.c_str(), &st));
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
    std::string path = dir.file("missing/f.gz");
    os.open(path.c_str(), &list);
    EXPECT_TRUE(os.fail());
    ASSERT_TRUE(lastIsError(list));
    EXPECT_EQ("File \"" + path + "\" is unwritable.", list.first()->text().chars());
    EXPECT_FALSE(os.close());
}

TEST_F(CompStreamTest, CheckReadableCompressedLooksAtTheVariantThatWouldBeRead) {
    ASSERT_TRUE(writeThrough(dir.file("c.gz"), "x", &list));
    EXPECT_TRUE(KtCheckReadableCompressed(dir.file("c").c_str(), &list));
    EXPECT_FALSE(list.hasMessages());
    EXPECT_FALSE(KtCheckReadableCompressed(dir.file("none").c_str(), &list));
    EXPECT_TRUE(lastIsError(list));
}

} // namespace
