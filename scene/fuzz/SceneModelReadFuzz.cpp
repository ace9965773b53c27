// Fuzzing the scene model's reading of graphic model files of either version. The input is read
// from a stream with the private scratch directory as the file's directory, so that include
// files and textures with relative names resolve there. A read that reports an error leaves the
// fresh model empty; one that succeeds leaves a consistent model (bodies in the slots of their
// ids under their parents, valid records, flex references to existing bodies) that writes and
// exports without trouble.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "model/KaGraphicModel.h"
#include "model/KaModelData.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FuzzSupport.h"

namespace {

const char* const kName = "scene model read fuzz";

void checkTree(const KagModel& m) {
    if (m.bodies.count() == 0 || !m.body(0))
        fuzzFail(kName, "a built model without root");
    for (int id = 1; id < m.bodies.count(); ++id) {
        const KagBody* b = m.body(id);
        if (!b)
            continue;
        if (b->id() != id)
            fuzzFail(kName, "a body in the slot of another id");
        if (!b->parent() || m.body(b->parent()->id()) != b->parent())
            fuzzFail(kName, "a body without a parent of the model");
    }
    if (!m.bodiesValid() || !m.materialsValid())
        fuzzFail(kName, "a record tag broken");
    if (!m.flexReferencesValid())
        fuzzFail(kName, "a flex reference to a missing body");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string directory = fuzzScratchDir();
    static const std::string part =
        fuzzWriteFile("part.kgm", "Kyn Graphic Model File\nv2.00\n"); // a file includes may name
    std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    KtMessageList& list = KtDefaultMessageList;
    const KtMessageMark mark = list.mark();
    KagModel model;
    model.read(in, KtStr(directory.c_str()), KtStr((directory + "/fuzz.kgm").c_str()));
    if (list.errorSince(mark)) {
        if (!model.isEmpty() || model.bodies.count() != 0)
            fuzzFail(kName, "a failed read left a model", text);
    } else if (!model.isEmpty()) {
        checkTree(model);
        std::ostringstream out;
        model.write(out);
        KaGraphicModel graphic;
        model.exportTo(graphic);
    }
    list.clear();
    return 0;
}
