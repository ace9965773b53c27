/*
 * Keeps the scene model and, beside it, two tables indexed by body id: problem-definition names
 * and owned type-one records. A scene model comes in through adoptSceneModel, which empties and
 * resizes both tables, so names and records have to be set after it. A non-empty name is itself
 * the mark of membership; no separate flag exists. Adding a body climbs the tree to its ancestors,
 * while removing one and counting members descend through the children.
 */
#include "editor/ProbSpecModel.h"

#include <cassert>

#include "editor/MarkerNumbering.h"
#include "editor/TempMarker.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/KaModelData.h"
#include "motion/KaMotion.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

// Defined here rather than in the header, where the types behind the unique_ptr members are only
// declared; constructor and destructor need them complete.
ProbSpecModel::ProbSpecModel() = default;

ProbSpecModel::~ProbSpecModel() {
    _deleteMarkers();
    for (int i = 0; i < _typeOneInfo.count(); ++i)
        delete _typeOneInfo[i];
    _renumberingSnapshot.clear();
}

void ProbSpecModel::_deleteMarkers() {
    // The markers leave the id table at once, not one by one as each is deleted, and the nodes
    // come from the index's contiguous copy, so that no walk waits on one node after another.
    std::vector<Kt_DLListNode*> nodes;
    _markerIndex.releaseAll(_markers, nodes);
    for (Kt_DLListNode* node : nodes) {
        // The marker's address is stored in the node's data, so it has to be read before that data
        // is freed.
        TempMarker* marker = *static_cast<TempMarker**>(node->data);
        FreeMarkerNodeData(node->data);
        delete marker;
    }
    // Only the node records are left; the chain taken over frees them and touches no data.
    KtDoubleLinkedList chain;
    _markers.swapWith(chain);
}

// ---- State ----

bool ProbSpecModel::hasData() const {
    return _sceneModel && _mapping && _probDefNames.count() == _sceneModel->bodies.count();
}

KagBody* ProbSpecModel::rootBody() const {
    return _sceneModel ? _sceneModel->body(0) : nullptr;
}

KaUnlockedBodyMap* ProbSpecModel::unlockedBodyMap(const KagBody* body) const {
    if (!_mapping || !body)
        return nullptr;
    return _mapping->bodyMap(body->id());
}

void ProbSpecModel::setMapping(KaGraphicMapping* mapping) {
    (void)_mapping.release();
    _mapping.reset(mapping);
}

void ProbSpecModel::adoptSceneModel(KagModel* model) {
    // Resetting to the pointer already held would delete the model and keep a dangling address.
    // Adopting the same model again therefore only clears the tables.
    if (model != _sceneModel.get())
        _sceneModel.reset(model);
    const int n = model ? model->bodies.count() : 0;
    _resetTypeOneTable(n);
    _resetNameTable(n);
}

void ProbSpecModel::_resetNameTable(int n) {
    _probDefNames.resize(0);
    _probDefNames.resize(n);
    for (int i = 0; i < n; ++i)
        _probDefNames[i] = "";
}

void ProbSpecModel::_resetTypeOneTable(int n) {
    // The array holds bare pointers, so the records are deleted before resizing drops their
    // addresses.
    for (int i = 0; i < _typeOneInfo.count(); ++i)
        delete _typeOneInfo[i];
    _typeOneInfo.resize(0);
    _typeOneInfo.resize(n);
    for (int i = 0; i < n; ++i)
        _typeOneInfo[i] = nullptr;
}

void ProbSpecModel::setSceneModel(const KaGraphicModel& graphic) {
    KagModel* model = new KagModel;
    model->build(graphic);
    adoptSceneModel(model);
}

void ProbSpecModel::setSceneModel(const ProbSpecModel& other) {
    if (!other._sceneModel) {
        adoptSceneModel(nullptr);
        return;
    }
    KaGraphicModel graphic;
    other._sceneModel->exportTo(graphic);
    setSceneModel(graphic);
}

bool ProbSpecModel::mappingWellFormed() const {
    return !_mapping || _mapping->tag == KaGraphicMapping::recordTag;
}

// ---- Membership ----

int ProbSpecModel::_slot(const KagBody* body) const {
    const int id = body->id();
    // The range is a precondition, tested only where asserts are compiled in. applyGraphicMapping
    // compares the id with the table size first, since its scene may not be the model's.
    assert(id >= 0 && id < _probDefNames.count());
    return id;
}

bool ProbSpecModel::isBodyInProbDef(const KagBody* body) const {
    return _probDefNames[_slot(body)].length() > 0;
}

// Writing through this reference changes membership: an empty string takes the body out, without
// touching its descendants.
KtStr& ProbSpecModel::probDefBodyName(const KagBody* body) {
    return _probDefNames[_slot(body)];
}

const KtStr& ProbSpecModel::probDefBodyName(const KagBody* body) const {
    return _probDefNames[_slot(body)];
}

void ProbSpecModel::setProbDefBodyName(const KagBody* body, const KtStr& name) {
    _probDefNames[_slot(body)] = name;
}

bool ProbSpecModel::isProbDefName(const KtStr& name) const {
    for (int i = 0; i < _probDefNames.count(); ++i)
        if (_probDefNames[i] == name)
            return true;
    return false;
}

KagBody* ProbSpecModel::bodyByProbDefName(const KtStr& name) const {
    if (!_sceneModel)
        return nullptr;
    // Walking down makes the highest id win: with the same name in slots 3 and 7, body 7 is
    // returned.
    for (int i = _probDefNames.count() - 1; i >= 0; --i)
        if (_probDefNames[i] == name)
            return _sceneModel->body(i);
    return nullptr;
}

// The climb ends at the root or the first member, relying on a member's ancestors being members
// already. With 1 above 2 above 5 and only 1 in, adding 5 names 2, then 5.
void ProbSpecModel::addBodyToProbDef(KagBody* body) {
    if (!body || body->id() == 0 || isBodyInProbDef(body))
        return;
    addBodyToProbDef(body->parent());
    setProbDefBodyName(body, body->name());
}

// The descent stops at a child that is not a member, so members below such a child stay in. A
// member with two member children and no deeper members returns 3.
int ProbSpecModel::removeBodyFromProbDef(KagBody* body) {
    if (!body || body->id() == 0 || !isBodyInProbDef(body))
        return 0;
    int removed = 0;
    for (int i = 0; i < body->numChildren(); ++i)
        removed += removeBodyFromProbDef(body->child(i));
    setProbDefBodyName(body, "");
    return removed + 1;
}

int ProbSpecModel::probDefSubtreeSize(const KagBody* body) const {
    if (!body || !isBodyInProbDef(body))
        return 0;
    int size = 1;
    for (int i = 0; i < body->numChildren(); ++i)
        size += probDefSubtreeSize(body->child(i));
    return size;
}

KtList<KagBody*>* ProbSpecModel::probDefBodies() const {
    KtList<KagBody*>* list = new KtList<KagBody*>;
    if (!_sceneModel)
        return list;
    // Both bounds are tested because the tables and the scene can differ in size; ids without a
    // body are skipped.
    for (int i = 1; i < _sceneModel->bodies.count() && i < _probDefNames.count(); ++i)
        if (KagBody* b = _sceneModel->body(i))
            if (_probDefNames[i].length() > 0)
                list->append(b);
    return list;
}

int ProbSpecModel::longestBodyName(bool probDefOnly) const {
    int longest = 0;
    for (int i = 0; i < _probDefNames.count(); ++i)
        if (_probDefNames[i].length() > longest)
            longest = _probDefNames[i].length();
    if (!probDefOnly && _sceneModel)
        for (int i = 1; i < _sceneModel->bodies.count(); ++i)
            if (const KagBody* b = _sceneModel->body(i))
                if (b->name().length() > longest)
                    longest = b->name().length();
    return longest;
}

// ---- Type-one records ----

TypeOneInfo* ProbSpecModel::typeOneInfo(const KagBody* body) const {
    const int id = body->id();
    assert(id >= 0 && id < _typeOneInfo.count());
    return _typeOneInfo[id];
}

void ProbSpecModel::setTypeOneInfo(const KagBody* body, TypeOneInfo* info) {
    const int id = body->id();
    assert(id >= 0 && id < _typeOneInfo.count());
    // Storing the record already held must not delete it; another pointer, or null, replaces and
    // deletes the old one.
    if (_typeOneInfo[id] != info)
        delete _typeOneInfo[id];
    _typeOneInfo[id] = info;
}

int BodyAncestorCount(const KagBody* body) {
    int n = 0;
    for (const KagBody* b = body ? body->parent() : nullptr; b; b = b->parent())
        ++n;
    return n;
}

int BodySubtreeSize(const KagBody* body) {
    if (!body)
        return 0;
    // Membership plays no part here, unlike in probDefSubtreeSize. A root with three descendants
    // gives 3, and the lowest of them alone gives 1.
    int n = body->id() != 0 ? 1 : 0;
    for (int i = 0; i < body->numChildren(); ++i)
        n += BodySubtreeSize(body->child(i));
    return n;
}
