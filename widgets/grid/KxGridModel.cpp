/*
 * Holds a grid's content and heading rows, its columns, a tree over the content rows, and the
 * selection, focus and scroll state, and maps between pixels and cells. Changes check their
 * arguments first, report a refusal through the message list and return false. Row and column
 * changes then shift the focus and selected cell and clear validity flags, and the lookup maps and
 * tree tables are rebuilt when next read. The tree comes from row order and levels alone: a row's
 * parent is the nearest row above it with a lower level. Scroll positions count shown rows, not
 * row indexes, and are clamped again on reading, so they need no update when rows, columns or the
 * view change.
 */
#include "widgets/grid/KxGridModel.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

// Upper bound of the levels that addTreeRows and setLevel accept; the lower bound is 0.
constexpr int maxLevel = 32767;

// Runs an allocating step; a failed allocation is a warning and, since every step builds its
// new state aside before it changes anything, no change.
template <class F> bool allocating(KtMessageList& msgs, F step) {
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        msgs.warning("not enough memory; nothing changed");
        return false;
    } catch (const std::length_error&) {
        // vector::reserve throws length_error instead of bad_alloc when the requested size exceeds
        // max_size, so an oversized request is reported the same way.
        msgs.warning("not enough memory; nothing changed");
        return false;
    }
}

} // namespace

KxGridModel::KxGridModel() = default;

// Gives null for an unknown row type and reports nothing, so callers either test the result or run
// checkRowType, which tests the same bound.
KxGridModel::RowList* KxGridModel::rows(unsigned char rowType) {
    return rowType <= KxHEADING ? &rows_[rowType] : nullptr;
}

const KxGridModel::RowList* KxGridModel::rows(unsigned char rowType) const {
    return rowType <= KxHEADING ? &rows_[rowType] : nullptr;
}

int KxGridModel::rowCount(unsigned char rowType) const {
    const RowList* list = rows(rowType);
    return list ? int(list->size()) : 0;
}

bool KxGridModel::checkRowType(unsigned char rowType, KtMessageList& msgs) const {
    if (rowType <= KxHEADING)
        return true;
    msgs.warning("unknown row type %d", int(rowType));
    return false;
}

bool KxGridModel::checkRow(unsigned char rowType, int row, KtMessageList& msgs) const {
    if (!checkRowType(rowType, msgs))
        return false;
    int n = rowCount(rowType);
    if (row >= 0 && row < n)
        return true;
    msgs.warning("%s row %d is out of range (%d rows)",
                 rowType == KxHEADING ? "heading" : "content", row, n);
    return false;
}

bool KxGridModel::checkColumn(int column, KtMessageList& msgs) const {
    if (column >= 0 && column < columnCount())
        return true;
    msgs.warning("column %d is out of range (%d columns)", column, columnCount());
    return false;
}

// Builds a row with one cell per column, each copied from that column's defaults, which keeps
// every row's cell count equal to the column count. It can throw on allocation, so addRows and
// addTreeRows call it inside allocating().
std::unique_ptr<KxGridRowRec> KxGridModel::newRow() const {
    auto r = std::make_unique<KxGridRowRec>();
    r->cells.reserve(columns_.size());
    for (const auto& c : columns_)
        r->cells.push_back(c->defaults);
    return r;
}

// Needed after content or heading rows are added, removed or reordered: both the tree tables and
// the record-to-index maps hold row positions. The focus and selected cell must already use the
// new indexes, because keepFocusShown looks the focus row up in the rebuilt tables.
void KxGridModel::afterStructureChange() {
    structureValid_ = false;
    indexValid_ = false;
    keepFocusShown();
}

// Clears the tables' validity itself because setLevel and setExpanded call it directly; they move
// no row, so the record-to-index maps stay valid. The isShown call then rebuilds the tables from
// the new levels and expansion flags.
void KxGridModel::keepFocusShown() {
    structureValid_ = false;
    if (focusRow_ < 0 || isShown(focusRow_))
        return;
    // The focus stays on a shown row: the nearest shown ancestor of the hidden one.
    int f = focusRow_;
    // Each step goes to a parent, which has a smaller index, so the walk ends. A row without a
    // parent counts as shown, so collapsing an ancestor leaves the focus on a row rather than
    // removing it.
    while (f >= 0 && !isShown(f))
        f = parentOf(f);
    focusRow_ = f;
    if (f < 0)
        focusColumn_ = -1;
}

// Keeps the focus and selected cell on the same records after an insertion. A row exactly at the
// insertion point has moved down too, hence >=; an unset -1 stays below any position.
void KxGridModel::rowsInserted(int position, int count) {
    if (focusRow_ >= position)
        focusRow_ += count;
    if (selCellRow_ >= position)
        selCellRow_ += count;
}

// Treats the two differently when their row is deleted: the focus moves to a neighbour, the
// selected cell is cleared. With 10 rows and rows 3 to 5 deleted, n is 7: a focus on 8 becomes 5
// and one on 4 becomes 3. Had rows 7 to 9 gone, a focus on 8 would become 6, the new last row.
// With no rows left it becomes -1.
void KxGridModel::rowsDeleted(int position, int count) {
    int n = rowCount(KxCONTENT); // already without the deleted rows
    auto adjust = [&](int& r) {
        if (r < position)
            return;
        if (r >= position + count)
            r -= count;
        else
            r = position < n ? position : n - 1;
    };
    adjust(focusRow_);
    if (focusRow_ < 0)
        focusColumn_ = -1;
    if (selCellRow_ >= position && selCellRow_ < position + count)
        selCellRow_ = selCellColumn_ = -1;
    else if (selCellRow_ >= position + count)
        selCellRow_ -= count;
}

// Inserts count default rows before position, or at the end for -1. The limit is tested as
// maxCount - n so that a huge count cannot overflow a sum, and it bounds the counts later cast to
// int.
bool KxGridModel::addRows(unsigned char rowType, int position, int64_t count, KtMessageList& msgs) {
    RowList* list = rows(rowType);
    if (!checkRowType(rowType, msgs))
        return false;
    // The list pointer can be used from here on, since checkRowType has just refused the types for
    // which rows() gives null.
    int64_t n = int64_t(list->size());
    if (count < 0 || count > maxCount - n) {
        msgs.warning("cannot add %lld rows to %lld", (long long)count, (long long)n);
        return false;
    }
    if (position < -1 || position > n) {
        msgs.warning("position %d is out of range (%lld rows)", position, (long long)n);
        return false;
    }
    if (count == 0)
        return true;
    int at = position < 0 ? int(n) : position;
    bool ok = allocating(msgs, [&] {
        RowList added;
        added.reserve(size_t(count));
        for (int64_t i = 0; i < count; i++)
            added.push_back(newRow());
        // With the space reserved, the insert below merely moves unique_ptrs, which cannot throw,
        // so a failure leaves the list as it was. The records keep their addresses when the list
        // reallocates.
        list->reserve(size_t(n + count));
        list->insert(list->begin() + at, std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
    });
    if (!ok)
        return false;
    if (rowType == KxCONTENT)
        rowsInserted(at, int(count));
    afterStructureChange();
    return true;
}

// Removes the range and destroys its records, so pointers obtained from row() or cell() for those
// rows become invalid. A position equal to the row count is accepted when count is 0.
bool KxGridModel::deleteRows(unsigned char rowType, int position, int64_t count,
                             KtMessageList& msgs) {
    RowList* list = rows(rowType);
    if (!checkRowType(rowType, msgs))
        return false;
    int64_t n = int64_t(list->size());
    if (position < 0 || count < 0 || position > n || count > n - position) {
        msgs.warning("cannot delete %lld rows at %d (%lld rows)", (long long)count, position,
                     (long long)n);
        return false;
    }
    if (count == 0)
        return true;
    // The selected flags disappear with their records, so the selected rows have to be subtracted
    // from the count before the erase. Heading rows are not part of that count.
    if (rowType == KxCONTENT)
        for (int64_t i = position; i < position + count; i++)
            if ((*list)[size_t(i)]->selected)
                selectedCount_--;
    list->erase(list->begin() + position, list->begin() + position + count);
    if (rowType == KxCONTENT)
        rowsDeleted(position, int(count));
    afterStructureChange();
    return true;
}

bool KxGridModel::deleteAllRows(unsigned char rowType, KtMessageList& msgs) {
    if (!checkRowType(rowType, msgs))
        return false;
    return deleteRows(rowType, 0, rowCount(rowType), msgs);
}

// Inserts count columns before position, or at the end for -1, and gives every content and heading
// row matching new cells. The tree tables stay valid, since they depend on rows alone.
bool KxGridModel::addColumns(int position, int64_t count, KtMessageList& msgs) {
    int64_t n = int64_t(columns_.size());
    if (count < 0 || count > maxCount - n) {
        msgs.warning("cannot add %lld columns to %lld", (long long)count, (long long)n);
        return false;
    }
    if (position < -1 || position > n) {
        msgs.warning("position %d is out of range (%lld columns)", position, (long long)n);
        return false;
    }
    if (count == 0)
        return true;
    int at = position < 0 ? int(n) : position;
    bool ok = allocating(msgs, [&] {
        std::vector<std::unique_ptr<KxGridColumnRec>> added;
        added.reserve(size_t(count));
        for (int64_t i = 0; i < count; i++) {
            auto c = std::make_unique<KxGridColumnRec>();
            // The column width is stored as an unsigned short, so the default is capped at 65535
            // before the cast instead of wrapping.
            c->width = (unsigned short)std::min(defaultColumnWidth_, 65535);
            c->defaults = gridDefaults_;
            added.push_back(std::move(c));
        }
        // Every row's new cell array is built before any row changes.
        std::vector<std::vector<KxGridCell>> newCells[2];
        for (int t = 0; t < 2; t++) {
            newCells[t].reserve(rows_[t].size());
            for (const auto& r : rows_[t]) {
                // Each new array is the old cells before the insertion point, then the new
                // defaults, then the remaining old cells. Cells are copied, not moved, so that the
                // rows are still intact if a later allocation fails.
                std::vector<KxGridCell> cells;
                cells.reserve(size_t(n + count));
                cells.insert(cells.end(), r->cells.begin(), r->cells.begin() + at);
                for (const auto& c : added)
                    cells.push_back(c->defaults);
                cells.insert(cells.end(), r->cells.begin() + at, r->cells.end());
                newCells[t].push_back(std::move(cells));
            }
        }
        // This is the last step that can fail. The swaps and the insert after it do not allocate,
        // so rows and columns change together or not at all. Cell pointers taken earlier are
        // invalid afterwards, because each row now owns another array.
        columns_.reserve(size_t(n + count));
        for (int t = 0; t < 2; t++)
            for (size_t i = 0; i < rows_[t].size(); i++)
                rows_[t][i]->cells.swap(newCells[t][i]);
        columns_.insert(columns_.begin() + at, std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
    });
    if (!ok)
        return false;
    if (focusColumn_ >= at)
        focusColumn_ += int(count);
    if (selCellColumn_ >= at)
        selCellColumn_ += int(count);
    indexValid_ = false;
    return true;
}

// Removes the same range from every row's cells and from the column list, so that cell counts and
// the column count still agree. Later cells move down within their arrays, so a kept cell pointer
// may refer to another column.
bool KxGridModel::deleteColumns(int position, int64_t count, KtMessageList& msgs) {
    int64_t n = int64_t(columns_.size());
    if (position < 0 || count < 0 || position > n || count > n - position) {
        msgs.warning("cannot delete %lld columns at %d (%lld columns)", (long long)count, position,
                     (long long)n);
        return false;
    }
    if (count == 0)
        return true;
    for (int t = 0; t < 2; t++)
        for (auto& r : rows_[t])
            r->cells.erase(r->cells.begin() + position, r->cells.begin() + position + count);
    columns_.erase(columns_.begin() + position, columns_.begin() + position + count);
    int left = int(columns_.size());
    // A focus column inside the range goes to the column that took its place, or to the last one.
    // With 5 columns and 3 and 4 deleted, left is 3 and a focus on 4 becomes 2. Without columns it
    // becomes -1 and the focus row is cleared with it.
    auto adjust = [&](int& c) {
        if (c < position)
            return;
        c = c >= position + count ? int(c - count) : (position < left ? position : left - 1);
    };
    adjust(focusColumn_);
    if (focusColumn_ < 0)
        focusRow_ = -1;
    if (selCellColumn_ >= position && selCellColumn_ < position + count)
        selCellRow_ = selCellColumn_ = -1;
    else if (selCellColumn_ >= position + count)
        selCellColumn_ -= int(count);
    indexValid_ = false;
    return true;
}

// Grows or shrinks at the right end. Going from 5 columns to 3 deletes 2 columns from position 3;
// an equal count becomes a deletion of 0 columns, which succeeds without a change.
bool KxGridModel::setColumnCount(int64_t count, KtMessageList& msgs) {
    int n = columnCount();
    if (count < 0 || count > maxCount) {
        msgs.warning("%lld is no column count", (long long)count);
        return false;
    }
    if (count > n)
        return addColumns(-1, count - n, msgs);
    return deleteColumns(int(count), n - count, msgs);
}

// newPositions[i] is the absolute index that row position + i moves to. With position 2 and {4, 2,
// 3}, row 2 goes to 4, row 3 to 2 and row 4 to 3. Selection flags travel with the records, so the
// selected count needs no update, while parents follow from the levels in the new order.
bool KxGridModel::reorderRows(const int* newPositions, int position, int64_t count,
                              KtMessageList& msgs) {
    RowList& list = rows_[KxCONTENT];
    int64_t n = int64_t(list.size());
    if (position < 0 || count < 0 || position > n || count > n - position) {
        msgs.warning("cannot reorder %lld rows at %d (%lld rows)", (long long)count, position,
                     (long long)n);
        return false;
    }
    if (count == 0)
        return true;
    if (!newPositions) {
        msgs.warning("no new positions given");
        return false;
    }
    // Both work arrays are allocated before a row moves, because a failure halfway would leave
    // null entries in the list.
    std::vector<unsigned char> seen;
    RowList moved;
    bool ok = allocating(msgs, [&] {
        seen.assign(size_t(count), 0);
        moved.resize(size_t(count));
    });
    if (!ok)
        return false;
    for (int64_t i = 0; i < count; i++) {
        // Count targets, each inside the range and none repeated, must fill the range exactly, so
        // this loop proves a permutation. It finishes before the first move, so a refused call
        // leaves the order alone.
        int64_t to = int64_t(newPositions[i]) - position;
        if (to < 0 || to >= count || seen[size_t(to)]) {
            msgs.warning("the new positions are no permutation of rows %d to %lld", position,
                         (long long)(position + count - 1));
            return false;
        }
        seen[size_t(to)] = 1;
    }
    for (int64_t i = 0; i < count; i++)
        moved[size_t(newPositions[i] - position)] = std::move(list[size_t(position + i)]);
    for (int64_t i = 0; i < count; i++)
        list[size_t(position + i)] = std::move(moved[size_t(i)]);
    if (focusRow_ >= position && focusRow_ < position + count)
        focusRow_ = newPositions[focusRow_ - position];
    if (selCellRow_ >= position && selCellRow_ < position + count)
        selCellRow_ = newPositions[selCellRow_ - position];
    afterStructureChange();
    return true;
}

// Splits data at '|' and writes the fields to consecutive cells from column on. An empty field
// leaves its cell's text as it is: "a||c" at column 0 sets columns 0 and 2 only. There is no
// escape for '|' within a field.
bool KxGridModel::setStrings(unsigned char rowType, int row, int column, const char* data,
                             KtMessageList& msgs) {
    if (!data) {
        msgs.warning("no strings given");
        return false;
    }
    if (!checkRow(rowType, row, msgs) || !checkColumn(column, msgs))
        return false;
    std::vector<std::string> fields;
    bool ok = allocating(msgs, [&] {
        const char* start = data;
        for (const char* p = data;; p++) {
            if (*p == '|' || *p == '\0') {
                fields.emplace_back(start, size_t(p - start));
                if (*p == '\0')
                    break;
                start = p + 1;
            }
        }
    });
    if (!ok)
        return false;
    // Empty fields count as well, so "a|" needs two columns. The test comes before the first
    // write, so a string with too many fields changes no cell.
    if (int64_t(column) + int64_t(fields.size()) > columnCount()) {
        msgs.warning("%d fields from column %d exceed the %d columns", int(fields.size()), column,
                     columnCount());
        return false;
    }
    KxGridRowRec* r = (*rows(rowType))[size_t(row)].get();
    for (size_t i = 0; i < fields.size(); i++)
        if (!fields[i].empty())
            r->cells[size_t(column) + i].text.swap(fields[i]);
    return true;
}

// Inserts rows with given levels, putting text and pixmap in column 0, which is why a column must
// exist. Unlike in addRows, a position past the end appends. All levels are checked before
// anything is built.
bool KxGridModel::addTreeRows(const TreeRow* defs, int64_t count, int position,
                              KtMessageList& msgs) {
    RowList& list = rows_[KxCONTENT];
    int64_t n = int64_t(list.size());
    if (count < 0 || count > maxCount - n) {
        msgs.warning("cannot add %lld rows to %lld", (long long)count, (long long)n);
        return false;
    }
    if (position < -1) {
        msgs.warning("position %d is out of range (%lld rows)", position, (long long)n);
        return false;
    }
    if (count == 0)
        return true;
    if (!defs) {
        msgs.warning("no row definitions given");
        return false;
    }
    if (columns_.empty()) {
        msgs.warning("the tree has no column");
        return false;
    }
    int at = position < 0 || position > n ? int(n) : position;
    // prev is the level of the row above the one being checked, and -1 means there is none, in
    // which case the first new row may have any level up to maxLevel. Otherwise a row may go at
    // most one level deeper than the one above: after level 1, level 2 passes and level 3 is
    // refused.
    int prev = at > 0 ? list[size_t(at - 1)]->level : -1;
    for (int64_t i = 0; i < count; i++) {
        int level = defs[i].level;
        if (level < 0 || level > maxLevel) {
            msgs.warning("level %d of row definition %lld is out of range", level, (long long)i);
            return false;
        }
        if (prev >= 0 && level > prev + 1) {
            msgs.warning("row definition %lld jumps from level %d to %d", (long long)i, prev,
                         level);
            return false;
        }
        prev = level;
    }
    // prev now holds the last new row's level. The existing row that ends up below it must obey
    // the same rule, or the insertion would leave it more than one level deeper than its new
    // predecessor.
    if (at < n && list[size_t(at)]->level > prev + 1) {
        msgs.warning("the row after the new rows would jump from level %d to %d", prev,
                     list[size_t(at)]->level);
        return false;
    }
    bool ok = allocating(msgs, [&] {
        RowList added;
        added.reserve(size_t(count));
        for (int64_t i = 0; i < count; i++) {
            auto r = newRow();
            const TreeRow& d = defs[i];
            r->level = d.level;
            r->expands = d.expands;
            r->isExpanded = d.isExpanded;
            KxGridCell& c = r->cells[0];
            c.text = d.text;
            c.pixmap = d.pixmap;
            c.pixmapMask = d.pixmask;
            c.pixmapWidth = d.pixmapWidth;
            c.pixmapHeight = d.pixmapHeight;
            c.pixmapDepth = d.pixmapDepth;
            added.push_back(std::move(r));
        }
        list.reserve(size_t(n + count));
        list.insert(list.begin() + at, std::make_move_iterator(added.begin()),
                    std::make_move_iterator(added.end()));
    });
    if (!ok)
        return false;
    rowsInserted(at, int(count));
    afterStructureChange();
    return true;
}

// A const method that gives out a modifiable record, since constness does not pass through
// unique_ptr. Changing level, isExpanded or selected through it bypasses the cached tables and the
// selected count; setLevel, setExpanded and the selection methods keep those in step.
KxGridRowRec* KxGridModel::row(unsigned char rowType, int index) const {
    const RowList* list = rows(rowType);
    if (!list || index < 0 || index >= int(list->size()))
        return nullptr;
    return (*list)[size_t(index)].get();
}

KxGridColumnRec* KxGridModel::column(int index) const {
    if (index < 0 || index >= columnCount())
        return nullptr;
    return columns_[size_t(index)].get();
}

// The column test against columnCount() is enough to index the row's cells because each row has
// one cell per column.
KxGridCell* KxGridModel::cell(unsigned char rowType, int r, int c) const {
    KxGridRowRec* rec = row(rowType, r);
    if (!rec || c < 0 || c >= columnCount())
        return nullptr;
    return &rec->cells[size_t(c)];
}

// Finds a record's type and index by its address, without reading the record. The outputs are
// written only on success. The maps are rebuilt in full on the first search after rows or columns
// were added, deleted or reordered.
bool KxGridModel::findRow(const KxGridRowRec* rec, unsigned char* rowType, int* index) const {
    if (!indexValid_) {
        rowIndex_.clear();
        // Type and index share one number: row 5 of rows_[1] is stored as 5 * 2 + 1 = 11, and the
        // lookup gets them back as 11 % 2 = 1 and 11 / 2 = 5.
        for (int t = 0; t < 2; t++)
            for (size_t i = 0; i < rows_[t].size(); i++)
                rowIndex_[rows_[t][i].get()] = int64_t(i) * 2 + t;
        columnIndex_.clear();
        for (size_t i = 0; i < columns_.size(); i++)
            columnIndex_[columns_[i].get()] = int(i);
        // Set last, so that a rebuild cut short by an exception is started over by the next
        // search.
        indexValid_ = true;
    }
    auto it = rowIndex_.find(rec);
    if (it == rowIndex_.end())
        return false;
    *rowType = (unsigned char)(it->second % 2);
    *index = int(it->second / 2);
    return true;
}

bool KxGridModel::findColumn(const KxGridColumnRec* rec, int* index) const {
    unsigned char t;
    int i;
    // Null is not a key, as no stored record is null, so this search finds nothing and leaves t
    // and i unset; neither is read.
    findRow(nullptr, &t, &i); // rebuilds both maps when needed
    auto it = columnIndex_.find(rec);
    if (it == columnIndex_.end())
        return false;
    *index = it->second;
    return true;
}

// Computes parents, sibling flags and shown rows in one pass over the content rows. For levels 0,
// 1, 1, 0 with row 0 collapsed, the parents are -1, 0, 0, -1, rows 0 and 1 have a next sibling,
// shown is {0, 3} and shownIndex is 0, -1, -1, 1.
void KxGridModel::updateStructure() const {
    if (structureValid_)
        return;
    const RowList& list = rows_[KxCONTENT];
    size_t n = list.size();
    // Built aside and swapped in, so that running out of memory keeps the previous tables (the
    // readers check their bounds) and the next reader tries again.
    std::vector<int> parent, shown, shownIndex;
    std::vector<unsigned char> nextSibling;
    try {
        parent.assign(n, -1);
        nextSibling.assign(n, 0);
        shownIndex.assign(n, -1);
        shown.reserve(n);
        // Holds the chain of open ancestors, with levels rising towards the top. Each row is
        // pushed once and popped at most once, so the pass stays linear however deep the tree is.
        std::vector<int> stack;
        std::vector<unsigned char> visible(n, 0);
        for (size_t i = 0; i < n; i++) {
            int level = list[i]->level;
            // Rows at the same or a deeper level cannot be the parent of row i, so they are closed
            // here. One at exactly the same level has just met its next sibling; a deeper one ends
            // without another.
            while (!stack.empty() && list[size_t(stack.back())]->level >= level) {
                if (list[size_t(stack.back())]->level == level)
                    nextSibling[size_t(stack.back())] = 1;
                stack.pop_back();
            }
            int p = stack.empty() ? -1 : stack.back();
            parent[i] = p;
            stack.push_back(int(i));
            // The parent lies above and is already decided, so testing it alone covers all
            // ancestors. Only isExpanded counts here; the expands flag has no effect on what is
            // shown.
            visible[i] = p < 0 || (visible[size_t(p)] && list[size_t(p)]->isExpanded);
            if (visible[i]) {
                shownIndex[i] = int(shown.size());
                shown.push_back(int(i));
            }
        }
    } catch (const std::bad_alloc&) {
        KtDefaultMessageList.warning(
            "not enough memory to rebuild the tree tables; the previous ones are kept");
        return;
    }
    parent_.swap(parent);
    nextSibling_.swap(nextSibling);
    shown_.swap(shown);
    shownIndex_.swap(shownIndex);
    structureValid_ = true;
}

// Accepts a level that keeps both neighbours within one step downwards. Between a row of level 1
// and a row of level 3, only level 2 passes. The first row has no row above to limit it.
bool KxGridModel::setLevel(int r, int level, KtMessageList& msgs) {
    if (!checkRow(KxCONTENT, r, msgs))
        return false;
    if (level < 0 || level > maxLevel) {
        msgs.warning("level %d is out of range", level);
        return false;
    }
    const RowList& list = rows_[KxCONTENT];
    if (r > 0 && level > list[size_t(r - 1)]->level + 1) {
        msgs.warning("level %d of row %d jumps from level %d above it", level, r,
                     list[size_t(r - 1)]->level);
        return false;
    }
    if (r + 1 < int(list.size()) && list[size_t(r + 1)]->level > level + 1) {
        msgs.warning("level %d of row %d makes the row below jump to level %d", level, r,
                     list[size_t(r + 1)]->level);
        return false;
    }
    list[size_t(r)]->level = level;
    keepFocusShown();
    return true;
}

bool KxGridModel::setExpanded(int r, bool expanded, KtMessageList& msgs) {
    if (!checkRow(KxCONTENT, r, msgs))
        return false;
    rows_[KxCONTENT][size_t(r)]->isExpanded = expanded;
    keepFocusShown();
    return true;
}

int KxGridModel::parentOf(int r) const {
    updateStructure();
    return r >= 0 && r < int(parent_.size()) ? parent_[size_t(r)] : -1;
}

bool KxGridModel::hasNextSibling(int r) const {
    updateStructure();
    return r >= 0 && r < int(nextSibling_.size()) && nextSibling_[size_t(r)];
}

bool KxGridModel::isShown(int r) const {
    return shownIndex(r) >= 0;
}

// The returned reference is to the cached table, in ascending row order. Its contents are replaced
// by the next rebuild, so it should not be kept across a change to rows, levels or expansion.
const std::vector<int>& KxGridModel::shownRows() const {
    updateStructure();
    return shown_;
}

// Translates a row index to its place among the shown rows, the unit that scroll positions use; -1
// stands for a hidden or unknown row.
int KxGridModel::shownIndex(int r) const {
    updateStructure();
    return r >= 0 && r < int(shownIndex_.size()) ? shownIndex_[size_t(r)] : -1;
}

// Records which column carries the sort arrow and leaves the row order alone. Setting a direction
// clears the other columns, so at most one has an arrow; KxSORT_NONE clears just column c.
bool KxGridModel::setSortType(int c, unsigned char sortType, KtMessageList& msgs) {
    if (!checkColumn(c, msgs))
        return false;
    if (sortType > KxSORT_DESCENDING) {
        msgs.warning("unknown sort type %d", int(sortType));
        return false;
    }
    if (sortType != KxSORT_NONE)
        for (auto& col : columns_)
            col->sortType = KxSORT_NONE;
    columns_[size_t(c)]->sortType = sortType;
    return true;
}

// Leaves the existing selection in place, so several rows can still be selected after a change to
// a single-row policy. The next successful selectRow reduces them to one.
bool KxGridModel::setSelectionPolicy(unsigned char policy, KtMessageList& msgs) {
    if (policy < KxSELECT_NONE || policy > KxSELECT_CELL) {
        msgs.warning("unknown selection policy %d", int(policy));
        return false;
    }
    policy_ = policy;
    return true;
}

// Changes the flag and the selected count together, and the early stops in the selection loops
// depend on that count being exact. A row already in the wanted state adds no entry, so changes
// lists real transitions only; it may be null.
void KxGridModel::changeSelection(KxGridRowRec& r, int index, bool on,
                                  std::vector<KxGridSelectionChange>* changes) {
    if (r.selected == on)
        return;
    r.selected = on;
    selectedCount_ += on ? 1 : -1;
    if (changes)
        changes->push_back({index, on});
}

bool KxGridModel::selectRow(int r, std::vector<KxGridSelectionChange>* changes,
                            KtMessageList& msgs) {
    if (!checkRow(KxCONTENT, r, msgs))
        return false;
    if (policy_ == KxSELECT_NONE) {
        msgs.warning("the selection policy selects no rows");
        return false;
    }
    RowList& list = rows_[KxCONTENT];
    // Stops as soon as no other row can be selected. With rows 1, 4 and 7 selected and r = 4, it
    // deselects 1 and 7, the count reaches 1 and the loop ends; changes then holds just those two.
    // Every policy other than multiple-row behaves this way.
    if (policy_ != KxSELECT_MULTIPLE_ROW && selectedCount_ > 0)
        for (size_t i = 0; i < list.size() && selectedCount_ > (list[size_t(r)]->selected ? 1 : 0);
             i++)
            if (int(i) != r)
                changeSelection(*list[i], int(i), false, changes);
    changeSelection(*list[size_t(r)], r, true, changes);
    return true;
}

bool KxGridModel::deselectRow(int r, std::vector<KxGridSelectionChange>* changes,
                              KtMessageList& msgs) {
    if (!checkRow(KxCONTENT, r, msgs))
        return false;
    changeSelection(*rows_[KxCONTENT][size_t(r)], r, false, changes);
    return true;
}

void KxGridModel::deselectAllRows(std::vector<KxGridSelectionChange>* changes) {
    RowList& list = rows_[KxCONTENT];
    for (size_t i = 0; i < list.size() && selectedCount_ > 0; i++)
        changeSelection(*list[i], int(i), false, changes);
}

bool KxGridModel::selectAllRows(std::vector<KxGridSelectionChange>* changes, KtMessageList& msgs) {
    if (policy_ != KxSELECT_MULTIPLE_ROW) {
        msgs.warning("only the multiple-row policy selects all rows");
        return false;
    }
    RowList& list = rows_[KxCONTENT];
    for (size_t i = 0; i < list.size(); i++)
        changeSelection(*list[i], int(i), true, changes);
    return true;
}

bool KxGridModel::isSelected(int r) const {
    KxGridRowRec* rec = row(KxCONTENT, r);
    return rec && rec->selected;
}

std::vector<int> KxGridModel::selectedRows() const {
    std::vector<int> out;
    out.reserve(size_t(selectedCount_));
    const RowList& list = rows_[KxCONTENT];
    for (size_t i = 0; i < list.size() && int(out.size()) < selectedCount_; i++)
        if (list[i]->selected)
            out.push_back(int(i));
    return out;
}

// An invalid cell clears the selected cell without a message, so passing -1, -1 is a way to reset
// it. Both members are set together, and the row selection flags are not involved.
void KxGridModel::setSelectedCell(int r, int c) {
    if (cell(KxCONTENT, r, c)) {
        selCellRow_ = r;
        selCellColumn_ = c;
    } else {
        selCellRow_ = selCellColumn_ = -1;
    }
}

bool KxGridModel::setFocus(int r, int c, KtMessageList& msgs) {
    if (!checkRow(KxCONTENT, r, msgs) || !checkColumn(c, msgs))
        return false;
    focusRow_ = r;
    focusColumn_ = c;
    return true;
}

// Negative sizes become 0. Scroll offsets are left alone, because their getters clamp against the
// new size.
void KxGridModel::setViewSize(int width, int height) {
    viewWidth_ = std::max(0, width);
    viewHeight_ = std::max(0, height);
}

// A height of 0 or less in the record means the default row height; a row that does not exist has
// height 0.
int KxGridModel::rowHeight(unsigned char rowType, int r) const {
    KxGridRowRec* rec = row(rowType, r);
    if (!rec)
        return 0;
    return rec->height > 0 ? rec->height : defaultRowHeight_;
}

int KxGridModel::headingHeight() const {
    int h = 0;
    for (int i = 0; i < rowCount(KxHEADING); i++)
        h += rowHeight(KxHEADING, i);
    return h;
}

// Summed in 64 bits and capped at 0x3fffffff, so adding two capped values still fits an int. At
// the widest column, 65535, the cap is reached with 16385 columns.
int KxGridModel::totalColumnWidth() const {
    int64_t w = 0;
    for (const auto& c : columns_)
        w += c->width;
    return int(std::min<int64_t>(w, 0x3fffffff));
}

int KxGridModel::contentHeightOfShownRows() const {
    int64_t h = 0;
    for (int r : shownRows())
        h += rowHeight(KxCONTENT, r);
    return int(std::min<int64_t>(h, 0x3fffffff));
}

// The left edge of column c before horizontal scrolling, as the sum of the widths before it. A c
// beyond the last column gives the total width.
int KxGridModel::columnX(int c) const {
    int64_t x = 0;
    for (int i = 0; i < c && i < columnCount(); i++)
        x += columns_[size_t(i)]->width;
    return int(std::min<int64_t>(x, 0x3fffffff));
}

// Finds the smallest position from which all remaining shown rows fit below the headings, walking
// up from the last one. With a 100-pixel view and ten 30-pixel rows, three rows use 90 and a
// fourth would need 120, so the result is 7.
int KxGridModel::maxScrollPosition() const {
    const std::vector<int>& shown = shownRows();
    int n = int(shown.size());
    if (n == 0)
        return 0;
    int view = std::max(0, viewHeight_ - headingHeight());
    int p = n;
    int64_t acc = 0;
    while (p > 0) {
        int h = rowHeight(KxCONTENT, shown[size_t(p - 1)]);
        if (acc + h > view)
            break;
        acc += h;
        p--;
    }
    // When even the last row is taller than the view, p is still n; the limit keeps the position
    // on an existing row.
    return std::min(p, n - 1);
}

// Clamps on every read because row deletion, collapsing and resizing leave scrollPos_ untouched. A
// stored position that is too large for now takes effect again if the grid grows back.
int KxGridModel::scrollPosition() const {
    return std::clamp(scrollPos_, 0, maxScrollPosition());
}

void KxGridModel::setScrollPosition(int position) {
    scrollPos_ = std::clamp(position, 0, maxScrollPosition());
}

int KxGridModel::scrollRow() const {
    const std::vector<int>& shown = shownRows();
    return shown.empty() ? 0 : shown[size_t(scrollPosition())];
}

// A hidden row scrolls to the next shown row below it: with shown rows {0, 3, 5}, row 1 gives
// position 1, which is row 3. Near the end the position is clamped, so r need not become the top
// row. Row 0 is accepted in an empty grid, matching what scrollRow returns there.
bool KxGridModel::setScrollRow(int r, KtMessageList& msgs) {
    if (rowCount(KxCONTENT) == 0 && r == 0)
        return true;
    if (!checkRow(KxCONTENT, r, msgs))
        return false;
    const std::vector<int>& shown = shownRows();
    setScrollPosition(int(std::lower_bound(shown.begin(), shown.end(), r) - shown.begin()));
    return true;
}

int KxGridModel::maxHorizontalOffset() const {
    return std::max(0, totalColumnWidth() - viewWidth_);
}

int KxGridModel::horizontalOffset() const {
    return std::clamp(hOffset_, 0, maxHorizontalOffset());
}

void KxGridModel::setHorizontalOffset(int offset) {
    hOffset_ = std::clamp(offset, 0, maxHorizontalOffset());
}

// Counts the shown rows that fit completely from position on; a partly visible row at the bottom
// is left out. A 100-pixel view with 30-pixel rows gives 3.
int KxGridModel::rowsFittingFrom(int position) const {
    const std::vector<int>& shown = shownRows();
    int view = std::max(0, viewHeight_ - headingHeight());
    int count = 0;
    int64_t acc = 0;
    for (size_t k = size_t(std::max(0, position)); k < shown.size(); k++) {
        acc += rowHeight(KxCONTENT, shown[k]);
        // The top row counts even when it is taller than the view: it is shown from its top.
        if (acc > view && (count > 0 || view == 0))
            break;
        count++;
    }
    return count;
}

bool KxGridModel::rowIsVisible(int r) const {
    int k = shownIndex(r);
    int pos = scrollPosition();
    // Also rejects hidden rows, whose index is -1 while the scroll position is at least 0.
    if (k < pos)
        return false;
    return k - pos < rowsFittingFrom(pos);
}

// Scrolls no further than needed: a row above the view becomes the top row, one below becomes the
// last that fits completely. A hidden row gives false without a message, and its ancestors are not
// expanded.
bool KxGridModel::makeRowVisible(int r, KtMessageList& msgs) {
    if (!checkRow(KxCONTENT, r, msgs))
        return false;
    int k = shownIndex(r);
    if (k < 0)
        return false;
    if (rowIsVisible(r))
        return true;
    if (k < scrollPosition()) {
        setScrollPosition(k);
        return true;
    }
    const std::vector<int>& shown = shownRows();
    int view = std::max(0, viewHeight_ - headingHeight());
    // Walks up from the row while the rows above it still fit. With a 100-pixel view, 30-pixel
    // rows and k = 5, it takes in 4 and 3 for 90 pixels and stops, so position 3 shows rows 3 to
    // 5. A row taller than the view ends up at the top.
    int p = k;
    int64_t acc = rowHeight(KxCONTENT, r);
    while (p > 0 && acc + rowHeight(KxCONTENT, shown[size_t(p - 1)]) <= view) {
        acc += rowHeight(KxCONTENT, shown[size_t(p - 1)]);
        p--;
    }
    setScrollPosition(p);
    return true;
}

// Maps a view pixel to a cell, writing the outputs only when one is hit. Headings scroll sideways
// with the columns but not vertically, so the horizontal offset applies to both row types and the
// scroll position to content rows alone.
bool KxGridModel::xyToRowColumn(int x, int y, unsigned char* rowType, int* r, int* c) const {
    if (x < 0 || y < 0 || x >= viewWidth_ || y >= viewHeight_)
        return false;
    int64_t cx = int64_t(x) + horizontalOffset();
    int col = -1;
    int64_t acc = 0;
    for (size_t i = 0; i < columns_.size(); i++) {
        acc += columns_[i]->width;
        // The right edge is exclusive and a column of width 0 cannot be hit. With widths 50, 0 and
        // 40, cx = 50 falls in column 2.
        if (cx < acc) {
            col = int(i);
            break;
        }
    }
    if (col < 0)
        return false;
    int heading = headingHeight();
    if (y < heading) {
        int64_t top = 0;
        for (int i = 0; i < rowCount(KxHEADING); i++) {
            top += rowHeight(KxHEADING, i);
            if (y < top) {
                *rowType = KxHEADING;
                *r = i;
                *c = col;
                return true;
            }
        }
        return false;
    }
    const std::vector<int>& shown = shownRows();
    int64_t top = heading;
    for (size_t k = size_t(scrollPosition()); k < shown.size() && top < viewHeight_; k++) {
        top += rowHeight(KxCONTENT, shown[k]);
        if (y < top) {
            *rowType = KxCONTENT;
            *r = shown[k];
            *c = col;
            return true;
        }
    }
    return false;
}

// Gives a cell's rectangle in view coordinates, the reverse of xyToRowColumn, and leaves rect
// untouched when the cell lies outside the view. Without clipped, the rectangle of a partly
// visible cell may reach beyond the view.
bool KxGridModel::rowColumnToXY(unsigned char rowType, int r, int c, bool clipped,
                                KxGridRect* rect) const {
    if (!row(rowType, r) || c < 0 || c >= columnCount())
        return false;
    int64_t y = 0;
    int heading = headingHeight();
    if (rowType == KxHEADING) {
        for (int i = 0; i < r; i++)
            y += rowHeight(KxHEADING, i);
    } else {
        int k = shownIndex(r);
        int pos = scrollPosition();
        // Covers rows scrolled off the top and also hidden rows, whose index is -1.
        if (k < pos)
            return false;
        const std::vector<int>& shown = shownRows();
        y = heading;
        // Stops once y has passed the view's lower edge, so a far-off row does not cost a walk
        // over all rows before it; the test below then rejects it.
        for (int i = pos; i < k && y < viewHeight_; i++)
            y += rowHeight(KxCONTENT, shown[size_t(i)]);
    }
    if (y >= viewHeight_)
        return false;
    int64_t x = int64_t(columnX(c)) - horizontalOffset();
    int64_t w = columns_[size_t(c)]->width;
    int64_t h = rowHeight(rowType, r);
    if (x + w <= 0 || x >= viewWidth_ || w == 0)
        return false;
    // Cuts the rectangle to the view, and content rows also to the area below the headings. A
    // 50-pixel column starting at x = -20 becomes x = 0 with width 30.
    if (clipped) {
        int64_t top = rowType == KxHEADING ? 0 : heading;
        int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, top);
        int64_t x1 = std::min<int64_t>(x + w, viewWidth_),
                y1 = std::min<int64_t>(y + h, viewHeight_);
        if (x1 <= x0 || y1 <= y0)
            return false;
        x = x0;
        y = y0;
        w = x1 - x0;
        h = y1 - y0;
    }
    rect->x = int(x);
    rect->y = int(y);
    rect->width = int(w);
    rect->height = int(h);
    return true;
}

// Checks the rules the other methods rely on and stops at the first one broken, describing it in
// why unless that is null. It changes no rows or columns, but it may rebuild the cached tree
// tables through shownRows.
bool KxGridModel::checkInvariants(std::string* why) const {
    auto fail = [&](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    int selected = 0;
    for (int t = 0; t < 2; t++)
        for (const auto& r : rows_[t]) {
            if (r->cells.size() != columns_.size())
                return fail("a row's cell count differs from the column count");
            if (t == KxCONTENT && r->selected)
                selected++;
            if (t == KxHEADING && r->selected)
                return fail("a heading row is selected");
        }
    if (selected != selectedCount_)
        return fail("the selected row count is wrong");
    int n = rowCount(KxCONTENT);
    if (focusRow_ < -1 || focusRow_ >= n || focusColumn_ < -1 || focusColumn_ >= columnCount())
        return fail("the focus is out of range");
    // Row and column of the selected cell must be both set or both unset; one without the other is
    // an error even if it is in range.
    if ((selCellRow_ < 0) != (selCellColumn_ < 0) || selCellRow_ >= n ||
        selCellColumn_ >= columnCount())
        return fail("the selected cell is out of range");
    int sorted = 0;
    for (const auto& c : columns_)
        if (c->sortType != KxSORT_NONE)
            sorted++;
    if (sorted > 1)
        return fail("more than one column has a sort arrow");
    const std::vector<int>& shown = shownRows();
    // Shown rows must rise strictly, which the binary search in setScrollRow needs, and shownIndex
    // must be the exact reverse of the list.
    for (size_t k = 0; k < shown.size(); k++)
        if (shownIndex(shown[k]) != int(k) || (k > 0 && shown[k] <= shown[k - 1]))
            return fail("the shown rows are inconsistent");
    for (int i = 0; i < n; i++)
        if (parentOf(i) >= i ||
            (parentOf(i) >= 0 && row(KxCONTENT, parentOf(i))->level >= row(KxCONTENT, i)->level))
            return fail("a parent is not above its child with a lower level");
    int pos = scrollPosition();
    // Position 0 is allowed without shown rows, so an empty grid passes; any larger position must
    // name a shown row.
    if (pos < 0 || pos > maxScrollPosition() || (pos > 0 && pos >= int(shown.size())))
        return fail("the scroll position is out of range");
    if (horizontalOffset() < 0 || horizontalOffset() > maxHorizontalOffset())
        return fail("the horizontal offset is out of range");
    return true;
}
