// Marker numbering over a marker list: the highest and next free Scale ID and First Field ID of
// each kind, the first unused First Field ID, and the tables that carry ids through a
// renumbering. Both ids are numbered in groups by kind (Scale IDs: real, temporary, double,
// artificial; First Field IDs: real, double, artificial) and never exceed 999.
#pragma once

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

class TempMarker;

constexpr int kHighestMarkerId = 999;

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

// Calls visit(marker) for every marker of the list in order. It walks the nodes without a
// cursor (the walks of the numbering and the model run over every marker on every edit), so
// visit must not add or remove list nodes.
template <class Visit> void ForEachMarker(const KtList<TempMarker*>& markers, Visit visit) {
    for (const Kt_DLListNode* node = markers.head(); node; node = node->next)
        if (!node->deleted)
            visit(*static_cast<TempMarker**>(node->data));
}
