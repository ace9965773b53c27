// Menu entries described as prototypes before any widget exists: push buttons with an
// optional short-cut, toggles, separators and nested pulldowns (plain or radio). Pulldowns
// hold clones of their entries; create builds the widgets of a whole menu tree.
#pragma once

#include <X11/Intrinsic.h>

#include <vector>

#include "toolkit/KtStr.h"

class MotifMenuWidget {
public:
    MotifMenuWidget(const KtStr& name, const KtStr& label, char mnemonic)
        : _widget(nullptr), _name(name), _label(label), _mnemonic(mnemonic) {}
    MotifMenuWidget(const MotifMenuWidget& other) = default;
    MotifMenuWidget& operator=(const MotifMenuWidget&) = delete;
    virtual ~MotifMenuWidget() {}
    virtual void create(Widget parent) = 0;
    virtual MotifMenuWidget* clone() const = 0;

    Widget widget() const { return _widget; }
    const KtStr& name() const { return _name; }
    const KtStr& label() const { return _label; }
    char mnemonic() const { return _mnemonic; }

protected:
    Widget _widget;
    KtStr _name;
    KtStr _label;
    char _mnemonic;
};

class MotifMenuCallbackItem : public MotifMenuWidget {
public:
    MotifMenuCallbackItem(const KtStr& name, const KtStr& label, XtCallbackProc callback,
                          XtPointer clientData, char mnemonic)
        : MotifMenuWidget(name, label, mnemonic), _callback(callback), _clientData(clientData) {}

protected:
    XtCallbackProc _callback;
    XtPointer _clientData;
};

// Named after its label with "Btn" appended.
class MotifMenuPushButton : public MotifMenuCallbackItem {
public:
    MotifMenuPushButton(const KtStr& label, XtCallbackProc callback, XtPointer clientData,
                        char mnemonic);
    void create(Widget parent) override;
    MotifMenuWidget* clone() const override { return new MotifMenuPushButton(*this); }
    // The short-cut as shown ("Ctrl+E"); set before create.
    void setAcceleratorText(const KtStr& shortcut) { _accelerator = shortcut; }
    // Called with the client data when the button is destroyed.
    void setDestroyCallback(XtCallbackProc callback) { _destroyCallback = callback; }

private:
    XtCallbackProc _destroyCallback = nullptr;
    KtStr _accelerator;
};

class MotifMenuToggleButton : public MotifMenuCallbackItem {
public:
    MotifMenuToggleButton(const KtStr& name, const KtStr& label, XtCallbackProc callback,
                          XtPointer clientData, char mnemonic)
        : MotifMenuCallbackItem(name, label, callback, clientData, mnemonic) {}
    void create(Widget parent) override;
    MotifMenuWidget* clone() const override { return new MotifMenuToggleButton(*this); }
};

class MotifMenuSeparator : public MotifMenuWidget {
public:
    explicit MotifMenuSeparator(const KtStr& name) : MotifMenuWidget(name, KtStr(""), 0) {}
    void create(Widget parent) override;
    MotifMenuWidget* clone() const override { return new MotifMenuSeparator(*this); }
};

// Named after its label with "Pulldown" appended; its widgets are that name followed by
// "_pulldown" and "_cascade".
class MotifPulldownMenu : public MotifMenuWidget {
public:
    MotifPulldownMenu(const KtStr& label, char mnemonic);
    MotifPulldownMenu(const MotifPulldownMenu& other);
    ~MotifPulldownMenu() override;
    void create(Widget parent) override;
    MotifMenuWidget* clone() const override { return new MotifPulldownMenu(*this); }
    // Appends a clone; created at once when the pulldown exists.
    void add(const MotifMenuWidget& entry);
    Widget cascade() const { return _cascade; }
    int entryCount() const { return int(_entries.size()); }
    MotifMenuWidget* entryAt(int index) const { return _entries[index]; }

protected:
    void _createEntries();
    Widget _cascade;
    std::vector<MotifMenuWidget*> _entries; // owned clones, in order
};

class MotifPulldownRadioBoxMenu : public MotifPulldownMenu {
public:
    MotifPulldownRadioBoxMenu(const KtStr& label, char mnemonic)
        : MotifPulldownMenu(label, mnemonic) {}
    void create(Widget parent) override;
    MotifMenuWidget* clone() const override { return new MotifPulldownRadioBoxMenu(*this); }
};

// An unmanaged pop-up menu "popupMenu".
Widget KwCreatePopupMenu(Widget parent);
Widget KwCreateMenuToggle(Widget parent, const char* name, const char* label,
                          XtCallbackProc callback, XtPointer clientData, char mnemonic);
