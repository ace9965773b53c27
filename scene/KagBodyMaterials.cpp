// The three ways a body is drawn (own materials, an override material, a plain colour), the
// opaque and translucent element lists they give, the subtree flag that lets translucent passes
// skip whole subtrees, and the context that defers render-data rebuilds over a batch of changes.
#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "model/KaMatAttr.h"
#include "scene/KagBody.h"
#include "scene/KagBodyElement.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "scene/KagWorkThreads.h"

// ---- update context ----

KagBodyUpdateContext::~KagBodyUpdateContext() {
    // Bodies still pending would keep render data that points at replaced elements.
    setDeferring(false);
}

bool KagBodyUpdateContext::note(KagBody* body) {
    if (!_deferring)
        return false;
    if (_pendingSet.insert(body).second)
        _pending.push_back(body);
    return true;
}

namespace {

// Below this many elements over all the due bodies, starting threads costs more than it saves.
constexpr long kElementsForThreads = 20000;
constexpr unsigned kMostBuildThreads = 4;

// Rebuilds the render data of every body. A body's rebuild reads and writes only that body
// (its elements, vertices and arrays; materials and slider groups are only read), so large
// batches, a model being built, are shared among a few threads that take the bodies one at a
// time, those with the most elements first; each body's arrays come out as a rebuild on one
// thread makes them. The first exception of a rebuild is raised again once all threads are done.
void rebuildAll(const std::vector<KagBody*>& due, KagBodyUpdateContext& context) {
    long elements = 0;
    for (const KagBody* b : due)
        elements += b->elementCount;
    const unsigned threads =
        KagBuildThreads(size_t(elements), kElementsForThreads, kMostBuildThreads);
    KagShareLargestFirst(
        threads, due, [](const KagBody* b) { return b->elementCount; },
        [&context](KagBody* b) { b->rebuildRenderData(context); });
}

} // namespace

void KagBodyUpdateContext::setDeferring(bool on) {
    _deferring = on;
    if (on)
        return; // the pending bodies wait for the next switch off
    std::vector<KagBody*> due;
    due.swap(_pending);
    _pendingSet.clear();
    rebuildAll(due, *this);
}

// ---- ways of drawing ----

void KagBody::useOwnMaterials() {
    if (useMaterials)
        return;
    useMaterials = true;
    for (int i = 0; i < bones.count(); ++i)
        bones[i].useMaterial = true;
    partitionElements();
}

void KagBody::useColour(uint32_t packed) {
    // The scene calls this for every drawn body in every pass: when the lists are those of
    // colour mode already, partitioning again would only rebuild the same render data.
    bool same = !useMaterials && translucentElements.count() == 0 &&
                opaqueElements.count() == elementCount;
    for (int i = 0; same && i < elementCount; ++i)
        same = opaqueElements[i] == elements[i];
    colour = packed;
    useMaterials = false;
    for (int i = 0; i < bones.count(); ++i) {
        bones[i].colour = packed;
        bones[i].useMaterial = false;
    }
    if (!same)
        partitionElements();
}

void KagBody::setOverrideMaterial(KagMaterial* m, bool applyToBones, bool keepLists) {
    if (m == overrideMaterial && applyToBones == overrideAppliesToBones)
        return;
    KagMaterial* old = overrideMaterial;
    overrideMaterial = m;
    overrideAppliesToBones = applyToBones;
    if (applyToBones)
        for (int i = 0; i < bones.count(); ++i)
            bones[i].overrideMaterial = m;
    if (keepLists)
        return;
    const bool changed =
        old ? old->transparent != m->transparent : hasTranslucentMaterial() != m->transparent;
    if (changed)
        partitionElements();
}

void KagBody::clearOverrideMaterial(bool keepLists) {
    if (!overrideMaterial)
        return;
    const bool changed = !keepLists && hasTranslucentMaterial() != overrideMaterial->transparent;
    overrideMaterial = nullptr;
    for (int i = 0; i < bones.count(); ++i)
        bones[i].overrideMaterial = nullptr;
    if (changed)
        partitionElements();
}

bool KagBody::hasTranslucentMaterial() const {
    for (int i = 0; i < bones.count(); ++i)
        if (bones[i].material && bones[i].material->transparent)
            return true;
    for (int i = 0; i < elementCount; ++i)
        if (elements[i] && elements[i]->material && elements[i]->material->transparent)
            return true;
    return false;
}

void KagBody::collectMaterials(KtArray<KagMaterial*>& out) const {
    std::unordered_map<const KagMaterial*, int> seen;
    KtDArray<KagMaterial*> found;
    auto add = [&](KagMaterial* m) {
        if (seen.emplace(m, found.count()).second)
            found.append(m);
    };
    for (int i = 0; i < bones.count(); ++i)
        add(bones[i].material);
    for (int i = 0; i < elementCount; ++i)
        if (elements[i])
            add(elements[i]->material);
    out = found;
}

// ---- element lists ----

namespace {

// Where an element goes under material m: 0 opaque, 1 translucent, -1 neither (alpha 0).
int listOf(const Kag_BodyElement& e, const KagMaterial* m) {
    if (!m || !m->transparent)
        return 0;
    bool hasAlpha = false;
    float a = 1.0f;
    if (!m->opaque) {
        hasAlpha = true;
        a = m->alpha; // the run-time alpha override
    } else if (const Ka_MatAttr* attr = m->findAttr(Ka_MatAttr::Alpha)) {
        hasAlpha = true;
        a = static_cast<const Ka_MatFAttr*>(attr)->value;
    }
    if (hasAlpha && a < 1.0f)
        return a > 0.0f ? 1 : -1;
    const int type = e.elementType();
    if (type == Kag_BodyElement::TexturedPolygonType)
        return static_cast<const KagTexturedPolygon&>(e).translucentTexture ? 1 : 0;
    if (type == Kag_BodyElement::TexturedTMeshType)
        return static_cast<const KagTexturedTMesh&>(e).translucentTexture ? 1 : 0;
    return 0;
}

} // namespace

void KagBody::partitionElements(KagBodyUpdateContext& context) {
    partitionElementLists();
    rebuildRenderData(context);
}

void KagBody::partitionElementLists() {
    opaqueElements.resize(elementCount);
    translucentElements.resize(elementCount);
    int opaque = 0, translucent = 0;
    for (int i = 0; i < elementCount; ++i) {
        Kag_BodyElement* e = elements[i];
        if (!useMaterials) {
            opaqueElements[opaque++] = e;
            continue;
        }
        if (!e)
            continue;
        switch (listOf(*e, overrideMaterial ? overrideMaterial : e->material)) {
        case 0:
            opaqueElements[opaque++] = e;
            break;
        case 1:
            translucentElements[translucent++] = e;
            break;
        default:
            break; // alpha 0: never drawn
        }
    }
    opaqueElements.resize(opaque);
    translucentElements.resize(translucent);
}

void KagBody::partitionElements() {
    KagBodyUpdateContext fresh;
    partitionElements(fresh);
}

void KagBody::rebuildRenderData(KagBodyUpdateContext& context) {
    if (context.note(this))
        return;
    if (vertexArray.count())
        vertexArray.resize(0);
    if (normalArray.count())
        normalArray.resize(0);
    if (texCoordArray.count())
        texCoordArray.resize(0);
    _deleteRenderElements();
    effectUpdates1.clear();
    effectUpdates2.clear();
    effectUpdates3.clear();
    if (elementCount > 0) {
        buildAnimatedGeometry();
        if (!blendChannelTable)
            buildVertexArrays();
    }
}

void KagBody::groupElementsByMaterial(KagBodyUpdateContext& context) {
    sortElementsByMaterial();
    rebuildRenderData(context);
}

void KagBody::sortElementsByMaterial() {
    for (int i = 0; i < elementCount;) {
        KagMaterial* p = elements[i] ? elements[i]->material : nullptr;
        ++i;
        for (int k = i; k < elementCount; ++k) {
            KagMaterial* mk = elements[k] ? elements[k]->material : nullptr;
            if (mk != p)
                continue;
            Kag_BodyElement* t = elements[k];
            elements[k] = elements[i];
            elements[i] = t;
            ++i;
        }
    }
}

void KagBody::geometryChanged(KagBodyUpdateContext& context) {
    updateBoundingBox();
    rebuildRenderData(context);
}

void KagBody::geometryChanged() {
    KagBodyUpdateContext fresh;
    geometryChanged(fresh);
}

void KagBody::refreshTranslucency(KagBodyUpdateContext* context) {
    if (context)
        partitionElements(*context);
    for (int i = 0; i < children.count(); ++i)
        children[i]->refreshTranslucency(context);
    updateTranslucentSubtree();
}

void KagBody::updateTranslucentSubtree() {
    bool childTranslucent = false;
    for (int i = 0; i < children.count(); ++i)
        childTranslucent = childTranslucent || children[i]->translucentSubtree;
    translucentSubtree = translucentElements.count() > 0 || hasTranslucentColour() ||
                         childTranslucent || hasTranslucentBones();
}
