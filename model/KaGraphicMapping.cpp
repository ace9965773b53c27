/*
 * Holds the body maps that tie system variables to bodies, together with slider groups, texture
 * index maps and includes. The mapping owns its body maps through a list that gives their order,
 * while an array indexed by body id finds them directly; adding, removing and changing an id must
 * keep both in step. Storing goes through adoptBodyMap, which allows one map per body id.
 * Renumbering passes a function over the ids in transforms and sliders, and numSysVars is
 * recomputed separately as the highest id. Merging shifts copies of another mapping's body maps
 * into free id ranges.
 */
#include "model/KaGraphicMapping.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "toolkit/KtMessageList.h"

namespace {

// A node's data is not the map but a separately allocated slot holding the pointer to it. Whoever
// removes a node therefore has two things to free, the slot and the map.
KaUnlockedBodyMap* mapOf(Kt_DLListNode* node) {
    return *static_cast<KaUnlockedBodyMap**>(node->data);
}

// Compares instead of subtracting, since a difference of two ints can overflow.
int compareInts(int* a, int* b) {
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

// Sorting first puts equal ids side by side, so comparing with the predecessor is enough: 3, 1, 3
// becomes 1, 3.
void sortUnique(KtDArray<int>& ids) {
    ids.sort(compareInts);
    KtDArray<int> unique;
    for (int i = 0; i < ids.count(); ++i)
        if (i == 0 || ids[i] != ids[i - 1])
            unique.append(ids[i]);
    ids = unique;
}

// Renumbers every system-variable id of a body map's transforms through a function.
void remapBodyMap(KaUnlockedBodyMap& map, int (*fn)(int, const void*), const void* data) {
    for (int i = 0; i < map.count(); ++i) {
        KaUnlockedTransform* t = map[i];
        // A transform is driven either by a combination of several variables or by a single one.
        // The combination is rebuilt from its coefficients, the new ids and its constant, with the
        // order kept so that each coefficient stays with its variable.
        if (KaSysVarComb* comb = t->sysVarComb()) {
            KtDArray<int> ids = comb->ids();
            for (int k = 0; k < ids.count(); ++k)
                ids[k] = fn(ids[k], data);
            *comb = KaSysVarComb(comb->coefficients(), ids, comb->constant());
        } else if (t->sysVarId() != 0) {
            // Id 0 means that no variable drives the transform, so it never reaches fn here.
            t->setSysVarId(fn(t->sysVarId(), data));
        }
    }
}

} // namespace

KaGraphicMapping::KaGraphicMapping() : tag(recordTag), numSysVars(0) {}

KaGraphicMapping::KaGraphicMapping(const KtList<KaUnlockedBodyMap*>& maps) : KaGraphicMapping() {
    // Nodes marked deleted are still linked in the caller's list and have to be skipped. If two
    // maps share a body id, the later one wins.
    for (Kt_DLListNode* n = maps.head(); n; n = n->next)
        if (!n->deleted)
            adoptBodyMap(new KaUnlockedBodyMap(*mapOf(n)));
    // The highest id, not the number of distinct ids: frames and tables sized from numSysVars
    // must reach every id the maps use.
    updateNumSysVars();
}

KaGraphicMapping::KaGraphicMapping(const KaGraphicMapping& other) : KaGraphicMapping() {
    *this = other;
}

// Makes deep copies, so the two mappings share no body map or include. The self test is essential,
// because clear() would otherwise destroy the source before it is read.
KaGraphicMapping& KaGraphicMapping::operator=(const KaGraphicMapping& other) {
    if (&other == this)
        return *this;
    clear();
    numSysVars = other.numSysVars;
    for (Kt_DLListNode* n = other.bodyMaps.head(); n; n = n->next)
        adoptBodyMap(new KaUnlockedBodyMap(*mapOf(n)));
    sliderGroups = other.sliderGroups;
    textureIndexMaps.clear();
    textureIndexMaps.appendCopies(other.textureIndexMaps);
    for (int i = 0; i < other.numIncludes(); ++i) {
        KaMappingInclude* inc = other.includeAt(i);
        // A list entry may hold a null include; it is kept as null so that positions match those
        // of other.
        includes.append(inc ? new KaMappingInclude(*inc) : nullptr);
    }
    return *this;
}

KaGraphicMapping::~KaGraphicMapping() {
    clear();
}

void KaGraphicMapping::clear() {
    while (bodyMaps.count() != 0) {
        // removeNode returns the slot, which must be read before it is freed. The index entry is
        // reset while the map still exists, since its body id is needed for that.
        auto* slot = static_cast<KaUnlockedBodyMap**>(bodyMaps.removeNode(bodyMaps.lastNode()));
        KaUnlockedBodyMap* map = *slot;
        delete slot;
        if (map->bodyId() >= 0 && map->bodyId() < bodyMapIndex.count() &&
            bodyMapIndex[map->bodyId()] == map)
            bodyMapIndex[map->bodyId()] = nullptr;
        delete map;
    }
    numSysVars = 0;
    sliderGroups.clear();
    textureIndexMaps.clear();
    clearIncludes();
}

// Takes ownership of map in every case: with a negative body id the map is deleted and false
// returned, so the caller must not touch it afterwards. The map must not already be stored here,
// as the removal of the old map under its id would delete it. numSysVars is left alone, so that
// callers adding several maps can update it once at the end.
bool KaGraphicMapping::adoptBodyMap(KaUnlockedBodyMap* map) {
    if (!map)
        return false;
    int id = map->bodyId();
    if (id < 0) {
        delete map;
        return false;
    }
    // One map per body id: an occupied id gives up its old map, so every written file reads
    // back.
    if (bodyMap(id))
        removeBodyMap(id);
    if (id >= bodyMapIndex.count()) {
        int old = bodyMapIndex.count();
        // The index grows to reach the new id, and the new entries are set to null because null is
        // what marks an id as free. With 5 entries and id 8 it grows to 9 and entries 5 to 8 are
        // cleared.
        bodyMapIndex.resize(id + 1);
        for (int i = old; i <= id; ++i)
            bodyMapIndex[i] = nullptr;
    }
    bodyMaps.append(map);
    bodyMapIndex[id] = map;
    return true;
}

// The copy exists before adoptBodyMap removes an old map of the same id, so map may even be one
// stored in this mapping.
bool KaGraphicMapping::insertBodyMapCopy(const KaUnlockedBodyMap& map) {
    return adoptBodyMap(new KaUnlockedBodyMap(map));
}

// Like insertBodyMapCopy, but it also brings numSysVars up to date.
bool KaGraphicMapping::addBodyMap(const KaUnlockedBodyMap& map) {
    bool stored = insertBodyMapCopy(map);
    updateNumSysVars();
    return stored;
}

void KaGraphicMapping::removeBodyMap(int id) {
    for (Kt_DLListNode* n = bodyMaps.head(); n;) {
        // The successor is fetched first because removing the node makes n unusable.
        Kt_DLListNode* next = n->next;
        KaUnlockedBodyMap* map = mapOf(n);
        if (map->bodyId() == id) {
            delete static_cast<KaUnlockedBodyMap**>(bodyMaps.removeNode(n));
            // The entry is cleared only if it points to this very map, and before the map is
            // deleted, so the index is not left with a pointer to freed memory.
            if (id >= 0 && id < bodyMapIndex.count() && bodyMapIndex[id] == map)
                bodyMapIndex[id] = nullptr;
            delete map;
        }
        n = next;
    }
}

void KaGraphicMapping::removeUndrivenBodyMaps() {
    // The ids are collected first and the maps removed afterwards, because removeBodyMap takes
    // nodes out of the list this loop walks.
    KtDArray<int> undriven;
    for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next)
        if (!mapOf(n)->hasTranslation() && !mapOf(n)->hasRotation())
            undriven.append(mapOf(n)->bodyId());
    for (int i = 0; i < undriven.count(); ++i)
        removeBodyMap(undriven[i]);
}

// Does nothing if the new id is out of range or taken, or if no map has the old id; the caller is
// not told. The map object and its place in the list stay the same, only its id and its index
// entry move.
void KaGraphicMapping::changeBodyId(int oldId, int newId) {
    if (oldId == newId || newId < 0 || newId > KaMaxBodyId || bodyMap(newId))
        return;
    KaUnlockedBodyMap* map = bodyMap(oldId);
    if (!map)
        return;
    bodyMapIndex[oldId] = nullptr;
    map->setBodyId(newId);
    if (newId >= bodyMapIndex.count()) {
        int old = bodyMapIndex.count();
        bodyMapIndex.resize(newId + 1);
        for (int i = old; i <= newId; ++i)
            bodyMapIndex[i] = nullptr;
    }
    bodyMapIndex[newId] = map;
}

void KaGraphicMapping::bodyIds(KtDArray<int>& out) const {
    out.resize(0);
    for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next)
        out.append(mapOf(n)->bodyId());
}

void KaGraphicMapping::bodyIdsUsingSysVar(KtDArray<int>& out, int id) const {
    out.resize(0);
    // 0 stands for no variable, so no body counts as using it.
    if (id == 0)
        return;
    for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next)
        if (mapOf(n)->usesSysVar(id))
            out.append(mapOf(n)->bodyId());
}

// Finds the bodies in which some transform other than t uses one of t's variables. t is recognised
// by its address, so it must be the stored transform; a copy would find the original and report
// its body. The body of t itself appears if another of its transforms shares a variable.
void KaGraphicMapping::bodyIdsSharingSysVars(KtDArray<int>& out,
                                             const KaUnlockedTransform& t) const {
    out.resize(0);
    KtDArray<int> ids = t.sysVarIds();
    for (int k = 0; k < ids.count(); ++k)
        for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next) {
            const KaUnlockedBodyMap* map = mapOf(n);
            for (int i = 0; i < map->count(); ++i)
                if ((*map)[i] != &t && (*map)[i]->usesSysVar(ids[k])) {
                    out.append(map->bodyId());
                    // One hit is enough for this id, but the same body can turn up again for the
                    // next id of t. The final sortUnique removes those repeats.
                    break;
                }
        }
    sortUnique(out);
}

// Unlike the methods that return body ids, this one does not empty out first.
void KaGraphicMapping::transformsUsingSysVar(KtList<KaUnlockedTransform*>& out, int id) const {
    for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next)
        if (mapOf(n)->usesSysVar(id))
            mapOf(n)->transformsUsingSysVar(out, id);
}

// The yes-or-no form of bodyIdsSharingSysVars: it stops at the first hit and likewise skips t by
// its address.
bool KaGraphicMapping::sharesSysVar(const KaUnlockedTransform& t) const {
    KtDArray<int> ids = t.sysVarIds();
    for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next) {
        const KaUnlockedBodyMap* map = mapOf(n);
        for (int i = 0; i < map->count(); ++i) {
            if ((*map)[i] == &t)
                continue;
            for (int k = 0; k < ids.count(); ++k)
                if ((*map)[i]->usesSysVar(ids[k]))
                    return true;
        }
    }
    return false;
}

// Looks at the ids of transforms, factors, attributes and sliders and keeps the highest; without
// any the result is 0. A value of id n stands at index n - 1 in a frame, so ids 2 and 7 need 7
// values, not 2.
void KaGraphicMapping::updateNumSysVars() {
    int highest = 0;
    for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next) {
        const KaUnlockedBodyMap* map = mapOf(n);
        KtDArray<int> ids;
        map->sysVarIds(ids);
        for (int i = 0; i < ids.count(); ++i)
            highest = std::max(highest, ids[i]);
        for (int axis = 0; axis < 3; ++axis)
            highest = std::max(highest, map->factorSysVar(axis));
        for (int i = 0; i < map->attributes().count(); ++i)
            highest = std::max(highest, map->attributes()[i].sysVarId);
    }
    for (const KaSliderGroup& group : sliderGroups)
        for (const KaSlider& slider : group.sliders)
            highest = std::max(highest, slider.sysVarId);
    numSysVars = highest;
}

// Counts ids instead of taking the highest: transforms that use ids 2, 7 and 7 give 2. The result
// must not be used to size a frame.
int KaGraphicMapping::countDistinctSysVars(const KtList<KaUnlockedBodyMap*>& maps) {
    std::set<int> distinct;
    for (Kt_DLListNode* n = maps.head(); n; n = n->next) {
        if (n->deleted)
            continue;
        KtDArray<int> ids;
        mapOf(n)->sysVarIds(ids);
        for (int i = 0; i < ids.count(); ++i)
            distinct.insert(ids[i]);
    }
    return int(distinct.size());
}

// fn is a plain function pointer, so whatever it needs travels through data, which has to stay
// valid and unchanged during the whole pass. numSysVars is not updated here.
void KaGraphicMapping::_remapIds(int (*fn)(int, const void*), const void* data) {
    for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next)
        remapBodyMap(*mapOf(n), fn, data);
    for (KaSliderGroup& group : sliderGroups)
        for (KaSlider& slider : group.sliders)
            slider.sysVarId = fn(slider.sysVarId, data);
}

// Entry id - 1 of the table holds the new number for id; ids outside the table stay as they are.
// With the table 3, 1, 2 id 1 becomes 3, while id 4 remains 4.
void KaGraphicMapping::renumberSysVars(const KtDArray<int>& table) {
    _remapIds(
        [](int id, const void* data) {
            const KtDArray<int>& t = *static_cast<const KtDArray<int>*>(data);
            return id >= 1 && id <= t.count() ? t[id - 1] : id;
        },
        &table);
}

void KaGraphicMapping::usedSysVarIds(KtDArray<int>& out) const {
    out.resize(0);
    // The ids of all maps gather in the one array, so a variable used by several bodies occurs
    // repeatedly until sortUnique.
    for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next)
        mapOf(n)->sysVarIds(out);
    sortUnique(out);
}

// Returns the old ids in ascending order, so entry n - 1 is the old id of the new id n. If 2, 5
// and 9 are used, 5 becomes 2 and the result is 2, 5, 9. KaFrame::remapSysVars takes a list of
// just this form to bring a frame's values into the new order.
KtDArray<int> KaGraphicMapping::compactSysVarIds() {
    KtDArray<int> used;
    usedSysVarIds(used);
    // The used ids become 1..n in their old order; any other id (a slider whose id no transform
    // uses) becomes 0. A lookup in the sorted list stands for the table, so that ids read from a
    // file size nothing.
    _remapIds(
        [](int id, const void* data) {
            const KtDArray<int>& u = *static_cast<const KtDArray<int>*>(data);
            const int* first = u.items();
            const int* last = first + u.count();
            // The binary search relies on the list being sorted, which usedSysVarIds guarantees.
            const int* at = std::lower_bound(first, last, id);
            return at != last && *at == id ? int(at - first) + 1 : 0;
        },
        &used);
    updateNumSysVars();
    return used;
}

// The result points into sliderGroups and must not be kept across a change to that container.
KaSliderGroup* KaGraphicMapping::findSliderGroup(const KtStr& name) {
    for (KaSliderGroup& group : sliderGroups)
        if (group.name == name)
            return &group;
    return nullptr;
}

// Returns 0 if nothing matches. If several groups bear the name, the search goes on in the next
// one when the slider is missing from the first.
int KaGraphicMapping::sliderSysVar(const KtStr& slider, const char* group) const {
    for (const KaSliderGroup& g : sliderGroups) {
        if (!(g.name == group))
            continue;
        for (const KaSlider& s : g.sliders)
            if (s.name == slider)
                return s.sysVarId;
    }
    return 0;
}

void KaGraphicMapping::removeSliderGroup(const KtStr& name) {
    sliderGroups.erase(std::remove_if(sliderGroups.begin(), sliderGroups.end(),
                                      [&](const KaSliderGroup& g) { return g.name == name; }),
                       sliderGroups.end());
}

void KaGraphicMapping::addInclude(const KtStr& fileName, int bodyIdOffset, int sysVarIdOffset) {
    includes.append(new KaMappingInclude{fileName, bodyIdOffset, sysVarIdOffset});
}

void KaGraphicMapping::clearIncludes() {
    while (includes.count() != 0) {
        auto* slot = static_cast<KaMappingInclude**>(includes.removeNode(includes.lastNode()));
        // Frees the include first, then the slot that held its pointer. A null include is harmless
        // here, as deleting null does nothing.
        delete *slot;
        delete slot;
    }
}

// Adds copies of other's body maps with shifted body and variable ids. A negative sysVarIdOffset
// means right after the variables already here. With numSysVars 10, an offset of -1 or 10 turns
// other's ids 1 to 4 into 11 to 14, while an offset of 8 is refused because 9 is within the
// occupied range. Slider groups, texture index maps and includes of other are not brought over.
void KaGraphicMapping::merge(const KaGraphicMapping& other, int bodyIdOffset, int sysVarIdOffset) {
    if (&other == this) {
        // Merging with itself would append to the list being walked, so the maps are read from a
        // copy.
        KaGraphicMapping copy(other);
        merge(copy, bodyIdOffset, sysVarIdOffset);
        return;
    }
    // Computed in 64 bits so that the range test further down sees the true sum and not an
    // overflowed one.
    long long s = sysVarIdOffset < 0 ? numSysVars : sysVarIdOffset;
    if (other.numSysVars >= 1 && s + 1 <= numSysVars) {
        KtReportError("The resulting mapping would have overlapping system variable ids.");
        return;
    }
    if (other.numSysVars >= 1 && s + other.numSysVars > INT_MAX) {
        KtReportError("The resulting system variable id %lld would be invalid.",
                      s + other.numSysVars);
        return;
    }
    struct Shift {
        int count;
        int offset;
    } shift{other.numSysVars, int(s)};
    for (Kt_DLListNode* n = other.bodyMaps.head(); n; n = n->next) {
        const KaUnlockedBodyMap* source = mapOf(n);
        // Widened before the addition, so that a large offset cannot overflow and slip past the
        // range test.
        long long newId = (long long)source->bodyId() + bodyIdOffset;
        if (newId <= 0 || newId > KaMaxBodyId) {
            KtReportError("The resulting body id %lld would be invalid.", newId);
            return;
        }
        // Tested here because adoptBodyMap would replace the existing map without a word.
        if (bodyMap(int(newId))) {
            KtReportError("The resulting mapping would contain two mappings for body id %d.",
                          int(newId));
            return;
        }
        KaUnlockedBodyMap* copy = new KaUnlockedBodyMap(*source);
        // The new id must be set before adoptBodyMap, which files the map under the id it carries.
        copy->setBodyId(int(newId));
        remapBodyMap(
            *copy,
            [](int id, const void* data) {
                const Shift& sh = *static_cast<const Shift*>(data);
                // Ids 1 to count are shifted; 0, meaning no variable, stays 0.
                return id >= 1 && id <= sh.count ? sh.offset + id : id;
            },
            &shift);
        adoptBodyMap(copy);
    }
    updateNumSysVars();
}

// Makes this mapping base plus the shifted body maps of other. base may be this mapping, since the
// assignment then does nothing. If other is this mapping it has to be copied first, because
// assigning base would overwrite it.
void KaGraphicMapping::assignMerged(const KaGraphicMapping& base, const KaGraphicMapping& other,
                                    int bodyIdOffset, int sysVarIdOffset) {
    if (&other == this) {
        KaGraphicMapping copy(other);
        assignMerged(base, copy, bodyIdOffset, sysVarIdOffset);
        return;
    }
    *this = base;
    clearIncludes();
    merge(other, bodyIdOffset, sysVarIdOffset);
}

// The order of body maps does not matter, as they are matched by body id; slider groups, sliders,
// texture index maps and includes must agree position by position. numSysVars is not compared.
bool KaGraphicMapping::operator==(const KaGraphicMapping& other) const {
    if (bodyMaps.count() != other.bodyMaps.count())
        return false;
    auto matched = [](const KaGraphicMapping& a, const KaGraphicMapping& b) {
        for (Kt_DLListNode* n = a.bodyMaps.head(); n; n = n->next) {
            bool found = false;
            for (Kt_DLListNode* m = b.bodyMaps.head(); m; m = m->next) {
                if (mapOf(m)->bodyId() != mapOf(n)->bodyId())
                    continue;
                found = true;
                if (!(*mapOf(m) == *mapOf(n)))
                    return false;
            }
            if (!found)
                return false;
        }
        return true;
    };
    if (!matched(*this, other) || !matched(other, *this))
        return false;
    if (sliderGroups.size() != other.sliderGroups.size())
        return false;
    for (size_t g = 0; g < sliderGroups.size(); ++g) {
        const KaSliderGroup& a = sliderGroups[g];
        const KaSliderGroup& b = other.sliderGroups[g];
        if (a.name != b.name || a.sliders.size() != b.sliders.size())
            return false;
        for (size_t s = 0; s < a.sliders.size(); ++s)
            if (a.sliders[s].name != b.sliders[s].name ||
                a.sliders[s].sysVarId != b.sliders[s].sysVarId)
                return false;
    }
    if (numTextureIndexMaps() != other.numTextureIndexMaps())
        return false;
    for (int i = 0; i < numTextureIndexMaps(); ++i)
        if (textureIndexMapAt(i).materialId != other.textureIndexMapAt(i).materialId ||
            textureIndexMapAt(i).sysVarId != other.textureIndexMapAt(i).sysVarId)
            return false;
    if (numIncludes() != other.numIncludes())
        return false;
    for (int i = 0; i < numIncludes(); ++i) {
        const KaMappingInclude* a = includeAt(i);
        const KaMappingInclude* b = other.includeAt(i);
        if (!a || !b) {
            // Two null includes count as equal; a null against a real one does not.
            if (a != b)
                return false;
            continue;
        }
        if (a->fileName != b->fileName || a->bodyIdOffset != b->bodyIdOffset ||
            a->sysVarIdOffset != b->sysVarIdOffset)
            return false;
    }
    return true;
}

// ---- KaMarkedGraphicMapping ---------------------------------------------------------------

void KaMarkedGraphicMapping::bodyIdsUsingUnmarkedSysVar(KtDArray<int>& out, int id) const {
    out.resize(0);
    // A marked variable yields an empty list, even if bodies use it.
    if (marks.isMarked(id))
        return;
    bodyIdsUsingSysVar(out, id);
}

void KaMarkedGraphicMapping::markedSysVarsOfBody(KtDArray<int>& out, int bodyId) const {
    out.resize(0);
    const KaUnlockedBodyMap* map = bodyMap(bodyId);
    // While the marks are not in force no variable counts as marked, so the list stays empty just
    // as for a body without a map.
    if (!marks.marksInForce || !map)
        return;
    KtDArray<int> ids;
    map->sysVarIds(ids);
    for (int i = 0; i < ids.count(); ++i)
        if (marks.markedSysVars.count(ids[i]))
            out.append(ids[i]);
}

void KaMarkedGraphicMapping::fullyMarkedDofsOfBody(KtDArray<int>& out, int bodyId) const {
    out.resize(0);
    const KaUnlockedBodyMap* map = bodyMap(bodyId);
    if (!marks.marksInForce || !map)
        return;
    for (int i = 0; i < map->count(); ++i) {
        KtDArray<int> ids = (*map)[i]->sysVarIds();
        // A transform without variables must be skipped, or all would stay true with nothing
        // tested and its code would be returned as fully marked.
        if (ids.count() == 0)
            continue;
        bool all = true;
        // One unmarked variable is enough to rule the transform out: with a combination of ids 3
        // and 5 and only 3 marked, its code is not returned.
        for (int k = 0; k < ids.count() && all; ++k)
            all = marks.markedSysVars.count(ids[k]) != 0;
        if (all)
            out.append((*map)[i]->dofCode());
    }
}
