// The toolkit's table view: rows of text, toggle and pixmap cells over the project's grid
// widget, each row carrying one client pointer (its closure), with a heading row and sort
// indicator, an optional title line with pattern selection above, an optional child area and
// button row below, and item bubbles. The table keeps its own copy of every row; stored row i
// is content row i of the grid. Owners configure a table before creating its widgets.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"
#include "widgets/KuTableBase.h"
#include "widgets/KwArgList.h"
#include "widgets/KwListAccessories.h"
#include "widgets/KwListBtns.h"
#include "widgets/KwListTitle.h"

// One stored cell: at most one of a text, a toggle state and a pixmap.
struct KuTableCell {
    KtStr text; // null: no text
    bool toggle = false;
    bool noToggle = true;
    unsigned long pixmap = 0;
    bool noPixmap = true;

    void setText(const KtStr& value) {
        text = value;
        noToggle = true;
        noPixmap = true;
    }
    void setToggle(bool state) {
        text = KtStr();
        toggle = state;
        noToggle = false;
        noPixmap = true;
    }
    void setPixmap(unsigned long value) {
        text = KtStr();
        pixmap = value;
        noPixmap = false;
        noToggle = true;
    }
};

struct KuTableRow {
    std::vector<KuTableCell> cells;
    void* closure = nullptr; // the client's, never dereferenced
};

// The row storage over the table interface.
template <class P> class KuTable : public KuTableBase {
public:
    void removeAllRows() override {
        deleteAllRows();
        rows.clear();
        buttons().update();
    }
    // The stored cell; an empty cell for an index outside the rows or their cells.
    const KuTableCell& cell(int row, int column) const {
        static const KuTableCell none;
        if (row < 0 || row >= int(rows.size()) || column < 0 ||
            column >= int(rows[size_t(row)].cells.size()))
            return none;
        return rows[size_t(row)].cells[size_t(column)];
    }
    void setStoredToggle(int row, int column, bool state) override {
        if (KuTableCell* c = cellSlot(row, column))
            c->setToggle(state);
    }

    virtual void showToggleCell(int row, int column, bool state) = 0;
    virtual void showPixmapCell(int row, int column, const KuTableCell& cell) = 0;
    virtual void showTextCell(int row, int column, const KuTableCell& cell) = 0;

    const std::vector<KuTableRow>& storedRows() const { return rows; }

protected:
    ~KuTable() {}
    // The cell to write, grown into a row that has fewer cells than the column; null for a
    // row or column outside the table.
    KuTableCell* cellSlot(int row, int column) {
        if (row < 0 || row >= int(rows.size()) || column < 0)
            return nullptr;
        std::vector<KuTableCell>& cells = rows[size_t(row)].cells;
        if (column >= int(cells.size()))
            cells.resize(size_t(column) + 1);
        return &cells[size_t(column)];
    }

    std::vector<KuTableRow> rows;
};

struct KwTablePolicy {};

// Final: tables are deleted through their own type, the interface has no virtual destructor.
class KwTable final : public KuTable<KwTablePolicy> {
public:
    typedef void (*CellChangedCallback)(KwTable* table, int row, int column, void* userData);

    class TitleClient : public KwListTitleClient<KwTable> {
    public:
        explicit TitleClient(KwTable* table) : KwListTitleClient<KwTable>(table) {}
        bool isMultiSelect() override;
        bool hasSelection() override;
        int selectedPosition() override;
        void selectPosition(int position, bool notify) override;
        void selectPositions(const KtArray<int>& positions, bool notify) override;
        void selectAll() override {}
        void deselectAll(bool notify) override;
        void showSelection() override;
        KtDArray<KtStr> itemTexts() override;
        KtArray<void*> closures() override;
    };
    class BtnsClient : public KuListBtnsClient<KwTable> {
    public:
        explicit BtnsClient(KwTable* table) : KuListBtnsClient<KwTable>(table) {}
        bool hasSelection() override;
        KtArray<int> selectedPositions() override;
        int topPosition() override;
        int bottomPosition() override;
        void swapItems(int a, int b) override;
        void selectPosition(int position, bool notify) override;
        void setTopPosition(int position) override;
        void setBottomPosition(int position) override;
        int itemCount() override;
    };
    class ItemBubbleClient : public KwListItemBubbleHandler::ListClient {
    public:
        explicit ItemBubbleClient(KwTable* table) : _table(table) {}
        bool cellAt(int* row, int* column, int x, int y) override;
        int rowCount() override;
        int columnCount() override;
        KtStr cellText(int row, int column) override;
        Widget widget() override;

    private:
        KwTable* _table;
    };

    KwTable();
    // Removes the table's callbacks and handlers and destroys its form, so that nothing
    // left on the widgets calls a freed table.
    ~KwTable();
    KwTable(const KwTable&) = delete;
    KwTable& operator=(const KwTable&) = delete;

    // The table interface over the grid.
    int rowCount() override;
    bool notCreated() override { return _form == nullptr; }
    void setCellText(int row, int column, const KtStr& text) override;
    void setCellToggle(int row, int column, bool state) override;
    void removeRows(const std::vector<int>& rows) override;
    std::vector<int> selectedRows() override;
    void swapRows(int a, int b) override;
    int selectedRowCount() override;
    bool hasSelection() override;
    void selectRow(int row, bool notify) override;
    void deselectAll(bool notify) override;
    void showSelection() override;
    void freezeLayout() override;
    void thawLayout() override;
    void appendGridRow() override;
    void addColumns() override;
    KwListBtns<KwTable>& buttons() override { return _buttons; }
    bool cellToggleState(int row, int column) override;
    void notifyCellChanged(int row, int column) override;
    void deleteAllRows() override;
    void showColumnTitles(const std::vector<KtStr>& titles) override;
    void showSortIndicator(int column, int direction) override;
    void showToggleCell(int row, int column, bool state) override;
    void showPixmapCell(int row, int column, const KuTableCell& cell) override;
    void showTextCell(int row, int column, const KuTableCell& cell) override;

    // Widgets. The caller's arguments go to the form.
    void create(Widget parent, const char* name, const KwArgList& args);
    void manage();
    void unmanage();
    Widget form() const { return _form; }
    Widget grid() const { return _grid; }
    Widget childArea() const { return _childArea; }

    // Set-up, before create.
    void setSelectionMode(int mode) { selectionMode = mode; }
    static unsigned char selectionPolicyOf(int mode);
    void setTitle(const KtStr& text);
    KwListButton<KwTable>* addButton(const KtStr& label, KwListButton<KwTable>::Activate activate,
                                     void* userData, bool needsSelection, bool isDefault);
    KwListButton<KwTable>* addButton(const KtStr& label, KwListButton<KwTable>::Activate activate,
                                     KwListButton<KwTable>::SensitivityTest test, void* userData,
                                     bool isDefault);
    void setMoveControl(const KtStr& label, KwListBtns<KwTable>::MoveCallback afterMove,
                        void* afterMoveData, KwListBtns<KwTable>::MayMoveTest mayMove,
                        void* mayMoveData, KwListBtns<KwTable>::MoveStateQuery moveState,
                        void* moveStateData, KwListBtns<KwTable>::MoveCallback move,
                        void* moveData);
    void setCellChangedCallback(CellChangedCallback callback, void* userData) {
        _cellChanged = callback;
        _cellChangedData = userData;
    }
    // The button row's default-action callback, run after its default buttons on a double
    // click or Return in the grid.
    void setActivateCallback(KwListBtns<KwTable>::DefaultActionCallback callback,
                             void* userData) {
        _buttons.defaultActionCallback = callback;
        _buttons.defaultActionUserData = userData;
    }

    // Rows.
    void addRow(const std::vector<KtStr>& texts, void* closure);
    void addRow(const KtStr& text, void* closure);
    void appendRows(const std::vector<KuTableRow>& rows);
    void setRows(const std::vector<KuTableRow>& rows);
    void removeRow(int row);
    void removeClosures(const std::vector<void*>& closures);
    int rowOfClosure(void* closure) const;
    void selectRows(const std::vector<int>& rows, bool notify);
    void selectClosures(const std::vector<void*>& closures, bool notify);
    void deselectClosure(void* closure);
    std::vector<void*> selectedClosures();
    std::vector<void*> allClosures() const;
    void setCellTextOfClosure(void* closure, int column, const KtStr& text);
    void setCellPixmap(int row, int column, unsigned long pixmap);
    void setCellPixmapOfClosure(void* closure, int column, unsigned long pixmap);
    KtStr cellText(int row, int column) const;
    std::vector<KtStr> columnTexts(int column) const;
    std::vector<KtStr> rowTexts() const;
    void setRowStrings(int row);
    void setRowsStrings(const std::vector<int>& rows);
    // One column's text in a one-column table.
    void replaceRowText(int row, const KtStr& text) { setCellText(row, 0, text); }

    // Columns and scrolling. One width per column: above 0 a fixed width in characters of the
    // grid's font; 0 an automatic column, as wide as the longest of its title and its cells and
    // resizable by the user; below 0 the same, not resizable. Automatic columns are sized when
    // the rows are replaced and widen for added rows, changed cells and longer titles.
    void setColumnWidths(const std::vector<int>& widths);
    int columnCount();
    int visibleRowCount();
    int topRow();
    int endRow() { return topRow() + visibleRowCount(); }
    void scrollToRow(int row);
    void scrollToBottomRow(int row);
    void scrollToEnd() { scrollToBottomRow(rowCount() - 1); }
    void makeRowVisible(int row);
    int rowHeight(int row);
    int cellContentHeight(int row, int column);
    int columnWidth(int column);
    void autosizeColumns(bool lastOnly);
    void showAllRows();
    // Appends a grid row showing the cells.
    void showRowCells(const std::vector<KuTableCell>& cells);
    // Appends grid rows for rows[first] on, in one grid call.
    void showRowsFrom(size_t first);
    bool setLayoutFrozen(bool frozen);
    void selectionChanged();

private:
    // Shows the cells in grid row r.
    void showCellsOfRow(int r, const std::vector<KuTableCell>& cells);

    // Grid rows from this one on were just added and hold nothing yet (the end while no rows
    // are being filled).
    int _freshRowsFrom = std::numeric_limits<int>::max();
    TitleClient* _titleClient;
    BtnsClient* _btnsClient;
    ItemBubbleClient* _bubbleClient;
    Widget _form;

public:
    KwListTitle<KwTable> title;

private:
    KwListBtns<KwTable> _buttons;

public:
    KwListItemBubbleHandler bubbles;

private:
    Widget _grid;
    Widget _childArea;

public:
    bool childAreaWanted;
    int selectionMode;
    std::vector<int> fixedWidths;
    int visibleRows;
    uint16_t buttonRowOffset;
    uint16_t childAreaOffset;
    bool itemBubblesWanted;

private:
    bool _rowInRange(int row) const { return row >= 0 && row < int(rows.size()); }
    // Sorted, without duplicates and rows outside the table.
    std::vector<int> _cleanRows(const std::vector<int>& in) const;
    void _removeGridCallbacks();
    // Widens the columns that are not of a fixed width where a cell of the content rows
    // first .. first + count - 1 (or of the heading row when count is 0 and first is -1) does
    // not show whole; a fixed column keeps its width.
    void _growColumns(int first, int count);
    // The left and right cell margins of the column, in pixels.
    int _cellMargins(int column) const;
    static void _formDestroyed(Widget, XtPointer, XtPointer);
    static void _rowSelectionChanged(Widget, XtPointer, XtPointer);
    static void _select(Widget, XtPointer, XtPointer);
    static void _activate(Widget, XtPointer, XtPointer);
    static void _valueChanged(Widget, XtPointer, XtPointer);

    CellChangedCallback _cellChanged;
    void* _cellChangedData;
};
