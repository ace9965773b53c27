// A balanced (red-black) search tree of untyped item pointers, ordered by a comparison
// callback passed to every operation; used to de-duplicate items.
#pragma once

#include <cstdint>

// compare(a, b): negative when a orders before b, 0 when equal, positive otherwise.
typedef int (*KtSearchTreeCompare)(const void* a, const void* b);
// Called with every item (and the user data) when the tree is destroyed.
typedef void (*KtSearchTreeDispose)(void* item, void* data);

struct KtSearchTreeNode {
    KtSearchTreeNode* greater;
    KtSearchTreeNode* lesser;
    KtSearchTreeNode* parent;
    int32_t red; // 1 red, 0 black
    void* item;  // not owned by the node
};

class KtSearchTree {
public:
    KtSearchTree();
    // Frees every node, handing each item to the disposal callback when one is set.
    ~KtSearchTree();
    KtSearchTree(const KtSearchTree&) = delete;
    KtSearchTree& operator=(const KtSearchTree&) = delete;

    // Returns the present item that compares equal to the argument, or inserts the
    // argument and returns it.
    void* insertUnique(void* item, KtSearchTreeCompare compare);
    // The node whose item compares equal to the key, null when none.
    KtSearchTreeNode* find(const void* key, KtSearchTreeCompare compare) const;
    // Frees a subtree in post-order, disposing of each item when disposeItem is set.
    static void freeNodes(KtSearchTreeNode* node, KtSearchTreeDispose disposeItem,
                          void* disposeData);

    void setDisposal(KtSearchTreeDispose disposeItem, void* disposeData) {
        _disposeItem = disposeItem;
        _disposeData = disposeData;
    }

    // Frees every node without disposing of the items; the tree is then empty.
    void clear();

    int count() const { return _count; }
    const KtSearchTreeNode* root() const { return _root; }
    // Number of iterators walking the tree; the owner of an abandoned iterator
    // decrements it itself.
    int& openIterators() { return *_openIterators; }

private:
    friend class KtSearchTreeIterator;

    // Rotates a node above its parent.
    void _rotateUp(KtSearchTreeNode* node);
    void _replaceChild(KtSearchTreeNode* parent, KtSearchTreeNode* oldChild,
                       KtSearchTreeNode* newChild);
    // Restores the red-black rule at a red node whose parent is red.
    void _rebalance(KtSearchTreeNode* x);

    KtSearchTreeNode* _root;
    int32_t _count;
    int32_t* _openIterators;
    KtSearchTreeDispose _disposeItem;
    void* _disposeData;
};

// Walks the items of a tree in ascending order:
//   for (KtSearchTreeIterator it(tree); it.tree(); ) use(it.next());
class KtSearchTreeIterator {
public:
    explicit KtSearchTreeIterator(KtSearchTree& tree);

    // Null once the walk is over (at once for an empty tree).
    KtSearchTree* tree() const { return _tree; }
    // Returns the current item and advances; not allowed on a finished iterator.
    void* next();

private:
    KtSearchTree* _tree;
    KtSearchTreeNode* _current;
};
