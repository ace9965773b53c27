// Motion editing by body: wanted body transforms solved back into a frame's system-variable
// values, changes applied over frame ranges, interpolation and filling of frames, blends of two
// motions, smoothing of a body's motion over a sliding window, snapshots of the motions of an
// animation tree, and the interpolation tool bound to an animation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "math/KtInterpolate.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaInterpolate.h"
#include "motion/KaMotionConvert.h"
#include "motion/KaMotion.h"
#include "motion/KaMotionGroup.h"
#include "motion/KaMotionInterpolator.h"
#include "motion/KaPoseBodyMap.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"

namespace {

// Edits motions by reading a body's pose from frames, changing or blending it, and solving the
// result back into the variable values. Some methods write into the animation's own motion, others
// build the result in a motion the caller passes. Ranges are given in frame ids, which may have
// gaps, and the walks over a tree shift them by each sub-animation's offset. A progress callback
// that answers false stops the work and leaves a partial result. Without an easing the fraction is
// used as it stands.
float eased(const KagEasing* easing, float t, float length) {
    return easing ? easing->ease(t, length) : t;
}

// The solver settings every body write uses: no check, strict, both tolerances 0.1.
KaPoseOptions writeOptions() { return KaPoseOptions(); }

// A copy of the frame widened (or narrowed) to n values; the added values are 0.
KaFrame widened(const KaFrame& frame, int n) {
    KaFrame copy(frame);
    if (copy.numSysVars() != n)
        copy.setNumSysVars(n);
    return copy;
}

// Appends the frames of `from` with ids up to b, widened to out's variable count.
void copyUpTo(const KaMotion& from, int b, KaMotion& out) {
    // Relies on ascending ids: the loop ends at the first frame beyond b.
    for (int i = 0; i < from.numFrames() && from.frameAt(i)->id() <= b; ++i)
        out.appendFrame(widened(*from.frameAt(i), out.numSysVars()));
}

void startEmpty(KaMotion& out, int numSysVars) {
    out.clear();
    out.setNumSysVars(numSysVars);
}

} // namespace

// Writing body transforms into frames.

void KagAnim::writeBodyTransform(KagBody* body, const KtCoordSystem& mapTransform, int frameId,
                                 bool seedFromPrevious) {
    if (!_motion || !body)
        return;
    const KtWrapperPtr<KaWritableBodyMapWrapper> map = writableBodyMap(body->id());
    KaFrame* frame = const_cast<KaFrame*>(frameRecord(frameId));
    if (map.isNull() || !frame)
        return;
    // When the previous frame has no record, as at the start of a motion, the frame seeds itself.
    const KaFrame* seed = seedFromPrevious ? frameRecord(previousFrame(frameId)) : nullptr;
    // The solver reads the seed's angles before it writes, so the frame may be its own seed.
    KaPoseBodyMapTo(mapTransform, *frame, *map, seed ? seed : frame, writeOptions());
}

void KagAnim::applyToBodyMotion(KagBody* body, const KtCoordSystem& change, int from, int to,
                                bool seedFromPrevious) {
    _changeBodyMotion(body, change, from, to, seedFromPrevious, false);
}

void KagAnim::_changeBodyMotion(KagBody* body, const KtCoordSystem& change, int from, int to,
                                bool seedFromPrevious, bool changeFirst) {
    if (!_motion || !body || from > to || writableBodyMap(body->id()).isNull())
        return;
    // The range may start in a gap: with frames 10 and 14, a range from 12 begins at 14.
    int f = hasFrame(from) ? from : nextFrame(from);
    // Frames are written in ascending order, so with seedFromPrevious a frame is seeded by its
    // predecessor after that one has been changed.
    for (; f != -1 && f <= to; f = nextFrame(f)) {
        KtCoordSystem m;
        bodyMapTransform(m, frameRecord(f), mapping, body);
        // One branch puts the change before the body's own transform, the other after it. The two
        // give different poses as soon as a rotation is involved.
        if (changeFirst)
            KtCoordSystemMultiply(m, change, m);
        else
            m.postMultiplyAffine(change);
        writeBodyTransform(body, m, f, seedFromPrevious);
    }
}

void KagAnim::applyWorldTransformToBodyMotion(KagBody* body, const KtCoordSystem& change,
                                              int from, int to, bool seedFromPrevious) {
    if (!body)
        return;
    // The change expressed in the body's frame: W x change x inverse(W), with W the body's
    // world transform without its scale.
    KtCoordSystem w = body->worldTransform;
    // The inverse below is valid for a matrix without scale, so the body's scale is divided out
    // first. It must not be 0.
    const float s = body->scale();
    w.preScale(1.0f / s, 1.0f / s, 1.0f / s);
    KtCoordSystem inverse;
    inverse.setOrthogonalInverse(w);
    KtCoordSystem local;
    KtCoordSystemMultiply(local, w, change);
    KtCoordSystemMultiply(local, local, inverse);
    // One local change serves the whole range. It comes from the world transform of the latest
    // pose, so the body must be posed at the intended frame before the call.
    applyToBodyMotion(body, local, from, to, seedFromPrevious);
}

void KagAnim::prependToBodyMotion(KagBody* body, const KtCoordSystem& change, int from, int to,
                                  bool seedFromPrevious) {
    _changeBodyMotion(body, change, from, to, seedFromPrevious, true);
}

// Interpolation and filling.

void KagAnim::interpolateBodyRange(KaMotion& motion, int a, int b,
                                   const KaWritableBodyMapWrapper& map, const KagEasing* easing) {
    const KaFrame* fa = motion.frame(a);
    const KaFrame* fb = motion.frame(b);
    // Both end frames must exist and at least one frame must lie between them. The ends are read
    // but not written.
    const int after = motion.nextFrameId(a, 1);
    if (!fa || !fb || !map.map || after == -1 || after >= b)
        return;
    for (int i = motion.frameIndex(after); i < motion.numFrames(); ++i) {
        KaFrame* c = motion.frameAt(i);
        if (c->id() >= b)
            break;
        // The fraction comes from the ids, so a gap does not shift the frames after it: between 10
        // and 20, frame 15 gets 0.5 even if 11 to 14 are missing. The easing also receives the
        // length, here 10.
        const float t = eased(easing, float(c->id() - a) / float(b - a), float(b - a));
        KaInterpolateBodyMap(*c, *fa, *fb, map, t);
    }
}

void KagAnim::interpolateBodyTreeRange(KaMotion& motion, KagBody* body, int a, int b,
                                       bool recursive, const KagEasing* easing) const {
    if (!body)
        return;
    const KtWrapperPtr<KaWritableBodyMapWrapper> map = writableBodyMap(body->id());
    if (!map.isNull())
        interpolateBodyRange(motion, a, b, *map, easing);
    // A body without a map is passed over, but its children are still visited.
    if (recursive)
        for (int i = 0; i < body->children.count(); ++i)
            interpolateBodyTreeRange(motion, body->children[i], a, b, true, easing);
}

bool KagAnim::fillFrames(int a, int b, KaMotion& out, const KagEasing* easing,
                         KagProgressCallback callback, void* data) {
    if (!_motion) {
        out.clear();
        return false;
    }
    const KaMotion& m = *_motion;
    const int firstIndex = m.frameIndex(a);
    // The first existing frame at or after a, so the filling starts from a real frame even when a
    // itself is missing.
    const int first = firstIndex < m.numFrames() ? m.frameAt(firstIndex)->id() : -1;
    // Interpolating needs the frame b to end on and a mapping to blend with; without them the
    // motion is left as it is.
    if (first != -1 && first < b && (!m.frame(b) || !mapping)) {
        out = m;
        return false;
    }
    // The result is cleared before the source is read, so out must not be the animation's own
    // motion.
    startEmpty(out, m.numSysVars());
    for (int i = 0; i < firstIndex; ++i)
        out.appendFrame(*m.frameAt(i));
    // There is nothing to fill, so the remaining frames are copied and the call succeeds.
    if (first == -1 || first >= b) {
        for (int i = firstIndex; i < m.numFrames(); ++i)
            out.appendFrame(*m.frameAt(i));
        return true;
    }
    const KaFrame* p = nullptr;
    const KaFrame* n = nullptr;
    for (int c = first; c < b; ++c) {
        if (const KaFrame* existing = m.frame(c)) {
            out.appendFrame(*existing);
            p = existing;
            // p and n enclose the gap that may follow. The walk starts on an existing frame and
            // frame b exists, so both are set before the first frame is made.
            n = m.frameAt(m.frameIndex(c) + 1);
            continue;
        }
        // The callback is asked for made frames, not for copied ones. A refusal leaves out ending
        // at frame c - 1.
        if (callback && !callback(this, &out, data, c))
            return false;
        const float gap = float(n->id() - p->id());
        KaFrame made(c, m.numSysVars());
        // Each gap is eased on its own, not the range as a whole: between existing frames 10 and
        // 14, frame 11 is made from the fraction 1/4 and a length of 4.
        made.interpolate(*p, *n, *mapping, false, eased(easing, float(c - p->id()) / gap, gap));
        out.appendFrame(made);
    }
    for (int i = m.frameIndex(b); i < m.numFrames(); ++i)
        out.appendFrame(*m.frameAt(i));
    return true;
}

bool KagAnim::retimeBody(KaMotion& out, KagBody* body, bool recursive, int a, int b,
                         const KagEasing* easing, KagProgressCallback callback, void* data) {
    // Less than two apart, a and b have no frame between them to write.
    if (!_motion || b - a < 2)
        return true;
    KtWrapperPtr<KaWritableBodyMapWrapper> map;
    if (body) {
        map = writableBodyMap(body->id());
        if (map.isNull() && !recursive)
            return true;
    }
    const KaMotion& m = *_motion;
    const float length = float(b - a);
    // A null body stands for the whole frame: all its values are retimed together and no children
    // are walked.
    const bool own = body == nullptr || !map.isNull();
    for (int i = 1; own && i < b - a; ++i) {
        if (callback && !callback(this, &out, data, a + i))
            return false;
        // Target frame a + i takes its pose from the source time s. With a 10, b 20, i 3 and an
        // eased fraction of 0.35, s is 13.5, so frames 13 and 14 are blended at 0.5.
        const float s = float(a) + length * eased(easing, float(i) / length, length);
        const int g = int(std::floor(s));
        const float phi = s - float(g);
        KaFrame* target = out.frame(a + i);
        const KaFrame* fg = m.frame(g);
        // When s falls on a frame the next one is not needed, so its absence does not matter.
        const KaFrame* fh = phi > 0 ? m.frame(g + 1) : fg;
        // A frame the pose needs and a motion lacks leaves the target as it is.
        if (!target || !fg || !fh)
            continue;
        if (body) {
            KaInterpolateBodyMap(*target, *fg, *fh, *map, phi);
        } else if (phi > 0 && mapping) {
            // Both sources are copied first, because the target may be one of them when out is the
            // animation's own motion.
            const KaFrame fa(*fg), fb(*fh);
            target->interpolate(fa, fb, *mapping, false, phi);
        } else {
            // With s on a frame, or without a mapping, the lower frame's values are taken
            // unblended: s of 13.5 then gives frame 13.
            target->setValues(fg->values());
        }
    }
    if (body && recursive)
        for (int c = 0; c < body->children.count(); ++c)
            if (!retimeBody(out, body->children[c], true, a, b, easing, callback, data))
                return false;
    return true;
}

void KagAnim::spreadBodyOffset(const KaMotion& reference, int a, int b,
                               const KaWritableBodyMapWrapper& map, int mode,
                               const KagEasing* easing) {
    if (!_motion || !map.map)
        return;
    KaMotion& m = *_motion;
    const KaFrame *ownA = m.frame(a), *ownB = m.frame(b);
    const KaFrame *refA = reference.frame(a), *refB = reference.frame(b);
    if (!ownA || !ownB || !refA || !refB)
        return;
    KtMatrix3 ra, rb;
    KtPoint ta, tb;
    // How far the own motion departs from the reference at each end, as a rotation and a
    // translation. The frames between get a mix of the two.
    KaBodyMapRelativePose(ra, ta, map, *ownA, *refA, mode);
    KaBodyMapRelativePose(rb, tb, map, *ownB, *refB, mode);
    const KtMatrix3 identity;
    const KtPoint zero(0, 0, 0);
    // Without an offset at either end there is nothing to spread. Going on would write the
    // reference's poses over the frames between.
    if (ra == identity && rb == identity && ta == zero && tb == zero)
        return;
    if (a >= ownLastFrame() || m.nextFrameId(a, 1) == -1 || m.nextFrameId(a, 1) >= b)
        return;
    for (int i = m.frameIndex(a) + 1; i < m.numFrames() && m.frameAt(i)->id() < b; ++i) {
        KaFrame& c = *m.frameAt(i);
        // The offset is applied to the reference frame, so the body's present pose between a and b
        // is replaced, not adjusted. Frames the reference lacks stay as they are.
        const KaFrame* base = reference.frame(c.id());
        if (!base)
            continue;
        float t = float(c.id() - a) / float(b - a);
        t = eased(easing, t, t);
        const KtMatrix3 r = KtInterpolateRotation(ra, rb, t);
        // Translations mix linearly: offsets of 2 and 6 along x give 3 at t 0.25.
        const KtPoint d((1 - t) * ta.x + t * tb.x, (1 - t) * ta.y + t * tb.y,
                        (1 - t) * ta.z + t * tb.z);
        KaApplyPoseDifference(c, map, r, d, *base, mode);
    }
}

void KagAnim::spreadOffsets(const KaMotion& reference, int a, int b, int mode,
                            const KagEasing* easing) {
    if (!mapping || !model)
        return;
    for (int i = 0; i < mapping->numBodyMaps(); ++i) {
        const int id = mapping->bodyMapAt(i)->bodyId();
        const KtWrapperPtr<KaWritableBodyMapWrapper> map = writableBodyMap(id);
        // The mapping may name a body the model lacks; such an entry is passed over.
        if (model->body(id) && !map.isNull())
            spreadBodyOffset(reference, a, b, *map, mode, easing);
    }
}

void KagAnim::splineBodyTree(KaMotion& motion, const KtDArray<int>& keyFrames, KagBody* body,
                             bool recursive) const {
    if (!body || keyFrames.count() < 2)
        return;
    // Key frames must strictly ascend. A repeated or falling id leaves the motion untouched.
    for (int i = 1; i < keyFrames.count(); ++i)
        if (keyFrames[i] <= keyFrames[i - 1])
            return;
    const KtWrapperPtr<KaWritableBodyMapWrapper> map = writableBodyMap(body->id());
    if (!map.isNull())
        KaSplineFillBodyMotion(motion, keyFrames, *map);
    if (recursive)
        for (int i = 0; i < body->children.count(); ++i)
            splineBodyTree(motion, keyFrames, body->children[i], true);
}

void KagAnim::transferBodyMotion(const KaMotion& source, const KtDArray<int>& keyFrames,
                                 const KtDArray<KagBody*>& bodies, int mode) {
    if (!_motion || !mapping || keyFrames.count() < 2)
        return;
    for (int i = 1; i < keyFrames.count(); ++i)
        if (keyFrames[i] <= keyFrames[i - 1])
            return;
    const int first = keyFrames[0], last = keyFrames[keyFrames.count() - 1];
    // Holds, for the listed bodies, differences from the source instead of poses. It has a frame
    // for each id from first to last, even where the own motion has gaps, so the spline has a
    // frame to fill at each step between keys.
    KaMotion offsets;
    offsets.setNumSysVars(_motion->numSysVars());
    for (int id = first; id <= last; ++id)
        offsets.appendFrame(KaFrame(id, _motion->numSysVars()));
    for (int b = 0; b < bodies.count(); ++b) {
        const KtWrapperPtr<KaWritableBodyMapWrapper> map =
            bodies[b] ? writableBodyMap(bodies[b]->id()) : KtWrapperPtr<KaWritableBodyMapWrapper>();
        if (map.isNull())
            continue;
        for (int k = 0; k < keyFrames.count(); ++k) {
            const KaFrame* own = _motion->frame(keyFrames[k]);
            const KaFrame* base = source.frame(keyFrames[k]);
            // A key that either motion lacks stores nothing, and its offset frame keeps the values
            // it was created with.
            if (own && base)
                KaStorePoseDifference(*offsets.frame(keyFrames[k]), *map, *own, *base, mode);
        }
        KaSplineFillBodyMotion(offsets, keyFrames, *map);
    }
    // The marks are those of a marked mapping (they are only ever taken from one); a mapping
    // without marks is moved through a marked copy that holds none.
    KaMarkedGraphicMapping unmarked;
    const KaMarkedGraphicMapping* marked = static_cast<const KaMarkedGraphicMapping*>(mapping);
    if (!_marks) {
        static_cast<KaGraphicMapping&>(unmarked) = *mapping;
        unmarked.marks.marksInForce = false;
        marked = &unmarked;
    }
    for (int b = 0; b < bodies.count(); ++b) {
        KagBody* body = bodies[b];
        if (!body)
            continue;
        // The body is both source and target, so the offsets go back onto the body they were taken
        // from, with the source motion as their base. A failure is reported and the remaining
        // bodies are still handled.
        if (!KaTransferBodyMotion(body, *marked, *_motion, body, *mapping, offsets, first, last,
                                  first, false, &source, mode, nullptr))
            KtDefaultMessageList.error("Unable to change the motion of body '%s'%s.",
                                       body->name().charsOrEmpty(), "");
    }
    motionChanged();
}

bool KagAnim::blendMotions(const KaMotion& first, int from, int to, const KaMotion& second,
                           int secondStart, const KaGraphicMapping& mapping, KaMotion& out,
                           KagProgressCallback callback, KagAnim* anim, void* data,
                           const KagEasing* easing) {
    // Clearing out first means it must be neither of the two inputs; blendWithin and blendBetween
    // build into a local motion and assign it afterwards.
    startEmpty(out, std::max(first.numSysVars(), second.numSysVars()));
    const int n = out.numSysVars();
    copyUpTo(first, from, out);
    // Frame from of the first motion is already copied and corresponds to secondStart in the
    // second, so the mix begins one id later in both.
    int d = first.frameIndex(from + 1);
    int e = second.frameIndex(secondStart + 1);
    // When to equals from the length is 0, but the loop below then does not run and nothing is
    // divided by it.
    const float length = float(to - from);
    // The motions advance together by position, not by id, and the result keeps the ids of the
    // first. From 10 to 20, id 15 is mixed at 0.5 before easing.
    for (; d < first.numFrames() && first.frameAt(d)->id() < to && e < second.numFrames();
         ++d, ++e) {
        const int id = first.frameAt(d)->id();
        if (callback && !callback(anim, &out, data, id))
            return false;
        // Values past the end of the narrower frame read as 0.
        KaFrame made(id, n);
        made.interpolate(*first.frameAt(d), *second.frameAt(e), mapping, false, eased(easing, float(id - from) / length, length));
        out.appendFrame(made);
    }
    // When the second motion runs out the result ends with the last mixed frame; the rest of the
    // first is not appended.
    if (e >= second.numFrames())
        return true;
    // The rest of the second motion follows with its own gaps, from the first frame of the
    // first at or after `to`; when the first has none, on from the last frame made.
    int id = d < first.numFrames() ? first.frameAt(d)->id()
                                   : (out.numFrames() ? out.frameAt(out.numFrames() - 1)->id() + 1
                                                      : 1);
    for (; e < second.numFrames(); ++e) {
        KaFrame copy = widened(*second.frameAt(e), n);
        copy.setId(id);
        out.appendFrame(copy);
        // Frames 40, 41 and 44 of the second motion, placed from id 20, become 20, 21 and 24.
        if (e + 1 < second.numFrames())
            id += second.frameAt(e + 1)->id() - second.frameAt(e)->id();
    }
    return true;
}

// Smoothing.

void KagAnim::mirrorTransform(KtCoordSystem& out, const KtCoordSystem& a,
                              const KtCoordSystem& b) {
    KtMatrix3 ra, rb, rat, r;
    a.getRotation(ra);
    b.getRotation(rb);
    rat.setTransposed(ra);
    // Continues the step from a to b once more. Turns of 10 and 30 degrees about one axis give 50,
    // and translations of 1 and 3 give 5. The transpose serves as the inverse because ra is a
    // rotation.
    KtMatrix3Multiply(r, rb, rat);
    KtMatrix3Multiply(r, r, rb);
    const KtPoint ta = a.translation(), tb = b.translation();
    out.set(r, KtPoint(2 * tb.x - ta.x, 2 * tb.y - ta.y, 2 * tb.z - ta.z));
}

void KagAnim::smoothBodyRange(KaMotion& out, const KaMotion& source, int a, int b,
                              const KaWritableBodyMapWrapper& map) {
    // The shortest range holds one window, a to a + 4. The frames written are a + 2 to b - 2, as
    // the two at each end have no full window around them.
    if (!map.map || b < a + 4)
        return;
    // The window of five source frames; a frame the window needs and the source lacks makes
    // the middle frame of that window stay as it is.
    const KaFrame* f[5];
    KtCoordSystem t[5];
    for (int i = 0; i < 4; ++i) {
        f[i] = source.frame(a + i);
        mapTransform(t[i], f[i], map.map);
    }
    for (int k = a + 4; k <= b; ++k) {
        f[4] = source.frame(k);
        mapTransform(t[4], f[4], map.map);
        // Poses are read from source and written to out, so with two separate motions a frame
        // smoothed earlier in this pass does not feed the next window.
        KaFrame* target = out.frame(k - 2);
        if (f[0] && f[1] && f[2] && f[3] && f[4] && target) {
            KtCoordSystem e1, e2, m1, m2, m3, m4;
            // e1 carries the two frames on the left forward to the middle, and e2 carries the two
            // on the right back to it.
            mirrorTransform(e1, t[0], t[1]);
            mirrorTransform(e2, t[4], t[3]);
            // The mean of both predictions is mixed with the mean of the direct neighbours, and
            // the result is averaged with the middle pose itself. Positions 0, 1, 2, 3, 4 keep
            // their 2, while a spike 0, 0, 6, 0, 0 drops to 3.
            KtInterpolateCoordSystem(m1, e1, e2, 0.5f);
            KtInterpolateCoordSystem(m2, t[1], t[3], 0.5f);
            KtInterpolateCoordSystem(m3, m2, m1, 1.0f / 3.0f);
            KtInterpolateCoordSystem(m4, m3, t[2], 0.5f);
            KaPoseBodyMapTo(m4, *target, map, f[2], writeOptions());
        }
        // Slides the window on by one frame and reuses the four transforms already computed.
        for (int i = 0; i < 4; ++i) {
            f[i] = f[i + 1];
            t[i] = t[i + 1];
        }
    }
}

bool KagAnim::smoothBodyTree(KaMotion& out, KagAnim& anim, KagBody* body, bool recursive, int a,
                             int b, void* data, KagProgressCallback callback, int pass) {
    if (!body)
        return true;
    const KtWrapperPtr<KaWritableBodyMapWrapper> map = anim.writableBodyMap(body->id());
    if (!map.isNull() && anim.motion()) {
        smoothBodyRange(out, *anim.motion(), a, b, *map);
        // The last argument is the pass number here, not a frame id. The callback is asked after
        // the body is done, so a refusal keeps that body's result.
        if (callback && !callback(&anim, &out, data, pass))
            return false;
    }
    if (recursive)
        for (int i = 0; i < body->children.count(); ++i)
            if (!smoothBodyTree(out, anim, body->children[i], true, a, b, data, callback, pass))
                return false;
    return true;
}

bool KagAnim::smoothMotion(KaMotion& out, KagBody* start, bool recursive, int a, int b,
                           int passes, KagProgressCallback callback, void* data) {
    if (!_motion) {
        out.clear();
        return false;
    }
    out = *_motion;
    // With no passes asked for, the result is a plain copy and counts as a success.
    if (passes < 1)
        return true;
    if (!smoothBodyTree(out, *this, start, recursive, a, b, data, callback, 1))
        return false;
    for (int pass = 2; pass <= passes; ++pass) {
        // The pass reads the result of the one before as the animation's motion; the frame
        // index is rebuilt for it and again for the animation's own motion afterwards.
        KaMotion previous(out);
        KaMotion* own = _motion;
        setMotion(&previous);
        const bool ran = smoothBodyTree(out, *this, start, recursive, a, b, data, callback, pass);
        // The own motion goes back before the result is tested. previous is destroyed at the end
        // of this round, and returning earlier would leave the animation pointing at it.
        setMotion(own);
        if (!ran)
            return false;
    }
    return true;
}

bool KagAnim::smoothWholeModel(KaMotion& out, int a, int b, int passes,
                               KagProgressCallback callback, void* data) {
    // Without a model the start body is null and the result is a copy of the motion.
    return smoothMotion(out, model ? model->body(0) : nullptr, true, a, b, passes, callback, data);
}

// Snapshots.

void KagAnim::saveMotions(KaMotionGroupRef& node) const { _saveTree(node, 0, false); }

void KagAnim::saveFrame(KaMotionGroupRef& node, int frameId) const {
    _saveTree(node, frameId, true);
}

void KagAnim::_saveTree(KaMotionGroupRef& node, int frameId, bool oneFrame) const {
    KtDArray<KaMotionGroupRef>& children = node->children();
    const int count = int(subAnimations.size());
    // Grows the list first so that each sub-animation has a node to save into; surplus nodes of an
    // earlier snapshot are cut off after the loop.
    if (children.count() < count)
        children.resize(count);
    for (int i = 0; i < count; ++i) {
        const KagAnim* sub = subAnimations[size_t(i)];
        // Frame ids are local to each animation: frame 30 here is frame 20 in a sub-animation with
        // offset 10.
        sub->_saveTree(children[i], frameId - sub->frameOffset, oneFrame);
    }
    children.resize(count);
    if (!_motion) {
        node->clearMotion();
    } else if (!oneFrame) {
        node->setMotion(*_motion);
    } else {
        KaMotion single;
        single.setNumSysVars(_motion->numSysVars());
        // A missing frame is saved as a motion without frames, which frameMatchesSnapshot tells
        // apart from a node without a motion.
        if (const KaFrame* frame = frameRecord(frameId))
            single.appendFrame(*frame);
        node->setMotion(single);
    }
}

void KagAnim::restoreMotions(const KaMotionGroupRef& node) {
    // Sub-animations and nodes pair up by position; those beyond the shorter list are left alone.
    const int count = std::min(int(subAnimations.size()), node->numChildren());
    for (int i = 0; i < count; ++i)
        subAnimations[size_t(i)]->restoreMotions(node->children()[i]);
    // An animation without a motion does not gain one from the snapshot, and a node without one
    // leaves the animation's motion in place.
    if (_motion && node->motion()) {
        *_motion = *node->motion();
        motionChanged();
    }
}

void KagAnim::restoreFrame(const KaMotionGroupRef& node, int snapshotFrame, int frameId) {
    const int count = std::min(int(subAnimations.size()), node->numChildren());
    for (int i = 0; i < count; ++i) {
        KagAnim* sub = subAnimations[size_t(i)];
        // Both ids need converting, because _saveTree stored the sub-animation's frame under its
        // own numbering.
        sub->restoreFrame(node->children()[i], fromAncestorFrame(this, sub, snapshotFrame),
                          fromAncestorFrame(this, sub, frameId));
    }
    if (!_motion || !node->motion())
        return;
    KaFrame* frame = _motion->frame(frameId);
    const KaFrame* saved = node->motion()->frame(snapshotFrame);
    // Only the values of an existing frame are replaced; no frame is added or removed.
    if (frame && saved)
        frame->setValues(saved->values());
}

bool KagAnim::frameMatchesSnapshot(const KaMotionGroupRef& node, int snapshotFrame,
                                   int frameId) const {
    const int count = std::min(int(subAnimations.size()), node->numChildren());
    for (int i = 0; i < count; ++i) {
        KagAnim* sub = subAnimations[size_t(i)];
        if (!sub->frameMatchesSnapshot(node->children()[i],
                                       fromAncestorFrame(this, sub, snapshotFrame),
                                       fromAncestorFrame(this, sub, frameId)))
            return false;
    }
    if (!_motion)
        return true;
    // A motion here and none in the snapshot means the two trees do not belong together. This ends
    // the process instead of counting as a mismatch.
    if (!node->motion()) {
        std::fprintf(stderr, "frameMatchesSnapshot: the snapshot holds no motion for an "
                             "animation with one\n");
        std::abort();
    }
    const KaFrame* saved = node->motion()->frame(snapshotFrame);
    const KaFrame* frame = _motion->frame(frameId);
    // A frame absent on both sides is a match, in step with how saveFrame stores a missing frame.
    if (!saved)
        return frame == nullptr;
    if (!frame || frame->numSysVars() != saved->numSysVars())
        return false;
    // The comparison has no tolerance. A NaN equals nothing, so a frame that holds one does not
    // match even its own snapshot.
    for (int i = 0; i < frame->numSysVars(); ++i)
        if (!(frame->value(i) == saved->value(i)))
            return false;
    return true;
}

// Blends over the tree.

namespace {

bool hasMaster(const KaMotion* m) { return m && m->hasTimecodeGroup(KtStr("master")); }

// Motions without a mapping blend value by value.
const KaGraphicMapping& mappingOrNone(const KaGraphicMapping* mapping) {
    static const KaGraphicMapping none;
    return mapping ? *mapping : none;
}

} // namespace

bool KagAnim::blendWithin(int a, int e, int c, KagProgressCallback callback, void* data,
                          const KagEasing* easing, KtDArray<KagBlendReport>* reports) {
    if (_motion && _motion->numFrames() > 0) {
        const int last = _motion->frameAt(_motion->numFrames() - 1)->id();
        // Both stretches must end inside the motion: a 10, e 20 and c 50 need a last frame of at
        // least 60. A shorter motion is left as it is, and the walk goes on to the sub-animations.
        if (last >= e && last >= c + (e - a)) {
            // The motion is both inputs at once, so the result is built apart and assigned when
            // complete. A refusal leaves this motion unchanged, while animations already handled
            // keep their blend.
            KaMotion blended;
            if (!blendMotions(*_motion, a, e, *_motion, c, mappingOrNone(mapping), blended,
                              callback, this, data, easing))
                return false;
            if (reports) {
                const bool master = hasMaster(_motion);
                reports->append(KagBlendReport{this, a, e, master, this, c, c + e - a, master,
                                               this});
            }
            *_motion = blended;
            motionChanged();
        }
    }
    for (KagAnim* sub : subAnimations) {
        // All three ids shift by the same offset, so the stretches keep their length in the
        // sub-animation's numbering.
        const int off = sub->frameOffset;
        if (!sub->blendWithin(a - off, e - off, c - off, callback, data, easing, reports))
            return false;
    }
    return true;
}

bool KagAnim::blendBetween(KagAnim* destination, int a, int n, KagAnim* secondSource, int c,
                           KagProgressCallback callback, void* data, const KagEasing* easing,
                           KtDArray<KagBlendReport>* reports) {
    if (!destination || !secondSource)
        return true;
    const KaMotion* first = _motion;
    const KaMotion* second = secondSource->motion();
    // n counts both end frames: a 10 and n 5 end at 14. The second stretch, c to c + n - 1, is
    // equally long.
    const int end = a + n - 1;
    if (first && second && first->numFrames() >= firstFrameNumber && first->numFrames() > 0 &&
        second->numFrames() >= secondSource->firstFrameNumber && second->numFrames() > 0 &&
        first->frameAt(first->numFrames() - 1)->id() >= end &&
        second->frameAt(second->numFrames() - 1)->id() >= c + n - 1) {
        KaMotion blended;
        if (!blendMotions(*first, a, end, *second, c, mappingOrNone(mapping), blended, callback,
                          this, data, easing))
            return false;
        // A destination without a motion gets an empty one for the assignment below to fill.
        if (!destination->motion())
            destination->setMotion(new KaMotion());
        *destination->motion() = blended;
        if (reports)
            reports->append(KagBlendReport{this, a, end, hasMaster(first), secondSource, c,
                                           end + c - a, hasMaster(second), destination});
        destination->motionChanged();
    }
    // Three trees are walked in step by position, and sub-animations that one of them lacks are
    // ignored.
    const size_t count = std::min(subAnimations.size(), std::min(destination->subAnimations.size(),
                                                                 secondSource->subAnimations.size()));
    for (size_t i = 0; i < count; ++i) {
        KagAnim* sub = subAnimations[i];
        KagAnim* other = secondSource->subAnimations[i];
        // Each source's range shifts by its own offset. The result keeps the ids of this tree's
        // sub-animation, whatever the offset of the destination's.
        if (!sub->blendBetween(destination->subAnimations[i], a - sub->frameOffset, n, other,
                               c - other->frameOffset, callback, data, easing, reports))
            return false;
    }
    return true;
}

// The interpolation tool bound to the animation.

namespace {

// Carries the animation, the caller's callback and the caller's data through the tool's single
// data pointer.
struct ToolProgress {
    KagAnim* anim;
    KagProgressCallback callback;
    void* data;
};

// Gives the caller's callback the animation in place of the tool. Without a callback the answer is
// true, so the work runs to its end.
bool toolProgress(KaMotionInterpolator*, KaMotion* destination, void* data, int id) {
    auto* p = static_cast<ToolProgress*>(data);
    return !p->callback || p->callback(p->anim, destination, p->data, id);
}

} // namespace

bool KagAnim::retimeWithSpeeds(int a, int b, int frameCount, KaMotion& out,
                               KagProgressCallback callback, float startSpeed, float endSpeed,
                               void* data) {
    KaMotionInterpolator tool(mapping, _motion);
    // This record lives on the stack, so the tool may use it during the call but must not keep its
    // address.
    ToolProgress progress{this, callback, data};
    return KaEaseInterpolate(tool, a, b, frameCount, out, toolProgress, startSpeed, endSpeed,
                             &progress);
}

bool KagAnim::retimeWithCurve(int a, int b, int frameCount, KaMotion& out, KtInterpCurve* easing,
                              KagProgressCallback callback, void* data) {
    KaMotionInterpolator tool(mapping, _motion);
    ToolProgress progress{this, callback, data};
    return tool.interpolate(a, b, frameCount, out, easing, toolProgress, &progress);
}

bool KagAnim::subdivideRange(int a, int b, KaMotion& out, KtInterpCurve* easing,
                             KagProgressCallback callback, float steps, void* data) {
    KaMotionInterpolator tool(mapping, _motion);
    ToolProgress progress{this, callback, data};
    // The argument order picks the overload that takes steps, a float, where retimeWithCurve picks
    // the one that takes a whole frame count.
    return tool.interpolate(a, b, out, easing, toolProgress, steps, &progress);
}

int KagAnim::frameCountForSpeeds(int a, int b, float startSpeed, float endSpeed) {
    // Depends on the range and the speeds alone, so it needs neither a motion nor a mapping.
    return KaEaseFrameCount(a, b, startSpeed, endSpeed);
}
