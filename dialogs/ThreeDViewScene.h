// What the editor side knows of the 3D view's scene: the process-wide pointer to the view's
// scene (set by the view while it lives, cleared by its destructor) and whether that scene's
// mapping may be used, plus the record with which the editor asks the view to show the axes
// of a body-scaling item.
#pragma once

#include "math/KtRotation.h"
#include "toolkit/KtNullable.h"

class KagScene;

// The scene of the one 3D view, or null while no view exists.
KagScene* ThreeDViewScene();
void SetThreeDViewScene(KagScene* scene);

// True without a scene, without an animation in it, or when the scene's first animation has no
// graphic mapping or a mapping that carries its record tag; false for a mapping without it.
bool SceneHasValidMapping();

// The axes of a body-scaling item on its body: the axes as the columns of a rotation and the
// axis the item selects (null: all three).
struct ScalingAxes {
    int bodyId = -1;
    KtMatrix3 axes;
    KtNullable<int> selectedAxis;
};
