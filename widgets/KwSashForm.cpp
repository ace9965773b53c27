/*
 * Splits a drawing area between two forms with a draggable sash, computing the geometry itself.
 * create builds the widgets and hooks up the handlers; firstLayout serves resizes until the
 * container has a window, and later resizes and finished drags go through layoutWithLeftWidth. In
 * a drag the press grabs the pointer, motion moves just an XOR line, and the panes change size
 * once, in _endDrag. The current split is not stored in a field but read back from the left form's
 * width.
 */
#include "widgets/KwSashForm.h"

#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Separator.h>
#include <Xm/XmP.h>

#include "widgets/KwStyle.h"

namespace {

const int doubleArrowGlyph = 108; // the cursor font's horizontal double arrow

// Places a child; the toolkit takes no zero width or height, so those are made 1.
void place(Widget w, int x, int y, int width, int height) {
    // The border is read and handed back unchanged, because XmeConfigureObject sets it along with
    // the position and size.
    Dimension border = 0;
    XtVaGetValues(w, XmNborderWidth, &border, nullptr);
    XmeConfigureObject(w, Position(x), Position(y), Dimension(width > 0 ? width : 1),
                       Dimension(height > 0 ? height : 1), border);
}

// The variable has to be a Dimension, since Xt writes a value of the resource's own size through
// the pointer. The int result lets callers subtract below zero and test for it.
int widthOf(Widget w) {
    Dimension width = 0;
    XtVaGetValues(w, XmNwidth, &width, nullptr);
    return width;
}

int heightOf(Widget w) {
    Dimension height = 0;
    XtVaGetValues(w, XmNheight, &height, nullptr);
    return height;
}

} // namespace

// _lineX at -1 means that no line is on the screen; 0 is a valid position for one.
KwSashForm::KwSashForm()
    : _container(nullptr), _leftForm(nullptr), _sash(nullptr), _separator(nullptr),
      _rightForm(nullptr), _leftHidden(false), _rightHidden(false), _dragging(false),
      _dragStartX(0), _lineX(-1), _keepLeftWidth(1), _lineGC(nullptr) {}

// Runs the destroy handler by hand when the widgets outlive this object, so that the handlers
// registered in create do not keep a pointer to it. The widgets themselves are not destroyed.
KwSashForm::~KwSashForm() {
    if (_container)
        _destroyed(_container, this, nullptr);
}

// manage, unmanage and both layouts use the widgets made here, so create has to come first. The
// container stays unmanaged until manage is called. Its margins are 0 because the layouts place
// the panes right up to its edges.
void KwSashForm::create(Widget parent, const char* name, const KwArgList& args) {
    KwArgList all(args);
    all.add(XmNmarginWidth, 0);
    all.add(XmNmarginHeight, 0);
    all.add(XmNallowOverlap, True);
    _container = XtCreateWidget(const_cast<char*>(name), xmDrawingAreaWidgetClass, parent,
                                all.args(), Cardinal(all.count()));
    XtAddCallback(_container, XmNresizeCallback, _resized, this);
    XtAddCallback(_container, XmNdestroyCallback, _destroyed, this);

    _leftForm = XtVaCreateManagedWidget("leftForm", xmFormWidgetClass, _container, XmNresizable,
                                        True, XmNresizePolicy, XmRESIZE_GROW, nullptr);
    _sash = XtVaCreateManagedWidget("sash", xmFormWidgetClass, _container, XmNwidth, sashWidth,
                                    XmNshadowThickness, KwGetShadowThickness(), XmNshadowType,
                                    XmSHADOW_OUT, nullptr);
    _separator = XtVaCreateManagedWidget(
        "sashSep", xmSeparatorWidgetClass, _sash, XmNorientation, XmVERTICAL, XmNseparatorType,
        XmSINGLE_LINE, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
        XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    _rightForm = XtVaCreateManagedWidget("rightForm", xmFormWidgetClass, _container, XmNresizable,
                                         False, nullptr);
    // The separator covers the sash, so the press that starts a drag arrives at either.
    XtAddEventHandler(_sash, ButtonPressMask, False, _press, this);
    XtAddEventHandler(_separator, ButtonPressMask, False, _press, this);
    // The release is watched on the sash alone, because the grab made in _press sends pointer
    // events to the sash's window.
    XtAddEventHandler(_sash, ButtonReleaseMask, False, _release, this);
    XtAddEventHandler(_container, VisibilityChangeMask, False, _visibility, this);
}

void KwSashForm::manage() {
    XtManageChild(_container);
}

void KwSashForm::unmanage() {
    XtUnmanageChild(_container);
}

bool KwSashForm::isManaged() const {
    return _container && XtIsManaged(_container);
}

// The sash is shown only between two visible panes. Both layouts call this first, which is how a
// changed hidden flag takes effect.
void KwSashForm::_manageChildren() {
    auto set = [](Widget w, bool on) {
        if (on && !XtIsManaged(w))
            XtManageChild(w);
        else if (!on && XtIsManaged(w))
            XtUnmanageChild(w);
    };
    set(_leftForm, !_leftHidden);
    set(_rightForm, !_rightHidden);
    set(_sash, !_leftHidden && !_rightHidden);
}

void KwSashForm::firstLayout() {
    _manageChildren();
    const int W = widthOf(_container), H = heightOf(_container);
    if ((_leftHidden && _rightHidden) || W == 0)
        return;
    if (_leftHidden) {
        place(_rightForm, 0, 0, W, H);
        return;
    }
    if (_rightHidden) {
        place(_leftForm, 0, 0, W, H);
        return;
    }
    const int L = widthOf(_leftForm), R = widthOf(_rightForm);
    // A left form too wide to leave room for the sash is cut: in a container 100 wide, 91 stays 91
    // and 92 becomes 91.
    int left = L + 8 < W ? L : W - sashWidth;
    int right = R;
    // The surplus, negative when the panes ask for too much, goes to the pane whose width is not
    // kept. With W 300, left 80 and right 100 it is 300 - 189 = 111, which gives a right pane of
    // 211, or a left one of 191 when the right is kept.
    const int surplus = W - (R + left + sashWidth);
    if (_keepLeftWidth)
        right += surplus;
    else
        left += surplus;
    if (left < 0)
        left = 0;
    if (right < 0)
        right = 0;
    place(_leftForm, 0, 0, left, H);
    place(_sash, left, 0, sashWidth, H);
    place(_rightForm, left + sashWidth, 0, right, H);
}

void KwSashForm::layoutWithLeftWidth(int leftWidth, bool given) {
    _manageChildren();
    const int W = widthOf(_container), H = heightOf(_container);
    if (_leftHidden && _rightHidden)
        return;
    if (_leftHidden) {
        if (W != 0)
            place(_rightForm, 0, 0, W, H);
        return;
    }
    if (_rightHidden) {
        place(_leftForm, 0, 0, W, H);
        return;
    }
    // No width remains for the right form, so it is not placed and the sash goes against the right
    // edge. In a container 200 wide, a left width of 195 is cut to 191.
    if (leftWidth + sashWidth >= W) {
        const int left = W < sashWidth ? 0 : W - sashWidth;
        place(_leftForm, 0, 0, left, H);
        place(_sash, left, 0, sashWidth, H);
        return;
    }
    int left = leftWidth, right = W - leftWidth - sashWidth;
    // A resize with the right pane kept: growing from 300 to 400 with panes of 191 and 100 gives a
    // left width of 191 + (400 - 191 - 9 - 100) = 291. After a drag the given width wins,
    // whichever pane is kept.
    if (!given && !_keepLeftWidth) {
        const int R = widthOf(_rightForm);
        left = leftWidth + (W - leftWidth - sashWidth - R);
        right = R;
        // The kept right pane no longer fits, so the left one gives up all its width and the right
        // takes what the sash leaves.
        if (left < 0) {
            left = 0;
            right = W - sashWidth;
        }
    }
    place(_leftForm, 0, 0, left, H);
    place(_sash, left, 0, sashWidth, H);
    place(_rightForm, left + sashWidth, 0, right, H);
}

// Before the window exists the layout starts from both forms' own widths; afterwards the left
// form's present width is the split to carry on.
void KwSashForm::_resized(Widget, XtPointer client, XtPointer) {
    auto* self = static_cast<KwSashForm*>(client);
    if (XtWindow(self->_container))
        self->layoutWithLeftWidth(widthOf(self->_leftForm), false);
    else
        self->firstLayout();
}

// The container goes (or the split form does): a drag in progress lets go of the pointer,
// and the drag line's graphics context is released.
void KwSashForm::_destroyed(Widget, XtPointer client, XtPointer) {
    auto* self = static_cast<KwSashForm*>(client);
    // Both the destroy callback and the destructor come here; a null container tells the second
    // one that the cleanup is done.
    if (!self->_container)
        return;
    // Has to precede the clearing below: _ungrab needs the sash, and XtReleaseGC needs the
    // container.
    if (self->_dragging) {
        self->_ungrab();
        self->_dragging = false;
    }
    if (self->_lineGC) {
        XtReleaseGC(self->_container, self->_lineGC);
        self->_lineGC = nullptr;
    }
    XtRemoveCallback(self->_container, XmNdestroyCallback, _destroyed, self);
    XtRemoveCallback(self->_container, XmNresizeCallback, _resized, self);
    XtRemoveEventHandler(self->_sash, ButtonPressMask, False, _press, self);
    XtRemoveEventHandler(self->_separator, ButtonPressMask, False, _press, self);
    XtRemoveEventHandler(self->_sash, ButtonReleaseMask, False, _release, self);
    XtRemoveEventHandler(self->_container, VisibilityChangeMask, False, _visibility, self);
    self->_container = nullptr;
    self->_leftForm = nullptr;
    self->_sash = nullptr;
    self->_separator = nullptr;
    self->_rightForm = nullptr;
    self->_lineX = -1;
}

// With XOR, drawing the same line twice restores the pixels, so erasing needs no repaint. The
// mixed foreground turns background pixels into foreground ones. IncludeInferiors lets the line
// cross the child forms, whose windows would otherwise clip it. The context is allocated at first
// use and may be shared by Xt, so it is given back with XtReleaseGC and not freed.
GC KwSashForm::_gc() {
    if (!_lineGC) {
        Pixel background = 0, foreground = 0;
        XtVaGetValues(_sash, XmNbackground, &background, XmNforeground, &foreground, nullptr);
        XGCValues values;
        values.function = GXxor;
        values.foreground = background ^ foreground;
        values.subwindow_mode = IncludeInferiors;
        _lineGC = XtAllocateGC(_container, 0, GCFunction | GCForeground | GCSubwindowMode, &values,
                               GCClipMask, 0);
    }
    return _lineGC;
}

// Takes a root coordinate, as the pointer events give it, and holds the line inside the container:
// with the container at root x 200 and 300 wide, a pointer at 520 gives 320, held at 299.
void KwSashForm::_drawLine(int rootX) {
    Position cx = 0, cy = 0;
    XtTranslateCoords(_container, 0, 0, &cx, &cy);
    const int W = widthOf(_container), H = heightOf(_container);
    int x = rootX - cx;
    if (x > W - 1)
        x = W - 1;
    if (x < 0)
        x = 0;
    // Drawing again at the same place would erase the line instead of keeping it.
    if (x == _lineX)
        return;
    Display* d = XtDisplay(_container);
    GC gc = _gc();
    if (_lineX >= 0)
        XDrawLine(d, XtWindow(_container), gc, _lineX, 0, _lineX, H);
    XDrawLine(d, XtWindow(_container), gc, x, 0, x, H);
    _lineX = x;
}

void KwSashForm::_eraseLine() {
    if (_lineX >= 0)
        XDrawLine(XtDisplay(_container), XtWindow(_container), _gc(), _lineX, 0, _lineX,
                  heightOf(_container));
    _lineX = -1;
}

void KwSashForm::_ungrab() {
    XUngrabPointer(XtDisplay(_sash), CurrentTime);
    XtRemoveEventHandler(_sash, PointerMotionMask, False, _motion, this);
}

// The line is erased before the layout, while the pixels under it are still those it was drawn on.
// The new width is the old one plus the pointer's travel: a left form of 200, pressed at 450 and
// released at 480, becomes 230.
void KwSashForm::_endDrag(int rootX) {
    _eraseLine();
    _ungrab();
    _dragging = false;
    const int W = widthOf(_container);
    int left = widthOf(_leftForm) + (rootX - _dragStartX);
    if (left > W - sashWidth)
        left = W - sashWidth;
    if (left < 0)
        left = 0;
    layoutWithLeftWidth(left, true);
}

void KwSashForm::_press(Widget, XtPointer client, XEvent* event, Boolean*) {
    auto* self = static_cast<KwSashForm*>(client);
    // A further button press during a drag ends it at the pointer's position, as a release of
    // button 1 would.
    if (self->_dragging) {
        self->_endDrag(event->xbutton.x_root);
        return;
    }
    if (event->xbutton.button != Button1 ||
        (event->xbutton.state & (ShiftMask | ControlMask | Mod1Mask)))
        return;
    Display* d = XtDisplay(self->_sash);
    Cursor cursor = XCreateFontCursor(d, doubleArrowGlyph);
    // With owner events off, the grabbed events are reported to the sash's window wherever the
    // pointer is, so the drag goes on outside the narrow sash.
    XGrabPointer(d, XtWindow(self->_sash), False,
                 ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, 0, cursor, XtLastTimestampProcessed(d));
    // The server keeps the cursor while the grab uses it, so the id can be freed at once.
    XFreeCursor(d, cursor);
    self->_dragging = true;
    XtAddEventHandler(self->_sash, PointerMotionMask, False, _motion, self);
    self->_dragStartX = event->xbutton.x_root;
    self->_drawLine(event->xbutton.x_root);
}

void KwSashForm::_release(Widget, XtPointer client, XEvent* event, Boolean*) {
    auto* self = static_cast<KwSashForm*>(client);
    if (self->_dragging && event->xbutton.button == Button1)
        self->_endDrag(event->xbutton.x_root);
}

void KwSashForm::_motion(Widget, XtPointer client, XEvent* event, Boolean*) {
    auto* self = static_cast<KwSashForm*>(client);
    if (self->_dragging)
        self->_drawLine(event->xmotion.x_root);
}

// A cursor can be defined only on an existing window, which the sash may lack when create runs; a
// visibility event on the container comes after its window is made.
void KwSashForm::_visibility(Widget, XtPointer client, XEvent*, Boolean*) {
    auto* self = static_cast<KwSashForm*>(client);
    Display* d = XtDisplay(self->_sash);
    if (!XtWindow(self->_sash))
        return;
    Cursor cursor = XCreateFontCursor(d, doubleArrowGlyph);
    XDefineCursor(d, XtWindow(self->_sash), cursor);
    XFreeCursor(d, cursor);
}
