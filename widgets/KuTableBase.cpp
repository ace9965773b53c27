/*
 * Keeps the table's settings apart from its grid. Setters store a value and hand it to the grid
 * only once that exists, so a client can configure the table early and the apply methods show the
 * stored state later. Events from the grid change the stored state first and call the client
 * afterwards.
 */
#include "widgets/KuTableBase.h"

#include <utility>

KuTableBase::KuTableBase()
    : _columnCount(1), _toggleColumns(1, false), _sortable(false), _sortColumn(-1),
      _sortDirection(0), _sortCallback(nullptr), _sortData(nullptr), _selectionCallback(nullptr),
      _selectionData(nullptr) {}

// Columns that remain keep their toggle flag and new ones start without it: going from 5 columns
// to 2 and back to 5 clears the flags of columns 2 to 4.
void KuTableBase::setColumnCount(int count) {
    _columnCount = count < 0 ? 0 : count;
    _toggleColumns.resize(size_t(_columnCount), false);
    if (!notCreated())
        addColumns();
}

// A column outside the present count is ignored, so the count has to be set first.
void KuTableBase::setToggleColumn(int column) {
    if (column >= 0 && column < int(_toggleColumns.size()))
        _toggleColumns[size_t(column)] = true;
}

bool KuTableBase::isToggleColumn(int column) const {
    return column >= 0 && column < int(_toggleColumns.size()) && _toggleColumns[size_t(column)];
}

void KuTableBase::setColumnTitles(const std::vector<KtStr>& titles) {
    _titles = titles;
    if (!notCreated() && !_titles.empty())
        showColumnTitles(_titles);
}

void KuTableBase::applyColumnTitles() {
    if (!_titles.empty())
        showColumnTitles(_titles);
}

void KuTableBase::setSort(int column, int direction) {
    _sortColumn = column;
    _sortDirection = direction;
    if (!notCreated())
        showSortIndicator(_sortColumn, _sortDirection);
}

void KuTableBase::applySort() {
    showSortIndicator(_sortColumn, _sortDirection);
}

void KuTableBase::setSortCallback(SortCallback callback, void* userData) {
    _sortCallback = callback;
    _sortData = userData;
}

void KuTableBase::setSelectionCallback(SelectionCallback callback, void* userData) {
    _selectionCallback = callback;
    _selectionData = userData;
}

void KuTableBase::notifySelection() {
    if (_selectionCallback)
        _selectionCallback(this, _selectionData);
}

void KuTableBase::notifySort(int column, int direction) {
    if (_sortCallback)
        _sortCallback(_sortData, column, direction);
}

// Records and reports the sort but, unlike setSort, does not touch the indicator.
void KuTableBase::setSortAndNotify(int column, int direction) {
    _sortColumn = column;
    _sortDirection = direction;
    notifySort(column, direction);
}

void KuTableBase::headingClicked(int column) {
    if (!_sortable)
        return;
    const int direction =
        (column == _sortColumn && _sortColumn != -1 && _sortDirection == 0) ? 1 : 0;
    setSortAndNotify(column, direction);
}

void KuTableBase::cellValueChanged(int row, int column) {
    // Stored before the notification, so that a client reading the stored state sees the new
    // value.
    if (isToggleColumn(column))
        setStoredToggle(row, column, cellToggleState(row, column));
    notifyCellChanged(row, column);
}

bool KuTableBase::reorderRows(const std::vector<int>& order) {
    const int n = int(order.size());
    std::vector<char> seen(size_t(n), 0);
    // The whole order is checked before the first swap, so a refusal leaves the rows untouched.
    for (int index : order) {
        if (index < 0 || index >= n || seen[size_t(index)])
            return false;
        seen[size_t(index)] = 1;
    }
    // rowAt[i]: the original row now at index i; indexOf[r]: where original row r is now.
    std::vector<int> rowAt(static_cast<size_t>(n)), indexOf(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        rowAt[size_t(i)] = indexOf[size_t(i)] = i;
    for (int k = 0; k < n; ++k) {
        // Places below k are settled, so i is never below k. For the order 2, 0, 1 the rows 0 1 2
        // become 2 1 0, then 2 0 1, and k = 2 needs no swap.
        const int i = indexOf[size_t(order[size_t(k)])];
        if (i == k)
            continue;
        swapRows(k, i);
        std::swap(rowAt[size_t(k)], rowAt[size_t(i)]);
        indexOf[size_t(rowAt[size_t(k)])] = k;
        indexOf[size_t(rowAt[size_t(i)])] = i;
    }
    return true;
}

void KuListBtnsBase::updateButtons() {
    if (hasMoveButton())
        refreshMoveButton();
}
