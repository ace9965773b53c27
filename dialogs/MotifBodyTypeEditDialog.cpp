/*
 * Lets the user make one body type 0 or type 1 and, for type 1, enter a direction, a length and
 * the system variable that drives it. createContents builds the widgets, and _refresh loads them
 * from the model whenever the dialog is shown or given another body. Pressing Type 1 looks down
 * the chain of single children for a driven body and fills blank inputs with values derived from
 * it. The model is written only in preOk, after all the inputs have passed their checks.
 */
#include "dialogs/MotifBodyTypeEditDialog.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "dialogs/DialogWidgets.h"
#include "dialogs/TypeOneProposal.h"
#include "editor/ProbSpecModel.h"
#include "model/KaGraphicMapping.h"
#include "scene/KagBody.h"
#include "widgets/KwArgList.h"
#include "widgets/KwListBox.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"

namespace {

// The id itself is stored as the pointer value, so nothing is allocated or freed; preOk turns it
// back with the reverse casts. Id 7 becomes a pointer whose value is 7, which must not be
// dereferenced.
void* closureOf(int id) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

// A body without a map and a body whose map yields no variable ids both count as not driven.
bool isDriven(const KaGraphicMapping& mapping, const KagBody* body) {
    const KaUnlockedBodyMap* map = mapping.bodyMap(body->id());
    if (!map)
        return false;
    KtDArray<int> ids;
    map->sysVarIds(ids);
    return ids.count() > 0;
}

// The last argument keeps Motif from calling the value-changed callback, so the handlers can set
// each other's toggle without triggering each other, and _refresh can set both without starting a
// proposal.
void setToggle(Widget toggle, bool on) {
    XmToggleButtonSetState(toggle, on ? True : False, False);
}

// The field holds text with three decimals, and preOk reads that text: 0.70711 is shown and read
// back as 0.707.
void showNumber(Widget field, float value) {
    KwTextFieldSetFloat(field, "%.3f", value);
}

// A frame with its title label and work form.
Widget createTitledFrame(Widget parent, const char* name, const char* title, KwArgList& args,
                         Widget* workForm, const char* formName) {
    // The margins are added to the caller's own list, so the attachments already in it reach the
    // frame in the same call.
    args.add(XmNmarginWidth, 5);
    args.add(XmNmarginHeight, 5);
    Widget frame =
        XmCreateFrame(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    // The child type makes the frame place the label in its border as a title; the form created
    // next becomes the framed work area.
    KwArgList titleArgs;
    titleArgs.add(XmNchildType, XmFRAME_TITLE_CHILD);
    const KtStr titleName = KtStr(name) + "Title";
    CreateDialogLabel(frame, titleName.chars(), title, titleArgs);
    *workForm = XmCreateForm(frame, const_cast<char*>(formName), nullptr, 0);
    XtManageChild(*workForm);
    XtManageChild(frame);
    return frame;
}

} // namespace

KtNullable<DrivenDescendant> FindDrivenDescendant(const KaGraphicMapping& mapping,
                                                  const KagBody* body) {
    DrivenDescendant found;
    bool first = true;
    // The walk goes on only while there is exactly one child, so it ends without a result at a
    // leaf or a branching. The starting body itself is not tested.
    for (const KagBody* b = body; b && b->numChildren() == 1;) {
        const KagBody* child = b->child(0);
        if (!child)
            break;
        KtCoordSystem placement;
        child->transform(placement);
        // The first placement is taken as it is and later ones are multiplied in. If the body's
        // child A is not driven but A's child B is, the result holds A's placement combined with
        // B's, and B's id.
        if (first)
            found.placement = placement;
        else
            KtCoordSystemMultiply(found.placement, placement, found.placement);
        first = false;
        // Tested after the placement is added, so that the result includes the driven child's own
        // placement.
        if (isDriven(mapping, child)) {
            found.bodyId = child->id();
            return KtNullable<DrivenDescendant>(found);
        }
        b = child;
    }
    return KtNullable<DrivenDescendant>();
}

MotifBodyTypeEditDialog::MotifBodyTypeEditDialog() {
    setButtons(2);
    setResizable(true);
}

MotifBodyTypeEditDialog::~MotifBodyTypeEditDialog() = default;

void MotifBodyTypeEditDialog::createContents(Widget contentForm) {
    KwArgList boxArgs;
    boxArgs.attachForm("LRT");
    Widget radio = XmCreateRadioBox(contentForm, const_cast<char*>("radioBox"), boxArgs.args(),
                                    Cardinal(boxArgs.count()));
    struct Toggle {
        Widget* widget;
        const char* name;
        const char* label;
        bool set;
        void (MotifBodyTypeEditDialog::*changed)(XtPointer, XtPointer);
    };
    // Type 0 starts out set, which agrees with the type-one form being insensitive until _refresh
    // or a press on Type 1 enables it.
    const Toggle toggles[2] = {
        {&_typeZero, "button_2", "Type 0", true, &MotifBodyTypeEditDialog::_typeZeroChanged},
        {&_typeOne, "button_1", "Type 1", false, &MotifBodyTypeEditDialog::_typeOneChanged},
    };
    for (const Toggle& t : toggles) {
        KwArgList args;
        args.add(XmNindicatorOn, 33);
        args.add(XmNset, t.set ? XmSET : XmUNSET);
        args.add(XmNlabelString, XtArgVal(args.xmString(t.label)));
        *t.widget = XmCreateToggleButton(radio, const_cast<char*>(t.name), args.args(),
                                         Cardinal(args.count()));
        KwApplyToggleStyle(*t.widget, false);
        connect(*t.widget, XmNvalueChangedCallback, t.changed, nullptr);
        XtManageChild(*t.widget);
    }
    XtManageChild(radio);

    KwArgList dataArgs;
    dataArgs.attachForm("LRB");
    dataArgs.attachWidget("T", radio, 0);
    _typeOneForm = XmCreateForm(contentForm, const_cast<char*>("type1DataForm"), dataArgs.args(),
                                Cardinal(dataArgs.count()));

    Widget vectorForm = nullptr;
    KwArgList vectorArgs;
    vectorArgs.attachForm("LRB");
    Widget vectorFrame = createTitledFrame(_typeOneForm, "vectorFrame", "Vector", vectorArgs,
                                           &vectorForm, "vectorForm");

    KwArgList dirArgs;
    dirArgs.attachForm("LRT");
    _dirBox.create(vectorForm, "dirSB", dirArgs);
    Widget dirForm = XmCreateForm(_dirBox.form(), const_cast<char*>("dirForm"), nullptr, 0);
    struct Field {
        Widget* widget;
        const char* label;
        const char* labelText;
        const char* name;
    };
    const Field dirFields[3] = {{&_xText, "xLabel", "X Dir:", "xText"},
                                {&_yText, "yLabel", "Y Dir:", "yText"},
                                {&_zText, "zLabel", "Z Dir:", "zText"}};
    Widget previous = nullptr;
    for (const Field& f : dirFields) {
        KwArgList labelArgs;
        labelArgs.attachForm("TB");
        // The first label has no previous field and is attached to the form; each later one is
        // attached to the field before it, which gives a single row of label and field pairs.
        AttachToWidgetOrForm(labelArgs, "L", previous, 5);
        Widget label = CreateDialogLabel(dirForm, f.label, f.labelText, labelArgs);
        KwArgList fieldArgs;
        fieldArgs.attachForm("TB");
        fieldArgs.attachWidget("L", label, 0);
        *f.widget = CreateDialogTextField(dirForm, f.name, 6, fieldArgs);
        previous = *f.widget;
    }
    XtManageChild(dirForm);
    _dirBox.manage();

    KwArgList lengthBoxArgs;
    lengthBoxArgs.attachForm("LR");
    lengthBoxArgs.attachWidget("T", _dirBox.form(), 5);
    _lengthBox.create(vectorForm, "lengthSB", lengthBoxArgs);
    Widget lengthForm =
        XmCreateForm(_lengthBox.form(), const_cast<char*>("lengthForm"), nullptr, 0);
    KwArgList lengthLabelArgs;
    lengthLabelArgs.attachForm("LTB");
    Widget lengthLabel = CreateDialogLabel(lengthForm, "lengthLabel", "Length:", lengthLabelArgs);
    KwArgList lengthArgs;
    lengthArgs.attachForm("TB");
    lengthArgs.attachWidget("L", lengthLabel, 0);
    _lengthText = CreateDialogTextField(lengthForm, "lengthText", 8, lengthArgs);
    XtManageChild(lengthForm);
    _lengthBox.manage();

    // Return in any of the four fields acts as a press on OK.
    for (Widget field : {_xText, _yText, _zText, _lengthText})
        connect(field, XmNactivateCallback, &MotifBodyTypeEditDialog::_returnPressed, nullptr);

    Widget sysVarForm = nullptr;
    KwArgList sysVarArgs;
    sysVarArgs.attachForm("LRT");
    // The list's frame ends at the top of the vector frame, which is why the lower frame is
    // created first. The vector frame has no top attachment, so extra height on resizing goes to
    // the list.
    sysVarArgs.attachWidget("B", vectorFrame, 0);
    createTitledFrame(_typeOneForm, "sysVarFrame", "System Variable", sysVarArgs, &sysVarForm,
                      "sysVarForm");
    KwArgList listArgs;
    listArgs.attachForm("LRTB");
    _list.title.titleText = "Num  Description";
    _list.listName = "sysvarList";
    _list.setSelectionPolicy(1);
    _list.create(sysVarForm, "sysvarList", listArgs);
    _list.setManaged(true);

    // Making the form insensitive also disables everything inside it, so the list and the fields
    // need no calls of their own.
    XtSetSensitive(_typeOneForm, False);
    XtManageChild(_typeOneForm);
}

void MotifBodyTypeEditDialog::setBody(KagBody* body) {
    _body = body;
    // Before the contents exist the body is only remembered, and show loads the widgets later.
    if (_typeOneForm)
        _refresh();
}

void MotifBodyTypeEditDialog::show() {
    // Loading again on each showing picks up changes made in the model meanwhile and drops input
    // left from a cancelled edit.
    if (_typeOneForm)
        _refresh();
    KwDialog<MotifBodyTypeEditDialog>::show();
}

// Rows are found by id, not by position, because invalid ids get no row: if id 2 is invalid, id 3
// is in the second row. The chosen row is also scrolled to the top of the list.
void MotifBodyTypeEditDialog::_selectSysVar(int id) {
    _list.selectClosure(closureOf(id), true);
    KwListBoxSetTopClosure(_list.listBox(), closureOf(id));
}

void MotifBodyTypeEditDialog::_refresh() {
    _list.removeAllItems();
    _list.buttons.updateButtons();
    // Blank fields are what lets _propose fill in numbers later for a body that has no type-one
    // data.
    for (Widget field : {_xText, _yText, _zText, _lengthText})
        KwTextFieldSetString(field, "");
    if (_model) {
        const int highest = _model->sysVars.highestId();
        for (int id = 1; id <= highest; ++id) {
            if (!_model->isSysVarValid(id))
                continue;
            KtStr text;
            // Ids are padded to three characters, so 7 and 12 line up; the space flag makes 123
            // take four.
            text.format("% 3d  %s", id, _model->sysVarDescription(id).charsOrEmpty());
            _list.addItem(text, closureOf(id));
        }
    }
    // A missing model or body is treated like a body without type-one data, and the dialog then
    // shows Type 0.
    const TypeOneInfo* info = _model && _body ? _model->typeOneInfo(_body) : nullptr;
    if (info) {
        setToggle(_typeZero, false);
        setToggle(_typeOne, true);
        showNumber(_xText, info->direction.x);
        showNumber(_yText, info->direction.y);
        showNumber(_zText, info->direction.z);
        showNumber(_lengthText, info->length);
        _selectSysVar(info->sysVarId);
        XtSetSensitive(_typeOneForm, True);
    } else {
        setToggle(_typeZero, true);
        setToggle(_typeOne, false);
        XtSetSensitive(_typeOneForm, False);
    }
}

void MotifBodyTypeEditDialog::_typeZeroChanged(XtPointer, XtPointer callData) {
    auto* cb = static_cast<XmToggleButtonCallbackStruct*>(callData);
    // The callback also comes when a toggle is switched off, and that case is ignored. The inputs
    // are only disabled here, not cleared, so going back to Type 1 finds them as they were.
    if (cb && cb->set != XmSET)
        return;
    XtSetSensitive(_typeOneForm, False);
    setToggle(_typeOne, false);
}

void MotifBodyTypeEditDialog::_typeOneChanged(XtPointer, XtPointer callData) {
    auto* cb = static_cast<XmToggleButtonCallbackStruct*>(callData);
    if (cb && cb->set != XmSET)
        return;
    XtSetSensitive(_typeOneForm, True);
    setToggle(_typeZero, false);
    _propose();
}

bool MotifBodyTypeEditDialog::_fieldsEmpty() const {
    for (Widget field : {_xText, _yText, _zText, _lengthText}) {
        KtStr text = KwTextFieldGetString(field);
        // A field with only blanks counts as empty, but one that holds "0" does not.
        text.trimLeading();
        if (text.length() > 0)
            return false;
    }
    return true;
}

void MotifBodyTypeEditDialog::_propose() {
    if (!_body || !_model || !_model->mapping())
        return;
    const KaGraphicMapping& mapping = *_model->mapping();
    const KtNullable<DrivenDescendant> driven = FindDrivenDescendant(mapping, _body);
    if (driven.isNull)
        return;
    const KtNullable<TypeOneInfo> proposal =
        DeriveTypeOneInfo(mapping, driven.value.placement, driven.value.bodyId);
    if (proposal.isNull)
        return;
    // The variable and the numbers are handled separately, and user input wins. With variable 4
    // selected and all the fields blank, 4 stays and the numbers are filled in; a single typed
    // field keeps all four from being filled.
    if (!_list.hasSelection())
        _selectSysVar(proposal.value.sysVarId);
    if (_fieldsEmpty()) {
        showNumber(_xText, proposal.value.direction.x);
        showNumber(_yText, proposal.value.direction.y);
        showNumber(_zText, proposal.value.direction.z);
        showNumber(_lengthText, proposal.value.length);
    }
}

void MotifBodyTypeEditDialog::_returnPressed(XtPointer, XtPointer) {
    okPressed();
}

int MotifBodyTypeEditDialog::preOk() {
    Widget parent = dialogWidget();
    // Type 0 returns before any validation, so leftover text in the disabled fields cannot block
    // OK. Returning 1 lets OK go on, while 0 holds it back.
    if (!XmToggleButtonGetState(_typeOne)) {
        if (_model && _body && _model->hasTypeOneInfo(_body))
            _model->removeTypeOneInfo(_body);
        return 1;
    }
    if (!_list.hasSelection()) {
        KwReportError(parent, "Select a System Variable.");
        return 0;
    }
    const int sysVarId = static_cast<int>(reinterpret_cast<intptr_t>(_list.selectedClosure()));
    float x = 0, y = 0, z = 0, length = 0;
    // The fields are read in order and the first failure ends the check, with nothing written to
    // the model.
    if (!KwTextFieldGetFloat(_xText, "X Dir", &x, -FLT_MAX, FLT_MAX) ||
        !KwTextFieldGetFloat(_yText, "Y Dir", &y, -FLT_MAX, FLT_MAX) ||
        !KwTextFieldGetFloat(_zText, "Z Dir", &z, -FLT_MAX, FLT_MAX) ||
        !KwTextFieldGetFloat(_lengthText, "Length", &length, -FLT_MAX, FLT_MAX))
        return 0;
    // The squares are computed in double because they can leave the range of float: 1e30 squared
    // would overflow and 1e-30 squared would become zero. The direction is not normalized here,
    // and a negative length passes the next check.
    if (std::sqrt(double(x) * x + double(y) * y + double(z) * z) == 0.0) {
        KwReportError(parent, ZeroDirectionMessage);
        return 0;
    }
    if (length == 0.0f) {
        KwReportError(parent, "The length cannot be zero.");
        return 0;
    }
    // Without a model or a body nothing is stored, yet OK still goes on.
    if (_model && _body)
        _model->setTypeOneInfo(_body, sysVarId, KtPoint(x, y, z), length);
    return 1;
}
