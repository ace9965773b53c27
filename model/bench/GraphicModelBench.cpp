// Timings of the graphic model file and the model's bulk operations, each beside a plain
// reference in the same run: reading a version-2 file of 40 bodies, 1,000,000 coordinates and
// 2,000,000 strip triangles with flex weights on half the vertices (reference: a strtof pass
// over the same bytes that builds no objects), with the peak memory of the read; saving it as
// version 2 and its meshes as version 1; removing 50,000 polygons through the search and the
// map indexer; and copying a model (reference: a memcpy of as many bytes as its vertices hold).
#include "model/KaElementMapIndexer.h"
#include "model/KaGraphicModel.h"
#include "toolkit/KtMessageList.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kBodies = 40;
const int kCoordinates = 1000000;
const int kTriangles = 2000000;
const int kStripLength = 52; // 50 triangles a strip

// A private directory for the generated and saved files, removed at exit.
struct Scratch {
    std::string path;
    // mkdtemp replaces the X characters of the pattern in place, so the array holds the real name
    // afterwards; when it fails, the files go straight into /tmp.
    Scratch() {
        char pattern[] = "/tmp/graphic-model-bench-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
    }
    // rmdir takes only an empty directory, so the files must go first. Names that were not written
    // in this run just make std::remove fail, which is ignored. A benchmark that saves under a new
    // name has to add it here.
    ~Scratch() {
        for (const char* name : {"bench.kgm", "saved.kgm", "saved_v1.kgm"})
            std::remove(file(name).c_str());
        rmdir(path.c_str());
    }
    std::string file(const char* name) const { return path + "/" + name; }
};

// Created at the first call and destroyed at normal program exit, which is when the files are
// removed.
Scratch& scratch() {
    static Scratch dir;
    return dir;
}

// The generated version-2 file.
const std::string& modelPath() {
    // The lambda runs once, at the first call, so all benchmarks share one file. The stream is
    // closed when the lambda returns, before a caller can open the path.
    static std::string path = [] {
        std::string p = scratch().file("bench.kgm");
        std::ofstream out(p);
        out << "Kyn Graphic Model File\nv2.00\n";
        // B0 comes first as the root under GLOBAL; the other 39 bodies name it as their parent.
        for (int b = 0; b < kBodies; ++b)
            out << "BODY {\n  NAME: B" << b << "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 " << b
                << " 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " << (b ? "B0" : "GLOBAL")
                << "\n}\n";
        out << "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.8 0.6 0.5\n}\n";
        // 1,000,000 coordinates over 40 bodies make 25,000 each; 2,000,000 triangles at 50 a strip
        // make 40,000 strips, or 1,000 for each body.
        int perBody = kCoordinates / kBodies;
        int strips = kTriangles / (kStripLength - 2) / kBodies;
        char line[96];
        for (int b = 0; b < kBodies; ++b) {
            out << "VERTICES {\n  NAME: B" << b << "_vertices\n  COORDINATES {\n";
            for (int i = 0; i < perBody; ++i) {
                std::snprintf(line, sizeof line, "    %.4f %.4f %.4f\n", i * 0.001, b * 0.5,
                              (i % 97) * 0.01);
                out << line;
            }
            out << "  }\n";
            // B0 gets no weights, as the FLEX block of the others refers to it. Vertex numbers are
            // 1-based and step by two: 1, 3, up to 24,999, so 12,500 weights of 0.5 per body.
            if (b) {
                out << "  EFFECTS {\n    FLEX {\n      BODY: B0\n      WEIGHTS {\n";
                for (int i = 1; i <= perBody; i += 2)
                    out << "        0.5 " << i << "\n";
                out << "      }\n    }\n  }\n";
            }
            out << "}\nGEOMETRY {\n  BODY: B" << b << "\n  VERTICES: B" << b
                << "_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    TRIANGLE_STRIPS {\n";
            for (int s = 0; s < strips; ++s) {
                out << "     ";
                // Each strip starts 50 vertices after the last, so strip 0 lists 1 to 52 and strip
                // 1 lists 51 to 102. The remainder by 24,948 keeps the start at 24,947 or less, so
                // the highest number written is 24,999, within the body's 25,000. A body must have
                // more than kStripLength vertices for this to work.
                int start = (s * (kStripLength - 2)) % (perBody - kStripLength);
                for (int k = 0; k < kStripLength; ++k)
                    out << ' ' << start + k + 1;
                out << "\n";
            }
            out << "    }\n  }\n}\n";
        }
        return p;
    }();
    return path;
}

// Binary mode keeps the byte count exact for the rates. A file that cannot be opened gives an
// empty string.
std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// On Linux ru_maxrss is in kilobytes. It is the high-water mark of the whole process and does not
// fall when memory is freed, so earlier work in the run can hide the peak of a later read.
long peakKilobytes() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The file is read at the first call and the model is then shared. Callers fetch it ahead of their
// timing loop to keep the read out of their figures, and get it const because later benchmarks use
// the same object.
const KaGraphicModel& loadedModel() {
    static KaGraphicModel model;
    if (model.hasNoBodies()) {
        model.readFile(modelPath().c_str());
        KtDefaultMessageList.clear();
    }
    return model;
}

void BM_ReadV2File(benchmark::State& state) {
    const std::string& path = modelPath();
    // Taken after modelPath(), so that generating the file does not count as growth caused by the
    // read.
    long before = peakKilobytes();
    std::size_t vertices = 0;
    for (auto _ : state) {
        KaGraphicModel model;
        // The mark limits the error test to messages added by this read.
        KtMessageMark mark = KtDefaultMessageList.mark();
        model.readFile(path.c_str());
        if (KtDefaultMessageList.errorSince(mark) || model.tmeshes.empty()) {
            std::string text = "no triangle meshes";
            if (KtDefaultMessageList.first()) {
                text.clear();
                for (const KtMessage* m = KtDefaultMessageList.first(); m; m = m->next())
                    text += std::string(m->text().chars()) + " | ";
            }
            state.SkipWithError(("the generated file did not read: " + text).c_str());
        }
        // Noted while the model is alive, since it is destroyed at the end of each pass and the
        // counter is set after the loop.
        vertices = std::size_t(model.numVertices());
        KtDefaultMessageList.clear();
    }
    state.counters["peak_MB"] = double(peakKilobytes()) / 1024.0;
    state.counters["peak_growth_MB"] = double(peakKilobytes() - before) / 1024.0;
    // Counts sizeof(KaVertex) per vertex, so anything a vertex keeps elsewhere on the heap is left
    // out.
    state.counters["vertex_payload_MB"] = double(vertices * sizeof(KaVertex)) / 1048576.0;
    // The file is loaded again just for its size. This has to stay below the peak counters,
    // because holding the whole text could raise the peak they report.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wholeFile(path).size()));
}
BENCHMARK(BM_ReadV2File)->Unit(benchmark::kMillisecond)->Iterations(2);

// The reference: every number of the same bytes through strtof, no objects built.
void BM_PlainParseWithStrtof(benchmark::State& state) {
    std::string text = wholeFile(modelPath());
    for (auto _ : state) {
        double sum = 0;
        const char* p = text.c_str();
        const char* end = p + text.size();
        while (p < end) {
            char* next;
            float v = std::strtof(p, &next);
            // Nothing was parsed here, so one character is skipped; without the step the loop
            // would stay at the first letter or brace. In "B12" the B is skipped and 12 is then
            // read as a number.
            if (next == p) {
                ++p;
                continue;
            }
            sum += v;
            p = next;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlainParseWithStrtof)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WriteV2File(benchmark::State& state) {
    const KaGraphicModel& model = loadedModel();
    std::string path = scratch().file("saved.kgm");
    for (auto _ : state) {
        // Each pass writes over the same file.
        model.writeV2File(path.c_str());
        KtDefaultMessageList.clear();
    }
}
BENCHMARK(BM_WriteV2File)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WriteMeshesAsV1(benchmark::State& state) {
    const KaGraphicModel& model = loadedModel();
    std::string path = scratch().file("saved_v1.kgm");
    for (auto _ : state) {
        model.writeV1File(path.c_str());
        KtDefaultMessageList.clear();
    }
}
BENCHMARK(BM_WriteMeshesAsV1)->Unit(benchmark::kMillisecond)->Iterations(2);

// A body of 100,000 triangles from which 50,000 are removed one at a time.
KaGraphicModel& polygonModel() {
    // One static model is emptied and refilled on each call, because the benchmark removes half of
    // its polygons.
    static KaGraphicModel model;
    model.clear();
    model.addReferenceSystemZero();
    model.createBody(1, 0, "Body", KtCoordSystem());
    model.addMaterial(KaMaterial());
    KaPolygon p;
    KtDArray<KaVertex> v;
    v.resize(3);
    for (int i = 0; i < 100000; ++i) {
        v[0].x = float(i);
        p.setVertices(v);
        p.bodyId = 1;
        // The same pointer goes into the model's list and into body 1's, so both start in the same
        // order. Each polygon needs its own heap object; p is just the template.
        KaPolygon* copy = new KaPolygon(p);
        model.polygons.push_back(copy);
        model.body(1)->appendPolygon(copy);
    }
    return model;
}

template <bool UseMap> void BM_RemovePolygons(benchmark::State& state) {
    for (auto _ : state) {
        // Rebuilding 100,000 polygons would swamp the removals, so the clock is stopped for it.
        state.PauseTiming();
        KaGraphicModel& model = polygonModel();
        state.ResumeTiming();
        if (UseMap) {
            // Built with the clock running, so the cost of setting up the map counts against its
            // gain.
            KaElementMapIndexer<KaPolygon> indexer(model.polygons);
            for (int i = 0; i < 50000; ++i)
                model.removePolygon(1, int((i * 7919L) % (100000 - i)), indexer);
        } else {
            // The same index sequence as the map variant, so the two timings differ by the indexer
            // alone.
            for (int i = 0; i < 50000; ++i)
                model.removePolygon(1, int((i * 7919L) % (100000 - i)));
        }
    }
}
BENCHMARK(BM_RemovePolygons<false>)
    ->Name("BM_RemovePolygonsSearchIndexer")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RemovePolygons<true>)
    ->Name("BM_RemovePolygonsMapIndexer")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_CopyModel(benchmark::State& state) {
    const KaGraphicModel& model = loadedModel();
    for (auto _ : state) {
        // The copy is destroyed at the end of each pass, so the time covers destruction as well as
        // copying.
        KaGraphicModel copy(model);
        benchmark::DoNotOptimize(copy.tmeshes.data());
    }
}
BENCHMARK(BM_CopyModel)->Unit(benchmark::kMillisecond)->Iterations(2);

// The reference: as many bytes as the model's vertices occupy, copied with memcpy.
void BM_MemcpyOfTheVertexBytes(benchmark::State& state) {
    std::size_t bytes = std::size_t(loadedModel().numVertices()) * sizeof(KaVertex);
    // Filling both buffers here touches their memory ahead of the loop, so the timing shows the
    // copy and not the first use of fresh pages.
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_MemcpyOfTheVertexBytes)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
