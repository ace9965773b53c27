// Motion editing by body on a small chain: body transforms solved back into frames, changes
// applied over ranges (frames outside compared value by value), interpolation and filling by
// their formulas with a recording easing curve, blends with renumbering, the smoothing window,
// snapshots of a tree of animations, the interpolation tool wrappers against direct calls, and
// a randomised run of every operation that checks the results stay sorted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "math/KtInterpolate.h"
#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "motion/KaInterpolate.h"
#include "motion/KaMotionConvert.h"
#include "motion/KaMotionGroup.h"
#include "motion/KaMotionInterpolator.h"
#include "motion/KaPoseBodyMap.h"

using namespace animtest;
using namespace motiontest;

namespace {

// Each test builds a Chain, copies its motion before the call, runs one editing operation and
// compares the result with a value worked out in the test or by calling the lower-level function
// directly. The animation edits the motion it points to, or writes to a separate output motion, so
// the copy taken beforehand is the reference for what had to stay. Progress callbacks write to a
// log that can also stop an operation part way. Frame ids count from 1 and may have gaps, while
// value indices count from 0, so variable 7 is read as value(6).
const int kVars = 8;

// Root - 1 - 2: body 1 has six degrees of freedom (variables 1 to 6), body 2 turns about Z
// (variable 7); variable 8 belongs to no body. Frames 1 to 8 hold small values.
struct Chain {
    // The animation is given the addresses of the sibling members, so a Chain must stay where it
    // was built; a copied or moved one would leave anim pointing at the old object's model,
    // mapping and motion. Passing a list of ids with gaps gives tests a motion with missing
    // frames.
    explicit Chain(std::vector<int> ids = {1, 2, 3, 4, 5, 6, 7, 8}) {
        bodies.add(1, 0, translation(0, 1, 0));
        bodies.add(2, 1, translation(0, 2, 0));
        mapping.addBodyMap(mapOf(1, {{kTransX, 1}, {kTransY, 2}, {kTransZ, 3}, {kRotZ, 4},
                                     {kRotY, 5}, {kRotX, 6}}));
        mapping.addBodyMap(mapOf(2, {{kRotZ, 7}}));
        motion = smallMotionOf(ids, kVars, 0.05f);
        anim.setModel(&bodies.model);
        anim.setMapping(&mapping);
        anim.setMotion(&motion);
    }
    KagBody* body(int id) const { return bodies[id]; }
    KtWrapperPtr<KaWritableBodyMapWrapper> map(int id) const { return anim.writableBodyMap(id); }
    // The motion is a parameter so that a test can evaluate the same body map on the edited motion
    // and on a copy taken earlier, without switching the animation's own motion.
    KtCoordSystem mapAt(int bodyId, const KaMotion& m, int frameId) const {
        return mapTransformAt(mapping, bodyId, m, frameId);
    }

    Bodies bodies;
    KaGraphicMapping mapping;
    KaMotion motion;
    // Declared last, so it is destroyed first, while the bodies, mapping and motion it points to
    // still exist.
    KagAnim anim;
};

// Frames with uneven body 1 poses so that smoothing moves them.
void shake(KaMotion& m) {
    // The sign alternates by position, not by id: the first frame gets -0.2, the second +0.2, and
    // so on. Only existing values change and no frame is added or removed.
    for (int i = 0; i < m.numFrames(); ++i) {
        const float s = (i % 2 ? 1.0f : -1.0f) * 0.2f;
        // Indices 0 to 5 are the variables of body 1; body 2's value(6) and the unowned value(7)
        // keep their smooth course.
        for (int v = 0; v < 6; ++v)
            m.frameAt(i)->setValueAt(v, m.frameAt(i)->value(v) + s);
    }
}

// Ids must rise strictly, so two frames with the same id fail as well as two in the wrong order.
// An empty motion passes, which matters for operations that may produce nothing.
void expectSortedFromOne(const KaMotion& m, const char* what) {
    for (int i = 0; i < m.numFrames(); ++i) {
        EXPECT_GE(m.frameAt(i)->id(), 1) << what;
        if (i > 0) {
            EXPECT_LT(m.frameAt(i - 1)->id(), m.frameAt(i)->id()) << what << " at " << i;
        }
    }
}

// An easing that squares t and records the arguments it was given.
struct RecordingEasing : KagEasing {
    // The length is recorded but does not affect the result. Squaring leaves 0 and 1 in place and
    // moves everything between, for example 0.2 to 0.04, so a test can tell eased from linear
    // results.
    float ease(float t, float length) const override {
        calls.push_back({t, length});
        return t * t;
    }
    // Mutable because ease is const in the interface, yet has to record its calls.
    mutable std::vector<std::pair<float, float>> calls;
};

// Passed as the callback's untyped data pointer. It keeps the animation and motion of the latest
// call, so tests can check which objects the callback was handed.
struct ProgressLog {
    std::vector<int> ids;
    // With -1 the callback does not stop on the frame ids and pass numbers used here, which start
    // at 1.
    int stopAt = -1;
    KagAnim* anim = nullptr;
    KaMotion* motion = nullptr;
};

// The id is recorded before the answer is given, so the frame that stops an operation is still the
// last entry in ids.
bool logProgress(KagAnim* anim, KaMotion* motion, void* data, int id) {
    auto* log = static_cast<ProgressLog*>(data);
    log->ids.push_back(id);
    log->anim = anim;
    log->motion = motion;
    return id != log->stopAt;
}

} // namespace

// Writing body transforms.

TEST(KagAnimMotionEdit, WrittenBodyTransformEvaluatesBackToItself) {
    // The constant seed repeats the same 50 poses on every run with a given standard library, so a
    // failing trial number can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(-1.2f, 1.2f), shift(-3, 3);
    for (int trial = 0; trial < 50; ++trial) {
        Chain c;
        KaFrame posed(1, kVars);
        for (int i = 0; i < 3; ++i)
            posed.setValueAt(i, shift(rng));
        // Indices 3 to 5 are the rotation variables of body 1 and get the smaller range; the loop
        // above fills the three translations.
        for (int i = 3; i < 6; ++i)
            posed.setValueAt(i, angle(rng));
        KtCoordSystem wanted;
        // The wanted transform is evaluated through body 1's own map, so it is certain to be
        // reachable with that body's six variables. The written values may differ from posed as
        // long as they evaluate to the same transform.
        KagAnim::mapTransform(wanted, &posed, c.mapping.bodyMap(1));
        const KaMotion before = c.motion;
        // Odd trials pass true and even trials false, so each setting of the last argument gets 25
        // poses.
        c.anim.writeBodyTransform(c.body(1), wanted, 3, trial % 2 == 1);
        expectNear(wanted, c.mapAt(1, c.motion, 3), 2e-3f, "trial " + std::to_string(trial));
        // Values of other bodies and other frames stay.
        EXPECT_EQ(before.frame(3)->value(6), c.motion.frame(3)->value(6));
        EXPECT_EQ(before.frame(3)->value(7), c.motion.frame(3)->value(7));
        expectOutsideUnchanged(before, c.motion, 3, 3);
    }
}

TEST(KagAnimMotionEdit, WritingHoldsMarkedVariables) {
    Chain c;
    KaMarkedGraphicMapping marked;
    // Assigning through the base reference copies the body maps and leaves the derived part, with
    // its marks, to be filled in separately.
    static_cast<KaGraphicMapping&>(marked) = c.mapping;
    // Marks name variables by their number from 1, so this holds value(0), the X translation of
    // body 1.
    marked.marks.markedSysVars.insert(1);
    c.anim.setMapping(&marked);
    const KaMotion before = c.motion;
    // The target translation is 2, 3, 4. X is held and keeps its old value instead of becoming 2,
    // while Y and Z must still reach 3 and 4: a held variable does not block the rest of the
    // write.
    c.anim.writeBodyTransform(c.body(1), placed(0.1f, 2, 3, 4), 4, false);
    EXPECT_EQ(before.frame(4)->value(0), c.motion.frame(4)->value(0));
    EXPECT_NEAR(3.0f, c.motion.frame(4)->value(1), 2e-3f);
    EXPECT_NEAR(4.0f, c.motion.frame(4)->value(2), 2e-3f);
}

TEST(KagAnimMotionEdit, WritesWithoutMapOrFrameChangeNothing) {
    Chain c;
    // Body 3 is in the model but has no entry in the mapping, so there are no variables into which
    // its transform could be solved.
    KagBody* unmapped = c.bodies.add(3, 0);
    const KaMotion before = c.motion;
    c.anim.writeBodyTransform(unmapped, placed(0.3f, 1, 1, 1), 2, false);
    // The motion ends at frame 8. A write to frame 42 must not create that frame, which the
    // comparison of whole motions below would show.
    c.anim.writeBodyTransform(c.body(1), placed(0.3f, 1, 1, 1), 42, false);
    c.anim.writeBodyTransform(nullptr, placed(0.3f, 1, 1, 1), 2, false);
    c.anim.applyToBodyMotion(unmapped, placed(0.3f, 1, 1, 1), 1, 8, false);
    EXPECT_TRUE(before == c.motion);
}

// from and to are the range requested; firstChanged and lastChanged are the ids of the frames that
// should really change, which differ when the range starts in a gap or runs past the end.
struct RangeCase {
    const char* name;
    int from, to;
    int firstChanged, lastChanged; // -1: none
};

class KagAnimBodyRange : public ::testing::TestWithParam<RangeCase> {};

// Both operations run on the same range and differ only in the side on which the change is
// multiplied. A fresh Chain for each pass keeps the first edit from leaking into the second.
TEST_P(KagAnimBodyRange, ApplyAndPrependChangeExactlyTheirFrames) {
    const RangeCase rc = GetParam();
    const KtCoordSystem change = placed(0.2f, 0.5f, -0.25f, 0.1f);
    for (int prepend = 0; prepend < 2; ++prepend) {
        // Frame 4 is left out, so a range starting at 4 must begin its work at frame 5 and must
        // not create frame 4.
        Chain c({1, 2, 3, 5, 6, 7, 8});
        const KaMotion before = c.motion;
        if (prepend)
            c.anim.prependToBodyMotion(c.body(1), change, rc.from, rc.to, false);
        else
            c.anim.applyToBodyMotion(c.body(1), change, rc.from, rc.to, false);
        // For the cases that change nothing, both bounds are -1. No frame has that id, so every
        // frame counts as outside and is compared.
        expectOutsideUnchanged(before, c.motion, rc.firstChanged, rc.lastChanged);
        if (rc.firstChanged == -1) {
            EXPECT_TRUE(before == c.motion);
            continue;
        }
        for (int i = 0; i < c.motion.numFrames(); ++i) {
            const int id = c.motion.frameAt(i)->id();
            if (id < rc.firstChanged || id > rc.lastChanged)
                continue;
            const KtCoordSystem old = c.mapAt(1, before, id);
            // Applying puts the change on the right of the old transform and prepending puts it on
            // the left. The change holds both a rotation and a translation, so swapping the
            // factors gives a different transform and the test would notice.
            const KtCoordSystem want = prepend ? mul(change, old) : mul(old, change);
            expectNear(want, c.mapAt(1, c.motion, id), 2e-3f,
                       std::string(prepend ? "prepend" : "apply") + " frame " +
                           std::to_string(id));
        }
    }
}

// Beyond the plain ranges, 6 to 99 is cut off at the last frame 8, while a reversed range or one
// past the end does nothing instead of swapping its ends or failing. The lambda takes the case
// name as test name suffix, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Ranges, KagAnimBodyRange,
    ::testing::Values(RangeCase{"Inner", 2, 6, 2, 6}, RangeCase{"SingleFrame", 5, 5, 5, 5},
                      RangeCase{"StartOnMissingFrame", 4, 6, 5, 6},
                      RangeCase{"BeyondLastFrame", 6, 99, 6, 8},
                      RangeCase{"Reversed", 6, 2, -1, -1},
                      RangeCase{"AfterLastFrame", 20, 30, -1, -1}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(KagAnimMotionEdit, WorldChangeIsExpressedInTheBodysFrame) {
    Chain c;
    KagBody* b = c.body(1);
    // The body's scale and the world transform carry the same factor 2, so the test covers a
    // scaled body whose rotation and translation alone should take part in the conversion.
    b->setScale(2.0f);
    KtCoordSystem world = placed(0.7f, 1, 2, 3);
    world.preScale(2, 2, 2);
    b->worldTransform = world;
    const KtCoordSystem change = placed(-0.3f, 0.2f, 0.4f, 0);
    const KaMotion before = c.motion;
    c.anim.applyWorldTransformToBodyMotion(b, change, 2, 3, false);

    // The expected value uses the world placement without the scale, because setOrthogonalInverse
    // is meant for rotation and translation only. If the scale were left in, the converted
    // translation would come out different.
    KtCoordSystem w = placed(0.7f, 1, 2, 3), inverse;
    inverse.setOrthogonalInverse(w);
    // The world change is carried into the body's frame as w * change * inverse of w. The result
    // is then applied on the right of each old map transform, as applyToBodyMotion does.
    const KtCoordSystem local = mul(mul(w, change), inverse);
    for (int id : {2, 3})
        expectNear(mul(c.mapAt(1, before, id), local), c.mapAt(1, c.motion, id), 2e-3f,
                   "frame " + std::to_string(id));
    expectOutsideUnchanged(before, c.motion, 2, 3);
}

// Interpolation and filling.

TEST(KagAnimMotionEdit, InterpolateBodyRangeFollowsTheEasedParameter) {
    for (bool withEasing : {false, true}) {
        // Frame 5 is missing. Interpolation must leave the gap alone and still measure time by id,
        // so the frames present get 0.2, 0.4 and 0.6 of the way from 1 to 6.
        Chain c({1, 2, 3, 4, 6});
        // Interpolation works on this copy, so c.motion keeps the original end and inner values
        // for the formula below.
        KaMotion m = c.motion;
        RecordingEasing easing;
        KagAnim::interpolateBodyRange(m, 1, 6, *c.map(2), withEasing ? &easing : nullptr);
        for (int id : {2, 3, 4}) {
            // Frame 3 lies at (3 - 1) / 5 = 0.4; with easing that becomes 0.16, so it takes 84% of
            // frame 1 and 16% of frame 6.
            float t = float(id - 1) / 5.0f;
            if (withEasing)
                t *= t;
            const float want = (1 - t) * c.motion.frame(1)->value(6) + t * c.motion.frame(6)->value(6);
            EXPECT_NEAR(want, m.frame(id)->value(6), 1e-5f) << "frame " << id;
            // Variables of other bodies stay.
            EXPECT_EQ(c.motion.frame(id)->value(0), m.frame(id)->value(0));
        }
        if (withEasing) {
            // One call for each existing inner frame and none for the missing frame 5 or for the
            // ends. The easing gets the fraction passed, 1/5 for frame 2, along with the whole
            // length of 5 frames.
            ASSERT_EQ(3u, easing.calls.size());
            EXPECT_FLOAT_EQ(0.2f, easing.calls[0].first);
            EXPECT_FLOAT_EQ(5.0f, easing.calls[0].second);
        }
        expectOutsideUnchanged(c.motion, m, 2, 4);
    }
}

TEST(KagAnimMotionEdit, InterpolationWithoutInnerFramesOrEndsChangesNothing) {
    Chain c({1, 2, 4});
    struct Case {
        int a, b;
    };
    // In order: neighbours with nothing between, a reversed range, an end that is no frame, a
    // start that is no frame, and an end past the last frame. In 1 to 3 and 0 to 4 there are inner
    // frames, yet they must stay because one end has no values to interpolate from.
    for (Case k : {Case{1, 2}, Case{2, 1}, Case{1, 3}, Case{0, 4}, Case{4, 9}}) {
        KaMotion m = c.motion;
        KagAnim::interpolateBodyRange(m, k.a, k.b, *c.map(1), nullptr);
        c.anim.interpolateBodyTreeRange(m, c.body(1), k.a, k.b, true, nullptr);
        EXPECT_TRUE(m == c.motion) << k.a << ".." << k.b;
    }
}

TEST(KagAnimMotionEdit, InterpolateBodyTreeRangeReachesChildrenOnlyWhenRecursive) {
    for (bool recursive : {false, true}) {
        // Frame 2 is the only inner frame, at (2 - 1) / (5 - 1) = 0.25 of the range.
        Chain c({1, 2, 5});
        KaMotion m = c.motion;
        c.anim.interpolateBodyTreeRange(m, c.body(1), 1, 5, recursive, nullptr);
        const float t = 0.25f;
        const KaFrame &a = *c.motion.frame(1), &b = *c.motion.frame(5);
        EXPECT_NEAR((1 - t) * a.value(0) + t * b.value(0), m.frame(2)->value(0), 1e-5f);
        // value(6) belongs to the child, body 2. It follows the same formula when the walk is
        // recursive and keeps its old value otherwise.
        const float child = recursive ? (1 - t) * a.value(6) + t * b.value(6)
                                      : c.motion.frame(2)->value(6);
        EXPECT_NEAR(child, m.frame(2)->value(6), 1e-5f) << "recursive " << recursive;
        // value(7) belongs to no body, so neither form of the call may touch it, although it sits
        // in the same frame.
        EXPECT_EQ(c.motion.frame(2)->value(7), m.frame(2)->value(7));
    }
}

TEST(KagAnimMotionEdit, FillFramesMakesEveryIdOfTheRange) {
    for (bool withEasing : {false, true}) {
        // The range from 10 to 14 has no inner frames, so 11, 12 and 13 must be created. Frames 5
        // and 20 lie outside and show that the rest of the motion is carried over.
        Chain c({5, 10, 14, 20});
        KaMotion out;
        RecordingEasing easing;
        ProgressLog log;
        ASSERT_TRUE(c.anim.fillFrames(10, 14, out, withEasing ? &easing : nullptr, logProgress,
                                      &log));
        std::vector<int> ids;
        for (int i = 0; i < out.numFrames(); ++i)
            ids.push_back(out.frameAt(i)->id());
        EXPECT_EQ((std::vector<int>{5, 10, 11, 12, 13, 14, 20}), ids);
        // The callback hears of the new frames only; frames copied from the original motion are
        // not reported.
        EXPECT_EQ((std::vector<int>{11, 12, 13}), log.ids);
        EXPECT_EQ(&c.anim, log.anim);
        // The motion handed to the callback is the output being built, not the animation's own
        // motion.
        EXPECT_EQ(&out, log.motion);
        for (int id : {11, 12, 13}) {
            float t = float(id - 10) / 4.0f;
            if (withEasing)
                t *= t;
            // One variable of body 1 and the one that belongs to no body: filling interpolates
            // whole frames, not just the variables with a body map. Frame 11 is at 0.25, or 0.0625
            // when eased.
            for (int v : {0, 7}) {
                const float want =
                    (1 - t) * c.motion.frame(10)->value(v) + t * c.motion.frame(14)->value(v);
                EXPECT_NEAR(want, out.frame(id)->value(v), 1e-5f) << id << " var " << v;
            }
        }
        if (withEasing) {
            ASSERT_EQ(3u, easing.calls.size());
            EXPECT_FLOAT_EQ(0.25f, easing.calls[0].first);
            EXPECT_FLOAT_EQ(4.0f, easing.calls[0].second);
        }
        for (int id : {5, 10, 14, 20})
            EXPECT_TRUE(sameValues(c.motion.frame(id), out.frame(id))) << id;
    }
}

TEST(KagAnimMotionEdit, FillFramesLimits) {
    Chain c({5, 10, 14, 20});
    KaMotion out;
    // A range without a gap before b copies the motion.
    EXPECT_TRUE(c.anim.fillFrames(15, 20, out, nullptr, nullptr));
    EXPECT_TRUE(out == c.motion);
    // b not a frame of the motion: refused, out a copy.
    EXPECT_FALSE(c.anim.fillFrames(10, 13, out, nullptr, nullptr));
    EXPECT_TRUE(out == c.motion);
    // A callback answering false stops at that frame; what was made stays.
    ProgressLog log;
    log.stopAt = 12;
    EXPECT_FALSE(c.anim.fillFrames(10, 14, out, logProgress, &log));
    // Out holds 5, 10 and 11. Frame 12, at which the callback said no, is not in it, and neither
    // are the later frames 14 and 20, so after a stop the output is not a complete motion.
    ASSERT_EQ(3, out.numFrames());
    EXPECT_EQ(11, out.frameAt(2)->id());
}

TEST(KagAnimMotionEdit, RetimeBodySamplesTheMotionAtTheEasedTime) {
    for (bool withBody : {true, false}) {
        Chain c;
        // Alternating the values makes neighbouring frames of body 1 differ clearly, so sampling
        // at a wrong time shows up in value(0).
        shake(c.motion);
        KaMotion out = c.motion;
        RecordingEasing easing;
        ProgressLog log;
        // A null body means the whole frame is retimed, while naming body 2 limits the change to
        // its variable 7. The samples come from the animation's own motion, not from out, so
        // frames already rewritten do not affect later ones.
        ASSERT_TRUE(c.anim.retimeBody(out, withBody ? c.body(2) : nullptr, false, 2, 6, &easing,
                                      logProgress, &log));
        EXPECT_EQ((std::vector<int>{3, 4, 5}), log.ids);
        for (int i = 1; i <= 3; ++i) {
            // Frame 2 + i has the fraction i / 4, squared here. For frame 3 that is 1/16, so the
            // sample time is 2 + 4/16 = 2.25: three quarters of frame 2 and one quarter of frame
            // 3. Frame 4 samples time 3 exactly, and frame 5 samples 4.25.
            const float t = float(i * i) / 16.0f;
            const float s = 2 + 4 * t;
            const int g = int(std::floor(s));
            const float phi = s - float(g);
            for (int v : {0, 6, 7}) {
                const float want = withBody && v != 6
                                       ? c.motion.frame(2 + i)->value(v)
                                       : (1 - phi) * c.motion.frame(g)->value(v) +
                                             phi * c.motion.frame(g + 1)->value(v);
                EXPECT_NEAR(want, out.frame(2 + i)->value(v), 1e-5f)
                    << "body " << withBody << " frame " << 2 + i << " var " << v;
            }
        }
        expectOutsideUnchanged(c.motion, out, 3, 5);
        EXPECT_EQ(4.0f, easing.calls[0].second);
    }
}

TEST(KagAnimMotionEdit, RetimeBodyLimits) {
    Chain c({1, 2, 3, 5, 6});
    KaMotion out = c.motion;
    // Too short a range, an unmapped body: nothing.
    EXPECT_TRUE(c.anim.retimeBody(out, nullptr, false, 2, 3, nullptr, nullptr, nullptr));
    EXPECT_TRUE(c.anim.retimeBody(out, c.bodies.add(3, 0), false, 1, 6, nullptr, nullptr,
                                  nullptr));
    EXPECT_TRUE(out == c.motion);
    // Frame 4 is missing in both: skipped; the others sample their own time. The callback
    // stops at frame 3.
    EXPECT_TRUE(c.anim.retimeBody(out, c.body(1), true, 1, 6, nullptr, nullptr, nullptr));
    ASSERT_EQ(c.motion.numFrames(), out.numFrames());
    for (int i = 0; i < out.numFrames(); ++i)
        for (int v = 0; v < kVars; ++v)
            EXPECT_NEAR(c.motion.frameAt(i)->value(v), out.frameAt(i)->value(v), 1e-4f);
    ProgressLog log;
    log.stopAt = 3;
    EXPECT_FALSE(c.anim.retimeBody(out, nullptr, false, 1, 6, nullptr, logProgress, &log));
    // The refused frame 3 is logged as well, and no call follows for 5.
    EXPECT_EQ((std::vector<int>{2, 3}), log.ids);
}

TEST(KagAnimMotionEdit, SpreadOffsetBlendsTheEndOffsetsAcrossTheRange) {
    for (int mode : {0, 1, 2}) {
        Chain c;
        // Taken before the edits below, so the offsets to spread are exactly the differences put
        // into frames 2 and 7.
        const KaMotion reference = c.motion;
        // Body 1 offset at frames 2 and 7, differently at each end.
        c.motion.frame(2)->setValueAt(0, c.motion.frame(2)->value(0) + 1);
        c.motion.frame(7)->setValueAt(1, c.motion.frame(7)->value(1) - 2);
        c.motion.frame(7)->setValueAt(3, c.motion.frame(7)->value(3) + 0.4f);
        const KaMotion before = c.motion;
        RecordingEasing easing;
        c.anim.spreadBodyOffset(reference, 2, 7, *c.map(1), mode, &easing);
        // The end frames already carry their offsets and are only read; frames 3 to 6 are the ones
        // rewritten.
        expectOutsideUnchanged(before, c.motion, 3, 6);
        KtMatrix3 ra, rb;
        KtPoint ta, tb;
        // The offset at each end is the pose of the edited frame relative to the reference frame
        // with the same id, in the given mode. All three modes go through the same steps, so a
        // mode must be used alike when measuring and when applying the offset.
        KaBodyMapRelativePose(ra, ta, *c.map(1), *before.frame(2), *reference.frame(2), mode);
        KaBodyMapRelativePose(rb, tb, *c.map(1), *before.frame(7), *reference.frame(7), mode);
        for (int id = 3; id <= 6; ++id) {
            // Frame 3 is at 1/5, eased to 0.04, so it takes 96% of the offset at frame 2 and 4% of
            // that at frame 7.
            float u = float(id - 2) / 5.0f;
            u *= u;
            KaFrame want(*before.frame(id));
            // The rotation part is blended by KtInterpolateRotation and the translation linearly,
            // and the mix is applied to the reference pose of the same id. Only the map's
            // variables are replaced, so want starts as a copy of the current frame.
            KaApplyPoseDifference(want, *c.map(1), KtInterpolateRotation(ra, rb, u),
                                  KtPoint((1 - u) * ta.x + u * tb.x, (1 - u) * ta.y + u * tb.y,
                                          (1 - u) * ta.z + u * tb.z),
                                  *reference.frame(id), mode);
            EXPECT_TRUE(sameValues(&want, c.motion.frame(id))) << "mode " << mode << " " << id;
            // Guards against a result that matches only because nothing happened.
            EXPECT_FALSE(sameValues(before.frame(id), c.motion.frame(id)));
        }
        ASSERT_EQ(4u, easing.calls.size());
        // Here the easing gets the fraction for both arguments, 0.2 for frame 3, and not the
        // number of frames as in the interpolation and filling tests.
        EXPECT_EQ(easing.calls[0].first, easing.calls[0].second);
    }
}

TEST(KagAnimMotionEdit, SpreadOffsetsWithoutOffsetOrInnerFramesChangeNothing) {
    Chain c({1, 2, 3, 5, 6});
    const KaMotion reference = c.motion;
    // With equal motions every offset is zero, and the result must be identical, not merely close.
    c.anim.spreadOffsets(reference, 1, 6, 1, nullptr);
    EXPECT_TRUE(reference == c.motion);
    c.motion.frame(2)->setValueAt(0, 5);
    c.motion.frame(3)->setValueAt(0, 5);
    const KaMotion before = c.motion;
    c.anim.spreadOffsets(reference, 2, 3, 1, nullptr); // no frame between
    c.anim.spreadOffsets(reference, 6, 9, 1, nullptr); // a is the last frame
    c.anim.spreadOffsets(reference, 3, 4, 1, nullptr); // b is no frame
    EXPECT_TRUE(before == c.motion);
    // Frame 1 has no offset and frame 3 has 5 minus its reference value, so frame 2, halfway
    // between them, gets half of that on top of its reference value. The 5 written into frame 2
    // earlier is replaced, not added to.
    c.anim.spreadOffsets(reference, 1, 3, 1, nullptr);
    EXPECT_NEAR(reference.frame(2)->value(0) + 0.5f * (5 - reference.frame(3)->value(0)),
                c.motion.frame(2)->value(0), 2e-3f);
}

TEST(KagAnimMotionEdit, SplineBodyTreeFillsBetweenTheKeysOfEveryMappedBody) {
    for (bool recursive : {false, true}) {
        Chain c;
        shake(c.motion);
        // Both start from the same shaken motion, and the keys 1, 4 and 8 keep the values the
        // curve must pass through.
        KaMotion got = c.motion, want = c.motion;
        const KtDArray<int> keys = intsOf({1, 4, 8});
        c.anim.splineBodyTree(got, keys, c.body(1), recursive);
        KaSplineFillBodyMotion(want, keys, *c.map(1));
        // Bodies 1 and 2 write separate variables, so filling them one after the other in the same
        // motion does not mix their results.
        if (recursive)
            KaSplineFillBodyMotion(want, keys, *c.map(2));
        EXPECT_TRUE(got == want) << "recursive " << recursive;
        EXPECT_FALSE(got == c.motion);
    }
    Chain c;
    KaMotion m = c.motion;
    // At least two keys in strictly rising order are needed: a single key, reversed keys and a
    // repeated last key must each leave the motion as it was.
    for (auto keys : {intsOf({4}), intsOf({4, 1}),
                      intsOf({1, 4, 4})})
        c.anim.splineBodyTree(m, keys, c.body(1), true);
    EXPECT_TRUE(m == c.motion);
}

TEST(KagAnimMotionEdit, TransferReappliesKeyedOffsetsOntoTheSource) {
    for (int mode : {0, 1}) {
        Chain c;
        KaMotion source = c.motion;
        // Only the source is shaken. The animation keeps its smooth poses, so each key has an
        // offset between the two that can be measured.
        shake(source);
        // The animation's own poses at the keys differ from the source by known offsets.
        const KaMotion before = c.motion;
        const KtDArray<int> keys = intsOf({2, 4, 7});
        KtDArray<KagBody*> bodies;
        bodies.append(c.body(1));
        bodies.append(c.bodies.add(3, 0)); // no map: left alone
        c.anim.transferBodyMotion(source, keys, bodies, mode);
        expectOutsideUnchanged(before, c.motion, 2, 7);
        // The same built step by step: offsets at the keys, splined, moved onto the source.
        KaMotion offsets, want = before;
        // The variable count is set before the frames are added so that it agrees with the frames,
        // which are made with kVars values.
        offsets.setNumSysVars(kVars);
        for (int id = 2; id <= 7; ++id)
            offsets.appendFrame(KaFrame(id, kVars));
        // Offsets are stored only at the keys. The spline then fills frames 3, 5 and 6, giving an
        // offset for each frame from 2 to 7 before the transfer adds them to the source.
        for (int k : {2, 4, 7})
            KaStorePoseDifference(*offsets.frame(k), *c.map(1), *before.frame(k),
                                  *source.frame(k), mode);
        KaSplineFillBodyMotion(offsets, keys, *c.map(1));
        KaMarkedGraphicMapping marked;
        static_cast<KaGraphicMapping&>(marked) = c.mapping;
        // The expected transfer runs on a copy of the mapping with its marks not in force, so no
        // variable of body 1 is held back.
        marked.marks.marksInForce = false;
        ASSERT_TRUE(KaTransferBodyMotion(c.body(1), marked, want, c.body(1), c.mapping, offsets,
                                         2, 7, 2, false, &source, mode, nullptr));
        EXPECT_TRUE(want == c.motion) << "mode " << mode;
        // These are the frames between the keys. They must take on the detail of the shaken
        // source, so equality with the old frames would mean that nothing was transferred.
        for (int id : {3, 5, 6}) {
            EXPECT_FALSE(sameValues(before.frame(id), c.motion.frame(id))) << id;
            // The child body is not listed: its variables stay.
            EXPECT_EQ(before.frame(id)->value(6), c.motion.frame(id)->value(6));
        }
    }
    Chain c;
    const KaMotion before = c.motion;
    KaMotion source = c.motion;
    shake(source);
    KtDArray<KagBody*> bodies;
    bodies.append(c.body(1));
    // A single key has no range to fill and reversed keys have no valid one; both must leave the
    // motion unchanged.
    for (auto keys : {intsOf({4}), intsOf({6, 2})})
        c.anim.transferBodyMotion(source, keys, bodies, 1);
    EXPECT_TRUE(before == c.motion);
}

// Blends.

TEST(KagAnimMotionEdit, BlendRunsFromFirstIntoSecondAndRenumbersTheRest) {
    std::vector<int> ids;
    for (int i = 1; i <= 30; ++i)
        ids.push_back(i);
    Chain c(ids);
    KaMotion second = c.motion;
    // The values of the second motion are negative and depend on both id and variable, so a frame
    // taken from the wrong motion, id or variable gives a clearly different number.
    for (int i = 0; i < second.numFrames(); ++i)
        for (int v = 0; v < kVars; ++v)
            second.frameAt(i)->setValueAt(v, -float(second.frameAt(i)->id()) - 0.1f * float(v));
    // Two more variables than the first motion: the output takes the larger count, also for frames
    // that come from the first motion alone.
    second.setNumSysVars(kVars + 2);
    RecordingEasing easing;
    KaMotion out;
    // Frame 10 of the first motion lines up with frame 5 of the second, so the second's ids are
    // shifted by 5. Its last frame 30 becomes 35, which gives the 35 frames checked below.
    ASSERT_TRUE(KagAnim::blendMotions(c.motion, 10, 20, second, 5, c.mapping, out, nullptr,
                                      nullptr, nullptr, &easing));
    EXPECT_EQ(kVars + 2, out.numSysVars());
    ASSERT_EQ(35, out.numFrames());
    for (int i = 0; i < 35; ++i) {
        const KaFrame* f = out.frameAt(i);
        ASSERT_EQ(i + 1, f->id());
        ASSERT_EQ(kVars + 2, f->numSysVars());
        if (f->id() <= 10) {
            EXPECT_EQ(c.motion.frame(f->id())->value(7), f->value(7));
        } else if (f->id() < 20) {
            // Frame 15 is at 0.5, eased to 0.25: three quarters of the first motion's frame 15 and
            // one quarter of the second's frame 10.
            float t = float(f->id() - 10) / 10.0f;
            t *= t;
            const float want = (1 - t) * c.motion.frame(f->id())->value(7) +
                               t * second.frame(f->id() - 5)->value(7);
            EXPECT_NEAR(want, f->value(7), 1e-5f) << "blended frame " << f->id();
        } else {
            EXPECT_TRUE(sameValues(second.frame(f->id() - 5), f)) << "renumbered " << f->id();
        }
    }
    // Only 11 to 19 are blended. Frames 10 and 20 are taken whole from one motion and need no
    // easing value.
    EXPECT_EQ(9u, easing.calls.size());
    EXPECT_FLOAT_EQ(10.0f, easing.calls[0].second);
}

TEST(KagAnimMotionEdit, BlendKeepsSecondsGapsAndNumbersOnWhenFirstRunsOut) {
    Chain c({1, 2, 3});
    KaMotion second;
    second.setNumSysVars(kVars);
    for (int id : {1, 2, 4, 7, 9})
        second.insertFrame(KaFrame(id, kVars));
    KaMotion out;
    // First has frames 1 to 3 only: 2 and 3 blend with second's 2 and 4, then 7 and 9 follow
    // on from the last id made, keeping their gap.
    ASSERT_TRUE(KagAnim::blendMotions(c.motion, 1, 10, second, 1, c.mapping, out, nullptr,
                                      nullptr, nullptr, nullptr));
    std::vector<int> ids;
    for (int i = 0; i < out.numFrames(); ++i)
        ids.push_back(out.frameAt(i)->id());
    // The last blended frame has id 3. The second's 7 follows as 4, and 9, two after 7, follows as
    // 6, so the space between its frames survives the renumbering.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 6}), ids);

    ProgressLog log;
    log.stopAt = 3;
    // blendMotions is static, so the animation is passed in just to be handed on to the callback.
    EXPECT_FALSE(KagAnim::blendMotions(c.motion, 1, 10, second, 1, c.mapping, out, logProgress,
                                       &c.anim, &log, nullptr));
    EXPECT_EQ((std::vector<int>{2, 3}), log.ids);
    EXPECT_EQ(&c.anim, log.anim);
    // Only frames 1 and 2 are in the output: the refused frame 3 is missing and the second
    // motion's remaining frames are not added after a stop.
    EXPECT_EQ(2, out.numFrames());
}

// Smoothing.

TEST(KagAnimMotionEdit, MirrorTransformStepsOnceBeyondB) {
    const KtCoordSystem a = placed(0.1f, 1, 0, 0), b = placed(0.3f, 2, 1, 0);
    KtCoordSystem out;
    KagAnim::mirrorTransform(out, a, b);
    // The step from a to b is taken again from b: the angle goes 0.1, 0.3, 0.5 and the translation
    // (1, 0), (2, 1), (3, 2). Without a step, as in the second call, the result is b itself.
    expectNear(placed(0.5f, 3, 2, 0), out, 1e-5f);
    KagAnim::mirrorTransform(out, b, b);
    expectNear(b, out, 1e-5f);
}

namespace {

// The smoothed map transform of the window centred on frame k, computed from the window.
KtCoordSystem smoothedAt(const Chain& c, const KaMotion& source, int bodyId, int k) {
    // The window is frames k - 2 to k + 2. All five must exist in the source, so callers choose k
    // at least two frames from the ends and away from gaps.
    KtCoordSystem t[5];
    for (int i = 0; i < 5; ++i)
        t[i] = c.mapAt(bodyId, source, k - 2 + i);
    KtCoordSystem e1, e2, m1, m2, m3, m4;
    // Both outer pairs are extended inwards: frames k - 2 and k - 1 predict a pose at k from the
    // left, and k + 2 and k + 1 predict one from the right.
    KagAnim::mirrorTransform(e1, t[0], t[1]);
    KagAnim::mirrorTransform(e2, t[4], t[3]);
    KtInterpolateCoordSystem(m1, e1, e2, 0.5f);
    KtInterpolateCoordSystem(m2, t[1], t[3], 0.5f);
    // The mean of the two predictions gets one third and the mean of the direct neighbours two
    // thirds; the last step mixes that half and half with the frame itself. For translations
    // blended linearly the weights are 1/2 for the centre, 1/3 for each neighbour and -1/12 for
    // each outer frame, which add up to 1.
    KtInterpolateCoordSystem(m3, m2, m1, 1.0f / 3.0f);
    KtInterpolateCoordSystem(m4, m3, t[2], 0.5f);
    return m4;
}

} // namespace

TEST(KagAnimMotionEdit, SmoothBodyRangeChangesOnlyInnerFramesOfEachWindow) {
    struct Case {
        int a, b;
    };
    // Four frames are too few for a window, five allow exactly one centred on frame 3, and 2 to 8
    // allows centres 4, 5 and 6.
    for (Case k : {Case{1, 4}, Case{1, 5}, Case{2, 8}}) {
        Chain c;
        shake(c.motion);
        KaMotion out = c.motion;
        // Every window reads the untouched source while results go to out, so a smoothed frame
        // does not influence the window of the next one.
        KagAnim::smoothBodyRange(out, c.motion, k.a, k.b, *c.map(1));
        const int firstSmoothed = k.b >= k.a + 4 ? k.a + 2 : -1;
        const int lastSmoothed = k.b >= k.a + 4 ? k.b - 2 : -1;
        expectOutsideUnchanged(c.motion, out, firstSmoothed, lastSmoothed);
        if (firstSmoothed == -1) {
            EXPECT_TRUE(out == c.motion);
        }
        for (int id = firstSmoothed; id != -1 && id <= lastSmoothed; ++id)
            expectNear(smoothedAt(c, c.motion, 1, id), c.mapAt(1, out, id), 2e-3f,
                       "frame " + std::to_string(id));
    }
}

TEST(KagAnimMotionEdit, SmoothingSkipsWindowsOverMissingFrames) {
    Chain c({1, 2, 3, 4, 6, 7, 8, 9, 10});
    shake(c.motion);
    KaMotion out = c.motion;
    KagAnim::smoothBodyRange(out, c.motion, 1, 10, *c.map(1));
    // Windows centred on 3 to 7 hold frame 5; only 8 is smoothed.
    expectOutsideUnchanged(c.motion, out, 8, 8);
    expectNear(smoothedAt(c, c.motion, 1, 8), c.mapAt(1, out, 8), 2e-3f);
}

TEST(KagAnimMotionEdit, SmoothMotionRunsItsPassesOnTheAnimationsMotion) {
    Chain c;
    shake(c.motion);
    KaMotion out;
    // With zero passes the output is simply a copy of the animation's motion, and the call still
    // succeeds.
    ASSERT_TRUE(c.anim.smoothMotion(out, c.body(1), true, 1, 8, 0, nullptr, nullptr));
    EXPECT_TRUE(out == c.motion);

    // Two passes: the second reads the result of the first, and the animation keeps its own
    // motion and frame index afterwards.
    KaMotion once = c.motion, twice;
    // Within one pass both bodies read the same input motion. The second pass below then starts
    // from the finished result of the first and not from a half-smoothed motion.
    KagAnim::smoothBodyRange(once, c.motion, 1, 8, *c.map(1));
    KagAnim::smoothBodyRange(once, c.motion, 1, 8, *c.map(2));
    twice = once;
    KagAnim::smoothBodyRange(twice, once, 1, 8, *c.map(1));
    KagAnim::smoothBodyRange(twice, once, 1, 8, *c.map(2));
    ProgressLog log;
    ASSERT_TRUE(c.anim.smoothMotion(out, c.body(1), true, 1, 8, 2, logProgress, &log));
    EXPECT_TRUE(out == twice);
    // The callback gets the pass number instead of a frame id, once for each of the two bodies in
    // each pass.
    EXPECT_EQ((std::vector<int>{1, 1, 2, 2}), log.ids);
    EXPECT_EQ(&c.motion, c.anim.motion());
    EXPECT_EQ(c.motion.frame(8), c.anim.frameRecord(8));

    log = ProgressLog();
    log.stopAt = 2;
    // Even when stopped in the second of three passes, the animation must point to its own motion
    // again.
    EXPECT_FALSE(c.anim.smoothWholeModel(out, 1, 8, 3, logProgress, &log));
    EXPECT_EQ(&c.motion, c.anim.motion());
}

// Snapshots.

namespace {

// A root animation with two sub-animations, the second without a motion; the first runs three
// frames behind its parent.
struct Tree {
    // The animations hold pointers to one another and to subMotion, so a Tree must not be copied
    // or moved. With an offset of 3, frame 5 of the root is frame 2 of sub.
    Tree() : subMotion(motionOf({1, 2, 3}, kVars)) {
        root.anim.addSubAnimation(&sub);
        root.anim.addSubAnimation(&empty);
        sub.frameOffset = 3;
        sub.setMotion(&subMotion);
    }
    Chain root;
    KaMotion subMotion;
    KagAnim sub, empty;
};

} // namespace

TEST(KagAnimMotionEdit, SnapshotGivesBackEveryMotionOfTheTree) {
    Tree t;
    KaMotionGroupRef snapshot;
    t.root.anim.saveMotions(snapshot);
    ASSERT_EQ(2, snapshot->numChildren());
    // The sub-animation without a motion still gets a child, so the children of a snapshot line up
    // by position with the sub-animations.
    EXPECT_EQ(nullptr, snapshot->child(1).motion());
    const KaMotion rootBefore = t.root.motion, subBefore = t.subMotion;

    t.root.motion.deleteFrame(4, false);
    t.root.motion.frame(2)->setValueAt(0, 99);
    t.subMotion.frame(1)->setValueAt(1, 99);
    // The frames were changed directly in the motion, without the animation taking part, so it has
    // to be told before its frame records are used again.
    t.root.anim.motionChanged();
    t.root.anim.restoreMotions(snapshot);
    EXPECT_TRUE(rootBefore == t.root.motion);
    EXPECT_TRUE(subBefore == t.subMotion);
    // Frame 4 was deleted and has come back. The animation's record must point to the frame now in
    // the motion, not to one from before the restore.
    EXPECT_EQ(t.root.motion.frame(4), t.root.anim.frameRecord(4));
    EXPECT_FALSE(t.empty.hasMotion());

    // A sub-animation added after the snapshot is left alone.
    KaMotion laterMotion = motionOf({1, 2}, 2);
    KagAnim later;
    later.setMotion(&laterMotion);
    t.root.anim.addSubAnimation(&later);
    laterMotion.frame(1)->setValueAt(0, 5);
    t.root.anim.restoreMotions(snapshot);
    t.root.anim.restoreFrame(snapshot, 4, 4);
    EXPECT_EQ(5, laterMotion.frame(1)->value(0));
    EXPECT_TRUE(t.root.anim.frameMatchesSnapshot(snapshot, 4, 4));
}

TEST(KagAnimMotionEdit, SingleFramesAgainstASnapshot) {
    Tree t;
    KaMotionGroupRef snapshot;
    t.root.anim.saveMotions(snapshot);
    KaFrame* rootFrame = t.root.motion.frame(5);
    KaFrame* subFrame = t.subMotion.frame(2); // frame 5 of the root's numbering
    rootFrame->setValueAt(0, 42);
    subFrame->setValueAt(0, 42);
    rootFrame->setId(5);
    EXPECT_FALSE(t.root.anim.frameMatchesSnapshot(snapshot, 5, 5));
    // Values of frame 6 of the snapshot go into frame 5; id and tags stay.
    t.root.anim.restoreFrame(snapshot, 6, 5);
    EXPECT_EQ(5, rootFrame->id());
    EXPECT_TRUE(sameValues(snapshot->motion()->frame(6), rootFrame));
    EXPECT_TRUE(sameValues(snapshot->child(0).motion()->frame(3), subFrame));
    // The snapshot's frame 6 matches frame 5 although the ids differ, so the comparison does not
    // take the id into account.
    EXPECT_TRUE(t.root.anim.frameMatchesSnapshot(snapshot, 6, 5));
    EXPECT_FALSE(t.root.anim.frameMatchesSnapshot(snapshot, 5, 5));
    // No snapshot frame: a match only when the animation has no exact frame either. The sub
    // animation lacks frame 40 - 3 as well.
    EXPECT_FALSE(t.root.anim.frameMatchesSnapshot(snapshot, 40, 5));
    EXPECT_TRUE(t.root.anim.frameMatchesSnapshot(snapshot, 40, 41));
}

TEST(KagAnimMotionEditDeathTest, SnapshotWithoutMotionForAnAnimationWithOneAborts) {
    Chain c;
    KaMotionGroupRef snapshot;
    // The snapshot was never filled by saveMotions, while the animation has a motion. This is
    // treated as a misuse that ends the program with a message, not as a mismatch answered with
    // false.
    EXPECT_DEATH(c.anim.frameMatchesSnapshot(snapshot, 1, 1), "holds no motion");
}

// The interpolation tool wrappers.

namespace {

struct ToolLog {
    std::vector<int> ids;
};

// The tool's callback takes an interpolator where the animation's takes a KagAnim, so it needs its
// own logger. Answering true lets every operation run to its end.
bool logTool(KaMotionInterpolator*, KaMotion*, void* data, int id) {
    static_cast<ToolLog*>(data)->ids.push_back(id);
    return true;
}

} // namespace

TEST(KagAnimMotionEdit, ToolWrappersPassTheirArgumentsThrough) {
    Chain c({1, 2, 4, 8, 9});
    KaMotion direct, wrapped;
    ToolLog toolLog;
    ProgressLog log;
    {
        KaMotionInterpolator tool(&c.mapping, &c.motion);
        // The direct call and the wrapper write to separate motions and logs, so each comparison
        // covers the answer, the frames and the ids reported. The motions must be identical, not
        // just close, because both should do the same computation.
        ASSERT_EQ(KaEaseInterpolate(tool, 2, 8, 9, direct, logTool, 0.5f, 2.0f, &toolLog),
                  c.anim.retimeWithSpeeds(2, 8, 9, wrapped, logProgress, 0.5f, 2.0f, &log));
    }
    EXPECT_TRUE(direct == wrapped);
    EXPECT_EQ(toolLog.ids, log.ids);
    EXPECT_EQ(&c.anim, log.anim);
    {
        toolLog = ToolLog();
        log = ProgressLog();
        KaMotionInterpolator tool(&c.mapping, &c.motion);
        ASSERT_EQ(tool.interpolate(2, 8, 4, direct, nullptr, logTool, &toolLog),
                  c.anim.retimeWithCurve(2, 8, 4, wrapped, nullptr, logProgress, &log));
        EXPECT_TRUE(direct == wrapped);
        EXPECT_EQ(toolLog.ids, log.ids);
    }
    {
        toolLog = ToolLog();
        log = ProgressLog();
        KaMotionInterpolator tool(&c.mapping, &c.motion);
        ASSERT_EQ(tool.interpolate(2, 8, direct, nullptr, logTool, 2.5f, &toolLog),
                  c.anim.subdivideRange(2, 8, wrapped, nullptr, logProgress, 2.5f, &log));
        EXPECT_TRUE(direct == wrapped);
        EXPECT_EQ(toolLog.ids, log.ids);
    }
    // Without a callback every frame is made.
    KaMotionInterpolator tool(&c.mapping, &c.motion);
    tool.interpolate(2, 8, 4, direct, nullptr, nullptr, nullptr);
    c.anim.retimeWithCurve(2, 8, 4, wrapped, nullptr, nullptr, nullptr);
    EXPECT_TRUE(direct == wrapped);
    // Equal speeds, different speeds and a pair of zeros, where there is no usable average speed:
    // the wrapper must give the tool's answer in each case.
    for (auto s : {std::make_pair(1.0f, 1.0f), std::make_pair(0.5f, 2.0f),
                   std::make_pair(0.0f, 0.0f)})
        EXPECT_EQ(KaEaseFrameCount(3, 40, s.first, s.second),
                  KagAnim::frameCountForSpeeds(3, 40, s.first, s.second));
    // The speeds 0.5 and 2 average 1.25, so the 37 frame steps take 37 / 1.25 = 29.6. Adding 1.5
    // gives 31.1, which is cut to 31 frames.
    EXPECT_EQ(int((40 - 3) / 1.25f + 1.5f), KagAnim::frameCountForSpeeds(3, 40, 0.5f, 2.0f));
}

// Every operation on random motions keeps the frames sorted by id with ids of at least 1.
TEST(KagAnimMotionEdit, RandomEditsKeepMotionsSorted) {
    std::mt19937 rng(11);
    // Frame numbers run from 0 to 40 while motions end before 35, so the ranges drawn can start at
    // 0, hit gaps, be reversed or lie beyond the last frame.
    std::uniform_int_distribution<int> gap(1, 3), frameId(0, 40), coin(0, 1);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<int> ids;
        // The first id is 1, 2 or 3 and each step adds 1 to 3, so the ids start out sorted but
        // often have gaps.
        for (int id = 1 + gap(rng) - 1; id < 35; id += gap(rng))
            ids.push_back(id);
        Chain c(ids);
        shake(c.motion);
        const int a = frameId(rng), b = frameId(rng);
        KaMotion out;
        const std::string what = "trial " + std::to_string(trial);
        c.anim.applyToBodyMotion(c.body(1), placed(0.1f, 0.1f, 0, 0), a, b, coin(rng));
        c.anim.prependToBodyMotion(c.body(2), placed(0.1f, 0, 0, 0), a, b, coin(rng));
        expectSortedFromOne(c.motion, what.c_str());
        c.anim.interpolateBodyTreeRange(c.motion, c.body(1), a, b, true, nullptr);
        expectSortedFromOne(c.motion, what.c_str());
        // The answers are ignored on purpose: a refused range must also leave a sorted output
        // behind.
        c.anim.fillFrames(a, b, out, nullptr, nullptr);
        expectSortedFromOne(out, what.c_str());
        KaMotion second = c.motion;
        // The second motion's start frame is drawn on its own, so the renumbering is tried with
        // shifts in both directions and with starts that are no frame.
        KagAnim::blendMotions(c.motion, a, b, second, frameId(rng), c.mapping, out, nullptr,
                              nullptr, nullptr, nullptr);
        expectSortedFromOne(out, what.c_str());
        c.anim.smoothMotion(out, c.body(1), true, a, b, 2, nullptr, nullptr);
        expectSortedFromOne(out, what.c_str());
        KaMotion retimed;
        c.anim.retimeWithSpeeds(a, b, gap(rng) + 2, retimed, nullptr, 1.0f, 1.0f, nullptr);
        expectSortedFromOne(retimed, what.c_str());
    }
}

TEST(KagAnimMotionEdit, SaveFrameKeepsTheExactFrameOfEachAnimation) {
    Tree t;
    KaMotionGroupRef snapshot;
    t.root.anim.saveMotions(snapshot); // children already there are reused
    // The full motions saved before are replaced, so each snapshot motion now holds the one frame
    // asked for: 5 for the root and 5 - 3 = 2 for sub.
    t.root.anim.saveFrame(snapshot, 5);
    ASSERT_EQ(1, snapshot->motion()->numFrames());
    EXPECT_TRUE(*snapshot->motion()->frameAt(0) == *t.root.motion.frame(5));
    ASSERT_EQ(1, snapshot->child(0).motion()->numFrames());
    EXPECT_TRUE(*snapshot->child(0).motion()->frameAt(0) == *t.subMotion.frame(2));
    EXPECT_EQ(nullptr, snapshot->child(1).motion());
    // The sub-animation has no frame 9 - 3: an empty motion.
    t.root.anim.saveFrame(snapshot, 9);
    EXPECT_EQ(0, snapshot->motion()->numFrames());
    EXPECT_EQ(0, snapshot->child(0).motion()->numFrames());
    // An empty saved motion still knows its variable count, so it remains usable as a motion of
    // the right size.
    EXPECT_EQ(kVars, snapshot->child(0).motion()->numSysVars());
}

namespace {

std::vector<int> idsRange(int first, int last) {
    std::vector<int> ids;
    for (int i = first; i <= last; ++i)
        ids.push_back(i);
    return ids;
}

// Turns a report into text with the addresses of the animations, so two reports can be compared
// with EXPECT_EQ and a failure shows all nine fields at once.
std::string describe(const KagBlendReport& r) {
    char text[200];
    std::snprintf(text, sizeof text, "%p %d %d %d %p %d %d %d %p", (void*)r.firstSource,
                  r.firstStart, r.firstEnd, int(r.firstHasMaster), (void*)r.secondSource,
                  r.secondStart, r.secondEnd, int(r.secondHasMaster), (void*)r.destination);
    return text;
}

} // namespace

TEST(KagAnimMotionEdit, BlendWithinJumpsInsideEachMotionOfTheTree) {
    Chain c(idsRange(1, 30));
    KaMotion subMotion = motionOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                   19, 20, 21, 22, 23, 24, 25},
                                  kVars);
    KagAnim sub;
    sub.setMotion(&subMotion);
    sub.frameOffset = 2;
    c.anim.addSubAnimation(&sub);
    // Gives the root motion a master timecode on one frame, which sub does not have, so the two
    // reports have different inputs for their master flags.
    KaFrame tagged = *c.motion.frame(1);
    tagged.setMasterTimecode(100);
    c.motion.setFrame(tagged);

    KaMotion wantRoot, wantSub;
    RecordingEasing easing;
    // The expected motions are computed first, because blendWithin replaces the very motions it
    // reads from. The sub-animation's numbers are the root's less its offset of 2: 8, 18 and 3.
    KagAnim::blendMotions(c.motion, 10, 20, c.motion, 5, c.mapping, wantRoot, nullptr, nullptr,
                          nullptr, &easing);
    KagAnim::blendMotions(subMotion, 8, 18, subMotion, 3, KaGraphicMapping(), wantSub, nullptr,
                          nullptr, nullptr, &easing);
    KtDArray<KagBlendReport> reports;
    ProgressLog log;
    ASSERT_TRUE(c.anim.blendWithin(10, 20, 5, logProgress, &log, &easing, &reports));
    EXPECT_TRUE(wantRoot == c.motion);
    EXPECT_TRUE(wantSub == subMotion);
    // The motion has grown from 30 to 35 frames, so the animation must also find the frames that
    // did not exist before.
    EXPECT_EQ(c.motion.frame(35), c.anim.frameRecord(35));
    ASSERT_EQ(2, reports.count());
    const bool master = c.motion.hasTimecodeGroup(KtStr("master"));
    EXPECT_EQ(describe(KagBlendReport{&c.anim, 10, 20, master, &c.anim, 5, 15, master, &c.anim}),
              describe(reports[0]));
    // The second range is as long as the first: 3 to 13 for sub against 8 to 18. Sub has no
    // mapping of its own, which is why the expected blend used an empty one.
    EXPECT_EQ(describe(KagBlendReport{&sub, 8, 18, false, &sub, 3, 13, false, &sub}),
              describe(reports[1]));
    // Nine blended frames in each of the two motions, 11 to 19 and 9 to 17, all go to the same
    // log.
    EXPECT_EQ(18u, log.ids.size());

    // Too short: nothing changes, no report, true. A stop: false, motion unchanged.
    const KaMotion before = c.motion;
    const KaMotion subBefore = subMotion;
    // Starting at 30 the second part would need frames up to 40, but the motion given to it ends
    // at 35. The count of reports stays at 2 from the earlier call.
    EXPECT_TRUE(c.anim.blendWithin(10, 20, 30, nullptr, nullptr, nullptr, &reports));
    EXPECT_EQ(2, reports.count());
    log = ProgressLog();
    log.stopAt = 12;
    EXPECT_FALSE(c.anim.blendWithin(10, 20, 5, logProgress, &log, nullptr, nullptr));
    EXPECT_TRUE(before == c.motion);
    EXPECT_TRUE(subBefore == subMotion);
}

TEST(KagAnimMotionEdit, BlendBetweenWritesTheDestinationsPairwise) {
    Chain first(idsRange(1, 20)), second(idsRange(1, 20));
    shake(second.motion);
    // The motion was altered directly, so the animation is told before it serves as a source.
    second.anim.motionChanged();
    KaMotion firstSubMotion = motionOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3);
    KaMotion secondSubMotion = motionOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3);
    KagAnim firstSub, secondSub, destination, destinationSub;
    firstSub.setMotion(&firstSubMotion);
    secondSub.setMotion(&secondSubMotion);
    firstSub.frameOffset = 1;
    secondSub.frameOffset = 2;
    first.anim.addSubAnimation(&firstSub);
    second.anim.addSubAnimation(&secondSub);
    destination.addSubAnimation(&destinationSub);

    KaMotion wantTop, wantSub;
    // A start of 6 and a length of 4 frames mean the range 6 to 9, both ends included. The second
    // source runs from 3 to 6 in the same way.
    KagAnim::blendMotions(first.motion, 6, 9, second.motion, 3, first.mapping, wantTop, nullptr,
                          nullptr, nullptr, nullptr);
    // Each sub-animation subtracts its own offset: 1 turns 6 to 9 into 5 to 8, and 2 turns the
    // start 3 into 1. Sub-animations are matched by their position in the three trees.
    KagAnim::blendMotions(firstSubMotion, 5, 8, secondSubMotion, 1, KaGraphicMapping(), wantSub,
                          nullptr, nullptr, nullptr, nullptr);
    KtDArray<KagBlendReport> reports;
    ASSERT_TRUE(first.anim.blendBetween(&destination, 6, 4, &second.anim, 3, nullptr, nullptr,
                                        nullptr, &reports));
    // Both destinations had no motion: each got a new one, which the test owns.
    std::unique_ptr<KaMotion> ownTop(destination.motion()), ownSub(destinationSub.motion());
    ASSERT_TRUE(ownTop && ownSub);
    EXPECT_TRUE(wantTop == *ownTop);
    EXPECT_TRUE(wantSub == *ownSub);
    // The destination must know the frames of the motion it was just given, without a separate
    // motionChanged call from the test.
    EXPECT_EQ(ownTop->frame(9), destination.frameRecord(9));
    ASSERT_EQ(2, reports.count());
    EXPECT_EQ(describe(KagBlendReport{&first.anim, 6, 9, false, &second.anim, 3, 6, false,
                                      &destination}),
              describe(reports[0]));
    EXPECT_EQ(describe(KagBlendReport{&firstSub, 5, 8, false, &secondSub, 1, 4, false,
                                      &destinationSub}),
              describe(reports[1]));

    // The second source too short: the destination keeps its motion.
    const KaMotion before = *ownTop;
    // Four frames from 18 would reach 21, but the second motion ends at 20. The call answers true
    // and leaves the destination's earlier result in place.
    EXPECT_TRUE(first.anim.blendBetween(&destination, 6, 4, &second.anim, 18, nullptr, nullptr,
                                        nullptr, nullptr));
    EXPECT_TRUE(before == *ownTop);
}
