/*
 * Builds the dialogs that choose a variable or edit one number of a combination. Callers fill the
 * combo box, select an item by its int closure and read the closure back after OK. The number
 * dialogs keep their value in a member beside the text field: setters write both, and OK copies
 * the field to the member once the number has passed its checks. A value set before the widgets
 * exist is therefore kept and shown when they are created.
 */
#include "dialogs/VarChooserDialogs.h"

#include "dialogs/DialogWidgets.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>

#include <cfloat>
#include <cstdint>

#include "probdata/KhBasicVarMapping.h"
#include "toolkit/KtTextValidator.h"
#include "widgets/KwArgList.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"

namespace {

// The text between double quotes.
KtStr quoted(const KtStr& text) {
    return KtStr("\"") + text + "\"";
}

// Refills the combo box with one item per variable in use, in table order, the id as closure.
template <class Text>
void fillSysVarItems(KwComboBox2& comboBox, const KtArray<SysVar>& vars, Text text) {
    // Old items go first, so a dialog that is shown again does not list its variables twice.
    if (comboBox.itemCount() > 0)
        comboBox.clear();
    for (int i = 0; i < vars.count(); ++i) {
        const SysVar& v = vars[i];
        // Slots with id 0 or less are skipped, so an item's place in the list can differ from its
        // place in the table; the closure, not the place, identifies the variable. It also keeps 0
        // free to mean that nothing is selected.
        if (v.id > 0)
            comboBox.addItem(text(v).chars(), IntClosure(v.id));
    }
}

} // namespace

// ---- StdVarChooserDialog ----

StdVarChooserDialog::StdVarChooserDialog() {
    setButtons(2);
}

StdVarChooserDialog::~StdVarChooserDialog() = default;

void StdVarChooserDialog::createContents(Widget contentForm) {
    KwArgList args;
    args.attachForm("TRL");
    _comboBox.setColumns(40);
    _comboBox.create(contentForm, "comboBox", args);
    _comboBox.manage();
}

int StdVarChooserDialog::preCancel() {
    // The popup is asked about once the combo box exists, since Cancel needs no created contents
    // to go on.
    if (_comboBox.isCreated() && _comboBox.isPopupShown())
        _comboBox.popdown();
    return 1;
}

void StdVarChooserDialog::select(int closure) {
    _comboBox.selectClosure(IntClosure(closure), true);
}

int StdVarChooserDialog::selectedId() const {
    return SelectedIntClosure(_comboBox);
}

StdSysVarChooserDialog::~StdSysVarChooserDialog() = default;

void StdSysVarChooserDialog::setSysVars(const KtArray<SysVar>& vars, bool showNames) {
    _showNames = showNames;
    fillSysVarItems(_comboBox, vars, [showNames](const SysVar& v) {
        KtStr q;
        // The committed flag is tested before the description, so a variable not applied yet shows
        // "New" even when it already has a description.
        if (!v.committed)
            q = quoted("New");
        else if (v.description.length() > 0)
            q = quoted(v.description);
        else
            q = "";
        KtStr text;
        if (showNames)
            text.format("%s %s", v.name.charsOrEmpty(), q.charsOrEmpty());
        else
            text.format("%3d %s", v.id, q.charsOrEmpty());
        return text;
    });
}

StdScaleVarChooserDialog::~StdScaleVarChooserDialog() = default;

void StdScaleVarChooserDialog::setScaleVars(const KtArray<KhScaleDefData::ScaleVar>& vars) {
    if (_comboBox.itemCount() > 0)
        _comboBox.clear();
    for (int i = 0; i < vars.count(); ++i) {
        const KtStr shown = vars[i].displayName();
        KtStr text;
        // The temporary string in parentheses lives until the end of this statement, which is long
        // enough for format to read its characters. It cannot be moved into a pointer variable on
        // an earlier line.
        text.format("%s %s", vars[i].name.charsOrEmpty(),
                    shown.length() > 0 ? (KtStr("(") + shown + ")").chars() : "");
        // The closure is the index plus 1: the first scaling variable carries 1, so 0 still means
        // no selection.
        _comboBox.addItem(text.chars(), IntClosure(i + 1));
    }
}

// ---- MotifCombinationEditDialog ----

MotifCombinationEditDialog::MotifCombinationEditDialog()
    : _percentageField(nullptr), _factor(0.0f) {
    setButtons(2);
    setResizable(true);
}

MotifCombinationEditDialog::~MotifCombinationEditDialog() = default;

void MotifCombinationEditDialog::createContents(Widget contentForm) {
    KwArgList formArgs;
    formArgs.attachForm("LRT");
    Widget form = XmCreateForm(contentForm, const_cast<char*>("form"), formArgs.args(),
                               Cardinal(formArgs.count()));
    KwArgList fieldArgs;
    fieldArgs.attachForm("LTB");
    _percentageField = CreateDialogTextField(form, "percentageTextField", 7, fieldArgs);
    KwArgList labelArgs;
    labelArgs.attachForm("TB");
    // The row is chained from left to right: the field at the form's left edge, the percent sign
    // against the field, and the combo box from there to the right edge, so the combo box takes up
    // the width gained by resizing.
    labelArgs.attachWidget("L", _percentageField, 0);
    Widget percent = CreateDialogLabel(form, "percentLabel", "%", labelArgs);
    KwArgList comboArgs;
    comboArgs.attachForm("TRB");
    comboArgs.attachWidget("L", percent, 15);
    _comboBox.setColumns(40);
    _comboBox.create(form, "sysvarComboBox", comboArgs);
    _comboBox.manage();
    XtManageChild(form);
    ShowSelectedFloat(_percentageField, _factor * 100.0f);
}

// A selection needs the field's window, which a dialog filled before it was first shown does
// not have yet.
void MotifCombinationEditDialog::show() {
    KwDialog<MotifCombinationEditDialog>::show();
    if (_percentageField)
        KwTextFieldSelectAll(_percentageField);
}

int MotifCombinationEditDialog::preOk() {
    float factor = 0;
    if (!ReadPercentageFactor(_percentageField, &factor))
        return 0;
    // The check is made on the factor, which is what gets saved, not on the percentage typed. A
    // null result means no problem; otherwise the text completes the sentence that begins with
    // "it".
    if (const char* why = KhVarMappingValueProblem(factor)) {
        KwReportError(dialogWidget(),
                      (KtStr("The factor of this percentage cannot be saved: it ") + why + ".")
                          .chars());
        return 0;
    }
    // Reached after both checks, so a refused entry leaves the earlier factor in place.
    _factor = factor;
    return 1;
}

void MotifCombinationEditDialog::setSysVars(const KtArray<SysVar>& vars) {
    // Here a null description alone decides on "New"; the committed flag is not looked at, unlike
    // in the system-variable chooser.
    fillSysVarItems(_comboBox, vars, [](const SysVar& v) {
        KtStr text;
        text.format("%3d %s", v.id,
                    quoted(v.description.isNull() ? KtStr("New") : v.description).chars());
        return text;
    });
}

void MotifCombinationEditDialog::select(int id) {
    _comboBox.selectClosure(IntClosure(id), true);
}

void MotifCombinationEditDialog::setFactor(float f) {
    // Kept even without a field, because createContents shows the member: a factor of 0.25 set
    // beforehand appears as 25.
    _factor = f;
    if (_percentageField)
        ShowSelectedFloat(_percentageField, f * 100.0f);
}

int MotifCombinationEditDialog::selectedId() const {
    return SelectedIntClosure(_comboBox);
}

// ---- ConstantEditDialog ----

ConstantEditDialog::ConstantEditDialog()
    : _constantField(nullptr), _constant(0.0f), _storedPerShown(1.0f) {
    setButtons(2);
    setTitle("Edit Constant");
}

ConstantEditDialog::~ConstantEditDialog() = default;

void ConstantEditDialog::createContents(Widget contentForm) {
    KwArgList labelArgs;
    labelArgs.attachForm("TLB");
    Widget label = CreateDialogLabel(contentForm, "constant", "Offset:", labelArgs);
    KwArgList fieldArgs;
    fieldArgs.attachForm("TRB");
    fieldArgs.attachWidget("L", label, 10);
    _constantField = CreateDialogTextField(contentForm, "constant", 10, fieldArgs);
    connect(_constantField, XmNactivateCallback, &ConstantEditDialog::_returnPressed, nullptr);
    ShowSelectedFloat(_constantField, _constant);
}

void ConstantEditDialog::show() {
    KwDialog<ConstantEditDialog>::show();
    if (_constantField)
        KwTextFieldSelectAll(_constantField);
}

void ConstantEditDialog::_returnPressed(XtPointer, XtPointer) {
    okPressed();
}

int ConstantEditDialog::preOk() {
    float value = 0;
    // The range is that of finite floats, so this step refuses by size nothing that a float can
    // hold; the check below is the narrower one.
    if (!KwTextFieldGetFloat(_constantField, "Offset", &value, -FLT_MAX, FLT_MAX))
        return 0;
    // The field holds the shown unit, but the stored value is what must survive saving. With a
    // factor of 0.017453292, an entry of 90 is checked as about 1.5708. The factor stays from one
    // showing to the next, so it must be set again when the kind of transform changes.
    if (const char* why = KhVarMappingValueProblem(value * _storedPerShown)) {
        KwReportError(dialogWidget(),
                      (KtStr("The offset cannot be saved: it ") + why + ".").chars());
        return 0;
    }
    // The shown value is kept, not the product, so a caller reading constant() still has to
    // convert it.
    _constant = value;
    return 1;
}

void ConstantEditDialog::setConstant(float value) {
    _constant = value;
    if (_constantField)
        ShowSelectedFloat(_constantField, value);
}
