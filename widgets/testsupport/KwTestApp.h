// UI test harness for the widget layer: the Xt application opened on the test program's
// private X server, actions run from Xt time-outs (so that modal calls can be driven from
// inside their own event loop), a hard deadline for modal runs, the window-manager close
// message (the private server has no window manager), XTest keys and clicks, and waiting
// until the event queue is idle.
#pragma once

// GoogleTest before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>

#include <functional>
#include <memory>
#include <string>

#include "toolkit/testsupport/GenerousWait.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace kwtest {

// How long a GUI test waits for something that is sure to come before it counts as failed.
constexpr unsigned long kGenerousWait = testsupport::kGenerousWaitMilliseconds;

struct TestApp {
    XtAppContext context = nullptr;
    Display* display = nullptr;
    Widget topLevel = nullptr; // realized application shell, 400 x 300
};

// Opens the application (class "Vandra") on the shared private server on first use.
// Null when no server can be started (the reason in `why`).
TestApp* testApp(std::string* why = nullptr);
Widget topLevel();
XtAppContext context();
Display* display();

// Runs the action from an Xt time-out after the given milliseconds.
void after(unsigned long milliseconds, std::function<void()> action);
// Polls every 10 ms until a widget of that name below the top level (popup shells
// included) is managed and its window viewable, then runs the action with it. Nothing
// happens when none shows before the deadline's end.
// `except` is passed over (another dialog of the same name that is already up).
void whenShown(const char* name, std::function<void(Widget)> action,
               unsigned long timeoutMilliseconds = kGenerousWait, Widget except = nullptr);

// whenShown looking every `periodMilliseconds` (for a dialog that a click is about to open:
// frequent polls would hold up the click).
void whenShownPolling(const char* name, unsigned long periodMilliseconds,
                      std::function<void(Widget)> action,
                      unsigned long timeoutMilliseconds = kGenerousWait);

// whenShown for a dialog that may not come at all ("answer the question if one is asked"):
// the watch ends with the object, so that it never answers a later dialog of the same name
// nor reaches the caller's variables after they are gone.
class ShownWatch {
public:
    ShownWatch(const char* name, std::function<void(Widget)> action,
               unsigned long timeoutMilliseconds = kGenerousWait);
    // Looks below `root` (a shell of its own, such as a main window's) instead of the top level.
    ShownWatch(Widget root, const char* name, std::function<void(Widget)> action,
               unsigned long timeoutMilliseconds = kGenerousWait);
    ~ShownWatch();
    ShownWatch(const ShownWatch&) = delete;
    ShownWatch& operator=(const ShownWatch&) = delete;
    // Whether the dialog came and the action ran.
    bool answered() const;

private:
    std::shared_ptr<int> _state; // 0 watching, 1 answered, 2 ended
};

// Runs the event loop until the condition holds or the time is up; whether it holds. The
// wait for an event, a window or a file a step is sure to bring.
bool runUntil(const std::function<bool()>& condition,
              unsigned long timeoutMilliseconds = kGenerousWait);
// The named widget below `root` (search "*name"), or null.
Widget find(Widget root, const char* name);
// A viewable, managed widget of that name anywhere below the top level, or null.
Widget findShown(const char* name, Widget except = nullptr);

// Guards a modal call. Armed before the call: a time-out after `milliseconds` records a
// test failure and unmanages every dialog below the top level and below every other
// application shell of the test program, so that the modal loop ends;
// an alarm a few seconds later aborts the program in case even that did not help. The time
// is never shorter than kGenerousWait: the deadline only ends a run that hangs, and a
// loaded machine must not turn a slow run into a failure.
class ModalDeadline {
public:
    explicit ModalDeadline(unsigned long milliseconds = kGenerousWait);
    ~ModalDeadline();
    ModalDeadline(const ModalDeadline&) = delete;
    ModalDeadline& operator=(const ModalDeadline&) = delete;
    bool expired() const { return _expired; }

private:
    static void _fire(XtPointer clientData, XtIntervalId* id);
    XtIntervalId _id;
    bool _expired;
};

// Unmanages every managed child of every popup shell below the widget.
void unmanageDialogs(Widget root);

// Sends the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW) to the shell.
void closeWindow(Widget shell);
// The shell that holds the widget.
Widget shellOf(Widget widget);

// XTest input. The pointer is moved into the widget's window first, so that the key goes
// to its top-level window (the server gives the focus to the window under the pointer).
void movePointerInto(Widget widget);
void pressKey(Widget widget, KeySym keysym, unsigned int modifiers = 0);
void click(Widget widget, unsigned int button = 1);
void pressButton(Widget widget, unsigned int button = 1);
void releaseButton(unsigned int button = 1);
// Gives the X input focus to the shell's window as a window manager would, with the pointer
// moved off the shell, so that keys go to the shell and Motif's focus widget whatever lies
// under the pointer. typeKey then sends a key (modifiers held around it) without moving it.
void focusShell(Widget shell);
void typeKey(KeySym keysym, unsigned int modifiers = 0);

// Types the characters at the focus (Shift held for those that need it on the keymap).
void typeText(const std::string& text);

// XTest pointer input at a point of a widget (x and y in the widget's own coordinates). The
// modifier keys (ShiftMask, ControlMask, Mod1Mask) are held down around each press or release
// and let go after it; clickAt holds them around both.
void movePointerTo(Widget widget, int x, int y);
void pressButtonAt(Widget widget, int x, int y, unsigned int button = 1,
                   unsigned int modifiers = 0);
void releaseButtonAt(Widget widget, int x, int y, unsigned int button = 1,
                     unsigned int modifiers = 0);
void clickAt(Widget widget, int x, int y, unsigned int button = 1, unsigned int modifiers = 0);
// Presses (down) or lets go of the modifier keys of the mask, for input that spans several
// events with the keys held.
void holdModifiers(Display* display, unsigned int modifiers, bool down);

// The text of a label's or button's "labelString".
std::string labelText(Widget widget);

// A message box's message, the wrapping's line breaks as blanks.
std::string messageBoxText(Widget box);
// Once a message box of that name shows (an error box is "errorMessageBox"), stores its
// message, the wrapping's line breaks as blanks, and presses its OK button.
void answerMessageBox(const char* name, std::string* message);
// answerMessageBox for a box that may not come: the watch ends with the object, so that a
// later waitIdle is not held up by its polling.
ShownWatch watchMessageBox(const char* name, std::string* message);

// Whether a lock key's modifier (Num_Lock, Caps_Lock, Scroll_Lock) is on at the server.
bool lockIsOn(KeySym lockKey);
// Taps the lock key when its state differs from the wanted one; true when the server's
// state is the wanted one afterwards.
bool setLock(KeySym lockKey, bool on);

// Handles events until none has arrived for a short while (time-outs due meanwhile run). A
// watch that still polls (whenShown, ShownWatch) keeps the loop busy until its own time is
// up: end it first.
void waitIdle();
// Runs the event loop for the given time.
void runFor(unsigned long milliseconds);

// Runs the body in a forked child whose standard output and error are captured; for the
// deliberate aborts whose report goes to the standard output. The child must not use the
// parent's X connection (it may open its own).
struct ChildOutcome {
    bool aborted = false; // ended by SIGABRT
    int exitCode = -1;    // when it exited normally
    std::string out;
    std::string err;
};
ChildOutcome runInChild(std::function<void()> body);

} // namespace kwtest

// Skips the test when no X server can be started; otherwise the application is open.
#define VANDRA_REQUIRE_XT_APP()                                                                    \
    do {                                                                                           \
        VANDRA_REQUIRE_X_SERVER();                                                                 \
        std::string kwAppWhy;                                                                      \
        if (!kwtest::testApp(&kwAppWhy))                                                           \
            GTEST_SKIP() << "the X toolkit could not be opened: " << kwAppWhy;                     \
    } while (0)
