// Building the scene model from a generated model definition of 24 bodies, each a tube of 2,000
// quads whose end ring meets the next tube's start ring (second flex on a tenth and blend on a
// twentieth of the vertices, one body textured with a half-transparent 2048 x 2048 PNG), beside a
// deep copy of the same definition; and the merge of vertex normals across the bodies beside a
// std::sort of the same points. Needs no GL context; the PNG is made by /usr/bin/convert.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "gl/KgTexture.h"
#include "model/KaModelData.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/KagVertex.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// 41 rings enclose 40 bands of quads, and each tube has 41 x 50 = 2,050 vertices.
const int kBodies = 24, kSides = 50, kRings = 41; // 40 x 50 = 2,000 quads a tube

std::string bodyName(int i) {
    return "tube" + std::to_string(i);
}

// Builds the definition from the top down: materials and slider group first, then for each tube a
// body, its vertex set and its geometry, tied together by name. The caller owns the result.
KaModelData* makeData(const std::string& texture) {
    auto* d = new KaModelData();
    KaMDMaterial plain;
    plain.name = "plain";
    plain.diffuse[0] = plain.diffuse[1] = plain.diffuse[2] = 0.7f;
    plain.diffuseUnset = false;
    d->addMaterial(plain);
    // Starts as a copy of the plain material, so the two differ only in name and texture.
    KaMDMaterial textured = plain;
    textured.name = "textured";
    KaMDTexture t;
    t.name = texture.c_str();
    t.type = 0;
    textured.textures.append(t);
    d->addMaterial(textured);
    KaMDSliderGroup group;
    group.name = "shape";
    KtDArray<KtStr> sliders;
    sliders.append("widen");
    group.setSliders(sliders);
    d->addSliderGroup(group);

    for (int b = 0; b < kBodies; ++b) {
        KaMDBody body;
        body.name = bodyName(b).c_str();
        body.id = b + 1;
        body.noId = false;
        // Each tube is 4 long and a child of the one before, so a step of 4 puts its start ring on
        // the previous tube's end ring. Without that the normal merge would find no shared points
        // between bodies.
        body.translation = KtPoint(b == 0 ? 0.0f : 4.0f, 0, 0);
        body.parentName = b == 0 ? KtStr("GLOBAL") : KtStr(bodyName(b - 1).c_str());
        d->addBody(body);

        KaMDVertices set;
        set.name = KaMDVertices::defaultName(body.name);
        KaMDFlexVEffects flex;
        // Tube 0 flexes with tube 1 and every other tube with tube 0, so no body is paired with
        // itself.
        flex.body = bodyName(b == 0 ? 1 : 0).c_str();
        KaMDBlendVEffects blend;
        // Refers by name and index to the slider group added above, where index 0 is "widen".
        blend.sliderGroup = "shape";
        blend.sliderIndex = 0;
        for (int r = 0; r < kRings; ++r)
            for (int s = 0; s < kSides; ++s) {
                // The angle stops one step short of a full turn, so no seam vertex is doubled; the
                // quads close the ring by wrapping round.
                const float a = 2.0f * float(M_PI) * float(s) / kSides;
                set.coordinates.resize(set.coordinates.count() + 1);
                // x runs along the tube from 0 at ring 0 to exactly 4 at ring 40.
                set.coordinates[set.coordinates.count() - 1] =
                    KtPoint(4.0f * float(r) / (kRings - 1), std::cos(a), std::sin(a));
                // Taken after the vertex is added, so it counts from 1, as the effects and the
                // quads below do.
                const int index = set.coordinates.count();
                // Of 2,050 vertices, 205 get a flex weight (10, 20 up to 2,050) and 103 a blend
                // vector (5, 25 up to 2,045); no index falls in both cases.
                if (index % 10 == 0) {
                    KaMDFlexVEffects::Weight w;
                    w.weight = 0.3f;
                    w.vertexIndex = index;
                    flex.weights.append(w);
                } else if (index % 20 == 5) {
                    KaMDBlendVEffects::Vector v;
                    v.y = 0.1f;
                    v.vertexIndex = index;
                    blend.vectors.append(v);
                }
            }
        // Added only when all weights and vectors have been collected.
        set.effects.addFlexCopy(flex);
        set.effects.addBlendCopy(blend);
        d->addVertices(set);

        KaMDGeometry geometry;
        geometry.body = body.name;
        geometry.vertices = set.name;
        KaMDMaterialGroup group;
        // Only body 12 of 0 to 23 is textured, a tube in the middle of the chain.
        const bool textures = b == kBodies / 2;
        group.material = textures ? "textured" : "plain";
        for (int r = 0; r + 1 < kRings; ++r)
            for (int s = 0; s < kSides; ++s) {
                // One-based vertex numbers, with the side wrapping at the seam: r = 0, s = 49
                // gives i = 50 and j = 1, so the quad is 50, 1, 51, 100.
                const int i = r * kSides + s + 1, j = r * kSides + (s + 1) % kSides + 1;
                const int quad[4] = {i, j, j + kSides, i + kSides};
                if (!textures) {
                    group.polygons.addElement(quad, 4);
                    continue;
                }
                for (int k = 0; k < 4; ++k) {
                    KaMDTVertexIndex corner;
                    corner.vertexIndex = quad[k];
                    // Also one-based, pointing into the four texture coordinates added below;
                    // every quad shows the same part of the image.
                    corner.textureIndex = k + 1;
                    group.texturedPolygons.append(corner);
                }
                // Corners are appended singly, so this marks where one polygon ends and the next
                // begins.
                group.texturedPolygons.endElement();
            }
        if (textures)
            for (const KaTextureCoords& c :
                 {KaTextureCoords(0.1f, 0.1f), KaTextureCoords(0.9f, 0.1f),
                  KaTextureCoords(0.9f, 0.9f), KaTextureCoords(0.1f, 0.9f)})
                geometry.textureCoords.append(c);
        geometry.addMaterialGroup(group);
        d->addGeometry(geometry);
    }
    return d;
}

struct Data {
    Data() {
        const std::string png = dir.file("half.png");
        // A failed conversion only prints a warning; the run goes on, but its build figures then
        // lack the texture work.
        if (testsupport::runTool(
                {"convert", "-size", "2048x2048", "xc:rgba(255,0,0,0.5)", "PNG32:" + png}) != 0)
            std::fprintf(stderr, "convert failed: the textured body has no texture\n");
        data = makeData(png);
        model.build(*data);
        KtDefaultMessageList.clear();
    }
    ~Data() {
        // The model is cleared before the definition it was built from is deleted, and the texture
        // cache is emptied after the model.
        model.clear();
        delete data;
        KgClearTextureCache();
    }
    // Declared first and so destroyed last, after the model and the definition that names the PNG
    // in it.
    testsupport::ScratchDir dir;
    KaModelData* data;
    KagModel model;
};

Data& data() {
    static Data d;
    return d;
}

void BM_Build(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        // Construction and destruction of the model both fall inside the timed loop, as they do
        // for the copy in BM_DeepCopy.
        KagModel m;
        m.build(*d.data);
        benchmark::DoNotOptimize(m.bodies.items());
    }
}

void BM_DeepCopy(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        KaModelData copy(*d.data);
        benchmark::DoNotOptimize(copy.vertexSets.items());
    }
}

void BM_MergeVertexNormals(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        d.model.mergeVertexNormals();
        state.PauseTiming();
        d.model.normalizeVertices(); // keeps the sums from growing over the iterations
        state.ResumeTiming();
    }
}

void BM_SortPoints(benchmark::State& state) {
    Data& d = data();
    std::vector<std::tuple<float, float, float>> points;
    // Starts at id 1, since the tubes have ids 1 to 24. The null test in the inner condition makes
    // a missing body contribute no points.
    for (int id = 1; id < d.model.bodies.count(); ++id)
        for (int i = 0; d.model.body(id) && i < d.model.body(id)->vertices.count(); ++i) {
            const KagVertex& v = *d.model.body(id)->vertices[i];
            // The shift by 4 for each id lines up the rings where tubes meet: the end of body 1 is
            // at 4 + 4 = 8, as is the start of body 2. The sort therefore sees coinciding points
            // as the merge does.
            points.emplace_back(v.x + 4.0f * float(id), v.y, v.z);
        }
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration sorts a fresh unsorted copy, made off the clock; sorting the same vector
        // again would time input already in order.
        std::vector<std::tuple<float, float, float>> copy = points;
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}

// Runs for at least 3 seconds, unlike the others, so its name ends in "min_time:3.000" and main
// has to use that form.
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DeepCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MergeVertexNormals)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SortPoints)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    testsupport::RatioReporter reporter;
    testsupport::runWithRatios(
        argc, argv, reporter,
        {{"BM_Build/min_time:3.000", "BM_DeepCopy/min_time:2.000"},
         {"BM_MergeVertexNormals/min_time:2.000", "BM_SortPoints/min_time:2.000"}},
        "aims: build at most 30 times the copy, merge at most 3 times the sort");
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 204,800 prints as 200 MB. It is the peak of this
    // process over the whole run, shared data included, but without the convert child process.
    std::printf("peak memory %.0f MB (aim: under 500 MB)\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
