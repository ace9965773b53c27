/*
 * Builds a thumb wheel from a form, a frame and a drawing area, and passes pointer input on to the
 * base class. Four XPM pictures are computed in memory once and turned into pixmaps in each
 * wheel's own colours; changing the drawing area's background from one to the next makes the wheel
 * seem to turn. The static callbacks translate X events into calls such as pointerPressed and
 * pointerMoved, while overrides such as showFrame act on the widgets and do nothing before create
 * has run. Wheel and widgets may be destroyed in either order, so the pixmaps belong to a separate
 * record tied to the form.
 */
#include "widgets/KwThumbWheel.h"

#include <X11/Xlib.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "widgets/KwArgList.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"

namespace {

// The four pictures of the wheel, made once. Across the wheel the surface is shaded from
// "select" in the middle through "dark1" and "dark2" to "dark3" at the ends; ridges are black
// lines with a "topShadow" edge, placed on the turning cylinder so that they crowd towards the
// ends. From one picture to the next the ridges turn by a quarter of their spacing, which in
// the middle of the wheel is one pixel, the wheel's movement per position.
class WheelPictures {
public:
    // Both sizes are repeated as literals in the XPM header line below and, in create, in the
    // drawing area's size and the attachment offsets; they have to change together.
    static const int width = 120;
    static const int height = 16;

    WheelPictures() {
        const double pi = 3.14159265358979323846;
        const double radius = width / 2.0;
        // 4 / 60 is about 0.067 radians. Near the middle the sine of an angle is almost the angle
        // itself, so this step covers 4 pixels there and fewer towards the ends.
        const double spacing = 4.0 / radius; // ridge spacing in radians: 4 pixels mid-wheel
        for (int f = 0; f < 4; ++f) {
            std::vector<std::string>& lines = _lines[f];
            // The XPM header: width, height, number of colours and characters per pixel. The seven
            // colour lines after it must match the third number.
            lines.push_back("120 16 7 1");
            lines.push_back("  c none");
            lines.push_back("o c topShadow");
            lines.push_back("s c select");
            lines.push_back("a c dark1");
            lines.push_back("b c dark2");
            lines.push_back("c c dark3");
            lines.push_back("k c #000000");
            std::string surface(width, 's');
            for (int x = 0; x < width; ++x) {
                // The pixel's centre, measured from the middle of the wheel, is turned into an
                // angle on the cylinder: 0 in the middle, close to pi / 2 at the ends. For x = 0
                // that is asin(59.5 / 60), about 1.44, which gives 'c'. Counted from the middle
                // outwards, each half gets 34 pixels of 's', 15 of 'a', 8 of 'b' and 3 of 'c'.
                double angle =
                    std::fabs(std::asin(std::min(1.0, std::fabs(x + 0.5 - radius) / radius)));
                surface[size_t(x)] = angle > 1.25   ? 'c'
                                     : angle > 0.95 ? 'b'
                                     : angle > 0.6  ? 'a'
                                                    : 's';
            }
            std::string ridged = surface;
            // Picture f starts f quarters of a spacing further on, so a fifth picture would equal
            // the first and the cycle closes without a jump. In picture 0 the two ridges next to
            // the middle fall on x = 57 and 61, in picture 1 on 58 and 62.
            for (double phi = -pi / 2 + f * spacing / 4; phi < pi / 2; phi += spacing) {
                int x = int(std::floor(radius + radius * std::sin(phi)));
                // The limits keep x + 1 inside the row and leave the outermost columns without
                // ridges. Where ridges crowd, a later one overwrites the light edge of the one
                // before.
                if (x >= 1 && x < width - 2) {
                    ridged[size_t(x)] = 'k';
                    ridged[size_t(x + 1)] = 'o';
                }
            }
            for (int y = 0; y < height; ++y) {
                // Rows 0 and 15 are a plain dark rim, rows 1 and 14 show the shading without
                // ridges, and the twelve rows between them carry the ridges.
                std::string row = (y == 0 || y == height - 1)   ? std::string(width, 'c')
                                  : (y == 1 || y == height - 2) ? surface
                                                                : ridged;
                if (y == 0 || y == height - 1) {
                    // Rounded corners show the background.
                    row[0] = row[1] = row[size_t(width - 2)] = row[size_t(width - 1)] = ' ';
                }
                lines.push_back(row);
            }
            // Pointers are taken once all lines are in place: a growing vector moves its strings,
            // which can leave earlier c_str() pointers dangling.
            for (const std::string& l : lines)
                _data[f].push_back(l.c_str());
            _data[f].push_back(nullptr);
        }
    }
    // The mask wraps the index, so 4 gives picture 0 and -1 gives picture 3.
    const char* const* data(int index) const { return _data[index & 3].data(); }

private:
    // The pointers in _data refer to these strings, so the lines must not change after
    // construction, and a copied object would still point into its source.
    std::vector<std::string> _lines[4];
    std::vector<const char*> _data[4];
};

const char* const pictureNames[4] = {"thumbwheel1H.xpm", "thumbwheel2H.xpm", "thumbwheel3H.xpm",
                                     "thumbwheel4H.xpm"};

// A colour derived from a pixel: each component times the factor times 127, truncated.
Pixel derivedColour(Widget widget, Pixel pixel, float factor) {
    float r = 0, g = 0, b = 0;
    GetRGBBFromPixel(widget, pixel, &r, &g, &b);
    // With the factors used in create the results stay between 0 and 203: a full component gives
    // 203 at factor 1.6 and 101 at 0.8.
    return KwRGBToPixel(widget, int(r * factor * 127), int(g * factor * 127),
                        int(b * factor * 127));
}

// The pixmaps a wheel made; freed when its outer form is destroyed, whether the wheel or the
// widget tree goes first.
struct WheelPixmaps {
    // Kept here because the record has to free its pixmaps without help from the wheel, which may
    // be gone by then.
    Display* display = nullptr;
    std::vector<Pixmap> pixmaps;
};

// Runs as the form's destroy callback and ends the record's life, so nothing else may delete the
// record or free its pixmaps.
void freePixmaps(Widget, XtPointer clientData, XtPointer) {
    WheelPixmaps* record = static_cast<WheelPixmaps*>(clientData);
    for (Pixmap p : record->pixmaps)
        if (p)
            XFreePixmap(record->display, p);
    delete record;
}

} // namespace

const char* const* KwThumbWheelPicture(int index) {
    // Built on the first call and kept until the program ends, so the returned pointers stay valid
    // for callers.
    static const WheelPictures pictures;
    return pictures.data(index);
}

void GetRGBBFromPixel(Widget widget, Pixel pixel, float* red, float* green, float* blue) {
    XColor colour;
    // The three outputs are written on failure as well, so a caller can go on with black after the
    // warning.
    if (!KwQueryPixelColor(widget, pixel, &colour)) {
        XtAppWarning(XtWidgetToApplicationContext(widget),
                     const_cast<char*>("GetRGBBFromPixel: Pixel to Color conversion failed."));
        *red = *green = *blue = 0;
        return;
    }
    *red = float(colour.red) / 65535.0f;
    *green = float(colour.green) / 65535.0f;
    *blue = float(colour.blue) / 65535.0f;
}

KwThumbWheel::KwThumbWheel()
    : layout(0), _tag(recordTag), _form(nullptr), _frame(nullptr), _drawingArea(nullptr),
      _homeButton(nullptr), _pixmaps{0, 0, 0, 0},
      _homeIcon(KwHomeIconData(), "home.xpm", KwHomeIconData(), "home.xpm") {}

// The callbacks go first because Xt may put off the actual destruction until the current event has
// been handled; _destroyed would then write into a wheel that no longer exists. The form's own
// destroy callback stays in place and frees the pixmaps.
KwThumbWheel::~KwThumbWheel() {
    if (_form) {
        if (_drawingArea) {
            XtRemoveCallback(_drawingArea, XmNdestroyCallback, _destroyed, this);
            XtRemoveCallback(_drawingArea, XmNinputCallback, _input, this);
            XtRemoveEventHandler(_drawingArea, PointerMotionMask, False, _motion, this);
        }
        if (_homeButton)
            XtRemoveCallback(_homeButton, XmNactivateCallback, _home, this);
        XtDestroyWidget(_form);
    }
    _form = _frame = _drawingArea = _homeButton = nullptr;
}

void KwThumbWheel::showHomeButton(bool show) {
    if (!_form || !_homeButton)
        return;
    if (show && !XtIsManaged(_homeButton))
        XtManageChild(_homeButton);
    else if (!show && XtIsManaged(_homeButton))
        XtUnmanageChild(_homeButton);
}

void KwThumbWheel::setPointerVisible(bool visible) {
    if (!_form)
        return;
    if (visible)
        KwResetCursor(_form);
    else
        KwSetBlankCursor(_form);
}

void KwThumbWheel::warpPointer(int x, int y) {
    // The drawing area has no window before it is realized. With no source window given the
    // pointer moves from wherever it is, to x and y relative to the drawing area.
    if (_drawingArea && XtWindow(_drawingArea))
        XWarpPointer(XtDisplay(_drawingArea), None, XtWindow(_drawingArea), 0, 0, 0, 0, x, y);
}

void KwThumbWheel::showFrame(int index) {
    // If the pixmap is missing, the picture shown before stays.
    if (_drawingArea && _pixmaps[index & 3])
        XtVaSetValues(_drawingArea, XmNbackgroundPixmap, _pixmaps[index & 3], nullptr);
}

// Reads layout and hasHomeButton once, so both have to be set before this call. The form is left
// unmanaged: the wheel appears after manage. The caller's arguments are copied and extended, not
// changed.
void KwThumbWheel::create(Widget parent, const char* name, const KwArgList& args) {
    KwArgList formArgs(args);
    formArgs.add(XmNresizePolicy, XmRESIZE_NONE);
    formArgs.add(XmNmarginWidth, 0);
    formArgs.add(XmNmarginHeight, 0);
    formArgs.add(XmNhighlightOnEnter, True);
    formArgs.add(XmNtraversalOn, False);
    _form =
        XmCreateForm(parent, const_cast<char*>(name), formArgs.args(), Cardinal(formArgs.count()));

    // The background is read back from the form and handed to the frame, so a colour that came in
    // with the caller's arguments carries on inwards; the frame's colours go on to the drawing
    // area in the same way.
    Pixel background = 0;
    XtVaGetValues(_form, XmNbackground, &background, nullptr);
    KwArgList frameArgs;
    frameArgs.add(XmNshadowThickness, KwGetShadowThickness());
    frameArgs.add(XmNmarginWidth, 0);
    frameArgs.add(XmNmarginHeight, 0);
    frameArgs.add(XmNshadowType, XmSHADOW_OUT);
    frameArgs.add(XmNtraversalOn, False);
    frameArgs.add(XmNbackground, XtArgVal(background));
    // Centring shifts the left edge back from the middle by half the width: 60 for the wheel's 120
    // pixels, 68 when the 16 pixel home button makes it 136.
    if (layout == 1)
        frameArgs.attachPosition("L", 50, hasHomeButton ? -68 : -60);
    else if (layout == 2)
        frameArgs.attachForm("R");
    else
        frameArgs.attachForm("L");
    // 8 is half of the 16 pixel height, which centres the wheel vertically; the home button uses
    // the same offset to line up with it.
    frameArgs.attachPosition("B", 50, -8);
    _frame = XmCreateFrame(_form, const_cast<char*>("thumbWheelFrame"), frameArgs.args(),
                           Cardinal(frameArgs.count()));

    Pixel foreground = 0, top = 0, bottom = 0;
    XtVaGetValues(_frame, XmNbackground, &background, XmNforeground, &foreground, XmNtopShadowColor,
                  &top, XmNbottomShadowColor, &bottom, nullptr);
    KwArgList areaArgs;
    areaArgs.add(XmNwidth, 120);
    areaArgs.add(XmNheight, 16);
    areaArgs.add(XmNchildType, XmFRAME_WORKAREA_CHILD);
    areaArgs.add(XmNtraversalOn, False);
    areaArgs.add(XmNbackground, XtArgVal(background));
    areaArgs.add(XmNforeground, XtArgVal(foreground));
    areaArgs.add(XmNtopShadowColor, XtArgVal(top));
    areaArgs.add(XmNbottomShadowColor, XtArgVal(bottom));
    _drawingArea = XmCreateDrawingArea(_frame, const_cast<char*>("thumbWheel"), areaArgs.args(),
                                       Cardinal(areaArgs.count()));
    // DrawingAreaInput is the action that runs the input callbacks, so a press of button 1 with
    // Ctrl held reaches _input as well. The drag itself is followed by the _motion event handler.
    XtOverrideTranslations(_drawingArea,
                           XtParseTranslationTable(
                               "<BtnMotion>: DrawingAreaInput() ManagerGadgetButtonMotion()\n"
                               "c<Btn1Down>: DrawingAreaInput() ManagerGadgetTraverseCurrent()\n"));
    XtManageChild(_drawingArea);

    // The pictures in colours derived from the drawing area's.
    XtVaGetValues(_drawingArea, XmNbackground, &background, XmNtopShadowColor, &top,
                  XmNbottomShadowColor, &bottom, nullptr);
    // With a null name, libXpm matches an entry by its colour value, here the words in the
    // pictures' colour lines. "none" becomes the background, so the corners are filled and not
    // transparent. Black has no entry and stays as written. The three dark shades come from the
    // bottom shadow, and dark3 gets the largest factor.
    XpmColorSymbol symbols[6] = {
        {nullptr, const_cast<char*>("none"), background},
        {nullptr, const_cast<char*>("topShadow"), top},
        {nullptr, const_cast<char*>("dark3"), derivedColour(_drawingArea, bottom, 1.6f)},
        {nullptr, const_cast<char*>("select"), derivedColour(_drawingArea, top, 0.8f)},
        {nullptr, const_cast<char*>("dark1"), derivedColour(_drawingArea, bottom, 0.95f)},
        {nullptr, const_cast<char*>("dark2"), derivedColour(_drawingArea, bottom, 0.9f)},
    };
    Colormap colormap = 0;
    XtVaGetValues(_drawingArea, XmNcolormap, &colormap, nullptr);
    XpmAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    // The mask tells libXpm which fields hold a value; the rest stay zero from the memset and are
    // ignored.
    attributes.valuemask = XpmColorSymbols | XpmColormap;
    attributes.colorsymbols = symbols;
    attributes.numsymbols = 6;
    attributes.colormap = colormap;
    Display* display = XtDisplay(_drawingArea);
    // The root window serves to name the screen for the pixmaps, since the drawing area may not
    // have a window yet.
    Drawable root = RootWindowOfScreen(XtScreen(_drawingArea));
    for (int i = 0; i < 4; ++i)
        _pixmaps[i] = KwCreatePixmapFromXpm(display, root, KwThumbWheelPicture(i), pictureNames[i],
                                            &attributes, nullptr);

    // Hangs on the drawing area, so _destroyed also runs when an ancestor is destroyed and takes
    // the area with it.
    XtAddCallback(_drawingArea, XmNdestroyCallback, _destroyed, this);
    XtAddCallback(_drawingArea, XmNinputCallback, _input, this);
    XtAddEventHandler(_drawingArea, PointerMotionMask, False, _motion, this);
    XtManageChild(_frame);

    // A separate heap object, so that it can outlive the wheel until the form's destroy callback
    // deletes it.
    WheelPixmaps* owned = new WheelPixmaps;
    owned->display = display;
    owned->pixmaps.assign(_pixmaps, _pixmaps + 4);
    if (hasHomeButton) {
        KwArgList homeArgs;
        homeArgs.attachWidget("L", _frame, 0);
        homeArgs.attachPosition("B", 50, -8);
        homeArgs.add(XmNwidth, 16);
        homeArgs.add(XmNheight, 16);
        homeArgs.add(XmNshadowThickness, KwGetShadowThickness());
        homeArgs.add(XmNtraversalOn, False);
        homeArgs.add(XmNhighlightOnEnter, False);
        homeArgs.add(XmNhighlightThickness, 0);
        homeArgs.add(XmNborderWidth, 0);
        homeArgs.add(XmNmarginWidth, 0);
        homeArgs.add(XmNmarginHeight, 0);
        _homeButton = XmCreatePushButton(_form, const_cast<char*>("homeBtn"), homeArgs.args(),
                                         Cardinal(homeArgs.count()));
        XtAddCallback(_homeButton, XmNactivateCallback, _home, this);
        XtManageChild(_homeButton);
        _homeIcon.prepareFor(_homeButton);
        _homeIcon.applyTo(_homeButton);
        // The icon's three pixmaps join the wheel's four in the record and are freed with them.
        owned->pixmaps.push_back(_homeIcon.normalPixmap());
        owned->pixmaps.push_back(_homeIcon.armedPixmap());
        owned->pixmaps.push_back(_homeIcon.insensitivePixmap());
    }
    XtAddCallback(_form, XmNdestroyCallback, freePixmaps, owned);
    // Gives the drawing area a picture at once instead of a plain background until the first turn.
    showFrame(picture);
}

void KwThumbWheel::manage() {
    if (_form)
        XtManageChild(_form);
}

void KwThumbWheel::unmanage() {
    if (_form)
        XtUnmanageChild(_form);
}

void KwThumbWheel::setNavigationNone() {
    // The home button is null when the wheel was made without one, hence the check.
    for (Widget w : {_form, _frame, _drawingArea, _homeButton})
        if (w)
            XtVaSetValues(w, XmNnavigationType, XmNONE, nullptr);
}

// The widget tree went first: with _form cleared, the destructor leaves the widgets alone and the
// other methods turn into no-ops.
void KwThumbWheel::_destroyed(Widget, XtPointer clientData, XtPointer) {
    KwThumbWheel* wheel = static_cast<KwThumbWheel*>(clientData);
    wheel->_form = nullptr;
    wheel->_drawingArea = nullptr;
    wheel->_homeButton = nullptr;
    wheel->_frame = nullptr;
}

void KwThumbWheel::_input(Widget, XtPointer clientData, XtPointer callData) {
    KwThumbWheel* wheel = static_cast<KwThumbWheel*>(clientData);
    XEvent* event = static_cast<XmDrawingAreaCallbackStruct*>(callData)->event;
    if (!event)
        return;
    // The position is relative to the drawing area. Other event types, such as the button motion
    // that the translations also send here, fall through.
    if (event->type == ButtonPress && event->xbutton.button == 1)
        wheel->pointerPressed(event->xbutton.x, event->xbutton.y);
    else if (event->type == ButtonRelease && (event->xbutton.button & 1))
        wheel->pointerReleased();
}

// PointerMotionMask delivers movement with no button down too, so the state of button 1 goes along
// with Shift, Ctrl and Mod1 for the base class to judge.
void KwThumbWheel::_motion(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    if (event->type != MotionNotify)
        return;
    unsigned int state = event->xmotion.state;
    static_cast<KwThumbWheel*>(clientData)
        ->pointerMoved(state & Button1Mask, state & ShiftMask, state & ControlMask,
                       state & Mod1Mask, event->xmotion.x, event->xmotion.y);
}

void KwThumbWheel::_home(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwThumbWheel*>(clientData)->goHome();
}
