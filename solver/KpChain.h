// Bone chain set-up: parents linked by name, levels, the level-ordered bone list, active
// marker counts, the active variables, folding of fixed marker-less bones into their children,
// and per variable the list of bones it moves; teardown undoes every fold.
#pragma once

#include <iosfwd>
#include <vector>

class KpBone;
class KpDoubleVector;
class KpMarker;
class KpSysVarDesc;

// The distinct variables (ids 1 to count) of a bone and its ancestors, in no set order: what
// KpSysVarDesc::selectBoneChain selects, at the cost of the chain's length rather than of the
// variable count, for walks over every bone of a deep tree. The list is reused by the next
// call.
class KpChainVariables {
public:
    explicit KpChainVariables(int count);
    const std::vector<int>& of(const KpBone* bone);

private:
    std::vector<unsigned> _seen; // the stamp of the walk that last listed each id
    unsigned _stamp = 0;
    std::vector<int> _ids;
};

void KpChainRelink(KpBone* anyBone);
void KpChainPrepare(KpBone* root, KpSysVarDesc& desc);
void KpChainSetUp(KpBone* root, KpSysVarDesc& desc);
void KpChainTearDown(KpBone* root, KpSysVarDesc& desc);

void KpChainLinkParents(KpBone* anyBone);
void KpChainComputeLevels(KpBone* anyBone);
void KpChainBuildList(KpBone* anyBone);
void KpChainSortByLevel(KpBone* anyBone);
void KpChainCountActive(KpBone* root);
void KpChainActivateVariables(KpBone* root, KpSysVarDesc& desc);
void KpChainFillBoneLists(KpBone* root, KpSysVarDesc& desc);
void KpChainSnapshot(KpBone* root);
void KpBoneRebuildActiveMarkers(KpBone* bone);
// Both return 1 when they changed the model.
int KpBoneFold(KpBone* bone);
int KpBoneUnfold(KpBone* bone);
void KpBoneRemoveChild(KpBone* bone, KpBone* child);

KpBone* KpChainFirst(KpBone* anyBone);
KpBone* KpChainLast(KpBone* anyBone);
int KpChainCount(KpBone* anyBone);

// ---- Further operations on the chain ----

// The snapshot and marker activation of the set-up, without its preparation.
void KpChainActivateAllMarkers(KpBone* root);
// The given markers (with partners and dependents) become active; then every bone's active list
// is rebuilt.
void KpChainActivateMarkers(KpBone* root, int count, KpMarker* const* markers);
void KpChainRebuildActiveMarkers(KpBone* root);
// 1 when every bone in the chain finds by name a parent that is in the chain too.
int KpChainAllParentsFound(KpBone* anyBone);
bool KpBoneHasParentInTree(const KpBone* bone);
// The bone n steps after the head (the last bone for an n beyond the list).
KpBone* KpChainNth(KpBone* anyBone, int n);
KpBone* KpChainFindById(KpBone* anyBone, int graphicsId);
int KpChainContainsId(KpBone* anyBone, int graphicsId);
KpBone* KpNameTreeRoot(KpBone* anyBone);
void KpChainPrint(KpBone* anyBone, std::ostream& os);
void KpNameTreePrint(KpBone* anyBone, std::ostream& os);
// World transforms from the bases alone, and from the bases and the transform nodes.
void KpChainRestPose(KpBone* root);
void KpChainPose(KpBone* root, const KpDoubleVector& values);
int KpBoneHasVariableTransform(const KpBone* bone);
// Makes every bone of the chain be posed afresh by the next evaluation: for writers of world
// transforms or node axes outside the kernels and for changes of the chain's shape.
void KpChainForgetPoses(KpBone* anyBone);
void KpBoneRemoveChildAt(KpBone* bone, int index);
