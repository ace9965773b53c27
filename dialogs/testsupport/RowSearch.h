// Finding the rows of the editor's trees in tests by kind and content.
#pragma once

#include <functional>
#include <vector>

#include "widgets/KwHList.h"

namespace editorharness {

// The first row of the kind below the root that passes the test (any row of the kind without
// one), depth first in display order; null when none does.
template <class Row> Row* findRow(KwHListItem* root, std::function<bool(Row*)> test = nullptr) {
    std::vector<KwHListItem*> stack{root};
    while (!stack.empty()) {
        KwHListItem* item = stack.back();
        stack.pop_back();
        std::vector<KwHListItem*> children = item->childVector();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
        if (Row* found = dynamic_cast<Row*>(item))
            if (!test || test(found))
                return found;
    }
    return nullptr;
}

} // namespace editorharness
