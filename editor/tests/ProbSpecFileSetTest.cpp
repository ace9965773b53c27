/*
 * Runs a ProbSpecFileSet through loading, pruning, copying, querying and writing, mostly with real
 * files in a scratch directory. The fixture writes the small problem's member files, specFor()
 * turns their paths into a specification, and load() hands that to the set. Results come back
 * three ways: the members of the set, the tree returned by loadFiles() for warnings, and the
 * global KtDefaultMessageList for errors that end a load. Many tests plant a value in memory, or
 * damage a file on disk, between two loads; whether that value survives shows whether the file was
 * read again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/ProbSpecFileSet.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "FileSetTestSupport.h"

using namespace filesettest;
using testsupport::ScratchDir;
using testsupport::str;
using testsupport::takeInOrder;

namespace {

// The texts of a tree's children.
std::vector<std::string> childTexts(const StrTree& tree) {
    // The order is the tree's own, which for warnings is newest first, so expected lists have to
    // be written in that order.
    std::vector<std::string> out;
    KtDLListReadCursor cursor(tree.children());
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        out.push_back(str(static_cast<const StrTree*>(cursor.data())->text()));
    return out;
}

// Looks at direct children only and returns the first exact match, or null when there is none. The
// pointer leads into the tree, so use it before another load() replaces that tree.
const StrTree* childNamed(const StrTree& tree, const std::string& text) {
    KtDLListReadCursor cursor(tree.children());
    for (cursor.first(); !cursor.atEnd(); cursor.next()) {
        const StrTree* child = static_cast<const StrTree*>(cursor.data());
        if (str(child->text()) == text)
            return child;
    }
    return nullptr;
}

class FileSetLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // The message list is global to the process. A message left by another test would
        // otherwise appear in the exact comparisons made here.
        KtDefaultMessageList.clear();
        writeProblem(problem, paths);
    }
    void TearDown() override { KtDefaultMessageList.clear(); }

    // Loads the .psp into the set; the messages it left, oldest first.
    std::vector<std::string> load(const KhProbSpec& spec) {
        // The tree is kept in the fixture because warnings arrive there and not in the returned
        // messages: a load can return an empty vector and still have leaves in the tree.
        tree = set.loadFiles(spec);
        return takeInOrder();
    }

    // Members are built in declaration order and destroyed in reverse. The directory must stay
    // above paths, which is built from it, and it outlives everything that uses it.
    ScratchDir dir;
    MemberPaths paths{dir};
    SmallProblem problem;
    ProbSpecFileSet set;
    StrTree tree;
};

TEST_F(FileSetLoad, ReadsEveryMemberOfANewSpecification) {
    const KhProbSpec spec = specFor(paths);
    EXPECT_EQ(load(spec), std::vector<std::string>{});
    // The root carries this text even when nothing was warned about; only its children tell
    // whether there were warnings.
    EXPECT_EQ(str(tree.text()), "WARNINGS");
    EXPECT_EQ(childTexts(tree), std::vector<std::string>{});
    EXPECT_TRUE(set.probDef == problem.probDef);
    EXPECT_TRUE(set.bodyDef == problem.bodyDef);
    EXPECT_EQ(set.bodyDef.numCameras, 6);
    EXPECT_TRUE(set.limits == problem.limits);
    EXPECT_EQ(set.scaleDef.temps.count(), 1);
    EXPECT_EQ(set.scaleDef.realCount, 3);
    EXPECT_FLOAT_EQ(set.searchData.entry3, 0.03f);
    ASSERT_EQ(set.graphicModel.bodies.count(), 5);
    EXPECT_EQ(str(set.graphicModel.bodies[3]->name()), "Shin");
    // The set takes over the given specification after a successful load. Later loads compare
    // against this copy to decide which members to read.
    EXPECT_TRUE(set.probSpec == spec);
    EXPECT_TRUE(set.hasProblemDefinition());
    EXPECT_TRUE(set.hasLimits());
}

// Every stop before or while reading, with the error that ends the load (the newest message).
struct LoadStop {
    const char* name;
    // Runs after the files are written and before the load. It may change the specification, the
    // files on disk, or both.
    std::function<void(KhProbSpec&, const MemberPaths&)> prepare;
    std::string error; // "%s" stands for the path given to the entry
    const char* entry; // the entry whose path fills "%s"
};

// GoogleTest finds this overload by the parameter's namespace and prints the case name in failure
// reports, where it would otherwise dump the raw bytes of the struct.
void PrintTo(const LoadStop& c, std::ostream* os) {
    *os << c.name;
}

class FileSetLoadStops : public FileSetLoad, public ::testing::WithParamInterface<LoadStop> {};

TEST_P(FileSetLoadStops, EndsWithItsError) {
    const LoadStop& c = GetParam();
    KhProbSpec spec = specFor(paths);
    c.prepare(spec, paths);
    std::string expected = c.error;
    if (c.entry) {
        // The path is taken after prepare() has run, so a case that swaps the entry expects the
        // swapped path. Any entry name other than the three tested here falls through to the
        // model.
        KtStr path = std::string(c.entry) == "probDef"   ? spec.probDef.path
                     : std::string(c.entry) == "limits"  ? spec.limits.path
                     : std::string(c.entry) == "search"  ? spec.searchParameters.path
                                                         : spec.model.path;
        // Only the first placeholder is filled. A case that names an entry must have "%s" in its
        // error, because find() would otherwise return npos and replace() would throw.
        expected.replace(expected.find("%s"), 2, str(path));
    }
    const std::vector<std::string> messages = load(spec);
    // Fatal on purpose: back() on an empty vector is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), expected);
    // A failed load keeps the .psp it held before.
    EXPECT_TRUE(set.probSpec.isEmpty());
}

const LoadStop loadStops[] = {
    {"NoPathAtAll", [](KhProbSpec& s, const MemberPaths&) { s = KhProbSpec(); },
     "No files were selected for loading.", nullptr},
    {"NoGraphicModel", [](KhProbSpec& s, const MemberPaths&) { s.model = KtFileTimestamp(); },
     "A Graphic Model must be chosen.", nullptr},
    {"MissingGraphicModel",
     [](KhProbSpec& s, const MemberPaths& p) { s.model = KtFileTimestamp((p.model + "x").c_str()); },
     "The Graphic Model file \"%s\" does not exist.", "model"},
    {"MissingProblemDefinition",
     [](KhProbSpec& s, const MemberPaths& p) { unlink(p.probDef.c_str()); (void)s; },
     "The Problem Definition file \"%s\" does not exist.", "probDef"},
    // The search parameters are checked before the problem definition.
    {"FirstMissingMemberStops",
     [](KhProbSpec&, const MemberPaths& p) {
         // Both files are removed, so the error that comes out reveals which check runs first.
         unlink(p.probDef.c_str());
         unlink(p.search.c_str());
     },
     "The Search Parameters file \"%s\" does not exist.", "search"},
    {"EmptyPathIsChecked", [](KhProbSpec& s, const MemberPaths&) { s.probDef = KtFileTimestamp(""); },
     "The Problem Definition file \"\" does not exist.", nullptr},
    {"RegularFileInThePath",
     [](KhProbSpec& s, const MemberPaths& p) {
         // The parent component is a regular file, so the lookup fails with "not a directory" and
         // not with "no such file". Both are expected to be reported as a file that does not
         // exist.
         s.probDef = KtFileTimestamp((p.bodyDef + "/inner.pdf").c_str());
     },
     "The Problem Definition file \"%s\" does not exist.", "probDef"},
    {"DirectoryAsLimits",
     [](KhProbSpec& s, const MemberPaths& p) {
         // The directory does exist, so this case gets past the existence test and must be refused
         // for its type.
         const std::string d = p.limits + ".d";
         mkdir(d.c_str(), 0700);
         s.limits = KtFileTimestamp(d.c_str());
     },
     "The Limits file \"%s\" cannot be a directory.", "limits"},
    {"UnreadableGraphicModelContents",
     [](KhProbSpec&, const MemberPaths& p) { testsupport::writeWhole(p.model, "garbage\n"); },
     "Unable to read Graphic Model file.", nullptr},
    {"UnreadableProblemDefinition",
     [](KhProbSpec&, const MemberPaths& p) { testsupport::writeWhole(p.probDef, "garbage\n"); },
     "Unable to read Problem Definition file.", nullptr},
    {"UnreadableSearchParameters",
     [](KhProbSpec&, const MemberPaths& p) { testsupport::writeWhole(p.search, "x\n"); },
     "Unable to read Search Parameters file.", nullptr},
    {"UnreadableBodyDefinition",
     [](KhProbSpec&, const MemberPaths& p) { testsupport::writeWhole(p.bodyDef, "garbage\n"); },
     "Unable to read Body Definition file.", nullptr},
    {"UnreadableScalingDefinition",
     [](KhProbSpec&, const MemberPaths& p) { testsupport::writeWhole(p.scaleDef, "garbage\n"); },
     "Unable to read Scaling Definition file.", nullptr},
    {"UnreadableLimits",
     [](KhProbSpec&, const MemberPaths& p) {
         // The heading line is followed by a version that is not a number, so this case differs
         // from the plain garbage used for the other members.
         testsupport::writeWhole(p.limits, "Kyn System Variable Limits File\nversion: x\n");
     },
     "Unable to read Limits file.", nullptr},
    // The readers refuse special files; the load ends with the member's error.
    {"NamedPipeAsLimits",
     [](KhProbSpec& s, const MemberPaths& p) {
         // Opening a pipe for reading blocks until a writer appears, and none ever does here. A
         // reader that simply opened it would hang the test instead of failing it.
         const std::string fifo = p.limits + ".fifo";
         mkfifo(fifo.c_str(), 0600);
         s.limits = KtFileTimestamp(fifo.c_str());
     },
     "Unable to read Limits file.", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Stops, FileSetLoadStops, ::testing::ValuesIn(loadStops),
                         [](const ::testing::TestParamInfo<LoadStop>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, which binds the name field of every
                             // case in the table.
                             return std::string(info.param.name);
                         });

// The load runs in a child process because giving up root cannot be undone in the test process.
// The child sends its newest message through a pipe, and the parent does the comparing, since a
// failed expectation in the child would not be counted.
TEST_F(FileSetLoad, AFileOthersCannotReadStopsTheLoad) {
    const KhProbSpec spec = specFor(paths);
    // The child must be able to pass through the directory as another user. Without this the load
    // would stumble over the path and not over the one unreadable file.
    chmod(dir.path().c_str(), 0755);
    chmod(paths.scaleDef.c_str(), 0600);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        // Root reads everything, so the check runs as nobody; others lose the read bit.
        const uid_t nobody = 65534;
        if (geteuid() == 0) {
            // The order matters: once setuid() has given up root, the calls that change the groups
            // would be refused. Exit code 3 marks a failed switch of user.
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(3);
        } else {
            // Without root the child still owns the file, so mode 0600 would let it read. Taking
            // every bit away has the same effect as being another user.
            chmod(paths.scaleDef.c_str(), 0);
        }
        // The child starts with a copy of the parent's messages, so it clears them before it asks
        // for the newest one.
        KtDefaultMessageList.clear();
        ProbSpecFileSet loaded;
        loaded.loadFiles(spec);
        const std::string text = testsupport::newestText();
        if (write(channel[1], text.data(), text.size()) < 0)
            _exit(4);
        // Leaves without running destructors or exit handlers. A normal return would carry on with
        // the remaining tests in the child and let its copy of the scratch directory clean up
        // under the parent.
        _exit(0);
    }
    // The parent's copy of the write end has to be closed first. As long as it is open, read()
    // never reports end of file and the loop below does not finish.
    close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(channel[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, so the child can never be stuck on a full pipe
    // while the parent waits for it.
    waitpid(child, &status, 0);
    chmod(paths.scaleDef.c_str(), 0600);
    // Checked before the text, so that a failed user switch (3) or a failed write (4) is not
    // mistaken for a wrong message.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(text, "You do not have read access to the Scaling Definition file \"" +
                        paths.scaleDef + "\".");
}

TEST_F(FileSetLoad, ACompressedGraphicModelPassesTheCheckAndLoads) {
    // Moves the plain file away so that only the .gz sibling remains, while the specification goes
    // on naming the path without the suffix.
    ASSERT_EQ(rename(paths.model.c_str(), (paths.model + ".tmp").c_str()), 0);
    const std::string gz = paths.model + ".gz";
    ASSERT_EQ(testsupport::runTool({"gzip", "-c", paths.model + ".tmp"}, gz), 0);
    KhProbSpec spec = specFor(paths);
    EXPECT_EQ(load(spec), std::vector<std::string>{});
    EXPECT_EQ(set.graphicModel.bodies.count(), 5);
}

TEST_F(FileSetLoad, ASecondLoadOfTheSameSpecificationReadsNoFile) {
    const KhProbSpec spec = specFor(paths);
    load(spec);
    // The member files are gone: nothing is read, so nothing fails.
    unlink(paths.probDef.c_str());
    testsupport::writeWhole(paths.bodyDef, "garbage");
    // Serves as a probe: the small problem has 6 cameras, so a 9 that survives proves that the
    // body definition was not read. The garbage written above would make such a read fail as well.
    set.bodyDef.numCameras = 9; // an edit made since
    EXPECT_EQ(load(spec), std::vector<std::string>{"The Problem Definition file \"" +
                                                   paths.probDef + "\" does not exist."});
    // The existence checks run first; with the file back the load passes untouched members.
    problem.probDef.writeFile(paths.probDef.c_str());
    // Writing the file again may give it a new time. The entry is refreshed and the same value is
    // put into the set's own record, so both sides agree and the definition counts as unchanged.
    KhProbSpec same = spec;
    same.probDef.update();
    set.probSpec.probDef = same.probDef;
    EXPECT_EQ(load(same), std::vector<std::string>{});
    EXPECT_EQ(set.bodyDef.numCameras, 9);
    EXPECT_EQ(childTexts(tree), std::vector<std::string>{});
}

TEST_F(FileSetLoad, AnEditedSpecificationReadsOnlyTheChangedEntries) {
    const KhProbSpec spec = specFor(paths);
    load(spec);
    set.bodyDef.numCameras = 9;
    // Emptied in memory so that the later comparison with newLimits can only succeed if the new
    // file was really read.
    set.limits = KhSysVarLimits();
    // A new limits file under another name; everything else as before.
    MemberPaths other(dir, "q");
    KhSysVarLimits newLimits;
    KhSysVarLimit l(2);
    l.mode = KhSysVarLimit::kLower;
    l.lower = -1;
    newLimits.addLimit(l);
    ASSERT_TRUE(newLimits.writeFile(other.limits.c_str()));
    KhProbSpec edited = spec;
    edited.limits = KtFileTimestamp(other.limits.c_str());
    edited.limits.update();
    EXPECT_EQ(load(edited), std::vector<std::string>{});
    EXPECT_EQ(set.bodyDef.numCameras, 9);
    EXPECT_TRUE(set.limits == newLimits);
    EXPECT_TRUE(set.probSpec == edited);

    // An entry changed to no path empties its member without reading anything.
    KhProbSpec without = edited;
    // A default-built entry has a null path and means "no file". That differs from an entry with
    // an empty string, which is treated as a path and fails the existence check.
    without.limits = KtFileTimestamp();
    without.searchParameters = KtFileTimestamp();
    EXPECT_EQ(load(without), std::vector<std::string>{});
    EXPECT_EQ(set.limits.limits.count(), 0);
    EXPECT_FLOAT_EQ(set.searchData.entry3, 0);
    EXPECT_FALSE(set.hasLimits());
}

TEST_F(FileSetLoad, AModifiedFileUnderTheSamePathIsReadAgain) {
    KhProbSpec spec = specFor(paths);
    load(spec);
    KhProbDefData changed = problem.probDef;
    changed.sysVars[0]->description = "Hips x";
    ASSERT_TRUE(changed.writeFile(paths.probDef.c_str()));
    // The path stays the same and only the time differs from the one the set holds. The new time
    // is the older of the two, so the decision rests on the times being different, not on the file
    // being newer.
    spec.probDef.modTime -= 5; // as if refreshed from the disk after an older read
    load(spec);
    EXPECT_EQ(str(set.probDef.sysVars[0]->description), "Hips x");
}

TEST_F(FileSetLoad, UnusedSystemVariablesAreListed) {
    KhProbDefData extra = problem.probDef;
    KtArray<KhPDDSysVar> more;
    more.resize(2);
    // The small problem defines variables 1 to 8, so 9 and 10 continue its numbering, and no body
    // refers to them.
    more[0] = KhPDDSysVar(9, "spare");
    more[1] = KhPDDSysVar(10, "spare too");
    extra.appendSysVars(more);
    ASSERT_TRUE(extra.writeFile(paths.probDef.c_str()));
    const KhProbSpec spec = specFor(paths);
    load(spec);
    const StrTree* unused = childNamed(tree, "Unused system variables exist");
    ASSERT_NE(unused, nullptr);
    EXPECT_EQ(childTexts(*unused), (std::vector<std::string>{"9", "10"}));
    // Also when nothing is read again.
    load(spec);
    // No file is read this time, so the node has to come from the members in memory and not from a
    // reader.
    EXPECT_EQ(childTexts(tree), std::vector<std::string>{"Unused system variables exist"});
}

// The reader's warning, then the fitting's, as leaves newest first.
TEST_F(FileSetLoad, TheScalingDefinitionIsFittedToTheRealMarkers) {
    KhScaleDefData sd = problem.scaleDef;
    // Five reals and a first temp marker 6 agree with each other but not with the problem
    // definition. That has 3 reals, so the count is expected to drop to 3 and the temp marker to
    // become 3 + 1 = 4.
    sd.realCount = 5;
    sd.temps[0].id = 6;
    ASSERT_TRUE(sd.writeFile(paths.scaleDef.c_str(), problem.probDef));
    load(specFor(paths));
    EXPECT_EQ(set.scaleDef.realCount, 3);
    EXPECT_EQ(set.scaleDef.temps[0].id, 4);
    EXPECT_EQ(childTexts(tree),
              (std::vector<std::string>{"Renumbering temp markers to start at 4.",
                                        "The SCALE_REAL_COUNT (5) is greater than the number of "
                                        "reals in the problem definition (3).\n"}));
}

TEST_F(FileSetLoad, ANewProblemDefinitionGetsTheUnchangedScalingDefinitionReapplied) {
    const KhProbSpec spec = specFor(paths);
    load(spec);
    set.scaleDef.defaultRealWeight = 7; // an unsaved edit the re-application keeps
    // A problem definition with one real marker less.
    KhProbDefData fewer = problem.probDef;
    // Leaves 2 of the 3 real markers, so the temp marker has to move from 4 to 2 + 1 = 3, although
    // the scaling file itself has not changed.
    fewer.removeRealMarker(3);
    MemberPaths other(dir, "q");
    ASSERT_TRUE(fewer.writeFile(other.probDef.c_str()));
    KhProbSpec edited = spec;
    edited.probDef = KtFileTimestamp(other.probDef.c_str());
    edited.probDef.update();
    EXPECT_EQ(load(edited), std::vector<std::string>{});
    EXPECT_EQ(set.scaleDef.realCount, 2);
    ASSERT_EQ(set.scaleDef.temps.count(), 1);
    EXPECT_EQ(set.scaleDef.temps[0].id, 3);
    EXPECT_FLOAT_EQ(set.scaleDef.defaultRealWeight, 7);
    const std::vector<std::string> leaves = childTexts(tree);
    // Only the two newest leaves are pinned down and more may follow. The check is fatal because
    // the next lines index into the vector.
    ASSERT_GE(leaves.size(), 2u);
    EXPECT_EQ(leaves[0], "Encountered warnings when applying the scaling definition to the new "
                         "problem definition.");
    EXPECT_EQ(leaves[1], "Renumbering temp markers to start at 3.");
}

TEST_F(FileSetLoad, PruningFollowsOnlyANewLimitsFile) {
    // Variable 9 is defined but used by no body; variable 12 is not defined at all.
    KhProbDefData extra = problem.probDef;
    KtArray<KhPDDSysVar> more;
    more.resize(1);
    more[0] = KhPDDSysVar(9, "spare");
    extra.appendSysVars(more);
    ASSERT_TRUE(extra.writeFile(paths.probDef.c_str()));
    KhSysVarLimits lim = problem.limits;
    KhSysVarLimit spare(9), stray(12);
    spare.mode = stray.mode = KhSysVarLimit::kUpper;
    spare.upper = stray.upper = 1;
    lim.addLimit(spare);
    lim.addLimit(stray);
    lim.addInclude("other.lmt", 0);
    const KhProbSpec spec = specFor(paths);
    // Filled by hand and not loaded, so that any message found later comes from the pruning alone.
    ProbSpecFileSet loaded;
    loaded.probSpec = spec;
    loaded.probDef = extra;
    loaded.limits = lim;

    // The argument is compared with the set's own specification. They are equal here, so all 4
    // limits stay: the small problem's 2 plus the ones for 9 and 12.
    loaded.pruneLimitsIfFilesChanged(spec);
    EXPECT_EQ(loaded.limits.limits.count(), 4);
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});

    // An empty specification differs from the set's in every named entry, limits included, so
    // pruning runs. Variable 9 is defined and keeps its limit though no body uses it; 12 is
    // undefined and goes, which leaves 3. The include entry is dropped too.
    loaded.pruneLimitsIfFilesChanged(KhProbSpec());
    EXPECT_NE(loaded.limits.findLimit(9), nullptr);
    EXPECT_EQ(loaded.limits.findLimit(12), nullptr);
    EXPECT_EQ(loaded.limits.limits.count(), 3);
    EXPECT_EQ(loaded.limits.includes.count(), 0);
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{
                                 "The following system variables were in the limits file but "
                                 "not in the problem definition: 12"});
}

TEST_F(FileSetLoad, LoadingWithMessagesReadsEveryNamedFileAgain) {
    KhScaleDefData sd = problem.scaleDef;
    sd.realCount = 5;
    sd.temps[0].id = 6;
    ASSERT_TRUE(sd.writeFile(paths.scaleDef.c_str(), problem.probDef));
    // This way of loading takes no argument and works from the specification already in the set.
    // Nothing is compared, so the planted camera count of 1 is overwritten with the file's 6.
    set.probSpec = specFor(paths);
    set.bodyDef.numCameras = 1;
    KtList<KtMessageList> warnings = set.loadFilesWithMessages();
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    EXPECT_EQ(set.bodyDef.numCameras, 6);
    EXPECT_TRUE(set.probDef == problem.probDef);
    EXPECT_EQ(set.scaleDef.temps[0].id, 4);
    // One list for the one file that warned, without the unused-variable node.
    ASSERT_EQ(warnings.count(), 1);
    // The two messages are the excess real count and the renumbered temp marker.
    EXPECT_EQ(testsupport::messageTexts(*static_cast<KtMessageList*>(warnings.head()->data)).size(),
              2u);
}

TEST_F(FileSetLoad, WritingTheMembersToTheirPaths) {
    load(specFor(paths));
    MemberPaths other(dir, "w");
    set.probSpec = specFor(paths);
    set.probSpec.probDef = KtFileTimestamp(other.probDef.c_str());
    set.probSpec.limits = KtFileTimestamp(other.limits.c_str());
    // An empty path and the null path below both mean that this member is not written. Unlike in
    // loading, the empty one raises no error here.
    set.probSpec.unscaledBodyDef = KtFileTimestamp("");
    set.probSpec.scaleDef = KtFileTimestamp();
    set.writeFiles();
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    EXPECT_EQ(testsupport::readWhole(other.probDef), testsupport::readWhole(paths.probDef));
    EXPECT_EQ(testsupport::readWhole(other.limits), testsupport::readWhole(paths.limits));
    EXPECT_FALSE(testsupport::exists(other.bodyDef));

    // The missing model is noticed before anything is written, so the new problem definition path
    // must not appear on disk.
    set.probSpec.model = KtFileTimestamp();
    set.probSpec.probDef = KtFileTimestamp(dir.file("never.pdf").c_str());
    set.writeFiles();
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{"A Graphic Model must be chosen."});
    EXPECT_FALSE(testsupport::exists(dir.file("never.pdf")));
}

TEST(FileSetCopy, CopiesLeaveTheSpecificationOut) {
    ProbSpecFileSet a;
    a.probSpec.model = KtFileTimestamp("m.mdl");
    a.bodyDef.numCameras = 3;
    const ProbSpecFileSet copy(a);
    EXPECT_TRUE(copy.probSpec.isEmpty());
    EXPECT_EQ(copy.bodyDef.numCameras, 3);
    ProbSpecFileSet b;
    b.probSpec.limits = KtFileTimestamp("l.lmt");
    // Assignment copies the data but leaves the target's specification alone: b keeps l.lmt and
    // does not receive m.mdl from a.
    b = a;
    EXPECT_EQ(str(b.probSpec.limits.path), "l.lmt");
    EXPECT_TRUE(b.probSpec.model.path.isNull());
    EXPECT_EQ(b.bodyDef.numCameras, 3);
    auto& same = b;
    // Assigning an object to itself through a second name must keep its data. An assignment that
    // cleared the target before copying would lose the 3.
    b = same;
    EXPECT_EQ(b.bodyDef.numCameras, 3);
}

TEST(FileSetQueries, GraphicBodiesByMatchMode) {
    SmallProblem p;
    ProbSpecFileSet set;
    set.graphicModel = p.graphic;
    set.probDef = p.probDef;
    // A copy, so the changes to graphicsId below do not touch the set's problem definition.
    KhPDDBodyMap shin = *p.probDef.bodyMaps[3];
    EXPECT_EQ(set.graphicBodyFor(shin), set.graphicModel.bodies[3]);
    // The model's five bodies sit at indices 0 to 4, so 5 is just past the end and the -1 below
    // lies before the start. Both must give null.
    shin.graphicsId = 5;
    EXPECT_EQ(set.graphicBodyFor(shin), nullptr);
    shin.graphicsId = -1;
    EXPECT_EQ(set.graphicBodyFor(shin), nullptr);
    // Matching by name ignores graphicsId, which is still -1 at this point, and finds the body
    // again.
    set.probSpec.setMatchMode(KhProbSpec::kMatchBodyName);
    EXPECT_EQ(set.graphicBodyFor(shin), set.graphicModel.bodies[3]);
    set.probSpec.setMatchMode(7);
    EXPECT_EQ(set.graphicBodyFor(shin), nullptr);
    EXPECT_EQ(set.graphicBodyByName("Arm"), set.graphicModel.bodies[4]);
    // The graphic model still contains the arm. The null result shows that the lookup by name goes
    // through the problem definition first.
    set.probDef.removeBody("Arm");
    EXPECT_EQ(set.graphicBodyByName("Arm"), nullptr);
    EXPECT_TRUE(HasPath("x"));
    EXPECT_FALSE(HasPath(""));
    EXPECT_FALSE(HasPath(KtStr()));
}

} // namespace
