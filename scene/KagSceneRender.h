// What the frame render asks of the animation tree: its render passes and queries, and the
// hooks of the render observer. The frame render calls them through this table so that the
// passes of the tree can be switched in one place; every entry may be null (then the pass draws
// nothing and the query answers false).
#pragma once

class KagScene;

struct KagFramePasses {
    // Hooks in frame order; hook numbers as KagFrameHook.
    void (*hook)(KagScene& scene, int which) = nullptr;
    bool (*usesDepthOnly)(KagScene& scene) = nullptr;
    bool (*usesEarlyPass)(KagScene& scene) = nullptr;
    void (*drawEarlyPass)(KagScene& scene, bool translucent) = nullptr;
    void (*drawDepthPass)(KagScene& scene) = nullptr;
    // The contents of the tree, with the scene's observer or (outline pass) without.
    void (*drawContents)(KagScene& scene, bool withObserver) = nullptr;
    void (*drawBodiesOnly)(KagScene& scene) = nullptr;
    void (*drawTranslucent)(KagScene& scene) = nullptr;
    bool (*hasShowThrough)(KagScene& scene) = nullptr;
    void (*drawShowThrough)(KagScene& scene) = nullptr;
    bool (*anyGhosted)(KagScene& scene) = nullptr;
    void (*drawGhosts)(KagScene& scene) = nullptr;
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
