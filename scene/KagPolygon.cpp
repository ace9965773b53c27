/*
 * Builds polygons from model polygons and draws them, each as a loop of vertex pointers that other
 * polygons may share. A build makes one vertex per model vertex, passes it through KagShareVertex
 * and keeps whichever pointer comes back; the facet normal is then computed from the finished
 * loop. Smooth drawing reads the normals held by the vertices, flat drawing the stored facet
 * normal, which does not follow vertices moved later until it is computed again. Texture
 * coordinates belong to vertices by index alone, so both arrays must keep the same order.
 */
#include "scene/KagPolygon.h"

#include <cmath>

#include "gl/KgGL.h"
#include "model/KaFlexPolygon.h"
#include "model/KaPolygon.h"
#include "scene/KagMaterial.h"
#include "scene/KagVertex.h"

#include <GL/gl.h>

namespace {

void drawLoopSmooth(const KagVertexList& v) {
    KgBeginPolygon();
    for (int i = 0; i < v.count(); ++i) {
        KgNormal3fv(&v[i]->normal.x);
        KgVertex3fv(&v[i]->x);
    }
    KgEnd();
}

void drawLoopFlat(const KagVertexList& v, const KtPoint& normal) {
    KgBeginPolygon();
    // One normal ahead of the vertices is enough: GL applies the current normal to each vertex
    // that follows.
    KgNormal3fv(&normal.x);
    for (int i = 0; i < v.count(); ++i)
        KgVertex3fv(&v[i]->x);
    KgEnd();
}

void drawLoopOutline(const KagVertexList& v) {
    KagSetColor(0xffffff, 255);
    KgBeginLineLoop();
    for (int i = 0; i < v.count(); ++i)
        KgVertex3fv(&v[i]->x);
    KgEndLineLoop();
}

KtPoint cross(const KtPoint& a, const KtPoint& b) {
    return KtPoint(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// p times the rotation part of a column-major matrix (row-vector convention).
KtPoint rotate(const KtPoint& p, const float m[16]) {
    return KtPoint(p.x * m[0] + p.y * m[4] + p.z * m[8], p.x * m[1] + p.y * m[5] + p.z * m[9],
                   p.x * m[2] + p.y * m[6] + p.z * m[10]);
}

} // namespace

// Sums one term per edge, so a slightly bent loop still gets an averaged direction. For the square
// (0,0,0), (1,0,0), (1,1,0), (0,1,0) only the third edge adds to nz, (1 - 0) * (1 + 1) = 2, which
// gives (0, 0, 1): a loop running counterclockwise faces the viewer.
KtPoint KagNewellNormal(const KagVertex* const* loop, int n) {
    float nx = 0, ny = 0, nz = 0;
    for (int i = 0; i < n; ++i) {
        const KagVertex& a = *loop[i];
        // The last vertex pairs with the first to close the loop; with one or two points the terms
        // cancel to zero.
        const KagVertex& b = *loop[i + 1 < n ? i + 1 : 0];
        nx += (a.y - b.y) * (a.z + b.z);
        ny += (a.z - b.z) * (a.x + b.x);
        nz += (a.x - b.x) * (a.y + b.y);
    }
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len == 0.0f)
        return KtPoint();
    return KtPoint(nx / len, ny / len, nz / len);
}

void KagFacingMatrix(const float modelview[16], const KtPoint& centroid, float out[16]) {
    // The full copy supplies the translation and last column, and is already the result if the
    // function returns early below.
    for (int i = 0; i < 16; ++i)
        out[i] = modelview[i];
    // Where the centroid lands before the turn, without the translation; only the difference from
    // its place after the turn matters.
    const KtPoint p = rotate(centroid, modelview);
    const KtPoint y(modelview[4], modelview[5], modelview[6]);
    // Equals (0, -y.z, y.y): perpendicular to both the polygon's Y axis and the screen's X axis.
    // The test below is written so that a NaN length also returns early.
    KtPoint z = cross(KtPoint(1, 0, 0), y);
    const float len = z.length();
    if (!(len > 0.0f))
        return;
    z = KtPoint(z.x / len, z.y / len, z.z / len);
    // Since z has unit length and is perpendicular to y, x comes out as long as y, so the
    // polygon's width takes the scale of its Y axis.
    const KtPoint x = cross(y, z);
    const KtPoint axes[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        out[4 * r] = axes[r].x;
        out[4 * r + 1] = axes[r].y;
        out[4 * r + 2] = axes[r].z;
    }
    // Turning about the origin would carry an off-centre polygon away, so the translation makes up
    // the shift. With centroid (1,0,0) and a modelview whose X axis maps to (0,0,-1), p is
    // (0,0,-1); if the new axes are the identity, moved is (1,0,0) and the translation gains
    // (-1,0,-1).
    const KtPoint moved = rotate(centroid, out);
    out[12] += p.x - moved.x;
    out[13] += p.y - moved.y;
    out[14] += p.z - moved.z;
}

// KagPolygon.

KagPolygon::KagPolygon(const KagPolygon& other, int elementType)
    : Kag_VertexListElement(elementType, other), facetNormal(other.facetNormal),
      swapped(other.swapped) {}

void KagPolygon::setVertices(const KtArray<KagVertex*>& v) {
    _setPointers(v);
    computeFacetNormal();
}

void KagPolygon::computeFacetNormal() {
    facetNormal = KagNewellNormal(vertices.items(), vertices.count());
}

void KagPolygon::build(const KaPolygon& model, KtSearchTree& vertexSet,
                       const KtArray<KagSliderGroup*>& sliderGroups) {
    const KtDArray<KaVertex>& source = model.vertices();
    KtArray<KagVertex*> loop;
    loop.resize(source.count());
    for (int i = 0; i < source.count(); ++i)
        loop[i] = KagShareVertex(new KagVertex(source[i], sliderGroups), vertexSet);
    setVertices(loop);
}

void KagPolygon::buildFlexible(const KaFlexPolygon& model, KtSearchTree& vertexSet,
                               const KtArray<KagSliderGroup*>& sliderGroups) {
    KtArray<KagVertex*> loop;
    loop.resize(model.vertices.count());
    for (int i = 0; i < model.vertices.count(); ++i) {
        KagVertex* made = new KagVertex(model.vertices[i], sliderGroups);
        // The effect goes on before sharing, because KagShareVertex may delete the new vertex and
        // return another.
        if (model.vertices[i].mode < 0)
            made->addEffect(new KagVertexFlexEffect(1.0f));
        loop[i] = KagShareVertex(made, vertexSet);
    }
    setVertices(loop);
}

void KagPolygon::_drawPolygonSmooth() const {
    drawLoopSmooth(vertices);
}

void KagPolygon::drawSmooth() const {
    drawLoopSmooth(vertices);
}

void KagPolygon::drawFlat() const {
    drawLoopFlat(vertices, facetNormal);
}

void KagPolygon::drawOutline() const {
    drawLoopOutline(vertices);
}

void KagPolygon::flip() {
    // Negating gives what a new computation over the reversed loop would give. The vertices' own
    // normals are left alone, as other polygons may use them.
    KagReverse(vertices);
    facetNormal = KtPoint(-facetNormal.x, -facetNormal.y, -facetNormal.z);
}

// KagTexturedPolygon.

KagTexturedPolygon::KagTexturedPolygon(const KagPolygon& polygon)
    : KagPolygon(polygon, TexturedPolygonType) {}

void KagTexturedPolygon::build(const KaTexturedPolygon& model, KtSearchTree& vertexSet,
                               const KtArray<KagSliderGroup*>& sliderGroups) {
    // The vertices have to exist first: setTextureCoords sizes its array by their count.
    KagPolygon::build(model, vertexSet, sliderGroups);
    swapped = model.swapped;
    setTextureCoords(model.textureCoords);
}

void KagTexturedPolygon::setTextureCoords(const KtArray<KaTextureCoords>& coords) {
    textureCoords.resize(0);
    textureCoords.resize(vertices.count());
    for (int i = 0; i < vertices.count() && i < coords.count(); ++i) {
        textureCoords[i].s = coords[i].s;
        textureCoords[i].t = coords[i].t;
    }
}

void KagTexturedPolygon::_issueTextured(bool useFacetNormal) const {
    static const float none[2] = {0.0f, 0.0f};
    glBegin(GL_POLYGON);
    if (useFacetNormal)
        glNormal3fv(&facetNormal.x);
    for (int i = 0; i < vertices.count(); ++i) {
        if (!useFacetNormal)
            glNormal3fv(&vertices[i]->normal.x);
        glTexCoord2fv(i < textureCoords.count() ? &textureCoords[i].s : none);
        glVertex3fv(&vertices[i]->x);
    }
    glEnd();
}

void KagTexturedPolygon::drawSmooth() const {
    const int n = vertices.count();
    // An empty loop leaves here too, before the centroid is divided by n.
    if (!swapped || n == 0) {
        _issueTextured(false);
        return;
    }
    KtPoint centroid;
    for (int i = 0; i < n; ++i) {
        centroid.x += vertices[i]->x;
        centroid.y += vertices[i]->y;
        centroid.z += vertices[i]->z;
    }
    centroid = KtPoint(centroid.x / n, centroid.y / n, centroid.z / n);
    // The facing matrix depends on the current modelview matrix, so it is worked out at each draw
    // and loaded inside a push and pop that keep it from later drawing.
    const uint16_t depth = KgPushMatrix();
    float modelview[16], facing[16];
    KgGetModelviewMatrix(modelview);
    KagFacingMatrix(modelview, centroid, facing);
    KgLoadMatrix(facing);
    _issueTextured(false);
    KgPopMatrix(depth);
}

void KagTexturedPolygon::drawFlat() const {
    static const float none[2] = {0.0f, 0.0f};
    KgBeginPolygon();
    KgNormal3fv(&facetNormal.x);
    for (int i = 0; i < vertices.count(); ++i) {
        KgTexCoord2fv(i < textureCoords.count() ? &textureCoords[i].s : none);
        KgVertex3fv(&vertices[i]->x);
    }
    KgEnd();
}

void KagTexturedPolygon::flip() {
    KagPolygon::flip();
    // Without this, each vertex of the reversed loop would take the texture coordinates of the one
    // opposite it in the order.
    KagReverse(textureCoords);
}

// KagFlexiblePolygon.

KagFlexiblePolygon::~KagFlexiblePolygon() {
    // Deletes just the replacements made in build; the vertices found in the shared set may still
    // be in use by other polygons.
    _own.deleteAll();
}

void KagFlexiblePolygon::build(const KaFlexPolygon& model, KtSearchTree& vertexSet,
                               const KtArray<KagSliderGroup*>& sliderGroups) {
    vertices.resize(0);
    for (int i = 0; i < model.vertices.count(); ++i) {
        KagFlexibleVertex* made =
            new KagFlexibleVertex(model.vertices[i], sliderGroups, model.vertices[i].mode);
        KagVertex* found = KagShareVertex(made, vertexSet);
        // When the set returns the new vertex itself, or another flexible one, it is used as it
        // is; only a plain vertex needs a replacement, which stays outside the set and so is not
        // found by later polygons.
        if (found != made && !dynamic_cast<KagFlexibleVertex*>(found)) {
            // The set's vertex at this place is a plain one: this polygon keeps a vertex of
            // its own instead (KagShareVertex deleted the first one).
            found = new KagFlexibleVertex(model.vertices[i], sliderGroups, model.vertices[i].mode);
            _own.append(found);
        }
        vertices.append(found);
    }
    facetNormal = KagNewellNormal(vertices.items(), vertices.count());
}

void KagFlexiblePolygon::drawSmooth() const {
    drawLoopSmooth(vertices);
}

void KagFlexiblePolygon::drawFlat() const {
    drawLoopFlat(vertices, facetNormal);
}

void KagFlexiblePolygon::drawOutline() const {
    drawLoopOutline(vertices);
}
