#include "gl/KgImage.h"

#include <magick/MagickCore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "gl/KgImageReaderPlugins.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"

namespace {

int64_t pixelCap = -1; // -1: ImageMagick's area limit

void startMagick() {
    static bool started = false;
    if (!started) {
        started = true;
        MagickCoreGenesis(nullptr, MagickFalse);
    }
}

struct ImageDestroyer {
    void operator()(Image* image) const {
        if (image)
            DestroyImage(image);
    }
};
typedef std::unique_ptr<Image, ImageDestroyer> ImageOwner;

struct ExceptionOwner {
    ExceptionInfo* info = AcquireExceptionInfo();
    ~ExceptionOwner() { DestroyExceptionInfo(info); }
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

KtMessageList* tiffMessages = nullptr;

void tiffErrorHandler(const char* module, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    if (tiffMessages)
        tiffMessages->error("%s: %s", module ? module : "", text);
}

void ignoreTiffWarning(const char*, const char*, va_list) {}

// LibTIFF's handlers are process-wide, and ImageMagick's TIFF coder installs its own once it has
// been used (they expect an ImageMagick read in progress). Every LibTIFF call of this reader runs
// with this reader's handlers and puts the previous ones back afterwards.
class TiffHandlerScope {
public:
    TiffHandlerScope()
        : _error(TIFFSetErrorHandler(tiffErrorHandler)), _errorExt(TIFFSetErrorHandlerExt(nullptr)),
          _warning(TIFFSetWarningHandler(ignoreTiffWarning)),
          _warningExt(TIFFSetWarningHandlerExt(nullptr)), _messages(tiffMessages) {
        tiffMessages = &KtDefaultMessageList;
    }
    ~TiffHandlerScope() {
        TIFFSetErrorHandler(_error);
        TIFFSetErrorHandlerExt(_errorExt);
        TIFFSetWarningHandler(_warning);
        TIFFSetWarningHandlerExt(_warningExt);
        tiffMessages = _messages;
    }

private:
    TIFFErrorHandler _error;
    TIFFErrorHandlerExt _errorExt;
    TIFFErrorHandler _warning;
    TIFFErrorHandlerExt _warningExt;
    KtMessageList* _messages;
};

// "Unable to open "path"." built whole: a long path is not cut at the formatter's buffer size.
void reportUnableToOpen(KtMessageList& list, const char* path) {
    KtStr text("Unable to open \"");
    text += path;
    text += "\".";
    list.addError(text);
}

// Pixel words owned by a read; the plug-in manager sizes it through the allocator, which refuses
// pictures above the pixel cap.
struct WordBuffer {
    uint32_t* words = nullptr;
    int64_t count = 0;
    ~WordBuffer() { std::free(words); }

    static uint32_t* allocate(int64_t n, void* data) {
        if (n > KgImagePixelCap())
            return nullptr;
        WordBuffer& b = *static_cast<WordBuffer*>(data);
        if (n == b.count)
            return b.words;
        if (n <= 0) {
            std::free(b.words);
            b.words = nullptr;
            b.count = 0;
            return nullptr;
        }
        if (uint64_t(n) > SIZE_MAX / sizeof(uint32_t))
            return nullptr;
        void* grown = std::realloc(b.words, size_t(n) * sizeof(uint32_t));
        if (!grown)
            return nullptr;
        b.words = static_cast<uint32_t*>(grown);
        b.count = n;
        return b.words;
    }
};

bool endsWithTiffSuffix(const char* path) {
    KtStr upper(path);
    upper.toUpper();
    return upper.endsWith(KtStr(".TIF")) || upper.endsWith(KtStr(".TIFF"));
}

// Moves a list's messages onto another, oldest first, so that their order stays.
void appendMessages(KtMessageList& from, KtMessageList& to) {
    std::vector<const KtMessage*> chain;
    for (const KtMessage* m = from.first(); m; m = m->next())
        chain.push_back(m);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->isError())
            to.addError((*it)->text());
        else
            to.addWarning((*it)->text());
    }
    from.clear();
}

Image* constituteABGR(int width, int height, const uint32_t* words, bool flipRows,
                      KtMessageList& list) {
    startMagick();
    if (width <= 0 || height <= 0 || !words) {
        list.error("Unable to read values from image file.");
        return nullptr;
    }
    ExceptionOwner exception;
    std::unique_ptr<uint32_t[]> flipped;
    const uint32_t* source = words;
    if (flipRows) {
        flipped.reset(new (std::nothrow) uint32_t[size_t(width) * size_t(height)]);
        if (!flipped) {
            list.error("Unable to read values from image file.");
            return nullptr;
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(&flipped[size_t(height - 1 - y) * size_t(width)],
                        words + size_t(y) * size_t(width), size_t(width) * sizeof(uint32_t));
        source = flipped.get();
    }
    Image* image =
        ConstituteImage(size_t(width), size_t(height), "ABGR", CharPixel, source, exception.info);
    if (!image)
        list.error("Unable to read values from image file.");
    return image;
}

// Memory for a picture, freed with std::free. The pages of a large one are made present in one
// call where the system offers it: taking them one fault at a time as the decoder first writes
// them costs longer than decoding.
void* allocatePixels(size_t bytes) {
    void* p = std::malloc(bytes);
#ifdef MADV_POPULATE_WRITE
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (p && page > 0 && bytes >= (size_t(16) << 20)) {
        const uintptr_t first = (uintptr_t(p) + page - 1) / page * page;
        const uintptr_t end = (uintptr_t(p) + bytes) / page * page;
        if (end > first)
            madvise(reinterpret_cast<void*>(first), size_t(end - first), MADV_POPULATE_WRITE);
    }
#endif
    return p;
}

// Packs LibTIFF's raster (bottom row first, red, green, blue, alpha in each word) as the
// ImageMagick steps would, without them: a picture read this way always has red, green, blue
// and alpha, also a grey one, so that on a little-endian machine the raster bottom row first
// already is the packed image.
KgPackedImage packTiffRaster(std::unique_ptr<uint32_t, FreeDeleter> words, int width, int height,
                             bool keepTopDown, int& components) {
    uint32_t* raster = words.get();
    const size_t w = size_t(width), h = size_t(height);
    components = 4;
    const uint32_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    if (first != 1) {
        // A big-endian word holds alpha first: the bytes are put in red, green, blue, alpha order.
        unsigned char* bytes = reinterpret_cast<unsigned char*>(raster);
        for (size_t i = 0; i < w * h; ++i) {
            const uint32_t v = raster[i];
            bytes[4 * i] = static_cast<unsigned char>(TIFFGetR(v));
            bytes[4 * i + 1] = static_cast<unsigned char>(TIFFGetG(v));
            bytes[4 * i + 2] = static_cast<unsigned char>(TIFFGetB(v));
            bytes[4 * i + 3] = static_cast<unsigned char>(TIFFGetA(v));
        }
    }
    if (keepTopDown) {
        std::vector<uint32_t> swap(w);
        for (size_t y = 0; y < h / 2; ++y) {
            uint32_t* a = raster + y * w;
            uint32_t* b = raster + (h - 1 - y) * w;
            std::memcpy(swap.data(), a, w * sizeof(uint32_t));
            std::memcpy(a, b, w * sizeof(uint32_t));
            std::memcpy(b, swap.data(), w * sizeof(uint32_t));
        }
    }
    return reinterpret_cast<KgPackedImage>(words.release());
}

KgPackedImage readTiff(const char* path, const KgImageReadOptions& options, int& width, int& height,
                       int& components, KtMessageList& list) {
    std::unique_ptr<uint32_t, FreeDeleter> words;
    uint32_t w = 0, h = 0;
    int64_t count = 0;
    {
        TiffHandlerScope handlers;
        TIFF* tiff = TIFFOpen(path, "r");
        if (!tiff) {
            reportUnableToOpen(list, path);
            return nullptr;
        }
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
        count = int64_t(w) * int64_t(h);
        // Sides beyond int, a zero side and pictures above the cap are refused before allocating.
        if (count > 0 && w <= 0x7fffffffu && h <= 0x7fffffffu && count <= KgImagePixelCap() &&
            uint64_t(count) <= SIZE_MAX / sizeof(uint32_t))
            words.reset(static_cast<uint32_t*>(allocatePixels(size_t(count) * sizeof(uint32_t))));
        const bool read = words && KgReadTIFFRGBA(tiff, int(w), int(h), words.get());
        TIFFClose(tiff);
        if (!read) {
            list.error("Unable to read tif image.");
            return nullptr;
        }
    }
    if (!options.toGrey && (options.width <= 0 || uint32_t(options.width) == w) &&
        (options.height <= 0 || uint32_t(options.height) == h)) {
        width = int(w);
        height = int(h);
        return packTiffRaster(std::move(words), width, height, options.keepTopDown, components);
    }
    // LibTIFF's raster holds red, green, blue, alpha in memory; the words want the reverse.
    uint32_t* p = words.get();
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t v = p[i];
        p[i] = (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
    }
    return KgPackPixelWords(int(w), int(h), words.get(), options, width, height, components);
}

KgPackedImage readMagick(const char* path, const KgImageReadOptions& options, int& width,
                         int& height, int& components, KtMessageList& list) {
    startMagick();
    // ImageMagick gets the absolute path: a name like "x:y" or "|cmd" must not select a coder
    // or a command. A path that does not fit its field is refused, not cut.
    const KtStr absolute = KtAbsolutePath(path);
    ImageInfo* info = AcquireImageInfo();
    if (absolute.isNull() || size_t(absolute.length()) >= sizeof(info->filename)) {
        DestroyImageInfo(info);
        reportUnableToOpen(list, path);
        KtAppendToLastMessage(&list, "The path is too long.");
        return nullptr;
    }
    std::memcpy(info->filename, absolute.chars(), size_t(absolute.length()) + 1);
    ExceptionOwner exception;
    Image* image = ReadImage(info, exception.info);
    DestroyImageInfo(info);
    if (!image) {
        reportUnableToOpen(list, path);
        if (exception.info->severity != UndefinedException) {
            KtStr reason(exception.info->reason ? exception.info->reason : "");
            if (exception.info->description) {
                reason += " (";
                reason += exception.info->description;
                reason += ")";
            }
            list.first()->appendLine(reason);
        }
        return nullptr;
    }
    // Only the first frame of a multi-frame file is used.
    if (image->next) {
        Image* rest = image->next;
        image->next = nullptr;
        rest->previous = nullptr;
        DestroyImageList(rest);
    }
    return KgPackMagickImage(image, options, width, height, components, list);
}

} // namespace

int64_t KgImagePixelCap() {
    if (pixelCap < 0) {
        startMagick();
        const MagickSizeType area = GetMagickResourceLimit(AreaResource);
        return area > MagickSizeType(INT64_MAX) ? INT64_MAX : int64_t(area);
    }
    return pixelCap;
}

void KgSetImagePixelCap(int64_t pixels) {
    pixelCap = pixels;
}

KgPackedImage KgPackMagickImage(Image* raw, const KgImageReadOptions& options, int& width,
                                int& height, int& components, KtMessageList& list) {
    ImageOwner image(raw);
    ExceptionOwner exception;
    if (image->colorspace == sRGBColorspace)
        SetImageColorspace(image.get(), RGBColorspace);
    if (options.toGrey)
        TransformImageColorspace(image.get(), GRAYColorspace);
    if (options.width > 0 || options.height > 0) {
        const size_t w = options.width > 0 ? size_t(options.width) : image->columns;
        const size_t h = options.height > 0 ? size_t(options.height) : image->rows;
        if (w != image->columns || h != image->rows) {
            Image* resized =
                InterpolativeResizeImage(image.get(), w, h, MeshInterpolatePixel, exception.info);
            if (!resized) {
                list.error("Unable to read values from image file.");
                return nullptr;
            }
            image.reset(resized);
        }
    }
    // ImageMagick can hand back a picture without pixels from a damaged file; that is no
    // image, and the callers size everything from its sides.
    if (image->columns == 0 || image->rows == 0) {
        list.error("Unable to read values from image file.");
        return nullptr;
    }
    const int w = int(image->columns), h = int(image->rows);
    const bool grey = IsGrayImage(image.get(), exception.info) == MagickTrue;
    const bool alpha = image->matte == MagickTrue || options.forceAlpha;
    const int c = (grey ? 1 : 3) + (alpha ? 1 : 0);
    const int64_t stride = KgPackedRowStride(w, c);
    std::unique_ptr<unsigned char, FreeDeleter> packed(
        static_cast<unsigned char*>(std::malloc(size_t(stride * h > 0 ? stride * h : 1))));
    if (!packed) {
        list.error("Unable to read values from image file.");
        return nullptr;
    }
    const bool matte = image->matte == MagickTrue;
    for (int row = 0; row < h; ++row) {
        const PixelPacket* p = GetVirtualPixels(image.get(), 0, row, size_t(w), 1, exception.info);
        if (!p) {
            list.error("Unable to read values from image file.");
            return nullptr;
        }
        const int memoryRow = options.keepTopDown ? row : h - 1 - row;
        unsigned char* out = packed.get() + memoryRow * stride;
        for (int x = 0; x < w; ++x, ++p) {
            const unsigned char red = ScaleQuantumToChar(p->red);
            const unsigned char a = matte ? 255 - ScaleQuantumToChar(p->opacity) : 255;
            switch (c) {
            case 1:
                *out++ = red;
                break;
            case 2:
                *out++ = red;
                *out++ = a;
                break;
            case 3:
                *out++ = red;
                *out++ = ScaleQuantumToChar(p->green);
                *out++ = ScaleQuantumToChar(p->blue);
                break;
            default:
                *out++ = red;
                *out++ = ScaleQuantumToChar(p->green);
                *out++ = ScaleQuantumToChar(p->blue);
                *out++ = a;
            }
        }
    }
    width = w;
    height = h;
    components = c;
    return packed.release();
}

KgPackedImage KgPackPixelWords(int width, int height, const uint32_t* words,
                               const KgImageReadOptions& options, int& outWidth, int& outHeight,
                               int& components) {
    // Only this step's own messages are printed; what the default list held stays.
    KtMessageList own;
    KgPackedImage packed = nullptr;
    if (Image* image = constituteABGR(width, height, words, true, own))
        packed = KgPackMagickImage(image, options, outWidth, outHeight, components, own);
    if (own.first() && own.first()->isError())
        own.printToStderr();
    else
        appendMessages(own, KtDefaultMessageList);
    return packed;
}

bool KgReadTIFFRGBA(TIFF* handle, int width, int height, uint32_t* words) {
    uint16_t count = 0;
    uint16_t* values = nullptr;
    if (TIFFGetField(handle, TIFFTAG_EXTRASAMPLES, &count, &values) == 1 && count > 0 && values) {
        // Unassociated alpha read as associated: the colours are not multiplied by alpha.
        std::vector<uint16_t> samples(values, values + count);
        for (uint16_t& s : samples)
            if (s == EXTRASAMPLE_UNASSALPHA)
                s = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(handle, TIFFTAG_EXTRASAMPLES, count, samples.data());
    }
    TiffHandlerScope handlers;
    return TIFFReadRGBAImageOriented(handle, uint32_t(width), uint32_t(height), words,
                                     ORIENTATION_BOTLEFT, 1) != 0;
}

KgPackedImage KgReadImage(const char* path, int& width, int& height, int& components,
                          const KgImageReadOptions& options) {
    KtMessageList& list = KtDefaultMessageList;
    const KtMessageMark mark = list.mark();
    {
        WordBuffer buffer;
        int w = 0, h = 0;
        if (KgImageReaderPlugins::instance().read(path, w, h, WordBuffer::allocate, &buffer, list))
            return KgPackPixelWords(w, h, buffer.words, options, width, height, components);
    }
    if (list.errorSince(mark) || !path)
        return nullptr;
    // A named pipe, a device or a directory would make ImageMagick or LibTIFF block or fail
    // obscurely; it is refused before either of them gets the path. A missing file is left to
    // them, so that their reason stands beneath the statement.
    struct stat type;
    if (stat(path, &type) == 0 && !S_ISREG(type.st_mode)) {
        reportUnableToOpen(list, path);
        KtAppendToLastMessage(&list, "File is not a regular file.");
        return nullptr;
    }
    if (endsWithTiffSuffix(path))
        return readTiff(path, options, width, height, components, list);
    return readMagick(path, options, width, height, components, list);
}

KgPackedImage KgReadImageAsIs(const char* path, int& width, int& height, int& components,
                              bool keepTopDown) {
    KgImageReadOptions options;
    options.keepTopDown = keepTopDown;
    return KgReadImage(path, width, height, components, options);
}

KgPackedImage KgReadImageAddAlpha(const char* path, int& width, int& height, int& components,
                                  bool keepTopDown) {
    KgImageReadOptions options;
    options.keepTopDown = keepTopDown;
    options.forceAlpha = true;
    return KgReadImage(path, width, height, components, options);
}

KgPackedImage KgReadImageGreyResized(const char* path, int& width, int& height, int& components,
                                     bool keepTopDown, int targetWidth, int targetHeight) {
    KgImageReadOptions options;
    options.keepTopDown = keepTopDown;
    options.toGrey = true;
    options.width = targetWidth;
    options.height = targetHeight;
    return KgReadImage(path, width, height, components, options);
}

void KgFreeImage(KgPackedImage image) {
    std::free(image);
}

unsigned char KgPackedImageLuminance(const unsigned char* image, int width, int, int components,
                                     int x, int y) {
    if (components > 2)
        return 0;
    return image[y * KgPackedRowStride(width, components) + int64_t(x) * components];
}

unsigned char KgPackedImageAlpha(const unsigned char* image, int width, int, int components, int x,
                                 int y) {
    if (components != 2 && components != 4)
        return 255;
    return image[y * KgPackedRowStride(width, components) + int64_t(x) * components + components -
                 1];
}

void KgSetPackedImageAlpha(unsigned char* image, int width, int, int components, int x, int y,
                           unsigned char value) {
    if (components != 2 && components != 4)
        return;
    image[y * KgPackedRowStride(width, components) + int64_t(x) * components + components - 1] =
        value;
}

bool KgPackedImageHasTranslucency(const unsigned char* image, int width, int height,
                                  int components) {
    if (!image || (components != 2 && components != 4))
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (KgPackedImageAlpha(image, width, height, components, x, y) != 255)
                return true;
    return false;
}

void KgTranslucentPixelTable::build(const unsigned char* image, int width, int height,
                                    int components) {
    _width = width > 0 ? width : 0;
    _height = height > 0 ? height : 0;
    _table.assign(size_t(_width) * size_t(_height), 0);
    // Only images with an alpha channel have translucent pixels; the others keep zeros.
    if (!image || (components != 2 && components != 4))
        return;
    // Each entry is the entry above plus the translucent pixels of its row up to it.
    const int64_t stride = KgPackedRowStride(width, components);
    for (int y = 0; y < _height; ++y) {
        const unsigned char* alpha = image + y * stride + components - 1;
        int* row = _table.data() + size_t(y) * size_t(_width);
        const int* above = y > 0 ? row - _width : nullptr;
        int inRow = 0;
        for (int x = 0; x < _width; ++x, alpha += components) {
            inRow += *alpha != 255 ? 1 : 0;
            row[x] = above ? above[x] + inRow : inRow;
        }
    }
}

int KgTranslucentPixelTable::_entry(int x, int y) const {
    if (x < 0 || y < 0)
        return 0;
    return _table[size_t(y) * _width + x];
}

int KgTranslucentPixelTable::countInRect(int x, int y, int w, int h) const {
    if (w <= 0 || h <= 0)
        return 0;
    const int x2 = x + w - 1, y2 = y + h - 1;
    return _entry(x2, y2) - _entry(x - 1, y2) - _entry(x2, y - 1) + _entry(x - 1, y - 1);
}

void KgTranslucentPixelTable::printOn(std::ostream& os) const {
    for (int y = 0; y < _height; ++y) {
        for (int x = 0; x < _width; ++x)
            os << _entry(x, y) << ' ';
        os << '\n';
    }
}

bool KgCheckImageReadAccess(const char* path, KtMessageList& list) {
    const KtMessageMark mark = list.mark();
    bool readable = false;
    if (KgImageReaderPlugins::instance().checkReadAccess(path, readable, list))
        return readable;
    if (list.errorSince(mark))
        return false;
    return KtCheckReadable(path, &list);
}

int64_t KgGetImageTimestamp(const char* path) {
    KtMessageList own;
    int64_t stamp = 0;
    if (KgImageReaderPlugins::instance().getTimestamp(path, stamp, own))
        return stamp;
    if (own.first() && own.first()->isError()) {
        own.printToStderr();
        return 0;
    }
    appendMessages(own, KtDefaultMessageList);
    return int64_t(KtFileModTime(path));
}
