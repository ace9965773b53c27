// The grid and tree widget classes: resources, creation and destruction, geometry, the
// addressed cell, row and column resources of XtSetValues and XtGetValues, and the calls.
#include <Xm/ScrollBar.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "widgets/grid/KxGridP.h"

namespace {

// Xt counts a resource offset from the start of the whole instance record, not from the grid part,
// so the macro names KxGridRec and reaches through its grid member. It is undefined again right
// after the resource table.
#define OFFSET(field) XtOffsetOf(KxGridRec, grid.field)

// Xt calls this while it fills in resources, for a widget that was given no select background. It
// takes the manager's foreground, and its counterpart below takes the widget's background, so a
// selected row is by default the inverse of a plain one. The pixel is static because Xt reads it
// through value->addr after this function has returned; a local would be gone by then.
void defaultSelectBackground(Widget w, int, XrmValue* value) {
    static Pixel pixel;
    pixel = reinterpret_cast<KxGridWidget>(w)->manager.foreground;
    value->addr = reinterpret_cast<XPointer>(&pixel);
    value->size = sizeof(Pixel);
}

// Reads the core background, which is already in place because Xt resolves the resources of the
// superclasses before those of the grid part.
void defaultSelectForeground(Widget w, int, XrmValue* value) {
    static Pixel pixel;
    pixel = w->core.background_pixel;
    value->addr = reinterpret_cast<XPointer>(&pixel);
    value->size = sizeof(Pixel);
}

// Each entry gives a resource's name, class, type, size, offset and default. Xt copies exactly the
// stated number of bytes to the offset, so the size must be that of the field in KxGridPart. With
// XmRImmediate the last member is the default value itself rather than its address; with
// XmRCallProc it is a function that supplies the value. Several fields are only a way in:
// initialize and setValues hand columns, headingRows and simpleHeadings on to the model, which
// holds the real state.
XtResource resources[] = {
    {(String)KxNselectionPolicy, (String) "SelectionPolicy", (String)XmRUnsignedChar,
     sizeof(unsigned char), OFFSET(selectionPolicy), (String)XmRImmediate,
     (XtPointer)KxSELECT_BROWSE_ROW},
    {(String)KxNvisibleRows, (String) "VisibleRows", (String)XmRInt, sizeof(int),
     OFFSET(visibleRows), (String)XmRImmediate, (XtPointer)10},
    {(String)KxNcolumns, (String) "Columns", (String)XmRInt, sizeof(int), OFFSET(columns),
     (String)XmRImmediate, (XtPointer)0},
    {(String)KxNvisibleColumns, (String) "VisibleColumns", (String)XmRInt, sizeof(int),
     OFFSET(visibleColumns), (String)XmRImmediate, (XtPointer)0},
    {(String)KxNsimpleHeadings, (String) "SimpleHeadings", (String)XmRString, sizeof(String),
     OFFSET(simpleHeadings), (String)XmRImmediate, (XtPointer) nullptr},
    {(String)KxNheadingRows, (String) "HeadingRows", (String)XmRInt, sizeof(int),
     OFFSET(headingRows), (String)XmRImmediate, (XtPointer)0},
    {(String)KxNallowColumnResize, (String) "AllowColumnResize", (String)XmRBoolean,
     sizeof(Boolean), OFFSET(allowColumnResize), (String)XmRImmediate, (XtPointer)False},
    {(String)KxNautoSelect, (String) "AutoSelect", (String)XmRBoolean, sizeof(Boolean),
     OFFSET(autoSelect), (String)XmRImmediate, (XtPointer)True},
    {(String)KxNminColumnWidth, (String) "MinColumnWidth", (String)XmRDimension, sizeof(Dimension),
     OFFSET(minColumnWidth), (String)XmRImmediate, (XtPointer)0},
    {(String)KxNhorizontalSizePolicy, (String) "HorizontalSizePolicy", (String)XmRUnsignedChar,
     sizeof(unsigned char), OFFSET(horizontalSizePolicy), (String)XmRImmediate,
     (XtPointer)XmCONSTANT},
    {(String)KxNuseTextWidget, (String) "UseTextWidget", (String)XmRBoolean, sizeof(Boolean),
     OFFSET(useTextWidget), (String)XmRImmediate, (XtPointer)False},
    {(String)KxNlayoutFrozen, (String) "LayoutFrozen", (String)XmRBoolean, sizeof(Boolean),
     OFFSET(layoutFrozen), (String)XmRImmediate, (XtPointer)False},
    {(String)KxNscrollRow, (String) "ScrollRow", (String)XmRInt, sizeof(int), OFFSET(scrollRow),
     (String)XmRImmediate, (XtPointer)0},
    {(String)KxNverticalScrollBar, (String) "VerticalScrollBar", (String)XmRWidget, sizeof(Widget),
     OFFSET(vsb), (String)XmRImmediate, (XtPointer) nullptr},
    {(String)KxNhorizontalScrollBar, (String) "HorizontalScrollBar", (String)XmRWidget,
     sizeof(Widget), OFFSET(hsb), (String)XmRImmediate, (XtPointer) nullptr},
    {(String)KxNfontList, (String)XmCFontList, (String)XmRFontList, sizeof(XmFontList),
     OFFSET(fontList), (String)XmRImmediate, (XtPointer) nullptr},
    {(String)KxNselectBackground, (String)XmCBackground, (String)XmRPixel, sizeof(Pixel),
     OFFSET(selectBackground), (String)XmRCallProc, (XtPointer)defaultSelectBackground},
    {(String)KxNselectForeground, (String)XmCForeground, (String)XmRPixel, sizeof(Pixel),
     OFFSET(selectForeground), (String)XmRCallProc, (XtPointer)defaultSelectForeground},
    {(String)XmNhighlightThickness, (String)XmCHighlightThickness, (String)XmRDimension,
     sizeof(Dimension), OFFSET(highlightThickness), (String)XmRImmediate, (XtPointer)0},
    {(String)KxNselectCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
     OFFSET(selectCallback), (String)XmRImmediate, nullptr},
    {(String)KxNdeselectCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
     OFFSET(deselectCallback), (String)XmRImmediate, nullptr},
    {(String)KxNrowSelectionChangedCallback, (String)XmCCallback, (String)XmRCallback,
     sizeof(XtCallbackList), OFFSET(rowSelectionChangedCallback), (String)XmRImmediate, nullptr},
    {(String)KxNrowReselectedCallback, (String)XmCCallback, (String)XmRCallback,
     sizeof(XtCallbackList), OFFSET(rowReselectedCallback), (String)XmRImmediate, nullptr},
    {(String)KxNactivateCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
     OFFSET(activateCallback), (String)XmRImmediate, nullptr},
    {(String)KxNvalueChangedCallback, (String)XmCCallback, (String)XmRCallback,
     sizeof(XtCallbackList), OFFSET(valueChangedCallback), (String)XmRImmediate, nullptr},
    {(String)KxNexpandCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
     OFFSET(expandCallback), (String)XmRImmediate, nullptr},
    {(String)KxNcollapseCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
     OFFSET(collapseCallback), (String)XmRImmediate, nullptr},
    {(String)KxNpopupCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
     OFFSET(popupCallback), (String)XmRImmediate, nullptr},
};

#undef OFFSET

// The strings are the names by which translation tables refer to these functions, so renaming one
// here silently unbinds the keys or buttons whose translations still use the old name.
XtActionsRec actions[] = {
    {(String) "KxGridButton1Down", kxgrid::actionButton1Down},
    {(String) "KxGridButton1Motion", kxgrid::actionButton1Motion},
    {(String) "KxGridButton1Up", kxgrid::actionButton1Up},
    {(String) "KxGridPopup", kxgrid::actionPopup},
    {(String) "KxGridScroll", kxgrid::actionScroll},
    {(String) "KxGridMove", kxgrid::actionMove},
    {(String) "KxGridSelect", kxgrid::actionSelect},
    {(String) "KxGridActivate", kxgrid::actionActivate},
    {(String) "KxGridExpand", kxgrid::actionExpand},
    {(String) "KxGridCollapse", kxgrid::actionCollapse},
};

// The class methods are declared ahead of their bodies because the class record below needs their
// addresses.
void classInitialize();
void initialize(Widget req, Widget w, ArgList args, Cardinal* numArgs);
void treeInitialize(Widget req, Widget w, ArgList args, Cardinal* numArgs);
void destroy(Widget w);
void resize(Widget w);
void expose(Widget w, XEvent* event, Region region);
Boolean setValues(Widget old, Widget req, Widget w, ArgList args, Cardinal* numArgs);
void getValuesHook(Widget w, ArgList args, Cardinal* numArgs);
XtGeometryResult queryGeometry(Widget w, XtWidgetGeometry* proposed, XtWidgetGeometry* answer);
XtGeometryResult geometryManager(Widget child, XtWidgetGeometry* request, XtWidgetGeometry* reply);
void changeManaged(Widget w);

} // namespace

// The record is filled by position, so the order of the entries must follow the Xt and Motif class
// structures exactly. Xt allocates widget_size bytes for each instance, which is why it has to be
// the size of KxGridRec. The XtInherit values are placeholders that Xt replaces with the
// superclass's method when the class is initialized. Xt chains initialize, destroy, set_values and
// get_values_hook through the superclasses, so those methods deal with the grid part and need not
// call the manager's.
KxGridClassRec kxGridClassRec = {
    {
        /* superclass */ (WidgetClass)&xmManagerClassRec,
        /* class_name */ (String) "KxGrid",
        /* widget_size */ sizeof(KxGridRec),
        /* class_initialize */ classInitialize,
        /* class_part_initialize */ nullptr,
        /* class_inited */ False,
        /* initialize */ initialize,
        /* initialize_hook */ nullptr,
        /* realize */ XtInheritRealize,
        /* actions */ actions,
        /* num_actions */ XtNumber(actions),
        /* resources */ resources,
        /* num_resources */ XtNumber(resources),
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ XtExposeCompressMaximal,
        /* compress_enterleave */ True,
        /* visible_interest */ False,
        /* destroy */ destroy,
        /* resize */ resize,
        /* expose */ expose,
        /* set_values */ setValues,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ getValuesHook,
        /* accept_focus */ nullptr,
        /* version */ XtVersion,
        /* callback_private */ nullptr,
        /* tm_table */ XtInheritTranslations,
        /* query_geometry */ queryGeometry,
        /* display_accelerator */ nullptr,
        /* extension */ nullptr,
    },
    {
        /* geometry_manager */ geometryManager,
        /* change_managed */ changeManaged,
        /* insert_child */ XtInheritInsertChild,
        /* delete_child */ XtInheritDeleteChild,
        /* extension */ nullptr,
    },
    {
        /* resources */ nullptr,
        /* num_resources */ 0,
        /* constraint_size */ sizeof(XmManagerConstraintRec),
        /* initialize */ nullptr,
        /* destroy */ nullptr,
        /* set_values */ nullptr,
        /* extension */ nullptr,
    },
    {
        /* translations */ XtInheritTranslations,
        /* syn_resources */ nullptr,
        /* num_syn_resources */ 0,
        /* syn_constraint_resources */ nullptr,
        /* num_syn_constraint_resources */ 0,
        /* parent_process */ XmInheritParentProcess,
        /* extension */ nullptr,
    },
    {0},
};

// The tree adds nothing but its own initialize step; input, drawing, resources and geometry come
// from the grid. Null entries for set_values and destroy are enough because Xt still runs the
// grid's versions for a tree. Resize, expose and query_geometry are not chained, so these have to
// be inherited explicitly, or a tree would have none.
KxTreeClassRec kxTreeClassRec = {
    {
        /* superclass */ (WidgetClass)&kxGridClassRec,
        /* class_name */ (String) "KxTree",
        /* widget_size */ sizeof(KxTreeRec),
        /* class_initialize */ nullptr,
        /* class_part_initialize */ nullptr,
        /* class_inited */ False,
        /* initialize */ treeInitialize,
        /* initialize_hook */ nullptr,
        /* realize */ XtInheritRealize,
        /* actions */ nullptr,
        /* num_actions */ 0,
        /* resources */ nullptr,
        /* num_resources */ 0,
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ XtExposeCompressMaximal,
        /* compress_enterleave */ True,
        /* visible_interest */ False,
        /* destroy */ nullptr,
        /* resize */ XtInheritResize,
        /* expose */ XtInheritExpose,
        /* set_values */ nullptr,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ nullptr,
        /* accept_focus */ nullptr,
        /* version */ XtVersion,
        /* callback_private */ nullptr,
        /* tm_table */ XtInheritTranslations,
        /* query_geometry */ XtInheritQueryGeometry,
        /* display_accelerator */ nullptr,
        /* extension */ nullptr,
    },
    {
        /* geometry_manager */ XtInheritGeometryManager,
        /* change_managed */ XtInheritChangeManaged,
        /* insert_child */ XtInheritInsertChild,
        /* delete_child */ XtInheritDeleteChild,
        /* extension */ nullptr,
    },
    {
        /* resources */ nullptr,
        /* num_resources */ 0,
        /* constraint_size */ sizeof(XmManagerConstraintRec),
        /* initialize */ nullptr,
        /* destroy */ nullptr,
        /* set_values */ nullptr,
        /* extension */ nullptr,
    },
    {
        /* translations */ XtInheritTranslations,
        /* syn_resources */ nullptr,
        /* num_syn_resources */ 0,
        /* syn_constraint_resources */ nullptr,
        /* num_syn_constraint_resources */ 0,
        /* parent_process */ XmInheritParentProcess,
        /* extension */ nullptr,
    },
    {0},
    {0},
};

WidgetClass kxGridWidgetClass = (WidgetClass)&kxGridClassRec;
WidgetClass kxTreeWidgetClass = (WidgetClass)&kxTreeClassRec;

namespace kxgrid {

// True for a KxTree and for any class derived from it, as XtIsSubclass walks up the superclass
// chain.
bool isTree(Widget w) {
    return XtIsSubclass(w, kxTreeWidgetClass);
}

// Turns a refusal of the model into an Xt warning of the form "callName: text". Just the first
// message in the list is shown, and an empty list gives "refused". The caller carries on
// afterwards, since XtAppWarning is not meant to end the program.
void warn(Widget w, const char* callName, KtMessageList& msgs) {
    KtStr text = msgs.first() ? msgs.first()->text() : KtStr("refused");
    std::string message = std::string(callName) + ": " + (text.chars() ? text.chars() : "");
    XtAppWarning(XtWidgetToApplicationContext(w), const_cast<char*>(message.c_str()));
}

// Runs a callback list and tells whether the widget is still there afterwards. On false the caller
// must not touch the widget again, not even its fields. A list with no callbacks counts as
// success, so callers need not test for one first.
bool call(Widget w, const char* list, KxGridCallbackStruct* cbs) {
    if (w->core.being_destroyed)
        return false;
    if (XtHasCallbacks(w, const_cast<char*>(list)) != XtCallbackHasSome)
        return true;
    KxGridPart& gp = kxGridPart(w);
    // A callback may destroy the widget, and outside event dispatch Xt then frees the record
    // before XtCallCallbacks returns. The flag therefore lives on this stack frame, linked into
    // gp.guards, where destroy can set it. Callbacks that lead to further callbacks push their own
    // guard in front, so the list mirrors the nested calls.
    KxGridGuard guard{gp.guards, false};
    gp.guards = &guard;
    XtCallCallbacks(w, const_cast<char*>(list), cbs);
    // Once dead is set, w and gp may point to freed memory, so this test must come before anything
    // that reads them. That is also why the guard is not unlinked on this path; destroy has
    // already cleared the list.
    if (guard.dead)
        return false;
    gp.guards = guard.next;
    // Catches the other case, in which the widget is marked for destruction but its record lives
    // on until event dispatch finishes.
    return !w->core.being_destroyed;
}

// Reports one change of the selection: first a select or deselect callback for each row in the
// order of the list, then a single summary callback. Changing from row 2 to row 5 in a list
// holding 2 (deselected) and 5 (selected) gives a deselect for 2, a select for 5 and a summary for
// row 5. An empty list calls nothing. It stops with false as soon as a callback destroys the
// widget.
bool notifyChanges(Widget w, const std::vector<KxGridSelectionChange>& changes, XEvent* event,
                   int column) {
    int last = -1;
    for (const KxGridSelectionChange& ch : changes) {
        KxGridCallbackStruct cbs = {ch.selected ? KxCR_SELECT_ROW : KxCR_DESELECT_ROW,
                                    event,
                                    KxCONTENT,
                                    ch.row,
                                    KxCONTENT,
                                    column};
        if (!call(w, ch.selected ? KxNselectCallback : KxNdeselectCallback, &cbs))
            return false;
        last = ch.row;
    }
    if (changes.empty())
        return true;
    KxGridCallbackStruct cbs = {
        KxCR_ROW_SELECTION_CHANGED, event, KxCONTENT, last, KxCONTENT, column};
    return call(w, KxNrowSelectionChangedCallback, &cbs);
}

// Opens or closes a row on behalf of the user and then calls the matching callback. A row that
// does not exist, cannot expand or is already in the wanted state is left alone and gives true,
// because the widget is still alive. As with call, false means that the widget must not be touched
// any more.
bool userSetExpanded(Widget w, int row, bool expanded, XEvent* event) {
    KxGridPart& gp = kxGridPart(w);
    KxGridRowRec* rec = gp.model->row(KxCONTENT, row);
    if (!rec || !rec->expands || rec->isExpanded == expanded)
        return true;
    KtMessageList msgs;
    gp.model->setExpanded(row, expanded, msgs);
    // View and redraw are dealt with before the callback runs, as the callback may destroy the
    // widget and nothing can be done with it after that.
    updateView(w);
    scheduleRedraw(w);
    KxGridCallbackStruct cbs = {
        expanded ? KxCR_EXPAND_ROW : KxCR_COLLAPSE_ROW, event, KxCONTENT, row, KxCONTENT, 0};
    return call(w, expanded ? KxNexpandCallback : KxNcollapseCallback, &cbs);
}

// The rectangle inside the shadow that is left for headings and rows, in widget coordinates. The
// vertical bar takes its width whenever it exists, the horizontal one takes height only while
// hsbShown is set, so the result is right only after updateView has brought that flag up to date.
XRectangle dataArea(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    int st = reinterpret_cast<KxGridWidget>(w)->manager.shadow_thickness;
    int vsbW = gp.vsb ? gp.vsb->core.width + 2 * gp.vsb->core.border_width : 0;
    int hsbH = gp.hsb && gp.hsbShown ? gp.hsb->core.height + 2 * gp.hsb->core.border_width : 0;
    XRectangle r;
    r.x = short(st);
    r.y = short(st);
    // The subtraction is done in int and cut off at 0, because a negative result would wrap to a
    // huge unsigned short. A widget 10 wide with a bar of 15 and a shadow of 2 gives -9, hence 0.
    r.width = (unsigned short)std::max(0, int(w->core.width) - vsbW - 2 * st);
    r.height = (unsigned short)std::max(0, int(w->core.height) - hsbH - 2 * st);
    return r;
}

// Decides whether the horizontal bar is needed and tells the model how much room it has. It has to
// follow every change to the widget's size, the columns or the bars, since scrolling and
// visibility in the model rest on the view size.
void updateView(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    int st = reinterpret_cast<KxGridWidget>(w)->manager.shadow_thickness;
    int vsbW = gp.vsb ? gp.vsb->core.width + 2 * gp.vsb->core.border_width : 0;
    int width = std::max(0, int(w->core.width) - vsbW - 2 * st);
    // The flag must be set before dataArea is called, as that subtracts the bar's height when it
    // is set. There is no circularity: the bar costs height, while the test looks at width alone.
    // With a width of 300, a bar of 15 and a shadow of 2 there is room for 281, so columns
    // totalling 281 need no bar and 282 do.
    gp.hsbShown = gp.hsb && gp.model->totalColumnWidth() > width;
    XRectangle area = dataArea(w);
    gp.model->setViewSize(area.width, area.height);
}

namespace {

// Brings a Motif scroll bar to the given state while keeping its limits: minimum < maximum, a
// slider from 1 to the full range, and a value no higher than maximum - slider.
void setScrollBar(Widget sb, int value, int maximum, int slider, int page) {
    // The order of the clamps matters, since each limit uses the one before it. An empty grid
    // arrives as maximum 0 and becomes maximum 1, slider 1, value 0. With 100 rows of which 10
    // fit, the value can reach 90.
    maximum = std::max(1, maximum);
    slider = std::clamp(slider, 1, maximum);
    value = std::clamp(value, 0, maximum - slider);
    page = std::max(1, page);
    int oldValue, oldMax, oldSlider, oldPage, oldMin;
    XtVaGetValues(sb, XmNvalue, &oldValue, XmNmaximum, &oldMax, XmNsliderSize, &oldSlider,
                  XmNpageIncrement, &oldPage, XmNminimum, &oldMin, nullptr);
    // A bar that is already right is not set again, which spares it a needless redraw at each
    // layout.
    if (oldValue == value && oldMax == maximum && oldSlider == slider && oldPage == page &&
        oldMin == 0)
        return;
    // The slider shrinks first so that no intermediate state breaks the bar's limits.
    XtVaSetValues(sb, XmNvalue, 0, XmNsliderSize, 1, nullptr);
    // Starting from value 0 and slider 1, the new maximum can be smaller than the old slider or
    // value without the bar objecting to the combination.
    XtVaSetValues(sb, XmNminimum, 0, XmNmaximum, maximum, XmNsliderSize, slider, XmNvalue, value,
                  XmNpageIncrement, page, nullptr);
}

} // namespace

// Places both scroll bars along the edges and matches them to the model. The vertical bar counts
// shown rows, the horizontal one pixels. It draws nothing, so draw has to follow it.
void layout(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    // Managing or unmanaging the horizontal bar makes Xt call changeManaged, which leads back here
    // through resize. The inLayout flag ends that recursion.
    if (gp.inLayout || w->core.being_destroyed)
        return;
    gp.inLayout = True;
    updateView(w);
    int W = w->core.width, H = w->core.height;
    if (gp.vsb) {
        int vsbW = gp.vsb->core.width;
        int hsbH = gp.hsbShown ? gp.hsb->core.height + 2 * gp.hsb->core.border_width : 0;
        // Sizes are kept at 1 or more, because X refuses a window with a width or height of 0. The
        // vertical bar stops above the horizontal one when that is shown, leaving the corner free.
        XtConfigureWidget(gp.vsb, Position(std::max(0, W - vsbW - 2 * gp.vsb->core.border_width)),
                          0, Dimension(vsbW),
                          Dimension(std::max(1, H - hsbH - 2 * gp.vsb->core.border_width)),
                          gp.vsb->core.border_width);
        const KxGridModel& m = *gp.model;
        int pos = m.scrollPosition();
        // At least one row counts as fitting, so the slider and the page step stay usable even
        // when the widget is too low for a whole row.
        int fitting = std::max(1, m.rowsFittingFrom(pos));
        setScrollBar(gp.vsb, pos, int(m.shownRows().size()), fitting, fitting);
    }
    if (gp.hsb) {
        if (gp.hsbShown) {
            int vsbW = gp.vsb ? gp.vsb->core.width + 2 * gp.vsb->core.border_width : 0;
            int hsbH = gp.hsb->core.height;
            XtConfigureWidget(gp.hsb, 0,
                              Position(std::max(0, H - hsbH - 2 * gp.hsb->core.border_width)),
                              Dimension(std::max(1, W - vsbW - 2 * gp.hsb->core.border_width)),
                              Dimension(hsbH), gp.hsb->core.border_width);
            XRectangle area = dataArea(w);
            // A page is 10 pixels less than the visible width, so a strip of the old view stays in
            // sight after paging. With 281 visible pixels a page moves by 271.
            setScrollBar(gp.hsb, gp.model->horizontalOffset(), gp.model->totalColumnWidth(),
                         area.width, std::max(1, area.width - 10));
            if (!XtIsManaged(gp.hsb))
                XtManageChild(gp.hsb);
        } else if (XtIsManaged(gp.hsb)) {
            XtUnmanageChild(gp.hsb);
        }
    }
    // Cleared at the end, because a nested resize during this layout sets it again through
    // scheduleRedraw although the work has just been done.
    gp.needLayout = False;
    gp.inLayout = False;
}

namespace {

// The work procedure behind scheduleRedraw; Xt runs it when no events are waiting.
Boolean idleRedraw(XtPointer closure) {
    Widget w = static_cast<Widget>(closure);
    KxGridPart& gp = kxGridPart(w);
    // Reset before layout and draw, so that a scheduleRedraw made during either of them can
    // register a new procedure instead of believing that this one is still to come.
    gp.idle = 0;
    if (!gp.layoutFrozen) {
        layout(w);
        draw(w);
    }
    // True tells Xt to remove the work procedure; False would make it run again and again.
    return True;
}

} // namespace

// The common way to ask for a repaint. Many changes in a row share one work procedure, since
// gp.idle is non-zero while one is pending. A frozen widget records just needLayout; the thaw in
// setValues then schedules the redraw that was held back.
void scheduleRedraw(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    gp.needLayout = True;
    if (gp.layoutFrozen || gp.idle || w->core.being_destroyed)
        return;
    gp.idle = XtAppAddWorkProc(XtWidgetToApplicationContext(w), idleRedraw, w);
}

} // namespace kxgrid

namespace {

using namespace kxgrid;

// Gives the model without a null check, so a public call has to pass checkGrid first.
KxGridModel& modelOf(Widget w) {
    return *kxGridPart(w).model;
}

// Chooses the drawing font from gp.fontList and derives the default row height from it. It must be
// called again whenever fontList changes, because gp.font may belong to the old list.
void useFont(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    // Only a font loaded here is freed here. One that came from the render table belongs to that
    // table, and fontLoaded tells the two apart.
    if (gp.fontLoaded && gp.font)
        XFreeFont(XtDisplay(w), gp.font);
    gp.font = nullptr;
    gp.fontLoaded = False;
    XFontStruct* fs = nullptr;
    if (gp.fontList && XmeRenderTableGetDefaultFont(gp.fontList, &fs) && fs) {
        gp.font = fs;
    } else {
        gp.font = XLoadQueryFont(XtDisplay(w), "fixed");
        gp.fontLoaded = gp.font != nullptr;
    }
    // The row height is the font's height plus 4 pixels: ascent 11 and descent 2 give 17. If even
    // "fixed" cannot be loaded, 13 stands in for the font's height and the result is again 17.
    int height = gp.font ? gp.font->ascent + gp.font->descent : 13;
    gp.model->setDefaultRowHeight(height + 4);
}

// The width of the digit 0, used as the unit for default column widths. The result is at least 1:
// a font without a usable "0" falls back to its widest character, and no font at all gives 6.
int charWidth(Widget w) {
    XFontStruct* fs = kxGridPart(w).font;
    if (!fs)
        return 6;
    int cw = XTextWidth(fs, "0", 1);
    return cw > 0 ? cw : std::max<int>(1, fs->max_bounds.width);
}

// The width at which the wanted columns, the vertical bar and the shadow fit. A non-constant size
// policy uses the total column width. With XmCONSTANT, visibleColumns decides if it is positive;
// otherwise a width already set is kept, and only a widget that has none falls back to the total.
int preferredWidth(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    const KxGridModel& m = *gp.model;
    int st = reinterpret_cast<KxGridWidget>(w)->manager.shadow_thickness;
    int vsbW = gp.vsb ? gp.vsb->core.width + 2 * gp.vsb->core.border_width : 0;
    int columns = m.totalColumnWidth();
    if (gp.horizontalSizePolicy == XmCONSTANT) {
        // The position of the column after the last visible one serves as the width of those
        // before it. Asking for 5 visible columns in a grid of 3 measures 3.
        if (gp.visibleColumns > 0)
            columns = m.columnX(std::min(gp.visibleColumns, m.columnCount()));
        else if (w->core.width > 0)
            return w->core.width;
    }
    // The limits keep the value positive and within what a Dimension can hold, so the casts in the
    // callers lose nothing.
    return std::max(1, std::min(columns + vsbW + 2 * st, 32767));
}

// Room for the shadow, the headings and visibleRows rows of the default height, whatever heights
// the rows really have. A visibleRows of 0 or less counts as 10. With a shadow of 2, no headings
// and rows of 17 this gives 4 + 170 = 174, plus the horizontal bar when the columns will not fit
// in the preferred width.
int preferredHeight(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    const KxGridModel& m = *gp.model;
    int st = reinterpret_cast<KxGridWidget>(w)->manager.shadow_thickness;
    int rows = gp.visibleRows > 0 ? gp.visibleRows : 10;
    // Computed in 64 bits, since a very large visibleRows times the row height could overflow an
    // int before the clamp below.
    int64_t h = int64_t(2) * st + m.headingHeight() + int64_t(rows) * m.defaultRowHeight();
    int width = preferredWidth(w) - 2 * st - (gp.vsb ? gp.vsb->core.width : 0);
    if (gp.hsb && m.totalColumnWidth() > width)
        h += gp.hsb->core.height + 2 * gp.hsb->core.border_width;
    return int(std::clamp<int64_t>(h, 1, 32767));
}

// Asks the parent for the preferred size when the size policy follows the columns.
void requestPreferredSize(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    // With a constant policy and no visibleColumns the width does not depend on the columns, so
    // there is nothing to ask for.
    if (gp.horizontalSizePolicy == XmCONSTANT && gp.visibleColumns <= 0)
        return;
    Dimension width = Dimension(preferredWidth(w));
    if (width == w->core.width || gp.inLayout)
        return;
    Dimension rw, rh;
    XtGeometryResult result = XtMakeResizeRequest(w, width, w->core.height, &rw, &rh);
    // XtGeometryAlmost means that the parent refused but returned a compromise in rw and rh.
    // Asking for exactly that size accepts it.
    if (result == XtGeometryAlmost)
        XtMakeResizeRequest(w, rw, rh, nullptr, nullptr);
}

// Serves both bars, for finished moves and for dragging alike. It just moves the model's position
// and lets the idle redraw catch up, so a quick drag does not paint each intermediate position.
void scrollBarMoved(Widget sb, XtPointer closure, XtPointer callData) {
    Widget w = static_cast<Widget>(closure);
    KxGridPart& gp = kxGridPart(w);
    auto* cbs = static_cast<XmScrollBarCallbackStruct*>(callData);
    if (sb == gp.vsb)
        gp.model->setScrollPosition(cbs->value);
    else
        gp.model->setHorizontalOffset(cbs->value);
    scheduleRedraw(w);
}

// Fills the first heading row from a string with fields divided by '|'. "Name|Size|Date" has two
// bars and so three fields; a grid with fewer columns grows to three, while one with more keeps
// them. A heading row is added if there is none. The steps are in this order because the strings
// need both columns and a row to go into.
void headingsFromResource(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    if (!gp.simpleHeadings)
        return;
    KtMessageList msgs;
    KxGridModel& m = *gp.model;
    int fields = 1;
    for (const char* p = gp.simpleHeadings; *p; p++)
        fields += *p == '|';
    if (m.columnCount() < fields && !m.setColumnCount(fields, msgs))
        warn(w, KxNsimpleHeadings, msgs);
    if (m.rowCount(KxHEADING) == 0 && !m.addRows(KxHEADING, -1, 1, msgs))
        warn(w, KxNsimpleHeadings, msgs);
    if (m.rowCount(KxHEADING) > 0 && !m.setStrings(KxHEADING, 0, 0, gp.simpleHeadings, msgs))
        warn(w, KxNsimpleHeadings, msgs);
    gp.simpleHeadings = nullptr; // the caller's string is not kept
}

// Selects row 0 if the browse policy would otherwise leave a filled grid without a selection. It
// passes no change list and calls no callbacks, so the application is not told of this selection.
void autoSelectFirst(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    KxGridModel& m = *gp.model;
    if (gp.autoSelect && m.selectionPolicy() == KxSELECT_BROWSE_ROW && m.selectedRowCount() == 0 &&
        m.rowCount(KxCONTENT) > 0) {
        KtMessageList msgs;
        m.selectRow(0, nullptr, msgs);
    }
}

// Declared early because initialize and setValues use them, while the definitions need the table
// of addressed resources further down.
void addressedSet(Widget w, ArgList args, Cardinal n, const char* callName);
void addressedGet(Widget w, ArgList args, Cardinal n);

// Xt runs this once, before the first grid or tree is created.
void classInitialize() {
    parseTranslations();
}

// Builds the instance from the resources that Xt has already stored in the record. The order
// matters: the model exists before anything is reported or counted, the font before the widths
// measured with it, the columns before the headings that fill them, and rows and columns before
// the addressed resources that may refer to them. The size comes last, as it depends on all of
// these.
void initialize(Widget, Widget w, ArgList args, Cardinal* numArgs) {
    KxGridPart& gp = kxGridPart(w);
    gp.model = new KxGridModel();
    gp.font = nullptr;
    gp.fontLoaded = False;
    gp.gc = nullptr;
    gp.idle = 0;
    gp.needLayout = True;
    gp.hsbShown = False;
    gp.inLayout = False;
    gp.guards = nullptr;
    gp.drawCount = 0;
    gp.lastClickTime = 0;
    gp.lastClickRow = -1;
    gp.resizeColumn = -1;
    gp.resizeStartX = gp.resizeStartWidth = 0;
    KtMessageList msgs;
    // If the model refuses the policy, the resource field takes over what the model uses, so
    // XtGetValues reports the truth.
    if (!gp.model->setSelectionPolicy(gp.selectionPolicy, msgs)) {
        warn(w, KxNselectionPolicy, msgs);
        gp.selectionPolicy = gp.model->selectionPolicy();
    }
    if (gp.useTextWidget) {
        XtAppWarning(XtWidgetToApplicationContext(w),
                     (String) "useTextWidget: cells are not edited in place; set to False");
        gp.useTextWidget = False;
    }
    // The resource value is just the client's pointer, or a shared default table. The copy makes
    // the list the widget's own, which destroy and setValues rely on when they free it.
    gp.fontList = gp.fontList ? XmFontListCopy(gp.fontList)
                              : XmFontListCopy(XmeGetDefaultRenderTable(w, XmTEXT_FONTLIST));
    useFont(w);
    gp.model->setDefaultColumnWidth(10 * charWidth(w));
    // New cells start from these defaults, so the widget's colours have to be in them before any
    // row or column is added below.
    KxGridCell& defaults = gp.model->gridCellDefaults();
    defaults.background = w->core.background_pixel;
    defaults.foreground = reinterpret_cast<KxGridWidget>(w)->manager.foreground;
    for (unsigned long& c : defaults.borderColor)
        c = defaults.foreground;

    Arg sbArgs[3];
    XtSetArg(sbArgs[0], XmNorientation, XmVERTICAL);
    XtSetArg(sbArgs[1], XmNtraversalOn, False);
    // The bars replace whatever the client passed for the two scroll bar resources. They take no
    // keyboard focus, so traversal stays with the grid. The horizontal bar is left unmanaged until
    // layout finds that the columns do not fit.
    gp.vsb = XmCreateScrollBar(w, (String)KxNverticalScrollBar, sbArgs, 2);
    XtSetArg(sbArgs[0], XmNorientation, XmHORIZONTAL);
    gp.hsb = XmCreateScrollBar(w, (String)KxNhorizontalScrollBar, sbArgs, 2);
    for (Widget sb : {gp.vsb, gp.hsb}) {
        XtAddCallback(sb, XmNvalueChangedCallback, scrollBarMoved, w);
        XtAddCallback(sb, XmNdragCallback, scrollBarMoved, w);
    }
    XtManageChild(gp.vsb);

    // The test for a negative count comes first, so the model is never asked for one. The message
    // is then added here, because the model had no chance to write its own.
    if (gp.columns < 0 || !gp.model->setColumnCount(gp.columns, msgs)) {
        if (gp.columns < 0)
            msgs.warning("%d is no column count", gp.columns);
        warn(w, KxNcolumns, msgs);
    }
    if (gp.headingRows < 0 || !gp.model->addRows(KxHEADING, -1, gp.headingRows, msgs)) {
        if (gp.headingRows < 0)
            msgs.warning("%d is no heading row count", gp.headingRows);
        warn(w, KxNheadingRows, msgs);
    }
    headingsFromResource(w);
    initInput(w);
    // Lets the arguments of the creation call also set cells, columns and rows, such as a width
    // for column 0, now that the requested columns and headings exist.
    addressedSet(w, args, *numArgs, "XtCreateWidget");
    // A size of 0 means that neither the client nor a resource file gave one. Xt cannot realize a
    // widget with a width or height of 0, so the preferred size is filled in; a given size is
    // kept.
    if (w->core.width == 0)
        w->core.width = Dimension(preferredWidth(w));
    if (w->core.height == 0)
        w->core.height = Dimension(preferredHeight(w));
    updateView(w);
}

// Runs after the grid's initialize, since Xt goes from superclass to subclass. A tree without
// columns gets one to hold its rows, 30 characters wide: 180 pixels for a character width of 6.
void treeInitialize(Widget, Widget w, ArgList, Cardinal*) {
    KxGridPart& gp = kxGridPart(w);
    KtMessageList msgs;
    if (gp.model->columnCount() == 0) {
        gp.model->addColumns(-1, 1, msgs);
        gp.model->column(0)->width = (unsigned short)std::min(30 * charWidth(w), 65535);
        // The grid's initialize settled the width before this column existed, so the widget is
        // widened here if needed. With a column of 180, a bar of 15 and a shadow of 2, at least
        // 199 is required; a larger width stays.
        int st = reinterpret_cast<KxGridWidget>(w)->manager.shadow_thickness;
        int wanted = gp.model->totalColumnWidth() + gp.vsb->core.width + 2 * st;
        if (w->core.width < wanted)
            w->core.width = Dimension(wanted);
    }
    updateView(w);
}

// Releases what the instance owns. The scroll bars are not among it, as Xt destroys child widgets
// itself.
void destroy(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    // Marks every callback still running for this widget, so that call returns false there instead
    // of reading the freed record.
    for (KxGridGuard* g = gp.guards; g; g = g->next)
        g->dead = true;
    gp.guards = nullptr;
    // A pending redraw holds this widget as its closure and would otherwise run on freed memory.
    if (gp.idle)
        XtRemoveWorkProc(gp.idle);
    gp.idle = 0;
    if (gp.gc)
        XFreeGC(XtDisplay(w), gp.gc);
    gp.gc = nullptr;
    // Same ownership rule as in useFont: a font from the render table goes away with fontList
    // below.
    if (gp.fontLoaded && gp.font)
        XFreeFont(XtDisplay(w), gp.font);
    gp.font = nullptr;
    if (gp.fontList)
        XmFontListFree(gp.fontList);
    gp.fontList = nullptr;
    delete gp.model;
    gp.model = nullptr;
}

// While the layout is frozen only the view size follows; the scroll bars wait for the thaw.
void resize(Widget w) {
    if (kxGridPart(w).layoutFrozen)
        updateView(w);
    else
        layout(w);
    scheduleRedraw(w);
}

// Needs no region, because draw paints the widget as a whole. A frozen widget ignores exposure and
// is painted when it thaws. An outstanding layout is done first, as draw relies on the view size
// and the position of the bars.
void expose(Widget w, XEvent*, Region) {
    KxGridPart& gp = kxGridPart(w);
    if (gp.layoutFrozen)
        return;
    if (gp.needLayout)
        layout(w);
    draw(w);
}

// Tells whether a resource was named in this very call, which comparing old and new values cannot
// show.
bool argGiven(ArgList args, Cardinal n, const char* name) {
    for (Cardinal i = 0; i < n; i++)
        if (std::strcmp(args[i].name, name) == 0)
            return true;
    return false;
}

// Xt passes a copy of the record from before the change in oldW and the new values already stored
// in w. Refused values are put back or reported, the others are handed to the model. Two flags
// collect the consequences: geometry for changes that may alter the preferred width, redisplay for
// those that alter looks alone. Both end in the idle redraw.
Boolean setValues(Widget oldW, Widget, Widget w, ArgList args, Cardinal* numArgs) {
    KxGridPart& gp = kxGridPart(w);
    KxGridPart& old = kxGridPart(oldW);
    KxGridModel& m = *gp.model;
    KtMessageList msgs;
    Boolean redisplay = False;
    bool geometry = false;
    // The scroll bars are the widget's own.
    gp.vsb = old.vsb;
    gp.hsb = old.hsb;
    if (gp.selectionPolicy != old.selectionPolicy &&
        !m.setSelectionPolicy(gp.selectionPolicy, msgs)) {
        warn(w, KxNselectionPolicy, msgs);
        gp.selectionPolicy = old.selectionPolicy;
    }
    if (gp.useTextWidget) {
        XtAppWarning(XtWidgetToApplicationContext(w),
                     (String) "useTextWidget: cells are not edited in place; set to False");
        gp.useTextWidget = False;
    }
    // Different pointers mean that the client gave a new list, which is copied before the old copy
    // is freed. A null list brings back the default. useFont must follow, since gp.font may have
    // belonged to the list just freed.
    if (gp.fontList != old.fontList) {
        gp.fontList = gp.fontList ? XmFontListCopy(gp.fontList) : nullptr;
        if (old.fontList)
            XmFontListFree(old.fontList);
        if (!gp.fontList)
            gp.fontList = XmFontListCopy(XmeGetDefaultRenderTable(w, XmTEXT_FONTLIST));
        useFont(w);
        geometry = true;
    }
    // Tested by name rather than against the old value, because the field does not follow later
    // calls. If columns was set to 3 and KxGridAddColumns made it 5, setting 3 again leaves the
    // field unchanged but must still cut the grid back to 3.
    if (argGiven(args, *numArgs, KxNcolumns)) {
        if (gp.columns < 0 || !m.setColumnCount(gp.columns, msgs)) {
            if (gp.columns < 0)
                msgs.warning("%d is no column count", gp.columns);
            warn(w, KxNcolumns, msgs);
        }
        geometry = true;
    }
    if (argGiven(args, *numArgs, KxNheadingRows)) {
        int have = m.rowCount(KxHEADING);
        // Turns a wanted total into adding or deleting at the end. With 3 heading rows and a
        // wanted 1, rows are deleted from index 1, two of them; with a wanted 5, two are appended.
        bool ok = gp.headingRows >= 0 &&
                  (gp.headingRows >= have
                       ? m.addRows(KxHEADING, -1, gp.headingRows - have, msgs)
                       : m.deleteRows(KxHEADING, gp.headingRows, have - gp.headingRows, msgs));
        if (!ok) {
            if (gp.headingRows < 0)
                msgs.warning("%d is no heading row count", gp.headingRows);
            warn(w, KxNheadingRows, msgs);
        }
        geometry = true;
    }
    // headingsFromResource clears the field after use, so a non-null pointer here always comes
    // from the present call.
    if (gp.simpleHeadings) {
        headingsFromResource(w);
        geometry = true;
    }
    if (argGiven(args, *numArgs, KxNscrollRow)) {
        if (!m.setScrollRow(gp.scrollRow, msgs))
            warn(w, KxNscrollRow, msgs);
        redisplay = True;
    }
    if (gp.visibleRows != old.visibleRows || gp.visibleColumns != old.visibleColumns ||
        gp.horizontalSizePolicy != old.horizontalSizePolicy) {
        // Writing the size into the new record is how set_values asks for one: Xt compares it with
        // the old record afterwards and negotiates the difference with the parent.
        w->core.height = Dimension(preferredHeight(w));
        if (gp.horizontalSizePolicy != XmCONSTANT || gp.visibleColumns > 0)
            w->core.width = Dimension(preferredWidth(w));
    }
    if (gp.selectBackground != old.selectBackground ||
        gp.selectForeground != old.selectForeground ||
        w->core.background_pixel != oldW->core.background_pixel ||
        reinterpret_cast<KxGridWidget>(w)->manager.foreground !=
            reinterpret_cast<KxGridWidget>(oldW)->manager.foreground ||
        reinterpret_cast<KxGridWidget>(w)->manager.shadow_thickness !=
            reinterpret_cast<KxGridWidget>(oldW)->manager.shadow_thickness)
        redisplay = True;
    // On a thaw the held-back redraw is scheduled. On a freeze a pending one is cancelled, and
    // needLayout remembers that it is still owed.
    if (gp.layoutFrozen != old.layoutFrozen) {
        if (!gp.layoutFrozen)
            scheduleRedraw(w);
        else if (gp.idle) {
            XtRemoveWorkProc(gp.idle);
            gp.idle = 0;
            gp.needLayout = True;
        }
    }
    if (gp.autoSelect && !old.autoSelect)
        autoSelectFirst(w);
    // Comes after the columns and heading rows have been changed, so one XtSetValues call can
    // create a column and set its properties.
    addressedSet(w, args, *numArgs, "XtSetValues");
    updateView(w);
    if (geometry) {
        if (gp.horizontalSizePolicy != XmCONSTANT || gp.visibleColumns > 0)
            w->core.width = Dimension(preferredWidth(w));
        scheduleRedraw(w);
    }
    if (redisplay)
        scheduleRedraw(w);
    // Redrawing goes through the idle redraw, which honours the frozen layout.
    return False;
}

// Xt has already copied the fields of the record to the caller. For these three the record holds
// only the last value that was set, so the model's current one overwrites it. The addressed
// resources have no field in the record at all and are answered by addressedGet.
void getValuesHook(Widget w, ArgList args, Cardinal* numArgs) {
    KxGridPart& gp = kxGridPart(w);
    for (Cardinal i = 0; i < *numArgs; i++) {
        const char* name = args[i].name;
        if (std::strcmp(name, KxNscrollRow) == 0)
            *reinterpret_cast<int*>(args[i].value) = gp.model->scrollRow();
        else if (std::strcmp(name, KxNcolumns) == 0)
            *reinterpret_cast<int*>(args[i].value) = gp.model->columnCount();
        else if (std::strcmp(name, KxNheadingRows) == 0)
            *reinterpret_cast<int*>(args[i].value) = gp.model->rowCount(KxHEADING);
    }
    addressedGet(w, args, *numArgs);
}

// Answers a parent that asks for the preferred size. It says yes if the proposal has both
// dimensions and both match, no if the widget already has its preferred size, and almost
// otherwise, with the preferred size in the answer.
XtGeometryResult queryGeometry(Widget w, XtWidgetGeometry* proposed, XtWidgetGeometry* answer) {
    answer->request_mode = CWWidth | CWHeight;
    answer->width = Dimension(preferredWidth(w));
    answer->height = Dimension(preferredHeight(w));
    if ((proposed->request_mode & (CWWidth | CWHeight)) == (CWWidth | CWHeight) &&
        proposed->width == answer->width && proposed->height == answer->height)
        return XtGeometryYes;
    if (answer->width == w->core.width && answer->height == w->core.height)
        return XtGeometryNo;
    return XtGeometryAlmost;
}

XtGeometryResult geometryManager(Widget, XtWidgetGeometry*, XtWidgetGeometry*) {
    return XtGeometryNo; // the grid places its scroll bars itself
}

// Showing or hiding a scroll bar changes the room for the rows just as a new size does.
void changeManaged(Widget w) {
    resize(w);
}

// ---- Addressed resources ----

enum ResourceId {
    R_CELL_TYPE,
    R_CELL_STRING,
    R_CELL_PIXMAP,
    R_CELL_PIXMAP_MASK,
    R_CELL_TOGGLE_SET,
    R_CELL_ALIGNMENT,
    R_BORDER_TYPE_L,
    R_BORDER_TYPE_R,
    R_BORDER_TYPE_T,
    R_BORDER_TYPE_B,
    R_BORDER_COLOR_L,
    R_BORDER_COLOR_R,
    R_BORDER_COLOR_T,
    R_BORDER_COLOR_B,
    R_CELL_BACKGROUND,
    R_CELL_FOREGROUND,
    R_MARGIN_L,
    R_MARGIN_R,
    R_MARGIN_T,
    R_MARGIN_B,
    R_COLUMN_WIDTH,
    R_COLUMN_RESIZABLE,
    R_COLUMN_SORT_TYPE,
    R_ROW_HEIGHT,
    R_ROW_EXPANDS,
    R_ROW_IS_EXPANDED,
    R_ROW_LEVEL,
    R_NONE
};

// Says which part of an address a resource needs: a column needs columns, a row needs rows, and a
// cell needs both.
enum Kind { CELL, COLUMN, ROW };

struct AddressedResource {
    const char* name;
    ResourceId id;
    Kind kind;
};

// Both addressedSet and addressedGet go by this table. A new entry also needs a case in the code
// for its kind in each of them; cell resources go through applyToCell and, if some values are
// invalid, validCellValue.
const AddressedResource addressedResources[] = {
    {KxNcellType, R_CELL_TYPE, CELL},
    {KxNcellString, R_CELL_STRING, CELL},
    {KxNcellPixmap, R_CELL_PIXMAP, CELL},
    {KxNcellPixmapMask, R_CELL_PIXMAP_MASK, CELL},
    {KxNcellToggleSet, R_CELL_TOGGLE_SET, CELL},
    {KxNcellAlignment, R_CELL_ALIGNMENT, CELL},
    {KxNcellLeftBorderType, R_BORDER_TYPE_L, CELL},
    {KxNcellRightBorderType, R_BORDER_TYPE_R, CELL},
    {KxNcellTopBorderType, R_BORDER_TYPE_T, CELL},
    {KxNcellBottomBorderType, R_BORDER_TYPE_B, CELL},
    {KxNcellLeftBorderColor, R_BORDER_COLOR_L, CELL},
    {KxNcellRightBorderColor, R_BORDER_COLOR_R, CELL},
    {KxNcellTopBorderColor, R_BORDER_COLOR_T, CELL},
    {KxNcellBottomBorderColor, R_BORDER_COLOR_B, CELL},
    {KxNcellBackground, R_CELL_BACKGROUND, CELL},
    {KxNcellForeground, R_CELL_FOREGROUND, CELL},
    {KxNcellMarginLeft, R_MARGIN_L, CELL},
    {KxNcellMarginRight, R_MARGIN_R, CELL},
    {KxNcellMarginTop, R_MARGIN_T, CELL},
    {KxNcellMarginBottom, R_MARGIN_B, CELL},
    {KxNcolumnWidth, R_COLUMN_WIDTH, COLUMN},
    {KxNcolumnResizable, R_COLUMN_RESIZABLE, COLUMN},
    {KxNcolumnSortType, R_COLUMN_SORT_TYPE, COLUMN},
    {KxNrowHeight, R_ROW_HEIGHT, ROW},
    {KxNrowExpands, R_ROW_EXPANDS, ROW},
    {KxNrowIsExpanded, R_ROW_IS_EXPANDED, ROW},
    {KxNrowLevel, R_ROW_LEVEL, ROW},
};

// Returns null for a name that is not an addressed resource. That is the normal case, as the
// argument lists also carry ordinary widget resources and the address itself.
const AddressedResource* findResource(const char* name) {
    for (const AddressedResource& r : addressedResources)
        if (std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

// The rows and columns one call addresses.
struct Address {
    // The has flags tell an index of 0 that was given from one that was not. Without any of them
    // the address means all rows or all columns of the type, which starts out as content.
    unsigned char rowType = KxCONTENT;
    bool hasRow = false, hasRowPtr = false, hasRowStart = false, hasRowEnd = false;
    int row = 0, rowStart = 0, rowEnd = 0;
    KxGridRow rowPtr = nullptr;
    unsigned char columnType = KxCONTENT;
    bool hasColumn = false, hasColumnPtr = false, hasColumnStart = false, hasColumnEnd = false;
    int column = 0, columnStart = 0, columnEnd = 0;
    KxGridColumn columnPtr = nullptr;
    bool cellDefaults = false;
};

// Collects the address from the whole list, so it may stand before or after the resources it
// applies to. If a name occurs twice, the later value wins. Nothing is checked here; that is left
// to resolveRows and resolveColumns.
Address readAddress(ArgList args, Cardinal n) {
    Address a;
    for (Cardinal i = 0; i < n; i++) {
        const char* name = args[i].name;
        XtArgVal v = args[i].value;
        if (!std::strcmp(name, KxNrowType))
            a.rowType = (unsigned char)v;
        else if (!std::strcmp(name, KxNrow))
            a.hasRow = true, a.row = int(v);
        else if (!std::strcmp(name, KxNrowPtr))
            a.hasRowPtr = true, a.rowPtr = reinterpret_cast<KxGridRow>(v);
        else if (!std::strcmp(name, KxNrowRangeStart))
            a.hasRowStart = true, a.rowStart = int(v);
        else if (!std::strcmp(name, KxNrowRangeEnd))
            a.hasRowEnd = true, a.rowEnd = int(v);
        else if (!std::strcmp(name, KxNcolumnType))
            a.columnType = (unsigned char)v;
        else if (!std::strcmp(name, KxNcolumn))
            a.hasColumn = true, a.column = int(v);
        else if (!std::strcmp(name, KxNcolumnPtr))
            a.hasColumnPtr = true, a.columnPtr = reinterpret_cast<KxGridColumn>(v);
        else if (!std::strcmp(name, KxNcolumnRangeStart))
            a.hasColumnStart = true, a.columnStart = int(v);
        else if (!std::strcmp(name, KxNcolumnRangeEnd))
            a.hasColumnEnd = true, a.columnEnd = int(v);
        else if (!std::strcmp(name, KxNcellDefaults))
            a.cellDefaults = v != 0;
    }
    return a;
}

// Resolves the addressed rows to a type and an inclusive range (empty when lo > hi).
bool resolveRows(const KxGridModel& m, const Address& a, unsigned char* type, int* lo, int* hi,
                 KtMessageList& msgs) {
    *type = a.rowType;
    // A handle comes before an index, and an index before a range. The handle also settles the row
    // type: findRow overwrites the one given in the address.
    if (a.hasRowPtr) {
        int index;
        if (!m.findRow(a.rowPtr, type, &index)) {
            msgs.warning("the row handle is not a row of this grid");
            return false;
        }
        *lo = *hi = index;
        return true;
    }
    if (!m.checkRowType(a.rowType, msgs))
        return false;
    int n = m.rowCount(a.rowType);
    if (a.hasRow) {
        if (!m.checkRow(a.rowType, a.row, msgs))
            return false;
        *lo = *hi = a.row;
        return true;
    }
    *lo = a.hasRowStart ? a.rowStart : 0;
    *hi = a.hasRowEnd ? a.rowEnd : n - 1;
    // Only a range that was given is checked. Without one, an empty grid yields 0 to -1, which is
    // valid and simply makes the loops of the caller run zero times. In a grid of 5 rows a start
    // of 2 alone means 2 to 4, while a start of 5 gives 5 to 4 and is refused.
    if ((a.hasRowStart || a.hasRowEnd) && (*lo < 0 || *hi >= n || *lo > *hi)) {
        msgs.warning("row range %d to %d is out of range (%d rows)", *lo, *hi, n);
        return false;
    }
    return true;
}

// The counterpart of resolveRows, with the same precedence of handle, index, range and all
// columns, and the same empty range 0 to -1 for a grid without columns. Content is the one column
// type there is.
bool resolveColumns(const KxGridModel& m, const Address& a, int* lo, int* hi, KtMessageList& msgs) {
    if (a.hasColumnPtr) {
        if (!m.findColumn(a.columnPtr, lo)) {
            msgs.warning("the column handle is not a column of this grid");
            return false;
        }
        *hi = *lo;
        return true;
    }
    if (a.columnType != KxCONTENT) {
        msgs.warning("unknown column type %d", int(a.columnType));
        return false;
    }
    int n = m.columnCount();
    if (a.hasColumn) {
        if (!m.checkColumn(a.column, msgs))
            return false;
        *lo = *hi = a.column;
        return true;
    }
    *lo = a.hasColumnStart ? a.columnStart : 0;
    *hi = a.hasColumnEnd ? a.columnEnd : n - 1;
    if ((a.hasColumnStart || a.hasColumnEnd) && (*lo < 0 || *hi >= n || *lo > *hi)) {
        msgs.warning("column range %d to %d is out of range (%d columns)", *lo, *hi, n);
        return false;
    }
    return true;
}

// Set by the error handler that is in force while a client pixmap is checked.
bool pixmapRefused = false;

// Xlib's default handler ends the program on a protocol error; this one just notes it. Xlib
// ignores the return value.
int notePixmapError(Display*, XErrorEvent*) {
    pixmapRefused = true;
    return 0;
}

// The size and depth of a client pixmap (0 for none). False, with the size 0, when the server
// does not know it as a drawable: the error is caught by a handler in force for this one call,
// so that a wrong id leaves the cell blank instead of ending the program.
bool pixmapGeometry(Widget w, Pixmap p, unsigned short* width, unsigned short* height,
                    unsigned char* depth) {
    *width = *height = 0;
    *depth = 0;
    // No pixmap at all is a valid value, with the size 0, and needs no question to the server.
    if (p == None || p == XmUNSPECIFIED_PIXMAP)
        return true;
    Display* display = XtDisplay(w);
    XSync(display, False); // errors of earlier requests go to the handler they belong to
    pixmapRefused = false;
    const XErrorHandler previous = XSetErrorHandler(notePixmapError);
    Window root;
    int x, y;
    unsigned int pw, ph, border, pd;
    const Status known = XGetGeometry(display, p, &root, &x, &y, &pw, &ph, &border, &pd);
    // Any error must have arrived before the previous handler is put back, or it would be reported
    // there.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!known || pixmapRefused)
        return false;
    *width = (unsigned short)std::min(pw, 65535u);
    *height = (unsigned short)std::min(ph, 65535u);
    *depth = (unsigned char)pd;
    return true;
}

// Whether a client mask is none or a pixmap the server knows.
bool validMask(Widget w, Pixmap mask) {
    unsigned short width, height;
    unsigned char depth;
    return pixmapGeometry(w, mask, &width, &height, &depth);
}

// Converts a compound string to plain text. XmStringUnparse allocates its result, so it is copied
// and freed here. A null string, or one that cannot be converted, gives an empty text.
std::string textOf(XmString s) {
    if (!s)
        return std::string();
    char* text = static_cast<char*>(
        XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string out = text ? text : "";
    XtFree(text);
    return out;
}

// Applies one cell resource to a cell; false (with a warning) for a value it refuses.
bool validCellValue(ResourceId id, XtArgVal v, KtMessageList& msgs) {
    // This function only checks; applyToCell does the writing. It runs once for each argument,
    // before any cell is changed. Resources without a case accept any value here, and pixmaps are
    // checked separately because that needs the server.
    switch (id) {
    case R_CELL_TYPE:
        if (v != KxPIXMAP_CELL && v != KxSTRING_CELL && v != KxTOGGLE_CELL) {
            msgs.warning("unknown cell type %ld", long(v));
            return false;
        }
        return true;
    case R_CELL_STRING:
        if (!v) {
            msgs.warning("a null string is no cell string");
            return false;
        }
        return true;
    case R_CELL_ALIGNMENT:
        if (v < 0 || v > KxALIGNMENT_RIGHT) {
            msgs.warning("unknown alignment %ld", long(v));
            return false;
        }
        return true;
    case R_BORDER_TYPE_L:
    case R_BORDER_TYPE_R:
    case R_BORDER_TYPE_T:
    case R_BORDER_TYPE_B:
        if (v != KxBORDER_NONE && v != KxBORDER_LINE) {
            msgs.warning("unknown border type %ld", long(v));
            return false;
        }
        return true;
    default:
        return true;
    }
}

// One cell resource, checked and converted once and then applied to any number of cells. The text
// is taken from the compound string and the pixmap's size and depth from the server, so neither
// has to be worked out again for each cell.
struct CellValue {
    ResourceId id = R_NONE;
    XtArgVal v = 0;
    std::string text;
    unsigned short pw = 0, ph = 0;
    unsigned char pd = 0;
};

// Writes one prepared value into a cell or into a set of defaults. It checks nothing and narrows
// the value with plain casts, so cell types, alignments and border types must have passed
// validCellValue. A string comes from cv.text, not from v, which is still the client's compound
// string.
void applyToCell(KxGridCell& c, const CellValue& cv) {
    XtArgVal v = cv.v;
    switch (cv.id) {
    case R_CELL_TYPE:
        c.type = (unsigned char)v;
        break;
    case R_CELL_STRING:
        c.text = cv.text;
        break;
    case R_CELL_PIXMAP:
        // The pixmap and its size and depth always change together, as the cell has no other way
        // to learn the measurements.
        c.pixmap = Pixmap(v);
        c.pixmapWidth = cv.pw;
        c.pixmapHeight = cv.ph;
        c.pixmapDepth = cv.pd;
        break;
    case R_CELL_PIXMAP_MASK:
        c.pixmapMask = Pixmap(v);
        break;
    case R_CELL_TOGGLE_SET:
        c.toggleSet = v != 0;
        break;
    case R_CELL_ALIGNMENT:
        c.alignment = (unsigned char)v;
        break;
    case R_BORDER_TYPE_L:
        c.borderType[KxLEFT] = (unsigned char)v;
        break;
    case R_BORDER_TYPE_R:
        c.borderType[KxRIGHT] = (unsigned char)v;
        break;
    case R_BORDER_TYPE_T:
        c.borderType[KxTOP] = (unsigned char)v;
        break;
    case R_BORDER_TYPE_B:
        c.borderType[KxBOTTOM] = (unsigned char)v;
        break;
    case R_BORDER_COLOR_L:
        c.borderColor[KxLEFT] = Pixel(v);
        break;
    case R_BORDER_COLOR_R:
        c.borderColor[KxRIGHT] = Pixel(v);
        break;
    case R_BORDER_COLOR_T:
        c.borderColor[KxTOP] = Pixel(v);
        break;
    case R_BORDER_COLOR_B:
        c.borderColor[KxBOTTOM] = Pixel(v);
        break;
    case R_CELL_BACKGROUND:
        c.background = Pixel(v);
        break;
    case R_CELL_FOREGROUND:
        c.foreground = Pixel(v);
        break;
    case R_MARGIN_L:
        c.margin[KxLEFT] = (unsigned short)v;
        break;
    case R_MARGIN_R:
        c.margin[KxRIGHT] = (unsigned short)v;
        break;
    case R_MARGIN_T:
        c.margin[KxTOP] = (unsigned short)v;
        break;
    case R_MARGIN_B:
        c.margin[KxBOTTOM] = (unsigned short)v;
        break;
    default:
        break;
    }
}

// Sets cell, column and row resources for creation and XtSetValues. The arguments are first sorted
// by kind and checked, then the address is resolved, and only then is the model changed: cell
// defaults, columns, cells and rows in that order. A bad value drops that one argument, whereas a
// bad address ends the call.
void addressedSet(Widget w, ArgList args, Cardinal n, const char* callName) {
    std::vector<CellValue> cells;
    std::vector<std::pair<ResourceId, XtArgVal>> columns, rows;
    KtMessageList msgs;
    for (Cardinal i = 0; i < n; i++) {
        const AddressedResource* r = findResource(args[i].name);
        if (!r)
            continue;
        if (r->kind == CELL) {
            if (!validCellValue(r->id, args[i].value, msgs)) {
                warn(w, callName, msgs);
                continue;
            }
            CellValue cv;
            cv.id = r->id;
            cv.v = args[i].value;
            if (r->id == R_CELL_STRING)
                cv.text = textOf(reinterpret_cast<XmString>(args[i].value));
            const bool pixmapValue = r->id == R_CELL_PIXMAP || r->id == R_CELL_PIXMAP_MASK;
            if (pixmapValue && !(r->id == R_CELL_PIXMAP ? pixmapGeometry(w, Pixmap(args[i].value),
                                                                         &cv.pw, &cv.ph, &cv.pd)
                                                        : validMask(w, Pixmap(args[i].value)))) {
                msgs.warning("0x%lx is not a pixmap; the cell is drawn without it",
                             static_cast<unsigned long>(args[i].value));
                warn(w, callName, msgs);
                // A refused pixmap or mask is replaced, not skipped, so the cells lose their
                // earlier one too. The size is already 0, as pixmapGeometry clears it first.
                cv.v = XtArgVal(XmUNSPECIFIED_PIXMAP);
            }
            cells.push_back(std::move(cv));
        } else {
            (r->kind == COLUMN ? columns : rows).push_back({r->id, args[i].value});
        }
    }
    // Ends calls that name no addressed resource before the address is looked at, so a plain
    // XtSetValues causes no size request or redraw from here.
    if (cells.empty() && columns.empty() && rows.empty())
        return;
    KxGridModel& m = modelOf(w);
    Address a = readAddress(args, n);
    // The range starts out empty. When only row resources are set, the columns are not resolved,
    // and the cell loops below do nothing.
    int c0 = 0, c1 = -1;
    if ((!cells.empty() || !columns.empty()) && !resolveColumns(m, a, &c0, &c1, msgs)) {
        warn(w, callName, msgs);
        return;
    }
    if (a.cellDefaults) {
        // Defaults of the addressed columns; without a column also of columns added later.
        for (const CellValue& cv : cells) {
            if (!a.hasColumn && !a.hasColumnPtr && !a.hasColumnStart && !a.hasColumnEnd)
                applyToCell(m.gridCellDefaults(), cv);
            for (int c = c0; c <= c1; c++)
                applyToCell(m.column(c)->defaults, cv);
        }
        // The values have gone into the defaults, so the existing cells must not get them as well.
        // With the list empty, the rows of the address matter only if row resources were given.
        cells.clear();
    }
    for (const auto& [id, v] : columns) {
        for (int c = c0; c <= c1; c++) {
            KxGridColumnRec* col = m.column(c);
            if (id == R_COLUMN_WIDTH)
                col->width = (Dimension)v;
            else if (id == R_COLUMN_RESIZABLE)
                col->resizable = v != 0;
            else if (id == R_COLUMN_SORT_TYPE && !m.setSortType(c, (unsigned char)v, msgs)) {
                warn(w, callName, msgs);
                // Stops at the first column that refuses the sort type, since the same value would
                // bring the same warning for the others.
                break;
            }
        }
    }
    if (!cells.empty() || !rows.empty()) {
        unsigned char type;
        int r0, r1;
        if (!resolveRows(m, a, &type, &r0, &r1, msgs)) {
            warn(w, callName, msgs);
            return;
        }
        for (int r = r0; r <= r1; r++)
            for (int c = c0; c <= c1; c++)
                for (const CellValue& cv : cells)
                    applyToCell(*m.cell(type, r, c), cv);
        for (const auto& [id, v] : rows) {
            // Heading rows take a height and nothing else from this group. The other row resources
            // are refused here because setExpanded and setLevel work on a row index without a type
            // and would change the content row of the same number.
            if (type != KxCONTENT && id != R_ROW_HEIGHT) {
                msgs.warning("heading rows have no tree level or expansion");
                warn(w, callName, msgs);
                continue;
            }
            for (int r = r0; r <= r1; r++) {
                KxGridRowRec* rec = m.row(type, r);
                if (id == R_ROW_HEIGHT) {
                    rec->height = (Dimension)v;
                } else if (id == R_ROW_EXPANDS) {
                    rec->expands = v != 0;
                } else if (id == R_ROW_IS_EXPANDED) {
                    m.setExpanded(r, v != 0, msgs);
                } else if (id == R_ROW_LEVEL && !m.setLevel(r, int(v), msgs)) {
                    warn(w, callName, msgs);
                    // Ends this resource at the first refused row; the rows before it keep the new
                    // level.
                    break;
                }
            }
        }
    }
    updateView(w);
    requestPreferredSize(w);
    scheduleRedraw(w);
}

// Answers the addressed resources of XtGetValues. In that list the address arguments carry plain
// values, as in XtSetValues, while the resources asked for carry pointers to the caller's
// variables. If the address covers several cells, the first one answers. A failed request is
// reported and its variable left untouched.
void addressedGet(Widget w, ArgList args, Cardinal n) {
    KxGridModel& m = modelOf(w);
    Address a;
    bool addressed = false;
    KtMessageList msgs;
    for (Cardinal i = 0; i < n; i++) {
        const AddressedResource* r = findResource(args[i].name);
        if (!r)
            continue;
        // The address is read at the first addressed resource and then reused, so an ordinary
        // XtGetValues does not pay for it.
        if (!addressed) {
            a = readAddress(args, n);
            addressed = true;
        }
        int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
        unsigned char type = KxCONTENT;
        if (r->kind != ROW && !resolveColumns(m, a, &c0, &c1, msgs)) {
            warn(w, "XtGetValues", msgs);
            continue;
        }
        if (r->kind != COLUMN && !resolveRows(m, a, &type, &r0, &r1, msgs)) {
            warn(w, "XtGetValues", msgs);
            continue;
        }
        // An empty range passes resolving but has nothing to read from. Cell defaults are the
        // exception, because they exist even in a grid without rows or columns.
        if ((r->kind != ROW && c0 > c1 && !a.cellDefaults) || (r->kind != COLUMN && r0 > r1)) {
            if (!(a.cellDefaults && r->kind == CELL)) {
                msgs.warning("no %s is addressed", r->kind == COLUMN ? "column" : "row");
                warn(w, "XtGetValues", msgs);
                continue;
            }
        }
        XtPointer out = reinterpret_cast<XtPointer>(args[i].value);
        // Each helper writes exactly the width of the resource's type. Storing an int through a
        // pointer to an unsigned char or Dimension would overwrite whatever lies next to the
        // caller's variable.
        auto putChar = [&](unsigned char v) { *static_cast<unsigned char*>(out) = v; };
        auto putBool = [&](bool v) { *static_cast<Boolean*>(out) = v ? True : False; };
        auto putDim = [&](unsigned short v) { *static_cast<Dimension*>(out) = v; };
        auto putPixel = [&](unsigned long v) { *static_cast<Pixel*>(out) = v; };
        if (r->kind == CELL) {
            // With cellDefaults set, the defaults of the first addressed column are read, or those
            // of the grid when there is no column. Otherwise it is the first addressed cell.
            const KxGridCell* c = a.cellDefaults
                                      ? (c0 <= c1 ? &m.column(c0)->defaults : &m.gridCellDefaults())
                                      : m.cell(type, r0, c0);
            switch (r->id) {
            case R_CELL_TYPE:
                putChar(c->type);
                break;
            // Creates a new compound string on each request. The grid keeps no pointer to it, so
            // the caller has to free it with XmStringFree.
            case R_CELL_STRING:
                *static_cast<XmString*>(out) =
                    XmStringCreate(const_cast<char*>(c->text.c_str()), XmFONTLIST_DEFAULT_TAG);
                break;
            case R_CELL_PIXMAP:
                *static_cast<Pixmap*>(out) = c->pixmap;
                break;
            case R_CELL_PIXMAP_MASK:
                *static_cast<Pixmap*>(out) = c->pixmapMask;
                break;
            case R_CELL_TOGGLE_SET:
                putBool(c->toggleSet);
                break;
            case R_CELL_ALIGNMENT:
                putChar(c->alignment);
                break;
            case R_BORDER_TYPE_L:
                putChar(c->borderType[KxLEFT]);
                break;
            case R_BORDER_TYPE_R:
                putChar(c->borderType[KxRIGHT]);
                break;
            case R_BORDER_TYPE_T:
                putChar(c->borderType[KxTOP]);
                break;
            case R_BORDER_TYPE_B:
                putChar(c->borderType[KxBOTTOM]);
                break;
            case R_BORDER_COLOR_L:
                putPixel(c->borderColor[KxLEFT]);
                break;
            case R_BORDER_COLOR_R:
                putPixel(c->borderColor[KxRIGHT]);
                break;
            case R_BORDER_COLOR_T:
                putPixel(c->borderColor[KxTOP]);
                break;
            case R_BORDER_COLOR_B:
                putPixel(c->borderColor[KxBOTTOM]);
                break;
            case R_CELL_BACKGROUND:
                putPixel(c->background);
                break;
            case R_CELL_FOREGROUND:
                putPixel(c->foreground);
                break;
            case R_MARGIN_L:
                putDim(c->margin[KxLEFT]);
                break;
            case R_MARGIN_R:
                putDim(c->margin[KxRIGHT]);
                break;
            case R_MARGIN_T:
                putDim(c->margin[KxTOP]);
                break;
            case R_MARGIN_B:
                putDim(c->margin[KxBOTTOM]);
                break;
            default:
                break;
            }
        } else if (r->kind == COLUMN) {
            const KxGridColumnRec* col = m.column(c0);
            if (r->id == R_COLUMN_WIDTH)
                putDim(col->width);
            else if (r->id == R_COLUMN_RESIZABLE)
                putBool(col->resizable);
            else
                putChar(col->sortType);
        } else {
            const KxGridRowRec* rec = m.row(type, r0);
            if (r->id == R_ROW_HEIGHT)
                putDim(Dimension(m.rowHeight(type, r0)));
            else if (r->id == R_ROW_EXPANDS)
                putBool(rec->expands);
            else if (r->id == R_ROW_IS_EXPANDED)
                putBool(rec->isExpanded);
            else
                *static_cast<int*>(out) = rec->level;
        }
    }
}

// ---- Calls ----

bool checkGrid(Widget w, const char* callName) {
    if (w && XtIsSubclass(w, kxGridWidgetClass) && kxGridPart(w).model)
        return true;
    std::string message = std::string(callName) + ": not a grid widget";
    XtWarning(const_cast<char*>(message.c_str()));
    return false;
}

// After a change of rows or columns: view size, preferred size, redraw.
void changed(Widget w) {
    updateView(w);
    requestPreferredSize(w);
    scheduleRedraw(w);
}

} // namespace

// The widget comes back unmanaged, so the caller must manage it before it appears. KxCreateTree
// does the same for the tree class.
Widget KxCreateGrid(Widget parent, const char* name, ArgList args, Cardinal numArgs) {
    return XtCreateWidget(name, kxGridWidgetClass, parent, args, numArgs);
}

Widget KxCreateTree(Widget parent, const char* name, ArgList args, Cardinal numArgs) {
    return XtCreateWidget(name, kxTreeWidgetClass, parent, args, numArgs);
}

// After the rows are in, the browse policy may select row 0 without a callback, and then the view,
// the preferred size and the picture follow. A refusal by the model is reported and skips all of
// that.
void KxGridAddRows(Widget w, unsigned char rowType, int position, int count) {
    if (!checkGrid(w, "KxGridAddRows"))
        return;
    KtMessageList msgs;
    if (!modelOf(w).addRows(rowType, position, count, msgs))
        return warn(w, "KxGridAddRows", msgs);
    autoSelectFirst(w);
    changed(w);
}

void KxGridAddColumns(Widget w, unsigned char columnType, int position, int count) {
    if (!checkGrid(w, "KxGridAddColumns"))
        return;
    KtMessageList msgs;
    if (columnType != KxCONTENT) {
        msgs.warning("unknown column type %d", int(columnType));
        return warn(w, "KxGridAddColumns", msgs);
    }
    if (!modelOf(w).addColumns(position, count, msgs))
        return warn(w, "KxGridAddColumns", msgs);
    changed(w);
}

void KxGridDeleteRows(Widget w, unsigned char rowType, int position, int count) {
    if (!checkGrid(w, "KxGridDeleteRows"))
        return;
    KtMessageList msgs;
    if (!modelOf(w).deleteRows(rowType, position, count, msgs))
        return warn(w, "KxGridDeleteRows", msgs);
    changed(w);
}

void KxGridDeleteAllRows(Widget w, unsigned char rowType) {
    if (!checkGrid(w, "KxGridDeleteAllRows"))
        return;
    KtMessageList msgs;
    if (!modelOf(w).deleteAllRows(rowType, msgs))
        return warn(w, "KxGridDeleteAllRows", msgs);
    changed(w);
}

void KxGridReorderRows(Widget w, int* newPositions, int position, int count) {
    if (!checkGrid(w, "KxGridReorderRows"))
        return;
    KtMessageList msgs;
    if (!modelOf(w).reorderRows(newPositions, position, count, msgs))
        return warn(w, "KxGridReorderRows", msgs);
    changed(w);
}

// Only a redraw follows; unlike the calls that add or delete, it asks the parent for no new size.
void KxGridSetStringsPos(Widget w, unsigned char rowType, int row, unsigned char columnType,
                         int column, const char* data) {
    if (!checkGrid(w, "KxGridSetStringsPos"))
        return;
    KtMessageList msgs;
    if (columnType != KxCONTENT) {
        msgs.warning("unknown column type %d", int(columnType));
        return warn(w, "KxGridSetStringsPos", msgs);
    }
    if (!modelOf(w).setStrings(rowType, row, column, data, msgs))
        return warn(w, "KxGridSetStringsPos", msgs);
    scheduleRedraw(w);
}

int KxGridGetRowCount(Widget w) {
    return checkGrid(w, "KxGridGetRowCount") ? modelOf(w).rowCount(KxCONTENT) : 0;
}

int KxGridGetColumnCount(Widget w) {
    return checkGrid(w, "KxGridGetColumnCount") ? modelOf(w).columnCount() : 0;
}

// The handle is the model's own record, which the caller must not free. It can be given back as
// KxNrowPtr to address the same row. A row out of range is reported and gives null.
KxGridRow KxGridGetRow(Widget w, unsigned char rowType, int row) {
    if (!checkGrid(w, "KxGridGetRow"))
        return nullptr;
    KtMessageList msgs;
    if (!modelOf(w).checkRow(rowType, row, msgs)) {
        warn(w, "KxGridGetRow", msgs);
        return nullptr;
    }
    return modelOf(w).row(rowType, row);
}

KxGridColumn KxGridGetColumn(Widget w, unsigned char columnType, int column) {
    if (!checkGrid(w, "KxGridGetColumn"))
        return nullptr;
    KtMessageList msgs;
    if (columnType != KxCONTENT)
        msgs.warning("unknown column type %d", int(columnType));
    // The type is tested first, so checkColumn adds no second message when the type is already
    // wrong.
    if (columnType != KxCONTENT || !modelOf(w).checkColumn(column, msgs)) {
        warn(w, "KxGridGetColumn", msgs);
        return nullptr;
    }
    return modelOf(w).column(column);
}

Boolean KxGridRowIsVisible(Widget w, int row) {
    if (!checkGrid(w, "KxGridRowIsVisible"))
        return False;
    KtMessageList msgs;
    if (!modelOf(w).checkRow(KxCONTENT, row, msgs)) {
        warn(w, "KxGridRowIsVisible", msgs);
        return False;
    }
    return modelOf(w).rowIsVisible(row) ? True : False;
}

// Returns 0 on success and -1, after a warning, when the model refuses the cell. No callbacks are
// called from here.
int KxGridSetFocus(Widget w, int row, int column) {
    if (!checkGrid(w, "KxGridSetFocus"))
        return -1;
    KtMessageList msgs;
    if (!modelOf(w).setFocus(row, column, msgs)) {
        warn(w, "KxGridSetFocus", msgs);
        return -1;
    }
    scheduleRedraw(w);
    return 0;
}

// Either pointer may be null if the caller wants just one of the two. With a bad widget the
// variables are not written.
void KxGridGetFocus(Widget w, int* row, int* column) {
    if (!checkGrid(w, "KxGridGetFocus"))
        return;
    if (row)
        *row = modelOf(w).focusRow();
    if (column)
        *column = modelOf(w).focusColumn();
}

// Finds the cell under a point in widget coordinates. Any output pointer may be null. A point that
// hits no cell gives -1 without a warning and leaves the outputs as they were.
int KxGridXYToRowColumn(Widget w, int x, int y, unsigned char* rowType, int* row,
                        unsigned char* columnType, int* column) {
    if (!checkGrid(w, "KxGridXYToRowColumn"))
        return -1;
    XRectangle area = dataArea(w);
    unsigned char t;
    int r, c;
    // The model counts from the corner of the data area, so the shadow is taken off first: with a
    // shadow of 2, x = 12 becomes 10. KxGridRowColumnToXY adds it again.
    if (!modelOf(w).xyToRowColumn(x - area.x, y - area.y, &t, &r, &c))
        return -1;
    if (rowType)
        *rowType = t;
    if (row)
        *row = r;
    if (columnType)
        *columnType = KxCONTENT;
    if (column)
        *column = c;
    return 0;
}

// The reverse of KxGridXYToRowColumn, with the result in widget coordinates. It gives -1 without a
// warning for a null rect, a wrong column type or a cell for which the model has no rectangle, and
// rect is then unchanged.
int KxGridRowColumnToXY(Widget w, unsigned char rowType, int row, unsigned char columnType,
                        int column, Boolean clipped, XRectangle* rect) {
    if (!checkGrid(w, "KxGridRowColumnToXY") || !rect)
        return -1;
    KxGridRect r;
    if (columnType != KxCONTENT ||
        !modelOf(w).rowColumnToXY(rowType, row, column, clipped != False, &r))
        return -1;
    XRectangle area = dataArea(w);
    rect->x = short(r.x + area.x);
    rect->y = short(r.y + area.y);
    rect->width = (unsigned short)r.width;
    rect->height = (unsigned short)r.height;
    return 0;
}

int KxGridCellContentWidth(Widget w, unsigned char rowType, int row, int column) {
    if (!checkGrid(w, "KxGridCellContentWidth"))
        return 0;
    return cellContentWidth(w, rowType, row, column);
}

// The widest content in the column, headings included. Each row is measured on every call, so the
// cost grows with the number of rows. A column out of range gives 0 without a warning.
int KxGridColumnContentWidth(Widget w, int column) {
    if (!checkGrid(w, "KxGridColumnContentWidth"))
        return 0;
    const KxGridModel& m = modelOf(w);
    if (column < 0 || column >= m.columnCount())
        return 0;
    int widest = 0;
    for (unsigned char type : {KxHEADING, KxCONTENT})
        for (int r = 0, n = m.rowCount(type); r < n; ++r)
            widest = std::max(widest, cellContentWidth(w, type, r, column));
    return widest;
}

void KxGridMakeRowVisible(Widget w, int row) {
    if (!checkGrid(w, "KxGridMakeRowVisible"))
        return;
    KtMessageList msgs;
    // A failure counts as an error only if the model wrote a message; otherwise the call goes on
    // to the redraw.
    if (!modelOf(w).makeRowVisible(row, msgs) && msgs.hasMessages())
        return warn(w, "KxGridMakeRowVisible", msgs);
    scheduleRedraw(w);
}

namespace {

// The common body of the four selection calls. The operation comes in as a plain function pointer,
// which works because the lambdas below capture nothing. It fills the list of changes, and those
// decide about the redraw and the callbacks.
void selectionCall(Widget w, const char* callName, bool notify,
                   bool (*op)(KxGridModel&, int, std::vector<KxGridSelectionChange>*,
                              KtMessageList&),
                   int row) {
    if (!checkGrid(w, callName))
        return;
    KtMessageList msgs;
    std::vector<KxGridSelectionChange> changes;
    if (!op(modelOf(w), row, &changes, msgs))
        return warn(w, callName, msgs);
    // The redraw is scheduled before the callbacks, because one of them may destroy the widget.
    // The callbacks get a null event and column -1, as no user input lies behind the change.
    if (!changes.empty())
        scheduleRedraw(w);
    if (notify)
        notifyChanges(w, changes, nullptr, -1);
}

} // namespace

void KxGridSelectRow(Widget w, int row, Boolean notify) {
    selectionCall(
        w, "KxGridSelectRow", notify,
        [](KxGridModel& m, int r, std::vector<KxGridSelectionChange>* ch, KtMessageList& l) {
            return m.selectRow(r, ch, l);
        },
        row);
}

void KxGridDeselectRow(Widget w, int row, Boolean notify) {
    selectionCall(
        w, "KxGridDeselectRow", notify,
        [](KxGridModel& m, int r, std::vector<KxGridSelectionChange>* ch, KtMessageList& l) {
            return m.deselectRow(r, ch, l);
        },
        row);
}

// The operation takes no row here, so the 0 passed at the end is ignored; the same goes for
// KxGridDeselectAllRows.
void KxGridSelectAllRows(Widget w, Boolean notify) {
    selectionCall(
        w, "KxGridSelectAllRows", notify,
        [](KxGridModel& m, int, std::vector<KxGridSelectionChange>* ch, KtMessageList& l) {
            return m.selectAllRows(ch, l);
        },
        0);
}

void KxGridDeselectAllRows(Widget w, Boolean notify) {
    selectionCall(
        w, "KxGridDeselectAllRows", notify,
        [](KxGridModel& m, int, std::vector<KxGridSelectionChange>* ch, KtMessageList&) {
            m.deselectAllRows(ch);
            // deselectAllRows reports no failure, so the operation always counts as successful.
            return true;
        },
        0);
}

Boolean KxGridRowIsSelected(Widget w, int row) {
    return checkGrid(w, "KxGridRowIsSelected") && modelOf(w).isSelected(row) ? True : False;
}

int KxGridGetSelectedRowCount(Widget w) {
    return checkGrid(w, "KxGridGetSelectedRowCount") ? modelOf(w).selectedRowCount() : 0;
}

// Copies the indices of the selected rows into the caller's array. The array must hold at least
// KxGridGetSelectedRowCount entries: with 3 rows selected, a count of 2 gives -1 and writes
// nothing. A larger array is fine, but the entries past the selection are left as they are.
int KxGridGetSelectedRows(Widget w, int* rows, int count) {
    if (!checkGrid(w, "KxGridGetSelectedRows"))
        return -1;
    const KxGridModel& m = modelOf(w);
    if (!rows || count < m.selectedRowCount())
        return -1;
    std::vector<int> selected = m.selectedRows();
    std::copy(selected.begin(), selected.end(), rows);
    return 0;
}

// Adds rows to a tree in two stages: the definitions are first copied and checked, then
// addTreeRows takes them in one step. A null string anywhere in the list refuses the whole call,
// while a bad pixmap costs just that picture.
void KxTreeAddRows(Widget w, KxTreeRowDefinition* rows, int count, int position) {
    if (!checkGrid(w, "KxTreeAddRows"))
        return;
    KtMessageList msgs;
    if (!isTree(w)) {
        msgs.warning("not a tree widget");
        return warn(w, "KxTreeAddRows", msgs);
    }
    if (count < 0 || (count > 0 && !rows)) {
        msgs.warning("cannot add %d rows", count);
        return warn(w, "KxTreeAddRows", msgs);
    }
    // The definitions are read into the model's form first; nothing changes when that fails.
    std::vector<KxGridModel::TreeRow> defs;
    try {
        defs.resize(size_t(count));
        // Rows share a few icons: each distinct pixmap and mask of the call is asked of the
        // server once (every question is a round trip), and the rows after it take the answer.
        struct Known {
            Pixmap pixmap;
            bool valid;
            unsigned short width, height;
            unsigned char depth;
        };
        std::vector<Known> pixmaps, masks;
        // Looks up an answer already received or asks the server and keeps it, failures included.
        // The reference points into the vector and holds until the next entry is added to it, so
        // the caller copies the one it needs for longer.
        const auto known = [&w](std::vector<Known>& seen, Pixmap p) -> const Known& {
            for (const Known& k : seen)
                if (k.pixmap == p)
                    return k;
            Known k{p, false, 0, 0, 0};
            k.valid = pixmapGeometry(w, p, &k.width, &k.height, &k.depth);
            seen.push_back(k);
            return seen.back();
        };
        for (int i = 0; i < count; i++) {
            const KxTreeRowDefinition& d = rows[i];
            if (!d.string) {
                msgs.warning("row definition %d has a null string", i);
                return warn(w, "KxTreeAddRows", msgs);
            }
            KxGridModel::TreeRow& t = defs[size_t(i)];
            t.level = d.level;
            t.expands = d.expands != False;
            t.isExpanded = d.isExpanded != False;
            t.pixmap = d.pixmap;
            t.pixmask = d.pixmask;
            const size_t seenBefore = pixmaps.size();
            const Known pixmap = known(pixmaps, d.pixmap);
            // The list grows only when the pixmap was not seen before, so a bad pixmap shared by
            // 50 rows is reported once, with the first of them. The later rows are still added
            // without it.
            if (!pixmap.valid && pixmaps.size() > seenBefore) {
                KtMessageList refused;
                refused.warning("0x%lx is not a pixmap; row %d is drawn without it",
                                static_cast<unsigned long>(d.pixmap), i);
                warn(w, "KxTreeAddRows", refused);
            }
            if (!pixmap.valid) {
                // A mask means nothing without its pixmap, so both are dropped and the mask is not
                // even looked up.
                t.pixmap = t.pixmask = XmUNSPECIFIED_PIXMAP;
            } else {
                if (!known(masks, d.pixmask).valid) {
                    // Said for each row that names it: every one is drawn without it.
                    KtMessageList refused;
                    refused.warning("0x%lx is not a pixmap; row %d is drawn without a mask",
                                    static_cast<unsigned long>(d.pixmask), i);
                    warn(w, "KxTreeAddRows", refused);
                    t.pixmask = XmUNSPECIFIED_PIXMAP;
                }
            }
            t.pixmapWidth = pixmap.valid ? pixmap.width : 0;
            t.pixmapHeight = pixmap.valid ? pixmap.height : 0;
            t.pixmapDepth = pixmap.valid ? pixmap.depth : 0;
            t.text = textOf(d.string);
        }
    } catch (const std::bad_alloc&) {
        msgs.warning("not enough memory; nothing changed");
        return warn(w, "KxTreeAddRows", msgs);
    }
    if (!modelOf(w).addTreeRows(defs.data(), count, position, msgs))
        return warn(w, "KxTreeAddRows", msgs);
    autoSelectFirst(w);
    changed(w);
}
