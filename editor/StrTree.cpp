#include "editor/StrTree.h"

#include "toolkit/KtMessageList.h"

StrTree::StrTree() : _children(std::make_unique<KtList<StrTree>>()) {}

StrTree::StrTree(const KtStr& text) : _text(text), _children(std::make_unique<KtList<StrTree>>()) {}

// The list's copy makes each child through this constructor, so the copy is deep.
StrTree::StrTree(const StrTree& other)
    : _text(other._text), _children(std::make_unique<KtList<StrTree>>(*other._children)) {}

StrTree& StrTree::operator=(const StrTree& other) {
    if (this == &other)
        return *this;
    // Copies first: the other node may be one of this node's own descendants.
    auto copies = std::make_unique<KtList<StrTree>>(*other._children);
    _text = other._text;
    _children = std::move(copies);
    return *this;
}

StrTree::~StrTree() = default;

void StrTree::addChild(const StrTree& child) { _children->append(child); }

bool StrTree::isEmpty() const { return _text.isNull() && _children->count() == 0; }

void StrTree::addMessages(const KtMessage* newest) {
    for (const KtMessage* m = newest; m; m = m->next())
        addChild(StrTree(m->text()));
}

void StrTree::printOn(std::ostream& out) const {
    out << _text.charsOrEmpty() << std::endl;
    KtDLListReadCursor cursor(*_children);
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        static_cast<const StrTree*>(cursor.data())->printOn(out);
}
