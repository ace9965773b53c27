/*
 * Decides whether an edited member file can be saved with its INCLUDE entries kept, or whether
 * they would have to be flattened into one file. The three Plan functions at the end run one
 * template, plan(), with a kind struct that supplies reading, writing and the list of record
 * sections. plan() reads the file on disk, resolves its includes, works out which file supplies
 * each merged record and builds a candidate that holds just what the file itself must contain. The
 * candidate is accepted only after its text has been read back and compared with the expected
 * records. Messages go through the default list, which is also how read errors are detected.
 */
#include "editor/ProbSpecIncludes.h"

#include <algorithm>
#include <set>
#include <string>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

// These are defaulted here, where the data headers are included, because destroying the data the
// plan owns needs the complete types.
IncludePlan::IncludePlan() = default;
IncludePlan::~IncludePlan() = default;
IncludePlan::IncludePlan(IncludePlan&&) noexcept = default;
IncludePlan& IncludePlan::operator=(IncludePlan&&) noexcept = default;

namespace {

// One record of a section: its key and the record itself.
struct Rec {
    // An id as decimal text or a name, so that one comparison serves all sections.
    std::string key;
    // Points into the data the record was listed from; that data must outlive the Rec and must not
    // be changed meanwhile.
    const void* record;
};

// One kind of record of a member file. In a positional section the merge puts the file's own
// records first and each included file's after them, in include order; in a keyed section
// the records are sorted, and an included record is known by a key the file itself lacks.
template <class D> struct Section {
    // The record type is hidden behind void pointers so that sections of different records fit in
    // one vector. A pointer obtained from one section may be passed only to the functions of that
    // same section.
    void (*records)(const D&, std::vector<Rec>*);
    bool (*same)(const void*, const void*);
    void (*append)(D&, const void*);
    bool positional;
};

template <class T> std::string idKey(const T& r) {
    return std::to_string(r.id);
}
template <class T> std::string nameKey(const T& r) {
    return r.name.charsOrEmpty();
}

// Makes the Section functions for a member that is an array of record pointers. Array, key and
// comparison are template arguments, so the static functions need no state and plain function
// pointers suffice.
template <class D, class T, KtDArray<T*> D::*Member, std::string (*Key)(const T&),
          bool (*Same)(const T&, const T&)>
struct ArrayOps {
    static void records(const D& d, std::vector<Rec>* out) {
        const KtDArray<T*>& a = d.*Member;
        // Empty slots are skipped, so a position in the output counts records and not array slots.
        // The positional test in plan() relies on this.
        for (int i = 0; i < a.count(); ++i)
            if (a[i])
                out->push_back({Key(*a[i]), a[i]});
    }
    static bool same(const void* a, const void* b) {
        return Same(*static_cast<const T*>(a), *static_cast<const T*>(b));
    }
    // Appends a copy, so that the candidate never shares a record with the generated data.
    static void append(D& d, const void* r) {
        (d.*Member).append(new T(*static_cast<const T*>(r)));
    }
    static Section<D> section() { return {records, same, append, true}; }
};

template <class T> bool equalRecords(const T& a, const T& b) {
    return a == b;
}
bool sameSysVar(const KhPDDSysVar& a, const KhPDDSysVar& b) {
    return a.id == b.id && a.description == b.description;
}
// Compares the fields the marker kinds have in common. The real, double and artificial comparisons
// build on it, so a field added here counts for all four.
bool sameFix(const KhPDDFixMarker& a, const KhPDDFixMarker& b) {
    return a.id == b.id && a.weight == b.weight && a.body == b.body;
}
bool sameReal(const KhPDDRealMarker& a, const KhPDDRealMarker& b) {
    return sameFix(a, b) && a.predictionType == b.predictionType;
}
bool sameDouble(const KhPDDDoubleMarker& a, const KhPDDDoubleMarker& b) {
    return sameFix(a, b) && a.doubleId == b.doubleId;
}
bool sameArtificial(const KhPDDArtificialMarker& a, const KhPDDArtificialMarker& b) {
    return sameFix(a, b) && a.secondId == b.secondId && a.secondBody == b.secondBody;
}

// The file names of a member's INCLUDE entries, in order.
template <class Entry> std::vector<KtStr> includeNamesOf(const KtList<Entry*>& includes) {
    // Null entries are skipped here and do not use up n in copyIncludesOf, so name k always
    // belongs to the same entry as the copy with n = k + 1.
    std::vector<KtStr> names;
    for (KtDLListReadCursor c(includes); !c.atEnd(); c.next())
        if (const Entry* e = *static_cast<Entry* const*>(c.data()))
            names.push_back(e->fileName);
    return names;
}

// Appends copies of the first n INCLUDE entries.
template <class Entry>
void copyIncludesOf(KtList<Entry*>& to, const KtList<Entry*>& from, size_t n) {
    for (KtDLListReadCursor c(from); !c.atEnd() && n > 0; c.next())
        if (const Entry* e = *static_cast<Entry* const*>(c.data())) {
            to.append(new Entry(*e));
            --n;
        }
}

// The text a writer gives in memory; false when it refused its content.
template <class Write> bool writtenText(const Write& write, std::string* text) {
    // The text is left untouched when the writer refuses, so the caller has to test the result
    // before using it.
    KtOSStream os;
    if (!write(os))
        return false;
    *text = os.text();
    return true;
}

// What the planning needs to know of each member kind; the kinds hide what differs.
template <class Data> struct KindBase {
    using D = Data;
    // Defaults for the kinds. plan() calls them through the kind type and nothing is virtual: a
    // kind replaces one by declaring a function of the same name, and a misspelt replacement would
    // silently leave the default in use.
    static std::vector<KtStr> includeNames(const D& d) { return includeNamesOf(d.includes); }
    static void copyIncludes(D& to, const D& from, size_t n) {
        copyIncludesOf(to.includes, from.includes, n);
    }
    static bool samePlain(const D& generated, const D& file) { return generated == file; }
    static bool sameBesideRecords(const D&, const D&, const D&) { return true; }
    static void finish(D&, const D&) {}
};

struct ProbDefKind : KindBase<KhProbDefData> {
    static std::vector<Section<D>> sections() {
        return {
            ArrayOps<D, KhPDDSysVar, &D::sysVars, idKey<KhPDDSysVar>, sameSysVar>::section(),
            ArrayOps<D, KhPDDBodyMap, &D::bodyMaps, nameKey<KhPDDBodyMap>,
                     equalRecords<KhPDDBodyMap>>::section(),
            ArrayOps<D, KhPDDFixMarker, &D::fixMarkers, idKey<KhPDDFixMarker>, sameFix>::section(),
            ArrayOps<D, KhPDDRealMarker, &D::realMarkers, idKey<KhPDDRealMarker>,
                     sameReal>::section(),
            ArrayOps<D, KhPDDDoubleMarker, &D::doubleMarkers, idKey<KhPDDDoubleMarker>,
                     sameDouble>::section(),
            ArrayOps<D, KhPDDArtificialMarker, &D::artificialMarkers, idKey<KhPDDArtificialMarker>,
                     sameArtificial>::section(),
        };
    }
    static void readOwn(D& d, const char* path, const KhProbDefData*) { d.readFile(path, false); }
    static void resolve(D& d, const KhProbDefData*) { d.resolveIncludes(); }
    static void readText(D& d, const std::string& text, const KhProbDefData*) {
        KtISStream is(text.c_str());
        d.readContents(is, true);
    }
    static bool writeText(const D& d, const KhProbDefData*, std::string* text) {
        return writtenText([&](std::ostream& os) { return d.write(os); }, text);
    }
    // The plan gets a copy of its own, since the candidate is a local of plan().
    static void store(IncludePlan& plan, const D& d) { plan.keepProbDef.reset(new D(d)); }
};

struct BodyDefKind : KindBase<KhBodyDefData> {
    static std::vector<Section<D>> sections() {
        return {
            ArrayOps<D, KhBDBody, &D::bodies, nameKey<KhBDBody>, equalRecords<KhBDBody>>::section(),
            ArrayOps<D, KhBDMarker, &D::realMarkers, idKey<KhBDMarker>,
                     equalRecords<KhBDMarker>>::section(),
            ArrayOps<D, KhBDMarker, &D::fixedMarkers, idKey<KhBDMarker>,
                     equalRecords<KhBDMarker>>::section(),
            ArrayOps<D, KhBDMarker, &D::doubleMarkers, idKey<KhBDMarker>,
                     equalRecords<KhBDMarker>>::section(),
            ArrayOps<D, KhBDMarker, &D::artificialMarkers, idKey<KhBDMarker>,
                     equalRecords<KhBDMarker>>::section(),
        };
    }
    // Body-count mismatches are warnings while reading back: the comparison judges them.
    static void readOwn(D& d, const char* path, const KhProbDefData* probDef) {
        d.mismatchIsError = false;
        d.readFile(path, probDef, false);
        // The pointer to the caller's problem definition is cleared after reading, so that neither
        // this data nor copies made from it hold on to it.
        d.probDef = nullptr;
    }
    static void resolve(D& d, const KhProbDefData* probDef) {
        d.resolveIncludes(probDef);
        d.probDef = nullptr;
    }
    static void readText(D& d, const std::string& text, const KhProbDefData* probDef) {
        d.mismatchIsError = false;
        KtISStream is(text.c_str());
        d.read(is, probDef, true);
        d.probDef = nullptr;
    }
    static bool writeText(const D& d, const KhProbDefData* probDef, std::string* text) {
        return writtenText([&](std::ostream& os) { return d.write(os, probDef); }, text);
    }
    // The number of cameras is compared separately because it counts as a change of its own: with
    // equal records, going from 4 to 6 cameras still makes the file Changed.
    static bool samePlain(const D& generated, const D& file) {
        return generated == file && generated.numCameras == file.numCameras;
    }
    // Resolving includes leaves no number of cameras; the file's own line holds it. The
    // generated count is no change when it is what the merged data or the file's line says.
    static bool sameBesideRecords(const D& generated, const D& resolved, const D& own) {
        return generated.numCameras == resolved.numCameras ||
               generated.numCameras == own.numCameras;
    }
    // The candidate starts empty, so the count must be carried over or the written file would lose
    // it.
    static void finish(D& candidate, const D& generated) {
        candidate.numCameras = generated.numCameras;
    }
    static void store(IncludePlan& plan, const D& d) { plan.keepBodyDef.reset(new D(d)); }
};

// Limits are held in a list and not in an array, so this kind has its own section functions. It is
// also the one keyed section: position says nothing about the source of a limit, its id does.
struct LimitsKind : KindBase<KhSysVarLimits> {
    static void limitRecords(const D& d, std::vector<Rec>* out) {
        for (KtDLListReadCursor c(d.limits); !c.atEnd(); c.next())
            if (const KhSysVarLimit* l = *static_cast<KhSysVarLimit* const*>(c.data()))
                out->push_back({std::to_string(l->id), l});
    }
    static bool sameLimit(const void* a, const void* b) {
        return *static_cast<const KhSysVarLimit*>(a) == *static_cast<const KhSysVarLimit*>(b);
    }
    static void appendLimit(D& d, const void* r) {
        d.addLimit(*static_cast<const KhSysVarLimit*>(r));
    }
    static std::vector<Section<D>> sections() {
        return {{limitRecords, sameLimit, appendLimit, false}};
    }
    static void readOwn(D& d, const char* path, const KhProbDefData*) { d.readFile(path, false); }
    static void resolve(D& d, const KhProbDefData*) { d.resolveIncludes(); }
    static void readText(D& d, const std::string& text, const KhProbDefData*) {
        KtISStream is(text.c_str());
        d.read(is, true, nullptr);
    }
    static bool writeText(const D& d, const KhProbDefData*, std::string* text) {
        return writtenText([&](std::ostream& os) { return d.write(os); }, text);
    }
    static void store(IncludePlan& plan, const D& d) { plan.keepLimits.reset(new D(d)); }
};

template <class D> std::vector<Rec> recordsOf(const Section<D>& s, const D& d) {
    std::vector<Rec> out;
    s.records(d, &out);
    return out;
}

// The same records under the same keys, in any order.
template <class D> bool sameByKey(const Section<D>& s, std::vector<Rec> a, std::vector<Rec> b) {
    // The vectors are taken by value because they are sorted here. Ids compare as text, so "10"
    // comes before "9", which does no harm as both sides are sorted alike. Records with equal keys
    // keep their relative order and are compared in it, which makes the order of duplicates
    // matter.
    if (a.size() != b.size())
        return false;
    auto byKey = [](const Rec& x, const Rec& y) { return x.key < y.key; };
    std::stable_sort(a.begin(), a.end(), byKey);
    std::stable_sort(b.begin(), b.end(), byKey);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || !s.same(a[i].record, b[i].record))
            return false;
    return true;
}

// Compares the generated data with the file at path and returns what a save may do: Unchanged,
// Changed for a file without includes, KeepIncludes with the data to write, or AskToFlatten. After
// a read error readFailed is set and the outcome has no meaning. Nothing is written to disk here.
template <class K>
IncludePlan plan(const char* path, const typename K::D& generated, const KhProbDefData* probDef) {
    using D = typename K::D;
    IncludePlan result;
    // One mark serves all three error checks, so an error from an earlier step also counts in a
    // later one, while messages from before the call do not.
    const KtMessageMark before = KtDefaultMessageList.mark();
    D own;
    K::readOwn(own, path, probDef);
    if (KtDefaultMessageList.errorSince(before)) {
        result.readFailed = true;
        return result;
    }
    const std::vector<KtStr> names = K::includeNames(own);
    // Without includes the file holds all its records itself, and a direct comparison is enough.
    if (names.empty()) {
        result.outcome =
            K::samePlain(generated, own) ? IncludePlan::Unchanged : IncludePlan::Changed;
        return result;
    }
    // The includes are resolved in a copy because own must keep both its INCLUDE entries and its
    // unmerged records; the steps below need the two states side by side.
    D resolved(own);
    K::resolve(resolved, probDef);
    if (KtDefaultMessageList.errorSince(before)) {
        result.readFailed = true;
        return result;
    }
    const std::vector<Section<D>> sections = K::sections();
    // If the generated data equals the merged data, the file can stay as it is, whichever file a
    // record came from. Order within a section is not a change.
    bool same = K::sameBesideRecords(generated, resolved, own);
    for (size_t s = 0; same && s < sections.size(); ++s)
        same = sameByKey(sections[s], recordsOf(sections[s], generated),
                         recordsOf(sections[s], resolved));
    if (same) {
        result.outcome = IncludePlan::Unchanged;
        return result;
    }

    // The data with the first k + 1 includes resolved, to tell which included file supplies
    // a record.
    std::vector<std::unique_ptr<D>> partial;
    // The merge with all includes is already in resolved, so one step fewer is needed: three
    // includes give partial[0] with the first and partial[1] with the first two. A file with a
    // single include needs none.
    for (size_t k = 0; k + 1 < names.size(); ++k) {
        std::unique_ptr<D> part(new D(own));
        part->clearIncludes();
        K::copyIncludes(*part, own, k + 1);
        K::resolve(*part, probDef);
        partial.push_back(std::move(part));
    }
    if (KtDefaultMessageList.errorSince(before)) {
        result.readFailed = true;
        return result;
    }
    // Hides that the last stage is not stored in partial; k must be below the number of names.
    auto partialAt = [&](size_t k) -> const D& {
        return k + 1 < names.size() ? *partial[k] : resolved;
    };

    // From here on AskToFlatten is the answer of each early return; it is replaced only after the
    // trial at the end has succeeded.
    result.outcome = IncludePlan::AskToFlatten;
    D candidate;
    K::copyIncludes(candidate, own, names.size());
    K::finish(candidate, generated);
    // What the saved file should yield once its includes are resolved: the generated records plus
    // those an include goes on supplying. The entries point into generated and resolved, which
    // both live until the end.
    std::vector<std::vector<Rec>> expected(sections.size());
    std::set<std::string> removedFrom;
    for (size_t s = 0; s < sections.size(); ++s) {
        const Section<D>& section = sections[s];
        const std::vector<Rec> gen = recordsOf(section, generated);
        const std::vector<Rec> res = recordsOf(section, resolved);
        const std::vector<Rec> mine = recordsOf(section, own);
        std::set<std::string> ownKeys;
        for (const Rec& r : mine)
            ownKeys.insert(r.key);
        std::vector<std::vector<Rec>> parts;
        for (size_t k = 0; k < names.size(); ++k)
            parts.push_back(recordsOf(section, partialAt(k)));
        // The included file that supplies each merged record, -1 for the file's own.
        std::vector<int> supplier(res.size(), -1);
        for (size_t p = 0; p < res.size(); ++p) {
            // Own records keep supplier -1. In a positional section the first stage long enough to
            // hold position p names the source. With 2 own records, 3 from the first include and 1
            // from the second, the stages have 5 and 6 records: position 4 belongs to the first
            // include, position 5 to the second.
            if (section.positional ? p < mine.size() : ownKeys.count(res[p].key) != 0)
                continue;
            for (size_t k = 0; k < names.size() && supplier[p] < 0; ++k) {
                const std::vector<Rec>& part = parts[k];
                const bool supplied =
                    section.positional ? p < part.size()
                                       : std::any_of(part.begin(), part.end(), [&](const Rec& r) {
                                             return r.key == res[p].key;
                                         });
                if (supplied)
                    supplier[p] = int(k);
            }
        }
        // Marks merged records already paired with a generated one, so that duplicates are paired
        // one to one. Two generated records with key 7 need two merged ones; a third would count
        // as new.
        std::vector<bool> matched(res.size(), false);
        for (const Rec& g : gen) {
            expected[s].push_back(g);
            size_t p = 0;
            while (p < res.size() && (matched[p] || res[p].key != g.key))
                ++p;
            if (p < res.size()) {
                matched[p] = true;
                // An included record that is unedited stays out of the candidate, because its
                // include supplies it again and writing it would give it twice. If it was edited,
                // the change belongs in the included file, which this save does not write, so
                // planning ends with the name of that file. Names gathered for removed records are
                // dropped then.
                if (supplier[p] >= 0) {
                    if (section.same(g.record, res[p].record))
                        continue;
                    result.changedInclude = names[size_t(supplier[p])];
                    result.stillSupplied.clear();
                    return result;
                }
            }
            // Reached for new records and for those the file holds itself, edited or not. An own
            // record that was removed is never matched and simply does not get here.
            section.append(candidate, g.record);
        }
        // Records the editor removed that an included file still supplies stay in the data.
        for (size_t p = 0; p < res.size(); ++p) {
            if (matched[p] || supplier[p] < 0)
                continue;
            // The record returns on the next load, so it has to be expected in the read-back as
            // well; otherwise the comparison would fail for each removal.
            expected[s].push_back(res[p]);
            const KtStr& name = names[size_t(supplier[p])];
            // The set spans all sections, so an include that supplies both a removed body and a
            // removed marker is named once.
            if (removedFrom.insert(name.charsOrEmpty()).second)
                result.stillSupplied.push_back(name);
        }
    }

    // The text to be written must read back, includes resolved, as the generated records.
    // Whatever these trials report is not kept.
    result.changedInclude = names[0];
    KtMessageList kept(KtDefaultMessageList);
    std::string text;
    // A refused write, a read error or a difference in the records each lead to AskToFlatten. The
    // text is built in memory, so the file on disk is not touched by the trial.
    bool readsBack = K::writeText(candidate, probDef, &text);
    D readBack;
    if (readsBack) {
        // A fresh mark is needed because the write before it may have left messages of its own.
        const KtMessageMark read = KtDefaultMessageList.mark();
        K::readText(readBack, text, probDef);
        readsBack = !KtDefaultMessageList.errorSince(read);
    }
    // The saved list is put back before the results are compared and on both outcomes, since no
    // return lies between the copy and this line.
    KtDefaultMessageList = kept;
    // Compares against expected and not against generated, because records still supplied by an
    // include are part of what is read back.
    for (size_t s = 0; readsBack && s < sections.size(); ++s)
        readsBack = sameByKey(sections[s], expected[s], recordsOf(sections[s], readBack));
    if (!readsBack) {
        result.stillSupplied.clear();
        return result;
    }
    result.outcome = IncludePlan::KeepIncludes;
    // Clears the name set for the trial. stillSupplied is kept, so the caller can tell which
    // includes bring removed records back.
    result.changedInclude = KtStr();
    K::store(result, candidate);
    return result;
}

} // namespace

IncludePlan PlanProbDefSave(const char* path, const KhProbDefData& generated) {
    return plan<ProbDefKind>(path, generated, nullptr);
}

// The body definition is read and written against a problem definition, so the one generated for
// the same save has to be passed; the other two kinds need none and pass null.
IncludePlan PlanBodyDefSave(const char* path, const KhBodyDefData& generated,
                            const KhProbDefData& probDef) {
    return plan<BodyDefKind>(path, generated, &probDef);
}

IncludePlan PlanLimitsSave(const char* path, const KhSysVarLimits& generated) {
    return plan<LimitsKind>(path, generated, nullptr);
}
