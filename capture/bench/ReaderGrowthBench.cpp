// Reading time over two sizes, for the readers whose cost could grow faster than their input:
// the glob-id file with its records in ascending and in descending frame order, and the
// calibration file with many camera blocks (each block appends to a dozen growable arrays).
// The ratios printed at the end compare four times the records with one time: about 4 is
// linear, about 16 would be quadratic.
#include "capture/KhCalibrationFileData.h"
#include "capture/KhGIDFrameCam.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <ftw.h>
#include <string>
#include <unistd.h>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

const int kCameras = 16;
const int kSmall = 2000;
const int kLarge = 4 * kSmall;

struct Files {
    std::string dir;
    Files() {
        char pattern[] = "/tmp/capture-growth-XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Files() {
        nftw(
            dir.c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 8,
            FTW_DEPTH | FTW_PHYS);
    }
    // A glob-id file of frames 1..frames by every camera, in ascending or descending order.
    std::string globIds(int frames, bool descending) {
        const std::string path =
            dir + "/ids-" + std::to_string(frames) + (descending ? "-down" : "-up") + ".gid";
        std::ofstream out(path);
        for (int i = 0; i < frames; ++i) {
            const int frame = descending ? frames - i : i + 1;
            for (int c = 1; c <= kCameras; ++c)
                out << frame << ' ' << c << "\n  1  2  3  4  5\n";
        }
        return path;
    }
    // A calibration file of that many camera blocks.
    std::string calibration(int cameras) {
        const std::string path = dir + "/cal-" + std::to_string(cameras) + ".cal";
        std::ofstream out(path);
        out << "Kyn Camera Calibration File\nv1.00\n";
        for (int c = 0; c < cameras; ++c)
            out << "CAMERA {\n  NAME: c" << c
                << "\n  DLT {\n    1.5\n    0\n    0\n    0.25\n    0\n    1\n    0\n    -0.5\n"
                   "    0\n    0\n    0.1\n  }\n  K: 0.25\n}\n";
        return path;
    }
};

Files& files() {
    static Files f;
    return f;
}

void BM_GlobIds(benchmark::State& state) {
    const int frames = int(state.range(0));
    const std::string path = files().globIds(frames, state.range(1) != 0);
    for (auto _ : state) {
        KhGIDRecords records;
        KhGIDFrameCam::readFile(path.c_str(), records);
        if (records.count() != frames * kCameras) {
            KtDefaultMessageList.printToStderr();
            state.SkipWithError("glob-id read failed");
        }
        KhGIDFrameCam::clearAll(records);
    }
}

void BM_Calibration(benchmark::State& state) {
    const int cameras = int(state.range(0));
    const std::string path = files().calibration(cameras);
    for (auto _ : state) {
        KhCalibrationFileData data;
        data.readFile(path.c_str());
        if (data.cameras.count() != cameras) {
            KtDefaultMessageList.printToStderr();
            state.SkipWithError("calibration read failed");
        }
    }
}

// Arguments: frames, then 0 ascending or 1 descending.
BENCHMARK(BM_GlobIds)
    ->Args({kSmall, 0})
    ->Args({kLarge, 0})
    ->Args({kSmall, 1})
    ->Args({kLarge, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calibration)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string small = std::to_string(kSmall), large = std::to_string(kLarge);
    for (const char* order : {"/0", "/1"})
        reporter.printRatio(("BM_GlobIds/" + large + order).c_str(),
                            ("BM_GlobIds/" + small + order).c_str());
    reporter.printRatio(("BM_Calibration/" + large).c_str(), ("BM_Calibration/" + small).c_str());
    return 0;
}
