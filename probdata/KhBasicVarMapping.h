// KhBasicVarMapping<T>: a body transform expressed through system variables (one variable,
// none, a constant, or a constant plus weighted variables), and its problem-definition text form.
#pragma once

#include <iosfwd>
#include <set>

#include "toolkit/KtArray.h"
#include "toolkit/KtBlockPool.h"
#include "toolkit/KtList.h"

class KhStreamCursor;
class KhLineBuffer;

// One term of a linear combination: the coefficient of one system variable.
template <class T> struct KhVarMappingTermOf {
    int sysVar = 0; // id of the system variable
    T factor = T(0);

    // Terms are list elements, made and freed one by one in large numbers: small blocks from a
    // pool.
    static void* operator new(size_t size) { return KtSmallBlocks::allocate(size); }
    static void operator delete(void* term, size_t size) { KtSmallBlocks::release(term, size); }
};

// The term of the float mappings of the problem definition.
using KhVarMappingTerm = KhVarMappingTermOf<float>;

// A mapping's code says what drives the transform: 1 or more is the id of the one system
// variable, 0 is nothing, -1 is the constant alone and -(n + 1) the constant plus n terms.
// The mapping owns its term records; copies copy the terms.
template <class T> class KhBasicVarMapping {
public:
    using Term = KhVarMappingTermOf<T>;

    int code = 0;
    T constant = T(0);
    KtList<Term> terms;

    KhBasicVarMapping() = default;
    KhBasicVarMapping(const KhBasicVarMapping& other)
        : code(other.code), constant(other.constant), terms(other.terms) {}
    KhBasicVarMapping& operator=(const KhBasicVarMapping& other) {
        if (this != &other) {
            code = other.code;
            constant = other.constant;
            terms = other.terms;
        }
        return *this;
    }
    ~KhBasicVarMapping() = default;

    // Equal codes, equal constants where the code makes the constant part of the value
    // (negative codes), and equal terms in order.
    bool operator==(const KhBasicVarMapping& other) const {
        if (code != other.code)
            return false;
        if (code < 0 && !(constant == other.constant))
            return false;
        if (terms.count() != other.terms.count())
            return false;
        KtDLListReadCursor a(terms), b(other.terms);
        for (; !a.atEnd() && !b.atEnd(); a.next(), b.next()) {
            const Term* ta = static_cast<const Term*>(a.data());
            const Term* tb = static_cast<const Term*>(b.data());
            if (ta->sysVar != tb->sysVar || !(ta->factor == tb->factor))
                return false;
        }
        return true;
    }
    bool operator!=(const KhBasicVarMapping& other) const { return !(*this == other); }

    // The ids of the system variables the mapping uses: the code for a single variable,
    // the terms' variables in order (repeats kept) for a combination.
    KtArray<int> sysVars() const {
        KtDArray<int> ids;
        if (code > 0) {
            ids.append(code);
        } else if (code < 0) {
            for (KtDLListReadCursor c(terms); !c.atEnd(); c.next())
                ids.append(static_cast<const Term*>(c.data())->sysVar);
        }
        return ids;
    }

    // Whether the mapping refers to variable n, by its code or by a term.
    bool usesVar(int n) const {
        if (code == n)
            return true;
        for (KtDLListReadCursor c(terms); !c.atEnd(); c.next())
            if (static_cast<const Term*>(c.data())->sysVar == n)
                return true;
        return false;
    }

    // Renumbers after variable n was removed: references above n go down by one; references
    // to n itself are left for the caller.
    void dropVar(int n) {
        if (code > n) {
            --code;
        } else if (code < 0) {
            for (KtDLListCursor c(terms); !c.atEnd(); c.next()) {
                Term* term = static_cast<Term*>(c.data());
                if (term->sysVar > n)
                    --term->sysVar;
            }
        }
    }

    // Appends a term on variable n with the given factor (the code is the caller's).
    void appendTerm(int n, const T& factor) {
        Term term;
        term.sysVar = n;
        term.factor = factor;
        terms.append(term);
    }

    // Deletes the terms on the given variables and keeps the code in step with the terms
    // left; returns how many were removed. Only for combinations (negative codes).
    int removeTerms(const std::set<int>& ids) {
        if (code >= 0)
            return 0;
        int removed = 0;
        for (KtDLListCursor c(terms); !c.atEnd(); c.next()) {
            Term* term = static_cast<Term*>(c.data());
            if (ids.count(term->sysVar)) {
                delete static_cast<Term*>(c.remove());
                ++removed;
            }
        }
        code = -(terms.count() + 1);
        return removed;
    }
};

// The decimals the problem definition file keeps of a mapping's constant and term factors.
const int kKhVarMappingDecimals = 6;

// Why `value` cannot stand as a mapping's constant or term factor in the problem definition
// file, or null: it is not a finite number, or it is not 0 and its kKhVarMappingDecimals
// decimals would write it as 0, which the reader gives back.
const char* KhVarMappingValueProblem(float value);

// Writes a float mapping in the problem-definition layout: the code in 3 columns, then for a
// negative code the constant and each term on lines of their own. The caller ends the last line
// and sets the float format.
void KhWriteVarMapping(const KhBasicVarMapping<float>& mapping, std::ostream& os);
// The same lines into a line buffer (probdata/KhLineBuffer.h), the floats in the fixed format
// with 6 decimals that the problem definition sets.
void KhWriteVarMapping(const KhBasicVarMapping<float>& mapping, KhLineBuffer& out);

// Reads a float mapping written by KhWriteVarMapping, checking variable ids against the number
// of system variables. Errors go to the default message list; the caller tests it afterwards.
// The stream forms read through a KhStreamCursor (probdata/KhStreamCursor.h) and take the
// same characters.
void KhReadVarMapping(KhBasicVarMapping<float>& mapping, std::istream& is, int sysVarCount);
void KhReadVarMapping(KhBasicVarMapping<float>& mapping, KhStreamCursor& is, int sysVarCount);

// Reads one term of a combination; false (with an error on the default list) on failure.
bool KhReadVarMappingTerm(KhVarMappingTerm& term, std::istream& is, int sysVarCount);
bool KhReadVarMappingTerm(KhVarMappingTerm& term, KhStreamCursor& is, int sysVarCount);
