// Top-down red-black insertion with parent links, and an in-order walk without a stack.
#include "toolkit/KtSearchTree.h"

namespace {

// A missing child counts as black, so a node lacking one or both children can be tested without a
// null check.
bool isRed(const KtSearchTreeNode* node) {
    return node && node->red;
}

// The node must not be null; both callers check that first.
KtSearchTreeNode* leastNode(KtSearchTreeNode* node) {
    while (node->lesser)
        node = node->lesser;
    return node;
}

} // namespace

KtSearchTree::KtSearchTree()
    : _root(nullptr), _count(0), _openIterators(new int32_t(0)), _disposeItem(nullptr),
      _disposeData(nullptr) {}

KtSearchTree::~KtSearchTree() {
    freeNodes(_root, _disposeItem, _disposeData);
    _root = nullptr;
    _count = 0;
    delete _openIterators;
}

// The disposal callback and the iterator counter are kept, so the tree can be filled again.
void KtSearchTree::clear() {
    freeNodes(_root, nullptr, nullptr);
    _root = nullptr;
    _count = 0;
}

void KtSearchTree::freeNodes(KtSearchTreeNode* node, KtSearchTreeDispose disposeItem,
                             void* disposeData) {
    if (!node)
        return;
    // Both subtrees go first, since their links are read from this node. The recursion is as deep
    // as the tree, which balancing keeps logarithmic in the count.
    freeNodes(node->lesser, disposeItem, disposeData);
    freeNodes(node->greater, disposeItem, disposeData);
    if (disposeItem)
        disposeItem(node->item, disposeData);
    delete node;
}

// Changes only the downward link; the caller sets the new child's parent. A null parent means the
// old child was the root.
void KtSearchTree::_replaceChild(KtSearchTreeNode* parent, KtSearchTreeNode* oldChild,
                                 KtSearchTreeNode* newChild) {
    if (!parent)
        _root = newChild;
    else if (parent->lesser == oldChild)
        parent->lesser = newChild;
    else
        parent->greater = newChild;
}

// Rotates a node above its parent (the parent moves down to the node's other side).
void KtSearchTree::_rotateUp(KtSearchTreeNode* node) {
    KtSearchTreeNode* parent = node->parent;
    KtSearchTreeNode* grand = parent->parent;
    if (parent->lesser == node) {
        // The node's inner subtree orders between node and parent, so it can change hands without
        // breaking the order.
        parent->lesser = node->greater;
        if (node->greater)
            node->greater->parent = parent;
        node->greater = parent;
    } else {
        parent->greater = node->lesser;
        if (node->lesser)
            node->lesser->parent = parent;
        node->lesser = parent;
    }
    parent->parent = node;
    node->parent = grand;
    _replaceChild(grand, parent, node);
}

void KtSearchTree::_rebalance(KtSearchTreeNode* x) {
    KtSearchTreeNode* p = x->parent;
    KtSearchTreeNode* g = p->parent;
    if (!g) {
        // A red root: colouring it black settles it.
        p->red = 0;
        return;
    }
    // The grandparent goes down red and whichever node replaces it turns black, so black heights
    // stay equal. With 30 above 10 above 20, x = 20 is rotated up twice and ends black over red 10
    // and 30; with 30, 20, 10 a single rotation lifts 20.
    g->red = 1;
    bool xOnLesserSide = p->lesser == x;
    bool pOnLesserSide = g->lesser == p;
    if (xOnLesserSide != pOnLesserSide) {
        // Line x up with the grandparent first, then x takes the grandparent's place.
        _rotateUp(x);
        _rotateUp(x);
        x->red = 0;
    } else {
        _rotateUp(p);
        p->red = 0;
    }
}

void* KtSearchTree::insertUnique(void* item, KtSearchTreeCompare compare) {
    KtSearchTreeNode* parent = nullptr;
    KtSearchTreeNode* x = _root;
    int side = 0;
    while (x) {
        side = compare(item, x->item);
        if (side == 0)
            return x->item;
        // Splitting each black node with two red children on the way down means a later red pair
        // never has a red uncle, so one rebalance settles it without climbing back up.
        if (isRed(x->lesser) && isRed(x->greater)) {
            x->red = 1;
            x->lesser->red = 0;
            x->greater->red = 0;
            if (x == _root)
                x->red = 0;
            else if (x->parent->red)
                _rebalance(x);
        }
        // Rotations keep the order, so the item still belongs below x on this side.
        parent = x;
        x = side < 0 ? x->lesser : x->greater;
    }

    KtSearchTreeNode* node = new KtSearchTreeNode{nullptr, nullptr, parent, 1, item};
    if (!parent)
        _root = node;
    else if (side < 0)
        parent->lesser = node;
    else
        parent->greater = node;
    if (parent && parent->red)
        _rebalance(node);
    // Covers the first node, which is created red like every other.
    _root->red = 0;
    ++_count;
    return item;
}

// The key is passed as the comparison's first argument, and the comparison must order as the one
// used for inserting.
KtSearchTreeNode* KtSearchTree::find(const void* key, KtSearchTreeCompare compare) const {
    KtSearchTreeNode* node = _root;
    while (node) {
        int side = compare(key, node->item);
        if (side == 0)
            return node;
        node = side < 0 ? node->lesser : node->greater;
    }
    return nullptr;
}

KtSearchTreeIterator::KtSearchTreeIterator(KtSearchTree& tree) : _tree(nullptr), _current(nullptr) {
    if (!tree._root)
        return;
    _tree = &tree;
    // An empty tree returns before this, so its counter stays untouched.
    ++*tree._openIterators;
    _current = leastNode(tree._root);
}

// With 20 over 10 and 30, the walk goes from 10 up to 20, down to 30, then climbs past the root
// and ends.
void* KtSearchTreeIterator::next() {
    void* item = _current->item;
    if (_current->greater) {
        _current = leastNode(_current->greater);
        return item;
    }
    // Climb until coming up from a lesser side; from a greater side at the root the
    // walk is over.
    KtSearchTreeNode* node = _current;
    while (node->parent && node->parent->greater == node)
        node = node->parent;
    _current = node->parent;
    if (!_current) {
        // The call that returns the last item already ends the walk and releases the count.
        --*_tree->_openIterators;
        _tree = nullptr;
    }
    return item;
}
