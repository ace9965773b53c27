// Loading the large generated problem (108 bodies, 390 markers) in the main window with
// loadProbSpec, beside reading the same ".psp" and member files with the readers of the
// command-line "info" run (descriptor, problem definition, body definition, limits, scaling
// definition) alone. The ratio is what reading the graphic model and building the editing
// model, the scene and the editor's lists cost on top of that; the graphic model's read alone
// is timed beside them. ratio_plain is the load against plain passes over the bytes of all its
// files (the graphic model's numbers through strtof, the others' lines counted); growth4 is the
// load of the same problem whose model has four times the triangles (each one split in four)
// against the load of the large one; peak_MB_per_model_MB is the most memory a load of that
// problem takes above what the process held before it, per MB of its model file;
// model_read_strtof (and ...4 for the model four times as large) is the graphic model's read
// against a plain strtof pass over the same file. Under a
// private X server, in a scratch workspace.
#include "app/tests/AppTestSupport.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/testsupport/FixtureProblems.h"
#include "gl/testsupport/GLTestContext.h"
#include "model/KaGraphicModel.h"
#include "model/KaVertex.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbSpec.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtMessageList.h"

namespace {

using Clock = std::chrono::steady_clock;

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
long statusKilobytes(const char* name) {
    long value = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t n = std::strlen(name);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, name, n) == 0 && line[n] == ':')
                value = std::atol(line + n + 1);
        std::fclose(f);
    }
    return value;
}

// Starts a new peak of the resident memory at what the process holds now; false when the
// system does not let a process do so.
bool resetPeakMemory() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// The whole file, or an empty string when it does not open.
std::string fileBytes(const char* path) {
    std::string bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        char chunk[1 << 16];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

// Every number of the text through strtof, nothing built; the sum keeps the pass alive.
double strtofPass(const std::string& text) {
    double sum = 0;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        const char c = *p;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            char* after = nullptr;
            sum += double(std::strtof(p, &after));
            p = after > p ? after : p + 1;
        } else {
            ++p;
        }
    }
    return sum;
}

// The triangles of the model split in four at their edge midpoints, body by body.
void quadrupleTriangles(KaGraphicModel& model) {
    for (int id = 1; id < model.bodies.count(); ++id) {
        KaBody* body = model.body(id);
        if (!body)
            continue;
        std::vector<KaPolygon*> split;
        for (KaPolygon* p : body->polygons) {
            const KtDArray<KaVertex>& v = p->vertices();
            if (v.count() != 3)
                continue;
            KtPoint corner[3], middle[3];
            for (int k = 0; k < 3; ++k)
                corner[k] = v[k].position();
            for (int k = 0; k < 3; ++k)
                middle[k] = (corner[k] + corner[(k + 1) % 3]) * 0.5f;
            const KtPoint* parts[4][3] = {{&corner[0], &middle[0], &middle[2]},
                                          {&middle[0], &corner[1], &middle[1]},
                                          {&middle[2], &middle[1], &corner[2]},
                                          {&middle[0], &middle[1], &middle[2]}};
            for (const auto& part : parts) {
                auto* q = new KaPolygon;
                q->bodyId = p->bodyId;
                q->materialId = p->materialId;
                KtDArray<KaVertex> corners;
                for (const KtPoint* at : part)
                    KaAppendVertex(corners, KaVertex(*at));
                q->setVertices(corners);
                split.push_back(q);
            }
        }
        model.removePolygons(id);
        model.addPolygons(id, split);
        for (KaPolygon* q : split)
            delete q;
    }
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Setup {
    std::unique_ptr<apptest::Workspace> workspace;
    std::unique_ptr<apptest::MainWindowShell> main;
    std::unique_ptr<apptest::DialogAnswerer> answerer;
    std::string psp, psp4;
    std::string why;
    bool ok = false;

    Setup() {
        if (!kwtest::testApp(&why))
            return;
        workspace = std::make_unique<apptest::Workspace>();
        if (!editortest::writeFixtureProblem(editortest::FixtureSize::Large,
                                             workspace->dir.path(), "large", &psp)) {
            why = "the large problem could not be written";
            return;
        }
        editortest::FixtureProblem four;
        editortest::buildFixture(editortest::FixtureSize::Large, four);
        quadrupleTriangles(four.model);
        if (!editortest::writeFixture(four, workspace->dir.path(), "large4",
                                      workspace->dir.path() + "/")) {
            why = "the large problem with four times the triangles could not be written";
            return;
        }
        psp4 = workspace->dir.path() + "/large4.psp";
        main = std::make_unique<apptest::MainWindowShell>();
        // Warnings and findings of the load come up as dialogs; OK goes on.
        answerer = std::make_unique<apptest::DialogAnswerer>(main->shell);
        ok = true;
    }

    // One load in the main window; false when it did not load.
    bool load(double& seconds) { return load(psp, seconds); }
    bool load(const std::string& path, double& seconds) {
        KtDefaultMessageList.clear();
        const auto start = Clock::now();
        const int result = main->window->files().loadProbSpec(KtStr(path.c_str()));
        seconds = secondsSince(start);
        return result == 1;
    }

    // The peak memory of one load of the problem above what the process held before it, in
    // MB per MB of its model file; 0 when it cannot be measured.
    double peakPerModelMB(const std::string& path) {
        KhProbSpec spec;
        spec.readFile(path.c_str(), &KtDefaultMessageList);
        const double modelMB = double(fileBytes(spec.model.path.chars()).size()) / 1048576.0;
        // A load first, so that what the window keeps between loads is there before the peak.
        double seconds = 0;
        if (modelMB <= 0 || !load(path, seconds))
            return 0;
        malloc_trim(0); // memory freed before counts as given back
        if (!resetPeakMemory())
            return 0;
        const long before = statusKilobytes("VmRSS");
        if (!load(path, seconds))
            return 0;
        const long peak = statusKilobytes("VmHWM");
        return peak > before ? double(peak - before) / 1024.0 / modelMB : 0;
    }

    // Plain passes over the bytes of the ".psp" and every member file: the graphic model's
    // numbers through strtof, the other files' lines counted. False when a file is missing.
    bool plainPasses(double& seconds) {
        KtDefaultMessageList.clear();
        KhProbSpec spec;
        spec.readFile(psp.c_str(), &KtDefaultMessageList);
        const auto start = Clock::now();
        double sum = 0;
        bool all = true;
        for (const KtFileTimestamp* member :
             {&spec.probDef, &spec.unscaledBodyDef, &spec.limits, &spec.scaleDef,
              &spec.searchParameters}) {
            const std::string bytes = fileBytes(member->path.chars());
            all = all && !bytes.empty();
            for (char c : bytes)
                sum += c == '\n';
        }
        const std::string own = fileBytes(psp.c_str());
        for (char c : own)
            sum += c == '\n';
        const std::string model = fileBytes(spec.model.path.chars());
        sum += strtofPass(model);
        seconds = secondsSince(start);
        benchmark::DoNotOptimize(sum);
        return all && !own.empty() && !model.empty();
    }

    // The same files through the readers alone; false after an error.
    bool read(double& seconds) {
        KtDefaultMessageList.clear();
        const auto start = Clock::now();
        KhProbSpec spec;
        spec.readFile(psp.c_str(), &KtDefaultMessageList);
        KhProbDefData probDef;
        KhBodyDefData bodyDef;
        KhSysVarLimits limits;
        KhScaleDefData scaleDef;
        probDef.readFile(spec.probDef.path.chars(), true);
        bodyDef.readFile(spec.unscaledBodyDef.path.chars(), &probDef, true);
        limits.readFile(spec.limits.path.chars(), true);
        scaleDef.readFile(probDef, spec.scaleDef.path.chars(), true);
        seconds = secondsSince(start);
        return !KtDefaultMessageList.newestIsError();
    }

    // The graphic model ("MODEL") of a problem through its reader alone, and a plain strtof
    // pass over the same bytes (their reading from the file included in both).
    bool readModel(const std::string& path, double& seconds, double& plainSeconds) {
        KtDefaultMessageList.clear();
        KhProbSpec spec;
        spec.readFile(path.c_str(), &KtDefaultMessageList);
        auto start = Clock::now();
        {
            KaGraphicModel model;
            model.readFile(spec.model.path.chars());
            seconds = secondsSince(start);
            if (KtDefaultMessageList.newestIsError() || model.numBodies() == 0)
                return false;
        }
        start = Clock::now();
        const std::string bytes = fileBytes(spec.model.path.chars());
        benchmark::DoNotOptimize(strtofPass(bytes));
        plainSeconds = secondsSince(start);
        return !bytes.empty();
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_LoadProbSpecBesideReading(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError(("no set-up: " + s.why).c_str());
        return;
    }
    kwtest::ModalDeadline deadline(600000);
    double loaded = 0, read = 0, model = 0, plain = 0, loaded4 = 0;
    double modelPlain = 0, model4 = 0, modelPlain4 = 0;
    int n = 0;
    for (auto _ : state) {
        double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
        if (!s.load(a)) {
            state.SkipWithError("the large problem did not load");
            return;
        }
        if (!s.plainPasses(d)) {
            state.SkipWithError("a file of the large problem is missing");
            return;
        }
        if (!s.load(s.psp4, e)) {
            state.SkipWithError("the large problem with four times the triangles did not load");
            return;
        }
        if (!s.read(b)) {
            state.SkipWithError("the readers failed on the large problem");
            return;
        }
        if (!s.readModel(s.psp, c, f) || !s.readModel(s.psp4, g, h)) {
            state.SkipWithError("the graphic model reader failed on the large problem");
            return;
        }
        state.SetIterationTime(a);
        loaded += a;
        read += b;
        model += c;
        plain += d;
        loaded4 += e;
        modelPlain += f;
        model4 += g;
        modelPlain4 += h;
        ++n;
    }
    state.counters["load_ms"] = loaded / n * 1000;
    state.counters["read_ms"] = read / n * 1000;
    state.counters["model_read_ms"] = model / n * 1000;
    state.counters["ratio"] = read > 0 ? loaded / read : 0;
    state.counters["ratio_plain"] = plain > 0 ? loaded / plain : 0;
    state.counters["growth4"] = loaded > 0 ? loaded4 / loaded : 0;
    state.counters["model_read_strtof"] = modelPlain > 0 ? model / modelPlain : 0;
    state.counters["model_read_strtof4"] = modelPlain4 > 0 ? model4 / modelPlain4 : 0;
    // After the timed loop: these loads are not part of the manual times.
    state.counters["peak_MB_per_model_MB"] = s.peakPerModelMB(s.psp);
    state.counters["peak4_MB_per_model_MB"] = s.peakPerModelMB(s.psp4);
}

BENCHMARK(BM_LoadProbSpecBesideReading)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    gltest::pinRasteriserThreads("4");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("goals: ratio_plain at most 5, growth4 at most 4.5, peak_MB_per_model_MB at most "
                "8.6 (half of 17.2), model_read_strtof and model_read_strtof4 at most 3\n");
    return 0;
}
