#include "dialogs/DialogWidgets.h"

#include <Xm/Label.h>
#include <Xm/TextF.h>

#include "widgets/KwArgList.h"
#include "widgets/KwStyle.h"

Widget CreateDialogTextField(Widget parent, const char* name, int columns, KwArgList& args) {
    args.add(XmNcolumns, columns);
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    Widget field =
        XmCreateTextField(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtManageChild(field);
    return field;
}

Widget CreateDialogLabel(Widget parent, const char* name, const char* text, KwArgList& args) {
    args.add(XmNlabelString, XtArgVal(args.xmString(text)));
    Widget label =
        XmCreateLabel(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtManageChild(label);
    return label;
}

void AttachAfter(KwArgList& args, const char* side, Widget previous, int offset) {
    if (previous)
        args.attachWidget(side, previous, offset);
    else
        args.attachForm(side);
}
