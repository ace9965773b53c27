// A dialog whose content is one list view, optionally with a form below it for the client's
// own controls and a separator above the dialog's buttons. The editor's choosers of items
// are built on it; clients see it through the toolkit-independent interface KuListDialog.
#pragma once

#include <X11/Intrinsic.h>

#include "widgets/KwDialog.h"
#include "widgets/KwList.h"

class KuListDialog {
public:
    virtual ~KuListDialog() {}
    // True while the dialog widget does not exist.
    virtual bool notCreated() = 0;
    virtual KwList* list() = 0;
    virtual KwList* listView() = 0; // the same list
    virtual bool isShown() const = 0;
    virtual void show() = 0;
    // Hides the list's pattern dialog when it is up, then the dialog.
    virtual void hide() = 0;
    virtual Widget widget() = 0;
    virtual void okPressed() = 0;
    virtual int applyPressed() = 0;
    virtual void cancelPressed() = 0;
    virtual int preOk() = 0;
    virtual int preApply() = 0;
    virtual int preCancel() = 0;
    virtual void createContents(Widget contentForm) = 0;
};

class KwListDialog : public KuListDialog, public KwDialog<KwListDialog> {
public:
    KwListDialog();
    ~KwListDialog() override;

    // The dialog is made with a fixed form size ("resizePolicy" none); its contents are
    // built inside.
    void create(Widget parent, const char* name);
    // Destroys the dialog widget only; the list stays configured.
    void destroyWidget() { _destroyWidgets(); }

    bool notCreated() override { return dialogWidget() == nullptr; }
    KwList* list() override { return &_list; }
    KwList* listView() override { return &_list; }
    bool isShown() const override { return KwDialogBase::isShown(); }
    void show() override { KwDialogBase::show(); }
    void hide() override;
    Widget widget() override { return dialogWidget(); }
    void okPressed() override { KwDialogBase::okPressed(); }
    int applyPressed() override { return KwDialogBase::applyPressed(); }
    void cancelPressed() override { KwDialogBase::cancelPressed(); }
    int preOk() override { return 1; }
    int preApply() override { return 1; }
    int preCancel() override { return 1; }
    void createContents(Widget contentForm) override;

    // The form below the list; null unless wanted.
    Widget childArea() const { return dialogWidget() ? _childArea : nullptr; }

private:
    KwList _list;
    Widget _childArea;

public:
    // Settings, before create.
    bool wantChildArea;
    bool wantSeparator;
    int childAreaOffset; // between the list and the child area
};
