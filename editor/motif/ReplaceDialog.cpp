/*
 * Builds two labelled text fields stacked in a dialog and passes text between them and the owner.
 * The field pointers stay null until createContents runs; before that the setters do nothing and
 * the getters return an empty string. Text or state set too early is therefore dropped, not kept
 * for later.
 */
#include "editor/motif/ReplaceDialog.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>

#include "widgets/KwArgList.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

namespace {

// A "text_field" with its "label" on the left, in the form.
Widget labelledField(Widget form, const char* label) {
    // The field is created before its label because the label's right edge attaches to it. With
    // the form's default fraction base of 100, position 15 starts the field at 15% of the width,
    // so both rows line up whatever their label lengths.
    KwArgList fieldArgs;
    fieldArgs.attachForm("RTB");
    fieldArgs.add(XmNleftAttachment, XmATTACH_POSITION);
    fieldArgs.add(XmNleftPosition, 15);
    fieldArgs.add(XmNcolumns, 40);
    fieldArgs.add(XmNshadowThickness, KwGetShadowThickness());
    fieldArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    Widget field = XmCreateTextField(form, const_cast<char*>("text_field"), fieldArgs.args(),
                                     Cardinal(fieldArgs.count()));
    XtManageChild(field);

    KwArgList labelArgs;
    labelArgs.add(XmNlabelString, XtArgVal(labelArgs.xmString(label)));
    labelArgs.attachForm("LTB");
    labelArgs.attachWidget("R", field, 0);
    Widget text = XmCreateLabel(form, const_cast<char*>("label"), labelArgs.args(),
                                Cardinal(labelArgs.count()));
    XtManageChild(text);
    return field;
}

} // namespace

ReplaceDialog::ReplaceDialog() : _search(nullptr), _replace(nullptr) {
    setButtons(2);
}

void ReplaceDialog::createContents(Widget contentForm) {
    setTitle("Search & Replace");
    KwArgList upperArgs;
    upperArgs.attachForm("TRL");
    Widget upper = XmCreateForm(contentForm, const_cast<char*>("upper_form"), upperArgs.args(),
                                Cardinal(upperArgs.count()));
    _search = labelledField(upper, "Replace:");
    XtManageChild(upper);

    KwArgList lowerArgs;
    lowerArgs.attachForm("BRL");
    // The lower form hangs 5 below the upper one, so the upper form must already exist here.
    lowerArgs.attachWidget("T", upper, 5);
    Widget lower = XmCreateForm(contentForm, const_cast<char*>("lower_form"), lowerArgs.args(),
                                Cardinal(lowerArgs.count()));
    _replace = labelledField(lower, "With:");
    XtManageChild(lower);
}

void ReplaceDialog::show() {
    KwDialogBase::show();
    // XtIsSensitive is also false when an ancestor is insensitive, so that state selects the
    // replacement text too. With the search field enabled, the selection is left alone.
    if (_search && _replace && !XtIsSensitive(_search)) {
        XmTextFieldSetInsertionPosition(_replace, XmTextFieldGetLastPosition(_replace));
        KwTextFieldSelectAll(_replace);
    }
}

void ReplaceDialog::setSearchEnabled(bool enabled) {
    if (!_search)
        return;
    KwSetTextEditable(_search, enabled);
    KwSetSensitive(_search, enabled);
}

void ReplaceDialog::setSearchText(const char* text) {
    // A null text clears the field.
    if (_search)
        XmTextFieldSetString(_search, const_cast<char*>(text ? text : ""));
}

void ReplaceDialog::setReplaceText(const char* text) {
    if (_replace)
        XmTextFieldSetString(_replace, const_cast<char*>(text ? text : ""));
}

KtStr ReplaceDialog::searchText() const {
    return _search ? KwTextFieldGetString(_search) : KtStr("");
}

KtStr ReplaceDialog::replaceText() const {
    return _replace ? KwTextFieldGetString(_replace) : KtStr("");
}

KtStr ReplaceDialog::typedSearchText() const {
    // Unlike searchText, this keeps trailing blanks, so "a " stays distinct from "a".
    return _search ? KwTextFieldGetStringUntrimmed(_search) : KtStr("");
}

KtStr ReplaceDialog::typedReplaceText() const {
    return _replace ? KwTextFieldGetStringUntrimmed(_replace) : KtStr("");
}
