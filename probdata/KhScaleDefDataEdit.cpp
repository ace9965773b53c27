// The editing operations of the scale definition: lookups and edits of the weight, limit and
// guide overrides, scaling variables, body scalings, temps, constraints and poses, and the
// renumbering that follows changes of markers, scaling variables and bodies.
#include <algorithm>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhMeasuredData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/KtMessageList.h"

// Finds entries in the definition's arrays by a linear search with a match function and acts on
// the first hit, so the lookups, setters and removals share a few small helpers, and a missing
// entry gives null, false or no change. The find methods that return pointers point into the
// arrays themselves, so a result is to be used before the next edit. Limits, guides and
// constraints exist both for the whole definition and per pose; poses are owned through pointers,
// and a null pose is tolerated. Real markers are numbered from 1 to realCount with temps and
// artificial markers above them, so a change among the reals shifts those too. makeTempsReal alone
// writes elsewhere, into the problem and body definitions.
typedef KhScaleDefData::ScaleFloat ScaleFloat;
typedef KhScaleDefData::LimitOverride_t LimitOverride;
typedef KhScaleDefData::SysVarGuideOverride GuideOverride;
typedef KhScaleDefData::GlobalConst_t GlobalConst;
typedef KhScaleDefData::PositionConst_t PositionConst;
typedef KhScaleDefData::Pose_t Pose;

namespace {

// Removes element i; the later elements move down by one place.
template <class T> void removeAt(KtDArray<T>& array, int i) {
    // The index must be that of an existing element: the last one is dropped whatever i is, and an
    // empty array would be resized to -1.
    int n = array.count();
    for (int k = i; k + 1 < n; ++k)
        array[k] = array[k + 1];
    array.resize(n - 1);
}

// Inserts a copy of value at position i; the elements from i on move up by one place.
template <class T> void insertAt(KtDArray<T>& array, int i, const T& value) {
    // The copy is taken first because value may refer to an element of this same array, which the
    // shifting below overwrites.
    T copy(value);
    int n = array.count();
    if (i >= n) {
        array.append(copy);
        return;
    }
    // The last element is doubled to make room, so the loop can start at n - 1. Inserting x at 1
    // into a, b, c gives a, b, c, c, then a, b, b, c, and finally a, x, b, c.
    array.append(array[n - 1]);
    for (int k = n - 1; k > i; --k)
        array[k] = array[k - 1];
    array[i] = copy;
}

// Position of the first element that matches, or -1.
template <class T, class Match> int findFirst(const KtArray<T>& array, Match match) {
    for (int i = 0; i < array.count(); ++i)
        if (match(array[i]))
            return i;
    return -1;
}

// Only the first match goes, so the lists rely on holding one entry per key. The result tells
// whether anything was removed.
template <class T, class Match> bool removeFirst(KtDArray<T>& array, Match match) {
    int i = findFirst(array, match);
    if (i < 0)
        return false;
    removeAt(array, i);
    return true;
}

// The id is captured by value, so the returned function stays valid after this call. Its generic
// parameter lets it serve limit and guide overrides alike.
auto bySysVar(int id) {
    return [id](const auto& o) { return o.sysVarId == id; };
}

// The floats are compared exactly, without a tolerance: a constraint is found only when the caller
// passes the very values that are stored.
bool globalsMatch(const GlobalConst& a, const GlobalConst& b) {
    return a.bodyName == b.bodyName && a.local.x == b.local.x && a.local.y == b.local.y &&
           a.local.z == b.local.z && a.global.x == b.global.x && a.global.y == b.global.y &&
           a.global.z == b.global.z;
}

// Just the three fields that globalsMatch compares are overwritten, and the entry keeps its place
// in the list.
bool replaceGlobal(KtDArray<GlobalConst>& list, const GlobalConst& old, const GlobalConst& repl) {
    int i = findFirst(list, [&old](const GlobalConst& c) { return globalsMatch(c, old); });
    if (i < 0)
        return false;
    list[i].bodyName = repl.bodyName;
    list[i].local = repl.local;
    list[i].global = repl.global;
    return true;
}

// Unlike replaceGlobal, this finds the entry by the type's own equality and assigns the whole
// record.
bool replacePosition(KtDArray<PositionConst>& list, const PositionConst& old,
                     const PositionConst& repl) {
    int i = findFirst(list, [&old](const PositionConst& c) { return c == old; });
    if (i < 0)
        return false;
    list[i] = repl;
    return true;
}

} // namespace

// ---- Real-marker weights ----

KhScaleDefData::RealWeightOverride_t* KhScaleDefData::findRealWeightOverride(int id) {
    // The pointer refers to a place in the array, not to a marker: after a removal further up, the
    // same place holds the next override.
    int i = findFirst(realWeightOverrides,
                      [id](const RealWeightOverride_t& o) { return o.markerId == id; });
    return i < 0 ? nullptr : &realWeightOverrides[i];
}

// The cast only lets both versions share one search, which changes nothing; the result is const
// again.
const KhScaleDefData::RealWeightOverride_t* KhScaleDefData::findRealWeightOverride(int id) const {
    return const_cast<KhScaleDefData*>(this)->findRealWeightOverride(id);
}

void KhScaleDefData::setRealWeight(int id, float weight) {
    if (RealWeightOverride_t* o = findRealWeightOverride(id))
        o->weight = weight;
}

// Keeps one override per marker, which the lookup and the removal count on, as both stop at the
// first match.
void KhScaleDefData::addRealWeightOverride(const RealWeightOverride_t& o) {
    if (hasRealWeightOverride(o.markerId)) {
        KtReportError("Duplicate entry.");
        return;
    }
    realWeightOverrides.append(o);
}

// Goes through the other overload so that the duplicate check applies here too.
void KhScaleDefData::addRealWeightOverride(int id, float weight) {
    RealWeightOverride_t o;
    o.markerId = id;
    o.weight = weight;
    addRealWeightOverride(o);
}

void KhScaleDefData::removeRealWeightOverride(int id) {
    removeFirst(realWeightOverrides,
                [id](const RealWeightOverride_t& o) { return o.markerId == id; });
}

// ---- Artificial-pair weights ----

namespace {
// An artificial weight belongs to a pair of markers, and either id identifies it: with the pair 50
// and 51 held, both 50 and 51 match.
auto pairMatches(int id) {
    return [id](const KhScaleDefData::ArtificialWeightOverride_t& o) {
        return o.markerId == id || o.otherMarkerId == id;
    };
}
} // namespace

bool KhScaleDefData::hasArtificialWeightOverride(int id) const {
    return findFirst(artificialWeightOverrides, pairMatches(id)) >= 0;
}

KhScaleDefData::ArtificialWeightOverride_t
KhScaleDefData::findArtificialWeightOverride(int id) const {
    int i = findFirst(artificialWeightOverrides, pairMatches(id));
    if (i >= 0)
        return artificialWeightOverrides[i];
    // Without a match the caller gets a record with both ids -1, which is the sign to test for.
    // The result is a copy in either case, so a weight is changed through setArtificialWeight.
    ArtificialWeightOverride_t none;
    none.markerId = -1;
    none.otherMarkerId = -1;
    none.weight = 0.0f;
    return none;
}

void KhScaleDefData::setArtificialWeight(int id, float weight) {
    int i = findFirst(artificialWeightOverrides, pairMatches(id));
    if (i >= 0)
        artificialWeightOverrides[i].weight = weight;
}

void KhScaleDefData::addArtificialWeightOverride(const ArtificialWeightOverride_t& o) {
    // The new pair's first id is looked for on both sides of the held pairs: with 50 and 51 held,
    // a pair 51 and 52 is refused.
    if (hasArtificialWeightOverride(o.markerId)) {
        KtReportError("Duplicate entry.");
        return;
    }
    artificialWeightOverrides.append(o);
}

void KhScaleDefData::removeArtificialWeightOverride(int id) {
    removeFirst(artificialWeightOverrides, pairMatches(id));
}

// ---- Limit overrides ----

KhScaleDefData::LimitOverride_t* KhScaleDefData::findLimitOverride(int sysVarId) {
    int i = findFirst(limitOverrides, bySysVar(sysVarId));
    return i < 0 ? nullptr : &limitOverrides[i];
}

const KhScaleDefData::LimitOverride_t* KhScaleDefData::findLimitOverride(int sysVarId) const {
    return const_cast<KhScaleDefData*>(this)->findLimitOverride(sysVarId);
}

// Replaces both bounds of an override that exists; it does not create one.
void KhScaleDefData::setLimitOverride(const LimitOverride_t& o) {
    if (LimitOverride_t* found = findLimitOverride(o.sysVarId))
        *found = o;
}

// Only the variable id of the argument counts; its bounds are not compared.
bool KhScaleDefData::removeLimitOverride(const LimitOverride_t& o) {
    return removeFirst(limitOverrides, bySysVar(o.sysVarId));
}

// Reads from effectivePoses(), whereas the editing methods below work on poses. A null entry
// counts as having no override.
bool KhScaleDefData::poseHasLimitOverride(int sysVarId, int pose) const {
    const Pose* p = effectivePoses()[pose];
    return p && findFirst(p->limitOverrides, bySysVar(sysVarId)) >= 0;
}

// Null means either that the pose entry is null or that the pose has no override for the variable.
// The pose number is used as an index without a range check here.
KhScaleDefData::LimitOverride_t* KhScaleDefData::findPoseLimitOverride(int sysVarId, int pose) {
    Pose* p = poses[pose];
    if (!p)
        return nullptr;
    int i = findFirst(p->limitOverrides, bySysVar(sysVarId));
    return i < 0 ? nullptr : &p->limitOverrides[i];
}

void KhScaleDefData::setPoseLimitOverride(const LimitOverride_t& o, int pose) {
    if (LimitOverride_t* found = findPoseLimitOverride(o.sysVarId, pose))
        *found = o;
}

// Appends without looking for an earlier entry, so the caller must make sure there is none, as
// setPoseLimitOverrideEnabled does.
void KhScaleDefData::addPoseLimitOverride(const LimitOverride_t& o, int pose) {
    if (Pose* p = poses[pose])
        p->limitOverrides.append(o);
}

void KhScaleDefData::removePoseLimitOverride(const LimitOverride_t& o, int pose) {
    if (Pose* p = poses[pose])
        removeFirst(p->limitOverrides, bySysVar(o.sysVarId));
}

void KhScaleDefData::setPoseLimitOverrideEnabled(int sysVarId, int pose, bool on) {
    bool found = poseHasLimitOverride(sysVarId, pose);
    // Leaving when the state is already right keeps the bounds of an existing override and
    // prevents a second entry for the variable.
    if (found == on)
        return;
    LimitOverride_t o;
    o.sysVarId = sysVarId;
    // A newly enabled override starts with both bounds at zero. When disabling, the bounds play no
    // part, since the removal goes by the variable id.
    o.lower = ScaleFloat(0.0f);
    o.upper = ScaleFloat(0.0f);
    if (on)
        addPoseLimitOverride(o, pose);
    else
        removePoseLimitOverride(o, pose);
}

// Goes on through the poses after a hit, because the definition and several poses may each hold an
// override of the variable.
bool KhScaleDefData::removeLimitOverridesOf(int sysVarId) {
    bool removed = removeFirst(limitOverrides, bySysVar(sysVarId));
    for (int i = 0; i < poses.count(); ++i)
        if (poses[i] && removeFirst(poses[i]->limitOverrides, bySysVar(sysVarId)))
            removed = true;
    return removed;
}

// Entries are not merged, so newId must be free in each list; otherwise two entries share it and
// lookups reach only the first.
void KhScaleDefData::renameLimitOverrideSysVar(int oldId, int newId) {
    auto rename = [oldId, newId](KtDArray<LimitOverride_t>& list) {
        for (int i = 0; i < list.count(); ++i)
            if (list[i].sysVarId == oldId)
                list[i].sysVarId = newId;
    };
    rename(limitOverrides);
    for (int i = 0; i < poses.count(); ++i)
        if (poses[i])
            rename(poses[i]->limitOverrides);
}

// ---- Guide overrides ----

void KhScaleDefData::insertGuideOverride(KtDArray<SysVarGuideOverride>& list,
                                         const SysVarGuideOverride& g) {
    // A binary search for the first entry whose id is not below the new one, so the list must
    // already be in ascending order of id. With 2, 5, 9 and a new 7: mid is 1 and 5 is below 7, so
    // lo is 2; then 9 is not below 7, so hi is 2, and 7 goes in at 2.
    int lo = 0, hi = list.count();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (list[mid].sysVarId < g.sysVarId)
            lo = mid + 1;
        else
            hi = mid;
    }
    // An entry that already exists wins: the new value and weight are dropped without a message.
    if (lo < list.count() && list[lo].sysVarId == g.sysVarId)
        return;
    insertAt(list, lo, g);
}

// Looks at the definition-wide list only; overrides held by a pose are found by
// findPoseGuideOverride.
KhScaleDefData::SysVarGuideOverride* KhScaleDefData::findGuideOverride(int sysVarId) {
    int i = findFirst(guideOverrides, bySysVar(sysVarId));
    return i < 0 ? nullptr : &guideOverrides[i];
}

const KhScaleDefData::SysVarGuideOverride* KhScaleDefData::findPoseGuideOverride(int sysVarId,
                                                                                 int pose) const {
    // There is no fallback to the definition-wide overrides: null says that the pose itself has
    // none.
    const Pose* p = effectivePoses()[pose];
    if (!p)
        return nullptr;
    int i = findFirst(p->guideOverrides, bySysVar(sysVarId));
    return i < 0 ? nullptr : &p->guideOverrides[i];
}

KtDArray<KhScaleDefData::SysVarGuideOverride>& KhScaleDefData::_guideList(int pose,
                                                                          bool definitionWide) {
    // With definitionWide set, the pose number is not looked at. A null pose also leads to the
    // definition-wide list, so the three methods below then edit that one.
    if (definitionWide || !poses[pose])
        return guideOverrides;
    return poses[pose]->guideOverrides;
}

// Changes value and weight only; the id stays, so the order that insertGuideOverride searches by
// is preserved.
void KhScaleDefData::_setGuide(const SysVarGuideOverride& g, int pose, bool definitionWide) {
    KtDArray<SysVarGuideOverride>& list = _guideList(pose, definitionWide);
    int i = findFirst(list, bySysVar(g.sysVarId));
    if (i >= 0) {
        list[i].value = g.value;
        list[i].weight = g.weight;
    }
}

void KhScaleDefData::_addGuide(const SysVarGuideOverride& g, int pose, bool definitionWide) {
    insertGuideOverride(_guideList(pose, definitionWide), g);
}

void KhScaleDefData::_removeGuide(int sysVarId, int pose, bool definitionWide) {
    removeFirst(_guideList(pose, definitionWide), bySysVar(sysVarId));
}

// ---- Scaling variables ----

void KhScaleDefData::setScalingVar(int n, const ScaleVar& v) {
    // Variables are numbered from 1, so number n lives at index n - 1; n must be that of an
    // existing variable.
    ScaleVar& target = scalingVars[n - 1];
    target = v;
    // A variable without a name is given its number as one, so the third would be called "3".
    if (target.name.isNull())
        target.name = KtStr().format("%d", n);
}

void KhScaleDefData::insertScalingVar(int n, const ScaleVar& v) {
    if (n < 1) {
        KtReportError("The id must be greater than zero.");
        return;
    }
    // One past the end is allowed and appends: with 4 variables, 5 is the highest valid id.
    if (n > scalingVars.count() + 1) {
        KtReportError("The highest valid id is %i.", scalingVars.count() + 1);
        return;
    }
    insertAt(scalingVars, n - 1, v);
    // The value is already in place; setting it again supplies the default name when v has none.
    setScalingVar(n, v);
}

namespace {
// Calls f on every mapping that can refer to scaling variables.
template <class Def, class F> void forEachScalingMapping(Def& def, F f) {
    // Def is a template parameter so that the same walk serves the editing in removeScalingVar and
    // the const query in usesScalingVar. A new place that holds mappings must be added here, or
    // both would miss it.
    for (int i = 0; i < def.bodyScalings.count(); ++i)
        for (auto& m : def.bodyScalings[i].scalings)
            f(m);
    auto positions = [&f](auto& list) {
        for (int i = 0; i < list.count(); ++i)
            for (int k = 0; k < list[i].mappings.count(); ++k)
                f(list[i].mappings[k]);
    };
    positions(def.positionConstraints);
    // The poses have position constraints of their own, whose mappings refer to the same variables
    // by number.
    for (int i = 0; i < def.poses.count(); ++i)
        if (def.poses[i])
            positions(def.poses[i]->positionConstraints);
}
} // namespace

// The mappings refer to variables by number, and removing one moves the later ones down: after 3
// is removed, the former 4 is 3. Each mapping is therefore told with dropVar.
void KhScaleDefData::removeScalingVar(int n) {
    removeAt(scalingVars, n - 1);
    forEachScalingMapping(*this, [n](Mapping& m) { m.dropVar(n); });
}

// The walk has no early end, so the flag is only ever set and never cleared.
bool KhScaleDefData::usesScalingVar(int n) const {
    bool used = false;
    forEachScalingMapping(*this, [n, &used](const Mapping& m) {
        if (m.usesVar(n))
            used = true;
    });
    return used;
}

// ---- Body scalings and temps ----

KhScaleDefData::BodyParams_t* KhScaleDefData::findBodyScaling(const KtStr& bodyName) {
    // Names are compared whole, and the first body scaling of that name is taken.
    int i = findFirst(bodyScalings,
                      [&bodyName](const BodyParams_t& b) { return b.bodyName == bodyName; });
    return i < 0 ? nullptr : &bodyScalings[i];
}

void KhScaleDefData::removeBodyScaling(const KtStr& bodyName) {
    removeFirst(bodyScalings,
                [&bodyName](const BodyParams_t& b) { return b.bodyName == bodyName; });
}

bool KhScaleDefData::hasTemp(int id) const {
    return findFirst(temps, [id](const TempData_t& t) { return t.id == id; }) >= 0;
}

KhScaleDefData::TempData_t* KhScaleDefData::findTemp(int id) {
    int i = findFirst(temps, [id](const TempData_t& t) { return t.id == id; });
    return i < 0 ? nullptr : &temps[i];
}

void KhScaleDefData::insertTemp(const TempData_t& t) {
    int c = findFirst(temps, [&t](const TempData_t& e) { return e.id == t.id; });
    // An id not yet held is appended as it is, and no other temp is renumbered.
    if (c < 0) {
        temps.append(t);
        return;
    }
    // A held id means insertion before that temp. With 11, 12, 13 and a new 12, the new one takes
    // the place of the old 12, and the two behind it become 13 and 14. The shift goes by position,
    // so the temps must stand in ascending order of id.
    insertAt(temps, c, t);
    for (int i = c + 1; i < temps.count(); ++i)
        ++temps[i].id;
}

void KhScaleDefData::removeTemp(int id) {
    int c = findFirst(temps, [id](const TempData_t& t) { return t.id == id; });
    if (c < 0)
        return;
    removeAt(temps, c);
    // Closes the gap in the numbering: 11, 12, 13 without 12 becomes 11, 12.
    for (int i = c; i < temps.count(); ++i)
        --temps[i].id;
}

// ---- Constraints ----

bool KhScaleDefData::replaceGlobalConstraint(const GlobalConst_t& old, const GlobalConst_t& repl) {
    return replaceGlobal(globalConstraints, old, repl);
}

bool KhScaleDefData::replacePoseGlobalConstraint(const GlobalConst_t& old,
                                                 const GlobalConst_t& repl, int pose) {
    // The null test comes first, so a null pose gives false just as a constraint that is not found
    // does.
    return poses[pose] && replaceGlobal(poses[pose]->globalConstraints, old, repl);
}

void KhScaleDefData::removeGlobalConstraint(const GlobalConst_t& c) {
    removeFirst(globalConstraints, [&c](const GlobalConst& e) { return globalsMatch(e, c); });
}

bool KhScaleDefData::removePoseGlobalConstraint(const GlobalConst_t& c, int pose) {
    return poses[pose] && removeFirst(poses[pose]->globalConstraints,
                                      [&c](const GlobalConst& e) { return globalsMatch(e, c); });
}

void KhScaleDefData::addPoseGlobalConstraint(const GlobalConst_t& c, int pose) {
    // For a null pose the constraint is dropped without a message.
    if (poses[pose])
        poses[pose]->globalConstraints.append(c);
}

bool KhScaleDefData::replacePositionConstraint(const PositionConst_t& old,
                                               const PositionConst_t& repl) {
    return replacePosition(positionConstraints, old, repl);
}

bool KhScaleDefData::replacePosePositionConstraint(const PositionConst_t& old,
                                                   const PositionConst_t& repl, int pose) {
    return poses[pose] && replacePosition(poses[pose]->positionConstraints, old, repl);
}

void KhScaleDefData::removePositionConstraint(const PositionConst_t& c) {
    removeFirst(positionConstraints, [&c](const PositionConst& e) { return e == c; });
}

bool KhScaleDefData::removePosePositionConstraint(const PositionConst_t& c, int pose) {
    return poses[pose] && removeFirst(poses[pose]->positionConstraints,
                                      [&c](const PositionConst& e) { return e == c; });
}

void KhScaleDefData::addPosePositionConstraint(const PositionConst_t& c, int pose) {
    if (poses[pose])
        poses[pose]->positionConstraints.append(c);
}

// ---- Poses ----

namespace {
// Null entries are skipped, so a returned index can be dereferenced by the callers.
int findPose(const KtDArray<Pose*>& poses, const KtStr& name) {
    return findFirst(poses, [&name](const Pose* p) { return p && p->name == name; });
}
} // namespace

bool KhScaleDefData::hasPose(const KtStr& name) const {
    return findPose(poses, name) >= 0;
}

void KhScaleDefData::replacePose(const KtStr& name, const Pose_t& pose) {
    int i = findPose(poses, name);
    // The contents are copied into the pose already held, so its address and its place in the list
    // stay the same. Passing the held pose itself is a no-op.
    if (i >= 0 && poses[i] != &pose)
        *poses[i] = pose;
}

void KhScaleDefData::removePose(const KtStr& name) {
    int i = findPose(poses, name);
    if (i < 0)
        return;
    // The array holds bare pointers that the definition owns: the pose must be deleted before its
    // slot is overwritten by the next one.
    delete poses[i];
    removeAt(poses, i);
}

void KhScaleDefData::clearPoses() {
    _deletePoses();
}

// ---- Renumbering and renaming ----

void KhScaleDefData::insertRealMarkerId(int n) {
    // A marker inserted within the reals or right behind them counts as one of them; a higher n
    // leaves the count alone. The sum is taken in long long so that it cannot overflow.
    if ((long long)n <= (long long)realCount + 1)
        ++realCount;
    for (int i = 0; i < temps.count(); ++i)
        ++temps[i].id;
    // Overrides from n on follow their markers: inserting at 3 turns an override of 4 into one of
    // 5 and leaves that of 2.
    for (int i = 0; i < realWeightOverrides.count(); ++i)
        if (realWeightOverrides[i].markerId >= n)
            ++realWeightOverrides[i].markerId;
    for (int i = 0; i < artificialWeightOverrides.count(); ++i) {
        // Artificial markers lie above the reals, so both ids move without being compared with n.
        ++artificialWeightOverrides[i].markerId;
        ++artificialWeightOverrides[i].otherMarkerId;
    }
}

void KhScaleDefData::removeRealMarkerId(int n) {
    // Markers above realCount are not part of this definition, so removing one changes nothing
    // here.
    if (n > realCount)
        return;
    --realCount;
    for (int i = 0; i < temps.count(); ++i)
        --temps[i].id;
    // Overrides of the removed marker go; the walk goes on with the element moved into place.
    int kept = 0;
    // Compacts the array in place: removing marker 3 from overrides of 2, 3, 5 leaves 2 and 4. The
    // write position kept never passes i, so no entry is overwritten before it is read.
    for (int i = 0; i < realWeightOverrides.count(); ++i) {
        RealWeightOverride_t o = realWeightOverrides[i];
        if (o.markerId == n)
            continue;
        if (o.markerId > n)
            --o.markerId;
        realWeightOverrides[kept++] = o;
    }
    // Cuts off the leftover entries behind the last one kept.
    realWeightOverrides.resize(kept);
    for (int i = 0; i < artificialWeightOverrides.count(); ++i) {
        --artificialWeightOverrides[i].markerId;
        --artificialWeightOverrides[i].otherMarkerId;
    }
}

void KhScaleDefData::renameBody(const KtStr& oldName, const KtStr& newName) {
    // Both names are read again after each assignment, so oldName must not refer to a name stored
    // in these lists, or it would change midway.
    for (int i = 0; i < bodyScalings.count(); ++i)
        if (bodyScalings[i].bodyName == oldName)
            bodyScalings[i].bodyName = newName;
    for (int i = 0; i < globalConstraints.count(); ++i)
        if (globalConstraints[i].bodyName == oldName)
            globalConstraints[i].bodyName = newName;
    for (int i = 0; i < temps.count(); ++i) {
        if (temps[i].bodyName == oldName)
            temps[i].bodyName = newName;
        // Tested separately from the temp's own body, because both fields may name the renamed
        // body, as they do for a temp read without a separate relative body.
        if (temps[i].relativeBodyName == oldName)
            temps[i].relativeBodyName = newName;
    }
}

// ---- Temps into real markers ----

void KhScaleDefData::makeTempsReal(KhProbDefData& probDef, KhBodyDefData& bodyDef,
                                   const KhMeasuredData* measured) const {
    // Fetched afresh at each call, since the loop below shortens the list; null when no real
    // marker is left.
    auto lastReal = [&probDef]() -> const KhPDDRealMarker* {
        int n = probDef.realMarkers.count();
        return n > 0 ? probDef.realMarkers[n - 1] : nullptr;
    };
    // Real markers beyond the definition's count make way for the temps.
    const int lastId = lastReal() ? lastReal()->id : 0;
    // Both definitions lose a marker in the same step, which keeps them parallel. The old last id
    // has been noted before, as the renumbering needs it.
    while (lastReal() && lastReal()->id > realCount) {
        probDef.removeLastRealMarker();
        bodyDef.removeLastRealMarker();
    }

    // Ids up to realCount stay; the markers after the old last real move up by the temps.
    const int maxId = probDef.maxMarkerId();
    if (maxId > 0) {
        KtArray<int> table;
        table.resize(maxId);
        // Entry k - 1 holds the new id of marker k; it starts out as the identity, so ids not
        // shifted below stay.
        for (int k = 1; k <= maxId; ++k)
            table[k - 1] = k;
        // The markers behind the old reals must follow the temps without a gap. With realCount 10,
        // an old last id of 14 and 3 temps, the shift is -1: the temps take 11 to 13 and marker 15
        // becomes 14. This assumes temps numbered from realCount + 1 on.
        const long long shift = (long long)realCount + temps.count() - lastId;
        // The long long counter can pass maxId even when that is the largest int, so the loop
        // ends.
        for (long long k = (long long)lastId + 1; k <= maxId; ++k)
            table[int(k - 1)] = int(k + shift);
        // Both definitions get the same table, and before the temps are added: the ids they take
        // are then free, and the new markers are not renumbered themselves.
        probDef.renumberMarkers(table);
        bodyDef.renumberMarkers(table);
    }

    for (int i = 0; i < temps.count(); ++i) {
        const TempData_t& t = temps[i];
        KhPDDRealMarker marker;
        marker.id = t.id;
        marker.weight = 2.0f;
        marker.body = t.bodyName;
        marker.predictionType = 0;
        probDef.addRealMarker(marker);
        // The coordinates are checked against the measured data before position() uses them; the
        // first temp that fails ends the conversion for those after it too.
        if (!t.x.checkMeasured(measured) || !t.y.checkMeasured(measured) ||
            !t.z.checkMeasured(measured))
            return;
        // A temp's position may be given relative to another body than the one it sits on, so both
        // names go into the conversion, and its result is what the body definition stores.
        KtPoint p = probDef.relativeBodyOffset(bodyDef, t.position(measured), t.bodyName,
                                               t.relativeBodyName);
        bodyDef.addRealMarker(KhBDMarker(t.id, p.x, p.y, p.z));
    }
}
