// Bone chain set-up and teardown.
#include "solver/KpChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "solver/KpBone.h"
#include "solver/KpMarker.h"
#include "solver/KpSysVarDesc.h"
#include "toolkit/KtArray.h"

namespace {

// The bones of the name tree in pre-order: a bone, its left subtree, its right subtree.
std::vector<KpBone*> preOrder(KpBone* anyBone) {
    // The bones are collected into a vector first, so callers may rewrite parents and list links
    // while they go through it. The right subtree is pushed before the left one so that the left
    // is popped first. A null bone gives an empty result.
    std::vector<KpBone*> out;
    if (!anyBone)
        return out;
    std::vector<KpBone*> stack{anyBone->treeRoot()};
    while (!stack.empty()) {
        KpBone* b = stack.back();
        stack.pop_back();
        out.push_back(b);
        if (b->treeRight)
            stack.push_back(b->treeRight);
        if (b->treeLeft)
            stack.push_back(b->treeLeft);
    }
    return out;
}

// Computes a bone's level from its parent's, going up the parents until a level is known. In
// listIndex, 0 means not visited, 2 waiting for the parent and 1 level known. For a bone B under A
// under the root, the call on B first gives the root 0, then A 1, then B 2.
int computeLevel(KpBone* bone) {
    if (bone->listIndex == 2)
        return 0;
    if (bone->parent) {
        if (bone->parent->listIndex == 0) {
            bone->listIndex = 2;
            if (!computeLevel(bone->parent))
                return 0;
        }
        bone->level = bone->parent->level + 1;
    } else {
        bone->level = 0;
    }
    bone->listIndex = 1;
    return 1;
}

// The fixed transform of a bone: its base followed by its constant nodes.
KpTransform fixedTransform(const KpBone* bone) {
    // Nodes driven by variables, weighted terms included, are skipped, so the result stands for
    // the bone with those nodes at zero.
    KpTransform f = bone->baseTransform;
    for (const KpTransformNode* n = bone->firstTransform; n; n = n->next) {
        if (n->code != KpTransformNode::kConstant)
            continue;
        double c = n->coefficients[0];
        if (n->axis < 0 || n->axis > 2)
            continue;
        if (n->kind == KpTransformNode::kTranslation) {
            // The step goes along the axis as turned by the nodes before it, so the order of the
            // nodes matters.
            f.translation += f.rotation.row(n->axis) * c;
        } else if (n->kind == KpTransformNode::kRotation) {
            f.rotation.turnAboutRow(n->axis, std::sin(c), std::cos(c));
            // Code such as KpChainRestPose skips the rotation of a base whose flag is 0, so the
            // turn would be lost without it.
            f.rotated = 1;
        }
    }
    return f;
}

bool hasVariableNode(const KpBone* bone) {
    for (const KpTransformNode* n = bone->firstTransform; n; n = n->next)
        if (n->code >= 1 || n->code < KpTransformNode::kConstant)
            return true;
    return false;
}

std::unique_ptr<char[]> copyText(const char* text) {
    size_t n = std::strlen(text);
    auto copy = std::make_unique<char[]>(n + 1);
    std::memcpy(copy.get(), text, n + 1);
    return copy;
}

} // namespace

KpBone* KpChainFirst(KpBone* anyBone) {
    // A bone outside the chain has null links once KpChainBuildList has run, so for a folded bone
    // the walk ends at once and it counts as a list of its own.
    KpBone* b = anyBone;
    while (b && b->prevInList)
        b = b->prevInList;
    return b;
}

KpBone* KpChainLast(KpBone* anyBone) {
    KpBone* b = anyBone;
    while (b && b->nextInList)
        b = b->nextInList;
    return b;
}

int KpChainCount(KpBone* anyBone) {
    int n = 0;
    for (KpBone* b = KpChainFirst(anyBone); b; b = b->nextInList)
        ++n;
    return n;
}

void KpChainLinkParents(KpBone* anyBone) {
    // A folded bone keeps its parent pointer, which KpBoneUnfold needs to find the bone it was
    // folded into. For bones in the chain the name decides, which is why folding and unfolding
    // rewrite parentName together with parent.
    for (KpBone* b : preOrder(anyBone)) {
        if (std::strcmp(b->name.get(), KpRootBoneName) == 0)
            b->parent = nullptr;
        else if (b->inChain)
            b->parent = KpBone::find(b, b->parentName.get());
    }
}

void KpChainComputeLevels(KpBone* anyBone) {
    std::vector<KpBone*> bones = preOrder(anyBone);
    for (KpBone* b : bones)
        b->listIndex = 0;
    for (KpBone* b : bones)
        if (b->inChain && b->listIndex != 1 && !computeLevel(b))
            break;
    // The marks are wiped again because listIndex is the list position from here on;
    // KpChainSortByLevel fills it in.
    for (KpBone* b : bones)
        b->listIndex = 0;
}

void KpChainBuildList(KpBone* anyBone) {
    KpBone* last = nullptr;
    // The order is that of the name tree and only provisional. Folded bones are left with null
    // links and drop out of the list.
    for (KpBone* b : preOrder(anyBone)) {
        b->prevInList = b->nextInList = nullptr;
        if (!b->inChain)
            continue;
        b->prevInList = last;
        if (last)
            last->nextInList = b;
        last = b;
    }
}

void KpChainSortByLevel(KpBone* anyBone) {
    KpBone* head = KpChainFirst(anyBone);
    int deepest = 0;
    for (KpBone* b = head; b; b = b->nextInList)
        if (b->level > deepest)
            deepest = b->level;
    // A bucket sort by level that keeps the given order within a level: levels 0, 2, 1, 1 receive
    // the indices 0, 3, 1, 2. Parents then come before their children, which the posing loops,
    // folding and the backward count in KpChainCountActive rely on.
    std::vector<std::vector<KpBone*>> buckets(deepest + 1);
    for (KpBone* b = head; b; b = b->nextInList)
        buckets[b->level < 0 ? 0 : b->level].push_back(b);
    KpBone* last = nullptr;
    int index = 0;
    for (auto& bucket : buckets) {
        for (KpBone* b : bucket) {
            b->prevInList = last;
            b->nextInList = nullptr;
            if (last)
                last->nextInList = b;
            b->listIndex = index++;
            last = b;
        }
    }
}

void KpChainRelink(KpBone* anyBone) {
    // Each step uses the one before: levels need the parents, and sorting needs both the levels
    // and the list. The first three start from the name tree and not from the old list, so bones
    // whose inChain has changed enter or leave here.
    KpChainLinkParents(anyBone);
    KpChainComputeLevels(anyBone);
    KpChainBuildList(anyBone);
    KpChainSortByLevel(anyBone);
    KpChainForgetPoses(anyBone);
}

void KpChainForgetPoses(KpBone* anyBone) {
    // A stamp of 0 stands for no posing, so the next evaluation cannot reuse a pose made under
    // other parents or bases.
    for (KpBone* b = KpChainFirst(anyBone); b; b = b->nextInList)
        b->poseCache.stamp = 0;
}

void KpChainCountActive(KpBone* root) {
    for (KpBone* b = root->nextInList; b; b = b->nextInList)
        b->activeCount = 0;
    // Going backwards visits children before their parents, so a bone's count is complete when it
    // is passed up. A bone adds 1 for itself however many active markers it has: one with an
    // active marker and two such children ends at 3. Zero means no active marker on the bone or
    // below it. The root is left out.
    for (KpBone* b = KpChainLast(root); b && b != root; b = b->prevInList) {
        for (const KpMarker* m = b->firstMarker; m; m = m->nextMarker) {
            if (m->active) {
                ++b->activeCount;
                break;
            }
        }
        if (b->parent && b->parent != root)
            b->parent->activeCount += b->activeCount;
    }
}

void KpChainActivateVariables(KpBone* root, KpSysVarDesc& desc) {
    // Starting from all variables off leaves on just those that move some active marker's bone.
    desc.deactivateAll();
    for (KpBone* b = root->nextInList; b; b = b->nextInList)
        if (b->activeCount != 0)
            desc.activateBoneVariables(b);
}

KpChainVariables::KpChainVariables(int count) : _seen(count > 0 ? count : 0, 0u) {}

const std::vector<int>& KpChainVariables::of(const KpBone* bone) {
    _ids.clear();
    // Raising the stamp empties the seen set without touching the array. When the counter wraps to
    // 0, old entries could match new stamps, so the array is cleared and counting restarts at 1,
    // as 0 marks an id not yet seen.
    if (++_stamp == 0) {
        std::fill(_seen.begin(), _seen.end(), 0u);
        _stamp = 1;
    }
    const int count = static_cast<int>(_seen.size());
    auto add = [&](int id) {
        // Ids outside 1 to count are dropped, and an id met twice on the way up is listed once.
        if (id >= 1 && id <= count && _seen[id - 1] != _stamp) {
            _seen[id - 1] = _stamp;
            _ids.push_back(id);
        }
    };
    // The parents are included because their variables move this bone too. The returned reference
    // is to a member that the next call clears, so a caller must copy the ids to keep them.
    for (const KpBone* b = bone; b; b = b->parent) {
        if (b->type & KpBone::kTwist)
            add(b->rotationVar);
        if (b->type & KpBone::kStretch)
            add(b->stretchVar);
        for (const KpTransformNode* n = b->firstTransform; n; n = n->next) {
            if (n->code > 0)
                add(n->code);
            // A code of -3 stands for two weighted terms, so k runs over 0 and 1.
            for (int k = 0; n->code < KpTransformNode::kConstant && k < -n->code - 1; ++k)
                add(n->termIds[k]);
        }
    }
    return _ids;
}

void KpChainFillBoneLists(KpBone* root, KpSysVarDesc& desc) {
    // Each list is built from the chain when it is first read (a deep chain would otherwise
    // hold a node for every variable and bone below it).
    desc.fillBoneListsFromChain(root);
}

void KpChainSnapshot(KpBone* root) {
    // Must run before any folding, since KpBoneFold overwrites the parent and base that are saved
    // here and that KpBoneUnfold restores.
    for (KpBone* b = root->nextInList; b; b = b->nextInList) {
        b->savedParent = b->parent;
        b->originalBase = b->baseTransform;
        for (KpMarker* m = b->firstMarker; m; m = m->nextMarker) {
            m->savedBone = m->bone;
            m->savedLocalPosition = m->localPosition;
        }
    }
}

void KpBoneRebuildActiveMarkers(KpBone* bone) {
    bone->activeMarkers = nullptr;
    KpMarker* last = nullptr;
    for (KpMarker* m = bone->firstMarker; m; m = m->nextMarker) {
        if (!m->active)
            continue;
        // Clearing the link first ends the sequence at the last active marker. Inactive markers
        // keep their old link, so the sequence must be read from activeMarkers.
        m->nextActive = nullptr;
        if (last)
            last->nextActive = m;
        else
            bone->activeMarkers = m;
        last = m;
    }
}

void KpBoneRemoveChild(KpBone* bone, KpBone* child) {
    KtDArray<KpBone*>& c = bone->children;
    for (int i = 0; i < c.count(); ++i) {
        if (c[i] == child) {
            // The entries move up instead of being swapped, because KpBoneUnfold depends on the
            // order of the list.
            for (int j = i; j + 1 < c.count(); ++j)
                c[j] = c[j + 1];
            c.resize(c.count() - 1);
            return;
        }
    }
}

// Takes a bone out of the chain and merges its fixed transform into the bones below it. A bone
// stays if it has markers, has no parent, or has a variable node with an active marker at or below
// it. A bone with constant nodes alone is therefore folded even when active markers hang below.
int KpBoneFold(KpBone* b) {
    if (!b->inChain || !b->parent || b->firstMarker || (hasVariableNode(b) && b->activeCount != 0))
        return 0;
    KpTransform f = fixedTransform(b);
    KpBone* p = b->parent;
    // Bones already recorded under b pass to its parent, ahead of b itself, which must be the last
    // entry for KpBoneUnfold to accept it.
    for (int i = 0; i < b->children.count(); ++i) {
        KpBone* child = b->children[i];
        p->children.append(child);
        if (child->hasExtraRotation)
            child->extraRotation.postMultiply(f.rotation);
    }
    if (b->hasExtraRotation)
        b->extraRotation.postMultiply(f.rotation);
    p->children.append(b);
    // From here the list has another meaning for b: it records the chain bones that move up to p,
    // so that unfolding can bring them back.
    b->children.resize(0);
    // Children come later in the level order, so the search can start behind b. The list links of
    // b stay as they are until KpChainRelink, which lets the loop in KpChainPrepare walk on from a
    // folded bone.
    for (KpBone* r = b->nextInList; r; r = r->nextInList) {
        if (r->parent != b)
            continue;
        b->children.append(r);
        r->parent = p;
        r->parentName = copyText(b->parentName.get());
        r->baseTransform.compose(f);
    }
    b->inChain = 0;
    return 1;
}

int KpBoneUnfold(KpBone* b) {
    if (b->inChain || !b->parent)
        return 0;
    KpBone* p = b->parent;
    // Folds are undone in reverse order: with the parent's list at [b, c], c has to go before b.
    // Otherwise nothing is changed and 0 is returned.
    if (p->children.count() == 0 || p->children[p->children.count() - 1] != b)
        return 0;
    // A nonzero count keeps a bone with a variable node from being folded again before the next
    // KpChainCountActive.
    b->activeCount = 1;
    KpTransform f = fixedTransform(b);
    f.invert();
    for (int i = 0; i < b->children.count(); ++i) {
        KpBone* c = b->children[i];
        c->parent = b;
        // If the snapshot saw the child under b, its saved base is put back exactly, without
        // rounding. If the snapshot was taken while b was folded, originalBase already contains
        // the fold, so the inverse transform takes it out instead.
        if (c->savedParent == b)
            c->baseTransform = c->originalBase;
        else
            c->baseTransform.compose(f);
        c->parentName = copyText(b->name.get());
    }
    KpBoneRemoveChild(p, b);
    b->children.resize(0);
    b->inChain = 1;
    return 1;
}

void KpChainPrepare(KpBone* root, KpSysVarDesc& desc) {
    // The counts come first because both the choice of variables and KpBoneFold read them. The
    // relinking follows the whole loop, as it drops the folded bones from the list being walked,
    // and the bone lists are then filled from the shortened chain.
    KpChainCountActive(root);
    KpChainActivateVariables(root, desc);
    for (KpBone* b = root->nextInList; b; b = b->nextInList)
        KpBoneFold(b);
    KpChainRelink(root);
    KpChainFillBoneLists(root, desc);
}

void KpChainSetUp(KpBone* root, KpSysVarDesc& desc) {
    KpChainSnapshot(root);
    KpChainPrepare(root, desc);
    // The markers' active flags on entry decide what is folded; only afterwards are all markers
    // switched on. Bones with markers are not folded, so this loop reaches every marker below the
    // root that KpChainSnapshot saw.
    for (KpBone* b = root->nextInList; b; b = b->nextInList) {
        for (KpMarker* m = b->firstMarker; m; m = m->nextMarker) {
            m->active = 1;
            if (m->partner)
                m->partner->active = 1;
            KpSetActiveFlags(m->dependents);
        }
        KpBoneRebuildActiveMarkers(b);
    }
}

void KpChainTearDown(KpBone* root, KpSysVarDesc& desc) {
    desc.forgetChain();
    std::vector<KpBone*> bones;
    for (KpBone* b = KpChainFirst(root); b; b = b->nextInList)
        bones.push_back(b);
    for (KpBone* b : bones)
        for (int i = b->children.count() - 1; i >= 0; --i)
            if (i < b->children.count())
                KpBoneUnfold(b->children[i]);
    desc.activateAllEnabled();
    // Unfolding restored inChain and the parent names, and this puts the bones back into the list
    // at their levels.
    KpChainRelink(root);
}

// ---- Further operations on the chain ----

void KpChainRebuildActiveMarkers(KpBone* root) {
    for (KpBone* b = root->nextInList; b; b = b->nextInList)
        KpBoneRebuildActiveMarkers(b);
}

void KpChainActivateAllMarkers(KpBone* root) {
    // This replaces the earlier snapshot, so a later unfolding works from the parents and bases as
    // they stand now.
    KpChainSnapshot(root);
    for (KpBone* b = root->nextInList; b; b = b->nextInList) {
        for (KpMarker* m = b->firstMarker; m; m = m->nextMarker) {
            m->active = 1;
            if (m->partner)
                m->partner->active = 1;
            KpSetActiveFlags(m->dependents);
        }
        KpBoneRebuildActiveMarkers(b);
    }
}

void KpChainActivateMarkers(KpBone* root, int count, KpMarker* const* markers) {
    for (int i = 0; i < count; ++i) {
        KpMarker* m = markers[i];
        m->active = 1;
        if (m->partner)
            m->partner->active = 1;
        KpSetActiveFlags(m->dependents);
    }
    // A partner or dependent may sit on another bone, so the active sequences of the whole chain
    // are rebuilt. Markers that were already active stay so.
    KpChainRebuildActiveMarkers(root);
}

bool KpBoneHasParentInTree(const KpBone* bone) {
    return KpBone::find(bone, bone->parentName.get()) != nullptr;
}

int KpChainAllParentsFound(KpBone* anyBone) {
    for (KpBone* b : preOrder(anyBone)) {
        if (!b->inChain || std::strcmp(b->name.get(), KpRootBoneName) == 0)
            continue;
        KpBone* parent = KpBone::find(b, b->parentName.get());
        // A parent that is in the name tree but folded counts as missing here, unlike in
        // KpBoneHasParentInTree.
        if (!parent || !parent->inChain)
            return 0;
    }
    return 1;
}

KpBone* KpChainNth(KpBone* anyBone, int n) {
    KpBone* b = KpChainFirst(anyBone);
    // Counts from 0 and stops at the ends: in a list of three bones, 7 gives the third and a
    // negative n the first.
    for (int i = 0; b && b->nextInList && i < n; ++i)
        b = b->nextInList;
    return b;
}

KpBone* KpChainFindById(KpBone* anyBone, int graphicsId) {
    // Folded bones are not found, and of several bones with the same id the first in level order
    // is returned.
    for (KpBone* b = KpChainFirst(anyBone); b; b = b->nextInList)
        if (b->graphicsId == graphicsId)
            return b;
    return nullptr;
}

int KpChainContainsId(KpBone* anyBone, int graphicsId) {
    return KpChainFindById(anyBone, graphicsId) ? 1 : 0;
}

KpBone* KpNameTreeRoot(KpBone* anyBone) {
    return anyBone ? anyBone->treeRoot() : nullptr;
}

void KpChainPrint(KpBone* anyBone, std::ostream& os) {
    os << KpChainCount(anyBone) << "\n";
    for (KpBone* b = KpChainFirst(anyBone); b; b = b->nextInList) {
        os << b->name.get() << "  " << b->parentName.get() << "  " << b->listIndex << "  "
           << b->level;
        if (b->nextInList)
            os << std::endl;
    }
}

namespace {
void printInOrder(const KpBone* b, std::ostream& os) {
    if (!b)
        return;
    // Walks the whole name tree in its search order, so folded bones are printed too.
    printInOrder(b->treeLeft, os);
    os << b->name.get() << "   " << b->parentName.get() << std::endl;
    printInOrder(b->treeRight, os);
}
} // namespace

void KpNameTreePrint(KpBone* anyBone, std::ostream& os) {
    printInOrder(KpNameTreeRoot(anyBone), os);
}

void KpChainRestPose(KpBone* root) {
    // The world transforms are overwritten here, so a cached pose must no longer be taken for
    // them.
    KpChainForgetPoses(root);
    root->worldTransform = root->baseTransform;
    for (KpBone* b = root->nextInList; b; b = b->nextInList) {
        // The parent's world transform is already up to date because the list runs by level. The
        // nodes of the transform chain are left out, constant ones included.
        const KpTransform& pw = (b->parent ? b->parent : root)->worldTransform;
        KpPosVector o;
        pw.rotation.applyToRow(o, b->baseTransform.translation);
        o += pw.translation;
        KpMatrix3 r = pw.rotation;
        if (b->baseTransform.rotated)
            KpMatrix3::product(r, b->baseTransform.rotation, pw.rotation);
        b->worldTransform.rotation = r;
        b->worldTransform.translation = o;
        b->worldTransform.rotated = 1;
    }
}

void KpChainPose(KpBone* root, const KpDoubleVector& values) {
    // Needed for the root's world transform and for dropping the cached poses; the loop below then
    // poses the other bones again with their nodes. The values must reach up to the highest
    // variable id in use, as an id reads entry id - 1.
    KpChainRestPose(root);
    for (KpBone* b = root->nextInList; b; b = b->nextInList) {
        const KpTransform& pw = (b->parent ? b->parent : root)->worldTransform;
        KpPosVector o;
        pw.rotation.applyToRow(o, b->baseTransform.translation);
        o += pw.translation;
        KpMatrix3 r = pw.rotation;
        if (b->baseTransform.rotated)
            KpMatrix3::product(r, b->baseTransform.rotation, pw.rotation);
        // The nodes act in chain order on the running rotation r and origin o. After a translation
        // of 5 along x and a rotation about z, a second x translation follows the turned x axis.
        for (KpTransformNode* n = b->firstTransform; n; n = n->next) {
            int a = n->axis;
            if (a < 0 || a > 2)
                continue;
            double q = n->valueFor(values);
            if (n->kind == KpTransformNode::kTranslation) {
                n->axisVector = r.row(a);
                o += n->axisVector * q;
            } else if (n->kind == KpTransformNode::kRotation) {
                r.turnAboutRow(a, std::sin(q), std::cos(q));
                // Turning about an axis leaves that axis in place, so row a is the same before and
                // after the turn.
                n->axisVector = r.row(a);
                n->jacobianMoment = KpCross(o, n->axisVector);
            }
            n->evaluationState = o; // the node's origin in world coordinates
        }
        b->worldTransform.rotation = r;
        b->worldTransform.translation = o;
        b->worldTransform.rotated = 1;
    }
}

// Also true for a node with weighted terms, whose code is below kConstant; these are the same
// codes that hasVariableNode accepts.
int KpBoneHasVariableTransform(const KpBone* bone) {
    for (const KpTransformNode* n = bone->firstTransform; n; n = n->next)
        if (n->code != KpTransformNode::kUnmapped && n->code != KpTransformNode::kConstant)
            return 1;
    return 0;
}

void KpBoneRemoveChildAt(KpBone* bone, int index) {
    KtDArray<KpBone*>& c = bone->children;
    // An index outside the list is ignored. The remaining children keep their order, as in
    // KpBoneRemoveChild.
    if (index < 0 || index >= c.count())
        return;
    for (int j = index; j + 1 < c.count(); ++j)
        c[j] = c[j + 1];
    c.resize(c.count() - 1);
}
