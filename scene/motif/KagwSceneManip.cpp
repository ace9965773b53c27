/*
 * Joins an OpenGL drawing widget and an interactive scene in one object. X events that reach the
 * GL area are decoded into the scene's key, button and pointer calls, while the scene's requests
 * for redraws, viewport, GL scope and cursors go back to the area. The draw slots hand drawFrame
 * an overlay callback that paints the depth-placed images. The chosen cursor shape is stored in
 * the object, because it can be set before the area has an X window, and is applied again once GL
 * is up.
 */
#include "scene/motif/KagwSceneManip.h"

#include <X11/Xutil.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/Xm.h>

#include <cstdint>

#include "scene/KagMaterial.h"
#include "widgets/KwArgList.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"

namespace {

// The pop-up menu's entries: widget name, label and the mouse mode each sets.
struct ModeEntry {
    const char* name;
    const char* label;
    int mode;
};
const ModeEntry kModesBeforeSeparator[] = {
    {"tumbleBtn", "Tumble", KagSceneManip::kTumble},
    {"trackBtn", "Track", KagSceneManip::kTrack},
    {"twistBtn", "Twist", KagSceneManip::kTwist},
};
const ModeEntry kModesAfterSeparator[] = {
    {"panTiltBtn", "Pan/Tilt", KagSceneManip::kPanTilt},
    {"rollBtn", "Roll", KagSceneManip::kRoll},
};

// Replaces a motion event by the newest of the motion events that follow it directly in the
// queue for the same window with the same buttons and modifiers, so that a burst of motion that
// came in during a frame costs one camera step and the next frame shows where the pointer is
// now. Any other event ends the run, so presses, releases and key events keep their order
// against the motion. The event is replaced in place: the input handlers called after this one
// see the same, newest position.
void takeNewestMotion(XEvent* event) {
    // An event filled in by hand may carry no display; it is then handled as it stands, since
    // there is no queue to look into.
    Display* display = event->xany.display;
    if (!display)
        return;
    XEvent next;
    // XPeekEvent blocks on an empty queue, so the count is asked first; it reads what has arrived
    // without waiting. With motion at x 10, 20 and 30 and then a release, the event ends at 30 and
    // the release stays queued.
    while (XEventsQueued(display, QueuedAfterReading) > 0) {
        XPeekEvent(display, &next);
        // The type is tested first, because the xmotion fields mean something only in a motion
        // event.
        if (next.type != MotionNotify || next.xmotion.window != event->xmotion.window ||
            next.xmotion.state != event->xmotion.state)
            break;
        XNextEvent(display, event);
    }
}

// An unchecked downcast: it holds because the hooks that use it are set in KagwSceneManip's own
// constructor.
KagwSceneManip* sceneOf(KgwGLWidget* widget) {
    return static_cast<KagwSceneManip*>(static_cast<KgwGLXWidget*>(widget));
}

} // namespace

KagwSceneManip::KagwSceneManip() {
    // The area clears depth too and leaves its depth-placed images to the scene's frame.
    mainWindow.KgDrawingArea::depth = true;
    mainWindow.frontImagesInClear = false;
    mManipHandler.setButton(1);
    enterHook = [](KgwGLWidget* w, void*, XEvent* e) { sceneOf(w)->pointerEntered(e); };
    leaveHook = [](KgwGLWidget* w, void*, XEvent* e) { sceneOf(w)->pointerLeft(e); };
}

KagwSceneManip::~KagwSceneManip() {
    // Done while the drag handler, a member of this class, still exists; virtual calls made from
    // here still reach this class's overrides.
    enableBackgroundManipulator(false);
    // Only the pointer is dropped, the menu widget goes with its parent area. From here on
    // popupHandler finds no menu and returns.
    mPopupMenu = nullptr;
    mGLReadyCallback = {};
    mResizeCallback = {};
    // The GL area (and the pop-up menu under it) goes before the scene, so that no callback
    // of theirs reaches a half-destroyed scene.
    destroyWidgets();
}

// ---- GL widget slots -------------------------------------------------------------------------

void KagwSceneManip::draw() {
    // The data pointer must be a KagwSceneManip pointer, because drawOverlayImages casts it back
    // to exactly that type and the class has two bases.
    drawFrame(*this, drawOverlayImages, this);
}

void KagwSceneManip::drawWithConfig(const KgGLConfig& config) {
    // The frame works on a copy, so whatever it changes in the view stays out of the caller's
    // configuration.
    KgGLConfig copy(config);
    drawFrame(copy, drawOverlayImages, this);
}

void KagwSceneManip::drawOverlayImages(KagScene*, void* widget) {
    KagReleaseMaterial();
    static_cast<KagwSceneManip*>(widget)->mainWindow.drawBackgroundImages(true);
}

void KagwSceneManip::resized() {
    if (mResizeCallback.function)
        mResizeCallback.function(this, mResizeCallback.data, mainWindow.width, mainWindow.height);
}

void KagwSceneManip::initGL() {
    contextReady();
    if (mGLReadyCallback.function)
        mGLReadyCallback.function(this, mGLReadyCallback.data);
    // A shape chosen before the area was realized was only stored; here it reaches the X window.
    applyCursor();
}

void KagwSceneManip::handleEvent(XEvent* event) {
    // Events of other windows (or none at all) carry no position of this view.
    if (!event || !mainWindow.xWindow || event->xany.window != mainWindow.xWindow)
        return;
    switch (event->type) {
    case KeyPress:
    case KeyRelease: {
        char text[40];
        KeySym keysym = 0;
        // Only the keysym is used. It stays 0 when the key has none, and the text buffer merely
        // satisfies the call.
        XLookupString(&event->xkey, text, int(sizeof text), &keysym, nullptr);
        const int key = KgwModifierKeyCode(keysym);
        const int mask = KgwModifierMask(event->xkey.state);
        if (event->type == KeyPress)
            keyPress(key, mask);
        else
            keyRelease(key, mask);
        break;
    }
    case ButtonPress:
        // X reports the state from just before the event: the press of button 1 does not yet show
        // Button1Mask, its release still does.
        buttonPress(KgwMouseButtonCode(event->xbutton), KgwModifierMask(event->xbutton.state),
                    event->xbutton.x, event->xbutton.y);
        break;
    case ButtonRelease:
        buttonRelease(KgwMouseButtonCode(event->xbutton), KgwModifierMask(event->xbutton.state),
                      event->xbutton.x, event->xbutton.y);
        break;
    case MotionNotify:
        // Must come before the call below, which reads state and position from the event this may
        // overwrite.
        takeNewestMotion(event);
        pointerMotion(KgwModifierMask(event->xmotion.state), event->xmotion.x, event->xmotion.y);
        break;
    default:
        break;
    }
}

void KagwSceneManip::pointerEntered(XEvent* event) {
    if (!event)
        return;
    const unsigned state = event->xcrossing.state;
    // A modifier pressed while another window had the keyboard gave no key event here, so the
    // crossing state stands in for it. During a button 1 drag nothing is reported, and Alt is left
    // out in the alternative scheme.
    if (!mAltViewManip && !mButton1Down && (state & Mod1Mask))
        callAltKey(true);
    if (!mButton1Down && (state & ControlMask))
        callControlKey(true);
    pointerEnteredHook();
}

void KagwSceneManip::pointerLeft(XEvent* event) {
    if (!event)
        return;
    const unsigned state = event->xcrossing.state;
    // The key's release may go to another window, so a modifier still held on leaving is reported
    // as up now.
    if (!mAltViewManip && !mButton1Down && (state & Mod1Mask))
        callAltKey(false);
    if (!mButton1Down && (state & ControlMask))
        callControlKey(false);
    pointerLeftHook();
}

// ---- The scene's window side -----------------------------------------------------------------

void KagwSceneManip::redraw() {
    mainWindow.requestRedraw();
}

bool KagwSceneManip::isGLReady() {
    return mainWindow.isGLInitialized();
}

void KagwSceneManip::viewport(int& x0, int& x1, int& y0, int& y1) {
    // The corners are inclusive: a width of 200 gives x1 = 199.
    x0 = 0;
    x1 = mainWindow.width - 1;
    y0 = 0;
    y1 = mainWindow.height - 1;
}

void KagwSceneManip::beginGL() {
    mainWindow.beginGL();
}

void KagwSceneManip::endGL() {
    mainWindow.endGL();
}

void KagwSceneManip::applyProjection() {
    mainWindow.beginGL();
    mainWindow.setupProjection();
    mainWindow.endGL();
}

void KagwSceneManip::addWindowDrawable(KgDrawable* drawable) {
    mainWindow.addDrawable(drawable);
}

void KagwSceneManip::render(KgGLConfig& view, OverlayCallback overlay, void* data) {
    // A hidden scene skips its passes, and the overlay callback is not handed on either.
    if (!hidden)
        renderPasses(view, overlay, data);
}

// ---- Cursors ---------------------------------------------------------------------------------

void KagwSceneManip::setCursorShape(int shape) {
    mCursorShape = shape;
    applyCursor();
}

void KagwSceneManip::applyCursor() {
    Widget area = mainWindow.widget;
    // A cursor is set on an X window, which exists only after realization.
    if (!area || !XtIsRealized(area))
        return;
    if (mCursorShape == kNoCursor)
        KwResetCursor(area);
    else
        KwSetCursor(area, mCursorShape);
}

// Leaves mCursorShape alone, so that applyCursor can bring the widget's own cursor back after the
// feedback.
void KagwSceneManip::showCursor(int shape) {
    Widget area = mainWindow.widget;
    if (area && XtIsRealized(area))
        KwSetCursor(area, shape);
}

void KagwSceneManip::beginTumble() {
    KagSceneManip::beginTumble();
    if (mAltViewManip)
        showCursor(kTumbleCursor);
}

void KagwSceneManip::endTumble() {
    if (mAltViewManip)
        applyCursor();
    KagSceneManip::endTumble();
}

void KagwSceneManip::beginTrack() {
    KagSceneManip::beginTrack();
    if (mAltViewManip)
        showCursor(kTrackCursor);
}

void KagwSceneManip::endTrack() {
    if (mAltViewManip)
        applyCursor();
    KagSceneManip::endTrack();
}

void KagwSceneManip::beginZoom() {
    KagSceneManip::beginZoom();
    if (mAltViewManip)
        showCursor(kZoomCursor);
}

void KagwSceneManip::endZoom() {
    if (mAltViewManip)
        applyCursor();
    KagSceneManip::endZoom();
}

// ---- Creation and the pop-up menu ------------------------------------------------------------

void KagwSceneManip::create(Widget parent, const KtStr& name, KwArgList& args,
                            GLXContext* shareSlot, bool withPopup) {
    // Set before the creation, because the visual, and with it the stencil planes, is fixed there.
    mainWindow.stencilWanted = true;
    KgwGLXWidget::create(parent, name.charsOrEmpty(), args, shareSlot);
    // The scheme is read at this moment; switching mAltViewManip later does not add or remove the
    // menu.
    if (!mAltViewManip && withPopup && mainWindow.widget) {
        createPopupMenu();
        XtAddEventHandler(mainWindow.widget, ButtonPressMask | ButtonReleaseMask, False,
                          popupHandler, this);
    }
    createdHook();
}

void KagwSceneManip::create(Widget parent, const KtStr& name, GLXContext* shareSlot,
                            bool withPopup) {
    KwArgList args;
    create(parent, name, args, shareSlot, withPopup);
}

void KagwSceneManip::create(Widget parent, const KtStr& name) {
    create(parent, name, nullptr, true);
}

void KagwSceneManip::createPopupMenu() {
    // Motif's own posting is disabled, as popupHandler decides which presses post the menu.
    mPopupMenu =
        KwVaCreateWidget(XmCreatePopupMenu, mainWindow.widget, "popupMenu", XmNshadowThickness,
                         KwGetShadowThickness(), XmNpopupEnabled, XmPOPUP_DISABLED, nullptr);
    XtAddCallback(mPopupMenu, XmNunmapCallback, popupUnmapped, this);
    // The mode travels in the button's user data, so one callback serves all entries.
    auto addEntry = [this](const ModeEntry& entry) {
        Widget button = KwCreateMenuButton(mPopupMenu, entry.name, entry.label, modeActivated, this,
                                           0, XmCreatePushButton, XmNactivateCallback);
        XtVaSetValues(button, XmNuserData, XtPointer(intptr_t(entry.mode)), nullptr);
    };
    for (const ModeEntry& entry : kModesBeforeSeparator)
        addEntry(entry);
    KwVaCreateManagedWidget(XmCreateSeparator, mPopupMenu, "sep1", nullptr);
    for (const ModeEntry& entry : kModesAfterSeparator)
        addEntry(entry);
}

void KagwSceneManip::modeActivated(Widget w, XtPointer data, XtPointer) {
    // Xt writes a whole XtPointer through this address, so the value is received in one and
    // narrowed to int afterwards.
    XtPointer mode = nullptr;
    XtVaGetValues(w, XmNuserData, &mode, nullptr);
    static_cast<KagwSceneManip*>(data)->setMouseMode(int(intptr_t(mode)), true);
}

void KagwSceneManip::popupUnmapped(Widget, XtPointer data, XtPointer call) {
    // The event that closed the menu reaches the scene; an unmap without one is ignored.
    auto* info = static_cast<XmAnyCallbackStruct*>(call);
    // handleEvent still compares windows, so an event that names the menu's own window goes no
    // further.
    if (info && info->event)
        static_cast<KagwSceneManip*>(data)->handleEvent(info->event);
}

void KagwSceneManip::popupHandler(Widget, XtPointer data, XEvent* event, Boolean*) {
    auto* self = static_cast<KagwSceneManip*>(data);
    if (!event || (event->type != ButtonPress && event->type != ButtonRelease) ||
        event->xbutton.button != Button3 || !self->mPopupMenu)
        return;
    // Button3Mask is left out on purpose of the test: the release of button 3 carries it and would
    // otherwise count as modified. A Shift click calls the hook twice, for press and release.
    if (event->xbutton.state & (ShiftMask | ControlMask | Mod1Mask | Button1Mask | Button2Mask)) {
        self->popupModifiedPressHook();
        return;
    }
    // The position is set first, because managing the menu is what posts it.
    XmMenuPosition(self->mPopupMenu, &event->xbutton);
    XtManageChild(self->mPopupMenu);
}
