// The grid tree list: a tree of KwHListItem shown as the rows of the project's tree widget,
// one row per item below the displayed root in pre-order whatever the expansion (the widget
// hides the rows of collapsed items itself), with levels, expander boxes and row icons;
// rows inserted and removed in bulk, interactive and programmatic expansion, selection with
// one notification per change, revealing and scrolling to items and lookups by row and
// position. Programming errors (an item without a row where one is required) abort.
#pragma once

#include <X11/Intrinsic.h>

#include <vector>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"
#include "toolkit/KtStrMatcher.h"
#include "widgets/KwArgList.h"
#include "widgets/KwHList.h"

// The invisible root a grid tree list owns.
class KwHList2_RootItem : public KwHListItem {
public:
    KtStr text() const override { return KtStr("$$ ROOT HLIST ITEM $$"); }
    KwHListItem* clone() const override { return nullptr; }
};

class KwHList2 {
public:
    typedef void (*Callback)(KwHList2* list, void* userData);
    typedef void (*ReselectCallback)(KwHList2* list, void* userData, void* callData);
    typedef void (*ItemCallback)(KwHList2* list, KwHListItem* item, void* userData);

    KwHList2();
    // Removes the list's handlers from widgets that outlive it; the widgets go with their
    // parent. Deletes the items under the own root.
    ~KwHList2();
    KwHList2(const KwHList2&) = delete;
    KwHList2& operator=(const KwHList2&) = delete;

    void create(Widget parent, const KtStr& name, const KwArgList& args);
    void manage();
    void unmanage();
    void setTitle(const KtStr& title);
    // 0 single, 1 browse, 2 multiple; anything else aborts.
    void setSelectionPolicy(int policy);
    void setSelectionCallback(Callback callback, void* userData) {
        selectionChanged = callback;
        selectionChangedData = userData;
    }
    void setReselectCallback(ReselectCallback callback, void* userData) {
        reselect = callback;
        reselectData = userData;
    }
    void freezeLayout();
    void thawLayout();

    Widget form() const { return _form; }
    Widget tree() const { return _tree; }
    Widget titleLabel() const { return _titleLabel; }
    KwHListItem* displayedRoot() const { return _displayedRoot; }
    KwHList2_RootItem* ownRoot() const { return _ownRoot; }
    // Row index to item, in row order.
    const std::vector<KwHListItem*>& rowItems() const { return _rowItems; }

    // Tree and rows.
    void setRoot(KwHListItem* root);
    void resetRoot() { _displayedRoot = _ownRoot; }
    void rebuild();
    void appendItem(KwHListItem* parent, KwHListItem* item);
    void appendItems(KwHListItem* parent, const KtList<KwHListItem*>& items);
    void addItem(KwHListItem* item) { appendItem(_displayedRoot, item); }
    void addItems(const KtList<KwHListItem*>& items);
    void addItems(const KtArray<KwHListItem*>& items);
    // A null parent is the displayed root; the child count appends.
    void insertItem(KwHListItem* parent, int index, KwHListItem* item);
    void prependItem(KwHListItem* parent, KwHListItem* item) { insertItem(parent, 0, item); }
    void removeItem(KwHListItem* item) { removeChild(_displayedRoot, item); }
    void removeItems(const KtList<KwHListItem*>& items);
    void removeItems(const KtArray<KwHListItem*>& items);
    void removeChild(KwHListItem* parent, KwHListItem* item);
    void removeAllChildren(KwHListItem* parent);
    // Brings the item's row in line with its text, icon, leaf and expanded flags; sets
    // nothing when they agree.
    void updateItem(KwHListItem* item);
    bool checkParentLinks() const;

    // Expansion.
    void expandItem(KwHListItem* item);
    void collapseItem(KwHListItem* item);
    void expandAll(KwHListItem* item);
    void collapseAll(KwHListItem* item);

    // Selection and lookup.
    bool selectItem(KwHListItem* item, bool notify);
    bool selectItems(const KtArray<KwHListItem*>& items, bool notify);
    bool selectItems(const KtList<KwHListItem*>& items, bool notify);
    void deselectItem(KwHListItem* item, bool notify);
    void deselectItems(const KtArray<KwHListItem*>& items, bool notify);
    void deselectAll(bool notify);
    int selectedRowCount();
    bool hasSelection() { return selectedRowCount() > 0; }
    KtDArray<int> selectedRows();
    int firstSelectedRow();
    KwHListItem* selectedItem();
    KtArray<KwHListItem*> selectedItems();
    bool isItemSelected(KwHListItem* item);
    KwHListItem* itemAtRow(int row) const;
    KwHListItem* itemAt(int x, int y);
    bool hasRow(const KwHListItem* item) const { return rowOf(item) >= 0; }
    int rowCount();
    int visibleRowCount();

    // Scrolling.
    bool rowIsVisible(KwHListItem* item);
    void revealItem(KwHListItem* item);
    void revealSelectedItem();
    void scrollToItem(KwHListItem* item, int offset);
    void scrollToRow(int row);
    int topRow();
    KwHListItem* topItem();

    // The row of the item, -1 when it has none.
    int rowOf(const KwHListItem* item) const;

    // Pattern selection: the items below the displayed root (pre-order, whatever their
    // expansion) whose text matches, ignoring case.
    void findItems(const KtStr& pattern, KtList<KwHListItem*>* found, bool isGlob);
    // Selects the matches of a glob pattern: all of them in the multiple policy, else the one
    // after the selected item (wrapping to the first). No match rings the bell; a pattern
    // that does not compile reports "Invalid pattern." over the given widget.
    void selectByPattern(const KtStr& pattern, Widget messageParent);

    // Selection path: the rows of the selected items and their ancestors in dark gray.
    void refreshSelectionPath();
    void clearSelectionPath(KwHListItem* item);

    // Settings, before create.
    int selectionPolicy;
    KtStr title;
    float leftMargin, rightMargin, topMargin, bottomMargin;
    bool styleShadow;
    int columns;
    KtStr headings;
    int visibleRows;
    int childAreaSpacing;
    unsigned char baseLevel;
    bool selectionPathWanted = false;

    Callback selectionChanged = nullptr;
    void* selectionChangedData = nullptr;
    ReselectCallback reselect = nullptr;
    void* reselectData = nullptr;
    Callback leafActivate = nullptr;
    void* leafActivateData = nullptr;
    ItemCallback expandNotification = nullptr;
    void* expandNotificationData = nullptr;
    ItemCallback collapseNotification = nullptr;
    void* collapseNotificationData = nullptr;
    // Replace the Control+Alt press behaviour (children expanded or collapsed one level).
    ItemCallback modifiedExpand = nullptr;
    void* modifiedExpandData = nullptr;
    ItemCallback modifiedCollapse = nullptr;
    void* modifiedCollapseData = nullptr;

private:
    // The row of an item that must have one; aborts with the message otherwise.
    int requiredRow(const KwHListItem* item, const char* message) const;
    int levelOf(const KwHListItem* item) const;
    // Adds the rows of the items and their descendants at the position in one call.
    void insertRows(const std::vector<KwHListItem*>& items, int level, int position);
    int appendPosition(KwHListItem* parent) const;
    void selectRow(int row, bool notify);
    void selectionChangedHandling();
    void refreshButtons() {}
    void removeHandlers();

    static void _formDestroyed(Widget, XtPointer, XtPointer);
    static void _rowSelectionChanged(Widget, XtPointer, XtPointer);
    static void _selectOrDeselect(Widget, XtPointer, XtPointer);
    static void _reselected(Widget, XtPointer, XtPointer);
    static void _activated(Widget, XtPointer, XtPointer);
    static void _expandOrCollapse(Widget, XtPointer, XtPointer);

    Widget _form;
    Widget _titleLabel;
    Widget _tree;
    KwHListItem* _displayedRoot;
    KwHList2_RootItem* _ownRoot;
    std::vector<KwHListItem*> _rowItems;
    KtStrMatcher _matcher;
    Pixel _normalBackground = 0;
    bool _selectionPending;
    // Set when the tree reported a selection change while this list selected a row.
    bool _treeReported;
};
