// KhPDDBodyMap: one body of a problem definition with its parent, transform order and the
// system-variable mapping of each of its six transforms.
#pragma once

#include <cstdint>

#include "probdata/KhBasicVarMapping.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtBlockPool.h"
#include "toolkit/KtStr.h"

// Transform numbers 1 to 3 are the X, Y, Z translations, 4 to 6 the X, Y, Z rotations.
// Type bit 1 marks a type-one body (driven also by typeOneSysVar), bit 2 a type-two body.
class KhPDDBodyMap {
public:
    static const int64_t kRecordTag = 0xFF0082;
    static const int kTransformCount = 6;
    static const int kTypeOne = 1;
    static const int kTypeTwo = 2;

    int64_t recordTag;
    KtStr name;
    KtStr parent; // a body name or the reference system
    int graphicsId;
    int type;
    KtArray<int> transformOrder;                // always 6 transform numbers
    KtArray<KhBasicVarMapping<float>> mappings; // element k drives transform k + 1
    int typeOneSysVar;
    int typeTwoSysVar;

    KhPDDBodyMap();
    KhPDDBodyMap(const KhPDDBodyMap& other);
    KhPDDBodyMap& operator=(const KhPDDBodyMap& other);

    // typeTwoSysVar does not take part in the comparison.
    bool operator==(const KhPDDBodyMap& other) const;
    bool operator!=(const KhPDDBodyMap& other) const { return !(*this == other); }

    void setMapping(int index, const KhBasicVarMapping<float>& mapping);
    void setTransformMapping(int transform, const KhBasicVarMapping<float>& mapping);
    // Mapping `index` becomes the plain single-variable mapping of `id`.
    void setMappingSysVar(int index, int id);

    // Maps every variable id the body uses through the table (new id of k at index k - 1);
    // ids outside the table are left as they are.
    void renumberSysVars(const KtArray<int>& newIds);

    // The distinct ids used by the mappings and the positive type variables, ascending.
    KtDArray<int> sysVars() const;
    bool usesSysVar(int id) const;

    // Made and freed one by one in large numbers: small blocks from a pool.
    static void* operator new(size_t size) { return KtSmallBlocks::allocate(size); }
    static void operator delete(void* record, size_t size) { KtSmallBlocks::release(record, size); }
};
