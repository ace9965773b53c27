/*
 * Builds and runs Motif dialogs whose form sits either in a dialog shell or in a top-level popup
 * shell. The setters store options in _settings and create() turns them into widgets, so options
 * must be set before it; the title alone can also be changed on a live dialog. Buttons and the
 * window manager's close request meet in _buttonAction, where the result code decides what
 * happens. With no modal wait running, the press reaches the on... hooks; during runModal() it is
 * recorded as the result that ends the wait. In both cases a pre... hook may refuse it first.
 */
#include "widgets/KwDialog.h"

#include <X11/IntrinsicP.h>
// The composite record after the intrinsics it builds on.
#include <X11/CompositeP.h>
#include <X11/ShellP.h>

#include <X11/Shell.h>
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/MwmUtil.h>
#include <Xm/RowColumn.h>

#include <cstdio>
#include <string>

#include "widgets/KwConstruct.h"
#include "widgets/KwDialogButtonBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

const KwDialogFilter KwAnyDialog = {true, true};
const KwDialogFilter KwModalDialog = {true, false};

namespace {

// The geometry of the last centred top-level dialog.
char centredGeometry[81];

} // namespace

// Defined here, where KwDialogButtonBox is a complete type, as destroying the owned button box
// requires.
KwDialogSettings::~KwDialogSettings() = default;

// Looks first at the popups of the widget itself, then descends through its managed composite
// children. A popup counts as a dialog when its shell has exactly one child and that child is a
// managed form. The search does not go down into the popup shells themselves. Null and gadgets
// give false, since a gadget has no core record to read.
bool KwHasOpenDialog(Widget widget, const KwDialogFilter& filter) {
    if (!widget || !XtIsWidget(widget))
        return false;
    for (Cardinal i = 0; i < widget->core.num_popups; ++i) {
        Widget shell = widget->core.popup_list[i];
        if (!XtIsComposite(shell))
            continue;
        CompositeWidget composite = reinterpret_cast<CompositeWidget>(shell);
        if (composite->composite.num_children != 1)
            continue;
        Widget child = composite->composite.children[0];
        if (!XtIsManaged(child) || !XmIsForm(child))
            continue;
        // Must be an unsigned char, the size Motif writes for this resource.
        unsigned char style = 0;
        XtVaGetValues(child, XmNdialogStyle, &style, nullptr);
        if (style == XmDIALOG_MODELESS && filter.modeless)
            return true;
        // Motif numbers its modal styles 1 to 3: primary application, full application and system
        // modal.
        if (style >= 1 && style <= 3 && filter.modal)
            return true;
    }
    if (XtIsComposite(widget)) {
        CompositeWidget composite = reinterpret_cast<CompositeWidget>(widget);
        for (Cardinal i = 0; i < composite->composite.num_children; ++i) {
            Widget child = composite->composite.children[i];
            if (XtIsManaged(child) && XtIsComposite(child) && KwHasOpenDialog(child, filter))
                return true;
        }
    }
    return false;
}

// Width and height can be asked for separately, but the root position is written only when both of
// its pointers are given.
void KwGetRootGeometry(Widget widget, int* rootX, int* rootY, int* width, int* height) {
    Dimension w = 0, h = 0;
    XtVaGetValues(widget, XmNwidth, &w, XmNheight, &h, nullptr);
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (rootX && rootY) {
        Position x = 0, y = 0;
        XtTranslateCoords(widget, 0, 0, &x, &y);
        *rootX = x;
        *rootY = y;
    }
}

KwDialogBase::KwDialogBase()
    : _menuBar(nullptr), _contentForm(nullptr), _shown(false), _settings(new KwDialogSettings),
      _accepted(false), _magic(validMagic), _dialogWidget(nullptr), _closeBound(false) {}

// The widgets go first, because callbacks registered on them carry a pointer to this object.
KwDialogBase::~KwDialogBase() {
    _destroyWidgets();
    _magic = 0;
}

// A top-level shell is remembered in the settings, while a dialog shell is found as the form's
// parent. Null means there are no widgets.
Widget KwDialogBase::shell() const {
    if (_settings->topLevel)
        return _settings->shell;
    return _dialogWidget ? XtParent(_dialogWidget) : nullptr;
}

void KwDialogBase::_destroyWidgets() {
    if (!_dialogWidget)
        return;
    Widget shellWidget = shell();
    if (_closeBound && shellWidget)
        KwRemoveDeleteWindowCallback(shellWidget, _windowClose, this);
    // Taken off before the destruction: Xt may put off the real destroying until the current event
    // has been handled, and the callback would then run on an object that is already gone.
    XtRemoveCallback(_dialogWidget, XmNdestroyCallback, _destroyed, this);
    // The dialog goes with its shell.
    if (shellWidget)
        XtDestroyWidget(shellWidget);
    else
        XtDestroyWidget(_dialogWidget);
    _dialogWidget = nullptr;
    _settings->shell = nullptr;
}

// A null title is stored as a null string, for which create() adds no title argument; on a live
// dialog it shows as an empty title. A top-level shell takes plain text through its own resource,
// a dialog shell goes through KwSetDialogTitle.
void KwDialogBase::setTitle(const char* title) {
    _settings->title = title ? KtStr(title) : KtStr();
    if (_dialogWidget) {
        if (_settings->topLevel && _settings->shell)
            XtVaSetValues(_settings->shell, XmNtitle, title ? title : "", nullptr);
        else
            KwSetDialogTitle(_dialogWidget, title ? title : "");
    }
}

// The value -1 asks for the default, which create() picks by layout: 5 when compact, otherwise 15.
void KwDialogBase::setMargin(int margin) {
    _settings->margin = margin;
}
// 0 makes the dialog modeless and 1 full application modal; any other value adds no style
// argument. A top-level dialog does not consult it.
void KwDialogBase::setModality(int modality) {
    _settings->modality = modality;
}
void KwDialogBase::setResizable(bool resizable) {
    _settings->resizable = resizable;
}
// 0 is no buttons, 1 OK, 2 OK and Cancel, 3 a single button that acts as Cancel, 4 OK, Apply and
// Cancel, 5 Apply and Cancel. pressForReturn() reads the same numbers, so a new set must be added
// there as well as in create().
void KwDialogBase::setButtons(int buttonSet) {
    _settings->buttonSet = buttonSet;
}
void KwDialogBase::setHelpButton(bool help) {
    _settings->helpButton = help;
}
void KwDialogBase::setDefaultButton(bool makeDefault) {
    _settings->defaultButton = makeDefault;
}
void KwDialogBase::setMenuBar() {
    _settings->menuBar = true;
}
void KwDialogBase::setGrow() {
    _settings->grow = true;
}

// Must come before create(): shell(), isShown(), show() and hide() all branch on this flag, and
// switching it on an existing dialog would make them look for the shell in the wrong place.
void KwDialogBase::setTopLevel(const char* iconName, bool centre) {
    _settings->topLevel = true;
    _settings->iconName = iconName ? KtStr(iconName) : KtStr();
    _settings->centre = centre;
}

// A label left null, here and in the setters below, keeps the button box's own text.
void KwDialogBase::setOkLabel(const KtStr& label) {
    _settings->okLabel = label;
}
void KwDialogBase::setApplyLabel(const KtStr& label) {
    _settings->applyLabel = label;
}
void KwDialogBase::setCloseLabel(const KtStr& label) {
    _settings->closeLabel = label;
}
void KwDialogBase::setCancelLabel(const KtStr& label) {
    _settings->cancelLabel = label;
}
void KwDialogBase::setHelpLabel(const KtStr& label) {
    _settings->helpLabel = label;
}

void KwDialogBase::create(Widget parent, const char* name) {
    create(parent, name, KwArgList());
}

// Nests the shell, the dialog form, an inner form with the margin, and in that the content form
// above the buttons. createContents() is a hook for derived classes, so create() must not be
// called from a base constructor. The dialog is not shown yet; show() or runModal() does that.
void KwDialogBase::create(Widget parent, const char* name, const KwArgList& extra) {
    KwDialogSettings& s = *_settings;
    Widget shellWidget = nullptr;
    if (s.topLevel) {
        KwArgList shellArgs(extra);
        if (!s.title.isNull())
            shellArgs.add(XmNtitle, XtArgVal(s.title.chars()));
        if (!s.iconName.isNull())
            shellArgs.add(XmNiconName, XtArgVal(s.iconName.chars()));
        // Keeps Motif from destroying the shell when the window manager asks to close it;
        // _windowClose handles the request as a Cancel.
        shellArgs.add(XmNdeleteResponse, XmDO_NOTHING);
        std::string shellName = std::string(name) + "Shell";
        shellWidget = XtCreatePopupShell(shellName.c_str(), topLevelShellWidgetClass, parent,
                                         shellArgs.args(), Cardinal(shellArgs.count()));
        s.shell = shellWidget;
        KwArgList formArgs;
        if (s.grow)
            formArgs.add(XmNresizePolicy, XmRESIZE_GROW);
        _dialogWidget = XmCreateForm(shellWidget, const_cast<char*>(name), formArgs.args(),
                                     Cardinal(formArgs.count()));
        // The close callback is bound at the first appearance on screen. This form learns of it
        // from a visibility event, a dialog shell's form from its map callback.
        XtAddEventHandler(_dialogWidget, VisibilityChangeMask, False, _visible, this);
    } else {
        KwArgList args(extra);
        if (!s.title.isNull())
            args.add(XmNdialogTitle, XtArgVal(args.xmString(s.title.chars())));
        if (s.modality == 0)
            args.add(XmNdialogStyle, XmDIALOG_MODELESS);
        else if (s.modality == 1)
            args.add(XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL);
        // Motif must not unmanage the dialog on a button press by itself: a pre... hook may refuse
        // the press, and closing belongs to hide().
        args.add(XmNautoUnmanage, False);
        args.add(XmNdeleteResponse, XmDO_NOTHING);
        if (s.grow)
            args.add(XmNresizePolicy, XmRESIZE_GROW);
        _dialogWidget = XmCreateFormDialog(parent, const_cast<char*>(name), args.args(),
                                           Cardinal(args.count()));
        shellWidget = XtParent(_dialogWidget);
        XtAddCallback(_dialogWidget, XmNmapCallback, _mapped, this);
    }
    XtAddCallback(_dialogWidget, XmNdestroyCallback, _destroyed, this);
    // In the Motif window manager's bits, 1 means all, 2 resize and 16 maximize. -2 clears only
    // the first, so every function is named; -20 is the complement of 1 + 2 + 16 and drops resize
    // and maximize too. The first bit has to be clear in both, because when set it turns the other
    // bits into exclusions.
    XtVaSetValues(shellWidget, XmNmwmFunctions, s.resizable ? -2 : -20, nullptr);

    if (s.menuBar) {
        KwArgList barArgs;
        barArgs.add(XmNshadowThickness, KwGetShadowThickness());
        barArgs.attachForm("LRT");
        _menuBar = XmCreateMenuBar(_dialogWidget, const_cast<char*>("menuBar"), barArgs.args(),
                                   Cardinal(barArgs.count()));
        XtManageChild(_menuBar);
    }
    const int margin = s.margin != -1 ? s.margin : (KwGetCompactLayout() ? 5 : 15);
    KwArgList innerArgs;
    if (_menuBar) {
        innerArgs.attachWidget("T", _menuBar, margin);
        innerArgs.attachFormWithOffset("LRB", margin);
    } else {
        innerArgs.attachFormWithOffset("LRTB", margin);
    }
    if (s.grow)
        innerArgs.add(XmNresizePolicy, XmRESIZE_GROW);
    Widget innerForm = XmCreateForm(_dialogWidget, const_cast<char*>("innerForm"), innerArgs.args(),
                                    Cardinal(innerArgs.count()));

    // A dialog with only a Help button needs the box too, so set 0 can still come in here.
    if (s.buttonSet != 0 || s.helpButton) {
        s.buttonBox = std::make_unique<KwDialogButtonBox>(s.buttonSet);
        KwDialogButtonBox* box = s.buttonBox.get();
        if (!s.okLabel.isNull())
            box->okLabel = s.okLabel;
        if (!s.applyLabel.isNull())
            box->applyLabel = s.applyLabel;
        if (!s.closeLabel.isNull())
            box->closeLabel = s.closeLabel;
        if (!s.cancelLabel.isNull())
            box->cancelLabel = s.cancelLabel;
        if (!s.helpLabel.isNull())
            box->helpLabel = s.helpLabel;
        box->resizePolicy = s.grow;
        box->hasHelp = s.helpButton;
        box->makeDefault = s.defaultButton;
        box->create(innerForm, "btnForm", nullptr, 0);
        box->manage();
        // Buttons in row order: OK, Apply, then Cancel or Close.
        switch (s.buttonSet) {
        case 1:
            box->connect1(_okAction, this);
            break;
        case 2:
            box->connect2(_okAction, _cancelAction, this);
            break;
        case 3:
            // The only button of this set takes the Cancel path, so pressing it under runModal()
            // gives KwResultCancel whatever its label says.
            box->connect1(_cancelAction, this);
            break;
        case 4:
            box->connect3(_okAction, _applyAction, _cancelAction, this);
            break;
        case 5:
            box->connect2(_applyAction, _cancelAction, this);
            break;
        default:
            break;
        }
        if (s.helpButton)
            box->connectHelp(_helpAction, this);
    }

    KwArgList childArgs;
    // The content's lower edge is attached to the button form, so the buttons have to be created
    // before the content.
    if (s.buttonBox) {
        childArgs.attachForm("LRT");
        childArgs.attachWidget("B", s.buttonBox->form(), KwGetCompactLayout() ? 5 : 10);
    } else {
        childArgs.attachForm("LRTB");
    }
    _contentForm = XmCreateForm(innerForm, const_cast<char*>("childArea"), childArgs.args(),
                                Cardinal(childArgs.count()));
    // Runs while the content form is still unmanaged, so the form lays out its children together
    // when it is managed.
    createContents(_contentForm);
    XtManageChild(_contentForm);
    XtManageChild(innerForm);

    if (s.topLevel && s.centre) {
        XtManageChild(_dialogWidget);
        // Realizing makes the form work out its size, which centring needs. The shell is
        // unrealized again so that the position set below counts when its window is next created.
        XtRealizeWidget(shellWidget);
        int px = 0, py = 0, pw = 0, ph = 0;
        KwGetRootGeometry(parent, &px, &py, &pw, &ph);
        Dimension dw = 0, dh = 0;
        XtVaGetValues(_dialogWidget, XmNwidth, &dw, XmNheight, &dh, nullptr);
        XtUnrealizeWidget(shellWidget);
        // With the parent at 100, 200 and 800 by 600 in size, a 400 by 300 dialog gets "+300+350".
        // A negative position comes out as "+-50", which X reads as 50 pixels beyond the left or
        // top edge. The buffer is static, so the pointer given to the shell stays valid after this
        // method returns.
        snprintf(centredGeometry, sizeof(centredGeometry), "+%d+%d", px + pw / 2 - dw / 2,
                 py + ph / 2 - dh / 2);
        XtVaSetValues(shellWidget, XmNgeometry, centredGeometry, nullptr);
    }
}

// A top-level form stays managed independently of its shell, so the shell's popped-up flag is
// read. A dialog shell is up exactly while its child is managed, so there the form's state is
// enough.
bool KwDialogBase::isShown() const {
    if (_settings->topLevel)
        return _settings->shell && XtIsRealized(_settings->shell) &&
               reinterpret_cast<ShellWidget>(_settings->shell)->shell.popped_up;
    return _dialogWidget && XtIsManaged(_dialogWidget);
}

KtStr KwDialogBase::title() const {
    return _settings->title.isNull() ? KtStr("") : _settings->title;
}

// Null before create() and for a dialog without a button box, as with the button accessors below.
Widget KwDialogBase::buttonBoxWidget() const {
    return _settings->buttonBox ? _settings->buttonBox->form() : nullptr;
}

Widget KwDialogBase::okButton() const {
    return _settings->buttonBox ? _settings->buttonBox->okButton() : nullptr;
}

Widget KwDialogBase::applyButton() const {
    return _settings->buttonBox ? _settings->buttonBox->applyButton() : nullptr;
}

Widget KwDialogBase::cancelButton() const {
    return _settings->buttonBox ? _settings->buttonBox->cancelButton() : nullptr;
}

Widget KwDialogBase::helpButton() const {
    return _settings->buttonBox ? _settings->buttonBox->helpButton() : nullptr;
}

void KwDialogBase::setButtonsSensitive(bool sensitive) {
    if (_settings->buttonBox)
        _settings->buttonBox->setSensitive(sensitive);
}

// show() sets _shown and hide() leaves it set, so a hidden dialog can still be asked. On false the
// four outputs are untouched.
bool KwDialogBase::windowGeometry(int* x, int* y, int* width, int* height) const {
    if (!_shown || !_dialogWidget)
        return false;
    KwTopLevelRect(_dialogWidget, x, y, width, height);
    return true;
}

bool KwDialogBase::hasOpenSubDialog() const {
    return _dialogWidget && KwHasOpenDialog(_dialogWidget, KwAnyDialog);
}

bool KwDialogBase::hasOpenModalSubDialog() const {
    return _dialogWidget && KwHasOpenDialog(_dialogWidget, KwModalDialog);
}

// Lets a widget in the content act as a Cancel button, including the hook and the modal handling.
// The widget's class must have an activate callback.
void KwDialogBase::connectCancel(Widget widget) {
    XtAddCallback(widget, XmNactivateCallback, _cancelAction, this);
}

// Also serves to bring a visible dialog to the front: its shell is raised. The accepted flag is
// cleared even if there are no widgets.
void KwDialogBase::show() {
    _accepted = false;
    if (!_dialogWidget)
        return;
    if (_settings->topLevel) {
        // The form is managed before the popup so that the shell can take its size from it.
        if (!isShown())
            XtManageChild(_dialogWidget);
        XtPopup(_settings->shell, XtGrabNone);
        if (XtWindow(_settings->shell))
            XRaiseWindow(XtDisplay(_settings->shell), XtWindow(_settings->shell));
        _shown = true;
        return;
    }
    if (XtIsManaged(_dialogWidget)) {
        Widget s = XtParent(_dialogWidget);
        if (XtWindow(s))
            XRaiseWindow(XtDisplay(s), XtWindow(s));
    } else {
        XtManageChild(_dialogWidget);
    }
    _shown = true;
}

void KwDialogBase::hide() {
    if (!_dialogWidget)
        return;
    // For a dialog shell this is enough, since it pops down with its child. A top-level shell has
    // to be popped down explicitly.
    XtUnmanageChild(_dialogWidget);
    if (_settings->topLevel && _settings->shell)
        XtPopdown(_settings->shell);
}

// Presses the main button of the set: OK for sets 1 and 2, Apply for 4, nothing for the others. It
// skips _buttonAction, and with it the shown test and the second-click test.
void KwDialogBase::pressForReturn() {
    const int set = _settings->buttonSet;
    if (set == 1 || set == 2)
        okPressed();
    else if (set == 4)
        applyPressed();
}

// During a modal wait the press is only recorded: onOk() does not run, and the caller of
// runModal() acts on the result instead.
void KwDialogBase::okPressed() {
    if (!preOk())
        return;
    if (_settings->resultCode == KwResultWaiting) {
        _settings->resultCode = KwResultOk;
        return;
    }
    _accepted = true;
    onOk();
}

// Returns 0 when the hook refuses or a modal wait takes the press, otherwise whatever onApply()
// returns. Unlike OK it leaves the accepted flag alone.
int KwDialogBase::applyPressed() {
    if (!preApply())
        return 0;
    if (_settings->resultCode == KwResultWaiting) {
        _settings->resultCode = KwResultApply;
        return 0;
    }
    return onApply();
}

void KwDialogBase::cancelPressed() {
    if (!preCancel())
        return;
    if (_settings->resultCode == KwResultWaiting) {
        _settings->resultCode = KwResultCancel;
        return;
    }
    onCancel();
}

// Unlike the other buttons, Help runs its hook even during a modal wait, in addition to ending
// that wait with KwResultHelp.
void KwDialogBase::helpPressed() {
    if (!preHelp())
        return;
    if (_settings->resultCode == KwResultWaiting)
        _settings->resultCode = KwResultHelp;
    onHelp();
}

// which: 1 OK, 3 Apply, 2 Cancel.
void KwDialogBase::_buttonAction(int which) {
    // A click still queued when the dialog was hidden is dropped here.
    if (!isShown())
        return;
    // Three cases: idle means no modal wait, so the press is carried out; waiting means runModal()
    // wants a result; any other value is a result already recorded but not yet collected.
    int& code = _settings->resultCode;
    if (code == KwResultIdle) {
        if (which == KwResultOk)
            okPressed();
        else if (which == KwResultApply)
            applyPressed();
        else
            cancelPressed();
        return;
    }
    if (code == KwResultWaiting) {
        int go = which == KwResultOk ? preOk() : which == KwResultApply ? preApply() : preCancel();
        if (go)
            code = which;
        return;
    }
    // Reached when, say, OK has stored its code and Cancel is clicked before runModal() resets it
    // to idle. The first choice stands.
    fputs("Ignoring second click\n", stderr);
}

void KwDialogBase::_okAction(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwDialogBase*>(clientData)->_buttonAction(KwResultOk);
}

void KwDialogBase::_applyAction(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwDialogBase*>(clientData)->_buttonAction(KwResultApply);
}

void KwDialogBase::_cancelAction(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwDialogBase*>(clientData)->_buttonAction(KwResultCancel);
}

void KwDialogBase::_helpAction(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwDialogBase*>(clientData)->helpPressed();
}

// A close request from the window manager counts as Cancel, but is ignored while a modal dialog is
// open below this one.
void KwDialogBase::_windowClose(Widget, XtPointer clientData, XtPointer) {
    KwDialogBase* self = static_cast<KwDialogBase*>(clientData);
    if (self->_dialogWidget && KwHasOpenDialog(self->_dialogWidget, KwModalDialog))
        return;
    self->_buttonAction(KwResultCancel);
}

// Binds at most once. The flag also tells _destroyWidgets() whether there is a callback to remove.
void KwDialogBase::_bindWindowClose() {
    if (_closeBound || !shell())
        return;
    KwAddDeleteWindowCallback(shell(), _windowClose, this);
    _closeBound = true;
}

void KwDialogBase::_mapped(Widget widget, XtPointer clientData, XtPointer) {
    KwDialogBase* self = static_cast<KwDialogBase*>(clientData);
    self->_bindWindowClose();
    // Needed only for the first mapping. Xt finds the entry by procedure and client data together,
    // so both must match the registration.
    XtRemoveCallback(widget, XmNmapCallback, _mapped, clientData);
}

void KwDialogBase::_visible(Widget widget, XtPointer clientData, XEvent* event, Boolean*) {
    if (event->type != VisibilityNotify)
        return;
    KwDialogBase* self = static_cast<KwDialogBase*>(clientData);
    self->_bindWindowClose();
    XtRemoveEventHandler(widget, VisibilityChangeMask, False, _visible, clientData);
}

// Runs when Xt destroys the form from outside, for example along with its parent. Clearing the
// handles makes later calls see no dialog and keeps the destructor from destroying the widgets
// again.
void KwDialogBase::_destroyed(Widget, XtPointer clientData, XtPointer) {
    KwDialogBase* self = static_cast<KwDialogBase*>(clientData);
    self->_dialogWidget = nullptr;
    self->_closeBound = false;
    self->_settings->shell = nullptr;
}

// Shows the dialog if necessary, waits for a button and returns its code, or 0 if there was no
// dialog or it went away unanswered. The dialog stays on screen afterwards.
int KwDialogBase::runModal() {
    if (!isShown())
        show();
    // show() clears this as well, but is skipped for a dialog that is already up.
    _accepted = false;
    _settings->resultCode = KwResultWaiting;
    int result = _dialogWidget ? KwModalWait(_dialogWidget, &_settings->resultCode) : 0;
    // A wait that ended because the dialog stopped showing or went leaves the code waiting.
    result = result ? _settings->resultCode : 0;
    _accepted = result == KwResultOk;
    // Back to idle, or every later press would be taken for a second click and ignored.
    _settings->resultCode = KwResultIdle;
    return result;
}

int KwDialogBase::runModalAndHide() {
    int result = runModal();
    hide();
    // The dialog may have been destroyed during the wait, in which case _destroyed() has cleared
    // the handle.
    if (_dialogWidget)
        KwFlushEvents(_dialogWidget);
    return result;
}
