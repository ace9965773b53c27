// The view configuration: the projection and modelview it loads for perspective and
// orthographic views, image shifts, regions, viewing aspects and the Z-up eye, depths, reset,
// the dump, and finite matrices for unsized windows.
#include "gl/KgGLConfig.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

// The members stand in the argument order of glOrtho and glFrustum, so a brace list such as {true,
// -96, 96, -72, 72, -1800, 1800} reads like the GL call it is compared with.
struct Frustum {
    bool ortho;
    double l, r, b, t, n, f;
};

// Reads the loaded projection first, then lets GL build the wanted one on a pushed projection
// matrix and pops it, so the matrix under test survives the check. Modelview is the selected mode
// on return.
void expectProjection(const Frustum& want, const std::string& name) {
    float got[16], expected[16];
    KgGetProjectionMatrix(got);
    KgMatrixMode(KgProjectionMatrix);
    KgPushMatrix();
    // glOrtho and glFrustum multiply onto the current matrix, so without the identity the expected
    // values would include the projection under test.
    KgLoadIdentity();
    if (want.ortho)
        glOrtho(want.l, want.r, want.b, want.t, want.n, want.f);
    else
        glFrustum(want.l, want.r, want.b, want.t, want.n, want.f);
    KgGetProjectionMatrix(expected);
    KgPopMatrix(0);
    KgMatrixMode(KgModelviewMatrix);
    // The tolerance is 2e-4 for elements up to 1 in size and relative above that: an element of
    // 1.81 may be off by about 3.6e-4.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], got[i], 2e-4 * std::max(1.0f, std::fabs(expected[i])))
            << name << ": element " << i;
}

class GLConfigTest : public ::testing::Test {
protected:
    void SetUp() override { VANDRA_REQUIRE_GL_CONTEXT(); }
    // Both matrices go back to identity so that no view reaches the next test, and a GL error
    // still pending from the test body fails here.
    void TearDown() override {
        KgMatrixMode(KgProjectionMatrix);
        KgLoadIdentity();
        KgMatrixMode(KgModelviewMatrix);
        KgLoadIdentity();
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
};

TEST_F(GLConfigTest, ApplyProjectionLoadsTheComputedFrustumOrOrtho) {
    // Half the default 45 degree angle, on a near plane at distance 1: the half-height of the
    // default frustum.
    const double t = std::tan(22.5 * M_PI / 180); // 0.41421
    const double k = 400.0 / 300.0;
    // Half a pixel as a share of the 2t extent over 400 pixels, about 0.00104. The wanted values
    // multiply it by k afterwards, like the extent itself.
    const double dx = 0.5 * 2 * t / 400;
    // The window is 4:3, so a view of aspect ratio 1 is widened by k. A view of ratio 2 is wider
    // than the window and grows in height instead, t / 2 * 1.5. The region case doubles both
    // extents, as 400 / 200 and 300 / 150 are both 2. Orthographic views use half the size, 72,
    // widened to 96 on the longer window side, and a shift of 30 of 300 pixels moves them by 144 *
    // 0.1 = 14.4.
    struct Case {
        const char* name;
        void (*setup)(KgGLConfig&);
        int width, height;
        Frustum want;
    } cases[] = {
        {"default perspective",
         [](KgGLConfig&) {},
         400,
         300,
         {false, -t * k, t * k, -t, t, 1, 3600}},
        {"half-pixel shift",
         [](KgGLConfig& c) { c.imageShiftX = 0.25f, c.imageAAShiftX = 0.25f; },
         400,
         300,
         {false, (-t - dx) * k, (t - dx) * k, -t, t, 1, 3600}},
        {"viewing aspect 2",
         [](KgGLConfig& c) { c.viewingAspect = 2; },
         400,
         300,
         {false, -t * k, t * k, -t / 2, t / 2, 1, 3600}},
        {"region 200 by 150",
         [](KgGLConfig& c) { c.regionW = 200, c.regionH = 150; },
         400,
         300,
         {false, -t * 2, t * 2, -t * 2 / 1.0, t * 2 / 1.0, 1, 3600}},
        {"wide aspect ratio",
         [](KgGLConfig& c) { c.aspectRatio = 2; },
         400,
         300,
         {false, -t, t, -t / 2 * 1.5, t / 2 * 1.5, 1, 3600}},
        {"orthographic",
         [](KgGLConfig& c) { c.orthoMode = 1; },
         400,
         300,
         {true, -96, 96, -72, 72, -1800, 1800}},
        {"orthographic tall",
         [](KgGLConfig& c) { c.orthoMode = 1; },
         300,
         400,
         {true, -72, 72, -96, 96, -1800, 1800}},
        {"orthographic shifted",
         [](KgGLConfig& c) { c.orthoMode = 1, c.imageShiftY = 30; },
         400,
         300,
         {true, -96, 96, -72 - 14.4, 72 - 14.4, -1800, 1800}},
    };
    for (const Case& c : cases) {
        // A new config for each case keeps one setup from leaking into the next.
        KgGLConfig config;
        c.setup(config);
        config.applyProjection(c.width, c.height);
        expectProjection(c.want, c.name);
        // Only perspective views store their computed frustum in the config, so the fields are
        // compared for those alone.
        if (!c.want.ortho) {
            EXPECT_NEAR(c.want.l, config.left, 1e-5) << c.name;
            EXPECT_NEAR(c.want.t, config.top, 1e-5) << c.name;
            EXPECT_EQ(3600.0f, config.farthest) << c.name;
        }
    }
}

// Perspective values that make no frustum (GL refuses it and keeps the identity, or it comes
// out empty or infinite) are drawn with the defaults, and the eye stays at a finite place.
TEST_F(GLConfigTest, PerspectiveValuesThatMakeNoFrustumAreDrawnWithTheDefaults) {
    const double t = std::tan(22.5 * M_PI / 180);
    const double k = 400.0 / 300.0;
    const Frustum defaults{false, -t * k, t * k, -t, t, 1, 3600};
    struct Case {
        const char* name;
        void (*setup)(KgGLConfig&);
    } cases[] = {
        {"near plane at 0", [](KgGLConfig& c) { c.nearClip = 0; }},
        {"near plane behind the eye", [](KgGLConfig& c) { c.nearClip = -1; }},
        {"near plane not a number", [](KgGLConfig& c) { c.nearClip = NAN; }},
        {"far plane on the near plane", [](KgGLConfig& c) { c.farClip = 1; }},
        {"far plane before the near plane", [](KgGLConfig& c) { c.nearClip = 50, c.farClip = 5; }},
        {"far plane infinite", [](KgGLConfig& c) { c.farClip = INFINITY; }},
        {"angle 0", [](KgGLConfig& c) { c.viewingAngle = 0; }},
        {"angle 180", [](KgGLConfig& c) { c.viewingAngle = 180; }},
        {"angle negative", [](KgGLConfig& c) { c.viewingAngle = -30; }},
        {"angle not a number", [](KgGLConfig& c) { c.viewingAngle = NAN; }},
        {"viewing aspect negative", [](KgGLConfig& c) { c.viewingAspect = -2; }},
        {"viewing aspect infinite", [](KgGLConfig& c) { c.viewingAspect = INFINITY; }},
        {"aspect ratio 0", [](KgGLConfig& c) { c.aspectRatio = 0; }},
        {"aspect ratio not a number", [](KgGLConfig& c) { c.aspectRatio = NAN; }},
    };
    // The reference view comes from an untouched config. Its modelview must be read before the
    // loop, because each case loads its own.
    KgGLConfig plain;
    plain.applyProjection(400, 300);
    float plainView[16];
    KgGetModelviewMatrix(plainView);
    for (const Case& c : cases) {
        KgGLConfig config;
        c.setup(config);
        config.applyProjection(400, 300);
        // Checked before expectProjection makes GL calls of its own, so that an error belongs to
        // applyProjection. Reading the error also clears it for the next case.
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << c.name;
        expectProjection(defaults, c.name);
        float view[16];
        KgGetModelviewMatrix(view);
        // A NaN in the view fails too, since no comparison with NaN holds.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(plainView[i], view[i], 1e-3) << c.name << ": view element " << i;
    }
}

TEST_F(GLConfigTest, OrthographicScalingFactorZoomsAndDeepens) {
    KgGLConfig config;
    config.orthoMode = 1;
    config.scalingFactor = 2;
    config.applyProjection(400, 300);
    float got[16];
    KgGetProjectionMatrix(got);
    // Ortho from -96..96 with z -3600..3600, then scaled by 2.
    EXPECT_NEAR(2.0 / 192 * 2, got[0], 1e-6);
    // The doubled depth range and the scale by 2 cancel out: -2 / 7200 * 2 equals -2 / 3600, the
    // value of an unscaled view from -1800 to 1800. Only x and y are magnified.
    EXPECT_NEAR(-2.0 / 7200 * 2, got[10], 1e-8);
    EXPECT_EQ(0.0f, config.left) << "orthographic views leave the frustum fields";
}

// The distance is half the default size over the tangent of half the angle: 72 / 0.41421 = 173.82.
// The eye lies on +z normally and on +x after setZUp.
TEST_F(GLConfigTest, EyeStandsAtTheDistanceWhereTheSizeFillsTheAngle) {
    struct Case {
        bool zup;
        KtPoint eye;
        KtPoint up; // world direction that ends up along +y on screen
    } cases[] = {{false, {0, 0, 173.82f}, {0, 1, 0}}, {true, {173.82f, 0, 0}, {0, 0, 1}}};
    for (const Case& c : cases) {
        KgGLConfig config;
        if (c.zup)
            config.setZUp();
        config.applyProjection(400, 300);
        KtCoordSystem view;
        KgGetModelviewMatrix(view.m);
        // The eye must map to the view's origin, and the world origin must lie 173.82 down the
        // view's negative z axis.
        KtPoint p;
        KtTransformPoint(p, c.eye, view);
        EXPECT_NEAR(0, p.length(), 0.02) << "zup " << c.zup;
        KtPoint origin;
        KtTransformPoint(origin, KtPoint(), view);
        EXPECT_NEAR(-173.82f, origin.z, 0.02) << "zup " << c.zup;
        KtPoint up;
        KtTransformPoint(up, c.up, view);
        // Subtracting the transformed origin removes the translation and leaves only the turned up
        // direction.
        EXPECT_NEAR(1.0f, up.y - origin.y, 1e-4) << "zup " << c.zup;
    }
    KgGLConfig ortho;
    ortho.orthoMode = 1;
    ortho.setZUp();
    KtCoordSystem view;
    // viewTransform fills a matrix directly, so this part needs no projection applied first.
    ortho.viewTransform(view);
    KtPoint up;
    KtTransformPoint(up, KtPoint(0, 0, 1), view);
    EXPECT_NEAR(1.0f, up.y, 1e-6);
    ortho.setYUp();
    EXPECT_EQ(0, ortho.zup);
}

// A width and height of 0 would give 0 / 0 as the window's aspect, and one NaN or infinity in the
// matrix would spoil everything drawn with it. Both projection kinds are tried.
TEST_F(GLConfigTest, UnsizedWindowsGiveFiniteMatrices) {
    for (int ortho : {0, 1})
        for (int size : {0, -1}) {
            KgGLConfig config;
            config.orthoMode = ortho;
            config.applyProjection(size, size);
            float m[16];
            KgGetProjectionMatrix(m);
            for (float v : m)
                EXPECT_TRUE(std::isfinite(v)) << "ortho " << ortho << " size " << size;
        }
}

// Works on plain values and needs no GL context, hence no fixture. Orthographic depths are the
// centre's z minus and plus half the depth size: 10 - 1800 = -1790 and 10 + 1800 = 1810.
TEST(GLConfigValuesTest, DepthsResetCopyAndDump) {
    KgGLConfig config;
    EXPECT_EQ(1.0f, config.nearDepth());
    EXPECT_EQ(3601.0f, config.farDepth());
    config.orthoMode = 1;
    config.setCenter(1, 2, 10);
    EXPECT_EQ(-1790.0f, config.nearDepth());
    EXPECT_EQ(1810.0f, config.farDepth());

    // The first line sets fields that resetView keeps, the second fields that it clears, each to a
    // value other than its default so that the two outcomes differ.
    config.viewingAspect = 3, config.scalingFactor = 2, config.nearClip = 5, config.zup = 1;
    config.imageShiftX = 4, config.left = 7, config.regionW = 9;
    KgGLConfig copy(config);
    copy.resetView();
    EXPECT_EQ(0.0f, copy.centerZ);
    // A reset is not a return to the constructed state: sizeX becomes 0, while a new config has
    // 144.
    EXPECT_EQ(0.0f, copy.sizeX);
    EXPECT_EQ(0, copy.orthoMode);
    EXPECT_EQ(0.0f, copy.imageShiftX);
    EXPECT_EQ(0.0f, copy.regionW);
    EXPECT_EQ(0.0f, copy.left);
    EXPECT_EQ(3.0f, copy.viewingAspect);
    EXPECT_EQ(2.0f, copy.scalingFactor);
    EXPECT_EQ(5.0f, copy.nearClip);
    EXPECT_EQ(1, copy.zup);
    EXPECT_EQ(10.0f, config.centerZ) << "the copy is separate";

    // The whole text is compared, so wording, order and number format are all fixed. The frustum
    // fields print 0 because no projection has been applied to this config.
    std::ostringstream os;
    KgGLConfig().printOn(os);
    EXPECT_EQ("GLConfig:\n"
              "  center: 0, 0, 0\n"
              "  size: 144, 144, 3600\n"
              "  aspect ratio: 1\n"
              "  viewing aspect: 0\n"
              "  scaling factor: 1\n"
              "  viewing angle: 45\n"
              "  near clip: 1\n"
              "  far clip: 3600\n"
              "  image shift: 0, 0\n"
              "  image aa shift: 0, 0\n"
              "  region size: 0, 0\n"
              "  ortho mode: 0\n"
              "  zup: 0\n"
              "  frustrum dimensions:\n"
              "    left: 0\n"
              "    right: 0\n"
              "    bottom: 0\n"
              "    top: 0\n"
              "    closest: 0\n"
              "    farthest: 0\n",
              os.str());
}

} // namespace
