// Copying an element through its model form, merging the body's vertices by position and
// dropping the vertices no element uses; the vertex visit of the body tree.
#include <map>
#include <set>
#include <vector>

#include "model/KaPolygon.h"
#include "model/KaTMesh.h"
#include "model/KaVertex.h"
#include "model/KaVertexVisitor.h"
#include "scene/KagBody.h"
#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

namespace {

// Only these types are cast to Kag_VertexListElement by the merge and the drop below, so a type
// added here must derive from that class.
bool usesBodyVertices(int type) {
    return type == Kag_BodyElement::PolygonType || type == Kag_BodyElement::TexturedPolygonType ||
           type == Kag_BodyElement::TMeshType || type == Kag_BodyElement::TexturedTMeshType ||
           type == Kag_BodyElement::LineType;
}

} // namespace

// The visitor gets a model copy of each vertex, not the live one, and setPosition then takes the
// result back from the copy. The body's own vertices come first, then each child's subtree.
void KagBody::visitVertices(KaVertexVisitor& visitor) {
    KtDArray<KagSliderGroup*> groups;
    const int parent = parentId();
    for (int i = 0; i < vertices.count(); ++i) {
        KaVertex copy;
        vertices[i]->exportTo(copy, id(), id(), parent, parent, nullptr, groups);
        visitor.visit(copy);
        vertices[i]->setPosition(copy);
    }
    for (int i = 0; i < children.count(); ++i)
        children[i]->visitVertices(visitor);
}

// The ids passed in go to the vertex export, while the new record carries this body's id. Types
// other than the four polygon and mesh types, lines included, give null and add nothing.
Kag_BodyElement* KagBody::copyElement(const Kag_BodyElement& e, int bodyId, int parentBodyId) {
    const int type = e.elementType();
    if (type != Kag_BodyElement::PolygonType && type != Kag_BodyElement::TexturedPolygonType &&
        type != Kag_BodyElement::TMeshType && type != Kag_BodyElement::TexturedTMeshType)
        return nullptr;
    const auto& source = static_cast<const Kag_VertexListElement&>(e);
    KtDArray<KagSliderGroup*> groups;
    KtDArray<KaVertex> modelVertices;
    KagExportVertices(source.vertices, modelVertices, bodyId, bodyId, parentBodyId, parentId(),
                      nullptr, groups);
    const int materialId = e.material ? e.material->index : 0;
    switch (type) {
    case Kag_BodyElement::PolygonType: {
        KaPolygon record;
        record.materialId = materialId;
        record.bodyId = id();
        record.swapped = static_cast<const KagPolygon&>(e).swapped;
        record.setVertices(modelVertices);
        return addPolygon(record, e.material, groups);
    }
    case Kag_BodyElement::TexturedPolygonType: {
        const auto& polygon = static_cast<const KagTexturedPolygon&>(e);
        KaTexturedPolygon record;
        record.materialId = materialId;
        record.bodyId = id();
        record.swapped = polygon.swapped;
        record.setVertices(modelVertices);
        record.setTextureCoords(polygon.textureCoords);
        KagTexturedPolygon* made = addTexturedPolygon(record, e.material, groups);
        // The record is not given this flag, so it is set on the finished element; listOf reads it
        // to choose the draw list.
        made->translucentTexture = polygon.translucentTexture;
        return made;
    }
    case Kag_BodyElement::TMeshType: {
        KaTMesh record;
        record.materialId = materialId;
        record.bodyId = id();
        record.vertices = modelVertices;
        record.swapFlags = static_cast<const KagTMesh&>(e).swapFlags;
        return addTMesh(record, e.material, groups);
    }
    default: {
        const auto& mesh = static_cast<const KagTexturedTMesh&>(e);
        KaTexturedTMesh record;
        record.materialId = materialId;
        record.bodyId = id();
        record.vertices = modelVertices;
        record.swapFlags = mesh.swapFlags;
        record.setTextureCoords(mesh.textureCoords);
        KagTexturedTMesh* made = addTexturedTMesh(record, e.material, groups);
        made->translucentTexture = mesh.translucentTexture;
        return made;
    }
    }
}

// Corners are first redirected to one vertex per position in buildVertices, then the effects of
// the duplicates are folded into the kept vertex, and last the old vertex list is replaced. The
// first elementCount entries must not be null.
void KagBody::mergeVerticesByPosition() {
    // The corners: one kept vertex per position, the others remembered as its duplicates (by
    // the kept vertex, which stands for its position).
    std::map<KagVertex*, std::set<KagVertex*>> duplicates;
    for (int i = 0; i < elementCount; ++i) {
        if (!usesBodyVertices(elements[i]->elementType()))
            continue;
        auto* e = static_cast<Kag_VertexListElement*>(elements[i]);
        for (int c = 0; c < e->vertices.count(); ++c) {
            KagVertex* corner = e->vertices[c];
            // Returns the vertex in the tree that ranks equal, or the corner itself if it is new.
            // A vertex shared by several elements comes back as itself and is not noted as a
            // duplicate.
            auto* kept =
                static_cast<KagVertex*>(buildVertices.insertUnique(corner, KagVertexOrder));
            if (kept != corner) {
                duplicates[kept].insert(corner);
                e->vertices[c] = kept;
            }
        }
    }

    const int flexBody = parentId();
    std::set<KagVertex*> reached;
    for (KtSearchTreeIterator it(buildVertices); it.tree();) {
        auto* kept = static_cast<KagVertex*>(it.next());
        reached.insert(kept);
        std::set<KagVertex*>& same = duplicates[kept];
        // Counts vertices, not corners: the set holds a duplicate once however many elements use
        // it.
        const float n = float(1 + same.size());
        // Weights are summed per body and later divided by n, so a vertex with no weight for a
        // body counts as zero. With one duplicate, weights 1.0 and 0.5 give 0.75, and 0.8 on just
        // one of the two gives 0.4.
        std::map<int, float> weights;
        auto collect = [&](const KagVertex* v) {
            for (int k = 0; k < v->effects.count(); ++k) {
                const Kag_VertexEffect* effect = v->effects[k];
                int body = -1;
                float w = 0.0f;
                if (effect->kind() == Ka_VertexEffect::Flex) {
                    body = flexBody;
                    w = static_cast<const KagVertexFlexEffect*>(effect)->weight;
                } else if (effect->kind() == Ka_VertexEffect::Flex2) {
                    body = static_cast<const KagVertexFlex2Effect*>(effect)->bodyId;
                    w = static_cast<const KagVertexFlex2Effect*>(effect)->weight;
                }
                // Weights for a body id below 1 are dropped, including Flex weights when
                // parentId() is below 1.
                if (body >= 1)
                    weights[body] += w;
            }
        };
        collect(kept);
        for (KagVertex* d : same)
            collect(d);
        // This must follow the collecting, which reads the old weights, and precede the adding, or
        // the old weights would stay beside the averages.
        kept->removeFlexEffects();
        for (const auto& entry : weights)
            if (entry.first == flexBody)
                kept->addEffect(new KagVertexFlexEffect(entry.second / n));
            else
                kept->addEffect(new KagVertexFlex2Effect(entry.second / n, entry.first));
        for (KagVertex* d : same) {
            // Keeps the sweep over the old list from deleting this vertex a second time; there the
            // pointer is only compared.
            reached.insert(d);
            // Flex weights are already in the averages. The other effects are copied because the
            // duplicate is deleted right after.
            for (int k = 0; k < d->effects.count(); ++k) {
                const int kind = d->effects[k]->kind();
                if (kind != Ka_VertexEffect::Flex && kind != Ka_VertexEffect::Flex2)
                    kept->addEffect(d->effects[k]->copy());
            }
            delete d;
        }
        same.clear();
    }
    // Vertices that no corner reaches would be lost with the old list: they go now.
    for (int i = 0; i < vertices.count(); ++i)
        if (!reached.count(vertices[i]))
            delete vertices[i];
    // The list still holds pointers to deleted vertices, so it is emptied before the kept ones are
    // taken over.
    vertices.resize(0);
    adoptBuildVertices();
}

void KagBody::dropUnusedVertices() {
    trimElements();
    std::set<const KagVertex*> used;
    for (int i = 0; i < elementCount; ++i) {
        if (!usesBodyVertices(elements[i]->elementType()))
            continue;
        const auto* e = static_cast<const Kag_VertexListElement*>(elements[i]);
        used.insert(e->vertices.items(), e->vertices.items() + e->vertices.count());
    }
    // Entries for unused vertices must go, or they would point at vertices deleted below. The last
    // entry fills the gap and is tested next: with A, B, C and B unused, C moves to index 1. The
    // order is not kept.
    int n = effectVertices.count();
    for (int i = 0; i < n;)
        if (used.count(effectVertices[i].vertex))
            ++i;
        else
            effectVertices[i] = effectVertices[--n];
    effectVertices.resize(n);
    n = vertices.count();
    for (int i = 0; i < n;)
        if (used.count(vertices[i])) {
            ++i;
        } else {
            delete vertices[i];
            vertices[i] = vertices[--n];
        }
    vertices.resize(n);
    if (normalsValid) {
        accumulateVertexNormals();
        normalizeVertexNormals();
        normalsValid = 1;
    }
}
