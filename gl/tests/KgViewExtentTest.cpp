// The orthographic view extent in pixels, fitting boxes to an aspect ratio, and the selection
// rectangle's outline.
#include "gl/KgViewExtent.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "gl/KgDrawingArea.h"
#include "gl/KgGL.h"
#include "gl/KgGLConfig.h"
#include "toolkit/testsupport/XvfbServer.h"
// Last: the X headers define macros that clash with GoogleTest names.
#include "gl/testsupport/GLTestContext.h"

namespace {

// Runs tables of inputs through KgViewExtent and KgFitAspect and compares the edges or sizes
// handed back through reference arguments. The selection rectangle is instead drawn into a live
// context by KgDrawOverlays and judged from pixels read back. Area supplies the width and height,
// and its makeCurrent does nothing, so choosing the context stays with the test.
struct Area : KgDrawingArea {
    void makeCurrent() override {}
};

TEST(ViewExtentTest, ExtentAndFitByTable) {
    // The extent is centred on the middle of the area, here (100, 50) for 201 by 101. At aspect 2
    // the full width of 201 gives a height of 100.5, so y runs from -0.25 to 100.25. A region of
    // 50 by 20 is taken as it is, although its ratio is 2.5.
    struct Case {
        const char* name;
        int width, height;
        float regionW, regionH, aspect, shiftX, shiftY;
        float left, right, bottom, top;
    } cases[] = {
        {"aspect 2", 201, 101, 0, 0, 2, 0, 0, -0.5f, 200.5f, -0.25f, 100.25f},
        {"region 50 by 20", 201, 101, 50, 20, 2, 0, 0, 75, 125, 40, 60},
        {"aspect 1 in a wide area", 200, 100, 0, 0, 1, 0, 0, 49.5f, 149.5f, -0.5f, 99.5f},
        {"shifted", 200, 100, 0, 0, 2, 3, -2, 2.5f, 202.5f, -2.5f, 97.5f},
    };
    for (const Case& c : cases) {
        Area area;
        area.width = c.width, area.height = c.height;
        KgGLConfig config;
        config.regionW = c.regionW, config.regionH = c.regionH, config.aspectRatio = c.aspect;
        config.imageShiftX = c.shiftX, config.imageShiftY = c.shiftY;
        float left, right, bottom, top;
        KgViewExtent(area, config, left, right, bottom, top);
        EXPECT_FLOAT_EQ(c.left, left) << c.name;
        EXPECT_FLOAT_EQ(c.right, right) << c.name;
        EXPECT_FLOAT_EQ(c.bottom, bottom) << c.name;
        EXPECT_FLOAT_EQ(c.top, top) << c.name;
    }
    // Dividing by a zero height would give infinity or NaN, so empty and negative areas must still
    // yield finite edges.
    for (int size : {0, -1}) {
        Area area;
        area.width = area.height = size;
        float values[4];
        KgViewExtent(area, KgGLConfig(), values[0], values[1], values[2], values[3]);
        for (float v : values)
            EXPECT_TRUE(std::isfinite(v)) << size;
    }

    // Bounds are inclusive: 0 to 199 is 200 pixels, and aspect 4 cuts the height to 200 / 4 = 50.
    // The last row, 0 to -1, is an empty box.
    struct {
        float x1, x2, y1, y2, aspect, width, height;
    } fits[] = {{0, 199, 0, 99, 1, 100, 100},
                {0, 199, 0, 99, 4, 200, 50},
                {10, 19, 0, 9, 0.5f, 5, 10},
                {0, -1, 0, -1, 1, 0, 0}};
    for (const auto& f : fits) {
        // Starting at -1 lets the empty box's 0 by 0 prove that both outputs are written.
        float w = -1, h = -1;
        KgFitAspect(w, h, f.x1, f.x2, f.y1, f.y2, f.aspect);
        EXPECT_FLOAT_EQ(f.width, w) << f.aspect;
        EXPECT_FLOAT_EQ(f.height, h) << f.aspect;
    }
    KgGLConfig config;
    config.aspectRatio = 4;
    float w, h;
    KgFitConfigAspect(w, h, config, 0, 199, 0, 99);
    EXPECT_FLOAT_EQ(50, h);
}

TEST(RectSelectTest, DrawsACyanOutlineUnlessHidden) {
    VANDRA_REQUIRE_GL_CONTEXT();
    KgViewport(0, 63, 0, 63);
    Area area;
    area.width = area.height = 64;
    KgRectSelectDrawable band;
    band.x1 = 10, band.y1 = 20, band.x2 = 40, band.y2 = 30;
    KtList<KgDrawable*> list;
    list.append(&band);
    for (bool hidden : {true, false}) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        band.hidden = hidden;
        KgDrawOverlays(area, list);
        // Red sits in the lowest byte, so cyan is green and blue above it; the mask drops alpha.
        // The four points are the middles of the edges.
        const uint32_t cyan = hidden ? 0u : 0x00ffff00u;
        for (auto [x, y] : {std::pair{10, 25}, {40, 25}, {25, 20}, {25, 30}})
            EXPECT_EQ(cyan, gltest::readPixel(x, y) & 0x00ffffffu)
                << hidden << " " << x << "," << y;
        EXPECT_EQ(0u, gltest::readPixel(25, 25) & 0x00ffffffu) << "only the outline";
    }
    // Depth testing is context state that outlasts the test, so it is left off for later drawing.
    glDisable(GL_DEPTH_TEST);
}

} // namespace
