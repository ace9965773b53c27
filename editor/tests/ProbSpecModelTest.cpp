/*
 * Exercises ProbSpecModel without member files: scenes are built in code and the results read back
 * through the model's queries. A body belongs to the problem definition while its slot holds a
 * non-empty name, and the Membership tests check how adding, removing, renaming and looking up
 * such names follow the body tree. That fixture supplies one six-body scene with the root already
 * named. The remaining tests cover a fresh model, copying scenes between models, and ids outside
 * the body tables.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "EditorTestSupport.h"

using namespace editortest;
using testsupport::str;

namespace {

// Root; Pelvis (1) under it with Spine (2) and Head (3) in a chain and LThigh (4); Arm (5) under
// the root.
class Membership : public ::testing::Test {
protected:
    void SetUp() override {
        model.adoptSceneModel(makeScene({{0, -1, "ReferenceSystemZero", KtCoordSystem()},
                                         {1, 0, "Pelvis", KtCoordSystem()},
                                         {2, 1, "Spine", KtCoordSystem()},
                                         {3, 2, "Head", KtCoordSystem()},
                                         {4, 1, "LThigh", KtCoordSystem()},
                                         {5, 0, "Arm", KtCoordSystem()}}));
        model.setProbDefBodyName(body(0), "ReferenceSystemZero");
    }
    KagBody* body(int id) { return model.sceneModel()->body(id); }
    // One name per body id, in id order, so names()[4] is LThigh's; an empty string marks a body
    // outside the problem definition. The loop bound has to follow the scene in SetUp().
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 0; i < 6; ++i)
            out.push_back(str(model.probDefBodyName(body(i))));
        return out;
    }
    // The list comes back on the heap and belongs to the caller, hence the unique_ptr. Its
    // elements are themselves pointers, so the cursor's data() points to a KagBody* and takes two
    // dereferences to reach the id.
    std::vector<int> memberIds() {
        std::unique_ptr<KtList<KagBody*>> list(model.probDefBodies());
        std::vector<int> ids;
        KtDLListReadCursor cursor(*list);
        for (cursor.first(); !cursor.atEnd(); cursor.next())
            ids.push_back((*static_cast<KagBody**>(cursor.data()))->id());
        return ids;
    }

    ProbSpecModel model;
};

TEST(ProbSpecModel, FreshModelHoldsNothing) {
    ProbSpecModel model;
    EXPECT_FALSE(model.hasData());
    EXPECT_EQ(model.bodyByProbDefName("Pelvis"), nullptr);
    EXPECT_EQ(model.rootBody(), nullptr);
    EXPECT_EQ(model.markerCount(), 0);
    EXPECT_EQ(model.numCameras, 4);
    EXPECT_TRUE(model.scaleDef().isEmpty());
    EXPECT_EQ(model.sysVars.elementCount(), 1);
    EXPECT_TRUE(model.mappingWellFormed());
    std::unique_ptr<KtList<KagBody*>> none(model.probDefBodies());
    EXPECT_EQ(none->count(), 0);
}

TEST(ProbSpecModelScene, BuiltFromAGraphicModelAndCopiedFromAnotherModel) {
    KaGraphicModel graphic;
    graphic.addReferenceSystemZero();
    graphic.createBody(1, 0, "Pelvis", translated(1.0f, 2.0f, 3.0f));
    graphic.createBody(2, 1, "Thigh", KtCoordSystem());
    ProbSpecModel first;
    first.setSceneModel(graphic);
    ASSERT_NE(first.sceneModel(), nullptr);
    ASSERT_EQ(first.sceneModel()->bodies.count(), 3);
    EXPECT_EQ(first.sceneModel()->body(2)->parent(), first.sceneModel()->body(1));
    EXPECT_EQ(str(first.sceneModel()->body(1)->name()), "Pelvis");
    EXPECT_EQ(first.typeOneInfo(first.sceneModel()->body(2)), nullptr);
    EXPECT_FALSE(first.isBodyInProbDef(first.sceneModel()->body(1)));

    // A copy through another model is a scene of its own with the same tree.
    ProbSpecModel second;
    second.setSceneModel(first);
    ASSERT_NE(second.sceneModel(), nullptr);
    EXPECT_NE(second.sceneModel(), first.sceneModel());
    ASSERT_EQ(second.sceneModel()->bodies.count(), 3);
    EXPECT_EQ(str(second.sceneModel()->body(2)->name()), "Thigh");
    EXPECT_EQ(second.sceneModel()->body(2)->parent(), second.sceneModel()->body(1));
    KtCoordSystem placed;
    second.sceneModel()->body(1)->globalTransform(placed);
    EXPECT_FLOAT_EQ(placed.translation().y, 2.0f);

    // From a model without a scene the scene held before goes.
    ProbSpecModel empty;
    second.setSceneModel(empty);
    EXPECT_EQ(second.sceneModel(), nullptr);
}

TEST_F(Membership, AddingABodyBringsItsAncestorsTopDown) {
    model.addBodyToProbDef(body(3));
    EXPECT_EQ(names(), (std::vector<std::string>{"ReferenceSystemZero", "Pelvis", "Spine", "Head",
                                                  "", ""}));
    EXPECT_EQ(memberIds(), (std::vector<int>{1, 2, 3}));
    // The root stays as it is.
    model.addBodyToProbDef(body(0));
    EXPECT_EQ(names()[0], "ReferenceSystemZero");
    EXPECT_EQ(memberIds(), (std::vector<int>{1, 2, 3}));
}

// Membership is judged by the stored name, not the model name. Adding LThigh brings in its parent,
// whose slot already holds Hips and is left alone; writing the model name there would lose the
// renaming.
TEST_F(Membership, AddingBelowARenamedParentKeepsItsName) {
    model.setProbDefBodyName(body(1), "Hips");
    model.addBodyToProbDef(body(4));
    EXPECT_EQ(names()[1], "Hips");
    EXPECT_EQ(names()[4], "LThigh");
    EXPECT_TRUE(model.isProbDefName("Hips"));
    EXPECT_FALSE(model.isProbDefName("Pelvis"));
    EXPECT_EQ(model.bodyByProbDefName("Hips"), body(1));
}

TEST_F(Membership, RemovingTakesOutTheMembersBelowAndCountsThem) {
    for (int id : {3, 4, 5})
        model.addBodyToProbDef(body(id));
    // All six bodies are members now: Pelvis, Spine, Head and LThigh make 4, and the root's count
    // of 6 includes the root itself. Removing Spine takes Head with it, hence 2.
    EXPECT_EQ(model.probDefSubtreeSize(body(1)), 4);
    EXPECT_EQ(model.probDefSubtreeSize(body(0)), 6);
    EXPECT_EQ(model.removeBodyFromProbDef(body(2)), 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"ReferenceSystemZero", "Pelvis", "", "", "LThigh",
                                                  "Arm"}));
    // A body outside the problem definition: nothing, and its descendants stay.
    model.setProbDefBodyName(body(3), "Head");
    EXPECT_EQ(model.removeBodyFromProbDef(body(2)), 0);
    EXPECT_EQ(names()[3], "Head");
    EXPECT_EQ(model.probDefSubtreeSize(body(2)), 0);
    // The root is never taken out.
    EXPECT_EQ(model.removeBodyFromProbDef(body(0)), 0);
    // Pelvis and LThigh go, which makes 2. Head is a member below Spine, which is not one, so the
    // removal does not reach Head and it stays.
    EXPECT_EQ(model.removeBodyFromProbDef(body(1)), 2);
    EXPECT_EQ(memberIds(), (std::vector<int>{3, 5}));
}

TEST_F(Membership, NameTiesGoToTheHigherId) {
    model.setProbDefBodyName(body(2), "Twin");
    model.setProbDefBodyName(body(4), "Twin");
    EXPECT_EQ(model.bodyByProbDefName("Twin"), body(4));
    EXPECT_EQ(model.bodyByProbDefName("Nobody"), nullptr);
}

TEST_F(Membership, LongestNameOverProblemAndModelNames) {
    model.setProbDefBodyName(body(5), "ArmPD");
    EXPECT_EQ(model.longestBodyName(true), 19); // "ReferenceSystemZero" in slot 0
    model.setProbDefBodyName(body(0), "");
    EXPECT_EQ(model.longestBodyName(true), 5);
    EXPECT_EQ(model.longestBodyName(false), 6); // "Pelvis", "LThigh"; the root's model name not
}

TEST_F(Membership, DataAndBodyMapsNeedAMapping) {
    EXPECT_FALSE(model.hasData());
    KaGraphicMapping* mapping = new KaGraphicMapping;
    KaUnlockedBodyMap map;
    map.setBodyId(2);
    mapping->addBodyMap(map);
    model.setMapping(mapping);
    EXPECT_TRUE(model.hasData());
    EXPECT_TRUE(model.mappingWellFormed());
    EXPECT_NE(model.unlockedBodyMap(body(2)), nullptr);
    // Body 1 lies within the index, which reaches up to id 2, but has no map of its own; body 5
    // lies past the end. Both must give null.
    EXPECT_EQ(model.unlockedBodyMap(body(1)), nullptr);
    EXPECT_EQ(model.unlockedBodyMap(body(5)), nullptr); // beyond the mapping's index
}

TEST_F(Membership, BodyTreeHelpers) {
    EXPECT_EQ(BodyAncestorCount(body(3)), 3);
    EXPECT_EQ(BodyAncestorCount(body(0)), 0);
    EXPECT_EQ(BodySubtreeSize(body(1)), 4);
    // The scene holds six bodies, yet the count is 5: the root itself is left out here, unlike in
    // probDefSubtreeSize(), while Pelvis counts itself among its 4.
    EXPECT_EQ(BodySubtreeSize(body(0)), 5);
}

TEST_F(Membership, FullModelReleasesEverythingItOwns) {
    // Run under AddressSanitizer: every owned object must be freed exactly once.
    KaGraphicMapping* mapping = new KaGraphicMapping;
    model.setMapping(mapping);
    model.setTypeOneInfo(body(2), new TypeOneInfo(3, KtPoint(0, 0, 1), 2.0f));
    // Setting the info again for the same body replaces the first object, which the model still
    // has to free; the check for id 4 below shows that the second one is kept.
    model.setTypeOneInfo(body(2), new TypeOneInfo(4, KtPoint(1, 0, 0), 1.0f));
    model.sysVars.ensure(3);
    model.sysVars[3].name = "knee";
    model.addBodyToProbDef(body(3));
    RealMarker* real = new RealMarker;
    real->setScaleId(1);
    real->setFirstFieldId(1);
    real->setBody(body(3));
    model.addMarker(real, 1.5f);
    DoubleMarker* dbl = new DoubleMarker;
    // A plain pointer to a marker the model already owns: freeing the double marker must not free
    // its partner too.
    dbl->pairedMarker = real;
    model.addMarker(dbl);
    TempMarker* temp = new TempMarker;
    temp->setLocalPosition(KtPoint(1, 2, 3));
    model.addMarker(temp);
    model.addMarker(new ArtificialMarker);
    model.prepareMarkerRenumbering();
    EXPECT_EQ(model.markerCount(), 4);
    EXPECT_EQ(model.typeOneInfo(body(2))->sysVarId, 4);
    EXPECT_EQ(model.typeOneInfo(body(1)), nullptr);
}

// The tables cover the one body with id 0, so id 7 is out of range. In a build with NDEBUG,
// EXPECT_DEBUG_DEATH just runs the statement, so there both calls have to return without crashing.
// The empty pattern accepts whatever the assertion prints.
TEST(ProbSpecModelDeathTest, BodyTablesAssertTheirRangeInDebugBuilds) {
    ProbSpecModel model;
    model.adoptSceneModel(makeScene({{0, -1, "root", KtCoordSystem()}}));
    KagBody stranger;
    stranger.setId(7);
    EXPECT_DEBUG_DEATH((void)model.isBodyInProbDef(&stranger), "");
    EXPECT_DEBUG_DEATH((void)model.typeOneInfo(&stranger), "");
}

} // namespace
