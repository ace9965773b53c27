// Concrete scenes for the scene tests: the interactive scene supplies the frame render, so a
// test needs its own.
#pragma once

#include "scene/KagScene.h"

namespace scenetest {

// Draws its passes unless the scene is hidden, as the interactive scene does; the view is
// orthographic when the test says so.
class PassScene : public KagScene {
public:
    void render(KgGLConfig& view, OverlayCallback overlay, void* data) override {
        if (!hidden)
            renderPasses(view, overlay, data);
    }
    bool isOrthographic() override { return orthographic; }
    bool orthographic = false;
};

// Draws nothing; the tests drive its operations.
class QuietScene : public KagScene {
public:
    void render(KgGLConfig&, OverlayCallback, void*) override {}
};

} // namespace scenetest
