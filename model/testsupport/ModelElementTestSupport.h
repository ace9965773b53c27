// Small elements the graphic model tests share: a material given by id and name, and a
// polygon of a body with the corners given.
#pragma once

#include <initializer_list>

#include "math/KtPoint.h"
#include "model/KaGraphicModel.h"

namespace modeltest {

inline void addMaterial(KaGraphicModel& model, int id, const char* name) {
    KaMaterial m;
    m.id = id;
    m.name = name;
    model.addMaterial(m);
}

inline KaPolygon polygonOf(int body, int material, std::initializer_list<KtPoint> corners) {
    KaPolygon p;
    p.bodyId = body;
    p.materialId = material;
    KtDArray<KaVertex> v;
    for (const KtPoint& at : corners)
        KaAppendVertex(v, KaVertex(at));
    p.setVertices(v);
    return p;
}

} // namespace modeltest
