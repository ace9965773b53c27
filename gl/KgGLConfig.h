// The camera settings of one GL view (what is looked at, perspective or orthographic, clip
// planes, image shift, picture region, up axis) and the projection and modelview matrices they
// give for a window.
#pragma once

#include <iosfwd>

#include "math/KtCoordSystem.h"

class KgGLConfig {
public:
    KgGLConfig() = default;
    KgGLConfig(const KgGLConfig&) = default;
    KgGLConfig& operator=(const KgGLConfig&) = default;
    virtual ~KgGLConfig() = default;
    virtual void setZUp() { zup = 1; }
    virtual void setYUp() { zup = 0; }

    void setCenter(float x, float y, float z) { centerX = x, centerY = y, centerZ = z; }
    void setSize(float x, float y, float z) { sizeX = x, sizeY = y, sizeZ = z; }
    // Centre, size, shifts, region, ortho mode and frustum to 0, aspect 1, angle 45; viewing
    // aspect, scaling factor, clip planes and the up axis stay.
    void resetView();
    // Loads the projection and modelview matrices for a window of width x height pixels; sizes
    // of 0 or less count as 1.
    void applyProjection(int width, int height);
    // The world-to-eye transform.
    void viewTransform(KtCoordSystem& out) const;
    void setFrustum(float width, float height, float left, float right, float bottom, float top,
                    float nearZ, float farZ, float shiftX, float shiftY, float regionW,
                    float regionH);
    // Horizontal field of view.
    void setPerspectiveFrustum(float width, float height, float angle, float aspect, float nearZ,
                               float farZ, float shiftX, float shiftY, float regionW,
                               float regionH);
    // Vertical field of view.
    void setPerspectiveFrustumVertical(float width, float height, float angle, float aspect,
                                       float nearZ, float farZ, float shiftX, float shiftY,
                                       float regionW, float regionH);
    float nearDepth() const;
    float farDepth() const;
    std::ostream& printOn(std::ostream& os) const;

    float centerX = 0, centerY = 0, centerZ = 0;
    float sizeX = 144, sizeY = 144, sizeZ = 3600;
    float aspectRatio = 1.0f;
    float viewingAspect = 0.0f; // 0: the aspect ratio
    float scalingFactor = 1.0f;
    float viewingAngle = 45.0f; // degrees, horizontal
    float nearClip = 1.0f, farClip = 3600.0f;
    float imageShiftX = 0, imageShiftY = 0;
    float imageAAShiftX = 0, imageAAShiftY = 0;
    float regionW = 0, regionH = 0; // 0: derived
    enum Projection { kPerspective = 0, kOrthographic = 1 };
    int orthoMode = 0;
    int zup = 0;
    // The frustum last loaded in perspective mode.
    float left = 0, right = 0, bottom = 0, top = 0, closest = 0, farthest = 0;
};
