// Key-framed float curves and point curves.
//
// Slopes are derived data: every change marks the curve dirty and the next read that needs slopes
// recomputes them. A key's slopes depend only on its own rules and fixed slopes, the times and
// values of its two neighbours and, for the first and last key, the end rule and end slope. So the
// curve remembers the range of keys an edit touched and recomputes only those (and the two end
// keys), which gives the same slopes as a pass over every key; an edit followed by an evaluation
// therefore costs the key search and the array shift of the edit, not a pass over the whole curve.
// The keys are held in vectors with geometric growth so that building a long curve key by key
// does not copy the whole array on every append.
#include "math/KtFCurve.h"

#include "toolkit/KtArray.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

// Evaluates curves given by keys at increasing times: a cubic Hermite segment between neighbouring
// keys, a straight line beyond the first and the last. KtFCurve::Impl holds two parallel arrays,
// keys and tangents, which must keep the same length and order. Setters translate tangent types
// into slope rules and widen the dirty range; evaluation calls computeSlopes, then bracket to find
// the segment and Segment to compute it. KtPointFCurve drives three such curves for x, y and z and
// answers questions about key times and tangent types from curve 0.
typedef KtBasicCurve<float>::Key Key;

struct KtFCurve::Impl {
    // The tangent types as callers see them, kept beside the rules in Key that drive the slopes.
    // While unified is set, a type given for one side goes to both.
    struct Tangent {
        bool unified;
        int inType;
        int outType;
    };

    std::vector<Key> keys;
    // Rule for the outer sides of the curve: the in side of the first key and the out side of the
    // last. KT_SLOPE_NONE hands them back to the keys' own rules.
    int endRule = KT_SLOPE_FLAT;
    float endSlope = 0.0f;
    // Cleared by setEndSlope. While it is true, a fixed end rule keeps the slopes the end keys
    // already have instead of taking endSlope.
    bool endSlopeUnset = true;
    bool dirty = true;
    std::vector<Tangent> tangents;
    // Keys whose slopes must be recomputed (empty when dirtyLo > dirtyHi); the end keys are
    // recomputed on every pass.
    int dirtyLo = 1;
    int dirtyHi = 0;

    int count() const { return int(keys.size()); }

    // First key whose time is not below t; found when it lies exactly at t.
    int findKey(float t, bool* found) const {
        // A binary search, so the key times must be ascending. The result is count() when t lies
        // after the last key, and callers have to allow for that before indexing. The match is
        // exact, with no tolerance.
        auto it = std::lower_bound(keys.begin(), keys.end(), t,
                                   [](const Key& k, float time) { return k.time < time; });
        const int index = int(it - keys.begin());
        if (found)
            *found = index < count() && keys[index].time == t;
        return index;
    }

    // Both bounds are inclusive and count the keys as they are after the edit. hi may run past the
    // last key, since computeSlopes cuts the range to the inner keys. Separate edits are merged
    // into one span: 2..4 and then 9..11 gives 2..11, which recomputes more than needed but misses
    // nothing.
    void touch(int lo, int hi) {
        dirty = true;
        if (lo < 0)
            lo = 0;
        if (lo > hi)
            return;
        if (dirtyLo > dirtyHi) {
            dirtyLo = lo;
            dirtyHi = hi;
        } else {
            dirtyLo = std::min(dirtyLo, lo);
            dirtyHi = std::max(dirtyHi, hi);
        }
    }
    void touchAll() { touch(0, count() - 1); }
    // Leaves the range as it is: the end rule and end slope affect just the two end keys, which a
    // pass recomputes anyway.
    void touchEnds() { dirty = true; }

    void computeSlopes();
    void bracket(float t, int& lo, int& hi, bool& atKey) const;
    int setKey(int inType, int outType, bool unified, float time, float value, bool* inserted,
               KtFCurve& owner);
    void insertTangent(int index, const Tangent& tangent);
    void setSlopeRules(int index, int inRule, int outRule);
    void removeAt(int index);
};

namespace {

// Makes room for one more element; running out of memory is fatal with the arrays' message.
template <class T> void reserveOneMore(std::vector<T>& v) {
    // Capacity starts at 16 and then doubles. With the room reserved here, the insert that follows
    // has no need to allocate, so running out of memory shows up at this point.
    if (v.size() < v.capacity())
        return;
    const size_t wanted = std::max<size_t>(16, v.capacity() * 2);
    try {
        v.reserve(wanted);
    } catch (const std::bad_alloc&) {
        KtArrayAllocationFailed((long long)(v.size() + 1), sizeof(T));
    }
}

// A type outside the four becomes KT_SLOPE_NONE; as an end rule that makes the end keys follow
// their own rules.
int ruleOfType(int type) {
    switch (type) {
    case KT_TANGENT_FLAT:
        return KT_SLOPE_FLAT;
    case KT_TANGENT_SPLINE:
        return KT_SLOPE_SMOOTH;
    case KT_TANGENT_FIXED:
        return KT_SLOPE_FIXED;
    case KT_TANGENT_LINEAR:
        return KT_SLOPE_LINEAR;
    }
    return KT_SLOPE_NONE;
}

int typeOfRule(int rule) {
    switch (rule) {
    case KT_SLOPE_FLAT:
        return KT_TANGENT_FLAT;
    case KT_SLOPE_SMOOTH:
        return KT_TANGENT_SPLINE;
    case KT_SLOPE_FIXED:
        return KT_TANGENT_FIXED;
    case KT_SLOPE_LINEAR:
        return KT_TANGENT_LINEAR;
    }
    return KT_TANGENT_INVALID;
}

// The two times must differ. computeSlopes tests this for inner keys; for the end keys it relies
// on setKey storing one key per time.
float secant(const Key& a, const Key& b) {
    return (b.value - a.value) / (b.time - a.time);
}

// Coefficients of the Hermite segment between keys lo and hi in the parameter s of 0..1.
struct Segment {
    // The value is a*s^3 + b*s^2 + m0*s + p0. Key slopes are per unit of time, so they are
    // multiplied by d to become slopes in s, and slope() divides by d to go back. Keys (0, 0) and
    // (2, 4) with zero slopes give d = 2, a = -8, b = 12; at s = 0.5 the value is 2 and the slope
    // 3. The key times must differ, as d is a divisor.
    float d, p0, m0, a, b;
    Segment(const Key& lo, const Key& hi) {
        d = hi.time - lo.time;
        p0 = lo.value;
        const float p1 = hi.value;
        m0 = lo.outSlope * d;
        const float m1 = hi.inSlope * d;
        a = 2 * p0 - 2 * p1 + m0 + m1;
        b = 3 * (p1 - p0) - 2 * m0 - m1;
    }
    float value(float s) const { return ((a * s + b) * s + m0) * s + p0; }
    float slope(float s) const { return (3 * a * s * s + 2 * b * s + m0) / d; }
};

} // namespace

int KtTangentTypeToFCurve(int type) {
    return type >= 1 && type <= 4 ? type : 0;
}
int KtTangentTypeFromFCurve(int type) {
    return type >= 1 && type <= 4 ? type : 0;
}

// Recomputes the inner keys of the dirty range, then both end keys. An inner side with a fixed
// rule keeps its stored slope, which is why setters that freeze a slope run this first. The loop
// reads the neighbours' times and values but not their slopes, so its order does not matter.
void KtFCurve::Impl::computeSlopes() {
    if (!dirty)
        return;
    const int n = count();
    if (n == 0) {
        dirty = false;
        dirtyLo = 1;
        dirtyHi = 0;
        return;
    }
    // The end keys are handled after the loop, so the range is cut to 1..n-2; with fewer than
    // three keys the loop does not run.
    const int lo = std::max(dirtyLo, 1);
    const int hi = std::min(dirtyHi, n - 2);
    for (int i = lo; i <= hi; ++i) {
        Key& k = keys[i];
        const Key& prev = keys[i - 1];
        const Key& next = keys[i + 1];
        if (k.inRule == KT_SLOPE_FLAT)
            k.inSlope = 0;
        else if (k.inRule == KT_SLOPE_LINEAR)
            k.inSlope = k.time > prev.time ? secant(prev, k) : 0;
        if (k.outRule == KT_SLOPE_FLAT)
            k.outSlope = 0;
        else if (k.outRule == KT_SLOPE_LINEAR)
            k.outSlope = next.time > k.time ? secant(k, next) : 0;
        // Smooth sides come after flat and linear ones because a side that is smooth alone copies
        // the other side's slope, which must be up to date. With both smooth, the slope is the
        // secant across the neighbours: for keys (0, 0), (1, 3), (4, 6) the middle key gets 6 / 4
        // = 1.5.
        const bool inSmooth = k.inRule == KT_SLOPE_SMOOTH;
        const bool outSmooth = k.outRule == KT_SLOPE_SMOOTH;
        if (inSmooth && outSmooth) {
            const float s = next.time != prev.time ? secant(prev, next) : 0;
            k.inSlope = k.outSlope = s;
        } else if (inSmooth) {
            k.inSlope = k.outSlope;
        } else if (outSmooth) {
            k.outSlope = k.inSlope;
        }
    }

    Key& first = keys[0];
    Key& last = keys[n - 1];
    // An outer side has no neighbour to aim at, so flat and linear both give slope 0 and the curve
    // holds its end value. With a single key, first and last are the same object: ruleA governs
    // its in side and ruleB its out side.
    const int ruleA = endRule != KT_SLOPE_NONE ? endRule : first.inRule;
    const int ruleB = endRule != KT_SLOPE_NONE ? endRule : last.outRule;
    if (ruleA == KT_SLOPE_FLAT || ruleA == KT_SLOPE_LINEAR)
        first.inSlope = 0;
    else if (ruleA == KT_SLOPE_FIXED && !endSlopeUnset)
        first.inSlope = endSlope;
    if (ruleB == KT_SLOPE_FLAT || ruleB == KT_SLOPE_LINEAR)
        last.outSlope = 0;
    else if (ruleB == KT_SLOPE_FIXED && !endSlopeUnset)
        last.outSlope = endSlope;
    if (n >= 2) {
        if (first.outRule == KT_SLOPE_LINEAR)
            first.outSlope = secant(first, keys[1]);
        else if (first.outRule == KT_SLOPE_FLAT)
            first.outSlope = 0;
        if (last.inRule == KT_SLOPE_LINEAR)
            last.inSlope = secant(keys[n - 2], last);
        else if (last.inRule == KT_SLOPE_FLAT)
            last.inSlope = 0;
    }
    // Under the default flat end rule a smooth first key takes its out slope from its in side,
    // which is 0, so the curve starts level. If the end rule is smooth as well, both sides get the
    // secant to the one neighbour.
    if (ruleA == KT_SLOPE_SMOOTH) {
        if (first.outRule == KT_SLOPE_SMOOTH)
            first.inSlope = first.outSlope = n > 1 ? secant(first, keys[1]) : 0;
        else
            first.inSlope = first.outSlope;
    } else if (first.outRule == KT_SLOPE_SMOOTH) {
        first.outSlope = first.inSlope;
    }
    if (last.inRule == KT_SLOPE_SMOOTH && ruleB == KT_SLOPE_SMOOTH)
        last.inSlope = last.outSlope = n > 1 ? secant(keys[n - 2], last) : 0;
    else if (last.inRule == KT_SLOPE_SMOOTH)
        last.inSlope = last.outSlope;
    else if (ruleB == KT_SLOPE_SMOOTH)
        last.outSlope = last.inSlope;

    dirty = false;
    dirtyLo = 1;
    dirtyHi = 0;
}

// Needs at least one key. On a key and outside the keys lo and hi come out equal, which callers
// use to avoid a Segment of length 0. For keys at 0, 5 and 10, t = 7 gives 1 and 2, t = 5 gives 1
// and 1, and t = 12 gives 2 and 2.
void KtFCurve::Impl::bracket(float t, int& lo, int& hi, bool& atKey) const {
    const int k = findKey(t, &atKey);
    if (atKey) {
        lo = hi = k;
        return;
    }
    lo = std::max(k - 1, 0);
    hi = std::min(k, count() - 1);
}

void KtFCurve::Impl::insertTangent(int index, const Tangent& tangent) {
    reserveOneMore(tangents);
    tangents.insert(tangents.begin() + index, tangent);
}

void KtFCurve::Impl::setSlopeRules(int index, int inRule, int outRule) {
    Key& k = keys[index];
    // computeSlopes does not derive fixed slopes, so a pending pass has to run under the old rules
    // before they are replaced; otherwise the key would freeze an outdated slope.
    if ((inRule == KT_SLOPE_FIXED || outRule == KT_SLOPE_FIXED) && dirty)
        computeSlopes(); // freeze the slopes the key has now
    k.inRule = inRule;
    k.outRule = outRule;
    // A key's rules do not enter its neighbours' slopes, so its own index is enough.
    touch(index, index);
}

int KtFCurve::Impl::setKey(int inType, int outType, bool unified, float time, float value,
                           bool* inserted, KtFCurve& owner) {
    bool found;
    const int index = findKey(time, &found);
    // An existing key just takes the new value; the tangent types passed in are not applied to it.
    if (found) {
        keys[index].value = value;
        // Linear and smooth slopes of the neighbours are secants through this key, hence one key
        // to either side.
        touch(index - 1, index + 1);
        if (inserted)
            *inserted = false;
        return index;
    }
    // The new slot inherits the rules of the key it displaces (smooth/smooth when appending);
    // the tangent types set below then decide them.
    Key k;
    k.time = time;
    k.value = 0;
    k.inSlope = 0;
    k.outSlope = 0;
    if (index < count()) {
        k.inRule = keys[index].inRule;
        k.outRule = keys[index].outRule;
    } else {
        k.inRule = KT_SLOPE_SMOOTH;
        k.outRule = KT_SLOPE_SMOOTH;
    }
    reserveOneMore(keys);
    keys.insert(keys.begin() + index, k);
    // Keys from the insertion point on have moved up by one, so a pending range has to follow
    // before touch adds new indices. A range of 3..5 with an insertion at 4 becomes 3..6.
    if (dirtyLo <= dirtyHi) {
        if (dirtyLo >= index)
            ++dirtyLo;
        if (dirtyHi >= index)
            ++dirtyHi;
    }
    touch(index - 1, index + 1);
    keys[index].value = value;
    if (inserted)
        *inserted = true;
    // The entry must exist before setTangentType reads it, and the value must be in place before a
    // fixed type freezes the slope. On a key that is not unified, the second call can alter what
    // the first one set: in SPLINE with out FLAT ends as in FIXED and out FLAT, while in FLAT with
    // out SPLINE ends as SPLINE on both sides.
    insertTangent(index, Tangent{unified, inType, outType});
    owner.setTangentType(index, KT_SIDE_IN, inType);
    owner.setTangentType(index, KT_SIDE_OUT, outType);
    return index;
}

void KtFCurve::Impl::removeAt(int index) {
    keys.erase(keys.begin() + index);
    tangents.erase(tangents.begin() + index);
    // The shift opposite to the one in setKey. If the removed key was the whole range, 4..4
    // becomes 4..3, which is empty, and touch starts a new range.
    if (dirtyLo <= dirtyHi) {
        if (dirtyLo > index)
            --dirtyLo;
        if (dirtyHi >= index)
            --dirtyHi;
    }
    // After the erase these are the two keys that lay on either side of the removed one and are
    // now neighbours.
    touch(index - 1, index);
}

// ---------------------------------------------------------------------------------------------

KtFCurve::KtFCurve() : impl_(std::make_unique<Impl>()) {}

// A deep copy that takes the dirty range along with the keys, so a pending pass is still carried
// out in the copy.
KtFCurve::KtFCurve(const KtFCurve& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}

KtFCurve& KtFCurve::operator=(const KtFCurve& other) {
    if (this != &other)
        *impl_ = *other.impl_;
    return *this;
}

KtFCurve::~KtFCurve() = default;

int KtFCurve::keyCount() const {
    return impl_->count();
}

void KtFCurve::getKey(int index, float& time, float& value) const {
    time = impl_->keys[index].time;
    value = impl_->keys[index].value;
}

// Const readers like this one write slopes into Impl when the curve is dirty, so concurrent reads
// of one curve need a lock or an up-to-date curve beforehand.
float KtFCurve::keyTime(int index) const {
    impl_->computeSlopes();
    return impl_->keys[index].time;
}

float KtFCurve::keyValue(int index) const {
    impl_->computeSlopes();
    return impl_->keys[index].value;
}

bool KtFCurve::timeRange(float& first, float& last) const {
    if (impl_->keys.empty())
        return false;
    first = impl_->keys.front().time;
    last = impl_->keys.back().time;
    return true;
}

bool KtFCurve::hasKeyAt(float time) const {
    bool found;
    impl_->findKey(time, &found);
    return found;
}

int KtFCurve::keyIndexAt(float time) const {
    bool found;
    const int index = impl_->findKey(time, &found);
    return found ? index : -1;
}

// Looks strictly after the time: when a key lies exactly there, the search returns that key and it
// is stepped over.
int KtFCurve::nextKeyIndex(float time) const {
    bool found;
    int index = impl_->findKey(time, &found);
    if (found)
        ++index;
    return index < impl_->count() ? index : -1;
}

int KtFCurve::previousKeyIndex(float time) const {
    return impl_->findKey(time, nullptr) - 1; // -1 when no key lies before
}

// Linear keys start out not unified, since their two sides aim at different neighbours and so can
// have different slopes.
int KtFCurve::setKey(int type, float time, float value, bool* inserted) {
    return impl_->setKey(type, type, type != KT_TANGENT_LINEAR, time, value, inserted, *this);
}

int KtFCurve::setKey(int inType, int outType, float time, float value, bool* inserted) {
    return impl_->setKey(inType, outType, false, time, value, inserted, *this);
}

int KtFCurve::insertKey(int type, float time, bool* inserted) {
    const int existing = keyIndexAt(time);
    if (existing >= 0) {
        if (inserted)
            *inserted = false;
        return existing;
    }
    // Value and slope are read before the insertion, because the new key changes the curve. A
    // fixed key is then given that slope on both sides; other types derive theirs from the
    // neighbours, so the curve may change shape. On an empty curve both readings are 0.
    const float value = evaluate(time);
    const float s = slopeAt(time);
    bool added = false;
    const int index = setKey(type, time, value, &added);
    if (type == KT_TANGENT_FIXED && added)
        setSlope(index, KT_SIDE_BOTH, s);
    if (inserted)
        *inserted = added;
    return index;
}

void KtFCurve::setKeyValue(int index, float value) {
    impl_->keys[index].value = value;
    impl_->touch(index - 1, index + 1);
}

// Changes the first key at or after the time, not just an exact match: with keys at 0 and 10, time
// 4 changes the key at 10 and time 11 changes nothing.
void KtFCurve::setValueAt(float time, float value) {
    const int index = impl_->findKey(time, nullptr);
    if (index >= impl_->count())
        return; // no key at or after the time
    setKeyValue(index, value);
}

// Removes the first key at or after the time, or the last key if there is none: with keys at 0 and
// 10, times 4 and 99 both remove the key at 10. Test hasKeyAt first where an exact match is
// wanted.
void KtFCurve::removeKeyAt(float time) {
    if (impl_->keys.empty())
        return;
    int index = impl_->findKey(time, nullptr);
    if (index >= impl_->count())
        index = impl_->count() - 1;
    impl_->removeAt(index);
}

// The end rule and the end slope survive and apply to keys added later.
void KtFCurve::clear() {
    impl_->keys.clear();
    impl_->tangents.clear();
    impl_->dirty = true;
    impl_->dirtyLo = 1;
    impl_->dirtyHi = 0;
}

bool KtFCurve::tangentFlag(int index) const {
    return impl_->tangents[index].unified;
}

void KtFCurve::setTangentFlag(int index, bool unified) {
    Impl::Tangent& tan = impl_->tangents[index];
    if (tan.unified == unified)
        return;
    if (!unified) {
        tan.unified = false;
        return;
    }
    // Joining keeps the types when the sides already agree: both spline, both flat, or both fixed
    // with equal slopes. Other combinations, both linear among them, become spline on both sides.
    tan.unified = true;
    if (tan.inType == tan.outType &&
        (tan.inType == KT_TANGENT_SPLINE || tan.inType == KT_TANGENT_FLAT))
        return;
    if (tan.inType == KT_TANGENT_FIXED && tan.outType == KT_TANGENT_FIXED) {
        impl_->computeSlopes();
        const Key& k = impl_->keys[index];
        if (k.inSlope == k.outSlope)
            return;
    }
    setTangentType(index, KT_SIDE_BOTH, KT_TANGENT_SPLINE);
}

int KtFCurve::tangentType(int index, int side) const {
    if (side == 0)
        abort();
    const Impl::Tangent& tan = impl_->tangents[index];
    if (side == KT_SIDE_IN || side == KT_SIDE_BOTH)
        return tan.inType;
    if (side == KT_SIDE_OUT)
        return tan.outType;
    return KT_TANGENT_SPLINE;
}

void KtFCurve::setTangentType(int index, int side, int type) {
    if (side == 0 || type < KT_TANGENT_SPLINE || type > KT_TANGENT_LINEAR)
        abort(); // programming error
    if (side != KT_SIDE_IN && side != KT_SIDE_OUT && side != KT_SIDE_BOTH)
        return;
    Impl::Tangent& tan = impl_->tangents[index];
    const Key& k = impl_->keys[index];
    // A unified key takes the type on both sides whichever side was named. Linear then ends the
    // unified state, as the two sides follow different secants.
    if (tan.unified || side == KT_SIDE_BOTH) {
        tan.inType = tan.outType = type;
        const int rule = ruleOfType(type);
        if (type == KT_TANGENT_LINEAR)
            tan.unified = false;
        impl_->setSlopeRules(index, rule, rule);
        return;
    }
    // One side: a spline there makes the other side a spline too; otherwise a smooth other side
    // keeps its present slope as a fixed one.
    const bool in = side == KT_SIDE_IN;
    int& otherType = in ? tan.outType : tan.inType;
    (in ? tan.inType : tan.outType) = type;
    if (type == KT_TANGENT_SPLINE) {
        otherType = KT_TANGENT_SPLINE;
        impl_->setSlopeRules(index, KT_SLOPE_SMOOTH, KT_SLOPE_SMOOTH);
        return;
    }
    int otherRule = in ? k.outRule : k.inRule;
    // Left smooth, the other side would copy this side's new slope in computeSlopes, so it is
    // pinned to the slope it has.
    if (otherRule == KT_SLOPE_SMOOTH) {
        otherRule = KT_SLOPE_FIXED;
        otherType = KT_TANGENT_FIXED;
    }
    if (in)
        impl_->setSlopeRules(index, ruleOfType(type), otherRule);
    else
        impl_->setSlopeRules(index, otherRule, ruleOfType(type));
}

// For KT_SIDE_BOTH the in slope is returned, even if the out slope differs.
float KtFCurve::slope(int index, int side) const {
    if (side == 0)
        abort();
    impl_->computeSlopes();
    const Key& k = impl_->keys[index];
    if (side == KT_SIDE_IN || side == KT_SIDE_BOTH)
        return k.inSlope;
    if (side == KT_SIDE_OUT)
        return k.outSlope;
    return 0;
}

// The slope lasts on a side whose rule is fixed. On flat, linear or smooth sides the next
// computeSlopes replaces it: a slope of 2 set on a flat side reads back as 0. The outer sides of
// the end keys follow the end rule instead, if there is one.
void KtFCurve::setSlope(int index, int side, float s) {
    if (side == 0)
        abort();
    if (side != KT_SIDE_IN && side != KT_SIDE_OUT && side != KT_SIDE_BOTH)
        return;
    impl_->computeSlopes();
    Key& k = impl_->keys[index];
    if (side == KT_SIDE_IN || side == KT_SIDE_BOTH)
        k.inSlope = s;
    if (side == KT_SIDE_OUT || side == KT_SIDE_BOTH)
        k.outSlope = s;
    impl_->touch(index, index);
}

int KtFCurve::defaultTangentType() const {
    return typeOfRule(impl_->endRule);
}

// Returns the slope rule, not the type. Before a switch to fixed, pending slopes are computed
// under the old end rule, because without an end slope the end keys keep what they have.
int KtFCurve::setDefaultTangentType(int type) {
    const int rule = ruleOfType(type);
    if (rule == KT_SLOPE_FIXED)
        impl_->computeSlopes();
    impl_->endRule = rule;
    impl_->touchEnds();
    return rule;
}

void KtFCurve::setEndSlope(float s) {
    impl_->endSlope = s;
    impl_->endSlopeUnset = false;
    impl_->touchEnds();
}

float KtFCurve::endSlope() const {
    return impl_->endSlope;
}

float KtFCurve::evaluate(float t) const {
    if (impl_->keys.empty())
        return 0; // a curve without keys has no value; callers test keyCount first
    impl_->computeSlopes();
    int lo, hi;
    bool atKey;
    impl_->bracket(t, lo, hi, atKey);
    const Key& a = impl_->keys[lo];
    const Key& b = impl_->keys[hi];
    // Beyond the keys the curve goes on as a straight line: for a last key (10, 4) with out slope
    // 0.5, t = 12 gives 4 + 0.5 * 2 = 5. Exactly on a key the second test returns its value,
    // before a Segment of length 0 could be built.
    if (t < a.time)
        return a.value + a.inSlope * (t - a.time);
    if (t >= b.time)
        return b.value + b.outSlope * (t - b.time);
    const Segment seg(a, b);
    return seg.value((t - a.time) / seg.d);
}

float KtFCurve::slopeAt(float t) const {
    if (impl_->keys.empty())
        return 0;
    impl_->computeSlopes();
    int lo, hi;
    bool atKey;
    impl_->bracket(t, lo, hi, atKey);
    const Key& a = impl_->keys[lo];
    const Key& b = impl_->keys[hi];
    if (t < a.time)
        return a.inSlope;
    if (t > b.time)
        return b.outSlope;
    // The two sides of a key may differ, so their mean is returned: in slope 1 and out slope 3
    // give 2.
    if (atKey || lo == hi)
        return (a.inSlope + a.outSlope) / 2;
    const Segment seg(a, b);
    return seg.slope((t - a.time) / seg.d);
}

// A curve without keys leaves min at FLT_MAX and max at -FLT_MAX, so min > max tells the caller
// that there is no range. from should not lie after to.
void KtFCurve::valueRange(float from, float to, float& min, float& max) const {
    min = FLT_MAX;
    max = -FLT_MAX;
    const Impl& im = *impl_;
    if (im.keys.empty())
        return;
    impl_->computeSlopes();
    auto include = [&](float v) {
        min = std::min(min, v);
        max = std::max(max, v);
    };
    // Both ends (this covers the straight pieces outside the keys), every key inside, and the
    // turning points of every segment the interval touches.
    include(evaluate(from));
    include(evaluate(to));
    const int n = im.count();
    int first = im.findKey(from, nullptr);
    for (int i = first; i < n && im.keys[i].time <= to; ++i)
        include(im.keys[i].value);
    // The segment that contains from starts one key earlier than the first key inside the
    // interval.
    const int startSeg = std::max(first - 1, 0);
    for (int i = startSeg; i + 1 < n && im.keys[i].time < to; ++i) {
        const Key& a = im.keys[i];
        const Key& b = im.keys[i + 1];
        if (b.time <= from)
            continue;
        const Segment seg(a, b);
        float roots[2];
        int rootCount = 0;
        // Coefficients of the derivative in s, which is 0 at a turning point. Keys (0, 0) and (1,
        // 0) with slopes 1 and -1 between them give a = 0, b = -1, m0 = 1; the single root is s =
        // 0.5, and the value there, 0.25, is above both keys.
        const float qa = 3 * seg.a, qb = 2 * seg.b, qc = seg.m0;
        if (qa == 0) {
            if (qb != 0)
                roots[rootCount++] = -qc / qb;
        } else {
            const float disc = qb * qb - 4 * qa * qc;
            if (disc >= 0) {
                const float root = std::sqrt(disc);
                roots[rootCount++] = (-qb + root) / (2 * qa);
                roots[rootCount++] = (-qb - root) / (2 * qa);
            }
        }
        for (int r = 0; r < rootCount; ++r) {
            const float s = roots[r];
            // The negated form also skips a root that is not-a-number.
            if (!(s >= 0 && s <= 1))
                continue;
            // The interval may cut the segment, so a turning point within the segment can still
            // lie outside from..to.
            const float time = a.time + s * seg.d;
            if (time > from && time < to)
                include(seg.value(s));
        }
    }
}

void KtFCurve::reverse() {
    Impl& im = *impl_;
    const int n = im.count();
    if (n == 0)
        return;
    const float firstTime = im.keys.front().time;
    const float lastTime = im.keys.back().time;
    std::reverse(im.keys.begin(), im.keys.end());
    std::reverse(im.tangents.begin(), im.tangents.end());
    for (Key& k : im.keys) {
        // Mirrors the time within the old range, so the first and last times stay: keys at 0, 3
        // and 10 end up at 0, 7 and 10. The arrays were reversed beforehand, which keeps the times
        // ascending for findKey.
        k.time = (lastTime - k.time) + firstTime;
        const float in = k.inSlope;
        // Running backwards swaps the sides and flips the sign of the slopes. Fixed slopes have to
        // be converted here, since computeSlopes would not derive them again.
        k.inSlope = -k.outSlope;
        k.outSlope = -in;
        std::swap(k.inRule, k.outRule);
    }
    for (Impl::Tangent& tan : im.tangents)
        std::swap(tan.inType, tan.outType);
    im.touchAll();
}

void KtFCurve::copyKey(const KtFCurve& source, int index, float timeOffset) {
    source.impl_->computeSlopes();
    const Key& src = source.impl_->keys[index];
    const Impl::Tangent& srcTan = source.impl_->tangents[index];
    const float time = src.time + timeOffset;
    const int existing = keyIndexAt(time);
    // setKey would leave the types of an existing key alone, so value, rules and tangent are
    // written directly. Slopes are copied for fixed sides; others are derived from the neighbours
    // in this curve.
    if (existing >= 0) {
        Impl& im = *impl_;
        Key& k = im.keys[existing];
        k.value = src.value;
        k.inRule = src.inRule;
        k.outRule = src.outRule;
        if (srcTan.inType == KT_TANGENT_FIXED)
            k.inSlope = src.inSlope;
        if (srcTan.outType == KT_TANGENT_FIXED)
            k.outSlope = src.outSlope;
        im.tangents[existing] = srcTan;
        im.touch(existing - 1, existing + 1);
        return;
    }
    // The overload with one type makes a key unified, the one with two types does not, so the
    // choice carries the source's flag over.
    const int at = srcTan.unified ? setKey(srcTan.inType, time, src.value)
                                  : setKey(srcTan.inType, srcTan.outType, time, src.value);
    // A new fixed side holds a slope frozen from this curve, which the source's slope now
    // replaces.
    if (srcTan.inType == KT_TANGENT_FIXED)
        setSlope(at, KT_SIDE_IN, src.inSlope);
    if (srcTan.outType == KT_TANGENT_FIXED)
        setSlope(at, KT_SIDE_OUT, src.outSlope);
}

// For an end key the end rule decides about the outer side, so a unified key counts as such there
// if the end rule is absent or, other than fixed, matches the key's own type.
bool KtFCurve::writesUnified(int index) const {
    const Impl& im = *impl_;
    const Impl::Tangent& tan = im.tangents[index];
    if (!tan.unified)
        return false;
    if (index > 0 && index < im.count() - 1)
        return true;
    if (im.endRule == KT_SLOPE_NONE)
        return true;
    const int endType = typeOfRule(im.endRule);
    return endType != KT_TANGENT_FIXED && endType == tan.inType;
}

// Both curves are brought up to date first, or outdated slopes would be compared. The end rule
// itself is not compared, just its effect on the end keys' slopes. Because of the tolerance, a ==
// b and b == c do not imply a == c.
bool KtFCurve::operator==(const KtFCurve& other) const {
    if (this == &other)
        return true;
    if (keyCount() != other.keyCount())
        return false;
    impl_->computeSlopes();
    other.impl_->computeSlopes();
    const float tol = 1e-4f;
    for (int i = 0; i < keyCount(); ++i) {
        const Key& a = impl_->keys[i];
        const Key& b = other.impl_->keys[i];
        if (std::fabs(a.time - b.time) > tol || std::fabs(a.value - b.value) > tol ||
            std::fabs(a.inSlope - b.inSlope) > tol || std::fabs(a.outSlope - b.outSlope) > tol ||
            a.inRule != b.inRule || a.outRule != b.outRule)
            return false;
        const Impl::Tangent& ta = impl_->tangents[i];
        const Impl::Tangent& tb = other.impl_->tangents[i];
        if (ta.unified != tb.unified || ta.inType != tb.inType || ta.outType != tb.outType)
            return false;
    }
    return true;
}

// Compares the same items as operator==, but the floats must be equal without a tolerance.
bool KtFCurve::identical(const KtFCurve& other) const {
    if (this == &other)
        return true;
    if (keyCount() != other.keyCount())
        return false;
    impl_->computeSlopes();
    other.impl_->computeSlopes();
    for (int i = 0; i < keyCount(); ++i) {
        const Key& a = impl_->keys[i];
        const Key& b = other.impl_->keys[i];
        if (a.time != b.time || a.value != b.value || a.inSlope != b.inSlope ||
            a.outSlope != b.outSlope || a.inRule != b.inRule || a.outRule != b.outRule)
            return false;
        const Impl::Tangent& ta = impl_->tangents[i];
        const Impl::Tangent& tb = other.impl_->tangents[i];
        if (ta.unified != tb.unified || ta.inType != tb.inType || ta.outType != tb.outType)
            return false;
    }
    return true;
}

// An estimate from element counts that leaves out spare vector capacity: ten keys give 72 + 240 +
// 120 = 432.
int KtFCurve::memorySize() const {
    return 72 + 24 * keyCount() + 12 * int(impl_->tangents.size());
}

// ---------------------------------------------------------------------------------------------

KtPointFCurve::KtPointFCurve() : curves_(std::make_unique<KtFCurve[]>(3)) {}

KtPointFCurve::KtPointFCurve(const KtPointFCurve& other)
    : curves_(std::make_unique<KtFCurve[]>(3)) {
    for (int i = 0; i < 3; ++i)
        curves_[i] = other.curves_[i];
}

// Self-assignment needs no test here, as KtFCurve::operator= makes it for each component.
KtPointFCurve& KtPointFCurve::operator=(const KtPointFCurve& other) {
    for (int i = 0; i < 3; ++i)
        curves_[i] = other.curves_[i];
    return *this;
}

KtPointFCurve::~KtPointFCurve() = default;

// The three curves receive their keys at the same times, so the index and the inserted flag of
// curve 0 stand for the point.
int KtPointFCurve::addKey(int type, float time, const KtPoint& value, bool* inserted) {
    const int index = curves_[0].setKey(type, time, value.x, inserted);
    curves_[1].setKey(type, time, value.y);
    curves_[2].setKey(type, time, value.z);
    return index;
}

int KtPointFCurve::insertKey(int type, float time, bool* inserted) {
    const int index = curves_[0].insertKey(type, time, inserted);
    curves_[1].insertKey(type, time);
    curves_[2].insertKey(type, time);
    return index;
}

KtPoint KtPointFCurve::evaluate(float time) const {
    KtPoint p;
    p.x = curves_[0].evaluate(time);
    p.y = curves_[1].evaluate(time);
    p.z = curves_[2].evaluate(time);
    return p;
}

void KtPointFCurve::getKey(int index, float& time, KtPoint& value) const {
    curves_[0].getKey(index, time, value.x);
    // The key time comes from curve 0; the times of the other two are read into this scratch
    // variable and dropped.
    float t;
    curves_[1].getKey(index, t, value.y);
    curves_[2].getKey(index, t, value.z);
}

KtPoint KtPointFCurve::keyValue(int index) const {
    KtPoint p;
    p.x = curves_[0].keyValue(index);
    p.y = curves_[1].keyValue(index);
    p.z = curves_[2].keyValue(index);
    return p;
}

float KtPointFCurve::keyTime(int index) const {
    return curves_[0].keyTime(index);
}
int KtPointFCurve::keyCount() const {
    return curves_[0].keyCount();
}
bool KtPointFCurve::hasKeyAt(float time) const {
    return curves_[0].hasKeyAt(time);
}
int KtPointFCurve::keyIndexAt(float time) const {
    return curves_[0].keyIndexAt(time);
}
int KtPointFCurve::nextKeyIndex(float time) const {
    return curves_[0].nextKeyIndex(time);
}
int KtPointFCurve::previousKeyIndex(float time) const {
    return curves_[0].previousKeyIndex(time);
}
bool KtPointFCurve::timeRange(float& first, float& last) const {
    return curves_[0].timeRange(first, last);
}

void KtPointFCurve::removeKeyAt(float time) {
    for (int i = 0; i < 3; ++i)
        curves_[i].removeKeyAt(time);
}

void KtPointFCurve::clear() {
    for (int i = 0; i < 3; ++i)
        curves_[i].clear();
}

void KtPointFCurve::setValueAt(float time, const KtPoint& value) {
    curves_[0].setValueAt(time, value.x);
    curves_[1].setValueAt(time, value.y);
    curves_[2].setValueAt(time, value.z);
}

void KtPointFCurve::setKeyValue(int index, const KtPoint& value) {
    curves_[0].setKeyValue(index, value.x);
    curves_[1].setKeyValue(index, value.y);
    curves_[2].setKeyValue(index, value.z);
}

bool KtPointFCurve::tangentFlag(int index) const {
    return curves_[0].tangentFlag(index);
}
int KtPointFCurve::tangentType(int index, int side) const {
    return curves_[0].tangentType(index, side);
}
int KtPointFCurve::defaultTangentType() const {
    return curves_[0].defaultTangentType();
}

void KtPointFCurve::setTangentFlag(int index, bool unified) {
    for (int i = 0; i < 3; ++i)
        curves_[i].setTangentFlag(index, unified);
}

void KtPointFCurve::setTangentType(int index, int side, int type) {
    for (int i = 0; i < 3; ++i)
        curves_[i].setTangentType(index, side, type);
}

void KtPointFCurve::setDefaultTangentType(int type) {
    for (int i = 0; i < 3; ++i)
        curves_[i].setDefaultTangentType(type);
}

KtPoint KtPointFCurve::slope(int index, int side) const {
    KtPoint p;
    p.x = curves_[0].slope(index, side);
    p.y = curves_[1].slope(index, side);
    p.z = curves_[2].slope(index, side);
    return p;
}

void KtPointFCurve::setSlope(int index, int side, const KtPoint& s) {
    curves_[0].setSlope(index, side, s.x);
    curves_[1].setSlope(index, side, s.y);
    curves_[2].setSlope(index, side, s.z);
}

// The components share their key times, so the mirrored times agree too and one index still names
// the same key in the three curves.
void KtPointFCurve::reverse() {
    for (int i = 0; i < 3; ++i)
        curves_[i].reverse();
}

int KtPointFCurve::memorySize() const {
    return curves_[0].memorySize() + curves_[1].memorySize() + curves_[2].memorySize();
}

bool KtPointFCurve::operator==(const KtPointFCurve& other) const {
    return curves_[0] == other.curves_[0] && curves_[1] == other.curves_[1] &&
           curves_[2] == other.curves_[2];
}

bool KtPointFCurve::identical(const KtPointFCurve& other) const {
    return curves_[0].identical(other.curves_[0]) && curves_[1].identical(other.curves_[1]) &&
           curves_[2].identical(other.curves_[2]);
}
