/*
 * Turns a tree of menu entry prototypes into Motif widgets. A pulldown keeps clones of the entries
 * added to it, so later changes to the caller's object do not reach the menu. Its create makes the
 * menu pane, stores it in _widget and runs create on each clone with that pane as parent, so
 * nested pulldowns build themselves the same way. The stored _widget also tells add whether the
 * pane is there yet.
 */
#include "widgets/MotifMenu.h"

#include <Xm/CascadeB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleBG.h>

#include <string>

#include "widgets/KwAccelerator.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXmStr.h"

namespace {

// The label "Show Details" with the suffix "Btn" gives "showDetailsBtn".
KtStr suffixed(const KtStr& label, const char* suffix) {
    KtStr name = KwLabelToWidgetName(label);
    name += suffix;
    return name;
}

} // namespace

MotifMenuPushButton::MotifMenuPushButton(const KtStr& label, XtCallbackProc callback,
                                         XtPointer clientData, char mnemonic)
    : MotifMenuCallbackItem(suffixed(label, "Btn"), label, callback, clientData, mnemonic) {}

void MotifMenuPushButton::create(Widget parent) {
    _widget = KwCreateMenuButton(parent, _name.chars(), _label.chars(), _callback, _clientData,
                                 _mnemonic, XmCreatePushButtonGadget, XmNactivateCallback);
    // Gets the same client data pointer as the activate callback; clones copy that pointer, not
    // what it points to.
    if (_destroyCallback)
        XtAddCallback(_widget, XmNdestroyCallback, _destroyCallback, _clientData);
    if (!_accelerator.isNull() && _accelerator.length() > 0) {
        KtStr accelerator = KwShortcutToAccelerator(_accelerator);
        // A null result binds no key, yet the short-cut text is still shown on the button.
        if (!accelerator.isNull())
            KwAddAccelerator(_widget, accelerator);
        KwXmStr shown(_accelerator);
        XtVaSetValues(_widget, XmNacceleratorText, shown.xmString(), nullptr);
    }
}

void MotifMenuToggleButton::create(Widget parent) {
    _widget = KwCreateMenuToggle(parent, _name.chars(), _label.chars(), _callback, _clientData,
                                 _mnemonic);
}

void MotifMenuSeparator::create(Widget parent) {
    _widget = KwCreateSimpleManagedWidget(parent, _name.chars(), XmCreateSeparator);
}

MotifPulldownMenu::MotifPulldownMenu(const KtStr& label, char mnemonic)
    : MotifMenuWidget(suffixed(label, "Pulldown"), label, mnemonic), _cascade(nullptr) {}

// Entries are cloned because each menu deletes its own in the destructor; shared pointers would be
// deleted twice. The widget and cascade handles are copied as they are, so the copy is a fresh
// prototype only if the source has not been created.
MotifPulldownMenu::MotifPulldownMenu(const MotifPulldownMenu& other)
    : MotifMenuWidget(other), _cascade(other._cascade) {
    for (MotifMenuWidget* entry : other._entries)
        _entries.push_back(entry->clone());
}

MotifPulldownMenu::~MotifPulldownMenu() {
    for (MotifMenuWidget* entry : _entries)
        delete entry;
}

void MotifPulldownMenu::add(const MotifMenuWidget& entry) {
    MotifMenuWidget* copy = entry.clone();
    _entries.push_back(copy);
    // The clone receives the widget, not the caller's entry; reach it through entryAt.
    if (_widget)
        copy->create(_widget);
}

void MotifPulldownMenu::_createEntries() {
    for (MotifMenuWidget* entry : _entries)
        entry->create(_widget);
}

void MotifPulldownMenu::create(Widget parent) {
    // The label "File" gives the _name "filePulldown", hence "filePulldown_pulldown" and
    // "filePulldown_cascade".
    std::string pulldownName = std::string(_name.chars()) + "_pulldown";
    std::string cascadeName = std::string(_name.chars()) + "_cascade";
    _widget = XmCreatePulldownMenu(parent, const_cast<char*>(pulldownName.c_str()), nullptr, 0);
    KwXmStr label(_label);
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNlabelString, label.xmString());
    ++n;
    XtSetArg(args[n], XmNshadowThickness, KwGetShadowThickness());
    ++n;
    XtSetArg(args[n], XmNhighlightThickness, KwGetHighlightThickness());
    ++n;
    // The pane must exist before the cascade button, which is tied to it here.
    XtSetArg(args[n], XmNsubMenuId, _widget);
    ++n;
    _cascade = KwCreateManagedWidget(XmCreateCascadeButton, parent, cascadeName.c_str(), args, n);
    _createEntries();
}

void MotifPulldownRadioBoxMenu::create(Widget parent) {
    _widget = KwCreatePulldownMenu(parent, _name.chars(), _label.chars(), _mnemonic);
    // Set before the entries exist, because a toggle picks its default indicator type from the
    // parent's radio behaviour when it is created.
    XtVaSetValues(_widget, XmNradioBehavior, True, nullptr);
    _createEntries();
}

Widget KwCreatePopupMenu(Widget parent) {
    Arg args[1];
    XtSetArg(args[0], XmNshadowThickness, KwGetShadowThickness());
    return XmCreatePopupMenu(parent, const_cast<char*>("popupMenu"), args, 1);
}

Widget KwCreateMenuToggle(Widget parent, const char* name, const char* label,
                          XtCallbackProc callback, XtPointer clientData, char mnemonic) {
    Widget toggle = KwCreateMenuButton(parent, name, label, callback, clientData, mnemonic,
                                       XmCreateToggleButtonGadget, XmNvalueChangedCallback);
    // In a menu Motif by default hides the indicator of a toggle that is off.
    XtVaSetValues(toggle, XmNvisibleWhenOff, True, XmNindicatorSize, 12, nullptr);
    return toggle;
}
