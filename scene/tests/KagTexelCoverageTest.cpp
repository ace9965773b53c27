// Which textured elements show translucent texels: the coverage test over repeated images
// (regions, tiles, texel centres, foreign texture kinds, coordinates a file could give that are
// huge or not numbers), the polygon flag through its material, and textured meshes that stay
// whole or are split into triangles sharing their edge vertices.
#include "scene/KagTexelCoverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "gl/KgImage.h"
#include "gl/KgTexture.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "BodyTestSupport.h"
#include "SceneTestSupport.h"

namespace {

// Alpha of texel (x, y), y counted from the bottom row as the packed image holds it.
typedef std::function<int(int x, int y)> AlphaOf;

class TexelCoverageTest : public ::testing::Test {
protected:
    void TearDown() override { KgClearTextureCache(); }

    // A 2D texture read from a PNG that /usr/bin/convert made of w x h texels.
    KgTexture2d* texture(const std::string& name, int w, int h, const AlphaOf& alpha) {
        std::string pixels;
        for (int y = h - 1; y >= 0; --y) // the file's first row is the top one
            for (int x = 0; x < w; ++x) {
                pixels += char(200);
                pixels += char(100);
                pixels += char(50);
                pixels += char(alpha(x, y));
            }
        const std::string in = dir.file(name + ".pam");
        testsupport::writeFile(in,
                               "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                                   "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + pixels);
        const std::string out = dir.file(name);
        EXPECT_EQ(0, testsupport::runTool({"convert", in, "PNG32:" + out})) << name;
        auto* t = dynamic_cast<KgTexture2d*>(KgCreateTexture(KgTextureFiles(out.c_str()), 0));
        EXPECT_TRUE(t && t->pixels) << name;
        return t;
    }

    // 8 x 8 texels: the left half opaque, the right half at alpha 128.
    KgTexture2d* halves() {
        return texture("halves.png", 8, 8, [](int x, int) { return x < 4 ? 255 : 128; });
    }

    testsupport::ScratchDir dir;
};

std::vector<KaTextureCoords> square(float s0, float t0, float s1, float t1) {
    return {KaTextureCoords(s0, t0), KaTextureCoords(s1, t0), KaTextureCoords(s1, t1),
            KaTextureCoords(s0, t1)};
}

struct AreaCase {
    const char* name;
    std::vector<KaTextureCoords> coords;
    bool translucent;
};

void PrintTo(const AreaCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_F(TexelCoverageTest, PolygonsOverTheRepeatedImage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const AreaCase cases[] = {
        {"opaque half", square(0.05f, 0.05f, 0.45f, 0.95f), false},
        {"translucent half", square(0.55f, 0.05f, 0.95f, 0.95f), true},
        {"across both halves", square(0.3f, 0.3f, 0.7f, 0.7f), true},
        {"opaque half of a far tile", square(2.05f, -3.95f, 2.45f, -3.55f), false},
        {"translucent half of a far tile", square(-2.45f, 5.05f, -2.05f, 5.95f), true},
        {"across a tile edge", square(0.9f, 0.1f, 1.45f, 0.4f), true},
        {"whole tile far away", square(7.0f, 7.0f, 8.0f, 8.0f), true},
        {"no corners", {}, false},
        {"not a number",
         {KaTextureCoords(0.1f, 0.1f), KaTextureCoords(nan, 0.2f), KaTextureCoords(0.2f, 0.3f)},
         true},
        {"infinite", square(0.1f, 0.1f, inf, 0.2f), true},
        {"huge", square(-1e30f, 0.1f, 1e30f, 0.2f), true},
        {"huge but one point", square(1e30f, 1e30f, 1e30f, 1e30f), false},
    };
    KgTexture2d* t = halves();
    ASSERT_TRUE(t);
    KgTranslucentPixelTable table;
    table.build(t->pixels, t->width, t->height, t->components);
    for (const AreaCase& c : cases)
        EXPECT_EQ(c.translucent,
                  KagTexturedAreaHasTranslucency(*t, c.coords.data(), int(c.coords.size()), table))
            << ::testing::PrintToString(c);
}

TEST_F(TexelCoverageTest, OnlyTexelCentresInsideThePolygonCount) {
    // One translucent texel at (0, 0) of a 4 x 4 image; both triangles' boxes hold it.
    KgTexture2d* t = texture("corner.png", 4, 4, [](int x, int y) { return x + y == 0 ? 0 : 255; });
    ASSERT_TRUE(t);
    KgTranslucentPixelTable table;
    table.build(t->pixels, 4, 4, t->components);
    const KaTextureCoords beside[] = {{0.225f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}};
    const KaTextureCoords over[] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}};
    // The first polygon's edge from (0.9, 0) to (0, 2) in texels passes right of (0.5, 0.5).
    EXPECT_FALSE(KagTexturedAreaHasTranslucency(*t, beside, 4, table));
    EXPECT_TRUE(KagTexturedAreaHasTranslucency(*t, over, 3, table));
    // A mostly translucent image: every rectangle full, whatever the centres.
    KgTexture2d* clear = texture("clear.png", 4, 4, [](int, int) { return 0; });
    ASSERT_TRUE(clear);
    KgTranslucentPixelTable all;
    all.build(clear->pixels, 4, 4, clear->components);
    EXPECT_TRUE(KagTexturedAreaHasTranslucency(*clear, beside, 4, all));
}

TEST_F(TexelCoverageTest, PolygonFlagFollowsItsMaterialAndTexture) {
    KgTexture2d* t = halves();
    ASSERT_TRUE(t);
    KgTextureSphere sphere;
    KgTextureCube cube;
    KgTexture2d sequence; // the frames hold the pixels: none of its own
    sequence.width = sequence.height = 8;
    struct Case {
        const char* name;
        KgTexture* texture;
        bool textureTransparent;
        bool translucent;
    };
    const Case cases[] = {
        {"plain 2D", t, true, true},
        {"material marked opaque", t, false, false},
        {"sphere map", &sphere, true, false},
        {"cube map", &cube, true, false},
        {"numbered sequence", &sequence, true, false},
        {"no texture", nullptr, true, false},
    };
    scenetest::Vertices vertex;
    KtDArray<KagVertex*> corners;
    for (KagVertex* v : {vertex(0, 0), vertex(1, 0), vertex(1, 1), vertex(0, 1)})
        corners.append(v);
    KagTexelCoverageCache cache;
    for (const Case& c : cases) {
        KagMaterial m;
        if (c.texture)
            m.addTexture(c.texture, true);
        m.textureTransparent = c.textureTransparent;
        KagTexturedPolygon p;
        p.material = &m;
        p.setVertices(corners);
        KtDArray<KaTextureCoords> coords;
        for (const KaTextureCoords& k : square(0.6f, 0.1f, 0.9f, 0.9f))
            coords.append(k);
        p.setTextureCoords(coords);
        p.translucentTexture = true;
        p.updateTranslucentTexture(cache);
        EXPECT_EQ(c.translucent, p.translucentTexture) << c.name;
    }
    KagTexturedPolygon bare;
    bare.translucentTexture = true;
    bare.updateTranslucentTexture(cache);
    EXPECT_FALSE(bare.translucentTexture);
    // One table for the one image, however many polygons asked.
    EXPECT_EQ(1, cache.count());
    cache.clear();
    EXPECT_EQ(0, cache.count());
}

// The table stays with the texture: a later pass over the same image takes the same table
// without making it again, and an image loaded into the texture anew gets its own counts.
TEST_F(TexelCoverageTest, TableStaysWithItsTextureUntilItsImageChanges) {
    KgTexture2d* t = halves();
    ASSERT_TRUE(t);
    const KgTranslucentPixelTable* first = nullptr;
    {
        KagTexelCoverageCache pass;
        first = pass.table(*t);
        ASSERT_TRUE(first);
        EXPECT_EQ(32, first->countInRect(0, 0, 8, 8));
    }
    KagTexelCoverageCache later;
    EXPECT_EQ(first, later.table(*t)) << "a second pass makes no table of its own";

    const std::string opaque = dir.file("opaque.png");
    texture("opaque.png", 8, 8, [](int, int) { return 255; });
    t->load(opaque.c_str(), nullptr);
    ASSERT_TRUE(t->pixels);
    KagTexelCoverageCache afterLoad;
    const KgTranslucentPixelTable* renewed = afterLoad.table(*t);
    ASSERT_TRUE(renewed);
    EXPECT_EQ(0, renewed->countInRect(0, 0, 8, 8)) << "the counts of the image loaded since";
}

// A textured strip of two triangles over the unit quad, its left corners at s = sLeft and its
// right ones at s = sRight.
KagTexturedTMesh* addTexturedStrip(KagBody& body, KagMaterial* m, float sLeft, float sRight) {
    KagVertex* a = scenetest::addVertex(body, 0, 0, 0);
    KagVertex* b = scenetest::addVertex(body, 0, 1, 0);
    KagVertex* c = scenetest::addVertex(body, 1, 0, 0);
    KagVertex* d = scenetest::addVertex(body, 1, 1, 0);
    auto* mesh = new KagTexturedTMesh();
    KtDArray<KagVertex*> v;
    for (KagVertex* x : {a, b, c, d})
        v.append(x);
    mesh->setVertices(v, KtArray<int>());
    mesh->computeFacetNormals();
    KtDArray<KaTextureCoords> coords;
    coords.append(KaTextureCoords(sLeft, 0.1f));
    coords.append(KaTextureCoords(sLeft, 0.9f));
    coords.append(KaTextureCoords(sRight, 0.1f));
    coords.append(KaTextureCoords(sRight, 0.9f));
    mesh->setTextureCoords(coords);
    mesh->material = m;
    scenetest::addElement(body, mesh);
    return mesh;
}

TEST_F(TexelCoverageTest, UniformMeshesStayWhole) {
    KgTexture2d* t = halves();
    ASSERT_TRUE(t);
    KagMaterial m;
    m.addTexture(t, true);
    ASSERT_TRUE(m.textureTransparent);
    struct Case {
        const char* name;
        float sLeft, sRight;
        bool translucent;
    };
    const Case cases[] = {{"all opaque", 0.05f, 0.4f, false},
                          {"all translucent", 0.6f, 0.9f, true}};
    for (const Case& c : cases) {
        KagBody body;
        body.setId(1);
        KagTexturedTMesh* mesh = addTexturedStrip(body, &m, c.sLeft, c.sRight);
        mesh->translucentTexture = !c.translucent;
        KagTexelCoverageCache cache;
        body.classifyTexturedElements(cache);
        ASSERT_EQ(1, body.elementCount) << c.name;
        EXPECT_EQ(mesh, body.elements[0]) << c.name;
        EXPECT_EQ(c.translucent, mesh->translucentTexture) << c.name;
        EXPECT_EQ(4, body.vertices.count()) << c.name;
    }
}

TEST_F(TexelCoverageTest, MixedMeshBecomesTrianglesSharingTheirEdge) {
    KgTexture2d* t = halves();
    ASSERT_TRUE(t);
    KagMaterial m;
    m.index = 3;
    m.addTexture(t, true);
    KagBody body;
    body.setId(2);
    body.setParentId(1);
    // The first triangle (a, b, c) shows only the opaque half; the second (c, b, d) reaches
    // far into the translucent one.
    KagTexturedTMesh* mesh = addTexturedStrip(body, &m, 0.1f, 0.45f);
    mesh->textureCoords[3] = KaTextureCoords(0.9f, 0.9f);
    body.normalsValid = 1;
    KagTexelCoverageCache cache;
    body.classifyTexturedElements(cache);

    ASSERT_EQ(2, body.elementCount);
    bool flags[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Kag_BodyElement::TexturedPolygonType, body.elements[i]->elementType());
        auto* p = static_cast<KagTexturedPolygon*>(body.elements[i]);
        EXPECT_EQ(&m, p->material);
        ASSERT_EQ(3, p->vertices.count());
        flags[i] = p->translucentTexture;
    }
    // One opaque and one translucent triangle, in whatever order the removal left them.
    EXPECT_NE(flags[0], flags[1]);
    // The four positions remain four vertices, the edge b-c shared by both triangles.
    ASSERT_EQ(4, body.vertices.count());
    auto* first = static_cast<KagTexturedPolygon*>(body.elements[0]);
    auto* second = static_cast<KagTexturedPolygon*>(body.elements[1]);
    int shared = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            shared += first->vertices[i] == second->vertices[j] ? 1 : 0;
    EXPECT_EQ(2, shared);
    for (int i = 0; i < body.vertices.count(); ++i)
        EXPECT_NEAR(1.0f, std::fabs(body.vertices[i]->normal.z), 1e-5f);
}

} // namespace
