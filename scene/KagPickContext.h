// Picking with GL selection mode: while the process-wide select buffer is set, every body the
// scene draws registers itself and loads its registration index as its GL name; after the
// draw the hit records give each hit body its nearest depth. The state is process-wide because
// the body drawing reaches it without a scene.
#pragma once

#include <GL/gl.h>

#include <cfloat>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

class KagAnim;
class KagBody;

// One registered body: the animation it was drawn under, the body and its nearest window depth
// (0 nearest, 1 farthest; the largest float when not hit).
struct KagPickAnimBody {
    KagAnim* anim = nullptr;
    KagBody* body = nullptr;
    float depth = FLT_MAX;
};

// The animations being drawn, innermost first.
typedef KtList<KagAnim*> KagAnimStack;

struct KagPickContext {
    static constexpr int kSelectBufferSize = 50000;
    static constexpr int kRegistrySize = 250;
    static constexpr int kRegistryGrowth = 25;
    static constexpr GLuint kNoName = 0xffffffff;

    KagPickContext() { registry.resize(kRegistrySize); }
    KagPickContext(const KagPickContext&) = delete;
    KagPickContext& operator=(const KagPickContext&) = delete;
    ~KagPickContext() { delete[] selectBuffer; }

    float pickWidth = 4.0f;
    float pickHeight = 4.0f;
    KagAnimStack animStack;
    KtDArray<KagPickAnimBody> registry; // element i has GL name i
    KtDArray<int> hitFlags;
    int registeredCount = 0;
    int namedHitCount = 0;
    float savedProjection[16] = {};
    GLuint* selectBuffer = nullptr; // set while picking
};

KagPickContext& KagPicking();
// Whether a pick draw is under way.
inline bool KagIsPicking() {
    return KagPicking().selectBuffer != nullptr;
}

void setPickSize(float w, float h);
// Registered count 0, registry of its initial size: the start of every pick and frame draw.
void resetPickRegistry();
// Selection mode around the window point (cx, cy) with the pick size.
void beginSelection(float cx, float cy);
// The body's GL name for this pick draw.
int registerPickBody(KagBody* body);
// Back to render mode; the hit records mark the registered bodies they name. An overflowing
// buffer gives no hits; names the registry does not hold are passed over.
void endSelection();
// The registered bodies that were hit, in registration order.
void collectHits(KtArray<KagPickAnimBody>& out);
