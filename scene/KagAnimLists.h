// Small operations on the animation's lists of pointers (KtList of T*) and on its tree:
// membership, the removal of the first equal entry, a copy of the entries for walks that must
// not see the list change under them, and whether any animation of a subtree passes a test.
#pragma once

#include <vector>

#include "toolkit/KtList.h"

namespace kaglist {

template <class T> std::vector<T*> items(const KtList<T*>& list) {
    std::vector<T*> out;
    out.reserve(size_t(list.count()));
    for (KtDLListReadCursor c(list); !c.atEnd(); c.next())
        out.push_back(*static_cast<T* const*>(c.data()));
    return out;
}

template <class T> int indexOf(const KtList<T*>& list, const T* p) {
    int i = 0;
    for (KtDLListReadCursor c(list); !c.atEnd(); c.next(), ++i)
        if (*static_cast<T* const*>(c.data()) == p)
            return i;
    return -1;
}

template <class T> bool contains(const KtList<T*>& list, const T* p) {
    return indexOf(list, p) != -1;
}

// True when an entry was taken out.
template <class T> bool removeFirst(KtList<T*>& list, const T* p) {
    const int i = indexOf(list, p);
    if (i == -1)
        return false;
    delete static_cast<T**>(list.removeAt(i));
    return true;
}

} // namespace kaglist

namespace kagtree {

// Whether the animation or any animation below it answers true.
template <class Anim, class Pred> bool any(const Anim& anim, Pred pred) {
    if (pred(anim))
        return true;
    for (const Anim* s : anim.subAnimations)
        if (any(*s, pred))
            return true;
    return false;
}

} // namespace kagtree
