// The marker rows of the "Marker" list and the adding of markers, each beside a plain baseline:
// rows beside snprintf of rows of the same widths (the weight-override lookup must not grow with
// the overrides), markers added in random kind order beside ints inserted into a sorted vector,
// and the moving of the markers' ids by the walk over them beside the model's id table.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "editor/tests/EditorTestSupport.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

constexpr int kMarkers = 999;
constexpr int kReals = 600;

// 600 real markers, of which the given number carry weight overrides, then temporary, double
// and artificial markers up to 999.
std::unique_ptr<ProbSpecModel> filledModel(int overrides) {
    std::unique_ptr<ProbSpecModel> model(new ProbSpecModel);
    for (int i = 0; i < kMarkers; ++i) {
        const int code = i < kReals ? 0 : 1 + (i % 3);
        TempMarker* m = editortest::newMarkerOfType(code);
        model->assignNewMarkerIds(m);
        KtNullable<float> weight;
        if (code == 0 && i < overrides)
            weight = 1.0f + float(i % 7) * 0.25f;
        model->addMarker(m, weight);
    }
    return model;
}

void BM_FormatMarkerRows(benchmark::State& state) {
    std::unique_ptr<ProbSpecModel> model = filledModel(int(state.range(0)));
    std::vector<TempMarker*> markers;
    KtDLListReadCursor cursor(model->markers());
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        markers.push_back(*static_cast<TempMarker**>(cursor.data()));
    for (auto _ : state) {
        size_t length = 0;
        for (TempMarker* m : markers)
            length += size_t(FormatMarkerRow(*m, *model).length());
        benchmark::DoNotOptimize(length);
    }
}

void BM_SnprintfRows(benchmark::State& state) {
    for (auto _ : state) {
        size_t length = 0;
        for (int i = 0; i < kMarkers; ++i) {
            char row[128];
            int n = std::snprintf(row, sizeof row, "%-6s<%d>%*s%6.2f  %14.2f  (%s)", "Real", i,
                                  i < 10 ? 6 : i < 100 ? 5 : 4, "", 2.0, 1.5, "Global");
            KtStr text(row, n, KtStr::knownLength);
            length += size_t(text.length());
        }
        benchmark::DoNotOptimize(length);
    }
}

// The kinds of BM_AddMarkers in random order, or sorted into the order of their groups (real,
// Temp, Double, Artificial), where no new marker takes an id that others hold: the difference
// is the moving of the later ids.
std::vector<int> addedKinds(bool groupOrder) {
    std::mt19937 random(7);
    std::vector<int> codes(kMarkers);
    for (int& c : codes)
        c = int(random() % 4);
    if (groupOrder) {
        const auto rank = [](int code) { return code == 0 ? 0 : code == 3 ? 1 : code + 1; };
        std::stable_sort(codes.begin(), codes.end(),
                         [&](int a, int b) { return rank(a) < rank(b); });
    }
    return codes;
}

void addMarkers(benchmark::State& state, bool groupOrder) {
    const std::vector<int> codes = addedKinds(groupOrder);
    for (auto _ : state) {
        ProbSpecModel model;
        for (int code : codes) {
            TempMarker* m = editortest::newMarkerOfType(code);
            model.assignNewMarkerIds(m);
            model.addMarker(m);
        }
        benchmark::DoNotOptimize(model.markerCount());
    }
}

void BM_AddMarkers(benchmark::State& state) {
    addMarkers(state, false);
}

void BM_AddMarkersInGroupOrder(benchmark::State& state) {
    addMarkers(state, true);
}

// The floor of BM_AddMarkers: making and destroying the same markers without a model.
void BM_NewMarkers(benchmark::State& state) {
    std::mt19937 random(7);
    std::vector<int> codes(kMarkers);
    for (int& c : codes)
        c = int(random() % 4);
    std::vector<std::unique_ptr<TempMarker>> markers;
    markers.reserve(kMarkers);
    for (auto _ : state) {
        for (int code : codes)
            markers.emplace_back(editortest::newMarkerOfType(code));
        benchmark::DoNotOptimize(markers.data());
        markers.clear();
    }
}

void BM_SortedVectorInsert(benchmark::State& state) {
    std::mt19937 random(7);
    std::vector<int> values(kMarkers);
    for (int& v : values)
        v = int(random() % 100000);
    for (auto _ : state) {
        std::vector<int> sorted;
        for (int v : values)
            sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), v), v);
        benchmark::DoNotOptimize(sorted.data());
    }
}

// Moving the ids of 999 markers of random kinds for 999 added or removed markers: by the walk
// over the markers, or in the id table that a model keeps its listed markers' ids in.
struct ShiftFixture {
    std::vector<std::unique_ptr<TempMarker>> markers;
    std::vector<std::unique_ptr<TempMarker>> movers; // the markers added or removed
    ShiftFixture() {
        std::mt19937 random(7);
        for (int i = 0; i < kMarkers; ++i) {
            markers.emplace_back(editortest::newMarkerOfType(int(random() % 4)));
            markers.back()->setScaleId(i + 1);
            SetMarkerFirstFieldId(*markers.back(), i + 1);
        }
        for (int i = 0; i < kMarkers; ++i) {
            movers.emplace_back(editortest::newMarkerOfType(int(random() % 4)));
            movers.back()->setScaleId(1 + int(random() % kMarkers));
            SetMarkerFirstFieldId(*movers.back(), 1 + int(random() % kMarkers));
        }
    }
};

void BM_ShiftIdsByMarkerWalk(benchmark::State& state) {
    ShiftFixture f;
    KtList<TempMarker*> list;
    for (const std::unique_ptr<TempMarker>& m : f.markers)
        list.append(m.get());
    int k = 0;
    for (auto _ : state) {
        // Up and down again, so that the ids stay where the movers find them.
        for (const std::unique_ptr<TempMarker>& mover : f.movers)
            ProbSpecModel::shiftMarkerIds(mover.get(), list, (k++ & 1) ? -1 : 1);
        benchmark::DoNotOptimize(list.head());
    }
}

void BM_ShiftIdsInTable(benchmark::State& state) {
    ShiftFixture f;
    MarkerIdTable table;
    for (const std::unique_ptr<TempMarker>& m : f.markers)
        table.attach(m.get());
    int k = 0;
    for (auto _ : state) {
        for (const std::unique_ptr<TempMarker>& mover : f.movers)
            table.shift(mover->scaleId(), mover->isFixed(), MarkerFirstFieldIdOf(*mover),
                        (k++ & 1) ? -1 : 1);
        benchmark::DoNotOptimize(table.count());
    }
}

BENCHMARK(BM_ShiftIdsByMarkerWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShiftIdsInTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormatMarkerRows)->Arg(60)->Arg(kReals)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnprintfRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddMarkers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddMarkersInGroupOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewMarkers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedVectorInsert)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Each iteration frees and makes again some 400 KB of markers. Left to itself, glibc hands
    // the freed top of the heap back to the kernel at the end of an iteration whenever the freed
    // blocks happen to merge, and the next iteration's page faults then time the kernel (two to
    // three times the making of the markers), depending on how the blocks lay rather than on the
    // code. Every benchmark here runs with the freed memory kept.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_FormatMarkerRows/600", "BM_SnprintfRows");
    reporter.printRatio("BM_FormatMarkerRows/600", "BM_FormatMarkerRows/60");
    reporter.printRatio("BM_AddMarkers", "BM_SortedVectorInsert");
    reporter.printRatio("BM_AddMarkersInGroupOrder", "BM_SortedVectorInsert");
    reporter.printRatio("BM_NewMarkers", "BM_SortedVectorInsert");
    reporter.printRatio("BM_ShiftIdsByMarkerWalk", "BM_ShiftIdsInTable");
    reporter.printAim("adding markers", "BM_AddMarkers", "BM_SortedVectorInsert", 5.0);
    return 0;
}
