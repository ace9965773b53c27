// The main window on a shell of its own: title, widget tree, menu bar entries and their
// sensitivity, the Ctrl+E accelerator, loading the sample problem with its failures, the
// default file names and the forwarding of editor notices to the 3D view.
#include "app/tests/AppTestSupport.h"

#include <X11/keysym.h>
#include <Xm/CascadeB.h>
#include <Xm/Label.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "editor/testsupport/FixtureProblems.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"

namespace {

using apptest::MainWindowShell;

using apptest::labelOf;

// Checks a main window by driving it in process and reading back its widgets, model, file settings
// and 3D view. A test builds its own MainWindowShell; those that load first copy the sample into
// the workspace and set up a DialogAnswerer and a ModalDeadline, because a load can open modal
// dialogs. After a successful load the result is compared through several holders of the same
// state: the window's model, the 3D view's model, the title and the .psp path.
// KtDefaultMessageList is shared by the whole process, so the failed-load test clears it before
// the load whose messages it reads.
class MainWindowTest : public apptest::GuiTest {};

// Starts from 0, which is also NoSymbol, so a widget that does not supply the resource reads as
// having no mnemonic.
KeySym mnemonicOf(Widget w) {
    KeySym m = 0;
    XtVaGetValues(w, XmNmnemonic, &m, nullptr);
    return m;
}

// One expected menu item. The path is looked up with menuEntry and the label is compared as a
// whole, including its trailing dots.
struct MenuEntry {
    const char* path; // below the menu bar
    const char* label;
    // 0 stands for no mnemonic; otherwise the case of the letter counts, since 'x' and 'X' are
    // different key symbols.
    char mnemonic;
};

// Leaf names repeat between menus: saveProbDefBtn stands under both
// "saveComponentCascadeBtn_pulldown" and "saveComponentAsMenuBtn_pulldown", with different labels
// and mnemonics. The pulldown's name in the path is what tells them apart.
const MenuEntry kMenuEntries[] = {
    {"file_cascade", "File", 'F'},
    {"file_pulldown.newBtn", "New...", 'N'},
    {"file_pulldown.openProbSpecBtn", "Open...", 0},
    {"file_pulldown.editProbSpecBtn", "Edit...", 0},
    {"file_pulldown.saveAsBtn", "Save As...", 0},
    {"file_pulldown.saveAllChangesBtn", "Save All Changes", 0},
    {"file_pulldown.saveComponentCascadeBtn_cascade", "Save Component", 'S'},
    {"saveComponentCascadeBtn_pulldown.saveProbDefBtn", "Problem Definition", 'P'},
    {"saveComponentCascadeBtn_pulldown.saveUnscaledBodyDefBtn", "Unscaled Body Definition", 'M'},
    {"saveComponentCascadeBtn_pulldown.saveScaleDefBtn", "Scaling Definition", 'U'},
    {"saveComponentCascadeBtn_pulldown.limitsBtn", "Limits", 'L'},
    {"file_pulldown.saveComponentAsMenuBtn_cascade", "Save Component As", 0},
    {"saveComponentAsMenuBtn_pulldown.saveSearchParametersBtn", "Search Parameters...", 0},
    {"saveComponentAsMenuBtn_pulldown.saveProbDefBtn", "Problem Definition...", 0},
    {"saveComponentAsMenuBtn_pulldown.saveUnscaledBodyDefBtn", "Unscaled Body Definition...", 0},
    {"saveComponentAsMenuBtn_pulldown.saveScaleDefBtn", "Scaling Definition...", 'U'},
    {"saveComponentAsMenuBtn_pulldown.saveLimitsBtn", "Limits...", 0},
    {"file_pulldown.import_cascade", "Import", 'I'},
    {"import_pulldown.importMappingBtn", "Graphic Mapping (DOF)...", 'a'},
    {"file_pulldown.export_cascade", "Export", 'E'},
    {"export_pulldown.exportGraphicMapBtn", "Graphic Mapping (DOF)...", 'a'},
    {"export_pulldown.sysvarBtn", "Default SysVars (KMO)...", 0},
    {"file_pulldown.exitBtn", "Exit", 'x'},
    {"edit_cascade", "Edit", 'E'},
    {"edit_pulldown.editCamerasBtn", "Cameras...", 'C'},
    {"edit_pulldown.renumberMarkersBtn", "Renumber Markers", 'R'},
    {"edit_pulldown.renumberSysVarsBtn", "Renumber System Variables", 'S'},
    {"helpMenu_cascade", "Help", 'H'},
    {"helpMenu_pulldown.onVersionBtn", "On Version...", 'V'},
    {"helpMenu_pulldown.onChangesBtn", "On Changes...", 'C'},
};

TEST_F(MainWindowTest, MenuEntriesHaveTheirNamesLabelsAndMnemonics) {
    MainWindowShell main;
    for (const MenuEntry& e : kMenuEntries) {
        // Puts the entry's path into every failure message of this round, as the checks below do
        // not name it themselves.
        SCOPED_TRACE(e.path);
        Widget w = main.menuEntry(e.path);
        // Ends the test here on a wrong path, since the label and mnemonic reads below need a real
        // widget.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(labelOf(w), e.label);
        // Latin letters have key symbols equal to their character codes, so the table's 'F' (70)
        // can be compared with XK_F directly.
        if (e.mnemonic)
            EXPECT_EQ(mnemonicOf(w), KeySym(e.mnemonic));
        else // no mnemonic reads back as no symbol
            EXPECT_TRUE(mnemonicOf(w) == NoSymbol || mnemonicOf(w) == XK_VoidSymbol);
    }
    for (const char* sep : {"file_pulldown.fileSep1", "file_pulldown.fileSep2", "file_pulldown.fileSep3"})
        EXPECT_NE(main.menuEntry(sep), nullptr) << sep;
    // Motif sets the help widget apart at the end of the menu bar. It has to be the cascade button
    // in the bar, not the pulldown that the button opens.
    Widget help = nullptr;
    XtVaGetValues(main.window->menuBar(), XmNmenuHelpWidget, &help, nullptr);
    EXPECT_EQ(help, main.menuEntry("helpMenu_cascade"));
    Widget exitBtn = main.menuEntry("file_pulldown.exitBtn");
    char* accelerator = nullptr;
    XmString acceleratorText = nullptr;
    // The accelerator is the translation that Motif matches against key events, while the
    // accelerator text is only what the entry shows. They are separate resources, so both are
    // checked.
    XtVaGetValues(exitBtn, XmNaccelerator, &accelerator, XmNacceleratorText, &acceleratorText, nullptr);
    EXPECT_STREQ(accelerator, "Ctrl<Key>E");
    XtFree(accelerator); // the label hands out a copy
    EXPECT_EQ(std::string(KwXmStringText(acceleratorText).charsOrEmpty()), "Ctrl+E");
    // The compound string read from the label is a copy as well and belongs to the caller; it is
    // null when the entry has no accelerator text.
    if (acceleratorText)
        XmStringFree(acceleratorText);
}

TEST_F(MainWindowTest, WindowTreeAndTitleBeforeAnyLoad) {
    MainWindowShell main;
    EXPECT_EQ(main.title(), "Vandra | Tovak Foundry - No File");
    Widget top = main.window->topForm();
    EXPECT_STREQ(XtName(top), "mainWindow");
    EXPECT_TRUE(XtIsManaged(top));
    // The path is relative to the top form, so it starts with the form's child and leaves out
    // "mainWindow".
    Widget button = XtNameToWidget(top, "innerForm.buttonForm.sceneDialogBtn");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(labelOf(button), "3D View...");
    EXPECT_NE(XtNameToWidget(top, "innerForm.textInfo"), nullptr);
    // The 3D View window is built but not up until its button is pressed.
    ASSERT_NE(main.window->threeDView().shell(), nullptr);
    EXPECT_FALSE(main.window->threeDView().isWindowShown());
    // Runs the button's activate callbacks directly, without a pointer event, so the press does
    // not depend on the button's position or on the pointer.
    XtCallCallbacks(button, XmNactivateCallback, nullptr);
    kgwtest::pump(100);
    EXPECT_TRUE(XtIsManaged(main.window->threeDView().shell()));
}

// Only New..., Open..., Save All Changes, Exit and the Help entries can be chosen before a
// load; after the sample's load everything can.
TEST_F(MainWindowTest, SensitivityBeforeAndAfterALoad) {
    // XtIsSensitive also takes the ancestors into account: a widget counts as sensitive only if it
    // and those above it are. Both lists are read before and after the same load, so a change can
    // only come from the load.
    MainWindowShell main;
    const char* always[] = {"file_pulldown.newBtn", "file_pulldown.openProbSpecBtn",
                            "file_pulldown.saveAllChangesBtn", "file_pulldown.exitBtn",
                            "helpMenu_pulldown"};
    // Whole pulldowns are listed here, not their buttons. A button with a condition of its own,
    // such as limitsBtn, therefore needs a check of its own after the load.
    const char* withContent[] = {"file_pulldown.editProbSpecBtn", "file_pulldown.saveAsBtn",
                                 "import_pulldown", "export_pulldown", "edit_pulldown",
                                 "saveComponentCascadeBtn_pulldown", "saveComponentAsMenuBtn_pulldown"};
    for (const char* p : always)
        EXPECT_TRUE(XtIsSensitive(main.menuEntry(p))) << p;
    for (const char* p : withContent)
        EXPECT_FALSE(XtIsSensitive(main.menuEntry(p))) << p;

    const std::string psp = apptest::copySample(workspace.dir.path());
    // Both have to be in place before the load, because a modal dialog opened inside loadProbSpec
    // keeps that call from returning until it is answered.
    apptest::DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(20000);
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(psp.c_str())), 1);
    for (const char* p : always)
        EXPECT_TRUE(XtIsSensitive(main.menuEntry(p))) << p;
    for (const char* p : withContent)
        EXPECT_TRUE(XtIsSensitive(main.menuEntry(p))) << p;
    EXPECT_TRUE(XtIsSensitive(main.menuEntry("saveComponentCascadeBtn_pulldown.limitsBtn")));
    EXPECT_EQ(main.title(), "Vandra | Tovak Foundry - sample.psp");
}

TEST_F(MainWindowTest, AMissingLimitsEntryLeavesOnlySaveComponentLimitsInsensitive) {
    MainWindowShell main;
    // Makes the copy without its LIMITS entry. The load must still give 1: a missing LIMITS entry
    // is not a failure, unlike an entry whose file is missing.
    const std::string psp = apptest::copySample(workspace.dir.path(), "nolimits.psp", {"LIMITS"});
    apptest::DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(20000);
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(psp.c_str())), 1);
    EXPECT_FALSE(XtIsSensitive(main.menuEntry("saveComponentCascadeBtn_pulldown.limitsBtn")));
    EXPECT_TRUE(XtIsSensitive(main.menuEntry("saveComponentCascadeBtn_pulldown.saveProbDefBtn")));
    EXPECT_TRUE(XtIsSensitive(main.menuEntry("saveComponentAsMenuBtn_pulldown.saveLimitsBtn")));
}

TEST_F(MainWindowTest, LoadingTheSampleReplacesModelDescriptorsAndNames) {
    MainWindowShell main;
    const std::string psp = apptest::copySample(workspace.dir.path());
    apptest::DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(20000);
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(psp.c_str())), 1);
    ProbSpecModel* model = main.window->model();
    // The scene is dereferenced on the next line, and a window with nothing loaded has a null
    // scene.
    ASSERT_NE(model->sceneModel(), nullptr);
    EXPECT_FALSE(model->sceneModel()->isEmpty());
    EXPECT_GT(model->markerCount(), 0);
    EXPECT_EQ(main.window->threeDView().model(), model);
    // The cameras dialog keeps its own number, so the load has to hand the model's count on to it.
    EXPECT_EQ(main.window->camerasDialog().numberOfCameras(), model->numCameras);
    EXPECT_EQ(std::string(main.window->files().pspPath().chars()), psp);
    // Straight after a load nothing differs from the files, so the current and the saved
    // descriptor must be equal.
    EXPECT_TRUE(main.window->files().currentDescriptor() == main.window->files().savedDescriptor());
    // A time of 0 would mean that the model file's modification time was never recorded.
    EXPECT_NE(main.window->files().currentDescriptor().model.modTime, 0);
    // The problem definition's record now points at the member file itself.
    const KuFSDialogSettings& pdf = main.window->files().fileChooserDefaults().record(kProbDefMember);
    // The record holds an absolute path, so the expected one goes through KtAbsolutePath too
    // before the strings are compared.
    EXPECT_EQ(std::string(pdf.path.chars()), std::string(KtAbsolutePath((workspace.dir.path() + "/sample.pdf").c_str()).chars()));
}

// What a loaded problem holds: its scene as written, its markers and its system variables.
std::string problemText(const ProbSpecModel& model) {
    std::ostringstream out;
    if (const KagModel* scene = model.sceneModel())
        scene->write(out);
    out << "\nmarkers " << model.markerCount() << " variables " << model.sysVarCount();
    return out.str();
}

// A problem loaded while another is open (given up before the new scene's geometry is built)
// is the problem a first load gives, and it is the one the 3D view shows.
TEST_F(MainWindowTest, LoadingOverAnOpenProblemGivesWhatAFirstLoadGives) {
    MainWindowShell main;
    const std::string sample = apptest::copySample(workspace.dir.path());
    const std::string dir = workspace.path("fixture");
    mkdir(dir.c_str(), 0700);
    std::string fixture;
    ASSERT_TRUE(editortest::writeFixtureProblem(editortest::FixtureSize::Small, dir, "small",
                                                &fixture));
    apptest::DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(30000);
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(sample.c_str())), 1);
    // Taken as text at once, because a successful load gives the window another model and this
    // pointer could not be used for the later comparison.
    const std::string first = problemText(*main.window->model());
    ASSERT_NE(main.window->model()->sceneModel(), nullptr);
    EXPECT_TRUE(main.window->model()->sceneModel()->hasGeometry());
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(fixture.c_str())), 1);
    const std::string other = problemText(*main.window->model());
    // Shows that the two problems can be told apart. Without this, the final comparison would also
    // pass if the second load had changed nothing.
    EXPECT_NE(other, first);
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(sample.c_str())), 1);
    EXPECT_EQ(problemText(*main.window->model()), first);
    EXPECT_EQ(main.window->threeDView().model(), main.window->model());
    EXPECT_EQ(main.title(), "Vandra | Tovak Foundry - sample.psp");
}

// Every failed load keeps the previous .psp: model (its scene, markers and variables as they
// were), title, descriptors, path.
struct FailedLoad {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    // Writes the case's files into the new directory it is given. MissingFile writes none and only
    // names a path there.
    std::function<std::string(const std::string& dir)> make; // gives the path to load
    int result;
    // A part of the newest message's text that must be present; null skips the message check.
    const char* newestMessage;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the bytes
// of the struct.
void PrintTo(const FailedLoad& c, std::ostream* os) { *os << c.name; }

class FailedLoadTest : public MainWindowTest, public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(FailedLoadTest, KeepsTheLoadedSpecification) {
    MainWindowShell main;
    const std::string good = apptest::copySample(workspace.dir.path());
    apptest::DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(30000);
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(good.c_str())), 1);
    ProbSpecModel* before = main.window->model();
    // The pointer check alone would miss a failed load that altered the old model in place, so its
    // content is recorded too.
    const std::string kept = problemText(*before);
    // The case gets a directory of its own because MissingMember copies the sample again and
    // deletes its sample.pdf. In the workspace directory that would hit the files of the problem
    // already loaded.
    const std::string dir = workspace.path("other");
    mkdir(dir.c_str(), 0700);
    const std::string path = GetParam().make(dir);
    // Drops what the first load may have left, so that the first message on the list comes from
    // the failing load.
    KtDefaultMessageList.clear();
    EXPECT_EQ(main.window->files().loadProbSpec(KtStr(path.c_str())), GetParam().result);
    EXPECT_EQ(main.window->model(), before);
    EXPECT_EQ(main.window->threeDView().model(), before);
    EXPECT_EQ(problemText(*before), kept);
    EXPECT_EQ(main.title(), "Vandra | Tovak Foundry - sample.psp");
    // In the MissingMember case the rejected file is also called sample.psp, so the title would
    // read the same for either file. Only the full path tells them apart.
    EXPECT_EQ(std::string(main.window->files().pspPath().chars()), good);
    if (GetParam().newestMessage) {
        ASSERT_TRUE(KtDefaultMessageList.hasMessages());
        // The list's first message is its newest. Only a part of it is matched, so further text
        // around the expected words does no harm.
        EXPECT_NE(std::string(KtDefaultMessageList.first()->text().chars()).find(GetParam().newestMessage),
                  std::string::npos)
            << KtDefaultMessageList.first()->text().chars();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedLoadTest,
    ::testing::Values(
        FailedLoad{"MissingFile", [](const std::string& d) { return d + "/none.psp"; }, 0,
                   "Error while reading problem specification file"},
        FailedLoad{"EmptyFile",
                   [](const std::string& d) { apptest::writeText(d + "/empty.psp", ""); return d + "/empty.psp"; },
                   0, "Error while reading problem specification file"},
        FailedLoad{"BinaryFile",
                   [](const std::string& d) {
                       // The length of 10 is needed because the bytes contain a zero, where a
                       // plain C string would end after 4. The literal is split after \x7f because
                       // the E that follows is a hex digit and would be read as part of the
                       // escape.
                       apptest::writeText(d + "/bin.psp", std::string("\x7f" "ELF\0\1\2\3\xff\xfe", 10));
                       return d + "/bin.psp";
                   },
                   0, "Error while reading problem specification file"},
        FailedLoad{"MissingMember",
                   [](const std::string& d) {
                       // The .psp itself stays readable and well formed; only the file its PROBDEF
                       // entry names is gone. The load thus gets past reading the specification
                       // and fails on the member.
                       const std::string p = apptest::copySample(d);
                       unlink((d + "/sample.pdf").c_str());
                       return p;
                   },
                   0, nullptr}),
    [](const ::testing::TestParamInfo<FailedLoad>& info) { return std::string(info.param.name); });

// An error left on the default list by something earlier does not stop a load.
TEST_F(MainWindowTest, AnOlderErrorOnTheListDoesNotStopALoad) {
    MainWindowShell main;
    const std::string psp = apptest::copySample(workspace.dir.path());
    // Added before the load and not cleared, so loadProbSpec has to judge by its own errors and
    // not by whether the list holds one.
    KtDefaultMessageList.addError("an earlier error");
    apptest::DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(20000);
    EXPECT_EQ(main.window->files().loadProbSpec(KtStr(psp.c_str())), 1);
}

// A .psp path and the names expected from it. The companion directory is the path without ".psp",
// and the files in it repeat its last part: "/data/walk.psp" gives "/data/walk/" and
// "/data/walk/walk.pdf".
struct DefaultNames {
    const char* psp;
    const char* pdfDirectory;
    const char* pdfFilter;
    const char* pdfFile;
    const char* schFile;
};

void PrintTo(const DefaultNames& c, std::ostream* os) { *os << c.psp; }

class DefaultNamesTest : public MainWindowTest, public ::testing::WithParamInterface<DefaultNames> {};

TEST_P(DefaultNamesTest, ComeFromTheCompanionDirectory) {
    MainWindowShell main;
    // Nothing is loaded and the test creates none of these files, so the names have to come from
    // the path text alone.
    main.window->files().setDefaultFileNames(KtStr(GetParam().psp));
    const FileChooserDefaults& d = main.window->files().fileChooserDefaults();
    EXPECT_STREQ(d.record(kProbDefMember).directory.chars(), GetParam().pdfDirectory);
    EXPECT_STREQ(d.record(kProbDefMember).filter.chars(), GetParam().pdfFilter);
    EXPECT_STREQ(d.record(kProbDefMember).path.chars(), GetParam().pdfFile);
    EXPECT_STREQ(d.searchParameters.path.chars(), GetParam().schFile);
    // The mapping and system variable directories do not follow the .psp: both cases expect the
    // same program-wide directories.
    const std::string dof = std::string(KtDofDir().chars());
    EXPECT_EQ(std::string(main.window->files().exportMappingSettings().directory.chars()), dof);
    EXPECT_STREQ(main.window->files().exportMappingSettings().filter.chars(), "*.dof");
    EXPECT_EQ(std::string(main.window->files().defaultSysVarsSettings().directory.chars()),
              std::string(KtMotionDir().chars()));
}

// The second case shows that only the last suffix is dropped: "a.b.psp" becomes "a.b", not "a",
// and its files become "a.b.pdf" and "a.b.sch".
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultNamesTest,
    ::testing::Values(DefaultNames{"/data/walk.psp", "/data/walk/", "/data/walk/*.pdf",
                                   "/data/walk/walk.pdf", "/data/walk/walk.sch"},
                      DefaultNames{"/x/a.b.psp", "/x/a.b/", "/x/a.b/*.pdf", "/x/a.b/a.b.pdf",
                                   "/x/a.b/a.b.sch"}),
    [](const ::testing::TestParamInfo<DefaultNames>& info) {
        return info.index == 0 ? std::string("Walk") : std::string("SeveralDots");
    });

TEST_F(MainWindowTest, CtrlEAnywhereInTheWindowRunsExit) {
    MainWindowShell main;
    int exits = 0;
    // The action only counts, so the process and the window live on and a second exit can be tried
    // on the same window. The lambda captures nothing; the counter reaches it through the user
    // pointer.
    main.window->setExitAction([](MotifMainWindow*, void* n) { ++*static_cast<int*>(n); }, &exits);
    // "Exit - Are you sure?" is answered Yes.
    apptest::DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(20000);
    // The key goes to an ordinary button outside the menu bar, which shows that the accelerator
    // does not need the focus in the menu.
    Widget target = XtNameToWidget(main.window->topForm(), "innerForm.buttonForm.sceneDialogBtn");
    kwtest::pressKey(target, XK_e, ControlMask);
    // The key press is handled by the event loop and the question comes before the action, so the
    // count is waited for. Waiting for exactly 1 also keeps this exit apart from the close below.
    EXPECT_TRUE(kgwtest::runUntil([&] { return exits == 1; }));
    // The window manager's close button does the same.
    kwtest::closeWindow(main.shell);
    EXPECT_TRUE(kgwtest::runUntil([&] { return exits == 2; }));
}

// The editor's notices reach the real view.
TEST_F(MainWindowTest, NoticesReachTheView) {
    MainWindowShell main;
    const std::string psp = apptest::copySample(workspace.dir.path());
    apptest::DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(20000);
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(psp.c_str())), 1);
    ProbSpecModel* model = main.window->model();
    // The list hands out the address of a slot that holds the marker pointer, hence the cast to a
    // pointer to pointer and the extra dereference. An empty list gives null, which the next check
    // reports.
    TempMarker* marker = model->markers().count() > 0 ? *static_cast<TempMarker**>(model->markers()[0]) : nullptr;
    ASSERT_NE(marker, nullptr);
    main.window->setCurrentMarker(marker);
    EXPECT_EQ(main.window->threeDView().currentMarker(), marker);
    EXPECT_EQ(main.window->currentMarker(), marker);
    // This goes the other way round: the type is set on the view and must be readable from the
    // window.
    main.window->threeDView().setMarkerCreationType(2);
    EXPECT_EQ(main.window->newMarkerType(), 2);
    KagBody* body = model->sceneModel()->body(1);
    ASSERT_NE(body, nullptr);
    // Each switch is set through the window and read back through it; hiding is also undone, so a
    // flag that could only be set would be noticed.
    main.window->setBodyHidden(body, true);
    EXPECT_TRUE(main.window->isBodyHidden(body));
    main.window->setBodyHidden(body, false);
    EXPECT_FALSE(main.window->isBodyHidden(body));
    main.window->setBodyAxesShown(body, true);
    EXPECT_TRUE(main.window->isBodyAxesShown(body));
    main.window->selectBody(body);
    EXPECT_TRUE(main.window->hasSceneSelection());
    main.window->clearBodySelection();
    EXPECT_FALSE(main.window->hasSceneSelection());
}

} // namespace

namespace {

// A point placed in the scene on a selected body: a Temp marker gets weight 10 and its body
// as reference; a Double marker opens the pair dialog, whose Cancel takes it out again. The
// cameras dialog's accepted number goes into the model.
TEST_F(MainWindowTest, PlacedPointsAndTheCamerasDialog) {
    MainWindowShell main;
    const std::string psp = apptest::copySample(workspace.dir.path());
    apptest::DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(20000);
    ASSERT_EQ(main.window->files().loadProbSpec(KtStr(psp.c_str())), 1);
    ProbSpecModel* model = main.window->model();
    MotifThreeDView& view = main.window->threeDView();
    KagBody* body = model->sceneModel()->body(1);
    ASSERT_NE(body, nullptr);
    // The later counts are relative to this one: unchanged after the refusal, one more after the
    // Temp marker, two more while the pair is open, and one more again after Cancel.
    const int before = model->markerCount();

    // Without a selected body nothing is made (the refusal box is answered).
    view.clearBodySelection();
    // Calls the handler directly with the window as its client pointer, so no click in the scene
    // is needed. The 3 is the marker's type code, which the Temp marker below reports back.
    MotifMainWindow::onMarkerCreateRequest(&view, main.window.get(), KtPoint(0, 0, 0), 3, false);
    EXPECT_EQ(model->markerCount(), before);

    main.window->selectBody(body);
    ASSERT_TRUE(view.hasSceneSelection());
    // Makes sure that the selected body belongs to the problem definition before markers are
    // placed on it, whatever the sample contains.
    if (!model->isBodyInProbDef(view.currentBody()))
        model->addBodyToProbDef(view.currentBody());
    MotifMainWindow::onMarkerCreateRequest(&view, main.window.get(), KtPoint(0.1f, 0.2f, 0.3f), 3, false);
    // Stops here if no marker was made, because the current marker could then be null or an older
    // one.
    ASSERT_EQ(model->markerCount(), before + 1);
    TempMarker* temp = view.currentMarker();
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->typeCode(), 3);
    EXPECT_FLOAT_EQ(temp->weight, 10.0f);
    EXPECT_EQ(temp->referenceBody, view.currentBody());

    MotifMainWindow::onMarkerCreateRequest(&view, main.window.get(), KtPoint(0.2f, 0.2f, 0.3f), 1, false);
    // The first marker of the pair is already in the model while the dialog is open, so the count
    // is two above the start before anything is answered.
    ASSERT_EQ(model->markerCount(), before + 2);
    TempMarker* first = main.window->pairDialog().marker();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->typeCode(), 1);
    EXPECT_EQ(view.currentMarker(), first);
    // Cancel must remove only the pair's marker. The count falls from before + 2 to before + 1, so
    // the Temp marker stays.
    MotifMainWindow::onMarkerPairCancelled(main.window.get());
    EXPECT_EQ(model->markerCount(), before + 1);
    EXPECT_EQ(view.currentMarker(), nullptr); // the deleted marker is not current
    // Draws once after the deletion. Nothing is compared; the view only has to get through a
    // redraw without the removed marker.
    view.redraw();

    // Setting the number changes the dialog; onCamerasAccepted then carries it into the model, so
    // the order of the two calls matters.
    main.window->camerasDialog().setNumberOfCameras(7);
    main.window->onCamerasAccepted();
    EXPECT_EQ(model->numCameras, 7);
}

} // namespace
