/*
 * Lets the user pick one variable from a combo box and enter a percentage for it. The percentage
 * is held as a factor, multiplied by 100 for display and read back when the dialog is accepted.
 * The factor may be set before the widgets exist, as it is stored and shown on creation.
 */
#include "dialogs/ScalingCombinationEditDialog.h"

#include "dialogs/DialogWidgets.h"

#include <Xm/Form.h>
#include <Xm/TextF.h>

#include "widgets/KwArgList.h"
#include "widgets/KwTextField.h"

ScalingCombinationEditDialog::ScalingCombinationEditDialog()
    : _percentageField(nullptr), _factor(0.0f) {
    setButtons(2);
}

ScalingCombinationEditDialog::~ScalingCombinationEditDialog() = default;

void ScalingCombinationEditDialog::createContents(Widget contentForm) {
    KwArgList fieldArgs;
    fieldArgs.attachForm("L");
    _percentageField = CreateDialogTextField(contentForm, "percentage", 7, fieldArgs);
    connect(_percentageField, XmNactivateCallback, &ScalingCombinationEditDialog::_returnPressed,
            nullptr);

    KwArgList labelArgs;
    labelArgs.attachWidget("L", _percentageField, 0);
    // Tying top and bottom to the text field gives the label the field's height, which keeps the
    // sign level with the text.
    labelArgs.add(XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET);
    labelArgs.add(XmNtopWidget, XtArgVal(_percentageField));
    labelArgs.add(XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET);
    labelArgs.add(XmNbottomWidget, XtArgVal(_percentageField));
    Widget percent = CreateDialogLabel(contentForm, "percentLabel", "%", labelArgs);

    KwArgList boxArgs;
    boxArgs.attachWidget("L", percent, 15);
    boxArgs.attachForm("R");
    boxArgs.add(XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET);
    boxArgs.add(XmNtopWidget, XtArgVal(percent));
    boxArgs.add(XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET);
    boxArgs.add(XmNbottomWidget, XtArgVal(percent));
    _springBox.setVertical(true);
    _springBox.create(contentForm, "cbSB", boxArgs);
    KwArgList comboArgs;
    comboArgs.attachForm("LR");
    _comboBox.setColumns(40);
    _comboBox.create(_springBox.form(), "comboBox", comboArgs);
    _comboBox.manage();
    // The layout is done once the combo box has been created and managed inside the spring box.
    _springBox.layout();
    _springBox.manage();

    // Shows a factor stored before creation: 0.25 appears as 25.
    ShowSelectedFloat(_percentageField, _factor * 100.0f);
}

// A selection needs the field's window, which a dialog filled before it was first shown does
// not have yet.
void ScalingCombinationEditDialog::show() {
    KwDialog<ScalingCombinationEditDialog>::show();
    if (_percentageField)
        KwTextFieldSelectAll(_percentageField);
}

void ScalingCombinationEditDialog::_returnPressed(XtPointer, XtPointer) {
    okPressed();
}

// Reading writes straight into _factor; the result is 0 when the field could not be read.
int ScalingCombinationEditDialog::preOk() {
    return ReadPercentageFactor(_percentageField, &_factor) ? 1 : 0;
}

void ScalingCombinationEditDialog::setVariables(const KtArray<KtStr>& names,
                                                const KtArray<KtStr>& descriptions) {
    // Old entries are dropped first, so the list can be filled again.
    if (_comboBox.itemCount() > 0)
        _comboBox.clear();
    for (int i = 0; i < names.count(); ++i) {
        KtStr text;
        text.format("%s ", names[i].charsOrEmpty());
        // Descriptions may be fewer than names or null. "a" with description "b" gives "a (b)";
        // without one the name stands alone.
        if (i < descriptions.count() && !descriptions[i].isNull())
            text.appendFormat("(%s)", descriptions[i].chars());
        // Entries carry numbers from 1, the first name being variable 1. select and
        // selectedVariable use the same numbering.
        _comboBox.addItem(text.chars(), IntClosure(i + 1));
    }
}

// The variables must have been set first, since the entry is found by its number.
void ScalingCombinationEditDialog::select(int variable) {
    _comboBox.selectClosure(IntClosure(variable), true);
}

int ScalingCombinationEditDialog::selectedVariable() const {
    return SelectedIntClosure(_comboBox);
}

void ScalingCombinationEditDialog::setPercentage(float factor) {
    _factor = factor;
    if (_percentageField)
        ShowSelectedFloat(_percentageField, factor * 100.0f);
}
