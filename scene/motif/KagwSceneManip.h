// KagwSceneManip: the 3D scene as a Motif widget. The OpenGL widget and the interactive scene in
// one object sharing one view configuration: it supplies the scene's window side (redraws,
// viewport, GL scope, projection, the pick-and-drag handler), turns X events into the scene's
// press, motion, release and key calls, offers a pop-up menu of mouse modes and shows the
// cursors of the alternative view manipulation.
#pragma once

#include <X11/Intrinsic.h>

#include "gl/motif/KgwGLWidget.h"
#include "gl/motif/KgwManipHandler.h"
#include "scene/KagSceneManip.h"

class KwArgList;

class KagwSceneManip : public KgwGLXWidget, public KagSceneManip {
public:
    using ReadyCallback = void (*)(KagwSceneManip* widget, void* data);
    using ResizeCallback = void (*)(KagwSceneManip* widget, void* data, int width, int height);
    // The X font-cursor shapes of the alternative scheme and the value for "none".
    enum FontCursorShape {
        kTumbleCursor = 50,
        kTrackCursor = 52,
        kZoomCursor = 120,
        kNoCursor = 155
    };

    KagwSceneManip();
    ~KagwSceneManip() override;

    // The GL widget's slots.
    using KagAnim::draw;
    void draw() override;
    void resized() override;
    void initGL() override;
    void handleEvent(XEvent* event) override;
    void pointerEntered(XEvent* event) override;
    void pointerLeft(XEvent* event) override;

    // The scene's window side.
    void redraw() override;
    bool isGLReady() override;
    void viewport(int& x0, int& x1, int& y0, int& y1) override;
    void beginGL() override;
    void endGL() override;
    void applyProjection() override;
    void addWindowDrawable(KgDrawable* drawable) override;
    void render(KgGLConfig& view, OverlayCallback overlay, void* data) override;
    bool isOrthographic() override { return orthoMode != 0; }
    virtual void pointerEnteredHook() {}
    virtual void pointerLeftHook() {}
    void beginTumble() override;
    void endTumble() override;
    void beginTrack() override;
    void endTrack() override;
    void beginZoom() override;
    void endZoom() override;
    virtual void createdHook() {}
    virtual void popupModifiedPressHook() {}
    KgManipHandler* manipHandler() override { return &mManipHandler; }
    KgDrawingArea* window() override { return &mainWindow; }
    void attachManipHandler() override { mManipHandler.attach(this); }
    void detachManipHandler() override { mManipHandler.detach(); }

    // Builds the widget: a GL drawing area with the stencil the shadows need, and the pop-up
    // menu of mouse modes when asked for while the alternative view manipulation is off.
    void create(Widget parent, const KtStr& name, KwArgList& args, GLXContext* shareSlot,
                bool withPopup);
    void create(Widget parent, const KtStr& name, GLXContext* shareSlot, bool withPopup);
    void create(Widget parent, const KtStr& name);

    // The overlay callback of every frame: the area's depth-placed background images.
    static void drawOverlayImages(KagScene* scene, void* widget);
    void drawWithConfig(const KgGLConfig& config);
    void contextLost() { KagScene::contextLost(); }
    void setCursorShape(int shape);
    void resetCursorShape() { setCursorShape(kNoCursor); }
    void applyCursor();
    void setDepthTest(bool on) { mainWindow.KgDrawingArea::depth = on; }
    void setGLReadyCallback(ReadyCallback f, void* data) { mGLReadyCallback = {f, data}; }
    void setResizeCallback(ResizeCallback f, void* data) { mResizeCallback = {f, data}; }

    Widget mPopupMenu = nullptr;
    struct {
        ReadyCallback function = nullptr;
        void* data = nullptr;
    } mGLReadyCallback;
    struct {
        ResizeCallback function = nullptr;
        void* data = nullptr;
    } mResizeCallback;
    KgwManipHandler mManipHandler;
    int mCursorShape = kNoCursor;

private:
    void createPopupMenu();
    void showCursor(int shape);
    static void popupHandler(Widget w, XtPointer data, XEvent* event, Boolean* more);
    static void modeActivated(Widget w, XtPointer data, XtPointer call);
    static void popupUnmapped(Widget w, XtPointer data, XtPointer call);
};
