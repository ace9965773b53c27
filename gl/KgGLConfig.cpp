/*
 * Turns a stored view description into the projection and modelview matrices GL draws with.
 * applyProjection is the entry: it builds an orthographic or perspective projection from the
 * window size, the optional region and the pixel shifts, then loads the matrix made by
 * viewTransform. The perspective path runs through setPerspectiveFrustum into setFrustum, which
 * also records the resulting bounds in the object for printOn. Bad angles, ratios and clip planes
 * are replaced on the way in, while the stored fields keep their values.
 */
#include "gl/KgGLConfig.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "gl/KgGL.h"

namespace {
constexpr float HalfPi = 1.5707964f;
constexpr float DegreesToRadians = 3.14159265358979f / 180.0f;

// The angle of view the matrices are made with: one outside 0 to 180 degrees gives an empty or
// infinite frustum and an eye at an infinite distance, so it is taken as the default one.
float usableAngle(float degrees) {
    // NaN fails both comparisons and so also ends up with the default angle.
    return degrees > 0 && degrees < 180 ? degrees : KgGLConfig().viewingAngle;
}

// A ratio that is not positive and finite turns or empties the picture; it is taken as 1.
float usableRatio(float ratio) {
    return ratio > 0 && std::isfinite(ratio) ? ratio : 1.0f;
}
} // namespace

// Leaves viewingAspect, scalingFactor, nearClip, farClip and zup as they are; a caller that wants
// those at their defaults has to set them itself.
void KgGLConfig::resetView() {
    centerX = centerY = centerZ = 0;
    sizeX = sizeY = sizeZ = 0;
    aspectRatio = 1.0f;
    viewingAngle = 45.0f;
    imageShiftX = imageShiftY = imageAAShiftX = imageAAShiftY = 0;
    regionW = regionH = 0;
    orthoMode = 0;
    left = right = bottom = top = closest = farthest = 0;
}

// Replaces both matrices and leaves the modelview mode selected, so transforms of the caller's own
// must come after it.
void KgGLConfig::applyProjection(int width, int height) {
    KgMatrixMode(KgProjectionMatrix);
    KgLoadIdentity();
    // At least one pixel each way, so a window of zero size cannot cause a division by zero below.
    const float w = float(std::max(width, 1));
    const float h = float(std::max(height, 1));
    const float ew = regionW != 0 ? regionW : w;
    const float eh = regionH != 0 ? regionH : h;
    const float sx = imageShiftX + imageAAShiftX;
    const float sy = imageShiftY + imageAAShiftY;
    if (orthoMode) {
        float a = sizeX, b = sizeY;
        // Widens one extent so that units stay square: a 10 by 10 size in a 200 by 100 window
        // becomes 20 by 10.
        if (eh > ew)
            b = b * eh / ew;
        else
            a = a * ew / eh;
        // Enlarging the scene also deepens it, so the depth range grows with the factor; a factor
        // below 1 does not shrink it.
        const float f = std::max(scalingFactor, 1.0f);
        const float halfDepth = sizeZ * f / 2;
        // One pixel covers a / ew units, which turns the shifts into scene units.
        const float cx = centerX - sx * a / ew, cy = centerY - sy * b / eh;
        KgOrtho(cx - (w / ew) * a / 2, cx + (w / ew) * a / 2, cy - (h / eh) * b / 2,
                cy + (h / eh) * b / 2, centerZ - halfDepth, centerZ + halfDepth);
        KgScale(scalingFactor, scalingFactor, scalingFactor);
    } else {
        // GL refuses a frustum whose near plane is not in front of the eye or whose far plane
        // is not beyond it and keeps the identity, which shows the scene flattened and
        // unclipped: such a pair is drawn with the default clip planes.
        const KgGLConfig defaults;
        float nearZ = nearClip, farZ = farClip;
        if (!(nearZ > 0 && farZ > nearZ && std::isfinite(farZ)))
            nearZ = defaults.nearClip, farZ = defaults.farClip;
        const float r = usableRatio(aspectRatio);
        const float aspect = viewingAspect != 0 ? usableRatio(viewingAspect) : r;
        float rw, rh;
        // Fits the largest rectangle of ratio r into the region: r = 2 in 300 by 300 gives 300 by
        // 150. An explicit region size then overrides its side.
        if (r > ew / eh)
            rw = ew, rh = ew / r;
        else
            rw = r * eh, rh = eh;
        if (regionW != 0)
            rw = regionW;
        if (regionH != 0)
            rh = regionH;
        setPerspectiveFrustum(w, h, usableAngle(viewingAngle), aspect, nearZ, farZ, sx, sy, rw,
                              rh);
    }
    KgMatrixMode(KgModelviewMatrix);
    KtCoordSystem view;
    viewTransform(view);
    KgLoadMatrix(view.m);
}

void KgGLConfig::viewTransform(KtCoordSystem& out) const {
    out = KtCoordSystem();
    if (orthoMode) {
        if (zup) {
            out.preRotateY(-HalfPi);
            out.preRotateX(-HalfPi);
        }
        return;
    }
    const float a = usableAngle(viewingAngle) * DegreesToRadians;
    // The distance at which sizeY spans the viewing angle: sizeY 2 at 90 degrees gives 1.
    const float d = (sizeY / 2) * std::cos(a / 2) / std::sin(a / 2);
    const KtPoint centre(centerX, centerY, centerZ);
    const KtPoint eye =
        zup ? KtPoint(centerX + d, centerY, centerZ) : KtPoint(centerX, centerY, centerZ + d);
    KgLookAtTransform(out, eye, centre, zup ? 90.0f : 0.0f);
}

void KgGLConfig::setFrustum(float width, float height, float l, float r, float b, float t,
                            float nearZ, float farZ, float shiftX, float shiftY, float rw,
                            float rh) {
    width = std::max(width, 1.0f);
    height = std::max(height, 1.0f);
    const float kx = rw != 0 ? width / rw : 1.0f;
    const float ky = rh != 0 ? height / rh : 1.0f;
    closest = nearZ;
    farthest = farZ;
    // The shift is in window pixels. With bounds -1 and 1, width 200 and shift 10, dx is 0.1 and
    // the bounds become -1.1 and 0.9, moving the picture 10 pixels right. Scaling by kx afterwards
    // keeps that pixel count.
    const float dx = shiftX * (r - l) / width;
    left = (l - dx) * kx;
    right = (r - dx) * kx;
    const float dy = shiftY * (t - b) / height;
    bottom = (b - dy) * ky;
    top = (t - dy) * ky;
    KgFrustum(left, right, bottom, top, nearZ, farZ);
}

void KgGLConfig::setPerspectiveFrustum(float width, float height, float angle, float aspect,
                                       float nearZ, float farZ, float shiftX, float shiftY,
                                       float rw, float rh) {
    // Here the angle spans the width and the height follows from the aspect: 90 degrees, near 1
    // and aspect 2 give 1 sideways and 0.5 upwards.
    const float t = nearZ * std::tan(angle * DegreesToRadians / 2);
    setFrustum(width, height, -t, t, -t / aspect, t / aspect, nearZ, farZ, shiftX, shiftY, rw, rh);
}

void KgGLConfig::setPerspectiveFrustumVertical(float width, float height, float angle, float aspect,
                                               float nearZ, float farZ, float shiftX, float shiftY,
                                               float rw, float rh) {
    // Here the angle spans the height instead; the same numbers give 2 sideways and 1 upwards.
    const float t = nearZ * std::tan(angle * DegreesToRadians / 2);
    setFrustum(width, height, -aspect * t, aspect * t, -t, t, nearZ, farZ, shiftX, shiftY, rw, rh);
}

// Nominal depths, not the planes given to GL: perspective ignores nearClip and farClip, and
// orthographic leaves out the widening by scalingFactor.
float KgGLConfig::nearDepth() const {
    return orthoMode ? centerZ - sizeZ / 2 : 1.0f;
}

float KgGLConfig::farDepth() const {
    return orthoMode ? centerZ + sizeZ / 2 : sizeZ + 1.0f;
}

std::ostream& KgGLConfig::printOn(std::ostream& os) const {
    os << "GLConfig:\n";
    os << "  center: " << centerX << ", " << centerY << ", " << centerZ << "\n";
    os << "  size: " << sizeX << ", " << sizeY << ", " << sizeZ << "\n";
    os << "  aspect ratio: " << aspectRatio << "\n";
    os << "  viewing aspect: " << viewingAspect << "\n";
    os << "  scaling factor: " << scalingFactor << "\n";
    os << "  viewing angle: " << viewingAngle << "\n";
    os << "  near clip: " << nearClip << "\n";
    os << "  far clip: " << farClip << "\n";
    os << "  image shift: " << imageShiftX << ", " << imageShiftY << "\n";
    os << "  image aa shift: " << imageAAShiftX << ", " << imageAAShiftY << "\n";
    os << "  region size: " << regionW << ", " << regionH << "\n";
    os << "  ortho mode: " << orthoMode << "\n";
    os << "  zup: " << zup << "\n";
    // These come from the last setFrustum call; the orthographic path does not update them.
    os << "  frustrum dimensions:\n";
    os << "    left: " << left << "\n";
    os << "    right: " << right << "\n";
    os << "    bottom: " << bottom << "\n";
    os << "    top: " << top << "\n";
    os << "    closest: " << closest << "\n";
    os << "    farthest: " << farthest << "\n";
    return os;
}
