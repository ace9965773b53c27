// Small helpers over body-map transforms that the body-map dialog and the editor's transform
// commands share: the variable id of a single-variable transform, the conversion of one into a
// linear combination of its own variable, one term of a combination replaced, and a
// combination's offset as the user sees it (degrees for a rotation, stored in radians).
#pragma once

class KaUnlockedTransform;
class KaUnlockedTransformList;

// The system-variable id of a translation or rotation; -1 for a combination.
int TransformSysVarId(const KaUnlockedTransform* t);

// Replaces every element of the list that is the very object t (by address) with a new
// combination on t's axis (a combination translation for a translation, a combination
// rotation otherwise) of one term, t's variable with coefficient 1, and constant 0. The list
// keeps its length; t itself is not freed (the caller frees it). Nothing when t is not in the
// list.
void ConvertTransformToCombination(KaUnlockedTransformList& list, KaUnlockedTransform* t);

// Puts (id, coefficient) in place of the term at the position of t's combination; false, and
// nothing changed, when t is no combination or has no such term.
bool SetCombinationTerm(KaUnlockedTransform* t, int position, int id, float coefficient);

// The combination offset as shown and typed: degrees for a rotation, model units otherwise.
float OffsetShown(const KaUnlockedTransform& t, float stored);
float OffsetStored(const KaUnlockedTransform& t, float shown);
// The factor OffsetStored multiplies the shown offset by: radians per degree for a rotation, 1
// otherwise.
float OffsetStoredPerShown(const KaUnlockedTransform& t);
