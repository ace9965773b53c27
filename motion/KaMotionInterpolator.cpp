// The motion interpolator and easing curves from speeds.
#include "motion/KaMotionInterpolator.h"

#include <algorithm>
#include <cmath>

#include "math/KtInterpolate.h"
#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "motion/KaMotion.h"
#include "motion/KaMotionLimits.h"

namespace {

// Both ends are included, so neighbouring samples lie 1/99 of the output span apart.
const int kEaseSamples = 100;

// The id the next appended frame must at least have, so the destination stays ascending.
int nextFreeId(const KaMotion& destination) {
    return destination.numFrames() == 0
               ? 1
               : destination.frameAt(destination.numFrames() - 1)->id() + 1;
}

// The source frame of that id, or the nearest one in the direction given.
const KaFrame* frameNear(const KaMotion& source, int id, KaMotion::Direction direction) {
    if (const KaFrame* f = source.frame(id))
        return f;
    const int near = source.nearestFrameId(id, direction);
    return near == -1 ? nullptr : source.frame(near);
}

} // namespace

void KaMotion::appendFramesFrom(const KaMotion& source, int a, int b) {
    // A negative index starts the scan at the first frame, and the id test below then skips the
    // frames before a. Both a and b are included; with a above b nothing is appended.
    for (int i = std::max(0, source.frameIndex(a)); i < source.numFrames(); ++i) {
        const KaFrame* f = source.frameAt(i);
        if (f->id() < a)
            continue;
        if (f->id() > b)
            break;
        appendFrame(*f);
    }
}

void KaAppendRenumbered(int& sourceId, const KaMotion& source, int& destinationId,
                        KaMotion& destination) {
    while (sourceId != -1) {
        if (const KaFrame* f = source.frame(sourceId)) {
            KaFrame copy(*f);
            copy.setId(destinationId);
            destination.appendFrame(copy);
        }
        // Source ids 20, 21, 25 starting at destination id 13 become 13, 14, 18. A starting
        // sourceId of -1 appends nothing, so callers can pass on a failed search as it is.
        const int next = source.nextFrameId(sourceId, 1);
        if (next != -1)
            destinationId += next - sourceId;
        sourceId = next;
    }
}

KaMotionInterpolator::KaMotionInterpolator(KaGraphicMapping* mapping, KaMotion* source)
    : _tag(recordTag), _model(nullptr), _mapping(mapping), _source(source), _frameRate(-1.0f) {}

void KaMotionInterpolator::updateFrameRate() {
    if (!_source) {
        _frameRate = -1.0f;
        return;
    }
    float rate;
    if (_source->frameRate(&rate))
        _frameRate = rate;
}

// Turns the fraction into a position on the source's id scale, then blends the two frames around
// it. With a = 10, b = 20 and an uneased f of 0.25, the position is 12.5, so frames 12 and 13 are
// mixed half and half.
void KaMotionInterpolator::frameAt(KaFrame& out, const KaMotion& source,
                                   const KaGraphicMapping& mapping, int a, int b,
                                   KtInterpCurve* easing, float f) {
    const float e = easing ? easing->value(f) : f;
    const float p = e * float(b - a) + float(a);
    const int k = int(p);
    const float r = p - float(k);
    // Keys of a motion with gaps between them: the frames around the position stand in.
    const KaFrame* at = frameNear(source, k, KaMotion::earlier);
    // With no frame at or before the position, out stays as the caller passed it.
    if (!at)
        return;
    // The copy also brings the source frame's id, so callers set the new id afterwards. It is the
    // final result when the position falls exactly on a frame or no later frame exists.
    out = *at;
    if (r > 0.0f) {
        const KaFrame* after = frameNear(source, k + 1, KaMotion::later);
        if (after)
            out.interpolate(*at, *after, mapping, false, r);
    }
}

bool KaMotionInterpolator::interpolate(int a, int b, int count, KaMotion& destination,
                                       KtInterpCurve* easing, KaInterpolateCallback callback,
                                       void* data) {
    if (!_source || _source->numFrames() == 0 || !_mapping)
        return false;
    // Summed in long long so that a large a and count cannot overflow int before the comparison.
    if ((long long)a + count > KaMaxFrameId)
        return false;
    const KaMotion& source = *_source;
    const int first = source.frameAt(0)->id();
    // With a = 10, b = 20 and count = 5, the frames up to 10 are copied, ids 11, 12, 13 are
    // blended at 1/4, 2/4, 3/4, key 20 becomes 14 and source frame 21 becomes 15.
    if (count >= 2) {
        destination.appendFramesFrom(source, first, a);
        for (int i = 1; i <= count - 2; ++i) {
            if (callback && !callback(this, &destination, data, a + i))
                return false;
            KaFrame frame;
            frameAt(frame, source, *_mapping, a, b, easing, float(i) / float(count - 1));
            // If destination already reaches a + i or beyond, the next free id is taken instead,
            // which keeps its ids ascending.
            frame.setId(std::max(a + i, nextFreeId(destination)));
            destination.appendFrame(frame);
        }
        // When the source has no frame b, the next later one takes over and keeps its distance
        // from b: in the example above, a first frame of 22 would get id 16.
        int sourceId = source.frame(b) ? b : source.nextFrameId(b, 1);
        int destinationId = std::max(a + count - 1 + (sourceId - b), nextFreeId(destination));
        KaAppendRenumbered(sourceId, source, destinationId, destination);
        return true;
    }
    // Key a is left out here, since the halfway frame takes its id or, with count 0, the frames
    // after b move up to it.
    destination.appendFramesFrom(source, first, a - 1);
    int destinationId = a;
    if (count == 1) {
        KaFrame frame;
        frameAt(frame, source, *_mapping, a, b, easing, 0.5f);
        frame.setId(std::max(a, nextFreeId(destination)));
        destination.appendFrame(frame);
        destinationId = a + 1;
    }
    // The frames after key b follow on from there; a count below 0 closes up like 0, since
    // ids below a would collide with the frames kept.
    int sourceId = source.nextFrameId(b, 1);
    destinationId = std::max(destinationId, nextFreeId(destination));
    KaAppendRenumbered(sourceId, source, destinationId, destination);
    return true;
}

bool KaMotionInterpolator::interpolate(int a, int b, KaMotion& destination, KtInterpCurve* easing,
                                       KaInterpolateCallback callback, float count, void* data) {
    if (!_source || _source->numFrames() == 0 || !_mapping)
        return false;
    // A NaN count would compare false against the limit, so it has to be ruled out separately.
    if (!std::isfinite(count) || double(a) + double(count) > double(KaMaxFrameId))
        return false;
    const KaMotion& source = *_source;
    destination.appendFramesFrom(source, source.frameAt(0)->id(), a);
    const float m = count - 1.0f;
    // With a = 10, b = 20 and count = 4.5, m is 3.5 and ids 11, 12, 13 are blended at 2/7, 4/7,
    // 6/7; source frame 21 then becomes 14. A whole count of 5 ends with fraction 1, exactly on b.
    // The loop runs only when m is at least 1, so the division by m is never by zero.
    for (int i = 1; float(i) <= m; ++i) {
        if (callback && !callback(this, &destination, data, a + i))
            return false;
        KaFrame frame;
        frameAt(frame, source, *_mapping, a, b, easing, float(i) / m);
        frame.setId(std::max(a + i, nextFreeId(destination)));
        destination.appendFrame(frame);
    }
    int sourceId = source.nextFrameId(b, 1);
    if (sourceId == -1)
        return true;
    int destinationId = int(float(a) + count - 1.0f) + (sourceId - b);
    destinationId = std::max(destinationId, nextFreeId(destination));
    KaAppendRenumbered(sourceId, source, destinationId, destination);
    return true;
}

void KaMotionInterpolator::bodyCoordSystem(KtCoordSystem& out, int bodyIndex, int frameId) const {
    out = KtIdentityCoordSystem;
    const KaGenericBody* body = _model ? _model->body(bodyIndex) : nullptr;
    if (!body)
        return;
    if (!_mapping || !_source) {
        KaBodyRestPoseCoordSystem(out, body);
        return;
    }
    // Only an exact id counts; unlike in frameAt, a neighbouring frame does not stand in for a
    // missing one.
    if (const KaFrame* frame = _source->frame(frameId))
        KaBodyPoseCoordSystem(out, *frame, *_mapping, body);
}

int KaMotionInterpolator::firstFrameId() const {
    return _source && _source->numFrames() > 0 ? _source->frameAt(0)->id() : -1;
}

int KaMotionInterpolator::lastFrameId() const {
    return _source && _source->numFrames() > 0 ? _source->frameAt(_source->numFrames() - 1)->id()
                                               : -1;
}

int KaMotionInterpolator::nextFrameId(int id) const {
    return _source && _source->numFrames() > 0 ? _source->nextFrameId(id, 1) : -1;
}

void KaMotionInterpolator::placement(KtCoordSystem& out) const {
    // Each pre call acts on a point before what is already in out, so the steps are written in the
    // reverse of the order in which a point meets them.
    out = KtIdentityCoordSystem;
    out.setTranslation(translation);
    out.preRotateZ(rotation.z);
    out.preRotateY(rotation.y);
    out.preRotateX(rotation.x);
    out.preScale(scale);
}

bool KaEaseInterpolate(KaMotionInterpolator& interpolator, int a, int b, int count,
                       KaMotion& destination, KaInterpolateCallback callback, float startSpeed,
                       float endSpeed, void* data) {
    // One frame would make d zero, and the coefficients below divide by it.
    if (count < 2)
        return interpolator.interpolate(a, b, count, destination, nullptr, callback, data);
    const float D = float(b - a);
    const float d = float(count - 1);
    const float vs = startSpeed, ve = endSpeed;
    // The position s(g) = e*g^3/d + f*g^2/d + vs*g has s(0) = 0 and s(d) = D, with slopes vs and
    // ve at the ends. For D = d = 10 and both speeds 1, e and f are 0 and the pace is even; with
    // both speeds 0, e = -0.2, f = 3 and s(5) = 5.
    const float e = (-2.0f * D / d + vs + ve) / d;
    const float f = 3.0f * D / d - 2.0f * vs - ve;
    KtDArray<float> samples;
    samples.resize(kEaseSamples);
    samples[0] = 1.0f;
    samples[kEaseSamples - 1] = 0.0f;
    for (int i = 1; i < kEaseSamples - 1; ++i) {
        const float g = float(i) * d / float(kEaseSamples - 1);
        float s = ((g * e + f) * g / d + vs) * g;
        // Steep end speeds can push the cubic below 0 or past D; clamping keeps the position
        // between the keys.
        s = std::min(std::max(s, 0.0f), D);
        // A sample is the share of the distance still ahead, hence the fixed 1 and 0 at the ends.
        // Coinciding keys give D = 0 and must not be divided by.
        samples[i] = D != 0.0f ? 1.0f - s / D : 0.0f;
    }
    KtInterpFloatArrayCurve curve(samples);
    return interpolator.interpolate(a, b, count, destination, &curve, callback, data);
}

int KaEaseFrameCount(int a, int b, float startSpeed, float endSpeed) {
    const float frames = float(b - a) / ((startSpeed + endSpeed) * 0.5f);
    // Of the 1.5, 1 counts the starting key and 0.5 turns the truncation into rounding: keys 10
    // and 20 at mean speed 1 give 11.5, so 11 frames.
    const double count = double(frames) + 1.5;
    // Speeds that cancel out divide by zero and are caught as infinite or NaN. The range is tested
    // before the cast because converting an oversized double to int is undefined.
    if (!std::isfinite(count) || count < 0.0 || count > double(KaMaxFrameId))
        return -1;
    return int(count);
}

bool KaEaseInterpolateAuto(KaMotionInterpolator& interpolator, int a, int b, KaMotion& destination,
                           KaInterpolateCallback callback, void* data, float startSpeed,
                           float endSpeed) {
    // A count of 0 or 1 is valid too and takes the path without easing.
    const int count = KaEaseFrameCount(a, b, startSpeed, endSpeed);
    if (count < 0)
        return false;
    return KaEaseInterpolate(interpolator, a, b, count, destination, callback, startSpeed, endSpeed,
                             data);
}
