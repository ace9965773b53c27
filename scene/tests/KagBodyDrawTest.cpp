// Scene bodies on the GL context: the placement from a GL matrix, the solid, selection and
// outline boxes and the labelled axes read back in their colours, and the in-view box test
// under a perspective view.
#include "scene/KagBody.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "scene/KagBodyBoxHit.h"
#include "scene/KagMaterial.h"

#include "BodyTestSupport.h"
#include "SceneGLTest.h"

using namespace scenetest;

namespace {

class KagBodyDrawTest : public SceneGLTest {};

// The pixels of exactly this colour.
std::set<std::pair<int, int>> pixelsOf(const std::vector<uint8_t>& p, uint8_t r, uint8_t g,
                                       uint8_t b) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Four bytes per pixel, row after row, so pixel (x, y) starts at byte (y * kSize + x)
            // * 4; the fourth byte is not compared.
            const uint8_t* q = &p[size_t(y * kSize + x) * 4];
            if (q[0] == r && q[1] == g && q[2] == b)
                out.insert({x, y});
        }
    return out;
}

TEST_F(KagBodyDrawTest, TransformFromGLMatrixLeavesTheStackAsItWas) {
    // Starts from a matrix other than identity, so a call that loaded identity and left it there
    // would show in the comparison below.
    KgTranslate(3, 4, 5);
    float before[16];
    KgGetModelviewMatrix(before);
    // The depth is compared as well, because a push without its pop can leave the same top matrix
    // and still grow the stack.
    const int depth = KgGetStackDepth(0);
    KagBody b;
    b.baseTransform.setRotationZ(0.5f);
    b.baseTransform.setTranslation(KtPoint(1, 2, 3));
    KtCoordSystem m = KtIdentityCoordSystem;
    m.setRotationZ(0.25f);
    m.setTranslation(KtPoint(-4, 0, 7));
    // The expected product is taken before the call, since the call replaces baseTransform, which
    // is one of its factors.
    KtCoordSystem want;
    KtCoordSystemMultiply(want, b.baseTransform, m);
    b.setTransformFromGLMatrix(m.m);
    EXPECT_TRUE(want.isClose(b.localTransform));
    EXPECT_TRUE(want.isClose(b.baseTransform));
    float after[16];
    KgGetModelviewMatrix(after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before[i], after[i]) << i;
    EXPECT_EQ(depth, KgGetStackDepth(0));
}

TEST_F(KagBodyDrawTest, BoxesDrawInTheirColours) {
    KagBody b;
    addBox(b, 10, 10, -1, 30, 40, 1);
    white();
    EXPECT_EQ(rect(10, 10, 30, 40), drawnPixels([&] { b.drawBoundingBox(); }));
    KagBody empty;
    EXPECT_TRUE(drawnPixels([&] { empty.drawBoundingBox(); }).empty());

    // Green sits in the second lowest byte, so the value reads the same whether red or blue is the
    // lowest byte.
    b.highlightColour = 0x0000ff00; // green
    const std::vector<uint8_t> selection = drawn([&] { b.drawSelectionBox(); });
    const auto green = pixelsOf(selection, 0, 255, 0);
    // The outline measures 21 by 31 units, a perimeter of 104, so more than 100 pixels means that
    // nearly all of it was drawn.
    EXPECT_GT(green.size(), 100u);
    // The outline runs half a unit outside the bounds: at x 9.5 and 30.5, y 9.5 and 40.5.
    EXPECT_TRUE(green.count({9, 25}) && green.count({30, 25})) << "left and right sides";
    EXPECT_TRUE(green.count({20, 9}) && green.count({20, 40})) << "bottom and top sides";
    EXPECT_FALSE(green.count({20, 25})) << "lines only";
    // All pixels less the black background are the drawn ones; if that equals the green count, no
    // other colour is present.
    EXPECT_EQ(green.size(), size_t(kSize * kSize) - pixelsOf(selection, 0, 0, 0).size())
        << "nothing in another colour";

    white();
    const auto outline = drawnPixels([&] { b.drawOutlineBox(); });
    // This line runs at x = 10, exactly between two pixel columns, so rasterization may put it in
    // either one.
    EXPECT_TRUE(outline.count({10, 25}) || outline.count({9, 25}));
    EXPECT_FALSE(outline.count({20, 25}));
}

// Stands at namespace scope because the text callback captures nothing. It outlives a single draw,
// so it is cleared before each check.
std::vector<std::string> drawnTexts;

TEST_F(KagBodyDrawTest, AxesInRedGreenBlueWithLabels) {
    KagMaterial red, green, blue;
    KagMaterial* m[3] = {&red, &green, &blue};
    for (int a = 0; a < 3; ++a) {
        auto* e = m[a]->addEmission();
        e->r = a == 0;
        e->g = a == 1;
        e->b = a == 2;
        m[a]->addDiffuse();
        m[a]->compile();
    }
    // The order matters: entry 0 colours the X axis, 1 the Y axis and 2 the Z axis.
    KtDArray<KagMaterial*> builtIn;
    for (KagMaterial* x : m)
        builtIn.append(x);
    KagBody b;
    b.setId(4);
    b.builtInMaterials = &builtIn;
    KgSetTextFunctions({[](const char* t) { drawnTexts.push_back(t); }, nullptr, nullptr, nullptr,
                        nullptr, nullptr});

    drawnTexts.clear();
    KgTranslate(5, 5, 0);
    KgScale(5, 5, 5); // no elements: 10 long, here 50 pixels
    // The default ambient light of 0.2 times the default ambient colour of 0.2 is 0.04, or 10 of
    // 255, so the red axis reads back as (255, 10, 10).
    const std::vector<uint8_t> p = drawn([&] { b.drawAxes(true); });
    // Emission in full, plus the default ambient light on the default ambient colour.
    const auto r = pixelsOf(p, 255, 10, 10), g = pixelsOf(p, 10, 255, 10),
               bl = pixelsOf(p, 10, 10, 255);
    EXPECT_TRUE(r.count({30, 5}) && r.count({52, 5})) << "X along x up to its head";
    EXPECT_FALSE(r.count({58, 5})) << "X ends at 55";
    EXPECT_TRUE(g.count({5, 30}) && g.count({5, 52})) << "Y along y";
    EXPECT_FALSE(g.count({30, 5}));
    // Z points along the line of sight and so falls on the origin pixel, where it covers the
    // starts of X and Y.
    EXPECT_TRUE(bl.count({5, 5})) << "Z towards the viewer, drawn last";
    EXPECT_EQ((std::vector<std::string>{"X", "Y", "Z"}), drawnTexts);

    // The callback is still installed here, so an empty list shows that no label was drawn.
    drawnTexts.clear();
    drawn([&] { b.drawAxes(false); });
    EXPECT_TRUE(drawnTexts.empty());
    KgSetTextFunctions({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    KagReleaseMaterial();
}

// A perspective view from the origin down -z, near plane at 1, far at 100.
class KagBodyViewTest : public SceneGLTest {
protected:
    void SetUp() override {
        SceneGLTest::SetUp();
        KgMatrixMode(1);
        KgLoadIdentity();
        // With the near plane at 1 and sides at -1 and 1, the view at depth d spans -d to d in x
        // and y: at z = -10 its edges are at -10 and 10.
        KgFrustum(-1, 1, -1, 1, 1, 100);
        // Mode 0 stays current, so the KgLoadIdentity and KgTranslate calls in the tests place the
        // box and leave the projection alone.
        KgMatrixMode(0);
        KgLoadIdentity();
    }
    void TearDown() override {
        KgLoadIdentity();
        SceneGLTest::TearDown();
    }
};

TEST_F(KagBodyViewTest, InViewByPlace) {
    // The box is a cube of half edge "half" centred on "at". Across the near plane it spans z -1.5
    // to -0.5; between eye and near plane it spans -0.7 to -0.3 and never reaches -1. Around the
    // eye, four corners lie behind the viewer, where w is negative, yet the far face at z = -50
    // fills the view.
    struct Case {
        const char* name;
        KtPoint at;
        float half;
        bool inView;
    } cases[] = {
        {"inside", KtPoint(0, 0, -10), 0.5f, true},
        {"beside on the left", KtPoint(-30, 0, -10), 0.5f, false},
        {"beside on the right", KtPoint(30, 0, -10), 0.5f, false},
        {"above", KtPoint(0, 30, -10), 0.5f, false},
        {"below", KtPoint(0, -30, -10), 0.5f, false},
        {"behind the eye", KtPoint(0, 0, 10), 0.5f, false},
        {"across the near plane", KtPoint(0, 0, -1), 0.5f, true},
        {"between the eye and the near plane", KtPoint(0, 0, -0.5f), 0.2f, false},
        {"around the eye", KtPoint(0, 0, 0), 50.0f, true},
    };
    for (const Case& c : cases) {
        KagBody b;
        addBox(b, -c.half, -c.half, -c.half, c.half, c.half, c.half);
        // Without this reset the translations of successive cases would add up.
        KgLoadIdentity();
        KgTranslate(c.at.x, c.at.y, c.at.z);
        EXPECT_EQ(c.inView, b.isInView()) << c.name;
    }
}

TEST_F(KagBodyViewTest, ListFormGivesTheFacesThatShow) {
    KagBody b;
    // The right edge of the view is at x = 9.5 for the near face and 10.5 for the far face, so the
    // face at x = 9 is inside and the one at x = 12 outside.
    addBox(b, 9, -0.5f, -10.5f, 12, 0.5f, -9.5f); // sticks out over the right edge
    KagBodyHitRegion region;
    KagWholeViewRegion(region);
    KtDArray<KagBoundingPolyHit_t> hits;
    ASSERT_TRUE(KagBodyBoxHit(&b, region, hits));
    // A set makes the comparison independent of the order in which faces are reported.
    std::set<std::vector<float>> normals;
    for (int i = 0; i < hits.count(); ++i) {
        normals.insert({hits[i].normal.x, hits[i].normal.y, hits[i].normal.z});
        ASSERT_GT(hits[i].visible.count(), 2);
        for (int k = 0; k < hits[i].visible.count(); ++k) {
            // Visible points are in normalized device coordinates, clipped to -1 to 1, with a
            // little slack for rounding.
            EXPECT_LE(hits[i].visible[k].x, 1.0f + 1e-5f);
            EXPECT_GE(hits[i].visible[k].x, -1.0f - 1e-5f);
        }
    }
    // The face turned away from the viewer, (0, 0, -1), is listed too: faces are dropped for lying
    // outside the view, not for their direction.
    const std::set<std::vector<float>> want = {
        {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    EXPECT_EQ(want, normals) << "the +x face lies wholly outside";

    KagBody away;
    addBox(away, 50, 50, -11, 51, 51, -10);
    KtDArray<KagBoundingPolyHit_t> none;
    EXPECT_FALSE(KagBodyBoxHit(&away, region, none));
    EXPECT_EQ(0, none.count());
}

TEST_F(KagBodyViewTest, ShouldDrawGeometryByTable) {
    struct Case {
        const char* name;
        // The flag "outside" is no property of the body; it selects the placement, x = 30 at depth
        // 10, where the view ends at 10.
        bool drawGeometry, cull, deforms, outside;
        bool draw;
    } cases[] = {
        {"geometry off", false, false, false, false, false},
        {"no culling, outside", true, false, false, true, true},
        {"culling, inside", true, true, false, false, true},
        {"culling, outside", true, true, false, true, false},
        {"culling, outside but deforming", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        KagBody b;
        addBox(b, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
        b.drawGeometry = c.drawGeometry;
        b.deformsShape = c.deforms;
        KgLoadIdentity();
        KgTranslate(c.outside ? 30.0f : 0.0f, 0, -10);
        KagBodyDrawPass pass;
        pass.cullOutsideView = c.cull;
        EXPECT_EQ(c.draw, b.shouldDrawGeometry(pass)) << c.name;
    }
}

TEST(KagBodyHitHelpersTest, ProjectionAndNearPlane) {
    KtCoordSystem m = KtIdentityCoordSystem;
    m.m[11] = -1.0f; // w = -z
    m.m[15] = 0.0f;
    const KtPoint p = KagProjectPoint(KtPoint(2, 4, -2), m);
    EXPECT_FLOAT_EQ(1.0f, p.x);
    EXPECT_FLOAT_EQ(2.0f, p.y);
    // Here w is -1, and a plain division would give z = -1; the expected -2 instead marks a point
    // behind the eye.
    const KtPoint behind = KagProjectPoint(KtPoint(1, 1, 1), m);
    EXPECT_EQ(-2.0f, behind.z);

    // The plane z = 0 keeping z > 0: a triangle across it keeps its upper part.
    KtDArray<KtPoint> tri, out;
    tri.append(KtPoint(0, 0, -1));
    tri.append(KtPoint(1, 0, 1));
    tri.append(KtPoint(0, 1, 1));
    // The two edges from the lower corner are cut at (0.5, 0, 0) and (0, 0.5, 0); with the two
    // upper corners that makes four points.
    ASSERT_TRUE(KagClipPolygonToPlane(out, tri, KtPoint(0, 0, 0), KtPoint(0, 0, 1)));
    EXPECT_EQ(4, out.count());
    for (int k = 0; k < out.count(); ++k)
        EXPECT_GE(out[k].z, 0.0f);
    // The whole triangle lies below z = 5, so nothing is kept and the result is false.
    EXPECT_FALSE(KagClipPolygonToPlane(out, tri, KtPoint(0, 0, 5), KtPoint(0, 0, 1)));
}

} // namespace
