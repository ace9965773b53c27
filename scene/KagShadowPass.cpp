#include "scene/KagShadowPass.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gl/KgExtensions.h"
#include "gl/KgGL.h"
#include "gl/KgGLConfig.h"
#include "math/KtColor.h"
#include "model/KaLight.h"
#include "scene/KagBodyShadow.h"
#include "scene/KagMaterial.h"
#include "scene/KagSceneLights.h"
#include "scene/KagVertex.h"

namespace {

// A light moving by less than this in every body-space component keeps its lit flags.
constexpr float kLightMoveTolerance = 0.001f;

void transformHomogeneous(KaLightPosAttr& out, const KtHomogenCoord& p, const KtCoordSystem& m) {
    const float* a = m.m;
    out.set(p.x * a[0] + p.y * a[4] + p.z * a[8] + p.w * a[12],
            p.x * a[1] + p.y * a[5] + p.z * a[9] + p.w * a[13],
            p.x * a[2] + p.y * a[6] + p.z * a[10] + p.w * a[14],
            p.x * a[3] + p.y * a[7] + p.z * a[11] + p.w * a[15]);
}

// A light this far from the eye, in any component, is taken as a light at infinity in its
// direction: no body's position changes the direction to it at float precision, and the
// volume's coordinates would reach products beyond the float range in the rasteriser, which
// then drops the volume and the shadow with it.
constexpr double kFarthestPointLight = 1e15;

// The light as the volumes take it: a point light with w = 1 (the volumes run from its
// x, y, z, which a w of another size or sign, the same light to GL, would move or turn
// around), a light at infinity with w = 0 and its direction within the float range. A light
// with a component that is not a number, or infinite, has no place or direction and casts no
// volume, as a light at infinity with no direction does.
KaLightPosAttr volumeLight(const KtHomogenCoord& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w))
        return KaLightPosAttr(0, 0, 0, 0);
    double x = p.x, y = p.y, z = p.z;
    if (p.w != 0) {
        x /= p.w, y /= p.w, z /= p.w;
        if (std::max({std::fabs(x), std::fabs(y), std::fabs(z)}) <= kFarthestPointLight)
            return KaLightPosAttr(float(x), float(y), float(z), 1);
    }
    const double largest = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
    if (largest <= kFarthestPointLight)
        return KaLightPosAttr(float(x), float(y), float(z), 0);
    return KaLightPosAttr(float(x / largest), float(y / largest), float(z / largest), 0);
}

KtPoint xyz(const KtHomogenCoord& h) {
    return KtPoint(h.x, h.y, h.z);
}

// Lit test of a plane through point p with normal n against a homogeneous light.
bool facesLight(const KtPoint& n, const KtPoint& p, const KtHomogenCoord& light) {
    return n.dot(xyz(light)) - n.dot(p) * light.w >= 0;
}

KtPoint newellNormal(const std::vector<KagVertex*>& loop) {
    KtPoint n;
    if (loop.empty())
        return n;
    const KtPoint* prev = loop.back();
    for (const KagVertex* v : loop) {
        const KtPoint& cur = *v;
        n.x += (prev->y - cur.y) * (prev->z + cur.z);
        n.y += (prev->z - cur.z) * (prev->x + cur.x);
        n.z += (prev->x - cur.x) * (prev->y + cur.y);
        prev = &cur;
    }
    return n;
}

// A convex polygon clipped in place: the near-plane rectangle gains at most one corner a plane,
// and it meets at most 6 face planes and 24 edge planes of a box (4 + 30 corners).
struct ClipPolygon {
    KtPoint points[40];
    int count = 0;
};

// Keeps the part of a convex polygon on the side the normal points to (points on the plane
// stay); answers whether anything is left.
bool clipToPlane(ClipPolygon& polygon, const KtPoint& point, const KtPoint& normal) {
    ClipPolygon out;
    const int n = polygon.count;
    for (int i = 0; i < n; ++i) {
        const KtPoint& a = polygon.points[i];
        const KtPoint& b = polygon.points[(i + 1) % n];
        const float da = normal.dot(a - point);
        const float db = normal.dot(b - point);
        if (da >= 0)
            out.points[out.count++] = a;
        if ((da >= 0) != (db >= 0)) {
            const float t = da / (da - db);
            out.points[out.count++] = a + (b - a) * t;
        }
    }
    polygon = out;
    return polygon.count >= 3;
}

void vertex4(const KtPoint& p, float w) {
    glVertex4f(p.x, p.y, p.z, w);
}

// Whether the arrays hold the mesh's vertices where they are now.
bool samePositions(const KagShadowMesh& mesh, const KagShadowArrays& arrays) {
    if (!arrays.positionsValid || arrays.positions.size() < 4 * mesh.vertices.size())
        return false;
    const float* p = arrays.positions.data();
    for (const KagVertex* v : mesh.vertices) {
        if (p[0] != v->x || p[1] != v->y || p[2] != v->z)
            return false;
        p += 4;
    }
    return true;
}

void visitPrepare(KagShadowPass& pass, KagBodyShadowData& data) {
    pass.prepareBody(data);
}

void visitDraw(KagShadowPass& pass, KagBodyShadowData& data) {
    pass.drawBody(data);
}

// The six faces of an axis-aligned box as corner numbers (bit 0 x, bit 1 y, bit 2 z: 0 the
// minimum, 1 the maximum), wound counter-clockwise seen from outside, with their outward axes.
struct BoxFace {
    int corners[4];
    int axis;
    float sign;
};
constexpr BoxFace kBoxFaces[6] = {
    {{0, 4, 6, 2}, 0, -1}, {{1, 3, 7, 5}, 0, 1},  {{0, 1, 5, 4}, 1, -1},
    {{2, 6, 7, 3}, 1, 1},  {{0, 2, 3, 1}, 2, -1}, {{4, 5, 7, 6}, 2, 1},
};

// The box face other than `self` that holds the edge b -> a.
int boxNeighbour(int self, int a, int b) {
    for (int f = 0; f < 6; ++f) {
        if (f == self)
            continue;
        for (int k = 0; k < 4; ++k)
            if (kBoxFaces[f].corners[k] == b && kBoxFaces[f].corners[(k + 1) % 4] == a)
                return f;
    }
    return -1;
}

} // namespace

bool KagShadowPass::faceIsLit(const KagShadowFace& face, const KaLightPosAttr& light) {
    if (face.storedNormal && light.w == 0)
        return face.storedNormal->dot(xyz(light)) >= 0; // the point term vanishes
    if (face.vertices.empty())
        return false;
    const KtPoint n = face.storedNormal ? *face.storedNormal : newellNormal(face.vertices);
    const KtPoint& p = face.storedNormal ? *face.vertices.front() : *face.vertices.back();
    return facesLight(n, p, light);
}

void KagShadowPass::prepare(const KaLight& light) {
    const KaLightPosAttr* position = light.positionAttr();
    const KaLightPosAttr here = position ? *position : KaLightPosAttr(0, 0, 0, 0);
    if (light.eyeFixed || !scene) {
        const KaLightPosAttr taken = volumeLight(here);
        _eyeLight.set(taken.x, taken.y, taken.z, taken.w);
    } else {
        KtCoordSystem modelview;
        KgGetModelviewMatrix(modelview.m);
        KtCoordSystem toEye;
        KtCoordSystemMultiply(toEye, scene->shadowPlacement(), modelview);
        KaLightPosAttr inEye;
        transformHomogeneous(inEye, volumeLight(here), toEye);
        const KaLightPosAttr taken = volumeLight(inEye);
        _eyeLight.set(taken.x, taken.y, taken.z, taken.w);
    }
    lightPosition = &_eyeLight;
    showVolumes = light.showsVolumes;
    lightColor = light.diffuseAttr();
    if (scene)
        scene->forEachShadowBody(*this, visitPrepare);
    lightPosition = nullptr;
    inverseModelview = nullptr;
}

void KagShadowPass::drawVolumes() {
    if (scene)
        scene->forEachShadowBody(*this, visitDraw);
}

void KagShadowPass::setFrustum(const KgGLConfig& view) {
    left = view.left;
    right = view.right;
    bottom = view.bottom;
    top = view.top;
    nearZ = view.closest;
    farZ = view.farthest;
}

void KagShadowPass::prepareBody(KagBodyShadowData& data) {
    if (!lightPosition)
        return;
    KtCoordSystem modelview;
    KgGetModelviewMatrix(modelview.m);
    _inverse.setOrthogonalInverse(modelview);
    KaLightPosAttr bodyLight;
    transformHomogeneous(bodyLight, *lightPosition, _inverse);
    KaLightPosAttr& stored = data.lightPosition;
    // Data never prepared still carries its starting w of -1 and the silhouette flags it was
    // built with, so all of them are set the first time.
    const bool firstTime = stored.w == -1;
    const bool moved = std::fabs(bodyLight.x - stored.x) >= kLightMoveTolerance ||
                       std::fabs(bodyLight.y - stored.y) >= kLightMoveTolerance ||
                       std::fabs(bodyLight.z - stored.z) >= kLightMoveTolerance ||
                       std::fabs(bodyLight.w - stored.w) >= kLightMoveTolerance;
    if (moved)
        stored.set(bodyLight.x, bodyLight.y, bodyLight.z, bodyLight.w);
    inverseModelview = &_inverse;
    bodyLightPosition = &stored;
    // The faces are walked in the record's order, which is the order they were allocated in:
    // the meshes list theirs in the order they were reached, which jumps through memory. A
    // face with a stored normal keeps its flag until the light moves; the others deform and
    // are tested every time.
    _changed.clear();
    for (auto& owned : data.faces) {
        KagShadowFace* face = owned.get();
        if (!moved && face->storedNormal)
            continue;
        const bool lit = faceIsLit(*face, stored);
        if (lit != face->lit) {
            face->lit = lit;
            _changed.push_back(face);
        }
    }
    if (firstTime) {
        for (auto& face : data.faces)
            for (KagShadowEdge& e : face->edges)
                e.silhouette = !e.neighbour || e.neighbour->lit != face->lit;
    } else {
        // Only edges along a face whose flag changed can change: its own and the matching
        // edges of its neighbours.
        for (KagShadowFace* face : _changed)
            for (KagShadowEdge& e : face->edges) {
                e.silhouette = !e.neighbour || e.neighbour->lit != face->lit;
                if (e.neighbour)
                    for (KagShadowEdge& back : e.neighbour->edges)
                        if (back.neighbour == face)
                            back.silhouette = back.neighbour->lit != e.neighbour->lit;
            }
    }
    for (auto& mesh : data.meshes) {
        mesh->depthFailNeeded = nearPlaneTest(*mesh);
        // The arrays are made again when the mesh is next drawn if its flags may have changed
        // or a vertex has moved; else the frame draws what the last one did.
        KagShadowArrays& arrays = mesh->arrays;
        if (moved || !mesh->allNormalsStored || !samePositions(*mesh, arrays)) {
            arrays.positionsValid = false;
            arrays.partsUsed = 0;
        }
    }
}

bool KagShadowPass::nearPlaneTest(const KagShadowMesh& mesh) const {
    if (!mesh.closed)
        return true;
    if (!inverseModelview || !bodyLightPosition)
        return true;
    const KaLightPosAttr& light = *bodyLightPosition;

    ClipPolygon rect;
    rect.count = 4;
    rect.points[0] = KtPoint(left, top, -nearZ);
    rect.points[1] = KtPoint(left, bottom, -nearZ);
    rect.points[2] = KtPoint(right, bottom, -nearZ);
    rect.points[3] = KtPoint(right, top, -nearZ);
    for (int i = 0; i < rect.count; ++i)
        rect.points[i] *= *inverseModelview;

    // The box over the start vertices of all edges: edge j of a face starts at its vertex j,
    // so these are the faces' vertices, each taken once.
    if (mesh.vertices.empty())
        return false;
    KtPoint lo = *mesh.vertices.front(), hi = lo;
    for (const KagVertex* v : mesh.vertices) {
        lo.x = std::min(lo.x, v->x);
        lo.y = std::min(lo.y, v->y);
        lo.z = std::min(lo.z, v->z);
        hi.x = std::max(hi.x, v->x);
        hi.y = std::max(hi.y, v->y);
        hi.z = std::max(hi.z, v->z);
    }

    KtPoint corners[8];
    for (int c = 0; c < 8; ++c)
        corners[c] = KtPoint(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z);
    bool lit[6];
    KtPoint normals[6];
    for (int f = 0; f < 6; ++f) {
        KtPoint n;
        (&n.x)[kBoxFaces[f].axis] = kBoxFaces[f].sign;
        normals[f] = n;
        lit[f] = facesLight(n, corners[kBoxFaces[f].corners[0]], light);
    }
    // Beyond every lit face, away from the light.
    for (int f = 0; f < 6; ++f)
        if (lit[f] && !clipToPlane(rect, corners[kBoxFaces[f].corners[0]], normals[f] * -1.0f))
            return false;
    // Inside the planes the silhouette edges sweep away from the light.
    for (int f = 0; f < 6; ++f) {
        if (!lit[f])
            continue;
        for (int k = 0; k < 4; ++k) {
            const int a = kBoxFaces[f].corners[k], b = kBoxFaces[f].corners[(k + 1) % 4];
            const int across = boxNeighbour(f, a, b);
            if (across >= 0 && lit[across])
                continue;
            const KtPoint& A = corners[a];
            const KtPoint& B = corners[b];
            KtPoint n = KtCrossProduct(B - A, A * light.w - xyz(light));
            const float len = n.length();
            if (len > 0)
                n = n * (1.0f / len);
            if (!clipToPlane(rect, A, n))
                return false;
        }
    }
    return true;
}

void KagShadowPass::drawBody(KagBodyShadowData& data) {
    bodyLightPosition = &data.lightPosition;
    for (auto& mesh : data.meshes) {
        const bool inDepthPassGroup = mesh->closed && !mesh->depthFailNeeded;
        if (!bothGroups && inDepthPassGroup != depthPassGroup)
            continue;
        if (showVolumes) {
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            KgColorMask(true, true, true, true);
            uint32_t mask = 0, value = 0;
            KgGetColorOverride(mask, value);
            KgSetColorOverride(0xff000000u, 0x3f000000u);
            const uint32_t colour =
                lightColor ? uint32_t(KtPackRGB(lightColor->r, lightColor->g, lightColor->b))
                           : 0xffffffu;
            KgColor(colour, 255);
            KgBlendFunc(6, 7);
            drawMesh(*mesh);
            KgSetColorOverride(mask, value);
            glPopAttrib();
        } else {
            drawMesh(*mesh);
        }
    }
}

namespace {

// About 8,000 triangles of volume a batch.
constexpr size_t kFlushIndices = 24000;

// The kinds of part a triangle list holds, with the culling flag and the kind of light.
constexpr unsigned kSides = 1, kLightCap = 2, kBiasedCap = 4, kFarCap = 8, kCulling = 16,
                   kPointLight = 32;

// A convex polygon as the triangles GL makes of it: a fan about the first corner, each
// triangle starting at its second corner, so that the counts and depths are those of the same
// polygon drawn as one primitive.
template <class Corner> void addPolygon(std::vector<uint32_t>& out, size_t n, Corner corner) {
    for (size_t i = 0; i + 2 < n; ++i) {
        out.push_back(corner(i + 1));
        out.push_back(corner(i + 2));
        out.push_back(corner(0));
    }
}

// Fills the positions: the vertices with w = 1, then for a point light each vertex's point at
// infinity straight away from it, for a light at infinity the one point opposite it.
void fillPositions(const KagShadowMesh& mesh, KagShadowArrays& arrays, const KaLightPosAttr& light) {
    const size_t n = mesh.vertices.size();
    const bool point = light.w != 0;
    arrays.positions.resize(4 * (point ? 2 * n : n + 1));
    float* near = arrays.positions.data();
    float* far = near + 4 * n;
    for (const KagVertex* v : mesh.vertices) {
        near[0] = v->x, near[1] = v->y, near[2] = v->z, near[3] = 1;
        near += 4;
        if (point) {
            far[0] = v->x - light.x, far[1] = v->y - light.y, far[2] = v->z - light.z, far[3] = 0;
            far += 4;
        }
    }
    if (!point)
        far[0] = -light.x, far[1] = -light.y, far[2] = -light.z, far[3] = 0;
    arrays.light[0] = light.x, arrays.light[1] = light.y, arrays.light[2] = light.z;
    arrays.light[3] = light.w;
    arrays.positionsValid = true;
}

// The triangle lists of one combination of parts, in the order the parts are drawn: per face
// its caps, then its silhouette sides.
void buildParts(const KagShadowMesh& mesh, unsigned key, KagShadowArrays::Parts& parts) {
    parts.key = key;
    parts.biasedCap.clear();
    parts.triangles.clear();
    const uint32_t n = uint32_t(mesh.vertices.size());
    const bool point = key & kPointLight;
    const uint32_t opposite = n; // the single far point of a light at infinity
    auto farOf = [n](uint32_t corner) { return corner + n; };
    const uint32_t* corners = mesh.corners.data();
    if (key & kLightCap) {
        std::vector<uint32_t>& cap = key & kBiasedCap ? parts.biasedCap : parts.triangles;
        const uint32_t* c = corners;
        for (const KagShadowFace* face : mesh.faces) {
            const size_t count = face->vertices.size();
            if (!face->lit && count >= 3)
                addPolygon(cap, count, [&](size_t i) { return c[count - 1 - i]; });
            c += count;
        }
    }
    std::vector<uint32_t>& out = parts.triangles;
    const uint32_t* c = corners;
    for (const KagShadowFace* face : mesh.faces) {
        const size_t count = face->vertices.size();
        const uint32_t* own = c;
        c += count;
        const bool polygon = count >= 3;
        const bool farCap = (key & kFarCap) && point && polygon;
        if (face->lit) {
            if (key & kCulling)
                continue;
            if ((key & kLightCap) && polygon)
                addPolygon(out, count, [&](size_t i) { return own[i]; });
            if (farCap)
                addPolygon(out, count, [&](size_t i) { return farOf(own[count - 1 - i]); });
        } else if (farCap) {
            addPolygon(out, count, [&](size_t i) { return farOf(own[i]); });
        }
        if (!(key & kSides))
            continue;
        for (size_t j = 0; j < count; ++j) {
            if (!face->edges[j].silhouette)
                continue;
            // The side runs from the edge to infinity, wound to face out of the volume.
            uint32_t a = own[j], b = own[(j + 1) % count];
            if (face->lit)
                std::swap(a, b);
            if (point) {
                const uint32_t quad[4] = {a, b, farOf(b), farOf(a)};
                addPolygon(out, 4, [&](size_t i) { return quad[i]; });
            } else {
                out.push_back(a);
                out.push_back(b);
                out.push_back(opposite);
            }
        }
    }
}

// Copies the lists into 16 bits where the positions allow it.
void shortenParts(KagShadowArrays::Parts& parts, size_t positions) {
    parts.shortBiasedCap.clear();
    parts.shortTriangles.clear();
    if (positions > 65536)
        return;
    parts.shortBiasedCap.assign(parts.biasedCap.begin(), parts.biasedCap.end());
    parts.shortTriangles.assign(parts.triangles.begin(), parts.triangles.end());
}

// The triangles of one list; the index range is given so that GL need not scan the list for it.
void drawTriangles(const std::vector<uint32_t>& indices, const std::vector<uint16_t>& shortIndices,
                   size_t positions) {
    if (indices.empty())
        return;
    const GLuint last = GLuint(positions - 1);
    if (!shortIndices.empty())
        glDrawRangeElements(GL_TRIANGLES, 0, last, GLsizei(shortIndices.size()), GL_UNSIGNED_SHORT,
                            shortIndices.data());
    else
        glDrawRangeElements(GL_TRIANGLES, 0, last, GLsizei(indices.size()), GL_UNSIGNED_INT,
                            indices.data());
}

} // namespace

void KagShadowPass::drawEdges(const KagShadowMesh& mesh) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    KgColorMask(true, true, true, true);
    KgColor(0xff00ff, 255);
    glBegin(GL_LINES);
    for (const KagShadowFace* face : mesh.faces) {
        if (face->lit && culling)
            continue;
        for (const KagShadowEdge& e : face->edges)
            if (e.silhouette) {
                vertex4(*e.start, 1);
                vertex4(*e.end, 1);
            }
    }
    glEnd();
    glPopAttrib();
}

void KagShadowPass::flush() {
    glFlush();
    _sentSinceFlush = 0;
}

void KagShadowPass::drawMesh(const KagShadowMesh& mesh) {
    if (!bodyLightPosition)
        return;
    const KaLightPosAttr& light = *bodyLightPosition;
    // The arrays are the pass's working storage; the mesh's faces and flags are only read.
    KagShadowArrays& arrays = const_cast<KagShadowMesh&>(mesh).arrays;
    if (!arrays.positionsValid || arrays.light[0] != light.x || arrays.light[1] != light.y ||
        arrays.light[2] != light.z || arrays.light[3] != light.w) {
        fillPositions(mesh, arrays, light);
        arrays.partsUsed = 0;
    }
    const unsigned key = (sides ? kSides : 0u) | (lightCap ? kLightCap : 0u) |
                         (lightCap && lightCapBias ? kBiasedCap : 0u) | (farCap ? kFarCap : 0u) |
                         (culling ? kCulling : 0u) | (light.w != 0 ? kPointLight : 0u);
    KagShadowArrays::Parts* parts = nullptr;
    for (size_t i = 0; i < arrays.partsUsed && !parts; ++i)
        if (arrays.parts[i].key == key)
            parts = &arrays.parts[i];
    if (!parts) {
        if (arrays.partsUsed == arrays.parts.size())
            arrays.parts.emplace_back();
        parts = &arrays.parts[arrays.partsUsed++];
        buildParts(mesh, key, *parts);
        shortenParts(*parts, arrays.positions.size() / 4);
    }
    const size_t positions = arrays.positions.size() / 4;

    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, arrays.positions.data());
    if (!parts->biasedCap.empty()) {
        KgMatrixMode(1);
        const uint16_t depth = KgPushMatrix();
        KtCoordSystem projection;
        KgGetProjectionMatrix(projection.m);
        KgDepthShiftMatrix(projection, -1);
        KgLoadMatrix(projection.m);
        KgMatrixMode(0);
        drawTriangles(parts->biasedCap, parts->shortBiasedCap, positions);
        KgMatrixMode(1);
        KgPopMatrix(depth);
        KgMatrixMode(0);
    }
    drawTriangles(parts->triangles, parts->shortTriangles, positions);
    glDisableClientState(GL_VERTEX_ARRAY);
    // The volumes of a frame are long lists of large triangles. Handing them to GL in batches
    // lets a rasteriser that works apart from this thread (a GPU, or the threads of a software
    // renderer, which otherwise start only at the end of the frame) fill one batch while the
    // next is being sent; a flush changes no pixel.
    _sentSinceFlush += parts->triangles.size() + parts->biasedCap.size();
    if (_sentSinceFlush >= kFlushIndices)
        flush();
    if (showEdges && sides)
        drawEdges(mesh);
}

void KagShadowPass::stencilSequence(int mode) {
    // Shown volumes and edges are drawn one face a draw as ever, so that they look the same.
    int64_t w = 0, h = 0;
    KgViewportSize(w, h);
    if (twoSidedStencil && !showVolumes && !showEdges && w > 0 && h > 0 &&
        KgHasSeparateStencil()) {
        twoSidedSequence(mode, w, h);
        return;
    }
    struct Step {
        GLenum culled;
        int groups; // 1 depth-pass group, 2 the other group, 3 both in turn
        bool sides, lightCap, bias, farCap;
        GLenum fail, depthFail, depthPass;
    };
    static const Step twoSteps[] = {
        {GL_FRONT, 3, true, true, true, true, GL_KEEP, GL_INCR, GL_KEEP},
        {GL_BACK, 3, true, true, true, true, GL_KEEP, GL_DECR, GL_KEEP},
    };
    static const Step oneSteps[] = {
        {GL_BACK, 1, true, false, false, false, GL_KEEP, GL_KEEP, GL_INCR},
        {GL_FRONT, 1, true, false, false, false, GL_KEEP, GL_KEEP, GL_DECR},
        {GL_FRONT, 2, false, true, false, true, GL_KEEP, GL_INCR, GL_INCR},
        {GL_FRONT, 2, true, false, false, false, GL_KEEP, GL_INCR, GL_KEEP},
        {GL_BACK, 2, false, true, false, false, GL_KEEP, GL_DECR, GL_KEEP},
        {GL_BACK, 2, true, false, false, false, GL_KEEP, GL_DECR, GL_KEEP},
    };
    const Step* steps = mode == 2 ? twoSteps : oneSteps;
    const int count = mode == 2 ? 2 : 6;
    for (int i = 0; i < count; ++i) {
        const Step& s = steps[i];
        glCullFace(s.culled);
        glStencilOp(s.fail, s.depthFail, s.depthPass);
        sides = s.sides;
        lightCap = s.lightCap;
        lightCapBias = s.bias;
        farCap = s.farCap;
        if (s.groups & 1) {
            depthPassGroup = true;
            drawVolumes();
        }
        if (s.groups & 2) {
            depthPassGroup = false;
            drawVolumes();
        }
    }
    glCullFace(GL_BACK);
    sides = lightCap = lightCapBias = farCap = depthPassGroup = false;
}

namespace {

// One quad over the whole w x h viewport, just in front of the near plane, in pixel
// coordinates; both matrices are left as they were.
void drawViewportQuad(int64_t w, int64_t h) {
    KgMatrixMode(1);
    const uint16_t projection = KgPushMatrix();
    KgMatrixMode(0);
    const uint16_t modelview = KgPushMatrix();
    KgLoadIdentity();
    KgSetPixelProjection(0, float(w), 0, float(h));
    KgBeginPolygon();
    glVertex3f(0, 0, 1e-4f);
    glVertex3f(float(w), 0, 1e-4f);
    glVertex3f(float(w), float(h), 1e-4f);
    glVertex3f(0, float(h), 1e-4f);
    KgEnd();
    KgPopMatrix(modelview);
    KgMatrixMode(1);
    KgPopMatrix(projection);
    KgMatrixMode(0);
}

// Applies `op` to the stencil value of every pixel of the w x h viewport that passes `func`
// against `ref`, writing the bits of `writeMask` only, by one pixel-projected quad that nothing
// but the stencil test holds back; matrices and enables are as they were afterwards.
void stencilOverViewport(GLenum func, GLint ref, GLenum op, GLuint writeMask, int64_t w,
                         int64_t h) {
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_STIPPLE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glStencilFunc(func, ref, 0xFFu);
    glStencilMask(writeMask);
    glStencilOp(GL_KEEP, op, op);
    drawViewportQuad(w, h);
    glPopAttrib();
}

// Stencil values carry a count c as 128 + c while faces are counted in one draw.
constexpr GLint kCountZero = 128;

// Turns a count c into 128 + c, the form the two-sided draws count in, and 128 + c back into
// c: flipping the top bit does both.
void flipCountZero(int64_t w, int64_t h) {
    stencilOverViewport(GL_ALWAYS, 0, GL_INVERT, 0x80u, w, h);
}

// Sets counts below 0 (values under 128) to 0, as counting that stops at 0 leaves them.
void clampCountsAtZero(int64_t w, int64_t h) {
    stencilOverViewport(GL_GREATER, kCountZero, GL_REPLACE, 0xFFu, w, h);
}

} // namespace

void KagShadowPass::twoSidedSequence(int mode, int64_t w, int64_t h) {
    // The steps of the one-face sequence merged where they draw the same parts: front faces
    // take the operations of the step that culled back faces, back faces those of the step
    // that culled front faces, so every volume triangle goes through GL once instead of twice.
    // Faces of one draw reach a pixel in any order, so the counts wrap instead of stopping at 0;
    // they run from 128 (a count of 0) and every group of steps ends with the counts below 0
    // set to 0, which leaves every pixel the count the one-face sequence leaves, as long as a
    // group's count at a pixel stays within -128 to 127 (the one-face sequence itself stops at
    // 255). A step without front operations culls the front faces instead.
    struct Step {
        int groups; // 1 depth-pass group, 2 the other group, 3 both in one walk
        bool sides, lightCap, bias, farCap;
        GLenum frontDepthFail, frontDepthPass, backDepthFail, backDepthPass;
        bool frontCulled, groupEnds;
    };
    static const Step twoSteps[] = {
        {3, true, true, true, true, GL_DECR_WRAP, GL_KEEP, GL_INCR_WRAP, GL_KEEP, false, true},
    };
    static const Step oneSteps[] = {
        {1, true, false, false, false, GL_KEEP, GL_INCR_WRAP, GL_KEEP, GL_DECR_WRAP, false, true},
        {2, false, true, false, false, GL_DECR_WRAP, GL_KEEP, GL_INCR_WRAP, GL_INCR_WRAP, false,
         false},
        {2, false, false, false, true, GL_KEEP, GL_KEEP, GL_INCR_WRAP, GL_INCR_WRAP, true, false},
        {2, true, false, false, false, GL_DECR_WRAP, GL_KEEP, GL_INCR_WRAP, GL_KEEP, false, true},
    };
    const Step* steps = mode == 2 ? twoSteps : oneSteps;
    const int count = mode == 2 ? 1 : 4;
    flipCountZero(w, h);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilMask(~0u);
    for (int i = 0; i < count; ++i) {
        const Step& s = steps[i];
        if (s.frontCulled) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
        KgStencilOpSeparate(GL_FRONT, GL_KEEP, s.frontDepthFail, s.frontDepthPass);
        KgStencilOpSeparate(GL_BACK, GL_KEEP, s.backDepthFail, s.backDepthPass);
        sides = s.sides;
        lightCap = s.lightCap;
        lightCapBias = s.bias;
        farCap = s.farCap;
        bothGroups = s.groups == 3;
        depthPassGroup = s.groups == 1;
        drawVolumes();
        if (s.groupEnds) {
            clampCountsAtZero(w, h);
            glStencilFunc(GL_ALWAYS, 0, ~0u);
            glStencilMask(~0u);
        }
    }
    flipCountZero(w, h);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilMask(~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    sides = lightCap = lightCapBias = farCap = depthPassGroup = bothGroups = false;
}

void KagShadowPass::renderLights(const KagSceneLights& lights, const KgGLConfig& view,
                                 const KagShadowSettings& settings) {
    // What is drawn so far is filled while the first light's volumes are made and sent.
    flush();
    float ambient[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const float none[4] = {0, 0, 0, 0};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glEnable(GL_BLEND);
    glEnable(GL_STENCIL_TEST);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    for (int slot = 0; slot < lights.count(); ++slot)
        if (const KagLight* l = lights[slot])
            if (!l->shadow && slot < 8)
                KgDisableLight(slot);
    // Light is added only where a body is drawn again, so volume counts outside those bodies'
    // window rectangle are never read; leaving them out there spares the rasteriser the long
    // volume triangles that run off towards where the volumes meet at infinity.
    int bodiesRect[4] = {0, 0, 0, 0};
    const bool limitCounting = settings.mode != 2 && countInBodiesRect && scene &&
                               scene->bodiesWindowRect(bodiesRect);
    if (limitCounting && glIsEnabled(GL_SCISSOR_TEST)) {
        GLint box[4];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        const int x0 = std::max(bodiesRect[0], box[0]), y0 = std::max(bodiesRect[1], box[1]);
        const int x1 = std::min(bodiesRect[0] + bodiesRect[2], box[0] + box[2]);
        const int y1 = std::min(bodiesRect[1] + bodiesRect[3], box[1] + box[3]);
        bodiesRect[0] = x0, bodiesRect[1] = y0;
        bodiesRect[2] = std::max(0, x1 - x0), bodiesRect[3] = std::max(0, y1 - y0);
    }
    for (int slot = 0; slot < lights.count(); ++slot) {
        KagLight* light = lights[slot];
        if (!light || !light->on || !light->shadow)
            continue;
        glClear(GL_STENCIL_BUFFER_BIT);
        KgColorMask(false, false, false, false);
        glDisable(GL_LIGHTING);
        KgSetFlatShading(true);
        KagReleaseMaterial();
        if (light->eyeFixed || !scene) {
            light->apply(slot);
        } else {
            const uint16_t depth = KgPushMatrix();
            KgMultMatrix(scene->shadowPlacement().m);
            light->apply(slot);
            KgPopMatrix(depth);
        }
        setFrustum(view);
        prepare(*light);
        glEnable(GL_CULL_FACE);
        glStencilFunc(GL_ALWAYS, 0, ~0u);
        glStencilMask(~0u);
        // Volumes and edges shown in colour are seen everywhere.
        const bool scissored = limitCounting && !showVolumes && !showEdges;
        if (scissored) {
            glPushAttrib(GL_SCISSOR_BIT);
            glEnable(GL_SCISSOR_TEST);
            glScissor(bodiesRect[0], bodiesRect[1], bodiesRect[2], bodiesRect[3]);
        }
        stencilSequence(settings.mode);
        if (scissored)
            glPopAttrib();
        // The last volumes are filled while the light's own pass is sent.
        flush();
        if (settings.mode == 2) {
            KagDarkenShadowedPixels(settings.alpha);
        } else {
            // This light alone, added where no volume counted.
            glEnable(GL_LIGHTING);
            glStencilFunc(GL_EQUAL, 0, ~0u);
            glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glDepthFunc(GL_EQUAL);
            KgColorMask(true, true, true, true);
            KgSetFlatShading(false);
            if (settings.fogOn) {
                const float black[4] = {0, 0, 0, 1};
                glEnable(GL_FOG);
                glFogf(GL_FOG_DENSITY, settings.fogDensity);
                glFogfv(GL_FOG_COLOR, black);
            }
            if (scene)
                scene->drawBodiesOnly();
            glDisable(GL_FOG);
        }
        // This light's pass is filled while the next light's volumes are made.
        flush();
        glDepthFunc(GL_LESS);
        if (slot < 8)
            KgDisableLight(slot);
    }
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (int slot = 0; slot < lights.count() && slot < 8; ++slot)
        if (const KagLight* l = lights[slot])
            if (l->on)
                KgEnableLight(slot);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDepthMask(GL_TRUE);
}

uint16_t KagPushInfiniteFarProjection(const KgGLConfig& view) {
    const double l = view.left, r = view.right, b = view.bottom, t = view.top, n = view.closest;
    // The far-plane terms stay just inside -1 so that points at infinity still pass the depth
    // range after rounding.
    double m[16] = {0};
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -0.9998;
    m[11] = -1;
    m[14] = -1.9998 * n;
    KgMatrixMode(1);
    const uint16_t depth = KgPushMatrix();
    glLoadMatrixd(m);
    KgMatrixMode(0);
    return depth;
}

void KagDarkenShadowedPixels(float alpha) {
    int64_t w = 0, h = 0;
    KgViewportSize(w, h);
    if (w <= 0 || h <= 0)
        return; // nothing to darken, and no pixel projection of an empty view
    KgColorMask(true, true, true, true);
    KgDepthMask(false);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0);
    KgBlendFunc(6, 7);
    glStencilFunc(GL_NOTEQUAL, 0, ~0u);
    glColor4f(0, 0, 0, alpha);
    drawViewportQuad(w, h);
    glStencilMask(~0u);
    glEnable(GL_DEPTH_TEST);
}
