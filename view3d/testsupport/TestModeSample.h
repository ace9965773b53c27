// The full-body sample for the test modes: written, loaded and, in its solvable form, without
// what the solver managers refuse. Brings the test-mode session's parts (the analysis manager,
// the solving drawable) for the tests that look into them.
#pragma once

#include <memory>

#include "view3d/TestModeSession.h"
#include "view3d/testsupport/ThreeDViewHarness.h"

namespace view3dtest {

// The full-body sample is the typical size.
std::unique_ptr<LoadedProblem>
loadTestModeSample(bool solvable,
                   editortest::FixtureSize size = editortest::FixtureSize::Typical);

} // namespace view3dtest
