/*
 * Computes an element's bounds and vertex effects by walking its vertex pointers, and manages the
 * storage that holds those pointers. Nothing is cached: each query reads the vertices again, so it
 * follows vertices that have moved since. In the pointer list the inline entries and the heap
 * pointer share the same bytes, and the capacity alone tells which is live. Growth therefore runs
 * through _reserve, which changes block and capacity together, while resize and assign handle
 * counts and entries.
 */
#include "scene/KagBodyElement.h"

#include <cfloat>

#include "scene/KagMaterial.h"
#include "scene/KagVertex.h"

bool Kag_BodyElement::isValid() const {
    return recordTag == kRecordTag && (!material || material->recordTag == KagMaterial::kRecordTag);
}

KagVertex* const* Kag_BodyElement::vertexList(int& count) const {
    switch (_elementType) {
    case PolygonType:
    case TexturedPolygonType:
    case TMeshType:
    case TexturedTMeshType: {
        // The cast is unchecked: it holds only while these four type codes are given solely to
        // classes derived from Kag_VertexListElement.
        const Kag_VertexListElement* e = static_cast<const Kag_VertexListElement*>(this);
        count = e->vertices.count();
        return e->vertices.items();
    }
    default:
        return nullptr;
    }
}

namespace {

float coordinate(const KagVertex* v, int axis) {
    return axis == 0 ? v->x : axis == 1 ? v->y : v->z;
}

} // namespace

float Kag_VertexListElement::_min(int axis) const {
    float m = FLT_MAX;
    for (int i = 0; i < vertices.count(); ++i)
        if (coordinate(vertices[i], axis) < m)
            m = coordinate(vertices[i], axis);
    return m;
}

float Kag_VertexListElement::_max(int axis) const {
    float m = -FLT_MAX;
    for (int i = 0; i < vertices.count(); ++i)
        if (coordinate(vertices[i], axis) > m)
            m = coordinate(vertices[i], axis);
    return m;
}

void Kag_BodyElement::bounds(float lo[3], float hi[3]) const {
    lo[0] = minX();
    lo[1] = minY();
    lo[2] = minZ();
    hi[0] = maxX();
    hi[1] = maxY();
    hi[2] = maxZ();
}

void Kag_VertexListElement::bounds(float lo[3], float hi[3]) const {
    for (int a = 0; a < 3; ++a) {
        lo[a] = FLT_MAX;
        hi[a] = -FLT_MAX;
    }
    for (int i = 0; i < vertices.count(); ++i)
        for (int a = 0; a < 3; ++a) {
            const float c = coordinate(vertices[i], a);
            if (c < lo[a])
                lo[a] = c;
            if (c > hi[a])
                hi[a] = c;
        }
}

bool Kag_VertexListElement::hasVertexEffects() const {
    for (int i = 0; i < vertices.count(); ++i)
        if (vertices[i]->hasEffects())
            return true;
    return false;
}

void Kag_VertexListElement::retargetFlex2(int from, int to) {
    for (int i = 0; i < vertices.count(); ++i)
        vertices[i]->retargetFlex2(from, to);
}

void Kag_VertexListElement::_setPointers(const KtArray<KagVertex*>& v) {
    vertices.assign(v.items(), v.count());
}

// KagVertexList.

void KagVertexList::resize(int n) {
    if (n < 0)
        n = 0;
    if (n > _capacity) {
        int capacity = _capacity;
        // Doubling starts from the present capacity, which is never below kInline: n = 9 on a
        // fresh list goes 4, 8, 16.
        while (capacity < n)
            capacity *= 2;
        _reserve(capacity);
    }
    KagVertex** at = items();
    for (int i = _count; i < n; ++i)
        at[i] = nullptr;
    // Set last, because _reserve and the loop above still need the old count.
    _count = n;
}

void KagVertexList::assign(KagVertex* const* v, int n) {
    _count = 0;
    resize(n);
    KagVertex** at = items();
    for (int i = 0; i < n; ++i)
        at[i] = v[i];
}

void KagVertexList::_reserve(int capacity) {
    if (capacity <= _capacity)
        return;
    const size_t bytes = sizeof(KagVertex*) * size_t(capacity);
    KagVertex** block = static_cast<KagVertex**>(
        onHeap() ? std::realloc(static_cast<void*>(_heap), bytes) : std::malloc(bytes));
    if (!block)
        KtArrayAllocationFailed(capacity, sizeof(KagVertex*));
    // Must finish before _heap is written, since that write overlays the inline entries; realloc
    // has already carried over those of a heap block.
    if (!onHeap())
        for (int i = 0; i < _count; ++i)
            block[i] = _inline[i];
    _heap = block;
    _capacity = capacity;
}

void KagVertexList::_take(KagVertexList& other) noexcept {
    _count = other._count;
    _capacity = other._capacity;
    if (other.onHeap())
        _heap = other._heap;
    else
        for (int i = 0; i < _count; ++i)
            _inline[i] = other._inline[i];
    // Back to the inline state, so the other list's destructor does not free the block now held
    // here.
    other._count = 0;
    other._capacity = kInline;
}
