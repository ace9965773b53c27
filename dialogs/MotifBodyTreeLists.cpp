/*
 * Turns the scene model's bodies into tree rows and, when the body rows still match the model,
 * updates an existing tree in place instead of rebuilding it. The lists pass their grid and model
 * on to shared records, one per row kind, and make their rows through them. In the hierarchy and
 * body lists, _buildItems makes fresh rows with the old expansion copied onto them, while
 * _shownBodies gives the same bodies in the same order without making rows. refreshMappingRows
 * compares that order with the rows present and changes nothing until every check has passed.
 */
#include "dialogs/MotifBodyTreeLists.h"

#include <utility>

#include "editor/ProbSpecModel.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "widgets/grid/KxGrid.h"

// ---- Records ----

void MotifMappingRowRecords::create(Widget parent) {
    mappingGroup.create(parent);
    transform.create(parent);
    combination.create(parent);
    term.create(parent);
    constant.create(parent);
}

void MotifMappingRowRecords::setModel(ProbSpecModel* model) {
    mappingGroup.model = transform.model = combination.model = term.model = constant.model = model;
}

// Each record remembers a current row. refreshMappingRows clears them before it deletes any
// mapping group, so that no record is left pointing at a deleted row.
void MotifMappingRowRecords::forgetCurrentRows() {
    mappingGroup.clearCurrent();
    transform.clearCurrent();
    combination.clearCurrent();
    term.clearCurrent();
    constant.clearCurrent();
}

MotifMappingGroupItem* MotifMappingRowRecords::newMappingRow(KagBody* body) {
    return mappingGroup.newMappingRow(body, &transform, &combination, &term, &constant);
}

void MotifBodyRowRecords::create(Widget parent) {
    body.create(parent);
    markerGroup.create(parent);
    marker.create(parent);
    mapping.create(parent);
}

void MotifBodyRowRecords::setModel(ProbSpecModel* model) {
    body.model = markerGroup.model = marker.model = model;
    mapping.setModel(model);
}

void MotifBodyRowRecords::forgetCurrentRows() {
    body.clearCurrent();
    markerGroup.clearCurrent();
    marker.clearCurrent();
    mapping.forgetCurrentRows();
}

MotifBodyItem* MotifBodyRowRecords::newBodyRow(KagBody* shown) {
    return NewBodyRow(shown, &body, &markerGroup, &marker, &mapping.mappingGroup,
                      &mapping.transform, &mapping.combination, &mapping.term, &mapping.constant);
}

// Uses newRow, where the rows of the "Mapping" list come from newMappingRow; the same four child
// records go along in both cases.
MotifMappingGroupItem* MotifBodyRowRecords::newMappingGroupRow(KagBody* shown) {
    return mapping.mappingGroup.newRow(shown, &mapping.transform, &mapping.combination,
                                       &mapping.term, &mapping.constant);
}

// ---- Hierarchy and body lists ----

void MotifBodyTreeList::create(Widget parent, const char* name, const KwArgList& args) {
    // The base class comes first because it makes the grid, which the records need as the parent
    // of their menus.
    MotifProbSpecHList2::create(parent, name, args);
    _records.create(_tree.tree());
    _tree.setSelectionCallback(_selectionChanged, this);
}

void MotifBodyTreeList::setModel(ProbSpecModel* model) {
    MotifProbSpecHList2::setModel(model);
    _records.setModel(model);
}

void MotifBodyTreeList::_selectionChanged(KwHList2*, void* list) {
    MotifBodyTreeList* self = static_cast<MotifBodyTreeList*>(list);
    // The selected item can be null, for instance after a deselection, and then no operation runs.
    if (MotifProbSpecItem* row = self->selectedItem())
        row->select();
}

bool MotifBodyTreeList::selectMarkerRow(const TempMarker* marker, bool scroll) {
    if (!marker)
        return false;
    MotifMarkerItem* row = FindMarkerRow(&_root, marker);
    // Being in the item tree is not enough: a marker whose item has no row in the grid cannot be
    // selected and gives false.
    if (!row || !_tree.hasRow(row))
        return false;
    // The false leaves out the notification, so _selectionChanged does not run the row's select
    // operation.
    _tree.selectItem(row, false);
    if (scroll)
        _tree.scrollToItem(row, 0);
    return true;
}

namespace {

// The body rows below the row, depth first, an item before its children; group rows are not
// entered.
void collectBodyRows(KwHListItem* under, std::vector<MotifBodyItem*>& out) {
    // The order of the output matters, since refreshMappingRows compares it index by index with
    // _shownBodies.
    for (KwHListItem* child : under->childVector()) {
        MotifProbSpecItem* row = static_cast<MotifProbSpecItem*>(child);
        if (!row->isBody())
            continue;
        out.push_back(static_cast<MotifBodyItem*>(row));
        collectBodyRows(row, out);
    }
}

// Gives the index of the first child of the wanted row type, or -1. The search goes by type
// because marker group, mapping group and nested body rows can all be children of one body row.
template <class Row> int childIndexOf(const KwHListItem* row) {
    const std::vector<KwHListItem*> children = row->childVector();
    for (size_t i = 0; i < children.size(); ++i)
        if (dynamic_cast<Row*>(children[i]))
            return int(i);
    return -1;
}

// What a rebuild does to a row that replaces one at the same place.
void copyExpansionInto(const KwHListItem* before, KwHListItem* after) {
    // Rows are paired by position, and the walk stops at a leaf or collapsed row, so the new rows
    // below it keep their initial state. With three old children and two new ones, the third old
    // one is ignored.
    if (before->isLeaf() || !before->isExpanded())
        return;
    after->setExpanded(true);
    const std::vector<KwHListItem*> a = before->childVector(), b = after->childVector();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        copyExpansionInto(a[i], b[i]);
}

// A rebuild copies the expansion of the rows that show: a row below a collapsed one comes
// back collapsed. The rows that stay follow that rule.
void collapseHiddenRows(KwHList2& tree, KwHListItem* row, bool shown) {
    // The shown flag says whether all the ancestors are open. If A is collapsed and holds an
    // expanded B, A passes false down and B is collapsed too, although B was not visible.
    const bool open = shown && !row->isLeaf() && row->isExpanded();
    if (!open && row->isExpanded())
        tree.collapseItem(row);
    for (KwHListItem* child : row->childVector())
        collapseHiddenRows(tree, child, open);
}

// Brings the row's text in line with the row. The grid's own record of the cell tells whether
// the text changed: only a changed row is set (a lookup of the row's string through its
// resources costs more than the compare).
void updateText(KwHList2& tree, KwHListItem* row) {
    const int index = tree.rowOf(row);
    // A negative index means that the item has no row in the grid, so there is no text to update.
    if (index < 0)
        return;
    const KxGridRow shown = KxGridGetRow(tree.tree(), KxCONTENT, index);
    // A missing grid record or one without cells counts as changed, so the row is set in that case
    // as well.
    if (!shown || shown->cells.empty() || shown->cells[0].text != row->text().charsOrEmpty())
        tree.updateItem(row);
}

// The same for the row and every row below it.
void updateTexts(KwHList2& tree, KwHListItem* row) {
    updateText(tree, row);
    for (KwHListItem* child : row->childVector())
        updateTexts(tree, child);
}

} // namespace

bool MotifBodyTreeList::refreshMappingRows() {
    if (!_model || !_model->sceneModel() || !_tree.tree())
        return false;
    std::vector<MotifBodyItem*> rows;
    collectBodyRows(&_root, rows);
    const std::vector<KagBody*> bodies = _shownBodies();
    if (rows.size() != bodies.size())
        return false;
    // Every row must show its body with the group rows a rebuild would give it.
    std::vector<int> mappingPlaces(rows.size(), -1);
    for (size_t i = 0; i < rows.size(); ++i) {
        KagBody* body = rows[i]->body();
        if (!body || body != bodies[i])
            return false;
        // The root, id 0, is never a member here: it must have a marker group but needs no mapping
        // group. Any other body must have a marker group exactly when it belongs to the problem
        // definition.
        const bool member = body->id() != 0 && _model->hasData() && _model->isBodyInProbDef(body);
        const bool grouped = childIndexOf<MotifMarkerGroupItem>(rows[i]) >= 0;
        if (grouped != (member || body->id() == 0))
            return false;
        // The assignment inside the condition also records where the group sits. Bodies that are
        // not members keep -1, which makes the update loop skip their mapping.
        if (member && (mappingPlaces[i] = childIndexOf<MotifMappingGroupItem>(rows[i])) < 0)
            return false;
    }

    // The scroll position is taken before any row changes, because inserting, removing or
    // collapsing rows can alter what the grid shows at the top.
    const int rowCount = _tree.rowCount();
    const int firstVisible = rowCount > 0 ? _tree.topRow() : -1;
    // The selection is dropped without notification, and before any row is deleted, so no handler
    // runs for a row about to go.
    _tree.deselectAll(false);
    _forgetCurrentRows();
    _tree.freezeLayout();
    // The groups whose rows stay first, while the grid's rows do not move; then the groups
    // that are built again.
    std::vector<std::pair<MotifBodyItem*, MotifMappingGroupItem*>> rebuilt;
    for (size_t i = 0; i < rows.size(); ++i) {
        MotifBodyItem* row = rows[i];
        if (mappingPlaces[i] >= 0) {
            MotifMappingGroupItem* shown =
                static_cast<MotifMappingGroupItem*>(row->childAt(mappingPlaces[i]));
            // A complete new group is built for comparison. If adopt succeeds, the shown rows stay
            // and the new group, which never entered the tree, is deleted at once; otherwise the
            // rebuilt list holds it until it is inserted.
            MotifMappingGroupItem* fresh = _records.newMappingGroupRow(row->body());
            if (MotifMappingRowTargets::adopt(shown, fresh)) {
                fresh->deleteChildren();
                delete fresh;
                updateTexts(_tree, shown);
            } else {
                rebuilt.emplace_back(row, fresh);
            }
        }
        updateText(_tree, row);
    }
    for (auto& [row, fresh] : rebuilt) {
        // The order of steps matters: the expansion is read while the old children still exist,
        // the old group leaves the tree before it is deleted, and the new one goes in at the same
        // index so that its neighbours keep their order.
        const int place = childIndexOf<MotifMappingGroupItem>(row);
        KwHListItem* shown = row->childAt(place);
        copyExpansionInto(shown, fresh);
        _tree.removeChild(row, shown);
        shown->deleteChildren();
        delete shown;
        _tree.insertItem(row, place, fresh);
    }
    // This runs after the replacements, so that the expansion of the new groups is brought under
    // the same rule.
    for (KwHListItem* top : _root.childVector())
        collapseHiddenRows(_tree, top, true);
    _tree.thawLayout();
    const int rowsNow = _tree.rowCount();
    // Scrolling is needed only when the number of rows changed. If row 40 was on top and 30 rows
    // remain, row 29 is used; if row 12 was on top, it is used again.
    if (rowsNow != rowCount && firstVisible >= 0 && rowsNow > 0)
        _tree.scrollToRow(firstVisible < rowsNow ? firstVisible : rowsNow - 1);
    return true;
}

MotifBodyItem* MotifHierarchicalGroupList::_newSubtree(KagBody* body, int depth) {
    MotifBodyItem* row = _records.newBodyRow(body);
    // A body tree is never deeper than the model has bodies; a damaged child list that loops
    // ends here instead of recursing for ever.
    if (depth >= _model->sceneModel()->bodies.count())
        return row;
    // Null children are skipped. With five bodies, a sound tree reaches depth 4 at most, so a row
    // made at depth 5 gets no children.
    for (int i = 0; i < body->numChildren(); ++i)
        if (KagBody* child = body->child(i))
            row->appendChild(_newSubtree(child, depth + 1));
    return row;
}

// Must walk exactly as _newSubtree does, with the same depth limit and the same skipping of null
// children. If the two differed, refreshMappingRows would find mismatched rows and return false.
void MotifHierarchicalGroupList::_appendSubtreeBodies(KagBody* body, int depth,
                                                     std::vector<KagBody*>& out) const {
    out.push_back(body);
    if (depth >= _model->sceneModel()->bodies.count())
        return;
    for (int i = 0; i < body->numChildren(); ++i)
        if (KagBody* child = body->child(i))
            _appendSubtreeBodies(child, depth + 1, out);
}

std::vector<KagBody*> MotifHierarchicalGroupList::_shownBodies() const {
    std::vector<KagBody*> out;
    if (KagBody* root = _model && _model->sceneModel() ? _model->sceneModel()->body(0) : nullptr)
        _appendSubtreeBodies(root, 0, out);
    return out;
}

KtList<MotifProbSpecItem*> MotifHierarchicalGroupList::_buildItems() {
    KtList<MotifProbSpecItem*> rows;
    if (!_model || !_model->sceneModel())
        return rows;
    KagBody* root = _model->sceneModel()->body(0);
    if (!root)
        return rows;
    rows.append(_newSubtree(root, 0));
    // The root item still holds the old rows here, so their expansion can be read before the new
    // rows take their place.
    copyExpansion(_root.children(), rows);
    return rows;
}

namespace {

// The first body row of the body in depth-first order, an item before its children, leaf rows
// not entered.
MotifProbSpecItem* findBodyRow(KwHListItem* under, const KagBody* body) {
    for (KwHListItem* child : under->childVector()) {
        MotifProbSpecItem* row = static_cast<MotifProbSpecItem*>(child);
        if (IsBodyRowOf(row, body))
            return row;
        if (row->isLeaf())
            continue;
        if (MotifProbSpecItem* found = findBodyRow(row, body))
            return found;
    }
    return nullptr;
}

} // namespace

void MotifHierarchicalGroupList::selectBody(const KagBody* body) {
    if (!body)
        return;
    MotifProbSpecItem* row = findBodyRow(&_root, body);
    // A selected row is left alone, so its select operation does not run a second time through the
    // notification.
    if (!row || !_tree.hasRow(row) || _tree.isItemSelected(row))
        return;
    _tree.selectItem(row, true);
    _tree.scrollToItem(row, 0);
}

const char* const MotifBodyGroupList::kTitle = "   GraphicModel          : ProbDef";

void MotifBodyGroupList::create(Widget parent, const char* name, const KwArgList& args) {
    // The title label exists only when a title is set before the tree is created.
    _tree.title = kTitle;
    MotifBodyTreeList::create(parent, name, args);
}

KtList<MotifProbSpecItem*> MotifBodyGroupList::_buildItems() {
    KtList<MotifProbSpecItem*> rows;
    if (!_model || !_model->sceneModel())
        return rows;
    for (KagBody* body : _shownBodies()) {
        MotifBodyItem* row = _records.newBodyRow(body);
        if (body->id() != 0 && !_model->isBodyInProbDef(body))
            row->setLeaf(true);
        rows.append(row);
    }
    copyExpansion(_root.children(), rows);
    return rows;
}

std::vector<KagBody*> MotifBodyGroupList::_shownBodies() const {
    std::vector<KagBody*> out;
    if (!_model || !_model->sceneModel())
        return out;
    const KagModel& scene = *_model->sceneModel();
    // Null entries are skipped, so a row's position is not always its body's index: with four
    // places and none filled at index 2, the third row shows the body at index 3.
    for (int index = 0; index < scene.bodies.count(); ++index)
        if (KagBody* body = scene.body(index))
            out.push_back(body);
    return out;
}

void MotifBodyGroupList::selectBody(const KagBody* body) {
    if (!body)
        return;
    for (KwHListItem* child : _root.childVector()) {
        MotifProbSpecItem* row = static_cast<MotifProbSpecItem*>(child);
        if (!IsBodyRowOf(row, body) || !_tree.hasRow(row) || _tree.isItemSelected(row))
            continue;
        _tree.selectItem(row, true);
        _tree.scrollToItem(row, 0);
    }
}

// ---- Mapping list ----

void MotifMappingGroupList::create(Widget parent, const char* name, const KwArgList& args) {
    // No selection callback is installed here, unlike in the other two lists, so this class does
    // not run a row's select operation when the selection changes.
    MotifProbSpecHList2::create(parent, name, args);
    _records.create(_tree.tree());
}

void MotifMappingGroupList::setModel(ProbSpecModel* model) {
    MotifProbSpecHList2::setModel(model);
    _records.setModel(model);
}

KtList<MotifProbSpecItem*> MotifMappingGroupList::_buildItems() {
    KtList<MotifProbSpecItem*> rows;
    if (!_model || !_model->sceneModel())
        return rows;
    // The caller owns the returned list, and the unique pointer frees it when the function ends.
    KtUniquePtr<KtList<KagBody*>> members(_model->probDefBodies());
    for (KagBody* body : MotifListElements(*members))
        rows.append(_records.newMappingRow(body));
    copyExpansion(_root.children(), rows);
    return rows;
}
