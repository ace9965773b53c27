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
    vertices.resize(0);
    vertices.resize(v.count());
    for (int i = 0; i < v.count(); ++i)
        vertices[i] = v[i];
}
