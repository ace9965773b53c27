// Timings of the version-2 model definition file on a large generated model (40 bodies,
// 1,000,000 coordinates, 2,000,000 triangles, flex weights on half the vertices): reading it
// into a definition and writing it out again, beside two references over the same bytes in the
// same run: a plain parse (strtof for reals, strtol for integers, no objects) and a plain read
// of the file. bytes_per_second gives the rate of each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "model/KaModelData.h"
#include "model/KaModelDataLexer.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtMessageList.h"

namespace {

const int kBodies = 40;
const int kCoordinates = 1000000;
const int kTriangles = 2000000;

// The random sequence starts from a fixed value, so repeated runs of one build time the same text.
std::string generate() {
    std::string s = "Kyn Graphic Model File\nv2.00\nMATERIALS: EXTERNAL\n";
    const int perBody = kCoordinates / kBodies;
    const int trianglesPerBody = kTriangles / kBodies;
    // snprintf cuts text that does not fit without any sign here. The longest block below stays
    // under 120 characters; enlarge the buffer before adding lines to one.
    char line[128];
    unsigned seed = 12345;
    // A linear congruential step whose unsigned overflow simply wraps. Bits 8 to 23 are returned,
    // giving 0 to 65,535.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffff;
    };
    for (int b = 0; b < kBodies; ++b) {
        std::snprintf(line, sizeof line,
                      "BODY {\n  NAME: B%d\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n"
                      "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: %s\n}\n",
                      b, b == 0 ? "GLOBAL" : "B0");
        s += line;
    }
    for (int b = 0; b < kBodies; ++b) {
        std::snprintf(line, sizeof line, "VERTICES {\n  NAME: B%d_vertices\n  COORDINATES {\n", b);
        s += line;
        for (int i = 0; i < perBody; ++i) {
            // The divisors set the ranges: x runs from -32 to just under 32, y from 0 to just
            // under 16, z from 0 down to just above -128.
            std::snprintf(line, sizeof line, "    %g %g %g\n", next() / 1024.0 - 32.0,
                          next() / 4096.0, -(next() / 512.0));
            s += line;
        }
        s += "  }\n  EFFECTS {\n    FLEX {\n      BODY: B0\n      WEIGHTS {\n";
        // Every second vertex, by 1-based number, gets a weight between 0 and 0.999. This includes
        // B0, whose block names B0 itself.
        for (int i = 1; i <= perBody; i += 2) {
            std::snprintf(line, sizeof line, "        %g %d\n", (next() % 1000) / 1000.0, i);
            s += line;
        }
        s += "      }\n    }\n  }\n}\n";
    }
    for (int b = 0; b < kBodies; ++b) {
        std::snprintf(line, sizeof line,
                      "GEOMETRY {\n  BODY: B%d\n  VERTICES: B%d_vertices\n  MATERIAL_GROUP {\n"
                      "    MATERIAL: skin\n    POLYGONS {\n",
                      b, b);
        s += line;
        for (int t = 0; t < trianglesPerBody; ++t) {
            // With 25,000 vertices in a body, a lies between 1 and 24,998, so a + 2 is at most
            // 25,000 and each corner names an existing vertex.
            int a = 1 + int(next() % unsigned(perBody - 2));
            std::snprintf(line, sizeof line, "      %d %d %d\n", a, a + 1, a + 2);
            s += line;
        }
        s += "    }\n  }\n}\n";
    }
    return s;
}

struct Fixture {
    // Members are initialised before the constructor body runs, so the text is complete when it is
    // written to the file.
    std::string text = generate();
    std::string path;
    Fixture() {
        char templ[] = "/tmp/model-bench.XXXXXX";
        // mkstemp creates the file and returns it open. The descriptor is closed at once because
        // the stream below opens the file again by name.
        int fd = mkstemp(templ);
        if (fd >= 0)
            close(fd);
        path = templ;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a benchmark reads it.
        std::ofstream(path, std::ios::binary) << text;
    }
    ~Fixture() { std::remove(path.c_str()); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// All rates use the size of the generated text, also for the write benchmark, whose own output is
// not measured.
void rate(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().text.size()));
}

void BM_ReadDefinition(benchmark::State& state) {
    fixture(); // generated before the timing starts
    for (auto _ : state) {
        KtCompIFStream in;
        in.open(fixture().path.c_str(), &KtDefaultMessageList);
        KaModelData d;
        // The contents are read only after the header is accepted. Otherwise the definition stays
        // empty and the geometry count below reports the failure.
        if (KaReadModelDataHeader(in, nullptr, &KtDefaultMessageList))
            d.readContents(in, KtStr("/tmp"));
        bool failed = KtDefaultMessageList.first() && KtDefaultMessageList.first()->isError();
        if (failed || d.geometries.count() != kBodies)
            state.SkipWithError("the definition did not read");
        // Clearing after each pass keeps first() from returning a message of an earlier pass.
        KtDefaultMessageList.clear();
        benchmark::DoNotOptimize(d.vertexSets.items());
    }
    rate(state);
}
BENCHMARK(BM_ReadDefinition)->Unit(benchmark::kMillisecond);

void BM_WriteDefinition(benchmark::State& state) {
    KaModelData d;
    {
        // The stream holds its own copy of the text; the inner block frees it before the timing
        // starts.
        std::istringstream in(fixture().text);
        KaReadModelDataHeader(in, nullptr, &KtDefaultMessageList);
        d.readContents(in, KtStr("/tmp"));
        KtDefaultMessageList.clear();
    }
    std::string out = fixture().path + ".out";
    for (auto _ : state) {
        // The file is truncated and rewritten in each pass, and closing it at the end of the pass
        // puts the final flush inside the timing.
        std::ofstream os(out, std::ios::binary);
        d.write(os);
    }
    std::remove(out.c_str());
    rate(state);
}
BENCHMARK(BM_WriteDefinition)->Unit(benchmark::kMillisecond);

// The reference parse: every number of the text read with strtof or strtol, nothing stored.
void BM_PlainParse(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        const char* p = fixture().text.c_str();
        double sum = 0;
        while (*p) {
            char c = *p;
            if ((c >= '0' && c <= '9') || c == '-') {
                const char* q = p;
                // Finds the end of the token, so that the search for a point or exponent does not
                // run into the next number.
                while (*q && *q != ' ' && *q != '\n')
                    ++q;
                char* end = nullptr;
                // "-0.5" and "1e-05" go to strtof, "17" to strtol. The tail of a name such as
                // B0_vertices also goes to strtof because of its e, and gives 0.
                if (std::memchr(p, '.', size_t(q - p)) || std::memchr(p, 'e', size_t(q - p)))
                    sum += std::strtof(p, &end);
                else
                    sum += double(std::strtol(p, &end, 10));
                // A minus sign without digits leaves end at p; moving on by one character then
                // prevents an endless loop.
                p = end > p ? end : p + 1;
            } else {
                ++p;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    rate(state);
}
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);

void BM_PlainFileRead(benchmark::State& state) {
    // Allocated once, outside the timing, and one byte larger than the file, so a single fread can
    // take all of it.
    std::string buffer(fixture().text.size() + 1, '\0');
    for (auto _ : state) {
        std::FILE* f = std::fopen(fixture().path.c_str(), "rb");
        size_t n = f ? std::fread(&buffer[0], 1, buffer.size(), f) : 0;
        if (f)
            std::fclose(f);
        benchmark::DoNotOptimize(n);
    }
    rate(state);
}
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
