/*
 * Manages the marker array and the ordered list of bodies of one data set: deep copying, deletion,
 * comparison, reordering and a group of read-only checks. Copy construction and assignment both go
 * through _copyFrom, which hands the work to the two setters. The checks first gather ids, numbers
 * or names into a local vector through the helpers at the top, so the sorting they do leaves the
 * stored order alone. sortBodies is the exception that rearranges the list itself, moving the same
 * body objects rather than copying them.
 */
#include "probdata/KhUnscaledData.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "toolkit/KtMessageList.h"

namespace {

// Takes a snapshot of the list's pointers, nulls included, so that callers can index the bodies,
// delete them or clear the list without a cursor standing in it. The bodies still belong to the
// list's owner.
std::vector<KhUDScalingBody*> bodyVector(const KtList<KhUDScalingBody*>& list) {
    std::vector<KhUDScalingBody*> out;
    for (KtDLListReadCursor c(list); !c.atEnd(); c.next())
        out.push_back(*static_cast<KhUDScalingBody* const*>(c.data()));
    return out;
}

// The marker ids, or the non-zero first frames, in array order.
std::vector<int> markerIds(const KtArray<KhUDMarker*>& markers) {
    std::vector<int> ids;
    for (int i = 0; i < markers.count(); ++i)
        if (markers[i])
            ids.push_back(markers[i]->id);
    return ids;
}

// A first frame of 0 marks a temporary marker in the text file. Several markers may carry it, so
// counting zeros would report false duplicates and spoil the start-at-one test.
std::vector<int> frameIds(const KtArray<KhUDMarker*>& markers) {
    std::vector<int> ids;
    for (int i = 0; i < markers.count(); ++i)
        if (markers[i] && markers[i]->firstFrame != 0)
            ids.push_back(markers[i]->firstFrame);
    return ids;
}

// Takes its argument by value because it sorts it; equal values then stand side by side, where
// adjacent_find sees them.
bool hasDuplicates(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    return std::adjacent_find(values.begin(), values.end()) != values.end();
}

// False for an empty set. Only the minimum counts: {1, 1, 5} passes, {0, 1} does not.
bool smallestIsOne(const std::vector<int>& values) {
    return !values.empty() && *std::min_element(values.begin(), values.end()) == 1;
}

// Index of the first sorted value that does not exceed its predecessor by exactly 1, or -1.
int firstGap(const std::vector<int>& sorted) {
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] != sorted[i - 1] + 1)
            return int(i);
    return -1;
}

} // namespace

KhUnscaledData::KhUnscaledData(const KhUnscaledData& other) {
    _copyFrom(other);
}

KhUnscaledData& KhUnscaledData::operator=(const KhUnscaledData& other) {
    // Without this test, self-assignment would delete the very markers and bodies it is about to
    // copy.
    if (this != &other) {
        _deleteAll();
        _copyFrom(other);
    }
    return *this;
}

KhUnscaledData::~KhUnscaledData() {
    _deleteAll();
}

void KhUnscaledData::_deleteAll() {
    markers.deleteAll();
    // The bodies are deleted before the list is cleared, since clear() drops the entries but does
    // not free what they point to.
    for (KhUDScalingBody* body : bodyVector(bodies))
        delete body;
    bodies.clear();
}

// Leaves _readMark alone, as it only has meaning during a read.
void KhUnscaledData::_copyFrom(const KhUnscaledData& other) {
    setMarkers(other);
    setBodies(other.bodies);
}

void KhUnscaledData::setMarkers(const KhUnscaledData& other) {
    if (&other == this)
        return;
    markers.deleteAll();
    // Null slots are copied as null, so count and positions match the source.
    for (int i = 0; i < other.markers.count(); ++i)
        markers.append(other.markers[i] ? other.markers[i]->clone() : nullptr);
}

void KhUnscaledData::setBodies(const KtList<KhUDScalingBody*>& list) {
    // Passing this set's own list would otherwise free the bodies before they are copied. For the
    // same reason, another list must not hold bodies owned by this set.
    if (&list == &bodies)
        return;
    for (KhUDScalingBody* body : bodyVector(bodies))
        delete body;
    bodies.clear();
    for (KhUDScalingBody* body : bodyVector(list))
        bodies.append(body ? new KhUDScalingBody(*body) : nullptr);
}

bool KhUnscaledData::operator==(const KhUnscaledData& other) const {
    if (this == &other)
        return true;
    if (markers.count() != other.markers.count())
        return false;
    // Marker order does not matter. Null slots are skipped here, though they did count in the size
    // comparison above.
    for (int i = 0; i < markers.count(); ++i) {
        const KhUDMarker* left = markers[i];
        if (!left)
            continue;
        bool found = false;
        for (int j = 0; j < other.markers.count() && !found; ++j)
            found = other.markers[j] && left->equals(*other.markers[j]);
        if (!found)
            return false;
    }
    std::vector<KhUDScalingBody*> a = bodyVector(bodies), b = bodyVector(other.bodies);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Covers two nulls as well as a shared pointer, so past this point at most one side is
        // null.
        if (a[i] == b[i])
            continue;
        if (!a[i] || !b[i] || !(*a[i] == *b[i]))
            return false;
    }
    return true;
}

// ---- Checks ----

bool KhUnscaledData::hasDuplicateMarkerIds() const {
    return hasDuplicates(markerIds(markers));
}

bool KhUnscaledData::markerIdsStartAtOne() const {
    return smallestIsOne(markerIds(markers));
}

bool KhUnscaledData::frameIdsStartAtOne() const {
    return smallestIsOne(frameIds(markers));
}

bool KhUnscaledData::hasDuplicateFrameIds() const {
    return hasDuplicates(frameIds(markers));
}

// Tests only for steps of 1, not where the ids begin: 4, 5, 6 passes, and so does a set without
// markers.
bool KhUnscaledData::markerIdsConsecutive() const {
    std::vector<int> ids = markerIds(markers);
    std::sort(ids.begin(), ids.end());
    int gap = firstGap(ids);
    if (gap < 0)
        return true;
    // For ids 1, 2, 5 the gap index is 2, and the message names 5 and 3: the id found and the one
    // expected in its place.
    std::cerr << "Gap between ids " << ids[gap] << " and " << ids[gap - 1] + 1 << "\n";
    return false;
}

bool KhUnscaledData::frameIdsConsecutive() const {
    std::vector<int> ids = frameIds(markers);
    std::sort(ids.begin(), ids.end());
    return firstGap(ids) < 0;
}

bool KhUnscaledData::hasDuplicateBodyNames() const {
    std::vector<KhUDScalingBody*> list = bodyVector(bodies);
    // Null entries must go before the names are read, as the loop below dereferences each pointer.
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    std::vector<KtStr> names;
    for (KhUDScalingBody* body : list)
        names.push_back(body->name);
    // Null names sort first and equal only each other, as KtStr equality has it.
    std::sort(names.begin(), names.end(), [](const KtStr& a, const KtStr& b) {
        if (a.isNull() || b.isNull())
            return a.isNull() && !b.isNull();
        return a < b;
    });
    for (size_t i = 1; i < names.size(); ++i)
        if (names[i] == names[i - 1])
            return true;
    return false;
}

bool KhUnscaledData::bodyNumbersStartAtOne() const {
    std::vector<int> numbers;
    for (KhUDScalingBody* body : bodyVector(bodies))
        if (body)
            numbers.push_back(body->number);
    return smallestIsOne(numbers);
}

// The numbers are sorted first, so the order of the bodies in the sequence plays no part: 2, 1, 3
// passes.
bool KhUnscaledData::bodyNumbersConsecutive() const {
    std::vector<int> numbers;
    for (KhUDScalingBody* body : bodyVector(bodies))
        if (body)
            numbers.push_back(body->number);
    std::sort(numbers.begin(), numbers.end());
    return firstGap(numbers) < 0;
}

bool KhUnscaledData::weightedBodiesPrecede() const {
    std::vector<KhUDScalingBody*> list = bodyVector(bodies);
    for (size_t i = 0; i < list.size(); ++i) {
        const KhUDScalingBody* body = list[i];
        // With orientation mode 0 the file carries no scale factors, so such a body has no
        // references to check.
        if (!body || !body->orientation || body->orientation->mode == 0)
            continue;
        for (const KhUDScaleFactor* factor : {body->factorX, body->factorY, body->factorZ}) {
            if (!factor || factor->mode != 6)
                continue;
            // The mode alone does not prove the class; a factor whose object is of another class
            // is passed over.
            const KhUDSFTwoWeightedBodies* weighted =
                dynamic_cast<const KhUDSFTwoWeightedBodies*>(factor);
            if (!weighted)
                continue;
            // Walk back from the nearest earlier body; a body that stands for body1 is not
            // also counted as body2, so one body cannot stand for both.
            bool found1 = false, found2 = false;
            // The test comes before the decrement, so the unsigned index never wraps inside the
            // loop: i = 3 visits 2, 1, 0. For i = 0 nothing is visited, and a weighted factor on
            // the first body makes the check fail.
            for (size_t j = i; j-- > 0;) {
                if (!list[j])
                    continue;
                if (!found1 && list[j]->name == weighted->body1)
                    found1 = true;
                else if (list[j]->name == weighted->body2)
                    found2 = true;
            }
            if (!found1 || !found2)
                return false;
        }
    }
    return true;
}

void KhUnscaledData::sortBodies() {
    std::vector<KhUDScalingBody*> list = bodyVector(bodies);
    // The stable sort keeps bodies with equal numbers in their present order. Nulls rank as 0, so
    // 3, null, 1 becomes null, 1, 3.
    std::stable_sort(list.begin(), list.end(), [](KhUDScalingBody* a, KhUDScalingBody* b) {
        int na = a ? a->number : 0, nb = b ? b->number : 0;
        return na < nb;
    });
    // Only the entries are dropped; the bodies live on through the pointers in the local vector
    // and are appended again in their new order.
    bodies.clear();
    for (KhUDScalingBody* body : list)
        bodies.append(body);
}
