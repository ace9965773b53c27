#include "editor/MarkerNumbering.h"

#include "editor/TempMarker.h"

namespace {

// The next id after the highest of the first group, in the searched order, that has one.
template <class Highest>
int nextAfterGroups(const KtList<TempMarker*>& markers, const int* groups, int groupCount,
                    Highest highest) {
    for (int g = 0; g < groupCount; ++g) {
        int h = highest(markers, groups[g]);
        if (h > 0)
            return h + 1 > kHighestMarkerId ? -1 : h + 1;
    }
    return 1;
}

// The highest non-zero id that idOf gives among the markers of the type code; -1 when none.
template <class IdOf>
int highestNonZero(const KtList<TempMarker*>& markers, int typeCode, IdOf idOf) {
    bool found = false;
    int highest = -1;
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (!m || m->typeCode() != typeCode)
            return;
        const int id = idOf(m);
        if (id != 0 && (!found || id > highest)) {
            highest = id;
            found = true;
        }
    });
    return highest;
}

} // namespace

int HighestScaleId(const KtList<TempMarker*>& markers, int typeCode) {
    return highestNonZero(markers, typeCode, [](const TempMarker* m) { return m->scaleId; });
}

int NextFreeScaleId(const KtList<TempMarker*>& markers, int typeCode) {
    static const int real[] = {kRealMarker};
    static const int temp[] = {kTempMarker, kRealMarker};
    static const int dbl[] = {kDoubleMarker, kTempMarker, kRealMarker};
    static const int artificial[] = {kArtificialMarker, kDoubleMarker, kTempMarker, kRealMarker};
    switch (typeCode) {
    case kRealMarker:
        return nextAfterGroups(markers, real, 1, HighestScaleId);
    case kTempMarker:
        return nextAfterGroups(markers, temp, 2, HighestScaleId);
    case kDoubleMarker:
        return nextAfterGroups(markers, dbl, 3, HighestScaleId);
    case kArtificialMarker:
        return nextAfterGroups(markers, artificial, 4, HighestScaleId);
    default:
        return 1;
    }
}

int HighestMarkerId(const KtList<TempMarker*>& markers, int typeCode) {
    return highestNonZero(markers, typeCode, [](const TempMarker* m) {
        return m->isFixed() ? MarkerFirstFieldIdOf(*m) : 0;
    });
}

int NextFreeMarkerId(const KtList<TempMarker*>& markers, int typeCode) {
    static const int real[] = {kRealMarker};
    static const int dbl[] = {kDoubleMarker, kRealMarker};
    static const int artificial[] = {kArtificialMarker, kDoubleMarker, kRealMarker};
    switch (typeCode) {
    case kRealMarker:
        return nextAfterGroups(markers, real, 1, HighestMarkerId);
    case kDoubleMarker:
        return nextAfterGroups(markers, dbl, 2, HighestMarkerId);
    case kArtificialMarker:
        return nextAfterGroups(markers, artificial, 3, HighestMarkerId);
    default:
        return 1;
    }
}

int FirstFreeMarkerId(const KtList<TempMarker*>& markers) {
    int highest = 0;
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (m && m->isFixed() && MarkerFirstFieldIdOf(*m) > highest)
            highest = MarkerFirstFieldIdOf(*m);
    });
    KtArray<int> used;
    used.resize(highest + 2, 0);
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (m && m->isFixed() && MarkerFirstFieldIdOf(*m) > 0)
            used[MarkerFirstFieldIdOf(*m)] = 1;
    });
    for (int id = 1; id <= kHighestMarkerId; ++id)
        if (id >= used.count() || !used[id])
            return id;
    return -1;
}

KtArray<int> ScaleIdsByIndex(const KtList<TempMarker*>& markers) {
    KtArray<int> ids;
    ids.resize(markers.count(), -1);
    int i = 0;
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (m && (m->typeCode() == kRealMarker || m->typeCode() == kTempMarker))
            ids[i] = m->scaleId;
        ++i;
    });
    return ids;
}

KtArray<int> FirstFieldIdsByIndex(const KtList<TempMarker*>& markers) {
    KtArray<int> ids;
    ids.resize(markers.count(), -1);
    int i = 0;
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (m && m->isFixed())
            ids[i] = MarkerFirstFieldIdOf(*m);
        ++i;
    });
    return ids;
}

KtArray<int> InvertIdMap(const KtArray<int>& oldIds, const KtArray<int>& newIds) {
    int highest = -1;
    for (int i = 0; i < oldIds.count(); ++i)
        if (oldIds[i] > highest)
            highest = oldIds[i];
    KtArray<int> map;
    map.resize(highest + 1 > 0 ? highest + 1 : 1, -1);
    for (int i = 0; i < oldIds.count() && i < newIds.count(); ++i)
        if (oldIds[i] >= 0 && newIds[i] != -1)
            map[oldIds[i]] = newIds[i];
    return map;
}
