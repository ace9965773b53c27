// The file selection state over a widget side held in memory and real scratch trees: what a
// listing shows, how typed filters, directory patterns and paths are taken, the selection
// text, sorting, hidden files, the new-directory rules, missing directories offered for
// creation, the history per key, and hostile typed paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <climits>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/KtDirHistLib.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/EnvTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/testsupport/KuFSDialogFake.h"

namespace {

using kwtest::FakeFSDialog;
using Strings = std::vector<std::string>;
using kwtest::historyOf;
using kwtest::touchFile;

// A tree with files, subdirectories, a hidden file, the configuration file, a link to a file
// and one to a directory, a dangling link and a link loop; HOME is its "home" folder.
struct FSStateFixture : ::testing::Test {
    // Declared first and so destroyed last: the dialog and the HOME guard are gone before the
    // directory their paths lie in.
    ScratchDir scratch;
    std::string tree, home;
    std::unique_ptr<EnvGuard> homeGuard;
    // Constructed before SetUp runs, so while HOME still has its outside value; the tests use the
    // dialog only after the guard has set HOME.
    FakeFSDialog dialog;

    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        // Both paths end in "/", as the dialog's own directory does, so they compare directly and
        // a bare name can be appended.
        tree = scratch.file("tree") + "/";
        home = scratch.file("home") + "/";
        mkdir(tree.c_str(), 0755);
        mkdir(home.c_str(), 0755);
        mkdir((tree + "sub").c_str(), 0755);
        mkdir((tree + "other").c_str(), 0755);
        // The times run a, c, b while the names run a, b, c, so an order by time differs from one
        // by name once c.txt is shown.
        touchFile(tree + "a.txt", 1000);
        touchFile(tree + "b.psp", 3000);
        touchFile(tree + "c.txt", 2000);
        symlink((tree + "a.txt").c_str(), (tree + "filelink").c_str());
        symlink((tree + "sub").c_str(), (tree + "linkdir").c_str());
        // The target "gone" is not made by the fixture, so the link itself exists but following it
        // fails.
        symlink((tree + "gone").c_str(), (tree + "dangling").c_str());
        // Each of the two links points to the other, so resolving either one ends in an error and
        // not at a file.
        symlink((tree + "loopB").c_str(), (tree + "loopA").c_str());
        symlink((tree + "loopA").c_str(), (tree + "loopB").c_str());
        // The hidden list is saved into the tree itself, so the tree must exist by now. It also
        // puts the configuration file there that listings must leave out.
        KtList<KtStr> hidden;
        hidden.append(KtStr("c.txt"));
        KtSaveHiddenFiles(hidden, KtStr(tree.c_str()));
        homeGuard = std::make_unique<EnvGuard>("HOME", home.c_str());
        // The history and the default message list belong to the process, not to the dialog. They
        // are cleared before and after each test so that entries cannot pass from one test to the
        // next.
        KtDirHistLib::instance().clear();
        KtDefaultMessageList.clear();
    }
    void TearDown() override {
        KtDirHistLib::instance().clear();
        KtDefaultMessageList.clear();
    }
    // Setting the directory fills no list, which is why the rescan follows; a single call here
    // leaves the fill count at 1. The path is not forced, so an unusable one gives the home
    // directory.
    void showDirectory(const std::string& dir) {
        dialog.setDirectory(KtStr(dir.c_str()), false, true);
        dialog.rescan();
    }
    std::string dir() const { return dialog.directory().charsOrEmpty(); }
};

TEST_F(FSStateFixture, aListingShowsTheParentSubdirectoriesAndFilesButNotTheConfigurationFile) {
    showDirectory(tree);
    EXPECT_EQ(tree, dir());
    // Links are sorted by what they lead to: linkdir stands among the directories and filelink
    // among the files.
    EXPECT_EQ((Strings{"..", "linkdir", "other", "sub"}), dialog.dirs.texts());
    // c.txt is hidden; the dangling link and the loop do not exist as paths.
    EXPECT_EQ((Strings{"a.txt", "b.psp", "filelink"}), dialog.files.texts());
    EXPECT_EQ(1, dialog.files.fills); // one fill per rescan
    EXPECT_EQ(tree + "*", std::string(dialog.filterField.chars()));
    EXPECT_EQ(tree, std::string(dialog.selectionField.chars()));
    ASSERT_EQ(1, dialog.hiddenFiles().count());

    // Showing hidden files puts a two-character marker before each name, "H " or two blanks. The
    // order still follows the bare name: sorted with its marker, "H c.txt" would come last, after
    // the names that start with a blank.
    dialog.hiddenShown = true;
    dialog.rescan();
    EXPECT_EQ((Strings{"  a.txt", "  b.psp", "H c.txt", "  filelink"}), dialog.files.texts());
}

TEST_F(FSStateFixture, theRootDirectoryHasNoParentEntry) {
    showDirectory("/");
    EXPECT_EQ("/", dir());
    // Checked fatally, since the next line reads the first item.
    ASSERT_FALSE(dialog.dirs.items.empty());
    EXPECT_NE("..", dialog.dirs.texts()[0]);
    showDirectory(tree + "sub");
    // An empty directory below the root still lists its parent.
    EXPECT_EQ((Strings{".."}), dialog.dirs.texts());
}

struct PatternCase {
    const char* name;
    const char* filter;
    const char* dirPattern;
    Strings files;
    Strings dirs;
};

// GoogleTest finds this by argument-dependent lookup and prints the name. Without it the raw bytes
// of the struct would be printed, pointers included, which differ between runs.
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.name;
}

class Patterns : public FSStateFixture, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(Patterns, filterTheTwoLists) {
    const PatternCase& c = GetParam();
    dialog.setFilter(KtStr(c.filter));
    // The pattern is only typed into the field here. It takes effect in dirPatternEntered, which
    // also fills both lists, as nothing before it in this test does.
    dialog.dirsField = c.dirPattern;
    dialog.setDirectory(KtStr(tree.c_str()), false, true);
    dialog.dirPatternEntered();
    EXPECT_EQ(c.files, dialog.files.texts());
    EXPECT_EQ(c.dirs, dialog.dirs.texts());
}

// The entry ".." stays whatever the pattern: "s*" leaves "..", "sub" and even "[x", which matches
// nothing, leaves "..". A filter "x/y" gives the same files as "*". The case names become part of
// the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    FSState, Patterns,
    ::testing::Values(
        PatternCase{"TextFiles", "*.txt", "*", {"a.txt"}, {"..", "linkdir", "other", "sub"}},
        PatternCase{"OneCharacter", "?.psp", "s*", {"b.psp"}, {"..", "sub"}},
        PatternCase{"UnclosedBracketsMatchNothing", "[ab", "[x", {}, {".."}},
        PatternCase{"FilterWithSlashBecomesStar", "x/y", "*", {"a.txt", "b.psp", "filelink"},
                    {"..", "linkdir", "other", "sub"}}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

TEST_F(FSStateFixture, anEmptyDirectoryPatternBecomesStarInTheField) {
    dialog.dirsField = "  ";
    showDirectory(tree);
    // The two blanks count as no pattern, and "*" goes both into the field and into the state, so
    // that what is shown is what is applied.
    dialog.dirPatternEntered();
    EXPECT_STREQ("*", dialog.dirsField.chars());
    EXPECT_STREQ("*", dialog.dirPattern().chars());
}

TEST_F(FSStateFixture, unusableDirectoriesGiveTheHomeDirectoryAndForceKeepsThePath) {
    // None of the five leads to a directory: a file, a path below a file, a missing name, an empty
    // text and a link without a target. Without force each one is replaced at once, before any
    // rescan.
    for (const std::string& path : {tree + "a.txt", tree + "a.txt/inside", tree + "missing",
                                    std::string(""), tree + "dangling"}) {
        dialog.setDirectory(KtStr(path.c_str()), false, true);
        EXPECT_EQ(home, dir()) << path;
    }
    // With force the path is taken unchecked and only gets its trailing "/". Whether it exists is
    // settled by the next rescan.
    dialog.setDirectory(KtStr((tree + "missing").c_str()), true, true);
    EXPECT_EQ(tree + "missing/", dir());
    // Hidden, a missing directory is not offered for creation.
    dialog.shown = false;
    dialog.rescan();
    EXPECT_EQ(home, dir());
    EXPECT_TRUE(dialog.questions.empty());
}

TEST_F(FSStateFixture, aMissingDirectoryIsOfferedForCreationWhileShown) {
    // The "%s" and the line break show that the path goes into the question literally and is not
    // read as a format.
    const std::string missing = tree + "new%s\ndir";
    dialog.setDirectory(KtStr(missing.c_str()), true, true);
    // The answer must be queued before the rescan, because the question is asked and answered
    // inside it.
    dialog.answers = {false};
    dialog.rescan();
    ASSERT_EQ(1u, dialog.questions.size());
    EXPECT_EQ("Directory \"" + missing + "/\" does not exist, create it?", dialog.questions[0].text);
    EXPECT_EQ(FakeFSDialog::tag(FakeFSDialog::filterTextTag), dialog.questions[0].parent);
    EXPECT_EQ(home, dir());

    // Declining has moved the dialog to the home directory, so the missing path must be forced in
    // again before the second rescan can ask about it.
    dialog.setDirectory(KtStr(missing.c_str()), true, true);
    dialog.answers = {true};
    dialog.rescan();
    EXPECT_EQ(missing + "/", dir());
    EXPECT_TRUE(KtIsDirectory((missing).c_str()));
}

TEST_F(FSStateFixture, aFailingCreateIsReportedAndFallsBackToHome) {
    // a.txt is a regular file, so no directory can be made below it, whatever the permissions and
    // even for root.
    const std::string impossible = tree + "a.txt/new";
    dialog.setDirectory(KtStr(impossible.c_str()), true, true);
    // Agreeing is needed to reach the attempt; a declined question would also end at home, but
    // without a report.
    dialog.answers = {true};
    dialog.rescan();
    EXPECT_EQ(home, dir());
    ASSERT_EQ(1u, dialog.reports.size());
    ASSERT_FALSE(dialog.reportedTexts.empty());
    EXPECT_EQ("Unable to create \"" + impossible + "/\".", dialog.reportedTexts[0]);
    // The failure was shown through the dialog, and nothing may stay behind in the process-wide
    // list, where a later report could pick it up.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

struct FilterCase {
    const char* name;
    std::string typed;        // "@" stands for the tree
    const char* filterBefore; // the filter before the text is entered
    std::string directory;    // "@" the tree, "~" home
    const char* filter;
    // How many times the user is asked about creating a directory; 0 where the typed directory
    // exists or none is typed.
    size_t questions;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterEntries : public FSStateFixture, public ::testing::WithParamInterface<FilterCase> {
protected:
    // Puts the scratch paths, known only at run time, into the static case texts. With a tree of
    // "/s/tree/", "@other/x*" becomes "/s/tree/other/x*". The text put in is not searched again,
    // so a "~" or "@" inside a scratch path does no harm.
    std::string expand(const std::string& s) {
        std::string out;
        for (char ch : s)
            out += ch == '@' ? tree : ch == '~' ? home : std::string(1, ch);
        return out;
    }
};

TEST_P(FilterEntries, splitIntoDirectoryAndFilter) {
    const FilterCase& c = GetParam();
    // The earlier filter is in place before the listing, because a typed directory without a
    // filter part decides by it whether to keep it or take "*".
    dialog.setFilter(KtStr(c.filterBefore));
    showDirectory(tree);
    // Overwrites the directory and filter that the rescan has just written into the field, as a
    // user's typing would.
    dialog.filterField = expand(c.typed).c_str();
    dialog.filterEntered();
    EXPECT_EQ(expand(c.directory), dir());
    EXPECT_STREQ(c.filter, dialog.filter().chars());
    // The field is written anew from the outcome, so blanks, a declined directory or a replaced
    // filter do not stay visible in it.
    EXPECT_EQ(expand(c.directory) + c.filter, std::string(dialog.filterField.chars()));
    EXPECT_EQ(c.questions, dialog.questions.size());
    if (c.questions) {
        EXPECT_EQ(FakeFSDialog::tag(FakeFSDialog::filterFormTag), dialog.questions[0].parent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FSState, FilterEntries,
    ::testing::Values(
        FilterCase{"EmptyShowsHomeWithStar", "", "*.txt", "~", "*", 0},
        FilterCase{"DirectoryKeepsAWildcardFilter", "@sub/", "*.txt", "@sub/", "*.txt", 0},
        FilterCase{"DirectoryKeepsAQuestionMarkFilter", "@sub/", "a?c", "@sub/", "a?c", 0},
        FilterCase{"DirectoryReplacesAPlainFilter", "@sub/", "abc", "@sub/", "*", 0},
        FilterCase{"LastComponentIsTheFilter", "@sub/*.psp", "*", "@sub/", "*.psp", 0},
        FilterCase{"BareFilterKeepsTheDirectory", "*.c", "*", "@", "*.c", 0},
        FilterCase{"BlanksAroundAreDropped", "  @other/x*  ", "*", "@other/", "x*", 0},
        FilterCase{"MissingDirectoryDeclinedKeepsTheCurrent", "@nope/x*", "*", "@", "x*", 1},
        FilterCase{"MissingDirectoryEndingInSlash", "@nope/", "*", "@", "*", 1}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST_F(FSStateFixture, theSelectionTextFollowsTheDirectoryOnRescan) {
    const struct {
        std::string typed;
        std::string shown;
    } cases[] = {
        {"", tree},
        {"/elsewhere/", tree},
        {home, tree},
        {"/elsewhere/name.txt", tree + "name.txt"},
        {"  plain  ", tree + "plain"},
    };
    // Only the last component survives a rescan, behind the listed directory:
    // "/elsewhere/name.txt" becomes the tree plus "name.txt". A text that ends in "/" has no such
    // component and gives the directory alone.
    for (const auto& c : cases) {
        // Typed before the directory is shown, since the rescan reads the field and then rewrites
        // it.
        dialog.selectionField = c.typed.c_str();
        showDirectory(tree);
        EXPECT_EQ(c.shown, std::string(dialog.selectionField.chars())) << c.typed;
        EXPECT_TRUE(dialog.selectionEditable);
    }
}

TEST_F(FSStateFixture, directoryClicksShowTheirPathAndDoubleClicksChangeToIt) {
    dialog.setFilter(KtStr("*.txt"));
    showDirectory(tree + "sub");
    // The second argument makes the list report the selection as a click would; that report
    // updates the filter field. The ".." is resolved there, so the tree's path appears and not
    // "sub/..".
    ASSERT_TRUE(dialog.dirs.selectText(KtStr(".."), true));
    EXPECT_EQ(tree + "*.txt", std::string(dialog.filterField.chars()));
    EXPECT_EQ(tree + "sub/", dir()); // a click alone does not change it
    dialog.dirDoubleClicked();
    EXPECT_EQ(tree, dir());
    // The filter set at the start outlives the change of directory, so b.psp and filelink are left
    // out.
    EXPECT_EQ((Strings{"a.txt"}), dialog.files.texts());

    // Selected without a report this time: the double click takes its target from the list's
    // selection, not from a click before it.
    dialog.dirs.selectText(KtStr("other"), false);
    dialog.dirDoubleClicked();
    EXPECT_EQ(tree + "other/", dir());
    // Navigation does not write the history.
    EXPECT_TRUE(historyOf("Default").empty());
}

TEST_F(FSStateFixture, choosingAHiddenFileGivesItsBareName) {
    dialog.hiddenShown = true;
    showDirectory(tree);
    // The item is found by its full text, marker included, but the marker must not reach the path,
    // where it would name a file that does not exist.
    ASSERT_TRUE(dialog.files.selectText(KtStr("H c.txt"), true));
    EXPECT_EQ(tree + "c.txt", std::string(dialog.selectionField.chars()));
    EXPECT_EQ(tree + "c.txt", std::string(dialog.path().chars()));
    // With no file chosen the selection falls back to the bare directory.
    dialog.files.deselectAll(true);
    EXPECT_EQ(tree, std::string(dialog.selectionField.chars()));
}

TEST_F(FSStateFixture, aFileNameShowsItsDirectoryAndSelectsTheFile) {
    dialog.setFileName(KtStr((tree + "b.psp").c_str()), false);
    EXPECT_EQ(tree, dir());
    EXPECT_EQ("b.psp", std::string(dialog.files.selectedText().chars()));
    EXPECT_EQ(tree + "b.psp", std::string(dialog.selectionField.chars()));

    // With hidden files shown the item carries its marker and is still found.
    dialog.hiddenShown = true;
    dialog.setFileName(KtStr((tree + "c.txt").c_str()), false);
    EXPECT_EQ("H c.txt", std::string(dialog.files.selectedText().chars()));

    // A path that ends in "/" is a directory as a whole, with no file name to select.
    dialog.setFileName(KtStr((tree + "sub/").c_str()), false);
    EXPECT_EQ(tree + "sub/", dir());

    // Only when shown.
    dialog.shown = false;
    // With the second argument true and the dialog not shown, the path and the selection text are
    // taken but the listed directory stays at sub/.
    dialog.setFileName(KtStr((tree + "other/x").c_str()), true);
    EXPECT_EQ(tree + "sub/", dir());
    EXPECT_EQ(tree + "other/x", std::string(dialog.path().chars()));
    EXPECT_EQ(tree + "other/x", std::string(dialog.selectionField.chars()));
}

TEST_F(FSStateFixture, sortKeysAndDirection) {
    EXPECT_EQ(1, dialog.sortKey());
    EXPECT_FALSE(dialog.descending());
    unlink((tree + "filelink").c_str()); // its target's time would tie with a.txt
    // Newest and also last by name, so it leads in both descending orders below.
    touchFile(tree + "d.txt", 4000);
    showDirectory(tree);
    // Changing to another key sets the direction that key starts with, descending for time and
    // ascending for name; only choosing the current key again flips it.
    dialog.sortKeyChosen(2); // time after name: newest first
    EXPECT_TRUE(dialog.descending());
    EXPECT_EQ(1, dialog.sortArrowDescending);
    EXPECT_EQ((Strings{"d.txt", "b.psp", "a.txt"}), dialog.files.texts());
    dialog.sortKeyChosen(2); // the same key flips
    EXPECT_FALSE(dialog.descending());
    EXPECT_EQ(0, dialog.sortArrowDescending);
    dialog.sortKeyChosen(1); // name after time: ascending
    EXPECT_FALSE(dialog.descending());
    dialog.toggleSortDirection();
    // Descending by name gives d, b, a, the same sequence as newest first (4000, 3000, 1000),
    // because c.txt is hidden.
    EXPECT_EQ((Strings{"d.txt", "b.psp", "a.txt"}), dialog.files.texts());

    // A refresh brings the two sort toggles in line with the state; exactly one of them is on.
    dialog.refresh();
    EXPECT_TRUE(dialog.nameToggle);
    EXPECT_FALSE(dialog.timeToggle);
    dialog.setSortOrder(2, KuFSSortOptions{false, true});
    EXPECT_TRUE(dialog.descending());
    dialog.refresh();
    EXPECT_TRUE(dialog.timeToggle);
    EXPECT_FALSE(dialog.nameToggle);
}

TEST_F(FSStateFixture, theProcessWideDefaultSortKeyStartsNewDialogs) {
    EXPECT_EQ(1, KuFSDialogBase::defaultSortKey);
    // The default is read while a dialog is constructed. It is put back right after, before any
    // check, so that later tests in this process start with 1 again.
    KuFSDialogBase::defaultSortKey = 2;
    FakeFSDialog byTime;
    KuFSDialogBase::defaultSortKey = 1;
    EXPECT_EQ(2, byTime.sortKey());
    EXPECT_TRUE(byTime.descending());
}

TEST_F(FSStateFixture, thePopupTogglesHidingAndSavesTheConfiguration) {
    showDirectory(tree);
    // Items under the pointer count from 1, and 0 stands for none.
    dialog.menuItemAtY = 0; // nothing under the pointer: no menu
    dialog.popupAt(5, 500);
    EXPECT_EQ(0, dialog.popups);

    dialog.menuItemAtY = 1;
    dialog.popupAt(5, 5);
    EXPECT_EQ(1, dialog.popups);
    EXPECT_EQ("a.txt", std::string(dialog.files.selectedText().chars()));
    // The popup selects the item under the pointer and sets the toggle to whether that file is
    // hidden now, which for a.txt is no.
    EXPECT_FALSE(dialog.hiddenToggle);
    EXPECT_TRUE(dialog.hiddenToggleSensitive);
    // The handler reads the toggle's state, so the state is changed first, as the widget does
    // before it reports.
    dialog.hiddenToggle = true;
    dialog.hiddenToggled();
    EXPECT_EQ((Strings{"b.psp", "filelink"}), dialog.files.texts());
    EXPECT_EQ(tree, std::string(dialog.selectionField.chars()));
    // Read back from the directory, which shows that the change was written and not only kept in
    // the dialog.
    KtList<KtStr> saved;
    KtLoadHiddenFiles(saved, KtStr(tree.c_str()));
    EXPECT_TRUE(KtHiddenFilesContain(saved, KtStr("a.txt")));

    // Shown with markers, the item changes its marker in place.
    dialog.hiddenShown = true;
    dialog.rescan();
    // The rescan now lists a.txt again, with its marker, so the third item is c.txt.
    dialog.menuItemAtY = 3; // "H c.txt"
    dialog.popupAt(5, 5);
    EXPECT_TRUE(dialog.hiddenToggle);
    dialog.hiddenToggle = false;
    dialog.hiddenToggled();
    EXPECT_EQ((Strings{"H a.txt", "  b.psp", "  c.txt", "  filelink"}), dialog.files.texts());
    // The list still holds the entries of the first load, so the check below relies on loading to
    // replace them.
    KtLoadHiddenFiles(saved, KtStr(tree.c_str()));
    EXPECT_FALSE(KtHiddenFilesContain(saved, KtStr("c.txt")));
}

TEST_F(FSStateFixture, theHiddenToggleIsInsensitiveWhereTheConfigurationCannotBeWritten) {
    // Permission bits do not stop root, so the directory would stay writable for it.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write everywhere";
    showDirectory(tree + "other");
    touchFile(tree + "other/f");
    dialog.rescan();
    // Write permission goes only after the file is made and listed, and comes back right after the
    // popup, since the entries of a directory without it cannot be removed.
    chmod((tree + "other").c_str(), 0555);
    dialog.menuItemAtY = 1;
    dialog.popupAt(5, 5);
    chmod((tree + "other").c_str(), 0755);
    EXPECT_FALSE(dialog.hiddenToggleSensitive);
}

TEST_F(FSStateFixture, newDirectoryRules) {
    showDirectory(tree);
    dialog.newDirPressed();
    EXPECT_TRUE(dialog.newDir.created);
    EXPECT_TRUE(dialog.newDir.shown);
    const struct {
        const char* name;
        const char* error;
    } refused[] = {
        {"   ", "Enter a directory name."},
        {"sub", "Directory already exists."},
        {"a.txt", "A file with that name already exists."},
    };
    for (const auto& c : refused) {
        // Cleared for each name, so that a count of 1 belongs to this name alone.
        dialog.errors.clear();
        dialog.newDir.text = c.name;
        dialog.newDirOk();
        ASSERT_EQ(1u, dialog.errors.size()) << c.name;
        EXPECT_EQ(c.error, dialog.errors[0].text);
        // The window stays open after a refusal, so the name can be corrected.
        EXPECT_TRUE(dialog.newDir.shown);
    }
    // This name passes the checks, as nothing exists there, and fails only when the directory is
    // made. That failure arrives as a report, not as one of the fixed error texts.
    dialog.newDir.text = "a.txt/deeper";
    dialog.newDirOk();
    EXPECT_EQ(1u, dialog.reports.size());
    EXPECT_TRUE(dialog.newDir.shown);

    // The blanks around the name are dropped before the directory is made, and the list is filled
    // again to show it.
    dialog.newDir.text = " fresh ";
    dialog.newDirOk();
    EXPECT_FALSE(dialog.newDir.shown);
    EXPECT_TRUE(KtIsDirectory((tree + "fresh").c_str()));
    EXPECT_TRUE(dialog.dirs.containsText(KtStr("fresh")));
}

TEST_F(FSStateFixture, theOkCheckOffersTheMissingDirectoryOfTheSelection) {
    showDirectory(tree);
    // Only the directory part of the selection is checked, and it exists, so nothing is asked.
    dialog.selectionField = (tree + "a.txt").c_str();
    EXPECT_TRUE(dialog.checkDirectory());
    EXPECT_TRUE(dialog.questions.empty());

    dialog.selectionField = (tree + "made/x.txt").c_str();
    // One answer is used per question: the first check is declined and returns false, the second
    // is accepted, makes the directory and returns true. The file x.txt need not exist for that.
    dialog.answers = {false, true};
    EXPECT_FALSE(dialog.checkDirectory());
    ASSERT_EQ(1u, dialog.questions.size());
    EXPECT_EQ(FakeFSDialog::tag(FakeFSDialog::selectionFormTag), dialog.questions[0].parent);
    EXPECT_TRUE(dialog.checkDirectory());
    EXPECT_TRUE(KtIsDirectory((tree + "made").c_str()));
}

TEST_F(FSStateFixture, theHistoryIsKeptPerKeyAndShowsUsableEntriesNewestFirst) {
    KtDirHistLib& history = KtDirHistLib::instance();
    history.addEntry(KtStr("Default"), KtStr((tree + "other/").c_str()));
    // This directory does not exist. It stays in the stored history, which still counts 3 entries
    // below, but is left out of what the dialog shows.
    history.addEntry(KtStr("Default"), KtStr((tree + "gone/").c_str()));
    history.addEntry(KtStr("Default"), KtStr((tree + "sub/").c_str()));
    history.addEntry(KtStr("Mapping"), KtStr(home.c_str()));
    showDirectory(tree + "other");
    dialog.refresh();
    EXPECT_EQ((Strings{tree + "sub/", tree + "other/"}), dialog.history);
    EXPECT_EQ(tree + "other/", std::string(dialog.selectedHistoryItem().chars()));
    EXPECT_EQ(tree + "other/", std::string(dialog.startDirectory().chars()));

    // Choosing an entry changes the directory without writing the history.
    dialog.historySelected = 1;
    dialog.historyChosen();
    EXPECT_EQ(tree + "sub/", dir());
    EXPECT_EQ(3u, historyOf("Default").size());

    FakeFSDialog mapping(KtStr("Mapping"));
    mapping.refresh();
    EXPECT_EQ((Strings{home}), mapping.history);
}

TEST_F(FSStateFixture, recordingTheHistoryTakesTheDirectoryOfTheSelection) {
    showDirectory(tree);
    dialog.selectionField = (tree + "a.txt").c_str();
    dialog.recordHistory();
    EXPECT_EQ((Strings{tree}), historyOf("Default"));
    // Without a trailing "/" the path could name a file; as it is an existing directory, it is
    // recorded itself and not its parent.
    dialog.selectionField = (tree + "sub").c_str();
    dialog.recordHistory();
    EXPECT_EQ((Strings{tree + "sub/", tree}), historyOf("Default"));
    // An empty selection names no directory, so recording adds nothing.
    dialog.selectionField = "";
    dialog.recordHistory();
    EXPECT_EQ(2u, historyOf("Default").size());
}

TEST_F(FSStateFixture, settingsGoInAndOutWithoutWritingTheHistory) {
    KuFSDialogSettings settings{KtStr((tree + "sub").c_str()), KtStr("*.psp"),
                                KtStr((tree + "sub/x.psp").c_str()), KtStr("Other")};
    // Settings must also be taken in while the dialog is not shown.
    dialog.shown = false;
    dialog.applySettings(settings);
    EXPECT_EQ(tree + "sub/", dir());
    EXPECT_STREQ("*.psp", dialog.filter().chars());
    EXPECT_STREQ("Other", dialog.historyKey().chars());
    KuFSDialogSettings out;
    dialog.getSettings(out);
    EXPECT_EQ(tree + "sub/", std::string(out.directory.chars()));
    EXPECT_EQ(tree + "sub/x.psp", std::string(out.path.chars()));
    EXPECT_TRUE(historyOf("Other").empty());
    EXPECT_TRUE(historyOf("Default").empty());
}

TEST_F(FSStateFixture, showingPreparesTheSelectionAndFocusesItsField) {
    dialog.setDirectory(KtStr(tree.c_str()), false, true);
    dialog.refresh();
    dialog.prepareSelection();
    EXPECT_EQ(tree, std::string(dialog.path().chars()));
    EXPECT_EQ(tree, std::string(dialog.selectionField.chars()));
    EXPECT_EQ(FakeFSDialog::tag(FakeFSDialog::selectionTextTag), dialog.focused);

    // A directory that vanished and whose creation is declined gives the home directory.
    dialog.setDirectory(KtStr((tree + "vanished").c_str()), true, true);
    // Preparing the selection checks the directory itself, so the question comes without a
    // separate rescan. No answer is queued, which counts as declining.
    dialog.prepareSelection();
    EXPECT_EQ(1u, dialog.questions.size());
    EXPECT_EQ(home, dir());
}

TEST_F(FSStateFixture, anEmptiedSelectionAtShowKeepsTheDirectory) {
    showDirectory(tree + "sub");
    // An empty selection is no missing directory: nothing is replaced by home, and the text is
    // filled again from the current directory.
    dialog.selectionField = "";
    EXPECT_STREQ("", dialog.selectedPath().chars());
    dialog.prepareSelection();
    EXPECT_EQ(tree + "sub/", dir());
    EXPECT_EQ(tree + "sub/", std::string(dialog.selectionField.chars()));
}

TEST_F(FSStateFixture, aDirectoryOfTenThousandFilesIsListedInOneFill) {
    const std::string big = scratch.file("big") + "/";
    mkdir(big.c_str(), 0755);
    for (int i = 0; i < 10000; ++i) {
        const std::string name = big + "f" + std::to_string(i);
        close(open(name.c_str(), O_CREAT | O_WRONLY, 0644));
    }
    showDirectory(big);
    EXPECT_EQ(10000u, dialog.files.items.size());
    // The names reach the list in one call. Filling it file by file would count 10000 here.
    EXPECT_EQ(1, dialog.files.fills);
}

// Hostile texts typed into the three fields: the dialog always ends on a listed directory
// with a trailing "/", patterns without "/", and shows every path literally.
struct HostileCase {
    const char* name;
    std::string text;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileTexts : public FSStateFixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileTexts, leaveAUsableState) {
    const std::string& text = GetParam().text;
    showDirectory(tree);
    // A fatal check inside the lambda leaves only the lambda, not the test. It comes first because
    // the next line reads the last character of the directory.
    const auto check = [&](const char* step) {
        ASSERT_FALSE(dialog.directory().isNull()) << step;
        EXPECT_EQ('/', dialog.directory().chars()[dialog.directory().length() - 1]) << step;
        EXPECT_FALSE(dialog.filter().isNull()) << step;
        EXPECT_FALSE(dialog.filter().findChar('/')) << step;
        EXPECT_FALSE(dialog.dirPattern().isNull()) << step;
    };
    // The three fields are used one after another in the same dialog, so each step starts from the
    // state the one before it left.
    dialog.filterField = text.c_str();
    dialog.filterEntered();
    check("filter");
    dialog.dirsField = text.c_str();
    dialog.dirPatternEntered();
    check("directory pattern");
    dialog.selectionField = text.c_str();
    // The result does not matter here, as both outcomes are allowed; what counts is the state
    // after the path has been taken.
    dialog.checkDirectory();
    dialog.setFileName(dialog.selectedPath(), false);
    check("selection");
    // The only question these texts may raise is the offer to create a directory, and each such
    // text starts with this word and quote.
    for (const auto& q : dialog.questions)
        EXPECT_EQ(0u, q.text.find("Directory \"")) << q.text;
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

// One path is longer than PATH_MAX as a whole, another has a single 300-character component in a
// short path, so both kinds of length error occur. No answers are queued, so offers to create a
// directory are declined.
INSTANTIATE_TEST_SUITE_P(
    FSState, HostileTexts,
    ::testing::Values(HostileCase{"Empty", ""}, HostileCase{"Root", "/"},
                      HostileCase{"DoubleSlash", "//"}, HostileCase{"DotDot", ".."},
                      HostileCase{"Blanks", "   /   "},
                      HostileCase{"LongerThanPathMax", "/" + std::string(PATH_MAX + 10, 'a')},
                      HostileCase{"LongComponents", "/tmp/" + std::string(300, 'b') + "/*"},
                      HostileCase{"NotUtf8", std::string("/tmp/\xff\xfe/\xc3(")},
                      HostileCase{"Globs", "/tmp/*?/[a-z]*"},
                      HostileCase{"UnclosedBracket", "[[["},
                      HostileCase{"PercentSigns", "/tmp/%s%n%d/%"},
                      HostileCase{"LineBreaks", "/tmp/a\nb/\n"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

} // namespace
