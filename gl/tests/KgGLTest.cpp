// The GL state layer on a live context: the modelview stack beyond GL's depth, the colour
// override in GL state and in pixels, setters read back from GL, the look-at transform against
// GL's own, the depth-step shift and the arrow's geometry.
#include "gl/KgGL.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gl/KgDrawingArea.h"
#include "gl/testsupport/GLTestContext.h"
#include "toolkit/testsupport/XvfbServer.h"

namespace {

class GLLayerTest : public ::testing::Test {
protected:
    // Brings the shared state to a known start: no pending errors, no colour override, identity
    // matrices, and depth test, blending and lighting off. A test that changes other state, such
    // as the line width or polygon mode, has to restore it itself if later tests depend on it.
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        // glGetError hands back one recorded error per call, so it is repeated until none is left.
        // Otherwise an older error would fail this test in TearDown.
        while (glGetError() != GL_NO_ERROR) {
        }
        KgSetColorOverride(0, 0);
        KgMatrixMode(KgProjectionMatrix);
        KgLoadIdentity();
        KgMatrixMode(KgModelviewMatrix);
        KgLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_LIGHTING);
        // The bounds are inclusive: 0 to 63 is 64 pixels each way.
        KgViewport(0, 63, 0, 63);
    }
    void TearDown() override { EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()); }

    // Under identity matrices the corners at -1 and 1 cover the whole viewport, and z goes
    // straight to depth: 0.25 becomes a window depth of 0.625.
    static void fullQuad(float z) {
        KgBeginPolygon();
        KgVertex3f(-1, -1, z);
        KgVertex3f(1, -1, z);
        KgVertex3f(1, 1, z);
        KgVertex3f(-1, 1, z);
        KgEnd();
    }
};

// KgPushMatrix returns a 1-based index, and KgPopMatrix takes that index back, in reverse order.
// Starting from a depth of 1, push 31 fills GL's stack and pushes 32 to 40 have to be kept
// elsewhere.
TEST_F(GLLayerTest, ModelviewPushesBeyondGLDepthRestoreEveryMatrixInReverse) {
    const int startDepth = KgGetStackDepth(0);
    std::vector<std::vector<float>> saved;
    for (int i = 1; i <= 40; ++i) {
        KgTranslate(float(i), 0.5f * i, -float(i));
        KgRotateZ(0.01f * i);
        float m[16];
        KgGetModelviewMatrix(m);
        saved.emplace_back(m, m + 16);
        EXPECT_EQ(i, KgPushMatrix());
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError()) << "push " << i;
        // GL holds at most the current matrix and 31 pushed ones.
        EXPECT_EQ(std::min(startDepth + i, 32), KgGetStackDepth(0));
        float after[16];
        KgGetModelviewMatrix(after);
        EXPECT_EQ(saved.back(), std::vector<float>(after, after + 16)) << "push " << i;
        // Wipes the current matrix so that a pop that restores nothing is noticed.
        KgLoadIdentity();
    }
    for (int i = 40; i >= 1; --i) {
        KgPopMatrix(uint16_t(i));
        float m[16];
        KgGetModelviewMatrix(m);
        // Push i was saved at index i - 1. The comparison is exact, so a matrix kept outside GL
        // must come back without rounding.
        EXPECT_EQ(saved[i - 1], std::vector<float>(m, m + 16)) << "pop " << i;
    }
    EXPECT_EQ(startDepth, KgGetStackDepth(0));
    // A second deep round reuses the overflow store and still balances.
    for (int i = 1; i <= 35; ++i)
        EXPECT_EQ(i, KgPushMatrix());
    for (int i = 35; i >= 1; --i)
        KgPopMatrix(uint16_t(i));
    EXPECT_EQ(startDepth, KgGetStackDepth(0));
}

// With 33 modelview pushes outstanding, the modelview side is past GL's depth. A projection push
// must still land on GL's own stack, return 1 rather than 34, and leave the modelview count alone
// so that the pops from 33 down still balance.
TEST_F(GLLayerTest, ProjectionPushesUseGLWhateverTheModelviewCounterHolds) {
    for (int i = 1; i <= 33; ++i)
        KgPushMatrix();
    KgMatrixMode(KgProjectionMatrix);
    const int projectionDepth = KgGetStackDepth(1);
    EXPECT_EQ(1, KgPushMatrix());
    EXPECT_EQ(projectionDepth + 1, KgGetStackDepth(1));
    // Puts 3 into element 12, the x translation, so the 0 read after the pop proves that the
    // matrix was restored.
    KgTranslate(3, 0, 0);
    KgPopMatrix(1);
    EXPECT_EQ(projectionDepth, KgGetStackDepth(1));
    float m[16];
    KgGetProjectionMatrix(m);
    EXPECT_EQ(0.0f, m[12]);
    KgMatrixMode(KgModelviewMatrix);
    for (int i = 33; i >= 1; --i)
        KgPopMatrix(uint16_t(i));
    EXPECT_EQ(1, KgGetStackDepth(0));
}

TEST_F(GLLayerTest, PixelProjectionLeavesModelviewSelected) {
    // Starts in projection mode on purpose, so that ending in modelview mode is the work of
    // KgSetPixelProjection.
    KgMatrixMode(KgProjectionMatrix);
    KgSetPixelProjection(-0.5f, 199.5f, -0.5f, 99.5f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(GL_MODELVIEW, mode);
    // The remembered index is modelview again: the current matrix is the modelview one.
    KgTranslate(7, 0, 0);
    float current[16];
    KgGetCurrentMatrix(current);
    EXPECT_EQ(7.0f, current[12]);
    float projection[16];
    KgGetProjectionMatrix(projection);
    // The bounds run from -0.5 to 199.5, 200 units wide with pixel centres on whole numbers, which
    // gives a scale of 2 / 200.
    EXPECT_FLOAT_EQ(2.0f / 200.0f, projection[0]);
    EXPECT_FLOAT_EQ(2.0f / 100.0f, projection[5]);
}

// Bits set in the mask come from value, the others from the colour. RedForced turns 0x00102030
// into 0x001020ff, and the alpha of 128 supplies the top byte 0x80.
struct OverrideCase {
    const char* name;
    uint32_t mask, value, colour;
    int alpha;
    uint32_t expected; // 0xAABBGGRR
};

class ColorOverrideTest : public GLLayerTest, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(ColorOverrideTest, ShowsInGLColourAndInPixels) {
    const OverrideCase& c = GetParam();
    KgSetColorOverride(c.mask, c.value);
    uint32_t mask = 0, value = 0;
    KgGetColorOverride(mask, value);
    EXPECT_EQ(c.mask, mask);
    EXPECT_EQ(c.value, value);
    // Only the colour bytes are compared, because alpha reaches KgColor as a separate argument.
    EXPECT_EQ(c.expected & 0x00ffffff, KgApplyColorOverride(c.colour) & 0x00ffffff);

    // Switched on first so that the check below shows KgColor turning it off. With lighting on, GL
    // would shade from the material instead of this colour.
    glEnable(GL_LIGHTING);
    KgColor(c.colour, c.alpha);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    // Channel 0 is red in the lowest byte: 0x80102030 gives 0x30, or 48, for red and 0x80 for
    // alpha.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((c.expected >> (8 * i)) & 0xff, uint32_t(std::lround(current[i] * 255)))
            << "channel " << i;

    // Blending is off from SetUp, so the quad replaces the black background and its alpha byte
    // arrives in the pixel unchanged.
    KgClearColor(0);
    KgClearColorBuffer();
    fullQuad(0);
    EXPECT_EQ(c.expected, gltest::readPixel(10, 10));
}

// Each case: mask, value, colour, alpha and the RGBA bytes GL gets.
const OverrideCase overrideCases[] = {
    {"NoOverride", 0, 0, 0x00102030, 128, 0x80102030},
    {"RedForced", 0x000000ff, 0x000000ff, 0x00102030, 128, 0x801020ff},
    {"AlphaForced", 0xff000000, 0x40000000, 0x00ffffff, 255, 0x40ffffff},
    {"WholeColourReplaced", 0x00ffffff, 0x00000080, 0x00ffffff, 255, 0xff000080},
};

// The case name becomes part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ColorOverrideTest, ::testing::ValuesIn(overrideCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GLLayerTest, SettersReadBackFromGL) {
    // Factors are passed as small indexes. The pair 1, 0 means plain overwriting and switches
    // blending off, any other pair used here switches it on, and 6 and 7 select source alpha and
    // its complement.
    KgBlendFunc(1, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    KgBlendFunc(0, 1);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    KgBlendFunc(6, 7);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(GL_SRC_ALPHA, source);
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, destination);
    KgBlendFunc(1, 0);

    for (int mode : {0, 1, 2}) {
        KgPolygonMode(mode);
        EXPECT_EQ(mode, KgGetPolygonMode());
    }

    // Bounds are inclusive, so 10 to 109 is 100 pixels and 20 to 69 is 50.
    KgViewport(10, 109, 20, 69);
    int x1, x2, y1, y2;
    KgGetViewport(x1, x2, y1, y2);
    EXPECT_EQ((std::vector<int>{10, 109, 20, 69}), (std::vector<int>{x1, x2, y1, y2}));
    int64_t width = 0, height = 0;
    KgViewportSize(width, height);
    EXPECT_EQ(100, width);
    EXPECT_EQ(50, height);

    // The second call replaces the first entirely, with z back at 0. The coordinates come back as
    // they were given, not as GL's window position under this viewport.
    KgRasterPos3f(1, 2, 3);
    KgRasterPos2f(4, 5);
    float x, y, z;
    KgGetRasterPos(x, y, z);
    EXPECT_EQ((std::vector<float>{4, 5, 0}), (std::vector<float>{x, y, z}));

    KgDepthFunc(3);
    GLint depthFunction = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    EXPECT_EQ(GL_LEQUAL, depthFunction);
    KgDepthFunc(1);

    KgEnableLight(5);
    EXPECT_TRUE(KgIsLightEnabled(5));
    KgDisableLight(5);
    EXPECT_FALSE(KgIsLightEnabled(5));

    KgLineWidth(3);
    EXPECT_EQ(3, KgGetLineWidth());
    KgLineWidth(1);
    EXPECT_EQ(8, KgStencilBits());

    KgBeginPoints();
    EXPECT_EQ(1, KgInsideBeginEnd());
    KgEndPoints();
    EXPECT_EQ(0, KgInsideBeginEnd());

    EXPECT_FALSE(KgGLErrorPending());
    // The check before this line shows that nothing was pending, so the report can only concern
    // this error. Reporting also clears it, which TearDown depends on. 1280 is 0x500, the value of
    // GL_INVALID_ENUM.
    glEnable(0x7fff); // not an enable cap: GL_INVALID_ENUM
    testing::internal::CaptureStderr();
    EXPECT_TRUE(KgReportGLErrors("Probe"));
    EXPECT_EQ("Probe: (1280) invalid enumerant\n", testing::internal::GetCapturedStderr());
    EXPECT_FALSE(KgGLErrorPending());
}

struct LookAtCase {
    const char* name;
    KtPoint eye, centre;
    float roll;
};

class LookAtTest : public GLLayerTest, public ::testing::WithParamInterface<LookAtCase> {};

// The same view is built twice, once by GL calls multiplied onto the identity and once as a plain
// matrix, and compared element by element. The cases cover rolls of both signs and a centre away
// from the origin, where the translation matters as well as the rotation.
TEST_P(LookAtTest, TransformEqualsWhatGLBuilds) {
    const LookAtCase& c = GetParam();
    KgLoadIdentity();
    KgLookAt(c.eye.x, c.eye.y, c.eye.z, c.centre.x, c.centre.y, c.centre.z, c.roll);
    float gl[16];
    KgGetModelviewMatrix(gl);
    KtCoordSystem computed;
    KgLookAtTransform(computed, c.eye, c.centre, c.roll);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(gl[i], computed.m[i], 1e-5f) << "element " << i;
}

const LookAtCase lookAtCases[] = {
    {"FromFrontNoRoll", {0, 0, 5}, {0, 0, 0}, 0},
    {"ObliqueRolled", {3, 2, 7}, {-1, 0.5f, 1}, 30},
    {"FromBelowRolledBack", {1, -4, 2}, {0, 0, 0}, -75},
    {"OffCentreHalfTurn", {-2, 1, -6}, {4, 3, 2}, 180},
};

INSTANTIATE_TEST_SUITE_P(Cases, LookAtTest, ::testing::ValuesIn(lookAtCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GLLayerTest, ProjectionModelviewProductMapsPointsToClipCoordinates) {
    KgMatrixMode(KgProjectionMatrix);
    KgFrustum(-1, 1, -1, 1, 1, 10);
    KgMatrixMode(KgModelviewMatrix);
    KgTranslate(1, 2, -5);
    KtCoordSystem pm;
    KgGetProjectionModelviewMatrix(pm);
    // Forming the product must leave no matrix behind on the modelview stack.
    EXPECT_EQ(1, KgGetStackDepth(0));
    KtPoint p(0.5f, 0, 0);
    // The matrix is stored by columns, so clip x uses elements 0, 4, 8 and 12, and w uses 3, 7, 11
    // and 15.
    const float x = p.x * pm.m[0] + p.y * pm.m[4] + p.z * pm.m[8] + pm.m[12];
    const float w = p.x * pm.m[3] + p.y * pm.m[7] + p.z * pm.m[11] + pm.m[15];
    // The point lands at eye (1.5, 2, -5): clip x 1.5 and w 5.
    EXPECT_FLOAT_EQ(1.5f, x);
    EXPECT_FLOAT_EQ(5.0f, w);
}

// A minimal area whose context is the shared one; only its depth bits matter here.
class FixedArea : public KgDrawingArea {
public:
    // Does nothing because the shared context is already current, so beginGL only changes which
    // area counts as the current one.
    void makeCurrent() override {}
};

// Both quads lie at z 0.25 under GL_LESS, so the second would lose to the first without the shift.
// The value -2 stands for a run with no area begun.
TEST_F(GLLayerTest, DepthShiftedQuadWinsOverItsCoplanarTwin) {
    // Also run with an area whose depth bits are unknown (-1): GL's own bits are read then.
    for (int areaBits : {-2, -1, 16, 24}) {
        FixedArea area;
        if (areaBits >= -1) {
            area.depthBits = areaBits;
            area.beginGL();
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        KgColorOpaque(0x0000ff); // red, unshifted, first
        fullQuad(0.25f);
        KtCoordSystem projection;
        KgDepthShiftMatrix(projection, 1);
        // Element 14 is the z translation. A negative value moves geometry towards the viewer in
        // clip space.
        EXPECT_LT(projection.m[14], 0.0f);
        KgMatrixMode(KgProjectionMatrix);
        KgLoadMatrix(projection.m);
        KgMatrixMode(KgModelviewMatrix);
        KgColorOpaque(0x00ff00); // green, one step nearer
        fullQuad(0.25f);
        EXPECT_EQ(0xff00ff00u, gltest::readPixel(32, 32)) << "area bits " << areaBits;
        KgMatrixMode(KgProjectionMatrix);
        KgLoadIdentity();
        KgMatrixMode(KgModelviewMatrix);
        glDisable(GL_DEPTH_TEST);
        if (areaBits >= -1)
            area.endGL();
    }
}

TEST_F(GLLayerTest, DepthShiftLeavesMatrixWithoutDepthBitsAndScalesWithThem) {
    FixedArea area;
    area.beginGL();
    struct {
        int bits;
        // The expected shift per step is -64 / 2^bits, with the bits capped at 16: 8 bits give
        // -0.25, and 24 bits give the same as 16. With 0 bits there is no shift.
        float expected;
    } cases[] = {{0, 0.0f}, {8, -64.0f / 256.0f}, {16, -64.0f / 65536.0f}, {24, -64.0f / 65536.0f}};
    for (const auto& c : cases) {
        // Changed after beginGL, so the shift has to read the bits at each call rather than
        // remember them from the start of the scope.
        area.depthBits = c.bits;
        KtCoordSystem m;
        m.m[14] = 0;
        KgDepthShiftMatrix(m, 1);
        EXPECT_FLOAT_EQ(c.expected, m.m[14]) << c.bits << " bits";
        KtCoordSystem twice;
        KgDepthShiftMatrix(twice, 2);
        EXPECT_FLOAT_EQ(2 * c.expected, twice.m[14]) << c.bits << " bits";
    }
    area.endGL();
    EXPECT_EQ(nullptr, KgDrawingArea::current());
}

// Vertices of everything drawn, in window coordinates, through GL's feedback mode.
struct Feedback {
    int triangles = 0, lines = 0;
    float maxX = -1e9f, minX = 1e9f;
};

// Takes a plain function pointer, so the lambdas passed in cannot capture, and the data they draw
// must be static or global. GL records what is left after clipping and culling, so hidden or
// outside primitives are not counted.
Feedback captureFeedback(void (*draw)()) {
    std::vector<GLfloat> buffer(1 << 14);
    // The buffer has to be given before feedback mode is entered, or GL raises an error. GL_3D
    // records x, y and z for each vertex.
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative number if the
    // buffer overflowed, in which case the loop below reads nothing.
    const int used = glRenderMode(GL_RENDER);
    Feedback f;
    // Takes the index by reference and moves it past the three coordinates, so that after the last
    // vertex it stands on the next token.
    auto vertex = [&](int& i) {
        f.maxX = std::max(f.maxX, buffer[i]);
        f.minX = std::min(f.minX, buffer[i]);
        i += 3;
    };
    for (int i = 0; i < used;) {
        const int token = int(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const int n = int(buffer[i++]);
            // A polygon of n corners counts as n - 2 triangles, so a quad adds 2.
            f.triangles += n - 2; // the same whether GL hands back quads or their triangles
            for (int k = 0; k < n; ++k)
                vertex(i);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            ++f.lines;
            vertex(i);
            vertex(i);
        } else if (token == GL_POINT_TOKEN) {
            vertex(i);
        } else {
            i += 0; // pass-through and bitmap tokens carry no vertices here
            if (token == GL_PASS_THROUGH_TOKEN)
                ++i;
        }
    }
    return f;
}

std::vector<std::string> drawnTexts;

TEST_F(GLLayerTest, ArrowShaftHeadAndLabel) {
    // Viewport 64 wide over x -1..1: window x = (x + 1) * 32.
    static KgArrow arrow;
    arrow = KgArrow();
    arrow.origin = KtPoint(-0.5f, 0, 0);
    arrow.dx = 1;
    arrow.shaftRadius = 0.02f;

    Feedback plain = captureFeedback([] { arrow.draw(); });
    EXPECT_EQ(10, plain.triangles); // four side quads and the cap
    EXPECT_NEAR(16.0f, plain.minX, 1e-3);
    EXPECT_NEAR(48.0f, plain.maxX, 1e-3); // the shaft runs over the whole direction

    arrow.head = 1;
    Feedback headed = captureFeedback([] { arrow.draw(); });
    EXPECT_EQ(16, headed.triangles);       // prism, four head triangles and the base quad
    EXPECT_NEAR(48.0f, headed.maxX, 1e-3); // the apex at the full length
    // Draws the shaft alone as a line, on a copy so that the shared arrow keeps its head. Its end
    // lies at -0.5 + 0.8 = 0.3, which is window x 1.3 * 32 = 41.6.
    Feedback shaftOnly = captureFeedback([] {
        KgArrow shaft = arrow;
        shaft.lineWidth = 1;
        shaft.head = 0;
        shaft.dx = 0.8f; // where a headed shaft ends
        shaft.draw();
    });
    EXPECT_EQ(1, shaftOnly.lines);
    EXPECT_NEAR(41.6f, shaftOnly.maxX, 1e-3);
    // A line width replaces the prism by one line, while the head keeps its four triangles and
    // base quad, 4 + 2 = 6.
    Feedback lineHeaded = captureFeedback([] {
        KgArrow a = arrow;
        a.lineWidth = 2;
        a.draw();
    });
    EXPECT_EQ(1, lineHeaded.lines);
    EXPECT_EQ(6, lineHeaded.triangles);
    KgLineWidth(1);

    // A null label changes no colour and draws no text; a label is drawn in white.
    KgSetTextFunctions({[](const char* t) { drawnTexts.push_back(t); }, nullptr, nullptr, nullptr,
                        nullptr, nullptr});
    // An unusual colour as a marker: red still reads 1 after the unlabelled draw and 255 after the
    // labelled one.
    glColor4ub(1, 2, 3, 4);
    arrow.draw();
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(1, std::lround(colour[0] * 255));
    EXPECT_TRUE(drawnTexts.empty());
    arrow.label = "X axis";
    arrow.labelX = 0.25f;
    arrow.labelY = 0.5f;
    arrow.labelZ = 0.75f;
    arrow.draw();
    EXPECT_EQ(std::vector<std::string>{"X axis"}, drawnTexts);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(255, std::lround(colour[0] * 255));
    float x, y, z;
    KgGetRasterPos(x, y, z);
    // The label stands at its own coordinates, with no offset from the arrow's origin at x -0.5.
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f}), (std::vector<float>{x, y, z}));
}

// A solid box has six quads, or 12 triangles, and a wire box has 12 edges. The circle is 32
// segments with a vertex exactly at its rightmost point, so the maximum is 48 and not slightly
// less.
TEST_F(GLLayerTest, ShapesDrawTheirPrimitives) {
    Feedback box = captureFeedback([] { KgDrawSolidBox(KtPoint(0, 0, 0), 0.5f); });
    EXPECT_EQ(12, box.triangles);
    EXPECT_NEAR(16.0f, box.minX, 1e-3);
    EXPECT_NEAR(48.0f, box.maxX, 1e-3);
    Feedback wire = captureFeedback([] { KgDrawBox(KtPoint(0, 0, 0), 0.25f); });
    EXPECT_EQ(12, wire.lines);
    Feedback cross = captureFeedback([] { KgDrawCross(KtPoint(0, 0, 0), 0.5f); });
    EXPECT_EQ(3, cross.lines);
    Feedback circle = captureFeedback([] { KgDrawCircle(0, 0, 0.5f); });
    EXPECT_EQ(32, circle.lines);
    EXPECT_NEAR(48.0f, circle.maxX, 1e-3);
    EXPECT_EQ(0, KgInsideBeginEnd());

    // Coloured faces: under the identity projection the -Z face is the nearest and shows its
    // colour, the last of the six.
    const uint32_t colours[6] = {0x000001, 0x000002, 0x00ff00, 0x000004, 0x000005, 0x000006};
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    KgDrawSolidBox(KtPoint(0, 0, 0), colours, 0.5f);
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(0xff000006u, gltest::readPixel(32, 32));
}

// The lit line segments a drawing produces in feedback mode: window position and colour of both
// ends, whether GL marks the segment as starting a primitive or not.
std::vector<GLfloat> litSegmentsOf(const std::function<void()>& draw) {
    const std::vector<GLfloat> buffer = gltest::litFeedback(draw);
    const int used = int(buffer.size());
    std::vector<GLfloat> segments;
    constexpr int kVertexFloats = 7; // x, y, z and RGBA
    for (int i = 0; i < used;) {
        const int token = int(buffer[size_t(i++)]);
        // The length of an unexpected record is not known here, so reading cannot resume after it.
        // The failure is recorded and the segments found so far are returned.
        if (token != GL_LINE_TOKEN && token != GL_LINE_RESET_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        segments.insert(segments.end(), buffer.begin() + i, buffer.begin() + i + 2 * kVertexFloats);
        i += 2 * kVertexFloats;
    }
    return segments;
}

// Many boxes drawn at once are the boxes drawn one by one: the same edges in the same order,
// the same window positions and the same lit colours (so the same normals), off the pixel
// grid and under a turned modelview; nothing for no boxes, and no client array left on.
TEST_F(GLLayerTest, BoxesDrawnTogetherAreTheBoxesDrawnOneByOne) {
    KgRotateY(0.3f);
    const std::vector<KtPoint> centres = {
        {0, 0, 0}, {-0.41f, 0.27f, 0.1f}, {0.33f, -0.52f, -0.2f}, {0.05f, 0.61f, 0.3f}};
    struct Case {
        const char* name;
        size_t count;
        float halfSize;
    } cases[] = {{"one", 1, 0.25f}, {"four", 4, 0.125f}, {"four large", 4, 0.37f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<GLfloat> single = litSegmentsOf([&] {
            for (size_t i = 0; i < c.count; ++i)
                KgDrawBox(centres[i], c.halfSize);
        });
        const std::vector<GLfloat> together =
            litSegmentsOf([&] { KgDrawBoxes(centres.data(), int(c.count), c.halfSize); });
        // One box gives 12 edges * 14 floats = 168. This check keeps two empty results from
        // passing as equal, and the next one keeps memcmp within both buffers.
        ASSERT_EQ(c.count * 12 * 14, single.size());
        ASSERT_EQ(single.size(), together.size());
        EXPECT_EQ(0, std::memcmp(single.data(), together.data(), single.size() * sizeof(GLfloat)));
        // An array left enabled would make later array draws read through a pointer to data that
        // may be gone.
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    }
    EXPECT_TRUE(litSegmentsOf([&] { KgDrawBoxes(centres.data(), 0, 0.25f); }).empty());
    KgLoadIdentity();
}

// The hooks come in the order draw, height, width, ascent, maximum ascent, descent. Each returns a
// different number, so two swapped hooks would show; the width is 3 letters * 7 = 21.
TEST_F(GLLayerTest, TextHooksForwardArgumentsAndResults) {
    static std::string lastText;
    KgSetTextFunctions({[](const char* t) { lastText = t; }, [] { return 14; },
                        [](const char* t) { return int(std::string(t).size()) * 7; },
                        [] { return 11; }, [] { return 12; }, [] { return 3; }});
    KgDrawText("abc");
    EXPECT_EQ("abc", lastText);
    EXPECT_EQ(14, KgTextHeight());
    EXPECT_EQ(21, KgTextWidth("abc"));
    EXPECT_EQ(11, KgTextAscent());
    EXPECT_EQ(12, KgTextMaxAscent());
    EXPECT_EQ(3, KgTextDescent());
    // With null hooks the width is 0 instead of a call through a null pointer. It also removes the
    // hooks for later tests.
    KgSetTextFunctions({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    EXPECT_EQ(0, KgTextWidth("abc"));
}

// EXPECT_DEATH runs the call in a child process and matches its error output as a pattern, hence
// the escaped dot. Modes 0 and 1, modelview and projection, are the ones used elsewhere here.
TEST(GLLayerDeathTest, StackDepthOfAnUnknownModeAborts) {
    EXPECT_DEATH(KgGetStackDepth(3), "Invalid mode\\.");
}

// Each makeCurrent adds a letter, so the log shows the real switches: A, B, then A again when b
// ends, and nothing when a ends. Beginning the same area twice switches only once.
TEST(GLDrawingAreaTest, NestedScopesSwitchBackAndForgetTheAreaAtTheEnd) {
    struct Area : KgDrawingArea {
        std::string name;
        std::string* log;
        void makeCurrent() override { *log += name; }
    };
    std::string log;
    Area a, b;
    a.name = "A", a.log = &log;
    b.name = "B", b.log = &log;
    a.beginGL();
    b.beginGL();
    b.endGL();
    EXPECT_EQ(&a, KgDrawingArea::current());
    a.endGL();
    EXPECT_EQ("ABA", log);
    EXPECT_EQ(nullptr, KgDrawingArea::current());
    log.clear();
    a.beginGL();
    a.beginGL();
    a.endGL();
    a.endGL();
    EXPECT_EQ("A", log);
}

} // namespace
