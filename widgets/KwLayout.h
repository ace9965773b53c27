// Layout helpers of dialogs and views: the spring box that spreads a form's children evenly,
// the aligned button row that gives buttons one width and spaces them across their form,
// and the item bubble (tool tip) of a widget.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>
#include <vector>

#include "toolkit/KtStr.h"
#include "widgets/KwArgList.h"

class KtTimedEvent;

// Spreads the children of a form evenly along one direction, again on every resize.
class KwSpringBox {
public:
    static const uint32_t validMagic = 632805;

    KwSpringBox();
    ~KwSpringBox();
    KwSpringBox(const KwSpringBox&) = delete;
    KwSpringBox& operator=(const KwSpringBox&) = delete;

    void setVertical(bool vertical) { _vertical = vertical ? 1 : 0; }
    void create(Widget parent, const char* name, const KwArgList& args);
    void manage();
    void unmanage();
    // Lays the children out for the form's present size (also done on every resize).
    void layout();
    Widget form() const { return _form; }

private:
    static void _structureChanged(Widget, XtPointer, XEvent*, Boolean*);
    static void _destroyed(Widget, XtPointer, XtPointer);
    void _attach();

    uint32_t _magic;
    Widget _form;
    int _vertical;
    bool _attached;
};

// Buttons of one form made equally wide (and, for push buttons, equally high) and spaced
// across it: the free space is split into 3b - 1 parts for b buttons, b on each side and
// one between neighbours.
class KwAlignedColumn {
public:
    KwAlignedColumn();
    ~KwAlignedColumn();
    KwAlignedColumn(const KwAlignedColumn&) = delete;
    KwAlignedColumn& operator=(const KwAlignedColumn&) = delete;

    void add(Widget widget);
    void remove(Widget widget);
    void align();
    // The next member added begins a new group, spaced across the parent on its own.
    void startGroup() {
        if (_groupStarts.back() != count())
            _groupStarts.push_back(count());
    }
    bool allChildrenOf(Widget widget) const;
    int count() const { return int(_members.size()); }

private:
    static void _structureChanged(Widget, XtPointer, XEvent*, Boolean*);
    static void _parentDestroyed(Widget, XtPointer, XtPointer);
    void _unhook();

    std::vector<Widget> _members;
    std::vector<int> _groupStarts;
    bool _widthKnown;
    bool _heightKnown;
    uint16_t _width;
    uint16_t _height;
    Widget _parent;
};

class KwItemBubble;
typedef bool (*KwItemBubbleFilter)(KwItemBubble* bubble, void* userData);

// A widget's tool tip: shown 900 ms after the pointer entered it, at once while another
// bubble was showing less than 900 ms ago.
class KwItemBubble {
public:
    static const uint32_t validMagic = 0x7AABBEE;
    static const unsigned long showDelay = 900;
    static const unsigned long coolDown = 900;

    KwItemBubble();
    ~KwItemBubble();
    KwItemBubble(const KwItemBubble&) = delete;
    KwItemBubble& operator=(const KwItemBubble&) = delete;

    void create(Widget owner, const char* name);
    void setText(const KtStr& text, bool leftAligned);
    void popup();
    void popdown();
    bool isShown() const { return _shown != 0; }

    void setAnchor(Widget anchor) { _anchor = anchor; }
    // 16-bit channels of the label background.
    void setColour(unsigned short red, unsigned short green, unsigned short blue);
    void setCentred(bool centred) { _centred = centred; }
    void setBelow(bool below) { _below = below; }
    void setOffset(int x, int y) {
        _offsetX = x;
        _offsetY = y;
    }
    void setFilter(KwItemBubbleFilter filter, void* userData) {
        _filter = filter;
        _userData = userData;
    }
    // Where the shell goes for the present anchor and text.
    void placement(int* x, int* y) const;

    Widget owner() const { return _owner; }
    Widget shell() const { return _shell; }
    Widget label() const { return _label; }
    const KtStr& text() const { return _text; }
    bool isPending() const { return _pending != nullptr; }
    static bool quickFollow();

private:
    static void _enter(Widget, XtPointer, XEvent*, Boolean*);
    static void _leave(Widget, XtPointer, XEvent*, Boolean*);
    static void _ownerDestroyed(Widget, XtPointer, XtPointer);
    static void _showTimer(KtTimedEvent*, void*);
    bool _filterAgrees();
    void _place();
    void _cancelPending();
    void _forgetWidgets();

    uint32_t _magic;
    Widget _owner;
    Widget _anchor;
    Widget _shell;
    Widget _label;
    KtTimedEvent* _pending;
    bool _coloured;
    unsigned short _red, _green, _blue;
    KtStr _text;
    int _shown;
    bool _centred;
    bool _below;
    int _offsetX, _offsetY;
    KwItemBubbleFilter _filter;
    void* _userData;
};

// A heap bubble for the owner, freed when the owner is destroyed.
KwItemBubble* KwCreateItemBubble(Widget owner, const char* name, const char* text,
                                 bool leftAligned);
KwItemBubble* KwAttachBubble(Widget owner, const char* name, const char* text);
