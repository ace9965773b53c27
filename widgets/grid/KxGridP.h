// Private records of the grid and tree widget classes, shared by the widget's source files and
// by tests that look at its drawing state.
#pragma once

#include <Xm/ManagerP.h>

#include "widgets/grid/KxGrid.h"

struct KxGridClassPart {
    int unused;
};

struct KxGridClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ConstraintClassPart constraint_class;
    XmManagerClassPart manager_class;
    KxGridClassPart grid_class;
};

struct KxTreeClassPart {
    int unused;
};

struct KxTreeClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ConstraintClassPart constraint_class;
    XmManagerClassPart manager_class;
    KxGridClassPart grid_class;
    KxTreeClassPart tree_class;
};

extern KxGridClassRec kxGridClassRec;
extern KxTreeClassRec kxTreeClassRec;

// Set by the widget's destruction on every callback invocation in progress, so that code
// after a callback never touches a widget the callback destroyed.
struct KxGridGuard {
    KxGridGuard* next;
    bool dead;
};

struct KxGridPart {
    // Resources.
    unsigned char selectionPolicy;
    int visibleRows;
    int columns;
    int visibleColumns;
    String simpleHeadings;
    int headingRows;
    Boolean allowColumnResize;
    Boolean autoSelect;
    Dimension minColumnWidth;
    unsigned char horizontalSizePolicy;
    Boolean useTextWidget;
    Boolean layoutFrozen;
    int scrollRow;
    Widget vsb, hsb;
    XmFontList fontList;
    Pixel selectBackground, selectForeground;
    Dimension highlightThickness;
    XtCallbackList selectCallback, deselectCallback, rowSelectionChangedCallback,
        rowReselectedCallback, activateCallback, valueChangedCallback, expandCallback,
        collapseCallback, popupCallback;

    // State.
    KxGridModel* model;
    XFontStruct* font;
    Boolean fontLoaded; // `font` was loaded here (not owned by the font list)
    GC gc;
    XtWorkProcId idle;
    Boolean needLayout;
    Boolean hsbShown;
    Boolean inLayout;
    KxGridGuard* guards;
    unsigned long drawCount; // whole redraws, for tests of frozen layout
    // Input.
    Time lastClickTime;
    int lastClickRow;
    int resizeColumn; // -1 when no resize drag runs
    int resizeStartX, resizeStartWidth;
};

struct KxTreePart {
    int unused;
};

struct KxGridRec {
    CorePart core;
    CompositePart composite;
    ConstraintPart constraint;
    XmManagerPart manager;
    KxGridPart grid;
};

struct KxTreeRec {
    CorePart core;
    CompositePart composite;
    ConstraintPart constraint;
    XmManagerPart manager;
    KxGridPart grid;
    KxTreePart tree;
};

typedef KxGridRec* KxGridWidget;

inline KxGridPart& kxGridPart(Widget w) {
    return reinterpret_cast<KxGridWidget>(w)->grid;
}

// Shared between the widget's source files.
namespace kxgrid {

constexpr int treeIndent = 16; // pixels per tree level
constexpr int expanderSize = 9;

bool isTree(Widget w);
// The grid area: inside the shadow, left of the vertical and above the horizontal scroll bar.
XRectangle dataArea(Widget w);
// Gives the model the size of the grid area now.
void updateView(Widget w);
// Recomputes the view size and the scroll bars now.
void layout(Widget w);
// Lays out and redraws when next idle (not while the layout is frozen).
void scheduleRedraw(Widget w);
// Draws the whole widget now (nothing while frozen or unrealized).
void draw(Widget w);
// Pixels from the left margin of a tree row's column-0 cell to the start of its text.
int treeTextOffset(const KxGridRowRec& row);
// The width a cell needs to show all of its content, margins included; 0 for no such cell.
int cellContentWidth(Widget w, unsigned char type, int row, int column);
// The x of the expander box centre of a tree row whose column-0 cell starts at cellX.
int expanderCenter(const KxGridModel& m, int row, int cellX);
void initInput(Widget w);
// Calls a callback list with a guard; false when the widget was destroyed meanwhile.
bool call(Widget w, const char* list, KxGridCallbackStruct* cbs);
// Reports the newest message of the list as the widget's warning, naming the call.
void warn(Widget w, const char* call, KtMessageList& msgs);
// Selection changes with their callbacks and one "rowSelectionChangedCallback" when any row
// changed; false when a callback destroyed the widget.
bool notifyChanges(Widget w, const std::vector<KxGridSelectionChange>& changes, XEvent* event,
                   int column);
// Tree expansion as the user changes it, with its callback; false when the callback
// destroyed the widget.
bool userSetExpanded(Widget w, int row, bool expanded, XEvent* event);

// Actions of the translations.
void actionButton1Down(Widget, XEvent*, String*, Cardinal*);
void actionButton1Motion(Widget, XEvent*, String*, Cardinal*);
void actionButton1Up(Widget, XEvent*, String*, Cardinal*);
void actionPopup(Widget, XEvent*, String*, Cardinal*);
void actionScroll(Widget, XEvent*, String*, Cardinal*);
void actionMove(Widget, XEvent*, String*, Cardinal*);
void actionSelect(Widget, XEvent*, String*, Cardinal*);
void actionActivate(Widget, XEvent*, String*, Cardinal*);
void actionExpand(Widget, XEvent*, String*, Cardinal*);
void actionCollapse(Widget, XEvent*, String*, Cardinal*);
void parseTranslations();

} // namespace kxgrid
