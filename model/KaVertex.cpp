// Vertex effects, vertices and the helpers over vertex arrays.
#include "model/KaVertex.h"

#include <utility>

#include "math/KtGeometry.h"
#include "toolkit/KtMessageList.h"

// Deep copy: the base starts empty, takes the source's count, and each slot gets its own clone, so
// the two arrays never delete the same effect. Null slots stay null.
KaVertexEffects::KaVertexEffects(const KaVertexEffects& other) : KtDArray<Ka_VertexEffect*>() {
    allocate(other._count);
    for (int i = 0; i < _count; ++i)
        _items[i] = other._items[i] ? other._items[i]->clone() : nullptr;
}

KaVertexEffects& KaVertexEffects::operator=(const KaVertexEffects& other) {
    if (this == &other)
        return *this;
    if (other._count == 0) {
        // Nothing to clone: most vertices carry no effect.
        clear();
        return *this;
    }
    // Cloning finishes before this array is touched, so the old effects stay in place until the
    // swap.
    KaVertexEffects copies(other);
    swap(copies);
    return *this; // `copies` now holds the former effects and deletes them
}

KaVertexEffects::~KaVertexEffects() {
    for (int i = 0; i < _count; ++i)
        delete _items[i];
}

void KaVertexEffects::clear() {
    for (int i = 0; i < _count; ++i)
        delete _items[i];
    // The count must drop to zero after the deletes, or the destructor would delete the same
    // pointers again.
    resize(0);
}

// Hands ownership of the effect to the caller and fills the gap with the last element, so order is
// not kept: taking index 0 from [A, B, C] leaves [C, B]. An index out of range gives null.
Ka_VertexEffect* KaVertexEffects::takeAt(int index) {
    if (index < 0 || index >= _count)
        return nullptr;
    Ka_VertexEffect* e = _items[index];
    _items[index] = _items[_count - 1];
    KaArrayGrowth<Ka_VertexEffect*>::dropLast(*this);
    return e;
}

void KaVertexEffects::swap(KaVertexEffects& other) {
    std::swap(_items, other._items);
    std::swap(_count, other._count);
}

void KaVertex::reset() {
    x = y = z = 0.0f;
    _effects.clear();
}

// Returns true when the vertex has stored the effect and will delete it. On false only the weight
// was added to the existing Flex effect, and the passed object still belongs to the caller.
bool KaVertex::addFlexEffect(KaVertexFlexEffect* e) {
    for (int i = 0; i < _effects.count(); ++i)
        if (_effects[i]->kind() == Ka_VertexEffect::Flex) {
            static_cast<KaVertexFlexEffect*>(_effects[i])->weight += e->weight;
            return false;
        }
    _effects.append(e);
    return true;
}

// Same ownership rule as addFlexEffect, but merging needs an equal bodyId, so a vertex can hold
// one Flex2 effect per body.
bool KaVertex::addFlex2Effect(KaVertexFlex2Effect* e) {
    for (int i = 0; i < _effects.count(); ++i)
        if (_effects[i]->kind() == Ka_VertexEffect::Flex2) {
            KaVertexFlex2Effect* f = static_cast<KaVertexFlex2Effect*>(_effects[i]);
            if (f->bodyId == e->bodyId) {
                f->weight += e->weight;
                return false;
            }
        }
    _effects.append(e);
    return true;
}

void KaVertex::removeEffect(Ka_VertexEffect* e) {
    for (int i = 0; i < _effects.count(); ++i)
        if (_effects[i] == e) {
            // The effect is detached, not deleted; the caller already holds the pointer and now
            // owns it.
            _effects.takeAt(i);
            return;
        }
}

void KaVertex::renumberFlex2Body(int oldId, int newId) {
    for (int i = 0; i < _effects.count(); ++i)
        if (_effects[i]->kind() == Ka_VertexEffect::Flex2) {
            KaVertexFlex2Effect* f = static_cast<KaVertexFlex2Effect*>(_effects[i]);
            if (f->bodyId == oldId)
                f->bodyId = newId;
        }
}

// Adds to whatever the list already holds, so calling this for several vertices with one list
// gathers their distinct ids.
void KaVertex::collectFlex2BodyIds(KtList<int>& ids) const {
    for (int i = 0; i < _effects.count(); ++i) {
        if (_effects[i]->kind() != Ka_VertexEffect::Flex2)
            continue;
        int id = static_cast<const KaVertexFlex2Effect*>(_effects[i])->bodyId;
        bool known = false;
        KtDLListReadCursor cursor(ids);
        for (; !known && !cursor.atEnd(); cursor.next())
            known = *static_cast<const int*>(cursor.data()) == id;
        if (!known)
            ids.append(id);
    }
}

void KaVertex::normalizeFlex2Weights() {
    float sum = 0.0f;
    for (int i = 0; i < _effects.count(); ++i)
        if (_effects[i]->kind() == Ka_VertexEffect::Flex2)
            sum += static_cast<const KaVertexFlex2Effect*>(_effects[i])->weight;
    // Weights are only ever scaled down: 0.5 and 1.5 sum to 2 and become 0.25 and 0.75, while a
    // sum of 1 or less stays as it is. The negated test also returns on a NaN sum.
    if (!(sum > 1.0f))
        return;
    for (int i = 0; i < _effects.count(); ++i)
        if (_effects[i]->kind() == Ka_VertexEffect::Flex2)
            static_cast<KaVertexFlex2Effect*>(_effects[i])->weight /= sum;
}

bool KaVertex::hasDistinctFlex2Bodies() const {
    for (int i = 0; i < _effects.count(); ++i) {
        if (_effects[i]->kind() != Ka_VertexEffect::Flex2)
            continue;
        int id = static_cast<const KaVertexFlex2Effect*>(_effects[i])->bodyId;
        for (int j = i + 1; j < _effects.count(); ++j)
            if (_effects[j]->kind() == Ka_VertexEffect::Flex2 &&
                static_cast<const KaVertexFlex2Effect*>(_effects[j])->bodyId == id)
                return false;
    }
    return true;
}

void KaVertex::transform(const KtCoordSystem& c) {
    const float* m = c.m;
    // The old coordinates are saved because x is overwritten before y and z are computed from it.
    float px = x, py = y, pz = z;
    x = px * m[0] + py * m[4] + pz * m[8] + m[12];
    y = px * m[1] + py * m[5] + pz * m[9] + m[13];
    z = px * m[2] + py * m[6] + pz * m[10] + m[14];
}

void KaVertex::swap(KaVertex& other) {
    std::swap(x, other.x);
    std::swap(y, other.y);
    std::swap(z, other.z);
    _effects.swap(other._effects);
}

void KaAppendVertex(KtDArray<KaVertex>& array, const KaVertex& v) {
    KaAppendGrowing<KaVertex>(array, v);
}

namespace {

// Exact comparison without tolerance: nearly equal points count as different.
bool samePosition(const KtPoint& a, const KtPoint& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Removes the element at index, moving the later ones down.
template <class T> void removeShifting(KtDArray<T>& a, int index) {
    for (int i = index; i + 1 < a.count(); ++i)
        a[i] = a[i + 1];
    a.resize(a.count() - 1);
}

// Compacts runs of equal positions to their first vertex in one pass (effects move with their
// vertices by swapping, nothing is cloned); coordinate pairs at removed positions go too.
// Returns whether anything was removed.
bool compactRuns(KtDArray<KaVertex>& v, KtDArray<KaTextureCoords>* coords) {
    int n = v.count();
    if (n < 2)
        return false;
    int coordCount = coords ? coords->count() : 0;
    int kept = 1;
    int keptWithPair = coordCount > 0 ? 1 : 0; // pair i belongs to vertex i
    for (int r = 1; r < n; ++r) {
        // Comparing with the last kept vertex, not the previous slot, collapses a whole run: for A
        // A B B, only r = 2 is kept and moves to slot 1.
        if (samePosition(v[r], v[kept - 1]))
            continue;
        if (kept != r)
            v[kept].swap(v[r]);
        // There may be fewer pairs than vertices. The write index never passes r, so no unread
        // pair is overwritten.
        if (r < coordCount)
            (*coords)[keptWithPair++] = (*coords)[r];
        ++kept;
    }
    if (kept == n)
        return false;
    v.resize(kept);
    if (coords) {
        // Pairs beyond the vertices keep their order after the kept ones.
        int w = keptWithPair;
        // With 4 vertices, of which 0 and 2 are kept, and 6 pairs, the result is pairs 0, 2, 4, 5.
        for (int r = n; r < coordCount; ++r)
            (*coords)[w++] = (*coords)[r];
        coords->resize(w);
    }
    return true;
}

} // namespace

// Also treats the polygon as closed: A B B A first becomes A B A, then loses its last vertex
// because it equals the first.
bool KaRemoveDuplicateVertices(KtDArray<KaVertex>& v, KtDArray<KaTextureCoords>* coords) {
    bool removed = compactRuns(v, coords);
    int n = v.count();
    if (n > 0 && samePosition(v[0], v[n - 1])) {
        v.resize(n - 1);
        // Pair n - 1 belongs to the dropped vertex; removing it by shifting keeps any surplus
        // pairs in order.
        if (coords && coords->count() > n - 1)
            removeShifting(*coords, n - 1);
        removed = true;
    }
    return removed;
}

// Unlike KaRemoveDuplicateVertices, this leaves a last vertex that repeats the first.
void KaDropRepeatedVertices(KtDArray<KaVertex>& v, KtDArray<KaTextureCoords>* coords) {
    if (compactRuns(v, coords))
        KtReportWarning("Duplicate vertex coordinates in polygon removed.");
}

KtPoint KaVertexArrayNormal(const KtDArray<KaVertex>& v) {
    KtArray<KtPoint> points;
    points.allocate(v.count());
    for (int i = 0; i < v.count(); ++i)
        points[i] = v[i];
    return KtPolygonNormal(points);
}
