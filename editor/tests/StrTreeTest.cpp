/*
 * Exercises a tree of text nodes by building small trees, copying or changing them, and comparing
 * either the printed form, one line per node with parents before their children, or the texts of
 * the direct children. Most tests turn on ownership: a tree holds its own copies of what is added
 * or assigned to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/StrTree.h"
#include "toolkit/KtMessageList.h"

namespace {

std::vector<std::string> childTexts(const StrTree& node) {
    std::vector<std::string> out;
    KtDLListReadCursor cursor(node.children());
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        out.push_back(static_cast<const StrTree*>(cursor.data())->text().charsOrEmpty());
    return out;
}

// The node must have at least one child. The result refers into the node and is valid only as long
// as that child lives.
const StrTree& firstChild(const StrTree& node) {
    KtDLListReadCursor cursor(node.children());
    cursor.first();
    return *static_cast<const StrTree*>(cursor.data());
}

std::string printed(const StrTree& node) {
    std::ostringstream out;
    node.printOn(out);
    return out.str();
}

// "Errors" > ("File A" > ("bad line")), ("File B")
StrTree threeLevels() {
    // Built from the leaf upwards, because addChild() copies the node as it is at that moment.
    StrTree leaf(KtStr("bad line"));
    StrTree a(KtStr("File A"));
    a.addChild(leaf);
    StrTree root(KtStr("Errors"));
    root.addChild(a);
    root.addChild(StrTree(KtStr("File B")));
    return root;
}

TEST(StrTree, EmptyMeansNullTextAndNoChildren) {
    StrTree none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.text().isNull());
    EXPECT_FALSE(StrTree(KtStr("")).isEmpty());
    StrTree parent;
    // A child makes its parent non-empty even when the child itself is empty.
    parent.addChild(StrTree());
    EXPECT_FALSE(parent.isEmpty());
}

TEST(StrTree, CopiesAreDeepAndOutliveTheirSource) {
    auto source = std::make_unique<StrTree>(threeLevels());
    StrTree copied(*source);
    StrTree assigned;
    // This child must vanish: assignment replaces the children and does not add to them.
    assigned.addChild(StrTree(KtStr("old")));
    assigned = *source;
    // The source is destroyed before the comparison, so a copy that shared nodes with it would
    // read freed memory.
    source.reset();
    for (const StrTree* t : {&copied, &assigned}) {
        EXPECT_EQ(printed(*t), "Errors\nFile A\nbad line\nFile B\n");
        EXPECT_EQ(childTexts(firstChild(*t)), std::vector<std::string>{"bad line"});
    }
}

TEST(StrTree, AddChildKeepsTheCallersNode) {
    StrTree child(KtStr("child"));
    StrTree parent(KtStr("parent"));
    parent.addChild(child);
    child.addChild(StrTree(KtStr("later")));
    EXPECT_EQ(printed(parent), "parent\nchild\n");
}

TEST(StrTree, AssignmentToItselfAndFromADescendant) {
    StrTree tree = threeLevels();
    StrTree& self = tree;
    tree = self;
    EXPECT_EQ(printed(tree), "Errors\nFile A\nbad line\nFile B\n");
    // A node's own child as the source: the child's subtree replaces the node's.
    tree = firstChild(tree);
    // The source lies inside the tree being overwritten, so its subtree must be copied before the
    // old children are released.
    EXPECT_EQ(printed(tree), "File A\nbad line\n");
}

TEST(StrTree, MessagesAreAddedNewestFirst) {
    KtMessageList list;
    list.error("first %d", 1);
    list.warning("second");
    list.warning("third");
    StrTree tree(KtStr("WARNINGS"));
    // Starts at the list's newest message and goes back in time; errors and warnings are taken
    // alike, by their formatted text. A null start adds nothing.
    tree.addMessages(list.first());
    EXPECT_EQ(childTexts(tree), (std::vector<std::string>{"third", "second", "first 1"}));
    StrTree none;
    none.addMessages(nullptr);
    EXPECT_TRUE(none.isEmpty());
}

TEST(StrTree, PrintingANullTextGivesAnEmptyLine) {
    StrTree root;
    root.addChild(StrTree(KtStr("x")));
    EXPECT_EQ(printed(root), "\nx\n");
}

} // namespace
