// A push button above a read-only scrolled text that shows the value the button changes (a
// path, a name), and its optional variant with an enabling toggle in front of it.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>

#include "toolkit/KtStr.h"
#include "widgets/KwArgList.h"
#include "widgets/KwLayout.h"

class KwBtnText {
public:
    typedef void (*ActivateCallback)(KwBtnText* widget, void* userData);
    static const int64_t recordTag = 10031747;

    KwBtnText();
    // Also takes its callbacks off widgets that outlive it.
    virtual ~KwBtnText();
    KwBtnText(const KwBtnText&) = delete;
    KwBtnText& operator=(const KwBtnText&) = delete;

    // Stores the text (null or empty: the default text is shown) and shows it.
    virtual void setText(const char* text);
    // Builds the button under the form; a derived class may build its own control here.
    virtual Widget createButton(Widget parent, const char* name, const KwArgList& args);
    // Builds the form (unmanaged) with the button "pushBtnOrForm", the read-only scrolled text
    // "text" below it and the form "childArea" to the right of the button; the text widget
    // goes to *textWidget when it is given.
    virtual void create(Widget parent, const char* name, const KwArgList& args,
                        Widget* textWidget = nullptr);

    void setLabel(const char* label);
    void setDefaultText(const char* text);
    void setActivateCallback(ActivateCallback callback, void* userData) {
        _activateCallback = callback;
        _activateData = userData;
    }
    // Writes the text, or the default text with the insertion point at 0 (widgets only).
    void showText();
    void manage();
    void unmanage();

    Widget form() const { return _form; }
    Widget button() const { return _button; }
    Widget textWidget() const { return _text; }
    Widget childArea() const { return _childArea; }
    const KtStr& text() const { return _textValue; }

protected:
    // The managed push button with the stored label and the style's margins and thicknesses.
    Widget buildButton(Widget parent, const char* name, const KwArgList& args);

private:
    static void _activated(Widget, XtPointer, XtPointer);
    static void _destroyed(Widget, XtPointer, XtPointer);

    // The record's tag (recordTag), part of its layout; nothing reads it.
    [[maybe_unused]] int64_t _tag;
    Widget _form;
    Widget _button;
    Widget _text;
    Widget _childArea;
    KtStr _label;
    KtStr _defaultText;
    KtStr _textValue;
    ActivateCallback _activateCallback;
    void* _activateData;
};

// A KwBtnText with a toggle in front that enables the value; unticking clears the text.
class KwOptBtnText : public KwBtnText {
public:
    typedef void (*ToggleCallback)(KwOptBtnText* widget, void* userData);

    KwOptBtnText();
    ~KwOptBtnText() override;

    // The toggle follows the text (ticked when not empty) without calling back.
    void setText(const char* text) override;
    // The form with the toggle "toggleBtn" in the spring box "toggleButtonSpringBox" and the
    // button-and-text part "btn" to its right; the form is managed.
    void create(Widget parent, const char* name, const KwArgList& args,
                Widget* textWidget = nullptr) override;

    bool isEnabled() const;
    void setEnabled(bool enabled, bool notify);
    // What the toggle does: 0 calls back when ticked, 1 (default) when unticked after the
    // text is cleared, 2 both; unticking always clears the text.
    void setMode(int mode) { _mode = mode; }
    void setToggleCallback(ToggleCallback callback, void* userData) {
        _toggleCallback = callback;
        _toggleData = userData;
    }
    Widget toggle() const { return _toggle; }
    Widget outerForm() const { return _outerForm; }

private:
    static void _toggled(Widget, XtPointer, XtPointer);
    static void _destroyed(Widget, XtPointer, XtPointer);

    Widget _toggle;
    KwSpringBox _springBox;
    int _mode;
    ToggleCallback _toggleCallback;
    void* _toggleData;
    Widget _outerForm;
};
