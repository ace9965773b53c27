// The Xt application of a widget benchmark program: opened on the shared private X server
// with a managed form in its shell, and the pump that runs it until idle.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Form.h>

#include <string>

#include "toolkit/testsupport/XvfbServer.h"

namespace kwbench {

// The form of a new application shell of the given size, or null (the reason in `why`).
inline Widget openAppForm(XtAppContext* context, int width, int height, std::string* why) {
    if (!testsupport::sharedXvfbServer(why))
        return nullptr;
    static int argc = 1;
    static char name[] = "vandraBench";
    static char* argv[] = {name, nullptr};
    Widget top = XtVaOpenApplication(context, "Vandra", nullptr, 0, &argc, argv, nullptr,
                                     applicationShellWidgetClass, XmNwidth, width, XmNheight,
                                     height, nullptr);
    if (!top) {
        *why = "XtVaOpenApplication failed";
        return nullptr;
    }
    Widget form = XmCreateForm(top, const_cast<char*>("form"), nullptr, 0);
    XtManageChild(form);
    return form;
}

// Sends what is queued and handles events until none is pending.
inline void flush(XtAppContext context, Widget widget) {
    XSync(XtDisplay(widget), False);
    while (XtAppPending(context))
        XtAppProcessEvent(context, XtIMAll);
}

} // namespace kwbench
