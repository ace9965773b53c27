/*
 * Keeps a tree of items and shows its visible part as indented rows of a flat Motif list. Each row
 * carries its item as closure, so a row is found by item pointer and a selection turns straight
 * back into items. The editing methods change the tree and, when the widget exists and the place
 * is visible, insert or delete just the matching rows; refreshRows instead walks the whole tree
 * and repairs the rows that differ. Rows count from 1, and 0 from _rowOf means that the item has
 * no row. Tree and rows must change together, because positions follow from the tree's order.
 */
#include "widgets/KwHList.h"

#include <Xm/List.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "widgets/KwXUtil.h"

namespace {

// Ends the process with abort after the message has been flushed; the message must bring its own
// line end.
[[noreturn]] void programmingError(const char* message) {
    std::fputs(message, stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace

// Tree items.

KwHListItem::KwHListItem()
    : _parent(nullptr), _expanded(false), _leaf(false), _tag(recordTag), _pathHighlight(false) {}

// Does not delete the child items. Whoever deletes an item that has children calls deleteChildren
// on it first, as deleteChildren itself does at each level.
KwHListItem::~KwHListItem() {
    _parent = nullptr;
    _expanded = false;
    _leaf = false;
}

Pixmap KwHListItem::pixmap() const {
    return XmUNSPECIFIED_PIXMAP;
}

Pixmap KwHListItem::pixmapMask() const {
    return XmUNSPECIFIED_PIXMAP;
}

KwHListItem& KwHListItem::operator=(const KwHListItem& other) {
    if (this == &other)
        return *this;
    copyChildClones(other);
    _parent = other._parent;
    _expanded = other._expanded;
    _leaf = other._leaf;
    _pathHighlight = other._pathHighlight;
    return *this;
}

// Returns a separate copy of the child pointers in order, without nodes marked as deleted. A
// caller can go on looping over it while the child list itself is changed.
std::vector<KwHListItem*> KwHListItem::childVector() const {
    std::vector<KwHListItem*> out;
    out.reserve(size_t(_children.count()));
    for (Kt_DLListNode* node = _children.head(); node; node = node->next)
        if (!node->deleted)
            out.push_back(*static_cast<KwHListItem**>(node->data));
    return out;
}

KwHListItem* KwHListItem::childAt(int index) const {
    if (index < 0 || index >= _children.count())
        return nullptr;
    return *static_cast<KwHListItem**>(_children[index]);
}

// Deletes the whole subtree, the deepest items first. Each child is unlinked before it is deleted,
// so the list holds no pointer to a dead item. Rows are not touched; items still shown must leave
// the list widget first.
void KwHListItem::deleteChildren() {
    while (_children.count() != 0) {
        // Nodes hold a pointer to a heap cell with the item pointer in it; removing a node hands
        // over the cell, which has to be deleted apart from the item.
        KwHListItem** slot = static_cast<KwHListItem**>(_children.removeNode(_children.lastNode()));
        KwHListItem* child = *slot;
        delete slot;
        child->deleteChildren();
        delete child;
    }
}

int KwHListItem::countDescendants() const {
    int n = 0;
    for (KwHListItem* child : childVector())
        n += 1 + child->countDescendants();
    return n;
}

// Gives -1 without a parent, and also when the parent no longer lists the item: a removed item
// keeps its parent pointer.
int KwHListItem::indexInParent() const {
    if (!_parent)
        return -1;
    std::vector<KwHListItem*> siblings = _parent->childVector();
    auto at = std::find(siblings.begin(), siblings.end(), this);
    return at == siblings.end() ? -1 : int(at - siblings.begin());
}

// Walks up from the item's parent, so an item is not its own ancestor, and a null item gives
// false.
bool KwHListItem::isAncestorOf(const KwHListItem* item) const {
    for (const KwHListItem* p = item ? item->_parent : nullptr; p; p = p->_parent)
        if (p == this)
            return true;
    return false;
}

void KwHListItem::appendChild(KwHListItem* item) {
    item->_parent = this;
    _children.append(item);
}

// A negative index inserts at the front, and one at or past the end appends. With 3 children,
// index 3 appends and index 2 inserts before the last.
void KwHListItem::insertChild(KwHListItem* item, int index) {
    item->_parent = this;
    if (index >= _children.count()) {
        _children.append(item);
        return;
    }
    KtDLListCursor cursor(_children);
    cursor.seek(index < 0 ? 0 : index);
    cursor.insertBefore(new KwHListItem*(item));
}

// Unlinks every occurrence of the item but neither deletes it nor clears its parent pointer, so
// afterwards the caller has to look after it. Running from the back keeps the indexes still to be
// visited valid after a removal.
bool KwHListItem::removeChild(KwHListItem* item) {
    bool found = false;
    for (int i = _children.count() - 1; i >= 0; --i) {
        Kt_DLListNode* node = _children.nodeAt(i);
        if (*static_cast<KwHListItem**>(node->data) == item) {
            delete static_cast<KwHListItem**>(_children.removeNode(node));
            found = true;
        }
    }
    return found;
}

// Exchanges the children at index and index + 1 by swapping what their nodes hold; the nodes stay
// in place. Nothing happens when one of the two is missing.
void KwHListItem::swapChildren(int index) {
    Kt_DLListNode* a = _children.nodeAt(index);
    Kt_DLListNode* b = _children.nodeAt(index + 1);
    if (a && b)
        std::swap(a->data, b->data);
}

void KwHListItem::copyChildClones(const KwHListItem& other) {
    for (KwHListItem* child : other.childVector())
        _children.append(child->clone());
}

// An empty or single-item array counts as having the same parent.
bool KwHListItem::allSameParent(const KtArray<KwHListItem*>& items) {
    for (int i = 1; i < items.count(); ++i)
        if (items[i]->parent() != items[0]->parent())
            return false;
    return true;
}

// The indented list.

KwHList::KwHList()
    : expandedMarker("- "), collapsedMarker("+ "), leafMarker("  "), indentWidth(2),
      keepDescendantExpansion(1), _ownRoot(new KwHList_RootItem) {
    _displayedRoot = _ownRoot;
    KwList::setSelectionPolicy(1);
    browseCallback = _forwardSelection;
    browseUserData = this;
    extendedCallback = _forwardSelection;
    extendedUserData = this;
    buttons.defaultActionCallback = _activated;
    buttons.defaultActionUserData = this;
}

// The callbacks are cleared first, so that tearing down calls no client. Only items below the
// built-in root are deleted; a tree given to setRoot stays with its owner.
KwHList::~KwHList() {
    selectionCallback = nullptr;
    leafActivateCallback = nullptr;
    expandPermission = nullptr;
    collapsePermission = nullptr;
    moveAction = nullptr;
    mayMoveTest = nullptr;
    browseCallback = nullptr;
    extendedCallback = nullptr;
    buttons.defaultActionCallback = nullptr;
    _ownRoot->deleteChildren();
    delete _ownRoot;
}

void KwHList::_forwardSelection(KwList*, void* userData) {
    KwHList* self = static_cast<KwHList*>(userData);
    if (self->selectionCallback)
        self->selectionCallback(self, self->selectionUserData);
}

void KwHList::_activated(KwList*, void* userData, KuListBtnsClient<KwList>*, KwListBtns<KwList>*) {
    static_cast<KwHList*>(userData)->_defaultAction();
}

// Return or a double click opens a leaf through the client and flips any other item between
// expanded and collapsed. It needs exactly one selected item, and a permission callback that
// returns 0 leaves the item as it is.
void KwHList::_defaultAction() {
    if (selectedItemCount() != 1)
        return;
    KwHListItem* item = static_cast<KwHListItem*>(selectedClosure());
    if (!item)
        return;
    if (item->isLeaf()) {
        if (leafActivateCallback)
            leafActivateCallback(this, leafActivateUserData);
    } else if (item->isExpanded()) {
        if (collapsePermission && collapsePermission(this, collapsePermissionUserData) == 0)
            return;
        collapse(item);
    } else {
        if (expandPermission && expandPermission(this, expandPermissionUserData) == 0)
            return;
        expand(item);
    }
}

// Counts the ancestors below the displayed root: a direct child of the root has level 0, its child
// level 1. The root itself has no row and adds no indent.
int KwHList::level(const KwHListItem* item) const {
    int n = 0;
    for (const KwHListItem* p = item->parent(); p && p != _displayedRoot; p = p->parent())
        ++n;
    return n;
}

// The text depends on level and expansion, so it has to be rebuilt when either changes. With the
// default indent of 2, a collapsed item "src" at level 1 gives two spaces followed by "+ src".
KtStr KwHList::rowText(const KwHListItem* item) const {
    KtStr text;
    text.appendChars(indentWidth * level(item), ' ');
    if (item->isLeaf())
        text += leafMarker;
    else if (item->isExpanded())
        text += expandedMarker;
    else
        text += collapsedMarker;
    text += item->text();
    return text;
}

int KwHList::_rowOf(const KwHListItem* item) const {
    return KwListBoxFindClosure(listBox(), const_cast<KwHListItem*>(item));
}

// True when a child of this parent would have a row, which takes an expanded parent and expanded
// ancestors up to the displayed root. The root's own flag is not asked. Reaching null means that
// the parent lies outside the displayed tree.
bool KwHList::_childrenVisible(const KwHListItem* parent) const {
    for (const KwHListItem* p = parent; p != _displayedRoot; p = p->parent()) {
        if (!p || !p->isExpanded())
            return false;
    }
    return true;
}

// Position is the row of the item itself, or the row it would have. The direct children go in as
// one block, then each expanded child gets its own descendants below it. The result counts all
// rows added, so the caller can move its own position on.
int KwHList::_insertDescendantRows(KwHListItem* item, int position) {
    std::vector<KwHListItem*> children = item->childVector();
    if (children.empty())
        return 0;
    KtArray<KtStr> texts;
    KtArray<void*> closures;
    texts.resize(int(children.size()));
    closures.resize(int(children.size()));
    for (size_t i = 0; i < children.size(); ++i) {
        texts[int(i)] = rowText(children[i]);
        closures[int(i)] = children[i];
    }
    handler.insertItems(texts, closures, position + 1);
    int inserted = int(children.size());
    // Follows the current row of each child. For an item at row 3 with children A and B, they
    // first get rows 4 and 5; if A brings in two rows at 5 and 6, running becomes 6 and B is
    // correctly looked for at 7.
    int running = position;
    for (KwHListItem* child : children) {
        running += 1;
        if (child->isExpanded()) {
            int n = _insertDescendantRows(child, running);
            running += n;
            inserted += n;
        }
    }
    return inserted;
}

// Collects the items that have rows below this one. With keepDescendantExpansion at 0 it also
// collapses them, but only after going into each, since a flag cleared earlier would hide the
// deeper rows from the search.
void KwHList::_gatherVisibleDescendants(KwHListItem* item, std::vector<void*>* closures) {
    for (KwHListItem* child : item->childVector()) {
        closures->push_back(child);
        if (child->isExpanded()) {
            _gatherVisibleDescendants(child, closures);
            if (keepDescendantExpansion == 0)
                child->setExpanded(false);
        }
    }
}

// Finds the rows through the tree, so it must run while the expansion flags still describe what is
// shown. The item's own row stays.
void KwHList::_deleteDescendantRows(KwHListItem* item) {
    std::vector<void*> closures;
    _gatherVisibleDescendants(item, &closures);
    KtArray<void*> array;
    array.resize(int(closures.size()));
    for (size_t i = 0; i < closures.size(); ++i)
        array[int(i)] = closures[i];
    handler.deleteClosures(array);
}

void KwHList::_replaceRowText(KwHListItem* item) {
    if (_created())
        handler.replaceItemText(item, rowText(item), false);
}

// Null brings back the built-in root. Before the widget exists, only the root is recorded.
void KwHList::setRoot(KwHListItem* root) {
    _displayedRoot = root ? root : _ownRoot;
    // Showing a foreign tree drops the built-in root's links to its items without deleting them,
    // so neither a later return to that root nor the destructor reaches them.
    if (_displayedRoot != _ownRoot)
        _ownRoot->childList().clear();
    if (!_created())
        return;
    KwListBoxDeleteAllItems(listBox());
    updateItems();
    // Every visible row in pre-order, added in one step.
    std::vector<KwHListItem*> visible;
    _collectVisible(_displayedRoot, &visible);
    KtArray<KtStr> texts;
    KtArray<void*> closures;
    texts.resize(int(visible.size()));
    closures.resize(int(visible.size()));
    for (size_t i = 0; i < visible.size(); ++i) {
        texts[int(i)] = rowText(visible[i]);
        closures[int(i)] = visible[i];
    }
    handler.insertItems(texts, closures, 1);
    updateItems();
}

void KwHList::_collectVisible(KwHListItem* item, std::vector<KwHListItem*>* out) const {
    for (KwHListItem* child : item->childVector()) {
        out->push_back(child);
        if (child->isExpanded())
            _collectVisible(child, out);
    }
}

void KwHList::addItem(KwHListItem* item) {
    KtArray<KwHListItem*> one;
    one.resize(1);
    one[0] = item;
    addItems(one);
}

// Copies the list into an array sized by its count, then shortens the array to the entries really
// taken, as nodes marked deleted are skipped.
void KwHList::addItems(const KtList<KwHListItem*>& items) {
    KtArray<KwHListItem*> array;
    array.resize(items.count());
    int i = 0;
    for (Kt_DLListNode* node = items.head(); node && i < array.count(); node = node->next)
        if (!node->deleted)
            array[i++] = *static_cast<KwHListItem**>(node->data);
    array.resize(i);
    addItems(array);
}

// Appends to the displayed root. New top-level rows belong at the very end of the list, so no
// search for the position is needed.
void KwHList::addItems(const KtArray<KwHListItem*>& items) {
    for (int i = 0; i < items.count(); ++i)
        _displayedRoot->appendChild(items[i]);
    if (!_created() || items.count() == 0)
        return;
    KtArray<KtStr> texts;
    KtArray<void*> closures;
    texts.resize(items.count());
    closures.resize(items.count());
    for (int i = 0; i < items.count(); ++i) {
        texts[i] = rowText(items[i]);
        closures[i] = items[i];
    }
    handler.insertItems(texts, closures, KwListBoxGetItemCount(listBox()) + 1);
    updateItems();
    // Descendants follow in a second pass, with each row looked up anew because earlier insertions
    // push later items down. With A at 6 and B at 7, two children of A take 7 and 8, and B is then
    // found at 9.
    for (int i = 0; i < items.count(); ++i)
        if (items[i]->isExpanded())
            _insertDescendantRows(items[i], _rowOf(items[i]));
}

void KwHList::appendChild(KwHListItem* parent, KwHListItem* item) {
    if (!parent)
        parent = _displayedRoot;
    // Finds the last visible row under the parent, below which the new row belongs. This must be
    // done before the item is linked in, or the walk would end at the new item, which has no row
    // yet. The parent counts as open here; whether it really is gets checked afterwards.
    KwHListItem* last = parent;
    while (last->childCount() > 0 && (last == parent || last->isExpanded()))
        last = last->childAt(last->childCount() - 1);
    parent->appendChild(item);
    if (!_created() || !_childrenVisible(parent))
        return;
    // The displayed root has no row, so an empty tree puts the first item at row 1.
    const int after = last == _displayedRoot ? 0 : _rowOf(last);
    handler.insertItem(rowText(item), item, after + 1);
    updateItems();
    if (item->isExpanded())
        _insertDescendantRows(item, after + 1);
}

void KwHList::prependChild(KwHListItem* parent, KwHListItem* item) {
    if (!parent)
        parent = _displayedRoot;
    parent->insertChild(item, 0);
    if (!_created() || !_childrenVisible(parent))
        return;
    // The first child sits directly below its parent's row, or at row 1 below the displayed root.
    const int at = parent == _displayedRoot ? 1 : _rowOf(parent) + 1;
    handler.insertItem(rowText(item), item, at);
    updateItems();
    if (item->isExpanded())
        _insertDescendantRows(item, at);
}

void KwHList::insertChild(KwHListItem* parent, int index, KwHListItem* item) {
    if (!parent)
        parent = _displayedRoot;
    if (index >= parent->childCount()) {
        appendChild(parent, item);
        return;
    }
    // The new row takes over the row of the child now standing at that index. It is looked up
    // before the tree changes, since afterwards the index leads to the new item. A result of 0
    // means that the child is not shown, and then only the tree is changed.
    KwHListItem* displaced = parent->childAt(index < 0 ? 0 : index);
    const int at = _created() ? _rowOf(displaced) : 0;
    parent->insertChild(item, index);
    if (!_created() || !_childrenVisible(parent) || at == 0)
        return;
    handler.insertItem(rowText(item), item, at);
    updateItems();
    if (item->isExpanded())
        _insertDescendantRows(item, at);
}

// Works from the item and not from its parent, so it can run after the item has been unlinked.
// Descendant rows go first, while the item still counts as expanded.
void KwHList::_removeRows(KwHListItem* item) {
    if (!_created() || _rowOf(item) == 0)
        return;
    if (item->isExpanded() && item->childCount() > 0)
        _deleteDescendantRows(item);
    KwListBoxDeleteClosure(listBox(), item);
    updateItems();
}

void KwHList::removeItem(KwHListItem* item) {
    // An item below a nested parent leaves that parent, not the displayed root.
    removeChild(item->parent() ? item->parent() : _displayedRoot, item);
}

void KwHList::removeItems(const KtArray<KwHListItem*>& items) {
    for (int i = 0; i < items.count(); ++i)
        removeItem(items[i]);
}

// The pointers are copied out first: if the list passed in is a parent's own child list, each
// removal takes a node out of it during the walk.
void KwHList::removeItems(const KtList<KwHListItem*>& items) {
    std::vector<KwHListItem*> all;
    for (Kt_DLListNode* node = items.head(); node; node = node->next)
        if (!node->deleted)
            all.push_back(*static_cast<KwHListItem**>(node->data));
    for (KwHListItem* item : all)
        removeItem(item);
}

// Takes the item out of the tree and the list but does not delete it. Its own expansion flag
// stays, so it can be added again with its subtree open.
void KwHList::removeChild(KwHListItem* parent, KwHListItem* item) {
    if (!parent)
        parent = _displayedRoot;
    parent->removeChild(item);
    _removeRows(item);
}

// Unlinks the first child until none is left. A null parent is not replaced by the displayed root
// here, so the caller must pass a real one.
void KwHList::removeAllChildren(KwHListItem* parent) {
    while (parent->childCount() > 0)
        removeChild(parent, parent->childAt(0));
}

void KwHList::updateItemText(KwHListItem* item) {
    _replaceRowText(item);
}

// An item without a row only gets its flag set; its children appear once its ancestors are
// expanded, because inserting rows goes down into expanded items. The test for the old flag keeps
// a second call from adding the rows twice.
void KwHList::expand(KwHListItem* item) {
    const int row = _created() ? _rowOf(item) : 0;
    if (row > 0 && !item->isExpanded())
        _insertDescendantRows(item, row);
    item->setExpanded(true);
    if (row > 0) {
        _replaceRowText(item);
        updateItems();
    }
}

// The rows go before the flag is cleared, as the flag is part of the test for whether there are
// rows to delete. The marker in the item's own row is renewed last, from the new state.
void KwHList::collapse(KwHListItem* item) {
    if (_created() && item->isExpanded() && item->childCount() > 0 && _rowOf(item) > 0) {
        _deleteDescendantRows(item);
        updateItems();
    }
    item->setExpanded(false);
    _replaceRowText(item);
}

// Walks the visible tree in order, with expected as the row the next child should have, and
// returns the first row after the subtree. Changed texts are only collected, while closures are
// corrected at once, so a row may change its item without being deleted.
int KwHList::_refreshFrom(KwHListItem* item, int expected,
                          KtDArray<KwListHandler::PositionText>* texts, XmString** items) {
    KwListBox* box = listBox();
    for (KwHListItem* child : item->childVector()) {
        // The list has run out of rows, so the child goes in at its end, together with its visible
        // descendants. From then on every further child comes through here too.
        if (KwListBoxGetItemCount(box) < expected) {
            handler.insertItem(rowText(child), child, expected);
            int n = child->isExpanded() ? _insertDescendantRows(child, expected) : 0;
            expected += 1 + n;
            *items = nullptr; // the widget's item array may have moved
            continue;
        }
        if (!*items)
            XtVaGetValues(box->list, XmNitems, items, nullptr);
        KtStr fresh = rowText(child);
        // The item array counts from 0 and rows from 1, hence the minus one. Comparing first
        // limits the later replacement to rows whose text has really changed.
        if (KwXmStringText((*items)[expected - 1]) != fresh)
            texts->append(KwListHandler::PositionText(expected, fresh));
        if (KwListBoxClosureAt(box, expected) != child)
            KwListBoxSetClosureAt(box, expected, child);
        expected += 1;
        if (child->isExpanded())
            expected = _refreshFrom(child, expected, texts, items);
    }
    return expected;
}

// Makes the rows match the tree again after items have been moved, added or removed directly in
// it. Existing rows are reused by position.
void KwHList::refreshRows() {
    if (!_created())
        return;
    KtDArray<KwListHandler::PositionText> texts;
    // The widget's item array is read once and compared in place while no row is added.
    XmString* items = nullptr;
    const int end = _refreshFrom(_displayedRoot, 1, &texts, &items);
    // Rows past the end of the tree are surplus. With three visible items end is 4, so a list of
    // five rows loses row 5 and then row 4. Deleting from the bottom leaves the collected
    // positions valid for replaceItems.
    while (KwListBoxGetItemCount(listBox()) >= end) {
        KwListBoxDeletePos(listBox(), KwListBoxGetItemCount(listBox()));
        updateItems();
    }
    handler.replaceItems(texts);
}

// Accepts 0 to 3; any other value ends the program instead of being passed on.
void KwHList::setSelectionPolicy(int index) {
    if (index < 0 || index > 3)
        programmingError("Invalid selection policy.\n");
    KwList::setSelectionPolicy(index);
}

// Follows the order of the selected closures; mayMoveSelection takes the first and last entries as
// the ends of the selection.
KtArray<KwHListItem*> KwHList::selectedItems() {
    KtDArray<void*> closures = selectedClosures();
    KtArray<KwHListItem*> out;
    out.resize(closures.count());
    for (int i = 0; i < closures.count(); ++i)
        out[i] = static_cast<KwHListItem*>(closures[i]);
    return out;
}

void KwHList::selectItems(const KtArray<KwHListItem*>& items, bool notify) {
    KtArray<void*> closures;
    closures.resize(items.count());
    for (int i = 0; i < items.count(); ++i)
        closures[i] = items[i];
    KwList::selectClosures(closures, notify);
}

// The base list gets the static functions of this class for testing and moving. They lead to
// mayMoveSelection and moveSelection, which in turn ask the client's mayMove and move, so those
// receive a KwHList.
void KwHList::setMoveButtons(const KtStr& label, KwListBtns<KwList>::MoveCallback afterMove,
                             void* afterMoveData, MayMove mayMove, void* mayMoveData,
                             KwListBtns<KwList>::MoveStateQuery moveState, void* moveStateData,
                             MoveAction move, void* moveData) {
    mayMoveTest = mayMove;
    mayMoveUserData = mayMoveData;
    moveAction = move;
    moveActionUserData = moveData;
    setMoveControl(label, afterMove, afterMoveData, _mayMove, this, moveState, moveStateData, _move,
                   this);
}

bool KwHList::_mayMove(KwList*, void* userData, int direction) {
    return static_cast<KwHList*>(userData)->mayMoveSelection(direction);
}

void KwHList::_move(KwList*, void* userData, int direction) {
    static_cast<KwHList*>(userData)->moveSelection(direction);
}

// Direction 0 is up and 1 is down. The first selected item must not already be the first child,
// nor the last one the last child: with 4 siblings, index 3 stops a move down. The client's test
// is asked only after that and can only refuse.
bool KwHList::mayMoveSelection(int direction) {
    KtArray<KwHListItem*> items = selectedItems();
    if (items.count() == 0)
        return false;
    if (direction == 0) {
        if (items[0]->indexInParent() == 0)
            return false;
    } else {
        KwHListItem* last = items[items.count() - 1];
        if (!last->parent() || last->indexInParent() == last->parent()->childCount() - 1)
            return false;
    }
    if (mayMoveTest)
        return mayMoveTest(this, mayMoveUserData, direction) != 0;
    return true;
}

void KwHList::moveSelection(int direction) {
    if (direction != 0 && direction != 1)
        programmingError("Invalid move type.\n");
    // A client's move action replaces the built-in move entirely; it then has to bring the rows up
    // to date itself.
    if (moveAction) {
        moveAction(this, moveActionUserData, direction);
        return;
    }
    KtArray<KwHListItem*> items = selectedItems();
    const int n = items.count();
    // A move down starts with the last selected item, so that neighbours do not swap with each
    // other. With A B C D and B, C selected, C moves first to give A B D C, then B to give A D B
    // C. Starting with B would end at A B C D again.
    for (int k = 0; k < n; ++k) {
        KwHListItem* item = items[direction == 1 ? n - 1 - k : k];
        KwHListItem* parent = item->parent();
        const int index = item->indexInParent();
        if (!parent || index < 0)
            continue;
        if (direction == 1 && index + 1 < parent->childCount())
            parent->swapChildren(index);
        else if (direction == 0 && index > 0)
            parent->swapChildren(index - 1);
    }
    refreshRows();
    // Rows are reused by position, so the selection is set again from the items saved above,
    // without notifying the client.
    selectItems(items, false);
}

// Checks that each item below the root names as parent the item that lists it. The root's own
// parent is not looked at, since a subtree may be displayed. A stack in place of recursion keeps
// deep trees from using up the call stack; root must not be null.
bool KwHListParentLinksHold(const KwHListItem* root) {
    std::vector<const KwHListItem*> pending{root};
    while (!pending.empty()) {
        const KwHListItem* item = pending.back();
        pending.pop_back();
        for (KwHListItem* child : item->childVector()) {
            if (child->parent() != item)
                return false;
            pending.push_back(child);
        }
    }
    return true;
}

bool KwHList::checkParentLinks() const {
    return KwHListParentLinksHold(_displayedRoot);
}
