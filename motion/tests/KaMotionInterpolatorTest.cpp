// The motion interpolator: replacing the frames between two keys by a number of blended frames
// (whole and fractional counts, easing, cancelling), easing frame counts, the source queries and
// the placement.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "math/KtInterpolate.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "motion/KaMotion.h"
#include "motion/KaMotionInterpolator.h"

namespace {

typedef std::vector<std::pair<int, float>> Frames; // (id, value of id 1) per frame

// Body 1 moves along X by variable 1; frames 1 ... 25 and 27 ... 30 carry their id as value, so
// a blended frame shows where between the keys it lies.
struct Source {
    Source() : motion(1, 0) {
        KaUnlockedBodyMap map;
        map.setBodyId(1);
        map.addTransform(1, 1);
        mapping.addBodyMap(map);
        for (int id = 1; id <= 30; ++id) {
            if (id == 26)
                continue;
            KaFrame f(id, 1);
            f.setValueAt(0, float(id));
            motion.appendFrame(f);
        }
    }
    KaGraphicMapping mapping;
    KaMotion motion;
};

Frames framesOf(const KaMotion& motion) {
    Frames out;
    for (int i = 0; i < motion.numFrames(); ++i)
        out.emplace_back(motion.frameAt(i)->id(), motion.frameAt(i)->value(0));
    return out;
}

// Frames first ... last of the source unchanged, then (id, value) pairs, then the source frames
// from `from` on shifted by `shift` ids.
Frames expected(int last, const Frames& middle, int from, int shift) {
    Frames out;
    for (int id = 1; id <= last; ++id)
        out.emplace_back(id, float(id));
    out.insert(out.end(), middle.begin(), middle.end());
    for (int id = from; id <= 30; ++id)
        if (id != 26)
            out.emplace_back(id + shift, float(id));
    return out;
}

void expectFrames(const Frames& got, const Frames& want, float tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << "frame " << i;
        EXPECT_NEAR(got[i].second, want[i].second, tolerance) << "frame " << i;
    }
}

struct CountCase {
    const char* name;
    float count;
    bool fractional;
    Frames want;
};

class KaMotionInterpolatorCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(KaMotionInterpolatorCounts, KeysTenAndTwentyGiveTheFramesAndFollowOn) {
    const CountCase& c = GetParam();
    Source s;
    KaMotionInterpolator interpolator(&s.mapping, &s.motion);
    KaMotion destination;
    const bool ok = c.fractional ? interpolator.interpolate(10, 20, destination, nullptr, nullptr,
                                                            c.count, nullptr)
                                 : interpolator.interpolate(10, 20, int(c.count), destination,
                                                            nullptr, nullptr, nullptr);
    EXPECT_TRUE(ok);
    expectFrames(framesOf(destination), c.want, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, KaMotionInterpolatorCounts,
    ::testing::Values(
        // Blends at 0.1 ... 0.9 of consecutive frames are those frames again.
        CountCase{"eleven", 11, false, expected(10, {}, 11, 0)},
        CountCase{"six", 6, false, expected(10, {{11, 12}, {12, 14}, {13, 16}, {14, 18}}, 20, -5)},
        CountCase{"one", 1, false, expected(9, {{10, 15}}, 21, -10)},
        CountCase{"zero", 0, false, expected(9, {}, 21, -11)},
        // Ids below key a would run backwards into the frames kept: closes up as zero does.
        CountCase{"negative", -3, false, expected(9, {}, 21, -11)},
        CountCase{"fractionalSix", 6.0f, true,
                  expected(10, {{11, 12}, {12, 14}, {13, 16}, {14, 18}, {15, 20}}, 21, -5)},
        CountCase{"fractionalThreeAndAHalf", 3.5f, true,
                  expected(10, {{11, 14}, {12, 18}}, 21, -8)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KaMotionInterpolatorTest, CallbackSeesEachNewIdAndCancels) {
    Source s;
    KaMotionInterpolator interpolator(&s.mapping, &s.motion);
    struct Seen {
        std::vector<int> ids;
        int cancelAt;
    } seen{{}, -1};
    auto callback = [](KaMotionInterpolator*, KaMotion*, void* data, int id) {
        Seen* seen = static_cast<Seen*>(data);
        seen->ids.push_back(id);
        return id != seen->cancelAt;
    };
    KaMotion all;
    EXPECT_TRUE(interpolator.interpolate(10, 20, 6, all, nullptr, callback, &seen));
    EXPECT_EQ(seen.ids, (std::vector<int>{11, 12, 13, 14}));

    seen = Seen{{}, 11};
    KaMotion cancelled;
    EXPECT_FALSE(interpolator.interpolate(10, 20, 6, cancelled, nullptr, callback, &seen));
    expectFrames(framesOf(cancelled), expected(10, {}, 31, 0), 0);
}

TEST(KaMotionInterpolatorTest, EasingFromEqualSpeedsIsTheUniformPace) {
    Source s;
    KaMotionInterpolator interpolator(&s.mapping, &s.motion);
    KaMotion eased;
    // Ten source frames over ten output steps: one frame per step at both ends.
    EXPECT_TRUE(KaEaseInterpolate(interpolator, 10, 20, 11, eased, nullptr, 1.0f, 1.0f, nullptr));
    expectFrames(framesOf(eased), expected(10, {}, 11, 0), 0.02f);

    // Slow at the start, fast at the end: the first blended frame lags the uniform pace.
    KaMotion slowStart;
    EXPECT_TRUE(
        KaEaseInterpolate(interpolator, 10, 20, 11, slowStart, nullptr, 0.2f, 1.8f, nullptr));
    ASSERT_GE(slowStart.numFrames(), 11);
    EXPECT_LT(slowStart.frame(11)->value(0), 10.5f);
    EXPECT_NEAR(slowStart.frame(20)->value(0), 20.0f, 1e-4f);
}

TEST(KaMotionInterpolatorTest, EaseFrameCounts) {
    const struct {
        int a, b;
        float start, end;
        int want;
    } cases[] = {{0, 30, 2.0f, 2.0f, 16}, {10, 20, 1.0f, 1.0f, 11}, {0, 9, 1.0f, 2.0f, 7},
                 {0, 30, 0.0f, 0.0f, -1}, {0, 30, 1.0f, -1.0f, -1}, {0, 30, 1e-9f, 0.0f, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(KaEaseFrameCount(c.a, c.b, c.start, c.end), c.want)
            << c.a << " " << c.b << " " << c.start << " " << c.end;

    Source s;
    KaMotionInterpolator interpolator(&s.mapping, &s.motion);
    KaMotion destination;
    EXPECT_FALSE(
        KaEaseInterpolateAuto(interpolator, 10, 20, destination, nullptr, nullptr, 0.0f, 0.0f));
    EXPECT_EQ(destination.numFrames(), 0);
    EXPECT_TRUE(
        KaEaseInterpolateAuto(interpolator, 10, 20, destination, nullptr, nullptr, 1.0f, 1.0f));
    EXPECT_EQ(destination.numFrames(), 29);
}

TEST(KaMotionInterpolatorTest, SourceQueriesAndFrameRate) {
    Source s;
    KaMotionInterpolator none;
    EXPECT_EQ(none.tag(), 0xa89634);
    EXPECT_EQ(none.firstFrameId(), -1);
    EXPECT_EQ(none.lastFrameId(), -1);
    EXPECT_EQ(none.nextFrameId(3), -1);
    none.updateFrameRate();
    EXPECT_EQ(none.frameRate(), -1.0f);

    KaMotionInterpolator interpolator(&s.mapping, &s.motion);
    EXPECT_EQ(interpolator.firstFrameId(), 1);
    EXPECT_EQ(interpolator.lastFrameId(), 30);
    EXPECT_EQ(interpolator.nextFrameId(25), 27);
    interpolator.updateFrameRate();
    EXPECT_EQ(interpolator.frameRate(), -1.0f); // no rate tag: unchanged
    s.motion.setFrameRate(24.0f);
    interpolator.updateFrameRate();
    EXPECT_EQ(interpolator.frameRate(), 24.0f);
}

KtPoint placed(const KtPoint& p, const KtCoordSystem& cs) {
    KtPoint out;
    KtTransformPoint(out, p, cs);
    return out;
}

TEST(KaMotionInterpolatorTest, PlacementScalesThenTurnsAboutXYZThenMoves) {
    KaMotionInterpolator interpolator;
    interpolator.translation = KtPoint(0, 0, 5);
    interpolator.rotation = KtPoint(float(M_PI / 2), 0, float(M_PI / 2));
    interpolator.scale = KtPoint(2, 3, 1);
    KtCoordSystem cs;
    interpolator.placement(cs);
    // (0, 1, 0) scaled to (0, 3, 0), about X to (0, 0, 3), about Z unchanged, then moved.
    const KtPoint p = placed(KtPoint(0, 1, 0), cs);
    EXPECT_NEAR(p.x, 0, 1e-5f);
    EXPECT_NEAR(p.y, 0, 1e-5f);
    EXPECT_NEAR(p.z, 8, 1e-5f);
    // (1, 0, 0) scaled to (2, 0, 0), about X unchanged, about Z to (0, 2, 0), then moved.
    const KtPoint q = placed(KtPoint(1, 0, 0), cs);
    EXPECT_NEAR(q.x, 0, 1e-5f);
    EXPECT_NEAR(q.y, 2, 1e-5f);
    EXPECT_NEAR(q.z, 5, 1e-5f);
}

TEST(KaMotionInterpolatorTest, BodyPlacementForAFrameAtRestOrNone) {
    Source s;
    KaGraphicModel model;
    model.addReferenceSystemZero();
    KtCoordSystem rest = KtIdentityCoordSystem;
    rest.setTranslation(KtPoint(0, 1, 0));
    model.createBody(1, 0, "body", rest);
    KaMotionInterpolator interpolator(&s.mapping, &s.motion);
    KtCoordSystem cs;
    interpolator.bodyCoordSystem(cs, 1, 3); // no model yet
    EXPECT_EQ(cs.m[13], 0.0f);
    interpolator.setModel(&model);
    interpolator.bodyCoordSystem(cs, 1, 3); // moved 3 along X by the frame, then placed
    EXPECT_NEAR(cs.m[12], 3.0f, 1e-6f);
    EXPECT_NEAR(cs.m[13], 1.0f, 1e-6f);
    interpolator.bodyCoordSystem(cs, 1, 26); // no such frame
    EXPECT_EQ(cs.m[12], 0.0f);
    EXPECT_EQ(cs.m[13], 0.0f);
    interpolator.bodyCoordSystem(cs, 9, 3); // no such body
    EXPECT_EQ(cs.m[13], 0.0f);
    interpolator.setSource(nullptr);
    interpolator.bodyCoordSystem(cs, 1, 3); // rest placement
    EXPECT_NEAR(cs.m[12], 0.0f, 1e-6f);
    EXPECT_NEAR(cs.m[13], 1.0f, 1e-6f);
}

} // namespace
