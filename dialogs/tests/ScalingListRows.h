// Finding rows of the editor's "Scaling" list by kind, for the tests of its commands.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editor/motif/MotifScalingGroupList.h"

namespace scalingrows {

// The first row of the kind below the list's root, breadth first, that passes the test (any
// row of the kind without one); null, with a test failure, when there is none.
template <class Row>
Row* find(MotifScalingGroupList& list, const std::function<bool(Row*)>& test = nullptr) {
    std::vector<KwHListItem*> pending = list.root().childVector();
    for (size_t i = 0; i < pending.size(); ++i) {
        if (Row* r = dynamic_cast<Row*>(pending[i]))
            if (!test || test(r))
                return r;
        for (KwHListItem* child : pending[i]->childVector())
            pending.push_back(child);
    }
    ADD_FAILURE() << "no such row";
    return nullptr;
}

} // namespace scalingrows
