/*
 * Edits the transforms of a body map for the dialogs and commands, and converts combination
 * offsets between shown and stored units. Conversion swaps list elements for new objects, while a
 * term is changed inside the existing combination.
 */
#include "dialogs/TransformEditing.h"

#include "model/KaBodyMap.h"
#include "model/KaTransform.h"

namespace {

const float degreesPerRadian = 57.295776f;
const float radiansPerDegree = 0.017453292f;

} // namespace

int TransformSysVarId(const KaUnlockedTransform* t) {
    if (!t || t->isComb())
        return -1;
    return t->sysVarId();
}

void ConvertTransformToCombination(KaUnlockedTransformList& list, KaUnlockedTransform* t) {
    if (!t)
        return;
    for (int i = 0; i < list.count(); ++i) {
        // The loop goes on after a match, so a transform listed twice gets two separate
        // replacements.
        if (list[i] != t)
            continue;
        KtDArray<int> ids;
        KtDArray<float> coefficients;
        // Something that is already a combination has no single variable to carry over, so its
        // term gets id 0.
        ids.append(t->isComb() ? 0 : t->sysVarId());
        coefficients.append(1.0f);
        if (t->typeCode() == KaUnlockedTransform::translation)
            list[i] = new KaCombTranslation(t->axis(), coefficients, ids, 0.0f);
        else
            list[i] = new KaCombRotation(t->axis(), coefficients, ids, 0.0f);
    }
}

bool SetCombinationTerm(KaUnlockedTransform* t, int position, int id, float coefficient) {
    KaSysVarComb* comb = t ? t->sysVarComb() : nullptr;
    if (!comb || position < 0 || position >= comb->numTerms())
        return false;
    // The combination keeps no per-term setters: it is built again with the term replaced.
    KtDArray<int> ids = comb->ids();
    // The two arrays run in parallel: entry i of each describes term i, so both are replaced at
    // the same position.
    KtDArray<float> coefficients = comb->coefficients();
    ids[position] = id;
    coefficients[position] = coefficient;
    *comb = KaSysVarComb(coefficients, ids, comb->constant());
    return true;
}

float OffsetShown(const KaUnlockedTransform& t, float stored) {
    return t.isRotation() ? stored * degreesPerRadian : stored;
}

float OffsetStored(const KaUnlockedTransform& t, float shown) {
    // For a rotation, 90 typed is stored as 90 x 0.017453292, about 1.5708.
    return shown * OffsetStoredPerShown(t);
}

float OffsetStoredPerShown(const KaUnlockedTransform& t) {
    return t.isRotation() ? radiansPerDegree : 1.0f;
}
