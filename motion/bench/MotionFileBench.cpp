// Timings of the system-variable files and of restriping, each beside a
// reference measured in the same run:
// - saving and loading a motion of 100,000 frames x 200 values (tags on 1 % of the frames,
//   master timecode on every frame) in text and binary form, in MB/s, beside a plain read() of
//   the same bytes into a buffer and, for text, a plain strtof loop over them (aims: binary load
//   within 2x of the plain read, text load within 3x of the strtof loop);
// - restriping a clean, a drifting and a jittered timecode at 25,000 and 100,000 frames (the
//   time per frame should stay about the same);
// (The posed placement of bodies is timed in BodyEvalBench.)
// Every benchmark runs once: the data sets are large enough to time in one pass.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "math/KtCoordSystem.h"
#include "math/KtTimecode.h"
#include "motion/KaMotion.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

const int kFrames = 100000;
const int kValues = 200;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void megabytesPerSecond(benchmark::State& state, long long bytes, double secs) {
    state.counters["MB/s"] = double(bytes) / 1e6 / secs;
    state.SetBytesProcessed(bytes);
}

// The motion of the file timings: smooth values of eight significant digits.
const KaMotion& fileMotion() {
    static const KaMotion motion = [] {
        KaMotion m(kValues, 0);
        m.reserveFrames(kFrames);
        KaFrame frame(0, kValues);
        for (int id = 1; id <= kFrames; ++id) {
            frame.setId(id);
            for (int v = 0; v < kValues; ++v)
                frame.setValueAt(v, float(v + 1) * std::sin(0.001f * float(id) + float(v)));
            const int f = id - 1;
            frame.setMasterTimecode(
                KtPackTimecode(1 + f / 108000, f / 1800 % 60, f / 30 % 60, f % 30, 30));
            delete frame.tags();
            frame.tags() = nullptr;
            if (id % 100 == 0)
                KaSetTag(frame.tags(), KtStr("take"), KtStr(std::to_string(id / 100).c_str()));
            m.appendFrame(frame);
        }
        m.setFrameRate(30.0f);
        return m;
    }();
    return motion;
}

testsupport::ScratchDir& scratch() {
    static testsupport::ScratchDir dir;
    return dir;
}

std::string savedFile(int form) {
    const std::string path = scratch().file(form == 1 ? "text.kmo" : "binary.kmo");
    static bool saved[3] = {false, false, false};
    if (!saved[form]) {
        KaMotion motion = fileMotion();
        motion.setForm(form);
        KtMessageList list;
        if (!motion.save(path.c_str(), &list))
            std::abort();
        saved[form] = true;
    }
    return path;
}

// read() of the whole file into one buffer sized beforehand.
std::string plainRead(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return bytes;
    struct stat info;
    if (::fstat(fd, &info) == 0)
        bytes.resize(size_t(info.st_size));
    size_t done = 0;
    ssize_t n;
    while (done < bytes.size() && (n = ::read(fd, &bytes[done], bytes.size() - done)) > 0)
        done += size_t(n);
    bytes.resize(done);
    ::close(fd);
    return bytes;
}

// Every number of the text, by strtof from one character to the next.
float strtofLoop(const std::string& text) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    float sum = 0;
    while (p < end) {
        char* next;
        const float v = std::strtof(p, &next);
        if (next == p)
            ++p;
        else {
            sum += v;
            p = next;
        }
    }
    return sum;
}

template <class F> double bestOf(int runs, F f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, seconds(start));
    }
    return best;
}

void saveForm(benchmark::State& state, int form) {
    KaMotion motion = fileMotion();
    motion.setForm(form);
    const std::string path = scratch().file(form == 1 ? "save-text.kmo" : "save-binary.kmo");
    double secs = 0;
    for (auto _ : state) {
        KtMessageList list;
        const auto start = std::chrono::steady_clock::now();
        if (!motion.save(path.c_str(), &list))
            state.SkipWithError("save failed");
        secs = seconds(start);
    }
    megabytesPerSecond(state, (long long)plainRead(path).size(), secs);
}

void BM_SaveText(benchmark::State& state) {
    saveForm(state, 1);
}
BENCHMARK(BM_SaveText)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SaveBinary(benchmark::State& state) {
    saveForm(state, 2);
}
BENCHMARK(BM_SaveBinary)->Iterations(1)->Unit(benchmark::kMillisecond);

void loadForm(benchmark::State& state, int form) {
    const std::string path = savedFile(form);
    double secs = 0;
    for (auto _ : state) {
        KaMotion motion;
        const auto start = std::chrono::steady_clock::now();
        if (!motion.load(path.c_str(), 0.0f) || motion.numFrames() != kFrames)
            state.SkipWithError("load failed");
        secs = seconds(start);
    }
    const std::string bytes = plainRead(path);
    megabytesPerSecond(state, (long long)bytes.size(), secs);
    const double read = bestOf(3, [&] { benchmark::DoNotOptimize(plainRead(path).size()); });
    state.counters["vs_plain_read"] = secs / read;
    if (form == 1) {
        const double parse = bestOf(2, [&] { benchmark::DoNotOptimize(strtofLoop(bytes)); });
        state.counters["vs_strtof"] = secs / parse;
    }
}

void BM_LoadText(benchmark::State& state) {
    loadForm(state, 1);
}
BENCHMARK(BM_LoadText)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadBinary(benchmark::State& state) {
    loadForm(state, 2);
}
BENCHMARK(BM_LoadBinary)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
    const std::string path = savedFile(int(state.range(0)));
    size_t size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(size = plainRead(path).size());
    state.SetBytesProcessed((long long)size);
}
BENCHMARK(BM_PlainRead)->Arg(1)->Arg(2)->ArgName("form")->Iterations(3);

void BM_StrtofLoop(benchmark::State& state) {
    const std::string bytes = plainRead(savedFile(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(strtofLoop(bytes));
    state.SetBytesProcessed((long long)bytes.size());
}
BENCHMARK(BM_StrtofLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

// Frames 1 ... n at 30 frames per second with a 30 Hz master timecode: kind 0 clean, 1 drifting
// (the timecode runs 0.1 % slow, repeating a value now and then), 2 jittered (one frame in ten
// off by one timecode frame either way).
KaMotion timecodeMotion(int kind, int n) {
    KaMotion motion(1, 0);
    motion.reserveFrames(n);
    std::mt19937 random(7);
    KaFrame frame(0, 1);
    for (int id = 1; id <= n; ++id) {
        frame.setId(id);
        int f = id - 1;
        if (kind == 1)
            f = int(double(f) * 0.999);
        else if (kind == 2 && random() % 10 == 0)
            f = std::max(0, f + (random() % 2 ? 1 : -1));
        frame.setMasterTimecode(KtPackTimecode(f / 108000, f / 1800 % 60, f / 30 % 60, f % 30, 30));
        motion.appendFrame(frame);
    }
    return motion;
}

void BM_Restripe(benchmark::State& state) {
    const int kind = int(state.range(0));
    const int n = int(state.range(1));
    const KaMotion source = timecodeMotion(kind, n);
    for (auto _ : state) {
        state.PauseTiming();
        KaMotion motion = source;
        KtMessageList list;
        state.ResumeTiming();
        if (!motion.restripeTimecode(-1, &list, 30.0f, 30.0f))
            state.SkipWithError("restriping failed");
    }
    state.counters["per_frame"] = benchmark::Counter(
        n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Restripe)
    ->ArgsProduct({{0, 1, 2}, {25000, 100000}})
    ->ArgNames({"kind", "frames"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
