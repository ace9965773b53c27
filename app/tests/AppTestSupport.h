// Test support of the program's main window: a fresh application shell a test builds the
// window on, a scratch workspace (HOME, TOVAK_DIR and TOVAK_DATA_DIR in a scratch directory),
// copies of the sample problem, and a time-out that answers every message box and tree
// dialog that comes up, so that a load runs through its modal steps.
#pragma once

#include "widgets/testsupport/KwTestApp.h"

#include <Xm/DialogS.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CompositeP.h>
#include <X11/CoreP.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/MainWindowSeams.h"
#include "app/MotifMainWindow.h"
#include "gl/motif/tests/KgwEventLoop.h"
#include "toolkit/testsupport/EnvTestSupport.h"
#include "toolkit/testsupport/OtherUserSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwXUtil.h"

#include <sys/stat.h>
#include <vector>

namespace apptest {

// The scratch workspace of a test: the three variables point into a scratch directory whose
// data directory exists, so that the workspace check asks nothing.
struct Workspace {
    testsupport::ScratchDir dir;
    std::unique_ptr<testsupport::EnvGuard> home, base, data, kynData, quData;
    Workspace() {
        const std::string root = dir.path();
        for (const char* sub : {"/home", "/tovak", "/data", "/data/probspec", "/data/dof", "/data/motion"})
            mkdir((root + sub).c_str(), 0700);
        home = std::make_unique<testsupport::EnvGuard>("HOME", (root + "/home").c_str());
        base = std::make_unique<testsupport::EnvGuard>("TOVAK_DIR", (root + "/tovak").c_str());
        data = std::make_unique<testsupport::EnvGuard>("TOVAK_DATA_DIR", (root + "/data").c_str());
        // A change of workspace sets these too; they go with the test, so that a later test
        // (and a child it starts) does not find this test's workspace named.
        kynData = std::make_unique<testsupport::EnvGuard>("KYN_DATA_DIR", nullptr);
        quData = std::make_unique<testsupport::EnvGuard>("QU_DATA_DIR", nullptr);
    }
    std::string path(const std::string& sub) const { return dir.path() + "/" + sub; }
};

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The tests' sample is the repository's example with every kind of record
// (examples/features/features.*), copied as sample.*. The folder it is copied from: the
// repository's, or in a child run as another user (which may not reach the checkout) the copy
// named by VANDRA_SAMPLE_SOURCE_DIR.
inline std::string sampleSourceDir() {
    if (const char* staged = std::getenv("VANDRA_SAMPLE_SOURCE_DIR"))
        return std::string(staged) + "/";
    return std::string(VANDRA_SOURCE_DIR) + "/examples/features/";
}
inline const char* sampleSourceName() { return "features"; }

// Copies the sample problem into the directory as sample.*; the ".psp" text may be changed on
// the way (each line that begins with a key in `drop` is left out). Gives the ".psp" path.
inline std::string copySample(const std::string& dir, const std::string& name = "sample.psp",
                              const std::vector<std::string>& drop = {}) {
    const std::string from = sampleSourceDir() + sampleSourceName();
    for (const char* extension : {".bdf", ".lmt", ".mdl", ".pdf", ".sch", ".sdf"})
        writeText(dir + "/sample" + extension, readText(from + extension));
    std::istringstream psp(readText(from + ".psp"));
    std::string out, line;
    const std::string relative = std::string("examples/features/") + sampleSourceName() + ".";
    while (std::getline(psp, line)) {
        // The example names its members from the repository root; the copy names its own.
        const size_t at = line.find(relative);
        if (at != std::string::npos)
            line.replace(at, relative.size(), dir + "/sample.");
        bool keep = true;
        for (const std::string& key : drop)
            keep = keep && line.compare(0, key.size(), key) != 0;
        if (keep)
            out += line + "\n";
    }
    writeText(dir + "/" + name, out);
    return dir + "/" + name;
}

// Runs the tests of this program that the filter selects as the other user, in the fixture:
// the program and a copy of the sample are placed there first, since the child may reach
// neither the build tree nor the checkout. The child starts its own X server and workspace.
inline testsupport::ProgramRun runTestsAsOtherUser(testsupport::OtherUserFixture& fixture,
                                                   const std::string& filter) {
    const std::string program = fixture.addThisProgram();
    const std::string sample = fixture.makeDirectory("sample", 0755);
    if (program.empty() || sample.empty()) {
        ADD_FAILURE() << "the test program or the sample could not be placed in " << fixture.path();
        return {};
    }
    for (const std::string& name : testsupport::directoryEntries(sampleSourceDir())) {
        writeText(sample + "/" + name, readText(sampleSourceDir() + name));
        chmod((sample + "/" + name).c_str(), 0644);
    }
    if (!fixture.otherUserCan(program, X_OK) ||
        !fixture.otherUserCan(sample + "/" + sampleSourceName() + ".psp", R_OK)) {
        ADD_FAILURE() << "the fixture " << fixture.path() << " is out of the other user's reach";
        return {};
    }
    testsupport::EnvGuard source("VANDRA_SAMPLE_SOURCE_DIR", sample.c_str());
    testsupport::EnvGuard noDisplay("DISPLAY", nullptr);
    // This test's workspace is out of the child's reach: the child makes its own.
    testsupport::EnvGuard noBase("TOVAK_DIR", nullptr);
    testsupport::EnvGuard noData("TOVAK_DATA_DIR", nullptr);
    return fixture.run(program, {"--gtest_filter=" + filter});
}

// The text of a label's or button's "labelString".
inline std::string labelOf(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    const KtStr text = KwXmStringText(s);
    if (s)
        XmStringFree(s);
    return text.charsOrEmpty();
}

// A push button a user could press (managed and sensitive) below the widget, or the widget
// itself, with the label; null when none.
inline Widget buttonBelow(Widget w, const char* label) {
    if ((XmIsPushButton(w) || XmIsPushButtonGadget(w)) && labelOf(w) == label &&
        XtIsSensitive(w) && XtIsManaged(w))
        return w;
    if (XtIsComposite(w)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; ++i)
            if (Widget found = buttonBelow(c->composite.children[i], label))
                return found;
    }
    return nullptr;
}

// Presses the default button of every dialog that shows up (OK, or Cancel when `cancel`
// says so for the dialog's name), from an Xt time-out every 50 ms while it lives.
class DialogAnswerer {
public:
    explicit DialogAnswerer(Widget root,
                            std::function<bool(const std::string& dialogName)> cancel = nullptr)
        : _root(root), _cancel(std::move(cancel)) {
        _arm();
    }
    ~DialogAnswerer() {
        if (_id)
            XtRemoveTimeOut(_id);
    }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;
    // The names of the dialogs answered, in order.
    const std::vector<std::string>& answered() const { return _answered; }

private:
    void _arm() { _id = XtAppAddTimeOut(kwtest::context(), 50, _tick, this); }
    static void _tick(XtPointer data, XtIntervalId*) {
        auto* self = static_cast<DialogAnswerer*>(data);
        self->_id = 0;
        self->_answerShown(self->_root);
        self->_arm();
    }
    void _answerShown(Widget root) {
        if (!root || !XtIsWidget(root) || root->core.being_destroyed)
            return;
        for (Cardinal i = 0; i < root->core.num_popups; ++i) {
            Widget shell = root->core.popup_list[i];
            // Dialogs only: a menu pane is no dialog, and its entries ("Close" in the 3D
            // view's File menu) are not answers.
            if (XmIsDialogShell(shell) && XtIsComposite(shell)) {
                CompositeWidget c = reinterpret_cast<CompositeWidget>(shell);
                for (Cardinal k = 0; k < c->composite.num_children; ++k) {
                    Widget dialog = c->composite.children[k];
                    if (!XtIsManaged(dialog) || !XtIsRealized(dialog))
                        continue;
                    const std::string name = XtName(dialog);
                    const bool cancel = _cancel && _cancel(name);
                    Widget b = buttonBelow(dialog, cancel ? "Cancel" : "OK");
                    for (const char* other : {"Yes", "Close"})
                        if (!b && !cancel)
                            b = buttonBelow(dialog, other);
                    if (!b)
                        continue;
                    _answered.push_back(name);
                    XmAnyCallbackStruct cbs = {XmCR_ACTIVATE, nullptr};
                    XtCallCallbacks(b, XmNactivateCallback, &cbs);
                    return;
                }
            }
            _answerShown(shell);
        }
        if (XtIsComposite(root)) {
            CompositeWidget c = reinterpret_cast<CompositeWidget>(root);
            for (Cardinal i = 0; i < c->composite.num_children; ++i)
                _answerShown(c->composite.children[i]);
        }
    }

    Widget _root;
    std::function<bool(const std::string&)> _cancel;
    std::vector<std::string> _answered;
    XtIntervalId _id = 0;
};


// A test on the shared test application with a scratch workspace and an empty default list.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!kwtest::testApp(&why))
            GTEST_SKIP() << "no X server could be started: " << why;
        KtDefaultMessageList.clear();
    }
    void TearDown() override { KtDefaultMessageList.clear(); }
    Workspace workspace;
};

// A top-level shell of its own for one main window, destroyed with the object.
struct MainWindowShell {
    Widget shell = nullptr;
    std::unique_ptr<MotifMainWindow> window;
    MainWindowShell() {
        shell = XtVaAppCreateShell("vandra", "Vandra", applicationShellWidgetClass,
                                   kwtest::display(), nullptr);
        window = std::make_unique<MotifMainWindow>(kwtest::context(), shell);
        window->buildWidgets(shell, "mainWindow");
        window->installCloseHandler(shell);
        window->show();
        XtRealizeWidget(shell);
        kgwtest::pump(50);
    }
    ~MainWindowShell() {
        window.reset();
        XtDestroyWidget(shell);
        kgwtest::pump(20);
    }
    Widget menuEntry(const char* path) const {
        return XtNameToWidget(window->menuBar(), (std::string("*") + path).c_str());
    }
    std::string title() const {
        char* t = nullptr;
        XtVaGetValues(shell, XmNtitle, &t, nullptr);
        return t ? t : "";
    }
};

// Whether the widget is managed, realized and has its window.
inline bool isUp(Widget w) {
    return XtIsManaged(w) && XtIsRealized(w) && XtWindow(w);
}

// The shown widget of that name below the root, popup shells included; null when none.
inline Widget shownBelow(Widget root, const char* name) {
    if (!root || !XtIsWidget(root) || root->core.being_destroyed)
        return nullptr;
    if (strcmp(XtName(root), name) == 0 && isUp(root))
        return root;
    for (Cardinal i = 0; i < root->core.num_popups; ++i)
        if (Widget w = shownBelow(root->core.popup_list[i], name))
            return w;
    if (XtIsComposite(root)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(root);
        for (Cardinal i = 0; i < c->composite.num_children; ++i)
            if (Widget w = shownBelow(c->composite.children[i], name))
                return w;
    }
    return nullptr;
}

// While it lives: once a message box of that name shows below the root, keeps its text and
// presses the button (XmDIALOG_OK_BUTTON is "Yes" in a question).
class BoxAnswer {
public:
    BoxAnswer(Widget root, const char* name, unsigned char button)
        : _state(std::make_shared<State>()) {
        _state->root = root;
        _state->name = name;
        _state->button = button;
        poll(_state);
    }
    ~BoxAnswer() { _state->active = false; }
    const std::string& text() const { return _state->text; }

private:
    struct State {
        bool active = true;
        Widget root = nullptr;
        std::string name;
        unsigned char button = 0;
        std::string text;
    };
    static void poll(std::shared_ptr<State> state) {
        kwtest::after(20, [state] {
            if (!state->active)
                return;
            if (Widget box = shownBelow(state->root, state->name.c_str())) {
                state->text = kwtest::messageBoxText(box);
                XtCallCallbacks(XmMessageBoxGetChild(box, state->button), XmNactivateCallback,
                                nullptr);
            }
            poll(state);
        });
    }
    std::shared_ptr<State> _state;
};

// Copies the sample into the workspace and loads it into the window as File > Open does,
// answering every dialog of the load; gives the ".psp" path, or "" (with a test failure) when
// the load fails.
inline std::string loadSample(MainWindowShell& main, const Workspace& workspace) {
    const std::string psp = copySample(workspace.dir.path());
    DialogAnswerer answerer(main.shell);
    kwtest::ModalDeadline deadline(20000);
    const int loaded = main.window->files().loadProbSpec(KtStr(psp.c_str()));
    EXPECT_EQ(loaded, 1) << "the sample loads";
    return loaded == 1 ? psp : std::string();
}

// A test with the sample loaded into a main window of its own, as File > Open does; the
// messages of the load are cleared.
class SampleInVandra : public GuiTest {
public:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        main = std::make_unique<MainWindowShell>();
        psp = loadSample(*main, workspace);
        ASSERT_FALSE(psp.empty());
        KtDefaultMessageList.clear();
    }
    void TearDown() override {
        main.reset();
        GuiTest::TearDown();
    }
    MotifTextInfoWidget& editor() {
        return dynamic_cast<TabbedMainWindowEditor&>(main->window->editor()).widget();
    }
    ProbSpecModel& model() { return *main->window->model(); }

    std::unique_ptr<MainWindowShell> main;
    std::string psp;
};

} // namespace apptest
