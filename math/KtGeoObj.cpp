// The pyramid marker glyph and the conversion of geometric objects into
// world-space mesh data.
#include "math/KtGeoObj.h"

namespace {

// The mesh array shared by every pyramid. It lives in a function so that a
// pyramid built during static initialisation finds it constructed; it is
// destroyed at program exit.
KtArray<KtTMeshData>& pyramidMeshes() {
    static KtArray<KtTMeshData> meshes;
    return meshes;
}

bool pyramidNeedsBuilding = true;

void buildPyramidMeshes() {
    static const KtPoint outlines[2][5] = {
        {KtPoint(0, 1, 0), KtPoint(1, 0, 1), KtPoint(1, 0, -1), KtPoint(-1, 0, -1),
         KtPoint(0, 1, 0)},
        {KtPoint(0, 1, 0), KtPoint(-1, 0, -1), KtPoint(0, -1, 1), KtPoint(1, 0, 1),
         KtPoint(0, 1, 0)},
    };
    KtArray<KtTMeshData>& meshes = pyramidMeshes();
    meshes.resize(0);
    meshes.resize(2);
    for (int m = 0; m < 2; ++m) {
        meshes[m].vertices.resize(5);
        meshes[m].intList.resize(5);
        for (int v = 0; v < 5; ++v) {
            meshes[m].vertices[v] = outlines[m][v];
            meshes[m].intList[v] = 0;
        }
    }
}

} // namespace

KtPyramid::KtPyramid() {
    if (pyramidNeedsBuilding) {
        buildPyramidMeshes();
        pyramidNeedsBuilding = false;
    }
}

const KtArray<KtTMeshData>& KtPyramid::meshes() const {
    return pyramidMeshes();
}

KtArray<KtTMeshData>& KtGeoObjToTMeshData(KtArray<KtTMeshData>& out, const Kt_GeoObj& object) {
    out = object.meshes();
    const KtCoordSystem& cs = object.coordSystem();
    for (int m = 0; m < out.count(); ++m) {
        KtArray<KtPoint>& vertices = out[m].vertices;
        for (int v = 0; v < vertices.count(); ++v)
            KtTransformPoint(vertices[v], vertices[v], cs);
    }
    return out;
}
