// Loading member files, integrating them into a model and generating the members again gives
// back what was read, so that an unedited specification saves nothing.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>

#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "probdata/KhScaleDefData.h"
#include "solver/testsupport/KpSyntheticBody.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "FileSetTestSupport.h"

using namespace filesettest;
using testsupport::ScratchDir;
using testsupport::takeInOrder;

namespace {

std::string scaleDefText(const KhScaleDefData& sd, const KhProbDefData& probDef) {
    KtOSStream out;
    EXPECT_TRUE(sd.write(out, probDef));
    return out.text();
}

// A problem of the synthetic body, written with a graphic model whose body ids follow the
// problem definition's graphics ids.
SmallProblem syntheticProblem(const solvertest::SyntheticOptions& options) {
    solvertest::SyntheticBody body(options);
    SmallProblem p;
    p.graphic.clear();
    p.graphic.addReferenceSystemZero();
    for (int i = 0; i < body.probDef.bodyMaps.count(); ++i) {
        const KhPDDBodyMap* b = body.probDef.bodyMaps[i];
        const KhPDDBodyMap* parent = body.probDef.findBodyMap(b->parent.chars());
        p.graphic.createBody(b->graphicsId, parent ? parent->graphicsId : 0, b->name.chars(),
                             body.bodyDef.bodies[i]->base);
    }
    p.probDef = body.probDef;
    p.bodyDef = body.bodyDef;
    p.limits = body.limits;
    p.search = body.search;
    p.scaleDef = KhScaleDefData();
    return p;
}

struct RoundTrip {
    const char* name;
    std::function<SmallProblem()> make;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class ProbSpecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ProbSpecRoundTrip, GeneratesWhatWasRead) {
    KtDefaultMessageList.clear();
    ScratchDir dir;
    MemberPaths paths(dir);
    const SmallProblem problem = GetParam().make();
    writeProblem(problem, paths);
    ProbSpecFileSet loaded;
    loaded.loadFiles(specFor(paths));
    ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
    KtDefaultMessageList.clear();

    AppOptions options;
    ProbSpecModel model;
    model.integrate(loaded, options);
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    ASSERT_TRUE(model.hasData());
    std::unique_ptr<ProbSpecFileSet> generated(model.toFileSet());
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    EXPECT_TRUE(generated->probSpec.isEmpty());

    EXPECT_TRUE(generated->probDef == loaded.probDef);
    EXPECT_EQ(generated->probDef.fixMarkers.count(), loaded.probDef.fixMarkers.count());
    ASSERT_EQ(generated->probDef.globalDirectionMarkers.count(),
              loaded.probDef.globalDirectionMarkers.count());
    for (int i = 0; i < loaded.probDef.globalDirectionMarkers.count(); ++i)
        EXPECT_TRUE(*generated->probDef.globalDirectionMarkers[i] ==
                    *loaded.probDef.globalDirectionMarkers[i]);
    EXPECT_TRUE(generated->bodyDef == loaded.bodyDef);
    EXPECT_EQ(generated->bodyDef.numCameras, loaded.bodyDef.numCameras);
    EXPECT_TRUE(generated->limits == loaded.limits);
    EXPECT_EQ(scaleDefText(generated->scaleDef, generated->probDef),
              scaleDefText(loaded.scaleDef, loaded.probDef));
    EXPECT_FLOAT_EQ(generated->searchData.entry1, loaded.searchData.entry1);
    EXPECT_EQ(generated->graphicModel.bodies.count(), loaded.graphicModel.bodies.count());
}

const RoundTrip roundTrips[] = {
    {"SmallProblem", [] { return SmallProblem(); }},
    {"WithoutScalingAndLimits",
     [] {
         SmallProblem p;
         p.scaleDef = KhScaleDefData();
         p.limits = KhSysVarLimits();
         return p;
     }},
    {"OtherPredictionTypesAndLimitsOnTheTwist",
     [] {
         SmallProblem p;
         p.probDef.realMarkers[0]->predictionType = 1;
         p.probDef.realMarkers[2]->predictionType = 0;
         KhSysVarLimit twist(8);
         twist.mode = KhSysVarLimit::kLower;
         twist.lower = -0.5f;
         twist.lowerWeight = 3;
         twist.lowerWeightGiven = true;
         p.limits.addLimit(twist);
         return p;
     }},
    {"BaseMatricesUnlikeTheGraphicModel",
     [] {
         SmallProblem p;
         KtCoordSystem turned;
         turned.setRotationZ(0.3f);
         turned.setTranslation(KtPoint(0.5f, 0.25f, 2));
         p.bodyDef.bodies[1]->base = turned;
         return p;
     }},
    {"FixedMarkersOfTheBodyDefinition",
     [] {
         SmallProblem p;
         KtDArray<KhBDMarker*> fixed;
         fixed.append(new KhBDMarker(7, 0.5f, 0.25f, 0));
         p.bodyDef.setFixedMarkers(fixed);
         fixed.deleteAll();
         return p;
     }},
    {"SyntheticBody", [] { return syntheticProblem(solvertest::SyntheticOptions()); }},
    {"SyntheticBodyWithFixAndGlobalDirectionMarkers",
     [] {
         solvertest::SyntheticOptions o;
         o.extraMarkerKinds = true;
         return syntheticProblem(o);
     }},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, ProbSpecRoundTrip, ::testing::ValuesIn(roundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
