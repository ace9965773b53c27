/*
 * Couples a text field and its browse button to a file dialog. Pressing the button leads to
 * browse, which creates the dialog on first use, preselects a path and shows it; OK then runs
 * _accept, which checks the choice, stores it in path, updates the field and tells the client. The
 * optional variant adds a toggle that is switched on by browsing, and whose switching off clears
 * the path. Client callbacks are optional and share one clientData pointer.
 */
#include "widgets/KwDirSpecSelector.h"

#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include "toolkit/KtFile.h"
#include "widgets/KwMessageBox.h"

KwDirSpecSelector::KwDirSpecSelector() : KwDirSpecSelector(new KwBtnText, KtStr("Default")) {}

KwDirSpecSelector::KwDirSpecSelector(const KtStr& historyKey)
    : KwDirSpecSelector(new KwBtnText, historyKey) {}

// The callbacks start null and are tested before each call, so a client sets just those it needs.
// Existence checking is on by default.
KwDirSpecSelector::KwDirSpecSelector(KwBtnText* btnText, const KtStr& historyKey)
    : _btnText(btnText), _dialog(historyKey), mustExist(1), beforeBrowse(nullptr),
      dialogCreated(nullptr), changed(nullptr), validator(nullptr), clientData(nullptr) {}

KwDirSpecSelector::~KwDirSpecSelector() {}

void KwDirSpecSelector::create(Widget parent, const char* name, const KwArgList& args) {
    _btnText->setActivateCallback(_browsePressed, this);
    _btnText->create(parent, name, args);
}

void KwDirSpecSelector::create(Widget parent, const char* name) {
    create(parent, name, KwArgList());
}

void KwDirSpecSelector::manage() {
    _btnText->manage();
}

void KwDirSpecSelector::unmanage() {
    _btnText->unmanage();
}

Widget KwDirSpecSelector::textField() const {
    return _btnText->textWidget();
}

// Moves the cursor to the end and scrolls there, so the tail of a long path is visible. It changes
// the field alone and leaves path as it was.
void KwDirSpecSelector::showText(const char* text) {
    _btnText->setText(text);
    Widget field = textField();
    if (!field)
        return;
    const XmTextPosition end = XmTextGetLastPosition(field);
    XmTextSetInsertionPosition(field, end);
    XmTextShowPosition(field, end);
}

void KwDirSpecSelector::setTextColumns(int columns) {
    if (textField())
        XtVaSetValues(textField(), XmNcolumns, short(columns), nullptr);
}

void KwDirSpecSelector::_browsePressed(KwBtnText*, void* self) {
    static_cast<KwDirSpecSelector*>(self)->browse();
}

// Needs create to have run, as the text field is the dialog's parent. beforeBrowse comes first on
// every call, so it can still change path or startDirectory for this round; dialogTitle is read
// just once, when the dialog is created.
void KwDirSpecSelector::browse() {
    if (beforeBrowse)
        beforeBrowse(this, clientData);
    if (_dialog.notCreated()) {
        if (!dialogTitle.isNull())
            _dialog.setTitle(dialogTitle.chars());
        _dialog.setOkCallback(_dialogOk);
        _dialog.setCancelCallback(_dialogCancel);
        _dialog.setUserData(this);
        _dialog.create(textField(), "fileDialog");
        if (dialogCreated)
            dialogCreated(this, clientData);
    }
    // A stored path wins over startDirectory, and with neither the dialog only rescans. A path
    // equal to noPreselection counts as not set.
    if (!path.isNull() && path != noPreselection)
        _dialog.setFileName(path, true);
    else if (!startDirectory.isNull())
        _dialog.setFileName(startDirectory, true);
    else
        _dialog.rescan();
    _dialog.refresh();
    _dialog.setShown(true);
    _dialog.prepareSelection();
}

void KwDirSpecSelector::_dialogOk(KwFSDialog*, void* self) {
    static_cast<KwDirSpecSelector*>(self)->_accept();
}

// Every early return leaves the dialog open and the old path in place, so the user can correct the
// choice.
void KwDirSpecSelector::_accept() {
    KtStr chosen = _dialog.selectedPath();
    if (!chosen.isNull()) {
        chosen.trimLeading(false);
        chosen.trimTrailing();
    }
    // An empty choice is a valid way to clear the path: it skips the existence check, and the
    // validator receives "" and not null. path becomes null, so the next browse falls back to
    // startDirectory.
    if (chosen.length() == 0) {
        if (validator && !validator(this, "", clientData))
            return;
        path = KtStr();
        _btnText->setText("");
    } else {
        // The existence check precedes the validator, so with mustExist set the validator sees a
        // non-empty path only if it exists.
        if (mustExist && !KtFileExists(chosen.chars())) {
            const KtStr message = "File '" + chosen + "' does not exist.";
            KwReportError(_dialog.dialogWidget(), message.chars());
            return;
        }
        if (validator && !validator(this, chosen.chars(), clientData))
            return;
        path = chosen;
        showText(chosen.chars());
    }
    // path and the field are already updated when the client hears of the change. The dialog is
    // closed afterwards, so the callback must not destroy the selector.
    if (changed)
        changed(this, clientData);
    _dialog.close();
}

void KwDirSpecSelector::_dialogCancel(KwFSDialog* dialog, void* self) {
    dialog->close();
    static_cast<KwDirSpecSelector*>(self)->browseCancelled();
}

KwOptDirSpecSelector::KwOptDirSpecSelector()
    : KwDirSpecSelector(new KwOptBtnText, KtStr("Default")), _savedToggleState(0) {}

KwOptDirSpecSelector::KwOptDirSpecSelector(const KtStr& historyKey)
    : KwDirSpecSelector(new KwOptBtnText, historyKey), _savedToggleState(0) {}

// The base create comes first because it makes the button widget that the extra callback is
// attached to. That callback handles the toggle, apart from the activation callback that starts
// browsing.
void KwOptDirSpecSelector::create(Widget parent, const char* name, const KwArgList& args) {
    KwDirSpecSelector::create(parent, name, args);
    KwOptBtnText& opt = optBtnText();
    XtAddCallback(opt.button(), XmNactivateCallback, _browseButton, this);
    _savedToggleState = opt.isEnabled() ? 1 : 0;
    // The handler hears both directions: switching off clears the path, and either way the
    // client is told.
    opt.setMode(2);
    opt.setToggleCallback(_toggled, this);
}

void KwOptDirSpecSelector::_browseButton(Widget, XtPointer self, XtPointer) {
    auto* selector = static_cast<KwOptDirSpecSelector*>(self);
    KwOptBtnText& opt = selector->optBtnText();
    // The state is saved before the toggle is forced on, otherwise a cancel could not tell what to
    // restore. The last argument False keeps the toggle's own callbacks from running, so the
    // client gets no change report yet.
    selector->_savedToggleState = opt.isEnabled() ? 1 : 0;
    if (opt.toggle())
        XmToggleButtonSetState(opt.toggle(), True, False);
}

// Undoes the switch-on made by the browse button. If the toggle was off, the saved value is 0 and
// it goes off again; if it was on, the value is 1 and nothing changes.
void KwOptDirSpecSelector::browseCancelled() {
    if (!_savedToggleState)
        setEnabled(false);
}

void KwOptDirSpecSelector::setEnabled(bool enabled) {
    optBtnText().setEnabled(enabled, false);
}

// Asks the button text for the current state; _savedToggleState is just a snapshot for cancelling
// and may be out of date.
bool KwOptDirSpecSelector::isEnabled() const {
    return const_cast<KwOptDirSpecSelector*>(this)->optBtnText().isEnabled();
}

// Switching on leaves path alone, so changed can run while path is still null, for instance after
// an earlier switch-off cleared it.
void KwOptDirSpecSelector::_toggled(KwOptBtnText* opt, void* self) {
    auto* selector = static_cast<KwOptDirSpecSelector*>(self);
    if (!opt->isEnabled()) {
        selector->path = KtStr();
        opt->KwBtnText::setText("");
    }
    if (selector->changed)
        selector->changed(selector, selector->clientData);
}
