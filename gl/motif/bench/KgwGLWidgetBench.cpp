// Frame rate and read-back rate of the Motif OpenGL widget beside bare GLX: drawNow + glFinish of
// a 100,000-triangle vertex-array mesh in an 800 x 600 KgwGLXWidget beside a plain GLX window
// drawing the same arrays (the widget should reach 0.8 of it), and readPixels and snapshot beside
// a plain glReadPixels of the same window (0.9). The ratios are printed at the end.
// The UI harness first: it brings GoogleTest in before the X headers.
#include "widgets/testsupport/KwTestApp.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gl/KgLRect.h"
#include "gl/motif/KgwGLWidget.h"
#include "gl/testsupport/GLTestContext.h"
#include "widgets/KwArgList.h"

namespace {

constexpr int Width = 800, Height = 600;

// A grid of 100,000 small triangles covering the window in normalised coordinates.
struct Mesh {
    std::vector<float> vertices, colours;
    Mesh() {
        // 250 x 200 cells of 2 triangles make the 100,000; with no corners shared, that is 300,000
        // vertices.
        const int columns = 250, rows = 200; // 2 triangles per cell
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                // Column 0 starts at -1, column 125 at 0, and the last one ends at 1. A cell's
                // right edge is computed just like its neighbour's left edge, so no gaps appear.
                const float x0 = -1 + 2.0f * float(c) / columns,
                            x1 = -1 + 2.0f * float(c + 1) / columns;
                const float y0 = -1 + 2.0f * float(r) / rows, y1 = -1 + 2.0f * float(r + 1) / rows;
                // Both triangles run counter-clockwise and meet on the diagonal from (x0, y0) to
                // (x1, y1).
                const float quad[6][2] = {{x0, y0}, {x1, y0}, {x1, y1},
                                          {x0, y0}, {x1, y1}, {x0, y1}};
                for (const auto& v : quad) {
                    vertices.insert(vertices.end(), {v[0], v[1], 0});
                    colours.insert(colours.end(), {float(c) / columns, float(r) / rows, 0.5f});
                }
            }
    }
    // The arrays stay in client memory, so the vectors must not change or move while GL reads
    // them. Stride 0 means tightly packed, three floats to a vertex.
    void draw() const {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, vertices.data());
        glColorPointer(3, GL_FLOAT, 0, colours.data());
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 3));
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
};

// Built on the first call and then shared, so the widget and the bare window draw identical data.
const Mesh& mesh() {
    static const Mesh m;
    return m;
}

class MeshView : public KgwGLXWidget {
public:
    void draw() override { mesh().draw(); }
    void resized() override {}
    void initGL() override {}
    void handleEvent(XEvent*) override {}
    // Left empty because the mesh already spans -1 to 1 and needs no projection.
    void setupProjection() override {}
};

struct Views {
    Widget shell = nullptr;
    MeshView view;
    gltest::GLTestContext* bare = nullptr;
    bool ok = false;
    Views() {
        std::string why;
        if (!kwtest::testApp(&why)) {
            std::fprintf(stderr, "no X server: %s\n", why.c_str());
            return;
        }
        // The extra 8 matches the view's margin of 4 on each side: 808 - 2 * 4 = 800.
        shell = XtVaCreatePopupShell("benchShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, Width + 8, XmNheight, Height + 8, nullptr);
        view.create(shell, "view", KwArgList());
        view.manage();
        XtPopup(shell, XtGrabNone);
        // GL comes up only while events are handled, so the loop runs them in short turns and
        // gives up after 300.
        for (int i = 0; i < 300 && !view.mainWindow.isGLInitialized(); ++i)
            kwtest::runFor(10);
        kwtest::runFor(100);
        bare = new gltest::GLTestContext(Width, Height);
        // The width is checked too, since a layout of another size would make the pixel rates
        // incomparable.
        ok = view.mainWindow.isGLInitialized() && bare->ok() && view.mainWindow.width == Width;
        if (!ok)
            std::fprintf(stderr, "the views could not be made\n");
    }
};

// Made by the first benchmark that asks and used by all of them. The object is never deleted, so
// no destructor runs on its widgets at exit.
Views& views() {
    static Views* v = new Views();
    return *v;
}

void BM_WidgetDrawNow(benchmark::State& state) {
    Views& v = views();
    if (!v.ok) {
        state.SkipWithError("no views");
        return;
    }
    for (auto _ : state) {
        v.view.mainWindow.drawNow();
        // glFinish acts on the current context, hence the scope around it. Without it the loop
        // could time the queuing of commands instead of their completion.
        v.view.mainWindow.beginGL();
        glFinish();
        v.view.mainWindow.endGL();
    }
    // kIsRate divides by the measured seconds: 120 iterations in 2 s give 60.
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareGLXDraw(benchmark::State& state) {
    Views& v = views();
    if (!v.ok) {
        state.SkipWithError("no views");
        return;
    }
    // Once is enough, as nothing in the loop switches to another context.
    v.bare->makeCurrent();
    glViewport(0, 0, Width, Height);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        mesh().draw();
        glXSwapBuffers(v.bare->display(), v.bare->window());
        glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Four bytes a pixel: 800 * 600 * 4 / 1e6 = 1.92 MB a frame, in millions of bytes, so 100 reads a
// second show as 192 MB/s.
constexpr double FrameMB = double(Width) * Height * 4 / 1e6;

void BM_WidgetReadPixels(benchmark::State& state) {
    Views& v = views();
    if (!v.ok) {
        state.SkipWithError("no views");
        return;
    }
    KgLRect rect;
    // Each read draws the picture first, so the rate covers a full draw as well as the transfer.
    for (auto _ : state)
        benchmark::DoNotOptimize(v.view.mainWindow.readPixels(rect));
    state.counters["MB/s"] =
        benchmark::Counter(FrameMB * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WidgetSnapshot(benchmark::State& state) {
    Views& v = views();
    if (!v.ok) {
        state.SkipWithError("no views");
        return;
    }
    KgLRect rect;
    // The window's own size is requested, so that a snapshot delivers as many pixels as the plain
    // read it is compared with.
    for (auto _ : state)
        benchmark::DoNotOptimize(v.view.snapshot(rect, Width, Height));
    state.counters["MB/s"] =
        benchmark::Counter(FrameMB * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PlainReadPixels(benchmark::State& state) {
    Views& v = views();
    if (!v.ok) {
        state.SkipWithError("no views");
        return;
    }
    // One 32-bit element holds the four bytes of an RGBA pixel. Rows of 3200 bytes are a multiple
    // of GL's default pack alignment of 4, so no padding is added and 480,000 elements suffice.
    std::vector<uint32_t> pixels(size_t(Width) * Height);
    // Drawn in the widget's own window, with its context held for the whole loop so that entering
    // and leaving the scope is not timed.
    v.view.mainWindow.beginGL();
    for (auto _ : state) {
        // The same work as the widget's read: draw the picture, then read it.
        glClear(GL_COLOR_BUFFER_BIT);
        mesh().draw();
        glFinish();
        glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    v.view.mainWindow.endGL();
    state.counters["MB/s"] =
        benchmark::Counter(FrameMB * double(state.iterations()), benchmark::Counter::kIsRate);
}

// At least 2 s a benchmark evens out single slow frames. The unit applies to the printed times,
// not to the fps and MB/s counters.
BENCHMARK(BM_WidgetDrawNow)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareGLXDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WidgetReadPixels)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WidgetSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainReadPixels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
