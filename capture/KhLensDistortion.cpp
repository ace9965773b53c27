// Lens distortion, image regions and the valid-image-point test.
#include "capture/KhLensDistortion.h"

#include <cmath>

#include "capture/KhImageRegion.h"
#include "math/KtRandom.h"

namespace {

// The normalised closed form of undistort about the origin, before scale and centre.
void closedForm(double x, double y, const KhLensDistortion& l, double& fx, double& fy) {
    const double k1 = l.k1, k2 = l.k2, k3 = l.k3, p1 = l.p1, p2 = l.p2;
    const double r2 = x * x + y * y;
    const double m = 1.0 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
    fx = m * x + 2.0 * p1 * x * y + p2 * (r2 + 2.0 * x * x);
    fy = m * y + 2.0 * p2 * x * y + p1 * (r2 + 2.0 * y * y);
}

// Aitken's delta-squared extrapolation of three successive iterates.
double aitken(double a1, double a2, double a3) {
    const double d = (a3 - a2) - (a2 - a1);
    if (d != 0.0)
        return a1 - (a2 - a1) * (a2 - a1) / d;
    return a3;
}

} // namespace

void KhLensDistortion::undistort(double& X, double& Y, const KhLensDistortion& l) {
    const double x = (X - double(l.cx)) / double(l.sx);
    const double y = (Y - double(l.cy)) / double(l.sy);
    double fx, fy;
    closedForm(x, y, l, fx, fy);
    X = fx * double(l.sx) + double(l.cx);
    Y = fy * double(l.sy) + double(l.cy);
}

void KhLensDistortion::undistort(float& x, float& y, const KhLensDistortion& lens) {
    double dx = x, dy = y;
    undistort(dx, dy, lens);
    x = float(dx);
    y = float(dy);
}

void KhLensDistortion::distort(double& X, double& Y, const KhLensDistortion& l) {
    const double sx = l.sx, sy = l.sy;
    const double x0 = (X - double(l.cx)) / sx;
    const double y0 = (Y - double(l.cy)) / sy;
    double x = x0, y = y0;
    for (int pass = 0; pass < 4; ++pass) {
        double xs[3], ys[3];
        for (int step = 0; step < 3; ++step) {
            double fx, fy;
            closedForm(x, y, l, fx, fy);
            x = x - (fx - x0);
            y = y - (fy - y0);
            xs[step] = x;
            ys[step] = y;
        }
        x = aitken(xs[0], xs[1], xs[2]);
        y = aitken(ys[0], ys[1], ys[2]);
        if (std::fabs(sx * x) > 512.0 || std::fabs(sy * y) > 512.0)
            return;
    }
    X = sx * x + double(l.cx);
    Y = sy * y + double(l.cy);
}

void KhLensDistortion::distort(float& x, float& y, const KhLensDistortion& lens) {
    double dx = x, dy = y;
    distort(dx, dy, lens);
    x = float(dx);
    y = float(dy);
}

void KhLensDistortion::randomize() {
    k1 = KtRandomFloat(-0.25f, 0.25f);
    k2 = KtRandomFloat(-0.25f, 0.25f);
    k3 = KtRandomFloat(-0.1f, 0.1f);
    p1 = KtRandomFloat(-0.01f, 0.01f);
    p2 = KtRandomFloat(-0.01f, 0.01f);
    cx = KtRandomFloat(246.0f, 266.0f);
    cy = KtRandomFloat(246.0f, 266.0f);
    sx = KtRandomFloat(250.0f, 1000.0f);
    sy = KtRandomFloat(250.0f, 1000.0f);
}

KtPoint2D KhImageRegion::toPixel(float x, float y, int width, int height) const {
    const float w = float(width), h = float(height);
    return KtPoint2D((x - left) / (right - left) * w - 0.5f, (y - top) / (bottom - top) * h - 0.5f);
}

KtPoint2D KhImageRegion::fromPixel(float px, float py, int width, int height) const {
    const float qx = float((double(px) + 0.5) / double(width));
    const float qy = float((double(py) + 0.5) / double(height));
    return KtPoint2D((right - left) * qx + left, (bottom - top) * qy + top);
}

bool KhImageRegion::operator==(const KhImageRegion& o) const {
    return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
}

bool KhImageRegion::operator<(const KhImageRegion& o) const {
    const float a[4] = {left, right, top, bottom};
    const float b[4] = {o.left, o.right, o.top, o.bottom};
    for (int i = 0; i < 4; ++i)
        if (!(a[i] == b[i]))
            return a[i] < b[i];
    return false;
}

KhImageRegion KhImageRegion::forImageSize(int width, int height) {
    const double w = width, h = height;
    const double wHalf = float(w - 0.5), hHalf = float(h - 0.5);
    return KhImageRegion(float(-256.0 / w), float(wHalf * 512.0 / w), float(-220.0 / h),
                         float(hHalf * 440.0 / h));
}

bool KhIsValidImagePoint(float x, float y) {
    return x >= -256.0f && x <= 768.0f && y >= -256.0f && y <= 768.0f;
}
