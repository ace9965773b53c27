/*
 * Checks how a ProbSpecModel takes over, builds, exports and edits the mapping from body degrees
 * of freedom to system variables. Import tests build body maps in memory, send them through a real
 * mapping file and hand the result to importGraphicMapping, then compare the model's mapping,
 * variables, problem definition and messages. Other tests look at the mapping that integrate
 * makes, at exportMapping and at clearing a single transform. Messages collect in the shared
 * KtDefaultMessageList, so it has to be emptied between setting up a model and the step whose
 * messages are compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "FileSetTestSupport.h"

using namespace filesettest;
using testsupport::str;
using testsupport::takeInOrder;

namespace {

// A body map of the id with the simple transforms (dof code, variable) in order, completed to
// six degrees of freedom as a mapping file holds them.
KaUnlockedBodyMap* bodyMap(int id, std::initializer_list<std::pair<int, int>> transforms) {
    // The caller owns the returned map. Here that is mostly throughFile, which deletes the maps it
    // is given.
    KaUnlockedBodyMap* map = new KaUnlockedBodyMap;
    map->setBodyId(id);
    for (const auto& t : transforms)
        map->addTransform(t.first, t.second);
    // With {{5, 3}, {4, 5}} the map has a Y rotation read from variable 3 and an X rotation read
    // from variable 5; this call supplies the four degrees of freedom not listed.
    map->completeTransforms();
    return map;
}

// The mapping written to a mapping file and read back, as File > Import reads it.
std::unique_ptr<KaGraphicMapping> throughFile(std::vector<KaUnlockedBodyMap*> maps) {
    KtList<KaUnlockedBodyMap*> list;
    for (KaUnlockedBodyMap* m : maps)
        list.append(m);
    KaGraphicMapping mapping(list);
    // The maps are consumed here, before the write, so the mapping must already hold its own
    // copies and callers must not touch their pointers after the call.
    for (KaUnlockedBodyMap* m : maps)
        delete m;
    testsupport::ScratchDir dir;
    const std::string path = dir.file("import.dof");
    mapping.writeFile(path.c_str());
    auto back = std::make_unique<KaGraphicMapping>();
    // A failed read does not end the test, because EXPECT_TRUE is not fatal: the caller still gets
    // a mapping object, and the joined messages show why the read failed.
    EXPECT_TRUE(back->readFile(path.c_str(), true)) << testsupport::takeJoinedMessages();
    return back;
}

// Gives a test a model integrated from SmallProblem, whose scene has Pelvis (1), Thigh (2), Shin
// (3) and Arm (4) and whose problem has 8 system variables. Arm stays in the scene but is out of
// the problem definition, so tests can tell the two kinds of membership apart.
class Mapping : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is global, so messages left by an earlier test would otherwise appear in this
        // one's comparisons. It is emptied again after integrate so that a test starts without the
        // setup's own messages.
        KtDefaultMessageList.clear();
        // Arm is not in the problem definition.
        problem.probDef.removeBody("Arm");
        model.integrate(setOf(problem), AppOptions());
        KtDefaultMessageList.clear();
    }
    void TearDown() override { KtDefaultMessageList.clear(); }
    KagBody* body(int id) { return model.sceneModel()->body(id); }

    SmallProblem problem;
    ProbSpecModel model;
};

TEST_F(Mapping, ImportTakesTheMappingAndMakesTheSystemVariables) {
    // Variable 3 is read first by Thigh's Y rotation, then by a combination on Shin.
    KaUnlockedBodyMap* shin = new KaUnlockedBodyMap;
    shin->setBodyId(3);
    shin->addTransform(1, 9);
    KtArray<int> ids;
    ids.resize(2);
    ids[0] = 3;
    ids[1] = 1;
    KtArray<float> factors;
    factors.resize(2, 0.5f);
    // Makes Shin's Y rotation 0.5 times variable 3 plus 0.5 times variable 1, plus 0.1. Both
    // variables are also read by simple transforms of Pelvis and Thigh, and the descriptions
    // checked below come from those.
    shin->addCombTransform(5, ids, factors, 0.1f);
    shin->completeTransforms();
    auto read = throughFile({bodyMap(1, {{1, 1}}), bodyMap(2, {{5, 3}, {4, 5}}), shin});
    model.importGraphicMapping(*read, AppOptions(), KtDefaultMessageList);
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});

    // The file maps three bodies; the fourth map is the one the model supplies for Arm.
    EXPECT_EQ(model.mapping()->numBodyMaps(), 4);
    EXPECT_EQ(str(model.sysVarDescription(3)), "Thigh y rotation");
    EXPECT_EQ(str(model.sysVarDescription(9)), "Shin x translation");
    EXPECT_EQ(str(model.sysVarDescription(1)), "Pelvis x translation");
    EXPECT_EQ(str(model.sysVarDescription(5)), "Thigh x rotation");
    // Limits and guides of variables still read stay; Pelvis y (2) is gone.
    EXPECT_EQ(model.sysVars[1].mode, 3);
    EXPECT_FLOAT_EQ(model.sysVars[5].guideWeight, 0.5f);
    EXPECT_FALSE(model.isSysVarValid(2));
    // The type-one body's variable stays with its description.
    EXPECT_TRUE(model.isSysVarValid(8));
    EXPECT_EQ(str(model.sysVarDescription(8)), "Shin twist");
    // The unmapped Arm has the default body map.
    const KaUnlockedBodyMap* arm = model.unlockedBodyMap(body(4));
    ASSERT_NE(arm, nullptr);
    EXPECT_FALSE(arm->hasTranslation() || arm->hasRotation());
    ASSERT_NE(model.previewMotion(), nullptr);
    // The frame is sized by the highest id read, 9, although the maps read just the four variables
    // 1, 3, 5 and 9.
    EXPECT_EQ(model.previewMotion()->frameAt(0)->numSysVars(), 9);
}

// Frames and tables are sized from the imported mapping's count of system variables: the
// highest id any of its maps reads, whichever body's map holds it.
TEST_F(Mapping, ImportedMappingCountsTheHighestVariableOfAllItsMaps) {
    // The highest id is in the first body's map in one case (9 over 4) and in the last body's map
    // in the other (10 over 3), so a count taken from a single map fails one of them. The second
    // import runs on the model the first one left.
    const struct {
        int first, last, highest;
    } cases[] = {{9, 4, 9}, {3, 10, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE("variables " + std::to_string(c.first) + " and " + std::to_string(c.last));
        auto read = throughFile({bodyMap(1, {{1, c.first}}), bodyMap(3, {{2, c.last}})});
        model.importGraphicMapping(*read, AppOptions(), KtDefaultMessageList);
        EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
        ASSERT_NE(model.mapping(), nullptr);
        EXPECT_EQ(model.mapping()->numSysVars, c.highest);
        // Recounts on a copy, so that the stored count is compared with one derived afresh from
        // the maps without altering the model's mapping.
        KaGraphicMapping recounted(*model.mapping());
        recounted.updateNumSysVars();
        EXPECT_EQ(recounted.numSysVars, c.highest);
    }
}

// Body 4 is in the scene but not in the problem definition, so it is added; 5 and 12 are in
// neither, so their maps are dropped and their ids reported.
TEST_F(Mapping, ImportDropsIdsTheSceneLacksAndAddsTheBodiesItMaps) {
    auto read = throughFile({bodyMap(4, {{6, 2}}), bodyMap(5, {{1, 7}}), bodyMap(12, {{1, 4}})});
    model.importGraphicMapping(*read, AppOptions(), KtDefaultMessageList);
    EXPECT_EQ(takeInOrder(),
              std::vector<std::string>{
                  "The following 2 Body IDs from the Map file were not used.\n\n5, 12\n"
                  "The following 1 bodies in the graphic model were added to the current problem "
                  "definition:\n\nArm"});
    EXPECT_TRUE(model.isBodyInProbDef(body(4)));
    EXPECT_EQ(model.mapping()->bodyMap(5), nullptr);
    EXPECT_EQ(model.unlockedBodyMap(body(4))->rotationZSysVar(), 2);
    // Variable 7 was valid before the import. The file names it just in the map of body 5, and a
    // dropped map does not keep a variable alive.
    EXPECT_FALSE(model.isSysVarValid(7));
}

TEST_F(Mapping, AnErrorNewestAfterMatchingStopsTheImport) {
    const KaGraphicMapping* before = model.mapping();
    auto read = throughFile({bodyMap(4, {{6, 2}})});
    KtMessageList list;
    // Nothing is wrong with the file's body 4; the error already on the caller's list is what
    // makes the import stop.
    list.error("earlier");
    model.importGraphicMapping(*read, AppOptions(), list);
    EXPECT_EQ(testsupport::newestText(list),
              "There were invalid body IDs in the Graphic Mapping file.");
    // Compares addresses: the model must still hold the same mapping object, not an equal
    // replacement.
    EXPECT_EQ(model.mapping(), before);
    EXPECT_TRUE(model.isSysVarValid(7));
    // The stop comes after the bodies were matched, so Arm, which the fixture had removed, stays
    // added to the problem definition even though the mapping was not taken.
    EXPECT_TRUE(model.isBodyInProbDef(body(4)));
}

// A mapping may bring as many new variables as it names after the problem's eight; an id
// beyond that (one that would make a table of millions of variables) is refused with a message
// and the model keeps its mapping, variables and bodies.
TEST_F(Mapping, AVariableIdBeyondWhatTheProblemCanHoldIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> bodyAndVar; // one simple X translation each
        int refusedId;                               // 0: imported
    };
    // The limit is 8 plus the number of variables the file names. One name allows ids up to 9; two
    // names allow up to 10, so 11 is refused while 9 and 10 together are imported.
    const Case cases[] = {
        {"largest int", {{1, 2147483647}}, 2147483647},
        {"ten million", {{1, 10000000}, {2, 3}}, 10000000},
        {"one beyond the names", {{1, 11}, {2, 3}}, 11},
        {"every name new", {{1, 9}, {2, 10}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own model, since the limit counts the variables already present and
        // a successful import changes them.
        ProbSpecModel fresh;
        SmallProblem small;
        small.probDef.removeBody("Arm");
        fresh.integrate(setOf(small), AppOptions());
        KtDefaultMessageList.clear();
        const KaGraphicMapping* before = fresh.mapping();
        std::vector<KaUnlockedBodyMap*> maps;
        for (const auto& bv : c.bodyAndVar)
            maps.push_back(bodyMap(bv.first, {{1, bv.second}}));
        auto read = throughFile(maps);
        // Drops whatever writing and reading the file reported, leaving the import's messages
        // alone to be compared.
        KtDefaultMessageList.clear();
        fresh.importGraphicMapping(*read, AppOptions(), KtDefaultMessageList);
        if (c.refusedId == 0) {
            EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
            EXPECT_TRUE(fresh.isSysVarValid(10));
            continue;
        }
        // Counting the pairs equals counting the variables because no case repeats a variable id.
        const int named = int(c.bodyAndVar.size());
        EXPECT_EQ(takeInOrder(),
                  std::vector<std::string>{
                      "The Graphic Mapping file names system variable " +
                      std::to_string(c.refusedId) + ", but the problem has 8 system variables "
                      "and the file names " + std::to_string(named) + ": no id above " +
                      std::to_string(8 + named) + " can be used."});
        EXPECT_EQ(fresh.mapping(), before);
        EXPECT_EQ(fresh.sysVarCount(), 8);
        EXPECT_FALSE(fresh.isBodyInProbDef(fresh.sceneModel()->body(4)));
    }
}

// The problem definition starts without these ten bodies, so the import adds them all. The message
// gives the full number, 10, but names B1 to B8 and ends with "etc...".
TEST(MappingImport, ManyAddedBodiesAreListedUpToEight) {
    KtDefaultMessageList.clear();
    KaGraphicModel graphic;
    graphic.addReferenceSystemZero();
    std::vector<KaUnlockedBodyMap*> maps;
    for (int id = 1; id <= 10; ++id) {
        graphic.createBody(id, 0, ("B" + std::to_string(id)).c_str(), KtCoordSystem());
        maps.push_back(bodyMap(id, {{1, id}}));
    }
    ProbSpecFileSet set;
    set.graphicModel = graphic;
    set.probSpec.model = KtFileTimestamp("m");
    ProbSpecModel model;
    model.integrate(set, AppOptions());
    auto read = throughFile(maps);
    model.importGraphicMapping(*read, AppOptions(), KtDefaultMessageList);
    // The list was last cleared at the start, so this also requires integrate and the file round
    // trip to have reported nothing.
    EXPECT_EQ(takeInOrder(),
              std::vector<std::string>{
                  "The following 10 bodies in the graphic model were added to the current "
                  "problem definition:\n\nB1, B2, B3, B4, B5, B6, B7, B8 etc..."});
    EXPECT_EQ(model.sysVarCount(), 10);
}

// A body with a high id gives no maps to the ids below it that no body has: the mapping holds
// one map per scene body.
TEST(MappingFromProblemDefinition, OneMapPerSceneBodyWhateverTheHighestId) {
    KtDefaultMessageList.clear();
    SmallProblem problem;
    problem.graphic.createBody(5000, 1, "Hand", placedAt(0, 0.3f, 0.5f));
    ProbSpecModel model;
    model.integrate(setOf(problem), AppOptions());
    KtDefaultMessageList.clear();
    ASSERT_NE(model.mapping(), nullptr);
    // Four bodies of SmallProblem, Arm included here, plus Hand. Ids 5 and 4999 below are the two
    // ends of the gap before 5000 and must have no map.
    EXPECT_EQ(model.mapping()->numBodyMaps(), 5);
    for (int id : {1, 2, 3, 4, 5000})
        EXPECT_NE(model.mapping()->bodyMap(id), nullptr) << id;
    EXPECT_EQ(model.mapping()->bodyMap(5), nullptr);
    EXPECT_EQ(model.mapping()->bodyMap(4999), nullptr);
}

TEST_F(Mapping, ExportOfMembersOrOfEveryBody) {
    // The caller owns what exportMapping returns. With false, bodies outside the problem
    // definition are left out, so Arm has no map here.
    std::unique_ptr<KaGraphicMapping> members(model.exportMapping(false));
    EXPECT_EQ(members->numBodyMaps(), 3);
    EXPECT_EQ(members->bodyMap(4), nullptr);
    // Counted from the exported maps, whose highest variable is 6, and not from the problem's 8
    // variables.
    EXPECT_EQ(members->numSysVars, 6);
    std::unique_ptr<KaGraphicMapping> all(model.exportMapping(true));
    EXPECT_EQ(all->numBodyMaps(), 4);
    // An equal mapping in a separate object: the unique_ptr deletes it, and the model keeps its
    // own.
    EXPECT_TRUE(*all == *model.mapping());
}

TEST_F(Mapping, DefaultBodyMapTranslatesThenTurnsZYX) {
    std::unique_ptr<KaUnlockedBodyMap> map(ProbSpecModel::defaultBodyMap(7));
    EXPECT_EQ(map->bodyId(), 7);
    std::vector<int> codes;
    for (int i = 0; i < map->count(); ++i) {
        codes.push_back((*map)[i]->dofCode());
        EXPECT_FALSE((*map)[i]->isDriven());
    }
    // The order is part of the result, since the transforms are applied in sequence: X, Y, Z
    // translation, then rotation about Z, Y and X.
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 6, 5, 4}));
}

TEST_F(Mapping, ClearingADrivenTransform) {
    // The pointer is kept across the calls below, which relies on the map being edited in place
    // and not replaced.
    KaUnlockedBodyMap* pelvis = model.unlockedBodyMap(body(1));
    ASSERT_EQ(pelvis->translationXSysVar(), 1);
    const int count = pelvis->count();
    model.clearBodyTransform(body(1), 0, 0);
    // Clearing takes away the variable but not the degree of freedom: the X translation is still
    // found, the count is the same and the Z rotation still reads variable 4.
    EXPECT_EQ(pelvis->translationXSysVar(), 0);
    EXPECT_NE(pelvis->simpleTranslationX(), nullptr);
    EXPECT_EQ(pelvis->count(), count);
    EXPECT_EQ(pelvis->rotationZSysVar(), 4);
    model.clearBodyTransform(body(1), 2, 2);
    EXPECT_EQ(pelvis->rotationZSysVar(), 0);
    // Undriven transforms, other kinds and axes outside 0 to 2 change nothing.
    const KaUnlockedTransform* before = (*pelvis)[0];
    model.clearBodyTransform(body(1), 0, 0);
    EXPECT_EQ((*pelvis)[0], before);
    model.clearBodyTransform(body(2), 0, 1);
    model.clearBodyTransform(body(2), 3, 2);
    // Thigh's X rotation still reads variable 5, so neither of the two calls on that body reached
    // it.
    EXPECT_EQ(model.unlockedBodyMap(body(2))->rotationXSysVar(), 5);
}

} // namespace
