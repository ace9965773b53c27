// A bone model with its markers and variable description, set up as the analysis manager sets
// up one analysis object, for the kernel and search tests.
#pragma once

#include <gtest/gtest.h>

#include "solver/KpBone.h"
#include "solver/KpChain.h"
#include "solver/KpMarker.h"
#include "solver/KpSysVarDesc.h"
#include "solver/testsupport/KpSyntheticBody.h"
#include "toolkit/KtMessageList.h"

struct SolverModel {
    KpBone* root = nullptr;
    KpMarkerTable table;
    KpMarkerCounts counts;
    KpSysVarDesc desc;

    SolverModel(const KhProbDefData& probDef, const KhBodyDefData& bodyDef,
                const KhSysVarLimits& limits) {
        KtMessageList list;
        root = KpBuildModel(probDef, bodyDef, &list);
        EXPECT_NE(root, nullptr) << (list.first() ? list.first()->text().chars() : "");
        if (!root)
            return;
        KpChainRelink(root);
        EXPECT_TRUE(KpBuildMarkers(probDef, root, counts, table));
        KpSetMarkerPositions(bodyDef, table);
        desc.setUp(probDef, limits);
        KpChainSetUp(root, desc);
    }
    explicit SolverModel(const solvertest::SyntheticBody& body)
        : SolverModel(body.probDef, body.bodyDef, body.limits) {}
    ~SolverModel() {
        if (root) {
            KpChainTearDown(root, desc);
            KpFreeBoneTree(root);
        }
        table.clear();
    }
    SolverModel(const SolverModel&) = delete;
    SolverModel& operator=(const SolverModel&) = delete;

    KpDoubleVector vector(const std::vector<double>& values) const {
        KpDoubleVector v(static_cast<int>(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            v[static_cast<int>(i)] = values[i];
        return v;
    }

    // Every real marker measured at the given points, as two rays (a given 3D target).
    void measure(const std::vector<solvertest::Point3>& points, int count) {
        for (int id = 1; id <= count; ++id) {
            KpMarker* m = table.byId(id);
            m->rays.resize(2);
            m->rayWeights.resize(2);
            m->rayPoints.resize(2);
            m->target = {points[id - 1].x, points[id - 1].y, points[id - 1].z};
        }
    }
};

// The full synthetic body with every built marker kind and one bone that both twists and
// stretches, sharing its stretch variable with a shin.
inline solvertest::SyntheticBody everyMarkerKindBody() {
    solvertest::SyntheticOptions options;
    options.extraMarkerKinds = true;
    solvertest::SyntheticBody body(options);
    KhPDDBodyMap* fore = body.probDef.findBodyMap("RForeArm");
    fore->type |= 2;
    fore->typeTwoSysVar = body.probDef.findBodyMap("RShin")->typeTwoSysVar;
    body.bodyDef.findBody("RForeArm")->typeTwoValue = 0.3f;
    return body;
}
