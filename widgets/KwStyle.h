// The process-wide widget style (shadow and highlight thickness, compact layout, narrow
// scroll bars), its appliers, contrasting colours and the widget creation helpers.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

typedef Widget (*KwCreateFunction)(Widget parent, String name, ArgList args, Cardinal count);

void KwSetCompactLayout(int value);
int KwGetCompactLayout();
void KwSetShadowThickness(int value);
int KwGetShadowThickness();
void KwSetHighlightThickness(int value);
int KwGetHighlightThickness();
void KwSetNarrowScrollBars(int value);
int KwGetNarrowScrollBars();

void KwApplyOptionMenuStyle(Widget optionMenu);
void KwApplyScrolledWindowStyle(Widget scrolledWindow);
void KwApplyToggleStyle(Widget toggle, bool withShadow);

// The pixel, or a copy shaded 40 % towards black or white that stands out against the
// widget's foreground.
Pixel KwContrastingColor(Widget widget, Pixel pixel);
Pixel KwShadeForContrast(Widget widget, Pixel pixel, bool towardsBlack);

Widget KwCreateWidget(KwCreateFunction create, Widget parent, const char* name, ArgList args,
                      Cardinal count);
Widget KwCreateManagedWidget(KwCreateFunction create, Widget parent, const char* name, ArgList args,
                             Cardinal count);
// (resource, value) pairs ended by a null resource.
Widget KwVaCreateWidget(KwCreateFunction create, Widget parent, const char* name, ...);
Widget KwVaCreateManagedWidget(KwCreateFunction create, Widget parent, const char* name, ...);
Widget KwCreateSimpleManagedWidget(Widget parent, const char* name, KwCreateFunction create);
Widget KwCreateMenuButton(Widget parent, const char* name, const char* label,
                          XtCallbackProc callback, XtPointer clientData, char mnemonic,
                          KwCreateFunction create, const char* callbackResource);
Widget KwCreatePulldownMenu(Widget menuBar, const char* name, const char* label, char mnemonic);
Widget KwCreateHelpPulldownMenu(Widget menuBar, const char* name, const char* label, char mnemonic);
