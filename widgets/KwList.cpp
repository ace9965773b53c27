/*
 * Builds a scrolled Motif list inside two nested forms, with an optional title line, child area
 * and button row around it, and keeps those parts in step with the items and the selection.
 * create() makes the widgets and hands the list to the handler, so the item and selection methods
 * need it to have run. Changes from the program go through the handler or the KwListBox functions,
 * mostly followed by updateItems(), which refreshes the button row. Changes by the user arrive as
 * Motif callbacks, which static functions turn into calls on the object and then into the caller's
 * own callbacks. The title, buttons and bubbles reach the list through the small client classes at
 * the end.
 */
#include "widgets/KwList.h"

#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>

#include <vector>

#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"

namespace {

// Motif "selectionPolicy" of each policy index.
const int motifPolicies[4] = {XmSINGLE_SELECT, XmBROWSE_SELECT, XmMULTIPLE_SELECT,
                              XmEXTENDED_SELECT};

// The array is sized once from the count, and the loop stops at whichever ends first, the cursor
// or the array, so no element is written past the end. An empty list gives an empty array.
template <class E> KtArray<E> listToArray(const KtList<E>& list) {
    KtArray<E> out;
    out.resize(list.count());
    int i = 0;
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd() && i < out.count(); cursor.next(), ++i)
        out[i] = *static_cast<const E*>(cursor.data());
    return out;
}

} // namespace

// Index 0 is single, 1 browse, 2 multiple and 3 extended selection. Anything else, such as -1 or
// 4, falls back to browse.
int KwList::motifPolicy(int index) {
    return index >= 0 && index <= 3 ? motifPolicies[index] : XmBROWSE_SELECT;
}

// Members are initialised in the order of their declaration, not of this list, so the class must
// declare the three client pointers before title, buttons and bubbles, which are built from them.
// A sampleWidth of -1 means no sample rows, and policy 1 is browse selection.
KwList::KwList()
    : _titleClient(new ListTitleClient(this)), _btnsClient(new ListBtnsClient(this)),
      _bubbleClient(new ItemBubbleClient(this)), _form(nullptr), _childArea(nullptr),
      _popupMenu(nullptr), listName("scrolledList"), selectionPolicy(1), childAreaWanted(false),
      sampleWidth(-1), visibleItemCount(0), styleShadow(true), leftMargin(15), rightMargin(15),
      topMargin(10), bottomMargin(15), title(_titleClient), buttons(_btnsClient),
      bubbles(_bubbleClient), childAreaOffset(KwGetNarrowScrollBars() ? 5 : 10),
      listBottomOffset(KwGetNarrowScrollBars() ? 5 : 10),
      listTopOffset(KwGetNarrowScrollBars() ? 2 : 5), _wheelScroll(nullptr),
      _barWheelScroll(nullptr), constantSize(true), itemBubblesWanted(false),
      quickNavigation(true) {}

KwList::~KwList() {
    if (_form) {
        // The callback goes first: Xt may put off the real destruction until the current event is
        // done, and _formDestroyed would then run on an object that no longer exists.
        XtRemoveCallback(_form, XmNdestroyCallback, _formDestroyed, this);
        _forgetWheel();
        XtDestroyWidget(_form);
        _form = nullptr;
    }
    // When the form was destroyed earlier, the block above is skipped and the wheel handles are
    // still set, because _formDestroyed leaves them alone; they are released here.
    _forgetWheel();
    // The button row was built on _btnsClient, so it is reset while that client still exists.
    buttons.reset();
    delete _btnsClient;
    delete _titleClient;
    delete _bubbleClient;
}

// The handles are cleared after removal, so a second call, as in the destructor, does not pass the
// same handle twice.
void KwList::_forgetWheel() {
    KwRemoveWheelScroll(_wheelScroll);
    KwRemoveWheelScroll(_barWheelScroll);
    _wheelScroll = nullptr;
    _barWheelScroll = nullptr;
}

// Null until create() has given the handler its list box, which is why the scroll bar getters and
// setPopupMenu() test the result.
Widget KwList::listWidget() const {
    return handler.listBox() ? handler.listBox()->list : nullptr;
}

void KwList::create(Widget parent, const char* name) {
    create(parent, name, KwArgList());
}

// The outer form takes the caller's arguments, and the inner form adds the margins. Title, button
// row and child area are made before the list because the list's attachments refer to their
// widgets. The outer form is left unmanaged; setManaged(true) shows it.
void KwList::create(Widget parent, const char* name, const KwArgList& callerArgs) {
    KwArgList args(callerArgs);
    XtArgVal unused = 0;
    // A shadow thickness among the caller's arguments wins over the style's value, which is added
    // only when none is found.
    if (styleShadow && !args.find(XmNshadowThickness, &unused))
        args.add(XmNshadowThickness, KwGetShadowThickness());
    _form = XmCreateForm(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    // The form can also go down with its parent, without this object asking for it; the callback
    // then clears the pointers that would dangle.
    XtAddCallback(_form, XmNdestroyCallback, _formDestroyed, this);

    KwArgList innerArgs;
    innerArgs.add(XmNresizePolicy, XmRESIZE_NONE);
    innerArgs.attachForm("LRTB");
    innerArgs.add(XmNleftOffset, leftMargin);
    innerArgs.add(XmNrightOffset, rightMargin);
    innerArgs.add(XmNtopOffset, topMargin);
    innerArgs.add(XmNbottomOffset, bottomMargin);
    Widget inner = XmCreateForm(_form, const_cast<char*>("innerForm"), innerArgs.args(),
                                Cardinal(innerArgs.count()));

    Widget titleForm = title.isWanted() ? title.createAtTop(inner) : nullptr;
    Widget buttonForm = buttons.createAtBottom(inner);
    _childArea = childAreaWanted ? KwCreateChildArea(inner, buttonForm, childAreaOffset) : nullptr;

    KwArgList listArgs;
    XmString sample[2] = {nullptr, nullptr};
    // Two dummy rows give the list a width to measure at creation. Wide and narrow letters
    // alternate to come near average text: a sampleWidth of 5 makes "WiWiW". The rows are deleted
    // again below, once the list has been created and managed.
    if (sampleWidth != -1) {
        KtStr text;
        for (int i = 0; i < sampleWidth; ++i)
            text += (i % 2 == 0) ? "W" : "i";
        sample[0] = KwXmStringCreate(text.charsOrEmpty());
        sample[1] = XmStringCopy(sample[0]);
        listArgs.add(XmNitems, XtArgVal(sample));
        listArgs.add(XmNitemCount, 2);
    }
    // With this policy the list keeps its width when longer items come in, and Motif offers a
    // horizontal scroll bar instead of growing the list.
    if (constantSize)
        listArgs.add(XmNlistSizePolicy, XmCONSTANT);
    listArgs.add(XmNresizePolicy, XmRESIZE_NONE);
    listArgs.add(XmNvisualPolicy, XmCONSTANT);
    listArgs.add(XmNscrollingPolicy, XmAPPLICATION_DEFINED);
    // XmCreateScrolledList passes its arguments to the scrolled window as well as to the list. The
    // attachments take effect on the scrolled window, since that is the direct child of the inner
    // form.
    listArgs.attachForm("LR");
    if (titleForm)
        listArgs.attachWidget("T", titleForm, listTopOffset);
    else
        listArgs.attachForm("T");
    // The list ends above the nearest part that exists: the child area, else the button row, else
    // the bottom edge of the inner form.
    if (_childArea)
        listArgs.attachWidget("B", _childArea, listBottomOffset);
    else if (buttonForm)
        listArgs.attachWidget("B", buttonForm, childAreaOffset);
    else
        listArgs.attachForm("B");
    // A count of 0 leaves the number of rows to Motif.
    if (visibleItemCount != 0)
        listArgs.add(XmNvisibleItemCount, visibleItemCount);
    listArgs.add(XmNshadowThickness, KwGetShadowThickness());
    listArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    const int policy = motifPolicy(selectionPolicy);
    listArgs.add(XmNselectionPolicy, policy);
    // XmNONE turns off Motif's jump to the next item that begins with a typed character.
    if (!quickNavigation)
        listArgs.add(XmNmatchBehavior, XmNONE);
    Widget list = XmCreateScrolledList(inner, const_cast<char*>(listName.charsOrEmpty()),
                                       listArgs.args(), Cardinal(listArgs.count()));
    // From here on listWidget() and verticalScrollBar() give results, so this must come before the
    // bubbles and the wheel set-up. The handler is given the Motif policy value, not the index.
    handler.adoptListBox(list);
    handler.setSelectionPolicy(policy);
    XtManageChild(list);

    if (itemBubblesWanted)
        bubbles.create();
    // Handles left from an earlier create() are released before they are overwritten.
    _forgetWheel();
    Widget bar = verticalScrollBar();
    if (bar) {
        // One helper serves the pointer over the rows and one serves it over the bar; both are
        // given the same bar and report to _wheel.
        _wheelScroll = KwAddWheelScroll(list, bar, _wheel, this);
        _barWheelScroll = KwAddWheelScroll(bar, bar, _wheel, this);
    }
    // The list keeps its own copies of the items, so both strings can be freed now. Position 1 is
    // deleted twice because the second row moves up to 1 after the first deletion.
    if (sample[0]) {
        XmStringFree(sample[0]);
        XmStringFree(sample[1]);
        XmListDeletePos(list, 1);
        XmListDeletePos(list, 1);
    }
    // Motif calls only the selection callback that fits the current policy. With all four
    // registered, setSelectionPolicy() can change the policy later without touching the callbacks.
    XtAddCallback(list, XmNbrowseSelectionCallback, _browse, this);
    XtAddCallback(list, XmNmultipleSelectionCallback, _multiple, this);
    XtAddCallback(list, XmNsingleSelectionCallback, _single, this);
    XtAddCallback(list, XmNextendedSelectionCallback, _extended, this);
    XtAddCallback(list, XmNdefaultActionCallback, _default, this);
    XtManageChild(inner);
}

// Runs whenever Xt destroys the form, through destroyWidgets() or with the parent. A null _form
// makes setManaged(), destroyWidgets() and the form part of the destructor do nothing.
void KwList::_formDestroyed(Widget, XtPointer clientData, XtPointer) {
    KwList* self = static_cast<KwList*>(clientData);
    self->buttons.reset();
    self->_form = nullptr;
    self->_childArea = nullptr;
}

// _form is not cleared here: _formDestroyed does that when Xt really destroys the widget, which
// can be after the current event.
void KwList::destroyWidgets() {
    if (_form)
        XtDestroyWidget(_form);
}

// Scroll bar values count from 0 and list positions from 1, so value 0 puts item 1 at the top and
// value 7 puts item 8 there.
void KwList::_wheel(int newValue, void* clientData) {
    KwList* self = static_cast<KwList*>(clientData);
    if (self->listWidget())
        XmListSetPos(self->listWidget(), newValue + 1);
}

// Before create() the index is only stored, and create() applies it.
void KwList::setSelectionPolicy(int index) {
    selectionPolicy = index;
    if (_form)
        handler.setSelectionPolicy(motifPolicy(index));
}

void KwList::setSensitive(bool sensitive) {
    if (_form)
        XtSetSensitive(_form, sensitive ? True : False);
    // The move control is redrawn explicitly, and only when the button row has been built and
    // contains one.
    if (!buttons.isUnbuilt() && buttons.hasMoveButton())
        buttons.moveControl.redraw();
}

void KwList::setManaged(bool managed) {
    if (!_form)
        return;
    if (managed)
        XtManageChild(_form);
    else
        XtUnmanageChild(_form);
}

// Touches no item despite its name: it has the button row bring itself up to date after the items
// or the selection changed.
void KwList::updateItems() {
    buttons.update();
}

int KwList::itemCount() {
    int count = 0;
    XtVaGetValues(listWidget(), XmNitemCount, &count, nullptr);
    return count;
}

int KwList::selectedItemCount() {
    return handler.selectedItemCount();
}

void KwList::removeAllItems() {
    KwListBoxDeleteAllItems(listBox());
    updateItems();
}

// Positions count from 1, so 0 means that nothing is selected and nothing is deleted. The buttons
// are updated either way.
void KwList::removeSelectedItem() {
    const int p = KwListBoxGetSelectedPos(listBox());
    if (p > 0)
        KwListBoxDeletePos(listBox(), p);
    updateItems();
}

void KwList::removeItem(void* closure) {
    KwListBoxDeleteClosure(listBox(), closure);
    updateItems();
}

void KwList::removeItems(const KtArray<void*>& closures) {
    handler.deleteClosures(closures);
    updateItems();
}

bool KwList::hasSelection() {
    return KwListBoxHasSelection(listBox());
}

KtStr KwList::selectedText() {
    return KwListBoxGetSelectedText(listBox());
}

KtDArray<KtStr> KwList::selectedTexts() {
    return handler.selectedTexts();
}

// Null means that nothing is selected, or that the selected item's own closure is null.
void* KwList::selectedClosure() {
    const int p = KwListBoxGetSelectedPos(listBox());
    return p > 0 ? KwListBoxClosureAt(listBox(), p) : nullptr;
}

KtDArray<void*> KwList::selectedClosures() {
    return handler.selectedClosures();
}

int KwList::selectedPosition() {
    return KwListBoxGetSelectedPos(listBox());
}

KtStr KwList::itemText(void* closure) {
    return KwListBoxTextOfClosure(listBox(), closure);
}

// Scrolls no further than needed. With top 5 and 10 visible rows, positions 5 to 14 are in view: 8
// changes nothing, 3 becomes the top row, and 20 becomes the bottom row, which shows 11 to 20.
void KwList::makePositionVisible(int position) {
    Widget list = listWidget();
    int top = 0, visible = 0;
    XtVaGetValues(list, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, nullptr);
    if (position < top)
        XmListSetPos(list, position);
    else if (position > top + visible - 1)
        XmListSetBottomPos(list, position);
}

void KwList::showSelection() {
    KtDArray<int> positions = selectedPositions();
    if (positions.count() == 0)
        return;
    // The last position is shown first, so that the first one wins when both do not fit. With 10
    // rows and positions 2 and 30 selected, the list goes to 21 to 30 and then to 2 to 11.
    makePositionVisible(positions[positions.count() - 1]);
    makePositionVisible(positions[0]);
}

void KwList::showClosure(void* closure) {
    const int p = KwListBoxFindClosure(listBox(), closure);
    if (p > 0)
        makePositionVisible(p);
}

// The buttons are updated before the callbacks run. deselectCallback is called whatever notify
// says; notify adds the callback of the current policy.
void KwList::deselectAll(bool notify) {
    XmListDeselectAllItems(listWidget());
    updateItems();
    if (deselectCallback)
        deselectCallback(this, deselectUserData);
    if (notify)
        notifySelection();
}

// Policy 0 gives no notice, so singleCallback runs only on the user's own selection. An index
// outside 0 to 3 counts as browse, as in motifPolicy(). Unlike browseSelectionChanged(), this
// calls browseCallback even when nothing is selected.
void KwList::notifySelection() {
    switch (selectionPolicy) {
    case 0:
        break;
    case 2:
        if (multipleCallback)
            multipleCallback(this, multipleUserData);
        break;
    case 3:
        if (extendedCallback)
            extendedCallback(this, extendedUserData);
        break;
    default:
        if (browseCallback)
            browseCallback(this, browseUserData);
        break;
    }
}

bool KwList::containsText(const KtStr& text) {
    return KwListBoxContainsText(listBox(), text.charsOrEmpty());
}

bool KwList::containsClosure(void* closure) {
    return KwListBoxContainsClosure(listBox(), closure);
}

bool KwList::selectText(const KtStr& text, bool notify) {
    const bool found = KwListBoxSelectText(listBox(), text.charsOrEmpty(), notify);
    updateItems();
    return found;
}

void KwList::selectClosure(void* closure, bool notify) {
    KwListBoxSelectClosure(listBox(), closure, notify);
    updateItems();
}

bool KwList::selectPositions(const KtArray<int>& positions, bool notify) {
    const bool valid = handler.selectPositions(positions, notify);
    updateItems();
    return valid;
}

bool KwList::selectClosures(const KtArray<void*>& closures, bool notify) {
    const bool valid = handler.selectClosures(closures, notify);
    updateItems();
    return valid;
}

bool KwList::selectClosures(const KtList<void*>& closures, bool notify) {
    return selectClosures(listToArray(closures), notify);
}

// Selects positions 1 to n quietly and then calls the callback once itself, for policies 2 and 3
// only. An empty list passes an empty array and still gives that one notice.
void KwList::selectAll() {
    KtArray<int> positions;
    positions.resize(itemCount());
    for (int i = 0; i < positions.count(); ++i)
        positions[i] = i + 1;
    selectPositions(positions, false);
    if (selectionPolicy == 2 && multipleCallback)
        multipleCallback(this, multipleUserData);
    else if (selectionPolicy == 3 && extendedCallback)
        extendedCallback(this, extendedUserData);
}

KtDArray<int> KwList::selectedPositions() {
    return handler.selectedPositions();
}

// Deselects everything, changes the text and then restores the selection without notice. An
// unknown closure returns before the selection is touched.
void KwList::setItemText(void* closure, const KtStr& text, bool reselectPositions) {
    KwListBox* box = listBox();
    const int p = KwListBoxFindClosure(box, closure);
    if (p == 0)
        return;
    // Both forms of the selection must be read before the deselection below, which would leave
    // them empty.
    KtDArray<void*> selected = handler.selectedClosures();
    KtDArray<int> former = handler.selectedPositions();
    XmListDeselectAllItems(box->list);
    KwListBoxSetText(box, p, text.charsOrEmpty());
    // The closures selected again, and with the flag the former positions too, in one quiet
    // selection so that neither pass undoes the other.
    KtDArray<int> again;
    // Each closure is looked up again after the text change, so the selection follows the item and
    // not its old place. With the flag a position can appear twice: an item selected at 2 that did
    // not move gives 2 and 2.
    for (int i = 0; i < selected.count(); ++i)
        again.append(KwListBoxFindClosure(box, selected[i]));
    if (reselectPositions)
        for (int i = 0; i < former.count(); ++i)
            again.append(former[i]);
    if (again.count() > 0)
        KwListBoxSelectPositions(box, again.items(), again.count(), false);
}

void KwList::replaceClosure(void* oldClosure, void* newClosure) {
    KwListBoxReplaceClosure(listBox(), oldClosure, newClosure);
}

// Positions outside 1 to the item count are ignored. The selection is restored by position here,
// not by closure as in setItemText().
void KwList::setItemTextAt(int position, const KtStr& text) {
    KwListBox* box = listBox();
    if (position < 1 || position > KwListBoxGetItemCount(box))
        return;
    KtDArray<int> former = handler.selectedPositions();
    XmListDeselectAllItems(box->list);
    KwListBoxSetText(box, position, text.charsOrEmpty());
    if (former.count() > 0)
        KwListBoxSelectPositions(box, former.items(), former.count(), false);
}

void KwList::insertItem(const KtStr& text, void* closure, int position) {
    handler.insertItem(text, closure, position);
    updateItems();
}

// Does not update the button row, unlike insertItem() and addItems(); after adding single items,
// updateItems() does that once for all.
void KwList::addItem(const KtStr& text, void* closure) {
    KwListBoxAddItem(listBox(), text.charsOrEmpty(), closure);
}

void KwList::addItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures) {
    // New items go behind the last one: with 4 items they start at position 5, and in an empty
    // list at 1.
    handler.insertItems(texts, closures, KwListBoxGetItemCount(listBox()) + 1);
    updateItems();
}

void KwList::addItems(const KtList<KtStr>& texts, const KtList<void*>& closures) {
    addItems(listToArray(texts), listToArray(closures));
}

void KwList::insertItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures,
                         int position) {
    handler.insertItems(texts, closures, position);
    updateItems();
}

void KwList::insertItems(const KtList<KtStr>& texts, const KtList<void*>& closures, int position) {
    insertItems(listToArray(texts), listToArray(closures), position);
}

void KwList::setItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures) {
    handler.setItems(texts, closures);
    updateItems();
}

KtDArray<KtStr> KwList::itemTexts() {
    KtDArray<KtStr> out;
    const int n = KwListBoxGetItemCount(listBox());
    out.resize(n);
    XmString* items = nullptr;
    // Motif returns its own array here, not a copy, so it is only read and must not be freed.
    // Entry i is the item at position i + 1.
    XtVaGetValues(listWidget(), XmNitems, &items, nullptr);
    for (int i = 0; i < n; ++i)
        out[i] = KwXmStringText(items[i]);
    return out;
}

KtList<KtStr> KwList::itemTextList() {
    KtDArray<KtStr> texts = itemTexts();
    KtList<KtStr> out;
    for (int i = 0; i < texts.count(); ++i)
        out.append(texts[i]);
    return out;
}

KtArray<void*> KwList::closures() {
    return handler.allClosures();
}

Widget KwList::verticalScrollBar() {
    Widget bar = nullptr;
    // The list's parent is the scrolled window that XmCreateScrolledList made around it, and the
    // bars belong to that window.
    if (listWidget())
        XtVaGetValues(XtParent(listWidget()), XmNverticalScrollBar, &bar, nullptr);
    return bar;
}

Widget KwList::horizontalScrollBar() {
    Widget bar = nullptr;
    if (listWidget())
        XtVaGetValues(XtParent(listWidget()), XmNhorizontalScrollBar, &bar, nullptr);
    return bar;
}

Widget KwList::createPopupMenu() {
    KwArgList args;
    args.add(XmNshadowThickness, KwGetShadowThickness());
    Widget menu = XmCreatePopupMenu(listWidget(), const_cast<char*>("popupMenu"), args.args(),
                                    Cardinal(args.count()));
    setPopupMenu(menu);
    return menu;
}

// The handler is added only when a first menu is set and removed only when the menu is taken away;
// swapping one menu for another just changes the pointer that the handler reads. It sits on the
// list widget, so create() comes first. The former menu is not destroyed.
void KwList::setPopupMenu(Widget menu) {
    Widget list = listWidget();
    if (menu && !_popupMenu && list)
        XtAddEventHandler(list, ButtonPressMask, False, _popupPressed, this);
    else if (!menu && _popupMenu && list)
        XtRemoveEventHandler(list, ButtonPressMask, False, _popupPressed, this);
    _popupMenu = menu;
}

void KwList::_popupPressed(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    KwList* self = static_cast<KwList*>(clientData);
    if (event->type != ButtonPress || event->xbutton.button != Button3 || !self->_popupMenu)
        return;
    // The menu is positioned before it is managed, because managing it makes it appear.
    XmMenuPosition(self->_popupMenu, &event->xbutton);
    XtManageChild(self->_popupMenu);
}

// Selection notices from Motif.
void KwList::browseSelectionChanged() {
    updateItems();
    // The callback is skipped when nothing is selected, so it can count on a selection.
    if (browseCallback && hasSelection())
        browseCallback(this, browseUserData);
}

// Only the multiple and extended notices call title.clearAll(), in line with isMultiSelect(),
// which is true for just those two policies.
void KwList::multipleSelectionChanged() {
    updateItems();
    title.clearAll();
    if (multipleCallback)
        multipleCallback(this, multipleUserData);
}

void KwList::singleSelectionChanged() {
    updateItems();
    if (singleCallback)
        singleCallback(this, singleUserData);
}

void KwList::extendedSelectionChanged() {
    title.clearAll();
    updateItems();
    if (extendedCallback)
        extendedCallback(this, extendedUserData);
}

// A double click, Motif's usual default action, is left to the button row and has no callback of
// its own here.
void KwList::defaultAction() {
    buttons.defaultAction();
}

// Motif calls plain functions, so this one and the four below get the object back from the client
// data that create() registered.
void KwList::_browse(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwList*>(clientData)->browseSelectionChanged();
}
void KwList::_multiple(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwList*>(clientData)->multipleSelectionChanged();
}
void KwList::_single(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwList*>(clientData)->singleSelectionChanged();
}
void KwList::_extended(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwList*>(clientData)->extendedSelectionChanged();
}
void KwList::_default(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwList*>(clientData)->defaultAction();
}

// Button row set-up.
KwListButton<KwList>* KwList::addButton(const KtStr& label, KwListButton<KwList>::Activate activate,
                                        void* userData, bool needsSelection, bool isDefault) {
    return buttons.addButton(label, activate, userData, needsSelection, isDefault);
}

KwListButton<KwList>* KwList::addButton(const KtStr& label, KwListButton<KwList>::Activate activate,
                                        KwListButton<KwList>::SensitivityTest test, void* userData,
                                        bool isDefault) {
    return buttons.addButton(label, activate, test, userData, isDefault);
}

void KwList::addSpacer() {
    buttons.addSpacer();
}

void KwList::addRowBreak() {
    buttons.addRowBreak();
}

void KwList::setMoveControl(const KtStr& label, KwListBtns<KwList>::MoveCallback afterMove,
                            void* afterMoveData, KwListBtns<KwList>::MayMoveTest mayMove,
                            void* mayMoveData, KwListBtns<KwList>::MoveStateQuery moveState,
                            void* moveStateData, KwListBtns<KwList>::MoveCallback move,
                            void* moveData) {
    buttons.setMoveControl(label, afterMove, afterMoveData, mayMove, mayMoveData, moveState,
                           moveStateData, move, moveData);
}

// The title line's view.
bool KwList::ListTitleClient::isMultiSelect() {
    return view()->selectionPolicy == 2 || view()->selectionPolicy == 3;
}
bool KwList::ListTitleClient::hasSelection() {
    return view()->hasSelection();
}
int KwList::ListTitleClient::selectedPosition() {
    return view()->selectedPosition();
}
void KwList::ListTitleClient::selectPosition(int position, bool notify) {
    // With notify, Motif runs the policy's selection callback, which already updates the buttons;
    // the call below is needed for the quiet case.
    XmListSelectPos(view()->listWidget(), position, notify ? True : False);
    view()->updateItems();
}
void KwList::ListTitleClient::selectPositions(const KtArray<int>& positions, bool notify) {
    view()->selectPositions(positions, notify);
}
void KwList::ListTitleClient::selectAll() {
    view()->selectAll();
}
void KwList::ListTitleClient::deselectAll(bool notify) {
    view()->deselectAll(notify);
}
void KwList::ListTitleClient::showSelection() {
    view()->showSelection();
}
KtDArray<KtStr> KwList::ListTitleClient::itemTexts() {
    return view()->itemTexts();
}
KtArray<void*> KwList::ListTitleClient::closures() {
    return view()->closures();
}

// The button row's view.
bool KwList::ListBtnsClient::hasSelection() {
    return view()->hasSelection();
}
KtArray<int> KwList::ListBtnsClient::selectedPositions() {
    return view()->selectedPositions();
}
int KwList::ListBtnsClient::topPosition() {
    int top = 0;
    XtVaGetValues(view()->listWidget(), XmNtopItemPosition, &top, nullptr);
    return top;
}
int KwList::ListBtnsClient::bottomPosition() {
    int top = 0, visible = 0;
    XtVaGetValues(view()->listWidget(), XmNtopItemPosition, &top, XmNvisibleItemCount, &visible,
                  nullptr);
    // This is the last row in view, not the last item: top 5 with 10 rows gives 14, and a list of
    // 3 items in 10 rows gives 10.
    return top + visible - 1;
}
void KwList::ListBtnsClient::swapItems(int a, int b) {
    KwListBox* box = view()->listBox();
    // The selection is read before the swap and put back by position. If 2 is selected and 2 and 3
    // are swapped, 2 is selected again, where the former item 3 now stands.
    KtDArray<int> selected = view()->selectedPositions();
    KwListBoxSwapPositions(box, a, b);
    KwListBoxSelectPositions(box, selected.items(), selected.count(), false);
}
void KwList::ListBtnsClient::selectPosition(int position, bool notify) {
    KtArray<int> one;
    one.resize(1);
    one[0] = position;
    view()->selectPositions(one, notify);
}
void KwList::ListBtnsClient::setTopPosition(int position) {
    XmListSetPos(view()->listWidget(), position);
}
void KwList::ListBtnsClient::setBottomPosition(int position) {
    XmListSetBottomPos(view()->listWidget(), position);
}
int KwList::ListBtnsClient::itemCount() {
    return view()->itemCount();
}

// The item bubble's view.
bool KwList::ItemBubbleClient::cellAt(int* row, int* column, int, int y) {
    *column = 1;
    *row = XmListYToPos(_list->listWidget(), Position(y));
    // A plain list has a single column, numbered 1. XmListYToPos gives 0 when no item lies at that
    // height, which is reported as no cell.
    return *row > 0;
}
int KwList::ItemBubbleClient::rowCount() {
    return _list->itemCount();
}
KtStr KwList::ItemBubbleClient::cellText(int row, int) {
    return KwListBoxTextAt(_list->listBox(), row);
}
Widget KwList::ItemBubbleClient::widget() {
    return _list->listWidget();
}
