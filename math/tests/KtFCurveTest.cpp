/*
 * Tests keyed curves against values worked out by hand, a separately written Hermite formula and
 * dense sampling. A curve keeps its keys ordered by time and derives each key's in and out slopes
 * from its tangent types, its neighbours and an end rule that governs the outer sides of the first
 * and last keys. Edits therefore change slopes at nearby keys, and the tests alternate edits with
 * evaluation to check that the slopes stay current. The remaining tests cover key lookup,
 * reversal, copying, comparison and the speed of editing long curves. The point curve at the end
 * runs three such curves in step.
 */
#include "math/KtFCurve.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

// Gives every key the same tangent type. An endType of 0 means no end rule, which leaves the end
// keys the slopes of their own types.
KtFCurve curveOf(std::initializer_list<std::pair<float, float>> keys, int endType,
                 int type = KT_TANGENT_SPLINE) {
    KtFCurve c;
    c.setDefaultTangentType(endType);
    for (const auto& k : keys)
        c.setKey(type, k.first, k.second);
    return c;
}

// The same Hermite arithmetic written out from the four numbers of a segment.
float hermite(float t0, float v0, float m0, float t1, float v1, float m1, float t) {
    // The position s runs from 0 to 1 while slopes are per unit of time, so both slope terms are
    // multiplied by the length d. The two times must differ, because d is also a divisor.
    const float d = t1 - t0, s = (t - t0) / d;
    const float h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
    const float h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
    return h00 * v0 + h10 * d * m0 + h01 * v1 + h11 * d * m1;
}

TEST(KtFCurve, EvaluatesPerTheEndRule) {
    // In the flat quarter case both slopes are 0, so the value is 3 * 0.0625 - 2 * 0.015625 =
    // 0.15625. In the three-key case slope 1 leaves key 0 and slope 0 reaches key 1: halfway, the
    // value is 0.5 + 0.125 = 0.625 and the slope 1.5 - 0.25 = 1.25. Outside the keys the curve
    // goes on as a straight line with the end key's outer slope, so 3 gives 0 - 1 = -1.
    struct Case {
        const char* name;
        KtFCurve curve;
        float time, value, slope;
    } cases[] = {
        {"single key", curveOf({{1, 5}}, KT_TANGENT_FLAT), -10, 5, 0},
        {"single key after", curveOf({{1, 5}}, KT_TANGENT_FLAT), 10, 5, 0},
        {"flat ends, quarter", curveOf({{0, 0}, {1, 1}}, KT_TANGENT_FLAT), 0.25f, 0.15625f,
         0.75f * 6 * 0.25f},
        {"flat ends, middle", curveOf({{0, 0}, {1, 1}}, KT_TANGENT_FLAT), 0.5f, 0.5f, 1.5f},
        {"flat ends, right", curveOf({{0, 0}, {1, 1}}, KT_TANGENT_FLAT), 2, 1, 0},
        {"flat ends, left", curveOf({{0, 0}, {1, 1}}, KT_TANGENT_FLAT), -3, 0, 0},
        {"no end rule, line", curveOf({{0, 0}, {1, 1}}, 0), 0.3f, 0.3f, 1},
        {"no end rule, right", curveOf({{0, 0}, {1, 1}}, 0), 2, 2, 1},
        {"no end rule, left", curveOf({{0, 0}, {1, 1}}, 0), -1, -1, 1},
        {"three keys", curveOf({{0, 0}, {1, 1}, {2, 0}}, 0), 0.5f, 0.625f, 1.25f},
        {"three keys, right", curveOf({{0, 0}, {1, 1}, {2, 0}}, 0), 3, -1, -1},
        {"at a key", curveOf({{0, 0}, {1, 1}, {2, 0}}, 0), 1, 1, 0},
        {"linear keys", curveOf({{0, 0}, {2, 4}, {3, 1}}, 0, KT_TANGENT_LINEAR), 1, 2, 2},
        {"linear first key", curveOf({{0, 0}, {2, 4}}, 0, KT_TANGENT_LINEAR), -1, 0, 0},
    };
    for (Case& c : cases) {
        EXPECT_FLOAT_EQ(c.curve.evaluate(c.time), c.value) << c.name;
        // Several expected slopes are 0, where a comparison in units of float precision would
        // reject the smallest rounding residue. An absolute tolerance allows it.
        EXPECT_NEAR(c.curve.slopeAt(c.time), c.slope, 1e-5f) << c.name;
    }
}

TEST(KtFCurve, SlopesFollowTheNeighbours) {
    KtFCurve none = curveOf({{0, 0}, {1, 1}, {2, 0}}, 0);
    // An end key has one neighbour and takes the slope towards it: 1 on the left, -1 on the right.
    // The middle key takes the line between both neighbours, (0 - 0) / 2 = 0.
    const float expected[3] = {1, 0, -1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(none.slope(i, KT_SIDE_IN), expected[i]);
        EXPECT_FLOAT_EQ(none.slope(i, KT_SIDE_OUT), expected[i]);
    }
    // With two keys the line between them has slope 1, but both are end keys and the flat rule
    // sets their slopes to 0, on the inner sides as well.
    KtFCurve flat = curveOf({{0, 0}, {1, 1}}, KT_TANGENT_FLAT);
    for (int i = 0; i < 2; ++i)
        for (int side : {KT_SIDE_IN, KT_SIDE_OUT})
            EXPECT_EQ(flat.slope(i, side), 0.0f);
}

TEST(KtFCurve, EvaluationMatchesTheHermiteFormulaBetweenKeys) {
    KtFCurve c;
    c.setDefaultTangentType(0);
    // The spacing is uneven on purpose. With equal steps of 1, a missing scale by segment length
    // would go unnoticed.
    const float times[] = {0, 0.7f, 2, 2.5f, 4};
    const float values[] = {1, -2, 3, 3.5f, 0};
    for (int i = 0; i < 5; ++i)
        c.setKey(KT_TANGENT_SPLINE, times[i], values[i]);
    for (int i = 0; i + 1 < 5; ++i) {
        for (float s : {0.1f, 0.5f, 0.9f}) {
            const float t = times[i] + s * (times[i + 1] - times[i]);
            // A segment uses the out slope of its left key and the in slope of its right key.
            // Swapping the sides would go unnoticed only at keys whose two slopes agree.
            const float ref = hermite(times[i], values[i], c.slope(i, KT_SIDE_OUT), times[i + 1],
                                      values[i + 1], c.slope(i + 1, KT_SIDE_IN), t);
            EXPECT_NEAR(c.evaluate(t), ref, 1e-5f) << t;
        }
    }
    // Interior slopes are the secant over both neighbours.
    EXPECT_FLOAT_EQ(c.slope(2, KT_SIDE_IN), (3.5f - -2.0f) / (2.5f - 0.7f));
}

TEST(KtFCurve, FixedSlopesAndEndSlope) {
    KtFCurve c = curveOf({{0, 0}, {1, 1}}, KT_TANGENT_FIXED);
    // With the fixed end rule the curve leaves both ends at slope 2: at -1 it is 0 - 2 = -2, and
    // at 3 it is 1 + 2 * 2 = 5.
    c.setEndSlope(2);
    EXPECT_FLOAT_EQ(c.evaluate(-1), -2);
    EXPECT_FLOAT_EQ(c.evaluate(3), 5);
    c.setTangentType(1, KT_SIDE_BOTH, KT_TANGENT_FIXED);
    c.setSlope(1, KT_SIDE_BOTH, -4);
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_IN), -4);
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_OUT), 2); // the set end slope governs the outer side
    // Exactly at a key the slope is the mean of both sides: (-4 + 2) / 2 = -1.
    EXPECT_FLOAT_EQ(c.slopeAt(1), -1);
    EXPECT_EQ(c.defaultTangentType(), KT_TANGENT_FIXED);
    // An unknown type returns KT_SLOPE_NONE and leaves the curve with no end rule instead of
    // keeping the earlier one.
    EXPECT_EQ(c.setDefaultTangentType(17), KT_SLOPE_NONE);
    EXPECT_EQ(c.defaultTangentType(), 0);
}

TEST(KtFCurve, SplitTangentTypes) {
    KtFCurve c = curveOf({{0, 0}, {1, 2}, {2, 4}, {3, 3}}, 0);
    c.setTangentFlag(1, false);
    // Key 1 lies between the values 0 and 4 at times 0 and 2, so its spline slope is 4 / 2 = 2.
    const float before = c.slope(1, KT_SIDE_OUT);
    EXPECT_FLOAT_EQ(before, 2);
    c.setTangentType(1, KT_SIDE_IN, KT_TANGENT_FLAT);
    EXPECT_EQ(c.tangentType(1, KT_SIDE_IN), KT_TANGENT_FLAT);
    // Changing one side of a split spline key freezes the other: it becomes fixed at the slope it
    // had, so its half of the curve does not move.
    EXPECT_EQ(c.tangentType(1, KT_SIDE_OUT), KT_TANGENT_FIXED);
    EXPECT_EQ(c.slope(1, KT_SIDE_IN), 0.0f);
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_OUT), before);
    c.setKeyValue(2, 10); // a frozen out side no longer follows the neighbours
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_OUT), before);
    c.setTangentType(1, KT_SIDE_IN, KT_TANGENT_SPLINE);
    EXPECT_EQ(c.tangentType(1, KT_SIDE_OUT), KT_TANGENT_SPLINE);
    // Returning the in side to spline returns the frozen out side too. Both follow the neighbours
    // again, and with key 2 now at 10 the slope is (10 - 0) / 2 = 5.
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_IN), 5);
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_OUT), 5);

    // On a unified key the same call changes both sides.
    c.setTangentType(2, KT_SIDE_IN, KT_TANGENT_FLAT);
    EXPECT_EQ(c.tangentType(2, KT_SIDE_OUT), KT_TANGENT_FLAT);
    EXPECT_TRUE(c.tangentFlag(2));

    // Linear clears the unified flag; setting it again resets the tangent to spline.
    c.setTangentType(2, KT_SIDE_BOTH, KT_TANGENT_LINEAR);
    EXPECT_FALSE(c.tangentFlag(2));
    c.setTangentFlag(2, true);
    EXPECT_TRUE(c.tangentFlag(2));
    EXPECT_EQ(c.tangentType(2, KT_SIDE_IN), KT_TANGENT_SPLINE);

    // The out side mirrors the in side.
    c.setTangentFlag(1, false);
    c.setTangentType(1, KT_SIDE_OUT, KT_TANGENT_LINEAR);
    EXPECT_EQ(c.tangentType(1, KT_SIDE_IN), KT_TANGENT_FIXED);
    // The linear out side points at the next key, (10 - 2) / 1 = 8, while the in side was frozen
    // at 5. The slope at the key is their mean, 6.5.
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_OUT), 8);
    EXPECT_FLOAT_EQ(c.slopeAt(1), (5.0f + 8.0f) / 2);
}

TEST(KtFCurve, KeyEditing) {
    KtFCurve c;
    bool inserted = false;
    // The returned index is the key's place in time order after the insertion. The key at 0 goes
    // in front of the one at 2 and also gets index 0, and the key at 1 then gets index 1. Earlier
    // indices may shift with every insertion.
    EXPECT_EQ(c.setKey(KT_TANGENT_SPLINE, 2, 1, &inserted), 0);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(c.setKey(KT_TANGENT_FLAT, 0, 3, &inserted), 0);
    EXPECT_EQ(c.setKey(KT_TANGENT_SPLINE, 1, 2, &inserted), 1);
    c.setTangentType(1, KT_SIDE_BOTH, KT_TANGENT_FIXED);
    // Setting an existing time keeps the key's tangents.
    EXPECT_EQ(c.setKey(KT_TANGENT_LINEAR, 1, 7, &inserted), 1);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(c.tangentType(1, KT_SIDE_IN), KT_TANGENT_FIXED);
    EXPECT_TRUE(c.tangentFlag(1));
    float t, v;
    c.getKey(1, t, v);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(v, 7);

    EXPECT_EQ(c.keyCount(), 3);
    EXPECT_TRUE(c.hasKeyAt(2));
    EXPECT_FALSE(c.hasKeyAt(1.5f));
    EXPECT_EQ(c.keyIndexAt(2), 2);
    EXPECT_EQ(c.keyIndexAt(1.5f), -1);
    // The next and previous searches are strict: a key exactly at the given time is not returned.
    // When there is none on that side, the result is -1.
    EXPECT_EQ(c.nextKeyIndex(1), 2);
    EXPECT_EQ(c.nextKeyIndex(0.5f), 1);
    EXPECT_EQ(c.nextKeyIndex(2), -1);
    EXPECT_EQ(c.previousKeyIndex(1), 0);
    EXPECT_EQ(c.previousKeyIndex(0), -1);
    EXPECT_EQ(c.previousKeyIndex(9), 2);
    float first, last;
    EXPECT_TRUE(c.timeRange(first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);

    c.setValueAt(1.5f, 4); // the first key at or after the time
    EXPECT_EQ(c.keyValue(2), 4);
    c.setValueAt(5, 9); // no key there: nothing
    c.removeKeyAt(1);
    EXPECT_EQ(c.keyCount(), 2);
    // Removing the middle key moves the key at 2 down to index 1, and its own spline type moves
    // with it.
    EXPECT_EQ(c.keyTime(1), 2);
    EXPECT_EQ(c.tangentType(1, KT_SIDE_IN), KT_TANGENT_SPLINE);
    EXPECT_EQ(c.memorySize(), 72 + 2 * 24 + 2 * 12);
    c.clear();
    EXPECT_EQ(c.keyCount(), 0);
    // An empty curve has no range. The result is false, and the two outputs are not to be relied
    // on.
    EXPECT_FALSE(c.timeRange(first, last));
    c.removeKeyAt(1); // nothing to remove
    EXPECT_EQ(c.keyCount(), 0);
}

TEST(KtFCurve, InsertKeyKeepsTheShape) {
    KtFCurve c = curveOf({{0, 0}, {1, 1}, {2, 0}}, 0);
    // Both numbers have to be read before the insertion, because the curve changes with it. They
    // are the 0.625 and 1.25 of the three-key case above.
    const float value = c.evaluate(0.5f), slope = c.slopeAt(0.5f);
    bool inserted = false;
    const int index = c.insertKey(KT_TANGENT_FIXED, 0.5f, &inserted);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(c.keyValue(1), value);
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_IN), slope);
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_OUT), slope);
    // A key already at this time is left in place and its index returned. That index is 2, since
    // the insertion at 0.5 moved the key up by one.
    EXPECT_EQ(c.insertKey(KT_TANGENT_SPLINE, 1, &inserted), 2);
    EXPECT_FALSE(inserted);
}

TEST(KtFCurve, ReverseMirrorsTimesAndSlopes) {
    KtFCurve c;
    c.setDefaultTangentType(0);
    c.setKey(KT_TANGENT_SPLINE, 1, 0);
    c.setKey(KT_TANGENT_SPLINE, 2, 1);
    c.setKey(KT_TANGENT_SPLINE, 4, 5);
    c.setTangentFlag(1, false);
    c.setTangentType(1, KT_SIDE_IN, KT_TANGENT_FLAT);
    const float before = c.evaluate(1.5f);
    c.reverse();
    // Every time t becomes first + last - t, here 5 - t, so 1, 2, 4 turn into 4, 3, 1 and the time
    // range stays the same.
    EXPECT_EQ(c.keyTime(0), 1);
    EXPECT_EQ(c.keyTime(1), 3);
    EXPECT_EQ(c.keyTime(2), 4);
    EXPECT_EQ(c.keyValue(0), 5);
    // The two sides of a key trade places along with the time direction. The frozen out side
    // becomes the in side.
    EXPECT_EQ(c.tangentType(1, KT_SIDE_OUT), KT_TANGENT_FLAT);
    EXPECT_EQ(c.tangentType(1, KT_SIDE_IN), KT_TANGENT_FIXED);
    // Time 1.5 maps to 5 - 1.5 = 3.5. The values match only if the slopes change sign as well.
    EXPECT_NEAR(c.evaluate(3.5f), before, 1e-5f);
}

TEST(KtFCurve, ValueRangeFindsTheTurningPoints) {
    KtFCurve c = curveOf({{0, 0}, {1, 1}, {2, 0}}, 0);
    float lo, hi;
    c.valueRange(0, 2, lo, hi);
    EXPECT_FLOAT_EQ(lo, 0);
    EXPECT_FLOAT_EQ(hi, 1);
    // The first segment overshoots: slopes 1 and 0 give a maximum above the key value.
    c.setTangentFlag(1, false);
    c.setTangentType(1, KT_SIDE_BOTH, KT_TANGENT_FIXED);
    c.setSlope(1, KT_SIDE_BOTH, -1);
    // Slope 1 leaves key 0 and slope -1 reaches key 1, so the first segment is -2s^3 + 2s^2 + s.
    // It peaks at about 1.067 near s = 0.86, inside the segment, where looking at key values alone
    // would miss it.
    c.valueRange(0, 2, lo, hi);
    float sampledMax = -1e9f, sampledMin = 1e9f;
    for (int i = 0; i <= 20000; ++i) {
        const float v = c.evaluate(i / 10000.0f);
        sampledMax = std::max(sampledMax, v);
        sampledMin = std::min(sampledMin, v);
    }
    EXPECT_NEAR(hi, sampledMax, 1e-4f);
    EXPECT_NEAR(lo, sampledMin, 1e-4f);
    EXPECT_GT(hi, 1.0f);
    // Outside the keys the straight extrapolation counts at the interval ends.
    c.valueRange(-3, 0, lo, hi);
    EXPECT_FLOAT_EQ(lo, -3);
    EXPECT_FLOAT_EQ(hi, 0);
    // An interval of no length is allowed and gives the value at that one time for both bounds.
    c.valueRange(1, 1, lo, hi);
    EXPECT_FLOAT_EQ(lo, 1);
    EXPECT_FLOAT_EQ(hi, 1);
}

TEST(KtFCurve, CopyKeyAndComparison) {
    KtFCurve src = curveOf({{0, 0}, {1, 1}, {2, 0}}, 0);
    src.setTangentType(1, KT_SIDE_BOTH, KT_TANGENT_FIXED);
    src.setSlope(1, KT_SIDE_BOTH, 3);

    KtFCurve dst = curveOf({{10, 0}, {12, 0}}, 0);
    // The last argument is added to the source key's time: key 1 at time 1 arrives at 11, between
    // 10 and 12.
    dst.copyKey(src, 1, 10);
    EXPECT_EQ(dst.keyCount(), 3);
    EXPECT_EQ(dst.keyValue(1), 1);
    EXPECT_EQ(dst.tangentType(1, KT_SIDE_IN), KT_TANGENT_FIXED);
    EXPECT_EQ(dst.slope(1, KT_SIDE_OUT), 3);
    // Onto an existing key: the value and the tangents follow the source.
    KtFCurve again = curveOf({{10, 0}, {11, 5}, {12, 0}}, 0);
    again.copyKey(src, 1, 10);
    EXPECT_TRUE(again.identical(dst));

    KtFCurve copy(src);
    EXPECT_TRUE(copy == src);
    EXPECT_TRUE(copy.identical(src));
    // The == comparison tolerates a small difference in value, while identical does not. A
    // difference in the tangent flag, set below, fails == as well.
    copy.setKeyValue(2, 0.00001f);
    EXPECT_TRUE(copy == src);
    EXPECT_FALSE(copy.identical(src));
    copy.setTangentFlag(0, false);
    EXPECT_FALSE(copy == src);
    KtFCurve assigned;
    assigned = src;
    EXPECT_TRUE(assigned.identical(src));
    assigned.setKeyValue(0, 9); // deep copy: the source is unchanged
    EXPECT_EQ(src.keyValue(0), 0);
}

TEST(KtFCurve, WritesUnifiedAtTheEnds) {
    KtFCurve c = curveOf({{0, 0}, {1, 1}, {2, 0}}, KT_TANGENT_FLAT);
    // An end key counts as unified only when its own type agrees with the end rule. Spline under
    // flat does not, flat under flat does, and flat under fixed does not. Without an end rule, and
    // for inner keys, the key's own tangents decide.
    EXPECT_FALSE(c.writesUnified(0)); // spline key, flat end rule
    EXPECT_TRUE(c.writesUnified(1));
    c.setTangentType(0, KT_SIDE_BOTH, KT_TANGENT_FLAT);
    EXPECT_TRUE(c.writesUnified(0));
    c.setDefaultTangentType(KT_TANGENT_FIXED);
    EXPECT_FALSE(c.writesUnified(0));
    c.setDefaultTangentType(0);
    EXPECT_TRUE(c.writesUnified(2));
    c.setTangentFlag(1, false);
    EXPECT_FALSE(c.writesUnified(1));
}

TEST(KtFCurveDeathTest, ProgrammingErrorsAbort) {
    KtFCurve c = curveOf({{0, 0}}, 0);
    // A side of 0 or an unknown tangent type ends the program rather than returning an error. Each
    // statement runs in a child process, so the curve here stays unchanged.
    EXPECT_DEATH(c.setTangentType(0, 0, KT_TANGENT_SPLINE), "");
    EXPECT_DEATH(c.setTangentType(0, KT_SIDE_IN, 9), "");
    EXPECT_DEATH(c.slope(0, 0), "");
}

TEST(KtFCurve, TangentTypeCodes) {
    // The codes 1 to 4 map to themselves in both directions, and anything outside becomes 0, which
    // means no type.
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(KtTangentTypeToFCurve(t), t);
        EXPECT_EQ(KtTangentTypeFromFCurve(t), t);
    }
    EXPECT_EQ(KtTangentTypeToFCurve(5), 0);
    EXPECT_EQ(KtTangentTypeFromFCurve(-1), 0);
}

// Editing and evaluating a long curve in turn: each step must cost about the key search and the
// edit itself, not a pass over every key. The local slope update must also give the slopes a
// pass over all keys gives.
TEST(KtFCurve, LongCurveEditThenEvaluateStaysFastAndExact) {
    const int n = 100000;
    KtFCurve c;
    c.setDefaultTangentType(0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        c.setKey(i % 7 == 3 ? KT_TANGENT_LINEAR : KT_TANGENT_SPLINE, float(i), std::sin(i * 0.01f));
        // Evaluating after every insertion forces the slopes to be current each time, so updates
        // cannot be put off and done once at the end.
        c.evaluate(float(i) - 0.5f);
    }
    for (int i = 0; i < 2000; ++i) {
        // 7919 shares no factor with 100000, so the 2000 steps hit 2000 different keys scattered
        // over the whole curve.
        const int k = (i * 7919) % n;
        c.setKeyValue(k, float(i % 13));
        c.evaluate(float(k) + 0.25f);
        c.setKey(KT_TANGENT_SPLINE, float(k) + 0.5f, 1.0f);
        c.evaluate(float(k) + 0.75f);
        // Takes out the key added two lines up, so the curve is back to n keys after each round.
        // The half steps are exact in float at these times, so the removal finds its key.
        c.removeKeyAt(float(k) + 0.5f);
        c.slopeAt(float(k));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0); // a full slope pass per step would take minutes

    // Reversing twice gives back the same keys and forces a slope pass over every key: the
    // slopes kept up edit by edit must be the same.
    KtFCurve full(c);
    full.reverse();
    full.reverse();
    // The comparison is exact. The times are whole numbers, so reversing twice restores them
    // without rounding.
    EXPECT_TRUE(full.identical(c));
    EXPECT_EQ(full.keyCount(), n);
}

TEST(KtPointFCurve, KeysAllThreeComponents) {
    KtPointFCurve p;
    p.setDefaultTangentType(0);
    KtPoint a;
    a.x = 0, a.y = 10, a.z = -1;
    KtPoint b;
    b.x = 2, b.y = 20, b.z = -3;
    bool inserted = false;
    EXPECT_EQ(p.addKey(KT_TANGENT_SPLINE, 0, a, &inserted), 0);
    EXPECT_TRUE(inserted);
    p.addKey(KT_TANGENT_SPLINE, 2, b);
    // Halfway between two keys without an end rule each component lies on a straight line: 1, 15
    // and -2.
    const KtPoint mid = p.evaluate(1);
    EXPECT_FLOAT_EQ(mid.x, 1);
    EXPECT_FLOAT_EQ(mid.y, 15);
    EXPECT_FLOAT_EQ(mid.z, -2);
    EXPECT_EQ(p.keyCount(), 2);
    EXPECT_EQ(p.y().keyCount(), 2);
    const KtPoint s = p.slope(0, KT_SIDE_OUT);
    EXPECT_FLOAT_EQ(s.y, 5);
    KtPointFCurve q(p);
    EXPECT_TRUE(q == p);
    q.setKeyValue(1, a);
    EXPECT_FALSE(q == p);
    EXPECT_EQ(q.keyValue(1).z, -1);
    // Three component curves with two keys each, at the same 72 plus 24 + 12 = 36 per key that a
    // single curve reports.
    EXPECT_EQ(p.memorySize(), 3 * (72 + 2 * 36));
    p.removeKeyAt(0);
    // One removal takes the key out of every component curve. They have to keep the same key
    // times, or one index would mean different keys in x, y and z.
    EXPECT_EQ(p.z().keyCount(), 1);
}

} // namespace
