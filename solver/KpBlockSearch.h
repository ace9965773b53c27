// KpBlockSearch: a damped Gauss-Newton (Levenberg-Marquardt) search of a bone model's values,
// for problems whose variables fall into groups that only shared variables couple, as the
// scale manager's poses are coupled only through the scaling variables. The normal equations
// are solved group by group, the shared variables through the Schur complement of the group
// blocks, so that a step costs time linear in the number of groups. The gradient is the
// kernels' own; the Gauss-Newton matrix comes from the markers' analytic position derivatives.
#pragma once

#include <vector>

#include "solver/KpVector.h"

class KpBone;
class KpMarker;
class KpSearch;
class KpSysVarDesc;

class KpBlockSearch {
public:
    // The group of every variable (by 0-based index): 0, 1, ... for a group, -1 for a shared
    // variable; variables past the end are shared.
    void setGroups(const std::vector<int>& groupOfVariable);
    // When set, every step solves one dense system over all active variables instead; the
    // steps are the same up to rounding.
    bool dense = false;

    // The search KpSearch::search makes with family A, by damped Gauss-Newton steps: the same
    // stop at the search's gradient tolerance, every trial step counted as one
    // one-dimensional search against maxSearches (0 no limit, below 0 no search), and the
    // model left posed at the values returned. A stage before the last of a staged search
    // (KpSearch::earlierStage) also ends at the first step that gains less than a hundredth
    // of the error. Returns the error there.
    double search(KpSearch& search, KpDoubleVector& values, const KpDoubleVector* prior,
                  double priorWeight, int maxSearches);

    // The steps solved by blocks and densely since the caller last set these to 0 (a search
    // in which a marker couples two groups solves densely).
    int blockSteps = 0;
    int denseSteps = 0;

private:
    // Entries and terms are filled in place where they are added; their constructors leave
    // them unset instead of clearing them first.
    struct Entry {
        Entry() {}
        int variable;
        KpPosVector column;
    };

    std::vector<int> _groupOf;
    // Per search: the place of every variable (its group, or -1 shared, -2 inactive, and its
    // index there), the variables of each group and the shared ones.
    std::vector<int> _slotGroup, _slotIndex;
    std::vector<std::vector<int>> _groupVariables;
    std::vector<int> _sharedVariables;
    // The Gauss-Newton matrix: each group's block, its coupling to the shared variables (rows
    // of the group, columns of the shared), and the shared block. The blocks are symmetric and
    // only their lower triangles are kept, packed row after row.
    std::vector<std::vector<double>> _blocks, _couplings;
    std::vector<double> _shared;
    // The second-order part of the point terms (their residuals times the markers' second
    // derivatives), in the same layout (lower triangles); a step uses it while the sum stays
    // positive definite.
    std::vector<std::vector<double>> _blocks2, _couplings2;
    std::vector<double> _shared2;
    // The bones from a marker's up to the root's child.
    std::vector<const KpBone*> _path;
    // The chain by active variables: one term for each variable of each node, in the order
    // of the chain, with the node's axis and column, the factor of the node's value in the
    // variable, and where its products go: its row among the columns of a group and among the
    // shared columns (null where the matrix keeps the mirror instead), its own column, and
    // its rank: of two terms the product goes to the row of the one of higher rank (the
    // group's variables rank above the shared ones, each by index), the lower triangles of
    // the blocks and the group rows of the couplings.
    struct Term {
        Term() {}
        double* row[2];
        int column;
        int shared; // 1 for a shared variable, 0 for one of a group
        int rank;
        bool rotation;
        double factor;
        KpPosVector axis;
        KpPosVector column3;
    };
    std::vector<Term> _terms;
    // Scratch of the step: the factors of the blocks, the couplings and the gradient solved
    // with them (by the lower factor alone), the Schur complement and the shared step.
    std::vector<std::vector<double>> _factors, _solvedCouplings, _solvedGradients;
    std::vector<double> _schur, _sharedStep;
    std::vector<Entry> _first, _second;
    // A term's scaled columns by their index within its group and among the shared variables.
    std::vector<Entry> _inGroup, _inShared;
    std::vector<int> _entryOf;
    // The curvature of the limit terms a trial step meets (by variable), and the variables
    // that have one: they belong to one trial step only, the next one starts without them.
    std::vector<double> _limitCurvature;
    std::vector<int> _limitVariables;

    void _layout(const KpSysVarDesc& variables, bool byGroups);
    bool _assemble(KpBone* root, const KpSysVarDesc& variables, const KpDoubleVector& values,
                   const KpDoubleVector* prior, double priorWeight, double hardLimitWeight,
                   double weightSum);
    // The marker's columns by its active variables; with withTerms also its chain as _terms.
    void _markerColumns(const KpBone* root, const KpMarker* m, const KpSysVarDesc& variables,
                        std::vector<Entry>& out, bool withTerms);
    bool _addTerm(const std::vector<Entry>& entries, double weight, const KpPosVector* direction);
    void _addDiagonal(int i, double v);
    void _addSecondOrder(const KpPosVector& residual);
    bool _addCrossedLimits(const KpSysVarDesc& variables, const KpDoubleVector& values,
                           const KpDoubleVector& step, KpDoubleVector& model,
                           double hardLimitWeight);
    void _clearCrossedLimits();
    bool _step(const KpDoubleVector& gradient, double lambda, bool secondOrder,
               KpDoubleVector& step);
};
