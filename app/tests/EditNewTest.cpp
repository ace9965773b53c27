// File > Edit..., File > New... and the repair of a File > Open... whose member files fail:
// which members are read again, what a failed or cancelled load leaves, the new ".psp" name
// with its companion directory, and the menu commands held off while members load.
#include "app/tests/FilesTestSupport.h"

#include <unistd.h>
#include <utime.h>

#include "app/ProbSpecComponentChooser.h"
#include "editor/ProbSpecModel.h"
#include "editor/testsupport/FixtureProblems.h"
#include "scene/KagModel.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtSystem.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "widgets/KwXUtil.h"

namespace {

using apptest::MainWindowShell;
using filestest::BoxAnswerer;

class EditNewTest : public apptest::GuiTest {
protected:
    // Loads the sample copied into the workspace; the default answers decline every save.
    void loadSample(MainWindowShell& main, const std::string& extraLine = "") {
        psp = apptest::copySample(workspace.dir.path());
        if (!extraLine.empty())
            apptest::writeText(psp, apptest::readText(psp) + extraLine + "\n");
        BoxAnswerer answerer(main.shell);
        kwtest::ModalDeadline deadline(30000);
        ASSERT_EQ(main.window->files().loadProbSpec(KtStr(psp.c_str())), 1) << answerer.all();
        KtDefaultMessageList.clear();
    }
    std::string member(const char* name) const { return workspace.dir.path() + "/" + name; }
    std::string psp;
};

// While it lives, every event pump of the program (the cancel check of a read among them)
// first asks `poll`, then handles the pending events as usual: a step that must run inside a
// read runs at the read's first cancel check, however fast or slow the read is.
class PumpHook {
public:
    explicit PumpHook(std::function<void()> poll) : _poll(std::move(poll)) {
        current = this;
        KtSetEventHook(&pump);
    }
    ~PumpHook() {
        KtSetEventHook(nullptr);
        current = nullptr;
    }
    PumpHook(const PumpHook&) = delete;
    PumpHook& operator=(const PumpHook&) = delete;

private:
    // 0: handle one pending event without waiting (0 when none was pending); 1: wait for one
    // event in a modal wait and handle it.
    static long pump(unsigned long argument) {
        XtAppContext context = kwtest::context();
        if (argument == 0) {
            if (current && current->_poll)
                current->_poll();
            if (!XtAppPending(context))
                return 0;
        }
        if (XtAppPending(context) & XtIMXEvent) {
            XEvent event;
            XtAppNextEvent(context, &event);
            KwDispatchEvent(&event);
        } else {
            XtAppProcessEvent(context, XtIMAll);
        }
        return 1;
    }
    static PumpHook* current;
    std::function<void()> _poll;
};

PumpHook* PumpHook::current = nullptr;

// A model description the tests edit, to see whether the problem definition was read again.
const char* const kEdited = "Edited in the model, not saved";

TEST_F(EditNewTest, TheSameMembersAreReadFromNothingButTheModel) {
    MainWindowShell main;
    loadSample(main, "Subject: kept with the .psp");
    ProbSpecModel* before = main.window->model();
    ASSERT_TRUE(before->isSysVarValid(1));
    before->setSysVarDescription(1, kEdited);
    // The graphic model and search parameters turn to garbage with their times kept: only a
    // read could notice.
    const std::vector<std::string> untouched = {member("sample.mdl"), member("sample.sch")};
    std::vector<time_t> times;
    for (const std::string& f : untouched) {
        times.push_back(filestest::modTime(f));
        filestest::replaceKeepingTime(f, "not a member file\n");
    }

    BoxAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(30000);
    EXPECT_TRUE(main.window->files().editProbSpec(nullptr)) << answerer.all();
    EXPECT_TRUE(answerer.sawDialog("editProbSpecDialog"));
    EXPECT_FALSE(answerer.sawText("Error")) << answerer.all();
    ProbSpecModel* after = main.window->model();
    EXPECT_FALSE(after->sceneModel()->isEmpty());
    EXPECT_EQ(std::string(after->sysVarDescription(1).chars()), kEdited);
    for (size_t i = 0; i < untouched.size(); ++i)
        EXPECT_EQ(filestest::modTime(untouched[i]), times[i]) << untouched[i];
    // The ".psp" keeps its free entries, and with the same members it has not changed.
    EXPECT_TRUE(main.window->files().currentDescriptor().userValues.count(KtStr("Subject")) == 1);
    EXPECT_TRUE(main.window->files().currentDescriptor() == main.window->files().savedDescriptor());
}

// With the members it holds, none changed on disk, File > Edit... keeps the very model and
// scene it had: nothing is rebuilt. A member written anew since it was read (same contents,
// later time) is read again, and the model is rebuilt.
TEST_F(EditNewTest, TheSameUnchangedMembersKeepTheModelAndAMemberWrittenSinceRebuildsIt) {
    MainWindowShell main;
    loadSample(main);
    ProbSpecModel* before = main.window->model();
    const KagModel* scene = before->sceneModel();
    {
        BoxAnswerer answerer(main.shell);
        kwtest::ModalDeadline deadline(30000);
        EXPECT_TRUE(main.window->files().editProbSpec(nullptr)) << answerer.all();
        EXPECT_TRUE(answerer.sawDialog("editProbSpecDialog"));
        EXPECT_FALSE(answerer.sawText("Error")) << answerer.all();
    }
    EXPECT_EQ(main.window->model(), before);
    EXPECT_EQ(main.window->model()->sceneModel(), scene);
    EXPECT_TRUE(main.window->files().currentDescriptor() == main.window->files().savedDescriptor());

    const std::string limits = member("sample.lmt");
    const time_t read = filestest::modTime(limits);
    apptest::writeText(limits, apptest::readText(limits));
    const struct utimbuf later = {read + 10, read + 10};
    ASSERT_EQ(0, utime(limits.c_str(), &later));
    ASSERT_NE(filestest::modTime(limits), read);
    BoxAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(30000);
    EXPECT_TRUE(main.window->files().editProbSpec(nullptr)) << answerer.all();
    EXPECT_NE(main.window->model(), before);
    EXPECT_FALSE(main.window->model()->sceneModel()->isEmpty());
}

TEST_F(EditNewTest, AChangedMemberIsReadAndTheOthersKeepTheirEdits) {
    MainWindowShell main;
    loadSample(main);
    main.window->model()->setSysVarDescription(1, kEdited);
    filestest::replaceKeepingTime(member("sample.mdl"), "not a model\n");
    const std::string other = member("other.lmt");
    apptest::writeText(other, apptest::readText(member("sample.lmt")));
    KhProbSpec chosen = main.window->files().currentDescriptor();
    chosen.limits = KtFileTimestamp(KtStr(other.c_str()));

    {
        BoxAnswerer answerer(main.shell);
        kwtest::ModalDeadline deadline(30000);
        EXPECT_TRUE(main.window->files().editProbSpec(&chosen)) << answerer.all();
    }
    EXPECT_STREQ(main.window->files().currentDescriptor().limits.path.chars(), other.c_str());
    EXPECT_NE(main.window->files().currentDescriptor().limits.modTime, 0);
    EXPECT_EQ(std::string(main.window->model()->sysVarDescription(1).chars()), kEdited);
    // The saved descriptor is not touched: the ".psp" now counts as changed.
    EXPECT_FALSE(main.window->files().currentDescriptor() == main.window->files().savedDescriptor());
    EXPECT_STREQ(main.window->files().fileChooserDefaults().record(kLimitsMember).path.chars(),
                 other.c_str());

    // Yes to saving the changed ".psp", then a cancelled Save As, stops File > Edit... before
    // the chooser: nothing the user meant to keep is dropped.
    BoxAnswerer saving(main.shell, [](Widget d, const std::string& name, const std::string& text) -> const char* {
        if (name == "saveAsDialog")
            return "Cancel";
        if (BoxAnswerer::squeezed(text).find("The problem specification has changed.") != std::string::npos)
            return "Yes";
        return BoxAnswerer::declining(d);
    });
    ProbSpecModel* model = main.window->model();
    kwtest::ModalDeadline deadline(30000);
    EXPECT_FALSE(main.window->files().editProbSpec(nullptr)) << saving.all();
    EXPECT_TRUE(saving.sawDialog("saveAsDialog")) << saving.all();
    EXPECT_FALSE(saving.sawDialog("editProbSpecDialog")) << saving.all();
    EXPECT_EQ(main.window->model(), model);
}

TEST_F(EditNewTest, AFailedLoadChangesNothingAndTheChooserComesBack) {
    MainWindowShell main;
    loadSample(main);
    ProbSpecModel* model = main.window->model();
    model->setSysVarDescription(1, kEdited);
    const KhProbSpec current = main.window->files().currentDescriptor();
    const KhProbSpec saved = main.window->files().savedDescriptor();
    const std::string broken = member("broken.pdf");
    apptest::writeText(broken, apptest::readText(member("sample.pdf")).substr(0, 200));
    KhProbSpec chosen = current;
    chosen.probDef = KtFileTimestamp(KtStr(broken.c_str()));

    int chooserRuns = 0;
    BoxAnswerer answerer(main.shell, [&](Widget d, const std::string& name, const std::string&) -> const char* {
        if (name == "editProbSpecDialog")
            return ++chooserRuns == 1 ? "OK" : "Cancel";
        return BoxAnswerer::declining(d);
    });
    kwtest::ModalDeadline deadline(30000);
    EXPECT_FALSE(main.window->files().editProbSpec(&chosen));
    EXPECT_EQ(chooserRuns, 2);
    EXPECT_TRUE(answerer.sawText("Error while trying to load the selected files.")) << answerer.all();
    EXPECT_EQ(main.window->model(), model);
    EXPECT_EQ(std::string(model->sysVarDescription(1).chars()), kEdited);
    EXPECT_TRUE(main.window->files().currentDescriptor() == current);
    EXPECT_TRUE(main.window->files().savedDescriptor() == saved);
    EXPECT_EQ(main.title(), "Vandra | Tovak Foundry - sample.psp");
}

// While members load, the cancel hook dispatches events: menu commands and the window's close
// button pressed then do nothing, and Cancel in the working dialog ends the load with no
// message.
TEST_F(EditNewTest, CancelDuringASlowCompressedReadEndsQuietlyAndMenusWait) {
    MainWindowShell main;
    loadSample(main);
    ProbSpecModel* model = main.window->model();
    const KhProbSpec current = main.window->files().currentDescriptor();
    const std::string other = workspace.path("other");
    mkdir(other.c_str(), 0755);
    std::string otherPsp;
    ASSERT_TRUE(editortest::writeFixtureProblem(editortest::FixtureSize::Typical, other, "other", &otherPsp));
    testsupport::runProgram("/bin/gzip", {"-f", other + "/other.mdl"}, other);
    KhProbSpec chosen;
    chosen.readFile(otherPsp.c_str(), &KtDefaultMessageList);
    chosen.model = KtFileTimestamp(KtStr((other + "/other.mdl.gz").c_str()));
    KtDefaultMessageList.clear();

    int chooserRuns = 0;
    bool pressed = false;
    std::vector<std::string> afterPress;
    MotifMainWindow* window = main.window.get();
    BoxAnswerer answerer(main.shell, [&](Widget d, const std::string& name, const std::string&) -> const char* {
        // The working dialog is answered from the read's cancel check below; it stays up
        // until the read has ended.
        if (name == "loadingProbSpecWorkingDialog")
            return nullptr;
        if (pressed)
            afterPress.push_back(name);
        if (name == "editProbSpecDialog")
            return ++chooserRuns == 1 ? "OK" : "Cancel";
        return BoxAnswerer::declining(d);
    });
    // At the first cancel check of the read, with the working dialog up: the menu commands
    // and the window manager's close button, then Cancel.
    bool pressedWhileLoading = false;
    PumpHook hook([&] {
        if (pressed || !window->isLoading())
            return;
        Widget working = apptest::shownBelow(main.shell, "loadingProbSpecWorkingDialog");
        if (!working)
            return;
        pressed = true;
        pressedWhileLoading = true;
        for (const char* entry : {"file_pulldown.newBtn", "file_pulldown.openProbSpecBtn",
                                  "import_pulldown.importMappingBtn", "edit_pulldown.renumberMarkersBtn",
                                  "edit_pulldown.renumberSysVarsBtn", "file_pulldown.saveAllChangesBtn",
                                  "file_pulldown.exitBtn"})
            XtCallCallbacks(main.menuEntry(entry), XmNactivateCallback, nullptr);
        // The close request is heard in the same pump, while the read still runs.
        kwtest::closeWindow(main.shell);
        XSync(XtDisplay(main.shell), False);
        Widget cancel = BoxAnswerer::button(working, "Cancel");
        ASSERT_NE(cancel, nullptr);
        XmAnyCallbackStruct cbs = {XmCR_ACTIVATE, nullptr};
        XtCallCallbacks(cancel, XmNactivateCallback, &cbs);
    });
    kwtest::ModalDeadline deadline(60000);
    EXPECT_FALSE(main.window->files().editProbSpec(&chosen)) << answerer.all();
    EXPECT_TRUE(pressedWhileLoading) << "the read never asked whether it was cancelled";
    EXPECT_EQ(chooserRuns, 2);
    // After Cancel only the chooser came back: no message box, and none of the pressed
    // commands opened anything.
    EXPECT_EQ(afterPress, std::vector<std::string>({"editProbSpecDialog"})) << answerer.all();
    EXPECT_EQ(main.window->model(), model);
    EXPECT_TRUE(main.window->files().currentDescriptor() == current);
    EXPECT_FALSE(main.window->isLoading());
    EXPECT_TRUE(XtIsSensitive(main.window->menuBar()));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(EditNewTest, TheNewNameNeedsThePspExtensionExactly) {
    MainWindowShell main;
    struct Case {
        const char* path;
        bool accepted;
    };
    const Case cases[] = {{"/d/walk.psp", true}, {"/d/a.b.psp", true}, {"/d/walk.PSP", false},
                          {"/d/walk", false},    {"/d/walk.psp.bak", false}, {"/d/walk.", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BoxAnswerer answerer(main.shell);
        kwtest::ModalDeadline deadline(10000);
        EXPECT_EQ(main.window->files().checkProbSpecExtension(main.window->topForm(), KtStr(c.path)), c.accepted);
        EXPECT_EQ(answerer.sawText("Problem specifications must have an extension of \".psp\"."), !c.accepted)
            << answerer.all();
    }
}

TEST_F(EditNewTest, NewMakesTheCompanionDirectoryAndTheChosenMembersCountAsChanged) {
    MainWindowShell main;
    loadSample(main);
    ProbSpecModel* old = main.window->model();
    ASSERT_TRUE(KtMakeDirectories(KtProbSpecDir()));
    std::string dir = KtProbSpecDir().chars();
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    const std::string newPsp = dir + "/walk.psp";
    KhProbSpec members = main.window->files().currentDescriptor();
    int pspRuns = 0;
    bool companionBeforeChooser = false;
    MotifMainWindow* window = main.window.get();
    BoxAnswerer answerer(main.shell, [&](Widget d, const std::string& name, const std::string&) -> const char* {
        if (name == "saveAsDialog") {
            // First a name the extension check refuses, then the right one.
            window->files().saveAsDialog().setSelectionText(++pspRuns == 1 ? (dir + "/walk.PSP").c_str() : newPsp.c_str());
            return "OK";
        }
        if (name == "newProbSpecDialog") {
            companionBeforeChooser = filestest::isDirectory(dir + "/walk");
            window->files().newChooser().setSpec(members);
            return "OK";
        }
        return BoxAnswerer::declining(d);
    });
    kwtest::ModalDeadline deadline(30000);
    main.window->files().newProbSpec();
    EXPECT_EQ(pspRuns, 2);
    EXPECT_TRUE(answerer.sawText("Problem specifications must have an extension of \".psp\".")) << answerer.all();
    EXPECT_FALSE(answerer.sawText("already exists")) << answerer.all();
    EXPECT_TRUE(companionBeforeChooser);
    EXPECT_NE(main.window->model(), old);
    EXPECT_EQ(main.title(), "Vandra | Tovak Foundry - walk.psp");
    EXPECT_STREQ(main.window->files().pspPath().chars(), newPsp.c_str());
    EXPECT_FALSE(main.window->files().currentDescriptor() == main.window->files().savedDescriptor());
    EXPECT_STREQ(main.window->files().fileChooserDefaults().record(kProbDefMember).path.chars(),
                 members.probDef.path.chars());

    // Save All Changes writes the new ".psp", which names the chosen members.
    main.window->files().saveAllChanges();
    KhProbSpec written;
    written.readFile(newPsp.c_str(), &KtDefaultMessageList);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_TRUE(written.probDef.path == members.probDef.path);
    EXPECT_TRUE(main.window->files().currentDescriptor() == main.window->files().savedDescriptor());
}

TEST_F(EditNewTest, AnExistingCompanionDirectoryWarnsUnlessItIsTheCurrentOnes) {
    MainWindowShell main;
    loadSample(main);
    const std::string other = workspace.path("other.psp");
    mkdir(workspace.path("other").c_str(), 0755);
    mkdir(workspace.path("sample").c_str(), 0755);
    struct Case {
        std::string path;
        bool warns;
    };
    for (const Case& c : {Case{other, true}, Case{psp, false}}) {
        SCOPED_TRACE(c.path);
        BoxAnswerer answerer(main.shell);
        kwtest::ModalDeadline deadline(10000);
        EXPECT_TRUE(main.window->files().createCompanionDirectory(main.window->topForm(), KtStr(c.path.c_str())));
        EXPECT_EQ(answerer.sawText("already exists."), c.warns) << answerer.all();
    }
}

// A plain file where the companion directory belongs is refused, with the message naming the
// directory, and kept as it is: the direct call answers false, and File > New runs its
// dialog again instead of going on with that name.
TEST_F(EditNewTest, AFileWhereTheCompanionDirectoryBelongsIsRefusedAndKept) {
    MainWindowShell main;
    loadSample(main);
    const std::string other = workspace.path("other.psp");
    const std::string blocker = workspace.path("other");
    apptest::writeText(blocker, "not a directory\n");
    const std::string refusal = "Unable to create directory \"" + blocker + "/\".";
    {
        BoxAnswerer answerer(main.shell);
        kwtest::ModalDeadline deadline(10000);
        EXPECT_FALSE(main.window->files().createCompanionDirectory(main.window->topForm(), KtStr(other.c_str())));
        EXPECT_TRUE(answerer.sawText(refusal)) << answerer.all();
    }
    EXPECT_FALSE(filestest::isDirectory(blocker));
    EXPECT_EQ(apptest::readText(blocker), "not a directory\n");

    ProbSpecModel* before = main.window->model();
    int pspRuns = 0;
    MotifMainWindow* window = main.window.get();
    BoxAnswerer answerer(main.shell, [&](Widget d, const std::string& name, const std::string&) -> const char* {
        if (name == "saveAsDialog") {
            if (++pspRuns > 1)
                return "Cancel";
            window->files().saveAsDialog().setSelectionText(other.c_str());
            return "OK";
        }
        return BoxAnswerer::declining(d);
    });
    kwtest::ModalDeadline deadline(30000);
    main.window->files().newProbSpec();
    EXPECT_EQ(pspRuns, 2);
    EXPECT_TRUE(answerer.sawText(refusal)) << answerer.all();
    EXPECT_FALSE(answerer.sawDialog("newProbSpecDialog")) << answerer.all();
    EXPECT_EQ(main.window->model(), before);
    EXPECT_STREQ(main.window->files().pspPath().chars(), psp.c_str());
    EXPECT_EQ(apptest::readText(blocker), "not a directory\n");
}

// A ".psp" whose limits file is missing: Open goes on into the Edit chooser on that
// descriptor; Cancel there keeps what was loaded, with its own ".psp" path.
TEST_F(EditNewTest, AFailedOpenGoesOnIntoTheEditChooser) {
    MainWindowShell main;
    loadSample(main);
    ProbSpecModel* model = main.window->model();
    const std::string dir = workspace.path("broken");
    mkdir(dir.c_str(), 0755);
    const std::string broken = apptest::copySample(dir, "broken.psp");
    unlink((dir + "/sample.lmt").c_str());

    for (const bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "repaired" : "cancelled");
        KhProbSpec shown;
        MotifMainWindow* window = main.window.get();
        BoxAnswerer answerer(main.shell, [&](Widget d, const std::string& name, const std::string&) -> const char* {
            if (name == "probSpecDialog") {
                window->files().openDialog().setSelectionText(broken.c_str());
                return "OK";
            }
            if (name == "editProbSpecDialog") {
                shown = window->files().editChooser().spec();
                if (!repair)
                    return "Cancel";
                KhProbSpec fixed = shown;
                fixed.limits = KtFileTimestamp();
                window->files().editChooser().setSpec(fixed);
                return "OK";
            }
            return BoxAnswerer::declining(d);
        });
        kwtest::ModalDeadline deadline(30000);
        main.window->files().openProbSpec();
        ASSERT_TRUE(answerer.sawDialog("editProbSpecDialog")) << answerer.all();
        EXPECT_STREQ(shown.limits.path.chars(), (dir + "/sample.lmt").c_str());
        if (!repair) {
            EXPECT_EQ(main.window->model(), model);
            EXPECT_STREQ(main.window->files().pspPath().chars(), psp.c_str());
            EXPECT_EQ(main.title(), "Vandra | Tovak Foundry - sample.psp");
        } else {
            EXPECT_NE(main.window->model(), model);
            EXPECT_STREQ(main.window->files().pspPath().chars(), broken.c_str());
            EXPECT_EQ(main.title(), "Vandra | Tovak Foundry - broken.psp");
            EXPECT_TRUE(main.window->files().currentDescriptor().limits.path.isNull());
        }
    }
}

} // namespace
