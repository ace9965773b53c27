// Fuzzing the graphic model file reader on either version: the input is read as a whole file
// from inside a private directory (so that INCLUDE entries with relative names resolve there).
// A read must either succeed with a model whose bodies' element lists agree with the model's
// vectors, or fail with an error and leave the model empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

#include "model/KaGraphicModel.h"
#include "toolkit/KtMessageList.h"

namespace {

void fail(const char* what) {
    fprintf(stderr, "graphic model read fuzz: %s\n", what);
    abort();
}

template <class T, class L>
void checkListed(const KaGraphicModel& m, const std::vector<T*>& v, L list) {
    std::size_t listed = 0;
    for (int i = 0; i < m.bodies.count(); ++i)
        if (const KaBody* b = m.bodies[i]) {
            if (b->id() != i)
                fail("a body in the slot of another id");
            for (T* e : list(*b))
                if (e->bodyId != i)
                    fail("an element listed in a body it does not name");
            listed += std::size_t(list(*b).count());
        }
    if (listed != v.size())
        fail("body lists and model vectors disagree");
}

struct PrivateDirectory {
    PrivateDirectory() {
        char pattern[] = "/tmp/graphic-model-fuzz-XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0)
            fail("no private directory");
        // A file that includes may name these.
        FILE* f = fopen("part.kgm", "w");
        if (f) {
            fputs("Kyn Graphic Model File\nv2.00\n", f);
            fclose(f);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PrivateDirectory directory;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    KtMessageList& list = KtDefaultMessageList;
    KtMessageMark mark = list.mark();
    KaGraphicModel model;
    model.read(in, KtStr("."), KtStr("fuzz.kgm"));
    if (list.errorSince(mark)) {
        if (!model.hasNoBodies() || !model.polygons.empty() || model.materials.count())
            fail("a failed read left a model");
    } else {
        checkListed(
            model, model.polygons, [](const KaBody& b) -> auto& { return b.polygons; });
        checkListed(
            model, model.texturedPolygons,
            [](const KaBody& b) -> auto& { return b.texturedPolygons; });
        checkListed(
            model, model.tmeshes, [](const KaBody& b) -> auto& { return b.tmeshes; });
        checkListed(
            model, model.bones, [](const KaBody& b) -> auto& { return b.bones; });
        std::ostringstream out;
        model.writeV1(out);
    }
    list.clear();
    return 0;
}
