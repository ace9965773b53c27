/*
 * Places widgets inside Motif forms and shows small help bubbles beside them. The spring box and
 * the aligned column both watch the structure events of a form or parent and recompute child
 * offsets whenever it is resized or mapped. The bubbles follow the pointer entering and leaving
 * their owner, and share one flag and one timer that let the next bubble appear without delay. All
 * three pass their own address to Xt as client data, so they unhook themselves when deleted and
 * drop their widget pointers when the widget is destroyed first.
 */
#include "widgets/KwLayout.h"

#include <X11/IntrinsicP.h>
// The composite record after the intrinsics it builds on.
#include <X11/CompositeP.h>

#include <X11/Shell.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>

#include <algorithm>

#include "widgets/KwTimedEvent.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

namespace {

// Reads the child list straight from the composite record, unmanaged children included. The result
// is a copy, so callers can set resources on the children while looping. A null or non-composite
// widget gives an empty list.
std::vector<Widget> childrenOf(Widget form) {
    std::vector<Widget> out;
    if (!form || !XtIsComposite(form))
        return out;
    CompositeWidget composite = reinterpret_cast<CompositeWidget>(form);
    for (Cardinal i = 0; i < composite->composite.num_children; ++i)
        out.push_back(composite->composite.children[i]);
    return out;
}

} // namespace

KwSpringBox::KwSpringBox() : _magic(validMagic), _form(nullptr), _vertical(0), _attached(false) {}

// The handlers carry this object's address and must go before it does. The form itself is not
// destroyed here; if it went first, _destroyed() has cleared _form and nothing is left to remove.
KwSpringBox::~KwSpringBox() {
    if (_form) {
        XtRemoveCallback(_form, XmNdestroyCallback, _destroyed, this);
        XtRemoveEventHandler(_form, StructureNotifyMask, False, _structureChanged, this);
    }
    _magic = 0;
}

void KwSpringBox::create(Widget parent, const char* name, const KwArgList& args) {
    // The extra argument goes into a local list, and the form stays unmanaged until manage() has
    // attached its children.
    KwArgList list(args);
    list.add(XmNresizable, False);
    _form = XmCreateForm(parent, const_cast<char*>(name), list.args(), Cardinal(list.count()));
    XtAddEventHandler(_form, StructureNotifyMask, False, _structureChanged, this);
    XtAddCallback(_form, XmNdestroyCallback, _destroyed, this);
}

void KwSpringBox::manage() {
    if (!_form || XtIsManaged(_form))
        return;
    // Forces a new chain, so children created since the last manage() are included. Attaching
    // comes before managing so that the form's first layout already has the attachments.
    _attached = false;
    _attach();
    XtManageChild(_form);
}

void KwSpringBox::unmanage() {
    if (_form && XtIsManaged(_form))
        XtUnmanageChild(_form);
}

// Chains the children: the first is attached to the form's leading edge, each later one to the
// sibling before it, and all of them to the form across the chain. The leading offset is thus the
// gap to the previous neighbour, which lets layout() give every child the same value.
void KwSpringBox::_attach() {
    Widget previous = nullptr;
    for (Widget child : childrenOf(_form)) {
        if (_vertical) {
            XtVaSetValues(child, XmNleftAttachment, XmATTACH_FORM, nullptr);
            if (previous)
                XtVaSetValues(child, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, previous,
                              nullptr);
            else
                XtVaSetValues(child, XmNtopAttachment, XmATTACH_FORM, nullptr);
        } else {
            XtVaSetValues(child, XmNtopAttachment, XmATTACH_FORM, nullptr);
            if (previous)
                XtVaSetValues(child, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, previous,
                              nullptr);
            else
                XtVaSetValues(child, XmNleftAttachment, XmATTACH_FORM, nullptr);
        }
        previous = child;
    }
    _attached = true;
}

// Spreads the children so that the gaps before, between and after them are equal. Attachments are
// made only when missing; later calls change offsets alone.
void KwSpringBox::layout() {
    if (!_form)
        return;
    std::vector<Widget> children = childrenOf(_form);
    if (children.empty())
        return;
    // Structure events are watched from create() on, so a layout can come before manage() has
    // attached anything.
    if (!_attached)
        _attach();
    Dimension width = 0, height = 0, shadow = 0;
    XtVaGetValues(_form, XmNwidth, &width, XmNheight, &height, XmNshadowThickness, &shadow,
                  nullptr);
    const int n = int(children.size());
    uint16_t sum = 0;
    for (Widget child : children) {
        Dimension w = 0, h = 0;
        XtVaGetValues(child, XmNwidth, &w, XmNheight, &h, nullptr);
        sum = uint16_t(sum + (_vertical ? h : w));
    }
    // n children leave n + 1 gaps. A form 200 wide with shadow 2 and three children of 40 gives
    // (200 - 120 - 4) / 4 = 19.
    const double spacing =
        double((_vertical ? int(height) : int(width)) - int(sum) - 2 * int(shadow)) / (n + 1);
    const int along = int(spacing + 0.5);
    for (Widget child : children) {
        Dimension w = 0, h = 0;
        XtVaGetValues(child, XmNwidth, &w, XmNheight, &h, nullptr);
        if (_vertical) {
            // Centres the child across the chain: width 100, child 40 and shadow 2 give 56 * 0.5 +
            // 0.5 = 28.5, cut to 28.
            int across = int((int(width) - int(w) - 2 * int(shadow)) * 0.5 + 0.5);
            XtVaSetValues(child, XmNleftOffset, across, XmNtopOffset, along, nullptr);
        } else {
            int across = int((int(height) - int(h) - 2 * int(shadow)) * 0.5 + 0.5);
            XtVaSetValues(child, XmNtopOffset, across, XmNleftOffset, along, nullptr);
        }
    }
}

void KwSpringBox::_structureChanged(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    // Other structure events, such as unmapping, do not change the room available.
    if (event->type == ConfigureNotify || event->type == MapNotify)
        static_cast<KwSpringBox*>(clientData)->layout();
}

void KwSpringBox::_destroyed(Widget, XtPointer clientData, XtPointer) {
    // From here on the methods and the destructor see no form and make no Xt calls on the dead
    // widget.
    static_cast<KwSpringBox*>(clientData)->_form = nullptr;
}

// Starts with a single group beginning at member 0, so all members are spread together.
KwAlignedColumn::KwAlignedColumn()
    : _groupStarts{0}, _widthKnown(false), _heightKnown(false), _width(0), _height(0),
      _parent(nullptr) {}

KwAlignedColumn::~KwAlignedColumn() {
    _unhook();
    _members.clear();
}

// Does nothing without a parent, so it can be called again after the last member was removed or
// the parent destroyed.
void KwAlignedColumn::_unhook() {
    if (_parent) {
        XtRemoveEventHandler(_parent, StructureNotifyMask, False, _structureChanged, this);
        XtRemoveCallback(_parent, XmNdestroyCallback, _parentDestroyed, this);
    }
    _parent = nullptr;
}

// The first member decides which parent is watched. The left attachments set here only chain the
// members until align() attaches each one to the form with its own offset.
void KwAlignedColumn::add(Widget widget) {
    if (_members.empty()) {
        XtVaSetValues(widget, XmNleftAttachment, XmATTACH_FORM, nullptr);
        _parent = XtParent(widget);
        XtAddEventHandler(_parent, StructureNotifyMask, False, _structureChanged, this);
        XtAddCallback(_parent, XmNdestroyCallback, _parentDestroyed, this);
    } else {
        XtVaSetValues(widget, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, _members.back(),
                      nullptr);
    }
    _members.push_back(widget);
    // A new member may be wider or higher than the rest, so the next align() measures again.
    _widthKnown = false;
    _heightKnown = false;
}

void KwAlignedColumn::remove(Widget widget) {
    _members.erase(std::remove(_members.begin(), _members.end(), widget), _members.end());
    _widthKnown = false;
    _heightKnown = false;
    // With no members left there is nothing to align, and a later add() may bring a different
    // parent.
    if (_members.empty())
        _unhook();
}

// True when there are no members.
bool KwAlignedColumn::allChildrenOf(Widget widget) const {
    for (Widget member : _members)
        if (XtParent(member) != widget)
            return false;
    return true;
}

// Gives all members one width and, if there are push buttons among them, one height, then sets
// each member's distance from the parent's left edge. The measured sizes are kept until add() or
// remove() drops them, so a resize only recomputes the offsets.
void KwAlignedColumn::align() {
    if (_members.empty())
        return;
    if (!_widthKnown) {
        Dimension widest = 0;
        for (Widget member : _members) {
            XtWidgetGeometry preferred;
            // Asks for the preferred size because the current width may be the one set by an
            // earlier align(). Xt fills in fields the widget leaves open, so the width can be read
            // without checking the mask.
            XtQueryGeometry(member, nullptr, &preferred);
            widest = std::max(widest, preferred.width);
        }
        _width = widest;
        _widthKnown = true;
    }
    for (Widget member : _members)
        XtVaSetValues(member, XmNwidth, Dimension(_width), nullptr);
    if (!_heightKnown) {
        Dimension highest = 0;
        bool anyButton = false;
        // Only push buttons and push button gadgets set the common height. Without any, _height is
        // 0 and every member keeps its own.
        for (Widget member : _members)
            if (XmIsPushButton(member) || XmIsPushButtonGadget(member)) {
                XtWidgetGeometry preferred;
                XtQueryGeometry(member, nullptr, &preferred);
                highest = std::max(highest, preferred.height);
                anyButton = true;
            }
        _height = anyButton ? highest : 0;
        _heightKnown = true;
    }
    if (_height > 0)
        for (Widget member : _members)
            XtVaSetValues(member, XmNheight, Dimension(_height), nullptr);

    Dimension parentWidth = 0;
    XtVaGetValues(XtParent(_members.front()), XmNwidth, &parentWidth, nullptr);
    const int w = _width;
    int offset = 0, gap = 0;
    for (size_t i = 0; i < _members.size(); ++i) {
        // Groups begin at the recorded starts; each is spread across the parent on its own.
        auto start = std::find(_groupStarts.begin(), _groupStarts.end(), int(i));
        // A group ends where the next start begins, so the starts must ascend; the last group runs
        // to the final member.
        if (start != _groupStarts.end()) {
            auto next = start + 1;
            int end = next == _groupStarts.end() ? int(_members.size()) : *next;
            int b = end - int(i);
            // A group too wide for the parent is laid edge to edge from the left.
            if (int(parentWidth) < b * w) {
                offset = 0;
                gap = 0;
            } else {
                uint16_t freeSpace = uint16_t(int(parentWidth) - b * w);
                // Makes each outer margin b times the inner gap: two margins and b - 1 gaps are 3b
                // - 1 gaps in all. With parent width 400 and three members of 80, 160 is free, so
                // the offset is 3 * 160 / 8 = 60 and the gap 20; the members start at 60, 160 and
                // 260 and leave 60 on the right. A single member is centred.
                offset = b * int(freeSpace) / (3 * b - 1);
                gap = offset / b;
            }
        }
        XtVaSetValues(_members[i], XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, offset,
                      nullptr);
        offset += gap + w;
    }
}

void KwAlignedColumn::_structureChanged(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    if (event->type == ConfigureNotify || event->type == MapNotify)
        static_cast<KwAlignedColumn*>(clientData)->align();
}

// The members are going away with their parent, so they are forgotten without touching them. The
// object can be filled again; add() resets the measured sizes.
void KwAlignedColumn::_parentDestroyed(Widget, XtPointer clientData, XtPointer) {
    KwAlignedColumn* self = static_cast<KwAlignedColumn*>(clientData);
    self->_members.clear();
    self->_groupStarts.assign(1, 0);
    self->_parent = nullptr;
}

namespace {

// Shared by all bubbles: true once one has been shown after the full delay, until a cool-down runs
// out. While it is true, entering an owner shows its bubble at once.
bool quickFollowFlag = false;
KtTimedEvent* coolDownTimer = nullptr;

void coolDownEnded(KtTimedEvent*, void*) {
    // The event has already fired, so its pointer is dropped here and must not be cancelled later.
    coolDownTimer = nullptr;
    quickFollowFlag = false;
}

// Leaves quickFollowFlag alone, so reaching another owner during the cool-down keeps the quick
// mode.
void cancelCoolDown() {
    if (coolDownTimer)
        KtCancelTimedEvent(coolDownTimer);
    coolDownTimer = nullptr;
}

} // namespace

bool KwItemBubble::quickFollow() {
    return quickFollowFlag;
}

KwItemBubble::KwItemBubble()
    : _magic(validMagic), _owner(nullptr), _anchor(nullptr), _shell(nullptr), _label(nullptr),
      _pending(nullptr), _coloured(false), _red(0), _green(0), _blue(0), _text(""), _shown(0),
      _centred(true), _below(true), _offsetX(0), _offsetY(0), _filter(nullptr), _userData(nullptr) {
}

// The pending timer and the handlers hold this object's address and must not outlive it. After the
// owner's destruction the widget pointers are null, and these steps are skipped. The shell is not
// destroyed here.
KwItemBubble::~KwItemBubble() {
    if (_shown)
        popdown();
    _cancelPending();
    if (_owner) {
        XtRemoveEventHandler(_owner, EnterWindowMask, False, _enter, this);
        XtRemoveEventHandler(_owner, LeaveWindowMask, False, _leave, this);
        XtRemoveCallback(_owner, XmNdestroyCallback, _ownerDestroyed, this);
    }
    _magic = 0;
}

// Takes effect only if called before create(), which reads the colour once.
void KwItemBubble::setColour(unsigned short red, unsigned short green, unsigned short blue) {
    _coloured = true;
    _red = red;
    _green = green;
    _blue = blue;
}

void KwItemBubble::create(Widget owner, const char* name) {
    _owner = owner;
    // A gadget cannot be the parent of a popup shell, so the nearest real widget above it is used.
    Widget windowed = owner;
    while (windowed && !XtIsWidget(windowed))
        windowed = XtParent(windowed);
    // Override-redirect keeps the window manager from decorating or placing the bubble.
    _shell = XtVaCreatePopupShell(name, vendorShellWidgetClass, windowed, XmNborderWidth, 0,
                                  XmNallowShellResize, True, XmNoverrideRedirect, True, nullptr);
    Widget form = XmCreateForm(_shell, const_cast<char*>("form"), nullptr, 0);
    KwXmStr blank(" ");
    // Room for exactly the four fixed arguments and the optional background; another argument
    // needs a larger array.
    Arg args[5];
    Cardinal n = 0;
    XtSetArg(args[n], XmNlabelString, blank.xmString());
    ++n;
    XtSetArg(args[n], XmNborderWidth, 1);
    ++n;
    XtSetArg(args[n], XmNmarginWidth, 5);
    ++n;
    XtSetArg(args[n], XmNmarginHeight, 0);
    ++n;
    if (_coloured) {
        // The channels are 16-bit; the colour name takes 8 bits each.
        XtSetArg(args[n], XmNbackground, KwRGBToPixel(owner, _red >> 8, _green >> 8, _blue >> 8));
        ++n;
    }
    _label = XmCreateLabel(form, const_cast<char*>("label"), args, n);
    XtManageChild(_label);
    XtManageChild(form);
    XtAddEventHandler(owner, EnterWindowMask, False, _enter, this);
    XtAddEventHandler(owner, LeaveWindowMask, False, _leave, this);
    XtAddCallback(owner, XmNdestroyCallback, _ownerDestroyed, this);
}

// Without a filter the bubble may always be shown.
bool KwItemBubble::_filterAgrees() {
    return !_filter || _filter(this, _userData);
}

void KwItemBubble::_cancelPending() {
    if (_pending)
        KtCancelTimedEvent(_pending);
    _pending = nullptr;
}

// Clearing _shown as well keeps the destructor from popping down a shell that is gone.
void KwItemBubble::_forgetWidgets() {
    _cancelPending();
    _owner = nullptr;
    _anchor = nullptr;
    _shell = nullptr;
    _label = nullptr;
    _text = "";
    _shown = 0;
}

// Works out the shell's root position from the anchor, or from the owner when no anchor is set. It
// needs the widgets to exist, which _place() checks. The label's size is computed from _text, not
// read from the widget, because setText() places the bubble before the label receives the new
// string. Negative results become 0.
void KwItemBubble::placement(int* xOut, int* yOut) const {
    Widget anchor = _anchor ? _anchor : _owner;
    Position x = 0, y = 0;
    Dimension width = 0, height = 0, border = 0;
    XtVaGetValues(anchor, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, XmNborderWidth,
                  &border, nullptr);
    Position rootX = 0, rootY = 0;
    XtTranslateCoords(anchor, 0, 0, &rootX, &rootY);
    XmFontList fontList = nullptr;
    Dimension marginWidth = 0, marginHeight = 0, labelBorder = 0;
    XtVaGetValues(_label, XmNfontList, &fontList, XmNmarginWidth, &marginWidth, XmNmarginHeight,
                  &marginHeight, XmNborderWidth, &labelBorder, nullptr);
    KwXmStr text(_text.isNull() ? "" : _text.chars());
    Dimension textWidth = 0, textHeight = 0;
    if (fontList && !text.isNull()) {
        textWidth = XmStringWidth(fontList, text.xmString());
        textHeight = XmStringHeight(fontList, text.xmString());
    }
    int px = 0, py = 0;
    if (_centred) {
        const int outerWidth = width + 2 * border;
        const int outerHeight = height + 2 * border;
        // Half the label's outer width, so its middle falls on the anchor's. Anchor at root x 100,
        // width 80, no border, text 60, label border 1 and margin 5: 100 + 40 - 36 = 104.
        int subtrahend = (textWidth / 2 + labelBorder + marginWidth) % 32768;
        px = rootX + outerWidth / 2 - subtrahend;
        if (_below)
            py = rootY + outerHeight;
        else
            py = rootY - border - (2 * labelBorder + 2 * marginHeight + textHeight);
    } else {
        // Taking off the anchor's own position makes the offsets count from its parent's origin:
        // root x 130, x 30 and offset 10 give 110 for an anchor without border.
        px = rootX + _offsetX - x;
        py = rootY + _offsetY - y;
    }
    *xOut = std::max(0, px);
    *yOut = std::max(0, py);
}

void KwItemBubble::_place() {
    if (!_shell || !_label)
        return;
    int x = 0, y = 0;
    placement(&x, &y);
    XtVaSetValues(_shell, XmNx, Position(x), XmNy, Position(y), nullptr);
}

void KwItemBubble::popup() {
    if (!_shell)
        return;
    // Placed anew each time, before it is shown, since the owner may have moved or the text
    // changed.
    _place();
    XtPopup(_shell, XtGrabNone);
    _shown = 1;
}

void KwItemBubble::popdown() {
    if (_shell)
        XtPopdown(_shell);
    _shown = 0;
}

// Has no effect before create(), when there is no label. Equal text skips the label update, but
// the alignment is still applied.
void KwItemBubble::setText(const KtStr& text, bool leftAligned) {
    if (!_label)
        return;
    if (!(text == _text)) {
        _text = text;
        // A hidden bubble needs no move now, because popup() places it.
        if (_shown)
            _place();
        KwSetLabelString(_label, _text.chars());
    }
    XtVaSetValues(_label, XmNalignment, leftAligned ? XmALIGNMENT_BEGINNING : XmALIGNMENT_CENTER,
                  nullptr);
}

void KwItemBubble::_enter(Widget, XtPointer clientData, XEvent*, Boolean*) {
    KwItemBubble* self = static_cast<KwItemBubble*>(clientData);
    self->_cancelPending();
    // Stops the quick mode from ending while the pointer rests on this owner.
    cancelCoolDown();
    if (self->_shown)
        return;
    if (quickFollowFlag) {
        if (self->_filterAgrees())
            self->popup();
        return;
    }
    self->_pending =
        KwSchedule(XtWidgetToApplicationContext(self->_owner), showDelay, _showTimer, self);
}

void KwItemBubble::_showTimer(KtTimedEvent*, void* userData) {
    KwItemBubble* self = static_cast<KwItemBubble*>(userData);
    // The event has fired; clearing the pointer first keeps _cancelPending() from cancelling it
    // again.
    self->_pending = nullptr;
    // The filter is asked when the delay ends, not on entry. A refusal also leaves the quick mode
    // off.
    if (!self->_filterAgrees())
        return;
    self->popup();
    quickFollowFlag = true;
}

// Leaving before the delay has passed cancels the timer, so no bubble appears. In quick mode the
// cool-down is started unless one is already running.
void KwItemBubble::_leave(Widget, XtPointer clientData, XEvent*, Boolean*) {
    KwItemBubble* self = static_cast<KwItemBubble*>(clientData);
    self->popdown();
    self->_cancelPending();
    if (quickFollowFlag && !coolDownTimer)
        coolDownTimer = KwSchedule(XtWidgetToApplicationContext(self->_owner), coolDown,
                                   coolDownEnded, nullptr);
}

void KwItemBubble::_ownerDestroyed(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwItemBubble*>(clientData)->_forgetWidgets();
}

namespace {

void freeBubble(Widget, XtPointer clientData, XtPointer) {
    delete static_cast<KwItemBubble*>(clientData);
}

} // namespace

// The bubble belongs to the owner widget and is deleted in its destroy callback, so the caller
// must not delete the returned pointer. A null text counts as empty.
KwItemBubble* KwCreateItemBubble(Widget owner, const char* name, const char* text,
                                 bool leftAligned) {
    KwItemBubble* bubble = new KwItemBubble;
    bubble->create(owner, name);
    bubble->setText(KtStr(text ? text : ""), leftAligned);
    // Registered after the bubble's own destroy callback, which forgets the widgets first.
    XtAddCallback(owner, XmNdestroyCallback, freeBubble, bubble);
    return bubble;
}

KwItemBubble* KwAttachBubble(Widget owner, const char* name, const char* text) {
    return KwCreateItemBubble(owner, name, text, false);
}
