// Synthetic pinhole cameras for the camera, glob and triangulation tests.
#pragma once

#include <cmath>

#include "solver/KpVector.h"

// A pinhole camera at focal point f looking along the unit axis a, with image x along the unit
// vector right (orthogonal to a), image y upwards, and the given pixels per unit of
// tangent; writes its eleven DLT parameters (constant terms scaled by 10).
inline void pinholeDlt(const KpPosVector& focal, const KpPosVector& target, double pixels,
                       double l[11]) {
    KpPosVector a = target - focal;
    a.normalize();
    KpPosVector worldUp(0, 0, 1);
    if (std::fabs(a.dot(worldUp)) > 0.9)
        worldUp = KpPosVector(0, 1, 0);
    // right = a x up, up = right x a
    KpPosVector right(a.y * worldUp.z - a.z * worldUp.y, a.z * worldUp.x - a.x * worldUp.z,
                      a.x * worldUp.y - a.y * worldUp.x);
    right.normalize();
    KpPosVector up(right.y * a.z - right.z * a.y, right.z * a.x - right.x * a.z,
                   right.x * a.y - right.y * a.x);
    double s = -a.dot(focal); // the denominator's constant, normalised to 1 below
    l[0] = pixels * right.x / s;
    l[1] = pixels * right.y / s;
    l[2] = pixels * right.z / s;
    l[3] = -pixels * right.dot(focal) / s / 10.0;
    l[4] = pixels * up.x / s;
    l[5] = pixels * up.y / s;
    l[6] = pixels * up.z / s;
    l[7] = -pixels * up.dot(focal) / s / 10.0;
    l[8] = a.x / s;
    l[9] = a.y / s;
    l[10] = a.z / s;
}
