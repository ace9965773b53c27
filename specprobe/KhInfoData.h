// KhInfoData: the member files the info operation loads for one run of specprobe.
#pragma once

#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"

// Each member starts empty; they are destroyed in reverse order.
class KhInfoData {
public:
    KhProbDefData probDef;   // the PROBDEF file
    KhBodyDefData bodyDef;   // the UNSCALEDBODYDEF file
    KhSysVarLimits limits;   // the LIMITS file
    KhScaleDefData scaleDef; // the SCALEDEF file
};
