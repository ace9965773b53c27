// Localizing and posing whole graphic models.
#include "model/KaModelPose.h"

#include <vector>

#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/KaVertexVisitor.h"
#include "toolkit/KtMessageList.h"

namespace {

// Moves each vertex by a fixed matrix, without the perspective divide.
class ModelLocalizeVisitor : public KaVertexVisitor {
public:
    explicit ModelLocalizeVisitor(const KtCoordSystem* matrix) : matrix(matrix) {}
    void visit(KaVertex& v) override { v.transform(*matrix); }
    const KtCoordSystem* matrix; // the caller's
};

// Moves each vertex of one body to its posed world position, blended by its flex effects
// (toward the parent: the body's own map motion undone) and flex2 effects (following another
// body). Every term is taken from the position before the call.
class MoveVisitor : public KaVertexVisitor {
public:
    MoveVisitor(int bodyIndex, const KtCoordSystem* world, const KtCoordSystem* mapTransform,
                const KtArray<KtCoordSystem>* restPlacements,
                const KtArray<KtCoordSystem>* posedPlacements, bool hasMapping)
        : bodyIndex(bodyIndex), world(world), mapTransform(mapTransform),
          restPlacements(restPlacements), posedPlacements(posedPlacements), hasMapping(hasMapping) {
        _inverseMap.setInverse(*mapTransform);
    }

    void visit(KaVertex& v) override {
        KtPoint p = v;
        if (hasMapping) {
            const KtPoint start = v;
            const KaVertexEffects& effects = v.effects();
            for (int e = 0; e < effects.count(); ++e) {
                const Ka_VertexEffect* effect = effects[e];
                KtPoint f;
                float w;
                if (effect->kind() == Ka_VertexEffect::Flex) {
                    w = static_cast<const KaVertexFlexEffect*>(effect)->weight;
                    KtTransformPoint(f, start, _inverseMap);
                } else if (effect->kind() == Ka_VertexEffect::Flex2) {
                    const auto* flex2 = static_cast<const KaVertexFlex2Effect*>(effect);
                    const int k = flex2->bodyId;
                    // A flex2 effect toward a body outside the model adds nothing.
                    if (k < 0 || k >= restPlacements->count() || bodyIndex < 0 ||
                        bodyIndex >= restPlacements->count())
                        continue;
                    w = flex2->weight;
                    KtTransformPoint(f, start, (*restPlacements)[bodyIndex]);
                    KaInverseRigidTransformPoint(f, (*restPlacements)[k]);
                    KtTransformPoint(f, f, (*posedPlacements)[k]);
                    KaInverseRigidTransformPoint(f, (*posedPlacements)[bodyIndex]);
                } else {
                    continue;
                }
                p.x += w * (f.x - start.x);
                p.y += w * (f.y - start.y);
                p.z += w * (f.z - start.z);
            }
        }
        KtTransformPoint(p, p, *world);
        v.setPosition(p);
    }

    int bodyIndex;
    const KtCoordSystem* world;        // posed world placement G of the body
    const KtCoordSystem* mapTransform; // the body map's local pose L for the frame
    const KtArray<KtCoordSystem>* restPlacements;
    const KtArray<KtCoordSystem>* posedPlacements;
    bool hasMapping;

private:
    KtCoordSystem _inverseMap; // the full inverse of L, once per body
};

// The bodies reached from the root through parent ids, each before its children, siblings by
// ascending index: the order in which localizing and posing visit them. The root itself (slot
// 0) is never its own child. False, with an error on the default list, when the tree nests
// deeper than it has bodies.
bool treeOrder(const KaGraphicModel& model, std::vector<int>& order) {
    const int n = model.bodies.count();
    std::vector<std::vector<int>> children(size_t(n > 0 ? n : 0));
    for (int i = 1; i < n; ++i)
        if (const KaBody* b = model.bodies[i])
            if (b->parentId() >= 0 && b->parentId() < n)
                children[size_t(b->parentId())].push_back(i);
    order.clear();
    if (n == 0)
        return true;
    // Depth-first, each entry a body and the position of its next child to visit.
    std::vector<std::pair<int, size_t>> stack{{0, 0}};
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.second == children[size_t(top.first)].size()) {
            stack.pop_back();
            continue;
        }
        const int child = children[size_t(top.first)][top.second++];
        if (int(stack.size()) >= n) {
            KtReportError("The body tree has a cycle of parent ids.");
            return false;
        }
        order.push_back(child);
        stack.push_back({child, 0});
    }
    return true;
}

// One step of the placement walks through the child lists; false past maxDepth.
template <class Step>
bool descend(const KaGraphicModel& model, int index, int depth, int maxDepth, Step& step) {
    if (depth > maxDepth)
        return false;
    const KaBody* b = model.body(index);
    if (!b)
        return true;
    step(*b, index);
    for (int c = 0; c < b->numChildren(); ++c)
        if (!descend(model, b->child(c)->id(), depth + 1, maxDepth, step))
            return false;
    return true;
}

template <class Step> void walkPlacements(const KaGraphicModel& model, int index, Step step) {
    if (!descend(model, index, 0, model.bodies.count(), step))
        KtReportError("The body tree has a cycle of child links.");
}

} // namespace

void KaApplyBodyMap(KtCoordSystem& cs, const KaGraphicMapping& mapping, const KaFrame& frame,
                    int bodyId) {
    KaApplyTransforms(cs, frame, mapping.bodyMap(bodyId));
}

void KaInverseRigidTransformPoint(KtPoint& p, const KtCoordSystem& m) {
    const float* e = m.m;
    const float x = p.x - e[12], y = p.y - e[13], z = p.z - e[14];
    p.x = x * e[0] + y * e[1] + z * e[2];
    p.y = x * e[4] + y * e[5] + z * e[6];
    p.z = x * e[8] + y * e[9] + z * e[10];
}

void KaRestPlacements(KtArray<KtCoordSystem>& rest, const KaGraphicModel& model, int index) {
    walkPlacements(model, index, [&](const KaBody& b, int i) {
        if (i >= rest.count())
            return;
        const int parent = b.parentId();
        if (parent < 0 || parent >= rest.count()) {
            rest[i] = KtCoordSystem();
            return;
        }
        KtCoordSystemMultiply(rest[i], b.placement, rest[parent]);
    });
}

void KaPosedPlacements(KtArray<KtCoordSystem>& posed, const KaGraphicModel& model,
                       const KaGraphicMapping& mapping, const KaFrame& frame, int index) {
    walkPlacements(model, index, [&](const KaBody& b, int i) {
        if (i >= posed.count())
            return;
        KtCoordSystem local;
        KaApplyBodyMap(local, mapping, frame, i);
        KtCoordSystemMultiply(posed[i], local, b.placement);
        const int parent = b.parentId();
        if (parent >= 0 && parent < posed.count())
            posed[i].postMultiplyAffine(posed[parent]);
    });
}

void KaGraphicModel::localize() {
    std::vector<int> order;
    if (!treeOrder(*this, order))
        return;
    // World placements by index (the root's stays the identity) and their inverses.
    const size_t n = size_t(bodies.count());
    std::vector<KtCoordSystem> world(n), inverse(n);
    std::vector<ModelLocalizeVisitor> visitors;
    visitors.reserve(order.size());
    std::vector<KaVertexVisitor*> byBody(n, nullptr);
    for (int i : order) {
        const KaBody* b = bodies[i];
        KtCoordSystemMultiply(world[size_t(i)], b->placement, world[size_t(b->parentId())]);
        inverse[size_t(i)].setOrthogonalInverse(world[size_t(i)]);
        visitors.emplace_back(&inverse[size_t(i)]);
        byBody[size_t(i)] = &visitors.back();
    }
    KaVisitVerticesByBody(*this, byBody);
}

void KaGraphicModel::pose(const KaGraphicMapping* mapping, const KaFrame& frame) {
    std::vector<int> order;
    if (!treeOrder(*this, order))
        return;
    KtArray<KtCoordSystem> rest, posed;
    rest.resize(bodies.count(), KtCoordSystem());
    posed.resize(bodies.count(), KtCoordSystem());
    if (mapping) {
        KtMessageMark mark = KtDefaultMessageList.mark();
        KaRestPlacements(rest, *this, 0);
        if (KtDefaultMessageList.anyErrorSince(mark))
            return;
        KaPosedPlacements(posed, *this, *mapping, frame, 0);
    }
    const size_t n = size_t(bodies.count());
    std::vector<KtCoordSystem> world(n), local(n);
    std::vector<MoveVisitor> visitors;
    visitors.reserve(order.size());
    std::vector<KaVertexVisitor*> byBody(n, nullptr);
    for (int i : order) {
        const KaBody* b = bodies[i];
        KtCoordSystem& g = world[size_t(i)];
        KtCoordSystemMultiply(g, b->placement, world[size_t(b->parentId())]);
        if (mapping) {
            KaApplyBodyMap(local[size_t(i)], *mapping, frame, b->id());
            KtCoordSystemMultiply(g, local[size_t(i)], g);
        }
        visitors.emplace_back(i, &g, &local[size_t(i)], &rest, &posed, mapping != nullptr);
        byBody[size_t(i)] = &visitors.back();
    }
    KaVisitVerticesByBody(*this, byBody);
}
