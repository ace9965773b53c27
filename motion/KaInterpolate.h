// New frames from existing ones: blending two frames body map by body map (bodies with three
// driven rotations turn along the shortest rotation between the two poses), filling the frames
// between key frames of one body from a spline through its local poses, and resampling a motion
// to another frame rate by picking the nearest source frame. KaFrame::interpolate, declared with
// the frame, lives here as well.
#pragma once

#include "model/KaBodyEval.h"
#include "toolkit/KtArray.h"

class KaFrame;
class KaMotion;

// Blends the values of one body map's variables, factor variables and attributes between a
// (t = 0) and b (t = 1) into out, marked variables held. Values a frame lacks are neither read
// nor written.
void KaInterpolateBodyMap(KaFrame& out, const KaFrame& a, const KaFrame& b,
                          const KaWritableBodyMapWrapper& map, float t);

// Poses the body in every frame from the first to the last key id that is not itself a key,
// from a Catmull-Rom spline through the body's local poses at the keys (ascending frame ids of
// the motion; ids without a frame are left out).
void KaSplineFillBodyMotion(KaMotion& motion, const KtArray<int>& keyIds,
                            const KaWritableBodyMapWrapper& map);

// Appends to destination, for n = 1, 2, ..., a copy of the source frame nearest to time
// n / destinationRate as frame n. Both rates must be positive and finite and the result must
// stay within the frame id range; otherwise an error on the default list and nothing appended.
bool KaResampleMotion(KaMotion& destination, const KaMotion& source, float destinationRate,
                      float sourceRate);
