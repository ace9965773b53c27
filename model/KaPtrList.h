// Helpers over the graphic model's owning lists of pointers (KtList<T*>): visiting, deleting
// and removing entries.
#pragma once

#include "toolkit/KtList.h"

// Calls f(T*) for every live entry, in order.
template <class T, class F> void KaForEachPtr(const KtList<T*>& list, F f) {
    for (Kt_DLListNode* n = list.head(); n; n = n->next)
        if (!n->deleted)
            f(*static_cast<T**>(n->data));
}

// Deletes every pointee and empties the list.
template <class T> void KaDeleteAllPtrs(KtList<T*>& list) {
    while (list.count() != 0) {
        T** holder = static_cast<T**>(list.removeNode(list.lastNode()));
        delete *holder;
        delete holder;
    }
}

// Takes the first entry equal to p out of the list (the pointee is not deleted); false when the
// list does not hold it.
template <class T> bool KaRemovePtr(KtList<T*>& list, const T* p) {
    for (Kt_DLListNode* n = list.head(); n; n = n->next)
        if (!n->deleted && *static_cast<T**>(n->data) == p) {
            delete static_cast<T**>(list.removeNode(n));
            return true;
        }
    return false;
}

// The last live entry, or null.
template <class T> T* KaLastPtr(const KtList<T*>& list) {
    Kt_DLListNode* n = list.lastNode();
    return n ? *static_cast<T**>(n->data) : nullptr;
}
