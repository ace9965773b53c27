// What the frame render asks of the animation tree: its render passes and queries, and the
// hooks of the render observer. The frame render calls them through this table so that the
// passes of the tree can be switched in one place; a made table holds the tree's own passes,
// and every entry may be null (then the pass draws nothing and the query answers false).
#pragma once

class KagScene;

// The tree's own passes and queries, started on the scene's root at the scene's placement with
// the modelview preserved, and the frame hooks of the scene's observer: what the table holds
// unless a caller puts other entries in.
namespace KagTreePasses {
void hook(KagScene& scene, int which);
bool usesDepthOnly(KagScene& scene);
bool usesEarlyPass(KagScene& scene);
void drawEarlyPass(KagScene& scene, bool translucent);
void drawDepthPass(KagScene& scene);
void drawContents(KagScene& scene, bool withObserver);
void drawBodiesOnly(KagScene& scene);
void drawTranslucent(KagScene& scene);
bool hasShowThrough(KagScene& scene);
void drawShowThrough(KagScene& scene);
bool anyGhosted(KagScene& scene);
void drawGhosts(KagScene& scene);
} // namespace KagTreePasses

struct KagFramePasses {
    // Hooks in frame order; hook numbers as KagFrameHook.
    void (*hook)(KagScene& scene, int which) = KagTreePasses::hook;
    bool (*usesDepthOnly)(KagScene& scene) = KagTreePasses::usesDepthOnly;
    bool (*usesEarlyPass)(KagScene& scene) = KagTreePasses::usesEarlyPass;
    void (*drawEarlyPass)(KagScene& scene, bool translucent) = KagTreePasses::drawEarlyPass;
    void (*drawDepthPass)(KagScene& scene) = KagTreePasses::drawDepthPass;
    // The contents of the tree, with the scene's observer or (outline pass) without.
    void (*drawContents)(KagScene& scene, bool withObserver) = KagTreePasses::drawContents;
    void (*drawBodiesOnly)(KagScene& scene) = KagTreePasses::drawBodiesOnly;
    void (*drawTranslucent)(KagScene& scene) = KagTreePasses::drawTranslucent;
    bool (*hasShowThrough)(KagScene& scene) = KagTreePasses::hasShowThrough;
    void (*drawShowThrough)(KagScene& scene) = KagTreePasses::drawShowThrough;
    bool (*anyGhosted)(KagScene& scene) = KagTreePasses::anyGhosted;
    void (*drawGhosts)(KagScene& scene) = KagTreePasses::drawGhosts;
};

enum KagFrameHook {
    KagBeginFrame,
    KagBeforeContents,
    KagAfterContents,
    KagAfterOutline,
    KagAfterShadows,
    KagAfterTranslucent,
    KagAfterShowThrough,
    KagAfterGhosts,
    KagEndFrame
};

// The table the frame render uses, process-wide.
KagFramePasses& KagCurrentFramePasses();
