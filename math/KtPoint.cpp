// Line helpers and number-printing helpers of the point types.
#include "math/KtPoint.h"

namespace {

// Writes a double with the given precision in fixed or in general notation
// (neither fixed nor scientific), then puts the stream's precision and flags
// back as they were.
std::ostream& writeWithFormat(std::ostream& stream, double value, int precision, bool fixed) {
    const std::streamsize oldPrecision = stream.precision();
    const std::ios_base::fmtflags oldFlags = stream.flags();
    if (fixed) {
        stream.setf(std::ios_base::fixed, std::ios_base::floatfield);
    } else {
        stream.unsetf(std::ios_base::floatfield);
    }
    stream.precision(precision);
    stream << value;
    stream.precision(oldPrecision);
    stream.flags(oldFlags);
    return stream;
}

} // namespace

void KtLineClosestParams(const KtPoint& p1, const KtPoint& d1, const KtPoint& p2, const KtPoint& d2,
                         float& t1, float& t2) {
    const KtPoint n = KtCrossProduct(d1, d2);
    const KtPoint delta(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z);
    const float nn = n.dot(n);
    t1 = KtCrossProduct(delta, d2).dot(n) / nn;
    t2 = KtCrossProduct(delta, d1).dot(n) / nn;
}

void KtNearestPointToLines(KtPoint& out, const KtPoint* directions, const KtPoint* points, int n) {
    // Normal equations sum(I - d d^T) x = sum(p - d (d . p)) of the squared
    // distances; the matrix is symmetric, so only its upper half is kept.
    float axx = 0, ayy = 0, azz = 0, axy = 0, axz = 0, ayz = 0;
    float bx = 0, by = 0, bz = 0;
    for (int i = 0; i < n; ++i) {
        const KtPoint& d = directions[i];
        const KtPoint& p = points[i];
        const float dp = d.dot(p);
        axx += 1.0f - d.x * d.x;
        ayy += 1.0f - d.y * d.y;
        azz += 1.0f - d.z * d.z;
        axy += -d.x * d.y;
        axz += -d.x * d.z;
        ayz += -d.y * d.z;
        bx += p.x - d.x * dp;
        by += p.y - d.y * dp;
        bz += p.z - d.z * dp;
    }
    // Gaussian elimination without pivoting: x first, then y.
    const float e = axy / axx;
    const float h = axz / axx;
    const float f = ayz - e * axz;
    const float yPivot = ayy - e * axy;
    const float g = (by - axy * bx / axx) / yPivot;
    const float l = (ayz - h * axy) / yPivot;
    const float z = (bz - axz * bx / axx - f * g) / (azz - h * axz - f * l);
    const float y = g - l * z;
    const float x = bx / axx - e * g - (h - e * l) * z;
    out = KtPoint(x, y, z);
}

void KtNearestPointToLines(KtPoint& out, const KtArray<KtPoint>& directions,
                           const KtArray<KtPoint>& points, int n) {
    KtNearestPointToLines(out, directions.items(), points.items(), n);
}

std::ostream& KtWriteAxisName(std::ostream& stream, int axis) {
    if (axis == 0) {
        stream << "XAxis";
    } else if (axis == 1) {
        stream << "YAxis";
    } else {
        stream << "ZAxis";
    }
    return stream;
}

std::ostream& KtWriteFloat(std::ostream& stream, float value) {
    return writeWithFormat(stream, static_cast<double>(value), 9, false);
}

std::ostream& KtWriteFloatFixed(std::ostream& stream, int decimals, float value) {
    return writeWithFormat(stream, static_cast<double>(value), decimals, true);
}

std::ostream& KtWriteDoubleFixed(std::ostream& stream, int decimals, double value) {
    return writeWithFormat(stream, value, decimals, true);
}
