// KpSearch: fits the system-variable values of one bone model to its markers' observations.
// The quasi-Newton search (restarted descent with an inverse-Hessian estimate and one of six
// one-dimensional search methods), the staged search over the levels of the bone tree, and the
// global solve from several start candidates with two passes over the variables that end near
// a limit. Every loop is bounded.
#pragma once

#include "solver/KpKernels.h"
#include "solver/KpSysVarDesc.h"
#include "solver/KpVector.h"

class KpBone;

// One candidate solution of a global solve; the list runs from the newest to the oldest.
struct KpSearchNode {
    char* label;
    KpDoubleVector* startValues;
    KpDoubleVector* endValues;
    double error;
    KpSearchNode* next;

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

    KpBone* root;
    KpSysVarDesc* variables; // not owned
    double initialStep;
    double stepTolerance;
    double gradientTolerance;
    double lineTolerance;
    int maxSearchesPerRestart;
    int maxSearchesTotal; // 0: no limit; below 0: no search
    double hardLimitWeight;
    KpDoubleVector lineOrigin;
    KpDoubleVector gradient;
    KpDoubleVector previousGradient;
    KpDoubleVector direction;
    double** inverseHessian; // n rows of n; the active block is used
    double lastGradientNorm;
    int updateFormula; // 0 DFP, 1 BFGS, other: none
    int method;        // one-dimensional method 0..5
    int verbose;
    StageCallback stageCallback;
    void* stageCallbackData;
    int lineSearchCount;
    int errorEvaluationCount;
    int concaveUpCount;
    int concaveUpEvaluationCount;
    int concaveDownCount;
    int concaveDownEvaluationCount;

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
    double* _scratch[4]; // gradient change, gradient, direction and H*y over the active set
    int _scratchSize;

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
