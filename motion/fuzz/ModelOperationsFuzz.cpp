// Fuzzing the whole-model operations on models read from arbitrary bytes (either file version,
// through the graphic model's reader) with a fixed mapping: the vertex visitors, masses and
// weights, flexing and the spread of flex weights, merging the model with itself, re-homing,
// localizing and posing, and matching the model with itself and converting a motion to its
// Euler mapping. None may crash, hang or grow without bound; a merged model's element lists
// must still agree with its bodies' lists.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model/KaBodyMass.h"
#include "model/KaBodyTreeMatch.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/KaPolygonRehome.h"
#include "motion/KaEulerMapping.h"
#include "motion/KaMotion.h"
#include "toolkit/KtMessageList.h"

namespace {

void fail(const char* what) {
    fprintf(stderr, "model operations fuzz: %s\n", what);
    abort();
}

void checkLists(const KaGraphicModel& m) {
    std::size_t polygons = 0, textured = 0;
    for (int i = 0; i < m.bodies.count(); ++i)
        if (const KaBody* b = m.bodies[i]) {
            for (const KaPolygon* p : b->polygons)
                if (p->bodyId != i)
                    fail("a polygon listed in a body it does not name");
            polygons += std::size_t(b->polygons.count());
            textured += std::size_t(b->texturedPolygons.count());
        }
    if (polygons != m.polygons.size() || textured != m.texturedPolygons.size())
        fail("body lists and model vectors disagree");
}

// Bodies 1 to 6 turned about two axes, body 2 also moved, by variables 1 to 13.
const KaMarkedGraphicMapping& mapping() {
    static KaMarkedGraphicMapping m = [] {
        KaMarkedGraphicMapping out;
        int id = 0;
        for (int b = 1; b <= 6; ++b) {
            KaUnlockedBodyMap map;
            map.setBodyId(b);
            if (b == 2)
                map.addTransform(2, ++id);
            map.addTransform(4, ++id);
            map.addTransform(6, ++id);
            out.addBodyMap(map);
        }
        return out;
    }();
    return m;
}

const KaMotion& motion() {
    static KaMotion m = [] {
        KaMotion out;
        for (int f = 0; f < 2; ++f) {
            KaFrame frame(f, 13);
            for (int v = 0; v < 13; ++v)
                frame.setValueAt(v, 0.1f * float(v - 6 + f));
            out.appendFrame(frame);
        }
        return out;
    }();
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    KtMessageList& list = KtDefaultMessageList;
    KaGraphicModel model;
    model.read(in, KtStr("."), KtStr("fuzz.kgm"));
    if (list.newestIsError() || model.hasNoBodies()) {
        list.clear();
        return 0;
    }
    list.clear();

    for (int i = 0; i < model.bodies.count(); ++i)
        if (const KaBody* b = model.bodies[i]) {
            KtPoint centre;
            float radius;
            model.boundingSphere(*b, centre, radius);
        }
    KtDArray<float> weights;
    KaSysVarMassWeights(weights, model, mapping());
    if (weights.count() < mapping().numSysVars)
        fail("fewer weights than the mapping has variables");

    if (const KaBody* root = model.body(0)) {
        model.flexVertices(*root, KtList<int>(), 0.05f);
        model.propagateFlexWeights(KtList<int>(), 0.05f);
    }
    list.clear();

    KaGraphicModel merged(model);
    merged.merge(model, merged.bodies.count(), "_m");
    checkLists(merged);
    list.clear();

    model.rehomePolygons();
    checkLists(model);

    KaGraphicModel posed(model);
    posed.pose(&mapping(), *motion().frameAt(1));
    posed.pose(nullptr, *motion().frameAt(0));
    posed.localize();
    list.clear();

    KaBodyCorrespondence table;
    KaMatchModels(model, mapping(), model, mapping(), &table, false);
    KaGraphicMapping euler;
    KaMotion converted;
    KaConvertToEulerMapping(euler, converted, model, model, mapping(), motion());
    if (converted.numFrames() != motion().numFrames())
        fail("the converted motion lost frames");
    list.clear();
    return 0;
}
