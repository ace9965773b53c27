/*
 * Two OpenGL picking controls: a hexagon that sets hue and saturation at a fixed value, and a ramp
 * that sets one number from 0 to 1 along coloured stops. In both, create() registers the static
 * callbacks and then builds the widgets; drawing reads the stored state, while mouse input writes
 * it and requests a redraw. Drawing and picking must use the same geometry, or the marker drifts
 * away from the pointer. Setters called by the program redraw without firing the changing or
 * changed callbacks, so an owner can keep several controls in step without feedback.
 */
#include "gl/motif/KgwColorWidgets.h"

#include <GL/gl.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>

#include "gl/KgGL.h"
#include "math/KtColor.h"
#include "widgets/KwArgList.h"

namespace {

float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// The null test comes first because the Xt queries need a real widget. A control that is not yet
// shown skips the redraw and keeps its new state for a later draw.
bool isShown(const KgwGLWidget& widget) {
    return widget.widget() && XtIsManaged(widget.widget()) && XtIsRealized(widget.widget());
}

} // namespace

// Projects the full-value colour onto a plane with white at (0, 0). Red lands at (1, 0), yellow at
// (0.5, 1), green at (-0.5, 1), and blue at (-0.5, -1). Value is left out, so brightness never
// moves the marker.
void KgwHSVToHexagonPoint(float h, float s, float& x, float& y) {
    const KtPoint rgb = KtHSVToRGB(KtPoint(h, s, 1));
    x = (2 * rgb.x - rgb.y - rgb.z) / 2;
    y = rgb.y - rgb.z;
}

// Inverse of the projection above. A point outside the hexagon is first pulled straight towards
// the centre until it meets the edge, which lets a drag continue beyond the outline. For example,
// (2, 0) is divided by 2 to give (1, 0), pure red. The given value is passed through to outV
// unchanged.
void KgwHexagonPointToHSV(float x, float y, float v, float& h, float& s, float& outV) {
    if (y < -1 || y > 1) {
        const float d = std::fabs(y);
        x /= d;
        y /= d;
    }
    // The four slanted edges are tested in turn, with t as half of y. Each division shrinks the
    // point towards the centre, so limits already met stay met; t has to be refreshed before the
    // next test.
    float t = y / 2;
    if (-x + t > 1) {
        const float d = t - x;
        x /= d, y /= d, t = y / 2;
    }
    if (-x - t > 1) {
        const float d = -(x + t);
        x /= d, y /= d, t = y / 2;
    }
    if (x + t > 1) {
        const float d = x + t;
        x /= d, y /= d, t = y / 2;
    }
    if (x - t > 1) {
        const float d = x - t;
        x /= d, y /= d;
    }
    // With the largest channel at 1, a equals red minus green and b equals red minus blue. Both
    // non-negative means red is largest; otherwise the sign of y, green minus blue, chooses
    // between green and blue.
    const float a = x - y / 2, b = x + y / 2;
    KtPoint rgb;
    if (a >= 0 && b >= 0)
        rgb = KtPoint(1, 1 - a, 1 - b);
    else if (a < 0 && y >= 0)
        rgb = KtPoint(a + 1, 1, 1 - y);
    else
        rgb = KtPoint(b + 1, y + 1, 1);
    // Absorbs small rounding overshoots left by the divisions before the conversion to HSV.
    rgb = KtPoint(clamp01(rgb.x), clamp01(rgb.y), clamp01(rgb.z));
    const KtPoint hsv = KtRGBToHSV(rgb);
    h = hsv.x;
    s = hsv.y;
    outV = v;
}

// Fits the hexagon into the window with a 5-pixel margin, keeping height at about 0.894 of width.
// A 200 by 100 window gives w = 100, x0 = 50, h = 89, y0 = 5 and q = 25. x1 and y1 are inclusive,
// and q is the horizontal inset of the upper and lower corners.
KgwHexagonLayout::KgwHexagonLayout(int width, int height) {
    w = width - 10;
    x0 = 5;
    const float r = float(height - 10) / 0.8944272f;
    if (float(w) > r) {
        w = int(r);
        x0 = (width - w) / 2;
    }
    h = int(float(w) * 0.8944272f);
    y0 = (height - h) / 2;
    x1 = x0 + w - 1;
    y1 = y0 + h - 1;
    q = w / 4;
}

// ---- hexagon ---------------------------------------------------------------------------------

KgwColorHexagon::~KgwColorHexagon() {
    // Cleared before the widgets go, so teardown cannot call back into an owner.
    changing = changed = initHook = nullptr;
    destroyWidgets();
}

void KgwColorHexagon::create(Widget parent, const char* name, const KwArgList& args,
                             GLXContext* shareSlot) {
    // The callbacks are registered before the widgets exist, so the first init and draw already
    // find them.
    mainWindow.setDrawCallback(drawHexagon, this);
    mainWindow.setInitCallback(init, this);
    setInputCallback(input);
    setClientData(this);
    createWidgets(parent, name, args, shareSlot);
    manage();
    // The hexagon sits on the dialog's own background.
    Pixel background = 0;
    Colormap colormap = 0;
    XtVaGetValues(parent, XmNbackground, &background, XmNcolormap, &colormap, nullptr);
    XColor colour;
    colour.pixel = background;
    // A pixel is only an index or code in its colormap, so the server is asked for its channels.
    // They come back as 16-bit numbers, hence the division by 65535.
    XQueryColor(XtDisplay(parent), colormap, &colour);
    mainWindow.clearColor = uint32_t(KtPackRGB(
        float(colour.red) / 65535, float(colour.green) / 65535, float(colour.blue) / 65535));
}

void KgwColorHexagon::redrawIfShown() {
    if (isShown(*this))
        mainWindow.requestRedraw();
}

void KgwColorHexagon::setHue(float h) {
    hue = h;
    redrawIfShown();
}
void KgwColorHexagon::setSaturation(float s) {
    saturation = s;
    redrawIfShown();
}
void KgwColorHexagon::setValue(float v) {
    value = v;
    redrawIfShown();
}
void KgwColorHexagon::setHSV(float h, float s, float v) {
    hue = h, saturation = s, value = v;
    redrawIfShown();
}

void KgwColorHexagon::setRGB(float r, float g, float b) {
    const KtPoint hsvOut = KtRGBToHSV(KtPoint(r, g, b));
    setHSV(hsvOut.x, hsvOut.y, hsvOut.z);
}

KtPoint KgwColorHexagon::rgb() const {
    return KtHSVToRGB(KtPoint(hue, saturation, value));
}

// Maps a window position to -1 to 1 on both axes. Window y runs downwards and the layout's runs
// upwards, so y is flipped. With the 200 by 100 layout, px = 50 gives -1 and px = 149 gives 1. The
// lower limit of 1 on the divisors covers a window too small for a hexagon.
void KgwColorHexagon::pick(int px, int py) {
    const KgwHexagonLayout layout(mainWindow.width, mainWindow.height);
    const float wd = float(std::max(layout.w - 1, 1)), hd = float(std::max(layout.h - 1, 1));
    const float x = float(px - layout.x0) / wd * 2 - 1;
    const float y = float(mainWindow.height - py - layout.y0) / hd * 2 - 1;
    KgwHexagonPointToHSV(x, y, value, hue, saturation, value);
    mainWindow.requestRedraw();
}

void KgwColorHexagon::init(KgwGLWidget* widget, void*) {
    auto* self = static_cast<KgwColorHexagon*>(widget);
    if (self->initHook)
        self->initHook(self, self->initData);
}

void KgwColorHexagon::drawHexagon(KgwGLWidget* widget, void*) {
    auto* self = static_cast<KgwColorHexagon*>(widget);
    const int W = self->mainWindow.width, H = self->mainWindow.height;
    const KgwHexagonLayout l(W, H);
    const float v = self->value;
    const int lineWidth = KgGetLineWidth();
    glDisable(GL_LIGHTING);
    // Corner colours blend linearly towards the grey centre, which matches the linear projection
    // used for picking.
    glBegin(GL_TRIANGLE_FAN);
    glColor3f(v, v, v);
    glVertex2f(float(W / 2), float(H / 2));
    // Counter-clockwise from the lower left: blue, magenta, red, yellow, green, cyan, each scaled
    // by the value. The order must agree with KgwHSVToHexagonPoint.
    const struct {
        int x, y;
        float r, g, b;
    } corners[] = {{l.x0 + l.q, l.y0, 0, 0, v}, {l.x1 - l.q, l.y0, v, 0, v},
                   {l.x1, H / 2, v, 0, 0},      {l.x1 - l.q, l.y1, v, v, 0},
                   {l.x0 + l.q, l.y1, 0, v, 0}, {l.x0, H / 2, 0, v, v}};
    for (const auto& c : corners) {
        glColor3f(c.r, c.g, c.b);
        glVertex2f(float(c.x), float(c.y));
    }
    // Repeats the first corner to close the fan.
    glColor3f(0, 0, v);
    glVertex2f(float(l.x0 + l.q), float(l.y0));
    glEnd();
    KgColorOpaque(0xffffff);
    KgLineWidth(1);
    KgBeginLineLoop();
    for (const auto& c : corners)
        KgVertex2f(float(c.x), float(c.y));
    KgEndLineLoop();
    float mx, my;
    KgwHSVToHexagonPoint(self->hue, self->saturation, mx, my);
    // White on dark colours and black on bright ones, so the marker stays visible. Its position
    // reverses the mapping in pick().
    KgColorOpaque(v < 0.5f ? 0xffffff : 0x000000);
    KgLineWidth(1);
    KgDrawCircle(std::floor((mx + 1) / 2 * float(l.w - 1) + float(l.x0) + 0.5f),
                 std::floor((my + 1) / 2 * float(l.h - 1) + float(l.y0) + 0.5f), 3);
    KgLineWidth(lineWidth);
}

// A press picks at once but reports nothing; each drag motion reports changing, and the release
// reports changed. A plain click therefore yields only changed, with the colour picked at the
// press.
void KgwColorHexagon::input(KgwGLWidget* widget, void*, XEvent* event) {
    auto* self = static_cast<KgwColorHexagon*>(widget);
    if (event->type == ButtonPress && event->xbutton.button == 1) {
        self->pick(event->xbutton.x, event->xbutton.y);
        self->dragging = 1;
    } else if (event->type == MotionNotify && self->dragging == 1) {
        self->pick(event->xmotion.x, event->xmotion.y);
        if (self->changing)
            self->changing(self, self->changingData);
    } else if (event->type == ButtonRelease && event->xbutton.button == 1 && self->dragging) {
        self->dragging = 0;
        if (self->changed)
            self->changed(self, self->changedData);
    }
}

// ---- ramp ------------------------------------------------------------------------------------

KgwColorRamp::KgwColorRamp() {
    stops.append({1, 1, 1, 1});
    stops.append({0, 0, 0, 0});
}

KgwColorRamp::~KgwColorRamp() {
    changing = changed = initHook = nullptr;
    destroyWidgets();
}

void KgwColorRamp::create(Widget parent, const char* name, const KwArgList& args,
                          GLXContext* shareSlot) {
    mainWindow.clearColor = 0x808080;
    mainWindow.setDrawCallback(drawRamp, this);
    mainWindow.setInitCallback(init, this);
    setInputCallback(input);
    setClientData(this);
    createWidgets(parent, name, args, shareSlot);
}

void KgwColorRamp::create(Widget parent, const char* name, GLXContext* shareSlot) {
    create(parent, name, KwArgList(), shareSlot);
}

// Before the widget exists only the number is stored; afterwards the interpolated colour follows
// as well. The number is not clamped here.
void KgwColorRamp::setValue(float x) {
    value = x;
    if (widget())
        updateCurrentColor();
}

// The bar starts at border + 7 and must match x0 and length in drawRamp. With a width of 215 and a
// border of 2, the length is 196, so x = 107 gives 98 / 196 = 0.5. Positions beyond either end
// clamp to 0 or 1.
float KgwColorRamp::valueAtX(int x) const {
    const float length = float(mainWindow.width - 2 * border - 15);
    if (length <= 0)
        return 0;
    return clamp01(float(x - (border + 7)) / length);
}

// Blends the two stops that enclose the value: between 0.25 and 0.5, a value of 0.3125 gives t =
// 0.25. The loop runs on after a match, so on a shared position the later pair wins. If no pair
// encloses the value, the current colour stays as it was.
void KgwColorRamp::updateCurrentColor() {
    for (int i = 0; i + 1 < stops.count(); ++i) {
        const Stop& a = stops[i];
        const Stop& b = stops[i + 1];
        if (!(a.position <= value && value <= b.position))
            continue;
        // Two stops at the same position would divide by zero, so the first one's colour is taken.
        const float t =
            b.position > a.position ? (value - a.position) / (b.position - a.position) : 0;
        current[0] = a.red + t * (b.red - a.red);
        current[1] = a.green + t * (b.green - a.green);
        current[2] = a.blue + t * (b.blue - a.blue);
    }
    if (isShown(*this))
        mainWindow.requestRedraw();
}

void KgwColorRamp::init(KgwGLWidget* widget, void*) {
    auto* self = static_cast<KgwColorRamp*>(widget);
    if (self->initHook)
        self->initHook(self, self->initData);
}

void KgwColorRamp::drawRamp(KgwGLWidget* widget, void*) {
    auto* self = static_cast<KgwColorRamp*>(widget);
    const int W = self->mainWindow.width, H = self->mainWindow.height, b = self->border;
    const int lineWidth = KgGetLineWidth();
    KgLineWidth(1);
    KgColorOpaque(0);
    KgBeginLineLoop();
    KgVertex2f(float(b + 6), float(H - 2 - b));
    KgVertex2f(float(b + 6), float(b + 1));
    KgVertex2f(float(W - 7 - b), float(b + 1));
    KgVertex2f(float(W - 7 - b), float(H - 2 - b));
    KgEndLineLoop();
    glDisable(GL_LIGHTING);
    const float x0 = float(b + 7), length = float(W - 15 - 2 * b);
    const float top = float(H - 3 - b) + 0.5f, bottom = float(b + 2) - 0.5f;
    for (int i = 0; i + 1 < self->stops.count(); ++i) {
        const Stop& s1 = self->stops[i];
        const Stop& s2 = self->stops[i + 1];
        // Each segment reaches half a pixel past its stops, so neighbours overlap and leave no
        // gap.
        glBegin(GL_POLYGON);
        glColor3f(s1.red, s1.green, s1.blue);
        glVertex2f(x0 + s1.position * length - 0.5f, top);
        glVertex2f(x0 + s1.position * length - 0.5f, bottom);
        glColor3f(s2.red, s2.green, s2.blue);
        glVertex2f(x0 + s2.position * length + 0.5f, bottom);
        glVertex2f(x0 + s2.position * length + 0.5f, top);
        glEnd();
    }
    // The pointer: a bevelled triangle on the bar's base.
    const float m = std::floor(x0 + length * self->value + 0.5f);
    const float base = float(b + 1), apex = float(H / 2 + 2);
    // Horizontal run of the triangle's side per unit of height; it sizes the inset that keeps the
    // bevel even. With H = 40 and a border of 2, base is 3, apex 22, slope about 0.342 and inset
    // about 2.68.
    const float slope = apex - base != 0 ? 6.5f / (apex - base) : 0;
    const float inset = float(b) * (1 + slope);
    auto triangle = [&](uint32_t colour, float grow) {
        KgColorOpaque(colour);
        KgBeginPolygon();
        KgVertex2f(m - 6.5f - grow, base - grow);
        KgVertex2f(m + 6.5f + grow, base - grow);
        KgVertex2f(m, apex + grow);
        KgEnd();
    };
    // Painted back to front: a black outline one unit larger, then dark grey, then the light left
    // edge and the face. The dark grey left uncovered forms the shaded right and lower edges.
    triangle(0x000000, 1);
    triangle(0x404040, 0);
    KgColorOpaque(0xf0f0f0);
    KgBeginPolygon();
    KgVertex2f(m - 6.5f, base);
    KgVertex2f(m, apex);
    KgVertex2f(m, apex - inset);
    KgVertex2f(m - 6.5f + inset, base + float(b));
    KgEnd();
    KgColorOpaque(0xc0c0c0);
    KgBeginPolygon();
    KgVertex2f(m - 6.5f + inset, base + float(b));
    KgVertex2f(m + 6.5f - inset, base + float(b));
    KgVertex2f(m, apex - inset);
    KgEnd();
    // The sunken frame.
    for (int j = 0; j < b; ++j) {
        KgColorOpaque(0x0f0f0f);
        KgBeginLineStrip();
        KgVertex2f(float(j), float(j));
        KgVertex2f(float(j), float(H - 1 - j));
        KgVertex2f(float(W - 1 - j) + 0.5f, float(H - 1 - j) + 0.5f);
        KgEndLineStrip();
        KgColorOpaque(0xf0f0f0);
        KgBeginLineStrip();
        KgVertex2f(float(W - 1 - j) + 0.5f, float(H - 1 - j) + 0.5f);
        KgVertex2f(float(W - 1 - j), float(j));
        KgVertex2f(float(j), float(j));
        KgEndLineStrip();
    }
    KgLineWidth(lineWidth);
}

// Follows the same press, drag and release protocol as the hexagon. The value and its colour are
// both updated before changing is called, so the owner reads a matching pair.
void KgwColorRamp::input(KgwGLWidget* widget, void*, XEvent* event) {
    auto* self = static_cast<KgwColorRamp*>(widget);
    auto pickAt = [self](int x) {
        self->value = self->valueAtX(x);
        self->updateCurrentColor();
    };
    if (event->type == ButtonPress && event->xbutton.button == 1) {
        pickAt(event->xbutton.x);
        self->dragging = 1;
    } else if (event->type == MotionNotify && self->dragging == 1) {
        pickAt(event->xmotion.x);
        if (self->changing)
            self->changing(self, self->changingData);
    } else if (event->type == ButtonRelease && event->xbutton.button == 1 && self->dragging) {
        self->dragging = 0;
        if (self->changed)
            self->changed(self, self->changedData);
    }
}
