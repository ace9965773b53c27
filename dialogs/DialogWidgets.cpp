/*
 * Wraps the creation of Motif widgets and the handling of option menus and combo boxes for the
 * edit dialogs. The creators collect resources in an argument list, create the widget, which Motif
 * returns unmanaged, and manage it at once. Combo-box items carry their meaning in an untyped
 * closure, either a body pointer or an int, and the reader has to cast it back to what the filler
 * stored.
 */
#include "dialogs/DialogWidgets.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>

#include <cfloat>
#include <cstdint>
#include <memory>

#include "editor/ProbSpecModel.h"
#include "scene/KagBody.h"
#include "widgets/KwArgList.h"
#include "widgets/KwComboBox2.h"
#include "widgets/KwListBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"

const char* const ZeroDirectionMessage = "The X, Y and Z direction components cannot all be zero.";

// The resources are added to the caller's own list, so a list used again for another widget still
// carries them.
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

// The range admits negative input: 250 gives 2.5 and -50 gives -0.5.
bool ReadPercentageFactor(Widget field, float* factor) {
    float percentage = 0;
    if (!KwTextFieldGetFloat(field, "Percentage", &percentage, -FLT_MAX, FLT_MAX))
        return false;
    *factor = percentage / 100.0f;
    return true;
}

// The detour through intptr_t widens the int to pointer size, and SelectedIntClosure reverses it.
// The number 0 becomes a null closure.
void* IntClosure(int number) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(number));
}

// An item numbered 0 could not be told from no selection, so numbers should start at 1.
int SelectedIntClosure(const KwComboBox2& comboBox) {
    if (!comboBox.isCreated() || !comboBox.hasSelection())
        return 0;
    return static_cast<int>(reinterpret_cast<intptr_t>(comboBox.selectedClosure()));
}

Widget CreateTitledFrame(Widget parent, const char* name, const char* title,
                         const char* workAreaName, const KwArgList& args, Widget* frame) {
    // Works on a copy, so the margins do not end up in the caller's list.
    KwArgList frameArgs(args);
    frameArgs.add(XmNmarginWidth, 5);
    frameArgs.add(XmNmarginHeight, 5);
    Widget f = XmCreateFrame(parent, const_cast<char*>(name), frameArgs.args(),
                             Cardinal(frameArgs.count()));
    KwArgList titleArgs;
    // This constraint makes the label the frame's title; the form created next is its work area.
    titleArgs.add(XmNchildType, XmFRAME_TITLE_CHILD);
    CreateDialogLabel(f, "title", title, titleArgs);
    Widget workArea = XmCreateForm(f, const_cast<char*>(workAreaName), nullptr, 0);
    XtManageChild(workArea);
    // The frame is managed after its children, so it can take its size from them.
    XtManageChild(f);
    if (frame)
        *frame = f;
    return workArea;
}

Widget CreateDialogOptionMenu(Widget parent, const char* label, const OptionMenuItem* items,
                              int count, Widget* buttons, const KwArgList& args) {
    // The pane must exist before the option menu, which refers to it through XmNsubMenuId. It is
    // not managed here, because the menu pops it up when needed.
    Widget pane = XmCreatePulldownMenu(parent, const_cast<char*>("optionPane"), nullptr, 0);
    for (int i = 0; i < count; ++i) {
        KwArgList itemArgs;
        itemArgs.add(XmNlabelString, XtArgVal(itemArgs.xmString(items[i].label)));
        buttons[i] = XmCreatePushButton(pane, const_cast<char*>(items[i].name), itemArgs.args(),
                                        Cardinal(itemArgs.count()));
        XtManageChild(buttons[i]);
    }
    KwArgList menuArgs(args);
    menuArgs.add(XmNsubMenuId, XtArgVal(pane));
    // Without items there is no first button to show. The caller's array needs room for count
    // widgets.
    if (count > 0)
        menuArgs.add(XmNmenuHistory, XtArgVal(buttons[0]));
    menuArgs.add(XmNlabelString, XtArgVal(menuArgs.xmString(label)));
    Widget menu = XmCreateOptionMenu(parent, const_cast<char*>("optionMenu"), menuArgs.args(),
                                     Cardinal(menuArgs.count()));
    KwApplyOptionMenuStyle(menu);
    XtManageChild(menu);
    return menu;
}

// The result is a button widget, to be compared with the ones CreateDialogOptionMenu stored in its
// buttons array.
Widget OptionMenuShown(Widget optionMenu) {
    Widget shown = nullptr;
    XtVaGetValues(optionMenu, XmNmenuHistory, &shown, nullptr);
    return shown;
}

void ShowInOptionMenu(Widget optionMenu, Widget button) {
    XtVaSetValues(optionMenu, XmNmenuHistory, button, nullptr);
}

void UnselectComboBox(KwComboBox2& comboBox) {
    KwListBoxDeselectAll(comboBox.listBox());
    comboBox.setText("");
}

void FillProbDefBodies(KwComboBox2& comboBox, const ProbSpecModel* model) {
    // The old items go before the model is tested, which is how a null model ends with an empty
    // box.
    if (comboBox.itemCount() > 0)
        comboBox.clear();
    if (!model)
        return;
    // The list is released on return; its entries are the body pointers that stay behind as
    // closures.
    std::unique_ptr<KtList<KagBody*>> bodies(model->probDefBodies());
    KtDLListReadCursor cursor(*bodies);
    for (cursor.first(); !cursor.atEnd(); cursor.next()) {
        // The cursor yields the address of the list's entry, which is itself a pointer, hence the
        // extra dereference.
        KagBody* body = *static_cast<KagBody**>(cursor.data());
        comboBox.addItem(model->probDefBodyName(body).charsOrEmpty(), body);
    }
    UnselectComboBox(comboBox);
}
