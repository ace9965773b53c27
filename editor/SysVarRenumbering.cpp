#include "editor/SysVarRenumbering.h"

#include <vector>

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

namespace {

// A new combination transform of the same kind, axis and constant with the given terms takes
// the place of the one at position k, which is deleted.
void replaceCombination(KaUnlockedBodyMap& map, int k, const KtDArray<int>& ids,
                        const KtDArray<float>& coefficients) {
    KaUnlockedTransform* old = map[k];
    const float constant = old->sysVarComb()->constant();
    if (old->typeCode() == KaUnlockedTransform::combTranslation)
        map[k] = new KaCombTranslation(old->axis(), coefficients, ids, constant);
    else
        map[k] = new KaCombRotation(old->axis(), coefficients, ids, constant);
    delete old;
}

} // namespace

void ReplaceSysVarInMapping(KaGraphicMapping* mapping, int a, int b, bool keepZeroTerms) {
    if (!mapping)
        return;
    ForEachBodyMap(*mapping, [&](KaUnlockedBodyMap& map) {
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
            replaceCombination(map, k, ids, coefficients);
        }
    });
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

namespace {

// The new id of a reference; ids of variables not in use keep theirs.
struct IdTable {
    KtDArray<int> newIds; // by old id; only ids of variables in use differ
    std::vector<bool> inUse; // by old id
    bool used(int id) const { return id > 0 && id < int(inUse.size()) && inUse[id]; }
    int operator()(int id) const { return id > 0 && id < newIds.count() ? newIds[id] : id; }
};

// Every transform of the mapping through the table; a combination whose ids change is
// replaced by a new one with the terms on no variable dropped, as a move of each variable
// on its own would leave it.
void renumberMapping(KaGraphicMapping& mapping, const IdTable& table) {
    ForEachBodyMap(mapping, [&](KaUnlockedBodyMap& map) {
        for (int k = 0; k < map.count(); ++k) {
            KaUnlockedTransform* t = map[k];
            if (t->isSimple()) {
                t->setSysVarId(table(t->sysVarId()));
                continue;
            }
            const KaSysVarComb* comb = t->sysVarComb();
            bool changed = false;
            for (int i = 0; i < comb->numTerms() && !changed; ++i)
                changed = table(comb->termId(i)) != comb->termId(i);
            if (!changed)
                continue;
            KtDArray<int> ids;
            KtDArray<float> coefficients;
            for (int i = 0; i < comb->numTerms(); ++i)
                if (comb->termId(i) != 0) {
                    ids.append(table(comb->termId(i)));
                    coefficients.append(comb->termCoefficient(i));
                }
            replaceCombination(map, k, ids, coefficients);
        }
    });
}

void renumberLimits(KtDArray<KhScaleDefData::LimitOverride_t>& list, const IdTable& table) {
    for (int i = 0; i < list.count(); ++i)
        list[i].sysVarId = table(list[i].sysVarId);
}

// Renaming keeps the order of the variables in use; only an override left on a variable no
// longer in use can break it, and then the list is rebuilt in order, one per variable, the
// overrides of variables in use first.
void renumberGuides(KtDArray<KhScaleDefData::SysVarGuideOverride>& list, const IdTable& table) {
    KtDArray<KhScaleDefData::SysVarGuideOverride> renamed;
    KtDArray<KhScaleDefData::SysVarGuideOverride> stale;
    bool ordered = true;
    for (int i = 0; i < list.count(); ++i) {
        const int id = list[i].sysVarId;
        list[i].sysVarId = table(id);
        (table.used(id) ? renamed : stale).append(list[i]);
        if (i > 0 && list[i].sysVarId <= list[i - 1].sysVarId)
            ordered = false;
    }
    if (ordered)
        return;
    list.resize(0);
    for (int i = 0; i < renamed.count(); ++i)
        KhScaleDefData::insertGuideOverride(list, renamed[i]);
    for (int i = 0; i < stale.count(); ++i)
        KhScaleDefData::insertGuideOverride(list, stale[i]);
}

} // namespace

bool RenumberSysVars(KtDArray<TypeOneInfo*>& typeOneRecords, KaGraphicMapping* mapping,
                     SysVarList& sysVars, KhScaleDefData& scaleDef) {
    // One walk over the table gives every variable in use its new id; then each reference is
    // visited once, so the work grows with the references, not with references times moves.
    const int highest = sysVars.highestId();
    IdTable table;
    table.newIds.resize(highest + 1);
    table.inUse.assign(highest + 1, false);
    int next = 1;
    bool moved = false;
    for (int i = 0; i <= highest; ++i) {
        table.newIds[i] = i;
        if (i > 0 && sysVars.isValid(i)) {
            table.inUse[i] = true;
            table.newIds[i] = next++;
            moved = moved || table.newIds[i] != i;
        }
    }
    if (moved) {
        for (int r = 0; r < typeOneRecords.count(); ++r)
            if (typeOneRecords[r])
                typeOneRecords[r]->sysVarId = table(typeOneRecords[r]->sysVarId);
        if (mapping)
            renumberMapping(*mapping, table);
        renumberLimits(scaleDef.limitOverrides, table);
        renumberGuides(scaleDef.guideOverrides, table);
        for (int p = 0; p < scaleDef.poses.count(); ++p)
            if (KhScaleDefData::Pose_t* pose = scaleDef.poses[p]) {
                renumberLimits(pose->limitOverrides, table);
                renumberGuides(pose->guideOverrides, table);
            }
        for (int i = 1; i <= highest; ++i) {
            const int target = table.newIds[i];
            if (target == i || !sysVars.isValid(i))
                continue;
            SysVar copy(sysVars[i]);
            copy.id = target;
            sysVars.remove(i);
            sysVars.ensure(target);
            sysVars[target] = copy;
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
