// Queries, checks, renaming and visitors of the model definition, and the helpers of its
// conversion and saving code.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "model/KaModelData.h"
#include "model/KaModelDataHelpers.h"
#include "model/KaModelDataLexer.h"
#include "toolkit/KtMessageList.h"

namespace {

// Returns the first record with the given name, in array order, so a later duplicate is never
// found this way. Null entries are skipped.
template <class T> T* firstNamed(const KtDArray<T*>& records, const KtStr& name) {
    for (int i = 0; i < records.count(); ++i)
        if (records[i] && records[i]->name == name)
            return records[i];
    return nullptr;
}

// The cursor hands out the address of the stored element, which is itself a pointer, hence the
// cast and the double dereference. The callback gets a reference, so listed pointers must not be
// null. There is no early exit; a callback that wants to stop has to ignore the remaining calls
// itself.
template <class T, class F> void forEachListed(const KtList<T*>& list, F f) {
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next())
        f(**static_cast<T* const*>(cursor.data()));
}

bool listHolds(const KtList<KtStr>& names, const KtStr& name) {
    KtDLListReadCursor cursor(names);
    for (; !cursor.atEnd(); cursor.next())
        if (*static_cast<const KtStr*>(cursor.data()) == name)
            return true;
    return false;
}

// Stops at the first index that KaMDCheckVertexIndex rejects. The vertexOf function lets one loop
// serve both plain indices and vertex/texture pairs, and kind names the element type for the
// check.
template <class T>
bool checkList(const KaMDElementList<T>& elements, int count, const char* kind,
               int (*vertexOf)(const T&), KtMessageList* list) {
    for (int i = 0; i < elements.indices.count(); ++i)
        if (!KaMDCheckVertexIndex(vertexOf(elements.indices[i]), count, kind, list))
            return false;
    return true;
}

int plainIndex(const int32_t& i) {
    return i;
}
// Only the vertex half of a pair is tested against the vertex count; the texture index takes no
// part in these checks.
int pairVertex(const KaMDTVertexIndex& p) {
    return p.vertexIndex;
}

} // namespace

// Lookups.

KaMDBody* KaModelData::findBody(const KtStr& name) const {
    return firstNamed(bodies, name);
}

// A body flagged noId is passed over even if its id field happens to equal the one sought.
KaMDBody* KaModelData::findBodyById(int id) const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && !bodies[i]->noId && bodies[i]->id == id)
            return bodies[i];
    return nullptr;
}

KaMDSliderGroup* KaModelData::findSliderGroup(const KtStr& name) const {
    return firstNamed(sliderGroups, name);
}

KaMDMaterial* KaModelData::findMaterial(const KtStr& name) const {
    return firstNamed(materials, name);
}

// Unnamed sets are skipped here, unlike in KaMDGeometry::checkVertices, which pairs a geometry
// without a set name with an unnamed set.
KaMDVertices* KaModelData::findVertices(const KtStr& name) const {
    for (int i = 0; i < vertexSets.count(); ++i)
        if (vertexSets[i] && !vertexSets[i]->name.isNull() && vertexSets[i]->name == name)
            return vertexSets[i];
    return nullptr;
}

// Other queries.

int KaModelData::maxBodyId() const {
    // Starting at 0 means a model without numbered bodies yields 0, as does one with only negative
    // ids. With ids 3 and 7 the result is 7.
    int result = 0;
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && !bodies[i]->noId && bodies[i]->id > result)
            result = bodies[i]->id;
    return result;
}

// Appends direct children only, in the order of the bodies array, and leaves what the list already
// holds in place.
void KaModelData::collectChildren(KtList<KaMDBody*>& out, const KtStr& parentName) const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->parentName == parentName)
            out.append(bodies[i]);
}

void KaModelData::collectGeometries(KtList<KaMDGeometry*>& out, const KtStr& bodyName) const {
    for (int i = 0; i < geometries.count(); ++i)
        if (geometries[i] && !geometries[i]->body.isNull() && geometries[i]->body == bodyName)
            out.append(geometries[i]);
}

// Gathers the materials that geometries refer to, not those defined in the materials array. Names
// already in the list on entry count as seen, so groups using red, blue, red add red and blue once
// each, in order of first use.
void KaModelData::collectMaterialNames(KtList<KtStr>& names) const {
    for (int i = 0; i < geometries.count(); ++i)
        if (geometries[i])
            forEachListed(geometries[i]->materialGroups, [&](const KaMDMaterialGroup& g) {
                if (!listHolds(names, g.material))
                    names.append(g.material);
            });
}

// Includes are not considered, so a model holding nothing else still counts as empty. Null array
// entries do count as content.
bool KaModelData::isEmpty() const {
    return bodies.count() == 0 && sliderGroups.count() == 0 && materials.count() == 0 &&
           vertexSets.count() == 0 && geometries.count() == 0;
}

// Changes.

void KaModelData::renameMaterial(const KtStr& oldName, const KtStr& newName) {
    // Definitions and the references in the material groups are changed together; renaming only
    // one side would leave groups pointing at a name that no longer matches.
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i] && materials[i]->name == oldName)
            materials[i]->name = newName;
    for (int i = 0; i < geometries.count(); ++i)
        if (geometries[i])
            geometries[i]->renameMaterial(oldName, newName);
}

KtStr KaModelData::uniqueVerticesName(const KtStr& base) const {
    if (!findVertices(base))
        return base;
    // Numbering starts at 2 because the bare base name stands for the first. If "Skin" and "Skin2"
    // are taken, the result is "Skin3". Each candidate is rebuilt from the base so that digits do
    // not pile up.
    for (int n = 2;; ++n) {
        KtStr candidate = base;
        candidate.appendFormat("%d", n);
        if (!findVertices(candidate))
            return candidate;
    }
}

void KaModelData::clearIncludes() {
    includes.deleteAll();
}

// Checks.

bool KaModelData::checkGeometries(KtMessageList* list) const {
    // The mark limits the later errorSince test to messages added from here on, so earlier errors
    // in the same list do not fail this check.
    KtMessageMark mark = list->mark();
    for (int i = 0; i < geometries.count(); ++i) {
        const KaMDGeometry* g = geometries[i];
        if (!g)
            continue;
        // With external bodies a geometry may name a body that this model does not hold, so the
        // lookup is left out.
        if (!bodiesExternal && !findBody(g->body)) {
            KtError(list, "A GEOMETRY section specifies an undefined body name (%s).",
                    g->body.isNull() ? "" : g->body.chars());
            return false;
        }
        if (!g->checkVertices(vertexSets, list) || list->errorSince(mark))
            return false;
    }
    return true;
}

bool KaMDGeometry::checkVertices(const KtDArray<KaMDVertices*>& sets, KtMessageList* list) const {
    KtMessageMark mark = list->mark();
    const char* bodyName = body.isNull() ? "" : body.chars();
    const KaMDVertices* set = nullptr;
    // Finds the first set whose name matches, or the first unnamed set when the geometry names
    // none.
    for (int i = 0; !set && i < sets.count(); ++i)
        if (sets[i] && (vertices.isNull() ? sets[i]->name.isNull() : sets[i]->name == vertices))
            set = sets[i];
    bool ok = true;
    forEachListed(materialGroups, [&](const KaMDMaterialGroup& group) {
        // The list walk cannot be broken off, so this flag turns the remaining groups into no-ops
        // after the first failure and keeps one problem from being reported once per group.
        if (!ok)
            return;
        if (!set) {
            // Without a set nothing more is tested; only a named set that is missing is an
            // error.
            if (!vertices.isNull())
                KtError(list,
                        "GEOMETRY for body \"%s\" specifies a VERTICES set (%s) that does not "
                        "exist.",
                        bodyName, vertices.chars());
            ok = false;
            return;
        }
        // Indices refer to the coordinates of the set found above, so their count is the limit
        // handed to the check.
        group.checkVertexIndices(set->coordinates.count(), list);
        if (list->errorSince(mark)) {
            KtError(list, "Invlalid vertex in GEOMETRY for body %s.", bodyName);
            ok = false;
        }
    });
    return !list->errorSince(mark);
}

// The && chain stops at the first element type with a bad index, so later types are not examined.
// Bones are not checked here.
bool KaMDMaterialGroup::checkVertexIndices(int count, KtMessageList* list) const {
    return checkList(polygons, count, "POLYGON", plainIndex, list) &&
           checkList(texturedPolygons, count, "TEXTURED_POLYGON", pairVertex, list) &&
           checkList(triangleStrips, count, "TRIANGLE_STRIP", plainIndex, list) &&
           checkList(texturedTriangleStrips, count, "TEXTURED_TRIANGLE_STRIP", pairVertex, list) &&
           checkList(lines, count, "LINE", plainIndex, list);
}

// Counts.

int KaMDMaterialGroup::elementCount() const {
    // Bones are included here but not in hasElements: a group with bones alone has a nonzero count
    // and yet reports no elements.
    return bones.count() + polygons.count() + triangleStrips.count() + texturedPolygons.count() +
           texturedTriangleStrips.count() + lines.count();
}

bool KaMDMaterialGroup::hasElements() const {
    return polygons.count() > 0 || triangleStrips.count() > 0 || texturedPolygons.count() > 0 ||
           texturedTriangleStrips.count() > 0 || lines.count() > 0;
}

bool KaMDGeometry::hasElements() const {
    bool any = false;
    forEachListed(materialGroups,
                  [&](const KaMDMaterialGroup& g) { any = any || g.hasElements(); });
    return any;
}

// Geometry helpers.

KaMDMaterialGroup* KaMDGeometry::findMaterialGroup(const KtStr& material) const {
    KtDLListReadCursor cursor(materialGroups);
    for (; !cursor.atEnd(); cursor.next()) {
        KaMDMaterialGroup* g = *static_cast<KaMDMaterialGroup* const*>(cursor.data());
        if (g->material == material)
            return g;
    }
    return nullptr;
}

void KaMDGeometry::renameMaterial(const KtStr& oldName, const KtStr& newName) {
    KtDLListReadCursor cursor(materialGroups);
    for (; !cursor.atEnd(); cursor.next()) {
        KaMDMaterialGroup* g = *static_cast<KaMDMaterialGroup* const*>(cursor.data());
        if (g->material == oldName)
            g->material = newName;
    }
}

// Within a group the order is fixed: polygons, textured polygons, triangle strips, textured
// triangle strips. Lines and bones are not passed to the visitor.
void KaMDGeometry::visitElements(KaMDElementVisitor& visitor) const {
    forEachListed(materialGroups, [&](const KaMDMaterialGroup& g) {
        for (int k = 0; k < g.polygons.count(); ++k)
            visitor.polygon(g.polygons.element(k), g.polygons.elementSize(k));
        for (int k = 0; k < g.texturedPolygons.count(); ++k)
            visitor.texturedPolygon(g.texturedPolygons.element(k),
                                    g.texturedPolygons.elementSize(k));
        for (int k = 0; k < g.triangleStrips.count(); ++k)
            visitor.triangleStrip(g.triangleStrips.element(k), g.triangleStrips.elementSize(k));
        for (int k = 0; k < g.texturedTriangleStrips.count(); ++k)
            visitor.texturedTriangleStrip(g.texturedTriangleStrips.element(k),
                                          g.texturedTriangleStrips.elementSize(k));
    });
}

// Visitors over the bodies.

void KaModelData::visitBodyGeometries(KaMDVisitor<KaMDGeometry>& visitor) const {
    for (int b = 0; b < bodies.count(); ++b) {
        if (!bodies[b])
            continue;
        KtList<KaMDGeometry*> found;
        collectGeometries(found, bodies[b]->name);
        forEachListed(found, [&](KaMDGeometry& g) { visitor.visit(*bodies[b], g); });
    }
}

void KaModelData::visitBodyMaterialGroups(KaMDVisitor<KaMDMaterialGroup>& visitor) const {
    for (int b = 0; b < bodies.count(); ++b) {
        if (!bodies[b])
            continue;
        KtList<KaMDGeometry*> found;
        collectGeometries(found, bodies[b]->name);
        forEachListed(found, [&](KaMDGeometry& g) {
            forEachListed(g.materialGroups,
                          [&](KaMDMaterialGroup& group) { visitor.visit(*bodies[b], group); });
        });
    }
}

void KaModelData::visitBodyVertices(KaMDVisitor<KaMDVertices>& visitor) const {
    for (int b = 0; b < bodies.count(); ++b) {
        if (!bodies[b])
            continue;
        KtList<KaMDGeometry*> found;
        collectGeometries(found, bodies[b]->name);
        // The visit is made per geometry, not per set, so a set shared by two geometries of a body
        // is visited twice. Geometries whose set is not found are passed over.
        forEachListed(found, [&](KaMDGeometry& g) {
            if (KaMDVertices* set = findVertices(g.vertices))
                visitor.visit(*bodies[b], *set);
        });
    }
}

// Slider groups.

int KaMDSliderGroup::indexOf(const char* name) const {
    int n = order.count();
    if (n == 0 || !name)
        return -1;
    // Entries out of range and null names read as the empty string, so they belong at the front of
    // the sorted order.
    auto sliderAt = [&](int p) -> const char* {
        int index = order[p];
        if (index < 0 || index >= sliders.count() || sliders[index].isNull())
            return "";
        return sliders[index].chars();
    };
    // The smallest position whose slider is not less than the name.
    int lo = 0, hi = n;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (std::strcmp(sliderAt(mid), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The range test is repeated because an out-of-range entry reads as "" and would otherwise
    // match an empty name.
    if (lo < n && std::strcmp(sliderAt(lo), name) == 0 && order[lo] >= 0 &&
        order[lo] < sliders.count())
        return order[lo];
    return -1;
}

// Helpers.

namespace {

// The key of a point: the bit patterns of its coordinates, -0 as 0; false when a coordinate
// is not a number.
bool pointKey(const KtPoint& p, uint32_t bits[3]) {
    const float c[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
        if (std::isnan(c[i]))
            return false;
        // Zero and negative zero compare equal but differ in their bits; without this step equal
        // points could get different keys.
        const float v = c[i] == 0.0f ? 0.0f : c[i];
        std::memcpy(&bits[i], &v, sizeof v);
    }
    return true;
}

// Multiplication carries differences only towards the higher bits, while the table picks a slot
// from the low ones, so the final shift folds high bits back down.
size_t pointHash(const uint32_t bits[3]) {
    uint64_t h = (uint64_t(bits[0]) * 0x9e3779b97f4a7c15ull) ^ bits[1];
    h = (h * 0xff51afd7ed558ccdull) ^ bits[2];
    h *= 0xc4ceb9fe1a85ec53ull;
    return size_t(h ^ (h >> 29));
}

} // namespace

// Linear probing: returns the slot holding the key, or the free slot where it would go; a negative
// index marks a free slot. The mask works only for a power-of-two size, and wraps the probe, so in
// a table of 64 slot 63 is followed by slot 0. The table must not be empty, and the loop relies on
// a free slot existing. Keys match bit for bit, without tolerance.
size_t KaPointIndexMap::_slotOf(const uint32_t bits[3]) const {
    const size_t mask = _slots.size() - 1;
    for (size_t i = pointHash(bits) & mask;; i = (i + 1) & mask) {
        const Slot& s = _slots[i];
        if (s.index < 0 ||
            (s.bits[0] == bits[0] && s.bits[1] == bits[1] && s.bits[2] == bits[2]))
            return i;
    }
}

// Starts at 64 slots and doubles, which keeps the size a power of two. Entries must be placed anew
// because their slot depends on the mask.
void KaPointIndexMap::_grow() {
    std::vector<Slot> old;
    old.swap(_slots);
    _slots.assign(old.empty() ? 64 : 2 * old.size(), Slot{{0, 0, 0}, -1});
    for (const Slot& s : old)
        if (s.index >= 0)
            _slots[_slotOf(s.bits)] = s;
}

void KaPointIndexMap::insert(const KtPoint& p, int index) {
    uint32_t bits[3];
    if (!pointKey(p, bits) || index < 0)
        return;
    // Keeps at least half the slots free, so probing ends: the 33rd point takes a table of 64 to
    // 128. This has to happen before the slot is looked up, since growing replaces the storage
    // that the reference points into.
    if (2 * size_t(_count + 1) > _slots.size())
        _grow();
    Slot& s = _slots[_slotOf(bits)];
    if (s.index < 0) {
        ++_count;
        std::memcpy(s.bits, bits, sizeof s.bits);
    }
    // Inserting a point again overwrites its index, so the last one given wins.
    s.index = index;
}

int KaPointIndexMap::find(const KtPoint& p) const {
    uint32_t bits[3];
    if (_slots.empty() || !pointKey(p, bits))
        return -1;
    // A missing point lands on a free slot, whose index is -1, so no separate test is needed.
    return _slots[_slotOf(bits)].index;
}

// The vertex is given clones, so it does not share the effect objects in the array.
void KaAddEffectClones(KaVertex& vertex, const KtDArray<Ka_VertexEffect*>& effects) {
    for (int i = 0; i < effects.count(); ++i)
        if (effects[i])
            vertex.addEffect(effects[i]->clone());
}

void KaWriteIndexList(const int32_t* indices, int count, std::ostream& out) {
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out << ' ';
        out << indices[i];
    }
}

// Writes pairs as vertex/texture, such as "4/0 7/1", with no trailing space or line end.
void KaWriteTVertexIndexList(const KaMDTVertexIndex* pairs, int count, std::ostream& out) {
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out << ' ';
        out << pairs[i].vertexIndex << '/' << pairs[i].textureIndex;
    }
}

// For 3 the result is 0, 1, 2; zero or a negative n gives an empty array.
KtDArray<int> KaIdentityOrder(int n) {
    KtDArray<int> order;
    order.resize(n > 0 ? n : 0, -1);
    for (int i = 0; i < order.count(); ++i)
        order[i] = i;
    return order;
}

// Looks up once and does not follow chains: with a to b and b to c, a becomes b. This also lets a
// map swap two names. A name without an entry stays as it is.
void KaRenameThroughMap(KtStr& name, const std::map<KtStr, KtStr>& map) {
    auto it = map.find(name);
    if (it != map.end())
        name = it->second;
}
