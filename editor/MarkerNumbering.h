// Marker numbering over a marker list: the highest and next free Scale ID and First Field ID of
// each kind, the first unused First Field ID, and the tables that carry ids through a
// renumbering. Both ids are numbered in groups by kind (Scale IDs: real, temporary, double,
// artificial; First Field IDs: real, double, artificial) and never exceed 999.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "editor/TempMarker.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

constexpr int kHighestMarkerId = 999;

// The kinds whose ids a new marker of the kind is numbered after, its own kind first: for
// Scale IDs (Real after Real; Temp after Temp and Real; Double after Double, Temp and Real;
// Artificial after all four) and for First Field IDs (Real; Double after Double and Real;
// Artificial after Artificial, Double and Real). No kinds for any other code.
struct KindGroups {
    const int* kinds;
    int count;
};
KindGroups ScaleIdGroups(int typeCode);
KindGroups FirstFieldIdGroups(int typeCode);

int HighestScaleId(const KtList<TempMarker*>& markers, int typeCode);
// -1 when the id would be above 999.
int NextFreeScaleId(const KtList<TempMarker*>& markers, int typeCode);
int HighestMarkerId(const KtList<TempMarker*>& markers, int typeCode);
int NextFreeMarkerId(const KtList<TempMarker*>& markers, int typeCode);
// The smallest First Field ID 1 ... 999 no fixed marker uses; -1 when all are used.
int FirstFreeMarkerId(const KtList<TempMarker*>& markers);
// Per list position the Scale ID of a real or temporary marker, -1 for the other kinds.
KtArray<int> ScaleIdsByIndex(const KtList<TempMarker*>& markers);
// Per list position the First Field ID of a fixed marker, -1 for a temporary one.
KtArray<int> FirstFieldIdsByIndex(const KtList<TempMarker*>& markers);
// Indexed by old id (highest old id + 1 elements, -1 where no pair): old -> new for every
// position where neither is -1; old ids below 0 are passed over.
KtArray<int> InvertIdMap(const KtArray<int>& oldIds, const KtArray<int>& newIds);

// Marker order: whether m goes after the listed marker p (groups real, temporary, double,
// artificial; within one, First Field IDs above 0 ascending first, then by Scale ID with 0 and
// negative ones last).
bool MarkerFollows(const TempMarker* m, const TempMarker* p);

// A sequence kept in four consecutive runs, one per marker group (real, temporary, double,
// artificial). In each order the marker index keeps, a new marker mostly goes where its group
// ends: put in at the end of its group's run it moves no other item. Any order can be held;
// an item goes to its group's run whenever its position lies within or at an end of it.
template <class T> class MarkerGroupRuns {
public:
    size_t size() const { return _size; }
    void clear() {
        for (std::vector<T>& run : _runs)
            run.clear();
        _size = 0;
    }
    const T& operator[](size_t i) const {
        int r = 0;
        while (i >= _runs[r].size()) {
            i -= _runs[r].size();
            ++r;
        }
        return _runs[r][i];
    }
    // Adds the item after every other one: to its group's run, or to the last run holding items
    // when that one comes later.
    void append(int group, const T& item) {
        int r = group;
        for (int k = group + 1; k < 4; ++k)
            if (!_runs[k].empty())
                r = k;
        _runs[r].push_back(item);
        ++_size;
    }
    // Puts the item at the position: in its group's run when the position lies within or at an
    // end of it, else in the first run it lies within or at the end of.
    void insert(size_t at, int group, const T& item) {
        size_t start = 0;
        for (int k = 0; k < group; ++k)
            start += _runs[k].size();
        int r = group;
        size_t offset = at - start;
        if (at < start || offset > _runs[group].size()) {
            r = 0;
            offset = at;
            while (r < 3 && offset > _runs[r].size()) {
                offset -= _runs[r].size();
                ++r;
            }
        }
        _runs[r].insert(_runs[r].begin() + std::ptrdiff_t(offset), item);
        ++_size;
    }
    void erase(size_t at) {
        int r = 0;
        while (at >= _runs[r].size()) {
            at -= _runs[r].size();
            ++r;
        }
        _runs[r].erase(_runs[r].begin() + std::ptrdiff_t(at));
        --_size;
    }
    // The number of leading items for which below(item) holds; they must come first.
    template <class Precedes> size_t partitionPoint(Precedes below) const {
        size_t before = 0;
        for (const std::vector<T>& run : _runs) {
            if (run.empty())
                continue;
            if (!below(run.back()))
                return before +
                       size_t(std::partition_point(run.begin(), run.end(), below) - run.begin());
            before += run.size();
        }
        return before;
    }
    // Calls visit(item) for every item from the position on, in order.
    template <class Visit> void forEachFrom(size_t from, Visit visit) {
        for (std::vector<T>& run : _runs) {
            if (from >= run.size()) {
                from -= run.size();
                continue;
            }
            for (size_t i = from; i < run.size(); ++i)
                visit(run[i]);
            from = 0;
        }
    }
    // The position of the first item for which found(item) holds; the size when none.
    template <class Found> size_t find(Found found) const {
        size_t at = 0;
        for (const std::vector<T>& run : _runs)
            for (const T& item : run) {
                if (found(item))
                    return at;
                ++at;
            }
        return at;
    }

private:
    std::vector<T> _runs[4];
    size_t _size = 0;
};

// What adding markers one by one asks of a list again and again, kept beside it so that an add
// does not walk every marker: the list's nodes in order, the listed markers' ids in a table of
// their own, and the highest ids of each kind. Each answer is the one the list walks above would
// give. The index follows the changes made through it; it is built again from the list on first
// use after invalidate() or when the list's count differs, so code that changes the list or the
// listed markers' ids by other ways calls invalidate() afterwards (a holder of a highest id that
// no longer holds it is noticed without). A listed marker keeps its ids in the index's table
// (they read the same through the marker); taken out through remove, or when the index goes, it
// takes them back.
class MarkerIdIndex {
public:
    void invalidate() { _stale = true; }
    // HighestScaleId, NextFreeScaleId and NextFreeMarkerId of the list.
    int highestScaleId(const KtList<TempMarker*>& list, int typeCode);
    int nextFreeScaleId(const KtList<TempMarker*>& list, int typeCode);
    int nextFreeMarkerId(const KtList<TempMarker*>& list, int typeCode);
    // The ids of the listed markers move as shiftMarkerIds moves them for the marker (not
    // listed itself) and the delta.
    void shiftIds(const KtList<TempMarker*>& list, const TempMarker* marker, int delta);
    // Inserts the marker before the first listed marker it does not follow. With ownEntry the
    // node carries the marker's own list entry rather than a new pointer copy: only for a list
    // whose owner frees its nodes' data through FreeMarkerNodeData, never by KtList's clear.
    void insert(KtList<TempMarker*>& list, TempMarker* marker, bool ownEntry = false);
    // Takes the marker's node out of the list (the marker stays); false when it is not listed.
    bool remove(KtList<TempMarker*>& list, const TempMarker* marker);
    // For the list's owner about to delete every marker: the listed markers leave the table all
    // at once (their ids stay readable), and the list's live nodes are appended to the vector
    // in order, from the index's contiguous copy when it is up to date with the list. The index
    // is empty and stale afterwards.
    void releaseAll(const KtList<TempMarker*>& list, std::vector<Kt_DLListNode*>& nodes);

private:
    struct Highest {
        int id = -1;                       // the highest non-zero id; -1 also when none
        const TempMarker* holder = nullptr; // a marker holding it; null when none
    };
    void _ensure(const KtList<TempMarker*>& list);
    void _rebuild(const KtList<TempMarker*>& list);
    void _rebuildHighest();
    void _checkOrder();
    // Builds again when a holder of a highest id holds another id now; looks only when ids
    // were set or markers left the table since the holders were last seen.
    void _checkHolders(const KtList<TempMarker*>& list);
    int _nextAfter(const KtList<TempMarker*>& list, const int* kinds, int count, bool scale);

    bool _stale = true;
    bool _highestStale = true;
    // The table's idWrites when every holder of a highest id was last seen to hold it: while
    // the count stands still, no holder needs looking at again.
    unsigned long long _holdersSeenAt = 0;
    bool _holdersSeen = false;
    // Whether no listed marker follows the one after it, so that the insert position can be
    // found by halving; unknown after a shift that may move a marker across the order.
    bool _ordered = false;
    bool _orderKnown = false;
    MarkerGroupRuns<Kt_DLListNode*> _nodes; // the list's live nodes in order
    // How many listed markers each group (real, temporary, double, artificial) has: a new
    // marker, numbered after the highest ids of its kind, mostly goes where its group ends, and
    // two looks there confirm it.
    int _groupCounts[4] = {};
    Highest _scale[4], _firstField[4]; // by type code
    // The ids of exactly the listed markers, so that a shift is one pass over contiguous ints.
    MarkerIdTable _ids;
};

// Frees the data of a node taken out of a marker list, the marker still alive: nothing when the
// node carried the marker's own list entry, else the TempMarker* copy it carried.
inline void FreeMarkerNodeData(void* data) {
    TempMarker** entry = static_cast<TempMarker**>(data);
    if (!(*entry)->isListEntry(entry))
        delete entry;
}

// Calls visit(marker) for every marker of the list in order. It walks the nodes without a
// cursor (the walks of the numbering and the model run over every marker on every edit), so
// visit must not add or remove list nodes.
template <class Visit> void ForEachMarker(const KtList<TempMarker*>& markers, Visit visit) {
    for (const Kt_DLListNode* node = markers.head(); node; node = node->next)
        if (!node->deleted)
            visit(*static_cast<TempMarker**>(node->data));
}
