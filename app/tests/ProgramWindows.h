// The windows of a `vandra` program a test started under its own X server, found by title and
// driven through XTest: clicks, the pointer, keys and the window manager's close request.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <string>

#include "widgets/testsupport/KwInspector.h"

namespace apptest {

// A viewable top-level window of the program whose title is the text (None when there is
// none); `count`, when given, receives how many there are.
inline Window findTitled(Display* display, const std::string& title, int* count = nullptr) {
    Window found = 0;
    int n = 0;
    for (Window w : kwtest::topLevelWindows(display, "Vandra")) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, w, &a) || a.map_state != IsViewable)
            continue;
        char* name = nullptr;
        if (XFetchName(display, w, &name) && name) {
            if (title == name) {
                found = w;
                ++n;
            }
            XFree(name);
        }
    }
    if (count)
        *count = n;
    return found;
}

// Looks for the window at once and then every 100 ms; None after the time-out.
inline Window waitForTitle(Display* display, const std::string& title, int milliseconds) {
    for (int waited = 0; waited <= milliseconds; waited += 100) {
        if (Window w = findTitled(display, title))
            return w;
        usleep(100000);
    }
    return 0;
}

// Presses button 1 through XTest in the window: x a percentage of its width (or, negative,
// pixels from its left edge), y pixels from its top (or, negative, from its bottom).
inline void clickAt(Display* display, Window window, int x, int y) {
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rx, &ry, &child);
    const int px = rx + (x >= 0 ? a.width * x / 100 : -x);
    const int py = ry + (y >= 0 ? y : a.height + y);
    XTestFakeMotionEvent(display, -1, px, py, 0);
    XTestFakeButtonEvent(display, 1, True, 50);
    XTestFakeButtonEvent(display, 1, False, 100);
    XFlush(display);
}

// Moves the pointer to the middle of the window, so that keys go to it.
inline void pointerInto(Display* display, Window window) {
    XWindowAttributes a;
    XGetWindowAttributes(display, window, &a);
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rx, &ry, &child);
    XTestFakeMotionEvent(display, -1, rx + a.width / 2, ry + a.height / 2, 0);
    XFlush(display);
    usleep(200000);
}

// Presses and releases the key, with Control held when asked.
inline void key(Display* display, KeySym sym, bool control = false) {
    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    if (control)
        XTestFakeKeyEvent(display, ctrl, True, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), True, 20);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), False, 20);
    if (control)
        XTestFakeKeyEvent(display, ctrl, False, 20);
    XFlush(display);
}

// The window manager's close request (WM_PROTOCOLS with WM_DELETE_WINDOW) to the window.
inline void sendCloseRequest(Display* display, Window window) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
}

// Waits for the main window of a program started on the sample to carry the sample's name;
// cross-file findings of the sample, when it has any, come up in the "Errors" dialog first,
// whose OK (left of Cancel on its bottom row) goes on loading. None after a minute.
inline Window waitForLoadedSample(Display* x) {
    Window main = 0;
    for (int waited = 0; waited < 60000 && !main; waited += 500) {
        if (Window errors = waitForTitle(x, "Errors", 200)) {
            usleep(300000);
            clickAt(x, errors, 36, -14);
        }
        main = waitForTitle(x, "Vandra | Tovak Foundry - sample.psp", 300);
    }
    return main;
}

} // namespace apptest
