/*
 * Holds the editor's system variables and the table that indexes them by id. Copying, assigning
 * and taking over a limits record go through _copyLimit, so a weight without its given-flag is
 * stored as 0 whichever way it arrives. A table element is in use when its id is above 0, and the
 * searches start at 1 to pass over element 0. For an id beyond the table, ensure must come before
 * operator[], which only asserts the range and never grows it.
 */
#include "editor/SysVar.h"

#include <cassert>
#include <ostream>

// The base is default-built and then filled by _copyLimit instead of being copied directly; a
// direct copy could carry over a stale weight whose given-flag is clear.
SysVar::SysVar(const SysVar& other)
    : KhSysVarLimit(), name(other.name), description(other.description),
      committed(other.committed) {
    _copyLimit(other);
}

SysVar& SysVar::operator=(const SysVar& other) {
    if (this == &other)
        return *this;
    _copyLimit(other);
    name = other.name;
    description = other.description;
    committed = other.committed;
    return *this;
}

void SysVar::assignLimit(const KhSysVarLimit& limit) {
    _copyLimit(limit);
    committed = true;
}

// Copies the limit fields; a weight that is not given is stored as 0, so that a null weight
// stays null with no stale value behind it.
void SysVar::_copyLimit(const KhSysVarLimit& limit) {
    id = limit.id;
    mode = limit.mode;
    upper = limit.upper;
    upperWeightGiven = limit.upperWeightGiven;
    upperWeight = limit.upperWeightGiven ? limit.upperWeight : 0.0f;
    lower = limit.lower;
    lowerWeightGiven = limit.lowerWeightGiven;
    lowerWeight = limit.lowerWeightGiven ? limit.lowerWeight : 0.0f;
    guideValue = limit.guideValue;
    guideWeight = limit.guideWeight;
}

KtNullable<float> SysVar::upperLimitWeight() const {
    return upperWeightGiven ? KtNullable<float>(upperWeight) : KtNullable<float>();
}

KtNullable<float> SysVar::lowerLimitWeight() const {
    return lowerWeightGiven ? KtNullable<float>(lowerWeight) : KtNullable<float>();
}

void SysVar::setUpperLimitWeight(const KtNullable<float>& w) {
    upperWeightGiven = !w.isNull;
    upperWeight = w.isNull ? 0.0f : w.value;
}

void SysVar::setLowerLimitWeight(const KtNullable<float>& w) {
    lowerWeightGiven = !w.isNull;
    lowerWeight = w.isNull ? 0.0f : w.value;
}

namespace {
void printQuotedOrNull(std::ostream& os, const KtStr& text) {
    if (text.isNull())
        os << "NULL";
    else
        os << '"' << text.chars() << '"';
}
} // namespace

std::ostream& SysVar::printOn(std::ostream& os) const {
    os << "class SysVar {\n";
    os << "\tname: ";
    printQuotedOrNull(os, name);
    os << "\tdescription: ";
    printQuotedOrNull(os, description);
    os << "\n";
    os << "\tid: " << id << "\n";
    os << "\tmode: ";
    // A mode outside 0 to 3 leaves the rest of the line blank. The limit weights are not printed
    // in any mode.
    switch (mode) {
    case 0:
        os << "No Limits";
        break;
    case 1:
        os << "Upper Limit\n\tupper limit: " << upper;
        break;
    case 2:
        os << "Lower Limit\n\tlower limit: " << lower;
        break;
    case 3:
        os << "Both Limits\n\tupper limit: " << upper << "\tlower limit: " << lower;
        break;
    default:
        break;
    }
    os << "\n}\n";
    os.flush();
    return os;
}

SysVarList::SysVarList() {
    KtDArray<SysVar>::resize(1);
}

SysVarList& SysVarList::operator=(const SysVarList& other) {
    KtDArray<SysVar>::operator=(other);
    return *this;
}

// The range tests come first, so that an id outside the table answers false without the element
// being touched.
bool SysVarList::isValid(int id) const {
    return id >= 0 && id < elementCount() && KtDArray<SysVar>::operator[](id).isValid();
}

SysVar& SysVarList::operator[](int id) {
    assert(id >= 0 && id < elementCount());
    return KtDArray<SysVar>::operator[](id);
}

const SysVar& SysVarList::operator[](int id) const {
    assert(id >= 0 && id < elementCount());
    return KtDArray<SysVar>::operator[](id);
}

// Returns 0 when no id is in use, which makes loops from 1 up to the result run zero times.
int SysVarList::highestId() const {
    for (int i = elementCount() - 1; i >= 1; --i)
        if ((*this)[i].isValid())
            return i;
    return 0;
}

// With ids 1, 2 and 4 in use in a table of 5 elements this gives 3; with 1, 2 and 3 in use in a
// table of 4 it gives 4, the next id to append.
int SysVarList::firstUnusedId() const {
    for (int i = 1; i < elementCount(); ++i)
        if (!(*this)[i].isValid())
            return i;
    return elementCount();
}

int SysVarList::count() const {
    int n = 0;
    for (int i = 1; i < elementCount(); ++i)
        if ((*this)[i].isValid())
            ++n;
    return n;
}

// A free slot at the end counts as a gap too: freeing id 3 of 1, 2, 3 leaves 4 elements and a
// first unused id of 3.
bool SysVarList::hasGap() const {
    return firstUnusedId() < elementCount();
}

// Only the id is written here, so the other fields of an existing element keep their values. A
// negative id is ignored.
void SysVarList::ensure(int id) {
    if (id < 0)
        return;
    if (id >= elementCount())
        KtDArray<SysVar>::resize(id + 1);
    (*this)[id].id = id;
}

void SysVarList::remove(int id) {
    if (id < 0 || id >= elementCount() || (*this)[id].id == 0)
        return;
    (*this)[id] = SysVar();
}

KhSysVarLimits* SysVarList::limitsList() const {
    KhSysVarLimits* limits = new KhSysVarLimits;
    const int highest = highestId();
    for (int i = 1; i <= highest; ++i)
        if ((*this)[i].isValid())
            limits->addLimit((*this)[i]);
    return limits;
}

std::ostream& SysVarList::printOn(std::ostream& os) const {
    os << "class SysVarList {\n";
    os.flush();
    for (int i = 1; i < elementCount(); ++i)
        (*this)[i].printOn(os);
    os << "}  /* End of class SysVarList */\n";
    os.flush();
    return os;
}
