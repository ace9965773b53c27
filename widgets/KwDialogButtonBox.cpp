/*
 * Builds a form holding a row of push buttons chosen by the set number, and lets the caller hook
 * callbacks to them by position. Labels and flags are read while create runs, so they must be set
 * before it; connecting, greying out and the button queries work on the widgets it leaves in
 * _buttons. That vector is in creation order, left to right, and the accessors translate a set
 * number into an index in it.
 */
#include "widgets/KwDialogButtonBox.h"

#include <Xm/Form.h>
#include <Xm/PushB.h>

#include <string>

#include "widgets/KwAccelerator.h"
#include "widgets/KwArgList.h"
#include "widgets/KwStyle.h"

KwDialogButtonBox::KwDialogButtonBox(int buttonSet)
    : okLabel("OK"), applyLabel("Apply"), closeLabel("Close"), cancelLabel("Cancel"),
      helpLabel("Help..."), hasHelp(false), makeDefault(false), resizePolicy(false), _form(nullptr),
      _buttonSet(buttonSet) {}

// Creates one managed button and appends it to _buttons, so the order of calls fixes the index the
// accessors rely on. The form must already exist. A null left means there is no neighbour to
// attach to, as for the first button of a row.
Widget KwDialogButtonBox::_createButton(const KtStr& label, bool isDefault, Widget left) {
    KwArgList args;
    args.add(XmNlabelString, XtArgVal(args.xmString(label.chars())));
    args.add(XmNmarginWidth, KwGetCompactLayout() ? 5 : 10);
    args.add(XmNmarginHeight, KwGetCompactLayout() ? 0 : 2);
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    if (isDefault) {
        args.attachFormWithOffset("TB", 0);
    }
    if (left)
        args.attachWidgetNoOffset("L", left);
    // The name is the label and "Btn", letter for letter.
    std::string name = std::string(label.chars() ? label.chars() : "") + "Btn";
    // The widget name follows the label, so "OK" gives "OKBtn" and a null label gives "Btn";
    // changing a label also changes which X resource entries match by name.
    Widget button = XmCreatePushButton(_form, const_cast<char*>(name.c_str()), args.args(),
                                       Cardinal(args.count()));
    XtManageChild(button);
    if (isDefault)
        XtVaSetValues(_form, XmNdefaultButton, button, nullptr);
    _buttons.push_back(button);
    return button;
}

void KwDialogButtonBox::create(Widget parent, const char* name, Widget attachBelow, int offset) {
    KwArgList args;
    args.attachForm("LRB");
    if (attachBelow)
        args.attachWidget("T", attachBelow, offset);
    if (resizePolicy)
        args.add(XmNresizePolicy, XmRESIZE_GROW);
    else
        args.add(XmNresizable, False);
    _form = XmCreateForm(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));

    Widget last = nullptr;
    switch (_buttonSet) {
    case 1:
        last = _createButton(okLabel, makeDefault, nullptr);
        break;
    case 2:
        last = _createButton(okLabel, makeDefault, nullptr);
        last = _createButton(cancelLabel, false, last);
        break;
    case 3:
        last = _createButton(closeLabel, makeDefault, nullptr);
        break;
    case 4:
        // In this set makeDefault picks Apply, the middle button, and not OK.
        last = _createButton(okLabel, false, nullptr);
        last = _createButton(applyLabel, makeDefault, last);
        last = _createButton(cancelLabel, false, last);
        break;
    case 5:
        last = _createButton(applyLabel, makeDefault, nullptr);
        last = _createButton(cancelLabel, false, last);
        break;
    default:
        break;
    }
    // Help comes last because helpButton takes the final entry. In set 4 it is index 3; in set 0
    // last is still null, so Help stands alone at index 0.
    if (hasHelp)
        _createButton(helpLabel, false, last);
    for (Widget button : _buttons)
        _column.add(button);
    // This must follow button creation, since cancelButton looks into _buttons. Sets 0 and 1 yield
    // null and get no Escape key.
    if (Widget cancel = cancelButton())
        KwAddAccelerator(cancel, KtStr("<Key>Esc"));
}

void KwDialogButtonBox::manage() {
    if (_form)
        XtManageChild(_form);
}

void KwDialogButtonBox::hide() {
    if (_form)
        XtUnmanageChild(_form);
}

// Returns null for an index outside the row, so the connect methods and accessors simply find
// nothing before create.
Widget KwDialogButtonBox::_button(int index) const {
    return index >= 0 && index < int(_buttons.size()) ? _buttons[size_t(index)] : nullptr;
}

void KwDialogButtonBox::connect1(XtCallbackProc first, XtPointer clientData) {
    if (Widget b = _button(0))
        XtAddCallback(b, XmNactivateCallback, first, clientData);
}

// Positions count, not roles: in set 5 first is Apply and second is Cancel. In set 1 with Help,
// index 1 is the Help button, so the variant must match the set.
void KwDialogButtonBox::connect2(XtCallbackProc first, XtCallbackProc second,
                                 XtPointer clientData) {
    connect1(first, clientData);
    if (Widget b = _button(1))
        XtAddCallback(b, XmNactivateCallback, second, clientData);
}

void KwDialogButtonBox::connect3(XtCallbackProc first, XtCallbackProc second, XtCallbackProc third,
                                 XtPointer clientData) {
    connect2(first, second, clientData);
    if (Widget b = _button(2))
        XtAddCallback(b, XmNactivateCallback, third, clientData);
}

void KwDialogButtonBox::connectHelp(XtCallbackProc help, XtPointer clientData) {
    if (Widget b = helpButton())
        XtAddCallback(b, XmNactivateCallback, help, clientData);
}

void KwDialogButtonBox::setSensitive(bool sensitive) {
    for (Widget b : _buttons)
        XtSetSensitive(b, sensitive);
}

Widget KwDialogButtonBox::okButton() const {
    return (_buttonSet == 1 || _buttonSet == 2 || _buttonSet == 4) ? _button(0) : nullptr;
}

Widget KwDialogButtonBox::applyButton() const {
    if (_buttonSet == 4)
        return _button(1);
    if (_buttonSet == 5)
        return _button(0);
    return nullptr;
}

Widget KwDialogButtonBox::cancelButton() const {
    switch (_buttonSet) {
    case 2:
    case 5:
        return _button(1);
    case 3:
        return _button(0);
    case 4:
        return _button(2);
    default:
        return nullptr;
    }
}

// Relies on create adding Help after the buttons of the set.
Widget KwDialogButtonBox::helpButton() const {
    return hasHelp && !_buttons.empty() ? _buttons.back() : nullptr;
}
