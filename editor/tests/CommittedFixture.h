// The member files of the committed small problem in editor/tests/data/small.
#pragma once

#include <string>

#include "probdata/KhProbSpec.h"
#include "toolkit/testsupport/FileTestSupport.h"

namespace editortest {

// Names the six committed files by absolute path, from the source directory fixed at build time,
// so tests can run from any working directory. The function itself reads no member's contents;
// loading them is left to the caller.
inline KhProbSpec committedSmallSpec() {
    const std::string dir = std::string(VANDRA_SOURCE_DIR) + "/editor/tests/data/small";
    KhProbSpec spec;
    spec.model = KtFileTimestamp((dir + "/p.mdl").c_str());
    spec.probDef = KtFileTimestamp((dir + "/p.pdf").c_str());
    spec.unscaledBodyDef = KtFileTimestamp((dir + "/p.bdf").c_str());
    spec.scaleDef = KtFileTimestamp((dir + "/p.sdf").c_str());
    spec.limits = KtFileTimestamp((dir + "/p.lmt").c_str());
    spec.searchParameters = KtFileTimestamp((dir + "/p.sch").c_str());
    return spec;
}

} // namespace editortest
