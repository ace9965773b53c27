// SysVar and SysVarList: the edited system variables. A SysVar is a limits record of the limits
// file joined with the name and description the editor shows; the list is indexed by id, with
// element 0 never a variable and free slots holding id 0.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtNullable.h"
#include "toolkit/KtStr.h"

class SysVar : public KhSysVarLimit {
public:
    KtStr name;        // null when none
    KtStr description; // null when none
    bool committed = true; // false for a variable an edit dialog made and has not applied

    SysVar() = default;
    SysVar(const SysVar& other);
    // Single variables come from the limit records' pool; the table constructs its elements in
    // place.
    using KhSysVarLimit::operator new;
    using KhSysVarLimit::operator delete;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    SysVar& operator=(const SysVar& other);

    // The eight limit fields (id included) from a limits record; committed becomes true, name
    // and description stay.
    void assignLimit(const KhSysVarLimit& limit);
    bool isValid() const { return id > 0; }

    // The optional weights; a null weight is a clear given-flag with value 0.
    KtNullable<float> upperLimitWeight() const;
    KtNullable<float> lowerLimitWeight() const;
    void setUpperLimitWeight(const KtNullable<float>& w);
    void setLowerLimitWeight(const KtNullable<float>& w);

    std::ostream& printOn(std::ostream& os) const;

private:
    void _copyLimit(const KhSysVarLimit& limit);
};

class SysVarList : public KtDArray<SysVar> {
public:
    // One element, element 0, default.
    SysVarList();
    SysVarList(const SysVarList& other) = default;
    SysVarList& operator=(const SysVarList& other);

    // 0 <= id < element count and the element is in use.
    bool isValid(int id) const;
    // The caller guarantees 0 <= id < element count (checked in debug builds).
    SysVar& operator[](int id);
    const SysVar& operator[](int id) const;

    int highestId() const;
    // The first id from 1 up not in use; the element count when all are.
    int firstUnusedId() const;
    int count() const; // ids in use
    int elementCount() const { return KtDArray<SysVar>::count(); }
    bool hasGap() const;
    // Grows the table to id + 1 elements when needed, then sets the element's id.
    void ensure(int id);
    // Frees the slot of an id in use; the table never shrinks.
    void remove(int id);
    // A new limits set (the caller owns it) with a copy of the limit fields of every id in use,
    // ascending.
    KhSysVarLimits* limitsList() const;

    std::ostream& printOn(std::ostream& os) const;
};
