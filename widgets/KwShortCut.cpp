/*
 * Keeps a process-wide table that ties named functions to keys and to the widgets that carry them.
 * A short-cut reaches its widgets through refresh, which installs or removes the accelerator and
 * its label text according to isDisabled. That answer depends on the shared switches, which the
 * focus callbacks of watched text fields change so that typing does not trigger short-cuts.
 * Changing a key or a switch directly leaves the widgets as they are until one of the refresh
 * functions runs. Callbacks registered by function name hear of key changes.
 */
#include "widgets/KwShortCut.h"

#include <X11/keysym.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "toolkit/KtLog.h"
#include "toolkit/KtSortedMap.h"
#include "widgets/KwAccelerator.h"
#include "widgets/KwXUtil.h"

namespace {

// The one table of the process, made on first use.
struct KwShortCutManager {
    // Old function name to new one.
    KtSortedMap<KtStr, KtStr> aliases;
    // Positions in this array are the indices used by KwShortCutDisabledStates and
    // KwRefreshShortCutsAt; removing an entry shifts the later ones down.
    KtDArray<KwWidgetShortCut> shortCuts;
    bool debug = false;
    // Keyed by function name and separate from the table, so callbacks can be registered before
    // the short-cut exists and outlast its removal.
    KtSortedMap<KtStr, KtDArray<KwShortCutCallback>> callbacks;
};

KwShortCutManager& manager() {
    // A local static is built on the first call, so the table is ready even for code that runs
    // during static initialisation.
    static KwShortCutManager theManager;
    return theManager;
}

// The disable switches.
struct Switches {
    // The one switch that focus changes carry over; the others are cleared when a field gains or
    // loses the focus.
    bool allDisabled = false;
    bool plainKeys = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool integerField = false;
    bool floatField = false;
    bool timecodeField = false;
};
Switches switches;

const int allModifiers = KwShiftModifier | KwControlModifier | KwAltModifier;
const int controlOrAlt = KwControlModifier | KwAltModifier;

int indexOf(const char* name) {
    if (!name)
        return -1;
    KtDArray<KwWidgetShortCut>& table = manager().shortCuts;
    for (int i = 0; i < table.count(); ++i)
        if (table[i].functionName == name)
            return i;
    return -1;
}

// The pointer goes into the table's array, so it must not be kept across calls that add or remove
// short-cuts.
KwWidgetShortCut* find(const char* name) {
    int i = indexOf(name);
    return i < 0 ? nullptr : &manager().shortCuts[i];
}

// Shifts the later elements down, which keeps their order: removing index 1 of A, B, C leaves A,
// C. The index must be valid.
template <class T> void removeAt(KtDArray<T>& array, int index) {
    for (int i = index; i + 1 < array.count(); ++i)
        array[i] = array[i + 1];
    array.resize(array.count() - 1);
}

void callCallbacks(const KtStr& name) {
    auto it = manager().callbacks.find(name);
    if (it == manager().callbacks.end())
        return;
    // A copy: a callback may add or remove callbacks.
    KtDArray<KwShortCutCallback> callbacks(it->second);
    for (int i = 0; i < callbacks.count(); ++i)
        callbacks[i]();
}

bool isKeypadMovementKey(KeySym k) {
    switch (k) {
    case XK_KP_Home:
    case XK_KP_Left:
    case XK_KP_Up:
    case XK_KP_Right:
    case XK_KP_Down:
    case XK_KP_Prior:
    case XK_KP_Next:
    case XK_KP_End:
    case XK_KP_Begin:
        return true;
    default:
        return false;
    }
}

bool isKeypadDigit(KeySym k) {
    return k >= XK_KP_0 && k <= XK_KP_9;
}

bool isDigit(KeySym k) {
    return k >= XK_0 && k <= XK_9;
}

// With Shift, Control or Alt held the key no longer counts as editing, so Control+Home stays
// usable in a number field.
bool isEditingKey(KeySym k, int modifiers) {
    if (modifiers & allModifiers)
        return false;
    return k == XK_BackSpace || k == XK_Home || k == XK_Left || k == XK_Right || k == XK_End ||
           k == XK_Delete;
}

// Minus and the main digits count only without modifiers, while plus and the keypad keys also
// count with Shift, since plus is a shifted key on many keyboards. Shift+plus is therefore held
// back in an integer field and Control+plus is not.
bool isIntegerKey(KeySym k, int modifiers) {
    if (!(modifiers & allModifiers) &&
        (k == XK_minus || isDigit(k) || k == XK_KP_Add || k == XK_KP_Subtract))
        return true;
    return !(modifiers & controlOrAlt) &&
           (k == XK_plus || isKeypadMovementKey(k) || isKeypadDigit(k));
}

bool isFloatKey(KeySym k, int modifiers) {
    if (isIntegerKey(k, modifiers))
        return true;
    if (!(modifiers & allModifiers) && k == XK_period)
        return true;
    // The exponent letter, whichever case the short-cut was given in.
    return !(modifiers & controlOrAlt) &&
           (KwUpperKeysym(k) == XK_E || k == XK_KP_Decimal || isKeypadMovementKey(k));
}

// Modifiers are not looked at, so Control+1 is held back in a timecode field just as 1 is.
bool isTimecodeKey(KeySym k) {
    return isDigit(k) || k == XK_colon || k == XK_semicolon || isKeypadDigit(k);
}

// Decides from the switches alone, in any order of tests, since one match is enough. For example,
// with floatField set, E and Shift+E are disabled because they may type an exponent, but Control+E
// remains active unless the control switch is on. With plainKeys and shift set, as in a general
// text field, a plain F1 and Control+Shift+A are both disabled while Control+A works.
bool isDisabled(const KwShortCut& s) {
    if (switches.allDisabled)
        return true;
    bool hasKey = !s.none;
    if (hasKey && !(s.modifiers & allModifiers) && switches.plainKeys)
        return true;
    if ((s.modifiers & KwShiftModifier) && switches.shift)
        return true;
    if ((s.modifiers & KwAltModifier) && switches.alt)
        return true;
    if (hasKey) {
        bool editing = isEditingKey(s.key, s.modifiers);
        if (switches.floatField && (editing || isFloatKey(s.key, s.modifiers)))
            return true;
        if (switches.integerField && (editing || isIntegerKey(s.key, s.modifiers)))
            return true;
        if (switches.timecodeField && (editing || isTimecodeKey(s.key)))
            return true;
    }
    return (s.modifiers & KwControlModifier) && switches.control;
}

void setAcceleratorText(Widget widget, const KtStr& text) {
    XmString s = XmStringCreateLocalized(const_cast<char*>(text.charsOrEmpty()));
    XtVaSetValues(widget, XmNacceleratorText, s, nullptr);
    // The label keeps its own copy of the string, so this one is released here.
    XmStringFree(s);
}

// Installs or takes off the short-cut on one of its widgets.
void refreshWidget(const KwShortCut& s, Widget widget, bool install) {
    if (!s.none && !isDisabled(s)) {
        if (install)
            KwAddAccelerator(widget, KwAcceleratorTranslation(s.modifiers, s.key));
        setAcceleratorText(widget, KwShortCutText(s.modifiers, s.key));
    } else {
        if (install)
            KwRemoveAccelerator(widget);
        setAcceleratorText(widget, KtStr(""));
    }
}

void refresh(const KwWidgetShortCut& s) {
    for (int i = 0; i < s.widgets.count(); ++i)
        refreshWidget(s, s.widgets[i], s.install[i]);
}

// The first short-cut that carries the widget loses it with its install flag.
void attachedWidgetDestroyed(Widget widget, XtPointer, XtPointer) {
    KtDArray<KwWidgetShortCut>& table = manager().shortCuts;
    for (int i = 0; i < table.count(); ++i) {
        KwWidgetShortCut& s = table[i];
        for (int w = 0; w < s.widgets.count(); ++w)
            if (s.widgets[w] == widget) {
                removeAt(s.widgets, w);
                removeAt(s.install, w);
                return;
            }
    }
}

// Takes the states from before the switches changed and refreshes only the short-cuts whose state
// differs. If the states go from {false, false, true} to {true, false, true}, only index 0 is
// refreshed. The table must not change between the two readings, as they are matched by position.
void refreshChanged(const KtDArray<bool>& before) {
    KtDArray<bool> after = KwShortCutDisabledStates();
    KtDArray<int> changed;
    for (int i = 0; i < after.count() && i < before.count(); ++i)
        if (after[i] != before[i])
            changed.append(i);
    KwRefreshShortCutsAt(changed);
}

// The names of the widget and up to seven ancestors, outermost first, joined by "->".
std::string widgetPath(Widget widget) {
    Widget chain[8];
    int n = 0;
    for (Widget w = widget; w && n < 8; w = XtParent(w))
        chain[n++] = w;
    std::string path;
    for (int i = n - 1; i >= 0; --i) {
        if (!path.empty())
            path += "->";
        path += XtName(chain[i]);
    }
    return path;
}

bool isEditable(Widget widget) {
    // Xt writes a Boolean here, which need not have the size of a bool. The initial False stands
    // if the widget has no such resource.
    Boolean editable = False;
    XtVaGetValues(widget, XmNeditable, &editable, nullptr);
    return editable;
}

void restoreSwitches(Widget widget);

void fieldDestroyed(Widget widget, XtPointer, XtPointer) {
    restoreSwitches(widget);
}

// Used both when the focus is lost and when a focused field is destroyed, so that its switches do
// not outlive it. It clears all switches but allDisabled, including those set through
// KwDisableModifiedShortCuts or KwDisablePlainShortCuts.
void restoreSwitches(Widget widget) {
    XtRemoveCallback(widget, XmNdestroyCallback, fieldDestroyed, nullptr);
    if (manager().debug)
        KwShortCutDebug("%s lost focus, restoring subset of shortcuts.", widgetPath(widget).c_str());
    KtDArray<bool> before = KwShortCutDisabledStates();
    bool all = switches.allDisabled;
    switches = Switches();
    switches.allDisabled = all;
    refreshChanged(before);
}

// Read-only fields take no typing, so they leave the short-cuts active.
void fieldFocused(Widget widget, XtPointer clientData, XtPointer) {
    if (!isEditable(widget))
        return;
    if (manager().debug)
        KwShortCutDebug("%s obtained focus, disabling subset of shortcuts.",
                        widgetPath(widget).c_str());
    // Must be read before the switches change, or refreshChanged would find no difference.
    KtDArray<bool> before = KwShortCutDisabledStates();
    bool all = switches.allDisabled;
    switch (int(reinterpret_cast<intptr_t>(clientData))) {
    case KwGeneralTextField:
        switches = Switches();
        switches.plainKeys = switches.shift = true;
        break;
    case KwIntegerTextField:
        switches = Switches();
        switches.integerField = true;
        break;
    case KwFloatTextField:
        switches = Switches();
        switches.floatField = true;
        break;
    case KwTimecodeTextField:
        switches = Switches();
        switches.timecodeField = true;
        break;
    // An unknown type leaves the switches as they were.
    default:
        break;
    }
    switches.allDisabled = all;
    refreshChanged(before);
    // Focused twice without losing the focus, the field still restores once.
    XtRemoveCallback(widget, XmNdestroyCallback, fieldDestroyed, nullptr);
    XtAddCallback(widget, XmNdestroyCallback, fieldDestroyed, nullptr);
}

void fieldLostFocus(Widget widget, XtPointer, XtPointer) {
    if (isEditable(widget))
        restoreSwitches(widget);
}

void addFunction(const char* name, bool builtIn) {
    if (!name)
        return;
    if (find(name)) {
        fprintf(stderr, "Short cut function already exists: %s\n", name);
        return;
    }
    KwWidgetShortCut s;
    s.functionName = name;
    s.builtIn = builtIn;
    manager().shortCuts.append(s);
}

// The entry goes only if it was added as the same kind, so removing an extra function cannot take
// out a built-in one of that name.
void removeFunction(const char* name, bool builtIn) {
    int i = indexOf(name);
    if (i >= 0 && manager().shortCuts[i].builtIn == builtIn)
        removeAt(manager().shortCuts, i);
}

} // namespace

// Compares the key even when both sides have none set, unlike KwSetShortCuts, which ignores it
// then.
bool KwShortCut::operator==(const KwShortCut& o) const {
    return functionName == o.functionName && defaultKey == o.defaultKey &&
           defaultNone == o.defaultNone && key == o.key && none == o.none &&
           defaultModifiers == o.defaultModifiers && modifiers == o.modifiers &&
           builtIn == o.builtIn;
}

void KwAddShortCutFunction(const char* name) {
    addFunction(name, true);
}

void KwAddExtraShortCutFunction(const char* name) {
    addFunction(name, false);
}

void KwAddShortCut(const char* name, KeySym keysym, int modifiers) {
    KwWidgetShortCut s;
    s.functionName = name;
    s.defaultKey = s.key = keysym;
    s.defaultNone = s.none = false;
    s.defaultModifiers = s.modifiers = modifiers;
    s.builtIn = true;
    manager().shortCuts.append(s);
}

void KwRemoveShortCutFunction(const char* name) {
    removeFunction(name, true);
}

void KwRemoveExtraShortCutFunction(const char* name) {
    removeFunction(name, false);
}

bool KwShortCutExists(const char* name) {
    return find(name) != nullptr;
}

// Changes the table and tells the callbacks, but does not touch the widgets; they show the new key
// after a refresh.
void KwSetShortCutKey(const char* name, KeySym keysym, int modifiers) {
    KwWidgetShortCut* s = find(name);
    if (!s)
        return;
    s->key = keysym;
    s->none = false;
    s->modifiers = modifiers;
    callCallbacks(s->functionName);
}

void KwClearShortCutKey(const char* name) {
    KwWidgetShortCut* s = find(name);
    if (!s)
        return;
    s->none = true;
    // Zeroed so that no modifier switch applies to a short-cut without a key, and so that
    // KwSetShortCuts finds two cleared records equal. The old key stays in the record, where none
    // overrides it.
    s->modifiers = 0;
    callCallbacks(s->functionName);
}

void KwAttachShortCutWidget(const char* name, Widget widget, bool install) {
    KwWidgetShortCut* s = find(name);
    if (!s || !widget)
        return;
    // Attaching the same widget again only refreshes it, so it has one entry and one destroy
    // callback for each short-cut.
    for (int i = 0; i < s->widgets.count(); ++i)
        if (s->widgets[i] == widget) {
            refreshWidget(*s, widget, install);
            return;
        }
    s->widgets.append(widget);
    s->install.append(install);
    XtAddCallback(widget, XmNdestroyCallback, attachedWidgetDestroyed, nullptr);
    refreshWidget(*s, widget, install);
}

// Acts on the first attached widget that is showing, sensitive along with all its ancestors and,
// if shellManager is given, under that manager. Later widgets are tried only when earlier ones
// fail these tests, and false means none passed. Neither the disable switches nor a missing key
// prevent the call.
bool KwInvokeShortCut(const char* name, Widget shellManager) {
    KwWidgetShortCut* s = find(name);
    if (!s)
        return false;
    for (int i = 0; i < s->widgets.count(); ++i) {
        Widget w = s->widgets[i];
        if (!KwIsShowing(w))
            continue;
        bool sensitive = true;
        for (Widget p = w; p && sensitive; p = XtParent(p))
            sensitive = XtIsSensitive(p);
        if (!sensitive)
            continue;
        if (shellManager && topManager(w) != shellManager)
            continue;
        if (XmIsToggleButton(w) || XmIsToggleButtonGadget(w)) {
            // The last True makes the toggle run its value-changed callbacks, as a click would.
            XmToggleButtonSetState(w, !XmToggleButtonGetState(w), True);
        } else {
            // Zeroed, so activate callbacks reached this way see a null event.
            XmPushButtonCallbackStruct call = {};
            call.reason = XmCR_ACTIVATE;
            call.click_count = 1;
            XtCallCallbacks(w, XmNactivateCallback, &call);
        }
        return true;
    }
    return false;
}

// The first match in table order wins; on false the name is left untouched.
bool KwShortCutOfWidget(Widget widget, KtStr* name) {
    const KtDArray<KwWidgetShortCut>& table = manager().shortCuts;
    for (int i = 0; i < table.count(); ++i)
        for (int w = 0; w < table[i].widgets.count(); ++w)
            if (table[i].widgets[w] == widget) {
                *name = table[i].functionName;
                return true;
            }
    return false;
}

// Short-cuts without a key are skipped, so a widget on two of them gets the text of the first that
// has one.
bool KwShortCutTextOfWidget(Widget widget, KtStr* text) {
    const KtDArray<KwWidgetShortCut>& table = manager().shortCuts;
    for (int i = 0; i < table.count(); ++i) {
        if (table[i].none)
            continue;
        for (int w = 0; w < table[i].widgets.count(); ++w)
            if (table[i].widgets[w] == widget) {
                *text = KwShortCutText(table[i].modifiers, table[i].key);
                return true;
            }
    }
    return false;
}

// Copies only the KwShortCut part of each entry, without its widgets, in table order. The list can
// be edited and handed to KwSetShortCuts.
void KwGetShortCuts(KtDArray<KwShortCut>& list) {
    const KtDArray<KwWidgetShortCut>& table = manager().shortCuts;
    list.resize(0);
    for (int i = 0; i < table.count(); ++i)
        list.append(table[i]);
}

void KwSetShortCuts(const KtDArray<KwShortCut>& list) {
    for (int i = 0; i < list.count(); ++i) {
        const KwShortCut& record = list[i];
        // Looked up afresh for each record, because the callbacks of the previous one may have
        // changed the table. Names not in the table are ignored.
        KwWidgetShortCut* s = find(record.functionName.chars());
        if (!s)
            continue;
        // Two records without a key are the same whatever old key they hold.
        bool sameKey = s->none == record.none && (s->none || s->key == record.key);
        if (sameKey && s->modifiers == record.modifiers)
            continue;
        // Assigning through the base type replaces the key, defaults and built-in flag but keeps
        // the attached widgets and their install flags.
        static_cast<KwShortCut&>(*s) = record;
        refresh(*s);
        callCallbacks(s->functionName);
    }
}

void KwRefreshShortCuts() {
    KtDArray<KwWidgetShortCut>& table = manager().shortCuts;
    for (int i = 0; i < table.count(); ++i)
        refresh(table[i]);
}

void KwRefreshShortCutsAt(const KtDArray<int>& indices) {
    KtDArray<KwWidgetShortCut>& table = manager().shortCuts;
    for (int i = 0; i < indices.count(); ++i)
        if (indices[i] >= 0 && indices[i] < table.count())
            refresh(table[indices[i]]);
}

void KwRefreshPlainShortCuts() {
    KtDArray<KwWidgetShortCut>& table = manager().shortCuts;
    for (int i = 0; i < table.count(); ++i)
        if (!(table[i].modifiers & allModifiers))
            refresh(table[i]);
}

// The switch is on just for this refresh, so the accelerators and texts go while the switches end
// up permitting them. They return when a later refresh reaches the short-cut.
void KwRemoveShortCutAccelerators() {
    switches.allDisabled = true;
    KwRefreshShortCuts();
    switches.allDisabled = false;
}

void KwResetShortCuts() {
    KtDArray<KwWidgetShortCut>& table = manager().shortCuts;
    for (int i = 0; i < table.count(); ++i) {
        KwWidgetShortCut& s = table[i];
        s.key = s.defaultKey;
        s.none = s.defaultNone;
        s.modifiers = s.defaultModifiers;
        refresh(s);
    }
    // The names are gathered first because a callback may change the map while it would be walked.
    // By then every short-cut is back at its default, so callbacks see the finished table.
    KtDArray<KtStr> names;
    for (const auto& entry : manager().callbacks)
        if (entry.second.count() > 0)
            names.append(entry.first);
    for (int i = 0; i < names.count(); ++i)
        callCallbacks(names[i]);
}

void KwPurgeShortCuts() {
    KtDArray<KwWidgetShortCut>& table = manager().shortCuts;
    // Runs backwards, so the shift done by removeAt moves only entries already examined.
    for (int i = table.count() - 1; i >= 0; --i)
        if (!table[i].builtIn && table[i].widgets.count() == 0)
            removeAt(table, i);
}

KtDArray<bool> KwShortCutDisabledStates() {
    const KtDArray<KwWidgetShortCut>& table = manager().shortCuts;
    KtDArray<bool> states;
    for (int i = 0; i < table.count(); ++i)
        states.append(isDisabled(table[i]));
    return states;
}

void KwAddShortCutAlias(const char* oldName, const char* newName) {
    if (!oldName || !newName)
        return;
    manager().aliases.insert({KtStr(oldName), KtStr(newName)});
}

// Follows one step only: with A to B and B to C, A gives B. An unknown name gives a default KtStr.
KtStr KwShortCutAliasOf(const KtStr& oldName) {
    auto it = manager().aliases.find(oldName);
    return it == manager().aliases.end() ? KtStr() : it->second;
}

void KwAddShortCutCallback(const char* name, const KwShortCutCallback& callback) {
    if (name)
        manager().callbacks[KtStr(name)].append(callback);
}

void KwRemoveShortCutCallback(const char* name, const KwShortCutCallback& callback) {
    if (!name)
        return;
    auto it = manager().callbacks.find(KtStr(name));
    if (it == manager().callbacks.end())
        return;
    // Removes one match per call, so a callback added twice has to be removed twice.
    for (int i = 0; i < it->second.count(); ++i)
        if (it->second[i] == callback) {
            removeAt(it->second, i);
            return;
        }
}

// Sets the switches only; a refresh must follow to reach the widgets. The next focus change of a
// watched editable field resets them.
void KwDisableModifiedShortCuts(bool alt, bool control, bool shift) {
    switches.alt = alt;
    switches.control = control;
    switches.shift = shift;
}

void KwDisablePlainShortCuts(bool on) {
    switches.plainKeys = on;
}

void KwSetIntegerFieldFocus(bool on) {
    switches.integerField = on;
}

void KwSetFloatFieldFocus(bool on) {
    switches.floatField = on;
}

void KwSetTimecodeFieldFocus(bool on) {
    switches.timecodeField = on;
}

// The type travels inside the client data pointer itself, and fieldFocused casts it back to an
// integer, so nothing has to be allocated or kept alive.
void KwWatchTextFieldFocus(Widget textWidget, int type) {
    XtPointer data = reinterpret_cast<XtPointer>(intptr_t(type));
    XtAddCallback(textWidget, XmNfocusCallback, fieldFocused, data);
    XtAddCallback(textWidget, XmNlosingFocusCallback, fieldLostFocus, data);
}

void KwSetShortCutDebug(bool on) {
    manager().debug = on;
}

bool KwShortCutDebugIsOn() {
    return manager().debug;
}

void KwShortCutDebug(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Cuts the message at 1023 characters and the closing null.
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (manager().debug)
        KtLog("short cuts: %s", buffer);
}

// Refuses modifier and lock keys, backslash and bar; any other key needs a name from
// KwKeyEventName.
bool KwIsShortCutKey(KeySym keysym) {
    switch (keysym) {
    case XK_backslash:
    case XK_bar:
    case XK_Scroll_Lock:
    case XK_Num_Lock:
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Caps_Lock:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Alt_L:
    case XK_Alt_R:
        return false;
    default:
        return !KwKeyEventName(keysym).isNull();
    }
}

KtStr KwShortCutListText(const KwShortCut& shortCut) {
    if (shortCut.none)
        return shortCut.functionName;
    KtStr text(shortCut.functionName.charsOrEmpty());
    // Sizing the name to 52 characters makes the key text begin at the same offset in each entry.
    text.resize(52);
    text += KwShortCutText(shortCut.modifiers, shortCut.key);
    return text;
}

// Gives the live table, not a copy, so changes made through it bypass the callbacks and the
// refresh.
KtDArray<KwWidgetShortCut>& KwShortCutTable() {
    return manager().shortCuts;
}
