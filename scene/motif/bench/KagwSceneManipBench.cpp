// An Alt tumble under a stream of pointer motion: 200 XTest motion events, about 200 a second,
// with Alt and button 1 held over a 1024 x 768 scene widget (the alternative view manipulation
// on) showing 40 closed tori of 2,500 triangles. A second X connection sends the events from
// its own thread while the widget's event loop runs, as a user's pointer would; the loop blocks
// in XtAppProcessEvent as the application's main loop does, so idle procedures run when the
// queue is empty and no poll interval of the harness adds to the lag. Reported: the
// frames rendered for the events and the time from the last event to the last finished frame,
// beside one drawFrame of the same run (aim: a lag within about one frame). Where in its frame
// the last event lands is chance, so the lag of one stroke spreads over a whole frame: ten
// strokes a repetition keep the mean steady.
// The UI harness first: it brings GoogleTest in before the X headers.
#include "widgets/testsupport/KwTestApp.h"

#include <GL/gl.h>
#include <X11/Intrinsic.h>
#include <X11/extensions/XTest.h>
#include <Xm/Xm.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "gl/motif/tests/KgwEventLoop.h"
#include "gl/testsupport/GLTestContext.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/bench/TubeBodies.h"
#include "scene/motif/KagwSceneManip.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kBodies = 40;
constexpr int kAround = 50, kTube = 25; // 1,250 quads, 2,500 triangles a torus
constexpr int kEvents = 200;
constexpr auto kEventInterval = std::chrono::milliseconds(5);

// The widget, stamping the end of every finished frame.
class TimedScene : public KagwSceneManip {
public:
    void draw() override {
        KagwSceneManip::draw();
        glFinish();
        ++frames;
        lastFrameEnd = Clock::now();
    }
    int frames = 0;
    Clock::time_point lastFrameEnd;
};

struct Setup {
    bool ok = false;
    Widget shell = nullptr;
    TimedScene scene;
    KagModel model;
    KagAnim anim;

    Setup() {
        if (!kwtest::testApp())
            return;
        scenebench::addRootBody(model);
        for (int i = 0; i < kBodies; ++i) {
            auto* body = new KagBody();
            body->setId(i + 1);
            body->model = &model;
            scenebench::addTorusTriangles(*body, kAround, kTube, nullptr);
            body->partitionElements();
            scenebench::addUnderRoot(
                model, body, KtPoint(float(i % 8) * 6.0f - 21, float(i / 8) * 6.0f - 12, 0));
        }
        anim.setModel(&model);
        scene.addSubAnimation(&anim);
        scene.mAltViewManip = true;
        scene.mFloor.hidden = true;
        shell =
            XtVaCreatePopupShell("benchShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                 XmNwidth, kWidth, XmNheight, kHeight, XmNx, 0, XmNy, 0, nullptr);
        scene.margin = 0;
        scene.create(shell, "scene");
        scene.manage();
        XtPopup(shell, XtGrabNone);
        for (int i = 0; i < 500 && !scene.mainWindow.isGLInitialized(); ++i)
            kwtest::runFor(10);
        kwtest::waitIdle();
        ok = scene.mainWindow.isGLInitialized();
    }
};

Setup* setup() {
    static Setup* s = new Setup(); // lives until the process ends, with the X connection
    return s->ok ? s : nullptr;
}

// Runs the event loop until the redraw the last events asked for has been drawn. The sync
// first brings in every event the server made before it; the loop handles them and draws the
// redraw they ask for at once, before the harness's idle wait with its sleeps.
void drainRedraws(TimedScene& scene) {
    Display* display = XtDisplay(scene.widget());
    XSync(display, False);
    kgwtest::runUntil(
        [&] { return XPending(display) == 0 && !scene.mainWindow.isRedrawPending(); });
    kwtest::waitIdle();
    kgwtest::runUntil([&scene] { return !scene.mainWindow.isRedrawPending(); });
}

void BM_AltTumbleUnderMotionStream(benchmark::State& state) {
    Setup* s = setup();
    if (!s) {
        state.SkipWithError("no X server or GL");
        return;
    }
    TimedScene& scene = s->scene;
    Display* display = kwtest::display();
    Widget area = scene.widget();
    const int y = kHeight / 2;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, XtWindow(area), DefaultRootWindow(display), 100, y, &rootX,
                          &rootY, &child);
    double frames = 0, lagSeconds = 0, frameSeconds = 0;
    int direction = 1;
    for (auto _ : state) {
        // Alt and button 1 held at the start of the stroke.
        kwtest::movePointerTo(area, direction > 0 ? 100 : 100 + kEvents * 2, y);
        kwtest::holdModifiers(display, Mod1Mask, true);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        drainRedraws(scene);
        const int framesBefore = scene.frames;

        std::atomic<bool> sent{false};
        Clock::time_point lastSent;
        const int startX = direction > 0 ? rootX : rootX + kEvents * 2;
        const std::string name = DisplayString(display);
        std::thread sender([&] {
            Display* own = XOpenDisplay(name.c_str());
            const Clock::time_point start = Clock::now();
            for (int i = 1; i <= kEvents; ++i) {
                std::this_thread::sleep_until(start + kEventInterval * i);
                XTestFakeMotionEvent(own, DefaultScreen(own), startX + direction * 2 * i, rootY,
                                     CurrentTime);
                XFlush(own);
            }
            XSync(own, False);
            lastSent = Clock::now();
            XCloseDisplay(own);
            sent = true;
        });
        kgwtest::runUntil([&sent] { return sent.load(); });
        sender.join();
        drainRedraws(scene);
        const int drawn = scene.frames - framesBefore;
        const double lag = std::chrono::duration<double>(scene.lastFrameEnd - lastSent).count();

        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        kwtest::holdModifiers(display, Mod1Mask, false);
        XSync(display, False);
        drainRedraws(scene);

        // One frame of the same scene and view, drawn at once.
        const Clock::time_point before = Clock::now();
        scene.mainWindow.drawNow();
        frameSeconds += std::chrono::duration<double>(scene.lastFrameEnd - before).count();
        frames += drawn;
        lagSeconds += std::max(0.0, lag);
        state.SetIterationTime(std::max(0.0, lag));
        direction = -direction;
    }
    const double n = double(state.iterations());
    state.counters["events"] = kEvents;
    state.counters["frames"] = frames / n;
    state.counters["lag_ms"] = lagSeconds / n * 1000;
    state.counters["drawFrame_ms"] = frameSeconds / n * 1000;
    state.counters["lag_in_frames"] = frameSeconds > 0 ? lagSeconds / frameSeconds : 0;
}

BENCHMARK(BM_AltTumbleUnderMotionStream)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    // Two connections to the server from two threads.
    XInitThreads();
    gltest::pinRasteriserThreads("4");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("aim: the lag from the last event to the last finished frame within about one "
                "drawFrame (lag_in_frames about 1 or below)\n");
    return 0;
}
