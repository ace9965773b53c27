#include "scene/KagBodyElement.h"

#include <cfloat>

#include "scene/KagMaterial.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"

bool Kag_BodyElement::isValid() const {
    return recordTag == kRecordTag && (!material || material->recordTag == KagMaterial::kRecordTag);
}

KagVertex* const* Kag_BodyElement::vertexList(int& count) const {
    switch (_elementType) {
    case PolygonType:
    case TexturedPolygonType: {
        const KagPolygon* p = static_cast<const KagPolygon*>(this);
        count = p->vertices.count();
        return p->vertices.items();
    }
    case TMeshType:
    case TexturedTMeshType: {
        const KagTMesh* m = static_cast<const KagTMesh*>(this);
        count = m->vertices.count();
        return m->vertices.items();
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

float KagMinCoordinate(const KtArray<KagVertex*>& vertices, int axis) {
    float m = FLT_MAX;
    for (int i = 0; i < vertices.count(); ++i)
        if (coordinate(vertices[i], axis) < m)
            m = coordinate(vertices[i], axis);
    return m;
}

float KagMaxCoordinate(const KtArray<KagVertex*>& vertices, int axis) {
    float m = -FLT_MAX;
    for (int i = 0; i < vertices.count(); ++i)
        if (coordinate(vertices[i], axis) > m)
            m = coordinate(vertices[i], axis);
    return m;
}

bool KagAnyVertexEffects(const KtArray<KagVertex*>& vertices) {
    for (int i = 0; i < vertices.count(); ++i)
        if (vertices[i]->hasEffects())
            return true;
    return false;
}

void KagRetargetFlex2(const KtArray<KagVertex*>& vertices, int from, int to) {
    for (int i = 0; i < vertices.count(); ++i)
        vertices[i]->retargetFlex2(from, to);
}
