// The saving commands on a loaded copy of the sample: Save All Changes writes only what
// differs, Save Component and Save Component As write their member (or nothing after a failed
// check or generation), Save As with its overwrite, access and directory cases, and the save
// questions before the loaded .psp is given up. Dialogs are answered from time-outs by a
// script; `specprobe info` reads what was saved.
#include "app/tests/SaveTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "editor/ProbSpecModel.h"
#include "editor/SysVar.h"
#include "editor/TempMarker.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using apptest::changedFiles;
using apptest::MainWindowShell;
using apptest::sampleStates;
using apptest::ScriptedDialogs;
using apptest::ScriptStep;
using apptest::typePath;
using Files = std::vector<std::string>;

// What the standard error stream received while the object lived.
class StderrCapture {
public:
    StderrCapture() : _path(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                            "/vandra-stderr-" + std::to_string(getpid())) {
        std::fflush(stderr);
        _saved = dup(2);
        const int fd = open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { text(); }
    std::string text() {
        if (_saved >= 0) {
            std::fflush(stderr);
            dup2(_saved, 2);
            close(_saved);
            _saved = -1;
            _text = apptest::readText(_path);
            unlink(_path.c_str());
        }
        return _text;
    }

private:
    std::string _path, _text;
    int _saved = -1;
};

int specprobeInfo(const std::string& psp) { return apptest::specprobeInfo(psp).status; }

class SavingTest : public apptest::GuiTest {
protected:
    void SetUp() override {
        apptest::GuiTest::SetUp();
        if (IsSkipped())
            return;
        dir = workspace.dir.path();
        main = std::make_unique<MainWindowShell>();
        psp = apptest::loadSample(*main, workspace);
        ASSERT_FALSE(psp.empty());
        KtDefaultMessageList.clear();
        before = sampleStates(dir);
        // Modification times tell a rewrite apart even when the bytes are the same.
        kgwtest::pump(20);
    }
    void TearDown() override {
        main.reset();
        apptest::GuiTest::TearDown();
    }
    MotifMainWindow& window() { return *main->window; }
    ProbSpecModel& model() { return *main->window->model(); }
    // Runs the command with the script answering its dialogs; every step must be used and no
    // other dialog may come up.
    std::vector<std::string> run(std::function<void()> command, std::vector<ScriptStep> steps = {}) {
        return apptest::runScripted(main->shell, command, std::move(steps));
    }
    Files changed() const { return changedFiles(before, sampleStates(dir)); }
    void editLimits() {
        SysVar& v = model().sysVars[1];
        v.mode = KhSysVarLimit::kBoth;
        v.upper += 1.0f;
    }

    std::string dir, psp;
    std::unique_ptr<MainWindowShell> main;
    std::map<std::string, apptest::FileState> before;
};

TEST_F(SavingTest, SaveAllChangesWithNothingChangedRewritesNothing) {
    run([&] { window().files().saveAllChanges(); });
    EXPECT_EQ(changed(), Files{});
}

TEST_F(SavingTest, SaveAllChangesAfterOneEditWritesOnlyThatMember) {
    editLimits();
    run([&] { window().files().saveAllChanges(); });
    EXPECT_EQ(changed(), Files{"sample.lmt"});
    EXPECT_TRUE(window().files().currentDescriptor() == window().files().savedDescriptor());
    EXPECT_EQ(specprobeInfo(psp), 0);
    // A second run finds nothing more to write.
    before = sampleStates(dir);
    run([&] { window().files().saveAllChanges(); });
    EXPECT_EQ(changed(), Files{});
}

// Another program rewrites the limits file after the load, with an upper limit of its own for
// the first system variable.
float rewriteLimitsAsAnotherProgram(const std::string& lmt) {
    KhSysVarLimits limits;
    limits.readFile(lmt.c_str(), true);
    limits.setUpperLimit(1, 42.0f);
    EXPECT_TRUE(limits.writeFile(lmt.c_str()));
    KtDefaultMessageList.clear();
    return 42.0f;
}

float upperLimitIn(const std::string& lmt) {
    KhSysVarLimits limits;
    limits.readFile(lmt.c_str(), true);
    KtDefaultMessageList.clear();
    const KhSysVarLimit* limit = limits.findLimit(1);
    return limit ? limit->upper : -1.0f;
}

TEST_F(SavingTest, SaveAllChangesLeavesAnUneditedMemberAnotherProgramChanged) {
    const std::string lmt = dir + "/sample.lmt";
    rewriteLimitsAsAnotherProgram(lmt);
    const std::string others = apptest::readText(lmt);
    model().setSysVarDescription(1, KtStr("described after the load"));
    run([&] { window().files().saveAllChanges(); });
    EXPECT_EQ(changed(), (Files{"sample.lmt", "sample.pdf"}));
    EXPECT_EQ(apptest::readText(lmt), others) << "the other program's limits are kept";
    EXPECT_EQ(specprobeInfo(psp), 0);
}

TEST_F(SavingTest, SaveAllChangesAsksBeforeWritingOverAnEditedMemberAnotherProgramChanged) {
    const std::string lmt = dir + "/sample.lmt";
    editLimits();
    const float ours = model().sysVars[1].upper;
    for (const char* answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        const float others = rewriteLimitsAsAnotherProgram(lmt);
        const std::vector<std::string> shown =
            run([&] { window().files().saveAllChanges(); }, {{"questionMessageBox", answer}});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("was changed by another program"), std::string::npos) << shown[0];
        EXPECT_FLOAT_EQ(upperLimitIn(lmt), std::string(answer) == "Yes" ? ours : others);
    }
    // Written over, the file is the editor's own again: the next save asks nothing.
    model().sysVars[1].upper = ours + 1.0f;
    EXPECT_EQ(run([&] { window().files().saveAllChanges(); }), std::vector<std::string>{});
    EXPECT_FLOAT_EQ(upperLimitIn(lmt), ours + 1.0f);
}

// Save All Changes over a limits file that no longer reads back (a newer version's) keeps a
// copy of it first; when the write then fails (a file-size limit, as on a full disk) the
// failure is shown, the file stays whole and the copy goes again, so that a second failed
// attempt leaves no numbered copy.
TEST_F(SavingTest, AFailedSaveAllChangesLeavesNoCopyOfTheUnreadableFileBehind) {
    const std::string lmt = dir + "/sample.lmt";
    const std::string garbage = "Kyn System Variable Limits File\nv9.00\n";
    apptest::writeText(lmt, garbage);
    editLimits();
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 512;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto shown = run([&] { window().files().saveAllChanges(); },
                               {{"questionMessageBox", "Yes"}, {"exceptionDialog", "Close"}});
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
        ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
        EXPECT_NE(shown[1].find("Error while saving Limits file."), std::string::npos) << shown[1];
        EXPECT_EQ(apptest::readText(lmt), garbage);
        EXPECT_FALSE(apptest::fileState(lmt + ".bak").mtime != 0) << "the copy was left behind";
        EXPECT_FALSE(apptest::fileState(lmt + ".bak.1").mtime != 0);
    }
}

// A member written by Save Component is the editor's own: a later edit is saved without a
// question.
TEST_F(SavingTest, SaveAllChangesAfterSaveComponentTakesTheFileAsItsOwn) {
    const std::string lmt = dir + "/sample.lmt";
    editLimits();
    EXPECT_EQ(run([&] { window().files().saveLimits(); }), std::vector<std::string>{});
    model().sysVars[1].upper += 1.0f;
    EXPECT_EQ(run([&] { window().files().saveAllChanges(); }), std::vector<std::string>{});
    EXPECT_FLOAT_EQ(upperLimitIn(lmt), model().sysVars[1].upper);
}

TEST_F(SavingTest, SaveComponentWritesItsMemberToItsPath) {
    editLimits();
    run([&] { window().files().saveLimits(); });
    EXPECT_EQ(changed(), Files{"sample.lmt"});
    EXPECT_TRUE(window().files().currentDescriptor() == window().files().savedDescriptor());
    // The problem definition is written even unchanged: Save Component does not compare.
    run([&] { window().files().saveProbDef(); });
    EXPECT_EQ(changed(), (Files{"sample.lmt", "sample.pdf"}));
    EXPECT_EQ(specprobeInfo(psp), 0);
}

TEST_F(SavingTest, SaveComponentStopsOnAFailedCheckAndWritesNothing) {
    KtDLListReadCursor cursor(model().markers());
    cursor.first();
    auto* marker = static_cast<FixMarker*>(*static_cast<TempMarker* const*>(cursor.data()));
    ASSERT_TRUE(marker->isFixed());
    marker->setFirstFieldId(0);
    StderrCapture err;
    const auto shown = run([&] { window().files().saveProbDef(); }, {{"exceptionDialog", "Close"}});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("All non-Temp markers must have First Field IDs."), std::string::npos)
        << shown[0];
    EXPECT_EQ(changed(), Files{});
    EXPECT_EQ(err.text(), "") << "a refused check is not a failed generation";
}

// A marker without a position cannot go into the body definition: the generation fails, the
// line goes to standard error, and the good file stays.
TEST_F(SavingTest, AFailedGenerationPrintsItsLineAndKeepsTheFile) {
    KtDLListReadCursor cursor(model().markers());
    cursor.first();
    (*static_cast<TempMarker* const*>(cursor.data()))->positionSet = false;
    StderrCapture err;
    const auto shown = run([&] { window().files().saveBodyDef(); }, {{"exceptionDialog", "Close"}});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Error while generating the Body Definition file."), std::string::npos)
        << shown[0];
    EXPECT_EQ(err.text(), "BODYDEF file not saved!\n");
    EXPECT_EQ(changed(), Files{});

    // Save Component As builds before it writes as well: the chosen file is not replaced.
    const std::string target = dir + "/other.bdf";
    apptest::writeText(target, "kept");
    run([&] { window().files().writeBodyDefTo(KtStr(target.c_str())); }, {{"exceptionDialog", "Close"}});
    EXPECT_EQ(apptest::readText(target), "kept");
    EXPECT_STREQ(window().files().currentDescriptor().unscaledBodyDef.path.chars(),
                 window().files().savedDescriptor().unscaledBodyDef.path.chars());
}

TEST_F(SavingTest, SaveComponentAsMakesTheFileTheMemberAndTheNextSaveAllWritesThePsp) {
    editLimits();
    // The target check keeps the dialog up for a directory.
    mkdir((dir + "/adir").c_str(), 0755);
    const std::string target = dir + "/chosen.lmt";
    const auto shown = run([&] { window().files().saveLimitsAs(); },
                           {{"probSpecDataDialog", "OK", typePath(dir + "/adir")},
                            {"errorMessageBox", "OK"},
                            {"probSpecDataDialog", "OK", typePath(target)}});
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], "errorMessageBox: Filename must not be a directory.");
    EXPECT_TRUE(apptest::fileState(target).mtime != 0);
    EXPECT_EQ(std::string(window().files().currentDescriptor().limits.path.chars()), target);
    EXPECT_TRUE(window().files().currentDescriptor() != window().files().savedDescriptor());
    EXPECT_EQ(changed(), Files{});

    run([&] { window().files().saveAllChanges(); });
    EXPECT_EQ(changed(), Files{"sample.psp"});
    EXPECT_NE(apptest::readText(psp).find(target), std::string::npos);
    EXPECT_TRUE(window().files().currentDescriptor() == window().files().savedDescriptor());
    EXPECT_EQ(specprobeInfo(psp), 0);
}

// The modeless search-parameters dialog: an existing file is asked about (No keeps the dialog
// up), a new one is written and becomes the member.
TEST_F(SavingTest, SaveSearchParametersAsWritesFromTheModelessDialog) {
    const std::string existing = dir + "/sample.pdf";
    const std::string target = dir + "/chosen.sch";
    const auto shown = run([&] { window().files().saveSearchParametersAs(); },
                           {{"saveSearchParametersFileDialog", "OK", typePath(existing)},
                            {"questionMessageBox", "No"},
                            {"saveSearchParametersFileDialog", "OK", typePath(target)}});
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], "questionMessageBox: Overwrite existing file?");
    EXPECT_EQ(apptest::readText(target), apptest::readText(dir + "/sample.sch"));
    EXPECT_EQ(std::string(window().files().currentDescriptor().searchParameters.path.chars()), target);
    EXPECT_EQ(changed(), Files{});
}

// A ".psp" that cannot be written is reported, and the saved descriptor stays behind.
TEST_F(SavingTest, SaveAllChangesKeepsTheSavedDescriptorWhenThePspIsNotWritten) {
    editLimits();
    const std::string target = dir + "/chosen.lmt";
    run([&] { window().files().saveLimitsAs(); }, {{"probSpecDataDialog", "OK", typePath(target)}});
    ASSERT_TRUE(window().files().currentDescriptor() != window().files().savedDescriptor());
    unlink(psp.c_str());
    mkdir(psp.c_str(), 0755); // a directory where the ".psp" was
    const auto shown = run([&] { window().files().saveAllChanges(); }, {{"exceptionDialog", "Close"}});
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(window().files().currentDescriptor() != window().files().savedDescriptor());
}

// A file-size limit hit while writing: the writer's reason is shown with the command's summary
// and the old file stays whole.
TEST_F(SavingTest, AFileSizeLimitKeepsTheOldFile) {
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 512;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<std::string> shown;
    {
        ScriptedDialogs script(main->shell, {{"exceptionDialog", "Close"}});
        kwtest::ModalDeadline deadline(30000);
        window().files().saveProbDef();
        shown = script.shown();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Error while trying to write the Problem Definition file."),
              std::string::npos)
        << shown[0];
    EXPECT_EQ(changed(), Files{});
}

// Crossed limits are warned about; the limits writer then refuses what would not read back,
// so no file is made and the member keeps its path.
TEST_F(SavingTest, SaveLimitsAsWarnsAboutCrossedLimits) {
    SysVar& v = model().sysVars[1];
    v.mode = KhSysVarLimit::kBoth;
    v.lower = v.upper + 1.0f;
    v.description = "crossed";
    const std::string target = dir + "/chosen.lmt";
    const auto shown = run([&] { window().files().saveLimitsAs(); },
                           {{"probSpecDataDialog", "OK", typePath(target)},
                            {"exceptionDialog", "Close"},
                            {"exceptionDialog", "Close"}});
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[1].find("There are invalid System Variable limits."), std::string::npos) << shown[1];
    EXPECT_NE(shown[1].find("\"crossed\""), std::string::npos) << shown[1];
    EXPECT_NE(shown[2].find("Lower limit is greater than upper limit"), std::string::npos) << shown[2];
    EXPECT_EQ(apptest::fileState(target).mtime, 0);
    EXPECT_TRUE(window().files().currentDescriptor() == window().files().savedDescriptor());
}

TEST_F(SavingTest, SaveAsWritesTheNewFileWithItsCompanionDirectory) {
    // File > New... shares the dialog with a title and filter of its own.
    window().files().saveAsDialog().setTitle("New Problem Specification");
    window().files().saveAsDialog().setFilter("*.psp");
    const std::string target = dir + "/renamed.psp";
    std::string title, filter;
    run([&] { window().files().saveAs(); }, {{"saveAsDialog", "OK", [&](Widget d) {
                                          title = window().files().saveAsDialog().title().charsOrEmpty();
                                          filter = window().files().saveAsDialog().filterText().charsOrEmpty();
                                          typePath(target)(d);
                                      }}});
    EXPECT_EQ(title, "Save Problem Specification As");
    EXPECT_EQ(filter.substr(filter.empty() ? 0 : filter.size() - 1), "*");
    EXPECT_EQ(filter.find(".psp"), std::string::npos) << filter;
    EXPECT_EQ(std::string(window().files().pspPath().chars()), target);
    EXPECT_EQ(main->title(), "Vandra | Tovak Foundry - renamed.psp");
    EXPECT_TRUE(KtIsDirectory((dir + "/renamed").c_str()));
    EXPECT_EQ(specprobeInfo(target), 0);
    EXPECT_EQ(changed(), Files{});
}

// Each case ends with Cancel in the dialog that comes back: nothing is written, the path and
// the title stay.
struct SaveAsRefusal {
    const char* name;
    std::function<std::string(const std::string& dir)> target;
    // The boxes after OK: name, button, and the text each must show.
    std::vector<std::array<std::string, 3>> boxes;
};

void PrintTo(const SaveAsRefusal& c, std::ostream* os) { *os << c.name; }

class SaveAsRefusalTest : public SavingTest, public ::testing::WithParamInterface<SaveAsRefusal> {};

TEST_P(SaveAsRefusalTest, RunsTheDialogAgain) {
    const std::string target = GetParam().target(dir);
    const apptest::FileState was = apptest::fileState(target);
    std::vector<ScriptStep> steps = {{"saveAsDialog", "OK", typePath(target)}};
    std::vector<std::string> expected = {"saveAsDialog: "};
    for (const auto& box : GetParam().boxes) {
        steps.push_back({box[0], box[1]});
        expected.push_back(box[0] + ": " + box[2]);
    }
    steps.push_back({"saveAsDialog", "Cancel"});
    expected.push_back("saveAsDialog: ");
    EXPECT_EQ(run([&] { window().files().saveAs(); }, steps), expected);
    EXPECT_TRUE(apptest::fileState(target) == was);
    EXPECT_EQ(std::string(window().files().pspPath().chars()), psp);
    EXPECT_EQ(main->title(), "Vandra | Tovak Foundry - sample.psp");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveAsRefusalTest,
    ::testing::Values(
        SaveAsRefusal{"ExistingFileNo",
                      [](const std::string& d) { return d + "/sample.pdf"; },
                      {{"questionMessageBox", "No", "Overwrite existing file?"}}},
        SaveAsRefusal{"Directory",
                      [](const std::string& d) {
                          mkdir((d + "/adir").c_str(), 0755);
                          return d + "/adir";
                      },
                      {{"questionMessageBox", "Yes", "Overwrite existing file?"},
                       {"errorMessageBox", "OK", "You cannot overwrite a directory."}}},
        // The companion directory of a name without the extension would take its place.
        SaveAsRefusal{"NoExtension", [](const std::string& d) { return d + "/renamed"; },
                      {{"errorMessageBox", "OK",
                        "Problem specifications must have an extension of \".psp\"."}}},
        SaveAsRefusal{"OtherExtension",
                      [](const std::string& d) { return d + "/renamed.pdf"; },
                      {{"errorMessageBox", "OK",
                        "Problem specifications must have an extension of \".psp\"."}}}),
    [](const ::testing::TestParamInfo<SaveAsRefusal>& info) { return std::string(info.param.name); });

// A command that writes one file never writes it over another file of the open problem (its
// ".psp", a member, the graphic model, the search parameters): after the overwrite question is
// answered Yes, an error box names the file and the dialog comes back; nothing is written and
// no path changes.
struct ProblemFileTarget {
    const char* name;
    std::function<void(MainWindowFileCommands&)> command;
    const char* dialog; // the file dialog's widget name
    const char* file;   // the sample file chosen
    const char* what;   // how the refusal names it
};

void PrintTo(const ProblemFileTarget& c, std::ostream* os) { *os << c.name; }

class ProblemFileTargetTest : public SavingTest,
                              public ::testing::WithParamInterface<ProblemFileTarget> {};

TEST_P(ProblemFileTargetTest, IsRefusedAndTheDialogComesBack) {
    const ProblemFileTarget& c = GetParam();
    const std::string target = dir + "/" + c.file;
    const KhProbSpec current = window().files().currentDescriptor();
    const auto shown = run([&] { c.command(window().files()); },
                           {{c.dialog, "OK", typePath(target)},
                            {"questionMessageBox", "Yes"},
                            {"errorMessageBox", "OK"},
                            {c.dialog, "Cancel"}});
    ASSERT_EQ(shown.size(), 4u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[1], "questionMessageBox: Overwrite existing file?");
    EXPECT_EQ(shown[2], "errorMessageBox: \"" + target + "\" is the " + c.what +
                            " of the open problem specification; choose another file.");
    EXPECT_EQ(changed(), Files{});
    EXPECT_TRUE(window().files().currentDescriptor() == current);
    EXPECT_EQ(std::string(window().files().pspPath().chars()), psp);
    EXPECT_EQ(main->title(), "Vandra | Tovak Foundry - sample.psp");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ProblemFileTargetTest,
    ::testing::Values(
        ProblemFileTarget{"SaveAsOntoTheProblemDefinition",
                          [](MainWindowFileCommands& f) { f.saveAs(); }, "saveAsDialog",
                          "sample.pdf", "Problem Definition file"},
        ProblemFileTarget{"SaveAsOntoTheGraphicModel",
                          [](MainWindowFileCommands& f) { f.saveAs(); }, "saveAsDialog",
                          "sample.mdl", "Graphic Model file"},
        ProblemFileTarget{"ProblemDefinitionOntoThePsp",
                          [](MainWindowFileCommands& f) { f.saveProbDefAs(); },
                          "probSpecDataDialog", "sample.psp", "file"},
        ProblemFileTarget{"ProblemDefinitionOntoTheScalingDefinition",
                          [](MainWindowFileCommands& f) { f.saveProbDefAs(); },
                          "probSpecDataDialog", "sample.sdf", "Scaling Definition file"},
        ProblemFileTarget{"LimitsOntoTheBodyDefinition",
                          [](MainWindowFileCommands& f) { f.saveLimitsAs(); },
                          "probSpecDataDialog", "sample.bdf", "Unscaled Body Definition file"},
        ProblemFileTarget{"LimitsOntoTheSearchParameters",
                          [](MainWindowFileCommands& f) { f.saveLimitsAs(); },
                          "probSpecDataDialog", "sample.sch", "Search Parameters file"},
        ProblemFileTarget{"SearchParametersOntoThePsp",
                          [](MainWindowFileCommands& f) { f.saveSearchParametersAs(); },
                          "saveSearchParametersFileDialog", "sample.psp", "file"},
        ProblemFileTarget{"DefaultSystemVariablesOntoTheLimits",
                          [](MainWindowFileCommands& f) {
                              // The dialog starts in the motion folder, which asks when missing.
                              KtMakeDirectories(KtMotionDir());
                              f.exportDefaultSysVars();
                          },
                          "probSpecDataDialog", "sample.lmt", "Limits file"}),
    [](const ::testing::TestParamInfo<ProblemFileTarget>& info) {
        return std::string(info.param.name);
    });

// The save questions before New, Open and Exit let the user choose a member's file: the open
// ".psp" is refused there too, and leaving the dialog then keeps the problem open.
TEST_F(SavingTest, ConfirmDiscardRefusesThePspAsAMembersFile) {
    editLimits();
    bool result = true;
    const auto shown = run([&] { result = window().files().confirmDiscard(); },
                           {{"questionMessageBox", "Yes"},
                            {"probSpecDataDialog", "OK", typePath(psp)},
                            {"questionMessageBox", "Yes"},
                            {"errorMessageBox", "OK"},
                            {"probSpecDataDialog", "Cancel"}});
    ASSERT_EQ(shown.size(), 5u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[3], "errorMessageBox: \"" + psp +
                            "\" is the file of the open problem specification; choose another "
                            "file.");
    EXPECT_FALSE(result);
    EXPECT_EQ(changed(), Files{});
    EXPECT_TRUE(window().files().currentDescriptor() == window().files().savedDescriptor());
}

// A file's own place stays open to it: a member saved as its own file, and the ".psp" saved
// as itself, are written.
TEST_F(SavingTest, AMemberAndThePspMayBeSavedOverTheirOwnFiles) {
    editLimits();
    const std::string lmt = dir + "/sample.lmt";
    run([&] { window().files().saveLimitsAs(); },
        {{"probSpecDataDialog", "OK", typePath(lmt)}, {"questionMessageBox", "Yes"}});
    EXPECT_EQ(changed(), Files{"sample.lmt"});
    EXPECT_EQ(std::string(window().files().currentDescriptor().limits.path.chars()), lmt);

    before = sampleStates(dir);
    run([&] { window().files().saveAs(); },
        {{"saveAsDialog", "OK", typePath(psp)}, {"questionMessageBox", "Yes"}});
    EXPECT_EQ(changed(), Files{"sample.psp"});
    EXPECT_EQ(std::string(window().files().pspPath().chars()), psp);
    EXPECT_EQ(specprobeInfo(psp), 0);
}

// A Save As whose target refuses the write (a pipe) leaves no companion directory behind.
TEST_F(SavingTest, SaveAsOntoAPipeRemovesTheCompanionDirectoryItMade) {
    const std::string pipe = dir + "/pipe.psp";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const std::vector<std::string> shown =
        run([&] { window().files().saveAs(); }, {{"saveAsDialog", "OK", typePath(pipe)},
                                         {"questionMessageBox", "Yes"},
                                         {"exceptionDialog", "Close"},
                                         {"saveAsDialog", "Cancel"}});
    ASSERT_EQ(shown.size(), 4u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[2].find("pipe.psp"), std::string::npos) << shown[2];
    struct stat st;
    EXPECT_NE(lstat((dir + "/pipe").c_str(), &st), 0) << "the companion directory is left behind";
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(std::string(window().files().pspPath().chars()), psp);
    EXPECT_EQ(changed(), Files{});
}

// The ".psp" question: Yes with a Save As that is cancelled stops the command (the changed
// descriptor is not dropped), No goes on, Cancel stops.
TEST_F(SavingTest, ConfirmDiscardAsksAboutTheChangedPsp) {
    const std::string target = dir + "/chosen.pdf";
    run([&] { window().files().writeProbDefTo(KtStr(target.c_str())); });
    ASSERT_TRUE(window().files().currentDescriptor() != window().files().savedDescriptor());
    const std::string question =
        "questionMessageBox: The problem specification has changed.  Do you want to save it?";

    bool result = true;
    auto shown = run([&] { result = window().files().confirmDiscard(); },
                     {{"questionMessageBox", "Yes"}, {"saveAsDialog", "Cancel"}});
    EXPECT_FALSE(result);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], question);

    shown = run([&] { result = window().files().confirmDiscard(); }, {{"questionMessageBox", "Cancel"}});
    EXPECT_FALSE(result);
    shown = run([&] { result = window().files().confirmDiscard(); }, {{"questionMessageBox", "No"}});
    EXPECT_TRUE(result);

    // Yes with a written Save As goes on, with the new ".psp" saved.
    const std::string renamed = dir + "/renamed.psp";
    shown = run([&] { result = window().files().confirmDiscard(); },
                {{"questionMessageBox", "Yes"}, {"saveAsDialog", "OK", typePath(renamed)}});
    EXPECT_TRUE(result);
    EXPECT_TRUE(window().files().currentDescriptor() == window().files().savedDescriptor());
    EXPECT_EQ(specprobeInfo(renamed), 0);
}

// File > Open... asks first: Cancel leaves the loaded .psp without showing the open dialog.
TEST_F(SavingTest, OpenAsksAboutTheChangedPspFirst) {
    run([&] { window().files().writeProbDefTo(KtStr((dir + "/chosen.pdf").c_str())); });
    const auto shown = run([&] { window().files().openProbSpec(); }, {{"questionMessageBox", "Cancel"}});
    EXPECT_EQ(shown, std::vector<std::string>{"questionMessageBox: The problem specification has "
                                              "changed.  Do you want to save it?"});
    EXPECT_EQ(std::string(window().files().pspPath().chars()), psp);
}

// A changed member is offered first; No keeps its file, then the ".psp" is not asked about
// when its descriptor did not change.
TEST_F(SavingTest, ConfirmDiscardOffersTheChangedMemberFirst) {
    editLimits();
    bool result = false;
    const auto shown = run([&] { result = window().files().confirmDiscard(); }, {{"questionMessageBox", "No"}});
    EXPECT_TRUE(result);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(changed(), Files{});
}

// Root may write every file: the access case runs in a copy of this program as the other user,
// which writes through the main window without widgets (messages on the default list).
const char* const kAccessChild = "VANDRA_SAVE_ACCESS_CHILD";

TEST(SaveAsAccess, AFileTheUserMayNotWriteIsRefused) {
    if (const char* path = std::getenv(kAccessChild)) {
        MotifMainWindow window(nullptr, nullptr);
        KhProbSpec descriptor;
        const bool written = window.files().writeProbSpecFile(nullptr, KtStr(path), descriptor, false);
        std::printf("%s\n%s\n", written ? "written" : "refused",
                    KtDefaultMessageList.hasMessages() ? KtDefaultMessageList.first()->text().chars() : "");
        std::exit(0);
    }
    VANDRA_REQUIRE_OTHER_USER();
    testsupport::OtherUserFixture fixture;
    ASSERT_TRUE(fixture.allowPassage());
    const std::string path = fixture.file("locked.psp");
    apptest::writeText(path, "kept");
    chmod(path.c_str(), 0444);
    ASSERT_TRUE(fixture.otherUserCan(path, R_OK)) << "the file is out of the other user's reach";
    testsupport::EnvGuard child(kAccessChild, path.c_str());
    const testsupport::ProgramRun run =
        apptest::runTestsAsOtherUser(fixture, "SaveAsAccess.AFileTheUserMayNotWriteIsRefused");
    ASSERT_TRUE(run.out.find("refused") != std::string::npos ||
                run.out.find("written") != std::string::npos)
        << "the child did not try the save: " << run.out << run.err;
    EXPECT_NE(run.out.find("refused\nYou do not have access to overwrite '" + path + "'.\n"),
              std::string::npos)
        << run.out << run.err;
    EXPECT_EQ(apptest::readText(path), "kept");
}

} // namespace
