// The combo box: a text field with an arrow button beside it and, on demand, a popup list of
// items below (or above) the field. Each item has a text and a closure (an untyped client
// pointer compared by identity). One client callback runs when the user picks an item, steps
// through the items with the arrow keys or types into an editable field. Positions are 1-based.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"
#include "widgets/KwArgList.h"
#include "widgets/KwList.h"
#include "widgets/KwListBox.h"

// The toolkit-independent interface of a combo box.
class KuComboBox2 {
public:
    // Virtual so that deleting a combo box through a KuComboBox2 pointer also runs the destructor
    // of the class behind it.
    virtual ~KuComboBox2() {}
    virtual void addItem(const char* text, void* closure) = 0;
    virtual void setItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures) = 0;
    virtual void clear() = 0;
    virtual void removeItem(void* closure) = 0;
    virtual void removeItems(void* firstClosure, int count) = 0;
    virtual int itemCount() const = 0;
    virtual bool hasText(const char* text) const = 0;
    virtual bool hasClosure(void* closure) const = 0;
    virtual void selectText(const char* text, bool notify) = 0;
    virtual void selectClosure(void* closure, bool notify) = 0;
    virtual bool hasSelection() const = 0;
    virtual KtStr selectedText() const = 0;
    virtual KtStr currentText() const = 0;
    virtual void* selectedClosure() const = 0;
    virtual void* closureAt(int position) const = 0;
    virtual void setItemText(void* closure, const char* text) = 0;
    virtual void replaceClosure(void* oldClosure, void* newClosure) = 0;
    virtual void swapItems(void* closureA, void* closureB) = 0;
    virtual Widget widget() const = 0;
    virtual bool isCreated() const = 0;
    virtual bool hasLabel() const = 0;
    virtual void setLabel(const KtStr& text) = 0;
    virtual void create(Widget parent, const char* name) = 0;
    virtual void create(Widget parent, const char* name, const KwArgList& args) = 0;
};

// The Xt and Motif implementation of the interface. It keeps plain Widget handles, and _outerForm
// decides whether the combo box counts as created: widget() returns it and isCreated() tests it,
// so the two cannot disagree.
class KwComboBox2 : public KuComboBox2 {
public:
    // Receives the combo box and the client's own pointer, but neither the text nor the closure
    // chosen. The client asks the combo box for those, for example through selectedClosure() or
    // currentText().
    typedef void (*Callback)(KwComboBox2* comboBox, void* clientData);

    KwComboBox2();
    ~KwComboBox2() override;
    // A copy would hold the same widget handles and the same timer id as the original, and both
    // destructors would then act on them, so copying is ruled out.
    KwComboBox2(const KwComboBox2&) = delete;
    KwComboBox2& operator=(const KwComboBox2&) = delete;

    void addItem(const char* text, void* closure) override;
    void setItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures) override;
    void clear() override;
    // A closure that no item holds changes nothing.
    void removeItem(void* closure) override;
    void removeItems(void* firstClosure, int count) override;
    int itemCount() const override;
    bool hasText(const char* text) const override;
    bool hasClosure(void* closure) const override;
    void selectText(const char* text, bool notify) override;
    void selectClosure(void* closure, bool notify) override;
    bool hasSelection() const override;
    KtStr selectedText() const override;
    KtStr currentText() const override;
    void* selectedClosure() const override;
    void* closureAt(int position) const override;
    void setItemText(void* closure, const char* text) override;
    void replaceClosure(void* oldClosure, void* newClosure) override;
    void swapItems(void* closureA, void* closureB) override;
    Widget widget() const override { return _outerForm; }
    bool isCreated() const override { return _outerForm != nullptr; }
    // Asks about the label widget and not about the stored text: a text held in _labelText does
    // not by itself make this true.
    bool hasLabel() const override { return _label != nullptr; }
    void setLabel(const KtStr& text) override;
    void create(Widget parent, const char* name) override;
    void create(Widget parent, const char* name, const KwArgList& args) override;

    // Options; the ones that shape widgets take effect at creation.
    void setLabelOffset(int offset) { _labelOffset = offset; }
    // There is one slot: a second call replaces both the earlier callback and its client data, so
    // the pair stays matched.
    void setCallback(Callback callback, void* clientData) {
        _callback = callback;
        _clientData = clientData;
    }
    void setAlwaysNotify(bool on) { _alwaysNotify = on; }
    // Any Pixel value can be a real colour, 0 included, so no value could stand for "not set". The
    // separate flag records that a client chose one.
    void setBackground(Pixel pixel) {
        _background = pixel;
        _backgroundSet = true;
    }
    void setCursorToEnd(bool on) { _cursorToEnd = on; }
    // Stores the number and nothing more; this call does not itself resize a list that already
    // exists.
    void setVisibleItemCount(int count) { _visibleItemCount = count; }
    void setColumns(int columns);
    void setEditable(bool editable);
    void setLabelText(const KtStr& text);

    void manage();
    // A popup that is up is closed first, so that its grabs go with it.
    void unmanage();
    bool isManaged() const;
    void popup();
    void popdown();
    // Reads the combo box's own flag and does not ask the shell, so code that pops the shell up or
    // down must keep _popupShown in step.
    bool isPopupShown() const { return _popupShown; }

    void setText(const char* text);
    // A string literal picks the const char* overload, an exact match, while a KtStr comes here
    // without a conversion by the caller.
    void setText(const KtStr& text);
    KtStr text() const;

    void removeAt(int position);
    void selectPosition(int position, bool notify);
    void selectPrevious();
    void selectNext();
    void swapPositions(int a, int b);
    int positionOf(void* closure) const;
    KtArray<void*> allClosures() const;
    void setArrowSensitive(bool sensitive);
    void notifyIfChanged(int newIndex);
    int currentIndex() const { return _currentIndex; }
    int columns() const { return _columns; }

    // The widgets, for clients and tests.
    Widget textField() const { return _textField; }
    Widget arrowButton() const { return _arrowButton; }
    Widget popupShell() const { return _popupShell; }
    // Here and in listBox() a const combo box hands out parts of its list; _list is mutable so
    // that const members may also call list members that are not const.
    Widget listWidget() const { return _list.listWidget(); }
    KwListBox* listBox() const { return _list.listBox(); }
    // Changes made through this pointer reach the list without passing through the combo box's own
    // methods, so nothing here sees them happen.
    KwList* list() { return &_list; }

private:
    void _refreshAfterSelect();
    void _showSelection();
    void _place();
    void _close(bool take);
    void _grabPointer();
    void _releaseGrabs();
    bool _insideList(int rootX, int rootY) const;

    // Xt calls plain function pointers, so these handlers are static and can reach an object only
    // through the client data pointer given at registration.
    static void _arrowActivated(Widget, XtPointer, XtPointer);
    static void _fieldActivated(Widget, XtPointer, XtPointer);
    static void _valueChanged(Widget, XtPointer, XtPointer);
    static void _outerDestroyed(Widget, XtPointer, XtPointer);
    // These have Xt's event handler signature. The last argument starts out true, and a handler
    // that sets it to false keeps the event from the handlers and translations still to come.
    static void _fieldKey(Widget, XtPointer, XEvent*, Boolean*);
    static void _shellPointer(Widget, XtPointer, XEvent*, Boolean*);
    static void _listKey(Widget, XtPointer, XEvent*, Boolean*);
    static void _scrollRelease(Widget, XtPointer, XEvent*, Boolean*);
    // Has Xt's timer signature. Xt drops a timeout once it has fired, so an id kept beyond that
    // point no longer names a pending one.
    static void _closeTaking(XtPointer, XtIntervalId*);
    void _cancelCloseTimer();
    static void _topStructure(Widget, XtPointer, XEvent*, Boolean*);

    bool _alwaysNotify;
    int _labelOffset;
    KtStr _labelText;
    Callback _callback;
    void* _clientData;
    // Xt owns the widgets behind these handles and destroys children along with their parent, so a
    // handle that outlives its widget must not be used.
    Widget _outerForm;
    Widget _label;
    Widget _innerForm;
    Widget _textField;
    Widget _arrowButton;
    Widget _popupShell;
    Widget _topShell;
    // The popup list.
    mutable KwList _list;
    bool _editable;
    bool _backgroundSet;
    Pixel _background;
    bool _popupShown;
    bool _cursorToEnd;
    int _currentIndex;
    int _columns;
    int _visibleItemCount;
    bool _releaseSeen;
    bool _settingText;
    bool _pressedInList;
    // A pointer grab in the X server and an entry in Xt's grab list are separate things undone by
    // separate calls, so each has its own flag.
    bool _pointerGrabbed;
    bool _xtGrabbed;
    XtIntervalId _closeTimer;
};
