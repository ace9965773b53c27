/*
 * Moves one scaling variable between memory and a Motif form with two text fields above two limit
 * rows. createContents builds the widgets, setScaleVar fills them, and scaleVar turns them back
 * into a variable, putting problems on the global message list instead of returning a status.
 * okPressed makes a trial read and compares that list before and after to learn whether the input
 * was refused. Until createContents has run the name field is null, and setScaleVar and scaleVar
 * return early on that.
 */
#include "dialogs/MotifEditScaleVarDialog.h"

#include "dialogs/DialogWidgets.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>

#include "toolkit/KtMessageList.h"
#include "widgets/KwArgList.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwTextField.h"

namespace {

typedef KhScaleDefData::ScaleFloat ScaleFloat;
const float unboundedUpper = KhScaleDefData::kUnbounded;
const float unboundedLower = -KhScaleDefData::kUnbounded;

// A form holding a label and, right of it, a text field stretched to the form's right side.
Widget labeledRow(Widget parent, const char* formName, KwArgList& formArgs, const char* labelName,
                  const char* labelText, const char* fieldName, Widget* label, Widget* field) {
    Widget form = XmCreateForm(parent, const_cast<char*>(formName), formArgs.args(),
                               Cardinal(formArgs.count()));
    KwArgList labelArgs;
    labelArgs.attachForm("LTB");
    labelArgs.add(XmNalignment, XmALIGNMENT_BEGINNING);
    *label = CreateDialogLabel(form, labelName, labelText, labelArgs);
    KwArgList fieldArgs;
    // The label has to exist before this point, because the field's left edge is attached to it.
    fieldArgs.attachWidget("L", *label, 5);
    fieldArgs.attachForm("RTB");
    *field = CreateDialogTextField(form, fieldName, 0, fieldArgs);
    XtManageChild(form);
    return form;
}

void showText(Widget field, const KtStr& text) {
    KwTextFieldSetString(field, text.charsOrEmpty());
}

KtStr fieldText(Widget field) {
    // XmTextFieldGetString hands over allocated memory, so it is released with XtFree once s has
    // been built from it; XtFree accepts null.
    char* text = XmTextFieldGetString(field);
    KtStr s(text ? text : "");
    XtFree(text);
    return s;
}

} // namespace

MotifEditScaleVarDialog::MotifEditScaleVarDialog()
    : _nameField(nullptr), _descriptionField(nullptr) {
    setButtons(2);
}

MotifEditScaleVarDialog::~MotifEditScaleVarDialog() = default;

void MotifEditScaleVarDialog::createContents(Widget contentForm) {
    Widget nameLabel = nullptr;
    KwArgList nameFormArgs;
    nameFormArgs.attachForm("LRT");
    labeledRow(contentForm, "nameForm", nameFormArgs, "nameLabel", "Name:", "nameText",
               &nameLabel, &_nameField);
    // The row's form is the label's parent; the description row is attached below it.
    Widget nameForm = XtParent(nameLabel);
    Widget descLabel = nullptr;
    KwArgList descFormArgs;
    descFormArgs.attachForm("LR");
    descFormArgs.attachWidget("T", nameForm, 0);
    Widget descForm = labeledRow(contentForm, "descForm", descFormArgs, "descLabel",
                                 "Description:\n(Optional)", "descText", &descLabel,
                                 &_descriptionField);
    // Both fields start at one column.
    Dimension width = 0;
    // The description label sets the column: if it came out 90 wide, the name label becomes 90
    // wide too. Without XmNrecomputeSize off, Motif could shrink the name label to its short text
    // again.
    XtVaGetValues(descLabel, XmNwidth, &width, nullptr);
    XtVaSetValues(nameLabel, XmNrecomputeSize, False, XmNwidth, width, nullptr);

    KwArgList upperArgs;
    upperArgs.attachWidget("T", descForm, 5);
    upperArgs.attachForm("LR");
    _upper.create(contentForm, "Upper Limit", upperArgs);
    _upper.manage();
    KwArgList lowerArgs;
    lowerArgs.attachWidget("T", _upper.frame(), 10);
    lowerArgs.attachForm("LRB");
    _lower.create(contentForm, "Lower Limit", lowerArgs);
    _lower.manage();
}

void MotifEditScaleVarDialog::setScaleVar(const KhScaleDefData::ScaleVar& var) {
    if (!_nameField)
        return;
    showText(_nameField, var.name);
    showText(_descriptionField, var.description);
    _upper.setValue(var.upper, unboundedUpper);
    _lower.setValue(var.lower, unboundedLower);
}

KhScaleDefData::ScaleVar MotifEditScaleVarDialog::scaleVar() const {
    KhScaleDefData::ScaleVar var;
    if (!_nameField)
        return var;
    KtStr name = fieldText(_nameField);
    name.removeWhitespace();
    // Tested after the white space is gone, so a name of blanks counts as missing, while "knee
    // flex" goes on as "kneeflex".
    if (name.length() == 0) {
        KtReportError("No value given for Name.");
        return var;
    }
    // Refused while typed, as the scale definition writer would refuse it at Save All Changes.
    if (!KhScaleVarNameWritable(name)) {
        KtReportError("The name '%s' cannot be saved so that it reads back unchanged.",
                      name.chars());
        return var;
    }
    var.name = name;
    KtStr description = fieldText(_descriptionField);
    description.trimLeading().trimTrailing();
    if (description.length() > 0 && !KhScaleDefTextWritable(description)) {
        KtReportError("The description '%s' cannot be saved so that it reads back unchanged.",
                      description.chars());
        return var;
    }
    if (description.length() > 0)
        var.description = description;
    // A bad limit is recognised by the errors that appear after the mark, not by the returned
    // number. On an error the upper limit goes back to unbounded and the lower row is not read, so
    // the user sees one row's problem at a time.
    const KtMessageMark beforeUpper = KtDefaultMessageList.mark();
    var.upper = _upper.value(unboundedUpper);
    if (KtDefaultMessageList.errorSince(beforeUpper)) {
        var.upper = ScaleFloat(unboundedUpper);
        KtReportError("Error in Upper Limit data.");
        return var;
    }
    const KtMessageMark beforeLower = KtDefaultMessageList.mark();
    var.lower = _lower.value(unboundedLower);
    if (KtDefaultMessageList.errorSince(beforeLower)) {
        var.lower = ScaleFloat(unboundedLower);
        KtReportError("Error in Lower Limit data.");
    }
    return var;
}

void MotifEditScaleVarDialog::okPressed() {
    // The mark must precede the trial read, whose result is dropped because just its messages
    // matter here. Messages are shown in both cases, but an error since the mark is what keeps the
    // dialog open.
    const KtMessageMark before = KtDefaultMessageList.mark();
    scaleVar();
    const bool refused = KtDefaultMessageList.errorSince(before);
    KwReportGlobalMessages(dialogWidget());
    if (refused)
        return;
    KwDialog<MotifEditScaleVarDialog>::okPressed();
}
