// The widget-independent state of the table view: column count, toggle columns, column
// titles, and the sort column and direction with a sort callback; heading clicks and cell
// value changes coming from the widget turn into state changes and client notifications.
// Also the entry that brings the move arrows of a button row up to date.
#pragma once

#include <vector>

#include "toolkit/KtStr.h"

class KuListBtnsBase;

class KuTableBase {
public:
    typedef void (*SortCallback)(void* userData, int column, int direction);
    typedef void (*SelectionCallback)(KuTableBase* table, void* userData);

    KuTableBase();
    KuTableBase(const KuTableBase&) = delete;
    KuTableBase& operator=(const KuTableBase&) = delete;

    // Implemented by the table over its grid.
    virtual bool notCreated() = 0;
    virtual void swapRows(int a, int b) = 0;
    virtual void addColumns() = 0;
    virtual void setStoredToggle(int row, int column, bool state) = 0;
    virtual bool cellToggleState(int row, int column) = 0;
    virtual void notifyCellChanged(int row, int column) = 0;
    virtual void showColumnTitles(const std::vector<KtStr>& titles) = 0;
    // Column -1 shows no sort.
    virtual void showSortIndicator(int column, int direction) = 0;
    // Rows are 0-based content rows in display order; "notify" asks for the selection
    // callback.
    virtual int rowCount() = 0;
    virtual void setCellText(int row, int column, const KtStr& text) = 0;
    virtual void setCellToggle(int row, int column, bool state) = 0;
    virtual void removeAllRows() = 0;
    virtual void removeRows(const std::vector<int>& rows) = 0;
    virtual std::vector<int> selectedRows() = 0;
    virtual int selectedRowCount() = 0;
    virtual bool hasSelection() = 0;
    virtual void selectRow(int row, bool notify) = 0;
    virtual void deselectAll(bool notify) = 0;
    virtual void showSelection() = 0;
    virtual void freezeLayout() = 0;
    virtual void thawLayout() = 0;
    virtual void appendGridRow() = 0;
    virtual KuListBtnsBase& buttons() = 0;
    virtual void deleteAllRows() = 0;

    void setColumnCount(int count);
    int columnCount() const { return _columnCount; }
    void setToggleColumn(int column);
    bool isToggleColumn(int column) const;
    void setColumnTitles(const std::vector<KtStr>& titles);
    void applyColumnTitles();
    const std::vector<KtStr>& columnTitles() const { return _titles; }
    void setSortable(bool sortable) { _sortable = sortable; }
    bool sortable() const { return _sortable; }
    void setSort(int column, int direction);
    void applySort();
    int sortColumn() const { return _sortColumn; }
    int sortDirection() const { return _sortDirection; }
    void setSortCallback(SortCallback callback, void* userData);
    void setSelectionCallback(SelectionCallback callback, void* userData);
    // Calls the selection callback, when one is set, with this table.
    void notifySelection();
    void notifySort(int column, int direction);
    void setSortAndNotify(int column, int direction);
    // The client's selection callback, which the table calls (through notifySelection) when
    // its row selection changes.
    void setSelectionCallback(SelectionCallback callback, void* userData);
    void notifySelection();
    // A click on a heading: the same sorted column flips to descending and back, another
    // column sorts ascending. Nothing unless the table is sortable; the rows stay.
    void headingClicked(int column);
    void cellValueChanged(int row, int column);
    // order[k] is the present index of the row that must end at k. Every row moves at most
    // once, with at most n - 1 swaps. An order that is not a permutation of 0 .. n - 1 is
    // refused (false) and nothing moves.
    bool reorderRows(const std::vector<int>& order);

protected:
    ~KuTableBase() {}

private:
    int _columnCount;
    std::vector<bool> _toggleColumns;
    std::vector<KtStr> _titles;
    bool _sortable;
    int _sortColumn;
    int _sortDirection;
    SortCallback _sortCallback;
    void* _sortData;
    SelectionCallback _selectionCallback;
    void* _selectionData;
};

// The button row under a list or table view, as far as its move arrows go.
class KuListBtnsBase {
public:
    virtual ~KuListBtnsBase() {}
    // True while the row's form does not exist.
    virtual bool isUnbuilt() { return true; }
    // Brings every button's sensitivity in line with the view, then the move arrows.
    virtual void update() { updateButtons(); }
    // Whether the row has the "moveButton" control.
    virtual bool hasMoveButton() = 0;
    // Makes the control's arrows match the present selection.
    virtual void refreshMoveButton() = 0;
    // Called after every change of items or selection.
    void updateButtons();
};
