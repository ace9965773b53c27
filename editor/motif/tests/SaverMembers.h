// The generated member data of the savers' tests: two bodies, two system variables, two real
// markers, with their body definition, a small scaling definition and limits.
#pragma once

#include <string>

#include "editor/ProbSpecFileSet.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtStringStream.h"

namespace savertest {

// A scaling definition file with a real count, a default weight and one weight override.
inline std::string scaleDefText(const char* realCount, const char* weight,
                                const char* weightOverride) {
    // The arguments go in verbatim and unchecked, and the sections after the weight overrides stay
    // empty. With "2", "1" and "1 0.5" the text has REAL_COUNT: 2, a default weight of 1 and the
    // single override line "1 0.5".
    return std::string("Kyn Scale Definition File\nv1.00\nREAL_COUNT: ") + realCount +
           "\nDEFAULT_REAL_WEIGHT: " + weight + "\nREAL_WEIGHT_OVERRIDES {\n  " + weightOverride +
           "\n}\nARTIFICIAL_PAIR_WEIGHT_OVERRIDES {\n}\nLIMIT_ADJUSTMENTS {\n}\n"
           "SCALING_VARIABLES {\n}\nBODY_SCALINGS {\n}\nGLOBAL_CONSTRAINTS {\n}\nTEMPS {\n}\n";
}

// The reference members are short names into set, which is declared first so that it exists when
// they bind. Pass the struct by reference, because in a copy they would still name the original's
// set.
struct Members {
    ProbSpecFileSet set;
    KhProbDefData& probDef = set.probDef;
    KhBodyDefData& bodyDef = set.bodyDef;
    KhScaleDefData& scaleDef = set.scaleDef;
    KhSysVarLimits& limits = set.limits;

    Members() {
        probDef.sysVars.append(new KhPDDSysVar(1, KtStr("hip")));
        probDef.sysVars.append(new KhPDDSysVar(2, KtStr("knee")));
        // The thigh is mapped to the zero reference system and the shank to the thigh; the last
        // arguments, 1 and 2, match the ids of the variables above.
        probDef.addBodyMap(KtStr("thigh"), KtStr(KhReferenceSystemZero), 1);
        probDef.addBodyMap(KtStr("shank"), KtStr("thigh"), 2);
        for (int id = 1; id <= 2; ++id) {
            KhPDDRealMarker marker;
            marker.id = id;
            marker.weight = 1.0f;
            marker.body = id == 1 ? "thigh" : "shank";
            probDef.addRealMarker(marker);
        }
        bodyDef.numCameras = 2;
        for (const char* name : {"thigh", "shank"}) {
            KhBDBody body;
            body.name = name;
            bodyDef.addBody(body);
        }
        bodyDef.addRealMarker(KhBDMarker(1, 0.5f, 1.0f, 2.0f));
        bodyDef.addRealMarker(KhBDMarker(2, 0.25f, -1.0f, 3.0f));
        // The real count of 2 agrees with the two markers added above. The read takes probDef, so
        // the problem definition has to be filled before this point.
        const std::string scale = scaleDefText("2", "1", "1 0.5");
        KtISStream scaleText(scale.c_str());
        scaleDef.read(scaleText, probDef, true);
        for (int id = 1; id <= 2; ++id) {
            KhSysVarLimit limit(id);
            limit.mode = KhSysVarLimit::kBoth;
            limit.lower = -1.5f;
            limit.upper = 2.0f;
            limits.addLimit(limit);
        }
    }
    // The reference lasts as long as this object and shows later changes made through the members.
    const ProbSpecFileSet& view() const { return set; }
};

} // namespace savertest
