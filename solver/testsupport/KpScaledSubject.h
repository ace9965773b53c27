#pragma once

// The synthetic full-body problem with scaling variables and body scalings, and targets made
// at a known scale from a scaled body definition.

#include <random>
#include <vector>

#include "probdata/KhScaleDefData.h"
#include "solver/testsupport/KpSyntheticBody.h"

class KhapScaleManager;

namespace solvertest {

struct ScaledSubject {
    SyntheticBody body;
    KhScaleDefData scaleDef;

    // Five scaling variables in [-0.4, 0.4]: the trunk (Spine, along y), the two thighs
    // (along y) and the two upper arms (along x), each a plain scaling variable.
    ScaledSubject();

    // A pose within the limits whose twist and stretch variables are 0: markers on marker
    // bodies do not follow a twist or stretch, so these variables cannot be recovered.
    std::vector<double> pose(std::mt19937& random, double spread) const;

    // World positions of the real markers for the pose at the scaling-variable values,
    // computed on the scaled body definition the manager yields for those values.
    std::vector<Point3> targets(const KhapScaleManager& manager, const std::vector<double>& pose,
                                const std::vector<float>& scaling) const;
};

// A pose with no overrides and no constraints.
KhScaleDefData::Pose_t* newPose(const char* name);

} // namespace solvertest
