/*
 * Implements a notebook of tabs: a row of hand-drawn tab labels above a work area in which the
 * pages lie on top of each other and the current one is mapped. Tabs are records in a list that
 * may be filled before the widgets exist; create then builds widgets for them, and addTab does so
 * at once from then on. User input and program calls meet in showTab, which switches the mapped
 * page and lets setCurrent recolour the labels and notify the client. That callback may remove
 * tabs or destroy the widgets, so code running after it checks again. The widget tree and the box
 * may go in either order, each side unhooking itself from the other.
 */
#include "widgets/KwTabBox.h"

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include <cstdio>

#include "toolkit/KtList.h"
#include "widgets/KwArgList.h"
#include "widgets/KwIconPixmaps.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"
#include "widgets/MotifMenu.h"

namespace {

// Clicks made with one of these held are ignored. Lock keys are left out of the mask, so Caps Lock
// does not disable the tabs.
const unsigned int modifierMask = ShiftMask | ControlMask | Mod1Mask;

// The graphics contexts of one tab box. They belong to the tab row: its destroy callback
// frees them, so that they go with the widget tree whether or not the tab box outlives it.
struct TabGCs {
    Display* display = nullptr;
    GC thickTop = nullptr;
    GC thinTop = nullptr;
    GC thickBottom = nullptr;
    GC thinBottom = nullptr;
    GC inactive = nullptr;
};

// Runs as the tab row's destroy callback. Xt calls children's destroy callbacks before their
// parents', so formDestroyed on the outer form clears the Impl's pointer to this structure just
// afterwards.
void freeGCs(Widget, XtPointer clientData, XtPointer) {
    TabGCs* gcs = static_cast<TabGCs*>(clientData);
    for (GC gc : {gcs->thickTop, gcs->thinTop, gcs->thickBottom, gcs->thinBottom, gcs->inactive})
        if (gc)
            XFreeGC(gcs->display, gc);
    delete gcs;
}

// The label string of a tab name; an empty name is an empty string, not a null one (a
// label without a string would show its widget name).
XmString tabLabel(const KtStr& name) {
    // Both branches yield a string that the caller must release with XmStringFree, as buildTab and
    // renameTab do.
    if (name.length() == 0)
        return XmStringCreateLocalized(const_cast<char*>(""));
    KwXmStr text(name);
    return XmStringCopy(text.xmString());
}

// Pixel width of the text in the label's own fonts, or 0 when there is no font list or no string;
// the label therefore has to exist already.
int textWidth(Widget label, const KtStr& text) {
    XmFontList fonts = nullptr;
    XtVaGetValues(label, XmNfontList, &fonts, nullptr);
    KwXmStr string(text.charsOrEmpty());
    if (!fonts || string.isNull())
        return 0;
    return int(XmStringWidth(fonts, string.xmString()));
}

} // namespace

// One tab, with or without widgets: the widget pointers are null before creation and again after
// the widget tree is gone. Event handlers hold the record's address as client data, so it must not
// move, which is why the list stores pointers and not records.
struct KwTabBox::Tab {
    static const int recordTag = 341816;
    KtStr name;
    void* value = nullptr;
    bool hasPopup = false;
    Widget labelForm = nullptr;
    Widget innerForm = nullptr;
    Widget label = nullptr;
    Widget popupIcon = nullptr;
    Widget popupMenu = nullptr;
    Widget page = nullptr;
    // Mirrors Impl::current, so that drawing can ask the tab itself; setCurrent keeps the two in
    // step.
    bool current = false;
    // A hidden tab stays in the list and keeps its widgets; its label form is just not managed.
    bool hidden = false;
    int tag = recordTag;
    Impl* impl = nullptr; // back pointer for the event handlers
};

// The state behind a tab box: the tab records, which it owns, and the widgets, which belong to the
// widget tree. Members that run on widgets test the pointers first, since these are null outside
// the tree's lifetime.
struct KwTabBox::Impl {
    explicit Impl(KwTabBox* owner) : owner(owner) {}
    ~Impl() {
        for (int i = 0; i < tabs.count(); ++i)
            delete at(i);
        tabs.clear();
    }

    // The list hands back the address of its stored pointer, hence the extra dereference. The
    // index must lie within the count.
    Tab* at(int i) const { return *static_cast<Tab**>(tabs[i]); }
    // Compares addresses without looking into the record, so it can be asked about a tab that a
    // callback may have deleted meanwhile.
    int indexOf(const Tab* tab) const {
        for (int i = 0; i < tabs.count(); ++i)
            if (at(i) == tab)
                return i;
        return -1;
    }
    // With duplicate names the first tab in list order wins, so later ones can be reached by value
    // alone.
    Tab* byName(const char* name) const {
        if (!name)
            return nullptr;
        for (int i = 0; i < tabs.count(); ++i)
            if (at(i)->name == name)
                return at(i);
        return nullptr;
    }
    // The first match wins here too, and a null value matches a tab that was added with a null
    // value.
    Tab* byValue(void* value) const {
        for (int i = 0; i < tabs.count(); ++i)
            if (at(i)->value == value)
                return at(i);
        return nullptr;
    }
    Tab* firstVisible() const {
        for (int i = 0; i < tabs.count(); ++i)
            if (!at(i)->hidden)
                return at(i);
        return nullptr;
    }

    void buildTab(Tab* tab, bool inactive);
    void attachTabs();
    void setColours(Tab* tab, bool active);
    void setCurrent(Tab* tab, bool notify);
    void showTab(Widget label, bool focus, bool notify);
    void setHidden(Tab* tab, bool hidden);
    void remove(Tab* tab);
    void select(Tab* tab, bool notify);
    void userSelect(Tab* tab);
    bool labelHasFocus() const;
    void setWidth(Tab* tab);

    void drawTab(Tab* tab);
    void drawAllTabs();
    void drawBaseLine();
    void drawWorkArea();

    void removeHandlers(Tab* tab);
    void detachFromWidgets();

    static void tabExposed(Widget, XtPointer clientData, XEvent* event, Boolean*);
    static void rowExposed(Widget, XtPointer clientData, XEvent* event, Boolean*);
    static void workAreaExposed(Widget, XtPointer clientData, XEvent* event, Boolean*);
    static void labelInput(Widget, XtPointer clientData, XEvent* event, Boolean*);
    static void popupPress(Widget, XtPointer clientData, XEvent* event, Boolean*);
    static void formDestroyed(Widget, XtPointer clientData, XtPointer);

    KwTabBox* owner;
    KtList<Tab*> tabs;
    Widget tabRow = nullptr;
    Widget workArea = nullptr;
    Widget childArea = nullptr;
    // The shadow thickness as create found it. Offsets, line widths and drawing all use this copy,
    // so a later style change cannot put them out of step.
    unsigned short t = 0;
    TabGCs* gcs = nullptr; // owned by the tab row's destroy callback
    // Null while no tab is chosen, for example when tabs were added before creation and none
    // selected. It may point at a hidden tab once no visible one is left.
    Tab* current = nullptr;
    // Numbers the widget names and is not lowered by a removal, so a new tab does not reuse the
    // name of an earlier one.
    int built = 0;
    Pixel activeBackground = 0;
    Pixel activeForeground = 0;
    Pixel inactiveBackground = 0;
    Pixel inactiveForeground = 0;
};

// Building and attaching ------------------------------------------------------------------

void KwTabBox::Impl::setWidth(Tab* tab) {
    // The width has to cover the inner form's offsets, 2 * (t + 3), and the label's margins and
    // highlight, 4 + 2, which makes 2 * t + 12; the remaining 4 pixels are spare. With t = 2 and a
    // text of 40 pixels the form becomes 60 wide.
    int width = 2 * t + 16 + textWidth(tab->label, tab->name);
    XtVaSetValues(tab->labelForm, XmNwidth, Dimension(width), nullptr);
}

// Creates the nested forms and label of one tab in the row, and its page in the work area, so both
// parents must exist. The left attachment set here is provisional: the caller has to run
// attachTabs afterwards to put the tab in its place.
void KwTabBox::Impl::buildTab(Tab* tab, bool inactive) {
    char name[32];
    const int t = this->t;
    // Set before any handler is installed, since the handlers find their way back through it.
    tab->impl = this;

    snprintf(name, sizeof(name), "labelForm%d", built);
    KwArgList formArgs;
    formArgs.attachForm("T");
    // Leaves a strip of t pixels free at the bottom of the row, where drawBaseLine draws the line
    // under the tabs.
    formArgs.attachFormWithOffset("B", t);
    formArgs.attachFormWithOffset("L", 0);
    tab->labelForm = XmCreateForm(tabRow, name, formArgs.args(), Cardinal(formArgs.count()));

    snprintf(name, sizeof(name), "label%d", built);
    KwArgList innerArgs;
    innerArgs.add(XmNmarginWidth, 0);
    innerArgs.add(XmNmarginHeight, 0);
    // The offsets keep the inner form clear of the border and rounded corners that drawTab paints
    // on the label form.
    innerArgs.attachFormWithOffset("LR", t + 3);
    innerArgs.attachFormWithOffset("T", t + 1);
    innerArgs.attachForm("B");
    if (inactive)
        innerArgs.add(XmNbackground, XtArgVal(inactiveBackground));
    tab->innerForm =
        XmCreateForm(tab->labelForm, name, innerArgs.args(), Cardinal(innerArgs.count()));

    KwArgList labelArgs;
    XmString text = tabLabel(tab->name);
    labelArgs.add(XmNlabelString, XtArgVal(text));
    labelArgs.add(XmNhighlightThickness, 1);
    labelArgs.add(XmNtraversalOn, True);
    labelArgs.add(XmNmarginWidth, 2);
    labelArgs.add(XmNmarginHeight, 0);
    // With a popup the right side stays open, because the icon sits between the label and the
    // form's right edge.
    labelArgs.attachForm(tab->hasPopup ? "LTB" : "LTBR");
    if (inactive)
        labelArgs.add(XmNbackground, XtArgVal(inactiveBackground));
    tab->label = XmCreateLabel(tab->innerForm, name, labelArgs.args(), Cardinal(labelArgs.count()));
    XmStringFree(text);
    // Keeps the foreground the new label ended up with, so that setColours can give it back when
    // the tab loses its current state.
    if (inactive)
        XtVaGetValues(tab->label, XmNforeground, &inactiveForeground, nullptr);
    XtManageChild(tab->label);
    XtAddEventHandler(tab->label, ButtonPressMask | ButtonReleaseMask | KeyPressMask, False,
                      labelInput, tab);

    if (tab->hasPopup) {
        KwArgList iconArgs;
        iconArgs.attachWidget("L", tab->label, 1);
        iconArgs.attachForm("RT");
        iconArgs.add(XmNmarginWidth, 0);
        iconArgs.add(XmNmarginHeight, 0);
        tab->popupIcon = XmCreateLabel(tab->innerForm, const_cast<char*>("popupIcon"),
                                       iconArgs.args(), Cardinal(iconArgs.count()));
        KwIconTabPopupMenu().applyTo(tab->popupIcon);
        XtManageChild(tab->popupIcon);
        tab->popupMenu = KwCreatePopupMenu(tab->label);
        // The icon and the area around it open the menu too. Presses on the label itself reach
        // popupPress through labelInput.
        XtAddEventHandler(tab->innerForm, ButtonPressMask, False, popupPress, tab);
        XtAddEventHandler(tab->popupIcon, ButtonPressMask, False, popupPress, tab);
    }
    XtManageChild(tab->innerForm);
    setWidth(tab);
    XtAddEventHandler(tab->labelForm, ExposureMask, False, tabExposed, tab);
    if (!tab->hidden)
        XtManageChild(tab->labelForm);

    snprintf(name, sizeof(name), "workArea%d", built);
    KwArgList pageArgs;
    pageArgs.attachForm("LRTB");
    // Pages are managed but not mapped, so the work area takes all of them into account for its
    // size while none shows until it is selected.
    pageArgs.add(XmNmappedWhenManaged, False);
    tab->page = XmCreateForm(workArea, name, pageArgs.args(), Cardinal(pageArgs.count()));
    if (!tab->hidden)
        XtManageChild(tab->page);
    ++built;
}

// Rebuilds the whole left-to-right chain and has to run after a tab is added, removed, hidden or
// shown. With tabs A, B and C of which B is hidden, A and B go to the form's edge, C goes 1 pixel
// right of A and the child area follows C.
void KwTabBox::Impl::attachTabs() {
    Widget previous = nullptr;
    for (int i = 0; i < tabs.count(); ++i) {
        Tab* tab = at(i);
        if (!tab->labelForm)
            continue;
        // Hidden tabs are attached to the form too, so that no attachment names a label
        // form that a later removal destroys.
        if (tab->hidden || !previous) {
            XtVaSetValues(tab->labelForm, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 0,
                          nullptr);
        } else {
            XtVaSetValues(tab->labelForm, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                          previous, XmNleftOffset, 1, nullptr);
        }
        if (!tab->hidden)
            previous = tab->labelForm;
    }
    // During creation the tabs are built before the child area, and after destruction it is null
    // again.
    if (!childArea)
        return;
    if (previous)
        XtVaSetValues(childArea, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, previous,
                      XmNleftOffset, 0, nullptr);
    else
        XtVaSetValues(childArea, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 0, nullptr);
}

// Selection --------------------------------------------------------------------------------

void KwTabBox::Impl::setColours(Tab* tab, bool active) {
    if (!tabRow || !tab->label)
        return;
    Pixel background = active ? activeBackground : inactiveBackground;
    Pixel foreground = active ? activeForeground : inactiveForeground;
    // The highlight takes the foreground colour, so the focus frame stays visible on either
    // background.
    for (Widget w : {tab->label, tab->innerForm})
        XtVaSetValues(w, XmNbackground, background, XmNforeground, foreground, XmNhighlightColor,
                      foreground, nullptr);
}

// Moves the current mark and colours, then notifies. Choosing the tab that is current already
// returns at once, so the client hears of real changes alone.
void KwTabBox::Impl::setCurrent(Tab* tab, bool notify) {
    if (current == tab)
        return;
    if (current)
        setColours(current, false);
    for (int i = 0; i < tabs.count(); ++i)
        at(i)->current = false;
    tab->current = true;
    current = tab;
    if (tabRow) {
        setColours(tab, true);
        // Kept as the last step: the callback may delete the tab, and nothing here touches it
        // afterwards.
        if (notify && owner->_tabChanged)
            owner->_tabChanged(owner, owner->_tabChangedData);
    }
}

// Brings the page belonging to the label to the front by unmapping the others and mapping its own.
// This happens before setCurrent, so the client's callback already finds the new page in place.
void KwTabBox::Impl::showTab(Widget label, bool focus, bool notify) {
    Tab* shown = nullptr;
    for (int i = 0; i < tabs.count(); ++i) {
        Tab* tab = at(i);
        if (tab->label == label)
            shown = tab;
        else if (tab->page)
            XtSetMappedWhenManaged(tab->page, False);
    }
    if (!shown)
        return;
    if (shown->page)
        XtSetMappedWhenManaged(shown->page, True);
    setCurrent(shown, notify);
    // The callback may have changed the tabs or destroyed the widgets.
    if (tabRow && XtIsRealized(tabRow)) {
        drawAllTabs();
        drawBaseLine();
    }
    // The shown record may be gone after the callback, so its address is looked up in the list
    // before the record is read.
    if (focus && indexOf(shown) >= 0 && shown->label)
        XmProcessTraversal(shown->label, XmTRAVERSE_CURRENT);
}

bool KwTabBox::Impl::labelHasFocus() const {
    if (!tabRow)
        return false;
    // Asks for the focus widget of the surrounding shell, which may well lie outside the tab row;
    // a match with one of the labels decides.
    Widget focus = XmGetFocusWidget(tabRow);
    if (!focus)
        return false;
    for (int i = 0; i < tabs.count(); ++i)
        if (at(i)->label == focus)
            return true;
    return false;
}

// Selection by the program. The keyboard focus follows when it was on a tab label before, and is
// otherwise left where the user is working. Before creation the choice is just recorded, without
// notification, and create makes it visible.
void KwTabBox::Impl::select(Tab* tab, bool notify) {
    if (!tabRow) {
        setCurrent(tab, false);
        return;
    }
    showTab(tab->label, labelHasFocus(), notify);
}

void KwTabBox::Impl::userSelect(Tab* tab) {
    // The client can veto a click or the space bar here; selectTab does not ask. The question is
    // also put when the user picks the tab that is current already.
    if (owner->_mayChange &&
        !owner->_mayChange(owner, tab->name.charsOrEmpty(), owner->_mayChangeData))
        return;
    showTab(tab->label, true, true);
}

void KwTabBox::Impl::setHidden(Tab* tab, bool hidden) {
    if (tab->hidden == hidden)
        return;
    tab->hidden = hidden;
    // Before creation the flag is all there is to change; buildTab honours it later.
    if (!tabRow)
        return;
    // Judged before the label form goes, which moves the focus elsewhere.
    const bool focus = labelHasFocus();
    if (hidden) {
        XtUnmanageChild(tab->labelForm);
        // Hiding the current tab hands its role to the first visible one and notifies the client.
        // If none is visible, the hidden tab stays current with its page unmapped.
        if (tab->current) {
            XtSetMappedWhenManaged(tab->page, False);
            if (Tab* first = firstVisible()) {
                // The row is put in order before showTab, because the callback that runs in there
                // may change the tabs; for the same reason nothing follows but the return.
                attachTabs();
                drawAllTabs();
                showTab(first->label, focus, true);
                return;
            }
        }
    } else {
        XtManageChild(tab->labelForm);
        XtManageChild(tab->page);
        // Reached when the last visible tab had been hidden and comes back: it was still current,
        // so its page has to be mapped again.
        if (tab->current)
            XtSetMappedWhenManaged(tab->page, True);
    }
    attachTabs();
    drawBaseLine();
}

// Takes a tab out in stages: hiding it passes the current role and the focus on, then the record
// leaves the list, and the widgets and the record are destroyed last.
void KwTabBox::Impl::remove(Tab* tab) {
    const bool focus = labelHasFocus();
    setHidden(tab, true);
    const int index = indexOf(tab);
    if (index < 0)
        return; // the tab-changed callback removed it already
    // The list hands over the cell that held the pointer. Deleting the cell frees that alone, and
    // the tab record lives on for the steps below.
    delete static_cast<Tab**>(tabs.removeAt(index));
    if (tab->labelForm) {
        // Xt may put off the destruction until the running event is dispatched. The handlers go
        // first, so that no event in between reaches the freed record.
        removeHandlers(tab);
        XtDestroyWidget(tab->labelForm);
        XtDestroyWidget(tab->page);
    }
    // Still current when hiding found no visible successor or there are no widgets yet. The tab
    // that moved into the free place follows, else the one before it: of three tabs, removing
    // index 1 selects the former index 2, and removing index 2 selects index 1.
    if (current == tab) {
        // Cleared first, or setCurrent would recolour the old tab, whose widgets are being
        // destroyed.
        current = nullptr;
        Tab* next = nullptr;
        if (index < tabs.count())
            next = at(index);
        else if (index > 0)
            next = at(index - 1);
        if (next) {
            if (tabRow)
                showTab(next->label, focus, true);
            else
                setCurrent(next, false);
        }
    }
    delete tab;
    // Checked anew, since the callback may have destroyed the widget tree.
    if (tabRow) {
        attachTabs();
        drawBaseLine();
    }
}

// Drawing ----------------------------------------------------------------------------------

void KwTabBox::Impl::drawTab(Tab* tab) {
    // Paints the border straight on the label form's window. X does not keep it, so it is drawn
    // again on exposure and whenever the current tab changes.
    if (!gcs || !tab->labelForm || !XtIsRealized(tab->labelForm))
        return;
    Display* d = XtDisplay(tab->labelForm);
    Window w = XtWindow(tab->labelForm);
    Dimension width = 0, height = 0;
    XtVaGetValues(tab->labelForm, XmNwidth, &width, XmNheight, &height, nullptr);
    const int W = width, H = height;
    XClearWindow(d, w);
    // The current tab gets lines of width t centred on coordinate 1, so with t = 2 they cover
    // pixels 0 and 1. Other tabs, and all tabs at t below 2, get thin lines on the outermost
    // pixels.
    if (tab->current && t > 1) {
        XDrawLine(d, w, gcs->thickTop, 1, 6, 1, H);
        XDrawLine(d, w, gcs->thickBottom, W - 1, 6, W - 1, H);
        XDrawLine(d, w, gcs->thickTop, 7, 1, W - 7, 1);
        // Angles count in 64ths of a degree: from 12 o'clock a sweep of +90 degrees runs to the
        // left corner and one of -90 to the right. The box of 12 gives a radius of 6, which is
        // where the straight lines begin.
        XDrawArc(d, w, gcs->thickTop, 1, 0, 12, 12, 90 * 64, 90 * 64);
        XDrawArc(d, w, gcs->thickBottom, W - 13, 1, 12, 12, 90 * 64, -90 * 64);
    } else {
        XDrawLine(d, w, gcs->thinTop, 0, 6, 0, H);
        XDrawLine(d, w, gcs->thinBottom, W - 1, 4, W - 1, H);
        XDrawLine(d, w, gcs->thinTop, 6, 0, W - 6, 0);
        XDrawArc(d, w, gcs->thinTop, 0, 0, 12, 12, 90 * 64, 90 * 64);
        XDrawArc(d, w, gcs->thinBottom, W - 12, 0, 12, 12, 90 * 64, -90 * 64);
    }
    // The label form keeps the normal background, so for a tab that is not current the margin
    // between border and inner form is filled with the darker colour. The starting rows 4, 3, 2,
    // 1, 1 follow the rounded left corner.
    if (!tab->current) {
        GC gc = gcs->inactive;
        const int starts[5][2] = {{1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 1}};
        for (const auto& s : starts)
            XDrawLine(d, w, gc, s[0], s[1], s[0], H);
        XDrawLine(d, w, gc, 6, 1, W - 4, 1);
        XDrawLine(d, w, gc, 6, 2, W - 3, 2);
        XDrawLine(d, w, gc, 6, 3, W - 2, 3);
        for (int x = W - 2; x >= W - 5; --x)
            XDrawLine(d, w, gc, x, 4, x, H);
    }
}

void KwTabBox::Impl::drawAllTabs() {
    for (int i = 0; i < tabs.count(); ++i)
        drawTab(at(i));
}

// Draws the line that separates the tabs from the page and leaves it open under the current tab,
// which then seems to run into its page. It walks the visible tabs from left to right using their
// laid-out positions, so attachTabs has to come first.
void KwTabBox::Impl::drawBaseLine() {
    if (!gcs || !tabRow || !XtIsRealized(tabRow))
        return;
    Display* d = XtDisplay(tabRow);
    Window win = XtWindow(tabRow);
    XClearWindow(d, win);
    if (!current || current->name.isNull())
        return;
    Dimension width = 0, height = 0;
    XtVaGetValues(tabRow, XmNwidth, &width, XmNheight, &height, nullptr);
    const int W = width, H = height, Y1 = H - 1, Y2 = H - 2;
    // The gap to the previous visible tab: 0 for the first, then 1, matching the left offset that
    // attachTabs sets.
    int s = 0;
    bool previousCurrent = false;
    Tab* last = nullptr;
    int x = 0, w = 0;
    for (int i = 0; i < tabs.count(); ++i) {
        Tab* tab = at(i);
        if (tab->hidden || !tab->labelForm)
            continue;
        Position px = 0;
        Dimension pw = 0;
        XtVaGetValues(tab->labelForm, XmNx, &px, XmNwidth, &pw, nullptr);
        x = px;
        w = pw;
        if (tab->current) {
            // A current tab at the far left carries its light left border down through the two
            // rows of the strip.
            if (!last) {
                XDrawPoint(d, win, gcs->thinTop, 0, Y1);
                XDrawPoint(d, win, gcs->thinTop, 0, Y2);
                if (t > 1) {
                    XDrawPoint(d, win, gcs->thinTop, 1, Y1);
                    XDrawPoint(d, win, gcs->thinTop, 1, Y2);
                }
            }
            if (t > 1) {
                XDrawPoint(d, win, gcs->thinTop, x, Y2);
                XDrawPoint(d, win, gcs->thinTop, x + 1, Y2);
            }
        } else {
            if (t > 1) {
                XDrawPoint(d, win, gcs->thinTop, x, Y2);
                XDrawLine(d, win, gcs->inactive, x + 1, Y2, x + w - t, Y2);
            }
            // The line reaches back over the gap and past the tab's right end, so that neighbours
            // join up. With x = 50, w = 40, s = 1 and t = 2 it runs from 48 to 93.
            XDrawLine(d, win, gcs->thinTop, x - s - t + 1, Y1, x + w + t + 1, Y1);
            // Right after the current tab, its dark right border is carried down into the strip;
            // in the example above that is column 47.
            if (t > 1 && previousCurrent) {
                XDrawPoint(d, win, gcs->thinBottom, x - s - t, Y2);
                XDrawPoint(d, win, gcs->thinBottom, x - s - t, Y1);
                XDrawPoint(d, win, gcs->thinBottom, x - s - t + 1, Y2);
            }
            XDrawPoint(d, win, gcs->thickBottom, x + w - 1, Y2);
        }
        previousCurrent = tab->current;
        last = tab;
        s = 1;
    }
    // Here x and w still describe the last visible tab; the line continues from its right end to
    // the edge of the row, under the child area.
    if (last) {
        XDrawLine(d, win, gcs->thickTop, x + w - t + 1, Y1, W, Y1);
        if (t > 1 && last->current) {
            XDrawPoint(d, win, gcs->thinBottom, x + w - t, Y2);
            XDrawPoint(d, win, gcs->thinBottom, x + w - t, Y1);
            XDrawPoint(d, win, gcs->thinBottom, x + w - t + 1, Y2);
        }
        XDrawPoint(d, win, gcs->thinBottom, W - 1, Y1);
    }
}

void KwTabBox::Impl::drawWorkArea() {
    if (!gcs || !workArea || !XtIsRealized(workArea))
        return;
    Display* d = XtDisplay(workArea);
    Window win = XtWindow(workArea);
    XClearWindow(d, win);
    // Without a current tab there is no frame, which is why addTab calls this again after the
    // first tab appears.
    if (!current || current->name.isNull() || t == 0)
        return;
    Dimension width = 0, height = 0;
    XtVaGetValues(workArea, XmNwidth, &width, XmNheight, &height, nullptr);
    const int W = width, H = height;
    // Nests t frames, light on the left, dark on the right and bottom; the top is left to the base
    // line. For a width of 100 and a height of 50, the second pass draws columns 1 and 98 and row
    // 48, one pixel further in than the first.
    for (int i = 0; i < t; ++i) {
        XDrawLine(d, win, gcs->thinTop, i, 0, i, H - 1 - i);
        XDrawLine(d, win, gcs->thinBottom, W - 1 - i, 0, W - 1 - i, H - 1 - i);
        XDrawLine(d, win, gcs->thinBottom, i + 1, H - 1 - i, W - 1 - i, H - 1 - i);
    }
}

// Handlers ---------------------------------------------------------------------------------

void KwTabBox::Impl::tabExposed(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    Tab* tab = static_cast<Tab*>(clientData);
    // A count of 0 marks the last of a series of exposures. Everything is redrawn then, so one
    // pass per series is enough.
    if (event->type == Expose && event->xexpose.count == 0)
        tab->impl->drawTab(tab);
}

void KwTabBox::Impl::rowExposed(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    if (event->type == Expose && event->xexpose.count == 0)
        static_cast<Impl*>(clientData)->drawBaseLine();
}

void KwTabBox::Impl::workAreaExposed(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    if (event->type == Expose && event->xexpose.count == 0)
        static_cast<Impl*>(clientData)->drawWorkArea();
}

void KwTabBox::Impl::labelInput(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    Tab* tab = static_cast<Tab*>(clientData);
    Impl* impl = tab->impl;
    if (event->type == ButtonRelease) {
        // Selection happens on release. The state also reports the button itself as held at that
        // moment, so just the modifier bits are tested.
        if (event->xbutton.button == 1 && !(event->xbutton.state & modifierMask))
            impl->userSelect(tab);
    } else if (event->type == ButtonPress) {
        // The callee uses neither its widget nor its dispatch flag, so null will do for both.
        popupPress(nullptr, clientData, event, nullptr);
    } else if (event->type == KeyPress) {
        Modifiers unused = 0;
        KeySym keysym = NoSymbol;
        // The key code is translated with the current keyboard mapping and state; space then
        // selects the focused tab as a click would.
        XtTranslateKeycode(event->xkey.display, KeyCode(event->xkey.keycode), event->xkey.state,
                           &unused, &keysym);
        if (keysym == XK_space)
            impl->userSelect(tab);
    }
}

void KwTabBox::Impl::popupPress(Widget, XtPointer clientData, XEvent* event, Boolean*) {
    Tab* tab = static_cast<Tab*>(clientData);
    if (event->type != ButtonPress || event->xbutton.button != 3 ||
        (event->xbutton.state & modifierMask) || !tab->hasPopup || !tab->popupMenu)
        return;
    // The focus goes to the label first. The menu is then placed before it is managed, because
    // managing a popup menu posts it.
    XmProcessTraversal(tab->label, XmTRAVERSE_CURRENT);
    XmMenuPosition(tab->popupMenu, &event->xbutton);
    XtManageChild(tab->popupMenu);
}

void KwTabBox::Impl::removeHandlers(Tab* tab) {
    // Xt matches a handler by procedure and client data, so these calls have to mirror the
    // registrations in buildTab. Null widgets are skipped, which lets this run on tabs that have
    // none.
    if (tab->labelForm)
        XtRemoveEventHandler(tab->labelForm, ExposureMask, False, tabExposed, tab);
    if (tab->label)
        XtRemoveEventHandler(tab->label, ButtonPressMask | ButtonReleaseMask | KeyPressMask, False,
                             labelInput, tab);
    if (tab->innerForm && tab->hasPopup)
        XtRemoveEventHandler(tab->innerForm, ButtonPressMask, False, popupPress, tab);
    if (tab->popupIcon)
        XtRemoveEventHandler(tab->popupIcon, ButtonPressMask, False, popupPress, tab);
}

// The widget tree went first: forget every widget so that nothing touches them again.
void KwTabBox::Impl::formDestroyed(Widget, XtPointer clientData, XtPointer) {
    Impl* impl = static_cast<Impl*>(clientData);
    impl->owner->_form = nullptr;
    impl->tabRow = impl->workArea = impl->childArea = nullptr;
    // Dropped without freeing, as freeGCs on the tab row releases the contexts. Names, values and
    // the current mark stay, so queries that need no widget still answer.
    impl->gcs = nullptr;
    for (int i = 0; i < impl->tabs.count(); ++i) {
        Tab* tab = impl->at(i);
        tab->labelForm = tab->innerForm = tab->label = nullptr;
        tab->popupIcon = tab->popupMenu = tab->page = nullptr;
    }
}

// The tab box goes before its widgets: no handler may run on the freed records afterwards.
void KwTabBox::Impl::detachFromWidgets() {
    Widget form = owner->_form;
    if (!form)
        return;
    // The widgets themselves live on with their parent; just the links back to this object are
    // cut. The row keeps its freeGCs callback, which needs nothing from here.
    XtRemoveCallback(form, XmNdestroyCallback, formDestroyed, this);
    if (tabRow)
        XtRemoveEventHandler(tabRow, ExposureMask, False, rowExposed, this);
    if (workArea)
        XtRemoveEventHandler(workArea, ExposureMask, False, workAreaExposed, this);
    for (int i = 0; i < tabs.count(); ++i)
        removeHandlers(at(i));
}

// KwTabBox ---------------------------------------------------------------------------------

KwTabBox::KwTabBox()
    : _tabChanged(nullptr), _tabChangedData(nullptr), _mayChange(nullptr), _mayChangeData(nullptr),
      _form(nullptr), _impl(std::make_unique<Impl>(this)) {}

// Runs while the Impl and its tab records still exist, since they are needed to identify the
// handlers to remove.
KwTabBox::~KwTabBox() {
    _impl->detachFromWidgets();
}

// One callback at a time; null turns the notification off. It is not called before creation.
void KwTabBox::setTabChangedCallback(TabChangedCallback callback, void* clientData) {
    _tabChanged = callback;
    _tabChangedData = clientData;
}

void KwTabBox::setMayChangeCallback(MayChangeCallback callback, void* clientData) {
    _mayChange = callback;
    _mayChangeData = clientData;
}

void KwTabBox::create(Widget parent, const char* name) {
    create(parent, name, KwArgList());
}

// Builds the tree from the outer form inwards, then picks the current tab. The outer form is left
// unmanaged, so the client still has to call manage.
void KwTabBox::create(Widget parent, const char* name, const KwArgList& args) {
    Impl& m = *_impl;
    const int t = KwGetShadowThickness();
    m.t = (unsigned short)(t);
    _form = XmCreateForm(parent, const_cast<char*>(name), args.args(), Cardinal(args.count()));
    XtAddCallback(_form, XmNdestroyCallback, Impl::formDestroyed, _impl.get());

    KwArgList rowArgs;
    rowArgs.attachForm("LRT");
    m.tabRow = XmCreateForm(_form, const_cast<char*>("tabParent"), rowArgs.args(),
                            Cardinal(rowArgs.count()));

    KwArgList dummyFormArgs;
    dummyFormArgs.attachForm("LT");
    dummyFormArgs.attachFormWithOffset("B", t);
    // An invisible label built like the real ones. It is managed but not mapped, so it gives the
    // row its height even without tabs, and it supplies the default label colours read below.
    dummyFormArgs.add(XmNmappedWhenManaged, False);
    Widget dummyForm = XmCreateForm(m.tabRow, const_cast<char*>("dummyLabelForm"),
                                    dummyFormArgs.args(), Cardinal(dummyFormArgs.count()));
    KwArgList dummyArgs;
    KwXmStr x("X");
    dummyArgs.add(XmNlabelString, XtArgVal(x.xmString()));
    dummyArgs.add(XmNhighlightThickness, 1);
    dummyArgs.add(XmNtraversalOn, True);
    dummyArgs.add(XmNmarginHeight, 0);
    dummyArgs.add(XmNmarginWidth, 2);
    dummyArgs.attachFormWithOffset("LR", t + 3);
    dummyArgs.attachFormWithOffset("T", t + 1);
    dummyArgs.attachForm("B");
    Widget dummy = XmCreateLabel(dummyForm, const_cast<char*>("dummyLabel"), dummyArgs.args(),
                                 Cardinal(dummyArgs.count()));
    XtManageChild(dummy);
    XtManageChild(dummyForm);

    // Tab colours: the current tab shows the label defaults, the others a background at
    // 85 % of each component.
    Colormap colormap = 0;
    XtVaGetValues(dummy, XmNbackground, &m.activeBackground, XmNforeground, &m.activeForeground,
                  XmNcolormap, &colormap, nullptr);
    XColor colour;
    colour.pixel = m.activeBackground;
    XQueryColor(XtDisplay(dummy), colormap, &colour);
    // X reports 16 bits per component; the shift keeps the upper 8. A component of 0xC0C0 gives
    // 192, and 85 % of that is stored as 163.
    m.inactiveBackground =
        KwRGBToPixel(dummy, int(0.85 * (colour.red >> 8)), int(0.85 * (colour.green >> 8)),
                     int(0.85 * (colour.blue >> 8)));
    // Provisional, until buildTab reads the foreground of a label made with the darker background.
    m.inactiveForeground = m.activeForeground;

    Pixel top = 0, bottom = 0, background = 0;
    XtVaGetValues(m.tabRow, XmNtopShadowColor, &top, XmNbottomShadowColor, &bottom, XmNbackground,
                  &background, nullptr);
    Display* d = XtDisplay(m.tabRow);
    Drawable root = RootWindowOfScreen(XtScreen(m.tabRow));
    // A graphics context made on the root window can serve any window of the same screen and
    // depth, so these do not wait for the tab windows to be realized. A line width of 0 is left
    // out of the mask, which keeps the X default.
    auto makeGC = [&](Pixel foreground, int lineWidth, bool withBackground) {
        XGCValues values;
        unsigned long mask = GCForeground;
        values.foreground = foreground;
        if (lineWidth) {
            values.line_width = lineWidth;
            mask |= GCLineWidth;
        }
        if (withBackground) {
            values.background = background;
            mask |= GCBackground;
        }
        return XCreateGC(d, root, mask, &values);
    };
    m.gcs = new TabGCs;
    m.gcs->display = d;
    m.gcs->thickTop = makeGC(top, t, true);
    m.gcs->thinTop = makeGC(top, 1, true);
    m.gcs->thickBottom = makeGC(bottom, t, true);
    m.gcs->thinBottom = makeGC(bottom, 1, true);
    m.gcs->inactive = makeGC(m.inactiveBackground, 0, false);
    XtAddCallback(m.tabRow, XmNdestroyCallback, freeGCs, m.gcs);

    KwArgList workArgs;
    // The margins keep the pages off the frame that drawWorkArea paints on this form.
    workArgs.add(XmNmarginWidth, t);
    workArgs.add(XmNmarginHeight, t);
    workArgs.attachForm("LRB");
    workArgs.attachWidget("T", m.tabRow, 0);
    m.workArea = XmCreateForm(_form, const_cast<char*>("workAreaParent"), workArgs.args(),
                              Cardinal(workArgs.count()));

    for (int i = 0; i < m.tabs.count(); ++i)
        m.buildTab(m.at(i), i > 0);

    KwArgList childArgs;
    childArgs.attachForm("R");
    childArgs.attachFormWithOffset("B", t);
    m.childArea = XmCreateForm(m.tabRow, const_cast<char*>("childAreaWidget"), childArgs.args(),
                               Cardinal(childArgs.count()));
    XtManageChild(m.childArea);
    m.attachTabs();

    // The first tab (or one chosen before creation) becomes current without notification and
    // only its page is mapped.
    Tab* first = m.current;
    if (!first)
        first = m.firstVisible();
    if (!first && m.tabs.count() > 0)
        first = m.at(0);
    // Cleared so that setCurrent does not take the early return for a tab chosen before creation;
    // its colours would otherwise not be set.
    m.current = nullptr;
    for (int i = 0; i < m.tabs.count(); ++i)
        m.at(i)->current = false;
    if (first) {
        m.setCurrent(first, false);
        XtSetMappedWhenManaged(first->page, True);
    }

    XtAddEventHandler(m.tabRow, ExposureMask, False, Impl::rowExposed, _impl.get());
    XtAddEventHandler(m.workArea, ExposureMask, False, Impl::workAreaExposed, _impl.get());
    XtManageChild(m.tabRow);
    XtManageChild(m.workArea);
}

void KwTabBox::addTab(const char* name, void* value, bool hasPopup) {
    Impl& m = *_impl;
    Tab* tab = new Tab;
    // A null name is stored as empty text, so byName, which rejects null, can still find the tab
    // under "".
    tab->name = name ? name : "";
    tab->value = value;
    tab->hasPopup = hasPopup;
    m.tabs.append(tab);
    if (!m.tabRow)
        return;
    // Built in the darker colour when another tab is current; that one then stays selected.
    m.buildTab(tab, m.current != nullptr);
    m.attachTabs();
    if (m.current) {
        m.drawBaseLine();
        return;
    }
    // The first tab in an empty box is shown at once and reported to the client, without taking
    // the focus.
    m.showTab(tab->label, false, true);
    m.drawWorkArea();
}

void KwTabBox::removeTab(const char* name) {
    if (Tab* tab = _impl->byName(name))
        _impl->remove(tab);
}

void KwTabBox::removeTabByValue(void* value) {
    if (Tab* tab = _impl->byValue(value))
        _impl->remove(tab);
}

void KwTabBox::setTabHidden(const char* name, bool hidden) {
    if (Tab* tab = _impl->byName(name))
        _impl->setHidden(tab, hidden);
}

void KwTabBox::setTabHiddenByValue(void* value, bool hidden) {
    if (Tab* tab = _impl->byValue(value))
        _impl->setHidden(tab, hidden);
}

// Unknown names answer false, the same as a visible tab.
bool KwTabBox::isTabHidden(const char* name) {
    Tab* tab = _impl->byName(name);
    return tab && tab->hidden;
}

bool KwTabBox::isTabHiddenByValue(void* value) {
    Tab* tab = _impl->byValue(value);
    return tab && tab->hidden;
}

// A null string means that no tab is current, while a tab without a name gives its stored text.
KtStr KwTabBox::currentTabName() {
    return _impl->current ? _impl->current->name : KtStr();
}

void* KwTabBox::currentValue() {
    return _impl->current ? _impl->current->value : nullptr;
}

KtStr KwTabBox::tabName(void* value) {
    Tab* tab = _impl->byValue(value);
    return tab ? tab->name : KtStr();
}

// Unknown names are ignored. Before creation the notify flag has no effect.
void KwTabBox::selectTab(const char* name, bool notify) {
    if (Tab* tab = _impl->byName(name))
        _impl->select(tab, notify);
}

void KwTabBox::selectTabByValue(void* value, bool notify) {
    if (Tab* tab = _impl->byValue(value))
        _impl->select(tab, notify);
}

void KwTabBox::renameTab(void* value, const char* newName) {
    Tab* tab = _impl->byValue(value);
    if (!tab)
        return;
    tab->name = newName ? newName : "";
    if (!tab->label)
        return;
    XmString text = tabLabel(tab->name);
    XtVaSetValues(tab->label, XmNlabelString, text, nullptr);
    XmStringFree(text);
    // The new text changes the tab's width and moves those to its right, so the borders and the
    // base line are drawn again.
    _impl->setWidth(tab);
    _impl->drawAllTabs();
    _impl->drawBaseLine();
}

int KwTabBox::tabCount() {
    return _impl->tabs.count();
}

// Counts by the hidden flag, so the answer also holds before the widgets exist.
int KwTabBox::visibleTabCount() {
    int n = 0;
    for (int i = 0; i < _impl->tabs.count(); ++i)
        if (!_impl->at(i)->hidden)
            ++n;
    return n;
}

Widget KwTabBox::labelWidget(const char* name) {
    Tab* tab = _impl->byName(name);
    return tab ? tab->label : nullptr;
}

// Null for an unknown tab, one added without a popup, and while there are no widgets. The menu
// starts out for the client to fill.
Widget KwTabBox::popupMenu(const char* name) {
    Tab* tab = _impl->byName(name);
    return tab ? tab->popupMenu : nullptr;
}

// The form in which the client places the tab's contents; null until create has run.
Widget KwTabBox::pageWidget(const char* name) {
    Tab* tab = _impl->byName(name);
    return tab ? tab->page : nullptr;
}

Widget KwTabBox::labelWidgetByValue(void* value) {
    Tab* tab = _impl->byValue(value);
    return tab ? tab->label : nullptr;
}

Widget KwTabBox::popupMenuByValue(void* value) {
    Tab* tab = _impl->byValue(value);
    return tab ? tab->popupMenu : nullptr;
}

Widget KwTabBox::pageWidgetByValue(void* value) {
    Tab* tab = _impl->byValue(value);
    return tab ? tab->page : nullptr;
}

// The free space right of the tabs, where a client can put widgets of its own.
Widget KwTabBox::childArea() {
    return _impl->childArea;
}

void KwTabBox::manage() {
    if (_form)
        XtManageChild(_form);
}

void KwTabBox::unmanage() {
    if (_form)
        XtUnmanageChild(_form);
}

bool KwTabBox::isManaged() {
    return _form && XtIsManaged(_form);
}

namespace {

// Declared ahead because the two members below use it before its definition.
void setSensitive(KwTabBox::Tab* tab, bool sensitive);

} // namespace

void KwTabBox::setTabSensitive(const char* name, bool sensitive) {
    setSensitive(_impl->byName(name), sensitive);
}

void KwTabBox::setTabSensitiveByValue(void* value, bool sensitive) {
    setSensitive(_impl->byValue(value), sensitive);
}

namespace {

// The label form, label and page of the tab together.
void setSensitive(KwTabBox::Tab* tab, bool sensitive) {
    // A failed lookup arrives here as null, and a tab without widgets has nothing to set, so the
    // setting is not remembered for a later creation.
    if (!tab || !tab->labelForm)
        return;
    for (Widget w : {tab->labelForm, tab->label, tab->page})
        XtSetSensitive(w, sensitive);
}

} // namespace

// In list order with hidden tabs included, so an index here matches the same index in tabValues.
KtDArray<KtStr> KwTabBox::tabNames() {
    KtDArray<KtStr> names;
    for (int i = 0; i < _impl->tabs.count(); ++i)
        names.append(_impl->at(i)->name);
    return names;
}

KtArray<void*> KwTabBox::tabValues() {
    KtArray<void*> values;
    // Sized up front, because the loop assigns by index.
    values.resize(_impl->tabs.count());
    for (int i = 0; i < _impl->tabs.count(); ++i)
        values[i] = _impl->at(i)->value;
    return values;
}
