/*
 * Models a bone as a straight tube between two end points and draws it. rebuild() derives
 * everything from the end points and the side count: the ring vertices, one polygon per face, and
 * a flat triangle mesh copied from those polygons. Drawing uses the mesh when one material or
 * colour covers the bone, and the polygons when a list gives each face its own material. The
 * derived data does not follow a change of end points or side count until rebuild() runs again.
 */
#include "scene/KagBone.h"

#include <GL/gl.h>

#include <cfloat>

#include "gl/KgGL.h"
#include "math/KtGeometry.h"
#include "math/KtPointUtil.h"
#include "model/KaBone.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"

const float KagBoneRadius = 0.15f;

namespace {

// Skips the state change when the material is already current; null leaves the current one in
// place.
void applyUnlessCurrent(KagMaterial* m) {
    if (m && KagCurrentMaterial() != m)
        m->apply();
}

// Minimums above maximums mark a box holding no points, and any point merged into it replaces
// both.
void emptyBox(float box[6]) {
    box[0] = box[1] = box[2] = FLT_MAX;
    box[3] = box[4] = box[5] = -FLT_MAX;
}

} // namespace

void KagBoneMesh::draw() const {
    // Covers a bone that was never rebuilt or has fewer than three sides, whose arrays are empty.
    if (triangleCount <= 0)
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions.items());
    glNormalPointer(GL_FLOAT, 0, normals.items());
    glDrawElements(GL_TRIANGLES, 3 * triangleCount, GL_UNSIGNED_INT, indices.items());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

KagBone::KagBone() : Kag_BodyElement(BoneType) {
    emptyBox(box);
}

// Copies the end points and side count but none of the derived geometry, since the other bone's
// polygons point into its own vertices. The copy has nothing to draw until rebuild().
KagBone::KagBone(const KagBone& other)
    : Kag_BodyElement(BoneType, other), sideCount(other.sideCount), start(other.start),
      end(other.end) {
    emptyBox(box);
}

KagBone::KagBone(const KtPoint& startPoint, const KtPoint& endPoint)
    : Kag_BodyElement(BoneType), start(startPoint), end(endPoint) {
    emptyBox(box);
}

KagBone::~KagBone() {
    clearGeometry();
}

void KagBone::setEndPoints(const KaBone& model) {
    start = model.first;
    end = model.second;
    rebuild();
}

// The polygons are owned here and point into vertices, so both go together. The override material
// is cleared too and so does not survive a rebuild.
void KagBone::clearGeometry() {
    polygons.deleteAll();
    vertices.resize(0);
    overrideMaterial = nullptr;
}

void KagBone::rebuild() {
    clearGeometry();
    mesh = KagBoneMesh();
    const int n = sideCount;
    if (n < 3) {
        emptyBox(box);
        return;
    }
    KtArray<KtPoint> points;
    KaTubePoints(points, start, end, n, KagBoneRadius);
    KtPointArrayBounds(box[0], box[3], box[1], box[4], box[2], box[5], points);

    // Sized once, before any address is taken: the faces keep pointers into this array, and a
    // later resize could leave them dangling.
    vertices.resize(2 * n);
    for (int k = 0; k < 2 * n; ++k)
        vertices[k].setPosition(points[k]);

    polygons.resize(n + 2);
    KtArray<KagVertex*> loop;
    // Faces 0 and 1 are the end caps, the rest the sides. Vertices 0 to n - 1 form one ring, n to
    // 2n - 1 the other. With n = 4 the caps are 3 2 1 0 and 4 5 6 7, wound oppositely so that they
    // face away from each other.
    for (int f = 0; f < n + 2; ++f) {
        if (f < 2) {
            loop.resize(0);
            loop.resize(n);
            for (int i = 0; i < n; ++i)
                loop[i] = f == 0 ? &vertices[n - 1 - i] : &vertices[n + i];
        } else {
            // The last side wraps round to the first: with n = 4 and i = 3, j is 0 and the corners
            // are 3, 0, 4, 7.
            const int i = f - 2, j = (i + 1) % n;
            loop.resize(0);
            loop.resize(4);
            loop[0] = &vertices[i];
            loop[1] = &vertices[j];
            loop[2] = &vertices[n + j];
            loop[3] = &vertices[n + i];
        }
        KagPolygon* face = new KagPolygon();
        face->setVertices(loop);
        face->facetNormal = KtTriangleNormal(*loop[0], *loop[1], *loop[2]);
        face->material = material;
        polygons[f] = face;
    }

    // Sizes are counted first so each array is allocated once. Four sides give 6 faces, 24 corners
    // and 12 triangles.
    int corners = 0, triangles = 0;
    for (int f = 0; f < polygons.count(); ++f) {
        const int m = polygons[f]->vertexCount();
        corners += m;
        triangles += m > 2 ? m - 2 : 0;
    }
    mesh.triangleCount = triangles;
    mesh.indices.resize(3 * triangles);
    mesh.positions.resize(3 * corners);
    mesh.normals.resize(3 * corners);
    // Corners are not shared between faces, because each needs its own face's normal for flat
    // shading; e is the current face's first corner.
    int e = 0, t = 0;
    for (int f = 0; f < polygons.count(); ++f) {
        const KagPolygon& face = *polygons[f];
        const int m = face.vertexCount();
        for (int k = 0; k < m; ++k) {
            const KagVertex& v = *face.vertices[k];
            float* p = &mesh.positions[3 * (e + k)];
            float* q = &mesh.normals[3 * (e + k)];
            p[0] = v.x;
            p[1] = v.y;
            p[2] = v.z;
            q[0] = face.facetNormal.x;
            q[1] = face.facetNormal.y;
            q[2] = face.facetNormal.z;
        }
        // Splits the face into a fan around its first corner: four corners give (e, e + 1, e + 2)
        // and (e, e + 2, e + 3).
        for (int j = 1; j + 1 < m; ++j) {
            mesh.indices[t++] = e;
            mesh.indices[t++] = e + j;
            mesh.indices[t++] = e + j + 1;
        }
        e += m;
    }
}

// An override wins over the list, the list over the bone's own material, and the plain colour is
// used when materials are off. With an override and materials off, the colour is set after the
// override is applied.
void KagBone::draw(const KtArray<KagMaterial*>* list, KagMaterial* overrideWith) const {
    if (overrideWith) {
        applyUnlessCurrent(overrideWith);
        if (!useMaterial)
            KagSetColor(colour, 255);
        mesh.draw();
    } else if (useMaterial && list) {
        drawFaces(*list);
    } else if (useMaterial) {
        applyUnlessCurrent(material);
        mesh.draw();
    } else {
        KagSetColor(colour, 255);
        mesh.draw();
    }
}

void KagBone::drawWireframe(const KtArray<KagMaterial*>* list, KagMaterial* overrideWith) const {
    // Saves the polygon mode so that later drawing is not left in wireframe.
    glPushAttrib(GL_POLYGON_BIT);
    KgPolygonMode(1);
    draw(list, overrideWith);
    glPopAttrib();
}

void KagBone::drawFaces(const KtArray<KagMaterial*>& list) const {
    for (int i = 0; i < polygons.count(); ++i) {
        // List entries follow rebuild()'s face order, caps first; faces beyond the end of the list
        // use the bone's material.
        applyUnlessCurrent(i < list.count() ? list[i] : material);
        polygons[i]->drawFlat();
    }
}

// Computed from the end points alone, so it works before rebuild() and for a side count or radius
// other than the built one. Without sides the result is an inverted, empty box.
void KagBone::bounds(int sides, float radius, float& minX, float& maxX, float& minY, float& maxY,
                     float& minZ, float& maxZ) const {
    if (sides < 1) {
        minX = minY = minZ = FLT_MAX;
        maxX = maxY = maxZ = -FLT_MAX;
        return;
    }
    KtArray<KtPoint> points;
    KaTubePoints(points, start, end, sides, radius);
    KtPointArrayBounds(minX, maxX, minY, maxY, minZ, maxZ, points);
}

void KagBone::retargetFlex2(int from, int to) {
    for (int k = 0; k < vertices.count(); ++k)
        vertices[k].retargetFlex2(from, to);
    for (int f = 0; f < polygons.count(); ++f)
        polygons[f]->retargetFlex2(from, to);
}
