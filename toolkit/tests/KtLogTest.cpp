/*
 * Writes real log entries and compares the resulting files and captured standard error: the stamp
 * and prefix of a line, the move of an oversized log to the previous-log path, and the refusal of
 * unsuitable files and folders. Apart from the default-path test, the tests share a fixture that
 * points the process-wide log settings at a fresh scratch folder. Those settings outlive a test,
 * and tests change them freely because the next SetUp sets them again. The built-in paths are not
 * put back, so the default-path test has to run before the fixture tests in the same process.
 */
#include "toolkit/KtLog.h"

#include "toolkit/KtSystem.h"
#include "toolkit/KtUserTempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using testsupport::readFile;
using testsupport::writeFile;

// Only the digit counts are checked, so the pattern holds at whatever time the test runs.
// MatchesRegex must match the whole text, so this pattern plus a message also proves that the file
// holds just that one line.
const char* kLinePattern = "\\([0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\) ";

TEST(KtLogDefaultsTest, FilesLiveInThePrivateUserDirectory) {
    // The folder name ends in the numeric user id: for user 1000 the log is
    // vandra-1000/default.log below the temporary folder.
    const std::string dir =
        std::string(KtTempDir().chars()) + "/vandra-" + std::to_string(getuid());
    EXPECT_EQ(std::string(KtUserTempDir()), dir);
    EXPECT_EQ(std::string(KtLogFile().chars()), dir + "/default.log");
    EXPECT_EQ(std::string(KtPreviousLogFile().chars()), dir + "/default.last_log");
}

class KtLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty path the log would become /default.log, so a failure here has to stop
        // before the setters run.
        ASSERT_FALSE(scratchDir.path().empty());
        scratch = scratchDir.path();
        log = scratch + "/default.log";
        previous = scratch + "/default.last_log";
        KtSetLogFile(log.c_str());
        KtSetPreviousLogFile(previous.c_str());
        KtSetLogPrefix(KtStr());
        // The rotation tests build their file sizes around this limit, 100000 and 100001 bytes;
        // change them together.
        KtSetLogMaxSize(100000);
    }
    void TearDown() override { ASSERT_TRUE(scratchDir.remove()); }

    testsupport::ScratchDir scratchDir;
    std::string scratch, log, previous;
};

TEST_F(KtLogTest, FirstEntryCreatesThePrivateLogWithOneLine) {
    KtLog("opened %s with %d items", "dialog", 3);
    const std::string text = readFile(log);
    EXPECT_THAT(text,
                testing::MatchesRegex(std::string(kLinePattern) + "opened dialog with 3 items\n"));
    struct stat st;
    ASSERT_EQ(lstat(log.c_str(), &st), 0);
    // The mask keeps only the permission bits: the owner may read and write, nobody else may do
    // anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    KtLog("second");
    EXPECT_THAT(readFile(log), testing::EndsWith(") second\n"));
    // The first line must still start at offset 0, which shows that the second entry was appended
    // and did not replace the file.
    EXPECT_EQ(readFile(log).find(text), 0u);
}

TEST_F(KtLogTest, LogBeyondTheLimitIsMovedAside) {
    // The limit is compared with the size before the new entry. A log of exactly 100000 bytes
    // still takes the entry, although it then exceeds the limit; one byte more and it is moved
    // first.
    struct Case {
        size_t size;
        bool rotated;
    } cases[] = {{100000, false}, {100001, true}};
    for (const Case& c : cases) {
        const std::string old(c.size, 'x');
        writeFile(log, old);
        writeFile(previous, "older generation");
        KtLog("next");
        if (c.rotated) {
            EXPECT_EQ(readFile(previous), old);
            EXPECT_THAT(readFile(log), testing::MatchesRegex(std::string(kLinePattern) + "next\n"));
        } else {
            EXPECT_EQ(readFile(previous), "older generation");
            EXPECT_EQ(readFile(log).find(old), 0u);
            EXPECT_THAT(readFile(log), testing::EndsWith(") next\n"));
        }
    }
}

// The 50 bytes are well over the limit of 10, yet KtLogAppend must add to the file without the
// size check that KtLog makes.
TEST_F(KtLogTest, AppendAloneNeverRotates) {
    KtSetLogMaxSize(10);
    writeFile(log, std::string(50, 'x'));
    KtLogAppend("plain");
    EXPECT_EQ(readFile(log).substr(0, 50), std::string(50, 'x'));
    EXPECT_NE(access(previous.c_str(), F_OK), 0);
}

TEST_F(KtLogTest, PrefixStartsEveryLineAndEveryComplaint) {
    KtSetLogPrefix("vandra");
    KtLog("with prefix");
    EXPECT_THAT(readFile(log),
                testing::MatchesRegex(std::string("vandra: ") + kLinePattern + "with prefix\n"));
    // The folder "missing" does not exist, so creating the file fails and two complaints follow,
    // each with the prefix.
    KtSetLogFile((scratch + "/missing/default.log").c_str());
    CaptureStderr();
    KtLog("lost");
    EXPECT_EQ(GetCapturedStderr(), "vandra: Unable to create \"" + scratch +
                                       "/missing/default.log\".\nvandra: Unable to create log "
                                       "file.\n");
}

TEST_F(KtLogTest, LongMessagesAreCut) {
    const std::string longText(2000, 'm');
    KtLog("%s", longText.c_str());
    const std::string text = readFile(log);
    const size_t start = text.find(") ") + 2;
    // The message is cut to 1023 characters and the line feed comes on top, so a cut entry still
    // ends its line.
    EXPECT_EQ(text.substr(start), std::string(1023, 'm') + "\n");
}

TEST_F(KtLogTest, CreateAndRemove) {
    writeFile(log, "old content");
    EXPECT_TRUE(KtCreateLogFile());
    EXPECT_EQ(readFile(log), "");
    writeFile(previous, "p");
    KtRemoveLogFiles();
    EXPECT_NE(access(log.c_str(), F_OK), 0);
    EXPECT_NE(access(previous.c_str(), F_OK), 0);
}

// A log that cannot be moved aside keeps its contents instead of being truncated.
TEST_F(KtLogTest, FailedRotationKeepsTheLog) {
    // The target folder does not exist, so the rename must fail. The new entry is then dropped:
    // the log has to equal its old 100001 bytes exactly.
    KtSetPreviousLogFile((scratch + "/gone/default.last_log").c_str());
    const std::string old(100001, 'x');
    writeFile(log, old);
    CaptureStderr();
    KtLog("next");
    EXPECT_EQ(GetCapturedStderr(), "Unable to rename log file.\n");
    EXPECT_EQ(readFile(log), old);
}

TEST_F(KtLogTest, LinksPlantedAsLogFilesAreNotFollowed) {
    const std::string target = scratch + "/target";
    writeFile(target, "precious");
    ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
    CaptureStderr();
    KtLog("entry");
    // KtCreateLogFile empties an ordinary log, so this call checks that truncating does not reach
    // the link's target either.
    KtCreateLogFile();
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_THAT(err, testing::HasSubstr("Unable to open log file.\n"));

    const std::string dangling = scratch + "/dangling.log";
    ASSERT_EQ(symlink((scratch + "/nothing").c_str(), dangling.c_str()), 0);
    KtSetLogFile(dangling.c_str());
    CaptureStderr();
    KtLog("entry");
    EXPECT_THAT(GetCapturedStderr(), testing::HasSubstr("Unable to create log file.\n"));
    // Creating a file through the dangling link would have made "nothing" appear.
    EXPECT_NE(access((scratch + "/nothing").c_str(), F_OK), 0);
}

TEST_F(KtLogTest, SpecialFilesAsLogFilesAreRefusedOnceWithoutBlocking) {
    struct Case {
        const char* what;
        bool atPrevious; // in place of the previous log (the log is then due to be moved)
        bool fifo;       // a named pipe that nobody reads, else a directory
    };
    const Case cases[] = {
        {"pipe as the log", false, true},
        {"directory as the log", false, false},
        {"pipe as the previous log", true, true},
        {"directory as the previous log", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        const std::string logPath = dir.file("default.log");
        const std::string previousPath = dir.file("default.last_log");
        const std::string special = c.atPrevious ? previousPath : logPath;
        if (c.fifo)
            ASSERT_EQ(mkfifo(special.c_str(), 0600), 0);
        else
            ASSERT_EQ(mkdir(special.c_str(), 0700), 0);
        // The previous path matters only when a log is due to be moved, hence the size one byte
        // over the limit.
        if (c.atPrevious)
            writeFile(logPath, std::string(100001, 'x'));
        KtSetLogFile(logPath.c_str());
        KtSetPreviousLogFile(previousPath.c_str());
        alarm(10); // an open that waits for a reader of the pipe ends the test
        CaptureStderr();
        // Six writes and one create attempt run into the same special file, but the exact
        // comparison below allows a single complaint.
        for (int i = 0; i < 3; ++i) {
            KtLog("entry %d", i);
            KtLogAppend("appended");
        }
        EXPECT_FALSE(KtCreateLogFile());
        const std::string err = GetCapturedStderr();
        // A pending alarm would otherwise kill the process during a later case or test.
        alarm(0);
        EXPECT_EQ("Refusing to use log file \"" + special + "\": it is not a regular file.\n", err);
        if (c.atPrevious) {
            EXPECT_EQ(std::string(100001, 'x'), readFile(logPath));
        }

        // Another place for the log is used again.
        KtSetLogFile(log.c_str());
        KtSetPreviousLogFile(previous.c_str());
        KtLog("usable again");
        EXPECT_THAT(readFile(log), testing::EndsWith(") usable again\n"));
        ASSERT_TRUE(dir.remove());
    }
}

TEST_F(KtLogTest, FolderOthersCanWriteIsRefused) {
    const std::string shared = scratch + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // The mode given to mkdir is reduced by the umask, so chmod is needed to really open the
    // folder to others.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    KtSetLogFile((shared + "/default.log").c_str());
    CaptureStderr();
    KtLog("entry");
    const std::string err = GetCapturedStderr();
    EXPECT_THAT(err, testing::HasSubstr("Refusing to use log folder \"" + shared +
                                        "\": it is writable by other users.\n"));
    EXPECT_NE(access((shared + "/default.log").c_str(), F_OK), 0);
}

} // namespace
