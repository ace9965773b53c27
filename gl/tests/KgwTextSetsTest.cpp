// The three GL text sets installed through the GL layer's text hooks: the bitmap set, the
// textured set and the X core-font set each draw inside the box of their own metrics at every
// font index; glyph textures have power-of-two sizes; X-font lists are made once per context and
// index and go with the context; bytes above 127 draw as blanks; a missing X font ends the
// program after its messages; and running out of display lists leaves the text out, said once.
#include "gl/KgwGLFont.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gl/KgDrawingArea.h"
#include "gl/KgGL.h"
#include "toolkit/KtFont.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/XvfbServer.h"
// Last: the X headers define macros that clash with GoogleTest names.
#include "gl/KgwXFont.h"
#include "gl/testsupport/GLTestContext.h"
#include "gl/testsupport/XFontAliases.h"

namespace {

constexpr int ViewWidth = 128, ViewHeight = 112;

struct TextSet {
    const char* name;
    KgTextFunctions functions;
    bool xFont;
};

void PrintTo(const TextSet& set, std::ostream* os) {
    *os << set.name;
}

const TextSet TextSets[] = {
    {"Bitmap",
     {KgwDrawBitmapText, KgwBitmapTextHeight, KgwBitmapTextWidth, KgwBitmapTextAscent,
      KgwBitmapTextMaxAscent, KgwBitmapTextDescent},
     false},
    {"Textured",
     {KgwDrawTextureText, KgwTextureTextHeight, KgwTextureTextWidth, KgwTextureTextAscent,
      KgwTextureTextMaxAscent, KgwTextureTextDescent},
     false},
    {"XCoreFont",
     {KgwDrawXFontText, KgwXFontTextHeight, KgwXFontTextWidth, KgwXFontAscent, KgwXFontMaxAscent,
      KgwXFontDescent},
     true},
};

// Pixel coordinates of every lit pixel of the current back buffer.
struct Lit {
    int x, y;
};
std::vector<Lit> litPixels(int width, int height) {
    const std::vector<uint8_t> rgba = gltest::readPixels(0, 0, width, height);
    std::vector<Lit> lit;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            if (p[0] || p[1] || p[2])
                lit.push_back({x, y});
        }
    return lit;
}

// A window of its own in the pixel projection, with the set installed and the fonts reset;
// its text lists are forgotten before it goes.
class TextSetTest : public ::testing::TestWithParam<TextSet> {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        KgSetGLDisplay(gltest::sharedGLContext()->display());
        if (GetParam().xFont)
            _aliases.reset(new gltest::HelveticaAliases(gltest::sharedGLContext()->display()));
        _view.reset(new gltest::GLTestContext(ViewWidth, ViewHeight));
        ASSERT_TRUE(_view->ok()) << _view->failure();
        KgSetTextFunctions(GetParam().functions);
        KgViewport(0, ViewWidth - 1, 0, ViewHeight - 1);
        KgSetPixelProjection(-0.5f, ViewWidth - 0.5f, -0.5f, ViewHeight - 0.5f);
        KgLoadIdentity();
        KgSetGLFontScale(1.0f);
        KgSetGLFontIndex(0);
    }
    void TearDown() override {
        if (_view && _view->ok()) {
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
            _view->makeCurrent();
            KgwForgetTextLists(glXGetCurrentContext());
        }
        _view.reset();
        _aliases.reset();
        KgSetGLFontScale(1.0f);
        KgSetGLFontIndex(0);
        if (gltest::sharedGLContext())
            gltest::sharedGLContext()->makeCurrent();
    }
    static void clearAndPlace(float x, float y) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        KgRasterPos2f(x, y);
    }

    std::unique_ptr<gltest::HelveticaAliases> _aliases;
    std::unique_ptr<gltest::GLTestContext> _view;
};

TEST_P(TextSetTest, EveryIndexDrawsInsideTheBoxOfItsOwnMetrics) {
    const int x0 = 6, y0 = 30;
    for (int index = 0; index < 7; ++index) {
        KgSetGLFontIndex(index);
        clearAndPlace(float(x0), float(y0));
        KgDrawText("Hg");
        const int width = KgTextWidth("Hg"), ascent = KgTextAscent(), descent = KgTextDescent();
        ASSERT_GT(width, 0) << "index " << index;
        EXPECT_EQ(ascent + descent, KgTextHeight()) << "index " << index;
        const std::vector<Lit> lit = litPixels(ViewWidth, ViewHeight);
        EXPECT_GT(lit.size(), 10u) << "index " << index;
        int outside = 0, highest = 0;
        for (const Lit& p : lit) {
            outside += p.x < x0 - 1 || p.x > x0 + width + 1 || p.y < y0 - descent - 1 ||
                       p.y > y0 + ascent + 1;
            highest = std::max(highest, p.y);
        }
        EXPECT_EQ(0, outside) << "index " << index << ": box " << width << " x (" << ascent << " + "
                              << descent << ")";
        // The capital reaches well above the baseline: the text is not drawn flattened.
        EXPECT_GT(highest, y0 + ascent / 2) << "index " << index;
    }
}

// The FreeType sets have glyphs for 32 to 127 only: higher bytes are blanks. An X font has lists
// up to its highest character, so a Latin-1 font draws its own accented letters.
TEST_P(TextSetTest, BytesAbove127DrawAsBlanksUnlessTheXFontHasThem) {
    KgSetGLFontIndex(1);
    for (const char* high : {"\xe9", "\xc9\xff"}) {
        clearAndPlace(6, 30);
        KgDrawText(high);
        EXPECT_EQ(GetParam().xFont, !litPixels(ViewWidth, ViewHeight).empty())
            << int(static_cast<unsigned char>(high[0]));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    // Text after such a byte still draws.
    clearAndPlace(6, 30);
    KgDrawText("\xe9H");
    EXPECT_FALSE(litPixels(ViewWidth, ViewHeight).empty());
}

INSTANTIATE_TEST_SUITE_P(Sets, TextSetTest, ::testing::ValuesIn(TextSets),
                         [](const ::testing::TestParamInfo<TextSet>& info) {
                             return std::string(info.param.name);
                         });

TEST(TextureTextTest, GlyphTexturesHavePowerOfTwoSizes) {
    VANDRA_REQUIRE_GL_CONTEXT();
    gltest::sharedGLContext()->makeCurrent();
    KgSetTextFunctions(TextSets[1].functions);
    KgSetGLFontIndex(4);
    KgSetGLFontScale(1.3f); // no other test draws textured text at this scale
    KgRasterPos2f(0, 0);
    EXPECT_EQ(0u, KgwGlyphTexture(glXGetCurrentContext(), 'W'));
    KgDrawText("W");
    const KtFont* font = KgwGLFont(false);
    ASSERT_NE(nullptr, font);
    EXPECT_FALSE(font->monochrome());
    struct Case {
        int code;
        int width, height;
    };
    std::vector<Case> cases;
    for (int code : {' ', '.', 'W', 'g', '|'}) {
        const KtFont::GlyphBitmap* glyph = font->glyph(code);
        ASSERT_NE(nullptr, glyph);
        int w = 2, h = 1;
        while (w < glyph->width)
            w *= 2;
        while (h < glyph->rows)
            h *= 2;
        cases.push_back({code, w, h});
    }
    for (const Case& c : cases) {
        const unsigned name = KgwGlyphTexture(glXGetCurrentContext(), c.code);
        ASSERT_NE(0u, name) << char(c.code);
        glBindTexture(GL_TEXTURE_2D, name);
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(c.width, width) << "'" << char(c.code) << "'";
        EXPECT_EQ(c.height, height) << "'" << char(c.code) << "'";
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The space has no pixels: the smallest texture.
    EXPECT_EQ(2, cases[0].width);
    EXPECT_EQ(1, cases[0].height);
    KgSetGLFontScale(1.0f);
    KgSetGLFontIndex(0);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST(XFontTextTest, ListsAreMadeOncePerContextAndIndexAndGoWithTheContext) {
    VANDRA_REQUIRE_GL_CONTEXT();
    gltest::GLTestContext* shared = gltest::sharedGLContext();
    KgSetGLDisplay(shared->display());
    gltest::HelveticaAliases aliases(shared->display());
    KgSetTextFunctions(TextSets[2].functions);
    KgSetGLFontScale(1.0f);
    {
        gltest::GLTestContext view(32, 32);
        ASSERT_TRUE(view.ok()) << view.failure();
        const int start = KgwXFontListRecordCount();
        KgSetGLFontIndex(2);
        KgDrawText("ab");
        KgDrawText("c");
        EXPECT_EQ(start + 1, KgwXFontListRecordCount());
        KgSetGLFontScale(1.5f); // the scale does not choose X fonts
        KgDrawText("d");
        EXPECT_EQ(start + 1, KgwXFontListRecordCount());
        KgSetGLFontIndex(5);
        KgDrawText("e");
        EXPECT_EQ(start + 2, KgwXFontListRecordCount());
        // The text records of the bitmap set are not touched by this set.
        const int bitmapRecords = KgwTextListRecordCount();
        KgwForgetTextLists(glXGetCurrentContext());
        EXPECT_EQ(start, KgwXFontListRecordCount());
        EXPECT_EQ(bitmapRecords, KgwTextListRecordCount());
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    shared->makeCurrent();
    // Index 0's maximum ascent is 2 below its ascent; the others equal it.
    for (int index = 0; index < 7; ++index) {
        KgSetGLFontIndex(index);
        ASSERT_NE(nullptr, KgwXFont());
        EXPECT_EQ(KgTextAscent() - (index == 0 ? 2 : 0), KgTextMaxAscent()) << index;
        EXPECT_EQ(XTextWidth(KgwXFont(), "Hg", 2), KgTextWidth("Hg")) << index;
    }
    KgSetGLFontIndex(0);
    KgSetGLFontScale(1.0f);
}

TEST(XFontTextDeathTest, AMissingFontEndsTheProgramWithItsMessages) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs in a fresh program with its own server. That server's font path is
    // cut down to its built-in fonts, so that no Helvetica is found whatever font packages the
    // machine has installed.
    EXPECT_EXIT(
        {
            if (!testsupport::sharedXvfbServer() || !gltest::sharedGLContext())
                std::exit(2);
            Display* display = gltest::sharedGLContext()->display();
            char builtIns[] = "built-ins";
            char* path[] = {builtIns};
            XSetFontPath(display, path, 1);
            XSync(display, False);
            KgSetGLDisplay(display);
            KgSetGLFontIndex(3);
            KgwXFont();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0),
        "Font not found: -\\*-helvetica-bold-r-normal-\\*-\\*-300-\\*-\\*-\\*-\\*-\\*-\\*\n"
        "No font found for GL\n");
}

TEST(FontListsTest, RunningOutOfListsLeavesTheTextOutAndSaysSoOnce) {
    VANDRA_REQUIRE_GL_CONTEXT();
    gltest::GLTestContext* shared = gltest::sharedGLContext();
    KgSetGLDisplay(shared->display());
    gltest::HelveticaAliases aliases(shared->display());
    shared->makeCurrent();
    // Lists made since: the next shortage is reported.
    const unsigned probe = KgwReserveFontLists(1);
    ASSERT_NE(0u, probe);
    glDeleteLists(probe, 1);
    KgSetGLFontIndex(6);
    KgSetGLFontScale(0.9f);         // nothing has lists at this scale
    ASSERT_NE(nullptr, KgwXFont()); // the X font is there; only the lists are missing
    const KtMessageMark mark = KtDefaultMessageList.mark();
    // Without a current context GL gives no lists.
    glXMakeCurrent(shared->display(), None, nullptr);
    const int records = KgwTextListRecordCount(), xRecords = KgwXFontListRecordCount();
    for (int round = 0; round < 2; ++round)
        for (const TextSet& set : TextSets) {
            KgSetTextFunctions(set.functions);
            KgDrawText("Hg");
        }
    EXPECT_EQ(records, KgwTextListRecordCount());
    EXPECT_EQ(xRecords, KgwXFontListRecordCount());
    ASSERT_TRUE(KtDefaultMessageList.hasMessagesSince(mark));
    const std::vector<std::string> texts = testsupport::takeMessages();
    EXPECT_EQ(1, std::count(texts.begin(), texts.end(), "Out of display lists for GL font"))
        << testing::PrintToString(texts);
    // The program goes on: with a context the same text draws.
    shared->makeCurrent();
    KgViewport(0, 63, 0, 63);
    KgSetPixelProjection(-0.5f, 63.5f, -0.5f, 63.5f);
    KgLoadIdentity();
    KgSetGLFontIndex(0);
    float scale = 0.8f; // the bitmap and the textured set must not share a record
    for (const TextSet& set : TextSets) {
        KgSetTextFunctions(set.functions);
        KgSetGLFontScale(scale += 0.02f);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        KgRasterPos2f(2, 20);
        KgDrawText("Hg");
        EXPECT_FALSE(litPixels(64, 64).empty()) << set.name;
    }
    KgSetGLFontScale(1.0f);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

} // namespace
