// Tests of the mesh record, the pyramid glyph and the conversion of objects
// into world-space meshes.
#include "math/KtGeoObj.h"

#include "math/KtPointUtil.h"

#include <gtest/gtest.h>

namespace {

const KtPoint kPyramid[2][5] = {
    {{0, 1, 0}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {0, 1, 0}},
    {{0, 1, 0}, {-1, 0, -1}, {0, -1, 1}, {1, 0, 1}, {0, 1, 0}},
};

TEST(KtPyramid, HoldsTwoFiveVertexMeshesSharedByAllPyramids) {
    const KtPyramid a;
    const KtPyramid b;
    EXPECT_EQ(&a.meshes(), &b.meshes());
    const KtArray<KtTMeshData>& meshes = a.meshes();
    ASSERT_EQ(2, meshes.count());
    for (int m = 0; m < 2; ++m) {
        ASSERT_EQ(5, meshes[m].vertices.count());
        ASSERT_EQ(5, meshes[m].intList.count());
        for (int v = 0; v < 5; ++v) {
            EXPECT_TRUE(KtPointsEqual(kPyramid[m][v], meshes[m].vertices[v]))
                << "mesh " << m << " vertex " << v << ": " << meshes[m].vertices[v];
            EXPECT_EQ(0, meshes[m].intList[v]);
        }
    }
    EXPECT_TRUE(a.coordSystem() == KtCoordSystem());
}

TEST(KtGeoObjToTMeshData, TransformsEveryVertexAndCopiesIntLists) {
    KtPyramid pyramid;
    KtCoordSystem cs;
    cs.postRotateZ(3.14159265f / 2);
    cs.postTranslate(0, 0, 5);
    pyramid.setCoordSystem(cs);

    // The output held something else before: it is replaced.
    KtArray<KtTMeshData> out;
    out.resize(3);
    out[2].vertices.resize(7);
    KtArray<KtTMeshData>& result = KtGeoObjToTMeshData(out, pyramid);
    EXPECT_EQ(&out, &result);
    ASSERT_EQ(2, out.count());
    for (int m = 0; m < 2; ++m) {
        ASSERT_EQ(5, out[m].vertices.count());
        ASSERT_EQ(5, out[m].intList.count());
        for (int v = 0; v < 5; ++v) {
            // A quarter turn about Z takes (x, y, z) to (-y, x, z), then +5 in z.
            const KtPoint& p = kPyramid[m][v];
            EXPECT_TRUE(KtPointsEqual(KtPoint(-p.y, p.x, p.z + 5), out[m].vertices[v]))
                << out[m].vertices[v];
            EXPECT_EQ(0, out[m].intList[v]);
        }
    }
    // The shared meshes stay in the object's own frame.
    EXPECT_TRUE(KtPointsEqual(kPyramid[0][1], pyramid.meshes()[0].vertices[1]));
}

TEST(KtTMeshData, CopiesAreDeep) {
    KtTMeshData a;
    EXPECT_EQ(0, a.vertices.count());
    EXPECT_EQ(0, a.intList.count());
    a.vertices.resize(2);
    a.vertices[0] = KtPoint(1, 2, 3);
    a.intList.append(7);
    a.intList.append(8);

    KtTMeshData b(a);
    KtTMeshData c;
    c.vertices.resize(5);
    c = a;
    b.vertices[0].x = 100;
    b.intList[0] = 100;
    c.vertices[0].y = 100;
    c.intList[1] = 100;
    EXPECT_EQ(1, a.vertices[0].x);
    EXPECT_EQ(2, a.vertices[0].y);
    EXPECT_EQ(7, a.intList[0]);
    EXPECT_EQ(8, a.intList[1]);
    EXPECT_EQ(2, c.vertices.count());
    EXPECT_EQ(2, c.intList.count());
}

} // namespace
