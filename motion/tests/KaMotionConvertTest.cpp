// Motion conversion: renumbered mappings, retargeting onto another model by body names, and
// transferring one body tree's motion onto another, with the reasons each refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "model/KaBody.h"
#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/KaTag.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "motion/KaMotion.h"
#include "motion/KaMotionConvert.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

using namespace motiontest;

using testsupport::takeInOrder;

// Frame ids run 2, 4, 6 and so on, so a frame's id never equals its index and a mix-up of the two
// shows. The seed fixes the values, so a repeated call gives the same motion. The default range of
// 1.2 keeps every angle below a quarter turn, which lets the retargeting tests compare angles
// recovered from a pose with the original ones.
KaMotion randomMotion(int numValues, int numFrames, unsigned seed, float range = 1.2f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-range, range);
    KaMotion m(numValues, 0);
    for (int id = 1; id <= numFrames; ++id) {
        KaFrame f(id * 2, numValues);
        for (int i = 0; i < numValues; ++i)
            f.setValueAt(i, value(rng));
        m.appendFrame(f);
    }
    return m;
}

// ---- Converting between mappings ---------------------------------------------------------

struct ConvertCase {
    const char* label;
    // The body maps of each side in the order they are added. Ids inside them count from 1, and id
    // 0 stands for a transform that no variable drives.
    std::vector<KaUnlockedBodyMap> source, destination;
    // One-based system variable ids, inserted as they are into the marks of the mapping for that
    // side.
    std::vector<int> sourceMarks, destinationMarks;
    std::vector<std::string> messages; // oldest first
};

// Builds a mapping whose variable count and marks agree with its body maps, so that tests can
// state both as plain lists.
KaMarkedGraphicMapping mappingOf(const std::vector<KaUnlockedBodyMap>& maps,
                                 const std::vector<int>& marks) {
    KaMarkedGraphicMapping m;
    for (const KaUnlockedBodyMap& b : maps)
        m.addBodyMap(b);
    // The count comes from the maps already added, so this has to follow the loop. Maps using ids
    // 1, 2, 5, 3 and 4 give 5 variables, which a later test checks on the converted frames.
    m.updateNumSysVars();
    m.marks.markedSysVars.insert(marks.begin(), marks.end());
    return m;
}

// The destination numbers the same transforms backwards: source ids 1, 2, 3, 4 become 4, 3, 2, 1.
// Comparing evaluated poses instead of raw values proves the renumbering without repeating it
// here: body 1 reads its X translation from value(0) before and from value(3) after.
TEST(KaMotionConvertTest, RenumberedMappingGivesTheSamePosesWithTagsAndTimecodes) {
    KaMarkedGraphicMapping source =
        mappingOf({mapOf(1, {{kTransX, 1}, {kRotY, 2}}), mapOf(2, {{kRotZ, 3}, {kTransX, 4}})}, {});
    KaMarkedGraphicMapping destination =
        mappingOf({mapOf(1, {{kTransX, 4}, {kRotY, 3}}), mapOf(2, {{kRotZ, 2}, {kTransX, 1}})}, {});
    KaMotion motion = randomMotion(4, 5, 3);
    // Just one frame gets a tag and a different one gets a timecode, so the loop below also shows
    // that the remaining frames do not pick up either.
    KaSetTag(motion.frameAt(1)->tags(), KtStr("note"), KtStr("kept"));
    motion.frameAt(2)->setMasterTimecode(1234);
    motion.frameAt(2)->setMasterFraction(0.5f);

    KaMotion converted;
    ASSERT_TRUE(KaConvertMotionMapping(converted, motion, source, destination))
        << testsupport::takeJoinedMessages();
    ASSERT_EQ(converted.numFrames(), motion.numFrames());
    for (int i = 0; i < motion.numFrames(); ++i) {
        const KaFrame& a = *motion.frameAt(i);
        const KaFrame& b = *converted.frameAt(i);
        EXPECT_EQ(b.id(), a.id());
        EXPECT_TRUE(KaTagsEqual(b.tags(), a.tags())) << "frame " << a.id();
        EXPECT_EQ(b.hasMasterTimecode(), a.hasMasterTimecode());
        EXPECT_EQ(b.masterTimecode(), a.masterTimecode());
        EXPECT_EQ(b.masterFraction(), a.masterFraction());
        for (int body = 1; body <= 2; ++body) {
            KtCoordSystem want, got;
            KaEvalBodyMap(want, a, KaReadOnlyBodyMapWrapper(source.bodyMap(body)));
            KaEvalBodyMap(got, b, KaReadOnlyBodyMapWrapper(destination.bodyMap(body)));
            // Exact equality is right here. Each destination variable has a single source, so its
            // value moves to another slot unrounded and both evaluations work on identical
            // numbers.
            EXPECT_TRUE(want == got) << "frame " << a.id() << ", body " << body;
        }
    }
}

TEST(KaMotionConvertTest, DestinationVariablesTakeTheMeanOfTheirSourcesOrStayZero) {
    // Destination id 1 is fed by sources 1 and 4, id 2 is marked, id 3 lies beyond the source
    // body map's positions and id 4 drives nothing: all but id 1 stay 0.
    KaMarkedGraphicMapping source =
        mappingOf({mapOf(1, {{kTransX, 1}, {kRotY, 2}}), mapOf(2, {{kRotZ, 3}, {kTransX, 4}})}, {});
    // Transforms pair up by body and by position in the body map. Id 1 appears at position 0 of
    // body 1 and at position 1 of body 2, where the source holds ids 1 and 4; id 5 pairs with
    // source id 3.
    KaMarkedGraphicMapping destination =
        mappingOf({mapOf(1, {{kTransX, 1}, {kRotY, 2}}),
                   mapOf(2, {{kRotZ, 5}, {kTransX, 1}, {kTransY, 3}}), mapOf(3, {{kRotX, 4}})},
                  {2});
    // Body 3 needs a source map even though it is empty. With no map at all the conversion would
    // refuse, as the "no source body map" case below shows.
    source.addBodyMap(mapOf(3, {}));
    KaMotion motion = randomMotion(4, 3, 5);
    KaMotion converted;
    ASSERT_TRUE(KaConvertMotionMapping(converted, motion, source, destination))
        << testsupport::takeJoinedMessages();
    ASSERT_EQ(converted.numFrames(), 3);
    for (int i = 0; i < 3; ++i) {
        const KaFrame& a = *motion.frameAt(i);
        const KaFrame& b = *converted.frameAt(i);
        // The width follows the destination mapping, whose highest id is 5, and not the source
        // motion with its 4 values.
        ASSERT_EQ(b.numSysVars(), 5);
        // With source values 0.4 and 1.0 the result is 0.7: the two sources are averaged, neither
        // summed nor overwritten by the later body.
        EXPECT_FLOAT_EQ(b.value(0), (a.value(0) + a.value(3)) / 2);
        EXPECT_EQ(b.value(1), 0.0f) << "marked";
        EXPECT_EQ(b.value(2), 0.0f) << "beyond the source's positions";
        EXPECT_EQ(b.value(3), 0.0f) << "fed by an empty source body map";
        EXPECT_EQ(b.value(4), a.value(2));
    }
}

TEST(KaMotionConvertTest, MappingsThatDoNotCorrespondConvertNothing) {
    const std::string incompatible = "Body mappings are incompatible.";
    const std::string unable = "Unable to convert motion.";
    const std::string mismatch = "The body maps for body 1 do not match.";
    // The first five cases fail while the mappings are compared, so they end in both general
    // messages. The last pair does match and fails only against the motion's width, so it lacks
    // the incompatibility message. A source map longer than its destination is refused, while the
    // opposite, tested above, leaves zeros.
    ConvertCase cases[] = {
        {"no source body map",
         {mapOf(2, {{kTransX, 1}})},
         {mapOf(1, {{kTransX, 1}})},
         {},
         {},
         {"Could not find mapping for body id 1.", incompatible, unable}},
        {"translation against rotation",
         {mapOf(1, {{kRotX, 1}})},
         {mapOf(1, {{kTransX, 1}})},
         {},
         {},
         {mismatch, incompatible, unable}},
        {"undriven source",
         {mapOf(1, {{kTransX, 0}})},
         {mapOf(1, {{kTransX, 1}})},
         {},
         {},
         {mismatch, incompatible, unable}},
        {"marked source",
         {mapOf(1, {{kTransX, 1}})},
         {mapOf(1, {{kTransX, 1}})},
         {1},
         {},
         {mismatch, incompatible, unable}},
        {"source longer than destination",
         {mapOf(1, {{kTransX, 1}, {kRotX, 2}})},
         {mapOf(1, {{kTransX, 1}})},
         {},
         {},
         {mismatch, incompatible, unable}},
        {"source variable beyond the motion's values",
         {mapOf(1, {{kTransX, 9}})},
         {mapOf(1, {{kTransX, 1}})},
         {},
         {},
         {"Frame 2 of the source motion holds 4 system variables, but its mapping uses 9.",
          unable}},
    };
    for (const auto& k : cases) {
        KaMarkedGraphicMapping source = mappingOf(k.source, k.sourceMarks);
        KaMarkedGraphicMapping destination = mappingOf(k.destination, k.destinationMarks);
        // Four values per frame are enough for every case but the last, whose source uses id 9.
        // Its message names frame 2 because that is the id of the first frame.
        KaMotion motion = randomMotion(4, 2, 1);
        KaMotion converted;
        EXPECT_FALSE(KaConvertMotionMapping(converted, motion, source, destination)) << k.label;
        EXPECT_EQ(takeInOrder(), k.messages) << k.label;
        // A refusal must leave the output without frames, so a caller can't mistake a partial
        // conversion for a result.
        EXPECT_EQ(converted.numFrames(), 0) << k.label;
    }

    // A source combination feeding a driven destination transform does not match either.
    KaMarkedGraphicMapping source;
    // Built by hand because the combination needs weights as well as ids. With weight 1 on
    // variable 1 and offset 0 it evaluates just like a plain X translation, so the refusal shows
    // that the kind of transform decides and not its numeric effect.
    KaUnlockedBodyMap comb;
    comb.setBodyId(1);
    KtDArray<float> one;
    one.append(1);
    comb.addCombTransform(kTransX, intsOf({1}), one, 0);
    source.addBodyMap(comb);
    KaMarkedGraphicMapping destination = mappingOf({mapOf(1, {{kTransX, 1}})}, {});
    KaMotion motion = randomMotion(4, 2, 1), converted;
    EXPECT_FALSE(KaConvertMotionMapping(converted, motion, source, destination));
    EXPECT_EQ(takeInOrder(), (std::vector<std::string>{mismatch, incompatible, unable}));
}

// ---- Retargeting --------------------------------------------------------------------------

// Root 0 <- hips 1 <- spine 2 <- head 3, and an arm 4 on the spine.
void buildModel(KaGraphicModel& model, const char* headName, float spineOffset) {
    // Placements are relative to the parent body. With a spine offset of 0.5 the spine's global
    // height is 1 + 0.5 = 1.5, the figure quoted in the rest position message further down.
    KtCoordSystem cs;
    // The hips name body 0 as their parent, so the reference system is added before them.
    model.addReferenceSystemZero();
    cs.setTranslation(KtPoint(0, 1, 0));
    model.createBody(1, 0, "hips", cs);
    // The placement is reset before each further body; otherwise the turn or offset of the
    // previous one would carry over into the next.
    cs = KtCoordSystem();
    // The spine here and the arm below have turned rest placements, so a retarget that ignored the
    // rest orientation would not reproduce the source angles.
    cs.preRotateZ(0.3f);
    cs.setTranslation(KtPoint(0, spineOffset, 0.1f));
    model.createBody(2, 1, "spine", cs);
    cs = KtCoordSystem();
    cs.setTranslation(KtPoint(0, 0.4f, 0));
    model.createBody(3, 2, headName, cs);
    cs = KtCoordSystem();
    cs.preRotateX(-0.2f);
    cs.setTranslation(KtPoint(0.3f, 0.2f, 0));
    model.createBody(4, 2, "arm", cs);
}

// Numbers 13 variables without gaps: 1 to 6 for the hips, 7 to 9 for the spine, 10 and 11 for the
// head, 12 and 13 for the arm. Frames index from 0, so the head's values are value(9) and
// value(10). Only the hips translate, through ids 1 to 3.
KaMarkedGraphicMapping modelMapping() {
    return mappingOf(
        {mapOf(1, {{kTransX, 1}, {kTransY, 2}, {kTransZ, 3}, {kRotZ, 4}, {kRotX, 5}, {kRotY, 6}}),
         mapOf(2, {{kRotX, 7}, {kRotY, 8}, {kRotZ, 9}}), mapOf(3, {{kRotY, 10}, {kRotX, 11}}),
         mapOf(4, {{kRotZ, 12}, {kRotX, 13}})},
        {});
}

TEST(KaMotionConvertTest, RetargetOntoACopyOfTheModelReproducesTheValues) {
    KaGraphicModel model, copy;
    buildModel(model, "head", 0.5f);
    buildModel(copy, "head", 0.5f);
    KaMarkedGraphicMapping mapping = modelMapping();
    KaMotion motion = randomMotion(13, 6, 11);
    // Source and target share their rest poses, so matching them must change nothing and both
    // settings have to give the same values.
    for (bool matchRestPose : {false, true}) {
        KaMotion retargeted;
        // The 1.0f is the scale for source placements. The flag after matchRestPose limits the
        // check for missing bodies to those that move, and the last argument decides whether a
        // missing body is a warning instead of an error.
        ASSERT_TRUE(KaRetargetMotion(retargeted, model, mapping, motion, copy, mapping, 1.0f,
                                     matchRestPose, false, KaPoseOptions(), 0.01f, false))
            << testsupport::takeJoinedMessages();
        ASSERT_EQ(retargeted.numFrames(), motion.numFrames());
        for (int i = 0; i < motion.numFrames(); ++i) {
            // Ids must survive as well as values; these run 2, 4, ..., 12 while the index runs 0
            // to 5.
            EXPECT_EQ(retargeted.frameAt(i)->id(), motion.frameAt(i)->id());
            for (int v = 0; v < 13; ++v)
                EXPECT_NEAR(retargeted.frameAt(i)->value(v), motion.frameAt(i)->value(v), 2e-4f)
                    << "frame " << i << ", value " << v + 1 << ", rest pose " << matchRestPose;
        }
    }
}

// Bodies are paired by name. Both models give the head id 3, but the target calls it "skull", so
// pairing by id would wrongly succeed here.
TEST(KaMotionConvertTest, RetargetRefusesBodiesTheTargetLacks) {
    KaGraphicModel model, other;
    buildModel(model, "head", 0.5f);
    buildModel(other, "skull", 0.5f);
    KaMarkedGraphicMapping mapping = modelMapping();
    KaMotion motion = randomMotion(13, 2, 4);

    // As an error nothing is converted.
    KaMotion retargeted;
    EXPECT_FALSE(KaRetargetMotion(retargeted, model, mapping, motion, other, mapping, 1.0f, false,
                                  false, KaPoseOptions(), 0.01f, false));
    EXPECT_EQ(takeInOrder(),
              std::vector<std::string>{
                  "Body head exists in the source but does not exist in the target."});
    EXPECT_EQ(retargeted.numFrames(), 0);

    // As a warning the other bodies are posed; the target's own head keeps 0.
    ASSERT_TRUE(KaRetargetMotion(retargeted, model, mapping, motion, other, mapping, 1.0f, false,
                                 false, KaPoseOptions(), 0.01f, true));
    // The text is the same as in the refused call. The last flag changes only whether the
    // conversion goes on.
    EXPECT_EQ(takeInOrder(),
              std::vector<std::string>{
                  "Body head exists in the source but does not exist in the target."});
    ASSERT_EQ(retargeted.numFrames(), 2);
    for (int i = 0; i < 2; ++i) {
        // Value 6 is the spine's X rotation, which both models have. Values 9 and 10 belong to the
        // head, which receives no pose, hence the exact comparison with 0 below.
        EXPECT_NEAR(retargeted.frameAt(i)->value(6), motion.frameAt(i)->value(6), 2e-4f);
        EXPECT_EQ(retargeted.frameAt(i)->value(9), 0.0f);
        EXPECT_EQ(retargeted.frameAt(i)->value(10), 0.0f);
    }

    // Moving bodies only: a head that never moves is passed over silently.
    KaMotion still = motion;
    // Not moving means holding one value in every frame, not holding 0: the constants 0.25 and
    // -0.5 leave the head turned but still.
    for (int i = 0; i < still.numFrames(); ++i) {
        still.frameAt(i)->setValueAt(9, 0.25f);
        still.frameAt(i)->setValueAt(10, -0.5f);
    }
    KaMotion moving;
    EXPECT_TRUE(KaRetargetMotion(moving, model, mapping, still, other, mapping, 1.0f, false, true,
                                 KaPoseOptions(), 0.01f, false));
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    // The same call with the original motion, where the head's values differ between the two
    // frames, is refused again, this time with a message about motion.
    EXPECT_FALSE(KaRetargetMotion(moving, model, mapping, motion, other, mapping, 1.0f, false, true,
                                  KaPoseOptions(), 0.01f, false));
    EXPECT_EQ(takeInOrder(),
              std::vector<std::string>{
                  "Body head has motion in the source but does not exist in the target."});
}

TEST(KaMotionConvertTest, RetargetChecksBeforeConverting) {
    KaGraphicModel model, moved;
    buildModel(model, "head", 0.5f);
    buildModel(moved, "head", 0.75f);
    KaMarkedGraphicMapping mapping = modelMapping();
    KaMotion motion = randomMotion(13, 2, 4);
    // Same variables as the full mapping, but body 3 has no map, so the head exists in the target
    // model and still can't be posed.
    KaMarkedGraphicMapping unmapped = mapping;
    unmapped.removeBodyMap(3);
    // Body 8 lies outside the model, whose ids end at 4. The map reuses variable 1, so the motion
    // is wide enough and only the body id is at fault.
    KaMarkedGraphicMapping stray = mapping;
    stray.addBodyMap(mapOf(8, {{kRotX, 1}}));
    struct Case {
        // The cases point at the models, mappings and motion declared above and own none of them,
        // so those must outlive the table.
        const char* label;
        const KaGraphicModel* target;
        const KaMarkedGraphicMapping* sourceMapping;
        const KaMarkedGraphicMapping* targetMapping;
        const KaMotion* motion;
        std::vector<std::string> messages;
    } cases[] = {
        {"rest positions differ",
         &moved,
         &mapping,
         &mapping,
         &motion,
         {"The source body has a global position of [ 0  1.5  0.1 ], but the target body has a "
          "global position of [ 0  1.75  0.1 ]\n",
          "The origin of body spine is not in the same position in the source and target "
          "models."}},
        {"not mapped in the target",
         &model,
         &mapping,
         &unmapped,
         &motion,
         {"Body head is mapped in the source but is not mapped in the target."}},
        {"body id beyond the source model",
         &model,
         &stray,
         &mapping,
         &motion,
         {"The source dof specifies a body id (8) that doesn't exist in the source model."}},
    };
    // Rest pose matching is on for every case because the first one depends on it: the spine sits
    // at 1 + 0.5 = 1.5 in the source and at 1 + 0.75 = 1.75 in the target. The other cases use the
    // source model as its own target, which rules out a difference in names or positions.
    for (const auto& k : cases) {
        KaMotion retargeted;
        EXPECT_FALSE(KaRetargetMotion(retargeted, model, *k.sourceMapping, *k.motion, *k.target,
                                      *k.targetMapping, 1.0f, true, false, KaPoseOptions(), 0.01f,
                                      false))
            << k.label;
        EXPECT_EQ(takeInOrder(), k.messages) << k.label;
        EXPECT_EQ(retargeted.numFrames(), 0) << k.label;
    }

    // A motion with fewer values than the mapping uses is refused before any frame is read.
    KaMotion shortMotion = randomMotion(12, 2, 4), retargeted;
    // Source and target are the same model and mapping, so the missing thirteenth value is the
    // only possible reason to refuse.
    EXPECT_FALSE(KaRetargetMotion(retargeted, model, mapping, shortMotion, model, mapping, 1.0f,
                                  false, false, KaPoseOptions(), 0.01f, false));
    EXPECT_EQ(takeInOrder(),
              std::vector<std::string>{"Frame 2 of the source motion holds 12 system variables, "
                                       "but its mapping uses 13."});
}

TEST(KaMotionConvertTest, RetargetBodyThatCannotBePosedStopsOrWarnsByTheStrictFlag) {
    // The target's head turns about Y only, so the checked pose misses the source head's turn
    // about X: strict stops at the first frame, lenient turns the body's message into a warning
    // and goes on with every frame.
    KaGraphicModel model, copy;
    buildModel(model, "head", 0.5f);
    buildModel(copy, "head", 0.5f);
    KaMarkedGraphicMapping mapping = modelMapping();
    KaMarkedGraphicMapping target = mapping;
    // Replacing the head's map drops variable 11 while the other bodies keep their ids, so their
    // values can still be compared index by index.
    target.removeBodyMap(3);
    target.addBodyMap(mapOf(3, {{kRotY, 10}}));
    KaMotion motion = randomMotion(13, 2, 11);
    const std::string body = "Couldn't accurately set the position of body head";
    for (bool strict : {true, false}) {
        KaPoseOptions options;
        // The miss is reported by this check of the pose reached. The tolerance below is tiny
        // beside the source's random turns, which reach up to 1.2.
        options.check = true;
        options.rotationTolerance = 0.001f;
        options.strict = strict;
        KaMotion retargeted;
        EXPECT_EQ(KaRetargetMotion(retargeted, model, mapping, motion, copy, target, 1.0f, false,
                                   false, options, 0.01f, false),
                  !strict);
        // Records for each message about the head whether it is an error. The number of entries
        // thus tells how many frames got as far as the head, and the flags tell how severely each
        // miss was reported.
        std::vector<bool> bodyMessageIsError;
        for (const KtMessage* m = KtDefaultMessageList.first(); m; m = m->next())
            if (testsupport::messageText(*m) == body)
                bodyMessageIsError.push_back(m->isError());
        // Read before the list is emptied. Emptying it matters for the second pass: the strict
        // run's message would otherwise add a third entry to the two expected there.
        const std::string newest = testsupport::newestText();
        testsupport::takeMessages();
        if (strict) {
            // The first frame has id 2, so this shows that the strict run stopped at once; the
            // single error entry and the empty output agree with that.
            EXPECT_EQ(newest, "Could not convert frame 2");
            EXPECT_EQ(bodyMessageIsError, std::vector<bool>{true});
            EXPECT_EQ(retargeted.numFrames(), 0);
            continue;
        }
        // One warning for each of the two frames, so the lenient run did not stop after the first
        // miss.
        EXPECT_EQ(bodyMessageIsError, (std::vector<bool>{false, false}));
        ASSERT_EQ(retargeted.numFrames(), 2);
        for (int i = 0; i < 2; ++i)
            for (int v : {0, 6, 11}) // the hips, the spine and the arm are posed as in the source
                EXPECT_NEAR(retargeted.frameAt(i)->value(v), motion.frameAt(i)->value(v), 2e-4f)
                    << "frame " << i << ", value " << v + 1;
    }
}

TEST(KaMotionConvertTest, RetargetScalesTheSourcePlacements) {
    // A target model twice the size: every origin doubles, the turns stay.
    KaGraphicModel model, large;
    buildModel(model, "head", 0.5f);
    buildModel(large, "head", 1.0f);
    // Only the origins are replaced, so the spine and arm keep the rest turns that buildModel gave
    // them. Each offset is exactly double, for example the arm's (0.3, 0.2) becomes (0.6, 0.4).
    large.body(1)->placement.setTranslation(KtPoint(0, 2, 0));
    large.body(2)->placement.setTranslation(KtPoint(0, 1.0f, 0.2f));
    large.body(3)->placement.setTranslation(KtPoint(0, 0.8f, 0));
    large.body(4)->placement.setTranslation(KtPoint(0.6f, 0.4f, 0));
    KaMarkedGraphicMapping mapping = modelMapping();
    KaMotion motion = randomMotion(13, 3, 21);
    KaMotion retargeted;
    // Rest positions are compared here too and agree only once scaled: the source spine at height
    // 1.5 times 2 gives 3, and the target spine stands at 2 + 1.
    ASSERT_TRUE(KaRetargetMotion(retargeted, model, mapping, motion, large, mapping, 2.0f, true,
                                 false, KaPoseOptions(), 0.01f, false))
        << testsupport::takeJoinedMessages();
    // Values 0 to 2 are the hip translations and double with the scale, so 0.5 becomes 1.0. The
    // other ten are angles, which a uniform scale leaves alone.
    for (int i = 0; i < motion.numFrames(); ++i)
        for (int v = 0; v < 13; ++v)
            EXPECT_NEAR(retargeted.frameAt(i)->value(v),
                        v < 3 ? 2 * motion.frameAt(i)->value(v) : motion.frameAt(i)->value(v),
                        5e-4f)
                << "frame " << i << ", value " << v + 1;
}

// ---- Transferring one body tree's motion --------------------------------------------------

// Two arms, each an upper arm with one child: source ids 1 .. 6, destination ids 11 .. 16 in
// another order, so that pairing must go through the degrees of freedom.
struct Arms {
    // The source bodies are 1 and 2, the destination bodies 5 and 6. Variable s of the source
    // corresponds to 17 - s in the destination, so the X translation goes from 1 to 16 and the
    // fore arm's Z rotation from 6 to 11.
    Arms() {
        KtCoordSystem cs;
        sourceModel.addReferenceSystemZero();
        sourceModel.createBody(1, 0, "upper", cs);
        sourceModel.createBody(2, 1, "fore", cs);
        destinationModel.addReferenceSystemZero();
        destinationModel.createBody(5, 0, "upperArm", cs);
        destinationModel.createBody(6, 5, "foreArm", cs);
        // A body with no children, which can't be paired with the source's upper arm and its one
        // child.
        destinationModel.createBody(7, 0, "alone", cs);
        source.addBodyMap(mapOf(1, {{kTransX, 1}, {kRotX, 2}, {kRotY, 3}, {kRotZ, 4}}));
        source.addBodyMap(mapOf(2, {{kRotY, 5}, {kRotZ, 6}}));
        source.updateNumSysVars();
        destination.addBodyMap(mapOf(5, {{kTransX, 16}, {kRotX, 15}, {kRotY, 14}, {kRotZ, 13}}));
        destination.addBodyMap(mapOf(6, {{kRotY, 12}, {kRotZ, 11}}));
        destination.updateNumSysVars();
    }
    const KaBody* upper() const { return sourceModel.body(1); }
    const KaBody* upperArm() const { return destinationModel.body(5); }
    KaGraphicModel sourceModel, destinationModel;
    KaMarkedGraphicMapping source, destination;
};

TEST(KaMotionConvertTest, TransferCopiesTheSelectedVariablesOverTheFrameRange) {
    Arms a;
    KaMotion from = randomMotion(6, 6, 8); // frame ids 2, 4, ..., 12
    KaMotion to = randomMotion(16, 10, 9); // frame ids 2, 4, ..., 20
    // A copy taken before the transfer, since the call changes its destination motion in place and
    // the loop needs the old values.
    const KaMotion before = to;
    // Rotations only, source frames from 6 on onto destination frames 10 .. 14.
    const KtDArray<int> rotations = intsOf({3, 4, 5});
    // Destination frames 10, 12 and 14 take source frames 6, 8 and 10, a constant difference of 4
    // between the ids.
    ASSERT_TRUE(KaTransferBodyMotion(a.upperArm(), a.destination, to, a.upper(), a.source, from, 10,
                                     14, 6, true, nullptr, 1, &rotations))
        << testsupport::takeJoinedMessages();
    // One-based ids, source first. The pair of 1 and 16 is left out because it is the X
    // translation, which codes 3, 4 and 5 do not select.
    const int pairs[][2] = {{2, 15}, {3, 14}, {4, 13}, {5, 12}, {6, 11}};
    for (int i = 0; i < to.numFrames(); ++i) {
        const KaFrame& d = *to.frameAt(i);
        // Outside the changed range this id may not exist in the source, for example 2 - 4 = -2,
        // so s may be used only where changed is true.
        const KaFrame* s = from.frame(d.id() - 4);
        const bool changed = d.id() >= 10 && d.id() <= 14;
        // All 16 values are checked in every frame, so a write to an unselected variable or to a
        // frame outside 10 to 14 is caught too.
        for (int v = 0; v < 16; ++v) {
            float want = before.frameAt(i)->value(v);
            for (const auto& p : pairs)
                if (changed && p[1] == v + 1)
                    want = s->value(p[0] - 1);
            EXPECT_EQ(d.value(v), want) << "frame " << d.id() << ", value " << v + 1;
        }
    }
}

TEST(KaMotionConvertTest, TransferCopiesPosesWhenAllDegreesOfFreedomFindNoPairs) {
    Arms a;
    // The destination drives every transform through a half-weight combination, and its upper
    // arm turns in the other order: its variables meet the source's degrees of freedom nowhere
    // by coefficient, so all six codes fall back to pose copying.
    KaMarkedGraphicMapping other;
    const KaUnlockedBodyMap maps[] = {
        mapOf(5, {{kTransX, 16}, {kRotZ, 13}, {kRotY, 14}, {kRotX, 15}}),
        *a.destination.bodyMap(6),
    };
    for (KaUnlockedBodyMap map : maps) {
        for (int i = 0; i < map.count(); ++i) {
            KaUnlockedTransform* t = map[i];
            // The id has to be taken from the old transform before replaceAt puts the combination
            // in its place.
            KtDArray<int> id = intsOf({t->sysVarId()});
            KtDArray<float> half;
            // At weight 0.5 a variable must hold twice the angle or distance it produces: a fore
            // arm turn of 0.4 needs 0.8. Copying raw values would therefore give only half the
            // pose.
            half.append(0.5f);
            if (t->isRotation())
                map.replaceAt(i, KaCombRotation(t->axis(), half, id, 0));
            else
                map.replaceAt(i, KaCombTranslation(t->axis(), half, id, 0));
        }
        other.addBodyMap(map);
    }
    other.updateNumSysVars();
    // The smaller range keeps the upper arm's rotation well away from a quarter turn when it is
    // rewritten in the opposite axis order, where the angles would stop being unique.
    KaMotion from = randomMotion(6, 2, 8, 0.6f);
    KaMotion to(16, 0);
    // The frames exist beforehand and hold no motion yet; the transfer fills in frames with ids 2
    // and 4 instead of appending them.
    to.appendFrame(KaFrame(2, 16));
    to.appendFrame(KaFrame(4, 16));
    const KtDArray<int> all = intsOf({0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(KaTransferBodyMotion(a.upperArm(), other, to, a.upper(), a.source, from, 2, 4, 2,
                                     true, nullptr, 1, &all))
        << testsupport::takeJoinedMessages();
    for (int i = 0; i < 2; ++i)
        for (int body = 0; body < 2; ++body) {
            // Values can't be compared, as weights and axis order differ, so each source body 1
            // and 2 is compared by pose with destination body 5 and 6.
            KtCoordSystem want, got;
            KaEvalBodyMap(want, *from.frameAt(i),
                          KaReadOnlyBodyMapWrapper(a.source.bodyMap(body + 1)));
            KaEvalBodyMap(got, *to.frameAt(i), KaReadOnlyBodyMapWrapper(other.bodyMap(body + 5)));
            EXPECT_TRUE(close(got, want, 2e-4f)) << "frame " << i << ", body " << body;
        }
}

TEST(KaMotionConvertTest, TransferOntoABaseAddsTheDifference) {
    Arms a;
    KaMotion from = randomMotion(6, 1, 8, 0.5f);
    KaMotion base = randomMotion(16, 1, 12, 0.5f);
    KaMotion to(16, 0);
    to.appendFrame(KaFrame(2, 16));
    ASSERT_TRUE(KaTransferBodyMotion(a.upperArm(), a.destination, to, a.upper(), a.source, from, 2,
                                     2, 2, true, &base, 1, nullptr))
        << testsupport::takeJoinedMessages();
    // The fore arm turns about Y and Z only, so its difference is one of angles.
    const KaFrame& d = *to.frameAt(0);
    const KaFrame& b = *base.frameAt(0);
    const KaFrame& s = *from.frameAt(0);
    // Destination variable 12 takes the source's variable 5 on top of the base, so 0.3 in the base
    // and 0.2 in the source give 0.5.
    EXPECT_NEAR(d.value(11), b.value(11) + s.value(4), 1e-4f);
    EXPECT_NEAR(d.value(10), b.value(10) + s.value(5), 1e-4f);
    // The upper arm: the base pose followed by the source pose as a difference.
    KtCoordSystem baseCs, sourceCs, got;
    KaEvalBodyMap(baseCs, b, KaReadOnlyBodyMapWrapper(a.destination.bodyMap(5)));
    KaEvalBodyMap(sourceCs, s, KaReadOnlyBodyMapWrapper(a.source.bodyMap(1)));
    // The upper arm turns about three axes, where adding angles does not combine rotations. The
    // expected turn is the matrix product with the base first; swapping the factors would in
    // general give another result.
    KtMatrix3 rb, rs, r;
    baseCs.getRotation(rb);
    sourceCs.getRotation(rs);
    KtMatrix3Multiply(r, rb, rs);
    KaEvalBodyMap(got, d, KaReadOnlyBodyMapWrapper(a.destination.bodyMap(5)));
    KtMatrix3 gotR;
    got.getRotation(gotR);
    EXPECT_TRUE(gotR.isClose(r));
    // Translations simply add: the source's X offset is not turned by the base rotation first.
    EXPECT_NEAR(got.m[12], baseCs.m[12] + sourceCs.m[12], 1e-4f);
}

TEST(KaMotionConvertTest, TransferRefusesTreesThatCannotBePaired) {
    Arms a;
    KaMotion from = randomMotion(6, 2, 8);
    // Seventeen values, one more than the usual destination needs, because two of the mappings
    // below use variable 17.
    KaMotion to = randomMotion(17, 2, 9);
    const KaMotion before = to;
    const KtDArray<int> tx = intsOf({0});
    KaMarkedGraphicMapping noTranslation = a.destination;
    // Two Y rotations on the fore arm leave the source's Y rotation of it two candidates and
    // no single match, so the pairs come from the transform order.
    noTranslation.removeBodyMap(5);
    // Id 0 keeps the X translation in the map but leaves it without a variable, so there is
    // nothing for the selected source translation to be written to.
    noTranslation.addBodyMap(mapOf(5, {{kTransX, 0}, {kRotX, 15}, {kRotY, 14}, {kRotZ, 13}}));
    noTranslation.removeBodyMap(6);
    noTranslation.addBodyMap(mapOf(6, {{kRotY, 12}, {kRotY, 17}, {kRotZ, 11}}));
    const KtDArray<int> txAndRy = intsOf({0, 4});
    // Two X translations: the same for the source's X translation.
    KaMarkedGraphicMapping rotationFirst = a.destination;
    rotationFirst.removeBodyMap(5);
    // With two candidates for the X translation the order of transforms has to decide, and it
    // differs: the source begins with the translation, this map with a rotation.
    rotationFirst.addBodyMap(mapOf(5, {{kRotX, 15}, {kTransX, 16}, {kTransX, 17}}));
    struct Case {
        const char* label;
        const KaGenericBody* destinationBody;
        const KaMarkedGraphicMapping* mapping;
        const KtArray<int>* dofs;
        std::vector<std::string> messages;
    } cases[] = {
        {"child counts differ",
         a.destinationModel.body(7),
         &a.destination,
         nullptr,
         {"The number of children (0) of body alone does not match the number of children (1) "
          "of body upper.",
          "Unable to change the motion of body 'alone' and descendants."}},
        {"destination lacks the selected translation",
         a.upperArm(),
         &noTranslation,
         &txAndRy,
         {"The destination body 'upperArm' does not have an x translation.",
          "Unable to change the motion of body 'upperArm' and descendants."}},
        {"transform order differs",
         a.upperArm(),
         &rotationFirst,
         &tx,
         {"The transformation order for source body 'upper' and destination body 'upperArm' do "
          "not match.",
          "Unable to change the motion of body 'upperArm' and descendants."}},
    };
    // All cases share one destination motion. That works only because each refusal leaves it
    // untouched, which the last check in the loop confirms before the next case runs.
    for (const auto& k : cases) {
        EXPECT_FALSE(KaTransferBodyMotion(k.destinationBody, *k.mapping, to, a.upper(), a.source,
                                          from, 2, 4, 2, true, nullptr, 1, k.dofs))
            << k.label;
        EXPECT_EQ(takeInOrder(), k.messages) << k.label;
        EXPECT_TRUE(to == before) << k.label;
    }
}

} // namespace
