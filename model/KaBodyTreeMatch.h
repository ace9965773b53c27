// Body-tree matching: which bodies of a model a graphic mapping drives, whether two models with
// their mappings describe the same skeleton (and which body of one is which body of the
// other), and the driven transforms of a body map by degree of freedom.
#pragma once

#include <map>

#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KaGenericBody;
class KaGraphicMapping;
class KaGraphicModel;
class KaMarkedGraphicMapping;
class KaUnlockedBodyMap;
class KaUnlockedTransform;

// Body name of the first model to the matching body name of the second.
typedef std::map<KtStr, KtStr> KaBodyCorrespondence;

// The nine rotation elements (the three translation components) of the two bodies'
// placements agree within 0.001 each.
bool KaSameRotation(const KaGenericBody& a, const KaGenericBody& b);
bool KaSameTranslation(const KaGenericBody& a, const KaGenericBody& b);

// Some descendant of the body (not the body itself) has a body map in the mapping with a driven
// translation or rotation.
bool KaHasDrivenDescendant(const KaGenericBody& body, const KaGraphicMapping& mapping);

// Appends, from the model's root (slot 0) down, every body with a driven body map none of whose
// ancestors below the root was appended.
void KaCollectTopDrivenBodies(KtList<KaGenericBody*>& out, const KaGraphicModel& model,
                              const KaGraphicMapping& mapping);

// Whether the trees below a and b match child for child (same body maps and marks, same
// placements, the translation ignored where the translation-free flag is set and a's body
// map drives one), mirror-symmetric children told apart by name; the pairs found are set in
// the table. Subtrees without a driven body match whatever their shapes.
bool KaMatchBodyTrees(const KaGenericBody& a, const KaGenericBody& b,
                      const KaMarkedGraphicMapping& mappingA,
                      const KaMarkedGraphicMapping& mappingB, KaBodyCorrespondence& table,
                      bool translationFree);
// Matches two whole models from their roots; on success the table, when one is given, becomes
// the correspondence found (its earlier contents are replaced).
bool KaMatchModels(const KaGraphicModel& a, const KaMarkedGraphicMapping& mappingA,
                   const KaGraphicModel& b, const KaMarkedGraphicMapping& mappingB,
                   KaBodyCorrespondence* table, bool translationFree);

// For degree-of-freedom codes 1 to 6, entry code - 1 is the body map's transform of that code
// when it is driven, else null (all null without a map).
void KaDrivenTransformsByDof(const KaUnlockedTransform* out[6], const KaUnlockedBodyMap* map);
