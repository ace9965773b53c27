/*
 * Implements a push button with a read-only scrolled text below it and a free form area to the
 * button's right, plus a variant with a small toggle in front. Text, label and default text are
 * stored first and shown when the widgets exist, so they may be set before or after `create`. The
 * widgets carry callbacks that point back to the object: destroying the widgets clears the
 * handles, and destroying the object removes the callbacks. In the variant the toggle follows the
 * text, and unticking it empties the text.
 */
#include "widgets/KwBtnText.h"

#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

KwBtnText::KwBtnText()
    : _tag(recordTag), _form(nullptr), _button(nullptr), _text(nullptr), _childArea(nullptr),
      _defaultText(""), _activateCallback(nullptr), _activateData(nullptr) {}

// The widgets are not destroyed here and may live longer than the object, so the callbacks holding
// `this` have to go. A null `_form` means that nothing was created or that the widgets have
// already been destroyed.
KwBtnText::~KwBtnText() {
    if (!_form)
        return;
    XtRemoveCallback(_form, XmNdestroyCallback, _destroyed, this);
    if (_button)
        XtRemoveCallback(_button, XmNactivateCallback, _activated, this);
}

// Clearing the handles makes later calls such as `setText` store their value without touching
// destroyed widgets, and lets the destructor return early.
void KwBtnText::_destroyed(Widget, XtPointer clientData, XtPointer) {
    KwBtnText* self = static_cast<KwBtnText*>(clientData);
    self->_form = self->_button = self->_text = self->_childArea = nullptr;
}

void KwBtnText::setText(const char* text) {
    _textValue = text ? KtStr(text) : KtStr();
    showText();
}

void KwBtnText::setLabel(const char* label) {
    _label = label ? KtStr(label) : KtStr();
    // A null label clears the stored one but leaves the text on an existing button as it is.
    if (_button && label)
        KwSetLabelString(_button, label);
}

void KwBtnText::setDefaultText(const char* text) {
    _defaultText = text ? text : "";
    showText();
}

// Falls back on the default text when the stored text is null or empty. The default is only
// displayed and never copied into `_textValue`.
void KwBtnText::showText() {
    if (!_text)
        return;
    if (!_textValue.isNull() && _textValue.length() > 0) {
        // The insertion point ends behind the text, so the end of a long path stays visible.
        KwTextSetString(_text, _textValue.chars());
        return;
    }
    KwTextSetString(_text, _defaultText.chars());
    // The default text is shown from its beginning, unlike a real value, which is shown from its
    // end.
    XmTextSetInsertionPosition(_text, 0);
}

Widget KwBtnText::buildButton(Widget parent, const char* name, const KwArgList& args) {
    KwArgList list(args);
    // Without a stored label no label resource is set, and Motif then shows the widget's name.
    if (!_label.isNull())
        list.add(XmNlabelString, XtArgVal(list.xmString(_label.chars())));
    list.add(XmNmarginWidth, KwGetCompactLayout() ? 5 : 10);
    if (KwGetCompactLayout())
        list.add(XmNmarginHeight, 0);
    list.add(XmNshadowThickness, KwGetShadowThickness());
    list.add(XmNhighlightThickness, KwGetHighlightThickness());
    Widget button =
        XmCreatePushButton(parent, const_cast<char*>(name), list.args(), Cardinal(list.count()));
    XtManageChild(button);
    XtAddCallback(button, XmNactivateCallback, _activated, this);
    return button;
}

Widget KwBtnText::createButton(Widget parent, const char* name, const KwArgList& args) {
    _button = buildButton(parent, name, args);
    return _button;
}

void KwBtnText::_activated(Widget, XtPointer clientData, XtPointer) {
    KwBtnText* self = static_cast<KwBtnText*>(clientData);
    if (self->_activateCallback)
        self->_activateCallback(self, self->_activateData);
}

// The order of creation follows the attachments: the text hangs below the button, and the child
// area is attached to both. The outer form is left unmanaged, so the caller has to call `manage`
// to make it appear.
void KwBtnText::create(Widget parent, const char* name, const KwArgList& args, Widget* textWidget) {
    _form = XmCreateForm(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtAddCallback(_form, XmNdestroyCallback, _destroyed, this);
    KwArgList buttonArgs;
    buttonArgs.attachForm("LT");
    Widget button = createButton(_form, "pushBtnOrForm", buttonArgs);

    const int gap = KwGetCompactLayout() ? 3 : 5;
    KwArgList textArgs;
    if (!_textValue.isNull())
        textArgs.add(XmNvalue, XtArgVal(_textValue.chars()));
    textArgs.add(XmNcursorPositionVisible, False);
    textArgs.attachFormWithOffset("L", 15);
    textArgs.attachForm("R");
    textArgs.attachWidget("T", button, gap);
    textArgs.add(XmNshadowThickness, KwGetShadowThickness());
    textArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    _text = XmCreateScrolledText(_form, const_cast<char*>("text"), textArgs.args(),
                                 Cardinal(textArgs.count()));
    XtManageChild(_text);
    KwSetMultiLineEditable(_text, false);

    // Shadows that match the text's background, on the text and its horizontal scroll bar.
    Pixel background = 0, top = 0, bottom = 0;
    Colormap colormap = 0;
    XtVaGetValues(_text, XmNbackground, &background, XmNcolormap, &colormap, nullptr);
    // Computes shadow colours from the background; the null arguments skip the foreground and
    // select colours, which are not needed here.
    XmGetColors(XtScreen(_text), colormap, background, nullptr, &top, &bottom, nullptr);
    XtVaSetValues(_text, XmNbackground, background, XmNtopShadowColor, top, XmNbottomShadowColor,
                  bottom, nullptr);
    Widget horizontal = nullptr;
    // `XmCreateScrolledText` returns the text widget itself, so its scroll bars are resources of
    // its parent, the scrolled window.
    XtVaGetValues(XtParent(_text), XmNhorizontalScrollBar, &horizontal, nullptr);
    if (horizontal)
        XtVaSetValues(horizontal, XmNbackground, background, XmNtopShadowColor, top,
                      XmNbottomShadowColor, bottom, nullptr);

    KwArgList areaArgs;
    // The area takes the space right of the button and ends `gap` pixels above the text: 3 in the
    // compact layout, otherwise 5.
    areaArgs.attachWidgetNoOffset("L", button);
    areaArgs.attachForm("RT");
    // The form child is the text's scrolled window.
    areaArgs.attachWidget("B", XtParent(_text), gap);
    _childArea = XmCreateForm(_form, const_cast<char*>("childArea"), areaArgs.args(),
                              Cardinal(areaArgs.count()));
    XtManageChild(_childArea);
    // A stored text was already given as `XmNvalue`, so only the insertion point has to move to
    // the end. With no text, `showText` puts in the default.
    if (!_textValue.isNull() && _textValue.length() > 0)
        XmTextSetInsertionPosition(_text, XmTextGetLastPosition(_text));
    else
        showText();
    if (textWidget)
        *textWidget = _text;
}

void KwBtnText::manage() {
    if (_form)
        XtManageChild(_form);
}

void KwBtnText::unmanage() {
    if (_form)
        XtUnmanageChild(_form);
}

// Mode 1 makes the client callback run on unticking only, unless the mode is changed; see
// `_toggled`.
KwOptBtnText::KwOptBtnText()
    : _toggle(nullptr), _mode(1), _toggleCallback(nullptr), _toggleData(nullptr),
      _outerForm(nullptr) {}

// Handles this class's own two callbacks; the base destructor then removes those of the inner form
// and button. Testing `_outerForm` covers `_toggle` too, as `_destroyed` clears them together.
KwOptBtnText::~KwOptBtnText() {
    if (!_outerForm)
        return;
    XtRemoveCallback(_outerForm, XmNdestroyCallback, _destroyed, this);
    XtRemoveCallback(_toggle, XmNvalueChangedCallback, _toggled, this);
}

void KwOptBtnText::_destroyed(Widget, XtPointer clientData, XtPointer) {
    KwOptBtnText* self = static_cast<KwOptBtnText*>(clientData);
    self->_outerForm = self->_toggle = nullptr;
}

// Ticks the toggle for a non-empty text and unticks it for a null or empty one, without
// notification, so `_toggled` does not run and the client is not called.
void KwOptBtnText::setText(const char* text) {
    if (_toggle)
        XmToggleButtonSetState(_toggle, text && *text, False);
    KwBtnText::setText(text);
}

void KwOptBtnText::create(Widget parent, const char* name, const KwArgList& args,
                          Widget* textWidget) {
    _outerForm = XmCreateForm(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtAddCallback(_outerForm, XmNdestroyCallback, _destroyed, this);
    KwArgList springArgs;
    springArgs.attachForm("LTB");
    _springBox.setVertical(true);
    _springBox.create(_outerForm, "toggleButtonSpringBox", springArgs);

    KwArgList toggleArgs;
    toggleArgs.add(XmNlabelString, XtArgVal(toggleArgs.xmString("")));
    toggleArgs.add(XmNindicatorOn, False);
    toggleArgs.add(XmNmarginWidth, 2);
    toggleArgs.add(XmNshadowThickness, 2);
    toggleArgs.add(XmNwidth, 15);
    toggleArgs.add(XmNheight, 15);
    toggleArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    // Keeps the toggle at 15 by 15 pixels instead of letting it shrink to its label.
    toggleArgs.add(XmNrecomputeSize, False);
    toggleArgs.attachForm("LT");
    _toggle = XmCreateToggleButton(_springBox.form(), const_cast<char*>("toggleBtn"),
                                   toggleArgs.args(), Cardinal(toggleArgs.count()));
    XtManageChild(_toggle);
    // Takes the initial state from a text set before creation, when `setText` had no toggle to
    // update.
    XmToggleButtonSetState(_toggle, !text().isNull() && text().length() > 0, False);
    XtAddCallback(_toggle, XmNvalueChangedCallback, _toggled, this);
    _springBox.manage();

    KwArgList partArgs;
    partArgs.attachWidget("L", _springBox.form(), KwGetCompactLayout() ? 2 : 5);
    partArgs.attachForm("T");
    // The base class builds its form inside the outer one, to the right of the toggle's box.
    // Unlike the base `create`, this one also manages everything, including the outer form.
    KwBtnText::create(_outerForm, "btn", partArgs, textWidget);
    KwBtnText::manage();
    XtManageChild(_outerForm);
}

bool KwOptBtnText::isEnabled() const {
    return _toggle && XmToggleButtonGetState(_toggle);
}

// With `notify` set, a change runs `_toggled` just as a click does, so switching off also empties
// the text; without it only the toggle changes.
void KwOptBtnText::setEnabled(bool enabled, bool notify) {
    if (_toggle)
        XmToggleButtonSetState(_toggle, enabled, notify);
}

void KwOptBtnText::_toggled(Widget, XtPointer clientData, XtPointer callData) {
    KwOptBtnText* self = static_cast<KwOptBtnText*>(clientData);
    const bool on = static_cast<XmToggleButtonCallbackStruct*>(callData)->set != 0;
    // Mode 0 calls the client on ticking, 1 on unticking and 2 on both; any other value calls it
    // on neither.
    const bool callsOnTick = self->_mode == 0 || self->_mode == 2;
    const bool callsOnUntick = self->_mode == 1 || self->_mode == 2;
    if (!on)
        self->KwBtnText::setText("");
    if (self->_toggleCallback && (on ? callsOnTick : callsOnUntick))
        self->_toggleCallback(self, self->_toggleData);
}
