// Image files read into packed images, the one in-memory form every texture starts from: bytes
// per pixel in GL order (1 luminance, 2 luminance and alpha, 3 RGB, 4 RGBA), rows padded to 4
// bytes, bottom row first. The image-reader plug-ins are asked first, then LibTIFF reads ".tif"
// and ".tiff" names, then ImageMagick everything else. Failures go to the default message list.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

class KtMessageList;
struct _Image;
typedef struct tiff TIFF;

// A packed image: a heap buffer released with KgFreeImage; width, height and component count
// travel beside it.
typedef unsigned char* KgPackedImage;

struct KgImageReadOptions {
    bool keepTopDown = false; // rows top to bottom instead of bottom to top
    bool forceAlpha = false;  // add an alpha component (255) when the image has none
    bool toGrey = false;      // convert to grey before packing
    int width = 0;            // resize when this or height is greater than 0
    int height = 0;
};

// The largest number of pixels a TIFF or plug-in image may have; ImageMagick's area limit unless
// set. ImageMagick's own reads follow its own resource limits.
int64_t KgImagePixelCap();
void KgSetImagePixelCap(int64_t pixels);

// Null on failure, with the reasons on the default message list.
KgPackedImage KgReadImage(const char* path, int& width, int& height, int& components,
                          const KgImageReadOptions& options);
KgPackedImage KgReadImageAsIs(const char* path, int& width, int& height, int& components,
                              bool keepTopDown);
KgPackedImage KgReadImageAddAlpha(const char* path, int& width, int& height, int& components,
                                  bool keepTopDown);
KgPackedImage KgReadImageGreyResized(const char* path, int& width, int& height, int& components,
                                     bool keepTopDown, int targetWidth, int targetHeight);
void KgFreeImage(KgPackedImage image);

// Bytes of a packed row: width x components rounded up to 4.
inline int64_t KgPackedRowStride(int width, int components) {
    return (int64_t(width) * components + 3) / 4 * 4;
}

// Packs pixel words (alpha, blue, green, red bytes in memory; bottom row first) through
// ImageMagick; messages of a failed packing are printed on the standard error stream.
KgPackedImage KgPackPixelWords(int width, int height, const uint32_t* words,
                               const KgImageReadOptions& options, int& outWidth, int& outHeight,
                               int& components);
// Packs an ImageMagick image and destroys it; reports on the list.
KgPackedImage KgPackMagickImage(_Image* image, const KgImageReadOptions& options, int& width,
                                int& height, int& components, KtMessageList& list);
// Reads the open TIFF's RGBA raster bottom row first into width x height words (red, green,
// blue, alpha bytes in memory); LibTIFF's errors go to the default list meanwhile.
bool KgReadTIFFRGBA(TIFF* handle, int width, int height, uint32_t* words);

// Accessors; pixel (x, y) is memory row y, byte x x components of it.
unsigned char KgPackedImageLuminance(const unsigned char* image, int width, int height,
                                     int components, int x, int y);
unsigned char KgPackedImageAlpha(const unsigned char* image, int width, int height, int components,
                                 int x, int y);
void KgSetPackedImageAlpha(unsigned char* image, int width, int height, int components, int x,
                           int y, unsigned char value);
bool KgPackedImageHasTranslucency(const unsigned char* image, int width, int height,
                                  int components);

// Counts of translucent pixels (alpha not 255) over rectangles, from a summed-area table.
class KgTranslucentPixelTable {
public:
    void build(const unsigned char* image, int width, int height, int components);
    // Translucent pixels in columns x to x + w - 1 and rows y to y + h - 1.
    int countInRect(int x, int y, int w, int h) const;
    void printOn(std::ostream& os) const;
    int width() const { return _width; }
    int height() const { return _height; }

private:
    int _entry(int x, int y) const;
    std::vector<int> _table;
    int _width = 0, _height = 0;
};

// Whether the image can be read: a plug-in's answer for paths it serves, else the file check.
bool KgCheckImageReadAccess(const char* path, KtMessageList& list);
// A plug-in's time stamp for paths it serves, else the file's modification time; 0 when none.
int64_t KgGetImageTimestamp(const char* path);
