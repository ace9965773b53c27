// What the markers need of the scene layer beyond the scene body itself, in one place: the base
// class of their drawables and whether a body is hidden in the current frame.
#pragma once

#include "gl/KgDrawable.h"

class KagBody;

// The base of the three marker drawables.
using MarkerDrawableBase = KgDrawable;

// Whether the scene hides the body in the current frame.
bool MarkerBodyHidden(const KagBody* body);
