/*
 * Runs Motif widgets inside the test process on a shared Xvfb server and drives them with XTest
 * input, as a user would. testApp() opens the single application shell on first use; topLevel(),
 * context() and display() go through it, and the rest builds on them. The input functions turn a
 * place in a widget into root coordinates, fake the events and sync; most then end in waitIdle(),
 * which runs the event loop until it is quiet. A modal dialog keeps its caller inside an inner
 * event loop, so its answer is queued beforehand as a timer that fires within that loop.
 * ModalDeadline bounds such a run, first with a timer, then with SIGALRM.
 */
#include "widgets/testsupport/KwTestApp.h"

#include <X11/IntrinsicP.h>
// The private composite record after the intrinsics it builds on.
#include <X11/CompositeP.h>

#include <X11/Shell.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "widgets/KwXUtil.h"

// Motif keeps small records it never frees (the text widget's line table grows on every
// scroll). They are named one by one so that a leak of the program's own still shows; the
// full allocation stacks this needs come from the slow unwinder, since the toolkit
// libraries are built without frame pointers. Weak: the programs that draw through a GL
// widget link a default of their own (the slow unwinder deadlocks in the GL driver's JIT).
extern "C" __attribute__((weak)) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:XmTextScroll\nleak:_XmTextSetTopCharacter\n";
}

namespace kwtest {

namespace {

// Set once the shell is realized and then kept until the process ends.
TestApp* theApp = nullptr;

// Carries a std::function through Xt's single client data pointer: after() allocates it,
// runAction() frees it.
struct Action {
    std::function<void()> run;
};

// The box is freed only after the action returns, so its captures stay valid even while the action
// runs an event loop of its own.
void runAction(XtPointer clientData, XtIntervalId*) {
    std::unique_ptr<Action> action(static_cast<Action*>(clientData));
    action->run();
}

// Signal handler: it keeps to write() and abort(), which are async-signal-safe, since the signal
// may interrupt stdio or malloc halfway. The - 1 leaves out the terminating null.
void alarmBackstop(int) {
    static const char text[] = "\nmodal run still blocked after its deadline: aborting\n";
    ssize_t ignored = write(2, text, sizeof(text) - 1);
    (void)ignored;
    abort();
}

} // namespace

// Returns null, with the reason in `why`, when there is no server or the shell cannot be opened.
// theApp then stays null, so the next call tries again.
TestApp* testApp(std::string* why) {
    if (theApp)
        return theApp;
    if (!testsupport::sharedXvfbServer(why))
        return nullptr;
    static int argc = 1;
    static char name[] = "vandraTest";
    static char* argv[] = {name, nullptr};
    // Has to come before the application is opened, because Xt calls the language procedure while
    // it sets up the display.
    XtSetLanguageProc(nullptr, nullptr, nullptr);
    std::unique_ptr<TestApp> app(new TestApp);
    app->topLevel = XtVaOpenApplication(&app->context, "Vandra", nullptr, 0, &argc, argv, nullptr,
                                        applicationShellWidgetClass, XmNwidth, 400, XmNheight, 300,
                                        XmNx, 0, XmNy, 0, nullptr);
    if (!app->topLevel) {
        if (why)
            *why = "XtVaOpenApplication failed";
        return nullptr;
    }
    app->display = XtDisplay(app->topLevel);
    XtRealizeWidget(app->topLevel);
    // Published before waitIdle(), which comes back here through context(); with theApp still null
    // that call would open another application, and so on without end.
    theApp = app.release();
    waitIdle();
    return theApp;
}

// This and the two accessors below use testApp()'s result unchecked, so a test must first have had
// a non-null testApp().
Widget topLevel() {
    return testApp()->topLevel;
}
XtAppContext context() {
    return testApp()->context;
}
Display* display() {
    return testApp()->display;
}

// Fires once, from whichever event loop is serving the context at the time, an inner modal loop
// included.
void after(unsigned long milliseconds, std::function<void()> action) {
    XtAppAddTimeOut(context(), milliseconds, runAction, new Action{std::move(action)});
}

// "ok" becomes the pattern "*ok", which matches at any depth below root but not root itself.
// Widgets that are not on the screen are found too; findShown() leaves those out.
Widget find(Widget root, const char* name) {
    std::string pattern = std::string("*") + name;
    return XtNameToWidget(root, pattern.c_str());
}

namespace {

// IsViewable asks that all ancestor windows be mapped as well, so a managed child of a popped-down
// shell does not count. The checks before it keep a missing window id from reaching the server.
bool isViewable(Widget w) {
    if (!XtIsManaged(w) || !XtIsRealized(w) || !XtWindow(w))
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(XtDisplay(w), XtWindow(w), &attributes))
        return false;
    return attributes.map_state == IsViewable;
}

// Depth first: the widget itself, then its popups, then its children. A hidden widget of the same
// name is passed over and the search goes on; `except` rules out just that widget, not what lies
// below it.
Widget findShownBelow(Widget root, const char* name, Widget except) {
    if (!root)
        return nullptr;
    if (XtIsWidget(root) && root != except && strcmp(XtName(root), name) == 0 && isViewable(root))
        return root;
    // A gadget has no core record, so its popup list must not be read.
    if (XtIsWidget(root))
        for (Cardinal i = 0; i < root->core.num_popups; ++i)
            if (Widget w = findShownBelow(root->core.popup_list[i], name, except))
                return w;
    if (XtIsComposite(root)) {
        CompositeWidget composite = reinterpret_cast<CompositeWidget>(root);
        for (Cardinal i = 0; i < composite->composite.num_children; ++i)
            if (Widget w = findShownBelow(composite->composite.children[i], name, except))
                return w;
    }
    return nullptr;
}

} // namespace

Widget findShown(const char* name, Widget except) {
    return findShownBelow(topLevel(), name, except);
}

namespace {

// Where the widget's window lies on the root window, and its size.
struct Placement {
    int x = 0, y = 0;
    unsigned int width = 0, height = 0;
    bool operator==(const Placement& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// The position comes from the server and the size from the toolkit's record, so a change in either
// counts as movement. The widget must have a window.
Placement placementOf(Widget w) {
    Placement p;
    Window child = 0;
    Display* d = XtDisplay(w);
    XTranslateCoordinates(d, XtWindow(w), DefaultRootWindow(d), 0, 0, &p.x, &p.y, &child);
    p.width = w->core.width;
    p.height = w->core.height;
    return p;
}

} // namespace

namespace {

// Polls for the named widget as whenShown says. `state` (when given) ends the watch once it is
// no longer 0 and becomes 1 when the action ran.
void watchShown(Widget root, const char* name, std::function<void(Widget)> action,
                unsigned long timeoutMilliseconds, Widget except, std::shared_ptr<int> watch,
                unsigned long period = 10) {
    // Copied, because the polls run after the caller's string may be gone.
    std::string wanted(name);
    auto start = std::chrono::steady_clock::now();
    // A dialog is answered once it is viewable and has kept its place for a few polls: the
    // toolkit still moves and sizes a dialog shell just after it was mapped.
    struct Poll {
        Widget seen = nullptr;
        Placement placement;
        int steady = 0;
    };
    // Each timer holds its own copy of the closure, so what one poll learns for the next has to
    // live in shared state.
    std::shared_ptr<Poll> state = std::make_shared<Poll>();
    std::shared_ptr<std::function<void()>> poll = std::make_shared<std::function<void()>>();
    *poll = [root, wanted, action, start, timeoutMilliseconds, poll, state, except, watch, period]() {
        // The closure now running is the copy that after() took, so clearing *poll here and below
        // leaves the captures in use alive.
        if (watch && *watch != 0) {
            *poll = nullptr;
            return;
        }
        if (Widget w = findShownBelow(root ? root : topLevel(), wanted.c_str(), except)) {
            Placement p = placementOf(w);
            if (w == state->seen && p == state->placement)
                ++state->steady;
            else
                state->steady = 0;
            state->seen = w;
            state->placement = p;
            // The first sighting sets the count to 0 and three unchanged ones must follow: at a 10
            // ms period the action runs about 30 ms after the first sighting. A move or resize
            // starts the count again. The watch is set to 1 before the action, so answered() is
            // already true inside it.
            if (state->steady >= 3) {
                if (watch)
                    *watch = 1;
                std::function<void(Widget)> run = action;
                *poll = nullptr; // ends the self-reference
                run(w);
                return;
            }
        }
        // Checked after the search, so a dialog that settles on the last poll is still answered.
        // Running out of time reports nothing here; only a ShownWatch can tell that the action did
        // not run.
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
        if (waited > long(timeoutMilliseconds)) {
            *poll = nullptr;
            return;
        }
        // An Xt timer fires once, so each poll queues the next.
        std::function<void()> again = *poll;
        after(period, again);
    };
    after(period, *poll);
}

} // namespace

// Returns at once. Call it before the step that opens the dialog, since that step may not return
// until the dialog is answered.
void whenShown(const char* name, std::function<void(Widget)> action,
               unsigned long timeoutMilliseconds, Widget except) {
    watchShown(nullptr, name, std::move(action), timeoutMilliseconds, except, nullptr);
}

// A period well above the quiet span of waitIdle() lets waitIdle() return while the watch is still
// pending. The answer comes later in turn: at 100 ms the fourth poll, 400 ms after the call, is
// the earliest that can run the action.
void whenShownPolling(const char* name, unsigned long periodMilliseconds,
                      std::function<void(Widget)> action, unsigned long timeoutMilliseconds) {
    watchShown(nullptr, name, std::move(action), timeoutMilliseconds, nullptr, nullptr,
               periodMilliseconds);
}

// _state is 0 while waiting, 1 once answered and 2 when given up. The polls share ownership of it,
// so they can still read it after this object is gone.
ShownWatch::ShownWatch(const char* name, std::function<void(Widget)> action,
                       unsigned long timeoutMilliseconds)
    : _state(std::make_shared<int>(0)) {
    watchShown(nullptr, name, std::move(action), timeoutMilliseconds, nullptr, _state);
}

// Searches below `root`, which reaches a window on an application shell of its own that is not in
// topLevel()'s tree. The polls keep the bare pointer, so root has to outlive the watch.
ShownWatch::ShownWatch(Widget root, const char* name, std::function<void(Widget)> action,
                       unsigned long timeoutMilliseconds)
    : _state(std::make_shared<int>(0)) {
    watchShown(root, name, std::move(action), timeoutMilliseconds, nullptr, _state);
}

// The next poll sees the 2 and stops, so an action that refers to the test's locals does not run
// after they are gone.
ShownWatch::~ShownWatch() {
    if (*_state == 0)
        *_state = 2;
}

bool ShownWatch::answered() const { return *_state == 1; }

// The deadline is looked at between events only; a handler that blocks is not cut short. On
// time-out the condition is tested once more, so what the last event brought about still counts.
bool runUntil(const std::function<bool()>& condition, unsigned long timeoutMilliseconds) {
    XtAppContext ctx = context();
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        XSync(display(), False);
        // XtAppProcessEvent() blocks when nothing is pending, which would overrun the deadline.
        if (XtAppPending(ctx))
            XtAppProcessEvent(ctx, XtIMAll);
        else
            usleep(1000);
    }
    return true;
}

// Times below kGenerousWait are raised to it. The timer needs a running event loop; the alarm, ten
// seconds later, covers code that blocks outside one: 60000 ms arms it at 70 s. A process has a
// single alarm, so deadlines that overlap would share it.
ModalDeadline::ModalDeadline(unsigned long milliseconds) : _id(0), _expired(false) {
    milliseconds = std::max(milliseconds, kGenerousWait);
    _id = XtAppAddTimeOut(context(), milliseconds, _fire, this);
    signal(SIGALRM, alarmBackstop);
    alarm(unsigned(milliseconds / 1000 + 10));
}

// _id is 0 once the timer has fired, and a fired timer must not be removed.
ModalDeadline::~ModalDeadline() {
    alarm(0);
    if (_id)
        XtRemoveTimeOut(_id);
}

// Records the failure, then takes the dialogs down so that a loop waiting for them can end.
void ModalDeadline::_fire(XtPointer clientData, XtIntervalId*) {
    ModalDeadline* self = static_cast<ModalDeadline*>(clientData);
    self->_id = 0;
    self->_expired = true;
    ADD_FAILURE() << "a modal run did not end before its deadline";
    unmanageDialogs(topLevel());
    // A main window under test lives on an application shell of its own, beside the top
    // level: its dialogs are reached through the server's list of top-level windows.
    Display* d = display();
    Window rootWindow = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &rootWindow, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            // Null for windows that belong to no widget of this process.
            Widget w = XtWindowToWidget(d, children[i]);
            // Popup shells are reached from the root of their widget tree.
            if (w && !XtParent(w) && w != topLevel())
                unmanageDialogs(w);
        }
        XFree(children);
    }
}

// Goes into each popup before unmanaging its children, so nested dialogs come down first. The
// shell's child is unmanaged rather than the shell popped down, because a Motif dialog shell
// follows its child.
void unmanageDialogs(Widget root) {
    if (!root || !XtIsWidget(root))
        return;
    for (Cardinal i = 0; i < root->core.num_popups; ++i) {
        Widget shell = root->core.popup_list[i];
        unmanageDialogs(shell);
        if (XtIsComposite(shell)) {
            CompositeWidget composite = reinterpret_cast<CompositeWidget>(shell);
            for (Cardinal k = 0; k < composite->composite.num_children; ++k)
                if (XtIsManaged(composite->composite.children[k]))
                    XtUnmanageChild(composite->composite.children[k]);
        }
    }
    if (XtIsComposite(root)) {
        CompositeWidget composite = reinterpret_cast<CompositeWidget>(root);
        for (Cardinal i = 0; i < composite->composite.num_children; ++i)
            unmanageDialogs(composite->composite.children[i]);
    }
}

// A shell is its own answer; null when no ancestor is one.
Widget shellOf(Widget widget) {
    Widget w = widget;
    while (w && !XtIsShell(w))
        w = XtParent(w);
    return w;
}

// Sends the message a window manager sends for its close button. The shell must be realized, and
// its callbacks run only when the event loop next does, since nothing here waits.
void closeWindow(Widget shell) {
    Display* d = XtDisplay(shell);
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.display = d;
    event.xclient.window = XtWindow(shell);
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, XtWindow(shell), False, NoEventMask, &event);
    XFlush(d);
}

// Aims at the middle. For a gadget the walk up finds the widget whose window it draws in: a gadget
// of 80 by 20 at (10, 30) gives (50, 40) in that window. For a widget with a window the offset
// stays 0.
void movePointerInto(Widget widget) {
    Display* d = XtDisplayOfObject(widget);
    Window child = 0;
    int x = 0, y = 0;
    Dimension width = 0, height = 0;
    XtVaGetValues(widget, XmNwidth, &width, XmNheight, &height, nullptr);
    Widget windowed = widget;
    while (windowed && !XtIsWidget(windowed))
        windowed = XtParent(windowed);
    Position wx = 0, wy = 0;
    if (windowed != widget)
        XtVaGetValues(widget, XmNx, &wx, XmNy, &wy, nullptr);
    XTranslateCoordinates(d, XtWindow(windowed), DefaultRootWindow(d), wx + width / 2,
                          wy + height / 2, &x, &y, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
    waitIdle();
}

namespace {

// A keysym that no key carries is skipped silently. The caller does the sync.
void fakeKey(Display* d, KeySym keysym, bool down) {
    KeyCode code = XKeysymToKeycode(d, keysym);
    if (code)
        XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
}

// Other bits in a `modifiers` argument are ignored.
const KeySym modifierKeys[][2] = {
    {ShiftMask, XK_Shift_L}, {ControlMask, XK_Control_L}, {Mod1Mask, XK_Alt_L}};

} // namespace

// The pointer goes in first, which matters where keyboard focus follows it; typeKey() leaves the
// pointer alone.
void pressKey(Widget widget, KeySym keysym, unsigned int modifiers) {
    movePointerInto(widget);
    Display* d = XtDisplayOfObject(widget);
    for (const auto& m : modifierKeys)
        if (modifiers & m[0])
            fakeKey(d, m[1], true);
    fakeKey(d, keysym, true);
    fakeKey(d, keysym, false);
    for (const auto& m : modifierKeys)
        if (modifiers & m[0])
            fakeKey(d, m[1], false);
    XSync(d, False);
    waitIdle();
}

// Does not run the event loop, so click() can queue the release before the press is handled.
void pressButton(Widget widget, unsigned int button) {
    movePointerInto(widget);
    Display* d = XtDisplayOfObject(widget);
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XSync(d, False);
}

// Acts wherever the pointer is now.
void releaseButton(unsigned int button) {
    Display* d = display();
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    XSync(d, False);
}

// Each press needs its matching release, or the modifier stays down on the server for all later
// input.
void holdModifiers(Display* d, unsigned int modifiers, bool down) {
    for (const auto& m : modifierKeys)
        if (modifiers & m[0])
            fakeKey(d, m[1], down);
}

namespace {

// x and y count from the widget's own corner. No event loop is run here; the callers decide when
// events are handled.
void moveTo(Widget widget, int x, int y) {
    Display* d = XtDisplayOfObject(widget);
    Widget windowed = widget;
    Position ox = 0, oy = 0;
    // A gadget draws in its parent's window at its own position.
    if (!XtIsWidget(widget)) {
        XtVaGetValues(widget, XmNx, &ox, XmNy, &oy, nullptr);
        windowed = XtParent(widget);
    }
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(d, XtWindow(windowed), DefaultRootWindow(d), ox + x, oy + y, &rootX,
                          &rootY, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
    XSync(d, False);
}

// The modifiers are let go right after the button event, for a press too, so the motion of a drag
// that follows carries none unless holdModifiers() keeps them down.
void buttonAt(Widget widget, int x, int y, unsigned int button, unsigned int modifiers, bool down) {
    Display* d = XtDisplayOfObject(widget);
    moveTo(widget, x, y);
    holdModifiers(d, modifiers, true);
    XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime);
    holdModifiers(d, modifiers, false);
    XSync(d, False);
    waitIdle();
}

} // namespace

// Sets the focus on the server directly, without a window manager. The shell must be viewable, or
// the server answers XSetInputFocus with an error.
void focusShell(Widget shell) {
    Display* d = XtDisplay(shell);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, XtWindow(shell), DefaultRootWindow(d), 0, 0, &x, &y, &child);
    // Just outside the shell's top left corner, or at the far corner of the screen.
    int px = x > 2 ? x - 2 : DisplayWidth(d, DefaultScreen(d)) - 1;
    // A shell at (100, 0) gives x = 98 and, with no room above it, the last row of the screen.
    int py = y > 2 ? y - 2 : DisplayHeight(d, DefaultScreen(d)) - 1;
    XTestFakeMotionEvent(d, DefaultScreen(d), px, py, CurrentTime);
    XSetInputFocus(d, XtWindow(shell), RevertToParent, CurrentTime);
    XSync(d, False);
    waitIdle();
}

// Goes to whatever holds the focus, so focusShell() usually comes first.
void typeKey(KeySym keysym, unsigned int modifiers) {
    Display* d = display();
    holdModifiers(d, modifiers, true);
    fakeKey(d, keysym, true);
    fakeKey(d, keysym, false);
    holdModifiers(d, modifiers, false);
    XSync(d, False);
    waitIdle();
}

void typeText(const std::string& text) {
    Display* d = display();
    for (char c : text) {
        // Characters whose keysym name is not the character itself; letters and digits are looked
        // up by their own name below.
        static const struct {
            char c;
            KeySym keysym;
        } named[] = {{' ', XK_space}, {'.', XK_period},     {'-', XK_minus},
                     {'+', XK_plus},  {',', XK_comma},      {'%', XK_percent},
                     {'/', XK_slash}, {'_', XK_underscore}, {'*', XK_asterisk}};
        KeySym keysym = NoSymbol;
        for (const auto& n : named)
            if (n.c == c)
                keysym = n.keysym;
        if (keysym == NoSymbol) {
            const char name[2] = {c, 0};
            keysym = XStringToKeysym(name);
        }
        const KeyCode code = XKeysymToKeycode(d, keysym);
        if (!code)
            continue;
        // Index 0, 0 is what the key gives without Shift. "A" and "a" share a key whose plain
        // symbol is "a", so "A" is typed with Shift held and "a" without.
        const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != keysym;
        if (shifted)
            fakeKey(d, XK_Shift_L, true);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shifted)
            fakeKey(d, XK_Shift_L, false);
    }
    XSync(d, False);
    waitIdle();
}

void movePointerTo(Widget widget, int x, int y) {
    moveTo(widget, x, y);
    waitIdle();
}

void pressButtonAt(Widget widget, int x, int y, unsigned int button, unsigned int modifiers) {
    buttonAt(widget, x, y, button, modifiers, true);
}

void releaseButtonAt(Widget widget, int x, int y, unsigned int button, unsigned int modifiers) {
    buttonAt(widget, x, y, button, modifiers, false);
}

// Press and release are both sent before the event loop runs, unlike pressButtonAt() followed by
// releaseButtonAt(), where the press is handled first.
void clickAt(Widget widget, int x, int y, unsigned int button, unsigned int modifiers) {
    Display* d = XtDisplayOfObject(widget);
    moveTo(widget, x, y);
    holdModifiers(d, modifiers, true);
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    holdModifiers(d, modifiers, false);
    XSync(d, False);
    waitIdle();
}

// Motif hands out a copy of the string, which has to be freed here.
std::string labelText(Widget widget) {
    XmString text = nullptr;
    XtVaGetValues(widget, XmNlabelString, &text, nullptr);
    std::string result = KwXmStringText(text).chars();
    XmStringFree(text);
    return result;
}

// Line breaks become spaces, so "Save\nchanges?" compares equal to "Save changes?" however the box
// breaks its lines.
std::string messageBoxText(Widget box) {
    XmString text = nullptr;
    XtVaGetValues(box, XmNmessageString, &text, nullptr);
    std::string result = KwXmStringText(text).charsOrEmpty();
    XmStringFree(text);
    for (char& c : result)
        if (c == '\n')
            c = ' ';
    return result;
}

// This watch cannot be called off, so `message` must stay valid until the box is answered or the
// time-out has passed.
void answerMessageBox(const char* name, std::string* message) {
    whenShown(name, [message](Widget box) {
        *message = messageBoxText(box);
        click(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
    });
}

// As answerMessageBox(), but destroying the returned watch calls it off, and answered() tells
// whether the box came.
ShownWatch watchMessageBox(const char* name, std::string* message) {
    return ShownWatch(name, [message](Widget box) {
        *message = messageBoxText(box);
        click(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
    });
}

// If the click opens a modal dialog, waitIdle() returns only after that dialog has ended, so its
// answer must be queued before this call.
void click(Widget widget, unsigned int button) {
    pressButton(widget, button);
    releaseButton(button);
    waitIdle();
}

namespace {

// The modifier map has eight rows of max_keypermod key codes, and the row number is the modifier's
// bit. With four codes a row, a key at index 17 is in row 4 and gives 1 << 4 = 16, which is
// Mod2Mask. 0 when the key is missing or bound to no modifier.
unsigned int lockMask(Display* d, KeySym lockKey) {
    KeyCode code = XKeysymToKeycode(d, lockKey);
    if (!code)
        return 0;
    XModifierKeymap* map = XGetModifierMapping(d);
    unsigned int mask = 0;
    for (int row = 0; row < 8 && !mask; ++row)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[row * map->max_keypermod + k] == code) {
                mask = 1u << row;
                break;
            }
    XFreeModifiermap(map);
    return mask;
}

} // namespace

// Asks the server for the present state, so no event has to be handled first. A key without a
// modifier counts as off.
bool lockIsOn(KeySym lockKey) {
    Display* d = display();
    unsigned int mask = lockMask(d, lockKey);
    if (!mask)
        return false;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int state = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &state);
    return (state & mask) != 0;
}

// A lock key toggles, so it is pressed only when the state differs. The state is read again
// afterwards: false means the key had no effect.
bool setLock(KeySym lockKey, bool on) {
    Display* d = display();
    if (lockIsOn(lockKey) != on) {
        fakeKey(d, lockKey, true);
        fakeKey(d, lockKey, false);
        XSync(d, False);
        waitIdle();
    }
    return lockIsOn(lockKey) == on;
}

// Idle means three rounds in a row with nothing to handle, at least 15 ms in all. A timer that
// comes back every 10 ms, such as a default whenShown() poll, is due again by the third round and
// restarts the count, so this does not return until that watch ends.
void waitIdle() {
    XtAppContext ctx = context();
    Display* d = display();
    int quietRounds = 0;
    while (quietRounds < 3) {
        XSync(d, False);
        bool handled = false;
        while (XtAppPending(ctx)) {
            XtAppProcessEvent(ctx, XtIMAll);
            handled = true;
        }
        if (handled)
            quietRounds = 0;
        else {
            ++quietRounds;
            usleep(5000);
        }
    }
}

// Keeps serving events for the whole time even when idle, for timers that waitIdle() would not
// wait for.
void runFor(unsigned long milliseconds) {
    XtAppContext ctx = context();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        XSync(display(), False);
        if (XtAppPending(ctx))
            XtAppProcessEvent(ctx, XtIMAll);
        else
            usleep(1000);
    }
}

namespace {

// Reads from the start, since the child's writes moved the file offset that both processes share,
// and closes the file.
std::string readAll(FILE* file) {
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}

} // namespace

// Flushing before the fork keeps text still buffered here from being copied into the child and
// turning up in its captured output.
ChildOutcome runInChild(std::function<void()> body) {
    fflush(stdout);
    fflush(stderr);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    ChildOutcome outcome;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        body();
        fflush(stdout);
        fflush(stderr);
        // _exit() skips the exit handlers and static destructors inherited from the test process.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Only SIGABRT counts as aborted; death by another signal shows as aborted false with exitCode
    // -1. A body that returns gives exitCode 0.
    outcome.aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = readAll(out);
    outcome.err = readAll(err);
    return outcome;
}

} // namespace kwtest
