// The editres client, the search for a program's top-level windows, XTest presses on inspected
// widgets and the SIGUSR1 widget dump with its reader.
#include "widgets/testsupport/KwInspector.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <X11/IntrinsicP.h>
#include <X11/Xatom.h>
#include <X11/Xmu/EditresP.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "widgets/KwXUtil.h"

namespace kwtest {

namespace {

// The protocol version Motif's shells and Xaw's answer.
const long kEditresVersion = 5;

// The monotonic clock keeps deadlines right when the wall clock is set during a wait. Only
// differences between two results mean anything. 12 s and 345678901 ns give 12345.
unsigned long nowMilliseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<unsigned long>(t.tv_sec) * 1000ul + t.tv_nsec / 1000000;
}

// ---- The protocol's byte stream: big-endian numbers, strings and widget id lists counted
// by a 16-bit number ----

class Writer {
public:
    void card8(unsigned value) { _bytes.push_back(static_cast<unsigned char>(value)); }
    // The high byte goes first: 0x1234 is written as 0x12, 0x34. Bits above the low 16 are
    // dropped, so a count passed in here has to stay below 65536.
    void card16(unsigned value) {
        card8(value >> 8 & 0xff);
        card8(value & 0xff);
    }
    // Just the low 32 bits of the value are written, even where unsigned long has 64.
    void card32(unsigned long value) {
        card16(value >> 16 & 0xffff);
        card16(value & 0xffff);
    }
    // The length comes first and no terminating null is written, so "ok" becomes the four bytes 0,
    // 2, 'o', 'k'.
    void string8(const std::string& text) {
        card16(static_cast<unsigned>(text.size()));
        _bytes.insert(_bytes.end(), text.begin(), text.end());
    }
    // A widget is named by a list of ids that ends with its own, after those of its ancestors.
    // Three ids take 2 + 3 * 4 = 14 bytes.
    void widget(const std::vector<unsigned long>& ids) {
        card16(static_cast<unsigned>(ids.size()));
        for (unsigned long id : ids)
            card32(id);
    }
    const std::vector<unsigned char>& bytes() const { return _bytes; }

private:
    std::vector<unsigned char> _bytes;
};

// Every read checks the length left, so that a short or garbled reply fails instead of
// reading beyond its end.
class Reader {
public:
    // The bytes are held by reference, so the vector must outlive the reader and stay unchanged. A
    // start above 0 skips a header. After a failed read the position may already have moved past
    // part of the value, so the callers give up on the reader then.
    Reader(const std::vector<unsigned char>& bytes, size_t start) : _bytes(bytes), _at(start) {}
    bool card8(unsigned& value) {
        if (_at + 1 > _bytes.size())
            return false;
        value = _bytes[_at++];
        return true;
    }
    bool card16(unsigned& value) {
        unsigned high, low;
        if (!card8(high) || !card8(low))
            return false;
        value = high << 8 | low;
        return true;
    }
    // Coordinates may be negative, for a widget that reaches past the left or top edge of the
    // screen. The raw value is read as two's complement: 0xfff6 is 65526, and 65526 - 65536 gives
    // -10.
    bool int16(int& value) {
        unsigned raw;
        if (!card16(raw))
            return false;
        value = raw >= 0x8000 ? static_cast<int>(raw) - 0x10000 : static_cast<int>(raw);
        return true;
    }
    bool card32(unsigned long& value) {
        unsigned high, low;
        if (!card16(high) || !card16(low))
            return false;
        value = static_cast<unsigned long>(high) << 16 | low;
        return true;
    }
    bool string8(std::string& text) {
        unsigned length;
        if (!card16(length) || _at + length > _bytes.size())
            return false;
        text.assign(reinterpret_cast<const char*>(&_bytes[_at]), length);
        _at += length;
        return true;
    }
    // The count is not used to reserve memory: a garbled large count just runs into the end of the
    // bytes, and card32 fails there. On failure the list may hold the ids read so far.
    bool widget(std::vector<unsigned long>& ids) {
        unsigned count;
        if (!card16(count))
            return false;
        ids.clear();
        for (unsigned i = 0; i < count; ++i) {
            unsigned long id;
            if (!card32(id))
                return false;
            ids.push_back(id);
        }
        return true;
    }

private:
    const std::vector<unsigned char>& _bytes;
    size_t _at;
};

// While it lives, X errors are counted instead of ending the process: the inspected program
// may go away (or never have had a window) between two requests.
class ErrorTrap {
public:
    // The first XSync lets errors of earlier requests reach the previous handler, so that they are
    // not counted here. The order matters: sync, then zero the count, then set the handler.
    explicit ErrorTrap(Display* display) : _display(display) {
        XSync(display, False);
        _errors = 0;
        _previous = XSetErrorHandler(count);
    }
    // Errors arrive asynchronously, so the server has to finish the requests made under the trap
    // before the old handler returns. Otherwise a late error would reach that handler, and Xlib's
    // default one ends the process.
    ~ErrorTrap() {
        XSync(_display, False);
        XSetErrorHandler(_previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Whether an error came since the trap was set (after the requests so far were done).
    bool failed() {
        XSync(_display, False);
        return _errors > 0;
    }

private:
    static int count(Display*, XErrorEvent*) {
        ++_errors;
        return 0;
    }
    // Xlib passes no user data to an error handler, so the count is static and shared by all
    // traps. Traps must not be nested: an inner one would set the count of the outer one back to
    // 0.
    static int _errors;
    Display* _display;
    int (*_previous)(Display*, XErrorEvent*);
};
int ErrorTrap::_errors = 0;

// Reads the whole property of the window and deletes it; false when it cannot be read.
bool takeProperty(Display* display, Window window, Atom property, Atom wanted, Atom* type,
                  std::vector<unsigned char>& out) {
    // The length asked for, 0x7fffffff, is in units of 32 bits and so covers the whole property.
    // The count that comes back is in items and is used as a number of bytes, which fits
    // properties of format 8. The server deletes the property only when the type matches and
    // nothing is left unread. In an incremental transfer that deletion is what asks the owner for
    // the next piece.
    int format;
    unsigned long count, after;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0x7fffffff, True, wanted, type, &format,
                           &count, &after, &bytes) != Success)
        return false;
    out.assign(bytes, bytes + (bytes ? count : 0));
    if (bytes)
        XFree(bytes);
    return true;
}

// The result is false in every case, so that a caller can store the reason and leave in one
// statement. A null why means that the caller does not want the reason.
bool fail(std::string* why, const std::string& text) {
    if (why)
        *why = text;
    return false;
}

} // namespace

// The last part of the path: "main.form.ok" gives "ok", and a path without a dot is the name
// itself.
std::string InspectedWidget::name() const {
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

// The whole list is searched for a full path before last names are tried, so an exact path wins
// over an earlier widget that merely ends in that name. With several widgets of one name the first
// in the list is taken. The result points into the vector and is valid until that changes; null
// means no match.
const InspectedWidget* findInspected(const std::vector<InspectedWidget>& widgets,
                                     const std::string& name) {
    for (const InspectedWidget& w : widgets)
        if (w.path == name)
            return &w;
    for (const InspectedWidget& w : widgets)
        if (w.name() == name)
            return &w;
    return nullptr;
}

// The press goes through the server like one from a real pointer, so it reaches whatever window
// lies on top at that point. True means that the events were sent, not that the program has
// handled them. An unmapped or empty widget is refused, since it has no point to press.
bool clickInspected(Display* display, const InspectedWidget& widget, unsigned int button) {
    if (!widget.geometryKnown || !widget.mapped || widget.width <= 0 || widget.height <= 0)
        return false;
    // The stored x and y are the outer corner of the border in root coordinates, so the border is
    // added before half the width. With x 100, border 2 and width 51 the pointer goes to 100 + 2 +
    // 25 = 127.
    int x = widget.x + widget.borderWidth + widget.width / 2;
    int y = widget.y + widget.borderWidth + widget.height / 2;
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
    return true;
}

// A window matches by its instance name or by its class name. The search covers the direct
// children of the root window alone, so a shell that a window manager has put inside a frame is
// not reached. Windows without a class hint are passed over.
std::vector<Window> topLevelWindows(Display* display, const std::string& name) {
    std::vector<Window> found;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XClassHint hint;
        if (!XGetClassHint(display, children[i], &hint))
            continue;
        bool matches =
            (hint.res_name && name == hint.res_name) || (hint.res_class && name == hint.res_class);
        // Xlib allocates both strings for each window, so they are freed on a match and on a
        // mismatch alike, after the comparison has used them.
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        if (matches)
            found.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

// The test stands at the end of the loop, so even a time-out of 0 searches once. A window counts
// only when it is viewable, since a program may create its shell well before mapping it. None is
// returned when the time is up.
Window waitForTopLevel(Display* display, const std::string& name,
                       unsigned long timeoutMilliseconds) {
    const unsigned long deadline = nowMilliseconds() + timeoutMilliseconds;
    do {
        for (Window w : topLevelWindows(display, name)) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable)
                return w;
        }
        usleep(20000);
    } while (nowMilliseconds() < deadline);
    return None;
}

// ---- Editres client ----

EditresClient::EditresClient(Display* display, unsigned long timeoutMilliseconds)
    : _display(display), _timeout(timeoutMilliseconds) {
    // The window is never mapped. It owns the request selection and receives the reply property.
    // PropertyChangeMask is needed twice: for the timestamp and for the pieces of a large reply.
    _window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, _window, PropertyChangeMask);
}

// The display stays open, as it belongs to the caller. Destroying the window also ends its
// ownership of a selection.
EditresClient::~EditresClient() {
    XDestroyWindow(_display, _window);
    XFlush(_display);
}

// XPending comes first because it sends the buffered requests and also sees events that Xlib has
// already read from the socket. A plain poll would miss those and wait for nothing. The loop
// starts over after poll, whether data came or the time ran out, so an early wake-up does no harm.
// An event that is already there is returned even after the deadline.
bool EditresClient::_nextEvent(XEvent* event, unsigned long deadline) {
    for (;;) {
        if (XPending(_display)) {
            XNextEvent(_display, event);
            return true;
        }
        unsigned long now = nowMilliseconds();
        if (now >= deadline)
            return false;
        pollfd fd = {ConnectionNumber(_display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(deadline - now));
    }
}

// A selection needs a real timestamp: an empty append to a property of our window makes the
// server send one with the PropertyNotify.
bool EditresClient::_serverTime(Time* time) {
    Atom stamp = XInternAtom(_display, "KW_INSPECTOR_TIME", False);
    XChangeProperty(_display, _window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    const unsigned long deadline = nowMilliseconds() + _timeout;
    XEvent event;
    while (_nextEvent(&event, deadline)) {
        if (event.type == PropertyNotify && event.xproperty.window == _window &&
            event.xproperty.atom == stamp) {
            *time = event.xproperty.time;
            return true;
        }
    }
    return false;
}

// One request: we own a selection and tell the program its name in a client message; the
// program fetches the request from the selection, takes the selection over when its reply is
// ready, and we then fetch the reply from it.
bool EditresClient::_request(Window shell, unsigned char command,
                             const std::vector<unsigned char>& data,
                             std::vector<unsigned char>& reply, std::string* why) {
    Atom editres = XInternAtom(_display, EDITRES_NAME, False);
    Atom commandTarget = XInternAtom(_display, EDITRES_COMMAND_ATOM, False);
    Atom protocolAtom = XInternAtom(_display, EDITRES_PROTOCOL_ATOM, False);
    Atom clientValue = XInternAtom(_display, EDITRES_CLIENT_VALUE, False);
    Atom incr = XInternAtom(_display, "INCR", False);
    // The process id in the name gives each inspecting process its own selection, so that two of
    // them running at once do not take over each other's.
    const std::string selectionName =
        std::string(EDITRES_COMM_ATOM) + "_" + std::to_string(getpid());
    Atom selection = XInternAtom(_display, selectionName.c_str(), False);
    Atom replyProperty = XInternAtom(_display, "KW_INSPECTOR_REPLY", False);

    ErrorTrap trap(_display);
    // The number is one byte and goes from 255 back to 0. It has only to differ from that of the
    // request before, so that a late reply to that one is recognised.
    const unsigned char serial = ++_serial;
    std::vector<unsigned char> request;
    request.push_back(serial);
    request.push_back(command);
    const size_t length = data.size();
    // The request is the serial, the command and the data length as four bytes, high byte first,
    // followed by the data. A length of 258 is written as 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        request.push_back(static_cast<unsigned char>(length >> shift & 0xff));
    request.insert(request.end(), data.begin(), data.end());

    Time time;
    if (!_serverTime(&time))
        return fail(why, "the X server gave no timestamp");
    XSetSelectionOwner(_display, selection, _window, time);
    // The server ignores a claim whose time is older than the current owner's, without an error,
    // so the owner is asked for. The round trip also makes sure that the claim is in place before
    // the program hears of the selection.
    if (XGetSelectionOwner(_display, selection) != _window)
        return fail(why, "the request selection could not be owned");

    XEvent message;
    std::memset(&message, 0, sizeof message);
    message.xclient.type = ClientMessage;
    message.xclient.window = shell;
    message.xclient.message_type = editres;
    message.xclient.format = EDITRES_SEND_EVENT_FORMAT;
    message.xclient.data.l[0] = static_cast<long>(time);
    message.xclient.data.l[1] = static_cast<long>(selection);
    message.xclient.data.l[2] = serial;
    message.xclient.data.l[3] = kEditresVersion;
    // XSendEvent reports a bad window only through a later X error. The sync in failed() brings
    // that error in now, instead of letting the loop below wait out the whole time-out. It keeps
    // the events that have already arrived in the queue.
    if (!XSendEvent(_display, shell, False, NoEventMask, &message) || trap.failed())
        return fail(why, "the client message could not be sent");

    // The program's reply target is tried first; the command target after a refusal.
    const Atom replyTargets[] = {clientValue, commandTarget, protocolAtom};
    // The index moves on with each refusal and never goes back. Refusals of clientValue and
    // commandTarget lead to protocolAtom, and a refusal of that one ends the request.
    size_t replyTarget = 0;
    bool incremental = false, received = false;
    reply.clear();
    const unsigned long deadline = nowMilliseconds() + _timeout;
    XEvent event;
    while (_nextEvent(&event, deadline)) {
        // The program fetches the request here. The property None set in the answer means a
        // refusal and stays for a target other than the command. A requestor that names no
        // property gets the data under the target's name, as the selection conventions ask for
        // older clients. The data has to be in the property before the notify is sent.
        if (event.type == SelectionRequest && event.xselectionrequest.selection == selection) {
            const XSelectionRequestEvent& r = event.xselectionrequest;
            XEvent notify;
            std::memset(&notify, 0, sizeof notify);
            notify.xselection.type = SelectionNotify;
            notify.xselection.requestor = r.requestor;
            notify.xselection.selection = r.selection;
            notify.xselection.target = r.target;
            notify.xselection.time = r.time;
            notify.xselection.property = None;
            if (r.target == commandTarget) {
                Atom property = r.property != None ? r.property : r.target;
                XChangeProperty(_display, r.requestor, property, protocolAtom, EDITRES_FORMAT,
                                PropModeReplace, request.data(), static_cast<int>(request.size()));
                notify.xselection.property = property;
            }
            XSendEvent(_display, r.requestor, False, NoEventMask, &notify);
            XFlush(_display);
        } else if (event.type == SelectionClear && event.xselectionclear.selection == selection) {
            XConvertSelection(_display, selection, replyTargets[replyTarget], replyProperty,
                              _window, CurrentTime);
            XFlush(_display);
        } else if (event.type == SelectionNotify && event.xselection.selection == selection) {
            if (event.xselection.property == None) {
                if (++replyTarget == sizeof replyTargets / sizeof replyTargets[0])
                    return fail(why, "the program refused to give its reply");
                XConvertSelection(_display, selection, replyTargets[replyTarget], replyProperty,
                                  _window, CurrentTime);
                XFlush(_display);
                continue;
            }
            Atom type;
            std::vector<unsigned char> bytes;
            // This deletes the property as well. For a reply of type INCR the deletion tells the
            // program to write the first piece, and the value read here holds no reply data.
            if (!takeProperty(_display, _window, replyProperty, AnyPropertyType, &type, bytes))
                return fail(why, "the reply could not be read");
            // Large replies come in pieces: each new value of the property is one, and an
            // empty one ends them.
            incremental = type == incr;
            if (!incremental) {
                reply.swap(bytes);
                received = true;
                break;
            }
        } else if (incremental && event.type == PropertyNotify &&
                   event.xproperty.window == _window && event.xproperty.atom == replyProperty &&
                   event.xproperty.state == PropertyNewValue) {
            Atom type;
            std::vector<unsigned char> bytes;
            if (!takeProperty(_display, _window, replyProperty, AnyPropertyType, &type, bytes))
                return fail(why, "a piece of the reply could not be read");
            reply.insert(reply.end(), bytes.begin(), bytes.end());
            if (bytes.empty()) {
                received = true;
                break;
            }
        }
    }
    if (!received)
        return fail(why, "no editres reply within the time-out");

    Reader header(reply, 0);
    unsigned ident, kind;
    unsigned long size;
    // The size in the header must be covered by the bytes received, as the payload is cut out by
    // that size below.
    if (!header.card8(ident) || !header.card8(kind) || !header.card32(size) ||
        reply.size() < HEADER_SIZE + size)
        return fail(why, "the editres reply is too short");
    if (ident != serial)
        return fail(why, "the editres reply answers another request");
    if (kind == ProtocolMismatch)
        return fail(why, "the program speaks another editres version");
    if (kind == Failure) {
        // The message stays empty when the program's text cannot be read; the request fails in
        // either case.
        std::string message;
        Reader text(reply, HEADER_SIZE);
        text.string8(message);
        return fail(why, "the program refused the request: " + message);
    }
    // Callers get the payload alone and read it from offset 0. Bytes beyond the announced size are
    // dropped.
    reply.erase(reply.begin(), reply.begin() + HEADER_SIZE);
    reply.resize(size);
    return true;
}

// The caller's list is replaced only after the whole reply has been read, so a failure leaves it
// as it was.
bool EditresClient::widgetTree(Window shell, std::vector<InspectedWidget>& widgets,
                               std::string* why) {
    std::vector<unsigned char> reply;
    if (!_request(shell, SendWidgetTree, {}, reply, why))
        return false;
    Reader in(reply, 0);
    unsigned count;
    if (!in.card16(count))
        return fail(why, "the widget tree reply is empty");
    std::vector<InspectedWidget> list;
    std::map<unsigned long, std::string> names;
    for (unsigned i = 0; i < count; ++i) {
        InspectedWidget w;
        std::string name;
        if (!in.widget(w.ids) || !in.string8(name) || !in.string8(w.className) ||
            !in.card32(w.window) || w.ids.empty())
            return fail(why, "the widget tree reply is malformed");
        // The last id of an entry is the widget's own, and the ones before it are its ancestors
        // from the root down. A second pass joins the names: ids 10, 20, 30 named main, form and
        // ok give "main.form.ok".
        names[w.ids.back()] = name;
        list.push_back(w);
    }
    // The toolkit's name ("Xt") follows the entries.
    // The tree lists every ancestor before its children, so each path is known by its ids.
    for (InspectedWidget& w : list) {
        for (unsigned long id : w.ids) {
            if (!w.path.empty())
                w.path += ".";
            w.path += names[id];
        }
    }
    widgets.swap(list);
    return true;
}

// All widgets are asked for in one request, and their answers are matched by id list, not by
// position. True means that the reply could be read. A widget the program could not answer for
// keeps geometryKnown as it was, so callers must look at that flag.
bool EditresClient::geometry(Window shell, std::vector<InspectedWidget>& widgets,
                             std::string* why) {
    Writer out;
    out.card16(static_cast<unsigned>(widgets.size()));
    for (const InspectedWidget& w : widgets)
        out.widget(w.ids);
    std::vector<unsigned char> reply;
    if (!_request(shell, GetGeometry, out.bytes(), reply, why))
        return false;
    Reader in(reply, 0);
    unsigned count;
    if (!in.card16(count))
        return fail(why, "the geometry reply is empty");
    // The pointers stay valid because the vector is not resized while the map is in use.
    std::map<std::vector<unsigned long>, InspectedWidget*> byIds;
    for (InspectedWidget& w : widgets)
        byIds[w.ids] = &w;
    for (unsigned i = 0; i < count; ++i) {
        std::vector<unsigned long> ids;
        unsigned error;
        if (!in.widget(ids) || !in.card8(error))
            return fail(why, "the geometry reply is malformed");
        // An error entry carries a text in place of the geometry. It has to be read even though it
        // is not used, or the next entry would start at the wrong byte.
        if (error) {
            std::string message;
            if (!in.string8(message))
                return fail(why, "the geometry reply is malformed");
            continue;
        }
        unsigned mapped, width, height, border;
        int x, y;
        if (!in.card8(mapped) || !in.int16(x) || !in.int16(y) || !in.card16(width) ||
            !in.card16(height) || !in.card16(border))
            return fail(why, "the geometry reply is malformed");
        auto it = byIds.find(ids);
        if (it == byIds.end())
            continue;
        InspectedWidget& w = *it->second;
        w.geometryKnown = true;
        w.mapped = mapped != 0;
        w.x = x;
        w.y = y;
        w.width = static_cast<int>(width);
        w.height = static_cast<int>(height);
        w.borderWidth = static_cast<int>(border);
    }
    return true;
}

// The request names the resource, then a count of 1 and the one widget. The result is text, as in
// "True" for a boolean, and is written only on success. The caller must pass a string for it.
bool EditresClient::value(Window shell, const InspectedWidget& widget, const char* resource,
                          std::string* value, std::string* why) {
    Writer out;
    out.string8(resource);
    out.card16(1);
    out.widget(widget.ids);
    std::vector<unsigned char> reply;
    if (!_request(shell, GetValues, out.bytes(), reply, why))
        return false;
    Reader in(reply, 0);
    unsigned count;
    std::string text;
    if (!in.card16(count) || count < 1 || !in.string8(text))
        return fail(why, "the values reply is malformed");
    *value = text;
    return true;
}

// Only a failure to get the tree fails the call. What cannot be found out about a widget stays
// marked as unknown: geometryKnown false, sensitive negative or hasLabel false. Each value is a
// request of its own with its own time-out, up to two for a widget, so a large tree takes many
// round trips.
bool EditresClient::inspect(Window shell, std::vector<InspectedWidget>& widgets, std::string* why) {
    if (!widgetTree(shell, widgets, why))
        return false;
    std::string ignored;
    geometry(shell, widgets, &ignored);
    for (InspectedWidget& w : widgets) {
        // The program refuses the requests that name a widget when it cannot find the widget
        // by its ids (on 64-bit systems the ids are cut to 32 bits); then the values are not
        // asked for, and the geometry of a widget with a window comes from the X server.
        if (!w.geometryKnown) {
            windowGeometry(_display, w);
            continue;
        }
        std::string text;
        if (value(shell, w, "sensitive", &text, &ignored)) {
            if (text == "True" || text == "true")
                w.sensitive = 1;
            else if (text == "False" || text == "false")
                w.sensitive = 0;
        }
        // The test is on the class name because the widget lives in another process.
        // "XmPushButton" and "XmLabelGadget" both match. A class that matches but gives no
        // labelString simply keeps hasLabel unset.
        if (w.className.find("Label") != std::string::npos ||
            w.className.find("Button") != std::string::npos) {
            if (value(shell, w, "labelString", &text, &ignored)) {
                w.hasLabel = true;
                w.label = text;
            }
        }
    }
    return true;
}

// Widgets without a window of their own carry special values in place of a window id, and these
// must not reach the server as ids. For a window that is gone the trap absorbs the error and the
// widget stays unchanged.
bool windowGeometry(Display* display, InspectedWidget& widget) {
    if (widget.window == EDITRES_IS_UNREALIZED || widget.window == EDITRES_IS_OBJECT)
        return false;
    ErrorTrap trap(display);
    XWindowAttributes attributes;
    Window child;
    int x, y;
    if (!XGetWindowAttributes(display, widget.window, &attributes) ||
        !XTranslateCoordinates(display, widget.window, DefaultRootWindow(display), 0, 0, &x, &y,
                               &child))
        return false;
    widget.geometryKnown = true;
    widget.mapped = attributes.map_state == IsViewable;
    // The server gives the origin inside the border, while x and y mean the outer corner, as
    // clickInspected expects. An inner origin of 102 with a border of 2 gives 100.
    widget.x = x - attributes.border_width;
    widget.y = y - attributes.border_width;
    widget.width = attributes.width;
    widget.height = attributes.height;
    widget.borderWidth = attributes.border_width;
    return true;
}

// Editres is asked first, and the dump is requested only when something is still unknown. A pid of
// 0 or less rules the dump out, since kill would take such a number as a group of processes. Once
// editres has listed the widgets the result is true even if the dump fails, so gaps may remain.
// Both ways failing gives a reason that names both.
bool inspectProgram(Display* display, Window shell, pid_t pid,
                    std::vector<InspectedWidget>& widgets, std::string* why,
                    unsigned long timeoutMilliseconds) {
    EditresClient client(display, timeoutMilliseconds);
    std::string editresWhy;
    bool listed = client.inspect(shell, widgets, &editresWhy);
    bool complete = listed;
    for (const InspectedWidget& w : widgets)
        if (w.sensitive < 0 || !w.geometryKnown)
            complete = false;
    if (complete || pid <= 0) {
        if (!listed)
            return fail(why, editresWhy);
        return true;
    }
    std::vector<InspectedWidget> dumped;
    std::string dumpWhy;
    if (!requestWidgetDump(display, shell, pid, dumped, &dumpWhy, timeoutMilliseconds)) {
        if (!listed)
            return fail(why, "editres: " + editresWhy + "; widget dump: " + dumpWhy);
        return true;
    }
    // Without an editres tree the dump is the whole answer. Its entries carry no ids, so they
    // cannot be used for further editres requests.
    if (!listed) {
        widgets.swap(dumped);
        return true;
    }
    // The dump fills in what editres left unknown; the editres ids and windows stay.
    std::map<std::string, const InspectedWidget*> byPath;
    // Paths are the only key the two lists share, as the dump holds no ids. Both start at the name
    // of the shell, which is why the dump has to be made from the same shell.
    for (const InspectedWidget& d : dumped)
        byPath[d.path] = &d;
    for (InspectedWidget& w : widgets) {
        auto it = byPath.find(w.path);
        if (it == byPath.end())
            continue;
        const InspectedWidget& d = *it->second;
        if (!w.geometryKnown) {
            w.geometryKnown = true;
            w.mapped = d.mapped;
            w.x = d.x;
            w.y = d.y;
            w.width = d.width;
            w.height = d.height;
            w.borderWidth = d.borderWidth;
        }
        if (w.sensitive < 0)
            w.sensitive = d.sensitive;
        if (!w.hasLabel && d.hasLabel) {
            w.hasLabel = true;
            w.label = d.label;
        }
    }
    return true;
}

// ---- The widget dump ----

const char* const kWidgetDumpEnd = "end of widget dump";
const char* const kWidgetDumpProperty = "KW_WIDGET_DUMP";

namespace {

const char* const kWidgetLine = "widget";

// Tabs, line ends and backslashes in a field are written as escapes, so that one widget
// stays one line of tab-separated fields.
std::string escapeField(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// The reverse of escapeField. A backslash at the end of the text or before a character other than
// backslash, t or n makes it fail, and out then holds just the part decoded so far.
bool unescapeField(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        if (text[i] == '\\')
            out += '\\';
        else if (text[i] == 't')
            out += '\t';
        else if (text[i] == 'n')
            out += '\n';
        else
            return false;
    }
    return true;
}

// Two classes are tested because Motif's gadgets do not descend from its widgets. Push buttons and
// other subclasses of either are included. For a class without labelString, XtVaGetValues would
// leave the variable untouched.
bool hasLabelString(Widget w) {
    return XtIsSubclass(w, xmLabelWidgetClass) || XtIsSubclass(w, xmLabelGadgetClass);
}

// Writes the line of a widget and then, recursively, those of its popups and children, so a parent
// stands before its descendants. It runs inside the inspected program and reads the toolkit's
// private records directly.
void dumpTree(Widget w, const std::string& parentPath, std::string& out) {
    const std::string path =
        parentPath.empty() ? XtName(w) : parentPath + "." + std::string(XtName(w));
    // A gadget draws in its parent's window and has none itself, so it gets the same marker that
    // editres uses. A widget that is not realized gets 0. windowGeometry relies on such values to
    // skip the server.
    unsigned long window = XtIsWidget(w) ? (XtIsRealized(w) ? XtWindow(w) : 0)
                                         : static_cast<unsigned long>(EDITRES_IS_OBJECT);
    Position x = 0, y = 0;
    Dimension width = 0, height = 0, border = 0;
    XtVaGetValues(w, XtNwidth, &width, XtNheight, &height, XtNborderWidth, &border, nullptr);
    bool mapped = false;
    if (XtIsRealized(w)) {
        // An unrealized widget keeps position 0, 0 and counts as unmapped. For a real widget the
        // translated point lies inside the border, so the border is taken off to give the outer
        // corner, as in windowGeometry.
        XtTranslateCoords(w, 0, 0, &x, &y);
        if (XtIsWidget(w)) {
            XWindowAttributes attributes;
            mapped = XGetWindowAttributes(XtDisplay(w), XtWindow(w), &attributes) &&
                     attributes.map_state == IsViewable;
            x -= border;
            y -= border;
        } else {
            // A gadget has no map state to ask the server for, so being managed in a realized
            // parent stands in for it.
            mapped = XtIsManaged(w) && XtIsRealized(XtParent(w));
        }
    }
    std::string label;
    bool labelled = hasLabelString(w);
    if (labelled) {
        XmString text = nullptr;
        // Motif hands out a copy of the compound string, which is why it is freed here once its
        // text has been taken.
        XtVaGetValues(w, XmNlabelString, &text, nullptr);
        label = KwXmStringText(text).chars();
        XmStringFree(text);
    }
    // The nine fields are: marker, path, class, window, geometry, mapped, sensitive, labelled and
    // label. An example, with spaces for the tabs: widget main.ok XmPushButton 4194310 "100 50 80
    // 24 2" 1 1 1 OK, where the quoted part is one field. parseWidgetDump checks the number and
    // order of the fields, so both sides must change together.
    out += std::string(kWidgetLine) + "\t" + escapeField(path) + "\t" +
           escapeField(XtClass(w)->core_class.class_name) + "\t" + std::to_string(window) + "\t" +
           std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
           std::to_string(height) + " " + std::to_string(border) + "\t" + (mapped ? "1" : "0") +
           "\t" + (XtIsSensitive(w) ? "1" : "0") + "\t" + (labelled ? "1" : "0") + "\t" +
           escapeField(label) + "\n";
    // A gadget's record ends before the popup list, so reading that from a gadget would run past
    // its memory. Menus and dialogs hang on this list and not among the children.
    if (XtIsWidget(w)) {
        for (Cardinal i = 0; i < w->core.num_popups; ++i)
            dumpTree(w->core.popup_list[i], path, out);
    }
    if (XtIsComposite(w)) {
        CompositeWidget composite = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < composite->composite.num_children; ++i)
            dumpTree(composite->composite.children[i], path, out);
    }
}

// A signal handler gets no user data, so its target is kept at file scope. There is one per
// process, and a second installWidgetDump replaces the first.
struct DumpTarget {
    Widget shell = nullptr;
    XtSignalId signal = 0;
};
DumpTarget dumpTarget;

void noticeDumpSignal(int) {
    // Only this is safe here; the dump itself runs from the event loop.
    XtNoticeSignal(dumpTarget.signal);
}

// Xt calls this from the event loop after the signal was noticed, so a program that does not
// return to its loop writes no dump. An unrealized shell has no window to hold the property, and
// the requester then runs into its time-out.
void writeDump(XtPointer, XtSignalId*) {
    Widget shell = dumpTarget.shell;
    if (!XtIsRealized(shell))
        return;
    std::string text = widgetDump(shell);
    Display* display = XtDisplay(shell);
    // The property goes on the shell's own window, the one that requestWidgetDump watches. The
    // change of the property is the signal that the dump is there.
    XChangeProperty(display, XtWindow(shell), XInternAtom(display, kWidgetDumpProperty, False),
                    XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    XFlush(display);
}

// Empty fields are kept: "a\t\tb" gives three, the middle one empty. A widget without a label
// therefore still has nine fields, although its line ends in a tab.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

} // namespace

// The closing line lets a reader tell a whole dump from a part of one. A widget line cannot be
// mistaken for it, since line ends in the fields are escaped and each such line starts with the
// marker.
std::string widgetDump(Widget root) {
    std::string out;
    dumpTree(root, "", out);
    return out + kWidgetDumpEnd + "\n";
}

// The Xt signal is registered before the system handler is set, because the handler uses its id as
// soon as a signal comes. SA_RESTART lets interrupted reads and writes elsewhere in the program go
// on instead of failing with EINTR.
void installWidgetDump(XtAppContext context, Widget shell) {
    dumpTarget.shell = shell;
    dumpTarget.signal = XtAppAddSignal(context, writeDump, nullptr);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = noticeDumpSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

// The text may hold other output around the dump, and reading stops at the first closing line. A
// line that starts with the marker must be well formed, or the whole text is refused. The caller's
// list is replaced only when the closing line is found.
bool parseWidgetDump(const std::string& text, std::vector<InspectedWidget>& widgets,
                     std::string* why) {
    std::vector<InspectedWidget> list;
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break; // an unfinished last line: the dump is not complete yet
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line == kWidgetDumpEnd) {
            widgets.swap(list);
            return true;
        }
        std::vector<std::string> fields = splitTabs(line);
        if (fields.empty() || fields[0] != kWidgetLine)
            continue; // other output of the program
        InspectedWidget w;
        const std::string where = "widget dump line " + std::to_string(lineNumber);
        if (fields.size() != 9 || !unescapeField(fields[1], w.path) ||
            !unescapeField(fields[2], w.className) || !unescapeField(fields[8], w.label))
            return fail(why, where + " is malformed");
        char* rest = nullptr;
        // The whole field must be a number: for "12a" rest stops at the "a". An empty field leaves
        // rest at the terminating null, so it needs its own test.
        w.window = std::strtoul(fields[3].c_str(), &rest, 10);
        if (fields[3].empty() || *rest)
            return fail(why, where + " has a bad window");
        int x, y, width, height, border, consumed = 0;
        // %n stores how many characters were used, which catches text after the fifth number. "1 2
        // 3 4 5x" converts five numbers but uses 9 of its 10 characters and is refused.
        if (std::sscanf(fields[4].c_str(), "%d %d %d %d %d%n", &x, &y, &width, &height, &border,
                        &consumed) != 5 ||
            static_cast<size_t>(consumed) != fields[4].size())
            return fail(why, where + " has a bad geometry");
        for (int k : {5, 6, 7})
            if (fields[k] != "0" && fields[k] != "1")
                return fail(why, where + " has a bad flag");
        w.geometryKnown = true;
        w.x = x;
        w.y = y;
        w.width = width;
        w.height = height;
        w.borderWidth = border;
        w.mapped = fields[5] == "1";
        w.sensitive = fields[6] == "1" ? 1 : 0;
        w.hasLabel = fields[7] == "1";
        list.push_back(w);
    }
    return fail(why, "the text holds no complete widget dump");
}

// The program must have called installWidgetDump for this shell before, since the default action
// of SIGUSR1 ends a process. The selection of events on the shell replaces one this connection had
// there, and none is left afterwards.
bool requestWidgetDump(Display* display, Window shell, pid_t pid,
                       std::vector<InspectedWidget>& widgets, std::string* why,
                       unsigned long timeoutMilliseconds) {
    Atom property = XInternAtom(display, kWidgetDumpProperty, False);
    ErrorTrap trap(display);
    // The order counts: events are selected first so that the new dump is noticed, and an old dump
    // is deleted so that it cannot be read as the new one. failed() then waits for the server to
    // do both before the signal is sent.
    XSelectInput(display, shell, PropertyChangeMask);
    XDeleteProperty(display, shell, property);
    if (trap.failed())
        return fail(why, "the program's window is gone");
    if (kill(pid, SIGUSR1) != 0)
        return fail(why, "the program could not be signalled");
    const unsigned long deadline = nowMilliseconds() + timeoutMilliseconds;
    bool written = false;
    // Our own deletion above may also be reported, but with the state PropertyDelete, so it does
    // not end the wait. XCheckTypedWindowEvent leaves events of other kinds or windows in the
    // queue. The 20 ms limit on poll makes the loop look at the deadline regularly.
    while (!written && nowMilliseconds() < deadline) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, shell, PropertyNotify, &event)) {
            written = event.xproperty.atom == property && event.xproperty.state == PropertyNewValue;
            continue;
        }
        pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 20);
    }
    XSelectInput(display, shell, NoEventMask);
    if (!written)
        return fail(why, "the program wrote no widget dump within the time-out");
    Atom type;
    std::vector<unsigned char> bytes;
    // A property of another type yields no data but still counts as a successful read, so the type
    // is compared too. Reading it also deletes it from the program's window.
    if (!takeProperty(display, shell, property, XA_STRING, &type, bytes) || type != XA_STRING)
        return fail(why, "the widget dump could not be read");
    return parseWidgetDump(std::string(bytes.begin(), bytes.end()), widgets, why);
}

} // namespace kwtest
