// The four member files the edited model generates and saves (problem definition, body
// definition, scaling definition, limits), described once: each one's entry in the .psp, its
// slot in a file set, how it is generated from the model, how a change is told and how it is
// written, with everything the editor says about it. Generation, saving, Save Component, the
// checks before a save and the crash salvage all walk this one table.
#pragma once

#include "probdata/KhProbSpec.h"

class KhProbDefData;
class KhScaleDefData;
class KtMessageList;
class ProbSpecFileSet;
class ProbSpecModel;
struct IncludePlan;

// The member files in saving order; the values index every per-member array.
enum MemberKind { kProbDefMember = 0, kBodyDefMember = 1, kScaleDefMember = 2, kLimitsMember = 3 };
constexpr int kMemberKindCount = 4;

struct MemberFile {
    MemberKind kind;
    const char* label;     // "Problem Definition", "Body Definition", ...
    const char* extension; // of the default file name, ".pdf", ".bdf", ".sdf", ".lmt"
    // The member's entry in the .psp.
    KtFileTimestamp KhProbSpec::*entry;
    // Generated from the problem definition (the body definition): it is generated only after
    // the problem definition was, without an error.
    bool generatedFromProbDef;
    // Written against the problem definition (body and scaling definitions): a lone save of
    // the member generates the problem definition first.
    bool writtenAgainstProbDef;
    // The marker and body checks run before the member is written on its own.
    bool checkedBeforeSave;

    // Generates the member from the model into its slot of the set; the body definition is
    // generated against the set's problem definition. Messages go to the list.
    void (*generate)(const ProbSpecModel& model, ProbSpecFileSet& into, KtMessageList& list);
    // Copies the member's slot of one set into another.
    void (*copy)(const ProbSpecFileSet& from, ProbSpecFileSet& into);
    // Whether the member differs between the sets; the scaling definitions compare by the text
    // they write against the first set's problem definition.
    bool (*differs)(const ProbSpecFileSet& a, const ProbSpecFileSet& b);
    // Reads the member file at the path (an existing regular file) and tells whether the
    // generated member differs from it and how it is to be written; the messages of the read
    // stay on the default list for the caller to drop.
    IncludePlan (*compareWithFile)(const char* path, const ProbSpecFileSet& generated);
    // Writes the member of the set to the path; messages on the default list.
    bool (*write)(const ProbSpecFileSet& set, const char* path);
    // Writes what the plan keeps (the INCLUDE entries and the file's own records); only for a
    // plan whose outcome is KeepIncludes.
    bool (*writeKeepingIncludes)(const IncludePlan& plan, const ProbSpecFileSet& set,
                                 const char* path);
    // Writes into memory what the save of the member writes (what the plan keeps when its
    // outcome is KeepIncludes): false when the writer refuses, its messages on the default list.
    bool (*writesInMemory)(const IncludePlan& plan, const ProbSpecFileSet& set);

    // What the editor says about the member.
    struct Texts {
        // Generating the whole file set ("Error while trying to create a ... file.").
        const char* createError;
        // The savers of the changed members.
        const char* noPath;
        const char* saveQuestion;
        const char* saveDialogTitle;
        const char* saveError;
        const char* saveWarning;
        const char* kindName; // in the questions about the member's file
        // File > Save Component.
        const char* componentGenerationError;
        const char* componentGenerationWarning;
        const char* componentNotSaved; // on standard error after a failed generation
        const char* componentWriteError;
        const char* componentWriteWarning;
        // File > Save Component As; a null text adds no summary.
        const char* saveAsTitle;
        const char* saveAsGenerationError;
        const char* saveAsGenerationWarning;
        const char* saveAsWriteError;
        // The crash salvage.
        const char* salvageAnnouncement;
        const char* salvageNotGenerated;
    } texts;
};

// The four member files in saving order.
const MemberFile* MemberFilesBegin();
const MemberFile* MemberFilesEnd();
struct MemberFileRange {
    const MemberFile* begin() const { return MemberFilesBegin(); }
    const MemberFile* end() const { return MemberFilesEnd(); }
};
inline MemberFileRange MemberFiles() { return {}; }
const MemberFile& MemberFileOf(MemberKind kind);

// Generates the four members' data from the model in saving order, each only while no error
// was reported since the start: the problem definition, the body definition against it, the
// scaling definition and the limits. Messages go to the list. The member whose generation
// reported the error, or null when none did.
const MemberFile* GenerateMemberData(const ProbSpecModel& model, ProbSpecFileSet& into,
                                     KtMessageList& list);

// True when the texts the two scaling definitions write (header and body) against the problem
// definition differ; a definition that cannot be written counts as different.
bool ScaleDefTextsDiffer(const KhScaleDefData& generated, const KhScaleDefData& readBack,
                         const KhProbDefData& probDef);

// Whether the two paths name one file: the same file on disk (through links too) when both
// exist, the same absolute path when neither does; false when either is empty.
bool PathsNameOneFile(const KtStr& a, const KtStr& b);

// What the descriptor's file that the path names is called ("Problem Definition", "Graphic
// Model", "Search Parameters", ...), skipping the `own` entry and any entry naming the same
// file as it (none skipped when null); null when the path names none of its files. A command
// that writes one file checks its target with it, so that no file of the problem is written
// over another.
const char* DescriptorFileAt(const KhProbSpec& spec, const KtStr& path,
                             KtFileTimestamp KhProbSpec::*own);
