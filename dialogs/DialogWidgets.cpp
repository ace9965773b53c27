#include "dialogs/DialogWidgets.h"

#include <Xm/Label.h>
#include <Xm/TextF.h>

#include <cfloat>
#include <cstdint>

#include "widgets/KwArgList.h"
#include "widgets/KwComboBox2.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"

const char* const ZeroDirectionMessage = "The X, Y and Z direction components cannot all be zero.";

Widget CreateDialogTextField(Widget parent, const char* name, int columns, KwArgList& args) {
    if (columns > 0)
        args.add(XmNcolumns, columns);
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    Widget field =
        XmCreateTextField(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtManageChild(field);
    return field;
}

void AttachToWidgetOrForm(KwArgList& args, const char* side, Widget widget, int offset) {
    if (widget)
        args.attachWidget(side, widget, offset);
    else
        args.attachForm(side);
}

Widget CreateDialogLabel(Widget parent, const char* name, const char* text, KwArgList& args) {
    args.add(XmNlabelString, XtArgVal(args.xmString(text)));
    Widget label =
        XmCreateLabel(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtManageChild(label);
    return label;
}

void ShowSelectedFloat(Widget field, float value) {
    KwTextFieldSetFloat(field, nullptr, value);
    KwTextFieldSelectAll(field);
}

bool ReadPercentageFactor(Widget field, float* factor) {
    float percentage = 0;
    if (!KwTextFieldGetFloat(field, "Percentage", &percentage, -FLT_MAX, FLT_MAX))
        return false;
    *factor = percentage / 100.0f;
    return true;
}

void* IntClosure(int number) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(number));
}

int SelectedIntClosure(const KwComboBox2& comboBox) {
    if (!comboBox.isCreated() || !comboBox.hasSelection())
        return 0;
    return static_cast<int>(reinterpret_cast<intptr_t>(comboBox.selectedClosure()));
}
