#include "dialogs/DialogWidgets.h"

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
