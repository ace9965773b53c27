// Catmull-Rom splines over coordinate systems.
#include "motion/KtCatmullRomSpline.h"

#include <algorithm>

#include "math/KtInterpolate.h"

namespace {

// The quadratic through keys i, i + 1, i + 2 at x, taken about the middle key.
void threePoint(KtCoordSystem& out, const KtArray<float>& t, const KtArray<KtCoordSystem>& p, int i,
                float x) {
    KtInterpolateCoordSystemQuadratic(out, p[i], p[i + 1], p[i + 2], t[i], t[i + 1], t[i + 2], x);
}

} // namespace

template <> void KtCatmullRomSpline<KtCoordSystem>::evaluate(KtCoordSystem& out, float x) const {
    if (!_values)
        return;
    const KtArray<float>& t = _knots;
    const KtArray<KtCoordSystem>& p = *_values;
    // A values array shorter than the knots limits the spline to the knots that have a value.
    const int n = std::min(t.count(), p.count());
    if (n <= 0)
        return;
    if (n == 1) {
        out = p[0];
        return;
    }
    if (n == 2) {
        KtInterpolateCoordSystem(out, p[0], p[1], (x - t[0]) / (t[1] - t[0]));
        return;
    }
    if (n == 3) {
        threePoint(out, t, p, 0, x);
        return;
    }
    int s;
    if (x <= t[2])
        s = 0;
    else if (x >= t[n - 3])
        s = n - 4;
    else {
        int i = 2;
        while (i < n - 4 && !(t[i] <= x && x <= t[i + 1]))
            ++i;
        s = i - 1;
    }
    if (x < t[s + 1]) {
        threePoint(out, t, p, s, x);
        return;
    }
    if (x > t[s + 2]) {
        threePoint(out, t, p, s + 1, x);
        return;
    }
    KtCoordSystem q, r;
    threePoint(q, t, p, s, x);
    threePoint(r, t, p, s + 1, x);
    adjust(q);
    adjust(r);
    KtInterpolateCoordSystem(out, q, r, (x - t[s + 1]) / (t[s + 2] - t[s + 1]));
}
