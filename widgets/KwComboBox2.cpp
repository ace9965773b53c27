/*
 * Builds a combo box from Motif widgets: a text field with an arrow button, and a popup shell
 * holding a list. The list owns the items and their selection; the field's text and _currentIndex
 * are copies, refreshed after a programmatic selection or when the popup closes with its choice
 * taken. Opening grabs the pointer and puts the arrow in the Xt grab cascade, and every way of
 * closing releases both. Pointer, key and timer handlers decide whether a close takes the
 * selection or drops it. create() must run before items are added or the popup is opened.
 */
#include "widgets/KwComboBox2.h"

#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <Xm/ArrowB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/VendorS.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

namespace {

// An action that does nothing: bound to a button press, it takes the place of whatever the list's
// default translations would do there.
void doNothing(Widget, XEvent*, String*, Cardinal*) {}

// The "DoNothing" action and the list translations that bind button 2 to it, made once per
// application context (an action table belongs to one context).
XtTranslations listTranslations(XtAppContext context) {
    struct Entry {
        XtAppContext context;
        XtTranslations translations;
    };
    // Shared by all combo boxes of the process and searched linearly. A second box in the same
    // context gets the table already parsed, so the action is not registered again.
    static std::vector<Entry> entries;
    for (const Entry& e : entries)
        if (e.context == context)
            return e.translations;
    static XtActionsRec actions[] = {{const_cast<String>("DoNothing"), doNothing}};
    XtAppAddActions(context, actions, 1);
    XtTranslations t = XtParseTranslationTable("#override <Btn2Down>: DoNothing()");
    entries.push_back({context, t});
    return t;
}

// The widget's rectangle in root coordinates.
void rootRect(Widget w, int* x, int* y, int* width, int* height) {
    // XtVaGetValues writes through these pointers in the resource's own size, so the variables
    // must be Dimension and not int; the results are widened to int only at the end.
    Dimension wd = 0, ht = 0;
    XtVaGetValues(w, XmNwidth, &wd, XmNheight, &ht, nullptr);
    Position rx = 0, ry = 0;
    XtTranslateCoords(w, 0, 0, &rx, &ry);
    *x = rx;
    *y = ry;
    *width = wd;
    *height = ht;
}

// X reports a wheel turn as a press and release of button 4 or 5. Those must scroll the list and
// not count as a click that picks an item.
bool isWheel(unsigned int button) {
    return button == 4 || button == 5;
}

} // namespace

// Widget pointers stay null until create(), which is how the setters know whether to apply a value
// at once or only store it. List positions count from 1, so a _currentIndex of 0 means that no
// item is current.
KwComboBox2::KwComboBox2()
    : _alwaysNotify(false), _labelOffset(0), _callback(nullptr), _clientData(nullptr),
      _outerForm(nullptr), _label(nullptr), _innerForm(nullptr), _textField(nullptr),
      _arrowButton(nullptr), _popupShell(nullptr), _topShell(nullptr), _editable(false),
      _backgroundSet(false), _background(0), _popupShown(false), _cursorToEnd(false),
      _currentIndex(0), _columns(1), _visibleItemCount(10), _releaseSeen(false),
      _settingText(false), _pressedInList(false), _pointerGrabbed(false), _xtGrabbed(false),
      _closeTimer(0) {}

// Does not destroy the widgets, only detaches this object from them. If they went first,
// _outerDestroyed has already cleared _outerForm and the whole block is skipped, since nothing is
// left to detach from.
KwComboBox2::~KwComboBox2() {
    _cancelCloseTimer();
    if (_outerForm) {
        if (!_list.listBox()) {
            fprintf(stderr, "KwComboBox2: created without a list box\n");
            abort();
        }
        // A popup that is still up would leave the display grabbed.
        if (_popupShown)
            _close(false);
        // Xt finds a callback or handler by its function and client data together, so each removal
        // here must match its registration at the end of create(). One that is added there and
        // forgotten here would later be called with a dangling pointer.
        XtRemoveCallback(_outerForm, XmNdestroyCallback, _outerDestroyed, this);
        XtRemoveCallback(_arrowButton, XmNactivateCallback, _arrowActivated, this);
        XtRemoveCallback(_textField, XmNactivateCallback, _fieldActivated, this);
        XtRemoveCallback(_textField, XmNvalueChangedCallback, _valueChanged, this);
        XtRemoveEventHandler(_textField, KeyPressMask, False, _fieldKey, this);
        const EventMask pointer = ButtonPressMask | ButtonReleaseMask | EnterWindowMask;
        XtRemoveEventHandler(_popupShell, pointer, False, _shellPointer, this);
        XtRemoveEventHandler(_list.widget(), pointer, False, _shellPointer, this);
        XtRemoveEventHandler(_list.listWidget(), pointer, False, _shellPointer, this);
        XtRemoveEventHandler(_list.listWidget(), KeyPressMask, False, _listKey, this);
        if (Widget bar = _list.verticalScrollBar())
            XtRemoveEventHandler(bar, ButtonReleaseMask, False, _scrollRelease, this);
        XtRemoveEventHandler(_topShell, StructureNotifyMask, False, _topStructure, this);
    }
}

void KwComboBox2::create(Widget parent, const char* name) {
    create(parent, name, KwArgList());
}

// Column count, editability, label text, background and visible item count are read here, so they
// should be set beforehand. The outer form is left unmanaged; manage() makes it appear.
void KwComboBox2::create(Widget parent, const char* name, const KwArgList& args) {
    const int shadow = KwGetShadowThickness();
    const int highlight = KwGetHighlightThickness();
    _outerForm = XtCreateWidget(const_cast<char*>(name), xmFormWidgetClass, parent, args.args(),
                                Cardinal(args.count()));
    // Managed but never mapped: the button is not seen, yet the form has a default button of its
    // own.
    Widget dummy = XtVaCreateManagedWidget("dummyDefaultBtn", xmPushButtonWidgetClass, _outerForm,
                                           XmNmappedWhenManaged, False, XmNheight, 1,
                                           XmNshadowThickness, shadow, nullptr);
    XtVaSetValues(_outerForm, XmNdefaultButton, dummy, nullptr);

    // The label widget exists only if a label text was stored before this point. Without one, the
    // inner form is attached to the left edge of the outer form instead.
    if (!_labelText.isNull()) {
        XmString s = XmStringCreateLocalized(const_cast<char*>(_labelText.chars()));
        _label = XtVaCreateManagedWidget("label", xmLabelWidgetClass, _outerForm, XmNlabelString, s,
                                         XmNalignment, XmALIGNMENT_BEGINNING, XmNleftAttachment,
                                         XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
                                         XmNbottomAttachment, XmATTACH_FORM, nullptr);
        // The label widget keeps its own copy of the compound string, so this one is freed here.
        XmStringFree(s);
    }
    KwArgList inner;
    inner.attachForm("RTB");
    if (_label)
        inner.attachWidget("L", _label, _labelOffset);
    else
        inner.attachForm("L");
    // Created unmanaged and managed only after the frame, arrow and field are in place, so that
    // the form lays out its children once with their final sizes.
    _innerForm = XtCreateWidget("innerForm", xmFormWidgetClass, _outerForm, inner.args(),
                                Cardinal(inner.count()));
    Widget frame = XtVaCreateManagedWidget(
        "arrowFrame", xmFrameWidgetClass, _innerForm, XmNrightAttachment, XmATTACH_FORM,
        XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNnavigationType,
        XmNONE, XmNshadowType, XmSHADOW_IN, XmNshadowThickness, shadow, XmNtraversalOn, False,
        nullptr);
    _arrowButton =
        XtVaCreateManagedWidget("arrowButton", xmArrowButtonWidgetClass, frame, XmNarrowDirection,
                                XmARROW_DOWN, XmNdetailShadowThickness, shadow, XmNborderWidth, 0,
                                XmNhighlightThickness, 0, XmNmultiClick, XmMULTICLICK_DISCARD,
                                XmNnavigationType, XmNONE, XmNshadowThickness, 0, nullptr);
    KwArgList field;
    field.attachForm("LTB");
    field.attachWidgetNoOffset("R", frame);
    field.add(XmNshadowThickness, shadow);
    field.add(XmNhighlightThickness, highlight);
    field.add(XmNcolumns, _columns);
    field.add(XmNcursorPositionVisible, _editable);
    if (!_editable) {
        field.add(XmNmarginHeight, 1);
        field.add(XmNmarginWidth, 2);
        field.add(XmNverifyBell, False);
    }
    if (_backgroundSet)
        field.add(XmNbackground, XtArgVal(_background));
    _textField = XtCreateManagedWidget("comboBoxText", xmTextFieldWidgetClass, _innerForm,
                                       field.args(), Cardinal(field.count()));
    KwSetTextEditable(_textField, _editable);

    // Read back from the finished field because resources and fonts may have changed what was
    // asked for. Frame, arrow and list take these values so that they match the field.
    Dimension fieldHighlight = 0, fieldHeight = 0;
    Pixel fieldBackground = 0, fieldForeground = 0;
    XmFontList fontList = nullptr;
    XtVaGetValues(_textField, XmNhighlightThickness, &fieldHighlight, XmNheight, &fieldHeight,
                  XmNbackground, &fieldBackground, XmNforeground, &fieldForeground, XmNfontList,
                  &fontList, nullptr);
    // The field draws its highlight border inside its own height while the frame has none. With a
    // highlight of 2 the frame is inset by 2 pixels at top and bottom and lines up with the
    // field's shadow.
    XtVaSetValues(frame, XmNtopOffset, int(fieldHighlight), XmNbottomOffset, int(fieldHighlight),
                  XmNbackground, fieldBackground, XmNheight, fieldHeight, nullptr);
    // Square: without a width of its own the arrow button is one pixel wide in its frame.
    XtVaSetValues(_arrowButton, XmNbackground, fieldBackground, XmNheight, fieldHeight, XmNwidth,
                  fieldHeight, nullptr);
    XtManageChild(_innerForm);

    // Override-redirect keeps the window manager from decorating or placing the shell, so _place()
    // alone decides where it goes. As a popup child of the outer form it is destroyed along with
    // it.
    _popupShell = XtVaCreatePopupShell(
        "comboBoxShell", vendorShellWidgetClass, _outerForm, XmNbackground, fieldBackground,
        XmNborderWidth, 0, XmNallowShellResize, True, XmNoverrideRedirect, True, nullptr);
    // The popup list, with its button 2 bound to nothing (no drag out of the popup).
    XtTranslations translations = listTranslations(XtWidgetToApplicationContext(_outerForm));
    _list.leftMargin = _list.rightMargin = _list.topMargin = _list.bottomMargin = 2;
    _list.visibleItemCount = _visibleItemCount;
    _list.create(_popupShell, "comboBoxList");
    XtVaSetValues(_list.listWidget(), XmNbackground, fieldBackground, XmNfontList, fontList,
                  XmNforeground, fieldForeground, XmNscrollBarDisplayPolicy, XmSTATIC, nullptr);
    // Merged into the list's own translations, as at creation.
    XtOverrideTranslations(_list.listWidget(), translations);
    _list.setManaged(true);

    // Finds the shell of the window that contains the box. Its structure events tell when that
    // window moves or disappears while the popup is up.
    _topShell = _outerForm;
    while (_topShell && !XtIsShell(_topShell))
        _topShell = XtParent(_topShell);

    // Every registration from here on passes this object as client data and has its counterpart in
    // the destructor; keep the two in step.
    XtAddCallback(_outerForm, XmNdestroyCallback, _outerDestroyed, this);
    XtAddCallback(_arrowButton, XmNactivateCallback, _arrowActivated, this);
    XtAddCallback(_textField, XmNactivateCallback, _fieldActivated, this);
    XtAddCallback(_textField, XmNvalueChangedCallback, _valueChanged, this);
    XtAddEventHandler(_textField, KeyPressMask, False, _fieldKey, this);
    // The pointer events of the popup arrive at the shell (Xt hands presses outside the grab
    // cascade to the spring-loaded shell), at the list's form (the grab window) or at the list.
    const EventMask pointer = ButtonPressMask | ButtonReleaseMask | EnterWindowMask;
    XtAddEventHandler(_popupShell, pointer, False, _shellPointer, this);
    XtAddEventHandler(_list.widget(), pointer, False, _shellPointer, this);
    XtAddEventHandler(_list.listWidget(), pointer, False, _shellPointer, this);
    XtAddEventHandler(_list.listWidget(), KeyPressMask, False, _listKey, this);
    if (Widget bar = _list.verticalScrollBar())
        XtAddEventHandler(bar, ButtonReleaseMask, False, _scrollRelease, this);
    XtAddEventHandler(_topShell, StructureNotifyMask, False, _topStructure, this);
}

// Before create() the value is only stored; afterwards the field is changed at once too.
void KwComboBox2::setColumns(int columns) {
    _columns = columns;
    if (_textField)
        XtVaSetValues(_textField, XmNcolumns, columns, nullptr);
}

void KwComboBox2::setEditable(bool editable) {
    _editable = editable;
    if (_textField)
        KwSetTextEditable(_textField, editable);
}

// After create() the new text becomes visible only if a label widget was built then; otherwise it
// is just stored.
void KwComboBox2::setLabelText(const KtStr& text) {
    _labelText = text;
    if (_outerForm && _label)
        setLabel(text);
}

// Changes the shown label only; _labelText keeps its former value.
void KwComboBox2::setLabel(const KtStr& text) {
    KwSetLabelString(_label, text.charsOrEmpty());
}

void KwComboBox2::manage() {
    XtManageChild(_outerForm);
}

// The popup is a separate window that would stay up with its grabs after the form is gone, so it
// is closed first, without taking a selection.
void KwComboBox2::unmanage() {
    if (_popupShown)
        _close(false);
    XtUnmanageChild(_outerForm);
}

bool KwComboBox2::isManaged() const {
    return _outerForm && XtIsManaged(_outerForm);
}

// Items.

void KwComboBox2::addItem(const char* text, void* closure) {
    KwListBoxAddItem(_list.listBox(), text, closure);
    _list.updateItems();
    // A count of 1 after the insertion means the list was empty before. A box that cannot be typed
    // into then shows its first item, without a callback.
    if (!_editable && KwListBoxGetItemCount(_list.listBox()) == 1)
        selectText(text, false);
}

void KwComboBox2::setItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures) {
    // Must be counted before the items are added, as afterwards there is no telling whether the
    // list was empty. Adding to a list that already has items leaves the selection alone.
    const int before = itemCount();
    _list.addItems(texts, closures);
    // The list holds exactly these items: a box that is not editable shows the first.
    if (before == 0 && texts.count() > 0 && !_editable)
        selectText(texts[0].charsOrEmpty(), false);
}

void KwComboBox2::clear() {
    KwListBoxDeleteAllItems(_list.listBox());
    _list.updateItems();
    // With no items left there is no current position. An editable box keeps the text in its
    // field; the others are blanked, without a callback.
    _currentIndex = 0;
    if (!_editable)
        setText("");
}

void KwComboBox2::removeItem(void* closure) {
    // Positions count from 1, so 0 means that the closure is not in the list and nothing is
    // removed.
    int p = KwListBoxFindClosure(_list.listBox(), closure);
    if (p)
        removeAt(p);
}

void KwComboBox2::removeItems(void* firstClosure, int count) {
    int p = KwListBoxFindClosure(_list.listBox(), firstClosure);
    if (!p)
        return;
    // The position stays fixed because each deletion moves the next item into it. With five items,
    // a start at 3 and a count of 2, the former items 3 and 4 go. A count that is too large stops
    // at the end of the list.
    for (int i = 0; i < count && p <= KwListBoxGetItemCount(_list.listBox()); ++i)
        removeAt(p);
}

void KwComboBox2::removeAt(int position) {
    if (position < 1 || position > KwListBoxGetItemCount(_list.listBox()))
        return;
    // Keeps _currentIndex on the same item across the deletion. With item 5 current, removing item
    // 2 makes it 4, removing item 7 changes nothing, and removing item 5 itself clears the field
    // and sets the index to 0. The client is not called back.
    if (position == _currentIndex) {
        setText("");
        _currentIndex = 0;
    } else if (position < _currentIndex) {
        --_currentIndex;
    }
    KwListBoxDeletePos(_list.listBox(), position);
    _list.updateItems();
    // An empty list keeps the field's configured columns and maximum length, so that an
    // editable combo box can still take a typed text of any length.
    if (KwListBoxGetItemCount(_list.listBox()) == 0)
        _currentIndex = 0;
}

int KwComboBox2::itemCount() const {
    return KwListBoxGetItemCount(_list.listBox());
}

bool KwComboBox2::hasText(const char* text) const {
    return KwListBoxContainsText(_list.listBox(), text);
}

bool KwComboBox2::hasClosure(void* closure) const {
    return KwListBoxContainsClosure(_list.listBox(), closure);
}

int KwComboBox2::positionOf(void* closure) const {
    return KwListBoxFindClosure(_list.listBox(), closure);
}

void* KwComboBox2::closureAt(int position) const {
    return KwListBoxClosureAt(_list.listBox(), position);
}

KtArray<void*> KwComboBox2::allClosures() const {
    KtArray<void*> result;
    const int n = itemCount();
    result.allocate(n);
    // Array indexes start at 0 and list positions at 1, hence the shift by one.
    for (int i = 0; i < n; ++i)
        result[i] = KwListBoxClosureAt(_list.listBox(), i + 1);
    return result;
}

// Selection.

void KwComboBox2::_refreshAfterSelect() {
    // Copies the list's selection into the field and _currentIndex. Without a selection the index
    // becomes 0 but the field keeps its text, which in an editable box may have been typed.
    if (KwListBoxHasSelection(_list.listBox())) {
        setText(KwListBoxGetSelectedText(_list.listBox()));
        _currentIndex = KwListBoxGetSelectedPos(_list.listBox());
        _showSelection();
    } else {
        _currentIndex = 0;
    }
}

void KwComboBox2::_showSelection() {
    _list.showSelection();
}

void KwComboBox2::selectText(const char* text, bool notify) {
    // A text that is not found gives 0: the list's selection stays as it was, and the refresh
    // below copies that one into the field again.
    int p = KwListBoxTextPos(_list.listBox(), text);
    if (p) {
        XmListSelectPos(_list.listWidget(), p, notify ? True : False);
        XmListSetPos(_list.listWidget(), p);
    }
    _refreshAfterSelect();
}

void KwComboBox2::selectClosure(void* closure, bool notify) {
    // The old index is saved because _refreshAfterSelect() overwrites it. Going from item 2 to
    // item 5 calls the client; selecting item 2 again does so only with _alwaysNotify. An unknown
    // closure returns before the field or index is touched.
    const int before = _currentIndex;
    if (!KwListBoxSelectClosure(_list.listBox(), closure, false))
        return;
    _list.updateItems();
    _refreshAfterSelect();
    if (notify && _callback && (_alwaysNotify || _currentIndex != before))
        _callback(this, _clientData);
}

void KwComboBox2::selectPosition(int position, bool notify) {
    if (position < 1 || position > itemCount())
        return;
    // The list is told only once the field and the current index show the new item, so a
    // client reading the box from its callback sees the selection it is told of.
    KwListBoxSelectPos(_list.listBox(), position, false);
    _list.updateItems();
    _refreshAfterSelect();
    if (notify)
        _list.notifySelection();
}

bool KwComboBox2::hasSelection() const {
    return KwListBoxHasSelection(_list.listBox());
}

KtStr KwComboBox2::selectedText() const {
    return KwListBoxGetSelectedText(_list.listBox());
}

// This is the item selected in the list. In an editable box the field may hold something else,
// which text() returns.
KtStr KwComboBox2::currentText() const {
    return selectedText();
}

void* KwComboBox2::selectedClosure() const {
    return KwListBoxGetSelectedClosure(_list.listBox());
}

void KwComboBox2::setItemText(void* closure, const char* text) {
    if (!KwListBoxSetClosureTextKeepPositions(_list.listBox(), closure, text))
        return;
    // The field holds a copy of the selected item's text, so it must be rewritten when that item
    // is renamed. Renaming another item leaves the field alone.
    if (KwListBoxHasSelection(_list.listBox()) &&
        KwListBoxGetSelectedClosure(_list.listBox()) == closure)
        setText(text);
}

void KwComboBox2::replaceClosure(void* oldClosure, void* newClosure) {
    KwListBoxReplaceClosure(_list.listBox(), oldClosure, newClosure);
}

void KwComboBox2::swapItems(void* closureA, void* closureB) {
    KwListBoxSwapClosures(_list.listBox(), closureA, closureB);
}

void KwComboBox2::swapPositions(int a, int b) {
    KwListBoxSwapPositions(_list.listBox(), a, b);
}

void KwComboBox2::setArrowSensitive(bool sensitive) {
    XtSetSensitive(_arrowButton, sensitive ? True : False);
}

// Compares against the stored index without updating it, so it must be called before _currentIndex
// takes the new value.
void KwComboBox2::notifyIfChanged(int newIndex) {
    if (_callback && (_alwaysNotify || newIndex != _currentIndex))
        _callback(this, _clientData);
}

// Stepping with the arrow keys: the bell at either end, no wrapping; nothing without a
// selection.
void KwComboBox2::selectPrevious() {
    if (!KwListBoxHasSelection(_list.listBox()))
        return;
    int p = KwListBoxGetSelectedPos(_list.listBox());
    if (p <= 1) {
        XBell(XtDisplay(_textField), 100);
        return;
    }
    // Selected quietly, then the client is called directly below. The position has certainly
    // changed here, so neither _alwaysNotify nor a comparison is needed.
    selectPosition(p - 1, false);
    _currentIndex = p - 1;
    if (_callback)
        _callback(this, _clientData);
}

void KwComboBox2::selectNext() {
    if (!KwListBoxHasSelection(_list.listBox()))
        return;
    int p = KwListBoxGetSelectedPos(_list.listBox());
    // With three items and the third selected, p is 3 and the bell rings; from the second, item 3
    // is selected.
    if (p >= itemCount()) {
        XBell(XtDisplay(_textField), 100);
        return;
    }
    selectPosition(p + 1, false);
    _currentIndex = p + 1;
    if (_callback)
        _callback(this, _clientData);
}

// The field's text.

void KwComboBox2::setText(const char* text) {
    if (!_textField)
        return;
    // Setting the string makes the field call its value-changed callbacks before returning. The
    // flag tells _valueChanged that the change comes from the program, so that only the user's
    // edits reach the client.
    _settingText = true;
    XmTextFieldSetString(_textField, const_cast<char*>(text ? text : ""));
    if (_cursorToEnd)
        XmTextFieldSetInsertionPosition(_textField, XmTextFieldGetLastPosition(_textField));
    _settingText = false;
}

void KwComboBox2::setText(const KtStr& text) {
    setText(text.charsOrEmpty());
}

KtStr KwComboBox2::text() const {
    return KwTextFieldGetString(_textField);
}

// The popup.

void KwComboBox2::_place() {
    Position fx = 0, fy = 0;
    Dimension fieldHeight = 0, innerWidth = 0, shellHeight = 0;
    XtVaGetValues(_textField, XmNx, &fx, XmNy, &fy, XmNheight, &fieldHeight, nullptr);
    XtVaGetValues(_innerForm, XmNwidth, &innerWidth, nullptr);
    // The shell's height is known only once it is realized and its list laid out, and the choice
    // between below and above depends on it.
    if (!XtIsRealized(_popupShell))
        XtRealizeWidget(_popupShell);
    XtVaGetValues(_popupShell, XmNheight, &shellHeight, nullptr);
    const int screenHeight = HeightOfScreen(XtScreen(_textField));
    Position rx = 0, ry = 0;
    XtTranslateCoords(_textField, fx, fy, &rx, &ry);
    int x = rx - 4;
    if (x < 0)
        x = 0;
    // Below the field if it fits, otherwise above. With ry 900, a field height of 30, a shell
    // height of 200 and a screen height of 1024, the lower edge would be at 1130, so y becomes
    // 700.
    int y = ry + fieldHeight;
    if (y + shellHeight > screenHeight)
        y = ry - shellHeight;
    XtVaSetValues(_popupShell, XmNx, x, XmNy, y, XmNwidth, int(innerWidth) + 4, nullptr);
}

// The order matters: the shell is placed before it is shown, and the pointer is grabbed only
// afterwards, because a grab fails on a window that is not viewable. A popup that is already open
// is closed first without taking its selection.
void KwComboBox2::popup() {
    if (_popupShown)
        _close(false);
    if (_currentIndex > 0)
        _showSelection();
    _place();
    XtVaSetValues(_arrowButton, XmNarrowDirection, XmARROW_UP, nullptr);
    XtPopupSpringLoaded(_popupShell);
    _popupShown = true;
    _grabPointer();
    if (!_pointerGrabbed) {
        // Without the pointer the popup could not be closed by a press outside it.
        _close(false);
        return;
    }
    // The spring-loaded popup shuts other widgets out of user input. Adding the arrow to the
    // cascade keeps it working, so that a click on it can close the popup again.
    XtAddGrab(_arrowButton, False, False);
    _xtGrabbed = true;
    // Keys must go to the popup now, so that Return reaches _listKey.
    XSetInputFocus(XtDisplay(_popupShell), XtWindow(_popupShell), RevertToParent, CurrentTime);
}

void KwComboBox2::_grabPointer() {
    Display* d = XtDisplay(_outerForm);
    Cursor cursor = XCreateFontCursor(d, 94);
    // With owner events on, events over the application's own windows are reported to those
    // windows as usual; those outside go to the list's form, where _shellPointer sees the press
    // that closes the popup.
    int result =
        XGrabPointer(d, XtWindow(_list.widget()), True, ButtonPressMask | ButtonReleaseMask,
                     GrabModeAsync, GrabModeAsync, 0, cursor, XtLastTimestampProcessed(d));
    // The server keeps the cursor for as long as the grab uses it, so our reference can be dropped
    // at once.
    XFreeCursor(d, cursor);
    _pointerGrabbed = result == GrabSuccess;
}

// Each grab has its own flag, so this may be called after a partly failed popup() or twice in a
// row. The flush sends the ungrab to the server now instead of with some later request.
void KwComboBox2::_releaseGrabs() {
    if (_pointerGrabbed) {
        XUngrabPointer(XtDisplay(_outerForm), CurrentTime);
        XFlush(XtDisplay(_outerForm));
        _pointerGrabbed = false;
    }
    if (_xtGrabbed) {
        XtRemoveGrab(_arrowButton);
        _xtGrabbed = false;
    }
}

void KwComboBox2::popdown() {
    if (_popupShown)
        _close(false);
}

// With take, the list's selection becomes the box's value; without it, field and _currentIndex
// keep what they had.
void KwComboBox2::_close(bool take) {
    _pressedInList = false;
    KwResetCursor(_popupShell);
    KwResetCursor(_textField);
    const bool selected = KwListBoxHasSelection(_list.listBox());
    if (take && selected)
        setText(KwListBoxGetSelectedText(_list.listBox()));
    XtVaSetValues(_arrowButton, XmNarrowDirection, XmARROW_DOWN, nullptr);
    _releaseGrabs();
    XtPopdown(_popupShell);
    _popupShown = false;
    // The client is called last, with the grabs released and the popup down, so it can open a
    // window of its own. If item 2 was current and 5 is selected, it is called; if 2 is selected
    // again, only with _alwaysNotify. Without a selection the index becomes 0.
    if (take) {
        int newIndex = selected ? KwListBoxGetSelectedPos(_list.listBox()) : 0;
        int before = _currentIndex;
        _currentIndex = newIndex;
        if (_callback && (_alwaysNotify || newIndex != before))
            _callback(this, _clientData);
    }
}

// Works in root coordinates because the events come from several widgets and their window-relative
// positions do not compare.
bool KwComboBox2::_insideList(int rootX, int rootY) const {
    int x = 0, y = 0, w = 0, h = 0;
    rootRect(_list.listWidget(), &x, &y, &w, &h);
    return rootX >= x && rootX <= x + w && rootY >= y && rootY <= y + h;
}

// Handlers.

void KwComboBox2::_arrowActivated(Widget, XtPointer client, XtPointer) {
    auto* self = static_cast<KwComboBox2*>(client);
    // The release that ends this click must not count as a pick from the list. _shellPointer drops
    // one release when the flag is set.
    self->_releaseSeen = true;
    if (self->_popupShown)
        self->_close(true);
    else
        self->popup();
}

void KwComboBox2::_fieldActivated(Widget, XtPointer client, XtPointer) {
    static_cast<KwComboBox2*>(client)->popup();
}

void KwComboBox2::_valueChanged(Widget, XtPointer client, XtPointer) {
    auto* self = static_cast<KwComboBox2*>(client);
    if (!self->_settingText && self->_callback)
        self->_callback(self, self->_clientData);
}

// Runs when the widgets are destroyed before this object. The grabs are dealt with first, because
// releasing the pointer still needs _outerForm for its display. The cleared pointers then make the
// destructor skip its removals and setText() do nothing.
void KwComboBox2::_outerDestroyed(Widget, XtPointer client, XtPointer) {
    auto* self = static_cast<KwComboBox2*>(client);
    self->_cancelCloseTimer();
    // The widgets go with their parent; the pointer grab must not outlive them (the Xt grabs
    // go with their widgets).
    if (self->_popupShown) {
        self->_xtGrabbed = false;
        self->_releaseGrabs();
        self->_popupShown = false;
    }
    self->_outerForm = nullptr;
    self->_label = nullptr;
    self->_textField = nullptr;
    self->_arrowButton = nullptr;
    self->_popupShell = nullptr;
    self->_innerForm = nullptr;
    self->_topShell = nullptr;
}

void KwComboBox2::_fieldKey(Widget, XtPointer client, XEvent* event, Boolean*) {
    auto* self = static_cast<KwComboBox2*>(client);
    // An insensitive arrow button disables stepping with the keys too.
    if (!XtIsSensitive(self->_arrowButton))
        return;
    KeySym key = XLookupKeysym(&event->xkey, 0);
    if (key == XK_Up || key == XK_KP_Up)
        self->selectPrevious();
    else if (key == XK_Down || key == XK_KP_Down)
        self->selectNext();
}

void KwComboBox2::_shellPointer(Widget, XtPointer client, XEvent* event, Boolean*) {
    auto* self = static_cast<KwComboBox2*>(client);
    if (!self->_popupShown)
        return;
    if (event->type == ButtonPress) {
        int x = 0, y = 0, w = 0, h = 0;
        rootRect(self->_popupShell, &x, &y, &w, &h);
        const int px = event->xbutton.x_root, py = event->xbutton.y_root;
        const bool inShell = px >= x && px < x + w && py >= y && py < y + h;
        // A press outside the shell cancels. The arrow is excepted because its own callback closes
        // the popup; closing it here first would make that callback open it again.
        if (!inShell && event->xbutton.window != XtWindow(self->_arrowButton)) {
            self->_close(false);
            return;
        }
        if (self->_insideList(px, py) && !isWheel(event->xbutton.button)) {
            self->_pressedInList = true;
            // A new click in the list: the release of an earlier one no longer counts.
            self->_releaseSeen = false;
        }
    } else if (event->type == ButtonRelease) {
        if (self->_releaseSeen) {
            self->_releaseSeen = false;
            return;
        }
        // A press that began in the list counts even if the pointer has left it by the release.
        // Wheel buttons are skipped so that scrolling keeps the popup open, and a pending timer
        // prevents a second one.
        if ((self->_pressedInList ||
             self->_insideList(event->xbutton.x_root, event->xbutton.y_root)) &&
            event->xbutton.window != XtWindow(self->_arrowButton) &&
            !isWheel(event->xbutton.button) && !self->_closeTimer)
            // Closed once the list has handled the release too, so that a click's selection
            // is the one taken.
            self->_closeTimer = XtAppAddTimeOut(
                XtWidgetToApplicationContext(self->_list.listWidget()), 0, _closeTaking, self);
    } else if (event->type == EnterNotify) {
        XSetInputFocus(XtDisplay(self->_popupShell), XtWindow(self->_popupShell), RevertToParent,
                       CurrentTime);
    }
}

void KwComboBox2::_closeTaking(XtPointer client, XtIntervalId*) {
    auto* self = static_cast<KwComboBox2*>(client);
    // The timeout has fired and its id is no longer valid, so it is cleared before anything could
    // try to remove it. The popup may have been closed in the meantime, hence the test.
    self->_closeTimer = 0;
    if (self->_popupShown)
        self->_close(true);
}

void KwComboBox2::_cancelCloseTimer() {
    if (_closeTimer)
        XtRemoveTimeOut(_closeTimer);
    _closeTimer = 0;
}

void KwComboBox2::_listKey(Widget, XtPointer client, XEvent* event, Boolean*) {
    auto* self = static_cast<KwComboBox2*>(client);
    KeySym key = XLookupKeysym(&event->xkey, 0);
    if (key == XK_Return || key == XK_KP_Enter) {
        if (self->_popupShown)
            self->_close(true);
        self->_pressedInList = false;
    } else if (key == XK_Escape) {
        self->_pressedInList = false;
    }
}

void KwComboBox2::_scrollRelease(Widget, XtPointer client, XEvent* event, Boolean*) {
    auto* self = static_cast<KwComboBox2*>(client);
    // A scroll bar drag that ends over the list is not a pick: the flag makes _shellPointer ignore
    // that release.
    if (self->_insideList(event->xbutton.x_root, event->xbutton.y_root))
        self->_releaseSeen = true;
}

void KwComboBox2::_topStructure(Widget, XtPointer client, XEvent* event, Boolean*) {
    auto* self = static_cast<KwComboBox2*>(client);
    if (!self->_popupShown)
        return;
    // The window manager does not move an override-redirect shell along with the dialog, so the
    // popup is placed anew whenever the dialog moves or changes size.
    if (event->type == ConfigureNotify)
        self->_place();
    else if (event->type == UnmapNotify)
        // The dialog went away: the popup and its grabs go with it.
        self->_close(false);
}
