// The six one-dimensional search methods. Each moves the values along a unit direction from
// lineOrigin, evaluating the error kernel of the family, and leaves the step taken. Every
// halving, doubling and bracketing loop stops after KpSearch::kMaxLineEvaluations evaluations,
// and a step that is not a finite number becomes the best point evaluated.
#include <algorithm>
#include <cmath>

#include "solver/KpSearch.h"

namespace {

// kC is 1 - kG and also kG squared, so a bracket cut at both fractions can shrink by kG and reuse
// one of its two inner points.
const double kG = 0.618034;
const double kC = 0.381966;

// Trials along the line with the best point seen so far.
class LineTrials {
public:
    LineTrials(KpSearch& search, KpKernelFamily family, KpDoubleVector& values,
               const KpDoubleVector& d, double e0, double priorWeight, const KpDoubleVector* prior)
        : _search(search), _family(family), _x(values), _d(d), _prior(prior),
          _priorWeight(priorWeight), _bestE(e0) {
        // Every trial distance is measured from this point, so values must hold the point whose
        // error is e0 when the object is built.
        search.lineOrigin = values;
    }

    double operator()(double t) {
        moveTo(t);
        // This count only feeds exhausted(); the search's own errorEvaluationCount is raised
        // separately, by those methods that keep it.
        ++_evaluations;
        double e = KpFamilyError(_family, _search.root, _x, *_search.variables, _prior,
                                 _search.settings.hardLimitWeight, _priorWeight);
        // A NaN or infinite error can never become the best point, while a non-finite e0 gives way
        // to the first finite trial.
        if (std::isfinite(e) && std::isfinite(t) && (!std::isfinite(_bestE) || e < _bestE)) {
            _bestE = e;
            _bestT = t;
        }
        return e;
    }

    bool exhausted() const { return _evaluations >= KpSearch::kMaxLineEvaluations; }

    // A finite step is kept even if some trial had a lower error, and the error at the final point
    // is not evaluated here. If no trial beat e0, the fallback is step 0, which restores the
    // origin.
    void finish(double& step) {
        if (!std::isfinite(step))
            step = _bestT;
        moveTo(step);
    }

private:
    // Positions are computed from the origin rather than from the previous trial, so trials can
    // come in any order without rounding building up.
    void moveTo(double t) {
        const KpDoubleVector& o = _search.lineOrigin;
        for (int i = 0; i < _x.n; ++i)
            _x.values[i] = o.values[i] + t * _d.values[i];
    }

    KpSearch& _search;
    KpKernelFamily _family;
    KpDoubleVector& _x;
    const KpDoubleVector& _d;
    const KpDoubleVector* _prior;
    double _priorWeight;
    double _bestE;
    double _bestT = 0.0;
    int _evaluations = 0;
};

// The vertex of the parabola through the last three points of an expansion whose gaps double.
double expansionVertex(double h, double delta, double epp, double ep, double e) {
    return h - delta * (4 * (epp - ep) + 5 * (e - ep)) / (4 * (2 * (epp - ep) + (e - ep)));
}

// Where the error is still falling past the first trial step h (errors e0 at 0, e1 at h): steps
// out with doubling gaps while the fall keeps up, and gives the vertex of the parabola through
// the last three points; each trial is counted as a concave-down evaluation.
double expandDownhill(LineTrials& trial, KpSearch& search, double h, double e0, double e1) {
    double epp = e0, ep = e1;
    double delta = 2 * h;
    h = 3 * h;
    double e = trial(h);
    ++search.errorEvaluationCount;
    ++search.concaveDownEvaluationCount;
    // The test holds while the parabola's vertex lies at or beyond h. Since the errors have not
    // risen up to ep, leaving through this test means the denominator in expansionVertex is
    // positive and the vertex lies before h. A NaN error also ends the loop.
    while (5 * (e - ep) <= 4 * (ep - epp) && !trial.exhausted()) {
        delta = 2 * delta;
        h = h + delta;
        epp = ep;
        ep = e;
        e = trial(h);
        ++search.errorEvaluationCount;
        ++search.concaveDownEvaluationCount;
    }
    return expansionVertex(h, delta, epp, ep, e);
}

} // namespace

void KpSearch::lineSearchGolden(KpKernelFamily family, KpDoubleVector& values,
                                const KpDoubleVector& d, double e0, double& step,
                                double priorWeight, const KpDoubleVector* prior) {
    LineTrials trial(*this, family, values, d, e0, priorWeight, prior);
    const double tau = settings.lineTolerance;
    double h = step;
    double a, ea, w;
    double e1 = trial(h);
    if (e1 < e0) {
        // From here on the bracket is described by its width w and its lower inner point a, which
        // sits kC * w above the lower end.
        a = h, ea = e1, w = h * (1 / kG);
        if (w > tau) {
            while (!trial.exhausted()) {
                // Growing w by 1.618 before the trial puts t at the bracket's upper end while the
                // lower end stays at 0. With h = 1, w becomes 2.618 and t = 1 + 1.618 = 2.618. If
                // the error falls there, t becomes the inner point of the next, wider bracket.
                w = w * (kG / kC);
                double t = a + kG * w;
                double et = trial(t);
                if (et < ea && w > tau) {
                    a = t, ea = et;
                    continue;
                }
                break;
            }
        } else {
            a = 0, ea = e0;
        }
    } else {
        w = h * (1 / kC), a = h, ea = e1;
        if (e1 > e0) {
            while (!trial.exhausted()) {
                if (w <= tau)
                    break;
                // The bracket shrinks towards 0: the old inner point becomes the upper end and a
                // new inner point is tried at kC of the new width.
                w = kC * w;
                a = kC * w;
                ea = trial(a);
                if (ea <= e0)
                    break;
            }
        }
    }
    // The upper inner point, kG * w above the lower end. With w = 2.618 and a = 1 it is 1.618.
    double m = a + (kG - kC) * w;
    double em = trial(m);
    while (w > tau && !trial.exhausted()) {
        // w must shrink first, because both new points are placed by the new width. Each pass
        // costs one trial: the surviving inner point changes role and only the other is evaluated.
        w = kG * w;
        if (em > ea) {
            double t = a - (kG - kC) * w;
            double et = trial(t);
            m = a, em = ea, a = t, ea = et;
        } else {
            double t = m + (kG - kC) * w;
            double et = trial(t);
            a = m, ea = em, m = t, em = et;
        }
    }
    step = a;
    trial.finish(step);
}

void KpSearch::lineSearchExpandParabola(KpKernelFamily family, KpDoubleVector& values,
                                        const KpDoubleVector& d, double e0, double& step,
                                        double priorWeight, const KpDoubleVector* prior) {
    LineTrials trial(*this, family, values, d, e0, priorWeight, prior);
    const double eps = settings.stepTolerance / 3;
    double h = 1.5 * step;
    step = h;
    double e1 = trial(h);
    ++errorEvaluationCount;
    if (e1 > e0) {
        ++concaveUpCount;
        // far holds the error at 2h throughout the halving and is never below e0, which the
        // parabola formula below depends on.
        double far = e1;
        h = h / 2;
        double eh = trial(h);
        ++errorEvaluationCount;
        ++concaveUpEvaluationCount;
        while (eh >= e0 && h > eps && !trial.exhausted()) {
            far = eh;
            h = h / 2;
            eh = trial(h);
            ++errorEvaluationCount;
            ++concaveUpEvaluationCount;
        }
        // No lower error was found, so half the last distance is taken untested. Writing the test
        // as a negation sends a NaN eh here too.
        if (h <= eps || !(eh < e0))
            step = h / 2;
        else
            step = h * (3 * (e0 - eh) + (far - eh)) / (2 * ((far - eh) + (e0 - eh)));
    } else {
        ++concaveDownCount;
        step = expandDownhill(trial, *this, h, e0, e1);
    }
    trial.finish(step);
}

void KpSearch::lineSearchParabola(KpKernelFamily family, KpDoubleVector& values,
                                  const KpDoubleVector& d, double e0, double& step,
                                  double priorWeight, const KpDoubleVector* prior) {
    LineTrials trial(*this, family, values, d, e0, priorWeight, prior);
    double h = step;
    double e1 = trial(h);
    double e2 = trial(2 * h);
    // The vertex through 0, h and 2h: errors 2.25, 0.25 and 0.25 at h = 1 give 6 / 4 = 1.5. Errors
    // on a straight line make the divisor 0; 4, 2, 0 gives infinity, and finish then takes the
    // best trial, 2h.
    step = h * (3 * (e0 - e1) + (e2 - e1)) / (2 * ((e2 - e1) + (e0 - e1)));
    trial.finish(step);
}

void KpSearch::lineSearchSlope(KpKernelFamily family, KpDoubleVector& values,
                               const KpDoubleVector& d, double slope2, double e0, double& step,
                               double priorWeight, const KpDoubleVector* prior) {
    LineTrials trial(*this, family, values, d, e0, priorWeight, prior);
    double h = step;
    double s = slope2 * h;
    double e1 = trial(h);
    ++errorEvaluationCount;
    // With a downhill slope this is true exactly when the parabola through e0, its slope and e1
    // has its vertex before h. For e0 = 1, s = -4, e1 = 1 and h = 2 the step is 2 * 2 / 4 = 1.
    if (e1 - e0 - s / 2 > 0) {
        ++concaveUpCount;
        step = -(s / 2) * h / (e1 - e0 - s);
    } else {
        ++concaveDownCount;
        step = expandDownhill(trial, *this, h, e0, e1);
    }
    // The guard lets a negative infinity reach finish; max would turn it into 1e-14 and hide it.
    if (std::isfinite(step))
        step = std::max(step, 1e-14);
    trial.finish(step);
}

void KpSearch::lineSearchBrent(KpKernelFamily family, KpDoubleVector& values,
                               const KpDoubleVector& d, double e0, double& step, double priorWeight,
                               const KpDoubleVector* prior) {
    LineTrials trial(*this, family, values, d, e0, priorWeight, prior);
    auto eval = [&](double t) {
        ++errorEvaluationCount;
        return trial(t);
    };
    double h = step / 2;
    step = h;
    double e1 = eval(h);
    double a, b, m, em;
    if (e1 < e0) {
        a = 0, m = h, em = e1;
        // Doubles until the error rises, leaving the minimum bracketed by a and b with m between
        // them.
        for (;;) {
            double t = 2 * m;
            double et = eval(t);
            if (et > em || trial.exhausted()) {
                b = t;
                break;
            }
            a = m, m = t, em = et;
        }
    } else {
        a = 0, b = h;
        for (;;) {
            m = b / 2;
            em = eval(m);
            if (em < e0 || trial.exhausted())
                break;
            b = m;
        }
    }
    // x is the best point so far, w and v the earlier ones used for the parabola. e starts at 0,
    // so the first pass takes a golden section step.
    double x = m, w = m, v = m, fx = em, fw = em, fv = em, e = 0, dd = 0;
    for (int it = 0; it < 9; ++it) {
        double xm = (a + b) / 2;
        double tol1 = 0.0002 * std::fabs(x) + 1e-10, tol2 = 2 * tol1;
        // Stops when the farther bracket end is within tol2 of x.
        if (std::fabs(x - xm) <= tol2 - (b - a) / 2)
            break;
        bool golden = true;
        if (std::fabs(e) > tol1) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0)
                p = -p;
            q = std::fabs(q);
            double eOld = e;
            e = dd;
            // The parabola's step is used only if it is shorter than half the step before last and
            // lands inside the bracket; otherwise the golden section cuts the larger side.
            if (!(std::fabs(p) >= std::fabs(q * eOld / 2) || q * (a - x) > p || p >= q * (b - x))) {
                dd = p / q;
                double u = x + dd;
                if (u - a < tol2 || b - u < tol2)
                    dd = xm - x >= 0 ? tol1 : -tol1;
                golden = false;
            }
        }
        if (golden) {
            e = x >= xm ? a - x : b - x;
            dd = kC * e;
        }
        // Moves at least tol1, since closer points would differ too little in error to compare.
        double u = std::fabs(dd) >= tol1 ? x + dd : x + (dd >= 0 ? tol1 : -tol1);
        double fu = eval(u);
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w, fv = fw, w = u, fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u, fv = fu;
            }
        }
    }
    step = std::isfinite(x) ? std::max(x, 1e-14) : x;
    trial.finish(step);
}

void KpSearch::lineSearchBacktrack(KpKernelFamily family, KpDoubleVector& values,
                                   const KpDoubleVector& d, double e0, double slope2,
                                   double directionNorm, double& step, double priorWeight,
                                   const KpDoubleVector* prior) {
    LineTrials trial(*this, family, values, d, e0, priorWeight, prior);
    const double eps = settings.stepTolerance / 3;
    // The incoming step is ignored. lambda is the fraction of l being tried, and s, the error
    // change the slope predicts over l, must be negative for the fits below.
    double l = std::min(0.1, directionNorm);
    step = l;
    double s = slope2 * l;
    double lambda = 1.0, lambda2 = 0.0, e2 = 0.0;
    for (;;) {
        double t = l * lambda;
        ++errorEvaluationCount;
        double e = trial(t);
        if (t < eps || e <= e0 + 0.0001 * lambda * s || trial.exhausted())
            break;
        double next;
        if (lambda == 1.0) {
            // The minimum of the parabola through e0, its slope and the failed trial: with e0 = 1,
            // s = -1 and e = 2, next is 0.25.
            next = -s / (2 * (e - e0 - s));
        } else {
            double r1 = e - e0 - lambda * s, r2 = e2 - e0 - lambda2 * s;
            // A and B are the cubic and square coefficients of the curve through e0, its slope and
            // the last two trials; next is its minimum, held to at most half of lambda.
            double A = (r1 / (lambda * lambda) - r2 / (lambda2 * lambda2)) / (lambda - lambda2);
            double B = (-lambda2 * r1 / (lambda * lambda) + lambda * r2 / (lambda2 * lambda2)) /
                       (lambda - lambda2);
            next = A == 0 ? -s / (2 * B) : (-B + std::sqrt(B * B - 3 * A * s)) / (3 * A);
            next = std::min(next, lambda / 2);
        }
        lambda2 = lambda;
        e2 = e;
        // At least a tenth of lambda is kept, so one poor fit cannot collapse the step. A NaN, as
        // from a negative root, also gives a tenth.
        lambda = std::isnan(next) ? 0.1 * lambda : std::max(next, 0.1 * lambda);
    }
    step = l * lambda;
    trial.finish(step);
}
