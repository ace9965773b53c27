// Curve evaluation against a plain loop of the same Hermite arithmetic over flat arrays, and the
// cost of an edit followed by an evaluation on a long curve.
#include "math/KtFCurve.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

KtFCurve makeCurve(int keys) {
    KtFCurve c;
    c.setDefaultTangentType(0);
    for (int i = 0; i < keys; ++i)
        c.setKey(KT_TANGENT_SPLINE, float(i), std::sin(i * 0.1f));
    return c;
}

// Times spread over the whole curve, in a scattered order.
std::vector<float> sampleTimes(int keys, int count) {
    std::vector<float> times(count);
    for (int i = 0; i < count; ++i)
        times[i] = float((i * 7919L) % keys) + 0.37f;
    return times;
}

void BM_CurveEvaluate(benchmark::State& state) {
    const int keys = int(state.range(0));
    KtFCurve c = makeCurve(keys);
    const std::vector<float> times = sampleTimes(keys, 4096);
    c.evaluate(0); // slopes computed once, outside the timing
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.evaluate(times[i]));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CurveEvaluate)->Arg(16)->Arg(1000)->Arg(100000);

// The reference: the same segment search and Hermite arithmetic over plain arrays.
struct PlainCurve {
    std::vector<float> time, value, in, out;
    float evaluate(float t) const {
        const size_t n = time.size();
        const size_t k = size_t(std::lower_bound(time.begin(), time.end(), t) - time.begin());
        if (k < n && time[k] == t)
            return value[k];
        const size_t lo = k == 0 ? 0 : k - 1, hi = std::min(k, n - 1);
        if (t < time[lo])
            return value[lo] + in[lo] * (t - time[lo]);
        if (t >= time[hi])
            return value[hi] + out[hi] * (t - time[hi]);
        const float d = time[hi] - time[lo], s = (t - time[lo]) / d;
        const float p0 = value[lo], p1 = value[hi], m0 = out[lo] * d, m1 = in[hi] * d;
        const float a = 2 * p0 - 2 * p1 + m0 + m1, b = 3 * (p1 - p0) - 2 * m0 - m1;
        return ((a * s + b) * s + m0) * s + p0;
    }
};

void BM_ReferenceHermite(benchmark::State& state) {
    const int keys = int(state.range(0));
    const KtFCurve c = makeCurve(keys);
    PlainCurve p;
    for (int i = 0; i < keys; ++i) {
        p.time.push_back(c.keyTime(i));
        p.value.push_back(c.keyValue(i));
        p.in.push_back(c.slope(i, KT_SIDE_IN));
        p.out.push_back(c.slope(i, KT_SIDE_OUT));
    }
    const std::vector<float> times = sampleTimes(keys, 4096);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.evaluate(times[i]));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceHermite)->Arg(16)->Arg(1000)->Arg(100000);

// One key value changed, then one evaluation: only the touched slopes are recomputed.
void BM_EditThenEvaluate(benchmark::State& state) {
    const int keys = int(state.range(0));
    KtFCurve c = makeCurve(keys);
    const std::vector<float> times = sampleTimes(keys, 4096);
    size_t i = 0;
    for (auto _ : state) {
        const int k = int(times[i]);
        c.setKeyValue(k, float(i & 7));
        benchmark::DoNotOptimize(c.evaluate(times[i]));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EditThenEvaluate)->Arg(1000)->Arg(100000);

// Building a curve key by key in time order, evaluating after each key.
void BM_AppendThenEvaluate(benchmark::State& state) {
    const int keys = int(state.range(0));
    for (auto _ : state) {
        KtFCurve c;
        for (int i = 0; i < keys; ++i) {
            c.setKey(KT_TANGENT_SPLINE, float(i), float(i & 15));
            benchmark::DoNotOptimize(c.evaluate(float(i) - 0.5f));
        }
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_AppendThenEvaluate)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
