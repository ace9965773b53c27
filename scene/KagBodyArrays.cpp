// The body's vertex-array path: the corner-key table that gives every element corner its array
// vertex (smooth and flat), the shared arrays with the update lists of moving vertices, the
// render elements built over them, the animated-geometry shortcut and the two draw loops.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "gl/KgExtensions.h"
#include "scene/KagBody.h"
#include "scene/KagBodyElement.h"
#include "scene/KagPolygon.h"
#include "scene/KagRenderElement.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

namespace {

// Float components compare in order: one that is neither less nor greater than the other passes
// to the next component. NaN (from degenerate geometry) sorts after every number and equal to
// NaN, so the order stays strict and a key registered with NaN is found again. -1, 0 or 1.
int compareFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i) {
        const bool aNaN = std::isnan(a[i]), bNaN = std::isnan(b[i]);
        if (aNaN || bNaN) {
            if (aNaN != bNaN)
                return aNaN ? 1 : -1;
            continue;
        }
        if (a[i] < b[i])
            return -1;
        if (b[i] < a[i])
            return 1;
    }
    return 0;
}

template <class P> int comparePointers(const P* a, const P* b) {
    return std::less<const P*>()(a, b) ? -1 : std::less<const P*>()(b, a) ? 1 : 0;
}

// Vertex, s, t, normal x, y, z.
struct StaticKey {
    const KagVertex* v;
    float f[5];
    bool operator<(const StaticKey& o) const {
        const int c = comparePointers(v, o.v);
        return c != 0 ? c < 0 : compareFloats(f, o.f, 5) < 0;
    }
};

// Vertex, s, t.
struct SmoothKey {
    KagVertex* v;
    float f[2];
    bool operator<(const SmoothKey& o) const {
        const int c = comparePointers(v, o.v);
        return c != 0 ? c < 0 : compareFloats(f, o.f, 2) < 0;
    }
};

// Vertex, s, t, polygon.
struct PolygonKey {
    KagVertex* v;
    float f[2];
    KagPolygon* polygon;
    bool operator<(const PolygonKey& o) const {
        int c = comparePointers(v, o.v);
        if (c == 0)
            c = compareFloats(f, o.f, 2);
        return c != 0 ? c < 0 : comparePointers(polygon, o.polygon) < 0;
    }
};

// Vertex, mesh, corner, s, t.
struct MeshKey {
    KagVertex* v;
    KagTMesh* mesh;
    int corner;
    float f[2];
    bool operator<(const MeshKey& o) const {
        int c = comparePointers(v, o.v);
        if (c == 0)
            c = comparePointers(mesh, o.mesh);
        if (c == 0)
            c = corner < o.corner ? -1 : o.corner < corner ? 1 : 0;
        return c != 0 ? c < 0 : compareFloats(f, o.f, 2) < 0;
    }
};

} // namespace

// The four ordered key sets with one index counter: indices are dense in order of first
// registration over the whole body.
struct KagCornerKeyTable {
    std::map<StaticKey, int> staticCorners;
    std::map<SmoothKey, int> movingSmooth;
    std::map<PolygonKey, int> movingPolygon;
    std::map<MeshKey, int> movingMesh;
    int counter = 0;

    template <class Key> int add(std::map<Key, int>& set, const Key& key) {
        auto found = set.emplace(key, counter);
        if (found.second)
            ++counter;
        return found.first->second;
    }

    // The smooth corner of a vertex with its texture coordinate.
    int smooth(KagVertex* v, float s, float t) {
        if (v->hasEffects())
            return add(movingSmooth, SmoothKey{v, {s, t}});
        return add(staticCorners, StaticKey{v, {s, t, v->normal.x, v->normal.y, v->normal.z}});
    }
    int flatStatic(KagVertex* v, float s, float t, const KtPoint& n) {
        return add(staticCorners, StaticKey{v, {s, t, n.x, n.y, n.z}});
    }
    int flatPolygon(KagVertex* v, float s, float t, KagPolygon* p, bool moving) {
        return moving ? add(movingPolygon, PolygonKey{v, {s, t}, p})
                      : flatStatic(v, s, t, p->facetNormal);
    }
    int flatMesh(KagVertex* v, float s, float t, KagTMesh* m, int corner, bool moving) {
        if (moving)
            return add(movingMesh, MeshKey{v, m, corner, {s, t}});
        const KtPoint n = corner < m->facetNormals.count() ? m->facetNormals[corner] : KtPoint();
        return flatStatic(v, s, t, n);
    }
};

namespace {

KaTextureCoords cornerCoords(const Kag_BodyElement* e, int j) {
    const KtArray<KaTextureCoords>* coords = nullptr;
    if (auto* p = dynamic_cast<const KagTexturedPolygon*>(e))
        coords = &p->textureCoords;
    else if (auto* m = dynamic_cast<const KagTexturedTMesh*>(e))
        coords = &m->textureCoords;
    KaTextureCoords c;
    if (coords && j < coords->count()) {
        c.s = (*coords)[j].s;
        c.t = (*coords)[j].t;
    }
    return c;
}

bool isPolygonType(int type) {
    return type == Kag_BodyElement::PolygonType || type == Kag_BodyElement::TexturedPolygonType;
}

bool isMeshType(int type) {
    return type == Kag_BodyElement::TMeshType || type == Kag_BodyElement::TexturedTMeshType;
}

// Registers both corners of every polygon and mesh corner; lines and bones give none.
void registerCorners(KagCornerKeyTable& table, Kag_BodyElement* e) {
    const bool moving = e->hasVertexEffects();
    if (isPolygonType(e->elementType())) {
        auto* p = dynamic_cast<KagPolygon*>(e);
        if (!p)
            return;
        for (int j = 0; j < p->vertices.count(); ++j) {
            const KaTextureCoords c = cornerCoords(e, j);
            table.smooth(p->vertices[j], c.s, c.t);
            table.flatPolygon(p->vertices[j], c.s, c.t, p, moving);
        }
    } else if (isMeshType(e->elementType())) {
        auto* m = dynamic_cast<KagTMesh*>(e);
        if (!m)
            return;
        for (int i = 0; i < m->vertices.count(); ++i) {
            const KaTextureCoords c = cornerCoords(e, i);
            table.smooth(m->vertices[i], c.s, c.t);
            table.flatMesh(m->vertices[i], c.s, c.t, m, i, moving);
        }
    }
}

// Array vertex `index` of the position and normal arrays takes a position and a normal.
void writeArrayVertex(float* positions, float* normals, int index, const KtPoint& p,
                      const KtPoint& n) {
    float* v = positions + 3 * size_t(index);
    float* w = normals + 3 * size_t(index);
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
    w[0] = n.x;
    w[1] = n.y;
    w[2] = n.z;
}

// ... and a texture coordinate.
void setEntry(KagBody& b, int index, const KtPoint& p, const KtPoint& n, float s, float t) {
    writeArrayVertex(b.vertexArray.items(), b.normalArray.items(), index, p, n);
    b.texCoordArray[2 * index] = s;
    b.texCoordArray[2 * index + 1] = t;
}

// A pending group of consecutive polygons (or textured polygons) of one material (and, for
// textured ones, one texture index).
struct PendingGroup {
    KagMaterial* material = nullptr;
    int textureIndex = 0;
    KtDArray<KagPolygon*> polygons;
};

int textureIndexOf(const KagPolygon& p) {
    auto* t = p.elementType() == Kag_BodyElement::TexturedPolygonType
                  ? dynamic_cast<const KagTexturedPolygon*>(&p)
                  : nullptr;
    return t ? t->textureIndex : 0;
}

void flushGroup(PendingGroup& group, bool textured, bool translucent, KagCornerKeyTable& table,
                std::vector<Kag_BodyRenderElement*>& out) {
    if (group.polygons.count() == 0) {
        group.material = nullptr;
        return;
    }
    KtDArray<int> offsets;
    KtDArray<unsigned> smooth, flat;
    int corners = 0;
    for (int k = 0; k < group.polygons.count(); ++k) {
        KagPolygon* p = group.polygons[k];
        offsets.append(corners);
        const bool moving = p->hasVertexEffects();
        for (int j = 0; j < p->vertices.count(); ++j, ++corners) {
            const KaTextureCoords c = textured ? cornerCoords(p, j) : KaTextureCoords();
            smooth.append(unsigned(table.smooth(p->vertices[j], c.s, c.t)));
            flat.append(unsigned(table.flatPolygon(p->vertices[j], c.s, c.t, p, moving)));
        }
    }
    KagPolyGroupRenderElement* e = textured ? new KagTPolyGroupRenderElement(translucent)
                                            : new KagPolyGroupRenderElement(translucent);
    e->init(offsets, smooth, flat, group.polygons);
    out.push_back(e);
    group.polygons.resize(0);
    group.material = nullptr;
}

// Appends the render elements of one element list.
void buildRenderElements(const KtArray<Kag_BodyElement*>& list, bool translucent,
                         KagCornerKeyTable& table, std::vector<Kag_BodyRenderElement*>& out) {
    PendingGroup plain, textured;
    for (int i = 0; i < list.count(); ++i) {
        Kag_BodyElement* e = list[i];
        if (!e)
            continue;
        const int type = e->elementType();
        auto* polygon = isPolygonType(type) ? dynamic_cast<KagPolygon*>(e) : nullptr;
        auto* mesh = isMeshType(type) ? dynamic_cast<KagTMesh*>(e) : nullptr;
        if (polygon) {
            PendingGroup& g = type == Kag_BodyElement::TexturedPolygonType ? textured : plain;
            const int textureIndex = textureIndexOf(*polygon);
            if (g.material &&
                (g.material != polygon->material || g.textureIndex != textureIndex))
                flushGroup(g, &g == &textured, translucent, table, out);
            g.polygons.append(polygon);
            g.material = polygon->material;
            g.textureIndex = textureIndex;
        } else if (mesh) {
            const int n = mesh->vertices.count();
            std::vector<unsigned> smooth(static_cast<size_t>(n)), flat(static_cast<size_t>(n));
            const bool moving = mesh->hasVertexEffects();
            for (int k = 0; k < n; ++k) {
                const KaTextureCoords c = cornerCoords(mesh, k);
                smooth[size_t(k)] = unsigned(table.smooth(mesh->vertices[k], c.s, c.t));
                flat[size_t(k)] =
                    unsigned(table.flatMesh(mesh->vertices[k], c.s, c.t, mesh, k, moving));
            }
            auto* r = new KagTMeshRenderElement(translucent);
            r->init(smooth.data(), flat.data(), mesh);
            out.push_back(r);
        } else {
            out.push_back(new KagBasicRenderElement(e, translucent));
        }
    }
    flushGroup(plain, false, translucent, table, out);
    flushGroup(textured, true, translucent, table, out);
}

} // namespace

void KagBody::buildVertexArrays() {
    KagCornerKeyTable table;
    for (int i = 0; i < elementCount && i < elements.count(); ++i)
        if (elements[i])
            registerCorners(table, elements[i]);
    const int n = table.counter;
    if (n > 0) {
        if (vertexArray.count() != 3 * n)
            vertexArray.resize(3 * n);
        if (normalArray.count() != 3 * n)
            normalArray.resize(3 * n);
        if (texCoordArray.count() != 2 * n)
            texCoordArray.resize(2 * n);
        for (const auto& k : table.staticCorners)
            setEntry(*this, k.second, k.first.v->position(),
                     KtPoint(k.first.f[2], k.first.f[3], k.first.f[4]), k.first.f[0], k.first.f[1]);
        effectUpdates1.reserve(table.movingSmooth.size());
        for (const auto& k : table.movingSmooth) {
            setEntry(*this, k.second, k.first.v->position(), k.first.v->normal, k.first.f[0],
                     k.first.f[1]);
            effectUpdates1.push_back({k.second, k.first.v});
        }
        effectUpdates2.reserve(table.movingPolygon.size());
        for (const auto& k : table.movingPolygon) {
            setEntry(*this, k.second, k.first.v->position(), k.first.polygon->facetNormal,
                     k.first.f[0], k.first.f[1]);
            effectUpdates2.push_back({k.second, k.first.v, k.first.polygon});
        }
        for (const auto& k : table.movingMesh) {
            const KagTMesh* m = k.first.mesh;
            const KtPoint normal =
                k.first.corner < m->facetNormals.count() ? m->facetNormals[k.first.corner] : KtPoint();
            setEntry(*this, k.second, k.first.v->position(), normal, k.first.f[0], k.first.f[1]);
            effectUpdates3.push_back({k.second, k.first.v, k.first.mesh, k.first.corner});
        }
    }
    // The per-frame replay then writes the arrays front to back.
    auto byIndex = [](const auto& a, const auto& b) { return a.index < b.index; };
    std::sort(effectUpdates1.begin(), effectUpdates1.end(), byIndex);
    std::sort(effectUpdates2.begin(), effectUpdates2.end(), byIndex);
    std::sort(effectUpdates3.begin(), effectUpdates3.end(), byIndex);
    buildRenderElements(opaqueElements, false, table, renderElements);
    buildRenderElements(translucentElements, true, table, renderElements);
}

namespace {

// The replay reads each record's position and normal from the body's vertices and elements on
// the heap; it asks for them this many records ahead so that the waits overlap.
constexpr size_t kReplayAhead = 16;

void prefetchSources(const KagEffectUpdate1& u) {
    __builtin_prefetch(u.vertex);
}
void prefetchSources(const KagEffectUpdate2& u) {
    __builtin_prefetch(u.vertex);
    __builtin_prefetch(&u.polygon->facetNormal);
}
void prefetchSources(const KagEffectUpdate3& u) {
    __builtin_prefetch(u.vertex);
}

// Every record's array vertex takes its vertex's position and the record's normal.
template <class Update, class NormalOf>
void replay(KagBody& b, const std::vector<Update>& updates, NormalOf normalOf) {
    float* positions = b.vertexArray.items();
    float* normals = b.normalArray.items();
    const Update* u = updates.data();
    const size_t n = updates.size();
    for (size_t k = 0; k < n; ++k) {
        if (k + kReplayAhead < n)
            prefetchSources(u[k + kReplayAhead]);
        // Both read before either is written, so the stores need not be followed by reloads.
        const KtPoint p = u[k].vertex->position();
        const KtPoint q = normalOf(u[k]);
        writeArrayVertex(positions, normals, u[k].index, p, q);
    }
}

} // namespace

void KagBody::replaySmoothUpdates() {
    replay(*this, effectUpdates1, [](const KagEffectUpdate1& u) { return u.vertex->normal; });
}

void KagBody::replayFlatUpdates() {
    replay(*this, effectUpdates2, [](const KagEffectUpdate2& u) { return u.polygon->facetNormal; });
    replay(*this, effectUpdates3, [](const KagEffectUpdate3& u) {
        return u.corner < u.mesh->facetNormals.count() ? u.mesh->facetNormals[u.corner] : KtPoint();
    });
}

void KagBody::resetAnimatedGeometry() {
    resetAllEffectVertices();
    replaySmoothUpdates();
    replayFlatUpdates();
}

namespace {

// The three unit blend effects of a vertex on channels d, d + 1, d + 2 of one source; -1 when
// the vertex has other effects.
int unitBlendChannel(const KagVertex& v, KagSliderGroup*& source) {
    if (v.effects.count() != 3)
        return -1;
    const KtPoint unit[3] = {KtPoint(1, 0, 0), KtPoint(0, 1, 0), KtPoint(0, 0, 1)};
    int d = 0;
    for (int k = 0; k < 3; ++k) {
        auto* b = dynamic_cast<const KagVertexBlendEffect*>(v.effects[k]);
        if (!b || b->kind() != Ka_VertexEffect::Blend)
            return -1;
        if (b->offset.x != unit[k].x || b->offset.y != unit[k].y || b->offset.z != unit[k].z)
            return -1;
        if (k == 0)
            d = b->sliderIndex;
        else if (b->sliderIndex != d + k)
            return -1;
        if (source && b->sliderGroup != source)
            return -1;
        source = b->sliderGroup;
    }
    return d;
}

} // namespace

void KagBody::buildAnimatedGeometry() {
    delete blendChannelTable;
    blendChannelTable = nullptr;
    if (effectVertices.count() != vertices.count() || translucentElements.count() != 0)
        return;
    auto* table = new KagBlendChannelTable();
    bool qualifies = vertices.count() > 0;
    KagSliderGroup* source = nullptr;
    for (int i = 0; i < vertices.count() && qualifies; ++i) {
        if (!vertices[i])
            continue;
        const int d = unitBlendChannel(*vertices[i], source);
        // All three channels must lie inside the source's values.
        qualifies = d >= 0 && source && d + 2 < source->sliderValues.count();
        table->channels.resize(table->channels.count() + 1);
        table->channels[table->channels.count() - 1] = d;
    }
    KtDArray<KagPolygon*> polygons;
    KagMaterial* material = nullptr;
    bool listQualifies = opaqueElements.count() > 0;
    for (int i = 0; i < opaqueElements.count() && listQualifies; ++i) {
        Kag_BodyElement* e = opaqueElements[i];
        auto* p = e && e->elementType() == Kag_BodyElement::PolygonType
                      ? dynamic_cast<KagPolygon*>(e)
                      : nullptr;
        if (!p) {
            listQualifies = false;
            break;
        }
        if (p->material) {
            if (!material)
                material = p->material;
            else if (p->material != material)
                listQualifies = false;
        }
        polygons.append(p);
    }
    if (!material)
        listQualifies = false;
    if (!qualifies || !listQualifies) {
        delete table;
        return;
    }
    table->source = source;
    auto* element = new KagAnimatedGeoRenderElement(material, &vertexArray, &vertices);
    element->build(normalArray, polygons);
    renderElements.push_back(element);
    blendChannelTable = table;
}

// ---- the draw loops ----

namespace {

typedef void (*ClientActiveTextureProc)(GLenum);

void clientActiveTexture0() {
    static ClientActiveTextureProc proc =
        reinterpret_cast<ClientActiveTextureProc>(KgGLProcAddress("glClientActiveTexture"));
    if (proc)
        proc(GL_TEXTURE0);
}

bool setUpArrays(KagBody& b, bool normals) {
    if (b.vertexArray.count() == 0)
        return false;
    glEnableClientState(GL_VERTEX_ARRAY);
    if (normals)
        glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, b.vertexArray.items());
    glNormalPointer(GL_FLOAT, 0, b.normalArray.count() ? b.normalArray.items() : nullptr);
    glTexCoordPointer(2, GL_FLOAT, 0, b.texCoordArray.count() ? b.texCoordArray.items() : nullptr);
    return true;
}

} // namespace

void KagBody::drawRenderElementsSmooth(bool useElementMaterials) {
    if (vertices.count() == 0)
        return;
    const bool arrays = setUpArrays(*this, true);
    bool texCoords = false, selected = false;
    for (Kag_BodyRenderElement* e : renderElements) {
        if (!e || (useElementMaterials && e->translucent))
            continue;
        if (arrays) {
            if (e->usesTexCoords()) {
                if (!texCoords) {
                    if (!selected)
                        clientActiveTexture0();
                    selected = true;
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                    texCoords = true;
                }
            } else if (texCoords) {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                texCoords = false;
            }
        }
        e->drawSmooth(useElementMaterials);
    }
    if (texCoords) {
        clientActiveTexture0();
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (arrays) {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
}

void KagBody::drawRenderElementsFlat(bool useElementMaterials) {
    if (vertices.count() == 0)
        return;
    const bool arrays = setUpArrays(*this, false);
    bool texCoords = false, normals = false;
    for (Kag_BodyRenderElement* e : renderElements) {
        if (!e || (useElementMaterials && e->translucent))
            continue;
        if (arrays) {
            if (e->usesTexCoords()) {
                if (!texCoords) {
                    clientActiveTexture0();
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                    texCoords = true;
                }
            } else if (texCoords) {
                clientActiveTexture0();
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                texCoords = false;
            }
        }
        if (e->usesNormals()) {
            if (!normals)
                glEnableClientState(GL_NORMAL_ARRAY);
            normals = true;
        } else {
            glDisableClientState(GL_NORMAL_ARRAY);
            normals = false;
        }
        e->drawFlat();
    }
    if (texCoords) {
        clientActiveTexture0();
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (normals)
        glDisableClientState(GL_NORMAL_ARRAY);
    if (arrays) {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
}
