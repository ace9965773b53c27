// Body masses and system-variable weights.
#include "model/KaBodyMass.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/KaVertexVisitor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The largest finite float. A box starts inverted with it, so the first point replaces both
// limits, and a lo[0] still equal to it marks a box that received no point.
const float big = 3.4028235e38f;

// The vertex box of a body, filled by one vertex pass over the whole model.
struct Box {
    float lo[3] = {big, big, big}, hi[3] = {-big, -big, -big};
};

// The mass of the body from its vertex box (already filled when it has elements).
float boxMass(KaBody& b, Box& box) {
    const bool geometry = b.hasElements();
    if (!geometry && b.bones.count() == 0)
        return 1;
    float* lo = box.lo;
    float* hi = box.hi;
    // Bones count only for a body without elements. Each is measured as a four-sided tube of
    // radius 0.15 rather than as a bare segment, and the box grows to enclose them all.
    if (!geometry) {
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
    // The mass is the plain volume: sides of 2, 3 and 0.5 give 3. A flat box gives 0, which is
    // less than the 1 of a body with nothing to measure.
    return (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
}

// Sums depth first: the children's totals are complete before the body's own entry is raised. A
// chain of own masses 2, 3 and 5, top to bottom, ends as 10, 8 and 5. The entries are changed in
// place, so a second run over the same array would add the descendants again.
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
    // A body with id 0 or without an entry has no mass of its own but still hands its children's
    // sum to its parent.
    return children;
}

// Ids start at 1 and slots at 0. An id outside 1 to count, including 0 for no variable, is
// ignored.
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
    // The first pass only finds the highest id in use, so that the second pass has a slot for each
    // positive id it meets.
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
    // The array ends with exactly size entries: three weights at size 5 keep their values and gain
    // two zeros, while entries beyond a smaller size are dropped. Kept values are added to, so a
    // caller wanting fresh weights must pass an empty or zeroed array.
    if (size != old) {
        KtDArray<float> kept(weights);
        weights.resize(size);
        for (int i = 0; i < size; ++i)
            weights[i] = i < old ? kept[i] : 0.0f;
    }
    for (int p = 0; p < mapping.numBodyMaps(); ++p) {
        const KaUnlockedBodyMap& map = *mapping.bodyMapAt(p);
        // A map whose body has no entry keeps m at 0 and adds nothing.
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
                // Each term counts by the size of its coefficient, so opposite signs do not
                // cancel: coefficients 0.5 and -0.25 on a mass of 8 add 4 and 2.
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
    // The vertex boxes of all bodies in one pass rather than one pass per body.
    const int n = model.bodies.count();
    // Boxes are indexed by body id, not by position in the model.
    std::vector<Box> boxes(size_t(n > 0 ? n : 0));
    std::vector<BoundingBoxVisitor> visitors;
    std::vector<ToConstVertexVisitor> adapters;
    // The adapters point into visitors and byBody points into adapters, so neither vector may
    // reallocate while it is filled. At most one element per body is added, so this capacity
    // suffices.
    visitors.reserve(boxes.size());
    adapters.reserve(boxes.size());
    std::vector<KaVertexVisitor*> byBody(boxes.size(), nullptr);
    for (int i = 0; i < n; ++i) {
        const KaBody* b = model.bodies[i];
        const int id = b ? b->id() : 0;
        if (id <= 0 || id >= n || byBody[size_t(id)] || !b->hasElements())
            continue;
        Box& box = boxes[size_t(id)];
        visitors.emplace_back(&box.lo[0], &box.hi[0], &box.lo[1], &box.hi[1], &box.lo[2],
                              &box.hi[2]);
        adapters.emplace_back(&visitors.back());
        byBody[size_t(id)] = &adapters.back();
    }
    KaVisitVerticesByBody(model, byBody);
    KtDArray<KaBodyMass> masses;
    for (int i = 0; i < n; ++i) {
        KaBody* b = model.bodies[i];
        if (!b || b->id() == 0)
            continue;
        // Works on a copy, because boxMass widens the box it is given when it measures bones.
        Box own;
        if (b->id() > 0 && b->id() < n) {
            // Negative ids and ids from n up have no shared box; such a body gets a vertex pass of
            // its own below.
            own = boxes[size_t(b->id())];
        } else if (b->hasElements()) {
            BoundingBoxVisitor box(&own.lo[0], &own.hi[0], &own.lo[1], &own.hi[1], &own.lo[2],
                                   &own.hi[2]);
            model.visitVertices(*b, box);
        }
        const KaBodyMass entry = {b->id(), boxMass(*b, own)};
        masses.append(entry);
    }
    // Must run before the weights are added: they read the accumulated totals, so a variable
    // driving a body also counts everything that hangs below it.
    if (model.bodies.count() > 0 && model.bodies[0])
        KaAccumulateBodyMass(masses, *model.bodies[0]);
    KaAddMassWeights(weights, masses, mapping);
}
