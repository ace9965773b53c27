/*
 * Builds Motif widgets from argument lists and offers small helpers that read, press, mark or
 * redraw existing ones. The creation wrappers all end in KwCreateWidgetWithArgList: the managed
 * forms add XtManageChild, and the variadic forms first copy the caller's list and extend it. The
 * two field builders put a leading label or button into a form, attach a text field to its right
 * and leave the form for the caller to manage. The remaining helpers work on whatever widget they
 * are given and share no state.
 */
#include "widgets/KwConstruct.h"

#include <X11/IntrinsicP.h>
// The core class record after the intrinsics it builds on.
#include <X11/CoreP.h>

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

Widget KwCreateWidgetWithArgList(KwCreateFunction create, Widget parent, const char* name,
                                 const KwArgList& args) {
    // Motif's creation functions take a non-const name, hence the cast. They return the widget
    // unmanaged, which is why the managed variant is a separate step.
    return create(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
}

Widget KwCreateManagedWidgetWithArgList(KwCreateFunction create, Widget parent, const char* name,
                                        const KwArgList& args) {
    Widget w = KwCreateWidgetWithArgList(create, parent, name, args);
    XtManageChild(w);
    return w;
}

Widget KwCreateWidgetNoArgs(KwCreateFunction create, Widget parent, const char* name) {
    return KwCreateWidgetWithArgList(create, parent, name, KwArgList());
}

Widget KwCreateManagedWidgetNoArgs(KwCreateFunction create, Widget parent, const char* name) {
    return KwCreateManagedWidgetWithArgList(create, parent, name, KwArgList());
}

namespace {

// Copies the list, then reads name and value in turn until a null name; a null first name gives a
// plain copy. Values are fetched as XtArgVal and names as pointers, so callers must pass values of
// that width and end with a null pointer, not a bare 0.
KwArgList extended(const KwArgList& args, const char* firstResource, va_list pairs) {
    KwArgList list(args);
    for (const char* n = firstResource; n; n = va_arg(pairs, const char*))
        list.add(n, va_arg(pairs, XtArgVal));
    return list;
}

} // namespace

Widget KwVaCreateWidgetWithArgList(KwCreateFunction create, Widget parent, const char* name,
                                   const KwArgList& args, const char* firstResource, ...) {
    // va_start and va_end must be paired within one function, so each variadic wrapper opens the
    // arguments itself and lends them to extended(). The finished list no longer depends on them
    // when the widget is created.
    va_list pairs;
    va_start(pairs, firstResource);
    KwArgList list = extended(args, firstResource, pairs);
    va_end(pairs);
    return KwCreateWidgetWithArgList(create, parent, name, list);
}

Widget KwVaCreateManagedWidgetWithArgList(KwCreateFunction create, Widget parent, const char* name,
                                          const KwArgList& args, const char* firstResource, ...) {
    va_list pairs;
    va_start(pairs, firstResource);
    KwArgList list = extended(args, firstResource, pairs);
    va_end(pairs);
    return KwCreateManagedWidgetWithArgList(create, parent, name, list);
}

namespace {

// The text field "<base>TextField" of a labelled or button field: the rest of the form's row
// to the right of the leading widget, in the house shadow and highlight.
Widget createFieldRightOf(Widget form, const std::string& base, Widget leading, int offset,
                          int columns, const KwArgList* textArgs) {
    KwArgList textList;
    if (textArgs)
        textList.append(*textArgs);
    // Attached at top, bottom and left only. Without a right attachment among textArgs, the width
    // follows from the column count.
    textList.attachForm("TB");
    textList.attachWidget("L", leading, offset);
    textList.add(XmNcolumns, columns);
    textList.add(XmNshadowThickness, KwGetShadowThickness());
    textList.add(XmNhighlightThickness, KwGetHighlightThickness());
    return KwCreateManagedWidgetWithArgList(XmCreateTextField, form, (base + "TextField").c_str(),
                                            textList);
}

} // namespace

// Creates the form, then the label, then the field, since the field's left attachment needs the
// label to exist. The textField, labelWidget, textArgs and labelArgs pointers may each be null.
Widget KwCreateLabelledTextField(Widget parent, const char* baseName, const KwArgList& formArgs,
                                 const char* label, int columns, Widget* textField,
                                 Widget* labelWidget, const KwArgList* textArgs,
                                 const KwArgList* labelArgs) {
    std::string base(baseName);
    Widget form =
        KwCreateWidgetWithArgList(XmCreateForm, parent, (base + "Form").c_str(), formArgs);
    KwArgList labelList;
    if (labelArgs)
        labelList.append(*labelArgs);
    labelList.attachForm("LTB");
    labelList.add(XmNalignment, XmALIGNMENT_BEGINNING);
    labelList.add(XmNlabelString, XtArgVal(labelList.xmString(label)));
    Widget labelW =
        KwCreateManagedWidgetWithArgList(XmCreateLabel, form, (base + "Label").c_str(), labelList);
    // The gap is 5 unless textArgs name a left offset. It is looked up here because
    // createFieldRightOf makes the left attachment itself and needs the number; the lookup must
    // leave the variable alone when it finds nothing.
    XtArgVal offset = 5;
    if (textArgs)
        textArgs->find(XmNleftOffset, &offset);
    Widget text = createFieldRightOf(form, base, labelW, int(offset), columns, textArgs);
    KwSetTextEditable(text, true);
    if (textField)
        *textField = text;
    if (labelWidget)
        *labelWidget = labelW;
    return form;
}

// Built like the labelled field, with two differences: the gap is fixed at 5 without a look at
// textArgs, and the field's editability is left to textArgs and the resources.
Widget KwCreateButtonTextField(Widget parent, const char* baseName, const KwArgList& formArgs,
                               const char* buttonLabel, int columns, Widget* textField,
                               Widget* button, const KwArgList* textArgs,
                               const KwArgList* buttonArgs) {
    std::string base(baseName);
    Widget form =
        KwCreateWidgetWithArgList(XmCreateForm, parent, (base + "Form").c_str(), formArgs);
    KwArgList buttonList;
    if (buttonArgs)
        buttonList.append(*buttonArgs);
    buttonList.attachForm("LTB");
    buttonList.add(XmNlabelString, XtArgVal(buttonList.xmString(buttonLabel)));
    buttonList.add(XmNshadowThickness, KwGetShadowThickness());
    buttonList.add(XmNhighlightThickness, KwGetHighlightThickness());
    Widget buttonW = KwCreateManagedWidgetWithArgList(XmCreatePushButton, form,
                                                      (base + "Btn").c_str(), buttonList);
    Widget text = createFieldRightOf(form, base, buttonW, 5, columns, textArgs);
    if (textField)
        *textField = text;
    if (button)
        *button = buttonW;
    return form;
}

// Plays a click through the toggle's own actions, using a made-up button release as their event.
// The toggle ends up on either way: if it was off, Select turns it on; if it was on, Select turns
// it off and the last call turns it on again.
void KwClickToggle(Widget toggle) {
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xbutton.type = ButtonRelease;
    event.xbutton.display = XtDisplay(toggle);
    event.xbutton.window = XtWindow(toggle);
    event.xbutton.button = Button1;
    XtCallActionProc(toggle, const_cast<char*>("Arm"), &event, nullptr, 0);
    XtCallActionProc(toggle, const_cast<char*>("Select"), &event, nullptr, 0);
    XtCallActionProc(toggle, const_cast<char*>("Disarm"), &event, nullptr, 0);
    XmToggleButtonSetState(toggle, True, True);
}

void KwWindowGeometry(Widget widget, int* x, int* y, int* width, int* height) {
    Display* display = XtDisplay(widget);
    Window frame = KwTopLevelWindow(widget);
    XWindowAttributes attributes;
    // Zeroed so that a widget without a top-level window reports position 0, 0 instead of stray
    // memory.
    memset(&attributes, 0, sizeof(attributes));
    if (frame)
        XGetWindowAttributes(display, frame, &attributes);
    *x = attributes.x;
    *y = attributes.y;
    // The size is taken from the direct parent, so the widget should be the immediate child of its
    // shell, as a dialog's form is. A widget without a parent is measured itself.
    Widget shell = XtParent(widget) ? XtParent(widget) : widget;
    // XtVaGetValues writes through untyped pointers, so these must be Dimension, the resource's
    // own type, and are widened to int afterwards.
    Dimension w = 0, h = 0;
    XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
    *width = w;
    *height = h;
}

void KwTopLevelRect(Widget widget, int* x, int* y, int* width, int* height) {
    KwWindowGeometry(widget, x, y, width, height);
}

void KwScrolledWindowPageKeys(Widget scrolledWindow) {
    Widget clip = nullptr;
    XtVaGetValues(scrolledWindow, XmNclipWindow, &clip, nullptr);
    // A scrolled window whose scrolling is left to the application has no clip window, so there is
    // nothing to set.
    if (!clip)
        return;
    // Motif's key translation turns the Page Down and Page Up keys into its virtual page keys
    // before translations are matched, so the table names those: one naming Next and Prior
    // would never match and leave both keys dead.
    static XtTranslations table = nullptr;
    // Parsed on the first call and then shared by every scrolled window.
    if (!table)
        table = XtParseTranslationTable(
            "<Key>osfPageDown: ActionGrab(SWDownPage)\n<Key>osfPageUp: ActionGrab(SWUpPage)");
    XtVaSetValues(clip, XmNtranslations, table, nullptr);
}

// Motif names the buttons of a simple menu button_0, button_1 and so on, and the prefix is seven
// characters long. "button_12" therefore leaves "12" and gives 12. No history widget, a name with
// nothing after the prefix, or a rest that is not a number gives -1.
int KwOptionMenuGetIndex(Widget optionMenu) {
    Widget history = nullptr;
    XtVaGetValues(optionMenu, XmNmenuHistory, &history, nullptr);
    if (!history)
        return -1;
    const char* name = XtName(history);
    if (strlen(name) <= 7)
        return -1;
    KtStr digits(name + 7);
    int index = -1;
    return digits.toInt(&index) ? index : -1;
}

// The reverse of KwOptionMenuGetIndex: index 3 is looked up as the child "button_3" of the
// pulldown. If the pulldown or that child does not exist, null is what the menu history is set to.
void KwOptionMenuSetIndex(Widget optionMenu, int index) {
    Widget pulldown = nullptr;
    XtVaGetValues(optionMenu, XmNsubMenuId, &pulldown, nullptr);
    Widget child = nullptr;
    if (pulldown) {
        char name[32];
        snprintf(name, sizeof(name), "button_%d", index);
        child = XtNameToWidget(pulldown, name);
    }
    XtVaSetValues(optionMenu, XmNmenuHistory, child, nullptr);
}

// Shows the state through the border: cyan for a light foreground and blue otherwise when the
// toggle is on. In all other cases the border takes the background colour and so disappears. The
// class test comes first because the state query is meant for toggle buttons only.
void KwShowToggleState(Widget widget) {
    if (XmIsToggleButton(widget) && XmToggleButtonGetState(widget)) {
        const char* colour = KwIsLightForeground(widget) ? "cyan" : "blue";
        XtVaSetValues(widget, XtNborderColor, KwStringToPixel(widget, colour), nullptr);
        return;
    }
    Pixel background = 0;
    XtVaGetValues(widget, XmNbackground, &background, nullptr);
    XtVaSetValues(widget, XtNborderColor, background, nullptr);
}

void KwGetIntListResource(Widget widget, const char* name, KtDArray<int>* values) {
    std::string rest(KwGetStrResource(widget, name));
    while (!rest.empty() && isspace(static_cast<unsigned char>(rest.back())))
        rest.pop_back();
    // Earlier contents go even when the resource holds no number.
    values->resize(0);
    while (!rest.empty()) {
        size_t blank = rest.find(' ');
        // The piece keeps its blank, which the trimming below removes. "10 x 20" gives "10", "x"
        // and "20", so 10 and 20 are stored; two blanks in a row give an empty piece, which is
        // skipped. Every round takes at least one character, so the loop ends.
        std::string piece = blank == std::string::npos ? rest : rest.substr(0, blank + 1);
        rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
        while (!piece.empty() && isspace(static_cast<unsigned char>(piece.back())))
            piece.pop_back();
        int value = 0;
        if (!piece.empty() && KtStr(piece.c_str()).toInt(&value))
            values->append(value);
    }
}

void KwRedrawWidget(Widget widget) {
    // A gadget draws in its parent's window, over its own rectangle there.
    const bool gadget = !XtIsWidget(widget);
    // An object that is neither a widget nor a rectangle object has no area to draw.
    if (gadget && !XtIsRectObj(widget))
        return;
    Widget windowed = gadget ? XtParent(widget) : widget;
    if (!windowed || !XtIsWidget(windowed) || !XtWindow(windowed))
        return;
    XtExposeProc expose = XtClass(widget)->core_class.expose;
    if (!expose)
        return;
    // Widget and gadget records begin with the same object and rectangle parts, so this cast reads
    // either of them.
    const RectObj rect = reinterpret_cast<RectObj>(widget);
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xexpose.type = Expose;
    event.xexpose.display = XtDisplay(windowed);
    event.xexpose.window = XtWindow(windowed);
    // A widget draws from the origin of its own window, a gadget from its place in the parent's
    // window.
    event.xexpose.x = gadget ? rect->rectangle.x : 0;
    event.xexpose.y = gadget ? rect->rectangle.y : 0;
    event.xexpose.width = rect->rectangle.width;
    event.xexpose.height = rect->rectangle.height;
    // A count of 0 marks the last event of a series; widgets that wait for the last one would
    // otherwise not draw.
    event.xexpose.count = 0;
    expose(widget, &event, nullptr);
}

int KwFontAverageWidth(Widget widget) {
    XmFontList fontList = nullptr;
    XtVaGetValues(widget, XmNfontList, &fontList, nullptr);
    if (!fontList)
        return 0;
    char printable[96];
    // Fills slots 0 to 94 with the characters 32 to 126, leaving the last slot for the terminator.
    for (int i = 0; i < 95; ++i)
        printable[i] = char(32 + i);
    printable[95] = '\0';
    KwXmStr text(printable);
    Dimension width = XmStringWidth(fontList, text.xmString());
    // Adding 47, half of 95, rounds to the nearest pixel: a width of 712 gives 759 / 95 = 7, and
    // 713 gives 760 / 95 = 8.
    return int((width + 47) / 95);
}
