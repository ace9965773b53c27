// Bodies of the problem definition.
#include "probdata/KhPDDBodyMap.h"

#include <set>

// Keeps one body's record, with its six transform mappings, and answers which system variables the
// body depends on. Variable ids sit in three places: the code and the terms of each mapping, and
// the two type variables; renumberSysVars() and sysVars() both have to cover them all. The mapping
// setters go through an index check, so an index outside the array changes nothing.
KhPDDBodyMap::KhPDDBodyMap()
    : recordTag(kRecordTag), graphicsId(-1), type(0), typeOneSysVar(0), typeTwoSysVar(0) {
    transformOrder.resize(kTransformCount, 0);
    mappings.resize(kTransformCount);
}

KhPDDBodyMap::KhPDDBodyMap(const KhPDDBodyMap& other)
    : recordTag(kRecordTag), name(other.name), parent(other.parent), graphicsId(other.graphicsId),
      type(other.type), transformOrder(other.transformOrder), mappings(other.mappings),
      typeOneSysVar(other.typeOneSysVar), typeTwoSysVar(other.typeTwoSysVar) {}

KhPDDBodyMap& KhPDDBodyMap::operator=(const KhPDDBodyMap& other) {
    if (this == &other)
        return *this;
    name = other.name;
    parent = other.parent;
    graphicsId = other.graphicsId;
    type = other.type;
    typeOneSysVar = other.typeOneSysVar;
    typeTwoSysVar = other.typeTwoSysVar;
    transformOrder = other.transformOrder;
    mappings = other.mappings;
    return *this;
}

bool KhPDDBodyMap::operator==(const KhPDDBodyMap& other) const {
    if (name != other.name || parent != other.parent || graphicsId != other.graphicsId ||
        type != other.type || typeOneSysVar != other.typeOneSysVar)
        return false;
    // The counts are compared first because the loops below index both bodies by this one's
    // counts.
    if (mappings.count() != other.mappings.count() ||
        transformOrder.count() != other.transformOrder.count())
        return false;
    for (int i = 0; i < mappings.count(); ++i) {
        if (mappings[i] != other.mappings[i])
            return false;
    }
    for (int i = 0; i < transformOrder.count(); ++i) {
        if (transformOrder[i] != other.transformOrder[i])
            return false;
    }
    return true;
}

void KhPDDBodyMap::setMapping(int index, const KhBasicVarMapping<float>& mapping) {
    if (index >= 0 && index < mappings.count())
        mappings[index] = mapping;
}

void KhPDDBodyMap::setTransformMapping(int transform, const KhBasicVarMapping<float>& mapping) {
    // Transform 4 lands in element 3; transform 0 becomes index -1, which setMapping() ignores.
    setMapping(transform - 1, mapping);
}

void KhPDDBodyMap::setMappingSysVar(int index, int id) {
    if (index < 0 || index >= mappings.count())
        return;
    KhBasicVarMapping<float>& m = mappings[index];
    // The code alone must carry the variable, so a constant and terms left from an earlier mapping
    // are wiped.
    m.code = id;
    m.constant = 0;
    m.terms.clear();
}

namespace {
int mapId(int id, const KtArray<int>& newIds) {
    // With the table {5, 7}, id 2 becomes 7, while 0 and 3 come back unchanged.
    return (id >= 1 && id <= newIds.count()) ? newIds[id - 1] : id;
}
} // namespace

// Each stored id is looked up once, by its old value, so a table may swap ids: {2, 1} turns 1 into
// 2 and 2 into 1 without one change undoing the other.
void KhPDDBodyMap::renumberSysVars(const KtArray<int>& newIds) {
    for (int i = 0; i < mappings.count(); ++i) {
        KhBasicVarMapping<float>& m = mappings[i];
        // Only a positive code is a variable id; other codes keep their value.
        if (m.code > 0)
            m.code = mapId(m.code, newIds);
        for (KtDLListCursor c(m.terms); !c.atEnd(); c.next()) {
            KhVarMappingTerm* term = static_cast<KhVarMappingTerm*>(c.data());
            term->sysVar = mapId(term->sysVar, newIds);
        }
    }
    if (typeOneSysVar != 0)
        typeOneSysVar = mapId(typeOneSysVar, newIds);
    if (typeTwoSysVar != 0)
        typeTwoSysVar = mapId(typeTwoSysVar, newIds);
}

KtDArray<int> KhPDDBodyMap::sysVars() const {
    // The set drops duplicates and gives the ascending order: ids 4, 2, 4 come out as 2, 4.
    std::set<int> ids;
    for (int i = 0; i < mappings.count(); ++i) {
        KtArray<int> used = mappings[i].sysVars();
        for (int k = 0; k < used.count(); ++k)
            ids.insert(used[k]);
    }
    if (typeOneSysVar > 0)
        ids.insert(typeOneSysVar);
    if (typeTwoSysVar > 0)
        ids.insert(typeTwoSysVar);
    KtDArray<int> result;
    for (int id : ids)
        result.append(id);
    return result;
}

bool KhPDDBodyMap::usesSysVar(int id) const {
    // The whole id list is rebuilt on each call, so a caller testing many ids does better to fetch
    // sysVars() once.
    KtDArray<int> ids = sysVars();
    for (int i = 0; i < ids.count(); ++i) {
        if (ids[i] == id)
            return true;
    }
    return false;
}
