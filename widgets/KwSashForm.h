// A two-pane container laid out side by side: a left form, a 9-pixel-wide sash and a right
// form inside a drawing area that places them itself. Dragging the sash with button 1 shows
// a vertical XOR line that follows the pointer and, on release, moves the boundary between
// the panes. On resize the left pane keeps its width (or, when asked, the right one).
#pragma once

#include <X11/Intrinsic.h>

#include "widgets/KwArgList.h"

class KwSashForm {
public:
    static const int sashWidth = 9;

    KwSashForm();
    ~KwSashForm();
    KwSashForm(const KwSashForm&) = delete;
    KwSashForm& operator=(const KwSashForm&) = delete;

    void create(Widget parent, const char* name, const KwArgList& args);
    Widget widget() const { return _container; }
    Widget leftForm() const { return _leftForm; }
    Widget rightForm() const { return _rightForm; }
    Widget sash() const { return _sash; }
    void manage();
    void unmanage();
    bool isManaged() const;

    // Stored; they take effect at the next layout.
    void setLeftHidden(bool hidden) { _leftHidden = hidden; }
    void setRightHidden(bool hidden) { _rightHidden = hidden; }
    void setKeepLeftWidth(bool keep) { _keepLeftWidth = keep ? 1 : 0; }

    // The two layouts: the first one from the panes' own widths, and the one that gives the
    // left pane a width (`given`: the width comes from a drag rather than from a resize).
    void firstLayout();
    void layoutWithLeftWidth(int leftWidth, bool given);

    bool isDragging() const { return _dragging; }
    int lineX() const { return _lineX; }

private:
    void _manageChildren();
    void _drawLine(int rootX);
    void _eraseLine();
    void _endDrag(int rootX);
    void _ungrab();
    GC _gc();

    static void _resized(Widget, XtPointer, XtPointer);
    static void _destroyed(Widget, XtPointer, XtPointer);
    static void _press(Widget, XtPointer, XEvent*, Boolean*);
    static void _release(Widget, XtPointer, XEvent*, Boolean*);
    static void _motion(Widget, XtPointer, XEvent*, Boolean*);
    static void _visibility(Widget, XtPointer, XEvent*, Boolean*);

    Widget _container;
    Widget _leftForm;
    Widget _sash;
    Widget _separator;
    Widget _rightForm;
    bool _leftHidden;
    bool _rightHidden;
    bool _dragging;
    int _dragStartX;
    int _lineX;
    int _keepLeftWidth;
    GC _lineGC;
};
