// The analysis manager: set-up, the id tables, solves and accessors by problem id.
#include "solver/KhpAnalyzeManager.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbDefPartition.h"
#include "solver/KpBlockSearch.h"
#include "solver/KpBone.h"
#include "solver/KpChain.h"
#include "solver/KpMarkerUpdate.h"
#include "toolkit/KtMessageList.h"

namespace {
// Returned as the error when there is nothing to solve or evaluate. NaN compares unequal to
// itself, so callers have to test for it with isnan rather than with ==.
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// A solve that does not continue from the given values searches from all variables at 0 and
// from their limits, moves every variable that ends near a limit to the three places in turn,
// and counts a variable near a limit within this part of its range.
const int kFreshStartMode = KpSearch::kStartZeroAndLimits;
const int kFreshSearchMode = KpSearch::kMoveAllThree;
const double kFreshCriticalTolerance = 1e-4;

const char* const kGlobalBody = "[GLOBAL]";
} // namespace

// Frees the whole bone tree of a bone (the bones own their markers).
struct BoneTreeDeleter {
    // Lets a unique_ptr to the root stand for the ownership of the whole tree. Other KpBone
    // pointers into that tree are borrowed and must not be freed one by one.
    void operator()(KpBone* bone) const { KpFreeBoneTree(bone); }
};

// One analysis object: a group of bodies, markers and variables independent of the others.
struct AnalysisData {
    std::vector<KpBone*> bones; // by the partition's body names; not owned
    KtDArray<int> markerIds;    // entry k - 1: the problem id of local marker k
    KtDArray<int> sysVarIds;    // entry k - 1: the problem id of local variable k
    // Working copy in local numbering, overwritten by each load(). Solves, error evaluations and
    // clamping on one object share it, so they must not overlap.
    KpDoubleVector values;
    KpDoubleVector prior;
    // Null until set-up has built this object's model. built() uses that to tell a finished object
    // from an empty one.
    std::unique_ptr<KpBone, BoneTreeDeleter> root;
    KpMarkerTable markers;
    KpSysVarDesc sysVarDesc;
    // Holds raw pointers to a bone of this object's tree, to sysVarDesc and to blockSearch, so it
    // is usable just as long as they stay where they are.
    KpSearch search;
    // The search's damped Newton method: one object's variables form one dense system.
    KpBlockSearch blockSearch;
    // Local markers 1 to realCount are the real ones. The calls that switch all markers on or off
    // stop there.
    int realCount = 0;

    AnalysisData() = default;
    // A copy would free the same bone tree twice, and its search would still point into the first
    // object.
    AnalysisData(const AnalysisData&) = delete;
    AnalysisData& operator=(const AnalysisData&) = delete;
    // The order matters: the tear-down needs both the live bones and the variable description, so
    // it runs before the tree is freed. The marker table goes last because the bones own the
    // markers its entries point to.
    ~AnalysisData() {
        if (root) {
            KpChainTearDown(root.get(), sysVarDesc);
            root.reset();
        }
        markers.clear();
    }

    // Local marker numbers start at 1, so index 1 reads entries[0]. Zero, negative and too large
    // numbers give null.
    KpMarker* marker(int index) const {
        return index >= 1 && index <= markers.count ? markers.entries[index - 1] : nullptr;
    }

    // Gathers the caller's values, which are ordered by problem id, into local order. With
    // sysVarIds {4, 7} and from.n = 5, local entry 0 takes from.values[3], while id 7 lies past
    // the end and local entry 1 becomes 0.
    void load(const KpDoubleVector& from, KpDoubleVector& to) const {
        for (int k = 0; k < sysVarIds.count() && k < to.n; ++k) {
            int id = sysVarIds[k];
            to.values[k] = id >= 1 && id <= from.n ? from.values[id - 1] : 0.0;
        }
    }

    // Writes the local values back; values that are not all finite never reach the caller.
    bool store(KpDoubleVector& to) const {
        // The check covers all values before the first write, so a refused result leaves the
        // caller's vector as it was instead of half updated.
        for (int k = 0; k < values.n; ++k)
            if (!std::isfinite(values.values[k]))
                return false;
        // The reverse of load(): with sysVarIds {4, 7}, local entry 0 goes to to.values[3] and
        // local entry 1 to to.values[6]. Ids that the caller's vector has no room for are skipped,
        // and the result is still true.
        for (int k = 0; k < sysVarIds.count() && k < values.n; ++k) {
            int id = sysVarIds[k];
            if (id >= 1 && id <= to.n)
                to.values[id - 1] = values.values[k];
        }
        return true;
    }
};

// The record behind the handle. The two tables turn a problem id into an object number and a
// 1-based local index, and nearly all accessors by id go through them.
class KhpAnalyzeManager_LocalData {
public:
    // Held by pointer so that an object keeps its address when the vector grows; its search stores
    // pointers to its own members.
    std::vector<std::unique_ptr<AnalysisData>> objects;
    // Entry id - 1 belongs to problem id id. Ids that no group claims keep a default ObjectId, so
    // gaps in the numbering are allowed.
    KtDArray<ObjectId> markerTable;
    KtDArray<ObjectId> sysVarTable;
    int highestMarkerId = 0;
    int realMarkerCount = 0;
    int fixMarkerCount = 0;
    int doubleMarkerCount = 0;
    int artificialMarkerCount = 0;
    // Becomes true as the last step of set-up. After a set-up that failed while building, objects
    // may exist while this is still false, so solves test this flag and not the object count.
    bool isSetUp = false;
    // clear() does not reset this, so a budget chosen by the caller outlives a new set-up.
    int continueBudget = KhpAnalyzeManager::kDefaultContinueSearchBudget;

    AnalysisData* object(int h) const {
        return h >= 0 && h < static_cast<int>(objects.size()) ? objects[h].get() : nullptr;
    }
    // An object with its bone model (every object of a completed set-up).
    AnalysisData* built(int h) const {
        AnalysisData* o = object(h);
        return o && o->root ? o : nullptr;
    }
    // An id outside the table gives the same default ObjectId as an unclaimed slot, so callers
    // need one test for both cases.
    ObjectId markerEntry(int id) const {
        return id >= 1 && id <= markerTable.count() ? markerTable[id - 1] : ObjectId();
    }
    ObjectId sysVarEntry(int id) const {
        return id >= 1 && id <= sysVarTable.count() ? sysVarTable[id - 1] : ObjectId();
    }
    // Two lookups: if the table entry of id 12 is {1, 3}, the result is local marker 3 of
    // objects[1], which is markers.entries[2]. A failure at either step gives null.
    KpMarker* marker(int id) const {
        ObjectId e = markerEntry(id);
        AnalysisData* o = built(e.object);
        return o ? o->marker(e.index) : nullptr;
    }
    // The description and 0-based local index of a variable, or null.
    KpSysVarDesc* variable(int id, int* i) const {
        // Writes *i on success alone. Callers pass an uninitialised int and must test the returned
        // pointer before they use it.
        ObjectId e = sysVarEntry(id);
        AnalysisData* o = built(e.object);
        if (!o || e.index < 1 || e.index > o->sysVarDesc.count)
            return nullptr;
        *i = e.index - 1;
        return &o->sysVarDesc;
    }
};

// The record exists from the start, so the accessors work on an empty manager before any set-up.
KhpAnalyzeManager::KhpAnalyzeManager() : _data(new KhpAnalyzeManager_LocalData) {}

KhpAnalyzeManager::~KhpAnalyzeManager() {
    destroy(*this);
}

// The source is left without a record. It may be destroyed, assigned to or set up again.
KhpAnalyzeManager::KhpAnalyzeManager(KhpAnalyzeManager&& other) noexcept : _data(other._data) {
    other._data = nullptr;
}

KhpAnalyzeManager& KhpAnalyzeManager::operator=(KhpAnalyzeManager&& other) noexcept {
    // Without this test a self-assignment would delete the record and leave the handle empty.
    if (this != &other) {
        destroy(*this);
        _data = other._data;
        other._data = nullptr;
    }
    return *this;
}

KhpAnalyzeManager KhpAnalyzeManager::create() {
    return KhpAnalyzeManager();
}

// Nulls the pointer after the delete, so a second call, or the destructor after an explicit
// destroy, does nothing.
void KhpAnalyzeManager::destroy(KhpAnalyzeManager& handle) {
    if (!handle._data)
        return;
    handle.clear();
    delete handle._data;
    handle._data = nullptr;
}

// Empties the record but keeps it allocated. Marker, bone and variable description pointers handed
// out earlier dangle after this, because the objects that own them are destroyed here.
void KhpAnalyzeManager::clear() {
    if (!_data)
        return;
    _data->objects.clear();
    _data->markerTable.resize(0);
    _data->sysVarTable.resize(0);
    _data->highestMarkerId = _data->realMarkerCount = _data->fixMarkerCount = 0;
    _data->doubleMarkerCount = _data->artificialMarkerCount = 0;
    _data->isSetUp = false;
}

// ---- Set-up ----

namespace {

// A body without a name does not count as the reference system; the null test runs before the
// comparison.
bool onReferenceSystem(const KtStr& body) {
    return !body.isNull() && body == KhReferenceSystemZero;
}

// Markers on the reference system go onto a body "[GLOBAL]" fixed in it.
void addGlobalBody(KhProbDefData& def, KhBodyDefData& bodyDef) {
    // Both ends of an artificial pair are looked at, since either one may lie on the reference
    // system. With no such marker the definitions stay unchanged and get no extra body.
    bool needed = false;
    for (int i = 0; i < def.realMarkers.count(); ++i)
        if (def.realMarkers[i] && onReferenceSystem(def.realMarkers[i]->body))
            needed = true;
    for (int i = 0; i < def.artificialMarkers.count(); ++i) {
        const KhPDDArtificialMarker* pair = def.artificialMarkers[i];
        if (pair && (onReferenceSystem(pair->body) || onReferenceSystem(pair->secondBody)))
            needed = true;
    }
    if (!needed)
        return;
    // The new body has to be in both the body map and the body definition, as the model is built
    // from the two together. The rename then moves the markers onto it. set-up passes the group's
    // own extracted definitions, so the caller's problem is not changed.
    def.addBodyMap(KtStr(kGlobalBody), KtStr(KhReferenceSystemZero), 0);
    KhBDBody body;
    body.name = KtStr(kGlobalBody);
    bodyDef.addBody(body);
    def.renameMarkerBody(KtStr(KhReferenceSystemZero), KtStr(kGlobalBody));
}

} // namespace

// Works in stages that build on each other: checks, partition into objects, id tables and bone
// model per object, then chains, then searches. A problem refused by the checks leaves an earlier
// set-up in place. A failure after clear() has already discarded it and leaves isSetUp() false.
void KhpAnalyzeManager::setUp(const KhProbDefData& probDef, const KhBodyDefData& bodyDef,
                              const KhSysVarLimits& limits, const KhBodySearchData& settings,
                              KtMessageList* list) {
    list = KtListOrDefault(list);
    // A manager moved from has no record; set-up gives it a fresh one.
    if (!_data)
        _data = new KhpAnalyzeManager_LocalData;
    // The caller's list may already contain errors. Testing from this mark makes set-up react to
    // its own errors alone.
    KtMessageMark mark = list->mark();
    // The marker and variable tables are indexed by id, so ids far beyond any real problem
    // (from a damaged file) are refused before those tables are made.
    const int kHighestId = 10000000;
    // The tables are sized by the highest id and not by the number of markers: a single marker
    // with id 9000000 takes 9000000 entries. Id 10000000 itself is still accepted.
    if (probDef.maxMarkerId() > kHighestId) {
        list->error("Marker id %d is too large; ids go up to %d.", probDef.maxMarkerId(),
                    kHighestId);
        return;
    }
    if (probDef.maxSysVarId() > kHighestId) {
        list->error("System variable id %d is too large; ids go up to %d.", probDef.maxSysVarId(),
                    kHighestId);
        return;
    }
    probDef.checkRealMarkers(list);
    if (list->errorSince(mark))
        return;
    bodyDef.checkRealMarkerIds(list);
    if (list->errorSince(mark))
        return;
    if (!probDef.checkAgainstBodyDef(bodyDef, list))
        return;
    if (!limits.checkAgainstProbDef(probDef, list))
        return;
    if (probDef.doubleMarkers.count() > 0) {
        list->error("Double markers are not supported.");
        return;
    }

    // Placed after the last check that can refuse the problem as a whole, so that a refusal does
    // not cost the caller the set-up already held.
    clear();
    KhpAnalyzeManager_LocalData& d = *_data;
    d.highestMarkerId = probDef.maxMarkerId();
    d.realMarkerCount = probDef.realMarkers.count();
    d.fixMarkerCount = probDef.fixMarkers.count();
    d.doubleMarkerCount = probDef.doubleMarkers.count();
    // Each artificial entry describes a pair and counts as two markers: 3 entries give 6.
    d.artificialMarkerCount = 2 * probDef.artificialMarkers.count();

    KtDArray<KtList<KtStr>> groupBodies;
    KtDArray<KtDArray<int>> markerFlags, variableFlags;
    KhPartitionProbDef(groupBodies, &markerFlags, &variableFlags, probDef, bodyDef, limits);
    int groups = groupBodies.count();
    // Creates one object per group up front, still without a root. The loop below fills them by
    // index, and a failure there leaves the remaining ones unbuilt.
    for (int h = 0; h < groups; ++h)
        d.objects.push_back(std::make_unique<AnalysisData>());
    // Sized for ids 1 to the highest one, with 0 entries when there are none. Slots that the loop
    // below does not fill keep the default ObjectId.
    d.markerTable.resize(d.highestMarkerId > 0 ? d.highestMarkerId : 0, ObjectId());
    int highestSysVar = probDef.maxSysVarId();
    d.sysVarTable.resize(highestSysVar > 0 ? highestSysVar : 0, ObjectId());

    KhProbDefBodyIndex index(probDef, bodyDef, limits);
    for (int h = 0; h < groups; ++h) {
        AnalysisData& o = *d.objects[h];
        KhProbDefData groupDef;
        KhBodyDefData groupBodyDef;
        KhSysVarLimits groupLimits;
        KtArray<int> markerIds, sysVarIds;
        KtArray<int> noFlags;
        // Fills markerIds and sysVarIds in local order, which fixes the local numbering for the
        // rest of the object's life. A group without flags of its own gets an empty array.
        KhExtractProbDefGroup(index, groupDef, groupBodyDef, groupLimits, markerIds, sysVarIds,
                              groupBodies[h], h < markerFlags.count() ? markerFlags[h] : noFlags,
                              h < variableFlags.count() ? variableFlags[h] : noFlags);
        // Has to come before the model is built, so that the markers on the reference system find
        // their body in it.
        addGlobalBody(groupDef, groupBodyDef);
        // Records both directions of the numbering. In group 1 with markerIds {5, 9},
        // markerTable[4] becomes {1, 1} and markerTable[8] becomes {1, 2}, while o.markerIds leads
        // back from local number to problem id.
        for (int k = 0; k < markerIds.count(); ++k) {
            o.markerIds.append(markerIds[k]);
            if (markerIds[k] >= 1 && markerIds[k] <= d.markerTable.count())
                d.markerTable[markerIds[k] - 1] = ObjectId{h, k + 1};
        }
        for (int k = 0; k < sysVarIds.count(); ++k) {
            o.sysVarIds.append(sysVarIds[k]);
            if (sysVarIds[k] >= 1 && sysVarIds[k] <= d.sysVarTable.count())
                d.sysVarTable[sysVarIds[k] - 1] = ObjectId{h, k + 1};
        }
        KtMessageMark groupMark = list->mark();
        // KpBuildMarkers and KpSetMarkerPositions are given no list, so the default list is
        // watched as well as the caller's for errors raised during this group.
        KtMessageMark defaultMark = KtDefaultMessageList.mark();
        KpBone* root = KpBuildModel(groupDef, groupBodyDef, list);
        if (!root || list->errorSince(groupMark)) {
            // The object does not own the tree yet, so each early return up to o.root.reset() has
            // to free it by hand.
            KpFreeBoneTree(root);
            return;
        }
        // Keeps o.bones in the same order as the partition's body names, so a position in one is a
        // position in the other.
        for (KtDLListReadCursor c(groupBodies[h]); !c.atEnd(); c.next()) {
            const KtStr* name = static_cast<const KtStr*>(c.data());
            o.bones.push_back(KpBone::find(root, name->isNull() ? "" : name->chars()));
        }
        KpChainRelink(root);
        KpMarkerCounts counts;
        bool built = KpBuildMarkers(groupDef, root, counts, o.markers);
        if (built)
            KpSetMarkerPositions(groupBodyDef, o.markers);
        if (!built || KtDefaultMessageList.errorSince(defaultMark) || list->errorSince(groupMark)) {
            // The borrowed pointers are dropped before the tree they point into is freed. The
            // object's destructor then finds no root and has no chain to tear down.
            o.bones.clear();
            o.markers.clear();
            KpFreeBoneTree(root);
            return;
        }
        // From here on the object owns the tree and built() accepts it.
        o.root.reset(root);
        o.realCount = counts.real;
        o.sysVarDesc.setUp(groupDef, groupLimits);
        // The working vectors take their length from the variable description, so they can be
        // sized once that is set up and not before.
        o.values.resize(o.sysVarDesc.count);
        o.prior.resize(o.sysVarDesc.count);
    }
    // Reached when all groups were built without an error, so each root is non-null here.
    for (auto& o : d.objects)
        KpChainSetUp(o->root.get(), o->sysVarDesc);
    KpSearchParams params;
    // The same 200 is passed wherever settings are turned into search parameters in this class.
    // Keep these calls in step, or defaultHardLimitWeight() will no longer answer with what set-up
    // uses.
    params.set(settings, 200);
    for (auto& o : d.objects) {
        // The search starts from the first bone of the chain, which KpChainFirst finds, and not
        // from the root pointer itself. The pointers set here all lead into the same AnalysisData.
        o->search.root = KpChainFirst(o->root.get());
        o->search.variables = &o->sysVarDesc;
        o->search.setParams(params);
        o->search.allocate();
        o->search.blockSearch = &o->blockSearch;
    }
    // Each early return above skips this line, so the flag vouches for objects that all have a
    // model, a chain and a search.
    d.isSetUp = true;
}

// ---- Counts ----

int KhpAnalyzeManager::highestMarkerId() const {
    // The counts describe the problem as it was given. They are recorded before the models are
    // built, so they are filled even when building fails. A handle without a record reports 0.
    return _data ? _data->highestMarkerId : 0;
}
int KhpAnalyzeManager::realMarkerCount() const {
    return _data ? _data->realMarkerCount : 0;
}
int KhpAnalyzeManager::fixMarkerCount() const {
    return _data ? _data->fixMarkerCount : 0;
}
int KhpAnalyzeManager::doubleMarkerCount() const {
    return _data ? _data->doubleMarkerCount : 0;
}
int KhpAnalyzeManager::artificialMarkerCount() const {
    return _data ? _data->artificialMarkerCount : 0;
}
int KhpAnalyzeManager::highestSysVarId() const {
    // The table has one entry per id up to the highest, so its length is the highest id, not the
    // number of variables in use.
    return _data ? _data->sysVarTable.count() : 0;
}
int KhpAnalyzeManager::objectCount() const {
    return _data ? static_cast<int>(_data->objects.size()) : 0;
}
// Not the opposite of isSetUp(): a set-up that fails while building can leave objects behind and
// still not count as set up.
bool KhpAnalyzeManager::isEmpty() const {
    return objectCount() == 0;
}
bool KhpAnalyzeManager::isSetUp() const {
    return _data && _data->isSetUp;
}

int KhpAnalyzeManager::activeSysVarCount() const {
    int n = 0;
    // The isSetUp() test in the loop condition also covers a handle without a record, which gives
    // 0. The loops further down rely on the same pattern.
    for (int h = 0; isSetUp() && h < objectCount(); ++h)
        n += _data->objects[h]->sysVarDesc.activeCount;
    return n;
}

// Entry k of the result is the problem id of local variable k + 1. An unknown object gives an
// empty array.
KtDArray<int> KhpAnalyzeManager::objectSysVarIds(int object) const {
    AnalysisData* o = _data ? _data->object(object) : nullptr;
    return o ? o->sysVarIds : KtDArray<int>();
}

int KhpAnalyzeManager::objectOfMarker(int id) const {
    return _data ? _data->markerEntry(id).object : -1;
}

bool KhpAnalyzeManager::isMarkerInObject(int object, int id) const {
    return objectOfMarker(id) == object;
}

double KhpAnalyzeManager::objectMarkerCount(int object) const {
    AnalysisData* o = _data ? _data->object(object) : nullptr;
    return o ? o->markerIds.count() : 0.0;
}

// A marker with a partner adds half its weight, because both halves of the pair are in the table:
// two partners of weight 3 add 1.5 + 1.5, so the pair counts as 3 and not 6.
double KhpAnalyzeManager::objectMarkerWeight(int object) const {
    AnalysisData* o = isSetUp() ? _data->built(object) : nullptr;
    if (!o)
        return 0.0;
    double sum = 0.0;
    for (int k = 1; k <= o->markers.count; ++k)
        if (const KpMarker* m = o->marker(k))
            sum += m->partner ? m->weight / 2 : m->weight;
    return sum;
}

// ---- Solving ----

namespace {
// One object's solve from the caller's values, written back unless they or the error are not
// finite: a continue solve moves the values into their hard limits and searches from there
// within the continue budget (which caps a search that has no limit of its own, as interactive
// callers ask, or a larger one); otherwise the global solve runs first. The prior pulls in both.
double solveOne(AnalysisData& o, KpDoubleVector& values, bool continueFromValues,
                const KpDoubleVector* prior, double priorWeight, KpKernelFamily family,
                int continueBudget, int object) {
    // The search works on the object's local copy. The caller's vector is touched by store()
    // alone, at the end.
    o.load(values, o.values);
    const KpDoubleVector* objectPrior = nullptr;
    // The prior uses problem ids too and has to be brought into local order. Without one the
    // pointer stays null, which the search gets as no prior.
    if (prior) {
        o.load(*prior, o.prior);
        objectPrior = &o.prior;
    }
    KpSearch& search = o.search;
    double e;
    if (continueFromValues) {
        // The caller's values may lie outside the hard limits, for example after a limit was
        // changed, so they are moved inside before the search starts from them.
        search.clampToHardLimits(o.values);
        e = search.search(o.values, objectPrior, priorWeight, family,
                          KpSearch::cappedLimit(search.settings.maxSearchesTotal, continueBudget));
    } else {
        // The global solve is not given the prior. The search after it starts from the values it
        // leaves in o.values and brings the prior in, without the continue budget.
        search.setZeroStart(o.values);
        search.solve(o.values, kFreshStartMode, kFreshSearchMode, kFreshCriticalTolerance, family);
        e = search.search(o.values, objectPrior, priorWeight, family);
    }
    // An error that is not a number comes from a measured position or weight that is not
    // one: the search went nowhere, and its start (zeros for a fresh solve) is no result.
    if (!std::isfinite(e))
        KtReportError("The solve of analysis object %d gave an error that is not a finite "
                      "number (a measured position or weight is not finite); the previous "
                      "values are kept.",
                      object);
    else if (!o.store(values))
        KtReportError("The solve of analysis object %d gave values that are not finite "
                      "numbers; the previous values are kept.",
                      object);
    // Returned even when it is not finite, so that the caller and the mean over the objects show
    // the failure, while the values keep their previous state.
    return e;
}
} // namespace

double KhpAnalyzeManager::solveObject(KpDoubleVector& values, int object, bool continueFromValues,
                                      const KpDoubleVector* prior, double priorWeight) {
    // Both a manager that is not set up and an unknown object answer with NaN and leave the values
    // alone. solveRayPoints() runs the same solve with kernel family B.
    if (!isSetUp())
        return kNotANumber;
    AnalysisData* o = _data->built(object);
    if (!o)
        return kNotANumber;
    return solveOne(*o, values, continueFromValues, prior, priorWeight, KpKernelFamily::A,
                    _data->continueBudget, object);
}

namespace {
// Calls f once per object in index order and averages with equal weight, whatever the size of the
// object: errors 2 and 4 give {3, 2}. One NaN makes the mean NaN, but the other objects are still
// processed. The test for zero objects avoids dividing by 0.
template <class F> KhpMeanError overObjects(int count, bool setUp, F f) {
    if (!setUp || count == 0)
        return KhpMeanError{kNotANumber, 0};
    double sum = 0.0;
    for (int h = 0; h < count; ++h)
        sum += f(h);
    return KhpMeanError{sum / count, count};
}
} // namespace

KhpMeanError KhpAnalyzeManager::solve(KpDoubleVector& values, bool continueFromValues,
                                      const KpDoubleVector* prior, double priorWeight) {
    // The objects are solved in turn on the same vector; each one reads and writes just the
    // entries that its own variable ids name.
    return overObjects(objectCount(), isSetUp(), [&](int h) {
        return solveObject(values, h, continueFromValues, prior, priorWeight);
    });
}

KhpMeanError KhpAnalyzeManager::solveStaged(KpDoubleVector& values, bool useRayPoints) {
    KpKernelFamily family = useRayPoints ? KpKernelFamily::B : KpKernelFamily::A;
    return overObjects(objectCount(), isSetUp(), [&](int h) {
        // built() cannot return null here, because overObjects() calls this for a completed set-up
        // alone. This solve always begins from the zero start and takes neither a prior nor the
        // continue budget.
        AnalysisData* o = _data->built(h);
        o->load(values, o->values);
        o->search.setZeroStart(o->values);
        double e = o->search.stagedSearch(o->values, family);
        if (!o->store(values))
            KtReportError("The solve of analysis object %d gave values that are not finite "
                          "numbers; the previous values are kept.",
                          h);
        return e;
    });
}

KhpMeanError KhpAnalyzeManager::solveRayPoints(KpDoubleVector& values, bool continueFromValues,
                                               const KpDoubleVector* prior, double priorWeight) {
    return overObjects(objectCount(), isSetUp(), [&](int h) {
        return solveOne(*_data->built(h), values, continueFromValues, prior, priorWeight,
                        KpKernelFamily::B, _data->continueBudget, h);
    });
}

// Evaluates without searching: the caller's values are read and not changed, no prior takes part,
// and the limit weight comes from the object's current settings. The object's working values are
// overwritten.
double KhpAnalyzeManager::objectError(const KpDoubleVector& values, int object) {
    AnalysisData* o = isSetUp() ? _data->built(object) : nullptr;
    if (!o)
        return kNotANumber;
    o->load(values, o->values);
    return KpMeanSquareError(o->root.get(), o->values, o->sysVarDesc, nullptr,
                             o->search.settings.hardLimitWeight, 0.0);
}

KhpMeanError KhpAnalyzeManager::meanError(const KpDoubleVector& values) {
    return overObjects(objectCount(), isSetUp(), [&](int h) { return objectError(values, h); });
}

KhpMeanError KhpAnalyzeManager::meanErrorWithLimitWeight(const KpDoubleVector& values,
                                                         double hardLimitWeight) {
    return overObjects(objectCount(), isSetUp(), [&](int h) {
        AnalysisData* o = _data->built(h);
        // The same evaluation as objectError(), but with the caller's limit weight; the weight in
        // the search settings stays as it is.
        o->load(values, o->values);
        return KpMeanSquareError(o->root.get(), o->values, o->sysVarDesc, nullptr, hardLimitWeight,
                                 0.0);
    });
}

void KhpAnalyzeManager::clampToLimits(KpDoubleVector& values) {
    for (int h = 0; isSetUp() && h < objectCount(); ++h) {
        AnalysisData* o = _data->built(h);
        // Each object is clamped in its local numbering and written back. If its values are still
        // not all finite afterwards, store() refuses them and the caller's entries stay.
        o->load(values, o->values);
        o->search.clampToHardLimits(o->values);
        o->store(values);
    }
}

void KhpAnalyzeManager::applyMarkerDeltas(bool print, double priorWeight) {
    for (int h = 0; isSetUp() && h < objectCount(); ++h)
        KpApplyMarkerDeltas(_data->built(h)->root.get(), print ? 1 : 0, priorWeight);
}

double KhpAnalyzeManager::applyPairedMarkerShifts(int print, double priorWeight) {
    // Each object is given the original priorWeight, not the result of the one before. The value
    // returned is that of the last object, or priorWeight itself when there is none.
    double result = priorWeight;
    for (int h = 0; isSetUp() && h < objectCount(); ++h)
        result = KpApplyPairedMarkerShifts(_data->built(h)->root.get(), print, priorWeight);
    return result;
}

void KhpAnalyzeManager::printStatistics() {
    for (int h = 0; isSetUp() && h < objectCount(); ++h)
        _data->objects[h]->search.printStatistics();
}

void KhpAnalyzeManager::setContinueSearchBudget(int searches) {
    // A negative budget is treated as 0. It takes effect at the next solve that continues from
    // given values.
    _data->continueBudget = searches < 0 ? 0 : searches;
}

int KhpAnalyzeManager::continueSearchBudget() const {
    return _data->continueBudget;
}

// ---- Search settings ----

KpSearchParams KhpAnalyzeManager::searchParams(int object) const {
    AnalysisData* o = _data ? _data->object(object) : nullptr;
    return o ? o->search.params() : KpSearchParams();
}

// Replaces the parameters of all objects, including those that setObjectSearchSettings() had set
// for a single one.
void KhpAnalyzeManager::setSearchParams(const KpSearchParams& params) {
    for (auto& o : _data->objects)
        o->search.setParams(params);
}

void KhpAnalyzeManager::setObjectSearchSettings(int object, const KhBodySearchData& settings) {
    AnalysisData* o = _data->object(object);
    if (!o)
        return;
    KpSearchParams params;
    params.set(settings, 200);
    o->search.setParams(params);
}

void KhpAnalyzeManager::setGradientTolerance(double tolerance) {
    for (auto& o : _data->objects)
        o->search.settings.gradientTolerance = tolerance;
}

double KhpAnalyzeManager::gradientTolerance() const {
    // Object 0 answers for all, because the setter gives each object the same value. Without
    // objects the result is NaN.
    AnalysisData* o = _data->object(0);
    return o ? o->search.settings.gradientTolerance : kNotANumber;
}

void KhpAnalyzeManager::setSearchVerbose(int verbose) {
    for (auto& o : _data->objects)
        o->search.verbose = verbose;
}

int KhpAnalyzeManager::searchVerbose() const {
    AnalysisData* o = _data->object(0);
    return o ? o->search.verbose : 0;
}

// An entry names a body, but the settings apply to the whole object that contains it, so of two
// entries for bodies in one object the later one wins. An unknown name ends the loop: entries
// before it stay applied and those after it are not read.
void KhpAnalyzeManager::applyBodySearchParams(const KtDArray<KhBodySearchData::Entry>& entries,
                                              KtMessageList* list) {
    for (int i = 0; i < entries.count(); ++i) {
        const KhBodySearchData::Entry& entry = entries[i];
        const char* name = entry.name.isNull() ? "" : entry.name.chars();
        KpBone* bone = findBoneByName(name);
        if (!bone) {
            list->addError(KtStr("Invalid body ") + entry.name + KtStr(" in BODY_SEARCH_PARAMS."));
            return;
        }
        int object = objectOfBone(bone->graphicsId);
        if (object >= 0)
            setObjectSearchSettings(object, entry.data);
    }
}

// Runs the conversion that set-up uses and reads no state of the manager, so the answer does not
// depend on a set-up.
float KhpAnalyzeManager::defaultHardLimitWeight(const KhBodySearchData& settings) {
    KpSearchParams params;
    params.set(settings, 200);
    return static_cast<float>(params.hardLimitWeight);
}

// ---- System variables ----

KpSysVarDesc* KhpAnalyzeManager::sysVarDesc(int id, int* localIndex) const {
    // For an id outside the table *localIndex is not written. An id inside it that has no variable
    // sets *localIndex to -1.
    if (!_data || id < 1 || id > _data->sysVarTable.count())
        return nullptr;
    int i = 0;
    KpSysVarDesc* desc = _data->variable(id, &i);
    // Handed out 1-based, as the description's methods expect; its arrays need this number less 1.
    if (localIndex)
        *localIndex = desc ? i + 1 : -1;
    return desc;
}

std::optional<int> KhpAnalyzeManager::limitMode(int id) const {
    int i;
    KpSysVarDesc* d = _data->variable(id, &i);
    if (!d)
        return std::nullopt;
    return d->limitKind[i];
}

std::optional<KhSysVarLimit> KhpAnalyzeManager::sysVarLimit(int id) const {
    int i;
    KpSysVarDesc* d = _data->variable(id, &i);
    if (!d)
        return std::nullopt;
    // limitOf() works with the 1-based local number, so the problem id is put back before the
    // limit leaves the manager. For problem id 9 stored as local variable 2, this asks for limit 2
    // and returns it with id 9.
    KhSysVarLimit limit = d->limitOf(i + 1);
    limit.id = id;
    return limit;
}

void KhpAnalyzeManager::setSysVarLimit(const KhSysVarLimit& limit) {
    int i;
    KpSysVarDesc* d = _data->variable(limit.id, &i);
    if (!d)
        return;
    // The description knows local numbers alone, so a copy gets the local id and the caller's
    // limit stays as it was.
    KhSysVarLimit local = limit;
    local.id = i + 1;
    d->applyLimit(local);
}

void KhpAnalyzeManager::setLowerLimit(int id, float value) {
    int i;
    // Changes the bound itself; the kind of limit, limitKind, is left as it is. An unknown id is
    // ignored, as in the other setters by variable id.
    if (KpSysVarDesc* d = _data->variable(id, &i))
        d->lower[i] = value;
}

void KhpAnalyzeManager::setUpperLimit(int id, float value) {
    int i;
    if (KpSysVarDesc* d = _data->variable(id, &i))
        d->upper[i] = value;
}

void KhpAnalyzeManager::setLowerLimitWeight(int id, float weight) {
    int i;
    if (KpSysVarDesc* d = _data->variable(id, &i))
        d->lowerWeight[i] = weight;
}

void KhpAnalyzeManager::setUpperLimitWeight(int id, float weight) {
    int i;
    if (KpSysVarDesc* d = _data->variable(id, &i))
        d->upperWeight[i] = weight;
}

float KhpAnalyzeManager::lowerLimit(int id) const {
    int i;
    KpSysVarDesc* d = _data->variable(id, &i);
    // An unknown id answers as if it had no bound: -FLT_MAX here and FLT_MAX for the upper limit.
    return d ? static_cast<float>(d->lower[i]) : -FLT_MAX;
}

float KhpAnalyzeManager::upperLimit(int id) const {
    int i;
    KpSysVarDesc* d = _data->variable(id, &i);
    return d ? static_cast<float>(d->upper[i]) : FLT_MAX;
}

float KhpAnalyzeManager::lowerLimitWeight(int id) const {
    int i;
    KpSysVarDesc* d = _data->variable(id, &i);
    // An unknown id gives 2000, which a real variable may have too, so the result does not tell
    // whether the id exists.
    return d ? static_cast<float>(d->lowerWeight[i]) : 2000.0f;
}

float KhpAnalyzeManager::upperLimitWeight(int id) const {
    int i;
    KpSysVarDesc* d = _data->variable(id, &i);
    return d ? static_cast<float>(d->upperWeight[i]) : 2000.0f;
}

void KhpAnalyzeManager::setGuideValue(int id, float value) {
    int i;
    // The description's methods count variables from 1 and its arrays from 0, hence i + 1 here and
    // plain i where an array is used directly.
    if (KpSysVarDesc* d = _data->variable(id, &i))
        d->setGuideValue(i + 1, value);
}

void KhpAnalyzeManager::setGuideWeight(int id, float weight) {
    int i;
    if (KpSysVarDesc* d = _data->variable(id, &i))
        d->setGuideWeight(i + 1, weight);
}

void KhpAnalyzeManager::setSysVarPriorWeight(int id, float weight) {
    int i;
    if (KpSysVarDesc* d = _data->variable(id, &i))
        d->priorWeight[i] = weight;
}

std::optional<float> KhpAnalyzeManager::sysVarPriorWeight(int id) const {
    int i;
    KpSysVarDesc* d = _data->variable(id, &i);
    if (!d)
        return std::nullopt;
    return static_cast<float>(d->priorWeight[i]);
}

bool KhpAnalyzeManager::isSysVarActive(int id) const {
    int i;
    KpSysVarDesc* d = _data->variable(id, &i);
    // False stands for both an inactive and an unknown variable.
    return d && d->active[i] != 0;
}

void KhpAnalyzeManager::activateSysVar(int id) {
    int i;
    // Goes through the description and does not write active[i] directly, because the description
    // also holds a separate activeCount that has to agree.
    if (KpSysVarDesc* d = _data->variable(id, &i))
        d->activate(i + 1);
}

void KhpAnalyzeManager::deactivateSysVar(int id) {
    int i;
    if (KpSysVarDesc* d = _data->variable(id, &i))
        d->deactivate(i + 1);
}

void KhpAnalyzeManager::activateAllSysVars() {
    for (int h = 0; h < objectCount(); ++h)
        if (AnalysisData* o = _data->built(h))
            o->sysVarDesc.activateAllEnabled();
}

void KhpAnalyzeManager::deactivateAllSysVars() {
    for (int h = 0; h < objectCount(); ++h)
        if (AnalysisData* o = _data->built(h))
            o->sysVarDesc.deactivateAll();
}

// ---- Markers ----

KpMarker* KhpAnalyzeManager::solverMarker(int id) const {
    return _data->marker(id);
}

KpPosVector* KhpAnalyzeManager::markerPosition(int id) const {
    KpMarker* m = _data->marker(id);
    // Points into the live marker, so writing through it changes what the next solve sees. It is
    // valid until the next set-up, clear() or destroy().
    return m ? &m->target : nullptr;
}

KpPosVector* KhpAnalyzeManager::predictedPosition(int id) const {
    KpMarker* m = _data->marker(id);
    return m ? &m->predicted : nullptr;
}

void KhpAnalyzeManager::setMarkerPosition(int id, const KpPosVector& position) {
    if (KpMarker* m = _data->marker(id))
        m->target = position;
}

KpPosVector* KhpAnalyzeManager::localPosition(int id) const {
    KpMarker* m = _data->marker(id);
    return m ? &m->localPosition : nullptr;
}

void KhpAnalyzeManager::setLocalPosition(int id, const KpPosVector& position) {
    if (KpMarker* m = _data->marker(id))
        m->localPosition = position;
}

double* KhpAnalyzeManager::markerWeight(int id) const {
    KpMarker* m = _data->marker(id);
    // Writing through this pointer changes one marker alone. Use setMarkerWeight() for an
    // artificial pair, which keeps both halves equal.
    return m ? &m->weight : nullptr;
}

void KhpAnalyzeManager::setMarkerWeight(int id, double weight) {
    KpMarker* m = _data->marker(id);
    if (!m)
        return;
    m->weight = weight;
    // Both halves of an artificial pair carry the same weight. objectMarkerWeight() adds half of
    // each, so with weight 4 on both the pair counts as 4/2 + 4/2 = 4.
    if (m->type == KpMarker::kArtificial && m->partner)
        m->partner->weight = weight;
}

int KhpAnalyzeManager::markerType(int id) const {
    KpMarker* m = _data->marker(id);
    return m ? m->type : -1;
}

KpBone* KhpAnalyzeManager::markerBone(int id) const {
    KpMarker* m = _data->marker(id);
    return m ? m->bone : nullptr;
}

int KhpAnalyzeManager::partnerMarkerId(int id) const {
    // The object is needed besides the marker, because the partner's id is a local number: with
    // markerIds {5, 9} and a partner id of 2 the answer is 9. 0 means that there is no partner.
    ObjectId e = _data->markerEntry(id);
    AnalysisData* o = _data->built(e.object);
    KpMarker* m = o ? o->marker(e.index) : nullptr;
    if (!m || !m->partner)
        return 0;
    int local = m->partner->id;
    return local >= 1 && local <= o->markerIds.count() ? o->markerIds[local - 1] : 0;
}

bool KhpAnalyzeManager::isMarkerActive(int id) const {
    KpMarker* m = _data->marker(id);
    return m && m->active;
}

bool KhpAnalyzeManager::isValidMarker(int id) const {
    KpMarker* m = _data->marker(id);
    return m && m->recordTag == KpMarker::kRecordTag;
}

void KhpAnalyzeManager::activateAllMarkers() {
    for (int h = 0; isSetUp() && h < objectCount(); ++h) {
        AnalysisData* o = _data->built(h);
        // Stops at realCount, so artificial markers keep their state. The active test skips
        // markers already on, so activate() runs just where the state changes.
        for (int k = 1; k <= o->realCount; ++k)
            if (KpMarker* m = o->marker(k); m && !m->active)
                m->activate(o->sysVarDesc);
    }
}

void KhpAnalyzeManager::deactivateAllMarkers() {
    for (int h = 0; isSetUp() && h < objectCount(); ++h) {
        AnalysisData* o = _data->built(h);
        for (int k = 1; k <= o->realCount; ++k)
            if (KpMarker* m = o->marker(k); m && m->active)
                m->deactivate(o->sysVarDesc);
    }
}

int KhpAnalyzeManager::markerSampleCount(int id) const {
    KpMarker* m = _data->marker(id);
    return m ? m->rays.count() : 0;
}

void KhpAnalyzeManager::setMarkerSampleCount(int id, int n) {
    KpMarker* m = _data->marker(id);
    if (!m)
        return;
    if (n < 0)
        n = 0;
    // The three arrays are indexed by the same k and must keep equal lengths. Growing from 2 to 5
    // clears entries 2 to 4 and keeps 0 and 1; shrinking drops the tail.
    int old = m->rays.count();
    m->rays.resize(n);
    m->rayWeights.resize(n);
    m->rayPoints.resize(n);
    for (int k = old; k < n; ++k) {
        m->rays[k] = KpInitWeightImage_t();
        m->rayWeights[k] = 0.0;
        m->rayPoints[k].setZero();
    }
}

void KhpAnalyzeManager::setMarkerRay(int id, int k, const KpInitWeightImage_t& ray) {
    KpMarker* m = _data->marker(id);
    // k counts from 0, unlike marker ids, and must lie below the current sample count. The weight
    // and the point stored for this ray stay as they are.
    if (m && k >= 0 && k < m->rays.count())
        m->rays[k] = ray;
}

KpPosVector& KhpAnalyzeManager::markerWorldToLocal(KpPosVector& out, int id,
                                                   const KpTransform& transform,
                                                   const KpDoubleVector& values,
                                                   const KpPosVector& point) {
    ObjectId e = _data->markerEntry(id);
    AnalysisData* o = _data->built(e.object);
    KpMarker* m = o ? o->marker(e.index) : nullptr;
    // For an unknown marker out comes back unchanged, so the caller should give it a sensible
    // value first.
    if (!m)
        return out;
    // worldToLocal() is given values in the object's own numbering, so the caller's are loaded
    // first. This overwrites the object's working values.
    o->load(values, o->values);
    KpMarker::worldToLocal(out, *m, transform, o->values, point);
    return out;
}

void KhpAnalyzeManager::printMarkers(std::ostream& os) const {
    // Goes by ascending problem id, whatever object a marker is in; ids without a marker are
    // skipped.
    for (int id = 1; id <= highestMarkerId(); ++id)
        if (KpMarker* m = _data->marker(id))
            m->printOn(os);
}

// ---- Bones ----

namespace {
template <class Test> KpBone* firstBone(KpBone* root, Test test) {
    if (!root)
        return nullptr;
    // The linked list is searched first, so a bone in the chain is preferred to a folded one that
    // also passes the test.
    for (KpBone* b = KpChainFirst(root); b; b = b->nextInList)
        if (test(b))
            return b;
    // Folded bones are out of the list but still in the name tree.
    std::vector<KpBone*> stack{root->treeRoot()};
    // Depth-first walk with its own stack. The right child is pushed before the left so that the
    // left comes off first: a root R with left A and right B is tested as R, A, B. Bones already
    // seen in the list are tested again, so the test must have no side effects.
    while (!stack.empty()) {
        KpBone* b = stack.back();
        stack.pop_back();
        if (test(b))
            return b;
        if (b->treeRight)
            stack.push_back(b->treeRight);
        if (b->treeLeft)
            stack.push_back(b->treeLeft);
    }
    return nullptr;
}
} // namespace

KpBone* KhpAnalyzeManager::findBoneInObject(int object, int id) const {
    AnalysisData* o = _data->built(object);
    return o ? firstBone(o->root.get(), [id](KpBone* b) { return b->graphicsId == id; }) : nullptr;
}

KpBone* KhpAnalyzeManager::findBone(int id) const {
    // Objects are tried in index order and the first match is returned, so with the same id in two
    // objects the lower object number wins.
    for (int h = 0; h < objectCount(); ++h)
        if (KpBone* b = findBoneInObject(h, id))
            return b;
    return nullptr;
}

KpBone* KhpAnalyzeManager::findBoneByNameInObject(int object, const char* name) const {
    AnalysisData* o = _data->built(object);
    // A null name gives null, as an unknown object does.
    return o && name ? KpBone::find(o->root.get(), name) : nullptr;
}

KpBone* KhpAnalyzeManager::findBoneByName(const char* name) const {
    for (int h = 0; h < objectCount(); ++h)
        if (KpBone* b = findBoneByNameInObject(h, name))
            return b;
    return nullptr;
}

int KhpAnalyzeManager::objectOfBone(int id) const {
    for (int h = 0; h < objectCount(); ++h)
        if (findBoneInObject(h, id))
            return h;
    // -1 means that no object has the bone; applyBodySearchParams() checks for it before it uses
    // the number.
    return -1;
}
