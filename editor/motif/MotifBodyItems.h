// The rows of the graphic model's bodies and of the markers bound to them: a body row per body,
// under it the group of the body's markers and the group of its transform mapping; marker rows
// in the body tree and, as a fixed-width flat variant, in the "Marker" list. Their menus carry
// the body commands (select, problem-definition membership, body type, renaming, hiding, axes)
// and the marker commands (edit, copy, copy to the selected body, remove, bind, unbind, the
// scale weight).
#pragma once

#include <memory>

#include "editor/motif/MotifMappingItems.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

class KagBody;
class TempMarker;
class MotifBodyItem;
class MotifMarkerGroupItem;
class MotifMarkerItem;

// ---- Menu-callbacks interfaces ----
class MotifBodyItemMenuCallbacks {
public:
    virtual void select(MotifBodyItem* row) = 0;
    virtual void unselect() = 0;
    virtual void deleteFromProbDef(KagBody* body) = 0;
    virtual void addToProbDef(KagBody* body) = 0;
    virtual void setHidden(KagBody* body, bool hidden) = 0;
    // The body's hidden flag in the 3D view.
    virtual bool isHidden(KagBody* body) = 0;
    virtual bool isAxesShown(KagBody* body) = 0;
    virtual bool hasSelectedBody() = 0;
    virtual void editType(KagBody* body) = 0;
    virtual void rename(KagBody* body) = 0;
    virtual void renameDescendants(KagBody* body) = 0;
    virtual void hideToRoot(KagBody* body) = 0;
    virtual void hideWithDescendants(KagBody* body) = 0;
    virtual void setAxesShown(KagBody* body, bool shown) = 0;
};

class MotifMarkerGroupItemMenuCallbacks {
public:
    virtual void xyzCreate(MotifMarkerGroupItem* row) = 0;
    // The marker type chosen for new markers in the 3D view.
    virtual int newMarkerType() = 0;
};

class MotifMarkerItemMenuCallbacks {
public:
    virtual void edit(MotifMarkerItem* row) = 0;
    // Makes the row's marker the 3D view's current marker unless it is already.
    virtual void selectMarker(MotifMarkerItem* row) = 0;
    virtual bool hasSelectedBody() = 0;
    virtual void copy(TempMarker* marker) = 0;
    virtual void copyToSelectedBodyLocal(MotifMarkerItem* row) = 0;
    virtual void copyToSelectedBodyGlobal(MotifMarkerItem* row) = 0;
    virtual void remove(MotifMarkerItem* row) = 0;
    // Called by the "Marker" list's "Remove" button, not by the rows.
    virtual void removeMarkers(const KtDArray<TempMarker*>& markers) = 0;
    virtual void bindToSelectedBody(MotifMarkerItem* row) = 0;
    virtual void unbind(MotifMarkerItem* row) = 0;
    virtual void editScaleWeight(MotifMarkerItem* row) = 0;
};

// ---- Shared menu records ----
class MotifBodyItemShared : public MotifItemShared<MotifBodyItem, MotifBodyItemMenuCallbacks> {
public:
    typedef void (MotifBodyItemMenuCallbacks::*BodyCommand)(KagBody* body);

    Widget selectButton = nullptr;
    Widget unselectButton = nullptr;
    Widget deleteFromProbDefButton = nullptr;
    Widget addToProbDefButton = nullptr;
    Widget editTypeButton = nullptr;
    Widget renameButton = nullptr;
    Widget renameDescendantsButton = nullptr;
    Widget hideToRootButton = nullptr;
    Widget hideWithDescendantsButton = nullptr;
    Widget hiddenToggle = nullptr;
    Widget axesToggle = nullptr;

    void create(Widget parent);
    // Commands of the menu, on the current row.
    void unselect();
    // Calls the command with the current row's body.
    void runOnBody(BodyCommand command);
    void setHidden(bool hidden);
    void setAxesShown(bool shown);
    // Sets sensitivity and toggle states for the current row.
    void update();

    // Queries over the subtree of a body that nothing in the editor calls yet.
    bool hasMarkersInSubtree(const KagBody* body) const;
    int drivenAxesInSubtree(const KagBody* body) const;
    // A new list: the body's markers, then those of its children in the
    // problem definition, depth first; empty when the body itself has none.
    std::unique_ptr<KtList<TempMarker*>> markersInSubtree(const KagBody* body) const;

private:
    static void _pushed(Widget button, XtPointer record, XtPointer);
    static void _toggled(Widget toggle, XtPointer record, XtPointer callData);
};

// Its model's marker list gives the groups' children.
class MotifMarkerGroupItemShared
    : public MotifItemShared<MotifMarkerGroupItem, MotifMarkerGroupItemMenuCallbacks> {
public:
    Widget xyzCreateButton = nullptr;

    // "xYZCreateBtn" "XYZ Create...".
    void create(Widget parent);
};

class MotifMarkerItemShared : public MotifItemShared<MotifMarkerItem, MotifMarkerItemMenuCallbacks> {
public:
    Widget editButton = nullptr;
    Widget copyButton = nullptr;
    Widget copyToSelectedPane = nullptr;
    // The cascade button that opens the pane, greyed with it.
    Widget copyToSelectedCascade = nullptr;
    Widget bindButton = nullptr;
    Widget unbindButton = nullptr;
    Widget editScaleWeightButton = nullptr;

    void create(Widget parent);
    // "Copy": the current row's marker.
    void copy();
    // Sets sensitivity for the current row.
    void update();

private:
    static void _copied(Widget, XtPointer record, XtPointer);
};

// ---- Rows ----
class MotifBodyItem : public MotifSharedItem<MotifBodyItem, MotifBodyItemShared> {
public:
    MotifBodyItem(KagBody* body, MotifBodyItemShared* shared);
    // The model name padded to the longest body name + 2, then ":" and the problem-definition
    // name (blanks for a body outside it), then the id in parentheses.
    KtStr text() const override;
    Pixmap pixmap() const override;
    void select() override;
    int isBody() const override { return 1; }
    KagBody* body() const { return _body; }

private:
    void _beforeMenuShows() override;
    KagBody* _body; // not owned
};

class MotifMarkerGroupItem
    : public MotifSharedItem<MotifMarkerGroupItem, MotifMarkerGroupItemShared> {
public:
    MotifMarkerGroupItem(KagBody* body, MotifMarkerGroupItemShared* shared);
    // "Markers: " and the number of children.
    KtStr text() const override;
    KagBody* body() const { return _body; }

private:
    KagBody* _body;
};

class MotifMarkerItem : public MotifSharedItem<MotifMarkerItem, MotifMarkerItemShared> {
public:
    MotifMarkerItem(TempMarker* marker, MotifMarkerItemShared* shared);
    // The type and ID columns.
    KtStr text() const override;
    void activate() override;
    void select() override;
    int isMarker() const override { return 1; }
    TempMarker* marker() const { return _marker; }
    // The body the marker is bound to; null for a global marker.
    KagBody* markerBody() const;

private:
    void _beforeMenuShows() override;
    TempMarker* _marker; // the model's
};

class MotifMarkerItemGroup : public MotifMarkerItem {
public:
    using MotifMarkerItem::MotifMarkerItem;
    // The whole fixed-width marker row.
    KtStr text() const override;
};

// The body's row: the root gets its marker group only, a body outside the problem definition
// nothing, a member its marker group and its mapping group.
MotifBodyItem* NewBodyRow(KagBody* body, MotifBodyItemShared* bodies,
                          MotifMarkerGroupItemShared* markerGroups, MotifMarkerItemShared* markers,
                          MotifMappingGroupItemShared* mappings, MotifTFItemShared* transforms,
                          MotifTFLinCombItemShared* combinations, MotifTFCombSingleItemShared* terms,
                          MotifTFConstItemShared* constants);
// The first row below the row (depth first, a child's subtree before the child) that shows
// this very marker; null when none does.
MotifMarkerItem* FindMarkerRow(KwHListItem* row, const TempMarker* marker);
