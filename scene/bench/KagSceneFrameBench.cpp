// Drawing whole frames: 40 closed tori of 2,500 triangles in a scene, drawn by drawFrame with
// glFinish in a 1024 x 768 window for shadow modes 0, 1 and 2 under one and three lights that
// cast shadows, and with the outline pass, ghosts shown, and both; beside a single pass of one
// display list per body over the same triangles under one light. Each benchmark reports the
// median and the 95th percentile of its frame times; at the end the shadowed frames under one
// light are set against the shadowless one with their aim (at most 3 times), and three lights
// against one. On its own X server and GL context (llvmpipe), the rasteriser's thread count
// pinned before the context is made.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "gl/KgGL.h"
#include "gl/KgGLConfig.h"
#include "gl/testsupport/GLTestContext.h"
#include "model/KaLightAttr.h"
#include "model/KaMatAttr.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"
#include "scene/KagModel.h"
#include "scene/KagScene.h"
#include "scene/KagSceneLights.h"
#include "scene/KagVertex.h"
#include "scene/bench/TubeBodies.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kBodies = 40, kGhosted = 5;
constexpr int kAround = 50, kTube = 25; // 1,250 quads, 2,500 triangles a torus

class BenchScene : public KagScene {
public:
    void render(KgGLConfig& view, OverlayCallback overlay, void* data) override {
        renderPasses(view, overlay, data);
    }
};

KtPoint placeOf(int i) {
    return KtPoint(float(i % 8) * 6.0f - 21, float(i / 8) * 6.0f - 9, 0);
}

// A white light casting shadows from a direction.
KagLight* castingLight(float x, float y, float z, bool eyeFixed) {
    auto* l = new KagLight();
    l->on = l->shadow = true;
    l->eyeFixed = eyeFixed;
    l->addAttr(KaLightDiffuseAttr(0.6f, 0.6f, 0.6f));
    l->addAttr(KaLightSpecularAttr(0, 0, 0));
    l->addAttr(KaLightPosAttr(x, y, z, 0));
    return l;
}

struct Data {
    Data() {
        material.setAttr(KaMatDiffuseAttr(0.4f, 0.6f, 0.8f));
        material.setAttr(KaMatAmbientAttr(0.4f, 0.6f, 0.8f));
        scenebench::addRootBody(model);
        for (int i = 0; i < kBodies; ++i) {
            auto* b = new KagBody();
            b->setId(i + 1);
            b->model = &model;
            scenebench::addTorusTriangles(*b, kAround, kTube, &material);
            b->dominantMaterial = &material;
            scenebench::addUnderRoot(model, b, placeOf(i));
            b->updateBoundingBox();
            b->partitionElements();
        }
        model.bodyCount = kBodies + 1;
        anim.setModel(&model);
        scene.addSubAnimation(&anim);
        scene.setPlacement(placedScene());
        lights.setLight(castingLight(0, 0.3f, 1, true), 0);
        lights.setLight(castingLight(1, 1, 0.5f, false), 1);
        lights.setLight(castingLight(-1, 0.5f, 1, false), 2);
        scene.setLights(&lights);
        scene.mFloor.upOffset = -15;
        scene.contextReady();
        // One display list per body with its triangles, for the single-pass baseline.
        for (int i = 1; i <= kBodies; ++i) {
            const GLuint list = glGenLists(1);
            glNewList(list, GL_COMPILE);
            glBegin(GL_TRIANGLES);
            const KagBody* b = model.body(i);
            for (int e = 0; e < b->elementCount; ++e) {
                int count = 0;
                KagVertex* const* loop = b->elements[e]->vertexList(count);
                for (int k = 0; k < count; ++k) {
                    const KagVertex* v = loop[k];
                    glNormal3f(v->normal.x, v->normal.y, v->normal.z);
                    glVertex3f(v->x, v->y, v->z);
                }
            }
            glEnd();
            glEndList();
            lists.push_back(list);
        }
        // A perspective frustum of the window's shape, the scene 60 units in front of the eye.
        view.closest = 1;
        view.farthest = 3600;
        view.right = 0.5f;
        view.left = -0.5f;
        view.top = 0.5f * kHeight / kWidth;
        view.bottom = -view.top;
    }
    static KtCoordSystem placedScene() {
        KtCoordSystem m;
        m.preRotateX(0.3f);
        m.setTranslation(KtPoint(0, 0, -60));
        return m;
    }
    KagModel model;
    KagMaterial material;
    KagAnim anim;
    BenchScene scene;
    KagSceneLights lights{8};
    KgGLConfig view;
    std::vector<GLuint> lists;
};

gltest::GLTestContext* context() {
    static gltest::GLTestContext* c = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (testsupport::sharedXvfbServer()) {
            c = new gltest::GLTestContext(kWidth, kHeight);
            if (!c->ok()) {
                std::fprintf(stderr, "no GL context: %s\n", c->failure().c_str());
                delete c;
                c = nullptr;
            }
        }
    }
    if (c)
        c->makeCurrent();
    return c;
}

Data* data() {
    static Data* d = context() ? new Data() : nullptr;
    return d;
}

void setUpView(const Data& d) {
    glViewport(0, 0, kWidth, kHeight);
    KgMatrixMode(1);
    KgLoadIdentity();
    glFrustum(d.view.left, d.view.right, d.view.bottom, d.view.top, d.view.closest,
              d.view.farthest);
    KgMatrixMode(0);
    KgLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.1f, 0.1f, 0.1f, 0);
}

// Times every frame and reports their median and 95th percentile in milliseconds.
template <class Frame> void timeFrames(benchmark::State& state, Frame frame) {
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               start)
                         .count());
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

// Arguments: shadow mode, light count, extra passes (1 the outline pass, 2 ghosts shown with
// five bodies ghosted, 3 both).
void BM_DrawFrame(benchmark::State& state) {
    Data* d = data();
    if (!d) {
        state.SkipWithError("no GL context");
        return;
    }
    const int mode = int(state.range(0)), lightCount = int(state.range(1));
    const bool outline = state.range(2) & 1, ghosts = state.range(2) & 2;
    for (int slot = 0; slot < 3; ++slot)
        d->lights[slot]->on = slot < lightCount;
    d->scene.setShadowMode(mode);
    d->scene.mOutlinePass = outline ? 1 : 0;
    d->scene.mShowGhosts = ghosts;
    for (int i = 1; i <= kGhosted; ++i)
        if (ghosts)
            d->anim.ghostBodyAndUpdate(i);
        else
            d->anim.unghostBodyAndUpdate(i);
    setUpView(*d);
    timeFrames(state, [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        d->scene.drawFrame(d->view, nullptr, nullptr);
    });
    d->scene.setShadowMode(0);
}

void BM_DisplayListPass(benchmark::State& state) {
    Data* d = data();
    if (!d) {
        state.SkipWithError("no GL context");
        return;
    }
    setUpView(*d);
    timeFrames(state, [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_LIGHTING);
        d->lights[0]->apply(0);
        const uint16_t depth = KgPushMatrix();
        KgMultMatrix(d->scene.placement().m);
        d->material.apply();
        scenebench::callPlacedLists(d->lists, placeOf);
        KgPopMatrix(depth);
        KagReleaseMaterial();
        KgDisableLight(0);
    });
}

BENCHMARK(BM_DrawFrame)
    ->ArgNames({"mode", "lights", "extras"})
    ->Args({0, 1, 0})
    ->Args({0, 3, 0})
    ->Args({1, 1, 0})
    ->Args({1, 3, 0})
    ->Args({2, 1, 0})
    ->Args({2, 3, 0})
    ->Args({0, 1, 1})
    ->Args({0, 1, 2})
    ->Args({0, 1, 3})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_DisplayListPass)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    gltest::pinRasteriserThreads("4");
    testsupport::RatioReporter reporter;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* plain = "BM_DrawFrame/mode:0/lights:1/extras:0/min_time:2.000";
    std::printf("\nratios (mean frame times)\n");
    reporter.printAim("shadows adding one light against the frame without",
                      "BM_DrawFrame/mode:1/lights:1/extras:0/min_time:2.000", plain, 3.0);
    reporter.printAim("shadows darkened under one light against the frame without",
                      "BM_DrawFrame/mode:2/lights:1/extras:0/min_time:2.000", plain, 3.0);
    // How the shadowed frames grow with the casting lights, one against three.
    reporter.printRatio("BM_DrawFrame/mode:1/lights:3/extras:0/min_time:2.000",
                        "BM_DrawFrame/mode:1/lights:1/extras:0/min_time:2.000");
    reporter.printRatio("BM_DrawFrame/mode:2/lights:3/extras:0/min_time:2.000",
                        "BM_DrawFrame/mode:2/lights:1/extras:0/min_time:2.000");
    return 0;
}
