// The element and bone operations the geometry build relies on: appending elements, bones
// from model records, and dropping repeated corners of a new element.
#include "model/KaModelData.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"

void KagBody::appendElement(Kag_BodyElement* e) {
    if (elementCount >= elements.count())
        elements.resize(elements.count() + 500); // the new entries are null
    elements[elementCount++] = e;
    boundsValid = false;
}

void KagBody::addBones(const KtArray<KaMDBone>& records, KagMaterial* material) {
    for (int i = 0; i < records.count(); ++i) {
        bones.append(KagBone(records[i].first, records[i].second));
        KagBone& bone = bones[bones.count() - 1];
        bone.material = material;
        bone.rebuild();
    }
}

namespace {

bool samePosition(const KagVertex* a, const KagVertex* b) {
    return a == b || (a && b && a->x == b->x && a->y == b->y && a->z == b->z);
}

} // namespace

bool KagBody::removeDuplicateVertices(KtArray<KagVertex*>& vertices,
                                      KtArray<KaTextureCoords>* texCoords) {
    const int n = vertices.count();
    const bool withCoords = texCoords && texCoords->count() >= n;
    // Each entry is compared with the last one kept, so a run of equal positions keeps one.
    int kept = n > 0 ? 1 : 0;
    for (int k = 1; k < n; ++k) {
        if (samePosition(vertices[kept - 1], vertices[k]))
            continue;
        vertices[kept] = vertices[k];
        if (withCoords)
            (*texCoords)[kept] = (*texCoords)[k];
        ++kept;
    }
    // A closing corner at the first one's position, when two or more are left.
    if (kept >= 2 && samePosition(vertices[0], vertices[kept - 1]))
        --kept;
    if (kept == n)
        return false;
    vertices.resize(kept);
    if (withCoords)
        texCoords->resize(kept);
    return true;
}
