/*
 * Builds the axis options dialog and keeps its settings usable whether or not its widgets exist.
 * Setters write a stored value and, if the control is there, the control as well; getters prefer
 * the control and fall back on the stored value. `createContents` lays out two titled frames, one
 * for global and one for body axes, starting the controls from the stored values. User actions
 * come back through Xt or the scale's callback and are passed on to the client functions kept in
 * the base class.
 */
#include "widgets/KwAxesDialog.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>

#include <algorithm>

#include "widgets/KwStyle.h"

// The toggle handles start null, which is what tells the setters and getters to work on the stored
// values alone.
KwAxesDialog::KwAxesDialog()
    : _displayGlobalToggle(nullptr), _labelGlobalToggle(nullptr), _labelBodyToggle(nullptr),
      _displayHiddenToggle(nullptr), _displayGlobal(false), _labelGlobal(false), _labelBody(false),
      _displayHidden(false), _sizePercent(60) {
    setTitle("Axis Options");
    setButtons(3);
    setModality(0);
    setResizable(true);
}

KwAxesDialog::~KwAxesDialog() {}

// The last argument suppresses the value-changed callback, so a setting made by the program does
// not reach the client as a user change.
void KwAxesDialog::_setToggle(Widget toggle, bool on) {
    if (toggle)
        XmToggleButtonSetState(toggle, on, False);
}

// A click by the user changes only the widget, not the stored flag. Code that needs the current
// setting must therefore go through the getters and not read the members directly.
bool KwAxesDialog::_toggleState(Widget toggle, bool stored) {
    return toggle ? XmToggleButtonGetState(toggle) != 0 : stored;
}

void KwAxesDialog::setDisplayGlobal(bool on) {
    _displayGlobal = on;
    _setToggle(_displayGlobalToggle, on);
}

void KwAxesDialog::setLabelGlobal(bool on) {
    _labelGlobal = on;
    _setToggle(_labelGlobalToggle, on);
}

void KwAxesDialog::setLabelBody(bool on) {
    _labelBody = on;
    _setToggle(_labelBodyToggle, on);
}

void KwAxesDialog::setDisplayHidden(bool on) {
    _displayHidden = on;
    _setToggle(_displayHiddenToggle, on);
}

void KwAxesDialog::setSizePercent(int percent) {
    // Brings the value into the range the scale is created with: 0 becomes 1 and 5000 becomes
    // 1000.
    _sizePercent = std::max(1, std::min(percent, 1000));
    if (_size.isCreated())
        _size.setValueInt(_sizePercent, false);
}

bool KwAxesDialog::displayGlobal() const {
    return _toggleState(_displayGlobalToggle, _displayGlobal);
}

bool KwAxesDialog::labelGlobal() const {
    return _toggleState(_labelGlobalToggle, _labelGlobal);
}

bool KwAxesDialog::labelBody() const {
    return _toggleState(_labelBodyToggle, _labelBody);
}

bool KwAxesDialog::displayHidden() const {
    return _toggleState(_displayHiddenToggle, _displayHidden);
}

int KwAxesDialog::sizePercent() const {
    return _size.isCreated() ? _size.scaleValue() : _sizePercent;
}

// Shared by all four toggles and does not say which one changed; the client reads the settings
// back through the getters.
void KwAxesDialog::_toggled(XtPointer, XtPointer) {
    _call(_changed);
}

void KwAxesDialog::_displayAllPressed(XtPointer, XtPointer) {
    _call(_displayAll);
}

void KwAxesDialog::_clearAllPressed(XtPointer, XtPointer) {
    _call(_clearAll);
}

// Static because the scale control takes a plain function and a data pointer. The pointer was
// passed as a `KwAxesDialog*` and must be cast back to exactly that type, since the class has two
// bases and their addresses may differ.
void KwAxesDialog::_sizeChanged(KuScaleText*, void* dialog) {
    KwAxesDialog* self = static_cast<KwAxesDialog*>(dialog);
    self->_call(self->_changed);
}

namespace {

// A titled frame holding a form; the form is returned.
Widget titledFrame(Widget parent, const char* name, const char* titleName, const char* title,
                   const char* formName, const KwArgList& attachments) {
    // The attachments belong to the frame, which is the child of the outer form. The returned form
    // is the frame's child, so a caller that wants to attach something to the frame has to take
    // `XtParent` of the result.
    KwArgList frameArgs(attachments);
    frameArgs.add(XmNmarginWidth, 5);
    frameArgs.add(XmNmarginHeight, 5);
    Widget frame = XmCreateFrame(parent, const_cast<char*>(name), frameArgs.args(),
                                 Cardinal(frameArgs.count()));
    KwArgList titleArgs;
    titleArgs.add(XmNlabelString, XtArgVal(titleArgs.xmString(title)));
    // Marks the label as the frame's title; the form created next keeps the default child type and
    // becomes the work area.
    titleArgs.add(XmNchildType, XmFRAME_TITLE_CHILD);
    Widget label = XmCreateLabel(frame, const_cast<char*>(titleName), titleArgs.args(),
                                 Cardinal(titleArgs.count()));
    XtManageChild(label);
    Widget form = XmCreateForm(frame, const_cast<char*>(formName), nullptr, 0);
    XtManageChild(form);
    XtManageChild(frame);
    return form;
}

// `args` is taken by value, so the label string added here belongs to this call's copy and the
// caller's list stays unchanged. The label widget keeps its own copy of the string, which lets the
// list go at return.
Widget toggle(Widget parent, const char* name, const char* label, bool set, KwArgList args) {
    args.add(XmNlabelString, XtArgVal(args.xmString(label)));
    args.add(XmNset, set);
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    Widget w =
        XmCreateToggleButton(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtManageChild(w);
    return w;
}

Widget smallButton(Widget parent, const char* name, const char* label, KwArgList args) {
    args.add(XmNlabelString, XtArgVal(args.xmString(label)));
    args.add(XmNmarginWidth, 5);
    args.add(XmNmarginHeight, 0);
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    Widget w =
        XmCreatePushButton(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtManageChild(w);
    return w;
}

} // namespace

void KwAxesDialog::createContents(Widget form) {
    KwArgList globalAttach;
    globalAttach.attachForm("LRT");
    Widget globalForm = titledFrame(form, "globalFrame", "globalFrameTitle", "Global Axes",
                                    "globalForm", globalAttach);
    KwArgList displayArgs;
    displayArgs.attachForm("LT");
    _displayGlobalToggle =
        toggle(globalForm, "displayGlobalToggle", "Display", _displayGlobal, displayArgs);
    KwArgList labelArgs;
    // A form divides its width into 100 parts by default, so position 50 starts the second toggle
    // at the middle.
    labelArgs.attachPositionNoOffset("L", 50);
    labelArgs.attachForm("T");
    _labelGlobalToggle = toggle(globalForm, "labelGlobalToggle", "Label", _labelGlobal, labelArgs);

    KwArgList bodyAttach;
    bodyAttach.attachForm("LR");
    // Places the body frame 5 pixels under the global frame, reached as the parent of the global
    // form.
    bodyAttach.attachWidget("T", XtParent(globalForm), 5);
    Widget bodyForm =
        titledFrame(form, "bodyFrame", "bodyFrameTitle", "Body Axes", "bodyForm", bodyAttach);
    KwArgList topArgs;
    topArgs.attachForm("LR");
    Widget topForm = XmCreateForm(bodyForm, const_cast<char*>("topForm"), topArgs.args(),
                                  Cardinal(topArgs.count()));

    KwArgList displayAllArgs;
    displayAllArgs.attachForm("LT");
    // The right edge ends 2 pixels before the middle of the form, leaving the other half to the
    // toggles.
    displayAllArgs.attachPosition("R", 50, 2);
    Widget displayAll = smallButton(topForm, "displayAllBtn", "Display All", displayAllArgs);
    KwArgList clearAllArgs;
    clearAllArgs.attachForm("L");
    // Aligns the right edge with that of the button above, so both buttons come out equally wide.
    // `displayAll` must exist by now because two attachments refer to it.
    clearAllArgs.attachOppositeWidgetNoOffset("R", displayAll);
    clearAllArgs.attachWidget("T", displayAll, 5);
    Widget clearAll = smallButton(topForm, "clearAllBtn", "Clear All", clearAllArgs);

    KwArgList toggleFormArgs;
    toggleFormArgs.attachWidgetNoOffset("L", displayAll);
    toggleFormArgs.attachForm("T");
    Widget toggleForm = XmCreateForm(topForm, const_cast<char*>("toggleForm"),
                                     toggleFormArgs.args(), Cardinal(toggleFormArgs.count()));
    KwArgList labelBodyArgs;
    labelBodyArgs.attachFormWithOffset("L", 5);
    labelBodyArgs.attachForm("T");
    _labelBodyToggle = toggle(toggleForm, "labelBodyToggle", "Label", _labelBody, labelBodyArgs);
    KwArgList hiddenArgs;
    hiddenArgs.attachFormWithOffset("L", 5);
    hiddenArgs.attachWidgetNoOffset("T", _labelBodyToggle);
    _displayHiddenToggle =
        toggle(toggleForm, "dispHiddenToggle", "Display Hidden", _displayHidden, hiddenArgs);
    XtManageChild(toggleForm);
    XtManageChild(topForm);

    // Connected only after all four handles have been set by the calls above; the initial states
    // were given as creation arguments and so are not reported as changes.
    for (Widget t :
         {_displayGlobalToggle, _labelGlobalToggle, _labelBodyToggle, _displayHiddenToggle})
        connect(t, XmNvalueChangedCallback, &KwAxesDialog::_toggled, nullptr);
    connect(displayAll, XmNactivateCallback, &KwAxesDialog::_displayAllPressed, nullptr);
    connect(clearAll, XmNactivateCallback, &KwAxesDialog::_clearAllPressed, nullptr);

    _size.setLabel("Size (Percent)");
    // The stored size already lies within this range, as it is either the initial 60 or a value
    // clamped by `setSizePercent`.
    _size.setRangeInt(1, 1000, _sizePercent);
    _size.setTextColumns(4);
    _size.setScaleWidth(200);
    _size.setValueChangedCallback(_sizeChanged, this);
    KwArgList sizeArgs;
    sizeArgs.attachForm("LR");
    sizeArgs.attachWidget("T", topForm, 5);
    // Comes after `topForm` because the attachment names it, and after the label, range and
    // callback have been set on the control. From here on `sizePercent` reads the control, as
    // `isCreated` tells it to.
    _size.create(bodyForm, "scaleText", sizeArgs);
    _size.manage();
}
