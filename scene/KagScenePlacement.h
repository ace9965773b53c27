// The numbers through which the scene's placement is read and set: its translation and Euler
// angles named by the floor's axis numbers (plane axis 1 the view's horizontal, the up axis its
// vertical, plane axis 2 the view axis), and the map from scene to clip coordinates with the
// rays it casts back from the window.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"

class KagFloor;

// a, b, c: the translation along plane axis 1, the up axis and plane axis 2.
void KagPlacementPosition(const KtCoordSystem& placement, const KagFloor& axes, float& a, float& b,
                          float& c);
void KagSetPlacementPosition(KtCoordSystem& placement, const KagFloor& axes, float a, float b,
                             float c);
// a, b, c: the angles about plane axis 1, the up axis and plane axis 2 of the rotation turned
// in the axis order (plane axis 2, plane axis 1, up axis). Of the two equivalent triples the one
// whose plane-axis-2 angle is smaller in magnitude is given, that angle within [-pi, pi].
void KagPlacementAngles(const KtCoordSystem& placement, const KagFloor& axes, float& a, float& b,
                        float& c);
// The rotation of the angles in the same order; the translation stays.
void KagSetPlacementAngles(KtCoordSystem& placement, const KagFloor& axes, float a, float b,
                           float c);

// placement x modelview x projection (row vectors): scene coordinates to clip coordinates.
void KagSceneToClip(KtCoordSystem& out, const KtCoordSystem& placement,
                    const KtCoordSystem& modelview, const KtCoordSystem& projection);
// The points of normalised device coordinates (x, y) on the near and the far plane, taken into
// the scene by the inverse of sceneToClip and divided by w.
void KagWindowRay(const KtCoordSystem& clipToScene, float x, float y, KtPoint& nearP,
                  KtPoint& farP);
