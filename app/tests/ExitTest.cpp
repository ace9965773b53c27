// Leaving the program: File > Exit and the window manager's close request ask about changed
// members, then the changed ".psp", then "Exit - Are you sure?"; No keeps the program up, a
// second close request while the first is asking is ignored, and Yes ends `vandra` with
// status 0.
#include "app/tests/SaveTestSupport.h"
#include "app/tests/ProgramWindows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>

#include "editor/ProbSpecModel.h"
#include "editor/SysVar.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/XvfbServer.h"
#include "widgets/KwMessageBox.h"
#include "widgets/testsupport/KwInspector.h"

namespace {

using apptest::MainWindowShell;
using apptest::ScriptedDialogs;
using apptest::ScriptStep;

const char* const kExitQuestion = "questionMessageBox: Exit - Are you sure?";
const char* const kPspQuestion =
    "questionMessageBox: The problem specification has changed.  Do you want to save it?";

// A window on the loaded sample whose exit action counts and notes whether the 3D view still
// held the model.
class ExitTest : public apptest::GuiTest {
protected:
    void SetUp() override {
        apptest::GuiTest::SetUp();
        if (IsSkipped())
            return;
        main = std::make_unique<MainWindowShell>();
        ASSERT_FALSE(apptest::loadSample(*main, workspace).empty());
        KtDefaultMessageList.clear();
        main->window->setExitAction(
            [](MotifMainWindow* w, void* self) {
                auto* test = static_cast<ExitTest*>(self);
                ++test->exits;
                test->viewHeldModel = w->threeDView().model() != nullptr;
            },
            this);
    }
    void TearDown() override {
        main.reset();
        apptest::GuiTest::TearDown();
    }
    std::vector<std::string> run(std::function<void()> command, std::vector<ScriptStep> steps,
                                 unsigned long settle = 0) {
        ScriptedDialogs script(main->shell, std::move(steps));
        kwtest::ModalDeadline deadline(30000);
        command();
        // Requests that arrive as events are handled by the loop.
        kgwtest::runUntil([&] { return script.finished(); });
        // Then, for `settle` ms, that no other dialog comes.
        if (settle)
            kgwtest::pump(int(settle));
        EXPECT_TRUE(script.finished()) << ::testing::PrintToString(script.shown());
        EXPECT_TRUE(script.unexpected().empty()) << ::testing::PrintToString(script.unexpected());
        return script.shown();
    }

    std::unique_ptr<MainWindowShell> main;
    int exits = 0;
    bool viewHeldModel = true;
};

TEST_F(ExitTest, AsksAboutTheChangedMemberBeforeTheExitQuestion) {
    SysVar& v = main->window->model()->sysVars[1];
    v.mode = KhSysVarLimit::kBoth;
    v.upper += 1.0f;
    auto shown = run([&] { main->window->files().exitCommand(); },
                     {{"questionMessageBox", "No"}, {"questionMessageBox", "No"}});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0], kExitQuestion);
    EXPECT_EQ(shown[1], kExitQuestion);
    EXPECT_EQ(exits, 0);
    EXPECT_NE(main->window->threeDView().model(), nullptr) << "a cancelled exit keeps the view";

    shown = run([&] { main->window->files().exitCommand(); },
                {{"questionMessageBox", "No"}, {"questionMessageBox", "Yes"}});
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(viewHeldModel) << "the view lets go of the model before the exit action";
}

// A changed ".psp": Yes with a cancelled Save As cancels the exit; then No to the ".psp"
// question goes on to the exit question.
TEST_F(ExitTest, AsksAboutTheChangedPspAndStopsWhenItsSaveAsIsCancelled) {
    {
        ScriptedDialogs none(main->shell, {});
        main->window->files().writeProbDefTo(KtStr(workspace.path("chosen.pdf").c_str()));
    }
    ASSERT_TRUE(main->window->files().currentDescriptor() != main->window->files().savedDescriptor());
    auto shown = run([&] { main->window->files().exitCommand(); },
                     {{"questionMessageBox", "Yes"}, {"saveAsDialog", "Cancel"}});
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], kPspQuestion);
    EXPECT_EQ(exits, 0);
    shown = run([&] { main->window->files().exitCommand(); },
                {{"questionMessageBox", "No"}, {"questionMessageBox", "No"}});
    EXPECT_EQ(shown, (std::vector<std::string>{kPspQuestion, kExitQuestion}));
    EXPECT_EQ(exits, 0);
}

// A changed member whose save fails on the way out keeps the program up with the failure
// shown: the edit is not lost, and no file is left half-written.
TEST_F(ExitTest, AFailedSaveOfAChangedMemberCancelsTheExit) {
    SysVar& v = main->window->model()->sysVars[1];
    v.mode = KhSysVarLimit::kBoth;
    v.upper += 1.0f;
    const std::string blocker = workspace.path("blocker");
    apptest::writeText(blocker, "a file, not a folder\n");
    const std::string target = blocker + "/chosen.lmt";
    const auto shown = run([&] { main->window->files().exitCommand(); },
                           {{"questionMessageBox", "Yes"},
                            {"probSpecDataDialog", "OK", apptest::typePath(target)},
                            {"exceptionDialog", "Close"}},
                           500);
    ASSERT_EQ(shown.size(), 3u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[2].find("Error while saving Limits file."), std::string::npos) << shown[2];
    EXPECT_EQ(exits, 0);
    EXPECT_NE(main->window->threeDView().model(), nullptr);
    EXPECT_EQ(apptest::readText(blocker), "a file, not a folder\n");
    EXPECT_TRUE(main->window->files().currentDescriptor() == main->window->files().savedDescriptor())
        << "the member keeps its path";
}

// Two close requests sent at once show one question; after a No, and after a cancelled
// Save As inside the steps, the next request asks again.
TEST_F(ExitTest, TwoCloseRequestsShowOneQuestion) {
    auto shown = run(
        [&] {
            kwtest::closeWindow(main->shell);
            kwtest::closeWindow(main->shell);
        },
        {{"questionMessageBox", "No"}}, 1000);
    EXPECT_EQ(shown, std::vector<std::string>{kExitQuestion});

    {
        ScriptedDialogs none(main->shell, {});
        main->window->files().writeProbDefTo(KtStr(workspace.path("chosen.pdf").c_str()));
    }
    shown = run([&] { kwtest::closeWindow(main->shell); },
                {{"questionMessageBox", "Yes"}, {"saveAsDialog", "Cancel"}}, 300);
    EXPECT_EQ(shown.front(), kPspQuestion);
    shown = run([&] { kwtest::closeWindow(main->shell); },
                {{"questionMessageBox", "No"}, {"questionMessageBox", "Yes"}}, 300);
    EXPECT_EQ(shown, (std::vector<std::string>{kPspQuestion, kExitQuestion}));
    EXPECT_EQ(exits, 1);
}

// A close request that comes while one of the program's modal dialogs waits for its answer
// (a message, a question, the Open file dialog) is ignored: the dialog keeps its answer to
// give, nothing else is asked or reported, and a request after it asks as before.
TEST_F(ExitTest, CloseRequestsWhileAModalDialogWaitsAreIgnored) {
    struct Case {
        const char* what;
        std::function<void()> command;
        const char* dialog;
        const char* button;
        const char* shownPrefix;
    };
    const Case cases[] = {
        {"an error message",
         [&] {
             KtDefaultMessageList.addError("/tmp/chosen.psp is a directory.");
             KwReportGlobalMessages(main->shell);
         },
         "exceptionDialog", "Close", "exceptionDialog: /tmp/chosen.psp is a directory."},
        {"a question", [&] { KwAskYesNo(main->shell, "Go on?"); }, "questionMessageBox", "No",
         "questionMessageBox: Go on?"},
        {"the Open file dialog", [&] { main->window->files().openProbSpec(); }, "probSpecDialog",
         "Cancel", "probSpecDialog"},
    };
    // The request is made from the dialog's own wait: its answer button is held back until
    // the request returned.
    struct Request {
        MotifMainWindow* window;
        Widget button;
        static void send(XtPointer data, XtIntervalId*) {
            auto* self = static_cast<Request*>(data);
            self->window->files().closeRequest();
            XtSetSensitive(self->button, True);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request{main->window.get(), nullptr};
        auto shown = run(c.command, {{c.dialog, c.button, [&](Widget dialog) {
                                          if (request.button)
                                              return;
                                          request.button = apptest::buttonBelow(dialog, c.button);
                                          ASSERT_NE(request.button, nullptr);
                                          XtSetSensitive(request.button, False);
                                          XtAppAddTimeOut(XtWidgetToApplicationContext(dialog), 0,
                                                          Request::send, &request);
                                      }}},
                         300);
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_EQ(shown[0].rfind(c.shownPrefix, 0), 0u) << shown[0];
        EXPECT_EQ(exits, 0);
        EXPECT_FALSE(KtDefaultMessageList.hasMessages());
        KtDefaultMessageList.clear();
        shown = run([&] { main->window->files().closeRequest(); }, {{"questionMessageBox", "No"}});
        EXPECT_EQ(shown, std::vector<std::string>{kExitQuestion});
        EXPECT_EQ(exits, 0);
    }
}

// ---- The program itself ----

// The sample in `vandra` under its own server: Ctrl+E asks, Escape (No) keeps it running;
// two close requests sent together show one question, and Return (Yes) ends it with 0.
TEST(VandraExitTest, CtrlEAndTheCloseButtonAskBeforeTheProgramEnds) {
    testsupport::XvfbServer server;
    if (!server.started())
        GTEST_SKIP() << "no X server could be started: " << server.failure();
    apptest::Workspace workspace;
    testsupport::EnvGuard display("DISPLAY", server.display().c_str());
    testsupport::EnvGuard mesa("LIBGL_ALWAYS_SOFTWARE", "1");
    const std::string psp = apptest::copySample(workspace.dir.path());
    Display* x = XOpenDisplay(server.display().c_str());
    ASSERT_NE(x, nullptr);
    testsupport::BackgroundProgram program(VANDRA_PROGRAM, {psp});

    const Window main = apptest::waitForLoadedSample(x);
    ASSERT_NE(main, 0u);
    usleep(500000);

    apptest::pointerInto(x, main);
    apptest::key(x, XK_e, true);
    const int wait = int(testsupport::kGenerousWaitMilliseconds);
    Window question = apptest::waitForTitle(x, "Query", wait);
    ASSERT_NE(question, 0u) << "Ctrl+E asked nothing";
    apptest::pointerInto(x, question);
    apptest::key(x, XK_Escape);
    // Until the program has taken the answer; then, for a while, it keeps running.
    const auto asked = std::chrono::steady_clock::now();
    while (apptest::findTitled(x, "Query") &&
           std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(wait))
        usleep(100000);
    ASSERT_EQ(apptest::findTitled(x, "Query"), 0u) << "the question is still up";
    EXPECT_EQ(program.waitForExit(1500), -1) << "No ended the program";

    apptest::sendCloseRequest(x, main);
    apptest::sendCloseRequest(x, main);
    XFlush(x);
    question = apptest::waitForTitle(x, "Query", wait);
    ASSERT_NE(question, 0u);
    // A while for a second question, which must not come.
    usleep(1000000);
    int questions = 0;
    apptest::findTitled(x, "Query", &questions);
    EXPECT_EQ(questions, 1);
    apptest::pointerInto(x, question);
    apptest::key(x, XK_Return);
    EXPECT_EQ(program.waitForExit(wait), 0);
    XCloseDisplay(x);
}

} // namespace
