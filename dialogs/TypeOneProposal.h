// The proposal of the body-type dialog: the type-one record a body would get from the offset
// of its driven descendant and the rotation that drives that descendant.
#pragma once

#include "editor/TypeOneInfo.h"
#include "math/KtCoordSystem.h"
#include "toolkit/KtNullable.h"

class KaGraphicMapping;

// The offset of the placement, as a unit direction and a length signed by the principal axis
// the offset points along in the placement's own frame (+X, +Y, +Z, -X, -Y, -Z, the earlier on
// a tie), and the system variable of the body's single-variable rotation about that axis.
// Null for a zero offset, a body without a map, a missing or combination rotation, or a
// rotation on no variable.
KtNullable<TypeOneInfo> DeriveTypeOneInfo(const KaGraphicMapping& mapping,
                                          const KtCoordSystem& placement, int bodyId);
