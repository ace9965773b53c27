// Triangle meshes: the strip walk with and without swaps, facet normals, building from model
// meshes, cutting textured strips into triangle polygons, flipping, and the pixels of their
// drawings: a swap-free strip is one GL strip, a strip with swaps its walk's triangles.
#include "scene/KagTMesh.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "math/KtPointUtil.h"
#include "model/KaTMesh.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagVertex.h"
#include "toolkit/KtSearchTree.h"

#include "SceneGLTest.h"

using scenetest::arrayOf;

namespace {

typedef std::array<int, 4> Triangle; // position, then the three vertex indices

// One strip and the walk expected from it. The position in a triangle is the index of the strip
// vertex that completes it, so a strip's first triangle has position 2. The flags may be fewer
// than the n vertices.
struct WalkCase {
    const char* name;
    int n;
    std::vector<int> swaps;
    std::vector<Triangle> triangles;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

class StripWalkTest : public ::testing::TestWithParam<WalkCase> {};

// Gives the mesh n vertices at (i, i * i mod 5, i mod 2): (0, 0, 0), (1, 1, 1), (2, 4, 0), (3, 4,
// 1), (4, 1, 0). They do not lie in one plane, so neighbouring triangles have different normals
// and a normal stored at the wrong position shows. The mesh takes pointers, so make belongs to the
// caller and has to stay in scope while the mesh is used.
void fill(KagTMesh& mesh, scenetest::Vertices& make, int n, const std::vector<int>& swaps) {
    KtArray<KagVertex*> v;
    v.resize(n);
    for (int i = 0; i < n; ++i)
        v[i] = make(float(i), float(i * i % 5), float(i % 2));
    // The flag array gets the length of swaps rather than n, which lets a case pass fewer flags
    // than vertices.
    KtArray<int> flags;
    flags.resize(int(swaps.size()));
    for (size_t i = 0; i < swaps.size(); ++i)
        flags[int(i)] = swaps[i];
    mesh.setVertices(v, flags);
}

void expectPoint(const KtPoint& want, const KtPoint& got, const std::string& what) {
    EXPECT_NEAR(want.x, got.x, 1e-6) << what;
    EXPECT_NEAR(want.y, got.y, 1e-6) << what;
    EXPECT_NEAR(want.z, got.z, 1e-6) << what;
}

} // namespace

TEST_P(StripWalkTest, VisitsTheStripTrianglesInOrder) {
    const WalkCase& c = GetParam();
    scenetest::Vertices make;
    KagTMesh mesh;
    fill(mesh, make, c.n, c.swaps);
    std::vector<Triangle> got;
    mesh.walkStrip([&](int i, int a, int b, int v) { got.push_back({i, a, b, v}); });
    EXPECT_EQ(c.triangles, got);
    // A set flag within the vertex count turns hasSwaps on even at 0 or 1, where it changes no
    // triangle: {1, 1, 0, 0} gives hasSwaps 1 although its walk is that of a swap-free strip.
    bool anySwap = false;
    for (size_t i = 0; i < c.swaps.size() && int(i) < c.n; ++i)
        anySwap = anySwap || c.swaps[i] != 0;
    EXPECT_EQ(anySwap ? 1 : 0, mesh.hasSwaps);

    // The facet normals are those of the walk's triangles; 0 and 1 repeat 2.
    ASSERT_EQ(c.n, mesh.facetNormals.count());
    // Facet normals are stored per strip vertex, not per triangle, so a triangle's normal is
    // looked up by its position t[0] and its corners by t[1] to t[3].
    for (const Triangle& t : got)
        expectPoint(
            KtTriangleNormal(*mesh.vertices[t[1]], *mesh.vertices[t[2]], *mesh.vertices[t[3]]),
            mesh.facetNormals[t[0]], std::string(c.name) + " " + std::to_string(t[0]));
    if (c.n >= 3) {
        expectPoint(mesh.facetNormals[2], mesh.facetNormals[0], "0");
        expectPoint(mesh.facetNormals[2], mesh.facetNormals[1], "1");
    } else {
        // With no triangle to take a normal from, the array still has n entries, all at the
        // default point.
        for (int i = 0; i < c.n; ++i)
            expectPoint(KtPoint(), mesh.facetNormals[i], "short strip");
    }

    // The triangle polygons are the same triangles with the same normals.
    KtDArray<KagPolygon> polygons;
    mesh.toTrianglePolygons(polygons);
    ASSERT_EQ(int(got.size()), polygons.count());
    // Polygon k is the walk's k-th triangle. Element 0 of a Triangle is the position, hence j + 1
    // for corner j, and the normal of polygon k is found at k + 2 rather than at k.
    for (int k = 0; k < polygons.count(); ++k) {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(mesh.vertices[got[size_t(k)][size_t(j + 1)]], polygons[k].vertices[j]);
        expectPoint(mesh.facetNormals[got[size_t(k)][0]], polygons[k].facetNormal, "polygon");
    }
}

// A flag at i acts on the triangle after the one that vertex i completes. Without swaps, (2, 1, 3)
// is followed by (2, 3, 4); a flag at 3 leaves (2, 1, 3) alone and makes the next one (3, 1, 4),
// keeping vertex 1 in place of 2. A flag on the last vertex, as at 4 in swapsAt2And4, therefore
// has nothing to act on. Neighbouring triangles run through their shared edge in opposite
// directions, which keeps one winding along the strip.
INSTANTIATE_TEST_SUITE_P(
    Strips, StripWalkTest,
    ::testing::Values(
        WalkCase{"noSwaps", 5, {0, 0, 0, 0, 0}, {{2, 0, 1, 2}, {3, 2, 1, 3}, {4, 2, 3, 4}}},
        WalkCase{"swapAt3", 5, {0, 0, 0, 1, 0}, {{2, 0, 1, 2}, {3, 2, 1, 3}, {4, 3, 1, 4}}},
        WalkCase{"swapsAt2And4", 5, {0, 0, 1, 0, 1}, {{2, 0, 1, 2}, {3, 0, 2, 3}, {4, 3, 2, 4}}},
        WalkCase{"flagsAt0And1Unused", 4, {1, 1, 0, 0}, {{2, 0, 1, 2}, {3, 2, 1, 3}}},
        WalkCase{"fewerFlagsThanVertices", 4, {0, 0, 0}, {{2, 0, 1, 2}, {3, 2, 1, 3}}},
        WalkCase{"threeVertices", 3, {0, 0, 0}, {{2, 0, 1, 2}}},
        WalkCase{"twoVertices", 2, {0, 0}, {}}, WalkCase{"noVertices", 0, {}, {}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(KagTMeshTest, AddStripCutsATexturedStripIntoTexturedTriangles) {
    scenetest::Vertices make;
    KagMaterial material;
    KagTexturedTMesh mesh;
    fill(mesh, make, 5, {0, 0, 0, 1, 0});
    mesh.material = &material;
    KtArray<KaTextureCoords> coords;
    coords.resize(5);
    // The s coordinate is the vertex index, so that a corner's s tells which vertex its pair came
    // from.
    for (int i = 0; i < 5; ++i)
        coords[i] = KaTextureCoords(float(i), 1.0f - float(i));
    mesh.setTextureCoords(coords);
    KagTexturedPolygonList list;
    list.addStrip(mesh);
    ASSERT_EQ(3, list.count());
    // The walk of a five-vertex strip with a swap at 3, the same as in the swapAt3 case above.
    const int corners[3][3] = {{0, 1, 2}, {2, 1, 3}, {3, 1, 4}};
    for (int k = 0; k < 3; ++k) {
        const KagTexturedPolygon& p = *list[k];
        EXPECT_EQ(4, p.elementType());
        EXPECT_EQ(&material, p.material);
        EXPECT_EQ(0, p.swapped);
        EXPECT_FALSE(p.translucentTexture);
        // The first triangle has position 2, so triangle k takes the facet normal at k + 2.
        expectPoint(mesh.facetNormals[k + 2], p.facetNormal, "normal");
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(mesh.vertices[corners[k][j]], p.vertices[j]);
            EXPECT_EQ(float(corners[k][j]), p.textureCoords[j].s);
        }
    }
    // The list is emptied here so that the next count speaks for the two-vertex strip alone; such
    // a strip has no triangle and adds nothing.
    list.deleteAll();
    KagTexturedTMesh two;
    fill(two, make, 2, {0, 0});
    list.addStrip(two);
    EXPECT_EQ(0, list.count());
    // A strip without texture coordinates cuts into triangles with (0, 0) pairs.
    KagTexturedTMesh bare;
    // No call of setTextureCoords follows for this mesh, so addStrip has to supply the pairs
    // itself.
    fill(bare, make, 3, {0, 0, 0});
    list.addStrip(bare);
    ASSERT_EQ(1, list.count());
    EXPECT_EQ(0.0f, list[0]->textureCoords[2].t);
    list.deleteAll();
}

TEST(KagTMeshTest, FlipReversesTheStripNegatesNormalsAndKeepsCoordinatesWithVertices) {
    scenetest::Vertices make;
    KagTexturedTMesh mesh;
    fill(mesh, make, 4, {0, 0, 1, 0});
    KtArray<KaTextureCoords> coords;
    coords.resize(4);
    for (int i = 0; i < 4; ++i)
        coords[i] = KaTextureCoords(float(i), 0);
    mesh.setTextureCoords(coords);
    // Both arrays are copied first because flip changes the mesh in place.
    const std::vector<KagVertex*> before(mesh.vertices.items(), mesh.vertices.items() + 4);
    std::vector<KtPoint> normals(mesh.facetNormals.items(), mesh.facetNormals.items() + 4);
    mesh.flip();
    // Vertices and coordinates swap ends together: vertex 3 moves to index 0 and brings s = 3 with
    // it. The normals are negated where they stand, so index i is compared with index i there and
    // with 3 - i for the others.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(before[size_t(3 - i)], mesh.vertices[i]);
        EXPECT_EQ(float(3 - i), mesh.textureCoords[i].s);
        expectPoint(KtPoint(-normals[size_t(i)].x, -normals[size_t(i)].y, -normals[size_t(i)].z),
                    mesh.facetNormals[i], "negated");
    }
    // The flags are reversed along with the vertices: the one set at 2 of 4 ends up at 3 - 2 = 1.
    EXPECT_EQ((std::vector<int>{0, 1, 0, 0}),
              std::vector<int>(mesh.swapFlags.items(), mesh.swapFlags.items() + 4));
    // A single vertex is its own reverse and has no triangle, so flipping it must leave the count
    // alone.
    KagTMesh one;
    fill(one, make, 1, {0});
    one.flip();
    EXPECT_EQ(1, one.vertices.count());
}

TEST(KagTMeshTest, BuildsFromModelMeshesThroughTheVertexSet) {
    scenetest::VertexSet set;
    KtDArray<KagSliderGroup*> groups;
    KaTexturedTMesh model;
    for (int i = 0; i < 4; ++i) {
        // The corners of the unit square in strip order: (0, 0), (1, 0), (0, 1), (1, 1). Their
        // first triangle runs counter-clockwise seen from +z, which gives the normal (0, 0, 1)
        // expected below.
        model.vertices.append(KaVertex(float(i % 2), float(i / 2), 0));
        model.swapFlags.append(i == 3 ? 1 : 0);
    }
    KagTexturedTMesh mesh;
    mesh.build(model, set.tree, groups); // the model has no coordinates
    // Four different positions make four entries in the set. Building a second mesh from the same
    // model has to find these again, so the count stays at 4 and both meshes point at the same
    // vertices.
    EXPECT_EQ(4, set.tree.count());
    EXPECT_EQ(1, mesh.hasSwaps);
    // A model without coordinates still yields one pair per vertex, all zero, so that drawing and
    // cutting can index the pairs by vertex.
    ASSERT_EQ(4, mesh.textureCoords.count());
    EXPECT_EQ(0.0f, mesh.textureCoords[3].s);
    KtDArray<KaTextureCoords> coords;
    for (int i = 0; i < 4; ++i)
        coords.append(KaTextureCoords(0.25f * float(i), 0.5f));
    model.setTextureCoords(coords);
    KagTexturedTMesh again;
    again.build(model, set.tree, groups);
    EXPECT_EQ(4, set.tree.count());
    EXPECT_EQ(mesh.vertices[2], again.vertices[2]);
    EXPECT_EQ(0.75f, again.textureCoords[3].s);
    expectPoint(KtPoint(0, 0, 1), again.facetNormals[2], "normal");

    KaTMesh plain;
    plain.vertices = model.vertices;
    plain.swapFlags.append(0); // one flag for four vertices
    KagTMesh strip;
    // build fills the missing flags up to the vertex count with zeros, so one flag for four
    // vertices becomes four flags and no swap.
    strip.build(plain, set.tree, groups);
    EXPECT_EQ(0, strip.hasSwaps);
    EXPECT_EQ(4, strip.swapFlags.count());
    EXPECT_EQ(mesh.vertices[0], strip.vertices[0]);
}

namespace {

// Holds a strip with a swap and one without, both plain and textured, over known screen areas. The
// vertex normals point along -z while the triangles face +z, so under light a drawing shows which
// of the two normals it used.
class MeshDrawTest : public scenetest::SceneGLTest {
protected:
    // A fan of four triangles around V1 at (32, 32), made as a strip with a swap at 3 and
    // another at 4: (V0, V1, V2), (V2, V1, V3), (V3, V1, V4).
    void SetUp() override {
        scenetest::SceneGLTest::SetUp();
        const float p[5][2] = {{52, 32}, {32, 32}, {52, 52}, {32, 52}, {12, 32}};
        KtArray<KagVertex*> v;
        v.resize(5);
        for (int i = 0; i < 5; ++i)
            v[i] = make(p[i][0], p[i][1], 0, KtPoint(0, 0, -1));
        swapped.setVertices(v, arrayOf<int>({0, 0, 0, 1, 0}));
        texturedSwapped = std::unique_ptr<KagTexturedTMesh>(new KagTexturedTMesh(swapped));
        KtArray<KaTextureCoords> coords;
        coords.resize(5);
        texturedSwapped->setTextureCoords(coords);
        // A swap-free strip over the rectangle [10, 30) x [20, 40).
        plain.setVertices(arrayOf<KagVertex*>({make(10, 20, 0, KtPoint(0, 0, -1)),
                                               make(30, 20, 0, KtPoint(0, 0, -1)),
                                               make(10, 40, 0, KtPoint(0, 0, -1)),
                                               make(30, 40, 0, KtPoint(0, 0, -1))}),
                          arrayOf<int>({0, 0, 0, 0}));
        texturedPlain = std::unique_ptr<KagTexturedTMesh>(new KagTexturedTMesh(plain));
        // An empty array is passed on purpose: a textured strip has to draw the same pixels
        // without any coordinates of its own.
        texturedPlain->setTextureCoords(KtArray<KaTextureCoords>());
    }

    // The walk's triangles of the fan, drawn by GL itself.
    static std::set<std::pair<int, int>> fanPixels() {
        return drawnPixels([] {
            glBegin(GL_TRIANGLES);
            glVertex2f(52, 32), glVertex2f(32, 32), glVertex2f(52, 52);
            glVertex2f(52, 52), glVertex2f(32, 32), glVertex2f(32, 52);
            glVertex2f(32, 52), glVertex2f(32, 32), glVertex2f(12, 32);
            glEnd();
        });
    }
    // The same vertices as one GL strip, which is not the mesh.
    static std::set<std::pair<int, int>> naiveStripPixels() {
        // GL would take (V2, V3, V4) as the third triangle, where the swap at 3 asks for (V3, V1,
        // V4). This area is what a drawing that ignored the flags would cover.
        return drawnPixels([] {
            glBegin(GL_TRIANGLE_STRIP);
            glVertex2f(52, 32), glVertex2f(32, 32), glVertex2f(52, 52), glVertex2f(32, 52),
                glVertex2f(12, 32);
            glEnd();
        });
    }

    // Members are destroyed in reverse order, so make, declared first, outlives the meshes that
    // point at the vertices it made.
    scenetest::Vertices make;
    KagTMesh swapped, plain;
    std::unique_ptr<KagTexturedTMesh> texturedSwapped, texturedPlain;
};

} // namespace

TEST_F(MeshDrawTest, StripsWithSwapsDrawTheirWalksTrianglesSmoothAndFlat) {
    white();
    const std::set<std::pair<int, int>> fan = fanPixels();
    // If both areas were equal, the comparisons below could not tell a walked strip from a naive
    // one, so the test stops here in that case.
    ASSERT_NE(naiveStripPixels(), fan);
    for (Kag_BodyElement* e :
         std::initializer_list<Kag_BodyElement*>{&swapped, texturedSwapped.get()}) {
        const std::string kind = e == &swapped ? "plain" : "textured";
        // The previous pass ended with light(), so the unlit state is set again for each element.
        white();
        EXPECT_EQ(fan, drawnPixels([&] { e->drawSmooth(); })) << kind;
        EXPECT_EQ(fan, drawnPixels([&] { e->drawFlat(); })) << kind;
        EXPECT_EQ(fan, drawnPixels([&] { e->drawOutline(); })) << kind;
        EXPECT_EQ(fan, drawnPixels([&] { e->drawUntextured(); })) << kind;
        // Lit, the smooth drawing shows the vertex normals (facing away), the flat one the
        // triangles' own normals.
        light();
        EXPECT_TRUE(drawnPixels([&] { e->drawSmooth(); }).empty()) << kind;
    }
}

TEST_F(MeshDrawTest, SwapFreeStripsAreOneGLStripSmoothAndFlat) {
    for (Kag_BodyElement* e :
         std::initializer_list<Kag_BodyElement*>{&plain, texturedPlain.get()}) {
        const std::string kind = e == &plain ? "plain" : "textured";
        white();
        EXPECT_EQ(rect(10, 20, 30, 40), drawnPixels([&] { e->drawSmooth(); })) << kind;
        EXPECT_EQ(rect(10, 20, 30, 40), drawnPixels([&] { e->drawFlat(); })) << kind;
        EXPECT_EQ(rect(10, 20, 30, 40), drawnPixels([&] { e->drawOutline(); })) << kind;
        light();
        EXPECT_TRUE(drawnPixels([&] { e->drawSmooth(); }).empty()) << kind;
        // The strip's facet normals: (V0, V1, V2) runs counter-clockwise on screen.
        const std::set<std::pair<int, int>> flat = drawnPixels([&] { e->drawFlat(); });
        // The edges (20, 0) and (0, 20) of the first triangle give a normal along +z, against the
        // vertices' -z. That is why the flat drawing is visible under the same light that leaves
        // the smooth one empty.
        EXPECT_EQ(rect(10, 20, 30, 40), flat) << kind;
    }
    // The loop left the light on; the direct strip calls are checked for their area alone, without
    // it.
    white();
    EXPECT_EQ(rect(10, 20, 30, 40), drawnPixels([&] { plain.drawStrip(); }));
    EXPECT_EQ(rect(10, 20, 30, 40), drawnPixels([&] { plain.drawStripFlat(); }));
    // Strips under three vertices draw nothing.
    KagTMesh two;
    two.setVertices(arrayOf<KagVertex*>({make(1, 1), make(9, 9)}), arrayOf<int>({0, 0}));
    KagTMesh none;
    // Two vertices and none at all go through the same calls, since both are too short for a first
    // triangle.
    EXPECT_TRUE(drawnPixels([&] {
                    two.drawSmooth();
                    two.drawFlat();
                    none.drawSmooth();
                    none.drawFlat();
                }).empty());
}

TEST_F(MeshDrawTest, TexturedStripsSendEachVertexItsOwnCoordinates) {
    const GLuint name = fourColourTexture();
    const float st[5][2] = {
        {0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.25f, 0.25f}};
    KtArray<KaTextureCoords> coords;
    coords.resize(5);
    for (int i = 0; i < 5; ++i)
        coords[i] = KaTextureCoords(st[i][0], st[i][1]);
    texturedSwapped->setTextureCoords(coords);
    const float p[5][2] = {{52, 32}, {32, 32}, {52, 52}, {32, 52}, {12, 32}};
    const int corners[9] = {0, 1, 2, 2, 1, 3, 3, 1, 4};
    // Whole images are compared here rather than sets of covered pixels, because a wrong
    // coordinate changes the colour of a pixel and not whether it is drawn.
    const std::vector<uint8_t> want = drawn([&] {
        glBegin(GL_TRIANGLES);
        for (int k : corners) {
            glTexCoord2fv(st[k]);
            glVertex2fv(p[k]);
        }
        glEnd();
    });
    EXPECT_EQ(want, drawn([&] { texturedSwapped->drawSmooth(); }));
    EXPECT_EQ(want, drawn([&] { texturedSwapped->drawFlat(); }));

    // Five pairs go to a strip of four vertices. The expected image uses st[0] to st[3], so the
    // fifth pair must have no effect.
    texturedPlain->setTextureCoords(coords);
    const float q[4][2] = {{10, 20}, {30, 20}, {10, 40}, {30, 40}};
    const std::vector<uint8_t> strip = drawn([&] {
        glBegin(GL_TRIANGLE_STRIP);
        for (int k = 0; k < 4; ++k) {
            glTexCoord2fv(st[k]);
            glVertex2fv(q[k]);
        }
        glEnd();
    });
    EXPECT_EQ(strip, drawn([&] { texturedPlain->drawSmooth(); }));
    EXPECT_EQ(strip, drawn([&] { texturedPlain->drawFlat(); }));
    // The texture is dropped after the last drawing that needs it.
    dropTexture(name);
}
