// System-variable descriptions and search parameters.
#include "solver/KpSysVarDesc.h"

#include <cmath>
#include <cstring>
#include <ostream>

#include "probdata/KhBodySearchData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "solver/KpBone.h"

KpSysVarDesc::KpSysVarDesc(int n) : activeCount(0), count(0), selectedCount(0), selectedDirty(1) {
    _allocate(n);
}

KpSysVarDesc::KpSysVarDesc(const KpSysVarDesc& other) : KpSysVarDesc(0) {
    _copyFrom(other);
}

KpSysVarDesc& KpSysVarDesc::operator=(const KpSysVarDesc& other) {
    if (this != &other)
        _copyFrom(other);
    return *this;
}

KpSysVarDesc::~KpSysVarDesc() {
    release();
}

void KpSysVarDesc::_allocate(int n) {
    count = n > 0 ? n : 0;
    activeCount = 0;
    selectedDirty = 1;
    guides.resize(count, Guide());
    selectedGuides.resize(count, SelectedGuide());
    selectedCount = 0;
    if (count == 0)
        return;
    boneLists.resize(count, nullptr);
    limitKind.resize(count, kNoLimit);
    lower.resize(count, 0.0);
    lowerWeight.resize(count, -1.0);
    upper.resize(count, 0.0);
    upperWeight.resize(count, -1.0);
    description.resize(count, nullptr);
    active.resize(count, 0);
    enabled.resize(count, 1);
    priorWeight.resize(count, 1.0);
    position.resize(count, 0);
    activeList.resize(count, 0u);
}

void KpSysVarDesc::release() {
    if (count > 0) {
        clearBoneLists();
        for (int i = 0; i < count; ++i)
            delete[] description[i];
    }
    boneLists.resize(0);
    limitKind.resize(0);
    lower.resize(0);
    lowerWeight.resize(0);
    upper.resize(0);
    upperWeight.resize(0);
    description.resize(0);
    active.resize(0);
    enabled.resize(0);
    priorWeight.resize(0);
    position.resize(0);
    activeList.resize(0);
    activeCount = count = 0;
    guides.resize(0);
    selectedGuides.resize(0);
    selectedCount = 0;
    selectedDirty = 1;
}

void KpSysVarDesc::reset(int n) {
    release();
    _allocate(n);
}

void KpSysVarDesc::_copyFrom(const KpSysVarDesc& other) {
    release();
    _allocate(other.count);
    activeCount = other.activeCount;
    for (int i = 0; i < count; ++i) {
        limitKind[i] = other.limitKind[i];
        if (hasUpperLimit(limitKind[i])) {
            upper[i] = other.upper[i];
            upperWeight[i] = other.upperWeight[i];
        }
        if (hasLowerLimit(limitKind[i])) {
            lower[i] = other.lower[i];
            lowerWeight[i] = other.lowerWeight[i];
        }
        if (other.description[i])
            setDescription(i + 1, other.description[i]);
        active[i] = other.active[i];
        enabled[i] = other.enabled[i];
        priorWeight[i] = other.priorWeight[i];
        position[i] = other.position[i];
        activeList[i] = other.activeList[i];
        for (KpBoneLink* l = other.boneLists[i]; l; l = l->next)
            addBone(i + 1, l->bone);
        guides[i] = other.guides[i];
    }
    selectedDirty = 1;
}

// ---- Active set ----

void KpSysVarDesc::rebuildActiveList() {
    activeCount = 0;
    for (int i = 0; i < count; ++i) {
        if (active[i]) {
            activeList[activeCount++] = static_cast<unsigned int>(i);
            position[i] = activeCount;
        } else {
            position[i] = 0;
        }
    }
    for (int k = activeCount; k < count; ++k)
        activeList[k] = 0;
    selectedDirty = 1;
}

void KpSysVarDesc::activate(int id) {
    selectedDirty = 1;
    int i = id - 1;
    if (i < 0 || i >= count || active[i] || !enabled[i])
        return;
    int below = i - 1;
    while (below >= 0 && !active[below])
        --below;
    int place = below < 0 ? 0 : position[below];
    for (int k = activeCount; k > place; --k)
        activeList[k] = activeList[k - 1];
    activeList[place] = static_cast<unsigned int>(i);
    position[i] = place + 1;
    active[i] = 1;
    for (int k = place + 1; k <= activeCount; ++k)
        position[activeList[k]] = k + 1;
    ++activeCount;
}

void KpSysVarDesc::deactivate(int id) {
    selectedDirty = 1;
    int i = id - 1;
    if (i < 0 || i >= count || !active[i])
        return;
    int p = position[i];
    --activeCount;
    for (int k = p - 1; k < activeCount; ++k) {
        activeList[k] = activeList[k + 1];
        position[activeList[k]] = k + 1;
    }
    activeList[activeCount] = 0;
    active[i] = 0;
    position[i] = 0;
}

void KpSysVarDesc::activateWithWeight(int id, double w) {
    activate(id);
    if (id >= 1 && id <= count)
        priorWeight[id - 1] = w;
}

void KpSysVarDesc::deactivateAll() {
    for (int i = 0; i < count; ++i)
        active[i] = 0;
    rebuildActiveList();
}

void KpSysVarDesc::activateAllEnabled() {
    for (int i = 0; i < count; ++i)
        if (enabled[i])
            active[i] = 1;
    rebuildActiveList();
}

void KpSysVarDesc::invertActive() {
    for (int i = 0; i < count; ++i)
        active[i] = active[i] ? 0 : (enabled[i] ? 1 : 0);
    rebuildActiveList();
}

void KpSysVarDesc::activateFrom(const KpSysVarDesc& other) {
    for (int i = 0; i < count && i < other.count; ++i)
        if (other.active[i] && enabled[i])
            active[i] = 1;
    rebuildActiveList();
}

void KpSysVarDesc::intersectActive(const KpSysVarDesc& other) {
    for (int i = 0; i < count; ++i)
        if (!(i < other.count && other.active[i]))
            active[i] = 0;
    rebuildActiveList();
}

void KpSysVarDesc::activateBoneVariables(const KpBone* bone) {
    if (bone->type & KpBone::kTwist)
        activate(bone->rotationVar);
    if (bone->type & KpBone::kStretch)
        activate(bone->stretchVar);
    for (const KpTransformNode* n = bone->firstTransform; n; n = n->next) {
        if (n->code > 0)
            activate(n->code);
        for (int k = 0; n->code < KpTransformNode::kConstant && k < -n->code - 1; ++k)
            activate(n->termIds[k]);
    }
}

void KpSysVarDesc::selectBoneChain(const KpBone* bone) {
    deactivateAll();
    for (const KpBone* b = bone; b; b = b->parent)
        activateBoneVariables(b);
    rebuildActiveList();
}

KtList<int> KpSysVarDesc::activeIdList() const {
    KtList<int> ids;
    for (int k = 0; k < activeCount; ++k)
        ids.append(static_cast<int>(activeList[k]) + 1);
    return ids;
}

// ---- Guides ----

void KpSysVarDesc::setGuideWeight(int id, double w) {
    if (id >= 1 && id <= count)
        guides[id - 1].weight = w;
    selectedDirty = 1;
}

void KpSysVarDesc::setGuideValue(int id, double v) {
    if (id >= 1 && id <= count)
        guides[id - 1].value = v;
    selectedDirty = 1;
}

void KpSysVarDesc::updateSelectedGuides() {
    int j = 0;
    for (int k = 0; k < activeCount; ++k) {
        const Guide& g = guides[activeList[k]];
        if (g.weight != 0.0) {
            selectedGuides[j].id = static_cast<int>(activeList[k]) + 1;
            selectedGuides[j].value = g.value;
            selectedGuides[j].weight = g.weight;
            ++j;
        }
    }
    selectedCount = j;
    selectedDirty = 0;
}

// ---- Bone lists ----

void KpSysVarDesc::addBone(int id, KpBone* bone) {
    boneLists[id - 1] = new KpBoneLink{bone, boneLists[id - 1]};
}

void KpSysVarDesc::removeBone(int id, const KpBone* bone) {
    for (KpBoneLink** l = &boneLists[id - 1]; *l; l = &(*l)->next) {
        if ((*l)->bone == bone) {
            KpBoneLink* dead = *l;
            *l = dead->next;
            delete dead;
            return;
        }
    }
}

void KpSysVarDesc::clearBoneLists() {
    for (int i = 0; i < count; ++i) {
        while (boneLists[i]) {
            KpBoneLink* dead = boneLists[i];
            boneLists[i] = dead->next;
            delete dead;
        }
    }
}

// ---- Problem data ----

void KpSysVarDesc::setDescription(int id, const char* text) {
    if (id < 1 || id > count)
        return;
    delete[] description[id - 1];
    description[id - 1] = nullptr;
    if (text) {
        size_t n = std::strlen(text);
        description[id - 1] = new char[n + 1];
        std::memcpy(description[id - 1], text, n + 1);
    }
}

void KpSysVarDesc::applyLimit(const KhSysVarLimit& limit) {
    int i = limit.id - 1;
    if (i < 0 || i >= count)
        return;
    switch (limit.mode) {
    case 0:
        limitKind[i] = kNoLimit;
        break;
    case KhSysVarLimit::kUpper:
        limitKind[i] = kUpperOnly;
        break;
    case KhSysVarLimit::kLower:
        limitKind[i] = kLowerOnly;
        break;
    case KhSysVarLimit::kBoth:
        limitKind[i] = kBothLimits;
        break;
    default:
        break;
    }
    if (limit.mode & KhSysVarLimit::kUpper) {
        upper[i] = limit.upper;
        upperWeight[i] = limit.upperWeightGiven ? limit.upperWeight : -1.0;
    }
    if (limit.mode & KhSysVarLimit::kLower) {
        lower[i] = limit.lower;
        lowerWeight[i] = limit.lowerWeightGiven ? limit.lowerWeight : -1.0;
    }
    guides[i].value = limit.guideValue;
    setGuideWeight(limit.id, limit.guideWeight);
}

void KpSysVarDesc::applyLimits(const KhSysVarLimits& limits) {
    for (KtDLListReadCursor c(limits.limits); !c.atEnd(); c.next()) {
        const KhSysVarLimit* const* limit = static_cast<const KhSysVarLimit* const*>(c.data());
        if (limit && *limit)
            applyLimit(**limit);
    }
}

KhSysVarLimit KpSysVarDesc::limitOf(int id) const {
    KhSysVarLimit limit(id);
    int i = id - 1;
    if (i < 0 || i >= count)
        return limit;
    if (hasLowerLimit(limitKind[i])) {
        limit.lower = static_cast<float>(lower[i]);
        limit.setLowerEnabled(true);
        if (lowerWeight[i] != -1.0) {
            limit.lowerWeight = static_cast<float>(lowerWeight[i]);
            limit.lowerWeightGiven = true;
        }
    }
    if (hasUpperLimit(limitKind[i])) {
        limit.upper = static_cast<float>(upper[i]);
        limit.setUpperEnabled(true);
        if (upperWeight[i] != -1.0) {
            limit.upperWeight = static_cast<float>(upperWeight[i]);
            limit.upperWeightGiven = true;
        }
    }
    limit.guideValue = static_cast<float>(guides[i].value);
    limit.guideWeight = static_cast<float>(guides[i].weight);
    return limit;
}

void KpSysVarDesc::setUp(const KhProbDefData& probDef, const KhSysVarLimits& limits) {
    reset(probDef.sysVars.count());
    invertActive();
    for (int i = 0; i < probDef.sysVars.count(); ++i) {
        const KhPDDSysVar* v = probDef.sysVars[i];
        if (v && !v->description.isNull())
            setDescription(v->id, v->description.chars());
    }
    applyLimits(limits);
}

// ---- Reports ----

int KpSysVarDesc::printEntry(std::ostream& os, int id) const {
    if (id < 1 || id > count)
        return -1;
    int i = id - 1;
    os << id << "  " << priorWeight[i] << "  " << active[i] << "  " << position[i] << "  "
       << limitKind[i];
    if (hasLowerLimit(limitKind[i]))
        os << "  " << lower[i];
    if (hasUpperLimit(limitKind[i]))
        os << "  " << upper[i];
    if (description[i])
        os << "  " << description[i];
    return 0;
}

void KpSysVarDesc::printOn(std::ostream& os) const {
    os << count << "  " << activeCount << std::endl;
    for (int id = 1; id <= count; ++id) {
        printEntry(os, id);
        if (id < count)
            os << std::endl;
    }
}

// ---- KpSearchParams ----

void KpSearchParams::set(const float* settings, int searches) {
    gradientTolerance = settings[0];
    stepTolerance = settings[1];
    initialStep = settings[2];
    lineTolerance = settings[3];
    maxSearchesPerRestart = searches;
    hardLimitWeight = 2000.0;
    reserved = nullptr;
}

void KpSearchParams::set(const KhBodySearchData& settings, int searches) {
    const float values[4] = {settings.entry3, settings.entry2, settings.entry1, settings.entry4};
    set(values, searches);
}
