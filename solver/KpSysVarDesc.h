// KpSysVarDesc: the system variables of one problem as the search sees them (active set in
// ascending order, limits with their weights, guides, prior weights, descriptions and the bones
// each variable moves), and KpSearchParams, the settings of one search.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <vector>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

class KpBone;
class KhProbDefData;
class KhSysVarLimit;
class KhSysVarLimits;
class KhBodySearchData;

// A node of a variable's bone list.
struct KpBoneLink {
    KpBone* bone;
    KpBoneLink* next;
};

// Per-variable arrays hold element id - 1 for variable id. A limit weight of -1 stands for the
// search's hard-limit weight.
class KpSysVarDesc {
public:
    // The values of limitKind: which limits of a variable are set.
    enum LimitKind { kNoLimit = 0, kUpperOnly = 1, kLowerOnly = -1, kBothLimits = 2 };
    static bool hasUpperLimit(int kind) { return kind == kUpperOnly || kind == kBothLimits; }
    static bool hasLowerLimit(int kind) { return kind == kLowerOnly || kind == kBothLimits; }

    struct Guide {
        double value = 0;
        double weight = 0;
    };
    struct SelectedGuide {
        int id = 0;
        double value = 0;
        double weight = 0;
    };

    int activeCount;
    int count;
    // The per-variable arrays: count elements each, empty while count is 0. The bone-list
    // nodes and the description texts are owned by the description and freed by release.
    KtDArray<int> limitKind; // a LimitKind
    KtDArray<double> lower;
    KtDArray<double> lowerWeight;
    KtDArray<double> upper;
    KtDArray<double> upperWeight;
    KtDArray<char*> description;
    KtDArray<int> active;
    KtDArray<int> enabled;
    KtDArray<double> priorWeight;
    KtDArray<int> position;            // 1-based place in the active list, 0 when inactive
    KtDArray<unsigned int> activeList; // 0-based indices of the active variables, ascending
    KtDArray<Guide> guides;
    // Sized to the variable count once; the first selectedCount entries are the guides of the
    // active variables whose weight is not 0, so that rebuilding them allocates nothing.
    KtDArray<SelectedGuide> selectedGuides;
    int selectedCount;
    unsigned char selectedDirty;

    explicit KpSysVarDesc(int n = 0);
    KpSysVarDesc(const KpSysVarDesc& other);
    KpSysVarDesc& operator=(const KpSysVarDesc& other);
    ~KpSysVarDesc();

    // Everything a search reads (counts, limits and their weights, active and enabled sets,
    // prior weights, guides), without the bone lists and the description texts; the arrays
    // are reused when the counts agree. The working copy of one stage of a staged search,
    // which is made once per level of the bone tree.
    void copySearchState(const KpSysVarDesc& other);

    void release();
    void reset(int n);

    // ---- Active set (ids are 1-based) ----
    void rebuildActiveList();
    void activate(int id);
    void deactivate(int id);
    void activateWithWeight(int id, double w);
    void deactivateAll();
    void activateAllEnabled();
    void invertActive();
    void activateFrom(const KpSysVarDesc& other);
    void intersectActive(const KpSysVarDesc& other);
    void activateBoneVariables(const KpBone* bone);
    // Exactly the variables that move the bone (its own and its ancestors').
    void selectBoneChain(const KpBone* bone);
    KtList<int> activeIdList() const;
    bool isActive(int id) const { return id >= 1 && id <= count && active[id - 1] != 0; }

    // ---- Guides ----
    void setGuideWeight(int id, double w);
    void setGuideValue(int id, double v);
    void updateSelectedGuides();

    // ---- Bone lists ----
    // Per variable, the bones whose position it changes (the bone that uses it and every bone
    // below), the bone that comes last in the level-ordered list first. Filled from a chain,
    // a list is built when it is first read or changed: a deep chain has a node for every
    // variable and bone below it, and most lists are never read.
    const KpBoneLink* boneList(int id) const;
    // True when the variable's list is not empty; builds nothing.
    bool movesBones(int id) const;
    void addBone(int id, KpBone* bone); // in front
    void removeBone(int id, const KpBone* bone);
    void clearBoneLists();
    // Every list becomes the one the level-ordered list from the root gives for the variables
    // active now, to be built on demand; the bones must stay as they are while a list is
    // outstanding (the chain set-up fills the lists again after every change).
    void fillBoneListsFromChain(const KpBone* root);
    // The chain is about to change or go: lists not built by now stay empty.
    void forgetChain();

    // ---- Problem data ----
    void setDescription(int id, const char* text);
    void applyLimit(const KhSysVarLimit& limit);
    void applyLimits(const KhSysVarLimits& limits);
    KhSysVarLimit limitOf(int id) const;
    void setUp(const KhProbDefData& probDef, const KhSysVarLimits& limits);

    // ---- Reports ----
    int printEntry(std::ostream& os, int id) const;
    void printOn(std::ostream& os) const;

private:
    // The list heads, and per variable whether its list is still to be built from _chain
    // (the lists are built from const readers, hence mutable).
    mutable KtDArray<KpBoneLink*> _boneLists;
    mutable std::vector<unsigned char> _pending;
    std::vector<unsigned char> _chainMoves; // a pending list is not empty
    const KpBone* _chain = nullptr;
    // The blocks the bone-list nodes are taken from, in order; a removed node stays unused.
    mutable std::vector<std::unique_ptr<KpBoneLink[]>> _linkBlocks;
    mutable std::vector<size_t> _linkBlockSizes;
    mutable size_t _linksUsed = 0;

    KpBoneLink* _newLink(KpBone* bone, KpBoneLink* next) const;
    void _buildList(int index) const;

    void _allocate(int n);
    void _copyFrom(const KpSysVarDesc& other);
};

// The settings of one search; copied into the search as a whole.
struct KpSearchParams {
    double initialStep = 0;
    double stepTolerance = 0;
    double gradientTolerance = 0;
    double lineTolerance = 0;
    int maxSearchesPerRestart = 0;
    int maxSearchesTotal = 0;
    double hardLimitWeight = 0;
    void* reserved = nullptr;

    // From four settings in this order: gradient tolerance, step tolerance, initial step, line
    // tolerance. maxSearchesTotal is not touched.
    void set(const float* settings, int searches);
    // The same from a body search parameters record, whose four floats lie in that order.
    void set(const KhBodySearchData& settings, int searches);
};
