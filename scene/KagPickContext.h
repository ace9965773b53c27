// The process-wide state of picking by GL selection: while the select buffer is set, every body
// drawn registers itself and loads its registration index as its GL name; the hit records then
// tell which registered bodies were hit and how near.
#pragma once

#include <cfloat>
#include <memory>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

class KagAnim;
class KagBody;

// The animations being drawn, innermost first.
typedef KtList<KagAnim*> KagAnimStack;

// One registered body: the animation drawing it, the body, and the nearest window depth of its
// hits (0 nearest, 1 farthest; the largest float when not hit).
struct KagPickAnimBody {
    KagAnim* anim = nullptr; // not owned
    KagBody* body = nullptr; // not owned
    float depth = FLT_MAX;
};

class KagPickContext {
public:
    static constexpr int kSelectBufferSize = 50000;
    static constexpr int kRegistrySize = 250;
    static constexpr int kRegistryGrowth = 25;

    KagPickContext();
    KagPickContext(const KagPickContext&) = delete;
    KagPickContext& operator=(const KagPickContext&) = delete;
    ~KagPickContext();

    // The one context of the program.
    static KagPickContext& instance();

    void setPickSize(float width, float height);
    // Registered count 0 and the registry at its first size: the start of every pick and frame
    // draw.
    void resetRegistry();
    // Selection mode with a pick region of the pick size around the window point (GL window
    // coordinates); the projection is saved and restored by endSelection.
    void beginSelection(float cx, float cy);
    // Registers the body under the innermost animation (null when none) and returns its index.
    int registerPickBody(KagBody* body);
    // Back to render mode; marks the registered bodies named in the hit records with their
    // nearest depth. An overflowing buffer gives no hits.
    void endSelection();
    // The registered bodies that were hit, in registration order.
    void collectHits(KtArray<KagPickAnimBody>& out) const;
    bool picking() const { return selectBuffer != nullptr; }

    float pickWidth = 4.0f, pickHeight = 4.0f;
    KagAnimStack animStack;
    KtDArray<KagPickAnimBody> registry;
    KtDArray<int> hitFlags;
    int registeredCount = 0;
    int namedHitCount = 0;
    float savedProjection[16] = {};
    std::unique_ptr<unsigned[]> selectBuffer; // while picking
};

// Whether bodies drawn now are picked.
inline bool KagPicking() { return KagPickContext::instance().picking(); }
