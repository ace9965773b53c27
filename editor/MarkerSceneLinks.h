// What the markers need of the scene layer beyond the scene body itself, in one place: the base
// class of their drawables and whether a body is hidden in the current frame.
#pragma once

#include "scene/KagDrawable.h"

class KagBody;

// The base of the three marker drawables: a scene drawable, attached to an animation and a
// body by the scene's lists, never picked.
using MarkerDrawableBase = KagDrawable;

// Whether the scene hides the body in the current frame.
bool MarkerBodyHidden(const KagBody* body);
