// KaBone: a bone of the graphic model (a segment of one body drawn as a tube), and the points
// of such a tube.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "math/KtPoint.h"
#include "toolkit/KtArray.h"

struct KaBone {
    // Version-1 record 'B' (the letter is the reader's); errors go to the default list.
    bool read(std::istream& in);
    bool write(std::ostream& out) const;
    // The bounding box of the bone drawn as a tube.
    void bounds(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ,
                float radius, int sides) const;

    int32_t bodyId = 0;
    int32_t materialId = 0;
    KtPoint first;
    KtPoint second;
};

// Two rings of sides points each around the segment first-second (first ring at first, second
// at second); a segment shorter than 1e-5 gets rings of 1.5 radius on the z axis below the
// first and above the second point.
void KaTubePoints(KtArray<KtPoint>& out, const KtPoint& first, const KtPoint& second, int sides,
                  float radius);
