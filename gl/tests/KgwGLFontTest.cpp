// Bitmap text through the GL layer's text hooks: point sizes and styles by index and scale,
// pixels set in every size, widths from the font, display lists made once per context, index and
// scale, blanks for tabs and bytes above 127, text inside a list compile, and the size table.
#include "gl/KgwGLFont.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "gl/KgGL.h"
#include "toolkit/KtFont.h"
#include "toolkit/testsupport/XvfbServer.h"
// Last: the X headers define macros that clash with GoogleTest names.
#include "gl/testsupport/GLTestContext.h"

namespace {

// Draws bitmap text into a 64 by 64 view through the KgDrawText and KgText* hooks, then checks the
// lit pixels, the raster position and the number of list records. The fixture installs the hooks
// before each test, because they, the font index and the font scale are state shared with other
// tests. Tests that draw call clearAndPlace or set the colour and raster position themselves.
// Record counts are compared with a starting value, since earlier tests may have left records
// behind.
class BitmapTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        gltest::sharedGLContext()->makeCurrent();
        KgSetTextFunctions({KgwDrawBitmapText, KgwBitmapTextHeight, KgwBitmapTextWidth,
                            KgwBitmapTextAscent, KgwBitmapTextMaxAscent, KgwBitmapTextDescent});
        KgViewport(0, 63, 0, 63);
        // Edges half a pixel outside 0 and 63 put whole coordinates on pixel centres, so x = 2
        // lands at window x 2.5.
        KgSetPixelProjection(-0.5f, 63.5f, -0.5f, 63.5f);
        KgLoadIdentity();
        KgSetGLFontScale(1.0f);
        KgSetGLFontIndex(0);
    }
    void TearDown() override {
        KgSetGLFontScale(1.0f);
        KgSetGLFontIndex(0);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    static int litPixels() {
        int lit = 0;
        for (uint32_t p : gltest::readPixels(0, 0, 64, 64))
            lit += (p & 0x00ffffffu) != 0;
        return lit;
    }
    static void clearAndPlace() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // GL latches the current colour when the raster position is set, so the colour has to come
        // first for the bitmaps to be white.
        glColor3f(1, 1, 1);
        KgRasterPos2f(2, 20);
    }
};

TEST_F(BitmapTextTest, PointSizeAndStyleFollowIndexAndScale) {
    // The point size is the index's size times the scale, rounded: 18 x 1.25 = 22.5 gives 23, and
    // 36 x 0.5 gives 18. A scale of 0 still yields a font, of 1 point.
    struct Case {
        int index;
        float scale;
        int pointSize, style;
    } cases[] = {{0, 1.0f, 12, 0}, {1, 1.0f, 18, 0}, {2, 1.0f, 24, 1}, {1, 1.25f, 23, 0},
                 {6, 1.0f, 64, 1}, {3, 0.0f, 1, 0},  {4, 0.5f, 18, 0}};
    for (const Case& c : cases) {
        KgSetGLFontIndex(c.index);
        KgSetGLFontScale(c.scale);
        const KtFont* font = KgwGLFont(true);
        ASSERT_NE(nullptr, font) << c.index << " x " << c.scale;
        EXPECT_EQ(c.pointSize, font->pointSize()) << c.index << " x " << c.scale;
        EXPECT_EQ(c.style, font->style()) << c.index << " x " << c.scale;
        EXPECT_TRUE(font->monochrome());
        EXPECT_TRUE(font->monospace());
    }
}

TEST_F(BitmapTextTest, EverySizeSetsPixelsWithTheFontsMetrics) {
    for (int index = 0; index < 7; ++index) {
        KgSetGLFontIndex(index);
        clearAndPlace();
        KgDrawText("Hg");
        EXPECT_GT(litPixels(), 0) << "index " << index;
        const KtFont* font = KgwGLFont(true);
        ASSERT_NE(nullptr, font);
        EXPECT_EQ(font->textWidth("Hg"), KgTextWidth("Hg")) << index;
        EXPECT_EQ(font->ascent() + font->belowBaseline(), KgTextHeight()) << index;
        EXPECT_EQ(font->ascent(), KgTextAscent()) << index;
        EXPECT_EQ(KgTextAscent(), KgTextMaxAscent()) << index;
        EXPECT_EQ(font->belowBaseline(), KgTextDescent()) << index;
        // The raster position moves by the advances.
        GLfloat raster[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
        // The start at x = 2 is window x 2.5 in this projection, hence the offset.
        EXPECT_NEAR(2.5 + KgTextWidth("Hg"), raster[0], 0.01) << index;
    }
}

TEST_F(BitmapTextTest, TabsAndHighBytesAreBlanks) {
    KgSetGLFontIndex(1);
    EXPECT_EQ(KgTextWidth("a b"), KgTextWidth("a\tb"));
    // The second string is one accented letter in UTF-8, but each of its two bytes counts as a
    // separate blank.
    for (const char* blank : {"\t", "\xc3\xa9", "\x80"}) {
        clearAndPlace();
        KgDrawText(blank);
        EXPECT_EQ(0, litPixels()) << int(static_cast<unsigned char>(blank[0]));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    // A byte above 127 advances like a blank; a tab selects an empty list and does not move.
    GLfloat space[4], high[4];
    clearAndPlace();
    KgDrawText(" ");
    glGetFloatv(GL_CURRENT_RASTER_POSITION, space);
    clearAndPlace();
    KgDrawText("\xe9");
    glGetFloatv(GL_CURRENT_RASTER_POSITION, high);
    // Without this check the equality below would also hold if neither byte moved the raster
    // position.
    EXPECT_GT(space[0], 2.5f);
    EXPECT_EQ(space[0], high[0]);
}

TEST_F(BitmapTextTest, ListsAreMadeOncePerContextIndexAndScale) {
    KgSetGLFontIndex(5);
    KgSetGLFontScale(1.1f); // no other test draws at this scale
    const int start = KgwTextListRecordCount();
    KgDrawText("x");
    KgDrawText("yz");
    EXPECT_EQ(start + 1, KgwTextListRecordCount());
    KgSetGLFontScale(1.6f);
    KgDrawText("x");
    EXPECT_EQ(start + 2, KgwTextListRecordCount());
    // Going back to the first scale must find its record again, so the count stays at two.
    KgSetGLFontScale(1.1f);
    KgDrawText("x");
    EXPECT_EQ(start + 2, KgwTextListRecordCount());
    {
        // The new context becomes current here, and the same index and scale need a third record
        // because display lists belong to a context.
        gltest::GLTestContext second(32, 32);
        ASSERT_TRUE(second.ok()) << second.failure();
        KgDrawText("x");
        EXPECT_EQ(start + 3, KgwTextListRecordCount());
        // Forgetting drops just this context's record and has to happen while the context still
        // exists to be named.
        KgwForgetTextLists(glXGetCurrentContext());
        EXPECT_EQ(start + 2, KgwTextListRecordCount());
    }
    // The second context is gone, so the shared one must be current before drawing; its record at
    // scale 1.6 or 1.1 is untouched and gets reused.
    gltest::sharedGLContext()->makeCurrent();
    KgDrawText("x");
    EXPECT_EQ(start + 2, KgwTextListRecordCount());
}

TEST_F(BitmapTextTest, FirstTextInsideAListCompileDrawsItsGlyphsDirectly) {
    KgSetGLFontIndex(3);
    // Existing lists would simply be called, so the scale must be one that has none for this
    // index.
    KgSetGLFontScale(0.75f); // no lists yet for this scale
    const int start = KgwTextListRecordCount();
    const GLuint list = glGenLists(1);
    // GL does not allow one list to be started inside another, so the font's own lists cannot be
    // made here and the record count has to stay the same. GL_COMPILE only records; pixels appear
    // at glCallList.
    glNewList(list, GL_COMPILE);
    glColor3f(1, 1, 1);
    KgRasterPos2f(2, 20);
    KgDrawText("Hg");
    glEndList();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_EQ(start, KgwTextListRecordCount());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(list);
    EXPECT_GT(litPixels(), 0);
    glDeleteLists(list, 1);
}

TEST(FontSizeTableTest, NearestSizesAndIndices) {
    // A tie goes to the smaller size: 15 is 3 away from both 12 and 18 and gives 12, while 57 is 9
    // from 48 but 7 from 64 and gives 64. Sizes beyond either end take the end entry.
    struct {
        int size, nearest, index;
    } cases[] = {{12, 12, 0},  {15, 12, 0}, {16, 18, 1}, {40, 36, 4}, {42, 36, 4},
                 {100, 64, 6}, {0, 12, 0},  {-5, 12, 0}, {56, 48, 5}, {57, 64, 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.nearest, KgwNearestFontSize(c.size)) << c.size;
        EXPECT_EQ(c.index, KgwFontIndexForSize(c.size)) << c.size;
    }
    KtDArray<int> sizes;
    // A leftover entry shows that KgwFontSizes replaces the contents: appending would give a count
    // of 8.
    sizes.append(99);
    KgwFontSizes(sizes);
    ASSERT_EQ(7, sizes.count());
    const int expected[7] = {12, 18, 24, 30, 36, 48, 64};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], sizes[i]);
}

} // namespace
