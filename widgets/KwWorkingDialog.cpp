/*
 * Builds a Motif working dialog around a caller's record and keeps the two in step. The setters
 * for title, message, progress and modality store the value first and pass it on if the box
 * exists, so they can be called before or after creation. Button presses and the window manager's
 * close reach the client through two static entries, which find the record in their client data.
 * The record and the box can go in either order: the destructor unhooks itself before it destroys
 * the shell, while a box destroyed first clears the record's pointers through its destroy
 * callback.
 */
#include "widgets/KwWorkingDialog.h"

#include <X11/IntrinsicP.h>
#include <Xm/DrawingA.h>
#include <Xm/MessageB.h>

#include <cstdio>

#include "widgets/KwConstruct.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

namespace {

const int messageColumns = 50;

// Gives a button the application's shadow and highlight thickness, and tighter margins in the
// compact layout. A null button is skipped, so the result of a child lookup can be passed in
// directly.
void styleButton(Widget button) {
    if (!button)
        return;
    KwArgList args;
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    if (KwGetCompactLayout()) {
        args.add(XmNmarginWidth, 5);
        args.add(XmNmarginHeight, 0);
        args.add(XmNmarginTop, 4);
        args.add(XmNmarginBottom, 4);
        args.add(XmNmarginLeft, 4);
        args.add(XmNmarginRight, 4);
    }
    args.setValues(button);
}

} // namespace

// Starts without widgets and with modality 1, so a box created without further calls blocks input
// to the rest of the application. No progress bar is made unless hasProgressBar is set before
// creation.
KwWorkingDialog::KwWorkingDialog()
    : box(nullptr), progressBar(nullptr), title("Working"), message("Working..."),
      progressGC(nullptr), hasProgressBar(false), progress(0.0f), modality(1), okCallback(nullptr),
      cancelCallback(nullptr), userData(nullptr), _closeEntry(nullptr) {}

// If the box was destroyed first, _destroyed has already cleared the pointer and there is nothing
// left to undo.
KwWorkingDialog::~KwWorkingDialog() {
    if (!box)
        return;
    Widget doomed = box;
    // Nothing of the box may call back into this record once it is gone: the destruction of
    // a widget can be put off until the current event has been dispatched.
    XtRemoveCallback(doomed, XmNdestroyCallback, _destroyed, this);
    XtRemoveCallback(doomed, XmNokCallback, _okEntry, this);
    XtRemoveCallback(doomed, XmNcancelCallback, _cancelEntry, this);
    XtRemoveEventHandler(doomed, VisibilityChangeMask, False, _visibilityChangeHandler, this);
    // This must come before _releaseWidgets, which sets progressBar to null.
    if (progressBar)
        XtRemoveCallback(progressBar, XmNexposeCallback, _barExposed, this);
    // The shell is fetched now because _releaseWidgets clears box, the way to reach it.
    Widget shell = XtParent(doomed);
    _releaseWidgets();
    // The box goes with the dialog shell that was made for it.
    XtDestroyWidget(shell);
}

// Frees the GC, takes back the close binding and forgets the widgets without destroying them. The
// box must still be set on entry, since the display and the shell are read from it. Both the
// destructor and the destroy callback end up here.
void KwWorkingDialog::_releaseWidgets() {
    if (progressGC)
        XFreeGC(XtDisplay(box), progressGC);
    progressGC = nullptr;
    // A shell that is being destroyed takes its bindings with it.
    Widget shell = XtParent(box);
    if (_closeEntry && !shell->core.being_destroyed)
        KwRemoveDeleteWindowCallback(shell, _closeEntry, this);
    _closeEntry = nullptr;
    progressBar = nullptr;
    box = nullptr;
}

void KwWorkingDialog::create(Widget parent, const char* name) {
    createWithArgs(parent, name, KwArgList());
}

// Creates the box unmanaged, so nothing appears until showNow. The caller's arguments are copied
// and the dialog's own settings are added after them.
void KwWorkingDialog::createWithArgs(Widget parent, const char* name, const KwArgList& given) {
    KwArgList args(given);
    args.add(XmNdialogTitle, XtArgVal(args.xmString(title.charsOrEmpty())));
    // The message goes in here as it stands; the wrapping at messageColumns is done by setMessage
    // on an existing box.
    args.add(XmNmessageString, XtArgVal(args.xmString(message.charsOrEmpty())));
    args.add(XmNdialogStyle, modality == 1 ? XmDIALOG_FULL_APPLICATION_MODAL : XmDIALOG_MODELESS);
    // Without this Motif would take the box down by itself on an OK or Cancel press; here the
    // client's callback decides when to hide it.
    args.add(XmNautoUnmanage, False);
    if (!cancelLabel.isNull())
        args.add(XmNcancelLabelString, XtArgVal(args.xmString(cancelLabel.chars())));
    if (KwGetCompactLayout()) {
        args.add(XmNmarginWidth, 5);
        args.add(XmNmarginHeight, 5);
    }
    box =
        XmCreateWorkingDialog(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtAddCallback(box, XmNokCallback, _okEntry, this);
    XtAddCallback(box, XmNcancelCallback, _cancelEntry, this);

    if (hasProgressBar) {
        KwArgList barArgs;
        barArgs.add(XmNborderWidth, 1);
        barArgs.add(XmNheight, 10);
        progressBar = XmCreateDrawingArea(box, const_cast<char*>("progressBar"), barArgs.args(),
                                          Cardinal(barArgs.count()));
        // The bar draws itself again whenever its window is exposed.
        XtAddCallback(progressBar, XmNexposeCallback, _barExposed, this);
        XtManageChild(progressBar);
    }

    styleButton(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
    styleButton(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    styleButton(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));

    // Move, minimise and close only; the close goes to a button's entry, never straight to
    // an unmap of the box.
    XtVaSetValues(XtParent(box), XmNmwmFunctions, -20, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    XtAddCallback(box, XmNdestroyCallback, _destroyed, this);
    // The close button is bound when the box first becomes visible, not here, so a
    // hideCancelButton called between creation and the first show still counts in the choice.
    XtAddEventHandler(box, VisibilityChangeMask, False, _visibilityChangeHandler, this);
}

void KwWorkingDialog::setTitle(const KtStr& text) {
    title = text;
    if (box) {
        KwXmStr s(title.charsOrEmpty());
        XtVaSetValues(box, XmNdialogTitle, s.xmString(), nullptr);
    }
}

void KwWorkingDialog::setMessage(const KtStr& text) {
    // An unchanged message costs no relayout or redraw. Null and empty count as different, and the
    // texts are compared only when both are non-null.
    if (message.isNull() == text.isNull() && (text.isNull() || message == text))
        return;
    message = text;
    if (!box)
        return;
    KwXmStr s(message.wordWrap(messageColumns, 8));
    XtVaSetValues(box, XmNmessageString, s.xmString(), nullptr);
    redraw();
}

// Stores the clamped value, so 150 becomes 100 and -3 becomes 0, and repaints the bar if the box
// is up. On a hidden box the value waits for the next expose.
void KwWorkingDialog::setProgress(float percent) {
    if (percent < 0.0f)
        percent = 0.0f;
    if (percent > 100.0f)
        percent = 100.0f;
    progress = percent;
    if (box && XtIsManaged(box))
        _drawBar();
}

void KwWorkingDialog::setModality(int value) {
    modality = value;
    if (box)
        XtVaSetValues(box, XmNdialogStyle,
                      modality == 1 ? XmDIALOG_FULL_APPLICATION_MODAL : XmDIALOG_MODELESS, nullptr);
}

void KwWorkingDialog::hideHelpButton() {
    if (box)
        XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
}

void KwWorkingDialog::hideOkButton() {
    if (box)
        XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
}

void KwWorkingDialog::hideCancelButton() {
    if (box)
        XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
}

// KwWidgetByName ends the program if the box has no descendant called "Message".
void KwWorkingDialog::fixMessageSize() {
    if (box)
        XtVaSetValues(KwWidgetByName(box, "Message"), XmNrecomputeSize, False, nullptr);
}

bool KwWorkingDialog::isShown() const {
    return box && XtIsManaged(box);
}

void KwWorkingDialog::showNow() {
    if (box && !XtIsManaged(box))
        KwManageAndWaitForExpose(box);
}

// Only unmanages the box; its widgets stay, so showNow can bring it up again.
void KwWorkingDialog::hide() {
    if (box)
        XtUnmanageChild(box);
}

// Paints directly instead of waiting for expose events, because the caller may be busy and not
// running the event loop. The flush at the end sends the requests to the server.
void KwWorkingDialog::redraw() {
    if (!box || !XtIsManaged(box))
        return;
    // The message label is a gadget, drawn in the box's window.
    KwRedrawWidget(XmMessageBoxGetChild(box, XmDIALOG_MESSAGE_LABEL));
    _drawBar();
    XFlush(XtDisplay(box));
}

// Clears the bar and fills its left part in proportion to progress. It needs a realized bar, since
// it draws in the bar's window.
void KwWorkingDialog::_drawBar() {
    if (!progressBar || !XtIsRealized(progressBar))
        return;
    Display* display = XtDisplay(progressBar);
    Window window = XtWindow(progressBar);
    // Zero width and height clear up to the window's edges. The False asks for no expose events;
    // with them, _barExposed would call this method again without end.
    XClearArea(display, window, 0, 0, 0, 0, False);
    if (progress <= 0.0f)
        return;
    // Made at the first drawing, because a GC needs an existing window, and kept until
    // _releaseWidgets frees it.
    if (!progressGC) {
        Pixel background = 0;
        XtVaGetValues(progressBar, XmNbackground, &background, nullptr);
        XGCValues values;
        values.foreground = KwStringToPixel(progressBar, "blue");
        values.background = background;
        progressGC = XCreateGC(display, window, GCForeground | GCBackground, &values);
    }
    Dimension width = 0, height = 0;
    XtVaGetValues(progressBar, XmNwidth, &width, XmNheight, &height, nullptr);
    // A bar 200 pixels wide at 37.5 percent is filled for 75 pixels. At 0.4 percent the result 0.8
    // is cut to 0 and nothing is drawn.
    const int filled = int(float(width) * progress / 100.0f);
    if (filled > 0)
        XFillRectangle(display, window, progressGC, 0, 0, unsigned(filled), height);
}

// Serves the OK button and, when there is no managed Cancel button, the window manager's close.
// Nothing of the record is read after the client's callback.
void KwWorkingDialog::_okEntry(Widget, XtPointer clientData, XtPointer) {
    KwWorkingDialog* self = static_cast<KwWorkingDialog*>(clientData);
    if (self->okCallback)
        self->okCallback(self, self->userData);
}

void KwWorkingDialog::_cancelEntry(Widget, XtPointer clientData, XtPointer) {
    KwWorkingDialog* self = static_cast<KwWorkingDialog*>(clientData);
    if (self->cancelCallback)
        self->cancelCallback(self, self->userData);
}

void KwWorkingDialog::_destroyed(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwWorkingDialog*>(clientData)->_releaseWidgets();
}

void KwWorkingDialog::_barExposed(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwWorkingDialog*>(clientData)->_drawBar();
}

// Runs at the first visibility event, binds the close to one of the two button entries and then
// removes itself, so the binding is made once.
void KwWorkingDialog::_visibilityChangeHandler(Widget widget, XtPointer clientData, XEvent* event,
                                               Boolean*) {
    if (event->type != VisibilityNotify) {
        fputs("_visibilityChangeHandler: got unexepcted event type\n", stderr);
        return;
    }
    KwWorkingDialog* self = static_cast<KwWorkingDialog*>(clientData);
    // The close acts as Cancel while there is a Cancel button, else as OK.
    Widget cancel = XmMessageBoxGetChild(widget, XmDIALOG_CANCEL_BUTTON);
    // The entry is remembered because _releaseWidgets must name the same procedure to remove the
    // binding.
    self->_closeEntry = cancel && XtIsManaged(cancel) ? _cancelEntry : _okEntry;
    KwAddDeleteWindowCallback(XtParent(widget), self->_closeEntry, self);
    XtRemoveEventHandler(widget, VisibilityChangeMask, False, _visibilityChangeHandler, self);
}
