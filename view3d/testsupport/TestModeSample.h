// The full-body sample for the test modes: written, loaded and, in its solvable form, without
// what the solver managers refuse.
#pragma once

#include <memory>

#include "view3d/testsupport/ThreeDViewHarness.h"

namespace view3dtest {

std::unique_ptr<LoadedProblem> loadTestModeSample(bool solvable);

} // namespace view3dtest
