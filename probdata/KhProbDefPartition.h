// Cutting a problem into independent groups of kinematic trees (trees that share no system
// variable and no artificial marker pair), and building one group's standalone problem
// definition, body definition and limits with the tables that lead its ids back.
#pragma once

#include <map>
#include <vector>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KhProbDefData;
class KhBodyDefData;
class KhSysVarLimits;
class KhPDDBodyMap;
struct KhBDBody;

// The roots (bodies whose parent is the reference system), in body order.
KtDArray<const KhPDDBodyMap*> KhRootBodies(const KhProbDefData& def);

// n x n ints for n roots; [a][b] = 1 when roots a and b must be solved together (set one way
// only: a later tree towards the first tree sharing a variable, an artificial pair's body
// tree towards its second body's tree).
KtDArray<KtDArray<int>> KhRootLinkMatrix(const KtDArray<const KhPDDBodyMap*>& roots,
                                         const KhProbDefData& def);

// The distinct variables of a body and its descendants, in order of first appearance
// (depth first, children in child-table order).
KtDArray<int> KhTreeSysVars(const KhProbDefData& def, int bodyIndex,
                            const KtDArray<KtDArray<int>>& childTable);

// The root number of the tree that holds a body; each body is resolved once.
class KhRootIndex {
public:
    KhRootIndex(const KhProbDefData& def, const KtDArray<const KhPDDBodyMap*>& roots);
    // -1 for the reference system, and for a name that is no body or whose parents never
    // reach a root.
    int rootOf(const KtStr& bodyName);

private:
    const KhProbDefData& _def; // not owned
    std::map<KtStr, int> _indexByName;
    std::map<const KhPDDBodyMap*, int> _indexByBody;
    std::vector<int> _rootOf; // per body: root number, -1 while unresolved
    std::vector<bool> _resolved;
};

int KhRootOfBody(const KhProbDefData& def, const KtDArray<const KhPDDBodyMap*>& roots,
                 const KtStr& bodyName);

// The new-to-old table of an old-to-new table (entry old - 1 = new id, 0 when not kept).
KtArray<int> KhInvertIdTable(const KtArray<int>& oldToNew, int newCount);

// Fills one element per group: its body names (each root followed by its descendants, depth
// first), its marker flags (one int per marker id up to the largest) and its variable flags
// (one int per variable id up to the largest). Markers that no group holds end in one more
// group without bodies or variables. Only the problem definition is read; nothing is done
// when either flag pointer is null.
void KhPartitionProbDef(KtDArray<KtList<KtStr>>& groupBodies, KtDArray<KtDArray<int>>* markerFlags,
                        KtDArray<KtDArray<int>>* variableFlags, const KhProbDefData& def,
                        const KhBodyDefData& bodyDef, const KhSysVarLimits& limits);

// The full problem with its bodies indexed by name, built once for the extraction of every
// group. It must not outlive the three objects it points to.
class KhProbDefBodyIndex {
public:
    KhProbDefBodyIndex(const KhProbDefData& def, const KhBodyDefData& bodyDef,
                       const KhSysVarLimits& limits);

    const KhProbDefData& probDef() const { return *_def; }
    const KhBodyDefData& bodyDef() const { return *_bodyDef; }
    const KhSysVarLimits& limits() const { return *_limits; }
    // The first body of the name, or null.
    const KhPDDBodyMap* findBodyMap(const KtStr& name) const;
    const KhBDBody* findBody(const KtStr& name) const;

private:
    const KhProbDefData* _def;     // not owned
    const KhBodyDefData* _bodyDef; // not owned
    const KhSysVarLimits* _limits; // not owned
    std::map<KtStr, const KhPDDBodyMap*> _bodyMaps;
    std::map<KtStr, const KhBDBody*> _bodies;
};

// Builds one group's standalone data into the three empty outputs: its variables, bodies and
// markers renumbered from 1, its body-definition markers and bodies, and its limits. The
// group's body list is put into the full definition's body order. A body of the list that one
// of the two definitions lacks is left out of that definition's output.
void KhExtractProbDefGroup(const KhProbDefBodyIndex& index, KhProbDefData& outDef,
                           KhBodyDefData& outBodyDef, KhSysVarLimits& outLimits,
                           KtArray<int>& markerNewToOld, KtArray<int>& variableNewToOld,
                           KtList<KtStr>& groupBodies, const KtArray<int>& markerFlags,
                           const KtArray<int>& variableFlags);
