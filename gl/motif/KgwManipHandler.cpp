/*
 * X events reach a manipulator along two paths here. Calling attach installs eventFunction on the
 * widget; button and key events then act at once, while pointer motion is only stored and left to
 * the work procedure motionProc. The field widget is the one to act on and may go null at any
 * time, whereas _registeredWith remembers where the input handler sits until attach moves it or
 * the destructor removes it.
 */
#include "gl/motif/KgwManipHandler.h"

#include <X11/keysym.h>

#include "gl/KgManipulator.h"
#include "gl/motif/KgwGLWidget.h"

int KgwModifierMask(unsigned int state) {
    int mask = 0;
    if (state & Button1Mask)
        mask |= KgButton1Bit;
    if (state & Button2Mask)
        mask |= KgButton2Bit;
    if (state & (Button3Mask | Button4Mask | Button5Mask))
        mask |= KgButton3Bit;
    if (state & Mod1Mask)
        mask |= KgAltBit;
    if (state & ControlMask)
        mask |= KgControlBit;
    if (state & ShiftMask)
        mask |= KgShiftBit;
    return mask;
}

int KgwModifierKeyCode(KeySym keysym) {
    switch (keysym) {
    case XK_Shift_L:
        return 6;
    case XK_Shift_R:
        return 5;
    case XK_Control_L:
        return 4;
    case XK_Control_R:
        return 3;
    case XK_Meta_L:
    case XK_Alt_L:
        return 2;
    case XK_Meta_R:
    case XK_Alt_R:
        return 1;
    default:
        return 0;
    }
}

int KgwMouseButtonCode(const XButtonEvent& event) {
    return event.button >= 1 && event.button <= 4 ? int(event.button) : 5;
}

KgwManipHandler::~KgwManipHandler() {
    if (_registeredWith)
        _registeredWith->removeInputHandler(eventFunction, this);
    // The queued procedure holds this object as its data and would otherwise run on freed memory.
    if (motionPending)
        XtRemoveWorkProc(_motionId);
}

void KgwManipHandler::changed() {
    if (widget)
        widget->mainWindow.requestRedraw();
}

void KgwManipHandler::attach(KgwGLWidget* glWidget) {
    widget = glWidget;
    // After detach, attaching to the same widget only restores the pointer; the input handler is
    // still installed and must not be added twice.
    if (_registeredWith != glWidget) {
        if (_registeredWith)
            _registeredWith->removeInputHandler(eventFunction, this);
        glWidget->addInputHandler(eventFunction, this);
        _registeredWith = glWidget;
    }
}

void KgwManipHandler::detach() {
    // The input handler and a queued motionProc stay in place, so both test widget before using
    // it.
    widget = nullptr;
}

void KgwManipHandler::eventFunction(KgwGLWidget*, void* data, XEvent* event) {
    KgwManipHandler* self = static_cast<KgwManipHandler*>(data);
    if (!self->widget)
        return;
    KgwGLWidget::Window& window = self->widget->mainWindow;
    switch (event->type) {
    case ButtonPress:
        if (int(event->xbutton.button) != self->button)
            return;
        window.beginGL();
        // X counts y downwards: in a window 600 high, y 10 is passed as 590. The state of a press
        // describes the buttons before it, so the mask lacks the button just pressed.
        self->buttonPress(&window, event->xbutton.x, window.height - event->xbutton.y,
                          KgwModifierMask(event->xbutton.state));
        window.endGL();
        break;
    case ButtonRelease:
        if (int(event->xbutton.button) != self->button)
            return;
        self->buttonRelease(&window);
        break;
    case KeyPress:
        self->buttonRelease(&window);
        break;
    case MotionNotify:
        self->lastMotion = event->xmotion;
        // Motions at x 10, 20 and 30 before the loop is idle queue one procedure, which delivers
        // 30.
        if (!self->motionPending && window.widget) {
            self->motionPending = true;
            self->_motionId =
                XtAppAddWorkProc(XtWidgetToApplicationContext(window.widget), motionProc, self);
        }
        break;
    default:
        break;
    }
}

Boolean KgwManipHandler::motionProc(XtPointer data) {
    KgwManipHandler* self = static_cast<KgwManipHandler*>(data);
    // Cleared before the call, so that a motion arriving during it can queue a new procedure.
    self->motionPending = false;
    self->_motionId = 0;
    if (self->widget) {
        KgwGLWidget::Window& window = self->widget->mainWindow;
        self->pointerMotion(&window, self->lastMotion.x, window.height - self->lastMotion.y);
    }
    // True makes Xt drop the procedure, which is why its id was forgotten above.
    return True;
}
