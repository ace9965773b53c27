// Saving all changes of a model loaded from real member files: an unedited model writes
// nothing and asks nothing, an edit rewrites only its member and a second save writes nothing,
// a camera-only edit is saved, and the graphic model file is never written. A member file
// another program changed after the load is left alone when its member was not edited, and
// written over only when the user agrees.
#include "widgets/testsupport/KwTestApp.h"

#include <memory>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/motif/ProbSpecSaver.h"
#include "editor/SysVar.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwFSDialog.h"

#include "editor/tests/FileSetTestSupport.h"
#include "SaverTestSupport.h"

namespace {

using namespace filesettest;
using namespace savertest;
using testsupport::ScratchDir;

struct SaveAllFixture : ::testing::Test {
    ScratchDir dir;
    // Built from dir, so it has to be declared after it.
    MemberPaths paths{dir};
    KhProbSpec spec;
    ProbSpecModel model;
    KwFSDialog fileDialog;
    FileChooserDefaults defaults;

    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        // The message list is shared by the whole process. Messages left by an earlier test would
        // spoil the check after the load.
        KtDefaultMessageList.clear();
        writeProblem(SmallProblem(), paths);
        spec = specFor(paths);
        ProbSpecFileSet loaded;
        // Loads from the files just written, so the model starts from what is on disk and not from
        // the structures in memory.
        loaded.loadFiles(spec);
        ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
        KtDefaultMessageList.clear();
        AppOptions options;
        model.integrate(loaded, options);
        KtDefaultMessageList.clear();
        ASSERT_TRUE(model.hasData());
        fileDialog.create(kwtest::topLevel(), "saveFileDialog");
        // Comes after the load and before a test takes its first snapshot. ChangedOnDiskFixture
        // records its baseline later still, so it sees the files as this loop leaves them.
        for (const std::string* p : members())
            dateBack(*p);
        dateBack(paths.model);
    }
    // Also runs when SetUp was skipped or stopped early, hence the check that there is an
    // application to wait for.
    void TearDown() override {
        if (kwtest::testApp())
            kwtest::waitIdle();
        KtDefaultMessageList.clear();
    }
    // This order, problem definition, body definition, scale definition, limits, is the order of
    // the flags in each expected result below. The graphic model file is left out and compared
    // separately. The pointers refer to paths.
    std::vector<const std::string*> members() const {
        return {&paths.probDef, &paths.bodyDef, &paths.scaleDef, &paths.limits};
    }
    std::vector<FileState> states() const {
        std::vector<FileState> out;
        for (const std::string* p : members())
            out.push_back(stateOf(*p));
        return out;
    }
    // Gives one flag per member, true if its file differs from the snapshot: {false, true, false,
    // false} means that just the body definition was written. The snapshot must come from
    // states(), so that the positions agree.
    std::vector<bool> rewritten(const std::vector<FileState>& before) const {
        std::vector<bool> out;
        for (size_t i = 0; i < before.size(); ++i)
            out.push_back(!sameFile(before[i], stateOf(*members()[i])));
        return out;
    }
    // Runs the saver while the responder answers its dialogs and returns the saver's own result.
    // Tests without an interest in changes by other programs leave the baseline null.
    bool save(Responder& responder, bool prompt, MemberBaseline* baseline = nullptr) {
        return runAnswered(responder, [&] {
            return SaveProbSpecFiles(kwtest::topLevel(), &model, &spec, &defaults, &fileDialog,
                                     prompt, baseline);
        });
    }
};

// ---- Member files changed on disk by another program after the load ----

struct ChangedOnDiskFixture : SaveAllFixture {
    // Recorded at the end of SetUp, before a test changes a file or the model, and passed to each
    // save in the tests of this fixture.
    MemberBaseline baseline;
    std::string othersLimits;

    void SetUp() override {
        SaveAllFixture::SetUp();
        // A fatal failure or skip in the base class returns from its SetUp only, so control comes
        // back here. Without this check the baseline would be recorded from a model that may not
        // be loaded.
        if (IsSkipped() || HasFatalFailure())
            return;
        baseline.record(model, spec);
    }
    // Another program writes limits of its own into the limits file.
    void anotherProgramWritesTheLimits() {
        // Starts from the same limits as the loaded problem and changes one value. The 7 differs
        // from the 3 and 4 the tests enter, so the file shows whose data it holds.
        KhSysVarLimits limits = SmallProblem().limits;
        limits.setUpperLimit(1, 7.0f);
        ASSERT_TRUE(limits.writeFile(paths.limits.c_str()));
        // Keeps the whole file, so that a test can tell whether a later save left each byte alone.
        othersLimits = testsupport::readWhole(paths.limits);
    }
    void editTheLimits() {
        // Changes the model only, for the same variable 1 whose limit the other program sets. The
        // mode has to include the upper limit for the value to count.
        SysVar& pelvisX = model.sysVars[1];
        pelvisX.mode = KhSysVarLimit::kBoth;
        pelvisX.upper = 3.0f;
    }
    float upperLimitOnDisk() {
        KhSysVarLimits readBack;
        readBack.readFile(paths.limits.c_str(), true);
        KtDefaultMessageList.clear();
        const KhSysVarLimit* limit = readBack.findLimit(1);
        // No limit gives -1, which is none of the values used here, so a missing limit cannot pass
        // for a written one.
        return limit ? limit->upper : -1.0f;
    }
};

TEST_F(ChangedOnDiskFixture, anUneditedMemberIsLeftAsTheOtherProgramWroteIt) {
    // Both rounds use the same model. The second sets another description, so the problem
    // definition is edited again after the first round saved it.
    for (bool prompt : {false, true}) {
        SCOPED_TRACE(prompt ? "prompting" : "direct");
        anotherProgramWritesTheLimits();
        // Only a description is edited: the problem definition is written, nothing else.
        model.setSysVarDescription(2, KtStr(prompt ? "Pelvis rise" : "Pelvis height"));
        // Taken after the other program's write, so a changed limits file would be the saver's
        // doing.
        const std::vector<FileState> before = states();
        // The prompting saver offers the problem definition only (and is told No).
        Responder responder;
        if (prompt)
            responder.question("No");
        EXPECT_TRUE(save(responder, prompt, &baseline));
        // The direct save writes the problem definition. Answering No keeps it unwritten, yet the
        // save still reports success.
        EXPECT_EQ(rewritten(before), (std::vector<bool>{!prompt, false, false, false}));
        EXPECT_EQ(testsupport::readWhole(paths.limits), othersLimits);
        EXPECT_EQ(responder.log.size(), prompt ? 1u : 0u) << ::testing::PrintToString(responder.log);
    }
}

// One row per answer: No skips the limits file but counts as a successful save, while Cancel makes
// the save fail.
struct OverwriteAnswer {
    const char* answer;
    bool saved;       // the save's result
    bool limitsWritten;
};

// GoogleTest finds this by argument type and prints the answer in failure messages; otherwise it
// would dump the bytes of the structure.
void PrintTo(const OverwriteAnswer& c, std::ostream* os) {
    *os << c.answer;
}

class EditedAndChangedOnDisk : public ChangedOnDiskFixture,
                               public ::testing::WithParamInterface<OverwriteAnswer> {};

TEST_P(EditedAndChangedOnDisk, isWrittenOverOnlyWhenTheUserAgrees) {
    anotherProgramWritesTheLimits();
    editTheLimits();
    // Gives the save a member to write before it reaches the question. The body definition is
    // expected to be written for all three answers: Cancel stops the save but does not take back
    // what is already on disk.
    model.numCameras += 1; // the body definition, saved before the limits, is edited too
    const std::vector<FileState> before = states();
    Responder responder;
    responder.question(GetParam().answer);
    // The save runs without prompting, so the one question in the log comes from the conflict on
    // the limits file.
    EXPECT_EQ(save(responder, false, &baseline), GetParam().saved);
    ASSERT_EQ(responder.log.size(), 1u);
    EXPECT_EQ(responder.log[0],
              "question: The limits file \"" + paths.limits +
                  "\" was changed by another program after it was loaded, and its data were "
                  "also edited here.  Write the edited data over the other program's changes?");
    EXPECT_EQ(rewritten(before), (std::vector<bool>{false, true, false, GetParam().limitsWritten}));
    // After Yes the file holds the editor's 3; after No or Cancel it must still be the other
    // program's file, byte for byte.
    if (GetParam().limitsWritten)
        EXPECT_FLOAT_EQ(upperLimitOnDisk(), 3.0f);
    else
        EXPECT_EQ(testsupport::readWhole(paths.limits), othersLimits);
}

INSTANTIATE_TEST_SUITE_P(Answers, EditedAndChangedOnDisk,
                         ::testing::Values(OverwriteAnswer{"Yes", true, true},
                                           OverwriteAnswer{"No", true, false},
                                           OverwriteAnswer{"Cancel", false, false}),
                         [](const ::testing::TestParamInfo<OverwriteAnswer>& info) {
                             // The answer becomes the end of the test's name, so it has to be
                             // unique and made of letters, digits or underscores.
                             return std::string(info.param.answer);
                         });

// What a save writes is the editor's own: the next save after a further edit asks nothing.
TEST_F(ChangedOnDiskFixture, aFileTheSaveWroteIsNoOtherProgramsChange) {
    editTheLimits();
    Responder first;
    EXPECT_TRUE(save(first, false, &baseline));
    EXPECT_FLOAT_EQ(upperLimitOnDisk(), 3.0f);
    // The same baseline goes to both saves, so the first save must bring it up to date; otherwise
    // its own write would look like a change from outside. The 4 tells the second write from the
    // first.
    model.sysVars[1].upper = 4.0f;
    // A fresh responder, so that its log covers the second save alone.
    Responder second;
    EXPECT_TRUE(save(second, false, &baseline));
    EXPECT_TRUE(second.log.empty()) << ::testing::PrintToString(second.log);
    EXPECT_FLOAT_EQ(upperLimitOnDisk(), 4.0f);
}

TEST_F(SaveAllFixture, anUneditedModelWritesNothingAndAsksNothing) {
    const std::vector<FileState> before = states();
    const FileState graphic = stateOf(paths.model);
    // Both ways of saving are compared with one snapshot taken before the loop, so a write in
    // either round shows up.
    for (bool prompt : {false, true}) {
        Responder responder;
        EXPECT_TRUE(save(responder, prompt)) << prompt;
        EXPECT_TRUE(responder.log.empty()) << ::testing::PrintToString(responder.log);
        EXPECT_EQ(rewritten(before), std::vector<bool>(4, false)) << prompt;
    }
    EXPECT_TRUE(sameFile(graphic, stateOf(paths.model)));
}

TEST_F(SaveAllFixture, anEditRewritesOnlyItsMemberAndASecondSaveWritesNothing) {
    model.setSysVarDescription(2, KtStr("Pelvis height"));
    // The edit so far exists in memory only, so this snapshot still shows the files as loaded.
    std::vector<FileState> before = states();
    const FileState graphic = stateOf(paths.model);
    Responder first;
    EXPECT_TRUE(save(first, false));
    EXPECT_EQ(rewritten(before), (std::vector<bool>{true, false, false, false}));
    EXPECT_NE(testsupport::readWhole(paths.probDef).find("Pelvis height"), std::string::npos);

    // Needs a new snapshot, since the problem definition would otherwise still count as rewritten.
    // The second save prompts, so an edit still regarded as unsaved would show up as a question in
    // the log.
    before = states();
    Responder second;
    EXPECT_TRUE(save(second, true));
    EXPECT_TRUE(second.log.empty()) << ::testing::PrintToString(second.log);
    EXPECT_EQ(rewritten(before), std::vector<bool>(4, false));
    EXPECT_TRUE(sameFile(graphic, stateOf(paths.model))) << "the graphic model is not saved here";
}

TEST_F(SaveAllFixture, aCameraOnlyEditIsSaved) {
    // The number of cameras is stored in the body definition, so that file alone may change.
    model.numCameras += 3;
    const std::vector<FileState> before = states();
    Responder responder;
    EXPECT_TRUE(save(responder, false));
    EXPECT_EQ(rewritten(before), (std::vector<bool>{false, true, false, false}));
    // The problem definition is read first because reading the body definition takes it as an
    // argument. Reading the count back shows that the new value reached the disk, not just that
    // the file was touched.
    KhProbDefData probDef;
    probDef.readFile(paths.probDef.c_str(), true);
    KhBodyDefData readBack;
    readBack.readFile(paths.bodyDef.c_str(), &probDef, true);
    EXPECT_EQ(readBack.numCameras, model.numCameras);
}

} // namespace
