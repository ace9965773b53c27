// The body definition in memory: records, copying and comparison, queries, id checks,
// editing, validation and the comparison with the problem definition.
#include "probdata/KhBodyDefData.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "probdata/KhPDDBodyMap.h"
#include "probdata/KhProbDefData.h"
#include "toolkit/KtMessageList.h"

const char* const KhBodyDefData::kMagic = "Kyn Model File";

namespace {

// Counts the filled slots only. checkAgainstBodyDef and compareBodyCount use it on the problem
// definition's arrays, whose null entries stand for nothing.
template <class T> int nonNullCount(const KtDArray<T*>& items) {
    int n = 0;
    for (int i = 0; i < items.count(); ++i)
        if (items[i])
            ++n;
    return n;
}

// Gives -1, 0 or 1 by comparing rather than subtracting, so even extreme counts cannot overflow.
int sign(int a, int b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The four marker kinds that take part in ids, counts and the file, in id order.
struct FileKinds {
    // Pointers into the body definition that fileKinds was given, so this must not outlive that
    // object. The order carries meaning: markerIdsConsecutive expects ids to run on from each kind
    // to the next.
    const KtDArray<KhBDMarker*>* kinds[4];
    const KtDArray<KhBDMarker*>* operator[](int k) const { return kinds[k]; }
};

FileKinds fileKinds(const KhBodyDefData& d) {
    return FileKinds{{&d.realMarkers, &d.fixedMarkers, &d.doubleMarkers, &d.artificialMarkers}};
}

// An empty array fails here, whereas consecutive accepts one. markerIdsStartAtOne therefore skips
// empty kinds before it asks.
bool startsAtOne(const KtDArray<KhBDMarker*>& markers) {
    return markers.count() > 0 && markers[0] && markers[0]->id == 1;
}

// Accepts any starting id: 4, 5, 6 passes, while 4, 6 fails because slot 1 should hold 4 + 1. An
// empty slot fails as well, so after a true result on a non-empty array each entry can be
// dereferenced.
bool consecutive(const KtDArray<KhBDMarker*>& markers) {
    if (markers.count() == 0)
        return true;
    if (!markers[0])
        return false;
    int first = markers[0]->id;
    for (int i = 1; i < markers.count(); ++i)
        if (!markers[i] || markers[i]->id != first + i)
            return false;
    return true;
}

void deleteMarkers(KtDArray<KhBDMarker*>& markers) {
    markers.deleteAll();
}

void copyMarkers(KtDArray<KhBDMarker*>& to, const KtDArray<KhBDMarker*>& from) {
    // Setting an array from itself must stop here, since deleteAll would destroy the source before
    // it is copied.
    if (&to == &from)
        return;
    to.deleteAll();
    to.copyDeep(from);
}

// Deletes the markers whose ids `remove` accepts and closes the gaps, order kept.
template <class Pred> void removeWhere(KtDArray<KhBDMarker*>& markers, Pred remove) {
    // `kept` is the next slot to write and never passes `i`, so no unread entry is overwritten.
    // Removing id 2 from 1, 2, 3, 4 moves 3 to slot 1 and 4 to slot 2, leaving kept at 3. Empty
    // slots are kept as they are.
    int kept = 0;
    for (int i = 0; i < markers.count(); ++i) {
        KhBDMarker* m = markers[i];
        if (m && remove(*m)) {
            delete m;
            continue;
        }
        markers[kept++] = m;
    }
    // The slots cut off hold only pointers that were already moved forward or deleted, so no
    // marker is lost with them.
    markers.resize(kept);
}

// Comparison callback for the sort in renumberMarkers. The arguments point at array slots, not at
// markers, hence the double pointers.
int compareIds(KhBDMarker** a, KhBDMarker** b) {
    // Empty slots sort first; they never occur in a loaded body definition.
    long long ia = *a ? (*a)->id : -(1LL << 40);
    long long ib = *b ? (*b)->id : -(1LL << 40);
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

} // namespace

// ---- Records ----

bool KhBDMarker::operator==(const KhBDMarker& other) const {
    return id == other.id && x == other.x && y == other.y && z == other.z;
}

bool KhBDBody::operator==(const KhBDBody& other) const {
    if (name != other.name)
        return false;
    for (int i = 0; i < 16; ++i) {
        double difference = base.m[i] - other.base.m[i];
        // Written as a negated "less than" so that a NaN difference also counts as unequal. The
        // tolerance makes equality non-transitive: elements 0, 0.0004 and 0.0008 match pairwise
        // between neighbours, but the first and last do not match.
        if (!(std::fabs(difference) < 0.0005))
            return false;
    }
    // Unlike the matrix, the type vector gets no tolerance, so a length that changes by rounding
    // alone makes the bodies differ.
    if (typeOneLength != other.typeOneLength)
        return false;
    for (int i = 0; i < 3; ++i)
        if (typeOneDirection[i] != other.typeOneDirection[i])
            return false;
    return true;
}

int KhGraphicsIdForBodyName(const KtStr& name, const KtDArray<KhPDDBodyMap*>& bodies) {
    if (name.isNull())
        return -1;
    for (int i = 0; i < bodies.count(); ++i) {
        const KhPDDBodyMap* body = bodies[i];
        // Null entries and unnamed bodies are passed over before the comparison. When two names
        // differ only in letter case, the earlier body wins.
        if (body && !body->name.isNull() && body->name.compareNoCase(name.chars()) == 0)
            return body->graphicsId;
    }
    return -1;
}

// ---- Lifecycle ----

KhBodyDefData::KhBodyDefData() : probDef(nullptr), numCameras(0), mismatchIsError(true) {}

// The members need starting values because _copyFrom leaves mismatchIsError alone. The include
// list starts empty, as _copyFrom requires.
KhBodyDefData::KhBodyDefData(const KhBodyDefData& other)
    : probDef(nullptr), numCameras(0), mismatchIsError(true) {
    _copyFrom(other);
}

KhBodyDefData& KhBodyDefData::operator=(const KhBodyDefData& other) {
    // Without this test, assigning an object to itself would clear the very data about to be
    // copied.
    if (this != &other) {
        clear();
        _copyFrom(other);
    }
    return *this;
}

KhBodyDefData::~KhBodyDefData() {
    clear();
}

// Expects the target to be empty of include entries, because it appends to that list; operator=
// calls clear first for this reason. The probDef pointer is shared, not duplicated, so both
// objects then refer to the same problem definition.
void KhBodyDefData::_copyFrom(const KhBodyDefData& other) {
    probDef = other.probDef;
    numCameras = other.numCameras;
    bodies.copyDeep(other.bodies);
    realMarkers.copyDeep(other.realMarkers);
    auxMarkers.copyDeep(other.auxMarkers);
    fixedMarkers.copyDeep(other.fixedMarkers);
    doubleMarkers.copyDeep(other.doubleMarkers);
    artificialMarkers.copyDeep(other.artificialMarkers);
    KtDLListReadCursor cursor(other.includes);
    for (; !cursor.atEnd(); cursor.next()) {
        // The list stores each pointer in a holder of its own, so the cursor yields the address of
        // a pointer. A null entry is copied as null, which keeps the positions and the count the
        // same.
        const KhBodyDefInclude* entry = *static_cast<KhBodyDefInclude* const*>(cursor.data());
        includes.append(entry ? new KhBodyDefInclude(*entry) : nullptr);
    }
}

void KhBodyDefData::clear() {
    bodies.deleteAll();
    deleteMarkers(realMarkers);
    deleteMarkers(auxMarkers);
    deleteMarkers(fixedMarkers);
    deleteMarkers(doubleMarkers);
    deleteMarkers(artificialMarkers);
    clearIncludes();
}

bool KhBodyDefData::operator==(const KhBodyDefData& other) const {
    if (this == &other)
        return true;
    if (bodies.count() != other.bodies.count())
        return false;
    for (int i = 0; i < bodies.count(); ++i) {
        const KhBDBody* a = bodies[i];
        const KhBDBody* b = other.bodies[i];
        // If either slot is empty, the pointers themselves are compared, so two empty slots match
        // and one empty slot does not. Bodies are compared position by position, so the same
        // bodies in another order are unequal.
        if (!a || !b ? a != b : !(*a == *b))
            return false;
    }
    FileKinds kinds = fileKinds(*this);
    FileKinds theirs = fileKinds(other);
    for (int k = 0; k < 4; ++k) {
        const KtDArray<KhBDMarker*>& a = *kinds[k];
        const KtDArray<KhBDMarker*>& b = *theirs[k];
        if (a.count() != b.count())
            return false;
        for (int i = 0; i < a.count(); ++i)
            if (!a[i] || !b[i] ? a[i] != b[i] : !(*a[i] == *b[i]))
                return false;
    }
    if (includes.count() != other.includes.count())
        return false;
    // The counts are already known to be equal, so both cursors reach their ends together and no
    // trailing entry is left uncompared.
    KtDLListReadCursor a(includes), b(other.includes);
    for (; !a.atEnd() && !b.atEnd(); a.next(), b.next()) {
        const KhBodyDefInclude* x = *static_cast<KhBodyDefInclude* const*>(a.data());
        const KhBodyDefInclude* y = *static_cast<KhBodyDefInclude* const*>(b.data());
        if (!x || !y) {
            if (x != y)
                return false;
            continue;
        }
        if (x->fileName != y->fileName || x->bodyNameSuffix != y->bodyNameSuffix)
            return false;
    }
    return true;
}

// ---- Queries ----

KhBDBody* KhBodyDefData::findBody(const char* name) {
    // Forwards to the const search so there is one implementation. Casting the const away is valid
    // because this overload is called on a non-const object.
    return const_cast<KhBDBody*>(static_cast<const KhBodyDefData*>(this)->findBody(name));
}

const KhBDBody* KhBodyDefData::findBody(const char* name) const {
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->name == name)
            return bodies[i];
    return nullptr;
}

// Searches real, fixed, double and then artificial markers, so with a repeated id the earliest
// kind wins. auxMarkers is not searched. The result points at the stored marker: changing it
// changes this object, and it dangles once that marker is removed.
KhBDMarker* KhBodyDefData::findMarker(int id) const {
    FileKinds kinds = fileKinds(*this);
    for (int k = 0; k < 4; ++k) {
        const KtDArray<KhBDMarker*>& markers = *kinds[k];
        for (int i = 0; i < markers.count(); ++i)
            if (markers[i] && markers[i]->id == id)
                return markers[i];
    }
    return nullptr;
}

// Counts slots, including any empty ones. An artificial pair adds two, since each of its markers
// has its own entry.
int KhBodyDefData::markerCount() const {
    return realMarkers.count() + fixedMarkers.count() + doubleMarkers.count() +
           artificialMarkers.count();
}

int KhBodyDefData::highestMarkerId() const {
    bool found = false;
    int highest = 0;
    FileKinds kinds = fileKinds(*this);
    for (int k = 0; k < 4; ++k) {
        const KtDArray<KhBDMarker*>& markers = *kinds[k];
        for (int i = 0; i < markers.count(); ++i) {
            if (!markers[i])
                continue;
            // `found` lets the first marker set the value whatever its sign: ids -5 and -3 give -3
            // rather than the initial 0. Without markers the result is 0.
            if (!found || markers[i]->id > highest)
                highest = markers[i]->id;
            found = true;
        }
    }
    return highest;
}

// Goes by position, not by size, so this equals the highest real id only while the array is in id
// order. Gives 0 when there is no last marker.
int KhBodyDefData::lastRealMarkerId() const {
    int n = realMarkers.count();
    return n > 0 && realMarkers[n - 1] ? realMarkers[n - 1]->id : 0;
}

int KhBodyDefData::compareMarkerCount(const KhProbDefData& def) const {
    // Negative when the body definition has fewer markers than the problem definition: 10 against
    // 12 gives -1.
    return sign(markerCount(), def.markerCount());
}

int KhBodyDefData::compareMarkerCount() const {
    // Without a problem definition, the comparison runs against a default-constructed one.
    KhProbDefData none;
    return compareMarkerCount(probDef ? *probDef : none);
}

int KhBodyDefData::compareBodyCount(const KhProbDefData& def) const {
    return sign(bodies.count(), nonNullCount(def.bodyMaps));
}

int KhBodyDefData::compareBodyCount() const {
    KhProbDefData none;
    return compareBodyCount(probDef ? *probDef : none);
}

// Includes auxMarkers, unlike markerCount, so an object holding nothing but auxiliary markers is
// not reported as empty.
bool KhBodyDefData::hasNoBodiesOrMarkers() const {
    return bodies.count() == 0 && realMarkers.count() == 0 && auxMarkers.count() == 0 &&
           fixedMarkers.count() == 0 && doubleMarkers.count() == 0 &&
           artificialMarkers.count() == 0;
}

bool KhBodyDefData::isEmpty() const {
    return includes.count() == 0 && hasNoBodiesOrMarkers();
}

// A body may be listed more than once. For names A, B, A, A the group of A is 0, 2, 3: body 0 adds
// 0, 2, 3, body 2 adds 2, 3, and body 3, the last of its name, adds nothing. The result is 0, 2,
// 3, 2, 3, so its count is good for a test against zero but not for the number of duplicates.
KtList<KhBDBody*> KhBodyDefData::duplicateBodies() const {
    // The indices of the bodies of each name, in body order (the null name is a name of its
    // own), so that each body meets only the later bodies of its own name.
    std::map<std::pair<bool, std::string>, std::vector<int>> byName;
    std::vector<const std::vector<int>*> group(size_t(bodies.count()), nullptr);
    std::vector<size_t> position(size_t(bodies.count()), 0);
    for (int i = 0; i < bodies.count(); ++i) {
        if (!bodies[i])
            continue;
        const KtStr& name = bodies[i]->name;
        std::vector<int>& indices =
            byName[{name.isNull(), name.isNull() ? std::string() : std::string(name.chars())}];
        position[size_t(i)] = indices.size();
        indices.push_back(i);
        // The stored address stays valid while further names are added, because std::map does not
        // move its elements on insertion.
        group[size_t(i)] = &indices;
    }
    KtList<KhBDBody*> duplicates;
    for (int i = 0; i < bodies.count(); ++i) {
        if (!group[size_t(i)])
            continue;
        const std::vector<int>& later = *group[size_t(i)];
        if (position[size_t(i)] + 1 == later.size())
            continue;
        duplicates.append(bodies[i]);
        for (size_t k = position[size_t(i)] + 1; k < later.size(); ++k)
            duplicates.append(bodies[later[k]]);
    }
    return duplicates;
}

// ---- Id checks ----

bool KhBodyDefData::markerIdsStartAtOne() const {
    FileKinds kinds = fileKinds(*this);
    for (int k = 0; k < 4; ++k)
        if (kinds[k]->count() > 0)
            return startsAtOne(*kinds[k]);
    return true;
}

bool KhBodyDefData::markerIdsConsecutive() const {
    FileKinds kinds = fileKinds(*this);
    int last = 0;
    for (int k = 0; k < 4; ++k) {
        const KtDArray<KhBDMarker*>& markers = *kinds[k];
        if (markers.count() == 0)
            continue;
        if (!consecutive(markers))
            return false;
        // `last` carries over empty kinds: real 1 to 3 and double 4 to 5 pass with no fixed
        // markers between. Real markers may start at any id here, which is why validate tests the
        // start separately. If there are no real markers, `last` is still 0 and the first kind
        // present must begin at 1.
        if (k > 0 && markers[0]->id != last + 1)
            return false;
        last = markers[markers.count() - 1]->id;
    }
    return true;
}

bool KhBodyDefData::realIdsStartAtOne() const {
    return startsAtOne(realMarkers);
}
bool KhBodyDefData::fixedIdsStartAtOne() const {
    return startsAtOne(fixedMarkers);
}
bool KhBodyDefData::doubleIdsStartAtOne() const {
    return startsAtOne(doubleMarkers);
}
bool KhBodyDefData::artificialIdsStartAtOne() const {
    return startsAtOne(artificialMarkers);
}
bool KhBodyDefData::realIdsConsecutive() const {
    return consecutive(realMarkers);
}
bool KhBodyDefData::fixedIdsConsecutive() const {
    return consecutive(fixedMarkers);
}
bool KhBodyDefData::doubleIdsConsecutive() const {
    return consecutive(doubleMarkers);
}
bool KhBodyDefData::artificialIdsConsecutive() const {
    return consecutive(artificialMarkers);
}

// ---- Editing ----

void KhBodyDefData::setBodies(const KtDArray<KhBDBody*>& from) {
    // The caller may pass this object's own array; deleting its bodies first would leave nothing
    // to copy.
    if (&from == &bodies)
        return;
    bodies.deleteAll();
    bodies.copyDeep(from);
}

// The bodies pointed to must not belong to this object, because its own are deleted before the
// copying starts. Empty slots stay empty, so indices match those of the source.
void KhBodyDefData::setBodies(const KtDArray<const KhBDBody*>& from) {
    bodies.deleteAll();
    bodies.resize(from.count());
    for (int i = 0; i < from.count(); ++i)
        bodies[i] = from[i] ? new KhBDBody(*from[i]) : nullptr;
}

// Accepts a name that is already present; duplicateBodies and validate are what detect it.
void KhBodyDefData::addBody(const KhBDBody& body) {
    bodies.append(new KhBDBody(body));
}

// Closes the gaps in place, keeping the order of the remaining bodies. All bodies with a listed
// name go, names without a match are ignored, and markers are left alone.
void KhBodyDefData::removeBodies(const KtArray<KtStr>& names) {
    int kept = 0;
    for (int i = 0; i < bodies.count(); ++i) {
        KhBDBody* body = bodies[i];
        bool remove = false;
        for (int n = 0; body && n < names.count() && !remove; ++n)
            remove = body->name == names[n];
        if (remove) {
            delete body;
            continue;
        }
        bodies[kept++] = body;
    }
    bodies.resize(kept);
}

void KhBodyDefData::setRealMarkers(const KtDArray<KhBDMarker*>& markers) {
    copyMarkers(realMarkers, markers);
}
void KhBodyDefData::setAuxMarkers(const KtDArray<KhBDMarker*>& markers) {
    copyMarkers(auxMarkers, markers);
}
void KhBodyDefData::setFixedMarkers(const KtDArray<KhBDMarker*>& markers) {
    copyMarkers(fixedMarkers, markers);
}
void KhBodyDefData::setDoubleMarkers(const KtDArray<KhBDMarker*>& markers) {
    copyMarkers(doubleMarkers, markers);
}
void KhBodyDefData::setArtificialMarkers(const KtDArray<KhBDMarker*>& markers) {
    copyMarkers(artificialMarkers, markers);
}

void KhBodyDefData::clearFixedMarkers() {
    deleteMarkers(fixedMarkers);
}

void KhBodyDefData::clearDoubleMarkers() {
    deleteMarkers(doubleMarkers);
}

void KhBodyDefData::addRealMarker(const KhBDMarker& marker) {
    realMarkers.append(new KhBDMarker(marker));
}

void KhBodyDefData::addAuxMarker(const KhBDMarker& marker) {
    auxMarkers.append(new KhBDMarker(marker));
}

// Appends both markers together so that the array keeps two entries per pair, which
// checkAgainstBodyDef counts on.
void KhBodyDefData::addArtificialPair(const KhBDMarker& first, const KhBDMarker& second) {
    artificialMarkers.append(new KhBDMarker(first));
    artificialMarkers.append(new KhBDMarker(second));
}

// Relies on real markers being in id order. With real 1, 2, 3 and fixed 4, inserting id 2 gives
// real 1, 2, 3, 4, where the old 2 and 3 are now 3 and 4, and fixed 5. auxMarkers keeps its ids.
void KhBodyDefData::insertRealMarker(const KhBDMarker& marker) {
    int at = realMarkers.count();
    for (int i = 0; i < realMarkers.count(); ++i) {
        if (realMarkers[i] && realMarkers[i]->id >= marker.id) {
            at = i;
            break;
        }
    }
    for (int i = at; i < realMarkers.count(); ++i)
        if (realMarkers[i])
            ++realMarkers[i]->id;
    realMarkers.append(nullptr);
    // Moves entries from the back so that each is copied before its slot is overwritten; the empty
    // slot just appended takes the last one.
    for (int i = realMarkers.count() - 1; i > at; --i)
        realMarkers[i] = realMarkers[i - 1];
    realMarkers[at] = new KhBDMarker(marker);
    KtDArray<KhBDMarker*>* later[] = {&fixedMarkers, &doubleMarkers, &artificialMarkers};
    // Runs even when the new marker goes at the end: with real 1 to 3 and fixed 4, adding real 4
    // must push the fixed marker to 5.
    for (KtDArray<KhBDMarker*>* markers : later)
        for (int i = 0; i < markers->count(); ++i)
            if ((*markers)[i])
                ++(*markers)[i]->id;
}

void KhBodyDefData::removeLastRealMarker() {
    int n = realMarkers.count();
    if (n == 0)
        return;
    delete realMarkers[n - 1];
    realMarkers.resize(n - 1);
}

// Removes the first match only and leaves the other ids as they are, so unlike insertRealMarker it
// does not shift the numbering. Removing 2 from 1, 2, 3 leaves 1, 3, which markerIdsConsecutive
// rejects.
void KhBodyDefData::removeRealMarker(int id) {
    for (int i = 0; i < realMarkers.count(); ++i) {
        if (realMarkers[i] && realMarkers[i]->id == id) {
            delete realMarkers[i];
            for (int j = i + 1; j < realMarkers.count(); ++j)
                realMarkers[j - 1] = realMarkers[j];
            realMarkers.resize(realMarkers.count() - 1);
            return;
        }
    }
}

void KhBodyDefData::removeMarkers(const KtArray<int>& ids) {
    // A set makes repeated ids in the list harmless and keeps the lookup cheap for every marker
    // tested.
    std::set<int> gone;
    for (int i = 0; i < ids.count(); ++i)
        gone.insert(ids[i]);
    auto inList = [&gone](const KhBDMarker& m) { return gone.count(m.id) != 0; };
    removeWhere(realMarkers, inList);
    removeWhere(auxMarkers, inList);
    removeWhere(fixedMarkers, inList);
    removeWhere(doubleMarkers, inList);
    removeWhere(artificialMarkers, inList);
}

void KhBodyDefData::renumberMarkers(const KtArray<int>& newIds) {
    KtDArray<KhBDMarker*>* all[] = {&realMarkers, &auxMarkers, &fixedMarkers, &doubleMarkers,
                                    &artificialMarkers};
    for (KtDArray<KhBDMarker*>* markers : all) {
        for (int i = 0; i < markers->count(); ++i) {
            KhBDMarker* m = (*markers)[i];
            // Each marker is translated once from its old id, so swaps cannot interfere. With
            // newIds 3, 1, 2, the ids 1, 2, 3 become 3, 1, 2.
            if (m && m->id >= 1 && m->id <= newIds.count())
                m->id = newIds[m->id - 1];
        }
        // Restores id order, which insertRealMarker and the consecutive checks depend on. Sorting
        // stays within one array, so a marker never changes kind even if its new id falls in
        // another kind's range.
        markers->sort(compareIds);
    }
}

void KhBodyDefData::clearIncludes() {
    while (includes.count() > 0) {
        // The list holds a heap copy of each pointer; both it and the entry go.
        auto* holder = static_cast<KhBodyDefInclude**>(includes.removeAt(includes.count() - 1));
        delete *holder;
        delete holder;
    }
}

void KhBodyDefData::appendIncludeSuffix(const KtStr& text) {
    KtDLListReadCursor cursor(includes);
    for (; !cursor.atEnd(); cursor.next()) {
        KhBodyDefInclude* entry = *static_cast<KhBodyDefInclude**>(cursor.data());
        // A null suffix is replaced by the text, and an existing one is extended at its end: "_a"
        // followed by "_b" gives "_a_b".
        if (entry)
            entry->bodyNameSuffix =
                entry->bodyNameSuffix.isNull() ? text : entry->bodyNameSuffix + text;
    }
}

// ---- Checks that report ----

void KhBodyDefData::checkRealMarkerIds(KtMessageList* list) const {
    for (int i = 0; i < realMarkers.count(); ++i) {
        const KhBDMarker* m = realMarkers[i];
        if (m && m->id <= 0) {
            KtAddError(KtListOrDefault(list),
                       KtStr("Invalid marker ID: ").appendFormat("%d", m->id));
            // Stops after one message, however many more ids are invalid.
            return;
        }
    }
}

void KhBodyDefData::validate() const {
    KhProbDefData none;
    const KhProbDefData& def = probDef ? *probDef : none;
    // At most one error is reported, the first in this order. The start test comes before the
    // consecutive test, which alone would accept real ids beginning at 5.
    if (duplicateBodies().count() != 0)
        KtReportError("There are duplicate body names in the bodydef.");
    else if (compareBodyCount(def) != 0)
        KtReportError("The number of bodies in the bodydef does not match the problem definition.");
    else if (!markerIdsStartAtOne())
        KtReportError("The marker ids do not start at 1 in the bodydef.");
    else if (!markerIdsConsecutive())
        KtReportError("The markers are not consecutively numbered in the bodydef.");
    else if (compareMarkerCount(def) != 0)
        KtReportError(
            "The number of markers in the bodydef does not match the problem definition.");
}

bool KhProbDefData::checkAgainstBodyDef(const KhBodyDefData& bodyDef, KtMessageList* list) const {
    list = KtListOrDefault(list);
    // Each row pairs the problem definition's count with the body definition's. The problem
    // definition has one artificial entry per pair and the body definition two, so 3 pairs must
    // meet 6 entries.
    const struct {
        const char* word;
        int here;
        int there;
    } kinds[] = {
        {"real", nonNullCount(realMarkers), bodyDef.realMarkers.count()},
        {"fix", nonNullCount(fixMarkers), bodyDef.fixedMarkers.count()},
        {"double", nonNullCount(doubleMarkers), bodyDef.doubleMarkers.count()},
        {"artificial", 2 * nonNullCount(artificialMarkers), bodyDef.artificialMarkers.count()},
    };
    bool first = true;
    for (const auto& kind : kinds) {
        if (kind.here != kind.there) {
            // Only the first row, the real markers, gets the extra message with both numbers. Real
            // counts of 10 and 12 thus give two errors, while a mismatch in a later kind gives
            // just the general one.
            if (first)
                KtAddError(list, KtStr("The problem definition has ")
                                     .appendFormat("%d real markers, but the body definition has "
                                                   "%d.",
                                                   kind.here, kind.there));
            KtAddError(list, KtStr("The number of ") + kind.word +
                                 " markers in the problem definition and body definition do not "
                                 "match.");
            return false;
        }
        first = false;
    }
    // The name check runs one way: each body of the problem definition must occur in the body
    // definition, but additional bodies there are not reported.
    std::set<KtStr> names;
    for (int i = 0; i < bodyDef.bodies.count(); ++i)
        if (bodyDef.bodies[i] && !bodyDef.bodies[i]->name.isNull())
            names.insert(bodyDef.bodies[i]->name);
    for (int i = 0; i < bodyMaps.count(); ++i) {
        const KhPDDBodyMap* body = bodyMaps[i];
        if (!body)
            continue;
        // A body without a name counts as missing, since null names were kept out of the set, and
        // it appears in the message as an empty pair of quotes. The first missing body ends the
        // check.
        if (body->name.isNull() || names.count(body->name) == 0) {
            KtAddError(list, KtStr("Body \"") + (body->name.isNull() ? KtStr("") : body->name) +
                                 "\" is in the problem definition but not in the body "
                                 "definition.");
            return false;
        }
    }
    return true;
}
