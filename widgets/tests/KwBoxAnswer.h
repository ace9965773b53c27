// Answering a message box that a click is about to open: the box is looked for every 100 ms
// (at whenShown's 10 ms the click that opens the box waits behind the polls), and once shown
// and placed its message is kept and one of its buttons pressed.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/MessageB.h>

#include <string>

#include "widgets/KwXUtil.h"
#include "widgets/testsupport/KwTestApp.h"

namespace kwtest {

// `button` is XmDIALOG_OK_BUTTON (Yes, OK) or XmDIALOG_CANCEL_BUTTON (No); line breaks of
// the wrapped message become blanks; `answered` (when given) is set once the button was
// pressed. The box is answered once it has kept its place (a click on a box the toolkit is
// still placing is lost), within the harness's generous wait.
inline void answerBoxLater(const char* name, int button, std::string* message = nullptr,
                           bool* answered = nullptr) {
    whenShownPolling(name, 100, [=](Widget box) {
        if (message)
            *message = messageBoxText(box);
        click(XmMessageBoxGetChild(box, button));
        if (answered)
            *answered = true;
    });
}

} // namespace kwtest
