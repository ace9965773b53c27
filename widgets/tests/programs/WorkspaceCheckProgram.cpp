// Starts as the application does up to its workspace check and ends with status 0, printing
// nothing, when the check fails; when it passes it prints "workspace ready". The question box
// is answered from a time-out by the first argument: "create", "exit" or "close"; an error box
// is answered with OK. The message of each box answered goes to the standard error stream,
// after "asked: " or "error: ". Runs on a
// private X server of its own and fails with status 3 after a deadline instead of hanging.
// The harness (which brings GoogleTest) comes before the X headers, whose macros would break it.
#include "widgets/testsupport/KwTestApp.h"

#include <signal.h>
#include <unistd.h>

#include <Xm/MessageB.h>

#include <cstdio>
#include <string>

#include "widgets/KwWorkspaceCheck.h"

namespace {

pid_t serverPid = -1;
bool timedOut = false;

// The last resort when even the event loop is stuck: the private server is stopped, since
// the exit handlers that would stop it do not run.
void giveUp(int) {
    if (serverPid > 0)
        kill(serverPid, SIGTERM);
    _exit(4);
}

// A box still up after the deadline is taken down, so that the check returns.
void deadlinePassed(XtPointer, XtIntervalId*) {
    timedOut = true;
    kwtest::unmanageDialogs(kwtest::topLevel());
}

std::string answer;

// Looks for a box every 10 ms and answers the one that has kept its place for three looks.
// The next look is armed only once a box is answered: a look pending while the answer's
// click waits for the queue to go idle would keep it from ever being idle.
void lookForBoxes(XtPointer, XtIntervalId*) {
    static Widget seen = nullptr;
    static int steady = 0;
    Widget question = kwtest::findShown("questionMessageBox");
    Widget error = question ? nullptr : kwtest::findShown("errorMessageBox");
    Widget box = question ? question : error;
    steady = box && box == seen ? steady + 1 : 0;
    seen = box;
    if (box && steady >= 3) {
        fprintf(stderr, "%s: %s\n", question ? "asked" : "error",
                kwtest::messageBoxText(box).c_str());
        if (error)
            kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
        else if (answer == "create")
            kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
        else if (answer == "exit")
            kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
        else
            kwtest::closeWindow(XtParent(box));
        seen = nullptr;
        steady = 0;
    }
    if (!timedOut)
        XtAppAddTimeOut(kwtest::context(), 10, lookForBoxes, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s create|exit|close\n", argv[0]);
        return 2;
    }
    std::string why;
    if (!kwtest::testApp(&why)) {
        fprintf(stderr, "no X toolkit: %s\n", why.c_str());
        return 77;
    }
    serverPid = testsupport::sharedXvfbServer()->pid();
    signal(SIGALRM, giveUp);
    alarm(40);
    XtAppAddTimeOut(kwtest::context(), 20000, deadlinePassed, nullptr);
    answer = argv[1];
    XtAppAddTimeOut(kwtest::context(), 10, lookForBoxes, nullptr);
    const bool passed = KwCheckWorkspace(kwtest::topLevel());
    if (timedOut) {
        fputs("the question was not answered before the deadline\n", stderr);
        return 3;
    }
    if (!passed)
        return 0;
    puts("workspace ready");
    return 0;
}
