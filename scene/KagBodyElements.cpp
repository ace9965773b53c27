// How a body gains and loses its elements, bones, vertices and children: the element array
// grown in steps, the element factories over the body's vertex set, bones from records,
// duplicate corners, taking over the built vertices, and the deletions that keep the element
// lists, the effect vertices and the render data consistent.
#include <unordered_set>
#include <vector>

#include "model/KaFlexPolygon.h"
#include "model/KaModelData.h"
#include "model/KaPolygon.h"
#include "model/KaTMesh.h"
#include "scene/KagBody.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

namespace {

constexpr int kElementGrowth = 500;

bool samePosition(const KagVertex* a, const KagVertex* b) {
    return a->x == b->x && a->y == b->y && a->z == b->z;
}

// Keeps the entries whose pointer is not in `gone`, each once, in their order; true when the
// list changed.
bool keepOthers(KtArray<Kag_BodyElement*>& list, int count,
                const std::unordered_set<const Kag_BodyElement*>& gone) {
    std::unordered_set<const Kag_BodyElement*> seen;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        Kag_BodyElement* e = list[i];
        if (gone.count(e) || !seen.insert(e).second)
            continue;
        list[kept++] = e;
    }
    if (kept == list.count())
        return false;
    list.resize(kept);
    return true;
}

void replaceIn(KtArray<Kag_BodyElement*>& list, Kag_BodyElement* old, Kag_BodyElement* now) {
    for (int i = 0; i < list.count(); ++i)
        if (list[i] == old)
            list[i] = now;
}

} // namespace

void KagBody::appendElement(Kag_BodyElement* element) {
    if (elementCount >= elements.count())
        elements.resize(elements.count() + kElementGrowth);
    elements[elementCount++] = element;
}

void KagBody::trimElements() {
    if (elements.count() != elementCount)
        elements.resize(elementCount);
}

bool KagBody::removeElement(Kag_BodyElement* element) {
    if (!translucentElements.removeValue(element))
        opaqueElements.removeValue(element);
    for (int i = 0; i < elementCount; ++i) {
        if (elements[i] != element)
            continue;
        delete element;
        elements[i] = elements[elementCount - 1];
        elements[elementCount - 1] = nullptr;
        --elementCount;
        return true;
    }
    return false;
}

bool KagBody::removeElements(const KtArray<Kag_BodyElement*>& gone) {
    std::unordered_set<const Kag_BodyElement*> goneSet;
    for (int i = 0; i < gone.count(); ++i)
        goneSet.insert(gone[i]);
    // Only what the body holds is deleted, and each element once however often it is named.
    std::vector<Kag_BodyElement*> held;
    for (int i = 0; i < elementCount; ++i)
        if (elements[i] && goneSet.count(elements[i]))
            held.push_back(elements[i]);
    keepOthers(elements, elementCount, goneSet);
    elementCount = elements.count();
    keepOthers(translucentElements, translucentElements.count(), goneSet);
    keepOthers(opaqueElements, opaqueElements.count(), goneSet);
    std::unordered_set<const Kag_BodyElement*> deleted;
    for (Kag_BodyElement* e : held)
        if (deleted.insert(e).second)
            delete e;
    return true;
}

namespace {

// A new element built from its record over the body's vertex set, with its material,
// appended.
template <class Element, class Record>
Element* appendBuilt(KagBody& body, const Record& record, KagMaterial* material,
                     const KtArray<KagSliderGroup*>& sliderGroups) {
    auto* e = new Element();
    e->build(record, body.buildVertices, sliderGroups);
    e->material = material;
    body.appendElement(e);
    return e;
}

} // namespace

KagPolygon* KagBody::addPolygon(const KaPolygon& record, KagMaterial* material,
                                const KtArray<KagSliderGroup*>& sliderGroups) {
    return appendBuilt<KagPolygon>(*this, record, material, sliderGroups);
}

KagTexturedPolygon* KagBody::addTexturedPolygon(const KaTexturedPolygon& record,
                                                KagMaterial* material,
                                                const KtArray<KagSliderGroup*>& sliderGroups) {
    return appendBuilt<KagTexturedPolygon>(*this, record, material, sliderGroups);
}

KagPolygon* KagBody::addFlexiblePolygon(const KaFlexPolygon& record, KagMaterial* material,
                                        const KtArray<KagSliderGroup*>& sliderGroups) {
    auto* p = new KagPolygon();
    p->buildFlexible(record, buildVertices, sliderGroups);
    p->material = material;
    appendElement(p);
    return p;
}

KagTMesh* KagBody::addTMesh(const KaTMesh& record, KagMaterial* material,
                            const KtArray<KagSliderGroup*>& sliderGroups) {
    return appendBuilt<KagTMesh>(*this, record, material, sliderGroups);
}

KagTexturedTMesh* KagBody::addTexturedTMesh(const KaTexturedTMesh& record, KagMaterial* material,
                                            const KtArray<KagSliderGroup*>& sliderGroups) {
    return appendBuilt<KagTexturedTMesh>(*this, record, material, sliderGroups);
}

void KagBody::addBones(const KtArray<KaMDBone>& records, KagMaterial* material) {
    for (int i = 0; i < records.count(); ++i) {
        bones.append(KagBone(records[i].first, records[i].second));
        KagBone& bone = bones[bones.count() - 1];
        bone.material = material;
        bone.rebuild();
    }
}

// A copied bone carries no geometry: the stored copy is rebuilt, so the bounds see it.
void KagBody::addBone(const KagBone& bone) {
    bones.append(bone);
    bones[bones.count() - 1].rebuild();
    updateBoundingBox();
}

void KagBody::addBoneFromRecord(const KaMDBone& record, KagMaterial* material) {
    KagBone bone(record.first, record.second);
    bone.material = material;
    addBone(bone);
}

void KagBody::recomputeBones() {
    for (int i = 0; i < bones.count(); ++i)
        bones[i].rebuild();
    if (elementCount == 0)
        updateBoundingBox();
}

void KagBody::setBoneSideCount(int sides) {
    for (int i = 0; i < bones.count(); ++i)
        bones[i].sideCount = sides;
}

void KagBody::deleteBones() {
    bones.resize(0);
    updateBoundingBox();
}

void KagBody::sharedVertices(KtArray<KagVertex*>& out) {
    int n = out.count();
    out.resize(n + buildVertices.count());
    for (KtSearchTreeIterator it(buildVertices); it.tree();)
        out[n++] = static_cast<KagVertex*>(it.next());
}

bool KagBody::removeDuplicateVertices(KtArray<KagVertex*>& vertices,
                                      KtArray<KaTextureCoords>* texCoords) {
    const int n = vertices.count();
    const int coordCount = texCoords ? texCoords->count() : 0;
    int kept = 0;
    for (int k = 0; k < n; ++k) {
        if (kept > 0 && samePosition(vertices[k], vertices[kept - 1]))
            continue;
        vertices[kept] = vertices[k];
        if (k < coordCount)
            (*texCoords)[kept] = (*texCoords)[k];
        ++kept;
    }
    // A closing corner on the first one; a single corner is not its own closing corner.
    if (kept >= 2 && samePosition(vertices[0], vertices[kept - 1]))
        --kept;
    if (kept == n)
        return false;
    vertices.resize(kept);
    if (texCoords && coordCount > kept)
        texCoords->resize(kept);
    return true;
}

void KagBody::setTMeshSwapFlags(KaTMesh& mesh, const KtArray<int>& flags) {
    mesh.swapFlags.resize(flags.count());
    for (int i = 0; i < flags.count(); ++i)
        mesh.swapFlags[i] = flags[i];
}

void KagBody::adoptBuildVertices(KtSearchTree& tree) {
    const int n = vertices.count();
    vertices.resize(n + tree.count());
    int next = n;
    for (KtSearchTreeIterator it(tree); it.tree();)
        vertices[next++] = static_cast<KagVertex*>(it.next());
    tree.clear();
    trimElements();
    rebuildEffectVertices();
}

void KagBody::resetAndRebuildEffectVertices() {
    resetAllEffectVertices();
    rebuildEffectVertices();
}

void KagBody::deleteElementsAndVertices() {
    _deleteElementsAndVertices(false);
}

void KagBody::deleteElementsExceptBones() {
    _deleteElementsAndVertices(true);
}

// Bone elements kept or not, in their order. Both forms repartition: the element lists would
// otherwise still name the deleted elements.
void KagBody::_deleteElementsAndVertices(bool keepBones) {
    trimElements();
    int kept = 0;
    for (int i = 0; i < elementCount; ++i) {
        Kag_BodyElement* e = elements[i];
        if (keepBones && e && e->elementType() == Kag_BodyElement::BoneType)
            elements[kept++] = e;
        else
            delete e;
    }
    elements.resize(kept);
    elementCount = kept;
    for (int i = 0; i < vertices.count(); ++i)
        delete vertices[i];
    vertices.resize(0);
    rebuildEffectVertices();
    partitionElements();
    geometryChanged();
}

void KagBody::removeChildWithId(int wanted) {
    int kept = 0;
    for (int i = 0; i < children.count(); ++i) {
        KagBody* c = children[i];
        if (c->id() != wanted) {
            children[kept++] = c;
            continue;
        }
        c->setParent(nullptr);
        c->updateRestTransforms();
        c->setParentId(-1);
    }
    children.resize(kept);
}

// The element lists take the new element in the old one's place, so they never name a deleted
// element; the caller still repartitions.
Kag_BodyElement* KagBody::makeElementTextured(int index) {
    if (index < 0 || index >= elementCount)
        return nullptr;
    Kag_BodyElement* old = elements[index];
    Kag_BodyElement* made = nullptr;
    if (!old)
        return nullptr;
    if (old->elementType() == Kag_BodyElement::PolygonType) {
        if (auto* p = dynamic_cast<KagPolygon*>(old)) {
            auto* t = new KagTexturedPolygon(*p);
            t->setTextureCoords(KtArray<KaTextureCoords>());
            made = t;
        }
    } else if (old->elementType() == Kag_BodyElement::TMeshType) {
        if (auto* m = dynamic_cast<KagTMesh*>(old)) {
            auto* t = new KagTexturedTMesh(*m);
            t->setTextureCoords(KtArray<KaTextureCoords>());
            made = t;
        }
    }
    if (!made)
        return old;
    replaceIn(opaqueElements, old, made);
    replaceIn(translucentElements, old, made);
    elements[index] = made;
    delete old;
    return made;
}
