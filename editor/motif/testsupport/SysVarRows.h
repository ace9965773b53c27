// The row of a system variable in the "SysVar" list, for the tests of its commands.
#pragma once

#include "editor/motif/MotifSysVarGroupList.h"

namespace editortest {

// The list's row of the variable; null when the list shows none.
inline MotifSVItem* sysVarRow(MotifSysVarGroupList& list, int id) {
    KtDArray<MotifProbSpecItem*> items = list.allItems();
    for (int i = 0; i < items.count(); ++i)
        if (MotifSVItem* row = dynamic_cast<MotifSVItem*>(items[i]))
            if (row->id() == id)
                return row;
    return nullptr;
}

} // namespace editortest
