// Two geometric helpers: the rigid transform that carries one point triple onto another, with
// a choice of how each triple's frame is built, and the two hinge angles about an axis at which
// a rotating point reaches a required distance from another point.
#pragma once

#include "KpVector.h"

// Fits the transform that carries B1, B2, B3 onto A1, A2, A3. kind 1: first point, axis to the
// midpoint of the other two; 2: centroid, axes to the first and second point; 3: centroid, axis
// to the midpoint of the first two; 4: centroid with the in-plane least-squares rotation; any
// other: first point, axes to the second and third. A1, A2, A3 receive the images of B1 .. B3.
void KpFitFrame(KpTransform& out, KpPosVector& A1, KpPosVector& A2, KpPosVector& A3,
                const KpPosVector& B1, const KpPosVector& B2, const KpPosVector& B3, int kind);

// As KpFitFrame, with B1, B2, B3 first moved (bits 0, 1, 2 of which) by the rotation by angle
// about the axis direction followed by the base transform.
void KpFitFrameMoved(KpTransform& out, KpPosVector& A1, KpPosVector& A2, KpPosVector& A3,
                     const KpPosVector& B1, const KpPosVector& B2, double angle,
                     const KpPosVector& B3, int which, const KpTransform& base,
                     const KpPosVector& axisDirection, int kind);

// The two hinge angles about the axis at which the separation of the rotating points equals
// |P2 - P1|. When that separation cannot be reached, P1 (kind 1), both (kind 2) or P2 (other
// kinds) are moved along their joining line.
void KpHingeAngles(double& angle1, double& angle2, KpPosVector& P1, KpPosVector& P2,
                   const KpPosVector& Q, const KpPosVector& S, const KpTransform& base,
                   const KpPosVector& axis, int kind);
