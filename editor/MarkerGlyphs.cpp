#include "editor/MarkerGlyphs.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "gl/KgGL.h"
#include "math/KtGeoObj.h"
#include "model/KaTMesh.h"
#include "scene/KagMaterial.h"
#include "scene/KagRenderElement.h"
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

// A shape's faces as client vertex arrays, four corners a face with the face's normal at each,
// laid out once so that a glyph is one draw call of quads (the same pixels as one polygon a
// face, without a hundred immediate-mode calls a glyph).
struct ShapeArrays {
    std::vector<float> positions, normals;
    GLsizei count = 0;

    explicit ShapeArrays(const GlyphShape& shape) {
        for (int f = 0; f < shape.faceCount; ++f)
            for (int k = 0; k < 4; ++k) {
                const float* v = shape.vertices[shape.faces[f][k]];
                positions.insert(positions.end(), v, v + 3);
                normals.insert(normals.end(), shape.normals[f], shape.normals[f] + 3);
            }
        count = GLsizei(positions.size() / 3);
    }
};

void drawShape(const ShapeArrays& arrays, const GlyphSpot& spot) {
    const uint16_t depth = KgPushMatrix();
    KgTranslate(spot.x, spot.y, spot.z);
    const float s = 2.0f * spot.radius;
    KgScale(s, s, s);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, arrays.positions.data());
    glNormalPointer(GL_FLOAT, 0, arrays.normals.data());
    glDrawArrays(GL_QUADS, 0, arrays.count);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    KgPopMatrix(depth);
}

const ShapeArrays& crossArrays() {
    static const ShapeArrays arrays(crossShape);
    return arrays;
}

const ShapeArrays& frameArrays() {
    static const ShapeArrays arrays(frameShape);
    return arrays;
}

// The sphere glyph as client vertex arrays for one radius: seven slices around Z and seven
// stacks, the two polar caps as triangle fans and the five bands between as quad strips, with
// the smooth normals of the unit sphere. The corners, the normals and the order of the
// primitives are those of GLU's quadric sphere of the same slices and stacks, computed the same
// way (angles rounded to float, sines in double), so the glyph looks exactly like the quadric's
// while it costs one draw call instead of a quadric, its trigonometry and a hundred
// immediate-mode calls.
struct SphereArrays {
    static constexpr int kSlices = 7, kStacks = 7;
    // Each distinct corner once: the two poles and a ring of slices on every stack between.
    // The fans and strips repeat corners (the ring closes on its first slice, neighbouring
    // bands share their edge), which the triangles index instead.
    static constexpr int kRings = kStacks - 1;
    static constexpr int kVertices = 2 + kRings * kSlices;
    // The fans and strips as the triangles GL makes of them: a fan's triangle k is (pole,
    // k + 1, k + 2) of its corner list, a strip's quad k the triangles (2k + 2, 2k, 2k + 3) and
    // (2k, 2k + 1, 2k + 3) of its.
    static constexpr int kTriangles = 2 * kSlices + (kStacks - 2) * 2 * kSlices;

    float radius = -1;
    // Each corner's position and normal side by side, so that GL takes in one block of memory
    // a draw instead of two.
    struct Corner {
        float position[3];
        float normal[3];
    };
    Corner corners[kVertices];
    GLushort triangles[3 * kTriangles];
    // Each triangle's plane minors (KagTrianglePlane) about the centre.
    float planes[kTriangles][4];

    static constexpr int kTopPole = 0, kBottomPole = kVertices - 1;
    // The corner of slice i (kSlices is slice 0 again) on stack j (1 to kRings).
    static int ring(int j, int i) { return 1 + (j - 1) * kSlices + i % kSlices; }

    void build(float r) {
        radius = r;
        constexpr double pi = 3.14159265358979323846;
        float sinA[kSlices], cosA[kSlices];
        for (int i = 0; i < kSlices; ++i) {
            const float angle = float(2 * pi * i / kSlices);
            sinA[i] = float(std::sin(double(angle)));
            cosA[i] = float(std::cos(double(angle)));
        }
        // Per stack: the unit normal's sine and cosine, and the corner's (scaled by the radius).
        float sinN[kStacks + 1], cosN[kStacks + 1], sinP[kStacks + 1], cosP[kStacks + 1];
        for (int j = 0; j <= kStacks; ++j) {
            const float angle = float(pi * j / kStacks);
            sinN[j] = float(std::sin(double(angle)));
            cosN[j] = float(std::cos(double(angle)));
            sinP[j] = float(double(r) * std::sin(double(angle)));
            cosP[j] = float(double(r) * std::cos(double(angle)));
        }

        corners[kTopPole] = {{0, 0, r}, {sinA[0] * sinN[0], cosA[0] * sinN[0], cosN[0]}};
        // The pole's normal takes the slice angle of index kStacks, which is slice 0 again.
        static_assert(kStacks == kSlices, "the pole normal's slice index wraps to 0");
        corners[kBottomPole] = {
            {0, 0, -r}, {sinA[0] * sinN[kStacks], cosA[0] * sinN[kStacks], cosN[kStacks]}};
        for (int j = 1; j <= kRings; ++j)
            for (int i = 0; i < kSlices; ++i)
                corners[ring(j, i)] = {{sinP[j] * sinA[i], sinP[j] * cosA[i], cosP[j]},
                                       {sinA[i] * sinN[j], cosA[i] * sinN[j], cosN[j]}};

        int t = 0;
        auto triangle = [&](int a, int b, int c) {
            triangles[t++] = GLushort(a), triangles[t++] = GLushort(b), triangles[t++] = GLushort(c);
        };
        // The cap at +Z with the slices taken backwards, then the cap at -Z.
        for (int k = 0; k < kSlices; ++k)
            triangle(kTopPole, ring(1, kSlices - k), ring(1, kSlices - k - 1));
        for (int k = 0; k < kSlices; ++k)
            triangle(kBottomPole, ring(kRings, k), ring(kRings, k + 1));
        // The bands, each strip from its upper edge (stack j + 1) to its lower (stack j) by
        // slice.
        for (int j = 1; j < kRings; ++j)
            for (int k = 0; k < kSlices; ++k) {
                const int upper = ring(j + 1, k), lower = ring(j, k);
                const int nextUpper = ring(j + 1, k + 1), nextLower = ring(j, k + 1);
                triangle(nextUpper, upper, nextLower);
                triangle(upper, lower, nextLower);
            }
        for (int k = 0; k < kTriangles; ++k)
            KagTrianglePlane(corners[triangles[3 * k]].position,
                             corners[triangles[3 * k + 1]].position,
                             corners[triangles[3 * k + 2]].position, planes[k]);
    }
};

// The arrays of the radii in use: a glyph radius changes seldom, so a few entries hold every
// radius a frame draws with.
const SphereArrays& sphereArrays(float radius) {
    static SphereArrays cache[4];
    static int next = 0;
    for (const SphereArrays& entry : cache)
        if (entry.radius == radius)
            return entry;
    SphereArrays& entry = cache[next];
    next = (next + 1) % 4;
    entry.build(radius);
    return entry;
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
    if (!(spot.radius >= 0)) // no sphere of a negative radius, as with the quadric
        return;
    const SphereArrays& arrays = sphereArrays(spot.radius);
    KgPushMatrix();
    glTranslatef(spot.x, spot.y, spot.z);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(SphereArrays::Corner), arrays.corners[0].position);
    glNormalPointer(GL_FLOAT, sizeof(SphereArrays::Corner), arrays.corners[0].normal);
    // The index range given, GL need not scan the indices for it.
    glDrawRangeElements(GL_TRIANGLES, 0, SphereArrays::kVertices - 1, 3 * SphereArrays::kTriangles,
                        GL_UNSIGNED_SHORT, arrays.triangles);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    KgPopMatrix(0);
}

void SphereGlyphBatch::add(const GlyphSpot& spot) {
    if (!(spot.radius >= 0))
        return;
    if (_count > 0 && spot.radius != _radius)
        draw();
    _radius = spot.radius;
    const SphereArrays& arrays = sphereArrays(spot.radius);
    const size_t corner = _corners.size(), triangle = _triangles.size();
    _corners.resize(corner + 6 * SphereArrays::kVertices);
    _triangles.resize(triangle + 3 * SphereArrays::kTriangles);
    float* out = _corners.data() + corner;
    for (const SphereArrays::Corner& c : arrays.corners) {
        out[0] = c.position[0] + spot.x;
        out[1] = c.position[1] + spot.y;
        out[2] = c.position[2] + spot.z;
        out[3] = c.normal[0], out[4] = c.normal[1], out[5] = c.normal[2];
        out += 6;
    }
    const unsigned base = unsigned(_count) * SphereArrays::kVertices;
    unsigned* t = _triangles.data() + triangle;
    for (GLushort index : arrays.triangles)
        *t++ = base + index;
    _centres.insert(_centres.end(), {spot.x, spot.y, spot.z});
    ++_count;
}

void SphereGlyphBatch::draw() {
    if (_count == 0)
        return;
    constexpr GLsizei stride = 6 * sizeof(float);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, _corners.data());
    glNormalPointer(GL_FLOAT, stride, _corners.data() + 3);
    const unsigned* indices = _triangles.data();
    size_t count = _triangles.size();
    // Where GL culls, about half of each sphere faces away: those triangles are left out here,
    // each sphere judged from the view shifted to its centre, and GL decides for the rest.
    KagCullView view;
    if (view.setUp()) {
        const SphereArrays& arrays = sphereArrays(_radius);
        constexpr int n = SphereArrays::kTriangles;
        _facing.resize(_triangles.size());
        unsigned* out = _facing.data();
        count = 0;
        for (int s = 0; s < _count; ++s) {
            const KagCullView local =
                view.shifted(_centres[3 * s], _centres[3 * s + 1], _centres[3 * s + 2]);
            const unsigned* in = indices + size_t(3 * n) * size_t(s);
            for (int k = 0; k < n; ++k) {
                out[count] = in[3 * k];
                out[count + 1] = in[3 * k + 1];
                out[count + 2] = in[3 * k + 2];
                count += local.culls(arrays.planes[k]) ? 0 : 3;
            }
        }
        indices = out;
    }
    // The index range given, GL need not scan the indices for it.
    if (count > 0)
        glDrawRangeElements(GL_TRIANGLES, 0, GLuint(_count * SphereArrays::kVertices - 1),
                            GLsizei(count), GL_UNSIGNED_INT, indices);
    KgCountDrawnIndices(long(count));
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    _corners.clear();
    _triangles.clear();
    _centres.clear();
    _count = 0;
}

void DrawCrossGlyph(const GlyphSpot& spot) {
    drawShape(crossArrays(), spot);
}

void DrawFrameGlyph(const GlyphSpot& spot) {
    drawShape(frameArrays(), spot);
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
