// Singular value decomposition of a float matrix (Golub-Kahan-Reinsch in the
// arrangement of LINPACK's xSVDC), with rank and pseudo-inverse.
#include "math/KtSVD.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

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

bool KtSVD::_decompose(const KtFloatMatrix& input, bool wantU, bool wantV, int maxIterations) {
    const int m = _m, n = _n, nu = _nu;
    KtFloatMatrix a = input;
    KtFloatMatrix& U = _u;
    KtFloatMatrix& V = _v;
    float* s = _s.items();
    KtDArray<float> eStore, workStore;
    eStore.resize(n, 0.0f);
    workStore.resize(m, 0.0f);
    float* e = eStore.items();
    float* work = workStore.items();

    // Reduce a to bidiagonal form, the diagonal in s and the superdiagonal in e.
    const int nct = std::min(m - 1, n);
    const int nrt = std::max(0, std::min(n - 2, m));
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
        if (wantU && k < nct) {
            for (int i = k; i < m; ++i) {
                U.at(i, k) = a.at(i, k);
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
            if (wantV) {
                for (int i = k + 1; i < n; ++i) {
                    V.at(i, k) = e[i];
                }
            }
        }
    }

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
        for (int j = nct; j < nu; ++j) {
            for (int i = 0; i < m; ++i) {
                U.at(i, j) = 0.0f;
            }
            U.at(j, j) = 1.0f;
        }
        for (int k = nct - 1; k >= 0; --k) {
            if (s[k] != 0.0f) {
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

    if (wantV) {
        for (int k = n - 1; k >= 0; --k) {
            if (k < nrt && e[k] != 0.0f) {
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

    // Iterate on the bidiagonal until every superdiagonal element is negligible.
    const int pp = p - 1;
    int iterations = 0;
    const float eps = FLT_EPSILON;
    const float tiny = FLT_MIN;
    while (p > 0) {
        // kase 1: s[p-1] is negligible, deflate; kase 2: s[k] is negligible,
        // split; kase 3: e[k-1] is negligible, take a QR step on k .. p-1;
        // kase 4: e[p-2] is negligible, s[p-1] has converged.
        int k;
        int kase;
        for (k = p - 2; k >= 0; --k) {
            if (std::fabs(e[k]) <= tiny + eps * (std::fabs(s[k]) + std::fabs(s[k + 1]))) {
                e[k] = 0.0f;
                break;
            }
        }
        if (k == p - 2) {
            kase = 4;
        } else {
            int ks;
            for (ks = p - 1; ks > k; --ks) {
                const float t = (ks != p ? std::fabs(e[ks]) : 0.0f) +
                                (ks != k + 1 ? std::fabs(e[ks - 1]) : 0.0f);
                if (std::fabs(s[ks]) <= tiny + eps * t) {
                    s[ks] = 0.0f;
                    break;
                }
            }
            if (ks == k) {
                kase = 3;
            } else if (ks == p - 1) {
                kase = 1;
            } else {
                kase = 2;
                k = ks;
            }
        }
        ++k;

        if (kase != 4 && ++iterations > maxIterations) {
            return false;
        }
        switch (kase) {
        case 1: {
            float f = e[p - 2];
            e[p - 2] = 0.0f;
            for (int j = p - 2; j >= k; --j) {
                float t = std::hypot(s[j], f);
                const float cs = s[j] / t;
                const float sn = f / t;
                s[j] = t;
                if (j != k) {
                    f = -sn * e[j - 1];
                    e[j - 1] = cs * e[j - 1];
                }
                if (wantV) {
                    for (int i = 0; i < n; ++i) {
                        t = cs * V.at(i, j) + sn * V.at(i, p - 1);
                        V.at(i, p - 1) = -sn * V.at(i, j) + cs * V.at(i, p - 1);
                        V.at(i, j) = t;
                    }
                }
            }
            break;
        }
        case 2: {
            float f = e[k - 1];
            e[k - 1] = 0.0f;
            for (int j = k; j < p; ++j) {
                float t = std::hypot(s[j], f);
                const float cs = s[j] / t;
                const float sn = f / t;
                s[j] = t;
                f = -sn * e[j];
                e[j] = cs * e[j];
                if (wantU) {
                    for (int i = 0; i < m; ++i) {
                        t = cs * U.at(i, j) + sn * U.at(i, k - 1);
                        U.at(i, k - 1) = -sn * U.at(i, j) + cs * U.at(i, k - 1);
                        U.at(i, j) = t;
                    }
                }
            }
            break;
        }
        case 3: {
            // The Wilkinson shift from the trailing 2x2 block, all scaled.
            const float scale =
                std::max(std::max(std::max(std::max(std::fabs(s[p - 1]), std::fabs(s[p - 2])),
                                           std::fabs(e[p - 2])),
                                  std::fabs(s[k])),
                         std::fabs(e[k]));
            const float sp = s[p - 1] / scale;
            const float spm1 = s[p - 2] / scale;
            const float epm1 = e[p - 2] / scale;
            const float sk = s[k] / scale;
            const float ek = e[k] / scale;
            const float b = ((spm1 + sp) * (spm1 - sp) + epm1 * epm1) / 2.0f;
            const float c = (sp * epm1) * (sp * epm1);
            float shift = 0.0f;
            if (b != 0.0f || c != 0.0f) {
                shift = std::sqrt(b * b + c);
                if (b < 0.0f) {
                    shift = -shift;
                }
                shift = c / (b + shift);
            }
            float f = (sk + sp) * (sk - sp) + shift;
            float g = sk * ek;
            // Chase the bulge down the bidiagonal.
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
                if (wantV) {
                    for (int i = 0; i < n; ++i) {
                        t = cs * V.at(i, j) + sn * V.at(i, j + 1);
                        V.at(i, j + 1) = -sn * V.at(i, j) + cs * V.at(i, j + 1);
                        V.at(i, j) = t;
                    }
                }
                t = std::hypot(f, g);
                cs = f / t;
                sn = g / t;
                s[j] = t;
                f = cs * e[j] + sn * s[j + 1];
                s[j + 1] = -sn * e[j] + cs * s[j + 1];
                g = sn * e[j + 1];
                e[j + 1] = cs * e[j + 1];
                if (wantU && j < m - 1) {
                    for (int i = 0; i < m; ++i) {
                        t = cs * U.at(i, j) + sn * U.at(i, j + 1);
                        U.at(i, j + 1) = -sn * U.at(i, j) + cs * U.at(i, j + 1);
                        U.at(i, j) = t;
                    }
                }
            }
            e[p - 2] = f;
            break;
        }
        default: {
            // Converged: make the singular value positive, then move it down
            // to its place in decreasing order.
            if (s[k] <= 0.0f) {
                s[k] = (s[k] < 0.0f) ? -s[k] : 0.0f;
                if (wantV) {
                    for (int i = 0; i < n; ++i) {
                        V.at(i, k) = -V.at(i, k);
                    }
                }
            }
            while (k < pp) {
                if (s[k] >= s[k + 1]) {
                    break;
                }
                std::swap(s[k], s[k + 1]);
                if (wantV && k < n - 1) {
                    for (int i = 0; i < n; ++i) {
                        std::swap(V.at(i, k + 1), V.at(i, k));
                    }
                }
                if (wantU && k < m - 1 && k + 1 < nu) {
                    for (int i = 0; i < m; ++i) {
                        std::swap(U.at(i, k + 1), U.at(i, k));
                    }
                }
                ++k;
            }
            iterations = 0;
            --p;
            break;
        }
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
