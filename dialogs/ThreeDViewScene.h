// What the editor side knows of the 3D view's scene: the process-wide pointer to the view's
// scene (set by the view while it lives, cleared by its destructor) and whether that scene's
// mapping may be used; with the record with which the editor asks the view to show the axes
// of a body-scaling item.
#pragma once

#include "dialogs/ScalingAxes.h"

class KagScene;

// The scene of the one 3D view, or null while no view exists.
KagScene* ThreeDViewScene();
void SetThreeDViewScene(KagScene* scene);

// True without a scene, without an animation in it, or when the scene's first animation has no
// graphic mapping or a mapping that carries its record tag; false for a mapping without it.
bool SceneHasValidMapping();

