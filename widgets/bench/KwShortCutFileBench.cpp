// Loading and saving a short-cut file of 500 blocks, each beside its plain counterpart over the
// same bytes: a KtReadTag pass over the file read into memory, and the bytes written with one
// stream write. The ratios are printed after the report.
#include <benchmark/benchmark.h>

#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwShortCut.h"
#include "widgets/KwShortCutFile.h"

namespace {

const int blockCount = 500;

ScratchDir& scratch() {
    static ScratchDir dir;
    return dir;
}

std::string savedPath() {
    return scratch().file("table.cut");
}

// 500 functions, every key of the table and the letters with a mix of modifiers, each key
// once, and a few functions without key.
void fillTable() {
    int made = 0;
    for (int modifiers = 0; made < blockCount; ++modifiers) {
        for (int i = 0; i < KwKeyTableSize() && made < blockCount; ++i) {
            std::string name = "Function \"" + std::to_string(made) + "\" of the menu";
            if (made % 50 == 0)
                KwAddShortCutFunction(name.c_str());
            else
                KwAddShortCut(name.c_str(), KwKeyTable()[i].keysym, modifiers & 13);
            ++made;
        }
    }
}

// The top-level entries after the two header lines, read by KtReadTag from the bytes in memory.
int plainPass(const std::string& bytes) {
    size_t start = bytes.find('\n', bytes.find('\n') + 1) + 1;
    KtISStream is(bytes.c_str() + start);
    KtMessageList list;
    int tags = 0;
    for (;;) {
        KtStr tag, value;
        if (!KtReadTag(is, &tag, &value, nullptr, &list) || tag.isNull())
            break;
        ++tags;
    }
    return tags;
}

void prepare() {
    static bool done = false;
    if (done)
        return;
    fillTable();
    if (!KwSaveShortCuts(savedPath().c_str())) {
        KtDefaultMessageList.printToStderr();
        std::abort();
    }
    // Both sides must read the whole file.
    int tags = plainPass(testsupport::readWhole(savedPath()));
    if (tags != blockCount) {
        std::fprintf(stderr, "the plain pass read %d blocks of %d\n", tags, blockCount);
        std::abort();
    }
    done = true;
}

void BM_LoadShortCuts(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        bool loaded = KwLoadShortCuts(savedPath().c_str());
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_PlainReadTagPass(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        int tags = plainPass(testsupport::readWhole(savedPath()));
        benchmark::DoNotOptimize(tags);
    }
}

void BM_SaveShortCuts(benchmark::State& state) {
    prepare();
    std::string path = scratch().file("again.cut");
    for (auto _ : state) {
        bool saved = KwSaveShortCuts(path.c_str());
        benchmark::DoNotOptimize(saved);
    }
}

void BM_PlainStreamWrite(benchmark::State& state) {
    prepare();
    std::string bytes = testsupport::readWhole(savedPath());
    std::string path = scratch().file("plain.cut");
    for (auto _ : state) {
        std::ofstream os(path, std::ios::binary | std::ios::trunc);
        os.write(bytes.data(), std::streamsize(bytes.size()));
        os.close();
        benchmark::DoNotOptimize(os.good());
    }
}

BENCHMARK(BM_LoadShortCuts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReadTagPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveShortCuts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStreamWrite)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (%d blocks)\n", blockCount);
    reporter.printRatio("BM_LoadShortCuts", "BM_PlainReadTagPass");
    reporter.printRatio("BM_SaveShortCuts", "BM_PlainStreamWrite");
    benchmark::Shutdown();
    return 0;
}
