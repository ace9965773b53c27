/*
 * Builds the dialog's contents from the bottom edge upwards: an optional separator, an optional
 * form for the client, then the list, which takes the space that is left. Each piece attaches its
 * bottom to the one below it, so the flags and the offset have to be set before the dialog is
 * created.
 */
#include "widgets/KwListDialog.h"

#include <Xm/Form.h>
#include <Xm/SeparatoG.h>

namespace {

void ignoreDestroy(Widget, XtPointer, XtPointer) {}

} // namespace

KwListDialog::KwListDialog()
    : _childArea(nullptr), wantChildArea(false), wantSeparator(true), childAreaOffset(10) {
    setResizable(true);
}

KwListDialog::~KwListDialog() {
    // The widgets go before the list whose widgets they hold.
    _destroyWidgets();
}

void KwListDialog::create(Widget parent, const char* name) {
    KwArgList args;
    args.add(XmNresizePolicy, XmRESIZE_NONE);
    KwDialogBase::create(parent, name, args);
}

void KwListDialog::hide() {
    // The pattern dialog goes first, while the list it acts on is still up.
    if (_list.title.patternDialog.isShown())
        _list.title.patternDialog.hide();
    KwDialogBase::hide();
}

void KwListDialog::createContents(Widget form) {
    XtAddCallback(dialogWidget(), XmNdestroyCallback, ignoreDestroy, nullptr);

    Widget separator = nullptr;
    if (wantSeparator) {
        KwArgList args;
        args.add(XmNorientation, XmHORIZONTAL);
        args.attachForm("LRB");
        args.add(XmNbottomOffset, 5);
        separator = XmCreateSeparatorGadget(form, const_cast<char*>("separator"), args.args(),
                                            Cardinal(args.count()));
        XtManageChild(separator);
    }

    // Cleared first because the layout below tests this field: after destroyWidget and a new
    // create without a child area, it would still name the old widget.
    _childArea = nullptr;
    if (wantChildArea) {
        KwArgList args;
        args.attachForm("LR");
        args.add(XmNresizePolicy, XmRESIZE_NONE);
        if (separator)
            args.attachWidget("B", separator, 5);
        else
            args.attachForm("B");
        _childArea =
            XmCreateForm(form, const_cast<char*>("childArea"), args.args(), Cardinal(args.count()));
        XtManageChild(_childArea);
    }

    KwArgList listArgs;
    listArgs.attachForm("LRT");
    // The gap depends on what lies below: childAreaOffset (10 by default) above a child area, 5
    // above a bare separator, and none when the list reaches the form's bottom edge.
    if (_childArea)
        listArgs.attachWidget("B", _childArea, childAreaOffset);
    else if (separator)
        listArgs.attachWidget("B", separator, 5);
    else
        listArgs.attachForm("B");
    _list.create(form, "list", listArgs);
    // The buttons that need a selection start insensitive: the list is still empty.
    _list.buttons.update();
    _list.setManaged(true);
}
