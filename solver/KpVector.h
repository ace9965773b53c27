// The solver's double-precision value types: the vector of doubles KpDoubleVector (system
// variable values, steps, gradients), the point KpPosVector, the 3x3 matrix KpMatrix3, the
// symmetric KpInertiaTensor, the quaternion KpQuaternion and the rigid transform KpTransform.
// Points are row vectors: a local point p of a frame (R, t) lies at p * R + t.
#pragma once

#include <iosfwd>

// A vector of n doubles that owns its storage. Operations between two vectors assert that
// both have the same size.
class KpDoubleVector {
public:
    int n;
    double* values; // null when n is 0

    explicit KpDoubleVector(int count = 0);
    KpDoubleVector(const KpDoubleVector& other);
    KpDoubleVector& operator=(const KpDoubleVector& other);
    ~KpDoubleVector();

    double& operator[](int i) { return values[i]; }
    double operator[](int i) const { return values[i]; }

    // Frees the old storage and gives n zeros: the old contents are not kept.
    void resize(int count);
    void clear();
    // Copies n doubles from a plain array.
    void assign(const double* array);
    KpDoubleVector& operator+=(const KpDoubleVector& other);
    KpDoubleVector& operator-=(const KpDoubleVector& other);
    void scale(double x);
    double dot(const KpDoubleVector& other) const;
    double norm() const;
    // Divides by the norm when it is not 0; returns the norm.
    double normalize();
    // Element i (1-based), two blanks, then i.
    void printElement(std::ostream& os, int i) const;
    void printOn(std::ostream& os) const;
};

struct KpPosVector {
    double x, y, z; // unset by the default constructor

    KpPosVector() = default;
    constexpr KpPosVector(double px, double py, double pz) : x(px), y(py), z(pz) {}

    // -1 and unchanged for the zero vector, otherwise unit length and 0.
    int normalize();
    void setZero() { x = y = z = 0.0; }
    void printOn(std::ostream& os) const;

    KpPosVector operator+(const KpPosVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    KpPosVector operator-(const KpPosVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    KpPosVector operator*(double f) const { return {x * f, y * f, z * f}; }
    KpPosVector& operator+=(const KpPosVector& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    KpPosVector& operator-=(const KpPosVector& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    double dot(const KpPosVector& o) const { return x * o.x + y * o.y + z * o.z; }
    double length2() const { return x * x + y * y + z * z; }
    double length() const;
};

inline KpPosVector KpCross(const KpPosVector& a, const KpPosVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct KpQuaternion;

// Row-major 3x3; as a rotation its rows are the local axes in parent coordinates.
struct KpMatrix3 {
    double m[9];

    KpMatrix3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

    double& operator()(int r, int c) { return m[3 * r + c]; }
    double operator()(int r, int c) const { return m[3 * r + c]; }

    void transpose();
    void preMultiply(const KpMatrix3& b);  // this = b * this
    void postMultiply(const KpMatrix3& b); // this = this * b
    static void product(KpMatrix3& out, const KpMatrix3& a, const KpMatrix3& b);
    void apply(KpPosVector& out, const KpPosVector& v) const;      // out = M * v
    // out = v * M; inline, as the kernels place every marker and bone with it.
    void applyToRow(KpPosVector& out, const KpPosVector& v) const {
        KpPosVector r{v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                      v.x * m[2] + v.y * m[5] + v.z * m[8]};
        out = r;
    }
    void addApplyToRow(KpPosVector& out, const KpPosVector& v) const;
    // The inverse of a matrix whose rows are orthogonal but of any length.
    void applyInverseScaled(KpPosVector& out, const KpPosVector& v) const;
    KpPosVector row(int i) const { return {m[3 * i], m[3 * i + 1], m[3 * i + 2]}; }
    KpPosVector column(int i) const { return {m[i], m[3 + i], m[6 + i]}; }
    void setRow(int i, const KpPosVector& v) {
        m[3 * i] = v.x;
        m[3 * i + 1] = v.y;
        m[3 * i + 2] = v.z;
    }
    void setAxisRotation(int axis, double angle);
    // Turns the frame these rows describe about its own axis (0 X, 1 Y, 2 Z) by the angle of
    // the given sine and cosine: the other two rows turn, the axis row stays. The step of a
    // rotation node of a bone's chain.
    void turnAboutRow(int axis, double sine, double cosine) {
        const KpPosVector r0 = row(0), r1 = row(1), r2 = row(2);
        if (axis == 0) {
            setRow(1, r1 * cosine + r2 * sine);
            setRow(2, r2 * cosine - r1 * sine);
        } else if (axis == 1) {
            setRow(0, r0 * cosine - r2 * sine);
            setRow(2, r2 * cosine + r0 * sine);
        } else {
            setRow(0, r0 * cosine + r1 * sine);
            setRow(1, r1 * cosine - r0 * sine);
        }
    }
    // An orthonormal rotation with a as the x axis and b fixing the xy plane.
    void setFromAxes(const KpPosVector& a, const KpPosVector& b);
    void setFromQuaternion(const KpQuaternion& q);
    void setFromRotationVector(const KpPosVector& v);
    KpQuaternion toQuaternion() const;
    KpPosVector toRotationVector() const;
    // Same axis, angle times f.
    void scaleRotation(double f);
    // The angles a, b, c of the rotation for the axis sequence (first, second, last): turning a
    // frame about the first axis by a, then the second by b, then the last by c (as a bone's
    // transform chain does) gives this matrix. With the first and last axes the same the middle
    // angle comes from acos, otherwise from asin; at the singular middle angle c is 0.
    void toEulerAngles(const int sequence[3], double angles[3]) const;
    void printOn(std::ostream& os) const;
};

struct KpInertiaTensor {
    double m[9];

    KpInertiaTensor() { setZero(); }
    void setZero();
    void setScalar(double d);
    void setDiagonal(double a, double b, double c);
    void setSymmetric(double xx, double xy, double xz, double yy, double yz, double zz);
    void shiftPointMass(const KpPosVector& p, const KpPosVector& q, double w);
    void apply(KpPosVector& out, const KpPosVector& v) const;
    void applyTransposed(KpPosVector& out, const KpPosVector& v) const;
    void crossColumns(const KpPosVector& v);
    void crossRows(const KpPosVector& v);
    void rotate(const KpMatrix3& r); // T = R * T * transpose(R)
    void printOn(std::ostream& os) const;
};

// Scalar first; a unit quaternion rotates a column vector as q v q*.
struct KpQuaternion {
    double w, x = 0, y = 0, z = 0; // w is left for the caller

    KpQuaternion() = default;
    KpQuaternion(double pw, double px, double py, double pz) : w(pw), x(px), y(py), z(pz) {}
    void setFromRotationVector(const KpPosVector& v);
    KpPosVector toRotationVector() const;
    void preMultiply(const KpQuaternion& o);  // this = o * this
    void postMultiply(const KpQuaternion& o); // this = this * o
    void rotate(KpPosVector& out, const KpPosVector& v) const;
    void rotateInverse(KpPosVector& out, const KpPosVector& v) const;
};

// A rigid transform from a local frame to its parent: parent = p * rotation + translation.
struct KpTransform {
    KpMatrix3 rotation;
    KpPosVector translation{0, 0, 0};
    int rotated = 0; // 0: the rotation is the identity and may be skipped

    KpTransform() = default;
    explicit KpTransform(const KpPosVector& t) : translation(t), rotated(0) {}
    explicit KpTransform(const KpMatrix3& r) : rotation(r), rotated(1) {}
    KpTransform(const KpMatrix3& r, const KpPosVector& t)
        : rotation(r), translation(t), rotated(1) {}

    void setIdentity();
    void invert();
    // This transform followed by the other.
    void compose(const KpTransform& other);
    // out = T.R * (q - T.t), whatever the flag.
    static void applyInverse(KpPosVector& out, const KpTransform& t, const KpPosVector& q);
    static void applyInverseScaled(KpPosVector& out, const KpTransform& t, const KpPosVector& q);
    void printOn(std::ostream& os) const;
};

// A weighted ray: weight, origin and unit direction.
struct KpInitWeightImage_t {
    double weight = 1.0;
    KpPosVector origin{0, 0, 0};
    KpPosVector direction{0, 0, 0};
};

// The point of a ray nearest to p; the second form also gives the squared distance.
KpPosVector KpFootOnRay(const KpInitWeightImage_t& ray, const KpPosVector& p);
KpPosVector KpFootOnRay(const KpInitWeightImage_t& ray, const KpPosVector& p, double* distance2);

double KpRms(int n, const double* v);

// ---- Rotation helpers ----

// The angle between two rotations: the length of the rotation vector of a * transpose(b).
double KpRotationAngle(const KpMatrix3& a, const KpMatrix3& b);
double KpRotationAngleSquared(const KpMatrix3& a, const KpMatrix3& b);
void KpRelativeRotationVector(const KpMatrix3& a, const KpMatrix3& b, KpPosVector& out);
// out = rotation(v * f) * m.
void KpRotateByScaledVector(const KpMatrix3& m, const KpPosVector& v, double f, KpMatrix3& out);
// out = rotation(v * (t - t0) / (t1 - t0)) * m; w = v / (t1 - t0), the angular velocity.
void KpInterpolateRotationLinear(const KpMatrix3& m, const KpPosVector& v, double t0, double t1,
                                 double t, KpMatrix3& out, KpPosVector& w);
// Shifts each of three angles by whole turns into [reference - pi, reference + pi), then takes
// the second Euler solution instead when it lies nearer the reference angles. sameOuterAxes
// tells whether the first and last axes of the sequence are the same.
void KpUnwrapEulerAngles(double angles[3], const double reference[3], bool sameOuterAxes);
