/*
 * Works out marker ids and the order of markers in their list, in two ways. The free functions
 * walk the list on each call; MarkerIdIndex keeps the list's nodes, a count per type group and the
 * highest ids with the markers holding them, so that most questions need no walk. Both take the
 * search order of kinds from ScaleIdGroups and FirstFieldIdGroups. The index repairs itself
 * lazily: changes only set flags for stale nodes, stale highest ids or unknown order, and the next
 * call that needs the data rebuilds it. Insertion places a marker by MarkerFollows.
 */
#include "editor/MarkerNumbering.h"

#include <algorithm>
#include <initializer_list>

#include "editor/TempMarker.h"

namespace {

// The next id after the highest of the first group, in the searched order, that has one.
template <class Highest>
int nextAfterGroups(const KtList<TempMarker*>& markers, const int* groups, int groupCount,
                    Highest highest) {
    // The first group with a positive highest id decides, even when a later group has a higher
    // one: with groups double, temp, real and highest ids -1, 7 and 12 the result is 8. Negative
    // highest ids are passed over as if the group were empty. The result is -1 when the next id
    // would pass kHighestMarkerId; later groups are not tried then.
    for (int g = 0; g < groupCount; ++g) {
        int h = highest(markers, groups[g]);
        if (h > 0)
            return h + 1 > kHighestMarkerId ? -1 : h + 1;
    }
    return 1;
}

// The highest non-zero id that idOf gives among the markers of the type code; -1 when none.
template <class IdOf>
int highestNonZero(const KtList<TempMarker*>& markers, int typeCode, IdOf idOf) {
    // The flag is needed because negative ids count too: with -5 and -3 the result is -3, and -5
    // alone gives -5, which a plain comparison with the starting -1 would miss.
    bool found = false;
    int highest = -1;
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (!m || m->typeCode() != typeCode)
            return;
        const int id = idOf(m);
        if (id != 0 && (!found || id > highest)) {
            highest = id;
            found = true;
        }
    });
    return highest;
}

} // namespace

int HighestScaleId(const KtList<TempMarker*>& markers, int typeCode) {
    return highestNonZero(markers, typeCode, [](const TempMarker* m) { return m->scaleId(); });
}

// The kind itself comes first, then the kinds whose numbering it continues while it has no
// positive id of its own. The arrays are static because the result only points at them.
KindGroups ScaleIdGroups(int typeCode) {
    static const int real[] = {kRealMarker};
    static const int temp[] = {kTempMarker, kRealMarker};
    static const int dbl[] = {kDoubleMarker, kTempMarker, kRealMarker};
    static const int artificial[] = {kArtificialMarker, kDoubleMarker, kTempMarker, kRealMarker};
    switch (typeCode) {
    case kRealMarker: return {real, 1};
    case kTempMarker: return {temp, 2};
    case kDoubleMarker: return {dbl, 3};
    case kArtificialMarker: return {artificial, 4};
    default: return {nullptr, 0};
    }
}

// Temp markers are in none of these groups and get the empty result, for which NextFreeMarkerId
// answers 1.
KindGroups FirstFieldIdGroups(int typeCode) {
    static const int real[] = {kRealMarker};
    static const int dbl[] = {kDoubleMarker, kRealMarker};
    static const int artificial[] = {kArtificialMarker, kDoubleMarker, kRealMarker};
    switch (typeCode) {
    case kRealMarker: return {real, 1};
    case kDoubleMarker: return {dbl, 2};
    case kArtificialMarker: return {artificial, 3};
    default: return {nullptr, 0};
    }
}

// An empty group list gives 1 without a look at the markers.
int NextFreeScaleId(const KtList<TempMarker*>& markers, int typeCode) {
    const KindGroups groups = ScaleIdGroups(typeCode);
    return groups.count ? nextAfterGroups(markers, groups.kinds, groups.count, HighestScaleId) : 1;
}

int HighestMarkerId(const KtList<TempMarker*>& markers, int typeCode) {
    return highestNonZero(markers, typeCode, [](const TempMarker* m) {
        // Only a fixed marker is asked for its First Field ID; the 0 given for the others is
        // skipped by highestNonZero.
        return m->isFixed() ? MarkerFirstFieldIdOf(*m) : 0;
    });
}

int NextFreeMarkerId(const KtList<TempMarker*>& markers, int typeCode) {
    const KindGroups groups = FirstFieldIdGroups(typeCode);
    return groups.count ? nextAfterGroups(markers, groups.kinds, groups.count, HighestMarkerId) : 1;
}

// Finds the lowest gap over the fixed markers of all kinds, where NextFreeMarkerId goes on after
// the highest id of one kind. With ids 1, 2 and 4 the result is 3; with 1, 2 and 3 it is 4. Ids of
// 0 or below take no place, and -1 means that each id up to kHighestMarkerId is used.
int FirstFreeMarkerId(const KtList<TempMarker*>& markers) {
    int highest = 0;
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (m && m->isFixed() && MarkerFirstFieldIdOf(*m) > highest)
            highest = MarkerFirstFieldIdOf(*m);
    });
    KtArray<int> used;
    // Indices run from 0 to highest + 1, so every id marked below fits; without markers there are
    // still two entries.
    used.resize(highest + 2, 0);
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (m && m->isFixed() && MarkerFirstFieldIdOf(*m) > 0)
            used[MarkerFirstFieldIdOf(*m)] = 1;
    });
    for (int id = 1; id <= kHighestMarkerId; ++id)
        if (id >= used.count() || !used[id])
            return id;
    return -1;
}

// Entry i belongs to the i-th marker of the list; it stays -1 for a kind other than real or
// temporary.
KtArray<int> ScaleIdsByIndex(const KtList<TempMarker*>& markers) {
    KtArray<int> ids;
    ids.resize(markers.count(), -1);
    int i = 0;
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (m && (m->typeCode() == kRealMarker || m->typeCode() == kTempMarker))
            ids[i] = m->scaleId();
        // Counts skipped markers as well, or the later ids would slip to wrong positions.
        ++i;
    });
    return ids;
}

KtArray<int> FirstFieldIdsByIndex(const KtList<TempMarker*>& markers) {
    KtArray<int> ids;
    ids.resize(markers.count(), -1);
    int i = 0;
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (m && m->isFixed())
            ids[i] = MarkerFirstFieldIdOf(*m);
        ++i;
    });
    return ids;
}

// Pairs the two arrays by index and returns a table from old id to new id, -1 where there is none.
// Old ids {3, -1, 1} with new ids {5, 2, -1} give {-1, -1, -1, 5}: the second pair has no old id,
// the third no new one. Of several pairs with the same old id the last wins.
KtArray<int> InvertIdMap(const KtArray<int>& oldIds, const KtArray<int>& newIds) {
    int highest = -1;
    for (int i = 0; i < oldIds.count(); ++i)
        if (oldIds[i] > highest)
            highest = oldIds[i];
    KtArray<int> map;
    // At least one entry, even when no old id is 0 or above.
    map.resize(highest + 1 > 0 ? highest + 1 : 1, -1);
    for (int i = 0; i < oldIds.count() && i < newIds.count(); ++i)
        if (oldIds[i] >= 0 && newIds[i] != -1)
            map[oldIds[i]] = newIds[i];
    return map;
}

// ---- Marker order ----

namespace {

// Type groups in list order: real, temporary, double, artificial.
int groupOf(const TempMarker* m) {
    switch (m->typeCode()) {
    case kRealMarker:
        return 0;
    case kDoubleMarker:
        return 2;
    case kArtificialMarker:
        return 3;
    default:
        return 1;
    }
}

// Takes a long long so that callers can subtract two ints without overflow.
int sign(long long v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Scale IDs: none (0) and negative ones after the others, the rest ascending.
int compareScaleIds(int c, int d) {
    // Ids of 0 and negative ids tie with one another, in either combination: 2 against 5 gives -1,
    // 0 against 3 gives 1, and 0 against -4 gives 0.
    if (c == 0)
        return d > 0 ? 1 : 0;
    if (d == 0)
        return c > 0 ? -1 : 0;
    if (c < 0 && d < 0)
        return 0;
    if (c < 0)
        return 1;
    if (d < 0)
        return -1;
    return sign((long long)c - d);
}

// Within one group: markers with First Field IDs first, ascending, then by Scale ID; a negative
// result puts m before p. Each marker is asked once whether it is fixed.
int compareInGroup(const TempMarker* m, const TempMarker* p) {
    const bool mFixed = m->isFixed(), pFixed = p->isFixed();
    const int a = mFixed ? static_cast<const FixMarker*>(m)->firstFieldId() : 0;
    const int b = pFixed ? static_cast<const FixMarker*>(p)->firstFieldId() : 0;
    const bool pNumbered = pFixed && b != 0;
    // A negative First Field ID ranks as if there were none: such a marker goes after those with a
    // positive id, and against another negative or unnumbered one the Scale ID decides. So First
    // Field IDs 4 and 9 compare as -1, -2 and 9 as 1, and -2 and 0 by Scale ID.
    if (mFixed && a != 0) {
        if (pNumbered) {
            if (a < 0 && b < 0)
                return compareScaleIds(m->scaleId(), p->scaleId());
            if (a < 0)
                return 1;
            if (b < 0)
                return -1;
            return sign((long long)a - b);
        }
        if (a < 0)
            return compareScaleIds(m->scaleId(), p->scaleId());
        return -1;
    }
    if (pFixed && b > 0)
        return 1;
    return compareScaleIds(m->scaleId(), p->scaleId());
}

} // namespace

// The group decides before any id, so a double marker follows each temporary one whatever their
// numbers. Markers that tie follow neither way; insertion therefore puts a new marker before the
// ones it ties with.
bool MarkerFollows(const TempMarker* m, const TempMarker* p) {
    const int gm = groupOf(m), gp = groupOf(p);
    if (gm != gp)
        return gm > gp;
    return compareInGroup(m, p) > 0;
}

// ---- The index ----

namespace {

// A node's data is not the marker but the address of a slot holding the marker's pointer.
TempMarker* markerOf(const Kt_DLListNode* node) {
    return *static_cast<TempMarker**>(node->data);
}

// Only for a fixed marker.
int firstFieldOf(const TempMarker* m) {
    return static_cast<const FixMarker*>(m)->firstFieldId();
}

// A read-write cursor standing on a given node, so that an insert before it needs no walk.
class NodeCursor : public KtDLListCursor {
public:
    NodeCursor(KtDoubleLinkedList& list, Kt_DLListNode* node) : KtDLListCursor(list) {
        _release();
        _standOn(node);
    }
};

// The place for a new item among n items that come partitioned: first every item the new one
// goes after (goesAfter(i) true), then the rest. Each hint is tried first, two looks at its
// neighbours telling whether it is the place; otherwise a binary search finds it.
template <class GoesAfter>
size_t partitionPlace(size_t n, std::initializer_list<size_t> hints, GoesAfter goesAfter) {
    // A hint is right when the item before it is one the new item goes after and the item at it is
    // not; the ends of the range need only one of the two looks.
    for (size_t at : hints)
        if (at <= n && (at == 0 || goesAfter(at - 1)) && (at == n || !goesAfter(at)))
            return at;
    // Items below low are ones the new item goes after, those from high on are not. With n = 5 and
    // goesAfter true for 0 to 2, the middles 2, 4 and 3 lead to place 3.
    size_t low = 0, high = n;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (goesAfter(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

// A count unlike the index's own shows that the list was changed without it, and the nodes held
// may be gone. A full rebuild covers the highest ids too, hence the else.
void MarkerIdIndex::_ensure(const KtList<TempMarker*>& list) {
    if (_stale || int(_nodes.size()) != list.count())
        _rebuild(list);
    else if (_highestStale)
        _rebuildHighest();
}

void MarkerIdIndex::_rebuild(const KtList<TempMarker*>& list) {
    _nodes.clear();
    for (int& count : _groupCounts)
        count = 0;
    std::vector<TempMarker*> listed;
    for (Kt_DLListNode* node = list.head(); node; node = node->next) {
        // Deleted nodes are still linked in the list; left out here, they stay out of the placing
        // and the highest ids.
        if (node->deleted)
            continue;
        TempMarker* m = markerOf(node);
        const int group = groupOf(m);
        _nodes.append(group, node);
        ++_groupCounts[group];
        listed.push_back(m);
    }
    _ids.holdOnly(listed);
    _stale = false;
    // The order is not checked here, as only an insertion needs it.
    _orderKnown = false;
    // Last, since it walks the nodes just gathered and notes the count of id writes.
    _rebuildHighest();
}

namespace {

void note(const TempMarker* m, int id, const TempMarker*& holder, int& highest) {
    // A null holder stands for nothing noted yet, so a first id is taken even when negative. On
    // equal ids the earlier holder stays.
    if (id != 0 && (!holder || id > highest)) {
        highest = id;
        holder = m;
    }
}

} // namespace

void MarkerIdIndex::_rebuildHighest() {
    for (int k = 0; k < 4; ++k)
        _scale[k] = _firstField[k] = Highest();
    _nodes.forEachFrom(0, [this](const Kt_DLListNode* node) {
        const TempMarker* m = markerOf(node);
        const int code = m->typeCode();
        // The type code is the index into the four-entry arrays; a marker with another code has no
        // entry.
        if (code < 0 || code > 3)
            return;
        note(m, m->scaleId(), _scale[code].holder, _scale[code].id);
        if (m->isFixed())
            note(m, firstFieldOf(m), _firstField[code].holder, _firstField[code].id);
    });
    _highestStale = false;
    _holdersSeen = true;
    // Records the state of id writes these highest ids belong to; while the count is unchanged
    // _checkHolders can trust them without asking the holders.
    _holdersSeenAt = _ids.idWrites();
}

// Comparing neighbours is enough to tell whether the list is ordered; a single pair the wrong way
// round makes insert fall back to its linear search.
void MarkerIdIndex::_checkOrder() {
    _ordered = true;
    const TempMarker* previous = nullptr;
    _nodes.forEachFrom(0, [&](const Kt_DLListNode* node) {
        const TempMarker* m = markerOf(node);
        if (previous && MarkerFollows(previous, m))
            _ordered = false;
        previous = m;
    });
    _orderKnown = true;
}

// Makes the stored highest ids ready for a question at little cost. Without id writes since the
// last check nothing is compared; after some, each holder is asked whether it still has the
// recorded id.
void MarkerIdIndex::_checkHolders(const KtList<TempMarker*>& list) {
    _ensure(list);
    if (_holdersSeen && _holdersSeenAt == _ids.idWrites())
        return;
    for (int k = 0; k < 4; ++k) {
        const Highest& s = _scale[k];
        const Highest& f = _firstField[k];
        // A holder with another id than recorded means that the stored values no longer describe
        // the markers, so everything is gathered anew, the order included.
        if ((s.holder && s.holder->scaleId() != s.id) ||
            (f.holder && firstFieldOf(f.holder) != f.id)) {
            _rebuild(list);
            return;
        }
    }
    _holdersSeen = true;
    _holdersSeenAt = _ids.idWrites();
}

// The rule of nextAfterGroups applied to the stored highest ids, without a walk for each group.
int MarkerIdIndex::_nextAfter(const KtList<TempMarker*>& list, const int* kinds, int count,
                              bool scale) {
    _checkHolders(list);
    for (int g = 0; g < count; ++g) {
        const int h = (scale ? _scale[kinds[g]] : _firstField[kinds[g]]).id;
        if (h > 0)
            return h + 1 > kHighestMarkerId ? -1 : h + 1;
    }
    return 1;
}

int MarkerIdIndex::highestScaleId(const KtList<TempMarker*>& list, int typeCode) {
    // The index has no entry for such a code, so the list is walked.
    if (typeCode < 0 || typeCode > 3)
        return HighestScaleId(list, typeCode);
    _checkHolders(list);
    return _scale[typeCode].id;
}

int MarkerIdIndex::nextFreeScaleId(const KtList<TempMarker*>& list, int typeCode) {
    const KindGroups groups = ScaleIdGroups(typeCode);
    return groups.count ? _nextAfter(list, groups.kinds, groups.count, true) : 1;
}

int MarkerIdIndex::nextFreeMarkerId(const KtList<TempMarker*>& list, int typeCode) {
    const KindGroups groups = FirstFieldIdGroups(typeCode);
    return groups.count ? _nextAfter(list, groups.kinds, groups.count, false) : 1;
}

// Shifts ids through _ids, taking the marker's own ids as the starting points, and carries the
// stored highest ids and the known order along where that is possible.
void MarkerIdIndex::shiftIds(const KtList<TempMarker*>& list, const TempMarker* marker,
                             int delta) {
    _ensure(list);
    // Read before the shift, since the code below compares the stored ids with the values from
    // before it.
    const int scaleId = marker->scaleId();
    const bool fixed = marker->isFixed();
    const int firstFieldId = fixed ? firstFieldOf(marker) : 0;
    _ids.shift(scaleId, fixed, firstFieldId, delta);
    // Ids that stay on their side of 0 keep the marker order, and adding keeps the highest ids
    // the highest; otherwise both are looked at again when next asked.
    const int lowest = delta > 0 ? 1 : 2;
    // With delta -1 an id of 2 becomes 1 and stays positive, while 1 would become 0 and count as
    // no id, which changes its place in the order.
    const bool sameSide = scaleId >= lowest && (!fixed || firstFieldId >= lowest);
    if (!sameSide)
        _orderKnown = false;
    if (delta < 0 || !sameSide) {
        _highestStale = true;
        return;
    }
    if (_highestStale)
        return;
    for (int k = 0; k < 4; ++k) {
        // Highest ids at or above the starting point move along: from Scale ID 4 with delta 1 a
        // highest of 9 becomes 10 and a highest of 3 stays. The records then match their holders,
        // which spares _checkHolders a rebuild.
        if (_scale[k].holder && _scale[k].id >= scaleId)
            _scale[k].id += delta;
        if (fixed && _firstField[k].holder && _firstField[k].id >= firstFieldId)
            _firstField[k].id += delta;
    }
}

// Finds the marker's place from the nodes and puts it into list and index together. The nodes have
// to be current before the order is checked, and the order known before the way of searching is
// chosen.
void MarkerIdIndex::insert(KtList<TempMarker*>& list, TempMarker* marker, bool ownEntry) {
    _ensure(list);
    if (!_orderKnown)
        _checkOrder();
    const auto goesAfter = [marker](const Kt_DLListNode* node) {
        return MarkerFollows(marker, markerOf(node));
    };
    const int group = groupOf(marker);
    size_t at = 0;
    if (_ordered) {
        // In an ordered list the markers the new one goes after come first; its place is
        // mostly where its group ends.
        size_t groupEnd = 0;
        // With 3 real and 2 temporary markers the hint for a new temporary one is 5, right when it
        // follows the last of its group.
        for (int g = 0; g <= group; ++g)
            groupEnd += size_t(_groupCounts[g]);
        at = partitionPlace(_nodes.size(), {groupEnd},
                            [&](size_t i) { return goesAfter(_nodes[i]); });
    } else {
        // Without a full order a binary search could miss, so the place is before the first marker
        // the new one does not follow.
        while (at < _nodes.size() && goesAfter(_nodes[at]))
            ++at;
    }
    // With ownEntry the list uses the marker's own slot; otherwise one is allocated for this node.
    TempMarker** entry = ownEntry ? marker->listEntry() : new TempMarker*(marker);
    Kt_DLListNode* node;
    if (at == _nodes.size()) {
        // The base class's append takes the slot's address as the node's data, which is what
        // markerOf reads back.
        list.KtDoubleLinkedList::append(entry);
        node = list.tail();
    } else {
        NodeCursor cursor(list, _nodes[at]);
        cursor.insertBefore(entry);
        // _nodes does not have the new node yet, so the entry at this place is still the one now
        // standing after it.
        node = _nodes[at]->prev;
    }
    // Index and counts have to follow the list at once: _ensure compares the sizes, and the next
    // hint is summed from the counts.
    _nodes.insert(at, group, node);
    ++_groupCounts[group];
    _ids.attach(marker);
    const int code = marker->typeCode();
    // A new marker can only raise a highest id, so noting its own ids is enough.
    if (!_highestStale && code >= 0 && code <= 3) {
        note(marker, marker->scaleId(), _scale[code].holder, _scale[code].id);
        if (marker->isFixed())
            note(marker, firstFieldOf(marker), _firstField[code].holder, _firstField[code].id);
    }
}

// Takes the marker out of list and index; false, with the list's nodes untouched, when it is not
// found. The marker itself is still read after its node is gone, so it must be alive throughout
// the call.
bool MarkerIdIndex::remove(KtList<TempMarker*>& list, const TempMarker* marker) {
    _ensure(list);
    const size_t at =
        _nodes.find([marker](const Kt_DLListNode* node) { return markerOf(node) == marker; });
    if (at == _nodes.size())
        return false;
    // The list node goes first, as the index entry erased next is what leads to it.
    FreeMarkerNodeData(list.removeNode(_nodes[at]));
    _nodes.erase(at);
    int& inGroup = _groupCounts[groupOf(marker)];
    if (inGroup > 0)
        --inGroup;
    _ids.detach(const_cast<TempMarker*>(marker));
    // The marker may have been a holder; the flag makes _ensure replace the holders before any is
    // asked again. The known order stays, since taking one marker out of an ordered list leaves it
    // ordered.
    _highestStale = true;
    return true;
}

// Appends the list's live nodes to the caller's vector and empties the index. The nodes come from
// the index when it matches the list and otherwise from a walk; the list itself is not changed.
void MarkerIdIndex::releaseAll(const KtList<TempMarker*>& list,
                               std::vector<Kt_DLListNode*>& nodes) {
    nodes.reserve(nodes.size() + size_t(list.count()));
    if (!_stale && int(_nodes.size()) == list.count())
        _nodes.forEachFrom(0, [&](Kt_DLListNode* node) { nodes.push_back(node); });
    else
        for (Kt_DLListNode* node = list.head(); node; node = node->next)
            if (!node->deleted)
                nodes.push_back(node);
    _ids.releaseAll();
    _nodes.clear();
    for (int& count : _groupCounts)
        count = 0;
    // The index is now empty while the list may still have nodes, so the next use has to gather
    // them again.
    _stale = true;
}
