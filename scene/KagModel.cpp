// The scene model's lifecycle, queries, material and light services, material table, slider
// groups and the services it runs over its bodies.
#include "scene/KagModel.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "gl/KgGL.h"
#include "gl/KgTexture.h"
#include "model/KaGraphicScaling.h"
#include "model/KaMaterial.h"
#include "model/KaModelData.h"
#include "model/KaMuscle.h"
#include "model/KaPtrList.h"
#include "scene/KagBody.h"
#include "scene/KagLight.h"
#include "scene/KagMaterial.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagTexelCoverage.h"
#include "scene/KagVertex.h"
#include "scene/KagWorkThreads.h"
#include "toolkit/KtMessageList.h"

namespace {

// Frees what the table's slots own and then empties the table, so that no slot keeps a dangling
// pointer. Free slots need no test, since deleting null does nothing.
template <class T> void deleteSlots(KtDArray<T*>& table) {
    for (int i = 0; i < table.count(); ++i)
        delete table[i];
    table.resize(0);
}

// Below this many elements over all bodies the bodies are deleted on the calling thread.
constexpr size_t kElementsForDeleteThreads = 20000;
constexpr unsigned kMostDeleteThreads = 4;

} // namespace

KagModel::KagModel() {}

KagModel::~KagModel() {
    clear();
}

// Bodies hold the address of builtInMaterials and use the scene materials, so they go before
// either table is deleted. A build that fails ends here too: the root is then gone as well, which
// is why other methods test bodies.count() and bodies[0] before using the root.
void KagModel::clear() {
    KaDeleteAllPtrs(muscles);
    KaDeleteAllPtrs(lights);
    KaDeleteAllPtrs(lightingModels);
    _clearBodies();
    deleteSlots(sliderGroups);
    empty = true;
    delete undoScaling;
    // Reset because clear() can run again, at the latest in the destructor, and must not delete
    // the same scaling twice.
    undoScaling = nullptr;
    deleteSlots(builtInMaterials);
    deleteSlots(materials);
}

void KagModel::_clearBodies() {
    // Children lists point at other bodies: every body lets go of them before any is deleted.
    std::vector<KagBody*> gone;
    size_t elements = 0;
    for (int i = 0; i < bodies.count(); ++i)
        if (KagBody* b = bodies[i]) {
            b->children.resize(0);
            gone.push_back(b);
            // A negative count is taken as zero; converted to size_t as it is, it would become a
            // huge number and force the threaded path.
            elements += size_t(std::max(b->elementCount, 0));
        }
    // A body's deletion frees what that body alone owns (its elements, vertices, effects and
    // arrays), so a large model's bodies are deleted on a few threads, the largest first. Only
    // the names may share their text with other strings: they go on this thread.
    const unsigned threads =
        KagBuildThreads(elements, kElementsForDeleteThreads, kMostDeleteThreads);
    if (threads > 1)
        for (KagBody* b : gone)
            b->setName(KtStr());
    KagShareLargestFirst(
        threads, std::move(gone), [](const KagBody* b) { return b->elementCount; },
        [](KagBody* b) { delete b; });
    // Until this point the slots still hold the addresses of deleted bodies, so nothing may look
    // up a body between the deletion and here.
    bodies.resize(0);
    bodyCount = 0;
}

// Slot 0 is overwritten without a delete and the table is cut to one slot, so the old bodies must
// already be gone; _buildFromRecords calls clear() first. The root is not counted in bodyCount.
void KagModel::_createRootBody() {
    auto* root = new KagBody();
    root->setId(0);
    KtStr name = "ReferenceSystemZero";
    name.trimLeading(false);
    name.trimTrailing();
    root->setName(name);
    root->model = this;
    root->localTransform = KtCoordSystem();
    root->baseTransform = KtCoordSystem();
    root->updateRestTransforms();
    bodies.resize(1);
    bodies[0] = root;
}

// Expects a cleared model, since the built-in table is emptied without deleting its materials. The
// empty flag stays true here; the build sets it to false only after its finishing passes.
void KagModel::createDefaults() {
    _createRootBody();
    // Makes room for ids 0 to 100 with only the root present, so firstFreeBodyId() then gives 1.
    bodies.resize(101);
    builtInMaterials.resize(0);
    builtInMaterials.append(KagNewColourMaterial(1, 0, 0));
    builtInMaterials.append(KagNewColourMaterial(0, 1, 0));
    builtInMaterials.append(KagNewColourMaterial(0, 0, 1));
}

// ---- queries ----

KagBody* KagModel::findBody(const char* name) const {
    // The search starts at the root, so its name is found as well. Where two bodies share a name,
    // only the one with the lower id can be reached this way.
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->name() == name)
            return bodies[i];
    return nullptr;
}

// Counts filled slots, which is not the table's size: with slots {A, null, B} the result is 2
// while the highest index is 3. Do not use it as the upper bound of an index loop.
int KagModel::materialCount() const {
    int n = 0;
    for (int i = 0; i < materials.count(); ++i)
        n += materials[i] ? 1 : 0;
    return n;
}

// Gives 0 when there are no materials. Adding a model's data numbers its materials from here: with
// indexes 1 and 3 in use the next one gets 4, and the gap at 2 stays free, whereas addMaterial
// would fill it.
int KagModel::highestMaterialIndex() const {
    int highest = 0;
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i] && materials[i]->index > highest)
            highest = materials[i]->index;
    return highest;
}

// Looks the material up by slot and then asks the bodies about that very object, so an equal
// material in another slot does not count as use.
bool KagModel::isMaterialUsed(int index) const {
    const KagMaterial* m = material(index);
    if (!m)
        return false;
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->usesMaterial(m))
            return true;
    return false;
}

bool KagModel::hasGeometry() const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->elementCount > 0)
            return true;
    return false;
}

bool KagModel::hasBones() const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->bones.count() > 0)
            return true;
    return false;
}

// Reads the flag stored on the root, which the translucency refresh works out from the children
// upwards. After an edit the answer is only as recent as the last refresh.
bool KagModel::hasTranslucentContent() const {
    return bodies.count() > 0 && bodies[0] && bodies[0]->translucentSubtree;
}

bool KagModel::materialsValid() const {
    for (const KtDArray<KagMaterial*>* table : {&builtInMaterials, &materials})
        for (int i = 0; i < table->count(); ++i)
            if ((*table)[i] && (*table)[i]->recordTag != KagMaterial::kRecordTag)
                return false;
    return true;
}

// Asks the root alone and is false for a cleared model, whereas allBodiesValid() asks each body in
// the table and is true when there are none.
bool KagModel::bodiesValid() const {
    return bodies.count() > 0 && bodies[0] && bodies[0]->isValid();
}

bool KagModel::allBodiesValid() const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && !bodies[i]->isValid())
            return false;
    return true;
}

// Goes by the stored parent id, not by the root's children list. What out already holds is kept.
void KagModel::topLevelBodies(KtDArray<KagBody*>& out) const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->parentId() == 0)
            out.append(bodies[i]);
}

// When no slot is free the result lies one past the table, so the table must grow before the id is
// used: with ids 0, 1 and 2 taken it gives 3. A cleared model gives 0, which is the root's id.
int KagModel::firstFreeBodyId() const {
    for (int i = 1; i < bodies.count(); ++i)
        if (!bodies[i])
            return i;
    return bodies.count();
}

void KagModel::bodyNames(std::set<KtStr>& out) const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->id() != 0)
            out.insert(bodies[i]->name());
}

void KagModel::materialsNamed(const KtStr& name, KtList<KagMaterial*>& out) const {
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i] && materials[i]->name == name)
            out.append(materials[i]);
}

int KagModel::findEqualMaterial(const KaMaterial& m, bool compareTextures) const {
    for (int i = 0; i < materials.count(); ++i) {
        if (!materials[i])
            continue;
        // The comparison works on lists of model materials, so each scene material is converted
        // and put in a list of its own; a hit then tells which index matched.
        KtList<KaMaterial*> one;
        KaMaterial converted;
        materials[i]->toModelMaterial(converted);
        one.append(&converted);
        if (KaFindEqualMaterial(one, m, compareTextures))
            return materials[i]->index;
    }
    return 0;
}

void KagModel::printOn(std::ostream& out) const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            bodies[i]->printOn(out);
}

bool KagModel::flexReferencesValid() const {
    for (int i = 0; i < bodies.count(); ++i) {
        const KagBody* b = bodies[i];
        if (!b)
            continue;
        for (int v = 0; v < b->vertices.count(); ++v) {
            const KagVertex& vertex = *b->vertices[v];
            for (int k = 0; k < vertex.effects.count(); ++k) {
                if (vertex.effects[k]->kind() != Ka_VertexEffect::Flex2)
                    continue;
                // The cast relies on the kind test above, which lets only flex2 effects through.
                const int id = static_cast<const KagVertexFlex2Effect*>(vertex.effects[k])->bodyId;
                if (id >= 0 && id < bodies.count() && bodies[id])
                    continue;
                // A name without text gives a null pointer, which must not be streamed as a C
                // string.
                std::cerr << "Flex2 effect on \"" << (b->name().chars() ? b->name().chars() : "")
                          << "\" references a non-existent body id (" << id << ")." << std::endl;
                return false;
            }
        }
    }
    return true;
}

// ---- materials and lights for drawing ----

void KagModel::applyLights() {
    // The GL number of the next light, or -1 once the limit has been passed.
    int used = 0;
    KaForEachPtr(lights, [&](KagLight* light) {
        if (used < 0 || !light->on)
            return;
        // With nine lights on, the first seven get numbers 0 to 6, the eighth gives the warning
        // and the ninth returns at the test above. The callback cannot end the walk over the list,
        // so the negative value does that work and keeps the warning to one.
        if (used == 7) {
            KtReportWarning("Too many lights are on.  Ignoring extra lights.");
            used = -1; // no further light is looked at
            return;
        }
        light->apply(used++);
    });
}

// Not capped at the seven lights that applyLights() uses, so the count can be larger.
int KagModel::countLightsOn() const {
    int n = 0;
    KaForEachPtr(lights, [&](const KagLight* light) { n += light->on ? 1 : 0; });
    return n;
}

// Built-in materials are compiled on each call, scene materials only while they have no display
// list. A changed scene material therefore needs its list released before this has any effect on
// it.
void KagModel::compileMaterials() {
    for (int i = 0; i < builtInMaterials.count(); ++i)
        if (builtInMaterials[i])
            builtInMaterials[i]->compile();
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i] && materials[i]->displayList == 0)
            materials[i]->compile();
}

void KagModel::prepareForDrawing() {
    applyLights();
    compileMaterials();
}

void KagModel::releaseDisplayLists() {
    for (const KtDArray<KagMaterial*>* table : {&builtInMaterials, &materials})
        for (int i = 0; i < table->count(); ++i)
            if ((*table)[i] && (*table)[i]->displayList != 0)
                (*table)[i]->deleteDisplayList();
}

bool KagModel::setAlpha(float alpha) {
    bool changed = false;
    // The call stands to the left of the || so that it runs for each uncompiled material; the
    // other way round, the first change would stop the rest from being set.
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i] && materials[i]->displayList == 0)
            changed = materials[i]->setAlpha(alpha) || changed;
    return changed;
}

// Each body drops its override as its own operation does: the bones lose it too, and the
// element lists are sorted again when the translucency changes.
void KagModel::clearOverrideMaterials() {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            bodies[i]->clearOverrideMaterial(false);
}

// Override materials are reset whether compiled or not, while those in the table are reset only
// without a display list. hasTranslucentMaterial() makes the same distinction.
bool KagModel::restoreOpacity() {
    bool changed = false;
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->overrideMaterial)
            changed = bodies[i]->overrideMaterial->clearAlphaOverride() || changed;
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i] && materials[i]->displayList == 0)
            changed = materials[i]->clearAlphaOverride() || changed;
    return changed;
}

bool KagModel::hasTranslucentMaterial() const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->overrideMaterial &&
            bodies[i]->overrideMaterial->isTransparent())
            return true;
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i] && materials[i]->displayList == 0 && materials[i]->isTransparent())
            return true;
    return false;
}

bool KagModel::anyTextureFileChanged() const {
    // The null test sits in the inner loop's condition, so a free slot ends that loop before its
    // textures are read.
    for (int i = 0; i < materials.count(); ++i)
        for (int t = 0; materials[i] && t < materials[i]->textures.count(); ++t)
            if (materials[i]->textures[t] && materials[i]->textures[t]->fileChanged())
                return true;
    return false;
}

void KagModel::recordTextureTimestamps() {
    for (int i = 0; i < materials.count(); ++i)
        for (int t = 0; materials[i] && t < materials[i]->textures.count(); ++t)
            if (materials[i]->textures[t])
                materials[i]->textures[t]->updateTimestamp();
}

// ---- material table ----

int KagModel::addMaterial(const KaMaterial& m) {
    // Takes the first gap: with slots {A, null, B} the new material goes in slot 1 and gets index
    // 2. An index remembered from a deleted material can thus come to name a different one.
    int slot = 0;
    while (slot < materials.count() && materials[slot])
        ++slot;
    if (slot == materials.count())
        materials.append(nullptr);
    auto* made = new KagMaterial(m);
    made->index = slot + 1;
    materials[slot] = made;
    return slot + 1;
}

// The slot is set to null, not removed, so that the other materials keep index n in slot n - 1.
// Nothing here checks whether a body still uses the material; isMaterialUsed() answers that.
void KagModel::deleteMaterial(int index) {
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i] && materials[i]->index == index) {
            delete materials[i];
            materials[i] = nullptr;
            return;
        }
}

void KagModel::deleteUnusedMaterials() {
    for (int i = 0; i < materials.count(); ++i) {
        KagMaterial* m = materials[i];
        // An index outside the table counts as unused without asking the bodies, since material()
        // could not find it. The table keeps its length here; the finishing passes trim empty
        // slots at its end.
        if (m && (m->index < 1 || m->index > materials.count() || !isMaterialUsed(m->index))) {
            delete m;
            materials[i] = nullptr;
        }
    }
}

// In a build this runs after the bodies are made and before the geometry is added, because
// building the geometry reads these groups.
void KagModel::buildSliderGroups(const KtArray<KaMDSliderGroup*>& groups) {
    deleteSlots(sliderGroups);
    sliderGroups.resize(groups.count());
    for (int i = 0; i < groups.count(); ++i) {
        auto* g = new KagSliderGroup();
        // A null record still gets a default group, so later groups keep their positions and
        // numbers.
        if (groups[i])
            g->set(*groups[i]);
        g->slot = i + 1;
        sliderGroups[i] = g;
    }
}

// ---- services over the bodies ----

void KagModel::refreshBodies(KagBodyUpdateContext& context) {
    for (int i = 1; i < bodies.count(); ++i)
        if (bodies[i])
            bodies[i]->geometryChanged(context);
}

void KagModel::refreshBodies() {
    KagBodyUpdateContext context;
    refreshBodies(context);
}

// Belongs after mergeVertexNormals(): the merge adds up normals of coincident vertices, and
// normalizing first would change how much each one weighs in the sum. The root has no vertices of
// its own and is left out.
void KagModel::normalizeVertices() {
    for (int i = 1; i < bodies.count(); ++i)
        if (KagBody* b = bodies[i]) {
            b->normalizeVertexNormals();
            b->replaySmoothUpdates();
        }
}

void KagModel::attachBuiltInMaterials() {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i]) {
            // Bodies get the address of the model's own table, not a copy, so they must not use it
            // after the model is gone. It is set before the dominant material is worked out.
            bodies[i]->builtInMaterials = &builtInMaterials;
            bodies[i]->updateDominantMaterial();
        }
}

void KagModel::refreshTranslucency(KagBodyUpdateContext& context) {
    if (bodies.count() > 0 && bodies[0])
        bodies[0]->refreshTranslucency(&context);
}

void KagModel::refreshTranslucency() {
    KagBodyUpdateContext context;
    refreshTranslucency(context);
}

void KagModel::prepareTexturedElements() {
    // One cache serves all the bodies, so the loop stays on one thread; finishAndRebuild takes a
    // lock around the same call when its bodies are on several.
    KagTexelCoverageCache cache;
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            bodies[i]->classifyTexturedElements(cache);
    cache.clear();
}

// The 16 in the parameter is not enforced by the compiler, which sees a plain pointer: the caller
// must supply sixteen floats.
void KagModel::loadRootMatrix(const float m[16]) {
    if (bodies.count() > 0 && bodies[0])
        bodies[0]->setTransformFromGLMatrix(m);
}

void KagModel::setBoneSideCount(int sides) {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            bodies[i]->setBoneSideCount(sides);
}

void KagModel::resetBones() {
    for (int i = 0; i < bodies.count(); ++i)
        if (KagBody* b = bodies[i]) {
            // All of a body's bones are rebuilt before its bounding box is updated.
            for (int k = 0; k < b->bones.count(); ++k)
                b->bones[k].rebuild();
            b->updateBoundingBox();
        }
}

// The bodies themselves stay in the table with their ids, parents and bones. The empty flag is not
// touched, so use hasGeometry() rather than isEmpty() to ask whether there is something to show.
void KagModel::deleteElements() {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i])
            bodies[i]->deleteElementsAndVertices();
}

void KagModel::deleteElementsAndBones() {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i]) {
            bodies[i]->deleteElementsAndVertices();
            bodies[i]->deleteBones();
        }
}

// Starts at the root and follows the tree, not the table. On a cleared model it does nothing.
void KagModel::drawBodies(const KagBodyDrawPass& pass) {
    if (bodies.count() > 0 && bodies[0])
        bodies[0]->drawHierarchy(pass, true);
}

void KagModel::drawBodies() {
    drawBodies(KagBodyDrawPass());
}

void KagModel::visitVertices(KaVertexVisitor& visitor) {
    if (bodies.count() > 0 && bodies[0])
        bodies[0]->visitVertices(visitor);
}
