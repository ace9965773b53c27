// StrTree: a load or save report as a tree of texts. Every node owns its child list and its
// children; copying a node copies its whole subtree, so trees are passed as plain values.
#pragma once

#include <memory>
#include <ostream>

#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KtMessage;

class StrTree {
public:
    StrTree();
    explicit StrTree(const KtStr& text);
    StrTree(const StrTree& other);
    StrTree& operator=(const StrTree& other);
    ~StrTree();

    const KtStr& text() const { return _text; }
    // The children in order, for reading.
    const KtList<StrTree>& children() const { return *_children; }

    // Appends a deep copy of the node as the last child; the caller keeps its node.
    void addChild(const StrTree& child);
    // A null text and no children ("" is a text).
    bool isEmpty() const;
    // One leaf per message of the chain from the given one, newest first.
    void addMessages(const KtMessage* newest);
    // The text and a line break, then each child the same way, depth first; a null text
    // prints as an empty line.
    void printOn(std::ostream& out) const;

private:
    KtStr _text;
    std::unique_ptr<KtList<StrTree>> _children; // the list owns copies of the children
};
