// KtTagNode: a tree of tagged entries read from the tagged text format, addressed by dotted
// paths ("CURVE.KEY3" is the third KEY child of the first CURVE child), changed and written back.
#pragma once

#include "toolkit/KtStr.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class KtTagWriter;

class KtTagNode {
public:
    static const int32_t MARK = 0x1122eeff;

    KtTagNode();
    KtTagNode(const KtTagNode& other);
    KtTagNode& operator=(const KtTagNode& other);
    ~KtTagNode();

    // Same tag, same value (null equals only null) and equal children in the same order.
    bool operator==(const KtTagNode& other) const;
    bool operator!=(const KtTagNode& other) const { return !(*this == other); }

    const KtStr& tag() const { return _tag; }
    const KtStr& value() const { return _value; }
    void setTag(const KtStr& tag) { _tag = tag; }
    const std::vector<KtTagNode>& children() const { return _children; }

    // Appends the entries read from the stream as children; messages go to the default list.
    void read(std::istream& is);
    // Writes the children (write) or the node itself (writeTo), indented by two blanks for
    // every two characters of the given text (none when it is null).
    void write(std::ostream& os, const KtStr* indentation) const;
    void writeTo(std::ostream& os, const KtStr* indentation) const;
    void writeNode(KtTagWriter& writer) const;
    void writeChildren(KtTagWriter& writer) const;

    // Path operations. Node pointers stay valid only until the parent's children change.
    KtTagNode* find(const KtStr& path);
    const KtTagNode* find(const KtStr& path) const;
    KtTagNode* findOrCreate(const KtStr& path);
    int count(const KtStr& path) const;
    KtTagNode* append(const KtStr& path);
    void setValue(const KtStr& path, const KtStr& value);
    void setValueF(const KtStr& path, const char* format, ...) KT_PRINTF_FORMAT(3, 4);
    void setSubtree(const KtStr& path, const KtTagNode& source);
    void remove(const KtStr& path);
    void removeChild(KtTagNode*& child);
    void clear();

private:
    KtTagNode* _resolve(const KtStr& path, bool create);

    [[maybe_unused]] int32_t _mark; // record mark set by the constructors
    KtStr _tag;                     // null for the root of a tree
    KtStr _value;                   // null for a block node
    std::vector<KtTagNode> _children;
};

// The path without its last component; "" when it has no '.' or the '.' stands first.
KtStr KtTagParentPath(const KtStr& path);
// Splits a trailing decimal number n >= 1 off a component: the tag in front and index n - 1;
// otherwise the whole component and index 0.
void KtTagSplitIndex(const KtStr& component, int& index, KtStr& tag);
