// Motion groups: a tree of motions that mirrors a tree of animated objects, child i of a node
// standing for sub-object i. Nodes are held through KaMotionGroupRef, a handle with value
// semantics: copying a handle copies the whole subtree, destroying it destroys the subtree.
#pragma once

#include "toolkit/KtArray.h"

class KaMotion;
class KaMotionGroup;

// Owns exactly one heap node; never null between operations.
class KaMotionGroupRef {
public:
    KaMotionGroupRef();
    KaMotionGroupRef(const KaMotionGroupRef& other);
    explicit KaMotionGroupRef(const KaMotionGroup& group);
    ~KaMotionGroupRef();
    KaMotionGroupRef& operator=(const KaMotionGroupRef& other);

    // Drops the owned node and owns a new deep copy of group.
    void reset(const KaMotionGroup& group);

    KaMotionGroup& operator*() const { return *_group; }
    KaMotionGroup* operator->() const { return _group; }
    KaMotionGroup* get() const { return _group; }

private:
    KaMotionGroup* _group;
};

// One node: an optional owned motion and the child nodes in the order of the animated objects
// they stand for.
class KaMotionGroup {
public:
    KaMotionGroup();
    KaMotionGroup(const KaMotionGroup& other);
    ~KaMotionGroup();
    // clear, then assign.
    KaMotionGroup& operator=(const KaMotionGroup& other);

    // Null when the node holds no motion.
    KaMotion* motion() const { return _motion; }
    // Replaces the held motion by a copy of motion and returns the copy.
    KaMotion* setMotion(const KaMotion& motion);
    void clearMotion();
    // Deletes the motion and every child.
    void clear();
    // Copies other into this node, which holds no motion (callers clear first). Children
    // present on both sides are assigned in place; surplus ones are destroyed.
    void assign(const KaMotionGroup& other);

    KtDArray<KaMotionGroupRef>& children() { return _children; }
    const KtDArray<KaMotionGroupRef>& children() const { return _children; }
    int numChildren() const { return _children.count(); }
    KaMotionGroup& child(int i) { return *_children[i]; }
    const KaMotionGroup& child(int i) const { return *_children[i]; }

private:
    KaMotion* _motion;
    KtDArray<KaMotionGroupRef> _children;
};
