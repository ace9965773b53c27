// Editing the motions of an animation tree through its driven bodies: a transform of the
// animation's space applied to the top driven bodies (and down the tree through the
// sub-animations' placements), alignment of a motion to a position, pinning a body point to a
// target, matching one body's pose to another's, and aligned snapshots spliced with a blend.
#include <vector>

#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "motion/KaMotionGroup.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "toolkit/KtList.h"

namespace {

// The cursor yields the address of the stored pointer, hence the double indirection. Copying the
// bodies out first lets callers loop over a fixed set while they edit motions.
std::vector<KagBody*> bodiesOf(const KtList<KagBody*>& list) {
    std::vector<KagBody*> out;
    KtDLListReadCursor cursor(list);
    for (int i = 0; i < list.count() && !cursor.atEnd(); ++i, cursor.next())
        out.push_back(*static_cast<KagBody* const*>(cursor.data()));
    return out;
}

KtCoordSystem translationBy(const KtPoint& v) {
    KtCoordSystem m;
    m.setTranslation(v);
    return m;
}

// The translation by `to - from`, each component dropped whose mask character is '0' or lies
// past the end of the mask.
KtCoordSystem maskedShift(const KtPoint& from, const KtPoint& to, const char* mask) {
    float d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
    if (mask) {
        // A null mask keeps all three components. With "10", x is kept, y is dropped by its '0'
        // and z by the terminator. Once ended is set, mask[i] is no longer read, so a short mask
        // is not overrun.
        bool ended = false;
        for (int i = 0; i < 3; ++i) {
            ended = ended || mask[i] == '\0';
            if (ended || mask[i] == '0')
                d[i] = 0;
        }
    }
    return translationBy(KtPoint(d[0], d[1], d[2]));
}

// Points are row vectors, so the product applies a first and b after it; swapping the arguments
// changes the result.
KtCoordSystem product(const KtCoordSystem& a, const KtCoordSystem& b) {
    KtCoordSystem out;
    KtCoordSystemMultiply(out, a, b);
    return out;
}

} // namespace

void KagAnim::applyToTopDrivenBodies(const KtCoordSystem& t, int first, int last,
                                     bool seedFromPrevious) {
    KtList<KagBody*> roots;
    topDrivenBodies(roots);
    for (KagBody* body : bodiesOf(roots))
        applyWorldTransformToBodyMotion(body, t, first, last, seedFromPrevious);
}

// Same walk as applyToTopDrivenBodies, but a root that fails canTranslateAndRotate is passed over
// and keeps its motion.
void KagAnim::applyToFullyDrivenRoots(const KtCoordSystem& t, int first, int last,
                                      bool seedFromPrevious) {
    KtList<KagBody*> roots;
    topDrivenBodies(roots);
    for (KagBody* body : bodiesOf(roots))
        if (canTranslateAndRotate(body))
            applyWorldTransformToBodyMotion(body, t, first, last, seedFromPrevious);
}

void KagAnim::applyToTree(const KtCoordSystem& t, int first, int last) {
    if (hasMotion())
        applyToTopDrivenBodies(t, first, last, true);
    // The sub-animations are visited even when this animation has no motion itself. Frame numbers
    // are shifted into the sub-animation's own count: with an offset of 4, frames 10 to 20 here
    // are 6 to 16 there.
    for (KagAnim* sub : subAnimations) {
        KtCoordSystem inverse;
        inverse.setOrthogonalInverse(sub->placement());
        sub->applyToTree(product(t, inverse), first - sub->frameOffset,
                         last - sub->frameOffset);
    }
}

KtPoint KagAnim::averageRootPosition(int frameId) const {
    KtList<KagBody*> roots;
    topDrivenBodies(roots);
    const std::vector<KagBody*> bodies = bodiesOf(roots);
    KtPoint sum(0, 0, 0);
    // Without top driven bodies the result is the origin, which also keeps the division below from
    // having a zero divisor.
    if (bodies.empty())
        return sum;
    const KaFrame* frame = frameRecord(frameId);
    for (KagBody* body : bodies) {
        KtCoordSystem m;
        bodyMapTransform(m, frame, mapping, body);
        const KtPoint p = m.translation();
        sum = KtPoint(sum.x + p.x, sum.y + p.y, sum.z + p.z);
    }
    const float n = float(bodies.size());
    return KtPoint(sum.x / n, sum.y / n, sum.z / n);
}

// The pivot is measured once, at frameId, and the resulting transform is the same for the whole
// range and for each top driven body.
void KagAnim::applyAboutAverage(const KtCoordSystem& t, int first, int last, int frameId) {
    KtCoordSystem about;
    transformAboutPoint(about, t, averageRootPosition(frameId));
    applyToTopDrivenBodies(about, first, last, true);
}

// Shifts the other motion by the way from this animation's position at frameB to its position at
// frameA: x = 7 at frameB and x = 2 at frameA give -5. Without a body, the average of the top
// driven bodies is measured. Both positions are read before the swap below, so they come from this
// animation's own motion.
void KagAnim::alignOtherMotion(KaMotion& other, int first, int last, int frameB, int frameA,
                               const char* axisMask, KagBody* body) {
    auto position = [&](int frameId) {
        if (!body)
            return averageRootPosition(frameId);
        KtCoordSystem w;
        bodyWorldTransformAt(w, frameRecord(frameId), mapping, body, true);
        return w.translation();
    };
    const KtCoordSystem shift = maskedShift(position(frameB), position(frameA), axisMask);
    // The other motion stands in for this one while it is edited; the frame index follows
    // each swap so the walk reads the other motion's own frames.
    KaMotion* own = motion();
    setMotion(&other);
    applyToTopDrivenBodies(shift, first, last, true);
    setMotion(own);
}

void KagAnim::averageOriginOfDriveableParts(KtPoint& out, int frameId, bool& found) {
    KtList<KagBody*> bodies;
    KtList<KagAnim*> anims;
    driveableParts(bodies, anims);
    averageBodyPositionAtFrame(this, false, out, anims, bodies, frameId, found);
}

// The transform goes to the driven root found for the body, about that root's position at frameId;
// without such a root nothing changes.
void KagAnim::applyAboutRootPosition(KagBody* body, const KtCoordSystem& t, int first, int last,
                                     int frameId) {
    KagBody* root = drivenRootOf(body);
    if (!root)
        return;
    KtCoordSystem m, about;
    bodyMapTransform(m, frameRecord(frameId), mapping, root);
    transformAboutPoint(about, t, m.translation());
    applyToBodyMotion(root, about, first, last, true);
}

void KagAnim::applyAboutPoint(KagBody* body, const KtCoordSystem& t, const KtPoint& point,
                              int first, int last) {
    KagBody* root = drivenRootOf(body);
    if (!root)
        return;
    KtCoordSystem about;
    transformAboutPoint(about, t, point);
    applyToBodyMotion(root, about, first, last, true);
}

void KagAnim::pinPoint(KagBody* body, const KtPoint& localPoint, const KtPoint& target, int first,
                       int last) {
    KagBody* root = drivenRootOf(body);
    if (!root || !hasMotion() || first > last)
        return;
    // Starts at the first frame that exists in the range; nextFrame returns -1 when there is none
    // left.
    int f = hasFrame(first) ? first : nextFrame(first);
    for (; f != -1 && f <= last; f = nextFrame(f)) {
        // The shift is measured anew for each frame and edits that frame alone, so the point is
        // brought to the target even where the body moves within the range. A point at (3, 1, 0)
        // with the target (5, 0, 0) gives the shift (2, -1, 0).
        KtCoordSystem w;
        bodyWorldTransformAt(w, frameRecord(f), mapping, body, true);
        KtPoint p;
        KtTransformPoint(p, localPoint, w);
        applyToBodyMotion(root, translationBy(KtPoint(target.x - p.x, target.y - p.y,
                                                      target.z - p.z)),
                          f, f, true);
    }
}

void KagAnim::applyInBodyFrame(KagBody* body, const KtCoordSystem& t, int frameId, int first,
                               int last) {
    KagBody* root = drivenRootOf(body);
    if (!root)
        return;
    KtCoordSystem p, inverse;
    bodyWorldTransformAt(p, frameRecord(frameId), mapping, body, true);
    inverse.setRigidInverse(p);
    // Read left to right: into the body's frame at frameId, t there, and back out. So t acts along
    // the body's axes and about its origin, as they stand at that one frame, for the whole range.
    applyToBodyMotion(root, product(product(inverse, t), p), first, last, true);
}

void KagAnim::matchBodyPose(KagBody* body1, int frame1, KagBody* body2, int frame2, int first,
                            int last) {
    KagBody* root = drivenRootOf(body2);
    if (!root || !body1)
        return;
    KtCoordSystem p1, p2, inverse;
    bodyWorldTransformAt(p1, frameRecord(frame1), mapping, body1, true);
    bodyWorldTransformAt(p2, frameRecord(frame2), mapping, body2, true);
    inverse.setRigidInverse(p2);
    // At frame2 the pose p2 times this product gives p1. For pure translations, p1 at x = 4 and p2
    // at x = 1 give a shift of 3. The other frames of the range receive the same transform.
    applyToBodyMotion(root, product(inverse, p1), first, last, true);
}

void KagAnim::alignSnapshot(KaMotionGroupRef& node, int first, int last, int frameA, int frameB,
                            const char* axisMask, KagAnim* anim, KagBody* body) {
    KtPoint atA(0, 0, 0), atB(0, 0, 0);
    if (body && anim) {
        KtCoordSystem toHere;
        // The body may belong to an animation further down the tree: frame numbers are converted
        // to that animation's count and positions brought back into this animation's space, where
        // the shift is applied.
        toAncestorTransform(this, toHere, anim);
        auto position = [&](int frameId) {
            KtCoordSystem w;
            bodyWorldTransformAt(w, anim->frameRecord(fromAncestorFrame(this, anim, frameId)),
                                 anim->mapping, body, true);
            KtPoint p;
            KtTransformPoint(p, w.translation(), toHere);
            return p;
        };
        atA = position(frameA);
        atB = position(frameB);
    } else {
        KtList<KagBody*> bodies;
        KtList<KagAnim*> anims;
        driveableParts(bodies, anims);
        bool found = false;
        averageBodyPositionAtFrame(this, true, atA, anims, bodies, frameA, found);
        averageBodyPositionAtFrame(this, true, atB, anims, bodies, frameB, found);
    }
    const KtCoordSystem shift = maskedShift(atA, atB, axisMask);
    // The positions above were measured on the motions in place at entry, not on those in node.
    // These are now put aside, node's motions are shifted in their place and saved back to node,
    // and the tree gets its own again.
    KaMotionGroupRef current;
    saveMotions(current);
    restoreMotions(node);
    applyToTree(shift, first, last);
    saveMotions(node);
    restoreMotions(current);
}

// alignSnapshot receives b as frameA and a as frameB, so the part from b onwards is shifted until
// its position at b meets the one at a: x = 10 at b and x = 4 at a give -6. The blend then runs on
// the aligned motions. The result takes whatever blendWithin leaves, also when it returns false,
// and the tree's former motions are restored in both cases.
bool KagAnim::spliceWithBlend(KaMotionGroupRef& result, int a, int e, int b,
                              const char* axisMask, KagProgressCallback callback, void* data,
                              const KagEasing* easing, KagAnim* anim, KagBody* body,
                              KtDArray<KagBlendReport>* reports) {
    KaMotionGroupRef saved;
    saveMotions(saved);
    KaMotionGroupRef aligned(saved);
    KagDefaultRangeFinder finder;
    const int last = rangeLast(finder, this);
    alignSnapshot(aligned, b, last, b, a, axisMask, anim, body);
    restoreMotions(aligned);
    const bool ran = blendWithin(a, e, b, callback, data, easing, reports);
    saveMotions(result);
    restoreMotions(saved);
    return ran;
}
