// Pixel rectangles on a live context: reading the frame buffer into words, memory kept or
// renewed by pixel count, custom allocation, copies, replacing a key value, and KgDrawPixels
// clipping, depth placement and the state it leaves.
#include "gl/KgLRect.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

// ABGR bytes in memory read as one little-endian word.
constexpr uint32_t abgr(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    // Red goes to the top byte and alpha to the lowest, so abgr(255, 0, 0) is 0xff0000ff. The
    // words from gltest::readPixel run the other way, with red lowest.
    return (r << 24) | (g << 16) | (b << 8) | a;
}

class PixelRectTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        // glGetError hands out one recorded error per call, so the loop drains them; otherwise an
        // earlier error would fail the check in TearDown.
        while (glGetError() != GL_NO_ERROR) {
        }
        KgViewport(0, 63, 0, 63);
        KgMatrixMode(KgProjectionMatrix);
        KgLoadIdentity();
        KgMatrixMode(KgModelviewMatrix);
        KgLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override { EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()); }

    static void fillRect(int x, int y, int w, int h, float r, float g, float b) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
};

TEST_F(PixelRectTest, ReadsTheFrameBufferRowByRowFromTheBottomAndKeepsMemoryBySize) {
    fillRect(10, 20, 20, 5, 1, 0, 0); // lower half red
    fillRect(10, 25, 20, 5, 0, 1, 0); // upper half green
    KgLRect rect;
    // Both corners are inclusive: columns 10 to 29 give width 20, rows 20 to 29 give height 10,
    // 200 pixels in all.
    ASSERT_TRUE(rect.readFromFrameBuffer(10, 20, 29, 29));
    EXPECT_EQ(20, rect.width());
    EXPECT_EQ(10, rect.height());
    EXPECT_EQ(abgr(255, 0, 0), rect.pixel(0, 0));
    EXPECT_EQ(abgr(255, 0, 0), rect.pixel(19, 4));
    EXPECT_EQ(abgr(0, 255, 0), rect.pixel(0, 5));
    EXPECT_EQ(abgr(0, 255, 0), rect.pixel(19, 9));
    EXPECT_EQ(rect.pixels()[5 * 20], rect.pixel(0, 5));

    const uint32_t* memory = rect.pixels();
    ASSERT_TRUE(rect.readFromFrameBuffer(0, 0, 9, 19)); // the same 200 pixels
    EXPECT_EQ(memory, rect.pixels());
    EXPECT_EQ(10, rect.width());
    ASSERT_TRUE(rect.readFromFrameBuffer(0, 0, 4, 4));
    EXPECT_EQ(25, rect.pixelCount());

    // A read keeps working under the caller's own pixel store settings.
    glPixelStorei(GL_PACK_ROW_LENGTH, 100);
    // Applied to the read, a row length of 100 and 3 skipped rows would put pixel (19, 9) at word
    // (3 + 9) * 100 + 19 = 1219 of a block of 200. The read has to use its own settings and put
    // these back, as the query below checks.
    glPixelStorei(GL_PACK_SKIP_ROWS, 3);
    ASSERT_TRUE(rect.readFromFrameBuffer(10, 20, 29, 29));
    EXPECT_EQ(abgr(0, 255, 0), rect.pixel(19, 9));
    GLint rowLength = 0;
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(100, rowLength);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
}

TEST_F(PixelRectTest, ReadFailsOnlyForItsOwnFaults) {
    KgLRect rect;
    glEnable(0xffff); // an error left by someone else
    EXPECT_TRUE(rect.readFromFrameBuffer(0, 0, 3, 3));
    // No error is left: the read has taken the foreign one off the context instead of reporting it
    // as its own failure.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    struct Case {
        const char* name;
        // Inclusive corners. In the last case each side is 4000000001 long, more than a 32-bit int
        // holds, and the product of about 1.6e19 exceeds a signed 64-bit count, so the size has to
        // be refused before it wraps.
        int x1, y1, x2, y2;
    } cases[] = {{"reversed columns", 5, 0, 4, 3},
                 {"reversed rows", 0, 5, 3, 4},
                 {"too many pixels", -2000000000, -2000000000, 2000000000, 2000000000}};
    for (const Case& c : cases) {
        KgLRect bad;
        EXPECT_FALSE(bad.readFromFrameBuffer(c.x1, c.y1, c.x2, c.y2)) << c.name;
        EXPECT_TRUE(bad.isNull()) << c.name;
        EXPECT_EQ(c.x2, bad.x2()) << c.name << ": the new bounds are kept";
    }
}

struct AllocLog {
    std::vector<void*> allocData, releaseData;
};
uint32_t* logAllocate(int64_t count, void* data) {
    if (data)
        static_cast<AllocLog*>(data)->allocData.push_back(data);
    return new uint32_t[size_t(count)];
}
void logRelease(uint32_t* pixels, void* data) {
    if (data)
        static_cast<AllocLog*>(data)->releaseData.push_back(data);
    delete[] pixels;
}

TEST_F(PixelRectTest, CustomAllocationCopiesAndFreeing) {
    // Declared outside the inner block, so it outlives the rectangles, whose destructors may still
    // call logRelease with its address.
    AllocLog log;
    {
        KgLRect rect;
        rect.setAllocator(logAllocate, logRelease, &log);
        rect.freePixels(); // nothing to release
        EXPECT_TRUE(log.releaseData.empty());
        ASSERT_TRUE(rect.resize(0, 0, 3, 2));
        for (int i = 0; i < 12; ++i)
            rect.pixels()[i] = uint32_t(i);
        EXPECT_EQ(std::vector<void*>{&log}, log.allocData);

        KgLRect copy(rect);
        // A copy gets its own pixels but not the user data, so its allocations and releases leave
        // no entry in the log.
        EXPECT_EQ(nullptr, copy.userData());
        EXPECT_EQ(12, copy.pixelCount());
        EXPECT_EQ(7u, copy.pixel(3, 1));
        EXPECT_NE(rect.pixels(), copy.pixels());

        KgLRect empty, target(rect);
        target = empty; // a rectangle without pixels gives none
        EXPECT_TRUE(target.isNull());
        target = rect;
        // The reference makes the next line a self-assignment, which would lose the 11 if the old
        // memory were freed before the copy.
        auto& same = target;
        target = same;
        EXPECT_EQ(11u, target.pixel(3, 2));

        const uint32_t source[6] = {1, 2, 3, 4, 5, 6};
        // This constructor takes both x bounds and then both y bounds, unlike resize: x 0 to 2 and
        // y 0 to 1 give 3 by 2, and (2, 1) is source[5].
        KgLRect fromMemory(source, 0, 2, 0, 1);
        EXPECT_EQ(3, fromMemory.width());
        EXPECT_EQ(6u, fromMemory.pixel(2, 1));

        rect.freePixels();
        EXPECT_EQ(std::vector<void*>{&log}, log.releaseData);
        EXPECT_EQ(0, rect.x2());
        // Freeing sets the x bounds to 0, and since they are inclusive the width still reads 1.
        // Use isNull to tell whether there are pixels.
        EXPECT_EQ(1, rect.width());
    }
    EXPECT_EQ(1u, log.releaseData.size());
}

TEST_F(PixelRectTest, ReplaceValueTouchesOnlyTheCommonPixels) {
    KgLRect a, b;
    ASSERT_TRUE(a.resize(0, 0, 3, 2)); // 4 by 3
    ASSERT_TRUE(b.resize(0, 0, 1, 4)); // 2 by 5
    for (int i = 0; i < 12; ++i)
        a.pixels()[i] = 9;
    for (int i = 0; i < 10; ++i)
        b.pixels()[i] = uint32_t(100 + i);
    a.setPixel(3, 0, 1); // outside b: stays
    a.replaceValue(b, 9);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            // Inside the 2 by 3 overlap the value comes from b, indexed by b's own width: (1, 2)
            // is word 2 * 2 + 1 in b, holding 105, but word 2 * 4 + 1 in a.
            const uint32_t expected =
                column < 2 ? uint32_t(100 + column + 2 * row) : (column == 3 && row == 0 ? 1u : 9u);
            EXPECT_EQ(expected, a.pixel(column, row)) << column << "," << row;
        }
}

TEST_F(PixelRectTest, DrawPixelsClipsAtNegativePositionsAndRestoresItsState) {
    std::vector<uint32_t> block(size_t(80 * 10), abgr(0, 0, 255));
    for (int row = 0; row < 10; ++row)
        block[size_t(row * 80 + 79)] = abgr(255, 255, 0); // the last column yellow
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7); // the caller's setting must not skew the block
    KgMatrixMode(KgProjectionMatrix);
    const int projectionBefore = KgGetStackDepth(1);
    KgMatrixMode(KgModelviewMatrix);
    const int modelviewBefore = KgGetStackDepth(0);
    // Columns 0 to 49 fall left of the window, so x = 0 shows column 50 and the visible part is 30
    // wide. Rows 5 to 14 are covered.
    KgDrawPixels(block.data(), -50, 5, 80, 10, KgNoDepth, 0.5f);
    EXPECT_EQ(0x00ff0000u, gltest::readPixel(0, 5) & 0x00ffffffu);
    EXPECT_EQ(0x0000ffffu, gltest::readPixel(29, 14) & 0x00ffffffu); // column 79 at x = 29
    EXPECT_EQ(0u, gltest::readPixel(30, 5) & 0x00ffffffu);
    EXPECT_EQ(0u, gltest::readPixel(0, 15) & 0x00ffffffu);

    GLfloat alphaScale = 0;
    glGetFloatv(GL_ALPHA_SCALE, &alphaScale);
    EXPECT_EQ(1.0f, alphaScale);
    GLint rowLength = 0, mode = 0;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(7, rowLength);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(GL_MODELVIEW, mode);
    EXPECT_EQ(modelviewBefore, KgGetStackDepth(0));
    EXPECT_EQ(projectionBefore, KgGetStackDepth(1));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

TEST_F(PixelRectTest, DrawPixelsPlacesDepthAtTheFarOrNearEndOrInBetween) {
    KgMatrixMode(KgProjectionMatrix);
    // Near plane 1, far plane 100: at eye distance d the window depth is 100 / 99 * (1 - 1 / d),
    // so distance 2 gives about 0.505, inside the 0.4 to 0.6 expected below.
    KgFrustum(-1, 1, -1, 1, 1, 100);
    KgMatrixMode(KgModelviewMatrix);
    const uint32_t pixel = abgr(255, 255, 255);
    struct Case {
        const char* name;
        float depth;
        float low, high; // window depth range expected
    } cases[] = {{"no depth", KgNoDepth, 0.9999f, 1.0f},
                 {"nearer than the near plane", 0.5f, 0.0f, 0.0001f},
                 {"beyond the far plane", 1000.0f, 0.9999f, 1.0f},
                 {"in between", 2.0f, 0.4f, 0.6f}};
    // Depth is written only while the depth test is enabled, and GL_ALWAYS is needed because a
    // pixel at the far end, depth 1, would fail GL_LESS against the cleared value 1.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    for (const Case& c : cases) {
        glClear(GL_DEPTH_BUFFER_BIT);
        KgDrawPixels(&pixel, 3, 3, 1, 1, c.depth, 1.0f);
        float z = -1;
        glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
        EXPECT_GE(z, c.low) << c.name;
        EXPECT_LE(z, c.high) << c.name;
    }
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
    KgMatrixMode(KgProjectionMatrix);
    KgLoadIdentity();
    KgMatrixMode(KgModelviewMatrix);
}

} // namespace
