// Timings of the three GL text sets: one 64-character string drawn through the bitmap set, the
// textured set and the X core-font set, each installed through the text hooks, in a 256 x 64
// window of the private X server. The display lists are made before the timing; each iteration
// ends with glFinish so that the drawing itself is timed. The ratios to the bitmap set are
// printed at the end.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gl/KgDrawingArea.h"
#include "gl/KgGL.h"
#include "gl/KgwGLFont.h"
#include "gl/KgwXFont.h"
#include "gl/testsupport/GLTestContext.h"
#include "gl/testsupport/XFontAliases.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

constexpr char Text[] = "The quick brown fox jumps over the lazy dog; 0123456789 ABCDEFG!";
static_assert(sizeof(Text) == 65, "the text has 64 characters");

// The window, the fonts the X set needs, and the pixel projection, made once.
struct View {
    std::unique_ptr<gltest::HelveticaAliases> aliases;
    bool ok = false;
    View() {
        if (!testsupport::sharedXvfbServer() || !gltest::sharedGLContext())
            return;
        Display* display = gltest::sharedGLContext()->display();
        KgSetGLDisplay(display);
        aliases.reset(new gltest::HelveticaAliases(display));
        context.reset(new gltest::GLTestContext(256, 64));
        if (!context->ok())
            return;
        KgViewport(0, 255, 0, 63);
        KgSetPixelProjection(-0.5f, 255.5f, -0.5f, 63.5f);
        KgLoadIdentity();
        KgSetGLFontIndex(1);
        ok = true;
    }
    std::unique_ptr<gltest::GLTestContext> context;
};

View& view() {
    static View v;
    return v;
}

void drawThrough(benchmark::State& state, const KgTextFunctions& functions, float scale) {
    if (!view().ok) {
        state.SkipWithError("no GL context on a private X server");
        return;
    }
    view().context->makeCurrent();
    KgSetTextFunctions(functions);
    // The bitmap and the textured set share one record list: each set draws at its own scale.
    KgSetGLFontScale(scale);
    glColor3f(1, 1, 1);
    KgRasterPos2f(2, 20);
    KgDrawText(Text); // makes the lists
    glFinish();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        KgRasterPos2f(2, 20);
        KgDrawText(Text);
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}

void BM_BitmapSet(benchmark::State& state) {
    drawThrough(state,
                {KgwDrawBitmapText, KgwBitmapTextHeight, KgwBitmapTextWidth, KgwBitmapTextAscent,
                 KgwBitmapTextMaxAscent, KgwBitmapTextDescent},
                1.0f);
}

void BM_TexturedSet(benchmark::State& state) {
    drawThrough(state,
                {KgwDrawTextureText, KgwTextureTextHeight, KgwTextureTextWidth,
                 KgwTextureTextAscent, KgwTextureTextMaxAscent, KgwTextureTextDescent},
                1.01f);
}

void BM_XCoreFontSet(benchmark::State& state) {
    drawThrough(state,
                {KgwDrawXFontText, KgwXFontTextHeight, KgwXFontTextWidth, KgwXFontAscent,
                 KgwXFontMaxAscent, KgwXFontDescent},
                1.0f);
}

BENCHMARK(BM_BitmapSet)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_TexturedSet)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_XCoreFontSet)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* base = "BM_BitmapSet/min_time:1.000";
    std::printf("\nratios to the bitmap set (64 characters)\n");
    for (const char* set : {"BM_TexturedSet/min_time:1.000", "BM_XCoreFontSet/min_time:1.000"})
        reporter.printRatio(set, base);
    benchmark::Shutdown();
    return 0;
}
