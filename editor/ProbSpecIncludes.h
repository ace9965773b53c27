// Member files that include sub-files keep their INCLUDE entries when they are saved. A member
// whose file has INCLUDE entries is compared with the generated data record by record, by
// key (ids, names), so the order in which the included records were merged is no change. A
// changed one is written as its INCLUDE entries, unchanged and in order, followed by the
// generated records the included files do not supply; the included files are never written.
// That text must read back, includes resolved, as the generated records; when it does not,
// or when the editor changed a record an included file supplies, the user is asked whether to
// write every record without the INCLUDE entries.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/KtStr.h"

class KhBodyDefData;
class KhProbDefData;
class KhSysVarLimits;

struct IncludePlan {
    enum Outcome {
        Unchanged,    // the file reads back as the generated data
        Changed,      // a file without INCLUDE entries (or none at all): written as usual
        KeepIncludes, // written as `keep...` below: INCLUDE entries and the file's own records
        AskToFlatten  // the INCLUDE entries cannot be kept without changing the data
    };
    Outcome outcome = Changed;
    // The file exists but did not read back (a newer version, a syntax error).
    bool readFailed = false;
    // AskToFlatten: the included file whose records were changed.
    KtStr changedInclude;
    // KeepIncludes: included files that still supply records the editor removed.
    std::vector<KtStr> stillSupplied;
    // KeepIncludes: what to write, for the member's kind.
    std::unique_ptr<KhProbDefData> keepProbDef;
    std::unique_ptr<KhBodyDefData> keepBodyDef;
    std::unique_ptr<KhSysVarLimits> keepLimits;

    IncludePlan();
    ~IncludePlan();
    IncludePlan(IncludePlan&&) noexcept;
    IncludePlan& operator=(IncludePlan&&) noexcept;
};

// Each reads the member file at the path (an existing regular file) and decides how the
// generated data is to be saved there. The messages of the reads stay on the default list
// for the caller to drop.
IncludePlan PlanProbDefSave(const char* path, const KhProbDefData& generated);
IncludePlan PlanBodyDefSave(const char* path, const KhBodyDefData& generated,
                            const KhProbDefData& probDef);
IncludePlan PlanLimitsSave(const char* path, const KhSysVarLimits& generated);
