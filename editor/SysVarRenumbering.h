// Keeping every reference to a system variable right when variables are deleted, exchanged or
// renumbered: the transforms of the graphic mapping, the type-one records and the scaling
// definition's limit and guide overrides.
#pragma once

#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/KtArray.h"

class SysVarList;
struct TypeOneInfo;

// Calls f with each body map of the mapping in list order, walking the list once (indexing a
// list walks it from the head each time).
template <class F> void ForEachBodyMap(const KaGraphicMapping& mapping, F f) {
    KtDLListReadCursor cursor(mapping.bodyMaps);
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        f(**static_cast<KaUnlockedBodyMap**>(cursor.data()));
}

// Exchanges a and b in a combination's ids (coefficients stay with their positions); unless
// keepZeroTerms is set, a change also drops every term on no variable (id 0). An id 0 term is
// never turned into a: passing b = 0 deletes a's terms without reviving any undriven one.
// Returns whether anything changed.
bool SwapCombinationIds(KtDArray<int>& ids, KtDArray<float>& coefficients, int a, int b,
                        bool keepZeroTerms);

// Exchanges a and b in every transform of every body map (a with b = 0: a's references are
// dropped). A combination that changes is replaced by a new transform in its place.
void ReplaceSysVarInMapping(KaGraphicMapping* mapping, int a, int b, bool keepZeroTerms);

// Gives the variables in use the ids 1, 2, 3 ... in their present order, every reference
// following (a changed combination loses its terms on no variable; a reference to a variable
// not in use is left as it is); the mapping's variable count is updated in any case. Returns
// whether a variable moved.
bool RenumberSysVars(KtDArray<TypeOneInfo*>& typeOneRecords, KaGraphicMapping* mapping,
                     SysVarList& sysVars, KhScaleDefData& scaleDef);

// A new translation or rotation about the transform's axis driven by the id; null for a
// combination.
KaUnlockedTransform* MakeSingleVarTransform(const KaUnlockedTransform& transform, int sysVarId);

// A guide-override list (ascending ids, one per variable): oldId's override takes newId in
// its ordered place; one already on newId (a variable no longer in use) goes.
void RenameGuideOverride(KtDArray<KhScaleDefData::SysVarGuideOverride>& list, int oldId, int newId);
// Exchanges the guide overrides of a and b in the list, keeping the order.
void SwapGuideOverrides(KtDArray<KhScaleDefData::SysVarGuideOverride>& list, int a, int b);
