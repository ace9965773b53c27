// Tree items and the indented hierarchical list: every tree list of the system shows items of
// KwHListItem; KwHList draws a tree as indented text rows of an ordinary list view, each row
// carrying its item as closure. The rows are the visible items below the displayed root in
// pre-order (visible: every ancestor up to the displayed root is expanded).
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>
#include <vector>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"
#include "widgets/KwList.h"

// An item of a tree. It does not own its children: deleteChildren on the top of a subtree
// deletes the whole subtree.
class KwHListItem {
public:
    static constexpr int64_t recordTag = 9879876;

    KwHListItem();
    virtual ~KwHListItem();
    virtual KtStr text() const = 0;
    // XmUNSPECIFIED_PIXMAP unless a row class has an icon.
    virtual Pixmap pixmap() const;
    virtual Pixmap pixmapMask() const;
    virtual KwHListItem* clone() const = 0;

    KwHListItem& operator=(const KwHListItem& other);

    void deleteChildren();
    int countDescendants() const;
    // The 0-based place among the parent's children; -1 when absent or without a parent.
    int indexInParent() const;
    KwHListItem* parent() const { return _parent; }
    void setParent(KwHListItem* parent) { _parent = parent; }
    const KtList<KwHListItem*>& children() const { return _children; }
    KtList<KwHListItem*>& childList() { return _children; }
    std::vector<KwHListItem*> childVector() const;
    int childCount() const { return _children.count(); }
    KwHListItem* childAt(int index) const;
    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded) { _expanded = expanded; }
    bool isLeaf() const { return _leaf; }
    void setLeaf(bool leaf) { _leaf = leaf; }
    bool isPathHighlighted() const { return _pathHighlight; }
    void setPathHighlighted(bool on) { _pathHighlight = on; }
    int64_t tag() const { return _tag; }
    // True when the item lies below this one at any depth.
    bool isAncestorOf(const KwHListItem* item) const;
    void appendChild(KwHListItem* item);
    // Before the index-th child; the child count appends.
    void insertChild(KwHListItem* item, int index);
    // Removes every occurrence; the item's parent pointer stays.
    bool removeChild(KwHListItem* item);
    // Exchanges the child at the index with the one after it.
    void swapChildren(int index);
    void copyChildClones(const KwHListItem& other);
    static bool allSameParent(const KtArray<KwHListItem*>& items);

protected:
    KwHListItem(const KwHListItem&) = delete;

private:
    KtList<KwHListItem*> _children;
    KwHListItem* _parent;
    bool _expanded;
    bool _leaf;
    int64_t _tag;
    bool _pathHighlight;
};

// Whether every item below the root names its parent as parent.
bool KwHListParentLinksHold(const KwHListItem* root);

// The invisible root a list owns.
class KwHList_RootItem : public KwHListItem {
public:
    KtStr text() const override { return KtStr(); }
    KwHListItem* clone() const override { return nullptr; }
};

class KwHList : public KwList {
public:
    typedef void (*Callback)(KwHList* list, void* userData);
    typedef int (*Permission)(KwHList* list, void* userData);
    typedef void (*MoveAction)(KwHList* list, void* userData, int direction);
    typedef int (*MayMove)(KwHList* list, void* userData, int direction);

    KwHList();
    ~KwHList() override;
    KwHList(const KwHList&) = delete;
    KwHList& operator=(const KwHList&) = delete;

    using KwList::addItem;
    using KwList::addItems;
    using KwList::removeItem;
    using KwList::removeItems;

    void setRoot(KwHListItem* root);
    KwHListItem* root() const { return _displayedRoot; }
    KwHListItem* ownRoot() const { return _ownRoot; }

    void addItem(KwHListItem* item);
    void addItems(const KtList<KwHListItem*>& items);
    void addItems(const KtArray<KwHListItem*>& items);
    void appendChild(KwHListItem* parent, KwHListItem* item);
    void prependChild(KwHListItem* parent, KwHListItem* item);
    // A null parent is the displayed root.
    void insertChild(KwHListItem* parent, int index, KwHListItem* item);
    // Removes the item from its parent (the displayed root for a top-level item).
    void removeItem(KwHListItem* item);
    void removeItems(const KtArray<KwHListItem*>& items);
    void removeItems(const KtList<KwHListItem*>& items);
    void removeChild(KwHListItem* parent, KwHListItem* item);
    void removeAllChildren(KwHListItem* parent);
    void updateItemText(KwHListItem* item);
    // Brings every row back in line with the tree, rewriting only rows whose text changed.
    void refreshRows();
    void expand(KwHListItem* item);
    void collapse(KwHListItem* item);

    // 0 single, 1 browse, 2 multiple, 3 extended; others are a programming error.
    void setSelectionPolicy(int index);
    KtArray<KwHListItem*> selectedItems();
    void selectItems(const KtArray<KwHListItem*>& items, bool notify);
    KtDArray<int> selectedPositions() { return KwList::selectedPositions(); }
    bool selectPositions(const KtArray<int>& positions, bool notify) {
        return KwList::selectPositions(positions, notify);
    }
    void setSelectionCallback(Callback callback, void* userData) {
        selectionCallback = callback;
        selectionUserData = userData;
    }
    void setMoveButtons(const KtStr& label, KwListBtns<KwList>::MoveCallback afterMove,
                        void* afterMoveData, MayMove mayMove, void* mayMoveData,
                        KwListBtns<KwList>::MoveStateQuery moveState, void* moveStateData,
                        MoveAction move, void* moveData);
    // The move control's operations (0 up, 1 down).
    bool mayMoveSelection(int direction);
    void moveSelection(int direction);
    bool checkParentLinks() const;

    // The row text of an item: indentation by level, its marker, its text.
    KtStr rowText(const KwHListItem* item) const;
    int level(const KwHListItem* item) const;

    KtStr expandedMarker;
    KtStr collapsedMarker;
    KtStr leafMarker;
    int indentWidth;
    int keepDescendantExpansion;
    Callback selectionCallback = nullptr;
    void* selectionUserData = nullptr;
    Callback leafActivateCallback = nullptr;
    void* leafActivateUserData = nullptr;
    Permission expandPermission = nullptr;
    void* expandPermissionUserData = nullptr;
    Permission collapsePermission = nullptr;
    void* collapsePermissionUserData = nullptr;
    MoveAction moveAction = nullptr;
    void* moveActionUserData = nullptr;
    MayMove mayMoveTest = nullptr;
    void* mayMoveUserData = nullptr;

private:
    static void _forwardSelection(KwList* list, void* userData);
    static void _activated(KwList* list, void* userData, KuListBtnsClient<KwList>*,
                           KwListBtns<KwList>*);
    static bool _mayMove(KwList* list, void* userData, int direction);
    static void _move(KwList* list, void* userData, int direction);
    void _defaultAction();
    bool _created() const { return isCreated() && listBox() != nullptr; }
    int _rowOf(const KwHListItem* item) const;
    bool _childrenVisible(const KwHListItem* parent) const;
    // Inserts the rows of the item's visible descendants after its row; the count inserted.
    int _insertDescendantRows(KwHListItem* item, int position);
    // The visible items below the item in pre-order.
    void _collectVisible(KwHListItem* item, std::vector<KwHListItem*>* out) const;
    // The visible descendants whose rows go when the item's rows are taken away.
    void _gatherVisibleDescendants(KwHListItem* item, std::vector<void*>* closures);
    // Deletes those rows in one step.
    void _deleteDescendantRows(KwHListItem* item);
    void _removeRows(KwHListItem* item);
    void _replaceRowText(KwHListItem* item);
    int _refreshFrom(KwHListItem* item, int expected, KtDArray<KwListHandler::PositionText>* texts,
                     XmString** items);

    KwHListItem* _displayedRoot;
    KwHList_RootItem* _ownRoot;
};
