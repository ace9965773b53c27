/*
 * Builds Motif message and question boxes, runs each as a blocking call, and shows and empties
 * message lists through a scrolled text dialog. A box keeps its state in a BoxState on the stack
 * of the calling function; the Motif callbacks write an answer into its cell, and KwModalWait gets
 * the address of that cell. The order is create, watch, wait, read the toggle, destroy, because
 * the toggle can't be read once its box is gone. Message lists go another way: a KwExceptionDialog
 * takes the newest message, composes its text from the chain behind it and runs modally.
 */
#include "widgets/KwMessageBox.h"

#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "widgets/KwArgList.h"
#include "widgets/KwLayout.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"

namespace {

// The state of one box during its call: its own result cell, what the window close
// stores, and whether the box went while it waited.
struct BoxState {
    // 0 means not answered yet; the callbacks write 1 to 4. Question boxes hand out this value
    // minus one, so the numbers are tied to the values of KwAnswer.
    int cell = 0;
    // Set by the function that creates the box, since what closing the window means depends on the
    // buttons: 1 for one or two buttons, 3 when there is a third.
    int closeValue = 1;
    Widget box = nullptr;
    // Tells destroyMessageBox whether there is a window close callback to remove; it stays false
    // for a box that went before its first visibility event.
    bool closeBound = false;
    bool destroyed = false;
};

// An Xt callback gets a single client pointer, and here that is the BoxState, so the number to
// store is fixed by the choice of function: one function for each answer.
void store1(Widget, XtPointer d, XtPointer) {
    static_cast<BoxState*>(d)->cell = 1;
}
void store2(Widget, XtPointer d, XtPointer) {
    static_cast<BoxState*>(d)->cell = 2;
}
void store3(Widget, XtPointer d, XtPointer) {
    static_cast<BoxState*>(d)->cell = 3;
}
void store4(Widget, XtPointer d, XtPointer) {
    static_cast<BoxState*>(d)->cell = 4;
}

void windowClosed(Widget, XtPointer d, XtPointer) {
    BoxState* state = static_cast<BoxState*>(d);
    state->cell = state->closeValue;
}

// Only sets a flag: the code after the wait tests it before it touches the box, its toggle or its
// shell, which are no longer valid widgets by then.
void boxDestroyed(Widget, XtPointer d, XtPointer) {
    static_cast<BoxState*>(d)->destroyed = true;
}

// On the first visibility change the window close is bound; the handler then goes.
void firstVisible(Widget widget, XtPointer d, XEvent* event, Boolean*) {
    if (event->type != VisibilityNotify)
        return;
    BoxState* state = static_cast<BoxState*>(d);
    // The close callback belongs to the shell, which is the parent of the box. destroyMessageBox
    // must remove it with the same function and state pointer.
    KwAddDeleteWindowCallback(XtParent(widget), windowClosed, state);
    state->closeBound = true;
    // Xt matches a handler by procedure and client data, so both must equal those given in watch.
    // Removing it here keeps later visibility changes from binding the close callback again.
    XtRemoveEventHandler(widget, VisibilityChangeMask, False, firstVisible, d);
}

// The widget a box is made under. A popup takes the insensitivity of its parent's
// ancestors, and a box made under a widget that takes no input (a field greyed while its
// dialog holds nothing) would have buttons that do not answer: the box goes under the
// nearest ancestor that takes input, or the given parent when none does.
Widget answerableParent(Widget parent) {
    for (Widget w = parent; w; w = XtParent(w))
        if (XtIsSensitive(w))
            return w;
    return parent;
}

// A null message becomes an empty text, so the boxes can be called without one.
KtStr wrapped(const char* message, int columns) {
    return KtStr(message ? message : "").wordWrap(columns, 8);
}

// The null test lets callers pass the result of XmMessageBoxGetChild straight in, even when the
// box has no such child.
void compactButton(Widget button, int marginHeight, int margins) {
    if (!button)
        return;
    XtVaSetValues(button, XmNshadowThickness, KwGetShadowThickness(), XmNhighlightThickness,
                  KwGetHighlightThickness(), XmNmarginWidth, 5, XmNmarginHeight, marginHeight,
                  XmNmarginTop, margins, XmNmarginBottom, margins, XmNmarginLeft, margins,
                  XmNmarginRight, margins, nullptr);
}

// Ties the box to its state. The state must stay at the same address until destroyMessageBox has
// run, because both registrations keep the pointer.
void watch(BoxState* state, Widget box) {
    state->box = box;
    XtAddCallback(box, XmNdestroyCallback, boxDestroyed, state);
    XtAddEventHandler(box, VisibilityChangeMask, False, firstVisible, state);
}

// Creates and manages a box with one button; the caller then only has to wait. The create function
// decides the kind of box (warning, error or information), and the rest is shared. The toggle is
// written only when wantToggle is true, so the caller must set it to null beforehand.
Widget createMessageBox(KwCreateFunction create, Widget parent, const char* name, const char* title,
                        const char* message, const char* buttonLabel, bool wantToggle, int columns,
                        BoxState* state, Widget* toggle) {
    KwArgList args;
    args.add(XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL);
    args.add(XmNdialogTitle, XtArgVal(args.xmString(title)));
    args.add(XmNmessageString, XtArgVal(args.xmString(wrapped(message, columns).chars())));
    args.add(XmNokLabelString, XtArgVal(args.xmString(buttonLabel)));
    // Lets Xt release the converted resource values when the box is destroyed; otherwise they
    // would be kept for the life of the program, though the box lasts for one call.
    args.add(XtNinitialResourcesPersistent, False);
    if (KwGetCompactLayout()) {
        args.add(XmNmarginWidth, 5);
        args.add(XmNmarginHeight, 5);
    }
    Widget box = create(answerableParent(parent), const_cast<char*>(name), args.args(),
                        Cardinal(args.count()));
    if (KwGetCompactLayout())
        compactButton(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON), 2, 2);
    // The window manager functions are a resource of the shell, so they go to the parent, the
    // dialog shell that the Motif create function put around the box.
    XtVaSetValues(XtParent(box), XmNmwmFunctions, -20, nullptr);
    XtAddCallback(box, XmNokCallback, store1, state);
    // Cancelling counts as pressing the single button, as closing the window does: there is only
    // one answer to give.
    XtAddCallback(box, XmNcancelCallback, store1, state);
    XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
    state->closeValue = 1;
    watch(state, box);
    if (wantToggle) {
        Widget form = XmCreateForm(box, const_cast<char*>("toggleForm"), nullptr, 0);
        KwArgList toggleArgs;
        toggleArgs.add(XmNlabelString, XtArgVal(toggleArgs.xmString("Show This Message Again")));
        // The toggle starts set, so a user who just presses the button leaves *showAgain true;
        // only clearing the toggle turns the message off.
        toggleArgs.add(XmNset, 1);
        toggleArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
        toggleArgs.attachForm("LTB");
        *toggle = XmCreateToggleButton(form, const_cast<char*>("showAgainToggle"),
                                       toggleArgs.args(), Cardinal(toggleArgs.count()));
        XtManageChild(*toggle);
        XtManageChild(form);
    }
    XtManageChild(box);
    return box;
}

// Unbinds the window close and destroys the box with its shell, unless it went already.
void destroyMessageBox(BoxState* state) {
    // When the box was destroyed from outside, for example together with its parent, the shell
    // can't be used either and there is nothing left to unbind.
    if (state->destroyed)
        return;
    Widget shell = XtParent(state->box);
    if (state->closeBound)
        KwRemoveDeleteWindowCallback(shell, windowClosed, state);
    // XtDestroyWidget may put off the real destruction until the current event has been
    // dispatched. By then the BoxState on the stack can be gone, so the callback that writes to it
    // is removed first.
    XtRemoveCallback(state->box, XmNdestroyCallback, boxDestroyed, state);
    XtDestroyWidget(shell);
}

// Shared path of the warning, error and information boxes. Passing showAgain is what asks for the
// toggle; with null there is none. The cell is used only to end the wait, and its value is not
// returned.
void showOneButtonBox(KwCreateFunction create, Widget parent, const char* name, const char* title,
                      const char* message, const char* label, bool* showAgain, int columns) {
    BoxState state;
    Widget toggle = nullptr;
    Widget box = createMessageBox(create, parent, name, title, message, label, showAgain != nullptr,
                                  columns, &state, &toggle);
    state.cell = 0;
    KwModalWait(box, &state.cell);
    // The toggle is read while the box still exists. If the box was destroyed during the wait,
    // *showAgain keeps the value it had.
    if (!state.destroyed) {
        XtUnmanageChild(box);
        if (showAgain && toggle)
            *showAgain = XmToggleButtonGetState(toggle);
    }
    destroyMessageBox(&state);
}

// Creates a question box but leaves it unmanaged, so that callers can still add a button or a
// toggle before ask brings it up. A null third label gives a box with two buttons.
Widget createQuestionBox(Widget parent, const char* message, const char* first, const char* second,
                         const char* third, int columns, BoxState* state) {
    KwArgList args;
    args.add(XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL);
    args.add(XmNokLabelString, XtArgVal(args.xmString(first)));
    args.add(XmNcancelLabelString, XtArgVal(args.xmString(second)));
    args.add(XmNmessageString, XtArgVal(args.xmString(wrapped(message, columns).chars())));
    args.add(XmNdialogTitle, XtArgVal(args.xmString("Query")));
    args.add(XtNinitialResourcesPersistent, False);
    if (KwGetCompactLayout()) {
        args.add(XmNmarginWidth, 5);
        args.add(XmNmarginHeight, 5);
    }
    // The message box has three buttons of its own, and the help button serves as the third one.
    // Without a third label it is unmanaged below.
    if (third)
        args.add(XmNhelpLabelString, XtArgVal(args.xmString(third)));
    Widget box = XmCreateQuestionDialog(answerableParent(parent),
                                        const_cast<char*>("questionMessageBox"),
                                        args.args(), Cardinal(args.count()));
    if (KwGetCompactLayout()) {
        compactButton(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON), 0, 4);
        compactButton(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON), 0, 4);
        if (third)
            compactButton(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON), 0, 4);
    }
    if (!third)
        XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
    XtVaSetValues(XtParent(box), XmNmwmFunctions, -20, nullptr);
    // After ask subtracts one, the first button gives 2 - 1 = 1 (KwAnswerFirst), the second 1 - 1
    // = 0 (KwAnswerSecond) and the third 3 - 1 = 2 (KwAnswerThird).
    XtAddCallback(box, XmNokCallback, store2, state);
    XtAddCallback(box, XmNcancelCallback, store1, state);
    XtAddCallback(box, XmNhelpCallback, store3, state);
    // Closing the window counts as the last button: the third gives 3 - 1 = 2, and with two
    // buttons the second gives 1 - 1 = 0.
    state->closeValue = third ? 3 : 1;
    watch(state, box);
    return box;
}

// Runs the question and answers the cell minus one. A wait that ends without an answer
// gives the unanswered cell: 0 for two buttons, the third (Cancel) for three or four.
int ask(BoxState* state, Widget box, int unansweredCell, Widget toggle, int* toggleState) {
    XtManageChild(box);
    state->cell = 0;
    KwModalWait(box, &state->cell);
    // Still 0 here means that no callback stored an answer. With unansweredCell 0 the result is 0
    // - 1 = -1 (KwAnswerUnanswered); with 3 it is 2 (KwAnswerThird).
    if (state->cell == 0)
        state->cell = unansweredCell;
    if (!state->destroyed) {
        XtUnmanageChild(box);
        // *toggleState is written whichever button was pressed, so it changes after a second or
        // third answer too. It keeps its old value if the box was destroyed.
        if (toggle && toggleState)
            *toggleState = XmToggleButtonGetState(toggle) ? 1 : 0;
    }
    destroyMessageBox(state);
    return state->cell - 1;
}

// Puts a toggle into the box inside a spring box of its own. The toggle must be created and
// managed before the spring box is managed and laid out, as it is the content being laid out.
Widget addToggle(Widget box, const char* label, int state) {
    KwSpringBox springs;
    springs.setVertical(true);
    springs.create(box, "toggleSB", KwArgList());
    KwArgList args;
    args.add(XmNlabelString, XtArgVal(args.xmString(label)));
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    args.add(XmNset, state ? 1 : 0);
    Widget toggle = XmCreateToggleButton(springs.form(), const_cast<char*>("toggleBtn"),
                                         args.args(), Cardinal(args.count()));
    XtManageChild(toggle);
    springs.manage();
    springs.layout();
    return toggle;
}

} // namespace

void KwShowWarning(Widget parent, const char* message, const char* buttonLabel, bool* showAgain,
                   int columns) {
    showOneButtonBox(XmCreateWarningDialog, parent, "warningMessageBox", "Warning", message,
                     buttonLabel, showAgain, columns);
}

void KwShowError(Widget parent, const char* message, const char* buttonLabel, int columns) {
    showOneButtonBox(XmCreateErrorDialog, parent, "errorMessageBox", "Error", message, buttonLabel,
                     nullptr, columns);
}

void KwShowInfo(Widget parent, const char* message, const char* buttonLabel, int columns) {
    showOneButtonBox(XmCreateInformationDialog, parent, "infoMessageBox", "Information", message,
                     buttonLabel, nullptr, columns);
}

// A null flag means that the warning can't be turned off: it is shown without a toggle. A flag
// that the user cleared in an earlier box stops later calls here.
void KwShowOptionalWarning(Widget parent, const char* message, const char* buttonLabel,
                           bool* showAgain, int columns) {
    if (showAgain && !*showAgain)
        return;
    KwShowWarning(parent, message, buttonLabel, showAgain, columns);
}

void KwReportError(Widget parent, const char* message) {
    KwShowError(parent, message, "OK", 50);
}

void KwReportWarning(Widget parent, const char* message, bool* showAgain) {
    KwShowOptionalWarning(parent, message, "OK", showAgain, 50);
}

KwAnswer KwAskQuestion(Widget parent, const char* message, const char* first, const char* second,
                  int columns) {
    BoxState state;
    Widget box = createQuestionBox(parent, message, first, second, nullptr, columns, &state);
    return KwAnswer(ask(&state, box, 0, nullptr, nullptr));
}

KwAnswer KwAskQuestion3(Widget parent, const char* message, const char* first, const char* second,
                   const char* third, int columns) {
    BoxState state;
    Widget box = createQuestionBox(parent, message, first, second, third, columns, &state);
    return KwAnswer(ask(&state, box, 3, nullptr, nullptr));
}

// The fourth button is a plain push button added to the message box, which has only three of its
// own. It stores 4, so ask returns 3 (KwAnswerExtra). It must be added before ask manages the box.
KwAnswer KwAskQuestionNoToAll(Widget parent, const char* message, const char* first, const char* extra,
                         const char* second, const char* third, int columns) {
    BoxState state;
    Widget box = createQuestionBox(parent, message, first, second, third, columns, &state);
    KwArgList args;
    args.add(XmNlabelString, XtArgVal(args.xmString(extra)));
    Widget button = XmCreatePushButton(box, const_cast<char*>("noToAllBtn"), args.args(),
                                       Cardinal(args.count()));
    compactButton(button, 0, 4);
    XtManageChild(button);
    XtAddCallback(button, XmNactivateCallback, store4, &state);
    return KwAnswer(ask(&state, box, 3, nullptr, nullptr));
}

// toggleState gives the starting state and receives the final one. With null the toggle starts
// unset and its state is not reported.
KwAnswer KwAskQuestionWithToggle(Widget parent, const char* message, const char* toggleLabel,
                            int* toggleState, const char* first, const char* second) {
    BoxState state;
    Widget box = createQuestionBox(parent, message, first, second, nullptr, 50, &state);
    Widget toggle = addToggle(box, toggleLabel, toggleState ? *toggleState : 0);
    return KwAnswer(ask(&state, box, 0, toggle, toggleState));
}

KwAnswer KwAskQuestion3WithToggle(Widget parent, const char* message, const char* toggleLabel,
                             int* toggleState, const char* first, const char* second,
                             const char* third) {
    BoxState state;
    Widget box = createQuestionBox(parent, message, first, second, third, 50, &state);
    Widget toggle = addToggle(box, toggleLabel, toggleState ? *toggleState : 0);
    return KwAnswer(ask(&state, box, 3, toggle, toggleState));
}

KwAnswer KwAskYesNo(Widget parent, const char* message) {
    return KwAskQuestion(parent, message, "Yes", "No", 50);
}

KwAnswer KwAskYesNoCancel(Widget parent, const char* message) {
    return KwAskQuestion3(parent, message, "Yes", "No", "Cancel", 50);
}

KwAnswer KwAskYesNoToAllNoCancel(Widget parent, const char* message) {
    return KwAskQuestionNoToAll(parent, message, "Yes", "No To All", "No", "Cancel", 50);
}

// These settings come before create, which builds the widgets; the bottom form in particular has
// to be asked for here, because create puts the toggle into it.
KwExceptionDialog::KwExceptionDialog()
    : _hasOlder(false), _isError(false), _detailsToggle(nullptr) {
    setModality(1);
    setButtons(3);
    wantBottomForm();
    setColumns(80);
    setRows(8);
    setEditable(false);
    setCursorPositionVisible(false);
}

void KwExceptionDialog::create(Widget parent) {
    setDefaultButton(true);
    KwDialogBase::create(parent, "exceptionDialog");
    KwArgList args;
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    args.add(XmNset, False);
    args.add(XmNlabelString, XtArgVal(args.xmString("Show Details")));
    args.attachForm("LT");
    // The toggle can't take the keyboard focus until setMessages has shown the dialog and turns
    // traversal on.
    args.add(XmNtraversalOn, False);
    _detailsToggle = XmCreateToggleButton(bottomForm(), const_cast<char*>("detailsToggle"),
                                          args.args(), Cardinal(args.count()));
    // The toggle is not managed here: setMessages decides for each list whether there are details
    // to show.
    XtAddCallback(_detailsToggle, XmNvalueChangedCallback, _detailsChanged, this);
}

// Splits the list into the newest message and the text of the older ones, so that composeText can
// be run again on a toggle change without the messages themselves.
void KwExceptionDialog::summarize(const KtMessage* newest) {
    _hasOlder = newest->hasNext();
    _isError = newest->isError();
    _first = newest->text().wordWrap(80, 8);
    _details = KtStr();
    if (_hasOlder) {
        std::string details;
        for (const KtMessage* m = newest->next(); m; m = m->next()) {
            // Each older message starts with a line break, so the details can follow the first
            // message directly: "A" and "\nB\nC" give three lines.
            details += "\n";
            // Two columns less than the newest message, which leaves room for the two spaces
            // composeText puts before detail lines: 78 + 2 = 80.
            KtStr older = m->text().wordWrap(78, 8);
            details += older.chars() ? older.chars() : "";
        }
        _details = KtStr(details.c_str());
    }
}

// For a warning the older messages are shown whatever showDetails says; for an error they appear
// only on request, indented and set off by an empty line.
KtStr KwExceptionDialog::composeText(bool showDetails) const {
    std::string first = _first.chars() ? _first.chars() : "";
    if (!_hasOlder || (_isError && !showDetails))
        return KtStr(first.c_str());
    std::string details = _details.chars() ? _details.chars() : "";
    if (_isError) {
        std::string indented;
        for (size_t i = 0; i < details.size(); ++i) {
            indented += details[i];
            // Indents after each line break except one at the very end, which would leave trailing
            // spaces: "\nB\nC" becomes "\n  B\n  C".
            if (details[i] == '\n' && i + 1 < details.size())
                indented += "  ";
        }
        details = indented;
        first += "\n";
    }
    return KtStr((first + details).c_str());
}

void KwExceptionDialog::_detailsChanged(Widget, XtPointer clientData, XtPointer callData) {
    KwExceptionDialog* self = static_cast<KwExceptionDialog*>(clientData);
    XmToggleButtonCallbackStruct* call = static_cast<XmToggleButtonCallbackStruct*>(callData);
    bool on = call ? call->set != 0 : XmToggleButtonGetState(self->_detailsToggle);
    self->setText(self->composeText(on));
}

// Needs a dialog that has been created, since it writes to the text widget and the toggle. The
// text starts without details, matching the toggle, which is reset to off.
void KwExceptionDialog::setMessages(const KtMessage* newest) {
    setTitle(newest->isError() ? "Error" : "Warning");
    // With traversal off, the text can't take the keyboard focus while the dialog comes up; it is
    // turned on again after show.
    XtVaSetValues(textWidget(), XmNtraversalOn, False, nullptr);
    summarize(newest);
    setText(composeText(false));
    if (_isError && _hasOlder) {
        // The last argument keeps the change from calling _detailsChanged; the text has just been
        // set for this state.
        XmToggleButtonSetState(_detailsToggle, False, False);
        XtManageChild(_detailsToggle);
    } else {
        XtUnmanageChild(_detailsToggle);
    }
    show();
    XtVaSetValues(textWidget(), XmNtraversalOn, True, nullptr);
    XtVaSetValues(_detailsToggle, XmNtraversalOn, True, nullptr);
}

void KwShowMessageDialog(Widget parent, const KtMessage* newest) {
    KwExceptionDialog* dialog = new KwExceptionDialog;
    dialog->create(answerableParent(parent));
    dialog->setMessages(newest);
    dialog->runModal();
    dialog->hide();
    delete dialog; // destroys its widgets first
}

void KwShowMessages(Widget parent, KtMessageList* list) {
    if (!list->hasMessages())
        return;
    // The dialog shows a copy: what the list holds, and what is pushed onto it while the
    // dialog runs, stays there.
    KtMessageList copy(*list);
    // The dialog runs to its end inside this call, so the copy outlives the use of the pointer.
    KwShowMessageDialog(parent, copy.first());
}

void KwShowGlobalMessages(Widget parent) {
    KwShowMessages(parent, &KtDefaultMessageList);
}

bool KwReportMessages(KtMessageList* list, Widget parent) {
    if (!list->hasMessages())
        return false;
    // Remembers where the shown messages begin. New messages go in front, so after the dialog
    // everything before this one was pushed meanwhile. Its kind is read now because clear removes
    // it.
    const KtMessage* shownNewest = list->first();
    bool isError = shownNewest->isError();
    KwShowMessages(parent, list);
    // Takes the shown messages off; those pushed while the dialog ran stay, in order.
    std::vector<std::pair<bool, KtStr>> newer;
    for (const KtMessage* m = list->first(); m && m != shownNewest; m = m->next())
        newer.emplace_back(m->isWarning(), m->text());
    list->clear();
    // The vector holds the newest first, and adding puts a message in front, so it is walked
    // backwards. If D and then E came in during the dialog, it holds E, D; adding D and then E
    // makes E the newest again.
    for (auto it = newer.rbegin(); it != newer.rend(); ++it) {
        if (it->first)
            list->addWarning(it->second);
        else
            list->addError(it->second);
    }
    return isError;
}

bool KwReportGlobalMessages(Widget parent) {
    return KwReportMessages(&KtDefaultMessageList, parent);
}

bool KwReportGlobalMessagesWithSummary(Widget parent, const char* format, ...) {
    KtMessageList& list = KtDefaultMessageList;
    // Only the newest message counts: with an empty list or a warning on top, no summary is added
    // and the arguments are not used.
    if (list.hasMessages() && list.first()->isError()) {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        // A summary longer than 1023 characters is cut to fit the buffer with its ending null.
        // Once added it is the newest message, so the dialog shows it first and the original
        // errors become its details.
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        list.addError(KtStr(buffer)); // literally, never used as a format again
    }
    return KwReportGlobalMessages(parent);
}
