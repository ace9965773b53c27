// Directory listing, recursive search and tree removal.
#include "toolkit/KtDirList.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "toolkit/testsupport/ProcessTestSupport.h"

using namespace testsupport;

namespace {

// Keeps the array's order, so comparing the result with an expected list checks the sort order as
// well as the contents.
std::vector<std::string> names(const KtArray<KtStr>& array) {
    std::vector<std::string> out;
    for (int i = 0; i < array.count(); ++i)
        out.push_back(array[i].chars());
    return out;
}

// Takes its argument by value and so leaves the caller's list alone. It serves checks in which
// only the set of results matters, not the order they were found in.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Gives access and modification time the same whole second, so files written moments apart can be
// told apart by time.
void setModTime(const std::string& path, time_t when) {
    struct timeval times[2] = {{when, 0}, {when, 0}};
    utimes(path.c_str(), times);
}

class DirListTest : public ::testing::Test {
protected:
    // f1, f2 files; d1 directory; lf a link to f1; ld a link to d1; dangling a broken link.
    void SetUp() override {
        writeFile(dir.file("f1"), "1");
        writeFile(dir.file("f2"), "2");
        mkdir(dir.file("d1").c_str(), 0755);
        // Relative targets are resolved from the directory that holds the link, so these work
        // wherever the scratch directory lies.
        symlink("f1", dir.file("lf").c_str());
        symlink("d1", dir.file("ld").c_str());
        symlink("nowhere", dir.file("dangling").c_str());
    }
    ScratchDir dir;
    // Shared by successive calls within a test without being cleared, so a listing that appended
    // instead of replacing would fail at its second call.
    KtDArray<KtStr> out;
};

TEST_F(DirListTest, WhichSelectsFilesAllOrDirectories) {
    struct Case {
        int which;
        std::vector<std::string> expected;
    };
    // 0 selects everything but directories, 1 everything, 2 directories only. A link counts as
    // what it points to: ld is listed with d1 under 2, lf with the files under 0. The broken link
    // has no target to inspect and counts as a non-directory. The entries "." and ".." do not
    // appear in any mode.
    const Case cases[] = {
        {0, {"dangling", "f1", "f2", "lf"}},
        {1, {"d1", "dangling", "f1", "f2", "ld", "lf"}},
        {2, {"d1", "ld"}},
    };
    for (const Case& c : cases) {
        KtListDirectoryAll(out, dir.path().c_str(), c.which, 1, nullptr);
        EXPECT_EQ(c.expected, names(out)) << "which " << c.which;
    }
}

TEST_F(DirListTest, EmptyAndUnreadableDirectoriesGiveEmptyLists) {
    ScratchDir empty;
    // The leftover entry shows that a listing with no results still empties the array.
    out.append(KtStr("stale"));
    KtListDirectoryAll(out, empty.path().c_str(), 1, 1, nullptr);
    EXPECT_EQ(0, out.count());
    KtListDirectoryAll(out, dir.file("no-such-dir").c_str(), 1, 0, nullptr);
    EXPECT_EQ(0, out.count());
}

TEST_F(DirListTest, PatternsKeepNamesMatchingAnyAlternative) {
    ScratchDir d;
    // The pattern must cover the whole name: "c.psp.bak" goes on after the match, and "psp" lacks
    // the dot.
    for (const char* n : {"a.psp", "b.pdf", "c.psp.bak", "psp", "d.txt"})
        writeFile(d.file(n), "");
    KtListDirectoryAll(out, d.path().c_str(), 1, 1, "*.psp|*.pdf");
    EXPECT_EQ((std::vector<std::string>{"a.psp", "b.pdf"}), names(out));
}

TEST_F(DirListTest, SortsByTimeNewestFirstUnlessAnOrderIsGiven) {
    ScratchDir d;
    // Neither the order of creation nor the order by name (mid, new, old) equals the order by
    // time, so a wrong key cannot pass by chance.
    const char* order[] = {"mid", "old", "new"};
    const time_t when[] = {2000000, 1000000, 3000000};
    for (int i = 0; i < 3; ++i) {
        writeFile(d.file(order[i]), "");
        // Must follow the write, which itself sets the modification time to now.
        setModTime(d.file(order[i]), when[i]);
    }
    KtListDirectoryAll(out, d.path().c_str(), 1, 2, nullptr);
    EXPECT_EQ((std::vector<std::string>{"new", "mid", "old"}), names(out));
    // The argument after the sort key is the order. With key 2 (time), order 0 puts the oldest
    // first, the reverse of what KtListDirectoryAll gives for the same key.
    KtListDirectory(out, d.path().c_str(), 1, 2, 0, nullptr);
    EXPECT_EQ((std::vector<std::string>{"old", "mid", "new"}), names(out));
    // Key 1 sorts by name and order 1 reverses it, so "old" comes before "new" and "mid".
    KtListDirectory(out, d.path().c_str(), 1, 1, 1, nullptr);
    EXPECT_EQ((std::vector<std::string>{"old", "new", "mid"}), names(out));
}

TEST_F(DirListTest, NamesSortInByteOrderOnceTheLocaleIsSet) {
    EnvGuard lang("LANG", "en_US.UTF-8");
    ScratchDir d;
    // In byte order 'B' (66) and 'Z' (90) come before '_' (95) and 'a' (97). A dictionary-style
    // collation would put apple before Banana and fail here.
    for (const char* n : {"apple", "Banana", "_x", "Zed", "banana"})
        writeFile(d.file(n), "");
    KtListDirectoryAll(out, d.path().c_str(), 1, 1, nullptr);
    EXPECT_EQ((std::vector<std::string>{"Banana", "Zed", "_x", "apple", "banana"}), names(out));
}

TEST(DirListSort, ManyEqualKeysSortQuicklyAndKeepTheirOrder) {
    // Entries whose status cannot be read all have time 0: a sort that degrades on equal keys
    // would take minutes here, or overflow the stack.
    ScratchDir d;
    KtDArray<KtStr> given;
    const int n = 200000;
    given.resize(n);
    for (int i = 0; i < n; ++i) {
        given[i] = "";
        // 7919 shares no factor with 200000, so the names are all different and run 000000,
        // 007919, 015838 and so on, out of name order. A sort that broke ties by name would be
        // noticed. The largest product, 199999 * 7919, still fits a 32-bit int.
        given[i].format("missing%06d", (i * 7919) % n);
    }
    KtDArray<KtStr> out;
    auto start = std::chrono::steady_clock::now();
    // Reversing the order must not reverse entries with equal keys, so both rounds expect the
    // given sequence unchanged.
    for (int order : {0, 1}) {
        KtFilterDirectoryEntries(out, d.path().c_str(), given, 1, 2, order, nullptr);
        // An assertion, because the loop below indexes out up to n.
        ASSERT_EQ(n, out.count());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(given[i], out[i]) << i;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(DirListSortDeath, AnUnknownSortKeyAborts) {
    KtDArray<KtStr> out;
    // The other tests pass sort keys 0, 1 and 2; 3 is outside that range. The abort happens in a
    // child process, so the test program itself carries on.
    EXPECT_DEATH(KtListDirectoryAll(out, "/", 1, 3, nullptr), "Unknown sort by type.");
}

TEST(RemoveDirectoryTree, RemovesTheTreeButNeverFollowsLinks) {
    ScratchDir outside;
    writeFile(outside.file("keep"), "k");
    ScratchDir top;
    std::string tree = top.file("tree");
    mkdir(tree.c_str(), 0755);
    mkdir((tree + "/sub").c_str(), 0755);
    mkdir((tree + "/sub/deeper").c_str(), 0755);
    writeFile(tree + "/sub/deeper/f", "f");
    writeFile(tree + "/g", "g");
    // A link inside the tree to a directory outside it: the link must go while the "keep" file
    // behind it stays.
    symlink(outside.path().c_str(), (tree + "/sub/out").c_str());
    EXPECT_TRUE(KtRemoveDirectoryTree(tree.c_str()));
    EXPECT_FALSE(exists(tree));
    EXPECT_EQ("k", readFile(outside.file("keep")));

    // The tree is already gone, so a second removal reports failure. A path to a plain file is
    // refused too, and the file is left in place.
    EXPECT_FALSE(KtRemoveDirectoryTree(tree.c_str()));
    writeFile(top.file("file"), "");
    EXPECT_FALSE(KtRemoveDirectoryTree(top.file("file").c_str()));
    EXPECT_TRUE(exists(top.file("file")));
}

// Subdirectories are removed before any file of their parent, so a tree whose subdirectory
// cannot be removed keeps all its files. Runs in a child as an unprivileged user, for whom a
// read-only subdirectory makes the removal fail.
TEST(RemoveDirectoryTreeDeath, AFailingSubdirectoryLeavesTheFilesBesideIt) {
    // The exit code tells what went wrong: 3 and 4 are failed preparations, 2 is a failed check.
    // The group is changed before the user, since an ordinary user may no longer change it. The
    // directory is created after that switch, so the unprivileged user owns it. Mode 0500 on sub
    // forbids deleting sub/x, so the first removal must return false with all 20 files left;
    // restoring 0755 lets the second call clean up.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            char tmpl[] = "/tmp/ktrmtreeXXXXXX";
            if (!mkdtemp(tmpl))
                _exit(4);
            std::string top = tmpl;
            const int files = 20;
            for (int i = 0; i < files; ++i)
                writeFile(top + "/f" + std::to_string(i), "");
            mkdir((top + "/sub").c_str(), 0755);
            writeFile(top + "/sub/x", "");
            chmod((top + "/sub").c_str(), 0500);
            bool removed = KtRemoveDirectoryTree(top.c_str());
            int left = 0;
            for (int i = 0; i < files; ++i)
                left += exists(top + "/f" + std::to_string(i)) ? 1 : 0;
            chmod((top + "/sub").c_str(), 0755);
            KtRemoveDirectoryTree(top.c_str());
            _exit(!removed && left == files ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(FindFiles, FindsMatchesAtEveryDepthAndSurvivesLinkLoops) {
    ScratchDir d;
    mkdir(d.file("a").c_str(), 0755);
    mkdir(d.file("a/b").c_str(), 0755);
    writeFile(d.file("x.psp"), "");
    writeFile(d.file("a/y.psp"), "");
    writeFile(d.file("a/b/z.psp"), "");
    writeFile(d.file("a/b/z.txt"), "");
    mkdir(d.file("a/dir.psp").c_str(), 0755);
    // Following this link would find the same files again under longer paths such as a/b/up/x.psp,
    // without end.
    symlink("../..", d.file("a/b/up").c_str()); // leads back to the top
    struct Case {
        int mode;
        std::vector<std::string> expected;
    };
    // Mode 0 finds files, 1 files and directories, 2 directories only. The directory a/dir.psp
    // matches the pattern and so separates the three.
    const Case cases[] = {
        {0, {"/a/b/z.psp", "/a/y.psp", "/x.psp"}},
        {1, {"/a/b/z.psp", "/a/dir.psp", "/a/y.psp", "/x.psp"}},
        {2, {"/a/dir.psp"}},
    };
    for (const Case& c : cases) {
        KtArray<KtStr> found;
        KtFindFiles(found, d.path().c_str(), "*.psp", c.mode);
        std::vector<std::string> expected;
        for (const std::string& e : c.expected)
            expected.push_back(d.path() + e);
        EXPECT_EQ(expected, sorted(names(found))) << "mode " << c.mode;
    }
    KtArray<KtStr> none;
    // A search that starts at a file finds nothing, not even that file, although "*" matches its
    // name.
    KtFindFiles(none, d.file("x.psp").c_str(), "*", 1);
    EXPECT_EQ(0, none.count());
}

} // namespace
