// The string dialog: a labelled one-line text field with an optional information text, OK and
// Cancel; Return in the field presses OK, whose handler the client sets (the dialog stays up
// until the client hides it). Clients reach it through the interface KuStrDialog.
#pragma once

#include "toolkit/KtStr.h"
#include "widgets/KwDialog.h"

class KuStrDialog {
public:
    virtual bool notCreated() const = 0;
    virtual void setTitle(const char* title) = 0;
    // The field's text without trailing white space.
    virtual KtStr getString() = 0;
    virtual Widget widget() const = 0;
    virtual bool isShown() const = 0;
    virtual void setShown(bool shown) = 0;
    // Selects the whole text when it is not empty.
    virtual void selectText() = 0;
    // The label beside the field (the dialog must be created).
    virtual void setLabel(const char* label) = 0;
    virtual void setString(const char* text) = 0;

protected:
    ~KuStrDialog() = default;
};

class KwStrDialog : public KwDialog<KwStrDialog>, public KuStrDialog {
public:
    typedef void (*OkCallback)(KuStrDialog* dialog, void* userData);

    KwStrDialog();
    ~KwStrDialog() override;

    void show() override;
    void hide() override;
    // Calls okCallback only.
    void onOk() override;
    void createContents(Widget contentForm) override;

    bool notCreated() const override { return dialogWidget() == nullptr; }
    void setTitle(const char* title) override { KwDialogBase::setTitle(title); }
    KtStr getString() override;
    Widget widget() const override { return dialogWidget(); }
    bool isShown() const override { return KwDialogBase::isShown(); }
    void setShown(bool shown) override;
    void selectText() override;
    void setLabel(const char* label) override;
    void setString(const char* text) override;

    Widget valueText() const { return _valueText; }

    // Set by the client before creation. The information text is used up by the creation.
    KtStr infoText;
    KtStr valueLabel;
    int columns;
    bool columnsUnset;
    int maxLength;
    bool maxLengthUnset;
    OkCallback okCallback;
    void* okData;

private:
    void _returnPressed(XtPointer, XtPointer);

    Widget _infoLabel;
    Widget _valueLabelWidget;
    Widget _valueText;
};
