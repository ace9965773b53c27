// Test support of the saving commands: a script of answers for the dialogs a command brings
// up (each step names the dialog it expects, may prepare it, and presses a button by its
// label), the texts every dialog showed, a menu entry chosen with its dialogs answered, the
// listing specprobe gives of a saved ".psp", and file states (contents and modification
// times) to tell which files a command rewrote.
#pragma once

#include "app/tests/AppTestSupport.h"

#include <X11/ShellP.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <sys/stat.h>

#include <deque>
#include <map>

#include "toolkit/testsupport/ProcessTestSupport.h"
#include "widgets/KwFSDialog.h"

namespace apptest {

struct ScriptStep {
    std::string dialog; // the dialog's widget name
    std::string button; // the label of the button to press
    std::function<void(Widget dialog)> prepare = nullptr;
};

// Answers the dialogs below the root in the order of the script, from an Xt time-out every
// 50 ms. A dialog the script does not expect is noted as unexpected and closed with OK, Yes,
// Close or Cancel, so that a wrong command fails instead of hanging.
class ScriptedDialogs {
public:
    ScriptedDialogs(Widget root, std::vector<ScriptStep> steps)
        : _root(root), _steps(steps.begin(), steps.end()) {
        _arm();
    }
    ~ScriptedDialogs() {
        if (_id)
            XtRemoveTimeOut(_id);
    }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // "name: text" of every dialog answered, in order; the text of a message box or of the
    // message dialog's text area.
    const std::vector<std::string>& shown() const { return _shown; }
    const std::vector<std::string>& unexpected() const { return _unexpected; }
    bool finished() const { return _steps.empty(); }

private:
    void _arm() { _id = XtAppAddTimeOut(XtWidgetToApplicationContext(_root), 50, _tick, this); }
    static void _tick(XtPointer data, XtIntervalId*) {
        auto* self = static_cast<ScriptedDialogs*>(data);
        // Armed again first: a button may start a modal loop inside this call (the OK of a
        // modeless dialog that asks a question).
        self->_arm();
        if (Widget dialog = self->_shownDialog(self->_root))
            self->_answer(dialog);
    }
    static Widget _findButton(Widget w, const std::string& label) {
        return buttonBelow(w, label.c_str());
    }
    static std::string _textOf(Widget w) {
        if (XmIsMessageBox(w))
            return kwtest::messageBoxText(w);
        if (XmIsText(w)) {
            char* s = XmTextGetString(w);
            std::string text = s ? s : "";
            XtFree(s);
            return text;
        }
        if (XtIsComposite(w)) {
            CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
            for (Cardinal i = 0; i < c->composite.num_children; ++i) {
                const std::string text = _textOf(c->composite.children[i]);
                if (!text.empty())
                    return text;
            }
        }
        return "";
    }
    // The newest shown dialog: a managed, realized child of a popup shell (searched depth
    // first, so that a box over a dialog is found before the dialog).
    Widget _shownDialog(Widget root) {
        if (!root || !XtIsWidget(root) || root->core.being_destroyed)
            return nullptr;
        for (Cardinal i = 0; i < root->core.num_popups; ++i) {
            Widget shell = root->core.popup_list[i];
            if (Widget inner = _shownDialog(shell))
                return inner;
            // Menus keep their pulldowns managed in shells that are not up.
            if (XtIsShell(shell) && !reinterpret_cast<ShellWidget>(shell)->shell.popped_up)
                continue;
            if (XtIsComposite(shell)) {
                CompositeWidget c = reinterpret_cast<CompositeWidget>(shell);
                for (Cardinal k = 0; k < c->composite.num_children; ++k) {
                    Widget dialog = c->composite.children[k];
                    if (XtIsManaged(dialog) && XtIsRealized(dialog))
                        return dialog;
                }
            }
        }
        if (XtIsComposite(root)) {
            CompositeWidget c = reinterpret_cast<CompositeWidget>(root);
            for (Cardinal i = 0; i < c->composite.num_children; ++i)
                if (Widget found = _shownDialog(c->composite.children[i]))
                    return found;
        }
        return nullptr;
    }
    void _answer(Widget dialog) {
        const std::string name = XtName(dialog);
        const std::string text = _textOf(dialog);
        Widget button = nullptr;
        if (!_steps.empty() && _steps.front().dialog == name) {
            ScriptStep step = _steps.front();
            if (step.prepare)
                step.prepare(dialog);
            button = _findButton(dialog, step.button);
            if (!button)
                return; // not ready yet
            _steps.pop_front();
        } else {
            _unexpected.push_back(name + ": " + text);
            for (const char* label : {"OK", "Yes", "Close", "Cancel"})
                if (!button)
                    button = _findButton(dialog, label);
            if (!button)
                return;
        }
        _shown.push_back(name + ": " + text);
        XmAnyCallbackStruct cbs = {XmCR_ACTIVATE, nullptr};
        XtCallCallbacks(button, XmNactivateCallback, &cbs);
    }

    Widget _root;
    std::deque<ScriptStep> _steps;
    std::vector<std::string> _shown, _unexpected;
    XtIntervalId _id = 0;
};

// Runs the command with the script answering its dialogs under a hard deadline (a dialog that
// is never answered fails instead of hanging); every step must be used and no other dialog may
// come up. Gives the texts of the dialogs answered.
inline std::vector<std::string> runScripted(Widget root, const std::function<void()>& command,
                                            std::vector<ScriptStep> steps = {}) {
    ScriptedDialogs script(root, std::move(steps));
    kwtest::ModalDeadline deadline(30000);
    command();
    // A modeless dialog is answered from the loop.
    kgwtest::runUntil([&] { return script.finished(); });
    EXPECT_TRUE(script.finished()) << ::testing::PrintToString(script.shown());
    EXPECT_TRUE(script.unexpected().empty()) << ::testing::PrintToString(script.unexpected());
    return script.shown();
}

// Chooses the entry of the main window's menu bar as a click does: the entry must exist and be
// sensitive, and its activate callbacks run with the script answering the dialogs. `path` is
// the entry's widget path below its pulldown ("file_pulldown.saveAllChangesBtn",
// "saveComponentCascadeBtn_pulldown.saveScaleDefBtn").
inline std::vector<std::string> chooseMenuEntry(const MainWindowShell& main, const char* path,
                                                std::vector<ScriptStep> steps = {}) {
    Widget entry = main.menuEntry(path);
    EXPECT_NE(entry, nullptr) << path;
    if (!entry)
        return {};
    EXPECT_TRUE(XtIsSensitive(entry)) << path << " cannot be chosen";
    return runScripted(
        main.shell,
        [entry] {
            XmAnyCallbackStruct cbs = {XmCR_ACTIVATE, nullptr};
            XtCallCallbacks(entry, XmNactivateCallback, &cbs);
        },
        std::move(steps));
}

// The menu entries of the saving commands.
constexpr const char* kSaveAllChanges = "file_pulldown.saveAllChangesBtn";
constexpr const char* kSaveProbDef = "saveComponentCascadeBtn_pulldown.saveProbDefBtn";
constexpr const char* kSaveBodyDef = "saveComponentCascadeBtn_pulldown.saveUnscaledBodyDefBtn";
constexpr const char* kSaveScaleDef = "saveComponentCascadeBtn_pulldown.saveScaleDefBtn";
constexpr const char* kSaveLimits = "saveComponentCascadeBtn_pulldown.limitsBtn";

#ifdef VANDRA_SPECPROBE
// What `specprobe info` gives for the ".psp".
inline testsupport::ProgramRun specprobeInfo(const std::string& psp) {
    return testsupport::runProgram(VANDRA_SPECPROBE, {"info", psp}, "/");
}
#endif

// Puts the path into a file dialog's selection field (a step's preparation).
inline std::function<void(Widget)> typePath(const std::string& path) {
    return [path](Widget dialog) {
        if (Widget field = XtNameToWidget(dialog, "*selectionText"))
            XmTextFieldSetString(field, const_cast<char*>(path.c_str()));
    };
}

// A file's contents and modification time (nanoseconds); "" and 0 for a missing file.
struct FileState {
    std::string bytes;
    long long mtime = 0;
    bool operator==(const FileState& o) const { return bytes == o.bytes && mtime == o.mtime; }
};

inline FileState fileState(const std::string& path) {
    FileState s;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return s;
    s.bytes = readText(path);
    s.mtime = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

// The states of the sample copy's files in the directory, by file name.
inline std::map<std::string, FileState> sampleStates(const std::string& dir) {
    std::map<std::string, FileState> out;
    for (const char* name : {"sample.psp", "sample.pdf", "sample.bdf", "sample.sdf", "sample.lmt",
                             "sample.sch", "sample.mdl"})
        out[name] = fileState(dir + "/" + name);
    return out;
}

// The names of the files whose state differs between the two.
inline std::vector<std::string> changedFiles(const std::map<std::string, FileState>& before,
                                             const std::map<std::string, FileState>& after) {
    std::vector<std::string> out;
    for (const auto& entry : before)
        if (!(after.at(entry.first) == entry.second))
            out.push_back(entry.first);
    return out;
}

// Chooses the saving command's menu entry, which must ask nothing and report nothing; gives
// the names of the sample copy's files in the directory that it rewrote.
inline std::vector<std::string> filesWrittenBy(const MainWindowShell& main, const char* entry,
                                               const std::string& dir) {
    const std::map<std::string, FileState> before = sampleStates(dir);
    EXPECT_EQ(chooseMenuEntry(main, entry), std::vector<std::string>{}) << entry;
    return changedFiles(before, sampleStates(dir));
}

} // namespace apptest
