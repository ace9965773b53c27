// Saving all changes of a model loaded from real member files: an unedited model writes
// nothing and asks nothing, an edit rewrites only its member and a second save writes nothing,
// a camera-only edit is saved, and the graphic model file is never written.
#include "widgets/testsupport/KwTestApp.h"

#include <memory>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/ProbSpecSaver.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwFSDialog.h"

#include "FileSetTestSupport.h"
#include "SaverTestSupport.h"

namespace {

using namespace filesettest;
using namespace savertest;
using testsupport::ScratchDir;

// Each test starts from a problem written to its own scratch directory and loaded back into the
// model, so saving works on real files. The tests take file states, save, and compare.
struct SaveAllFixture : ::testing::Test {
    ScratchDir dir;
    // Members are initialised in the order they are declared, so dir has to stay above paths,
    // which is built from it.
    MemberPaths paths{dir};
    KhProbSpec spec;
    ProbSpecModel model;
    KwFSDialog fileDialog;
    FileChooserDefaults defaults;

    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        KtDefaultMessageList.clear();
        writeProblem(SmallProblem(), paths);
        spec = specFor(paths);
        ProbSpecFileSet loaded;
        loaded.loadFiles(spec);
        ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
        KtDefaultMessageList.clear();
        AppOptions options;
        model.integrate(loaded, options);
        KtDefaultMessageList.clear();
        ASSERT_TRUE(model.hasData());
        fileDialog.create(kwtest::topLevel(), "saveFileDialog");
        // The dates are moved back once loading is done, so that a file written by a test differs
        // in date from the state taken before.
        for (const std::string* p : members())
            dateBack(*p);
        dateBack(paths.model);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp ended early, so there may be no application to
        // wait for.
        if (kwtest::testApp())
            kwtest::waitIdle();
        KtDefaultMessageList.clear();
    }
    // This order fixes the positions in states() and rewritten(): problem definition, body
    // definition, scale definition, limits. The graphic model is left out and compared on its own.
    std::vector<const std::string*> members() const {
        return {&paths.probDef, &paths.bodyDef, &paths.scaleDef, &paths.limits};
    }
    std::vector<FileState> states() const {
        std::vector<FileState> out;
        for (const std::string* p : members())
            out.push_back(stateOf(*p));
        return out;
    }
    // Compares by position, so the argument must come from states().
    std::vector<bool> rewritten(const std::vector<FileState>& before) const {
        std::vector<bool> out;
        for (size_t i = 0; i < before.size(); ++i)
            out.push_back(!sameFile(before[i], stateOf(*members()[i])));
        return out;
    }
    // The responder stands in for the user; its empty log is how the tests tell that no question
    // was asked.
    bool save(Responder& responder, bool prompt) {
        return runAnswered(responder, [&] {
            return SaveProbSpecFiles(kwtest::topLevel(), &model, &spec, &defaults, &fileDialog,
                                     prompt);
        });
    }
};

TEST_F(SaveAllFixture, anUneditedModelWritesNothingAndAsksNothing) {
    // Taken once for both passes, so the second pass would also show a write made by the first.
    const std::vector<FileState> before = states();
    const FileState graphic = stateOf(paths.model);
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
    std::vector<FileState> before = states();
    const FileState graphic = stateOf(paths.model);
    Responder first;
    EXPECT_TRUE(save(first, false));
    EXPECT_EQ(rewritten(before), (std::vector<bool>{true, false, false, false}));
    // The changed state alone proves only that the file was written; this shows that the edit
    // reached it.
    EXPECT_NE(testsupport::readWhole(paths.probDef).find("Pelvis height"), std::string::npos);

    // The first save changed one file, so a new baseline is needed. Prompting is on this time, and
    // the empty log shows that the model no longer counts as edited.
    before = states();
    Responder second;
    EXPECT_TRUE(save(second, true));
    EXPECT_TRUE(second.log.empty()) << ::testing::PrintToString(second.log);
    EXPECT_EQ(rewritten(before), std::vector<bool>(4, false));
    EXPECT_TRUE(sameFile(graphic, stateOf(paths.model))) << "the graphic model is not saved here";
}

TEST_F(SaveAllFixture, aCameraOnlyEditIsSaved) {
    // The field is changed directly, without a setter that could record the edit, so saving has to
    // notice the difference by itself.
    model.numCameras += 3;
    const std::vector<FileState> before = states();
    Responder responder;
    EXPECT_TRUE(save(responder, false));
    EXPECT_EQ(rewritten(before), (std::vector<bool>{false, true, false, false}));
    KhProbDefData probDef;
    // The problem definition is read first because reading the body definition takes it as an
    // argument.
    probDef.readFile(paths.probDef.c_str(), true);
    KhBodyDefData readBack;
    readBack.readFile(paths.bodyDef.c_str(), &probDef, true);
    EXPECT_EQ(readBack.numCameras, model.numCameras);
}

} // namespace
