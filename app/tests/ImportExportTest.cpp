// Import and export of graphic mappings and the default system-variables motion: wrong
// mapping files bring the dialog back, a good one replaces the model's mapping, the export
// question and its kept answer, the export target checks, and what the written files read
// back as.
#include "app/tests/FilesTestSupport.h"

#include <unistd.h>

#include "app/GraphicMappingLoader.h"
#include "app/MainWindowSeams.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "editor/AppOptions.h"
#include "editor/ProbSpecModel.h"
#include "model/KaFrame.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "widgets/grid/KxGrid.h"

namespace {

using apptest::MainWindowShell;
using filestest::BoxAnswerer;

// Each test builds its own MainWindowShell and passes it to loadSample, so the fixture holds no
// window, only the two paths. The inherited workspace folder takes the sample copy and whatever
// files a test writes.
class ImportExportTest : public apptest::GuiTest {
protected:
    // Copies the sample problem into the workspace, opens it through the real loader and writes
    // its mapping out as good.dof, so that the good file is known to fit the bodies of the loaded
    // model. It returns void because the ASSERT_ macros return from the function they stand in;
    // such a failure ends loadSample and not the calling test.
    void loadSample(MainWindowShell& main) {
        psp = apptest::copySample(workspace.dir.path());
        BoxAnswerer answerer(main.shell);
        kwtest::ModalDeadline deadline(30000);
        ASSERT_EQ(main.window->files().loadProbSpec(KtStr(psp.c_str())), 1) << answerer.all();
        // Loading may leave messages of its own. They are dropped here so that the check after
        // writeFile speaks of the write alone.
        KtDefaultMessageList.clear();
        good = workspace.path("good.dof");
        main.window->model()->mapping()->writeFile(good.c_str());
        ASSERT_FALSE(KtDefaultMessageList.hasMessages());
    }
    // Answers the file dialog of the name with the paths in turn (OK), then Cancel; every box
    // is answered with No, OK or Close.
    static BoxAnswerer::Rule choosing(const char* dialogName, KwFSDialog* dialog,
                                      std::vector<std::string> paths, int* runs) {
        // The lambda copies its captures, the paths included, but runs and dialog are copied as
        // pointers, so the caller's counter and dialog must outlive the answerer that uses the
        // rule.
        return [=](Widget d, const std::string& name, const std::string&) -> const char* {
            if (name == dialogName) {
                // The counter goes up for the cancelled showing too. With the paths {cut, good}
                // the showings get cut, good and then Cancel; with the single path {bad} an import
                // that offers the dialog again ends with runs at 2.
                const int n = (*runs)++;
                if (n >= int(paths.size()))
                    return "Cancel";
                // The name has to be in the dialog before OK is returned, since OK acts on the
                // selection that is there at that moment.
                dialog->setSelectionText(paths[size_t(n)].c_str());
                return "OK";
            }
            return BoxAnswerer::declining(d);
        };
    }
    // Both stay empty until loadSample has run: psp is the specification in the copied sample,
    // good the mapping file written from it.
    std::string psp, good;
};

// A case carries a function instead of a finished path because the parameters are created before a
// test has its workspace. The test calls make after loadSample, when the good file and the folder
// exist, and make returns the path to choose in the dialog.
struct BadMapping {
    const char* name;
    std::function<std::string(const std::string& good, const std::string& dir)> make;
    const char* message; // part of the newest message the reader reports; null: any message
};

// GoogleTest finds this overload through the type of its argument and prints the case name in
// failure output in place of the raw bytes of the struct.
void PrintTo(const BadMapping& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from the GoogleTest base class, so only WithParamInterface is added;
// TestWithParam would bring that base in a second time.
class BadMappingTest : public ImportExportTest, public ::testing::WithParamInterface<BadMapping> {};

// The failed read has to lead back to the dialog, and the Cancel given there is what ends
// loadGraphicMappingFile with false. Without that Cancel the same bad file would be offered again
// and again.
TEST_P(BadMappingTest, ShowsTheReadersMessagesAndOffersTheDialogAgain) {
    MainWindowShell main;
    loadSample(main);
    const std::string bad = GetParam().make(good, workspace.dir.path());
    KwFSDialog& dialog = main.window->files().importMappingDialog();
    // The widget name must be the one the answering rule compares with; under another name the
    // showings would not be counted and no path would be filled in.
    dialog.create(main.window->topForm(), "mappingFileDialog");
    int runs = 0;
    BoxAnswerer answerer(main.shell, choosing("mappingFileDialog", &dialog, {bad}, &runs));
    kwtest::ModalDeadline deadline(30000);
    KaGraphicMapping target;
    EXPECT_FALSE(loadGraphicMappingFile(dialog, target, main.window->topForm()));
    EXPECT_EQ(runs, 2) << "the dialog came back after the failed read";
    EXPECT_TRUE(answerer.sawDialog("exceptionDialog")) << answerer.all();
    if (GetParam().message) {
        EXPECT_TRUE(answerer.sawText(GetParam().message)) << answerer.all();
    }
    // The reader's messages were moved into the error box, so none may be left behind to turn up
    // with some later action.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadMappingTest,
    ::testing::Values(
        BadMapping{"Empty", [](const std::string&, const std::string& d) {
                       apptest::writeText(d + "/empty.dof", "");
                       return d + "/empty.dof";
                   }, nullptr},
        BadMapping{"Truncated", [](const std::string& g, const std::string& d) {
                       const std::string text = apptest::readText(g);
                       // Keeps the first half of a valid file: a text of 1000 characters is cut
                       // after 500. The beginning is sound, so the reader gets some way in before
                       // it runs out of input.
                       apptest::writeText(d + "/cut.dof", text.substr(0, text.size() / 2));
                       return d + "/cut.dof";
                   }, nullptr},
        BadMapping{"ProblemDefinition", [](const std::string&, const std::string& d) {
                       // A readable, non-empty file that came with the sample but is written in
                       // another format.
                       return d + "/sample.pdf";
                   }, nullptr},
        BadMapping{"IncludesItself", [](const std::string& g, const std::string& d) {
                       const std::string self = d + "/self.dof";
                       // The text is a complete good mapping followed by an INCLUDE block that
                       // names the file it stands in. Following it without a check would never
                       // end, so the reader has to report the cycle as a failed read.
                       apptest::writeText(self, apptest::readText(g) + "INCLUDE {\n  FILE_NAME: " + self +
                                                    "\n  BODY_ID_OFFSET: 0\n}\n");
                       return self;
                   }, nullptr}),
    [](const ::testing::TestParamInfo<BadMapping>& info) { return std::string(info.param.name); });

// A retried import starts from nothing: what the failed read stored is not part of the
// mapping handed out.
TEST_F(ImportExportTest, ARetryReadsIntoAFreshMapping) {
    MainWindowShell main;
    loadSample(main);
    KaGraphicMapping alone;
    // The reference for the final comparison: the good file read once into an empty mapping, with
    // no failed read before it.
    ASSERT_TRUE(alone.readFile(KtStr(good.c_str()), true));
    // A file that reads every body map of the good one and one more (body 77) before it ends
    // one map short.
    KaGraphicMapping extended(alone);
    // The default map comes back as a plain pointer that the caller owns. Body 77 serves as a
    // marker: if its map is in the result, something of the failed read has survived.
    std::unique_ptr<KaUnlockedBodyMap> extra(ProbSpecModel::defaultBodyMap(77));
    ASSERT_TRUE(extended.addBodyMap(*extra));
    const std::string cut = workspace.path("cut.dof");
    extended.writeFile(cut.c_str());
    // Rebuilds the file line by line and raises only the number on the fourth line (n == 3), the
    // count of body maps. If that line says 13, the new file says 14 while 13 maps follow, so the
    // reader stores all 13 and fails when it looks for the next. std::stoi throws if the line does
    // not begin with a number, so a changed file layout ends the test here.
    std::istringstream lines(apptest::readText(cut));
    std::string line, text;
    for (int n = 0; std::getline(lines, line); ++n)
        text += (n == 3 ? std::to_string(std::stoi(line) + 1) : line) + "\n";
    apptest::writeText(cut, text);

    KwFSDialog& dialog = main.window->files().importMappingDialog();
    dialog.create(main.window->topForm(), "mappingFileDialog");
    int runs = 0;
    BoxAnswerer answerer(main.shell, choosing("mappingFileDialog", &dialog, {cut, good}, &runs));
    kwtest::ModalDeadline deadline(30000);
    KaGraphicMapping* handedOut = new KaGraphicMapping; // replaced and deleted on success
    ASSERT_TRUE(main.window->files().runImportMappingDialog(dialog, &handedOut));
    // Ownership is taken only after the call, because a successful import deletes the object
    // handed in and stores a new one in the pointer. A unique_ptr made around the first object
    // would delete it a second time.
    std::unique_ptr<KaGraphicMapping> owned(handedOut);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(answerer.sawDialog("exceptionDialog")) << answerer.all();
    // If the second read had added to what the first one left, the map of body 77 would make this
    // count one too high. The comparison of the whole mappings then covers everything but the
    // number.
    EXPECT_EQ(owned->bodyMaps.count(), alone.bodyMaps.count());
    EXPECT_TRUE(*owned == alone);
}

TEST_F(ImportExportTest, AGoodFileReplacesTheMappingAndTheViewIsBoundAgain) {
    MainWindowShell main;
    loadSample(main);
    ProbSpecModel* model = main.window->model();
    KaGraphicMapping expected;
    ASSERT_TRUE(expected.readFile(KtStr(good.c_str()), true));
    // Kept for its address only. The import replaces the mapping, so after it this pointer may be
    // compared but no longer followed.
    const KaGraphicMapping* before = model->mapping();
    int runs = 0;
    // The dialog is not created here as in the tests above: importGraphicMapping runs the whole
    // path itself. The check of the widget name below makes sure that the rule answered the dialog
    // it was meant for.
    BoxAnswerer answerer(main.shell, choosing("mappingFileDialog", &main.window->files().importMappingDialog(),
                                              {good}, &runs));
    kwtest::ModalDeadline deadline(30000);
    main.window->files().importGraphicMapping();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(std::string(XtName(main.window->files().importMappingDialog().widget())), "mappingFileDialog");
    // The model object stays the same and only its mapping is exchanged, which is why the 3D view
    // must still name this model after being bound again.
    EXPECT_EQ(main.window->model(), model);
    EXPECT_NE(model->mapping(), before);
    EXPECT_EQ(model->mapping()->bodyMaps.count(), expected.bodyMaps.count());
    EXPECT_EQ(main.window->threeDView().model(), model);
    EXPECT_FALSE(answerer.sawText("Error while trying to import")) << answerer.all();
}

// Counts the non-root bodies of the scene that are in the problem definition.
int bodiesInProbDef(const ProbSpecModel& model, KagBody** outside) {
    // The loop starts at 1 because index 0 is the root. If outside is given, it ends up as the
    // last body found outside the problem definition; with no such body it is left as it was, so
    // the caller has to set it beforehand.
    int n = 0;
    const KagModel* scene = model.sceneModel();
    for (int i = 1; i < scene->bodies.count(); ++i) {
        if (model.isBodyInProbDef(scene->body(i)))
            ++n;
        else if (outside)
            *outside = scene->body(i);
    }
    return n;
}

TEST_F(ImportExportTest, ExportAsksOnlyWhenSomeBodiesAreOutsideAndKeepsTheAnswer) {
    MainWindowShell main;
    loadSample(main);
    ProbSpecModel* model = main.window->model();
    KagModel* scene = model->sceneModel();
    // Puts every body into the problem definition first, whatever the sample leaves out, so that
    // the first export has nothing to ask.
    for (int i = 1; i < scene->bodies.count(); ++i)
        model->addBodyToProbDef(scene->body(i));
    ASSERT_TRUE(KtMakeDirectories(KtDofDir()));
    const std::string out = std::string(KtDofDir().chars()) + "/out.dof";
    // Runs one export to the end and returns whether the question about the bodies came up. The
    // answer is the button to press on that question; if it is not asked, the answer goes unused.
    // The question is looked for first, because the labels tried further down are meant for other
    // boxes.
    auto exportOnce = [&](const char* answer) {
        BoxAnswerer answerer(main.shell, [&](Widget d, const std::string& name, const std::string& text) -> const char* {
            if (BoxAnswerer::squeezed(text).find("Do you wish to output ALL the bodies") != std::string::npos)
                return answer;
            if (name == "exportMappingFileDialog") {
                main.window->files().exportMappingDialog().setSelectionText(out.c_str());
                return "OK";
            }
            for (const char* label : {"Yes", "OK", "Close"})
                if (BoxAnswerer::button(d, label))
                    return label;
            return nullptr;
        });
        kwtest::ModalDeadline deadline(30000);
        // The wait that follows is bounded at 100 rounds of pumping. Reading the file before the
        // dialog has closed could find it missing or half written, or still holding the export
        // before, as all three exports use the same path.
        main.window->files().exportGraphicMapping();
        // The dialog is modeless: wait until OK wrote the file and closed it.
        for (int i = 0; i < 100 && main.window->files().exportMappingDialog().isShown(); ++i)
            kgwtest::pump(20);
        return answerer.sawText("Do you wish to output ALL the bodies");
    };

    // Every body in: nothing to choose, the flag as it was (all bodies).
    EXPECT_FALSE(exportOnce("All"));
    EXPECT_TRUE(main.window->files().exportAllBodies());
    KaGraphicMapping all;
    ASSERT_TRUE(all.readFile(KtStr(out.c_str()), true));
    // The number of maps with every body in is the base for the partial export below.
    const int allMaps = all.bodyMaps.count();

    // One body out: the question; "Problem Definition" leaves its body map out.
    KagBody* leaf = nullptr;
    // Looks from the last body backwards for one whose subtree within the problem definition is
    // just itself. Taking out such a body removes exactly one map, so that allMaps - 1 is the
    // right expectation; a body with two others below it could take three maps along.
    for (int i = scene->bodies.count() - 1; i >= 1 && !leaf; --i)
        if (scene->body(i) && model->probDefSubtreeSize(scene->body(i)) == 1)
            leaf = scene->body(i);
    ASSERT_NE(leaf, nullptr);
    model->removeBodyFromProbDef(leaf);
    EXPECT_TRUE(exportOnce("Problem Definition"));
    EXPECT_FALSE(main.window->files().exportAllBodies());
    KaGraphicMapping part;
    ASSERT_TRUE(part.readFile(KtStr(out.c_str()), true));
    EXPECT_EQ(part.bodyMaps.count(), allMaps - 1);

    // All in again: no question, and the last answer still holds.
    model->addBodyToProbDef(leaf);
    // The "All" given here reaches no box. If the question did come up, it would set the flag back
    // to true and the next check would fail, so false shows that the earlier "Problem Definition"
    // was kept.
    EXPECT_FALSE(exportOnce("All"));
    EXPECT_FALSE(main.window->files().exportAllBodies());
    EXPECT_EQ(bodiesInProbDef(*model, nullptr), scene->bodies.count() - 1);
}

TEST_F(ImportExportTest, TheExportTargetIsCheckedBeforeWriting) {
    MainWindowShell main;
    loadSample(main);
    KwFSDialog& dialog = main.window->files().exportMappingDialog();
    dialog.create(main.window->topForm(), "exportMappingFileDialog");
    const std::string existing = workspace.path("existing.dof");
    // answer is the only button label that will be pressed, and path is the name put into the
    // dialog. A null message means that no box at all may appear, and written tells whether the
    // target must hold the exported mapping afterwards.
    struct Case {
        const char* name;
        std::string path;
        const char* answer;
        const char* message;
        bool written;
    };
    const Case cases[] = {
        {"directory", workspace.path("data"), "OK", "Filename must not be a directory.", false},
        {"existing, No", existing, "No", "Overwrite existing file?", false},
        {"existing, Yes", existing, "Yes", "Overwrite existing file?", true},
        {"new file", workspace.path("new.dof"), "OK", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for every case, since the "existing, Yes" case replaces the content and
        // no case may depend on what the one before it left.
        apptest::writeText(existing, "keep me\n");
        BoxAnswerer answerer(main.shell, [&](Widget d, const std::string&, const std::string&) {
            return BoxAnswerer::button(d, c.answer) ? c.answer : nullptr;
        });
        kwtest::ModalDeadline deadline(10000);
        // Its boxes come up over the dialog, which is up as after Export's question.
        dialog.show();
        kgwtest::pump(20);
        dialog.setSelectionText(c.path.c_str());
        main.window->files().writeExportedMapping(dialog);
        if (c.message)
            EXPECT_TRUE(answerer.sawText(c.message)) << answerer.all();
        else
            EXPECT_TRUE(answerer.seen().empty()) << answerer.all();
        if (c.path == existing) {
            // Compares two truths: after "No" the old text is still there and written is false, so
            // both sides are true; after "Yes" the text has changed and both sides are false.
            EXPECT_EQ(apptest::readText(existing) == "keep me\n", !c.written);
        }
        if (c.written) {
            KaGraphicMapping back;
            EXPECT_TRUE(back.readFile(KtStr(c.path.c_str()), true));
            // Reading the file back and counting its maps tells a complete export from one that
            // only created or emptied the file.
            EXPECT_EQ(back.bodyMaps.count(), main.window->model()->mapping()->bodyMaps.count());
        }
    }
}

// The export never goes over a file of the open problem, even when the overwrite is agreed:
// an error box names the file, which stays as it was.
TEST_F(ImportExportTest, TheExportRefusesTheFilesOfTheOpenProblem) {
    MainWindowShell main;
    loadSample(main);
    KwFSDialog& dialog = main.window->files().exportMappingDialog();
    dialog.create(main.window->topForm(), "exportMappingFileDialog");
    const std::string dir = workspace.dir.path();
    // File name in the sample folder and the words the error box uses for it. For sample.mdl the
    // expected text is the quoted path followed by: is the Graphic Model file of the open problem
    // specification; choose another file.
    const std::pair<const char*, const char*> cases[] = {
        {"sample.psp", "file"},
        {"sample.mdl", "Graphic Model file"},
        {"sample.pdf", "Problem Definition file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string target = dir + "/" + c.first;
        const std::string was = apptest::readText(target);
        BoxAnswerer answerer(main.shell, [&](Widget d, const std::string& name,
                                             const std::string&) {
            // The export dialog has an OK button of its own. It is left unanswered so that only
            // the boxes above it are dealt with and it can be checked for still being up.
            if (name == "exportMappingFileDialog")
                return static_cast<const char*>(nullptr);
            // "Yes" is tried first and agrees to the overwrite; "OK" then closes the error box.
            // Agreeing matters, as a "No" would keep the file for the wrong reason. The casts of
            // nullptr around this loop give all returns the one type that the lambda's deduced
            // return type requires.
            for (const char* label : {"Yes", "OK"})
                if (BoxAnswerer::button(d, label))
                    return label;
            return static_cast<const char*>(nullptr);
        });
        kwtest::ModalDeadline deadline(10000);
        dialog.show();
        kgwtest::pump(20);
        dialog.setSelectionText(target.c_str());
        main.window->files().writeExportedMapping(dialog);
        EXPECT_TRUE(answerer.sawText("Overwrite existing file?")) << answerer.all();
        EXPECT_TRUE(answerer.sawText("\"" + target + "\" is the " + c.second +
                                     " of the open problem specification; choose another file."))
            << answerer.all();
        // The bytes are compared with those read before the attempt, so that a file opened for
        // writing and emptied would be noticed even though the error was shown.
        EXPECT_EQ(apptest::readText(target), was);
        EXPECT_TRUE(dialog.isShown()) << "the dialog stays up for another name";
    }
    // Every refusal leaves the dialog up, so the test has to close it itself.
    dialog.close();
}

// A write that fails (here the folder named is a plain file) shows its error with the export
// dialog still up for another name; a good name then writes and closes it.
TEST_F(ImportExportTest, AFailedMappingExportKeepsTheDialogUp) {
    MainWindowShell main;
    loadSample(main);
    KwFSDialog& dialog = main.window->files().exportMappingDialog();
    dialog.create(main.window->topForm(), "exportMappingFileDialog");
    const std::string blocker = workspace.path("plain");
    apptest::writeText(blocker, "not a directory\n");
    // The bad name treats a plain file as a folder, so opening it fails for any user. Taking away
    // write permission would not do for that, because the superuser is not held back by it.
    const std::string bad = blocker + "/mapping.dof", good = workspace.path("mapping.dof");
    BoxAnswerer answerer(main.shell, [](Widget d, const std::string& name, const std::string&) {
        return name == "exportMappingFileDialog" ? nullptr : BoxAnswerer::declining(d);
    });
    kwtest::ModalDeadline deadline(10000);
    dialog.show();
    kgwtest::pump(20);
    dialog.setSelectionText(bad.c_str());
    main.window->files().writeExportedMapping(dialog);
    EXPECT_TRUE(answerer.sawText(bad)) << answerer.all();
    EXPECT_TRUE(dialog.isShown()) << "the dialog stays up for another name";
    EXPECT_EQ(apptest::readText(blocker), "not a directory\n");

    // The same dialog gets the good name without being shown again, which is how a user would go
    // on after the error box.
    dialog.setSelectionText(good.c_str());
    main.window->files().writeExportedMapping(dialog);
    EXPECT_FALSE(dialog.isShown());
    KaGraphicMapping back;
    EXPECT_TRUE(back.readFile(KtStr(good.c_str()), true));
    EXPECT_EQ(back.bodyMaps.count(), main.window->model()->mapping()->bodyMaps.count());
}

TEST_F(ImportExportTest, AFailedDefaultSysVarsExportKeepsTheDialogUp) {
    MainWindowShell main;
    loadSample(main);
    // The export dialog starts in the motion folder, so the folder has to exist even though both
    // names typed lie in the workspace.
    ASSERT_TRUE(KtMakeDirectories(KtMotionDir()));
    const std::string blocker = workspace.path("plain");
    apptest::writeText(blocker, "not a directory\n");
    // The dialog opens in the motion folder; the names typed lie elsewhere.
    const std::string bad = blocker + "/default.kmo", good = workspace.path("default.kmo");
    KwFSDialog& dialog = main.window->files().componentFileDialog();
    int runs = 0;
    bool upAfterTheError = false;
    // First showing: runs is 0, the bad name goes in and runs becomes 1. Second showing: runs is
    // 1, so the flag records whether the dialog was still up after the error, and the good name
    // goes in. A third showing would make runs 3 and be cancelled, which ends the loop and fails
    // the count below.
    BoxAnswerer answerer(main.shell, [&](Widget d, const std::string& name, const std::string&) -> const char* {
        if (name == "probSpecDataDialog") {
            upAfterTheError = runs == 1 && dialog.isShown();
            dialog.setSelectionText((runs++ == 0 ? bad : good).c_str());
            return runs > 2 ? "Cancel" : "OK";
        }
        return BoxAnswerer::declining(d);
    });
    kwtest::ModalDeadline deadline(30000);
    main.window->files().exportDefaultSysVars();
    EXPECT_EQ(runs, 2) << answerer.all();
    EXPECT_TRUE(upAfterTheError);
    EXPECT_TRUE(answerer.sawText(bad)) << answerer.all();
    EXPECT_FALSE(dialog.isShown());
    EXPECT_EQ(apptest::readText(blocker), "not a directory\n");
    KaMotion motion;
    ASSERT_TRUE(motion.load(good.c_str(), 0.0f)) << answerer.all();
    EXPECT_EQ(motion.numFrames(), 1);
}

TEST_F(ImportExportTest, DefaultSysVarsWriteOneFrameOfZerosThatReadsBack) {
    MainWindowShell main;
    loadSample(main);
    // Must be above zero, or the loop over the values at the end would check nothing.
    const int highest = main.window->model()->sysVars.highestId();
    ASSERT_GT(highest, 0);
    ASSERT_TRUE(KtMakeDirectories(KtMotionDir()));
    const std::string out = std::string(KtMotionDir().chars()) + "/default.kmo";
    int runs = 0;
    BoxAnswerer answerer(main.shell, [&](Widget d, const std::string& name, const std::string&) -> const char* {
        if (name == "probSpecDataDialog") {
            // The title is checked while the dialog is up. EXPECT is used because ASSERT would
            // return without a value, which a lambda that returns a label does not allow.
            EXPECT_EQ(main.window->files().componentFileDialog().title(), KtStr("Save Default System Variable file"));
            ++runs;
            main.window->files().componentFileDialog().setSelectionText(out.c_str());
            return "OK";
        }
        return BoxAnswerer::button(d, "OK") ? "OK" : nullptr;
    });
    kwtest::ModalDeadline deadline(30000);
    main.window->files().exportDefaultSysVars();
    EXPECT_EQ(runs, 1);
    KaMotion motion;
    ASSERT_TRUE(motion.load(out.c_str(), 0.0f)) << answerer.all();
    ASSERT_EQ(motion.numFrames(), 1);
    const KaFrame* frame = motion.frameAt(0);
    EXPECT_EQ(frame->id(), 1);
    // The frame is as long as the highest variable id, not as the number of variables in use. With
    // a highest id of 40 it holds 40 zeros at the indexes 0 to 39, even if some ids between are
    // unused.
    ASSERT_EQ(frame->numSysVars(), highest);
    for (int i = 0; i < highest; ++i)
        EXPECT_EQ(frame->value(i), 0.0f) << i;

    // Without system variables the one frame holds no values.
    MainWindowShell empty;
    KuFSDialogSettings settings;
    settings.path = KtStr(workspace.path("none.kmo").c_str());
    empty.window->files().writeDefaultSysVars(settings);
    KaMotion none;
    ASSERT_TRUE(none.load(settings.path.chars(), 0.0f));
    ASSERT_EQ(none.numFrames(), 1);
    EXPECT_EQ(none.frameAt(0)->numSysVars(), 0);
}

// ---- The lists after an import ----

// A change made to the mapping read back from the problem's own mapping before it is imported.
struct ImportedMapping {
    const char* name;
    // Either kBody or kHierarchy: listOf takes every other value for the hierarchy list. It also
    // serves as the index into the tab labels.
    int tab;            // the editor's visible tab
    // True for the undriven cases as well, where rows disappear: what is tested is the rebuild
    // counter, not the number of rows.
    bool keepsTheRows;  // the visible list's rows stay (no rebuild)
    bool showsAChange;  // the list shows something else than before the import
    bool leavesABodyOut; // the last body leaves the problem definition before the import
    // Changes the mapping; the bodies outside the problem definition have no map in it.
    std::function<void(KaGraphicMapping&, const ProbSpecModel&)> change;
};

void PrintTo(const ImportedMapping& c, std::ostream* os) { *os << c.name; }

// The driven simple transforms of the mapping's body maps, in map order.
std::vector<KaUnlockedTransform*> drivenSimple(KaGraphicMapping& mapping) {
    // The pointers lead into the mapping passed in, so setting an id through them changes that
    // mapping, and they are good only as long as it and its maps live.
    std::vector<KaUnlockedTransform*> out;
    for (KtDLListReadCursor c(mapping.bodyMaps); !c.atEnd(); c.next()) {
        // The cursor yields the address of the list's slot, which itself holds a pointer to the
        // map, hence the double indirection.
        KaUnlockedBodyMap* map = *static_cast<KaUnlockedBodyMap**>(c.data());
        for (int t = 0; t < map->count(); ++t)
            if ((*map)[t]->isSimple() && (*map)[t]->sysVarId() > 0)
                out.push_back((*map)[t]);
    }
    return out;
}

// Supplies the steps that both halves of the test share. A refreshed list and a rebuilt one can be
// compared only if both windows start from the same rows, so prepare and changedMapping depend on
// nothing but the case and the sample.
class MappingImportListsTest : public ImportExportTest,
                               public ::testing::WithParamInterface<ImportedMapping> {
protected:
    // The cast to a reference throws std::bad_cast if the window has another kind of editor, so a
    // wrong setup stops the test at once.
    static MotifTextInfoWidget& editorOf(MainWindowShell& main) {
        return dynamic_cast<TabbedMainWindowEditor&>(main.window->editor()).widget();
    }
    static MotifBodyTreeList& listOf(MainWindowShell& main, int tab) {
        MotifTextInfoWidget& editor = editorOf(main);
        if (tab == MotifTextInfoWidget::kBody)
            return editor.bodyList();
        return editor.hierarchyList();
    }
    // The loaded sample with its list shown, rows expanded in a fixed pattern (two of every
    // three rows that can be), one row in the middle selected.
    // With leavesABodyOut the last body is taken out of the problem definition first.
    void prepare(MainWindowShell& main, int tab) {
        BoxAnswerer answerer(main.shell);
        kwtest::ModalDeadline deadline(30000);
        ASSERT_EQ(main.window->files().loadProbSpec(KtStr(psp.c_str())), 1) << answerer.all();
        KtDefaultMessageList.clear();
        if (GetParam().leavesABodyOut) {
            ProbSpecModel& model = *main.window->model();
            const KagModel* scene = model.sceneModel();
            model.removeBodyFromProbDef(scene->body(scene->bodies.count() - 1));
            KtDefaultMessageList.clear();
            // The body was removed on the model directly and not by a command of the window, so
            // the lists are marked by hand to be built without it.
            editorOf(main).markAllListsDirty();
        }
        editorOf(main).tabBox().selectTab(MotifTextInfoWidget::kTabLabels[tab], true);
        ASSERT_EQ(editorOf(main).visibleTab(), tab);
        KwHList2& tree = listOf(main, tab).tree();
        // The row count is read anew in each round because expanding an item inserts its children
        // right below it, and these are then visited under their own row numbers. Rows 0 and 1 are
        // opened if they have children, row 2 stays shut, rows 3 and 4 are opened again, and so
        // on.
        for (int row = 0; row < tree.rowCount(); ++row) {
            KwHListItem* item = tree.itemAtRow(row);
            if (!item->isLeaf() && row % 3 != 2)
                tree.expandItem(item);
        }
        // Guards against a list too short to say anything about expansion, and makes sure that
        // there is a middle row to select.
        ASSERT_GT(tree.rowCount(), 10);
        tree.selectItem(tree.itemAtRow(tree.rowCount() / 2), false);
    }
    // What every row of the list shows: level, expander, expansion, selection, the grid's text
    // and the row's own text.
    static std::vector<std::string> shown(MotifBodyTreeList& list) {
        KwHList2& tree = list.tree();
        std::vector<std::string> rows;
        for (int i = 0; i < tree.rowCount(); ++i) {
            // Gives lines such as "2 +open [sel] text" for an opened, selected row on level 2, or
            // "3 -shut text" for one without children. The item's own text is added only where it
            // differs from the grid's, so a cell that was not refreshed shows up in the
            // comparison.
            const KxGridRow r = KxGridGetRow(tree.tree(), KxCONTENT, i);
            std::string line = std::to_string(r->level) + (r->expands ? " +" : " -") +
                               (r->expands && r->isExpanded ? "open " : "shut ") +
                               (r->selected ? "[sel] " : "") + r->cells[0].text;
            const std::string own = tree.itemAtRow(i)->text().charsOrEmpty();
            if (own != r->cells[0].text)
                line += "  (row text: " + own + ")";
            rows.push_back(line);
        }
        return rows;
    }
    KaGraphicMapping changedMapping(const ProbSpecModel& model) {
        // Works on a copy, so the model still has its old mapping when the import begins. Maps of
        // bodies outside the problem definition are taken out first, so that a body can join only
        // if the case's change puts its map back.
        KaGraphicMapping mapping(*model.mapping());
        const KagModel* scene = model.sceneModel();
        for (int id = 1; id < scene->bodies.count(); ++id)
            if (scene->body(id) && !model.isBodyInProbDef(scene->body(id)))
                mapping.removeBodyMap(id);
        GetParam().change(mapping, model);
        return mapping;
    }
};

// The rows after the import are those a rebuild of the imported model shows from the same
// rows: the same texts, expansion and (no) selection.
TEST_P(MappingImportListsTest, TheVisibleListShowsWhatARebuildShows) {
    const int tab = GetParam().tab;
    psp = apptest::copySample(workspace.dir.path());
    std::vector<std::string> before, refreshed, rebuilt;
    {
        // The inner block destroys this window before the second one is made, so the two runs do
        // not overlap.
        MainWindowShell main;
        prepare(main, tab);
        MotifTextInfoWidget& editor = editorOf(main);
        before = shown(listOf(main, tab));
        // The counters only go up, so they are noted here and the checks below look at the
        // difference that the import makes.
        const int builds = editor.rebuildCount(tab);
        const int markerBuilds = editor.rebuildCount(MotifTextInfoWidget::kMarker);
        const KaGraphicMapping mapping = changedMapping(*main.window->model());
        BoxAnswerer answerer(main.shell);
        kwtest::ModalDeadline deadline(30000);
        main.window->files().importGraphicMappingFrom(mapping);
        EXPECT_FALSE(KtDefaultMessageList.newestIsError());
        KtDefaultMessageList.clear();
        EXPECT_EQ(editor.rebuildCount(tab), builds + (GetParam().keepsTheRows ? 0 : 1));
        EXPECT_FALSE(editor.listNeedsRebuild(tab));
        // Only the visible list is brought up to date by the import. The hidden ones are just
        // marked and built when they are needed, while the marker list does not depend on the
        // mapping and is not counted up.
        EXPECT_TRUE(editor.listNeedsRebuild(tab == MotifTextInfoWidget::kBody
                                                ? MotifTextInfoWidget::kHierarchy
                                                : MotifTextInfoWidget::kBody));
        EXPECT_TRUE(editor.listNeedsRebuild(MotifTextInfoWidget::kMapping));
        EXPECT_TRUE(editor.listNeedsRebuild(MotifTextInfoWidget::kSysVar));
        EXPECT_EQ(editor.rebuildCount(MotifTextInfoWidget::kMarker), markerBuilds);
        refreshed = shown(listOf(main, tab));
    }
    {
        // The same steps with the rows built again from the imported model.
        MainWindowShell main;
        prepare(main, tab);
        ProbSpecModel* model = main.window->model();
        const KaGraphicMapping mapping = changedMapping(*model);
        // The view lets go of the model before its mapping is exchanged and is bound to it again
        // afterwards. Marking every list dirty then rules out that rows kept from before the
        // import get into the reference.
        main.window->threeDView().detachProblemSpec(model);
        model->importGraphicMapping(mapping, AppOptions::instance(), KtDefaultMessageList);
        main.window->threeDView().attachProblemSpec(model);
        KtDefaultMessageList.clear();
        editorOf(main).markAllListsDirty();
        rebuilt = shown(listOf(main, tab));
    }
    EXPECT_EQ(refreshed, rebuilt);
    EXPECT_EQ(refreshed.size(), rebuilt.size());
    if (GetParam().showsAChange) {
        EXPECT_NE(refreshed, before) << "the change shows in the rows";
    } else {
        // Only the selection is gone.
        EXPECT_EQ(refreshed.size(), before.size());
    }
}

// Two driven transforms swap their variables: every row stays, texts change.
void swapFirstAndLastVariables(KaGraphicMapping& m, const ProbSpecModel&) {
    std::vector<KaUnlockedTransform*> t = drivenSimple(m);
    ASSERT_GE(t.size(), 2u);
    // The first id is saved before it is overwritten: ids 3 and 9 become 9 and 3. The number of
    // driven transforms does not change, so no row is gained or lost.
    const int first = t.front()->sysVarId();
    t.front()->setSysVarId(t.back()->sysVarId());
    t.back()->setSysVarId(first);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MappingImportListsTest,
    ::testing::Values(
        ImportedMapping{"SameMappingOnTheHierarchy", MotifTextInfoWidget::kHierarchy, true, false, false,
                        [](KaGraphicMapping&, const ProbSpecModel&) {}},
        ImportedMapping{"SwappedVariablesOnTheHierarchy", MotifTextInfoWidget::kHierarchy, true, true, false,
                        swapFirstAndLastVariables},
        ImportedMapping{"SwappedVariablesOnTheBodyList", MotifTextInfoWidget::kBody, true, true, false,
                        swapFirstAndLastVariables},
        // Transforms no longer driven: their bodies' mapping groups lose rows.
        ImportedMapping{"UndrivenTransformsOnTheHierarchy", MotifTextInfoWidget::kHierarchy, true, true, false,
                        [](KaGraphicMapping& m, const ProbSpecModel&) {
                            std::vector<KaUnlockedTransform*> t = drivenSimple(m);
                            // With three or more entries the first and the middle one are
                            // different; for three they are the indexes 0 and 1. The list was
                            // collected beforehand, so setting the first id to 0 does not shift
                            // the others.
                            ASSERT_GE(t.size(), 3u);
                            t.front()->setSysVarId(0);
                            t[t.size() / 2]->setSysVarId(0);
                        }},
        ImportedMapping{"UndrivenTransformsOnTheBodyList", MotifTextInfoWidget::kBody, true, true, false,
                        [](KaGraphicMapping& m, const ProbSpecModel&) {
                            std::vector<KaUnlockedTransform*> t = drivenSimple(m);
                            ASSERT_GE(t.size(), 3u);
                            t.front()->setSysVarId(0);
                            t.back()->setSysVarId(0);
                        }},
        // A body outside the problem definition is mapped and joins it: everything is rebuilt.
        ImportedMapping{"ABodyJoinsTheProblemDefinition", MotifTextInfoWidget::kHierarchy, false, true, true,
                        [](KaGraphicMapping& m, const ProbSpecModel& model) {
                            const KagModel* scene = model.sceneModel();
                            for (int id = 1; id < scene->bodies.count(); ++id)
                                if (scene->body(id) && !model.isBodyInProbDef(scene->body(id))) {
                                    // Relies on the model's mapping still having the map of the
                                    // body that prepare took out of the problem definition. The
                                    // new copy is handed over to the mapping, which owns it from
                                    // then on.
                                    m.adoptBodyMap(new KaUnlockedBodyMap(*model.mapping()->bodyMap(id)));
                                    return;
                                }
                            FAIL() << "the sample has no body outside the problem definition";
                        }}),
    [](const ::testing::TestParamInfo<ImportedMapping>& info) { return std::string(info.param.name); });

} // namespace
