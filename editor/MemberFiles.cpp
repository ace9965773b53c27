/*
 * Holds one table row for each kind of problem specification file, with its texts, flags and
 * callbacks, so that generating, comparing, planning and saving can run the same way for them all.
 * Data goes from the model into a ProbSpecFileSet through the generate callbacks, is compared with
 * the file on disk through the plan callbacks, and is written either as generated or, where a plan
 * keeps INCLUDE entries, from the plan's own copy. The set's problem definition is shared state:
 * the body definition is built from it, and both the body and the scaling definition are written
 * against it. Helpers below tell whether two paths name one file.
 */
#include "editor/MemberFiles.h"

#include <sys/stat.h>

#include <memory>

#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecIncludes.h"
#include "editor/ProbSpecModel.h"
#include "editor/SysVar.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

namespace {

// The text a scaling definition writes, or false when it refuses to be written.
bool scaleDefText(const KhScaleDefData& scaleDef, const KhProbDefData& probDef, KtStr* text) {
    // The definition is written to memory. On a refusal *text keeps its old value, so callers must
    // look at the result before using it.
    KtOSStream out;
    if (!scaleDef.write(out, probDef))
        return false;
    *text = KtStr(out.text());
    return true;
}

// Whether the save writes what the plan keeps instead of the generated member.
bool keepsIncludes(const IncludePlan& plan) {
    // Only with this outcome do the in-memory write callbacks below read a plan's keep pointer;
    // otherwise they take the generated member from the set.
    return plan.outcome == IncludePlan::KeepIncludes;
}

// A plan that only tells whether the member changed: its file is written as usual.
IncludePlan plainPlan(bool readFailed, bool changed) {
    IncludePlan plan;
    // Both facts are kept apart: a failed read also counts as a change, but the caller can still
    // tell it from a file that was read and differs.
    plan.readFailed = readFailed;
    plan.outcome = changed ? IncludePlan::Changed : IncludePlan::Unchanged;
    return plan;
}

// A row's position is its kind, because MemberFileOf indexes the table with the kind. A new or
// moved row must therefore keep the enum and the table in step.
const MemberFile memberFiles[kMemberKindCount] = {
    {kProbDefMember, "Problem Definition", ".pdf", &KhProbSpec::probDef,
     /*generatedFromProbDef=*/false, /*writtenAgainstProbDef=*/false, /*checkedBeforeSave=*/true,
     [](const ProbSpecModel& model, ProbSpecFileSet& into, KtMessageList& list) {
         // The builder hands over an object this callback owns. It is copied into the set and
         // freed on return, so the set never points into it.
         std::unique_ptr<KhProbDefData> built(model.buildProblemDefinition(list));
         into.probDef = *built;
     },
     [](const ProbSpecFileSet& from, ProbSpecFileSet& into) { into.probDef = from.probDef; },
     [](const ProbSpecFileSet& a, const ProbSpecFileSet& b) { return !(a.probDef == b.probDef); },
     [](const char* path, const ProbSpecFileSet& generated) {
         return PlanProbDefSave(path, generated.probDef);
     },
     [](const ProbSpecFileSet& set, const char* path) { return set.probDef.writeFile(path); },
     [](const IncludePlan& plan, const ProbSpecFileSet&, const char* path) {
         // The plan's copy is dereferenced without a look at the outcome, so this callback is only
         // for a plan that holds one.
         return plan.keepProbDef->writeFile(path);
     },
     [](const IncludePlan& plan, const ProbSpecFileSet& set) {
         KtOSStream out;
         // A trial write to memory: only the writer's yes or no is returned and the text is
         // dropped. It tries the same data a save would write, the kept copy or the generated one.
         return (keepsIncludes(plan) ? *plan.keepProbDef : set.probDef).write(out);
     },
     {"Error while trying to create a Problem Specification file.",
      "The probdef has changed, but it has no filename.",
      "The data in the Problem Definition file has been changed.  Do you wish to save it?",
      "Save Problem Definition file", "Error while saving Problem Definition file.",
      "Warning while saving Problem Definition file.", "problem definition",
      "Error while generating the Problem Definition file.",
      "Warning while generating the Problem Definition file.", "PROBDEF file not saved!\n",
      "Error while trying to write the Problem Definition file.",
      "Warning while trying to write the Problem Definition file.", "Save Problem Definition",
      "Error while generating a Problem Definition file.",
      "Warning while generating a Problem Definition File.", nullptr,
      "Saving Problem Definition to file: ",
      "Problem Definition file could not be generated to be saved.\n"}},
    {kBodyDefMember, "Body Definition", ".bdf", &KhProbSpec::unscaledBodyDef,
     /*generatedFromProbDef=*/true, /*writtenAgainstProbDef=*/true, /*checkedBeforeSave=*/true,
     [](const ProbSpecModel& model, ProbSpecFileSet& into, KtMessageList& list) {
         // Reads the problem definition already in the same set, so that one must be generated
         // before this callback runs; a stale one would give a body definition that does not match
         // it.
         std::unique_ptr<KhBodyDefData> built(model.buildBodyDefinition(into.probDef, list));
         into.bodyDef = *built;
     },
     [](const ProbSpecFileSet& from, ProbSpecFileSet& into) { into.bodyDef = from.bodyDef; },
     // Without a file the number of cameras has nowhere to go: only records count.
     [](const ProbSpecFileSet& a, const ProbSpecFileSet& b) { return !(a.bodyDef == b.bodyDef); },
     [](const char* path, const ProbSpecFileSet& generated) {
         // The generated problem definition goes along because a body definition is written
         // against one.
         return PlanBodyDefSave(path, generated.bodyDef, generated.probDef);
     },
     [](const ProbSpecFileSet& set, const char* path) {
         return set.bodyDef.writeFile(path, &set.probDef);
     },
     [](const IncludePlan& plan, const ProbSpecFileSet& set, const char* path) {
         // Even when the kept body definition is written, the problem definition it is written
         // against is the set's generated one.
         return plan.keepBodyDef->writeFile(path, &set.probDef);
     },
     [](const IncludePlan& plan, const ProbSpecFileSet& set) {
         KtOSStream out;
         return (keepsIncludes(plan) ? *plan.keepBodyDef : set.bodyDef).write(out, &set.probDef);
     },
     {"Error while trying to create a Body Definition file.",
      "The unscaled bodydef has changed, but it has no filename.",
      "The data in the Body Definition file has changed.  Do you wish to save it?",
      "Save Body Definition file", "Error while saving Body Definition file.",
      "Warning while saving Body Definition file.", "body definition",
      "Error while generating the Body Definition file.",
      "Warning while generating the Body Definition file.", "BODYDEF file not saved!\n",
      "Error while trying to write the Body Definition file.",
      "Warning while trying to write the Body Definition file.", "Save Body Definition",
      "Error while trying to output an Unscaled Body Definition file.",
      "Warning while trying to output an Unscaled Body Definition file.",
      "Error while trying to output an Unscaled Body Definition file.",
      "Saving models information to file: ",
      "Body Definition file could not be generated to be saved.\n"}},
    {kScaleDefMember, "Scaling Definition", ".sdf", &KhProbSpec::scaleDef,
     /*generatedFromProbDef=*/false, /*writtenAgainstProbDef=*/true, /*checkedBeforeSave=*/true,
     [](const ProbSpecModel& model, ProbSpecFileSet& into, KtMessageList&) {
         // Copied straight from the model with nothing built, so this step adds no messages to the
         // list.
         into.scaleDef = model.scaleDef();
     },
     [](const ProbSpecFileSet& from, ProbSpecFileSet& into) { into.scaleDef = from.scaleDef; },
     [](const ProbSpecFileSet& a, const ProbSpecFileSet& b) {
         // Both sides are written against the problem definition of a, so a difference between the
         // two sets' problem definitions alone is not seen here.
         return ScaleDefTextsDiffer(a.scaleDef, b.scaleDef, a.probDef);
     },
     // A scaling definition has no INCLUDE entries to keep: it is compared by the text it
     // writes, and a file that does not read back counts as changed.
     [](const char* path, const ProbSpecFileSet& generated) {
         // The mark separates this read's errors from those already in the default list; without
         // it an old error would make every file look unreadable.
         const KtMessageMark before = KtDefaultMessageList.mark();
         KhScaleDefData readBack;
         readBack.readFile(generated.probDef, path, true);
         const bool readFailed = KtDefaultMessageList.errorSince(before);
         // A failed read short-circuits the comparison, so partly read data is never compared: the
         // plan gets readFailed true and outcome Changed. A file that reads back and writes the
         // same text gives readFailed false and Unchanged.
         return plainPlan(readFailed,
                          readFailed || ScaleDefTextsDiffer(generated.scaleDef, readBack,
                                                            generated.probDef));
     },
     [](const ProbSpecFileSet& set, const char* path) {
         return set.scaleDef.writeFile(path, set.probDef);
     },
     [](const IncludePlan&, const ProbSpecFileSet& set, const char* path) {
         // The plan is ignored because plainPlan never yields KeepIncludes; this writes the same
         // as the ordinary callback above.
         return set.scaleDef.writeFile(path, set.probDef);
     },
     [](const IncludePlan&, const ProbSpecFileSet& set) {
         KtOSStream out;
         return set.scaleDef.write(out, set.probDef);
     },
     {"Error while trying to create a Scaling Definition file.",
      "The scaledef has changed, but it has no filename.",
      "The data in the Scaledef file has changed.  Do you wish to save it?", "Save Scaledef file",
      "Error while saving Scaledef file.", "Warning while saving Scaledef file.",
      "scaling definition", "Error while generating the Scaling Definition file.",
      "Warning while generating the Scaling Definition file.",
      "Scaling Definition file not saved!\n",
      "Error while trying to write the Scaling Definition file.",
      "Warning while trying to write the Scaling Definition file.", "Save Scaling Definition",
      "Error while trying to output a Scaling Definition file.",
      "Warning while trying to output a Scaling Definition file.",
      "Error while trying to output a Scaling Definition file.",
      "Saving scaling definition variable limits information to file: ",
      "Scaling definition could not be generated to be saved.\n"}},
    {kLimitsMember, "Limits", ".lmt", &KhProbSpec::limits,
     /*generatedFromProbDef=*/false, /*writtenAgainstProbDef=*/false, /*checkedBeforeSave=*/false,
     [](const ProbSpecModel& model, ProbSpecFileSet& into, KtMessageList&) {
         // The list built from the system variables is owned here and freed after the copy, as
         // with the problem definition.
         std::unique_ptr<KhSysVarLimits> built(model.sysVars.limitsList());
         into.limits = *built;
     },
     [](const ProbSpecFileSet& from, ProbSpecFileSet& into) { into.limits = from.limits; },
     [](const ProbSpecFileSet& a, const ProbSpecFileSet& b) { return !(a.limits == b.limits); },
     [](const char* path, const ProbSpecFileSet& generated) {
         return PlanLimitsSave(path, generated.limits);
     },
     [](const ProbSpecFileSet& set, const char* path) { return set.limits.writeFile(path); },
     [](const IncludePlan& plan, const ProbSpecFileSet&, const char* path) {
         return plan.keepLimits->writeFile(path);
     },
     [](const IncludePlan& plan, const ProbSpecFileSet& set) {
         KtOSStream out;
         // Limits are written without a problem definition, so the choice between kept and
         // generated data is all that matters here.
         return (keepsIncludes(plan) ? *plan.keepLimits : set.limits).write(out);
     },
     {"Error while trying to create a Limits file.",
      "The limits have changed, but there is no limits filename.",
      "The data in the Limits file has changed.  Do you wish to save it?", "Save Limits file",
      "Error while saving Limits file.", "Warning while saving Limits file.", "limits",
      "Error while generating the Limits file to be saved.",
      "Warning while generating the Limits file to be saved.", "LIMITS file not saved!\n",
      "Error while trying to write the Limits file.",
      "Warning while trying to write the Limits file.", "Save Limits", nullptr, nullptr, nullptr,
      "Saving system variable limits information to file: ",
      "System variable limits file could not be generated to be saved.\n"}},
};

} // namespace

const MemberFile* MemberFilesBegin() { return memberFiles; }
const MemberFile* MemberFilesEnd() { return memberFiles + kMemberKindCount; }
// The kind must be below kMemberKindCount; the reference stays valid for the whole run, since the
// table is static.
const MemberFile& MemberFileOf(MemberKind kind) { return memberFiles[kind]; }

const MemberFile* GenerateMemberData(const ProbSpecModel& model, ProbSpecFileSet& into,
                                     KtMessageList& list) {
    // Taken once before the loop, so errors the caller already had in the list do not stop the
    // generation.
    const KtMessageMark before = list.mark();
    for (const MemberFile& member : MemberFiles()) {
        // The order matters: the body definition is built from into.probDef, which an earlier pass
        // must have filled.
        member.generate(model, into, list);
        // Stops at the first member that reports an error and returns its row, so the caller can
        // pick that member's texts. Members after it keep what the set held before, so the set is
        // then a mix of new and old data.
        if (list.errorSince(before))
            return &member;
    }
    return nullptr;
}

bool ScaleDefTextsDiffer(const KhScaleDefData& generated, const KhScaleDefData& readBack,
                         const KhProbDefData& probDef) {
    // Writing to memory only compares: whatever a refusing writer reports is not kept.
    KtMessageList kept(KtDefaultMessageList);
    // The second definition is not written when the first refuses. Either refusal makes the result
    // true, so two definitions that both refuse count as different, not as equal.
    KtStr a, b;
    const bool written =
        scaleDefText(generated, probDef, &a) && scaleDefText(readBack, probDef, &b);
    // Puts back the whole list as it was on entry, dropping everything the two trial writes added.
    KtDefaultMessageList = kept;
    return !written || a != b;
}

bool PathsNameOneFile(const KtStr& a, const KtStr& b) {
    // An unset path names no file, so two empty paths do not match each other. DescriptorFileAt
    // relies on this to pass over entries that have no file.
    if (a.isNull() || a.length() == 0 || b.isNull() || b.length() == 0)
        return false;
    struct stat sa, sb;
    const bool aExists = stat(a.chars(), &sa) == 0;
    const bool bExists = stat(b.chars(), &sb) == 0;
    // Device and inode identify the file itself, so "a.pdf", "./a.pdf" and a symbolic or hard link
    // to it all match, which comparing the text would miss.
    if (aExists && bExists)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // One path leads to a file and the other does not, so they cannot name the same one.
    if (aExists != bExists)
        return false;
    // Neither file can be found, for example before a first save, so only the spelling is left:
    // both are made absolute, which lets a relative path match its full form.
    return KtAbsolutePath(a.chars()) == KtAbsolutePath(b.chars());
}

// Returns the name of the first entry other than own whose file is at the path, or null when it is
// free. A null own means that no entry is passed over. The name is a string literal, so the caller
// must not free it.
const char* DescriptorFileAt(const KhProbSpec& spec, const KtStr& path,
                             KtFileTimestamp KhProbSpec::*own) {
    struct Entry {
        KtFileTimestamp KhProbSpec::*entry;
        const char* name;
    };
    // When several entries share a file, the order here decides which name is returned: a path
    // used by both Limits and Search Parameters gives "Limits".
    static const Entry entries[] = {
        {&KhProbSpec::model, "Graphic Model"},
        {&KhProbSpec::probDef, "Problem Definition"},
        {&KhProbSpec::unscaledBodyDef, "Unscaled Body Definition"},
        {&KhProbSpec::scaleDef, "Scaling Definition"},
        {&KhProbSpec::limits, "Limits"},
        {&KhProbSpec::searchParameters, "Search Parameters"},
    };
    for (const Entry& e : entries) {
        // Saving an entry over its own file is no clash.
        if (e.entry == own)
            continue;
        const KtStr& taken = (spec.*e.entry).path;
        // Two entries that named one file when they were loaded may go on sharing it.
        if (own && PathsNameOneFile(taken, (spec.*own).path))
            continue;
        // Reached only by entries that do not already share own's file. With own at x.lmt and
        // another entry at y.lmt, the path y.lmt is reported as taken while x.lmt is not.
        if (PathsNameOneFile(path, taken))
            return e.name;
    }
    return nullptr;
}
