/*
 * Turns a body's polygons and triangle meshes into index lists and draws them with OpenGL from the
 * body's shared arrays, in a smooth or a flat form. Polygons are split into triangle fans when an
 * element is set up; drawing then sends the stored indices, so the arrays must be in place in GL
 * by that time. For polygon groups, triangles facing away can be dropped beforehand: a view is
 * read from GL's state, each triangle's plane is tested against it, and the chosen indices are
 * reused until the view changes. The animated element also copies the current vertex positions
 * into the body's array at each draw.
 */
#include "scene/KagRenderElement.h"

#include <GL/gl.h>

#include <cstring>
#include <map>

#include "gl/KgGL.h"
#include "model/KaMatAttr.h"
#include "scene/KagBodyElement.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

void KagTriangleIndices::init(int n) {
    delete[] indices;
    triangleCount = n > 0 ? n : 0;
    capacity = 3 * triangleCount;
    // The new slots are not cleared, and draws send triangleCount triangles whatever fill says, so
    // the caller has to fill them all.
    indices = capacity > 0 ? new unsigned[size_t(capacity)] : nullptr;
    fill = 0;
}

void KagTriangulate(const KagPolygonList& list, KagTriangulation& out) {
    int total = 0;
    for (int i = 0; i < list.cornerCounts.count(); ++i)
        if (list.cornerCounts[i] > 2)
            total += list.cornerCounts[i] - 2;
    if (out.polygonOfTriangle.count() != total)
        out.polygonOfTriangle.resize(total);
    if (out.triangleCorners.count() != 3 * total)
        out.triangleCorners.resize(3 * total);
    int first = 0, t = 0;
    for (int i = 0; i < list.cornerCounts.count(); ++i) {
        const int c = list.cornerCounts[i];
        // Four corners starting at first = 5 run k = 1 and 2 and give the corner entries (5, 6, 7)
        // and (5, 7, 8), both marked with polygon i. Below three corners the loop does not run.
        for (int k = 1; k + 1 < c; ++k, ++t) {
            out.triangleCorners[3 * t] = list.corners[first];
            out.triangleCorners[3 * t + 1] = list.corners[first + k];
            out.triangleCorners[3 * t + 2] = list.corners[first + k + 1];
            out.polygonOfTriangle[t] = i;
        }
        // Polygons of one or two corners give no triangle but still take up entries in corners, so
        // they have to be stepped over.
        first += c > 0 ? c : 0;
    }
}

namespace {

void appendTriangles(KagTriangleIndices& out, const KagTriangulation& tri) {
    // The capacity test ends the copy if out was set up for fewer triangles than tri holds.
    for (int t = 0; t < tri.polygonOfTriangle.count() && out.fill + 3 <= out.capacity; ++t) {
        const int at = out.nextTriangle();
        for (int j = 0; j < 3; ++j)
            out.indices[at + j] = tri.triangleCorners[3 * t + j];
    }
}

} // namespace

void KagFillGroupTriangles(KagTriangleIndices& out, int triangleCount,
                           const KtArray<KagPolygon*>& polygons, const KtArray<int>& offsets,
                           const KtArray<unsigned>& cornerIndices) {
    // triangleCount has to be the sum of c - 2 over the polygons with more than two corners: too
    // small a count cuts off the last fans, too large a one leaves unfilled slots that a draw
    // would still send.
    out.init(triangleCount);
    // The fans of KagTriangulate, written straight into the slots.
    for (int i = 0; i < polygons.count(); ++i) {
        const int c = polygons[i]->vertices.count();
        const unsigned* corners = cornerIndices.items() + offsets[i];
        for (int k = 1; k + 1 < c; ++k) {
            if (out.fill + 3 > out.capacity)
                return;
            const int at = out.nextTriangle();
            out.indices[at] = corners[0];
            out.indices[at + 1] = corners[k];
            out.indices[at + 2] = corners[k + 1];
        }
    }
}

void KagApplyMaterial(KagMaterial* material) {
    if (material && KagCurrentMaterial() != material)
        material->apply();
}

// ---- basic ----

bool KagBasicRenderElement::usesTexCoords() const {
    const int type = element->elementType();
    return type == Kag_BodyElement::TexturedPolygonType ||
           type == Kag_BodyElement::TexturedTMeshType;
}

void KagBasicRenderElement::drawSmooth(bool applyMaterial) {
    if (applyMaterial)
        KagApplyMaterial(element->material);
    element->drawSmooth();
}

void KagBasicRenderElement::drawFlat() {
    KagApplyMaterial(element->material);
    element->drawFlat();
}

// ---- triangle mesh ----

KagTMeshRenderElement::KagTMeshRenderElement(const KagTMeshRenderElement& other)
    : Kag_BodyRenderElement(other) {
    *this = other;
}

KagTMeshRenderElement& KagTMeshRenderElement::operator=(const KagTMeshRenderElement& other) {
    if (this == &other)
        return *this;
    // Freeing first also leaves null pointers and a zero count, which is how they stay when the
    // source is empty. The copy constructor comes through here too, its pointers null from their
    // initialisers.
    _free();
    kind = other.kind;
    translucent = other.translucent;
    mesh = other.mesh;
    count = other.count;
    mode = other.mode;
    if (count > 0) {
        // Each element deletes its own index arrays, so they are copied in full; the mesh is only
        // referred to.
        smoothIndices = new unsigned[size_t(count)];
        flatIndices = new unsigned[size_t(count)];
        std::memcpy(smoothIndices, other.smoothIndices, sizeof(unsigned) * size_t(count));
        std::memcpy(flatIndices, other.flatIndices, sizeof(unsigned) * size_t(count));
    }
    return *this;
}

KagTMeshRenderElement::~KagTMeshRenderElement() {
    _free();
}

void KagTMeshRenderElement::_free() {
    delete[] smoothIndices;
    delete[] flatIndices;
    // Null again, so that init followed by the destructor does not delete the same arrays twice.
    smoothIndices = flatIndices = nullptr;
    count = 0;
}

void KagTMeshRenderElement::init(const unsigned* smooth, const unsigned* flat, KagTMesh* m) {
    _free();
    mesh = m;
    const int n = m->vertices.count();
    if (n == 0) {
        mode = GL_TRIANGLE_STRIP;
        return;
    }
    // Without swaps the entries are already in strip order: n indices go to GL as one strip of n -
    // 2 triangles.
    if (!m->hasSwaps) {
        mode = GL_TRIANGLE_STRIP;
        count = n;
        smoothIndices = new unsigned[size_t(n)];
        flatIndices = new unsigned[size_t(n)];
        std::memcpy(smoothIndices, smooth, sizeof(unsigned) * size_t(n));
        std::memcpy(flatIndices, flat, sizeof(unsigned) * size_t(n));
        return;
    }
    // With swaps the strip walk gives the triangles; the last corner of each carries its
    // facet normal, as the immediate draw has it.
    KtDArray<int> corners;
    // The walk hands out positions among the mesh's entries, not indices into the body's arrays;
    // they are collected first because their number is known only at the end.
    m->walkStrip([&](int, int a, int b, int c) {
        corners.append(a);
        corners.append(b);
        corners.append(c);
    });
    mode = GL_TRIANGLES;
    count = corners.count();
    if (count == 0)
        return;
    smoothIndices = new unsigned[size_t(count)];
    flatIndices = new unsigned[size_t(count)];
    for (int k = 0; k < count; ++k) {
        // A triangle at entries (2, 1, 3) becomes smooth[2], smooth[1], smooth[3], and likewise
        // for flat, so both forms keep the same corners in the same order.
        smoothIndices[k] = smooth[corners[k]];
        flatIndices[k] = flat[corners[k]];
    }
}

bool KagTMeshRenderElement::usesTexCoords() const {
    return mesh && mesh->elementType() == Kag_BodyElement::TexturedTMeshType;
}

void KagTMeshRenderElement::drawSmooth(bool applyMaterial) {
    if (applyMaterial)
        KagApplyMaterial(mesh->material);
    // The indices refer to whatever vertex arrays GL has enabled, so those must be set up before
    // the call.
    glDrawElements(GLenum(mode), count, GL_UNSIGNED_INT, smoothIndices);
    KgCountDrawnIndices(count);
}

void KagTMeshRenderElement::drawFlat() {
    KagApplyMaterial(mesh->material);
    // Under GL's flat shading the last corner of a triangle gives its colour, both in a strip and
    // in separate triangles.
    glDrawElements(GLenum(mode), count, GL_UNSIGNED_INT, flatIndices);
    KgCountDrawnIndices(count);
}

// ---- polygon groups ----

void KagPolyGroupRenderElement::init(const KtArray<int>& offsets, const KtArray<unsigned>& smooth,
                                     const KtArray<unsigned>& flat,
                                     const KtArray<KagPolygon*>& polygons) {
    // Must agree with what the fill produces: a quad, a pentagon and a two-corner polygon make 2 +
    // 3 + 0 = 5 triangles, 15 indices.
    int t = 0;
    for (int i = 0; i < polygons.count(); ++i)
        if (polygons[i]->vertices.count() > 2)
            t += polygons[i]->vertices.count() - 2;
    KagFillGroupTriangles(smoothTriangles, t, polygons, offsets, smooth);
    KagFillGroupTriangles(flatTriangles, t, polygons, offsets, flat);
    // The first polygon's material is used for the whole group, so the polygons must share it.
    material = polygons.count() > 0 ? polygons[0]->material : nullptr;
}

void KagPolyGroupRenderElement::drawSmooth(bool applyMaterial) {
    if (applyMaterial)
        KagApplyMaterial(material);
    glDrawElements(GL_TRIANGLES, 3 * smoothTriangles.triangleCount, GL_UNSIGNED_INT,
                   smoothTriangles.indices);
    KgCountDrawnIndices(3 * smoothTriangles.triangleCount);
}

void KagPolyGroupRenderElement::drawFlat() {
    KagApplyMaterial(material);
    glDrawElements(GL_TRIANGLES, 3 * flatTriangles.triangleCount, GL_UNSIGNED_INT,
                   flatTriangles.indices);
    KgCountDrawnIndices(3 * flatTriangles.triangleCount);
}

void KagPolyGroupRenderElement::drawSmoothFacing(const KagCullView& view, const float* positions,
                                                 int count, bool applyMaterial) {
    const int n = smoothTriangles.triangleCount;
    const unsigned* indices = smoothTriangles.indices;
    // The planes are redone only when the number of triangles changes; the smooth indices must
    // therefore stay as they were, just like the positions.
    if (_planes.count() != 4 * n) {
        // Index 10 takes floats 30 to 32 and so needs a count of at least 33. The check runs
        // before _planes is sized, so when it fails it is repeated at the next draw.
        for (int k = 0; k < 3 * n; ++k)
            if (3 * size_t(indices[k]) + 2 >= size_t(count)) {
                drawSmooth(applyMaterial); // indices beyond the arrays: GL's own handling
                return;
            }
        _planes.resize(4 * n);
        for (int t = 0; t < n; ++t)
            KagTrianglePlane(positions + 3 * indices[3 * t], positions + 3 * indices[3 * t + 1],
                             positions + 3 * indices[3 * t + 2], _planes.items() + 4 * t);
        _facing.resize(3 * n);
        // An all-zero eye stands for no choice made yet. setUp returns false for such a view, so
        // the first real one differs and the triangles get chosen.
        _facingEye[0] = _facingEye[1] = _facingEye[2] = _facingEye[3] = 0;
    }
    // Done ahead of the early return below, so the material becomes current even when no triangle
    // is left to draw.
    if (applyMaterial)
        KagApplyMaterial(material);
    unsigned* out = _facing.items();
    // A body that has not moved against the camera since the last frame sends the same
    // triangles again (most of a scene while one body is dragged).
    if (std::memcmp(_facingEye, view.eye, sizeof _facingEye) != 0) {
        const float* plane = _planes.items();
        int kept = 0;
        // Each triangle is written and kept or overwritten by the next: no branch to
        // mispredict on a body whose faces turn every way.
        for (int t = 0; t < n; ++t, plane += 4) {
            // kept is at most 3 * t here, so the write stays inside the 3 * n entries. If triangle
            // 0 is culled, kept stays 0 and triangle 1 lands on slots 0 to 2.
            out[kept] = indices[3 * t];
            out[kept + 1] = indices[3 * t + 1];
            out[kept + 2] = indices[3 * t + 2];
            kept += view.culls(plane) ? 0 : 3;
        }
        _facingCount = kept;
        std::memcpy(_facingEye, view.eye, sizeof _facingEye);
    }
    if (_facingCount == 0)
        return;
    glDrawElements(GL_TRIANGLES, _facingCount, GL_UNSIGNED_INT, out);
    KgCountDrawnIndices(_facingCount);
}

// ---- culling ahead of GL ----

namespace {

float det3(float a0, float a1, float a2, float b0, float b1, float b2, float c0, float c1,
           float c2) {
    return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
}

} // namespace

// Corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) give (0, 0, 1, 0). The minors carry no alternating
// signs: the first three are the normal (b - a) x (c - a) with y negated. KagCullView::setUp
// builds its eye by the same rule, which is what makes the dot product come out right, so the two
// must change together.
void KagTrianglePlane(const float* a, const float* b, const float* c, float out[4]) {
    // Rows x, y, z, 1 of the corner matrix; minor k leaves out row k.
    const float rows[4][3] = {
        {a[0], b[0], c[0]}, {a[1], b[1], c[1]}, {a[2], b[2], c[2]}, {1, 1, 1}};
    for (int k = 0; k < 4; ++k) {
        const float* r[3];
        for (int i = 0, j = 0; i < 4; ++i)
            if (i != k)
                r[j++] = rows[i];
        out[k] = det3(r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1],
                      r[2][2]);
    }
}

KagCullView KagCullView::shifted(float x, float y, float z) const {
    // The plane minors of corners moved by (x, y, z) are those at the origin with the first
    // three added into the last as (x, -y, z): the eye takes that in instead.
    KagCullView out;
    // An eye of (0, 0, 1, -5) moved by (0, 0, 2) becomes (0, 0, -9, -5). The culling sign is
    // already in the eye and carries over.
    out.eye[0] = eye[0] + eye[3] * x;
    out.eye[1] = eye[1] - eye[3] * y;
    out.eye[2] = eye[2] + eye[3] * z;
    out.eye[3] = eye[3];
    // Taken from the moved eye, so that the margin keeps to the size of the terms that culls adds
    // up.
    for (int k = 0; k < 4; ++k)
        out.marginEye[k] = kMargin * std::fabs(out.eye[k]);
    return out;
}

bool KagCullView::setUp() {
    GLint mode = 0, list = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    // A display list being made keeps what is sent for whatever view it is later called in.
    glGetIntegerv(GL_LIST_INDEX, &list);
    if (mode != GL_RENDER || list != 0 || !glIsEnabled(GL_CULL_FACE))
        return false;
    // GL_POLYGON_MODE returns two values, for front and back faces, hence the array.
    GLint face = 0, front = 0, polygon[2] = {0, 0};
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    glGetIntegerv(GL_FRONT_FACE, &front);
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    if ((face != GL_BACK && face != GL_FRONT) || polygon[0] != GL_FILL || polygon[1] != GL_FILL)
        return false;
    // Positive determinants are counter-clockwise in the window.
    const float sign = (front == GL_CCW) == (face == GL_BACK) ? 1.0f : -1.0f;
    float mv[16], p[16], m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            // GL stores matrices by column, with row r of column c at 4 * c + r. The product is
            // projection times modelview, from body to clip coordinates.
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += p[4 * k + row] * mv[4 * col + k];
            m[4 * col + row] = sum;
        }
    // The clip rows x, y and w; minor k leaves out column k.
    const int clipRows[3] = {0, 1, 3};
    float size = 0;
    for (int k = 0; k < 4; ++k) {
        float r[3][3];
        for (int i = 0; i < 3; ++i)
            for (int col = 0, j = 0; col < 4; ++col)
                if (col != k)
                    r[i][j++] = m[4 * col + clipRows[i]];
        eye[k] = det3(r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1],
                      r[2][2]);
        size += std::fabs(eye[k]);
    }
    for (int k = 0; k < 4; ++k) {
        marginEye[k] = kMargin * std::fabs(eye[k]);
        // With the sign multiplied in once here, culls only has to look for negative values,
        // whichever faces GL drops.
        eye[k] *= sign;
    }
    // A view that flattens everything (a zero matrix) gives no eye: nothing is left out.
    return size > 0 && size < 1e30f;
}

// ---- animated geometry ----

void KagAnimatedGeoRenderElement::build(KtDArray<float>& normals,
                                        const KtArray<KagPolygon*>& polygons) {
    const KtDArray<KagVertex*>& list = *vertexList;
    const int n = list.count();
    std::map<const KagVertex*, int> position;
    for (int i = 0; i < n; ++i)
        position[list[i]] = i; // a vertex listed twice keeps its last place
    KagPolygonList corners;
    int t = 0;
    for (int i = 0; i < polygons.count(); ++i) {
        const int c = polygons[i]->vertices.count();
        corners.cornerCounts.append(c);
        if (c > 2)
            t += c - 2;
        for (int j = 0; j < c; ++j) {
            // Polygons refer to their vertices by pointer, the index lists by place in vertexList,
            // so each corner is looked up.
            auto found = position.find(polygons[i]->vertices[j]);
            corners.corners.append(found == position.end() ? 0u : unsigned(found->second));
        }
    }
    // The shared vertices come first, then three separate corners per triangle. With 8 vertices
    // and 6 quads, t is 12, which makes 8 + 36 = 44 entries and 132 floats.
    const int v = n + 3 * t;
    if (positions->count() != 3 * v)
        positions->resize(3 * v);
    if (normals.count() != 3 * v)
        normals.resize(3 * v);
    for (int i = 0; i < n; ++i) {
        const KagVertex* x = list[i];
        const float p[3] = {x->x, x->y, x->z}, q[3] = {x->normal.x, x->normal.y, x->normal.z};
        for (int a = 0; a < 3; ++a) {
            (*positions)[3 * i + a] = p[a];
            normals[3 * i + a] = q[a];
        }
    }
    KagTriangulation tri;
    KagTriangulate(corners, tri);
    // t was counted by the same rule as in KagTriangulate, so the append fills every slot.
    smoothTriangles.init(t);
    appendTriangles(smoothTriangles, tri);
    notBuilt = false;
    vertexCount = n;
    if (flatCorners.count() != 3 * t)
        flatCorners.resize(3 * t);
    for (int k = 0; k < 3 * t; ++k) {
        // A shared vertex has room for one normal only, while the flat form needs that of each
        // facet, hence the copies. With n = 8, corner k = 4 belongs to triangle 1 and goes to
        // floats 36 to 38.
        flatCorners[k] = int(tri.triangleCorners[k]);
        const KagVertex* x = list[flatCorners[k]];
        const KtPoint& face = polygons[tri.polygonOfTriangle[k / 3]]->facetNormal;
        const int at = 3 * (n + k);
        (*positions)[at] = x->x;
        (*positions)[at + 1] = x->y;
        (*positions)[at + 2] = x->z;
        // All three corners get the facet normal as it is at build time; drawFlat later refreshes
        // positions only.
        normals[at] = face.x;
        normals[at + 1] = face.y;
        normals[at + 2] = face.z;
    }
}

void KagAnimatedGeoRenderElement::drawSmooth(bool applyMaterial) {
    if (applyMaterial)
        KagApplyMaterial(material);
    const KtDArray<KagVertex*>& list = *vertexList;
    // Vertices may have moved since the last draw, so their positions are copied again, while the
    // normals stay as built. Before build, vertexCount is 0 and nothing is copied.
    for (int i = 0; i < vertexCount && i < list.count() && 3 * i + 2 < positions->count(); ++i) {
        (*positions)[3 * i] = list[i]->x;
        (*positions)[3 * i + 1] = list[i]->y;
        (*positions)[3 * i + 2] = list[i]->z;
    }
    glDrawElements(GL_TRIANGLES, 3 * smoothTriangles.triangleCount, GL_UNSIGNED_INT,
                   smoothTriangles.indices);
    KgCountDrawnIndices(3 * smoothTriangles.triangleCount);
}

void KagAnimatedGeoRenderElement::drawFlat() {
    KagApplyMaterial(material);
    if (notBuilt)
        return;
    const KtDArray<KagVertex*>& list = *vertexList;
    for (int k = 0; k < flatCorners.count(); ++k) {
        const KagVertex* x = list[flatCorners[k]];
        // These entries lie behind the shared vertices, so the smooth and flat draws do not
        // overwrite each other's positions.
        const int at = 3 * (vertexCount + k);
        (*positions)[at] = x->x;
        (*positions)[at + 1] = x->y;
        (*positions)[at + 2] = x->z;
    }
    // The copies are stored in triangle order, so no indices are needed; drawing starts at entry
    // vertexCount.
    glDrawArrays(GL_TRIANGLES, vertexCount, 3 * smoothTriangles.triangleCount);
    KgCountDrawnIndices(3 * smoothTriangles.triangleCount);
}

// ---- immediate-mode helpers ----

void KagDrawElementList(const KtArray<Kag_BodyElement*>& list, bool applyMaterials, bool flat) {
    for (int i = 0; i < list.count(); ++i) {
        Kag_BodyElement* e = list[i];
        if (!e)
            continue;
        if (applyMaterials)
            KagApplyMaterial(e->material);
        if (flat)
            e->drawFlat();
        else
            e->drawSmooth();
    }
}

void KagApplyMaterialOrColour(KagMaterial* material, bool asMaterial) {
    if (asMaterial) {
        KagApplyMaterial(material);
        return;
    }
    uint32_t packed = 0;
    if (material) {
        const KtDArray<Ka_MatAttr*>& attributes = material->attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            // The type code is what justifies the cast below. The first matching attribute is used
            // and later ones are ignored.
            if (attributes[i]->typeCode() != 2)
                continue;
            auto* rgb = static_cast<const Ka_MatRGBAttr*>(attributes[i]);
            // Red goes into the lowest byte, then green, then blue, for components from 0 to 1:
            // (1, 0.5, 0) gives 255, 127 and 0, packed as 0x7fff.
            const uint32_t r = uint32_t(int(rgb->r * 255.0f)) & 0xffff;
            const uint32_t g = uint32_t(int(rgb->g * 255.0f)) & 0xffff;
            const uint32_t b = uint32_t(int(rgb->b * 255.0f)) & 0xffff;
            packed = r | g << 8 | b << 16;
            break;
        }
    }
    KagSetColor(packed, 255);
}
