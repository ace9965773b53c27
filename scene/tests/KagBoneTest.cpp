// Bones: the prism's rings, faces, mesh and bounds (coincident ends too), copies without
// geometry, the four ways of drawing by material or colour, and the wireframe that restores
// the polygon state.
#include "scene/KagBone.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/KaBone.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"

#include "SceneGLTest.h"

namespace {

// Expects six values in the order min, max for x, then y, then z. The size of the list isn't
// checked, so a shorter one would be read past its end.
void expectBox(const KagBone& b, const std::vector<float>& want, const std::string& what) {
    const std::vector<float> got = {b.minX(), b.maxX(), b.minY(), b.maxY(), b.minZ(), b.maxZ()};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(want[i], got[i], 1e-3) << what << " " << i;
}

// The mean of the corners, each divided by the count as it is added. A polygon without vertices
// skips the loop and gives the default point.
KtPoint centreOf(const KagPolygon& p) {
    KtPoint c;
    for (int i = 0; i < p.vertexCount(); ++i) {
        c.x += p.vertices[i]->x / float(p.vertexCount());
        c.y += p.vertices[i]->y / float(p.vertexCount());
        c.z += p.vertices[i]->z / float(p.vertexCount());
    }
    return c;
}

} // namespace

// The constructor stores the ends and defaults but creates no geometry; rebuild does that, and it
// hands the bone's material to the faces, so the material is set first.
TEST(KagBoneTest, RingsFacesAndMeshOfAFourSidedBone) {
    KagMaterial material;
    KagBone bone(KtPoint(0, 0, 0), KtPoint(0, 0, 1));
    EXPECT_EQ(7, bone.elementType());
    EXPECT_EQ(4, bone.sideCount);
    EXPECT_EQ(0, bone.vertices.count());
    bone.material = &material;
    bone.rebuild();
    // Two rings of 4 vertices; the 6 faces are 2 caps and 4 sides, each a quad of 2 triangles,
    // which makes 12 triangles and 36 indices.
    ASSERT_EQ(8, bone.vertices.count());
    ASSERT_EQ(6, bone.polygons.count());
    EXPECT_EQ(12, bone.mesh.triangleCount);
    EXPECT_EQ(36, bone.mesh.indices.count());
    // The mesh has 6 x 4 = 24 corners rather than 8 shared vertices, because each corner carries
    // the normal of its own face.
    EXPECT_EQ(3 * 24, bone.mesh.positions.count());
    EXPECT_EQ(3 * 24, bone.mesh.normals.count());
    // The ring's corners lie at 45 degrees to the axes, so a radius of 0.15 reaches about 0.106
    // along x and y.
    const float r = 0.15f * std::cos(float(M_PI) / 4);
    expectBox(bone, {-r, r, -r, r, 0, 1}, "box");
    float b[6];
    bone.bounds(4, 0.15f, b[0], b[1], b[2], b[3], b[4], b[5]);
    EXPECT_NEAR(r, b[1], 1e-5);
    EXPECT_NEAR(1.0f, b[5], 1e-5);
    // The corners sit half a step off the axes: with 8 sides that is 22.5 degrees, and radius 1
    // reaches about 0.924. This query must leave the stored box alone, as checked next.
    bone.bounds(8, 1.0f, b[0], b[1], b[2], b[3], b[4], b[5]);
    EXPECT_NEAR(std::cos(float(M_PI) / 8), b[1], 1e-5);
    expectBox(bone, {-r, r, -r, r, 0, 1}, "box unchanged");

    // Caps: the start ring reversed and the end ring; sides i, i+1, n+i+1, n+i.
    EXPECT_EQ(&bone.vertices[3], bone.polygons[0]->vertices[0]);
    EXPECT_EQ(&bone.vertices[0], bone.polygons[0]->vertices[3]);
    EXPECT_EQ(&bone.vertices[4], bone.polygons[1]->vertices[0]);
    // The last side, i = 3, is where the indices wrap: i + 1 becomes 0 and n + i + 1 becomes 4,
    // giving 3, 0, 4, 7.
    const KagPolygon& lastSide = *bone.polygons[5];
    EXPECT_EQ(&bone.vertices[3], lastSide.vertices[0]);
    EXPECT_EQ(&bone.vertices[0], lastSide.vertices[1]);
    EXPECT_EQ(&bone.vertices[4], lastSide.vertices[2]);
    EXPECT_EQ(&bone.vertices[7], lastSide.vertices[3]);
    for (int f = 0; f < 6; ++f) {
        const KagPolygon& face = *bone.polygons[f];
        EXPECT_EQ(&material, face.material) << f;
        // Every face normal points out of the prism, and the mesh carries it per corner.
        const KtPoint c = centreOf(face);
        // The middle of the prism is (0, 0, 0.5), so this vector runs from there to the face's
        // centre, and a positive dot product means the normal points outwards.
        const KtPoint out(c.x, c.y, c.z - 0.5f);
        EXPECT_GT(
            out.x * face.facetNormal.x + out.y * face.facetNormal.y + out.z * face.facetNormal.z, 0)
            << f;
    }
    for (int k = 0; k < 8; ++k)
        EXPECT_FALSE(bone.vertices[k].hasEffects());
    // The two caps take mesh corners 0 to 7, so the first side begins at corner 8, three floats
    // each.
    EXPECT_EQ(bone.polygons[2]->facetNormal.x, bone.mesh.normals[3 * 8]); // first side corner
    // A quad is split as a fan from its first corner.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 2, 3}),
              std::vector<int>(bone.mesh.indices.items(), bone.mesh.indices.items() + 6));
    EXPECT_FALSE(bone.hasVertexEffects());
}

// Equal ends give no direction, so the prism runs along z around the point: radius and half length
// are both 0.225, which puts z between 2.775 and 3.225.
TEST(KagBoneTest, CoincidentEndsMakeAWiderPrismAlongZ) {
    KagBone bone(KtPoint(1, 2, 3), KtPoint(1, 2, 3));
    bone.rebuild();
    const float h = 0.225f, r = 0.225f * std::cos(float(M_PI) / 4);
    expectBox(bone, {1 - r, 1 + r, 2 - r, 2 + r, 3 - h, 3 + h}, "coincident");
    EXPECT_EQ(8, bone.vertices.count());
    EXPECT_EQ(12, bone.mesh.triangleCount);
}

// A copy takes the ends, side count and material, but the geometry starts empty, and the colour,
// the material flag and the override return to their defaults.
TEST(KagBoneTest, CopiesRebuildsAndTheModelBone) {
    KagMaterial material, other;
    KagBone bone(KtPoint(0, 0, 0), KtPoint(1, 0, 0));
    bone.material = &material;
    bone.sideCount = 6;
    bone.colour = 0x123456;
    bone.useMaterial = false;
    bone.rebuild();
    // Set after rebuild, since rebuild clears the override.
    bone.overrideMaterial = &other;
    KagBone copy(bone);
    EXPECT_EQ(0, copy.vertices.count());
    EXPECT_EQ(0, copy.polygons.count());
    EXPECT_EQ(0, copy.mesh.triangleCount);
    EXPECT_EQ(6, copy.sideCount);
    EXPECT_EQ(&material, copy.material);
    EXPECT_EQ(nullptr, copy.overrideMaterial);
    EXPECT_EQ(0u, copy.colour);
    EXPECT_TRUE(copy.useMaterial);
    EXPECT_EQ(1.0f, copy.end.x);
    copy.rebuild();
    EXPECT_EQ(12, copy.vertices.count());
    EXPECT_EQ(8, copy.polygons.count());
    // Each six-sided cap is a fan of 4 triangles and each of the 6 sides has 2, together 20.
    EXPECT_EQ(2 * 4 + 6 * 2, copy.mesh.triangleCount);

    bone.rebuild();
    EXPECT_EQ(nullptr, bone.overrideMaterial);
    KaBone model;
    model.first = KtPoint(0, 1, 0);
    model.second = KtPoint(0, 3, 0);
    bone.overrideMaterial = &other;
    // Takes both ends from the model bone and rebuilds at once: the override is cleared and the
    // box already spans y 1 to 3 with no separate rebuild.
    bone.setEndPoints(model);
    EXPECT_EQ(nullptr, bone.overrideMaterial);
    EXPECT_NEAR(3.0f, bone.maxY(), 1e-6);
    EXPECT_NEAR(1.0f, bone.minY(), 1e-6);
    KtDArray<KagBone> bones;
    // The array stores bones by value, so an element is a copy without geometry and needs its own
    // rebuild before it can be drawn.
    bones.append(bone);
    bones.append(bone);
    EXPECT_EQ(0, bones[1].vertices.count());
    bone.flip();
    EXPECT_EQ(0.0f, bone.start.x);
}

namespace {

// One combination of draw arguments and the material expected to be current afterwards.
struct DrawCase {
    const char* name;
    bool overrideGiven, useMaterial, listGiven;
    // What is current after the draw: 'o' the override, 'b' the bone's material, 'l' the list's
    // last material, '-' none (a plain colour).
    char current;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DrawCase.
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

// Serves both TEST_P and TEST_F; GetParam may be called just in the former, as the plain tests
// have no parameter.
class BoneDrawTest : public scenetest::SceneGLTest, public ::testing::WithParamInterface<DrawCase> {
protected:
    void SetUp() override {
        // The base class goes first, because compiling materials and the matrix calls below need a
        // current GL context.
        scenetest::SceneGLTest::SetUp();
        for (KagMaterial* m : {&own, &override_, &listed}) {
            Ka_MatRGBAttr* d = m->addDiffuse();
            d->r = d->g = d->b = 1;
            m->compile();
        }
        // A bone across the view, seen from +z, magnified.
        KgMatrixMode(0);
        KgLoadIdentity();
        // Puts the origin at pixel (32, 32) with 40 pixels per unit, so the bone's ends at -0.5
        // and 0.5 fall on x 12 and 52.
        glTranslatef(32, 32, 0);
        glScalef(40, 40, 40);
        bone.start = KtPoint(-0.5f, 0, 0);
        bone.end = KtPoint(0.5f, 0, 0);
        bone.material = &own;
        bone.colour = 0x0000ff; // red
        // The ends were written directly, so the geometry has to be made after them.
        bone.rebuild();
    }

    // Declared before the bone, so they are destroyed after it and its material pointers stay
    // valid for its whole life.
    KagMaterial own, override_, listed;
    KagBone bone;
};

} // namespace

// With useMaterial off the bone is drawn in its colour, even if an override or a list is given.
// Otherwise the override comes first, then the list, then the bone's own material.
TEST_P(BoneDrawTest, DrawsWithTheRightMaterialOrColour) {
    const DrawCase& c = GetParam();
    bone.useMaterial = c.useMaterial;
    KtDArray<KagMaterial*> list;
    list.append(&listed);
    // Starts with no current material, so one left from earlier can't pass for the result of this
    // draw.
    KagReleaseMaterial();
    const auto lit = drawnPixels(
        [&] { bone.draw(c.listGiven ? &list : nullptr, c.overrideGiven ? &override_ : nullptr); });
    KagMaterial* want = c.current == 'o'   ? &override_
                        : c.current == 'b' ? &own
                        : c.current == 'l' ? &own // faces after the list's one use the bone's
                                           : nullptr;
    EXPECT_EQ(want, KagCurrentMaterial());
    if (!want) {
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        // The colour: red only.
        const std::vector<uint8_t> p = pixels();
        // Byte offset of pixel (32, 32), with four bytes per pixel and kSize pixels per row.
        const size_t centre = size_t(32 * scenetest::kSize + 32) * 4;
        EXPECT_EQ(255, p[centre]);
        EXPECT_EQ(0, p[centre + 1]);
    }
    EXPECT_GT(lit.size(), 100u);
}

// The last argument makes the case name part of the test name, so names must be unique and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoneDrawTest,
    ::testing::Values(DrawCase{"overrideWithMaterials", true, true, false, 'o'},
                      DrawCase{"overrideInColour", true, false, true, '-'},
                      DrawCase{"faceByFaceFromTheList", false, true, true, 'l'},
                      DrawCase{"ownMaterial", false, true, false, 'b'},
                      DrawCase{"colour", false, false, true, '-'}),
    [](const ::testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

TEST_F(BoneDrawTest, FacesTakeTheListsMaterialsWhileItLasts) {
    KtDArray<KagMaterial*> list;
    list.append(&listed);
    list.append(&override_);
    KagReleaseMaterial();
    // The list is matched to the faces by index: the two caps take its two entries, and the four
    // sides fall back to the bone's material.
    bone.drawFaces(list);
    // The last face drawn used the bone's own material.
    EXPECT_EQ(&own, KagCurrentMaterial());
    KtDArray<KagMaterial*> long_;
    for (int i = 0; i < 6; ++i)
        long_.append(&listed);
    // Six entries cover all six faces, so the bone's own material isn't needed.
    bone.drawFaces(long_);
    EXPECT_EQ(&listed, KagCurrentMaterial());
}

TEST_F(BoneDrawTest, AColouredBoneFillsExactlyItsProjection) {
    // Seen along z, the prism of radius 0.15 scaled by 40 spans x 12 ... 52 and, its corners at
    // 45 degrees, y 32 -+ 4.24.
    bone.useMaterial = false;
    bone.colour = 0xffffff;
    // The edges at about 27.76 and 36.24 include the pixel centres from 28.5 to 35.5, so rows 28
    // to 35 are filled.
    EXPECT_EQ(rect(12, 28, 52, 36), drawnPixels([&] { bone.drawSmooth(); }));
    EXPECT_EQ(rect(12, 28, 52, 36), drawnPixels([&] { bone.drawFlat(); }));
    EXPECT_EQ(nullptr, KagCurrentMaterial());
    // An empty bone draws nothing.
    KagBone empty;
    // This bone was not rebuilt and has no faces.
    EXPECT_TRUE(drawnPixels([&] { empty.drawSmooth(); }).empty());
}

TEST_F(BoneDrawTest, VirtualDrawingUsesTheOverrideAndWireframeRestoresThePolygonMode) {
    // drawSmooth and drawFlat take no arguments, so the override reaches them through this member;
    // with null they use the bone's own material.
    bone.overrideMaterial = &override_;
    bone.drawSmooth();
    EXPECT_EQ(&override_, KagCurrentMaterial());
    bone.overrideMaterial = nullptr;
    bone.drawFlat();
    EXPECT_EQ(&own, KagCurrentMaterial());

    white();
    bone.useMaterial = false;
    const auto filled = drawnPixels([&] { bone.draw(nullptr, nullptr); });
    const auto wire = drawnPixels([&] { bone.drawOutline(); });
    EXPECT_LT(wire.size(), filled.size());
    EXPECT_GT(wire.size(), 0u);
    // GL returns two values for this query, one for front and one for back faces.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(GL_FILL, modes[0]);
    EXPECT_EQ(GL_FILL, modes[1]);
    // A mode other than the default shows that the wireframe puts back what it found, not simply
    // GL_FILL.
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    bone.drawWireframe(nullptr, nullptr);
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(GL_POINT, modes[0]);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
