// Pieces the list views build into their frames: the small buttons and the "All" toggle of
// the title line, the "moveButton" control with repeating up and down arrows, and the item
// bubble that shows the text of the row (and column) under the pointer.
#pragma once

#include <X11/Intrinsic.h>

#include <memory>

#include "toolkit/KtStr.h"
#include "widgets/KwArgList.h"
#include "widgets/KwLayout.h"
#include "widgets/KwTimedEvent.h"

// The client object behind a title's extra button.
class KwListTitleAction {
public:
    virtual ~KwListTitleAction() {}
    // shiftHeld: the press ended with the Shift key down.
    virtual void activate(bool shiftHeld, XtPointer callData) = 0;
    virtual KwListTitleAction* clone() const = 0;
};

// The fields of a view's title line that its small buttons and "All" toggle use.
struct KwListTitleBase {
    Widget buttonForm = nullptr; // "selUnselForm"
    Widget titleForm = nullptr;
    Widget allToggle = nullptr;
    bool extraButtonWanted = false;
    KtStr extraLabel;
    std::unique_ptr<KwListTitleAction> extraAction; // until its button exists
    bool replacingAction = false;
    KtStr extraHelp;

    KwListTitleBase() = default;
    KwListTitleBase(const KwListTitleBase&) = delete;
    KwListTitleBase& operator=(const KwListTitleBase&) = delete;
    ~KwListTitleBase();

    // A small button right of the previous one (or at the form's right edge), named after
    // the label with "Btn"; it becomes the previous button.
    Widget addButton(Widget form, Widget* previous, const char* label);
    // Only before the title exists and while no client button is set.
    void setExtraButton(const KtStr& label, const KwListTitleAction& action, const KtStr& help);
    void addExtraButton(Widget* previous);
    bool isAllSet() const;
    void setAll(bool state);
    void clearAll();
};

// A small managed push button of a title line ("marginWidth" 5, "marginHeight" 0, the
// process-wide shadow and highlight thickness), attached top and bottom and on the right to
// the previous button (or the form's right edge); it becomes the previous button.
Widget KwCreateTitleButton(Widget form, Widget* previous, const char* label, const char* name);

// An unmanaged push button of a view's button row, its top attached to the widget above with
// the offset (to the form without one); a spacer keeps its place but is never mapped.
Widget KwCreateRowButton(Widget form, const char* name, const KtStr& label, Widget above,
                         int marginWidth, int marginHeight, int topOffset, bool spacer);

// The managed "childArea" form of a view for the client's widgets: attached left and right,
// at the bottom above the button row's form with the offset, or to the parent without one.
Widget KwCreateChildArea(Widget parent, Widget buttonForm, int offset);

// What a view's move control does, set before the view's widgets exist; T is the view.
// Direction 0 moves up, 1 down.
template <class T> struct KwMoveSettings {
    typedef void (*MoveCallback)(T* view, void* userData, int direction);
    typedef bool (*MayMoveTest)(T* view, void* userData, int direction);
    // 0 only up, 1 only down, 2 both, 3 neither (KwMoveButton::showMoveState).
    typedef int (*MoveStateQuery)(T* view, void* userData);

    // Stores the settings and marks the control wanted.
    void setMoveSettings(const KtStr& label, MoveCallback afterMoveCallback, void* afterMoveData,
                         MayMoveTest mayMoveTest, void* mayMoveData, MoveStateQuery moveStateQuery,
                         void* moveStateData, MoveCallback moveAction, void* moveActionData) {
        moveControlWanted = true;
        moveLabel = label;
        afterMove = afterMoveCallback;
        afterMoveUserData = afterMoveData;
        mayMove = mayMoveTest;
        mayMoveUserData = mayMoveData;
        moveState = moveStateQuery;
        moveStateUserData = moveStateData;
        move = moveAction;
        moveUserData = moveActionData;
    }
    void clearMoveSettings() { *this = KwMoveSettings(); }

    bool moveControlWanted = false;
    KtStr moveLabel;
    MoveCallback afterMove = nullptr;
    void* afterMoveUserData = nullptr;
    MayMoveTest mayMove = nullptr;
    void* mayMoveUserData = nullptr;
    MoveStateQuery moveState = nullptr;
    void* moveStateUserData = nullptr;
    MoveCallback move = nullptr; // replaces the view's own swap when set
    void* moveUserData = nullptr;
};

// An up arrow, a down arrow and a label; the arrows repeat while held down.
class KwMoveButton {
public:
    typedef void (*Callback)(void* clientData, XtPointer callData);

    KwMoveButton();
    ~KwMoveButton();
    KwMoveButton(const KwMoveButton&) = delete;
    KwMoveButton& operator=(const KwMoveButton&) = delete;

    void setCallbacks(Callback up, Callback down, void* clientData) {
        _upCallback = up;
        _downCallback = down;
        _clientData = clientData;
    }
    void create(Widget parent, const char* name, const KwArgList& args);
    void setLabel(const KtStr& label);
    void manage();
    void unmanage();
    void redraw();
    // Sizes the form to the two arrows and the label plus 8 wide, the label's height plus 12.
    void fitToParts();
    // Builds the managed "moveButton" control of a button row, its top attached to the widget
    // above with the offset (to the form without one), sized to its parts.
    void createInRow(Widget form, Widget above, int topOffset, const KtStr& label, Callback up,
                     Callback down, void* clientData);
    // A move-state answer: 0 only the up arrow, 1 only the down arrow, 2 both, 3 the whole
    // control insensitive; other answers change nothing. Then redrawn.
    void showMoveState(int state);
    // Without a move-state query: sensitive exactly while something is selected. Then redrawn.
    void showSelectionState(bool hasSelection);

    Widget form() const { return _form; }
    Widget incButton() const { return _incBtn; }
    Widget decButton() const { return _decBtn; }
    Widget labelWidget() const { return _labelWidget; }
    const KtStr& label() const { return _label; }

private:
    static void _up(Widget, XtPointer, XtPointer);
    static void _down(Widget, XtPointer, XtPointer);
    static void _destroyed(Widget, XtPointer, XtPointer);

    KtStr _label;
    Callback _upCallback;
    Callback _downCallback;
    void* _clientData;
    Widget _form;
    Widget _incBtn;
    Widget _decBtn;
    Widget _labelWidget;
    KwAutoRepeat _incRepeat;
    KwAutoRepeat _decRepeat;
};

// A bubble that follows the pointer over a view's rows.
class KwListItemBubbleHandler : public KwItemBubble {
public:
    class ListClient {
    public:
        virtual ~ListClient() {}
        // The row and column at a position of the widget; false when there is none.
        virtual bool cellAt(int* row, int* column, int x, int y) = 0;
        virtual int rowCount() = 0;
        virtual int columnCount() = 0;
        virtual KtStr cellText(int row, int column) = 0;
        virtual Widget widget() = 0;
    };
    typedef void (*TextCallback)(KwListItemBubbleHandler* handler, KtStr* text, int row,
                                 void* userData);

    explicit KwListItemBubbleHandler(ListClient* client) : _client(client) {}
    ~KwListItemBubbleHandler();
    void setTextCallback(TextCallback callback, void* userData) {
        _textCallback = callback;
        _textData = userData;
    }
    void create();
    // The text for a pointer position.
    KtStr textAt(int x, int y);

private:
    static void _motion(Widget, XtPointer, XEvent*, Boolean*);

    ListClient* _client;
    TextCallback _textCallback = nullptr;
    void* _textData = nullptr;
    Widget _watched = nullptr;
};
