// Double-precision 3x3 and 4x4 matrices.
#include "math/KtDMatrix.h"

#include <cmath>
#include <iomanip>

const KtDMatrix3 KtIdentityDMatrix3;
const KtDCoordSystem KtIdentityDCoordSystem;

namespace {

// Determinant of a square selection of rows and columns of a 4x4 matrix,
// expanded along its first selected row.
double selectionDeterminant(const double* m, const int* rows, const int* columns, int n) {
    if (n == 1) {
        return m[4 * rows[0] + columns[0]];
    }
    double sum = 0.0;
    int rest[4];
    for (int k = 0; k < n; ++k) {
        int count = 0;
        for (int c = 0; c < n; ++c) {
            if (c != k) {
                rest[count++] = columns[c];
            }
        }
        const double term =
            m[4 * rows[0] + columns[k]] * selectionDeterminant(m, rows + 1, rest, n - 1);
        sum += (k % 2 == 0) ? term : -term;
    }
    return sum;
}

double matrixCofactor(const double* m, int i, int j) {
    int rows[3], columns[3];
    int nr = 0, nc = 0;
    for (int k = 0; k < 4; ++k) {
        if (k != i) {
            rows[nr++] = k;
        }
        if (k != j) {
            columns[nc++] = k;
        }
    }
    const double minor = selectionDeterminant(m, rows, columns, 3);
    return ((i + j) % 2 == 0) ? minor : -minor;
}

void printRows(std::ostream& stream, const double* m, int n) {
    stream << "[\n";
    for (int r = 0; r < n; ++r) {
        if (r > 0) {
            stream << "\n ";
        }
        stream << '[';
        for (int c = 0; c < n; ++c) {
            stream << std::setw(14) << m[n * r + c] << "  ";
        }
        stream << ']';
    }
    stream << "\n]";
    stream.flush();
}

} // namespace

void KtDMatrix3::setScaledIdentity(double v) {
    for (double& e : m) {
        e = 0.0;
    }
    m[0] = m[4] = m[8] = v;
}

void KtDMatrix3::setDiagonal(double v) {
    m[0] = m[4] = m[8] = v;
}

void KtDMatrix3::setTransposed(const KtDMatrix3& src) {
    const KtDMatrix3 s = src;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[3 * i + j] = s.m[3 * j + i];
        }
    }
}

KtDMatrix3& KtDMatrix3::operator+=(const KtDMatrix3& other) {
    KtDMatrix3Add(*this, *this, other);
    return *this;
}

KtDMatrix3& KtDMatrix3::operator*=(double s) {
    KtDMatrix3Scale(*this, *this, s);
    return *this;
}

bool KtDMatrix3::operator==(const KtDMatrix3& other) const {
    for (int k = 0; k < 9; ++k) {
        if (!(m[k] == other.m[k])) {
            return false;
        }
    }
    return true;
}

bool KtDMatrix3::isValid() const {
    for (double e : m) {
        if (std::isnan(e)) {
            return false;
        }
    }
    return true;
}

void KtDCoordSystem::setScaledIdentity(double v) {
    for (double& e : m) {
        e = 0.0;
    }
    m[0] = m[5] = m[10] = m[15] = v;
}

void KtDCoordSystem::setDiagonal(double v) {
    m[0] = m[5] = m[10] = m[15] = v;
}

void KtDCoordSystem::setTransposed(const KtDCoordSystem& src) {
    const KtDCoordSystem s = src;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[4 * i + j] = s.m[4 * j + i];
        }
    }
}

KtDCoordSystem& KtDCoordSystem::operator*=(double s) {
    KtDCoordSystemScale(*this, *this, s);
    return *this;
}

void KtDCoordSystem::getRotation(KtDMatrix3& r) const {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[3 * i + j] = m[4 * i + j];
        }
    }
}

void KtDCoordSystem::setRotation(const KtDMatrix3& r) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[4 * i + j] = r.m[3 * i + j];
        }
    }
}

void KtDCoordSystem::setInverse(const KtDCoordSystem& src) {
    const double det = src.determinant();
    KtDCoordSystem transposed;
    transposed.setTransposed(src);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[4 * i + j] = matrixCofactor(transposed.m, i, j) / det;
        }
    }
}

void KtDCoordSystem::adjugate() {
    KtDCoordSystem transposed;
    transposed.setTransposed(*this);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[4 * i + j] = matrixCofactor(transposed.m, i, j);
        }
    }
}

double KtDCoordSystem::determinant() const {
    const int all[4] = {0, 1, 2, 3};
    return selectionDeterminant(m, all, all, 4);
}

double KtDCoordSystem::cofactor(int i, int j) const {
    return matrixCofactor(m, i, j);
}

bool KtDCoordSystem::operator==(const KtDCoordSystem& other) const {
    for (int k = 0; k < 16; ++k) {
        if (!(m[k] == other.m[k])) {
            return false;
        }
    }
    return true;
}

bool KtDCoordSystem::isValid() const {
    for (double e : m) {
        if (std::isnan(e)) {
            return false;
        }
    }
    return true;
}

void KtDCoordSystemMultiply(KtDCoordSystem& out, const KtDCoordSystem& a, const KtDCoordSystem& b) {
    double r[16];
    for (int i = 0; i < 4; ++i) {
        const double* row = a.m + 4 * i;
        for (int j = 0; j < 4; ++j) {
            r[4 * i + j] =
                row[0] * b.m[j] + row[1] * b.m[4 + j] + row[2] * b.m[8 + j] + row[3] * b.m[12 + j];
        }
    }
    for (int k = 0; k < 16; ++k) {
        out.m[k] = r[k];
    }
}

void KtDMatrix3Multiply(KtDMatrix3& out, const KtDMatrix3& a, const KtDMatrix3& b) {
    double r[9];
    for (int i = 0; i < 3; ++i) {
        const double* row = a.m + 3 * i;
        for (int j = 0; j < 3; ++j) {
            r[3 * i + j] = row[0] * b.m[j] + row[1] * b.m[3 + j] + row[2] * b.m[6 + j];
        }
    }
    for (int k = 0; k < 9; ++k) {
        out.m[k] = r[k];
    }
}

void KtDRotatePoint(KtPoint& out, const KtPoint& p, const KtDMatrix3& m) {
    const double x = p.x, y = p.y, z = p.z;
    const double* e = m.m;
    out = KtPoint(float(x * e[0] + y * e[3] + z * e[6]), float(x * e[1] + y * e[4] + z * e[7]),
                  float(x * e[2] + y * e[5] + z * e[8]));
}

void KtDRotatePointTransposed(KtPoint& out, const KtDMatrix3& m, const KtPoint& p) {
    const double x = p.x, y = p.y, z = p.z;
    const double* e = m.m;
    out = KtPoint(float(e[0] * x + e[1] * y + e[2] * z), float(e[3] * x + e[4] * y + e[5] * z),
                  float(e[6] * x + e[7] * y + e[8] * z));
}

void KtDTransformPoint(KtPoint& out, const KtPoint& p, const KtDCoordSystem& m) {
    const double x = p.x, y = p.y, z = p.z;
    const double* e = m.m;
    const double w = x * e[3] + y * e[7] + z * e[11] + e[15];
    out = KtPoint(float((x * e[0] + y * e[4] + z * e[8] + e[12]) / w),
                  float((x * e[1] + y * e[5] + z * e[9] + e[13]) / w),
                  float((x * e[2] + y * e[6] + z * e[10] + e[14]) / w));
}

void KtDTransformPointColumn(KtPoint& out, const KtDCoordSystem& m, const KtPoint& p) {
    const double x = p.x, y = p.y, z = p.z;
    const double* e = m.m;
    const double w = e[12] * x + e[13] * y + e[14] * z + e[15];
    out = KtPoint(float((e[0] * x + e[1] * y + e[2] * z + e[3]) / w),
                  float((e[4] * x + e[5] * y + e[6] * z + e[7]) / w),
                  float((e[8] * x + e[9] * y + e[10] * z + e[11]) / w));
}

void KtDTransformHomogen(double out[4], const double v[4], const KtDCoordSystem& m) {
    double r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = v[0] * m.m[i] + v[1] * m.m[4 + i] + v[2] * m.m[8 + i] + v[3] * m.m[12 + i];
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = r[i];
    }
}

void KtDTransformHomogenColumn(double out[4], const KtDCoordSystem& m, const double v[4]) {
    double r[4];
    for (int i = 0; i < 4; ++i) {
        const double* row = m.m + 4 * i;
        r[i] = row[0] * v[0] + row[1] * v[1] + row[2] * v[2] + row[3] * v[3];
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = r[i];
    }
}

void KtDMatrix3Add(KtDMatrix3& out, const KtDMatrix3& a, const KtDMatrix3& b) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = a.m[k] + b.m[k];
    }
}

void KtDMatrix3Subtract(KtDMatrix3& out, const KtDMatrix3& a, const KtDMatrix3& b) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = a.m[k] - b.m[k];
    }
}

void KtDMatrix3AddScalar(KtDMatrix3& out, const KtDMatrix3& m, double s) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = m.m[k] + s;
    }
}

void KtDMatrix3SubtractScalar(KtDMatrix3& out, const KtDMatrix3& m, double s) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = m.m[k] - s;
    }
}

void KtDMatrix3Scale(KtDMatrix3& out, const KtDMatrix3& m, double s) {
    for (int k = 0; k < 9; ++k) {
        out.m[k] = m.m[k] * s;
    }
}

void KtDCoordSystemAdd(KtDCoordSystem& out, const KtDCoordSystem& a, const KtDCoordSystem& b) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = a.m[k] + b.m[k];
    }
}

void KtDCoordSystemSubtract(KtDCoordSystem& out, const KtDCoordSystem& a, const KtDCoordSystem& b) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = a.m[k] - b.m[k];
    }
}

void KtDCoordSystemAddScalar(KtDCoordSystem& out, const KtDCoordSystem& m, double s) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = m.m[k] + s;
    }
}

void KtDCoordSystemScale(KtDCoordSystem& out, const KtDCoordSystem& m, double s) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = m.m[k] * s;
    }
}

std::ostream& operator<<(std::ostream& stream, const KtDMatrix3& m) {
    printRows(stream, m.m, 3);
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KtDCoordSystem& m) {
    printRows(stream, m.m, 4);
    return stream;
}

double KtDAngleFromSine(double s, double c) {
    const double clamped = s > 1.0 ? 1.0 : (s < -1.0 ? -1.0 : s);
    const double a = std::asin(clamped);
    return c < 0.0 ? 3.141592653589793 - a : a;
}
