// KxGridModel: the rows, columns, cells, tree levels, shown rows, selection, focus and view
// geometry behind the grid and tree widgets, as plain C++ without X, so that every rule of the
// widgets can be checked (and fuzzed) without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/KtMessageList.h"

// Row types (columns are always content columns).
enum : unsigned char { KxCONTENT = 0, KxHEADING = 1 };
// Cell types.
enum : unsigned char { KxPIXMAP_CELL = 1, KxSTRING_CELL = 2, KxTOGGLE_CELL = 240 };
// Cell border types.
enum : unsigned char { KxBORDER_NONE = 0, KxBORDER_LINE = 1 };
// Cell alignments.
enum : unsigned char { KxALIGNMENT_LEFT = 0, KxALIGNMENT_CENTER = 1, KxALIGNMENT_RIGHT = 2 };
// Column sort types (the sort arrow of the heading cells).
enum : unsigned char { KxSORT_NONE = 0, KxSORT_ASCENDING = 1, KxSORT_DESCENDING = 2 };
// Selection policies.
enum : unsigned char {
    KxSELECT_NONE = 1,
    KxSELECT_SINGLE_ROW = 2,
    KxSELECT_BROWSE_ROW = 3,
    KxSELECT_MULTIPLE_ROW = 4,
    KxSELECT_CELL = 5
};

// Motif's "no pixmap" value.
constexpr unsigned long KxNO_PIXMAP = 2;

// Sides of a cell, the order of the border and margin arrays.
enum KxSide { KxLEFT = 0, KxRIGHT = 1, KxTOP = 2, KxBOTTOM = 3 };

struct KxGridCell {
    unsigned char type = KxSTRING_CELL;
    unsigned char alignment = KxALIGNMENT_LEFT;
    bool toggleSet = false;
    std::string text; // the default-tag text of the cell's string
    unsigned long pixmap = KxNO_PIXMAP;
    unsigned long pixmapMask = KxNO_PIXMAP;
    // Size and depth of the pixmap, filled in by the widget when the pixmap is set.
    unsigned short pixmapWidth = 0, pixmapHeight = 0;
    unsigned char pixmapDepth = 0;
    unsigned char borderType[4] = {KxBORDER_NONE, KxBORDER_NONE, KxBORDER_NONE, KxBORDER_NONE};
    unsigned long borderColor[4] = {0, 0, 0, 0};
    unsigned long background = 0, foreground = 1;
    unsigned short margin[4] = {2, 2, 0, 0};
};

struct KxGridRowRec {
    unsigned short height = 0; // pixels; 0 = the model's default row height
    int level = 0;
    bool expands = false;
    bool isExpanded = true;
    bool selected = false;
    std::vector<KxGridCell> cells;
};

struct KxGridColumnRec {
    unsigned short width = 0; // pixels
    bool resizable = true;
    unsigned char sortType = KxSORT_NONE;
    KxGridCell defaults; // what new cells of the column get
};

// A rectangle in the grid area's coordinates.
struct KxGridRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// One row whose selection changed, in the order the widget reports them.
struct KxGridSelectionChange {
    int row;
    bool selected;
};

class KxGridModel {
public:
    // Upper bound of rows of one type and of columns: positions fit an int.
    static constexpr int64_t maxCount = 0x7fffffff - 1;

    KxGridModel();
    KxGridModel(const KxGridModel&) = delete;
    KxGridModel& operator=(const KxGridModel&) = delete;

    // Rows and columns. Positions are per row type; -1 appends. Every failing call pushes a
    // warning and changes nothing.
    int rowCount(unsigned char rowType) const;
    int columnCount() const { return int(columns_.size()); }
    bool addRows(unsigned char rowType, int position, int64_t count, KtMessageList& msgs);
    bool deleteRows(unsigned char rowType, int position, int64_t count, KtMessageList& msgs);
    bool deleteAllRows(unsigned char rowType, KtMessageList& msgs);
    bool addColumns(int position, int64_t count, KtMessageList& msgs);
    bool deleteColumns(int position, int64_t count, KtMessageList& msgs);
    bool setColumnCount(int64_t count, KtMessageList& msgs);
    // The rows at position + i move to newPositions[i]; the list must be a permutation of
    // position .. position + count - 1.
    bool reorderRows(const int* newPositions, int position, int64_t count, KtMessageList& msgs);
    // Fills the cells from (row, column) rightwards with the "|"-separated fields of `data`;
    // an empty field leaves its cell as it was.
    bool setStrings(unsigned char rowType, int row, int column, const char* data,
                    KtMessageList& msgs);
    // Tree rows: adds rows with their levels and flags (the rest of each row as new rows get
    // it); a position beyond the last row appends. Levels may rise by at most one per row.
    struct TreeRow {
        int level = 0;
        bool expands = false;
        bool isExpanded = false;
        unsigned long pixmap = KxNO_PIXMAP, pixmask = KxNO_PIXMAP;
        unsigned short pixmapWidth = 0, pixmapHeight = 0;
        unsigned char pixmapDepth = 0;
        std::string text;
    };
    bool addTreeRows(const TreeRow* rows, int64_t count, int position, KtMessageList& msgs);

    // Access; null for an index out of range or an unknown type.
    KxGridRowRec* row(unsigned char rowType, int index) const;
    KxGridColumnRec* column(int index) const;
    KxGridCell* cell(unsigned char rowType, int row, int column) const;
    // Finds a row handle: its type and index; false for a handle the model does not hold.
    bool findRow(const KxGridRowRec* rec, unsigned char* rowType, int* index) const;
    bool findColumn(const KxGridColumnRec* rec, int* index) const;
    bool checkRowType(unsigned char rowType, KtMessageList& msgs) const;
    bool checkRow(unsigned char rowType, int row, KtMessageList& msgs) const;
    bool checkColumn(int column, KtMessageList& msgs) const;

    // The defaults new cells get: the grid-wide one (for new columns) and each column's.
    KxGridCell& gridCellDefaults() { return gridDefaults_; }

    // Levels and expansion. A row's parent is the nearest row above it with a lower level.
    bool setLevel(int row, int level, KtMessageList& msgs);
    bool setExpanded(int row, bool expanded, KtMessageList& msgs);
    int parentOf(int row) const;
    // Whether a later row has the same parent as this one (before any row of lower level).
    bool hasNextSibling(int row) const;
    // Whether every ancestor of the row is expanded.
    bool isShown(int row) const;
    const std::vector<int>& shownRows() const;
    // The row's place among the shown rows, -1 when hidden.
    int shownIndex(int row) const;
    // Recomputes the structure after a change made through row().
    void structureChanged() { keepFocusShown(); }

    // Sort arrow: one column at a time.
    bool setSortType(int column, unsigned char sortType, KtMessageList& msgs);

    // Selection.
    unsigned char selectionPolicy() const { return policy_; }
    bool setSelectionPolicy(unsigned char policy, KtMessageList& msgs);
    // Select or deselect one content row as the policy says; changes are appended to
    // `changes` (deselections first) when given.
    bool selectRow(int row, std::vector<KxGridSelectionChange>* changes, KtMessageList& msgs);
    bool deselectRow(int row, std::vector<KxGridSelectionChange>* changes, KtMessageList& msgs);
    void deselectAllRows(std::vector<KxGridSelectionChange>* changes);
    bool selectAllRows(std::vector<KxGridSelectionChange>* changes, KtMessageList& msgs);
    bool isSelected(int row) const;
    int selectedRowCount() const { return selectedCount_; }
    std::vector<int> selectedRows() const;
    // The one selected cell of the cell policy; (-1, -1) when none.
    int selectedCellRow() const { return selCellRow_; }
    int selectedCellColumn() const { return selCellColumn_; }
    void setSelectedCell(int row, int column);

    // Focus (content row and column; -1 when none). A row hidden under a collapsed row may
    // take the focus; a change that hides the focus row moves the focus up to the nearest
    // shown ancestor.
    int focusRow() const { return focusRow_; }
    int focusColumn() const { return focusColumn_; }
    bool setFocus(int row, int column, KtMessageList& msgs);

    // View geometry: the size of the grid area in pixels, the default row height and the
    // width new columns get.
    void setViewSize(int width, int height);
    int viewWidth() const { return viewWidth_; }
    int viewHeight() const { return viewHeight_; }
    void setDefaultRowHeight(int h) { defaultRowHeight_ = h > 1 ? h : 1; }
    int defaultRowHeight() const { return defaultRowHeight_; }
    void setDefaultColumnWidth(int w) { defaultColumnWidth_ = w > 1 ? w : 1; }
    int rowHeight(unsigned char rowType, int row) const;
    int headingHeight() const;
    int totalColumnWidth() const;
    int contentHeightOfShownRows() const;
    int columnX(int column) const; // left edge before horizontal scrolling

    // Scrolling. The scroll position is an index into the shown rows; "scrollRow" is the
    // content row shown at the top.
    int scrollPosition() const;
    int maxScrollPosition() const;
    void setScrollPosition(int position);
    int scrollRow() const;
    bool setScrollRow(int row, KtMessageList& msgs);
    int horizontalOffset() const;
    int maxHorizontalOffset() const;
    void setHorizontalOffset(int offset);
    // Shown rows that fit wholly in the content part of the view from the scroll position;
    // a top row taller than a view that is not empty counts as fitting.
    int rowsFittingFrom(int position) const;
    // Shown and wholly inside the view (or the top row of a view it overfills).
    bool rowIsVisible(int row) const;
    // Scrolls the least needed to show the row; false for a hidden row.
    bool makeRowVisible(int row, KtMessageList& msgs);

    // Hit tests in the grid area's coordinates.
    bool xyToRowColumn(int x, int y, unsigned char* rowType, int* row, int* column) const;
    bool rowColumnToXY(unsigned char rowType, int row, int column, bool clipped,
                       KxGridRect* rect) const;

    // Checks every invariant; the first broken one in `why`.
    bool checkInvariants(std::string* why) const;

private:
    using RowList = std::vector<std::unique_ptr<KxGridRowRec>>;
    RowList* rows(unsigned char rowType);
    const RowList* rows(unsigned char rowType) const;
    std::unique_ptr<KxGridRowRec> newRow() const;
    void rowsInserted(int position, int count);
    void rowsDeleted(int position, int count);
    void updateStructure() const;
    void clampScroll();
    void afterStructureChange();
    void keepFocusShown();
    void changeSelection(KxGridRowRec& r, int index, bool on,
                         std::vector<KxGridSelectionChange>* changes);

    RowList rows_[2];
    std::vector<std::unique_ptr<KxGridColumnRec>> columns_;
    KxGridCell gridDefaults_;
    unsigned char policy_ = KxSELECT_BROWSE_ROW;
    int selectedCount_ = 0;
    int selCellRow_ = -1, selCellColumn_ = -1;
    int focusRow_ = -1, focusColumn_ = -1;
    int viewWidth_ = 0, viewHeight_ = 0;
    int defaultRowHeight_ = 16, defaultColumnWidth_ = 64;
    int scrollPos_ = 0, hOffset_ = 0;

    // Derived from the levels and expansion, recomputed on demand.
    mutable bool structureValid_ = false;
    mutable std::vector<int> parent_;
    mutable std::vector<unsigned char> nextSibling_;
    mutable std::vector<int> shown_, shownIndex_;
    // Handle to index, rebuilt on demand after rows or columns move.
    mutable bool indexValid_ = false;
    mutable std::unordered_map<const void*, int64_t> rowIndex_; // index * 2 + row type
    mutable std::unordered_map<const void*, int> columnIndex_;
};
