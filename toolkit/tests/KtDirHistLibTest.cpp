/*
 * Tests a directory history, which keeps lists of folder names per context, and the per-folder
 * configuration that lists hidden files. The tests compare lists, file text and messages after
 * writing through one object and reading through another, or after putting a hand-made file in
 * place. Once a path is set, addEntry saves by itself, so entries meant for memory alone are added
 * before setFilePath. Load problems of the history go to KtDefaultMessageList, while its save
 * problems and those of the configuration are expected on standard error. The fixture clears the
 * process-wide message list and test variable around each test.
 */
#include "toolkit/KtDirHistLib.h"

#include "toolkit/KtDirectories.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using testsupport::readFile;
using testsupport::writeFile;

std::vector<std::string> toVector(const KtList<KtStr>& list) {
    std::vector<std::string> out;
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next()) {
        const KtStr* s = static_cast<KtStr*>(cursor.data());
        // A null KtStr shows as "(null)", so it can't pass for an empty entry, and no std::string
        // is built from a null pointer.
        out.push_back(s->isNull() ? "(null)" : s->chars());
    }
    return out;
}

KtList<KtStr> toList(const std::vector<std::string>& items) {
    KtList<KtStr> list;
    for (const std::string& s : items)
        list.append(KtStr(s.c_str()));
    return list;
}

// An unknown context gives an empty result rather than an error, so callers can't tell it from a
// context without entries.
std::vector<std::string> entriesOf(const KtDirHistLib& history, const char* context) {
    KtList<KtStr> out;
    history.entries(context, out);
    return toVector(out);
}

typedef std::vector<std::string> Strings;

class KtDirHistLibTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratchDir.path().empty());
        scratch = scratchDir.path();
        file = scratch + "/dir_history";
        KtDefaultMessageList.clear();
        unsetenv("KTTEST_DIR");
    }
    void TearDown() override {
        KtDefaultMessageList.clear();
        unsetenv("KTTEST_DIR");
        ASSERT_TRUE(scratchDir.remove());
    }
    testsupport::ScratchDir scratchDir;
    std::string scratch;
    std::string file;
};

// Placed before hand-made bodies, so that the header passes and the body alone decides the
// outcome.
const char* kHeader = "Tovak Foundry Directory History File\nv1.00\n";

// What one run writes, the next run reads: names with quotes and backslashes included.
TEST_F(KtDirHistLibTest, HistoryWrittenByOneProcessReadsBackInTheNext) {
    fflush(nullptr);
    // The writer runs in a child process, so the reader below can get the entries from the file
    // alone and not from anything kept in memory.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KtDirHistLib writer;
        writer.setFilePath(file.c_str());
        writer.addEntry("model", "/data/models");
        writer.addEntry("model", "/data/new models");
        writer.addEntry("say \"hi\" \\o/", "/data/quoted");
        // _exit skips the fixture's tear-down and gtest's own exit work in the child; the code
        // carries the message check to the parent.
        _exit(KtDefaultMessageList.hasMessages() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Entries stand newest first and contexts in the order they were made. Quotes and backslashes
    // get a backslash in names, which are quoted, while entries stand one to a line without
    // quotes.
    EXPECT_EQ(readFile(file), std::string(kHeader) + "CONTEXT {\n"
                                                     "  NAME: \"model\"\n"
                                                     "  ENTRIES {\n"
                                                     "    /data/new models\n"
                                                     "    /data/models\n"
                                                     "  }\n"
                                                     "}\n"
                                                     "CONTEXT {\n"
                                                     "  NAME: \"say \\\"hi\\\" \\\\o/\"\n"
                                                     "  ENTRIES {\n"
                                                     "    /data/quoted\n"
                                                     "  }\n"
                                                     "}\n");

    KtDirHistLib reader;
    reader.setFilePath(file.c_str());
    reader.load();
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_EQ(entriesOf(reader, "model"), (Strings{"/data/new models", "/data/models"}));
    EXPECT_EQ(entriesOf(reader, "say \"hi\" \\o/"), (Strings{"/data/quoted"}));
    EXPECT_TRUE(reader.hasEntry("model", "/data/models"));
    // hasEntry compares the text exactly, unlike addEntry, which treats a trailing slash as
    // another spelling of the same folder.
    EXPECT_FALSE(reader.hasEntry("model", "/data/models/"));
    EXPECT_FALSE(reader.hasEntry("Model", "/data/models"));
}

TEST_F(KtDirHistLibTest, OnlyTheNewestTwentyEntriesAreWritten) {
    KtDirHistLib history;
    // No path is set yet, so nothing is written while the 25 entries pile up; the limit applies to
    // the file and not to the list in memory.
    for (int i = 1; i <= 25; ++i)
        history.addEntry("c", ("/dir" + std::to_string(i)).c_str());
    EXPECT_EQ(entriesOf(history, "c").size(), 25u);
    history.setFilePath(file.c_str());
    history.save();
    KtDirHistLib reader;
    reader.setFilePath(file.c_str());
    reader.load();
    const Strings read = entriesOf(reader, "c");
    ASSERT_EQ(read.size(), 20u);
    EXPECT_EQ(read.front(), "/dir25");
    EXPECT_EQ(read.back(), "/dir6");
}

TEST_F(KtDirHistLibTest, AddingAnEntryDropsItsOtherSpellings) {
    setenv("KTTEST_DIR", "/d", 1);
    struct Case {
        Strings before;
        const char* added;
        Strings after;
    } cases[] = {
        {{"/a/b", "/c"}, "/a/b/", {"/a/b/", "/c"}},
        {{"/c", "/a/b/"}, "/a/b", {"/a/b", "/c"}},
        {{"/c", "/a/b"}, "/a/b", {"/a/b", "/c"}},
        {{"$KTTEST_DIR/x", "/c"}, "/d/x", {"/d/x", "/c"}},
        {{"/d/x/", "/c"}, "$KTTEST_DIR/x", {"$KTTEST_DIR/x", "/c"}},
        {{"/a"}, "/b", {"/b", "/a"}},
        {{}, "/first", {"/first"}},
    };
    // The new spelling goes to the front and takes the place of the old one. With KTTEST_DIR set
    // to /d, adding /d/x to "$KTTEST_DIR/x", "/c" leaves "/d/x", "/c": spellings are compared with
    // the variable expanded and the final slash ignored, but stored as given.
    for (const Case& c : cases) {
        KtDirHistLib history;
        history.setEntries("ctx", toList(c.before));
        history.addEntry("ctx", c.added);
        EXPECT_EQ(entriesOf(history, "ctx"), c.after) << c.added;
    }
}

TEST_F(KtDirHistLibTest, NewContextsGoToTheEnd) {
    KtDirHistLib history;
    history.addEntry("b", "/1");
    history.addEntry("a", "/2");
    // A second entry for b does not move its context, so the order stays b, a.
    history.addEntry("b", "/3");
    Strings names;
    KtDLListReadCursor cursor(history.contexts());
    for (; !cursor.atEnd(); cursor.next())
        names.push_back(static_cast<KtDirHistContext*>(cursor.data())->name.chars());
    EXPECT_EQ(names, (Strings{"b", "a"}));
    EXPECT_EQ(entriesOf(history, "missing"), Strings{});
}

TEST_F(KtDirHistLibTest, EntriesInsideTheVariableAreWrittenAsNames) {
    setenv("KTTEST_DIR", "/d", 1);
    KtDirHistLib history;
    history.setPathVariable("KTTEST_DIR");
    history.setFilePath(file.c_str());
    // /database begins with the same letters as /d but does not lie inside it, so it has to stay
    // as it is; a plain prefix comparison would fail here.
    history.addEntry("c", "/database");
    history.addEntry("c", "/d/capture");
    EXPECT_THAT(readFile(file), HasSubstr("    $KTTEST_DIR/capture\n    /database\n"));
    KtDirHistLib reader;
    reader.setFilePath(file.c_str());
    // This reader was given no variable, yet the name comes back as the full path, because it is
    // expanded from the environment.
    reader.load();
    EXPECT_EQ(entriesOf(reader, "c"), (Strings{"/d/capture", "/database"}));
}

TEST_F(KtDirHistLibTest, EntryLinesAreTrimmedAndBlankLinesKept) {
    writeFile(file, std::string(kHeader) + "CONTEXT {\n  NAME: \"c\"\n  ENTRIES {\n"
                                           "     /x/y   \n\n    /z\n  }\n}\n");
    KtDirHistLib history;
    history.setFilePath(file.c_str());
    history.load();
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_EQ(entriesOf(history, "c"), (Strings{"/x/y", "", "/z"}));
}

TEST_F(KtDirHistLibTest, HeaderProblemsEmptyTheHistory) {
    const std::string body = "CONTEXT {\n  NAME: \"c\"\n  ENTRIES {\n    /x\n  }\n}\n";
    struct Case {
        std::string header;
        Strings messages; // newest first; empty when the file is accepted
    } cases[] = {
        {"Tovak Foundry Directory History File\nv1.50\n", {}},
        {"Tovak Foundry Directory History File (old)\nv1.00\n", {}},
        {"Tovak Foundry Directory History File\nv2.00\n",
         {"Unable to read \"" + file + "\".",
          "Unsupported datafile version 2.00.  Application uses version 1.00."}},
        {"Tovak Foundry Directory History File\nv0.90\n",
         {"Unable to read \"" + file + "\".",
          "Unsupported datafile version 0.90.  Application uses version 1.00."}},
        {"Tovak Foundry Directory Configuration File\nv1.00\n",
         {"Unable to read \"" + file + "\".", "Invalid datafile header id."}},
        {"Tovak Foundry Directory History File\nvx\n",
         {"Unable to read \"" + file + "\".", "Unable to read datafile version number."}},
        {std::string(100, 'T') + "\nv1.00\n",
         {"Unable to read \"" + file + "\".", "Error reading file."}},
    };
    // The first line has to begin with the expected text and the whole part of the version has to
    // match, so 1.50 passes while 2.00 and 0.90 do not. The version message here has two spaces
    // before "Application", where the KtDataFileHeader tests expect one.
    for (const Case& c : cases) {
        KtDefaultMessageList.clear();
        writeFile(file, c.header + body);
        KtDirHistLib history;
        // Added before the path is set, or addEntry would save over the file under test. It shows
        // that load replaces what was in memory.
        history.addEntry("old", "/kept only when the file is good");
        history.setFilePath(file.c_str());
        history.load();
        EXPECT_EQ(testsupport::messageTexts(), c.messages) << c.header;
        if (c.messages.empty()) {
            EXPECT_EQ(entriesOf(history, "c"), Strings{"/x"}) << c.header;
        } else {
            EXPECT_EQ(history.contexts().count(), 0) << c.header;
        }
    }
}

TEST_F(KtDirHistLibTest, BadNameEmptiesTheHistory) {
    writeFile(file, std::string(kHeader) + "CONTEXT {\n  NAME: \"a\"\n}\n"
                                           "CONTEXT {\n  NAME: unquoted\n}\n");
    KtDirHistLib history;
    history.setFilePath(file.c_str());
    history.load();
    const Strings got = testsupport::messageTexts();
    // The exact checks below need the first messages to exist, so this one stops the test. The
    // newest come first: the file, then the section, then the value that failed.
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], "Unable to read \"" + file + "\".");
    EXPECT_EQ(got[1], "Unable to read entry from CONTEXT section.");
    EXPECT_EQ(got[2], "Unable to read value for NAME.");
    // One bad context drops the good context a as well; a file is taken whole or not at all.
    EXPECT_EQ(history.contexts().count(), 0);
}

TEST_F(KtDirHistLibTest, DuplicateAndNamelessContextsSurviveARoundTrip) {
    writeFile(file, std::string(kHeader) +
                        "CONTEXT {\n  NAME: \"c\"\n  ENTRIES {\n    /first\n  }\n}\n"
                        "CONTEXT {\n  NAME: \"c\"\n  ENTRIES {\n    /second\n  }\n}\n"
                        "CONTEXT {\n  ENTRIES {\n    /nameless\n  }\n}\n");
    const std::string original = readFile(file);
    KtDirHistLib history;
    history.setFilePath(file.c_str());
    history.load();
    ASSERT_FALSE(KtDefaultMessageList.hasMessages());
    // Contexts with equal names are kept apart, and a lookup by name finds the first. Merging
    // them, or giving the nameless one a NAME line, would show up in the comparison with the
    // original text.
    EXPECT_EQ(history.contexts().count(), 3);
    EXPECT_EQ(entriesOf(history, "c"), Strings{"/first"});
    history.save();
    EXPECT_EQ(readFile(file), original);
}

TEST_F(KtDirHistLibTest, MissingFileGivesAnEmptyHistorySilently) {
    KtDirHistLib history;
    // This entry has to be gone after the load: a missing file means an empty history, not an
    // unchanged one.
    history.addEntry("c", "/x");
    history.setFilePath((scratch + "/none").c_str());
    history.load();
    EXPECT_EQ(history.contexts().count(), 0);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(KtDirHistLibTest, SaveProblemsNeverStopTheCaller) {
    KtDirHistLib history;
    history.setFilePath((scratch + "/no/such/folder/dir_history").c_str());
    CaptureStderr();
    history.addEntry("c", "/x");
    EXPECT_THAT(GetCapturedStderr(),
                HasSubstr("Unable to save file \"" + scratch + "/no/such/folder/dir_history\"."));
    // The failure goes to standard error and leaves no message pending, and the entry stays in
    // memory.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_EQ(entriesOf(history, "c"), Strings{"/x"});
}

// A named pipe in the history's place is refused at once when loading and when saving (the
// alarm ends a read or write that waits for the other end), and stays as it was.
TEST_F(KtDirHistLibTest, ANamedPipeInPlaceIsNeitherWaitedOnNorReplaced) {
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    alarm(20);
    KtDirHistLib history;
    history.setFilePath(file.c_str());
    history.load();
    EXPECT_EQ(history.contexts().count(), 0);
    // takeInOrder gives the oldest message first, the reverse of messageTexts, and empties the
    // list, which the check after the save relies on.
    EXPECT_EQ(testsupport::takeInOrder(),
              (Strings{"File is not a regular file.", "Unable to open \"" + file + "\"."}));

    CaptureStderr();
    history.addEntry("c", "/x");
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("Unable to save file \"" + file + "\"."));
    alarm(0);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_EQ(entriesOf(history, "c"), Strings{"/x"});
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link in the history's place is read through; a save keeps the link and puts a complete new
// file in place of the one it leads to, never rewriting that file in place (a second name of
// the old file keeps the old text).
TEST_F(KtDirHistLibTest, ALinkInPlaceIsKeptAndItsFileReplacedWhole) {
    const std::string real = scratch + "/real_history";
    const std::string oldName = scratch + "/old_history";
    const std::string before = std::string(kHeader) + "CONTEXT {\n  NAME: \"c\"\n  ENTRIES {\n"
                                                      "    /old\n  }\n}\n";
    writeFile(real, before);
    ASSERT_EQ(link(real.c_str(), oldName.c_str()), 0);
    ASSERT_EQ(symlink(real.c_str(), file.c_str()), 0);

    KtDirHistLib history;
    history.setFilePath(file.c_str());
    history.load();
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_EQ(entriesOf(history, "c"), Strings{"/old"});
    history.addEntry("c", "/new");
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());

    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_THAT(readFile(real), HasSubstr("    /new\n    /old\n"));
    EXPECT_EQ(readFile(oldName), before);
}

// Inside the data directory the workspace folder is created; without a data directory nothing
// is written.
TEST_F(KtDirHistLibTest, SavingIntoTheDataDirectory) {
    KtDirectories& layout = KtDirectories::instance();
    // The directory layout is one shared object, so the old data directory is put back at the end.
    const KtStr oldDataDir = KtDataDir();
    layout.setDataDir((scratch + "/data").c_str());
    KtDirHistLib history;
    history.setFilePath(KtDirHistoryDir());
    history.addEntry("c", "/x");
    EXPECT_NE(access((scratch + "/data").c_str(), F_OK), 0);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());

    ASSERT_EQ(mkdir((scratch + "/data").c_str(), 0700), 0);
    // /x was not saved the first time but stayed in memory, so this save writes both.
    history.addEntry("c", "/y");
    EXPECT_THAT(readFile(scratch + "/data/.workspace/dir_history"), HasSubstr("    /y\n    /x\n"));
    layout.setDataDir(oldDataDir);
}

TEST_F(KtDirHistLibTest, WorkspaceChangeMovesAndReloadsTheFile) {
    KtDirectories& layout = KtDirectories::instance();
    const KtStr oldDataDir = KtDataDir();
    const std::string first = scratch + "/first/";
    const std::string second = scratch + "/second/";
    ASSERT_EQ(mkdir(first.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(second.c_str(), 0700), 0);
    writeFile(second + "dir_history",
              std::string(kHeader) +
                  "CONTEXT {\n  NAME: \"c\"\n  ENTRIES {\n    /second\n  }\n}\n");
    layout.setDataDir(first.c_str());

    KtWorkspaceHandler handler;
    // The handler is a local object, so it is registered before the histories are made and
    // withdrawn below before it goes out of scope; the inner block ends the histories while it is
    // still in place.
    KtWorkspaceHandler::setInstance(&handler);
    {
        KtDirHistLib history;
        history.setFilePath((first + "dir_history").c_str());
        history.addEntry("c", "/first");
        // The history is reached through the registered handler, without a call on it here. Its
        // path moves from the first to the second workspace and the file there replaces the
        // entries in memory.
        handler.changeWorkspace(second.c_str());
        EXPECT_EQ(std::string(history.filePath().chars()), second + "dir_history");
        EXPECT_EQ(entriesOf(history, "c"), Strings{"/second"});

        KtDirHistLib elsewhere;
        // A file outside the current workspace is not moved when the workspace changes.
        elsewhere.setFilePath("/somewhere/else");
        elsewhere.workspaceChanged(second.c_str());
        EXPECT_EQ(std::string(elsewhere.filePath().chars()), "/somewhere/else");
    }
    KtWorkspaceHandler::setInstance(nullptr);
    layout.setDataDir(oldDataDir);
}

// Shares the scratch directory and clean-up of the history tests under a suite name of its own.
class KtDirConfigTest : public KtDirHistLibTest {};

TEST_F(KtDirConfigTest, PathsAndHiding) {
    EXPECT_EQ(KtDirConfigFileName(), ".tovak_dir_config");
    EXPECT_EQ(KtDirConfigPath("/x"), "/x/.tovak_dir_config");
    EXPECT_EQ(KtDirConfigPath("/x/"), "/x/.tovak_dir_config");

    KtList<KtStr> hidden;
    // A second request for the same name adds nothing, and a path is cut to its last part, so
    // three calls leave two names.
    KtSetHidden(hidden, "a.txt", true);
    KtSetHidden(hidden, "a.txt", true);
    KtSetHidden(hidden, "/some/dir/b.txt", true);
    EXPECT_EQ(toVector(hidden), (Strings{"a.txt", "b.txt"}));
    EXPECT_TRUE(KtHiddenFilesContain(hidden, "a.txt"));
    EXPECT_FALSE(KtHiddenFilesContain(hidden, "A.txt"));
    // append puts in a duplicate that KtSetHidden would refuse; unhiding must then remove both
    // copies.
    hidden.append("a.txt");
    KtSetHidden(hidden, "a.txt", false);
    EXPECT_EQ(toVector(hidden), Strings{"b.txt"});
}

TEST_F(KtDirConfigTest, HiddenNamesRoundTripUnchanged) {
    // A backslash at the end is the hard case: written singly it would escape the closing quote.
    const Strings names = {"plain.txt", "with space", "quote\"inside", "back\\slash", "end\\"};
    CaptureStderr();
    KtSaveHiddenFiles(toList(names), scratch.c_str());
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(readFile(scratch + "/.tovak_dir_config"),
              "Tovak Foundry Directory Configuration File\nv1.00\nHIDDEN_FILES {\n"
              "  \"plain.txt\"\n  \"with space\"\n  \"quote\\\"inside\"\n  \"back\\\\slash\"\n"
              "  \"end\\\\\"\n}\n");
    KtList<KtStr> loaded;
    loaded.append("stale");
    CaptureStderr();
    // The slash at the end, missing in the save, must lead to the same file, and the stale name
    // must give way to the loaded ones.
    KtLoadHiddenFiles(loaded, (scratch + "/").c_str());
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(toVector(loaded), names);
}

TEST_F(KtDirConfigTest, MissingConfigurationIsAnEmptyListWithoutWords) {
    // A message already waiting on the shared list must be neither printed nor removed by the
    // load.
    KtReportWarning("pending");
    KtList<KtStr> loaded;
    loaded.append("stale");
    CaptureStderr();
    KtLoadHiddenFiles(loaded, scratch.c_str());
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(loaded.count(), 0);
    // Messages pending from elsewhere are left alone.
    EXPECT_EQ(testsupport::messageTexts(), Strings{"pending"});
}

TEST_F(KtDirConfigTest, BadConfigurationsArePrinted) {
    struct Case {
        std::string text;
        Strings names;
        const char* printed;
    } cases[] = {
        {"Something Else\nv1.00\nHIDDEN_FILES {\n  \"a\"\n}\n",
         {},
         "Not a valid Tovak Foundry Directory Configuration File."},
        {"Tovak Foundry Directory Configuration File\nv3.00\nHIDDEN_FILES {\n  \"a\"\n}\n",
         {},
         "Unsupported datafile version 3.00.  Application uses version 1.00."},
        {"Tovak Foundry Directory Configuration File\nv1.00\nHIDDEN_FILES {\n  \"a\"\n  b\n}\n",
         {"a"},
         "'\"' expected."},
        {"Tovak Foundry Directory Configuration File\nv1.00\nOTHER: 1\nHIDDEN_FILES {\n"
         "  \"a\" \"b\"\n}\n",
         {"a", "b"},
         nullptr},
        // A later block replaces the names of an earlier one; an error ends the reading.
        {"Tovak Foundry Directory Configuration File\nv1.00\nHIDDEN_FILES {\n  \"a\"\n}\n"
         "HIDDEN_FILES {\n  \"b\" \"c\"\n}\n",
         {"b", "c"},
         nullptr},
        {"Tovak Foundry Directory Configuration File\nv1.00\nHIDDEN_FILES {\n  \"a\"\n  b\n}\n"
         "HIDDEN_FILES {\n  \"c\"\n}\n",
         {"a"},
         "'\"' expected."},
    };
    // A header problem gives no names. An error inside the block keeps the names read before it,
    // such as "a" before the unquoted b, and later blocks are not read. Unknown items like OTHER
    // are passed over, and a case without printed text expects silence.
    for (const Case& c : cases) {
        writeFile(scratch + "/.tovak_dir_config", c.text);
        KtList<KtStr> loaded;
        CaptureStderr();
        KtLoadHiddenFiles(loaded, scratch.c_str());
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(toVector(loaded), c.names) << c.text;
        if (c.printed) {
            EXPECT_THAT(err, HasSubstr(c.printed)) << c.text;
        } else {
            EXPECT_EQ(err, "") << c.text;
        }
        EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    }
}

// The directory configuration: a named pipe in its place is passed over silently when loading
// and refused when saving, without waiting; a link is read through and kept, the file it leads
// to replaced whole.
TEST_F(KtDirConfigTest, ANamedPipeOrALinkInPlace) {
    const std::string config = scratch + "/.tovak_dir_config";
    ASSERT_EQ(mkfifo(config.c_str(), 0600), 0);
    alarm(20);
    KtList<KtStr> names = toList({"stale"});
    CaptureStderr();
    KtLoadHiddenFiles(names, scratch.c_str());
    EXPECT_EQ(GetCapturedStderr(), "");
    // The stale name is gone, so a pipe counts as an empty configuration, like a missing file.
    EXPECT_EQ(toVector(names), Strings{});
    CaptureStderr();
    KtSaveHiddenFiles(toList({"a"}), scratch.c_str());
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("Unable to save file \"" + config + "\"."));
    alarm(0);
    struct stat st;
    ASSERT_EQ(lstat(config.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(unlink(config.c_str()), 0);

    const std::string real = scratch + "/real_config";
    const std::string oldName = scratch + "/old_config";
    writeFile(real, "Tovak Foundry Directory Configuration File\nv1.00\nHIDDEN_FILES {\n  \"x\"\n}\n");
    const std::string before = readFile(real);
    // The second name keeps hold of the old file, so the last check can tell replacing from
    // rewriting in place.
    ASSERT_EQ(link(real.c_str(), oldName.c_str()), 0);
    ASSERT_EQ(symlink(real.c_str(), config.c_str()), 0);
    KtLoadHiddenFiles(names, scratch.c_str());
    EXPECT_EQ(toVector(names), Strings{"x"});
    CaptureStderr();
    KtSaveHiddenFiles(toList({"y"}), scratch.c_str());
    EXPECT_EQ(GetCapturedStderr(), "");
    ASSERT_EQ(lstat(config.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_THAT(readFile(real), HasSubstr("\"y\""));
    EXPECT_EQ(readFile(oldName), before);
}

TEST_F(KtDirConfigTest, UnwritableDirectoryIsReported) {
    CaptureStderr();
    KtSaveHiddenFiles(toList({"a"}), (scratch + "/missing").c_str());
    // Any text will do here; what matters is that the failure is shown and nothing stays pending.
    EXPECT_NE(GetCapturedStderr(), "");
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

} // namespace
