// Tests of the red-black search tree: balance, de-duplication, walks and disposal.
#include "toolkit/KtSearchTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

// Compares instead of subtracting, since x - y can overflow for ints far apart, such as INT_MIN
// and 1, and give the wrong sign.
int compareInts(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Checks order, parent links and the red-black rules below a node; returns the black
// height and adds the node count and height.
int checkSubtree(const KtSearchTreeNode* node, const KtSearchTreeNode* parent, const int* low,
                 const int* high, int* nodes, int depth, int* height) {
    if (!node) {
        *height = std::max(*height, depth);
        // A missing child counts as a black leaf of height 1. Depth is recorded here, so a lone
        // root, whose children are visited at depth 1, gives a height of 1.
        return 1;
    }
    ++*nodes;
    int value = *static_cast<const int*>(node->item);
    EXPECT_EQ(node->parent, parent);
    // The bounds are exclusive and null means unbounded. Each level passes its own value down as a
    // new bound, so a node is checked against all its ancestors and not just its parent; equal
    // values fail too.
    if (low) {
        EXPECT_GT(value, *low);
    }
    if (high) {
        EXPECT_LT(value, *high);
    }
    if (node->red) {
        EXPECT_FALSE(node->lesser && node->lesser->red) << "red child of red " << value;
        EXPECT_FALSE(node->greater && node->greater->red) << "red child of red " << value;
    }
    int left = checkSubtree(node->lesser, node, low, &value, nodes, depth + 1, height);
    int right = checkSubtree(node->greater, node, &value, high, nodes, depth + 1, height);
    EXPECT_EQ(left, right) << "black heights differ below " << value;
    // Red nodes add nothing. A black root with two red leaves gets 1 from each side and returns 2.
    return left + (node->red ? 0 : 1);
}

void expectValidTree(const KtSearchTree& tree) {
    int nodes = 0, height = 0;
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(tree.root() == nullptr || !tree.root()->red);
    checkSubtree(tree.root(), nullptr, nullptr, nullptr, &nodes, 0, &height);
    EXPECT_EQ(nodes, tree.count());
    if (nodes > 0) {
        // The usual red-black limit, with height counted in nodes. For 1000 nodes it is about
        // 19.9, so 19 levels pass, while a tree grown into a chain would have 1000.
        EXPECT_LE(height, 2 * std::log2(nodes + 1));
    }
}

std::vector<int> walk(KtSearchTree& tree) {
    std::vector<int> out;
    // The iterator's tree() turns null once the last item is handed out, and is null from the
    // start for an empty tree, so next() is not called without an item left.
    for (KtSearchTreeIterator it(tree); it.tree();)
        out.push_back(*static_cast<int*>(it.next()));
    return out;
}

TEST(KtSearchTree, StaysBalancedAndOrderedForSeveralInsertionOrders) {
    std::vector<int> ascending(1000);
    for (int i = 0; i < 1000; ++i)
        ascending[i] = i + 1;
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> shuffled = ascending;
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<int> zigzag;
    // Feeds both ends in turn, 0, 999, 1, 998 and so on, until they meet at 499 and 500.
    for (int i = 0; i < 500; ++i) {
        zigzag.push_back(i);
        zigzag.push_back(999 - i);
    }

    for (const std::vector<int>* order : {&ascending, &descending, &shuffled, &zigzag}) {
        KtSearchTree tree;
        // The tree holds pointers into the vector, so the vector must stay unchanged while the
        // tree lives; the sorting below works on a copy. Getting the same address back shows that
        // the item was new.
        for (const int& value : *order)
            EXPECT_EQ(tree.insertUnique(const_cast<int*>(&value), compareInts), &value);
        expectValidTree(tree);
        std::vector<int> sorted = *order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(walk(tree), sorted);
    }
}

TEST(KtSearchTree, InsertingAnEqualItemReturnsThePresentOne) {
    std::vector<int> first = {5, 3, 8, 1, 4};
    // Equal values at other addresses, so comparing pointers shows which of two equal items the
    // tree kept.
    std::vector<int> again = first;
    KtSearchTree tree;
    for (int& v : first)
        tree.insertUnique(&v, compareInts);
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(tree.insertUnique(&again[i], compareInts), &first[i]);
    EXPECT_EQ(tree.count(), 5);
    expectValidTree(tree);

    // 4 sits at index 4 of first, and 6 falls in the gap between 5 and 8.
    int key = 4, missing = 6;
    ASSERT_NE(tree.find(&key, compareInts), nullptr);
    EXPECT_EQ(tree.find(&key, compareInts)->item, &first[4]);
    EXPECT_EQ(tree.find(&missing, compareInts), nullptr);
}

TEST(KtSearchTree, RandomItemsWithDuplicatesMatchASet) {
    std::mt19937 random(11);
    std::vector<int> items(3000);
    // 3000 draws from 0 to 699 must contain duplicates. The vector has its full size beforehand,
    // so the stored addresses stay valid.
    for (int& v : items)
        v = static_cast<int>(random() % 700);
    KtSearchTree tree;
    std::set<int> expected;
    for (int& v : items) {
        int* kept = static_cast<int*>(tree.insertUnique(&v, compareInts));
        EXPECT_EQ(*kept, v);
        // The set's insert reports true only for a new value, which is exactly when the tree
        // should keep this pointer rather than an earlier one.
        EXPECT_EQ(kept == &v, expected.insert(v).second);
    }
    expectValidTree(tree);
    EXPECT_EQ(walk(tree), std::vector<int>(expected.begin(), expected.end()));
}

TEST(KtSearchTree, IteratorsCountThemselvesWhileOpen) {
    KtSearchTree empty;
    KtSearchTreeIterator none(empty);
    EXPECT_EQ(none.tree(), nullptr);
    EXPECT_EQ(empty.openIterators(), 0);

    int a = 1, b = 2;
    KtSearchTree tree;
    tree.insertUnique(&b, compareInts);
    tree.insertUnique(&a, compareInts);
    KtSearchTreeIterator it(tree);
    EXPECT_EQ(tree.openIterators(), 1);
    KtSearchTreeIterator abandoned(tree);
    EXPECT_EQ(tree.openIterators(), 2);
    EXPECT_EQ(it.next(), &a);
    EXPECT_EQ(it.tree(), &tree);
    EXPECT_EQ(it.next(), &b);
    // Handing out the last item already detaches the iterator and lowers the count from 2 to 1; no
    // further next() is needed.
    EXPECT_EQ(it.tree(), nullptr);
    EXPECT_EQ(tree.openIterators(), 1);
    abandoned.next();
    // The abandoned iterator has not reached its end, so its share of the count is still there and
    // is taken off by hand through the reference.
    --tree.openIterators();
    EXPECT_EQ(tree.openIterators(), 0);
}

TEST(KtSearchTree, DestructionDisposesOfEveryItemOnce) {
    std::vector<int> disposed;
    {
        KtSearchTree tree;
        for (int i = 0; i < 50; ++i)
            tree.insertUnique(new int(i * 7 % 50), compareInts);
        // The callback runs when the tree goes out of scope, so the vector it fills is declared
        // outside the block. It must copy the value before deleting the item.
        tree.setDisposal(
            [](void* item, void* data) {
                static_cast<std::vector<int>*>(data)->push_back(*static_cast<int*>(item));
                delete static_cast<int*>(item);
            },
            &disposed);
    }
    // Sorted first, so the test does not depend on the order of disposal.
    std::sort(disposed.begin(), disposed.end());
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i)
        expected[i] = i;
    EXPECT_EQ(disposed, expected);

    // Without a disposal callback the items are left alone.
    int item = 1;
    {
        KtSearchTree tree;
        tree.insertUnique(&item, compareInts);
    }
    EXPECT_EQ(item, 1);
}

TEST(KtSearchTree, ClearingFreesTheNodesButKeepsTheItems) {
    std::vector<int> items(20);
    int disposed = 0;
    KtSearchTree tree;
    // The callback only counts, because the items belong to the vector. The tree is declared after
    // both the counter and the vector, so it is destroyed first and the pointer to the counter is
    // still valid then.
    tree.setDisposal([](void*, void* data) { ++*static_cast<int*>(data); }, &disposed);
    for (int i = 0; i < 20; ++i) {
        items[i] = i;
        tree.insertUnique(&items[i], compareInts);
    }
    tree.clear();
    EXPECT_EQ(0, tree.count());
    EXPECT_EQ(nullptr, tree.root());
    EXPECT_TRUE(walk(tree).empty());
    EXPECT_EQ(0, disposed);
    // The tree is usable again.
    tree.insertUnique(&items[3], compareInts);
    EXPECT_EQ(std::vector<int>{3}, walk(tree));
}

} // namespace
