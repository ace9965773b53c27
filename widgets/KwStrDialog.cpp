/*
 * Asks the user for one line of text. Showing goes through setShown to the base dialog, after
 * which the text is selected; createContents builds the widgets from the public settings, and
 * Return in the field is passed on through pressForReturn. OK ends in the client's callback, which
 * can read the text with getString and hides the dialog itself. Until the contents exist the field
 * and label pointers are null, so the accessors do nothing or answer an empty string.
 */
#include "widgets/KwStrDialog.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>

#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

KwStrDialog::KwStrDialog()
    : valueLabel("Value"), columns(0), columnsUnset(true), maxLength(0), maxLengthUnset(true),
      okCallback(nullptr), okData(nullptr), _infoLabel(nullptr), _valueLabelWidget(nullptr),
      _valueText(nullptr) {
    setButtons(2);
    setResizable(false);
    setModality(1);
}

KwStrDialog::~KwStrDialog() {}

void KwStrDialog::show() {
    setShown(true);
    selectText();
}

void KwStrDialog::hide() {
    setShown(false);
}

void KwStrDialog::setShown(bool shown) {
    // The qualified calls bypass virtual dispatch; a plain show() would come back here through
    // KwStrDialog::show and recurse without end.
    if (shown)
        KwDialogBase::show();
    else
        KwDialogBase::hide();
}

void KwStrDialog::onOk() {
    if (okCallback)
        okCallback(this, okData);
}

KtStr KwStrDialog::getString() {
    return _valueText ? KwTextFieldGetString(_valueText) : KtStr("");
}

void KwStrDialog::selectText() {
    if (_valueText && KwTextFieldGetString(_valueText).length() > 0)
        KwTextFieldSelectAll(_valueText);
}

void KwStrDialog::setLabel(const char* label) {
    if (_valueLabelWidget)
        KwSetLabelString(_valueLabelWidget, label ? label : "");
}

void KwStrDialog::setString(const char* text) {
    if (_valueText)
        KwTextFieldSetString(_valueText, text);
}

void KwStrDialog::createContents(Widget form) {
    if (!infoText.isNull()) {
        KwArgList infoArgs;
        infoArgs.add(XmNlabelString, XtArgVal(infoArgs.xmString(infoText.chars())));
        infoArgs.attachForm("LRT");
        _infoLabel = XmCreateLabel(form, const_cast<char*>("infoLabel"), infoArgs.args(),
                                   Cardinal(infoArgs.count()));
        XtManageChild(_infoLabel);
        infoText = KtStr();
    }
    KwArgList formArgs;
    formArgs.attachForm("LR");
    // The field's row hangs below the information label, 8 pixels away in compact layout and 15
    // otherwise, or from the form's top without one.
    if (_infoLabel)
        formArgs.attachWidget("T", _infoLabel, KwGetCompactLayout() ? 8 : 15);
    else
        formArgs.attachForm("T");
    Widget textForm = XmCreateForm(form, const_cast<char*>("textForm"), formArgs.args(),
                                   Cardinal(formArgs.count()));

    KwArgList labelArgs;
    labelArgs.add(XmNlabelString,
                  XtArgVal(labelArgs.xmString(valueLabel.isNull() ? "" : valueLabel.chars())));
    labelArgs.attachForm("LTB");
    _valueLabelWidget = XmCreateLabel(textForm, const_cast<char*>("valueLabel"), labelArgs.args(),
                                      Cardinal(labelArgs.count()));
    XtManageChild(_valueLabelWidget);

    KwArgList textArgs;
    // An unset width or maximum is left out of the arguments, so the widget's own default or
    // resource applies.
    if (!columnsUnset)
        textArgs.add(XmNcolumns, columns);
    if (!maxLengthUnset)
        textArgs.add(XmNmaxLength, maxLength);
    textArgs.add(XmNshadowThickness, KwGetShadowThickness());
    textArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    textArgs.attachWidget("L", _valueLabelWidget, 10);
    textArgs.attachForm("RTB");
    _valueText = XmCreateTextField(textForm, const_cast<char*>("valueText"), textArgs.args(),
                                   Cardinal(textArgs.count()));
    XtManageChild(_valueText);
    KwSetTextEditable(_valueText, true);
    connect(_valueText, XmNactivateCallback, &KwStrDialog::_returnPressed, nullptr);
    // Managed after its children, so the form settles its geometry once with both in place.
    XtManageChild(textForm);
}

void KwStrDialog::_returnPressed(XtPointer, XtPointer) {
    pressForReturn();
}
