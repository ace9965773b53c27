// Event-loop helpers shared by the GL widget tests on the private X server.
#pragma once

#include "widgets/testsupport/KwTestApp.h"

#include <X11/Intrinsic.h>

#include <functional>

namespace kgwtest {

// Runs the event loop until the condition holds or the time is up, in rounds of 10 ms
// time-outs. The default time is the harness's generous wait: a wait for what is sure to come
// ends when it comes, and a loaded machine must not fail it.
inline bool runUntil(const std::function<bool()>& condition,
                     int milliseconds = int(kwtest::kGenerousWait)) {
    XtAppContext context = kwtest::context();
    for (int waited = 0; waited < milliseconds && !condition(); waited += 10) {
        bool fired = false;
        const XtIntervalId id = XtAppAddTimeOut(
            context, 10, [](XtPointer data, XtIntervalId*) { *static_cast<bool*>(data) = true; },
            &fired);
        while (!fired && !condition())
            XtAppProcessEvent(context, XtIMAll);
        if (!fired)
            XtRemoveTimeOut(id);
    }
    return condition();
}

// Runs the event loop for the given time.
inline void pump(int milliseconds) {
    runUntil([] { return false; }, milliseconds);
}

} // namespace kgwtest
