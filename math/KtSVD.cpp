// Singular value decomposition of a float matrix (Golub-Kahan-Reinsch in the
// arrangement of LINPACK's xSVDC), with rank and pseudo-inverse.
#include "math/KtSVD.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "math/KtMatrixOps.h"

KtFloatMatrix::KtFloatMatrix(int rowCount, int columnCount) : rows(rowCount), columns(columnCount) {
    if (rowCount > 0 && columnCount > 0) {
        elements.resize(rowCount * columnCount, 0.0f);
    }
}

namespace {

bool isIdentityWithin(const KtFloatMatrix& a, float tolerance) {
    for (int i = 0; i < a.rows; ++i) {
        for (int j = 0; j < a.columns; ++j) {
            const float expected = (i == j) ? 1.0f : 0.0f;
            if (!(std::fabs(a.at(i, j) - expected) <= tolerance)) {
                return false;
            }
        }
    }
    return true;
}

void setIdentity(KtFloatMatrix& a) {
    for (int i = 0; i < a.rows; ++i) {
        for (int j = 0; j < a.columns; ++j) {
            a.at(i, j) = (i == j) ? 1.0f : 0.0f;
        }
    }
}

void setZero(KtDArray<float>& values) {
    for (int k = 0; k < values.count(); ++k) {
        values[k] = 0.0f;
    }
}

} // namespace

KtSVD::KtSVD(const KtFloatMatrix& a, bool thin, bool wantU, bool wantV, KtMessageList* messages,
             int maxIterations)
    : _m(a.rows), _n(a.columns), _nu(0), _thin(thin), _valid(true) {
    KtMessageList* list = messages ? messages : &KtDefaultMessageList;
    const int m = std::max(_m, 0), n = std::max(_n, 0);
    _nu = thin ? std::min(m, n) : m;
    _u = KtFloatMatrix(m, _nu);
    _v = KtFloatMatrix(n, n);
    const int sCount = std::min(m + 1, n);
    if (sCount > 0) {
        _s.resize(sCount, 0.0f);
    }

    const long long expected = static_cast<long long>(m) * n;
    if (_m < 0 || _n < 0 || a.elements.count() != expected) {
        list->error("Singular value decomposition of a %d x %d matrix given %d elements.", _m, _n,
                    a.elements.count());
        _valid = false;
        return;
    }
    for (int k = 0; k < a.elements.count(); ++k) {
        if (!std::isfinite(a.elements[k])) {
            list->error("Singular value decomposition of a matrix with an element that is not "
                        "finite (row %d, column %d).",
                        k / n + 1, k % n + 1);
            _valid = false;
            _clear();
            return;
        }
    }
    if (m == 0 || n == 0) {
        return;
    }
    if (thin && isIdentityWithin(a, 1e-6f)) {
        // Nothing to iterate: the singular values of the identity are all 1.
        for (int k = 0; k < _s.count(); ++k) {
            _s[k] = 1.0f;
        }
        setIdentity(_v);
        if (m >= n) {
            _u = a;
        } else {
            setIdentity(_u);
        }
        return;
    }
    if (!_decompose(a, wantU, wantV, maxIterations)) {
        list->error("Singular value decomposition did not converge in %d iterations.",
                    maxIterations);
        _valid = false;
        _clear();
    }
}

void KtSVD::_clear() {
    setZero(_s);
    setZero(_u.elements);
    setZero(_v.elements);
}

namespace {

// The working state of one decomposition: the m x n matrix being reduced, the bidiagonal it
// becomes (diagonal s, superdiagonal e) and the transforms gathered on the way (null when the
// caller does not want them; U has nu columns).
struct Bidiagonal {
    int m, n, nu;
    float* s;
    float* e;
    KtFloatMatrix* U;
    KtFloatMatrix* V;
};

// The plane rotation of columns j and k of the first `rows` rows:
// (x_j, x_k) := (cs x_j + sn x_k, -sn x_j + cs x_k).
void rotateColumns(KtFloatMatrix& x, int rows, int j, int k, float cs, float sn) {
    KtMatrixOps::rotateColumns(x.elements.items(), x.columns, rows, j, k, cs, sn);
}

// Householder reductions of a to bidiagonal form, alternately from the left (column k) and
// from the right (row k); the reflection vectors are kept in U and V for their generation.
void bidiagonalize(KtFloatMatrix& a, Bidiagonal& b, float* work, int nct, int nrt) {
    const int m = b.m, n = b.n;
    float* s = b.s;
    float* e = b.e;
    for (int k = 0; k < std::max(nct, nrt); ++k) {
        if (k < nct) {
            // The column reflection: s[k] is the 2-norm of the k-th column
            // from the diagonal down.
            s[k] = 0.0f;
            for (int i = k; i < m; ++i) {
                s[k] = std::hypot(s[k], a.at(i, k));
            }
            if (s[k] != 0.0f) {
                if (a.at(k, k) < 0.0f) {
                    s[k] = -s[k];
                }
                for (int i = k; i < m; ++i) {
                    a.at(i, k) /= s[k];
                }
                a.at(k, k) += 1.0f;
            }
            s[k] = -s[k];
        }
        for (int j = k + 1; j < n; ++j) {
            if (k < nct && s[k] != 0.0f) {
                float t = 0.0f;
                for (int i = k; i < m; ++i) {
                    t += a.at(i, k) * a.at(i, j);
                }
                t = -t / a.at(k, k);
                for (int i = k; i < m; ++i) {
                    a.at(i, j) += t * a.at(i, k);
                }
            }
            // The k-th row for the row reflection.
            e[j] = a.at(k, j);
        }
        if (b.U && k < nct) {
            for (int i = k; i < m; ++i) {
                b.U->at(i, k) = a.at(i, k);
            }
        }
        if (k < nrt) {
            // The row reflection: e[k] is the 2-norm of the row right of the
            // superdiagonal.
            e[k] = 0.0f;
            for (int i = k + 1; i < n; ++i) {
                e[k] = std::hypot(e[k], e[i]);
            }
            if (e[k] != 0.0f) {
                if (e[k + 1] < 0.0f) {
                    e[k] = -e[k];
                }
                for (int i = k + 1; i < n; ++i) {
                    e[i] /= e[k];
                }
                e[k + 1] += 1.0f;
            }
            e[k] = -e[k];
            if (k + 1 < m && e[k] != 0.0f) {
                for (int i = k + 1; i < m; ++i) {
                    work[i] = 0.0f;
                }
                for (int j = k + 1; j < n; ++j) {
                    for (int i = k + 1; i < m; ++i) {
                        work[i] += e[j] * a.at(i, j);
                    }
                }
                for (int j = k + 1; j < n; ++j) {
                    const float t = -e[j] / e[k + 1];
                    for (int i = k + 1; i < m; ++i) {
                        a.at(i, j) += t * work[i];
                    }
                }
            }
            if (b.V) {
                for (int i = k + 1; i < n; ++i) {
                    b.V->at(i, k) = e[i];
                }
            }
        }
    }
}

// U from the column reflections kept in it, last reflection first.
void generateU(Bidiagonal& b, int nct) {
    KtFloatMatrix& U = *b.U;
    const int m = b.m, nu = b.nu;
    for (int j = nct; j < nu; ++j) {
        for (int i = 0; i < m; ++i) {
            U.at(i, j) = 0.0f;
        }
        U.at(j, j) = 1.0f;
    }
    for (int k = nct - 1; k >= 0; --k) {
        if (b.s[k] != 0.0f) {
            for (int j = k + 1; j < nu; ++j) {
                float t = 0.0f;
                for (int i = k; i < m; ++i) {
                    t += U.at(i, k) * U.at(i, j);
                }
                t = -t / U.at(k, k);
                for (int i = k; i < m; ++i) {
                    U.at(i, j) += t * U.at(i, k);
                }
            }
            for (int i = k; i < m; ++i) {
                U.at(i, k) = -U.at(i, k);
            }
            U.at(k, k) = 1.0f + U.at(k, k);
            for (int i = 0; i < k; ++i) {
                U.at(i, k) = 0.0f;
            }
        } else {
            for (int i = 0; i < m; ++i) {
                U.at(i, k) = 0.0f;
            }
            U.at(k, k) = 1.0f;
        }
    }
}

// V from the row reflections kept in it, last reflection first.
void generateV(Bidiagonal& b, int nrt) {
    KtFloatMatrix& V = *b.V;
    const int n = b.n;
    for (int k = n - 1; k >= 0; --k) {
        if (k < nrt && b.e[k] != 0.0f) {
            for (int j = k + 1; j < n; ++j) {
                float t = 0.0f;
                for (int i = k + 1; i < n; ++i) {
                    t += V.at(i, k) * V.at(i, j);
                }
                t = -t / V.at(k + 1, k);
                for (int i = k + 1; i < n; ++i) {
                    V.at(i, j) += t * V.at(i, k);
                }
            }
        }
        for (int i = 0; i < n; ++i) {
            V.at(i, k) = 0.0f;
        }
        V.at(k, k) = 1.0f;
    }
}

// What the iteration does next with the leading p x p block.
enum class Step {
    Deflate,  // s[p-1] is negligible: chase e[p-2] out
    Split,    // s[k-1] is negligible: chase e[k-1] out and split there
    QrStep,   // e[k-1] is negligible: a shifted QR step on k .. p-1
    Converged // e[p-2] is negligible: s[p-1] has converged
};

// Finds the next step and the first index k of the block it works on; negligible elements are
// set to zero.
Step nextStep(Bidiagonal& b, int p, int* first) {
    float* s = b.s;
    float* e = b.e;
    const float eps = FLT_EPSILON;
    const float tiny = FLT_MIN;
    int k;
    Step step;
    for (k = p - 2; k >= 0; --k) {
        if (std::fabs(e[k]) <= tiny + eps * (std::fabs(s[k]) + std::fabs(s[k + 1]))) {
            e[k] = 0.0f;
            break;
        }
    }
    if (k == p - 2) {
        step = Step::Converged;
    } else {
        int ks;
        for (ks = p - 1; ks > k; --ks) {
            const float t =
                (ks != p ? std::fabs(e[ks]) : 0.0f) + (ks != k + 1 ? std::fabs(e[ks - 1]) : 0.0f);
            if (std::fabs(s[ks]) <= tiny + eps * t) {
                s[ks] = 0.0f;
                break;
            }
        }
        if (ks == k) {
            step = Step::QrStep;
        } else if (ks == p - 1) {
            step = Step::Deflate;
        } else {
            step = Step::Split;
            k = ks;
        }
    }
    *first = k + 1;
    return step;
}

void deflate(Bidiagonal& b, int k, int p) {
    float* s = b.s;
    float* e = b.e;
    float f = e[p - 2];
    e[p - 2] = 0.0f;
    for (int j = p - 2; j >= k; --j) {
        const float t = std::hypot(s[j], f);
        const float cs = s[j] / t;
        const float sn = f / t;
        s[j] = t;
        if (j != k) {
            f = -sn * e[j - 1];
            e[j - 1] = cs * e[j - 1];
        }
        if (b.V) {
            rotateColumns(*b.V, b.n, j, p - 1, cs, sn);
        }
    }
}

void split(Bidiagonal& b, int k, int p) {
    float* s = b.s;
    float* e = b.e;
    float f = e[k - 1];
    e[k - 1] = 0.0f;
    for (int j = k; j < p; ++j) {
        const float t = std::hypot(s[j], f);
        const float cs = s[j] / t;
        const float sn = f / t;
        s[j] = t;
        f = -sn * e[j];
        e[j] = cs * e[j];
        if (b.U) {
            rotateColumns(*b.U, b.m, j, k - 1, cs, sn);
        }
    }
}

// One QR step with the Wilkinson shift from the trailing 2x2 block, chasing the bulge down
// the bidiagonal.
void qrStep(Bidiagonal& b, int k, int p) {
    float* s = b.s;
    float* e = b.e;
    const float scale = std::max(
        std::max(std::max(std::max(std::fabs(s[p - 1]), std::fabs(s[p - 2])), std::fabs(e[p - 2])),
                 std::fabs(s[k])),
        std::fabs(e[k]));
    const float sp = s[p - 1] / scale;
    const float spm1 = s[p - 2] / scale;
    const float epm1 = e[p - 2] / scale;
    const float sk = s[k] / scale;
    const float ek = e[k] / scale;
    const float bb = ((spm1 + sp) * (spm1 - sp) + epm1 * epm1) / 2.0f;
    const float c = (sp * epm1) * (sp * epm1);
    float shift = 0.0f;
    if (bb != 0.0f || c != 0.0f) {
        shift = std::sqrt(bb * bb + c);
        if (bb < 0.0f) {
            shift = -shift;
        }
        shift = c / (bb + shift);
    }
    float f = (sk + sp) * (sk - sp) + shift;
    float g = sk * ek;
    for (int j = k; j < p - 1; ++j) {
        float t = std::hypot(f, g);
        float cs = f / t;
        float sn = g / t;
        if (j != k) {
            e[j - 1] = t;
        }
        f = cs * s[j] + sn * e[j];
        e[j] = cs * e[j] - sn * s[j];
        g = sn * s[j + 1];
        s[j + 1] = cs * s[j + 1];
        if (b.V) {
            rotateColumns(*b.V, b.n, j, j + 1, cs, sn);
        }
        t = std::hypot(f, g);
        cs = f / t;
        sn = g / t;
        s[j] = t;
        f = cs * e[j] + sn * s[j + 1];
        s[j + 1] = -sn * e[j] + cs * s[j + 1];
        g = sn * e[j + 1];
        e[j + 1] = cs * e[j + 1];
        if (b.U && j < b.m - 1) {
            rotateColumns(*b.U, b.m, j, j + 1, cs, sn);
        }
    }
    e[p - 2] = f;
}

// A converged singular value: made positive, then moved down to its place in decreasing order
// (pp is the index of the last value).
void settle(Bidiagonal& b, int k, int pp) {
    float* s = b.s;
    if (s[k] <= 0.0f) {
        s[k] = (s[k] < 0.0f) ? -s[k] : 0.0f;
        if (b.V) {
            for (int i = 0; i < b.n; ++i) {
                b.V->at(i, k) = -b.V->at(i, k);
            }
        }
    }
    while (k < pp) {
        if (s[k] >= s[k + 1]) {
            break;
        }
        std::swap(s[k], s[k + 1]);
        if (b.V && k < b.n - 1) {
            for (int i = 0; i < b.n; ++i) {
                std::swap(b.V->at(i, k + 1), b.V->at(i, k));
            }
        }
        if (b.U && k < b.m - 1 && k + 1 < b.nu) {
            for (int i = 0; i < b.m; ++i) {
                std::swap(b.U->at(i, k + 1), b.U->at(i, k));
            }
        }
        ++k;
    }
}

} // namespace

bool KtSVD::_decompose(const KtFloatMatrix& input, bool wantU, bool wantV, int maxIterations) {
    const int m = _m, n = _n;
    KtFloatMatrix a = input;
    KtDArray<float> eStore, workStore;
    eStore.resize(n, 0.0f);
    workStore.resize(m, 0.0f);
    Bidiagonal b{
        m, n, _nu, _s.items(), eStore.items(), wantU ? &_u : nullptr, wantV ? &_v : nullptr};
    float* s = b.s;
    float* e = b.e;

    // Reduce a to bidiagonal form, the diagonal in s and the superdiagonal in e.
    const int nct = std::min(m - 1, n);
    const int nrt = std::max(0, std::min(n - 2, m));
    bidiagonalize(a, b, workStore.items(), nct, nrt);

    // The bidiagonal matrix of order p.
    int p = std::min(n, m + 1);
    if (nct < n) {
        s[nct] = a.at(nct, nct);
    }
    if (m < p) {
        s[p - 1] = 0.0f;
    }
    if (nrt + 1 < p) {
        e[nrt] = a.at(nrt, p - 1);
    }
    e[p - 1] = 0.0f;

    if (wantU) {
        generateU(b, nct);
    }
    if (wantV) {
        generateV(b, nrt);
    }

    // Iterate on the bidiagonal until every superdiagonal element is negligible.
    const int pp = p - 1;
    int iterations = 0;
    while (p > 0) {
        int k;
        const Step step = nextStep(b, p, &k);
        if (step != Step::Converged && ++iterations > maxIterations) {
            return false;
        }
        switch (step) {
        case Step::Deflate:
            deflate(b, k, p);
            break;
        case Step::Split:
            split(b, k, p);
            break;
        case Step::QrStep:
            qrStep(b, k, p);
            break;
        case Step::Converged:
            settle(b, k, pp);
            iterations = 0;
            --p;
            break;
        }
    }
    return true;
}

int KtSVD::rank(float& tolerance) const {
    tolerance = 0.0f;
    const int count = std::min(_m, _n);
    if (!_valid || count <= 0) {
        return 0;
    }
    tolerance = static_cast<float>(std::max(_m, _n)) * _s[0] * FLT_EPSILON;
    int r = 0;
    for (int k = 0; k < count; ++k) {
        if (_s[k] > tolerance) {
            ++r;
        }
    }
    return r;
}

int KtSVD::rank() const {
    float tolerance;
    return rank(tolerance);
}

KtFloatMatrix* KtSVD::pseudoInverse(bool useTolerance) const {
    KtFloatMatrix* result = new KtFloatMatrix(std::max(_n, 0), std::max(_m, 0));
    float tolerance;
    if (rank(tolerance) == 0) {
        return result;
    }
    const int count = std::min(_n, _nu);
    KtDArray<float> inverse;
    inverse.resize(count, 0.0f);
    for (int k = 0; k < count; ++k) {
        const bool zero = useTolerance ? (tolerance > std::fabs(_s[k])) : (_s[k] == 0.0f);
        inverse[k] = zero ? 0.0f : static_cast<float>(1.0 / _s[k]);
    }
    for (int i = 0; i < _n; ++i) {
        for (int j = 0; j < _m; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < count; ++k) {
                sum += _v.at(i, k) * inverse[k] * _u.at(j, k);
            }
            result->at(i, j) = sum;
        }
    }
    return result;
}
