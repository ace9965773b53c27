#include "editor/MarkerGlyphs.h"

#include "math/KtGeoObj.h"
#include "model/KaTMesh.h"
#include "scene/KagMaterial.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"
#include "toolkit/KtSearchTree.h"

namespace {

// A polyhedral unit shape: vertices, faces as index lists ended by -1 and one normal a face.
struct GlyphShape {
    const float (*vertices)[3];
    const int (*faces)[6];
    const float (*normals)[3];
    int faceCount;
};

// Corner order of a box of half-extents (hx, hy, hz).
#define BOX_CORNERS(hx, hy, hz)                                                                \
    {-(hx), (hy), (hz)}, {-(hx), -(hy), (hz)}, {(hx), -(hy), (hz)}, {(hx), (hy), (hz)},       \
        {-(hx), (hy), -(hz)}, {-(hx), -(hy), -(hz)}, {(hx), -(hy), -(hz)}, {(hx), (hy), -(hz)}
// The six faces of a box whose corners start at index k.
#define BOX_FACES(k)                                                                           \
    {(k) + 0, (k) + 1, (k) + 2, (k) + 3, -1}, {(k) + 7, (k) + 6, (k) + 5, (k) + 4, -1},       \
        {(k) + 3, (k) + 2, (k) + 6, (k) + 7, -1}, {(k) + 4, (k) + 0, (k) + 3, (k) + 7, -1},   \
        {(k) + 4, (k) + 5, (k) + 1, (k) + 0, -1}, {(k) + 1, (k) + 5, (k) + 6, (k) + 2, -1}
#define BOX_NORMALS {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}

const float crossVertices[24][3] = {BOX_CORNERS(0.125f, 0.125f, 0.5f),
                                    BOX_CORNERS(0.125f, 0.5f, 0.125f),
                                    BOX_CORNERS(0.5f, 0.125f, 0.125f)};
const int crossFaces[18][6] = {BOX_FACES(0), BOX_FACES(8), BOX_FACES(16)};
const float crossNormals[18][3] = {BOX_NORMALS, BOX_NORMALS, BOX_NORMALS};

// The ring: per diagonal direction the inner corner low and high, the outer corner high and low.
#define RING_GROUP(sx, sy)                                                                     \
    {(sx)*0.3f, (sy)*0.3f, -0.125f}, {(sx)*0.3f, (sy)*0.3f, 0.125f},                          \
        {(sx)*0.5f, (sy)*0.5f, 0.125f}, {(sx)*0.5f, (sy)*0.5f, -0.125f}
const float frameVertices[24][3] = {RING_GROUP(1, -1), RING_GROUP(-1, -1), RING_GROUP(-1, 1),
                                    RING_GROUP(1, 1), BOX_CORNERS(0.125f, 0.125f, 0.125f)};
// The four faces of the ring side between corner groups k and k + 4 (modulo 16).
#define RING_SIDE(k)                                                                           \
    {(k), ((k) + 4) % 16, ((k) + 5) % 16, (k) + 1, -1},                                       \
        {(k) + 1, ((k) + 5) % 16, ((k) + 6) % 16, (k) + 2, -1},                               \
        {(k) + 2, ((k) + 6) % 16, ((k) + 7) % 16, (k) + 3, -1},                               \
        {(k) + 3, ((k) + 7) % 16, ((k) + 4) % 16, (k), -1}
const int frameFaces[22][6] = {RING_SIDE(0), RING_SIDE(4), RING_SIDE(8), RING_SIDE(12),
                               BOX_FACES(16)};
const float frameNormals[22][3] = {
    {0, 1, 0},  {0, 0, 1}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0},  {0, 0, 1}, {-1, 0, 0}, {0, 0, -1},
    {0, -1, 0}, {0, 0, 1}, {0, 1, 0},  {0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0},  {0, 0, -1},
    BOX_NORMALS};

const GlyphShape crossShape = {crossVertices, crossFaces, crossNormals, 18};
const GlyphShape frameShape = {frameVertices, frameFaces, frameNormals, 22};

void drawShape(const GlyphShape& shape, const GlyphSpot& spot) {
    const uint16_t depth = KgPushMatrix();
    KgTranslate(spot.x, spot.y, spot.z);
    const float s = 2.0f * spot.radius;
    KgScale(s, s, s);
    for (int f = 0; f < shape.faceCount; ++f) {
        KgBeginPolygon();
        KgNormal3fv(shape.normals[f]);
        for (int k = 0; k < 6 && shape.faces[f][k] >= 0; ++k)
            KgVertex3fv(shape.vertices[shape.faces[f][k]]);
        KgEnd();
    }
    KgPopMatrix(depth);
}

// The shared pyramid: its shape, its meshes and the vertices they share (owned here), kept
// until the process ends.
struct PyramidMeshes {
    KtPyramid pyramid;
    KtDArray<KagTMesh> meshes;
    KtDArray<KagVertex*> vertices;
    bool built = false;

    ~PyramidMeshes() {
        meshes.resize(0);
        vertices.deleteAll();
    }
};

PyramidMeshes& pyramidMeshes() {
    static PyramidMeshes shared;
    return shared;
}

} // namespace

void DrawSphereGlyph(const GlyphSpot& spot) {
    KgDrawSphere(spot);
}

void DrawCrossGlyph(const GlyphSpot& spot) {
    drawShape(crossShape, spot);
}

void DrawFrameGlyph(const GlyphSpot& spot) {
    drawShape(frameShape, spot);
}

void DrawPyramidGlyph(const GlyphSpot& spot) {
    const uint16_t depth = KgPushMatrix();
    KgTranslate(spot.x, spot.y, spot.z);
    const float s = 2.0f * spot.radius;
    KgScale(s, s, s);
    const KtDArray<KagTMesh>& meshes = MarkerPyramidMeshes();
    for (int i = 0; i < meshes.count(); ++i)
        if (!meshes[i].hasSwaps) // a strip with swap flags is not drawn as a glyph
            meshes[i].drawStripFlat();
    KgPopMatrix(depth);
}

void DrawPointBox(const GlyphSpot& spot) {
    const float d = 2.0f * spot.radius;
    const float x0 = spot.x - d, x1 = spot.x + d;
    const float y0 = spot.y - d, y1 = spot.y + d;
    const float z0 = spot.z - d, z1 = spot.z + d;
    KagReleaseMaterial();
    KgColorOpaque(0x777777);
    KgBeginLineLoop();
    KgVertex3f(x0, y0, z0);
    KgVertex3f(x1, y0, z0);
    KgVertex3f(x1, y1, z0);
    KgVertex3f(x0, y1, z0);
    KgEndLineLoop();
    KgBeginLineLoop();
    KgVertex3f(x1, y1, z1);
    KgVertex3f(x0, y1, z1);
    KgVertex3f(x0, y0, z1);
    KgVertex3f(x1, y0, z1);
    KgEndLineLoop();
    const float edges[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    for (const auto& e : edges) {
        KgBeginLineStrip();
        KgVertex3f(e[0], e[1], z0);
        KgVertex3f(e[0], e[1], z1);
        KgEndLineStrip();
    }
}

KtDArray<KagTMesh>& MarkerPyramidMeshes() {
    return pyramidMeshes().meshes;
}

void InitMarkerPyramidMeshes() {
    PyramidMeshes& shared = pyramidMeshes();
    if (shared.built)
        return;
    shared.built = true;
    // Apex to y = 0.7, base to y = -0.7.
    shared.pyramid.coordSystem().postScale(1.0f, 1.4f, 1.0f);
    shared.pyramid.coordSystem().postTranslate(0.0f, -0.7f, 0.0f);
    BuildTMeshesFromGeoObj(shared.meshes, shared.vertices, shared.pyramid);
}

void BuildTMeshesFromGeoObj(KtDArray<KagTMesh>& meshes, KtDArray<KagVertex*>& vertices,
                            const Kt_GeoObj& object) {
    KtSearchTree pool;
    const KtArray<KagSliderGroup*> noSliderGroups;
    KtArray<KtTMeshData> strips;
    KtGeoObjToTMeshData(strips, object);

    meshes.resize(0);
    meshes.resize(strips.count());
    for (int i = 0; i < strips.count(); ++i) {
        KaTMesh strip;
        const KtTMeshData& data = strips[i];
        for (int k = 0; k < data.vertices.count(); ++k)
            strip.vertices.append(KaVertex(data.vertices[k]));
        strip.swapFlags = data.intList;
        meshes[i].build(strip, pool, noSliderGroups);
    }

    // The pool lends its vertices to the output array; its destruction leaves them alone.
    vertices.resize(0);
    for (KtSearchTreeIterator it(pool); it.tree();)
        vertices.append(static_cast<KagVertex*>(it.next()));
}
