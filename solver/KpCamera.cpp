// Camera construction, ray casting, projection, the camera report and the ray geometry.
#include "KpCamera.h"

#include <cmath>

#include "KpDenseMatrix.h"

namespace {

// Near-parallel rays leave the two-ray system too ill-conditioned for a meaningful point.
const double kParallelLimit = 1e-12;
// A pivot of the normal equations below this fraction of the total weight counts as zero.
const double kPivotLimit = 1e-12;

// Inverts a small matrix given by value with full pivoting; false when the inverse is not finite.
bool invertSmall(double* in, int n, double* out) {
    // The pointer array has four slots, so n may be at most 4. The result is copied to out even
    // when it holds NaN or infinity; the constructor ignores the returned flag and leaves it to
    // isValid() to find such values in the fields.
    double* rowPointers[4];
    for (int i = 0; i < n; ++i)
        rowPointers[i] = in + n * i;
    double** inv = KpInvertFullPivot(rowPointers, n);
    bool finite = true;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            out[n * i + j] = inv[i][j];
            finite = finite && std::isfinite(inv[i][j]);
        }
    KpFreeRows(inv, n);
    return finite;
}

bool finite(const KpPosVector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The sums of the weighted least-squares normal equations A·X = b.
struct Normal {
    // A ray adds w·(I − u·uᵀ) to A and w·(o − u·(u·o)) to b. This removes the part along the ray,
    // so that only the distance across it counts, and it needs a unit direction. A is symmetric,
    // so the upper triangle is enough. A ray along z with weight 1 adds 1 to xx and yy and nothing
    // to zz.
    double xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    double bx = 0, by = 0, bz = 0, weight = 0;

    void add(const KpImage_t& r) {
        const KpPosVector& u = r.direction;
        const KpPosVector& o = r.origin;
        double w = r.weight;
        xx += w * (1.0 - u.x * u.x);
        xy -= w * u.x * u.y;
        xz -= w * u.x * u.z;
        yy += w * (1.0 - u.y * u.y);
        yz -= w * u.y * u.z;
        zz += w * (1.0 - u.z * u.z);
        double s = u.dot(o);
        bx += w * (o.x - u.x * s);
        by += w * (o.y - u.y * s);
        bz += w * (o.z - u.z * s);
        weight += w;
    }

    // Symmetric elimination without pivoting: x first, then y; back substitution z, y, x.
    bool solve(KpPosVector& out) const {
        // Written as a negated comparison so that a NaN weight fails as well; the pivot tests
        // below work the same way.
        if (!(weight > 0.0))
            return false;
        // The limit grows with the weights, so scaling them all alike does not change the verdict.
        // Rays that all run along z leave zz at 0 and fail at the last pivot, f.
        double limit = kPivotLimit * weight;
        if (!(xx > limit))
            return false;
        double m1 = xy / xx, m2 = xz / xx;
        double d = yy - m1 * xy, e = yz - m1 * xz, f = zz - m2 * xz;
        double q = by - m1 * bx, r = bz - m2 * bx;
        if (!(d > limit))
            return false;
        double m3 = e / d;
        f -= m3 * e;
        r -= m3 * q;
        if (!(f > limit))
            return false;
        KpPosVector x;
        x.z = r / f;
        x.y = (q - e * x.z) / d;
        x.x = (bx - xy * x.y - xz * x.z) / xx;
        if (!finite(x))
            return false;
        out = x;
        return true;
    }
};

// The closest points of the two lines; false for (nearly) parallel lines.
bool closestPair(const KpImage_t& r1, const KpImage_t& r2, KpPosVector& q1, KpPosVector& q2) {
    // t1 and t2 are the signed distances along the rays at which the joining segment is
    // perpendicular to both. With r1 from (0, 0, 0) along x and r2 from (3, 4, 5) along y, c is 0,
    // ud is -3, t2 is -4 and t1 is 3, which gives the points (3, 0, 0) and (3, 0, 5).
    KpPosVector d = r1.origin - r2.origin;
    double c = r1.direction.dot(r2.direction);
    // For unit directions this is the squared sine of the angle between the rays, so the limit of
    // 1e-12 corresponds to about 1e-6 radians.
    double den = 1.0 - c * c;
    if (!(den > kParallelLimit))
        return false;
    double ud = r1.direction.dot(d);
    double t2 = (d.dot(r2.direction) - ud * c) / den;
    double t1 = c * t2 - ud;
    q1 = r1.origin + r1.direction * t1;
    q2 = r2.origin + r2.direction * t2;
    return finite(q1) && finite(q2);
}

// The weighted mean of the two closest points has weighted squared distances from the lines that
// add up to this factor times the squared gap. With both weights 1 and a gap of 4 the point lies 2
// from each line, and 4 + 4 equals 0.5 · 16.
double pairFactor(const KpImage_t& r1, const KpImage_t& r2) {
    double sum = r1.weight + r2.weight;
    return sum != 0.0 ? r1.weight * r2.weight / sum : 0.0;
}

} // namespace

KpCamera::KpCamera(const double l[11], const KhLensDistortion& lensModel) : lens(lensModel) {
    // The row vector (X, Y, Z, 1) times m gives the two DLT numerators, their common denominator
    // and 1. The inverse leads back to world points: its last row is where all three vanish, the
    // focal point, and its first three rows are the world steps that belong to a unit of each.
    double m[16] = {l[0], l[4], l[8],  0.0, l[1],        l[5],        l[9], 0.0,
                    l[2], l[6], l[10], 0.0, 10.0 * l[3], 10.0 * l[7], 1.0,  1.0};
    double n[16];
    invertSmall(m, 4, n);
    focalPoint = KpPosVector(n[12], n[13], n[14]);
    imageCenter = KpPosVector(n[8] + n[12], n[9] + n[13], n[10] + n[14]);
    perXPixel = KpPosVector(n[0], n[1], n[2]);
    perYPixel = KpPosVector(n[4], n[5], n[6]);
    axis = imageCenter - focalPoint;
    // The inverse of these columns splits an offset from the focal point into its x part, its y
    // part and its depth, one per row of toImage.
    double b[9] = {perXPixel.x, perYPixel.x, axis.x,      perXPixel.y, perYPixel.y,
                   axis.y,      perXPixel.z, perYPixel.z, axis.z};
    invertSmall(b, 3, toImage);
}

bool KpCamera::isValid() const {
    // The constructor reports nothing, so a failed inversion shows up here, as a NaN or infinite
    // field.
    if (!finite(focalPoint) || !finite(imageCenter) || !finite(perXPixel) || !finite(perYPixel))
        return false;
    for (double v : toImage)
        if (!std::isfinite(v))
            return false;
    return axis.length2() > 0.0;
}

KpImage_t KpCamera::castRay(double x, double y) const {
    // The linear model below holds for ideal pixels, so the lens effect has to come out first. The
    // ideal pixel (266, 246) then gives axis + 10·perXPixel + 10·perYPixel before normalizing.
    KhLensDistortion::undistort(x, y, lens);
    KpImage_t ray;
    ray.direction = axis + perXPixel * (x - 256.0) + perYPixel * (256.0 - y);
    ray.direction.normalize();
    ray.origin = focalPoint;
    ray.weight = 1.0;
    return ray;
}

double KpCamera::depth(const KpPosVector& p) const {
    KpPosVector d = p - focalPoint;
    return toImage[6] * d.x + toImage[7] * d.y + toImage[8] * d.z;
}

void KpCamera::projectIdeal(const KpPosVector& p, double& x, double& y) const {
    // The depth c is the divisor, so p must not lie in the focal plane, and a point behind the
    // camera also yields a pixel; depth() tells the cases apart. The point focalPoint + 2·axis +
    // 20·perXPixel has c = 2 and lands on (266, 256).
    KpPosVector d = p - focalPoint;
    double c = toImage[6] * d.x + toImage[7] * d.y + toImage[8] * d.z;
    x = (toImage[0] * d.x + toImage[1] * d.y + toImage[2] * d.z) / c + 256.0;
    y = 256.0 - (toImage[3] * d.x + toImage[4] * d.y + toImage[5] * d.z) / c;
}

void KpCamera::project(const KpPosVector& p, double& x, double& y) const {
    // The lens acts on the ideal pixel, the reverse order of castRay.
    projectIdeal(p, x, y);
    KhLensDistortion::distort(x, y, lens);
}

KpPixel KpCamera::project(const KpPosVector& p) const {
    KpPixel q;
    project(p, q.x, q.y);
    return q;
}

std::ostream& KpCamera::printOn(std::ostream& os) const {
    focalPoint.printOn(os);
    os << "   Focal point\n";
    imageCenter.printOn(os);
    os << "   Image Center\n";
    perXPixel.printOn(os);
    os << "   Per X Pixel Sensitivity\n";
    perYPixel.printOn(os);
    os << "   Per Y Pixel Sensitivity\n";
    double distance = axis.length();
    os << "A 1 pixel shift in the camera x direction corresponds to a movement\n"
       << "of " << perXPixel.length() << " units at a distance of " << distance
       << " units from the camera.\n";
    os << "A 1 pixel shift in the camera y direction corresponds to a movement\n"
       << "of " << perYPixel.length() << " units at a distance of " << distance
       << " units from the camera.\n";
    KpPosVector ux = perXPixel, uy = perYPixel;
    ux.normalize();
    uy.normalize();
    double c = ux.dot(uy);
    // Rounding can push the cosine of two parallel vectors just past 1, where acos would return
    // NaN.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    // The factor 45 / (π/4) turns radians into degrees, so perpendicular pixel axes print 90.
    os << "Orthogonality Parameter = " << std::acos(c) * 45.0 / 0.7853981633974483 << '\n';
    os.flush();
    return os;
}

bool KpClosestPoint(KpPosVector& out, const KpImage_t& r1, const KpImage_t& r2) {
    KpPosVector q1, q2;
    double sum = r1.weight + r2.weight;
    if (sum == 0.0 || !closestPair(r1, r2, q1, q2))
        return false;
    // The heavier ray pulls the point towards itself: weights 1 and 3 put it three quarters of the
    // way from q1 to q2.
    KpPosVector x = (q1 * r1.weight + q2 * r2.weight) * (1.0 / sum);
    if (!finite(x))
        return false;
    out = x;
    return true;
}

bool KpClosestPoint(KpPosVector& out, const KpImage_t& r1, const KpImage_t& r2,
                    const KpImage_t& r3) {
    Normal n;
    n.add(r1);
    n.add(r2);
    n.add(r3);
    return n.solve(out);
}

bool KpClosestPoint(KpPosVector& out, const KpImage_t& r1, const KpImage_t& r2, const KpImage_t& r3,
                    const KpImage_t& r4) {
    Normal n;
    n.add(r1);
    n.add(r2);
    n.add(r3);
    n.add(r4);
    return n.solve(out);
}

bool KpClosestPoint(KpPosVector& out, const KpImage_t* rays, int n) {
    if (n < 2)
        return false;
    if (n == 2)
        return KpClosestPoint(out, rays[0], rays[1]);
    if (n == 3)
        return KpClosestPoint(out, rays[0], rays[1], rays[2]);
    if (n == 4)
        return KpClosestPoint(out, rays[0], rays[1], rays[2], rays[3]);
    // The normal equations keep their size whatever the count, so further rays cost additions but
    // no storage.
    Normal sums;
    for (int i = 0; i < n; ++i)
        sums.add(rays[i]);
    return sums.solve(out);
}

double KpRayDistanceSquared(const KpImage_t& ray, const KpPosVector& p) {
    // Taking away the part of e along the unit direction leaves the perpendicular offset. For a
    // ray from the origin along x, the point (-5, 3, 4) gives 9 + 16 = 25.
    KpPosVector e = p - ray.origin;
    return (e - ray.direction * e.dot(ray.direction)).length2();
}

double KpRayGapSquared(const KpImage_t& r1, const KpImage_t& r2) {
    KpPosVector q1, q2;
    if (!closestPair(r1, r2, q1, q2))
        return KpRayDistanceSquared(r1, r2.origin); // parallel lines: their constant distance
    return (q1 - q2).length2();
}

double KpWeightedRayGapSquared(const KpImage_t& r1, const KpImage_t& r2) {
    return pairFactor(r1, r2) * KpRayGapSquared(r1, r2);
}

bool KpTriangulateWithError(const KpImage_t& r1, const KpImage_t& r2, KpPosVector& point,
                            double& error) {
    KpPosVector q1, q2;
    double sum = r1.weight + r2.weight;
    // The steps of the two-ray KpClosestPoint are repeated here because the error needs q1 and q2,
    // which that function does not hand out.
    if (sum == 0.0 || !closestPair(r1, r2, q1, q2))
        return false;
    KpPosVector x = (q1 * r1.weight + q2 * r2.weight) * (1.0 / sum);
    if (!finite(x))
        return false;
    point = x;
    error = pairFactor(r1, r2) * (q1 - q2).length2();
    return true;
}

bool KpTriangulateWithError(const KpImage_t& r1, const KpImage_t& r2, const KpImage_t& r3,
                            KpPosVector& point, double& error) {
    KpPosVector x;
    if (!KpClosestPoint(x, r1, r2, r3))
        return false;
    point = x;
    error = r1.weight * KpRayDistanceSquared(r1, x) + r2.weight * KpRayDistanceSquared(r2, x) +
            r3.weight * KpRayDistanceSquared(r3, x);
    return true;
}

bool KpTriangulateWithError(const KpImage_t& r1, const KpImage_t& r2, const KpImage_t& r3,
                            const KpImage_t& r4, KpPosVector& point, double& error) {
    KpPosVector x;
    if (!KpClosestPoint(x, r1, r2, r3, r4))
        return false;
    point = x;
    error = r1.weight * KpRayDistanceSquared(r1, x) + r2.weight * KpRayDistanceSquared(r2, x) +
            r3.weight * KpRayDistanceSquared(r3, x) + r4.weight * KpRayDistanceSquared(r4, x);
    return true;
}

double KpTriangulateWithError(const KpImage_t& r1, const KpImage_t& r2, const KpImage_t& r3) {
    KpPosVector x;
    double error;
    // With non-negative weights an error cannot fall below 0, so -1 stays distinct from a real
    // result.
    return KpTriangulateWithError(r1, r2, r3, x, error) ? error : -1.0;
}

double KpTriangulateWithError(const KpImage_t& r1, const KpImage_t& r2, const KpImage_t& r3,
                              const KpImage_t& r4) {
    KpPosVector x;
    double error;
    return KpTriangulateWithError(r1, r2, r3, r4, x, error) ? error : -1.0;
}
