// Preparing shadow volumes for one light: 40 closed tori of 2,500 triangles under an eye-fixed
// light while the camera orbits, so that every frame the light moves in body coordinates and
// every lit flag and silhouette is computed again; beside a plain loop of the facing test n . L
// over the same faces. On the shared GL test context (its modelview is read per body).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "model/KaLight.h"
#include "scene/KagBody.h"
#include "scene/KagBodyShadow.h"
#include "scene/KagPolygon.h"
#include "scene/KagShadowPass.h"
#include "scene/KagVertex.h"
#include "scene/bench/TubeBodies.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

constexpr int kBodies = 40;
constexpr int kAround = 50, kTube = 25; // 1,250 quads, 2,500 triangles a torus

KagBody* torusBody(int id) {
    auto* body = new KagBody();
    body->setId(id);
    scenebench::addTorusTriangles(*body, kAround, kTube, nullptr);
    body->createShadowVolume();
    return body;
}

struct Scene : KagShadowCasters {
    Scene() {
        for (int i = 0; i < kBodies; ++i) {
            bodies.emplace_back(torusBody(i + 1));
            KtCoordSystem m;
            m.setTranslation(KtPoint(float(i % 8) * 6.0f - 21, float(i / 8) * 6.0f - 12, -60));
            placements.push_back(m);
        }
    }
    const KtCoordSystem& shadowPlacement() const override { return placement; }
    void forEachShadowBody(KagShadowPass& pass, Visit visit) override {
        for (size_t i = 0; i < bodies.size(); ++i) {
            const uint16_t depth = KgPushMatrix();
            KgMultMatrix(placements[i].m);
            visit(pass, *bodies[i]->shadowVolume);
            KgPopMatrix(depth);
        }
    }
    void drawBodiesOnly() override {}
    KtCoordSystem placement;
    std::vector<std::unique_ptr<KagBody>> bodies;
    std::vector<KtCoordSystem> placements;
};

Scene* scene() {
    static Scene* s = gltest::sharedGLContext() ? new Scene() : nullptr;
    return s;
}

KaLight eyeLight() {
    KaLight l;
    l.on = l.shadow = l.eyeFixed = true;
    l.addAttr(KaLightPosAttr(0, 0, 1, 0));
    return l;
}

// The view turned a little further about Y each frame.
void orbit(int frame) {
    KgMatrixMode(0);
    KgLoadIdentity();
    KgRotateY(0.01f * float(frame % 600));
}

void BM_PreparePerLight(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no GL context");
        return;
    }
    KagShadowPass pass;
    pass.scene = s;
    pass.left = pass.bottom = -1;
    pass.right = pass.top = 1;
    pass.nearZ = 1;
    const KaLight light = eyeLight();
    int frame = 0;
    for (auto _ : state) {
        orbit(++frame);
        pass.prepare(light);
    }
}

// The same facing test over the same faces, the light taken into each body by hand.
void BM_PlainFacingLoop(benchmark::State& state) {
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no GL context");
        return;
    }
    int frame = 0;
    long lit = 0;
    for (auto _ : state) {
        orbit(++frame);
        float view[16];
        KgGetModelviewMatrix(view);
        for (size_t i = 0; i < s->bodies.size(); ++i) {
            KtCoordSystem m, inverse;
            KtCoordSystemMultiply(m, s->placements[i], *reinterpret_cast<KtCoordSystem*>(view));
            inverse.setOrthogonalInverse(m);
            const KtPoint l(inverse.m[8], inverse.m[9], inverse.m[10]); // (0, 0, 1, 0) inside
            for (const auto& f : s->bodies[i]->shadowVolume->faces) {
                const bool faces = f->storedNormal->dot(l) >= 0;
                f->lit = faces;
                lit += faces;
            }
        }
    }
    benchmark::DoNotOptimize(lit);
}

BENCHMARK(BM_PreparePerLight)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5);
BENCHMARK(BM_PlainFacingLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    gltest::pinRasteriserThreads("4");
    testsupport::RatioReporter reporter;
    testsupport::runWithRatios(argc, argv, reporter,
                               {{"BM_PreparePerLight/min_time:2.000/repeats:5_median",
                                 "BM_PlainFacingLoop/min_time:2.000/repeats:5_median"}},
                               "aim: preparing a light at most 2 times the plain facing loop");
    return 0;
}
