// Frame blending, spline filling between key frames and resampling.
#include "motion/KaInterpolate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "math/KtInterpolate.h"
#include "math/KtRotationUtil.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "motion/KaMotionLimits.h"
#include "motion/KaPoseBodyMap.h"
#include "motion/KtCatmullRomSpline.h"
#include "toolkit/KtMessageList.h"

namespace {

// t is not clamped, so values outside 0 to 1 extrapolate. From 10 to 20 at t = 0.25 the result is
// 12.5.
float blend(float va, float vb, float t) {
    return (vb - va) * t + va;
}

} // namespace

// Blends translations, rotations, scale and attributes of one body map in turn. a and b are still
// read after out has been written, so out must be a separate frame; KaFrame::interpolate makes
// copies for this reason.
void KaInterpolateBodyMap(KaFrame& out, const KaFrame& a, const KaFrame& b,
                          const KaWritableBodyMapWrapper& w, float t) {
    if (!w.map)
        return;
    const KaUnlockedBodyMap& map = *w.map;
    // Per axis the blended value of the last rotation met and its transform.
    float rotationValue[3] = {0, 0, 0};
    const KaUnlockedTransform* rotationOf[3] = {nullptr, nullptr, nullptr};
    std::vector<std::pair<const KaUnlockedTransform*, float>> rotations;
    for (int i = 0; i < map.count(); ++i) {
        const KaUnlockedTransform* tr = map[i];
        // A simple transform with id 0 has no system variable to write, so it is left out of the
        // rotation count as well.
        if (tr->isSimple() && tr->sysVarId() == 0)
            continue;
        const float v = blend(tr->value(a), tr->value(b), t);
        if (tr->isTranslation()) {
            KaMarkedTransform(tr, w.marks).setValue(out, v);
        } else if (tr->isRotation() && tr->axis() >= 0 && tr->axis() <= 2) {
            // A second rotation about the same axis replaces the first in the per-axis arrays,
            // while the list keeps both. The difference between the two shows below whether three
            // rotations use three axes.
            rotationValue[tr->axis()] = v;
            rotationOf[tr->axis()] = tr;
            rotations.emplace_back(tr, v);
        }
    }
    const size_t numRotations = rotations.size();
    // Z, X, Z also counts three rotations, but leaves the Y entry null and so goes to the last
    // branch.
    const bool threeAxes = numRotations == 3 && rotationOf[0] && rotationOf[1] && rotationOf[2];
    if (threeAxes) {
        // Turn along the shortest rotation between the two poses, then take the Euler angles
        // nearest to a's.
        KtMatrix3 ra, rb, r;
        KaBodyRotation(ra, a, map);
        KaBodyRotation(rb, b, map);
        KtInterpolateRotation(r, ra, rb, t);
        int order[3];
        map.rotationOrder(order);
        float angles[3];
        KtMatrix3ToEuler(angles, order, r);
        float reference[3];
        for (int axis = 0; axis < 3; ++axis)
            reference[axis] = rotationOf[axis]->value(a);
        // Different Euler angles can give the same rotation. Choosing those nearest to a's avoids
        // jumps: in degrees, with a at 170, an extracted -175 is better given as 185.
        KtNearestEulerAngles(angles, reference, angles, order);
        KaBodyMapSetRotationAngles(out, w, KtPoint(angles[0], angles[1], angles[2]));
    } else if (numRotations > 0 && numRotations <= 2) {
        // With one or two rotations the linear blends are used directly, and an axis without a
        // rotation is passed as 0.
        KaBodyMapSetRotationAngles(out, w,
                                   KtPoint(rotationValue[0], rotationValue[1], rotationValue[2]));
    } else {
        // Rotations that do not turn about three different axes once each cannot be given as
        // one angle per axis: each takes its own blended value.
        for (const auto& r : rotations)
            KaMarkedTransform(r.first, w.marks).setValue(out, r.second);
    }

    KtPoint fa, fb;
    KaBodyMapScale(a, w, fa);
    KaBodyMapScale(b, w, fb);
    KaBodyMapSetScale(out, w,
                      KtPoint(blend(fa.x, fb.x, t), blend(fa.y, fb.y, t), blend(fa.z, fb.z, t)));

    const KtDArray<KaBodyMapAttribute>& attributes = map.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const KaBodyMapAttribute& attribute = attributes[i];
        if (attribute.kind < 1 || attribute.kind > 4)
            continue;
        double va = 0, vb = 0;
        const bool hasA = attribute.value(a, map.bodyId(), &va);
        const bool hasB = attribute.value(b, map.bodyId(), &vb);
        // At t = 0.5, values 2 and 6 give 4. If only one frame has the attribute, its value is
        // taken unchanged whatever t is; if neither has it, out is not written.
        if (hasA && hasB)
            attribute.setValue(out, map.bodyId(), (vb - va) * double(t) + va);
        else if (hasA)
            attribute.setValue(out, map.bodyId(), va);
        else if (hasB)
            attribute.setValue(out, map.bodyId(), vb);
    }
}

// First blends every system variable linearly, then lets the body maps overwrite their own with a
// proper rotation blend. The number of values written is this frame's own count, which is not
// adapted to the inputs.
void KaFrame::interpolate(const KaFrame& a, const KaFrame& b, const KaGraphicMapping& mapping,
                          bool mergeTagsOfBoth, float t) {
    // The result may be written over one of the inputs: read from copies then.
    std::unique_ptr<KaFrame> copyA, copyB;
    const KaFrame* pa = &a;
    const KaFrame* pb = &b;
    if (pa == this) {
        copyA.reset(new KaFrame(a));
        pa = copyA.get();
    }
    if (pb == this) {
        copyB.reset(new KaFrame(b));
        pb = copyB.get();
    }
    // A value past the end of an input reads as 0, as it does when the frame is evaluated.
    for (int i = 0; i < numSysVars(); ++i) {
        const float va = i < pa->numSysVars() ? pa->value(i) : 0.0f;
        const float vb = i < pb->numSysVars() ? pb->value(i) : 0.0f;
        setValueAt(i, t * vb + va * (1.0f - t));
    }
    if (!mergeTagsOfBoth) {
        // Tags and timecode cannot be mixed here, so they come from the nearer input; at exactly
        // 0.5 that is b.
        const KaFrame& from = t < 0.5f ? *pa : *pb;
        KaTagList::assign(_tags, from._tags, true);
        if (from._masterAbsent)
            _masterAbsent = true;
        else
            setMasterTimecode(from._masterTimecode);
        _masterFraction = from._masterFraction;
    }
    std::set<KtStr> attributeTags;
    for (int m = 0; m < mapping.numBodyMaps(); ++m) {
        const KaUnlockedBodyMap* map = mapping.bodyMapAt(m);
        if (!map)
            continue;
        KaInterpolateBodyMap(*this, *pa, *pb, KaWritableBodyMapWrapper(map, nullptr), t);
        const KtDArray<KaBodyMapAttribute>& attributes = map->attributes();
        for (int i = 0; i < attributes.count(); ++i)
            if (attributes[i].kind >= 1 && attributes[i].kind <= 4)
                attributeTags.insert(attributes[i].frameTagName(map->bodyId()));
    }
    const KtStr master("master");
    // Runs after the choice above, so that a timecode present in both inputs ends up interpolated
    // rather than copied from the nearer one.
    if (pa->hasTimecode(master) && pb->hasTimecode(master)) {
        int packed = 0;
        float fraction = 0;
        interpolateTimecode(packed, fraction, *pa, *pb, t);
        setMasterTimecode(packed);
        _masterFraction = fraction;
    }
    if (mergeTagsOfBoth) {
        mergeTags(*pa, &attributeTags);
        mergeTags(*pb, &attributeTags);
    }
}

// Reposes existing frames between the first and last key in place. Key frames keep their values,
// and no frames are inserted for missing ids.
void KaSplineFillBodyMotion(KaMotion& motion, const KtArray<int>& keyIds,
                            const KaWritableBodyMapWrapper& map) {
    KtDArray<float> knots;
    KtDArray<KtCoordSystem> poses;
    for (int i = 0; i < keyIds.count(); ++i) {
        const KaFrame* key = motion.frame(keyIds[i]);
        // A key id without frame has no pose to pass through; a repeated or falling id would
        // give two knots at one parameter.
        if (!key || (knots.count() > 0 && float(keyIds[i]) <= knots[knots.count() - 1]))
            continue;
        KtCoordSystem pose;
        KaEvalBodyMap(pose, *key, map);
        knots.append(float(keyIds[i]));
        poses.append(pose);
    }
    // Past this point keyIds has at least one entry, which the reads of its first and last items
    // below rely on.
    if (knots.count() == 0)
        return;
    const KtCatmullRomSpline<KtCoordSystem> spline(knots, &poses);
    const std::set<int> keys(keyIds.items(), keyIds.items() + keyIds.count());
    KaPoseOptions options;
    options.check = false;
    options.strict = true;
    options.rotationTolerance = 0.1f;
    options.translationTolerance = 0.1f;
    const int first = keyIds[0];
    const int last = keyIds[keyIds.count() - 1];
    const KaFrame* previous = nullptr;
    // The clamp covers a negative index for the first key; the loop then skips frames up to that
    // id. Stopping at the first id beyond the last key relies on frames being in rising id order.
    for (int index = std::max(0, motion.frameIndex(first)); index < motion.numFrames(); ++index) {
        KaFrame* frame = motion.frameAt(index);
        const int id = frame->id();
        if (id < first)
            continue;
        if (id > last)
            break;
        if (!keys.count(id)) {
            KtCoordSystem wanted = KtIdentityCoordSystem;
            spline.evaluate(wanted, float(id));
            KaPoseBodyMapTo(wanted, *frame, map, previous, options);
        }
        // Key frames become previous too, so each filled frame is posed with the frame just before
        // it in the range, whether key or filled.
        previous = frame;
    }
}

// Picks the nearest source frame for each new id without blending. Frames are added to what
// destination already holds, and an empty source succeeds without adding any.
bool KaResampleMotion(KaMotion& destination, const KaMotion& source, float destinationRate,
                      float sourceRate) {
    // The negated comparisons also reject NaN, which a plain test for <= 0 would let through.
    if (!(destinationRate > 0.0f) || !std::isfinite(destinationRate) || !(sourceRate > 0.0f) ||
        !std::isfinite(sourceRate)) {
        KtReportError("Unable to resample the motion: the frame rates %g and %g must be positive "
                      "and finite.",
                      double(sourceRate), double(destinationRate));
        return false;
    }
    if (source.numFrames() == 0)
        return true;
    // Source frames per destination frame: 120 to 30 frames per second gives 4, so new ids 1, 2, 3
    // take source ids 4, 8, 12.
    const float ratio = sourceRate / destinationRate;
    const int lastId = source.frameAt(source.numFrames() - 1)->id();
    // n runs while n * ratio + 0.5 stays within the last id, so about lastId / ratio frames.
    if (!(ratio > 0.0f) || !std::isfinite(ratio) ||
        (double(lastId) + 1.0) / double(ratio) > double(KaMaxFrameId)) {
        KtReportError("Unable to resample the motion: %g frames per second from %g would make "
                      "more than %d frames.",
                      double(destinationRate), double(sourceRate), KaMaxFrameId);
        return false;
    }
    for (int n = 1;; ++n) {
        // Adding 0.5 before the cut rounds to the nearest id. From 30 to 60 the ratio is 0.5, so n
        // = 1 and 2 both take source frame 1, and n = 3 and 4 take frame 2.
        const long long k = (long long)(double(n) * double(ratio) + 0.5);
        if (k > lastId)
            break;
        // k is 0 for the first ids when the ratio is below 0.5: at 0.25, n = 1 gives 0.75, cut to
        // 0. Such ids, and those whose source frame is absent, stay as gaps in the numbering.
        const KaFrame* frame = k > 0 ? source.frame(int(k)) : nullptr;
        if (!frame)
            continue;
        KaFrame copy(*frame);
        // The copy must have its new id before it is inserted, since it still carries the source
        // frame's.
        copy.setId(n);
        destination.insertFrame(copy);
    }
    return true;
}
