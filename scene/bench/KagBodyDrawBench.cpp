// A body tree drawn in one render pass: 24 bodies of 2,000-quad tubes walked by the tree draw in
// their own materials, and in colour mode with the colour set for every body in every pass as
// the scene does, each beside one plain glDrawElements of all their triangles. On the shared GL
// test context.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "model/KaMatAttr.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagVertex.h"
#include "scene/bench/TubeBodies.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

constexpr int kBodies = 24;
constexpr int kAround = 40, kAlong = 50; // 2,000 quads a tube

// A tube of quads about the z axis, radius 1, length 4, in one material.
KagBody* tubeBody(int id, KagMaterial* material) {
    auto* body = new KagBody();
    body->setId(id);
    scenebench::addTubeVertices(*body, kAround, kAlong, [](KagVertex*, int) {});
    scenebench::addTubeQuads(*body, kAround, kAlong, material);
    body->dominantMaterial = material;
    body->updateBoundingBox();
    return body;
}

// Called through KagBodyDrawPass::beforeBody during the tree walk; it switches the body's geometry
// on and leaves its materials alone.
bool showGeometry(KagBody* b, const KagBodyDrawPass&, KtCoordSystem&, void*) {
    b->drawGeometry = true;
    return false;
}

// Colour mode as the scene's animation keeps it: the colour set before every draw.
bool showInColour(KagBody* b, const KagBodyDrawPass&, KtCoordSystem&, void*) {
    b->drawGeometry = true;
    // The root has id 0 and no geometry of its own, so it gets no colour.
    if (b->id() != 0)
        b->useColour(0xff8080ffu);
    return false;
}

struct Data {
    Data() {
        root.setId(0);
        for (int i = 0; i < kBodies; ++i) {
            // Every body has its own material, with the first diffuse component rising from 0.2 to
            // 0.89, so the tree cannot draw two bodies with one shared material.
            auto m = std::make_unique<KagMaterial>();
            m->setAttr(KaMatDiffuseAttr(0.2f + 0.03f * float(i), 0.5f, 0.8f));
            // Compiled after the attribute is set, so the compiled form includes it.
            m->compile();
            // Ids start at 1 because 0 belongs to the root.
            KagBody* b = tubeBody(i + 1, m.get());
            // Six tubes to a row, 3 units apart: i = 7 lands at (3, 3, 0) and the last, i = 23, at
            // (15, 9, 0). With radius 1 they do not touch.
            b->baseTransform.setTranslation(KtPoint(float(i % 6) * 3.0f, float(i / 6) * 3.0f, 0));
            b->partitionElements();
            root.children.append(b);
            b->setParent(&root);
            // This vector owns the body; the root's child list holds the bare pointer.
            bodies.emplace_back(b);
            materials.push_back(std::move(m));
        }
        KagBodyUpdateContext context;
        // Run on the root once all children are linked, so the refresh starts from the complete
        // tree.
        root.refreshTranslucency(&context);
        // All triangles of every body in one array, placed as the tree draws them.
        for (const auto& b : bodies) {
            // Adding the translation is enough because the base transforms were given nothing
            // else. A rotation there would have to be applied to positions and normals here as
            // well.
            const KtPoint t = b->baseTransform.translation();
            // The number of vertices already stored, at three floats each, taken before this body
            // adds its own. It shifts the body's local corner numbers to their place in the joint
            // array.
            const unsigned first = unsigned(positions.size() / 3);
            for (int i = 0; i < b->vertices.count(); ++i) {
                const KagVertex* v = b->vertices[i];
                positions.insert(positions.end(), {v->x + t.x, v->y + t.y, v->z + t.z});
                normals.insert(normals.end(), {v->normal.x, v->normal.y, v->normal.z});
            }
            for (int a = 0; a < kAlong; ++a)
                for (int r = 0; r < kAround; ++r) {
                    int q[4];
                    scenebench::tubeQuadCorners(kAround, a, r, q);
                    // Splits the quad along the diagonal from corner 0 to corner 2. Over all
                    // bodies that makes 24 x 2,000 x 6 = 288,000 indices.
                    for (int k : {0, 1, 2, 0, 2, 3})
                        indices.push_back(first + unsigned(q[k]));
                }
        }
    }
    // Members are destroyed in reverse order, so the bodies go before the root. Emptying the child
    // list first leaves the root with no pointers to deleted bodies.
    ~Data() { root.children.resize(0); }
    KagBody root;
    std::vector<std::unique_ptr<KagBody>> bodies;
    std::vector<std::unique_ptr<KagMaterial>> materials;
    std::vector<float> positions, normals;
    std::vector<unsigned> indices;
};

Data* data() {
    static Data* d = gltest::sharedGLContext() ? new Data() : nullptr;
    return d;
}

void setUpView() {
    KgMatrixMode(1);
    KgLoadIdentity();
    // The tubes reach from -1 to 16 across and -1 to 10 up, so all 24 are inside the view.
    KgOrtho(-2, 18, -2, 12, -10, 10);
    KgMatrixMode(0);
    KgLoadIdentity();
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
}

// The common body of both tree benchmarks, which differ only in the callback run before each body
// is drawn.
void drawTree(benchmark::State& state, bool (*before)(KagBody*, const KagBodyDrawPass&,
                                                      KtCoordSystem&, void*)) {
    Data* d = data();
    if (!d) {
        state.SkipWithError("no GL context");
        return;
    }
    setUpView();
    KagBodyDrawPass pass;
    pass.beforeBody = before;
    for (auto _ : state) {
        // With the depth test on, depths left from the previous pass would reject the same
        // surfaces at equal depth, so every pass has to start cleared. The plain benchmark clears
        // too, which keeps the cost equal.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        d->root.drawHierarchy(pass, true);
        glFinish();
    }
    // The bodies are shared between benchmarks, so colour mode is undone here; otherwise a later
    // run would not start from the bodies' own materials.
    KagReleaseMaterial();
    d->root.useOwnMaterials();
    for (const auto& b : d->bodies)
        b->useOwnMaterials();
}

void BM_TreeOwnMaterials(benchmark::State& state) { drawTree(state, &showGeometry); }
void BM_TreeColourMode(benchmark::State& state) { drawTree(state, &showInColour); }

void BM_PlainDrawElements(benchmark::State& state) {
    Data* d = data();
    if (!d) {
        state.SkipWithError("no GL context");
        return;
    }
    setUpView();
    // One material for all triangles, applied once outside the loop, so the plain call carries no
    // cost for material changes.
    d->materials[0]->apply();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, d->positions.data());
        glNormalPointer(GL_FLOAT, 0, d->normals.data());
        glDrawElements(GL_TRIANGLES, GLsizei(d->indices.size()), GL_UNSIGNED_INT,
                       d->indices.data());
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    KagReleaseMaterial();
}

BENCHMARK(BM_TreeOwnMaterials)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TreeColourMode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainDrawElements)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    testsupport::RatioReporter reporter;
    // The names must match the registrations above, minimum time included. The aims are passed as
    // text, and main returns 0 whether or not they are met.
    testsupport::runWithRatios(
        argc, argv, reporter,
        {{"BM_TreeOwnMaterials/min_time:2.000", "BM_PlainDrawElements/min_time:2.000"},
         {"BM_TreeColourMode/min_time:2.000", "BM_PlainDrawElements/min_time:2.000"}},
        "aims: own materials at most 1.3 times the plain call, colour mode at most 1.5 times");
    return 0;
}
