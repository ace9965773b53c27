// Algorithms shared by the float and double 3x3 and 4x4 matrices (and the plane rotation by the
// singular value decomposition), written once over the element type and size. Private to the math
// library; every function works in place on row-major arrays of N * N elements and allocates
// nothing.
#pragma once

#include <cmath>
#include <iomanip>
#include <ostream>

namespace KtMatrixOps {

// Turns rows a and b of a matrix with `Stride` elements a row by the angle whose cosine and
// sine are c and s, in the first three columns: a' = c a + s b, b' = c b - s a. Rotating about
// one axis first, in the local frame (pre), is this on the two rows of the other axes.
template <typename T, int Stride> inline void rotateRows(T* m, int a, int b, T c, T s) {
    for (int k = 0; k < 3; ++k) {
        const T ra = m[Stride * a + k], rb = m[Stride * b + k];
        m[Stride * a + k] = c * ra + s * rb;
        m[Stride * b + k] = c * rb - s * ra;
    }
}

// The same on columns a and b of the first `rows` rows of a matrix with `stride` elements a
// row: a' = c a + s b, b' = c b - s a. Rotating about one axis after the matrix, in the parent
// frame (post), and the Givens rotations of the singular value decomposition.
template <typename T>
inline void rotateColumns(T* m, int stride, int rows, int a, int b, T c, T s) {
    for (int r = 0; r < rows; ++r) {
        T* row = m + stride * r;
        const T ca = row[a], cb = row[b];
        row[a] = c * ca + s * cb;
        row[b] = c * cb - s * ca;
    }
}

template <typename T, int Stride, int Rows>
inline void rotateColumns(T* m, int a, int b, T c, T s) {
    rotateColumns(m, Stride, Rows, a, b, c, s);
}

// out = x * y for distinct arrays.
template <typename T, int N>
inline void multiplyDistinct(T* __restrict out, const T* __restrict x, const T* __restrict y) {
    for (int i = 0; i < N; ++i) {
        const T* row = x + N * i;
        for (int j = 0; j < N; ++j) {
            T sum = row[0] * y[j];
            for (int k = 1; k < N; ++k) {
                sum += row[k] * y[N * k + j];
            }
            out[N * i + j] = sum;
        }
    }
}

// out = x * y; out may be x or y.
template <typename T, int N> inline void multiply(T* out, const T* x, const T* y) {
    T r[N * N];
    multiplyDistinct<T, N>(r, x, y);
    for (int k = 0; k < N * N; ++k) {
        out[k] = r[k];
    }
}

// out = src transposed; out may be src.
template <typename T, int N> inline void transpose(T* out, const T* src) {
    T s[N * N];
    for (int k = 0; k < N * N; ++k) {
        s[k] = src[k];
    }
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            out[N * i + j] = s[N * j + i];
        }
    }
}

// Row vector times 4x4 matrix: out = v * m; out may be v.
template <typename T> inline void transformRow4(T out[4], const T v[4], const T* m) {
    T r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = v[0] * m[i] + v[1] * m[4 + i] + v[2] * m[8 + i] + v[3] * m[12 + i];
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = r[i];
    }
}

// 4x4 matrix times column vector: out = m * v; out may be v.
template <typename T> inline void transformColumn4(T out[4], const T* m, const T v[4]) {
    T r[4];
    for (int i = 0; i < 4; ++i) {
        const T* row = m + 4 * i;
        r[i] = row[0] * v[0] + row[1] * v[1] + row[2] * v[2] + row[3] * v[3];
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = r[i];
    }
}

// Determinant of a square selection of rows and columns of a 4x4 matrix, expanded along its
// first selected row.
template <typename T>
T selectionDeterminant(const T* m, const int* rows, const int* columns, int n) {
    if (n == 1) {
        return m[4 * rows[0] + columns[0]];
    }
    T sum = T(0);
    int rest[4];
    for (int k = 0; k < n; ++k) {
        int count = 0;
        for (int c = 0; c < n; ++c) {
            if (c != k) {
                rest[count++] = columns[c];
            }
        }
        const T term = m[4 * rows[0] + columns[k]] * selectionDeterminant(m, rows + 1, rest, n - 1);
        sum += (k % 2 == 0) ? term : -term;
    }
    return sum;
}

template <typename T> T determinant4(const T* m) {
    const int all[4] = {0, 1, 2, 3};
    return selectionDeterminant(m, all, all, 4);
}

// The signed minor of element (i, j) of a 4x4 matrix.
template <typename T> T cofactor4(const T* m, int i, int j) {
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
    const T minor = selectionDeterminant(m, rows, columns, 3);
    return ((i + j) % 2 == 0) ? minor : -minor;
}

// The upper-left 3x3 block of a 4x4 matrix, and back.
template <typename T> inline void getBlock3(T* out3, const T* m4) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out3[3 * i + j] = m4[4 * i + j];
        }
    }
}

template <typename T> inline void setBlock3(T* m4, const T* in3) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m4[4 * i + j] = in3[3 * i + j];
        }
    }
}

// Every element equal (so a NaN anywhere makes the matrices differ).
template <typename T, int N> bool equal(const T* a, const T* b) {
    for (int k = 0; k < N * N; ++k) {
        if (!(a[k] == b[k])) {
            return false;
        }
    }
    return true;
}

template <typename T, int N> bool hasNaN(const T* m) {
    for (int k = 0; k < N * N; ++k) {
        if (std::isnan(m[k])) {
            return true;
        }
    }
    return false;
}

// The aligned form of operator<<: rows in brackets, columns 14 wide.
template <typename T, int N> void printAligned(std::ostream& stream, const T* m) {
    stream << "[\n";
    for (int r = 0; r < N; ++r) {
        if (r > 0) {
            stream << "\n ";
        }
        stream << '[';
        for (int c = 0; c < N; ++c) {
            stream << std::setw(14) << static_cast<double>(m[N * r + c]) << "  ";
        }
        stream << ']';
    }
    stream << "\n]";
    stream.flush();
}

// The plain form of printOn: one indented row a line.
template <typename T, int N> void printPlain(std::ostream& stream, const T* m) {
    stream << "[\n";
    for (int r = 0; r < N; ++r) {
        stream << "  [ ";
        for (int c = 0; c < N; ++c) {
            stream << static_cast<double>(m[N * r + c]) << ' ';
        }
        stream << "]\n";
    }
    stream << "\n]";
}

} // namespace KtMatrixOps
