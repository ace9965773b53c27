// Drawing marker glyphs: 400 glyphs of one kind a frame (the spheres also gathered into one
// batch, as the Test modes draw them), lit and depth tested as the 3D view
// draws them, on a 256 x 256 context of the private X server, with glFinish. Reported: the time
// per glyph of each repetition, with their median and the fastest (aim: 5 us or less for
// every kind).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "editor/MarkerGlyphs.h"
#include "gl/testsupport/GLTestContext.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSize = 256;
constexpr int kGlyphs = 400;

GlyphSpot spotOf(int i) {
    return {float(8 + (i % 20) * 12), float(8 + (i / 20) * 12), float(i % 7 - 3), 3.0f};
}

void drawGlyphs(void (*glyph)(const GlyphSpot&)) {
    for (int i = 0; i < kGlyphs; ++i)
        glyph(spotOf(i));
}

// The spheres of a frame gathered, then drawn in one call, as the Test modes draw them.
SphereGlyphBatch batch;
void gatherSphere(const GlyphSpot& spot) {
    batch.add(spot);
}
void drawGathered() {
    batch.draw();
}
void nothingGathered() {}

void BM_Glyphs(benchmark::State& state, void (*glyph)(const GlyphSpot&), void (*finish)()) {
    if (!gltest::sharedGLContext()) {
        state.SkipWithError("no X server or GL context");
        return;
    }
    InitMarkerPyramidMeshes();
    gltest::usePixelView(kSize);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    double seconds = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        const auto start = Clock::now();
        drawGlyphs(glyph);
        finish();
        glFinish();
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(s);
        seconds += s;
    }
    state.counters["us_per_glyph"] = seconds / double(state.iterations()) / kGlyphs * 1e6;
}

// The fastest of the repetitions tells the cost on a machine shared with other work.
double fastest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

#define GLYPH_BENCHMARK(name, glyph, finish)                                                   \
    BENCHMARK_CAPTURE(BM_Glyphs, name, glyph, finish)                                          \
        ->UseManualTime()                                                                      \
        ->Unit(benchmark::kMicrosecond)                                                        \
        ->Repetitions(5)                                                                       \
        ->ReportAggregatesOnly(true)                                                           \
        ->ComputeStatistics("min", fastest)

GLYPH_BENCHMARK(Sphere, DrawSphereGlyph, nothingGathered);
GLYPH_BENCHMARK(SphereBatch, gatherSphere, drawGathered);
GLYPH_BENCHMARK(Cross, DrawCrossGlyph, nothingGathered);
GLYPH_BENCHMARK(Frame, DrawFrameGlyph, nothingGathered);
GLYPH_BENCHMARK(Pyramid, DrawPyramidGlyph, nothingGathered);

} // namespace

int main(int argc, char** argv) {
    gltest::pinRasteriserThreads("4");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("aim: us_per_glyph 5 or less for every kind\n");
    return 0;
}
