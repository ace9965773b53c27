// The error and gradient kernels of both families, as one computation: the error kernels are
// the gradient kernels without the derivative bookkeeping, so that the two can never differ.
#include "solver/KpKernels.h"

#include <cmath>
#include <cstdint>

#include "solver/KpBone.h"
#include "solver/KpMarker.h"
#include "solver/KpSysVarDesc.h"

namespace {

// The sine and cosine of a rotation; the compiler makes the two one call that gives both.
inline void sineCosine(double q, double& s, double& c) {
    s = std::sin(q);
    c = std::cos(q);
}

// Rodrigues' rotation formula, which holds for a unit vector u. With u = (0, 0, 1), p = (1, 0, 0)
// and a quarter turn, c is 0 and s is 1, so the cross product alone remains and the result is (0,
// 1, 0).
inline KpPosVector rotateAbout(const KpPosVector& u, const KpPosVector& p, double theta) {
    double c = std::cos(theta), s = std::sin(theta);
    return p * c + KpCross(u, p) * s + u * (u.dot(p) * (1 - c));
}

inline int rayCount(const KpMarker* m) {
    return m->rays.count();
}

// The rays of a marker that have a weight and a point as well.
inline int rayPointCount(const KpMarker* m) {
    // Takes the smallest of the three counts, so that one index j is in range for rays, rayWeights
    // and rayPoints alike. With 3 rays, 2 weights and 3 points the result is 2 and the third ray
    // is left out.
    int n = m->rays.count();
    if (m->rayWeights.count() < n)
        n = m->rayWeights.count();
    if (m->rayPoints.count() < n)
        n = m->rayPoints.count();
    return n;
}

// Works in two passes: pose() walks the bone list forward to place markers and their ray targets,
// then markerPart() walks it backward, adding error terms and passing force sums from child to
// parent. Gradient selects the derivative work and PerRay the family in which a ray has a term of
// its own. Both are compile-time constants, so the untaken branches cost nothing at run time.
template <bool Gradient, bool PerRay> class Kernel {
public:
    // Keeps references and raw pointers to the caller's arrays, so those must outlive the kernel.
    // Without Gradient, the gradient argument is not dereferenced and may be null; the writes
    // through _g are all reached under a Gradient test.
    Kernel(KpBone* root, const KpDoubleVector& values, KpSysVarDesc& variables,
           KpDoubleVector* gradient)
        : _root(root), _v(values.values), _values(values), _vars(variables),
          _g(Gradient ? gradient->values : nullptr) {}

    double run(const KpDoubleVector* prior, double hardLimitWeight, double priorFactor) {
        // Has to run first: it zeroes the gradient and divides error and gradient by the weight
        // sum. Terms added earlier would be wiped from the gradient and scaled in the error.
        double e = markerPart();
        e += addedTerms(prior, hardLimitWeight, priorFactor);
        clearInactive();
        return e;
    }

    // The averaged marker error, with its gradient for every variable, active or not; the
    // active set plays no part in it.
    double markerPart() {
        int n = _vars.count;
        if (Gradient)
            for (int i = 0; i < n; ++i)
                _g[i] = 0.0;
        // The second pass starts from the bone returned here, and it reads the predictions and ray
        // targets that posing has just written.
        KpBone* last = pose();
        double e = 0.0, s = 0.0;
        // Going backward means a bone's children have already added their sums to it when its own
        // derivatives are taken. This relies on parents standing before their children in the
        // list.
        for (KpBone* b = last; b && b != _root; b = b->prevInList) {
            if (b->activeCount == 0)
                continue;
            for (KpMarker* m = b->activeMarkers; m; m = m->nextActive)
                term(b, m, e, s);
            // Must follow the bone's marker loop, because it reads the finished force and moment
            // sums and hands them on to the parent.
            if (Gradient)
                nodeDerivatives(b);
        }
        _weightSum = s != 0.0 ? s : 1.0;
        if (!_root->nextInList) {
            e = 0.0;
        } else if (s != 0.0) {
            // Turns the weighted sum into a mean. Error and gradient are divided by the same s,
            // and s itself is treated as a constant. With s at 0 both stay undivided.
            e /= s;
            if (Gradient) {
                double f = 1.0 / s;
                for (int i = 0; i < n; ++i)
                    _g[i] *= f;
            }
        }
        return e;
    }

    // The prior, guide and limit terms over the active variables, with their gradient.
    double addedTerms(const KpDoubleVector* prior, double hardLimitWeight, double priorFactor) {
        // These terms are added after the averaging, so their weights act at full size however
        // many markers there are. The gradient leaves out the factor 2 of the square, as it does
        // in the marker terms: with c = 0.5 and d = 2 the error grows by 2 and the gradient by 1.
        double e = 0.0;
        // The active list holds 0-based indices that go straight into the arrays, unlike the
        // 1-based ids of guides, bones and nodes.
        const unsigned int* list = _vars.activeList.items();
        int m = _vars.activeCount;
        if (prior) {
            for (int k = 0; k < m; ++k) {
                int i = static_cast<int>(list[k]);
                double d = _v[i] - prior->values[i];
                double c = priorFactor * _vars.priorWeight[i];
                e += c * d * d;
                if (Gradient)
                    _g[i] += c * d;
            }
        }
        // The list of selected guides is rebuilt on demand, and this has to happen before
        // selectedCount is read below.
        if (_vars.selectedDirty)
            _vars.updateSelectedGuides();
        for (int k = 0; k < _vars.selectedCount; ++k) {
            // A guide's id is 1-based, so id 1 refers to _v[0].
            const KpSysVarDesc::SelectedGuide& guide = _vars.selectedGuides[k];
            double d = _v[guide.id - 1] - guide.value;
            e += guide.weight * d * d;
            if (Gradient)
                _g[guide.id - 1] += guide.weight * d;
        }
        for (int k = 0; k < m; ++k) {
            int i = static_cast<int>(list[k]);
            double v = _v[i], excess = 0.0, weight = 0.0;
            int kind = _vars.limitKind[i];
            // At most one side counts, and a value exactly on a limit adds nothing. The excess
            // keeps its sign for the gradient: with a lower limit of -10, a value of -12 and
            // weight 3, the excess is -2, the error grows by 12 and the gradient by -6, so a
            // downhill step raises the value.
            if (KpSysVarDesc::hasLowerLimit(kind) && v < _vars.lower[i]) {
                excess = v - _vars.lower[i];
                weight = _vars.lowerWeight[i];
            } else if (KpSysVarDesc::hasUpperLimit(kind) && v > _vars.upper[i]) {
                excess = v - _vars.upper[i];
                weight = _vars.upperWeight[i];
            } else {
                continue;
            }
            // A negative stored weight marks a hard limit, whose strength comes from the caller. A
            // weight of 0 is kept and makes the limit ineffective.
            if (weight < 0)
                weight = hardLimitWeight;
            e += weight * excess * excess;
            if (Gradient)
                _g[i] += weight * excess;
        }
        return e;
    }

    // The sum of weights the last marker pass divided its error by (1 when it was 0).
    double weightSum() const { return _weightSum; }

    // The marker pass fills in derivatives for inactive variables too, so this comes after the
    // last term has been added. The error is not touched.
    void clearInactive() {
        if (Gradient)
            for (int i = 0; i < _vars.count; ++i)
                if (!_vars.active[i])
                    _g[i] = 0.0;
    }

private:
    KpBone* _root;
    // Values by 0-based index. Ids kept in bones and nodes are 1-based, hence the "- 1" wherever
    // one is used here.
    const double* _v;
    const KpDoubleVector& _values;
    // Not const, because addedTerms() may have the description rebuild its selected guides.
    KpSysVarDesc& _vars;
    // Null in the error kernels.
    double* _g;
    double _weightSum = 1.0;

    // ---- First pass: pose the bones and place their markers; returns the last bone. ----
    // A bone whose pose inputs did not change since it was posed keeps its world transform,
    // and its markers whose placement inputs did not change keep their predictions: the
    // values they would be given again are the ones they hold, to the last bit.
    KpBone* pose() {
        // The root's cache also holds the clock and the counters for the whole skeleton, so they
        // carry over from one evaluation to the next and are shared by the kernels run on this
        // root.
        KpBonePoseCache& rc = _root->poseCache;
        const uint64_t stamp = ++rc.clock;
        // The root gets a new stamp only when its base transform changes. Bones hanging from it
        // with an older stamp then fail the test in posedAlready(): a child stamped 5 under a root
        // stamped 8 is posed again.
        if (rc.stamp == 0 || !sameTransform(rc.base, _root->baseTransform)) {
            rc.base = _root->baseTransform;
            rc.stamp = stamp;
        }
        // While the countdown runs, this evaluation neither reads nor writes pose records.
        const bool caching = rc.evaluationsWithoutCache == 0;
        if (!caching)
            --rc.evaluationsWithoutCache;
        int reused = 0;
        _root->worldTransform = _root->baseTransform;
        // The bones' sums are added into the root's, so these have to start from zero as well.
        if (Gradient) {
            _root->forceSum.setZero();
            _root->momentSum.setZero();
        }
        KpBone* last = _root;
        for (KpBone* b = _root->nextInList; b; b = b->nextInList) {
            // Advanced for skipped bones too, so that the backward pass starts at the true end of
            // the list.
            last = b;
            // A skipped bone keeps an old world transform. A bone with a count of 0 must therefore
            // have no descendant with a nonzero count, because that descendant would be posed from
            // the old transform.
            if (b->activeCount == 0)
                continue;
            const KpBone* pb = b->parent ? b->parent : _root;
            // Cleared before the reuse test: a reused bone keeps its pose, but its sums are
            // gathered anew in the second pass.
            if (Gradient) {
                b->forceSum.setZero();
                b->momentSum.setZero();
            }
            if (caching && posedAlready(b, pb)) {
                ++reused;
                for (KpMarker* m = b->activeMarkers; m; m = m->nextActive) {
                    if (placedAlready(b, m))
                        m->predicted = m->placement.predicted;
                    else
                        placeAndRecord(b, m);
                    // Done for reused placements as well, since the target may also depend on a
                    // partner on another bone that has moved, and the weight-sign exchange needs
                    // both members to pass through here.
                    if (m->type == KpMarker::kReal || m->type == KpMarker::kDouble)
                        rayTargets(m);
                }
                continue;
            }
            // Points are row vectors, so a child's rotation stands to the left of its parent's.
            // The bone's origin is the base translation turned by the parent's rotation, plus the
            // parent's origin.
            const KpTransform& pw = pb->worldTransform;
            const KpTransform& base = b->baseTransform;
            KpMatrix3 r;
            KpPosVector o;
            pw.rotation.applyToRow(o, base.translation);
            o += pw.translation;
            // Without the flag the base rotation is not read and the parent's rotation is taken
            // over, which saves a matrix product.
            if (base.rotated)
                KpMatrix3::product(r, base.rotation, pw.rotation);
            else
                r = pw.rotation;
            int nodes = 0;
            // Order matters: a node acts along or about the axes left by the nodes before it. The
            // count is recorded so that a list that has grown or shrunk is noticed later.
            for (KpTransformNode* node = b->firstTransform; node; node = node->next, ++nodes)
                applyNode(node, r, o);
            b->worldTransform.rotation = r;
            b->worldTransform.translation = o;
            b->worldTransform.rotated = 1;
            // The record must be written before the markers are placed, since placeAndRecord()
            // copies the bone's new stamp. Without caching the stamp is cleared, because an older
            // record would no longer describe the transform just written.
            if (caching)
                record(b, pb, stamp, nodes);
            else
                b->poseCache.stamp = 0;
            for (KpMarker* m = b->activeMarkers; m; m = m->nextActive) {
                if (caching)
                    placeAndRecord(b, m);
                else
                    place(b, m);
                if (m->type == KpMarker::kReal || m->type == KpMarker::kDouble)
                    rayTargets(m);
            }
        }
        // After a run of evaluations that kept nothing, a run that does not record.
        if (caching) {
            // A single reused bone is enough to restart the count.
            rc.evaluationsWithoutReuse = reused > 0 ? 0 : rc.evaluationsWithoutReuse + 1;
            if (rc.evaluationsWithoutReuse >= kEvaluationsBeforeBypass) {
                rc.evaluationsWithoutReuse = 0;
                rc.evaluationsWithoutCache = kEvaluationsBypassed;
            }
        }
        return last;
    }

    // Recording evaluations in a row without one reused bone before recording is suspended.
    // Starting from zeroed counters, if evaluations 1 to 4 reuse nothing, 5 to 132 run without the
    // cache and 133 records again.
    static const int kEvaluationsBeforeBypass = 4;
    // Length of the suspension. The first evaluation after it finds cleared stamps and can reuse
    // nothing, so reuse can resume with the second.
    static const int kEvaluationsBypassed = 128;

    // Exact comparison without a tolerance, because a reused pose must equal the one that would be
    // computed. A NaN coordinate makes the points differ.
    static bool samePoint(const KpPosVector& a, const KpPosVector& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }

    // The rotated flag is compared too, since pose() takes a different path by it. The negated
    // equality makes a NaN element count as a difference.
    static bool sameTransform(const KpTransform& a, const KpTransform& b) {
        if (a.rotated != b.rotated || !samePoint(a.translation, b.translation))
            return false;
        for (int i = 0; i < 9; ++i)
            if (!(a.rotation.m[i] == b.rotation.m[i]))
                return false;
        return true;
    }

    // The value a twist or stretch variable has for the bone, or 0 without that bit.
    double boneValue(const KpBone* b, int bit, int id) const {
        // The bit is tested before the array is read, so the id of an absent variable is not used
        // as an index.
        return (b->type & bit) ? _v[id - 1] : 0.0;
    }

    // True when the bone was posed after its parent last was, from the same inputs, and with
    // the derivatives this kernel needs. NaN never equals itself, so a NaN input always poses.
    bool posedAlready(const KpBone* b, const KpBone* pb) const {
        // Equal stamps mean parent and child were posed in the same evaluation, which is still
        // valid. The parent has been dealt with earlier in the walk, so its stamp is current. An
        // error kernel can reuse a gradient kernel's pose, but not the reverse, as an error kernel
        // does not update the axis vectors and moments.
        const KpBonePoseCache& c = b->poseCache;
        if (c.stamp == 0 || c.stamp < pb->poseCache.stamp || c.parent != pb ||
            (Gradient && !c.derivatives))
            return false;
        // The node values first: in a search they are what changes most often.
        int nodes = 0;
        for (const KpTransformNode* node = b->firstTransform; node; node = node->next, ++nodes)
            if (!(node->valueFor(_values) == node->posedValue))
                return false;
        if (nodes != c.nodeCount || c.type != b->type || !sameTransform(c.base, b->baseTransform))
            return false;
        // Twist and stretch do not enter the bone's own transform but move its markers in place().
        // Checking them here lets placedAlready() rely on the stamp for them.
        if ((b->type & KpBone::kTwist) &&
            !(c.twist == _v[b->rotationVar - 1] && c.foreArmLength == b->foreArmLength))
            return false;
        if ((b->type & KpBone::kStretch) &&
            !(c.stretch == _v[b->stretchVar - 1] && c.stretchLength == b->stretchLength))
            return false;
        // The axis matters only to twist and stretch, so for a bone with neither a changed axis
        // does not force a new pose.
        return !(b->type & (KpBone::kTwist | KpBone::kStretch)) ||
               samePoint(c.axisDirection, b->axisDirection);
    }

    // Most posings follow a move of the parent with the bone's own inputs as they were, so the
    // inputs are written only when they differ from the recorded ones.
    void record(KpBone* b, const KpBone* pb, uint64_t stamp, int nodes) const {
        KpBonePoseCache& c = b->poseCache;
        c.stamp = stamp;
        // Written at every recording, also when the inputs below are unchanged: a posing by an
        // error kernel leaves the derivative data of an earlier gradient kernel out of date.
        c.derivatives = Gradient;
        const double twist = boneValue(b, KpBone::kTwist, b->rotationVar);
        const double stretch = boneValue(b, KpBone::kStretch, b->stretchVar);
        if (c.parent == pb && c.nodeCount == nodes && c.type == b->type && c.twist == twist &&
            c.stretch == stretch && c.foreArmLength == b->foreArmLength &&
            c.stretchLength == b->stretchLength && samePoint(c.axisDirection, b->axisDirection) &&
            sameTransform(c.base, b->baseTransform))
            return;
        c.parent = pb;
        c.base = b->baseTransform;
        c.nodeCount = nodes;
        c.type = b->type;
        c.twist = twist;
        c.stretch = stretch;
        c.foreArmLength = b->foreArmLength;
        c.stretchLength = b->stretchLength;
        c.axisDirection = b->axisDirection;
    }

    // A matching stamp says that the marker was placed from the bone's present pose; the other
    // tests catch a marker that was moved to another bone, changed its type or got a new local
    // position.
    static bool placedAlready(const KpBone* b, const KpMarker* m) {
        const KpMarkerPlacement& p = m->placement;
        return p.stamp == b->poseCache.stamp && p.bone == b && p.type == m->type &&
               (!Gradient || p.derivatives) && samePoint(p.local, m->localPosition);
    }

    // The bone's stamp must be current on entry, since it is what ties this placement to the pose.
    void placeAndRecord(const KpBone* b, KpMarker* m) {
        place(b, m);
        KpMarkerPlacement& p = m->placement;
        p.stamp = b->poseCache.stamp;
        p.predicted = m->predicted;
        p.derivatives = Gradient;
        if (p.bone != b || p.type != m->type || !samePoint(p.local, m->localPosition)) {
            p.bone = b;
            p.type = m->type;
            p.local = m->localPosition;
        }
    }

    void applyNode(KpTransformNode* node, KpMatrix3& r, KpPosVector& o) {
        // A node with an axis outside 0 to 2 leaves the frame as it is, and nodeDerivatives()
        // skips it as well.
        int a = node->axis;
        if (a < 0 || a > 2)
            return;
        double q = node->valueFor(_values);
        // Kept for the comparison in posedAlready(). It is separate from cachedAngle, which guards
        // only the sine and cosine and stays usable while pose recording is suspended.
        node->posedValue = q;
        if (node->kind == KpTransformNode::kTranslation) {
            // The rows of r are the frame's present axes in world coordinates, so a translation
            // moves the origin along row a. With row (0, 1, 0) and q = 5, o.y grows by 5.
            KpPosVector row = r.row(a);
            o += row * q;
            if (Gradient)
                node->axisVector = row;
        } else if (node->kind == KpTransformNode::kRotation) {
            // NaN never equals itself, so a fresh node or a NaN angle always computes.
            if (!(q == node->cachedAngle)) {
                sineCosine(q, node->cachedSine, node->cachedCosine);
                node->cachedAngle = q;
            }
            r.turnAboutRow(a, node->cachedSine, node->cachedCosine);
            if (Gradient) {
                node->axisVector = r.row(a);
                // The origin crossed with the axis. It corrects for moments being summed about the
                // world origin while the node turns about an axis through o.
                node->jacobianMoment = KpCross(o, node->axisVector);
            }
        }
    }

    void place(const KpBone* b, KpMarker* m) {
        const KpTransform& w = b->worldTransform;
        switch (m->type) {
        case KpMarker::kReal:
        case KpMarker::kFixed:
        case KpMarker::kDouble:
        case KpMarker::kArtificial:
        case KpMarker::kOneGlobalComponent: {
            // The twist turns the point about the axis by an angle that grows along the axis;
            // the stretch then moves it along the axis.
            const KpPosVector& a = b->axisDirection;
            const KpPosVector& p = m->localPosition;
            KpPosVector moved = p;
            double along = a.dot(p);
            if (b->type & KpBone::kTwist) {
                // Fraction of the full twist at this point: 10 along a forearm of length 20 gives
                // half the angle. The length must not be 0 for a bone with the twist bit.
                double u = along / b->foreArmLength;
                moved = rotateAbout(a, p, u * _v[b->rotationVar - 1]);
                // The derivative by the twist variable is the axis crossed with the turned point,
                // times u, in world coordinates. The stretch added later runs along the axis, so
                // its cross product with the axis is zero and it would not change this.
                if (Gradient)
                    w.rotation.applyToRow(m->twistDerivative, KpCross(a, moved) * u);
            }
            if (b->type & KpBone::kStretch) {
                // Uses the distance along the axis measured before the twist, which a turn about
                // that same axis leaves unchanged.
                double u = along / b->stretchLength;
                moved += a * (u * _v[b->stretchVar - 1]);
                if (Gradient)
                    w.rotation.applyToRow(m->stretchDerivative, a * u);
            }
            w.rotation.applyToRow(m->predicted, moved);
            m->predicted += w.translation;
            break;
        }
        // Directions are only rotated; the bone's position, twist and stretch have no effect on
        // them.
        case KpMarker::kGlobalDirection:
        case KpMarker::kDirectionPair:
            w.rotation.applyToRow(m->predicted, m->localPosition);
            break;
        default:
            break;
        }
    }

    // The targets of real markers measured along rays, including the target a real marker
    // shares with its Double partner (the weight sign marks the member reached first).
    void rayTargets(KpMarker* m) {
        // For a pair the work is split over two calls: the first member stores its own foot point
        // and negates the partner's weight, the second restores the sign and blends. Both members
        // must be reached in one pass, or a weight stays negative, and the weights must be
        // positive for the sign to work as a mark.
        KpMarker* p = m->partner;
        KpMarker* real = nullptr;
        if (m->type == KpMarker::kReal)
            real = m;
        else if (p && p->type == KpMarker::kReal)
            real = p;
        if (!real)
            return;
        bool pair = p && ((m->type == KpMarker::kReal && p->type == KpMarker::kDouble) ||
                          (m->type == KpMarker::kDouble && p->type == KpMarker::kReal));
        if (!pair && m != real)
            return;
        if (!PerRay) {
            // With several rays, or none, the target stays as it was set before the evaluation.
            if (rayCount(real) != 1)
                return;
            const KpInitWeightImage_t& ray = real->rays[0];
            if (!pair) {
                real->target = KpFootOnRay(ray, m->predicted);
            } else if (m->weight > 0) {
                real->target = KpFootOnRay(ray, m->predicted);
                p->weight = -p->weight;
            } else {
                // Weighted mean of the two foot points. With weight 1 for the first member and 3
                // for the second, and feet at 0 and 8 along the ray, the target lies at 6.
                m->weight = -m->weight;
                double w = m->weight, wo = p->weight;
                real->target =
                    (real->target * wo + KpFootOnRay(ray, m->predicted) * w) * (1.0 / (wo + w));
            }
            return;
        }
        int n = rayPointCount(real);
        if (n < 1)
            return;
        if (!pair) {
            for (int j = 0; j < n; ++j)
                real->rayPoints[j] = KpFootOnRay(real->rays[j], m->predicted);
        } else if (m->weight > 0) {
            for (int j = 0; j < n; ++j)
                real->rayPoints[j] = KpFootOnRay(real->rays[j], m->predicted);
            // Returns before the target is formed, because the ray points still lack the second
            // member's share.
            p->weight = -p->weight;
            return;
        } else {
            m->weight = -m->weight;
            double w = m->weight, wo = p->weight;
            for (int j = 0; j < n; ++j)
                real->rayPoints[j] =
                    (real->rayPoints[j] * wo + KpFootOnRay(real->rays[j], m->predicted) * w) *
                    (1.0 / (wo + w));
        }
        // The target becomes the mean of the ray points by the rays' own weights, which must not
        // sum to 0. The error terms use rayWeights instead.
        KpPosVector sum{0, 0, 0};
        double weights = 0.0;
        for (int j = 0; j < n; ++j) {
            sum += real->rayPoints[j] * real->rays[j].weight;
            weights += real->rays[j].weight;
        }
        real->target = sum * (1.0 / weights);
    }

    // ---- Second pass: the error terms with their forces ----

    inline void force(const KpBone* b, const KpMarker* m, const KpPosVector& g,
                      const KpPosVector& q) {
        // g is half the derivative of the error by the prediction, and q is a point on the line
        // along which it acts. Twist and stretch belong to this bone alone and are served at once;
        // node derivatives wait for the sums of the whole subtree.
        if (!Gradient)
            return;
        if (b->type & KpBone::kTwist)
            _g[b->rotationVar - 1] += g.dot(m->twistDerivative);
        if (b->type & KpBone::kStretch)
            _g[b->stretchVar - 1] += g.dot(m->stretchDerivative);
        KpBone* mb = const_cast<KpBone*>(b);
        mb->forceSum += g;
        // Moments are taken about the world origin, so sums from different bones can be added
        // without shifting them.
        mb->momentSum += KpCross(q, g);
    }

    // A direction does not change when its bone is moved, so it gives a moment but no force.
    inline void moment(const KpBone* b, const KpPosVector& mo) {
        if (Gradient)
            const_cast<KpBone*>(b)->momentSum += mo;
    }

    // w * |pred - target|^2 with its force at the target.
    inline void pointTerm(const KpBone* b, const KpMarker* m, double w, const KpPosVector& target,
                          double& e, double& s) {
        // With w = 2 and d = (3, 0, 4), the error grows by 50, the weight sum by 2, and the force
        // is (6, 0, 8). Passing the target as the point of action gives the same moment as the
        // prediction would, since d is parallel to the force.
        KpPosVector d = m->predicted - target;
        e += w * d.length2();
        s += w;
        force(b, m, d * w, target);
    }

    // The per-ray points of a real marker measured along rays.
    inline void rayPointTerms(const KpBone* b, const KpMarker* m, const KpMarker* real, double& e,
                              double& s) {
        int n = rayPointCount(real);
        for (int j = 0; j < n; ++j)
            pointTerm(b, m, real->rayWeights[j], real->rayPoints[j], e, s);
    }

    // An unmeasured real marker and its Double partner are pulled together once, with the sum
    // of their weights.
    void doublePair(const KpBone* b, KpMarker* m, KpMarker* p, double& e, double& s) {
        // The member reached first only pushes and marks its partner by a negative weight; the
        // second restores the sign, counts the error and pushes back. With weights 1 and 3 and a
        // squared distance of 4, both push with d * 4, the error grows once by 16 and the weight
        // sum by 4. If either weight is 0 the pair adds nothing.
        double w = m->weight;
        KpPosVector d = m->predicted - p->predicted;
        if (w > 0) {
            if (p->weight != 0)
                force(b, m, d * (w + p->weight), p->predicted);
            p->weight = -p->weight;
        } else if (w < 0) {
            w = -w;
            m->weight = w;
            double sum = w + p->weight;
            e += sum * d.length2();
            s += sum;
            force(b, m, d * sum, p->predicted);
        }
    }

    // The ray's weight applies only when a single ray defines the target; with several, the
    // marker's weight stands alone.
    double rayWeighted(const KpMarker* real, double w) const {
        return rayCount(real) == 1 ? w * real->rays[0].weight : w;
    }

    // A real marker's single-ray target moves with the predictions that made it, so the
    // markers that follow that target (its dependents) pull on those predictions too.
    void chainTerms(const KpBone* b, const KpMarker* m) {
        const KpMarker* p = m->partner;
        const KpMarker* y = nullptr;
        double f = 1.0;
        if (m->type == KpMarker::kReal && rayCount(m) == 1) {
            y = m;
            // The part this marker has in the shared target, matching the blend in rayTargets():
            // weights 1 and 3 give 0.25 and 0.75. fabs removes the sign that pairs use as a mark.
            if (p)
                f = std::fabs(m->weight) / (std::fabs(m->weight) + std::fabs(p->weight));
        } else if ((m->type == KpMarker::kDouble || m->type == KpMarker::kDuplicate) && p &&
                   p->type == KpMarker::kReal && rayCount(p) == 1) {
            y = p;
            f = std::fabs(m->weight) / (std::fabs(p->weight) + std::fabs(m->weight));
        }
        if (PerRay) {
            perRayChainTerms(b, m);
            return;
        }
        if (!y || !y->dependents)
            return;
        const KpInitWeightImage_t& ray = y->rays[0];
        for (const KpMarkerLink* l = y->dependents; l; l = l->next) {
            const KpMarker* d = l->marker;
            // An inactive dependent has no error term, so it must not pull either.
            if (!d->active)
                continue;
            const KpPosVector& c = d->componentDirection;
            // The target slides along the ray as the prediction moves, so the pull acts along the
            // ray direction, reduced by how far that direction agrees with the dependent's
            // component. There is no division by the direction's squared length here, so it has to
            // be a unit vector.
            double pull = f * d->weight * ray.weight * ray.direction.dot(c) *
                          (y->target - d->predicted).dot(c);
            force(b, m, ray.direction * pull, m->predicted);
        }
    }

    // The same for the per-ray points of a real marker measured along rays.
    void perRayChainTerms(const KpBone* b, const KpMarker* m) {
        const KpMarker* p = m->partner;
        const KpMarker* y = nullptr;
        if (m->type == KpMarker::kReal && rayCount(m) >= 1)
            y = m;
        else if ((m->type == KpMarker::kDouble || m->type == KpMarker::kDuplicate) && p &&
                 p->type == KpMarker::kReal && rayCount(p) >= 1)
            y = p;
        if (!y || !y->dependents)
            return;
        int n = rayPointCount(y);
        double wy = std::fabs(y->weight);
        for (const KpMarkerLink* l = y->dependents; l; l = l->next) {
            const KpMarker* d = l->marker;
            if (!d->active)
                continue;
            const KpPosVector& c = d->componentDirection;
            for (int j = 0; j < n; ++j) {
                const KpPosVector& dj = y->rays[j].direction;
                double rho = y->rayWeights[j];
                double k;
                // Without a partner the ray point follows this marker alone, so k is just the
                // weight that componentTerm() gives the dependent for this ray.
                if (m == y && !y->partner)
                    k = d->weight * y->rays[j].weight / wy;
                else if (m == y)
                    k = (d->weight * rho / wy) * rho / (std::fabs(p->weight) / n + rho);
                else
                    k = (d->weight * y->rays[j].weight / wy) * std::fabs(m->weight) /
                        (wy + std::fabs(m->weight));
                // Dividing by the squared length makes the result independent of the length of the
                // ray's direction.
                double pull =
                    (y->rayPoints[j] - d->predicted).dot(c) * (dj.dot(c) / dj.length2()) * k;
                force(b, m, dj * pull, m->predicted);
            }
        }
    }

    void term(const KpBone* b, KpMarker* m, double& e, double& s) {
        if (Gradient)
            chainTerms(b, m);
        KpMarker* p = m->partner;
        double w = m->weight;
        switch (m->type) {
        case KpMarker::kReal:
            if (rayCount(m) >= 1) {
                if (PerRay)
                    rayPointTerms(b, m, m, e, s);
                else
                    pointTerm(b, m, rayWeighted(m, w), m->target, e, s);
            } else if (!p) {
                // A real marker with neither ray nor partner adds no error but still counts in the
                // average: an error of 12 over weights 3 + 1 gives 3 instead of 4. The per-ray
                // family leaves it out of both sums.
                if (!PerRay)
                    s += w;
            } else {
                doublePair(b, m, p, e, s);
            }
            break;
        case KpMarker::kFixed:
            pointTerm(b, m, w, m->target, e, s);
            break;
        case KpMarker::kDouble:
            if (!p)
                break;
            if (p->type != KpMarker::kReal) {
                pointTerm(b, m, w, p->target, e, s);
            } else if (rayCount(p) >= 1) {
                if (PerRay)
                    rayPointTerms(b, m, p, e, s);
                else
                    pointTerm(b, m, rayWeighted(p, w), p->target, e, s);
            } else {
                doublePair(b, m, p, e, s);
            }
            break;
        case KpMarker::kArtificial: {
            if (!p)
                break;
            // The pair counts once, with the weight of the member reached second; the member
            // reached first pushes with that same weight, so the force is the error's own.
            KpPosVector d = m->predicted - p->predicted;
            // The pair is tracked by a flag here, so the weights keep their signs. With weight 2
            // reached first and 5 second, both push with 5. The second visit clears the flag,
            // leaving the pair ready for the next evaluation.
            if (!m->pairSeen) {
                p->pairSeen = 1;
                force(b, m, d * p->weight, p->predicted);
            } else {
                m->pairSeen = 0;
                e += w * d.length2();
                s += w;
                force(b, m, d * w, p->predicted);
            }
            break;
        }
        case KpMarker::kGlobalDirection: {
            // Apart from the constant, the term is w times the product of the lengths times (1 -
            // cosine of the angle between them). For unit vectors and w = 1 it is 0.0002 when
            // aligned and 1.0002 at a right angle. Turning does not change lengths, so only the
            // dot product contributes to the moment.
            KpPosVector v = m->predicted * (w / 2);
            const KpPosVector& t = m->target;
            e += 2 * (v.length() * t.length() + 0.0001 - t.dot(v));
            s += w;
            moment(b, KpCross(t, v));
            break;
        }
        case KpMarker::kDirectionPair: {
            if (!p)
                break;
            // Uses the weight's sign as the mark of the second visit, so the weights must be
            // positive. The error is minus the mean weight times the dot product: for aligned unit
            // directions with weights 1 and 3 it is -2, so the total error can be negative.
            if (w > 0) {
                double mean = (w + p->weight) / 2;
                KpPosVector v = m->predicted * (mean / 2);
                e += -2 * v.dot(p->predicted);
                s += mean;
                moment(b, KpCross(p->predicted, v));
                p->weight = -p->weight;
            } else {
                // Second visit: the sign is restored and only the moment on this bone is added, as
                // the error is already counted.
                m->weight = -w;
                double mean = (m->weight + p->weight) / 2;
                moment(b, KpCross(p->predicted, m->predicted * (mean / 2)));
            }
            break;
        }
        case KpMarker::kOneGlobalComponent:
            componentTerm(b, m, e, s);
            break;
        case KpMarker::kDuplicate:
            if (!p)
                break;
            if (p->type == KpMarker::kReal && rayCount(p) == 0)
                pointTerm(b, m, w, p->predicted, e, s);
            else if (PerRay && p->type == KpMarker::kReal)
                rayPointTerms(b, m, p, e, s);
            else
                pointTerm(b, m, p->type == KpMarker::kReal ? rayWeighted(p, w) : w, p->target, e,
                          s);
            break;
        case KpMarker::kGenerated:
            if (p)
                pointTerm(b, m, w, p->predicted, e, s);
            break;
        default:
            break;
        }
    }

    void componentTerm(const KpBone* b, const KpMarker* m, double& e, double& s) {
        const KpMarker* r = m->reference;
        const KpPosVector& c = m->componentDirection;
        double w = m->weight;
        auto add = [&](double weight, const KpPosVector& target) {
            // Only the offset along c is penalised. One of three coordinates is measured, so a
            // third of the weight enters the average: weight 3 and delta 2 add 12 to the error and
            // 1 to the weight sum.
            double delta = (m->predicted - target).dot(c);
            e += weight * delta * delta;
            s += weight / 3;
            // The force runs along c, which need not be parallel to the offset from the target, so
            // the moment has to be taken at the prediction itself.
            force(b, m, c * (weight * delta), m->predicted);
        };
        // In this family a marker without a reference adds nothing, whereas the per-ray family
        // below falls back on the marker's own target.
        if (!PerRay) {
            if (r && (r->type == KpMarker::kFixed || rayCount(r) >= 1))
                add(r->type == KpMarker::kReal ? rayWeighted(r, w) : w, r->target);
            return;
        }
        if (!r) {
            add(w, m->target);
        } else if (r->type == KpMarker::kReal) {
            int n = rayPointCount(r);
            // Shares w out over the reference's rays. With w = 2, a reference weight of 4 and ray
            // weights 1 and 3, the terms get 0.5 and 1.5. The reference's weight must not be 0.
            for (int j = 0; j < n; ++j)
                add(r->rays[j].weight * w / r->weight, r->rayPoints[j]);
        } else {
            add(w, r->target);
        }
    }

    // The derivative of every node of the bone from its subtree's force and moment sums, then
    // the sums handed to the parent.
    void nodeDerivatives(KpBone* b) {
        for (const KpTransformNode* node = b->firstTransform; node; node = node->next) {
            if (node->axis < 0 || node->axis > 2 || node->kind < 0 || node->kind > 1)
                continue;
            // A translation picks the force along its axis, a rotation the moment about it. With
            // axis (0, 0, 1) through (1, 0, 0) and force (0, 2, 0) at (3, 0, 0), the moment sum
            // gives 6 and the correction -2, so gamma is 4: arm 2 times force 2.
            double gamma =
                node->kind == KpTransformNode::kTranslation
                    ? node->axisVector.dot(b->forceSum)
                    : node->axisVector.dot(b->momentSum) + node->jacobianMoment.dot(b->forceSum);
            // A positive code is a 1-based variable id. A code below kConstant stands for a linear
            // combination of -code - 1 variables, so -3 gives two, with coefficients[1] and [2];
            // coefficients[0] belongs to no variable. Other codes depend on no variable and get no
            // derivative. Adding with += lets several nodes share a variable.
            if (node->code > 0) {
                _g[node->code - 1] += gamma;
            } else if (node->code < KpTransformNode::kConstant) {
                for (int j = 0; j < -node->code - 1; ++j)
                    _g[node->termIds[j] - 1] += node->coefficients[j + 1] * gamma;
            }
        }
        // Whatever moves the parent moves this bone's markers too, so the parent's nodes need
        // these sums included.
        KpBone* parent = b->parent ? b->parent : _root;
        parent->forceSum += b->forceSum;
        parent->momentSum += b->momentSum;
    }
};

} // namespace

// The values are const, but the evaluation writes predictions, targets, weight signs and pose
// records into the bones and markers below root. Two evaluations on the same skeleton must
// therefore not overlap.
double KpMeanSquareError(KpBone* root, const KpDoubleVector& values, KpSysVarDesc& variables,
                         const KpDoubleVector* prior, double hardLimitWeight, double priorFactor) {
    return Kernel<false, false>(root, values, variables, nullptr)
        .run(prior, hardLimitWeight, priorFactor);
}

double KpMeanSquareErrorPerRay(KpBone* root, const KpDoubleVector& values, KpSysVarDesc& variables,
                               const KpDoubleVector* prior, double hardLimitWeight,
                               double priorFactor) {
    return Kernel<false, true>(root, values, variables, nullptr)
        .run(prior, hardLimitWeight, priorFactor);
}

// The gradient is overwritten, not added to, and holds half the derivative of the returned error,
// because the factor 2 of the squares is left out throughout. A step length or a slope test has to
// allow for that.
double KpMeanSquareErrorGradient(KpBone* root, const KpDoubleVector& values,
                                 KpSysVarDesc& variables, KpDoubleVector& gradient,
                                 const KpDoubleVector* prior, double hardLimitWeight,
                                 double priorFactor) {
    return Kernel<true, false>(root, values, variables, &gradient)
        .run(prior, hardLimitWeight, priorFactor);
}

double KpMeanSquareErrorGradientPerRay(KpBone* root, const KpDoubleVector& values,
                                       KpSysVarDesc& variables, KpDoubleVector& gradient,
                                       const KpDoubleVector* prior, double hardLimitWeight,
                                       double priorFactor) {
    return Kernel<true, true>(root, values, variables, &gradient)
        .run(prior, hardLimitWeight, priorFactor);
}

double KpMeanSquareErrorGradientWeighted(KpBone* root, const KpDoubleVector& values,
                                         KpSysVarDesc& variables, KpDoubleVector& gradient,
                                         const KpDoubleVector* prior, double hardLimitWeight,
                                         double priorFactor, double& markerWeightSum) {
    // A named kernel, because the weight sum is read after the run. Multiplying by it undoes the
    // averaging of the marker part; the prior, guide and limit terms were not divided by it.
    Kernel<true, false> k(root, values, variables, &gradient);
    double e = k.run(prior, hardLimitWeight, priorFactor);
    markerWeightSum = k.weightSum();
    return e;
}

// Gives the averaged marker part alone and does not clear inactive variables, so the result stays
// usable if the active set changes. Calling KpAddTermsGradient() afterwards on the same gradient
// completes it to what KpFamilyGradient() gives.
double KpFamilyMarkerGradient(KpKernelFamily family, KpBone* root, const KpDoubleVector& values,
                              KpSysVarDesc& variables, KpDoubleVector& gradient) {
    return family == KpKernelFamily::A
               ? Kernel<true, false>(root, values, variables, &gradient).markerPart()
               : Kernel<true, true>(root, values, variables, &gradient).markerPart();
}

// Adds onto the gradient passed in, which must already hold the marker part or zeros, and then
// clears the inactive entries. The returned error covers the added terms alone. Neither step
// depends on the family, so one kernel type serves both.
double KpAddTermsGradient(const KpDoubleVector& values, KpSysVarDesc& variables,
                          KpDoubleVector& gradient, const KpDoubleVector* prior,
                          double hardLimitWeight, double priorFactor) {
    // The marker pass is not run: the terms read only the values and the description.
    Kernel<true, false> k(nullptr, values, variables, &gradient);
    double e = k.addedTerms(prior, hardLimitWeight, priorFactor);
    k.clearInactive();
    return e;
}

// Any family other than A is evaluated per ray.
double KpFamilyError(KpKernelFamily family, KpBone* root, const KpDoubleVector& values,
                     KpSysVarDesc& variables, const KpDoubleVector* prior, double hardLimitWeight,
                     double priorFactor) {
    return family == KpKernelFamily::A
               ? KpMeanSquareError(root, values, variables, prior, hardLimitWeight, priorFactor)
               : KpMeanSquareErrorPerRay(root, values, variables, prior, hardLimitWeight,
                                         priorFactor);
}

double KpFamilyGradient(KpKernelFamily family, KpBone* root, const KpDoubleVector& values,
                        KpSysVarDesc& variables, KpDoubleVector& gradient,
                        const KpDoubleVector* prior, double hardLimitWeight, double priorFactor) {
    return family == KpKernelFamily::A
               ? KpMeanSquareErrorGradient(root, values, variables, gradient, prior,
                                           hardLimitWeight, priorFactor)
               : KpMeanSquareErrorGradientPerRay(root, values, variables, gradient, prior,
                                                 hardLimitWeight, priorFactor);
}
