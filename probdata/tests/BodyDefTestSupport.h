// Building problem definitions and body definitions for the body definition tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhPDDBodyMap.h"
#include "probdata/KhProbDefData.h"

// A problem definition with the given bodies (name, type bits) and marker counts per kind.
inline void buildProbDef(KhProbDefData& def, const std::vector<std::pair<std::string, int>>& bodies,
                         int real = 0, int fix = 0, int dbl = 0, int artificialPairs = 0) {
    int graphicsId = 1;
    for (const auto& b : bodies)
        def.addBodyMap(KtStr(b.first.c_str()), KtStr("ReferenceSystemZero"), graphicsId++)->type =
            b.second;
    const char* on = bodies.empty() ? "ReferenceSystemZero" : bodies[0].first.c_str();
    int id = 1;
    for (int i = 0; i < real; ++i) {
        KhPDDRealMarker m;
        m.id = id++;
        m.body = on;
        def.addRealMarker(m);
    }
    for (int i = 0; i < fix; ++i) {
        KhPDDFixMarker* m = new KhPDDFixMarker;
        m->id = id++;
        m->body = on;
        def.fixMarkers.append(m);
    }
    for (int i = 0; i < dbl; ++i) {
        KhPDDDoubleMarker* m = new KhPDDDoubleMarker;
        m->id = id++;
        m->body = on;
        def.doubleMarkers.append(m);
    }
    for (int i = 0; i < artificialPairs; ++i) {
        KhPDDArtificialMarker m;
        m.id = id++;
        m.secondId = id++;
        m.body = on;
        m.secondBody = on;
        def.addArtificialMarker(m);
    }
}

inline KhBDBody makeBody(const char* name) {
    KhBDBody b;
    b.name = name;
    return b;
}

// Fills one marker array with markers of the given ids at (id, 0, 0).
inline void fillMarkers(KtDArray<KhBDMarker*>& markers, const std::vector<int>& ids) {
    markers.deleteAll();
    for (int id : ids)
        markers.append(new KhBDMarker(id, float(id), 0, 0));
}

inline std::vector<int> idsOf(const KtDArray<KhBDMarker*>& markers) {
    std::vector<int> ids;
    for (int i = 0; i < markers.count(); ++i)
        ids.push_back(markers[i] ? markers[i]->id : -999);
    return ids;
}

// Ids of every kind in file order: real, fixed, double, artificial.
inline std::vector<std::vector<int>> allIds(const KhBodyDefData& d) {
    return {idsOf(d.realMarkers), idsOf(d.fixedMarkers), idsOf(d.doubleMarkers),
            idsOf(d.artificialMarkers)};
}
