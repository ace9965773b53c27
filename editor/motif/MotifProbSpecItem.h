// MotifProbSpecItem: the base of every row of the problem-specification editor's lists, and
// what the row kinds share: the shared menu record of a kind (one pop-up menu per kind and
// list, the row it was last raised on, the model, the kind's menu-callbacks interface), the
// building and raising of those menus, the two row icons, the column widths measured once per
// rebuild, and the texts of scale-definition numbers and scaling-variable names.
//
// Rows never change the model: every command ends in one operation of the kind's interface,
// and does nothing while the record has no interface or no current row.
#pragma once

#include <X11/Intrinsic.h>

#include <utility>
#include <vector>

#include "probdata/KhScaleDefData.h"
#include "toolkit/KtStr.h"
#include "widgets/KwHList.h"

class KwIconPixmaps;
class ProbSpecModel;

class MotifProbSpecItem : public KwHListItem {
public:
    MotifProbSpecItem() = default;
    ~MotifProbSpecItem() override = default;

    // A copy of a row holds the very children of the row (copies share their children).
    KwHListItem* clone() const override { return const_cast<MotifProbSpecItem*>(this); }

    // Raises the kind's menu for this row at the button press (nothing without a menu).
    virtual void popup(XEvent* event) = 0;
    // The kind's default command.
    virtual void activate() {}
    // Called when the row becomes the selected row.
    virtual void select() {}
    virtual int isBody() const { return 0; }
    virtual int isMarker() const { return 0; }
};

// The widths of the padded columns, measured from the model once per rebuild.
struct MotifRowWidths {
    int bodyName = 0;            // longest body name, graphic model and problem definition
    int probDefBodyName = 0;     // longest problem-definition body name
    int sysVarDescription = 0;   // longest system-variable description
    int scaleVarName = 0;        // longest scaling-variable name
    int scaleVarDescription = 0; // longest scaling-variable description
};
MotifRowWidths MotifMeasureRowWidths(const ProbSpecModel* model);

// What every shared menu record holds besides its own fields: the model's column widths,
// measured on first use after the record's current row was last cleared.
class MotifItemSharedBase {
public:
    virtual ~MotifItemSharedBase() = default;
    const MotifRowWidths& widths(const ProbSpecModel* model) const;

protected:
    void _forgetWidths() { _widthsMeasured = false; }

private:
    mutable MotifRowWidths _widths;
    mutable bool _widthsMeasured = false;
};

// The plain record of a kind: menu, current row, model, interface. A command entry calls one
// operation of the interface with the current row.
template <class Item, class Callbacks> class MotifItemShared : public MotifItemSharedBase {
public:
    typedef void (Callbacks::*Command)(Item* row);
    typedef Callbacks CallbackInterface;

    Widget menu = nullptr;
    Item* current = nullptr;
    ProbSpecModel* model = nullptr;
    Callbacks* callbacks = nullptr;

    // The widgets are children of the list's widget and go with it.
    void destroy() {}
    // Forgets the current row (its list is being rebuilt) and the measured widths.
    void clearCurrent() {
        current = nullptr;
        _forgetWidths();
    }
    const MotifRowWidths& widths() const { return MotifItemSharedBase::widths(model); }
    // The command with the current row, when the interface and a current row are set.
    void run(Command command) {
        if (callbacks && current)
            (callbacks->*command)(current);
    }
    // The command of a menu entry (null for entries that are not commands).
    Command commandOf(Widget entry) const {
        for (const auto& pair : _commands)
            if (pair.first == entry)
                return pair.second;
        return nullptr;
    }

protected:
    // Builds the pop-up menu "popupMenu" under the parent.
    void _createMenu(Widget parent);
    // Appends a push button whose activation runs the command.
    Widget _addCommand(const char* name, const char* label, Command command);
    // Appends a push button named after its label ("Edit..." gives "editBtn").
    Widget _addCommand(const char* label, Command command);
    // Appends a push button to a pane of the menu (a cascade's).
    Widget _addCommandTo(Widget pane, const char* name, const char* label, Command command);

private:
    static void _activated(Widget entry, XtPointer record, XtPointer);
    std::vector<std::pair<Widget, Command>> _commands;
};

// ---- Menu building (every callback gets the record as its client data) ----
Widget MotifCreateItemMenu(Widget parent);
Widget MotifAddMenuButton(Widget menu, const char* name, const char* label,
                          XtCallbackProc callback, XtPointer record);
// A toggle: "valueChangedCallback", visible when off, indicator size 12.
Widget MotifAddMenuToggle(Widget menu, const char* name, const char* label,
                          XtCallbackProc callback, XtPointer record);
Widget MotifAddMenuSeparator(Widget menu);
// A cascade: pane name + "_pulldown", cascade button name + "_cascade"; returns the pane.
Widget MotifAddMenuCascade(Widget menu, const char* name, const char* label);
// The widget name made from a label and "Btn".
KtStr MotifButtonName(const char* label);
// Positions the menu at the button press and manages it; nothing without a menu.
void MotifShowItemMenu(Widget menu, XEvent* event);

// ---- Row icons ----
// "box.xpm", 12 x 12, shown by body rows; "nothing.xpm", one transparent pixel, keeps the
// texts of the other rows aligned. Each is made on first request in the colours of the
// widget handed in, and kept for the rest of the run.
KwIconPixmaps& MotifBoxIcon();
KwIconPixmaps& MotifNothingIcon();
// The icon's pixmap, made for the widget when it does not exist yet; XmUNSPECIFIED_PIXMAP
// while it does not exist and no widget is given.
Pixmap MotifIconPixmap(KwIconPixmaps& icon, Widget widget);

// ---- Texts ----
// A lower or upper limit of the scale definition: "[m%i %g]" of a measured constant, "%5.2f"
// of a bounded value, "-inf" or "+inf" of an unbounded one.
KtStr FormatScaleFloat(const KhScaleDefData::ScaleFloat& number, bool upper);
// The name column of scaling variable index (from 1): the name padded or cut to the longest
// name; when some variable has a description, " (%s)" with this one's (three blanks without)
// padded to the longest description. A number beyond the variables gives the blank column.
KtStr FormatScaleVarColumn(const ProbSpecModel& model, int index);
KtStr FormatScaleVarColumn(const ProbSpecModel& model, int index, const MotifRowWidths& widths);
// The scaling variable of a number from 1; null outside the model's variables (a row built
// before an edit removed its variable).
const KhScaleDefData::ScaleVar* MotifScaleVar(const ProbSpecModel& model, int index);

// ---- Template members ----
template <class Item, class Callbacks>
void MotifItemShared<Item, Callbacks>::_createMenu(Widget parent) {
    menu = MotifCreateItemMenu(parent);
    _commands.clear();
}

template <class Item, class Callbacks>
Widget MotifItemShared<Item, Callbacks>::_addCommandTo(Widget pane, const char* name,
                                                       const char* label, Command command) {
    Widget entry = MotifAddMenuButton(pane, name, label, _activated, this);
    _commands.emplace_back(entry, command);
    return entry;
}

template <class Item, class Callbacks>
Widget MotifItemShared<Item, Callbacks>::_addCommand(const char* name, const char* label,
                                                     Command command) {
    return _addCommandTo(menu, name, label, command);
}

template <class Item, class Callbacks>
Widget MotifItemShared<Item, Callbacks>::_addCommand(const char* label, Command command) {
    return _addCommand(MotifButtonName(label).chars(), label, command);
}

template <class Item, class Callbacks>
void MotifItemShared<Item, Callbacks>::_activated(Widget entry, XtPointer record, XtPointer) {
    MotifItemShared* self = static_cast<MotifItemShared*>(record);
    if (Command command = self->commandOf(entry))
        self->run(command);
}

// The row side of a kind: its record, the pop-up that records the row and shows the menu,
// and activation through one of the record's commands.
template <class Self, class Shared> class MotifSharedItem : public MotifProbSpecItem {
public:
    typedef Shared SharedRecord;
    Shared* shared() const { return _shared; }

    void popup(XEvent* event) override {
        if (!_shared)
            return;
        _shared->current = _self();
        _beforeMenuShows();
        MotifShowItemMenu(_shared->menu, event);
    }
    Pixmap pixmap() const override {
        if (!_hasIcon)
            return MotifProbSpecItem::pixmap();
        return MotifIconPixmap(MotifNothingIcon(), _shared ? _shared->menu : nullptr);
    }

protected:
    // Leaf rows and rows with the "nothing.xpm" icon say so.
    MotifSharedItem(Shared* shared, bool leaf, bool hasIcon) : _shared(shared), _hasIcon(hasIcon) {
        setLeaf(leaf);
    }
    // Sensitivity and toggle states of kinds whose menus change.
    virtual void _beforeMenuShows() {}
    // The row becomes current; true when it has a record.
    bool _becomeCurrent() {
        if (!_shared)
            return false;
        _shared->current = _self();
        return true;
    }
    // Activation by a command: the row becomes current, then the command runs.
    void _activateWith(typename Shared::Command command) {
        if (_becomeCurrent())
            _shared->run(command);
    }
    Self* _self() { return static_cast<Self*>(this); }
    const ProbSpecModel* _model() const { return _shared ? _shared->model : nullptr; }

    Shared* _shared; // not owned; activation and selection do nothing while it is null

private:
    bool _hasIcon;
};
