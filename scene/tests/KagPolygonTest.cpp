// Polygons: Newell normals, building from model polygons through a shared vertex set, flipping
// with texture coordinates, the facing turn of swapped textured polygons, and the pixels of
// their smooth, flat and outline drawings.
#include "scene/KagPolygon.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/KaFlexPolygon.h"
#include "model/KaPolygon.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagVertex.h"
#include "toolkit/KtSearchTree.h"

#include "SceneGLTest.h"

using scenetest::arrayOf;

namespace {

// One row of the Newell table. It stays a plain aggregate so that the rows can be
// brace-initialised, and name doubles as the suffix of the generated test's name, which gtest
// wants unique and made of letters, digits or underscores.
struct NewellCase {
    const char* name;
    // The points in drawing order, with the closing edge implied: the first point is not repeated
    // at the end.
    std::vector<KtPoint> loop;
    // Unit length, or (0, 0, 0) for a loop that encloses no area.
    KtPoint normal;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of NewellCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const NewellCase& c, std::ostream* os) {
    *os << c.name;
}

class NewellNormalTest : public ::testing::TestWithParam<NewellCase> {};

// Compares with an absolute tolerance, which suits the small coordinates used here: between 4 and
// 8 adjacent floats are about 5e-7 apart, so 1e-6 allows only some two steps. A NaN component
// fails too, which matters for the loops without a normal. EXPECT rather than ASSERT reports the
// three components together.
void expectPoint(const KtPoint& want, const KtPoint& got, const std::string& what) {
    EXPECT_NEAR(want.x, got.x, 1e-6) << what;
    EXPECT_NEAR(want.y, got.y, 1e-6) << what;
    EXPECT_NEAR(want.z, got.z, 1e-6) << what;
}

// Calls make once per point, in order, so that loop[i] belongs to points[i] and tests can identify
// vertices by pointer. An empty list gives an array of count 0, which the noPoints case relies on.
KtArray<KagVertex*> loopOf(scenetest::Vertices& make, const std::vector<KtPoint>& points) {
    KtArray<KagVertex*> loop;
    loop.resize(int(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        loop[int(i)] = make(points[i].x, points[i].y, points[i].z);
    return loop;
}

// The corners run anticlockwise from (x0, y0) when x0 < x1 and y0 < y1, giving a +z normal. Tests
// depend on the indices: 0 and 3 are the x0 side, 1 and 2 the x1 side.
KaPolygon modelQuad(float x0, float y0, float x1, float y1) {
    KaPolygon p;
    KtDArray<KaVertex> v;
    v.append(KaVertex(x0, y0, 0));
    v.append(KaVertex(x1, y0, 0));
    v.append(KaVertex(x1, y1, 0));
    v.append(KaVertex(x0, y1, 0));
    p.setVertices(v);
    return p;
}

} // namespace

// Calls the free function directly on the vertex pointers, so no polygon has to exist and loops of
// fewer than three points can be tried as well.
TEST_P(NewellNormalTest, GivesTheUnitNormalOfTheLoop) {
    scenetest::Vertices make;
    const KtArray<KagVertex*> loop = loopOf(make, GetParam().loop);
    expectPoint(GetParam().normal, KagNewellNormal(loop.items(), loop.count()), GetParam().name);
}

// Worked for the quad whose z rises from 0 to 1 as y goes from 0 to 2: the Newell sums over its
// edges are (0, -4, 8), of length 8.944, hence (0, -0.4472, 0.8944). The collinear, two-point,
// one-point and empty loops sum to zero, and the expected result is the zero vector rather than a
// division by a zero length.
INSTANTIATE_TEST_SUITE_P(
    Loops, NewellNormalTest,
    ::testing::Values(
        NewellCase{"unitSquare", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}},
        NewellCase{"reversedSquare", {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 0, -1}},
        NewellCase{"tiltedTriangle", {{0, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {1, 0, 0}},
        NewellCase{"nonPlanarQuad",
                   {{0, 0, 0}, {2, 0, 0}, {2, 2, 1}, {0, 2, 1}},
                   {0, -0.4472136f, 0.8944272f}},
        NewellCase{"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 0}},
        NewellCase{"twoPoints", {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}},
        NewellCase{"onePoint", {{3, 4, 5}}, {0, 0, 0}}, NewellCase{"noPoints", {}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<NewellCase>& info) { return std::string(info.param.name); });

// The normal is read straight after setVertices, so that call has to compute it, and flip has to
// keep it in step with the reversed order. Vertices are compared by pointer: flipping reorders the
// same objects and makes no new ones.
TEST(KagPolygonTest, FlipReversesTheLoopAndNegatesTheNormal) {
    scenetest::Vertices make;
    const KtArray<KagVertex*> loop = loopOf(make, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    KagPolygon p;
    p.setVertices(loop);
    expectPoint(KtPoint(0, 0, 1), p.facetNormal, "before");
    p.flip();
    expectPoint(KtPoint(0, 0, -1), p.facetNormal, "after");
    EXPECT_EQ((std::vector<KagVertex*>{loop[3], loop[2], loop[1], loop[0]}),
              std::vector<KagVertex*>(p.vertices.items(), p.vertices.items() + 4));
    // Odd counts keep the middle vertex in place.
    KagPolygon t;
    const KtArray<KagVertex*> tri = loopOf(make, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    t.setVertices(tri);
    t.flip();
    EXPECT_EQ(tri[1], t.vertices[1]);
    EXPECT_EQ(tri[0], t.vertices[2]);
}

// Five vertices make the count odd, so the middle pair has to stay put while the others change
// places. Reversing only one of the two arrays would leave coordinates attached to the wrong
// vertices.
TEST(KagPolygonTest, FlippingATexturedPolygonKeepsEachPairWithItsVertex) {
    scenetest::Vertices make;
    const KtArray<KagVertex*> loop =
        loopOf(make, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 2, 0}});
    KagTexturedPolygon p;
    p.setVertices(loop);
    // Pair i is (i, 10i), so its value tells which vertex it was given to. After the flip slot 0
    // holds loop[4] and has to carry (4, 40).
    KtArray<KaTextureCoords> coords;
    coords.resize(5);
    for (int i = 0; i < 5; ++i)
        coords[i] = KaTextureCoords(float(i), float(10 * i));
    p.setTextureCoords(coords);
    p.flip();
    for (int i = 0; i < 5; ++i) {
        // Recovers the vertex's index before the flip from its pointer. A vertex that is not in
        // the loop would give 5, which matches none of the pairs.
        const int original =
            int(std::find(loop.items(), loop.items() + 5, p.vertices[i]) - loop.items());
        EXPECT_EQ(float(original), p.textureCoords[i].s) << i;
        EXPECT_EQ(float(10 * original), p.textureCoords[i].t) << i;
    }
}

// The vertices are set first, so the polygon already has three when a single pair arrives. The
// array is filled up to the vertex count with (0, 0), which lets drawing index both arrays alike.
TEST(KagPolygonTest, TooFewTextureCoordinatesGiveZeroPairs) {
    scenetest::Vertices make;
    KagTexturedPolygon p;
    p.setVertices(loopOf(make, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    KtArray<KaTextureCoords> coords;
    coords.resize(1);
    coords[0] = KaTextureCoords(0.5f, 0.25f);
    p.setTextureCoords(coords);
    ASSERT_EQ(3, p.textureCoords.count());
    EXPECT_EQ(0.25f, p.textureCoords[0].t);
    EXPECT_EQ(0.0f, p.textureCoords[2].s);
    EXPECT_EQ(0.0f, p.textureCoords[2].t);
}

// Two unit quads with a common edge at x = 1 have eight corners but only six places, so the set
// ends with 4 + 4 - 2 = 6 vertices. The build order matters, since the polygon built first decides
// what a shared vertex carries.
TEST(KagPolygonTest, BuildsShareVerticesByPositionThroughTheBodysSet) {
    scenetest::VertexSet set;
    KtDArray<KagSliderGroup*> groups;
    KaPolygon left = modelQuad(0, 0, 1, 1);
    left.swapped = 1;
    left.vertices()[1].addEffect(new KaVertexFlexEffect(0.5f));
    KagPolygon a, b;
    a.build(left, set.tree, groups);
    KaPolygon right = modelQuad(1, 0, 2, 1);
    // Sits at (1, 0), the place where the left quad already put a vertex with a Flex effect. The
    // Flex2 effect is dropped rather than merged, so the shared vertex still has one effect.
    right.vertices()[0].addEffect(new KaVertexFlex2Effect(0.5f, 3));
    b.build(right, set.tree, groups);
    EXPECT_EQ(6, set.tree.count());
    EXPECT_EQ(a.vertices[1], b.vertices[0]);
    EXPECT_EQ(a.vertices[2], b.vertices[3]);
    // The first vertex made at a place keeps its effects.
    ASSERT_EQ(1, b.vertices[0]->effects.count());
    EXPECT_EQ(Ka_VertexEffect::Flex, b.vertices[0]->effects[0]->kind());
    expectPoint(KtPoint(0, 0, 1), a.facetNormal, "normal");
    EXPECT_EQ(0, a.swapped); // a plain polygon takes no swapped flag
    EXPECT_TRUE(a.hasVertexEffects());
    EXPECT_EQ(nullptr, a.material);

    // Lies exactly on the left quad, so building it through the same set finds its four vertices
    // there and the count stays at 6. Unlike the plain polygon, the textured one takes over the
    // swapped flag.
    KaTexturedPolygon model;
    KtDArray<KaVertex> v = modelQuad(0, 0, 1, 1).vertices();
    model.setVertices(v);
    model.swapped = 1;
    KtDArray<KaTextureCoords> coords;
    coords.append(KaTextureCoords(0, 0));
    coords.append(KaTextureCoords(1, 0));
    model.setTextureCoords(coords); // two pairs for four vertices
    KagTexturedPolygon t;
    t.build(model, set.tree, groups);
    EXPECT_EQ(6, set.tree.count());
    EXPECT_EQ(4, t.elementType());
    EXPECT_EQ(1, t.swapped);
    EXPECT_EQ(a.vertices[0], t.vertices[0]);
    ASSERT_EQ(4, t.textureCoords.count());
    EXPECT_EQ(1.0f, t.textureCoords[1].s);
    EXPECT_EQ(0.0f, t.textureCoords[3].s);
}

// A negative mode adds a Flex effect of weight 1 behind the effects the model vertex already has:
// vertex 0, with mode -1, ends with Flex2 and then Flex. Vertex 1, with mode 2, gets none.
TEST(KagPolygonTest, FlexibleModelVerticesWithANegativeBodyGetAFullFlexEffect) {
    scenetest::VertexSet set;
    KtDArray<KagSliderGroup*> groups;
    KaFlexPolygon model;
    model.vertices.resize(3);
    model.vertices[0].setPosition(KtPoint(0, 0, 0));
    model.vertices[0].mode = -1;
    model.vertices[0].addEffect(new KaVertexFlex2Effect(0.25f, 4));
    model.vertices[1].setPosition(KtPoint(1, 0, 0));
    model.vertices[1].mode = 2;
    model.vertices[2].setPosition(KtPoint(0, 1, 0));
    KagPolygon p;
    p.buildFlexible(model, set.tree, groups);
    ASSERT_EQ(3, p.vertices.count());
    ASSERT_EQ(2, p.vertices[0]->effects.count());
    EXPECT_EQ(Ka_VertexEffect::Flex2, p.vertices[0]->effects[0]->kind());
    ASSERT_EQ(Ka_VertexEffect::Flex, p.vertices[0]->effects[1]->kind());
    // The cast is unchecked. It relies on the ASSERT above having stopped the test if the effect
    // were of another kind.
    EXPECT_EQ(1.0f, static_cast<KagVertexFlexEffect*>(p.vertices[0]->effects[1])->weight);
    EXPECT_EQ(0, p.vertices[1]->effects.count());
    expectPoint(KtPoint(0, 0, 1), p.facetNormal, "normal");

    // The flexible polygon keeps each vertex's body field; where the set holds a plain vertex
    // at the same place it keeps a flexible one of its own.
    struct Flexible : KagFlexiblePolygon {
        bool hasVertexEffects() const override { return false; }
        void flip() override {}
    } f;
    // Uses the set that p has just filled with plain vertices at the same three places. The
    // flexible vertices made here do not enter it, which is why its count is still 3 at the end.
    f.build(model, set.tree, groups);
    ASSERT_EQ(3, f.vertices.count());
    EXPECT_NE(p.vertices[0], f.vertices[0]);
    // Casting to a reference throws std::bad_cast if the polygon holds a plain vertex, so this
    // checks the vertex type as well as the body number.
    EXPECT_EQ(-1, dynamic_cast<KagFlexibleVertex&>(*f.vertices[0]).body);
    EXPECT_EQ(2, dynamic_cast<KagFlexibleVertex&>(*f.vertices[1]).body);
    EXPECT_EQ(1.0f, f.maxX());
    expectPoint(KtPoint(0, 0, 1), f.facetNormal, "flexible normal");
    EXPECT_EQ(3, set.tree.count());
}

// Matrices are sixteen floats in OpenGL memory order, read here as row vectors: 0 to 2 hold the X
// axis, 4 to 6 Y, 8 to 10 Z and 12 to 14 the translation. A point p maps to p.x * X + p.y * Y +
// p.z * Z + translation.
TEST(KagPolygonTest, FacingMatrixKeepsYAndTheCentroidAndFacesTheViewer) {
    const KtPoint c(1.5f, -2, 0.5f);
    // Identity with Y = (0, 1, 0): Z = (0, 0, 1), nothing moves.
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, out[16];
    KagFacingMatrix(identity, c, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(identity[i], out[i], 1e-6) << i;

    // A modelview turned about Y and X, then moved.
    KgMatrixMode(0);
    struct Turn {
        float aboutY, aboutX;
    };
    // The first two turns leave Y upright, so the expected Z is (0, 0, 1) whatever the angle. The
    // others tilt Y: for 30/20 it is (0, 0.940, -0.342) and Z becomes (0, 0.342, 0.940). The turn
    // about Y has no part in the expected Z.
    for (const Turn& t : {Turn{80, 0}, Turn{-35, 0}, Turn{30, 20}, Turn{170, -60}}) {
        float m[16];
        const float ry = t.aboutY * float(M_PI) / 180, rx = t.aboutX * float(M_PI) / 180;
        // Row-vector rows of R = Ry then Rx, translation (3, 4, 5).
        const KtPoint xr(std::cos(ry), 0, -std::sin(ry)), yr0(0, 1, 0),
            zr(std::sin(ry), 0, std::cos(ry));
        // Applies the second rotation to one row of the first. Doing so for each row composes the
        // two, Y turn first.
        auto turnX = [&](const KtPoint& p) {
            return KtPoint(p.x, p.y * std::cos(rx) + p.z * std::sin(rx),
                           -p.y * std::sin(rx) + p.z * std::cos(rx));
        };
        const KtPoint rows[3] = {turnX(xr), turnX(yr0), turnX(zr)};
        for (int r = 0; r < 3; ++r) {
            m[4 * r] = rows[r].x;
            m[4 * r + 1] = rows[r].y;
            m[4 * r + 2] = rows[r].z;
            m[4 * r + 3] = 0;
        }
        m[12] = 3, m[13] = 4, m[14] = 5, m[15] = 1;
        KagFacingMatrix(m, c, out);
        const std::string what = std::to_string(t.aboutY) + "/" + std::to_string(t.aboutX);
        // Y stays; Z is X0 x Y, normalised; X = Y x Z.
        expectPoint(rows[1], KtPoint(out[4], out[5], out[6]), what + " Y");
        // The cross product of (1, 0, 0) and Y, written out: (0, -Y.z, Y.y). It vanishes when Y
        // lies along X, the case tried last.
        const KtPoint z(0, -rows[1].z, rows[1].y);
        const float len = z.length();
        expectPoint(KtPoint(z.x / len, z.y / len, z.z / len), KtPoint(out[8], out[9], out[10]),
                    what + " Z");
        // The centroid is drawn where it was.
        auto apply = [&](const float* mm) {
            return KtPoint(c.x * mm[0] + c.y * mm[4] + c.z * mm[8] + mm[12],
                           c.x * mm[1] + c.y * mm[5] + c.z * mm[9] + mm[13],
                           c.x * mm[2] + c.y * mm[6] + c.z * mm[10] + mm[14]);
        };
        // Since the axes change, the translation has to change with them. For 80/0 the centroid
        // (1.5, -2, 0.5) lands at about (3.753, 2, 3.610); with the axes back to identity that
        // takes a translation of (2.253, 4, 3.110) in place of (3, 4, 5).
        expectPoint(apply(m), apply(out), what + " centroid");
    }
    // A Y axis along X leaves the matrix.
    float along[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The cross product is zero here and gives no Z direction, so the input is passed through,
    // compared exactly. out still holds the last turn's result, so the function has to write it
    // even in this case.
    KagFacingMatrix(along, c, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(along[i], out[i]) << i;
}

namespace {

// Adds nothing to the GL fixture except a suite name of its own.
class PolygonDrawTest : public scenetest::SceneGLTest {};

} // namespace

TEST_F(PolygonDrawTest, SmoothFlatAndOutlineDrawingsFillExactlyTheirPixels) {
    scenetest::Vertices make;
    KagPolygon p;
    // Vertex normals facing away, the facet normal towards the light.
    const KtPoint away(0, 0, -1);
    // The loop runs anticlockwise, so the computed facet normal is +z although each vertex normal
    // is -z. That opposition is what tells smooth and flat drawing apart once the light is on.
    p.setVertices(arrayOf<KagVertex*>({make(10, 20, 0, away), make(30, 20, 0, away),
                                       make(30, 40, 0, away), make(10, 40, 0, away)}));
    // Made from the plain polygon, so both draw the same vertices and one set of expectations
    // serves for the two.
    KagTexturedPolygon t(p);
    KtArray<KaTextureCoords> coords;
    coords.resize(4);
    t.setTextureCoords(coords);
    for (Kag_BodyElement* e : std::initializer_list<Kag_BodyElement*>{&p, &t}) {
        const std::string kind = e == &p ? "plain" : "textured";
        white();
        EXPECT_EQ(rect(10, 20, 30, 40), drawnPixels([&] { e->drawSmooth(); })) << kind;
        EXPECT_EQ(rect(10, 20, 30, 40), drawnPixels([&] { e->drawFlat(); })) << kind;
        // Lit: the smooth drawing shows the vertex normals, the flat one the facet normal.
        light();
        EXPECT_TRUE(drawnPixels([&] { e->drawSmooth(); }).empty()) << kind;
        EXPECT_EQ(rect(10, 20, 30, 40), drawnPixels([&] { e->drawFlat(); })) << kind;
        // Comes out dark like the smooth drawing, so the untextured drawing also goes by the
        // vertex normals and not by the facet normal.
        EXPECT_TRUE(drawnPixels([&] { e->drawUntextured(); }).empty()) << kind;
        // The outline is the loop in unlit white.
        std::set<std::pair<int, int>> outline = drawnPixels([&] { e->drawOutline(); });
        // The outline drawing leaves lighting switched off. Whatever is drawn lit after it has to
        // switch it on again.
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        white();
        EXPECT_EQ(drawnPixels([&] {
                      glBegin(GL_LINE_LOOP);
                      glVertex2f(10, 20), glVertex2f(30, 20), glVertex2f(30, 40),
                          glVertex2f(10, 40);
                      glEnd();
                  }),
                  outline)
            << kind;
    }
    // A polygon without vertices draws nothing.
    KagPolygon none;
    KagTexturedPolygon noneTextured;
    // With the flag set, the smooth drawing is the one that turns about the centroid, so this also
    // tries that path with no vertices to average.
    noneTextured.swapped = 1;
    white();
    EXPECT_TRUE(drawnPixels([&] {
                    none.drawSmooth();
                    none.drawFlat();
                    none.drawOutline();
                    noneTextured.drawSmooth();
                    noneTextured.drawFlat();
                }).empty());
}

TEST_F(PolygonDrawTest, ASwappedTexturedPolygonTurnsToFaceTheViewer) {
    scenetest::Vertices make;
    KagTexturedPolygon t;
    t.setVertices(arrayOf<KagVertex*>({make(22, 22), make(42, 22), make(42, 42), make(22, 42)}));
    KtArray<KaTextureCoords> coords;
    coords.resize(4);
    t.setTextureCoords(coords);
    white();
    // A modelview that turns the polygon by 80 degrees about the vertical line through its
    // centre: drawn plainly it is a sliver, turned to face the viewer it is the whole square.
    KgMatrixMode(0);
    KgLoadIdentity();
    // Read from the last call to the first: move the square's centre (32, 32) to the origin, turn,
    // move it back. The centre stays where it is, so the turned-back square has to cover its
    // original pixels.
    glTranslatef(32, 32, 0);
    glRotatef(80, 0, 1, 0);
    glTranslatef(-32, -32, 0);
    float before[16], after[16];
    KgGetModelviewMatrix(before);
    // The 20 pixel wide square shrinks to 20 * cos 80 = 3.5 pixels across and stays 20 high, about
    // 70 pixels in all. The bounds leave room for rasterisation but keep well clear of the full
    // 400.
    const size_t sliver = drawnPixels([&] { t.drawSmooth(); }).size();
    EXPECT_LT(sliver, 100u);
    EXPECT_GT(sliver, 0u);
    t.swapped = 1;
    EXPECT_EQ(rect(22, 22, 42, 42), drawnPixels([&] { t.drawSmooth(); }));
    // The turn is made in the current modelview matrix, so the drawing has to put the old one
    // back. Exact equality holds for a saved and restored matrix but might not for one undone by
    // an inverse rotation.
    KgGetModelviewMatrix(after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before[i], after[i]) << "restored " << i;
    // The flat drawing does not turn.
    EXPECT_EQ(sliver, drawnPixels([&] { t.drawFlat(); }).size());
}

// The reference picture is drawn by hand with the same texture and compared byte for byte, so a
// pair sent with the wrong vertex shows up as moved colours.
TEST_F(PolygonDrawTest, TexturedPolygonsSendEachVertexItsOwnCoordinates) {
    const GLuint name = fourColourTexture();
    scenetest::Vertices make;
    KagTexturedPolygon t;
    t.setVertices(arrayOf<KagVertex*>({make(10, 10), make(50, 10), make(50, 50), make(10, 50)}));
    // Row i belongs to corner i of the square. The four pairs differ, so a rotated or reversed
    // assignment changes the picture.
    const float st[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    KtArray<KaTextureCoords> coords;
    coords.resize(4);
    for (int i = 0; i < 4; ++i)
        coords[i] = KaTextureCoords(st[i][0], st[i][1]);
    t.setTextureCoords(coords);
    const std::vector<uint8_t> want = drawn([&] {
        const float p[4][2] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
        glBegin(GL_POLYGON);
        for (int k = 0; k < 4; ++k) {
            glTexCoord2fv(st[k]);
            glVertex2fv(p[k]);
        }
        glEnd();
    });
    EXPECT_EQ(want, drawn([&] { t.drawSmooth(); }));
    EXPECT_EQ(want, drawn([&] { t.drawFlat(); }));
    // Flipped, each vertex keeps its coordinates: the same picture.
    t.flip();
    // The flip reverses the winding as well, so the picture can stay the same only while back
    // faces are not culled.
    EXPECT_EQ(want, drawn([&] { t.drawSmooth(); }));
    // The comparisons above are EXPECTs, which do not leave the test, so the texture is dropped
    // even when a picture differs.
    dropTexture(name);
}
