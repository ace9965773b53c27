// A small Motif program for the inspector's tests, run on the display DISPLAY names: a form
// with a push button, an insensitive push button, a label, a label gadget and a toggle.
// Pressing "Press Me" prints "pressed Press Me" and ends the program with status 0. With the
// argument "dump" the SIGUSR1 widget dump is installed. It prints "ready" once its window is
// up, and ends with status 3 after a deadline instead of running on.
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "widgets/testsupport/KwInspector.h"

namespace {

// The program ends without the exit handlers: the leak check at exit would report what
// Motif's own editres code keeps, and turn the status into a failure.
void pressed(Widget, XtPointer, XtPointer) {
    std::printf("pressed Press Me\n");
    std::fflush(stdout);
    _exit(0);
}

void deadlinePassed(XtPointer, XtIntervalId*) {
    _exit(3);
}

void announce(XtPointer, XtIntervalId*) {
    std::printf("ready\n");
    std::fflush(stdout);
}

Widget labelled(const char* name, WidgetClass widgetClass, Widget parent, const char* text,
                Widget above) {
    XmString label = XmStringCreateLocalized(const_cast<char*>(text));
    Widget w = XtVaCreateManagedWidget(
        name, widgetClass, parent, XmNlabelString, label, XmNleftAttachment, XmATTACH_FORM,
        XmNtopAttachment, above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above, nullptr);
    XmStringFree(label);
    return w;
}

} // namespace

int main(int argc, char** argv) {
    bool dump = argc > 1 && std::strcmp(argv[1], "dump") == 0;
    XtAppContext context;
    XtSetLanguageProc(nullptr, nullptr, nullptr);
    Widget shell =
        XtVaOpenApplication(&context, "Vandra", nullptr, 0, &argc, argv, nullptr,
                            applicationShellWidgetClass, XmNwidth, 300, XmNheight, 200, nullptr);
    Widget form = XtVaCreateManagedWidget("mainForm", xmFormWidgetClass, shell, nullptr);
    Widget title = labelled("titleLabel", xmLabelWidgetClass, form, "Inspected", nullptr);
    Widget press = labelled("pressMeBtn", xmPushButtonWidgetClass, form, "Press Me", title);
    XtAddCallback(press, XmNactivateCallback, pressed, nullptr);
    Widget locked = labelled("lockedBtn", xmPushButtonWidgetClass, form, "Locked", press);
    XtSetSensitive(locked, False);
    Widget note = labelled("noteLabel", xmLabelGadgetClass, form, "Gadget note", locked);
    labelled("optionToggle", xmToggleButtonWidgetClass, form, "Option", note);
    if (dump)
        kwtest::installWidgetDump(context, shell);
    XtRealizeWidget(shell);
    XtAppAddTimeOut(context, 100, announce, nullptr);
    XtAppAddTimeOut(context, 60000, deadlinePassed, nullptr);
    XtAppMainLoop(context);
    return 0;
}
