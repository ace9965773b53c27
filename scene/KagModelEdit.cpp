// Editing the body tree of a built scene model: renumbering, adding and inserting bodies and
// deleting them, with the table, the parent links, the stored parent ids, the muscles and the
// vertices' flex weights kept in step.
#include <vector>

#include "model/KaModelLimits.h"
#include "model/KaMuscle.h"
#include "model/KaPtrList.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

namespace {

// An id a new or renumbered body can take: not the root's, within the bound, free.
bool isFreeId(const KagModel& m, int id) {
    return id >= 1 && id <= KaMaxBodyId && !m.body(id);
}

// A body of this model other than the root.
bool isOwnBody(const KagModel& m, const KagBody* b) {
    return b && b->id() >= 1 && m.body(b->id()) == b;
}

} // namespace

void KagModel::rebindVertexEffects(int oldParentId, int movedId, int newParentId, int changedId) {
    for (int id = 1; id < bodies.count(); ++id) {
        KagBody* b = bodies[id];
        if (!b)
            continue;
        if (id == changedId) {
            b->moveBodyWeight(oldParentId, movedId, newParentId, changedId);
        } else {
            const int p = b->parentId();
            b->moveBodyWeight(p, movedId, p, changedId);
        }
    }
}

void KagModel::renumberBody(int oldId, int newId) {
    KagBody* b = body(oldId);
    if (!isOwnBody(*this, b) || !isFreeId(*this, newId))
        return;
    for (int id = 0; id < bodies.count(); ++id)
        if (bodies[id] && bodies[id]->parentId() == oldId)
            bodies[id]->setParentId(newId);
    if (newId >= bodies.count())
        bodies.resize(newId + 1);
    b->setId(newId);
    bodies[oldId] = nullptr;
    bodies[newId] = b;
    bodies.trimTrailingNulls();
    const int q = b->parentId();
    rebindVertexEffects(q, oldId, q, newId);
    KaForEachPtr(muscles, [&](KaMuscle* m) {
        if (m->hasBody(oldId))
            m->renumberBody(oldId, newId);
    });
}

KagBody* KagModel::addChildBody(KagBody* parent, int id) {
    if (!parent || body(parent->id()) != parent || !isFreeId(*this, id))
        return nullptr;
    auto* b = new KagBody();
    b->setId(id);
    b->builtInMaterials = &builtInMaterials;
    if (id >= bodies.count())
        bodies.resize(id + 1);
    bodies[id] = b;
    _link(b, parent);
    ++bodyCount;
    return b;
}

KagBody* KagModel::insertParentBody(KagBody* child, int id) {
    if (!isOwnBody(*this, child) || !child->parent() || !isFreeId(*this, id))
        return nullptr;
    KagBody* p = child->parent();
    p->removeChildWithId(child->id());
    KagBody* inserted = addChildBody(p, id);
    _link(child, inserted);
    rebindVertexEffects(p->id(), child->id(), id, child->id());
    return inserted;
}

void KagModel::deleteBody(int id) {
    KagBody* b = body(id);
    if (!isOwnBody(*this, b))
        return;
    KagBody* p = body(b->parentId());
    std::vector<KaMuscle*> spanning;
    KaForEachPtr(muscles, [&](KaMuscle* m) {
        if (m->hasBody(id))
            spanning.push_back(m);
    });
    for (KaMuscle* m : spanning) {
        KaRemovePtr(muscles, m);
        delete m;
    }
    for (int k = 0; k < bodies.count(); ++k) {
        KagBody* x = bodies[k];
        if (!x || x == b)
            continue;
        x->removeFlexEffectsOf(id);
        if (x->parentId() == id && p)
            _link(x, p);
    }
    b->children.resize(0);
    if (p)
        p->removeChildWithId(id);
    bodies[id] = nullptr;
    bodies.trimTrailingNulls();
    delete b;
    --bodyCount;
}
