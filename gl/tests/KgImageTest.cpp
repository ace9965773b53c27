// Image reading: PNG, JPEG and TIFF files made with ImageMagick's convert pack into the exact
// byte layout (components, row padding, bottom row first), the chain picks LibTIFF by name and
// ImageMagick otherwise, bad files give a clear message and null, and the packed-image accessors
// and the translucent-pixel table count what they should.
#include "gl/KgImage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/KtDirectories.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// Checks the image reader end to end and the packed-image helpers on their own. Sources with known
// pixels are written as Netpbm text and bytes, converted by make() into the format under test, and
// read back by read(), which copies the packed pixels into a vector and frees the image. Expected
// bytes come from the source pixels or, for TIFF, from packing LibTIFF's raster a second way.
// Failures are judged by the texts on the default message list, which the fixture clears around
// each test. The last tests fill pixel buffers directly and need no files.
typedef std::vector<unsigned char> Bytes;

// Netpbm sources whose pixels the tests know exactly; convert turns them into other formats.
std::string pgm(int w, int h, const Bytes& v) {
    // A binary greymap: after the header comes one byte per pixel, top row first, so v must hold w
    // * h bytes.
    std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    return s + std::string(v.begin(), v.end());
}
std::string ppm(int w, int h, const Bytes& v) {
    // The colour form takes three bytes per pixel, w * h * 3 in all; neither Netpbm helper checks
    // the length.
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    return s + std::string(v.begin(), v.end());
}
std::string pam(int w, int h, int depth, const char* tuple, const Bytes& v) {
    // Used for sources with alpha, which the two simpler formats cannot carry. depth is the number
    // of bytes per pixel and has to agree with the tuple type: 2 for GRAYSCALE_ALPHA, 4 for
    // RGB_ALPHA.
    std::string s = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                    "\nDEPTH " + std::to_string(depth) + "\nMAXVAL 255\nTUPLTYPE " + tuple +
                    "\nENDHDR\n";
    return s + std::string(v.begin(), v.end());
}

class ImageReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        // No plug-ins: the chain goes to LibTIFF and ImageMagick.
        KtDirectories::instance().setPluginDir(dir.file("no-plugins").c_str());
        KtDefaultMessageList.clear();
    }
    void TearDown() override {
        KtDirectories::instance().resetPluginDir();
        KtDefaultMessageList.clear();
    }

    // Writes the source and converts it with /usr/bin/convert (by full path: another convert
    // may come first on PATH). Extra arguments go before the output name.
    std::string make(const std::string& name, const std::string& source,
                     const std::string& sourceName, std::vector<std::string> extra = {}) {
        const std::string in = dir.file(sourceName);
        testsupport::writeFile(in, source);
        const std::string out = dir.file(name);
        // convert picks the output format from the suffix of the output name, and works through
        // its arguments in order, so extra operations must stand after the input and before the
        // output.
        std::vector<std::string> args = {"convert", in};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(out);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // failed conversion the path is still returned, and the test goes on to fail at reading.
        EXPECT_EQ(0, testsupport::runTool(args)) << "convert " << name;
        return out;
    }

    // The sides start at -1, so a read that leaves them alone can be told from one that sets them.
    struct Read {
        Bytes bytes;
        int width = -1, height = -1, components = -1;
        bool ok = false;
    };
    // Copies the pixels, row padding included, and frees the image at once, so a test may stop at
    // a failed assertion without leaking it. On failure bytes stays empty and ok is false.
    static Read read(const std::string& path, const KgImageReadOptions& options = {}) {
        Read r;
        KgPackedImage image = KgReadImage(path.c_str(), r.width, r.height, r.components, options);
        r.ok = image != nullptr;
        if (image)
            r.bytes.assign(image, image + KgPackedRowStride(r.width, r.components) * r.height);
        KgFreeImage(image);
        return r;
    }

    ScratchDir dir;
};

// Five one-byte pixels take 5 bytes and are padded to a stride of 8. The three padding bytes are
// left out of the comparison, as their value is not promised.
TEST_F(ImageReadTest, GreyPngRowsArePaddedToFourBytes) {
    const std::string path = make("grey.png", pgm(5, 1, {10, 20, 30, 40, 50}), "grey.pgm");
    Read r = read(path);
    ASSERT_TRUE(r.ok) << takeJoinedMessages();
    EXPECT_EQ(5, r.width);
    EXPECT_EQ(1, r.height);
    EXPECT_EQ(1, r.components);
    ASSERT_EQ(8u, r.bytes.size());
    EXPECT_EQ((Bytes{10, 20, 30, 40, 50}), Bytes(r.bytes.begin(), r.bytes.begin() + 5));
    EXPECT_EQ(50, KgPackedImageLuminance(r.bytes.data(), 5, 1, 1, 4, 0));
    // A picture without an alpha channel counts as opaque.
    EXPECT_EQ(255, KgPackedImageAlpha(r.bytes.data(), 5, 1, 1, 4, 0));

    // Grey conversion of a grey picture keeps its values.
    KgImageReadOptions grey;
    grey.toGrey = true;
    Read g = read(path, grey);
    EXPECT_EQ(1, g.components);
    EXPECT_EQ(r.bytes[3], g.bytes[3]);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

// A 3 x 2 picture: top row red, green, blue; bottom row white, grey 128, black.
const Bytes rgbTopDown = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 128, 128, 128, 0, 0, 0};

// The suffix of file selects both the format convert writes and the reader that is chosen.
// components is the expected count after reading, not that of the source.
struct LayoutCase {
    const char* name;
    const char* file;
    bool keepTopDown;
    bool forceAlpha;
    int components;
};

class RgbLayoutTest : public ImageReadTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(RgbLayoutTest, PacksRowsBottomUpUnlessAskedAndTiffGainsAlpha) {
    const LayoutCase& c = GetParam();
    const std::string path = make(c.file, ppm(3, 2, rgbTopDown), "rgb.ppm");
    KgImageReadOptions options;
    options.keepTopDown = c.keepTopDown;
    options.forceAlpha = c.forceAlpha;
    Read r = read(path, options);
    ASSERT_TRUE(r.ok) << takeJoinedMessages();
    EXPECT_EQ(3, r.width);
    EXPECT_EQ(2, r.height);
    ASSERT_EQ(c.components, r.components);
    // With three components a row is 9 bytes padded to 12; with four it is 12 and needs no
    // padding.
    const int stride = int(KgPackedRowStride(3, c.components));
    EXPECT_EQ(size_t(2 * stride), r.bytes.size());
    for (int memoryRow = 0; memoryRow < 2; ++memoryRow) {
        // Bottom up, memory row 0 holds picture row 1. The source has no padding, so its rows are
        // 9 bytes apart: for memory row 0, x 1 and channel 0 the source index is 9 + 3 = 12, the
        // grey 128, found at packed byte 3 of a three-component image.
        const int pictureRow = c.keepTopDown ? memoryRow : 1 - memoryRow;
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(rgbTopDown[pictureRow * 9 + x * 3 + k],
                          r.bytes[memoryRow * stride + x * c.components + k])
                    << "row " << memoryRow << " x " << x << " channel " << k;
        // The source has no alpha, so an added channel must be fully opaque.
        if (c.components == 4) {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(255, r.bytes[memoryRow * stride + x * 4 + 3]);
        }
    }
    EXPECT_FALSE(KgPackedImageHasTranslucency(r.bytes.data(), 3, 2, r.components));
}

// The TIFF cases expect four components although none asks for alpha, while PNG gains it only on
// request. PHOTO.Tif and x.TIFF show that the suffix is matched without regard to case.
const LayoutCase layoutCases[] = {
    {"PngBottomUp", "rgb.png", false, false, 3},    {"PngTopDown", "rgb.png", true, false, 3},
    {"PngForcedAlpha", "rgb.png", false, true, 4},  {"TiffLowerCase", "photo.tif", false, false, 4},
    {"TiffMixedCase", "PHOTO.Tif", true, false, 4}, {"TiffLongSuffix", "x.TIFF", false, false, 4},
};

INSTANTIATE_TEST_SUITE_P(Cases, RgbLayoutTest, ::testing::ValuesIn(layoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The component count tells which reader ran: LibTIFF's path gives 4 for this opaque picture,
// ImageMagick's gives 3. The name x.tiff.gz shows that the suffix must stand at the very end.
TEST_F(ImageReadTest, OnlyTifAndTiffNamesGoToLibTiff) {
    // TIFF bytes under other names reach ImageMagick, which reads them without forced alpha.
    const std::string tiff = make("source.tif", ppm(3, 2, rgbTopDown), "rgb.ppm");
    for (const char* name : {"x.tiff.gz", "x.png"}) {
        const std::string path = dir.file(name);
        testsupport::writeFile(path, testsupport::readFile(tiff));
        Read r = read(path);
        ASSERT_TRUE(r.ok) << name << ": " << takeJoinedMessages();
        EXPECT_EQ(3, r.components) << name;
    }
    // PNG bytes named ".tif" go to LibTIFF and fail.
    const std::string png = make("source.png", ppm(3, 2, rgbTopDown), "rgb.ppm");
    const std::string fake = dir.file("fake.tif");
    testsupport::writeFile(fake, testsupport::readFile(png));
    testing::internal::CaptureStderr(); // LibTIFF's own complaint about the header
    Read r = read(fake);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.ok);
    // Element 0 is the newest message, the reader's closing statement; other messages may lie
    // beneath it.
    EXPECT_EQ("Unable to open \"" + fake + "\".", takeMessages().at(0));
}

TEST_F(ImageReadTest, AlphaPicturesKeepTheirColoursAndAlpha) {
    // Red 200 at alpha 128, green 100 at alpha 0, blue 50 opaque, grey 10 at alpha 255.
    const Bytes rgba = {200, 0, 0, 128, 0, 100, 0, 0, 0, 0, 50, 255, 10, 10, 10, 255};
    for (const char* name : {"alpha.png", "alpha.tif"}) {
        const std::string path = make(name, pam(2, 2, 4, "RGB_ALPHA", rgba), "alpha.pam");
        // Top-down order puts the first source pixel at byte 0, so the indices below follow the
        // source directly.
        Read r = read(path, KgImageReadOptions{true, false, false, 0, 0});
        ASSERT_TRUE(r.ok) << name << ": " << takeJoinedMessages();
        ASSERT_EQ(4, r.components) << name;
        // Colours of translucent pixels are not multiplied by their alpha.
        EXPECT_EQ((Bytes{200, 0, 0, 128}), Bytes(r.bytes.begin(), r.bytes.begin() + 4)) << name;
        // Byte 5 is the green of the second pixel, whose alpha at byte 7 is 0. Multiplying by
        // alpha would have wiped it out, and would have turned the first pixel's 200 into about
        // 100.
        EXPECT_EQ(100, r.bytes[5]) << name;
        EXPECT_EQ(0, r.bytes[7]) << name;
        EXPECT_TRUE(KgPackedImageHasTranslucency(r.bytes.data(), 2, 2, 4));
        EXPECT_EQ(128, KgPackedImageAlpha(r.bytes.data(), 2, 2, 4, 0, 0));
    }

    const Bytes greyAlpha = {10, 255, 20, 128, 30, 0};
    const std::string path =
        make("greyalpha.png", pam(3, 1, 2, "GRAYSCALE_ALPHA", greyAlpha), "greyalpha.pam");
    Read r = read(path);
    ASSERT_TRUE(r.ok) << takeJoinedMessages();
    ASSERT_EQ(2, r.components);
    // Three pixels of two bytes take 6 of the row's 8 bytes; the rest is padding.
    EXPECT_EQ(greyAlpha, Bytes(r.bytes.begin(), r.bytes.begin() + 6));
    EXPECT_EQ(20, KgPackedImageLuminance(r.bytes.data(), 3, 1, 2, 1, 0));
    EXPECT_EQ(128, KgPackedImageAlpha(r.bytes.data(), 3, 1, 2, 1, 0));

    // Grey and resized: 64 x 32 with one or two components.
    int w = 0, h = 0, c = 0;
    KgPackedImage resized = KgReadImageGreyResized(path.c_str(), w, h, c, false, 64, 32);
    ASSERT_NE(nullptr, resized);
    EXPECT_EQ(64, w);
    EXPECT_EQ(32, h);
    EXPECT_TRUE(c == 1 || c == 2) << c;
    KgFreeImage(resized);
}

// Grey, grey with alpha, colour and colour with alpha TIFF pictures of odd sides: the reader
// packs LibTIFF's raster itself, and must give what the ImageMagick packing of the same raster
// gives, in both row orders and with grey or resizing asked for.
Bytes patterned(int count, int seed) {
    Bytes v(size_t(count), 0);
    // 37 is odd, so the values do not repeat within 256 steps, and a byte taken from the wrong
    // place shows up in the comparison. With seed 1 they begin 11, 48, 85. The seed gives each
    // source its own start.
    for (int i = 0; i < count; ++i)
        v[size_t(i)] = static_cast<unsigned char>((i * 37 + seed * 11) % 256);
    return v;
}

TEST_F(ImageReadTest, TiffPacksAsThePixelWordPackingOfItsRaster) {
    struct Source {
        const char* name;
        std::string bytes;
        const char* sourceName;
    };
    // Colour pixels whose three channels are equal: grey to look at, but stored as colour.
    const Bytes greyRgb = {9, 9, 9, 200, 200, 200, 0, 0, 0, 255, 255, 255, 77, 77, 77, 1, 1, 1};
    const Source sources[] = {
        {"grey", pgm(5, 3, patterned(15, 1)), "grey.pgm"},
        {"greyalpha", pam(3, 2, 2, "GRAYSCALE_ALPHA", patterned(12, 2)), "ga.pam"},
        {"rgb", ppm(7, 5, patterned(105, 3)), "rgb.ppm"},
        {"rgbalpha", pam(3, 3, 4, "RGB_ALPHA", patterned(36, 4)), "rgba.pam"},
        {"rgbofgreys", ppm(3, 2, greyRgb), "rgbgrey.ppm"},
    };
    struct Ask {
        const char* name;
        KgImageReadOptions options;
    };
    // The option fields are, in order, top-down, forced alpha, grey, width and height, with 0 for
    // no resizing. The 3 x 2 request matches the real size of greyalpha and rgbofgreys, and is a
    // true resize for the other three sources.
    const Ask asks[] = {
        {"bottom up", {}},
        {"top down", {true, false, false, 0, 0}},
        {"forced alpha", {false, true, false, 0, 0}},
        {"own size", {true, false, false, 3, 2}},
        {"grey", {false, false, true, 0, 0}},
        {"resized", {false, false, false, 4, 4}},
    };
    for (const Source& source : sources) {
        const std::string path =
            make(std::string(source.name) + ".tif", source.bytes, source.sourceName);
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(nullptr, tiff) << source.name;
        uint32_t w = 0, h = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
        std::vector<uint32_t> words(size_t(w) * h);
        ASSERT_TRUE(KgReadTIFFRGBA(tiff, int(w), int(h), words.data())) << source.name;
        TIFFClose(tiff);
        // LibTIFF keeps red in the lowest byte of a word, while KgPackPixelWords wants it in the
        // highest. Red 0x11, green 0x22, blue 0x33 and alpha 0x44 arrive as 0x44332211 and become
        // 0x11223344.
        for (uint32_t& v : words)
            v = uint32_t(TIFFGetR(v)) << 24 | uint32_t(TIFFGetG(v)) << 16 |
                uint32_t(TIFFGetB(v)) << 8 | uint32_t(TIFFGetA(v));
        for (const Ask& ask : asks) {
            const std::string what = std::string(source.name) + ", " + ask.name;
            int ew = 0, eh = 0, ec = 0;
            // The owner frees the expected image even when an assertion below leaves the test
            // early.
            std::unique_ptr<unsigned char, void (*)(KgPackedImage)> owner(
                KgPackPixelWords(int(w), int(h), words.data(), ask.options, ew, eh, ec),
                KgFreeImage);
            const unsigned char* expected = owner.get();
            ASSERT_NE(nullptr, expected) << what;
            const Read r = read(path, ask.options);
            ASSERT_TRUE(r.ok) << what << ": " << takeJoinedMessages();
            EXPECT_EQ(ew, r.width) << what;
            EXPECT_EQ(eh, r.height) << what;
            // Stops the test on a mismatch, because the row offsets below are worked out from the
            // expected count and applied to both images.
            ASSERT_EQ(ec, r.components) << what;
            // Even a grey picture gains colour and alpha.
            if (!ask.options.toGrey) {
                EXPECT_EQ(4, r.components) << what;
            }
            const size_t stride = size_t(KgPackedRowStride(ew, ec));
            for (int y = 0; y < eh; ++y) {
                const unsigned char* row = expected + size_t(y) * stride;
                // Compares the ew * ec pixel bytes of a row and leaves out the padding behind
                // them.
                EXPECT_EQ(Bytes(row, row + size_t(ew * ec)),
                          Bytes(r.bytes.begin() + long(y * stride),
                                r.bytes.begin() + long(y * stride) + ew * ec))
                    << what << ", row " << y;
            }
        }
    }
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << takeJoinedMessages();
}

TEST_F(ImageReadTest, OpaqueJpegWithAddedAlphaHasNoTranslucency) {
    // The black source is 4 * 4 * 3 = 48 zero bytes; colorize at 100 per cent replaces it with one
    // flat colour.
    const std::string path = make("solid.jpg", ppm(4, 4, Bytes(48, 0)), "black.ppm",
                                  {"-fill", "#804020", "-colorize", "100"});
    int w = 0, h = 0, c = 0;
    KgPackedImage image = KgReadImageAddAlpha(path.c_str(), w, h, c, false);
    ASSERT_NE(nullptr, image) << takeJoinedMessages();
    EXPECT_EQ(4, c);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(255, KgPackedImageAlpha(image, w, h, c, x, y));
    // JPEG is lossy, so the colour may come back a few steps off; the alpha is added by the reader
    // and must be exactly 255.
    EXPECT_NEAR(0x80, image[0], 4);
    EXPECT_NEAR(0x40, image[1], 4);
    EXPECT_NEAR(0x20, image[2], 4);
    EXPECT_FALSE(KgPackedImageHasTranslucency(image, w, h, c));
    KgFreeImage(image);
}

// A little-endian TIFF header with one directory: the given sides, 8-bit grey, one strip.
std::string tiffHeader(uint32_t width, uint32_t height) {
    // The explicit length keeps the zero byte, at which a plain string literal would end.
    std::string s = std::string("II*\0", 4);
    auto u16 = [&](uint16_t v) { s += char(v & 0xff), s += char(v >> 8); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += char((v >> (8 * i)) & 0xff);
    };
    // The directory starts right behind the 8-byte header.
    u32(8);
    // Must equal the number of entry() calls below, since the data offset is computed from it.
    const uint16_t entries = 9;
    u16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        u16(tag), u16(type), u32(1);
        // Type 3 is a 16-bit value: it fills the first half of the four-byte value field, and
        // zeros fill the other, keeping each entry at 12 bytes.
        if (type == 3)
            u16(uint16_t(value)), u16(0);
        else
            u32(value);
    };
    // Header, entry count, nine entries and the link to the next directory: 8 + 2 + 108 + 4 = 122,
    // the position of the strip bytes.
    const uint32_t dataOffset = 8 + 2 + 12 * entries + 4;
    // TIFF wants the entries in ascending tag order, so a new one has to go in its place.
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, dataOffset);
    entry(277, 3, 1);
    entry(278, 4, height);
    // The strip is declared, and appended below, as 16 bytes whatever the sides are. A 64 x 64
    // picture would need 4096, which makes its strip too short.
    entry(279, 4, 16);
    u32(0);
    s += std::string(16, '\x7f');
    return s;
}

struct BadFileCase {
    const char* name;
    const char* file;
    std::string contents;
    std::vector<std::string> messagesStartWith; // newest first
};

class BadImageTest : public ImageReadTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadImageTest, GivesAClearMessageAndNull) {
    const BadFileCase& c = GetParam();
    const std::string path = dir.file(c.file);
    testsupport::writeFile(path, c.contents);
    // The libraries may print complaints of their own; they are caught and dropped, as the test
    // judges the message list alone.
    testing::internal::CaptureStderr();
    Read r = read(path);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.ok);
    std::vector<std::string> texts = takeMessages();
    // There may be more messages than the case lists, but not fewer, or the loop would index past
    // the end.
    ASSERT_GE(texts.size(), c.messagesStartWith.size()) << ::testing::PrintToString(texts);
    for (size_t i = 0; i < c.messagesStartWith.size(); ++i) {
        std::string expected = c.messagesStartWith[i];
        const size_t at = expected.find('@');
        if (at != std::string::npos)
            expected.replace(at, 1, path);
        // Compares as many characters as the case gives, so the rest of a text may vary. An empty
        // expectation fits whatever stands there and merely requires that the message exists.
        EXPECT_EQ(expected, texts[i].substr(0, expected.size())) << i;
    }
}

// HugeTiff claims 100000 x 100000 pixels, ten thousand million, in a file of 138 bytes.
// ZeroWidthTiff pins only the first words, so either wording of the failure will do. A trailing
// newline in an expectation means that a reason must follow on the next line. The 123 zero bytes
// of the last case are built by count, since a literal would be cut at the first of them.
const BadFileCase badFileCases[] = {
    {"CorruptPng",
     "bad.png",
     "\x89PNG\r\n\x1a\nthis is not a picture",
     {"Unable to open \"@\".\n"}},
    {"EmptyPng", "empty.png", "", {"Unable to open \"@\".\n"}},
    {"TextAsJpeg", "bad.jpg", "not a jpeg at all", {"Unable to open \"@\"."}},
    {"EmptyTiff", "empty.tif", "", {"Unable to open \"@\"."}},
    {"HugeTiff", "huge.tif", tiffHeader(100000, 100000), {"Unable to read tif image."}},
    {"ZeroWidthTiff", "zero.tif", tiffHeader(0, 4), {"Unable to"}},
    {"TruncatedTiffStrip", "short.tif", tiffHeader(64, 64), {"Unable to read tif image.", ""}},
    // A JPEG start whose frame is all zeros: ImageMagick hands back a picture without pixels.
    {"JpegWithoutPixels",
     "nopixels.png",
     std::string("\xff\xd8\xff\x7d\xfd") + std::string(123, '\0'),
     {"Unable to read values from image file."}},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadImageTest, ::testing::ValuesIn(badFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageReadTest, MissingFileAndTooLongPathAreRefused) {
    Read missing = read(dir.file("missing.png"));
    EXPECT_FALSE(missing.ok);
    const std::vector<std::string> texts = takeMessages();
    // One message, not two: the reason is joined to the statement by a line break.
    ASSERT_EQ(1u, texts.size());
    // ImageMagick's reason stands beneath the statement.
    EXPECT_EQ(0u, texts[0].find("Unable to open \"" + dir.file("missing.png") + "\".\n"));

    // The 5000 letters go beyond Linux's limit of 4096 bytes for a path.
    const std::string longPath = dir.path() + "/" + std::string(5000, 'a') + ".png";
    Read tooLong = read(longPath);
    EXPECT_FALSE(tooLong.ok);
    // The path is not cut on its way to the reader; the message quotes only its start, as
    // every message quoting outside text does.
    const std::string statement = "Unable to open \"" + longPath + "\".";
    // The statement is longer than 1023 characters, so the cut falls inside the path: the closing
    // quote and full stop are lost, three dots follow, and then the reason.
    EXPECT_EQ(statement.substr(0, 1023) + "...\nThe path is too long.", takeJoinedMessages());
}

// Success must be judged by the read's own outcome and not by whether the default list holds an
// error. Both readers are tried, LibTIFF for the .tif and ImageMagick for the .png.
TEST_F(ImageReadTest, EarlierErrorsOnTheDefaultListDoNotFailARead) {
    const std::string tiff = make("ok.tif", ppm(3, 2, rgbTopDown), "rgb.ppm");
    const std::string png = make("ok.png", ppm(3, 2, rgbTopDown), "rgb.ppm");
    for (const std::string& path : {tiff, png}) {
        KtReportError("an earlier failure");
        testing::internal::CaptureStderr();
        Read r = read(path);
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_TRUE(r.ok) << path;
        // The old message is still there, alone and unprinted. Taking it also empties the list for
        // the next round.
        EXPECT_EQ("an earlier failure", takeJoinedMessages());
    }
}

TEST_F(ImageReadTest, PixelWordPackingPrintsAndClearsOnlyItsOwnMessages) {
    // Words: alpha, blue, green, red bytes; the first row is the bottom row.
    const uint32_t words[2] = {0x11223344u, 0xffeeddccu};
    KgImageReadOptions options;
    int w = 0, h = 0, c = 0;
    KtReportError("kept");
    KgPackedImage image = KgPackPixelWords(1, 2, words, options, w, h, c);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(4, c);
    // Bottom row first: red 0x11, green 0x22, blue 0x33, alpha 0x44.
    EXPECT_EQ((Bytes{0x11, 0x22, 0x33, 0x44, 0xff, 0xee, 0xdd, 0xcc}), Bytes(image, image + 8));
    KgFreeImage(image);
    options.keepTopDown = true;
    image = KgPackPixelWords(1, 2, words, options, w, h, c);
    // With the top row first the second word leads, and its highest byte, red 0xff, is byte 0.
    EXPECT_EQ(0xff, image[0]);
    KgFreeImage(image);

    testing::internal::CaptureStderr();
    // An empty picture gives null, and the reason goes to stderr instead of staying on the default
    // list, where "kept" must remain alone.
    EXPECT_EQ(nullptr, KgPackPixelWords(0, 0, words, options, w, h, c));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "Unable to read values from image file."));
    EXPECT_EQ("kept", takeJoinedMessages());
}

TEST(PackedImageTest, TranslucentPixelTableCountsRectangles) {
    // 3 x 3 luminance-alpha picture, stride 8; alpha not 255 at (0,0), (2,0), (1,1), (2,2).
    Bytes image(8 * 3, 0);
    const int translucent[4][2] = {{0, 0}, {2, 0}, {1, 1}, {2, 2}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            KgSetPackedImageAlpha(image.data(), 3, 3, 2, x, y, 255);
    for (const auto& p : translucent)
        KgSetPackedImageAlpha(image.data(), 3, 3, 2, p[0], p[1], 100);
    // Alpha is the second byte of each pair: byte 1 belongs to pixel (0,0), byte 3 to pixel (1,0).
    EXPECT_EQ(100, image[1]);
    EXPECT_EQ(255, image[3]);

    KgTranslucentPixelTable table;
    table.build(image.data(), 3, 3, 2);
    // Rectangles are x, y, width and height. The third covers columns 1 to 2 of rows 0 to 1 and
    // holds (2,0) and (1,1), hence 2. Those with a zero side count nothing.
    struct {
        int x, y, w, h, expected;
    } rects[] = {{0, 0, 3, 3, 4}, {0, 0, 1, 1, 1}, {1, 0, 2, 2, 2}, {1, 1, 2, 2, 2},
                 {0, 1, 1, 2, 0}, {0, 0, 0, 3, 0}, {2, 0, 1, 3, 2}, {1, 1, 0, 0, 0}};
    for (const auto& r : rects)
        EXPECT_EQ(r.expected, table.countInRect(r.x, r.y, r.w, r.h))
            << r.x << "," << r.y << " " << r.w << "x" << r.h;
    std::ostringstream os;
    table.printOn(os);
    // The printed cells are running totals: each counts the translucent pixels from (0,0) up to
    // and including itself. Cell (1,1) shows 2, for (0,0) and (1,1), and the last cell shows all
    // 4.
    EXPECT_EQ("1 1 2 \n1 2 3 \n1 2 4 \n", os.str());

    // Pictures without alpha have no translucent pixel.
    Bytes rgb(12 * 2, 7);
    // The table is used again for a picture of another size and layout; building must replace the
    // earlier counts.
    table.build(rgb.data(), 3, 2, 3);
    EXPECT_EQ(0, table.countInRect(0, 0, 3, 2));
    EXPECT_EQ(255, KgPackedImageAlpha(rgb.data(), 3, 2, 3, 1, 1));
    // The bytes are all 7, but a three-component picture has no luminance channel, so the answer
    // is 0. Setting its alpha likewise changes no byte.
    EXPECT_EQ(0, KgPackedImageLuminance(rgb.data(), 3, 2, 3, 1, 1));
    KgSetPackedImageAlpha(rgb.data(), 3, 2, 3, 1, 1, 0);
    EXPECT_EQ(Bytes(24, 7), rgb);
}

// Every rectangle of scattered translucent pixels, in pictures whose rows are padded and in
// ones that are not, counts what a walk over its pixels counts.
TEST(PackedImageTest, TranslucentPixelTableAgreesWithAWalkOverEveryRectangle) {
    for (int components : {2, 4}) {
        // At width 7, two components make 14 bytes padded to 16, and four make 28 with no padding.
        const int w = 7, h = 5;
        Bytes image(size_t(KgPackedRowStride(w, components) * h), 0);
        unsigned seed = 12345;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A fixed seed gives the same pattern on each run. The unsigned product wraps
                // around by design, and the upper bits are used below because the low bits of such
                // a generator repeat quickly. About a third of the pixels get 254, the smallest
                // step below opaque.
                seed = seed * 1103515245u + 12345u;
                KgSetPackedImageAlpha(image.data(), w, h, components, x, y,
                                      (seed >> 16) % 3 == 0 ? 254 : 255);
            }
        KgTranslucentPixelTable table;
        table.build(image.data(), w, h, components);
        // The sizes start at 0 and stop at the picture's edge, so empty rectangles are included
        // and none reaches outside: 35 column choices times 20 row choices make 700 rectangles per
        // layout.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int rh = 0; y + rh <= h; ++rh)
                    for (int rw = 0; x + rw <= w; ++rw) {
                        int walked = 0;
                        for (int j = y; j < y + rh; ++j)
                            for (int i = x; i < x + rw; ++i)
                                walked += KgPackedImageAlpha(image.data(), w, h, components, i,
                                                             j) != 255;
                        ASSERT_EQ(walked, table.countInRect(x, y, rw, rh))
                            << components << " components, " << x << "," << y << " " << rw << "x"
                            << rh;
                    }
    }
}

} // namespace
