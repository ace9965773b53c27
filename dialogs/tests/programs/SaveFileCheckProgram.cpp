// Runs the save file check once on the path given, in a file dialog of its own on $DISPLAY,
// answering the error box it may show; prints "accepted" or "refused", then the box's text.
// The save file tests start it as an unprivileged user, for a file it may not write.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "dialogs/EditingHelpers.h"
#include "widgets/KwFSDialog.h"
#include "widgets/KwXUtil.h"

namespace {

std::string boxText;

void answer(XtPointer topLevel, XtIntervalId*) {
    // Normal and popup children are searched alike.
    Widget box = XtNameToWidget(static_cast<Widget>(topLevel), "*errorMessageBox");
    if (!box || !XtIsManaged(box)) {
        XtAppAddTimeOut(XtWidgetToApplicationContext(static_cast<Widget>(topLevel)), 50, answer,
                        topLevel);
        return;
    }
    XmString text = nullptr;
    XtVaGetValues(box, XmNmessageString, &text, nullptr);
    boxText = KwXmStringText(text).charsOrEmpty();
    XmStringFree(text);
    XtCallCallbacks(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON), XmNactivateCallback, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: SaveFileCheckProgram <path>\n");
        return 2;
    }
    // A check that never returns must not hold the test up.
    alarm(20);
    XtAppContext context = nullptr;
    int xtArgc = 1;
    Widget topLevel = XtVaOpenApplication(&context, "Vandra", nullptr, 0, &xtArgc, argv, nullptr,
                                          applicationShellWidgetClass, XmNwidth, 100, XmNheight,
                                          100, nullptr);
    XtRealizeWidget(topLevel);
    KwFSDialog dialog;
    dialog.create(topLevel, "saveFileDialog");
    dialog.show();
    XmTextFieldSetString(dialog.selectionTextField(), argv[1]);
    XtAppAddTimeOut(context, 50, answer, topLevel);
    const bool accepted = SaveFileCheck(&dialog, nullptr);
    std::printf("%s\n%s\n", accepted ? "accepted" : "refused", boxText.c_str());
    return 0;
}
