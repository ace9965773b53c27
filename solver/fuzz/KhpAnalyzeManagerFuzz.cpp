// Fuzzing the analysis manager from problem files: the input holds a problem definition, a
// body definition and a system-variable limits file, separated by NUL bytes, read through the
// data layer's readers (includes left unresolved). The manager is set up from whatever they
// give, every real marker is measured near its predicted position, and one bounded continue
// solve runs. Nothing may crash or hang, and no value that is not finite may be written back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "solver/KhpAnalyzeManager.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    std::string probText = fuzzSection(text, at);
    std::string bodyText = fuzzSection(text, at);
    std::string limitsText = fuzzSection(text, at);

    KhProbDefData probDef;
    KhBodyDefData bodyDef;
    KhSysVarLimits limits;
    {
        std::istringstream is(probText);
        probDef.readContents(is, false);
    }
    {
        std::istringstream is(bodyText);
        bodyDef.read(is, &probDef, false);
    }
    {
        std::istringstream is(limitsText);
        KtMessageList list;
        limits.read(is, false, &list);
    }
    KtDefaultMessageList.clear();

    KhBodySearchData settings;
    settings.entry3 = 1e-6f;
    settings.entry2 = 1e-9f;
    settings.entry1 = 0.03f;
    settings.entry4 = 5e-5f;
    KhpAnalyzeManager manager;
    KtMessageList list;
    manager.setUp(probDef, bodyDef, limits, settings, &list);
    KtDefaultMessageList.clear();
    if (!manager.isSetUp() || manager.highestSysVarId() > 500)
        return 0;

    KpDoubleVector values(manager.highestSysVarId());
    manager.meanError(values);
    for (int id = 1; id <= manager.realMarkerCount(); ++id) {
        KpPosVector* predicted = manager.predictedPosition(id);
        if (!predicted)
            continue;
        KpPosVector target = *predicted;
        target.x += 0.01;
        manager.setMarkerSampleCount(id, 2);
        manager.setMarkerPosition(id, target);
    }
    manager.setContinueSearchBudget(20);
    manager.solve(values, true, nullptr, 0.0);
    for (int i = 0; i < values.n; ++i) {
        if (!std::isfinite(values[i])) {
            std::fprintf(stderr, "analysis manager fuzz: value %d is not finite\n", i + 1);
            std::abort();
        }
    }
    KtDefaultMessageList.clear();
    return 0;
}
