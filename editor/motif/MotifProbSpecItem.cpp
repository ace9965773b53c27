/*
 * Supplies what the rows and menu records of the editor's lists share. A record measures the
 * model's column widths on first request, and the row texts pad to them so that columns line up.
 * Menu entries carry the record as client data, which leads a callback back to the current row.
 * Each icon gets its pixmap from the first widget handed in and keeps it.
 */
#include "editor/motif/MotifProbSpecItem.h"

#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include "editor/ProbSpecModel.h"
#include "editor/RowTextFormat.h"
#include "widgets/KwIconPixmaps.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXmStr.h"
#include "widgets/MotifMenu.h"
#include <Xm/PushBG.h>
#include <Xm/Separator.h>

namespace {

// The first string declares 12 columns, 12 rows, 4 colours and one character per pixel; an edited
// picture must keep these counts true.
const char* const boxXpm[] = {
    "12 12 4 1",
    "  c none",
    ". c #7A7A72721D1D",
    "X c #000000000000",
    "o c #FFFFD1D13838",
    "  .........X",
    " X........X.",
    "Xo.o.o.o.o..",
    "ooooooooo...",
    "Xooooooooo..",
    "ooooooooo...",
    "Xooooooooo..",
    "ooooooooo...",
    "Xooooooooo..",
    "ooooooooo..X",
    "XoooooooooX ",
    "oXoXoXoXoX  ",
};

const char* const nothingXpm[] = {
    "1 1 1 1",
    "  c None",
    " ",
};

} // namespace

MotifRowWidths MotifMeasureRowWidths(const ProbSpecModel* model) {
    MotifRowWidths widths;
    if (!model)
        return widths;
    if (model->hasData()) {
        widths.bodyName = model->longestBodyName(false);
        widths.probDefBodyName = model->longestBodyName(true);
    }
    widths.sysVarDescription = model->longestSysVarDescription();
    widths.scaleVarName = model->longestScaleVarName();
    widths.scaleVarDescription = model->longestScaleVarDescription();
    return widths;
}

const MotifRowWidths& MotifItemSharedBase::widths(const ProbSpecModel* model) const {
    // The model is looked at only while nothing is measured, so a record must forget its widths
    // before it serves another model or a changed one.
    if (!_widthsMeasured) {
        _widths = MotifMeasureRowWidths(model);
        _widthsMeasured = true;
    }
    return _widths;
}

Widget MotifCreateItemMenu(Widget parent) {
    return KwCreatePopupMenu(parent);
}

Widget MotifAddMenuButton(Widget menu, const char* name, const char* label,
                          XtCallbackProc callback, XtPointer record) {
    return KwCreateMenuButton(menu, name, label, callback, record, 0, XmCreatePushButtonGadget,
                              XmNactivateCallback);
}

Widget MotifAddMenuToggle(Widget menu, const char* name, const char* label,
                          XtCallbackProc callback, XtPointer record) {
    return KwCreateMenuToggle(menu, name, label, callback, record, 0);
}

Widget MotifAddMenuSeparator(Widget menu) {
    return KwCreateSimpleManagedWidget(menu, "sep", XmCreateSeparator);
}

Widget MotifAddMenuCascade(Widget menu, const char* name, const char* label) {
    return KwCreatePulldownMenu(menu, name, label, 0);
}

KtStr MotifButtonName(const char* label) {
    KtStr name = KwLabelToWidgetName(label);
    name += "Btn";
    return name;
}

void MotifShowItemMenu(Widget menu, XEvent* event) {
    if (!menu)
        return;
    // Only button events carry the xbutton position that XmMenuPosition reads. With another event,
    // or none, the menu is still shown but not moved.
    if (event && (event->type == ButtonPress || event->type == ButtonRelease))
        XmMenuPosition(menu, &event->xbutton);
    XtManageChild(menu);
}

KwIconPixmaps& MotifBoxIcon() {
    // Constructed on the first call, so a static initialiser in another source file can ask for
    // the icon at start-up.
    static KwIconPixmaps icon(boxXpm, "box.xpm", boxXpm, "box.xpm");
    return icon;
}

KwIconPixmaps& MotifNothingIcon() {
    static KwIconPixmaps icon(nothingXpm, "nothing.xpm", nothingXpm, "nothing.xpm");
    return icon;
}

Pixmap MotifIconPixmap(KwIconPixmaps& icon, Widget widget) {
    if (icon.normalPixmap() == 0 && widget)
        icon.prepareFor(widget);
    return icon.normalPixmap() ? icon.normalPixmap() : XmUNSPECIFIED_PIXMAP;
}

KtStr FormatScaleFloat(const KhScaleDefData::ScaleFloat& number, bool upper) {
    if (number.measuredId != 0)
        return RowFormat("[m%i %g]", int(number.measuredId), double(number.value));
    // The unbounded value is a marker with the sign of its side, hence the exact comparison. An
    // upper limit of 1.5 gives " 1.50"; measured constant 3 with value 2.5 has already returned
    // "[m3 2.5]".
    const float unbounded = upper ? KhScaleDefData::kUnbounded : -KhScaleDefData::kUnbounded;
    if (number.value != unbounded)
        return RowFormat("%5.2f", double(number.value));
    return KtStr(upper ? "+inf" : "-inf");
}

const KhScaleDefData::ScaleVar* MotifScaleVar(const ProbSpecModel& model, int index) {
    return index >= 1 && index <= model.scaleVarCount() ? &model.scaleVar(index) : nullptr;
}

KtStr FormatScaleVarColumn(const ProbSpecModel& model, int index) {
    // Measures the model anew on each call; code that formats many rows should pass a record's
    // cached widths instead.
    return FormatScaleVarColumn(model, index, MotifMeasureRowWidths(&model));
}

KtStr FormatScaleVarColumn(const ProbSpecModel& model, int index, const MotifRowWidths& widths) {
    const KhScaleDefData::ScaleVar* var = MotifScaleVar(model, index);
    RowTextFormat column;
    column.padded(var ? var->name : KtStr(), widths.scaleVarName);
    const int longest = widths.scaleVarDescription;
    if (longest == 0)
        return column.text();
    const KtStr description = var ? var->description : KtStr();
    const int d = description.length();
    // Both branches lead to the same width. With a longest description of 5, "ab" takes 5
    // characters and 3 blanks, and no description takes 3 blanks and 5, so 8 either way.
    if (d != 0)
        column.add(" (").add(description).add(')');
    else
        column.blanks(3);
    column.blanks(longest - d);
    return column.text();
}
