// Vertex flexing: blending effects for the vertices that bodies share, and their spread one
// ring further into each body.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "math/KtCoordSystem.h"
#include "toolkit/KtArray.h"

class KaGraphicModel;
class KaBody;
class KaVertex;

// The grid cell of a point at the current cell size; ordered by x, then y, then z.
struct KaFlexCellKey {
    int32_t x = 0, y = 0, z = 0;
    KaFlexCellKey() = default;
    KaFlexCellKey(int32_t kx, int32_t ky, int32_t kz) : x(kx), y(ky), z(kz) {}
    // Per axis the truncation toward zero of (coordinate / cell size + 0.5).
    KaFlexCellKey(float px, float py, float pz);
    bool operator<(const KaFlexCellKey& o) const {
        if (x != o.x)
            return x < o.x;
        if (y != o.y)
            return y < o.y;
        return z < o.z;
    }
    bool operator==(const KaFlexCellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

// A vertex of flexing with its body and its world position (which the passes may move).
struct KaFlexCellEntry {
    KaVertex* vertex;
    int bodyId;
    float x, y, z;
};

// The flexing cell map: entries grouped by cell key (ascending) and, inside a cell, by body id
// (ascending), each group in insertion order. Entries are appended; group() brings them into
// that order once (a stable sort), after which every cell is a contiguous run of entries and
// every body of it a contiguous run inside the cell. Flat arrays instead of a map of maps: a
// skin of 100,000 corners would otherwise cost three allocations and a tree descent each.
class KaFlexCellMap {
public:
    struct Cell {
        KaFlexCellKey key;
        int begin, end; // entries [begin, end)
    };

    // Appends the entry under the key of its current position.
    void insert(const KaFlexCellEntry& e);
    // Sorts the entries into grouped order and indexes the cells.
    void group();
    // The cell of the key, or -1 (after group()).
    int find(const KaFlexCellKey& key) const;
    int numEntries() const { return int(entries.size()); }

    std::vector<KaFlexCellEntry> entries; // in grouped order after group()
    std::vector<Cell> cells;              // ascending keys, after group()

private:
    std::vector<KaFlexCellKey> _keys; // one per entry
    std::vector<int> _table;          // open-addressing index of cells by key, -1 empty
};

struct KaFlexAdjacencyCell {
    int flag = 0;
    std::vector<KaVertex*> vertices;
    std::set<KaFlexCellKey> neighbours;
};
using KaFlexAdjacencyMap = std::map<KaFlexCellKey, KaFlexAdjacencyCell>;

// The cell size both operations set to their tolerance; 0.001 until then.
float KaFlexCellSize();

// A flex effect of weight w when bodyId is the parent's id, otherwise a flex2 effect of
// weight w toward bodyId; the vertex owns it.
void KaAddFlexEffect(KaVertex& vertex, int bodyId, int parentId, float weight);

// The body's vertices and then, recursively, those of its children, at their world positions.
void KaCollectFlexEntries(KaFlexCellMap& cells, const KaGraphicModel& model, const KaBody& body);
void KaAddFlexEntries(KaFlexCellMap& cells, KtDArray<KaVertex>& vertices, int bodyId,
                      const KtCoordSystem& world);

// Neighbour links of a polygon's edges and of a triangle strip's triangles.
void KaAddPolygonAdjacency(KaFlexAdjacencyMap& cells, KtDArray<KaVertex>& vertices);
void KaAddStripAdjacency(KaFlexAdjacencyMap& cells, KtDArray<KaVertex>& vertices,
                         const KtDArray<int>& swapFlags);

// The most passes flexing makes before it gives up on a tolerance that is too high.
const int KaMaxFlexPasses = 100;
