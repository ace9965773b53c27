// The synthetic full-body problem and its independent forward computation.
#include "solver/testsupport/KpSyntheticBody.h"

#include <algorithm>
#include <cmath>

namespace solvertest {

namespace {

const double kPi = 3.14159265358979323846;

} // namespace

SyntheticBody::SyntheticBody(const SyntheticOptions& options) {
    _define(options);
    _fill(options);
    search.entry3 = 1e-8f;  // gradient tolerance
    search.entry2 = 1e-10f; // step tolerance
    search.entry1 = 0.03f;  // initial step
    search.entry4 = 5e-5f;  // line tolerance
}

void SyntheticBody::_define(const SyntheticOptions& options) {
    auto var = [&](bool translation, double rest, double lower, double upper, bool limited) {
        Var v;
        v.translation = translation;
        v.rest = rest;
        if (limited && options.limits) {
            v.hasLower = v.hasUpper = true;
            v.lower = lower;
            v.upper = upper;
        }
        _vars.push_back(v);
        return static_cast<int>(_vars.size());
    };
    auto rotations = [&](std::vector<Node>& nodes, int count, double range) {
        // The default transform order rotates about Z, then Y, then X.
        const int axes[3] = {2, 1, 0};
        for (int k = 0; k < count; ++k)
            nodes.push_back({1, axes[k], var(false, 0.0, -range, range, true), 0});
    };
    auto body = [&](const char* name, int parent, Point3 base) {
        Body b;
        b.name = name;
        b.parent = parent;
        b.base = base;
        _bodies.push_back(b);
        return static_cast<int>(_bodies.size()) - 1;
    };

    int pelvis = body("Pelvis", -1, {0, 0, 0});
    _bodies[pelvis].nodes = {{0, 0, var(true, 0.0, 0, 0, false), 0},
                             {0, 1, var(true, 0.95, 0, 0, false), 0},
                             {0, 2, var(true, 0.0, 0, 0, false), 0}};
    rotations(_bodies[pelvis].nodes, 3, kPi);
    int spine = body("Spine", pelvis, {0, 0.1, 0});
    rotations(_bodies[spine].nodes, 3, 0.8);
    int chest = body("Chest", spine, {0, 0.25, 0});
    rotations(_bodies[chest].nodes, 3, 0.8);
    int head = body("Head", chest, {0, 0.3, 0});
    rotations(_bodies[head].nodes, 3, 1.2);

    // A marker-less body of constant transforms: folded into its child by the chain set-up.
    int clavicle = body("LClavicle", chest, {0, 0.25, 0});
    _bodies[clavicle].nodes = {{0, 0, 0, 0.05}, {1, 2, 0, 0.1}};

    for (int side = 0; side < 2; ++side) {
        double s = side == 0 ? 1.0 : -1.0;
        int upper = side == 0 ? body("LUpperArm", clavicle, {0.12, 0, 0})
                              : body("RUpperArm", chest, {-0.17, 0.25, 0});
        rotations(_bodies[upper].nodes, 3, 1.5);
        int fore = body(side == 0 ? "LForeArm" : "RForeArm", upper, {0.28 * s, 0, 0});
        _bodies[fore].nodes = {
            {1, 2, var(false, 0.3 * s, side ? -2.6 : -0.05, side ? 0.05 : 2.6, true), 0}};
        _bodies[fore].type = 1;
        _bodies[fore].twistVar = var(false, 0.0, -1.5, 1.5, true);
        _bodies[fore].axis = {s, 0, 0};
        _bodies[fore].length = 0.25;
        int hand = body(side == 0 ? "LHand" : "RHand", fore, {0.26 * s, 0, 0});
        rotations(_bodies[hand].nodes, 2, 1.0);
    }
    for (int side = 0; side < 2; ++side) {
        double s = side == 0 ? 1.0 : -1.0;
        int thigh = body(side == 0 ? "LThigh" : "RThigh", pelvis, {0.1 * s, -0.05, 0});
        rotations(_bodies[thigh].nodes, 3, 1.5);
        int shin = body(side == 0 ? "LShin" : "RShin", thigh, {0, -0.42, 0});
        _bodies[shin].nodes = {{1, 0, var(false, -0.2, -2.5, 0.05, true), 0}};
        _bodies[shin].type = 2;
        _bodies[shin].stretchVar = var(true, 0.0, -0.1, 0.1, true);
        _bodies[shin].axis = {0, -1, 0};
        _bodies[shin].length = 0.4;
        int foot = body(side == 0 ? "LFoot" : "RFoot", shin, {0, -0.42, 0});
        _bodies[foot].nodes = {{1, 2, var(false, 0.0, -0.8, 0.8, true), 0},
                               {1, 0, var(false, 0.0, -0.8, 0.8, true), 0}};
    }

    auto markers = [&](const char* name, std::initializer_list<Point3> points) {
        int index = -1;
        for (size_t i = 0; i < _bodies.size(); ++i)
            if (std::string(_bodies[i].name) == name)
                index = static_cast<int>(i);
        for (const Point3& p : points)
            _markers.push_back({index, p});
    };
    markers("Pelvis", {{0.12, 0, 0.05}, {-0.12, 0, 0.05}, {0, 0.02, -0.1}});
    markers("Spine", {{0.05, 0.1, -0.08}, {-0.05, 0.12, -0.08}, {0, 0.05, 0.09}});
    markers("Chest", {{0.1, 0.2, 0.08}, {-0.1, 0.2, 0.08}, {0, 0.15, -0.1}});
    markers("Head", {{0.07, 0.1, 0}, {-0.07, 0.1, 0}, {0, 0.15, 0.08}});
    for (int side = 0; side < 2; ++side) {
        double s = side == 0 ? 1.0 : -1.0;
        markers(side ? "RUpperArm" : "LUpperArm",
                {{0.1 * s, 0.04, 0.03}, {0.2 * s, -0.03, 0.04}, {0.15 * s, 0, -0.05}});
        markers(side ? "RForeArm" : "LForeArm",
                {{0.05 * s, 0.04, 0.02}, {0.2 * s, 0.03, -0.04}, {0.22 * s, -0.04, 0.03}});
        markers(side ? "RHand" : "LHand",
                {{0.05 * s, 0.02, 0.03}, {0.1 * s, -0.02, 0.03}, {0.08 * s, 0, -0.04}});
    }
    for (int side = 0; side < 2; ++side) {
        double s = side == 0 ? 1.0 : -1.0;
        markers(side ? "RThigh" : "LThigh",
                {{0.05 * s, -0.15, 0.06}, {-0.04 * s, -0.3, 0.05}, {0.06 * s, -0.3, -0.04}});
        markers(side ? "RShin" : "LShin",
                {{0.04 * s, -0.1, 0.05}, {0.05 * s, -0.3, -0.04}, {-0.04 * s, -0.35, 0.04}});
        markers(side ? "RFoot" : "LFoot",
                {{0.03 * s, -0.05, 0.1}, {-0.03 * s, -0.05, 0.12}, {0, -0.07, -0.05}});
    }
    _realCount = static_cast<int>(_markers.size());
}

void SyntheticBody::_fill(const SyntheticOptions& options) {
    for (int i = 0; i < sysVarCount(); ++i) {
        KhPDDSysVar v(i + 1, KtStr(("var" + std::to_string(i + 1)).c_str()));
        probDef.sysVars.append(new KhPDDSysVar(v));
        const Var& var = _vars[i];
        if (var.hasLower || var.hasUpper) {
            KhSysVarLimit limit(i + 1);
            limit.mode = (var.hasLower ? KhSysVarLimit::kLower : 0) |
                         (var.hasUpper ? KhSysVarLimit::kUpper : 0);
            limit.lower = static_cast<float>(var.lower);
            limit.upper = static_cast<float>(var.upper);
            limits.addLimit(limit);
        }
    }
    for (size_t i = 0; i < _bodies.size(); ++i) {
        const Body& b = _bodies[i];
        const char* parent = b.parent < 0 ? KhReferenceSystemZero : _bodies[b.parent].name;
        KhPDDBodyMap* map =
            probDef.addBodyMap(KtStr(b.name), KtStr(parent), static_cast<int>(i) + 1);
        for (const Node& n : b.nodes) {
            int transform = n.kind == 0 ? n.axis + 1 : n.axis + 4;
            KhBasicVarMapping<float> mapping;
            if (n.var > 0) {
                mapping.code = n.var;
            } else {
                mapping.code = -1;
                mapping.constant = static_cast<float>(n.constant);
            }
            map->setTransformMapping(transform, mapping);
        }
        map->type = b.type;
        map->typeOneSysVar = b.twistVar;
        map->typeTwoSysVar = b.stretchVar;
        KhBDBody body;
        body.name = KtStr(b.name);
        body.base.m[12] = static_cast<float>(b.base.x);
        body.base.m[13] = static_cast<float>(b.base.y);
        body.base.m[14] = static_cast<float>(b.base.z);
        body.typeOneLength = static_cast<float>(b.type == 1 ? b.length : 0);
        body.typeTwoValue = static_cast<float>(b.type == 2 ? b.length : 1);
        body.typeOneDirection.x = static_cast<float>(b.axis.x);
        body.typeOneDirection.y = static_cast<float>(b.axis.y);
        body.typeOneDirection.z = static_cast<float>(b.axis.z);
        bodyDef.addBody(body);
    }
    // Real markers take ids 1.. in body order.
    for (int id = 1; id <= _realCount; ++id) {
        const Marker& m = _markers[id - 1];
        KhPDDRealMarker real;
        real.id = id;
        real.weight = 1.0f;
        real.body = KtStr(_bodies[m.body].name);
        probDef.realMarkers.append(new KhPDDRealMarker(real));
        bodyDef.realMarkers.append(new KhBDMarker(id, static_cast<float>(m.local.x),
                                                  static_cast<float>(m.local.y),
                                                  static_cast<float>(m.local.z)));
    }
    if (!options.extraMarkerKinds)
        return;
    // Ids follow the kinds in the order global-direction, fix, double, artificial.
    int id = _realCount;
    auto bodyIndex = [&](const char* name) {
        for (size_t i = 0; i < _bodies.size(); ++i)
            if (std::string(_bodies[i].name) == name)
                return static_cast<int>(i);
        return -1;
    };
    KhPDDGlobalDirectionMarker direction;
    direction.id = ++id;
    direction.body = KtStr("Head");
    probDef.globalDirectionMarkers.append(new KhPDDGlobalDirectionMarker(direction));
    bodyDef.auxMarkers.append(new KhBDMarker(id, 0.0f, 0.6f, 0.8f));
    _markers.push_back({bodyIndex("Head"), {0, 0.6, 0.8}});

    KhPDDFixMarker fix;
    fix.id = ++id;
    fix.weight = 2.0f;
    fix.body = KtStr("LHand");
    probDef.fixMarkers.append(new KhPDDFixMarker(fix));
    bodyDef.fixedMarkers.append(new KhBDMarker(id, 0.12f, 0.01f, 0.0f));
    _markers.push_back({bodyIndex("LHand"), {0.12, 0.01, 0}});

    KhPDDDoubleMarker twin;
    twin.id = ++id;
    twin.weight = 0.7f;
    twin.doubleId = 1;
    twin.body = KtStr("Spine");
    probDef.doubleMarkers.append(new KhPDDDoubleMarker(twin));
    bodyDef.doubleMarkers.append(new KhBDMarker(id, 0.1f, 0.0f, 0.1f));
    _markers.push_back({bodyIndex("Spine"), {0.1, 0, 0.1}});

    KhPDDArtificialMarker pair;
    pair.id = ++id;
    pair.weight = 0.5f;
    pair.body = KtStr("LHand");
    pair.secondId = ++id;
    pair.secondBody = KtStr("RShin");
    probDef.artificialMarkers.append(new KhPDDArtificialMarker(pair));
    bodyDef.artificialMarkers.append(new KhBDMarker(pair.id, 0.1f, 0.0f, 0.0f));
    bodyDef.artificialMarkers.append(new KhBDMarker(pair.secondId, 0.0f, -0.2f, 0.05f));
    _markers.push_back({bodyIndex("LHand"), {0.1, 0, 0}});
    _markers.push_back({bodyIndex("RShin"), {0, -0.2, 0.05}});
}

std::vector<double> SyntheticBody::restPose() const {
    std::vector<double> values;
    for (const Var& v : _vars)
        values.push_back(v.rest);
    return values;
}

void SyntheticBody::clampToLimits(std::vector<double>& values, double margin) const {
    for (size_t i = 0; i < _vars.size(); ++i) {
        const Var& v = _vars[i];
        if (v.hasLower && values[i] < v.lower + margin)
            values[i] = v.lower + margin;
        if (v.hasUpper && values[i] > v.upper - margin)
            values[i] = v.upper - margin;
    }
}

std::vector<double> SyntheticBody::randomPose(std::mt19937& random, double spread) const {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> values = restPose();
    for (size_t i = 0; i < _vars.size(); ++i)
        values[i] += unit(random) * (_vars[i].translation ? spread / 3 : spread);
    clampToLimits(values, 0.01);
    return values;
}

std::vector<std::vector<double>> SyntheticBody::motion(int frames, unsigned seed) const {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> amplitude, frequency, phase;
    for (const Var& v : _vars) {
        amplitude.push_back((v.translation ? 0.03 : 0.35) * (0.5 + unit(random)));
        frequency.push_back(0.2 + 0.8 * unit(random));
        phase.push_back(2 * kPi * unit(random));
    }
    std::vector<std::vector<double>> out;
    std::vector<double> rest = restPose();
    for (int f = 0; f < frames; ++f) {
        double t = f / 60.0;
        std::vector<double> values = rest;
        for (size_t i = 0; i < values.size(); ++i)
            values[i] += amplitude[i] * std::sin(2 * kPi * frequency[i] * t + phase[i]);
        clampToLimits(values, 0.01);
        out.push_back(values);
    }
    return out;
}

std::vector<Point3> SyntheticBody::markerPositions(const std::vector<double>& values) const {
    std::vector<double> flat(3 * _markers.size());
    markerPositions(values.data(), flat.data());
    std::vector<Point3> out;
    for (size_t m = 0; m < _markers.size(); ++m)
        out.push_back({flat[3 * m], flat[3 * m + 1], flat[3 * m + 2]});
    return out;
}

std::vector<int> SyntheticBody::twistAndStretchVars() const {
    std::vector<int> ids;
    for (const Body& b : _bodies) {
        if (b.type & 1)
            ids.push_back(b.twistVar);
        if (b.type & 2)
            ids.push_back(b.stretchVar);
    }
    return ids;
}

} // namespace solvertest
