// Body masses and system-variable weights.
#include "model/KaBodyMass.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/KaVertexVisitor.h"

#include <algorithm>
#include <cmath>

namespace {

float boxMass(KaGraphicModel& model, KaBody& b) {
    const bool geometry = b.hasElements();
    if (!geometry && b.bones.count() == 0)
        return 1;
    const float big = 3.4028235e38f;
    float lo[3] = {big, big, big}, hi[3] = {-big, -big, -big};
    if (geometry) {
        BoundingBoxVisitor box(&lo[0], &hi[0], &lo[1], &hi[1], &lo[2], &hi[2]);
        model.visitVertices(b, box);
    } else {
        for (const KaBone* bone : b.bones) {
            float l[3], h[3];
            bone->bounds(l[0], h[0], l[1], h[1], l[2], h[2], 0.15f, 4);
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], l[a]);
                hi[a] = std::max(hi[a], h[a]);
            }
        }
    }
    // Geometry of flexible polygons or lines only has no visited vertex: it weighs as a body
    // without geometry.
    if (lo[0] == big)
        return 1;
    return (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
}

float accumulate(KtDArray<KaBodyMass>& masses, const KaBody& body, int depth) {
    float children = 0;
    if (depth <= masses.count())
        for (int i = 0; i < body.numChildren(); ++i)
            children += accumulate(masses, *body.childBody(i), depth + 1);
    if (body.id() != 0)
        for (int k = 0; k < masses.count(); ++k)
            if (masses[k].bodyId == body.id()) {
                masses[k].mass += children;
                return masses[k].mass;
            }
    return children;
}

void addWeight(KtDArray<float>& weights, int id, float w) {
    if (id >= 1 && id <= weights.count())
        weights[id - 1] += w;
}

} // namespace

float KaAccumulateBodyMass(KtDArray<KaBodyMass>& masses, const KaBody& body) {
    return accumulate(masses, body, 0);
}

void KaAddMassWeights(KtDArray<float>& weights, const KtDArray<KaBodyMass>& masses,
                      const KaGraphicMapping& mapping) {
    int size = std::max(mapping.numSysVars, 0);
    for (int p = 0; p < mapping.numBodyMaps(); ++p) {
        const KaUnlockedBodyMap& map = *mapping.bodyMapAt(p);
        for (int t = 0; t < map.count(); ++t) {
            const KaUnlockedTransform* tr = map[t];
            if (!tr)
                continue;
            if (tr->isComb()) {
                const KaSysVarComb* comb = tr->sysVarComb();
                for (int i = 0; comb && i < comb->numTerms(); ++i)
                    size = std::max(size, comb->termId(i));
            } else {
                size = std::max(size, tr->sysVarId());
            }
        }
    }
    const int old = weights.count();
    if (size == 0) {
        weights.resize(0);
        return;
    }
    if (size != old) {
        KtDArray<float> kept(weights);
        weights.resize(size);
        for (int i = 0; i < size; ++i)
            weights[i] = i < old ? kept[i] : 0.0f;
    }
    for (int p = 0; p < mapping.numBodyMaps(); ++p) {
        const KaUnlockedBodyMap& map = *mapping.bodyMapAt(p);
        float m = 0;
        for (int k = 0; k < masses.count(); ++k)
            if (masses[k].bodyId == map.bodyId()) {
                m = masses[k].mass;
                break;
            }
        for (int t = 0; t < map.count(); ++t) {
            const KaUnlockedTransform* tr = map[t];
            if (!tr)
                continue;
            if (tr->isComb()) {
                const KaSysVarComb* comb = tr->sysVarComb();
                for (int i = 0; comb && i < comb->numTerms(); ++i)
                    addWeight(weights, comb->termId(i), std::fabs(comb->termCoefficient(i)) * m);
            } else if (tr->sysVarId() != 0) {
                addWeight(weights, tr->sysVarId(), m);
            }
        }
    }
}

void KaSysVarMassWeights(KtDArray<float>& weights, KaGraphicModel& model,
                         const KaGraphicMapping& mapping) {
    KtDArray<KaBodyMass> masses;
    for (int i = 0; i < model.bodies.count(); ++i) {
        KaBody* b = model.bodies[i];
        if (!b || b->id() == 0)
            continue;
        const KaBodyMass entry = {b->id(), boxMass(model, *b)};
        masses.append(entry);
    }
    if (model.bodies.count() > 0 && model.bodies[0])
        KaAccumulateBodyMass(masses, *model.bodies[0]);
    KaAddMassWeights(weights, masses, mapping);
}
