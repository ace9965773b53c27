// Consistency checks and read-only queries of the problem definition.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "probdata/KhPDDReport.h"
#include "probdata/KhProbDefData.h"

namespace {

// Callers ask this next to isBodyName wherever the reference system is a legal place, that is for
// parents, real markers and both ends of an artificial pair. Fix, double and global-direction
// markers are tested with isBodyName alone.
bool isReference(const KtStr& name) {
    return name == KhReferenceSystemZero;
}

// Binary search in the sorted body names. The reference system is never a body name, even
// when a body carries that name, so markers that may not sit on it are still refused.
bool isBodyName(const KtDArray<KtStr>& sortedNames, const KtStr& name) {
    // The null test has to come before the search, because strcmp cannot take a null pointer.
    if (name.isNull() || isReference(name))
        return false;
    // Both bounds are inclusive, so an empty array gives hi = -1 and the loop is not entered. In
    // the names A, C, F a search for F probes index 1, moves lo to 2 and finds F there.
    int lo = 0, hi = sortedNames.count() - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const KtStr& probe = sortedNames[mid];
        // A null entry ranks below any name. The array must be in strcmp order, the order
        // sortedBodyNames produces; with another order the halving could miss a name that is
        // present.
        int c = probe.isNull() ? -1 : strcmp(probe.chars(), name.chars());
        if (c == 0)
            return true;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

// KtStr order with the null string first; equal strings are never less than each other.
bool nullFirstLess(const KtStr& a, const KtStr& b) {
    // strcmp must not see a null string. Two null strings give false in both directions, which
    // std::sort and std::map need to treat them as equivalent.
    if (a.isNull() || b.isNull())
        return a.isNull() && !b.isNull();
    return strcmp(a.chars(), b.chars()) < 0;
}

// The ids of the non-empty slots of a marker array, in order.
template <class T> std::vector<int> idsOf(const KtDArray<T*>& array) {
    // Empty slots leave no gap in the result, so a position in the vector need not be the record's
    // index in the array.
    std::vector<int> ids;
    for (int i = 0; i < array.count(); ++i) {
        if (array[i])
            ids.push_back(array[i]->id);
    }
    return ids;
}

// First means first in slot order, not lowest id. The result is null when the array is empty or
// holds nothing but empty slots.
template <class T> const T* firstOf(const KtDArray<T*>& array) {
    for (int i = 0; i < array.count(); ++i) {
        if (array[i])
            return array[i];
    }
    return nullptr;
}

template <class T> bool hasId(const KtDArray<T*>& array, int id) {
    for (int i = 0; i < array.count(); ++i) {
        if (array[i] && array[i]->id == id)
            return true;
    }
    return false;
}

// Ids must run last + 1, last + 2 ...; `last` moves on to the final id checked.
bool continues(const std::vector<int>& ids, int& last) {
    // An empty list passes and leaves `last` alone, so a marker kind without records does not
    // break a run that spans several kinds. With last = 2 the ids 3, 4, 6 fail at 6, and `last`
    // stays at 4.
    for (int id : ids) {
        if (id != last + 1)
            return false;
        last = id;
    }
    return true;
}

// The separator goes in front of each id but the first, so ids 4, 5 and 7 with ", " give "4, 5, 7"
// and an empty vector writes nothing.
template <class T>
void joinIds(KtOSStream& os, const std::vector<const T*>& markers, const char* separator) {
    for (size_t i = 0; i < markers.size(); ++i)
        os << (i ? separator : "") << markers[i]->id;
}

// Copies the pointers out of the list so that the messages can use a size and an index. The
// markers still belong to the definition, so the pointers stay good after the temporary list
// passed in is gone.
template <class T> std::vector<const T*> toVector(const KtList<T*>& list) {
    std::vector<const T*> v;
    // The cursor hands out the address of the stored element, which is itself a pointer, hence the
    // cast to a pointer to a pointer.
    for (KtDLListReadCursor c(list); !c.atEnd(); c.next())
        v.push_back(*static_cast<T* const*>(c.data()));
    return v;
}

} // namespace

// ---- Checks ----

bool KhProbDefData::checkParents(const KtDArray<KtStr>& sortedNames, KtMessageList* list) const {
    list = KtListOrDefault(list);
    for (int i = 0; i < bodyMaps.count(); ++i) {
        const KhPDDBodyMap* body = bodyMaps[i];
        // Only the existence of the parent is tested here, not the shape of the chain above it.
        if (!body || isReference(body->parent) || isBodyName(sortedNames, body->parent))
            continue;
        KtOSStream text;
        text << "The parent (" << body->parent << ") of body '" << body->name
             << "' does not exist.";
        KtAddError(list, KtStr(text.text()));
        // The first missing parent ends the loop, so one call adds at most one message.
        break;
    }
    // The result is read from the newest message of the list, which is the error added above when
    // a parent was missing.
    return !list->newestIsError();
}

// Walks the real markers in slot order and returns once the newest message is an error. Nothing is
// returned to the caller, so the outcome has to be read from the list.
void KhProbDefData::checkRealMarkers(KtMessageList* list) const {
    list = KtListOrDefault(list);
    // The body test through the sorted names; checkBody reports the markers that fail it.
    KtDArray<KtStr> names;
    sortedBodyNames(names);
    for (int i = 0; i < realMarkers.count(); ++i) {
        if (!realMarkers[i])
            continue;
        const KtStr& body = realMarkers[i]->body;
        // A real marker may sit on the reference system, so that case is let through before the
        // name search.
        if (!isReference(body) && !isBodyName(names, body))
            realMarkers[i]->checkBody(*this, list);
        // The id is checked even when the body has just been reported, because the question
        // whether to stop comes after both checks.
        realMarkers[i]->checkId(list);
        if (list->newestIsError())
            return;
    }
}

// Runs its tests in a fixed order and returns false at the first that fails, so a definition with
// several problems shows them over several calls. The body names are sorted once and shared by the
// parent test and the marker tests. The definition itself is not changed.
bool KhProbDefData::validate(KtMessageList* list) const {
    list = KtListOrDefault(list);
    KtDArray<KtStr> names;
    sortedBodyNames(names);
    if (!checkParents(names, list))
        return false;
    if (!sysVarsStartAtOne()) {
        KtError(list, "The system variables do not start at 1 in the problem definition.");
        return false;
    }
    // This test measures steps from the first id and does not ask where the numbering begins, so
    // it needs the test above: ids 3, 4, 5 pass here but are refused there.
    if (!sysVarsConsecutive()) {
        KtError(list, "The system variables are not consecutively numbered in the problem "
                      "definition.");
        return false;
    }
    if (!sysVarNamesUnique()) {
        KtError(list, "The system variables do not have unique names in the problem definition.");
        return false;
    }
    KtStr duplicate;
    if (!bodyNamesUnique(&duplicate)) {
        KtOSStream text;
        text << "Body " << duplicate << " occurs more than once in the problem definition.";
        KtAddError(list, KtStr(text.text()));
        return false;
    }
    // The next test counts from 1 as well and would refuse the same numbering. Asking first gives
    // the more exact message.
    if (!markerIdsStartAtOne()) {
        KtError(list, "The marker ids do not start at 1 in the problem definition.");
        return false;
    }
    if (!markerIdsConsecutive()) {
        KtError(list, "The markers do not have consecutive ids in the problem definition.");
        return false;
    }

    // A fix marker on the reference system counts as unknown. For several markers the ids and the
    // bodies are listed in the same order, so markers 4 and 6 on Foot and Toe read "(4,6)" and
    // "(Foot,Toe)". A body name is repeated when several markers share it.
    std::vector<const KhPDDFixMarker*> fix = toVector(fixMarkersWithUnknownBody(names));
    if (!fix.empty()) {
        KtOSStream text;
        if (fix.size() == 1) {
            text << "Fix marker (" << fix[0]->id << ") references a body (" << fix[0]->body
                 << ") that does not exist in the problem definition.";
        } else {
            text << "Fix markers (";
            joinIds(text, fix, ",");
            text << ") reference bodies (";
            for (size_t i = 0; i < fix.size(); ++i)
                text << (i ? "," : "") << fix[i]->body;
            text << ") that does not exist in the problem definition.";
        }
        KtAddError(list, KtStr(text.text()));
        return false;
    }

    // Unlike the fix markers above, real markers on the reference system do not get into this
    // list.
    std::vector<const KhPDDRealMarker*> real = toVector(realMarkersWithUnknownBody(names));
    if (!real.empty()) {
        KtOSStream text;
        if (real.size() == 1) {
            text << "Real marker " << real[0]->id << " references a body (" << real[0]->body
                 << ") that does not exist in the problem definition.";
        } else {
            text << "Real markers ";
            joinIds(text, real, ", ");
            text << " reference bodies that does not exist in the problem definition.";
        }
        KtAddError(list, KtStr(text.text()));
        return false;
    }

    // Global-direction markers must sit on a named body, so the reference system is refused. The
    // first bad one ends the check, and the message does not say which it was.
    for (int i = 0; i < globalDirectionMarkers.count(); ++i) {
        const KhPDDGlobalDirectionMarker* m = globalDirectionMarkers[i];
        if (m && !isBodyName(names, m->body)) {
            KtError(list, "Bad global direction marker body names.");
            return false;
        }
    }

    // Double markers follow the rule of the fix markers: the reference system is not accepted as
    // their body.
    std::vector<const KhPDDDoubleMarker*> dbl = toVector(doubleMarkersWithUnknownBody(names));
    if (!dbl.empty()) {
        KtOSStream text;
        if (dbl.size() == 1) {
            text << "Double marker " << dbl[0]->id
                 << " references a body that does not exist in the problem definition.";
        } else {
            text << "Double markers ";
            joinIds(text, dbl, ", ");
            text << " reference bodies that does not exist in the problem definition.";
        }
        KtAddError(list, KtStr(text.text()));
        return false;
    }

    // Either end of a pair may be on the reference system, and one unknown end is enough to list
    // the pair. The message identifies a pair by its `id` and shows both bodies, since either can
    // be the wrong one.
    std::vector<const KhPDDArtificialMarker*> art =
        toVector(artificialMarkersWithUnknownBody(names));
    if (!art.empty()) {
        KtOSStream text;
        if (art.size() == 1) {
            text << "Artificial marker (" << art[0]->id << ") references a body (" << art[0]->body
                 << "," << art[0]->secondBody << ") that does not exist in the problem definition.";
        } else {
            text << "Artificial markers (";
            joinIds(text, art, ",");
            text << ") reference bodies ";
            for (size_t i = 0; i < art.size(); ++i)
                text << (i ? "," : "") << "(" << art[i]->body << "," << art[i]->secondBody << ")";
            text << " that does not exist in the problem definition.";
        }
        KtAddError(list, KtStr(text.text()));
        return false;
    }
    return true;
}

// ---- Boolean rules ----

bool KhProbDefData::sysVarsStartAtOne() const {
    // Looks at the first filled slot, not at the lowest id, so the ids 2, 1 fail. A definition
    // without system variables passes.
    const KhPDDSysVar* first = firstOf(sysVars);
    return !first || first->id == 1;
}

bool KhProbDefData::sysVarsConsecutive() const {
    std::vector<int> ids = idsOf(sysVars);
    if (ids.empty())
        return true;
    // Starting one below the first id makes that id pass whatever it is, leaving just the steps to
    // be tested: 3, 4, 5 pass, while 3, 5 fail at 5.
    int last = ids[0] - 1;
    return continues(ids, last);
}

bool KhProbDefData::sysVarNamesUnique() const {
    // Sorted, so that equal descriptions end up side by side (a null description sorts first
    // and equals only another null one).
    std::vector<KtStr> names;
    for (int i = 0; i < sysVars.count(); ++i) {
        if (sysVars[i])
            names.push_back(sysVars[i]->description);
    }
    std::sort(names.begin(), names.end(), nullFirstLess);
    for (size_t i = 1; i < names.size(); ++i) {
        if (names[i] == names[i - 1])
            return false;
    }
    return true;
}

// Sorting puts equal names side by side, so comparing neighbours is enough. With several
// duplicated names the one that sorts first is reported, and `duplicate` is left untouched when
// the names are unique. Bodies with a null name are not in the sorted list and so do not clash.
bool KhProbDefData::bodyNamesUnique(KtStr* duplicate) const {
    KtDArray<KtStr> names;
    sortedBodyNames(names);
    for (int i = 1; i < names.count(); ++i) {
        if (names[i] == names[i - 1]) {
            if (duplicate)
                *duplicate = names[i];
            return false;
        }
    }
    return true;
}

// The kinds are asked in the order in which they share the number space, and the first kind that
// has a record decides. Without markers the answer is true.
bool KhProbDefData::markerIdsStartAtOne() const {
    if (const KhPDDRealMarker* m = firstOf(realMarkers))
        return m->id == 1;
    if (const KhPDDGlobalDirectionMarker* m = firstOf(globalDirectionMarkers))
        return m->id == 1;
    if (const KhPDDFixMarker* m = firstOf(fixMarkers))
        return m->id == 1;
    if (const KhPDDDoubleMarker* m = firstOf(doubleMarkers))
        return m->id == 1;
    if (!firstOf(artificialMarkers))
        return true;
    // Pairs are not required to be stored by rising id, so the 1 is looked for among the pairs
    // instead of in the first one.
    return artificialHasIdOne();
}

// One counter runs through the kinds, so each kind must begin right after the last id of the one
// before. Real markers 1, 2, a fix marker 3 and a pair 5, 4 pass. Changing the order of the calls
// would change the numbering that is accepted.
bool KhProbDefData::markerIdsConsecutive() const {
    int last = 0;
    if (!continues(idsOf(realMarkers), last) || !continues(idsOf(globalDirectionMarkers), last) ||
        !continues(idsOf(fixMarkers), last) || !continues(idsOf(doubleMarkers), last))
        return false;
    std::vector<int> pairIds;
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        if (artificialMarkers[i]) {
            pairIds.push_back(artificialMarkers[i]->id);
            pairIds.push_back(artificialMarkers[i]->secondId);
        }
    }
    // Sorting makes the order within and between pairs irrelevant: (4,6) and (5,7) become 4, 5, 6,
    // 7. An id used twice still fails, since the second copy is not one higher than the first.
    std::sort(pairIds.begin(), pairIds.end());
    return continues(pairIds, last);
}

bool KhProbDefData::artificialIdsDistinct() const {
    std::vector<int> ids = idsOf(realMarkers);
    std::vector<int> more = idsOf(fixMarkers);
    ids.insert(ids.end(), more.begin(), more.end());
    more = idsOf(doubleMarkers);
    ids.insert(ids.end(), more.begin(), more.end());
    // The joined list is a row of separate runs and need not be in order, which binary_search
    // requires.
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        const KhPDDArtificialMarker* pair = artificialMarkers[i];
        if (pair && std::binary_search(ids.begin(), ids.end(), pair->secondId))
            return false;
    }
    return true;
}

bool KhProbDefData::hasUnusedSysVars() const {
    return unusedSysVars().count() > 0;
}

bool KhProbDefData::sysVarUsed(int id) const {
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (bodyMaps[i] && bodyMaps[i]->usesSysVar(id))
            return true;
    }
    return false;
}

bool KhProbDefData::hasCompoundMapping() const {
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (!bodyMaps[i])
            continue;
        for (int k = 0; k < bodyMaps[i]->mappings.count(); ++k) {
            // A negative code is what marks a mapping as compound; one such mapping in any body
            // settles the answer.
            if (bodyMaps[i]->mappings[k].code < 0)
                return true;
        }
    }
    return false;
}

// ---- Queries ----

int KhProbDefData::maxSysVarId() const {
    // Starting at 0 gives 0 for a definition without system variables.
    int result = 0;
    for (int id : idsOf(sysVars))
        result = std::max(result, id);
    return result;
}

// Covers the five kinds that share the number space and gives 0 without markers. Both ids of a
// pair are compared, because either can be the higher one.
int KhProbDefData::maxMarkerId() const {
    int result = 0;
    for (int id : idsOf(realMarkers))
        result = std::max(result, id);
    for (int id : idsOf(globalDirectionMarkers))
        result = std::max(result, id);
    for (int id : idsOf(fixMarkers))
        result = std::max(result, id);
    for (int id : idsOf(doubleMarkers))
        result = std::max(result, id);
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        if (artificialMarkers[i])
            result = std::max({result, artificialMarkers[i]->id, artificialMarkers[i]->secondId});
    }
    return result;
}

int KhProbDefData::maxGraphicsId() const {
    int result = 0;
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (bodyMaps[i])
            result = std::max(result, bodyMaps[i]->graphicsId);
    }
    return result;
}

// A pair counts twice because it takes two ids: two real markers, one fix marker and one pair make
// 5. When the ids run from 1 without gaps, this equals maxMarkerId.
int KhProbDefData::markerCount() const {
    return int(idsOf(realMarkers).size() + idsOf(globalDirectionMarkers).size() +
               idsOf(fixMarkers).size() + idsOf(doubleMarkers).size() +
               2 * idsOf(artificialMarkers).size());
}

// Collects the ids the bodies refer to, then lists the numbers from 1 to the highest variable id
// that are not among them. Numbers that no variable carries are listed too: with variables 1, 2, 4
// and references to 1 and 4 the result is 2, 3.
KtArray<int> KhProbDefData::unusedSysVars() const {
    std::set<int> used;
    for (int i = 0; i < bodyMaps.count(); ++i) {
        const KhPDDBodyMap* body = bodyMaps[i];
        if (!body)
            continue;
        // The type is a set of bits, so a body can count for both kinds. Each variable field is
        // read only when its bit is set; otherwise its content is no reference.
        if (body->type & KhPDDBodyMap::kTypeOne)
            used.insert(body->typeOneSysVar);
        if (body->type & KhPDDBodyMap::kTypeTwo)
            used.insert(body->typeTwoSysVar);
        for (int k = 0; k < body->mappings.count(); ++k) {
            // One mapping can refer to several variables. The set absorbs ids that turn up more
            // than once.
            KtArray<int> ids = body->mappings[k].sysVars();
            for (int j = 0; j < ids.count(); ++j)
                used.insert(ids[j]);
        }
    }
    KtDArray<int> result;
    const int maxId = maxSysVarId();
    for (int id = 1; id <= maxId; ++id) {
        if (!used.count(id))
            result.append(id);
    }
    return result;
}

// Null names are left out because the comparison uses strcmp, while duplicates are kept because
// bodyNamesUnique looks for equal neighbours. The order must stay the one isBodyName searches by.
void KhProbDefData::sortedBodyNames(KtDArray<KtStr>& names) const {
    std::vector<KtStr> sorted;
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (bodyMaps[i] && !bodyMaps[i]->name.isNull())
            sorted.push_back(bodyMaps[i]->name);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const KtStr& a, const KtStr& b) { return strcmp(a.chars(), b.chars()) < 0; });
    // Whatever the caller's array held is dropped first, so the same array can be passed again.
    names.resize(0);
    for (const KtStr& name : sorted)
        names.append(name);
}

KtDArray<KtStr> KhProbDefData::duplicateBodyNames() const {
    // How often each name occurs from the current body on: a body is listed while a later
    // one still carries its name.
    std::map<KtStr, int, bool (*)(const KtStr&, const KtStr&)> remaining(nullFirstLess);
    // Null names are counted like any other, so several unnamed bodies show up as duplicates here
    // although bodyNamesUnique does not see them.
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (bodyMaps[i])
            ++remaining[bodyMaps[i]->name];
    }
    KtDArray<KtStr> result;
    for (int i = 0; i < bodyMaps.count(); ++i) {
        // A name that occurs n times is listed n - 1 times, in body order. For A, B, A, A the
        // count of A falls from 3 to 2, 1 and 0, so the first two are listed and the last is not.
        if (bodyMaps[i] && --remaining[bodyMaps[i]->name] > 0)
            result.append(bodyMaps[i]->name);
    }
    return result;
}

// The list holds the definition's own records, not copies, so its pointers are good only while
// those markers exist. The names must come sorted, as from sortedBodyNames.
KtList<KhPDDFixMarker*>
KhProbDefData::fixMarkersWithUnknownBody(const KtDArray<KtStr>& sortedNames) const {
    KtList<KhPDDFixMarker*> result;
    for (int i = 0; i < fixMarkers.count(); ++i) {
        if (fixMarkers[i] && !isBodyName(sortedNames, fixMarkers[i]->body))
            result.append(fixMarkers[i]);
    }
    return result;
}

KtList<KhPDDRealMarker*>
KhProbDefData::realMarkersWithUnknownBody(const KtDArray<KtStr>& sortedNames) const {
    KtList<KhPDDRealMarker*> result;
    for (int i = 0; i < realMarkers.count(); ++i) {
        const KhPDDRealMarker* m = realMarkers[i];
        // The reference test is needed besides the name search, which refuses the reference system
        // even if a body bears its name.
        if (m && !isReference(m->body) && !isBodyName(sortedNames, m->body))
            result.append(realMarkers[i]);
    }
    return result;
}

KtList<KhPDDDoubleMarker*>
KhProbDefData::doubleMarkersWithUnknownBody(const KtDArray<KtStr>& sortedNames) const {
    KtList<KhPDDDoubleMarker*> result;
    for (int i = 0; i < doubleMarkers.count(); ++i) {
        if (doubleMarkers[i] && !isBodyName(sortedNames, doubleMarkers[i]->body))
            result.append(doubleMarkers[i]);
    }
    return result;
}

KtList<KhPDDArtificialMarker*>
KhProbDefData::artificialMarkersWithUnknownBody(const KtDArray<KtStr>& sortedNames) const {
    KtList<KhPDDArtificialMarker*> result;
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        const KhPDDArtificialMarker* m = artificialMarkers[i];
        if (!m)
            continue;
        bool firstOk = isReference(m->body) || isBodyName(sortedNames, m->body);
        bool secondOk = isReference(m->secondBody) || isBodyName(sortedNames, m->secondBody);
        // A pair is listed once even when both of its bodies are unknown.
        if (!firstOk || !secondOk)
            result.append(artificialMarkers[i]);
    }
    return result;
}

// ---- Per-kind helpers ----

bool KhProbDefData::firstRealIdIsOne() const {
    // Without a real marker the answer is false, whereas sysVarsStartAtOne says true for an empty
    // array. The same holds for the three methods of this form that follow.
    const KhPDDRealMarker* m = firstOf(realMarkers);
    return m && m->id == 1;
}

bool KhProbDefData::firstGlobalDirectionIdIsOne() const {
    const KhPDDGlobalDirectionMarker* m = firstOf(globalDirectionMarkers);
    return m && m->id == 1;
}

bool KhProbDefData::firstFixIdIsOne() const {
    const KhPDDFixMarker* m = firstOf(fixMarkers);
    return m && m->id == 1;
}

bool KhProbDefData::firstDoubleIdIsOne() const {
    const KhPDDDoubleMarker* m = firstOf(doubleMarkers);
    return m && m->id == 1;
}

bool KhProbDefData::artificialHasIdOne() const {
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        const KhPDDArtificialMarker* pair = artificialMarkers[i];
        if (!pair)
            continue;
        // The test for 1 comes before the test for ids below 1, so a pair (0,1) still gives true.
        // An id below 1 in an earlier pair ends the search with false.
        if (pair->id == 1 || pair->secondId == 1)
            return true;
        if (pair->id < 1 || pair->secondId < 1)
            return false;
    }
    return false;
}

bool KhProbDefData::realIdsConsecutive() const {
    // Starting from 0 demands that the first real marker be 1; no real markers at all also pass.
    int last = 0;
    return continues(idsOf(realMarkers), last);
}

bool KhProbDefData::globalDirectionIdsFollowReal() const {
    // Takes the number of real markers as their last id, which presumes that they run from 1
    // without gaps. After three real markers the first global-direction id must be 4.
    int last = int(idsOf(realMarkers).size());
    return continues(idsOf(globalDirectionMarkers), last);
}

bool KhProbDefData::hasRealMarkerId(int id) const {
    return hasId(realMarkers, id);
}
bool KhProbDefData::hasFixMarkerId(int id) const {
    return hasId(fixMarkers, id);
}
bool KhProbDefData::hasDoubleMarkerId(int id) const {
    return hasId(doubleMarkers, id);
}
