// TypeOneInfo: how a type-one (twist) body is driven: its system variable, the twist direction
// and the signed length of the twist vector.
#pragma once

#include "math/KtPoint.h"

struct TypeOneInfo {
    int sysVarId = 0;
    KtPoint direction;
    float length = 0.0f;

    TypeOneInfo() = default;
    TypeOneInfo(int sysVar, const KtPoint& dir, float len)
        : sysVarId(sysVar), direction(dir), length(len) {}
};
