#include "dialogs/TransformEditing.h"

#include "model/KaBodyMap.h"
#include "model/KaTransform.h"

int TransformSysVarId(const KaUnlockedTransform* t) {
    if (!t || t->isComb())
        return -1;
    return t->sysVarId();
}

void ConvertTransformToCombination(KaUnlockedTransformList& list, KaUnlockedTransform* t) {
    if (!t)
        return;
    for (int i = 0; i < list.count(); ++i) {
        if (list[i] != t)
            continue;
        KtDArray<int> ids;
        KtDArray<float> coefficients;
        ids.append(t->isComb() ? 0 : t->sysVarId());
        coefficients.append(1.0f);
        if (t->typeCode() == KaUnlockedTransform::translation)
            list[i] = new KaCombTranslation(t->axis(), coefficients, ids, 0.0f);
        else
            list[i] = new KaCombRotation(t->axis(), coefficients, ids, 0.0f);
    }
}
