// The editor's three trees of bodies: "Hierarchy" (the bodies nested as in the graphic model),
// "Body" (every body as a top-level row) and "Mapping" (the transform mapping of every body of
// the problem definition). Each owns the shared menu records of the row kinds it shows, keeps
// no selection across a rebuild and copies the expanded state of its old rows to the new ones
// by position. The hierarchy and body lists call a row's selection operation whenever one row
// becomes the selected one.
#pragma once

#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifMappingItems.h"
#include "editor/motif/MotifProbSpecLists.h"

#include <vector>

class KagBody;
class TempMarker;

// The records of the rows under a body's mapping group.
struct MotifMappingRowRecords {
    MotifMappingGroupItemShared mappingGroup;
    MotifTFItemShared transform;
    MotifTFLinCombItemShared combination;
    MotifTFCombSingleItemShared term;
    MotifTFConstItemShared constant;

    // The pop-up menus under the list's grid.
    void create(Widget parent);
    void setModel(ProbSpecModel* model);
    void forgetCurrentRows();
    // The row of a body of the "Mapping" list, with its transform rows.
    MotifMappingGroupItem* newMappingRow(KagBody* body);
};

// The records of a body row with its marker group and mapping group.
struct MotifBodyRowRecords {
    MotifBodyItemShared body;
    MotifMarkerGroupItemShared markerGroup;
    MotifMarkerItemShared marker;
    MotifMappingRowRecords mapping;

    void create(Widget parent);
    void setModel(ProbSpecModel* model);
    void forgetCurrentRows();
    // A body row with its group rows (none for a body outside the problem definition).
    MotifBodyItem* newBodyRow(KagBody* body);
    // The mapping group a member body's row gets, with its transform rows.
    MotifMappingGroupItem* newMappingGroupRow(KagBody* body);
};

// What the hierarchy and body lists share: the body-row records and the selection handler.
class MotifBodyTreeList : public MotifProbSpecHList2 {
public:
    void create(Widget parent, const char* name, const KwArgList& args);
    void setModel(ProbSpecModel* model) override;
    void _saveSelection(KtUniquePtr<SavedSelection>&) override {}
    void _forgetCurrentRows() override { _records.forgetCurrentRows(); }

    // Selects, without notification, the first marker row showing this very marker, the rows
    // below an item searched before the item; scrolls it into view when asked. False when no
    // row shows it.
    bool selectMarkerRow(const TempMarker* marker, bool scroll);

    // After the model's mapping was replaced while its bodies, their problem-definition
    // membership and their markers stayed: the rows show what a rebuild would show, without
    // one. Every body row stays; each mapping group takes the new mapping's objects (or is
    // built again when its rows differ), the expansion is kept as a rebuild keeps it (a row
    // below a collapsed one comes back collapsed) and the rows' texts are brought up to date
    // in one layout. No row stays selected, as after a rebuild. False,
    // with nothing changed, when the body rows do not match the model's bodies one to one
    // (then only a rebuild will do).
    bool refreshMappingRows();

    // The editor sets the records' interfaces before create.
    MotifBodyRowRecords& records() { return _records; }

protected:
    // The bodies the list's body rows show after a rebuild, in row order.
    virtual std::vector<KagBody*> _shownBodies() const = 0;

    MotifBodyRowRecords _records;

private:
    static void _selectionChanged(KwHList2* tree, void* list);
};

class MotifHierarchicalGroupList : public MotifBodyTreeList {
public:
    // One top-level row, the root body's, with every body below its parent's row in the
    // graphic model's child order, after the parent's group rows.
    KtList<MotifProbSpecItem*> _buildItems() override;
    // Selects, with notification, the first body row of the body (depth first, an item before
    // its children, leaf rows not entered) unless it is selected already, and scrolls to it.
    void selectBody(const KagBody* body);
    void selectMarker(const TempMarker* marker) { selectMarkerRow(marker, true); }

protected:
    std::vector<KagBody*> _shownBodies() const override;

private:
    MotifBodyItem* _newSubtree(KagBody* body, int depth);
    void _appendSubtreeBodies(KagBody* body, int depth, std::vector<KagBody*>& out) const;
};

class MotifBodyGroupList : public MotifBodyTreeList {
public:
    // The column heading over the body rows.
    static const char* const kTitle; // "   GraphicModel          : ProbDef"

    void create(Widget parent, const char* name, const KwArgList& args);
    // One row per body of the scene model in id order; a body outside the problem definition
    // (the root excepted) is a leaf.
    KtList<MotifProbSpecItem*> _buildItems() override;
    // Every top-level row of the body that is not selected yet is selected with notification
    // and scrolled to.
    void selectBody(const KagBody* body);
    void selectMarker(const TempMarker* marker) { selectMarkerRow(marker, false); }

protected:
    std::vector<KagBody*> _shownBodies() const override;
};

class MotifMappingGroupList : public MotifProbSpecHList2 {
public:
    void create(Widget parent, const char* name, const KwArgList& args);
    void setModel(ProbSpecModel* model) override;
    // One row per body of the problem definition but the root, in id order.
    KtList<MotifProbSpecItem*> _buildItems() override;
    void _saveSelection(KtUniquePtr<SavedSelection>&) override {}
    void _forgetCurrentRows() override { _records.forgetCurrentRows(); }

    MotifMappingRowRecords& records() { return _records; }

private:
    MotifMappingRowRecords _records;
};
