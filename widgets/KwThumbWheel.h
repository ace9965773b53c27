// The toolkit's horizontal thumb wheel: a ridged wheel in a frame, dragged sideways with
// button 1 to change an integer continuously, with an optional home button. The rotation is
// shown by cycling four pictures as the drawing area's background.
#pragma once

#include <X11/Intrinsic.h>

#include "widgets/KuThumbWheel.h"
#include "widgets/KwIconPixmaps.h"

class KwArgList;

// The widget's names for the wheel's callback record and callback function.
using KwThumbWheelCallbackData = KuThumbWheelCallbackData;
using KwThumbWheelCallback = KuThumbWheelCallback;

class KwThumbWheel : public KuThumbWheel {
public:
    static const int recordTag = 195935983;

    KwThumbWheel();
    ~KwThumbWheel();
    KwThumbWheel(const KwThumbWheel&) = delete;
    KwThumbWheel& operator=(const KwThumbWheel&) = delete;

    void showHomeButton(bool show) override;
    void setPointerVisible(bool visible) override;
    void warpPointer(int x, int y) override;
    void showFrame(int index) override;

    void create(Widget parent, const char* name, const KwArgList& args);
    void manage();
    void unmanage();
    void setNavigationNone();

    Widget form() const { return _form; }
    Widget frame() const { return _frame; }
    Widget drawingArea() const { return _drawingArea; }
    Widget homeButton() const { return _homeButton; }
    Pixmap wheelPixmap(int index) const { return _pixmaps[index & 3]; }
    KwIconPixmaps& homeIcon() { return _homeIcon; }

    // 0: the wheel at the left of the form, 1 centred, 2 at the right.
    int layout;

private:
    static void _destroyed(Widget, XtPointer clientData, XtPointer);
    static void _input(Widget, XtPointer clientData, XtPointer callData);
    static void _motion(Widget, XtPointer clientData, XEvent* event, Boolean*);
    static void _home(Widget, XtPointer clientData, XtPointer);

    // The record's tag (recordTag), part of its layout; nothing reads it.
    [[maybe_unused]] int _tag;
    Widget _form;
    Widget _frame;
    Widget _drawingArea;
    Widget _homeButton;
    Pixmap _pixmaps[4];
    KwIconPixmaps _homeIcon;
};

// The XPM data of wheel picture 0 to 3: 120 x 16 pixels, drawn with the symbolic colours
// "none", "topShadow", "select", "dark1", "dark2" and "dark3" and black.
const char* const* KwThumbWheelPicture(int index);

// The components of a pixel of the widget's colormap, each 0 to 1; a pixel that does not
// convert is warned about and gives black.
void GetRGBBFromPixel(Widget widget, Pixel pixel, float* red, float* green, float* blue);
