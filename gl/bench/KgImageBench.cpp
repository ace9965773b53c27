// Timings of the image chain and the GL layer against the plain libraries: reading a 4096 x 4096
// TIFF and PNG through the chain beside plain LibTIFF and MagickCore reads of the same files,
// making and uploading a texture, and modelview pushes beyond GL's depth beside glPushMatrix.
// The ratios are printed at the end; loading plus upload should stay under 3 s.
// The test support (which brings GoogleTest) before the X and GL headers, whose macros
// would clash with it.
#include "toolkit/testsupport/ProcessTestSupport.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>
#include <tiffio.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "gl/KgImage.h"
#include "gl/KgTexture.h"
#include "gl/testsupport/GLTestContext.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/BenchmarkRatios.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

const int side = 4096;

struct Files {
    testsupport::ScratchDir dir;
    std::string tiff, png;
    Files() {
        tiff = dir.path() + "/big.tif";
        png = dir.path() + "/big.png";
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        // By full path: another convert may come first on PATH.
        testsupport::runTool({"convert", "-size", size, "gradient:red-blue", tiff});
        testsupport::runTool({"convert", tiff, png});
        KtDirectories::instance().setPluginDir((dir.path() + "/no-plugins").c_str());
    }
};

Files& files() {
    static Files f;
    return f;
}

void readThroughChain(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        int w = 0, h = 0, c = 0;
        KgPackedImage image = KgReadImageAsIs(path.c_str(), w, h, c, false);
        if (!image || w != side) {
            state.SkipWithError("the chain did not read the picture");
            KtDefaultMessageList.printToStderr();
            return;
        }
        benchmark::DoNotOptimize(image[0]);
        KgFreeImage(image);
    }
}

void BM_ChainTiff(benchmark::State& state) {
    readThroughChain(state, files().tiff);
}
void BM_ChainPng(benchmark::State& state) {
    readThroughChain(state, files().png);
}

void BM_PlainLibTiff(benchmark::State& state) {
    std::vector<uint32_t> raster(size_t(side) * side);
    TIFFSetWarningHandler(nullptr);
    for (auto _ : state) {
        TIFF* tiff = TIFFOpen(files().tiff.c_str(), "r");
        if (!tiff ||
            !TIFFReadRGBAImageOriented(tiff, side, side, raster.data(), ORIENTATION_BOTLEFT, 1)) {
            state.SkipWithError("LibTIFF did not read the picture");
            return;
        }
        TIFFClose(tiff);
        benchmark::DoNotOptimize(raster[0]);
    }
}

// The same read into a raster allocated for each picture, as a reader that hands the picture
// over must: its first touch of fresh memory is part of any such read.
void BM_PlainLibTiffFreshRaster(benchmark::State& state) {
    TIFFSetWarningHandler(nullptr);
    for (auto _ : state) {
        std::unique_ptr<uint32_t[]> raster(new uint32_t[size_t(side) * side]);
        TIFF* tiff = TIFFOpen(files().tiff.c_str(), "r");
        if (!tiff || !TIFFReadRGBAImageOriented(tiff, side, side, raster.get(),
                                                ORIENTATION_BOTLEFT, 1)) {
            state.SkipWithError("LibTIFF did not read the picture");
            return;
        }
        TIFFClose(tiff);
        benchmark::DoNotOptimize(raster[0]);
    }
}

void BM_PlainMagick(benchmark::State& state) {
    MagickCoreGenesis(nullptr, MagickFalse);
    for (auto _ : state) {
        ImageInfo* info = AcquireImageInfo();
        snprintf(info->filename, sizeof(info->filename), "%s", files().png.c_str());
        ExceptionInfo* exception = AcquireExceptionInfo();
        Image* image = ReadImage(info, exception);
        if (image) {
            const PixelPacket* p =
                GetVirtualPixels(image, 0, 0, image->columns, image->rows, exception);
            benchmark::DoNotOptimize(p);
            DestroyImage(image);
        }
        DestroyExceptionInfo(exception);
        DestroyImageInfo(info);
        if (!image) {
            state.SkipWithError("MagickCore did not read the picture");
            return;
        }
    }
}

bool haveContext() {
    return gltest::sharedGLContext() != nullptr;
}

void BM_CreateAndRealizeTexture(benchmark::State& state) {
    if (!haveContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        KgTexture* texture = KgCreateTexture(KgTextureFiles(files().png.c_str()), 0);
        if (!texture) {
            state.SkipWithError("no texture");
            return;
        }
        texture->realize();
        glFinish();
        KgClearTextureCache();
    }
}

void BM_DeepPushPop(benchmark::State& state) {
    if (!haveContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    KgMatrixMode(KgModelviewMatrix);
    KgLoadIdentity();
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            KgPushMatrix();
        for (int i = 64; i > 0; --i)
            KgPopMatrix(uint16_t(i));
    }
}

void BM_GLPushPop(benchmark::State& state) {
    if (!haveContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The same number of push and pop pairs as the deep run, within GL's 32 levels.
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 31; ++i)
                glPushMatrix();
            for (int i = 0; i < 31; ++i)
                glPopMatrix();
        }
        glPushMatrix(), glPushMatrix(), glPopMatrix(), glPopMatrix();
    }
}

BENCHMARK(BM_ChainTiff)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainLibTiff)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainLibTiffFreshRaster)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChainPng)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainMagick)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CreateAndRealizeTexture)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeepPushPop);
BENCHMARK(BM_GLPushPop);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    testsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios\n");
    reporter.printRatio("BM_ChainTiff/iterations:3", "BM_PlainLibTiff/iterations:3");
    reporter.printRatio("BM_ChainTiff/iterations:3", "BM_PlainLibTiffFreshRaster/iterations:3");
    reporter.printAim("TIFF through the chain against plain LibTIFF", "BM_ChainTiff/iterations:3",
                      "BM_PlainLibTiff/iterations:3", 2.0);
    reporter.printRatio("BM_ChainPng/iterations:3", "BM_PlainMagick/iterations:3");
    reporter.printRatio("BM_DeepPushPop", "BM_GLPushPop");
    const char* upload = "BM_CreateAndRealizeTexture/iterations:3";
    if (reporter.seconds.count(upload))
        std::printf("load and upload of a %d x %d PNG: %.2f s (%s 3 s)\n", side, side,
                    reporter.seconds[upload], reporter.seconds[upload] < 3 ? "under" : "OVER");
    benchmark::Shutdown();
    return 0;
}
