// Bone chain set-up: parents linked by name, levels, the level-ordered bone list, active
// marker counts, the active variables, folding of fixed marker-less bones into their children,
// and per variable the list of bones it moves; teardown undoes every fold.
#pragma once

class KpBone;
class KpSysVarDesc;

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
