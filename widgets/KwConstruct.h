// Creation wrappers over argument lists, builders of a labelled text field and of a button
// with a text field, and small option-menu, toggle, scrolled-window and resource helpers.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtArray.h"
#include "widgets/KwArgList.h"
#include "widgets/KwStyle.h"

Widget KwCreateWidgetWithArgList(KwCreateFunction create, Widget parent, const char* name,
                                 const KwArgList& args);
Widget KwCreateManagedWidgetWithArgList(KwCreateFunction create, Widget parent, const char* name,
                                        const KwArgList& args);
Widget KwCreateWidgetNoArgs(KwCreateFunction create, Widget parent, const char* name);
Widget KwCreateManagedWidgetNoArgs(KwCreateFunction create, Widget parent, const char* name);
// A copy of the list extended by (resource, value) pairs ended by a null resource. The first
// resource name is a named parameter: the variable arguments start after a plain pointer, since
// starting them after a reference is undefined behaviour.
Widget KwVaCreateWidgetWithArgList(KwCreateFunction create, Widget parent, const char* name,
                                   const KwArgList& args, const char* firstResource, ...);
Widget KwVaCreateManagedWidgetWithArgList(KwCreateFunction create, Widget parent, const char* name,
                                          const KwArgList& args, const char* firstResource, ...);

// "<base>Form" (returned unmanaged) holding "<base>Label" and "<base>TextField".
Widget KwCreateLabelledTextField(Widget parent, const char* baseName, const KwArgList& formArgs,
                                 const char* label, int columns, Widget* textField,
                                 Widget* labelWidget, const KwArgList* textArgs,
                                 const KwArgList* labelArgs);
// "<base>Form" (returned unmanaged) holding "<base>Btn" and "<base>TextField".
Widget KwCreateButtonTextField(Widget parent, const char* baseName, const KwArgList& formArgs,
                               const char* buttonLabel, int columns, Widget* textField,
                               Widget* button, const KwArgList* textArgs,
                               const KwArgList* buttonArgs);

void KwClickToggle(Widget toggle);
// The position of the top-level window holding the widget and the size of its shell.
void KwWindowGeometry(Widget widget, int* x, int* y, int* width, int* height);
void KwTopLevelRect(Widget widget, int* x, int* y, int* width, int* height);
// Page Down and Page Up, typed in the scrolled window's clip window, scroll it by a page; the
// clip window's translations become these two.
void KwScrolledWindowPageKeys(Widget scrolledWindow);
int KwOptionMenuGetIndex(Widget optionMenu);
void KwOptionMenuSetIndex(Widget optionMenu, int index);
void KwShowToggleState(Widget widget);
// Whole decimal numbers of a blank-separated resource; other pieces are skipped.
void KwGetIntListResource(Widget widget, const char* name, KtDArray<int>* values);
// Calls the widget's expose procedure at once for its whole area; a gadget's is called for its
// rectangle in its parent's window.
void KwRedrawWidget(Widget widget);
// The mean advance of the printable ASCII characters in the widget's font list.
int KwFontAverageWidth(Widget widget);
