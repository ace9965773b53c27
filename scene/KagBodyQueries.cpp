// Read-only questions to a body and its subtree: measures of its bounds, a printed summary,
// the bounds of its bones, ancestry and common ancestors, the material most of its elements
// use, and the integrity check over the record tags of everything it holds.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>
#include <utility>
#include <vector>

#include "model/KaTextureCoords.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagVertex.h"
#include "toolkit/KtList.h"

namespace {

// Copies the path into a vector so that commonAncestor can compare two paths by index, root end
// first.
std::vector<KagBody*> pathOf(KagBody* body) {
    KtList<KagBody*> list;
    body->pathFromRoot(list);
    std::vector<KagBody*> path;
    KtDLListReadCursor c(list);
    for (int i = 0; i < list.count() && !c.atEnd(); ++i, c.next())
        path.push_back(*static_cast<KagBody**>(c.data()));
    return path;
}

bool materialValid(const KagMaterial* m) {
    return !m || m->recordTag == KagMaterial::kRecordTag;
}

// The element's own check comes first; the tags of corners and texture coordinates are then
// checked for the two polygon types only.
bool elementValid(const Kag_BodyElement* e) {
    if (!e->isValid())
        return false;
    const int type = e->elementType();
    if (type != Kag_BodyElement::PolygonType && type != Kag_BodyElement::TexturedPolygonType)
        return true;
    int n = 0;
    KagVertex* const* v = e->vertexList(n);
    for (int i = 0; i < n; ++i)
        if (v[i]->recordTag != KagVertex::kRecordTag)
            return false;
    if (type == Kag_BodyElement::TexturedPolygonType) {
        const auto* t = static_cast<const KagTexturedPolygon*>(e);
        for (int i = 0; i < t->textureCoords.count(); ++i)
            if (t->textureCoords[i].recordTag != KaTextureCoords::kRecordTag)
                return false;
    }
    return true;
}

// Null entries pass. The count is separate because elements can have spare slots past
// elementCount.
bool elementsValid(const KtArray<Kag_BodyElement*>& list, int count) {
    for (int i = 0; i < count; ++i)
        if (list[i] && !elementValid(list[i]))
            return false;
    return true;
}

} // namespace

float KagBody::largestExtent() {
    if (!boundsValid)
        updateBoundingBox();
    return std::max({boundsMaxX - boundsMinX, boundsMaxY - boundsMinY, boundsMaxZ - boundsMinZ});
}

// With x from -3 to 1 and y and z within -1 to 1 the result is 3, while largestExtent gives 4.
float KagBody::largestAbsoluteBound() {
    if (!boundsValid)
        updateBoundingBox();
    // FLT_MAX here marks bounds that hold nothing; without this test it would come out as the
    // result.
    if (boundsMinX == FLT_MAX)
        return 0.0f;
    float m = 0.0f;
    for (float b : {boundsMinX, boundsMaxX, boundsMinY, boundsMaxY, boundsMinZ, boundsMaxZ})
        m = std::max(m, std::fabs(b));
    return m;
}

void KagBody::printOn(std::ostream& out) {
    if (!boundsValid)
        updateBoundingBox();
    if (!name().isNull())
        out << name().chars();
    out << " (" << id() << "): " << double(boundsMinX) << " " << double(boundsMaxX) << ", "
        << double(boundsMinY) << " " << double(boundsMaxY) << ", " << double(boundsMinZ) << " "
        << double(boundsMaxZ) << "\n";
}

// With elements the result is the body's own box, and radiusFactor and mode are not used;
// otherwise the boxes of the bones are joined. With neither, the box stays inverted, minimum
// FLT_MAX and maximum -FLT_MAX, and callers must expect that.
void KagBody::boneBounds(float radiusFactor, int mode, float& minX, float& maxX, float& minY,
                         float& maxY, float& minZ, float& maxZ) {
    if (!boundsValid)
        updateBoundingBox();
    if (elementCount > 0) {
        minX = boundsMinX;
        maxX = boundsMaxX;
        minY = boundsMinY;
        maxY = boundsMaxY;
        minZ = boundsMinZ;
        maxZ = boundsMaxZ;
        return;
    }
    minX = minY = minZ = FLT_MAX;
    maxX = maxY = maxZ = -FLT_MAX;
    if (bones.count() == 0)
        return;
    for (int i = 0; i < bones.count(); ++i) {
        float b[6];
        // A mode of 3 or more replaces the side count of each bone; a smaller one keeps it.
        bones[i].bounds(mode >= 3 ? mode : bones[i].sideCount, radiusFactor * KagBoneRadius, b[0],
                        b[1], b[2], b[3], b[4], b[5]);
        minX = std::min(minX, b[0]);
        maxX = std::max(maxX, b[1]);
        minY = std::min(minY, b[2]);
        maxY = std::max(maxY, b[3]);
        minZ = std::min(minZ, b[4]);
        maxZ = std::max(maxZ, b[5]);
    }
    // Added once to the joined box, not per bone: 0 to 1 becomes -0.06 to 1.06.
    const float margin = 0.06f;
    minX -= margin;
    minY -= margin;
    minZ -= margin;
    maxX += margin;
    maxY += margin;
    maxZ += margin;
}

// Compares ids up the parent chain. A body is not its own descendant, and the climb ends at a
// parent with id 0 before comparing it. In the chain 0, 1, 2, 5, body 5 descends from 2 and 1 but
// not from 0.
bool KagBody::isDescendantOf(const KagBody& other) const {
    for (const KagBody* b = this;;) {
        const KagBody* p = b->parent();
        if (!p || p->id() == 0)
            return false;
        if (p->id() == other.id())
            return true;
        b = p;
    }
}

KagBody* KagBody::commonAncestor(KagBody* a, KagBody* b) {
    if (!a || !b)
        return nullptr;
    const std::vector<KagBody*> pa = pathOf(a), pb = pathOf(b);
    KagBody* shared = nullptr;
    // Stops at the first difference: paths r, 1, 2 and r, 1, 5 give 1. Different roots give null.
    for (size_t i = 0; i < pa.size() && i < pb.size() && pa[i] == pb[i]; ++i)
        shared = pa[i];
    return shared;
}

// Folds the pairwise result over the list. A null body or a pair with nothing shared makes the
// result null, which ends the loop; a single body is returned as it is.
KagBody* KagBody::commonAncestor(const KtArray<KagBody*>& bodies) {
    if (bodies.count() == 0)
        return nullptr;
    KagBody* result = bodies[0];
    for (int i = 1; i < bodies.count() && result; ++i)
        result = commonAncestor(result, bodies[i]);
    return result;
}

void KagBody::updateDominantMaterial() {
    dominantMaterial = nullptr;
    std::vector<std::pair<KagMaterial*, int>> counts; // in order of first use
    for (int i = 0; i < elementCount; ++i) {
        KagMaterial* m = elements[i] ? elements[i]->material : nullptr;
        if (!m)
            continue;
        auto it = std::find_if(counts.begin(), counts.end(),
                               [m](const std::pair<KagMaterial*, int>& c) { return c.first == m; });
        if (it == counts.end())
            counts.emplace_back(m, 1);
        else
            ++it->second;
    }
    // The comparison is strict, so a tie goes to the material used first: elements with A, B, B, A
    // count two each and give A.
    int best = 0;
    for (const auto& c : counts)
        if (c.second > best) {
            best = c.second;
            dominantMaterial = c.first;
        }
}

bool KagBody::isValid() const {
    if (recordTag != kRecordTag)
        return false;
    // The smaller count keeps the index inside the array even if elementCount is damaged.
    if (!elementsValid(elements, std::min(elementCount, elements.count())) ||
        !elementsValid(translucentElements, translucentElements.count()) ||
        !elementsValid(opaqueElements, opaqueElements.count()))
        return false;
    for (int i = 0; i < vertices.count(); ++i)
        for (int k = 0; k < vertices[i]->effects.count(); ++k)
            if (vertices[i]->effects[k]->recordTag != Ka_VertexEffect::kRecordTag)
                return false;
    if (!materialValid(overrideMaterial))
        return false;
    for (int i = 0; i < children.count(); ++i)
        if (!children[i]->isValid())
            return false;
    return true;
}

// The | operator does not short-circuit, so the predicate runs on every body of the subtree, this
// one first, even after one has returned true.
bool KagBody::anyInSubtree(Predicate predicate) const {
    const bool own = (this->*predicate)();
    return anyInChildren(predicate) | own;
}

bool KagBody::anyInChildren(Predicate predicate) const {
    bool any = false;
    for (int i = 0; i < children.count(); ++i)
        any = children[i]->anyInSubtree(predicate) | any;
    return any;
}
