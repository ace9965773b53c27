// Timings of the motion paths that scale with the number of frames, each beside a reference in
// the same run: appending 216,000 frames one by one beside the same with the table sized
// beforehand (the grown table should stay within twice the reserved time), inserting frames in
// the middle of a long motion, and applying a 70-body mapping of six degrees of freedom to
// 216,000 frames beside a plain loop of as many 4x4 float products.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "math/KtCoordSystem.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"

namespace {

const int kFrames = 216000;
const int kBodies = 70;
const int kSysVars = kBodies * 6;

void perFrame(benchmark::State& state, int n) {
    state.counters["per_frame"] = benchmark::Counter(
        n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void appendFrames(benchmark::State& state, bool reserve) {
    KaFrame frame(0, 60);
    for (auto _ : state) {
        KaMotion motion;
        if (reserve)
            motion.reserveFrames(kFrames);
        for (int id = 1; id <= kFrames; ++id) {
            frame.setId(id);
            motion.appendFrame(frame);
        }
        benchmark::DoNotOptimize(motion.numFrames());
    }
    perFrame(state, kFrames);
}

// Seconds to append kFrames frames once, with or without the table sized beforehand.
double appendSeconds(bool reserve) {
    KaFrame frame(0, 60);
    auto start = std::chrono::steady_clock::now();
    KaMotion motion;
    if (reserve)
        motion.reserveFrames(kFrames);
    for (int id = 1; id <= kFrames; ++id) {
        frame.setId(id);
        motion.appendFrame(frame);
    }
    benchmark::DoNotOptimize(motion.numFrames());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AppendFramesOneByOne(benchmark::State& state) {
    appendFrames(state, false);
    // Appending frame by frame must stay within twice the time of a table sized beforehand
    // (best of three runs each, to keep a busy machine from deciding).
    double grown = 1e30, reserved = 1e30;
    for (int i = 0; i < 3; ++i) {
        grown = std::min(grown, appendSeconds(false));
        reserved = std::min(reserved, appendSeconds(true));
    }
    state.counters["vs_reserved"] = grown / reserved;
    if (grown > 2 * reserved)
        state.SkipWithError("appending frame by frame takes over twice the reserved time");
}
BENCHMARK(BM_AppendFramesOneByOne)->Unit(benchmark::kMillisecond);

void BM_AppendFramesReserved(benchmark::State& state) {
    appendFrames(state, true);
}
BENCHMARK(BM_AppendFramesReserved)->Unit(benchmark::kMillisecond);

void BM_InsertFramesInTheMiddle(benchmark::State& state) {
    const int inserts = 2000;
    for (auto _ : state) {
        state.PauseTiming();
        KaMotion motion;
        motion.reserveFrames(kFrames);
        KaFrame frame(0, 60);
        for (int id = 1; id <= kFrames; ++id) {
            frame.setId(2 * id);
            motion.appendFrame(frame);
        }
        state.ResumeTiming();
        for (int i = 0; i < inserts; ++i) {
            frame.setId(kFrames - inserts + 2 * i + 1);
            motion.insertFrame(frame);
        }
        benchmark::DoNotOptimize(motion.numFrames());
    }
    perFrame(state, inserts);
}
BENCHMARK(BM_InsertFramesInTheMiddle)->Unit(benchmark::kMillisecond);

const KaGraphicMapping& fullBodyMapping() {
    static KaGraphicMapping mapping = [] {
        KaGraphicMapping m;
        for (int b = 1; b <= kBodies; ++b) {
            KaUnlockedBodyMap map;
            map.setBodyId(b);
            for (int code = 1; code <= 6; ++code)
                map.addTransform(code, (b - 1) * 6 + code);
            map.normalizeOrder();
            m.addBodyMap(map);
        }
        return m;
    }();
    return mapping;
}

const KaMotion& longMotion() {
    static KaMotion motion = [] {
        KaMotion m(kSysVars, kFrames);
        for (int i = 0; i < m.numFrames(); ++i)
            for (int v = 0; v < kSysVars; ++v)
                m.frameAt(i)->setValueAt(v, 0.001f * float((i + v) % 1000));
        return m;
    }();
    return motion;
}

void BM_ApplyMappingToFrames(benchmark::State& state) {
    const KaGraphicMapping& mapping = fullBodyMapping();
    const KaMotion& motion = longMotion();
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < motion.numFrames(); ++i) {
            const KaFrame& frame = *motion.frameAt(i);
            for (int b = 0; b < mapping.numBodyMaps(); ++b) {
                KtCoordSystem pose;
                mapping.bodyMapAt(b)->localPose(frame, pose);
                sum += pose.m[12];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    perFrame(state, kFrames);
}
BENCHMARK(BM_ApplyMappingToFrames)->Unit(benchmark::kMillisecond);

// Reference: as many 4x4 float products as the mapping applies transforms (six per body).
void BM_PlainMatrixProducts(benchmark::State& state) {
    float a[16], b[16], c[16];
    for (int k = 0; k < 16; ++k) {
        a[k] = k == 0 || k == 5 || k == 10 || k == 15 ? 1.0f : 0.0f;
        b[k] = 0.01f * float(k);
    }
    for (auto _ : state) {
        for (int n = 0; n < kFrames * kBodies * 6; ++n) {
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 4; ++col) {
                    float s = 0;
                    for (int k = 0; k < 4; ++k)
                        s += a[4 * r + k] * b[4 * k + col];
                    c[4 * r + col] = s;
                }
            a[0] = c[0] * 0.5f + 0.5f;
            benchmark::DoNotOptimize(c);
        }
    }
    perFrame(state, kFrames);
}
BENCHMARK(BM_PlainMatrixProducts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
