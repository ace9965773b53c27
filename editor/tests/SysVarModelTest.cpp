/*
 * Checks that numbered variables stay in step with everything that refers to them: the transforms
 * of the body mapping, the type-one records of bodies, and the limit and guide overrides, both
 * global and per pose. The fixture sets up five bodies and six variables; a test installs a
 * mapping, adds references, then deletes, renumbers or swaps variables and compares the outcome,
 * largely as short strings. Variable ids start at 1, and 0 in a reference means no variable. The
 * remaining tests cover free functions for combination terms, single-variable transforms, labels
 * and body names.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/ProbSpecModel.h"
#include "editor/SysVarRenumbering.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "probdata/KhProbDefData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "BodyMapTestSupport.h"
#include "EditorTestSupport.h"

using namespace editortest;
using testsupport::str;

namespace {

// Root; Pelvis (1) with Spine (2) and Head (3) in a chain; Arm (4) under the root. Six
// variables; the mapping is written to a file and read back as opening a problem does.
class SysVarModel : public ::testing::Test {
protected:
    void SetUp() override {
        KtDefaultMessageList.clear();
        // Each row gives a body's id, its parent's id and its name; -1 marks the root, which has
        // no parent.
        model.adoptSceneModel(makeScene({{0, -1, "ReferenceSystemZero", KtCoordSystem()},
                                         {1, 0, "Pelvis", KtCoordSystem()},
                                         {2, 1, "Spine", KtCoordSystem()},
                                         {3, 2, "Head", KtCoordSystem()},
                                         {4, 0, "Arm", KtCoordSystem()}}));
        // The table also has a slot for id 0, so six variables make an elementCount() of 7.
        for (int id = 1; id <= 6; ++id) {
            model.sysVars.ensure(id);
            model.sysVars[id].description = KtStr().format("v%d", id);
        }
    }
    // The file reader refuses a combination term on no variable, so a mapping holding one is
    // built in memory.
    void setMapping(const std::vector<KaUnlockedBodyMap>& maps, bool throughFile = true) {
        KaGraphicMapping written;
        for (const KaUnlockedBodyMap& m : maps)
            written.addBodyMap(m);
        if (!throughFile) {
            // The fixture frees the mapping that is being replaced before it hands over a new one;
            // deleting a null pointer would do no harm.
            delete model.mapping();
            model.setMapping(new KaGraphicMapping(written));
            return;
        }
        const std::string path = dir.file("mapping.gmp");
        written.writeFile(path.c_str());
        auto* back = new KaGraphicMapping;
        ASSERT_TRUE(back->readFile(KtStr(path.c_str()), false)) << testsupport::messages();
        delete model.mapping();
        model.setMapping(back);
    }
    // The standard mapping: 1 and 3 drive the pelvis, 6 the spine, a combination on 3 and 6.
    void standardMapping() {
        // In a pair the first number picks the transform and the second is the variable: 1 is tx,
        // 2 ty, 4 rx, 5 ry and 6 rz. comb() takes the transform, its terms as variable and
        // coefficient, and the constant.
        setMapping({bodyMap(1, {{1, 1}, {6, 3}, comb(5, {{3, 0.5f}, {6, 2.0f}}, 0.25f)}),
                    bodyMap(2, {{4, 6}}), bodyMap(3, {comb(6, {{2, 1.0f}}, 1.5f)})});
    }
    // Gives a body's transforms as text: "tx1 cry[4*2]+0.25" is a translation along x by variable
    // 1 and a combination rotation about y of 2 times variable 4 plus 0.25.
    std::string mapOf(int bodyId) { return describe(*model.mapping()->bodyMap(bodyId)); }
    KagBody* body(int id) { return model.sceneModel()->body(id); }
    std::vector<std::string> descriptions() {
        std::vector<std::string> out;
        // A free id gives "-", so that the position in the result still tells the id.
        for (int id = 1; id < model.sysVars.elementCount(); ++id)
            out.push_back(model.isSysVarValid(id) ? str(model.sysVarDescription(id)) : "-");
        return out;
    }
    static KhScaleDefData::LimitOverride_t limit(int id, float lower, float upper) {
        KhScaleDefData::LimitOverride_t o;
        o.sysVarId = id;
        o.lower = KhScaleDefData::ScaleFloat(lower);
        o.upper = KhScaleDefData::ScaleFloat(upper);
        return o;
    }
    // The first pose added has index 0, which is also the scope number for its guide overrides.
    void addPose() { model.scaleDef().poses.append(new KhScaleDefData::Pose_t); }
    // The ids come in stored order, so comparing them also checks that the list is kept sorted.
    // Any scope other than globalScope is used as an index and must name an existing pose.
    std::vector<int> guideIds(int scope) {
        std::vector<int> ids;
        const KtDArray<KhScaleDefData::SysVarGuideOverride>& list =
            scope == ProbSpecModel::globalScope ? model.scaleDef().guideOverrides
                                                : model.scaleDef().poses[scope]->guideOverrides;
        for (int i = 0; i < list.count(); ++i)
            ids.push_back(list[i].sysVarId);
        return ids;
    }

    testsupport::ScratchDir dir;
    ProbSpecModel model;
};

TEST_F(SysVarModel, UseCountsAndUnusedVariables) {
    standardMapping();
    model.setTypeOneInfo(body(4), 5, KtPoint(0, 0, 1), 2.0f);
    struct Case {
        // The counts come from the standard mapping: 3 drives a rotation of the pelvis and a term
        // of its combination, 6 a term there and the spine's rotation, 2 a term at the head.
        // Variable 5 has only the type-one record.
        int id, transforms, typeOne;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 2, 0}, {4, 0, 0}, {5, 0, 1}, {6, 2, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(model.sysVarUseCount(c.id), c.transforms) << c.id;
        EXPECT_EQ(model.typeOneUseCount(c.id), c.typeOne) << c.id;
    }
    // The array is allocated for the caller, who has to free it.
    std::unique_ptr<KtArray<int>> unused(model.unusedSysVars());
    ASSERT_EQ(unused->count(), 1);
    // Variable 5 drives no transform either, but its type-one record keeps it in use.
    EXPECT_EQ((*unused)[0], 4);
    EXPECT_EQ(model.longestSysVarDescription(), 19); // "Arm Type 1 variable"
    model.sysVars[2].description = "a description longer than";
    // The text just set has 25 characters, so the longest length follows the current descriptions.
    EXPECT_EQ(model.longestSysVarDescription(), 25);
}

TEST_F(SysVarModel, UndrivenTransformsCountForNoVariable) {
    // Both transforms are bound to id 0, one directly and one through a term. Such a term cannot
    // pass through the file, so the mapping is installed in memory.
    setMapping({bodyMap(1, {{1, 0}, comb(2, {{0, 1.0f}}, 0.0f)})}, false);
    // Id 0 has no uses even though two references carry it; otherwise it would look like a
    // variable that is in use.
    EXPECT_EQ(model.sysVarUseCount(0), 0);
    std::unique_ptr<KtArray<int>> unused(model.unusedSysVars());
    EXPECT_EQ(unused->count(), 6);
}

TEST_F(SysVarModel, DescriptionsFollowTypeOneRecords) {
    standardMapping();
    // The steps run on one model and build on each other, so their order matters. For example, the
    // arm's move from 4 to 5 marks 4 unused only because the head has left 4 in the step before,
    // and 5 keeps its text because the head already uses it.
    struct Step {
        const char* name;
        int body;
        int sysVar; // 0: the record is removed
        std::vector<std::string> expected;
    } steps[] = {
        {"first record on an unused variable names it", 4, 4, {"v1", "v2", "v3", "Arm Type 1 variable", "v5", "v6"}},
        {"a second record leaves the description", 3, 4, {"v1", "v2", "v3", "Arm Type 1 variable", "v5", "v6"}},
        {"a record on a used variable leaves it", 2, 1, {"v1", "v2", "v3", "Arm Type 1 variable", "v5", "v6"}},
        {"moving off a shared variable keeps it", 3, 5, {"v1", "v2", "v3", "Arm Type 1 variable", "v5", "v6"}},
        {"moving off its only use marks it unused", 4, 5, {"v1", "v2", "v3", "Unused", "v5", "v6"}},
        {"removing one of two records keeps it", 3, 0, {"v1", "v2", "v3", "Unused", "v5", "v6"}},
        {"removing the only use marks it unused", 4, 0, {"v1", "v2", "v3", "Unused", "Unused", "v6"}},
        {"removing beside a transform keeps it", 2, 0, {"v1", "v2", "v3", "Unused", "Unused", "v6"}},
        {"removing without a record changes nothing", 2, 0, {"v1", "v2", "v3", "Unused", "Unused", "v6"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // A body has at most one record, so setting it again moves the body to the other variable.
        if (s.sysVar)
            model.setTypeOneInfo(body(s.body), s.sysVar, KtPoint(0, 1, 0), 3.0f);
        else
            model.removeTypeOneInfo(body(s.body));
        EXPECT_EQ(descriptions(), s.expected);
        if (s.sysVar) {
            ASSERT_TRUE(model.hasTypeOneInfo(body(s.body)));
            EXPECT_EQ(model.typeOneInfo(body(s.body))->sysVarId, s.sysVar);
            EXPECT_EQ(model.typeOneInfo(body(s.body))->direction.y, 1.0f);
            EXPECT_EQ(model.typeOneInfo(body(s.body))->length, 3.0f);
        } else {
            EXPECT_FALSE(model.hasTypeOneInfo(body(s.body)));
        }
    }
}

// The description a first type-one record gives its variable is one the problem definition
// file takes, however long the body's name: cut to 75 characters.
TEST_F(SysVarModel, TypeOneDescriptionOfALongBodyNameFitsTheFile) {
    standardMapping();
    // 70 letters and " Type 1 variable" make 86 characters. Cut to 75, five remain after the name,
    // which are " Type".
    const std::string longName(70, 'A');
    body(4)->setName(longName.c_str());
    model.setTypeOneInfo(body(4), 4, KtPoint(0, 1, 0), 3.0f);
    const KtStr description = model.sysVarDescription(4);
    // A null result means that the description is acceptable; otherwise the function returns text.
    EXPECT_EQ(KhSysVarDescriptionProblem(description), nullptr) << description.chars();
    EXPECT_EQ(std::string(description.chars()), longName + " Type");
}

TEST_F(SysVarModel, DeletingFollowsEveryReference) {
    standardMapping();
    addPose();
    // Variable 3 is among those deleted, so this record must go with it. The spine's record on 5
    // must survive under a new id.
    model.setTypeOneInfo(body(4), 3, KtPoint(1, 0, 0), 1.0f);
    model.setTypeOneInfo(body(2), 5, KtPoint(1, 0, 0), 1.0f);
    // Two ids to be deleted and two that stay get an entry in each of the four override lists. The
    // upper limit equals the old id, so an entry can still be recognised after its id has changed.
    for (int id : {2, 3, 5, 6}) {
        model.scaleDef().addLimitOverride(limit(id, -float(id), float(id)));
        model.scaleDef().addPoseLimitOverride(limit(id, 0, float(id)), 0);
        model.setGuideOverrideEnabled(id, true, ProbSpecModel::globalScope);
        model.setGuideOverrideEnabled(id, true, 0);
    }
    KtDArray<int> ids;
    // The ids are deliberately not in ascending order.
    ids.append(3);
    ids.append(2);
    ids.append(99); // beyond the table: passed over
    EXPECT_TRUE(model.deleteSysVars(ids));

    // 1 stays, 4 5 6 become 2 3 4.
    EXPECT_EQ(descriptions(),
              (std::vector<std::string>{"v1", "v4", "Spine Type 1 variable", "v6", "-", "-"}));
    // The rotation driven by 3 is gone, and so is the combination's term on 3; the term on 6 now
    // names 4 with its coefficient of 2.
    EXPECT_EQ(mapOf(1), "tx1 cry[4*2]+0.25");
    EXPECT_EQ(mapOf(2), "rx4");
    // A combination that loses its last term stays in the mapping and still supplies its constant,
    // unlike a plain transform, which is removed.
    EXPECT_EQ(mapOf(3), "crz[]+1.5");
    // This is the highest id in use, not the number of different variables: the mapping refers
    // only to 1 and 4.
    EXPECT_EQ(model.mapping()->numSysVars, 4);
    EXPECT_FALSE(model.hasTypeOneInfo(body(4)));
    EXPECT_EQ(model.typeOneInfo(body(2))->sysVarId, 3);
    // Overrides: those of 2 and 3 are gone, 5 and 6 now name 3 and 4.
    const KhScaleDefData& def = model.scaleDef();
    ASSERT_EQ(def.limitOverrides.count(), 2);
    // The value 5 shows that this is the former override of variable 5.
    EXPECT_EQ(def.findLimitOverride(3)->upper.value, 5.0f);
    EXPECT_EQ(def.findLimitOverride(4)->upper.value, 6.0f);
    ASSERT_EQ(def.poses[0]->limitOverrides.count(), 2);
    EXPECT_TRUE(model.poseHasLimitOverride(3, 0));
    EXPECT_TRUE(model.poseHasLimitOverride(4, 0));
    EXPECT_EQ(guideIds(ProbSpecModel::globalScope), (std::vector<int>{3, 4}));
    EXPECT_EQ(guideIds(0), (std::vector<int>{3, 4}));
}

TEST(SwapCombinationIds, ExchangesAndDropsUndrivenTerms) {
    // With keep set, a and b change places in the term list. Without it, and with b at 0, the
    // terms on a are removed. Terms already at 0 are dropped only in that second mode and only if
    // something else changed.
    struct Case {
        const char* name;
        std::vector<int> ids;
        int a, b;
        bool keep;
        bool changed;
        std::vector<int> expectedIds;
        std::vector<float> expectedCoefficients;
    } cases[] = {
        {"exchange keeps zero terms", {4, 0, 7}, 4, 7, true, true, {7, 0, 4}, {1, 2, 3}},
        {"no change leaves zero terms", {1, 0, 2}, 4, 7, false, false, {1, 0, 2}, {1, 2, 3}},
        {"delete drops the term and zero terms", {4, 0, 7}, 4, 0, false, true, {7}, {3}},
        {"delete of the only term empties", {4}, 4, 0, false, true, {}, {}},
        {"an undriven term is not revived", {0, 5}, 5, 0, true, true, {0, 0}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtDArray<int> ids;
        KtDArray<float> coefficients;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            ids.append(c.ids[i]);
            // The coefficients 1, 2, 3 mark the original positions. Deleting 4 from ids 4, 0, 7
            // must leave id 7 with coefficient 3, which proves that both lists were shortened at
            // the same places.
            coefficients.append(float(i + 1));
        }
        // Both lists are edited in place and must keep equal lengths, as the loop below reads them
        // with one index.
        EXPECT_EQ(SwapCombinationIds(ids, coefficients, c.a, c.b, c.keep), c.changed);
        std::vector<int> gotIds;
        std::vector<float> gotCoefficients;
        for (int i = 0; i < ids.count(); ++i) {
            gotIds.push_back(ids[i]);
            gotCoefficients.push_back(coefficients[i]);
        }
        EXPECT_EQ(gotIds, c.expectedIds);
        EXPECT_EQ(gotCoefficients, c.expectedCoefficients);
    }
}

TEST_F(SysVarModel, RenumberingClosesGapsAndFollowsReferences) {
    setMapping({bodyMap(1, {{1, 6}, comb(5, {{3, 0.5f}, {6, 2.0f}}, 0.25f)})});
    // Leaves 1, 3 and 6, which are to become 1, 2 and 3.
    model.sysVars.remove(2);
    model.sysVars.remove(4);
    model.sysVars.remove(5);
    model.setTypeOneInfo(body(3), 3, KtPoint(1, 0, 0), 1.0f);
    model.scaleDef().addLimitOverride(limit(3, -1, 1));
    model.scaleDef().addLimitOverride(limit(6, -2, 2));
    model.setGuideOverrideEnabled(1, true, ProbSpecModel::globalScope);
    model.setGuideOverrideEnabled(6, true, ProbSpecModel::globalScope);
    // An override left on the free id 2 gives way to variable 3's as it takes that id.
    model.setGuideOverrideEnabled(2, true, ProbSpecModel::globalScope);
    // The values 22 and 33 tell whose override ends up under id 2 once variable 3 has moved there.
    model.findGuideOverride(2, ProbSpecModel::globalScope)->value = 22.0f;
    model.setGuideOverrideEnabled(3, true, ProbSpecModel::globalScope);
    model.findGuideOverride(3, ProbSpecModel::globalScope)->value = 33.0f;
    // Deleting nothing renumbers the model's own tables.
    EXPECT_TRUE(model.deleteSysVars(KtDArray<int>()));
    // Both references to 6 now say 3 and the one to 3 says 2; coefficients and constant are as
    // before.
    EXPECT_EQ(mapOf(1), "tx3 cry[2*0.5 3*2]+0.25");
    EXPECT_EQ(model.typeOneInfo(body(3))->sysVarId, 2);
    EXPECT_EQ(model.scaleDef().findLimitOverride(2)->upper.value, 1.0f);
    EXPECT_EQ(model.scaleDef().findLimitOverride(3)->upper.value, 2.0f);
    EXPECT_EQ(guideIds(ProbSpecModel::globalScope), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(model.findGuideOverride(2, ProbSpecModel::globalScope)->value, 33.0f);
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"v1", "v3", "v6", "-", "-", "-"}));
    // Closing the gaps frees the ids at the end but does not shrink the table.
    EXPECT_EQ(model.sysVars.elementCount(), 7);
    EXPECT_EQ(model.mapping()->numSysVars, 3);
}

TEST_F(SysVarModel, RenumberingWithoutGapsStillCountsTheMappingsVariables) {
    setMapping({bodyMap(1, {{1, 2}})});
    // A wrong count is put in to see it corrected. The call returns false because no id moved, yet
    // it still sets the count from the mapping, whose highest id is 2.
    model.mapping()->numSysVars = 40;
    EXPECT_FALSE(model.deleteSysVars(KtDArray<int>()));
    EXPECT_EQ(model.mapping()->numSysVars, 2);
    EXPECT_EQ(mapOf(1), "tx2");
}

TEST_F(SysVarModel, SwappingExchangesReferencesAndOverrides) {
    // The middle term is on no variable. It must keep its place and coefficient through both
    // swaps.
    setMapping({bodyMap(1, {{1, 4}, {2, 5}, comb(4, {{4, 1.0f}, {0, 3.0f}, {5, 2.0f}}, 0.5f)})}, false);
    addPose();
    model.setTypeOneInfo(body(2), 4, KtPoint(1, 0, 0), 1.0f);
    // The overrides are one-sided on purpose: 4 has a global limit and 5 a limit in the pose. A
    // swap must move each to the other id and leave none behind.
    model.scaleDef().addLimitOverride(limit(4, -4, 4));
    model.scaleDef().addPoseLimitOverride(limit(5, 0, 5), 0);
    model.setGuideOverrideEnabled(3, true, ProbSpecModel::globalScope);
    model.setGuideOverrideEnabled(4, true, ProbSpecModel::globalScope);
    model.findGuideOverride(4, ProbSpecModel::globalScope)->value = 44.0f;
    model.setGuideOverrideEnabled(5, true, 0);

    model.swapSysVarWithNext(4);
    // Only the ids change places; the coefficients 1, 3 and 2 stay in their positions, so each
    // still belongs to the same variable.
    EXPECT_EQ(mapOf(1), "tx5 ty4 crx[5*1 0*3 4*2]+0.5");
    EXPECT_EQ(model.typeOneInfo(body(2))->sysVarId, 5);
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"v1", "v2", "v3", "v5", "v4", "v6"}));
    // The entries trade contents, but the id stored in an entry must go on matching its index in
    // the table.
    EXPECT_EQ(model.sysVars[4].id, 4);
    EXPECT_FALSE(model.hasLimitOverride(4));
    EXPECT_EQ(model.findLimitOverride(5)->upper.value, 4.0f);
    EXPECT_TRUE(model.poseHasLimitOverride(4, 0));
    EXPECT_FALSE(model.poseHasLimitOverride(5, 0));
    EXPECT_EQ(guideIds(ProbSpecModel::globalScope), (std::vector<int>{3, 5}));
    EXPECT_EQ(model.findGuideOverride(5, ProbSpecModel::globalScope)->value, 44.0f);
    EXPECT_EQ(guideIds(0), (std::vector<int>{4}));

    // Back again, and ids outside the table or at 0 change nothing.
    model.swapSysVarWithPrevious(5);
    EXPECT_EQ(mapOf(1), "tx4 ty5 crx[4*1 0*3 5*2]+0.5");
    // The neighbour before 1 would be 0 and the one after 6 would be 7, so neither call has a
    // valid partner.
    model.swapSysVarWithPrevious(1);
    model.swapSysVarWithNext(6);
    model.swapSysVars(3, 200);
    EXPECT_EQ(mapOf(1), "tx4 ty5 crx[4*1 0*3 5*2]+0.5");
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"v1", "v2", "v3", "v4", "v5", "v6"}));
}

TEST(MakeSingleVarTransform, KeepsKindAndAxis) {
    // The kind and the axis come from the given transform and the variable from the second
    // argument, so its own variable 3 is ignored. The caller owns the result.
    std::unique_ptr<KaUnlockedTransform> t(MakeSingleVarTransform(KaRotation(1, 3), 8));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->typeCode(), KaUnlockedTransform::rotation);
    EXPECT_EQ(t->axis(), 1);
    EXPECT_EQ(t->sysVarId(), 8);
    // Id 0 is accepted and gives a transform that no variable drives.
    std::unique_ptr<KaUnlockedTransform> u(MakeSingleVarTransform(KaTranslation(2, 3), 0));
    EXPECT_EQ(u->typeCode(), KaUnlockedTransform::translation);
    EXPECT_EQ(u->axis(), 2);
    KtDArray<int> ids;
    KtDArray<float> coefficients;
    // A combination has a list of terms and not one variable, so the result is null.
    EXPECT_EQ(MakeSingleVarTransform(KaCombRotation(0, coefficients, ids, 1.0f), 3), nullptr);
}

TEST_F(SysVarModel, OverrideSwitchesGlobalAndPerPose) {
    addPose();
    const int g = ProbSpecModel::globalScope;
    // Off without an override changes nothing.
    model.setSysVarLimitOverride(limit(2, -1, 1), false, 0, 0, false);
    EXPECT_EQ(model.scaleDef().limitOverrides.count(), 0);
    EXPECT_TRUE(guideIds(g).empty());
    // On stores exactly one override with the values given; switching again replaces it.
    model.setGuideOverrideEnabled(5, true, g);
    // The first flag switches the limit; the two numbers are the guide's value and weight, and the
    // last flag switches the guide. Each flag works independently of the other.
    model.setSysVarLimitOverride(limit(2, -1, 1), true, 0.5f, 2.0f, true);
    model.setSysVarLimitOverride(limit(2, -3, 3), true, 0.75f, 4.0f, true);
    ASSERT_EQ(model.scaleDef().limitOverrides.count(), 1);
    EXPECT_EQ(model.findLimitOverride(2)->lower.value, -3.0f);
    // Variable 5 was switched on before 2, yet 2 comes first: the list is kept in order of id.
    EXPECT_EQ(guideIds(g), (std::vector<int>{2, 5}));
    EXPECT_EQ(model.findGuideOverride(2, g)->value, 0.75f);
    EXPECT_EQ(model.findGuideOverride(2, g)->weight, 4.0f);
    model.setSysVarLimitOverride(limit(2, 0, 0), false, 0, 0, false);
    EXPECT_FALSE(model.hasLimitOverride(2));
    EXPECT_EQ(guideIds(g), (std::vector<int>{5}));

    // The same for a pose, which leaves the global overrides alone.
    model.setPoseLimitOverride(0, limit(3, -2, 2), true, 1.0f, 1.5f, true);
    // The limit is off and the guide is on, so variable 1 gets a guide override in the pose but no
    // limit.
    model.setPoseLimitOverride(0, limit(1, -1, 1), false, 2.0f, 2.5f, true);
    EXPECT_EQ(model.findPoseLimitOverride(3, 0)->upper.value, 2.0f);
    EXPECT_FALSE(model.poseHasLimitOverride(1, 0));
    EXPECT_EQ(guideIds(0), (std::vector<int>{1, 3}));
    EXPECT_EQ(model.findGuideOverride(1, 0)->weight, 2.5f);
    EXPECT_EQ(guideIds(g), (std::vector<int>{5}));
    model.setPoseLimitOverride(0, limit(3, 0, 0), false, 0, 0, false);
    EXPECT_FALSE(model.poseHasLimitOverride(3, 0));
    EXPECT_EQ(guideIds(0), (std::vector<int>{1}));
    // A pose that is not there is not the global list.
    model.setGuideOverrideEnabled(6, true, 7);
    EXPECT_EQ(guideIds(g), (std::vector<int>{5}));
}

TEST_F(SysVarModel, SwitchedOverridesReadBackFromTheFile) {
    addPose();
    model.scaleDef().poses[0]->name = "Standing";
    const int g = ProbSpecModel::globalScope;
    model.setSysVarLimitOverride(limit(4, -1, 1), true, 0.5f, 2.0f, true);
    model.setSysVarLimitOverride(limit(2, -2, 2), true, 0.25f, 1.0f, true);
    model.setSysVarLimitOverride(limit(3, -3, 3), true, 0.0f, 0.0f, false);
    // The limit of 4 goes away while its guide stays with new numbers, so the file should have
    // limits for 2 and 3 and guides for 2 and 4.
    model.setSysVarLimitOverride(limit(4, 0, 0), false, 0.75f, 3.0f, true);
    model.setPoseLimitOverride(0, limit(6, -6, 6), true, 1.0f, 1.0f, true);
    model.setPoseLimitOverride(0, limit(1, -1, 1), false, 2.0f, 2.0f, true);
    // Variable 6 loses its limit in the pose and keeps its guide, so the pose ends up with guides
    // for 1 and 6 and no limits.
    model.setPoseLimitOverride(0, limit(6, 0, 0), false, 1.0f, 1.0f, true);

    KhProbDefData probDef;
    std::ostringstream out;
    ASSERT_TRUE(model.scaleDef().write(out, probDef)) << testsupport::messages();
    std::istringstream in(out.str());
    KhScaleDefData back;
    ASSERT_TRUE(back.read(in, probDef)) << testsupport::messages();
    KtDefaultMessageList.clear();

    // Writes each limit as "id:lower..upper", so one comparison covers ids, values and order.
    auto limits = [](const KtDArray<KhScaleDefData::LimitOverride_t>& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i)
            out.push_back(str(KtStr().format("%d:%g..%g", list[i].sysVarId, list[i].lower.value,
                                             list[i].upper.value)));
        return out;
    };
    // Writes each guide as "id:value/weight".
    auto guides = [](const KtDArray<KhScaleDefData::SysVarGuideOverride>& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i)
            out.push_back(str(KtStr().format("%d:%g/%g", list[i].sysVarId, list[i].value, list[i].weight)));
        return out;
    };
    EXPECT_EQ(limits(back.limitOverrides), (std::vector<std::string>{"2:-2..2", "3:-3..3"}));
    EXPECT_EQ(guides(back.guideOverrides), (std::vector<std::string>{"2:0.25/1", "4:0.75/3"}));
    ASSERT_EQ(back.poses.count(), 1);
    EXPECT_TRUE(limits(back.poses[0]->limitOverrides).empty());
    EXPECT_EQ(guides(back.poses[0]->guideOverrides), (std::vector<std::string>{"1:2/2", "6:1/1"}));
    // Reading went into a separate object; the model's own overrides must be as they were before
    // writing.
    EXPECT_EQ(guideIds(g), (std::vector<int>{2, 4}));
}

TEST_F(SysVarModel, TransformLabels) {
    struct Case {
        int body;
        KaUnlockedTransform* transform;
        const char* shortLabel;
        const char* longLabel;
    };
    // The term lists stay empty because a label depends only on the kind and the axis, with 0, 1
    // and 2 shown as x, y and z.
    KtDArray<int> ids;
    KtDArray<float> coefficients;
    Case cases[] = {
        {1, new KaTranslation(0, 1), "Pelvis tx", "Pelvis translation x"},
        {3, new KaCombRotation(2, coefficients, ids, 0.0f), "Head crz", "Head combination rotation z"},
        {2, new KaCombTranslation(1, coefficients, ids, 0.0f), "Spine cty", "Spine combination translation y"},
        {4, new KaRotation(0, 2), "Arm rx", "Arm rotation x"},
    };
    for (const Case& c : cases) {
        // The table holds raw pointers; each transform is taken over here and freed at the end of
        // its pass.
        std::unique_ptr<KaUnlockedTransform> owned(c.transform);
        EXPECT_EQ(str(FormatBodyTransformName(model, c.body, *c.transform, true)), c.shortLabel);
        EXPECT_EQ(str(FormatBodyTransformName(model, c.body, *c.transform, false)), c.longLabel);
    }
}

TEST(CompleteAncestorNames, NamesUnnamedAncestorsUpToTheFirstNamedOne) {
    // The ids have gaps: Head is 9, its parent Spine is 4 and Spine's parent Pelvis is 1. The name
    // tables are indexed by these ids and so need ten entries.
    std::unique_ptr<KagModel> scene(makeScene({{0, -1, "root", KtCoordSystem()},
                                               {1, 0, "Pelvis", KtCoordSystem()},
                                               {4, 1, "Spine", KtCoordSystem()},
                                               {9, 4, "Head", KtCoordSystem()},
                                               {5, 0, "Arm", KtCoordSystem()}}));
    // A null pointer gives a null string, so that unnamed entries can be tried both as null and as
    // empty strings.
    auto table = [](std::vector<const char*> entries) {
        KtDArray<KtStr> names;
        for (const char* e : entries)
            names.append(e ? KtStr(e) : KtStr());
        return names;
    };
    auto listed = [](const KtDArray<KtStr>& names) {
        std::vector<std::string> out;
        for (int i = 0; i < names.count(); ++i)
            out.push_back(names[i].isNull() ? "(null)" : str(names[i]));
        return out;
    };
    KtDArray<KtStr> names = table({"root", "", "", "", "", "", "", "", "", "Top"});
    // Only "Top" at 9 starts a walk that finds unnamed parents: 4 gets "Spine" and 1 gets "Pelvis"
    // from the scene. Arm at 5 is above no named body and stays unnamed, and a name already given
    // is not overwritten.
    CompleteAncestorNames(names, *scene);
    EXPECT_EQ(listed(names), (std::vector<std::string>{"root", "Pelvis", "", "", "Spine", "", "",
                                                       "", "", "Top"}));
    names = table({"root", nullptr, nullptr, nullptr, "Mine", nullptr, nullptr, nullptr, nullptr, "Top"});
    CompleteAncestorNames(names, *scene);
    // The walk from the head stops at the named spine; the spine's own walk names the pelvis.
    EXPECT_EQ(listed(names), (std::vector<std::string>{"root", "Pelvis", "(null)", "(null)", "Mine",
                                                       "(null)", "(null)", "(null)", "(null)", "Top"}));
}

} // namespace
