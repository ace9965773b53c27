// Support for the grid widget tests: one Xt application on the program's private X server, a
// shell per test, waiting for idle under a deadline with an alarm backstop, XTest pointer and
// key input (the pointer moved into the window first), pixel reads, captured Xt warnings and
// a window screenshot when a test fails.
#pragma once

// GoogleTest comes before the X headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/testsupport/FailedWindowPicture.h"
#include "toolkit/testsupport/GenerousWait.h"
#include "toolkit/testsupport/XvfbServer.h"
#include "widgets/grid/KxGridP.h"

namespace gridtest {

inline std::vector<std::string>& warnings() {
    static std::vector<std::string> list;
    return list;
}

inline void captureWarning(String message) {
    warnings().push_back(message ? message : "");
}

struct App {
    XtAppContext app = nullptr;
    Display* dpy = nullptr;
};

// The program's one application context and display, opened on first use.
inline App& app() {
    static App a;
    if (!a.app) {
        XtToolkitInitialize();
        a.app = XtCreateApplicationContext();
        int argc = 1;
        static char name[] = "gridtest";
        static char* argv[] = {name, nullptr};
        a.dpy = XtOpenDisplay(a.app, nullptr, "gridtest", "GridTest", nullptr, 0, &argc, argv);
        XtAppSetWarningHandler(a.app, captureWarning);
        if (a.dpy)
            XtSetMultiClickTime(a.dpy, 150);
    }
    return a;
}

inline void alarmBackstop(int) {
    const char text[] = "grid test: the alarm backstop ended a hung test\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    _exit(3);
}

// Runs the event loop until `done` answers true (after the X server has caught up), at most
// `ms` milliseconds (by default the harness's generous wait); true when it did.
inline bool runUntil(const std::function<bool()>& done, int ms = int(testsupport::kGenerousWaitMilliseconds)) {
    App& a = app();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        XSync(a.dpy, False);
        if (!XtAppPending(a.app) && done())
            return true;
        // A short time-out keeps XtAppProcessEvent from blocking beyond the deadline.
        XtIntervalId tick = XtAppAddTimeOut(
            a.app, 5, [](XtPointer, XtIntervalId*) {}, nullptr);
        XtAppProcessEvent(a.app, XtIMAll);
        XtRemoveTimeOut(tick);
    }
    return false;
}

// Waits until no event is pending and the grid has no redraw waiting.
inline bool waitIdle(Widget grid, int ms = int(testsupport::kGenerousWaitMilliseconds)) {
    return runUntil([grid] { return kxGridPart(grid).idle == 0; }, ms);
}

inline void pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    runUntil([end] { return std::chrono::steady_clock::now() >= end; }, ms + 100);
}

inline void movePointer(Widget w, int x, int y) {
    Display* dpy = XtDisplay(w);
    int rx, ry;
    Window child;
    XTranslateCoordinates(dpy, XtWindow(w), DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, -1, rx, ry, 0);
    XSync(dpy, False);
    pump(20);
}

inline void press(Widget w, unsigned button, bool down) {
    XTestFakeButtonEvent(XtDisplay(w), button, down ? True : False, 0);
    XSync(XtDisplay(w), False);
}

inline void click(Widget w, int x, int y, unsigned button = 1) {
    movePointer(w, x, y);
    press(w, button, true);
    press(w, button, false);
    pump(30);
}

// Presses and releases a key, with the given modifier keys held around it.
inline void key(Widget w, KeySym sym, std::vector<KeySym> modifiers = {}) {
    Display* dpy = XtDisplay(w);
    for (KeySym m : modifiers)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, m), True, 0);
    KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, *it), False, 0);
    XSync(dpy, False);
    pump(30);
}

inline Pixel namedColor(const char* name) {
    App& a = app();
    XColor exact, screen;
    Colormap cmap = DefaultColormap(a.dpy, DefaultScreen(a.dpy));
    if (!XAllocNamedColor(a.dpy, cmap, name, &screen, &exact))
        return BlackPixel(a.dpy, DefaultScreen(a.dpy));
    return screen.pixel;
}

// The pixels of a window area, read back from the server.
class Snapshot {
public:
    Snapshot(Widget w, int x, int y, unsigned width, unsigned height) : x_(x), y_(y) {
        XSync(XtDisplay(w), False);
        image_ = XGetImage(XtDisplay(w), XtWindow(w), x, y, width, height, AllPlanes, ZPixmap);
    }
    explicit Snapshot(Widget w) : Snapshot(w, 0, 0, w->core.width, w->core.height) {}
    ~Snapshot() {
        if (image_)
            XDestroyImage(image_);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    bool ok() const { return image_ != nullptr; }
    Pixel at(int x, int y) const { return XGetPixel(image_, x - x_, y - y_); }
    // How many pixels of the rectangle have the colour.
    int count(int x, int y, int w, int h, Pixel p) const {
        int n = 0;
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++)
                n += at(i, j) == p;
        return n;
    }

private:
    int x_, y_;
    XImage* image_ = nullptr;
};

// Resource access and a recorder of every grid callback: "select:925@3" is the select
// callback with reason 925 for row 3.
// Reads a resource of `size` bytes into a zeroed long.
inline unsigned long getValue(Widget w, const char* name, int size, std::vector<Arg> address = {}) {
    unsigned long value = 0;
    unsigned char buf[sizeof(unsigned long)] = {};
    address.push_back({const_cast<char*>(name), reinterpret_cast<XtArgVal>(buf)});
    XtGetValues(w, address.data(), Cardinal(address.size()));
    switch (size) {
    case 1:
        value = *reinterpret_cast<unsigned char*>(buf);
        break;
    case 2:
        value = *reinterpret_cast<unsigned short*>(buf);
        break;
    case 4:
        value = unsigned(*reinterpret_cast<int*>(buf));
        break;
    default:
        value = *reinterpret_cast<unsigned long*>(buf);
        break;
    }
    return value;
}

inline void setValues(Widget w, std::vector<Arg> args) {
    XtSetValues(w, args.data(), Cardinal(args.size()));
}

inline Arg arg(const char* name, XtArgVal value) {
    return {const_cast<char*>(name), value};
}

struct Recorded {
    int reason;
    unsigned char rowType;
    int row;
    int column;
    bool hasEvent;
    int eventType;
    std::string list;
};

inline std::vector<Recorded>& recorded() {
    static std::vector<Recorded> list;
    return list;
}

inline void record(Widget, XtPointer client, XtPointer data) {
    auto* cbs = static_cast<KxGridCallbackStruct*>(data);
    recorded().push_back({cbs->reason, cbs->rowType, cbs->row, cbs->column, cbs->event != nullptr,
                          cbs->event ? cbs->event->type : 0, static_cast<const char*>(client)});
}

inline const char* const allCallbacks[] = {
    KxNselectCallback,        KxNdeselectCallback, KxNrowSelectionChangedCallback,
    KxNrowReselectedCallback, KxNactivateCallback, KxNvalueChangedCallback,
    KxNexpandCallback,        KxNcollapseCallback, KxNpopupCallback};

inline void recordAll(Widget w) {
    recorded().clear();
    for (const char* name : allCallbacks)
        XtAddCallback(w, name, record, const_cast<char*>(name));
}

inline std::string trace() {
    std::string out;
    for (const Recorded& r : recorded())
        out += (out.empty() ? "" : " ") + r.list.substr(0, r.list.size() - 8) + ":" +
               std::to_string(r.reason) + "@" + std::to_string(r.row);
    return out;
}

// A test fixture with a private server, a shell and a widget in it; a failing test leaves a
// PNG of the shell's window in the build tree.
class GridFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_X_SERVER();
        signal(SIGALRM, alarmBackstop);
        alarm(60);
        App& a = app();
        ASSERT_NE(a.dpy, nullptr) << "cannot open the test display";
        Arg args[2];
        XtSetArg(args[0], XtNwidth, 400);
        XtSetArg(args[1], XtNheight, 300);
        shell =
            XtAppCreateShell("gridtest", "GridTest", applicationShellWidgetClass, a.dpy, args, 0);
        warnings().clear();
    }

    void TearDown() override {
        if (shell && HasFailure() && XtIsRealized(shell))
            screenshot();
        if (shell)
            XtDestroyWidget(shell);
        shell = nullptr;
        if (app().dpy)
            pump(10);
        alarm(0);
    }

    // Creates the widget (a grid, or a tree) with the arguments under the shell.
    Widget make(bool tree, std::vector<Arg> args = {}) {
        Widget w =
            (tree ? KxCreateTree : KxCreateGrid)(shell, "grid", args.data(), Cardinal(args.size()));
        XtManageChild(w);
        return w;
    }

    void realize(Widget grid) {
        XtRealizeWidget(shell);
        runUntil([grid] { return XtIsRealized(grid) && kxGridPart(grid).idle == 0; });
        pump(50);
        waitIdle(grid);
    }

    void screenshot() { testsupport::saveFailedTestWindow(XtWindow(shell), "grid-test-failures"); }

    Widget shell = nullptr;
};

} // namespace gridtest
