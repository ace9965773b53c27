// The OpenGL view: a GLw Motif drawing area with its own GLX context, seen by the rest of the
// system as a drawing area (KgwGLWidget::Window) with callbacks for GL initialisation, drawing,
// resizing and input. Redraw requests are coalesced into one frame drawn by an idle procedure
// as soon as the event queue is empty, backed by a 1 ms timer for loops that run no idle
// procedures; exposes are drawn by an idle procedure. KgwGLXWidget puts the area into a sunken
// form and binds the callbacks to virtual operations over a view configuration.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>

#include <chrono>

#include "gl/KgDrawable.h"
#include "gl/KgDrawingArea.h"
#include "gl/KgGLConfig.h"
#include "gl/KgLRect.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

class KtTimedEvent;
class KwArgList;

class KgwGLWidget {
public:
    typedef void (*EventFunction)(KgwGLWidget* widget, void* data, XEvent* event);
    typedef void (*WidgetFunction)(KgwGLWidget* widget, void* data);

    class Window : public KgxDrawingArea {
    public:
        explicit Window(KgwGLWidget* owner) : owner(owner) {}
        ~Window() override;

        bool isGLInitialized() const override { return glInitialized; }
        GLXDrawable drawable() const override { return xWindow; }
        const KgGLXContextHolder& context() const override { return contextHolder; }

        // The six text operations of the GL layer's hooks.
        static void drawText(const char* text);
        static int textHeight();
        static int textWidth(const char* text);
        static int textAscent();
        static int textMaxAscent();
        static int textDescent();

        // Schedules one draw for when the queued events have been handled: from the idle
        // procedure once the queue is empty, or from the 1 ms timer where the loop runs no idle
        // procedures (that timer waits for queued events too, up to kLongestDeferral after the
        // first request). Further requests before the draw are covered by it.
        void requestRedraw();
        // Draws at once; a pending request counts as drawn.
        void drawNow();
        // Clears, calls the draw callback, draws the overlay drawables and swaps. Does nothing
        // before GL initialisation or after the widget went.
        void draw();
        bool isRedrawPending() const { return redrawState != kNothingPending; }
        // The window's pixels, drawn afresh without a swap (the back buffer's content after a
        // swap is undefined) and read within the window's scope.
        bool readPixels(KgLRect& rect);

        void addDrawable(KgDrawable* drawable);
        KgDrawable* removeDrawable(KgDrawable* drawable);
        bool hasDrawable(KgDrawable* drawable) const;

        void setDrawCallback(WidgetFunction function, void* data = nullptr) {
            drawCallback = function, drawData = data;
        }
        void setResizeCallback(WidgetFunction function) { resizeCallback = function; }
        void setInitCallback(WidgetFunction function, void* data = nullptr) {
            initCallback = function, initData = data;
        }
        void setCulling(bool on);
        void setFlatShading(int on);
        void setDirectRendering(bool on) { directRendering = on; }

        // With a share slot, the first context made is kept there and later ones share its
        // display lists. A context GLX refuses leaves the window without GL.
        void createContext(bool direct);
        // Deletes the context's text lists with it current, then the context.
        void destroyContext();
        void destroyWidget();
        void setSize(int w, int h) { width = w, height = h, viewportDirty = true; }
        void swapBuffers();

        // Colour-index support.
        XVisualInfo* visualInfo() const;
        int depth() const;
        Colormap colormap() const;
        void setColormap(Colormap map);
        void storeColor(int index, float red, float green, float blue);
        int allocColor(float red, float green, float blue);
        void freeColor(int index);
        Colormap createPrivateColormap();

        Widget widget = nullptr;
        KgwGLWidget* owner;
        ::Window xWindow = 0;
        KgGLXContextHolder contextHolder;
        GLXContext* shareSlot = nullptr;
        // The values of redrawState: a draw waits for the redraw idle procedure or the timer
        // (requested) or for the expose idle procedure (exposed).
        enum RedrawState { kNothingPending = 0, kRedrawRequested = 1, kRedrawExposed = 2 };
        // How long the timer leaves a requested draw to queued events at most.
        static constexpr std::chrono::milliseconds kLongestDeferral{50};
        int redrawState = kNothingPending; // a RedrawState
        bool timerPending = false, idlePending = false, redrawWorkPending = false;
        KtDArray<int> colorCellsInUse;
        XtWorkProcId idleId = 0, redrawWorkId = 0;
        KtTimedEvent* timer = nullptr;
        std::chrono::steady_clock::time_point requestedAt; // of the first request not drawn
        WidgetFunction initCallback = nullptr;
        void* initData = nullptr;
        WidgetFunction resizeCallback = nullptr;
        WidgetFunction drawCallback = nullptr;
        void* drawData = nullptr;
        bool doubleBuffered = false;
        bool stencilWanted = false;
        bool glInitialized = false;
        bool culling = false;
        int flatShading = 0;
        bool clearBeforeDraw = true;
        bool viewportDirty = false;
        bool directRendering = true;
        KtList<KgDrawable*> drawables; // not owned

        // Xt callbacks of the drawing area; the data is the window.
        static void ginitCallback(Widget w, XtPointer data, XtPointer call);
        static void exposeCallback(Widget w, XtPointer data, XtPointer call);
        static void resizeCallbackProc(Widget w, XtPointer data, XtPointer call);
        static void inputCallbackProc(Widget w, XtPointer data, XtPointer call);
        static void widgetDestroyed(Widget w, XtPointer data, XtPointer call);

    private:
        friend class KgwGLWidget;
        static void timerProc(KtTimedEvent* event, void* data);
        static Boolean idleProc(XtPointer data);
        static Boolean redrawWorkProc(XtPointer data);
        // Whether X events wait in the queue or on the connection (read without blocking).
        bool eventsQueued() const;
        // The widget-destroyed steps: context, timer and idle procedure go.
        void forgetWidget();
        // Viewport, clear, draw callback and overlays: a draw without the swap.
        void drawPicture();
    };

    struct InputHandler {
        EventFunction function;
        void* data;
    };

    KgwGLWidget();
    ~KgwGLWidget();
    KgwGLWidget(const KgwGLWidget&) = delete;
    KgwGLWidget& operator=(const KgwGLWidget&) = delete;

    void createWidgets(Widget parent, const char* name, const KwArgList& args,
                       GLXContext* shareSlot);
    Widget widget() const { return mainWindow.widget; }
    void setClientData(void* data) { clientData = data; }
    void setInputCallback(EventFunction function) { inputCallback = function; }
    void addInputHandler(EventFunction function, void* data);
    void removeInputHandler(EventFunction function, void* data);
    bool isManaged() const;
    void manage();
    void unmanage();
    void destroyWidgets();
    void destroyContexts();
    bool hasStencil();
    static bool overlayVisualAvailable(Widget widget);
    // The main window's pixels resampled to width x height; height -1 keeps the window's aspect.
    // False for sizes below 1 (other than -1), an unsized window or a failed read.
    bool snapshot(KgLRect& out, int width, int height);
    void viewExtent(const KgGLConfig& configuration, float& left, float& right, float& bottom,
                    float& top) const;
    // Names the main window's context without owning it.
    KgGLXContextHolder contextRef() const { return {mainWindow.contextHolder.context, false}; }

    bool pointerInside = false;
    // The values of focusPolicy: when the main window takes the keyboard focus.
    enum FocusPolicy { kFocusNever = 0, kFocusOnEnter = 1, kFocusOnButton1 = 2 };
    int focusPolicy = kFocusOnEnter; // a FocusPolicy
    KtList<InputHandler> inputHandlers;
    void* clientData = nullptr;
    Window mainWindow;
    Window overlayWindow;
    EventFunction inputCallback = nullptr;
    EventFunction enterHook = nullptr, leaveHook = nullptr;
    bool overlayWanted = false;

private:
    friend class Window;
    static void enterHandler(Widget w, XtPointer data, XEvent* event, Boolean* more);
    static void leaveHandler(Widget w, XtPointer data, XEvent* event, Boolean* more);
    static void motionHandler(Widget w, XtPointer data, XEvent* event, Boolean* more);
};

class KgwGLXWidget : public KgwGLWidget, public virtual KgGLConfig {
public:
    KgwGLXWidget();
    // Also takes the other's culling flag and clear colour, and wires the enter and leave hooks.
    explicit KgwGLXWidget(KgwGLXWidget& other);
    virtual ~KgwGLXWidget();

    virtual void draw() = 0;
    virtual void resized() = 0;
    virtual void initGL() = 0;
    virtual void handleEvent(XEvent* event) = 0;
    virtual void initOverlay() {}
    virtual void drawOverlay() {}
    virtual void setupProjection();
    virtual void pointerEntered(XEvent*) {}
    virtual void pointerLeft(XEvent*) {}

    // A sunken form named `name` (left unmanaged) holding the drawing area "glWidget".
    void create(Widget parent, const char* name, const KwArgList& args,
                GLXContext* shareSlot = nullptr);
    void create(Widget parent, const char* name);
    void manage();
    void unmanage();
    void destroy();
    void copySettings(const KgwGLXWidget& other);
    static void applyProjection(KgGLConfig& config, const KgwGLWidget& other);
    void cameraMatrix(KtCoordSystem& out, KgGLConfig& config);
    void viewExtent(float& left, float& right, float& bottom, float& top) const;

    Widget form = nullptr;
    int margin = 4;
};
