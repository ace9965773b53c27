/*
 * Checks how a set of loaded files becomes one model, with its body names, body maps, markers,
 * limits, scaling and preview motion. Most tests alter a small problem, make a file set of it,
 * integrate that and compare the result through rows of markers, lists of names and the messages
 * reported. The route in two steps, which holds the geometry back and builds it into a second
 * model, is compared with the single step by the text the scenes write. Messages go to one shared
 * list, so the fixture empties it around each test. The last tests cover the numbering of Scale
 * IDs alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "model/KaPolygon.h"
#include "model/KaVertex.h"
#include "motion/KaMotion.h"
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

// The parts of a marker that the tests compare in one go. The type codes seen below are 0 for a
// real marker, 1 for a double marker, 2 for a marker of a pair and 3 for a Temp marker.
struct MarkerRow {
    int type, scaleId, firstFieldId;
    std::string body;
    bool operator==(const MarkerRow& o) const {
        return type == o.type && scaleId == o.scaleId && firstFieldId == o.firstFieldId &&
               body == o.body;
    }
};

// GoogleTest finds this operator through the type's namespace and prints failed rows with it;
// without it the rows would appear as raw bytes.
std::ostream& operator<<(std::ostream& os, const MarkerRow& r) {
    return os << "{" << r.type << ", " << r.scaleId << ", " << r.firstFieldId << ", " << r.body
              << "}";
}

// Rows follow the model's own marker order, so comparing two results also compares the order. A
// marker without a body gets a dash, which keeps it apart from a body with an empty name.
std::vector<MarkerRow> markerRows(const ProbSpecModel& model) {
    std::vector<MarkerRow> rows;
    for (TempMarker* m : listed(model.markers()))
        rows.push_back({m->typeCode(), m->scaleId(), MarkerFirstFieldIdOf(*m),
                        m->body ? str(m->body->name()) : "-"});
    return rows;
}

// The index in the result is the scene body's id, with the root at 0. A scene body that no
// problem-definition body matched gives an empty string, so the list keeps its length.
std::vector<std::string> names(const ProbSpecModel& model) {
    std::vector<std::string> out;
    for (int i = 0; i < model.sceneModel()->bodies.count(); ++i)
        out.push_back(str(model.probDefBodyName(model.sceneModel()->body(i))));
    return out;
}

class Integrate : public ::testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    // Looks the body up in the scene the model has at the moment, so the tests call it after
    // integrating.
    KagBody* body(int id) { return model.sceneModel()->body(id); }

    SmallProblem problem;
    AppOptions options;
    ProbSpecModel model;
};

TEST_F(Integrate, AGraphicModelAloneGivesDefaultMapsAndNothingElse) {
    ProbSpecFileSet set;
    set.graphicModel = problem.graphic;
    set.probSpec.model = KtFileTimestamp("p.mdl");
    // A value the set does not supply must not survive from before: 9 goes in, and 4 is expected
    // after the integration.
    model.numCameras = 9;
    model.integrate(set, options);
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    ASSERT_TRUE(model.hasData());
    EXPECT_EQ(names(model), (std::vector<std::string>{"ReferenceSystemZero", "", "", "", ""}));
    // Bodies 1 to 4 are checked and the root is left out. Each has a map with six entries, none of
    // them driven by a system variable.
    for (int id = 1; id < 5; ++id) {
        const KaUnlockedBodyMap* map = model.unlockedBodyMap(body(id));
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->count(), 6);
        for (int t = 0; t < 6; ++t)
            EXPECT_FALSE((*map)[t]->isDriven());
    }
    EXPECT_EQ(model.numCameras, 4);
    EXPECT_EQ(model.markerCount(), 0);
    EXPECT_EQ(model.sysVarCount(), 0);
    ASSERT_NE(model.previewMotion(), nullptr);
}

TEST_F(Integrate, AFullSetBecomesTheModel) {
    model.integrate(setOf(problem), options);
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    ASSERT_TRUE(model.hasData());
    EXPECT_EQ(names(model),
              (std::vector<std::string>{"ReferenceSystemZero", "Pelvis", "Thigh", "Shin", "Arm"}));
    EXPECT_EQ(model.sysVarCount(), 8);
    EXPECT_EQ(str(model.sysVarDescription(5)), "Thigh rx");
    EXPECT_EQ(model.unlockedBodyMap(body(1))->translationXSysVar(), 1);
    EXPECT_EQ(model.unlockedBodyMap(body(2))->rotationXSysVar(), 5);
    EXPECT_EQ(model.unlockedBodyMap(body(1))->bodyId(), 1);

    // Shin has this record and Thigh has none, so a null result is the normal answer for a body
    // without one.
    const TypeOneInfo* shin = model.typeOneInfo(body(3));
    ASSERT_NE(shin, nullptr);
    EXPECT_EQ(shin->sysVarId, 8);
    EXPECT_FLOAT_EQ(shin->length, 0.4f);
    EXPECT_EQ(shin->direction, KtPoint(0, 0, -1));
    EXPECT_EQ(model.typeOneInfo(body(2)), nullptr);

    // Real markers, the Temp marker, the double marker and the pair: Scale IDs in that
    // order without clashes.
    EXPECT_EQ(markerRows(model), (std::vector<MarkerRow>{{0, 1, 1, "Pelvis"},
                                                         {0, 2, 2, "Thigh"},
                                                         {0, 3, 3, "Shin"},
                                                         {3, 4, 0, "Thigh"},
                                                         {1, 5, 4, "Pelvis"},
                                                         {2, 6, 5, "Arm"},
                                                         {2, 7, 6, "Shin"}}));
    // List positions are 0 to 2 for the real markers, 3 for the Temp marker, 4 for the double
    // marker, and 5 and 6 for the pair.
    const std::vector<TempMarker*> markers = listed(model.markers());
    EXPECT_EQ(markers[1]->localPosition, KtPoint(0, 0.1f, -0.2f));
    EXPECT_EQ(markers[3]->localPosition, KtPoint(0.02f, 0.03f, -0.2f));
    EXPECT_EQ(markers[3]->referenceBody, body(2));
    // The double marker's partner is the first real marker, while the two markers of the pair
    // point at each other.
    EXPECT_EQ(MarkerPairOf(*markers[4]), markers[0]);
    EXPECT_EQ(MarkerPairOf(*markers[5]), markers[6]);
    EXPECT_EQ(MarkerPairOf(*markers[6]), markers[5]);
    EXPECT_EQ(markers[6]->localPosition, KtPoint(0, 0, -0.2f));
    EXPECT_FLOAT_EQ(markers[5]->weight, 3);

    EXPECT_EQ(model.numCameras, 6);
    EXPECT_FLOAT_EQ(model.searchData.entry3, 0.03f);
    EXPECT_EQ(model.scaleDef().realCount, 3);
    EXPECT_EQ(model.bodyScalingCount(), 1);
    EXPECT_EQ(model.sysVars[1].mode, 3); // both limits
    EXPECT_FLOAT_EQ(model.sysVars[5].guideWeight, 0.5f);
    ASSERT_NE(model.previewMotion(), nullptr);
    // The preview frame has as many values as the model has system variables, 8.
    EXPECT_EQ(model.previewMotion()->frameAt(0)->numSysVars(), 8);
}

// The full set with a quad on every body but the root: integrated as it is, and as one whose
// geometry is held and built after.
TEST_F(Integrate, ASetGivingUpItsGeometryGivesTheSameModelAndKeepsItsBodies) {
    auto withQuads = [&] {
        ProbSpecFileSet set = setOf(problem);
        // The material has to exist for the quads that refer to it; a polygon with an unknown
        // material leads to a warning, and this test expects no messages.
        set.graphicModel.addDefaultMaterial(1);
        for (int id = 1; id < set.graphicModel.bodies.count(); ++id) {
            KaPolygon quad;
            quad.materialId = 1;
            KtDArray<KaVertex> corners;
            // The corners lie in the plane x = 0.1 * id, so the bodies get different coordinates.
            // With k / 2 as an integer division, y and z run (0, 0), (1, 0), (0, 1) and (1, 1.5);
            // the last corner is raised by 0.5.
            for (int k = 0; k < 4; ++k)
                corners.append(KaVertex(0.1f * float(id), float(k & 1),
                                        float(k / 2) + 0.5f * float(k == 3)));
            quad.setVertices(corners);
            set.graphicModel.addPolygon(id, quad);
        }
        return set;
    };
    // Two equal sets are needed, because the route in two steps empties the polygons of the set it
    // is given.
    ProbSpecFileSet kept = withQuads(), held = withQuads();
    model.integrate(kept, options);
    ProbSpecModel checked, later;
    // The first step already settles names and markers, so they can be compared with the finished
    // model before any geometry is built.
    checked.integrateHoldingGeometry(held, options);
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    // The first step's scene has the bodies and no elements; the records wait for the second.
    ASSERT_TRUE(checked.holdsGeometry());
    ASSERT_TRUE(checked.hasData());
    EXPECT_EQ(names(model), names(checked));
    EXPECT_EQ(markerRows(model), markerRows(checked));
    for (int id = 1; id < checked.sceneModel()->bodies.count(); ++id)
        ASSERT_EQ(0, checked.sceneModel()->body(id)->elementCount) << id;
    // The second step needs the model that holds the geometry and the same set as the first step.
    // It fills another model, and the first one holds nothing afterwards.
    later.integrateHeldGeometry(checked, held, options);
    EXPECT_FALSE(checked.holdsGeometry());
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});

    const KagModel& a = *model.sceneModel();
    std::ostringstream written;
    a.write(written);
    {
        const ProbSpecModel* way = &later;
        ASSERT_TRUE(way->hasData());
        EXPECT_EQ(names(model), names(*way));
        EXPECT_EQ(names(*way)[1], "Pelvis");
        EXPECT_EQ(markerRows(model), markerRows(*way));
        EXPECT_EQ(model.sysVarCount(), way->sysVarCount());
        const KagModel& b = *way->sceneModel();
        ASSERT_EQ(a.bodies.count(), b.bodies.count());
        for (int id = 1; id < a.bodies.count(); ++id) {
            // Stops the test here on a missing body, before the lines below follow either pointer.
            ASSERT_TRUE(a.body(id) && b.body(id)) << id;
            EXPECT_EQ(1, a.body(id)->elementCount) << id;
            EXPECT_EQ(a.body(id)->elementCount, b.body(id)->elementCount) << id;
            const KtDArray<float>& x = a.body(id)->normalArray;
            const KtDArray<float>& y = b.body(id)->normalArray;
            // Equal counts must be certain before the memory comparison, which reads as many
            // floats from the second array as the first one has.
            ASSERT_EQ(x.count(), y.count()) << id;
            // Comparing bytes leaves no tolerance: even 0 and -0 would differ, so both routes have
            // to arrive at the same bits.
            EXPECT_EQ(0, std::memcmp(x.items(), y.items(), sizeof(float) * size_t(x.count())))
                << id;
        }
        std::ostringstream other;
        b.write(other);
        EXPECT_EQ(written.str(), other.str());
    }
    // The given-up set keeps what the rest of the load reads: bodies and materials.
    EXPECT_TRUE(held.graphicModel.polygons.empty());
    EXPECT_EQ(kept.graphicModel.numBodies(), held.graphicModel.numBodies());
    EXPECT_EQ(kept.graphicModel.materials.count(), held.graphicModel.materials.count());
    // One quad for each body but the root, 5 - 1 = 4, still there after the integration in one
    // step.
    EXPECT_EQ(kept.graphicModel.bodies.count() - 1, int(kept.graphicModel.polygons.size()));
}

// A polygon whose material the model does not have: the first of the two steps warns as the
// one-step integration does, before the problem open would be given up, and the second
// repeats no more than those; the scenes are the same.
TEST_F(Integrate, TheFirstOfTwoStepsReportsWhatTheIntegrationReports) {
    auto withMissingMaterial = [&] {
        ProbSpecFileSet set = setOf(problem);
        KaPolygon triangle;
        // No material 7 is added to the set, which gives exactly one warning. The triangle itself
        // is ordinary, with corners (0, 0), (1, 1) and (2, 0) at z = 0.5.
        triangle.materialId = 7;
        KtDArray<KaVertex> corners;
        for (int k = 0; k < 3; ++k)
            corners.append(KaVertex(float(k), float(k == 1), 0.5f));
        triangle.setVertices(corners);
        set.graphicModel.addPolygon(1, triangle);
        return set;
    };
    ProbSpecFileSet once = withMissingMaterial(), held = withMissingMaterial();
    model.integrate(once, options);
    // Taking the messages also empties the list, so the next comparison sees only what the first
    // of the two steps reports.
    const std::vector<std::string> warnings = takeInOrder();
    ASSERT_EQ(warnings.size(), 1u);
    ProbSpecModel checked, later;
    checked.integrateHoldingGeometry(held, options);
    EXPECT_EQ(takeInOrder(), warnings);
    later.integrateHeldGeometry(checked, held, options);
    const std::vector<std::string> repeated = takeInOrder();
    // The second step may repeat a warning or stay silent; with no messages the loop has nothing
    // to check and passes.
    for (const std::string& message : repeated)
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), message), warnings.end()) << message;
    std::ostringstream a, b;
    model.sceneModel()->write(a);
    later.sceneModel()->write(b);
    EXPECT_EQ(a.str(), b.str());
}

TEST_F(Integrate, AUsedModelIsEmptiedFirst) {
    model.integrate(setOf(problem), options);
    SmallProblem other;
    other.probDef.removeBody("Arm");
    other.probDef.artificialMarkers.deleteAll();
    ProbSpecFileSet set = setOf(other);
    // With an empty timestamp the set counts as having no scale file. The Temp marker and the body
    // scaling of the first integration must then be gone, not carried over.
    set.probSpec.scaleDef = KtFileTimestamp();
    model.integrate(set, options);
    // The first integration gave 7 markers. Without the Temp marker and the two of the pair, the
    // three real ones and the double marker remain.
    EXPECT_EQ(model.markerCount(), 4);
    EXPECT_EQ(model.scaleDef().temps.count(), 0);
    EXPECT_EQ(model.bodyScalingCount(), 0);
    EXPECT_EQ(names(model)[4], "");
}

TEST_F(Integrate, MatchingByNameGivesEveryNamesakeTheName) {
    // Bodies 2 and 5 now share a name, which matching by name has to cope with, as no graphics id
    // decides between them.
    problem.graphic.createBody(5, 0, "Thigh", KtCoordSystem());
    model.integrate(setOf(problem, KhProbSpec::kMatchBodyName), options);
    EXPECT_EQ(names(model), (std::vector<std::string>{"ReferenceSystemZero", "Pelvis", "Thigh",
                                                      "Shin", "Arm", "Thigh"}));
    // Markers on Thigh sit on the namesake of the lowest id.
    EXPECT_EQ(listed(model.markers())[1]->body, body(2));
}

TEST_F(Integrate, MembershipClimbsToTheAncestors) {
    // Only Shin matches a scene body; Thigh and Pelvis join under their model names, and
    // without problem-definition bodies of those names they get default body maps.
    const char* unmatched[] = {"Hips", "Upper", "Limb"};
    // Graphics id -1 matches no scene body. The fourth body map keeps its id, and it is the one
    // that belongs to Shin.
    for (int i = 0; i < 3; ++i) {
        problem.probDef.bodyMaps[i]->name = unmatched[i];
        problem.probDef.bodyMaps[i]->graphicsId = -1;
    }
    model.integrate(setOf(problem), options);
    EXPECT_EQ(names(model),
              (std::vector<std::string>{"ReferenceSystemZero", "Pelvis", "Thigh", "Shin", ""}));
    // In the full set the pelvis has system variable 1 for its x translation; here it joined only
    // as an ancestor of Shin, so its map is a default one.
    EXPECT_FALSE(model.unlockedBodyMap(body(1))->hasTranslation());
}

TEST_F(Integrate, GraphicsIdsBeyondTheSceneMatchNothing) {
    // The scene has bodies 0 to 4, so 40 lies past the end and -3 before the start. Neither may be
    // used as an index, and both bodies simply stay unmatched.
    problem.probDef.bodyMaps[3]->graphicsId = 40;
    problem.probDef.bodyMaps[2]->graphicsId = -3;
    model.integrate(setOf(problem), options);
    EXPECT_EQ(names(model),
              (std::vector<std::string>{"ReferenceSystemZero", "Pelvis", "Thigh", "", ""}));
    // Markers on the bodies that found no scene body are global.
    const std::vector<MarkerRow> rows = markerRows(model);
    EXPECT_EQ(rows[2].body, "-");
    // Shin's record goes with its match: scene body 3 has none now, although the problem still
    // describes it.
    EXPECT_EQ(model.typeOneInfo(body(3)), nullptr);
}

TEST_F(Integrate, LimitsOfVariablesNotInUseAreReported) {
    // The problem has 8 system variables, so neither 12 nor 20 exists. Both ids are expected in a
    // single message, and the limits of existing variables still apply.
    KhSysVarLimit stray(20), other(12);
    stray.mode = other.mode = KhSysVarLimit::kUpper;
    problem.limits.addLimit(other);
    problem.limits.addLimit(stray);
    model.integrate(setOf(problem), options);
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{
                                 "The following system variables were in the limits file but "
                                 "not in the problem definition: 12 20"});
    EXPECT_EQ(model.sysVars[1].mode, 3); // both limits
}

TEST_F(Integrate, WithoutApplyMotionAlwaysNoPreviewMotion) {
    // With the default options the full set does get a preview motion, so the null result comes
    // from this switch alone.
    options.applyMotionAlways = false;
    model.integrate(setOf(problem), options);
    EXPECT_EQ(model.previewMotion(), nullptr);
}

TEST_F(Integrate, ADoubleMarkerFindsAPartnerAddedAfterIt) {
    // First Field ID 6 is the last marker in the list, which is added after the double marker. The
    // partner can therefore be found only once the markers are all there.
    problem.probDef.doubleMarkers[0]->doubleId = 6; // the second marker of the pair
    KhPDDDoubleMarker* lost = new KhPDDDoubleMarker;
    lost->id = 7;
    lost->body = "Arm";
    lost->doubleId = 30;
    problem.probDef.doubleMarkers.append(lost);
    model.integrate(setOf(problem), options);
    const std::vector<TempMarker*> markers = listed(model.markers());
    // The extra double marker takes position 5 and moves the pair to 6 and 7. Position 7 thus has
    // First Field ID 6, the partner asked for, while 30 exists nowhere and leaves the other
    // without a partner.
    EXPECT_EQ(MarkerPairOf(*markers[4]), markers[7]);
    EXPECT_EQ(MarkerPairOf(*markers[5]), nullptr);
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{
                                 "The partner 30 of double marker 7 is not in the problem "
                                 "definition."});
}

TEST_F(Integrate, MarkersOnUnknownBodiesAreGlobal) {
    problem.probDef.realMarkers[0]->body = "Nowhere";
    problem.scaleDef.temps[0].bodyName = "Nowhere";
    problem.scaleDef.temps[0].relativeBodyName = "Nowhere";
    model.integrate(setOf(problem), options);
    const std::vector<TempMarker*> markers = listed(model.markers());
    EXPECT_EQ(markers[0]->body, nullptr);
    EXPECT_EQ(markers[3]->body, nullptr);
    // An unknown reference body falls back to the root, whereas an unknown marker body stays null.
    EXPECT_EQ(markers[3]->referenceBody, body(0));
}

// A model of a root-only scene holding n real markers with the First Field IDs 1 ... n.
void addRealMarkers(ProbSpecModel& model, int n) {
    ProbSpecFileSet set;
    set.graphicModel.addReferenceSystemZero();
    set.probSpec.model = KtFileTimestamp("m");
    model.integrate(set, AppOptions());
    KtDArray<KhPDDRealMarker*> reals;
    for (int i = 0; i < n; ++i) {
        reals.append(new KhPDDRealMarker);
        reals[i]->id = i + 1;
    }
    model.addRealMarkersFrom(reals);
    // The records stay the property of this function: the model is used after they are deleted, so
    // it must not depend on them.
    reals.deleteAll();
}

TEST(AssignScaleIds, TakesTheSmallestFreeIdInListOrder) {
    struct Case {
        const char* name;
        std::vector<int> before, after;
    };
    // Markers are renumbered one after another against the ids held at that moment, a marker's own
    // old id included. From 5, 1, 0 the first takes 2, which frees 5; the second finds 1 and 2
    // held and takes 3, which frees 1; the third takes 1. From 0, 2, 0 the results are 1, then 3
    // as 2 is still its own, then 2.
    const Case cases[] = {
        {"AllNew", {0, 0, 0}, {1, 2, 3}},
        {"HeldIdsCount", {0, 2, 0}, {1, 3, 2}},
        {"AMarkersOwnIdCounts", {1}, {2}},
        {"NegativeIdsDoNotCount", {-1, 0}, {1, 2}},
        {"FreedIdsAreTakenAgain", {5, 1, 0}, {2, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbSpecModel model;
        addRealMarkers(model, int(c.before.size()));
        std::vector<TempMarker*> markers = listed(model.markers());
        // Sets the starting ids of the case over whatever the markers received when they were
        // added.
        for (size_t i = 0; i < markers.size(); ++i)
            markers[i]->setScaleId(c.before[i]);
        model.assignScaleIds();
        std::vector<int> ids;
        for (TempMarker* m : markers)
            ids.push_back(m->scaleId());
        EXPECT_EQ(ids, c.after);
    }
}

TEST(AssignScaleIds, IdsEndAt999) {
    ProbSpecModel model;
    // Two markers more than there are ids. Position 998 is the 999th marker and takes the last id,
    // and the two after it get -1, a value that does not count as held.
    addRealMarkers(model, 1001);
    model.assignScaleIds();
    const std::vector<TempMarker*> markers = listed(model.markers());
    EXPECT_EQ(markers[998]->scaleId(), 999);
    EXPECT_EQ(markers[999]->scaleId(), -1);
    EXPECT_EQ(markers[1000]->scaleId(), -1);
}

} // namespace
