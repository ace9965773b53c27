// Test support of the member-file, import, export, Edit and Help commands: an answerer that
// notes the text of every box and dialog that comes up and lets the test decide which button
// to press (or act on the dialog first), and small file helpers.
#pragma once

#include "app/tests/AppTestSupport.h"

#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <utime.h>

#include <functional>
#include <string>
#include <vector>

namespace filestest {

// One dialog as the answerer saw it: its widget name and the texts it showed (message box
// messages and text fields, joined by new lines).
struct Seen {
    std::string name;
    std::string text;
};

// Every 50 ms, looks for managed dialogs below the root's popups; the rule is asked for each
// and gives the label of the button to press, or null to leave the dialog alone this time.
// The default rule presses No, else OK, else Close (so save questions are declined).
class BoxAnswerer {
public:
    using Rule = std::function<const char*(Widget dialog, const std::string& name, const std::string& text)>;

    explicit BoxAnswerer(Widget root, Rule rule = nullptr, unsigned long intervalMs = 50)
        : _root(root), _rule(std::move(rule)), _interval(intervalMs) {
        _arm();
    }
    ~BoxAnswerer() {
        if (_id)
            XtRemoveTimeOut(_id);
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    const std::vector<Seen>& seen() const { return _seen; }
    // The texts seen, in order, for messages in failures.
    std::string all() const {
        std::string out;
        for (const Seen& s : _seen)
            out += "[" + s.name + "] " + s.text + "\n";
        return out;
    }
    // Whether a dialog showed the text (white space runs count as one blank, as wrapping
    // breaks lines).
    bool sawText(const std::string& part) const {
        for (const Seen& s : _seen)
            if (squeezed(s.text).find(squeezed(part)) != std::string::npos)
                return true;
        return false;
    }
    static std::string squeezed(const std::string& text) {
        std::string out;
        for (char c : text) {
            const bool blank = c == ' ' || c == '\n' || c == '\t';
            if (blank && (out.empty() || out.back() == ' '))
                continue;
            out += blank ? ' ' : c;
        }
        return out;
    }
    bool sawDialog(const std::string& name) const {
        for (const Seen& s : _seen)
            if (s.name == name)
                return true;
        return false;
    }

    static std::string textsOf(Widget w) {
        std::string out;
        if (!w || w->core.being_destroyed)
            return out;
        if (XmIsMessageBox(w)) {
            XmString s = nullptr;
            XtVaGetValues(w, XmNmessageString, &s, nullptr);
            const KtStr t = KwXmStringText(s);
            if (s)
                XmStringFree(s);
            if (t.length() > 0)
                out += std::string(t.chars()) + "\n";
        }
        if (XmIsText(w) || XmIsTextField(w)) {
            char* t = XmIsText(w) ? XmTextGetString(w) : XmTextFieldGetString(w);
            if (t && *t)
                out += std::string(t) + "\n";
            XtFree(t);
        }
        if (XtIsComposite(w)) {
            CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
            for (Cardinal i = 0; i < c->composite.num_children; ++i)
                out += textsOf(c->composite.children[i]);
        }
        return out;
    }

    // The default answer: No, else OK, else Close; null when the dialog has none of them.
    static const char* declining(Widget dialog) {
        for (const char* label : {"No", "OK", "Close"})
            if (button(dialog, label))
                return label;
        return nullptr;
    }

    static Widget button(Widget w, const char* label) { return apptest::buttonBelow(w, label); }

private:
    void _arm() { _id = XtAppAddTimeOut(kwtest::context(), _interval, _tick, this); }
    static void _tick(XtPointer data, XtIntervalId*) {
        auto* self = static_cast<BoxAnswerer*>(data);
        self->_id = 0;
        self->_visit(self->_root);
        if (!self->_id)
            self->_arm();
    }
    const char* _choose(Widget dialog, const std::string& name, const std::string& text) {
        return _rule ? _rule(dialog, name, text) : declining(dialog);
    }
    // True when a dialog was answered (one per tick, so that nested runs settle between).
    bool _visit(Widget root) {
        if (!root || !XtIsWidget(root) || root->core.being_destroyed)
            return false;
        for (Cardinal i = 0; i < root->core.num_popups; ++i) {
            Widget shell = root->core.popup_list[i];
            // A box over a dialog is answered before the dialog below it.
            if (_visit(shell))
                return true;
            if (XtIsComposite(shell)) {
                CompositeWidget c = reinterpret_cast<CompositeWidget>(shell);
                for (Cardinal k = 0; k < c->composite.num_children; ++k) {
                    Widget dialog = c->composite.children[k];
                    // Menu panes are popups too; they are no dialogs.
                    if (!XtIsManaged(dialog) || !XtIsRealized(dialog) || XmIsRowColumn(dialog))
                        continue;
                    const std::string name = XtName(dialog);
                    const std::string text = textsOf(dialog);
                    const char* label = _choose(dialog, name, text);
                    if (!label)
                        continue;
                    Widget b = button(dialog, label);
                    if (!b)
                        continue;
                    _seen.push_back({name, text});
                    // A button whose callback runs a modal box of its own must find the next
                    // tick armed.
                    if (!_id)
                        _arm();
                    XmAnyCallbackStruct cbs = {XmCR_ACTIVATE, nullptr};
                    XtCallCallbacks(b, XmNactivateCallback, &cbs);
                    return true;
                }
            }
        }
        if (XtIsComposite(root)) {
            CompositeWidget c = reinterpret_cast<CompositeWidget>(root);
            for (Cardinal i = 0; i < c->composite.num_children; ++i)
                if (_visit(c->composite.children[i]))
                    return true;
        }
        return false;
    }

    Widget _root;
    Rule _rule;
    unsigned long _interval;
    std::vector<Seen> _seen;
    XtIntervalId _id = 0;
};

inline time_t modTime(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Replaces the file's contents and gives it back the modification time it had, so that only
// a read of the file can tell the difference.
inline void replaceKeepingTime(const std::string& path, const std::string& text) {
    const time_t before = modTime(path);
    apptest::writeText(path, text);
    struct utimbuf times {before, before};
    utime(path.c_str(), &times);
}

inline bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace filestest
