/*
 * Builds Motif forms for entering points and reads them back. The builders nest: the frame holds a
 * row, the row stacks three labelled fields, and each field sits in a form of its own beside its
 * label. Widget names are derived from one base name by suffix, and the text fields are handed out
 * through reference parameters, which callers later pass to the readers.
 */
#include "dialogs/FormUtil.h"

#include "dialogs/DialogWidgets.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>

#include <cfloat>

#include "toolkit/KtStr.h"
#include "widgets/KwArgList.h"
#include "widgets/KwTextField.h"

namespace {

Widget createForm(Widget parent, const KtStr& name, const KwArgList& args) {
    return XmCreateForm(parent, const_cast<char*>(name.chars()), args.args(),
                        Cardinal(args.count()));
}

// An unmapped label that only takes room beside the fields.
Widget padLabel(Widget parent, const char* name, int width, KwArgList& args) {
    args.add(XmNwidth, width);
    // Without this the label would resize itself to its text and lose the requested width.
    args.add(XmNrecomputeSize, False);
    // The label stays managed, so the form still reserves its space, but it is never drawn.
    args.add(XmNmappedWhenManaged, False);
    Widget pad = XmCreateLabel(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtManageChild(pad);
    return pad;
}

bool readField(Widget field, const char* name, float* value) {
    // The lower bound is -FLT_MAX because FLT_MIN is the smallest positive normal float, not the
    // most negative one.
    return KwTextFieldGetFloat(field, name, value, -FLT_MAX, FLT_MAX);
}

} // namespace

namespace FormUtil {

Widget createLabeledTextField(Widget& out, Widget parent, const char* name, const char* label,
                              const KwArgList& args) {
    const KtStr base(name);
    Widget form = createForm(parent, base + "Form", args);
    KwArgList labelArgs;
    labelArgs.attachForm("LTB");
    Widget labelWidget = CreateDialogLabel(form, (base + "Label").chars(), label, labelArgs);
    KwArgList fieldArgs;
    // The field is attached to the label, so the label has to be created first.
    fieldArgs.attachWidget("L", labelWidget, 5);
    fieldArgs.attachForm("TB");
    out = CreateDialogTextField(form, (base + "TextField").chars(), 8, fieldArgs);
    XtManageChild(form);
    return form;
}

Widget createXYZRow(Widget& x, Widget& y, Widget& z, Widget parent, const char* name,
                    int padWidth) {
    Widget form = createForm(parent, KtStr(name) + "Form", KwArgList());
    Widget leftPad = nullptr;
    if (padWidth > 0) {
        KwArgList args;
        args.attachForm("LTB");
        leftPad = padLabel(form, "lxPad", padWidth, args);
    }
    Widget* const fields[] = {&x, &y, &z};
    const char* const names[] = {"x", "y", "z"};
    const char* const labels[] = {"X:", "Y:", "Z:"};
    Widget above = nullptr;
    for (int i = 0; i < 3; ++i) {
        KwArgList args;
        // Without a pad leftPad is null and the fields attach to the form itself. Likewise X goes
        // to the top of the form, Y under X's form and Z under Y's.
        AttachToWidgetOrForm(args, "L", leftPad, 0);
        AttachToWidgetOrForm(args, "T", above, 0);
        above = createLabeledTextField(*fields[i], form, names[i], labels[i], args);
    }
    if (padWidth > 0) {
        KwArgList args;
        // Form attachments need a sibling. The text field x lies one level deeper, so its parent,
        // the form "xForm", is used, which exists only after the loop.
        args.attachWidget("L", XtParent(x), 0);
        args.attachForm("TB");
        padLabel(form, "rxPad", padWidth, args);
    }
    XtManageChild(form);
    return form;
}

Widget createXYZFrame(Widget& x, Widget& y, Widget& z, Widget parent, const char* name,
                      const char* title, Widget leftNeighbour) {
    const KtStr base(name);
    KwArgList frameArgs;
    frameArgs.attachForm("T");
    AttachToWidgetOrForm(frameArgs, "L", leftNeighbour, 2);
    const KtStr frameName = base + "Frame";
    Widget frame = XmCreateFrame(parent, const_cast<char*>(frameName.chars()), frameArgs.args(),
                                 Cardinal(frameArgs.count()));
    KwArgList titleArgs;
    titleArgs.add(XmNchildType, XmFRAME_TITLE_CHILD);
    CreateDialogLabel(frame, (base + "TitleLabel").chars(), title, titleArgs);
    createXYZRow(x, y, z, frame, name, 0);
    XtManageChild(frame);
    return frame;
}

bool readVector(KtPoint& out, Widget x, const char* xName, Widget y, const char* yName, Widget z,
                const char* zName) {
    KtPoint p;
    // Reading stops at the first field that fails, so at most one failure is reported per call.
    if (!readField(x, xName, &p.x) || !readField(y, yName, &p.y) || !readField(z, zName, &p.z))
        return false;
    out = p;
    return true;
}

bool readVectorQuietly(KtPoint& out, Widget x, Widget y, Widget z) {
    // The null names are what make the field reader silent.
    return readVector(out, x, nullptr, y, nullptr, z, nullptr);
}

} // namespace FormUtil
