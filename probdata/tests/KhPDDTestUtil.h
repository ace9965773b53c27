// Helpers for the problem definition tests: building definitions in a few lines, and (from the
// shared test support) reading back what landed on the default message list.
#pragma once

#include <string>
#include <vector>

#include "probdata/KhProbDefData.h"
#include "toolkit/testsupport/MessageTestSupport.h"

inline KhBasicVarMapping<float> singleMapping(int code) {
    KhBasicVarMapping<float> m;
    m.code = code;
    return m;
}

// The code is minus the number of terms plus one: two terms give -3, and a bare constant gives -1.
// Since it follows the term count, a mapping that loses a term only equals a combination built
// with the shorter list.
inline KhBasicVarMapping<float> combination(float constant,
                                            std::vector<std::pair<int, float>> terms) {
    KhBasicVarMapping<float> m;
    m.code = -int(terms.size() + 1);
    m.constant = constant;
    for (auto& t : terms)
        m.terms.append(KhVarMappingTerm{t.first, t.second});
    return m;
}

// Builds definitions record by record.
struct PDDBuilder {
    KhProbDefData def;

    PDDBuilder& sysVar(int id, const char* description) {
        // Appended as given, without a look at the id or description, so tests can build gaps and
        // duplicates on purpose.
        def.sysVars.append(new KhPDDSysVar(id, KtStr(description)));
        return *this;
    }
    // Adds a body with the new-body transform order; `codes` gives plain mapping codes.
    PDDBuilder& body(const char* name, const char* parent, int graphicsId = 0,
                     std::vector<int> codes = {}) {
        // Code i goes to mapping slot i, so {1, 3} fills slots 0 and 1 and leaves the others as
        // addBodyMap made them. Codes past the sixth are ignored.
        KhPDDBodyMap* b = def.addBodyMap(KtStr(name), KtStr(parent), graphicsId);
        for (size_t i = 0; i < codes.size() && i < 6; ++i)
            b->setMappingSysVar(int(i), codes[i]);
        return *this;
    }
    // Needs at least one body; with none the index would be -1.
    KhPDDBodyMap& lastBody() { return *def.bodyMaps[def.bodyMaps.count() - 1]; }
    // Goes through addRealMarker, whereas fix and dbl append a new record straight to their
    // arrays.
    PDDBuilder& real(int id, const char* body, float weight = 1, int predictionType = 0) {
        KhPDDRealMarker m;
        m.id = id;
        m.body = body;
        m.weight = weight;
        m.predictionType = predictionType;
        def.addRealMarker(m);
        return *this;
    }
    PDDBuilder& fix(int id, const char* body, float weight = 1) {
        KhPDDFixMarker* m = new KhPDDFixMarker;
        m->id = id;
        m->body = body;
        m->weight = weight;
        def.fixMarkers.append(m);
        return *this;
    }
    PDDBuilder& dbl(int id, int doubleId, const char* body, float weight = 1) {
        KhPDDDoubleMarker* m = new KhPDDDoubleMarker;
        m->id = id;
        m->doubleId = doubleId;
        m->body = body;
        m->weight = weight;
        def.doubleMarkers.append(m);
        return *this;
    }
    // One record holds two ids and two bodies, one for each point of the pair.
    PDDBuilder& pair(int id, int secondId, const char* body, const char* secondBody,
                     float weight = 1) {
        KhPDDArtificialMarker m;
        m.id = id;
        m.secondId = secondId;
        m.body = body;
        m.secondBody = secondBody;
        m.weight = weight;
        def.addArtificialMarker(m);
        return *this;
    }
    PDDBuilder& global(int id, const char* body) {
        KhPDDGlobalDirectionMarker m;
        m.id = id;
        m.body = body;
        def.addGlobalDirectionMarker(m);
        return *this;
    }
};

// A null entry shows up as -999, so a hole in the array fails the comparison instead of crashing
// the test.
template <class T> std::vector<int> idsOf(const KtDArray<T*>& array) {
    std::vector<int> ids;
    for (int i = 0; i < array.count(); ++i)
        ids.push_back(array[i] ? array[i]->id : -999);
    return ids;
}

// Copies into a std::vector, which GoogleTest can compare and print element by element.
template <class T> std::vector<T> toVector(const KtArray<T>& array) {
    std::vector<T> v;
    for (int i = 0; i < array.count(); ++i)
        v.push_back(array[i]);
    return v;
}
