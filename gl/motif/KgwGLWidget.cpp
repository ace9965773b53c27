/*
 * Runs the GL drawing areas of a Motif widget, a main window and an optional overlay, from
 * creation of the Xt widgets to their teardown. Creating the widgets only registers callbacks; the
 * GLX context comes with the ginit callback, and until then drawing does nothing. Expose events
 * and redraw requests set one shared redraw state, which idle procedures and a timer turn into as
 * few frames as possible. Input events go to the owner's callback first and then to its list of
 * handlers. Callbacks, timer and idle procedures hold plain pointers to their window, so they are
 * withdrawn before it goes. The form-based widget at the end routes the same callbacks to methods
 * of its own.
 */
#include "gl/motif/KgwGLWidget.h"

#include <Xm/Form.h>
#include <Xm/Xm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gl/KgExtensions.h"
#include "gl/KgGL.h"
#include "gl/KgViewExtent.h"
#include "gl/KgwGLFont.h"
#include "gl/motif/KgwGLw.h"
#include "toolkit/KtSystem.h"
#include "widgets/KwArgList.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTimedEvent.h"

namespace {

// Deferred redraws: on; a request then draws from the timer instead of at once.
bool deferredRedraw = true;

void callWidgetFunction(KgwGLWidget::WidgetFunction function, KgwGLWidget* owner, void* data) {
    // Null data falls back to the owner's clientData, so a callback set without data still
    // receives the client's pointer.
    if (function)
        function(owner, data ? data : owner->clientData);
}

} // namespace

// ---- Window ----------------------------------------------------------------------------------

KgwGLWidget::Window::~Window() {
    // Destroying the widget also destroys its context through forgetWidget, so the test after it
    // concerns a context that is left without a widget.
    destroyWidget();
    if (contextHolder.created)
        destroyContext();
    drawables.clear();
}

void KgwGLWidget::Window::drawText(const char* text) {
    KgwDrawBitmapText(text);
}
int KgwGLWidget::Window::textHeight() {
    return KgwBitmapTextHeight();
}
int KgwGLWidget::Window::textWidth(const char* text) {
    return KgwBitmapTextWidth(text);
}
int KgwGLWidget::Window::textAscent() {
    return KgwBitmapTextAscent();
}
int KgwGLWidget::Window::textMaxAscent() {
    return KgwBitmapTextMaxAscent();
}
int KgwGLWidget::Window::textDescent() {
    return KgwBitmapTextDescent();
}

// Marks the window as needing a frame and returns; the drawing happens later in redrawWorkProc or
// timerProc. With deferral off the frame is drawn before the call returns.
void KgwGLWidget::Window::requestRedraw() {
    if (!deferredRedraw) {
        drawNow();
        return;
    }
    // Only the first request of a run sets the time. Were it renewed by later requests, steady
    // pointer motion would keep moving the deadline that timerProc checks.
    if (redrawState != kRedrawRequested)
        requestedAt = std::chrono::steady_clock::now();
    // This also replaces a pending expose state; idleProc draws for either state, so the expose is
    // still served.
    redrawState = kRedrawRequested;
    // Without a widget there is no application context to schedule in. createWidgets clears the
    // state left here through forgetWidget.
    if (!widget)
        return;
    XtAppContext context = XtWidgetToApplicationContext(widget);
    if (!redrawWorkPending) {
        redrawWorkPending = true;
        redrawWorkId = XtAppAddWorkProc(context, redrawWorkProc, this);
    }
    // The timer backs up the idle procedure, which Xt does not call while events keep coming.
    if (!timerPending) {
        timerPending = true;
        timer = KwSchedule(context, 1, timerProc, this);
    }
}

// QueuedAfterReading also reads what has already arrived on the connection, so events not yet in
// Xlib's queue are counted, without flushing output.
bool KgwGLWidget::Window::eventsQueued() const {
    return widget && XEventsQueued(XtDisplay(widget), QueuedAfterReading) > 0;
}

void KgwGLWidget::Window::timerProc(KtTimedEvent*, void* data) {
    Window* window = static_cast<Window*>(data);
    const int state = window->redrawState;
    // The timer has fired, so its handle is dropped before drawNow, which would otherwise try to
    // cancel it.
    window->timerPending = false;
    window->timer = nullptr;
    // Events that came in since the request go first, so that the frame shows the newest
    // pointer position: the idle procedure draws once they are handled. A request that has
    // waited longer than that allows draws now, so a flood of events never starves the view.
    if (state == kRedrawRequested && window->redrawWorkPending && window->eventsQueued() &&
        std::chrono::steady_clock::now() - window->requestedAt < kLongestDeferral) {
        // Waits for one more timer round; redrawWorkPending is still set, so the idle procedure
        // may draw before that.
        window->timerPending = true;
        window->timer =
            KwSchedule(XtWidgetToApplicationContext(window->widget), 1, timerProc, window);
        return;
    }
    if (state == kRedrawRequested)
        window->drawNow();
    // An expose state is left alone because idleProc still has to draw for it.
    if (state != kRedrawExposed)
        window->redrawState = kNothingPending;
}

// Returning False keeps the procedure registered with Xt, and returning True removes it. It
// therefore stays while events wait and retires after the frame, or when another path has already
// drawn.
Boolean KgwGLWidget::Window::redrawWorkProc(XtPointer data) {
    Window* window = static_cast<Window*>(data);
    // The loop calls idle procedures only with its queue empty; events read in since then are
    // handled before the frame starts.
    if (window->redrawState == kRedrawRequested && window->eventsQueued())
        return False;
    // Cleared before drawing, since Xt drops the procedure on return and forgetWidget must not
    // remove a stale id.
    window->redrawWorkPending = false;
    window->redrawWorkId = 0;
    if (window->redrawState == kRedrawRequested)
        window->drawNow();
    return True;
}

// Serves expose events. If a redraw request has joined the expose meanwhile, this one frame covers
// both, and redrawWorkProc later finds nothing pending.
Boolean KgwGLWidget::Window::idleProc(XtPointer data) {
    Window* window = static_cast<Window*>(data);
    window->idlePending = false;
    window->idleId = 0;
    if (window->redrawState != kNothingPending)
        window->drawNow();
    window->redrawState = kNothingPending;
    return True;
}

void KgwGLWidget::Window::drawNow() {
    // This frame serves every request so far: the timer that backs the idle procedure up
    // has nothing left to do.
    if (timerPending && timer && redrawState == kRedrawRequested) {
        KtCancelTimedEvent(timer);
        timer = nullptr;
        timerPending = false;
    }
    draw();
    // Cleared after the draw, so a request made by a draw callback during the frame counts as
    // served by that frame.
    redrawState = kNothingPending;
}

// Does nothing before ginitCallback has succeeded or after the context is gone, so callers need
// not check.
void KgwGLWidget::Window::draw() {
    if (!glInitialized || !widget || !contextHolder.context)
        return;
    beginGL();
    drawPicture();
    swapBuffers();
    endGL();
}

// Needs the window's context current. draw and readPixels share it, so a snapshot is rendered by
// the same steps as a frame on screen.
void KgwGLWidget::Window::drawPicture() {
    // A resize only marks the viewport as outdated; it is set here, where the context is known to
    // be current.
    if (viewportDirty) {
        glViewport(0, 0, width, height);
        viewportDirty = false;
    }
    if (clearBeforeDraw)
        clear();
    callWidgetFunction(drawCallback, owner, drawData);
    // The drawables come after the client's picture and so lie over it. They are laid out against
    // the overlay window when there is one, whichever window is being drawn.
    const bool overOverlay = owner->overlayWindow.widget != nullptr;
    KgDrawOverlays(overOverlay ? static_cast<const KgDrawingArea&>(owner->overlayWindow)
                               : static_cast<const KgDrawingArea&>(owner->mainWindow),
                   drawables);
}

// Renders a fresh frame and reads it without swapping, so a double-buffered window keeps showing
// its previous frame. The result is false, with rect not filled, when there is no context or the
// window has no area.
bool KgwGLWidget::Window::readPixels(KgLRect& rect) {
    if (!glInitialized || !widget || !contextHolder.context || width <= 0 || height <= 0)
        return false;
    beginGL();
    drawPicture();
    // Rendering has to be complete before the pixels are read.
    glFinish();
    // The corners are inclusive: a window of 800 x 600 is read from (0, 0) to (799, 599).
    const bool ok = rect.readFromFrameBuffer(0, 0, width - 1, height - 1);
    endGL();
    return ok;
}

void KgwGLWidget::Window::swapBuffers() {
    if (doubleBuffered && widget)
        GLwDrawingAreaSwapBuffers(widget);
    else
        glFlush();
}

void KgwGLWidget::Window::addDrawable(KgDrawable* drawable) {
    drawables.append(drawable);
}

// Deletes just the list's own cell holding the pointer; the drawable itself is handed back
// undeleted. A drawable added twice loses one entry per call. Null means it was not in the list.
KgDrawable* KgwGLWidget::Window::removeDrawable(KgDrawable* drawable) {
    for (KtDLListCursor cursor(drawables); !cursor.atEnd(); cursor.next())
        if (*static_cast<KgDrawable**>(cursor.data()) == drawable) {
            delete static_cast<KgDrawable**>(cursor.remove());
            return drawable;
        }
    return nullptr;
}

bool KgwGLWidget::Window::hasDrawable(KgDrawable* drawable) const {
    for (KtDLListReadCursor cursor(drawables); !cursor.atEnd(); cursor.next())
        if (*static_cast<KgDrawable* const*>(cursor.data()) == drawable)
            return true;
    return false;
}

// Before GL is initialized only the flag is stored, and ginitCallback applies it once the context
// exists.
void KgwGLWidget::Window::setCulling(bool on) {
    culling = on;
    if (glInitialized) {
        beginGL();
        KgSetCulling(on);
        endGL();
    }
}

void KgwGLWidget::Window::setFlatShading(int on) {
    flatShading = on;
    if (glInitialized) {
        beginGL();
        KgSetFlatShading(on != 0);
        endGL();
    }
}

void KgwGLWidget::Window::createContext(bool direct) {
    XVisualInfo* visual = visualInfo();
    Display* display = XtDisplay(widget);
    if (!visual)
        return;
    // Windows given the same slot share display lists: the first one finds it empty and puts its
    // context there, and later ones are created sharing with that context.
    GLXContext share = shareSlot ? *shareSlot : nullptr;
    KgKeepFreedHeapForDrawing();
    GLXContext made = glXCreateContext(display, visual, share, direct ? True : False);
    if (!made)
        return; // no GL for this window: every scope and draw of it does nothing
    if (shareSlot && !*shareSlot)
        *shareSlot = made;
    contextHolder.context = made;
    contextHolder.created = true;
    KgSetGLDisplay(display);
    if (direct && !glXIsDirect(display, made))
        std::fputs("GLX: direct rendering context requested, but not granted.\n", stderr);
    else if (!direct)
        std::fputs("GLX: not requesting a direct rendering context.\n", stderr);
    if (GLXContext probe = glXCreateContext(display, visual, made, direct ? True : False))
        glXDestroyContext(display, probe);
}

// Deletes the context's text lists, then the context, and tries to leave the caller's current
// context as it was. Needs xWindow still set, because the lists can be deleted only while the
// dying context is current.
void KgwGLWidget::Window::destroyContext() {
    GLXContext dying = contextHolder.context;
    Display* display = KgGLDisplay();
    if (dying && display) {
        // The context's text lists are deleted in the context itself.
        const GLXContext previousContext = glXGetCurrentContext();
        const GLXDrawable previousDrawable = glXGetCurrentDrawable();
        if (xWindow && previousContext != dying)
            glXMakeCurrent(display, xWindow, dying);
        if (glXGetCurrentContext() == dying)
            KgwForgetTextLists(dying);
        // Nothing is left current if the dying context was current, this window was the current
        // area, or there was no context before. Otherwise the earlier context and drawable are
        // restored, if the switch above replaced them.
        if (KgDrawingArea::current() == this || previousContext == dying || !previousContext) {
            glXMakeCurrent(display, None, nullptr);
        } else if (previousContext != glXGetCurrentContext()) {
            glXMakeCurrent(display, previousDrawable, previousContext);
        }
        if (KgDrawingArea::current() == this)
            forgetAsCurrent();
        glXDestroyContext(display, dying);
        // An emptied slot makes the next window start a new share group instead of sharing with a
        // destroyed context.
        if (shareSlot && *shareSlot == dying)
            *shareSlot = nullptr;
    }
    contextHolder.context = nullptr;
    contextHolder.created = false;
    glInitialized = false;
}

// Returns the window to its state without a widget, but does not destroy the widget itself. Called
// both when Xt reports the destruction and before a deliberate one.
void KgwGLWidget::Window::forgetWidget() {
    // Must come before xWindow is cleared, as destroyContext binds the context to that window.
    if (contextHolder.created)
        destroyContext();
    widget = nullptr;
    xWindow = 0;
    if (timerPending && timer)
        KtCancelTimedEvent(timer);
    timer = nullptr;
    timerPending = false;
    // Xt would otherwise call the procedure later with a pointer to a window that may no longer
    // exist.
    if (idlePending)
        XtRemoveWorkProc(idleId);
    idlePending = false;
    idleId = 0;
    if (redrawWorkPending)
        XtRemoveWorkProc(redrawWorkId);
    redrawWorkPending = false;
    redrawWorkId = 0;
    redrawState = kNothingPending;
    glInitialized = false;
    if (KgDrawingArea::current() == this)
        forgetAsCurrent();
}

// Reached when something else destroys the widget, such as the destruction of its parent; the
// pointer to it is dropped so that it is not destroyed twice.
void KgwGLWidget::Window::widgetDestroyed(Widget, XtPointer data, XtPointer) {
    static_cast<Window*>(data)->forgetWidget();
}

void KgwGLWidget::Window::destroyWidget() {
    if (!widget)
        return;
    Widget w = widget;
    // Xt may put off the actual destruction until the current event has been dispatched, so the
    // callback must be gone before this object can be.
    XtRemoveCallback(w, XtNdestroyCallback, widgetDestroyed, this);
    forgetWidget();
    XtUnmanageChild(w);
    XtDestroyWidget(w);
}

// Runs once the X window exists, which the context needs. It creates the context, applies the
// settings stored so far, and lets the client initialize GL. If no context can be made,
// glInitialized stays false.
void KgwGLWidget::Window::ginitCallback(Widget w, XtPointer data, XtPointer call) {
    Window* window = static_cast<Window*>(data);
    auto* info = static_cast<GLwDrawingAreaCallbackStruct*>(call);
    KgSetGLDisplay(XtDisplay(w));
    window->xWindow = XtWindow(w);
    window->createContext(window->directRendering);
    if (!window->contextHolder.context)
        return;
    // A colour-index window tracks its cells. Cell 0 is reserved from the start, which lets
    // allocColor use 0 as its answer for no free cell.
    if (!window->rgbaMode) {
        if (XVisualInfo* visual = window->visualInfo()) {
            window->colorCellsInUse.resize(visual->colormap_size, 0);
            if (visual->colormap_size > 0)
                window->colorCellsInUse[0] = 1;
        }
    }
    window->glInitialized = true;
    window->beginGL();
    // The qualified name reaches the base class's depth setting; the plain name would be this
    // class's depth(), the depth of the X visual.
    KgSetDepthTest(window->KgDrawingArea::depth);
    KgSetCulling(window->culling);
    KgSetFlatShading(window->flatShading != 0);
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    window->depthBits = bits;
    // The client's callback runs before the size is stored below, so it cannot rely on width and
    // height; setupProjection runs afterwards with the new size.
    callWidgetFunction(window->initCallback, window->owner, window->initData);
    window->width = info ? info->width : 0;
    window->height = info ? info->height : 0;
    window->viewportDirty = true;
    window->setupProjection();
    window->endGL();
    // An interval of 0 makes buffer swaps return without waiting for the vertical retrace.
    KgwSetSwapInterval(KgGLDisplay(), window->xWindow, 0);
    Widget mainWidget = window->owner->mainWindow.widget;
    // Enter, leave and motion are watched on the main window alone, so the overlay's own ginit
    // adds no handlers.
    if (mainWidget && window == &window->owner->mainWindow) {
        XtAddEventHandler(mainWidget, EnterWindowMask, False, enterHandler, window->owner);
        XtAddEventHandler(mainWidget, LeaveWindowMask, False, leaveHandler, window->owner);
        XtAddEventHandler(mainWidget, PointerMotionMask, False, motionHandler, window->owner);
    }
}

void KgwGLWidget::Window::exposeCallback(Widget w, XtPointer data, XtPointer) {
    Window* window = static_cast<Window*>(data);
    // Any pending state already promises a full frame, so a burst of expose events leads to one
    // draw.
    if (!XtIsManaged(w) || window->redrawState != kNothingPending)
        return;
    window->redrawState = kRedrawExposed;
    if (!window->idlePending) {
        window->idlePending = true;
        window->idleId = XtAppAddWorkProc(XtWidgetToApplicationContext(w), idleProc, window);
    }
}

void KgwGLWidget::Window::resizeCallbackProc(Widget w, XtPointer data, XtPointer call) {
    Window* window = static_cast<Window*>(data);
    auto* info = static_cast<GLwDrawingAreaCallbackStruct*>(call);
    if (!XtIsManaged(w) || !info)
        return;
    window->beginGL();
    window->width = info->width;
    window->height = info->height;
    window->viewportDirty = true;
    KgwGLWidget* owner = window->owner;
    if (owner->focusPolicy == kFocusOnEnter && owner->mainWindow.widget)
        XtVaSetValues(owner->mainWindow.widget, XmNtraversalOn,
                      Boolean(owner->mainWindow.width >= 0 && owner->mainWindow.height >= 0),
                      nullptr);
    if (window->glInitialized)
        window->setupProjection();
    // Called with the context current and the new size stored, so the client may issue GL calls
    // here.
    if (window->resizeCallback)
        window->resizeCallback(owner, owner->clientData);
    window->endGL();
}

void KgwGLWidget::Window::inputCallbackProc(Widget w, XtPointer data, XtPointer call) {
    Window* window = static_cast<Window*>(data);
    auto* info = static_cast<GLwDrawingAreaCallbackStruct*>(call);
    KgwGLWidget* owner = window->owner;
    XEvent* event = info ? info->event : nullptr;
    if (!event)
        return;
    // Focus on button 1 takes the focus on a press of button 1 while no other button is held
    // (the state is that before the press, so a press of another button alone must not count).
    if (owner->focusPolicy == kFocusOnButton1 && event->type == ButtonPress &&
        event->xbutton.button == Button1 &&
        !(event->xbutton.state & (Button2Mask | Button3Mask | Button4Mask | Button5Mask)))
        XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    if (owner->inputCallback)
        owner->inputCallback(owner, owner->clientData, event);
    // The cursor moves on before a handler runs, so a handler may remove itself.
    KtDLListReadCursor cursor(owner->inputHandlers);
    while (!cursor.atEnd()) {
        // A copy, because the handler may remove its own entry, which deletes the stored one.
        const InputHandler handler = *static_cast<const InputHandler*>(cursor.data());
        cursor.next();
        handler.function(owner, handler.data, event);
    }
}

XVisualInfo* KgwGLWidget::Window::visualInfo() const {
    XVisualInfo* visual = nullptr;
    if (widget)
        XtVaGetValues(widget, GLwNvisualInfo, &visual, nullptr);
    return visual;
}

int KgwGLWidget::Window::depth() const {
    int value = 0;
    if (widget)
        XtVaGetValues(widget, XmNdepth, &value, nullptr);
    return value;
}

Colormap KgwGLWidget::Window::colormap() const {
    Colormap map = 0;
    if (widget)
        XtVaGetValues(widget, XmNcolormap, &map, nullptr);
    return map;
}

void KgwGLWidget::Window::setColormap(Colormap map) {
    if (widget)
        XtVaSetValues(widget, XmNcolormap, map, nullptr);
}

// Components are expected from 0 to 1, since larger ones do not fit the 16-bit fields. The
// conversion truncates: 0.5 gives 32767. The cell must be writable, as those allocated by
// createPrivateColormap are.
void KgwGLWidget::Window::storeColor(int index, float red, float green, float blue) {
    if (!widget || index < 0)
        return;
    XColor colour;
    colour.pixel = static_cast<unsigned long>(index);
    colour.red = static_cast<unsigned short>(red * 65535);
    colour.green = static_cast<unsigned short>(green * 65535);
    colour.blue = static_cast<unsigned short>(blue * 65535);
    colour.flags = DoRed | DoGreen | DoBlue;
    XStoreColor(XtDisplay(widget), colormap(), &colour);
    if (index < colorCellsInUse.count())
        colorCellsInUse[index] = 1;
}

// Takes the lowest free cell and sets its colour. Returns 0 when all are in use, and also for an
// RGBA window, whose cell list is never filled by ginitCallback.
int KgwGLWidget::Window::allocColor(float red, float green, float blue) {
    for (int i = 0; i < colorCellsInUse.count(); ++i)
        if (!colorCellsInUse[i]) {
            storeColor(i, red, green, blue);
            return i;
        }
    return 0;
}

// Only the mark is cleared; the cell keeps its colour until allocColor hands it out again.
void KgwGLWidget::Window::freeColor(int index) {
    if (index >= 0 && index < colorCellsInUse.count())
        colorCellsInUse[index] = 0;
}

// Gives the widget a colormap of its own with writable cells. Returns 0 without a widget or
// visual, but ends the program if the cells cannot be allocated.
Colormap KgwGLWidget::Window::createPrivateColormap() {
    XVisualInfo* visual = visualInfo();
    if (!widget || !visual)
        return 0;
    Display* display = XtDisplay(widget);
    Colormap map =
        XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    setColormap(map);
    // One cell fewer than the map holds: with 256 entries, 255 are allocated.
    const int cells = visual->colormap_size - 1;
    if (cells > 0) {
        std::vector<unsigned long> pixels(static_cast<size_t>(cells));
        if (!XAllocColorCells(display, map, False, nullptr, 0, pixels.data(), unsigned(cells))) {
            std::fputs("XAllocColorCells failed\n", stderr);
            std::exit(1);
        }
    }
    // The window manager reads the colormap list from the top-level window, so the enclosing shell
    // has to be found.
    Widget shell = widget;
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    if (shell && XtWindow(shell)) {
        ::Window windows[2] = {XtWindow(widget), XtWindow(shell)};
        // The GL window stands before the shell, giving its colormap priority when the window
        // manager installs them.
        XSetWMColormapWindows(display, XtWindow(shell), windows, 2);
    }
    return map;
}

// ---- KgwGLWidget -----------------------------------------------------------------------------

KgwGLWidget::KgwGLWidget() : mainWindow(this), overlayWindow(this) {
    mainWindow.rgbaMode = true;
    mainWindow.doubleBuffered = true;
    overlayWindow.rgbaMode = false;
    overlayWindow.doubleBuffered = false;
    // The text functions are set for the whole program, not per widget; each new widget sets the
    // same static ones again.
    KgSetTextFunctions({Window::drawText, Window::textHeight, Window::textWidth, Window::textAscent,
                        Window::textMaxAscent, Window::textDescent});
}

KgwGLWidget::~KgwGLWidget() {
    destroyWidgets();
    inputHandlers.clear();
    clientData = nullptr;
}

// Also replaces existing widgets: the old ones are detached first, the new ones are created and
// wired, and the old ones are destroyed at the end.
void KgwGLWidget::createWidgets(Widget parent, const char* name, const KwArgList& args,
                                GLXContext* shareSlot) {
    Window* windows[2] = {&mainWindow, &overlayWindow};
    Widget previous[2] = {mainWindow.widget, overlayWindow.widget};
    for (Window* window : windows) {
        // Without this, destroying the old widget at the end would call forgetWidget on a window
        // that already holds the new one.
        if (window->widget)
            XtRemoveCallback(window->widget, XtNdestroyCallback, Window::widgetDestroyed, window);
        window->forgetWidget();
    }
    mainWindow.shareSlot = shareSlot;

    KwArgList common(args);
    // A traversal setting passed by the caller wins over the default.
    if (!common.find(XmNtraversalOn, nullptr) && focusPolicy != kFocusNever)
        common.add(XmNtraversalOn, True);

    auto wire = [](Widget w, Window* window) {
        XtAddCallback(w, XtNdestroyCallback, Window::widgetDestroyed, window);
        XtAddCallback(w, GLwNginitCallback, Window::ginitCallback, window);
        XtAddCallback(w, GLwNexposeCallback, Window::exposeCallback, window);
        XtAddCallback(w, GLwNresizeCallback, Window::resizeCallbackProc, window);
        XtAddCallback(w, GLwNinputCallback, Window::inputCallbackProc, window);
    };

    if (overlayWanted) {
        KwArgList overlayArgs(common);
        overlayArgs.add(GLwNdoublebuffer, overlayWindow.doubleBuffered);
        overlayArgs.add(GLwNrgba, overlayWindow.rgbaMode);
        overlayArgs.add(GLwNdepthSize, 0);
        // Level 1 lies above the normal planes, which are level 0.
        overlayArgs.add(GLwNlevel, 1);
        overlayWindow.widget = XtCreateWidget("overlay", glwMDrawingAreaWidgetClass, parent,
                                              overlayArgs.args(), Cardinal(overlayArgs.count()));
        if (overlayWindow.widget)
            wire(overlayWindow.widget, &overlayWindow);
    }

    int stencilSize = 0;
    // The visual is probed first and the stencil requested only if one with 8 bits exists;
    // otherwise the main window is created without a stencil.
    if (mainWindow.stencilWanted) {
        // The list takes at most seven entries: two flags, two pairs of name and value, and the
        // closing None.
        int attributes[8];
        int n = 0;
        if (mainWindow.doubleBuffered)
            attributes[n++] = GLX_DOUBLEBUFFER;
        if (mainWindow.rgbaMode)
            attributes[n++] = GLX_RGBA;
        attributes[n++] = GLX_DEPTH_SIZE;
        attributes[n++] = 16;
        attributes[n++] = GLX_STENCIL_SIZE;
        attributes[n++] = 8;
        attributes[n++] = None;
        Display* display = XtDisplay(parent);
        if (XVisualInfo* visual =
                glXChooseVisual(display, XScreenNumberOfScreen(XtScreen(parent)), attributes)) {
            stencilSize = 8;
            XFree(visual);
        }
    }
    KwArgList mainArgs(common);
    mainArgs.add(GLwNdoublebuffer, mainWindow.doubleBuffered);
    mainArgs.add(GLwNrgba, mainWindow.rgbaMode);
    mainArgs.add(GLwNstencilSize, stencilSize);
    mainArgs.add(GLwNdepthSize, 16);
    mainWindow.widget = XtCreateWidget(name, glwMDrawingAreaWidgetClass, parent, mainArgs.args(),
                                       Cardinal(mainArgs.count()));
    if (mainWindow.widget) {
        wire(mainWindow.widget, &mainWindow);
        // Sends motion without a held button to the input callback as well. Augmenting leaves
        // translations the widget already has in force.
        XtAugmentTranslations(mainWindow.widget, XtParseTranslationTable("<Motion>: glwInput()"));
    }
    for (Widget old : previous)
        if (old)
            XtDestroyWidget(old);
}

void KgwGLWidget::addInputHandler(EventFunction function, void* data) {
    inputHandlers.append({function, data});
}

// Both function and data must match, so one function may be registered for several data pointers.
// Only the first match is removed.
void KgwGLWidget::removeInputHandler(EventFunction function, void* data) {
    for (KtDLListCursor cursor(inputHandlers); !cursor.atEnd(); cursor.next()) {
        const InputHandler* handler = static_cast<const InputHandler*>(cursor.data());
        if (handler->function == function && handler->data == data) {
            delete static_cast<InputHandler*>(cursor.remove());
            return;
        }
    }
}

bool KgwGLWidget::isManaged() const {
    return mainWindow.widget && XtIsManaged(mainWindow.widget);
}

void KgwGLWidget::manage() {
    if (mainWindow.widget)
        XtManageChild(mainWindow.widget);
    if (overlayWindow.widget)
        XtManageChild(overlayWindow.widget);
}

void KgwGLWidget::unmanage() {
    for (Window* window : {&mainWindow, &overlayWindow}) {
        if (window->widget)
            XtUnmanageChild(window->widget);
        // Drops the pending frame. A timer or idle procedure already scheduled still runs, finds
        // nothing to draw and ends.
        window->redrawState = Window::kNothingPending;
    }
}

void KgwGLWidget::destroyWidgets() {
    mainWindow.destroyWidget();
    overlayWindow.destroyWidget();
}

// The widgets stay, but drawing does nothing from here on because glInitialized is cleared.
void KgwGLWidget::destroyContexts() {
    mainWindow.destroyContext();
    overlayWindow.destroyContext();
}

// The bit count belongs to the current context, hence the scope around the query.
bool KgwGLWidget::hasStencil() {
    mainWindow.beginGL();
    const bool has = KgStencilBits() >= 8;
    mainWindow.endGL();
    return has;
}

bool KgwGLWidget::overlayVisualAvailable(Widget widget) {
    int attributes[] = {GLX_LEVEL, 1, None};
    XVisualInfo* visual =
        glXChooseVisual(XtDisplay(widget), XScreenNumberOfScreen(XtScreen(widget)), attributes);
    if (!visual)
        return false;
    XFree(visual);
    return true;
}

// Renders the main window and scales it to width x height by picking the nearest source pixel. A
// height of -1 keeps the proportions: a source of 800 x 600 at width 400 gives 300. The width
// alone sets the scale, so another height crops the source or leaves empty rows at top and bottom.
bool KgwGLWidget::snapshot(KgLRect& out, int width, int height) {
    if (width <= 0 || height == 0 || height < -1)
        return false;
    KgLRect source;
    if (!mainWindow.readPixels(source))
        return false;
    const int sw = source.width(), sh = source.height();
    if (height == -1)
        height = int(double(float(sh) / float(sw) * float(width)) + 0.5);
    // A computed height can round to 0, as for a source of 1000 x 1 at width 100, so it is tested
    // again.
    if (height <= 0 || !out.resize(0, 0, width - 1, height - 1))
        return false;
    const float sx = float(sw) / float(width);
    // The number of source rows the output spans at the horizontal scale. For 800 x 600 scaled to
    // 400 x 400, t is 800, sy is 2 and oy is -100, so output rows 0 to 49 and 350 to 399 fall
    // outside the source and stay 0.
    const int t = int(double(float(sw) * (float(height) / float(width))) + 0.5);
    const float sy = float(t) / float(height);
    const float oy = float(sh - t) * 0.5f;
    for (int i = 0; i < height; ++i) {
        const int r = int(double(float(i) * sy + oy) + 0.5);
        for (int j = 0; j < width; ++j) {
            uint32_t value = 0;
            if (r >= 0 && r < sh) {
                // Upscaling rounds the last columns past the source's edge: keep them inside.
                int c = int(double(float(j) * sx) + 0.5);
                // Enlarging 100 columns to 400 gives sx = 0.25; column 399 then rounds to 100, one
                // past the last source column 99.
                if (c > sw - 1)
                    c = sw - 1;
                value = source.pixel(c, r);
            }
            out.setPixel(j, i, value);
        }
    }
    return true;
}

void KgwGLWidget::viewExtent(const KgGLConfig& configuration, float& left, float& right,
                             float& bottom, float& top) const {
    KgViewExtent(mainWindow, configuration, left, right, bottom, top);
}

void KgwGLWidget::enterHandler(Widget w, XtPointer data, XEvent* event, Boolean*) {
    KgwGLWidget* self = static_cast<KgwGLWidget*>(data);
    self->pointerInside = true;
    if (self->enterHook)
        self->enterHook(self, self->clientData, event);
    // The focus moves after the hook has run, so the hook still sees the old focus.
    if (self->focusPolicy == kFocusOnEnter)
        XmProcessTraversal(w, XmTRAVERSE_CURRENT);
}

void KgwGLWidget::leaveHandler(Widget, XtPointer data, XEvent* event, Boolean*) {
    KgwGLWidget* self = static_cast<KgwGLWidget*>(data);
    self->pointerInside = false;
    if (self->leaveHook)
        self->leaveHook(self, self->clientData, event);
}

// Empty on purpose of registration alone: adding it selects motion events for the window, and they
// are handled through the translation to glwInput.
void KgwGLWidget::motionHandler(Widget, XtPointer, XEvent*, Boolean*) {}

// ---- KgwGLXWidget ----------------------------------------------------------------------------

namespace {
// Valid only for widgets that really are of the derived class, which holds because its
// constructors install these callbacks on their own object.
KgwGLXWidget* glx(KgwGLWidget* widget) {
    return static_cast<KgwGLXWidget*>(widget);
}
void glxProjection(KgDrawingArea*, void* data) {
    static_cast<KgwGLXWidget*>(data)->setupProjection();
}
} // namespace

KgwGLXWidget::KgwGLXWidget() {
    // Lambdas without captures convert to plain function pointers, so each finds its object
    // through the widget argument rather than through captured state.
    clientData = this;
    mainWindow.setDrawCallback([](KgwGLWidget* w, void*) { glx(w)->draw(); });
    mainWindow.setResizeCallback([](KgwGLWidget* w, void*) { glx(w)->resized(); });
    mainWindow.setInitCallback([](KgwGLWidget* w, void*) { glx(w)->initGL(); });
    mainWindow.projectionCallback = glxProjection;
    mainWindow.projectionUserData = this;
    setInputCallback([](KgwGLWidget* w, void*, XEvent* e) { glx(w)->handleEvent(e); });
}

// Not a full copy: culling and clear colour are taken over, while the view configuration needs
// copySettings. Unlike the default constructor, it also installs the enter and leave hooks.
KgwGLXWidget::KgwGLXWidget(KgwGLXWidget& other) : KgwGLXWidget() {
    mainWindow.culling = other.mainWindow.culling;
    mainWindow.clearColor = other.mainWindow.clearColor;
    enterHook = [](KgwGLWidget* w, void*, XEvent* e) { glx(w)->pointerEntered(e); };
    leaveHook = [](KgwGLWidget* w, void*, XEvent* e) { glx(w)->pointerLeft(e); };
}

KgwGLXWidget::~KgwGLXWidget() {
    // Done here, while the derived part still exists, because the callbacks cast the widget to
    // this class.
    destroyWidgets();
}

void KgwGLXWidget::setupProjection() {
    KgGLConfig::applyProjection(mainWindow.width, mainWindow.height);
}

void KgwGLXWidget::create(Widget parent, const char* name, const KwArgList& args,
                          GLXContext* shareSlot) {
    form = XmCreateForm(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtVaSetValues(form, XmNshadowThickness, margin, XmNshadowType, XmSHADOW_IN, nullptr);
    KwArgList areaArgs;
    areaArgs.add(XmNtraversalOn, True);
    // The inset equals the shadow's thickness, so the drawing area does not cover the form's
    // frame.
    areaArgs.attachFormWithOffset("LRTB", margin);
    createWidgets(form, "glWidget", areaArgs, shareSlot);
    // The base version manages the drawing areas only; they appear once manage() has managed the
    // form as well.
    KgwGLWidget::manage();
}

void KgwGLXWidget::create(Widget parent, const char* name) {
    // Set before the widgets are created, so that the overlay's first ginit and draw already find
    // them.
    if (overlayWanted) {
        overlayWindow.setInitCallback([](KgwGLWidget* w, void*) { glx(w)->initOverlay(); });
        overlayWindow.setDrawCallback([](KgwGLWidget* w, void*) { glx(w)->drawOverlay(); });
    }
    create(parent, name, KwArgList(), nullptr);
}

void KgwGLXWidget::manage() {
    if (form)
        XtManageChild(form);
}

void KgwGLXWidget::unmanage() {
    if (form)
        XtUnmanageChild(form);
}

void KgwGLXWidget::destroy() {
    if (!form)
        return;
    Widget w = form;
    // Cleared first, so a second call does nothing. Destroying the form takes its child areas
    // along, and their destroy callbacks reset the windows.
    form = nullptr;
    XtDestroyWidget(w);
}

void KgwGLXWidget::copySettings(const KgwGLXWidget& other) {
    // Assigns the configuration base alone; widgets, contexts and callbacks stay this object's
    // own. The culling flag below is only stored and takes effect when a context is next
    // initialized.
    static_cast<KgGLConfig&>(*this) = static_cast<const KgGLConfig&>(other);
    mainWindow.culling = other.mainWindow.culling;
    mainWindow.clearColor = other.mainWindow.clearColor;
}

void KgwGLXWidget::applyProjection(KgGLConfig& config, const KgwGLWidget& other) {
    config.KgGLConfig::applyProjection(other.mainWindow.width, other.mainWindow.height);
}

void KgwGLXWidget::viewExtent(float& left, float& right, float& bottom, float& top) const {
    KgwGLWidget::viewExtent(*this, left, right, bottom, top);
}

// Lets GL build the matrix: config's projection is applied at the main window's size and the
// modelview matrix read back. GL keeps those matrices after the call.
void KgwGLXWidget::cameraMatrix(KtCoordSystem& out, KgGLConfig& config) {
    mainWindow.beginGL();
    config.KgGLConfig::applyProjection(mainWindow.width, mainWindow.height);
    glGetFloatv(GL_MODELVIEW_MATRIX, out.m);
    mainWindow.endGL();
    KtCoordSystem rotation = out;
    // Elements 12 to 14 are the translation in GL's column order. With them cleared, the transpose
    // of a pure rotation is its inverse, so the product below cancels the rotation part of out; a
    // scale in the matrix would not cancel.
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
    rotation.transpose();
    KtMatrix4PostMultiply(out, rotation);
}
