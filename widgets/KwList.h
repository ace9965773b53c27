// The toolkit's list view: a scrolled Motif list whose items each carry one client pointer
// (the item's closure), with an optional title line above, an optional child area and an
// optional button row below, item bubbles, wheel scrolling, a pop-up menu hook, selection by
// closure, text and position, and one client callback per Motif selection policy. Owners
// configure a list before creating its widgets.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"
#include "widgets/KwArgList.h"
#include "widgets/KwListAccessories.h"
#include "widgets/KwListBtns.h"
#include "widgets/KwListHandler.h"
#include "widgets/KwListTitle.h"

// An incomplete type is enough here, because the class stores nothing but pointers to it; code
// that looks inside one needs the full definition.
struct KwWheelScroll;

// The list view's interface.
class KuList {
public:
    // Virtual, so deleting a list through a KuList pointer also runs the derived destructor.
    virtual ~KuList() {}
    virtual int itemCount() = 0;
    virtual int selectedItemCount() = 0;
    virtual void removeAllItems() = 0;
    virtual void removeSelectedItem() = 0;
    virtual void removeItem(void* closure) = 0;
    virtual void removeItems(const KtArray<void*>& closures) = 0;
    virtual bool hasSelection() = 0;
    virtual KtStr selectedText() = 0;
    virtual KtDArray<KtStr> selectedTexts() = 0;
    virtual void* selectedClosure() = 0;
    virtual KtDArray<void*> selectedClosures() = 0;
    // Motif numbers list positions from 1, which leaves 0 free to mean that nothing is selected.
    // Test for 0 before passing the result on, since many Motif list calls take position 0 as the
    // last item.
    virtual int selectedPosition() = 0;
    virtual KtStr itemText(void* closure) = 0;
    virtual void showSelection() = 0;
    virtual void deselectAll(bool notify) = 0;
    virtual bool containsText(const KtStr& text) = 0;
    virtual bool containsClosure(void* closure) = 0;
    virtual bool selectText(const KtStr& text, bool notify) = 0;
    virtual void selectClosure(void* closure, bool notify) = 0;
    virtual bool selectClosures(const KtArray<void*>& closures, bool notify) = 0;
    virtual void setItemText(void* closure, const KtStr& text, bool reselectPositions) = 0;
    virtual void replaceClosure(void* oldClosure, void* newClosure) = 0;
    virtual void setItemTextAt(int position, const KtStr& text) = 0;
    virtual void insertItem(const KtStr& text, void* closure, int position) = 0;
    // Texts and closures travel in two separate arrays, and nothing in the types keeps them the
    // same length.
    virtual void addItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures) = 0;
    virtual KtDArray<KtStr> itemTexts() = 0;
    virtual KtArray<void*> closures() = 0;
    virtual Widget widget() = 0;
    virtual void setManaged(bool managed) = 0;
    virtual void updateItems() = 0;
    virtual void addItem(const KtStr& text, void* closure) = 0;
};

class KwList : public KuList {
public:
    // Gets the list itself and the user data pointer stored beside the callback in the fields
    // below.
    typedef void (*Callback)(KwList* list, void* userData);

    // Adapter through which the title line reaches the list: the title is written against this
    // client interface, so it needs no knowledge of how the list keeps its items.
    class ListTitleClient : public KwListTitleClient<KwList> {
    public:
        explicit ListTitleClient(KwList* list) : KwListTitleClient<KwList>(list) {}
        bool isMultiSelect() override;
        bool hasSelection() override;
        int selectedPosition() override;
        void selectPosition(int position, bool notify) override;
        void selectPositions(const KtArray<int>& positions, bool notify) override;
        void selectAll() override;
        void deselectAll(bool notify) override;
        void showSelection() override;
        KtDArray<KtStr> itemTexts() override;
        KtArray<void*> closures() override;
    };
    // The same arrangement for the button row. Besides reading and setting the selection it can
    // swap two items and read or set the first and last visible positions, which is what moving an
    // item by one place calls for.
    class ListBtnsClient : public KuListBtnsClient<KwList> {
    public:
        explicit ListBtnsClient(KwList* list) : KuListBtnsClient<KwList>(list) {}
        bool hasSelection() override;
        KtArray<int> selectedPositions() override;
        int topPosition() override;
        int bottomPosition() override;
        void swapItems(int a, int b) override;
        void selectPosition(int position, bool notify) override;
        void setTopPosition(int position) override;
        void setBottomPosition(int position) override;
        int itemCount() override;
    };
    // Tells the bubble handler which item lies under the pointer. It holds a plain back pointer
    // and has no destructor of its own, so it does not free the list.
    class ItemBubbleClient : public KwListItemBubbleHandler::ListClient {
    public:
        explicit ItemBubbleClient(KwList* list) : _list(list) {}
        // Returning false makes the handler's textAt answer with an empty text, without asking for
        // the counts or the cell.
        bool cellAt(int* row, int* column, int x, int y) override;
        int rowCount() override;
        // An item is one cell, so textAt turns down a column other than 1.
        int columnCount() override { return 1; }
        // textAt calls this after checking that row lies between 1 and rowCount() and column is 1,
        // and not at all when a text callback is set.
        KtStr cellText(int row, int column) override;
        // The handler asks for this once, in its create, and watches the result for pointer
        // motion, so the widget has to exist by then.
        Widget widget() override;

    private:
        KwList* _list;
    };

    KwList();
    ~KwList() override;
    // A copy would share the raw client, widget and wheel pointers below with its source, so
    // copying is ruled out.
    KwList(const KwList&) = delete;
    KwList& operator=(const KwList&) = delete;

    int itemCount() override;
    int selectedItemCount() override;
    void removeAllItems() override;
    void removeSelectedItem() override;
    void removeItem(void* closure) override;
    void removeItems(const KtArray<void*>& closures) override;
    bool hasSelection() override;
    // With nothing selected: a null text, a null closure and position 0.
    KtStr selectedText() override;
    KtDArray<KtStr> selectedTexts() override;
    // Because null also stands for no selection, an item whose own closure is null cannot be told
    // apart by this result; hasSelection answers that question.
    void* selectedClosure() override;
    KtDArray<void*> selectedClosures() override;
    int selectedPosition() override;
    // A null text for a closure no item holds.
    KtStr itemText(void* closure) override;
    void showSelection() override;
    void deselectAll(bool notify) override;
    bool containsText(const KtStr& text) override;
    bool containsClosure(void* closure) override;
    bool selectText(const KtStr& text, bool notify) override;
    void selectClosure(void* closure, bool notify) override;
    bool selectClosures(const KtArray<void*>& closures, bool notify) override;
    void setItemText(void* closure, const KtStr& text, bool reselectPositions) override;
    void replaceClosure(void* oldClosure, void* newClosure) override;
    void setItemTextAt(int position, const KtStr& text) override;
    void insertItem(const KtStr& text, void* closure, int position) override;
    void addItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures) override;
    KtDArray<KtStr> itemTexts() override;
    KtArray<void*> closures() override;
    // This is the outer form, the one to attach or manage in a parent layout, and it is null while
    // no widgets exist. Code that needs the Motif list itself uses listWidget.
    Widget widget() override { return _form; }
    // The widgets exist (between create and the outer form's destruction).
    bool isCreated() const { return _form != nullptr; }
    void setManaged(bool managed) override;
    void updateItems() override;
    void addItem(const KtStr& text, void* closure) override;

    // These five are virtual, so a subclass can change the response to one selection policy, or to
    // the default action, while the static handlers registered with the toolkit stay the same.
    virtual void browseSelectionChanged();
    virtual void multipleSelectionChanged();
    virtual void singleSelectionChanged();
    virtual void extendedSelectionChanged();
    virtual void defaultAction();

    // The caller's arguments go to the outer form only.
    void create(Widget parent, const char* name, const KwArgList& args);
    void create(Widget parent, const char* name);

    // Index 0 single, 1 browse, 2 multiple, 3 extended; above 3 acts as browse.
    void setSelectionPolicy(int index);
    // Returns the stored index unclamped: if the public field was set to 7, this gives 7, although
    // such a list acts as browse.
    int selectionPolicyIndex() const { return selectionPolicy; }
    static int motifPolicy(int index);
    void setSensitive(bool sensitive);

    bool selectPositions(const KtArray<int>& positions, bool notify);
    // This overload is not part of KuList, so it can be called through a KwList but not through
    // the interface.
    bool selectClosures(const KtList<void*>& closures, bool notify);
    void selectAll();
    void notifySelection();
    KtDArray<int> selectedPositions();

    // The position comes last here, after both arrays, whereas insertItem takes it after a single
    // text and closure.
    void insertItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures, int position);
    void insertItems(const KtList<KtStr>& texts, const KtList<void*>& closures, int position);
    void addItems(const KtList<KtStr>& texts, const KtList<void*>& closures);
    void setItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures);
    KtList<KtStr> itemTextList();

    void makePositionVisible(int position);
    void showClosure(void* closure);
    Widget verticalScrollBar();
    Widget horizontalScrollBar();
    Widget listWidget() const;
    KwListBox* listBox() const { return handler.listBox(); }

    Widget createPopupMenu();
    void setPopupMenu(Widget menu);
    Widget popupMenu() const { return _popupMenu; }
    Widget childArea() const { return _childArea; }
    void destroyWidgets();

    // Button row set-up, before create.
    KwListButton<KwList>* addButton(const KtStr& label, KwListButton<KwList>::Activate activate,
                                    void* userData, bool needsSelection, bool isDefault);
    // This form takes a test function in place of the needsSelection flag, for buttons whose
    // sensitivity depends on more than whether something is selected.
    KwListButton<KwList>* addButton(const KtStr& label, KwListButton<KwList>::Activate activate,
                                    KwListButton<KwList>::SensitivityTest test, void* userData,
                                    bool isDefault);
    void addSpacer();
    void addRowBreak();
    // Each function is followed by its own user data pointer. afterMove and move have the same
    // type, so exchanging them compiles without a warning; check the argument order at the call.
    void setMoveControl(const KtStr& label, KwListBtns<KwList>::MoveCallback afterMove,
                        void* afterMoveData, KwListBtns<KwList>::MayMoveTest mayMove,
                        void* mayMoveData, KwListBtns<KwList>::MoveStateQuery moveState,
                        void* moveStateData, KwListBtns<KwList>::MoveCallback move, void* moveData);

private:
    // The three client pointers are declared ahead of title, buttons and bubbles, and members are
    // initialised in declaration order. The bubble handler takes its client in its constructor, so
    // moving these below it would let an unset pointer be passed in.
    ListTitleClient* _titleClient;
    ListBtnsClient* _btnsClient;
    ItemBubbleClient* _bubbleClient;
    // Doubles as the created flag: isCreated tests this pointer and nothing else.
    Widget _form;
    Widget _childArea;
    Widget _popupMenu;

public:
    // Settings, before create.
    KtStr listName;
    // The settings from here to the margins carry no initialiser, and a plain number or flag
    // without one starts indeterminate. A field added in this style must be given its value in the
    // constructor.
    int32_t selectionPolicy;
    bool childAreaWanted;
    int32_t sampleWidth;
    int32_t visibleItemCount;
    bool styleShadow;
    int32_t leftMargin, rightMargin, topMargin, bottomMargin;
    KwListHandler handler;
    KwListTitle<KwList> title;
    KwListBtns<KwList> buttons;
    // Destroyed after the body of ~KwList has run, as members are. The handler's own destructor
    // body uses the watched widget and not the client pointer.
    KwListItemBubbleHandler bubbles;
    // The three offsets are unsigned 16-bit values, so a negative number assigned here wraps to a
    // large distance; the margins above are signed.
    uint16_t childAreaOffset;
    uint16_t listBottomOffset;
    uint16_t listTopOffset;

private:
    KwWheelScroll* _wheelScroll;
    KwWheelScroll* _barWheelScroll;

public:
    // In these pairs a null function means that no callback is set, and the user data beside it
    // belongs to that function alone.
    Callback deselectCallback = nullptr;
    void* deselectUserData = nullptr;
    Callback singleCallback = nullptr;
    void* singleUserData = nullptr;
    Callback browseCallback = nullptr;
    void* browseUserData = nullptr;
    Callback multipleCallback = nullptr;
    void* multipleUserData = nullptr;
    Callback extendedCallback = nullptr;
    void* extendedUserData = nullptr;
    bool constantSize;
    bool itemBubblesWanted;
    bool quickNavigation;

private:
    // Static because Xt calls plain functions with no object; the list has to arrive through the
    // client data pointer.
    static void _formDestroyed(Widget, XtPointer, XtPointer);
    static void _browse(Widget, XtPointer, XtPointer);
    static void _multiple(Widget, XtPointer, XtPointer);
    static void _single(Widget, XtPointer, XtPointer);
    static void _extended(Widget, XtPointer, XtPointer);
    static void _default(Widget, XtPointer, XtPointer);
    // Not an Xt callback: it receives the new value directly, along with its client data.
    static void _wheel(int newValue, void* clientData);
    // Has the signature of an Xt event handler, whose last argument can stop the event from
    // reaching further handlers.
    static void _popupPressed(Widget, XtPointer, XEvent*, Boolean*);
    void _forgetWheel();
};
