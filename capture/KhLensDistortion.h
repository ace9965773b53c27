// KhLensDistortion: the lens model of one camera, radial and tangential distortion about a
// centre with a scale, and its two directions: undistort (closed form, measured point to ideal
// point) and distort (iterative inverse, ideal point to where the lens shows it).
#pragma once

class KhLensDistortion {
public:
    float k1; // radial coefficient of r^2
    float k2; // radial coefficient of r^4
    float k3; // radial coefficient of r^6
    float p1; // first tangential coefficient
    float p2; // second tangential coefficient
    float cx; // distortion centre, image units
    float cy;
    float sx; // image units per normalised unit
    float sy;

    // The single-coefficient lens: k1 as given, no other distortion, centre (256, 256), scale 1.
    explicit KhLensDistortion(float radial1 = 0.0f)
        : k1(radial1), k2(0), k3(0), p1(0), p2(0), cx(256), cy(256), sx(1), sy(1) {}

    // Replaces the point by its undistorted (ideal) position.
    static void undistort(double& x, double& y, const KhLensDistortion& lens);
    static void undistort(float& x, float& y, const KhLensDistortion& lens);
    // Replaces the point by its distorted (observed) position; leaves it unchanged when the
    // iteration leaves the valid range of 512 image units about the centre.
    static void distort(double& x, double& y, const KhLensDistortion& lens);
    static void distort(float& x, float& y, const KhLensDistortion& lens);

    // Sets all nine values to random starting values from the process-wide generator.
    void randomize();

    bool operator==(const KhLensDistortion& o) const {
        return k1 == o.k1 && k2 == o.k2 && k3 == o.k3 && p1 == o.p1 && p2 == o.p2 && cx == o.cx &&
               cy == o.cy && sx == o.sx && sy == o.sy;
    }
    bool operator!=(const KhLensDistortion& o) const { return !(*this == o); }
};
