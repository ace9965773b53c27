// The rebuild of a body's element lists and render data, deferred through an update context.
#include "scene/KagBody.h"
#include "scene/KagBodyElement.h"
#include "scene/KagMaterial.h"

KagBodyUpdateContext::~KagBodyUpdateContext() {
    setDeferring(false);
}

bool KagBodyUpdateContext::note(KagBody* body) {
    if (!deferring)
        return false;
    // As a set, it holds a body once however many changes are noted, so the flush rebuilds it
    // once.
    pending.insert(body);
    return true;
}

void KagBodyUpdateContext::setDeferring(bool v) {
    deferring = v;
    if (v)
        return;
    // The queue is emptied before the walk and deferring is already off, so note() declines each
    // body and its rebuild runs now instead of being queued again.
    std::set<KagBody*> bodies;
    bodies.swap(pending);
    for (KagBody* b : bodies)
        b->rebuildRenderData(*this);
}

void KagBody::partitionElements(KagBodyUpdateContext& context) {
    opaqueElements.resize(0);
    translucentElements.resize(0);
    for (int i = 0; i < elementCount; ++i) {
        Kag_BodyElement* e = elements[i];
        KagMaterial* m = overrideMaterial ? overrideMaterial : e->material;
        // The override material, when set, decides for every element. An element with no material,
        // or a body not using materials, counts as opaque.
        if (!useMaterials || !m || !m->transparent)
            opaqueElements.append(e);
        else
            translucentElements.append(e);
    }
    rebuildRenderData(context);
}

// The local context's destructor flushes it, so the rebuild has run by the time this returns,
// whether or not a new context defers.
void KagBody::partitionElements() {
    KagBodyUpdateContext context;
    partitionElements(context);
}

void KagBody::rebuildRenderData(KagBodyUpdateContext& context) {
    if (context.note(this))
        return;
    vertexArray.resize(0);
    normalArray.resize(0);
    texCoordArray.resize(0);
    deleteRenderElements();
    effectUpdates1.clear();
    effectUpdates2.clear();
    effectUpdates3.clear();
    if (elementCount > 0) {
        buildAnimatedGeometry();
        if (!blendChannelTable)
            buildVertexArrays();
    }
}

void KagBody::geometryChanged(KagBodyUpdateContext& context) {
    updateBoundingBox();
    rebuildRenderData(context);
}

void KagBody::geometryChanged() {
    KagBodyUpdateContext context;
    geometryChanged(context);
}
