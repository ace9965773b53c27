// Path fields with a browse button: a read-only text showing a path under a button that opens
// the selector's own file selection dialog, where the chosen path is checked (it must exist
// unless told otherwise, and a client validator may refuse it), stored and shown. The
// optional variant puts an enabling toggle in front; switching it off clears the path.
#pragma once

#include <X11/Intrinsic.h>

#include <memory>

#include "toolkit/KtStr.h"
#include "widgets/KwArgList.h"
#include "widgets/KwBtnText.h"
#include "widgets/KwFSDialog.h"

class KwDirSpecSelector {
public:
    typedef void (*Callback)(KwDirSpecSelector* selector, void* clientData);
    // False refuses the path (the validator shows its own message).
    typedef bool (*Validator)(KwDirSpecSelector* selector, const char* path, void* clientData);

    KwDirSpecSelector();
    explicit KwDirSpecSelector(const KtStr& historyKey);
    virtual ~KwDirSpecSelector();
    KwDirSpecSelector(const KwDirSpecSelector&) = delete;
    KwDirSpecSelector& operator=(const KwDirSpecSelector&) = delete;

    virtual bool notCreated() const { return textField() == nullptr; }
    virtual void create(Widget parent, const char* name, const KwArgList& args);
    virtual void create(Widget parent, const char* name);
    virtual void manage();
    virtual void unmanage();
    // The text field; also the parent of the dialog.
    virtual Widget textField() const;
    // Called after the dialog was cancelled.
    virtual void browseCancelled() {}

    // What the browse button does: preselects the path and shows the dialog (not modal).
    void browse();
    // Shows the text in the field with its end in view, so that a path too long for the
    // field still shows its file name.
    void showText(const char* text);
    // The field's width in characters of its font; call after create.
    void setTextColumns(int columns);
    KwBtnText& btnText() { return *_btnText; }
    KwFSDialog& dialog() { return _dialog; }

protected:
    KwDirSpecSelector(KwBtnText* btnText, const KtStr& historyKey);

private:
    static void _browsePressed(KwBtnText*, void* self);
    static void _dialogOk(KwFSDialog* dialog, void* self);
    static void _dialogCancel(KwFSDialog* dialog, void* self);
    void _accept();

    std::unique_ptr<KwBtnText> _btnText;
    KwFSDialog _dialog;

public:
    // Set by clients directly. A non-null title becomes the dialog's before it is made.
    KtStr dialogTitle;
    KtStr path;
    // When the path equals it, the dialog does not preselect the path.
    KtStr noPreselection;
    // Preselected when the path is null or equals the no-preselection value.
    KtStr startDirectory;
    int mustExist;
    Callback beforeBrowse;
    Callback dialogCreated;
    Callback changed;
    Validator validator;
    void* clientData;
};

class KwOptDirSpecSelector : public KwDirSpecSelector {
public:
    KwOptDirSpecSelector();
    explicit KwOptDirSpecSelector(const KtStr& historyKey);

    void create(Widget parent, const char* name, const KwArgList& args) override;
    using KwDirSpecSelector::create;
    // A toggle that was off when browsing began goes off again.
    void browseCancelled() override;

    // Without notification.
    void setEnabled(bool enabled);
    bool isEnabled() const;
    KwOptBtnText& optBtnText() { return static_cast<KwOptBtnText&>(btnText()); }

private:
    static void _browseButton(Widget, XtPointer, XtPointer);
    static void _toggled(KwOptBtnText*, void* self);

    int _savedToggleState;
};
