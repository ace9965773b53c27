// KpSearch: fits the system-variable values of one bone model to its markers' observations.
// The quasi-Newton search (restarted descent with an inverse-Hessian estimate and one of six
// one-dimensional search methods), the staged search over the levels of the bone tree, and the
// global solve from several start candidates with two passes over the variables that end near
// a limit. Every loop is bounded.
#pragma once

#include <memory>

#include "solver/KpKernels.h"
#include "solver/KpSysVarDesc.h"
#include "solver/KpVector.h"

class KpBlockSearch;
class KpBone;

// One candidate solution of a global solve; the list runs from the newest to the oldest. A
// node owns its label and both value vectors; the nodes of a list are freed by freeList.
struct KpSearchNode {
    std::unique_ptr<char[]> label;
    std::unique_ptr<KpDoubleVector> startValues;
    std::unique_ptr<KpDoubleVector> endValues;
    double error = 0.0;
    KpSearchNode* next = nullptr; // the older candidates

    static KpSearchNode* push(KpSearchNode* head, const KpDoubleVector& values, const char* label);
    void setResult(const KpDoubleVector& values, double error);
    // Sets the values to the best candidate's; among equal errors the earliest wins, and a
    // candidate whose error is not a number never beats one whose error is.
    double pickBest(KpDoubleVector& values);
    static void freeList(KpSearchNode* head);
    static KpSearchNode* nth(KpSearchNode* node, int n);
};

class KpSearch {
public:
    typedef void (*StageCallback)(KpSearch* search, void* data, double error);
    // Every one-dimensional search stops after this many error evaluations.
    static const int kMaxLineEvaluations = 60;

    // The values of updateFormula; any other value leaves the estimate as it starts.
    enum UpdateFormula { kDFP = 0, kBFGS = 1 };
    // The values of method: the one-dimensional search of every step.
    enum LineMethod {
        kGolden = 0,
        kExpandParabola = 1,
        kParabola = 2,
        kSlope = 3,
        kBrent = 4,
        kBacktrack = 5
    };
    // The start modes of a global solve: which start candidates it searches from. The current
    // values, all free variables 0, and the values moved inside their limits (setLimitStart).
    enum StartMode {
        kStartZeroAndLimits = -2,
        kStartLimits = -1,
        kStartZero = 0,
        kStartCurrent = 1,
        kStartCurrentAndZero = 2,
        kStartCurrentAndLimits = 3,
        kStartAll = 4
    };
    // The search modes of a global solve: where a variable at a limit is moved before it is
    // searched again, by one variant of moveFromLimits or by several in turn. The variants:
    // 0 to zero; 1 to the middle of two limits or 1 inside a single one; 2 just inside the
    // nearer of two limits or 2 inside a single one.
    enum SearchMode {
        kMoveToZero = 0,
        kMoveInside = 1,
        kMoveNearLimit = 2,
        kMoveAllThree = 3,
        kMoveToZeroThenInside = 4,
        kMoveToZeroThenNearLimit = 5,
        kMoveInsideThenNearLimit = 6
    };

    KpBone* root;
    KpSysVarDesc* variables; // not owned
    // When set, every search of family A is made by this damped Gauss-Newton search in place
    // of the quasi-Newton one (the staged search and the global solve with it); not owned.
    KpBlockSearch* blockSearch = nullptr;
    // Set by the staged search while it searches a stage before the last: the block search
    // then ends once a step gains less than a small part of the error, since the next stage
    // starts from these values and moves them all again.
    bool earlierStage = false;
    // The settings of the search. maxSearchesTotal: 0 no limit, below 0 no search.
    KpSearchParams settings;
    KpDoubleVector lineOrigin;
    KpDoubleVector gradient;
    KpDoubleVector previousGradient;
    KpDoubleVector direction;
    // n row pointers; a search with m active variables uses the first m rows of m, which
    // point into one block the search owns, grown to m * m when a search first needs it (a
    // search that stops at its first gradient needs none). Both are empty before allocate and
    // after releaseMatrix.
    KtDArray<double*> inverseHessian;
    double lastGradientNorm;
    int updateFormula; // an UpdateFormula
    int method;        // a LineMethod
    int verbose;
    StageCallback stageCallback;
    void* stageCallbackData;
    int lineSearchCount;
    int errorEvaluationCount;
    int concaveUpCount;
    int concaveUpEvaluationCount;
    int concaveDownCount;
    int concaveDownEvaluationCount;

    // A search limit (0 no limit, below 0 no search) capped at cap searches: a disabled search
    // stays disabled, and a cap of 0 caps nothing.
    static int cappedLimit(int maxSearches, int cap) {
        if (maxSearches < 0 || cap == 0)
            return maxSearches;
        return maxSearches == 0 || cap < maxSearches ? cap : maxSearches;
    }

    KpSearch();
    KpSearch(KpBone* anyBone, KpSysVarDesc* variables);
    ~KpSearch();
    KpSearch(const KpSearch&) = delete;
    KpSearch& operator=(const KpSearch&) = delete;

    void allocate();
    void releaseMatrix();
    void setParams(const KpSearchParams& params);
    KpSearchParams params() const;

    double solve(KpDoubleVector& values, int startMode, int searchMode, double criticalTolerance,
                 KpKernelFamily family);
    double stagedSearch(KpDoubleVector& values, KpKernelFamily family);
    double search(KpDoubleVector& values, const KpDoubleVector* prior, double priorWeight,
                  KpKernelFamily family);
    // The same with maxSearches one-dimensional searches at most in place of the settings'
    // maxSearchesTotal (0 no limit, below 0 no search).
    double search(KpDoubleVector& values, const KpDoubleVector* prior, double priorWeight,
                  KpKernelFamily family, int maxSearches);
    void lineSearch(KpKernelFamily family, KpDoubleVector& values, const KpDoubleVector& d,
                    double error, double& step, double slope2, double directionNorm,
                    double priorWeight, const KpDoubleVector* prior);
    void printStatistics();

    // The six one-dimensional methods; each leaves values = lineOrigin + step * d.
    void lineSearchGolden(KpKernelFamily family, KpDoubleVector& values, const KpDoubleVector& d,
                          double e0, double& step, double priorWeight, const KpDoubleVector* prior);
    void lineSearchExpandParabola(KpKernelFamily family, KpDoubleVector& values,
                                  const KpDoubleVector& d, double e0, double& step,
                                  double priorWeight, const KpDoubleVector* prior);
    void lineSearchParabola(KpKernelFamily family, KpDoubleVector& values, const KpDoubleVector& d,
                            double e0, double& step, double priorWeight,
                            const KpDoubleVector* prior);
    void lineSearchSlope(KpKernelFamily family, KpDoubleVector& values, const KpDoubleVector& d,
                         double slope2, double e0, double& step, double priorWeight,
                         const KpDoubleVector* prior);
    void lineSearchBrent(KpKernelFamily family, KpDoubleVector& values, const KpDoubleVector& d,
                         double e0, double& step, double priorWeight, const KpDoubleVector* prior);
    void lineSearchBacktrack(KpKernelFamily family, KpDoubleVector& values, const KpDoubleVector& d,
                             double e0, double slope2, double directionNorm, double& step,
                             double priorWeight, const KpDoubleVector* prior);

    // ---- Helpers of the global solve (on the values and the search's variables) ----
    void clampToHardLimits(KpDoubleVector& values) const;
    void clampAllToHardLimits(KpDoubleVector& values) const;
    void clampVariable(KpDoubleVector& values, int index) const;
    void setZeroStart(KpDoubleVector& values) const;
    void setLimitStart(KpDoubleVector& values) const;
    void markCritical(const KpDoubleVector& values, KpSysVarDesc& set, double tolerance) const;
    void moveFromLimits(KpDoubleVector& values, const KpSysVarDesc& set, int variant,
                        double tolerance) const;
    void pushAwayFromLimits(KpDoubleVector& values, int variant, double margin) const;

private:
    // Gradient change, gradient, direction and H*y over the active set; n elements each.
    KtDArray<double> _scratch[4];
    KtDArray<double> _hessianStore; // the m * m elements of the rows in use
    // The working description of a stage of the staged search, kept so that its arrays are
    // made once.
    std::unique_ptr<KpSysVarDesc> _stageVariables;

    // Points the first m rows of the inverse-Hessian estimate at an m * m block.
    void _hessianRows(int m);

    double _gradientAt(KpKernelFamily family, KpDoubleVector& values, const KpDoubleVector* prior,
                       double priorWeight);
    void _startCandidates(KpDoubleVector& values, int startMode, KpSearchNode*& list,
                          KpKernelFamily family);
    KpSearchNode* _criticalPass(KpDoubleVector& values, KpSearchNode* list, const char* prefix,
                                int searchMode, double tolerance, KpKernelFamily family);
    KpSearchNode* _searchVariants(KpDoubleVector& values, KpSearchNode* list,
                                  const KpSysVarDesc& adjusted, const char* label, int searchMode,
                                  double tolerance, KpKernelFamily family);
};

// The critical variable of smallest top level (1-based; 0 for an empty set) and, in
// `adjusted`, the variables searched again with it.
int pickCriticalVariable(const KpSysVarDesc& variables, const KpSysVarDesc& critical,
                         KpSysVarDesc& adjusted, int verbose);

// The smallest level in a variable's bone list (0 for an empty list) and the bone that first
// has it.
int KpBoneListTopLevel(const KpBoneLink* list);
KpBone* KpBoneListTopBone(const KpBoneLink* list);
