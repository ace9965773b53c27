// The concrete scenes of the scene tests: one whose frame render draws nothing (for the tests
// that drive a scene's operations), and one that draws its render passes unless hidden, as the
// interactive scene does.
#pragma once

#include "scene/KagScene.h"

namespace scenetest {

class SilentScene : public KagScene {
public:
    void render(KgGLConfig&, OverlayCallback, void*) override {}
};

class PassesScene : public KagScene {
public:
    void render(KgGLConfig& view, OverlayCallback overlay, void* data) override {
        if (!hidden)
            renderPasses(view, overlay, data);
    }
};

} // namespace scenetest
