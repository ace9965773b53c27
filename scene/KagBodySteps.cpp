/*
 * Builds a body's geometry from model-data records and keeps its element lists in order. For each
 * material group, buildGeometry reads the polygon, strip and line lists through eachItem, which
 * asks a VertexLookup for the corners and hands them to a small function that creates the element.
 * Vertices are created when an item first names them, and flex and blend effects are attached
 * last, through the index map the group has filled by then. The other two operations regroup
 * existing elements and refresh translucency, leaving the render data to the update context.
 */
#include "scene/KagBodySteps.h"

#include <iostream>

#include "model/KaModelData.h"
#include "scene/KagBody.h"
#include "scene/KagBodyElement.h"
#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

namespace {

template <class E> void appended(KagBody& body, E* e, KagMaterial* material) {
    e->material = material;
    body.appendElement(e);
}

// The body vertices of one material group, made from the vertex set on first use.
struct VertexLookup {
    // Maps a vertex-set index to a body vertex index, with -1 for one not yet made.
    KtDArray<int> indexMap;
    const KaMDVertices* set;
    KagBody& body;
    // Refers to the caller's count of filled slots, so successive groups carry on where the last
    // one stopped.
    int& used;

    KagVertex* vertex(int k) {
        if (indexMap[k] >= 0)
            return body.vertices[indexMap[k]];
        auto* v = new KagVertex();
        v->setPosition(set->coordinates[k]);
        // Grows by 100 slots at a time to avoid a resize per vertex; buildGeometry cuts off the
        // unused tail after each group.
        if (used >= body.vertices.count())
            body.vertices.resize(body.vertices.count() + 100);
        body.vertices[used] = v;
        indexMap[k] = used++;
        return v;
    }
};

template <class Index> int vertexNumber(const Index& i);
template <> int vertexNumber<int32_t>(const int32_t& i) {
    return i;
}
template <> int vertexNumber<KaMDTVertexIndex>(const KaMDTVertexIndex& i) {
    return i.vertexIndex;
}

// Every item of one element list of a group with its corners (and coordinates when textured).
template <class Index, class Make>
void eachItem(const KaMDElementList<Index>& list, VertexLookup& lookup,
              const KtArray<KaTextureCoords>* textureCoords, int minCorners, Make make) {
    for (int k = 0; k < list.count(); ++k) {
        KtDArray<KagVertex*> corners;
        KtDArray<KaTextureCoords> coords;
        const Index* entries = list.element(k);
        for (int j = 0; j < list.elementSize(k); ++j) {
            // Vertex numbers in the model data start at 1, the lookup at 0.
            corners.append(lookup.vertex(vertexNumber(entries[j]) - 1));
            if (textureCoords) {
                // The cast lets this compile for plain integer entries too, but the branch must
                // run only for KaMDTVertexIndex entries, so lists without texture indices have to
                // pass null textureCoords.
                const int t = reinterpret_cast<const KaMDTVertexIndex&>(entries[j]).textureIndex;
                // Texture indices also start at 1; 0 or one past the end gives default
                // coordinates, which keeps coords as long as corners.
                coords.append(t >= 1 && t <= textureCoords->count() ? (*textureCoords)[t - 1]
                                                                    : KaTextureCoords());
            }
        }
        KagBody::removeDuplicateVertices(corners, textureCoords ? &coords : nullptr);
        // Counted after duplicates are removed, so an item that collapses below the minimum makes
        // no element, though its vertices are already in the body.
        if (corners.count() >= minCorners)
            make(corners, coords);
    }
}

} // namespace

namespace KagBodySteps {

// Gathers elements by swapping each later match to the front of the unsorted part. Materials A B A
// C B become A A B C B, then A A B B C. Materials are compared by pointer, and elements swapped
// out of the way may change their relative order.
void groupElementsByMaterial(KagBody& body, KagBodyUpdateContext& context) {
    int i = 0;
    while (i < body.elementCount) {
        KagMaterial* p = body.elements[i]->material;
        ++i;
        for (int j = i; j < body.elementCount; ++j)
            if (body.elements[j]->material == p) {
                Kag_BodyElement* t = body.elements[j];
                body.elements[j] = body.elements[i];
                body.elements[i] = t;
                ++i;
            }
    }
    body.rebuildRenderData(context);
}

// Works depth first, because a parent's flag is derived from its children's. The translucent list
// can be read straight after partitionElements even when the context defers, as only the render
// data waits.
void refreshTranslucency(KagBody& root, KagBodyUpdateContext& context) {
    root.partitionElements(context);
    bool any = root.translucentElements.count() > 0;
    for (int i = 0; i < root.children.count(); ++i) {
        refreshTranslucency(*root.children[i], context);
        any = any || root.children[i]->translucentSubtree;
    }
    root.translucentSubtree = any || root.hasTranslucentBones();
}

void buildGeometry(KagBody& body, const KtList<KaMDMaterialGroup*>& groups,
                   const KaMDVertices* vertexSet, const KtArray<KaTextureCoords>& textureCoords,
                   const KtArray<KagBody*>& bodies, const KtArray<KagMaterial*>& materials,
                   const KtArray<KagSliderGroup*>& sliderGroups) {
    // Starts after the vertices the body already has, so a further record adds to the geometry
    // instead of replacing it.
    int used = body.vertices.count();
    KtDLListReadCursor cursor(groups);
    for (int g = 0; g < groups.count() && !cursor.atEnd(); ++g, cursor.next()) {
        const KaMDMaterialGroup& group = **static_cast<KaMDMaterialGroup* const*>(cursor.data());
        // Each group gets its own map, so a vertex-set entry used by two groups becomes two body
        // vertices.
        VertexLookup lookup{KtDArray<int>(), vertexSet, body, used};
        lookup.indexMap.resize(vertexSet ? vertexSet->coordinates.count() : 0, -1);
        KagMaterial* material = KagBody::findMaterial(materials, group.material);
        // A missing material is only reported; the group is still built, with null as its
        // elements' material.
        if (!material)
            std::cerr << "Couldn't find material "
                      << (group.material.chars() ? group.material.chars() : "") << "\n";
        body.addBones(group.bones, material);
        eachItem(group.polygons, lookup, nullptr, 3,
                 [&](KtDArray<KagVertex*>& c, KtDArray<KaTextureCoords>&) {
                     auto* p = new KagPolygon();
                     p->setVertices(c);
                     appended(body, p, material);
                 });
        eachItem(group.texturedPolygons, lookup, &textureCoords, 3,
                 [&](KtDArray<KagVertex*>& c, KtDArray<KaTextureCoords>& t) {
                     auto* p = new KagTexturedPolygon();
                     p->setVertices(c);
                     p->setTextureCoords(t);
                     appended(body, p, material);
                 });
        eachItem(group.triangleStrips, lookup, nullptr, 3,
                 [&](KtDArray<KagVertex*>& c, KtDArray<KaTextureCoords>&) {
                     auto* m = new KagTMesh();
                     KtDArray<int> zeros;
                     zeros.resize(c.count(), 0);
                     m->setVertices(c, zeros);
                     appended(body, m, material);
                 });
        eachItem(group.texturedTriangleStrips, lookup, &textureCoords, 3,
                 [&](KtDArray<KagVertex*>& c, KtDArray<KaTextureCoords>& t) {
                     auto* m = new KagTexturedTMesh();
                     KtDArray<int> zeros;
                     zeros.resize(c.count(), 0);
                     m->setVertices(c, zeros);
                     m->setTextureCoords(t);
                     appended(body, m, material);
                 });
        eachItem(group.lines, lookup, nullptr, 2,
                 [&](KtDArray<KagVertex*>& c, KtDArray<KaTextureCoords>&) {
                     auto* l = new KagLine();
                     l->setVertices(c);
                     l->lineWidth = group.lineWidth;
                     appended(body, l, material);
                 });
        // Starting from an empty body, 130 vertices leave 200 slots, trimmed here to 130 so that
        // no empty slot remains when the effects are added.
        if (used != body.vertices.count())
            body.vertices.resize(used);
        if (vertexSet) {
            // Runs after all the group's lists, when the map is complete; entries still at -1 are
            // vertices this group did not use.
            body.addFlexEffects(vertexSet->effects.flex, bodies, lookup.indexMap);
            body.addBlendEffects(vertexSet->effects.blend, lookup.indexMap, sliderGroups);
        }
    }
}

} // namespace KagBodySteps
