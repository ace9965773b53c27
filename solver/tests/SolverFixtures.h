// Small hand-made problems for the solver tests: bodies with their transforms and markers,
// built through the problem-data classes.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhSysVarLimits.h"

// A problem definition and body definition grown one body and one marker at a time.
struct SmallProblem {
    KhProbDefData probDef;
    KhBodyDefData bodyDef;
    KhSysVarLimits limits;

    explicit SmallProblem(int sysVars) {
        for (int i = 1; i <= sysVars; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "v%d", i);
            probDef.sysVars.append(new KhPDDSysVar(i, KtStr(name)));
        }
    }

    // Transforms as (transform number 1..6, variable id); a negative id -k is the constant k/100.
    KhPDDBodyMap* body(const char* name, const char* parent, float x, float y, float z,
                       std::initializer_list<std::pair<int, int>> transforms = {}) {
        KhPDDBodyMap* map =
            probDef.addBodyMap(KtStr(name), KtStr(parent), probDef.bodyMaps.count() + 1);
        for (const auto& t : transforms) {
            KhBasicVarMapping<float> mapping;
            if (t.second > 0) {
                mapping.code = t.second;
            } else {
                mapping.code = -1;
                mapping.constant = -t.second / 100.0f;
            }
            map->setTransformMapping(t.first, mapping);
        }
        KhBDBody b;
        b.name = KtStr(name);
        b.base.m[12] = x;
        b.base.m[13] = y;
        b.base.m[14] = z;
        bodyDef.addBody(b);
        return map;
    }

    int real(const char* bodyName, float x, float y, float z, float weight = 1.0f) {
        int id = probDef.realMarkers.count() + 1;
        KhPDDRealMarker m;
        m.id = id;
        m.weight = weight;
        m.body = KtStr(bodyName);
        probDef.realMarkers.append(new KhPDDRealMarker(m));
        bodyDef.realMarkers.append(new KhBDMarker(id, x, y, z));
        return id;
    }

    void limit(int id, int mode, float lower, float upper) {
        KhSysVarLimit l(id);
        l.mode = mode;
        l.lower = lower;
        l.upper = upper;
        limits.addLimit(l);
    }
};
