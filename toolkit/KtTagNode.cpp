// KtTagNode: the tag tree, its path operations, reading and writing.
#include "toolkit/KtTagNode.h"

#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagWriter.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Implements a tree of tagged nodes that carry a text value or child nodes, addressed by dotted
// paths whose components may end in a 1-based occurrence number. Lookups go through _resolve,
// which handles one component per call and can create what is missing; the setters build on it,
// and remove also prunes emptied parents. Reading recurses through KtReadTag, and writing recurses
// through a shared KtTagWriter. Children are held by value in vectors, so adding or removing
// siblings can invalidate node pointers handed out earlier.
bool isEmptyPath(const KtStr& path) {
    return path.isNull() || path.length() == 0;
}

// Splits the first component off a path; the rest is null when there is no '.'.
void splitFirst(const KtStr& path, KtStr& first, KtStr& rest) {
    int dot;
    if (path.findChar('.', &dot)) {
        // "a.b.c" gives "a" and "b.c".
        first = path.left(dot);
        rest = path.dropLeft(dot + 1);
    } else {
        first = path;
        rest = KtStr();
    }
}

KtStr lastComponent(const KtStr& path) {
    int dot;
    if (path.findLast('.', &dot))
        return path.dropLeft(dot + 1);
    return path;
}

} // namespace

KtStr KtTagParentPath(const KtStr& path) {
    int dot;
    // A path without a parent gives "", which the callers below take to mean the node they are
    // called on.
    if (isEmptyPath(path) || !path.findLast('.', &dot) || dot == 0)
        return KtStr("");
    return path.left(dot);
}

// Turns a 1-based trailing number into a 0-based index: "Item3" gives index 2 and tag "Item",
// while "Item" gives index 0. "Item0" and "42" keep their digits as part of the tag, with index 0.
void KtTagSplitIndex(const KtStr& component, int& index, KtStr& tag) {
    index = 0;
    tag = component;
    if (isEmptyPath(component))
        return;
    const char* s = component.chars();
    int digitsStart = component.length();
    while (digitsStart > 0 && isdigit((unsigned char)s[digitsStart - 1]))
        --digitsStart;
    if (digitsStart == component.length() || digitsStart == 0)
        return; // no trailing number, or digits only
    long n = 0;
    for (const char* p = s + digitsStart; *p; ++p) {
        n = n * 10 + (*p - '0');
        // Tested after each digit, so a long run of digits leaves the loop early instead of
        // growing n further.
        if (n > 1000000000L)
            return; // too large to be an index: the whole component is the tag
    }
    if (n < 1)
        return;
    index = int(n - 1);
    tag = component.left(digitsStart);
}

KtTagNode::KtTagNode() : _mark(MARK) {}

KtTagNode::KtTagNode(const KtTagNode& other)
    : _mark(MARK), _tag(other._tag), _value(other._value), _children(other._children) {}

KtTagNode& KtTagNode::operator=(const KtTagNode& other) {
    if (this != &other) {
        _tag = other._tag;
        _value = other._value;
        std::vector<KtTagNode> copy(other._children); // other may live among our children
        _children.swap(copy);
    }
    return *this;
}

KtTagNode::~KtTagNode() {}

bool KtTagNode::operator==(const KtTagNode& other) const {
    if (this == &other)
        return true;
    // The vectors compare element by element, so whole subtrees are compared and the order of
    // children counts.
    return _tag == other._tag && _value == other._value && _children == other._children;
}

// Appends to the children already present; a caller that wants only the stream's content clears
// the node first.
void KtTagNode::read(std::istream& is) {
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(is, &tag, &value, &simple, &KtDefaultMessageList) || is.fail())
            return;
        // Tags with an empty value leave no node behind.
        if (value.isNull() || value.length() == 0)
            continue;
        KtTagNode child;
        child._tag = tag;
        if (simple) {
            child._value = value;
            _children.push_back(child);
            continue;
        }
        // The block's text is parsed as a stream of its own. KtISStream reads it in place, so
        // value must stay unchanged until the nested read returns.
        KtISStream block(value.chars());
        child.read(block);
        // A block that yielded no children is dropped.
        if (!child._children.empty())
            _children.push_back(child);
    }
}

void KtTagNode::write(std::ostream& os, const KtStr* indentation) const {
    KtStr start("");
    // Only the length of the indentation counts, rounded down to an even number: 5 characters give
    // 4 blanks.
    if (indentation && !indentation->isNull())
        start.appendChars(indentation->length() / 2 * 2, ' ');
    KtTagWriter writer(os, start);
    writeChildren(writer);
}

void KtTagNode::writeTo(std::ostream& os, const KtStr* indentation) const {
    KtStr start("");
    if (indentation && !indentation->isNull())
        start.appendChars(indentation->length() / 2 * 2, ' ');
    KtTagWriter writer(os, start);
    writeNode(writer);
}

void KtTagNode::writeNode(KtTagWriter& writer) const {
    // A null value marks a block; an empty but non-null one is still written as a value.
    if (_value.isNull()) {
        writer.beginBlock(_tag);
        writeChildren(writer);
        writer.endBlock();
        return;
    }
    if (_value.length() > 0 && _value.chars()[_value.length() - 1] == '\\') {
        // A trailing blank keeps the backslash from continuing the line when read back.
        KtStr padded = _value + " ";
        writer.writeValue(_tag, padded.chars());
    } else {
        writer.writeValue(_tag, _value.chars());
    }
}

void KtTagNode::writeChildren(KtTagWriter& writer) const {
    for (const KtTagNode& child : _children)
        child.writeNode(writer);
}

KtTagNode* KtTagNode::_resolve(const KtStr& path, bool create) {
    if (isEmptyPath(path))
        return nullptr;
    KtStr first, rest;
    splitFirst(path, first, rest);
    int index;
    KtStr tag;
    KtTagSplitIndex(first, index, tag);
    int seen = 0;
    KtTagNode* found = nullptr;
    for (KtTagNode& child : _children) {
        // seen advances only on a matching tag, so "Item3" passes over two "Item" children. When
        // the search fails, seen holds the number of children with this tag.
        if (child._tag == tag && seen++ == index) {
            found = &child;
            break;
        }
    }
    if (!found) {
        if (!create)
            return nullptr;
        // Fills up the missing occurrences: with one "Item" present, "Item3" adds two. A failed
        // search means seen <= index, so at least one node is added and the last child is the one
        // asked for.
        while (seen <= index) {
            KtTagNode child;
            child._tag = tag;
            _children.push_back(child);
            ++seen;
        }
        found = &_children.back();
    }
    if (rest.isNull())
        return found;
    return found->_resolve(rest, create);
}

KtTagNode* KtTagNode::find(const KtStr& path) {
    return _resolve(path, false);
}

const KtTagNode* KtTagNode::find(const KtStr& path) const {
    return const_cast<KtTagNode*>(this)->_resolve(path, false);
}

KtTagNode* KtTagNode::findOrCreate(const KtStr& path) {
    return _resolve(path, true);
}

int KtTagNode::count(const KtStr& path) const {
    if (isEmptyPath(path))
        return 0;
    const KtStr parentPath = KtTagParentPath(path);
    const KtTagNode* parent = parentPath.length() == 0 ? this : find(parentPath);
    if (!parent)
        return 0;
    // Occurrence numbers are resolved in the parent path only; the last component is compared as a
    // whole tag.
    const KtStr tag = lastComponent(path);
    int n = 0;
    for (const KtTagNode& child : parent->_children)
        if (child._tag == tag)
            ++n;
    return n;
}

KtTagNode* KtTagNode::append(const KtStr& path) {
    if (isEmptyPath(path))
        return nullptr;
    const KtStr parentPath = KtTagParentPath(path);
    KtTagNode* parent = parentPath.length() == 0 ? this : findOrCreate(parentPath);
    if (!parent)
        return nullptr;
    KtTagNode child;
    child._tag = lastComponent(path);
    parent->_children.push_back(child);
    return &parent->_children.back();
}

void KtTagNode::setValue(const KtStr& path, const KtStr& value) {
    KtTagNode* node = findOrCreate(path);
    if (!node || node->_value == value)
        return;
    // An empty value stands for absence: the node goes, along with parents that this leaves
    // without children.
    if (value.isNull() || value.length() == 0) {
        remove(path);
        return;
    }
    node->_value = value;
    // A node given a value loses its children, because writeNode would not write them.
    node->_children.clear();
}

void KtTagNode::setValueF(const KtStr& path, const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off.
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    setValue(path, KtStr(buf));
}

void KtTagNode::setSubtree(const KtStr& path, const KtTagNode& source) {
    if (source._value.isNull()) {
        const std::vector<KtTagNode> copy(source._children); // source may lie in this tree
        KtTagNode* node = findOrCreate(path);
        if (!node)
            return;
        node->_value = KtStr();
        node->_children = copy;
        return;
    }
    // Copied because source may lie in this tree, where findOrCreate can move nodes by growing a
    // vector.
    const KtStr value = source._value;
    KtTagNode* node = findOrCreate(path);
    if (node && node->_value != value)
        setValue(path, value);
}

void KtTagNode::remove(const KtStr& path) {
    if (isEmptyPath(path))
        return;
    const KtStr parentPath = KtTagParentPath(path);
    KtTagNode* parent = parentPath.length() == 0 ? this : find(parentPath);
    if (!parent)
        return;
    // The last component may carry an occurrence number, so "Item2" removes the second "Item". It
    // holds no dot, so the result is a direct child of parent and the pointer difference below is
    // its position.
    KtTagNode* node = parent->find(lastComponent(path));
    if (node)
        parent->_children.erase(parent->_children.begin() + (node - parent->_children.data()));
    // Works upward one level per call until a parent still has children or is this node, which is
    // never removed itself.
    if (parent != this && parent->_children.empty())
        remove(parentPath);
}

void KtTagNode::removeChild(KtTagNode*& child) {
    if (!child || _children.empty())
        return;
    KtTagNode* data = _children.data();
    // Only a direct child of this node is accepted; for other pointers nothing changes, and child
    // is not reset.
    if (child < data || child >= data + _children.size())
        return;
    _children.erase(_children.begin() + (child - data));
    child = nullptr;
}

void KtTagNode::clear() {
    // The tag is kept; only the content goes.
    _value = KtStr();
    _children.clear();
}
