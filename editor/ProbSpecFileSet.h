// ProbSpecFileSet: the member files of one problem specification in their file form (the
// .psp, graphic model, body search parameters, problem, body and scaling definitions
// and the system-variable limits). It stands between the files on disk and the edited model:
// loading reads only the members whose entries changed, the checks report how the members
// disagree, and the model is built from it and fills it again for saving.
#pragma once

#include "editor/StrTree.h"
#include "model/KaGraphicModel.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbSpec.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"

class KaBody;
class KhPDDBodyMap;

// A path is given when it is not null and holds at least one character.
bool HasPath(const KtStr& path);

// Pushes onto the default list the warning that names the limit records whose system
// variables the problem definition does not define; nothing for an empty list.
void ReportLimitsWithoutSysVars(const KtArray<int>& ids);

class ProbSpecFileSet {
public:
    // Members in construction order; each is owned by value.
    KhProbSpec probSpec;          // the entries the members were last loaded from
    KaGraphicModel graphicModel;  // MODEL
    KhBodySearchData searchData;  // SEARCHPARAMETERS; zero when none
    KhProbDefData probDef;        // PROBDEF
    KhBodyDefData bodyDef;        // UNSCALEDBODYDEF
    KhScaleDefData scaleDef;      // SCALEDEF
    KhSysVarLimits limits;        // LIMITS

    ProbSpecFileSet();
    // Copies every member but the .psp, which a copy leaves empty.
    ProbSpecFileSet(const ProbSpecFileSet& other);
    // Copies every member but the .psp, which stays as it is.
    ProbSpecFileSet& operator=(const ProbSpecFileSet& other);
    ~ProbSpecFileSet();

    // ---- Loading (messages on the default list) ----
    // Reads the member files whose entries differ from the set's .psp member and
    // returns the "WARNINGS" tree of the warnings met. An error stops the load and is left
    // newest on the default list; the members replaced so far stay.
    StrTree loadFiles(const KhProbSpec& spec);
    // Prunes the limits when the set's LIMITS entry differs from the previous .psp's.
    void pruneLimitsIfFilesChanged(const KhProbSpec& previous);
    // Loads every member file the set's own .psp names, whatever its recorded time;
    // the warnings come back as one list per file that produced any.
    KtList<KtMessageList> loadFilesWithMessages();

    // One member each: reads the file its entry names into a temporary that replaces the
    // member unless an error was reported (the graphic model is read into its member).
    void loadGraphicModel(const KhProbSpec& spec);
    void loadSearchParameters(const KhProbSpec& spec);
    void loadProblemDefinition(const KhProbSpec& spec);
    void loadBodyDefinition(const KhProbSpec& spec);
    void loadScaleDefinition(const KhProbSpec& spec);
    void loadLimits(const KhProbSpec& spec);

    // ---- Checks ----
    // The "Errors" tree of the findings, or an empty tree for a consistent set.
    StrTree checkErrors() const;
    // The "PROBDEF Errors", "BODYDEF Errors" and "SCALEDEF Errors" nodes, each empty when
    // its member has no findings.
    StrTree checkProbDefErrors() const;
    StrTree checkBodyDefErrors() const;
    StrTree checkScaleDefErrors() const;
    // The problem-definition bodies the model will not find in the graphic model (by the
    // .psp's match mode), each with the markers that would lose their body; empty when every
    // body is found or the set names no graphic model or no problem definition.
    StrTree checkModelBodies() const;

    // ---- Writing (to the member paths of the .psp member) ----
    bool writeProblemDefinition() const;
    bool writeBodyDefinition() const;
    bool writeScaleDefinition() const;
    bool writeLimits() const;
    // Every member whose path is given, in the order problem, body, scaling definition and
    // limits, stopping at the first error; without a MODEL path an error and nothing written.
    void writeFiles() const;

    // ---- Queries ----
    void setGraphicModel(const KaGraphicModel& model) { graphicModel = model; }
    bool hasSearchParameters() const { return HasPath(probSpec.searchParameters.path); }
    bool hasProblemDefinition() const { return HasPath(probSpec.probDef.path); }
    bool hasBodyDefinition() const { return HasPath(probSpec.unscaledBodyDef.path); }
    bool hasScalingDefinition() const { return HasPath(probSpec.scaleDef.path); }
    bool hasLimits() const { return HasPath(probSpec.limits.path); }
    // The graphic-model body of a problem-definition body by the .psp's match mode
    // (by graphics id or by name); null when none.
    KaBody* graphicBodyFor(const KhPDDBodyMap& body) const;
    // The graphic-model body of the name when the problem definition has a body of it.
    KaBody* graphicBodyByName(const KtStr& name) const;

private:
    // Where a load sends the warnings of each file, and what it does beyond reading.
    struct LoadRun;

    void _load(const KhProbSpec& spec, LoadRun& run);
    // False, after an error on the default list, when a named member file cannot be read.
    static bool _checkMemberFiles(const KhProbSpec& spec);
    static bool _checkMemberFile(KtFileTimestamp entry, const char* name, bool allowCompressed);
    void _readProblemDefinition(const char* path, KhProbDefData& into) const;
    // Real count no higher than the problem definition's real markers, temps numbered from
    // right after it (with a warning when they were not).
    void _fitScaleDefinition(KhScaleDefData& scaleDef, KtMessageList& list) const;
    void _reapplyScaleDefinition(const char* savedText);
    // Keeps the limits of the variables the problem definition defines; the others are
    // reported and dropped, and the include entries go.
    void _pruneLimits();
    bool _limitsEntryChanged(const KhProbSpec& previous) const;
};
