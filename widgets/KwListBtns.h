// The row of push buttons under a list or table view: buttons whose sensitivity follows the
// view's selection, invisible spacers, breaks that start a new line of buttons, and a move
// control whose arrows move the selected item one place. The row reaches its view only
// through a client object that the view implements; T is the view.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>

#include <cstdio>
#include <cstdlib>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"
#include "widgets/KuTableBase.h"
#include "widgets/KwArgList.h"
#include "widgets/KwConstruct.h"
#include "widgets/KwLayout.h"
#include "widgets/KwListAccessories.h"
#include "widgets/KwStyle.h"

// The view's side of its button row.
template <class T> class KuListBtnsClient {
public:
    // Keeps the pointer without owning the view, so the view has to outlive this object.
    explicit KuListBtnsClient(T* view) : _view(view) {}
    virtual ~KuListBtnsClient() {}
    virtual bool hasSelection() = 0;
    // The positions must be 1-based and ascending: moveUp() takes the first entry as the topmost
    // selected item, moveDown() the last as the bottommost.
    virtual KtArray<int> selectedPositions() = 0;
    virtual int topPosition() = 0;
    virtual int bottomPosition() = 0;
    // The row's own moves call this with two neighbouring positions and select the new place
    // themselves afterwards.
    virtual void swapItems(int a, int b) = 0;
    virtual void selectPosition(int position, bool notify) = 0;
    virtual void setTopPosition(int position) = 0;
    virtual void setBottomPosition(int position) = 0;
    virtual int itemCount() = 0;

    T* view() const { return _view; }

private:
    T* _view;
};

// What the toolkit-independent row needs from a button: its widget, and a way to change its
// sensitivity.
template <class T> class KuListButton {
public:
    virtual ~KuListButton() {}
    virtual Widget widget() = 0;
    // Sets the widget's sensitivity and redraws it at once when it differs.
    virtual void setSensitive(Widget widget, bool sensitive) {
        // A null widget is ignored, and an unchanged state causes no redraw.
        if (!widget || bool(XtIsSensitive(widget)) == sensitive)
            return;
        XtSetSensitive(widget, sensitive ? True : False);
        KwRedrawWidget(widget);
    }
};

// An entry of the row, which exists before its widget: create() makes the widget later. Either
// side may go first, so the widget's destroy callback clears the entry, and the destructor takes
// its callbacks off a widget that is still alive.
template <class T> class KwListButton : public KuListButton<T> {
public:
    // Third argument: the Motif call data on a press, the client on a default action.
    typedef void (*Activate)(T* view, void* userData, void* data);
    typedef bool (*SensitivityTest)(T* view, void* userData, KuListBtnsClient<T>* client);

    // KuListBtns::update() sets needsSelection buttons from the client's hasSelection() and tested
    // ones from their test function; it leaves alwaysSensitive buttons alone.
    enum Kind { alwaysSensitive = 0, needsSelection = 1, tested = 2 };

    KwListButton(const KtStr& label, Activate activateFunction, SensitivityTest test, void* data,
                 bool isDefault, KuListBtnsClient<T>* rowClient, int buttonKind)
        : activate(activateFunction), sensitivityTest(test), userData(data),
          defaultButton(isDefault), client(rowClient), kind(buttonKind), _widget(nullptr),
          label(label), spacer(false) {}
    ~KwListButton() override {
        // A row destroyed before its widgets leaves no callback pointing at a freed entry.
        if (_widget) {
            // Xt removes a callback only if both the function and the client data match, so these
            // pairs must stay the same as in create().
            XtRemoveCallback(_widget, XmNdestroyCallback, _destroyed, this);
            XtRemoveCallback(_widget, XmNactivateCallback, _activated, this);
        }
    }
    // The widget's callbacks hold this object's address, so a copy would share the widget without
    // being known to it.
    KwListButton(const KwListButton&) = delete;
    KwListButton& operator=(const KwListButton&) = delete;

    Widget widget() override { return _widget; }

    // Not to be called again while the widget lives: the first widget would keep callbacks to this
    // entry that the destructor no longer removes.
    void create(Widget form, const char* name, Widget widgetAbove, int marginWidth,
                int marginHeight, int topOffset) {
        _widget = KwCreateRowButton(form, name, label, widgetAbove, marginWidth, marginHeight,
                                    topOffset, spacer);
        XtAddCallback(_widget, XmNdestroyCallback, _destroyed, this);
        XtAddCallback(_widget, XmNactivateCallback, _activated, this);
    }

    Activate activate;
    SensitivityTest sensitivityTest;
    void* userData;
    bool defaultButton;
    KuListBtnsClient<T>* client;
    int kind;

private:
    // The entry stays in the row after its widget is gone. The null _widget makes update() and
    // defaultAction() pass over it and keeps the destructor away from the dead widget.
    static void _destroyed(Widget, XtPointer clientData, XtPointer) {
        KwListButton* self = static_cast<KwListButton*>(clientData);
        self->activate = nullptr;
        self->sensitivityTest = nullptr;
        self->userData = nullptr;
        self->defaultButton = false;
        self->label = KtStr();
        self->_widget = nullptr;
        self->spacer = false;
    }
    static void _activated(Widget, XtPointer clientData, XtPointer callData) {
        KwListButton* self = static_cast<KwListButton*>(clientData);
        // Spacers have no function, so a press on one does nothing.
        if (self->activate)
            self->activate(self->client->view(), self->userData, callData);
    }

    Widget _widget;

public:
    KtStr label;
    bool spacer;
};

// The toolkit-independent row: the sensitivity of its buttons.
template <class T, class B, class L> class KuListBtns : public KuListBtnsBase {
public:
    void update() override {
        KtDLListReadCursor cursor(entries);
        for (; !cursor.atEnd(); cursor.next()) {
            B* button = *static_cast<B* const*>(cursor.data());
            // Passes over the place of the move control and buttons whose widget is not built yet
            // or already destroyed.
            if (!button || !button->widget())
                continue;
            bool sensitive;
            // A tested button without a test function becomes insensitive.
            if (button->kind == B::needsSelection)
                sensitive = button->client->hasSelection();
            else if (button->kind == B::tested)
                sensitive = button->sensitivityTest &&
                            button->sensitivityTest(button->client->view(), button->userData,
                                                    button->client);
            else
                continue;
            button->setSensitive(button->widget(), sensitive);
        }
        updateButtons();
    }

    // In row order; a null entry is the place of the move control.
    L entries;
};

// The Motif row. Callers first describe it with addButton(), addSpacer(), addRowBreak() and
// setMoveControl(), then create() builds the widgets in that order; an entry added later gets no
// widget from that call. The row owns its buttons. It asks the client about the selection and,
// unless a move function is set, has it carry out the moves.
template <class T>
class KwListBtns : public KuListBtns<T, KwListButton<T>, KtList<KwListButton<T>*>>,
                   public KwMoveSettings<T> {
public:
    typedef KwListButton<T> Button;
    using typename KwMoveSettings<T>::MoveCallback;
    using typename KwMoveSettings<T>::MayMoveTest;
    using typename KwMoveSettings<T>::MoveStateQuery;
    using KwMoveSettings<T>::moveControlWanted;
    using KwMoveSettings<T>::moveLabel;
    using KwMoveSettings<T>::afterMove;
    using KwMoveSettings<T>::afterMoveUserData;
    using KwMoveSettings<T>::mayMove;
    using KwMoveSettings<T>::mayMoveUserData;
    using KwMoveSettings<T>::moveState;
    using KwMoveSettings<T>::moveStateUserData;
    using KwMoveSettings<T>::move;
    using KwMoveSettings<T>::moveUserData;
    typedef void (*DefaultActionCallback)(T* view, void* userData, KuListBtnsClient<T>* client,
                                          KwListBtns* row);

    explicit KwListBtns(KuListBtnsClient<T>* rowClient)
        : client(rowClient), lineSpacing(KwGetNarrowScrollBars() ? 2 : 5), buttonMarginWidth(10),
          buttonMarginHeight(2) {}
    ~KwListBtns() override { _deleteEntries(); }
    KwListBtns(const KwListBtns&) = delete;
    KwListBtns& operator=(const KwListBtns&) = delete;

    // The returned button still belongs to the row and is deleted by reset() or with the row.
    Button* addButton(const KtStr& label, typename Button::Activate activate, void* userData,
                      bool needsSelection, bool isDefault) {
        return _append(
            new Button(label, activate, nullptr, userData, isDefault, client,
                       needsSelection ? Button::needsSelection : Button::alwaysSensitive));
    }
    Button* addButton(const KtStr& label, typename Button::Activate activate,
                      typename Button::SensitivityTest test, void* userData, bool isDefault) {
        return _append(
            new Button(label, activate, test, userData, isDefault, client, Button::tested));
    }
    // Takes a place in the row like a button. Being alwaysSensitive, it is left alone by update(),
    // and without an activate function it cannot act.
    void addSpacer() {
        Button* spacer = new Button(KtStr("X"), nullptr, nullptr, nullptr, false, client,
                                    Button::alwaysSensitive);
        // The constructor starts with this flag false, so it is set here, in time for create() to
        // pass it on.
        spacer->spacer = true;
        _append(spacer);
    }
    // Stores the index of the entry that will come next: after three entries the break is 3, and
    // create() starts a new line before the fourth button.
    void addRowBreak() { rowBreaks.append(this->entries.count()); }
    void setMoveControl(const KtStr& label, MoveCallback afterMoveCallback, void* afterMoveData,
                        MayMoveTest mayMoveTest, void* mayMoveData, MoveStateQuery moveStateQuery,
                        void* moveStateData, MoveCallback moveAction, void* moveActionData) {
        this->setMoveSettings(label, afterMoveCallback, afterMoveData, mayMoveTest, mayMoveData,
                              moveStateQuery, moveStateData, moveAction, moveActionData);
        // To be called once per build, as each null entry makes create() build the one moveControl
        // again.
        this->entries.append(nullptr);
    }

    void create(Widget parent, const char* name, const KwArgList& callerArgs) {
        KwArgList args(callerArgs);
        // Keeps the form from resizing itself to fit its children.
        args.add(XmNresizePolicy, XmRESIZE_NONE);
        form = XmCreateForm(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
        // Without entries there is no null entry to mark a place, so a wanted move control is
        // built directly under the form.
        if (this->entries.count() == 0) {
            if (moveControlWanted)
                _buildMoveControl(nullptr);
            layout.align();
            return;
        }
        int i = 0, g = 0;
        // above is the widget under which the current line of buttons hangs, null for the first
        // line; last is the widget built most recently.
        Widget above = nullptr, last = nullptr;
        KtDLListReadCursor cursor(this->entries);
        for (; !cursor.atEnd(); cursor.next(), ++i) {
            // One break at most is used up per entry, so the stored indexes have to rise strictly.
            // With a single break at 2 and four buttons, entries 0 and 1 get no widget above, and
            // entries 2 and 3 hang under button1.
            if (g < rowBreaks.count() && rowBreaks[g] == i) {
                layout.startGroup();
                ++g;
                above = last;
            }
            Button* button = *static_cast<Button* const*>(cursor.data());
            if (!button) {
                _buildMoveControl(above);
                layout.add(moveControl.form());
                last = moveControl.form();
                continue;
            }
            // The number counts every entry, the move control too: with the control in second
            // place the buttons are button0 and button2. Resource settings that use these names
            // depend on the order of the entries.
            KtStr buttonName;
            buttonName.format("button%d", i);
            button->create(form, buttonName.chars(), above, buttonMarginWidth, buttonMarginHeight,
                           lineSpacing);
            XtManageChild(button->widget());
            layout.add(button->widget());
            last = button->widget();
        }
        // Comes last, when all the widgets have been added to the layout.
        layout.align();
    }

    // The row as the bottom of a view's form when it has a button or the move control:
    // "btnForm", attached left, right and bottom, managed. Null when there is nothing to show.
    Widget createAtBottom(Widget parent) {
        if (this->entries.count() == 0 && !moveControlWanted)
            return nullptr;
        KwArgList rowArgs;
        rowArgs.attachForm("LRB");
        create(parent, "btnForm", rowArgs);
        // XmCreateForm returns an unmanaged form and create() leaves it so; a caller that uses
        // create() directly has to manage it.
        XtManageChild(form);
        return form;
    }

    // True again after reset(), which clears the form.
    bool isUnbuilt() override { return form == nullptr; }
    bool hasMoveButton() override { return moveControl.form() != nullptr; }
    void refreshMoveButton() override {
        if (!moveControl.form())
            return;
        // A state query, if set, takes precedence; otherwise the control is told only whether
        // anything is selected.
        if (moveState)
            moveControl.showMoveState(moveState(client->view(), moveStateUserData));
        else
            moveControl.showSelectionState(client->hasSelection());
    }

    // Presses every sensitive default button, then tells the default-action callback.
    void defaultAction() {
        KtDLListReadCursor cursor(this->entries);
        for (; !cursor.atEnd(); cursor.next()) {
            Button* button = *static_cast<Button* const*>(cursor.data());
            // The functions run in row order while the cursor is still walking the entries, so
            // none of them may reset or destroy the row.
            if (button && button->defaultButton && button->widget() &&
                XtIsSensitive(button->widget()) && button->activate)
                button->activate(client->view(), button->userData, client);
        }
        if (defaultActionCallback)
            defaultActionCallback(client->view(), defaultActionUserData, client, this);
    }

    // Moves the topmost selected item up one place; other selected items are not moved. Nothing
    // happens without a selection or at position 1.
    void moveUp() {
        KtArray<int> selected = client->selectedPositions();
        if (selected.count() == 0 || selected[0] == 1)
            return;
        const int p = selected[0];
        // The last argument of mayMove, move and afterMove is the direction: 0 for up, 1 for down.
        if (mayMove && !mayMove(client->view(), mayMoveUserData, 0)) {
            this->updateButtons();
            return;
        }
        // A move function replaces the built-in step entirely, so it also has to see to the
        // selection and the scrolling.
        if (move) {
            move(client->view(), moveUserData, 0);
        } else {
            // The visible range is read before the swap, so that scrolling done by the view in the
            // meantime does not enter the tests below.
            const int top = client->topPosition();
            const int bottom = client->bottomPosition();
            client->swapItems(p, p - 1);
            client->selectPosition(p - 1, false);
            // Keeps the moved item in view. With rows 4 to 8 visible, item 4 moving to 3 makes 3
            // the top row, item 12 moving to 11 makes 11 the bottom row, and item 6 needs no
            // scrolling.
            if (p <= top)
                client->setTopPosition(p - 1);
            else if (p - 1 > bottom)
                client->setBottomPosition(p - 1);
        }
        if (afterMove)
            afterMove(client->view(), afterMoveUserData, 0);
        this->updateButtons();
    }

    void moveDown() {
        KtArray<int> selected = client->selectedPositions();
        if (selected.count() == 0)
            return;
        // The bottommost selected item is the one that moves down, and it stops at the end of the
        // list.
        const int p = selected[selected.count() - 1];
        if (p == client->itemCount())
            return;
        if (mayMove && !mayMove(client->view(), mayMoveUserData, 1)) {
            this->updateButtons();
            return;
        }
        if (move) {
            move(client->view(), moveUserData, 1);
        } else {
            const int top = client->topPosition();
            const int bottom = client->bottomPosition();
            client->swapItems(p, p + 1);
            client->selectPosition(p + 1, false);
            // The mirror image of moveUp(). With rows 4 to 8 visible, item 8 moving to 9 makes 9
            // the bottom row, item 2 moving to 3 makes 3 the top row, and item 3 moving to 4 is in
            // view without scrolling.
            if (top > p + 1)
                client->setTopPosition(p + 1);
            else if (p >= bottom)
                client->setBottomPosition(p + 1);
        }
        if (afterMove)
            afterMove(client->view(), afterMoveUserData, 1);
        this->updateButtons();
    }

    // Run when the view's form is destroyed: the entries go, the breaks and layout stay.
    void reset() {
        // Buttons whose widgets still exist take their callbacks off them as they are deleted.
        _deleteEntries();
        form = nullptr;
        this->clearMoveSettings();
    }

    KuListBtnsClient<T>* client; // the view's, not owned
    Widget form = nullptr;
    KtDArray<int> rowBreaks;
    uint16_t lineSpacing;
    uint16_t buttonMarginWidth;
    uint16_t buttonMarginHeight;
    KwAlignedColumn layout;
    KwMoveButton moveControl;
    DefaultActionCallback defaultActionCallback = nullptr;
    void* defaultActionUserData = nullptr;

private:
    Button* _append(Button* button) {
        this->entries.append(button);
        return button;
    }
    // Each removed node hands back the heap slot that held the button pointer, so the button and
    // the slot are both deleted. For the move control's entry the pointer is null, and deleting it
    // does nothing.
    void _deleteEntries() {
        while (this->entries.count() != 0) {
            Button** slot =
                static_cast<Button**>(this->entries.removeNode(this->entries.lastNode()));
            delete *slot;
            delete slot;
        }
    }
    // The client data must be the KwListBtns pointer itself, as _buildMoveControl() passes it. The
    // class has two bases, and a base pointer sent through void* could arrive as the wrong
    // address.
    static void _up(void* clientData, XtPointer) { static_cast<KwListBtns*>(clientData)->moveUp(); }
    static void _down(void* clientData, XtPointer) {
        static_cast<KwListBtns*>(clientData)->moveDown();
    }
    // Needs the form to exist already, since the control becomes part of it.
    void _buildMoveControl(Widget above) {
        moveControl.createInRow(form, above, lineSpacing, moveLabel, _up, _down, this);
    }
};
