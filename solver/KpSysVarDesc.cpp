// System-variable descriptions and search parameters.
#include "solver/KpSysVarDesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <unordered_map>

#include "probdata/KhBodySearchData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "solver/KpBone.h"

// Keeps the state of the variables a search works on: which are active, their limits, guides and
// weights, and the bones each one moves. The active flags are the source; activeList, position and
// activeCount are derived from them, by a full rebuild or by shifting entries on a single change.
// Changes to the active set or the guides mark selectedDirty until updateSelectedGuides gathers
// the guides again. Bone lists are only noted by fillBoneListsFromChain and built by their first
// reader, so the chain must stay alive until then or be given up with forgetChain. setUp resets
// everything, activates the variables, then stores descriptions and limits.
KpSysVarDesc::KpSysVarDesc(int n) : activeCount(0), count(0), selectedCount(0), selectedDirty(1) {
    _allocate(n);
}

// Delegating to the empty constructor first gives the members valid values, which _copyFrom needs
// because it starts with a release.
KpSysVarDesc::KpSysVarDesc(const KpSysVarDesc& other) : KpSysVarDesc(0) {
    _copyFrom(other);
}

KpSysVarDesc& KpSysVarDesc::operator=(const KpSysVarDesc& other) {
    // _copyFrom releases the target before it reads the source, so copying an object onto itself
    // would lose its contents.
    if (this != &other)
        _copyFrom(other);
    return *this;
}

KpSysVarDesc::~KpSysVarDesc() {
    release();
}

// Called only on arrays that are empty, either just constructed or just released. A negative n
// counts as 0. Each variable starts inactive but enabled, without limits, with prior weight 1 and
// with limit weights of -1.
void KpSysVarDesc::_allocate(int n) {
    count = n > 0 ? n : 0;
    activeCount = 0;
    selectedDirty = 1;
    guides.resize(count, Guide());
    selectedGuides.resize(count, SelectedGuide());
    selectedCount = 0;
    if (count == 0)
        return;
    _boneLists.resize(count, nullptr);
    _pending.assign(count, 0);
    _chainMoves.assign(count, 0);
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

// Leaves an empty description that can be allocated again. The texts are freed while count still
// gives their number, and calling it twice is harmless because count is then 0.
void KpSysVarDesc::release() {
    if (count > 0) {
        clearBoneLists();
        for (int i = 0; i < count; ++i)
            delete[] description[i];
    }
    _boneLists.resize(0);
    _pending.clear();
    _chainMoves.clear();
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
        // A limit that is not set keeps the defaults from _allocate, so stale numbers in the
        // source are not carried over.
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
        // Reading the source's list builds it if it is still pending, so the source's chain must
        // exist at this point. The copy gets nodes of its own and holds no pointer to the chain.
        for (const KpBoneLink* l = other.boneList(i + 1); l; l = l->next)
            addBone(i + 1, l->bone);
        guides[i] = other.guides[i];
    }
    selectedDirty = 1;
}

void KpSysVarDesc::copySearchState(const KpSysVarDesc& other) {
    if (count != other.count) {
        release();
        _allocate(other.count);
    } else if (count > 0) {
        // With equal counts the arrays are kept, so bone lists and texts left from earlier use are
        // dropped here; this copy does not carry them.
        clearBoneLists();
        for (int i = 0; i < count; ++i) {
            delete[] description[i];
            description[i] = nullptr;
        }
    }
    activeCount = other.activeCount;
    for (int i = 0; i < count; ++i) {
        const int kind = other.limitKind[i];
        limitKind[i] = kind;
        // The reused arrays may hold limits from the previous copy, so an unset limit is put back
        // to value 0 and weight -1 explicitly.
        upper[i] = hasUpperLimit(kind) ? other.upper[i] : 0.0;
        upperWeight[i] = hasUpperLimit(kind) ? other.upperWeight[i] : -1.0;
        lower[i] = hasLowerLimit(kind) ? other.lower[i] : 0.0;
        lowerWeight[i] = hasLowerLimit(kind) ? other.lowerWeight[i] : -1.0;
        active[i] = other.active[i];
        enabled[i] = other.enabled[i];
        priorWeight[i] = other.priorWeight[i];
        position[i] = other.position[i];
        activeList[i] = other.activeList[i];
        guides[i] = other.guides[i];
    }
    // The selected guides are not copied; updateSelectedGuides has to run before they are read.
    selectedCount = 0;
    selectedDirty = 1;
}

// ---- Active set ----

void KpSysVarDesc::rebuildActiveList() {
    // Derives list, places and count from the flags in one pass. Flags 1, 0, 1 give activeList 0,
    // 2 and position 1, 0, 2.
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

// Inserts one variable without a full rebuild; an id that is out of range, already active or
// disabled changes nothing. With activeList 0, 3, activate(3) looks for index 2, finds place 1 and
// leaves 0, 2, 3, with positions 1, 2 and 3 for those indices.
void KpSysVarDesc::activate(int id) {
    selectedDirty = 1;
    int i = id - 1;
    if (i < 0 || i >= count || active[i] || !enabled[i])
        return;
    // The place among the active variables, which are listed ascending.
    const unsigned int* first = activeList.items();
    int place = static_cast<int>(
        std::lower_bound(first, first + activeCount, static_cast<unsigned int>(i)) - first);
    // Shifting runs from the back so that no entry is overwritten before it has been moved.
    for (int k = activeCount; k > place; --k)
        activeList[k] = activeList[k - 1];
    activeList[place] = static_cast<unsigned int>(i);
    position[i] = place + 1;
    active[i] = 1;
    // activeCount still has its old value here, so the bound is inclusive to reach the last
    // shifted entry.
    for (int k = place + 1; k <= activeCount; ++k)
        position[activeList[k]] = k + 1;
    ++activeCount;
}

// Closes the gap in the list and renumbers the entries behind it. From activeList 0, 2, 3,
// deactivate(3) starts at place 2, moves index 3 there and clears the last entry.
void KpSysVarDesc::deactivate(int id) {
    selectedDirty = 1;
    int i = id - 1;
    if (i < 0 || i >= count || !active[i])
        return;
    int p = position[i];
    // Lowered before the loop, so that reading entry k + 1 ends exactly at the old last entry.
    --activeCount;
    for (int k = p - 1; k < activeCount; ++k) {
        activeList[k] = activeList[k + 1];
        position[activeList[k]] = k + 1;
    }
    activeList[activeCount] = 0;
    active[i] = 0;
    position[i] = 0;
}

// The weight is stored for any id in range, even when activate refuses the variable because it is
// disabled.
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

// Active variables become inactive, and inactive ones become active only if enabled. Right after a
// reset this therefore activates every variable.
void KpSysVarDesc::invertActive() {
    for (int i = 0; i < count; ++i)
        active[i] = active[i] ? 0 : (enabled[i] ? 1 : 0);
    rebuildActiveList();
}

// Adds the other set to this one. With different counts only the ids both have are considered, and
// variables disabled here stay out.
void KpSysVarDesc::activateFrom(const KpSysVarDesc& other) {
    for (int i = 0; i < count && i < other.count; ++i)
        if (other.active[i] && enabled[i])
            active[i] = 1;
    rebuildActiveList();
}

// Variables beyond the other description's count are treated as inactive there and so are dropped
// here.
void KpSysVarDesc::intersectActive(const KpSysVarDesc& other) {
    for (int i = 0; i < count; ++i)
        if (!(i < other.count && other.active[i]))
            active[i] = 0;
    rebuildActiveList();
}

// Adds the variables of this one bone to the current set; ancestors are not visited and nothing is
// switched off, unlike selectBoneChain.
void KpSysVarDesc::activateBoneVariables(const KpBone* bone) {
    if (bone->type & KpBone::kTwist)
        activate(bone->rotationVar);
    if (bone->type & KpBone::kStretch)
        activate(bone->stretchVar);
    for (const KpTransformNode* n = bone->firstTransform; n; n = n->next) {
        if (n->code > 0)
            activate(n->code);
        // A code below kConstant stands for a node with several variables, and -code - 1 of them
        // are in termIds. A code of -4 below that bound gives three.
        for (int k = 0; n->code < KpTransformNode::kConstant && k < -n->code - 1; ++k)
            activate(n->termIds[k]);
    }
}

void KpSysVarDesc::selectBoneChain(const KpBone* bone) {
    // The flags first and the ordered list once: activating one by one would shift the list
    // for every variable of a deep chain.
    for (int i = 0; i < count; ++i)
        active[i] = 0;
    // Makes the same range and enabled checks as activate, but touches only the flag; the list
    // follows in the rebuild at the end.
    auto mark = [this](int id) {
        if (id >= 1 && id <= count && enabled[id - 1])
            active[id - 1] = 1;
    };
    for (const KpBone* b = bone; b; b = b->parent) {
        if (b->type & KpBone::kTwist)
            mark(b->rotationVar);
        if (b->type & KpBone::kStretch)
            mark(b->stretchVar);
        for (const KpTransformNode* n = b->firstTransform; n; n = n->next) {
            if (n->code > 0)
                mark(n->code);
            for (int k = 0; n->code < KpTransformNode::kConstant && k < -n->code - 1; ++k)
                mark(n->termIds[k]);
        }
    }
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
    // Writing to guides directly does not set this flag, so such a caller must set it itself.
    selectedDirty = 1;
}

void KpSysVarDesc::setGuideValue(int id, double v) {
    if (id >= 1 && id <= count)
        guides[id - 1].value = v;
    selectedDirty = 1;
}

// Packs the guides of active variables with a non-zero weight to the front, in ascending id order.
// selectedGuides has count elements and activeCount never exceeds count, so j stays in range.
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

KpBoneLink* KpSysVarDesc::_newLink(KpBone* bone, KpBoneLink* next) const {
    // The nodes are taken in order from blocks the description owns, and all are dropped at
    // once.
    if (_linkBlocks.empty() || _linksUsed == _linkBlockSizes.back()) {
        // The first block holds 256 nodes and each further one twice as many, up to 1048576. Full
        // blocks are never resized, so pointers to nodes already handed out stay valid.
        const size_t size =
            _linkBlocks.empty() ? 256 : std::min<size_t>(_linkBlockSizes.back() * 2, 1u << 20);
        _linkBlocks.push_back(std::make_unique<KpBoneLink[]>(size));
        _linkBlockSizes.push_back(size);
        _linksUsed = 0;
    }
    KpBoneLink* link = &_linkBlocks.back()[_linksUsed++];
    *link = KpBoneLink{bone, next};
    return link;
}

void KpSysVarDesc::_buildList(int i) const {
    // Cleared before the work, so a list is built at most once even when it turns out empty.
    _pending[i] = 0;
    if (!_chainMoves[i] || !_chain)
        return;
    // A bone is in the list when it or an ancestor uses the variable; parents come before
    // their children in the level-ordered list, so one pass decides every bone. An ancestor
    // outside the list is asked directly.
    const int id = i + 1;
    auto uses = [id](const KpBone* b) {
        if (((b->type & KpBone::kTwist) && b->rotationVar == id) ||
            ((b->type & KpBone::kStretch) && b->stretchVar == id))
            return true;
        for (const KpTransformNode* n = b->firstTransform; n; n = n->next) {
            if (n->code == id)
                return true;
            for (int k = 0; n->code < KpTransformNode::kConstant && k < -n->code - 1; ++k)
                if (n->termIds[k] == id)
                    return true;
        }
        return false;
    };
    // Remembers the answer per bone, so the walk up from a bone stops at the first ancestor
    // already decided.
    std::unordered_map<const KpBone*, bool> moved;
    // Collects the bones on the way up until one is known or uses the variable, then gives all of
    // them the same answer. If a grandparent uses it, the parent and the bone are moved too; if
    // the top is reached without a use, none of them is.
    auto isMoved = [&](const KpBone* b) {
        std::vector<const KpBone*> path;
        bool result = false;
        for (; b; b = b->parent) {
            auto known = moved.find(b);
            if (known != moved.end()) {
                result = known->second;
                break;
            }
            path.push_back(b);
            if (uses(b)) {
                result = true;
                break;
            }
        }
        for (const KpBone* p : path)
            moved[p] = result;
        return result;
    };
    // The root itself is not part of the list. Putting each bone in front leaves the last bone of
    // the level order at the head.
    for (const KpBone* b = _chain->nextInList; b; b = b->nextInList)
        if (isMoved(b))
            _boneLists[i] = _newLink(const_cast<KpBone*>(b), _boneLists[i]);
}

// May build the list although it is const. An unknown id gives null, just like an empty list.
const KpBoneLink* KpSysVarDesc::boneList(int id) const {
    if (id < 1 || id > count)
        return nullptr;
    if (_pending[id - 1])
        _buildList(id - 1);
    return _boneLists[id - 1];
}

bool KpSysVarDesc::movesBones(int id) const {
    if (id < 1 || id > count)
        return false;
    return _pending[id - 1] ? _chainMoves[id - 1] != 0 : _boneLists[id - 1] != nullptr;
}

// The id is not checked and must be in range. A pending list is built first, because a later build
// would put its bones in front of this one.
void KpSysVarDesc::addBone(int id, KpBone* bone) {
    if (_pending[id - 1])
        _buildList(id - 1);
    _boneLists[id - 1] = _newLink(bone, _boneLists[id - 1]);
}

// Builds a pending list first, since otherwise a later build would bring the bone back. Only the
// first node holding the bone is unlinked, and the id must be in range.
void KpSysVarDesc::removeBone(int id, const KpBone* bone) {
    if (_pending[id - 1])
        _buildList(id - 1);
    // The node stays in its block until the lists are cleared.
    for (KpBoneLink** l = &_boneLists[id - 1]; *l; l = &(*l)->next) {
        if ((*l)->bone == bone) {
            *l = (*l)->next;
            return;
        }
    }
}

// Also drops the noted chain. The list heads are nulled because they point into the blocks freed
// below.
void KpSysVarDesc::clearBoneLists() {
    for (int i = 0; i < _boneLists.count(); ++i)
        _boneLists[i] = nullptr;
    std::fill(_pending.begin(), _pending.end(), 0);
    std::fill(_chainMoves.begin(), _chainMoves.end(), 0);
    _chain = nullptr;
    _linkBlocks.clear();
    _linkBlockSizes.clear();
    _linksUsed = 0;
}

void KpSysVarDesc::forgetChain() {
    std::fill(_pending.begin(), _pending.end(), 0);
    std::fill(_chainMoves.begin(), _chainMoves.end(), 0);
    _chain = nullptr;
}

void KpSysVarDesc::fillBoneListsFromChain(const KpBone* root) {
    clearBoneLists();
    if (!root || count == 0)
        return;
    _chain = root;
    // A variable's list is not empty when a bone of the list or one of its ancestors uses it.
    std::unordered_map<const KpBone*, bool> seen;
    auto mark = [this](int id) {
        if (id >= 1 && id <= count)
            _chainMoves[id - 1] = 1;
    };
    for (const KpBone* b = root->nextInList; b; b = b->nextInList) {
        // The walk stops at a bone seen before, since its ancestors were marked then. Each bone is
        // thus examined once, however many descendants it has.
        for (const KpBone* a = b; a && seen.emplace(a, true).second; a = a->parent) {
            if (a->type & KpBone::kTwist)
                mark(a->rotationVar);
            if (a->type & KpBone::kStretch)
                mark(a->stretchVar);
            for (const KpTransformNode* n = a->firstTransform; n; n = n->next) {
                if (n->code > 0)
                    mark(n->code);
                for (int k = 0; n->code < KpTransformNode::kConstant && k < -n->code - 1; ++k)
                    mark(n->termIds[k]);
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        // Only variables active at this moment get a list. One activated later has an empty list
        // until the chain is filled in again.
        _chainMoves[i] = _chainMoves[i] && active[i];
        _pending[i] = _chainMoves[i];
    }
}

// ---- Problem data ----

void KpSysVarDesc::setDescription(int id, const char* text) {
    // Stores a copy owned by this object; null just removes the old text. The argument must not be
    // the stored pointer itself, which is deleted before the text is read.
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
    // Any other mode leaves the kind as it was.
    default:
        break;
    }
    if (limit.mode & KhSysVarLimit::kUpper) {
        upper[i] = limit.upper;
        // Without a given weight, -1 is stored, which stands for the hard-limit weight of the
        // search.
        upperWeight[i] = limit.upperWeightGiven ? limit.upperWeight : -1.0;
    }
    if (limit.mode & KhSysVarLimit::kLower) {
        lower[i] = limit.lower;
        lowerWeight[i] = limit.lowerWeightGiven ? limit.lowerWeight : -1.0;
    }
    // The value is written directly because setGuideWeight marks the selected guides dirty for
    // both.
    guides[i].value = limit.guideValue;
    setGuideWeight(limit.id, limit.guideWeight);
}

// The list elements are pointers, hence the double indirection; null entries are skipped. When a
// variable occurs twice, the later kind replaces the earlier one.
void KpSysVarDesc::applyLimits(const KhSysVarLimits& limits) {
    for (KtDLListReadCursor c(limits.limits); !c.atEnd(); c.next()) {
        const KhSysVarLimit* const* limit = static_cast<const KhSysVarLimit* const*>(c.data());
        if (limit && *limit)
            applyLimit(**limit);
    }
}

// The counterpart of applyLimit, rounding the doubles to float. A weight of -1 is reported as not
// given, and an id out of range returns the record as constructed for that id.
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
    // The reset must come first because it sizes the arrays that the descriptions and limits are
    // written to.
    reset(probDef.sysVars.count());
    invertActive();
    for (int i = 0; i < probDef.sysVars.count(); ++i) {
        const KhPDDSysVar* v = probDef.sysVars[i];
        // The text is filed under the id the variable carries, not under its place in the array.
        if (v && !v->description.isNull())
            setDescription(v->id, v->description.chars());
    }
    applyLimits(limits);
}

// ---- Reports ----

int KpSysVarDesc::printEntry(std::ostream& os, int id) const {
    // Returns -1 and writes nothing for an id out of range, otherwise 0. The limits appear only
    // when set, lower before upper.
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
    // This is the weight that stored limit weights of -1 refer to.
    hardLimitWeight = 2000.0;
    reserved = nullptr;
}

void KpSearchParams::set(const KhBodySearchData& settings, int searches) {
    // The first three entries are taken in reverse: entry3 becomes the gradient tolerance, entry2
    // the step tolerance and entry1 the initial step.
    const float values[4] = {settings.entry3, settings.entry2, settings.entry1, settings.entry4};
    set(values, searches);
}
