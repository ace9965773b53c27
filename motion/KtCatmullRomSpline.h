// Non-uniform Catmull-Rom splines through values at ascending knots (the Barry-Goldman form:
// overlapping three-point interpolations blended over each middle segment). The spline passes
// exactly through every knot's value; instantiated for coordinate systems, whose rotations are
// interpolated by rotation vectors.
#pragma once

#include "math/KtCoordSystem.h"
#include "toolkit/KtArray.h"

template <class T> class KtCatmullRomSpline {
public:
    // The knots are copied; values (one per knot, not owned) must outlive the spline.
    KtCatmullRomSpline(const KtArray<float>& knots, const KtArray<T>* values)
        : _knots(knots), _values(values) {}
    KtCatmullRomSpline(const KtCatmullRomSpline&) = default;
    KtCatmullRomSpline& operator=(const KtCatmullRomSpline&) = default;
    virtual ~KtCatmullRomSpline() {}

    // Called on the two intermediate values before they are blended over a middle segment.
    virtual void adjust(T&) const {}

    // The value at x; out is left as it is when the spline has no knot with a value.
    void evaluate(T& out, float x) const;

    const KtArray<float>& knots() const { return _knots; }
    const KtArray<T>* values() const { return _values; }

private:
    KtArray<float> _knots;
    const KtArray<T>* _values; // not owned
};

template <> void KtCatmullRomSpline<KtCoordSystem>::evaluate(KtCoordSystem& out, float x) const;
