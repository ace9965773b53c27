// Fuzzing the loading of a problem specification: the input holds a problem definition, a body
// definition, a scaling definition and a limits text separated by zero bytes, written beside a
// fixed small graphic model. The set is loaded, pruned and checked, and when the load reported
// no error it becomes a model, which generates its member files again. Nothing may crash,
// hang or leak; a loaded model must hold its tables and a mapping.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "model/KaGraphicModel.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FuzzSupport.h"

namespace {

const char* const kName = "file set fuzz";

KtCoordSystem placedAt(float x, float y, float z) {
    KtCoordSystem m;
    m.setTranslation(KtPoint(x, y, z));
    return m;
}

// Root; Pelvis (1) with Thigh (2) and Arm (4); Shin (3) under Thigh.
const std::string& modelPath() {
    static const std::string path = [] {
        KaGraphicModel graphic;
        graphic.addReferenceSystemZero();
        graphic.createBody(1, 0, "Pelvis", placedAt(0, 0, 1));
        graphic.createBody(2, 1, "Thigh", placedAt(0.1f, 0, -0.1f));
        graphic.createBody(3, 2, "Shin", placedAt(0, 0, -0.4f));
        graphic.createBody(4, 1, "Arm", placedAt(0, 0.2f, 0.5f));
        const std::string p = fuzzScratchDir() + "/fixed.mdl";
        graphic.writeV2File(p.c_str());
        if (KtDefaultMessageList.newestIsError())
            fuzzFail(kName, "cannot write the fixed model");
        KtDefaultMessageList.clear();
        return p;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    const std::string probDef = fuzzSection(text, at);
    const std::string bodyDef = fuzzSection(text, at);
    const std::string scaleDef = fuzzSection(text, at);
    const std::string limits = fuzzSection(text, at);

    KhProbSpec spec;
    spec.model = KtFileTimestamp(modelPath().c_str());
    spec.probDef = KtFileTimestamp(fuzzWriteFile("p.pdf", probDef).c_str());
    if (!bodyDef.empty())
        spec.unscaledBodyDef = KtFileTimestamp(fuzzWriteFile("p.bdf", bodyDef).c_str());
    if (!scaleDef.empty())
        spec.scaleDef = KtFileTimestamp(fuzzWriteFile("p.sdf", scaleDef).c_str());
    if (!limits.empty())
        spec.limits = KtFileTimestamp(fuzzWriteFile("p.lmt", limits).c_str());
    spec.setMatchMode(size % 2 ? KhProbSpec::kMatchBodyName : KhProbSpec::kMatchBodyId);

    KtDefaultMessageList.clear();
    ProbSpecFileSet set;
    set.loadFiles(spec);
    if (KtDefaultMessageList.newestIsError()) {
        KtDefaultMessageList.clear();
        return 0;
    }
    set.pruneLimitsIfFilesChanged(KhProbSpec());
    set.checkErrors();
    KtDefaultMessageList.clear();

    AppOptions options;
    ProbSpecModel model;
    model.integrate(set, options);
    if (!model.hasData())
        fuzzFail(kName, "the integrated model lacks its tables or mapping", text);
    KtDefaultMessageList.clear();
    std::unique_ptr<ProbSpecFileSet> generated(model.toFileSet());
    if (!KtDefaultMessageList.newestIsError())
        generated->checkErrors();
    KtDefaultMessageList.clear();
    return 0;
}
