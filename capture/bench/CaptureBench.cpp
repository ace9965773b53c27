// A take of 20,000 frames by 16 cameras by 80 globs (VANDRA_BENCH_FRAMES sets another frame
// count): reading and writing both raw data forms beside a plain read of the same bytes and,
// for text, a plain strtof loop over them; random access to 1,000 frames through the frame
// index; and reading the matching glob-id file whole. The ratios are printed at the end.
#include "capture/KhGIDFrameCam.h"
#include "capture/KhRDReader.h"
#include "capture/KhRawData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/BenchmarkRatios.h"

namespace {

// With 80 globs per camera a frame has 1280 globs. In the binary form its cameras take 16 * (2 +
// 80 * 4) = 5152 bytes, about 103 MB over 20,000 frames.
const int kCameras = 16;
const int kGlobs = 80;

// atoi gives 0 for text that is not a number, so an unset, malformed, zero or negative setting
// falls back to 20000. The benchmarks compare results against this value, so the variable must not
// change during a run.
int frameCount() {
    const char* text = std::getenv("VANDRA_BENCH_FRAMES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 20000;
}

// The take and its files, made once, removed at exit.
struct Take {
    std::string dir;
    std::string text, binary, gids;
    KhRawData data;
    KhGIDRecords records;

    Take() {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/capture-bench-XXXXXX";
        dir = mkdtemp(pattern);
        text = dir + "/take.raw";
        binary = dir + "/take.rawb";
        gids = dir + "/take.gid";
        // The fixed seed gives the same take on each run, which keeps timings comparable.
        std::mt19937 gen(1);
        // Stays below 511.99, the largest coordinate the binary form can hold, so none is clamped.
        std::uniform_real_distribution<float> coordinate(0, 511);
        const int frames = frameCount();
        data.cameraCount = kCameras;
        data.frames.resize(frames);
        for (int f = 1; f <= frames; ++f) {
            KhRDFrame* frame = new KhRDFrame;
            frame->number = f;
            frame->setCameraCount(kCameras);
            for (int c = 0; c < kCameras; ++c) {
                KhRDCamera* camera = new KhRDCamera(c + 1);
                camera->globs.resize(kGlobs);
                for (int g = 0; g < kGlobs; ++g)
                    camera->globs[g] = KhRDGlob{3 + g % 20, coordinate(gen), coordinate(gen)};
                frame->cameras[c] = camera;
                KhGIDFrameCam* ids = new KhGIDFrameCam(f, c + 1);
                ids->globIds.resize(kGlobs);
                for (int g = 0; g < kGlobs; ++g)
                    ids->globIds[g] = short((g * 7 + c) % 120);
                records.append(ids);
            }
            data.frames[f - 1] = frame;
        }
        data.frameCount = frames;
        // save takes no form argument, so the form is set on the data before each call.
        data.form = KhRDTextForm;
        data.save(text.c_str());
        data.form = KhRDBinaryForm;
        data.save(binary.c_str());
        KhGIDFrameCam::save(gids.c_str(), records);
        KtDefaultMessageList.printToStderr();
    }
    // The records are held by pointer and are freed explicitly.
    ~Take() {
        KhGIDFrameCam::clearAll(records);
        // FTW_DEPTH visits the contents before the directory, which remove can delete only once it
        // is empty. FTW_PHYS keeps the walk from following symbolic links.
        nftw(
            dir.c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 8,
            FTW_DEPTH | FTW_PHYS);
    }
};

// The first call builds the take and writes its files, which is slow; later calls return the same
// object. Its destructor runs at normal exit.
Take& take() {
    static Take t;
    return t;
}

std::string readBytes(const std::string& path) {
    std::string out;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return out;
    out.resize(size_t(lseek(fd, 0, SEEK_END)));
    lseek(fd, 0, SEEK_SET);
    size_t done = 0;
    // read may return fewer bytes than asked for, so it is repeated until the file is complete, or
    // until it ends or fails.
    while (done < out.size()) {
        const ssize_t n = read(fd, &out[done], out.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fd);
    return out;
}

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = state.range(0) ? take().binary : take().text;
    for (auto _ : state) {
        std::string bytes = readBytes(path);
        benchmark::DoNotOptimize(bytes.data());
        state.SetBytesProcessed(state.bytes_processed() + int64_t(bytes.size()));
    }
}

// Every number of the text file through strtof, the floor for a text reader.
void BM_TextStrtofLoop(benchmark::State& state) {
    for (auto _ : state) {
        const std::string bytes = readBytes(take().text);
        const char* p = bytes.c_str();
        char* end;
        float sum = 0;
        for (;;) {
            const float v = std::strtof(p, &end);
            // strtof leaves end at p when it finds no number, which is how the end of the text is
            // noticed.
            if (end == p)
                break;
            sum += v;
            p = end;
        }
        // Keeps the sum in use, so the compiler cannot drop the conversions being measured.
        benchmark::DoNotOptimize(sum);
    }
}

void BM_ReadRawData(benchmark::State& state) {
    const std::string& path = state.range(0) ? take().binary : take().text;
    for (auto _ : state) {
        // Made anew in each round, so the time includes allocating and freeing the whole take.
        KhRawData d;
        d.read(path.c_str());
        // Frames are numbered from 1 without gaps, so the array length equals the number of
        // frames.
        if (d.frames.count() != frameCount())
            state.SkipWithError("read failed");
    }
}

void BM_WriteRawData(benchmark::State& state) {
    const std::string path = take().dir + "/written.raw";
    KhRawData& d = take().data;
    // Changes the shared take, so the form is set here for each run rather than assumed.
    d.form = state.range(0) ? KhRDBinaryForm : KhRDTextForm;
    for (auto _ : state)
        if (!d.save(path.c_str()))
            state.SkipWithError("save failed");
}

void BM_RandomFrames(benchmark::State& state) {
    const std::string& path = state.range(0) ? take().binary : take().text;
    KhRDReader reader(path.c_str());
    // Done before the timed loop, so only finding and reading the frames is measured;
    // BM_BuildIndex times the index.
    reader.buildIndex();
    std::mt19937 gen(2);
    std::uniform_int_distribution<int> number(1, frameCount());
    KhRDFrame frame;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            if (!reader.readFrame(number(gen), frame))
                state.SkipWithError("frame read failed");
    }
}

void BM_BuildIndex(benchmark::State& state) {
    const std::string& path = state.range(0) ? take().binary : take().text;
    for (auto _ : state) {
        // A new reader for each round, so that no index from an earlier one can be reused.
        KhRDReader reader(path.c_str());
        reader.buildIndex();
        if (reader.index.count() != frameCount())
            state.SkipWithError("index failed");
    }
}

void BM_ReadAllGlobIds(benchmark::State& state) {
    for (auto _ : state) {
        KhGIDRecords records;
        KhGIDFrameCam::readFile(take().gids.c_str(), records);
        // One record per frame and camera: 320,000 for the default take.
        if (records.count() != frameCount() * kCameras)
            state.SkipWithError("glob-id read failed");
        KhGIDFrameCam::clearAll(records);
    }
}

// The floor for BM_ReadAllGlobIds: the same bytes, without any parsing.
void BM_PlainReadGlobIds(benchmark::State& state) {
    for (auto _ : state) {
        std::string bytes = readBytes(take().gids);
        benchmark::DoNotOptimize(bytes.data());
    }
}

// Arguments: 0 text, 1 binary.
BENCHMARK(BM_PlainRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextStrtofLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadRawData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteRawData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
// The iteration count becomes part of the benchmark's name, so changing it here means changing the
// names in main too.
BENCHMARK(BM_BuildIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RandomFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainReadGlobIds)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadAllGlobIds)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios\n");
    // The names must match the registered ones in full, with argument and iteration suffix: /0 is
    // the text form, /1 the binary.
    reporter.printRatio("BM_ReadRawData/0/iterations:3", "BM_TextStrtofLoop/iterations:3");
    reporter.printRatio("BM_BuildIndex/1/iterations:1", "BM_ReadRawData/1/iterations:3");
    reporter.printAim("frame index of the text file against reading it whole",
                      "BM_BuildIndex/0/iterations:1", "BM_ReadRawData/0/iterations:3", 1.0);
    benchmark::Shutdown();
    return 0;
}
