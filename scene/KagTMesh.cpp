/*
 * Builds, draws and cuts up triangle strips whose pivot can be switched by per-vertex swap flags.
 * setVertices stores pointers and flags first and computes the facet normals last, because that
 * step walks the strip with the flags. walkStrip turns flags into triangles for the facet normals,
 * for drawing with swaps and for both cuts into polygons, so these agree on corners and winding.
 * Vertices are held by pointer and may be shared, while flags, facet normals and texture
 * coordinates are arrays parallel to them.
 */
#include "scene/KagTMesh.h"

#include <GL/gl.h>

#include "math/KtPointUtil.h"
#include "model/KaTMesh.h"
#include "scene/KagPolygon.h"
#include "scene/KagVertex.h"

namespace {

const float noCoords[2] = {0.0f, 0.0f};

// The returned pointer is read as two floats, so t must directly follow s in KaTextureCoords. An
// index past the array, as in a mesh whose coordinates were not set, yields (0, 0).
const float* coordsAt(const KtArray<KaTextureCoords>* coords, int i) {
    return coords && i < coords->count() ? &(*coords)[i].s : noCoords;
}

} // namespace

KagTMesh::KagTMesh(const KagTMesh& other, int elementType)
    : Kag_VertexListElement(elementType, other), swapFlags(other.swapFlags),
      hasSwaps(other.hasSwaps), facetNormals(other.facetNormals) {}

void KagTMesh::build(const KaTMesh& model, KtSearchTree& vertexSet,
                     const KtArray<KagSliderGroup*>& sliderGroups) {
    const int n = model.vertices.count();
    KtArray<KagVertex*> strip;
    strip.resize(n);
    // KagShareVertex may delete the new vertex and hand back one already in the set at that
    // position. Two strip entries can therefore be the same pointer, and the effects of the vertex
    // that came first are the ones kept.
    for (int i = 0; i < n; ++i)
        strip[i] = KagShareVertex(new KagVertex(model.vertices[i], sliderGroups), vertexSet);
    setVertices(strip, model.swapFlags);
}

void KagTMesh::setVertices(const KtArray<KagVertex*>& v, const KtArray<int>& flags) {
    const int n = v.count();
    _setPointers(v);
    swapFlags.resize(0);
    swapFlags.resize(n);
    hasSwaps = 0;
    for (int i = 0; i < n; ++i) {
        swapFlags[i] = i < flags.count() ? flags[i] : 0;
        if (swapFlags[i])
            hasSwaps = 1;
    }
    computeFacetNormals();
}

void KagTMesh::computeFacetNormals() {
    const int n = vertices.count();
    facetNormals.resize(0);
    facetNormals.resize(n);
    walkStrip([&](int i, int a, int b, int c) {
        facetNormals[i] = KtTriangleNormal(*vertices[a], *vertices[b], *vertices[c]);
    });
    // The walk visits no triangle at positions 0 and 1, yet flat drawing sends a normal with these
    // vertices as well.
    if (n >= 3)
        facetNormals[0] = facetNormals[1] = facetNormals[2];
}

// The swap flags are not consulted here, so the triangles match the strip walk only for a mesh
// without swaps.
void KagTMesh::drawStrip() const {
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < vertices.count(); ++i) {
        glNormal3fv(&vertices[i]->normal.x);
        glVertex3fv(&vertices[i]->x);
    }
    glEnd();
}

void KagTMesh::drawStripFlat() const {
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < vertices.count(); ++i) {
        // Under flat shading GL colours a strip triangle from its last vertex, so normal i, sent
        // with vertex i, lights the triangle that ends there.
        glNormal3fv(&facetNormals[i].x);
        glVertex3fv(&vertices[i]->x);
    }
    glEnd();
}

void KagTMesh::_issue(bool facet, const KtArray<KaTextureCoords>* coords) const {
    if (!hasSwaps) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < vertices.count(); ++i) {
            glNormal3fv(facet ? &facetNormals[i].x : &vertices[i]->normal.x);
            if (coords)
                glTexCoord2fv(coordsAt(coords, i));
            glVertex3fv(&vertices[i]->x);
        }
        glEnd();
        return;
    }
    // A strip with swaps is not one GL strip: its triangles are issued one by one.
    glBegin(GL_TRIANGLES);
    // With five vertices and a swap at 3 the walk gives (0, 1, 2), (2, 1, 3), (3, 1, 4), where a
    // plain GL strip would end with (2, 3, 4).
    walkStrip([&](int i, int a, int b, int c) {
        const int corners[3] = {a, b, c};
        // GL keeps the current normal, so one call serves all three corners.
        if (facet)
            glNormal3fv(&facetNormals[i].x);
        for (int k : corners) {
            if (!facet)
                glNormal3fv(&vertices[k]->normal.x);
            if (coords)
                glTexCoord2fv(coordsAt(coords, k));
            glVertex3fv(&vertices[k]->x);
        }
    });
    glEnd();
}

void KagTMesh::drawSmooth() const {
    _issue(false, nullptr);
}

void KagTMesh::drawFlat() const {
    _issue(true, nullptr);
}

void KagTMesh::flip() {
    const int n = vertices.count();
    if (n > 1) {
        KagReverse(vertices);
        KagReverse(swapFlags);
    }
    for (int i = 0; i < facetNormals.count(); ++i)
        facetNormals[i] = KtPoint(-facetNormals[i].x, -facetNormals[i].y, -facetNormals[i].z);
}

void KagTMesh::toTrianglePolygons(KtDArray<KagPolygon>& out) const {
    walkStrip([&](int i, int a, int b, int c) {
        KtArray<KagVertex*> corners;
        corners.resize(3);
        // The polygon gets the mesh's own vertex pointers; no vertex is duplicated here.
        corners[0] = vertices[a];
        corners[1] = vertices[b];
        corners[2] = vertices[c];
        KagPolygon triangle;
        triangle.setVertices(corners);
        triangle.facetNormal = facetNormals[i];
        triangle.material = material;
        out.append(triangle);
    });
}

// KagTexturedTMesh.

KagTexturedTMesh::KagTexturedTMesh(const KagTMesh& mesh) : KagTMesh(mesh, TexturedTMeshType) {}

void KagTexturedTMesh::build(const KaTexturedTMesh& model, KtSearchTree& vertexSet,
                             const KtArray<KagSliderGroup*>& sliderGroups) {
    // The base build comes first, because the coordinate array is sized by the vertices it sets.
    KagTMesh::build(model, vertexSet, sliderGroups);
    textureCoords.resize(0);
    textureCoords.resize(vertices.count());
    if (const KaTextureCoords* c = model.textureCoords())
        for (int i = 0; i < vertices.count() && i < model.vertices.count(); ++i) {
            textureCoords[i].s = c[i].s;
            textureCoords[i].t = c[i].t;
        }
}

void KagTexturedTMesh::setTextureCoords(const KtArray<KaTextureCoords>& coords) {
    textureCoords.resize(0);
    textureCoords.resize(vertices.count());
    for (int i = 0; i < vertices.count() && i < coords.count(); ++i) {
        textureCoords[i].s = coords[i].s;
        textureCoords[i].t = coords[i].t;
    }
}

void KagTexturedTMesh::drawSmooth() const {
    _issue(false, &textureCoords);
}

void KagTexturedTMesh::drawFlat() const {
    _issue(true, &textureCoords);
}

void KagTexturedTMesh::flip() {
    KagTMesh::flip();
    if (vertices.count() > 1)
        KagReverse(textureCoords);
}

void KagTexturedPolygonList::addStrip(const KagTexturedTMesh& mesh) {
    mesh.walkStrip([&](int i, int a, int b, int c) {
        KtArray<KagVertex*> corners;
        corners.resize(3);
        const int index[3] = {a, b, c};
        KtArray<KaTextureCoords> coords;
        coords.resize(3);
        for (int k = 0; k < 3; ++k) {
            corners[k] = mesh.vertices[index[k]];
            // Without this test a mesh whose coordinates were not set would be read out of range.
            if (index[k] < mesh.textureCoords.count())
                coords[k] = mesh.textureCoords[index[k]];
        }
        // The list holds bare pointers to these polygons, so its owner has to delete them, as
        // classifyTexturedElements does.
        KagTexturedPolygon* triangle = new KagTexturedPolygon();
        triangle->setVertices(corners);
        triangle->facetNormal = mesh.facetNormals[i];
        triangle->material = mesh.material;
        triangle->setTextureCoords(coords);
        append(triangle);
    });
}
