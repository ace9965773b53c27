// Runs the event loop of the UI harness, work procedures included, until a grid widget has no
// redraw pending (the grid draws from a work procedure when idle).
#pragma once

#include <X11/Intrinsic.h>

#include <chrono>

#include "widgets/grid/KxGridP.h"
#include "widgets/testsupport/KwTestApp.h"

inline void drainGrid(Widget grid) {
    XtAppContext context = kwtest::context();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        XSync(kwtest::display(), False);
        if (!XtAppPending(context) && kxGridPart(grid).idle == 0)
            return;
        // A short time-out keeps the call from blocking past the deadline.
        XtIntervalId tick = XtAppAddTimeOut(context, 5, [](XtPointer, XtIntervalId*) {}, nullptr);
        XtAppProcessEvent(context, XtIMAll);
        XtRemoveTimeOut(tick);
    }
}
