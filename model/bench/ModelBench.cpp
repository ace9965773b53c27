// Timings of the graphic model's bulk paths, each beside a plain reference in the same run:
// copying and destroying vertices with one flex effect each (reference: plain structs copied
// with memcpy), removing duplicate vertices over long chains, and reading coordinate text with
// the model definition's float reader (reference: a strtof loop over the same bytes). The
// counter "per_vertex" is the time of one vertex; bytes_per_second gives the reading rate.
#include "model/KaModelDataLexer.h"
#include "model/KaVertex.h"
#include "toolkit/KtMessageList.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const int kVertices = 1000000;

void perVertex(benchmark::State& state, int n) {
    state.counters["per_vertex"] = benchmark::Counter(
        n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const KtDArray<KaVertex>& flexedVertices() {
    static KtDArray<KaVertex> v = [] {
        KtDArray<KaVertex> a;
        for (int i = 0; i < kVertices; ++i) {
            KaVertex vertex(static_cast<float>(i), static_cast<float>(i) * 0.5f, 1.0f);
            vertex.addEffect(new KaVertexFlexEffect(0.5f));
            KaAppendVertex(a, vertex);
        }
        return a;
    }();
    return v;
}

void BM_CopyAndDestroyFlexedVertices(benchmark::State& state) {
    const KtDArray<KaVertex>& source = flexedVertices();
    for (auto _ : state) {
        KtDArray<KaVertex> copy(source);
        benchmark::DoNotOptimize(copy.items());
    }
    perVertex(state, kVertices);
}
BENCHMARK(BM_CopyAndDestroyFlexedVertices)->Unit(benchmark::kMillisecond);

// The reference: a plain vertex record of the same payload, copied with memcpy.
struct PlainVertex {
    float x, y, z;
    float weight;
};

void BM_CopyPlainStructsWithMemcpy(benchmark::State& state) {
    std::vector<PlainVertex> source(kVertices);
    for (int i = 0; i < kVertices; ++i)
        source[i] = {float(i), float(i) * 0.5f, 1.0f, 0.5f};
    for (auto _ : state) {
        PlainVertex* copy = static_cast<PlainVertex*>(std::malloc(sizeof(PlainVertex) * kVertices));
        std::memcpy(copy, source.data(), sizeof(PlainVertex) * kVertices);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        std::free(copy);
    }
    perVertex(state, kVertices);
}
BENCHMARK(BM_CopyPlainStructsWithMemcpy)->Unit(benchmark::kMillisecond);

void BM_AppendFlexedVertices(benchmark::State& state) {
    KaVertex vertex(1, 2, 3);
    vertex.addEffect(new KaVertexFlexEffect(0.5f));
    for (auto _ : state) {
        KtDArray<KaVertex> a;
        for (int i = 0; i < kVertices; ++i)
            KaAppendVertex(a, vertex);
        benchmark::DoNotOptimize(a.items());
    }
    perVertex(state, kVertices);
}
BENCHMARK(BM_AppendFlexedVertices)->Unit(benchmark::kMillisecond);

// A closed chain in which every position comes `run` times in a row.
void BM_RemoveDuplicateVertices(benchmark::State& state) {
    const int run = int(state.range(0));
    KtDArray<KaVertex> chain;
    for (int i = 0; i < kVertices; ++i) {
        KaVertex vertex(static_cast<float>(i / run), 0, 0);
        vertex.addEffect(new KaVertexFlexEffect(0.5f));
        KaAppendVertex(chain, vertex);
    }
    for (auto _ : state) {
        state.PauseTiming();
        KtDArray<KaVertex> v(chain);
        state.ResumeTiming();
        benchmark::DoNotOptimize(KaRemoveDuplicateVertices(v, nullptr));
        state.PauseTiming();
        v.resize(0);
        state.ResumeTiming();
    }
    perVertex(state, kVertices);
}
BENCHMARK(BM_RemoveDuplicateVertices)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

// About 50 MB of coordinate lines as a VERTICES section holds them.
const std::string& coordinateText() {
    static std::string text = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-100.0f, 100.0f);
        std::string s;
        s.reserve(52u << 20);
        char line[128];
        while (s.size() < (50u << 20)) {
            std::snprintf(line, sizeof line, "      %g %g %g\n", double(u(rng)), double(u(rng)),
                          double(u(rng)));
            s += line;
        }
        return s;
    }();
    return text;
}

void BM_ReadCoordinatesWithReadFloat(benchmark::State& state) {
    std::string text = coordinateText();
    for (auto _ : state) {
        char* pos = &text[0];
        char* end = pos + text.size();
        KtMessageList list;
        float sum = 0;
        while (pos < end) {
            sum += KaMDReadFloat(&pos, &list);
            if (*pos == '\n')
                ++pos;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadCoordinatesWithReadFloat)->Unit(benchmark::kMillisecond);

void BM_ReadCoordinatesWithStrtof(benchmark::State& state) {
    std::string text = coordinateText();
    for (auto _ : state) {
        char* pos = &text[0];
        char* end = pos + text.size();
        float sum = 0;
        while (pos < end) {
            char* next = pos;
            sum += std::strtof(pos, &next);
            if (next == pos)
                break;
            pos = next;
            if (*pos == '\n')
                ++pos;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadCoordinatesWithStrtof)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
