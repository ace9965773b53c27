// The two interactive GL widgets of the colour chooser: the hue and saturation hexagon at the
// current value, picked with button 1, and the horizontal colour ramp with a bevelled pointer
// dragged with button 1. A drag reports every motion through the changing callback and its end
// through the changed callback.
#pragma once

#include "gl/motif/KgwGLWidget.h"
#include "math/KtPoint.h"
#include "toolkit/KtArray.h"

class KwArgList;

// The hexagon point of a hue and saturation: red at (1, 0), white at the centre.
void KgwHSVToHexagonPoint(float h, float s, float& x, float& y);
// The hue and saturation at a point, pulled onto the hexagon's border when outside it.
void KgwHexagonPointToHSV(float x, float y, float v, float& h, float& s, float& outV);

// The hexagon's place in a window of width x height pixels.
struct KgwHexagonLayout {
    int x0, y0, x1, y1, w, h, q;
    KgwHexagonLayout(int width, int height);
};

class KgwColorHexagon : public KgwGLWidget {
public:
    typedef void (*Callback)(KgwColorHexagon* hexagon, void* data);

    ~KgwColorHexagon();
    void create(Widget parent, const char* name, const KwArgList& args, GLXContext* shareSlot);
    void setHue(float h);
    void setSaturation(float s);
    void setValue(float v);
    void setHSV(float h, float s, float v);
    void setRGB(float r, float g, float b);
    KtPoint hsv() const { return KtPoint(hue, saturation, value); }
    KtPoint rgb() const;
    void setChangingCallback(Callback function, void* data) {
        changing = function, changingData = data;
    }
    void setChangedCallback(Callback function, void* data) {
        changed = function, changedData = data;
    }
    // The hue and saturation at window position (px, py), X's y downwards; redraws.
    void pick(int px, int py);

    Callback changing = nullptr;
    void* changingData = nullptr;
    Callback changed = nullptr;
    void* changedData = nullptr;
    Callback initHook = nullptr;
    void* initData = nullptr;
    int dragging = 0;
    float hue = 0, saturation = 0, value = 0;

private:
    void redrawIfShown();
    static void drawHexagon(KgwGLWidget* widget, void* data);
    static void input(KgwGLWidget* widget, void* data, XEvent* event);
    static void init(KgwGLWidget* widget, void* data);
};

class KgwColorRamp : public KgwGLWidget {
public:
    struct Stop {
        float position, red, green, blue;
    };
    typedef void (*Callback)(KgwColorRamp* ramp, void* data);

    KgwColorRamp();
    ~KgwColorRamp();
    void create(Widget parent, const char* name, const KwArgList& args, GLXContext* shareSlot);
    void create(Widget parent, const char* name, GLXContext* shareSlot);
    void setStops(const KtDArray<Stop>& newStops) { stops = newStops; }
    void setValue(float x);
    float getValue() const { return value; }
    KtPoint currentColor() const { return KtPoint(current[0], current[1], current[2]); }
    // (x - (border + 7)) / (width - 2 border - 15), within 0 and 1.
    float valueAtX(int x) const;
    void updateCurrentColor();
    void setChangingCallback(Callback function, void* data) {
        changing = function, changingData = data;
    }
    void setChangedCallback(Callback function, void* data) {
        changed = function, changedData = data;
    }

    KtDArray<Stop> stops;
    float current[3] = {0, 0, 0};
    float value = 0;
    int border = 2;
    int dragging = 0;
    Callback changing = nullptr;
    void* changingData = nullptr;
    Callback changed = nullptr;
    void* changedData = nullptr;
    Callback initHook = nullptr;
    void* initData = nullptr;

private:
    static void drawRamp(KgwGLWidget* widget, void* data);
    static void input(KgwGLWidget* widget, void* data, XEvent* event);
    static void init(KgwGLWidget* widget, void* data);
};
