// Loading the member files of a problem specification into a file set: the checks that each
// named file can be read, the reads of the changed entries with the stop on the first error,
// the warnings gathered per file, the scaling definition fitted to (or re-read against) the
// problem definition, the pruning of the limits, and the plain writers of the members.
#include "editor/ProbSpecFileSet.h"

#include <functional>
#include <set>

#include "editor/MemberFiles.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtStringStream.h"

bool HasPath(const KtStr& path) {
    return !path.isNull() && path.length() > 0;
}

// Puts the ids into one warning: 4 and 9 give a text ending in "definition: 4 9". An empty array
// reports nothing, so callers need not test it first.
void ReportLimitsWithoutSysVars(const KtArray<int>& ids) {
    if (ids.count() == 0)
        return;
    KtStr text("The following system variables were in the limits file "
               "but not in the problem definition:");
    for (int i = 0; i < ids.count(); ++i)
        text.appendFormat(" %d", ids[i]);
    KtReportWarningStr(text);
}

namespace {

// The same path with another modification time counts as a change, so a file rewritten in place is
// read again.
bool entryChanged(const KtFileTimestamp& a, const KtFileTimestamp& b) {
    return a.path != b.path || a.modTime != b.modTime;
}

} // namespace

// The settings of one run of _load, which has two callers. loadFiles keeps the defaults and reads
// only changed entries; loadFilesWithMessages sets readAll, clears fullLoad and leaves takeNode
// unset. That works because _load calls takeNode only under fullLoad; calling an empty
// std::function would throw.
struct ProbSpecFileSet::LoadRun {
    // Every named file is read, not only the changed ones.
    bool readAll = false;
    // The "Unused system variables exist" node and the re-reading of an unchanged scaling
    // definition against a new problem definition.
    bool fullLoad = true;
    // Takes the warnings of one file (the list is cleared afterwards).
    std::function<void(const KtMessageList&)> takeWarnings;
    // Takes the node of the unused system variables.
    std::function<void(const StrTree&)> takeNode;
};

ProbSpecFileSet::ProbSpecFileSet() = default;

// Copies the six data members but not probSpec, so the copy holds none of the source's paths. The
// assignment below likewise leaves the target's own probSpec as it is.
ProbSpecFileSet::ProbSpecFileSet(const ProbSpecFileSet& other)
    : graphicModel(other.graphicModel), searchData(other.searchData), probDef(other.probDef),
      bodyDef(other.bodyDef), scaleDef(other.scaleDef), limits(other.limits) {}

ProbSpecFileSet& ProbSpecFileSet::operator=(const ProbSpecFileSet& other) {
    if (this == &other)
        return *this;
    graphicModel = other.graphicModel;
    searchData = other.searchData;
    probDef = other.probDef;
    bodyDef = other.bodyDef;
    scaleDef = other.scaleDef;
    limits = other.limits;
    return *this;
}

ProbSpecFileSet::~ProbSpecFileSet() = default;

// ---- Checking the member files ----

bool ProbSpecFileSet::_checkMemberFile(KtFileTimestamp entry, const char* name,
                                       bool allowCompressed) {
    if (!KtFileExists(entry.path.chars())) {
        // A compressed file is looked for only when none has the exact name, and only for members
        // that allow it. An unchanged path is taken to mean that none was found; otherwise the
        // directory and access checks below go on with the resolved path.
        const KtStr resolved =
            allowCompressed ? KtResolveCompressedPath(entry.path.chars()) : entry.path;
        if (resolved == entry.path) {
            KtReportError("The %s file \"%s\" does not exist.", name, entry.path.charsOrEmpty());
            return false;
        }
        entry = KtFileTimestamp(resolved, 0);
    }
    if (KtIsDirectory(entry.path.chars(), true)) {
        KtReportError("The %s file \"%s\" cannot be a directory.", name, entry.path.chars());
        return false;
    }
    if (!KtFileReadable(entry.path.chars())) {
        KtReportError("You do not have read access to the %s file \"%s\".", name,
                      entry.path.chars());
        return false;
    }
    return true;
}

// The first failing member ends the checks, so one call reports at most one of them. A null path
// means that the descriptor does not name the member, which is then skipped.
bool ProbSpecFileSet::_checkMemberFiles(const KhProbSpec& spec) {
    struct Member {
        const KtFileTimestamp& entry;
        const char* name;
        bool allowCompressed;
    };
    const Member members[] = {{spec.model, "Graphic Model", true},
                              {spec.searchParameters, "Search Parameters", false},
                              {spec.probDef, "Problem Definition", false},
                              {spec.unscaledBodyDef, "Body Definition", false},
                              {spec.scaleDef, "Scaling Definition", false},
                              {spec.limits, "Limits", false}};
    for (const Member& m : members)
        if (!m.entry.path.isNull() && !_checkMemberFile(m.entry, m.name, m.allowCompressed))
            return false;
    return true;
}

// ---- Reading single members ----

void ProbSpecFileSet::_readProblemDefinition(const char* path, KhProbDefData& into) const {
    into.readFile(path, true);
}

void ProbSpecFileSet::loadGraphicModel(const KhProbSpec& spec) {
    graphicModel.readFile(spec.model.path.chars());
}

namespace {

// Reads into a temporary that replaces the member unless the read reported an error.
template <class Member, class Read> void replaceUnlessError(Member& member, Read read) {
    // The mark limits the test to errors of this read; older messages on the list do not count.
    // Warnings alone do not prevent the replacement, and after an error the member keeps the data
    // it had.
    const KtMessageMark mark = KtDefaultMessageList.mark();
    Member temporary;
    read(temporary);
    if (!KtDefaultMessageList.errorSince(mark))
        member = temporary;
}

} // namespace

void ProbSpecFileSet::loadSearchParameters(const KhProbSpec& spec) {
    replaceUnlessError(searchData, [&](KhBodySearchData& read) {
        read.readFile(spec.searchParameters.path.chars());
    });
}

void ProbSpecFileSet::loadProblemDefinition(const KhProbSpec& spec) {
    replaceUnlessError(probDef, [&](KhProbDefData& read) {
        _readProblemDefinition(spec.probDef.path.chars(), read);
    });
}

void ProbSpecFileSet::loadBodyDefinition(const KhProbSpec& spec) {
    replaceUnlessError(bodyDef, [&](KhBodyDefData& read) {
        // Bodies that do not match the problem definition are warnings here: the checks
        // report them together with the other findings.
        read.mismatchIsError = false;
        read.readFile(spec.unscaledBodyDef.path.chars(), &probDef, true);
        // Cleared before the copy into bodyDef: copying the set would otherwise carry the pointer
        // into another set, where it would still point at this set's problem definition.
        read.probDef = nullptr;
    });
}

void ProbSpecFileSet::loadScaleDefinition(const KhProbSpec& spec) {
    replaceUnlessError(scaleDef, [&](KhScaleDefData& read) {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        read.readFile(probDef, spec.scaleDef.path.chars(), true);
        if (!KtDefaultMessageList.errorSince(mark))
            _fitScaleDefinition(read, KtDefaultMessageList);
    });
}

void ProbSpecFileSet::loadLimits(const KhProbSpec& spec) {
    replaceUnlessError(limits, [&](KhSysVarLimits& read) {
        read.readFile(spec.limits.path.chars(), true);
    });
}

// The ids of the temporary markers follow directly on the real markers the definition counts. With
// 10 real markers, a realCount of 12 and a first temp id of 13, realCount drops to 10 and the
// temps become 11, 12 and so on. A realCount below the number of real markers is kept, and nothing
// is renumbered when the first temp id is already realCount + 1.
void ProbSpecFileSet::_fitScaleDefinition(KhScaleDefData& sd, KtMessageList& list) const {
    const int reals = probDef.realMarkers.count();
    if (sd.realCount > reals)
        sd.realCount = reals;
    if (sd.temps.count() > 0 && sd.temps[0].id != sd.realCount + 1) {
        KtWarning(&list, "Renumbering temp markers to start at %d.", sd.realCount + 1);
        for (int i = 0; i < sd.temps.count(); ++i)
            sd.temps[i].id = sd.realCount + 1 + i;
    }
}

// Reads the saved text into a fresh definition, so an error leaves scaleDef as it was. The error
// stays on the default list, where the next step check of _load finds it and ends the load.
void ProbSpecFileSet::_reapplyScaleDefinition(const char* savedText) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhScaleDefData fresh;
    KtISStream in(savedText);
    fresh.read(in, probDef, true);
    if (KtDefaultMessageList.errorSince(mark))
        return;
    _fitScaleDefinition(fresh, KtDefaultMessageList);
    if (KtDefaultMessageList.errorSince(mark))
        return;
    if (KtDefaultMessageList.lastIsWarning())
        KtReportWarning("Encountered warnings when applying the scaling definition to the new "
                        "problem definition.");
    scaleDef = fresh;
}

// ---- The load ----

StrTree ProbSpecFileSet::loadFiles(const KhProbSpec& spec) {
    // The root of the result, returned even when no warning was added under it. Errors do not
    // enter the tree; they stay on the default message list.
    StrTree result("WARNINGS");
    LoadRun run;
    run.takeWarnings = [&](const KtMessageList& list) { result.addMessages(list.first()); };
    run.takeNode = [&](const StrTree& node) { result.addChild(node); };
    _load(spec, run);
    return result;
}

KtList<KtMessageList> ProbSpecFileSet::loadFilesWithMessages() {
    KtList<KtMessageList> result;
    LoadRun run;
    run.readAll = true;
    run.fullLoad = false;
    run.takeWarnings = [&](const KtMessageList& list) { result.append(list); };
    // A copy, because _load takes the descriptor by reference and assigns to probSpec at its end.
    const KhProbSpec spec = probSpec;
    _load(spec, run);
    return result;
}

// Checks all named files before reading the first, then works in a fixed order, because the body
// and scaling definitions are read against probDef, which has to be current by then. Each step
// reads, resets or keeps its member and is followed by stepFailed. The first error ends the load:
// members read before it stay replaced, while probSpec keeps the old entries.
void ProbSpecFileSet::_load(const KhProbSpec& spec, LoadRun& run) {
    // The scaling definition as written against the problem definition it was made for, to
    // be read again should the problem definition change under it.
    KtOSStream savedScaleDef;
    bool haveSavedScaleDef = false;
    if (run.fullLoad && !scaleDef.isEmpty()) {
        // A definition that cannot be written cannot be re-read either; its refusal is no
        // matter for this load, so the list is left as it was.
        const KtMessageList before = KtDefaultMessageList;
        haveSavedScaleDef = scaleDef.write(savedScaleDef, probDef);
        KtDefaultMessageList = before;
    }

    if (spec.isEmpty()) {
        KtReportError("No files were selected for loading.");
        return;
    }
    if (spec.model.path.isNull()) {
        KtReportError("A Graphic Model must be chosen.");
        return;
    }
    {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        if (!_checkMemberFiles(spec) || KtDefaultMessageList.errorSince(mark))
            return;
    }

    auto changed = [&](const KtFileTimestamp& now, const KtFileTimestamp& before) {
        // With readAll a null path is no change, so the member keeps its data; otherwise a path
        // that became null leads to the resets below.
        return run.readAll ? !now.path.isNull() : entryChanged(now, before);
    };
    // After a step: an error ends the load; warnings go to the caller and the list is cleared.
    KtMessageMark stepMark = KtDefaultMessageList.mark();
    auto stepFailed = [&](const char* error) {
        if (KtDefaultMessageList.errorSince(stepMark)) {
            KtReportError("%s", error);
            return true;
        }
        if (KtDefaultMessageList.hasMessages()) {
            run.takeWarnings(KtDefaultMessageList);
            KtDefaultMessageList.clear();
        }
        // Taken again because the former mark was set before the list was cleared.
        stepMark = KtDefaultMessageList.mark();
        return false;
    };

    if (changed(spec.model, probSpec.model))
        loadGraphicModel(spec);
    if (stepFailed("Unable to read Graphic Model file."))
        return;

    if (changed(spec.searchParameters, probSpec.searchParameters)) {
        if (spec.searchParameters.path.isNull())
            searchData = KhBodySearchData();
        else
            loadSearchParameters(spec);
    }
    if (stepFailed("Unable to read Search Parameters file."))
        return;

    bool probDefChanged = false;
    if (changed(spec.probDef, probSpec.probDef)) {
        probDefChanged = true;
        if (spec.probDef.path.isNull())
            probDef = KhProbDefData();
        else
            loadProblemDefinition(spec);
    }
    if (stepFailed("Unable to read Problem Definition file."))
        return;
    if (run.fullLoad) {
        const KtArray<int> unused = probDef.unusedSysVars();
        if (unused.count() > 0) {
            StrTree node("Unused system variables exist");
            for (int i = 0; i < unused.count(); ++i)
                node.addChild(StrTree(KtStr().format("%d", unused[i])));
            run.takeNode(node);
        }
    }
    KtDefaultMessageList.clear();
    stepMark = KtDefaultMessageList.mark();

    if (changed(spec.unscaledBodyDef, probSpec.unscaledBodyDef)) {
        if (spec.unscaledBodyDef.path.isNull())
            bodyDef = KhBodyDefData();
        else
            loadBodyDefinition(spec);
    }
    if (stepFailed("Unable to read Body Definition file."))
        return;

    // A changed scaling definition file is read against the current probDef anyway. The saved text
    // is needed only when that entry stayed the same and the problem definition changed under it.
    if (changed(spec.scaleDef, probSpec.scaleDef)) {
        if (spec.scaleDef.path.isNull())
            scaleDef = KhScaleDefData();
        else
            loadScaleDefinition(spec);
    } else if (run.fullLoad && probDefChanged && !scaleDef.isEmpty() && haveSavedScaleDef) {
        _reapplyScaleDefinition(savedScaleDef.text());
    }
    if (stepFailed("Unable to read Scaling Definition file."))
        return;

    if (changed(spec.limits, probSpec.limits)) {
        if (spec.limits.path.isNull())
            limits = KhSysVarLimits();
        else
            loadLimits(spec);
    }
    if (stepFailed("Unable to read Limits file."))
        return;

    // Set last, so that after a failed load the old entries remain and a repeated call with the
    // same descriptor reads the changed members again.
    probSpec = spec;
}

// ---- Pruning the limits ----

bool ProbSpecFileSet::_limitsEntryChanged(const KhProbSpec& previous) const {
    return entryChanged(probSpec.limits, previous.limits) && !probSpec.limits.path.isNull();
}

// To be called after a load, when probSpec holds the new entries; previous is the descriptor from
// before it.
void ProbSpecFileSet::pruneLimitsIfFilesChanged(const KhProbSpec& previous) {
    if (_limitsEntryChanged(previous))
        _pruneLimits();
}

// Keeps the limits whose id belongs to a system variable. With variables 1, 2 and 3 and limits for
// 2 and 5, limit 2 stays and 5 is named in the warning. Null entries in either list are passed
// over.
void ProbSpecFileSet::_pruneLimits() {
    std::set<int> defined;
    for (int i = 0; i < probDef.sysVars.count(); ++i)
        if (const KhPDDSysVar* v = probDef.sysVars[i])
            defined.insert(v->id);
    KhSysVarLimits kept;
    KtDArray<int> dropped;
    KtDLListReadCursor cursor(limits.limits);
    for (cursor.first(); !cursor.atEnd(); cursor.next()) {
        const KhSysVarLimit* limit = *static_cast<KhSysVarLimit**>(cursor.data());
        if (!limit)
            continue;
        if (defined.count(limit->id))
            kept.addLimit(*limit);
        else
            dropped.append(limit->id);
    }
    limits = kept;
    ReportLimitsWithoutSysVars(dropped);
}

// ---- Writing ----

namespace {

// Writes the set's member to the path the set's .psp names for it.
bool writeMember(const ProbSpecFileSet& set, MemberKind kind) {
    const MemberFile& member = MemberFileOf(kind);
    return member.write(set, (set.probSpec.*member.entry).path.chars());
}

} // namespace

bool ProbSpecFileSet::writeProblemDefinition() const { return writeMember(*this, kProbDefMember); }
bool ProbSpecFileSet::writeBodyDefinition() const { return writeMember(*this, kBodyDefMember); }
bool ProbSpecFileSet::writeScaleDefinition() const { return writeMember(*this, kScaleDefMember); }
bool ProbSpecFileSet::writeLimits() const { return writeMember(*this, kLimitsMember); }

void ProbSpecFileSet::writeFiles() const {
    if (probSpec.model.path.isNull()) {
        KtReportError("A Graphic Model must be chosen.");
        return;
    }
    // The loop is ended by an error reported after this mark, not by a writer's return value.
    // Members come in saving order, and those written before the error stay on disk.
    const KtMessageMark mark = KtDefaultMessageList.mark();
    for (const MemberFile& member : MemberFiles()) {
        const KtStr& path = (probSpec.*member.entry).path;
        if (!HasPath(path))
            continue;
        member.write(*this, path.chars());
        if (KtDefaultMessageList.errorSince(mark))
            return;
    }
}

// ---- Queries ----

KaBody* ProbSpecFileSet::graphicBodyFor(const KhPDDBodyMap& body) const {
    // By id, graphicsId is used directly as an index: with 5 graphic bodies, 0 to 4 are in range,
    // while -1 or 5 gives null.
    switch (probSpec.matchMode()) {
    case KhProbSpec::kMatchBodyId:
        return body.graphicsId >= 0 && body.graphicsId < graphicModel.bodies.count()
                   ? graphicModel.bodies[body.graphicsId]
                   : nullptr;
    case KhProbSpec::kMatchBodyName:
        return graphicModel.findBody(body.name.chars());
    default:
        return nullptr;
    }
}

KaBody* ProbSpecFileSet::graphicBodyByName(const KtStr& name) const {
    // The name must be mapped in the problem definition as well; a body that only the graphic
    // model has gives null.
    return probDef.hasBodyMap(name.chars()) ? graphicModel.findBody(name.chars()) : nullptr;
}
