// System variables, type-one records and the limit and guide overrides of the edited model,
// and the transform labels and ancestor names the lists use.
#include <cassert>
#include <utility>

#include "editor/ProbSpecModel.h"
#include "editor/SysVarRenumbering.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "probdata/KhProbDefData.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

// ---- Type-one records ----

void ProbSpecModel::setTypeOneInfo(const KagBody* body, int sysVarId, const KtPoint& direction,
                                   float length) {
    // Retargets the body's record or creates one, and keeps the table's descriptions in step: a
    // variable that loses its last user is marked unused, and one that gains its first user gets a
    // description naming the body.
    TypeOneInfo* info = typeOneInfo(body);
    if (info && info->sysVarId != sysVarId) {
        const int before = info->sysVarId;
        if (_isOnlyUse(before) && before > 0 && before < sysVars.elementCount())
            markSysVarUnused(before);
        info->sysVarId = sysVarId;
    } else if (!info) {
        // Taken before the new record is stored, because afterwards typeOneUseCount would count
        // that record and the variable would not look unused.
        const bool unusedBefore = typeOneUseCount(sysVarId) == 0 && sysVarUseCount(sysVarId) == 0;
        info = new TypeOneInfo(sysVarId, KtPoint(1.0f, 0.0f, 0.0f), 1.0f);
        setTypeOneInfo(body, info);
        if (unusedBefore && sysVarId > 0 && sysVarId < sysVars.elementCount())
            setSysVarDescription(sysVarId, KhWritableSysVarDescription(KtStr().format(
                                               "%s Type 1 variable", body->name().charsOrEmpty())));
    }
    info->direction = direction;
    info->length = length;
}

void ProbSpecModel::removeTypeOneInfo(const KagBody* body) {
    TypeOneInfo* info = typeOneInfo(body);
    if (!info)
        return;
    const int id = info->sysVarId;
    // A count of 1 is this body's own record, so the variable is free once it goes. The counts
    // have to be read before the record is cleared below.
    if (typeOneUseCount(id) == 1 && sysVarUseCount(id) == 0 && id > 0 && id < sysVars.elementCount())
        markSysVarUnused(id);
    setTypeOneInfo(body, nullptr);
}

// Bodies keep their records; just the ids inside are exchanged. The else matters: with two
// separate ifs, a record moved from a to b would be moved straight back.
void ProbSpecModel::swapTypeOneSysVars(int a, int b) {
    for (int i = 0; i < _typeOneInfo.count(); ++i) {
        TypeOneInfo* info = _typeOneInfo[i];
        if (!info)
            continue;
        if (info->sysVarId == a)
            info->sysVarId = b;
        else if (info->sysVarId == b)
            info->sysVarId = a;
    }
}

// Freed slots are set to null and not closed up, so the other records keep their index, and loops
// over the array have to skip null slots.
void ProbSpecModel::deleteTypeOneInfosOn(int sysVarId) {
    for (int i = 0; i < _typeOneInfo.count(); ++i)
        if (_typeOneInfo[i] && _typeOneInfo[i]->sysVarId == sysVarId) {
            delete _typeOneInfo[i];
            _typeOneInfo[i] = nullptr;
        }
}

void ProbSpecModel::copyTypeOneInfo(const KagBody* body, const TypeOneInfo& info) {
    if (TypeOneInfo* own = typeOneInfo(body))
        *own = info;
}

// ---- System variables ----

int ProbSpecModel::longestSysVarDescription() const {
    int longest = 0;
    for (int i = 0; i < sysVars.elementCount(); ++i) {
        const int n = sysVars[i].description.length();
        longest = n > longest ? n : longest;
    }
    return longest;
}

namespace {

// Whether the transform reads the variable, without gathering its ids into a new array.
bool readsSysVar(const KaUnlockedTransform& t, int id) {
    // Stops at the first matching term, so a transform that names the variable in two terms still
    // counts once in sysVarUseCount.
    if (t.isSimple())
        return t.sysVarId() == id;
    const KaSysVarComb* comb = t.sysVarComb();
    for (int i = 0; i < comb->numTerms(); ++i)
        if (comb->termId(i) == id)
            return true;
    return false;
}

} // namespace

int ProbSpecModel::sysVarUseCount(int id) const {
    // Id 0 stands for no variable: deleteSysVars puts it into transforms whose variable goes, so
    // it reports no uses.
    if (!_mapping || id == 0)
        return 0;
    int n = 0;
    ForEachBodyMap(*_mapping, [&](const KaUnlockedBodyMap& map) {
        for (int k = 0; k < map.count(); ++k)
            if (readsSysVar(*map[k], id))
                ++n;
    });
    return n;
}

int ProbSpecModel::typeOneUseCount(int id) const {
    int n = 0;
    for (int i = 0; i < _typeOneInfo.count(); ++i)
        if (_typeOneInfo[i] && _typeOneInfo[i]->sysVarId == id)
            ++n;
    return n;
}

// The caller owns the returned array, which is empty, not null, when nothing is unused. A variable
// counts as unused when neither a transform nor a type-one record names it.
KtArray<int>* ProbSpecModel::unusedSysVars() const {
    KtDArray<int> ids;
    for (int i = 1; i < sysVars.elementCount(); ++i)
        if (sysVars.isValid(i) && sysVarUseCount(i) == 0 && typeOneUseCount(i) == 0)
            ids.append(i);
    return new KtArray<int>(ids);
}

// Detaches each id from records, transforms and overrides before removing it from the table; 0 and
// ids outside the table are skipped. Renumbering waits until the loop ends, because the ids passed
// in refer to the numbering before the deletion.
bool ProbSpecModel::deleteSysVars(const KtArray<int>& ids) {
    for (int n = 0; n < ids.count(); ++n) {
        const int id = ids[n];
        if (id <= 0 || id >= sysVars.elementCount())
            continue;
        const int uses = sysVarUseCount(id);
        deleteTypeOneInfosOn(id);
        // A count above 0 also implies that a mapping exists, as sysVarUseCount returns 0 without
        // one.
        if (uses > 0)
            ReplaceSysVarInMapping(_mapping.get(), id, 0, false);
        _scaleDef.removeLimitOverridesOf(id);
        // A guide override left behind would steer whichever variable takes the id next.
        setGuideOverrideEnabled(id, false, globalScope);
        for (int p = 0; p < _scaleDef.poses.count(); ++p)
            setGuideOverrideEnabled(id, false, p);
        sysVars.remove(id);
    }
    return renumberSysVars();
}

bool ProbSpecModel::renumberSysVars() {
    _overridesChanged();
    // The records, mapping, table and scaling definition go in together because each stores
    // variable ids; renumbering one alone would leave the others pointing at different variables.
    return RenumberSysVars(_typeOneInfo, _mapping.get(), sysVars, _scaleDef);
}

// Exchanges two variables' places while each table slot keeps its own id, and moves the references
// to match, so transforms and records go on reading the same variable. With a = 2 and b = 5, slot
// 2 ends with the old contents of 5 under id 2, and a transform that read 5 reads 2.
void ProbSpecModel::swapSysVars(int a, int b) {
    if (a <= 0 || b <= 0 || a == b || a >= sysVars.elementCount() || b >= sysVars.elementCount())
        return;
    swapTypeOneSysVars(a, b);
    ReplaceSysVarInMapping(_mapping.get(), a, b, true);
    SysVar first(sysVars[a]);
    sysVars[a] = sysVars[b];
    sysVars[a].id = first.id;
    const int idOfB = sysVars[b].id;
    sysVars[b] = first;
    sysVars[b].id = idOfB;

    // Global limit overrides follow their variables.
    KhScaleDefData::LimitOverride_t* la = _scaleDef.findLimitOverride(a);
    KhScaleDefData::LimitOverride_t* lb = _scaleDef.findLimitOverride(b);
    // With both overrides present, swapping the bounds is enough and the ids stay. With one, the
    // entry is copied, removed and added again under the other id.
    if (la && lb) {
        std::swap(la->lower, lb->lower);
        std::swap(la->upper, lb->upper);
    } else if (la || lb) {
        KhScaleDefData::LimitOverride_t moved = la ? *la : *lb;
        // Removal comes while the copy still holds the old id; changing sysVarId first would look
        // for the wrong entry.
        _scaleDef.removeLimitOverride(moved);
        moved.sysVarId = la ? b : a;
        _scaleDef.addLimitOverride(moved);
    }
    // So do the guide overrides and each pose's limit and guide overrides.
    SwapGuideOverrides(_scaleDef.guideOverrides, a, b);
    for (int p = 0; p < _scaleDef.poses.count(); ++p) {
        KhScaleDefData::Pose_t* pose = _scaleDef.poses[p];
        if (!pose)
            continue;
        for (int i = 0; i < pose->limitOverrides.count(); ++i) {
            int& id = pose->limitOverrides[i].sysVarId;
            if (id == a)
                id = b;
            else if (id == b)
                id = a;
        }
        SwapGuideOverrides(pose->guideOverrides, a, b);
    }
}

// ---- Overrides ----

void ProbSpecModel::setLimitOverrideEnabled(int id, bool on) {
    // Switching on adds an override with both bounds at 0, so the real bounds have to follow
    // through setLimitOverride. Switching off an override that does not exist does nothing.
    if (on) {
        KhScaleDefData::LimitOverride_t o;
        o.sysVarId = id;
        o.lower = KhScaleDefData::ScaleFloat(0.0f);
        o.upper = KhScaleDefData::ScaleFloat(0.0f);
        _scaleDef.addLimitOverride(o);
    } else if (const KhScaleDefData::LimitOverride_t* found = _scaleDef.findLimitOverride(id)) {
        _scaleDef.removeLimitOverride(*found);
    }
}

bool ProbSpecModel::poseHasLimitOverride(int id, int pose) const {
    return pose >= 0 && pose < _scaleDef.poses.count() && _scaleDef.poses[pose] &&
           _scaleDef.poseHasLimitOverride(id, pose);
}

KhScaleDefData::LimitOverride_t* ProbSpecModel::findPoseLimitOverride(int id, int pose) {
    if (pose < 0 || pose >= _scaleDef.poses.count())
        return nullptr;
    return _scaleDef.findPoseLimitOverride(id, pose);
}

void ProbSpecModel::storePoseLimitOverride(const KhScaleDefData::LimitOverride_t& o, int pose) {
    if (pose >= 0 && pose < _scaleDef.poses.count())
        _scaleDef.setPoseLimitOverride(o, pose);
}

void ProbSpecModel::setPoseLimitOverrideEnabled(int id, int pose, bool on) {
    if (pose >= 0 && pose < _scaleDef.poses.count() && _scaleDef.poses[pose])
        _scaleDef.setPoseLimitOverrideEnabled(id, pose, on);
}

// The scope's list; null for a pose that is not there (never the global list in its place).
KtDArray<KhScaleDefData::SysVarGuideOverride>* ProbSpecModel::_guideList(int scope) {
    if (scope == globalScope)
        return &_scaleDef.guideOverrides;
    if (scope < 0 || scope >= _scaleDef.poses.count() || !_scaleDef.poses[scope])
        return nullptr;
    return &_scaleDef.poses[scope]->guideOverrides;
}

// The pointer leads into the list itself. Do not keep it across setGuideOverrideEnabled, which
// shifts entries on removal and can leave it on another variable's override.
KhScaleDefData::SysVarGuideOverride* ProbSpecModel::findGuideOverride(int id, int scope) {
    KtDArray<KhScaleDefData::SysVarGuideOverride>* list = _guideList(scope);
    if (list)
        for (int i = 0; i < list->count(); ++i)
            if ((*list)[i].sysVarId == id)
                return &(*list)[i];
    return nullptr;
}

const KhScaleDefData::SysVarGuideOverride* ProbSpecModel::findGuideOverride(int id, int scope) const {
    // The cast selects the non-const overload, which just searches; without it this function would
    // call itself endlessly.
    return const_cast<ProbSpecModel*>(this)->findGuideOverride(id, scope);
}

void ProbSpecModel::setGuideOverride(const KhScaleDefData::SysVarGuideOverride& o, int scope) {
    if (KhScaleDefData::SysVarGuideOverride* found = findGuideOverride(o.sysVarId, scope)) {
        found->value = o.value;
        found->weight = o.weight;
    }
}

void ProbSpecModel::setGuideOverrideEnabled(int id, bool on, int scope) {
    KtDArray<KhScaleDefData::SysVarGuideOverride>* list = _guideList(scope);
    if (!list)
        return;
    if (on) {
        KhScaleDefData::SysVarGuideOverride g;
        g.sysVarId = id;
        KhScaleDefData::insertGuideOverride(*list, g);
        return;
    }
    // Entries after the removed one move down one place, which keeps their order: removing 4 from
    // ids 2, 4, 7 leaves 2, 7.
    for (int i = 0; i < list->count(); ++i)
        if ((*list)[i].sysVarId == id) {
            for (int j = i; j + 1 < list->count(); ++j)
                (*list)[j] = (*list)[j + 1];
            list->resize(list->count() - 1);
            return;
        }
}

namespace {

// One guide switch: an existing override is set or removed, a missing one added when on.
void switchGuide(ProbSpecModel& model, int id, float value, float weight, bool on, int scope) {
    const bool has = model.findGuideOverride(id, scope) != nullptr;
    if (!has && !on)
        return;
    if (!on) {
        model.setGuideOverrideEnabled(id, false, scope);
        return;
    }
    // The entry must exist first, because setGuideOverride ignores an id that has no override in
    // the scope.
    if (!has)
        model.setGuideOverrideEnabled(id, true, scope);
    KhScaleDefData::SysVarGuideOverride g;
    g.sysVarId = id;
    g.value = value;
    g.weight = weight;
    model.setGuideOverride(g, scope);
}

} // namespace

void ProbSpecModel::setSysVarLimitOverride(const KhScaleDefData::LimitOverride_t& o, bool limitOn,
                                           float guideValue, float guideWeight, bool guideOn) {
    const int id = o.sysVarId;
    if (hasLimitOverride(id)) {
        if (limitOn)
            setLimitOverride(o);
        else
            setLimitOverrideEnabled(id, false);
    } else if (limitOn) {
        // Enabling stores zero bounds, so the wanted ones are written after it.
        setLimitOverrideEnabled(id, true);
        setLimitOverride(o);
    }
    switchGuide(*this, id, guideValue, guideWeight, guideOn, globalScope);
}

void ProbSpecModel::setPoseLimitOverride(int pose, const KhScaleDefData::LimitOverride_t& o,
                                         bool limitOn, float guideValue, float guideWeight,
                                         bool guideOn) {
    const int id = o.sysVarId;
    if (poseHasLimitOverride(id, pose)) {
        if (limitOn)
            storePoseLimitOverride(o, pose);
        else
            setPoseLimitOverrideEnabled(id, pose, false);
    } else if (limitOn) {
        setPoseLimitOverrideEnabled(id, pose, true);
        storePoseLimitOverride(o, pose);
    }
    switchGuide(*this, id, guideValue, guideWeight, guideOn, pose);
}

// ---- Labels and names ----

KtStr FormatBodyTransformName(const ProbSpecModel& model, int bodyIndex,
                              const KaUnlockedTransform& transform, bool shortForm) {
    const KagBody* body = model.sceneModel() ? model.sceneModel()->body(bodyIndex) : nullptr;
    KtStr suffix = transform.typeName(shortForm);
    if (!shortForm)
        suffix += " ";
    suffix += transform.axisName(true);
    // Just the suffix is lowered, so the body name keeps its case: a long type name Rotation on
    // axis X of body Pelvis would give "Pelvis rotation x".
    suffix.toLower();
    return KtStr().format("%s %s", body ? body->name().charsOrEmpty() : "", suffix.charsOrEmpty());
}

// The array is indexed by body id, and slot 0 is left alone. From each named body the walk goes up
// the parents, filling unnamed slots, and stops at the first named one, whose own walk covers what
// lies above it. If just body 3 is named and its ancestors are 2 and then 1, slots 2 and 1 are
// filled.
void CompleteAncestorNames(KtDArray<KtStr>& names, const KagModel& scene) {
    auto unnamed = [&names](int id) { return names[id].isNull() || names[id].length() == 0; };
    for (int i = 1; i < names.count(); ++i) {
        if (unnamed(i))
            continue;
        const KagBody* body = scene.body(i);
        for (const KagBody* a = body ? body->parent() : nullptr;
             a && a->id() >= 1 && a->id() < names.count() && unnamed(a->id()); a = a->parent())
            names[a->id()] = a->name();
    }
}
