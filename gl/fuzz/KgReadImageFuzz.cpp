// Fuzzing the image reader: the first byte chooses the file name (even: ".tif", read by LibTIFF;
// odd: ".png", read by ImageMagick), the rest is the file. A low pixel cap and low ImageMagick
// limits keep huge claimed sizes cheap; every input must end in a packed image or null with a
// message, never a crash, a hang or a huge allocation.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <magick/MagickCore.h>

#include "gl/KgImage.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtMessageList.h"

namespace {

std::string scratchDir() {
    char pattern[] = "/tmp/kgimage-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        abort();
    return made;
}

struct Setup {
    std::string dir = scratchDir();
    Setup() {
        // No plug-ins: the bytes go to LibTIFF or ImageMagick.
        KtDirectories::instance().setPluginDir((dir + "/no-plugins").c_str());
        KgSetImagePixelCap(1 << 16);
        MagickCoreGenesis(nullptr, MagickFalse);
        SetMagickResourceLimit(WidthResource, 4096);
        SetMagickResourceLimit(HeightResource, 4096);
        SetMagickResourceLimit(AreaResource, 1 << 20);
        SetMagickResourceLimit(MemoryResource, 64 << 20);
        SetMagickResourceLimit(MapResource, 64 << 20);
        SetMagickResourceLimit(DiskResource, 0);
        SetMagickResourceLimit(ThreadResource, 1);
        SetMagickResourceLimit(TimeResource, 5);
    }
    ~Setup() {
        std::remove((dir + "/input.tif").c_str());
        std::remove((dir + "/input.png").c_str());
        rmdir(dir.c_str());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 1)
        return 0;
    const std::string path = setup.dir + ((data[0] & 1) ? "/input.png" : "/input.tif");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        abort();
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    int width = -1, height = -1, components = -1;
    KgImageReadOptions options;
    options.forceAlpha = (data[0] & 2) != 0;
    KgPackedImage image = KgReadImage(path.c_str(), width, height, components, options);
    if (image) {
        if (width <= 0 || height <= 0 || components < 1 || components > 4)
            abort();
        // Touch the last byte of the last row: the buffer must hold every row.
        volatile unsigned char last = image[KgPackedRowStride(width, components) * height - 1];
        (void)last;
    } else if (!KtDefaultMessageList.first() || !KtDefaultMessageList.first()->isError()) {
        fprintf(stderr, "image fuzz: a failed read left no error\n");
        abort();
    }
    KgFreeImage(image);
    KtDefaultMessageList.clear();
    std::remove(path.c_str());
    return 0;
}
