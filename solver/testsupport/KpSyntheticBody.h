// A synthetic full-body problem for the solver's tests, benchmarks and fuzz seeds: a pelvis with
// a spine, head, two arms with twisting fore-arms and two legs with stretching shins, a
// marker-less clavicle of constant transforms that the chain set-up folds away, about 40
// system variables with hard limits, and three markers on most bodies. The world positions of
// the markers for any pose come from an independent forward computation, so that a test can
// pose the problem at known values and check that the solver finds them again.
#pragma once

#include <random>
#include <vector>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhSysVarLimits.h"

namespace solvertest {

struct Point3 {
    double x, y, z;
};

struct SyntheticOptions {
    bool limits = true;
    // A fix marker, an artificial pair and a global-direction marker as well as the real ones.
    bool extraMarkerKinds = false;
};

class SyntheticBody {
public:
    explicit SyntheticBody(const SyntheticOptions& options = SyntheticOptions());

    KhProbDefData probDef;
    KhBodyDefData bodyDef;
    KhSysVarLimits limits;
    KhBodySearchData search; // gradient 1e-7, step 1e-10, initial step 0.03, line 5e-5

    int sysVarCount() const { return static_cast<int>(_vars.size()); }
    int realMarkerCount() const { return _realCount; }
    int markerCount() const { return static_cast<int>(_markers.size()); }

    // A standing pose, inside every limit.
    std::vector<double> restPose() const;
    // The rest pose moved by up to `spread` (radians; a third of it for the translations and
    // stretches), kept inside the limits with a small margin.
    std::vector<double> randomPose(std::mt19937& random, double spread) const;
    // A smooth motion through random poses, one vector a frame.
    std::vector<std::vector<double>> motion(int frames, unsigned seed) const;
    // The world position of every marker by id - 1 for the values (by variable id - 1).
    std::vector<Point3> markerPositions(const std::vector<double>& values) const;
    // Moves the values into the limits.
    void clampToLimits(std::vector<double>& values, double margin) const;

private:
    struct Node {
        int kind; // 0 translation, 1 rotation
        int axis;
        int var;         // 0 for a constant
        double constant; // for var 0
    };
    struct Body {
        const char* name;
        int parent; // index, -1 for the reference system
        Point3 base;
        std::vector<Node> nodes;
        int type = 0;
        int twistVar = 0, stretchVar = 0;
        Point3 axis{0, 0, 0};
        double length = 1;
    };
    struct Var {
        bool hasLower = false, hasUpper = false;
        double lower = 0, upper = 0;
        double rest = 0;
        bool translation = false;
    };
    struct Marker {
        int body;
        Point3 local;
    };

    std::vector<Body> _bodies;
    std::vector<Var> _vars;
    std::vector<Marker> _markers; // by id - 1
    int _realCount = 0;

    void _define(const SyntheticOptions& options);
    void _fill(const SyntheticOptions& options);
    // World rotation rows and origin of every body for the values.
    void _pose(const std::vector<double>& values, std::vector<double>& rotations,
               std::vector<Point3>& origins) const;
};

} // namespace solvertest
