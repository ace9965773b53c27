// The editor's term and marker steps on the loaded small problem: the term dialog offered the
// first free id without touching the model, a new variable named after the transform, the
// marker dialog loaded with the right weights, and the model given copies of the dialog's
// marker (an artificial one with a fresh, linked pair) with the main window told each time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/CommonPrefix.h"
#include "editor/MotifTextInfoSteps.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaBodyMap.h"
#include "model/KaTransform.h"
#include "probdata/KhProbDefData.h"

#include "editor/tests/EditorTestSupport.h"
#include "ListTestSupport.h"

namespace {

// Drives MotifTextInfoSteps against a real ProbSpecModel holding the small problem, with the
// marker dialog and the main window replaced by recording fakes. The steps object reaches the
// outside through two callables: one adds a marker to the model, the other records what the term
// dialog is offered. In the dialog tests a marker goes from a load step into FakeDialog,
// applyMarkerDialog hands the model a copy, and FakeNotifications keeps the resulting calls in
// order. The dialog's markers and the model's copies have separate owners, which several tests
// check by comparing pointers. A table test of CommonPrefix, which needs no model, closes the
// file.
struct FakeDialog : MarkerDialogOperations {
    TempMarker* held = nullptr; // the dialog's own marker
    KtNullable<float> weight;
    int loads = 0;
    // Only stores the pointer and does not free a marker held before, so a dialog that owns its
    // marker needs deleteMarker before the next load.
    void setMarker(TempMarker* marker, const KtNullable<float>& w) override {
        held = marker;
        weight = w;
        ++loads;
    }
    TempMarker* marker(KtNullable<float>* w) override {
        *w = weight;
        return held;
    }
    // The pair is deleted first because it is reached through the held marker. Clearing the
    // pointer makes a second call do nothing, which the Steps destructor relies on after a test
    // has already deleted the marker.
    void deleteMarker() override {
        if (held)
            delete MarkerPairOf(*held);
        delete held;
        held = nullptr;
    }
};

struct FakeNotifications : MarkerNotifications {
    // Both kinds of call go into one vector, so a test can check their order relative to each
    // other.
    std::vector<std::pair<std::string, TempMarker*>> calls;
    void setCurrentMarker(TempMarker* m) override { calls.push_back({"setCurrentMarker", m}); }
    void markerChanged(TempMarker* m) override { calls.push_back({"markerChanged", m}); }
};

class Steps : public ::testing::Test {
protected:
    void SetUp() override {
        listtest::loadSmallProblem(model);
        steps.setModel(&model);
    }
    // Freed here and not at the end of each test, so that an ASSERT that leaves a test early does
    // not leak the marker. The members are still alive while this body runs.
    ~Steps() override { dialog.deleteMarker(); }

    // A one-term combination of variable 2 appended to the body's transforms.
    KaUnlockedTransform* appendCombination(KagBody* body) {
        KtDArray<int> ids;
        ids.append(2);
        KtDArray<float> coefficients;
        coefficients.append(1.0f);
        // Ids and coefficients are matched by index, here 1.0 times variable 2. The body passed in
        // must have a transform map, since the next line uses it unchecked.
        KaUnlockedTransform* combination = KaUnlockedTransform::createComb(6, ids, coefficients, 0);
        model.unlockedBodyMap(body)->append(combination);
        return combination;
    }

    ProbSpecModel model;
    SysVarList offered;
    int offeredId = -1;
    int termDialogs = 0;
    // The callables capture the fixture, so they act on the model and the recording members above
    // at the time of the call.
    MotifTextInfoSteps steps{[this](TempMarker* m, const KtNullable<float>& w) {
                                 model.addMarker(m, w);
                             },
                             [this](const SysVarList& vars, int id) {
                                 offered = vars;
                                 offeredId = id;
                                 ++termDialogs;
                             }};
    FakeDialog dialog;
    FakeNotifications told;
};

TEST_F(Steps, AppendTermOffersTheFirstFreeIdWithoutTouchingTheModel) {
    // Makes a gap among the used ids, so the first free id is 5 and not the one after the last
    // variable.
    model.sysVars.remove(5);
    ASSERT_FALSE(model.isSysVarValid(5));
    steps.appendTerm(nullptr);
    ASSERT_EQ(termDialogs, 1);
    EXPECT_EQ(offeredId, 5);
    EXPECT_TRUE(offered.isValid(5));
    EXPECT_TRUE(offered.isValid(8));
    EXPECT_FALSE(model.isSysVarValid(5));
    // With every id in use the next id past the table is offered.
    model.sysVars.ensure(5);
    steps.appendTerm(nullptr);
    // elementCount is the size of the table and sysVarCount the number of variables in it. The
    // count staying at 8 shows that offering an id creates nothing.
    EXPECT_EQ(offeredId, model.sysVars.elementCount());
    EXPECT_EQ(model.sysVarCount(), 8);
}

TEST_F(Steps, AddTermCreatesOnlyANewVariableNamedAfterTheTransform) {
    KagBody* thigh = listtest::bodyNamed(model, "Thigh");
    KaUnlockedTransform* combination = appendCombination(thigh);
    // Variable 3 exists already, so the count stays at 8 and only the term is added, at index 1
    // behind the combination's first term at index 0.
    steps.addTermToTransform(combination, thigh->id(), 3, 0.5f);
    EXPECT_EQ(model.sysVarCount(), 8);
    ASSERT_EQ(combination->sysVarComb()->numTerms(), 2);
    EXPECT_EQ(combination->sysVarComb()->termId(1), 3);
    EXPECT_FLOAT_EQ(combination->sysVarComb()->termCoefficient(1), 0.5f);

    // Variable 9 does not exist yet, so this call creates it as well as the term.
    steps.addTermToTransform(combination, thigh->id(), 9, -1.0f);
    EXPECT_EQ(model.sysVarCount(), 9);
    const std::string description = model.sysVarDescription(9).chars();
    EXPECT_EQ(description,
              std::string(FormatBodyTransformName(model, thigh->id(), *combination, false).chars()) +
                  " term");
    EXPECT_EQ(description.find("Thigh"), 0u);
    EXPECT_EQ(combination->sysVarComb()->numTerms(), 3);
    // Variable 3 also became a term above but keeps its own description; only a newly created
    // variable is named after the transform.
    EXPECT_EQ(std::string(model.sysVarDescription(3).chars()), "Pelvis z");
}

// A new term's variable is named after a body of any length in a description the problem
// definition file takes: cut to its 75 characters, so that Save All Changes is not refused.
TEST_F(Steps, AddTermOnABodyWithALongNameMakesADescriptionTheFileTakes) {
    KagBody* thigh = listtest::bodyNamed(model, "Thigh");
    const std::string longName = "Thigh" + std::string(60, 'L');
    thigh->setName(longName.c_str());
    KaUnlockedTransform* combination = appendCombination(thigh);
    const std::string made =
        std::string(FormatBodyTransformName(model, thigh->id(), *combination, false).chars()) +
        " term";
    // The body name has 5 + 60 = 65 characters and the suffix adds 5, so the transform's own text
    // must bring at least 6 more. Without that nothing would be cut and the test would prove
    // nothing.
    ASSERT_GT(made.size(), 75u);
    steps.addTermToTransform(combination, thigh->id(), 9, 1.0f);
    const KtStr description = model.sysVarDescription(9);
    EXPECT_EQ(KhSysVarDescriptionProblem(description), nullptr) << description.chars();
    // The cut falls at the end, so the body name stays whole at the front.
    EXPECT_EQ(std::string(description.chars()), made.substr(0, 75));
}

TEST_F(Steps, LoadingPassesTheMarkersWeight) {
    RealMarker* real = nullptr;
    TempMarker* temp = nullptr;
    for (TempMarker* m : editortest::listed(model.markers())) {
        // The cast to RealMarker below depends on type code 0 meaning a real marker. The first
        // marker of each kind is kept.
        if (!real && m->typeCode() == 0)
            real = static_cast<RealMarker*>(m);
        if (!temp && m->typeCode() == 3)
            temp = m;
    }
    ASSERT_TRUE(real && temp);
    // The override is tied to the marker by its scale id, not by its address, so a load step has
    // to look it up in the model.
    KhScaleDefData::RealWeightOverride_t o;
    o.markerId = real->scaleId();
    o.weight = 4.0f;
    model.addRealWeightOverride(o);

    // A separate dialog, because these markers belong to the model or the stack: the fixture's
    // dialog deletes what it holds at the end.
    FakeDialog probe;
    steps.loadNewMarker(&probe, real);
    // The weight is null although an override of 4.0 exists: loading as new does not look it up,
    // while loadMarker does.
    EXPECT_TRUE(probe.weight.isNull);
    steps.loadMarker(&probe, real);
    EXPECT_EQ(probe.weight, KtNullable<float>(4.0f));
    steps.loadMarker(&probe, temp);
    EXPECT_EQ(probe.weight, KtNullable<float>(temp->weight));
    RealMarker copy(*real);
    // The dialog holds the copy, while the weight is that of the original's override.
    steps.loadMarkerCopy(&probe, real, &copy);
    EXPECT_EQ(probe.held, &copy);
    EXPECT_EQ(probe.weight, KtNullable<float>(4.0f));
    EXPECT_EQ(probe.loads, 4);
}

TEST_F(Steps, CreatingAnArtificialMarkerAddsALinkedPairWithFreshIds) {
    ArtificialMarker* marker = new ArtificialMarker;
    ArtificialMarker* pair = new ArtificialMarker;
    SetMarkerPair(*marker, pair);
    SetMarkerPair(*pair, marker);
    model.assignNewMarkerIds(marker);
    const int scaleId = marker->scaleId();
    // The pair gets the marker's scale id on purpose, so that the differing ids checked below can
    // only come from a fresh id given while applying.
    pair->setScaleId(scaleId);
    // From here the dialog owns both markers; the fixture's destructor frees the pair through the
    // link.
    steps.loadNewMarker(&dialog, marker);
    const int before = model.markerCount();
    steps.applyMarkerDialog(&dialog, &told, 0, &model);
    ASSERT_EQ(model.markerCount(), before + 2);
    ASSERT_EQ(told.calls.size(), 3u);
    EXPECT_EQ(told.calls[0].first, "markerChanged");
    EXPECT_EQ(told.calls[1].first, "markerChanged");
    EXPECT_EQ(told.calls[2].first, "setCurrentMarker");
    TempMarker* added = told.calls[0].second;
    TempMarker* addedPair = told.calls[1].second;
    EXPECT_EQ(told.calls[2].second, added);
    EXPECT_NE(added, marker);
    EXPECT_NE(addedPair, pair);
    EXPECT_EQ(MarkerPairOf(*added), addedPair);
    EXPECT_EQ(MarkerPairOf(*addedPair), added);
    EXPECT_EQ(added->scaleId(), scaleId);
    EXPECT_NE(addedPair->scaleId(), added->scaleId());
    // The dialog's own pair still belongs to the dialog.
    EXPECT_EQ(MarkerPairOf(*marker), pair);
}

TEST_F(Steps, EditingGivesTheModelACopyAndSetsOnlyARealMarkerCurrent) {
    struct Case {
        const char* name;
        TempMarker* marker;
        bool becomesCurrent;
    };
    RealMarker* real = new RealMarker;
    model.assignNewMarkerIds(real);
    const Case cases[] = {{"real", real, true}, {"temporary", new TempMarker, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told.calls.clear();
        steps.loadNewMarker(&dialog, c.marker);
        const int before = model.markerCount();
        steps.applyMarkerDialog(&dialog, &told, 1, &model);
        EXPECT_EQ(model.markerCount(), before + 1);
        // If the model held the dialog's own pointer, deleteMarker below would leave it with a
        // dangling marker.
        for (TempMarker* m : editortest::listed(model.markers()))
            EXPECT_NE(m, c.marker);
        ASSERT_EQ(told.calls.size(), 1u);
        EXPECT_EQ(told.calls[0].first, "setCurrentMarker");
        // A temporary marker still causes a setCurrentMarker call, but with null.
        EXPECT_EQ(told.calls[0].second != nullptr, c.becomesCurrent);
        // The dialog deletes its own marker; the model's copy lives on.
        dialog.deleteMarker();
    }
    // Without a main window nothing is told, and nothing breaks.
    steps.loadNewMarker(&dialog, new TempMarker);
    steps.applyMarkerDialog(&dialog, nullptr, 0, &model);
}

TEST(CommonPrefix, LongestSharedBeginning) {
    struct Case {
        std::vector<const char*> names;
        const char* prefix;
    };
    // The comparison goes by character, not by word: "Pelvis rotation" and "Pelvis rotX" share
    // "Pelvis rot". A single name is its own prefix, and no names give an empty one.
    const Case cases[] = {
        {{"left knee", "left hip"}, "left "},
        {{"Pelvis rotation", "Pelvis rotX"}, "Pelvis rot"},
        {{"alone"}, "alone"},
        {{"knee", "hip"}, ""},
        {{"left knee", "left"}, "left"},
        {{"left", "left knee"}, "left"},
        {{"", "x"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        KtDArray<KtStr> names;
        for (const char* n : c.names)
            names.append(KtStr(n));
        EXPECT_EQ(std::string(CommonPrefix(names).charsOrEmpty()), c.prefix)
            << (c.names.empty() ? "(none)" : c.names[0]);
    }
}

} // namespace
