// Drawing a posed animation: a 40-body model of 100,000 triangles with 50 sliders and 5 bodies
// deformed by blend effects, set to a frame and drawn with drawContents, beside the same model
// drawn without a motion and a bare loop of one display list per body over the same
// triangles. On the shared GL test context (its own X server, llvmpipe); the llvmpipe thread
// count is pinned before the context is made.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "model/KaMatAttr.h"
#include "motion/KaMotion.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagVertex.h"
#include "scene/bench/TubeBodies.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

// One data set, made on first use once a GL context exists, holds the model, its motion, two anims
// over that same model and the display lists. The anim benchmarks share one draw loop and differ
// only in which anim they pass to it: the posed one has a mapping, a motion and bound sliders, the
// still one just the model. The display-list benchmark bypasses the scene's drawing and replays
// triangles recorded from the same vertices. All of them use the same view and finish the drawing
// within each timed iteration.
constexpr int kBodies = 40, kSliders = 50, kDeforming = 5;
constexpr int kAround = 25, kAlong = 50; // 1,250 quads, 2,500 triangles a body
// Two variables a body come first, 1 to 80, then one a slider, 81 to 130.
constexpr int kVars = 2 * kBodies + kSliders;

// A tube of quads about the z axis; a deforming one moves every tenth vertex by a slider.
KagBody* tubeBody(KagModel& model, int id, KagMaterial* material, KagSliderGroup* sliders) {
    auto* body = new KagBody();
    body->setId(id);
    body->model = &model;
    scenebench::addTubeVertices(*body, kAround, kAlong, [&](KagVertex* v, int i) {
        if (sliders && i % 10 == 0) {
            auto* e = new KagVertexBlendEffect();
            e->sliderGroup = sliders;
            // Only multiples of 10 get here, so the effects name sliders 0, 10, 20, 30 and 40:
            // vertex 130 names slider 30.
            e->sliderIndex = i % kSliders;
            e->offset = KtPoint(0.1f, 0.1f, 0);
            v->addEffect(e);
        }
    });
    scenebench::addTubeQuads(*body, kAround, kAlong, material);
    body->dominantMaterial = material;
    body->updateBoundingBox();
    if (sliders)
        body->rebuildEffectVertices();
    return body;
}

// Eight bodies a row, 2.5 apart: i = 13 gives column 5 of row 1, at (12.5, 2.5). The 40 bodies
// reach x = 17.5 and y = 10, which the view's bounds must keep covering.
KtPoint placeOf(int i) { return KtPoint(float(i % 8) * 2.5f, float(i / 8) * 2.5f, 0); }

struct Data {
    Data() {
        material.setAttr(KaMatDiffuseAttr(0.4f, 0.6f, 0.8f));
        material.compile();
        sliders.name = "face";
        for (int i = 0; i < kSliders; ++i) {
            sliders.sliderNames.append(KtStr("s"));
            sliders.sliderValues.append(0.0f);
        }
        KagBody* root = scenebench::addRootBody(model);
        for (int i = 0; i < kBodies; ++i) {
            KagBody* b = tubeBody(model, i + 1, &material, i < kDeforming ? &sliders : nullptr);
            scenebench::addUnderRoot(model, b, placeOf(i));
            b->partitionElements();
            KaUnlockedBodyMap map;
            map.setBodyId(i + 1);
            map.addTransform(1, 2 * i + 1);   // translation along x
            map.addTransform(6, 2 * i + 2);   // rotation about z
            mapping.addBodyMap(map);
        }
        // The root counts too, beside the tubes with ids 1 to 40.
        model.bodyCount = kBodies + 1;
        KagBodyUpdateContext context;
        root->refreshTranslucency(&context);
        motion.setNumSysVars(kVars);
        for (int f = 1; f <= 2; ++f) {
            KaFrame frame(f, kVars);
            // Every value in frame 2 is twice that in frame 1, so the two poses differ in each
            // variable: the last one goes from 1.3 to 2.6.
            for (int v = 0; v < kVars; ++v)
                frame.setValueAt(v, 0.01f * float(f * (v + 1)));
            motion.insertFrame(frame);
        }
        posed.setModel(&model);
        posed.setMapping(&mapping);
        posed.setMotion(&motion);
        // The sliders bound by hand: slider i follows variable 2 * kBodies + i + 1.
        KagSliderGroupMap map;
        map.group = &sliders;
        for (int i = 0; i < kSliders; ++i)
            map.maps.append(KagSliderMap{i, 2 * kBodies + i + 1});
        posed.sliderGroupMaps.append(map);
        still.setModel(&model);
        // One display list per body with its triangles.
        for (int i = 1; i <= kBodies; ++i) {
            // Needs a current GL context, which the data's maker checks first. Entry k of the
            // lists holds body k + 1, the one placed at placeOf(k), so the order of this loop
            // matters.
            const GLuint list = glGenLists(1);
            glNewList(list, GL_COMPILE);
            glBegin(GL_TRIANGLES);
            const KagBody* b = model.body(i);
            for (int a = 0; a < kAlong; ++a)
                for (int r = 0; r < kAround; ++r) {
                    int q[4];
                    scenebench::tubeQuadCorners(kAround, a, r, q);
                    // Two triangles that share the diagonal from corner 0 to corner 2, so a body's
                    // 1,250 quads give 7,500 vertices.
                    for (int k : {0, 1, 2, 0, 2, 3}) {
                        const KagVertex* v = b->vertices[q[k]];
                        glNormal3f(v->normal.x, v->normal.y, v->normal.z);
                        glVertex3f(v->x, v->y, v->z);
                    }
                }
            glEnd();
            glEndList();
            lists.push_back(list);
        }
    }
    KagModel model;
    KagMaterial material;
    KagSliderGroup sliders;
    KaGraphicMapping mapping;
    KaMotion motion;
    KagAnim posed, still;
    std::vector<GLuint> lists;
};

Data* data() {
    // Without a context the pointer stays null for the whole run, and each benchmark must test it
    // before use. The data is never deleted, so no destructor of it runs at exit.
    static Data* d = gltest::sharedGLContext() ? new Data() : nullptr;
    return d;
}

void setUpView() {
    // The view volume goes to matrix mode 1; mode 0 is left current, with the identity, for the
    // drawing that follows.
    KgMatrixMode(1);
    KgLoadIdentity();
    KgOrtho(-2, 20, -2, 14, -10, 10);
    KgMatrixMode(0);
    KgLoadIdentity();
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
}

void drawAnim(benchmark::State& state, bool withMotion) {
    Data* d = data();
    if (!d) {
        state.SkipWithError("no GL context");
        return;
    }
    setUpView();
    KagAnim& anim = withMotion ? d->posed : d->still;
    int frame = 1;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        anim.setFrame(frame);
        // Alternates 1 and 2, so no iteration sets the frame that the one before it left.
        frame = 3 - frame;
        anim.drawContents(anim.placement(), true, KagDrawPass());
        // Waits until the drawing is complete; otherwise the time could cover little more than the
        // issuing of commands.
        glFinish();
    }
    KagReleaseMaterial();
}

void BM_PosedFrame(benchmark::State& state) { drawAnim(state, true); }
void BM_WithoutMotion(benchmark::State& state) { drawAnim(state, false); }

void BM_DisplayListLoop(benchmark::State& state) {
    Data* d = data();
    if (!d) {
        state.SkipWithError("no GL context");
        return;
    }
    setUpView();
    // The lists record normals and positions only, so the material is applied once, ahead of the
    // timed loop.
    d->material.apply();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scenebench::callPlacedLists(d->lists, placeOf);
        glFinish();
    }
    KagReleaseMaterial();
}

BENCHMARK(BM_PosedFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WithoutMotion)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DisplayListLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // The context is made when the first benchmark asks for the data, so this has to come before
    // the run below.
    gltest::pinRasteriserThreads("2");
    testsupport::RatioReporter reporter;
    testsupport::runWithRatios(
        argc, argv, reporter,
        {{"BM_PosedFrame/min_time:2.000", "BM_WithoutMotion/min_time:2.000"},
         {"BM_PosedFrame/min_time:2.000", "BM_DisplayListLoop/min_time:2.000"}},
        "posed frame against the unposed model and against a bare display-list loop");
    return 0;
}
