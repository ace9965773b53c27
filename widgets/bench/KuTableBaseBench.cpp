// Row reordering of the table base on random permutations of an in-memory table, beside
// std::sort of the same rows, both in nanoseconds per row: the reorder stays linear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "widgets/KuTableBase.h"
#include "widgets/testsupport/KuTableBaseStub.h"

namespace {

struct Row {
    int key;
    double value;
    std::string name;
};

std::vector<Row> makeRows(int n) {
    std::vector<Row> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        rows[size_t(i)] = Row{i, i * 0.5, "row" + std::to_string(i)};
    return rows;
}

// An in-memory table: swapping rows swaps the records.
struct MemoryTable : kwtest::KuTableBaseStub {
    std::vector<Row> rows;
    bool notCreated() override { return false; }
    void swapRows(int a, int b) override { std::swap(rows[size_t(a)], rows[size_t(b)]); }
    void addColumns() override {}
    void setStoredToggle(int, int, bool) override {}
    bool cellToggleState(int, int) override { return false; }
    void notifyCellChanged(int, int) override {}
    void showColumnTitles(const std::vector<KtStr>&) override {}
    void showSortIndicator(int, int) override {}
    // The other row and selection operations do nothing (the stub).
    int rowCount() override { return int(rows.size()); }
};

// Seconds per row, printed with an SI prefix ("35n" is 35 ns per row).
void perRow(benchmark::State& state, int n) {
    state.counters["time_per_row"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReorderRows(benchmark::State& state) {
    const int n = int(state.range(0));
    MemoryTable table;
    std::mt19937 random(42);
    std::vector<int> order(static_cast<size_t>(n));
    for (auto _ : state) {
        state.PauseTiming();
        table.rows = makeRows(n);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        state.ResumeTiming();
        benchmark::DoNotOptimize(table.reorderRows(order));
    }
    perRow(state, n);
}

void BM_SortSameRows(benchmark::State& state) {
    const int n = int(state.range(0));
    std::mt19937 random(42);
    std::vector<Row> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = makeRows(n);
        std::shuffle(rows.begin(), rows.end(), random);
        state.ResumeTiming();
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(rows.data());
    }
    perRow(state, n);
}

} // namespace

BENCHMARK(BM_ReorderRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortSameRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
