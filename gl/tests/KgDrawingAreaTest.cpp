// The drawing area: nested scopes across areas (also twice inside another area's scope and with
// an area destroyed inside a scope), clearing, the background images' passes, placement, zoom and
// listing, the default projection, and GLX areas without a context.
#include "gl/KgDrawingArea.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "gl/KgLRect.h"
#include "math/KtCoordSystem.h"
#include "toolkit/testsupport/XvfbServer.h"
// Last: the X headers define macros that clash with GoogleTest names.
#include "gl/testsupport/GLTestContext.h"

namespace {

// Writes its label when made current and "-" before a switch, so a string shared by several areas
// shows the order of the calls.
struct LoggingArea : KgDrawingArea {
    LoggingArea(std::string label, std::string* log) : label(std::move(label)), log(log) {}
    void makeCurrent() override { *log += label; }
    void beforeContextSwitch() override { *log += "-"; }
    std::string label;
    std::string* log;
};

TEST(DrawingAreaScopeTest, EachEndReturnsToTheAreaCurrentAtItsBegin) {
    std::string log;
    LoggingArea a("A", &log), b("B", &log);
    a.beginGL();
    b.beginGL();
    b.beginGL(); // twice inside A's scope
    b.endGL();
    EXPECT_EQ(&b, KgDrawingArea::current());
    b.endGL();
    EXPECT_EQ(&a, KgDrawingArea::current());
    a.endGL();
    EXPECT_EQ(nullptr, KgDrawingArea::current());
    // B appears once although its scope was opened twice, and the "-" comes before the return to
    // A. The last end, with no area to return to, logs nothing.
    EXPECT_EQ("AB-A", log);

    // An area that goes while its scope is open is not switched back to.
    log.clear();
    a.beginGL();
    {
        // Held by pointer so that it can be destroyed while its scope, and B's inside it, are
        // still open.
        auto c = std::make_unique<LoggingArea>("C", &log);
        c->beginGL();
        b.beginGL();
        c.reset();
        b.endGL(); // C is gone: nothing is made current
        EXPECT_EQ(nullptr, KgDrawingArea::current());
    }
    // The next end closes C's scope and returns to A, which was current at C's begin.
    a.endGL();
    // No second C follows the B: the destroyed area is not called again, and A is made current
    // once, when C's scope is closed.
    EXPECT_EQ("ACB--A", log);
    EXPECT_EQ(&a, KgDrawingArea::current());
    a.endGL();
    EXPECT_EQ(nullptr, KgDrawingArea::current());
    a.endGL(); // one end too many is ignored
    // A fresh begin and end must still balance, which shows that the surplus end did not upset the
    // scope count.
    a.beginGL();
    EXPECT_EQ(&a, KgDrawingArea::current());
    a.endGL();
    EXPECT_EQ(nullptr, KgDrawingArea::current());

    log.clear();
    // Makes the area current without opening a scope, so no end belongs to it.
    a.makeCurrentNow();
    EXPECT_EQ(&a, KgDrawingArea::current());
    EXPECT_EQ("A", log);
}

TEST(DrawingAreaScopeTest, WithoutKeepCurrentTheOutermostScopeRestoresTheSavedContext) {
    // The flag makes hasSavedContext() answer truthfully between save and restore, which the scope
    // code relies on to know whether there is something to bring back.
    struct SavingArea : LoggingArea {
        using LoggingArea::LoggingArea;
        bool hasSavedContext() const override { return saved; }
        void saveCurrentContext() override { *log += "s", saved = true; }
        void restoreSavedContext() override { *log += "r", saved = false; }
        bool saved = false;
    };
    std::string log;
    SavingArea a("A", &log);
    // This setting is static and would carry over into later tests. The check before its reset is
    // an EXPECT, so a failure there still reaches the reset.
    KgDrawingArea::setKeepCurrent(false);
    a.beginGL();
    a.beginGL();
    a.endGL();
    EXPECT_EQ(&a, KgDrawingArea::current());
    a.endGL();
    KgDrawingArea::setKeepCurrent(true);
    EXPECT_EQ(nullptr, KgDrawingArea::current());
    // The context is saved once, before the first A. The nested scope makes A current once more,
    // and the restore waits for the outermost end.
    EXPECT_EQ("sAA-r", log);
}

// An area drawing into the shared test context.
struct TestArea : KgDrawingArea {
    TestArea() {
        // The size equals the 64 x 64 viewport that SetUp sets; the placement sums in the tests
        // start from it.
        width = height = 64;
        rgbaMode = true;
    }
    void makeCurrent() override {}
};

// The background images keep a pointer to these pixels, so the vector must outlive their use by
// the area.
std::vector<uint32_t> solid(int w, int h, uint32_t abgr) {
    return std::vector<uint32_t>(size_t(w * h), abgr);
}
// Image words hold red in the top byte and alpha in the lowest, while gltest::readPixel returns
// red in the lowest. GreenABGR, 0x00ff00ff, therefore reads back as 0x0000ff00 once alpha is
// masked off.
constexpr uint32_t RedABGR = 0xff0000ffu, GreenABGR = 0x00ff00ffu, BlueHalfABGR = 0x0000ff80u;

class DrawingAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        // Errors left by earlier tests are drained, so the check in TearDown reports just this
        // test's own.
        while (glGetError() != GL_NO_ERROR) {
        }
        KgViewport(0, 63, 0, 63);
        KgMatrixMode(KgProjectionMatrix);
        KgLoadIdentity();
        KgMatrixMode(KgModelviewMatrix);
        KgLoadIdentity();
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glClearDepth(1.0);
        // The depth buffer starts at 1.0, the far end, which tests below use to tell whether
        // something wrote depth.
        glClear(GL_DEPTH_BUFFER_BIT);
        // The scope stays open during the test body and is closed in TearDown.
        area.beginGL();
    }
    void TearDown() override {
        area.endGL();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        // A depth mask left off would make the next SetUp's depth clear do nothing.
        glDepthMask(GL_TRUE);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    static float depthAt(int x, int y) {
        // Depth values lie in 0 to 1, so -1 remains visible if the read fails.
        float z = -1;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
        return z;
    }
    TestArea area;
};

TEST_F(DrawingAreaTest, ClearUsesThePackedColourAndTheDepthFlag) {
    area.clearColor = 0x00ff8000; // blue 255, green 128, red 0
    area.depth = true;
    // Differs from the 1.0 of SetUp, so reading 0.25 back proves that the clear wrote the depth.
    glClearDepth(0.25);
    area.clear();
    GLfloat colour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_FLOAT_EQ(0.0f, colour[0]);
    // The green byte 0x80 is 128, and 128 / 255 = 0.50196.
    EXPECT_NEAR(0.50196f, colour[1], 1e-5);
    EXPECT_FLOAT_EQ(1.0f, colour[2]);
    EXPECT_FLOAT_EQ(0.0f, colour[3]);
    EXPECT_EQ(0x00ff8000u, gltest::readPixel(5, 5) & 0x00ffffffu);
    EXPECT_FLOAT_EQ(0.25f, depthAt(5, 5));

    area.depth = false;
    // With the depth flag off, this new clear depth must not reach the buffer, which keeps the
    // 0.25 of the first clear.
    glClearDepth(1.0);
    area.clearColor = 0x000000ff;
    area.clear();
    EXPECT_EQ(0x000000ffu, gltest::readPixel(5, 5) & 0x00ffffffu);
    EXPECT_FLOAT_EQ(0.25f, depthAt(5, 5)) << "depth not cleared";
}

TEST_F(DrawingAreaTest, ClearStartsANewFrameOfFlushedParts) {
    const long saved = KgIndicesPerFlush();
    KgSetIndicesPerFlush(100);
    // 60 of 100 leaves a part begun. Without the reset in clear(), the next 60 would already make
    // 120 and flush; after it, the second 60 does.
    KgCountDrawnIndices(60);
    EXPECT_EQ(60, KgDrawnIndicesSinceFlush());
    area.clear();
    EXPECT_EQ(0, KgDrawnIndicesSinceFlush())
        << "the last frame's rest does not shorten the first part";
    KgCountDrawnIndices(60);
    KgCountDrawnIndices(60);
    EXPECT_EQ(0, KgDrawnIndicesSinceFlush()) << "flushed once the part was full";
    // The limit is shared by the whole program, so the earlier value is put back.
    KgSetIndicesPerFlush(saved);
}

TEST_F(DrawingAreaTest, BackdropPassesDrawOpaqueThenTranslucentThenOpaqueWithDepth) {
    // Opaque at depth 5 (green) over opaque without depth (red), both 8 by 8 in the centre; a
    // translucent image without depth (half blue) offset to the lower left.
    const auto red = solid(8, 8, RedABGR), green = solid(8, 8, GreenABGR);
    const auto blue = solid(4, 4, BlueHalfABGR);
    // One struct serves for three images, and fields not assigned again carry over: red gets its
    // missing depth from blue's settings. Green is appended before red yet drawn after it, so the
    // passes decide the order, not the list.
    KgDrawingArea::BackgroundImage image;
    image.pixels = green.data(), image.width = 8, image.height = 8, image.drawOpaque = true,
    image.depth = 5;
    area.backgroundImages.append(image);
    image.pixels = blue.data(), image.width = 4, image.height = 4, image.drawOpaque = false;
    image.depth = KgNoDepth, image.xOffset = -20, image.yOffset = -20;
    area.backgroundImages.append(image);
    image.pixels = red.data(), image.width = 8, image.height = 8, image.drawOpaque = true;
    image.xOffset = image.yOffset = 0;
    area.backgroundImages.append(image);

    area.depth = true;
    area.frontImagesInClear = false;
    area.clear();
    // Centre: (64 - 8) / 2 = 28 .. 35; red first, green over it; the depth of green only.
    EXPECT_EQ(0x0000ff00u, gltest::readPixel(28, 28) & 0x00ffffffu);
    EXPECT_EQ(0x0000ff00u, gltest::readPixel(35, 35) & 0x00ffffffu);
    EXPECT_EQ(0u, gltest::readPixel(27, 28) & 0x00ffffffu);
    EXPECT_FLOAT_EQ(0.0f, depthAt(30, 30)); // depth 5 lies nearer than the identity's near plane
    // Translucent blue at (64 - 4) / 2 - 20 = 10, blended at half strength over black.
    const uint32_t blended = gltest::readPixel(10, 10);
    // Blue 255 at alpha 128 / 255 over black gives 128; the tolerance allows for rounding in the
    // blend.
    EXPECT_NEAR(128, int((blended >> 16) & 0xff), 2);
    EXPECT_EQ(0u, blended & 0xffff);
    // The translucent image has no depth, so the buffer keeps its cleared value here.
    EXPECT_FLOAT_EQ(1.0f, depthAt(10, 10));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    // GL_ONE and GL_ZERO are GL's initial blend factors, so drawing the images must put them back.
    EXPECT_EQ(GL_ONE, source);
    EXPECT_EQ(GL_ZERO, destination);

    // No translucent image with a depth: the front layer draws nothing.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    area.drawBackgroundImages(true);
    EXPECT_EQ(0u, gltest::readPixel(30, 30) & 0x00ffffffu);
    EXPECT_EQ(0u, gltest::readPixel(10, 10) & 0x00ffffffu);

    // A translucent image at depth 5 belongs to the front layer only.
    area.setBackgroundImage(blue.data(), 4, 4, false, 5);
    // Replacing an image keeps its placement settings, so the offsets are set explicitly. Centred,
    // the 4 x 4 image covers (64 - 4) / 2 = 30 to 33, which includes the pixel read below.
    area.backgroundImages[0].xOffset = area.backgroundImages[0].yOffset = 0;
    area.drawBackgroundImages(false);
    EXPECT_EQ(0u, gltest::readPixel(31, 31) & 0x00ffffffu);
    // The green image left depth 0 in the centre, and no fragment can be less than that under
    // GL_LESS.
    glClear(GL_DEPTH_BUFFER_BIT);
    area.drawBackgroundImages(true);
    EXPECT_NE(0u, gltest::readPixel(31, 31) & 0x00ff0000u);

    // Images off: neither clear nor the front layer draws.
    area.imagesOff = true;
    area.frontImagesInClear = true;
    // This also wipes the blue of the previous step, so black afterwards means that neither call
    // drew the image again.
    area.clear();
    area.drawBackgroundImages(true);
    EXPECT_EQ(0u, gltest::readPixel(31, 31) & 0x00ffffffu);
}

TEST_F(DrawingAreaTest, ImagesAreCentredShiftedAndZoomed) {
    const auto red = solid(10, 5, RedABGR);
    struct Case {
        const char* name;
        // The size drawn is size * zoom * scale, centred before the offset. Plain: (64 - 10) / 2 =
        // 27 to 36 and (64 - 5) / 2 = 29.5, cut to 29, to 33. With zoom 2 and x scale 2 the width
        // is 40, from 12 to 51. The shift moves 27 to 20 and 29 to 33.
        float zoom, xScale, yScale;
        int xOffset, yOffset;
        int left, bottom, right, top; // inclusive window bounds drawn
    } cases[] = {
        {"plain", 1, 1, 1, 0, 0, 27, 29, 36, 33},
        {"zoom 2", 2, 1, 1, 0, 0, 22, 27, 41, 36},
        {"zoom 2, x scale 2", 2, 2, 1, 0, 0, 12, 27, 51, 36},
        {"shifted", 1, 1, 1, -7, 4, 20, 33, 29, 37},
    };
    area.depth = false;
    for (const Case& c : cases) {
        KgDrawingArea::BackgroundImage image;
        image.pixels = red.data(), image.width = 10, image.height = 5, image.drawOpaque = true;
        image.zoom = c.zoom, image.xScale = c.xScale, image.yScale = c.yScale;
        image.xOffset = c.xOffset, image.yOffset = c.yOffset;
        // Passing the whole struct replaces placement and zoom too, so nothing carries over from
        // the previous case.
        area.setBackgroundImage(image);
        area.clear();
        const auto red = [](uint32_t p) { return (p & 0x00ffffffu) == 0xffu; };
        EXPECT_TRUE(red(gltest::readPixel(c.left, c.bottom))) << c.name;
        EXPECT_TRUE(red(gltest::readPixel(c.right, c.top))) << c.name;
        // The neighbours just outside two opposite corners must not be red, which fixes the drawn
        // size exactly on all four sides.
        EXPECT_FALSE(red(gltest::readPixel(c.left - 1, c.bottom))) << c.name;
        EXPECT_FALSE(red(gltest::readPixel(c.right + 1, c.top))) << c.name;
        EXPECT_FALSE(red(gltest::readPixel(c.left, c.bottom - 1))) << c.name;
        EXPECT_FALSE(red(gltest::readPixel(c.right, c.top + 1))) << c.name;
        // The pixel zoom is GL state that would scale later pixel drawing, so it must be back at
        // 1; starting from 0 exposes a query that wrote nothing.
        GLfloat zoom[2] = {0, 0};
        glGetFloatv(GL_ZOOM_X, &zoom[0]);
        glGetFloatv(GL_ZOOM_Y, &zoom[1]);
        EXPECT_EQ(1.0f, zoom[0]);
        EXPECT_EQ(1.0f, zoom[1]);
    }
}

TEST_F(DrawingAreaTest, ImageListOperationsAndListing) {
    // One array, so that p1 + 1 lies within it and can be no other image's pixels.
    const uint32_t pixels[3] = {0, 0, 0};
    const uint32_t* p1 = pixels;
    const uint32_t* p2 = pixels + 2;
    area.setBackgroundImage(p1, 1, 1, true, 7.0f);
    area.backgroundImages[0].xOffset = 3;
    area.backgroundImages[0].zoom = 2;
    // The 2 x 3 size is just stored and listed. Drawing this image would read past the array.
    area.setBackgroundImage(p2, 2, 3, false, KgNoDepth); // keeps the first image's settings
    ASSERT_EQ(1, area.backgroundImages.count());
    EXPECT_EQ(p2, area.backgroundImages[0].pixels);
    EXPECT_EQ(2.0f, area.backgroundImages[0].zoom);
    int x = -1, y = -1;
    area.backgroundImageOffset(0, x, y);
    EXPECT_EQ(3, x);
    EXPECT_EQ(0, y);

    area.backgroundImages.append(area.backgroundImages[0]);
    area.backgroundImages[1].pixels = p1;
    area.removeBackgroundImage(p1 + 1); // no match
    EXPECT_EQ(2, area.backgroundImages.count());
    // Removal goes by pixel pointer. The copy with p1 moves up to index 0 and still has size 2 x
    // 3, x offset 3 and zoom 2, which the listing below shows.
    area.removeBackgroundImage(p2);
    ASSERT_EQ(1, area.backgroundImages.count());
    EXPECT_EQ(p1, area.backgroundImages[0].pixels);

    std::ostringstream os;
    area.printBackgroundImagesOn(os);
    const std::string text = os.str();
    // The address differs from run to run, so just its 0x prefix is compared.
    EXPECT_EQ(0u, text.find("\nbkg image index: 0\n  pixels: 0x"));
    for (const char* line : {"  width: 2\n", "  height: 3\n", "  draw opaque: 0\n",
                             "  x offset: 3\n", "  y offset: 0\n", "  zoom: 2\n", "  x scale: 1\n",
                             "  y scale: 1\n", "  depth: 3.40282e+38\n", "  opacity: 1\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;

    area.backgroundImages.resize(0);
    // x still holds 3 from the earlier call, so reading 0 shows that a missing index writes zeros.
    area.backgroundImageOffset(0, x, y);
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
}

TEST_F(DrawingAreaTest, DefaultProjectionIsOneUnitPerPixelOrTheCallback) {
    area.width = 200, area.height = 100;
    KgLineWidth(3);
    area.setupProjection();
    // setupProjection() also copies GL's current line width into the area.
    EXPECT_EQ(3, area.lineWidth);
    KgLineWidth(1);
    KtCoordSystem projection;
    KgGetProjectionMatrix(projection.m);
    // Pixel centres lie on whole coordinates, so the 200 pixels run from -0.5 to 199.5 and the
    // middle is 99.5.
    struct {
        KtPoint in, out;
    } cases[] = {{{-0.5f, -0.5f, 0}, {-1, -1, 0}},
                 {{199.5f, 99.5f, 0}, {1, 1, 0}},
                 {{99.5f, 49.5f, 0}, {0, 0, 0}}};
    for (const auto& c : cases) {
        KtPoint p;
        KtTransformPoint(p, c.in, projection);
        EXPECT_NEAR(c.out.x, p.x, 1e-5);
        EXPECT_NEAR(c.out.y, p.y, 1e-5);
    }
    int calls = 0;
    area.projectionUserData = &calls;
    area.projectionCallback = [](KgDrawingArea*, void* data) { ++*static_cast<int*>(data); };
    KgMatrixMode(KgProjectionMatrix);
    // Identity makes the two outcomes differ: the default projection would put 2 / 200 = 0.01 in
    // m[0], while this callback leaves it at 1.
    KgLoadIdentity();
    KgMatrixMode(KgModelviewMatrix);
    area.setupProjection();
    EXPECT_EQ(1, calls);
    KgGetProjectionMatrix(projection.m);
    EXPECT_EQ(1.0f, projection.m[0]) << "the callback replaces the default";
}

TEST_F(DrawingAreaTest, GLXAreaWithoutContextOrDrawableMakesNothingCurrent) {
    // The window and the holder can be set separately, so one type serves for the unready areas
    // and for the ready one.
    struct Unready : KgxDrawingArea {
        GLXDrawable drawable() const override { return window; }
        const KgGLXContextHolder& context() const override { return holder; }
        GLXDrawable window = 0;
        KgGLXContextHolder holder;
    };
    const GLXContext before = glXGetCurrentContext();
    Display* display = glXGetCurrentDisplay();
    KgSetGLDisplay(display);
    Unready noDrawable, noContext;
    EXPECT_EQ(KgxDrawingArea::RecordTag, noDrawable.tag);
    noContext.window = glXGetCurrentDrawable();
    for (KgxDrawingArea* unready :
         {static_cast<KgxDrawingArea*>(&noDrawable), static_cast<KgxDrawingArea*>(&noContext)}) {
        // These scopes nest inside the fixture's open one, so each end returns to the fixture's
        // area, whose makeCurrent() does nothing.
        unready->beginGL();
        EXPECT_EQ(before, glXGetCurrentContext());
        unready->endGL();
    }
    // A ready area makes its context current, and saving and restoring bring back the old one.
    Unready ready;
    ready.window = glXGetCurrentDrawable();
    // The test's own context is borrowed, so the same context is expected to be current before and
    // after.
    ready.holder.context = before;
    ready.saveCurrentContext();
    EXPECT_TRUE(ready.hasSavedContext());
    ready.makeCurrent();
    ready.restoreSavedContext();
    EXPECT_FALSE(ready.hasSavedContext());
    EXPECT_EQ(before, glXGetCurrentContext());
    // The display is a program-wide setting and is withdrawn again for later tests.
    KgSetGLDisplay(nullptr);
}

} // namespace
