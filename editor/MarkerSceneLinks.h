// What the markers need of the scene layer, in one place: the base class of their drawables and
// the two scene-body queries (the rest-pose transform to the model frame, and whether the body
// is hidden in the current frame).
#pragma once

#include "gl/KgDrawable.h"
#include "math/KtCoordSystem.h"

class KagBody;

// The base of the three marker drawables.
using MarkerDrawableBase = KgDrawable;

// The body's frame in the model frame at rest: each body's scale and placement composed up the
// parent chain, the root (id 0) contributing nothing.
void MarkerBodyGlobalTransform(const KagBody* body, KtCoordSystem& out);

// Whether the scene hides the body in the current frame.
bool MarkerBodyHidden(const KagBody* body);
