/*
 * Picks bodies through OpenGL's selection mode, using one shared context. Between beginSelection()
 * and endSelection(), each body drawn is registered, and the index it gets serves as its selection
 * name. endSelection() turns the hit records back into flags and depths on those registry entries,
 * which collectHits() then copies out. resetRegistry() starts the numbering over at 0.
 */
#include "scene/KagPickContext.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "gl/KgGL.h"

KagPickContext::KagPickContext() { registry.resize(kRegistrySize); }

KagPickContext::~KagPickContext() = default;

KagPickContext& KagPickContext::instance() {
    static KagPickContext context;
    return context;
}

void KagPickContext::setPickSize(float width, float height) {
    pickWidth = width;
    pickHeight = height;
}

void KagPickContext::resetRegistry() {
    registeredCount = 0;
    registry.resize(kRegistrySize);
}

void KagPickContext::beginSelection(float cx, float cy) {
    KgMatrixMode(1);
    KgGetProjectionMatrix(savedProjection);
    selectBuffer.reset(new unsigned[kSelectBufferSize]);
    // The buffer must be given to OpenGL before selection mode is entered, and must live until
    // endSelection() leaves it.
    glSelectBuffer(kSelectBufferSize, selectBuffer.get());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0xffffffffu); // the slot each body's name replaces
    KgLoadIdentity();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The pick region has to be multiplied in ahead of the saved projection, so that it narrows
    // the view already in use to the area around the cursor.
    gluPickMatrix(cx, cy, pickWidth, pickHeight, viewport);
    KgMultMatrix(savedProjection);
    KgMatrixMode(0);
}

int KagPickContext::registerPickBody(KagBody* body) {
    if (registeredCount >= registry.count())
        registry.resize(registry.count() + kRegistryGrowth);
    KagPickAnimBody& entry = registry[registeredCount];
    // With an empty animation stack the body is registered without an animation. The depth stays
    // at FLT_MAX unless a hit is recorded.
    entry.anim = animStack.count() ? *static_cast<KagAnim**>(animStack[0]) : nullptr;
    entry.body = body;
    entry.depth = FLT_MAX;
    return registeredCount++;
}

void KagPickContext::endSelection() {
    // Returns the number of hit records, or -1 if the buffer overflowed; the loop below then does
    // not run and nothing counts as hit.
    const int records = glRenderMode(GL_RENDER);
    KgMatrixMode(1);
    KgLoadMatrix(savedProjection);
    KgMatrixMode(0);
    registry.resize(registeredCount);
    hitFlags.resize(0);
    hitFlags.resize(registeredCount);
    namedHitCount = 0;
    // Each record: name count, minimum and maximum depth, the names.
    const unsigned* p = selectBuffer.get();
    const unsigned* end = p + kSelectBufferSize;
    for (int r = 0; r < records && p + 3 <= end; ++r) {
        const unsigned names = p[0];
        const unsigned nearest = p[1];
        p += 3;
        for (unsigned k = 0; k < names && p < end; ++k, ++p) {
            const unsigned name = *p;
            // Drawables may load names of their own: only registered indices count.
            if (name == 0xffffffffu || name >= unsigned(registeredCount))
                continue;
            ++namedHitCount;
            hitFlags[int(name)] = 1;
            // Depths come as integers over the whole unsigned range: 2147483648 becomes 0.5.
            registry[int(name)].depth = float(double(nearest) / 4294967296.0);
        }
    }
    selectBuffer.reset();
}

void KagPickContext::collectHits(KtArray<KagPickAnimBody>& out) const {
    out.resize(0);
    out.resize(namedHitCount);
    int next = 0;
    // Hits come out in registration order, not by depth, so a caller after the nearest must
    // compare the depths.
    for (int i = 0; i < hitFlags.count() && i < registry.count() && next < namedHitCount; ++i)
        if (hitFlags[i])
            out[next++] = registry[i];
}
