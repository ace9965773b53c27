// Motion groups: deep copies of trees of motions.
#include "motion/KaMotionGroup.h"

#include <new>

#include "motion/KaMotion.h"

// Handles and nodes call each other to copy or free a whole tree: copy-constructing a handle
// builds a new node, whose assign builds handles for its children, down to nodes without any.
// Destruction takes the same path through clear. A default handle allocates an empty node, so
// dereferencing it needs no null test.
KaMotionGroupRef::KaMotionGroupRef() : _group(new KaMotionGroup()) {}

KaMotionGroupRef::KaMotionGroupRef(const KaMotionGroupRef& other)
    : _group(new KaMotionGroup(*other._group)) {}

KaMotionGroupRef::KaMotionGroupRef(const KaMotionGroup& group) : _group(new KaMotionGroup(group)) {}

KaMotionGroupRef::~KaMotionGroupRef() {
    delete _group;
}

KaMotionGroupRef& KaMotionGroupRef::operator=(const KaMotionGroupRef& other) {
    // Past this test, clear would empty the very node that assign reads from.
    if (this == &other || _group == other._group)
        return *this;
    _group->clear();
    _group->assign(*other._group);
    return *this;
}

void KaMotionGroupRef::reset(const KaMotionGroup& group) {
    // Copy first: group may lie inside the subtree about to be destroyed.
    KaMotionGroup* copy = new KaMotionGroup(group);
    delete _group;
    _group = copy;
}

KaMotionGroup::KaMotionGroup() : _motion(nullptr) {}

KaMotionGroup::KaMotionGroup(const KaMotionGroup& other) : _motion(nullptr) {
    assign(other);
}

KaMotionGroup::~KaMotionGroup() {
    clear();
}

KaMotionGroup& KaMotionGroup::operator=(const KaMotionGroup& other) {
    if (this == &other)
        return *this;
    // Needed before assign, which leaves the held motion alone when other has none.
    clear();
    assign(other);
    return *this;
}

KaMotion* KaMotionGroup::setMotion(const KaMotion& motion) {
    // Copying before the delete lets motion be the held motion itself.
    KaMotion* copy = new KaMotion(motion);
    delete _motion;
    _motion = copy;
    return _motion;
}

void KaMotionGroup::clearMotion() {
    delete _motion;
    _motion = nullptr;
}

void KaMotionGroup::clear() {
    clearMotion();
    _children.resize(0);
}

void KaMotionGroup::assign(const KaMotionGroup& other) {
    if (this == &other)
        return;
    if (other._motion)
        setMotion(*other._motion);
    const int n = other._children.count();
    const int m = _children.count();
    // With 2 children here and 3 in other, all 3 are built anew; with 3 here and 2 there, the last
    // is dropped and the first two are overwritten in their existing nodes.
    if (n > m) {
        // Rebuild every child as a copy of the other's child at the same index.
        _children.resize(0);
        _children.allocate(n);
        for (int i = 0; i < n; ++i)
            new (&_children[i]) KaMotionGroupRef(*other._children[i]);
        return;
    }
    if (n < m)
        _children.resize(n);
    for (int i = 0; i < n; ++i) {
        if (_children[i].get() == other._children[i].get())
            continue;
        _children[i]->clear();
        _children[i]->assign(*other._children[i]);
    }
}
