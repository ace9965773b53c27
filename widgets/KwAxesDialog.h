// The 3D view's "Axis Options" dialog: whether the global axes are displayed and labelled,
// whether body axes are labelled and shown on hidden bodies, the axes' size in percent, and
// buttons that display or clear the axes of all bodies. Modeless, closed with Close.
#pragma once

#include "widgets/KwDialog.h"
#include "widgets/KwScaleText.h"

// The toolkit-independent side: the three client callbacks and the settings' operations.
class KuAxesDialog {
public:
    typedef void (*Callback)(KuAxesDialog* dialog, void* userData);

    KuAxesDialog() = default;
    virtual ~KuAxesDialog() = default;
    KuAxesDialog(const KuAxesDialog&) = delete;
    KuAxesDialog& operator=(const KuAxesDialog&) = delete;

    virtual bool isCreated() const = 0;
    // Setters store and, once created, set the controls without calling back.
    virtual void setDisplayGlobal(bool on) = 0;
    virtual void setLabelGlobal(bool on) = 0;
    virtual void setLabelBody(bool on) = 0;
    virtual void setDisplayHidden(bool on) = 0;
    // Clamped to 1..1000.
    virtual void setSizePercent(int percent) = 0;
    // Getters read the controls once created, the stored values before.
    virtual bool displayGlobal() const = 0;
    virtual bool labelGlobal() const = 0;
    virtual bool labelBody() const = 0;
    virtual bool displayHidden() const = 0;
    virtual int sizePercent() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void createContents(Widget contentForm) = 0;

    // Every change of a toggle or of the size by the user.
    void setChangedCallback(Callback callback, void* userData) { _changed = {callback, userData}; }
    void setDisplayAllCallback(Callback callback, void* userData) {
        _displayAll = {callback, userData};
    }
    void setClearAllCallback(Callback callback, void* userData) {
        _clearAll = {callback, userData};
    }

protected:
    struct ClientCallback {
        Callback function = nullptr;
        void* userData = nullptr;
    };
    void _call(const ClientCallback& callback) {
        if (callback.function)
            callback.function(this, callback.userData);
    }

    ClientCallback _changed, _displayAll, _clearAll;
};

class KwAxesDialog : public KuAxesDialog, public KwDialog<KwAxesDialog> {
public:
    KwAxesDialog();
    ~KwAxesDialog() override;

    bool isCreated() const override { return dialogWidget() != nullptr; }
    void setDisplayGlobal(bool on) override;
    void setLabelGlobal(bool on) override;
    void setLabelBody(bool on) override;
    void setDisplayHidden(bool on) override;
    void setSizePercent(int percent) override;
    bool displayGlobal() const override;
    bool labelGlobal() const override;
    bool labelBody() const override;
    bool displayHidden() const override;
    int sizePercent() const override;
    void show() override { KwDialog<KwAxesDialog>::show(); }
    void hide() override { KwDialog<KwAxesDialog>::hide(); }
    void createContents(Widget contentForm) override;

    const KwScaleText& sizeControl() const { return _size; }

private:
    void _toggled(XtPointer, XtPointer);
    void _displayAllPressed(XtPointer, XtPointer);
    void _clearAllPressed(XtPointer, XtPointer);
    static void _sizeChanged(KuScaleText*, void* dialog);
    static void _setToggle(Widget toggle, bool on);
    static bool _toggleState(Widget toggle, bool stored);

    Widget _displayGlobalToggle, _labelGlobalToggle, _labelBodyToggle, _displayHiddenToggle;
    KwScaleText _size;
    bool _displayGlobal, _labelGlobal, _labelBody, _displayHidden;
    int _sizePercent;
};
