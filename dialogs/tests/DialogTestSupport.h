// Test support of the edit dialogs: a watcher that answers every error box and message dialog
// that shows while it lives and keeps their texts, a recorder of previews, small system
// variables, and pressing a dialog's buttons.
#pragma once

#include "widgets/testsupport/KwTestApp.h"

#include <X11/keysym.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/SysVar.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwComboBox2.h"
#include "widgets/KwXUtil.h"

namespace dialogtest {

// Answers the error boxes ("errorMessageBox") and the message dialogs ("exceptionDialog")
// that show while it lives, oldest first in `texts`; the wrapping's line breaks become blanks.
// With details, a message dialog's older messages are shown before its text is taken.
class BoxAnswerer {
public:
    explicit BoxAnswerer(bool withDetails = false) : _state(std::make_shared<State>()) {
        _state->withDetails = withDetails;
        poll(_state);
    }
    ~BoxAnswerer() { _state->active = false; }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    const std::vector<std::string>& texts() const { return _state->texts; }
    std::string joined() const {
        std::string out;
        for (const std::string& t : _state->texts)
            out += (out.empty() ? "" : " | ") + t;
        return out;
    }
    void clear() { _state->texts.clear(); }

private:
    struct State {
        bool active = true;
        bool withDetails = false;
        Widget seen = nullptr;
        int steady = 0;
        std::vector<std::string> texts;
    };

    static std::string flat(std::string text) {
        for (char& c : text)
            if (c == '\n')
                c = ' ';
        return text;
    }

    static void poll(std::shared_ptr<State> state) {
        kwtest::after(20, [state] {
            if (!state->active)
                return;
            Widget box = kwtest::findShown("errorMessageBox");
            Widget messages = box ? nullptr : kwtest::findShown("exceptionDialog");
            Widget shown = box ? box : messages;
            if (shown && shown == state->seen) {
                if (++state->steady >= 3) {
                    if (box) {
                        XmString s = nullptr;
                        XtVaGetValues(box, XmNmessageString, &s, nullptr);
                        state->texts.push_back(flat(KwXmStringText(s).charsOrEmpty()));
                        XmStringFree(s);
                        XtCallCallbacks(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON),
                                        XmNactivateCallback, nullptr);
                    } else {
                        Widget details = kwtest::find(messages, "detailsToggle");
                        if (state->withDetails && details && XtIsManaged(details))
                            XmToggleButtonSetState(details, True, True);
                        Widget text = kwtest::find(messages, "text");
                        char* s = text ? XmTextGetString(text) : nullptr;
                        state->texts.push_back(flat(s ? s : ""));
                        XtFree(s);
                        Widget close = kwtest::find(messages, "CloseBtn");
                        if (!close)
                            close = kwtest::find(messages, "OKBtn");
                        if (close)
                            XtCallCallbacks(close, XmNactivateCallback, nullptr);
                        else
                            kwtest::pressKey(messages, XK_Escape);
                    }
                    state->seen = nullptr;
                    state->steady = 0;
                }
            } else {
                state->seen = shown;
                state->steady = 0;
            }
            poll(state);
        });
    }

    std::shared_ptr<State> _state;
};

// A preview as a dialog reported it: the ids and the value.
struct Preview {
    std::vector<int> ids;
    float value;
    bool operator==(const Preview& o) const { return ids == o.ids && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& os, const Preview& p) {
    os << "{";
    for (int id : p.ids)
        os << id << " ";
    return os << "-> " << p.value << "}";
}

// A system variable with an id, a limit mode and values.
struct VarSpec {
    int id;
    int mode; // 0 none, 1 upper, 2 lower, 3 both
    float upper, lower, guide, guideWeight;
    float upperWeight = -1; // -1: unset (NaN is set, as a file may give it)
    float lowerWeight = -1;
};

inline SysVar makeVar(const VarSpec& s) {
    SysVar v;
    v.id = s.id;
    v.mode = s.mode;
    v.upper = s.upper;
    v.lower = s.lower;
    v.guideValue = s.guide;
    v.guideWeight = s.guideWeight;
    if (s.upperWeight != -1)
        v.setUpperLimitWeight(s.upperWeight);
    if (s.lowerWeight != -1)
        v.setLowerLimitWeight(s.lowerWeight);
    v.name = "var";
    return v;
}

inline std::string fieldText(Widget field) {
    char* s = XmTextFieldGetString(field);
    std::string text = s ? s : "";
    XtFree(s);
    return text;
}

inline void setFieldText(Widget field, const std::string& text) {
    XmTextFieldSetString(field, const_cast<char*>(text.c_str()));
}

// The texts of a combo box's items in list order.
inline std::vector<std::string> comboItemTexts(KwComboBox2& comboBox) {
    XmStringTable items = nullptr;
    int count = 0;
    XtVaGetValues(comboBox.listWidget(), XmNitems, &items, XmNitemCount, &count, nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(KwXmStringText(items[i]).charsOrEmpty());
    return texts;
}

inline void press(Widget button) {
    XtCallCallbacks(button, XmNactivateCallback, nullptr);
}

inline void activate(Widget field) {
    XtCallCallbacks(field, XmNactivateCallback, nullptr);
}

} // namespace dialogtest
