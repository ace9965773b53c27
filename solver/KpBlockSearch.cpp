// The damped Gauss-Newton search by blocks.
#include "solver/KpBlockSearch.h"

#include <algorithm>
#include <cmath>

#include "solver/KpBone.h"
#include "solver/KpKernels.h"
#include "solver/KpMarker.h"
#include "solver/KpSearch.h"
#include "solver/KpSysVarDesc.h"

namespace {

// The damping starts small (the steps are nearly Gauss-Newton's), shrinks tenfold after a step
// that lowers the error and grows tenfold after one that does not; past the largest no step
// is short enough to help and the search ends.
const double kFirstDamping = 1e-3;
const double kLeastDamping = 1e-12;
const double kMostDamping = 1e12;
// The trial steps of a search without a limit of its own.
const int kUnlimitedTrials = 500;
// A step that lowers the error by less than this part of it ends the search: the values are
// as good as the arithmetic allows.
const double kLeastRelativeGain = 1e-13;
// A search of a stage before the last of a staged search ends once a step lowers the error by
// less than this part of it: near its minimum the remaining gain is smaller still, and the next
// stage starts from these values and moves them all again.
const double kStageRelativeGain = 1e-2;
// The times a step is solved again for the limits it crosses.
const int kLimitPasses = 4;

inline KpPosVector cross(const KpPosVector& a, const KpPosVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline int rayCount(const KpMarker* m) {
    return m->rays.count();
}

// The weight of a point term of a real marker as the error kernel of family A gives it.
inline double rayWeighted(const KpMarker* real, double w) {
    return rayCount(real) == 1 ? w * real->rays[0].weight : w;
}

// The symmetric blocks are kept packed, their lower triangles row after row: row i starts
// at this offset and holds the columns 0 to i.
inline size_t packedRow(size_t i) {
    return i * (i + 1) / 2;
}

// Adds the product of the columns of every pair of entries (each with itself too) to a packed
// lower triangle, each pair once, at the row of the higher variable.
template <typename Entries>
void addPairProducts(const Entries& entries, double* packed) {
    for (size_t p = 0; p < entries.size(); ++p) {
        const auto& a = entries[p];
        for (size_t q = 0; q <= p; ++q) {
            const auto& b = entries[q];
            const size_t high = static_cast<size_t>(std::max(a.variable, b.variable));
            const size_t low = static_cast<size_t>(std::min(a.variable, b.variable));
            packed[packedRow(high) + low] += a.column.dot(b.column);
        }
    }
}

// The dot product of the first n elements of a and b, in four partial sums so that the
// products need not wait for each other.
inline double dotProduct(const double* a, const double* b, int n) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    for (; k < n; ++k)
        s0 += a[k] * b[k];
    return (s0 + s1) + (s2 + s3);
}

// Cholesky factor (in place) of a symmetric matrix of order n, packed; false when the matrix
// is not positive definite.
bool choleskyInPlace(double* a, int n) {
    for (int j = 0; j < n; ++j) {
        double* rj = a + packedRow(j);
        const double d2 = rj[j] - dotProduct(rj, rj, j);
        if (!(d2 > 0.0) || !std::isfinite(d2))
            return false;
        const double d = std::sqrt(d2);
        rj[j] = d;
        for (int i = j + 1; i < n; ++i) {
            double* ri = a + packedRow(i);
            ri[j] = (ri[j] - dotProduct(ri, rj, j)) / d;
        }
    }
    return true;
}

// Solves L X = B in place for the columns of the row-major n x columns matrix B, L packed.
void forwardSolve(const double* l, int n, double* b, int columns) {
    for (int i = 0; i < n; ++i) {
        double* bi = b + static_cast<size_t>(i) * columns;
        const double* li = l + packedRow(i);
        for (int k = 0; k < i; ++k) {
            const double f = li[k];
            if (f == 0.0)
                continue;
            const double* bk = b + static_cast<size_t>(k) * columns;
            for (int c = 0; c < columns; ++c)
                bi[c] -= f * bk[c];
        }
        const double d = li[i];
        for (int c = 0; c < columns; ++c)
            bi[c] /= d;
    }
}

// Solves L^T x = b in place for one column b.
void backSolve(const double* l, int n, double* b) {
    for (int i = n - 1; i >= 0; --i) {
        double v = b[i];
        for (int k = i + 1; k < n; ++k)
            v -= l[packedRow(k) + i] * b[k];
        b[i] = v / l[packedRow(i) + i];
    }
}

} // namespace

void KpBlockSearch::setGroups(const std::vector<int>& groupOfVariable) {
    _groupOf = groupOfVariable;
}

void KpBlockSearch::_layout(const KpSysVarDesc& vars, bool byGroups) {
    const int n = vars.count;
    _slotGroup.assign(n, -2);
    _slotIndex.assign(n, 0);
    int groups = 0;
    if (byGroups)
        for (int g : _groupOf)
            groups = std::max(groups, g + 1);
    _groupVariables.assign(groups, {});
    _sharedVariables.clear();
    for (int k = 0; k < vars.activeCount; ++k) {
        const int i = static_cast<int>(vars.activeList[k]);
        const int g = byGroups && i < static_cast<int>(_groupOf.size()) ? _groupOf[i] : -1;
        if (g >= 0) {
            _slotGroup[i] = g;
            _slotIndex[i] = static_cast<int>(_groupVariables[g].size());
            _groupVariables[g].push_back(i);
        } else {
            _slotGroup[i] = -1;
            _slotIndex[i] = static_cast<int>(_sharedVariables.size());
            _sharedVariables.push_back(i);
        }
    }
    const size_t s = _sharedVariables.size();
    _blocks.resize(groups);
    _couplings.resize(groups);
    _blocks2.resize(groups);
    _couplings2.resize(groups);
    _factors.resize(groups);
    _solvedCouplings.resize(groups);
    _solvedGradients.resize(groups);
    for (int g = 0; g < groups; ++g) {
        const size_t m = _groupVariables[g].size();
        _blocks[g].assign(packedRow(m), 0.0);
        _couplings[g].assign(m * s, 0.0);
        _blocks2[g].assign(packedRow(m), 0.0);
        _couplings2[g].assign(m * s, 0.0);
    }
    _shared.assign(packedRow(s), 0.0);
    _shared2.assign(packedRow(s), 0.0);
    _entryOf.assign(n, -1);
    _limitCurvature.assign(n, 0.0);
    _limitVariables.clear();
}

void KpBlockSearch::_addDiagonal(int i, double v) {
    const int g = _slotGroup[i];
    const size_t at = static_cast<size_t>(_slotIndex[i]);
    if (g >= 0)
        _blocks[g][packedRow(at) + at] += v;
    else if (g == -1)
        _shared[packedRow(at) + at] += v;
}

void KpBlockSearch::_markerColumns(const KpBone* root, const KpMarker* m, const KpSysVarDesc& vars,
                                   std::vector<Entry>& out, bool withTerms) {
    out.clear();
    if (withTerms)
        _terms.clear();
    const size_t s = _sharedVariables.size();
    // The column of an active variable joins its entry (a new one for its first); with the
    // terms, the variable also joins the chain as a term of the node, with its places in the
    // second-order matrices.
    auto add = [&](int i, const KpPosVector& c, double factor, bool rotation,
                   const KpPosVector& axis, const KpPosVector& nodeColumn) {
        if (i < 0 || i >= vars.count || !vars.active[i])
            return;
        int& at = _entryOf[i];
        if (at < 0) {
            at = static_cast<int>(out.size());
            // Filled in place: a whole struct built aside and copied in stalls on its
            // stores. So are the terms and the scaled columns.
            Entry& entry = out.emplace_back();
            entry.variable = i;
            entry.column = c;
        } else {
            out[at].column += c;
        }
        if (!withTerms)
            return;
        const int g = _slotGroup[i];
        const size_t index = static_cast<size_t>(_slotIndex[i]);
        Term& t = _terms.emplace_back();
        t.column = static_cast<int>(index);
        if (g >= 0) {
            t.shared = 0;
            t.rank = static_cast<int>(_slotGroup.size() + index);
            t.row[0] = _blocks2[g].data() + packedRow(index);
            t.row[1] = _couplings2[g].data() + index * s;
        } else {
            // A shared row against a group column is the mirror of a coupling entry; the
            // group's variables rank above the shared ones, so it is never used.
            t.shared = 1;
            t.rank = static_cast<int>(index);
            t.row[0] = nullptr;
            t.row[1] = _shared2.data() + packedRow(index);
        }
        t.rotation = rotation;
        t.factor = factor;
        t.axis = axis;
        t.column3 = nodeColumn;
    };
    const KpBone* b = m->bone;
    // Every node from the root down to the marker's bone moves the marker: a translation
    // along its world axis, a rotation about its axis through the bone's origin at that node.
    _path.clear();
    for (const KpBone* c = b; c && c != root; c = c->parent)
        _path.push_back(c);
    for (size_t at = _path.size(); at-- > 0;) {
        for (const KpTransformNode* node = _path[at]->firstTransform; node; node = node->next) {
            if (node->axis < 0 || node->axis > 2 || node->kind < 0 || node->kind > 1)
                continue;
            const bool rotation = node->kind == KpTransformNode::kRotation;
            const KpPosVector column =
                rotation ? cross(node->axisVector, m->predicted) + node->jacobianMoment
                         : node->axisVector;
            if (node->code > 0) {
                add(node->code - 1, column, 1.0, rotation, node->axisVector, column);
            } else if (node->code < KpTransformNode::kConstant) {
                for (int j = 0; j < -node->code - 1; ++j)
                    add(node->termIds[j] - 1, column * node->coefficients[j + 1],
                        node->coefficients[j + 1], rotation, node->axisVector, column);
            }
        }
    }
    if (b) {
        if (b->type & KpBone::kTwist) {
            // The twist turns the point about the bone's axis by u times its value, u the
            // point's part along the axis over the fore-arm length: a rotation about u times
            // the axis, as far as its second derivative goes.
            KpPosVector axis{0, 0, 0};
            if (withTerms && b->foreArmLength != 0)
                b->worldTransform.rotation.applyToRow(
                    axis,
                    b->axisDirection * (b->axisDirection.dot(m->localPosition) / b->foreArmLength));
            add(b->rotationVar - 1, m->twistDerivative, 1.0, true, axis, m->twistDerivative);
        }
        if (b->type & KpBone::kStretch)
            add(b->stretchVar - 1, m->stretchDerivative, 1.0, false, m->stretchDerivative,
                m->stretchDerivative);
    }
    for (const Entry& e : out)
        _entryOf[e.variable] = -1;
}

void KpBlockSearch::_addSecondOrder(const KpPosVector& residual) {
    // The derivative of node j's column by an earlier (or the same) rotation i is the column
    // turned about i's axis, a_i x column_j, for rotations and translations alike, since both
    // the axis and the lever of a later node turn with every earlier rotation. Its part along
    // the residual is column_j . (residual x a_i). A node of several variables gives a term
    // to each, in turn: the pairs of its own terms then come once each way.
    const size_t k = _terms.size();
    const Term* terms = _terms.data();
    for (size_t i = 0; i < k; ++i) {
        const Term& a = terms[i];
        if (!a.rotation)
            continue;
        const KpPosVector turn = cross(residual, a.axis) * a.factor;
        for (size_t j = i; j < k; ++j) {
            const Term& b = terms[j];
            const double c = turn.dot(b.column3) * b.factor;
            // The pair and its mirror are one element of the lower triangle, twice the
            // same diagonal element for two terms of one variable.
            const bool aHigh = a.rank >= b.rank;
            const Term& high = aHigh ? a : b;
            const Term& low = aHigh ? b : a;
            double& to = high.row[low.shared][low.column];
            to += c;
            if (j != i && a.rank == b.rank)
                to += c;
        }
    }
}

bool KpBlockSearch::_addTerm(const std::vector<Entry>& entries, double weight,
                             const KpPosVector* direction) {
    // The columns scaled by the square root of the weight (a component term keeps only its
    // part along the direction), split into those of one group and the shared ones.
    const double root = std::sqrt(weight);
    _inGroup.clear();
    _inShared.clear();
    int group = -1;
    for (const Entry& e : entries) {
        KpPosVector c =
            direction ? KpPosVector(root * direction->dot(e.column), 0.0, 0.0) : e.column * root;
        const int g = _slotGroup[e.variable];
        if (g >= 0) {
            if (group >= 0 && g != group)
                return false;
            group = g;
            Entry& in = _inGroup.emplace_back();
            in.variable = _slotIndex[e.variable];
            in.column = c;
        } else {
            Entry& in = _inShared.emplace_back();
            in.variable = _slotIndex[e.variable];
            in.column = c;
        }
    }
    // The blocks get their lower triangles only, each pair once.
    const size_t s = _sharedVariables.size();
    const size_t inGroup = _inGroup.size();
    if (group >= 0) {
        addPairProducts(_inGroup, _blocks[group].data());
        double* coupling = _couplings[group].data();
        for (size_t p = 0; p < inGroup; ++p) {
            const Entry& a = _inGroup[p];
            double* couplingRow = coupling + static_cast<size_t>(a.variable) * s;
            for (const Entry& b : _inShared)
                couplingRow[b.variable] += a.column.dot(b.column);
        }
    }
    addPairProducts(_inShared, _shared.data());
    return true;
}

bool KpBlockSearch::_assemble(KpBone* root, const KpSysVarDesc& vars, const KpDoubleVector& values,
                              const KpDoubleVector* prior, double priorWeight,
                              double hardLimitWeight, double weightSum) {
    for (std::vector<double>& b : _blocks)
        std::fill(b.begin(), b.end(), 0.0);
    for (std::vector<double>& c : _couplings)
        std::fill(c.begin(), c.end(), 0.0);
    std::fill(_shared.begin(), _shared.end(), 0.0);
    for (std::vector<double>& b : _blocks2)
        std::fill(b.begin(), b.end(), 0.0);
    for (std::vector<double>& c : _couplings2)
        std::fill(c.begin(), c.end(), 0.0);
    std::fill(_shared2.begin(), _shared2.end(), 0.0);
    const double f = 1.0 / weightSum;

    // A point term: the marker against a target that does not move with the values, with
    // the second-order part when the target is the marker's own.
    auto point = [&](const KpMarker* m, double w, const KpPosVector* target = nullptr) {
        _markerColumns(root, m, vars, _first, target != nullptr);
        if (!_addTerm(_first, f * std::fabs(w), nullptr))
            return false;
        if (target)
            _addSecondOrder((m->predicted - *target) * (f * std::fabs(w)));
        return true;
    };
    // A pair term: both members move.
    auto pair = [&](const KpMarker* m, const KpMarker* p, double w) {
        _markerColumns(root, m, vars, _first, false);
        if (p->active && p->bone) {
            _markerColumns(root, p, vars, _second, false);
            for (size_t a = 0; a < _first.size(); ++a)
                _entryOf[_first[a].variable] = static_cast<int>(a);
            for (const Entry& e : _second) {
                int& at = _entryOf[e.variable];
                if (at < 0) {
                    at = static_cast<int>(_first.size());
                    Entry& entry = _first.emplace_back();
                    entry.variable = e.variable;
                    entry.column = e.column * -1.0;
                } else {
                    _first[at].column -= e.column;
                }
            }
            for (const Entry& e : _first)
                _entryOf[e.variable] = -1;
        }
        return _addTerm(_first, f * std::fabs(w), nullptr);
    };

    for (KpBone* b = root->nextInList; b; b = b->nextInList) {
        if (b->activeCount == 0)
            continue;
        for (KpMarker* m = b->activeMarkers; m; m = m->nextActive) {
            const KpMarker* p = m->partner;
            const double w = m->weight;
            bool ok = true;
            switch (m->type) {
            case KpMarker::kReal:
                if (rayCount(m) >= 1)
                    ok = point(m, rayWeighted(m, w), rayCount(m) > 1 ? &m->target : nullptr);
                else if (p && p->type == KpMarker::kDouble)
                    ok = pair(m, p, std::fabs(w) + std::fabs(p->weight));
                break;
            case KpMarker::kFixed:
                ok = point(m, w, &m->target);
                break;
            case KpMarker::kDouble:
                // A pair with an unmeasured real marker is counted at the real marker.
                if (p && p->type != KpMarker::kReal)
                    ok = point(m, w);
                else if (p && rayCount(p) >= 1)
                    ok = point(m, rayWeighted(p, w));
                break;
            case KpMarker::kArtificial:
                if (p && m < p)
                    ok = pair(m, p, w);
                break;
            case KpMarker::kOneGlobalComponent: {
                const KpMarker* r = m->reference;
                if (r && (r->type == KpMarker::kFixed || rayCount(r) >= 1)) {
                    _markerColumns(root, m, vars, _first, false);
                    ok = _addTerm(_first,
                                  f * std::fabs(r->type == KpMarker::kReal ? rayWeighted(r, w) : w),
                                  &m->componentDirection);
                }
                break;
            }
            case KpMarker::kDuplicate:
                if (p)
                    ok = point(m, p->type == KpMarker::kReal && rayCount(p) > 0 ? rayWeighted(p, w)
                                                                                : w);
                break;
            case KpMarker::kGenerated:
                if (p)
                    ok = point(m, w);
                break;
            default:
                // Direction terms add no second derivative: the steps still follow the
                // kernels' gradient, with the damping as their curvature.
                break;
            }
            if (!ok)
                return false;
        }
    }

    // The prior, guide and limit terms are squares of one variable each.
    for (int k = 0; k < vars.activeCount; ++k) {
        const int i = static_cast<int>(vars.activeList[k]);
        double d = 0.0;
        if (prior)
            d += priorWeight * vars.priorWeight[i];
        const double v = values[i];
        const int kind = vars.limitKind[i];
        double weight = 0.0;
        if (KpSysVarDesc::hasLowerLimit(kind) && v < vars.lower[i])
            weight = vars.lowerWeight[i];
        else if (KpSysVarDesc::hasUpperLimit(kind) && v > vars.upper[i])
            weight = vars.upperWeight[i];
        if (weight < 0)
            weight = hardLimitWeight;
        d += weight;
        if (d != 0.0)
            _addDiagonal(i, d);
    }
    for (int k = 0; k < vars.selectedCount; ++k) {
        const KpSysVarDesc::SelectedGuide& guide = vars.selectedGuides[k];
        const int i = guide.id - 1;
        if (i >= 0 && i < vars.count && vars.active[i])
            _addDiagonal(i, guide.weight);
    }
    return true;
}

bool KpBlockSearch::_addCrossedLimits(const KpSysVarDesc& vars, const KpDoubleVector& values,
                                      const KpDoubleVector& step, KpDoubleVector& model,
                                      double hardLimitWeight) {
    bool added = false;
    for (int k = 0; k < vars.activeCount; ++k) {
        const int i = static_cast<int>(vars.activeList[k]);
        if (_limitCurvature[i] != 0.0)
            continue; // its term is in the model already
        const int kind = vars.limitKind[i];
        const double v = values[i], t = v + step[i];
        double limit = 0.0, weight = 0.0;
        if (KpSysVarDesc::hasLowerLimit(kind) && !(v < vars.lower[i]) && t < vars.lower[i]) {
            limit = vars.lower[i];
            weight = vars.lowerWeight[i];
        } else if (KpSysVarDesc::hasUpperLimit(kind) && !(v > vars.upper[i]) && t > vars.upper[i]) {
            limit = vars.upper[i];
            weight = vars.upperWeight[i];
        } else {
            continue;
        }
        if (weight < 0)
            weight = hardLimitWeight;
        if (!(weight > 0))
            continue;
        // The term w (x - limit)^2 as if it held already: its curvature and its pull.
        _limitCurvature[i] = weight;
        _limitVariables.push_back(i);
        model[i] += weight * (v - limit);
        added = true;
    }
    return added;
}

void KpBlockSearch::_clearCrossedLimits() {
    for (int i : _limitVariables)
        _limitCurvature[i] = 0.0;
    _limitVariables.clear();
}

bool KpBlockSearch::_step(const KpDoubleVector& gradient, double lambda, bool secondOrder,
                          KpDoubleVector& step) {
    const int groups = static_cast<int>(_groupVariables.size());
    const int s = static_cast<int>(_sharedVariables.size());
    // The damping adds lambda times each diagonal element, kept above a small part of the
    // largest, so that a variable no marker moves still takes a bounded step. The limit terms
    // of this trial step add to the diagonal before the damping.
    auto diagonal = [&](const std::vector<double>& block, size_t a, int variable) {
        return block[packedRow(a) + a] + _limitCurvature[variable];
    };
    double largest = 0.0;
    for (int g = 0; g < groups; ++g) {
        const size_t m = _groupVariables[g].size();
        for (size_t a = 0; a < m; ++a)
            largest = std::max(largest, diagonal(_blocks[g], a, _groupVariables[g][a]));
    }
    for (int a = 0; a < s; ++a)
        largest = std::max(largest, diagonal(_shared, a, _sharedVariables[a]));
    const double floor = std::max(1e-6 * largest, 1e-12);
    auto damped = [&](double d) { return d + lambda * std::max(d, floor); };

    // The factors are those of Cholesky, packed as the blocks, and each block's share of the
    // Schur complement is Z^T Z with Z = L^-1 C, C its coupling and L its factor.
    _schur = _shared;
    for (int a = 0; a < s; ++a)
        _schur[packedRow(a) + a] =
            damped(diagonal(_shared, a, _sharedVariables[a]));
    if (secondOrder)
        for (size_t a = 0; a < _schur.size(); ++a)
            _schur[a] += _shared2[a];
    _sharedStep.resize(s);
    for (int a = 0; a < s; ++a)
        _sharedStep[a] = -gradient.values[_sharedVariables[a]];

    for (int g = 0; g < groups; ++g) {
        const int m = static_cast<int>(_groupVariables[g].size());
        if (m == 0)
            continue;
        std::vector<double>& factor = _factors[g];
        factor = _blocks[g];
        for (int a = 0; a < m; ++a)
            factor[packedRow(a) + a] =
                damped(diagonal(_blocks[g], a, _groupVariables[g][a]));
        if (secondOrder)
            for (size_t a = 0; a < factor.size(); ++a)
                factor[a] += _blocks2[g][a];
        if (!choleskyInPlace(factor.data(), m))
            return false;
        std::vector<double>& z = _solvedCouplings[g];
        z = _couplings[g];
        if (secondOrder)
            for (size_t a = 0; a < z.size(); ++a)
                z[a] += _couplings2[g][a];
        if (s > 0)
            forwardSolve(factor.data(), m, z.data(), s);
        std::vector<double>& r = _solvedGradients[g];
        r.resize(m);
        for (int a = 0; a < m; ++a)
            r[a] = -gradient.values[_groupVariables[g][a]];
        forwardSolve(factor.data(), m, r.data(), 1);
        for (int i = 0; i < m; ++i) {
            const double* zi = z.data() + static_cast<size_t>(i) * s;
            const double ri = r[i];
            for (int a = 0; a < s; ++a) {
                const double zia = zi[a];
                if (zia == 0.0)
                    continue;
                double* row = _schur.data() + packedRow(a);
                for (int b = 0; b <= a; ++b)
                    row[b] -= zia * zi[b];
                _sharedStep[a] -= zia * ri;
            }
        }
    }
    if (s > 0) {
        if (!choleskyInPlace(_schur.data(), s))
            return false;
        forwardSolve(_schur.data(), s, _sharedStep.data(), 1);
        backSolve(_schur.data(), s, _sharedStep.data());
    }
    for (int i = 0; i < step.n; ++i)
        step.values[i] = 0.0;
    for (int a = 0; a < s; ++a)
        step.values[_sharedVariables[a]] = _sharedStep[a];
    // Each group's step: L^-T (L^-1 (-gradient) - Z x), x the shared step.
    for (int g = 0; g < groups; ++g) {
        const int m = static_cast<int>(_groupVariables[g].size());
        if (m == 0)
            continue;
        const std::vector<double>& z = _solvedCouplings[g];
        std::vector<double>& r = _solvedGradients[g];
        for (int i = 0; i < m; ++i) {
            double v = r[i];
            const double* zi = z.data() + static_cast<size_t>(i) * s;
            for (int b = 0; b < s; ++b)
                v -= zi[b] * _sharedStep[b];
            r[i] = v;
        }
        backSolve(_factors[g].data(), m, r.data());
        for (int i = 0; i < m; ++i)
            step.values[_groupVariables[g][i]] = r[i];
    }
    for (int i = 0; i < step.n; ++i)
        if (!std::isfinite(step.values[i]))
            return false;
    return true;
}

double KpBlockSearch::search(KpSearch& search, KpDoubleVector& values, const KpDoubleVector* prior,
                             double priorWeight, int maxSearches) {
    KpSysVarDesc& vars = *search.variables;
    const double tolerance = search.settings.gradientTolerance;
    const double hardLimitWeight = search.settings.hardLimitWeight;
    double weightSum = 1.0;
    auto gradientAt = [&]() {
        return KpMeanSquareErrorGradientWeighted(search.root, values, vars, search.gradient, prior,
                                                 hardLimitWeight, priorWeight, weightSum);
    };
    double e = gradientAt();
    double g = search.gradient.norm();
    if (!(g > tolerance) || maxSearches < 0 || !std::isfinite(e)) {
        search.lastGradientNorm = g;
        return e;
    }
    const int limit = maxSearches > 0 ? maxSearches : kUnlimitedTrials;
    bool byGroups = !dense && !_groupOf.empty();
    _layout(vars, byGroups);
    KpDoubleVector step(vars.count), trial(vars.count), model(vars.count);
    double lambda = kFirstDamping;
    int trials = 0;
    bool posedAtValues = true;
    while (trials < limit) {
        if (!_assemble(search.root, vars, values, prior, priorWeight, hardLimitWeight, weightSum)) {
            // A marker couples two groups: this search solves densely from here on.
            byGroups = false;
            _layout(vars, false);
            _assemble(search.root, vars, values, prior, priorWeight, hardLimitWeight, weightSum);
        }
        bool accepted = false;
        bool rejected = false;
        while (trials < limit && lambda <= kMostDamping) {
            // Each trial step starts from the model without limit terms: a term that a
            // longer step met would pull a shorter one to a limit it does not reach.
            model = search.gradient;
            _clearCrossedLimits();
            // Newton's matrix while it is positive definite with this damping, else
            // Gauss-Newton's.
            bool secondOrder = _step(model, lambda, true, step);
            if (!secondOrder && !_step(model, lambda, false, step)) {
                lambda *= 10;
                continue;
            }
            // A step that carries a variable across a limit it keeps now would meet that
            // limit's term unforeseen: the term joins the model and the step is solved again,
            // so that it ends near the limit instead of far past it.
            bool solved = true;
            for (int pass = 0; solved && pass < kLimitPasses; ++pass) {
                if (!_addCrossedLimits(vars, values, step, model, hardLimitWeight))
                    break;
                solved = _step(model, lambda, secondOrder, step) ||
                         (secondOrder && _step(model, lambda, secondOrder = false, step));
            }
            if (!solved) {
                lambda *= 10;
                continue;
            }
            ++(byGroups ? blockSteps : denseSteps);
            trial = values;
            for (int k = 0; k < vars.activeCount; ++k) {
                const int i = static_cast<int>(vars.activeList[k]);
                trial[i] += step[i];
            }
            ++trials;
            ++search.lineSearchCount;
            ++search.errorEvaluationCount;
            const double trialError =
                KpMeanSquareError(search.root, trial, vars, prior, hardLimitWeight, priorWeight);
            posedAtValues = false;
            if (trialError < e) {
                values = trial;
                accepted = true;
                // After a rejected trial the damping that made this one succeed stays: a
                // lower one would try again the longer step just rejected.
                if (!rejected)
                    lambda = std::max(lambda / 10, kLeastDamping);
                break;
            }
            lambda *= 10;
            rejected = true;
        }
        if (!accepted)
            break;
        const double previous = e;
        e = gradientAt();
        posedAtValues = true;
        g = search.gradient.norm();
        if (!(g > tolerance) || !std::isfinite(e) || !(previous - e > kLeastRelativeGain * e))
            break;
        if (search.earlierStage && !(previous - e > kStageRelativeGain * e))
            break;
    }
    if (!posedAtValues)
        e = gradientAt();

    search.lastGradientNorm = search.gradient.norm();
    return e;
}
