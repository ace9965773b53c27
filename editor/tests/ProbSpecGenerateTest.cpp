/*
 * Builds problem definitions, body definitions and whole file sets back out of an edited
 * ProbSpecModel. The model is first filled with integrate() from an in-memory set, then tests
 * change its variables, bodies or markers and generate again. The problem definition must come
 * first, because buildBodyDefinition() takes it as input and follows its numbering. Both builders
 * report to the list they are given, whereas toFileSet() runs the whole chain and reports to
 * KtDefaultMessageList.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "EditorTestSupport.h"
#include "FileSetTestSupport.h"

using namespace filesettest;
using editortest::listed;
using testsupport::str;
using testsupport::takeInOrder;

namespace {

// The model of the small problem, integrated from an in-memory set.
class Generate : public ::testing::Test {
protected:
    void SetUp() override {
        KtDefaultMessageList.clear();
        model.integrate(setOf(problem), AppOptions());
        // A fatal failure in SetUp() skips the test body, so no test runs on a model that was
        // integrated with complaints.
        ASSERT_EQ(takeInOrder(), std::vector<std::string>{});
    }
    void TearDown() override { KtDefaultMessageList.clear(); }

    KagBody* body(int id) { return model.sceneModel()->body(id); }
    // The index is the position in the model's marker list, not a First Field ID, so it still
    // finds the same marker after a test has renumbered it.
    TempMarker* marker(int index) { return listed(model.markers())[size_t(index)]; }
    std::unique_ptr<KhProbDefData> probDef() { return probDef(messages); }
    std::unique_ptr<KhProbDefData> probDef(KtMessageList& list) {
        // The builder returns a raw pointer that the caller has to delete; wrapping it here keeps
        // the tests from leaking it.
        return std::unique_ptr<KhProbDefData>(model.buildProblemDefinition(list));
    }

    SmallProblem problem;
    ProbSpecModel model;
    KtMessageList messages;
};

TEST_F(Generate, SystemVariablesAreNumberedWithoutGaps) {
    // Removing 2 and 6 leaves holes in 1 to 8. Generation fills each with an "Unused" entry
    // instead of closing up, so variable 3, "Pelvis z", stays at index 2 and references by number
    // stay valid.
    model.sysVars.remove(2);
    model.sysVars.remove(6);
    auto pd = probDef();
    ASSERT_EQ(pd->sysVars.count(), 8);
    EXPECT_EQ(str(pd->sysVars[1]->description), "Unused");
    EXPECT_EQ(pd->sysVars[1]->id, 2);
    EXPECT_EQ(str(pd->sysVars[2]->description), "Pelvis z");
    EXPECT_EQ(takeInOrder(messages),
              std::vector<std::string>{"There were 2 unused system variables generated."});
}

TEST_F(Generate, BodiesBelowANonMemberAreStillVisited) {
    // An empty name takes the thigh out of the problem definition but not out of the scene. The
    // shin below it must still be reached, now with no parent name.
    model.setProbDefBodyName(body(2), "");
    auto pd = probDef();
    std::vector<std::string> names;
    for (int i = 0; i < pd->bodyMaps.count(); ++i)
        names.push_back(str(pd->bodyMaps[i]->name));
    EXPECT_EQ(names, (std::vector<std::string>{"Pelvis", "Arm", "Shin"}));
    EXPECT_EQ(str(pd->bodyMaps[2]->parent), "");
    EXPECT_EQ(pd->bodyMaps[2]->type, 1);
    EXPECT_EQ(pd->bodyMaps[2]->typeOneSysVar, 8);
    EXPECT_EQ(pd->bodyMaps[0]->graphicsId, 1);
}

TEST_F(Generate, BodiesAddedSinceLoadingFollowBreadthFirst) {
    // A model of the same scene without a loaded problem definition: breadth-first order.
    ProbSpecModel fresh;
    ProbSpecFileSet set;
    set.graphicModel = problem.graphic;
    // Nothing is read from this path; the graphic model is already in memory.
    set.probSpec.model = KtFileTimestamp("p.mdl");
    fresh.integrate(set, AppOptions());
    // Only the shin and the arm are added by name, yet the result also holds the pelvis and the
    // thigh above them. The arm precedes the shin although it was added later, because it lies one
    // level higher.
    fresh.addBodyToProbDef(fresh.sceneModel()->body(3));
    fresh.addBodyToProbDef(fresh.sceneModel()->body(4));
    std::unique_ptr<KhProbDefData> pd(fresh.buildProblemDefinition(messages));
    std::vector<std::string> names;
    for (int i = 0; i < pd->bodyMaps.count(); ++i)
        names.push_back(str(pd->bodyMaps[i]->name) + "<" + str(pd->bodyMaps[i]->parent));
    EXPECT_EQ(names, (std::vector<std::string>{"Pelvis<ReferenceSystemZero", "Thigh<Pelvis",
                                                "Arm<Pelvis", "Shin<Thigh"}));
    // Their base matrices are the scene bodies' placements.
    std::unique_ptr<KhBodyDefData> bd(fresh.buildBodyDefinition(*pd, messages));
    ASSERT_EQ(bd->bodies.count(), 4);
    // Index 2 is the arm, following the order checked above.
    EXPECT_FLOAT_EQ(bd->bodies[2]->base.translation().y, 0.2f);
    // No body definition was loaded into this model, so the count is 4 and not the small problem's
    // 6.
    EXPECT_EQ(bd->numCameras, 4);
    EXPECT_EQ(takeInOrder(messages), std::vector<std::string>{});
}

TEST_F(Generate, MarkerRecordsInTheirOrders) {
    // Real First Field IDs 7 and 3 in list order; the pair numbered 5 and 2.
    SetMarkerFirstFieldId(*marker(0), 7);
    // The third real marker already has 3, so this makes a duplicate on purpose. Records are
    // sorted by id, and the two with 3 keep their list order; the prediction type set below tells
    // them apart.
    SetMarkerFirstFieldId(*marker(1), 3);
    SetMarkerFirstFieldId(*marker(5), 5);
    SetMarkerFirstFieldId(*marker(6), 2);
    static_cast<RealMarker*>(marker(1))->predictionType = 2;
    auto pd = probDef();
    ASSERT_EQ(pd->realMarkers.count(), 3);
    EXPECT_EQ(pd->realMarkers[0]->id, 3);
    EXPECT_EQ(pd->realMarkers[0]->predictionType, 2);
    EXPECT_EQ(pd->realMarkers[1]->id, 3); // the Shin marker kept its id 3
    EXPECT_EQ(pd->realMarkers[2]->id, 7);
    EXPECT_EQ(str(pd->realMarkers[2]->body), "Pelvis");
    ASSERT_EQ(pd->artificialMarkers.count(), 1);
    // The lower id leads the pair, so the marker numbered 2 comes first and brings its body, the
    // shin, with it, although it stands second in the list.
    EXPECT_EQ(pd->artificialMarkers[0]->id, 2);
    EXPECT_EQ(pd->artificialMarkers[0]->secondId, 5);
    EXPECT_EQ(str(pd->artificialMarkers[0]->body), "Shin");
    EXPECT_EQ(str(pd->artificialMarkers[0]->secondBody), "Arm");
    ASSERT_EQ(pd->doubleMarkers.count(), 1);
    // The double marker refers to its real partner by id and has to follow that marker's change to
    // 7.
    EXPECT_EQ(pd->doubleMarkers[0]->doubleId, 7);
    EXPECT_EQ(pd->fixMarkers.count(), 0);
    EXPECT_EQ(takeInOrder(messages), std::vector<std::string>{});
}

TEST_F(Generate, MarkersTheProblemDefinitionCannotHoldAreCounted) {
    // The count of 5 adds up as this marker, the real marker without a body, the double marker
    // that depended on it, and both halves of the pair. A pair is lost as a whole when one half
    // has no body.
    SetMarkerFirstFieldId(*marker(2), 0);  // a real marker without First Field ID
    marker(0)->setBody(nullptr);           // the double marker's partner loses its body
    marker(6)->setBody(nullptr);           // the pair's second marker too
    auto pd = probDef();
    EXPECT_EQ(pd->realMarkers.count(), 1);
    EXPECT_EQ(pd->doubleMarkers.count(), 0);
    EXPECT_EQ(pd->artificialMarkers.count(), 0);
    EXPECT_EQ(takeInOrder(messages),
              std::vector<std::string>{
                  "There were 5 markers that could not be written to the problem definition."});
}

TEST_F(Generate, AnErrorAlreadyOnTheListIsNoReasonToStop) {
    // The list belongs to the caller and may already hold errors. The builder must judge by its
    // own errors, not by whether the list contains any.
    messages.error("earlier");
    auto pd = probDef();
    EXPECT_EQ(pd->bodyMaps.count(), 4);
}

// The fix markers of the loaded problem definition are written again beside the model's
// markers; an added or removed marker moves their First Field IDs with the others, so that the
// written ids stay one sequence without duplicates.
struct KeptFixCase {
    const char* name;
    std::function<void(ProbSpecModel&)> edit;
    // Kinds are separated by " | ", and a kind without markers still shows its bare name, as
    // "double" does in the last case.
    const char* ids; // the generated markers' ids by kind
};

void PrintTo(const KeptFixCase& c, std::ostream* os) { *os << c.name; }

class KeptFixMarkers : public ::testing::TestWithParam<KeptFixCase> {
protected:
    // The small problem numbered real 1 to 3, fix 4 (kept in both definitions), double 5, pair
    // 6 and 7.
    void SetUp() override {
        KtDefaultMessageList.clear();
        problem.probDef.doubleMarkers[0]->id = 5;
        problem.probDef.artificialMarkers[0]->id = 6;
        problem.probDef.artificialMarkers[0]->secondId = 7;
        KtDArray<KhPDDFixMarker*> fix;
        fix.append(new KhPDDFixMarker);
        fix[0]->id = 4;
        fix[0]->weight = 1;
        fix[0]->body = "Pelvis";
        problem.probDef.setFixMarkers(fix);
        fix.deleteAll();
        // The body definition gets the same numbers, since the two definitions refer to the same
        // markers by id.
        problem.bodyDef.doubleMarkers[0]->id = 5;
        problem.bodyDef.artificialMarkers[0]->id = 6;
        problem.bodyDef.artificialMarkers[1]->id = 7;
        problem.bodyDef.fixedMarkers.append(new KhBDMarker(4, 0, 0, 0.1f));
        model.integrate(setOf(problem), AppOptions());
        ASSERT_EQ(takeInOrder(), std::vector<std::string>{});
    }
    void TearDown() override { KtDefaultMessageList.clear(); }

    SmallProblem problem;
    ProbSpecModel model;
};

TEST_P(KeptFixMarkers, MoveWithTheIdsOfTheModelsMarkers) {
    GetParam().edit(model);
    KtMessageList messages;
    std::unique_ptr<KhProbDefData> pd(model.buildProblemDefinition(messages));
    std::string ids;
    const auto kind = [&](const char* name, std::vector<int> of) {
        ids += std::string(ids.empty() ? "" : " | ") + name;
        for (int id : of)
            ids += " " + std::to_string(id);
    };
    std::vector<int> of;
    for (int i = 0; i < pd->realMarkers.count(); ++i)
        of.push_back(pd->realMarkers[i]->id);
    kind("real", of);
    of.clear();
    for (int i = 0; i < pd->fixMarkers.count(); ++i)
        of.push_back(pd->fixMarkers[i]->id);
    kind("fix", of);
    of.clear();
    for (int i = 0; i < pd->doubleMarkers.count(); ++i)
        of.push_back(pd->doubleMarkers[i]->id);
    kind("double", of);
    of.clear();
    for (int i = 0; i < pd->artificialMarkers.count(); ++i)
        of.insert(of.end(), {pd->artificialMarkers[i]->id, pd->artificialMarkers[i]->secondId});
    kind("pair", of);
    EXPECT_EQ(ids, GetParam().ids);
    EXPECT_TRUE(pd->markerIdsConsecutive());
    EXPECT_TRUE(pd->artificialIdsDistinct());
    // The body definition's fixed point keeps the problem definition's id.
    std::unique_ptr<KhBodyDefData> bd(model.buildBodyDefinition(*pd, messages));
    ASSERT_EQ(bd->fixedMarkers.count(), 1);
    EXPECT_EQ(bd->fixedMarkers[0]->id, pd->fixMarkers[0]->id);
    std::vector<int> bodyDefIds;
    // The lists are joined in the order in which ids are given out: real, fixed, double,
    // artificial. In any other order a correct numbering would not read 1 to n.
    for (const KtDArray<KhBDMarker*>* kind :
         {&bd->realMarkers, &bd->fixedMarkers, &bd->doubleMarkers, &bd->artificialMarkers})
        for (int i = 0; i < kind->count(); ++i)
            bodyDefIds.push_back((*kind)[i]->id);
    std::vector<int> oneToN(bodyDefIds.size());
    std::iota(oneToN.begin(), oneToN.end(), 1);
    EXPECT_EQ(bodyDefIds, oneToN) << "the body definition numbers its markers 1 to n";
}

TempMarker* withFirstFieldId(ProbSpecModel& model, int id) {
    // Considers only markers for which isFixed() holds. A miss is recorded as a test failure, so a
    // wrong id in the table does not pass unnoticed.
    for (TempMarker* m : listed(model.markers()))
        if (m->isFixed() && MarkerFirstFieldIdOf(*m) == id)
            return m;
    ADD_FAILURE() << "no marker with First Field ID " << id;
    return nullptr;
}

std::function<void(ProbSpecModel&)> removing(int firstFieldId) {
    // The id is captured by value because the function runs long after removing() has returned.
    // The marker is looked up only then, in the model of the running test.
    return [firstFieldId](ProbSpecModel& m) {
        TempMarker* marker = withFirstFieldId(m, firstFieldId);
        // Taken out of the model before it is deleted, so that the model's list never holds a
        // dangling pointer.
        m.removeMarker(marker);
        delete marker;
    };
}

const KeptFixCase keptFixCases[] = {
    {"Unedited", [](ProbSpecModel&) {}, "real 1 2 3 | fix 4 | double 5 | pair 6 7"},
    {"RealMarkerRemoved", removing(2), "real 1 2 | fix 3 | double 4 | pair 5 6"},
    {"RealMarkerAdded",
     [](ProbSpecModel& m) {
         TempMarker* real = editortest::newMarkerOfType(0);
         real->setBody(m.sceneModel()->body(2));
         // The position has to be set, even to the origin, because a marker without one stops the
         // generation of the body definition.
         real->setLocalPosition(KtPoint(0, 0, 0));
         m.assignNewMarkerIds(real);
         m.addMarker(real);
     },
     "real 1 2 3 4 | fix 5 | double 6 | pair 7 8"},
    // Above the fix marker: its id stays.
    {"DoubleMarkerRemoved", removing(5), "real 1 2 3 | fix 4 | double | pair 5 6"},
};

INSTANTIATE_TEST_SUITE_P(Edits, KeptFixMarkers, ::testing::ValuesIn(keptFixCases),
                         [](const ::testing::TestParamInfo<KeptFixCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Generate, BodyDefinitionMarkersByKind) {
    SetMarkerFirstFieldId(*marker(1), 0);
    // The problem definition complains about the same marker, so it gets its own list; messages
    // then holds only what the body definition reports.
    KtMessageList probDefMessages;
    auto pd = probDef(probDefMessages);
    std::unique_ptr<KhBodyDefData> bd(model.buildBodyDefinition(*pd, messages));
    EXPECT_EQ(bd->numCameras, 6);
    EXPECT_EQ(bd->realMarkers.count(), 2);
    EXPECT_EQ(bd->doubleMarkers.count(), 1);
    // The body definition stores each half of a pair as a marker of its own, so one pair counts as
    // 2 here and as 1 in the problem definition.
    EXPECT_EQ(bd->artificialMarkers.count(), 2);
    EXPECT_EQ(takeInOrder(messages),
              (std::vector<std::string>{"There were 1 markers that had no First Field ID.",
                                        "There were markers of type Real that were not output."}));
}

TEST_F(Generate, AMarkerWithoutPositionStopsTheBodyDefinition) {
    // Real markers are generated first, so an error there leaves the double and artificial lists
    // empty too. The bodies do not depend on markers and are all present.
    marker(1)->positionSet = false;
    auto pd = probDef();
    std::unique_ptr<KhBodyDefData> bd(model.buildBodyDefinition(*pd, messages));
    EXPECT_EQ(bd->realMarkers.count(), 0);
    EXPECT_EQ(bd->doubleMarkers.count(), 0);
    EXPECT_EQ(bd->artificialMarkers.count(), 0);
    EXPECT_EQ(bd->bodies.count(), 4);
    EXPECT_EQ(takeInOrder(messages),
              (std::vector<std::string>{
                  "Marker with First Field ID of 2 does not have a defined position.",
                  "Error while generating Real markers."}));

    KtDefaultMessageList.clear();
    std::unique_ptr<ProbSpecFileSet> set(model.toFileSet());
    EXPECT_EQ(takeInOrder().back(), "Error while trying to create a Body Definition file.");
    // The problem definition was finished before the body definition failed and stays in the set.
    // The limits remain empty, although the model was loaded with some.
    EXPECT_EQ(set->probDef.bodyMaps.count(), 4);
    EXPECT_EQ(set->limits.limits.count(), 0);
}

TEST_F(Generate, TheWholeFileSet) {
    std::unique_ptr<ProbSpecFileSet> set(model.toFileSet());
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    // A generated set does not belong to any files yet, so its specification is empty even though
    // its data equals what was integrated.
    EXPECT_TRUE(set->probSpec.isEmpty());
    EXPECT_EQ(set->graphicModel.bodies.count(), 5);
    EXPECT_TRUE(set->probDef == problem.probDef);
    EXPECT_TRUE(set->bodyDef == problem.bodyDef);
    EXPECT_TRUE(set->limits == problem.limits);
    EXPECT_EQ(set->scaleDef.temps.count(), 1);
    // A generated set checks clean, and never reports the body count without a path.
    EXPECT_TRUE(set->checkErrors().isEmpty());
}

// Having no scene is not an error: the caller still gets a set to own, with empty members and no
// message.
TEST(GenerateEmpty, AModelWithoutSceneGivesAnEmptySet) {
    KtDefaultMessageList.clear();
    ProbSpecModel model;
    std::unique_ptr<ProbSpecFileSet> set(model.toFileSet());
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_EQ(set->graphicModel.bodies.count(), 0);
    EXPECT_EQ(set->probDef.bodyMaps.count(), 0);
}

} // namespace
