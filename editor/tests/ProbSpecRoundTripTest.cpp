// Loading member files, integrating them into a model and generating the members again gives
// back what was read, so that an unedited .psp saves nothing.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>

#include "CommittedFixture.h"
#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/testsupport/FixtureProblems.h"
#include "probdata/KhScaleDefData.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "solver/testsupport/KpSyntheticBody.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "FileSetTestSupport.h"

using namespace filesettest;
using testsupport::ScratchDir;
using testsupport::takeInOrder;

namespace {

// Gives the scale data in the form it is saved in, for comparison as text. write() needs the
// problem definition as well, so each side must be paired with its own: generated with generated,
// loaded with loaded. A failed write marks the test as failed and still returns whatever was
// written.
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
    // SmallProblem arrives filled with content of its own, so the scene is emptied before it is
    // rebuilt, and the assignments below replace the other parts. The scale data is reset because
    // the synthetic body supplies none.
    p.graphic.clear();
    p.graphic.addReferenceSystemZero();
    for (int i = 0; i < body.probDef.bodyMaps.count(); ++i) {
        const KhPDDBodyMap* b = body.probDef.bodyMaps[i];
        // The parent is stored by name. A name without a body map gives null, and the body is then
        // hung under id 0, which addReferenceSystemZero() has to have provided.
        const KhPDDBodyMap* parent = body.probDef.findBodyMap(b->parent.chars());
        // bodyMaps[i] and bodies[i] are taken to describe the same body, so both definitions must
        // list their bodies in the same order.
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

// One parameterised case. make is a function rather than a finished problem, so the problem is
// built while its test runs and not during static initialisation. name becomes part of the test
// name, so it must be unique and consist of letters, digits or underscores.
struct RoundTrip {
    const char* name;
    std::function<SmallProblem()> make;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class ProbSpecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Writes the problem to a scratch directory, loads it, puts it through the model and compares what
// toFileSet() generates with what was loaded. The reference is the loaded set, not the problem in
// memory, so rounding on the way through the text files does not count as a difference.
TEST_P(ProbSpecRoundTrip, GeneratesWhatWasRead) {
    // The message list is shared by the whole process; leftovers of an earlier test would
    // otherwise turn up in the checks below.
    KtDefaultMessageList.clear();
    ScratchDir dir;
    MemberPaths paths(dir);
    const SmallProblem problem = GetParam().make();
    writeProblem(problem, paths);
    ProbSpecFileSet loaded;
    loaded.loadFiles(specFor(paths));
    ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
    // Loading may leave messages that are not errors. They are dropped here so that the next
    // checks see those of integrate() and toFileSet() alone.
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
    // Stops the test on a difference, because the loop indexes both arrays by the loaded count.
    // The elements are pointers, so they are dereferenced to compare the markers and not their
    // addresses.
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
         // Variable 8 is the last one SmallProblem has (the include test below counts 9 after
         // adding one). Just the lower side is limited, and the weight is set together with its
         // lowerWeightGiven flag.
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
         // The scene keeps its own placement of the body, so the two files disagree on purpose:
         // the generated definition has to return this matrix and not one taken from the graphic
         // model.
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
         // Frees the marker made above, so setFixedMarkers() must have taken a copy; p is returned
         // after this.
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

// Appends the texts of a report tree to out, a node before its children and siblings in order. A
// node with a null text adds nothing but its children are still visited, so a report without
// findings gives an empty list when its root has no text.
void collect(const StrTree& tree, std::vector<std::string>& out) {
    if (!tree.text().isNull())
        out.push_back(tree.text().chars());
    KtDLListReadCursor cursor(tree.children());
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        collect(*static_cast<const StrTree*>(cursor.data()), out);
}

// The generated problems, opened through their ".psp" as File > Open does.
class GeneratedProblemRoundTrip : public ::testing::TestWithParam<editortest::FixtureSize> {};

} // namespace

namespace editortest {
// Argument-dependent lookup finds PrintTo in the namespace of the type, so it has to live in
// editortest; in the unnamed namespace gtest would not see it.
void PrintTo(FixtureSize size, std::ostream* os) {
    *os << fixtureSizeName(size);
}
} // namespace editortest

namespace {

TEST_P(GeneratedProblemRoundTrip, GeneratesWhatWasRead) {
    KtDefaultMessageList.clear();
    ScratchDir dir;
    std::string psp;
    ASSERT_TRUE(editortest::writeFixtureProblem(GetParam(), dir.path(), "fixture", &psp))
        << testsupport::takeJoinedMessages();
    KhProbSpec spec;
    spec.readFile(psp.c_str(), nullptr);
    ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
    spec.updateFileTimes();
    ProbSpecFileSet loaded;
    loaded.loadFiles(spec);
    ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
    KtDefaultMessageList.clear();
    ProbSpecModel model;
    model.integrate(loaded, AppOptions());
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    std::unique_ptr<ProbSpecFileSet> generated(model.toFileSet());
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    EXPECT_TRUE(generated->probDef == loaded.probDef);
    EXPECT_TRUE(generated->bodyDef == loaded.bodyDef);
    EXPECT_EQ(generated->bodyDef.numCameras, loaded.bodyDef.numCameras);
    EXPECT_TRUE(generated->limits == loaded.limits);
    EXPECT_EQ(scaleDefText(generated->scaleDef, generated->probDef),
              scaleDefText(loaded.scaleDef, loaded.probDef));
}

INSTANTIATE_TEST_SUITE_P(Sizes, GeneratedProblemRoundTrip,
                         // The large one takes half a minute under the sanitizers and
                         // adds no kind of record.
                         ::testing::Values(editortest::FixtureSize::Small,
                                           editortest::FixtureSize::Typical),
                         [](const ::testing::TestParamInfo<editortest::FixtureSize>& info) {
                             return std::string(editortest::fixtureSizeName(info.param));
                         });

// The committed fixture files: what the model generates writes out byte for byte as the files
// it was loaded from, so saving an unedited .psp has nothing to write.
TEST(ProbSpecRoundTripFixture, GeneratedMembersWriteTheSameBytes) {
    KtDefaultMessageList.clear();
    const std::string dir = testsupport::testData("small");
    const KhProbSpec spec = editortest::committedSmallSpec();
    ProbSpecFileSet loaded;
    loaded.loadFiles(spec);
    ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
    ProbSpecModel model;
    model.integrate(loaded, AppOptions());
    std::unique_ptr<ProbSpecFileSet> generated(model.toFileSet());
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    KtOSStream probDef, bodyDef, limits;
    generated->probDef.write(probDef);
    generated->bodyDef.write(bodyDef, &generated->probDef);
    generated->limits.write(limits);
    EXPECT_EQ(std::string(probDef.text()), testsupport::readWhole(dir + "/p.pdf"));
    EXPECT_EQ(std::string(bodyDef.text()), testsupport::readWhole(dir + "/p.bdf"));
    EXPECT_EQ(scaleDefText(generated->scaleDef, generated->probDef),
              testsupport::readWhole(dir + "/p.sdf"));
    EXPECT_EQ(std::string(limits.text()), testsupport::readWhole(dir + "/p.lmt"));
}

// A problem definition that includes another: the model holds the merged records, and the
// generated definition holds them without the INCLUDE entry (the saver writes that back).
TEST(ProbSpecRoundTripIncludes, TheModelHoldsTheMergedRecords) {
    KtDefaultMessageList.clear();
    ScratchDir dir;
    MemberPaths paths(dir);
    SmallProblem problem;
    problem.graphic.createBody(5, 0, "Tail", placedAt(0, -0.2f, 0.9f));
    KhProbDefData sub;
    KtDArray<KhPDDSysVar*> vars;
    vars.append(new KhPDDSysVar(1, "Tail rz"));
    sub.setSysVars(vars);
    vars.deleteAll();
    sub.addBodyMap("Tail", KhReferenceSystemZero, 1)->setMappingSysVar(5, 1);
    const std::string subPath = dir.file("tail.pdf");
    ASSERT_TRUE(sub.writeFile(subPath.c_str()));
    // In the included file Tail is entered with id 1 and uses variable 1. After the merge it is
    // found on scene body 5, which is 1 plus the 4 passed here, and its variable is number 9,
    // following the 8 the main definition already has.
    problem.probDef.addInclude(subPath.c_str(), KtStr(), 4, -1);
    KhBDBody tail;
    tail.name = "Tail";
    problem.bodyDef.addBody(tail);
    writeProblem(problem, paths);

    ProbSpecFileSet loaded;
    loaded.loadFiles(specFor(paths));
    ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
    KtDefaultMessageList.clear();
    ASSERT_EQ(loaded.probDef.bodyMaps.count(), 5);
    ProbSpecModel model;
    model.integrate(loaded, AppOptions());
    EXPECT_EQ(testsupport::str(model.probDefBodyName(model.sceneModel()->body(5))), "Tail");
    EXPECT_EQ(model.sysVarCount(), 9);
    std::unique_ptr<ProbSpecFileSet> generated(model.toFileSet());
    EXPECT_EQ(takeInOrder(), std::vector<std::string>{});
    EXPECT_EQ(generated->probDef.includes.count(), 0);
    EXPECT_EQ(generated->probDef.bodyMaps.count(), 5);
    EXPECT_EQ(testsupport::str(generated->probDef.bodyMaps[4]->name), "Tail");
    EXPECT_EQ(generated->probDef.bodyMaps[4]->mappings[5].code, 9);
}

// Readable files that disagree with the model or each other: the load goes through, the
// checks report, the model is built and generates its files again with its messages.
struct Hostile {
    const char* name;
    std::function<void(SmallProblem&)> spoil;
    std::vector<std::string> finding; // texts of the check report's nodes, depth first
    std::vector<std::string> messages; // of integration and generation, oldest first
    // Edits the written files, for contents the writers refuse.
    std::function<void(const MemberPaths&)> edit = nullptr;
};

// Every occurrence of `from` in the file becomes `to`.
void replaceInFile(const std::string& path, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the search text
    // is not replaced again: turning " Arm\n" into " Thigh\n", it goes on 7 characters after the
    // start of the match. from must not be empty, as an empty text matches at each position and
    // the loop would not end.
    std::string text = testsupport::readWhole(path);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    testsupport::writeWhole(path, text);
}

void PrintTo(const Hostile& c, std::ostream* os) {
    *os << c.name;
}

class HostileFiles : public ::testing::TestWithParam<Hostile> {};

// Two channels are checked separately: checkErrors() returns a tree built from the loaded files,
// while integrate() and toFileSet() report through the message list. The messages of these two are
// taken together at the end, in the order they came up.
TEST_P(HostileFiles, LoadCheckIntegrateAndGenerate) {
    KtDefaultMessageList.clear();
    ScratchDir dir;
    MemberPaths paths(dir);
    SmallProblem problem;
    GetParam().spoil(problem);
    writeProblem(problem, paths);
    // Empty in rows that leave edit out, and calling an empty std::function throws. The edit has
    // to come after writeProblem(), which would otherwise overwrite it.
    if (GetParam().edit)
        GetParam().edit(paths);
    ProbSpecFileSet loaded;
    loaded.loadFiles(specFor(paths));
    ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
    KtDefaultMessageList.clear();
    std::vector<std::string> report;
    collect(loaded.checkErrors(), report);
    EXPECT_EQ(report, GetParam().finding);

    ProbSpecModel model;
    model.integrate(loaded, AppOptions());
    ASSERT_TRUE(model.hasData());
    std::unique_ptr<ProbSpecFileSet> generated(model.toFileSet());
    EXPECT_EQ(takeInOrder(), GetParam().messages);
}

// Each row is expected to load without an error. In the first, Shin points at scene body 40, which
// does not exist: the check report names the body, and 3 markers cannot be written. In
// DoublePartnerMissing the check report stays empty, and the missing partner 9 shows up in the
// messages instead.
const Hostile hostileFiles[] = {
    {"GraphicsIdBeyondTheScene",
     [](SmallProblem& p) { p.probDef.bodyMaps[3]->graphicsId = 40; },
     {"Errors", "PROBDEF Errors", "Bodies",
      "The Following Bodies are not in the Graphic Model; their markers would be lost on saving",
      "Shin (graphics id 40)", "ID: 3,\tbodyname:\"Shin\"",
      "ID: 5  bodyname:\"Arm\",  ID2: 6  bodyname:\"Shin\""},
     {"There were 3 markers that could not be written to the problem definition."}},
    {"UnknownMarkerBodies",
     [](SmallProblem& p) {
         // A real marker and a temp marker name a body that this problem does not define. Both
         // appear in the check report, under different definitions, yet the message counts 1
         // marker.
         p.probDef.realMarkers[1]->body = "Tail";
         p.scaleDef.temps[0].bodyName = "Tail";
     },
     {"Errors", "PROBDEF Errors", "Markers", "Invalid Real marker body names",
      "ID: 2,\tbodyname:\"Tail\"", "SCALEDEF Errors",
      "The Following Temp markers reference bodies that aren't in the Problem Definition", "4"},
     {"There were 1 markers that could not be written to the problem definition."}},
    {"DoublePartnerMissing",
     [](SmallProblem& p) { p.probDef.doubleMarkers[0]->doubleId = 9; },
     {},
     {"The partner 9 of double marker 4 is not in the problem definition.",
      "There were 1 markers that could not be written to the problem definition."}},
    // The problem definition and graphic model readers refuse repeated names; the body
    // definition's reach the checks.
    {"RepeatedBodyNames", [](SmallProblem&) {},
     {"Errors", "BODYDEF Errors", "Bodies", "Duplicate body names", "Thigh", "Thigh"},
     {},
     [](const MemberPaths& paths) { replaceInFile(paths.bodyDef, " Arm\n", " Thigh\n"); }},
    {"MarkerIdsAtTheCeiling",
     [](SmallProblem& p) {
         // The ids change in both definitions alike so that their real markers still match. The
         // double marker's partner has to follow, or the case would also report a missing partner
         // as DoublePartnerMissing does. Id 1000 still loads, integrates and generates without a
         // message; the findings concern just the numbering.
         const int ids[] = {998, 999, 1000};
         for (int i = 0; i < 3; ++i) {
             p.probDef.realMarkers[i]->id = ids[i];
             p.bodyDef.realMarkers[i]->id = ids[i];
         }
         p.probDef.doubleMarkers[0]->doubleId = 998;
     },
     {"Errors", "PROBDEF Errors", "Markers", "IDs do not start at one", "IDs are not consecutive",
      "BODYDEF Errors", "Markers", "IDs do not start at one", "IDs are not consecutive"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Files, HostileFiles, ::testing::ValuesIn(hostileFiles),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
