// A body's elements, bones and vertices from one GEOMETRY record of a model definition: per
// material group the scene material found by name, the group's bones, polygons, textured
// polygons, triangle strips, textured triangle strips and lines over body vertices made from
// the record's vertex set, and the set's effects on those vertices.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "model/KaModelData.h"
#include "scene/KagBody.h"
#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"
#include "toolkit/KtMessageList.h"

// Writes the collected console text in one piece, then reports the warnings in the order they were
// added. Both are emptied afterwards, so a second call repeats nothing.
void KagBuildMessages::emit() {
    if (!console.empty())
        std::cerr << console;
    for (const KtStr& text : warnings)
        KtReportWarningStr(text);
    console.clear();
    warnings.clear();
}

// The index map gets one entry per coordinate of the set, -1 meaning that no body vertex has been
// made from it yet. With a null or empty set the map stays empty, so vertex() returns null for any
// number.
KagVertexLookup::KagVertexLookup(const KaMDVertices* set, KtDArray<KagVertex*>& vertices,
                                 int& usedCount, KagBuildMessages* messages)
    : _messages(messages), _set(set), _vertices(vertices), _usedCount(usedCount) {
    if (set && set->coordinates.count() > 0)
        _indexMap.resize(set->coordinates.count(), -1);
}

void KagVertexLookup::warn(const KtStr& text) {
    if (_messages)
        _messages->warnings.push_back(text);
    else
        KtReportWarningStr(text);
}

// Makes the body vertex for the zero-based coordinate k on first use and returns the same one
// afterwards, so elements sharing a corner share the vertex. With 8 vertices in a full array, the
// first call for k = 5 grows it to 108, fills slot 8, stores 8 in the map and raises the count to
// 9; the next call for 5 returns slot 8.
KagVertex* KagVertexLookup::vertex(int k) {
    if (k < 0 || k >= _indexMap.count())
        return nullptr;
    const int m = _indexMap[k];
    if (m >= 0)
        return _vertices[m];
    auto* v = new KagVertex();
    v->setPosition(_set->coordinates[k]);
    const int u = _usedCount;
    if (u >= _vertices.count())
        _vertices.resize(_vertices.count() + 100); // the new entries are null
    _vertices[u] = v;
    _indexMap[k] = u;
    ++_usedCount;
    return v;
}

namespace {

int vertexNumber(int32_t index) { return index; }
int vertexNumber(const KaMDTVertexIndex& index) { return index.vertexIndex; }
// A plain index carries no texture number; 0 lies outside the one-based table, for which textureAt
// gives its default.
int textureNumber(int32_t) { return 0; }
int textureNumber(const KaMDTVertexIndex& index) { return index.textureIndex; }

KaTextureCoords textureAt(const KtArray<KaTextureCoords>& table, int number) {
    if (number >= 1 && number <= table.count())
        return table[number - 1];
    return KaTextureCoords(); // a number outside the table gives (0, 0)
}

// The corners of item i of a list (with their texture coordinates when asked). False, with a
// warning, when a vertex number lies outside the set: the item is then skipped. An item whose
// offsets lie outside the index list is skipped too.
template <class Index>
bool collectCorners(const KaMDElementList<Index>& list, int i, KagVertexLookup& lookup,
                    const KtStr& bodyName, const KtArray<KaTextureCoords>* table,
                    KtDArray<KagVertex*>& corners, KtDArray<KaTextureCoords>& coords) {
    // Item i covers the indices from offsets[i] up to but not including offsets[i + 1]: offsets 0,
    // 3, 7 give item 1 the four entries 3 to 6.
    const int64_t begin = list.offsets[i], end = list.offsets[i + 1];
    if (begin < 0 || end < begin || end > list.indices.count())
        return false;
    const int n = int(end - begin);
    const Index* items = list.indices.items() + begin;
    // All numbers are checked before any vertex is made, so a rejected item adds no vertices to
    // the body.
    for (int k = 0; k < n; ++k) {
        const int number = vertexNumber(items[k]);
        if (number < 1 || number > lookup.indexMap().count()) {
            char text[64];
            std::snprintf(text, sizeof text, "%d", number);
            lookup.warn(KtStr("GEOMETRY of body \"") + bodyName + "\" uses the vertex " + text +
                        ", which its vertex set does not hold.");
            return false;
        }
    }
    corners.resize(n);
    coords.resize(0);
    if (table)
        coords.resize(n);
    for (int k = 0; k < n; ++k) {
        // Vertex numbers in the record count from 1, the lookup from 0.
        corners[k] = lookup.vertex(vertexNumber(items[k]) - 1);
        if (table)
            coords[k] = textureAt(*table, textureNumber(items[k]));
    }
    return true;
}

// N items need N + 1 offsets, so a list with none or one has no items; this also keeps the read of
// offsets[i + 1] in collectCorners within the array.
template <class Index>
int itemCount(const KaMDElementList<Index>& list) {
    return list.offsets.count() < 2 ? 0 : list.offsets.count() - 1;
}

// An element from the corners left after repeated ones are dropped, when more than minCorners
// remain; make(corners, coords) creates it.
template <class Index, class Make>
void addItems(KagBody& body, const KaMDElementList<Index>& list, KagVertexLookup& lookup,
              KagMaterial* material, const KtArray<KaTextureCoords>* table, int minCorners,
              Make make) {
    KtDArray<KagVertex*> corners;
    KtDArray<KaTextureCoords> coords;
    for (int i = 0; i < itemCount(list); ++i) {
        if (!collectCorners(list, i, lookup, body.name(), table, corners, coords))
            continue;
        // Drops a corner at the position of the one before it and a last corner on the first, with
        // their texture coordinates. For minCorners 2, A A B C A becomes A B C and is kept, while
        // A B A becomes A B and is skipped. The vertices made for a skipped item stay in the
        // body's array.
        KagBody::removeDuplicateVertices(corners, table ? &coords : nullptr);
        if (corners.count() <= minCorners)
            continue;
        Kag_BodyElement* e = make(corners, coords);
        e->material = material;
        body.appendElement(e);
    }
}

// Swap flags of a strip without swaps.
KtDArray<int> noSwaps(int n) {
    KtDArray<int> flags;
    flags.resize(n);
    return flags;
}

} // namespace

void KagBody::addPolygonsFromGroup(const KaMDMaterialGroup& group, KagVertexLookup& lookup,
                                   KagMaterial* material) {
    // The limit 2 means that at least three corners must remain.
    addItems(*this, group.polygons, lookup, material, nullptr, 2,
             [](const KtArray<KagVertex*>& corners, const KtArray<KaTextureCoords>&) {
                 auto* p = new KagPolygon();
                 p->setVertices(corners);
                 return p;
             });
}

void KagBody::addTexturedPolygonsFromGroup(const KaMDMaterialGroup& group,
                                           KagVertexLookup& lookup, KagMaterial* material,
                                           const KtArray<KaTextureCoords>& textureCoords) {
    addItems(*this, group.texturedPolygons, lookup, material, &textureCoords, 2,
             [](const KtArray<KagVertex*>& corners, const KtArray<KaTextureCoords>& coords) {
                 auto* p = new KagTexturedPolygon();
                 p->setVertices(corners);
                 p->setTextureCoords(coords);
                 return p;
             });
}

void KagBody::addTriangleStripsFromGroup(const KaMDMaterialGroup& group, KagVertexLookup& lookup,
                                         KagMaterial* material) {
    addItems(*this, group.triangleStrips, lookup, material, nullptr, 2,
             [](const KtArray<KagVertex*>& corners, const KtArray<KaTextureCoords>&) {
                 auto* m = new KagTMesh();
                 // The corners arrive with repeats already removed, so the flags are counted from
                 // them and not from the record.
                 m->setVertices(corners, noSwaps(corners.count()));
                 return m;
             });
}

void KagBody::addTexturedTriangleStripsFromGroup(const KaMDMaterialGroup& group,
                                                 KagVertexLookup& lookup, KagMaterial* material,
                                                 const KtArray<KaTextureCoords>& textureCoords) {
    addItems(*this, group.texturedTriangleStrips, lookup, material, &textureCoords, 2,
             [](const KtArray<KagVertex*>& corners, const KtArray<KaTextureCoords>& coords) {
                 auto* m = new KagTexturedTMesh();
                 m->setVertices(corners, noSwaps(corners.count()));
                 m->setTextureCoords(coords);
                 return m;
             });
}

void KagBody::addLinesFromGroup(const KaMDMaterialGroup& group, KagVertexLookup& lookup,
                                KagMaterial* material) {
    const int width = group.lineWidth;
    // A limit of 1 keeps lines of two corners or more; the group's one width goes to each of them.
    addItems(*this, group.lines, lookup, material, nullptr, 1,
             [width](const KtArray<KagVertex*>& corners, const KtArray<KaTextureCoords>&) {
                 auto* l = new KagLine();
                 l->setVertices(corners);
                 l->lineWidth = width;
                 return l;
             });
}

// Adds to what the body already holds: used starts at the present vertex count, so existing
// vertices keep their places. Without a vertex set the lookup knows no vertex numbers, so only the
// groups' bones are added.
void KagBody::buildGeometry(const KtList<KaMDMaterialGroup*>& groups,
                            const KaMDVertices* vertexSet,
                            const KtArray<KaTextureCoords>& textureCoords,
                            const KtArray<KagBody*>& bodies,
                            const KtArray<KagMaterial*>& materials,
                            const KtArray<KagSliderGroup*>& sliderGroups,
                            KagBuildMessages* messages) {
    int used = vertices.count();
    KtDLListReadCursor cursor(groups);
    for (int g = 0; g < groups.count() && !cursor.atEnd(); ++g, cursor.next()) {
        const KaMDMaterialGroup* group = *static_cast<KaMDMaterialGroup* const*>(cursor.data());
        if (!group)
            continue;
        // The lookup is new for each group: elements of one group share vertices, but a coordinate
        // used by two groups becomes two body vertices.
        KagVertexLookup lookup(vertexSet, vertices, used, messages);
        KagMaterial* material = findMaterial(materials, group->material);
        // A missing material does not stop the group: its bones and elements are built with a null
        // material, and the name is reported both as a console line and as a warning.
        if (!material) {
            std::ostringstream line;
            line << "Couldn't find material " << group->material << '\n';
            if (messages)
                messages->console += line.str();
            else
                std::cerr << line.str();
            lookup.warn(KtStr("Couldn't find material ") + group->material);
        }
        addBones(group->bones, material);
        addPolygonsFromGroup(*group, lookup, material);
        addTexturedPolygonsFromGroup(*group, lookup, material, textureCoords);
        addTriangleStripsFromGroup(*group, lookup, material);
        addTexturedTriangleStripsFromGroup(*group, lookup, material, textureCoords);
        addLinesFromGroup(*group, lookup, material);
        // Cuts off the spare entries left by growing in steps, so that the array ends at the last
        // vertex made.
        if (used != vertices.count())
            vertices.resize(used);
        // Must follow the element calls, since they fill the index map that leads from the set's
        // coordinates to body vertices. A coordinate that no corner of this group asked for is
        // still -1 there.
        if (vertexSet) {
            addFlexEffects(vertexSet->effects.flex, bodies, lookup.indexMap());
            addBlendEffects(vertexSet->effects.blend, lookup.indexMap(), sliderGroups);
        }
    }
}
