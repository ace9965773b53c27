// The scene decorations in pixels, in unlit colours: the rotation-axes cross, the floor surface
// with its grid lines over it and their count by extent, and the global axes arrows; the floor's
// printed parameters and its up-axis numbers.
#include "scene/KagDecorations.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "gl/KgGL.h"
#include "scene/KagMaterial.h"

#include "SceneGLTest.h"

using namespace scenetest;

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

uint32_t rgb(int x, int y) {
    return gltest::readPixel(x, y) & 0xFFFFFF;
}

// Runs of pixels of the colour along row `at`, or along column `at`.
int runs(bool alongRow, int at, uint32_t colour) {
    int count = 0;
    bool inRun = false;
    for (int k = 0; k < kSize; ++k) {
        const bool hit = (alongRow ? rgb(k, at) : rgb(at, k)) == colour;
        count += hit && !inRun;
        inRun = hit;
    }
    return count;
}

// A Z-up floor in the view plane, centred on the view with its lines on pixel centres.
KagFloor viewFloor(float min1, float max1, float min2, float max2, float spacing) {
    KagFloor f;
    f.setZUp();
    f.offset1 = 32.5f;
    f.offset2 = 32.5f;
    f.min1 = min1;
    f.max1 = max1;
    f.min2 = min2;
    f.max2 = max2;
    f.gridSpacing = spacing;
    f.surfaceColor = int(kRed);
    f.gridColor = int(kGreen);
    return f;
}

class KagDecorationsTest : public SceneGLTest {
protected:
    void TearDown() override {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        KgDepthFunc(1);
        KgDepthMask(true);
        SceneGLTest::TearDown();
    }
};

TEST_F(KagDecorationsTest, RotationAxesCrossIsRedAroundItsCentre) {
    KagRotationAxes axes;
    EXPECT_EQ(KtStr("Rotation Axes"), axes.name);
    axes.center[0] = 20.5f;
    axes.center[1] = 30.5f;
    clear();
    axes.draw();
    EXPECT_EQ(kRed, rgb(20, 30));
    EXPECT_EQ(kRed, rgb(15, 30));
    EXPECT_EQ(kRed, rgb(25, 30));
    EXPECT_EQ(kRed, rgb(20, 25));
    EXPECT_EQ(kRed, rgb(20, 35));
    EXPECT_EQ(0u, rgb(28, 30)) << "the arms are 6 long";
    EXPECT_EQ(0u, rgb(20, 38));
    EXPECT_EQ(0u, rgb(26, 36));
    EXPECT_EQ(1, KgGetLineWidth());
}

TEST_F(KagDecorationsTest, GridLinesCountByExtentAndSpacing) {
    struct Case {
        const char* name;
        float min1, max1, min2, max2, spacing;
        // Grid lines crossing a row and a column, centre lines included; plane axis 1 is Y,
        // so the lines at plane-axis-1 steps are rows of the picture.
        int columns, rows;
    } cases[] = {
        {"lines at the extent's ends are drawn", -30, 30, -30, 30, 10, 7, 7},
        {"lines stop before the extent's ends", -25, 25, -25, 25, 10, 5, 5},
        {"sides count each on its own", -30, 15, -10, 20, 10, 4, 5},
        // Stepping by nothing would never reach the extent's end.
        {"without spacing only the centre lines", -30, 30, -30, 30, 0, 1, 1},
        {"a negative spacing likewise", -30, 30, -30, 30, -10, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KagFloor f = viewFloor(c.min1, c.max1, c.min2, c.max2, c.spacing);
        f.drawSurface = false;
        clear();
        f.draw(true);
        EXPECT_EQ(c.rows, runs(false, 32 + 5, kGreen));
        EXPECT_EQ(c.columns, runs(true, 32 + 5, kGreen));
    }
    EXPECT_EQ(0, KgGetStackDepth(0) - 1) << "the matrix was popped";
}

TEST_F(KagDecorationsTest, GridLiesOverTheSurfaceButIsDepthTestedWithoutIt) {
    glEnable(GL_DEPTH_TEST);
    KgDepthFunc(1);
    // A blue card in front of the floor's left half.
    auto card = [] {
        KagSetColor(kBlue, 255);
        KgBeginPolygon();
        glVertex3f(0, 0, 10);
        glVertex3f(32, 0, 10);
        glVertex3f(32, 64, 10);
        glVertex3f(0, 64, 10);
        KgEnd();
    };
    for (bool surface : {true, false}) {
        SCOPED_TRACE(surface ? "with surface" : "without surface");
        KagFloor f = viewFloor(-30, 30, -30, 30, 10);
        f.drawSurface = surface;
        clear();
        card();
        f.draw(true);
        // Row 37 crosses the grid line at x = 12, behind the card, and x = 52 in the open.
        EXPECT_EQ(kGreen, rgb(52, 37));
        EXPECT_EQ(surface ? kRed : 0u, rgb(47, 37));
        EXPECT_EQ(surface ? kGreen : kBlue, rgb(12, 37));
        EXPECT_EQ(kBlue, rgb(7, 37)) << "the surface stays behind the card";
        GLint func = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        EXPECT_EQ(GL_LESS, func);
        GLboolean writes = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
        EXPECT_EQ(GL_TRUE, writes);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "culling stays on";
        EXPECT_EQ(nullptr, KagCurrentMaterial());
    }
}

TEST_F(KagDecorationsTest, FloorSeenFromBelowIsCulled) {
    KagFloor f = viewFloor(-30, 30, -30, 30, 10);
    f.drawGrid = false;
    f.setYUp(); // now the floor is edge-on; turn it to face the view
    KgRotateX(-1.5707964f);
    clear();
    f.draw(true);
    EXPECT_EQ(0u, rgb(32, 32)) << "its back faces the view";
    KgLoadIdentity();
    KgTranslate(0, 65, 0);
    KgRotateX(1.5707964f);
    clear();
    f.draw(true);
    EXPECT_EQ(kRed, rgb(32, 32)) << "its front faces the view";
}

TEST_F(KagDecorationsTest, UpAxisNumbersRoundTrip) {
    KagFloor f;
    EXPECT_EQ(1, f.upAxis);
    EXPECT_EQ(0, f.planeAxis1);
    EXPECT_EQ(2, f.planeAxis2);
    f.setZUp();
    EXPECT_EQ(2, f.upAxis);
    EXPECT_EQ(1, f.planeAxis1);
    EXPECT_EQ(0, f.planeAxis2);
    f.setYUp();
    EXPECT_EQ(1, f.upAxis);
    EXPECT_EQ(0, f.planeAxis1);
    EXPECT_EQ(2, f.planeAxis2);
    EXPECT_EQ(KtStr("Floor"), f.name);
}

TEST(KagFloorText, PrintsItsParameters) {
    KagFloor f;
    std::ostringstream plain;
    f.printOn(plain);
    EXPECT_EQ("floor parameters:\n  up_offset:\t0\n  surfaceSize:\t900\n  gridSpacing:\t12\n"
              "  drawSurface:\t1\n  surfaceColor:\t6250335\n  draw grid:\t1\n  grid color:\t0\n",
              plain.str());
    f.upOffset = -2.5f;
    f.min1 = -10;
    f.max1 = 40;
    f.gridSpacing = 7.5f;
    f.drawSurface = false;
    f.surfaceColor = 255;
    f.drawGrid = false;
    f.gridColor = 65280;
    std::ostringstream changed;
    f.printOn(changed);
    EXPECT_EQ("floor parameters:\n  up_offset:\t-2.5\n  surfaceSize:\t50\n  gridSpacing:\t7.5\n"
              "  drawSurface:\t0\n  surfaceColor:\t255\n  draw grid:\t0\n  grid color:\t65280\n",
              changed.str());
}

TEST_F(KagDecorationsTest, AxesArrowsPointAlongTheirAxesInTheirColours) {
    light();
    // Ambient light alone shows the materials whatever normals the shafts carry.
    const float white4[4] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white4);
    KagAxes axes;
    axes.showLabels = false;
    KgTranslate(20.5f, 20.5f, 0);
    KgScale(2, 2, 2);
    clear();
    axes.draw();
    KgLoadIdentity();
    EXPECT_GT(axes.xMaterial->displayList, 0);
    const uint32_t alongX = rgb(20 + 12, 20), alongY = rgb(20, 20 + 12);
    EXPECT_NE(0u, alongX & 0xFF) << "red shaft along X";
    EXPECT_EQ(0u, alongX & 0xFFFF00);
    EXPECT_NE(0u, alongY & 0xFF00) << "green shaft along Y";
    EXPECT_EQ(0u, alongY & 0xFF00FF);
    EXPECT_EQ(0u, rgb(20 - 6, 20)) << "nothing on the negative side";
    EXPECT_EQ(0u, rgb(50, 50));
    EXPECT_EQ(nullptr, KagCurrentMaterial());
    const float standard[4] = {0.2f, 0.2f, 0.2f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, standard);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
}

TEST(KagAxesCopy, CopiesOwnTheirMaterials) {
    KagAxes a;
    a.showLabels = false;
    a.hidden = true;
    a.name = "global";
    KagAxes b(a);
    EXPECT_FALSE(b.showLabels);
    EXPECT_NE(a.xMaterial, b.xMaterial);
    KagAxes c;
    KagMaterial* own = c.yMaterial.get();
    c = a;
    EXPECT_TRUE(c.hidden);
    EXPECT_EQ(KtStr("global"), c.name);
    EXPECT_FALSE(c.showLabels);
    EXPECT_EQ(own, c.yMaterial.get());
}

} // namespace
