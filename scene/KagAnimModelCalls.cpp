// The scene model services the animation calls. The body table edits keep the table, the parent
// links, the children lists and the stored parent ids in step.
#include "scene/KagAnimModelCalls.h"

#include "math/KtCoordSystem.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"
#include "scene/KagModel.h"

namespace kaganim {

// Keeps the model's body table, where the slot index is the body's id and an empty slot is null.
// Adding grows the table as far as the new id needs, while deleting and renumbering trim empty
// slots at its end. Slot counts and ids noted before an edit may therefore be out of date after
// it.
int presentBodyCount(const KagModel& model) {
    int n = 0;
    for (int i = 0; i < model.bodies.count(); ++i)
        if (model.bodies[i])
            ++n;
    return n;
}

const KtArray<KagSliderGroup*>& sliderGroups(const KagModel&) {
    static const KtDArray<KagSliderGroup*> none;
    return none;
}

void modelMaterials(const KagModel&, std::vector<KagMaterial*>& out) { out.clear(); }

void compileMaterials(KagModel&) {}

void releaseDisplayLists(KagModel&) {}

bool hasTranslucentMaterial(const KagModel& model) {
    for (int i = 0; i < model.bodies.count(); ++i) {
        const KagBody* b = model.bodies[i];
        if (b && b->overrideMaterial && !b->overrideMaterial->opaque)
            return true;
    }
    return false;
}

void updateTranslucentContent(KagModel&) {}

namespace {

// Building the list anew keeps the other children in their order.
void removeChild(KagBody& parent, KagBody* child) {
    KtDArray<KagBody*> kept;
    for (int i = 0; i < parent.children.count(); ++i)
        if (parent.children[i] != child)
            kept.append(parent.children[i]);
    parent.children = kept;
}

// The old parent's children list is not touched here; the caller must see to it. A null parent is
// stored as id -1.
void linkUnder(KagBody* body, KagBody* parent) {
    body->setParent(parent);
    body->setParentId(parent ? parent->id() : -1);
    if (parent)
        parent->children.append(body);
}

// Gaps between bodies stay, since closing them would change ids: a, null, b, null shrinks to three
// slots.
void dropTrailingEmptySlots(KagModel& model) {
    int n = model.bodies.count();
    while (n > 0 && !model.bodies[n - 1])
        --n;
    model.bodies.resize(n);
}

} // namespace

KagBody* addChildBody(KagModel& model, KagBody* parent, int id) {
    if (id < 0 || model.body(id))
        return nullptr;
    auto* body = new KagBody();
    body->setId(id);
    body->model = &model;
    if (id >= model.bodies.count()) {
        const int old = model.bodies.count();
        model.bodies.resize(id + 1);
        // With 3 slots and id 5, slots 3 to 5 are cleared first, so that 3 and 4 read as empty.
        for (int i = old; i <= id; ++i)
            model.bodies[i] = nullptr;
    }
    model.bodies[id] = body;
    linkUnder(body, parent);
    body->updateRestTransforms();
    return body;
}

void deleteBody(KagModel& model, int id) {
    // Body 0 cannot be deleted.
    KagBody* body = id >= 1 ? model.body(id) : nullptr;
    if (!body)
        return;
    KagBody* parent = body->parent();
    for (int i = 0; i < model.bodies.count(); ++i) {
        KagBody* other = model.bodies[i];
        if (!other || other == body)
            continue;
        other->removeFlexEffectsOf(id);
        // Children move up to the deleted body's parent, or become roots when it has none.
        if (other->parent() == body)
            linkUnder(other, parent);
    }
    body->children.resize(0);
    if (parent)
        removeChild(*parent, body);
    model.bodies[id] = nullptr;
    dropTrailingEmptySlots(model);
    delete body;
}

void renumberBody(KagModel& model, int oldId, int newId) {
    KagBody* body = model.body(oldId);
    // An id in use, the body's own included, changes nothing.
    if (!body || newId < 0 || model.body(newId))
        return;
    // The body object stays the same, so parent pointers and children lists remain valid; the
    // stored parent ids have to follow.
    for (int i = 0; i < model.bodies.count(); ++i)
        if (model.bodies[i] && model.bodies[i]->storedParentId() == oldId)
            model.bodies[i]->setParentId(newId);
    if (newId >= model.bodies.count()) {
        const int old = model.bodies.count();
        model.bodies.resize(newId + 1);
        for (int i = old; i <= newId; ++i)
            model.bodies[i] = nullptr;
    }
    body->setId(newId);
    model.bodies[oldId] = nullptr;
    model.bodies[newId] = body;
    dropTrailingEmptySlots(model);
}

void globalTransform(const KagBody& body, KtCoordSystem& out) { body.globalTransform(out); }

void clearOverrideMaterial(KagBody& body) { body.clearOverrideMaterial(false); }

void resetFlexedVertices(KagBody& body) { body.resetAllEffectVertices(); }

} // namespace kaganim
