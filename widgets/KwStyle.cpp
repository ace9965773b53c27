/*
 * Keeps four style numbers for the whole process and applies them to Motif widgets. The setters
 * just store a value; the appliers and the menu creators read it when they are called, so a change
 * leaves existing widgets as they are until an applier runs on them again. Colour choice runs from
 * the toggle applier through KwContrastingColor, which compares brightness and hands over to
 * KwShadeForContrast when needed. The creation helpers wrap Motif create functions, and the menu
 * helpers add labels, shadows and mnemonics.
 */
#include "widgets/KwStyle.h"

#include <Xm/CascadeBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/SeparatoG.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>

#include <cmath>
#include <cstdarg>
#include <string>

#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

namespace {

int compactLayout = 0;
int shadowThickness = 2;
int highlightThickness = 2;
// Used as a flag: nonzero selects the narrow sizes.
int narrowScrollBars = 0;

} // namespace

void KwSetCompactLayout(int value) {
    compactLayout = value;
}
int KwGetCompactLayout() {
    return compactLayout;
}
void KwSetShadowThickness(int value) {
    shadowThickness = value;
}
int KwGetShadowThickness() {
    return shadowThickness;
}
void KwSetHighlightThickness(int value) {
    highlightThickness = value;
}
int KwGetHighlightThickness() {
    return highlightThickness;
}
void KwSetNarrowScrollBars(int value) {
    narrowScrollBars = value;
}
int KwGetNarrowScrollBars() {
    return narrowScrollBars;
}

void KwApplyOptionMenuStyle(Widget optionMenu) {
    Widget button = KwWidgetByName(optionMenu, "OptionButton");
    XtVaSetValues(button, XmNshadowThickness, shadowThickness, XmNhighlightThickness,
                  highlightThickness, nullptr);
    Widget pulldown = nullptr;
    XtVaGetValues(optionMenu, XmNsubMenuId, &pulldown, nullptr);
    if (!pulldown)
        return;
    XtVaSetValues(pulldown, XmNshadowThickness, shadowThickness, nullptr);
    WidgetList children = nullptr;
    Cardinal n = 0;
    // The child array belongs to the menu; it is read here and must not be freed.
    XtVaGetValues(pulldown, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) {
        Widget child = children[i];
        // Separators keep their own shadow, since for them the thickness sets how the dividing
        // line is drawn.
        if (XmIsSeparator(child) || XmIsSeparatorGadget(child))
            continue;
        XtVaSetValues(child, XmNshadowThickness, shadowThickness, nullptr);
    }
}

void KwApplyScrolledWindowStyle(Widget window) {
    XtVaSetValues(window, XmNshadowThickness, shadowThickness, nullptr);
    if (narrowScrollBars)
        XtVaSetValues(window, XmNspacing, 1, nullptr);
    Widget horizontal = nullptr, vertical = nullptr;
    XtVaGetValues(window, XmNhorizontalScrollBar, &horizontal, XmNverticalScrollBar, &vertical,
                  nullptr);
    // Either scroll bar may be missing, in which case its pointer stays null and it is skipped.
    if (horizontal) {
        XtVaSetValues(horizontal, XmNshadowThickness, shadowThickness, XmNhighlightThickness,
                      highlightThickness, nullptr);
        if (narrowScrollBars)
            XtVaSetValues(horizontal, XmNheight, 15, nullptr);
    }
    if (vertical) {
        XtVaSetValues(vertical, XmNshadowThickness, shadowThickness, XmNhighlightThickness,
                      highlightThickness, nullptr);
        if (narrowScrollBars)
            XtVaSetValues(vertical, XmNwidth, 15, nullptr);
    }
}

void KwApplyToggleStyle(Widget toggle, bool withShadow) {
    if (withShadow)
        XtVaSetValues(toggle, XmNshadowThickness, shadowThickness, nullptr);
    XtVaSetValues(toggle, XmNhighlightThickness, highlightThickness, nullptr);
    Boolean indicatorOn = True, fillOnSelect = False;
    Pixel selectColor = 0;
    XtVaGetValues(toggle, XmNindicatorOn, &indicatorOn, XmNfillOnSelect, &fillOnSelect,
                  XmNselectColor, &selectColor, nullptr);
    // With no indicator and fill-on-select the whole button takes the select colour while set, so
    // the label's foreground has to remain legible on it.
    if (!indicatorOn && fillOnSelect)
        XtVaSetValues(toggle, XmNselectColor, KwContrastingColor(toggle, selectColor), nullptr);
}

Pixel KwContrastingColor(Widget widget, Pixel pixel) {
    Pixel foreground = 0;
    XtVaGetValues(widget, XmNforeground, &foreground, nullptr);
    float fg = KwBrightness(widget, foreground);
    float c = KwBrightness(widget, pixel);
    // A brightness gap above 0.5 is enough and the pixel is kept. Otherwise it moves away from the
    // foreground: with foreground 0.9 and pixel 0.6 the gap is 0.3, and as 0.9 is at least 0.5 the
    // pixel is shaded towards black.
    if (std::fabs(fg - c) > 0.5f)
        return pixel;
    return KwShadeForContrast(widget, pixel, fg >= 0.5f);
}

Pixel KwShadeForContrast(Widget widget, Pixel pixel, bool towardsBlack) {
    float r = 0, g = 0, b = 0;
    KwPixelToRGB(widget, pixel, &r, &g, &b);
    // Channels are rounded to 8 bits and packed with red lowest, so the loop below can pick them
    // by shifting 0, 8 and 16 bits.
    int packed = int(r * 255 + 0.5f) | (int(g * 255 + 0.5f) << 8) | (int(b * 255 + 0.5f) << 16);
    float target = towardsBlack ? 0.0f : 1.0f;
    float channels[3];
    for (int i = 0; i < 3; ++i) {
        float colour = float((packed >> (8 * i)) & 0xff) / 255.0f;
        // Moves 40 % of the way to the target. A channel of 128 becomes 0.6 * 128 / 255 = 0.301,
        // stored as 76, towards black, and 0.701, stored as 178, towards white.
        float blended = 0.4f * target + 0.6f * colour;
        channels[i] = blended < 0 ? 0 : (blended > 1 ? 1 : blended);
    }
    return KwRGBToPixel(widget, int(channels[0] * 255), int(channels[1] * 255),
                        int(channels[2] * 255));
}

Widget KwCreateWidget(KwCreateFunction create, Widget parent, const char* name, ArgList args,
                      Cardinal count) {
    return create(parent, const_cast<char*>(name), args, count);
}

Widget KwCreateManagedWidget(KwCreateFunction create, Widget parent, const char* name, ArgList args,
                             Cardinal count) {
    Widget w = create(parent, const_cast<char*>(name), args, count);
    XtManageChild(w);
    return w;
}

Widget KwVaCreateWidget(KwCreateFunction create, Widget parent, const char* name, ...) {
    va_list args;
    va_start(args, name);
    KwVaArgList list;
    // The pairs are collected before va_end, and the list must outlive the create call that reads
    // its arguments, so destroy comes after it.
    list.fromVaList(args);
    va_end(args);
    Widget w = create(parent, const_cast<char*>(name), list.args(), Cardinal(list.count()));
    list.destroy();
    return w;
}

Widget KwVaCreateManagedWidget(KwCreateFunction create, Widget parent, const char* name, ...) {
    va_list args;
    va_start(args, name);
    KwVaArgList list;
    list.fromVaList(args);
    va_end(args);
    Widget w = create(parent, const_cast<char*>(name), list.args(), Cardinal(list.count()));
    list.destroy();
    XtManageChild(w);
    return w;
}

Widget KwCreateSimpleManagedWidget(Widget parent, const char* name, KwCreateFunction create) {
    return KwCreateManagedWidget(create, parent, name, nullptr, 0);
}

Widget KwCreateMenuButton(Widget parent, const char* name, const char* label,
                          XtCallbackProc callback, XtPointer clientData, char mnemonic,
                          KwCreateFunction create, const char* callbackResource) {
    // Has to live until the button is created, since the argument array holds just the pointer;
    // the label then keeps its own copy.
    KwXmStr text(label);
    Arg args[3];
    Cardinal n = 0;
    XtSetArg(args[n], XmNlabelString, text.xmString());
    ++n;
    XtSetArg(args[n], XmNshadowThickness, shadowThickness);
    ++n;
    if (mnemonic) {
        // Going through unsigned char keeps a character above 127 from sign-extending: 0xE9 gives
        // 233 and not a huge KeySym. Zero means no mnemonic.
        XtSetArg(args[n], XmNmnemonic, KeySym(static_cast<unsigned char>(mnemonic)));
        ++n;
    }
    Widget button = KwCreateManagedWidget(create, parent, name, args, n);
    if (callback)
        XtAddCallback(button, callbackResource, callback, clientData);
    XtSetSensitive(button, True);
    return button;
}

namespace {

Widget createPulldown(Widget menuBar, const char* name, const char* label, char mnemonic,
                      Widget* cascadeOut) {
    std::string pulldownName = std::string(name) + "_pulldown";
    std::string cascadeName = std::string(name) + "_cascade";
    Arg pulldownArgs[1];
    XtSetArg(pulldownArgs[0], XmNshadowThickness, shadowThickness);
    // Created before the cascade button, which names it in XmNsubMenuId, and left unmanaged,
    // because the button posts it.
    Widget pulldown =
        XmCreatePulldownMenu(menuBar, const_cast<char*>(pulldownName.c_str()), pulldownArgs, 1);
    KwXmStr text(label);
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNlabelString, text.xmString());
    ++n;
    XtSetArg(args[n], XmNsubMenuId, pulldown);
    ++n;
    XtSetArg(args[n], XmNshadowThickness, shadowThickness);
    ++n;
    if (mnemonic) {
        XtSetArg(args[n], XmNmnemonic, KeySym(static_cast<unsigned char>(mnemonic)));
        ++n;
    }
    *cascadeOut =
        KwCreateManagedWidget(XmCreateCascadeButtonGadget, menuBar, cascadeName.c_str(), args, n);
    return pulldown;
}

} // namespace

Widget KwCreatePulldownMenu(Widget menuBar, const char* name, const char* label, char mnemonic) {
    Widget cascade = nullptr;
    return createPulldown(menuBar, name, label, mnemonic, &cascade);
}

Widget KwCreateHelpPulldownMenu(Widget menuBar, const char* name, const char* label,
                                char mnemonic) {
    Widget cascade = nullptr;
    Widget pulldown = createPulldown(menuBar, name, label, mnemonic, &cascade);
    // Motif sets the menu bar's help widget apart at the end of the bar, which is why
    // createPulldown also hands out the cascade button.
    XtVaSetValues(menuBar, XmNmenuHelpWidget, cascade, nullptr);
    return pulldown;
}
