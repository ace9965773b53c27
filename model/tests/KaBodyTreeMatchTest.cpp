// Tests of body-tree matching and of the conversion of motions to Euler mappings.
#include "model/KaBodyTreeMatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/KaBodyEval.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "motion/KaMotion.h"

namespace {

const float kPi = 3.14159265f;
const int kTransX = 1, kTransY = 2, kRotX = 4, kRotY = 5, kRotZ = 6;

KtCoordSystem placed(float angleZ, const KtPoint& origin) {
    KtCoordSystem cs;
    cs.preRotateZ(angleZ);
    cs.setTranslation(origin);
    return cs;
}

KaUnlockedBodyMap bodyMap(int body, const std::vector<std::pair<int, int>>& dofIds) {
    KaUnlockedBodyMap m;
    m.setBodyId(body);
    for (const auto& d : dofIds)
        m.addTransform(d.first, d.second);
    return m;
}

std::vector<int> ids(const KtList<KaGenericBody*>& list) {
    std::vector<int> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back((*static_cast<KaGenericBody**>(list[i]))->id());
    return out;
}

// Root; 1 undriven under it with 2 and 3 driven below; 4 driven under the root, 5 driven
// under 4.
struct Skeleton {
    Skeleton() {
        model.addReferenceSystemZero();
        model.createBody(1, 0, "hips", placed(0, KtPoint(0, 1, 0)));
        model.createBody(2, 1, "left", placed(0.25f, KtPoint(1, 0, 0)));
        model.createBody(3, 1, "right", placed(-0.25f, KtPoint(-1, 0, 0)));
        model.createBody(4, 0, "spine", placed(0, KtPoint(0, 2, 0)));
        model.createBody(5, 4, "head", placed(0, KtPoint(0, 1, 0)));
        for (int b : {2, 3, 4, 5})
            mapping.addBodyMap(bodyMap(b, {{kRotX, b}, {kRotZ, 10 + b}}));
    }
    KaGraphicModel model;
    KaMarkedGraphicMapping mapping;
};

TEST(DrivenBodies, TopDrivenBodiesAndDrivenDescendants) {
    Skeleton s;
    KtList<KaGenericBody*> top;
    KaCollectTopDrivenBodies(top, s.model, s.mapping);
    EXPECT_EQ(ids(top), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(KaHasDrivenDescendant(*s.model.body(0), s.mapping));
    EXPECT_TRUE(KaHasDrivenDescendant(*s.model.body(1), s.mapping));
    // Driven itself, but nothing below it is.
    EXPECT_FALSE(KaHasDrivenDescendant(*s.model.body(5), s.mapping));
    // A body map with only locked transforms drives nothing.
    s.mapping.addBodyMap(bodyMap(5, {{kRotX, 0}}));
    EXPECT_FALSE(KaHasDrivenDescendant(*s.model.body(4), s.mapping));
}

TEST(MatchModels, AModelMatchesItselfBodyForBody) {
    Skeleton a, b;
    KaBodyCorrespondence table;
    ASSERT_TRUE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, &table, false));
    for (int id = 0; id <= 5; ++id) {
        const KtStr& name = a.model.body(id)->name();
        ASSERT_EQ(table.count(name), 1u) << name.chars();
        EXPECT_EQ(table[name], name);
    }
    EXPECT_EQ(table.size(), 6u);
}

// The table given holds the correspondence of the match afterwards, nothing left from before;
// a failed match leaves it as it was.
TEST(MatchModels, TheTableGivenReceivesTheCorrespondence) {
    Skeleton a, b;
    KaBodyCorrespondence table;
    table[KtStr("hips")] = KtStr("elsewhere");
    table[KtStr("tail")] = KtStr("stale");
    ASSERT_TRUE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, &table, false));
    KaBodyCorrespondence itself;
    for (int id = 0; id <= 5; ++id)
        itself[a.model.body(id)->name()] = a.model.body(id)->name();
    EXPECT_EQ(table, itself);

    b.model.body(0)->placement = placed(0, {1, 0, 0});
    KaBodyCorrespondence untouched;
    untouched[KtStr("tail")] = KtStr("stale");
    KaBodyCorrespondence kept = untouched;
    EXPECT_FALSE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, &kept, false));
    EXPECT_EQ(kept, untouched);
}

// Each case spoils the second model; the match must then fail (or, where marked, still hold).
TEST(MatchModels, DifferencesThatBreakOrKeepTheMatch) {
    struct Case {
        const char* name;
        void (*spoil)(Skeleton&);
        bool translationFree;
        bool matches;
    } cases[] = {
        {"another body map",
         [](Skeleton& s) {
             s.mapping.addBodyMap(bodyMap(5, {{kRotY, 5}}));
         },
         false, false},
        {"a marked variable", [](Skeleton& s) { s.mapping.marks.markedSysVars.insert(5); }, false,
         false},
        {"a turned child",
         [](Skeleton& s) {
             s.model.body(5)->placement = placed(0.1f, {0, 1, 0});
         },
         false, false},
        {"a moved child",
         [](Skeleton& s) {
             s.model.body(5)->placement = placed(0, {0, 1.1f, 0});
         },
         false, false},
        {"a moved child within the tolerance",
         [](Skeleton& s) {
             s.model.body(5)->placement = placed(0, {0, 1.0005f, 0});
         },
         false, true},
        {"an extra driven child",
         [](Skeleton& s) {
             s.model.createBody(6, 4, "jaw", KtCoordSystem());
             s.mapping.addBodyMap(bodyMap(6, {{kRotX, 20}}));
         },
         false, false},
        {"an extra undriven child below an undriven body",
         [](Skeleton& s) {
             s.model.createBody(6, 2, "finger", placed(1, {3, 3, 3}));
         },
         false, true},
        {"a moved root",
         [](Skeleton& s) {
             s.model.body(0)->placement = placed(0, {1, 0, 0});
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Skeleton a, b;
        c.spoil(b);
        KaBodyCorrespondence table;
        EXPECT_EQ(KaMatchModels(a.model, a.mapping, b.model, b.mapping, &table, c.translationFree),
                  c.matches);
    }
}

TEST(MatchModels, TranslationFreeIgnoresTheOffsetOfTranslatedChildren) {
    Skeleton a, b;
    for (Skeleton* s : {&a, &b})
        s->mapping.addBodyMap(bodyMap(5, {{kTransY, 30}, {kRotX, 5}}));
    b.model.body(5)->placement = placed(0, {0, 1.5f, 0});
    EXPECT_FALSE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, false));
    EXPECT_TRUE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, true));
    // A rotation-only child still needs its offset.
    b.model.body(4)->placement = placed(0, {0, 2.5f, 0});
    EXPECT_FALSE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, true));
}

// Two children with the same placement and body maps: only their names tell them apart.
TEST(MatchModels, MirrorSymmetricChildrenArePairedByName) {
    auto build = [](Skeleton& s, const char* first, const char* second) {
        s.model.body(2)->setName(first);
        s.model.body(3)->setName(second);
        s.model.body(3)->placement = s.model.body(2)->placement;
        s.mapping.addBodyMap(bodyMap(3, {{kRotX, 2}, {kRotZ, 12}}));
    };
    Skeleton a, b;
    build(a, "left", "right");
    build(b, "right", "left");
    KaBodyCorrespondence table;
    ASSERT_TRUE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, &table, false));
    EXPECT_EQ(table[KtStr("left")], KtStr("left"));
    EXPECT_EQ(table[KtStr("right")], KtStr("right"));

    Skeleton twice;
    build(twice, "left", "left");
    EXPECT_FALSE(KaMatchModels(a.model, a.mapping, twice.model, twice.mapping, nullptr, false));
}

TEST(MatchModels, ChildListsThatLoopBackEndTheMatch) {
    Skeleton a, b;
    for (Skeleton* s : {&a, &b})
        s->model.body(5)->appendChild(s->model.body(4));
    EXPECT_FALSE(KaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, false));
    KtList<KaGenericBody*> top;
    KaCollectTopDrivenBodies(top, a.model, a.mapping);
    EXPECT_EQ(ids(top), (std::vector<int>{2, 3, 4}));
}

TEST(DrivenTransforms, OnlyDrivenTransformsAreListedByDof) {
    KaUnlockedBodyMap map = bodyMap(1, {{kTransX, 0}, {kTransY, 3}, {kRotZ, 4}, {kRotX, 0}});
    map.addCombTransform(kRotY, KtArray<int>(), KtArray<float>(), 0.5f);
    const KaUnlockedTransform* out[6];
    KaDrivenTransformsByDof(out, &map);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[1], map.transformForDof(kTransY));
    EXPECT_EQ(out[2], nullptr);
    EXPECT_EQ(out[3], nullptr);
    EXPECT_EQ(out[4], map.transformForDof(kRotY));
    EXPECT_EQ(out[5], map.transformForDof(kRotZ));
    KaDrivenTransformsByDof(out, nullptr);
    for (const KaUnlockedTransform* t : out)
        EXPECT_EQ(t, nullptr);
}

// The local pose of the body under the mapping in the frame.
KtCoordSystem localPose(const KaGraphicMapping& mapping, int body, const KaFrame& frame) {
    KtCoordSystem out;
    KaEvalTransforms(out, frame, mapping.bodyMap(body));
    return out;
}

// Converting a motion to the Euler mapping of its own model keeps every body's local pose in
// every frame, whatever order and kind of transforms the old body maps have.
TEST(EulerConversion, TheSameModelKeepsEveryLocalPoseInEveryFrame) {
    std::mt19937 rng(118);
    std::uniform_real_distribution<float> coord(-3, 3), angle(-kPi, kPi), turn(-1.4f, 1.4f);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        KaGraphicModel model;
        model.addReferenceSystemZero();
        KaGraphicMapping mapping;
        int sysVar = 0;
        const int bodies = 7;
        for (int i = 1; i <= bodies; ++i) {
            KtCoordSystem cs;
            cs.preRotateX(angle(rng));
            cs.preRotateZ(angle(rng));
            cs.setTranslation(KtPoint(coord(rng), coord(rng), coord(rng)));
            model.createBody(i, std::uniform_int_distribution<int>(0, i - 1)(rng),
                             ("b" + std::to_string(i)).c_str(), cs);
            if (i % 3 == 0)
                continue; // no body map
            std::vector<int> codes = {4, 5, 6};
            std::shuffle(codes.begin(), codes.end(), rng);
            if (i % 2 == 0)
                codes.insert(codes.begin() + (round % 3), 1 + round % 3);
            KaUnlockedBodyMap map;
            map.setBodyId(i);
            for (int code : codes)
                map.addTransform(code, ++sysVar);
            mapping.addBodyMap(map);
        }
        KaMotion motion;
        for (int f = 0; f < 5; ++f) {
            KaFrame frame(f, sysVar);
            for (int v = 0; v < sysVar; ++v)
                frame.setValueAt(v, v % 4 == 1 ? coord(rng) : turn(rng));
            motion.appendFrame(frame);
        }

        KaGraphicMapping converted;
        KaMotion values;
        KaConvertToEulerMapping(converted, values, model, model, mapping, motion);
        ASSERT_EQ(values.numFrames(), motion.numFrames());
        for (int f = 0; f < motion.numFrames(); ++f)
            for (int i = 1; i <= bodies; ++i) {
                const KtCoordSystem before = localPose(mapping, i, *motion.frameAt(f));
                const KtCoordSystem after = localPose(converted, i, *values.frameAt(f));
                for (int k = 0; k < 16; ++k)
                    EXPECT_NEAR(after.m[k], before.m[k], 2e-4f)
                        << "frame " << f << " body " << i << " element " << k;
            }
    }
}

// Model b has the same tree as model a with other rest placements. A point q at rest in body A
// lies at q * Ra * inverse(Rb) in body B (Ra, Rb the bodies' rest world placements); posed by
// the converted local pose in b it must land where the old local pose puts q in a. Bodies
// whose translations stay locked are compared by their rotation only.
TEST(EulerConversion, AnotherModelPosesEveryBodyLikeTheFirst) {
    std::mt19937 rng(1180);
    std::uniform_real_distribution<float> coord(-3, 3), angle(-kPi, kPi), turn(-1.4f, 1.4f);
    const KtPoint samples[] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0.5f, -1, 3}};
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        KaGraphicModel a, b;
        a.addReferenceSystemZero();
        b.addReferenceSystemZero();
        KaGraphicMapping mapping;
        int sysVar = 0;
        const int bodies = 6;
        for (int i = 1; i <= bodies; ++i) {
            const int parent = std::uniform_int_distribution<int>(0, i - 1)(rng);
            for (KaGraphicModel* m : {&a, &b}) {
                KtCoordSystem cs;
                cs.preRotateY(angle(rng));
                cs.preRotateZ(angle(rng));
                cs.setTranslation(KtPoint(coord(rng), coord(rng), coord(rng)));
                m->createBody(i, parent, ("b" + std::to_string(i)).c_str(), cs);
            }
            if (i % 3 == 0)
                continue; // no body map
            std::vector<int> codes = {4, 5, 6};
            std::shuffle(codes.begin(), codes.end(), rng);
            if (i % 2 == 0)
                codes.insert(codes.begin() + (round % 3), 1 + round % 3);
            KaUnlockedBodyMap map;
            map.setBodyId(i);
            for (int code : codes)
                map.addTransform(code, ++sysVar);
            mapping.addBodyMap(map);
        }
        KaMotion motion;
        for (int f = 0; f < 3; ++f) {
            KaFrame frame(f, sysVar);
            for (int v = 0; v < sysVar; ++v)
                frame.setValueAt(v, turn(rng));
            motion.appendFrame(frame);
        }

        KaGraphicMapping converted;
        KaMotion values;
        KaConvertToEulerMapping(converted, values, a, b, mapping, motion);
        ASSERT_EQ(values.numFrames(), motion.numFrames());
        for (int i = 1; i <= bodies; ++i) {
            KtCoordSystem ra, rb, rbInverse, aToB;
            KaBodyRestCoordSystem(ra, a.body(i));
            KaBodyRestCoordSystem(rb, b.body(i));
            rbInverse.setRigidInverse(rb);
            KtCoordSystemMultiply(aToB, ra, rbInverse);
            const KaUnlockedBodyMap* old = mapping.bodyMap(i);
            const bool translated = old && old->hasTranslation();
            for (int f = 0; f < motion.numFrames(); ++f) {
                KtCoordSystem inA, inB;
                KtCoordSystemMultiply(inA, localPose(mapping, i, *motion.frameAt(f)), ra);
                KtCoordSystemMultiply(inB, localPose(converted, i, *values.frameAt(f)), rb);
                KtCoordSystemMultiply(inB, aToB, inB);
                if (!translated) {
                    inA.setTranslation(KtPoint(0, 0, 0));
                    inB.setTranslation(KtPoint(0, 0, 0));
                }
                for (const KtPoint& q : samples) {
                    KtPoint pa, pb;
                    KtTransformPoint(pa, q, inA);
                    KtTransformPoint(pb, q, inB);
                    EXPECT_NEAR(pb.x, pa.x, 1e-3f) << "frame " << f << " body " << i;
                    EXPECT_NEAR(pb.y, pa.y, 1e-3f) << "frame " << f << " body " << i;
                    EXPECT_NEAR(pb.z, pa.z, 1e-3f) << "frame " << f << " body " << i;
                }
            }
        }
    }
}

TEST(EulerConversion, OneRotationPerBodyBecomesThreeRotationVariables) {
    Skeleton s;
    KaGraphicMapping old;
    old.addBodyMap(bodyMap(2, {{kRotY, 1}}));
    old.addBodyMap(bodyMap(4, {{kTransX, 2}, {kRotX, 3}}));
    KaMotion motion;
    KaFrame frame(7, 3);
    frame.setValueAt(0, 0.3f);
    frame.setValueAt(1, 1.5f);
    frame.setValueAt(2, -0.2f);
    motion.appendFrame(frame);

    KaGraphicMapping converted;
    KaMotion values;
    KaConvertToEulerMapping(converted, values, s.model, s.model, old, motion);
    // Bodies without an old map and the same rest rotation get none.
    for (int b : {0, 1, 3, 5})
        EXPECT_EQ(converted.bodyMap(b), nullptr) << b;
    // Body 2: locked translations, rotations Z, Y, X by ids 1, 2, 3.
    const KaUnlockedBodyMap* two = converted.bodyMap(2);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->count(), 6);
    const int expected2[][2] = {{1, 0}, {2, 0}, {3, 0}, {6, 1}, {5, 2}, {4, 3}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(two->dofCodeAt(k), expected2[k][0]);
        EXPECT_EQ(two->transformForDof(expected2[k][0])->sysVarId(), expected2[k][1]);
    }
    // Body 4 drives a translation: translations by ids 4, 5, 6, rotations by 7, 8, 9.
    const KaUnlockedBodyMap* four = converted.bodyMap(4);
    ASSERT_NE(four, nullptr);
    for (int code = 1; code <= 6; ++code)
        EXPECT_EQ(four->transformForDof(code)->sysVarId(), code <= 3 ? 3 + code : 13 - code);
    ASSERT_EQ(values.numSysVars(), 9);
    const KaFrame& f = *values.frameAt(0);
    EXPECT_EQ(f.id(), 7);
    const float expected[] = {0, 0.3f, 0, 1.5f, 0, 0, 0, 0, -0.2f};
    for (int v = 0; v < 9; ++v)
        EXPECT_NEAR(f.value(v), expected[v], 1e-5f) << "id " << v + 1;
}

// Model b's bodies rest elsewhere: a body without translations keeps them locked; a body
// without an old map but another rest rotation gets a map whose pose is the identity.
TEST(EulerConversion, AnotherModelsRestPlacementsAreTakenIntoAccount) {
    Skeleton a, b;
    b.model.body(2)->placement = placed(0.25f, KtPoint(1.5f, 0, 0));
    b.model.body(5)->placement = placed(0.75f, KtPoint(0, 1, 0));
    KaGraphicMapping old;
    old.addBodyMap(bodyMap(2, {{kRotZ, 1}}));
    KaMotion motion;
    KaFrame frame(0, 1);
    frame.setValueAt(0, 0.4f);
    motion.appendFrame(frame);

    KaGraphicMapping converted;
    KaMotion values;
    KaConvertToEulerMapping(converted, values, a.model, b.model, old, motion);
    ASSERT_NE(converted.bodyMap(2), nullptr);
    for (int code = 1; code <= 3; ++code)
        EXPECT_EQ(converted.bodyMap(2)->transformForDof(code)->sysVarId(), 0);
    ASSERT_NE(converted.bodyMap(5), nullptr);
    EXPECT_EQ(converted.bodyMap(3), nullptr);
    ASSERT_EQ(values.numSysVars(), 6);
    // Same rest rotation for body 2: the turn about Z carries over.
    EXPECT_NEAR(values.frameAt(0)->value(0), 0.4f, 1e-5f);
    const KtCoordSystem pose5 = localPose(converted, 5, *values.frameAt(0));
    EXPECT_TRUE(pose5.isClose(KtCoordSystem()));
}

TEST(EulerConversion, ABodyTheOtherModelLacksGetsNoBodyMap) {
    Skeleton a, b;
    b.model.removeBody(b.model.body(5));
    KaGraphicMapping old;
    old.addBodyMap(bodyMap(5, {{kRotZ, 1}}));
    old.addBodyMap(bodyMap(2, {{kRotZ, 2}}));
    KaMotion motion;
    motion.appendFrame(KaFrame(0, 2));
    KaGraphicMapping converted;
    KaMotion values;
    KaConvertToEulerMapping(converted, values, a.model, b.model, old, motion);
    EXPECT_EQ(converted.bodyMap(5), nullptr);
    EXPECT_NE(converted.bodyMap(2), nullptr);
    EXPECT_EQ(values.numSysVars(), 3);
}

} // namespace
