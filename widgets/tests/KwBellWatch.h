// Counts the bells rung at the private X server, seen as XKB bell notifications on a second
// connection of its own (so that the application's event loop never sees them).
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <string>

namespace kwtest {

class BellWatch {
public:
    explicit BellWatch(Display* serverOf) {
        std::string name = DisplayString(serverOf);
        int major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
        _display = XkbOpenDisplay(const_cast<char*>(name.c_str()), &_eventBase, nullptr, &major,
                                  &minor, &reason);
        if (_display) {
            XkbSelectEvents(_display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
            XSync(_display, False);
        }
    }
    ~BellWatch() {
        if (_display)
            XCloseDisplay(_display);
    }
    BellWatch(const BellWatch&) = delete;
    BellWatch& operator=(const BellWatch&) = delete;

    bool ok() const { return _display != nullptr; }
    // The bells rung since the last call.
    int take() {
        if (!_display)
            return 0;
        XSync(_display, False);
        int n = 0;
        while (XPending(_display)) {
            XEvent event;
            XNextEvent(_display, &event);
            if (event.type == _eventBase &&
                reinterpret_cast<XkbAnyEvent*>(&event)->xkb_type == XkbBellNotify)
                ++n;
        }
        return n;
    }

private:
    Display* _display = nullptr;
    int _eventBase = 0;
};

} // namespace kwtest
