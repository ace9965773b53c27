// Marker drawing on the shared GL context: a 64 x 64 view, one unit a pixel, origin at the lower
// left, unlit white, so that a glyph shows as lit pixels around its point.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/MarkerGlyphs.h"
#include "editor/TempMarker.h"
#include "gl/KgGL.h"
#include "gl/testsupport/GLTestContext.h"
#include "math/KtGeoObj.h"
#include "scene/KagMaterial.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"
#include "toolkit/testsupport/XvfbServer.h"

#include "EditorTestSupport.h"

using namespace editortest;

namespace {

constexpr int kSize = 64;

// What the text hook was given, with the raster position and colour at that moment.
struct DrawnText {
    std::string text;
    float window[4];
    float colour[4];
};
std::vector<DrawnText> drawnTexts;

void recordText(const char* text) {
    DrawnText d;
    d.text = text;
    glGetFloatv(GL_CURRENT_RASTER_POSITION, d.window);
    glGetFloatv(GL_CURRENT_RASTER_COLOR, d.colour);
    drawnTexts.push_back(d);
}
int noMetric() {
    return 0;
}
int noWidth(const char*) {
    return 0;
}

class MarkerDraw : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_GL_CONTEXT();
        gltest::usePixelView(kSize);
        KgSetTextFunctions({recordText, noMetric, noWidth, noMetric, noMetric, noMetric});
        drawnTexts.clear();
        MarkerRadius = 4.0f;
        MarkerIdMode = 1;
        HideMarkersWithBody = 0;
        clear();
    }
    void TearDown() override {
        MarkerRadius = 0.5f;
        MarkerIdMode = 1;
        HideMarkersWithBody = 0;
        if (!gltest::sharedGLContext())
            return;
        KagReleaseMaterial();
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    static void clear() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor4ub(255, 255, 255, 255);
    }
    // Lit pixels (red set) in the square of half-size h around (x, y), and in the whole view.
    static int litAround(int x, int y, int h) {
        int n = 0;
        for (int j = y - h; j <= y + h; ++j)
            for (int i = x - h; i <= x + h; ++i)
                if (i >= 0 && j >= 0 && i < kSize && j < kSize && (gltest::readPixel(i, j) & 0xff))
                    ++n;
        return n;
    }
    // Grey 0x777777 pixels within one pixel of (x, y): a line on a pixel border may land on
    // either side.
    static int greyNear(int x, int y) {
        int n = 0;
        for (int j = y - 1; j <= y; ++j)
            for (int i = x - 1; i <= x; ++i)
                if ((gltest::readPixel(i, j) & 0xffffff) == 0x777777u)
                    ++n;
        return n;
    }
    static int litTotal() { return litAround(kSize / 2, kSize / 2, kSize / 2); }
    // Draws the drawable the way the scene does: a hidden one is skipped.
    static void drawInScene(KgDrawable& d) {
        if (!d.hidden)
            d.draw(false);
    }
};

struct Kind {
    const char* name;
    std::function<TempMarker*()> make;
};
const Kind kinds[] = {
    {"Temp", [] { return new TempMarker; }},
    {"Real", [] { return new RealMarker; }},
    {"Artificial", [] { return new ArtificialMarker; }},
    {"Double", [] { return new DoubleMarker; }},
};

TEST_F(MarkerDraw, EveryKindDrawsItsGlyphAtItsPointOnly) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<TempMarker> m(k.make());
        m->setLocalPosition(KtPoint(20, 40, 0));
        clear();
        drawInScene(m->geoDrawable);
        const int near = litAround(20, 40, 18);
        EXPECT_GT(near, 0);
        EXPECT_EQ(litTotal(), near);
        EXPECT_NE(gltest::readPixel(20, 40) & 0xff, 0u);
    }
}

TEST_F(MarkerDraw, TemporaryMarkerDrawsAtItsCachedPosition) {
    TempMarker m;
    m.setLocalPosition(KtPoint(20, 20, 0));
    m.cachedPosition = KtPoint(44, 44, 0);
    drawInScene(m.geoDrawable);
    EXPECT_EQ(litAround(20, 20, 9), 0);
    EXPECT_GT(litAround(44, 44, 9), 0);
}

TEST_F(MarkerDraw, MarkerWithoutPositionIsNotDrawn) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<TempMarker> m(k.make());
        clear();
        drawInScene(m->geoDrawable);
        drawInScene(m->idDrawable);
        drawInScene(m->geoIdDrawable);
        EXPECT_EQ(litTotal(), 0);
        EXPECT_TRUE(drawnTexts.empty());
    }
}

TEST_F(MarkerDraw, HideMarkersWithBodyDrawsOnlyMarkersOnShownBodies) {
    std::unique_ptr<KagModel> scene(makeScene({{0, -1, "root", KtCoordSystem()},
                                               {1, 0, "shown", KtCoordSystem()},
                                               {2, 0, "hidden", KtCoordSystem()}}));
    scene->body(2)->ghosted = true;
    struct Case {
        const char* name;
        int setting;
        KagBody* body;
        bool drawn;
    };
    const Case cases[] = {
        {"OffGlobal", 0, nullptr, true},
        {"OffHiddenBody", 0, scene->body(2), true},
        {"OnGlobal", 1, nullptr, false},
        {"OnHiddenBody", 1, scene->body(2), false},
        {"OnShownBody", 1, scene->body(1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HideMarkersWithBody = c.setting;
        RealMarker m;
        m.setLocalPosition(KtPoint(32, 32, 0));
        m.body = c.body;
        EXPECT_EQ(m.isShown(), c.drawn);
        clear();
        drawnTexts.clear();
        drawInScene(m.geoIdDrawable);
        EXPECT_EQ(litTotal() > 0, c.drawn);
        EXPECT_EQ(drawnTexts.size(), c.drawn ? 1u : 0u);
    }
}

TEST_F(MarkerDraw, SecondarySelectionAddsTheGreyPointBox) {
    RealMarker m;
    m.setLocalPosition(KtPoint(32, 32, 0));
    drawInScene(m.geoDrawable);
    // The box edges lie at 2 r = 8 from the point; without the flag nothing is there.
    EXPECT_EQ(greyNear(32, 24) + greyNear(32, 40) + greyNear(24, 32) + greyNear(40, 32), 0);
    m.secondarySelection = 1;
    clear();
    drawInScene(m.geoDrawable);
    EXPECT_GT(greyNear(32, 24), 0);
    EXPECT_GT(greyNear(32, 40), 0);
    EXPECT_GT(greyNear(24, 32), 0);
    EXPECT_GT(greyNear(40, 32), 0);
    // The sphere inside is still drawn in the caller's white.
    EXPECT_EQ(gltest::readPixel(32, 32) & 0xffffff, 0xffffffu);
}

TEST_F(MarkerDraw, DoubleMarkerLeavesCullingAsItFoundIt) {
    DoubleMarker m;
    m.setLocalPosition(KtPoint(32, 32, 0));
    for (bool culling : {false, true}) {
        SCOPED_TRACE(culling ? "on" : "off");
        KgSetCulling(culling);
        clear();
        drawInScene(m.geoDrawable);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, culling);
        EXPECT_GT(litAround(32, 32, 9), 0);
    }
    KgSetCulling(false);
}

struct LabelCase {
    const char* name;
    int mode;
    std::function<TempMarker*()> make;
    int scaleId;
    int firstFieldId;
    const char* text; // null: no label
};
void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.name;
}

const LabelCase labelCases[] = {
    {"ScaleReal", 1, [] { return new RealMarker; }, 5, 12, "5"},
    {"ScaleTemp", 1, [] { return new TempMarker; }, 3, 0, "3"},
    {"ScaleZero", 1, [] { return new DoubleMarker; }, 0, 4, "??"},
    {"FirstFieldReal", 2, [] { return new RealMarker; }, 5, 12, "12"},
    {"FirstFieldArtificial", 2, [] { return new ArtificialMarker; }, 5, 7, "7"},
    {"FirstFieldZero", 2, [] { return new RealMarker; }, 5, 0, "??"},
    {"FirstFieldTempHasNone", 2, [] { return new TempMarker; }, 5, 0, nullptr},
    {"NoneMode", 0, [] { return new RealMarker; }, 5, 12, nullptr},
    {"UnknownMode", 7, [] { return new RealMarker; }, 5, 12, nullptr},
};

class MarkerLabel : public MarkerDraw, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(MarkerLabel, ShowsTheNumberOfTheIdModeInWhite) {
    const LabelCase& c = GetParam();
    MarkerIdMode = c.mode;
    std::unique_ptr<TempMarker> m(c.make());
    m->setScaleId(c.scaleId);
    SetMarkerFirstFieldId(*m, c.firstFieldId);
    m->setLocalPosition(KtPoint(32, 32, 0));
    drawInScene(m->idDrawable);
    if (!c.text) {
        EXPECT_TRUE(drawnTexts.empty());
        return;
    }
    ASSERT_EQ(drawnTexts.size(), 1u);
    EXPECT_EQ(drawnTexts[0].text, c.text);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(drawnTexts[0].colour[i], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, MarkerLabel, ::testing::ValuesIn(labelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarkerDraw, LabelSitsOneRadiusUpAndTowardsTheViewerWhateverTheModelview) {
    // A turned and moved modelview: the label point still moves up and towards the viewer in
    // eye coordinates.
    KgLoadIdentity();
    KgTranslate(30, 20, 0);
    KgRotateZ(1.5707964f);
    RealMarker m;
    m.setLocalPosition(KtPoint(10, -5, 0)); // eye (35, 30)
    drawInScene(m.idDrawable);
    ASSERT_EQ(drawnTexts.size(), 1u);
    EXPECT_NEAR(drawnTexts[0].window[0], 35.0f, 1e-3f);
    EXPECT_NEAR(drawnTexts[0].window[1], 34.0f, 1e-3f);
    // Window depth of eye z = +4 under the ortho range -100 .. 100 (near maps to 0).
    EXPECT_NEAR(drawnTexts[0].window[2], (100.0f - 4.0f) / 200.0f, 1e-4f);
    float x, y, z;
    KgGetRasterPos(x, y, z);
    // The inverse of the modelview maps eye (35, 34, 4) back to model coordinates.
    EXPECT_NEAR(x, 14.0f, 1e-3f);
    EXPECT_NEAR(y, -5.0f, 1e-3f);
    EXPECT_NEAR(z, 4.0f, 1e-3f);
}

TEST_F(MarkerDraw, TemporaryLabelSitsAtTheCachedPosition) {
    TempMarker m;
    m.setScaleId(2);
    m.setLocalPosition(KtPoint(10, 10, 0));
    m.cachedPosition = KtPoint(40, 20, 0);
    drawInScene(m.geoIdDrawable);
    ASSERT_EQ(drawnTexts.size(), 1u);
    EXPECT_NEAR(drawnTexts[0].window[0], 40.0f, 1e-3f);
    EXPECT_NEAR(drawnTexts[0].window[1], 24.0f, 1e-3f);
}

// ---- The glyph drawers ----

TEST_F(MarkerDraw, GlyphsSpanTheirNominalSizes) {
    // At radius 8 a glyph scaled by 2 r spans its unit shape times 16.
    struct Case {
        const char* name;
        void (*draw)(const GlyphSpot&);
        int halfWidth; // lit along the x axis through the centre, in pixels
    };
    const Case cases[] = {
        {"Sphere", DrawSphereGlyph, 8}, // radius r, not 2 r
        {"Cross", DrawCrossGlyph, 8},   // bars 1 long
        {"Frame", DrawFrameGlyph, 8},   // outer ring at 0.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        c.draw(GlyphSpot{32, 32, 0, 8});
        EXPECT_NE(gltest::readPixel(32 + c.halfWidth - 2, 32) & 0xff, 0u);
        EXPECT_EQ(gltest::readPixel(32 + c.halfWidth + 1, 32) & 0xff, 0u);
        EXPECT_NE(gltest::readPixel(32 - c.halfWidth + 1, 32) & 0xff, 0u);
    }
    // The frame is a ring: empty between the cube (0.125) and the inner edge (0.3).
    clear();
    DrawFrameGlyph(GlyphSpot{32, 32, 0, 8});
    EXPECT_EQ(gltest::readPixel(32 + 3, 32 + 3) & 0xff, 0u);
    EXPECT_NE(gltest::readPixel(32 + 6, 32 + 6) & 0xff, 0u);
}

TEST(MarkerPyramidMeshes, AreBuiltOnceFromThePyramidStretchedAndLowered) {
    InitMarkerPyramidMeshes();
    KtDArray<KagTMesh>& meshes = MarkerPyramidMeshes();
    const KagTMesh* first = meshes.count() > 0 ? &meshes[0] : nullptr;
    InitMarkerPyramidMeshes();
    ASSERT_EQ(meshes.count(), 2);
    EXPECT_EQ(&meshes[0], first);
    // Every point of the pyramid's strips, y stretched by 1.4 and lowered by 0.7.
    KtPyramid pyramid;
    for (int i = 0; i < meshes.count(); ++i) {
        const KtTMeshData& strip = pyramid.meshes()[i];
        ASSERT_EQ(meshes[i].vertices.count(), strip.vertices.count());
        EXPECT_EQ(meshes[i].hasSwaps, 0);
        for (int k = 0; k < strip.vertices.count(); ++k) {
            const KagVertex* v = meshes[i].vertices[k];
            EXPECT_NEAR(v->x, strip.vertices[k].x, 1e-6f);
            EXPECT_NEAR(v->y, strip.vertices[k].y * 1.4f - 0.7f, 1e-6f);
            EXPECT_NEAR(v->z, strip.vertices[k].z, 1e-6f);
        }
    }
    // The apex comes to 0.7, the base corners of the first strip to -0.7.
    EXPECT_NEAR(meshes[0].vertices[0]->y, 0.7f, 1e-6f);
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(meshes[0].vertices[k]->y, -0.7f, 1e-6f);
    // The strips share their equal points: one vertex object each.
    EXPECT_EQ(meshes[0].vertices[0], meshes[1].vertices[0]);
    EXPECT_EQ(meshes[0].vertices[3], meshes[1].vertices[1]);
    EXPECT_EQ(meshes[0].vertices[1], meshes[1].vertices[3]);
}

// Everything a drawing produces in feedback mode, lit: window positions and colours.
std::vector<GLfloat> litFeedbackOf(const std::function<void()>& draw) {
    gltest::usePixelView(kSize);
    return gltest::litFeedback(draw);
}

// The sphere glyph is the GLU quadric sphere of its radius (seven slices and stacks) at its
// centre, corner for corner and in the same lit colours, at radii and centres off the pixel
// grid; a negative radius draws nothing, as the quadric does.
TEST_F(MarkerDraw, SphereGlyphDrawsWhatTheQuadricSphereDraws) {
    const GlyphSpot spots[] = {{32, 32, 0, 4}, {20.3f, 41.7f, 2.5f, 9.25f}, {40, 17, -3, 0.7f},
                               {32, 32, 0, 4}, {31.5f, 30.25f, 0, 13.1f}};
    for (const GlyphSpot& spot : spots) {
        SCOPED_TRACE(spot.radius);
        const std::vector<GLfloat> glyph = litFeedbackOf([&] { DrawSphereGlyph(spot); });
        const std::vector<GLfloat> quadric = litFeedbackOf([&] {
            GLUquadric* q = gluNewQuadric();
            glPushMatrix();
            glTranslatef(spot.x, spot.y, spot.z);
            gluSphere(q, spot.radius, 7, 7);
            glPopMatrix();
            gluDeleteQuadric(q);
        });
        ASSERT_GT(quadric.size(), 0u);
        ASSERT_EQ(quadric.size(), glyph.size());
        EXPECT_EQ(0, std::memcmp(quadric.data(), glyph.data(), quadric.size() * sizeof(GLfloat)));
    }
    EXPECT_TRUE(litFeedbackOf([] { DrawSphereGlyph({32, 32, 0, -1}); }).empty());
}

// Spheres gathered and drawn together are the spheres drawn one by one in their order: the same
// triangles at the same window positions (to a rounding of the placed corners) in the same lit
// colours; a spot of another radius draws what was gathered before it, a negative radius is
// skipped, and a drawn batch is empty and draws nothing again.
TEST_F(MarkerDraw, SpheresDrawnTogetherAreTheSpheresDrawnOneByOne) {
    const std::vector<GlyphSpot> spots = {{32, 32, 0, 4},   {20.3f, 41.7f, 2.5f, 4},
                                          {40, 17, -3, 4},  {31.5f, 30.25f, 0, 9.25f},
                                          {12, 50, 1, -1},  {50.5f, 12.75f, -2, 9.25f},
                                          {8, 8, 0, 0.7f}};
    const std::vector<GLfloat> single = litFeedbackOf([&] {
        for (const GlyphSpot& spot : spots)
            DrawSphereGlyph(spot);
    });
    SphereGlyphBatch batch;
    const std::vector<GLfloat> together = litFeedbackOf([&] {
        for (const GlyphSpot& spot : spots)
            batch.add(spot);
        batch.draw();
    });
    ASSERT_GT(single.size(), 0u);
    ASSERT_EQ(single.size(), together.size());
    int differing = 0;
    for (size_t i = 0; i < single.size(); ++i)
        if (std::fabs(single[i] - together[i]) > 1e-3f)
            ++differing;
    EXPECT_EQ(0, differing);
    EXPECT_TRUE(batch.empty());
    EXPECT_TRUE(litFeedbackOf([&] { batch.draw(); }).empty());
    EXPECT_TRUE(litFeedbackOf([&] {
                    batch.add({32, 32, 0, -2});
                    batch.draw();
                }).empty());
}

// Where GL culls, the batch leaves out the triangles facing away: lit spheres drawn together
// show the pixels of the same spheres drawn one by one with GL culling them, in an orthographic
// and a perspective view and with either face culled, and fewer indices are sent than drawn.
TEST_F(MarkerDraw, BatchWithCullingShowsWhatSingleSpheresShow) {
    const std::vector<GlyphSpot> spots = {{32, 32, 0, 6},  {20.3f, 41.7f, 2.5f, 6},
                                          {40, 17, -3, 6}, {50.5f, 45.75f, -2, 6},
                                          {10, 12, 5, 6},  {31.5f, 30.25f, 1, 6}};
    const float dir[4] = {0.3f, 0.5f, 1, 0}, white[4] = {1, 1, 1, 1};
    const long saved = KgIndicesPerFlush();
    KgSetIndicesPerFlush(0);
    for (bool perspective : {false, true})
        for (GLenum face : {GL_BACK, GL_FRONT}) {
            SCOPED_TRACE(std::string(perspective ? "perspective" : "orthographic") +
                         (face == GL_BACK ? ", back faces" : ", front faces"));
            gltest::usePixelView(kSize);
            if (perspective) {
                KgMatrixMode(KgProjectionMatrix);
                KgLoadIdentity();
                KgFrustum(-1, 1, -1, 1, 2, 200);
                KgMatrixMode(KgModelviewMatrix);
                KgTranslate(-32, -32, -40);
            }
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            glLightfv(GL_LIGHT0, GL_POSITION, dir);
            glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            glCullFace(face);
            clear();
            for (const GlyphSpot& spot : spots)
                DrawSphereGlyph(spot);
            const std::vector<uint8_t> single = gltest::readPixels(0, 0, kSize, kSize);
            clear();
            SphereGlyphBatch batch;
            for (const GlyphSpot& spot : spots)
                batch.add(spot);
            KgRestartDrawnIndexCount();
            batch.draw();
            const long sent = KgDrawnIndicesSinceFlush();
            const std::vector<uint8_t> together = gltest::readPixels(0, 0, kSize, kSize);
            glCullFace(GL_BACK);
            glDisable(GL_CULL_FACE);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_LIGHT0);
            glDisable(GL_LIGHTING);
            EXPECT_EQ(single, together);
            EXPECT_NE(std::vector<uint8_t>(single.size(), 0), single) << "the spheres show";
            const long all = long(spots.size()) * 3 * 84; // 84 triangles a sphere
            EXPECT_LT(sent, 3 * all / 4) << "about half is left out";
            EXPECT_GT(sent, all / 4);
        }
    KgSetIndicesPerFlush(saved);
    gltest::usePixelView(kSize);
}

// A glyph drawn from vertex arrays leaves them switched off: the next array drawing that has
// no normals must not pick up a glyph's.
TEST_F(MarkerDraw, GlyphsLeaveNoClientArrayOn) {
    InitMarkerPyramidMeshes();
    const struct {
        const char* name;
        void (*draw)(const GlyphSpot&);
    } glyphs[] = {{"sphere", DrawSphereGlyph},
                  {"cross", DrawCrossGlyph},
                  {"frame", DrawFrameGlyph},
                  {"pyramid", DrawPyramidGlyph},
                  {"point box", DrawPointBox},
                  {"sphere batch", [](const GlyphSpot& spot) {
                       SphereGlyphBatch batch;
                       batch.add(spot);
                       batch.draw();
                   }}};
    for (const auto& g : glyphs) {
        SCOPED_TRACE(g.name);
        g.draw({32, 32, 0, 4});
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

} // namespace
