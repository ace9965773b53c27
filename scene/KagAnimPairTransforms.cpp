// Where bodies of several animations are in one animation's space: the transform of each
// (animation, body) pair at a frame or now, the corners of their boxes, the box around them all,
// and the centre of the movable parts of a tree. Pairs are grouped by animation so that each
// animation's frame, body transforms and relative transform are worked out once.
#include <memory>
#include <vector>

#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

#include "math/KtGeometry.h"

namespace {

// The input positions of each animation's pairs, animations in order of first appearance.
struct PairGroup {
    KagAnim* anim;
    std::vector<int> positions;
};

std::vector<PairGroup> groupByAnimation(const KtArray<KagAnimBody_t>& pairs) {
    std::vector<PairGroup> groups;
    for (int j = 0; j < pairs.count(); ++j) {
        KagAnim* a = pairs[j].anim;
        if (!a)
            continue;
        PairGroup* group = nullptr;
        for (PairGroup& g : groups)
            if (g.anim == a) {
                group = &g;
                break;
            }
        if (!group) {
            groups.push_back(PairGroup{a, {}});
            group = &groups.back();
        }
        group->positions.push_back(j);
    }
    return groups;
}

const KagAnim* topOf(const KagAnim* a) {
    while (a->parent)
        a = a->parent;
    return a;
}

// The frame record a group is posed at, and whether it can be posed at all.
struct GroupFrame {
    bool posable = false;
    const KaFrame* frame = nullptr;
};

// At frame f of the reference: only the reference and the animations below it know that frame.
GroupFrame frameAt(KagAnim* g, KagAnim* reference, int f) {
    GroupFrame out;
    if (!g->model || !reference || (g != reference && !isAncestorOf(g, reference)))
        return out;
    const int own = g == reference ? f : fromAncestorFrame(reference, g, f);
    if (g->mapping && g->hasMotion() && !g->hasFrame(own))
        return out;
    out.posable = true;
    out.frame = g->hasMotion() ? g->frameRecord(own) : nullptr;
    return out;
}

GroupFrame frameNow(KagAnim* g) {
    GroupFrame out;
    if (!g->model)
        return out;
    const KaFrame* current = g->hasMotion() ? g->currentFrameRecord(false) : nullptr;
    if (g->mapping && g->hasMotion() && !current)
        return out;
    out.posable = true;
    out.frame = current;
    return out;
}

// Whether the pair's body is the body of that id in its animation's model.
bool inModel(const KagAnim* a, const KagBody* b) {
    return b && b->id() >= 0 && a->model->body(b->id()) == b;
}

// Fills out and computed for every pair; frameOf gives each group's frame and
// toTop(m, anim) an animation's transform up to the top of the space animation's tree.
template <class FrameOf, class ToTop>
void transformPairs(const KagAnim* space, KtDArray<KtCoordSystem>& out, KtDArray<bool>& computed,
                    const KtArray<KagAnimBody_t>& pairs, const FrameOf& frameOf,
                    const ToTop& toTop) {
    out.resize(0);
    out.resize(pairs.count());
    computed.resize(0);
    computed.resize(pairs.count(), false);
    KtCoordSystem spaceToTop, topToSpace;
    toTop(spaceToTop, space);
    topToSpace.setRigidInverse(spaceToTop);
    for (const PairGroup& group : groupByAnimation(pairs)) {
        KagAnim* g = group.anim;
        const GroupFrame at = frameOf(g);
        if (!at.posable)
            continue;
        const int slots = g->model->bodies.count();
        std::vector<KtCoordSystem> world(size_t(slots > 0 ? slots : 0));
        std::unique_ptr<bool[]> done(new bool[size_t(slots > 0 ? slots : 1)]());
        for (int j : group.positions)
            if (inModel(g, pairs[j].body))
                g->computeBodyTransforms(pairs[j].body, at.frame, world.data(), done.get());
        KtCoordSystem relative;
        toTop(relative, g);
        KtCoordSystemMultiply(relative, relative, topToSpace);
        for (int j : group.positions) {
            const KagBody* b = pairs[j].body;
            if (!inModel(g, b) || !done[size_t(b->id())])
                continue;
            KtCoordSystemMultiply(out[j], world[size_t(b->id())], relative);
            computed[j] = true;
        }
    }
}

// The eight box corners of every computed pair under its transform.
void boxCorners(KtArray<KtPoint>& out, const KtArray<KagAnimBody_t>& pairs,
                const KtDArray<KtCoordSystem>& transforms, const KtDArray<bool>& computed) {
    out.resize(0);
    out.resize(8 * pairs.count());
    KtDArray<KtPoint> box;
    box.resize(8);
    int written = 0;
    for (int j = 0; j < pairs.count(); ++j) {
        if (!computed[j])
            continue;
        KagBody* b = pairs[j].body;
        if (!b->boundsValid)
            b->updateBoundingBox();
        KtBoxCorners(box, b->boundsMinX, b->boundsMinY, b->boundsMinZ, b->boundsMaxX, b->boundsMaxY,
                     b->boundsMaxZ);
        for (int k = 0; k < 8; ++k)
            KtTransformPoint(out[written++], box[k], transforms[j]);
    }
    out.resize(written);
}

} // namespace

void KagAnim::bodyTransformsAt(KtDArray<KtCoordSystem>& out, KtDArray<bool>& computed,
                               const KtArray<KagAnimBody_t>& pairs, KagAnim* reference,
                               int frameId) {
    const KagAnim* top = topOf(this);
    transformPairs(
        this, out, computed, pairs, [&](KagAnim* g) { return frameAt(g, reference, frameId); },
        [&](KtCoordSystem& m, const KagAnim* a) { toAncestorTransform(top, m, a); });
}

void KagAnim::bodyTransformsNow(KtDArray<KtCoordSystem>& out, KtDArray<bool>& computed,
                                const KtArray<KagAnimBody_t>& pairs) {
    const KagAnim* top = topOf(this);
    transformPairs(
        this, out, computed, pairs, [](KagAnim* g) { return frameNow(g); },
        [&](KtCoordSystem& m, const KagAnim* a) { toAncestorTransformNow(top, m, a); });
}

void KagAnim::bodyBoxCornersAt(KtArray<KtPoint>& out, const KtArray<KagAnimBody_t>& pairs,
                               KagAnim* reference, int frameId) {
    KtDArray<KtCoordSystem> transforms;
    KtDArray<bool> computed;
    bodyTransformsAt(transforms, computed, pairs, reference, frameId);
    boxCorners(out, pairs, transforms, computed);
}

void KagAnim::bodyBoxCornersNow(KtArray<KtPoint>& out, const KtArray<KagAnimBody_t>& pairs) {
    KtDArray<KtCoordSystem> transforms;
    KtDArray<bool> computed;
    bodyTransformsNow(transforms, computed, pairs);
    boxCorners(out, pairs, transforms, computed);
}

bool KagAnim::boundingBoxAt(KtArray<KtPoint>& out, const KtArray<KagAnimBody_t>& pairs,
                            KagAnim* reference, int frameId) {
    KtDArray<KtPoint> corners;
    bodyBoxCornersAt(corners, pairs, reference, frameId);
    float lo[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    float hi[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (int i = 0; i < corners.count(); ++i) {
        const float p[3] = {corners[i].x, corners[i].y, corners[i].z};
        for (int a = 0; a < 3; ++a) {
            if (p[a] < lo[a])
                lo[a] = p[a];
            if (p[a] > hi[a])
                hi[a] = p[a];
        }
    }
    out.resize(8);
    KtBoxCorners(out, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    return corners.count() > 0;
}

bool KagAnim::movablePartsCentre(KagAnim* ancestor, KtPoint& out, bool skipGhosted,
                                 const std::set<KtStr>* excluded) {
    KtList<KagBody*> bodies, kept;
    KtList<KagAnim*> anims, keptAnims;
    movablePartsInTree(bodies, anims, skipGhosted);
    KtDLListReadCursor b(bodies), a(anims);
    for (; !b.atEnd() && !a.atEnd(); b.next(), a.next()) {
        KagBody* body = *static_cast<KagBody* const*>(b.data());
        if (excluded && body && excluded->count(body->name()))
            continue;
        kept.append(body);
        keptAnims.append(*static_cast<KagAnim* const*>(a.data()));
    }
    KtPoint centre;
    bool ok = false;
    averageBodyPosition(this, true, centre, keptAnims, kept, ok);
    if (!ok)
        return false;
    KtCoordSystem up;
    toAncestorTransformNow(ancestor, up, this);
    KtTransformPoint(out, centre, up);
    return true;
}
