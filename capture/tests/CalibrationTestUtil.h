// Cameras for the calibration tests: a fixed simple DLT and random cameras placed by a pose
// that look at a cloud of points in front of them.
#pragma once

#include <cstdlib>
#include <random>

#include "capture/KhCalibrationData.h"

namespace capturetest {

// Sets camera i to the eleven given parameters and recomputes its vectors.
inline void setDlt(KhCalibrationData& c, int i, std::initializer_list<float> values) {
    int k = 0;
    for (float v : values)
        c.dlt[k++][i] = v;
    c.calibrated[i] = 1;
    c.updateCameraVectors(i);
}

class RandomCameras {
public:
    explicit RandomCameras(unsigned seed) : _gen(seed) {}
    float uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(_gen);
    }

    // A pose turned at random, 10 to 20 units from the origin, 250 to 400 pixels per unit at
    // unit depth; the camera looks along the pose's -z axis towards the origin.
    KtCoordSystem pose() {
        KtCoordSystem p;
        p.postRotateX(uniform(-3.1f, 3.1f));
        p.postRotateY(uniform(-1.5f, 1.5f));
        p.postRotateZ(uniform(-3.1f, 3.1f));
        const float distance = uniform(10, 20);
        p.setTranslation(KtPoint(p.m[8] * distance, p.m[9] * distance, p.m[10] * distance));
        const float scale = 1.0f / uniform(250, 400);
        p.preScale(scale, scale * uniform(0.9f, 1.1f), 1);
        return p;
    }
    // A point within 1.5 units of the origin.
    KtPoint point() {
        return KtPoint(uniform(-1.5f, 1.5f), uniform(-1.5f, 1.5f), uniform(-1.5f, 1.5f));
    }
    // A mild lens about the frame centre.
    KhLensDistortion lens() {
        KhLensDistortion l(uniform(-1e-6f, 1e-6f));
        l.k2 = uniform(-1e-12f, 1e-12f);
        l.p1 = uniform(-1e-6f, 1e-6f);
        l.p2 = uniform(-1e-6f, 1e-6f);
        l.cx = uniform(246, 266);
        l.cy = uniform(246, 266);
        return l;
    }

private:
    std::mt19937 _gen;
};

} // namespace capturetest
