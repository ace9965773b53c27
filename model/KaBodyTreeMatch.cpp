// Body-tree matching.
#include "model/KaBodyTreeMatch.h"

#include <cmath>
#include <set>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"

namespace {

const double kTolerance = 0.001;

// The limit itself still counts as equal, and a NaN on either side compares as different.
bool close(float a, float b) {
    return std::fabs(double(a) - double(b)) <= kTolerance;
}

bool isDriven(const KaUnlockedBodyMap* map) {
    return map && (map->hasTranslation() || map->hasRotation());
}

// The bodies on the current path of a descent, so that child lists that loop back end it
// instead of recursing without end.
typedef std::set<const KaGenericBody*> Path;

// A body met again on its own path yields false at that point; nothing is lost, since the outer
// call on that body goes on to its remaining children.
bool hasDrivenDescendant(const KaGenericBody& body, const KaGraphicMapping& mapping, Path& path) {
    if (!path.insert(&body).second)
        return false;
    bool found = false;
    for (int c = 0; c < body.numChildren() && !found; ++c) {
        const KaGenericBody* child = body.child(c);
        found = child && (isDriven(mapping.bodyMap(child->id())) ||
                          hasDrivenDescendant(*child, mapping, path));
    }
    // Leaving the path on the way out keeps the set to the current ancestors, so a body reached
    // through two separate branches is not mistaken for a loop.
    path.erase(&body);
    return found;
}

// The starting body is not tested itself. A driven child is appended and not descended into: in a
// chain A, B, C below the start with B and C driven, only B is appended.
void collectTopDriven(KtList<KaGenericBody*>& out, const KaGenericBody& body,
                      const KaGraphicMapping& mapping, Path& path) {
    if (!path.insert(&body).second)
        return;
    for (int c = 0; c < body.numChildren(); ++c) {
        KaGenericBody* child = body.child(c);
        if (!child)
            continue;
        if (isDriven(mapping.bodyMap(child->id())))
            out.append(child);
        else
            collectTopDriven(out, *child, mapping, path);
    }
    path.erase(&body);
}

// Compares only what lies below a and b; their own maps and placements are the caller's business.
// Pairs go into the table as they are found, so a failed match can leave some behind.
bool matchTrees(const KaGenericBody& a, const KaGenericBody& b, const KaMarkedGraphicMapping& ma,
                const KaMarkedGraphicMapping& mb, KaBodyCorrespondence& table, bool translationFree,
                Path& path) {
    // Returns before anything is paired, so bodies in subtrees without driven descendants get no
    // table entries.
    if (!KaHasDrivenDescendant(a, ma) && !KaHasDrivenDescendant(b, mb))
        return true;
    const int n = a.numChildren();
    if (n != b.numChildren())
        return false;
    if (n == 0)
        return true;
    // Tracking a's path is enough to end the recursion, since both trees are descended in step. A
    // loop in a counts as a mismatch.
    if (!path.insert(&a).second)
        return false;
    std::vector<bool> used(size_t(n), false);
    bool matched = true;
    for (int i = 0; i < n && matched; ++i) {
        const KaGenericBody& x = *a.child(i);
        const KaUnlockedBodyMap* mx = ma.bodyMap(x.id());
        // Counts the children of b that fit x, remembering the last one and the one that shares
        // x's name.
        int candidates = 0, last = -1, named = -1;
        for (int j = 0; j < n && matched; ++j) {
            const KaGenericBody& y = *b.child(j);
            const KaUnlockedBodyMap* my = mb.bodyMap(y.id());
            // A body with a map never pairs with one without.
            if ((mx == nullptr) != (my == nullptr))
                continue;
            if (mx && !(KaReadOnlyBodyMapWrapper(mx, &ma.marks)
                            .sameMarks(KaReadOnlyBodyMapWrapper(my, &mb.marks)) &&
                        mx->sameContents(*my)))
                continue;
            if (!KaSameRotation(x, y))
                continue;
            // The translation may differ only if x's own map drives one; otherwise the flag has no
            // effect on this pair.
            if (!(translationFree && mx && mx->hasTranslation()) && !KaSameTranslation(x, y))
                continue;
            if (!matchTrees(x, y, ma, mb, table, translationFree, path))
                continue;
            ++candidates;
            last = j;
            if (y.name() == x.name()) {
                // Two candidates named like x cannot be told apart.
                if (named != -1)
                    matched = false;
                named = j;
            }
        }
        if (!matched)
            break;
        // A single candidate is accepted whatever its name. With two or more the name decides: x
        // named L with candidates L and R takes L, and if neither is named L, choice stays -1 and
        // the match fails.
        const int choice = candidates < 2 ? last : named;
        // Each child of b can be taken once. There is no backtracking: a choice already used by an
        // earlier child fails the whole match.
        if (choice == -1 || used[size_t(choice)]) {
            matched = false;
            break;
        }
        used[size_t(choice)] = true;
        table[x.name()] = b.child(choice)->name();
    }
    path.erase(&a);
    if (!matched)
        return false;
    for (bool u : used)
        if (!u)
            return false;
    return true;
}

} // namespace

bool KaSameRotation(const KaGenericBody& a, const KaGenericBody& b) {
    KtCoordSystem ta, tb;
    a.transform(ta);
    b.transform(tb);
    KtMatrix3 ra, rb;
    ta.getRotation(ra);
    tb.getRotation(rb);
    for (int k = 0; k < 9; ++k)
        if (!close(ra.m[k], rb.m[k]))
            return false;
    return true;
}

bool KaSameTranslation(const KaGenericBody& a, const KaGenericBody& b) {
    KtCoordSystem ta, tb;
    a.transform(ta);
    b.transform(tb);
    // Elements 12 to 14 of the placement hold the translation.
    return close(ta.m[12], tb.m[12]) && close(ta.m[13], tb.m[13]) && close(ta.m[14], tb.m[14]);
}

bool KaHasDrivenDescendant(const KaGenericBody& body, const KaGraphicMapping& mapping) {
    Path path;
    return hasDrivenDescendant(body, mapping, path);
}

void KaCollectTopDrivenBodies(KtList<KaGenericBody*>& out, const KaGraphicModel& model,
                              const KaGraphicMapping& mapping) {
    // Without a body in slot 0 the list is left as it was.
    if (const KaBody* root = model.body(0)) {
        Path path;
        collectTopDriven(out, *root, mapping, path);
    }
}

bool KaMatchBodyTrees(const KaGenericBody& a, const KaGenericBody& b,
                      const KaMarkedGraphicMapping& mappingA,
                      const KaMarkedGraphicMapping& mappingB, KaBodyCorrespondence& table,
                      bool translationFree) {
    Path path;
    return matchTrees(a, b, mappingA, mappingB, table, translationFree, path);
}

bool KaMatchModels(const KaGraphicModel& a, const KaMarkedGraphicMapping& mappingA,
                   const KaGraphicModel& b, const KaMarkedGraphicMapping& mappingB,
                   KaBodyCorrespondence* table, bool translationFree) {
    const KaBody* rootA = a.body(0);
    const KaBody* rootB = b.body(0);
    // The roots must agree in translation too, even when the translation-free flag is set.
    if (!rootA || !rootB || !KaSameRotation(*rootA, *rootB) || !KaSameTranslation(*rootA, *rootB))
        return false;
    // Matching fills a local table, so the caller's table stays untouched when the match fails.
    KaBodyCorrespondence local;
    // The roots are paired by position, whether or not their names agree.
    local[rootA->name()] = rootB->name();
    if (!KaMatchBodyTrees(*rootA, *rootB, mappingA, mappingB, local, translationFree))
        return false;
    if (table)
        *table = local;
    return true;
}

void KaDrivenTransformsByDof(const KaUnlockedTransform* out[6], const KaUnlockedBodyMap* map) {
    for (int code = 1; code <= 6; ++code) {
        const KaUnlockedTransform* t = map ? map->transformForDof(code) : nullptr;
        // Codes start at 1 and slots at 0; a transform that exists but is not driven is reported
        // like a missing one.
        out[code - 1] = t && t->isDriven() ? t : nullptr;
    }
}
