// The large synthetic problem the benchmarks time: at scale 1 a problem definition of 5000
// bodies, 20000 markers and 2000 system variables, with a body definition, limits and a scale
// definition that fit it; the scale multiplies every count.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhSysVarLimits.h"

namespace synthetic {

const int kBodies = 5000;
const int kMarkers = 20000;
const int kSysVars = 2000;

// Body names: mostly short ones padded in their field, every tenth too long for it (written
// quoted), all distinct.
inline KtStr bodyName(int i) {
    char name[64];
    if (i % 10 == 9)
        snprintf(name, sizeof name, "LongSegmentNameOfBody_%06d", i);
    else
        snprintf(name, sizeof name, "Body_%06d", i);
    return KtStr(name);
}

// A problem definition shaped like a large motion-capture set-up: bodies in a tree three
// wide, each rotation driven by a system variable, every seventh body with a compound
// translation, type bits on every fiftieth body; markers of every kind spread over the bodies,
// ids numbered consecutively in the order real, fix, double, artificial.
inline void buildProbDef(KhProbDefData& def, int scale) {
    const int nSys = kSysVars * scale;
    const int nBodies = kBodies * scale;
    const int nMarkers = kMarkers * scale;
    def.sysVars.resize(nSys);
    for (int i = 0; i < nSys; ++i) {
        char description[64];
        snprintf(description, sizeof description, "Segment %d rotation %c", i / 3, "XYZ"[i % 3]);
        def.sysVars[i] = new KhPDDSysVar(i + 1, KtStr(description));
    }
    for (int i = 0; i < nBodies; ++i) {
        KtStr parent = i == 0 ? KtStr(KhReferenceSystemZero) : bodyName((i - 1) / 3);
        KhPDDBodyMap* body = def.addBodyMap(bodyName(i), parent, i);
        for (int k = 3; k < 6; ++k)
            body->setMappingSysVar(k, (i * 3 + k) % nSys + 1);
        if (i % 7 == 0) {
            KhBasicVarMapping<float> combination;
            combination.code = -3;
            combination.constant = 0.25f * float(i % 11);
            KhVarMappingTerm term;
            term.sysVar = i % nSys + 1;
            term.factor = 0.5f;
            combination.terms.append(term);
            term.sysVar = (i + 17) % nSys + 1;
            term.factor = -1.25f;
            combination.terms.append(term);
            body->setMapping(0, combination);
        } else if (i % 7 == 1) {
            KhBasicVarMapping<float> constant;
            constant.code = -1;
            constant.constant = 1.5f;
            body->setMapping(1, constant);
        }
        if (i % 50 == 0) {
            body->type = 3;
            body->typeOneSysVar = i % nSys + 1;
            body->typeTwoSysVar = (i + 1) % nSys + 1;
        }
    }
    // 60% real, 15% fix, 10% double, 15% artificial (in pairs).
    const int nReal = nMarkers * 60 / 100;
    const int nFix = nMarkers * 15 / 100;
    const int nDouble = nMarkers * 10 / 100;
    const int nPairs = (nMarkers - nReal - nFix - nDouble) / 2;
    int id = 1;
    def.realMarkers.resize(nReal);
    for (int i = 0; i < nReal; ++i) {
        KhPDDRealMarker* m = new KhPDDRealMarker;
        m->id = id++;
        m->predictionType = i % 3;
        m->weight = 0.5f + 0.125f * float(i % 8);
        m->body = bodyName(i % nBodies);
        def.realMarkers[i] = m;
    }
    def.fixMarkers.resize(nFix);
    for (int i = 0; i < nFix; ++i) {
        KhPDDFixMarker* m = new KhPDDFixMarker;
        m->id = id++;
        m->weight = 1.0f;
        m->body = bodyName((i * 7) % nBodies);
        def.fixMarkers[i] = m;
    }
    def.doubleMarkers.resize(nDouble);
    for (int i = 0; i < nDouble; ++i) {
        KhPDDDoubleMarker* m = new KhPDDDoubleMarker;
        m->id = id++;
        m->doubleId = i % nReal + 1;
        m->weight = 2.0f;
        m->body = bodyName((i * 13) % nBodies);
        def.doubleMarkers[i] = m;
    }
    def.artificialMarkers.resize(nPairs);
    for (int i = 0; i < nPairs; ++i) {
        KhPDDArtificialMarker* m = new KhPDDArtificialMarker;
        m->id = id++;
        m->secondId = id++;
        m->weight = 0.75f;
        m->body = bodyName((i * 5) % nBodies);
        m->secondBody = i % 4 == 0 ? KtStr(KhReferenceSystemZero) : bodyName((i * 5 + 1) % nBodies);
        def.artificialMarkers[i] = m;
    }
}

// Base transforms, type vectors and marker positions for every body and marker of the problem
// definition, two cameras.
inline void buildBodyDef(KhBodyDefData& bodyDef, const KhProbDefData& probDef) {
    bodyDef.numCameras = 2;
    bodyDef.bodies.resize(probDef.bodyMaps.count());
    for (int i = 0; i < probDef.bodyMaps.count(); ++i) {
        KhBDBody* body = new KhBDBody;
        body->name = probDef.bodyMaps[i]->name;
        body->base.setRotationZ(0.001f * float(i % 1000));
        body->base.setTranslation(KtPoint(0.5f * float(i % 40), 12.25f, -3.0f - float(i % 7)));
        if (probDef.bodyMaps[i]->type & 1)
            body->typeOneLength = 25.5f;
        if (probDef.bodyMaps[i]->type & 3)
            body->typeOneDirection[1] = 1.0f;
        bodyDef.bodies[i] = body;
    }
    auto fill = [](KtDArray<KhBDMarker*>& out, int count, int& id) {
        out.resize(count);
        for (int i = 0; i < count; ++i)
            out[i] = new KhBDMarker(id++, 0.125f * float(i % 97), -12.5f, 100.0f + float(i % 13));
    };
    int id = 1;
    fill(bodyDef.realMarkers, probDef.realMarkers.count(), id);
    fill(bodyDef.fixedMarkers, probDef.fixMarkers.count(), id);
    fill(bodyDef.doubleMarkers, probDef.doubleMarkers.count(), id);
    fill(bodyDef.artificialMarkers, 2 * probDef.artificialMarkers.count(), id);
}

// Lower and upper limits for every system variable, a guide for every fifth.
inline void buildLimits(KhSysVarLimits& limits, const KhProbDefData& probDef) {
    for (int i = 0; i < probDef.sysVars.count(); ++i) {
        KhSysVarLimit limit(probDef.sysVars[i]->id);
        limit.mode = KhSysVarLimit::kBoth;
        limit.lower = -1.5f - float(i % 5);
        limit.upper = 2.5f + float(i % 3);
        limit.lowerWeight = 0.25f;
        limit.lowerWeightGiven = i % 2 == 0;
        if (i % 5 == 0) {
            limit.guideValue = 0.5f;
            limit.guideWeight = 3.0f;
        }
        limits.addLimit(limit);
    }
}

// A scale definition over the whole problem: weight overrides for half the real markers and
// every artificial pair, a limit adjustment for every system variable (by description), one
// scaling variable per ten bodies, a body scaling for every body, poses, position and global
// constraints, guide overrides and temps.
inline std::string scaleDefText(const KhProbDefData& probDef, int scale) {
    std::ostringstream os;
    const int nReal = probDef.realMarkers.count();
    const int nBodies = probDef.bodyMaps.count();
    const int nScaleVars = nBodies / 10;
    os << "Kyn Scale Definition File\nv1.00\n";
    os << "REAL_COUNT: " << nReal << "\nDEFAULT_REAL_WEIGHT: 1\n";
    os << "REAL_WEIGHT_OVERRIDES {\n";
    for (int i = 1; i <= nReal; i += 2)
        os << "  " << i << " 0.5\n";
    os << "}\nARTIFICIAL_PAIR_WEIGHT_OVERRIDES {\n";
    for (int i = 0; i < probDef.artificialMarkers.count(); ++i)
        os << "  " << probDef.artificialMarkers[i]->id << " "
           << probDef.artificialMarkers[i]->secondId << " 0.25\n";
    os << "}\nLIMIT_ADJUSTMENTS {\n";
    for (int i = 0; i < probDef.sysVars.count(); ++i)
        os << "  \"" << probDef.sysVars[i]->description.chars() << "\" -1.5 [m1 + 0.5]\n";
    os << "}\nSCALING_VARIABLES {\n";
    for (int i = 1; i <= nScaleVars; ++i)
        os << "  s" << i << " 0.5 * \"length " << i << "\"\n";
    os << "}\n";
    for (int p = 0; p < 3; ++p) {
        os << "POSE {\n  NAME: Pose" << p << "\n  LIMIT_ADJUSTMENTS {\n";
        for (int i = p; i < probDef.sysVars.count(); i += 20)
            os << "    " << probDef.sysVars[i]->id << " -1 1\n";
        os << "  }\n}\n";
    }
    os << "BODY_SCALINGS {\n";
    for (int i = 0; i < nBodies; ++i) {
        os << "  \"" << probDef.bodyMaps[i]->name.chars() << "\"\n    1 0 0\n    0 1 0\n";
        os << "    s" << (i % nScaleVars + 1) << "\n    -1 0.5\n    -3 0 s1 1.5 s2 [m1 2]\n";
    }
    os << "}\n";
    for (int i = 0; i < 100 * scale; ++i) {
        os << "POSITION_CONSTRAINT {\n  BODY: " << probDef.bodyMaps[i * 7 % nBodies]->name.chars()
           << "\n  LOCAL_POSITION: 0 1 0\n  WEIGHT: 2\n  MAPPING {\n    0\n    s1\n    0\n    0\n"
           << "    0\n    -1 0.25\n  }\n}\n";
    }
    for (int i = 0; i < 200 * scale; ++i)
        os << "SYS_VAR_GUIDE_OVERRIDE {\n  SYS_VAR: " << (i * 3 % probDef.sysVars.count() + 1)
           << "\n  VALUE: 0.5\n  WEIGHT: 2\n}\n";
    os << "GLOBAL_CONSTRAINTS {\n";
    for (int i = 0; i < 500 * scale; ++i)
        os << "  \"" << probDef.bodyMaps[i * 11 % nBodies]->name.chars() << "\" 0 0 1  0 0 1\n";
    os << "}\nTEMPS {\n";
    const int firstTemp = probDef.markerCount() + 1;
    for (int i = 0; i < 1000 * scale; ++i)
        os << "  " << (firstTemp + i) << " 1 2 3 \"" << probDef.bodyMaps[i % nBodies]->name.chars()
           << "\" 1\n";
    os << "}\n";
    return os.str();
}

} // namespace synthetic
