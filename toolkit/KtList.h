// Doubly linked lists of untyped data pointers walked with cursors, and the typed
// list KtList<T> that owns heap copies of its elements.
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>

// One node of a KtDoubleLinkedList. A node removed while cursors stand on it is only
// flagged deleted; the last cursor that leaves it frees it.
struct Kt_DLListNode {
    void* data;
    bool deleted;
    int32_t cursors;
    Kt_DLListNode* next;
    Kt_DLListNode* prev;
};

class Kt_DLListCursor;
class KtDLListCursor;

class KtDoubleLinkedList {
public:
    KtDoubleLinkedList();
    // A copy holds the same data pointers as the live nodes of the original.
    KtDoubleLinkedList(const KtDoubleLinkedList& other);
    KtDoubleLinkedList& operator=(const KtDoubleLinkedList& other);
    // Frees every node record, deleted ones included; the data are not touched.
    ~KtDoubleLinkedList();

    int count() const { return _count; }
    Kt_DLListNode* head() const { return _head; }
    Kt_DLListNode* tail() const { return _tail; }

    void prepend(void* data);
    void append(void* data);
    // The last live node, null when there is none.
    Kt_DLListNode* lastNode() const;
    // The index-th live node, null when there is none.
    Kt_DLListNode* nodeAt(int index) const;
    // Returns the node's data; a node held by cursors is only flagged deleted.
    void* removeNode(Kt_DLListNode* node);
    // Removes the index-th live node (0 <= index < count) and returns its data.
    void* removeAt(int index);
    // Data of the index-th live node; prints a message and gives null when there is none.
    void* operator[](int index) const;
    // Exchanges the data of the nodes under two cursors.
    void swap(Kt_DLListCursor& a, Kt_DLListCursor& b);
    // Exchanges the whole chains of two lists; nothing is allocated.
    void swapWith(KtDoubleLinkedList& other) noexcept {
        std::swap(_head, other._head);
        std::swap(_tail, other._tail);
        std::swap(_count, other._count);
    }
    // Appends the data pointers (not copies) of every live node of another list.
    void appendAll(const KtDoubleLinkedList& other);
    std::ostream& printOn(std::ostream& os) const;

private:
    friend class Kt_DLListCursor;
    friend class KtDLListCursor;
    friend class KtDLListReadCursor;

    Kt_DLListNode* _newNode(void* data);
    // Takes a node out of the chain and frees its record.
    void _unlinkAndFree(Kt_DLListNode* node);
    void _freeAllNodes();

    Kt_DLListNode* _head;
    Kt_DLListNode* _tail;
    int32_t _count;
};

inline std::ostream& operator<<(std::ostream& os, const KtDoubleLinkedList& list) {
    return list.printOn(os);
}

// The common base of the read-write and the read-only cursor. A cursor holds the node
// it stands on, so that the node survives its removal until the cursor leaves it.
class Kt_DLListCursor {
public:
    virtual ~Kt_DLListCursor();
    virtual const KtDoubleLinkedList* list() const { return _list; }
    // Frees a deleted node that no cursor holds any more.
    virtual void freeDeletedNode(Kt_DLListNode* node) = 0;

    // The current node's data; aborts when the node was removed.
    void* data() const;
    bool atEnd() const { return _atEnd; }
    Kt_DLListNode* node() const { return _node; }
    void next();
    // The previous live node without moving (the last live node at the end).
    Kt_DLListNode* prevNode() const;
    void prev();
    void first();
    void last();
    // Moves to the index-th live node; the count means the end.
    void seek(int index);
    // Position of the current node among the live nodes.
    int index() const;
    // Counts one more cursor on a node.
    static void holdNode(Kt_DLListNode* node);

protected:
    explicit Kt_DLListCursor(const KtDoubleLinkedList& list);
    Kt_DLListCursor(const Kt_DLListCursor& other);
    Kt_DLListCursor& operator=(const Kt_DLListCursor& other);

    // Lets go of the current node, freeing it when it was deleted and this was its last
    // cursor. The cursor then stands nowhere until it takes another node.
    void _release();
    // Stands on the first live node at or after the given one, or at the end.
    void _standOnLiveFrom(Kt_DLListNode* node);
    void _standOn(Kt_DLListNode* node);
    KtDoubleLinkedList* _mutableList() const { return const_cast<KtDoubleLinkedList*>(_list); }

    Kt_DLListNode* _node;
    bool _atEnd;
    const KtDoubleLinkedList* _list;
};

// Read-write cursor: may insert, remove and replace elements.
class KtDLListCursor : public Kt_DLListCursor {
public:
    explicit KtDLListCursor(KtDoubleLinkedList& list);
    KtDLListCursor(const KtDLListCursor& other) = default;
    KtDLListCursor& operator=(const KtDLListCursor& other) = default;
    ~KtDLListCursor() override;

    KtDoubleLinkedList* list() const override { return _mutableList(); }
    void freeDeletedNode(Kt_DLListNode* node) override;

    void insertBefore(void* data);
    void insertAfter(void* data);
    // Flags the current node deleted and returns its data.
    void* remove();
    void setData(void* data);
};

// Read-only cursor: never changes the list's head or tail, so a removed head or tail
// node it was the last to leave stays in the chain, flagged deleted.
class KtDLListReadCursor : public Kt_DLListCursor {
public:
    explicit KtDLListReadCursor(const KtDoubleLinkedList& list);
    KtDLListReadCursor(const KtDLListReadCursor& other) = default;
    KtDLListReadCursor& operator=(const KtDLListReadCursor& other) = default;
    ~KtDLListReadCursor() override;

    void freeDeletedNode(Kt_DLListNode* node) override;
};

// A list whose node data are heap copies of T owned by the list (for a pointer type the
// copies of the pointers, not the pointees). Cursors' data() yields a T*.
template <class T> class KtList : public KtDoubleLinkedList {
public:
    KtList() = default;
    KtList(const KtList<T>& other) : KtDoubleLinkedList() { appendCopies(other); }
    KtList<T>& operator=(const KtList<T>& other) {
        if (this != &other) {
            clear();
            appendCopies(other);
        }
        return *this;
    }
    ~KtList() { clear(); }

    void append(const T& element) { KtDoubleLinkedList::append(new T(element)); }
    void prepend(const T& element) { KtDoubleLinkedList::prepend(new T(element)); }

    void clear() {
        while (count() != 0)
            delete static_cast<T*>(removeNode(lastNode()));
    }

    // Appends a copy of every live element of another list, in order.
    void appendCopies(const KtList<T>& other) {
        int n = other.count();
        KtDLListReadCursor cursor(other);
        for (int i = 0; i < n && !cursor.atEnd(); ++i, cursor.next())
            append(*static_cast<const T*>(cursor.data()));
    }
};
