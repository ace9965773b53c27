// A fresh short-cut table for the tests and fuzz harnesses of the short-cut table and its file:
// every function removed and every disable switch off.
#pragma once

#include "widgets/KwShortCut.h"

namespace kwtest {

inline void clearShortCutTable() {
    KtDArray<KwShortCut> all;
    KwGetShortCuts(all);
    for (int i = 0; i < all.count(); ++i) {
        KwRemoveShortCutFunction(all[i].functionName.chars());
        KwRemoveExtraShortCutFunction(all[i].functionName.chars());
    }
    KwDisableModifiedShortCuts(false, false, false);
    KwDisablePlainShortCuts(false);
    KwSetIntegerFieldFocus(false);
    KwSetFloatFieldFocus(false);
    KwSetTimecodeFieldFocus(false);
}

} // namespace kwtest
