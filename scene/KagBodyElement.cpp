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
