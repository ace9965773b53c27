// Scaling the scene model by a graphic scaling: joints moved, bones and vertices scaled along
// the scaling axes, flexing vertices carried along with the bodies they follow; and the scaling
// that undoes the one applied last.
#include <algorithm>
#include <vector>

#include "model/KaGraphicScaling.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/KagVertex.h"
#include "toolkit/KtMessageList.h"

namespace {

KtPoint transformed(const KtPoint& p, const KtCoordSystem& m) {
    KtPoint out;
    KtTransformPoint(out, p, m);
    return out;
}

// Holds only for a rotation with a translation. The joint transforms qualify because scaling
// changes only their translation; the scale itself is kept apart in localScale.
KtCoordSystem rigidInverse(const KtCoordSystem& m) {
    KtCoordSystem out;
    out.setRigidInverse(m);
    return out;
}

// R^-1 diag(sx, sy, sz, 1) R: the scale along the rows of R.
KtCoordSystem scaleAlongAxes(const KaBodyScaling& s) {
    // Points are row vectors here: R^-1 takes a point to components along the scaling axes, the
    // diagonal stretches them and R turns them back. If R's first row is (0, 1, 0) and its second
    // (-1, 0, 0), a scale of (2, 1, 1) takes (1, 1, 0) to (1, 2, 0).
    KtCoordSystem r;
    r.set(s.rotation, KtPoint(0, 0, 0));
    KtCoordSystem d;
    d(0, 0) = s.scale.x;
    d(1, 1) = s.scale.y;
    d(2, 2) = s.scale.z;
    KtCoordSystem out;
    KtCoordSystemMultiply(out, rigidInverse(r), d);
    // The result overwrites the left operand, so the multiplication has to cope with that overlap.
    KtCoordSystemMultiply(out, out, r);
    return out;
}

} // namespace

void KagModel::_globalTransforms(std::vector<KtCoordSystem>& out) const {
    // Indexed by body id. The root keeps the identity, as do ids that the walk does not reach.
    out.assign(size_t(bodies.count()), KtCoordSystem());
    // Parents before children: the walk goes down the tree from the root.
    std::vector<const KagBody*> pending;
    if (bodies.count() > 0 && bodies[0])
        pending.push_back(bodies[0]);
    while (!pending.empty()) {
        const KagBody* b = pending.back();
        pending.pop_back();
        for (int c = 0; c < b->children.count(); ++c) {
            const KagBody* child = b->children[c];
            if (child->id() < 1 || child->id() >= bodies.count())
                continue;
            // The child's own transform comes first, then its parent's global one. The parent's
            // entry is final by now, since a body is pushed only after its own entry is set.
            KtCoordSystemMultiply(out[size_t(child->id())], child->localTransform,
                                  out[size_t(b->id())]);
            pending.push_back(child);
        }
    }
}

void KagModel::computeUndoScaling(const KaGraphicScaling& s, KaGraphicScaling& undo) const {
    // Covers only ids that both tables have: 12 body slots and 8 scaling slots give 7 as the
    // highest. The root is left out.
    const int highest = std::min(bodies.count(), s.slotCount()) - 1;
    for (int id = highest; id >= 1; --id) {
        if (!body(id) || !s.hasBodyScaling(id))
            continue;
        KaBodyScaling inverse;
        body(id)->makeInverseScaling(*s.bodyScaling(id), inverse);
        undo.addBodyScaling(inverse, &KtDefaultMessageList);
    }
}

void KagModel::setScaling(const KaGraphicScaling& s) {
    KagBodyUpdateContext context;
    context.setDeferring(true);
    // The previous scaling is undone first, so scalings replace each other instead of piling up.
    // The new undo must be computed between the two steps, while the joints are still unscaled.
    if (undoScaling) {
        applyScaling(*undoScaling, context);
        delete undoScaling;
        undoScaling = nullptr;
    }
    undoScaling = new KaGraphicScaling();
    computeUndoScaling(s, *undoScaling);
    applyScaling(s, context);
    context.setDeferring(false);
}

void KagModel::applyScaling(const KaGraphicScaling& s, KagBodyUpdateContext& context) {
    applyScaling(s);
    refreshBodies(context);
}

void KagModel::removeScaling() {
    // A null undoScaling means that no scaling is in force, so a second call does nothing.
    if (!undoScaling)
        return;
    applyScaling(*undoScaling);
    refreshBodies();
    delete undoScaling;
    undoScaling = nullptr;
}

void KagModel::applyScaling(const KaGraphicScaling& s) {
    const int n = bodies.count();
    auto scalingOf = [&](int id) -> const KaBodyScaling* {
        return id < s.slotCount() && s.hasBodyScaling(id) ? s.bodyScaling(id) : nullptr;
    };
    // Animated geometry has to be reset before any position is read, or the current pose would be
    // scaled into the rest geometry.
    for (int id = 0; id < n; ++id)
        if (bodies[id])
            bodies[id]->resetAnimatedGeometry();
    std::vector<KtCoordSystem> before, after;
    _globalTransforms(before);
    // Joint positions are replaced, not added to, and rotations stay. The global transforms are
    // taken on both sides of this loop, because flexing vertices need the old and the new
    // placement.
    for (int id = 1; id < n; ++id)
        if (KagBody* b = bodies[id])
            if (const KaBodyScaling* scaling = scalingOf(id)) {
                b->localTransform.setTranslation(scaling->otoCorrection);
                b->localTransform(3, 3) = 1.0f;
                b->baseTransform = b->localTransform;
                b->updateRestTransforms();
            }
    _globalTransforms(after);
    // Filled for all bodies before any vertex moves, because a vertex may follow a body with a
    // higher id. Bodies without a scaling keep the identity.
    std::vector<KtCoordSystem> localScale(static_cast<size_t>(n));
    for (int id = 1; id < n; ++id)
        if (bodies[id])
            if (const KaBodyScaling* scaling = scalingOf(id))
                localScale[size_t(id)] = scaleAlongAxes(*scaling);

    for (int id = 1; id < n; ++id) {
        KagBody* b = bodies[id];
        if (!b)
            continue;
        const KtCoordSystem& own = localScale[size_t(id)];
        for (int k = 0; k < b->bones.count(); ++k) {
            KagBone& bone = b->bones[k];
            bone.start = transformed(bone.start, own);
            bone.end = transformed(bone.end, own);
            bone.rebuild();
        }
        const KtCoordSystem intoOwnAfter = rigidInverse(after[size_t(id)]);
        for (int v = 0; v < b->vertices.count(); ++v) {
            KagVertex& vertex = *b->vertices[v];
            const KtPoint p = vertex.position();
            const KtPoint base = transformed(p, own);
            KtPoint moved = base;
            for (int k = 0; k < vertex.effects.count(); ++k) {
                const Kag_VertexEffect* e = vertex.effects[k];
                int target = -1;
                float w = 0.0f;
                if (e->kind() == Ka_VertexEffect::Flex) {
                    target = b->parentId();
                    w = static_cast<const KagVertexFlexEffect*>(e)->weight;
                } else if (e->kind() == Ka_VertexEffect::Flex2) {
                    target = static_cast<const KagVertexFlex2Effect*>(e)->bodyId;
                    w = static_cast<const KagVertexFlex2Effect*>(e)->weight;
                }
                if (target < 0 || target >= n || !bodies[target])
                    continue;
                // Follows the vertex as if fixed to the target: out of its own body, into the
                // target's old frame, scaled there, out through the target's new placement and
                // back into its own body. If the target is the body itself, q equals base and
                // nothing is added.
                KtPoint q = transformed(p, before[size_t(id)]);
                q = transformed(q, rigidInverse(before[size_t(target)]));
                q = transformed(q, localScale[size_t(target)]);
                q = transformed(q, after[size_t(target)]);
                q = transformed(q, intoOwnAfter);
                // Each effect pulls from the body's own result by its weight. With base at x = 10,
                // a q of 14 at weight 0.25 gives 11; a second q of 6 at 0.25 brings it back to 10.
                moved = moved + (q - base) * w;
            }
            vertex.setPosition(moved);
        }
        // The scaled geometry is the body's rest geometry from now on, so that the next reset
        // (the next scaling starts with one) keeps it.
        b->storeRestGeometry();
        b->replaySmoothUpdates();
    }
}
