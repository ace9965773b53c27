// Feeds the X events of one OpenGL widget to a manipulator handler: presses and releases of one
// button, key presses ending a drag, and pointer motion compressed to the newest position when
// the event loop is idle, with GL window coordinates (y upwards) and the modifier mask.
#pragma once

#include <X11/Intrinsic.h>

#include "gl/KgManipHandler.h"

class KgwGLWidget;

// The manipulators' modifier mask of an X state: buttons 1, 2 and 3 (4 and 5 count as 3), Alt,
// Control and Shift.
int KgwModifierMask(unsigned int state);
// Codes of modifier keys for the scene widget; 0 for every other key.
int KgwModifierKeyCode(KeySym keysym);
// Buttons 1 to 4 by number, every other button 5.
int KgwMouseButtonCode(const XButtonEvent& event);

class KgwManipHandler : public KgManipHandler {
public:
    KgwManipHandler() = default;
    // Removes its input handler from the widget and a pending motion procedure.
    ~KgwManipHandler() override;

    void changed() override;
    void attach(KgwGLWidget* widget);
    // Forgets the widget; events reaching the handler afterwards are ignored.
    void detach();
    void setButton(int number) { button = number; }

    KgwGLWidget* widget = nullptr;
    int button = 1;
    XMotionEvent lastMotion{};
    bool motionPending = false;

private:
    static void eventFunction(KgwGLWidget* widget, void* data, XEvent* event);
    static Boolean motionProc(XtPointer data);
    KgwGLWidget* _registeredWith = nullptr;
    XtWorkProcId _motionId = 0;
};
