// Generated problems for the editor's tests, benchmarks and the examples in examples/:
// the synthetic full-body subject of the solver's test support, written by the project's own
// writers as a problem specification with its member files and a graphic model that gives
// every body a closed mesh. Three sizes: small (the trunk), typical (the whole subject with
// every kind of record the member files hold) and large (six subjects side by side: 108 bodies,
// 390 markers, 282 system variables and 198,720 model triangles).
#pragma once

#include <string>

#include "model/KaGraphicModel.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"

namespace editortest {

enum class FixtureSize { Small, Typical, Large };

// "small", "typical", "large".
const char* fixtureSizeName(FixtureSize size);

// The data of one generated problem; the tests may change it before writing it.
struct FixtureProblem {
    KhProbDefData probDef;
    KhBodyDefData bodyDef;
    KhSysVarLimits limits;
    KhScaleDefData scaleDef;
    KhBodySearchData search;
    KaGraphicModel model; // body ids are the problem definition's graphics ids
    int triangleCount = 0;
};

// Fills `out` (which must be new) with the problem of that size. The same size always gives
// the same data.
void buildFixture(FixtureSize size, FixtureProblem& out);

// The member-file names of a problem called `baseName`, in the order they are written.
struct FixtureFiles {
    std::string psp, probDef, bodyDef, scaleDef, limits, search, model;
};
FixtureFiles fixtureFileNames(const std::string& baseName);

// Writes the problem's member files and its ".psp" into the directory (which must exist) as
// baseName.psp, .pdf, .bdf, .sdf, .lmt, .sch and .mdl; the ".psp" names each member file as
// memberPrefix + its file name. Messages go to the default message list; false after an
// error, which names the file that could not be written.
bool writeFixture(const FixtureProblem& problem, const std::string& directory,
                  const std::string& baseName, const std::string& memberPrefix);

// Builds the problem of the size and writes it as writeFixture does, each member named by
// the directory and its file name (a relative directory gives paths relative to the working
// directory). The path of the ".psp" goes to pspPath when given.
bool writeFixtureProblem(FixtureSize size, const std::string& directory,
                         const std::string& baseName, std::string* pspPath = nullptr);

// The examples of the repository, their member paths relative to the root:
// - root/examples/sample/sample.psp, what the program opens first: the subject as a standing
//   figure about 170 centimetres tall (the model's units say so), a box on every body, real
//   markers only, limits, five scaling variables and a standing pose, placed where the 3D
//   view's first camera shows all of it; both test modes run on it.
// - root/examples/features/features.psp: the typical problem, with every kind of record the
//   member files hold.
extern const char* const kSampleDirectory;   // "examples/sample"
extern const char* const kFeaturesDirectory; // "examples/features"
void buildSample(FixtureProblem& out);
bool writeExampleProblems(const std::string& root);

} // namespace editortest
