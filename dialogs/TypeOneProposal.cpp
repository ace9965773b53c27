/*
 * Turns a placement's offset into a type-one record. The direction is kept in the frame the
 * placement is given in, while the offset turned into the placement's own frame serves just to
 * pick an axis and a sign. That axis then selects the body's rotation, whose variable goes into
 * the record.
 */
#include "dialogs/TypeOneProposal.h"

#include <cmath>

#include "math/KtRotation.h"
#include "model/KaGraphicMapping.h"

KtNullable<TypeOneInfo> DeriveTypeOneInfo(const KaGraphicMapping& mapping,
                                          const KtCoordSystem& placement, int bodyId) {
    const KtPoint t = placement.translation();
    const float len = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    // Written as a negation so that a NaN length is turned away as well as zero.
    if (!(len > 0.0f))
        return KtNullable<TypeOneInfo>();
    const KtPoint dir(t.x / len, t.y / len, t.z / len);

    // The offset in the placement's own frame: t times the transposed rotation.
    KtMatrix3 rotation;
    placement.getRotation(rotation);
    KtMatrix3 inverse;
    inverse.setTransposed(rotation);
    KtPoint local;
    KtRotatePoint(local, t, inverse);

    // +X, +Y, +Z, -X, -Y, -Z: only positive products count, the earlier entry wins a tie.
    const float products[6] = {local.x, local.y, local.z, -local.x, -local.y, -local.z};
    int picked = -1;
    // A local offset of (0, -3, 1) first picks entry 2 (1), then entry 4 (3): axis 1, negative
    // sign, so degree of freedom 5 is looked up and the length is about -3.16.
    for (int i = 0; i < 6; ++i)
        if (products[i] > 0.0f && (picked < 0 || products[i] > products[picked]))
            picked = i;
    if (picked < 0)
        return KtNullable<TypeOneInfo>();
    const int axis = picked % 3;
    const float sign = picked < 3 ? 1.0f : -1.0f;

    const KaUnlockedBodyMap* map = mapping.bodyMap(bodyId);
    if (!map)
        return KtNullable<TypeOneInfo>();
    const KaUnlockedTransform* rotationTf = map->transformForDof(4 + axis);
    if (!rotationTf || rotationTf->isComb() || rotationTf->sysVarId() <= 0)
        return KtNullable<TypeOneInfo>();
    return KtNullable<TypeOneInfo>(TypeOneInfo(rotationTf->sysVarId(), dir, sign * len));
}
