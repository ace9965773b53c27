// Answering a message box that a click is about to open: the box is looked for every 100 ms
// (the harness's whenShown polls every 10 ms, and at that rate the click that opens the box
// waits behind the polls), and once shown its message is kept and one of its buttons pressed.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/MessageB.h>

#include <string>

#include "widgets/KwXUtil.h"
#include "widgets/testsupport/KwTestApp.h"

namespace kwtest {

// `button` is XmDIALOG_OK_BUTTON (Yes, OK) or XmDIALOG_CANCEL_BUTTON (No); line breaks of
// the wrapped message become blanks.
inline void answerBoxLater(const char* name, int button, std::string* message = nullptr,
                           int triesLeft = 80) {
    const std::string wanted = name;
    after(100, [=] {
        Widget box = findShown(wanted.c_str());
        if (!box) {
            if (triesLeft > 0)
                answerBoxLater(wanted.c_str(), button, message, triesLeft - 1);
            return;
        }
        if (message)
            *message = messageBoxText(box);
        click(XmMessageBoxGetChild(box, button));
    });
}

} // namespace kwtest
