// Partitioning of a problem into independent groups of kinematic trees and the extraction of
// one group's standalone problem definition, body definition and limits.
#include "probdata/KhProbDefPartition.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhSysVarLimits.h"

namespace {

// Groups the kinematic trees of a problem and cuts a single group out as standalone data. Trees
// that share a variable or a marker pair are joined with a union-find, and each group is described
// by body names and by flags over marker and variable ids. Extraction takes one such description,
// gathers the flagged records, renumbers them and returns tables leading back to the old ids. Two
// conventions run through the code: flag and id tables hold id at position id - 1, and the child
// table holds the roots in slot 0 and the children of body i in slot i + 1.
void toArray(const std::vector<int>& from, KtArray<int>& to) {
    to.resize(0);
    to.resize(static_cast<int>(from.size()));
    for (size_t i = 0; i < from.size(); ++i)
        to[static_cast<int>(i)] = from[i];
}

// Roots are handed around as pointers while the child table works with body indices; this map
// leads from one to the other.
std::map<const KhPDDBodyMap*, int> indexByBody(const KhProbDefData& def) {
    std::map<const KhPDDBodyMap*, int> byBody;
    for (int i = 0; i < def.bodyMaps.count(); ++i) {
        if (def.bodyMaps[i])
            byBody.emplace(def.bodyMaps[i], i);
    }
    return byBody;
}

// Visits a body and its descendants depth first, pre-order, children in table order. A body
// is visited once even when a table handed in from outside leads back to it.
template <class Visit>
void visitTree(int bodyIndex, const KtDArray<KtDArray<int>>& table, int bodyCount, Visit visit) {
    // An index outside the definition visits nothing, so callers get an empty result instead of an
    // invalid access.
    if (bodyIndex < 0 || bodyIndex >= bodyCount)
        return;
    std::vector<bool> seen(static_cast<size_t>(bodyCount), false);
    std::vector<int> stack{bodyIndex};
    while (!stack.empty()) {
        const int index = stack.back();
        stack.pop_back();
        // A body can be pushed more than once before its first visit, so the check at push time is
        // not enough.
        if (seen[static_cast<size_t>(index)])
            continue;
        seen[static_cast<size_t>(index)] = true;
        visit(index);
        // The children of body 3 are in slot 4. A table too short for that slot means the body has
        // no children.
        if (index + 1 >= table.count())
            continue;
        const KtDArray<int>& children = table[index + 1];
        // Pushing in reverse puts the first child on top: for children 4 and 7, body 4 and its
        // descendants are visited before 7.
        for (int k = children.count() - 1; k >= 0; --k) {
            const int child = children[k];
            if (child >= 0 && child < bodyCount && !seen[static_cast<size_t>(child)])
                stack.push_back(child);
        }
    }
}

// The links of the root link matrix as (a, b) pairs for [a][b] = 1, in the order they are found.
std::vector<std::pair<int, int>> rootLinks(const KtDArray<const KhPDDBodyMap*>& roots,
                                           const KhProbDefData& def) {
    std::vector<std::pair<int, int>> links;
    const int maxVar = def.maxSysVarId();
    // Holds for each variable id the number of the first root whose tree uses it, or -1. The extra
    // element lets an id up to maxVar serve directly as index.
    std::vector<int> owner(static_cast<size_t>(maxVar) + 1, -1);
    KtDArray<KtDArray<int>> table;
    def.childTable(table);
    const std::map<const KhPDDBodyMap*, int> byBody = indexByBody(def);
    for (int i = 0; i < roots.count(); ++i) {
        const auto found = byBody.find(roots[i]);
        if (found == byBody.end())
            continue;
        const KtDArray<int> vars = KhTreeSysVars(def, found->second, table);
        for (int k = 0; k < vars.count(); ++k) {
            const int v = vars[k];
            if (v < 0 || v > maxVar)
                continue;
            // Later trees link to the first user only. If roots 0, 2 and 3 share a variable, the
            // links are (2, 0) and (3, 0); that still connects all three. KhTreeSysVars returns
            // distinct ids, so a tree does not meet its own claim and link to itself.
            if (owner[static_cast<size_t>(v)] == -1)
                owner[static_cast<size_t>(v)] = i;
            else
                links.emplace_back(i, owner[static_cast<size_t>(v)]);
        }
    }
    // One index serves all pairs, so parent chains walked for one pair are not walked again for
    // the next.
    KhRootIndex index(def, roots);
    for (int i = 0; i < def.artificialMarkers.count(); ++i) {
        const KhPDDArtificialMarker* pair = def.artificialMarkers[i];
        if (!pair)
            continue;
        const int a = index.rootOf(pair->body);
        const int b = index.rootOf(pair->secondBody);
        // A pair with a body outside the given trees, or with both bodies in the same tree, ties
        // nothing together.
        if (a >= 0 && b >= 0 && a != b)
            links.emplace_back(a, b);
    }
    return links;
}

// Returns the representative of a set and shortens the path on the way by pointing visited entries
// at their grandparent. In the chain 3, 2, 1, 0, a search from 3 sets parent[3] to 1, moves to 1
// and ends at 0.
int findSet(std::vector<int>& parent, int i) {
    while (parent[static_cast<size_t>(i)] != i) {
        parent[static_cast<size_t>(i)] =
            parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
        i = parent[static_cast<size_t>(i)];
    }
    return i;
}

// Id 3 sets element 2. Ids below 1 or beyond the table are ignored, so callers need no check of
// their own.
void setFlag(std::vector<int>& flags, int id) {
    if (id >= 1 && id <= static_cast<int>(flags.size()))
        flags[static_cast<size_t>(id - 1)] = 1;
}

// Ids outside the table count as not flagged, so a short flag array leaves the records beyond it
// out.
bool flagged(const KtArray<int>& flags, int id) {
    return id >= 1 && id <= flags.count() && flags[id - 1] != 0;
}

// Copies the records whose id is flagged.
template <class T>
KtDArray<T*> flaggedRecords(const KtDArray<T*>& from, const KtArray<int>& flags) {
    // The result holds the same pointers as the source array; no record is created here.
    std::vector<T*> kept;
    for (int i = 0; i < from.count(); ++i) {
        // A marker pair is chosen by its first id alone. KhPartitionProbDef flags both ids of a
        // pair in the same groups, so the second needs no test.
        if (from[i] && flagged(flags, from[i]->id))
            kept.push_back(from[i]);
    }
    KtDArray<T*> result;
    result.resize(static_cast<int>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        result[static_cast<int>(i)] = kept[i];
    return result;
}

// Takes the names out of the list so that the caller can clear and refill it.
std::vector<KtStr> namesOf(const KtList<KtStr>& list) {
    std::vector<KtStr> names;
    for (KtDLListReadCursor c(list); !c.atEnd(); c.next())
        names.push_back(*static_cast<const KtStr*>(c.data()));
    return names;
}

} // namespace

// ---- Trees ----

KtDArray<const KhPDDBodyMap*> KhRootBodies(const KhProbDefData& def) {
    // A body's position in this result is its root number, which KhRootIndex and the link matrix
    // use as well.
    std::vector<const KhPDDBodyMap*> roots;
    for (int i = 0; i < def.bodyMaps.count(); ++i) {
        const KhPDDBodyMap* body = def.bodyMaps[i];
        if (body && body->parent == KhReferenceSystemZero)
            roots.push_back(body);
    }
    KtDArray<const KhPDDBodyMap*> result;
    result.resize(static_cast<int>(roots.size()));
    for (size_t i = 0; i < roots.size(); ++i)
        result[static_cast<int>(i)] = roots[i];
    return result;
}

// Builds the lists by looking up each body's parent by name. With body 0 a root, body 1 below it
// and body 2 below body 1, the table is {0}, {1}, {2}, {}.
void KhProbDefData::childTable(KtDArray<KtDArray<int>>& table) const {
    // A body without a name cannot be found as a parent, but it can still be listed as a root or a
    // child.
    std::vector<std::pair<KtStr, int>> sorted;
    for (int i = 0; i < bodyMaps.count(); ++i) {
        if (bodyMaps[i] && !bodyMaps[i]->name.isNull())
            sorted.emplace_back(bodyMaps[i]->name, i);
    }
    // Sorting by name and then index makes the search land on the lowest index when names repeat,
    // so the first body of a name receives the children.
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::vector<int>> lists(static_cast<size_t>(bodyMaps.count()) + 1);
    for (int i = 0; i < bodyMaps.count(); ++i) {
        const KhPDDBodyMap* body = bodyMaps[i];
        if (!body)
            continue;
        if (body->parent == KhReferenceSystemZero) {
            lists[0].push_back(i);
            continue;
        }
        if (body->parent.isNull())
            continue;
        // A parent that names no body leaves the body out of every list.
        const auto found = std::lower_bound(sorted.begin(), sorted.end(), body->parent,
                                            [](const std::pair<KtStr, int>& entry,
                                               const KtStr& name) { return entry.first < name; });
        // The search returns the first name not less than the parent, which may be a different
        // name, so equality has to be tested.
        if (found != sorted.end() && found->first == body->parent)
            lists[static_cast<size_t>(found->second) + 1].push_back(i);
    }
    table.resize(0);
    table.resize(static_cast<int>(lists.size()));
    for (size_t k = 0; k < lists.size(); ++k)
        toArray(lists[k], table[static_cast<int>(k)]);
}

KtDArray<int> KhTreeSysVars(const KhProbDefData& def, int bodyIndex,
                            const KtDArray<KtDArray<int>>& childTable) {
    std::vector<int> vars;
    // The set only answers whether an id has been met; the vector keeps the order of first
    // appearance, which a set would lose.
    std::set<int> seen;
    visitTree(bodyIndex, childTable, def.bodyMaps.count(), [&](int index) {
        const KhPDDBodyMap* body = def.bodyMaps[index];
        if (!body)
            return;
        const KtDArray<int> ids = body->sysVars();
        for (int k = 0; k < ids.count(); ++k) {
            if (seen.insert(ids[k]).second)
                vars.push_back(ids[k]);
        }
    });
    KtDArray<int> result;
    toArray(vars, result);
    return result;
}

// Enters the given roots as already resolved, which is where the upward walks in rootOf end. A
// root's number is its position in the array passed in.
KhRootIndex::KhRootIndex(const KhProbDefData& def, const KtDArray<const KhPDDBodyMap*>& roots)
    : _def(def), _rootOf(static_cast<size_t>(def.bodyMaps.count()), -1),
      _resolved(static_cast<size_t>(def.bodyMaps.count()), false) {
    for (int i = 0; i < def.bodyMaps.count(); ++i) {
        const KhPDDBodyMap* body = def.bodyMaps[i];
        if (!body)
            continue;
        _indexByBody.emplace(body, i);
        // emplace keeps the first body when names repeat, the same choice childTable makes.
        if (!body->name.isNull())
            _indexByName.emplace(body->name, i);
    }
    for (int k = 0; k < roots.count(); ++k) {
        const auto found = _indexByBody.find(roots[k]);
        if (found == _indexByBody.end())
            continue;
        _rootOf[static_cast<size_t>(found->second)] = k;
        _resolved[static_cast<size_t>(found->second)] = true;
    }
}

// Stores its answers, so repeated queries get shorter. If foot hangs on knee and knee on root 2,
// asking for foot stores 2 for both, and a later query for knee ends at its first step.
int KhRootIndex::rootOf(const KtStr& bodyName) {
    // Walks up to a resolved body, the reference system, a name that is no body or a body met
    // twice (parents that form a cycle), then stores the answer for every body on the way.
    std::vector<int> path;
    std::set<int> onPath;
    KtStr name = bodyName;
    int result = -1;
    for (;;) {
        if (name.isNull() || name == KhReferenceSystemZero)
            break;
        const auto found = _indexByName.find(name);
        if (found == _indexByName.end())
            break;
        const int index = found->second;
        if (_resolved[static_cast<size_t>(index)]) {
            result = _rootOf[static_cast<size_t>(index)];
            break;
        }
        // Without this stop, two bodies naming each other as parent would loop for ever. They end
        // with -1.
        if (!onPath.insert(index).second)
            break;
        path.push_back(index);
        name = _def.bodyMaps[index]->parent;
    }
    // A result of -1 is stored as resolved too, so a chain that reaches no root is not walked
    // again.
    for (int index : path) {
        _rootOf[static_cast<size_t>(index)] = result;
        _resolved[static_cast<size_t>(index)] = true;
    }
    return result;
}

// Builds a whole index for one answer. Several queries on the same definition are cheaper through
// one KhRootIndex.
int KhRootOfBody(const KhProbDefData& def, const KtDArray<const KhPDDBodyMap*>& roots,
                 const KtStr& bodyName) {
    KhRootIndex index(def, roots);
    return index.rootOf(bodyName);
}

KtDArray<KtDArray<int>> KhRootLinkMatrix(const KtDArray<const KhPDDBodyMap*>& roots,
                                         const KhProbDefData& def) {
    const int n = roots.count();
    KtDArray<KtDArray<int>> matrix;
    matrix.resize(n);
    for (int i = 0; i < n; ++i)
        matrix[i].resize(n, 0);
    // The matrix is not symmetric: if root 2 shares a variable first used by root 0, [2][0]
    // becomes 1 and [0][2] stays 0 unless a marker pair sets it. Repeated links set the same cell
    // again.
    for (const std::pair<int, int>& link : rootLinks(roots, def))
        matrix[link.first][link.second] = 1;
    return matrix;
}

// The table {0, 1, 0, 2} with a newCount of 2 gives {2, 4}. New ids that no old id maps to stay 0,
// and a newCount of 0 or less gives an empty table.
KtArray<int> KhInvertIdTable(const KtArray<int>& oldToNew, int newCount) {
    KtArray<int> newToOld;
    if (newCount > 0)
        newToOld.resize(newCount, 0);
    for (int old = 1; old <= oldToNew.count(); ++old) {
        const int n = oldToNew[old - 1];
        if (n >= 1 && n <= newCount)
            newToOld[n - 1] = old;
    }
    return newToOld;
}

// ---- Partitioning ----

void KhPartitionProbDef(KtDArray<KtList<KtStr>>& groupBodies, KtDArray<KtDArray<int>>* markerFlags,
                        KtDArray<KtDArray<int>>* variableFlags, const KhProbDefData& def,
                        const KhBodyDefData&, const KhSysVarLimits&) {
    if (!markerFlags || !variableFlags)
        return;
    const KtDArray<const KhPDDBodyMap*> roots = KhRootBodies(def);
    const int n = roots.count();

    // Connected sets of roots; each is labelled by its largest root number, and the groups
    // follow in ascending label order, their roots in root order.
    std::vector<int> parent(static_cast<size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    // Joining ignores the direction of a link, so links stored one way are enough here.
    for (const std::pair<int, int>& link : rootLinks(roots, def))
        parent[static_cast<size_t>(findSet(parent, link.first))] = findSet(parent, link.second);
    // With four roots and the link (3, 0), the sets {0, 3}, {1} and {2} get the labels 3, 1 and 2,
    // so the groups come out as {1}, {2}, {0, 3}.
    std::vector<int> largest(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        int& top = largest[static_cast<size_t>(findSet(parent, i))];
        top = std::max(top, i);
    }
    std::vector<std::vector<int>> byLabel(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        byLabel[static_cast<size_t>(largest[static_cast<size_t>(findSet(parent, i))])].push_back(i);
    std::vector<std::vector<int>> groups;
    for (std::vector<int>& roots_ : byLabel) {
        // Labels that are not the largest root of any set have empty lists and make no group.
        if (!roots_.empty())
            groups.push_back(roots_);
    }

    // The body names of each group: every root with its descendants.
    KtDArray<KtDArray<int>> table;
    def.childTable(table);
    const std::map<const KhPDDBodyMap*, int> byBody = indexByBody(def);
    std::vector<std::vector<KtStr>> names(groups.size());
    // Markers refer to bodies by name, and the same name may occur in several groups, so each name
    // leads to a list of groups.
    std::map<KtStr, std::vector<int>> groupsOfName;
    for (size_t g = 0; g < groups.size(); ++g) {
        for (int root : groups[g]) {
            const auto found = byBody.find(roots[root]);
            if (found == byBody.end())
                continue;
            visitTree(found->second, table, def.bodyMaps.count(), [&](int index) {
                // The child table and the root lookup hold indices of non-null bodies only, so the
                // pointer needs no test.
                const KtStr& name = def.bodyMaps[index]->name;
                names[g].push_back(name);
                std::vector<int>& of = groupsOfName[name];
                // Groups are handled in ascending order, so comparing with the last entry is
                // enough to list each group once.
                if (of.empty() || of.back() != static_cast<int>(g))
                    of.push_back(static_cast<int>(g));
            });
        }
    }

    const int maxMarker = def.maxMarkerId();
    const int maxVar = def.maxSysVarId();
    std::vector<std::vector<int>> markers(groups.size(),
                                          std::vector<int>(static_cast<size_t>(maxMarker), 0));
    std::vector<std::vector<int>> variables(groups.size(),
                                            std::vector<int>(static_cast<size_t>(maxVar), 0));
    // A body name that belongs to no group flags nothing. Such a marker is picked up by the
    // leftover group unless another marker flags the same id.
    auto flagOn = [&](const KtStr& body, int id) {
        const auto found = groupsOfName.find(body);
        if (found == groupsOfName.end())
            return;
        for (int g : found->second)
            setFlag(markers[static_cast<size_t>(g)], id);
    };
    for (int i = 0; i < def.realMarkers.count(); ++i) {
        if (const KhPDDRealMarker* m = def.realMarkers[i])
            flagOn(m->body, m->id);
    }
    for (int i = 0; i < def.globalDirectionMarkers.count(); ++i) {
        if (const KhPDDGlobalDirectionMarker* m = def.globalDirectionMarkers[i])
            flagOn(m->body, m->id);
    }
    for (int i = 0; i < def.fixMarkers.count(); ++i) {
        if (const KhPDDFixMarker* m = def.fixMarkers[i])
            flagOn(m->body, m->id);
    }
    for (int i = 0; i < def.doubleMarkers.count(); ++i) {
        if (const KhPDDDoubleMarker* m = def.doubleMarkers[i])
            flagOn(m->body, m->id);
    }
    for (int i = 0; i < def.artificialMarkers.count(); ++i) {
        const KhPDDArtificialMarker* pair = def.artificialMarkers[i];
        if (!pair)
            continue;
        // Both ids are flagged for both bodies, so a pair is not split. A pair with one body on
        // the reference system goes with the group of its other body.
        for (const KtStr* body : {&pair->body, &pair->secondBody}) {
            flagOn(*body, pair->id);
            flagOn(*body, pair->secondId);
        }
    }
    // Variables are taken from the first body of a name, the one findBodyMap also returns during
    // extraction.
    const std::map<KtStr, const KhPDDBodyMap*> firstOfName = def.bodyMapsByName();
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const KtStr& name : names[g]) {
            const auto found = firstOfName.find(name);
            if (found == firstOfName.end())
                continue;
            const KtDArray<int> ids = found->second->sysVars();
            for (int k = 0; k < ids.count(); ++k)
                setFlag(variables[g], ids[k]);
        }
    }

    // Markers that no group holds (on the reference system, or numbers no marker uses) make
    // one more group without bodies and variables.
    if (maxMarker > 0) {
        // Starts with all ids set and clears those some group holds. With ids up to 5 and groups
        // holding 1, 2 and 4, the flags end as 0, 0, 1, 0, 1.
        std::vector<int> leftover(static_cast<size_t>(maxMarker), 1);
        bool any = false;
        for (int id = 1; id <= maxMarker; ++id) {
            for (const std::vector<int>& flags : markers) {
                if (flags[static_cast<size_t>(id - 1)]) {
                    leftover[static_cast<size_t>(id - 1)] = 0;
                    break;
                }
            }
            any = any || leftover[static_cast<size_t>(id - 1)];
        }
        if (any) {
            // The three vectors must grow together, because the output loop uses one index for all
            // of them.
            names.emplace_back();
            markers.push_back(leftover);
            variables.emplace_back(static_cast<size_t>(maxVar), 0);
        }
    }

    const int count = static_cast<int>(names.size());
    // Emptying the outputs first keeps results of an earlier call out of the new groups.
    groupBodies.resize(0);
    groupBodies.resize(count);
    markerFlags->resize(0);
    markerFlags->resize(count);
    variableFlags->resize(0);
    variableFlags->resize(count);
    for (int g = 0; g < count; ++g) {
        for (const KtStr& name : names[static_cast<size_t>(g)])
            groupBodies[g].append(name);
        toArray(markers[static_cast<size_t>(g)], (*markerFlags)[g]);
        toArray(variables[static_cast<size_t>(g)], (*variableFlags)[g]);
    }
}

// ---- Extraction ----

KhProbDefBodyIndex::KhProbDefBodyIndex(const KhProbDefData& def, const KhBodyDefData& bodyDef,
                                       const KhSysVarLimits& limits)
    : _def(&def), _bodyDef(&bodyDef), _limits(&limits), _bodyMaps(def.bodyMapsByName()) {
    // The body definition is indexed here with the first body of a name winning; unnamed bodies
    // cannot be looked up and stay out.
    for (int i = 0; i < bodyDef.bodies.count(); ++i) {
        const KhBDBody* body = bodyDef.bodies[i];
        if (body && !body->name.isNull())
            _bodies.emplace(body->name, body);
    }
}

// A null name gives null without a search, so callers can pass a body's name unchecked.
const KhPDDBodyMap* KhProbDefBodyIndex::findBodyMap(const KtStr& name) const {
    const auto found = name.isNull() ? _bodyMaps.end() : _bodyMaps.find(name);
    return found == _bodyMaps.end() ? nullptr : found->second;
}

const KhBDBody* KhProbDefBodyIndex::findBody(const KtStr& name) const {
    const auto found = name.isNull() ? _bodies.end() : _bodies.find(name);
    return found == _bodies.end() ? nullptr : found->second;
}

// Works in a fixed order: select with the flags in old ids, renumber the problem definition, then
// use its old-to-new tables for the body definition and the limits.
void KhExtractProbDefGroup(const KhProbDefBodyIndex& index, KhProbDefData& outDef,
                           KhBodyDefData& outBodyDef, KhSysVarLimits& outLimits,
                           KtArray<int>& markerNewToOld, KtArray<int>& variableNewToOld,
                           KtList<KtStr>& groupBodies, const KtArray<int>& markerFlags,
                           const KtArray<int>& variableFlags) {
    const KhProbDefData& def = index.probDef();
    const KhBodyDefData& bodyDef = index.bodyDef();

    // The group's bodies in the full definition's body order.
    const std::vector<KtStr> listed = namesOf(groupBodies);
    const std::set<KtStr> inGroup(listed.begin(), listed.end());
    groupBodies.clear();
    for (int i = 0; i < def.bodyMaps.count(); ++i) {
        const KhPDDBodyMap* body = def.bodyMaps[i];
        // Refilling from the definition sets the order and drops listed names that the definition
        // does not have.
        if (body && inGroup.count(body->name))
            groupBodies.append(body->name);
    }
    const std::vector<KtStr> ordered = namesOf(groupBodies);

    outDef.setSysVars(flaggedRecords(def.sysVars, variableFlags));
    std::vector<KhPDDBodyMap*> bodyMaps;
    std::vector<const KhBDBody*> bodies;
    for (const KtStr& name : ordered) {
        // The cast is needed because setBodyMaps takes an array of non-const pointers.
        if (const KhPDDBodyMap* body = index.findBodyMap(name))
            bodyMaps.push_back(const_cast<KhPDDBodyMap*>(body));
        if (const KhBDBody* body = index.findBody(name))
            bodies.push_back(body);
    }
    KtDArray<KhPDDBodyMap*> bodyMapArray;
    bodyMapArray.resize(static_cast<int>(bodyMaps.size()));
    for (size_t i = 0; i < bodyMaps.size(); ++i)
        bodyMapArray[static_cast<int>(i)] = bodyMaps[i];
    outDef.setBodyMaps(bodyMapArray);
    outDef.setRealMarkers(flaggedRecords(def.realMarkers, markerFlags));
    outDef.setGlobalDirectionMarkers(flaggedRecords(def.globalDirectionMarkers, markerFlags));
    outDef.setFixMarkers(flaggedRecords(def.fixMarkers, markerFlags));
    outDef.setDoubleMarkers(flaggedRecords(def.doubleMarkers, markerFlags));
    outDef.setArtificialMarkers(flaggedRecords(def.artificialMarkers, markerFlags));
    // Variables, bodies and all marker kinds have to be in place by now, since the flags select by
    // old ids and renumbering replaces them.
    const KtDArray<int> markerOldToNew = outDef.renumberMarkersConsecutively();
    const KtDArray<int> variableOldToNew = outDef.renumberSysVarsConsecutively();
    // The largest id after renumbering gives the table size. If old markers 4 and 9 became 1 and
    // 2, the inverted table is {4, 9}.
    markerNewToOld = KhInvertIdTable(markerOldToNew, outDef.maxMarkerId());
    variableNewToOld = KhInvertIdTable(variableOldToNew, outDef.maxSysVarId());

    outBodyDef.setRealMarkers(flaggedRecords(bodyDef.realMarkers, markerFlags));
    outBodyDef.setAuxMarkers(flaggedRecords(bodyDef.auxMarkers, markerFlags));
    outBodyDef.setFixedMarkers(flaggedRecords(bodyDef.fixedMarkers, markerFlags));
    outBodyDef.setDoubleMarkers(flaggedRecords(bodyDef.doubleMarkers, markerFlags));
    outBodyDef.setArtificialMarkers(flaggedRecords(bodyDef.artificialMarkers, markerFlags));
    // The markers were selected with flags in old ids, so renumbering comes after selection. Using
    // the problem definition's table gives a marker the same new id in both outputs.
    outBodyDef.renumberMarkers(markerOldToNew);
    KtDArray<const KhBDBody*> bodyArray;
    bodyArray.resize(static_cast<int>(bodies.size()));
    for (size_t i = 0; i < bodies.size(); ++i)
        bodyArray[static_cast<int>(i)] = bodies[i];
    outBodyDef.setBodies(bodyArray);

    // The limits are selected by old variable ids and need the table from the renumbering above,
    // so this call cannot move ahead of it.
    outLimits.extractGroup(index.limits(), variableFlags, variableOldToNew);
}
