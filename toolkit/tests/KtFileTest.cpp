// Tests of the file and path helpers: name functions, absolute paths, directories, copying,
// timestamps and the checks run before reading or writing a file.
#include "toolkit/KtFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

// "N" for a null string, else the text.
std::string show(const KtStr& s) {
    // Keeps null and empty apart, which the tables below rely on: an empty string shows as
    // nothing, a null one as "N".
    return s.isNull() ? "N" : s.chars();
}

// Messages newest first, errors as "E:" + text, warnings as "W:" + text.
std::vector<std::string> messages(const KtMessageList& list) {
    std::vector<std::string> out;
    // The walk only reads, so the same list can be checked again. Tests clear it themselves before
    // they expect a new set of messages.
    for (KtMessage* m = list.first(); m; m = m->next())
        out.push_back((m->isError() ? "E:" : "W:") + std::string(m->text().chars()));
    return out;
}

using Texts = std::vector<std::string>;

// A private scratch directory, removed with everything in it.
class KtFileFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratchDir.path().empty());
        dir = scratchDir.path();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        savedCwd = cwd;
    }
    void TearDown() override {
        // Comes before the removal because a test may have moved into the scratch folder, or into
        // one that it deleted. The saved path is absolute, so it works from there too.
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
        ASSERT_TRUE(scratchDir.remove());
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // the next call looks at the file.
    void write(const std::string& name, const std::string& contents) const {
        std::ofstream(path(name), std::ios::binary) << contents;
    }
    // A missing file reads as an empty string, so comparing with "" would not prove that the file
    // exists.
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Root passes permission checks whatever the mode bits say, so the parts that expect a refusal
    // are skipped for it.
    static bool isRoot() { return geteuid() == 0; }

    testsupport::ScratchDir scratchDir;
    std::string dir;
    std::string savedCwd;
};

TEST(KtFileNames, BaseAndDirName) {
    struct Case {
        const char* path;
        const char* base;
        const char* dir;
    };
    // One trailing slash is dropped if another slash comes before it: "a/b/c/" acts like "a/b/c",
    // but "a/" stays whole and has no folder. In "/a/b//" one slash remains after that, so the
    // base is empty. A backslash separates only when the path has no forward slash, hence "a\b" as
    // the base of "x/a\b".
    const Case cases[] = {
        {"a/b/c", "c", "a/b"}, {"a/b/c/", "c", "a/b"},   {"/a", "a", "/"},
        {"a", "a", "N"},       {"a/", "a/", "N"},        {"/", "/", "N"},
        {"", "N", "N"},        {"a\\b\\c", "c", "a\\b"}, {"x/a\\b", "a\\b", "x"},
        {"//", "", "/"},       {"/a/b//", "", "/a/b"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(show(KtBaseName(k.path)), k.base);
        EXPECT_EQ(show(KtDirName(k.path)), k.dir);
    }
    EXPECT_TRUE(KtBaseName(nullptr).isNull());
    EXPECT_TRUE(KtDirName(nullptr).isNull());
}

TEST(KtFileNames, SplitPath) {
    struct Case {
        const char* path;
        const char* dir;
        const char* stem;
        const char* ext;
    };
    // The extension starts after the last dot of the base name, so the dot in "/d.x" does not
    // count and "name.tar.gz" keeps "name.tar" as its stem. Without a dot the extension is null,
    // not empty.
    const Case cases[] = {
        {"/d/name.tar.gz", "/d", "name.tar", "gz"},
        {"/d.x/name", "/d.x", "name", "N"},
        {".rc", "N", "", "rc"},
        {"/name.psp", "/", "name", "psp"},
        {"rel/a.b", "rel", "a", "b"},
        {"plain", "N", "plain", "N"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        // Filled with "x" so that a part the path lacks must be actively set to null.
        KtStr dir("x"), stem("x"), ext("x");
        KtSplitPath(k.path, &dir, &stem, &ext);
        EXPECT_EQ(show(dir), k.dir);
        EXPECT_EQ(show(stem), k.stem);
        EXPECT_EQ(show(ext), k.ext);
    }
    KtStr stem;
    // Null outputs are skipped, so callers can ask for just one part.
    KtSplitPath("/d/n.e", nullptr, &stem, nullptr);
    EXPECT_EQ(show(stem), "n");
}

TEST(KtFileNames, JoinPath) {
    EXPECT_EQ(show(KtJoinPath("/d", "n")), "/d/n");
    EXPECT_EQ(show(KtJoinPath("/d/", "n")), "/d/n");
    // An empty folder still gets its slash, so the result is a path at the root and not a relative
    // name.
    EXPECT_EQ(show(KtJoinPath("", "n")), "/n");
    EXPECT_EQ(show(KtJoinPath("/d/", "/n")), "/d//n"); // the name's start is not looked at
    EXPECT_EQ(show(KtJoinPath("/d", "n", "psp")), "/d/n.psp");
}

TEST(KtFileNames, CompressionSuffixes) {
    struct Case {
        const char* name;
        const char* stripped;
        const char* suffix; // "U": left untouched
        bool compressed;
        const char* type; // "U": left untouched
    };
    // The two functions disagree on purpose-made cases. Stripping removes ".gz" and ".Z" but not
    // ".jpeg", while the other call counts all three and wants something in front of the suffix.
    // So ".gz" strips to an empty name yet is not compressed. Matching is case-sensitive, and for
    // the two-character names the suffix output is not written at all.
    const Case cases[] = {
        {"a.psp.gz", "a.psp", ".gz", true, "gz"},
        {"a.Z", "a", ".Z", true, "Z"},
        {"a.jpeg", "a.jpeg", "N", true, "jpeg"},
        {"a.psp", "a.psp", "N", false, "U"},
        {"a.GZ", "a.GZ", "N", false, "U"},
        {".gz", "", ".gz", false, "U"},
        {".Z", ".Z", "U", false, "U"},
        {"xZ", "xZ", "U", false, "U"},
        {".jpeg", ".jpeg", "N", false, "U"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Starts as "U" to tell an output that was never written from one that was set to null,
        // shown as "N".
        KtStr suffix("U"), type("U");
        EXPECT_EQ(show(KtStripCompressionSuffix(k.name, &suffix)), k.stripped);
        EXPECT_EQ(show(suffix), k.suffix);
        EXPECT_EQ(KtCompressionSuffix(k.name, &type), k.compressed);
        EXPECT_EQ(show(type), k.type);
    }
}

TEST(KtFileNames, AbsolutePathAgainstBase) {
    struct Case {
        const char* path;
        const char* base;
        const char* expected;
    };
    // Empty and "." parts vanish, and ".." drops the part before it but stops at the root, so
    // "../../.." against "/b" is "/". For "a/b/../../c" the path grows to "/r/a/b", shrinks to
    // "/r" and ends as "/r/c". A path that starts with a slash ignores the base.
    const Case cases[] = {
        {"x", "/b", "/b/x"},
        {"./x/./y", "/b", "/b/x/y"},
        {"../x", "/b/c", "/b/x"},
        {"x/..", "/b", "/b"},
        {"../../..", "/b", "/"},
        {"/a//b///c/", "/ignored", "/a/b/c"},
        {"/", "/b", "/"},
        {"//", "/b", "/"},
        {".", "/b/", "/b"},
        {"/..", "/b", "/"},
        {"a/b/../../c", "/r", "/r/c"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(show(KtAbsolutePath(k.path, k.base)), k.expected);
    }
    EXPECT_TRUE(KtStr("/x").isAbsolutePath());
    EXPECT_FALSE(KtStr("x/").isAbsolutePath());
    EXPECT_FALSE(KtStr("").isAbsolutePath());
}

TEST_F(KtFileFixture, AbsolutePathUsesWorkingDirectory) {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    char real[4096];
    // The expected name is asked from the system, as the scratch path may lead through a symbolic
    // link and then differ from what the working directory reports.
    ASSERT_NE(getcwd(real, sizeof real), nullptr);
    KtMessageList list;
    EXPECT_EQ(show(KtAbsolutePath("a/../b", &list)), std::string(real) + "/b");
    EXPECT_EQ(show(KtCurrentDirectory(&list)), real);
    EXPECT_FALSE(list.hasMessages());

    // An older error on the caller's list does not spoil a path that resolved.
    list.error("older");
    EXPECT_EQ(show(KtAbsolutePath("b", &list)), std::string(real) + "/b");
}

TEST_F(KtFileFixture, LostWorkingDirectoryIsReported) {
    ASSERT_EQ(mkdir(path("gone").c_str(), 0700), 0);
    ASSERT_EQ(chdir(path("gone").c_str()), 0);
    // Removing the folder the process stands in leaves it without a working directory name, which
    // makes the lookup fail.
    ASSERT_EQ(rmdir(path("gone").c_str()), 0);

    KtMessageList list;
    EXPECT_TRUE(KtCurrentDirectory(&list).isNull());
    EXPECT_EQ(messages(list),
              Texts{"E:Could not get absolute path of current working directory.\n"});
    list.clear();
    EXPECT_TRUE(KtAbsolutePath("x", &list).isNull());
    // The lookup reports first and KtAbsolutePath adds its own message afterwards, so the newer,
    // more general one leads the list.
    EXPECT_EQ(messages(list), (Texts{"E:Unable to determine absolute path for \"x\".",
                                     "E:Could not get absolute path of current working "
                                     "directory.\n"}));
    // Without a list the message goes to standard error and the process exits with status 1, so
    // this runs in a child process.
    EXPECT_EXIT(KtCurrentDirectory(nullptr), testing::ExitedWithCode(1),
                "^Could not get absolute path of current working directory\\.\n$");
}

TEST_F(KtFileFixture, CompressedVariantsAreFound) {
    write("a.gz", "x");
    write("b.Z", "x");
    write("c", "x");
    write("c.gz", "x");
    EXPECT_EQ(show(KtResolveCompressedPath(path("a").c_str())), path("a.gz"));
    EXPECT_EQ(show(KtResolveCompressedPath(path("b").c_str())), path("b.Z"));
    // The plain name wins when both c and c.gz exist. If nothing is found, as for d below, the
    // name comes back unchanged.
    EXPECT_EQ(show(KtResolveCompressedPath(path("c").c_str())), path("c"));
    EXPECT_EQ(show(KtResolveCompressedPath(path("d").c_str())), path("d"));
    EXPECT_TRUE(KtFileExists(KtStr(path("a").c_str()), true));
    // Variants count only when the flag is true; here only a.gz exists.
    EXPECT_FALSE(KtFileExists(KtStr(path("a").c_str()), false));
    EXPECT_TRUE(KtFileReadable(KtStr(path("b").c_str()), true));
    EXPECT_FALSE(KtFileExists(nullptr));
}

TEST_F(KtFileFixture, FileTypeTests) {
    write("file", "12345");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    ASSERT_TRUE(KtMakeSymlink(path("sub").c_str(), path("link").c_str()));
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    write("tool", "#!/bin/sh\n");
    ASSERT_EQ(chmod(path("tool").c_str(), 0700), 0);

    EXPECT_TRUE(KtIsDirectory(path("sub").c_str()));
    EXPECT_TRUE(KtIsDirectory(path("link").c_str(), true));
    // The flag decides whether a link is followed: the same link is a directory with true and not
    // with false.
    EXPECT_FALSE(KtIsDirectory(path("link").c_str(), false));
    EXPECT_FALSE(KtIsDirectory(path("file").c_str()));
    EXPECT_TRUE(KtIsSymlink(path("link").c_str()));
    EXPECT_FALSE(KtIsSymlink(path("sub").c_str()));
    EXPECT_TRUE(KtIsFifo(path("fifo").c_str()));
    EXPECT_TRUE(KtIsExecutableFile(path("tool").c_str()));
    EXPECT_FALSE(KtIsExecutableFile(path("file").c_str()));
    // The folder has its execute bits set through mode 0700, but only files qualify.
    EXPECT_FALSE(KtIsExecutableFile(path("sub").c_str()));
    EXPECT_TRUE(KtHasFileTypeBits(path("file").c_str()));
    EXPECT_TRUE(KtHasFileTypeBits(path("sub").c_str()));
    EXPECT_FALSE(KtHasFileTypeBits(path("fifo").c_str()));
    EXPECT_EQ(KtFileSize(path("file").c_str()), 5);
    // A missing file has size 0, the same as an empty one, so the size cannot show that a file
    // exists.
    EXPECT_EQ(KtFileSize(path("none").c_str()), 0);
    EXPECT_FALSE(KtIsDirectory(path("none").c_str()));
}

TEST_F(KtFileFixture, PermissionsAndTouch) {
    write("file", "x");
    ASSERT_EQ(chmod(path("file").c_str(), 0644), 0);
    EXPECT_TRUE(KtRemoveOwnerWrite(path("file").c_str()));
    struct stat st;
    ASSERT_EQ(stat(path("file").c_str(), &st), 0);
    // Only the owner's write bit goes, 0644 to 0444. The mask leaves out the file type bits that
    // st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    // This helper takes no message list and writes its complaint to standard error.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(KtRemoveOwnerRead(path("none").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to stat file " + path("none") + "\n");

    // Distinct old times show which one moves: the access time must stay at 1000 while the
    // modification time passes 2000.
    struct timespec old[2] = {{1000, 0}, {2000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("file").c_str(), old, 0), 0);
    EXPECT_TRUE(KtTouchFile(path("file").c_str()));
    ASSERT_EQ(stat(path("file").c_str(), &st), 0);
    EXPECT_EQ(st.st_atime, 1000);
    EXPECT_GT(st.st_mtime, 2000);
    EXPECT_FALSE(KtTouchFile(path("none").c_str()));
}

TEST_F(KtFileFixture, TimestampNoticesChanges) {
    write("f", "x");
    struct timespec t1[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("f").c_str(), t1, 0), 0);
    KtFileTimestamp stamp(path("f").c_str());
    EXPECT_EQ(stamp.update(), 1000);
    EXPECT_FALSE(stamp.hasChanged());

    struct timespec t2[2] = {{5000, 0}, {5000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("f").c_str(), t2, 0), 0);
    EXPECT_TRUE(stamp.hasChanged());
    // Asking does not record the new time. The answer stays true until update() is called, which
    // stores the time and returns it.
    EXPECT_TRUE(stamp.hasChanged());
    EXPECT_EQ(stamp.update(), 5000);
    EXPECT_FALSE(stamp.hasChanged());

    // A file that is gone reads as time 0.
    ASSERT_EQ(unlink(path("f").c_str()), 0);
    EXPECT_TRUE(stamp.hasChanged());
    EXPECT_EQ(stamp.update(), 0);
    // A timestamp that was given no file never reports a change.
    EXPECT_FALSE(KtFileTimestamp().hasChanged());

    // With compressed variants the ".gz" file is consulted.
    write("g.gz", "x");
    ASSERT_EQ(utimensat(AT_FDCWD, path("g.gz").c_str(), t2, 0), 0);
    EXPECT_EQ(KtFileModTime(path("g").c_str(), true), 5000);
    EXPECT_EQ(KtFileModTime(path("g").c_str(), false), 0);
}

TEST_F(KtFileFixture, MakeDirectories) {
    KtStr message;
    EXPECT_TRUE(KtMakeDirectories(path("a/b/c").c_str(), &message));
    EXPECT_TRUE(KtIsDirectory(path("a/b/c").c_str()));
    EXPECT_TRUE(message.isNull());
    // Folders that are already there count as success.
    EXPECT_TRUE(KtMakeDirectories(path("a/b").c_str(), &message));

    write("a/file", "x");
    EXPECT_FALSE(KtMakeDirectories(path("a/file/d/e").c_str(), &message));
    // The message names the part of the path that blocks the way, not the full path that was asked
    // for.
    EXPECT_EQ(show(message), path("a/file") + " already exists, but is not a directory.");

    // A failure always comes with a reason, an empty or null name too.
    for (const KtStr& empty : {KtStr(""), KtStr()}) {
        message = KtStr();
        EXPECT_FALSE(KtMakeDirectories(empty, &message));
        // With an empty name in front, the message begins with a space.
        EXPECT_EQ(show(message), " No such file or directory");
    }

    EXPECT_EQ(KtMakeDirectory(path("new").c_str()), KtDirectoryCreated);
    EXPECT_EQ(KtMakeDirectory(path("new").c_str()), KtDirectoryExists);
    KtStr text;
    // Creates one level only, so a missing parent is an error here, unlike with KtMakeDirectories.
    EXPECT_EQ(KtMakeDirectory(path("none/x").c_str(), &text), KtDirectoryOtherError);
    EXPECT_EQ(show(text), "No such file or directory");
    EXPECT_TRUE(KtRemoveDirectory(path("new").c_str()));
    EXPECT_FALSE(KtRemoveDirectory(path("new").c_str()));

    if (!isRoot()) {
        ASSERT_EQ(mkdir(path("locked").c_str(), 0500), 0);
        EXPECT_EQ(KtMakeDirectory(path("locked/x").c_str()), KtDirectoryAccessDenied);
        EXPECT_FALSE(KtMakeDirectories(path("locked/x/y").c_str(), &message));
        // The folder named is the nearest existing one, which refuses the new entry, not the one
        // to be created.
        EXPECT_EQ(show(message), path("locked") + " is not writable.");
    }
}

TEST_F(KtFileFixture, CopyFileCopiesInBlocks) {
    std::string contents;
    // Long enough to need several blocks of a usual buffer size. The pattern repeats every 26
    // bytes, which does not divide a power of two, so blocks written in the wrong order would show
    // up.
    for (int i = 0; i < 200000; ++i)
        contents += char('a' + i % 26);
    write("src", contents);
    KtMessageList list;
    EXPECT_TRUE(KtCopyFile(path("src").c_str(), path("dst").c_str(), &list));
    EXPECT_EQ(read("dst"), contents);
    EXPECT_FALSE(list.hasMessages());

    // Copying over an existing file keeps its permissions; through a link, the file the
    // link points at gets the copy.
    write("small", "new");
    // A mode that differs from the usual one for new files, so replacing the file instead of
    // refilling it would be noticed.
    ASSERT_EQ(chmod(path("dst").c_str(), 0600), 0);
    ASSERT_TRUE(KtMakeSymlink(path("dst").c_str(), path("link").c_str()));
    EXPECT_TRUE(KtCopyFile(path("small").c_str(), path("link").c_str(), &list));
    EXPECT_EQ(read("dst"), "new");
    EXPECT_TRUE(KtIsSymlink(path("link").c_str()));
    struct stat st;
    ASSERT_EQ(stat(path("dst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(list.hasMessages());
}

TEST_F(KtFileFixture, FailedCopyReportsAndLeavesTargetAlone) {
    write("dst", "keep");
    ASSERT_EQ(mkdir(path("srcdir").c_str(), 0700), 0);
    KtMessageList list;

    EXPECT_FALSE(KtCopyFile(path("none").c_str(), path("dst").c_str(), &list));
    EXPECT_EQ(messages(list), Texts{"E:Couldn't open " + path("none")});
    list.clear();

    write("src", "x");
    EXPECT_FALSE(KtCopyFile(path("src").c_str(), path("nodir/dst").c_str(), &list));
    EXPECT_EQ(messages(list), Texts{"E:Couldn't create " + path("nodir/dst")});
    list.clear();

    // Reading a directory fails after it was opened.
    EXPECT_FALSE(KtCopyFile(path("srcdir").c_str(), path("dst").c_str(), &list));
    EXPECT_EQ(messages(list), Texts{"E:Error reading from " + path("srcdir") + "."});
    EXPECT_EQ(read("dst"), "keep");
    // No partial copy is left beside the target.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    // The entries are dst, srcdir and src. A temporary file left by the failed copy would make
    // four.
    EXPECT_EQ(entries, 3);
}

TEST_F(KtFileFixture, PathLookupSearchesPathEntries) {
    testsupport::EnvGuard savedPath("PATH", std::getenv("PATH"));
    ASSERT_EQ(mkdir(path("bin1").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path("bin2").c_str(), 0700), 0);
    write("bin1/tool", "x"); // not executable
    write("bin2/tool", "x");
    ASSERT_EQ(chmod(path("bin2/tool").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path("bin1/dirtool").c_str(), 0700), 0);

    // Empty entries at the start, middle and end must not end the search. In bin1 the tool lacks
    // its execute bit and dirtool is a folder, so the first is found in bin2 and the second not at
    // all.
    setenv("PATH", ("::" + path("bin1") + "::" + path("bin2") + ":").c_str(), 1);
    EXPECT_EQ(show(KtPathLookup("tool")), path("bin2/tool"));
    EXPECT_EQ(show(KtPathLookup("dirtool")), "N");
    EXPECT_EQ(show(KtPathLookup("missing")), "N");
    unsetenv("PATH");
    EXPECT_EQ(show(KtPathLookup("tool")), "N");
}

TEST(KtFileSystem, ExecutablePathIsThisProgram) {
    KtStr self = KtExecutablePath();
    ASSERT_FALSE(self.isNull());
    // Tied to the name of the test program, so renaming the build target breaks this check.
    EXPECT_EQ(show(KtBaseName(self.chars())), "toolkit_KtFileTest");
}

// Only a regular file (also behind a link) is kept open, readable from its start; a named pipe
// (never waited on), a device or a directory is refused with its reason, and a missing file is
// left for the caller to report.
TEST_F(KtFileFixture, OpenRegularFileKeepsOnlyRegularFiles) {
    write("file", "text");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(path("fifo").c_str(), path("to-fifo").c_str()), 0);
    ASSERT_EQ(symlink(path("file").c_str(), path("to-file").c_str()), 0);
    struct Case {
        std::string path;
        Texts reasons; // empty: the file is kept open
    };
    const Case cases[] = {
        {path("file"), {}},
        {path("to-file"), {}},
        {path("fifo"), {"E:File is not a regular file."}},
        {path("to-fifo"), {"E:File is not a regular file."}},
        {"/dev/null", {"E:File is not a regular file."}},
        {path("sub"), {"E:" + path("sub") + " is a directory."}},
        {path("none"), {}},
    };
    // Opening a named pipe for reading can wait for a writer without end. The alarm then kills the
    // process instead of letting the run hang.
    alarm(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        KtMessageList list;
        const int fd = KtOpenRegularFile(c.path.c_str(), &list);
        EXPECT_EQ(messages(list), c.reasons);
        // The missing file gives no message and no descriptor, so an empty list of reasons alone
        // does not mean that the open succeeded.
        const bool kept = c.reasons.empty() && c.path != path("none");
        EXPECT_EQ(fd >= 0, kept);
        if (fd >= 0) {
            std::string bytes;
            // Getting the whole text shows that the descriptor still stands at the start. It
            // belongs to the caller, who closes it.
            EXPECT_TRUE(KtReadAll(fd, &bytes));
            EXPECT_EQ(bytes, "text");
            close(fd);
        }
    }
    // Cancels the alarm, which would otherwise kill a later test.
    alarm(0);
}

TEST_F(KtFileFixture, CheckReadable) {
    write("file", "x");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    KtMessageList list;

    ASSERT_EQ(symlink(path("fifo").c_str(), path("to-fifo").c_str()), 0);
    ASSERT_EQ(symlink(path("file").c_str(), path("to-file").c_str()), 0);
    EXPECT_TRUE(KtCheckReadable(path("file").c_str(), &list));
    EXPECT_TRUE(KtCheckReadable(path("to-file").c_str(), &list));
    EXPECT_FALSE(list.hasMessages());

    // A named pipe without a writer, also behind a link, and a device are refused at once,
    // without waiting for a writer; the alarm ends a check that blocks.
    alarm(10);
    for (const std::string& special : {path("fifo"), path("to-fifo"), std::string("/dev/null")}) {
        SCOPED_TRACE(special);
        list.clear();
        EXPECT_FALSE(KtCheckReadable(special.c_str(), &list));
        // The reason is added first and the general message after it, so the general one comes
        // first in this newest-first view.
        EXPECT_EQ(messages(list), (Texts{"E:Unable to read \"" + special + "\".",
                                         "E:File is not a regular file."}));
    }
    alarm(0);
    list.clear();

    EXPECT_FALSE(KtCheckReadable(path("sub").c_str(), &list));
    // A directory gets a single message, without a general one in front of it.
    EXPECT_EQ(messages(list), Texts{"E:" + path("sub") + " is a directory."});
    list.clear();

    EXPECT_FALSE(KtCheckReadable(path("none").c_str(), &list));
    EXPECT_EQ(messages(list),
              (Texts{"E:Unable to open \"" + path("none") + "\".", "E:File does not exist."}));
    list.clear();

    // A name that cannot be opened for another reason than its absence says that reason, not
    // that the file is missing.
    ASSERT_EQ(symlink(path("loop-b").c_str(), path("loop-a").c_str()), 0);
    // The two links point at each other, so following either never ends and the system gives up.
    ASSERT_EQ(symlink(path("loop-a").c_str(), path("loop-b").c_str()), 0);
    ASSERT_EQ(mkdir(path("closed").c_str(), 0700), 0);
    write("closed/file", "x");
    // Without the execute bit a folder cannot be searched, so the file in it cannot be opened even
    // though it exists.
    ASSERT_EQ(chmod(path("closed").c_str(), 0600), 0);
    struct Unopenable {
        std::string path;
        std::string reason;
        bool asRootToo;
    };
    // The second name is one character over the system limit. In "file/below" a regular file
    // stands where a folder is needed, and that is reported like a missing file. Only the
    // permission case depends on not being root.
    const Unopenable unopenable[] = {
        {path("loop-a"), "Too many levels of symbolic links.", true},
        {path(std::string(NAME_MAX + 1, 'n')), "File name too long.", true},
        {path("file/below"), "File does not exist.", true},
        {path("closed/file"), "Permission denied.", false},
    };
    for (const Unopenable& u : unopenable) {
        if (!u.asRootToo && isRoot())
            continue;
        SCOPED_TRACE(u.reason);
        list.clear();
        EXPECT_FALSE(KtCheckReadable(u.path.c_str(), &list));
        EXPECT_EQ(messages(list), (Texts{"E:Unable to open \"" + u.path + "\".", "E:" + u.reason}));
    }
    // Search permission is given back so that the scratch folder can be emptied at the end.
    ASSERT_EQ(chmod(path("closed").c_str(), 0700), 0);
    list.clear();

    if (!isRoot()) {
        // Write-only: the file exists, but its owner may not read it.
        ASSERT_EQ(chmod(path("file").c_str(), 0200), 0);
        EXPECT_FALSE(KtCheckReadable(path("file").c_str(), &list));
        EXPECT_EQ(messages(list),
                  (Texts{"E:Unable to read \"" + path("file") + "\".",
                         "E:Insufficient access to read file.  Check permissions."}));
    }
}

TEST_F(KtFileFixture, CheckWritable) {
    write("file", "x");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    KtMessageList list;

    EXPECT_TRUE(KtCheckWritable(path("file").c_str(), &list));
    // A file that does not exist yet passes when its folder can take it.
    EXPECT_TRUE(KtCheckWritable(path("new").c_str(), &list));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // A bare name has no folder part, so the working directory is the one that counts.
    EXPECT_TRUE(KtCheckWritable("new", &list));
    EXPECT_FALSE(list.hasMessages());

    struct Case {
        std::string path;
        Texts expected;
    };
    // The first message names the file and the second gives the reason. The empty name has no
    // folder to look at, which is a reason of its own.
    const Case cases[] = {
        {path("sub"), {"E:File \"" + path("sub") + "\" is unwritable.", "E:File is a directory."}},
        {path("missing/new"),
         {"E:File \"" + path("missing/new") + "\" is unwritable.",
          "E:Parent directory \"" + path("missing") + "\" does not exist."}},
        {"", {"E:File \"\" is unwritable.", "E:Unable to determine the directory for \"\"."}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        list.clear();
        EXPECT_FALSE(KtCheckWritable(k.path.c_str(), &list));
        EXPECT_EQ(messages(list), k.expected);
    }

    if (!isRoot()) {
        list.clear();
        ASSERT_EQ(chmod(path("file").c_str(), 0400), 0);
        EXPECT_FALSE(KtCheckWritable(path("file").c_str(), &list));
        EXPECT_EQ(messages(list),
                  (Texts{"E:File \"" + path("file") + "\" is unwritable.",
                         "E:Insufficient access to write to existing file.  Check permissions."}));
        list.clear();
        ASSERT_EQ(chmod(path("sub").c_str(), 0500), 0);
        // The file does not exist, so the permissions of its folder decide, and the message names
        // that folder.
        EXPECT_FALSE(KtCheckWritable(path("sub/new").c_str(), &list));
        EXPECT_EQ(messages(list), (Texts{"E:File \"" + path("sub/new") + "\" is unwritable.",
                                         "E:Insufficient access to create file in \"" +
                                             path("sub") + "\".  Check permissions."}));
        ASSERT_EQ(chmod(path("sub").c_str(), 0700), 0);
    }
}

TEST_F(KtFileFixture, DefaultChecksReportOnDefaultList) {
    KtDefaultMessageList.clear();
    EXPECT_FALSE(KtCheckReadableDefault(path("none").c_str()));
    EXPECT_FALSE(KtCheckWritableDefault(path("none/x").c_str()));
    // Each of the two checks adds two messages, a general one and its reason. The list is shared
    // by the whole process, hence the clearing before and after.
    EXPECT_EQ(messages(KtDefaultMessageList).size(), 4u);
    KtDefaultMessageList.clear();
}

TEST(KtFileSystem, CreationModeIsKept) {
    EXPECT_EQ(KtFileCreationMode(), 0666);
    KtSetFileCreationMode(0600);
    EXPECT_EQ(KtFileCreationMode(), 0600);
    // The mode is shared by the process, so the value it started with is put back for files
    // created by later tests.
    KtSetFileCreationMode(0666);
}

} // namespace
