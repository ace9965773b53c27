// Test support for the savers: what a member file is on disk (to tell a rewrite from none) and
// a responder that answers, in order, the dialogs a save opens and logs what they showed.
#pragma once

#include "widgets/testsupport/KwTestApp.h"

#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/testsupport/FileTestSupport.h"
#include "widgets/KwFSDialog.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

namespace savertest {

using Strings = std::vector<std::string>;

// ---- Files: what a member file is on disk, to tell a rewrite from none ----

struct FileState {
    bool exists = false;
    ino_t inode = 0;
    struct timespec mtime = {0, 0};
    std::string bytes;
};

inline FileState stateOf(const std::string& path) {
    FileState s;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.inode = st.st_ino;
    s.mtime = st.st_mtim;
    s.bytes = testsupport::readWhole(path);
    return s;
}

// Dates the file back, so that a later rewrite shows in its modification time as well.
inline void dateBack(const std::string& path) {
    struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), old, 0);
}

inline bool sameFile(const FileState& a, const FileState& b) {
    return a.exists == b.exists && a.inode == b.inode && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec && a.bytes == b.bytes;
}

// ---- Answering the dialogs a save opens, in order ----

// One expected dialog and what to do with it. Every dialog that shows is logged; one that is
// not the next expected is logged as unexpected and closed.
struct Step {
    std::string name;
    std::function<void(Widget)> act;
};

inline const char* const dialogNames[] = {"questionMessageBox", "errorMessageBox",
                                          "exceptionDialog", "HListDialog", "saveFileDialog"};

// Presses a button through its activate callbacks, as a click does, without the pointer.
inline void activate(Widget button) {
    XmPushButtonCallbackStruct call = {};
    call.reason = XmCR_ACTIVATE;
    call.click_count = 1;
    XtCallCallbacks(button, XmNactivateCallback, &call);
}

class Responder {
public:
    std::deque<Step> steps;
    Strings log;
    Strings unexpected;

    Responder() = default;
    ~Responder() { stop(); }
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    void expect(const std::string& name, std::function<void(Widget)> act) {
        steps.push_back({name, std::move(act)});
    }
    // Questions: "Yes", "No", "Cancel", "close" or "unanswered".
    void question(const std::string& how) {
        expect("questionMessageBox", [this, how](Widget box) {
            log.push_back("question: " + kwtest::messageBoxText(box));
            if (how == "Yes")
                activate(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
            else if (how == "No")
                activate(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
            else if (how == "Cancel")
                activate(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
            else if (how == "close")
                kwtest::closeWindow(kwtest::shellOf(box));
            else
                XtUnmanageChild(box);
        });
    }
    void message() {
        expect("exceptionDialog", [this](Widget dialog) {
            char* s = XmTextGetString(kwtest::find(dialog, "text"));
            std::string text = s;
            XtFree(s);
            // Line breaks of the wrapping, and between messages, read as blanks.
            for (char& c : text)
                if (c == '\n')
                    c = ' ';
            log.push_back("message: " + text);
            kwtest::closeWindow(kwtest::shellOf(dialog));
        });
    }
    // An error box: its text logged, then OK.
    void error() {
        expect("errorMessageBox", [this](Widget box) {
            log.push_back("error: " + kwtest::messageBoxText(box));
            activate(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
        });
    }
    // The file dialog: the chosen path typed and OK, or "Cancel" / "close".
    void fileDialog(KwFSDialog* dialog, const std::string& chosen) {
        expect("saveFileDialog", [this, dialog, chosen](Widget) {
            log.push_back("file dialog: " + std::string(dialog->title().charsOrEmpty()));
            if (chosen == "Cancel") {
                activate(dialog->cancelButton());
            } else if (chosen == "close") {
                kwtest::closeWindow(dialog->shell());
            } else {
                KwTextFieldSetString(dialog->selectionTextField(), chosen.c_str());
                activate(dialog->okButton());
            }
        });
    }

    void start() { _poll(_state); }
    void stop() {
        _state->stopped = true;
        _forgetAnswered(*_state);
    }

private:
    // What the polls share; they may outlive the responder.
    struct State {
        bool stopped = false;
        // The dialog answered last, passed over while it is still on its way out (a window
        // close travels through the server).
        Widget answered = nullptr;
        std::string answeredName;
    };
    static void _answeredDestroyed(Widget, XtPointer state, XtPointer) {
        static_cast<State*>(state)->answered = nullptr;
    }
    static void _forgetAnswered(State& state) {
        if (state.answered)
            XtRemoveCallback(state.answered, XmNdestroyCallback, _answeredDestroyed, &state);
        state.answered = nullptr;
    }

    void _poll(std::shared_ptr<State> state) {
        kwtest::after(40, [this, state] {
            if (state->stopped)
                return;
            if (state->answered &&
                kwtest::findShown(state->answeredName.c_str()) != state->answered)
                _forgetAnswered(*state);
            for (const char* name : dialogNames) {
                Widget w = kwtest::findShown(name, state->answered);
                if (!w)
                    continue;
                if (!steps.empty() && steps.front().name == name) {
                    Step step = steps.front();
                    steps.pop_front();
                    _forgetAnswered(*state);
                    state->answered = w;
                    state->answeredName = name;
                    XtAddCallback(w, XmNdestroyCallback, _answeredDestroyed, state.get());
                    step.act(w);
                } else {
                    unexpected.push_back(name);
                    std::string what = std::string("unexpected: ") + name;
                    if (Widget text = kwtest::find(w, "text")) {
                        char* t = XmTextGetString(text);
                        what += std::string(" ") + t;
                        XtFree(t);
                    }
                    log.push_back(what);
                    kwtest::closeWindow(kwtest::shellOf(w));
                }
                kwtest::after(100, [this, state] {
                    if (!state->stopped)
                        _poll(state);
                });
                return;
            }
            _poll(state);
        });
    }
    std::shared_ptr<State> _state = std::make_shared<State>();
};

// Runs the save with the responder answering; the save must end before the deadline and
// every expected dialog must have shown, and no other.
inline bool runAnswered(Responder& responder, const std::function<bool()>& save) {
    kwtest::ModalDeadline deadline(8000);
    responder.start();
    const bool result = save();
    kwtest::runFor(100);
    responder.stop();
    kwtest::waitIdle();
    EXPECT_FALSE(deadline.expired());
    EXPECT_TRUE(responder.steps.empty()) << "dialogs that did not show: " << responder.steps.size();
    EXPECT_TRUE(responder.unexpected.empty()) << ::testing::PrintToString(responder.log);
    return result;
}

} // namespace savertest
