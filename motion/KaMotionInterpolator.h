// The motion interpolator: replaces the frames between two key frames of a motion by a chosen
// number of frames blended between the keys, optionally paced by an easing curve, and renumbers
// the rest of the motion to follow on with its gaps kept. It also carries a motion source's
// context for the 3D scene (graphic model, mapping, placement, frame rate) and answers
// frame-range and body-placement queries for it. Easing curves can be built from a start and an
// end speed.
#pragma once

#include <memory>
#include <vector>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/KtStr.h"

class KaFrame;
class KaGraphicMapping;
class KaGraphicModel;
class KaMotion;
class KtInterpCurve;
class KaMotionInterpolator;

// Asked before each new frame is made, with the id it will get; false cancels.
typedef bool (*KaInterpolateCallback)(KaMotionInterpolator* interpolator, KaMotion* destination,
                                      void* data, int id);

class KaMotionInterpolator {
public:
    static const long long recordTag = 0xa89634;

    // Neither pointer is owned; either may be null.
    KaMotionInterpolator(KaGraphicMapping* mapping = nullptr, KaMotion* source = nullptr);
    KaMotionInterpolator(const KaMotionInterpolator&) = delete;
    KaMotionInterpolator& operator=(const KaMotionInterpolator&) = delete;

    long long tag() const { return _tag; }
    KaGraphicModel* model() const { return _model; }
    void setModel(KaGraphicModel* model) { _model = model; }
    KaGraphicMapping* mapping() const { return _mapping; }
    void setMapping(KaGraphicMapping* mapping) { _mapping = mapping; }
    KaMotion* source() const { return _source; }
    void setSource(KaMotion* source) { _source = source; }

    // Placement of the source in the scene: origin, angles about X, Y, Z in radians, scale.
    KtPoint translation = KtPoint(0, 0, 0);
    KtPoint rotation = KtPoint(0, 0, 0);
    KtPoint scale = KtPoint(1, 1, 1);
    KtStr name;
    // Interpolators of sub-objects, owned.
    std::vector<std::unique_ptr<KaMotionInterpolator>> children;

    // Frames per second of the source; -1 until a rate is read.
    float frameRate() const { return _frameRate; }
    // No source: -1; a source with a "FRAME_RATE" tag: that rate; otherwise unchanged.
    void updateFrameRate();

    // destination receives the source with the frames from key a to key b replaced by count
    // frames; with count 2 or more the keys stay and count - 2 blended frames lie between them,
    // with count 1 one halfway frame replaces both keys, with count 0 (or less) the frames a ...
    // b are removed. Later frames follow on with their gaps. False when the callback cancels
    // (destination keeps what was appended) or when there is nothing to read or the new ids
    // would leave the frame id range (destination unchanged).
    bool interpolate(int a, int b, int count, KaMotion& destination, KtInterpCurve* easing,
                     KaInterpolateCallback callback, void* data);
    // The same with a fractional count: key b itself is replaced by the last blended frame.
    bool interpolate(int a, int b, KaMotion& destination, KtInterpCurve* easing,
                     KaInterpolateCallback callback, float count, void* data);
    // The blended frame at fraction f (eased when a curve is given) between keys a and b of the
    // source, its id that of the source frame at or below the blend position.
    static void frameAt(KaFrame& out, const KaMotion& source, const KaGraphicMapping& mapping,
                        int a, int b, KtInterpCurve* easing, float f);

    // The posed placement with scale of the model's body of that id for the source frame, or
    // its rest placement without source or mapping; the identity without such a body or frame.
    void bodyCoordSystem(KtCoordSystem& out, int bodyIndex, int frameId) const;
    // Ids of the source's frames; -1 without source or frames.
    int firstFrameId() const;
    int lastFrameId() const;
    int nextFrameId(int id) const;
    // A point is scaled, turned about X, Y and Z in that order, then moved.
    void placement(KtCoordSystem& out) const;

private:
    long long _tag;
    KaGraphicModel* _model;
    KaGraphicMapping* _mapping;
    KaMotion* _source;
    float _frameRate;
};

// Appends a copy of the source frame sourceId with id destinationId, and so on for every later
// source frame, advancing destinationId by the gap between source ids; both ids are left past
// the end (sourceId -1).
void KaAppendRenumbered(int& sourceId, const KaMotion& source, int& destinationId,
                        KaMotion& destination);

// Interpolation paced by the cubic that starts at startSpeed and ends at endSpeed (source
// frames per output frame); fewer than two frames are made without easing.
bool KaEaseInterpolate(KaMotionInterpolator& interpolator, int a, int b, int count,
                       KaMotion& destination, KaInterpolateCallback callback, float startSpeed,
                       float endSpeed, void* data);
// KaEaseInterpolate with the frame count KaEaseFrameCount gives; false without change when the
// speeds give no count.
bool KaEaseInterpolateAuto(KaMotionInterpolator& interpolator, int a, int b, KaMotion& destination,
                           KaInterpolateCallback callback, void* data, float startSpeed,
                           float endSpeed);
// (b - a) / the mean speed, plus 1.5, truncated: the frames that cover the keys at those
// speeds. -1 when the speeds give no finite count within the frame id range.
int KaEaseFrameCount(int a, int b, float startSpeed, float endSpeed);
