/*
 * Builds the small Motif controls around a list and keeps them in step with its state. Title
 * buttons are chained through a shared previous pointer, while row buttons and the move control
 * hang below the widget above them. The move control passes arrow presses to two client functions,
 * and the bubble handler turns pointer motion into a cell lookup and then a text. Label, callbacks
 * and title action are set before the widgets are created. Ownership of the title action passes to
 * its button, and the move control drops its widget pointers when its form is destroyed.
 */
#include "widgets/KwListAccessories.h"

#include <Xm/ArrowB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>

#include <string>

#include "widgets/KwConstruct.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

// Frees an action that was set but never handed to a button; after the hand-over extraAction is
// empty and nothing is freed here.
KwListTitleBase::~KwListTitleBase() = default;

Widget KwCreateTitleButton(Widget form, Widget* previous, const char* label, const char* name) {
    KwArgList args;
    args.add(XmNlabelString, XtArgVal(args.xmString(label)));
    args.add(XmNmarginWidth, 5);
    args.add(XmNmarginHeight, 0);
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    args.attachForm("TB");
    // A null previous means no chaining, and a pointer to a null widget marks the first button of
    // a chain. As the right side is what gets attached, buttons run leftwards: adding A and then B
    // shows B to the left of A.
    if (previous && *previous)
        args.attachWidgetNoOffset("R", *previous);
    else
        args.attachForm("R");
    Widget button =
        XmCreatePushButton(form, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtManageChild(button);
    if (previous)
        *previous = button;
    return button;
}

Widget KwListTitleBase::addButton(Widget form, Widget* previous, const char* label) {
    // The name can be a local, since Xt keeps its own record of a widget's name.
    KtStr name = KwLabelToWidgetName(label);
    name += "Btn";
    return KwCreateTitleButton(form, previous, label, name.chars());
}

Widget KwCreateRowButton(Widget form, const char* name, const KtStr& label, Widget above,
                         int marginWidth, int marginHeight, int topOffset, bool spacer) {
    KwArgList args;
    args.add(XmNmarginWidth, marginWidth);
    args.add(XmNmarginHeight, marginHeight);
    args.add(XmNlabelString, XtArgVal(args.xmString(label.charsOrEmpty())));
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    if (above)
        args.attachWidget("T", above, topOffset);
    else
        args.attachForm("T");
    // A Form lays out its managed children whether or not they are mapped, so the unmapped button
    // still takes up room in the row.
    if (spacer)
        args.add(XmNmappedWhenManaged, False);
    return XmCreatePushButton(form, const_cast<char*>(name), args.args(), Cardinal(args.count()));
}

void KwListTitleBase::setExtraButton(const KtStr& label, const KwListTitleAction& action,
                                     const KtStr& help) {
    // Later calls are silently ignored, so the first label stays. An empty but non-null label also
    // blocks them, although addExtraButton then builds no button; a null label does not block.
    if (titleForm || !extraLabel.isNull())
        return;
    extraButtonWanted = true;
    extraLabel = label;
    extraHelp = help;
    replacingAction = true;
    extraAction.reset();
    // The action is cloned, so the caller may pass a temporary. The previous one has already been
    // deleted by the reset above, before clone runs.
    extraAction.reset(action.clone());
    replacingAction = false;
}

namespace {

void extraActivated(Widget, XtPointer clientData, XtPointer callData) {
    XmAnyCallbackStruct* call = static_cast<XmAnyCallbackStruct*>(callData);
    // The modifier state is read from a button release alone, because xbutton is valid only for
    // button events. Activation from the keyboard therefore reports shift as false, even with the
    // key held.
    bool shift = call && call->event && call->event->type == ButtonRelease &&
                 (call->event->xbutton.state & ShiftMask);
    static_cast<KwListTitleAction*>(clientData)->activate(shift, callData);
}

void extraDestroyed(Widget, XtPointer clientData, XtPointer) {
    delete static_cast<KwListTitleAction*>(clientData);
}

} // namespace

void KwListTitleBase::addExtraButton(Widget* previous) {
    // Without a label no button is made, and the action stays with extraAction.
    if (extraLabel.isNull() || extraLabel.length() == 0)
        return;
    Widget button = addButton(buttonForm, previous, extraLabel.chars());
    // The button owns the action from now on.
    KwListTitleAction* action = extraAction.release();
    if (action) {
        XtAddCallback(button, XmNactivateCallback, extraActivated, action);
        // The activate and destroy callbacks share one pointer: the action lives exactly as long
        // as the button can call it, and must not be deleted elsewhere.
        XtAddCallback(button, XmNdestroyCallback, extraDestroyed, action);
    }
    if (!extraHelp.isNull() && extraHelp.length() > 0) {
        KtStr name = KwLabelToWidgetName(extraLabel);
        name += "Help";
        KwAttachBubble(button, name.chars(), extraHelp.chars());
    }
}

bool KwListTitleBase::isAllSet() const {
    return allToggle && XmToggleButtonGetState(allToggle);
}

void KwListTitleBase::setAll(bool state) {
    // The last False suppresses the toggle's value-changed callbacks, so setting the state from
    // code does not look like a user's click.
    if (allToggle)
        XmToggleButtonSetState(allToggle, state ? True : False, False);
}

void KwListTitleBase::clearAll() {
    setAll(false);
}

KwMoveButton::KwMoveButton()
    : _upCallback(nullptr), _downCallback(nullptr), _clientData(nullptr), _form(nullptr),
      _incBtn(nullptr), _decBtn(nullptr), _labelWidget(nullptr) {
    // Both repeaters start out with a stop requested, before create attaches them to their arrows.
    _incRepeat.stopRequested = true;
    _decRepeat.stopRequested = true;
}

KwMoveButton::~KwMoveButton() {
    if (_form) {
        // The callback goes first because Xt may put off the real destruction until the current
        // event has been dispatched. By then this object is gone, and _destroyed would write into
        // freed memory.
        XtRemoveCallback(_form, XmNdestroyCallback, _destroyed, this);
        XtDestroyWidget(_form);
    }
    _form = _incBtn = _decBtn = _labelWidget = nullptr;
}

// Runs when the form dies from outside, for example with its parent. Nulling the pointers turns
// later calls such as redraw or manage into no-ops. Label and callbacks are cleared too, so they
// must be set again before another create.
void KwMoveButton::_destroyed(Widget, XtPointer clientData, XtPointer) {
    KwMoveButton* self = static_cast<KwMoveButton*>(clientData);
    self->_form = self->_incBtn = self->_decBtn = self->_labelWidget = nullptr;
    self->_label = KtStr();
    self->_upCallback = nullptr;
    self->_downCallback = nullptr;
}

void KwMoveButton::_up(Widget, XtPointer clientData, XtPointer callData) {
    KwMoveButton* self = static_cast<KwMoveButton*>(clientData);
    if (self->_upCallback)
        self->_upCallback(self->_clientData, callData);
}

void KwMoveButton::_down(Widget, XtPointer clientData, XtPointer callData) {
    KwMoveButton* self = static_cast<KwMoveButton*>(clientData);
    if (self->_downCallback)
        self->_downCallback(self->_clientData, callData);
}

void KwMoveButton::create(Widget parent, const char* name, const KwArgList& args) {
    // A control without a label shows its widget name: createInRow with a null label ends up
    // displaying "moveButton".
    if (_label.isNull())
        _label = name;
    KwArgList formArgs(args);
    formArgs.add(XmNnavigationType, XmNONE);
    formArgs.add(XmNmarginHeight, 0);
    _form =
        XmCreateForm(parent, const_cast<char*>(name), formArgs.args(), Cardinal(formArgs.count()));
    XtAddCallback(_form, XmNdestroyCallback, _destroyed, this);
    const int shadow = KwGetShadowThickness();
    KwArgList frameArgs;
    frameArgs.add(XmNmarginHeight, 0);
    frameArgs.add(XmNshadowThickness, shadow);
    frameArgs.add(XmNnavigationType, XmNONE);
    // Both nested forms use this argument list, so the inset applies twice. With a shadow
    // thickness of 2, the inner form begins 4 pixels inside _form.
    frameArgs.attachFormWithOffset("LRTB", shadow);
    Widget outer = XmCreateForm(_form, const_cast<char*>("outerForm"), frameArgs.args(),
                                Cardinal(frameArgs.count()));
    Widget inner = XmCreateForm(outer, const_cast<char*>("innerForm"), frameArgs.args(),
                                Cardinal(frameArgs.count()));
    KwArgList arrowArgs;
    arrowArgs.add(XmNmarginHeight, 0);
    arrowArgs.add(XmNshadowThickness, 0);
    arrowArgs.add(XmNdetailShadowThickness, shadow);
    arrowArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    arrowArgs.attachForm("TB");
    // The shared arrow settings are copied, so the direction and left attachment of one arrow do
    // not leak into the other.
    KwArgList incArgs(arrowArgs);
    incArgs.add(XmNarrowDirection, XmARROW_UP);
    incArgs.attachForm("L");
    _incBtn = XmCreateArrowButton(inner, const_cast<char*>("incBtn"), incArgs.args(),
                                  Cardinal(incArgs.count()));
    KwArgList decArgs(arrowArgs);
    decArgs.add(XmNarrowDirection, XmARROW_DOWN);
    // Needs _incBtn to exist already, which fixes the order in which the arrows are created.
    decArgs.attachWidgetNoOffset("L", _incBtn);
    _decBtn = XmCreateArrowButton(inner, const_cast<char*>("decBtn"), decArgs.args(),
                                  Cardinal(decArgs.count()));
    XtManageChild(_incBtn);
    XtManageChild(_decBtn);
    KwAutoRepeat::attach(&_incRepeat, _incBtn, 0);
    KwAutoRepeat::attach(&_decRepeat, _decBtn, 0);
    XtAddCallback(_incBtn, XmNactivateCallback, _up, this);
    XtAddCallback(_decBtn, XmNactivateCallback, _down, this);

    KwArgList labelFormArgs;
    labelFormArgs.attachWidgetNoOffset("L", _decBtn);
    labelFormArgs.attachForm("RTB");
    // Keeps keyboard traversal out of the label part, leaving the arrows to take the focus.
    labelFormArgs.add(XmNtraversalOn, False);
    Widget labelForm = XmCreateForm(inner, const_cast<char*>("labelForm"), labelFormArgs.args(),
                                    Cardinal(labelFormArgs.count()));
    KwArgList labelArgs;
    labelArgs.add(XmNlabelString, XtArgVal(labelArgs.xmString(_label.chars())));
    labelArgs.add(XmNalignment, XmALIGNMENT_BEGINNING);
    labelArgs.add(XmNhighlightThickness, 0);
    labelArgs.add(XmNshadowThickness, 0);
    labelArgs.add(XmNmarginHeight, 0);
    labelArgs.add(XmNmarginWidth, 5);
    labelArgs.add(XmNfillOnArm, False);
    labelArgs.attachForm("LRTB");
    _labelWidget = XmCreateLabel(labelForm, const_cast<char*>("label"), labelArgs.args(),
                                 Cardinal(labelArgs.count()));
    // Children are managed from the inside out, so each form already knows its contents when it is
    // managed itself. _form stays unmanaged until manage is called.
    XtManageChild(_labelWidget);
    XtManageChild(labelForm);
    XtManageChild(inner);
    XtManageChild(outer);
}

void KwMoveButton::setLabel(const KtStr& label) {
    _label = label;
    // Before create there is no label widget; the text is just stored, and create picks it up.
    if (_labelWidget)
        KwSetLabelString(_labelWidget, label.chars());
}

void KwMoveButton::manage() {
    if (_form)
        XtManageChild(_form);
}

void KwMoveButton::unmanage() {
    if (_form)
        XtUnmanageChild(_form);
}

void KwMoveButton::redraw() {
    // An unrealized widget has no window, and clearing window 0 would raise an X protocol error.
    if (!_form || !XtWindow(_form))
        return;
    for (Widget arrow : {_incBtn, _decBtn})
        if (arrow && XtWindow(arrow)) {
            // XClearWindow generates no expose event, so the arrow would stay blank without the
            // explicit redraw after it.
            XClearWindow(XtDisplay(arrow), XtWindow(arrow));
            KwRedrawWidget(arrow);
        }
}

void KwMoveButton::fitToParts() {
    if (!_form)
        return;
    // XtVaGetValues writes through these pointers at the resource's own size, so they must be
    // Dimension and not int. With arrows 20 wide and a label of 50 by 16, the form becomes 20 + 20
    // + 50 + 8 = 98 wide and 16 + 12 = 28 high.
    Dimension upWidth = 0, downWidth = 0, labelWidth = 0, labelHeight = 0;
    XtVaGetValues(_incBtn, XmNwidth, &upWidth, nullptr);
    XtVaGetValues(_decBtn, XmNwidth, &downWidth, nullptr);
    XtVaGetValues(_labelWidget, XmNwidth, &labelWidth, XmNheight, &labelHeight, nullptr);
    XtVaSetValues(_form, XmNwidth, Dimension(upWidth + downWidth + labelWidth + 8), XmNheight,
                  Dimension(labelHeight + 12), nullptr);
}

void KwMoveButton::createInRow(Widget form, Widget above, int topOffset, const KtStr& label,
                               Callback up, Callback down, void* clientData) {
    KwArgList args;
    if (above)
        args.attachWidget("T", above, topOffset);
    else
        args.attachForm("T");
    // Label and callbacks come before create, which reads the label, and fitToParts comes last
    // because it measures the widgets create has made.
    setLabel(label);
    setCallbacks(up, down, clientData);
    create(form, "moveButton", args);
    manage();
    fitToParts();
}

void KwMoveButton::showMoveState(int state) {
    if (!_form)
        return;
    if (state == 3) {
        // Switching off the form is enough, as Xt treats children of an insensitive parent as
        // insensitive. The arrows' own flags stay as they were and are rewritten by the next
        // answer from 0 to 2.
        XtSetSensitive(_form, False);
    } else if (state >= 0 && state <= 2) {
        XtSetSensitive(_form, True);
        // Answer 0 gives up sensitive and down insensitive, 1 the reverse, and 2 passes both
        // tests.
        XtSetSensitive(_incBtn, state != 1 ? True : False);
        XtSetSensitive(_decBtn, state != 0 ? True : False);
    }
    redraw();
}

void KwMoveButton::showSelectionState(bool hasSelection) {
    if (!_form)
        return;
    // Touches the form and not the arrows: after showMoveState(0) the down arrow would stay
    // insensitive here even with a selection.
    XtSetSensitive(_form, hasSelection ? True : False);
    redraw();
}

KwListItemBubbleHandler::~KwListItemBubbleHandler() {
    // Xt removes a handler only when function and client data match the registration, so these
    // arguments must stay the same as in create.
    if (_watched && owner())
        XtRemoveEventHandler(_watched, PointerMotionMask, False, _motion, this);
}

void KwListItemBubbleHandler::create() {
    _watched = _client->widget();
    KwItemBubble::create(_watched, "itemBubble");
    XtAddEventHandler(_watched, PointerMotionMask, False, _motion, this);
}

KtStr KwListItemBubbleHandler::textAt(int x, int y) {
    int row = 0, column = 0;
    if (!_client->cellAt(&row, &column, x, y))
        return KtStr("");
    // Rows and columns count from 1, so with five rows 1 to 5 pass, while 0 and 6 give an empty
    // text.
    if (row < 1 || row > _client->rowCount() || column < 1 || column > _client->columnCount())
        return KtStr("");
    if (_textCallback) {
        // The callback replaces the client's cell text altogether. It starts from an empty text,
        // so one that sets nothing yields an empty result, and it is told the row but not the
        // column.
        KtStr text("");
        _textCallback(this, &text, row, _textData);
        return text;
    }
    return _client->cellText(row, column);
}

// Runs for each motion event on the watched widget, so textAt and the client methods behind it
// should stay quick. The event coordinates are relative to that widget, as cellAt expects.
void KwListItemBubbleHandler::_motion(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    if (event->type != MotionNotify)
        return;
    KwListItemBubbleHandler* self = static_cast<KwListItemBubbleHandler*>(clientData);
    self->setText(self->textAt(event->xmotion.x, event->xmotion.y), false);
}

Widget KwCreateChildArea(Widget parent, Widget buttonForm, int offset) {
    KwArgList areaArgs;
    // Keeps the area from resizing itself around the client's widgets. The top side is left
    // unattached, so its height depends on what the caller sets.
    areaArgs.add(XmNresizePolicy, XmRESIZE_NONE);
    areaArgs.attachForm("LR");
    if (buttonForm)
        areaArgs.attachWidget("B", buttonForm, offset);
    else
        areaArgs.attachForm("B");
    Widget area = XmCreateForm(parent, const_cast<char*>("childArea"), areaArgs.args(),
                               Cardinal(areaArgs.count()));
    XtManageChild(area);
    return area;
}
