#include "scene/KagBodySteps.h"

#include <iostream>
#include <map>
#include <new>

#include "model/KaFlexPolygon.h"
#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "model/KaPolygon.h"
#include "model/KaTMesh.h"
#include "scene/KagBody.h"
#include "scene/KagBodyElement.h"
#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

namespace {

// Removes the element from a list: the last entry takes its place. False when absent.
bool takeOut(KtDArray<Kag_BodyElement*>& list, Kag_BodyElement* e) {
    for (int i = 0; i < list.count(); ++i)
        if (list[i] == e) {
            list[i] = list[list.count() - 1];
            list.resize(list.count() - 1);
            return true;
        }
    return false;
}

template <class E> E* appended(KagBody& body, E* e, KagMaterial* material) {
    e->material = material;
    KagBodySteps::appendElement(body, e);
    return e;
}

// The render data of the body made from its element lists anew.
void rebuildRenderData(KagBody& body) {
    body.deleteRenderElements();
    body.vertexArray.resize(0);
    body.normalArray.resize(0);
    body.texCoordArray.resize(0);
    body.effectUpdates1.clear();
    body.effectUpdates2.clear();
    body.effectUpdates3.clear();
    if (body.elementCount > 0) {
        body.buildAnimatedGeometry();
        if (!body.blendChannelTable)
            body.buildVertexArrays();
    }
}

// The opaque and translucent lists from the elements' materials and texture flags.
void partitionElements(KagBody& body) {
    body.opaqueElements.resize(0);
    body.translucentElements.resize(0);
    for (int i = 0; i < body.elementCount; ++i) {
        Kag_BodyElement* e = body.elements[i];
        KagMaterial* m = body.overrideMaterial ? body.overrideMaterial : e->material;
        if (!body.useMaterials || !m || !m->transparent) {
            body.opaqueElements.append(e);
            continue;
        }
        bool hasAlpha = !m->opaque;
        float a = m->alpha;
        if (m->opaque)
            if (auto* attr = dynamic_cast<KaMatAlphaAttr*>(m->findAttr(5))) {
                hasAlpha = true;
                a = attr->value;
            }
        if (hasAlpha && a < 1.0f) {
            if (a > 0.0f)
                body.translucentElements.append(e);
            continue;
        }
        bool textured = false;
        if (e->elementType() == Kag_BodyElement::TexturedPolygonType)
            textured = static_cast<KagTexturedPolygon*>(e)->translucentTexture;
        else if (e->elementType() == Kag_BodyElement::TexturedTMeshType)
            textured = static_cast<KagTexturedTMesh*>(e)->translucentTexture;
        (textured ? body.translucentElements : body.opaqueElements).append(e);
    }
    rebuildRenderData(body);
}

bool elementValid(const Kag_BodyElement* e) {
    if (!e || !e->isValid())
        return false;
    int n = 0;
    KagVertex* const* v = e->vertexList(n);
    if (e->elementType() == Kag_BodyElement::PolygonType ||
        e->elementType() == Kag_BodyElement::TexturedPolygonType)
        for (int i = 0; v && i < n; ++i)
            if (!v[i] || v[i]->recordTag != KagVertex::kRecordTag)
                return false;
    if (e->elementType() == Kag_BodyElement::TexturedPolygonType) {
        const auto* p = static_cast<const KagTexturedPolygon*>(e);
        for (int i = 0; i < p->textureCoords.count(); ++i)
            if (p->textureCoords[i].recordTag != KaTextureCoords::kRecordTag)
                return false;
    }
    return true;
}

// Drops consecutive corners at one position and a last corner at the first one's position,
// with their texture coordinates.
void removeDuplicateCorners(KtDArray<KagVertex*>& corners, KtDArray<KaTextureCoords>* coords) {
    auto same = [](const KagVertex* a, const KagVertex* b) {
        return a->x == b->x && a->y == b->y && a->z == b->z;
    };
    auto dropAt = [&](int k) {
        for (int i = k; i + 1 < corners.count(); ++i)
            corners[i] = corners[i + 1];
        corners.resize(corners.count() - 1);
        if (coords && coords->count() > k) {
            for (int i = k; i + 1 < coords->count(); ++i)
                (*coords)[i] = (*coords)[i + 1];
            coords->resize(coords->count() - 1);
        }
    };
    for (int k = 1; k < corners.count(); ++k)
        if (same(corners[k - 1], corners[k]))
            dropAt(k);
    if (corners.count() > 0 && same(corners[0], corners[corners.count() - 1]))
        dropAt(corners.count() - 1);
}

// The body vertices of one material group, made from the vertex set on first use.
struct VertexLookup {
    KtDArray<int> indexMap;
    const KaMDVertices* set;
    KagBody& body;
    int& used;

    KagVertex* vertex(int k) {
        if (indexMap[k] >= 0)
            return body.vertices[indexMap[k]];
        auto* v = new KagVertex();
        v->setPosition(set->coordinates[k]);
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
            corners.append(lookup.vertex(vertexNumber(entries[j]) - 1));
            if (textureCoords) {
                const int t = reinterpret_cast<const KaMDTVertexIndex&>(entries[j]).textureIndex;
                coords.append(t >= 1 && t <= textureCoords->count() ? (*textureCoords)[t - 1]
                                                                    : KaTextureCoords());
            }
        }
        removeDuplicateCorners(corners, textureCoords ? &coords : nullptr);
        if (corners.count() >= minCorners)
            make(corners, coords);
    }
}

} // namespace

namespace KagBodySteps {

void appendElement(KagBody& body, Kag_BodyElement* e) {
    if (body.elementCount >= body.elements.count())
        body.elements.resize(body.elements.count() + 500);
    body.elements[body.elementCount++] = e;
}

void trimElements(KagBody& body) {
    if (body.elements.count() != body.elementCount)
        body.elements.resize(body.elementCount);
}

bool removeElement(KagBody& body, Kag_BodyElement* e) {
    if (!takeOut(body.translucentElements, e))
        takeOut(body.opaqueElements, e);
    for (int i = 0; i < body.elementCount; ++i)
        if (body.elements[i] == e) {
            delete e;
            body.elements[i] = body.elements[body.elementCount - 1];
            body.elements[--body.elementCount] = nullptr;
            return true;
        }
    return false;
}

KagPolygon* addPolygon(KagBody& body, const KaPolygon& record, KagMaterial* material,
                       const KtArray<KagSliderGroup*>& sliderGroups) {
    auto* p = new KagPolygon();
    p->build(record, body.buildVertices, sliderGroups);
    return appended(body, p, material);
}

KagTexturedPolygon* addTexturedPolygon(KagBody& body, const KaTexturedPolygon& record,
                                       KagMaterial* material,
                                       const KtArray<KagSliderGroup*>& sliderGroups) {
    auto* p = new KagTexturedPolygon();
    p->build(record, body.buildVertices, sliderGroups);
    return appended(body, p, material);
}

KagPolygon* addFlexiblePolygon(KagBody& body, const KaFlexPolygon& record, KagMaterial* material,
                               const KtArray<KagSliderGroup*>& sliderGroups) {
    auto* p = new KagPolygon();
    p->buildFlexible(record, body.buildVertices, sliderGroups);
    return appended(body, p, material);
}

KagTMesh* addTMesh(KagBody& body, const KaTMesh& record, KagMaterial* material,
                   const KtArray<KagSliderGroup*>& sliderGroups) {
    auto* m = new KagTMesh();
    m->build(record, body.buildVertices, sliderGroups);
    return appended(body, m, material);
}

KagTexturedTMesh* addTexturedTMesh(KagBody& body, const KaTexturedTMesh& record,
                                   KagMaterial* material,
                                   const KtArray<KagSliderGroup*>& sliderGroups) {
    auto* m = new KagTexturedTMesh();
    m->build(record, body.buildVertices, sliderGroups);
    return appended(body, m, material);
}

void adoptBuildVertices(KagBody& body) {
    for (KtSearchTreeIterator it(body.buildVertices); it.tree();)
        body.vertices.append(static_cast<KagVertex*>(it.next()));
    // The set holds no vertices of its own: a fresh one frees the nodes only.
    body.buildVertices.~KtSearchTree();
    new (&body.buildVertices) KtSearchTree();
    trimElements(body);
    body.rebuildEffectVertices();
}

void removeChildWithId(KagBody& body, int id) {
    KtDArray<KagBody*> kept;
    for (int i = 0; i < body.children.count(); ++i) {
        KagBody* c = body.children[i];
        if (c->id() == id) {
            c->setParent(nullptr);
            c->updateRestTransforms();
            c->setParentId(-1);
        } else {
            kept.append(c);
        }
    }
    body.children = kept;
}

void makeInverseScaling(const KagBody& body, const KaBodyScaling& scaling, KaBodyScaling& out) {
    out.id = scaling.id;
    out.weightedId = scaling.weightedId;
    for (int i = 0; i < out.children.count() && i < scaling.children.count(); ++i)
        out.children[i] = scaling.children[i];
    out.rotation = scaling.rotation;
    out.onRotationSet();
    out.scale.x = scaling.scale.x != 0.0f ? 1.0f / scaling.scale.x : 1.0f;
    out.scale.y = scaling.scale.y != 0.0f ? 1.0f / scaling.scale.y : 1.0f;
    out.scale.z = scaling.scale.z != 0.0f ? 1.0f / scaling.scale.z : 1.0f;
    out.otoCorrection = body.baseTransform.translation();
}

void geometryChanged(KagBody& body) {
    body.updateBoundingBox();
    rebuildRenderData(body);
}

void groupElementsByMaterial(KagBody& body) {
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
    rebuildRenderData(body);
}

void refreshTranslucency(KagBody& root) {
    partitionElements(root);
    bool any = root.translucentElements.count() > 0;
    for (int i = 0; i < root.children.count(); ++i) {
        refreshTranslucency(*root.children[i]);
        any = any || root.children[i]->translucentSubtree;
    }
    root.translucentSubtree = any || root.hasTranslucentBones();
}

void updateDominantMaterial(KagBody& body) {
    std::map<KagMaterial*, int> counts;
    KtDArray<KagMaterial*> order;
    for (int i = 0; i < body.elementCount; ++i) {
        KagMaterial* m = body.elements[i]->material;
        if (m && counts[m]++ == 0)
            order.append(m);
    }
    body.dominantMaterial = nullptr;
    int best = 0;
    for (int i = 0; i < order.count(); ++i)
        if (counts[order[i]] > best) {
            best = counts[order[i]];
            body.dominantMaterial = order[i];
        }
}

bool isValid(const KagBody& body) {
    if (body.recordTag != KagBody::kRecordTag)
        return false;
    for (int i = 0; i < body.elementCount; ++i)
        if (!elementValid(body.elements[i]))
            return false;
    for (int i = 0; i < body.translucentElements.count(); ++i)
        if (!elementValid(body.translucentElements[i]))
            return false;
    for (int i = 0; i < body.opaqueElements.count(); ++i)
        if (!elementValid(body.opaqueElements[i]))
            return false;
    for (int i = 0; i < body.vertices.count(); ++i)
        if (!body.vertices[i]->effectsValid())
            return false;
    if (body.overrideMaterial && body.overrideMaterial->recordTag != KagMaterial::kRecordTag)
        return false;
    for (int i = 0; i < body.children.count(); ++i)
        if (!isValid(*body.children[i]))
            return false;
    return true;
}

void printOn(KagBody& body, std::ostream& out) {
    if (!body.boundsValid)
        body.updateBoundingBox();
    out << body.name().chars() << " (" << body.id() << "): " << double(body.boundsMinX) << " "
        << double(body.boundsMaxX) << ", " << double(body.boundsMinY) << " "
        << double(body.boundsMaxY) << ", " << double(body.boundsMinZ) << " "
        << double(body.boundsMaxZ) << "\n";
}

void deleteElementsAndVertices(KagBody& body) {
    body.deleteRenderElements();
    for (int i = 0; i < body.elementCount; ++i)
        delete body.elements[i];
    body.elements.resize(0);
    body.elementCount = 0;
    for (int i = 0; i < body.vertices.count(); ++i)
        delete body.vertices[i];
    body.vertices.resize(0);
    body.rebuildEffectVertices();
    partitionElements(body);
    geometryChanged(body);
}

void deleteBones(KagBody& body) {
    body.bones.resize(0);
    body.updateBoundingBox();
}

void setBoneSideCount(KagBody& body, int sides) {
    for (int i = 0; i < body.bones.count(); ++i)
        body.bones[i].sideCount = sides;
}

void buildGeometry(KagBody& body, const KtList<KaMDMaterialGroup*>& groups,
                   const KaMDVertices* vertexSet, const KtArray<KaTextureCoords>& textureCoords,
                   const KtArray<KagBody*>& bodies, const KtArray<KagMaterial*>& materials,
                   const KtArray<KagSliderGroup*>& sliderGroups) {
    int used = body.vertices.count();
    KtDLListReadCursor cursor(groups);
    for (int g = 0; g < groups.count() && !cursor.atEnd(); ++g, cursor.next()) {
        const KaMDMaterialGroup& group = **static_cast<KaMDMaterialGroup* const*>(cursor.data());
        VertexLookup lookup{KtDArray<int>(), vertexSet, body, used};
        lookup.indexMap.resize(vertexSet ? vertexSet->coordinates.count() : 0, -1);
        KagMaterial* material = KagBody::findMaterial(materials, group.material);
        if (!material)
            std::cerr << "Couldn't find material "
                      << (group.material.chars() ? group.material.chars() : "") << "\n";
        for (int b = 0; b < group.bones.count(); ++b) {
            KagBone bone(group.bones[b].first, group.bones[b].second);
            bone.material = material;
            body.bones.append(bone);
            body.bones[body.bones.count() - 1].rebuild();
        }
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
        if (used != body.vertices.count())
            body.vertices.resize(used);
        if (vertexSet) {
            body.addFlexEffects(vertexSet->effects.flex, bodies, lookup.indexMap);
            body.addBlendEffects(vertexSet->effects.blend, lookup.indexMap, sliderGroups);
        }
    }
}

} // namespace KagBodySteps
