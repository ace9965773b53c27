// The sorts of pick results: hits moved together with their sort keys, and face hits ordered by
// a comparison with the pivot. Both are the same in-place quicksort, so equal keys come out in
// whatever order its partitioning leaves them.
#pragma once

#include "scene/KagPickContext.h"
#include "scene/KagScene.h"
#include "toolkit/KtArray.h"

// Sorts keys[first .. last] with the items at the same positions: mode 0 ascending, mode 1
// descending; any other mode leaves the order. Positions past either array are not touched.
void KagPickSort(KtDArray<float>& keys, KtArray<KagPickAnimBody>& items, int mode, int first,
                 int last);
// Sorts items[first .. last] by compare(element, pivot) (negative, zero or positive): mode 0
// puts the elements comparing negative before the pivot, mode 1 those comparing positive; any
// other mode leaves the order.
void KagHitFaceSort(KtArray<KagScene::HitFaceData_t>& items,
                    int (*compare)(const KagScene::HitFaceData_t& element,
                                   const KagScene::HitFaceData_t& pivot),
                    int mode, int first, int last);
