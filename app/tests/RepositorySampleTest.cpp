// The repository's sample (examples/sample) as the README walks a newcomer through it: opened
// from the repository root, where its member paths start, it brings up no dialog and no
// message; Save All Changes right after the load writes nothing, since every member file is
// what the writers give for it; and an edited limit is written into examples/sample/ alone.
// The sample is copied into a scratch repository root, so that saving never touches the
// checkout.
#include "app/tests/SaveTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include "editor/ProbSpecModel.h"
#include "editor/SysVar.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using apptest::MainWindowShell;
using Files = std::vector<std::string>;

constexpr const char* kSamplePsp = "examples/sample/sample.psp";

std::string workingDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

class RepositorySample : public apptest::GuiTest {
protected:
    void SetUp() override {
        apptest::GuiTest::SetUp();
        if (IsSkipped())
            return;
        root = workspace.path("repository");
        sampleDir = root + "/examples/sample";
        for (const std::string& d : {root, root + "/examples", sampleDir})
            ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
        const std::string committed = std::string(VANDRA_SOURCE_DIR) + "/examples/sample/";
        for (const std::string& name : testsupport::directoryEntries(committed))
            apptest::writeText(sampleDir + "/" + name, apptest::readText(committed + name));
        ASSERT_FALSE(former.empty());
        ASSERT_EQ(chdir(root.c_str()), 0);
        main = std::make_unique<MainWindowShell>();
    }
    void TearDown() override {
        main.reset();
        if (!former.empty() && chdir(former.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << former;
        apptest::GuiTest::TearDown();
    }
    // Opens the sample as File > Open does; every dialog that comes up is a failure (and is
    // closed, so that the test goes on). Gives the load's result.
    int open() {
        int loaded = 0;
        const std::vector<std::string> shown = apptest::runScripted(
            main->shell, [&] { loaded = main->window->files().loadProbSpec(KtStr(kSamplePsp)); });
        EXPECT_EQ(shown, Files{}) << "the sample opens without a dialog";
        return loaded;
    }
    ProbSpecModel& model() { return *main->window->model(); }

    const std::string former = workingDirectory();
    std::string root, sampleDir;
    std::unique_ptr<MainWindowShell> main;
};

TEST_F(RepositorySample, OpensWithoutADialogOrAMessage) {
    ASSERT_EQ(open(), 1);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << testsupport::messages();
    EXPECT_EQ(main->title(), "Vandra | Tovak Foundry - sample.psp");
    ASSERT_NE(main->window->model(), nullptr);
    EXPECT_GT(model().sysVarCount(), 0);
}

TEST_F(RepositorySample, SaveAllChangesRightAfterOpeningWritesNothing) {
    ASSERT_EQ(open(), 1);
    KtDefaultMessageList.clear();
    // Modification times tell a rewrite apart even when the bytes are the same.
    kgwtest::pump(20);
    EXPECT_EQ(apptest::filesWrittenBy(*main, apptest::kSaveAllChanges, sampleDir), Files{});
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << testsupport::messages();
}

TEST_F(RepositorySample, AnEditedLimitIsWrittenIntoTheSampleFolderAlone) {
    ASSERT_EQ(open(), 1);
    KtDefaultMessageList.clear();
    kgwtest::pump(20);
    // "Pelvis TY" has no limits in the sample; it gets both.
    ASSERT_TRUE(model().isSysVarValid(2));
    SysVar& v = model().sysVars[2];
    ASSERT_STREQ(v.description.charsOrEmpty(), "Pelvis TY");
    v.mode = KhSysVarLimit::kBoth;
    v.lower = -5.0f;
    v.upper = 7.5f;
    EXPECT_EQ(apptest::filesWrittenBy(*main, apptest::kSaveAllChanges, sampleDir),
              Files{"sample.lmt"});
    // Nothing is written beside the member files, in the folder the program runs in.
    EXPECT_EQ(testsupport::directoryEntries(root), Files{"examples"});
    EXPECT_EQ(testsupport::directoryEntries(root + "/examples"), Files{"sample"});

    // specprobe, run from the same root, reads the saved limits.
    const testsupport::ProgramRun probe =
        testsupport::runProgram(VANDRA_SPECPROBE, {"info", kSamplePsp}, root);
    EXPECT_EQ(probe.status, 0) << probe.err;
    EXPECT_NE(
        probe.out.find("sys_var v2 description=\"Pelvis TY\" lower_limit=-5 upper_limit=7.5\n"),
        std::string::npos)
        << probe.out;
}

} // namespace
