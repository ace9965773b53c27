// The grid tree list: a tree of KwHListItem shown as the rows of the project's tree widget,
// one row per item below the displayed root in pre-order whatever the expansion (the widget
// hides the rows of collapsed items itself), with levels, expander boxes and row icons;
// rows inserted and removed in bulk, interactive and programmatic expansion, selection with
// one notification per change, revealing and scrolling to items and lookups by row and
// position. Optional parts, switched on before creation: small title buttons with selection
// by pattern, rows of push buttons under the tree (default buttons pressed by row activation,
// a move control that moves the selected item among its siblings), a child area for client
// widgets, the marking of the selected items' ancestor paths, and dragging an item with the
// middle button to a drop position shown by XOR feedback. Programming errors (an item without
// a row where one is required) abort.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"
#include "toolkit/KtStrMatcher.h"
#include "widgets/KwArgList.h"
#include "widgets/KwHList.h"
#include "widgets/KwLayout.h"
#include "widgets/KwListAccessories.h"
#include "widgets/KwPatternDialog.h"

class KwHList2;

// One button of a grid tree list's button rows; a null entry in the list's button
// definitions marks the place of the move control.
struct KwHList2Button {
    typedef void (*Activate)(KwHList2* list, void* userData);
    typedef bool (*SensitivityTest)(KwHList2* list, void* userData);
    // 0 always sensitive (never changed), 1 while a row is selected, 2 as the test answers
    // (insensitive without one).
    enum Kind { alwaysSensitive = 0, needsSelection = 1, tested = 2 };

    KwHList2Button(KwHList2* list, const KtStr& text, Activate activateFunction,
                   SensitivityTest test, void* data, int buttonKind, bool isDefault)
        : kind(buttonKind), owner(list), label(text), activate(activateFunction), userData(data),
          defaultButton(isDefault), sensitivityTest(test) {}
    // Takes the button's callbacks off a widget that outlives the record.
    ~KwHList2Button();
    KwHList2Button(const KwHList2Button&) = delete;
    KwHList2Button& operator=(const KwHList2Button&) = delete;

    void create(Widget form, const char* name, Widget above, int marginWidth, int marginHeight,
                int topOffset);

    int kind;
    KwHList2* owner;
    Widget widget = nullptr;
    KtStr label;
    Activate activate;
    void* userData;
    bool defaultButton;
    bool spacer = false;
    SensitivityTest sensitivityTest;

private:
    static void _activated(Widget, XtPointer, XtPointer);
    static void _destroyed(Widget, XtPointer, XtPointer);
};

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
    typedef KwMoveSettings<KwHList2>::MoveCallback MoveCallback;
    typedef KwMoveSettings<KwHList2>::MayMoveTest MayMoveTest;
    typedef KwMoveSettings<KwHList2>::MoveStateQuery MoveStateQuery;
    typedef bool (*DragStartCallback)(KwHList2* list, KwHListItem* item, void* userData);
    typedef bool (*DropPermission)(KwHList2* list, KwHListItem* dragged, KwHListItem* parent,
                                   int index, void* userData);
    typedef void (*DropCallback)(KwHList2* list, KwHListItem* dragged, KwHListItem* parent,
                                 int index, void* userData);
    // Drop feedback kinds.
    enum Feedback { noFeedback = 0, dropBefore = 1, dropAfter = 2, dropInto = 3 };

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
    Widget childArea() const { return _childArea; }
    Widget titleButtonForm() const { return _titleButtonForm; }
    Widget buttonForm() const { return _buttonForm; }
    KwPatternDialog& patternDialog() { return _patternDialog; }
    KwMoveButton& moveControl() { return _moveControl; }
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

    // The pattern dialog's apply handler: selectByPattern with the dialog's pattern, the
    // message over the dialog; the list is the client data.
    static int selectByPattern(KwPatternDialog* dialog, void* list);
    // Sets the matcher's pattern, case-sensitive; true when it compiles.
    bool setPattern(const KtStr& pattern, bool isGlob);

    // Selection path: the rows of the selected items and their ancestors in dark gray.
    void refreshSelectionPath();
    void clearSelectionPath(KwHListItem* item);

    // Button rows, before create.
    KwHList2Button* addButton(const KtStr& label, KwHList2Button::Activate activate, void* userData,
                              int kind, bool isDefault);
    KwHList2Button* addRuleButton(const KtStr& label, KwHList2Button::Activate activate,
                                  KwHList2Button::SensitivityTest test, void* userData,
                                  bool isDefault);
    void addSpacer();
    // Later buttons start a new row.
    void newButtonRow();
    void setMoveButtons(const KtStr& label, MoveCallback afterMoveCallback, void* afterMoveData,
                        MayMoveTest mayMoveTest, void* mayMoveData, MoveStateQuery moveStateQuery,
                        void* moveStateData, MoveCallback moveAction, void* moveActionData);
    // The sensitivity of every button record; the move control is not part of it.
    void refreshButtons();
    // The move control's sensitivity from the move-state query or the selection.
    void refreshMoveControl();
    // Moves the selected item one place among its siblings (0 up, 1 down).
    void moveSelectedItem(int direction);
    const KtList<KwHList2Button*>& buttonDefinitions() const { return _buttons; }

    // Drop feedback: the wanted kind at the row, drawn when the toolkit is next idle.
    void showDropBefore(int row) { wantFeedback(dropBefore, row); }
    void showDropAfter(int row) { wantFeedback(dropAfter, row); }
    void showDropInto(int row) { wantFeedback(dropInto, row); }
    // The drop target at a position of the tree, for its feedback only.
    void dropTargetAt(int x, int y);
    // The drop target at a position: the parent and the index among its children; false when
    // there is none. Updates the feedback.
    bool dropTarget(int x, int y, KwHListItem** parent, int* index);
    int dragState() const { return _dragState; }
    KwHListItem* dragItem() const { return _dragItem; }
    // The feedback drawn on the tree now and the one wanted next (kind, row).
    int drawnFeedback() const { return _drawnKind; }
    int drawnFeedbackRow() const { return _drawnRow; }
    int wantedFeedback() const { return _wantedKind; }
    int wantedFeedbackRow() const { return _wantedRow; }
    GC feedbackGC() const { return _feedbackGC; }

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
    bool titleButtonsWanted = false;
    bool patternButtonWanted = false;
    bool unselectButtonWanted = false;
    bool childAreaWanted = false;
    uint16_t buttonTopOffset = 5;
    uint16_t rowSpacing = 10;
    uint16_t buttonMarginWidth = 10;
    uint16_t buttonMarginHeight = 5;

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
    // Middle-button dragging; set before create (the event handlers are installed then).
    DragStartCallback dragStart = nullptr;
    void* dragStartData = nullptr;
    DropPermission dropPermission = nullptr;
    void* dropPermissionData = nullptr;
    DropCallback drop = nullptr;
    void* dropData = nullptr;

private:
    // The row of an item that must have one; aborts with the message otherwise.
    int requiredRow(const KwHListItem* item, const char* message) const;
    // Flags the item and its descendants expanded, as expandAll does, and lists their rows; a
    // descendant already expanded keeps its subtree as it is.
    void flagExpanded(KwHListItem* item, std::vector<int>* rows);
    int levelOf(const KwHListItem* item) const;
    // Adds the rows of the items and their descendants at the position in one call.
    void insertRows(const std::vector<KwHListItem*>& items, int level, int position);
    int appendPosition(KwHListItem* parent) const;
    // Column widths follow the rows: a rebuild starts every column from its width at creation
    // (or its heading, when wider) and new or changed rows widen a column that is too narrow
    // for them, so that every row shows whole and the tree scrolls sideways past the view.
    void resetColumnWidths();
    void growColumns(int firstRow, int count);
    void selectRow(int row, bool notify);
    void selectionChangedHandling();
    void removeHandlers();
    // Deselects every row with one notification, also when the tree reports none.
    void deselectAllNotifying();
    void createTitleButtons(Widget titleForm);
    void createButtonRow(Widget inner);
    void buildMoveControl(Widget above);
    void deleteButtons();
    // Drop targets and their feedback.
    bool acceptsDropAfter(KwHListItem* item, KwHListItem** parent, int* index);
    bool permitsDrop(KwHListItem* parent, int index);
    void wantFeedback(int kind, int row);
    void eraseFeedback();
    void drawFeedback(int kind, int row);
    void endDrag();

    static void _formDestroyed(Widget, XtPointer, XtPointer);
    static void _rowSelectionChanged(Widget, XtPointer, XtPointer);
    static void _selectOrDeselect(Widget, XtPointer, XtPointer);
    static void _reselected(Widget, XtPointer, XtPointer);
    static void _activated(Widget, XtPointer, XtPointer);
    static void _expandOrCollapse(Widget, XtPointer, XtPointer);
    static void _unselectPressed(Widget, XtPointer, XtPointer);
    static void _patternPressed(Widget, XtPointer, XtPointer);
    static void _moveUp(void*, XtPointer);
    static void _moveDown(void*, XtPointer);
    static void _dragEvent(Widget, XtPointer, XEvent*, Boolean*);
    static Boolean _feedbackWork(XtPointer);

    Widget _form;
    Widget _titleLabel;
    Widget _tree;
    Widget _childArea = nullptr;
    Widget _titleButtonForm = nullptr;
    Widget _buttonForm = nullptr;
    KwHListItem* _displayedRoot;
    KwHList2_RootItem* _ownRoot;
    std::vector<KwHListItem*> _rowItems;
    // The tree's column widths right after its creation: the least a column gets.
    std::vector<int> _baseColumnWidths;
    // Item to row, rebuilt from the row items when stale.
    mutable std::unordered_map<const KwHListItem*, int> _rowIndex;
    mutable bool _rowIndexStale = true;
    KtStrMatcher _matcher;
    KwMoveButton _moveControl;
    KwPatternDialog _patternDialog;
    XtWorkProcId _pendingWork = 0;
    Pixel _normalBackground = 0;
    KtList<KwHList2Button*> _buttons;
    KtDArray<int> _rowBreaks;
    KwAlignedColumn _buttonLayout;
    int _dragState = -1;
    KwHListItem* _dragItem = nullptr;
    KwMoveSettings<KwHList2> _move;
    bool _dragHandlers = false;
    Display* _display = nullptr;
    GC _feedbackGC = nullptr;
    int _drawnKind = 0, _wantedKind = 0, _drawnRow = -1, _wantedRow = -1;
    bool _selectionPending;
    // Set when the tree reported a selection change while this list selected a row.
    bool _treeReported;
};
