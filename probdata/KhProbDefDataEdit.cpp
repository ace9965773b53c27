// Lookups, editing and renumbering of the problem definition. Nothing here reports messages.
#include <set>
#include <vector>

#include "probdata/KhProbDefData.h"

namespace {

// Edits the definition in memory: its records are held by pointer in arrays that own them, and a
// slot may be empty (null), so loops test each slot before using it. Template helpers copy,
// delete, close up and renumber any record type, and the methods apply them to the arrays
// concerned. Deletion usually empties slots first and closes the gaps afterwards, so positions
// stay steady while a loop runs. Marker ids form one sequence running through the marker arrays,
// with two ids for each artificial pair. Renumbering first builds a table from old id to new id
// and then applies it to whatever refers to those ids.
bool sameName(const KtStr& name, const char* text) {
    return !name.isNull() && text && name == text;
}

// Moves the non-empty slots to the front, keeping their order, and shrinks the array.
template <class T> void compact(KtDArray<T*>& array) {
    int kept = 0;
    for (int i = 0; i < array.count(); ++i) {
        if (array[i])
            array[kept++] = array[i];
    }
    // The slots cut off hold null or pointers already moved forward, so nothing is deleted here:
    // A, null, B becomes A, B, B and then A, B.
    array.resize(kept);
}

template <class T> void deleteAll(KtDArray<T*>& array) {
    // Deleting a null pointer does nothing, so empty slots need no test.
    for (int i = 0; i < array.count(); ++i)
        delete array[i];
    array.resize(0);
}

// Replaces the records of `to` by copies of those of `from`; empty slots stay empty. The
// copies are made before the old records go, so `from` may hold records of `to` itself (a
// selection of the definition's own records).
template <class T> void replaceAll(KtDArray<T*>& to, const KtDArray<T*>& from) {
    // Returning early keeps the records where they are, so pointers to them held elsewhere stay
    // valid.
    if (&to == &from)
        return;
    KtDArray<T*> copies;
    copies.resize(from.count());
    for (int i = 0; i < from.count(); ++i)
        copies[i] = from[i] ? new T(*from[i]) : nullptr;
    deleteAll(to);
    to = copies;
}

// Deletes the records whose id is in `ids` and closes up.
template <class T> void removeById(KtDArray<T*>& array, const std::set<int>& ids) {
    // Every record with a listed id goes, also when several share one. The slots are only emptied
    // here, as closing up inside the loop would move records past the index.
    for (int i = 0; i < array.count(); ++i) {
        if (array[i] && ids.count(array[i]->id)) {
            delete array[i];
            array[i] = nullptr;
        }
    }
    compact(array);
}

// Whether a name is in the set; a null name (a record never given one) never is, and is kept
// out of the set's ordering, which compares characters.
bool inNames(const std::set<KtStr>& names, const KtStr& name) {
    return !name.isNull() && names.count(name) > 0;
}

// Leaves empty slots behind; the array has to be compacted afterwards.
template <class T> void deleteOnBodies(KtDArray<T*>& array, const std::set<KtStr>& bodies) {
    for (int i = 0; i < array.count(); ++i) {
        if (array[i] && inNames(bodies, array[i]->body)) {
            delete array[i];
            array[i] = nullptr;
        }
    }
}

std::set<int> toSet(const KtArray<int>& ids) {
    std::set<int> result;
    for (int i = 0; i < ids.count(); ++i)
        result.insert(ids[i]);
    return result;
}

// The table is read with ids counted from 1: slot id - 1 holds the new id. An id outside it is
// returned unchanged. With the table 3, 0, 1 the id 1 becomes 3, 3 becomes 1 and 5 stays 5.
int mapId(int id, const KtArray<int>& table) {
    return (id >= 1 && id <= table.count()) ? table[id - 1] : id;
}

// Each id passes through the table exactly once, so a table that swaps ids (2, 1) works without an
// intermediate numbering.
template <class T> void renumber(KtDArray<T*>& array, const KtArray<int>& table) {
    for (int i = 0; i < array.count(); ++i) {
        if (array[i])
            array[i]->id = mapId(array[i]->id, table);
    }
}

// Records in the table the new id of each record's old id, counting on from `next`.
template <class T> void number(const KtDArray<T*>& array, KtArray<int>& table, int& next) {
    for (int i = 0; i < array.count(); ++i) {
        if (!array[i])
            continue;
        int id = array[i]->id;
        // An id outside the table gets no entry but still uses up a number. When two records share
        // an id, the later one overwrites the entry.
        if (id >= 1 && id <= table.count())
            table[id - 1] = next;
        ++next;
    }
}

} // namespace

// ---- Lookups ----

int KhProbDefData::findBodyIndex(const char* name) const {
    // The first match wins. Empty slots and bodies without a name are passed over, and a null name
    // finds nothing.
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (bodyMaps[i] && sameName(bodyMaps[i]->name, name))
            return i;
    }
    return -1;
}

// The record stays owned by the definition; the pointer is good only until that body is removed or
// the bodies are replaced.
KhPDDBodyMap* KhProbDefData::findBodyMap(const char* name) const {
    int index = findBodyIndex(name);
    return index < 0 ? nullptr : bodyMaps[index];
}

std::map<KtStr, const KhPDDBodyMap*> KhProbDefData::bodyMapsByName() const {
    std::map<KtStr, const KhPDDBodyMap*> byName;
    for (int i = 0; i < bodyMaps.count(); ++i) {
        const KhPDDBodyMap* body = bodyMaps[i];
        // emplace keeps the entry already there, so for a repeated name the map gives the first
        // body, as findBodyIndex does.
        if (body && !body->name.isNull())
            byName.emplace(body->name, body);
    }
    return byName;
}

bool KhProbDefData::hasBodyMap(const char* name) const {
    return findBodyIndex(name) >= 0;
}

KhPDDBodyMap* KhProbDefData::findBodyMapByGraphicsId(int id) const {
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (bodyMaps[i] && bodyMaps[i]->graphicsId == id)
            return bodyMaps[i];
    }
    return nullptr;
}

KhPDDSysVar* KhProbDefData::findSysVar(const KtStr& description) const {
    for (int i = 0; i < sysVars.count(); ++i) {
        if (sysVars[i] && sysVars[i]->description == description)
            return sysVars[i];
    }
    return nullptr;
}

KhPDDSysVar* KhProbDefData::findSysVarById(int id) const {
    for (int i = 0; i < sysVars.count(); ++i) {
        if (sysVars[i] && sysVars[i]->id == id)
            return sysVars[i];
    }
    return nullptr;
}

// Gives the position in the array, not a marker number; it no longer holds once records are
// inserted, removed or compacted.
int KhProbDefData::realMarkerIndex(int id) const {
    for (int i = 0; i < realMarkers.count(); ++i) {
        if (realMarkers[i] && realMarkers[i]->id == id)
            return i;
    }
    return -1;
}

KhPDDRealMarker* KhProbDefData::findRealMarker(int id) const {
    int index = realMarkerIndex(id);
    return index < 0 ? nullptr : realMarkers[index];
}

// Only the first id of a pair is compared, so looking for a pair's secondId does not find it.
int KhProbDefData::artificialPairIndex(int id) const {
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        if (artificialMarkers[i] && artificialMarkers[i]->id == id)
            return i;
    }
    return -1;
}

KhPDDArtificialMarker* KhProbDefData::findArtificialPair(int id) const {
    int index = artificialPairIndex(id);
    return index < 0 ? nullptr : artificialMarkers[index];
}

// Appends to what the list already holds, and hands out the definition's own records rather than
// copies.
void KhProbDefData::realMarkersOnBody(KtList<KhPDDRealMarker*>& out, const char* body) const {
    for (int i = 0; i < realMarkers.count(); ++i) {
        if (realMarkers[i] && sameName(realMarkers[i]->body, body))
            out.append(realMarkers[i]);
    }
}

void KhProbDefData::artificialIdsOnBody(KtList<int>& out, const char* body) const {
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        const KhPDDArtificialMarker* pair = artificialMarkers[i];
        if (!pair)
            continue;
        // One id at most is given for each pair: when both ends lie on the body, it is the first
        // one.
        if (sameName(pair->body, body))
            out.append(pair->id);
        else if (sameName(pair->secondBody, body))
            out.append(pair->secondId);
    }
}

// ---- Building and replacing ----

void KhProbDefData::setSysVars(const KtDArray<KhPDDSysVar*>& vars) {
    replaceAll(sysVars, vars);
}

void KhProbDefData::setSysVarsFromList(const KtList<KhPDDSysVar*>& vars) {
    KtDArray<KhPDDSysVar*> copies;
    for (KtDLListReadCursor c(vars); !c.atEnd(); c.next()) {
        // The cursor gives the address of the list's element, which is itself a pointer; hence the
        // cast to a pointer to a pointer.
        const KhPDDSysVar* var = *static_cast<KhPDDSysVar* const*>(c.data());
        copies.append(var ? new KhPDDSysVar(*var) : nullptr);
    }
    // The old records go only after the copies are made, so the list may hold records of sysVars
    // itself.
    deleteAll(sysVars);
    sysVars = copies;
}

// The copies keep the ids they carry; a clash with an id already present is not looked for.
void KhProbDefData::appendSysVars(const KtArray<KhPDDSysVar>& vars) {
    for (int i = 0; i < vars.count(); ++i)
        sysVars.append(new KhPDDSysVar(vars[i]));
}

// Markers refer to bodies by name and are left as they are, even when their body is not among the
// new ones.
void KhProbDefData::setBodyMaps(const KtDArray<KhPDDBodyMap*>& bodies) {
    replaceAll(bodyMaps, bodies);
}

void KhProbDefData::setRealMarkers(const KtDArray<KhPDDRealMarker*>& markers) {
    replaceAll(realMarkers, markers);
}

void KhProbDefData::setFixMarkers(const KtDArray<KhPDDFixMarker*>& markers) {
    replaceAll(fixMarkers, markers);
}

void KhProbDefData::setDoubleMarkers(const KtDArray<KhPDDDoubleMarker*>& markers) {
    replaceAll(doubleMarkers, markers);
}

void KhProbDefData::setArtificialMarkers(const KtDArray<KhPDDArtificialMarker*>& markers) {
    replaceAll(artificialMarkers, markers);
}

void KhProbDefData::setGlobalDirectionMarkers(
    const KtDArray<KhPDDGlobalDirectionMarker*>& markers) {
    replaceAll(globalDirectionMarkers, markers);
}

// Appends with the id given and shifts no other marker, unlike insertRealMarker.
void KhProbDefData::addRealMarker(const KhPDDRealMarker& marker) {
    realMarkers.append(new KhPDDRealMarker(marker));
}

void KhProbDefData::addArtificialMarker(const KhPDDArtificialMarker& marker) {
    artificialMarkers.append(new KhPDDArtificialMarker(marker));
}

void KhProbDefData::addGlobalDirectionMarker(const KhPDDGlobalDirectionMarker& marker) {
    globalDirectionMarkers.append(new KhPDDGlobalDirectionMarker(marker));
}

void KhProbDefData::clearFixMarkers() {
    deleteAll(fixMarkers);
}

void KhProbDefData::clearDoubleMarkers() {
    deleteAll(doubleMarkers);
}

void KhProbDefData::removeLastRealMarker() {
    if (realMarkers.count() == 0)
        return;
    delete realMarkers[realMarkers.count() - 1];
    realMarkers.resize(realMarkers.count() - 1);
}

void KhProbDefData::clearIncludes() {
    // The list holds bare pointers, so the entries are deleted before the list is cleared.
    for (KtDLListReadCursor c(includes); !c.atEnd(); c.next())
        delete *static_cast<KhPDDInclude* const*>(c.data());
    includes.clear();
}

void KhProbDefData::addInclude(const KtStr& fileName, const KtStr& suffix, int bodyIdOffset,
                               int sysVarIdOffset) {
    KhPDDInclude* entry = new KhPDDInclude;
    entry->fileName = fileName;
    entry->bodyNameSuffix = suffix;
    entry->bodyIdOffset = bodyIdOffset;
    // An offset of -1 is kept as it is; writeIncludes then leaves out the SYS_VAR_ID_OFFSET line.
    entry->sysVarIdOffset = sysVarIdOffset;
    includes.append(entry);
}

void KhProbDefData::appendIncludeSuffix(const KtStr& text) {
    for (KtDLListCursor c(includes); !c.atEnd(); c.next()) {
        KhPDDInclude* entry = *static_cast<KhPDDInclude**>(c.data());
        if (!entry)
            continue;
        // A suffix never set becomes the text alone; otherwise the text goes at the end, so "_a"
        // with "_b" added gives "_a_b".
        entry->bodyNameSuffix =
            entry->bodyNameSuffix.isNull() ? text : entry->bodyNameSuffix + text;
    }
}

// The name is not checked here, but checkWritable refuses an empty or repeated one. The definition
// owns the record returned.
KhPDDBodyMap* KhProbDefData::addBodyMap(const KtStr& name, const KtStr& parent, int graphicsId) {
    // Each entry must lie between 1 and kTransformCount, or checkWritable refuses the body.
    static const int kNewOrder[KhPDDBodyMap::kTransformCount] = {1, 2, 3, 6, 5, 4};
    KhPDDBodyMap* body = new KhPDDBodyMap;
    body->name = name;
    body->parent = parent;
    body->graphicsId = graphicsId;
    for (int i = 0; i < KhPDDBodyMap::kTransformCount; ++i)
        body->transformOrder[i] = kNewOrder[i];
    bodyMaps.append(body);
    return body;
}

// Relies on real markers standing in ascending id order, with the fix, double and artificial ids
// after them. Inserting id 2 into real markers 1, 2, 3 with fix marker 4 and pair 5, 6 gives real
// 1, 2 (new), 3, 4, fix marker 5 and pair 6, 7.
void KhProbDefData::insertRealMarker(const KhPDDRealMarker& marker) {
    // When no real marker has an id as high as the new one, it goes at the end.
    int at = realMarkers.count();
    for (int i = 0; i < realMarkers.count(); ++i) {
        if (realMarkers[i] && realMarkers[i]->id >= marker.id) {
            at = i;
            break;
        }
    }
    for (int i = at; i < realMarkers.count(); ++i) {
        if (realMarkers[i])
            ++realMarkers[i]->id;
    }
    for (int i = 0; i < fixMarkers.count(); ++i) {
        if (fixMarkers[i])
            ++fixMarkers[i]->id;
    }
    for (int i = 0; i < doubleMarkers.count(); ++i) {
        if (doubleMarkers[i])
            ++doubleMarkers[i]->id;
    }
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        if (artificialMarkers[i]) {
            ++artificialMarkers[i]->id;
            ++artificialMarkers[i]->secondId;
        }
    }
    realMarkers.append(nullptr);
    // Runs from the end downwards so that each pointer is copied before its slot is overwritten.
    // Slot `at` is then left with a duplicate pointer, which the new record replaces without a
    // delete.
    for (int i = realMarkers.count() - 1; i > at; --i)
        realMarkers[i] = realMarkers[i - 1];
    realMarkers[at] = new KhPDDRealMarker(marker);
}

// The other markers keep their ids, so a gap stays in the numbering until it is renumbered.
void KhProbDefData::removeRealMarker(int id) {
    int index = realMarkerIndex(id);
    if (index < 0)
        return;
    delete realMarkers[index];
    realMarkers[index] = nullptr;
    for (int i = index + 1; i < realMarkers.count(); ++i)
        realMarkers[i - 1] = realMarkers[i];
    // After the shift the last slot only repeats the pointer before it, so it is dropped without a
    // delete.
    realMarkers.resize(realMarkers.count() - 1);
}

// One set serves all the arrays because markers share one id sequence. A pair goes by its first
// id; listing only its secondId removes nothing.
void KhProbDefData::removeMarkers(const KtArray<int>& ids) {
    std::set<int> set = toSet(ids);
    removeById(realMarkers, set);
    removeById(globalDirectionMarkers, set);
    removeById(fixMarkers, set);
    removeById(doubleMarkers, set);
    removeById(artificialMarkers, set);
}

// Removes just the named bodies; their children and markers stay, unlike with removeBody.
void KhProbDefData::removeBodyMaps(const KtArray<KtStr>& names) {
    std::set<KtStr> set;
    for (int i = 0; i < names.count(); ++i) {
        if (!names[i].isNull())
            set.insert(names[i]);
    }
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (bodyMaps[i] && inNames(set, bodyMaps[i]->name)) {
            delete bodyMaps[i];
            bodyMaps[i] = nullptr;
        }
    }
    compact(bodyMaps);
}

// Leaves empty slots in the body and marker arrays, so that positions stay valid; removeBody
// closes them up afterwards.
void KhProbDefData::removeBodyAt(int index) {
    if (index < 0 || index >= bodyMaps.count() || !bodyMaps[index])
        return;
    // Collect the body and, transitively, its descendants. A set of names keeps the walk
    // finite even when parent links form a loop.
    std::set<KtStr> removed;
    // The name is copied into the set before the record holding it is deleted.
    if (!bodyMaps[index]->name.isNull())
        removed.insert(bodyMaps[index]->name);
    delete bodyMaps[index];
    bodyMaps[index] = nullptr;
    // Passes repeat until one deletes nothing, as a child may stand before its parent. With C
    // (parent B), B (parent A) and A removed, the first pass deletes B, the second C, and the
    // third ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < bodyMaps.count(); ++i) {
            KhPDDBodyMap* body = bodyMaps[i];
            if (body && inNames(removed, body->parent)) {
                if (!body->name.isNull())
                    removed.insert(body->name);
                delete body;
                bodyMaps[i] = nullptr;
                changed = true;
            }
        }
    }
    // Markers are handled only now, when the set holds the names of all the bodies removed.
    deleteOnBodies(realMarkers, removed);
    deleteOnBodies(fixMarkers, removed);
    deleteOnBodies(doubleMarkers, removed);
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        KhPDDArtificialMarker* pair = artificialMarkers[i];
        // Losing either body removes the whole pair.
        if (pair && (inNames(removed, pair->body) || inNames(removed, pair->secondBody))) {
            delete pair;
            artificialMarkers[i] = nullptr;
        }
    }
}

void KhProbDefData::removeBody(const KtStr& name) {
    int index = findBodyIndex(name.chars());
    if (index < 0)
        return;
    removeBodyAt(index);
    _compactAll();
}

// Covers the arrays in which removeBodyAt can leave empty slots.
void KhProbDefData::_compactAll() {
    compact(bodyMaps);
    compact(realMarkers);
    compact(fixMarkers);
    compact(doubleMarkers);
    compact(artificialMarkers);
}

void KhProbDefData::removeSysVars(const KtArray<int>& ids) {
    std::set<int> set = toSet(ids);
    removeById(sysVars, set);
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (!bodyMaps[i])
            continue;
        for (int k = 0; k < bodyMaps[i]->mappings.count(); ++k) {
            KhBasicVarMapping<float>& m = bodyMaps[i]->mappings[k];
            // A positive code is the id of a single variable and falls back to 0 when that
            // variable goes. A negative code stands for a constant with -(code + 1) terms, as
            // checkWritable counts them: -3 has two terms.
            if (m.code > 0 && set.count(m.code))
                m.code = 0;
            else if (m.code < 0)
                m.removeTerms(set);
        }
    }
}

void KhProbDefData::renameBody(const KtStr& oldName, const KtStr& newName) {
    if (KhPDDBodyMap* body = findBodyMap(oldName.chars()))
        body->name = newName;
    // Children refer to their parent by name, so their links must follow the new name.
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (bodyMaps[i] && !oldName.isNull() && bodyMaps[i]->parent == oldName)
            bodyMaps[i]->parent = newName;
    }
    renameMarkerBody(oldName, newName);
}

void KhProbDefData::renameMarkerBody(const KtStr& oldName, const KtStr& newName) {
    if (oldName.isNull())
        return;
    for (int i = 0; i < realMarkers.count(); ++i) {
        if (realMarkers[i] && realMarkers[i]->body == oldName)
            realMarkers[i]->body = newName;
    }
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        KhPDDArtificialMarker* pair = artificialMarkers[i];
        if (!pair)
            continue;
        if (pair->body == oldName)
            pair->body = newName;
        // Tested separately from the first body, since both ends of a pair may lie on the renamed
        // one.
        if (pair->secondBody == oldName)
            pair->secondBody = newName;
    }
}

void KhProbDefData::offsetArtificialIds(int n) {
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        if (artificialMarkers[i]) {
            artificialMarkers[i]->id += n;
            artificialMarkers[i]->secondId += n;
        }
    }
}

// ---- Renumbering ----

void KhProbDefData::renumberMarkers(const KtArray<int>& newIds) {
    renumber(realMarkers, newIds);
    renumber(globalDirectionMarkers, newIds);
    renumber(fixMarkers, newIds);
    renumber(doubleMarkers, newIds);
    // Pairs are mapped here because renumber changes only a record's id, not its secondId.
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        KhPDDArtificialMarker* pair = artificialMarkers[i];
        if (pair) {
            pair->id = mapId(pair->id, newIds);
            pair->secondId = mapId(pair->secondId, newIds);
        }
    }
}

void KhProbDefData::consecutiveMarkerIds(KtArray<int>& table) const {
    const int size = maxMarkerId();
    // Emptying the table first drops what the caller had in it, so that 0 marks every old id no
    // marker uses.
    table.resize(0);
    if (size > 0)
        table.resize(size, 0);
    // The order of these calls fixes the new numbering. Real markers 2 and 5, fix marker 7 and
    // pair 8, 9 give the table 0, 1, 0, 0, 2, 0, 3, 4, 5.
    int next = 1;
    number(realMarkers, table, next);
    number(globalDirectionMarkers, table, next);
    number(fixMarkers, table, next);
    number(doubleMarkers, table, next);
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        const KhPDDArtificialMarker* pair = artificialMarkers[i];
        if (!pair)
            continue;
        if (pair->id >= 1 && pair->id <= size)
            table[pair->id - 1] = next;
        ++next;
        // The second point takes the number right after the first, so each pair uses two.
        if (pair->secondId >= 1 && pair->secondId <= size)
            table[pair->secondId - 1] = next;
        ++next;
    }
}

KtDArray<int> KhProbDefData::renumberMarkersConsecutively() {
    KtDArray<int> table;
    // The table must be complete before any id changes, as it is indexed by the old ids. It is
    // returned so that a caller can map ids it holds itself.
    consecutiveMarkerIds(table);
    renumberMarkers(table);
    return table;
}

KtDArray<int> KhProbDefData::renumberSysVarsConsecutively() {
    const int size = maxSysVarId();
    KtDArray<int> table;
    if (size > 0)
        table.resize(size, 0);
    int next = 1;
    for (int i = 0; i < sysVars.count(); ++i) {
        KhPDDSysVar* var = sysVars[i];
        if (!var)
            continue;
        if (var->id >= 1 && var->id <= size)
            table[var->id - 1] = next;
        // The table entry is set just before, while the record still has its old id. Unlike a
        // marker, a variable whose old id lies outside the table is given a new id too.
        var->id = next++;
    }
    // Mappings refer to variables by id, so the bodies must be taken through the same table.
    // Variables 3 and 7 become 1 and 2, with entries 1 in slot 2 and 2 in slot 6.
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (bodyMaps[i])
            bodyMaps[i]->renumberSysVars(table);
    }
    return table;
}
