// The quasi-Newton search, the staged search and the global solve.
#include "solver/KpSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <vector>

#include "solver/KpBlockSearch.h"
#include "solver/KpBone.h"
#include "solver/KpChain.h"

// ---- KpSearchNode ----

KpSearchNode* KpSearchNode::push(KpSearchNode* head, const KpDoubleVector& values,
                                 const char* label) {
    // A null label is stored as an empty string, and n + 1 copies the terminator too. The start
    // values are copied now, while the end values are merely sized until setResult fills them. The
    // caller receives a raw pointer to the new head and owns the whole list through it.
    auto node = std::make_unique<KpSearchNode>();
    size_t n = std::strlen(label ? label : "");
    node->label = std::make_unique<char[]>(n + 1);
    std::memcpy(node->label.get(), label ? label : "", n + 1);
    node->startValues = std::make_unique<KpDoubleVector>(values);
    node->endValues = std::make_unique<KpDoubleVector>(values.n);
    node->next = head;
    return node.release();
}

// Has to run on a node before pickBest looks at it, since push records no result.
void KpSearchNode::setResult(const KpDoubleVector& values, double e) {
    *endValues = values;
    error = e;
}

// Nodes are pushed at the front, so with <= a tie goes to the older candidate: for errors 2, 2 and
// NaN from the head on, the second node wins. A non-finite best gives way to whatever follows it,
// while a NaN cannot displace a finite best because the comparison is false.
double KpSearchNode::pickBest(KpDoubleVector& values) {
    KpSearchNode* best = this;
    for (KpSearchNode* n = next; n; n = n->next)
        if (!std::isfinite(best->error) || n->error <= best->error)
            best = n;
    values = *best->endValues;
    return best->error;
}

void KpSearchNode::freeList(KpSearchNode* head) {
    while (head) {
        // The node is released at the end of the turn, after head has moved on to its next
        // pointer. The loop keeps a long list from being freed by recursion.
        std::unique_ptr<KpSearchNode> dead(head);
        head = head->next;
    }
}

// Counts from 0, so n = 0 returns the node itself; a list that is too short gives null.
KpSearchNode* KpSearchNode::nth(KpSearchNode* node, int n) {
    for (int i = 0; node && i < n; ++i)
        node = node->next;
    return node;
}

namespace {
// The candidate list of one global solve, freed whichever way the solve ends.
struct CandidateList {
    KpSearchNode* head = nullptr;
    CandidateList() = default;
    CandidateList(const CandidateList&) = delete;
    CandidateList& operator=(const CandidateList&) = delete;
    ~CandidateList() { KpSearchNode::freeList(head); }
};
} // namespace

// ---- Construction ----

KpSearch::KpSearch()
    : root(nullptr), variables(nullptr), lineOrigin(1), gradient(1), previousGradient(1),
      direction(1), lastGradientNorm(0), updateFormula(kBFGS), method(kExpandParabola), verbose(0),
      stageCallback(nullptr), stageCallbackData(nullptr), lineSearchCount(0),
      errorEvaluationCount(0), concaveUpCount(0), concaveUpEvaluationCount(0), concaveDownCount(0),
      concaveDownEvaluationCount(0) {}

KpSearch::KpSearch(KpBone* anyBone, KpSysVarDesc* vars) : KpSearch() {
    // The caller may pass a bone from anywhere in the chain, because the walk back to its first
    // bone is done here. The variables must be set before allocate, which takes its sizes from
    // them.
    root = KpChainFirst(anyBone);
    variables = vars;
    settings.initialStep = 0.03;
    settings.stepTolerance = 0.0;
    settings.gradientTolerance = 0.2;
    settings.lineTolerance = 0.00005;
    settings.maxSearchesPerRestart = 100;
    settings.maxSearchesTotal = 0;
    settings.hardLimitWeight = 0.0;
    allocate();
}

KpSearch::~KpSearch() = default;

// inverseHessian holds row pointers into _hessianStore, so the two are emptied together and no row
// is left pointing at released storage.
void KpSearch::releaseMatrix() {
    inverseHessian.resize(0);
    _hessianStore.resize(0);
}

// Sizes the work vectors by the full variable count, not the active one. It has to run again if
// that count changes, because search indexes them by variable number. The matrix elements are not
// reserved here; _hessianRows does that when a search needs them.
void KpSearch::allocate() {
    releaseMatrix();
    int n = variables ? variables->count : 0;
    lineOrigin.resize(n);
    gradient.resize(n);
    previousGradient.resize(n);
    direction.resize(n);
    for (KtDArray<double>& s : _scratch)
        s.resize(0);
    if (n > 0) {
        inverseHessian.resize(n, nullptr);
        for (KtDArray<double>& s : _scratch)
            s.resize(n);
    }
}

void KpSearch::_hessianRows(int m) {
    // The product is formed in 64 bits because it can exceed an int: 46340 active variables still
    // fit, while 46341 give 2147488281 elements.
    const long long elements = static_cast<long long>(m) * m;
    if (elements > std::numeric_limits<int>::max())
        KtArrayAllocationFailed(elements, sizeof(double));
    if (_hessianStore.count() < elements)
        _hessianStore.resize(static_cast<int>(elements));
    // The rows are packed with a stride of m, so the pointers are set anew on each call even when
    // the storage was already large enough.
    for (int a = 0; a < m; ++a)
        inverseHessian[a] = _hessianStore.items() + static_cast<long long>(a) * m;
}

void KpSearch::setParams(const KpSearchParams& p) {
    settings = p;
    settings.reserved = nullptr;
}

KpSearchParams KpSearch::params() const {
    return settings;
}

void KpSearch::printStatistics() {
    const char* labels[6] = {
        "1D searches:",          "mean square error calls:", "concave up occurances:",
        "concave up mse calls:", "concave down occurances:", "concave down mse calls:"};
    int* counters[6] = {&lineSearchCount,  &errorEvaluationCount,
                        &concaveUpCount,   &concaveUpEvaluationCount,
                        &concaveDownCount, &concaveDownEvaluationCount};
    // Each counter is zeroed after printing, so the next call reports what happened since this
    // one.
    for (int i = 0; i < 6; ++i) {
        std::cerr << std::left << std::setw(26) << labels[i] << std::right << *counters[i] << "\n";
        *counters[i] = 0;
    }
}

// Returns the error at values and leaves its gradient in the member gradient, overwriting the one
// before; search therefore saves a copy first.
double KpSearch::_gradientAt(KpKernelFamily family, KpDoubleVector& values,
                             const KpDoubleVector* prior, double priorWeight) {
    return KpFamilyGradient(family, root, values, *variables, gradient, prior,
                            settings.hardLimitWeight, priorWeight);
}

// Hands the step to the chosen method, which moves values along d and updates step. slope2 is
// twice the slope of the error along d and is passed on by the slope and backtracking methods;
// directionNorm, the length of d before it was normalized, goes to backtracking alone. An unknown
// method changes neither values nor step.
void KpSearch::lineSearch(KpKernelFamily family, KpDoubleVector& values, const KpDoubleVector& d,
                          double error, double& step, double slope2, double directionNorm,
                          double priorWeight, const KpDoubleVector* prior) {
    ++lineSearchCount;
    switch (method) {
    case kGolden:
        lineSearchGolden(family, values, d, error, step, priorWeight, prior);
        break;
    case kExpandParabola:
        lineSearchExpandParabola(family, values, d, error, step, priorWeight, prior);
        break;
    case kParabola:
        lineSearchParabola(family, values, d, error, step, priorWeight, prior);
        break;
    case kSlope:
        lineSearchSlope(family, values, d, slope2, error, step, priorWeight, prior);
        break;
    case kBrent:
        lineSearchBrent(family, values, d, error, step, priorWeight, prior);
        break;
    case kBacktrack:
        lineSearchBacktrack(family, values, d, error, slope2, directionNorm, step, priorWeight,
                            prior);
        break;
    default:
        break;
    }
}

// ---- Quasi-Newton search ----

namespace {
// The dot product of two arrays in four interleaved partial sums, so that the additions do not
// wait on each other.
double dotProduct(const double* x, const double* y, int m) {
    // With m = 10, elements 0 to 7 go through the four sums in two blocks, and elements 8 and 9
    // are added to s0. Regrouping the additions can change the last bits of the result, and with
    // them the path of a search.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int b = 0;
    for (; b + 4 <= m; b += 4) {
        s0 += x[b] * y[b];
        s1 += x[b + 1] * y[b + 1];
        s2 += x[b + 2] * y[b + 2];
        s3 += x[b + 3] * y[b + 3];
    }
    for (; b < m; ++b)
        s0 += x[b] * y[b];
    return (s0 + s1) + (s2 + s3);
}
} // namespace

double KpSearch::search(KpDoubleVector& values, const KpDoubleVector* prior, double priorWeight,
                        KpKernelFamily family) {
    return search(values, prior, priorWeight, family, settings.maxSearchesTotal);
}

// Minimizes the error from values and leaves the result there. Each round of the outer loop starts
// with a steepest descent step and a fresh inverse Hessian over the active variables; the inner
// loop then improves that matrix after each line search. maxSearches limits the line searches over
// all rounds: 0 sets no total limit, and a negative number evaluates the error without moving.
double KpSearch::search(KpDoubleVector& values, const KpDoubleVector* prior, double priorWeight,
                        KpKernelFamily family, int maxSearches) {
    if (blockSearch && family == KpKernelFamily::A)
        return blockSearch->search(*this, values, prior, priorWeight, maxSearches);
    const double gradientTolerance = settings.gradientTolerance;
    const double stepTolerance = settings.stepTolerance;
    KpSysVarDesc& vars = *variables;
    int n = vars.count;
    double e = _gradientAt(family, values, prior, priorWeight);
    double g = gradient.norm();
    // Written as !(g > tolerance) so that a NaN gradient norm also ends the search here.
    // lastGradientNorm is set on this path too, as callers may read it after a search that took no
    // step.
    if (!(g > gradientTolerance) || maxSearches < 0 || !std::isfinite(e)) {
        lastGradientNorm = g;
        return e;
    }
    int budget = settings.maxSearchesPerRestart;
    int total = 0;
    int restarts = 1;
    double* dy = _scratch[0].items();
    double* ga = _scratch[1].items();
    double* da = _scratch[2].items();
    double* hy = _scratch[3].items();
    for (;;) {
        const int m = vars.activeCount;
        const unsigned int* list = vars.activeList.items();
        double step = settings.initialStep;
        _hessianRows(m);
        // The matrix starts as a multiple of the identity. Its indices a and b count active
        // variables, and list translates them to variable numbers.
        for (int a = 0; a < m; ++a)
            for (int b = 0; b < m; ++b)
                inverseHessian[a][b] = a == b ? 0.65 : 0.0;
        previousGradient = gradient;
        for (int i = 0; i < n; ++i)
            direction[i] = -gradient[i] / g;
        // The direction is the negative gradient divided by its length g, so the slope along it is
        // -g and the doubled slope is -2 * g. For g = 5 that passes -10.
        lineSearch(family, values, direction, e, step, -2 * g, g, priorWeight, prior);
        e = _gradientAt(family, values, prior, priorWeight);
        g = gradient.norm();
        step = std::fabs(step);
        int j = 1;
        // Caps this round by what is left of the total. With 100 searches per restart and a total
        // of 250, two full rounds leave a budget of 50 for the third.
        if (maxSearches != 0 && maxSearches - total < budget)
            budget = maxSearches - total;
        // A steepest descent step that gets nowhere ends the whole search, because another restart
        // would begin with the same direction.
        if (!(step > stepTolerance) || !std::isfinite(g))
            break;
        if (budget > 1 && g > gradientTolerance) {
            for (;;) {
                for (int a = 0; a < m; ++a) {
                    unsigned int i = list[a];
                    // dy is the change of the gradient over the last line search. The active
                    // entries are packed into contiguous arrays so that they line up with the
                    // matrix rows.
                    dy[a] = gradient[i] - previousGradient[i];
                    ga[a] = gradient[i];
                    da[a] = direction[i];
                }
                double q = 0.0, p = 0.0;
                for (int a = 0; a < m; ++a) {
                    double sum = dotProduct(inverseHessian[a], dy, m);
                    hy[a] = sum;
                    q += dy[a] * sum;
                    p += da[a] * dy[a];
                }
                // p, the gradient change along the direction, is a divisor of the update. When it
                // is zero the matrix stays as it is and still supplies the next direction.
                const bool update = p != 0.0 && (updateFormula == kDFP || updateFormula == kBFGS);
                const bool bfgs = updateFormula == kBFGS;
                // dy is spent: it now holds the step term's factor of every column, so that
                // each element of a row is updated with the very operations its mirror is.
                double* kd = dy;
                if (update) {
                    // The move was step * da with da of unit length, so one factor step cancels
                    // against the divisor step * p. For BFGS, (1 + q / (step * p)) * step / p
                    // becomes (step + q / p) / p; DFP keeps step / p and subtracts the product of
                    // hy with itself over q. With step 2, q 3 and p 1.5, the BFGS factor is (2 +
                    // 2) / 1.5.
                    const double k = bfgs ? (step + q / p) / p : step / p;
                    for (int b = 0; b < m; ++b)
                        kd[b] = k * da[b];
                    // The BFGS cross term takes hy / p once per column instead of a division
                    // per element; both halves of the cross term still use the same products.
                    if (bfgs)
                        for (int b = 0; b < m; ++b)
                            hy[b] /= p;
                }
                for (int i = 0; i < n; ++i)
                    direction[i] = 0.0;
                // One pass over the rows: the update of a row (contiguous, both triangles),
                // then the new direction's element from the updated row.
                for (int a = 0; a < m; ++a) {
                    double* row = inverseHessian[a];
                    if (update) {
                        const double daa = da[a], hya = hy[a], kda = kd[a];
                        if (bfgs) {
                            // Below the diagonal the factor comes from column b, above it from row
                            // a. Elements (2, 1) and (1, 2) thus both use kd[1] * da[2], which
                            // keeps the matrix symmetric despite rounding.
                            for (int b = 0; b < a; ++b)
                                row[b] += kd[b] * daa - (hya * da[b] + daa * hy[b]);
                            for (int b = a; b < m; ++b)
                                row[b] += kda * da[b] - (hya * da[b] + daa * hy[b]);
                        } else {
                            for (int b = 0; b < a; ++b)
                                row[b] += kd[b] * daa - hya * hy[b] / q;
                            for (int b = a; b < m; ++b)
                                row[b] += kda * da[b] - hya * hy[b] / q;
                        }
                    }
                    direction[list[a]] = -dotProduct(row, ga, m);
                }
                double directionNorm = direction.normalize();
                // Must be saved before the line search and the next gradient evaluation, or dy
                // would come out as zero.
                previousGradient = gradient;
                double slope2 = 2 * direction.dot(gradient);
                // The quasi-Newton direction has to lead downhill. If it does not, or the slope is
                // NaN, the round ends without using it, and the outer loop can start over from the
                // plain gradient.
                if (!(slope2 / g < 0))
                    break;
                lineSearch(family, values, direction, e, step, slope2, directionNorm, priorWeight,
                           prior);
                e = _gradientAt(family, values, prior, priorWeight);
                g = gradient.norm();
                ++j;
                step = std::fabs(step);
                // A step that is too short ends just this round. As long as the gradient is still
                // above the tolerance, the next round gets a chance with a fresh matrix.
                if (j >= budget || !(g > gradientTolerance) || !(step > stepTolerance) ||
                    !std::isfinite(g))
                    break;
            }
        }
        total += j;
        // At most 100 rounds are run, even when maxSearches is 0 and sets no limit of its own. A
        // gradient within the tolerance or no longer finite also ends the search.
        if (restarts == 100 || !(g > gradientTolerance) || !std::isfinite(g))
            break;
        ++restarts;
        if (!(maxSearches == 0 || total < maxSearches))
            break;
    }
    lastGradientNorm = g;
    return e;
}

// ---- Value helpers ----

void KpSearch::clampVariable(KpDoubleVector& values, int i) const {
    // A negative weight marks a limit as hard, and only hard limits are enforced here. With a
    // lower limit of 0 and a weight of -1, a value of -0.3 becomes 0; with a weight of 1 it would
    // stay. The index i counts from 0, unlike the variable ids given to activate.
    const KpSysVarDesc& v = *variables;
    double& x = values[i];
    bool lowerHard = v.lowerWeight[i] < 0, upperHard = v.upperWeight[i] < 0;
    switch (v.limitKind[i]) {
    case KpSysVarDesc::kLowerOnly:
        if (lowerHard && x < v.lower[i])
            x = v.lower[i];
        break;
    case KpSysVarDesc::kUpperOnly:
        if (upperHard && x > v.upper[i])
            x = v.upper[i];
        break;
    case KpSysVarDesc::kBothLimits:
        if (lowerHard && x < v.lower[i]) {
            x = v.lower[i];
            break;
        }
        if (upperHard && x > v.upper[i])
            x = v.upper[i];
        break;
    default:
        break;
    }
}

void KpSearch::clampToHardLimits(KpDoubleVector& values) const {
    for (int k = 0; k < variables->activeCount; ++k)
        clampVariable(values, static_cast<int>(variables->activeList[k]));
}

// Unlike clampToHardLimits, this also covers the variables that are not active.
void KpSearch::clampAllToHardLimits(KpDoubleVector& values) const {
    for (int i = 0; i < variables->count; ++i)
        clampVariable(values, i);
}

void KpSearch::setZeroStart(KpDoubleVector& values) const {
    for (int k = 0; k < variables->activeCount; ++k)
        values[static_cast<int>(variables->activeList[k])] = 0.0;
}

// A variable with two limits goes to the middle of its range wherever it was, so -10 and 30 give
// 10. One with a single limit moves only when it lies beyond it, to one unit inside; the others
// keep their current values.
void KpSearch::setLimitStart(KpDoubleVector& values) const {
    const KpSysVarDesc& v = *variables;
    for (int k = 0; k < v.activeCount; ++k) {
        int i = static_cast<int>(v.activeList[k]);
        double& x = values[i];
        if (v.limitKind[i] == KpSysVarDesc::kUpperOnly && x > v.upper[i])
            x = v.upper[i] - 1;
        else if (v.limitKind[i] == KpSysVarDesc::kBothLimits)
            x = (v.lower[i] + v.upper[i]) / 2;
        else if (v.limitKind[i] == KpSysVarDesc::kLowerOnly && x < v.lower[i])
            x = v.lower[i] + 1;
    }
}

// Adds to set the variables that lie at or near a limit. Marks already in set are kept, apart from
// those the final intersection removes, so a caller that wants a fresh set must empty it first.
void KpSearch::markCritical(const KpDoubleVector& values, KpSysVarDesc& set,
                            double tolerance) const {
    const KpSysVarDesc& v = *variables;
    for (int i = 0; i < v.count; ++i) {
        if (!v.movesBones(i + 1))
            continue;
        double x = values[i];
        bool near = false;
        if (v.limitKind[i] == KpSysVarDesc::kUpperOnly)
            near = x >= v.upper[i] - tolerance;
        else if (v.limitKind[i] == KpSysVarDesc::kLowerOnly)
            near = x <= v.lower[i] + tolerance;
        else if (v.limitKind[i] == KpSysVarDesc::kBothLimits) {
            // With two limits the tolerance is a fraction of the range, while for a single limit
            // it is an absolute distance. For limits 0 and 2 and a tolerance of 0.05, values from
            // 1.9 up and from 0.1 down count as near.
            double range = v.upper[i] - v.lower[i];
            near = x >= v.upper[i] - range * tolerance || x <= v.lower[i] + range * tolerance;
        }
        if (near)
            set.activate(i + 1);
    }
    // The test above does not ask whether a variable is active, so those the search cannot change
    // are dropped here.
    set.intersectActive(v);
}

// Moves the variables of set whether or not they are near a limit. The result can lie outside the
// limits, for instance zero for a range of 5 to 10, which is why _searchVariants clamps
// afterwards.
void KpSearch::moveFromLimits(KpDoubleVector& values, const KpSysVarDesc& set, int variant,
                              double tolerance) const {
    const KpSysVarDesc& v = *variables;
    for (int k = 0; k < set.activeCount; ++k) {
        int i = static_cast<int>(set.activeList[k]);
        double& x = values[i];
        double lo = v.lower[i], up = v.upper[i];
        switch (v.limitKind[i]) {
        case KpSysVarDesc::kUpperOnly:
            x = variant == 0 ? 0.0 : (variant == 1 ? up - 1 : up - 2);
            break;
        case KpSysVarDesc::kLowerOnly:
            x = variant == 0 ? 0.0 : (variant == 1 ? lo + 1 : lo + 2);
            break;
        case KpSysVarDesc::kBothLimits: {
            // The third variant jumps to just inside the limit farther from x. With limits 0 and
            // 10, a tolerance of 0.1 and x = 9.8, r is 0.5 and x becomes 0.5, so the search
            // approaches from the other end of the range.
            double r = (up - lo) * tolerance / 2;
            if (variant == 0)
                x = 0.0;
            else if (variant == 1)
                x = (lo + up) / 2;
            else
                x = std::fabs(x - lo) > std::fabs(x - up) ? lo + r : up - r;
            break;
        }
        default:
            break;
        }
    }
}

// Works on all variables, active or not, but moves only those beyond a limit or within margin of
// it. The margin is an absolute distance here: with limits 0 and 10, a margin of 1 and variant 2,
// a value of 9.5 goes to 1.
void KpSearch::pushAwayFromLimits(KpDoubleVector& values, int variant, double margin) const {
    const KpSysVarDesc& v = *variables;
    if (variant < 0 || variant > 2)
        return;
    for (int i = 0; i < v.count; ++i) {
        double& x = values[i];
        double lo = v.lower[i], up = v.upper[i];
        switch (v.limitKind[i]) {
        case KpSysVarDesc::kUpperOnly:
            if (x > up - margin)
                x = variant == 0 ? 0.0 : (variant == 1 ? up - 1 : up - 2);
            break;
        case KpSysVarDesc::kLowerOnly:
            if (x < lo + margin)
                x = variant == 0 ? 0.0 : (variant == 1 ? lo + 1 : lo + 2);
            break;
        case KpSysVarDesc::kBothLimits:
            if (x > up - margin)
                x = variant == 0 ? 0.0 : (variant == 1 ? (lo + up) / 2 : lo + margin);
            else if (x < lo + margin)
                x = variant == 0 ? 0.0 : (variant == 1 ? (lo + up) / 2 : up - margin);
            break;
        default:
            break;
        }
    }
}

// ---- Critical variables ----

int pickCriticalVariable(const KpSysVarDesc& vars, const KpSysVarDesc& critical,
                         KpSysVarDesc& adjusted, int verbose) {
    // Chooses the critical variable whose topmost bone is nearest the root, since moving it
    // carries the bones below along. For top levels 5, 3 and 3 the second is taken, because a tie
    // does not replace the choice. A top of 0 stands for no level found and gives way to the next
    // candidate.
    int chosen = 0, chosenLevel = 0;
    for (int k = 0; k < critical.activeCount; ++k) {
        int i = static_cast<int>(critical.activeList[k]);
        int top = 0;
        for (const KpBoneLink* l = vars.boneList(i + 1); l; l = l->next)
            if (top == 0 || l->bone->level < top)
                top = l->bone->level;
        if (chosen == 0 || chosenLevel == 0 || (top != 0 && top < chosenLevel)) {
            chosen = i + 1;
            chosenLevel = top;
        }
    }
    // Emptied before the early return, so a caller does not see the set of a previous call when
    // nothing is critical.
    adjusted.deactivateAll();
    if (chosen == 0)
        return 0;
    if (verbose)
        std::cerr << "Variable " << chosen << " critical.\n";
    KpBone* b = nullptr;
    for (const KpBoneLink* l = vars.boneList(chosen); l; l = l->next)
        if (!b || l->bone->level < b->level)
            b = l->bone;
    // Starts from the variables of the whole chain of the topmost bone. The chosen variable is
    // added explicitly, so it is in the set even if the chain selection did not bring it in.
    KpSysVarDesc chain(vars.count);
    if (b)
        chain.selectBoneChain(b);
    else
        chain.activate(chosen);
    chain.activate(chosen);
    adjusted.activateFrom(chain);
    KpBone* a = b;
    // Climbs three parents so that the adjusted set can be cut down to the bones nearest the
    // critical one. From level 6 this reaches level 3, leaving the bones of levels 4 to 6; from
    // level 3 it reaches the root, and the whole chain stays adjusted.
    for (int up = 0; a && up < 3; ++up) {
        a = a->parent;
        if (!a || a->level == 0) {
            a = nullptr;
            break;
        }
    }
    KpSysVarDesc above(vars.count);
    while (a) {
        above.selectBoneChain(a);
        // The window is the chain without the variables of the ancestor's chain. It is empty when
        // the bones between have no variables of their own, and then the ancestor moves one bone
        // higher and the window is tried again.
        KpSysVarDesc window(chain);
        for (int k = 0; k < above.activeCount; ++k)
            window.deactivate(static_cast<int>(above.activeList[k]) + 1);
        if (window.activeCount > 0) {
            adjusted.deactivateAll();
            adjusted.activateFrom(window);
            break;
        }
        a = a->parent;
        if (!a || a->level == 0)
            break; // the whole chain stays adjusted
    }
    if (verbose) {
        std::cerr << "Variables being adjusted include : ";
        for (int k = 0; k < adjusted.activeCount; ++k)
            std::cerr << "  " << adjusted.activeList[k] + 1;
        std::cerr << std::endl;
    }
    return chosen;
}

// ---- Global solve ----

void KpSearch::_startCandidates(KpDoubleVector& values, int mode, KpSearchNode*& list,
                                KpKernelFamily family) {
    // Clamping comes before push, so the recorded start values are those the search really begins
    // with. The list is taken by reference, so each new head is at once in the hands of the caller
    // that frees it.
    auto candidate = [&]() {
        clampToHardLimits(values);
        list = KpSearchNode::push(list, values, "");
        double e = stagedSearch(values, family);
        list->setResult(values, e);
    };
    // Any mode above 0 starts from the current values; beyond kStartAll only from them.
    if (mode >= kStartCurrent)
        candidate();
    if (mode == kStartZeroAndLimits || mode == kStartZero || mode == kStartCurrentAndZero ||
        mode == kStartAll) {
        setZeroStart(values);
        candidate();
    }
    // At this point values may hold the result of an earlier candidate. setLimitStart replaces
    // just part of the active variables, so the rest carry on from that result, and the order of
    // the starts affects the outcome.
    if (mode == kStartZeroAndLimits || mode == kStartLimits || mode == kStartCurrentAndLimits ||
        mode == kStartAll) {
        setLimitStart(values);
        candidate();
    }
}

// Tries one or more ways of moving the adjusted variables off their limits and searches from each.
// The adjusted set decides what is moved; the search that follows is free to change all active
// variables.
KpSearchNode* KpSearch::_searchVariants(KpDoubleVector& values, KpSearchNode* list,
                                        const KpSysVarDesc& adjusted, const char* label,
                                        int searchMode, double tolerance, KpKernelFamily family) {
    // The moveFromLimits variants of each search mode, in turn; -1 ends a row.
    static const int variants[7][3] = {{kMoveToZero, -1, -1},
                                       {kMoveInside, -1, -1},
                                       {kMoveNearLimit, -1, -1},
                                       {kMoveToZero, kMoveInside, kMoveNearLimit},
                                       {kMoveToZero, kMoveInside, -1},
                                       {kMoveToZero, kMoveNearLimit, -1},
                                       {kMoveInside, kMoveNearLimit, -1}};
    // A mode outside the table tries nothing and returns the list as it came.
    if (searchMode < kMoveToZero || searchMode > kMoveInsideThenNearLimit)
        return list;
    KpDoubleVector entry(values);
    for (int k = 0; k < 3 && variants[searchMode][k] >= 0; ++k) {
        // Each variant begins from the values on entry, not from where the previous variant's
        // search ended.
        if (k > 0)
            values = entry;
        moveFromLimits(values, adjusted, variants[searchMode][k], tolerance);
        clampToHardLimits(values);
        list = KpSearchNode::push(list, values, label);
        double e = search(values, nullptr, 0.0, family);
        list->setResult(values, e);
    }
    return list;
}

KpSearchNode* KpSearch::_criticalPass(KpDoubleVector& values, KpSearchNode* list,
                                      const char* prefix, int searchMode, double tolerance,
                                      KpKernelFamily family) {
    int n = variables->count;
    KpSysVarDesc remaining(n), critical(n), adjusted(n);
    // The enabled flags are copied first because activateAllEnabled works from them. remaining
    // then holds the variables this pass may still treat as critical.
    for (int i = 0; i < n; ++i)
        remaining.enabled[i] = variables->enabled[i];
    remaining.activateAllEnabled();
    markCritical(values, critical, tolerance);
    while (critical.activeCount > 0) {
        int k = pickCriticalVariable(*variables, critical, adjusted, verbose);
        char label[96];
        std::snprintf(label, sizeof label, "%s Variable %4d critical, ", prefix, k);
        list = _searchVariants(values, list, adjusted, label, searchMode, tolerance, family);
        // The best is taken over the whole list, including the starting candidates and earlier
        // variants, so the pass goes on from an older result when the new variants are worse. The
        // list must therefore not be empty on entry.
        list->pickBest(values);
        for (int a = 0; a < adjusted.activeCount; ++a)
            remaining.deactivate(static_cast<int>(adjusted.activeList[a]) + 1);
        remaining.deactivate(k); // the chosen variable always leaves, so the pass ends
        // The values have changed, so new variables may now be near a limit. Intersecting with
        // remaining then removes those already handled, including marks left over from before.
        markCritical(values, critical, tolerance);
        critical.intersectActive(remaining);
    }
    return list;
}

double KpSearch::solve(KpDoubleVector& values, int startMode, int searchMode,
                       double criticalTolerance, KpKernelFamily family) {
    CandidateList list;
    _startCandidates(values, startMode, list.head, family);
    // Without a start candidate no search is run, and the error of the given values is returned.
    if (!list.head)
        return KpFamilyError(family, root, values, *variables, nullptr, settings.hardLimitWeight,
                             0.0);
    list.head->pickBest(values);
    list.head = _criticalPass(values, list.head, "Pass 1, ", searchMode, criticalTolerance, family);
    list.head->pickBest(values);
    // The second pass begins with a full set of remaining variables, so one already treated in the
    // first pass can be treated again from the improved values.
    list.head = _criticalPass(values, list.head, "Pass 2, ", searchMode, criticalTolerance, family);
    return list.head->pickBest(values);
}

// ---- Staged search ----

namespace {
// Compares bit patterns instead of numbers: 0.0 and -0.0 count as different, and a NaN equals an
// identical NaN. A cached result is thus reused for exactly the same input. Empty vectors do not
// reach memcmp.
bool sameBits(const KpDoubleVector& a, const KpDoubleVector& b) {
    return a.n == b.n && (a.n == 0 || std::memcmp(a.values, b.values,
                                                  sizeof(double) * static_cast<size_t>(a.n)) == 0);
}
} // namespace

// Solves the bone tree from the root downwards, one stage per level. A stage adds the variables
// whose last bone lies on its level, widens the limits step by step from the start values, and
// searches from where the previous stage ended. This settles the upper bones before the deeper
// ones join in. With no bone below the root it returns 0 and leaves values alone.
double KpSearch::stagedSearch(KpDoubleVector& values, KpKernelFamily family) {
    KpBone* last = KpChainLast(root);
    int deepest = last ? last->level : 0;
    if (deepest <= 0)
        return 0.0;
    KpSysVarDesc* original = variables;
    int n = original->count;
    KpDoubleVector start(values);
    // Counts for each variable the bones that use it, so that a shared variable joins at the stage
    // of its deepest bone. One used on levels 2 and 4 has a count of 2, falls to 1 in stage 2 and
    // joins in stage 4.
    std::vector<int> users(n, 0);
    KpSysVarDesc own(n);
    // Emptied by its own active list: clearing every flag per bone would cost the variable
    // count for each bone of the tree.
    auto clearOwn = [&own]() {
        while (own.activeCount > 0)
            own.deactivate(static_cast<int>(own.activeList[own.activeCount - 1]) + 1);
    };
    for (KpBone* b = root->nextInList; b; b = b->nextInList) {
        clearOwn();
        own.activateBoneVariables(b);
        for (int k = 0; k < own.activeCount; ++k)
            ++users[own.activeList[k]];
    }
    KpSysVarDesc finished(n);
    // The working description starts as the original with nothing active; each stage adds
    // the variables it finishes (those the original has active) and narrows the limits of the
    // active ones that have limits, so that a stage costs what it changes, not the variable
    // count.
    if (!_stageVariables)
        _stageVariables = std::make_unique<KpSysVarDesc>();
    KpSysVarDesc& working = *_stageVariables;
    // The flags are cleared directly, so the active list, which is derived from them, has to be
    // rebuilt before it is used.
    working.copySearchState(*original);
    for (int i = 0; i < n; ++i)
        working.active[i] = 0;
    working.rebuildActiveList();
    std::vector<int> fresh;   // the variables finished by this stage
    std::vector<int> added;   // those of them the working description takes, ascending
    std::vector<int> limited; // the working variables with a limit
    int termVariables = 0;    // the working variables with a limit or a guide
    // The sum of squares of the gradient as the last stage left it, and its highest active
    // index, while they can be carried on exactly.
    bool squaresKnown = false;
    double squares = 0.0;
    int highest = -1;
    // A stage whose search stops at its first gradient leaves the values as they were, and the
    // marker half of the kernel does not depend on the description: it is evaluated once for a
    // run of such stages (a deep chain has one stage per level), and each stage adds only the
    // terms of its own description. Any stage that searches evaluates afresh.
    KpDoubleVector markerGradient(n), markerValues(values);
    double markerError = 0.0;
    bool markerKnown = false;
    double e = 0.0;
    KpBone* b = root->nextInList;
    for (int stage = 1; stage <= deepest; ++stage) {
        // b is carried from stage to stage, so the bone list is walked once in all. This relies on
        // the list being ordered by level; a shallower bone after a deeper one would be passed
        // over.
        while (b && b->level < stage)
            b = b->nextInList;
        for (; b && b->level == stage; b = b->nextInList) {
            clearOwn();
            own.activateBoneVariables(b);
            for (int k = 0; k < own.activeCount; ++k) {
                unsigned int v = own.activeList[k];
                if (--users[v] <= 0 && !finished.active[v]) {
                    finished.activate(static_cast<int>(v) + 1);
                    fresh.push_back(static_cast<int>(v));
                }
            }
        }
        bool rebuild = false;
        added.clear();
        for (int i : fresh) {
            // Variables the original has switched off stay out, although they still count as
            // finished.
            if (!original->active[i] || working.active[i])
                continue;
            if (working.enabled[i]) {
                working.activate(i + 1);
            } else {
                working.active[i] = 1; // active in the original though not enabled
                rebuild = true;
            }
            added.push_back(i);
            if (working.limitKind[i] != KpSysVarDesc::kNoLimit)
                limited.push_back(i);
            if (working.limitKind[i] != KpSysVarDesc::kNoLimit || working.guides[i].weight != 0.0)
                ++termVariables;
        }
        fresh.clear();
        // The variables arrive in bone order. Sorting puts the smallest index at the front, which
        // the test against highest reads, and lets the squares be added in index order.
        std::sort(added.begin(), added.end());
        if (rebuild)
            working.rebuildActiveList();
        // The limits open in equal parts from the start value to the original limit. With a start
        // of 2, an upper limit of 10 and 4 levels, the stages use 4, 6, 8 and 10. Both sides are
        // reckoned from the start values, not the current ones, and the last stage reaches the
        // original limits up to rounding.
        for (int i : limited) {
            double s = start[i];
            if (KpSysVarDesc::hasUpperLimit(working.limitKind[i]))
                working.upper[i] = s + stage * (original->upper[i] - s) / deepest;
            if (KpSysVarDesc::hasLowerLimit(working.limitKind[i]))
                working.lower[i] = s - stage * (s - original->lower[i]) / deepest;
        }
        // search and its helpers read the member variables, so the stage's description takes its
        // place while the stage runs.
        variables = &working;
        if (!markerKnown || !sameBits(markerValues, values)) {
            markerError = KpFamilyMarkerGradient(family, root, values, working, markerGradient);
            markerValues = values;
            markerKnown = true;
            squaresKnown = false;
        }
        // Without a limit or guide among the active variables the terms add nothing, and when
        // the variables a stage adds come after every active one, the sum of squares of the
        // gradient grows by theirs in the very order a full sum would take them.
        double first, g;
        // If added.front() were below highest, its square would belong in the middle of the sum,
        // and adding it at the end could round differently. The full sum in the other branch is
        // used then.
        if (squaresKnown && termVariables == 0 && (added.empty() || added.front() > highest)) {
            for (int i : added) {
                gradient[i] = markerGradient[i];
                squares += gradient[i] * gradient[i];
                highest = i;
            }
            first = markerError + 0.0;
            g = std::sqrt(squares);
        } else {
            gradient = markerGradient;
            first = markerError + KpAddTermsGradient(values, working, gradient, nullptr,
                                                     settings.hardLimitWeight, 0.0);
            g = gradient.norm();
            // The sum can be carried on only while no limit or guide adds to the gradient, since
            // such terms change as the limits widen.
            squaresKnown = termVariables == 0;
            if (squaresKnown) {
                squares = 0.0;
                for (int i = 0; i < n; ++i)
                    squares += gradient[i] * gradient[i];
                highest = working.activeCount > 0
                              ? static_cast<int>(working.activeList[working.activeCount - 1])
                              : -1;
            }
        }
        // The test with which search stops before its first step.
        if (!(g > settings.gradientTolerance) || settings.maxSearchesTotal < 0 ||
            !std::isfinite(first)) {
            lastGradientNorm = g;
            e = first;
        } else {
            // The flag is set during the searches of stages before the deepest one and cleared
            // straight afterwards, so a search outside a staged solve does not find it set.
            earlierStage = stage < deepest;
            e = search(values, nullptr, 0.0, family);
            earlierStage = false;
            // The search has moved values and overwritten the gradient, so neither the cached
            // marker part nor the running sum describes the current state.
            markerKnown = false;
            squaresKnown = false;
        }
        // Restored before the callback, which therefore sees the full description and not the
        // narrowed one. The callback runs after every stage, including those that did not search.
        variables = original;
        if (stageCallback)
            stageCallback(this, stageCallbackData, e);
    }
    variables = original;
    return e;
}

// An empty list gives 0, which is also the level of the root, so the result alone does not tell
// the two apart.
int KpBoneListTopLevel(const KpBoneLink* list) {
    const KpBone* top = KpBoneListTopBone(list);
    return top ? top->level : 0;
}

// Among bones on the same level the first in the list is returned; an empty list gives null.
KpBone* KpBoneListTopBone(const KpBoneLink* list) {
    KpBone* top = nullptr;
    for (const KpBoneLink* l = list; l; l = l->next)
        if (!top || l->bone->level < top->level)
            top = l->bone;
    return top;
}
