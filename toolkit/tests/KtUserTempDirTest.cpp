/*
 * Checks how the per-user temporary directory is named, created and vetted, and how private files
 * are opened. Each test works inside a scratch directory of its own, which the fixture removes
 * afterwards. The cases build real files, links and modes there and compare the status returned,
 * or look at what appeared on disk.
 */
#include "toolkit/KtUserTempDir.h"

#include "toolkit/testsupport/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class KtUserTempDirTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch.empty()); }
    void TearDown() override { EXPECT_TRUE(dir.remove()); }
    testsupport::ScratchDir dir;
    // Must stay declared after dir, because members are initialised in declaration order and this
    // one reads dir.path().
    const std::string scratch = dir.path();
};

TEST_F(KtUserTempDirTest, NameHoldsTheUserId) {
    char buf[64];
    KtFormatUserTempDir(buf, sizeof buf, "/base");
    EXPECT_EQ(std::string(buf), "/base/vandra-" + std::to_string(getuid()));
    // A size of 8 leaves room for seven characters and the terminator, hence "/base/v".
    KtFormatUserTempDir(buf, 8, "/base");
    EXPECT_EQ(std::string(buf), "/base/v");
}

TEST_F(KtUserTempDirTest, CreatesMissingDirectoryPrivate) {
    const std::string dir = scratch + "/private";
    EXPECT_EQ(KtEnsurePrivateDir(dir.c_str(), false), KtPrivateDirCannotCreate);
    // With the umask cleared, the mode 0700 found below can only come from the function itself.
    const mode_t oldMask = umask(0);
    EXPECT_EQ(KtEnsurePrivateDir(dir.c_str(), true), KtPrivateDirOk);
    umask(oldMask);
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(KtEnsurePrivateDir(dir.c_str(), true), KtPrivateDirOk);
}

TEST_F(KtUserTempDirTest, RefusesWhatOthersCouldControl) {
    const std::string file = scratch + "/file";
    const std::string link = scratch + "/link";
    const std::string shared = scratch + "/shared";
    const std::string real = scratch + "/real";
    ASSERT_EQ(close(open(file.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    // The link leads to a directory that is accepted under its own path, so the refusal is due to
    // the link alone.
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // mkdir's mode is reduced by the umask, so the open mode is set separately.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    struct Case {
        std::string path;
        KtPrivateDirStatus expected;
    } cases[] = {
        {file, KtPrivateDirNotDirectory},
        {link, KtPrivateDirNotDirectory},
        {shared, KtPrivateDirOpenToOthers},
        {real, KtPrivateDirOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KtEnsurePrivateDir(c.path.c_str(), true), c.expected) << c.path;
}

TEST_F(KtUserTempDirTest, RefusesDirectoryOfAnotherUser) {
    // An ordinary user finds a foreign directory in "/", which normally belongs to root. Root
    // would own that one, so it gives a directory away with chown instead.
    std::string foreign = "/";
    if (getuid() == 0) {
        foreign = scratch + "/foreign";
        ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(KtEnsurePrivateDir(foreign.c_str(), true), KtPrivateDirWrongOwner);
    EXPECT_STREQ(KtPrivateDirProblem(KtPrivateDirWrongOwner), "is owned by another user");
}

TEST_F(KtUserTempDirTest, PrivateFilesAreNeverOpenedThroughLinks) {
    const std::string target = scratch + "/target";
    const std::string link = scratch + "/link";
    // The target does not exist, so following the link while creating would make it appear; the
    // access() check shows it did not.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_LT(KtOpenPrivateFile(link.c_str(), O_APPEND), 0);
    EXPECT_NE(access(target.c_str(), F_OK), 0);

    const std::string plain = scratch + "/plain";
    const int fd = KtOpenPrivateFile(plain.c_str(), O_EXCL);
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat st;
    ASSERT_EQ(stat(plain.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    // The file exists by now, so exclusive creation has to fail.
    EXPECT_LT(KtOpenPrivateFile(plain.c_str(), O_EXCL), 0);
}

} // namespace
