/*
 * Checks the embedded font data, the rendering of glyphs from it, the cache that shares rendered
 * fonts, and the outline dump. The data tests compare byte buffers with the Liberation files
 * installed on the machine, so those files must be present. The font tests either ask the cache
 * for a ready font or build one and call render before reading glyphs and metrics. Metrics are
 * checked against values worked out again from the single glyphs, not against fixed numbers.
 * Failures are expected to reach a message list shared by the whole process, which is why it is
 * emptied between tests.
 */
#include "toolkit/KtFont.h"

#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Tries the two directories in turn and keeps the first one where the regular sans file opens. The
// result sits in a static string, so the returned pointer stays valid after the call. If neither
// directory fits, the string stays empty and the next call searches again; the caller notices
// because its own file then fails to open.
const char* kFontDir() {
    static std::string dir;
    if (dir.empty()) {
        for (const char* candidate :
             {"/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/liberation2"}) {
            if (std::ifstream(std::string(candidate) + "/LiberationSans-Regular.ttf")) {
                dir = candidate;
                break;
            }
        }
    }
    return dir.c_str();
}

// The embedded bytes are exactly the TrueType files the build read.
TEST(KtFontDataTest, HoldsTheLiberationFiles) {
    struct Case {
        int style;
        bool monospace;
        const char* file;
    } cases[] = {
        {0, false, "LiberationSans-Regular.ttf"}, {1, false, "LiberationSans-Bold.ttf"},
        {2, false, "LiberationSans-Italic.ttf"},  {3, false, "LiberationSans-BoldItalic.ttf"},
        {0, true, "LiberationMono-Regular.ttf"},  {1, true, "LiberationMono-Bold.ttf"},
        {2, true, "LiberationMono-Italic.ttf"},   {3, true, "LiberationMono-BoldItalic.ttf"},
    };
    for (const Case& c : cases) {
        // Binary mode keeps the bytes as they are on disk, so the comparison below is exact.
        std::ifstream in(std::string(kFontDir()) + "/" + c.file, std::ios::binary);
        ASSERT_TRUE(in) << c.file;
        const std::string expected((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        KtByteBuffer data;
        // The caller owns the returned array and must release it with delete[]; end points one
        // past the last byte, which lets the pair serve as a string range.
        ASSERT_TRUE(KtFontData(data, c.style, c.monospace));
        EXPECT_EQ(std::string(data.start, data.end), expected) << c.file;
        delete[] data.start;
    }
}

// Styles run from 0 to 3, so -1 and 4 are the nearest values outside. On refusal both pointers
// must be null, which leaves the caller nothing to release.
TEST(KtFontDataTest, StyleOutsideRangeHasNoData) {
    for (int style : {-1, 4}) {
        KtByteBuffer data;
        EXPECT_FALSE(KtFontData(data, style, false));
        EXPECT_EQ(data.start, nullptr);
        EXPECT_EQ(data.end, nullptr);
    }
}

class KtFontTest : public ::testing::Test {
protected:
    // The message list is global and would carry a message from one test into the next, while the
    // cache is a member and starts empty in every test.
    void TearDown() override { KtDefaultMessageList.clear(); }
    KtFontCache cache;
};

TEST_F(KtFontTest, CacheReturnsTheSameFontForEqualParameters) {
    KtFont* first = nullptr;
    KtFont* again = nullptr;
    KtFont* mono = nullptr;
    ASSERT_TRUE(KtFontCache::getFont(cache, first, false, 0, 12, false));
    ASSERT_TRUE(KtFontCache::getFont(cache, again, false, 0, 12, false));
    EXPECT_EQ(first, again);
    EXPECT_EQ(cache.count(), 1);
    ASSERT_TRUE(KtFontCache::getFont(cache, mono, true, 0, 12, false));
    EXPECT_NE(mono, first);
    EXPECT_EQ(cache.count(), 2);
    // Each row differs from the first font in exactly one parameter: style, size or family. A key
    // that ignored one of them would hand back the first font.
    struct Change {
        bool monochrome;
        int style, size;
        bool monospace;
    } changes[] = {{false, 1, 12, false}, {false, 0, 13, false}, {false, 0, 12, true}};
    for (const Change& c : changes) {
        KtFont* other = nullptr;
        ASSERT_TRUE(KtFontCache::getFont(cache, other, c.monochrome, c.style, c.size, c.monospace));
        EXPECT_NE(other, first);
    }
    // Two fonts were cached before the loop and its three rows add one each, which gives 5.
    EXPECT_EQ(cache.count(), 5);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(KtFontTest, SmallSizesRenderAtFivePointsButMatchAsGiven) {
    KtFont* two = nullptr;
    KtFont* five = nullptr;
    ASSERT_TRUE(KtFontCache::getFont(cache, two, false, 0, 2, false));
    ASSERT_TRUE(KtFontCache::getFont(cache, five, false, 0, 5, false));
    // Sizes 2 and 5 are separate cache entries and report the size that was asked for, yet the
    // rows and widths below must be equal because both are drawn at 5 points.
    EXPECT_NE(two, five);
    EXPECT_EQ(two->pointSize(), 2);
    EXPECT_EQ(two->maxRows(), five->maxRows());
    EXPECT_EQ(two->textWidth("Hello"), five->textWidth("Hello"));
    KtFont big(false, 0, 40, false);
    ASSERT_TRUE(big.render());
    // 40 points is eight times 5 points; asking for just more than four times the width leaves
    // room for rounding of advances at small sizes.
    EXPECT_GT(big.textWidth("Hello"), 4 * five->textWidth("Hello"));
}

TEST_F(KtFontTest, GlyphsAndMetricsAgree) {
    for (bool monochrome : {false, true}) {
        KtFont font(monochrome, 0, 14, false);
        ASSERT_TRUE(font.render());
        const KtFont::GlyphBitmap* space = font.glyph(' ');
        ASSERT_NE(space, nullptr);
        if (monochrome) {
            // FreeType's monochrome rasteriser gives the empty outline one blank pixel.
            for (int i = 0; i < space->pixels.count(); ++i)
                EXPECT_EQ(space->pixels[i], 0);
        } else {
            EXPECT_EQ(space->pixels.count(), 0);
        }
        EXPECT_GT(space->advanceX, 0);
        int maxRows = 0, maxTop = 0, maxWidth = 0;
        for (int code = 33; code < 127; ++code) {
            const KtFont::GlyphBitmap* g = font.glyph(code);
            ASSERT_NE(g, nullptr) << code;
            EXPECT_EQ(g->pixels.count(), g->rows * g->pitch) << code;
            if (monochrome) {
                // A monochrome row packs eight pixels into a byte, so the pitch in bytes times 8
                // must cover the width: 9 pixels need a pitch of at least 2. Grey bitmaps use one
                // byte for a pixel and compare directly.
                EXPECT_GE(g->pitch * 8, g->width) << code;
            } else {
                EXPECT_GE(g->pitch, g->width) << code;
                EXPECT_EQ(g->numGrays, 256) << code;
            }
            // Glyphs without pixels are left out, so that their metrics cannot raise the maxima
            // the font is compared with.
            if (g->rows * g->pitch != 0) {
                maxRows = std::max(maxRows, g->rows);
                maxTop = std::max(maxTop, g->top);
                maxWidth = std::max(maxWidth, g->width);
            }
        }
        EXPECT_EQ(font.maxRows(), maxRows);
        EXPECT_EQ(font.ascent(), maxTop);
        EXPECT_EQ(font.maxWidth(), maxWidth);
        // The tallest bitmap and the highest top may come from different glyphs; the part below
        // the baseline is defined as the difference of these two maxima, not measured on one
        // glyph.
        EXPECT_EQ(font.belowBaseline(), font.maxRows() - font.ascent());
        EXPECT_GT(font.belowBaseline(), 0); // descenders such as 'g'
        // The letter 'A' stands on the baseline and reaches the cap height.
        const KtFont::GlyphBitmap* a = font.glyph('A');
        // Top counts rows upwards from the baseline, so a glyph that ends on the baseline has as
        // many rows as its top.
        EXPECT_EQ(a->top, a->rows);
        // Glyphs exist for codes 32 to 127; 31 and 128 are the neighbours just outside and give
        // null.
        EXPECT_EQ(font.glyph(31), nullptr);
        EXPECT_EQ(font.glyph(128), nullptr);
    }
}

TEST_F(KtFontTest, MonospacedFamilyHasEqualAdvances) {
    KtFont mono(false, 0, 12, true);
    KtFont sans(false, 0, 12, false);
    ASSERT_TRUE(mono.render());
    ASSERT_TRUE(sans.render());
    for (int code = 33; code < 127; ++code)
        EXPECT_EQ(mono.glyph(code)->advanceX, mono.glyph(' ')->advanceX) << code;
    // The proportional family serves as the counter-check: if the monospace flag were ignored,
    // this or the loop above would fail.
    EXPECT_LT(sans.glyph('i')->advanceX, sans.glyph('W')->advanceX);
}

TEST_F(KtFontTest, TextWidth) {
    KtFont font(false, 0, 12, false);
    ASSERT_TRUE(font.render());
    const int a = font.glyph('A')->advanceX;
    const int b = font.glyph('B')->advanceX;
    const int space = font.glyph(' ')->advanceX;
    // Expected widths are sums of advances. A tab counts as one space, as does a byte above 127
    // such as \xc8, which must not be used as a negative index where char is signed. Code 127 has
    // a glyph of its own, and empty or null text has width 0.
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"AB", a + b},   {"A\tB", a + space + b},
        {"\xc8", space}, {"\x7f", font.glyph(127)->advanceX},
        {"", 0},         {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font.textWidth(c.text), c.width) << (c.text ? c.text : "(null)");
}

TEST_F(KtFontTest, EveryStyleAndFamilyRenders) {
    for (bool monospace : {false, true}) {
        int widths[4];
        for (int style = 0; style < 4; ++style) {
            KtFont* font = nullptr;
            ASSERT_TRUE(KtFontCache::getFont(cache, font, false, style, 16, monospace));
            widths[style] = font->textWidth("Hello World");
            EXPECT_GT(widths[style], 0);
            EXPECT_GT(font->glyph('W')->width, 0);
        }
        // Bold is compared for the sans family alone, since in a monospaced family a heavier
        // weight need not make the text wider.
        if (!monospace) {
            EXPECT_GT(widths[KtFont::Bold], widths[KtFont::Regular]);
        }
    }
    // Two families times four styles give 8 entries, so no combination shares a font with another.
    EXPECT_EQ(cache.count(), 8);
}

TEST_F(KtFontTest, FontWithoutDataIsNotCached) {
    KtFont* font = nullptr;
    testing::internal::CaptureStderr();
    // Style 4 has no data, so creation fails. The failure is reported twice, as parameters on the
    // standard error and as an entry in the message list, and the cache must not keep the unusable
    // font.
    EXPECT_FALSE(KtFontCache::getFont(cache, font, true, 4, 12, false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Unable to create font!!\n  monochrome=1\n  style=4\n  point_size=12\n"
                   "  monospaced=0\n");
    EXPECT_EQ(cache.count(), 0);
    ASSERT_TRUE(KtDefaultMessageList.hasMessages());
    EXPECT_EQ(KtDefaultMessageList.first()->text(), "Unable to create new Font from data.");
}

TEST(KtGlyphOutlineTest, DumpsContoursAndPoints) {
    std::ostringstream os;
    KtDumpGlyphOutline(os);
    const std::string out = os.str();
    // The dump opens with seven line breaks before the first contour.
    EXPECT_THAT(out, testing::StartsWith("\n\n\n\n\n\n\nContour 0:\nPoint 0: X="));
    EXPECT_THAT(out, testing::ContainsRegex("Point [0-9]+: X=-?[0-9]+ Y=-?[0-9]+ Flag=1\n"));
    EXPECT_THAT(out, testing::ContainsRegex("Flag=0\n"));
    // The word would show that the dump stopped early, so its absence is checked as well as the
    // points.
    EXPECT_THAT(out, testing::Not(testing::HasSubstr("halted")));
}

} // namespace
