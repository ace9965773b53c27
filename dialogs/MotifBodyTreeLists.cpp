#include "dialogs/MotifBodyTreeLists.h"

#include "editor/ProbSpecModel.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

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

// ---- Hierarchy and body lists ----

void MotifBodyTreeList::create(Widget parent, const char* name, const KwArgList& args) {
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
    if (MotifProbSpecItem* row = self->selectedItem())
        row->select();
}

bool MotifBodyTreeList::selectMarkerRow(const TempMarker* marker, bool scroll) {
    if (!marker)
        return false;
    MotifMarkerItem* row = FindMarkerRow(&_root, marker);
    if (!row || !_tree.hasRow(row))
        return false;
    _tree.selectItem(row, false);
    if (scroll)
        _tree.scrollToItem(row, 0);
    return true;
}

MotifBodyItem* MotifHierarchicalGroupList::_newSubtree(KagBody* body, int depth) {
    MotifBodyItem* row = _records.newBodyRow(body);
    // A body tree is never deeper than the model has bodies; a damaged child list that loops
    // ends here instead of recursing for ever.
    if (depth >= _model->sceneModel()->bodies.count())
        return row;
    for (int i = 0; i < body->numChildren(); ++i)
        if (KagBody* child = body->child(i))
            row->appendChild(_newSubtree(child, depth + 1));
    return row;
}

KtList<MotifProbSpecItem*> MotifHierarchicalGroupList::_buildItems() {
    KtList<MotifProbSpecItem*> rows;
    if (!_model || !_model->sceneModel())
        return rows;
    KagBody* root = _model->sceneModel()->body(0);
    if (!root)
        return rows;
    rows.append(_newSubtree(root, 0));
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
    const KagModel& scene = *_model->sceneModel();
    for (int index = 0; index < scene.bodies.count(); ++index) {
        KagBody* body = scene.body(index);
        if (!body)
            continue;
        MotifBodyItem* row = _records.newBodyRow(body);
        if (body->id() != 0 && !_model->isBodyInProbDef(body))
            row->setLeaf(true);
        rows.append(row);
    }
    copyExpansion(_root.children(), rows);
    return rows;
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
    KtUniquePtr<KtList<KagBody*>> members(_model->probDefBodies());
    for (KagBody* body : MotifListElements(*members))
        rows.append(_records.newMappingRow(body));
    copyExpansion(_root.children(), rows);
    return rows;
}
