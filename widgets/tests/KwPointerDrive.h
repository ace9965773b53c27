// Pointer input and window pictures for the GUI tests of the self-drawn widgets, beside the
// harness's own: a click in the middle of a widget with modifiers held, the pointer position
// read back, the pixels of a colour in a window, and an "import -window" picture of a widget
// whose test failed.
#pragma once

#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <utility>

#include "toolkit/testsupport/FailedWindowPicture.h"
#include "widgets/testsupport/KwTestApp.h"

namespace kwtest {

// The pointer's position in the widget's window.
inline std::pair<int, int> pointerIn(Widget widget) {
    Display* d = XtDisplay(widget);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, x = 0, y = 0;
    unsigned int state = 0;
    XQueryPointer(d, XtWindow(widget), &root, &child, &rx, &ry, &x, &y, &state);
    return {x, y};
}

// A click in the middle of the widget with the modifier keys held around it.
inline void clickWith(Widget widget, unsigned int button, unsigned int modifiers) {
    Dimension width = 0, height = 0;
    XtVaGetValues(widget, XmNwidth, &width, XmNheight, &height, nullptr);
    clickAt(widget, width / 2, height / 2, button, modifiers);
}

// How many pixels of a rectangle of the window have the colour, read back from the server
// once the requests so far are done; -1 when the image cannot be read.
inline int pixelCount(Window window, int x, int y, unsigned int width, unsigned int height,
                      unsigned long pixel) {
    Display* d = display();
    XSync(d, False);
    XImage* image = XGetImage(d, window, x, y, width, height, AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int n = 0;
    for (unsigned int row = 0; row < height; ++row)
        for (unsigned int col = 0; col < width; ++col)
            n += XGetPixel(image, int(col), int(row)) == pixel;
    XDestroyImage(image);
    return n;
}

// Writes <binary dir>/widget-test-failures/<suite>.<test>.png of the widget's window.
inline void saveFailureShot(Widget widget) {
    if (widget)
        testsupport::saveFailedTestWindow(XtWindow(widget), "widget-test-failures");
}

// What a second client's pointer grab on the root window gets (GrabSuccess, AlreadyGrabbed,
// ...), released again at once when it succeeds; shows whether the application still holds
// the pointer. -1 when no second connection opens.
inline int otherClientGrab() {
    Display* other = XOpenDisplay(DisplayString(display()));
    if (!other)
        return -1;
    int result = XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask,
                              GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
    if (result == GrabSuccess)
        XUngrabPointer(other, CurrentTime);
    XCloseDisplay(other);
    return result;
}

} // namespace kwtest
