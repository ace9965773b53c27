// Free functions over Xt, Xlib and Motif that the toolkit calls instead of the raw
// interfaces: application resources, colours, field editability, widgets by name, single
// resources and labels, event pumping and the nested modal wait, cursors, the X error
// handlers, mouse-wheel steps of a scroll bar, window-manager protocols, compound strings.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "toolkit/KtStr.h"

// Resources, looked up as "<application class>.<name>" for name and class alike.
// The full name (caller frees with free); a name holding "*" is warned about first.
char* KwResourceName(Widget widget, const char* name);
bool KwHasResource(Widget widget, const char* name);
// The database's own string; a missing resource prints its name and aborts.
const char* KwGetStrResource(Widget widget, const char* name);
// A copy without trailing white space (caller frees with free); aborts as above.
char* KwGetTrimmedStrResource(Widget widget, const char* name);
// A value that does not convert is warned about and gives 0, 0.0 or false.
int KwGetIntResource(Widget widget, const char* name);
float KwGetFloatResource(Widget widget, const char* name);
bool KwGetBoolResource(Widget widget, const char* name);
Pixel KwGetPixelResource(Widget widget, const char* name);
XColor KwGetColorResource(Widget widget, const char* name);
void KwGetColorResourceRGB(Widget widget, const char* name, unsigned short* red,
                           unsigned short* green, unsigned short* blue);
// Packed 0x00BBGGRR from the high byte of each channel.
int KwGetColorResourcePacked(Widget widget, const char* name);

// Colours. A name that does not convert is warned about and gives the screen's black pixel.
Pixel KwStringToPixel(Widget widget, const char* colourName);
// "#rrrrggggbbbb" of the pixel's colour; a null string when the pixel cannot be read.
KtStr KwPixelToString(Widget widget, Pixel pixel);
void KwPixelToRGB(Widget widget, Pixel pixel, float* red, float* green, float* blue);
// The colour of a pixel of the widget's colormap; false (and a zero colour) for a pixel the
// colormap cannot hold.
bool KwQueryPixelColor(Widget widget, Pixel pixel, XColor* colour);
// Channels 0..255 (values outside are clamped).
Pixel KwRGBToPixel(Widget widget, int red, int green, int blue);
float KwBrightness(Widget widget, Pixel pixel);
bool KwIsBright(Widget widget, Pixel pixel);
bool KwIsBackgroundBright(Widget widget);
bool KwIsForegroundBright(Widget widget);
bool KwIsLightForeground(Widget widget);

// Backgrounds of editable and read-only fields ("textFieldBackground", "readOnlyBackground").
bool KwGetStateBackground(Pixel* pixel, Widget widget, bool editable);
void KwSetBackgroundColors(Widget widget, Pixel pixel);
void KwSetSensitive(Widget widget, bool sensitive);
void KwSetTextEditable(Widget textField, bool editable);
void KwSetMultiLineEditable(Widget text, bool editable);
void KwSetScrolledTextEditable(Widget text, bool editable);
void KwSetTextColoursForEditable(Widget text, bool editable);
bool KwIsEditable(Widget text);

// Widgets and values. A missing name prints on the standard output and aborts.
Widget KwWidgetByName(Widget widget, const char* name);
bool KwHasWidgetNamed(Widget widget, const char* name);
void KwSetValue(Widget widget, const char* resource, XtArgVal value);
void KwGetValue(Widget widget, const char* resource, XtPointer address);
void KwVaSetValues(Widget widget, ...); // (resource, value) pairs ended by a null resource
void KwGetSize(Widget widget, Dimension* width, Dimension* height);
void KwSetLabelString(Widget widget, const char* text);
void KwSetLabelInt(Widget widget, int value);
void KwSetLabelFloat(Widget widget, const char* format, float value)
    __attribute__((format(printf, 2, 0)));
void KwSetDialogTitle(Widget widget, const char* text);
void KwDestroyWidget(Widget widget);
Window KwTopLevelWindow(Widget widget);
void KwAddWMProtocolCallback(Widget shell, Atom protocol, XtCallbackProc callback,
                             XtPointer clientData);
void KwAddDeleteWindowCallback(Widget shell, XtCallbackProc callback, XtPointer clientData);
void KwRemoveDeleteWindowCallback(Widget shell, XtCallbackProc callback, XtPointer clientData);

// Compound strings with the default tag.
XmString KwXmStringCreate(const char* text);
// The text of the default-tag segments as an owned string (null when there is none).
KtStr KwXmStringText(XmString string);
void KwXmStringFree(XmString string);

// Events.
void KwProcessPendingEvents(XtAppContext context);
void KwFlushEvents(Widget widget);
void KwAppUpdateDisplay(XtAppContext context, Widget widget);
void KwUpdateDisplay(Widget widget);
void KwManageAndWaitForExpose(Widget widget);
// True when every ancestor that is not a shell is managed (the widget itself not tested).
bool KwIsShowing(Widget widget);
// Dispatches events until *flag is non-zero (1) or the widget stops showing, is unmanaged
// itself or is destroyed (0).
int KwModalWait(Widget widget, int* flag);
int KwModalDepth();
typedef int (*KwDispatchFilter)(XEvent* event, void* data);
void KwSetDispatchFilter(KwDispatchFilter filter, void* data);
void KwClearDispatchFilter(KwDispatchFilter filter, void* data);
int KwDispatchEvent(XEvent* event);

// Cursors (font cursor shapes, created once per display and shape).
void KwSetCursor(Widget widget, int shape);
void KwResetCursor(Widget widget);
void KwSetBlankCursor(Widget widget);
int KwCursorCacheSize();

// Mouse wheel: button 4 and 5 releases on the event widget step the scroll bar by a quarter
// of its slider; the callback gets the value to reach and moves the view itself.
typedef void (*KwWheelCallback)(int newValue, void* clientData);
struct KwWheelScroll;
KwWheelScroll* KwAddWheelScroll(Widget eventWidget, Widget scrollBar, KwWheelCallback callback,
                                void* clientData);
void KwRemoveWheelScroll(KwWheelScroll* record);
// The step a wheel button asks for, or `value` when it asks for none.
int KwWheelStep(int button, int minimum, int maximum, int value, int sliderSize);

// X, X I/O and toolkit error handlers that report and abort.
void KwInstallErrorHandlers(XtAppContext context);
// The report of the X error handler, as written on the standard error stream.
KtStr KwFormatXError(Display* display, const XErrorEvent* error);
// "X_<name>" of a core request opcode, "Unknown" for any other.
const char* KwRequestName(int majorOpcode);
