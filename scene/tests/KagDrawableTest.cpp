// Scene drawables: attachment to an animation's body, copies, and the reference rotation against
// matrices built by hand.
#include <gtest/gtest.h>

#include <functional>

#include "AnimTestSupport.h"
#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"

using namespace animtest;

namespace {

KtCoordSystem rotZ(float a) {
    KtCoordSystem m;
    m.preRotateZ(a);
    return m;
}

KtCoordSystem rotX(float a) {
    KtCoordSystem m;
    m.preRotateX(a);
    return m;
}

// KtCoordSystemMultiply writes into its first argument. The tests pass the transform that acts
// first as a: for the reference body that is its own rotation, with the attached body's inverse as
// b.
KtCoordSystem product(const KtCoordSystem& a, const KtCoordSystem& b) {
    KtCoordSystem out;
    KtCoordSystemMultiply(out, a, b);
    return out;
}

} // namespace

TEST(KagDrawable, AttachmentNamesTheBodyOfTheAnimationsModel) {
    struct Case {
        const char* name;
        // Each row changes a fresh animation and drawable; the two numbers after it are the stored
        // body id and the body it should resolve to.
        std::function<void(KagAnim&, KagDrawable&, Bodies&)> act;
        int bodyId;
        int attachedSlot; // -1: no attached body
    };
    const Case cases[] = {
        {"fresh drawable", [](KagAnim&, KagDrawable&, Bodies&) {}, -1, -1},
        {"null body names no body even with a root",
         [](KagAnim& a, KagDrawable& d, Bodies&) { d.attach(&a, nullptr); }, -1, -1},
        {"body 2", [](KagAnim& a, KagDrawable& d, Bodies& b) { d.attach(&a, b[2]); }, 2, 2},
        {"animation lost its model",
         [](KagAnim& a, KagDrawable& d, Bodies& b) {
             // attach records id 2, and attachedBody() resolves it through the animation's model
             // at the time of the call. With the model gone the id stays 2 but no body is found.
             d.attach(&a, b[2]);
             a.model = nullptr;
         },
         2, -1},
        {"id beyond the body table",
         [](KagAnim& a, KagDrawable& d, Bodies&) {
             // Attaching with a null body sets the animation but leaves the id at -1, so the id
             // can then be written by hand to one the model does not have.
             d.attach(&a, nullptr);
             d.bodyId = 40;
         },
         40, -1},
        {"detached",
         [](KagAnim& a, KagDrawable& d, Bodies& b) {
             d.attach(&a, b[2]);
             d.detach();
         },
         -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bodies bodies;
        // The model gets body 2 here, which is what the rows look up; id 40 has no body behind it.
        bodies.add(2, 0);
        KagAnim anim;
        anim.model = &bodies.model;
        NullDrawable d;
        c.act(anim, d, bodies);
        EXPECT_EQ(c.bodyId, d.bodyId);
        // The test for a negative slot keeps -1 from being used as a body id in bodies[...].
        EXPECT_EQ(c.attachedSlot < 0 ? nullptr : bodies[c.attachedSlot], d.attachedBody());
    }
}

TEST(KagDrawable, CopyKeepsReferenceAndModeButNotTheAttachment) {
    Bodies bodies;
    bodies.add(1, 0);
    KagAnim anim;
    anim.model = &bodies.model;
    NullDrawable d;
    d.name = KtStr("marker");
    d.hidden = true;
    d.attach(&anim, bodies[1]);
    // Body 1 serves as both attachment and reference, so the copy shows that the two are kept
    // apart: the reference pointer survives while the animation and body id are reset.
    d.setReferenceBody(bodies[1]);
    d.rotationMode = 1;
    NullDrawable copy(d);
    EXPECT_EQ(nullptr, copy.anim);
    EXPECT_EQ(-1, copy.bodyId);
    EXPECT_EQ(bodies[1], copy.referenceBody);
    EXPECT_EQ(1, copy.rotationMode);
    EXPECT_TRUE(copy.hidden);
    EXPECT_TRUE(copy.name == "marker");
}

class ReferenceRotation : public ::testing::Test {
protected:
    void SetUp() override {
        attached = bodies.add(1, 0);
        reference = bodies.add(2, 0);
        // A turned and scaled attached body: its inverse rotation must undo the scale too.
        attached->worldTransform = rotZ(0.3f);
        attached->worldTransform.postScale(2, 2, 2);
        // Both translations are there to be ignored: the expected matrices in the tests below
        // contain rotation and scale but no translation.
        attached->worldTransform.setTranslation(KtPoint(5, 6, 7));
        reference->worldTransform = rotX(0.5f);
        reference->worldTransform.setTranslation(KtPoint(-1, 0, 3));
        // The map belongs to body 2, the reference body. Mode 1 evaluates it, while the attached
        // body 1 has no map here.
        mapping.addBodyMap(motiontest::mapOf(2, {{motiontest::kRotZ, 1}}));
        anim.model = &bodies.model;
        anim.setMapping(&mapping);
        motion = motionOf({1, 2}, 1);
        motion.frame(1)->setValueAt(0, 0.7f);
        anim.setMotion(&motion);
        // Selects the frame whose value was just set. The mode 1 test evaluates the same frame by
        // hand, so the two must stay in step.
        anim.setFrame(1);
    }
    // inverse(rotation part of the attached body) by hand: turn back by 0.3, scale by 1/2.
    KtCoordSystem attachedInverse() const {
        KtCoordSystem m = rotZ(-0.3f);
        // The scale is uniform, so it makes no difference whether it is applied before or after
        // the rotation.
        m.preScale(0.5f, 0.5f, 0.5f);
        return m;
    }

    // Members are destroyed in reverse order, so the drawable and the animation go before the
    // motion, mapping and bodies they were given pointers to.
    Bodies bodies;
    KagBody* attached = nullptr;
    KagBody* reference = nullptr;
    KaGraphicMapping mapping;
    KaMotion motion;
    KagAnim anim;
    NullDrawable d;
};

TEST_F(ReferenceRotation, UnattachedWithoutReferenceIsExactlyTheIdentity) {
    // Starts from something other than the identity, so a call that leaves its output untouched
    // fails.
    KtCoordSystem out = translation(1, 2, 3);
    d.referenceRotation(out);
    EXPECT_TRUE(out == KtCoordSystem());
}

TEST_F(ReferenceRotation, AttachedToATranslatedBodyIsTheIdentity) {
    // Replaces the turned and scaled transform from SetUp. A pure translation has no rotation to
    // undo.
    attached->worldTransform = translation(4, 5, 6);
    d.attach(&anim, attached);
    KtCoordSystem out;
    d.referenceRotation(out);
    expectNear(KtCoordSystem(), out, 1e-6f);
}

TEST_F(ReferenceRotation, AttachedBodyAloneGivesItsInverseRotation) {
    d.attach(&anim, attached);
    KtCoordSystem out;
    d.referenceRotation(out);
    expectNear(attachedInverse(), out, 1e-5f);
}

TEST_F(ReferenceRotation, ReferenceBodyActsBeforeTheAttachedInverse) {
    d.attach(&anim, attached);
    d.setReferenceBody(reference);
    KtCoordSystem out;
    d.referenceRotation(out);
    expectNear(product(rotX(0.5f), attachedInverse()), out, 1e-5f);
}

TEST_F(ReferenceRotation, SameAttachedAndReferenceBodySkipsBoth) {
    d.attach(&anim, attached);
    // Rotating by a body and then by its inverse would give the identity only up to rounding; the
    // exact comparison below expects that no such product is formed.
    d.setReferenceBody(attached);
    KtCoordSystem out;
    d.referenceRotation(out);
    EXPECT_TRUE(out == KtCoordSystem());
}

TEST_F(ReferenceRotation, ModeOneRemovesTheReferenceBodysAnimatedRotationAtTheFrame) {
    d.attach(&anim, attached);
    d.setReferenceBody(reference);
    d.rotationMode = 1;
    KtCoordSystem animated;
    // Evaluates body 2's map at frame 1 directly, as an independent source for the rotation that
    // mode 1 has to take out.
    KaEvalBodyMap(animated, *motion.frame(1), KaReadOnlyBodyMapWrapper(mapping.bodyMap(2)));
    KtCoordSystem undo;
    undo.setOrthogonalInverse(animated);
    KtCoordSystem out;
    d.referenceRotation(out);
    // Reads from the left: the animated rotation is undone first, then the reference body's world
    // rotation acts, then the attached body's inverse.
    expectNear(product(undo, product(rotX(0.5f), attachedInverse())), out, 1e-5f);
}

TEST_F(ReferenceRotation, WithoutAFrameOrInModeTwoTheMotionIsNotUsed) {
    d.attach(&anim, attached);
    d.setReferenceBody(reference);
    // The result without any motion, the same as in the test of the reference body above; both
    // rows must fall back to it.
    const KtCoordSystem want = product(rotX(0.5f), attachedInverse());
    struct Case {
        const char* name;
        int mode;
        int frame;
    };
    for (const Case& c : {Case{"mode 1 at a frame the motion lacks", 1, 5},
                          Case{"mode 2 at a frame of the motion", 2, 1}}) {
        SCOPED_TRACE(c.name);
        d.rotationMode = c.mode;
        // The motion holds frames 1 and 2, so frame 5 gives mode 1 nothing to evaluate. In the
        // second row the frame exists and the mode alone keeps the motion out.
        anim.setFrame(c.frame);
        KtCoordSystem out;
        d.referenceRotation(out);
        expectNear(want, out, 1e-5f);
    }
}
