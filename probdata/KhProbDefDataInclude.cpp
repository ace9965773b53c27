// Resolution of INCLUDE entries: reading the included problem definitions and
// merging them, with name suffixes and new numbers, into one flat definition.
#include <memory>
#include <vector>

#include "probdata/KhPDDReport.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbDefDataIncludeChain.h"

namespace {

// Resolves include entries in two passes: each included file is first read into a definition of
// its own, then the results are folded one after another into a working copy through merge. The
// working copy replaces the object in the last step, so an error on the way leaves the definition
// as it was. The range check has to run before each merge, because merge adds the offsets
// directly. Entry order matters: an automatic variable offset depends on what earlier entries have
// already added.
KtStr suffixed(const KtStr& name, const KtStr& suffix) {
    // A null name stays null instead of turning into a bare suffix. With the suffix "_L", "hip"
    // becomes "hip_L".
    if (name.isNull() || suffix.isNull() || suffix.length() == 0)
        return name;
    return name + suffix;
}

// Marker bodies and parents on the world reference system keep that name.
KtStr suffixedBody(const KtStr& name, const KtStr& suffix) {
    // A suffixed reference system name would no longer compare equal to KhReferenceSystemZero, and
    // the included roots would stop being roots.
    return name == KhReferenceSystemZero ? name : suffixed(name, suffix);
}

// Zero and negative codes do not move: with e = 10, code 3 becomes 13 while 0 and -1 stay.
// shiftsStayInRange applies the same test and has to change together with this one.
int offsetVar(int id, int e) {
    return id > 0 ? id + e : id;
}

// Appends a new record for each non-null source entry, so null slots vanish from the result and
// the source keeps its ids.
void appendMergedSysVars(KtDArray<KhPDDSysVar*>& to, const KhProbDefData& from, const KtStr& suffix,
                         int e) {
    for (int i = 0; i < from.sysVars.count(); ++i) {
        if (!from.sysVars[i])
            continue;
        KhPDDSysVar* var = new KhPDDSysVar(*from.sysVars[i]);
        // The sum must fit an int; resolveIncludes makes sure of that before it calls merge.
        var->id += e;
        var->description = suffixed(var->description, suffix);
        to.append(var);
    }
}

void appendBodies(KtDArray<KhPDDBodyMap*>& to, const KhProbDefData& from, const KtStr& suffix,
                  int bodyIdOffset, int e) {
    for (int i = 0; i < from.bodyMaps.count(); ++i) {
        if (!from.bodyMaps[i])
            continue;
        KhPDDBodyMap* body = new KhPDDBodyMap(*from.bodyMaps[i]);
        body->name = suffixedBody(body->name, suffix);
        body->parent = suffixedBody(body->parent, suffix);
        body->graphicsId += bodyIdOffset;
        for (int k = 0; k < body->mappings.count(); ++k) {
            KhBasicVarMapping<float>& m = body->mappings[k];
            m.code = offsetVar(m.code, e);
            // Terms shift whatever their value, unlike the mapping's code, which moves only when
            // positive.
            for (KtDLListCursor c(m.terms); !c.atEnd(); c.next())
                static_cast<KhVarMappingTerm*>(c.data())->sysVar += e;
        }
        // Zero is kept as zero; a shift would turn it into the id of some variable.
        if (body->typeOneSysVar != 0)
            body->typeOneSysVar += e;
        if (body->typeTwoSysVar != 0)
            body->typeTwoSysVar += e;
        to.append(body);
    }
}

template <class T>
void appendMarkers(KtDArray<T*>& to, const KtDArray<T*>& from, const KtStr& suffix) {
    // Ids are copied unchanged here and may repeat between the two sources until merge numbers the
    // kinds.
    for (int i = 0; i < from.count(); ++i) {
        if (!from[i])
            continue;
        T* marker = new T(*from[i]);
        marker->body = suffixedBody(marker->body, suffix);
        to.append(marker);
    }
}

void appendPairs(KtDArray<KhPDDArtificialMarker*>& to, const KtDArray<KhPDDArtificialMarker*>& from,
                 const KtStr& suffix) {
    for (int i = 0; i < from.count(); ++i) {
        if (!from[i])
            continue;
        KhPDDArtificialMarker* pair = new KhPDDArtificialMarker(*from[i]);
        // A pair names two bodies, and both need the suffix to keep pointing at the renamed ones.
        pair->body = suffixedBody(pair->body, suffix);
        pair->secondBody = suffixedBody(pair->secondBody, suffix);
        to.append(pair);
    }
}

// Gives the markers of a kind the ids next, next + 1 ... in array order. The merged kinds
// hold the markers of both definitions, whose ids overlap, so the numbering goes by position
// and not through a table of old ids.
template <class T> void numberInOrder(KtDArray<T*>& array, int& next) {
    for (int i = 0; i < array.count(); ++i) {
        if (array[i])
            array[i]->id = next++;
    }
}

// Whether every id the merge shifts stays an int: the included definition's system variable ids
// and the variables its bodies refer to move by e, its graphics ids by bodyIdOffset. Reports
// the first id that would leave the range.
bool shiftsStayInRange(const KhProbDefData& sub, int bodyIdOffset, int e) {
    // The builtin returns true on overflow, hence the negation. An id of 2147483600 shifted by 100
    // does not fit.
    auto fits = [](int id, int offset) {
        int shifted;
        return !__builtin_add_overflow(id, offset, &shifted);
    };
    auto refuse = [](const char* what, int id, int offset) {
        KtStr text;
        text.format("%s %d shifted by %d lies beyond the range of ids.", what, id, offset);
        KhPDDReportError(text);
        return false;
    };
    for (int i = 0; i < sub.sysVars.count(); ++i)
        if (sub.sysVars[i] && !fits(sub.sysVars[i]->id, e))
            return refuse("Sys var id", sub.sysVars[i]->id, e);
    for (int i = 0; i < sub.bodyMaps.count(); ++i) {
        const KhPDDBodyMap* body = sub.bodyMaps[i];
        if (!body)
            continue;
        if (!fits(body->graphicsId, bodyIdOffset))
            return refuse("Body id", body->graphicsId, bodyIdOffset);
        for (int k = 0; k < body->mappings.count(); ++k) {
            const KhBasicVarMapping<float>& m = body->mappings[k];
            // The conditions from here on mirror appendBodies: codes only when positive, terms
            // without exception, the two single variables only when not zero.
            if (m.code > 0 && !fits(m.code, e))
                return refuse("Sys var id", m.code, e);
            for (KtDLListReadCursor c(m.terms); !c.atEnd(); c.next()) {
                int var = static_cast<const KhVarMappingTerm*>(c.data())->sysVar;
                if (!fits(var, e))
                    return refuse("Sys var id", var, e);
            }
        }
        for (int var : {body->typeOneSysVar, body->typeTwoSysVar})
            if (var != 0 && !fits(var, e))
                return refuse("Sys var id", var, e);
    }
    return true;
}

} // namespace

// The chain is constructed on the first call, so callers do not depend on the initialization order
// of static objects.
KtIncludeChain& KhProbDefDataIncludeChain() {
    static KtIncludeChain chain;
    return chain;
}

// Replaces the contents with the records of a followed by those of b. The variable and graphics
// ids of a stay, those of b shift, and markers of both get new ids.
void KhProbDefData::merge(const KhProbDefData& a, const KhProbDefData& b, const KtStr& aSuffix,
                          const KtStr& bSuffix, int bodyIdOffset, int sysVarIdOffset) {
    // clear() would empty a source that is this very object before it is read. The nested call
    // works on two local copies, so it does not come back here.
    if (&a == this || &b == this) {
        KhProbDefData copyA(a), copyB(b);
        merge(copyA, copyB, aSuffix, bSuffix, bodyIdOffset, sysVarIdOffset);
        return;
    }
    clear();
    // A negative offset means numbering b after a: if a has 12 variables numbered 1 to 12,
    // variable 1 of b becomes 13. An offset of 0 or more is used as given.
    const int e = sysVarIdOffset >= 0 ? sysVarIdOffset : a.sysVars.count();
    appendMergedSysVars(sysVars, a, aSuffix, 0);
    appendMergedSysVars(sysVars, b, bSuffix, e);
    appendBodies(bodyMaps, a, aSuffix, 0, 0);
    appendBodies(bodyMaps, b, bSuffix, bodyIdOffset, e);
    appendMarkers(realMarkers, a.realMarkers, aSuffix);
    appendMarkers(realMarkers, b.realMarkers, bSuffix);
    appendMarkers(globalDirectionMarkers, a.globalDirectionMarkers, aSuffix);
    appendMarkers(globalDirectionMarkers, b.globalDirectionMarkers, bSuffix);
    appendMarkers(fixMarkers, a.fixMarkers, aSuffix);
    appendMarkers(fixMarkers, b.fixMarkers, bSuffix);
    appendMarkers(doubleMarkers, a.doubleMarkers, aSuffix);
    appendMarkers(doubleMarkers, b.doubleMarkers, bSuffix);
    appendPairs(artificialMarkers, a.artificialMarkers, aSuffix);
    appendPairs(artificialMarkers, b.artificialMarkers, bSuffix);
    // One counter runs through all kinds, so no two markers share an id. Three real markers and
    // two fix markers, with none between, get 1 to 3 and 4 to 5.
    int next = 1;
    numberInOrder(realMarkers, next);
    numberInOrder(globalDirectionMarkers, next);
    numberInOrder(fixMarkers, next);
    numberInOrder(doubleMarkers, next);
    // Each pair takes two consecutive ids: after five single markers, the first pair gets 6 and 7,
    // the second 8 and 9.
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        if (artificialMarkers[i]) {
            artificialMarkers[i]->id = next++;
            artificialMarkers[i]->secondId = next++;
        }
    }
}

void KhProbDefData::resolveIncludes() {
    if (includes.count() == 0)
        return;
    // Both vectors grow together, so read[i] always belongs to entries[i] even when null entries
    // were skipped.
    std::vector<std::unique_ptr<KhProbDefData>> read;
    std::vector<const KhPDDInclude*> entries;
    for (KtDLListReadCursor c(includes); !c.atEnd(); c.next()) {
        const KhPDDInclude* entry = *static_cast<KhPDDInclude* const*>(c.data());
        if (!entry)
            continue;
        const char* path = entry->fileName.charsOrEmpty();
        // A file met again inside its own includes, or a chain too deep to be
        // meant, ends the resolution instead of recursing without end.
        const KtStr refusal = KhProbDefDataIncludeChain().refusal(
            path, {"The problem definition '%s' includes itself.",
                   "Includes are nested more than %d deep at '%s'."});
        if (!refusal.isNull()) {
            KhPDDReportError(refusal);
        } else {
            std::unique_ptr<KhProbDefData> sub(new KhProbDefData);
            sub->readFile(path, true);
            read.push_back(std::move(sub));
            entries.push_back(entry);
        }
        // Failure is recognised by the newest message, not by a return value, so this test has to
        // follow the read directly.
        if (KtDefaultMessageList.newestIsError()) {
            KhPDDReportError("Unable to include sub-problem definition data.");
            return;
        }
    }
    // The copy drops its include entries and merge adds none, so the final assignment does not
    // bring them back.
    KhProbDefData working(*this);
    working.clearIncludes();
    for (size_t i = 0; i < read.size(); ++i) {
        int sysVarIdOffset = entries[i]->sysVarIdOffset;
        // Has to match the offset merge computes with working as its first source. Starting from
        // 10 variables, an automatic first include of 4 shifts by 10 and the next by 14.
        int e = sysVarIdOffset >= 0 ? sysVarIdOffset : working.sysVars.count();
        if (!shiftsStayInRange(*read[i], entries[i]->bodyIdOffset, e)) {
            KhPDDReportError("Unable to include sub-problem definition data.");
            return;
        }
        // A separate target avoids the path in merge that copies both sources when one of them is
        // the target.
        KhProbDefData merged;
        merged.merge(working, *read[i], KtStr(""), entries[i]->bodyNameSuffix,
                     entries[i]->bodyIdOffset, entries[i]->sysVarIdOffset);
        working = merged;
    }
    *this = working;
}
