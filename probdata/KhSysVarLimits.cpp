// System-variable limits in memory: the record operations, lookups, sorted insertion, set
// equality, merging and the extraction of the limits of one group of variables.
#include "probdata/KhSysVarLimits.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "probdata/KhProbDefData.h"
#include "toolkit/KtBlockPool.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

const char* const KhSysVarLimits::kMagic = "Kyn System Variable Limits File";
const float KhSysVarLimits::kVersion = 2.00f;

namespace {

// A list node does not hold the record itself: its data points to a heap box that holds the record
// pointer, hence the double dereference. The box may hold null, so callers test the result before
// using it.
KhSysVarLimit* recordAt(const Kt_DLListCursor& cursor) {
    return *static_cast<KhSysVarLimit* const*>(cursor.data());
}

KhSysVarLimit* recordOfNode(const Kt_DLListNode* node) {
    return node ? *static_cast<KhSysVarLimit* const*>(node->data) : nullptr;
}

// A copy in which a weight that was not given is 0.
KhSysVarLimit* newCopy(const KhSysVarLimit& limit) {
    KhSysVarLimit* copy = new KhSysVarLimit(limit);
    if (!copy->upperWeightGiven)
        copy->upperWeight = 0;
    if (!copy->lowerWeightGiven)
        copy->lowerWeight = 0;
    return copy;
}

// A record that carries no constraint: no active limit and no guide weight.
bool carriesNothing(const KhSysVarLimit* limit) {
    // The guide value and the bound weights are not looked at: with no active bound and a zero
    // guide weight, a record counts as empty even if those are set.
    return limit->mode != 1 && limit->mode != 2 && limit->mode != 3 && limit->guideWeight == 0;
}

// Takes every node out of the list without deleting the records.
void detachAll(KtList<KhSysVarLimit*>& list, std::vector<KhSysVarLimit*>& records) {
    // Null slots are collected too, so the caller can put the list back with the same slots. From
    // here until they are appended again, only the vector refers to the records.
    for (KtDLListReadCursor c(list); !c.atEnd(); c.next())
        records.push_back(recordAt(c));
    list.clear();
}

void appendRecord(KtList<KhSysVarLimit*>& list, KhSysVarLimit* record) {
    list.append(record);
}

} // namespace

// ---- KhSysVarLimit ----

int KhSysVarLimit::setUpperEnabled(bool on) {
    const int previous = mode;
    if (on) {
        if (mode == 0)
            mode = 1;
        else if (mode == 2)
            mode = 3;
    } else {
        if (mode == 1)
            mode = 0;
        else if (mode == 3)
            mode = 2;
    }
    return previous;
}

int KhSysVarLimit::setLowerEnabled(bool on) {
    const int previous = mode;
    if (on) {
        if (mode == 0)
            mode = 2;
        else if (mode == 1)
            mode = 3;
    } else {
        if (mode == 2)
            mode = 0;
        else if (mode == 3)
            mode = 1;
    }
    return previous;
}

// A bound value counts only while its mode bit is set, and a weight only while its given flag is
// set, so stale numbers in a switched-off field do not make two records differ. The guide value
// and guide weight are compared unconditionally.
bool KhSysVarLimit::operator==(const KhSysVarLimit& other) const {
    if (id != other.id || mode != other.mode)
        return false;
    if ((mode & kUpper) && !(upper == other.upper))
        return false;
    if ((mode & kLower) && !(lower == other.lower))
        return false;
    if (lowerWeightGiven != other.lowerWeightGiven || upperWeightGiven != other.upperWeightGiven)
        return false;
    if (lowerWeightGiven && !(lowerWeight == other.lowerWeight))
        return false;
    if (upperWeightGiven && !(upperWeight == other.upperWeight))
        return false;
    return guideValue == other.guideValue && guideWeight == other.guideWeight;
}

// ---- KhSysVarLimits: lifecycle ----

KhSysVarLimits::KhSysVarLimits() : includeIdOffset(-1) {}

KhSysVarLimits::KhSysVarLimits(const KhSysVarLimits& other) : includeIdOffset(-1) {
    _copyFrom(other);
}

KhSysVarLimits& KhSysVarLimits::operator=(const KhSysVarLimits& other) {
    if (&other != this) {
        // The old records must go first because _copyFrom appends. The self-assignment test above
        // is what keeps this clear from deleting the source.
        clear();
        _copyFrom(other);
    }
    return *this;
}

KhSysVarLimits::~KhSysVarLimits() {
    clear();
}

void KhSysVarLimits::_copyFrom(const KhSysVarLimits& other) {
    // Makes deep copies, so both objects own their records separately. Null slots are dropped, and
    // the source order is kept without sorting.
    for (KtDLListReadCursor c(other.limits); !c.atEnd(); c.next()) {
        if (const KhSysVarLimit* limit = recordAt(c))
            limits.append(new KhSysVarLimit(*limit));
    }
    for (KtDLListReadCursor c(other.includes); !c.atEnd(); c.next()) {
        if (const KhSysVarLimitsInclude* entry =
                *static_cast<KhSysVarLimitsInclude* const*>(c.data()))
            includes.append(new KhSysVarLimitsInclude(*entry));
    }
}

void KhSysVarLimits::clear() {
    // One pass from the back, as the list's own clear goes: each record with its node.
    while (limits.count() != 0) {
        // removeNode hands back the box, which now belongs to this loop. The record must be
        // deleted through the box before the box itself goes.
        KhSysVarLimit** box = static_cast<KhSysVarLimit**>(limits.removeNode(limits.lastNode()));
        delete *box;
        delete box;
    }
    clearIncludes();
}

void KhSysVarLimits::clearIncludes() {
    // The entries are owned by this object but the list holds only pointers to them, so they are
    // deleted before the list drops its nodes.
    for (KtDLListReadCursor c(includes); !c.atEnd(); c.next())
        delete *static_cast<KhSysVarLimitsInclude* const*>(c.data());
    includes.clear();
}

void KhSysVarLimits::addInclude(const char* fileName, int offset) {
    includes.append(new KhSysVarLimitsInclude(KtStr(fileName), offset));
}

// ---- Records ----

KhSysVarLimit* KhSysVarLimits::findLimit(int id) {
    for (KtDLListReadCursor c(limits); !c.atEnd(); c.next()) {
        KhSysVarLimit* limit = recordAt(c);
        if (limit && limit->id == id)
            return limit;
    }
    return nullptr;
}

const KhSysVarLimit* KhSysVarLimits::findLimit(int id) const {
    return const_cast<KhSysVarLimits*>(this)->findLimit(id);
}

// Inserts a copy owned by the list and returns it, so the caller can go on editing it. Duplicates
// are not refused: adding 5 to 2, 5, 9 gives 2, new 5, old 5, 9.
KhSysVarLimit* KhSysVarLimits::addLimit(const KhSysVarLimit& limit) {
    KhSysVarLimit* copy = newCopy(limit);
    const KhSysVarLimit* last = recordOfNode(limits.lastNode());
    // Records arriving in ascending order are appended here without a walk.
    if (limits.count() == 0 || (last && copy->id > last->id)) {
        limits.append(copy);
        return copy;
    }
    KtDLListCursor c(limits);
    for (; !c.atEnd(); c.next()) {
        const KhSysVarLimit* here = recordAt(c);
        if (here && here->id >= copy->id) {
            // The list stores boxes, so a node inserted through the cursor needs its own
            // heap-allocated pointer.
            c.insertBefore(new KhSysVarLimit*(copy));
            return copy;
        }
    }
    // Reached only when the last slot is null and no record has an id as large; otherwise the last
    // record itself would have stopped the walk.
    limits.append(copy);
    return copy;
}

KhSysVarLimit* KhSysVarLimits::findOrAddLimit(int id) {
    if (KhSysVarLimit* limit = findLimit(id))
        return limit;
    return addLimit(KhSysVarLimit(id));
}

// Creates the record if the id has none, then stores the bound and switches it on. The result is
// the mode before the call, which tells whether the bound was already active.
int KhSysVarLimits::setUpperLimit(int id, float value) {
    KhSysVarLimit* limit = findOrAddLimit(id);
    limit->upper = value;
    return limit->setUpperEnabled(true);
}

int KhSysVarLimits::setLowerLimit(int id, float value) {
    KhSysVarLimit* limit = findOrAddLimit(id);
    limit->lower = value;
    return limit->setLowerEnabled(true);
}

void KhSysVarLimits::setUpperWeight(int id, float weight) {
    KhSysVarLimit* limit = findOrAddLimit(id);
    limit->upperWeight = weight;
    // Without this flag newCopy would reset the weight to 0 and the comparison would ignore it.
    limit->upperWeightGiven = true;
}

void KhSysVarLimits::setLowerWeight(int id, float weight) {
    KhSysVarLimit* limit = findOrAddLimit(id);
    limit->lowerWeight = weight;
    limit->lowerWeightGiven = true;
}

void KhSysVarLimits::setGuideValue(int id, float value) {
    findOrAddLimit(id)->guideValue = value;
}

void KhSysVarLimits::setGuideWeight(int id, float weight) {
    findOrAddLimit(id)->guideWeight = weight;
}

// A missing record reads as 0, the same as a stored 0; unlike the setters, the lookup adds no
// record.
float KhSysVarLimits::guideValue(int id) const {
    const KhSysVarLimit* limit = findLimit(id);
    return limit ? limit->guideValue : 0;
}

float KhSysVarLimits::guideWeight(int id) const {
    const KhSysVarLimit* limit = findLimit(id);
    return limit ? limit->guideWeight : 0;
}

void KhSysVarLimits::removeLimit(int id) {
    KtArray<int> ids;
    ids.resize(1, id);
    removeLimits(ids);
}

void KhSysVarLimits::removeLimits(const KtArray<int>& ids) {
    const std::set<int> doomed(ids.items(), ids.items() + ids.count());
    for (KtDLListCursor c(limits); !c.atEnd(); c.next()) {
        KhSysVarLimit* limit = recordAt(c);
        // Every record with a listed id goes, duplicates included.
        if (limit && doomed.count(limit->id)) {
            delete static_cast<KhSysVarLimit**>(c.remove());
            delete limit;
        }
    }
}

// Starts at 0, so an empty list, or one with only negative ids, gives 0.
int KhSysVarLimits::maxSysVarId() const {
    int result = 0;
    for (KtDLListReadCursor c(limits); !c.atEnd(); c.next()) {
        if (const KhSysVarLimit* limit = recordAt(c))
            result = std::max(result, limit->id);
    }
    return result;
}

// Entry id - 1 of newIds holds the new id; ids outside 1 to the count stay as they are. Records
// keep their places, so with newIds 3, 1 the list 1, 2 becomes 3, 1 and is no longer ascending.
void KhSysVarLimits::renumberSysVars(const KtArray<int>& newIds) {
    for (KtDLListReadCursor c(limits); !c.atEnd(); c.next()) {
        KhSysVarLimit* limit = recordAt(c);
        if (limit && limit->id >= 1 && limit->id <= newIds.count())
            limit->id = newIds[limit->id - 1];
    }
}

bool KhSysVarLimits::checkAgainstProbDef(const KhProbDefData& def, KtMessageList* list) const {
    const int defMax = def.maxSysVarId();
    const int ownMax = maxSysVarId();
    // Only the largest ids are compared; gaps in the definition's ids go unnoticed.
    if (defMax >= ownMax)
        return true;
    KtOSStream text;
    text << "There are limits for sysvar " << ownMax << ", but the last sysvar in the probdef is "
         << defMax << "\n";
    KtAddError(KtListOrDefault(list), KtStr(text.text()));
    return false;
}

// ---- Equality ----

bool KhSysVarLimits::operator==(const KhSysVarLimits& other) const {
    // Walks both lists in step, passing over null slots and records that carry nothing, so an
    // empty record on one side does not matter. The remaining records must match pairwise in list
    // order. Includes are not compared.
    KtDLListReadCursor a(limits);
    KtDLListReadCursor b(other.limits);
    for (;;) {
        while (!a.atEnd() && (!recordAt(a) || carriesNothing(recordAt(a))))
            a.next();
        while (!b.atEnd() && (!recordAt(b) || carriesNothing(recordAt(b))))
            b.next();
        if (a.atEnd())
            return b.atEnd();
        if (b.atEnd())
            return false;
        if (*recordAt(a) != *recordAt(b))
            return false;
        a.next();
        b.next();
    }
}

// ---- Sorted insertion of many records ----

namespace {

// Adds the records, in their order, to the list exactly as one addLimit call after the other
// would, without walking the list for each of them. The list's own records keep their order;
// a new record lands either at the end (its id is larger than the last record's) or in the gap
// before the first of the list's own records whose id is not smaller (found by bisection over
// the running maximum of their ids), and within a gap the new records stay ordered by id,
// a later one before an earlier one of equal id.
void addLimitsInOrder(KtList<KhSysVarLimit*>& list, const std::vector<KhSysVarLimit*>& fresh) {
    if (fresh.empty())
        return;
    std::vector<KhSysVarLimit*> own;
    detachAll(list, own);
    const int n = static_cast<int>(own.size());

    // runningMax[i]: the largest id among own[0..i]; a null slot is never "not smaller".
    std::vector<int> runningMax(own.size());
    int highest = INT_MIN;
    for (int i = 0; i < n; ++i) {
        if (own[i])
            highest = std::max(highest, own[i]->id);
        runningMax[i] = highest;
    }

    // Gap g lies before own[g]; gap n is the tail. Keys order a gap by id, later additions first.
    typedef std::map<std::pair<int, int>, KhSysVarLimit*> Gap;
    std::map<int, Gap> gaps;
    for (size_t k = 0; k < fresh.size(); ++k) {
        KhSysVarLimit* record = fresh[k];
        // The negated position puts later additions first: two records of id 5 at positions 0 and
        // 3 get keys (5, 0) and (5, -3), and the second sorts ahead, as repeated addLimit calls
        // would place it.
        const std::pair<int, int> key(record->id, -static_cast<int>(k));
        auto tail = gaps.find(n);
        const bool tailEmpty = tail == gaps.end() || tail->second.empty();
        // The record that would be last in the list at this moment: the largest in the tail gap,
        // or else the last of the list's own.
        const KhSysVarLimit* last =
            tailEmpty ? (n > 0 ? own[n - 1] : nullptr) : tail->second.rbegin()->second;
        if ((n == 0 && tailEmpty) || (last && record->id > last->id)) {
            gaps[n][key] = record;
            continue;
        }
        // The running maximum never falls, so bisection works even when the ids are not ascending.
        // Own ids 2, 9, 5 give 2, 9, 9; a new 4 lands in gap 1, before the 9, while a new 7
        // exceeds the last id 5 and goes to the tail.
        const int g =
            static_cast<int>(std::lower_bound(runningMax.begin(), runningMax.end(), record->id) -
                             runningMax.begin());
        gaps[g][key] = record;
    }

    auto emitGap = [&](int g) {
        auto it = gaps.find(g);
        if (it == gaps.end())
            return;
        for (const auto& entry : it->second)
            appendRecord(list, entry.second);
    };
    for (int i = 0; i < n; ++i) {
        emitGap(i);
        appendRecord(list, own[i]);
    }
    emitGap(n);
}

// The builtin returns true on overflow, so the negation makes true mean that the sum fits an int.
bool shiftedId(int id, int offset, int* result) {
    return !__builtin_add_overflow(id, offset, result);
}

} // namespace

// ---- Merging ----

bool KhSysVarLimits::setMerged(const KhSysVarLimits& base, const KhSysVarLimits& sub, int offset) {
    // Assigning base to this object would wipe sub when both are the same object, so sub is copied
    // first.
    if (&sub == this) {
        const KhSysVarLimits subCopy(sub);
        return setMerged(base, subCopy, offset);
    }
    *this = base;
    // An offset of -1 asks for numbering on from base's largest id: with a maximum of 40, sub's
    // ids 1 and 2 become 41 and 42. It must be worked out after base has been assigned.
    if (offset == -1)
        offset = maxSysVarId();
    std::set<int> present;
    for (KtDLListReadCursor c(limits); !c.atEnd(); c.next()) {
        if (const KhSysVarLimit* limit = recordAt(c))
            present.insert(limit->id);
    }
    std::vector<KhSysVarLimit*> fresh;
    for (KtDLListReadCursor c(sub.limits); !c.atEnd(); c.next()) {
        const KhSysVarLimit* limit = recordAt(c);
        if (!limit)
            continue;
        int id = 0;
        const bool inRange = shiftedId(limit->id, offset, &id);
        // The insert both tests and records the shifted id, so a clash with base and a repeat
        // within sub are both caught. It is skipped when the sum overflowed, since the id is then
        // meaningless.
        if (!inRange || !present.insert(id).second) {
            if (inRange)
                KtReportError("Sys var id %d cannot have more than one set of limits.", id);
            else
                KtReportError("Sys var id %d shifted by %d lies beyond the range of ids.",
                              limit->id, offset);
            // These copies are not in the list yet, so clear would not free them. After a failure
            // the object is left empty, without base's records or includes.
            for (KhSysVarLimit* record : fresh)
                delete record;
            clear();
            return false;
        }
        KhSysVarLimit* copy = newCopy(*limit);
        copy->id = id;
        fresh.push_back(copy);
    }
    // The list takes over the copies here. Only sub's limits are merged; its includes are not.
    addLimitsInOrder(limits, fresh);
    return true;
}

// ---- Group extraction ----

void KhSysVarLimits::addFlaggedLimits(const KhSysVarLimits& all, const KtArray<int>& flags) {
    if (&all == this) {
        const KhSysVarLimits copy(all);
        addFlaggedLimits(copy, flags);
        return;
    }
    std::vector<KhSysVarLimit*> fresh;
    for (KtDLListReadCursor c(all.limits); !c.atEnd(); c.next()) {
        const KhSysVarLimit* limit = recordAt(c);
        // Flags are indexed by id - 1, so flags 0, 1, 1 pick ids 2 and 3. Ids outside the array
        // are left out.
        if (limit && limit->id >= 1 && limit->id <= flags.count() && flags[limit->id - 1])
            fresh.push_back(newCopy(*limit));
    }
    addLimitsInOrder(limits, fresh);
}

void KhSysVarLimits::extractGroup(const KhSysVarLimits& all, const KtArray<int>& flags,
                                  const KtArray<int>& oldToNew) {
    // Adding comes first because the flags are indexed by the old ids. Nothing is cleared
    // beforehand, so records already here are renumbered along with the new ones. With flags 0, 1,
    // 1 and oldToNew 0, 1, 2, ids 2 and 3 arrive and become 1 and 2.
    addFlaggedLimits(all, flags);
    renumberSysVars(oldToNew);
}
