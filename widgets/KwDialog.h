// The dialog framework: KwDialogBase (shell, forms, settings record and result code) and
// KwDialog<T>, which adds the client callbacks and member-function callbacks of the dialog
// class T. Dialogs build their content in createContents, validate in preOk, and are run
// modally (runModal returns the result code) or shown modelessly.
#pragma once

#include <X11/Intrinsic.h>

#include <list>
#include <memory>

#include "toolkit/KtStr.h"
#include "widgets/KwArgList.h"

class KwDialogButtonBox;

// Result codes of a dialog.
enum KwDialogResult {
    KwResultWaiting = 0,
    KwResultOk = 1,
    KwResultCancel = 2,
    KwResultApply = 3,
    KwResultHelp = 4,
    KwResultIdle = 5
};

struct KwDialogSettings {
    Widget shell = nullptr;
    KtStr title;
    KtStr iconName;
    KtStr okLabel, applyLabel, closeLabel, cancelLabel, helpLabel;
    std::unique_ptr<KwDialogButtonBox> buttonBox;
    bool helpButton = false;
    bool defaultButton = false;
    int margin = -1;
    int modality = 1;
    int resultCode = KwResultIdle;
    int buttonSet = 0;
    bool resizable = false;
    bool menuBar = false;
    bool grow = false;
    bool topLevel = false;
    bool centre = false;
    ~KwDialogSettings();
};

// Which dialog styles KwHasOpenDialog counts.
struct KwDialogFilter {
    bool modal;
    bool modeless;
};
extern const KwDialogFilter KwAnyDialog;
extern const KwDialogFilter KwModalDialog;
// True when a form dialog the filter counts is open in a popup shell below the widget.
bool KwHasOpenDialog(Widget widget, const KwDialogFilter& filter);
void KwGetRootGeometry(Widget widget, int* rootX, int* rootY, int* width, int* height);

class KwDialogBase {
public:
    static const int validMagic = 634609;

    KwDialogBase();
    virtual ~KwDialogBase();
    KwDialogBase(const KwDialogBase&) = delete;
    KwDialogBase& operator=(const KwDialogBase&) = delete;

    virtual void show();
    virtual void hide();
    virtual void onOk() = 0;
    virtual int onApply() = 0;
    virtual void onCancel() = 0;
    virtual void onHelp() = 0;
    virtual void okPressed();
    virtual int applyPressed();
    virtual void cancelPressed();
    virtual void helpPressed();
    virtual int preOk() { return 1; }
    virtual int preApply() { return 1; }
    virtual int preCancel() { return 1; }
    virtual int preHelp() { return 1; }
    virtual void createContents(Widget contentForm) = 0;
    virtual int spare1() { return 0; }
    virtual int spare2() { return 0; }
    virtual void spare3() {}
    virtual void spare4() {}

    // Settings, before create unless noted.
    void setTitle(const char* title); // also on a created dialog
    void setMargin(int margin);
    void setModality(int modality);
    void setResizable(bool resizable);
    void setButtons(int buttonSet);
    void setHelpButton(bool help);
    void setDefaultButton(bool makeDefault);
    void setMenuBar();
    void setGrow();
    void setTopLevel(const char* iconName, bool centre);
    void setOkLabel(const KtStr& label);
    void setApplyLabel(const KtStr& label);
    void setCloseLabel(const KtStr& label);
    void setCancelLabel(const KtStr& label);
    void setHelpLabel(const KtStr& label);
    void create(Widget parent, const char* name);
    void create(Widget parent, const char* name, const KwArgList& extra);

    // Queries.
    bool isShown() const;
    KtStr title() const;
    int buttonSet() const { return _settings->buttonSet; }
    Widget buttonBoxWidget() const;
    Widget okButton() const;
    Widget applyButton() const;
    Widget cancelButton() const;
    Widget helpButton() const;
    void setButtonsSensitive(bool sensitive);
    bool accepted() const { return _accepted; }
    bool windowGeometry(int* x, int* y, int* width, int* height) const;
    bool hasOpenSubDialog() const;
    bool hasOpenModalSubDialog() const;
    // The widget's activation acts as the Cancel button.
    void connectCancel(Widget widget);
    // Return in a dialog's text field: OK in button sets 1 and 2, Apply in set 4, nothing in
    // the others.
    void pressForReturn();

    int runModal();
    int runModalAndHide();

    Widget dialogWidget() const { return _dialogWidget; }
    Widget shell() const;
    Widget menuBar() const { return _menuBar; }
    Widget contentForm() const { return _contentForm; }
    int resultCode() const { return _settings->resultCode; }
    bool wasShown() const { return _shown; }

protected:
    void _destroyWidgets();

private:
    static void _okAction(Widget, XtPointer, XtPointer);
    static void _applyAction(Widget, XtPointer, XtPointer);
    static void _cancelAction(Widget, XtPointer, XtPointer);
    static void _helpAction(Widget, XtPointer, XtPointer);
    static void _windowClose(Widget, XtPointer, XtPointer);
    static void _mapped(Widget, XtPointer, XtPointer);
    static void _visible(Widget, XtPointer, XEvent*, Boolean*);
    static void _destroyed(Widget, XtPointer, XtPointer);
    void _buttonAction(int which);
    void _bindWindowClose();

    Widget _menuBar;
    Widget _contentForm;
    bool _shown;
    std::unique_ptr<KwDialogSettings> _settings;
    bool _accepted;
    int _magic;
    Widget _dialogWidget;
    bool _closeBound;
};

// Client callbacks and member-function callbacks of the dialog class T.
template <class T> class KwCallbackHandler {
public:
    typedef void (T::*Member)(XtPointer clientData, XtPointer callData);
    typedef void (*Callback)(T* dialog, void* userData);
    typedef int (*ApplyCallback)(T* dialog, void* userData);

    KwCallbackHandler() = default;
    KwCallbackHandler(const KwCallbackHandler&) = delete;
    KwCallbackHandler& operator=(const KwCallbackHandler&) = delete;

    // Calls the member function on the dialog when the widget's callback list runs.
    void connect(Widget widget, const char* resource, Member member, XtPointer clientData) {
        _registrations.push_back(Registration{this, clientData, member});
        XtAddCallback(widget, resource, _dispatch, &_registrations.back());
    }
    Widget currentWidget() const { return _currentWidget; }
    XtPointer currentClientData() const { return _currentClientData; }
    XtPointer currentCallData() const { return _currentCallData; }

    void setOkCallback(Callback callback) { _okCallback = callback; }
    void setApplyCallback(ApplyCallback callback) { _applyCallback = callback; }
    void setCancelCallback(Callback callback) { _cancelCallback = callback; }
    void setHelpCallback(Callback callback) { _helpCallback = callback; }
    void setUserData(void* userData) { _userData = userData; }
    void* userData() const { return _userData; }

protected:
    struct Registration {
        KwCallbackHandler* handler;
        XtPointer clientData;
        Member member;
    };
    static void _dispatch(Widget widget, XtPointer clientData, XtPointer callData) {
        Registration* r = static_cast<Registration*>(clientData);
        KwCallbackHandler* h = r->handler;
        h->_currentWidget = widget;
        h->_currentClientData = r->clientData;
        h->_currentCallData = callData;
        (h->owner()->*(r->member))(r->clientData, callData);
        h->_currentWidget = nullptr;
        h->_currentClientData = nullptr;
        h->_currentCallData = nullptr;
    }

    // The dialog itself (T derives from this handler through KwDialog<T>).
    T* owner() { return static_cast<T*>(this); }

    Widget _currentWidget = nullptr;
    XtPointer _currentClientData = nullptr;
    XtPointer _currentCallData = nullptr;
    std::list<Registration> _registrations; // stable addresses
    Callback _okCallback = nullptr;
    ApplyCallback _applyCallback = nullptr;
    Callback _cancelCallback = nullptr;
    Callback _helpCallback = nullptr;
    void* _userData = nullptr;
};

template <class T> class KwDialog : public KwDialogBase, public KwCallbackHandler<T> {
public:
    KwDialog() = default;
    ~KwDialog() override { _destroyWidgets(); }

    // The client OK callback, or else apply and, when that succeeds, the Cancel path.
    void onOk() override {
        if (this->_okCallback)
            this->_okCallback(this->owner(), this->_userData);
        else if (applyPressed())
            cancelPressed();
    }
    int onApply() override {
        return this->_applyCallback ? this->_applyCallback(this->owner(), this->_userData) : 1;
    }
    void onCancel() override {
        if (this->_cancelCallback)
            this->_cancelCallback(this->owner(), this->_userData);
        else
            hide();
    }
    void onHelp() override {
        if (this->_helpCallback)
            this->_helpCallback(this->owner(), this->_userData);
    }
};
