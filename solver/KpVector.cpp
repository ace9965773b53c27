// Arithmetic of the solver's value types.
#include "solver/KpVector.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "toolkit/KtStringStream.h"

namespace {

// Two vectors of different sizes are a programming error: stop before reading past the end.
void requireSameSize(const KpDoubleVector& a, const KpDoubleVector& b, const char* operation) {
    if (a.n != b.n) {
        std::fprintf(stderr, "KpDoubleVector::%s: sizes %d and %d differ\n", operation, a.n, b.n);
        std::abort();
    }
}

// An empty vector has a null pointer, which delete[] accepts; the copying code checks n before it
// calls memcpy.
double* allocateZeros(int n) {
    if (n <= 0)
        return nullptr;
    double* values = new double[n];
    for (int i = 0; i < n; ++i)
        values[i] = 0.0;
    return values;
}

} // namespace

// A negative count gives an empty vector, the same as 0.
KpDoubleVector::KpDoubleVector(int count)
    : n(count > 0 ? count : 0), values(allocateZeros(count)) {}

KpDoubleVector::KpDoubleVector(const KpDoubleVector& other)
    : n(other.n), values(allocateZeros(other.n)) {
    if (n > 0)
        std::memcpy(values, other.values, sizeof(double) * n);
}

KpDoubleVector& KpDoubleVector::operator=(const KpDoubleVector& other) {
    if (this == &other)
        return *this;
    // The buffer is kept when the sizes agree, so repeated assignment between equal vectors
    // allocates nothing.
    if (n != other.n) {
        delete[] values;
        n = other.n;
        values = allocateZeros(n);
    }
    if (n > 0)
        std::memcpy(values, other.values, sizeof(double) * n);
    return *this;
}

KpDoubleVector::~KpDoubleVector() {
    delete[] values;
}

// The old values are not carried over: the vector is all zeros afterwards, even when the size
// stays the same.
void KpDoubleVector::resize(int count) {
    delete[] values;
    n = count > 0 ? count : 0;
    values = allocateZeros(n);
}

void KpDoubleVector::clear() {
    resize(0);
}

// Copies exactly n values and leaves the size alone, so the array must hold at least n.
void KpDoubleVector::assign(const double* array) {
    if (n > 0)
        std::memcpy(values, array, sizeof(double) * n);
}

KpDoubleVector& KpDoubleVector::operator+=(const KpDoubleVector& other) {
    requireSameSize(*this, other, "operator+=");
    for (int i = 0; i < n; ++i)
        values[i] += other.values[i];
    return *this;
}

KpDoubleVector& KpDoubleVector::operator-=(const KpDoubleVector& other) {
    requireSameSize(*this, other, "operator-=");
    for (int i = 0; i < n; ++i)
        values[i] -= other.values[i];
    return *this;
}

void KpDoubleVector::scale(double x) {
    for (int i = 0; i < n; ++i)
        values[i] *= x;
}

double KpDoubleVector::dot(const KpDoubleVector& other) const {
    requireSameSize(*this, other, "dot");
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += values[i] * other.values[i];
    return sum;
}

double KpDoubleVector::norm() const {
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += values[i] * values[i];
    return std::sqrt(sum);
}

// Returns the length from before scaling. A zero vector is left unchanged and returns 0, which
// callers can test.
double KpDoubleVector::normalize() {
    double length = norm();
    if (length != 0.0)
        scale(1.0 / length);
    return length;
}

// The index is 1-based and not checked; element 1 is values[0].
void KpDoubleVector::printElement(std::ostream& os, int i) const {
    os << values[i - 1] << "  " << i;
}

void KpDoubleVector::printOn(std::ostream& os) const {
    // The stream's own precision is saved here and put back at the end, so later output by the
    // caller is not affected.
    std::streamsize precision = os.precision(14);
    os << n << std::endl;
    for (int i = 1; i <= n; ++i) {
        printElement(os, i);
        if (i < n)
            os << std::endl;
    }
    os.precision(precision);
}

// ---- KpPosVector ----

double KpPosVector::length() const {
    return std::sqrt(x * x + y * y + z * z);
}

// Returns -1 and leaves the vector untouched when its length is 0; setFromAxes and
// toRotationVector rely on that to detect missing directions.
int KpPosVector::normalize() {
    double l = length();
    if (l == 0.0)
        return -1;
    x /= l;
    y /= l;
    z /= l;
    return 0;
}

void KpPosVector::printOn(std::ostream& os) const {
    KtWriteDouble(os, x);
    os << "  ";
    KtWriteDouble(os, y);
    os << "  ";
    KtWriteDouble(os, z);
}

// Projects p onto the line through the origin along the direction, which must have length 1
// because the dot product is not divided by its square. The foot may lie behind the origin, as the
// parameter is not limited to positive values.
KpPosVector KpFootOnRay(const KpInitWeightImage_t& ray, const KpPosVector& p) {
    return ray.origin + ray.direction * (p - ray.origin).dot(ray.direction);
}

KpPosVector KpFootOnRay(const KpInitWeightImage_t& ray, const KpPosVector& p, double* distance2) {
    KpPosVector foot = KpFootOnRay(ray, p);
    // The distance is squared, which saves a root; a caller that does not need it passes null.
    if (distance2)
        *distance2 = (foot - p).length2();
    return foot;
}

// n must be at least 1, since the sum is divided by it.
double KpRms(int n, const double* v) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += v[i] * v[i];
    return std::sqrt(sum / n);
}

// ---- KpMatrix3 ----

void KpMatrix3::transpose() {
    // The elements are stored row by row, so element (r, c) is m[3 * r + c] and each swap
    // exchanges a mirrored pair.
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
}

void KpMatrix3::product(KpMatrix3& out, const KpMatrix3& a, const KpMatrix3& b) {
    // The result is collected apart because out may be a or b, as in preMultiply and postMultiply.
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] =
                a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
    std::memcpy(out.m, r, sizeof r);
}

// Points are turned as rows, so the left factor acts first: b is applied before the present
// rotation here, and after it in postMultiply.
void KpMatrix3::preMultiply(const KpMatrix3& b) {
    product(*this, b, *this);
}
void KpMatrix3::postMultiply(const KpMatrix3& b) {
    product(*this, *this, b);
}

void KpMatrix3::apply(KpPosVector& out, const KpPosVector& v) const {
    // Built in a temporary so that out and v may be the same vector, as in KpTransform::invert.
    KpPosVector r{m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                  m[6] * v.x + m[7] * v.y + m[8] * v.z};
    out = r;
}

// The product goes to a temporary first because it is added to out, not stored in it.
void KpMatrix3::addApplyToRow(KpPosVector& out, const KpPosVector& v) const {
    KpPosVector r;
    applyToRow(r, v);
    out += r;
}

// Undoes a row product with a matrix whose rows are perpendicular but not of length 1. Each
// component is divided by the squared row length: with row 0 equal to (2, 0, 0) and v.x equal to
// 6, it is 12 / 4 = 3. No row may be zero.
void KpMatrix3::applyInverseScaled(KpPosVector& out, const KpPosVector& v) const {
    KpPosVector r0 = row(0), r1 = row(1), r2 = row(2);
    KpPosVector r{r0.dot(v) / r0.dot(r0), r1.dot(v) / r1.dot(r1), r2.dot(v) / r2.dot(r2)};
    out = r;
}

// Axes are 0, 1 and 2 for x, y and z, the angle is in radians, and any other axis leaves the
// matrix as it is. The signs suit row vectors: a quarter turn about z sets m[1] to 1 and takes (1,
// 0, 0) to (0, 1, 0).
void KpMatrix3::setAxisRotation(int axis, double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    switch (axis) {
    case 0:
        *this = KpMatrix3();
        m[4] = c, m[5] = s, m[7] = -s, m[8] = c;
        break;
    case 1:
        *this = KpMatrix3();
        m[0] = c, m[2] = -s, m[6] = s, m[8] = c;
        break;
    case 2:
        *this = KpMatrix3();
        m[0] = c, m[1] = s, m[3] = -s, m[4] = c;
        break;
    default:
        break;
    }
}

// Builds a right-handed set of unit rows. Row 0 follows a exactly; b only fixes the plane, and row
// 1 is its part perpendicular to a. If a is zero, row 1 follows b instead, and if both are zero
// the result is a default matrix.
void KpMatrix3::setFromAxes(const KpPosVector& a, const KpPosVector& b) {
    KpPosVector x = a;
    if (x.normalize() != 0) {
        KpPosVector y = b;
        if (y.normalize() != 0) {
            *this = KpMatrix3();
            return;
        }
        KpPosVector h;
        // Picks a vector perpendicular to y that cannot be zero. Each later branch relies on the
        // components tested before it being 0.
        if (y.x != 0.0)
            h = {-y.z, 0, y.x};
        else if (y.y != 0.0)
            h = {y.y, 0, 0};
        else
            h = {0, y.z, 0};
        h.normalize();
        setRow(1, y);
        setRow(0, h);
        setRow(2, KpCross(h, y));
        return;
    }
    KpPosVector p = KpCross(x, b);
    // b is zero or parallel to a, so it gives no plane. A coordinate axis that cannot be parallel
    // to x takes its place, chosen by the first non-zero component of x.
    if (p.length() == 0.0) {
        if (x.x != 0.0)
            p = KpCross(x, {0, 1, 0});
        else if (x.y != 0.0)
            p = KpCross(x, {0, 0, 1});
        else
            p = KpCross(x, {1, 0, 0});
    }
    p.normalize();
    setRow(0, x);
    setRow(2, p);
    // Both factors are perpendicular unit vectors, so this row needs no normalizing.
    setRow(1, KpCross(p, x));
}

// Expects a unit quaternion. The off-diagonal signs follow the row convention, so multiplying a
// row vector by the matrix agrees with KpQuaternion::rotate.
void KpMatrix3::setFromQuaternion(const KpQuaternion& q) {
    double w = q.w, x = q.x, y = q.y, z = q.z;
    m[0] = 1 - 2 * (y * y + z * z);
    m[4] = 1 - 2 * (z * z + x * x);
    m[8] = 1 - 2 * (x * x + y * y);
    m[1] = 2 * (x * y + z * w);
    m[3] = 2 * (x * y - z * w);
    m[5] = 2 * (y * z + w * x);
    m[7] = 2 * (y * z - w * x);
    m[6] = 2 * (z * x + y * w);
    m[2] = 2 * (z * x - y * w);
}

void KpMatrix3::setFromRotationVector(const KpPosVector& v) {
    KpQuaternion q;
    q.setFromRotationVector(v);
    setFromQuaternion(q);
}

KpQuaternion KpMatrix3::toQuaternion() const {
    // For a rotation the trace is 4w² - 1, so k equals 4w². A quarter turn about z has trace 1,
    // giving k = 2 and w = 0.7071.
    double k = 1 + m[0] + m[4] + m[8];
    KpQuaternion q;
    if (k > 0) {
        q.w = std::sqrt(k) / 2;
        // Each difference of mirrored elements equals 4w times one component, hence the division.
        q.x = (m[5] - m[7]) / (4 * q.w);
        q.y = (m[6] - m[2]) / (4 * q.w);
        q.z = (m[1] - m[3]) / (4 * q.w);
        return q;
    }
    q.w = k;
    if (m[0] > 0.5)
        q.x = 1;
    else if (m[4] > 0.5)
        q.y = 1;
    else
        q.z = 1;
    return q;
}

KpPosVector KpMatrix3::toRotationVector() const {
    double k = 1 + m[0] + m[4] + m[8];
    double w;
    KpPosVector axis;
    if (k > 0) {
        w = std::sqrt(k) / 2;
        axis = KpPosVector{m[5] - m[7], m[6] - m[2], m[1] - m[3]} * (1.0 / (4 * w));
        // Without a direction the matrix is the identity, which has the zero vector as its
        // rotation vector.
        if (axis.normalize() != 0)
            return {0, 0, 0};
    } else {
        w = k;
        if (m[0] > 0.5)
            axis = {1, 0, 0};
        else if (m[4] > 0.5)
            axis = {0, 1, 0};
        else
            axis = {0, 0, 1};
    }
    // The length of the result is the angle in radians. w is clamped because rounding can carry it
    // just past 1, where acos gives no number.
    return axis * (2 * std::acos(w < -1 ? -1 : (w > 1 ? 1 : w)));
}

// Keeps the axis and multiplies the angle: with f = 0.5 a turn of 90 degrees becomes one of 45.
void KpMatrix3::scaleRotation(double f) {
    KpPosVector v = toQuaternion().toRotationVector() * f;
    setFromRotationVector(v);
}

void KpMatrix3::toEulerAngles(const int sequence[3], double angles[3]) const {
    // This matrix turns points as rows; its transpose Q is the product of the three column
    // rotations in sequence order, Q = Rot(i, a) Rot(j, b) Rot(k, c).
    auto q = [this](int r, int c) { return m[3 * c + r]; };
    // The sequence holds axis numbers 0 to 2, and neighbouring axes must differ. If the first and
    // last agree, as in 0, 1, 0, the formulas of the first branch apply.
    int i = sequence[0], j = sequence[1], k = sequence[2];
    // Rounding can leave an element slightly outside -1 to 1, which asin and acos do not accept.
    auto clamp = [](double v) { return v < -1 ? -1.0 : (v > 1 ? 1.0 : v); };
    if (i == k) {
        // The three axis numbers add up to 3, so for i = 0 and j = 1 the axis not used is 2.
        int third = 3 - i - j;
        double s = (j - i + 3) % 3 == 1 ? 1.0 : -1.0; // (i, j, third) cyclic
        double b = std::acos(clamp(q(i, i)));
        if (std::hypot(q(i, j), q(i, third)) == 0.0) { // the sine of b is exactly 0
            // Both outer turns now act about the same line and only their combination is fixed, so
            // all of it goes to the first angle.
            angles[0] = std::atan2(s * q(third, j), q(j, j));
            angles[1] = b;
            angles[2] = 0.0;
            return;
        }
        // Both arguments carry the sine of b as a factor. It is positive here because acos gives b
        // between 0 and pi, so it cancels in atan2.
        angles[0] = std::atan2(q(j, i), -s * q(third, i));
        angles[1] = b;
        angles[2] = std::atan2(q(i, j), s * q(i, third));
        return;
    }
    // For the sequence 0, 1, 2 the term is 1 and s is 1; for 0, 2, 1 it is 2 and s is -1.
    double s = (j - i + 3) % 3 == 1 ? 1.0 : -1.0; // (i, j, k) cyclic
    double b = std::asin(clamp(s * q(i, k)));
    if (std::hypot(q(i, i), q(i, j)) == 0.0) { // the cosine of b is exactly 0
        // The first and third axes coincide at this position, so the third angle is set to 0 and
        // the first takes the whole turn.
        angles[0] = std::atan2(s * q(k, j), q(j, j));
        angles[1] = b;
        angles[2] = 0.0;
        return;
    }
    // asin keeps b within a quarter turn of 0, so the common factor cos b is positive and does not
    // change the quadrant.
    angles[0] = std::atan2(-s * q(j, k), q(k, k));
    angles[1] = b;
    angles[2] = std::atan2(-s * q(i, j), q(i, i));
}

void KpMatrix3::printOn(std::ostream& os) const {
    for (int r = 0; r < 3; ++r) {
        os << m[3 * r] << "  " << m[3 * r + 1] << "  " << m[3 * r + 2];
        if (r < 2)
            os << "\n";
    }
}

// ---- KpInertiaTensor ----

void KpInertiaTensor::setZero() {
    for (double& v : m)
        v = 0.0;
}

void KpInertiaTensor::setScalar(double d) {
    setDiagonal(d, d, d);
}

void KpInertiaTensor::setDiagonal(double a, double b, double c) {
    setZero();
    m[0] = a, m[4] = b, m[8] = c;
}

void KpInertiaTensor::setSymmetric(double xx, double xy, double xz, double yy, double yz,
                                   double zz) {
    m[0] = xx, m[1] = xy, m[2] = xz;
    m[3] = xy, m[4] = yy, m[5] = yz;
    m[6] = xz, m[7] = yz, m[8] = zz;
}

// Adds the inertia of a point mass w at q and takes away that of the same mass at p. With p at the
// origin, q = (3, 0, 0) and w = 2, the diagonal grows by 0, 18 and 18.
void KpInertiaTensor::shiftPointMass(const KpPosVector& p, const KpPosVector& q, double w) {
    const double pv[3] = {p.x, p.y, p.z}, qv[3] = {q.x, q.y, q.z};
    double p2 = p.length2(), q2 = q.length2();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double e = i == j ? 1.0 : 0.0;
            m[3 * i + j] += w * (q2 * e - qv[i] * qv[j]) - w * (p2 * e - pv[i] * pv[j]);
        }
}

void KpInertiaTensor::apply(KpPosVector& out, const KpPosVector& v) const {
    KpPosVector r{m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                  m[6] * v.x + m[7] * v.y + m[8] * v.z};
    out = r;
}

void KpInertiaTensor::applyTransposed(KpPosVector& out, const KpPosVector& v) const {
    KpPosVector r{m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                  m[2] * v.x + m[5] * v.y + m[8] * v.z};
    out = r;
}

// Replaces each column by the cross product of v with it, which is the cross-product matrix of v
// times this tensor. crossRows does the same to the rows, so it multiplies from the other side.
void KpInertiaTensor::crossColumns(const KpPosVector& v) {
    for (int c = 0; c < 3; ++c) {
        KpPosVector col = KpCross(v, {m[c], m[3 + c], m[6 + c]});
        m[c] = col.x, m[3 + c] = col.y, m[6 + c] = col.z;
    }
}

void KpInertiaTensor::crossRows(const KpPosVector& v) {
    for (int r = 0; r < 3; ++r) {
        KpPosVector row = KpCross(v, {m[3 * r], m[3 * r + 1], m[3 * r + 2]});
        m[3 * r] = row.x, m[3 * r + 1] = row.y, m[3 * r + 2] = row.z;
    }
}

// Forms r times the tensor times the transpose of r. Every sum reads all the old elements, so the
// result is collected in t and copied back at the end.
void KpInertiaTensor::rotate(const KpMatrix3& r) {
    double t[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    sum += r.m[3 * i + k] * m[3 * k + l] * r.m[3 * j + l];
            t[3 * i + j] = sum;
        }
    std::memcpy(m, t, sizeof t);
}

void KpInertiaTensor::printOn(std::ostream& os) const {
    for (int r = 0; r < 3; ++r) {
        os << m[3 * r] << "  " << m[3 * r + 1] << "  " << m[3 * r + 2];
        if (r < 2)
            os << std::endl;
    }
}

// ---- KpQuaternion ----

void KpQuaternion::setFromRotationVector(const KpPosVector& v) {
    double a = v.length();
    // The sine is divided by the angle because v has that length; a zero vector takes the other
    // branch and gives the identity.
    if (a != 0.0) {
        double s = std::sin(a / 2) / a;
        w = std::cos(a / 2);
        x = v.x * s, y = v.y * s, z = v.z * s;
    } else {
        w = 1, x = y = z = 0;
    }
}

// Expects a unit quaternion. w may be negative, so the angle ranges from 0 up to a full turn, and
// a zero vector part gives no rotation.
KpPosVector KpQuaternion::toRotationVector() const {
    double s = std::sqrt(x * x + y * y + z * z);
    if (s == 0.0)
        return {0, 0, 0};
    double f = 2 * std::acos(w < -1 ? -1 : (w > 1 ? 1 : w)) / s;
    return {x * f, y * f, z * f};
}

namespace {
KpQuaternion hamilton(const KpQuaternion& a, const KpQuaternion& b) {
    return KpQuaternion(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}
} // namespace

// The product turns by the right factor first, so o acts after the present rotation here, and
// before it in postMultiply.
void KpQuaternion::preMultiply(const KpQuaternion& o) {
    *this = hamilton(o, *this);
}
void KpQuaternion::postMultiply(const KpQuaternion& o) {
    *this = hamilton(*this, o);
}

// Expands the product of quaternion, vector and conjugate into two cross products. This holds only
// for a unit quaternion.
void KpQuaternion::rotate(KpPosVector& out, const KpPosVector& v) const {
    KpPosVector u{x, y, z};
    KpPosVector t = KpCross(u, v) * 2.0;
    out = v + t * w + KpCross(u, t);
}

// Reversing the axis flips the sign of t; the last term contains the axis twice and so keeps its
// sign.
void KpQuaternion::rotateInverse(KpPosVector& out, const KpPosVector& v) const {
    KpPosVector u{x, y, z};
    KpPosVector t = KpCross(u, v) * 2.0;
    out = v - t * w + KpCross(u, t);
}

// ---- KpTransform ----

void KpTransform::setIdentity() {
    // The matrix has to be the identity while rotated is 0, since applyInverse uses it without
    // looking at the flag.
    rotation = KpMatrix3();
    translation.setZero();
    rotated = 0;
}

// A point p goes to p * R + t, so the inverse needs the translation -t * R transposed. It is
// computed with apply while the matrix is still unchanged, as that is the same product.
void KpTransform::invert() {
    if (rotated) {
        rotation.apply(translation, translation);
        rotation.transpose();
    }
    translation = translation * -1.0;
}

// The result applies this transform first and then the other. The old translation is therefore
// turned by the other rotation before the other translation is added.
void KpTransform::compose(const KpTransform& other) {
    KpPosVector t1 = translation;
    translation = other.translation;
    if (other.rotated) {
        rotated = 1;
        rotation.postMultiply(other.rotation);
        other.rotation.addApplyToRow(translation, t1);
    } else {
        translation += t1;
    }
}

// Subtracts the translation and then turns back. For a rotation the transpose is the inverse, and
// apply amounts to a row product with the transpose.
void KpTransform::applyInverse(KpPosVector& out, const KpTransform& t, const KpPosVector& q) {
    t.rotation.apply(out, q - t.translation);
}

// For matrices whose perpendicular rows also carry a scale, which a plain transpose would not
// undo.
void KpTransform::applyInverseScaled(KpPosVector& out, const KpTransform& t, const KpPosVector& q) {
    t.rotation.applyInverseScaled(out, q - t.translation);
}

void KpTransform::printOn(std::ostream& os) const {
    rotation.printOn(os);
    os << std::endl;
    translation.printOn(os);
}

// ---- Rotation helpers ----

namespace {
const double kPi = 3.14159265358979323846;

// For rotations this gives the turn that leads from b to a, because multiplying it by b yields a
// again.
KpMatrix3 timesTransposed(const KpMatrix3& a, const KpMatrix3& b) {
    KpMatrix3 bt = b, out;
    bt.transpose();
    KpMatrix3::product(out, a, bt);
    return out;
}

double wrapNear(double angle, double reference) {
    // Moves the angle by whole turns into the range from reference - pi up to, but not including,
    // reference + pi. For 350 degrees and reference 0, floor(530 / 360) is 1 and the result is
    // -10.
    double shifted = angle - 2 * kPi * std::floor((angle - (reference - kPi)) / (2 * kPi));
    return shifted;
}
} // namespace

double KpRotationAngle(const KpMatrix3& a, const KpMatrix3& b) {
    return timesTransposed(a, b).toRotationVector().length();
}

double KpRotationAngleSquared(const KpMatrix3& a, const KpMatrix3& b) {
    return timesTransposed(a, b).toRotationVector().length2();
}

// With f = 1 and b as the start, KpRotateByScaledVector turns this vector back into a.
void KpRelativeRotationVector(const KpMatrix3& a, const KpMatrix3& b, KpPosVector& out) {
    out = timesTransposed(a, b).toRotationVector();
}

void KpRotateByScaledVector(const KpMatrix3& m, const KpPosVector& v, double f, KpMatrix3& out) {
    KpMatrix3 r;
    r.setFromRotationVector(v * f);
    KpMatrix3::product(out, r, m);
}

void KpInterpolateRotationLinear(const KpMatrix3& m, const KpPosVector& v, double t0, double t1,
                                 double t, KpMatrix3& out, KpPosVector& w) {
    // The fraction is 0 at t0, giving m, and 1 at t1, giving m turned by the whole of v; outside
    // that range the motion continues. t0 and t1 must differ.
    KpRotateByScaledVector(m, v, (t - t0) / (t1 - t0), out);
    // The turn proceeds at an even rate, so the angular velocity does not depend on t.
    w = v * (1.0 / (t1 - t0));
}

// Three angles and their alternative triple describe the same rotation; this takes the one nearer
// to the reference, so that a series of angles does not jump.
void KpUnwrapEulerAngles(double angles[3], const double reference[3], bool sameOuterAxes) {
    double first[3], second[3];
    for (int i = 0; i < 3; ++i)
        first[i] = wrapNear(angles[i], reference[i]);
    // Half a turn on both outer axes is cancelled by mirroring the middle angle: about 0 when the
    // outer axes agree, about a quarter turn otherwise.
    second[0] = angles[0] + kPi;
    second[1] = sameOuterAxes ? -angles[1] : kPi - angles[1];
    second[2] = angles[2] + kPi;
    double d1 = 0, d2 = 0;
    for (int i = 0; i < 3; ++i) {
        second[i] = wrapNear(second[i], reference[i]);
        d1 += (first[i] - reference[i]) * (first[i] - reference[i]);
        d2 += (second[i] - reference[i]) * (second[i] - reference[i]);
    }
    for (int i = 0; i < 3; ++i)
        angles[i] = d2 < d1 ? second[i] : first[i];
}
