// Body maps for the editing-model tests: built from a short table of transforms and described
// as text for comparisons.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/KaBodyMap.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace editortest {

// One transform of a body map: a degree-of-freedom code 1..6 with one id, or with terms.
struct Tf {
    int code;
    int id;
    std::vector<std::pair<int, float>> terms = {};
    float constant = 0.0f;
    bool comb = false;
};

inline Tf comb(int code, std::vector<std::pair<int, float>> terms, float constant) {
    return Tf{code, 0, std::move(terms), constant, true};
}

// A complete body map: the listed transforms first, the other degrees of freedom undriven.
inline KaUnlockedBodyMap bodyMap(int bodyId, const std::vector<Tf>& tfs) {
    KaUnlockedBodyMap map;
    map.setBodyId(bodyId);
    bool seen[7] = {};
    for (const Tf& t : tfs) {
        seen[t.code] = true;
        if (!t.comb) {
            map.addTransform(t.code, t.id);
            continue;
        }
        KtDArray<int> ids;
        KtDArray<float> coefficients;
        for (const auto& term : t.terms) {
            ids.append(term.first);
            coefficients.append(term.second);
        }
        map.addCombTransform(t.code, ids, coefficients, t.constant);
    }
    for (int code = 1; code <= 6; ++code)
        if (!seen[code])
            map.addTransform(code, 0);
    return map;
}

// A scaling-definition mapping: the code, the constant and the (variable, factor) terms.
inline KhScaleDefData::Mapping scaleMapping(
    int code, KhScaleDefData::ScaleFloat constant = KhScaleDefData::ScaleFloat(0),
    std::vector<std::pair<int, KhScaleDefData::ScaleFloat>> terms = {}) {
    KhScaleDefData::Mapping m;
    m.code = code;
    m.constant = constant;
    for (const auto& t : terms) {
        KhScaleDefData::MappingTerm term;
        term.sysVar = t.first;
        term.factor = t.second;
        m.terms.append(term);
    }
    return m;
}

// The driven transforms of a map as "tx1 cry[3*0.5 6*2]+0.25", in map order; with
// undriven, the undriven ones as well ("rz0").
inline std::string describe(const KaUnlockedBodyMap& map, bool undriven = false) {
    std::string out;
    for (int k = 0; k < map.count(); ++k) {
        const KaUnlockedTransform* t = map[k];
        if (!t->isDriven() && !undriven)
            continue;
        KtStr name = t->typeName(true);
        name += t->axisName(true);
        name.toLower();
        if (!out.empty())
            out += " ";
        out += testsupport::str(name);
        if (t->isSimple()) {
            out += std::to_string(t->sysVarId());
            continue;
        }
        const KaSysVarComb* c = t->sysVarComb();
        out += "[";
        for (int i = 0; i < c->numTerms(); ++i)
            out += (i ? " " : "") + std::to_string(c->termId(i)) + "*" +
                   testsupport::str(KtStr().format("%g", c->termCoefficient(i)));
        out += "]+" + testsupport::str(KtStr().format("%g", c->constant()));
    }
    return out;
}

} // namespace editortest
