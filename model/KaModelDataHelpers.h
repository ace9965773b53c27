// Small helpers of the model definition's conversion and saving code: a point order and a
// point-to-index map, effect cloning, index-list writers, identity orders and renaming through
// a map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <vector>

#include "math/KtPoint.h"
#include "model/KaModelData.h"
#include "model/KaVertex.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

// Strict weak order on points: by x, then y, then z.
struct KaPointLess {
    bool operator()(const KtPoint& a, const KtPoint& b) const {
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        return a.z < b.z;
    }
};

// Points mapped to indices, in a hash table over the exact coordinates (-0 and 0 are one
// value). A point with a coordinate that is not a number equals no point: it is never found,
// and inserting it stores nothing.
class KaPointIndexMap {
public:
    // Stores the index for the point, replacing the one stored for an equal point.
    void insert(const KtPoint& p, int index);
    // The index stored for the point whose x, y and z equal p exactly, or -1.
    int find(const KtPoint& p) const;
    int count() const { return _count; }

private:
    struct Slot {
        uint32_t bits[3];
        int index; // -1 for a free slot
    };
    // The slot of the point's key: its own when stored, else the free one where it would go.
    size_t _slotOf(const uint32_t bits[3]) const;
    void _grow();

    std::vector<Slot> _slots; // a power of two long, at most half full
    int _count = 0;
};

// Adds a clone of each effect, in order, to the vertex's effects.
void KaAddEffectClones(KaVertex& vertex, const KtDArray<Ka_VertexEffect*>& effects);

// The ints separated by single blanks (nothing for count 0).
void KaWriteIndexList(const int32_t* indices, int count, std::ostream& out);
// Each pair as vertex index "/" texture-coordinate index, pairs separated by single blanks.
void KaWriteTVertexIndexList(const KaMDTVertexIndex* pairs, int count, std::ostream& out);

// n entries 0, 1, ..., n - 1.
KtDArray<int> KaIdentityOrder(int n);

// Replaces the name by its value when the map holds it.
void KaRenameThroughMap(KtStr& name, const std::map<KtStr, KtStr>& map);
