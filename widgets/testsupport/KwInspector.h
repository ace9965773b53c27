// The widget inspector of black-box GUI tests: lists the widgets of another running program
// (paths, classes, windows, geometry, sensitivity, labels) so that a test can find a button by
// name and press it with XTest. It speaks the editres protocol, which Motif's shells answer;
// where a program cannot answer it, an opt-in dump of the same list, written from the
// program's event loop on SIGUSR1, is read instead.
#pragma once

#include <sys/types.h>

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

namespace kwtest {

// One widget of the inspected program.
struct InspectedWidget {
    std::string path;      // widget names from the shell down, joined by "."
    std::string className; // "XmPushButton"
    // The widget's window: 0 while unrealized, 2 for an object without a window (a gadget),
    // as editres reports them.
    unsigned long window = 0;
    bool geometryKnown = false;
    bool mapped = false;
    int x = 0, y = 0; // root coordinates of the upper left corner, outside the border
    int width = 0, height = 0, borderWidth = 0;
    int sensitive = -1; // 1 or 0; -1 when the program did not say
    bool hasLabel = false;
    std::string label; // the "labelString" as plain text, when hasLabel
    // The program's own ids of the widget and its ancestors, from the shell down (editres).
    std::vector<unsigned long> ids;

    // The last element of the path.
    std::string name() const;
};

// The widget whose path or name is `name` (a path is tried first), or null.
const InspectedWidget* findInspected(const std::vector<InspectedWidget>& widgets,
                                     const std::string& name);

// Presses and releases the pointer button in the middle of the widget through XTest. False
// when the widget's geometry is not known or it is not mapped.
bool clickInspected(Display* display, const InspectedWidget& widget, unsigned int button = 1);

// The top-level windows (children of the root) whose WM_CLASS instance or class name is
// `name`. waitForTopLevel polls until one is mapped; None after the time-out.
std::vector<Window> topLevelWindows(Display* display, const std::string& name);
Window waitForTopLevel(Display* display, const std::string& name,
                       unsigned long timeoutMilliseconds = 10000);

// The geometry of a widget with a window, from the X server; false for gadgets and
// unrealized widgets.
bool windowGeometry(Display* display, InspectedWidget& widget);

// Everything the inspector can learn of the program whose top-level shell window is `shell`:
// the editres listing, completed from the program's widget dump when editres leaves
// sensitivity or geometry unknown and the program's process id is given. Give the id only
// for a program that installed the dump: SIGUSR1 ends one that did not. False with the reason
// when neither gives a listing.
bool inspectProgram(Display* display, Window shell, pid_t pid,
                    std::vector<InspectedWidget>& widgets, std::string* why,
                    unsigned long timeoutMilliseconds = 5000);

// A client of the editres protocol on its own connection's display. Each request waits at
// most the time-out for the reply.
class EditresClient {
public:
    explicit EditresClient(Display* display, unsigned long timeoutMilliseconds = 5000);
    ~EditresClient();
    EditresClient(const EditresClient&) = delete;
    EditresClient& operator=(const EditresClient&) = delete;

    // What editres tells of the program whose top-level shell window is `shell`: the widget
    // tree, then the geometry of every widget, then the "sensitive" and "labelString" values.
    // False with the reason in `why` when the tree cannot be had; values the program does not
    // give are left unknown (the geometry of widgets with windows then comes from the server).
    bool inspect(Window shell, std::vector<InspectedWidget>& widgets, std::string* why);

    // The single requests.
    bool widgetTree(Window shell, std::vector<InspectedWidget>& widgets, std::string* why);
    bool geometry(Window shell, std::vector<InspectedWidget>& widgets, std::string* why);
    // The resource's value of the widget as the program converts it to a string.
    bool value(Window shell, const InspectedWidget& widget, const char* resource,
               std::string* value, std::string* why);

private:
    bool _request(Window shell, unsigned char command, const std::vector<unsigned char>& data,
                  std::vector<unsigned char>& reply, std::string* why);
    bool _serverTime(Time* time);
    bool _nextEvent(XEvent* event, unsigned long deadline);

    Display* _display;
    unsigned long _timeout;
    Window _window; // owns the selection through which requests and replies go
    unsigned char _serial = 0;
};

// The opt-in dump, in the inspected program: from the moment this is called, SIGUSR1 makes
// the event loop write the list of the widgets of the shell (popup shells included), one
// widget a line and an end line after them, into the property KW_WIDGET_DUMP of the shell's
// window.
void installWidgetDump(XtAppContext context, Widget shell);
// The list as installWidgetDump writes it.
std::string widgetDump(Widget root);
// Signals the program and reads the dump it writes on its shell window (false, with the
// reason, when none comes within the time-out).
bool requestWidgetDump(Display* display, Window shell, pid_t pid,
                       std::vector<InspectedWidget>& widgets, std::string* why,
                       unsigned long timeoutMilliseconds = 5000);
// Reads the widgets of the first complete dump in the text; false with the reason when it
// holds none or a line is malformed.
bool parseWidgetDump(const std::string& text, std::vector<InspectedWidget>& widgets,
                     std::string* why);
// The line that ends a dump.
extern const char* const kWidgetDumpEnd;
extern const char* const kWidgetDumpProperty;

} // namespace kwtest
