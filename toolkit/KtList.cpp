// Doubly linked lists with cursors that survive the removal of the node they stand on.
#include "toolkit/KtList.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "toolkit/KtBlockPool.h"

namespace {

// Node records come from a pool of node-sized blocks: lists are built and freed a node at a
// time, often millions of them.
typedef KtBlockPool<sizeof(Kt_DLListNode)> NodePool;

// Gives raw storage only; _newNode constructs the record in it.
Kt_DLListNode* allocateNode() {
    return static_cast<Kt_DLListNode*>(NodePool::allocate());
}

void freeNode(Kt_DLListNode* node) {
    NodePool::release(node);
}

} // namespace

// ---------------------------------------------------------------------------------------
// KtDoubleLinkedList

KtDoubleLinkedList::KtDoubleLinkedList() : _head(nullptr), _tail(nullptr), _count(0) {}

// Copies the data pointers, not what they point to, so both lists refer to the same objects.
KtDoubleLinkedList::KtDoubleLinkedList(const KtDoubleLinkedList& other)
    : _head(nullptr), _tail(nullptr), _count(0) {
    appendAll(other);
}

KtDoubleLinkedList& KtDoubleLinkedList::operator=(const KtDoubleLinkedList& other) {
    if (this != &other) {
        // Nodes go through removeNode rather than _freeAllNodes, so that cursors standing on this
        // list keep valid nodes. The count covers live nodes only, so the loop ends even when
        // removed nodes stay in the chain.
        while (_count != 0)
            removeNode(lastNode());
        appendAll(other);
    }
    return *this;
}

KtDoubleLinkedList::~KtDoubleLinkedList() {
    _freeAllNodes();
}

// Frees every node, also those cursors still hold, so no cursor may outlive its list: its release
// would touch a freed node.
void KtDoubleLinkedList::_freeAllNodes() {
    Kt_DLListNode* node = _head;
    while (node) {
        Kt_DLListNode* next = node->next;
        freeNode(node);
        node = next;
    }
    _head = _tail = nullptr;
    _count = 0;
}

// The node starts live, unheld and unlinked; the caller links it and raises the count.
Kt_DLListNode* KtDoubleLinkedList::_newNode(void* data) {
    return new (allocateNode()) Kt_DLListNode{data, false, 0, nullptr, nullptr};
}

void KtDoubleLinkedList::prepend(void* data) {
    Kt_DLListNode* node = _newNode(data);
    node->next = _head;
    if (_head)
        _head->prev = node;
    else
        _tail = node;
    _head = node;
    ++_count;
}

void KtDoubleLinkedList::append(void* data) {
    Kt_DLListNode* node = _newNode(data);
    node->prev = _tail;
    if (_tail)
        _tail->next = node;
    else
        _head = node;
    _tail = node;
    ++_count;
}

// The tail may be a removed node that a cursor still holds, so the walk goes back to the nearest
// live one.
Kt_DLListNode* KtDoubleLinkedList::lastNode() const {
    Kt_DLListNode* node = _tail;
    while (node && node->deleted)
        node = node->prev;
    return node;
}

// Counts live nodes only: in A, B (removed), C the index 1 gives C. An index outside the list
// gives null.
Kt_DLListNode* KtDoubleLinkedList::nodeAt(int index) const {
    if (index < 0)
        return nullptr;
    for (Kt_DLListNode* node = _head; node; node = node->next) {
        if (node->deleted)
            continue;
        if (index == 0)
            return node;
        --index;
    }
    return nullptr;
}

// Leaves the count alone, because it was lowered when the node was removed, possibly long before
// it is freed.
void KtDoubleLinkedList::_unlinkAndFree(Kt_DLListNode* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        _head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        _tail = node->prev;
    freeNode(node);
}

// A node that cursors stand on is only marked and stays linked, so they can still step off it; the
// last one to leave frees it. The count drops at once either way, so the node must be live, or it
// would be counted out twice.
void* KtDoubleLinkedList::removeNode(Kt_DLListNode* node) {
    void* data = node->data;
    if (node->cursors > 0)
        node->deleted = true;
    else
        _unlinkAndFree(node);
    --_count;
    return data;
}

void* KtDoubleLinkedList::removeAt(int index) {
    KtDLListCursor cursor(*this);
    // The removal only marks the node; it is freed when this local cursor goes out of scope,
    // unless another cursor holds it too.
    cursor.seek(index);
    return cursor.remove();
}

void* KtDoubleLinkedList::operator[](int index) const {
    Kt_DLListNode* node = nodeAt(index);
    if (!node) {
        std::printf("KtDoubleLinkedList::operator [] (int) : element %d not found!\n", index);
        std::fflush(stdout);
        return nullptr;
    }
    return node->data;
}

// Exchanges the data and leaves the nodes in place: each cursor keeps its position and sees the
// other's element.
void KtDoubleLinkedList::swap(Kt_DLListCursor& a, Kt_DLListCursor& b) {
    void* dataA = a.data();
    void* dataB = b.data();
    if (a.node() == b.node())
        return;
    a.node()->data = dataB;
    b.node()->data = dataA;
}

void KtDoubleLinkedList::appendAll(const KtDoubleLinkedList& other) {
    // Take the count first: appending a list to itself must not walk onto the copies.
    int n = other._count;
    KtDLListReadCursor cursor(other);
    for (int i = 0; i < n && !cursor.atEnd(); ++i, cursor.next())
        append(cursor.data());
}

std::ostream& KtDoubleLinkedList::printOn(std::ostream& os) const {
    os << "[\n";
    // Tests the count, not the head, since the chain may consist of removed nodes only.
    if (_count == 0)
        os << "Empty\n";
    for (Kt_DLListNode* node = _head; node; node = node->next) {
        if (!node->deleted)
            os << "   " << node->data << "\n";
    }
    os << "]";
    return os;
}

// ---------------------------------------------------------------------------------------
// Kt_DLListCursor

Kt_DLListCursor::Kt_DLListCursor(const KtDoubleLinkedList& list)
    : _node(nullptr), _atEnd(true), _list(&list) {}

Kt_DLListCursor::Kt_DLListCursor(const Kt_DLListCursor& other)
    : _node(other._node), _atEnd(other._atEnd), _list(other._list) {
    // Each cursor counts as one hold on its node, copies included.
    holdNode(_node);
}

Kt_DLListCursor& Kt_DLListCursor::operator=(const Kt_DLListCursor& other) {
    if (this != &other) {
        holdNode(other._node);
        // Has to come before the list is replaced, because freeing a removed node unlinks it from
        // the list the cursor belonged to until now.
        _release();
        _node = other._node;
        _atEnd = other._atEnd;
        _list = other._list;
    }
    return *this;
}

// The derived destructors release the node: freeing it needs their freeDeletedNode.
Kt_DLListCursor::~Kt_DLListCursor() {}

void Kt_DLListCursor::holdNode(Kt_DLListNode* node) {
    if (node)
        ++node->cursors;
}

// Gives up the hold and frees the node when it was removed and this was the last hold. The end
// flag is not touched, so a caller that goes on using the cursor must place it again.
void Kt_DLListCursor::_release() {
    Kt_DLListNode* node = _node;
    _node = nullptr;
    if (!node)
        return;
    if (--node->cursors == 0 && node->deleted)
        freeDeletedNode(node);
}

// Takes a new hold without giving up an old one, so _release has to come first. A null node means
// the end.
void Kt_DLListCursor::_standOn(Kt_DLListNode* node) {
    _node = node;
    _atEnd = node == nullptr;
    holdNode(node);
}

void Kt_DLListCursor::_standOnLiveFrom(Kt_DLListNode* node) {
    // Deleted nodes on the way are held and released in turn, so that one no cursor
    // needs any more is freed.
    while (node && node->deleted) {
        Kt_DLListNode* next = node->next;
        _standOn(node);
        _release();
        node = next;
    }
    _standOn(node);
}

void* Kt_DLListCursor::data() const {
    if (_node->deleted) {
        std::printf("Kt_DLListCursor::data(): retrieving data from deleted node.\n");
        std::fflush(stdout);
        std::abort();
    }
    return _node->data;
}

// Steps from the end to the first element, so the walk is circular: in A, B it goes from B to the
// end and then to A.
void Kt_DLListCursor::next() {
    // Read before the release, which may free the node the cursor stands on.
    Kt_DLListNode* successor = _atEnd ? _list->_head : _node->next;
    _release();
    _standOnLiveFrom(successor);
}

// Finds the live node before the cursor without moving it; from the end that is the last element.
Kt_DLListNode* Kt_DLListCursor::prevNode() const {
    if (_atEnd)
        return _list->lastNode();
    Kt_DLListNode* node = _node->prev;
    while (node && node->deleted)
        node = node->prev;
    return node;
}

void Kt_DLListCursor::prev() {
    Kt_DLListNode* target = prevNode();
    _release();
    _standOn(target);
}

void Kt_DLListCursor::first() {
    _release();
    _standOnLiveFrom(_list->_head);
}

void Kt_DLListCursor::last() {
    Kt_DLListNode* target = _list->lastNode();
    _release();
    _standOn(target);
}

void Kt_DLListCursor::seek(int index) {
    Kt_DLListNode* target = _list->nodeAt(index);
    _release();
    _standOn(target);
}

// Counts the live nodes before the cursor, which must stand on a node. On a removed node the
// result is the index its live successor has now.
int Kt_DLListCursor::index() const {
    int index = 0;
    for (Kt_DLListNode* node = _node->prev; node; node = node->prev) {
        if (!node->deleted)
            ++index;
    }
    return index;
}

// ---------------------------------------------------------------------------------------
// KtDLListCursor

KtDLListCursor::KtDLListCursor(KtDoubleLinkedList& list) : Kt_DLListCursor(list) {
    // Done here and not in the base constructor, because the walk may free removed nodes and needs
    // this class's freeDeletedNode.
    first();
}

KtDLListCursor::~KtDLListCursor() {
    _release();
}

void KtDLListCursor::freeDeletedNode(Kt_DLListNode* node) {
    _mutableList()->_unlinkAndFree(node);
}

// The cursor stays where it is. The end counts as the position after the last element, so
// inserting there appends.
void KtDLListCursor::insertBefore(void* data) {
    KtDoubleLinkedList* list = _mutableList();
    if (_atEnd) {
        list->append(data);
    } else if (_node == list->_head) {
        list->prepend(data);
    } else {
        Kt_DLListNode* node = list->_newNode(data);
        node->prev = _node->prev;
        node->next = _node;
        // Uses the old predecessor, so it must run before the next line overwrites that link.
        _node->prev->next = node;
        _node->prev = node;
        ++list->_count;
    }
}

void KtDLListCursor::insertAfter(void* data) {
    KtDoubleLinkedList* list = _mutableList();
    // The end counts as the position before the first node.
    if (_atEnd) {
        list->prepend(data);
    } else if (_node == list->_tail) {
        list->append(data);
    } else {
        Kt_DLListNode* node = list->_newNode(data);
        node->prev = _node;
        node->next = _node->next;
        // As above, the old successor is linked back before the link to it is replaced.
        _node->next->prev = node;
        _node->next = node;
        ++list->_count;
    }
}

// Marks the node and lets the cursor stay on it, so that next() continues behind it: after
// removing B from A, B, C it reaches C. The node is freed when the last cursor leaves. Reading the
// data first aborts on a second removal, before the count could drop twice.
void* KtDLListCursor::remove() {
    void* removed = data();
    _node->deleted = true;
    --_mutableList()->_count;
    return removed;
}

void KtDLListCursor::setData(void* data) {
    _node->data = data;
}

// ---------------------------------------------------------------------------------------
// KtDLListReadCursor

KtDLListReadCursor::KtDLListReadCursor(const KtDoubleLinkedList& list) : Kt_DLListCursor(list) {
    first();
}

KtDLListReadCursor::~KtDLListReadCursor() {
    _release();
}

// A removed end node left here is freed later, when an editing cursor walks over it or the list is
// destroyed.
void KtDLListReadCursor::freeDeletedNode(Kt_DLListNode* node) {
    // The head and tail belong to the list; a read cursor leaves them in the chain.
    if (node == _list->head() || node == _list->tail())
        return;
    _mutableList()->_unlinkAndFree(node);
}
