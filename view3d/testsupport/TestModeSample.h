// The full-body sample for the test modes: written, loaded and, in its solvable form, without
// what the solver managers refuse.
#pragma once

#include <memory>

#include "view3d/testsupport/ThreeDViewHarness.h"

namespace view3dtest {

// The full-body sample is the typical size.
std::unique_ptr<LoadedProblem>
loadTestModeSample(bool solvable,
                   editortest::FixtureSize size = editortest::FixtureSize::Typical);

} // namespace view3dtest
