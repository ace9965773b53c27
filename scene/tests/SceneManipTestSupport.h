// An interactive scene with its window side in memory for the scene library's tests: a fixed
// viewport, GL calls going to the shared test context (the view configuration's projection and
// view loaded by applyProjection), counted redraws, a recorded window drawable list and a plain
// manipulator handler.
#pragma once

#include <GL/gl.h>

#include <vector>

#include "gl/KgDrawingArea.h"
#include "gl/KgManipHandler.h"
#include "scene/KagSceneManip.h"

namespace scenetest {

// A drawing area that is always current: the shared test context is.
class TestArea : public KgDrawingArea {
public:
    void makeCurrent() override {}
};

class TestSceneManip : public KagSceneManip {
public:
    explicit TestSceneManip(int w = 64, int h = 64) : width(w), height(h) {
        area.width = w;
        area.height = h;
    }
    ~TestSceneManip() override { KagSceneManip::lastX = KagSceneManip::lastY = kUnset; }

    void render(KgGLConfig& view, OverlayCallback overlay, void* data) override {
        if (!hidden)
            renderPasses(view, overlay, data);
    }
    void redraw() override { ++redraws; }
    bool isGLReady() override { return glReady; }
    void viewport(int& x0, int& x1, int& y0, int& y1) override {
        x0 = 0, x1 = width - 1, y0 = 0, y1 = height - 1;
    }
    void beginGL() override { ++scopes; }
    void endGL() override { --scopes; }
    // The configuration's projection and view, with the viewport of the window.
    void applyProjection() override {
        glViewport(0, 0, width, height);
        KgGLConfig::applyProjection(width, height);
        ++projections;
    }
    void addWindowDrawable(KgDrawable* d) override { windowDrawables.push_back(d); }
    void attachManipHandler() override { handlerAttached = true; }
    void detachManipHandler() override { handlerAttached = false; }
    KgManipHandler* manipHandler() override { return &handler; }
    KgDrawingArea* window() override { return &area; }

    int width, height;
    int redraws = 0, scopes = 0, projections = 0;
    bool glReady = true;
    bool handlerAttached = false;
    std::vector<KgDrawable*> windowDrawables;
    KgManipHandler handler;
    TestArea area;
};

} // namespace scenetest
