// The solver's camera, built from a calibration's eleven DLT parameters and its lens model: it
// casts the ray of a measured pixel and projects world points back to pixels. Also the closed-form
// ray geometry of the triangulation: the weighted nearest point of 2, 3, 4 or n rays and its
// error measures.
#pragma once

#include <ostream>

#include "KpVector.h"
#include "capture/KhLensDistortion.h"

// A weighted ray (weight, origin, unit direction); the same record the markers keep.
using KpImage_t = KpInitWeightImage_t;

// A pixel of the nominal image frame: centre (256, 256), x to the right, y downwards.
struct KpPixel {
    double x, y;
};

class KpCamera {
public:
    KpPosVector focalPoint;
    KpPosVector imageCenter; // on the optical axis at projective depth 1
    KpPosVector perXPixel;   // world offset of one pixel of image x at depth 1
    KpPosVector perYPixel;   // world offset of one pixel of image y, upwards, at depth 1
    KpPosVector axis;        // imageCenter - focalPoint
    double toImage[9];       // inverse of the matrix with columns perXPixel, perYPixel, axis
    KhLensDistortion lens;

    // l holds L1 .. L11 with the constant terms scaled by 10.
    KpCamera(const double l[11], const KhLensDistortion& lens);

    // False when the parameters had no inverse (a singular DLT or pixel matrix): such a camera
    // has non-finite fields and must not be used.
    bool isValid() const;

    // The ray through a measured (observed) pixel: weight 1, origin the focal point.
    KpImage_t castRay(double x, double y) const;
    // The observed pixel of a world point, and the ideal one without the lens.
    KpPixel project(const KpPosVector& p) const;
    void project(const KpPosVector& p, double& x, double& y) const;
    void projectIdeal(const KpPosVector& p, double& x, double& y) const;
    // 1 at imageCenter, 0 in the focal plane, positive in front of the camera.
    double depth(const KpPosVector& p) const;

    std::ostream& printOn(std::ostream& os) const;
};

// Nearest point of the rays, each taken as a whole line. The result is written only when the
// system is regular: parallel rays, all-parallel rays, fewer than two rays or a zero total
// weight return false and leave the point untouched.
bool KpClosestPoint(KpPosVector& out, const KpImage_t& r1, const KpImage_t& r2);
bool KpClosestPoint(KpPosVector& out, const KpImage_t& r1, const KpImage_t& r2,
                    const KpImage_t& r3);
bool KpClosestPoint(KpPosVector& out, const KpImage_t& r1, const KpImage_t& r2, const KpImage_t& r3,
                    const KpImage_t& r4);
// The form for any count: two, three and four rays take the closed forms above.
bool KpClosestPoint(KpPosVector& out, const KpImage_t* rays, int n);

// The nearest point and its error: for two rays the weighted squared gap, for three and four the
// weighted sum of squared distances of the point from the rays. False (nothing written) as above.
bool KpTriangulateWithError(const KpImage_t& r1, const KpImage_t& r2, KpPosVector& point,
                            double& error);
bool KpTriangulateWithError(const KpImage_t& r1, const KpImage_t& r2, const KpImage_t& r3,
                            KpPosVector& point, double& error);
bool KpTriangulateWithError(const KpImage_t& r1, const KpImage_t& r2, const KpImage_t& r3,
                            const KpImage_t& r4, KpPosVector& point, double& error);
// The error alone; -1 when the rays have no nearest point.
double KpTriangulateWithError(const KpImage_t& r1, const KpImage_t& r2, const KpImage_t& r3);
double KpTriangulateWithError(const KpImage_t& r1, const KpImage_t& r2, const KpImage_t& r3,
                              const KpImage_t& r4);

// Squared distance between the closest points of the two lines (for parallel lines their
// distance), and the same times w1·w2 / (w1 + w2).
double KpRayGapSquared(const KpImage_t& r1, const KpImage_t& r2);
double KpWeightedRayGapSquared(const KpImage_t& r1, const KpImage_t& r2);

// Squared distance of a point from the line of a ray.
double KpRayDistanceSquared(const KpImage_t& ray, const KpPosVector& p);
