/*
 * Builds and runs a Motif row that edits one optional bound. The toggle and the option menu hold
 * the row's state themselves: reading the row asks those widgets which fields count, so no
 * separate mode flag can drift from the screen. Setting a value fills the fields and moves the
 * wheel, while typing and wheel turns flow back through one value callback. The row must be
 * created before it can show or read a bound; until then setting does nothing and reading gives
 * the unbounded value.
 */
#include "dialogs/ScaleLimitRow.h"

#include "dialogs/DialogWidgets.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cfloat>
#include <climits>

#include "toolkit/KtMessageList.h"
#include "toolkit/KtTextValidator.h"
#include "widgets/KwArgList.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

namespace {

// The row's fields start insensitive, as the row's toggle does.
Widget field(Widget parent, const char* name, int columns, KwArgList& args) {
    Widget w = CreateDialogTextField(parent, name, columns, args);
    KwSetSensitive(w, false);
    return w;
}

} // namespace

// A wheel turn reports through the same callback as Return in the field, so an owner handles both
// in one place. The callback may be unset.
void ScaleLimitRow::WheelDelegate::preview(float v) {
    if (row->_valueCallback)
        row->_valueCallback(row, row->_userData, v);
}

// Traversal to the field brings on its focus callback, so the owner learns of it by way of
// _focusIn.
void ScaleLimitRow::WheelDelegate::focusValueField() {
    if (row->_valueField)
        XmProcessTraversal(row->_valueField, XmTRAVERSE_CURRENT);
}

// A null value empties the field. The row listens to the field's activate callback and not to text
// changes, so this write does not come back as a typed value.
void ScaleLimitRow::WheelDelegate::showValue(const KtNullable<float>& v) {
    if (row->_valueField)
        KwTextFieldSetString(row->_valueField,
                             v.isNull ? "" : KtFormatFloat(nullptr, v.value).chars());
}

// The widgets start null because several methods test them to tell whether create has run.
ScaleLimitRow::ScaleLimitRow()
    : _frame(nullptr), _toggle(nullptr), _form(nullptr), _optionMenu(nullptr),
      _valueItem(nullptr), _referenceItem(nullptr), _valueForm(nullptr), _valueField(nullptr),
      _referenceForm(nullptr), _idField(nullptr), _referenceField(nullptr),
      _focusCallback(nullptr), _valueCallback(nullptr), _userData(nullptr), _focus(false),
      _wheelDelegate(this) {
    // The wheel is given the address of a member, and that member points back to the row. The row
    // must therefore stay where it was built, which the deleted copy operations ensure.
    LimitEditingWidgetsUtil::setUpWheel(_wheel, &_wheelDelegate);
}

ScaleLimitRow::~ScaleLimitRow() = default;

// Both callbacks share one userData, and either may be null. A later call replaces all three.
void ScaleLimitRow::setCallbacks(FocusCallback focus, ValueCallback value, void* userData) {
    _focusCallback = focus;
    _valueCallback = value;
    _userData = userData;
}

void ScaleLimitRow::create(Widget parent, const char* title, const KwArgList& extra) {
    KwArgList frameArgs(extra);
    frameArgs.add(XmNmarginWidth, 5);
    frameArgs.add(XmNmarginHeight, 5);
    _frame = XmCreateFrame(parent, const_cast<char*>("frame"), frameArgs.args(),
                           Cardinal(frameArgs.count()));

    KwArgList toggleArgs;
    // As the frame's title child the toggle lies outside the form, so it can still be clicked
    // while the form is insensitive.
    toggleArgs.add(XmNchildType, XmFRAME_TITLE_CHILD);
    toggleArgs.add(XmNlabelString, XtArgVal(toggleArgs.xmString(title)));
    _toggle = XmCreateToggleButton(_frame, const_cast<char*>("toggle"), toggleArgs.args(),
                                   Cardinal(toggleArgs.count()));
    XtAddCallback(_toggle, XmNvalueChangedCallback, _toggled, this);
    XtManageChild(_toggle);

    _form = XmCreateForm(_frame, const_cast<char*>("form"), nullptr, 0);
    // Matches the toggle's initial off state; _toggled changes both together from then on.
    XtSetSensitive(_form, False);
    XtManageChild(_form);

    Widget pane = XmCreatePulldownMenu(_form, const_cast<char*>("optionPane"), nullptr, 0);
    KwArgList valueItemArgs;
    valueItemArgs.add(XmNlabelString, XtArgVal(valueItemArgs.xmString("Value")));
    _valueItem = XmCreatePushButton(pane, const_cast<char*>("ValueItem"), valueItemArgs.args(),
                                    Cardinal(valueItemArgs.count()));
    XtAddCallback(_valueItem, XmNactivateCallback, _valueChosen, this);
    XtManageChild(_valueItem);
    KwArgList referenceItemArgs;
    referenceItemArgs.add(XmNlabelString, XtArgVal(referenceItemArgs.xmString("Measured")));
    _referenceItem =
        XmCreatePushButton(pane, const_cast<char*>("ReferenceItem"), referenceItemArgs.args(),
                           Cardinal(referenceItemArgs.count()));
    XtAddCallback(_referenceItem, XmNactivateCallback, _referenceChosen, this);
    XtManageChild(_referenceItem);

    KwArgList menuArgs;
    menuArgs.add(XmNsubMenuId, XtArgVal(pane));
    // The menu starts on "Value", in step with the value form being the one mapped at first.
    // isMeasured reads this same resource.
    menuArgs.add(XmNmenuHistory, XtArgVal(_valueItem));
    menuArgs.attachForm("LTB");
    _optionMenu = XmCreateOptionMenu(_form, const_cast<char*>("optionMenu"), menuArgs.args(),
                                     Cardinal(menuArgs.count()));
    // The menu has no label of its own; the frame's title names the row.
    Widget optionLabel = XmOptionLabelGadget(_optionMenu);
    if (optionLabel)
        XtUnmanageChild(optionLabel);
    KwApplyOptionMenuStyle(_optionMenu);
    XtManageChild(_optionMenu);

    KwArgList valueFormArgs;
    // The value form and the reference form get the same attachments and so share one place beside
    // the menu.
    valueFormArgs.attachForm("TBR");
    valueFormArgs.attachWidget("L", _optionMenu, 10);
    _valueForm = XmCreateForm(_form, const_cast<char*>("value_form"), valueFormArgs.args(),
                              Cardinal(valueFormArgs.count()));
    KwArgList wheelArgs;
    wheelArgs.attachForm("LTB");
    // The wheel comes before the text field because the field is attached to the wheel's form.
    _wheel.create(_valueForm, "thumbwheel", wheelArgs);
    _wheel.manage();
    KwArgList valueArgs;
    valueArgs.attachForm("TB");
    valueArgs.attachWidget("L", _wheel.form(), 0);
    _valueField = field(_valueForm, "text", 11, valueArgs);
    XtAddCallback(_valueField, XmNfocusCallback, _focusIn, this);
    XtAddCallback(_valueField, XmNlosingFocusCallback, _focusOut, this);
    XtAddCallback(_valueField, XmNactivateCallback, _activated, this);
    XtManageChild(_valueForm);

    KwArgList referenceFormArgs;
    referenceFormArgs.attachForm("TBR");
    referenceFormArgs.attachWidget("L", _optionMenu, 10);
    // The form is managed but not mapped: it takes part in the layout from the start without being
    // seen. Switching modes then only maps and unmaps, and the row keeps its size.
    referenceFormArgs.add(XmNmappedWhenManaged, False);
    _referenceForm =
        XmCreateForm(_form, const_cast<char*>("reference_form"), referenceFormArgs.args(),
                     Cardinal(referenceFormArgs.count()));
    KwArgList idLabelArgs;
    idLabelArgs.attachForm("TBL");
    Widget idLabel = CreateDialogLabel(_referenceForm, "idLabel", "ID :", idLabelArgs);
    KwArgList idArgs;
    idArgs.attachForm("TB");
    idArgs.attachWidget("L", idLabel, 0);
    _idField = field(_referenceForm, "idText", 4, idArgs);
    KwArgList referenceLabelArgs;
    referenceLabelArgs.attachForm("TB");
    referenceLabelArgs.attachWidget("L", _idField, 10);
    Widget referenceLabel =
        CreateDialogLabel(_referenceForm, "referenceLabel", "Reference :", referenceLabelArgs);
    KwArgList referenceArgs;
    referenceArgs.attachForm("TB");
    referenceArgs.attachWidget("L", referenceLabel, 0);
    _referenceField = field(_referenceForm, "referenceText", 10, referenceArgs);
    XtManageChild(_referenceForm);
}

void ScaleLimitRow::manage() {
    if (_frame)
        XtManageChild(_frame);
}

// "Value" maps the value form, "Measured" the reference form; never both.
void ScaleLimitRow::_select(bool measured) {
    // Needed when setValue switches the mode, since no menu item was clicked then. Without it
    // isMeasured would go on reporting the old choice.
    XtVaSetValues(_optionMenu, XmNmenuHistory, measured ? _referenceItem : _valueItem, nullptr);
    XtSetMappedWhenManaged(_valueForm, !measured);
    XtSetMappedWhenManaged(_referenceForm, measured);
}

void ScaleLimitRow::_setToggle(bool on, bool notify) {
    XmToggleButtonSetState(_toggle, on, notify);
}

// Only sensitivity changes here. The texts stay in the fields, so switching the bound off and on
// again brings back what was typed, and the value callback is not called.
void ScaleLimitRow::_toggled(Widget, XtPointer clientData, XtPointer callData) {
    ScaleLimitRow* row = static_cast<ScaleLimitRow*>(clientData);
    const bool on = static_cast<XmToggleButtonCallbackStruct*>(callData)->set == XmSET;
    XtSetSensitive(row->_form, on);
    KwSetSensitive(row->_valueField, on);
    KwSetSensitive(row->_idField, on);
    KwSetSensitive(row->_referenceField, on);
}

void ScaleLimitRow::_valueChosen(Widget, XtPointer clientData, XtPointer) {
    static_cast<ScaleLimitRow*>(clientData)->_select(false);
}

void ScaleLimitRow::_referenceChosen(Widget, XtPointer clientData, XtPointer) {
    static_cast<ScaleLimitRow*>(clientData)->_select(true);
}

void ScaleLimitRow::_focusIn(Widget, XtPointer clientData, XtPointer) {
    ScaleLimitRow* row = static_cast<ScaleLimitRow*>(clientData);
    // The flag is set before the callback runs, so hasFocus already gives the new state inside it.
    row->_focus = true;
    if (row->_focusCallback)
        row->_focusCallback(row, row->_userData);
}

void ScaleLimitRow::_focusOut(Widget, XtPointer clientData, XtPointer) {
    ScaleLimitRow* row = static_cast<ScaleLimitRow*>(clientData);
    // Motif calls this while the focus is still leaving, but the flag is cleared first and the
    // owner sees the row as unfocused.
    row->_focus = false;
    if (row->_focusCallback)
        row->_focusCallback(row, row->_userData);
}

// Return moves the wheel to the typed number before the owner is told, so both agree when the
// callback runs. Text that does not parse is reported as 0, without a message.
void ScaleLimitRow::_activated(Widget, XtPointer clientData, XtPointer) {
    ScaleLimitRow* row = static_cast<ScaleLimitRow*>(clientData);
    const float v = row->textValue();
    LimitEditingWidgetsUtil::setWheelPosition(row->_wheel, LimitEditingWidgetsUtil::wheelUnits(v));
    if (row->_valueCallback)
        row->_valueCallback(row, row->_userData, v);
}

void ScaleLimitRow::setValue(const KhScaleDefData::ScaleFloat& v, float unbounded) {
    if (!_frame)
        return;
    // All three fields are emptied first, so no text from the mode shown before is left in the
    // hidden form.
    KwTextFieldSetString(_valueField, "");
    KwTextFieldSetString(_idField, "");
    KwTextFieldSetString(_referenceField, "");
    // The toggle is first set to the opposite state without notification, so that setting it
    // with notification always runs its handler and the fields' sensitivity follows it.
    if (v.measuredId != 0) {
        // A non-zero measuredId decides before the value is compared with unbounded, so a measured
        // reference that happens to equal the unbounded value still shows as a bound.
        _setToggle(false, false);
        _select(true);
        _setToggle(true, true);
        KwTextFieldSetInt(_idField, v.measuredId);
        KwTextFieldSetFloat(_referenceField, nullptr, v.value);
        _wheel.homeValue = 0;
        LimitEditingWidgetsUtil::setWheelPosition(_wheel, 0);
        return;
    }
    // The comparison is exact, so the caller must pass the very number that stands for "no bound".
    // With unbounded 100, a value of 100 switches the toggle off and leaves the fields empty,
    // while 99.5 switches it on and is shown.
    const bool bounded = !(v.value == unbounded);
    _setToggle(!bounded, false);
    _select(false);
    _setToggle(bounded, true);
    if (!bounded)
        return;
    KwTextFieldSetFloat(_valueField, nullptr, v.value);
    const int units = LimitEditingWidgetsUtil::wheelUnits(v.value);
    // The home value and the position are set alike, so the wheel starts out at its home.
    _wheel.homeValue = units;
    LimitEditingWidgetsUtil::setWheelPosition(_wheel, units);
}

// With the toggle off the fields are not looked at, whatever they hold. When a field fails to
// parse, the result is a default ScaleFloat, and the message is what tells it from a value that
// was read.
KhScaleDefData::ScaleFloat ScaleLimitRow::value(float unbounded) const {
    typedef KhScaleDefData::ScaleFloat ScaleFloat;
    if (!_frame || !XmToggleButtonGetState(_toggle))
        return ScaleFloat(unbounded);
    if (!isMeasured()) {
        float v = 0;
        if (!KwTextFieldGetFloat(_valueField, nullptr, &v, -FLT_MAX, FLT_MAX)) {
            KtReportError("Invalid value.");
            return ScaleFloat();
        }
        return ScaleFloat(v);
    }
    // The ID is checked before the reference and a failure returns at once, so one call reports at
    // most one problem.
    int id = 0;
    if (!KwTextFieldGetInt(_idField, nullptr, &id, INT_MIN, INT_MAX)) {
        KtReportError("Invalid ID");
        return ScaleFloat();
    }
    float reference = 0;
    if (!KwTextFieldGetFloat(_referenceField, nullptr, &reference, -FLT_MAX, FLT_MAX)) {
        KtReportError("Invalid Reference");
        return ScaleFloat();
    }
    // The zero in the middle is the offset, for which the row has no field.
    return ScaleFloat(reference, 0.0f, id);
}

float ScaleLimitRow::textValue() const {
    float v = 0;
    // The null test lets this be called before create.
    if (!_valueField || !KwTextFieldGetFloat(_valueField, nullptr, &v, -FLT_MAX, FLT_MAX))
        return 0;
    return v;
}

bool ScaleLimitRow::isMeasured() const {
    if (!_optionMenu)
        return false;
    Widget shown = nullptr;
    XtVaGetValues(_optionMenu, XmNmenuHistory, &shown, nullptr);
    // Whatever is not the value item counts as measured, so a third menu item would need a change
    // here.
    return shown != _valueItem;
}
