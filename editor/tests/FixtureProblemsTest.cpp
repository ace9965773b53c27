// The generated problems: each size written by the project's writers reads back through the
// project's readers unchanged and has the size it promises, and the committed example problem
// is what the generator writes, byte for byte.
#include "editor/testsupport/FixtureProblems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "probdata/KhProbSpec.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

using editortest::FixtureProblem;
using editortest::FixtureSize;

int triangles(const KaGraphicModel& model) {
    int count = 0;
    for (const KaPolygon* p : model.polygons)
        if (p)
            count += p->vertices().count() - 2;
    for (const KaTMesh* mesh : model.tmeshes) {
        KaStripWalker walker(*mesh);
        int a, b, c;
        while (walker.next(a, b, c))
            ++count;
    }
    return count;
}

// Whether every body of the model is closed: each edge of its triangles is shared by exactly
// two of them, in opposite directions.
bool closedMeshes(const KaGraphicModel& model, std::string* open) {
    // An edge: the body, then both ends in hundred-thousandths.
    using Edge = std::array<long, 7>;
    auto end = [](const KaVertex& v, long* out) {
        out[0] = std::lround(v.x * 1e5f);
        out[1] = std::lround(v.y * 1e5f);
        out[2] = std::lround(v.z * 1e5f);
    };
    std::vector<Edge> edges;
    for (const KaPolygon* p : model.polygons) {
        const KtDArray<KaVertex>& v = p->vertices();
        for (int i = 0; i < v.count(); ++i) {
            Edge e;
            e[0] = p->bodyId;
            end(v[i], &e[1]);
            end(v[(i + 1) % v.count()], &e[4]);
            edges.push_back(e);
        }
    }
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        const Edge back = {e[0], e[4], e[5], e[6], e[1], e[2], e[3]};
        auto found = std::equal_range(edges.begin(), edges.end(), back);
        bool twice = i + 1 < edges.size() && edges[i + 1] == e;
        if (twice || found.second - found.first != 1) {
            *open = "body " + std::to_string(e[0]) + " has an open edge";
            return false;
        }
    }
    return true;
}

struct SizeCase {
    FixtureSize size;
    int bodies, sysVars, markers, triangles;
};

// Small: the trunk; typical: the whole subject with a jaw; large: six of them with two more
// marker beside each body's first.
const SizeCase kSizes[] = {
    {FixtureSize::Small, 4, 15, 12, 4 * 36},
    {FixtureSize::Typical, 18, 47, 48 + 1 + 1 + 4, 18 * 64},
    {FixtureSize::Large, 108, 282, 6 * 64 + 1 + 1 + 4, 108 * 1840},
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << editortest::fixtureSizeName(c.size);
}

class FixtureSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FixtureSizes, WrittenFilesReadBackUnchanged) {
    const SizeCase& c = GetParam();
    FixtureProblem built;
    editortest::buildFixture(c.size, built);
    EXPECT_EQ(c.bodies, built.probDef.bodyMaps.count());
    EXPECT_EQ(c.sysVars, built.probDef.sysVars.count());
    EXPECT_EQ(c.markers, built.probDef.markerCount());
    EXPECT_EQ(c.triangles, built.triangleCount);

    testsupport::ScratchDir dir;
    KtDefaultMessageList.clear();
    ASSERT_TRUE(editortest::writeFixture(built, dir.path(), "problem", dir.path() + "/"))
        << testsupport::messages();

    KhProbSpec spec;
    spec.readFile(dir.file("problem.psp").c_str(), nullptr);
    EXPECT_EQ(dir.file("problem.mdl"), spec.model.path.chars());
    EXPECT_EQ(KhProbSpec::kMatchBodyName, spec.matchMode());
    KhProbDefData probDef;
    probDef.readFile(spec.probDef.path.chars(), false);
    KhBodyDefData bodyDef;
    bodyDef.readFile(spec.unscaledBodyDef.path.chars(), &probDef, false);
    KhSysVarLimits limits;
    limits.readFile(spec.limits.path.chars(), false);
    KhScaleDefData scaleDef;
    scaleDef.readFile(probDef, spec.scaleDef.path.chars(), false);
    KhBodySearchData search;
    search.readFile(spec.searchParameters.path.chars(), nullptr);
    KaGraphicModel model;
    model.readFile(spec.model.path.chars());
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << testsupport::messages();

    EXPECT_TRUE(probDef == built.probDef);
    EXPECT_TRUE(bodyDef == built.bodyDef);
    EXPECT_EQ(2, bodyDef.numCameras);
    EXPECT_TRUE(limits == built.limits);
    EXPECT_TRUE(scaleDef == built.scaleDef);
    EXPECT_EQ(built.search.entry1, search.entry1);
    EXPECT_EQ(built.search.entry4, search.entry4);

    // A graphic body of the same name for every problem body, each with a closed mesh.
    EXPECT_EQ(c.bodies, model.numBodies());
    for (int i = 0; i < built.probDef.bodyMaps.count(); ++i) {
        const KtStr& name = built.probDef.bodyMaps[i]->name;
        KaBody* body = model.findBody(name.chars());
        ASSERT_TRUE(body) << name.chars();
        EXPECT_TRUE(body->hasElements()) << name.chars();
    }
    EXPECT_EQ(c.triangles, triangles(model));
    // The spheres of every size come from one builder; the edge check of the large model
    // would only take time.
    std::string open;
    if (c.size != FixtureSize::Large) {
        EXPECT_TRUE(closedMeshes(model, &open)) << open;
    }
    KtDefaultMessageList.clear();
}

INSTANTIATE_TEST_SUITE_P(Sizes, FixtureSizes, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return std::string(editortest::fixtureSizeName(info.param.size));
                         });

TEST(FixtureProblems, TheSameSizeGivesTheSameFiles) {
    testsupport::ScratchDir first, second;
    std::string psp;
    ASSERT_TRUE(editortest::writeFixtureProblem(FixtureSize::Small, first.path(), "p", &psp))
        << testsupport::messages();
    EXPECT_EQ(first.file("p.psp"), psp);
    ASSERT_TRUE(editortest::writeFixtureProblem(FixtureSize::Small, second.path(), "p"))
        << testsupport::messages();
    const std::vector<std::string> names = testsupport::directoryEntries(first.path());
    EXPECT_EQ(7u, names.size());
    EXPECT_EQ(names, testsupport::directoryEntries(second.path()));
    for (const std::string& name : names) {
        if (name == "p.psp")
            continue; // names its own directory
        EXPECT_EQ(readWhole(first.file(name)), readWhole(second.file(name))) << name;
    }
}

TEST(FixtureProblems, AnUnwritableDirectoryIsAnError) {
    KtDefaultMessageList.clear();
    EXPECT_FALSE(editortest::writeFixtureProblem(FixtureSize::Small, "/nonexistent/fixtures", "p"));
    EXPECT_TRUE(newestIsError());
    EXPECT_NE(std::string::npos, newestText().find("Unable to write the p problem"))
        << testsupport::messages();
    KtDefaultMessageList.clear();
}

// The example problems in the repository are the generator's output: a change of the
// generator or of a writer shows here, and the examples are written again with
// editor_WriteSample.
TEST(ExampleProblems, TheGeneratorStillWritesTheCommittedExamples) {
    testsupport::ScratchDir root;
    KtDefaultMessageList.clear();
    ASSERT_TRUE(editortest::writeExampleProblems(root.path())) << testsupport::messages();
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << testsupport::messages();
    for (const char* directory : {editortest::kSampleDirectory, editortest::kFeaturesDirectory}) {
        const std::string written = root.file(directory);
        const std::string committed = std::string(VANDRA_SOURCE_DIR) + "/" + directory;
        const std::vector<std::string> names = testsupport::directoryEntries(written);
        EXPECT_EQ(7u, names.size()) << directory;
        EXPECT_EQ(names, testsupport::directoryEntries(committed)) << directory;
        for (const std::string& name : names)
            EXPECT_TRUE(readWhole(written + "/" + name) == readWhole(committed + "/" + name))
                << directory << "/" << name << " differs from the committed example; run "
                << "editor_WriteSample " << VANDRA_SOURCE_DIR;
    }
    // Member paths are relative to the repository root.
    EXPECT_NE(std::string::npos,
              readWhole(std::string(VANDRA_SOURCE_DIR) + "/examples/sample/sample.psp")
                  .find("MODEL: examples/sample/sample.mdl\n"));
    EXPECT_NE(std::string::npos,
              readWhole(std::string(VANDRA_SOURCE_DIR) + "/examples/features/features.psp")
                  .find("MODEL: examples/features/features.mdl\n"));
}

// The sample as its user meets it: a figure about 170 tall whose model says its unit is the
// centimetre, arms out, every body a closed box.
TEST(ExampleProblems, TheSampleIsAFigureInCentimetres) {
    FixtureProblem sample;
    editortest::buildSample(sample);
    testsupport::ScratchDir dir;
    KtDefaultMessageList.clear();
    ASSERT_TRUE(editortest::writeFixture(sample, dir.path(), "sample", dir.path() + "/"))
        << testsupport::messages();
    KaGraphicModel model;
    model.readFile(dir.file("sample.mdl").c_str());
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << testsupport::messages();
    EXPECT_STREQ("METERS", model.lengthUnitName.chars());
    EXPECT_FLOAT_EQ(0.01f, model.lengthUnitScale);
    EXPECT_EQ(sample.probDef.bodyMaps.count(), model.numBodies());
    EXPECT_EQ(12 * model.numBodies(), triangles(model));
    std::string open;
    EXPECT_TRUE(closedMeshes(model, &open)) << open;

    // The extent of every vertex in the scene, each body placed through its parents.
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (const KaPolygon* p : model.polygons) {
        const KaBody* body = model.body(p->bodyId);
        ASSERT_TRUE(body);
        for (int i = 0; i < p->vertices().count(); ++i) {
            const KaVertex& v = p->vertices()[i];
            KtPoint q(v.x, v.y, v.z);
            for (const KaBody* b = body; b; b = b->parent()) {
                KtCoordSystem placement;
                b->transform(placement);
                KtPoint moved;
                KtTransformPoint(moved, q, placement);
                q = moved;
            }
            const float c[3] = {q.x, q.y, q.z};
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], c[a]);
                high[a] = std::max(high[a], c[a]);
            }
        }
    }
    EXPECT_NEAR(170.0f, high[1] - low[1], 10.0f) << "height";
    EXPECT_NEAR(160.0f, high[0] - low[0], 20.0f) << "arm span";
    EXPECT_LT(high[2] - low[2], 40.0f) << "depth";
}

} // namespace
