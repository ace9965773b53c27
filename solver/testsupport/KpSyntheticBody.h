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
    KhBodySearchData search; // gradient 1e-8, step 1e-10, initial step 0.03, line 5e-5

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
    // The same for any number type (automatic differentiation): out holds x, y, z per marker.
    template <class T> void markerPositions(const T* values, T* out) const;
    // The limits of variable i (0-based), for fits outside the solver.
    bool hasLower(int i) const { return _vars[i].hasLower; }
    bool hasUpper(int i) const { return _vars[i].hasUpper; }
    double lower(int i) const { return _vars[i].lower; }
    double upper(int i) const { return _vars[i].upper; }
    // Moves the values into the limits.
    void clampToLimits(std::vector<double>& values, double margin) const;
    // Ids of the fore-arm twist and shin stretch variables.
    std::vector<int> twistAndStretchVars() const;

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
};

// The forward computation: each body's frame from its parent's, its base offset and its
// transforms in order; twist and stretch move a marker before the frame places it.
template <class T> void SyntheticBody::markerPositions(const T* values, T* out) const {
    using std::cos;
    using std::sin;
    std::vector<T> rotations(9 * _bodies.size()), origins(3 * _bodies.size());
    for (size_t i = 0; i < _bodies.size(); ++i) {
        const Body& b = _bodies[i];
        T r[9], o[3];
        for (int k = 0; k < 9; ++k)
            r[k] = T(k % 4 == 0 ? 1.0 : 0.0);
        const double base[3] = {b.base.x, b.base.y, b.base.z};
        if (b.parent >= 0) {
            const T* pr = &rotations[9 * b.parent];
            for (int k = 0; k < 9; ++k)
                r[k] = pr[k];
            for (int c = 0; c < 3; ++c)
                o[c] = base[0] * pr[c] + base[1] * pr[3 + c] + base[2] * pr[6 + c] +
                       origins[3 * b.parent + c];
        } else {
            for (int c = 0; c < 3; ++c)
                o[c] = T(base[c]);
        }
        for (const Node& n : b.nodes) {
            T q = n.var > 0 ? values[n.var - 1] : T(n.constant);
            int a = n.axis;
            if (n.kind == 0) {
                for (int c = 0; c < 3; ++c)
                    o[c] = o[c] + q * r[3 * a + c];
                continue;
            }
            // R = Rot_a(q) * R: two rows turn in the plane normal to the axis.
            int i1 = a == 0 ? 1 : 0, i2 = a == 2 ? 1 : 2;
            T c = cos(q), s = sin(q);
            if (a == 1)
                s = -s;
            for (int k = 0; k < 3; ++k) {
                T r1 = r[3 * i1 + k], r2 = r[3 * i2 + k];
                r[3 * i1 + k] = c * r1 + s * r2;
                r[3 * i2 + k] = c * r2 - s * r1;
            }
        }
        for (int k = 0; k < 9; ++k)
            rotations[9 * i + k] = r[k];
        for (int c = 0; c < 3; ++c)
            origins[3 * i + c] = o[c];
    }
    for (size_t m = 0; m < _markers.size(); ++m) {
        const Marker& mk = _markers[m];
        const Body& b = _bodies[mk.body];
        T p[3] = {T(mk.local.x), T(mk.local.y), T(mk.local.z)};
        const double ax[3] = {b.axis.x, b.axis.y, b.axis.z};
        double along = ax[0] * mk.local.x + ax[1] * mk.local.y + ax[2] * mk.local.z;
        if (b.type == 1) {
            T theta = along / b.length * values[b.twistVar - 1];
            T c = cos(theta), s = sin(theta);
            const double l[3] = {mk.local.x, mk.local.y, mk.local.z};
            const double cr[3] = {ax[1] * l[2] - ax[2] * l[1], ax[2] * l[0] - ax[0] * l[2],
                                  ax[0] * l[1] - ax[1] * l[0]};
            for (int k = 0; k < 3; ++k)
                p[k] = l[k] * c + cr[k] * s + ax[k] * along * (1.0 - c);
        }
        if (b.type == 2)
            for (int k = 0; k < 3; ++k)
                p[k] = p[k] + ax[k] * (along / b.length) * values[b.stretchVar - 1];
        const T* r = &rotations[9 * mk.body];
        for (int c = 0; c < 3; ++c)
            out[3 * m + c] =
                p[0] * r[c] + p[1] * r[3 + c] + p[2] * r[6 + c] + origins[3 * mk.body + c];
    }
}

} // namespace solvertest
