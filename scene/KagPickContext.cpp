#include "scene/KagPickContext.h"

#include <GL/glu.h>

#include "gl/KgGL.h"

KagPickContext& KagPicking() {
    static KagPickContext context;
    return context;
}

void setPickSize(float w, float h) {
    KagPicking().pickWidth = w;
    KagPicking().pickHeight = h;
}

void resetPickRegistry() {
    KagPickContext& c = KagPicking();
    c.registeredCount = 0;
    c.registry.resize(0);
    c.registry.resize(KagPickContext::kRegistrySize);
}

void beginSelection(float cx, float cy) {
    KagPickContext& c = KagPicking();
    KgMatrixMode(KgProjectionMatrix);
    glGetFloatv(GL_PROJECTION_MATRIX, c.savedProjection);
    delete[] c.selectBuffer;
    c.selectBuffer = new GLuint[KagPickContext::kSelectBufferSize];
    glSelectBuffer(KagPickContext::kSelectBufferSize, c.selectBuffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(KagPickContext::kNoName);
    KgLoadIdentity();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluPickMatrix(cx, cy, c.pickWidth, c.pickHeight, viewport);
    KgMultMatrix(c.savedProjection);
    KgMatrixMode(KgModelviewMatrix);
}

int registerPickBody(KagBody* body) {
    KagPickContext& c = KagPicking();
    if (c.registeredCount >= c.registry.count())
        c.registry.resize(c.registry.count() + KagPickContext::kRegistryGrowth);
    KagPickAnimBody& e = c.registry[c.registeredCount];
    e.anim = c.animStack.count() > 0 ? *static_cast<KagAnim**>(c.animStack[0]) : nullptr;
    e.body = body;
    e.depth = FLT_MAX;
    return c.registeredCount++;
}

void endSelection() {
    KagPickContext& c = KagPicking();
    const GLint records = glRenderMode(GL_RENDER);
    KgMatrixMode(KgProjectionMatrix);
    KgLoadMatrix(c.savedProjection);
    KgMatrixMode(KgModelviewMatrix);
    c.registry.resize(c.registeredCount);
    c.hitFlags.resize(0);
    c.hitFlags.resize(c.registeredCount, 0);
    c.namedHitCount = 0;
    // Each record: name count, minimum and maximum depth, the names. Reading stays inside the
    // buffer whatever the counts say.
    const GLuint* p = c.selectBuffer;
    const GLuint* end = c.selectBuffer + KagPickContext::kSelectBufferSize;
    for (GLint r = 0; r < records && p + 3 <= end; ++r) {
        const GLuint names = p[0];
        const GLuint nearest = p[1];
        p += 3;
        for (GLuint k = 0; k < names && p < end; ++k, ++p) {
            const GLuint name = *p;
            if (name == KagPickContext::kNoName || name >= GLuint(c.registeredCount))
                continue;
            ++c.namedHitCount;
            c.hitFlags[int(name)] = 1;
            c.registry[int(name)].depth = float(double(nearest) / 4294967296.0);
        }
    }
    delete[] c.selectBuffer;
    c.selectBuffer = nullptr;
}

void collectHits(KtArray<KagPickAnimBody>& out) {
    KagPickContext& c = KagPicking();
    out.resize(0);
    out.resize(c.namedHitCount);
    int next = 0;
    for (int i = 0; i < c.hitFlags.count() && i < c.registry.count() && next < out.count(); ++i)
        if (c.hitFlags[i])
            out[next++] = c.registry[i];
}
