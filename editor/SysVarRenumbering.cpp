#include "editor/SysVarRenumbering.h"

#include "editor/SysVar.h"
#include "editor/TypeOneInfo.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "model/KaTransform.h"

bool SwapCombinationIds(KtDArray<int>& ids, KtDArray<float>& coefficients, int a, int b,
                        bool keepZeroTerms) {
    bool changed = false;
    for (int i = 0; i < ids.count(); ++i) {
        if (ids[i] == a) {
            ids[i] = b;
            changed = true;
        } else if (b != 0 && ids[i] == b) {
            ids[i] = a;
            changed = true;
        }
    }
    if (keepZeroTerms || !changed)
        return changed;
    int kept = 0;
    for (int i = 0; i < ids.count(); ++i) {
        if (ids[i] == 0)
            continue;
        ids[kept] = ids[i];
        coefficients[kept] = coefficients[i];
        ++kept;
    }
    ids.resize(kept);
    coefficients.resize(kept);
    return true;
}

void ReplaceSysVarInMapping(KaGraphicMapping* mapping, int a, int b, bool keepZeroTerms) {
    if (!mapping)
        return;
    for (int m = 0; m < mapping->numBodyMaps(); ++m) {
        KaUnlockedBodyMap& map = *mapping->bodyMapAt(m);
        for (int k = 0; k < map.count(); ++k) {
            KaUnlockedTransform* t = map[k];
            if (t->isSimple()) {
                if (t->sysVarId() == a)
                    t->setSysVarId(b);
                else if (b != 0 && t->sysVarId() == b)
                    t->setSysVarId(a);
                continue;
            }
            const KaSysVarComb* comb = t->sysVarComb();
            KtDArray<int> ids(comb->ids());
            KtDArray<float> coefficients(comb->coefficients());
            if (!SwapCombinationIds(ids, coefficients, a, b, keepZeroTerms))
                continue;
            KaUnlockedTransform* replacement;
            if (t->typeCode() == KaUnlockedTransform::combTranslation)
                replacement = new KaCombTranslation(t->axis(), coefficients, ids, comb->constant());
            else
                replacement = new KaCombRotation(t->axis(), coefficients, ids, comb->constant());
            map[k] = replacement;
            delete t;
        }
    }
}

namespace {

int guidePosition(const KtDArray<KhScaleDefData::SysVarGuideOverride>& list, int id) {
    for (int i = 0; i < list.count(); ++i)
        if (list[i].sysVarId == id)
            return i;
    return -1;
}

void removeGuideAt(KtDArray<KhScaleDefData::SysVarGuideOverride>& list, int position) {
    for (int i = position; i + 1 < list.count(); ++i)
        list[i] = list[i + 1];
    list.resize(list.count() - 1);
}

} // namespace

void RenameGuideOverride(KtDArray<KhScaleDefData::SysVarGuideOverride>& list, int oldId, int newId) {
    const int from = guidePosition(list, oldId);
    if (from < 0 || oldId == newId)
        return;
    KhScaleDefData::SysVarGuideOverride moved = list[from];
    moved.sysVarId = newId;
    removeGuideAt(list, from);
    const int stale = guidePosition(list, newId);
    if (stale >= 0)
        removeGuideAt(list, stale);
    KhScaleDefData::insertGuideOverride(list, moved);
}

void SwapGuideOverrides(KtDArray<KhScaleDefData::SysVarGuideOverride>& list, int a, int b) {
    const int pa = guidePosition(list, a);
    const int pb = guidePosition(list, b);
    if (pa >= 0 && pb >= 0) {
        // Both stay where they are; only the values change places.
        KhScaleDefData::SysVarGuideOverride first = list[pa];
        list[pa].value = list[pb].value;
        list[pa].weight = list[pb].weight;
        list[pb].value = first.value;
        list[pb].weight = first.weight;
    } else if (pa >= 0) {
        RenameGuideOverride(list, a, b);
    } else if (pb >= 0) {
        RenameGuideOverride(list, b, a);
    }
}

bool RenumberSysVars(KtDArray<TypeOneInfo*>& typeOneRecords, KaGraphicMapping* mapping,
                     SysVarList& sysVars, KhScaleDefData& scaleDef) {
    const int highest = sysVars.highestId();
    int free = 0;
    for (int i = 1; i <= highest && free == 0; ++i)
        if (!sysVars.isValid(i))
            free = i;
    bool moved = false;
    if (free != 0) {
        int target = free;
        for (int i = free + 1; i <= highest; ++i) {
            if (!sysVars.isValid(i))
                continue;
            for (int r = 0; r < typeOneRecords.count(); ++r)
                if (typeOneRecords[r] && typeOneRecords[r]->sysVarId == i)
                    typeOneRecords[r]->sysVarId = target;
            ReplaceSysVarInMapping(mapping, i, target, false);
            scaleDef.renameLimitOverrideSysVar(i, target);
            // Guide overrides steer their variable as the limit overrides do.
            RenameGuideOverride(scaleDef.guideOverrides, i, target);
            for (int p = 0; p < scaleDef.poses.count(); ++p)
                if (scaleDef.poses[p])
                    RenameGuideOverride(scaleDef.poses[p]->guideOverrides, i, target);
            SysVar copy(sysVars[i]);
            copy.id = target;
            sysVars.remove(i);
            sysVars.ensure(target);
            sysVars[target] = copy;
            ++target;
            moved = true;
        }
    }
    if (mapping)
        mapping->updateNumSysVars();
    return moved;
}

KaUnlockedTransform* MakeSingleVarTransform(const KaUnlockedTransform& transform, int sysVarId) {
    if (transform.typeCode() == KaUnlockedTransform::translation)
        return new KaTranslation(transform.axis(), sysVarId);
    if (transform.typeCode() == KaUnlockedTransform::rotation)
        return new KaRotation(transform.axis(), sysVarId);
    return nullptr;
}
