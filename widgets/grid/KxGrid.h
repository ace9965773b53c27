// The grid widget (kxGridWidgetClass) and its tree subclass (kxTreeWidgetClass): Xt widgets
// under XmManager that show rows of string, pixmap and toggle cells below fixed heading rows,
// with row selection, a focus cell, scrolling, column resizing and, in the tree, levels with
// expander boxes. Cells, rows and columns are addressed through XtSetValues and XtGetValues
// with "row", "column" (or "rowPtr", "columnPtr", ranges, "cellDefaults") in the same call.
#pragma once

#include <Xm/Xm.h>

#include "widgets/grid/KxGridModel.h"

extern WidgetClass kxGridWidgetClass;
extern WidgetClass kxTreeWidgetClass;

// Row and column handles ("rowPtr", "columnPtr").
typedef KxGridRowRec* KxGridRow;
typedef KxGridColumnRec* KxGridColumn;

// Widget resources.
#define KxNselectionPolicy "selectionPolicy"
#define KxNvisibleRows "visibleRows"
#define KxNcolumns "columns"
#define KxNvisibleColumns "visibleColumns"
#define KxNsimpleHeadings "simpleHeadings"
#define KxNheadingRows "headingRows"
#define KxNallowColumnResize "allowColumnResize"
#define KxNautoSelect "autoSelect"
#define KxNminColumnWidth "minColumnWidth"
#define KxNhorizontalSizePolicy "horizontalSizePolicy"
#define KxNuseTextWidget "useTextWidget"
#define KxNlayoutFrozen "layoutFrozen"
#define KxNscrollRow "scrollRow"
#define KxNverticalScrollBar "verticalScrollBar"
#define KxNhorizontalScrollBar "horizontalScrollBar"
#define KxNfontList "fontList"
#define KxNselectBackground "selectBackground"
#define KxNselectForeground "selectForeground"

// Addressing, valid for one XtSetValues or XtGetValues call.
#define KxNrowType "rowType"
#define KxNrow "row"
#define KxNrowPtr "rowPtr"
#define KxNcolumnType "columnType"
#define KxNcolumn "column"
#define KxNcolumnPtr "columnPtr"
#define KxNrowRangeStart "rowRangeStart"
#define KxNrowRangeEnd "rowRangeEnd"
#define KxNcolumnRangeStart "columnRangeStart"
#define KxNcolumnRangeEnd "columnRangeEnd"
#define KxNcellDefaults "cellDefaults"

// Cell resources.
#define KxNcellType "cellType"
#define KxNcellString "cellString"
#define KxNcellPixmap "cellPixmap"
#define KxNcellPixmapMask "cellPixmapMask"
#define KxNcellToggleSet "cellToggleSet"
#define KxNcellAlignment "cellAlignment"
#define KxNcellLeftBorderType "cellLeftBorderType"
#define KxNcellRightBorderType "cellRightBorderType"
#define KxNcellTopBorderType "cellTopBorderType"
#define KxNcellBottomBorderType "cellBottomBorderType"
#define KxNcellLeftBorderColor "cellLeftBorderColor"
#define KxNcellRightBorderColor "cellRightBorderColor"
#define KxNcellTopBorderColor "cellTopBorderColor"
#define KxNcellBottomBorderColor "cellBottomBorderColor"
#define KxNcellBackground "cellBackground"
#define KxNcellForeground "cellForeground"
#define KxNcellMarginLeft "cellMarginLeft"
#define KxNcellMarginRight "cellMarginRight"
#define KxNcellMarginTop "cellMarginTop"
#define KxNcellMarginBottom "cellMarginBottom"
// Column and row resources.
#define KxNcolumnWidth "columnWidth"
#define KxNcolumnResizable "columnResizable"
#define KxNcolumnSortType "columnSortType"
#define KxNrowHeight "rowHeight"
#define KxNrowExpands "rowExpands"
#define KxNrowIsExpanded "rowIsExpanded"
#define KxNrowLevel "rowLevel"

// Callbacks.
#define KxNselectCallback "selectCallback"
#define KxNdeselectCallback "deselectCallback"
#define KxNrowSelectionChangedCallback "rowSelectionChangedCallback"
#define KxNrowReselectedCallback "rowReselectedCallback"
#define KxNactivateCallback "activateCallback"
#define KxNvalueChangedCallback "valueChangedCallback"
#define KxNexpandCallback "expandCallback"
#define KxNcollapseCallback "collapseCallback"
#define KxNpopupCallback "popupCallback"

// Callback reasons.
enum {
    KxCR_SELECT_CELL = 923,
    KxCR_SELECT_ROW = 925,
    KxCR_DESELECT_CELL = 926,
    KxCR_DESELECT_ROW = 928,
    KxCR_COLLAPSE_ROW = 950,
    KxCR_EXPAND_ROW = 951,
    KxCR_ROW_SELECTION_CHANGED = 960,
    KxCR_ROW_RESELECTED = 961,
    KxCR_POPUP = 962,
    KxCR_ACTIVATE = XmCR_ACTIVATE,
    KxCR_VALUE_CHANGED = XmCR_VALUE_CHANGED
};

// The call data of every callback; row and column are -1 where the call has none.
struct KxGridCallbackStruct {
    int reason;
    XEvent* event;
    unsigned char rowType;
    int row;
    unsigned char columnType;
    int column;
};

// One tree row for KxTreeAddRows; the string stays the caller's.
struct KxTreeRowDefinition {
    int level;
    Boolean expands;
    Boolean isExpanded;
    Pixmap pixmap;
    Pixmap pixmask;
    XmString string;
};

Widget KxCreateGrid(Widget parent, const char* name, ArgList args, Cardinal numArgs);
Widget KxCreateTree(Widget parent, const char* name, ArgList args, Cardinal numArgs);

void KxGridAddRows(Widget w, unsigned char rowType, int position, int count);
void KxGridAddColumns(Widget w, unsigned char columnType, int position, int count);
void KxGridDeleteRows(Widget w, unsigned char rowType, int position, int count);
void KxGridDeleteAllRows(Widget w, unsigned char rowType);
void KxGridReorderRows(Widget w, int* newPositions, int position, int count);
void KxGridSetStringsPos(Widget w, unsigned char rowType, int row, unsigned char columnType,
                         int column, const char* data);
// Content rows and columns.
int KxGridGetRowCount(Widget w);
int KxGridGetColumnCount(Widget w);
KxGridRow KxGridGetRow(Widget w, unsigned char rowType, int row);
KxGridColumn KxGridGetColumn(Widget w, unsigned char columnType, int column);
// Not hidden under a collapsed row and wholly inside the shown part.
Boolean KxGridRowIsVisible(Widget w, int row);
// 0 on success, -1 (with a warning) otherwise.
int KxGridSetFocus(Widget w, int row, int column);
void KxGridGetFocus(Widget w, int* row, int* column);
// Widget coordinates; 0 on a hit, -1 otherwise.
int KxGridXYToRowColumn(Widget w, int x, int y, unsigned char* rowType, int* row,
                        unsigned char* columnType, int* column);
int KxGridRowColumnToXY(Widget w, unsigned char rowType, int row, unsigned char columnType,
                        int column, Boolean clipped, XRectangle* rect);
void KxGridMakeRowVisible(Widget w, int row);
// The width in pixels a cell needs to show all of its text, pixmap or toggle with its margins
// (in a tree's column 0 also its level's indentation, expander and icon): what a column must
// be for the cell to show whole. 0 for a cell the grid does not have.
int KxGridCellContentWidth(Widget w, unsigned char rowType, int row, int column);
// The widest KxGridCellContentWidth of the column over its heading and content rows, rows
// hidden under collapsed rows included; 0 for a column the grid does not have.
int KxGridColumnContentWidth(Widget w, int column);

void KxGridSelectRow(Widget w, int row, Boolean notify);
void KxGridDeselectRow(Widget w, int row, Boolean notify);
void KxGridSelectAllRows(Widget w, Boolean notify);
void KxGridDeselectAllRows(Widget w, Boolean notify);
Boolean KxGridRowIsSelected(Widget w, int row);
int KxGridGetSelectedRowCount(Widget w);
// Fills `rows` with the selected content rows in order: 0, or -1 when `count` is below the
// selected row count.
int KxGridGetSelectedRows(Widget w, int* rows, int count);

void KxTreeAddRows(Widget w, KxTreeRowDefinition* rows, int count, int position);
