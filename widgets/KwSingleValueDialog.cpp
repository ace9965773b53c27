/*
 * Builds a dialog around one labelled text field and gives it typed access as an int, a float or a
 * string. The field exists only once createContents has run, so before that the setters do nothing
 * and the numeric getters return false. Return in the field goes to pressForReturn. The float form
 * adds optional bounds, which are tested in preOk and not while reading or setting the value.
 */
#include "widgets/KwSingleValueDialog.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>

#include <cfloat>
#include <climits>

#include "toolkit/KtTextValidator.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

KwSingleValueDialogBase::KwSingleValueDialogBase()
    : _infoLabel(nullptr), _valueText(nullptr), _valueLabel("Value"), _columns(5) {
    setButtons(2);
    setTitle(" ");
}

KwSingleValueDialogBase::~KwSingleValueDialogBase() {}

void KwSingleValueDialogBase::show() {
    // The text is read before the base class shows the dialog, so a field that does not exist yet
    // counts as empty and is not selected.
    const KtStr text = _valueText ? KwTextFieldGetString(_valueText) : KtStr("");
    KwDialog<KwSingleValueDialogBase>::show();
    if (_valueText && text.length() > 0)
        selectAll();
}

void KwSingleValueDialogBase::selectAll() {
    if (_valueText)
        KwTextFieldSelectAll(_valueText);
}

void KwSingleValueDialogBase::clearValue() {
    if (_valueText)
        KwTextFieldSetString(_valueText, "");
}

void KwSingleValueDialogBase::createContents(Widget form) {
    const int gap = KwGetCompactLayout() ? 8 : 15;
    KwArgList separatorArgs;
    separatorArgs.attachForm("LRB");
    separatorArgs.add(XmNbottomOffset, gap);
    Widget separator = XmCreateSeparator(form, const_cast<char*>("separator"), separatorArgs.args(),
                                         Cardinal(separatorArgs.count()));
    XtManageChild(separator);

    KwArgList topArgs;
    topArgs.attachForm("LRT");
    topArgs.attachWidget("B", separator, gap);
    Widget topForm =
        XmCreateForm(form, const_cast<char*>("topForm"), topArgs.args(), Cardinal(topArgs.count()));

    // The label is made only when an information text was set before the contents are built;
    // without one, the spring box below takes the full height.
    if (!_infoText.isNull()) {
        KwArgList infoArgs;
        infoArgs.add(XmNlabelString, XtArgVal(infoArgs.xmString(_infoText.chars())));
        infoArgs.attachForm("LRT");
        _infoLabel = XmCreateLabel(topForm, const_cast<char*>("infoLabel"), infoArgs.args(),
                                   Cardinal(infoArgs.count()));
        XtManageChild(_infoLabel);
        // The Motif label keeps its own copy of the string, so the text can be dropped here.
        _infoText = KtStr();
    }

    KwArgList springArgs;
    springArgs.attachForm("LRB");
    if (_infoLabel)
        springArgs.attachWidget("T", _infoLabel, gap);
    else
        springArgs.attachForm("T");
    _springBox.create(topForm, "labelTextSpringBox", springArgs);

    Widget labelTextForm =
        XmCreateForm(_springBox.form(), const_cast<char*>("labelTextForm"), nullptr, 0);
    KwArgList labelArgs;
    // The colon belongs to the display only: "Value" shows as "Value:", while messages use the
    // label without it.
    labelArgs.add(XmNlabelString, XtArgVal(labelArgs.xmString((_valueLabel + ":").chars())));
    labelArgs.attachForm("LTB");
    Widget label = XmCreateLabel(labelTextForm, const_cast<char*>("valueLabel"), labelArgs.args(),
                                 Cardinal(labelArgs.count()));
    XtManageChild(label);

    KwArgList textArgs;
    textArgs.add(XmNcolumns, _columns);
    // The column count is also the typing limit: with the default of 5, "-1234" can be typed but
    // "-12345" cannot. Motif does not apply this limit to text set by the program.
    textArgs.add(XmNmaxLength, _columns);
    textArgs.attachWidget("L", label, 10);
    textArgs.attachForm("TB");
    textArgs.add(XmNshadowThickness, KwGetShadowThickness());
    textArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    _valueText = XmCreateTextField(labelTextForm, const_cast<char*>("valueText"), textArgs.args(),
                                   Cardinal(textArgs.count()));
    XtManageChild(_valueText);
    KwSetTextEditable(_valueText, true);
    connect(_valueText, XmNactivateCallback, &KwSingleValueDialogBase::_returnPressed, nullptr);

    // The inner forms are managed after their children, so that each is laid out with its contents
    // already in place.
    XtManageChild(labelTextForm);
    _springBox.manage();
    XtManageChild(topForm);
}

void KwSingleValueDialogBase::_returnPressed(XtPointer, XtPointer) {
    pressForReturn();
}

bool KwSingleValueDialog<int>::getValue(int* value, bool nameInMessages) {
    if (!valueText())
        return false;
    return KwTextFieldGetInt(valueText(), nameInMessages ? valueLabel().chars() : nullptr, value,
                             INT_MIN, INT_MAX);
}

void KwSingleValueDialog<int>::setValue(int value) {
    if (valueText())
        KwTextFieldSetInt(valueText(), value);
}

KwSingleValueDialog<float>::KwSingleValueDialog()
    : _hasMinimum(false), _hasMaximum(false), _minimum(0), _maximum(0) {}

bool KwSingleValueDialog<float>::getValue(float* value, bool nameInMessages) {
    if (!valueText())
        return false;
    // Only the range of a float is asked for here, so a value outside the dialog's own bounds is
    // still returned.
    return KwTextFieldGetFloat(valueText(), nameInMessages ? valueLabel().chars() : nullptr, value,
                               -FLT_MAX, FLT_MAX);
}

void KwSingleValueDialog<float>::setValue(float value) {
    if (valueText())
        KwTextFieldSetFloat(valueText(), nullptr, value);
}

void KwSingleValueDialog<float>::setMinimum(float minimum) {
    _hasMinimum = true;
    _minimum = minimum;
}

void KwSingleValueDialog<float>::setMaximum(float maximum) {
    _hasMaximum = true;
    _maximum = maximum;
}

// Only the flags are reset; the old limits stay stored but are ignored until set again.
void KwSingleValueDialog<float>::clearBounds() {
    _hasMinimum = _hasMaximum = false;
}

// Returns 1 when the field holds a readable number within the bounds, else 0. The bounds are
// inclusive: with a minimum of 2, the value 2 passes and 1.5 is reported. Should the minimum
// exceed the maximum, as with 10 and 5, a value of 7 breaks both and the minimum is the one named.
int KwSingleValueDialog<float>::preOk() {
    float value = 0;
    if (!getValue(&value, true))
        return 0;
    const bool below = _hasMinimum && value < _minimum;
    const bool above = _hasMaximum && value > _maximum;
    if (!below && !above)
        return 1;
    const KtStr message =
        KtStr(below ? "The minimum valid value for " : "The maximum valid value for ") +
        valueLabel() + " is " + KtFormatFloat(nullptr, below ? _minimum : _maximum) + ".";
    KwReportError(dialogWidget(), message.chars());
    return 0;
}

// Succeeds even without a field, giving an empty string, unlike the numeric forms.
bool KwSingleValueDialog<KtStr>::getValue(KtStr* value) {
    *value = valueText() ? KwTextFieldGetString(valueText()) : KtStr("");
    return true;
}

void KwSingleValueDialog<KtStr>::setValue(const KtStr& value) {
    if (valueText())
        KwTextFieldSetString(valueText(), value.isNull() ? "" : value.chars());
}
