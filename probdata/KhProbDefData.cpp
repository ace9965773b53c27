// Lifecycle, copy and comparison of the problem definition, and the marker checks.
#include "probdata/KhProbDefData.h"

#include "probdata/KhPDDReport.h"

// Holds the records of a problem definition by pointer and owns them: clear() deletes them, and
// the destructor relies on it. Copying clones the records one by one, so a copy can be changed or
// destroyed without touching its source. Comparison goes by value and by position, array after
// array and then the includes. The marker checks only push errors to the given message list, or to
// the default one; they change no marker.
const char* const KhReferenceSystemZero = "ReferenceSystemZero";
const char* const KhProbDefData::kMagic = "Kyn Problem Definition File";

void KhPDDMarker::checkId(KtMessageList* list) const {
    if (id >= 1)
        return;
    KtOSStream text;
    text << "Invalid marker ID: " << id;
    KtAddError(KtListOrDefault(list), KtStr(text.text()));
}

void KhPDDMarker::checkBody(const KhProbDefData& def, KtMessageList* list) const {
    // The reference system is accepted before the lookup because it is not among the bodies. A
    // null body name is not looked up and ends in the error.
    if (body == KhReferenceSystemZero || (!body.isNull() && def.findBodyMap(body.chars())))
        return;
    KtOSStream text;
    text << "Marker " << id << " is on body " << body << " which does not exist.";
    KtAddError(KtListOrDefault(list), KtStr(text.text()));
}

namespace {

template <class T> void deleteAll(KtDArray<T*>& array) {
    for (int i = 0; i < array.count(); ++i)
        delete array[i];
    // Dropping the freed pointers lets clear() run again, as when a cleared definition is
    // destroyed, without a double delete.
    array.resize(0);
}

// The target must own nothing, since its pointers are overwritten without being deleted. The clone
// is made as a T, so an array must hold exactly its own kind of record. Null slots stay null,
// which keeps the positions.
template <class T> void copyAll(KtDArray<T*>& to, const KtDArray<T*>& from) {
    to.resize(from.count());
    for (int i = 0; i < from.count(); ++i)
        to[i] = from[i] ? new T(*from[i]) : nullptr;
}

// Element-wise comparison of two pointer arrays with a record comparison.
template <class T, class Eq> bool equalArrays(const KtDArray<T*>& a, const KtDArray<T*>& b, Eq eq) {
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i) {
        // Two null slots match, a null and a record do not. Since slots are paired by index, the
        // same records in another order compare as different.
        if (!a[i] || !b[i]) {
            if (a[i] != b[i])
                return false;
        } else if (!eq(*a[i], *b[i])) {
            return false;
        }
    }
    return true;
}

bool sameMarker(const KhPDDMarker& a, const KhPDDMarker& b) {
    // Weights are compared exactly, with no tolerance.
    return a.id == b.id && a.weight == b.weight && a.body == b.body;
}

template <class T> bool hasAny(const KtDArray<T*>& array) {
    // Looks at the slots and not at the count, so an array of nothing but null pointers has no
    // records.
    for (int i = 0; i < array.count(); ++i) {
        if (array[i])
            return true;
    }
    return false;
}

} // namespace

KhProbDefData::KhProbDefData() = default;

KhProbDefData::KhProbDefData(const KhProbDefData& other) {
    _copyFrom(other);
}

KhProbDefData& KhProbDefData::operator=(const KhProbDefData& other) {
    // Without this test, self-assignment would delete the records before they could be copied.
    if (this != &other) {
        // Must come before _copyFrom(), which overwrites the array pointers and appends to the
        // include list: skipping it would leak the old records and keep the old includes.
        clear();
        _copyFrom(other);
    }
    return *this;
}

KhProbDefData::~KhProbDefData() {
    clear();
}

// Copies into an empty definition. Global-direction markers are carried too, so that a copy
// holds everything the original does (the include merging works on copies).
void KhProbDefData::_copyFrom(const KhProbDefData& other) {
    copyAll(sysVars, other.sysVars);
    copyAll(bodyMaps, other.bodyMaps);
    copyAll(fixMarkers, other.fixMarkers);
    copyAll(realMarkers, other.realMarkers);
    copyAll(globalDirectionMarkers, other.globalDirectionMarkers);
    copyAll(doubleMarkers, other.doubleMarkers);
    copyAll(artificialMarkers, other.artificialMarkers);
    for (KtDLListReadCursor c(other.includes); !c.atEnd(); c.next()) {
        // The list stores pointers and the cursor gives the address of the stored one, hence the
        // cast to a pointer to pointer and the extra dereference.
        const KhPDDInclude* entry = *static_cast<KhPDDInclude* const*>(c.data());
        includes.append(entry ? new KhPDDInclude(*entry) : nullptr);
    }
}

void KhProbDefData::clear() {
    deleteAll(sysVars);
    deleteAll(bodyMaps);
    deleteAll(fixMarkers);
    deleteAll(realMarkers);
    deleteAll(globalDirectionMarkers);
    deleteAll(doubleMarkers);
    deleteAll(artificialMarkers);
    clearIncludes();
}

bool KhProbDefData::operator==(const KhProbDefData& other) const {
    if (this == &other)
        return true;
    if (!equalArrays(sysVars, other.sysVars, [](const KhPDDSysVar& a, const KhPDDSysVar& b) {
            return a.id == b.id && a.description == b.description;
        }))
        return false;
    if (!equalArrays(bodyMaps, other.bodyMaps,
                     [](const KhPDDBodyMap& a, const KhPDDBodyMap& b) { return a == b; }))
        return false;
    if (!equalArrays(fixMarkers, other.fixMarkers, sameMarker))
        return false;
    if (!equalArrays(realMarkers, other.realMarkers,
                     [](const KhPDDRealMarker& a, const KhPDDRealMarker& b) {
                         return sameMarker(a, b) && a.predictionType == b.predictionType;
                     }))
        return false;
    if (!equalArrays(doubleMarkers, other.doubleMarkers,
                     [](const KhPDDDoubleMarker& a, const KhPDDDoubleMarker& b) {
                         return sameMarker(a, b) && a.doubleId == b.doubleId;
                     }))
        return false;
    if (!equalArrays(artificialMarkers, other.artificialMarkers,
                     [](const KhPDDArtificialMarker& a, const KhPDDArtificialMarker& b) {
                         return sameMarker(a, b) && a.secondId == b.secondId &&
                                a.secondBody == b.secondBody;
                     }))
        return false;
    // Global-direction markers are left out: the file has no section for them, so a definition
    // read back never holds them, and a loaded set that holds them would differ at every save.
    if (includes.count() != other.includes.count())
        return false;
    // The counts are equal here, so the two cursors reach their ends together.
    KtDLListReadCursor a(includes), b(other.includes);
    for (; !a.atEnd() && !b.atEnd(); a.next(), b.next()) {
        const KhPDDInclude* ea = *static_cast<KhPDDInclude* const*>(a.data());
        const KhPDDInclude* eb = *static_cast<KhPDDInclude* const*>(b.data());
        if (!ea || !eb) {
            if (ea != eb)
                return false;
            continue;
        }
        // The file name is not compared: the same entry may be spelt through "$NAME" or not.
        if (ea->bodyNameSuffix != eb->bodyNameSuffix || ea->bodyIdOffset != eb->bodyIdOffset ||
            ea->sysVarIdOffset != eb->sysVarIdOffset)
            return false;
    }
    return true;
}

// Includes do not count here. A definition with one include and no records is empty and
// include-only, but not blank; with no include either, it is empty and blank.
bool KhProbDefData::isEmpty() const {
    return !hasAny(sysVars) && !hasAny(bodyMaps) && !hasAny(fixMarkers) && !hasAny(realMarkers) &&
           !hasAny(globalDirectionMarkers) && !hasAny(doubleMarkers) && !hasAny(artificialMarkers);
}

bool KhProbDefData::isBlank() const {
    return isEmpty() && includes.count() == 0;
}

bool KhProbDefData::isIncludeOnly() const {
    return includes.count() > 0 && isEmpty();
}
