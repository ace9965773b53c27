/*
 * Helpers over Xt, Motif and Xlib for resources, colours, widget state, event pumping, cursors,
 * wheel scrolling and error reports. Resource getters read text from the display's database, trim
 * it and let Xt convert it; colours then go through one checked pixel query. The waiting functions
 * run event loops of their own, and the X events they fetch themselves go through KwDispatchEvent,
 * where one filter may take them first. The modal depth, the filter and the cursor cache are
 * process-wide state without locking, so the code expects to run in the event-loop thread.
 */
#include "widgets/KwXUtil.h"

#include <X11/IntrinsicP.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/cursorfont.h>
#include <Xm/Protocols.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/KtSystem.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXmStr.h"

namespace {

// Number of KwModalWait calls now running; waits can nest when a handler starts another one.
int modalDepth = 0;
KwDispatchFilter dispatchFilter = nullptr;
void* dispatchFilterData = nullptr;

// One font cursor per display and shape, kept in a linked list. Records are added at the head and
// stay there, so a shape used again costs no new server resource.
struct CursorRecord {
    Display* display;
    int shape;
    Cursor cursor;
    CursorRecord* next;
};
CursorRecord* cursorCache = nullptr;

std::string applicationClass(Widget widget) {
    const char* name = nullptr;
    const char* cls = nullptr;
    XtGetApplicationNameAndClass(XtDisplayOfObject(widget), const_cast<char**>(&name),
                                 const_cast<char**>(&cls));
    return cls ? cls : "";
}

// Null is treated as empty. The cast to unsigned char is needed because isspace is undefined for
// negative char values.
std::string trimTrailing(const char* text) {
    std::string s(text ? text : "");
    while (!s.empty() && isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

// The resource's string in the database, or null.
const char* lookupResource(Widget widget, const char* name) {
    // The same string serves as name and as class in the query. For the class "App" and the name
    // "font" it is "App.font", which a looser entry such as "App*font" also matches.
    char* full = KwResourceName(widget, name);
    XrmDatabase db = XtDatabase(XtDisplayOfObject(widget));
    char* type = nullptr;
    XrmValue value = {0, nullptr};
    const char* result = nullptr;
    // The answer points into the database, so it must not be freed and lasts only as long as the
    // entry does.
    if (db && XrmGetResource(db, full, full, &type, &value) && value.addr)
        result = value.addr;
    free(full);
    return result;
}

// A failed conversion of a user's resource value is not a programming error: it is warned
// about and the caller answers its fallback.
void conversionWarning(Widget widget, const char* text) {
    XtAppWarning(XtWidgetToApplicationContext(widget), const_cast<char*>(text));
}

} // namespace

// Joins the application class and the name with a dot. A '*' in the name draws a warning but the
// string is still built. The caller frees the result.
char* KwResourceName(Widget widget, const char* name) {
    if (strchr(name, '*'))
        fprintf(stderr, "WARNING: Invalid resource \"%s\" queried.\n", name);
    std::string full = applicationClass(widget) + "." + name;
    return strdup(full.c_str());
}

bool KwHasResource(Widget widget, const char* name) {
    return lookupResource(widget, name) != nullptr;
}

// For resources the program can't do without: a missing one ends the program. Call KwHasResource
// first when the resource is optional. The string belongs to the database.
const char* KwGetStrResource(Widget widget, const char* name) {
    const char* value = lookupResource(widget, name);
    if (!value) {
        char* full = KwResourceName(widget, name);
        fprintf(stderr, "KwGetStrResource: cannot retrieve \"%s\" from resource database.\n", full);
        fflush(stderr);
        free(full);
        abort();
    }
    return value;
}

// Unlike KwGetStrResource this answers a copy, which the caller frees.
char* KwGetTrimmedStrResource(Widget widget, const char* name) {
    return strdup(trimTrailing(KwGetStrResource(widget, name)).c_str());
}

// A missing resource aborts in KwGetStrResource, while a malformed number gives a warning and 0. A
// value of "42 " is trimmed and read as 42.
int KwGetIntResource(Widget widget, const char* name) {
    std::string text = trimTrailing(KwGetStrResource(widget, name));
    // The size counts the terminating NUL, as Xt expects for string values.
    XrmValue from = {unsigned(text.size() + 1), const_cast<char*>(text.c_str())};
    int value = 0;
    // Because the address is given, the converter stores into this variable instead of handing
    // back a pointer to its own storage.
    XrmValue to = {sizeof(value), reinterpret_cast<XPointer>(&value)};
    if (!XtConvertAndStore(widget, XtRString, &from, XtRInt, &to)) {
        conversionWarning(widget, "String to Int conversion failed.");
        return 0;
    }
    return value;
}

// Works like KwGetIntResource, but also prints the full resource name and the text that failed,
// before answering 0.
float KwGetFloatResource(Widget widget, const char* name) {
    std::string text = trimTrailing(KwGetStrResource(widget, name));
    XrmValue from = {unsigned(text.size() + 1), const_cast<char*>(text.c_str())};
    float value = 0;
    XrmValue to = {sizeof(value), reinterpret_cast<XPointer>(&value)};
    if (!XtConvertAndStore(widget, XtRString, &from, XtRFloat, &to)) {
        char* full = KwResourceName(widget, name);
        fprintf(stderr,
                "\nConverting \"%s\" with a value of \"%s\" to a floating point value "
                "failed!\n\n",
                full, text.c_str());
        free(full);
        conversionWarning(widget, "String to Float conversion failed.");
        return 0;
    }
    return value;
}

bool KwGetBoolResource(Widget widget, const char* name) {
    std::string text = trimTrailing(KwGetStrResource(widget, name));
    XrmValue from = {unsigned(text.size() + 1), const_cast<char*>(text.c_str())};
    Boolean value = False;
    XrmValue to = {sizeof(value), reinterpret_cast<XPointer>(&value)};
    if (!XtConvertAndStore(widget, XtRString, &from, XtRBoolean, &to)) {
        conversionWarning(widget, "String to Boolean conversion failed.");
        return false;
    }
    return value != False;
}

Pixel KwGetPixelResource(Widget widget, const char* name) {
    return KwStringToPixel(widget, trimTrailing(KwGetStrResource(widget, name)).c_str());
}

namespace {

// Gadgets have no colormap resource, so the variable stays 0 for them and the screen's default is
// taken.
Colormap colormapOf(Widget widget) {
    Colormap colormap = 0;
    XtVaGetValues(widget, XmNcolormap, &colormap, nullptr);
    if (!colormap)
        colormap = DefaultColormapOfScreen(XtScreenOfObject(widget));
    return colormap;
}

// Looks up the RGB values of a pixel with a round trip to the server. On false the colour holds
// the pixel with zero channels.
bool queryColour(Widget widget, Pixel pixel, XColor* colour) {
    memset(colour, 0, sizeof(*colour));
    colour->pixel = pixel;
    // The pixel must be one of the colormap's; anything else is answered with a zero colour.
    Visual* visual = DefaultVisualOfScreen(XtScreenOfObject(widget));
    // Checked here because XQueryColor on an invalid pixel raises an X error, which the handlers
    // installed by KwInstallErrorHandlers turn into an abort. With 256 colormap entries, pixel 300
    // is refused.
    if (visual->map_entries > 0 && visual->c_class != TrueColor && visual->c_class != DirectColor &&
        pixel >= unsigned(visual->map_entries))
        return false;
    // On a TrueColor visual a pixel is made of the three channel masks, so a bit outside them
    // can't belong to a colour. With masks covering the low 24 bits, 0x01000000 is refused.
    if (visual->c_class == TrueColor &&
        (pixel & ~(visual->red_mask | visual->green_mask | visual->blue_mask)) != 0)
        return false;
    XQueryColor(XtDisplayOfObject(widget), colormapOf(widget), colour);
    return true;
}

} // namespace

XColor KwGetColorResource(Widget widget, const char* name) {
    Pixel pixel = KwGetPixelResource(widget, name);
    XColor colour;
    if (!queryColour(widget, pixel, &colour)) {
        conversionWarning(widget, "KwGetColorResource: Pixel to Color conversion failed.");
        // Clears the pixel field too, so a failure gives an entirely zero colour.
        memset(&colour, 0, sizeof(colour));
    }
    return colour;
}

void KwGetColorResourceRGB(Widget widget, const char* name, unsigned short* red,
                           unsigned short* green, unsigned short* blue) {
    XColor colour = KwGetColorResource(widget, name);
    *red = colour.red;
    *green = colour.green;
    *blue = colour.blue;
}

// Packs the high byte of each channel with red lowest. Red 0xFFFF, green 0x8080 and blue 0 give
// 0x0080FF.
int KwGetColorResourcePacked(Widget widget, const char* name) {
    XColor colour = KwGetColorResource(widget, name);
    return (colour.red >> 8) | ((colour.green >> 8) << 8) | ((colour.blue >> 8) << 16);
}

// Accepts what Xt's colour converter does, names as well as "#" forms. A failed conversion gives a
// warning and the black of the default screen, so the caller gets a usable pixel in either case.
Pixel KwStringToPixel(Widget widget, const char* colourName) {
    XrmValue from = {unsigned(strlen(colourName) + 1), const_cast<char*>(colourName)};
    Pixel pixel = 0;
    XrmValue to = {sizeof(pixel), reinterpret_cast<XPointer>(&pixel)};
    if (!XtConvertAndStore(widget, XtRString, &from, XtRPixel, &to)) {
        conversionWarning(widget, "String to Pixel conversion failed.");
        return BlackPixelOfScreen(DefaultScreenOfDisplay(XtDisplayOfObject(widget)));
    }
    return pixel;
}

KtStr KwPixelToString(Widget widget, Pixel pixel) {
    XColor colour;
    if (!queryColour(widget, pixel, &colour)) {
        conversionWarning(widget, "Pixel to String conversion failed.");
        return KtStr();
    }
    // The text has "#" and three groups of four hex digits, 13 characters and the NUL, so 16 bytes
    // are enough. White comes out as "#ffffffffffff".
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "#%04x%04x%04x", colour.red, colour.green, colour.blue);
    return KtStr(buffer);
}

bool KwQueryPixelColor(Widget widget, Pixel pixel, XColor* colour) {
    return queryColour(widget, pixel, colour);
}

// Scales the 16-bit channels to 0..1. A pixel that can't be queried gives a warning and black.
void KwPixelToRGB(Widget widget, Pixel pixel, float* red, float* green, float* blue) {
    XColor colour;
    if (!queryColour(widget, pixel, &colour)) {
        conversionWarning(widget, "KwGetColorResource: Pixel to Color conversion failed.");
        *red = *green = *blue = 0;
        return;
    }
    *red = float(colour.red) / 65535.0f;
    *green = float(colour.green) / 65535.0f;
    *blue = float(colour.blue) / 65535.0f;
}

Pixel KwRGBToPixel(Widget widget, int red, int green, int blue) {
    // Channels are clamped so that the name always fits its buffer.
    auto clamp = [](int v) { return std::min(255, std::max(0, v)); };
    char name[8];
    // Seven characters and the NUL fill the buffer exactly. The input 300, -5, 16 is clamped and
    // gives "#ff0010".
    snprintf(name, sizeof(name), "#%02x%02x%02x", clamp(red), clamp(green), clamp(blue));
    return KwStringToPixel(widget, name);
}

// Weighted root mean square of the channels. The weights add up to 1, so the result lies in 0..1:
// pure green gives about 0.77, pure red 0.55 and pure blue 0.34.
float KwBrightness(Widget widget, Pixel pixel) {
    float r = 0, g = 0, b = 0;
    KwPixelToRGB(widget, pixel, &r, &g, &b);
    return std::sqrt(0.299f * r * r + 0.587f * g * g + 0.114f * b * b);
}

// By this limit pure red and green count as bright and pure blue as dark. A pixel that can't be
// queried has brightness 0 and so counts as dark.
bool KwIsBright(Widget widget, Pixel pixel) {
    return KwBrightness(widget, pixel) >= 0.5f;
}

bool KwIsBackgroundBright(Widget widget) {
    Pixel p = 0;
    XtVaGetValues(widget, XmNbackground, &p, nullptr);
    return KwIsBright(widget, p);
}

bool KwIsForegroundBright(Widget widget) {
    Pixel p = 0;
    XtVaGetValues(widget, XmNforeground, &p, nullptr);
    return KwIsBright(widget, p);
}

bool KwIsLightForeground(Widget widget) {
    return KwIsForegroundBright(widget);
}

namespace {

// The database value of a resource of the widget, looked up along its full name and class.
const char* widgetSubresource(Widget widget, const char* name, const char* cls) {
    std::vector<XrmQuark> names, classes;
    const std::string appClass = applicationClass(widget);
    // The walk goes from the widget up to its topmost shell, while the resource manager wants the
    // names from the top down; hence the reversal below. Names and classes are pushed in pairs so
    // that both lists keep the same length.
    for (Widget w = widget; w; w = XtParent(w)) {
        names.push_back(XrmStringToQuark(XtName(w)));
        // The application shell answers to the application class.
        classes.push_back(
            XrmStringToQuark(XtParent(w) ? XtClass(w)->core_class.class_name : appClass.c_str()));
    }
    std::reverse(names.begin(), names.end());
    std::reverse(classes.begin(), classes.end());
    names.push_back(XrmStringToQuark(name));
    classes.push_back(XrmStringToQuark(cls));
    // The quark lists have no count; the null quark marks their end.
    names.push_back(NULLQUARK);
    classes.push_back(NULLQUARK);
    XrmDatabase db = XtDatabase(XtDisplayOfObject(widget));
    XrmRepresentation type;
    XrmValue value = {0, nullptr};
    if (db && XrmQGetResource(db, names.data(), classes.data(), &type, &value) && value.addr)
        return value.addr;
    return nullptr;
}

// Allocates from the default colormap of the default screen and answers the colour the screen can
// really show, not the exact one in the name.
bool allocateNamed(Widget widget, const char* colourName, Pixel* pixel) {
    Display* display = XtDisplayOfObject(widget);
    XColor exact, screen;
    if (!XAllocNamedColor(display, DefaultColormap(display, DefaultScreen(display)), colourName,
                          &screen, &exact))
        return false;
    *pixel = screen.pixel;
    return true;
}

} // namespace

// Tries the colour for the wanted state first and adjusts it with KwContrastingColor; then the
// widget's plain background, taken as it is. A name that can't be allocated counts as not given.
// On false the caller's pixel is left untouched.
bool KwGetStateBackground(Pixel* pixel, Widget widget, bool editable) {
    const char* state = widgetSubresource(
        widget, editable ? "textFieldBackground" : "readOnlyBackground", "Background");
    Pixel found = 0;
    if (state && allocateNamed(widget, state, &found)) {
        *pixel = KwContrastingColor(widget, found);
        return true;
    }
    const char* background = widgetSubresource(widget, "background", "Background");
    if (background && allocateNamed(widget, background, &found)) {
        *pixel = found;
        return true;
    }
    return false;
}

// Motif doesn't recompute the shadows when the background is set, so they are derived from the new
// colour and set along with it.
void KwSetBackgroundColors(Widget widget, Pixel pixel) {
    Pixel top = 0, bottom = 0;
    XmGetColors(XtScreenOfObject(widget), colormapOf(widget), pixel, nullptr, &top, &bottom, nullptr);
    XtVaSetValues(widget, XmNbackground, pixel, XmNtopShadowColor, top, XmNbottomShadowColor,
                  bottom, nullptr);
}

// The sensitivity changes in either case; the colours change only when the database names one for
// the state.
void KwSetSensitive(Widget widget, bool sensitive) {
    Pixel pixel = 0;
    bool found = KwGetStateBackground(&pixel, widget, sensitive);
    XtSetSensitive(widget, sensitive);
    if (found)
        KwSetBackgroundColors(widget, pixel);
}

namespace {

// The four translation tables, parsed on first use and kept.
XtTranslations fieldTables[4] = {nullptr, nullptr, nullptr, nullptr};
// Indexed by 2 for multi-line plus 1 for read-only. The single-line tables bind Return, the
// multi-line ones Ctrl+Return, as plain Return must stay free for a new line. The read-only tables
// bind the same keys to no action, which switches the activation off.
const char* const fieldTableTexts[4] = {
    ":<Key>osfActivate: activate()\n~s ~m ~a <Key>Return: activate()",
    ":<Key>osfActivate:\n~s ~m ~a <Key>Return:",
    ":<Key>osfActivate: activate()\n~s c ~m ~a <Key>Return: activate()",
    ":<Key>osfActivate:\n~s c ~m ~a <Key>Return:"};

// Sets the editable state with its key bindings and colours. The old state has to be read before
// it is overwritten, since the bindings depend on whether it changes.
void setEditable(Widget text, bool editable, bool multiLine) {
    Boolean current = False;
    XtVaGetValues(text, XmNeditable, &current, nullptr);
    Pixel pixel = 0;
    bool found = KwGetStateBackground(&pixel, text, editable);
    XtVaSetValues(text, XmNeditable, Boolean(editable), nullptr);
    // Translations are merged only on a real change, so repeated calls with the same state don't
    // merge again. A widget already in the wanted state keeps the bindings it has.
    if ((current != False) != editable) {
        int index = (multiLine ? 2 : 0) + (editable ? 0 : 1);
        if (!fieldTables[index])
            fieldTables[index] = XtParseTranslationTable(fieldTableTexts[index]);
        XtOverrideTranslations(text, fieldTables[index]);
    }
    if (found) {
        KwSetBackgroundColors(text, pixel);
        Pixel foreground = 0;
        XtVaGetValues(text, XmNforeground, &foreground, nullptr);
        XtVaSetValues(text, XmNhighlightColor, foreground, nullptr);
    }
}

} // namespace

void KwSetTextEditable(Widget textField, bool editable) {
    setEditable(textField, editable, false);
}

void KwSetMultiLineEditable(Widget text, bool editable) {
    setEditable(text, editable, true);
}

// Recolours the text together with the scroll bars of its parent. Without a colour for the state
// it returns with nothing set, the editable flag included; KwSetTextColoursForEditable sets that
// flag in both cases.
void KwSetScrolledTextEditable(Widget text, bool editable) {
    Pixel pixel = 0;
    if (!KwGetStateBackground(&pixel, text, editable))
        return;
    Pixel top = 0, bottom = 0, foreground = 0;
    XmGetColors(XtScreenOfObject(text), colormapOf(text), pixel, nullptr, &top, &bottom, nullptr);
    XtVaGetValues(text, XmNforeground, &foreground, nullptr);
    XtVaSetValues(text, XmNbackground, pixel, XmNtopShadowColor, top, XmNbottomShadowColor, bottom,
                  XmNeditable, Boolean(editable), XmNhighlightColor, foreground, nullptr);
    Widget parent = XtParent(text);
    // Preset to null because a parent that is not a scrolled window leaves them unwritten.
    Widget bars[2] = {nullptr, nullptr};
    XtVaGetValues(parent, XmNhorizontalScrollBar, &bars[0], XmNverticalScrollBar, &bars[1],
                  nullptr);
    for (Widget bar : bars)
        if (bar)
            XtVaSetValues(bar, XmNbackground, pixel, XmNtopShadowColor, top, XmNbottomShadowColor,
                          bottom, nullptr);
}

void KwSetTextColoursForEditable(Widget text, bool editable) {
    Boolean current = False;
    XtVaGetValues(text, XmNeditable, &current, nullptr);
    KwSetScrolledTextEditable(text, editable);
    XtVaSetValues(text, XmNeditable, Boolean(editable), nullptr);
}

bool KwIsEditable(Widget text) {
    Boolean editable = False;
    XtVaGetValues(text, XmNeditable, &editable, nullptr);
    return editable != False;
}

// The leading '*' finds the widget at any depth below the given one. Names over 79 characters are
// cut to fit the pattern. A missing widget ends the program; use KwHasWidgetNamed where it may be
// absent.
Widget KwWidgetByName(Widget widget, const char* name) {
    char pattern[81];
    snprintf(pattern, sizeof(pattern), "*%s", name);
    Widget found = XtNameToWidget(widget, pattern);
    if (!found) {
        // The name is printed as an argument, never used as a format.
        fprintf(stdout, "KwWidgetByName(): unable to locate widget with name = '%s'\n", name);
        fflush(stdout);
        abort();
    }
    return found;
}

bool KwHasWidgetNamed(Widget widget, const char* name) {
    char pattern[81];
    snprintf(pattern, sizeof(pattern), "*%s", name);
    return XtNameToWidget(widget, pattern) != nullptr;
}

void KwSetValue(Widget widget, const char* resource, XtArgVal value) {
    Arg arg;
    XtSetArg(arg, const_cast<char*>(resource), value);
    XtSetValues(widget, &arg, 1);
}

// The address must point to a variable of the resource's own type, such as Dimension for a width,
// because Xt writes as many bytes as the resource has.
void KwGetValue(Widget widget, const char* resource, XtPointer address) {
    Arg arg;
    XtSetArg(arg, const_cast<char*>(resource), address);
    XtGetValues(widget, &arg, 1);
}

void KwVaSetValues(Widget widget, ...) {
    va_list args;
    va_start(args, widget);
    KwVaArgList list;
    list.fromVaList(args);
    va_end(args);
    if (list.count() > 0)
        XtSetValues(widget, list.args(), Cardinal(list.count()));
    // Comes after XtSetValues, which still reads the list's arguments.
    list.destroy();
}

// Either pointer may be null when that measure isn't wanted.
void KwGetSize(Widget widget, Dimension* width, Dimension* height) {
    if (width)
        XtVaGetValues(widget, XmNwidth, width, nullptr);
    if (height)
        XtVaGetValues(widget, XmNheight, height, nullptr);
}

void KwSetLabelString(Widget widget, const char* text) {
    KwXmStr label(text ? text : "");
    XtVaSetValues(widget, XmNlabelString, label.xmString(), nullptr);
}

void KwSetLabelInt(Widget widget, int value) {
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%d", value);
    KwSetLabelString(widget, buffer);
}

// The format must take exactly one double: "%.2f" with 3.14159 shows "3.14". Text beyond 20
// characters is cut.
void KwSetLabelFloat(Widget widget, const char* format, float value) {
    char buffer[21];
    snprintf(buffer, sizeof(buffer), format, double(value));
    KwSetLabelString(widget, buffer);
}

void KwSetDialogTitle(Widget widget, const char* text) {
    KwXmStr title(text ? text : "");
    XtVaSetValues(widget, XmNdialogTitle, title.xmString(), nullptr);
}

void KwDestroyWidget(Widget widget) {
    XtDestroyWidget(widget);
}

// Climbs from the widget's window to the one directly below the root, which under a reparenting
// window manager is its frame. An unrealized widget gives 0. If a query fails, the last window
// reached is answered.
Window KwTopLevelWindow(Widget widget) {
    Display* display = XtDisplayOfObject(widget);
    Window root = RootWindow(display, DefaultScreen(display));
    Window window = XtWindow(widget);
    while (window) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &n))
            break;
        // Xlib allocates the child list on each query even though only the parent is of interest
        // here.
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
    return window;
}

// Motif calls the callback when the window manager sends this protocol message to the shell, and
// adds the protocol to the shell's WM_PROTOCOLS property.
void KwAddWMProtocolCallback(Widget shell, Atom protocol, XtCallbackProc callback,
                             XtPointer clientData) {
    Atom protocols = XmInternAtom(XtDisplayOfObject(shell), const_cast<char*>("WM_PROTOCOLS"), False);
    XmAddProtocolCallback(shell, protocols, protocol, callback, clientData);
}

void KwAddDeleteWindowCallback(Widget shell, XtCallbackProc callback, XtPointer clientData) {
    Atom deleteWindow =
        XmInternAtom(XtDisplayOfObject(shell), const_cast<char*>("WM_DELETE_WINDOW"), False);
    KwAddWMProtocolCallback(shell, deleteWindow, callback, clientData);
}

// Callback and client data must both equal those given when adding, or the binding stays.
void KwRemoveDeleteWindowCallback(Widget shell, XtCallbackProc callback, XtPointer clientData) {
    Display* display = XtDisplayOfObject(shell);
    Atom protocols = XmInternAtom(display, const_cast<char*>("WM_PROTOCOLS"), False);
    Atom deleteWindow = XmInternAtom(display, const_cast<char*>("WM_DELETE_WINDOW"), False);
    XmRemoveProtocolCallback(shell, protocols, deleteWindow, callback, clientData);
}

// Newlines in the text become line breaks in the compound string. Null gives an empty string. The
// caller owns the result and can release it with KwXmStringFree.
XmString KwXmStringCreate(const char* text) {
    return XmStringCreateLtoR(const_cast<char*>(text ? text : ""),
                              const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
}

KtStr KwXmStringText(XmString string) {
    // An owned result: two texts fetched one after the other both stay valid.
    KwXmStr copy(string);
    return copy.toKtStr();
}

void KwXmStringFree(XmString string) {
    if (string)
        XmStringFree(string);
}

// Handles what is pending and returns without blocking. While an event hook is set it replaces the
// Xt loop, and its answer 0 ends the processing. The hook is tested again on each round, since a
// handler may set or clear it.
void KwProcessPendingEvents(XtAppContext context) {
    for (;;) {
        if (KtEventHookIsSet()) {
            if (KtCallEventHook(0) == 0)
                return;
            continue;
        }
        if (XtAppPending(context) == 0)
            return;
        XtAppProcessEvent(context, XtIMAll);
    }
}

// The XSync makes the server finish the requests sent so far, so the events they cause are in the
// queue before it is emptied.
void KwFlushEvents(Widget widget) {
    XSync(XtDisplayOfObject(widget), False);
    KwProcessPendingEvents(XtWidgetToApplicationContext(widget));
}

// Brings the screen up to date, taking only X events from the queue. Handlers can send requests
// that cause new events, so it goes round until a pass dispatched nothing.
void KwAppUpdateDisplay(XtAppContext context, Widget widget) {
    Display* display = XtDisplayOfObject(widget);
    for (;;) {
        XSync(display, False);
        bool dispatched = false;
        while (XtAppPending(context) & XtIMXEvent) {
            XEvent event;
            XtAppNextEvent(context, &event);
            KwDispatchEvent(&event);
            dispatched = true;
        }
        XmUpdateDisplay(widget);
        if (!dispatched)
            return;
    }
}

void KwUpdateDisplay(Widget widget) {
    KwAppUpdateDisplay(XtWidgetToApplicationContext(widget), widget);
}

// Shows the widget and pumps X events until its own window is exposed, for at most about a quarter
// of a second. The limit keeps a window that is covered or iconified from holding up the caller.
void KwManageAndWaitForExpose(Widget widget) {
    XtManageChild(widget);
    XtAppContext context = XtWidgetToApplicationContext(widget);
    Display* display = XtDisplayOfObject(widget);
    // A quarter of the clock ticks per second: with 100 ticks the wait lasts up to 25.
    long limit = long(double(sysconf(_SC_CLK_TCK)) * 0.25);
    long start = KtElapsedTicks();
    bool exposed = false;
    while (!exposed && KtElapsedTicks() - start <= limit) {
        XSync(display, False);
        while (XtAppPending(context) & XtIMXEvent) {
            XEvent event;
            XtAppNextEvent(context, &event);
            if (event.type == Expose && XtWindow(widget) &&
                event.xexpose.window == XtWindow(widget))
                exposed = true;
            // The Expose event is dispatched as well as noticed, as the widget draws itself in
            // response to it.
            KwDispatchEvent(&event);
        }
        if (!exposed)
            usleep(2000);
    }
    KwAppUpdateDisplay(context, widget);
}

// Looks at the ancestors only, so the widget's own managed state is for the caller to test. Shells
// are skipped because they are popped up, not managed by a parent.
bool KwIsShowing(Widget widget) {
    for (Widget w = XtParent(widget); w; w = XtParent(w)) {
        if (XtIsShell(w))
            continue;
        if (!XtIsManaged(w))
            return false;
    }
    return true;
}

namespace {

void markDestroyed(Widget, XtPointer clientData, XtPointer) {
    *static_cast<bool*>(clientData) = true;
}

} // namespace

// Runs an event loop until a handler makes the flag nonzero, which gives 1, or until the widget is
// destroyed, unmanaged or hidden with an ancestor, which gives 0. A flag already set on entry
// gives 1 without handling an event.
int KwModalWait(Widget widget, int* flag) {
    ++modalDepth;
    // A destroy callback tells when the widget goes during the wait; from then on neither the
    // widget nor the flag (often a field of the object that owned the widget) is read again.
    bool destroyed = false;
    XtAddCallback(widget, XmNdestroyCallback, markDestroyed, &destroyed);
    XtAppContext context = XtWidgetToApplicationContext(widget);
    int result = 1;
    while (*flag == 0) {
        if (KtEventHookIsSet()) {
            KtCallEventHook(1);
        } else if (XtAppPending(context) & XtIMXEvent) {
            XEvent event;
            XtAppNextEvent(context, &event);
            KwDispatchEvent(&event);
        } else {
            // Blocks until an event or a time-out comes, and handles it.
            XtAppProcessEvent(context, XtIMAll);
        }
        // The destroyed test must stand first, since the other two read the widget. This check
        // precedes the next look at the flag, so an event that sets the flag and also unmanages
        // the widget gives 0.
        if (destroyed || !XtIsManaged(widget) || !KwIsShowing(widget)) {
            result = 0;
            break;
        }
    }
    // The callback holds the address of a local variable, so it must be off the widget before this
    // function returns.
    if (!destroyed)
        XtRemoveCallback(widget, XmNdestroyCallback, markDestroyed, &destroyed);
    --modalDepth;
    return result;
}

int KwModalDepth() {
    return modalDepth;
}

// There is room for one filter; a new one replaces the old.
void KwSetDispatchFilter(KwDispatchFilter filter, void* data) {
    dispatchFilter = filter;
    dispatchFilterData = data;
}

// Takes the filter away only if function and data both match, so a caller whose filter has been
// replaced doesn't remove its successor.
void KwClearDispatchFilter(KwDispatchFilter filter, void* data) {
    if (dispatchFilter == filter && dispatchFilterData == data) {
        dispatchFilter = nullptr;
        dispatchFilterData = nullptr;
    }
}

// A nonzero answer of the filter means it has dealt with the event, which then doesn't reach Xt.
int KwDispatchEvent(XEvent* event) {
    if (dispatchFilter) {
        int answer = dispatchFilter(event, dispatchFilterData);
        if (answer)
            return answer;
    }
    return XtDispatchEvent(event);
}

// An unrealized widget has no window to carry the cursor, so the call then just fills the cache.
// The flush makes the new shape appear even if the program goes straight into long work.
void KwSetCursor(Widget widget, int shape) {
    Display* display = XtDisplayOfObject(widget);
    CursorRecord* record = cursorCache;
    while (record && !(record->display == display && record->shape == shape))
        record = record->next;
    if (!record) {
        record = new CursorRecord{display, shape, XCreateFontCursor(display, unsigned(shape)),
                                  cursorCache};
        cursorCache = record;
    }
    if (XtWindow(widget))
        XDefineCursor(display, XtWindow(widget), record->cursor);
    XFlush(display);
}

int KwCursorCacheSize() {
    int n = 0;
    for (CursorRecord* r = cursorCache; r; r = r->next)
        ++n;
    return n;
}

// Without a cursor of its own the window shows its parent's again.
void KwResetCursor(Widget widget) {
    if (XtWindow(widget))
        XUndefineCursor(XtDisplayOfObject(widget), XtWindow(widget));
    XFlush(XtDisplayOfObject(widget));
}

void KwSetBlankCursor(Widget widget) {
    Display* display = XtDisplayOfObject(widget);
    Window window = XtWindow(widget);
    if (!window)
        return;
    static const char bits[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The one bitmap serves as both shape and mask. With no bit set in the mask the cursor paints
    // no pixel.
    Pixmap bitmap = XCreateBitmapFromData(display, window, bits, 8, 8);
    XColor black;
    memset(&black, 0, sizeof(black));
    Cursor cursor = XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
    XDefineCursor(display, window, cursor);
    // The server keeps the cursor as long as the window uses it, so the client's handles can be
    // given up right away.
    XFreeCursor(display, cursor);
    XFreePixmap(display, bitmap);
}

// Links a widget that receives wheel events to a scroll bar and a callback. The magic is set when
// the record is made and zeroed just before it is deleted; eventWidget becomes null when that
// widget is destroyed first.
struct KwWheelScroll {
    static const unsigned int validMagic = 0x98A23A1u;
    unsigned int magic;
    Widget eventWidget;
    Widget scrollBar;
    KwWheelCallback callback;
    void* clientData;
};

// Moves by a quarter of the slider and keeps the result in the scroll bar's range. With range
// 0..100, slider 40 and value 55, Button5 would reach 65, but 65 + 40 exceeds 100, so the answer
// is 60. With value 5, Button4 stops at 0.
int KwWheelStep(int button, int minimum, int maximum, int value, int sliderSize) {
    int quarter = sliderSize / 4;
    if (button == Button4)
        return std::max(minimum, value - quarter);
    if (button == Button5) {
        if (value + quarter + sliderSize > maximum)
            return maximum - sliderSize;
        return value + quarter;
    }
    return value;
}

namespace {

// X reports the wheel as buttons 4 and 5, one press and release per notch, so acting on the
// release gives one step per notch. Events are ignored while the scroll bar is unmanaged.
void wheelHandler(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    KwWheelScroll* record = static_cast<KwWheelScroll*>(clientData);
    if (event->type != ButtonRelease || !record->scrollBar || !XtIsManaged(record->scrollBar))
        return;
    int button = int(event->xbutton.button);
    if (button != Button4 && button != Button5)
        return;
    int minimum = 0, maximum = 0, value = 0, slider = 0;
    XtVaGetValues(record->scrollBar, XmNminimum, &minimum, XmNmaximum, &maximum, XmNvalue, &value,
                  XmNsliderSize, &slider, nullptr);
    int next = KwWheelStep(button, minimum, maximum, value, slider);
    // The scroll bar itself is not moved here; the callback gets the new value and acts on it. At
    // either end of the range the value stays the same and no call is made.
    if (next != value && record->callback)
        record->callback(next, record->clientData);
}

// The record outlives the widget, so its owner must still pass it to KwRemoveWheelScroll.
void wheelWidgetDestroyed(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwWheelScroll*>(clientData)->eventWidget = nullptr;
}

} // namespace

// The caller owns the record and ends the link with KwRemoveWheelScroll. Until then the scroll bar
// pointer is read on each wheel event.
KwWheelScroll* KwAddWheelScroll(Widget eventWidget, Widget scrollBar, KwWheelCallback callback,
                                void* clientData) {
    KwWheelScroll* record =
        new KwWheelScroll{KwWheelScroll::validMagic, eventWidget, scrollBar, callback, clientData};
    XtAddEventHandler(eventWidget, ButtonReleaseMask, False, wheelHandler, record);
    XtAddCallback(eventWidget, XmNdestroyCallback, wheelWidgetDestroyed, record);
    return record;
}

// Null is accepted. The handlers come off before the record is deleted, because both carry its
// address as client data.
void KwRemoveWheelScroll(KwWheelScroll* record) {
    if (!record)
        return;
    if (record->eventWidget) {
        XtRemoveEventHandler(record->eventWidget, ButtonReleaseMask, False, wheelHandler, record);
        XtRemoveCallback(record->eventWidget, XmNdestroyCallback, wheelWidgetDestroyed, record);
    }
    record->magic = 0;
    delete record;
}

namespace {

// Core protocol request names by major opcode, 1 to 119.
const char* const requestNames[] = {
    "X_CreateWindow",
    "X_ChangeWindowAttributes",
    "X_GetWindowAttributes",
    "X_DestroyWindow",
    "X_DestroySubwindows",
    "X_ChangeSaveSet",
    "X_ReparentWindow",
    "X_MapWindow",
    "X_MapSubwindows",
    "X_UnmapWindow",
    "X_UnmapSubwindows",
    "X_ConfigureWindow",
    "X_CirculateWindow",
    "X_GetGeometry",
    "X_QueryTree",
    "X_InternAtom",
    "X_GetAtomName",
    "X_ChangeProperty",
    "X_DeleteProperty",
    "X_GetProperty",
    "X_ListProperties",
    "X_SetSelectionOwner",
    "X_GetSelectionOwner",
    "X_ConvertSelection",
    "X_SendEvent",
    "X_GrabPointer",
    "X_UngrabPointer",
    "X_GrabButton",
    "X_UngrabButton",
    "X_ChangeActivePointerGrab",
    "X_GrabKeyboard",
    "X_UngrabKeyboard",
    "X_GrabKey",
    "X_UngrabKey",
    "X_AllowEvents",
    "X_GrabServer",
    "X_UngrabServer",
    "X_QueryPointer",
    "X_GetMotionEvents",
    "X_TranslateCoords",
    "X_WarpPointer",
    "X_SetInputFocus",
    "X_GetInputFocus",
    "X_QueryKeymap",
    "X_OpenFont",
    "X_CloseFont",
    "X_QueryFont",
    "X_QueryTextExtents",
    "X_ListFonts",
    "X_ListFontsWithInfo",
    "X_SetFontPath",
    "X_GetFontPath",
    "X_CreatePixmap",
    "X_FreePixmap",
    "X_CreateGC",
    "X_ChangeGC",
    "X_CopyGC",
    "X_SetDashes",
    "X_SetClipRectangles",
    "X_FreeGC",
    "X_ClearArea",
    "X_CopyArea",
    "X_CopyPlane",
    "X_PolyPoint",
    "X_PolyLine",
    "X_PolySegment",
    "X_PolyRectangle",
    "X_PolyArc",
    "X_FillPoly",
    "X_PolyFillRectangle",
    "X_PolyFillArc",
    "X_PutImage",
    "X_GetImage",
    "X_PolyText8",
    "X_PolyText16",
    "X_ImageText8",
    "X_ImageText16",
    "X_CreateColormap",
    "X_FreeColormap",
    "X_CopyColormapAndFree",
    "X_InstallColormap",
    "X_UninstallColormap",
    "X_ListInstalledColormaps",
    "X_AllocColor",
    "X_AllocNamedColor",
    "X_AllocColorCells",
    "X_AllocColorPlanes",
    "X_FreeColors",
    "X_StoreColors",
    "X_StoreNamedColor",
    "X_QueryColors",
    "X_LookupColor",
    "X_CreateCursor",
    "X_CreateGlyphCursor",
    "X_FreeCursor",
    "X_RecolorCursor",
    "X_QueryBestSize",
    "X_QueryExtension",
    "X_ListExtensions",
    "X_ChangeKeyboardMapping",
    "X_GetKeyboardMapping",
    "X_ChangeKeyboardControl",
    "X_GetKeyboardControl",
    "X_Bell",
    "X_ChangePointerControl",
    "X_GetPointerControl",
    "X_SetScreenSaver",
    "X_GetScreenSaver",
    "X_ChangeHosts",
    "X_ListHosts",
    "X_SetAccessControl",
    "X_SetCloseDownMode",
    "X_KillClient",
    "X_RotateProperties",
    "X_ForceScreenSaver",
    "X_SetPointerMapping",
    "X_GetPointerMapping",
    "X_SetModifierMapping",
    "X_GetModifierMapping",
};

// An X protocol error ends the program after the report; Xlib would otherwise carry on if this
// returned.
int xErrorHandler(Display* display, XErrorEvent* error) {
    KtStr report = KwFormatXError(display, error);
    fputs(report.chars(), stderr);
    fflush(stderr);
    abort();
}

// Called when the connection to the server is lost. No Xlib call is made here, since the display
// can't be used any more.
int xIOErrorHandler(Display*) {
    fputs("\nX IO-Error\n", stderr);
    fflush(stderr);
    abort();
}

// Declared as not returning, as the toolkit's handler type is.
void toolkitErrorHandler(String message) __attribute__((noreturn));
// Xt doesn't expect its error handler to return, so this ends in abort.
void toolkitErrorHandler(String message) {
    fprintf(stderr, "\nXtError\n%s\n", message ? message : "");
    fflush(stderr);
    abort();
}

} // namespace

// Opcodes start at 1 and the table at 0, so opcode 8 reads entry 7, "X_MapWindow". 127 lies apart
// from the rest and is handled by itself. Extension requests, from 128 up, give "Unknown".
const char* KwRequestName(int majorOpcode) {
    const int known = int(sizeof(requestNames) / sizeof(requestNames[0]));
    if (majorOpcode >= 1 && majorOpcode <= known)
        return requestNames[majorOpcode - 1];
    if (majorOpcode == 127)
        return "X_NoOperation";
    return "Unknown";
}

// Builds the text in a function of its own, apart from the handler that aborts. Opcode 8 is
// reported as "8 (X_MapWindow)".
KtStr KwFormatXError(Display* display, const XErrorEvent* error) {
    char text[256];
    text[0] = '\0';
    XGetErrorText(display, error->error_code, text, sizeof(text));
    std::string report = "\nX Error of failed request:   ";
    report += text;
    report += "\n  Major opcode of failed request:   " + std::to_string(error->request_code) +
              " (" + KwRequestName(error->request_code) + ")";
    // Xlib buffers requests and errors arrive later, so the serial number is what ties the report
    // to the request that failed.
    report += "\n  Serial number of failed request:   " + std::to_string(error->serial) + "\n";
    return KtStr(report.c_str());
}

// The two Xlib handlers apply to the whole process and its displays; the toolkit's handler is set
// through the given context. From then on an X or Xt error that reaches them is fatal.
void KwInstallErrorHandlers(XtAppContext context) {
    XSetErrorHandler(xErrorHandler);
    XSetIOErrorHandler(xIOErrorHandler);
    XtAppSetErrorHandler(context, toolkitErrorHandler);
}
