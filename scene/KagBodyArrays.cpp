// The body's vertex-array path: the corner-key table that gives every element corner its array
// vertex (smooth and flat), the shared arrays with the update lists of moving vertices, the
// render elements built over them, the animated-geometry shortcut and the two draw loops.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "gl/KgExtensions.h"
#include "scene/KagBody.h"
#include "scene/KagBodyElement.h"
#include "scene/KagElementCast.h"
#include "scene/KagPolygon.h"
#include "scene/KagRenderElement.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

namespace {

// A float as the corner table compares it: -0 and +0 are one value and every NaN (from
// degenerate geometry) is one value, so that a corner registered with NaN is found again.
uint32_t keyBits(float f) {
    if (std::isnan(f))
        return 0x7fc00000u;
    if (f == 0.0f)
        return 0;
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The four kinds of array vertex: a static vertex with its texture coordinate and normal (the
// smooth corners of static vertices and the flat corners of static elements share these), a
// moving vertex with its texture coordinate (smooth), a moving polygon corner and a moving mesh
// corner (flat).
enum CornerKind : uint32_t { StaticCorner, MovingSmooth, MovingPolygon, MovingMesh };

// One array vertex: the values its first registration gave, as the arrays take them.
struct ArrayCorner {
    CornerKind kind;
    int corner;          // MovingMesh only
    KagVertex* vertex;
    KagPolygon* polygon; // MovingPolygon only
    KagTMesh* mesh;      // MovingMesh only
    float f[5];          // s, t and, for a static corner, the normal
    uint32_t bits[5];    // f as compared
};

// Where the search for a pointer's slot starts in an open-addressing table of mask + 1 slots
// (a power of two): the pointer's bits mixed, so that objects laid out side by side spread.
size_t firstPointerSlot(const void* p, size_t mask) {
    const uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(p)) * 0x9e3779b97f4a7c15ull;
    return size_t(h ^ (h >> 29)) & mask;
}

// The position of each registered element's first corner among the registered corners, by
// element: an open-addressing table over the element pointers, one flat array without a node
// per element.
class ElementCornerMap {
public:
    // Room for n elements without growing.
    void reserve(size_t n) {
        size_t wanted = 16;
        while (wanted < 2 * n)
            wanted *= 2;
        if (wanted > _slots.size())
            _rehash(wanted);
    }
    // Stores the element's first corner; false (nothing changed) when it was stored before.
    bool insert(const Kag_BodyElement* e, size_t first) {
        if (2 * (_count + 1) > _slots.size())
            _rehash(_slots.empty() ? 16 : 2 * _slots.size());
        Slot& slot = _slots[_slotOf(e)];
        if (slot.element)
            return false;
        slot = Slot{e, first};
        ++_count;
        return true;
    }
    // The element's first corner; null when it was not stored.
    const size_t* find(const Kag_BodyElement* e) const {
        if (_slots.empty())
            return nullptr;
        const Slot& slot = _slots[_slotOf(e)];
        return slot.element ? &slot.first : nullptr;
    }

private:
    struct Slot {
        const Kag_BodyElement* element; // null for a free slot
        size_t first;
    };
    // The element's slot, or the free one where it would go.
    size_t _slotOf(const Kag_BodyElement* e) const {
        const size_t mask = _slots.size() - 1;
        for (size_t i = firstPointerSlot(e, mask);; i = (i + 1) & mask)
            if (!_slots[i].element || _slots[i].element == e)
                return i;
    }
    void _rehash(size_t size) {
        std::vector<Slot> old(size, Slot{nullptr, 0});
        old.swap(_slots);
        for (const Slot& slot : old)
            if (slot.element)
                _slots[_slotOf(slot.element)] = slot;
    }

    std::vector<Slot> _slots; // a power of two long, at most half full
    size_t _count = 0;
};

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

} // namespace

// Every element corner's array vertex, smooth and flat: indices are dense in order of first
// registration over the whole body. Every key holds its vertex, so the corners registered for
// one vertex form a short chain, found through a small table over the vertices and walked in
// registration order: the smooth corner, registered first, is met first, and a corner's smooth
// and flat registration share one look-up of its vertex. A vertex that many elements share
// (the apex of a large fan) moves its corners into a hash table over whole keys, so that no
// look-up walks a long chain. The indices of each element's corners are kept so that the
// render elements take them without a second search.
struct KagCornerKeyTable {
    std::vector<ArrayCorner> corners; // by index
    std::vector<int32_t> nextOfVertex; // by index: the vertex's next corner, -1 at the end
    // The smooth and flat index of each registered element corner, element after element.
    std::vector<unsigned> smoothOf, flatOf;
    ElementCornerMap firstCornerOf;

    // A vertex's corners: the first and last of its chain, or (once it grew past
    // kLongestChain) only the count, its corners then being in the key table.
    struct VertexSlot {
        const KagVertex* vertex; // null for a free slot
        int32_t first, last, count;
    };

    // Room for the usual count of array vertices without growing: a flat one per element
    // corner and a smooth one per vertex (corners at several texture coordinates or a flat
    // normal of their own grow the table). Several bodies may be built at once, so the tables
    // hold no more than that.
    // The body's vertices, which the elements' corners use, lay out the vertex table: when
    // they lie close together on the heap, a vertex's slot is its distance from the lowest one
    // in vertex sizes (two distinct vertices are at least one size apart), so that vertices
    // made one after the other share cache lines; otherwise, and for a vertex outside that
    // range, an open-addressing table over the vertex pointers.
    KagCornerKeyTable(size_t elementCorners, const KtArray<KagVertex*>& vertices) {
        const size_t count = size_t(vertices.count());
        const size_t usual = elementCorners + count;
        uintptr_t low = UINTPTR_MAX, high = 0;
        for (int i = 0; i < vertices.count(); ++i)
            if (vertices[i]) {
                low = std::min(low, reinterpret_cast<uintptr_t>(vertices[i]));
                high = std::max(high, reinterpret_cast<uintptr_t>(vertices[i]));
            }
        if (low <= high && (high - low) / sizeof(KagVertex) < 16 * count) {
            _low = low;
            _directSlots.assign((high - low) / sizeof(KagVertex) + 1,
                                VertexSlot{nullptr, -1, -1, 0});
        }
        size_t n = 16;
        while (_directSlots.empty() && n < 2 * count)
            n *= 2;
        _vertexSlots.assign(n, VertexSlot{nullptr, -1, -1, 0});
        corners.reserve(usual);
        nextOfVertex.reserve(usual);
        smoothOf.reserve(elementCorners);
        flatOf.reserve(elementCorners);
    }

    int counter() const { return int(corners.size()); }

    // The chain of the vertex, made empty when the vertex is new. The reference holds until
    // the next call.
    VertexSlot& slotOf(const KagVertex* v) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(v);
        if (at >= _low && (at - _low) / sizeof(KagVertex) < _directSlots.size()) {
            VertexSlot& slot = _directSlots[(at - _low) / sizeof(KagVertex)];
            if (!slot.vertex)
                slot.vertex = v;
            if (slot.vertex == v)
                return slot;
        }
        if (2 * (_vertexCount + 1) > _vertexSlots.size())
            _growVertexSlots();
        VertexSlot& slot = _vertexSlots[_vertexSlotIndex(v)];
        if (!slot.vertex) {
            slot.vertex = v;
            ++_vertexCount;
        }
        return slot;
    }

    // The smooth corner of a vertex with its texture coordinate.
    int smooth(VertexSlot& at, KagVertex* v, float s, float t) {
        if (v->hasEffects())
            return add(at, make(MovingSmooth, v, nullptr, nullptr, 0, s, t, 2, KtPoint()));
        return flatStatic(at, v, s, t, v->normal);
    }
    int flatStatic(VertexSlot& at, KagVertex* v, float s, float t, const KtPoint& n) {
        return add(at, make(StaticCorner, v, nullptr, nullptr, 0, s, t, 5, n));
    }
    int flatPolygon(VertexSlot& at, KagVertex* v, float s, float t, KagPolygon* p,
                    bool moving) {
        return moving ? add(at, make(MovingPolygon, v, p, nullptr, 0, s, t, 2, KtPoint()))
                      : flatStatic(at, v, s, t, p->facetNormal);
    }
    int flatMesh(VertexSlot& at, KagVertex* v, float s, float t, KagTMesh* m, int corner,
                 bool moving) {
        if (moving)
            return add(at, make(MovingMesh, v, nullptr, m, corner, s, t, 2, KtPoint()));
        const KtPoint n = corner < m->facetNormals.count() ? m->facetNormals[corner] : KtPoint();
        return flatStatic(at, v, s, t, n);
    }

private:
    // A chain longer than this goes into the key table.
    static constexpr int32_t kLongestChain = 24;

    // Inlined into each registration, so that the key just made is compared from registers:
    // a call would read it back from memory in wider loads than wrote it, and each such load
    // waits for the stores to leave the core.
    [[gnu::always_inline]] int add(VertexSlot& at, const ArrayCorner& key) {
        if (at.count > kLongestChain)
            return _addToKeyTable(key);
        for (int32_t i = at.first; i >= 0; i = nextOfVertex[size_t(i)])
            if (same(corners[size_t(i)], key))
                return i;
        const int32_t index = int32_t(corners.size());
        corners.push_back(key);
        nextOfVertex.push_back(-1);
        if (at.last >= 0)
            nextOfVertex[size_t(at.last)] = index;
        else
            at.first = index;
        at.last = index;
        if (++at.count > kLongestChain)
            for (int32_t i = at.first; i >= 0; i = nextOfVertex[size_t(i)])
                _insertIntoKeyTable(i);
        return index;
    }

    static ArrayCorner make(CornerKind kind, KagVertex* v, KagPolygon* p, KagTMesh* m,
                            int corner, float s, float t, int floats, const KtPoint& n) {
        ArrayCorner c{kind, corner, v, p, m, {s, t, n.x, n.y, n.z}, {}};
        for (int i = 0; i < 5; ++i)
            c.bits[i] = i < floats ? keyBits(c.f[i]) : 0;
        return c;
    }
    static bool same(const ArrayCorner& a, const ArrayCorner& b) {
        return std::memcmp(a.bits, b.bits, sizeof a.bits) == 0 && a.kind == b.kind &&
               a.vertex == b.vertex && a.polygon == b.polygon && a.mesh == b.mesh &&
               a.corner == b.corner;
    }
    static uint64_t hashOf(const ArrayCorner& c) {
        uint64_t h = mix(uint64_t(c.kind), uint64_t(reinterpret_cast<uintptr_t>(c.vertex)));
        h = mix(h, uint64_t(reinterpret_cast<uintptr_t>(c.polygon)));
        h = mix(h, uint64_t(reinterpret_cast<uintptr_t>(c.mesh)));
        h = mix(h, uint64_t(uint32_t(c.corner)));
        for (int i = 0; i < 5; ++i)
            h = mix(h, c.bits[i]);
        h *= 0xff51afd7ed558ccdull;
        return h ^ (h >> 32);
    }

    size_t _vertexSlotIndex(const KagVertex* v) const {
        const size_t mask = _vertexSlots.size() - 1;
        for (size_t i = firstPointerSlot(v, mask);; i = (i + 1) & mask)
            if (!_vertexSlots[i].vertex || _vertexSlots[i].vertex == v)
                return i;
    }
    void _growVertexSlots() {
        std::vector<VertexSlot> old(2 * _vertexSlots.size(), VertexSlot{nullptr, -1, -1, 0});
        old.swap(_vertexSlots);
        for (const VertexSlot& slot : old)
            if (slot.vertex)
                _vertexSlots[_vertexSlotIndex(slot.vertex)] = slot;
    }

    // The key table: indices into corners (-1 when free), a power of two long and at most
    // half full, holding the corners of the vertices with long chains.
    int _addToKeyTable(const ArrayCorner& key) {
        const uint64_t h = hashOf(key);
        if (2 * (_keyCount + 1) > _keySlots.size())
            _growKeyTable();
        const size_t mask = _keySlots.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            const int32_t index = _keySlots[i];
            if (index < 0) {
                _keySlots[i] = int32_t(corners.size());
                ++_keyCount;
                corners.push_back(key);
                nextOfVertex.push_back(-1);
                return _keySlots[i];
            }
            if (same(corners[size_t(index)], key))
                return index;
        }
    }
    void _insertIntoKeyTable(int32_t index) {
        if (2 * (_keyCount + 1) > _keySlots.size())
            _growKeyTable();
        const size_t mask = _keySlots.size() - 1;
        size_t i = size_t(hashOf(corners[size_t(index)])) & mask;
        while (_keySlots[i] >= 0)
            i = (i + 1) & mask;
        _keySlots[i] = index;
        ++_keyCount;
    }
    void _growKeyTable() {
        std::vector<int32_t> old(_keySlots.empty() ? 64 : 2 * _keySlots.size(), -1);
        old.swap(_keySlots);
        const size_t mask = _keySlots.size() - 1;
        for (const int32_t index : old)
            if (index >= 0) {
                size_t i = size_t(hashOf(corners[size_t(index)])) & mask;
                while (_keySlots[i] >= 0)
                    i = (i + 1) & mask;
                _keySlots[i] = index;
            }
    }

    std::vector<VertexSlot> _directSlots; // by distance from _low in vertex sizes
    uintptr_t _low = 0;
    std::vector<VertexSlot> _vertexSlots; // a power of two long, at most half full
    size_t _vertexCount = 0;
    std::vector<int32_t> _keySlots;
    size_t _keyCount = 0;
};

namespace {

// The texture coordinates of a textured polygon or mesh; null for the other kinds (also for a
// plain polygon copied under the textured type code).
const KtArray<KaTextureCoords>* textureCoordsOf(const Kag_BodyElement* e) {
    if (e->elementType() == Kag_BodyElement::TexturedPolygonType) {
        if (auto* p = KagElementAs<KagTexturedPolygon>(e))
            return &p->textureCoords;
    } else if (e->elementType() == Kag_BodyElement::TexturedTMeshType) {
        if (auto* m = KagElementAs<KagTexturedTMesh>(e))
            return &m->textureCoords;
    }
    return nullptr;
}

KaTextureCoords cornerCoords(const KtArray<KaTextureCoords>* coords, int j) {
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

// Registers the smooth and the flat corner of every polygon and mesh corner, keeping their
// indices; lines and bones give none. An element is registered once.
void registerCorners(KagCornerKeyTable& table, Kag_BodyElement* e) {
    const int type = e->elementType();
    if (!isPolygonType(type) && !isMeshType(type))
        return;
    if (!table.firstCornerOf.insert(e, table.smoothOf.size()))
        return;
    const bool moving = e->hasVertexEffects();
    const KtArray<KaTextureCoords>* coords = textureCoordsOf(e);
    if (isPolygonType(type)) {
        auto* p = KagElementAs<KagPolygon>(e);
        if (!p)
            return;
        for (int j = 0; j < p->vertices.count(); ++j) {
            const KaTextureCoords c = cornerCoords(coords, j);
            KagVertex* v = p->vertices[j];
            KagCornerKeyTable::VertexSlot& at = table.slotOf(v);
            table.smoothOf.push_back(unsigned(table.smooth(at, v, c.s, c.t)));
            table.flatOf.push_back(unsigned(table.flatPolygon(at, v, c.s, c.t, p, moving)));
        }
    } else {
        auto* m = KagElementAs<KagTMesh>(e);
        if (!m)
            return;
        for (int i = 0; i < m->vertices.count(); ++i) {
            const KaTextureCoords c = cornerCoords(coords, i);
            KagVertex* v = m->vertices[i];
            KagCornerKeyTable::VertexSlot& at = table.slotOf(v);
            table.smoothOf.push_back(unsigned(table.smooth(at, v, c.s, c.t)));
            table.flatOf.push_back(unsigned(table.flatMesh(at, v, c.s, c.t, m, i, moving)));
        }
    }
}

// The position of the element's first corner among the registered ones, registering it when
// the body's element table did not hold it.
size_t firstCorner(KagCornerKeyTable& table, Kag_BodyElement* e) {
    if (const size_t* found = table.firstCornerOf.find(e))
        return *found;
    registerCorners(table, e);
    const size_t* registered = table.firstCornerOf.find(e);
    return registered ? *registered : 0;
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
                  ? KagElementAs<KagTexturedPolygon>(&p)
                  : nullptr;
    return t ? t->textureIndex : 0;
}

// The group's corners take the indices their polygons' registration gave (a plain polygon's
// corners were registered at texture coordinate (0, 0), as it draws them).
void flushGroup(PendingGroup& group, bool textured, bool translucent, KagCornerKeyTable& table,
                std::vector<Kag_BodyRenderElement*>& out) {
    if (group.polygons.count() == 0) {
        group.material = nullptr;
        return;
    }
    int corners = 0;
    for (int k = 0; k < group.polygons.count(); ++k)
        corners += group.polygons[k]->vertices.count();
    KtDArray<int> offsets;
    KtDArray<unsigned> smooth, flat;
    offsets.resize(group.polygons.count());
    smooth.resize(corners);
    flat.resize(corners);
    int at = 0;
    for (int k = 0; k < group.polygons.count(); ++k) {
        KagPolygon* p = group.polygons[k];
        offsets[k] = at;
        const int n = p->vertices.count();
        const size_t first = firstCorner(table, p);
        for (int j = 0; j < n; ++j, ++at) {
            smooth[at] = table.smoothOf[first + size_t(j)];
            flat[at] = table.flatOf[first + size_t(j)];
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
        auto* polygon = isPolygonType(type) ? KagElementAs<KagPolygon>(e) : nullptr;
        auto* mesh = isMeshType(type) ? KagElementAs<KagTMesh>(e) : nullptr;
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
            const size_t first = firstCorner(table, mesh);
            auto* r = new KagTMeshRenderElement(translucent);
            r->init(table.smoothOf.data() + first, table.flatOf.data() + first, mesh);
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
    size_t expected = 0;
    for (int i = 0; i < elementCount && i < elements.count(); ++i)
        if (elements[i]) {
            int n = 0;
            elements[i]->vertexList(n);
            expected += size_t(n);
        }
    KagCornerKeyTable table(expected, vertices);
    table.firstCornerOf.reserve(size_t(elementCount));
    for (int i = 0; i < elementCount && i < elements.count(); ++i)
        if (elements[i])
            registerCorners(table, elements[i]);
    const int n = table.counter();
    if (n > 0) {
        if (vertexArray.count() != 3 * n)
            vertexArray.resize(3 * n);
        if (normalArray.count() != 3 * n)
            normalArray.resize(3 * n);
        if (texCoordArray.count() != 2 * n)
            texCoordArray.resize(2 * n);
        for (int index = 0; index < n; ++index) {
            const ArrayCorner& k = table.corners[size_t(index)];
            switch (k.kind) {
            case StaticCorner:
                setEntry(*this, index, k.vertex->position(), KtPoint(k.f[2], k.f[3], k.f[4]),
                         k.f[0], k.f[1]);
                break;
            case MovingSmooth:
                setEntry(*this, index, k.vertex->position(), k.vertex->normal, k.f[0], k.f[1]);
                effectUpdates1.push_back({index, k.vertex});
                break;
            case MovingPolygon:
                setEntry(*this, index, k.vertex->position(), k.polygon->facetNormal, k.f[0],
                         k.f[1]);
                effectUpdates2.push_back({index, k.vertex, k.polygon});
                break;
            case MovingMesh: {
                const KtPoint normal = k.corner < k.mesh->facetNormals.count()
                                           ? k.mesh->facetNormals[k.corner]
                                           : KtPoint();
                setEntry(*this, index, k.vertex->position(), normal, k.f[0], k.f[1]);
                effectUpdates3.push_back({index, k.vertex, k.mesh, k.corner});
                break;
            }
            }
        }
    }
    // The per-frame replay then writes the arrays front to back (records left from before
    // come first, so the lists are sorted as a whole).
    auto byIndex = [](const auto& a, const auto& b) { return a.index < b.index; };
    if (!std::is_sorted(effectUpdates1.begin(), effectUpdates1.end(), byIndex))
        std::sort(effectUpdates1.begin(), effectUpdates1.end(), byIndex);
    if (!std::is_sorted(effectUpdates2.begin(), effectUpdates2.end(), byIndex))
        std::sort(effectUpdates2.begin(), effectUpdates2.end(), byIndex);
    if (!std::is_sorted(effectUpdates3.begin(), effectUpdates3.end(), byIndex))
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
    blendChannelTable.reset();
    if (effectVertices.count() != vertices.count() || translucentElements.count() != 0)
        return;
    auto table = std::make_unique<KagBlendChannelTable>();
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
    if (!qualifies || !listQualifies)
        return;
    table->source = source;
    auto* element = new KagAnimatedGeoRenderElement(material, &vertexArray, &vertices);
    element->build(normalArray, polygons);
    renderElements.push_back(element);
    blendChannelTable = std::move(table);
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
    // A body whose arrays no effect rewrites leaves out, ahead of GL, the triangles GL culls:
    // on a large model half the triangles need not be fetched, lit and assembled each frame.
    const bool still = effectUpdates1.empty() && effectUpdates2.empty() && effectUpdates3.empty();
    KagCullView view;
    const bool facing = arrays && still && view.setUp();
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
        if (facing && (e->kind == Kag_BodyRenderElement::PolyGroup ||
                       e->kind == Kag_BodyRenderElement::TexturedPolyGroup))
            static_cast<KagPolyGroupRenderElement*>(e)->drawSmoothFacing(
                view, vertexArray.items(), vertexArray.count(), useElementMaterials);
        else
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
