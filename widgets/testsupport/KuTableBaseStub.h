// A table base whose row, selection and layout operations do nothing, for tests and benchmarks
// that exercise only the base's own state (sorting, toggles, titles, reordering) without a grid.
#pragma once

#include <vector>

#include "widgets/KuTableBase.h"

namespace kwtest {

struct KuTableBaseStub : KuTableBase {
    void setCellText(int, int, const KtStr&) override {}
    void setCellToggle(int, int, bool) override {}
    void removeAllRows() override {}
    void removeRows(const std::vector<int>&) override {}
    std::vector<int> selectedRows() override { return {}; }
    int selectedRowCount() override { return 0; }
    bool hasSelection() override { return false; }
    void selectRow(int, bool) override {}
    void deselectAll(bool) override {}
    void showSelection() override {}
    void freezeLayout() override {}
    void thawLayout() override {}
    void appendGridRow() override {}
    KuListBtnsBase& buttons() override { return buttonRow; }
    void deleteAllRows() override {}

    struct NoButtons : KuListBtnsBase {
        bool hasMoveButton() override { return false; }
        void refreshMoveButton() override {}
    } buttonRow;
};

} // namespace kwtest
