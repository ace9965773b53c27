// KhSysVarLimits: the lower and upper limits and guide values of the system variables of a
// problem definition, with their INCLUDE entries, their file forms and include merging.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "toolkit/KtArray.h"
#include "toolkit/KtBlockPool.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KhProbDefData;
class KtMessageList;

// The limits of one system variable. A limit value stays stored while its mode bit is off, so
// switching the bit on again brings the stored limit back. A weight counts only when its
// given-flag is set; a guide weight of 0 means that there is no guide.
class KhSysVarLimit {
public:
    // Bit values of `mode`.
    static const int kUpper = 1;
    static const int kLower = 2;
    static const int kBoth = 3;

    int id;
    int mode; // 0 none, 1 upper only, 2 lower only, 3 both
    float upper;
    float upperWeight;
    bool upperWeightGiven;
    float lower;
    float lowerWeight;
    bool lowerWeightGiven;
    float guideValue;
    float guideWeight;

    KhSysVarLimit() { reset(); }
    explicit KhSysVarLimit(int id_) {
        reset();
        id = id_;
    }

    // Every field back to the defaults, the id to 0.
    void reset() {
        id = 0;
        mode = 0;
        upper = 0;
        upperWeight = 0;
        upperWeightGiven = false;
        lower = 0;
        lowerWeight = 0;
        lowerWeightGiven = false;
        guideValue = 0;
        guideWeight = 0;
    }

    bool hasUpper() const { return (mode & kUpper) != 0; }
    bool hasLower() const { return (mode & kLower) != 0; }

    // Switch one mode bit; both return the previous mode. A mode outside 0..3 is left alone.
    int setUpperEnabled(bool on);
    int setLowerEnabled(bool on);

    // Ids and modes equal, the active limit values equal, the given-flags equal and the given
    // weights equal, the guide values and weights equal; exact comparisons.
    bool operator==(const KhSysVarLimit& other) const;
    bool operator!=(const KhSysVarLimit& other) const { return !(*this == other); }

    // Records are made and freed one by one in large numbers (a limits file holds one per
    // variable): they come from a block pool instead of a heap block each.
    static void* operator new(std::size_t size) { return KtSmallBlocks::allocate(size); }
    static void operator delete(void* record, std::size_t size) {
        KtSmallBlocks::release(record, size);
    }
};

// One INCLUDE entry of a limits file.
struct KhSysVarLimitsInclude {
    KtStr fileName;  // "$NAME" references already expanded
    int offset = -1; // added to the included ids; -1: the largest id merged before it

    KhSysVarLimitsInclude() = default;
    KhSysVarLimitsInclude(const KtStr& fileName_, int offset_)
        : fileName(fileName_), offset(offset_) {}
};

// The limits of a set of system variables. The set owns the records and include entries its
// lists point to. One record per id is the rule, but only the readers and the merging of
// included files enforce it; lookups return the first record with an id.
class KhSysVarLimits {
public:
    KtList<KhSysVarLimit*> limits;
    KtList<KhSysVarLimitsInclude*> includes;
    // The offset of the INCLUDE entry a set was read for; used only by include resolution and
    // not touched by copying or assignment.
    int includeIdOffset;

    static const char* const kMagic; // "Kyn System Variable Limits File"
    static const float kVersion;     // 2.00

    KhSysVarLimits();
    KhSysVarLimits(const KhSysVarLimits& other);
    KhSysVarLimits& operator=(const KhSysVarLimits& other);
    ~KhSysVarLimits();

    // ---- Records ----
    KhSysVarLimit* findLimit(int id);
    const KhSysVarLimit* findLimit(int id) const;
    // Inserts a copy before the first record whose id is not smaller (appends when the id is
    // larger than the last record's) and returns it; duplicates are not checked.
    KhSysVarLimit* addLimit(const KhSysVarLimit& limit);
    KhSysVarLimit* findOrAddLimit(int id);
    // These four switch the limit on and return the previous mode; the weights leave the
    // mode as it is.
    int setUpperLimit(int id, float value);
    int setLowerLimit(int id, float value);
    void setUpperWeight(int id, float weight);
    void setLowerWeight(int id, float weight);
    void setGuideValue(int id, float value);
    void setGuideWeight(int id, float weight);
    float guideValue(int id) const;  // 0 without a record
    float guideWeight(int id) const; // 0 without a record
    void removeLimit(int id);
    void removeLimits(const KtArray<int>& ids);
    // The largest id, starting from 0.
    int maxSysVarId() const;
    // Every id k becomes newIds[k - 1]; the caller guarantees that each id lies in 1..count
    // (records with an id outside the table are left as they are).
    void renumberSysVars(const KtArray<int>& newIds);
    // False, with an error on the list, when a limit belongs to a variable beyond the
    // problem definition's largest id.
    bool checkAgainstProbDef(const KhProbDefData& def, KtMessageList* list) const;

    // ---- Include entries ----
    void addInclude(const char* fileName, int offset);
    void clear();         // records and include entries
    void clearIncludes(); // include entries only

    // Equality of the limits, walking both lists in order and skipping records that carry no
    // constraint (no limit and no guide weight); include entries are not compared.
    bool operator==(const KhSysVarLimits& other) const;
    bool operator!=(const KhSysVarLimits& other) const { return !(*this == other); }

    // This set becomes base with the records of sub added, their ids shifted by offset (the
    // largest id of base for -1). A shifted id already present reports an error on the
    // default list and leaves this set empty; so does a shift beyond the range of an int.
    // Returns false then.
    bool setMerged(const KhSysVarLimits& base, const KhSysVarLimits& sub, int offset);

    // ---- Group extraction ----
    // addLimit of every record of `all`, in its order, whose variable flag (id - 1) is set.
    void addFlaggedLimits(const KhSysVarLimits& all, const KtArray<int>& flags);
    // addFlaggedLimits, then renumberSysVars with the old-to-new table.
    void extractGroup(const KhSysVarLimits& all, const KtArray<int>& flags,
                      const KtArray<int>& oldToNew);

    // ---- File (messages on the default list unless a list is given) ----
    // All readers return true when the whole input was read and no error is pending; a read
    // ended by the cancel check returns false and leaves the warning "Read aborted." newest.
    bool readFile(const char* path, bool resolveIncludes);
    // Reads the tagged form when the first character is that of the magic line, otherwise
    // the untagged form; then resolves the includes when asked. Works on any stream, a
    // memory buffer included. A null list means the default list.
    bool read(std::istream& is, bool resolveIncludes, KtMessageList* list);
    bool readTagged(std::istream& is, KtMessageList* list);
    bool readUntagged(std::istream& is);
    bool readUntagged(std::istream& is, KtMessageList* list);
    // Reads and checks the two header lines; stores the file's version when given a pointer.
    static bool readHeader(std::istream& is, float* version);
    static bool readFileVersion(const char* path, float* version);
    // Replaces the include entries by the merged contents of the included files; on failure
    // the set is unchanged. Include cycles and chains nested too deep are refused.
    bool resolveIncludes();

    // The writers refuse, with an error and before writing anything, a set that the readers
    // would reject. writeFile replaces the file only once everything was written; on failure
    // the previous file stays.
    bool writeFile(const char* path) const;
    bool write(std::ostream& os) const;
    bool writeHeader(std::ostream& os) const;
    bool writeUntagged(std::ostream& os) const;

private:
    void _copyFrom(const KhSysVarLimits& other);
};

// Why a lower or upper limit's weight cannot be written so that it comes back, as a phrase that
// follows "it", or null: it is not a finite number, or it is not 0 and the 4 decimals the file
// keeps of such a weight would write it as 0.
const char* KhSysVarLimitWeightProblem(float weight);
