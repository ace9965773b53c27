// Helpers for the scale definition tests: a small problem definition to check against,
// reading and writing definitions in memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "probdata/KhScaleDefData.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "probdata/tests/KhPDDTestUtil.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "toolkit/KtStringStream.h"

// System variables 1 "hip tx", 2 "hip ty", 3 "knee"; bodies pelvis, thigh, shank; ten real
// markers.
inline KhProbDefData sampleProbDef() {
    PDDBuilder b;
    b.sysVar(1, "hip tx").sysVar(2, "hip ty").sysVar(3, "knee");
    b.body("pelvis", "ReferenceSystemZero").body("thigh", "pelvis").body("shank", "thigh");
    for (int id = 1; id <= 10; ++id)
        b.real(id, "pelvis");
    return b.def;
}

inline bool readText(KhScaleDefData& def, const std::string& text, const KhProbDefData& probDef,
                     bool lenient = false) {
    KtISStream in(text.c_str());
    return def.read(in, probDef, lenient);
}

inline std::string writeText(const KhScaleDefData& def, const KhProbDefData& probDef) {
    KtOSStream out;
    def.write(out, probDef);
    return out.text();
}
