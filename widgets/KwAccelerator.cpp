/*
 * Gives buttons and toggles keyboard accelerators that work throughout their vendor shell. Each
 * such shell with accelerators has one manager, holding the entries (widget, key code, modifiers)
 * and the key grabs made for them. Adding or removing changes the entries first and then calls
 * updateGrabs, which brings the grabs in line and frees a manager left without entries. A key
 * press on the shell is matched against the entries and turned into the widget's own callback,
 * unless the widget is insensitive or the installed filter refuses. Destroy callbacks on widgets
 * and shell keep the manager from outliving them.
 */
#include "widgets/KwAccelerator.h"

#include <X11/IntrinsicP.h>
// The shell records after the intrinsics they build on.
#include <X11/ShellP.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <utility>

#include "toolkit/KtLog.h"
#include "widgets/KwXUtil.h"

namespace {

// Shift is 1, Control 4 and Mod1 8; the lock modifiers are left out so that they do not disturb
// matching.
const unsigned int acceleratorMask = ShiftMask | ControlMask | Mod1Mask; // 13

struct Entry {
    Widget widget;
    KeyCode keycode;
    unsigned int modifiers;
    unsigned int mask;
    // True when updateGrabs must grab the key; otherwise the accelerator text is given to the
    // widget as its Motif resource.
    bool ownGrab;
};

struct KwAcceleratorManager {
    static const unsigned int validMagic = 0x87ABEF01u;
    unsigned int magic = validMagic;
    Widget shell = nullptr;
    std::list<Entry> accelerators;
    // Keys now grabbed on the shell, each pair listed once however many entries share it. The
    // lock-key variants are not listed.
    std::list<std::pair<KeyCode, unsigned int>> grabs;
};

// Torn down at exit: every manager's entries dropped and the manager freed.
struct ManagerMap {
    std::map<Widget, KwAcceleratorManager*> managers;
    ~ManagerMap() {
        for (auto& m : managers)
            delete m.second;
    }
};

ManagerMap& managerMap() {
    static ManagerMap map;
    return map;
}

KwAcceleratorFilter filterFunction = nullptr;
void* filterData = nullptr;
int debugFlag = 0;

Display* lockDisplay = nullptr;
unsigned int numLockMask = 0, scrollLockMask = 0, capsLockMask = 0;

// Looks up with find, since the map's index operator would insert a null manager for an unknown
// shell.
KwAcceleratorManager* managerOf(Widget shell) {
    auto it = managerMap().managers.find(shell);
    return it == managerMap().managers.end() ? nullptr : it->second;
}

void keyPressed(Widget, XtPointer clientData, XEvent* event, Boolean*);
void widgetDestroyed(Widget, XtPointer clientData, XtPointer);
void shellDestroyed(Widget, XtPointer clientData, XtPointer);
bool updateGrabs(Widget shell);

// The first entry added wins when two share a key. Bits outside the mask are dropped: Control with
// Num Lock on Mod2 gives state 20, and 20 & 13 = 4 matches a plain Control entry. The result
// points into the list and is valid only until that entry is erased.
const Entry* matchingEntry(const KwAcceleratorManager* manager, const XKeyEvent& key) {
    for (const Entry& e : manager->accelerators)
        if (e.keycode == key.keycode && e.modifiers == (key.state & e.mask))
            return &e;
    return nullptr;
}

bool filterAgrees(const Entry& entry, Display* display) {
    if (!filterFunction)
        return true;
    // Group 0, level 0 is the unshifted symbol, so the filter gets the lower-case letter even for
    // a Shift accelerator and must look at the modifiers for the rest.
    KeySym keysym = XkbKeycodeToKeysym(display, entry.keycode, 0, 0);
    return filterFunction(entry.widget, keysym, entry.modifiers, entry.mask, filterData);
}

int dispatchFilter(XEvent* event, void*) {
    return keyEventIsBlocked(event) ? 1 : 0;
}

} // namespace

// Turns menu notation into the form KwParseAccelerator reads: "Ctrl+Shift+A" becomes "Ctrl
// Shift<Key>A", "F8" becomes "<Key>F8". Anything that fits no case is reported on stderr and
// yields a default-constructed string.
KtStr KwShortcutToAccelerator(const KtStr& shortcut) {
    std::string text(shortcut.chars() ? shortcut.chars() : "");
    static const char* const namedKeys[] = {"Up",  "Down", "Left", "Right", "Home", "End",
                                            "Tab", "F8",   "F9",   "F10",   "F11",  "F12"};
    std::string result;
    if (text.rfind("Ctrl+Shift+", 0) == 0 && text.size() > 11)
        result = "Ctrl Shift<Key>" + text.substr(11);
    else if (text.rfind("Ctrl+Shift", 0) == 0)
        result.clear(); // no key after the modifiers
    else if (text.rfind("Ctrl+", 0) == 0 && text.size() > 5)
        result = "Ctrl<Key>" + text.substr(5);
    else if (text.size() == 1)
        result = "<Key>" + text;
    else if (text == "Space")
        result = "<Key>space";
    else
        for (const char* key : namedKeys)
            if (text == key)
                result = "<Key>" + text;
    if (result.empty()) {
        fprintf(stderr, "Unable to handle shortcut %s\n", text.c_str());
        return KtStr();
    }
    return KtStr(result.c_str());
}

// Reads modifier words up to the "<", then the key name. "Ctrl Shift<Key>F8" gives ControlMask |
// ShiftMask, 5, and the keysym of F8. Both outputs are reset first, so they are defined on failure
// too, though modifiers may already be filled in when the key name proves unknown.
bool KwParseAccelerator(const KtStr& text, KeySym* keysym, unsigned int* modifiers) {
    std::string rest(text.chars() ? text.chars() : "");
    *modifiers = 0;
    *keysym = NoSymbol;
    if (rest.find('<') == std::string::npos) {
        fprintf(stderr, "Accelerator without a key: %s\n", rest.c_str());
        return false;
    }
    for (;;) {
        size_t start = rest.find_first_not_of(" \t");
        rest = start == std::string::npos ? std::string() : rest.substr(start);
        if (rest.empty() || rest[0] == '<')
            break;
        // A word ends at a blank or directly at "<", so "Ctrl<Key>A" needs no space before the
        // bracket.
        size_t end = rest.find_first_of(" \t<");
        std::string token = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end);
        if (token == "Ctrl" || token == "c")
            *modifiers |= ControlMask;
        else if (token == "Shift" || token == "s")
            *modifiers |= ShiftMask;
        else if (token == "Alt" || token == "Meta" || token == "a")
            *modifiers |= Mod1Mask;
    }
    // Skips the five characters of "<Key>"; a text that ends there leaves the key empty and fails
    // below.
    std::string key = rest.size() > 5 ? rest.substr(5) : std::string();
    if (key == "Esc")
        key = "Escape";
    if (!key.empty())
        *keysym = XStringToKeysym(key.c_str());
    if (*keysym == NoSymbol) {
        fprintf(stderr, "Unknown keysym string: %s\n", key.c_str());
        return false;
    }
    return true;
}

// Climbs from the widget itself to the nearest vendor shell. Menu shells are override shells, not
// vendor shells, so the walk passes through them and a menu item's accelerator belongs to the
// window that owns the menu.
Widget topManager(Widget widget) {
    if (!widget) {
        KtLogAppend("topManager: w=null");
        return nullptr;
    }
    for (Widget w = widget; w; w = XtParent(w))
        if (XtIsVendorShell(w))
            return w;
    KtLogAppend("topManager: no vendor shell found");
    return nullptr;
}

void KwSetAcceleratorFilter(KwAcceleratorFilter filter, void* userData) {
    // The old registration is cleared before a new one is made, so replacing a filter leaves a
    // single dispatch filter; a null filter just removes it.
    if (filterFunction)
        KwClearDispatchFilter(dispatchFilter, nullptr);
    filterFunction = filter;
    filterData = userData;
    if (filterFunction)
        KwSetDispatchFilter(dispatchFilter, nullptr);
}

// True only for a key press that matches an entry of a sensitive widget and that the installed
// filter refuses. Everything else passes, including keys that are no accelerator.
bool keyEventIsBlocked(XEvent* event) {
    if (event->type != KeyPress)
        return false;
    Widget w = XtWindowToWidget(event->xkey.display, event->xkey.window);
    Widget shell = w ? topManager(w) : nullptr;
    if (!shell) {
        KtLogAppend("keyEventIsBlocked: no shell");
        return false;
    }
    KwAcceleratorManager* manager = managerOf(shell);
    if (!manager)
        return false;
    const Entry* entry = matchingEntry(manager, event->xkey);
    if (!entry || !XtIsSensitive(entry->widget) || !filterFunction)
        return false;
    return !filterAgrees(*entry, event->xkey.display);
}

void KwSetAcceleratorDebug(int flag) {
    debugFlag = flag;
}
int KwAcceleratorDebug() {
    return debugFlag;
}

void KwAcceleratorLog(const char* format, ...) {
    if (!debugFlag)
        return;
    // Longer messages are cut to 1023 characters by vsnprintf.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    KtLog("accel: %s", buffer);
}

unsigned int KwModifierMaskOfKeysym(Display* display, KeySym keysym, XModifierKeymap* modifierMap) {
    // Unused slots of the modifier map hold 0, so a keysym without a key code has to be turned
    // away here or it would match one of them.
    KeyCode code = XKeysymToKeycode(display, keysym);
    if (!code || !modifierMap)
        return 0;
    for (int row = 0; row < 8; ++row)
        for (int k = 0; k < modifierMap->max_keypermod; ++k)
            if (modifierMap->modifiermap[row * modifierMap->max_keypermod + k] == code)
                return 1u << row;
    return 0;
}

void KwGrabAcceleratorKey(Widget shell, KeyCode keycode, unsigned int modifiers, bool grab) {
    Display* display = XtDisplay(shell);
    // The lock masks are fetched once and kept until a different display is used, which saves a
    // server round trip for each key.
    if (display != lockDisplay) {
        XModifierKeymap* map = XGetModifierMapping(display);
        numLockMask = KwModifierMaskOfKeysym(display, XK_Num_Lock, map);
        scrollLockMask = KwModifierMaskOfKeysym(display, XK_Scroll_Lock, map);
        capsLockMask = KwModifierMaskOfKeysym(display, XK_Caps_Lock, map);
        XFreeModifiermap(map);
        lockDisplay = display;
    }
    // The server compares modifiers exactly, so a single grab would fail while a lock is on; every
    // combination of the three locks is handled. With Control 4, Num Lock 16, Caps Lock 2 and no
    // Scroll Lock the masks are 4, 20, 4, 20, 6, 22, 6, 22.
    for (int i = 0; i < 8; ++i) {
        unsigned int m = modifiers | ((i & 1) ? numLockMask : 0) | ((i & 2) ? scrollLockMask : 0) |
                         ((i & 4) ? capsLockMask : 0);
        if (grab)
            XtGrabKey(shell, keycode, m, False, GrabModeSync, GrabModeAsync);
        else
            XtUngrabKey(shell, keycode, m);
    }
}

namespace {

// Drops the widget's entry and Motif accelerator but leaves grabs and manager alone; the caller
// follows with updateGrabs. The shell is handed out even when the result is false for want of a
// manager, because KwAddAccelerator goes on to create one. True means a manager exists, not that
// the widget had an entry.
bool removeEntry(Widget widget, Widget* shellOut) {
    XtVaSetValues(widget, XmNaccelerator, nullptr, nullptr);
    Widget shell = topManager(widget);
    *shellOut = shell;
    if (!shell) {
        KtLogAppend("_removeAccelerator: no shell");
        return false;
    }
    KwAcceleratorManager* manager = managerOf(shell);
    if (!manager)
        return false;
    for (auto it = manager->accelerators.begin(); it != manager->accelerators.end(); ++it)
        if (it->widget == widget) {
            // Xt removes a callback only if function and client data both match, so this must be
            // the manager it was added with.
            XtRemoveCallback(widget, XmNdestroyCallback, widgetDestroyed, manager);
            manager->accelerators.erase(it);
            break;
        }
    return true;
}

// Compares the grabs held with those the entries ask for and changes only the difference. It may
// free the manager, so callers must not use a manager pointer afterwards.
bool updateGrabs(Widget shell) {
    if (!shell) {
        KtLogAppend("_updateGrabs: no shell");
        return false;
    }
    KwAcceleratorManager* manager = managerOf(shell);
    if (!manager)
        return false;
    auto wanted = [manager](const std::pair<KeyCode, unsigned int>& key) {
        for (const Entry& e : manager->accelerators)
            if (e.ownGrab && e.keycode == key.first && e.modifiers == key.second)
                return true;
        return false;
    };
    for (auto it = manager->grabs.begin(); it != manager->grabs.end();) {
        // A key stays grabbed as long as one entry with an own grab still uses it, so removing one
        // of two widgets on the same key keeps the other working.
        if (!wanted(*it)) {
            KwGrabAcceleratorKey(shell, it->first, it->second, false);
            it = manager->grabs.erase(it);
        } else {
            ++it;
        }
    }
    for (const Entry& e : manager->accelerators) {
        if (!e.ownGrab)
            continue;
        std::pair<KeyCode, unsigned int> key(e.keycode, e.modifiers);
        if (std::find(manager->grabs.begin(), manager->grabs.end(), key) == manager->grabs.end()) {
            KwGrabAcceleratorKey(shell, e.keycode, e.modifiers, true);
            manager->grabs.push_back(key);
        }
    }
    // With no entries the first loop has already released every grab. The handler and the destroy
    // callback carry the manager as client data and must go before it is deleted.
    if (manager->accelerators.empty()) {
        XtRemoveEventHandler(shell, KeyPressMask, False, keyPressed, manager);
        XtRemoveCallback(shell, XmNdestroyCallback, shellDestroyed, manager);
        managerMap().managers.erase(shell);
        delete manager;
    }
    return true;
}

// Event handler on the shell: acts for the matching widget as though the user had operated it.
// Widgets other than push buttons and toggles, or their gadgets, are left alone.
void keyPressed(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    KwAcceleratorManager* manager = static_cast<KwAcceleratorManager*>(clientData);
    if (event->type != KeyPress)
        return;
    const Entry* entry = matchingEntry(manager, event->xkey);
    if (!entry || !XtIsSensitive(entry->widget))
        return;
    if (!filterAgrees(*entry, event->xkey.display))
        return;
    // Copied out of the entry because a callback may remove the accelerator and with it the entry.
    Widget w = entry->widget;
    if (XmIsPushButton(w) || XmIsPushButtonGadget(w)) {
        XmPushButtonCallbackStruct call;
        call.reason = XmCR_ACTIVATE;
        call.event = event;
        call.click_count = 1;
        XtCallCallbacks(w, XmNactivateCallback, &call);
    } else if (XmIsToggleButton(w) || XmIsToggleButtonGadget(w)) {
        Boolean state = !XmToggleButtonGetState(w);
        // Set without notification, since the callbacks are called below with a structure that
        // carries the key event; notifying here as well would run them twice.
        XmToggleButtonSetState(w, state, False);
        XmToggleButtonCallbackStruct call;
        call.reason = XmCR_VALUE_CHANGED;
        call.event = event;
        call.set = state;
        XtCallCallbacks(w, XmNvalueChangedCallback, &call);
    }
}

// The widget's destroy callbacks are already running, so the entry is only dropped. The manager
// may be gone once updateGrabs returns.
void widgetDestroyed(Widget widget, XtPointer clientData, XtPointer) {
    KwAcceleratorManager* manager = static_cast<KwAcceleratorManager*>(clientData);
    manager->accelerators.remove_if([widget](const Entry& e) { return e.widget == widget; });
    updateGrabs(manager->shell);
}

void shellDestroyed(Widget shell, XtPointer clientData, XtPointer) {
    // The grabs go with the window; the entries and the manager go here.
    KwAcceleratorManager* manager = static_cast<KwAcceleratorManager*>(clientData);
    // Widgets that still have an entry would otherwise call widgetDestroyed later with a freed
    // manager.
    for (const Entry& e : manager->accelerators)
        XtRemoveCallback(e.widget, XmNdestroyCallback, widgetDestroyed, manager);
    managerMap().managers.erase(shell);
    delete manager;
}

// Whether the program grabs the key itself: everything but entries of menu-bar pulldowns
// and buttons of ordinary row-columns.
bool needsOwnGrab(Widget widget) {
    Widget parent = XtParent(widget);
    if (!parent || !XmIsRowColumn(parent))
        return true;
    Widget shell = widget;
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    // Cascaded menus nest their shells, so step out to the outermost one; its parent tells a popup
    // menu from a menu-bar pulldown.
    while (shell && XtIsOverrideShell(shell) && XtParent(shell) &&
           XtIsOverrideShell(XtParent(shell)))
        shell = XtParent(shell);
    // An override shell below something other than a row-column is a popup menu, whose keys are
    // grabbed here. For a button in an ordinary row-column the nearest shell is no override shell,
    // and the result is false.
    return shell && XtIsOverrideShell(shell) && XtParent(shell) && !XmIsRowColumn(XtParent(shell));
}

} // namespace

// Sets or replaces the widget's accelerator; a null or empty text removes it. The text is parsed
// before the old entry is touched, so one that cannot be parsed leaves the old accelerator in
// force.
void KwAddAccelerator(Widget widget, const KtStr& text) {
    if (text.isNull() || text.length() == 0) {
        KwRemoveAccelerator(widget);
        return;
    }
    KeySym keysym = NoSymbol;
    unsigned int modifiers = 0;
    if (!KwParseAccelerator(text, &keysym, &modifiers) || keysym == NoSymbol) {
        KtLog("KwAddAccelerator: no key in accelerator \"%s\" of %s", text.chars(), XtName(widget));
        return;
    }
    bool ownGrab = needsOwnGrab(widget);
    Widget shell = nullptr;
    // The grabs are not updated yet: doing so could free a manager whose only entry is being
    // replaced, and would release and regrab an unchanged key.
    removeEntry(widget, &shell);
    if (!shell) {
        KtLogAppend("_addAccelerator: no shell");
        return;
    }
    KeyCode keycode = XKeysymToKeycode(XtDisplay(shell), keysym);
    if (keycode == 0) {
        KtLog("KwAddAccelerator: no key code for \"%s\" of %s", text.chars(), XtName(widget));
        return;
    }
    KwAcceleratorManager* manager = managerOf(shell);
    // The shell's first accelerator creates the manager along with the key handler and destroy
    // callback that updateGrabs later takes off again.
    if (!manager) {
        manager = new KwAcceleratorManager;
        manager->shell = shell;
        XtAddEventHandler(shell, KeyPressMask, False, keyPressed, manager);
        managerMap().managers[shell] = manager;
        XtAddCallback(shell, XmNdestroyCallback, shellDestroyed, manager);
    }
    auto it = std::find_if(manager->accelerators.begin(), manager->accelerators.end(),
                           [widget](const Entry& e) { return e.widget == widget; });
    if (it != manager->accelerators.end()) {
        it->keycode = keycode;
        it->modifiers = modifiers;
        it->mask = acceleratorMask;
        it->ownGrab = ownGrab;
    } else {
        manager->accelerators.push_back(
            Entry{widget, keycode, modifiers, acceleratorMask, ownGrab});
        XtAddCallback(widget, XmNdestroyCallback, widgetDestroyed, manager);
    }
    updateGrabs(shell);
    // Set last because removeEntry has cleared this resource.
    if (!ownGrab)
        XtVaSetValues(widget, XmNaccelerator, text.chars(), nullptr);
}

void KwRemoveAccelerator(Widget widget) {
    Widget shell = nullptr;
    if (!removeEntry(widget, &shell)) {
        KwAcceleratorLog("Unable to remove accelerator from %s.", XtName(widget));
        return;
    }
    updateGrabs(shell);
}

int KwAcceleratorEntryCount(Widget shell) {
    KwAcceleratorManager* manager = managerOf(shell);
    return manager ? int(manager->accelerators.size()) : 0;
}

// Counts distinct key and modifier pairs, not the eight lock variants requested for each.
int KwAcceleratorGrabCount(Widget shell) {
    KwAcceleratorManager* manager = managerOf(shell);
    return manager ? int(manager->grabs.size()) : 0;
}

bool KwHasAcceleratorManager(Widget shell) {
    return managerOf(shell) != nullptr;
}
