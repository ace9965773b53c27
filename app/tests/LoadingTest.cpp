// Loading a problem specification in the main window: bad ".psp" files through the open
// dialog's preview, its run and the load itself (messages, program and old model kept),
// member files the user may not read (in a run without privileges), Cancel in the "Errors"
// dialog, the menus of a model whose mapping has no body map, and the pose the mapping's
// constants give with and without the motion applied; the history mode the first Open...
// leaves to later file dialogs.
#include "app/tests/AppTestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "app/KhwProbSpecOpenDialog.h"
#include "editor/AppOptions.h"
#include "editor/ProbSpecModel.h"
#include "editor/testsupport/FixtureProblems.h"
#include "model/KaGraphicMapping.h"
#include "probdata/KhPDDRecords.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using apptest::labelOf;
using apptest::MainWindowShell;

class LoadingTest : public apptest::GuiTest {};

const std::string kHeader = "Kyn Problem Specification File\nv1.00\n";

// The newest message's text, or "".
std::string newest() {
    const KtMessage* m = KtDefaultMessageList.first();
    return m ? std::string(m->text().charsOrEmpty()) : std::string();
}

bool hasMessage(const std::string& part) {
    for (const KtMessage* m = KtDefaultMessageList.first(); m; m = m->next())
        if (std::string(m->text().charsOrEmpty()).find(part) != std::string::npos)
            return true;
    return false;
}

// ---- Bad ".psp" files: preview, run, load ----

struct BadPsp {
    const char* name;
    // Writes the case into the (fresh) directory and gives the ".psp" path.
    std::function<std::string(const std::string& dir)> make;
    const char* preview;     // the first caption of the preview
    bool runResult;          // what the open dialog's run answers on OK
    const char* runMessage;  // a message the run leaves (null: no error left)
    int loadResult;          // loadProbSpec's result
};

void PrintTo(const BadPsp& c, std::ostream* os) { *os << c.name; }

std::string sampleWithout(const std::string& dir, const char* member) {
    const std::string psp = apptest::copySample(dir);
    unlink((dir + "/" + member).c_str());
    return psp;
}

const BadPsp kBadPsps[] = {
    {"Empty", [](const std::string& d) { apptest::writeText(d + "/x.psp", ""); return d + "/x.psp"; },
     "Not a problem specification file.", false, "", 0},
    {"Binary",
     [](const std::string& d) {
         apptest::writeText(d + "/x.psp", std::string("\x1f\x8b\x08\0\xff\xfe\0\x01", 8));
         return d + "/x.psp";
     },
     "Not a problem specification file.", false, "", 0},
    {"HugeWithoutHeader",
     [](const std::string& d) {
         apptest::writeText(d + "/x.psp", std::string(8 << 20, 'x'));
         return d + "/x.psp";
     },
     "Not a problem specification file.", false, "", 0},
    {"HeaderOnlyMagic",
     [](const std::string& d) {
         apptest::writeText(d + "/x.psp", "Kyn Problem Specification File\n");
         return d + "/x.psp";
     },
     "Not a problem specification file.", false, "", 0},
    {"TruncatedInAPath",
     [](const std::string& d) {
         const std::string text = apptest::readText(apptest::copySample(d));
         const size_t cut = text.find("PROBDEF:");
         apptest::writeText(d + "/x.psp", text.substr(0, cut) + "PROBDEF: " + d + "/samp");
         return d + "/x.psp";
     },
     "Error reading problem specification file.", false, "Match: identifier", 0},
    {"TwoModels",
     [](const std::string& d) {
         const std::string text = apptest::readText(apptest::copySample(d));
         apptest::writeText(d + "/x.psp", text + "MODEL: " + d + "/sample.mdl\n");
         return d + "/x.psp";
     },
     "Error reading problem specification file.", false, "There can only be one MODEL.", 0},
    {"MissingMember", [](const std::string& d) { return sampleWithout(d, "sample.pdf"); },
     "Graphics Model:", true, "Unable to load Problem Specification file.", 0},
    {"MissingModel", [](const std::string& d) { return sampleWithout(d, "sample.mdl"); },
     "Graphics Model:", true, "Specified MODEL does not exist.", 0},
    // Values the program does not know are kept as the user's own and do no harm.
    {"UnknownKey",
     [](const std::string& d) {
         const std::string text = apptest::readText(apptest::copySample(d));
         apptest::writeText(d + "/x.psp", text + "Colour: green\n");
         return d + "/x.psp";
     },
     "Graphics Model:", true, nullptr, 1},
    {"CompressedModel",
     [](const std::string& d) {
         const std::string psp = apptest::copySample(d);
         EXPECT_EQ(testsupport::runTool({"gzip", d + "/sample.mdl"}), 0);
         return psp;
     },
     "Graphics Model:", true, nullptr, 1},
    {"BlanksInPaths",
     [](const std::string& d) {
         const std::string blank = d + "/with some blanks";
         mkdir(blank.c_str(), 0700);
         return apptest::copySample(blank, "my problem.psp");
     },
     "Graphics Model:", true, nullptr, 1},
};

class BadPspTest : public LoadingTest, public ::testing::WithParamInterface<BadPsp> {};

TEST_P(BadPspTest, GoesThroughPreviewRunAndLoad) {
    const BadPsp& c = GetParam();
    MainWindowShell main;
    const std::string good = apptest::copySample(workspace.dir.path());
    apptest::DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(60000);
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(good.c_str())), 1);
    ProbSpecModel* before = main.window->model();
    const std::string dir = workspace.path("case");
    mkdir(dir.c_str(), 0700);
    const std::string psp = c.make(dir);
    const std::string folder = psp.substr(0, psp.rfind('/') + 1);

    KhwProbSpecOpenDialog dialog;
    dialog.create(main.window->topForm(), "probSpecDialog");
    dialog.setDirectory(KtStr(folder.c_str()), false, true);
    dialog.setFileName(KtStr(psp.c_str()), false);
    KtDefaultMessageList.clear();
    dialog.showPreview();
    EXPECT_EQ(labelOf(dialog.caption(0)), c.preview);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << "the preview left " << newest();

    KhProbSpec target;
    EXPECT_EQ(dialog.run(target, KtStr(psp.c_str())), c.runResult);
    if (c.runMessage && *c.runMessage) {
        EXPECT_TRUE(hasMessage(c.runMessage)) << "newest: " << newest();
    } else if (!c.runMessage) {
        EXPECT_FALSE(KtDefaultMessageList.newestIsError()) << newest();
    }
    KtDefaultMessageList.clear();

    const size_t shown = answerer.answered().size();
    EXPECT_EQ(main.window->files().loadProbSpec(KtStr(psp.c_str())), c.loadResult);
    if (c.loadResult == 1) {
        EXPECT_NE(main.window->model(), before);
        EXPECT_FALSE(main.window->model()->sceneModel()->isEmpty());
        EXPECT_EQ(std::string(main.window->files().pspPath().chars()), psp);
    } else {
        EXPECT_EQ(main.window->model(), before);
        EXPECT_EQ(std::string(main.window->files().pspPath().chars()), good);
        EXPECT_EQ(main.title(), "Vandra | Tovak Foundry - sample.psp");
        // A failed read leaves its error for the caller to show; a later failure shows it.
        EXPECT_TRUE(KtDefaultMessageList.newestIsError() || answerer.answered().size() > shown)
            << "the failure was neither left on the list nor shown";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPspTest, ::testing::ValuesIn(kBadPsps),
                         [](const ::testing::TestParamInfo<BadPsp>& info) {
                             return std::string(info.param.name);
                         });

// ---- Files the user may not read ----

// Whether this process is the unprivileged re-run of one test.
bool isUnprivilegedChild() { return std::getenv("VANDRA_UNPRIVILEGED_CHILD") != nullptr; }

// Runs this test program again as the other user on the one test, when the process may read
// every file; true when the checks are to run here, false when the child ran them (its
// result is checked here).
bool runHereOrUnprivileged(const char* testName) {
    if (geteuid() != 0 || isUnprivilegedChild())
        return true;
    testsupport::OtherUserFixture fixture;
    testsupport::EnvGuard child("VANDRA_UNPRIVILEGED_CHILD", "1");
    const testsupport::ProgramRun run = apptest::runTestsAsOtherUser(fixture, testName);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out << run.err;
    return false;
}

// An unreadable ".psp" shows "Unable to open file." in the preview and is not loaded; an
// unreadable member is named by the run, then stops the load.
TEST_F(LoadingTest, UnreadableFilesAreReportedAndNothingIsLoaded) {
    if (geteuid() == 0 && !isUnprivilegedChild())
        VANDRA_REQUIRE_OTHER_USER();
    if (!runHereOrUnprivileged("LoadingTest.UnreadableFilesAreReportedAndNothingIsLoaded"))
        return;
    ASSERT_NE(geteuid(), 0u);
    MainWindowShell main;
    const std::string dir = workspace.dir.path();
    const std::string psp = apptest::copySample(dir);
    apptest::DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(60000);
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(psp.c_str())), 1);
    ProbSpecModel* before = main.window->model();

    const std::string locked = workspace.path("locked");
    mkdir(locked.c_str(), 0700);
    const std::string lockedPsp = apptest::copySample(locked);
    chmod(lockedPsp.c_str(), 0);
    KhwProbSpecOpenDialog dialog;
    dialog.create(main.window->topForm(), "probSpecDialog");
    dialog.setDirectory(KtStr((locked + "/").c_str()), false, true);
    dialog.setFileName(KtStr(lockedPsp.c_str()), false);
    dialog.showPreview();
    EXPECT_EQ(labelOf(dialog.caption(0)), "Unable to open file.");
    EXPECT_EQ(labelOf(dialog.value(0)), " ");
    KtDefaultMessageList.clear();
    EXPECT_EQ(main.window->files().loadProbSpec(KtStr(lockedPsp.c_str())), 0);
    EXPECT_TRUE(hasMessage("Error while reading problem specification file"));
    EXPECT_EQ(main.window->model(), before);

    chmod(lockedPsp.c_str(), 0644);
    chmod((locked + "/sample.pdf").c_str(), 0);
    KtDefaultMessageList.clear();
    KhProbSpec target;
    EXPECT_TRUE(dialog.run(target, KtStr(lockedPsp.c_str())));
    EXPECT_TRUE(hasMessage("You do not have read access to the PROBDEF."));
    EXPECT_EQ(newest(), "Unable to load Problem Specification file.");
    KtDefaultMessageList.clear();
    const size_t shown = answerer.answered().size();
    EXPECT_EQ(main.window->files().loadProbSpec(KtStr(lockedPsp.c_str())), 0);
    EXPECT_GT(answerer.answered().size(), shown) << "the failed load showed no messages";
    EXPECT_EQ(main.window->model(), before);
    EXPECT_EQ(std::string(main.window->files().pspPath().chars()), psp);
}

// ---- The "Errors" dialog ----

// A problem whose marker ids skip a number: its cross-file check finds an error.
std::string writeProblemWithAGap(const std::string& dir) {
    editortest::FixtureProblem fixture;
    editortest::buildFixture(editortest::FixtureSize::Small, fixture);
    EXPECT_GE(fixture.probDef.realMarkers.count(), 2);
    fixture.probDef.realMarkers[fixture.probDef.realMarkers.count() - 1]->id += 7;
    EXPECT_TRUE(editortest::writeFixture(fixture, dir, "gap", dir + "/"));
    return dir + "/gap.psp";
}

TEST_F(LoadingTest, CancelInTheErrorsDialogKeepsTheLoadedSpecification) {
    MainWindowShell main;
    const std::string good = apptest::copySample(workspace.dir.path());
    bool cancelErrors = false;
    apptest::DialogAnswerer answerer(main.shell, [&](const std::string& name) {
        return cancelErrors && name == "ErrorsDialog";
    });
    kwtest::ModalDeadline deadline(60000);
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(good.c_str())), 1);
    ProbSpecModel* before = main.window->model();
    const auto descriptor = main.window->files().currentDescriptor();
    const size_t answeredBefore = answerer.answered().size();

    const std::string dir = workspace.path("gap");
    mkdir(dir.c_str(), 0700);
    const std::string gap = writeProblemWithAGap(dir);
    cancelErrors = true;
    EXPECT_EQ(main.window->files().loadProbSpec(KtStr(gap.c_str())), 255);
    ASSERT_GT(answerer.answered().size(), answeredBefore);
    EXPECT_EQ(answerer.answered().back(), "ErrorsDialog");
    EXPECT_EQ(main.window->model(), before);
    EXPECT_TRUE(main.window->files().currentDescriptor() == descriptor);
    EXPECT_EQ(std::string(main.window->files().pspPath().chars()), good);
    EXPECT_EQ(main.title(), "Vandra | Tovak Foundry - sample.psp");
    EXPECT_EQ(main.window->threeDView().model(), before);

    // OK goes on with the findings: the problem is loaded.
    cancelErrors = false;
    KtDefaultMessageList.clear();
    EXPECT_EQ(main.window->files().loadProbSpec(KtStr(gap.c_str())), 1);
    EXPECT_NE(main.window->model(), before);
    EXPECT_EQ(main.title(), "Vandra | Tovak Foundry - gap.psp");
}

// ---- Menus of a mapping without body maps ----

TEST_F(LoadingTest, AMappingWithoutBodyMapsLeavesBothSaveComponentMenusInsensitive) {
    MainWindowShell main;
    ASSERT_FALSE(apptest::loadSample(main, workspace).empty());
    Widget saveComponent = main.menuEntry("saveComponentCascadeBtn_pulldown");
    Widget saveComponentAs = main.menuEntry("saveComponentAsMenuBtn_pulldown");
    ASSERT_TRUE(saveComponent && saveComponentAs);
    EXPECT_TRUE(XtIsSensitive(saveComponent));
    EXPECT_TRUE(XtIsSensitive(saveComponentAs));

    KaGraphicMapping* mapping = main.window->model()->mapping();
    ASSERT_TRUE(mapping);
    while (mapping->numBodyMaps() > 0)
        mapping->removeBodyMap(mapping->bodyMapAt(0)->bodyId());
    main.window->updateMenuSensitivity();
    EXPECT_FALSE(XtIsSensitive(saveComponent));
    EXPECT_FALSE(XtIsSensitive(saveComponentAs));
    // The model still has content.
    for (const char* p : {"file_pulldown.editProbSpecBtn", "file_pulldown.saveAsBtn",
                          "import_pulldown", "export_pulldown", "edit_pulldown"})
        EXPECT_TRUE(XtIsSensitive(main.menuEntry(p))) << p;
}

// ---- Posing by the mapping's constants ----

// The number of bodies the view draws away from their rest placement.
int bodiesOffRest(MotifThreeDView& view) {
    KagAnim* anim = view.firstAnim();
    KagModel* scene = anim->model;
    int n = 0;
    for (int i = 1; i < scene->bodies.count(); ++i) {
        KagBody* body = scene->body(i);
        if (!body)
            continue;
        KtPoint rest, posed;
        anim->bodyToWorld(rest, body, KtPoint(0.1f, 0.2f, 0.3f), false);
        if (!anim->bodyToWorldNow(posed, body, KtPoint(0.1f, 0.2f, 0.3f), false))
            posed = rest; // no frame to pose by: drawn at rest
        n += (posed - rest).length() > 1e-4f ? 1 : 0;
    }
    return n;
}

// With the motion applied ("-am"), the sample's constant offsets move bodies off their rest
// placement as soon as it is loaded; without, every body is drawn at rest.
TEST_F(LoadingTest, TheMappingsConstantOffsetsPoseTheModelOnlyWhenApplyingMotion) {
    int offRest[2] = {0, 0};
    for (int apply = 0; apply < 2; ++apply) {
        AppOptions::instance().applyMotionAlways = apply == 1;
        MainWindowShell main;
        ASSERT_FALSE(apptest::loadSample(main, workspace).empty());
        offRest[apply] = bodiesOffRest(main.window->threeDView());
    }
    AppOptions::instance().applyMotionAlways = true;
    EXPECT_EQ(offRest[0], 0);
    EXPECT_GT(offRest[1], 0);
}

// ---- File > Open... ----

// The first Open... creates the open dialog and then switches file dialogs made afterwards to
// history mode 2; the open dialog itself and dialogs made before keep the mode they had.
TEST_F(LoadingTest, TheFirstOpenGivesLaterFileDialogsHistoryModeTwo) {
    const int before = KuFSDialogBase::defaultHistoryMode;
    KuFSDialogBase::defaultHistoryMode = 0;
    KwFSDialog earlier("Earlier");
    {
        MainWindowShell main;
        apptest::DialogAnswerer cancel(main.shell, [](const std::string&) { return true; });
        kwtest::ModalDeadline deadline(30000);
        main.window->files().openProbSpec();
        EXPECT_EQ(cancel.answered(), std::vector<std::string>{"probSpecDialog"});
        EXPECT_EQ(main.window->model()->sceneModel(), nullptr) << "Cancel loaded something";
        EXPECT_EQ(KuFSDialogBase::defaultHistoryMode, 2);
        KwFSDialog later("Later");
        EXPECT_EQ(later.historyMode(), 2);
        EXPECT_TRUE(later.historyModeTwo());
    }
    EXPECT_EQ(earlier.historyMode(), 0);
    EXPECT_FALSE(earlier.historyModeTwo());
    KuFSDialogBase::defaultHistoryMode = before;
}

} // namespace
